#include "platform/ListeningSocket.h"

#include "platform/PosixIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

QString ErrnoText(const QString& what, int err) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(strerror(err)));
}

// Start-ups on one folder take turns: an advisory lock on its ".lock", released on close.
class FolderLock {
public:
    explicit FolderLock(const QString& folder) {
        const QByteArray file = QFile::encodeName(folder + QStringLiteral("/.lock"));
        m_fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() { CloseFd(m_fd); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

enum class NameState { Free, Live, Stale, NoSocket };

// A live listener accepts a connection, or has it wait when its queue is full; a name whose
// listener is gone refuses it.
NameState Probe(const sockaddr_un& addr) {
    struct stat st {};
    if (::lstat(addr.sun_path, &st) != 0)
        return errno == ENOENT ? NameState::Free : NameState::NoSocket;
    if (!S_ISSOCK(st.st_mode))
        return NameState::NoSocket;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return NameState::Live; // cannot tell: never take it
    int rc;
    do
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    while (rc != 0 && errno == EINTR);
    const int err = rc == 0 ? 0 : errno;
    ::close(fd);
    if (err == ECONNREFUSED)
        return NameState::Stale;
    if (err == ENOENT)
        return NameState::Free;
    return NameState::Live;
}

} // namespace

ListeningSocket::~ListeningSocket() {
    Close();
}

QString ListeningSocket::PrivateFolder(QString* error) {
    QString base = QDir::tempPath(); // empty when TMPDIR names no folder
    if (base.isEmpty() || !QFileInfo(base).isDir())
        base = QStringLiteral("/tmp");
    const QString dir =
        QStringLiteral("%1/kesra-dod-adov-adedorova-%2").arg(QDir::cleanPath(base)).arg(::getuid());
    const QByteArray native = QFile::encodeName(dir);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = ErrnoText(QStringLiteral("cannot create %1").arg(dir), errno);
        return QString();
    }
    // Another user's folder, or one others may enter, would let them send or take the name.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        if (error)
            *error = QStringLiteral("%1 is no private folder of this user").arg(dir);
        return QString();
    }
    return dir + u'/';
}

bool ListeningSocket::Listen(const QString& path, int backlog, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    Close();
    if (error)
        error->clear();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (size_t(native.size()) >= sizeof addr.sun_path)
        return fail(QStringLiteral("%1 is too long for a socket name").arg(path));
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));

    FolderLock turn(QFileInfo(path).absolutePath());
    switch (Probe(addr)) {
    case NameState::Live:
        return false;
    case NameState::NoSocket:
        return fail(QStringLiteral("%1 is no socket").arg(path));
    case NameState::Stale:
        ::unlink(native.constData()); // its listener is gone
        break;
    case NameState::Free:
        break;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(ErrnoText(QStringLiteral("cannot make a socket"), errno));
    struct stat st {};
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        CloseFd(fd);
        return fail(ErrnoText(QStringLiteral("cannot bind %1").arg(path), err));
    }
    if (::lstat(native.constData(), &st) != 0 || ::listen(fd, backlog) != 0) {
        const int err = errno;
        ::unlink(native.constData());
        CloseFd(fd);
        return fail(ErrnoText(QStringLiteral("cannot listen on %1").arg(path), err));
    }
    m_fd = fd;
    m_path = path;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    m_made = st.st_ctim; // an inode number can come back for a later file of that name
    return true;
}

int ListeningSocket::Accept() {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    int fd;
    do
        fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void ListeningSocket::Close() {
    if (m_fd < 0)
        return;
    // Removed while still listening: no start-up can take the name over in between, so the
    // name checked here is the name removed.
    const QByteArray native = QFile::encodeName(m_path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino &&
        st.st_ctim.tv_sec == m_made.tv_sec && st.st_ctim.tv_nsec == m_made.tv_nsec)
        ::unlink(native.constData());
    CloseFd(m_fd);
    m_path.clear();
}

} // namespace platform
