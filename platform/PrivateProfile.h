#pragma once
// Private-profile (INI) files as the original settings, language, profile and parameter-set
// files expect them: case-insensitive names, first match wins, trimmed values with one pair
// of surrounding quotes removed, UTF-16LE (BOM) or UTF-8 text, the file's encoding kept on
// write, and atomic replacement so a crash never leaves half a file.
#include <QString>
#include <QStringList>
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
// Returns false when the file cannot be written.
bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file);

// Every key=value pair of a section, in file order (empty when missing).
std::vector<std::pair<QString, QString>> GetPrivateProfileSection(const QString& section,
                                                                  const QString& file);

// The names of every section, in file order.
QStringList GetPrivateProfileSectionNames(const QString& file);

// Forget cached file contents (tests that rewrite files within one clock tick).
void FlushPrivateProfileCache();

} // namespace platform
