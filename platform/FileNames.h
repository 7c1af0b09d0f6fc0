#pragma once
// File names as the system has them: bytes, most of them UTF-8. A byte that is no part of valid
// UTF-8 (a Latin-1 name from an old disc or archive) is kept in a QString as the lone surrogate
// U+DC80 + byte, so the name goes back to the system byte for byte. Valid UTF-8 names decode as
// QFile::decodeName does.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

namespace platform {

QString DecodeFileName(QByteArrayView bytes);
QByteArray EncodeFileName(QStringView name);
// Whether name holds a byte kept from a name that is not UTF-8.
bool HoldsRawBytes(QStringView name);
// The name to show and to build other names from: each kept byte as its Latin-1 character.
QString ReadableFileName(QStringView name);

// What a path names, its links followed.
enum class FileKind { Missing, Regular, Folder, Other };
// *err gets the reason (errno) for Missing.
FileKind KindOfFile(const QString& path, int* err = nullptr);
// The size of a regular file, -1 when it cannot be read.
qint64 FileSizeOf(const QString& path);

struct FolderEntry {
    QString name;
    FileKind kind = FileKind::Missing; // links followed
    bool link = false;
};
// A folder's entries, "." and ".." left out, in the order the file system gives them.
QList<FolderEntry> ReadFolder(const QString& folder);

// A path that a caller decoded with replacement characters (a file dialog, a dropped link, a
// sent message) names no file when the name was not UTF-8: the entry of its folder that shows
// the same, when exactly one does. The path unchanged otherwise.
QString FindFileShownAs(const QString& path);

} // namespace platform
