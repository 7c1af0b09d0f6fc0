#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace platform {

namespace {

// Headers a mailto link may carry; "attach" and friends would let a link pick a file to send.
bool IsAllowedMailHeader(const QString& key) {
    static const QStringList allowed = {QStringLiteral("subject"), QStringLiteral("body"),
                                        QStringLiteral("cc"), QStringLiteral("bcc"),
                                        QStringLiteral("to")};
    return allowed.contains(key.toLower());
}

// Started and left alone: xdg-open may stay until the program it starts ends (on a bare window
// manager it runs the browser itself), so it is detached and reaped by the system.
bool StartDetached(const QString& program, const QStringList& arguments) {
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

QMutex g_handlerLock;
std::function<void()> g_missingOpener;

// The opener's path; empty, and the user told, when it is not installed.
QString Opener() {
    const QString opener = Shell::ProgramPath(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        QMutexLocker lock(&g_handlerLock);
        const std::function<void()> report = g_missingOpener;
        lock.unlock();
        if (report)
            report();
    }
    return opener;
}

bool OpenFolders(const QStringList& folders) {
    if (folders.isEmpty() || Opener().isEmpty())
        return false; // said once for all of them
    bool any = false;
    for (const QString& folder : folders)
        any = Shell::OpenFolder(folder) || any;
    return any;
}

} // namespace

void Shell::SetMissingOpenerHandler(std::function<void()> handler) {
    QMutexLocker lock(&g_handlerLock);
    g_missingOpener = std::move(handler);
}

QString Shell::ProgramPath(const QString& name) {
    static QMutex lock;
    static QHash<QString, QString> found;
    QMutexLocker locker(&lock);
    auto it = found.constFind(name);
    if (it == found.constEnd())
        it = found.insert(name, QStandardPaths::findExecutable(name));
    return it.value();
}

bool Shell::IsAcceptedUrl(const QString& url) {
    if (url.isEmpty() || url.startsWith(u'-'))
        return false;
    // Blanks and control characters have no place in a link; they hint at text pasted
    // together from several pieces.
    for (const QChar c : url) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    // Tolerant parsing accepts non-ASCII and the odd unencoded character; what is handed on
    // is the encoded form.
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.isRelative())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !parsed.host().isEmpty();
    if (scheme == QLatin1String("mailto")) {
        if (parsed.path().isEmpty() || parsed.path().startsWith(u'-'))
            return false;
        const QUrlQuery query(parsed);
        for (const auto& item : query.queryItems()) {
            if (!IsAllowedMailHeader(item.first))
                return false;
        }
        return true;
    }
    if (scheme == QLatin1String("file")) {
        const QString host = parsed.host();
        return (host.isEmpty() || host == QLatin1String("localhost")) &&
               QDir::isAbsolutePath(parsed.toLocalFile()) && !parsed.hasQuery();
    }
    return false;
}

bool Shell::OpenUrl(const QString& url) {
    if (!IsAcceptedUrl(url))
        return false;
    // The encoded form: ASCII only, no blanks, always starting with the scheme.
    const QString handed = QUrl(url, QUrl::TolerantMode).toString(QUrl::FullyEncoded);
    return StartDetached(Opener(), {handed});
}

bool Shell::OpenFolder(const QString& folder) {
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (!info.isDir())
        return false;
    // Absolute, so it starts with "/" and xdg-open cannot take it for an option.
    const QString path = QDir::cleanPath(info.absoluteFilePath());
    return StartDetached(Opener(), {path});
}

QString Shell::EncodedFileUrl(const QString& absolutePath) {
    return QStringLiteral("file://") +
           QString::fromLatin1(QUrl::toPercentEncoding(absolutePath, QByteArrayLiteral("/")));
}

QStringList Shell::ShowItemsArguments(const QStringList& absolutePaths) {
    QStringList uris;
    for (const QString& path : absolutePaths)
        uris << QLatin1Char('\'') + EncodedFileUrl(path) + QLatin1Char('\'');
    return {QStringLiteral("call"),
            QStringLiteral("--session"),
            QStringLiteral("--timeout"),
            QStringLiteral("10"),
            QStringLiteral("--dest"),
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("--object-path"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("--method"),
            QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
            QLatin1Char('[') + uris.join(QStringLiteral(", ")) + QLatin1Char(']'),
            QStringLiteral("''")};
}

bool Shell::RevealFiles(const QStringList& files) {
    QStringList existing;
    QStringList folders; // distinct, in the order met
    for (const QString& file : files) {
        if (file.isEmpty())
            continue;
        const QFileInfo info(file);
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        if (info.exists() && !existing.contains(path))
            existing << path;
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    const QString gdbus = ProgramPath(QStringLiteral("gdbus"));
    QCoreApplication* app = QCoreApplication::instance();
    if (existing.isEmpty() || gdbus.isEmpty() || !app)
        return OpenFolders(folders);

    // The call's outcome decides the fallback, so it is watched, not detached; the event loop
    // goes on meanwhile. The application object owns the process, so it is reaped at exit.
    auto* call = new QProcess(app);
    call->setProgram(gdbus);
    call->setArguments(ShowItemsArguments(existing));
    call->setStandardInputFile(QProcess::nullDevice());
    call->setStandardOutputFile(QProcess::nullDevice());
    call->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(call, &QProcess::finished, call,
                     [call, folders](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             OpenFolders(folders);
                         call->deleteLater();
                     });
    QObject::connect(call, &QProcess::errorOccurred, call,
                     [call, folders](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // finished follows
                         OpenFolders(folders);
                         call->deleteLater();
                     });
    call->start();
    return true;
}

} // namespace platform
