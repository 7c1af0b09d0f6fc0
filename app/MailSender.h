#pragma once
// The error report's mail: hands subject, text, one recipient and one attachment to the user's
// own mail program through xdg-email, which opens its compose window. Nothing is sent without
// the user. The only file ever attached and deleted is a report file written by
// WriteMailReportFile.
#include <QString>
#include <QStringList>

struct MailRequest {
    QString strSubject;
    QString strNoteText;
    QString strRecipAddress; // without any prefix
    QString strRecipName;
    QString strAttachPath; // empty: no attachment
};

// Results of SendMailWithAttachment.
enum MailResult {
    MAIL_START_FAILED = 0,    // the mail hand-off could not be started
    MAIL_ASKED = 1,           // the mail program was asked (its answer is judged inside)
    MAIL_PROGRAM_MISSING = 2, // no xdg-email on PATH (ENOENT); nothing is shown here
};

// The message shown when the mail program refused the request.
inline constexpr const char* kSendMailFailedText = "Send Mail failed to send message.";

// Mail programs take the text through a mailto: address on their command line, and one
// argument may hold at most 128 KiB, so the body is cut to this many bytes as xdg-email
// encodes them (see MailEncodedSize). The attached report carries the full text.
inline constexpr qsizetype kMailBodyLimit = 100000;
inline constexpr qsizetype kMailSubjectLimit = 2000;

// Runs xdg-email with the request and waits a short time for it (the GUI keeps painting, but
// takes no input meanwhile). A non-zero exit shows kSendMailFailedText and deletes the
// attachment when it is a report file of WriteMailReportFile. A mail program still running at
// the time limit counts as asked.
int SendMailWithAttachment(MailRequest request);

// Kept for the error report's attachment step: copies nothing, returns true.
bool CopyAttachment(const QString& source, const QString& target);

// Writes text (UTF-8) to a new file in a private folder (mode 0700) under the temporary
// folder and remembers it as the program's own report file. Empty when it cannot be written.
// The file stays after the mail step: the mail program may read it later.
QString WriteMailReportFile(const QString& text);
bool IsMailReportFile(const QString& path);
// Deletes path with its private folder when it is such a report file; anything else stays.
void RemoveMailReportFile(const QString& path);

// Puts args in place of each "%s" of format, in order; nothing else of format or of the args
// is interpreted, so "%d" or "%n" in a path stays text. Missing args leave an empty text.
QString FormatMailText(const QString& format, const QStringList& args);

// Bytes of text once xdg-email has put it into a mailto: address (UTF-8, each byte other than
// letters, digits and @.-\/ as %XX, each line feed as %0D%0A).
qsizetype MailEncodedSize(const QString& text);
// text unchanged when its encoded size fits limit; else its head and its tail (where the real
// error is) around a line "[... N characters left out ...]".
QString CutMailText(const QString& text, qsizetype limit);

// The xdg-email arguments for a request (after the cuts above).
QStringList MailArguments(const MailRequest& request);

// How long SendMailWithAttachment waits for xdg-email (milliseconds, default 20000).
void SetMailWaitLimit(int msecs);
