#pragma once
// Whole-file text reading and atomic writing in the encodings the program's files use.
#include <QByteArray>
#include <QString>

struct stat;

namespace platform {

class TextFile {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16LeBom, Utf16Le, Utf16BeBom, Utf16Be, Latin1 };

    // Reads and decodes a whole file (see Decode). False when the path is missing, no regular
    // file or unreadable; error then says why.
    static bool Read(const QString& path, QString& text, Encoding& encoding,
                     QString* error = nullptr);
    // The raw bytes of a regular file, and its status as of the read.
    static bool ReadBytes(const QString& path, QByteArray& bytes, struct stat* status = nullptr,
                          QString* error = nullptr);

    // Detects the encoding and decodes: a UTF-16 or UTF-8 byte-order mark; UTF-16 without one
    // by its zero bytes (little- or big-endian by where they fall); UTF-8 when the bytes are
    // valid UTF-8; else Latin-1, one character per byte, so such text encodes back to the very
    // same bytes.
    static QString Decode(QByteArrayView bytes, Encoding& encoding);

    // Writes through a temporary file in the same folder and renames it over the target,
    // so the old file stays whole when anything fails.
    static bool Write(const QString& path, const QString& text, Encoding encoding,
                      QString* error = nullptr);

    // The same for raw bytes. Every write, the flush to disk and the rename are
    // checked: a full disk or a size limit gives false (with the reason in error) and leaves
    // the old file and no temporary file behind. A symbolic link is written through to its
    // target; an existing file keeps its permissions. A file that is read-only (no write bit,
    // whoever runs the program, root included) or that this user may not write is never
    // replaced.
    static bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    // Why WriteBytes would refuse path before writing a byte: a folder, a missing folder, a
    // read-only file, a folder this user cannot write in. Empty when nothing stands in the way.
    static QString WriteProblem(const QString& path);

    // Removes the temporary files that writes of path left behind when they were killed; a
    // write still in progress, in this or another process, keeps its own. Returns how many.
    static int RemoveStaleTemporaries(const QString& path);

    static QByteArray Encode(const QString& text, Encoding encoding);
    // False when text holds a character the encoding has no byte for (Latin-1 only).
    static bool CanEncode(const QString& text, Encoding encoding);
};

} // namespace platform
