#include "engine/PartialOutput.h"

#include "engine/OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kMarker = QStringLiteral(".kesra-partial");

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

// The path still names the file open on fd (a cleaner or a rename may have taken it).
bool SameFile(int fd, const QByteArray& path) {
    struct stat open {
    }, named{};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP ||
           error == EPERM || error == EMLINK;
}

// Renames from to to unless a file has that name (errno EEXIST then): in one step where the
// file system can, else by a second link, else (FAT has neither) by a test and a rename.
int RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!Unsupported(errno))
        return -1;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (!Unsupported(errno))
        return -1;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

} // namespace

QString PartialOutputName(const QString& finalPath, int n) {
    const SplitPathParts p = SplitPath(finalPath);
    const QString tail = kMarker + (n > 0 ? u'-' + QString::number(n) : QString()) + p.ext;
    return p.folder + FitFileName(p.folder, u'.' + p.name, tail) + tail;
}

PartialOutput::~PartialOutput() {
    Release();
}

void PartialOutput::Release() {
    if (m_fd >= 0) {
        // By its name in the folder it was made in, wherever that folder is now.
        const QByteArray name = Native(QFileInfo(m_path).fileName());
        struct stat open {
        }, named{};
        if (m_folderFd >= 0 && ::fstat(m_fd, &open) == 0 &&
            ::fstatat(m_folderFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            open.st_dev == named.st_dev && open.st_ino == named.st_ino)
            ::unlinkat(m_folderFd, name.constData(), 0);
        ::close(m_fd);
    }
    if (m_folderFd >= 0)
        ::close(m_folderFd);
    m_fd = -1;
    m_folderFd = -1;
    m_path.clear();
}

qint64 PartialOutput::Size() const {
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
}

bool PartialOutput::FolderGone() const {
    struct stat open {
    }, named{};
    if (m_folderFd < 0 || ::fstat(m_folderFd, &open) != 0)
        return false;
    return ::stat(Native(QFileInfo(m_path).path()).constData(), &named) != 0 ||
           open.st_dev != named.st_dev || open.st_ino != named.st_ino;
}

bool PartialOutput::Create(const QString& finalPath, QString* error) {
    Release();
    int n = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QString path = PartialOutputName(finalPath, n);
        const QByteArray native = Native(path);
        const int fd =
            ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                *error = CreationError(path, errno);
                return false;
            }
            ++n; // another row's, live or left over
            continue;
        }
        // A cleaner holds a lock only for a moment.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A cleaner that came between the creation and the lock took it for a leftover.
        if (!SameFile(fd, native)) {
            ::close(fd);
            continue;
        }
        m_path = path;
        m_fd = fd;
        m_folderFd =
            ::open(Native(QFileInfo(path).path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return true;
    }
    *error = qt_error_string(errno);
    return false;
}

bool PartialOutput::Commit(const QString& finalPath, QString* given, QString* error) {
    QString target = finalPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (RenameNoReplace(Native(m_path), Native(target)) == 0) {
            *given = target;
            ::close(m_fd); // the file has its name: nothing to remove any more
            m_fd = -1;
            Release();
            return true;
        }
        if (errno != EEXIST)
            break;
        // A file took the name while the row converted.
        target = MakeUniqueFileName(finalPath);
    }
    *error = qt_error_string(errno);
    return false;
}

int RemoveStalePartialOutputs(const QString& folder) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\..*\\.kesra-partial(-[0-9]+)?(\\.[^.]*)?$"));
    const QDir dir(folder);
    int removed = 0;
    const QStringList names = dir.entryList({QStringLiteral(".*") + kMarker + u'*'},
                                            QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray native = Native(dir.filePath(name));
        const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Only a file of ours that no live writer holds.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, native) &&
            ::unlink(native.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}
