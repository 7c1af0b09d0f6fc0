#pragma once
// Private-profile (INI) files as the original settings, language, profile and parameter-set
// files expect them: case-insensitive names, first match wins, trimmed values with one pair
// of surrounding quotes removed, text in UTF-16 (LE or BE, with or without a mark), UTF-8 or
// Latin-1 (see TextFile::Decode), the file's encoding kept on write, and atomic replacement so
// a crash never leaves half a file.
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Reads a text value. bufChars > 0 acts as the caller's buffer (terminator included): the
// value comes back cut to bufChars - 1 characters. A missing file, section or key gives def.
QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& file, int bufChars = 0);

// Optional sign plus leading digits; 0 when the value is no number; def when the key is missing.
int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& file);

// Replaces the value in place, else appends the key to its section, else appends the section
// (creating the file). A null value removes the key; a null key removes the section.
// Returns false when the file cannot be written (a read-only file included), with the reason
// logged and in error.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file, QString* error = nullptr);

// Every key=value pair of a section, in file order (empty when missing).
std::vector<std::pair<QString, QString>> GetPrivateProfileSection(const QString& section,
                                                                  const QString& file);

// The names of every section, in file order.
QStringList GetPrivateProfileSectionNames(const QString& file);

// Forget cached file contents (tests that rewrite files within one clock tick).
void FlushPrivateProfileCache();

namespace detail {
struct ParsedProfile;
}

// One file parsed once, for a reader that looks up many keys (a parameter-set file): the same
// rules as the functions above, each look-up a hash look-up. A missing or unreadable file
// gives every look-up its default. The functions above read through it.
class PrivateProfileFile {
public:
    explicit PrivateProfileFile(const QString& file);

    QString GetString(const QString& section, const QString& key, const QString& def,
                      int bufChars = 0) const;
    int GetInt(const QString& section, const QString& key, int def) const;
    bool HasSection(const QString& section) const;
    std::vector<std::pair<QString, QString>> GetSection(const QString& section) const;
    QStringList GetSectionNames() const;

private:
    std::shared_ptr<const detail::ParsedProfile> m_parsed;
};

} // namespace platform
