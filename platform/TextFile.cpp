#include "platform/TextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool TextFile::Read(const QString& path, QString& text, Encoding& encoding) {
    if (!QFileInfo(path).isFile())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = Encoding::Utf16LeBom;
        QStringDecoder dec(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = dec.decode(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8Bom;
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    } else {
        encoding = Encoding::Utf8;
        text = QString::fromUtf8(bytes);
    }
    return true;
}

QByteArray TextFile::Encode(const QString& text, Encoding encoding) {
    switch (encoding) {
    case Encoding::Utf16LeBom: {
        QByteArray out("\xFF\xFE", 2);
        QStringEncoder enc(QStringEncoder::Utf16LE, QStringEncoder::Flag::Stateless);
        out += enc.encode(text);
        return out;
    }
    case Encoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf8:
        break;
    }
    return text.toUtf8();
}

bool TextFile::Write(const QString& path, const QString& text, Encoding encoding, QString* error) {
    return WriteBytes(path, Encode(text, encoding), error);
}

namespace {
QString ErrnoText(const char* what, int err) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(err)));
}

// Writes all bytes, resuming after a short write or a signal.
bool WriteAll(int fd, const QByteArray& bytes, int& err) {
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            err = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
} // namespace

bool TextFile::WriteBytes(const QString& path, const QByteArray& bytes, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString target = path;
    // Replace the file a link names, not the link.
    for (int depth = 0; depth < 40 && QFileInfo(target).isSymLink(); ++depth)
        target = QFileInfo(target).symLinkTarget();
    if (QFileInfo(target).isDir())
        return fail(QStringLiteral("%1 is a folder").arg(target));
    const QString dir = QFileInfo(target).absolutePath();
    const QByteArray nativeTarget = QFile::encodeName(target);

    struct stat old {};
    const bool existed = ::stat(nativeTarget.constData(), &old) == 0;

    // A new name in the same folder, so the rename stays on one file system.
    int fd = -1;
    QByteArray temp;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = QFile::encodeName(
            QStringLiteral("%1/.%2.%3.tmp")
                .arg(dir, QFileInfo(target).fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(ErrnoText("cannot create a temporary file", errno));
    }
    if (fd < 0)
        return fail(QStringLiteral("cannot create a temporary file in %1").arg(dir));

    int err = 0;
    const char* step = nullptr;
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        err = errno, step = "cannot keep the permissions";
    else if (!WriteAll(fd, bytes, err))
        step = "cannot write";
    else if (::fsync(fd) != 0)
        err = errno, step = "cannot flush to disk";
    if (::close(fd) != 0 && !step)
        err = errno, step = "cannot close";
    if (!step && ::rename(temp.constData(), nativeTarget.constData()) != 0)
        err = errno, step = "cannot replace the file";
    if (step) {
        ::unlink(temp.constData());
        return fail(ErrnoText(step, err));
    }
    // Make the rename itself durable; a folder that cannot be synced is no failure.
    const int dirFd =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace platform
