#include "TestSupport.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace testsupport {

void UseTemporaryUserFolder() {
    static std::unique_ptr<QTemporaryDir> dir;
    dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
    // An empty destination means the user's video folder: keep it out of the real home too.
    qputenv("HOME", dir->path().toUtf8());
    platform::Folders::SetProgramFolder(ProgramFolder());
}

QString ProgramFolder() {
    return QStringLiteral(KESRA_PROGRAM_DIR);
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool RunWithFileSizeLimit(qint64 bytes, const std::function<void()>& fn) {
    rlimit old{};
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0)
        return false;
    rlimit small = old;
    small.rlim_cur = rlim_t(bytes);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) {
        std::signal(SIGXFSZ, oldHandler);
        return false;
    }
    fn();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return true;
}

bool WriteScript(const QString& path, const QByteArray& text) {
    return WriteBytes(path, text) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray MailRecorderScript() {
    return "#!/bin/sh\n"
           ": > \"$KESRA_TEST_MAIL_LOG\"\n"
           "for a in \"$@\"; do\n"
           "  printf '%s\\0' \"$a\" >> \"$KESRA_TEST_MAIL_LOG\"\n"
           "done\n"
           "sleep \"${KESRA_TEST_MAIL_SLEEP:-0}\"\n"
           "exit \"${KESRA_TEST_MAIL_EXIT:-0}\"\n";
}

bool MakeClip(const QString& path, double seconds, const QString& size, const QStringList& extra) {
    QProcess p;
    QStringList args{
        QStringLiteral("-nostdin"),
        QStringLiteral("-y"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("testsrc=size=%1:rate=25:duration=%2").arg(size).arg(seconds),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
        QStringLiteral("-shortest")};
    args << extra << path;
    p.start(QStringLiteral(KESRA_FFMPEG), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QList<qint64> ProcessesMentioning(const QString& text) {
    const QByteArray needle = QFile::encodeName(text);
    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        // A zombie has an empty command line: it runs nothing any more.
        const QByteArray cmdline = ReadBytes(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.contains(needle))
            pids << pid;
    }
    return pids;
}

} // namespace testsupport
