#include "TestSupport.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <unistd.h>

namespace testsupport {

void UseTemporaryUserFolder() {
    static std::unique_ptr<QTemporaryDir> dir;
    dir = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", dir->path().toUtf8());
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

QStringList LeftoverProcesses(const QString& text) {
    QStringList found;
    const QString self = QString::number(getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        pid.toInt(&ok);
        if (!ok || pid == self)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QByteArray line;
        if (cmd.open(QIODevice::ReadOnly))
            line = cmd.readAll();
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        QByteArray st;
        if (stat.open(QIODevice::ReadOnly))
            st = stat.readAll();
        // "pid (name) state ppid ..."
        const QList<QByteArray> fields = st.mid(st.lastIndexOf(')') + 2).split(' ');
        const bool child = fields.size() > 1 && fields[1] == self.toUtf8();
        if (child || line.contains(text.toUtf8()))
            found << pid + u' ' + QString::fromUtf8(line).replace(QChar(0), u' ');
    }
    return found;
}

} // namespace testsupport
