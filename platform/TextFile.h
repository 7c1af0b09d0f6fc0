#pragma once
// Whole-file text reading and atomic writing in the encodings the program's files use.
#include <QByteArray>
#include <QString>

namespace platform {

class TextFile {
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16LeBom };

    // Detects a UTF-16LE or UTF-8 byte-order mark; anything else is UTF-8. False when the
    // path is missing, no regular file or unreadable.
    static bool Read(const QString& path, QString& text, Encoding& encoding);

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
};

} // namespace platform
