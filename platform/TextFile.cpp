#include "platform/TextFile.h"
#include "platform/PosixIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
QString ErrnoText(const char* what, int err) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(err)));
}

QString DecodeWith(QStringDecoder::Encoding e, QByteArrayView bytes) {
    QStringDecoder dec(e, QStringDecoder::Flag::Stateless);
    return dec.decode(bytes);
}

QByteArray EncodeWith(QStringEncoder::Encoding e, const QString& text) {
    QStringEncoder enc(e, QStringEncoder::Flag::Stateless);
    return enc.encode(text);
}

} // namespace

bool TextFile::ReadBytes(const QString& path, QByteArray& bytes, struct stat* status,
                         QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Non-blocking, so a FIFO of that name cannot hold the program up.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(ErrnoText("cannot open", errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    QByteArray out;
    out.reserve(qsizetype(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail(ErrnoText("cannot read", err));
        }
        if (n == 0)
            break;
        out.append(buf, n);
    }
    ::close(fd);
    bytes = std::move(out);
    if (status)
        *status = st;
    return true;
}

bool TextFile::Read(const QString& path, QString& text, Encoding& encoding, QString* error) {
    QByteArray bytes;
    if (!ReadBytes(path, bytes, nullptr, error))
        return false;
    text = Decode(bytes, encoding);
    return true;
}

QString TextFile::Decode(QByteArrayView bytes, Encoding& encoding) {
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = Encoding::Utf16LeBom;
        return DecodeWith(QStringDecoder::Utf16LE, bytes.sliced(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        encoding = Encoding::Utf16BeBom;
        return DecodeWith(QStringDecoder::Utf16BE, bytes.sliced(2));
    }
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        return QString::fromUtf8(bytes.sliced(3));
    }
    // UTF-16 without a mark: the high byte of most letters is zero, so zeros fall mostly on
    // one side of the byte pairs. A stray zero byte or the zero blocks a crash can leave at the
    // end fall on both sides: that is 8-bit text with zeros in it, kept as it is.
    const qsizetype n = std::min<qsizetype>(bytes.size() & ~qsizetype(1), 4096);
    qsizetype zeroEven = 0, zeroOdd = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (bytes[i] == '\0')
            ++(i & 1 ? zeroOdd : zeroEven);
    const qsizetype most = std::max(zeroEven, zeroOdd);
    if (most >= std::max<qsizetype>(2, n / 8) && std::min(zeroEven, zeroOdd) <= most / 8) {
        encoding = zeroOdd >= zeroEven ? Encoding::Utf16Le : Encoding::Utf16Be;
        return DecodeWith(zeroOdd >= zeroEven ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                          bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        encoding = Encoding::Utf8;
        return text;
    }
    encoding = Encoding::Latin1;
    return QString::fromLatin1(bytes);
}

QByteArray TextFile::Encode(const QString& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16LeBom:
        return QByteArray("\xFF\xFE", 2) + EncodeWith(QStringEncoder::Utf16LE, text);
    case Encoding::Utf16Le:
        return EncodeWith(QStringEncoder::Utf16LE, text);
    case Encoding::Utf16BeBom:
        return QByteArray("\xFE\xFF", 2) + EncodeWith(QStringEncoder::Utf16BE, text);
    case Encoding::Utf16Be:
        return EncodeWith(QStringEncoder::Utf16BE, text);
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Latin1:
        return text.toLatin1();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

bool TextFile::CanEncode(const QString& text, Encoding encoding) {
    if (encoding != Encoding::Latin1)
        return true;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

bool TextFile::Write(const QString& path, const QString& text, Encoding encoding, QString* error) {
    return WriteBytes(path, Encode(text, encoding), error);
}

namespace {
// The file a write replaces: the one a link names, not the link.
QString WriteTarget(const QString& path) {
    QString target = path;
    for (int depth = 0; depth < 40 && QFileInfo(target).isSymLink(); ++depth)
        target = QFileInfo(target).symLinkTarget();
    return target;
}

// ".<name>.<8 hex digits>.tmp" beside the target.
QString TemporaryName(const QString& dir, const QString& name, quint32 tag) {
    return QStringLiteral("%1/.%2.%3.tmp").arg(dir, name).arg(tag, 8, 16, QLatin1Char('0'));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new temporary file, locked for as long as it is open so that a start-up clean-up can tell
// it from one a killed writer left: -1 with err set when none can be made.
int CreateLockedTemporary(const QString& dir, const QString& name, QByteArray& temp, int& err) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = QFile::encodeName(TemporaryName(dir, name, QRandomGenerator::global()->generate()));
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            err = errno;
            return -1;
        }
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A clean-up may have taken it for a left-over before it was locked: then start over.
        struct stat mine {}, named {};
        if (::fstat(fd, &mine) == 0 && ::lstat(temp.constData(), &named) == 0 &&
            SameFile(mine, named))
            return fd;
        ::close(fd);
    }
    err = EEXIST;
    return -1;
}

// Whether this user may replace the file, for root too by its mode: a file without any write
// bit is read-only to everyone.
bool ReadOnlyFile(const QByteArray& file, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || ::access(file.constData(), W_OK) != 0;
}
} // namespace

QString TextFile::WriteProblem(const QString& path) {
    const QString target = WriteTarget(path);
    const QFileInfo info(target);
    if (info.isDir())
        return QStringLiteral("%1 is a folder").arg(target);
    const QString dir = info.absolutePath();
    const QByteArray nativeDir = QFile::encodeName(dir);
    struct stat st {};
    if (::stat(nativeDir.constData(), &st) != 0)
        return ErrnoText(qPrintable(QStringLiteral("no folder %1").arg(dir)), errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is no folder").arg(dir);
    const QByteArray nativeTarget = QFile::encodeName(target);
    if (::stat(nativeTarget.constData(), &st) == 0 && ReadOnlyFile(nativeTarget, st))
        return QStringLiteral("%1 is read-only").arg(target);
    if (::access(nativeDir.constData(), W_OK | X_OK) != 0)
        return ErrnoText(qPrintable(QStringLiteral("cannot write in %1").arg(dir)), errno);
    return QString();
}

bool TextFile::WriteBytes(const QString& path, const QByteArray& bytes, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString target = WriteTarget(path);
    if (const QString problem = WriteProblem(target); !problem.isEmpty())
        return fail(problem);
    const QString dir = QFileInfo(target).absolutePath();
    const QByteArray nativeTarget = QFile::encodeName(target);

    struct stat old {};
    const bool existed = ::stat(nativeTarget.constData(), &old) == 0;

    // A new name in the same folder, so the rename stays on one file system.
    int err = 0;
    QByteArray temp;
    const int fd = CreateLockedTemporary(dir, QFileInfo(target).fileName(), temp, err);
    if (fd < 0)
        return fail(ErrnoText("cannot create a temporary file", err));

    const char* step = nullptr;
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno, step = "cannot keep the permissions";
    else if (!WriteAll(fd, bytes.constData(), size_t(bytes.size()), &err))
        step = "cannot write";
    else if (::fsync(fd) != 0)
        err = errno, step = "cannot flush to disk";
    // Renamed while still locked: a clean-up never sees the temporary name unlocked.
    if (!step && ::rename(temp.constData(), nativeTarget.constData()) != 0)
        err = errno, step = "cannot replace the file";
    if (step)
        ::unlink(temp.constData());
    ::close(fd); // after fsync a close has nothing left to fail on
    if (step)
        return fail(ErrnoText(step, err));
    // Make the rename itself durable; a folder that cannot be synced is no failure.
    const int dirFd =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

int TextFile::RemoveStaleTemporaries(const QString& path) {
    const QString target = WriteTarget(path);
    const QFileInfo info(target);
    const QString dir = info.absolutePath();
    const QRegularExpression pattern(QStringLiteral("^\\.%1\\.[0-9a-f]{8}\\.tmp$")
                                         .arg(QRegularExpression::escape(info.fileName())));
    int removed = 0;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray file = QFile::encodeName(dir + u'/' + name);
        const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat locked {}, named {};
        // A writer holds its lock until the file has its final name.
        if (::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(file.constData(), &named) == 0 &&
            SameFile(locked, named) && ::unlink(file.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace platform
