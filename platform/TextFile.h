#pragma once
// Whole-file text reading and atomic writing in the encodings the program's files use.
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
    static bool Write(const QString& path, const QString& text, Encoding encoding);

    static QByteArray Encode(const QString& text, Encoding encoding);
};

} // namespace platform
