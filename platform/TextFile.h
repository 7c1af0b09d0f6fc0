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

    // The same for raw bytes. Every write, the flush to disk, the close and the rename are
    // checked: a full disk or a size limit gives false (with the reason in error) and leaves
    // the old file and no temporary file behind. A symbolic link is written through to its
    // target; an existing file keeps its permissions.
    static bool WriteBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr);

    static QByteArray Encode(const QString& text, Encoding encoding);
    // False when text holds a character the encoding has no byte for (Latin-1 only).
    static bool CanEncode(const QString& text, Encoding encoding);
};

} // namespace platform
