#pragma once
// Text, time and code-page helpers shared by the whole program.
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

// The text without its leading or its trailing white space (as QChar::isSpace tells).
QString LeftTrimmed(const QString& text);
QString RightTrimmed(QString text);

// Cuts text at every occurrence of sep (exact, case-sensitive). Pieces lose trailing white
// space only; empty pieces are kept only with keepEmpty, but the last piece is always kept.
// An empty separator cannot be searched for: the whole text is the one piece.
int SplitString(QString text, QStringList& out, const QString& sep, bool keepEmpty);

// Whole seconds (fraction cut off) as total, hours, minutes and seconds. Negative or NaN input
// gives 0; input past the 32-bit range is held at its largest value.
bool SecondsToHms(float seconds, unsigned& total, int& hours, int& minutes, int& secs);
// The same as "hh:mm:ss", as the grid shows a time.
QString HmsText(float seconds);

// The locale's character set ("ANSI" and "OEM" here are both the locale's, UTF-8 on Linux).
// Each converts the whole zero-terminated text, terminator included, into out when outChars /
// outBytes can hold it, and returns false (out untouched) when it cannot, or when the text
// cannot be converted at all.
bool AnsiToWide(const char* text, char16_t* out, unsigned outChars);
bool WideToOem(const char16_t* text, char* out, unsigned outBytes);

// Fills each "%s" of a language or message text with the next argument, left to right in one
// pass; every other "%" stays text, so a text or an argument can never act as a format.
QString SubstituteText(const QString& format, const QStringList& args);

// Console output arrives in chunks; a character split between two reads must survive.
class AnsiStreamDecoder {
public:
    AnsiStreamDecoder();
    QString Decode(QByteArrayView chunk);

private:
    QStringDecoder m_decoder;
};
