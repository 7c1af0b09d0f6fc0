#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace platform {
namespace {
QMutex g_lock;
QString g_programFolder;

QString WithSlash(QString s) {
    if (!s.endsWith(u'/'))
        s += u'/';
    return s;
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

QString Folders::UserFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString dir = WithSlash(base) + QStringLiteral("kesra-dod-adov-adedorova/");
    QDir().mkpath(dir);
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString Folders::UserFile(const QString& name) {
    const QString path = UserFolder() + name;
    if (!QFileInfo::exists(path)) {
        const QString def = ProgramFolder() + name;
        if (QFileInfo(def).isFile() && QFile::copy(def, path))
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return path;
}

} // namespace platform
