#pragma once
// Shared set-up for the test executables: a private user folder and the built program folder.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "platform/MessageBox.h"

namespace testsupport {

// Points XDG_CONFIG_HOME at a fresh temporary folder for this process and the program folder
// at the built one. Call first in initTestCase().
void UseTemporaryUserFolder();

// The built program folder ("…/program/").
QString ProgramFolder();

// Writes raw bytes to a file (creating folders); false on failure.
bool WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// Runs fn with the process's file-size limit at bytes: a write past it fails (EFBIG, the signal
// ignored) as on a full disk. False when the limit cannot be set.
bool RunWithFileSizeLimit(qint64 bytes, const std::function<void()>& fn);

// Writes an executable script (owner only); false on failure.
bool WriteScript(const QString& path, const QByteArray& text);

// A stand-in xdg-email: writes each argument, ended by a zero byte, to the file named by
// $KESRA_TEST_MAIL_LOG, sleeps $KESRA_TEST_MAIL_SLEEP seconds and exits $KESRA_TEST_MAIL_EXIT.
QByteArray MailRecorderScript();

// Makes a short test clip with ffmpeg's lavfi sources (a tone and the video source named, e.g.
// "testsrc2" or "smptebars"); extra are output options placed before the path. Returns false
// when ffmpeg failed.
bool MakeClip(const QString& path, double seconds, const QString& size = QStringLiteral("320x240"),
              const QStringList& extra = {},
              const QString& videoSource = QStringLiteral("testsrc"));

// A regular file whose probe never ends, as one on a dead network mount: a concatenation list
// naming a pipe beside it that nothing ever writes into.
bool MakeStalledSource(const QString& path);

// Renames a file to a name given as the system's bytes (which need not be UTF-8).
bool RenameToBytes(const QString& from, const QByteArray& to);

// A two-minute MP4 whose index sits at its front, as a download that plays while it loads.
bool MakeDownload(const QString& path);
// A download cut short: MakeDownload's file (written to full) cut at a quarter of its bytes, so
// its index still says 2:00 while its data ends near 0:28.
bool MakeCutDownload(const QString& path, const QString& full);

// Processes other than this one that are its children or whose command line holds text
// ("pid command line" each).
QStringList LeftoverProcesses(const QString& text);

// Pids of the live processes whose command line mentions text (zombies excluded).
QList<qint64> ProcessesMentioning(const QString& text);

// Records every message box while alive instead of showing it.
struct MessageRecorder {
    QStringList texts;
    QStringList captions;
    MessageRecorder() {
        platform::SetMessageBoxHandler([this](const QString& t, const QString& c, int, int) {
            texts << t;
            captions << c;
            return int(platform::IDOK);
        });
    }
    ~MessageRecorder() { platform::SetMessageBoxHandler(nullptr); }
};

} // namespace testsupport
