#pragma once
// Where converted files go: extensions, folder creation level by level, unique file names.
#include "engine/Failure.h"

#include <QString>

// A path split into drive (always empty here), folder (up to and including the last "/"),
// name, and extension (from the last "." of the file name, the "." included).
struct SplitPathParts {
    QString drive, folder, name, ext;
};
SplitPathParts SplitPath(const QString& path);

// The text after the last "." of the file name (never of a folder name), without the ".".
QString GetFileExtension(const QString& path);

// Creates every missing level of folder and returns it rebuilt from its levels (a trailing
// "/" kept); empty after a failure, which *failure then tells as "Create  outPut file path %s
// Failed!" (an error box) for the caller to show, with a line naming the level that failed and
// why (CreationError).
QString CreateFolderPath(const QString& folder, Failure* failure);
// The same with the reason: after a failure *why names the level that failed and why
// ("/x/afile: Not a directory").
QString MakeFolderPath(const QString& folder, QString* why);

// Why the file or folder path could not be made (errno err), for the user: that its name holds
// characters the file system does not take (RefusedNameCharacters), else the system's reason.
QString CreationError(const QString& path, int err);
// The characters of path's name that its folder's file system refused (FAT: "*:<>?\| and
// control characters), shown quoted, when they were why the name could not be made with errno
// err: the folder takes the name without them. Empty when they were not.
QString RefusedNameCharacters(const QString& path, int err);

// The path itself when nothing of that name exists, else the first free name_N variant. A file
// name longer than its folder takes has its name part cut to fit, the extension kept.
QString MakeUniqueFileName(const QString& path);

// name, cut at a whole character where needed, so that name + tail fits in one file name of
// folder (its longest name, in bytes as the file system stores them); name unchanged when the
// tail alone does not fit.
QString FitFileName(const QString& folder, const QString& name, const QString& tail);
