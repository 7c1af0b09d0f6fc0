#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
QMutex g_lock;
QString g_programFolder;

QString WithSlash(QString s) {
    if (!s.endsWith(u'/'))
        s += u'/';
    return s;
}

// The folder the settings folder's path leads to, when this user alone may change what is in
// it; else empty, *problem saying why. Callers get the real folder, so a link swapped after the
// check leads them nowhere else.
QString CheckedUserFolder(const QString& dir, QString* problem) {
    auto fail = [&](const QString& why) {
        if (problem)
            *problem = why;
        return QString();
    };
    QString path = dir;
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved) {
        const int err = errno;
        return fail(QStringLiteral("no folder %1: %2")
                        .arg(dir, QString::fromLocal8Bit(std::strerror(err))));
    }
    const QString real = QFile::decodeName(resolved);
    ::free(resolved);
    struct stat st {};
    if (::stat(QFile::encodeName(real).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(QStringLiteral("%1 is no folder").arg(dir));
    if (st.st_uid != ::getuid())
        return fail(QStringLiteral("%1 belongs to another user").arg(dir));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(QStringLiteral("%1 may be changed by other users").arg(dir));
    return WithSlash(real);
}
} // namespace

QString Folders::ProgramFolder() {
    QMutexLocker lock(&g_lock);
    if (g_programFolder.isEmpty()) {
        QString dir = QCoreApplication::applicationDirPath();
        if (dir.isEmpty()) // no application object yet
            dir = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
        g_programFolder = WithSlash(dir);
    }
    return g_programFolder;
}

void Folders::SetProgramFolder(const QString& folder) {
    QMutexLocker lock(&g_lock);
    g_programFolder = WithSlash(QDir::cleanPath(QDir(folder).absolutePath()));
}

QString Folders::UserFolder(QString* problem) {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString dir = WithSlash(base) + QStringLiteral("kesra-dod-adov-adedorova/");
    const QByteArray native = QFile::encodeName(dir);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 && errno == ENOENT) {
        QDir().mkpath(base);
        // Only the folder made here is made private; its mode then is exactly 0700 whatever
        // the umask, set on the folder itself, never through a link put in its place.
        if (::mkdir(native.constData(), 0700) == 0) {
            const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                ::fchmod(fd, 0700);
                ::close(fd);
            }
        }
    }
    return CheckedUserFolder(dir, problem);
}

QString Folders::UserPath(const QString& name) {
    const QString folder = UserFolder();
    return folder.isEmpty() ? QString() : folder + name;
}

void Folders::SettleEnvironment() {
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty() || !home.startsWith('/')) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            ::setenv("HOME", pw->pw_dir, 1);
    }
    const QByteArray tmp = qgetenv("TMPDIR");
    struct stat st {};
    if (qEnvironmentVariableIsSet("TMPDIR") &&
        (!tmp.startsWith('/') || ::stat(tmp.constData(), &st) != 0 || !S_ISDIR(st.st_mode)))
        ::unsetenv("TMPDIR");
}

QString Folders::UserFile(const QString& name) {
    const QString path = UserPath(name);
    if (!path.isEmpty() && !QFileInfo::exists(path)) {
        const QString def = ProgramFolder() + name;
        if (QFileInfo(def).isFile() && QFile::copy(def, path))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return path;
}

} // namespace platform
