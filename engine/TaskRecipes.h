#pragma once
// The rules by which a task takes its fields, one function each: its output path, the global
// settings, its source's fields, and which profile a name selects. Pure functions of their
// arguments and of the global settings; callers that change a shared record call them through
// the task store's verbs.
#include "engine/TaskRecord.h"

#include <QString>
#include <QStringList>

// folder + "/" (when it has none) + the source's name + "." + the profile's target type; made
// unique (MakeUniqueFileName) unless unique is false.
QString OutputPathFor(const QString& folder, const QString& inputPath, const QString& profile,
                      bool unique = true);

// The same with the profile's target type given ("avi").
QString OutputPathWithType(const QString& folder, const QString& inputPath,
                           const QString& targetType, bool unique = true);

// An output that keeps its folder and name and takes another profile's target type ("mkv").
QString RetypedOutputPath(const QString& path, const QString& targetType);

// What a row on the global settings converts with, read together as the row starts.
struct GlobalRowSettings {
    QString destFolder;
    QString profile;
    QString summary;
    QString targetType; // of the profile ("avi")
    QString options;    // of the global set
};
// Where a row about to convert writes, and with what.
struct RowOutput {
    QString path;
    QString options;
    bool global = false; // the row takes the global profile and summary
    QString profile;
    QString summary;
};
// The one rule for the output of a row that starts converting. A row with its own settings and
// an output of its own writes into that output's folder, whatever the destination says; every
// other row into the global destination under the global profile's type. Either under a name
// no file has yet. False when the folder cannot be made: out->path is then that folder and *why
// the reason.
bool ChooseRowOutput(const TaskRecord& task, const GlobalRowSettings& global, RowOutput* out,
                     QString* why);

// The task takes the global profile and summary, and outputPath when it is not empty.
void TakeGlobalSettings(TaskRecord& task, const QString& outputPath = {});

// What a source file gives a task's row: read first (the size is read from the file), then
// set under the task lock.
struct SourceFields {
    QString inputTitle;  // the task's szInputTitle
    QString inputFolder; // szInputFolder
    QString fileSize;    // szFileSize
};
SourceFields ReadSourceFields(const QString& path);
void SetSourceFields(TaskRecord& task, const SourceFields& fields);

// How a profile name selects an item of the profile list. Both rules try a whole name before
// a prefix, ignoring case.
// - WholeThenPrefix (the main window): the first whole name, else the first item that starts
//   with it; an empty name matches only an empty item.
// - TaskPage: an exact-case whole name before one that differs in case; the prefix search runs
//   from the second item on and comes round to the first, and an empty name is a prefix of
//   every item.
enum class ProfileMatch { WholeThenPrefix, TaskPage };
// The index of names that name selects, or -1.
int FindProfileIndex(const QStringList& names, const QString& name, ProfileMatch rule);
