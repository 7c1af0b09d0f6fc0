#include "TestSupport.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool MakeClip(const QString& path, double seconds, const QString& size, const QStringList& extra,
              const QString& videoSource) {
    QProcess p;
    QStringList args{
        QStringLiteral("-nostdin"),
        QStringLiteral("-y"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("%1=size=%2:rate=25:duration=%3").arg(videoSource, size).arg(seconds),
        QStringLiteral("-f"),
        QStringLiteral("lavfi"),
        QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
        QStringLiteral("-shortest")};
    args << extra << path;
    p.start(QStringLiteral(KESRA_FFMPEG), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool MakeStalledSource(const QString& path) {
    // The list may name only portable characters; a pipe already there serves as well.
    QString name = QFileInfo(path).fileName();
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-')
            c = u'_';
    }
    const QString pipe = QFileInfo(path).dir().filePath(name + QStringLiteral(".pipe"));
    struct stat st {};
    const QByteArray native = QFile::encodeName(pipe);
    const bool havePipe = ::stat(native.constData(), &st) == 0
                              ? S_ISFIFO(st.st_mode)
                              : ::mkfifo(native.constData(), 0600) == 0;
    return havePipe && WriteBytes(path, "ffconcat version 1.0\nfile " +
                                            QFile::encodeName(QFileInfo(pipe).fileName()) + "\n");
}

bool RenameToBytes(const QString& from, const QByteArray& to) {
    return ::rename(QFile::encodeName(from).constData(), to.constData()) == 0;
}

bool MakeDownload(const QString& path) {
    // Few frames and a low sample rate: two minutes made and converted quickly.
    const QStringList args =
        QStringLiteral("-v error -y -f lavfi -i testsrc=s=160x120:d=120:r=5 -f lavfi -i "
                       "sine=d=120:sample_rate=8000 -c:v libx264 -preset ultrafast -c:a aac "
                       "-movflags +faststart")
            .split(u' ')
        << path;
    return QProcess::execute(QStringLiteral(KESRA_FFMPEG), args) == 0;
}

bool MakeCutDownload(const QString& path, const QString& full) {
    if (!MakeDownload(full))
        return false;
    const QByteArray bytes = ReadBytes(full);
    return WriteBytes(path, bytes.left(bytes.size() / 4));
}

namespace {
struct ProcessEntry {
    QString pid;
    QByteArray cmdline; // NUL-separated; empty for a zombie, which runs nothing any more
    QByteArray parent;
};

QList<ProcessEntry> RunningProcesses() {
    QList<ProcessEntry> list;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        pid.toLongLong(&ok);
        if (!ok)
            continue;
        // "pid (name) state ppid ..."
        const QByteArray st = ReadBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        const QList<QByteArray> fields = st.mid(st.lastIndexOf(')') + 2).split(' ');
        list.push_back({pid, ReadBytes(QStringLiteral("/proc/%1/cmdline").arg(pid)),
                        fields.size() > 1 ? fields[1] : QByteArray()});
    }
    return list;
}
} // namespace

QList<qint64> ProcessesMentioning(const QString& text) {
    const QByteArray needle = QFile::encodeName(text);
    QList<qint64> pids;
    for (const ProcessEntry& p : RunningProcesses())
        if (p.cmdline.contains(needle))
            pids << p.pid.toLongLong();
    return pids;
}

QStringList LeftoverProcesses(const QString& text) {
    const QByteArray needle = QFile::encodeName(text);
    const QString self = QString::number(getpid());
    QStringList found;
    for (const ProcessEntry& p : RunningProcesses()) {
        if (p.pid == self)
            continue;
        if (p.parent == self.toUtf8() || p.cmdline.contains(needle))
            found << p.pid + u' ' + QString::fromUtf8(p.cmdline).replace(QChar(0), u' ');
    }
    return found;
}

} // namespace testsupport
