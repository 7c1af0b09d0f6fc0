#include "engine/RunLog.h"

#include "platform/PosixIo.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTime>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
QMutex g_lock; // whole lines, one writer at a time
QString g_file;
QString g_runMode;
bool g_failureTold = false; // a full disk fails every line: it is told once until one fits

bool WriteAll(int fd, const QByteArray& bytes) {
    return platform::WriteAll(fd, bytes.constData(), size_t(bytes.size()));
}
} // namespace

void SetRunLogTarget(const QString& file, const QString& runMode) {
    QMutexLocker lock(&g_lock);
    g_file = file;
    g_runMode = runMode;
}

void WriteRunLog(const QString& text, Failure* failure) {
    QString file, mode;
    {
        QMutexLocker lock(&g_lock);
        file = g_file;
        mode = g_runMode;
    }
    HandOnFailure(WriteRunLogTo(file, mode, text), failure);
}

Failure WriteRunLogTo(const QString& file, const QString& runMode, const QString& text) {
    if (runMode != QLatin1String("PRINT_CMD_NO_RUN") && runMode != QLatin1String("DEBUG_PRINT_CMD"))
        return {};
    if (file.isEmpty())
        return {};
    const QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + u' ' + text +
                         QStringLiteral("\r\n");
    QByteArray bytes(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
    if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            std::swap(bytes[i], bytes[i + 1]);

    bool ok = true;
    bool tell = false;
    {
        QMutexLocker lock(&g_lock);
        const int fd = ::open(QFile::encodeName(file).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return {}; // a log that cannot be opened stays silent
        struct stat st {};
        ok = ::fstat(fd, &st) == 0;
        // the mark goes only into a new file: never over the first character of existing lines
        if (ok && st.st_size == 0)
            ok = WriteAll(fd, QByteArray("\xFF\xFE", 2));
        if (ok)
            ok = WriteAll(fd, bytes);
        if (::close(fd) != 0)
            ok = false;
        tell = !ok && !g_failureTold;
        g_failureTold = !ok;
    }
    return tell ? Failure{QStringLiteral("Error\u3000open Log file")} : Failure{};
}
