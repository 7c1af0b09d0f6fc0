#include "app/MailSender.h"
#include "app/TextHelpers.h"

#include "app/Globals.h"
#include "platform/MessageBox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace {

std::atomic<int> g_waitLimit{20000};

QMutex g_lock;
// Report files written by this program; nothing else is ever deleted by the mail step.
QSet<QString>& ReportFiles() {
    static QSet<QString> files;
    return files;
}
// xdg-email runs still going at the time limit (a mail program that stays in the foreground).
// Reaped when they end; never destroyed at exit, because destroying would kill the user's mail
// program with the draft in it. Held from a global pointer so leak checkers see them.
QList<QProcess*>* g_pLingering = new QList<QProcess*>;

bool IsUrlSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' ||
           c == '.' || c == '-' || c == '\\' || c == '/';
}

// Bytes one code point takes in the mailto: address.
qsizetype CodePointCost(char32_t c) {
    if (c == u'\n')
        return 6;
    if (c < 0x80)
        return IsUrlSafe(char(c)) ? 1 : 3;
    return 3 * (c < 0x800 ? 2 : c < 0x10000 ? 3 : 4);
}

// One code point of text at i: its value and its length in UTF-16 units (a lone surrogate
// counts as the replacement character the UTF-8 encoder writes for it).
char32_t CodePointAt(QStringView text, qsizetype i, qsizetype* units) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(c, text.at(i + 1));
    }
    *units = 1;
    return c.isSurrogate() ? char32_t(0xFFFD) : char32_t(c.unicode());
}

qsizetype EncodedSize(QStringView text) {
    qsizetype n = 0, units = 1;
    for (qsizetype i = 0; i < text.size(); i += units)
        n += CodePointCost(CodePointAt(text, i, &units));
    return n;
}

// Length of the head of text (whole code points) whose encoded size fits budget.
qsizetype HeadFitting(QStringView text, qsizetype budget) {
    qsizetype used = 0, i = 0, units = 1;
    for (; i < text.size(); i += units) {
        used += CodePointCost(CodePointAt(text, i, &units));
        if (used > budget)
            break;
    }
    return i;
}

qsizetype TailFitting(QStringView text, qsizetype budget) {
    qsizetype used = 0, i = text.size();
    while (i > 0) {
        qsizetype start = i - 1, units = 1;
        if (text.at(start).isLowSurrogate() && start > 0 && text.at(start - 1).isHighSurrogate())
            --start;
        used += CodePointCost(CodePointAt(text, start, &units));
        if (used > budget)
            break;
        i = start;
    }
    return text.size() - i;
}

QString CutMarker(qsizetype leftOut) {
    return QStringLiteral("\n[... %1 characters left out ...]\n").arg(leftOut);
}

// Argument texts cannot carry a zero character.
QString WithoutNul(QString text) {
    text.remove(QChar(u'\0'));
    return text;
}

bool IsPlainAddress(const QString& address) {
    if (address.isEmpty() || address.startsWith(u'-') || !address.contains(u'@'))
        return false;
    for (QChar c : address)
        if (c.isSpace() || c == u'<' || c == u'>' || c == u',' || c == u'"' || c == u'\0')
            return false;
    return true;
}

bool IsPlainName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'-'))
        return false;
    for (QChar c : name)
        if (!c.isLetterOrNumber() && c != u' ' && c != u'.' && c != u'_' && c != u'-')
            return false;
    return true;
}

bool OnAppThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// True when the process ended within the limit.
bool WaitForEnd(QProcess& proc, int limit) {
    if (!OnAppThread())
        return proc.waitForFinished(limit);
    if (proc.state() == QProcess::NotRunning)
        return true;
    // Keep painting and the worker's calls going, but take no input, as for a modal hand-off.
    QEventLoop loop;
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return proc.state() == QProcess::NotRunning;
}

void KeepUntilEnd(QProcess* proc) {
    if (auto* app = QCoreApplication::instance(); app && !OnAppThread())
        proc->moveToThread(app->thread());
    {
        QMutexLocker lock(&g_lock);
        g_pLingering->append(proc);
    }
    QObject::connect(proc, &QProcess::finished, proc, [proc] {
        {
            QMutexLocker lock(&g_lock);
            g_pLingering->removeOne(proc);
        }
        proc->deleteLater();
    });
}

} // namespace

qsizetype MailEncodedSize(const QString& text) {
    return EncodedSize(text);
}

QString CutMailText(const QString& text, qsizetype limit) {
    if (EncodedSize(text) <= limit)
        return text;
    const qsizetype reserve = EncodedSize(CutMarker(text.size()));
    const qsizetype budget = std::max<qsizetype>(0, limit - reserve);
    const qsizetype head = HeadFitting(text, budget / 2);
    const qsizetype tail = TailFitting(text, budget - EncodedSize(text.left(head)));
    return text.left(head) + CutMarker(text.size() - head - tail) + text.right(tail);
}

QString FormatMailText(const QString& format, const QStringList& args) {
    return SubstituteText(format, args);
}

QStringList MailArguments(const MailRequest& request) {
    QStringList args{QStringLiteral("--utf8")};
    QString subject = WithoutNul(request.strSubject);
    subject.replace(u'\r', u' ').replace(u'\n', u' ');
    subject = CutMailText(subject, kMailSubjectLimit);
    if (!subject.isEmpty()) // xdg-email refuses an empty text
        args << QStringLiteral("--subject") << subject;
    const QString body = CutMailText(WithoutNul(request.strNoteText), kMailBodyLimit);
    if (!body.isEmpty())
        args << QStringLiteral("--body") << body;
    if (!request.strAttachPath.isEmpty())
        args << QStringLiteral("--attach") << WithoutNul(request.strAttachPath);
    const QString address = request.strRecipAddress.trimmed();
    if (IsPlainAddress(address)) {
        const QString name = request.strRecipName.trimmed();
        args << (IsPlainName(name) ? QStringLiteral("%1 <%2>").arg(name, address) : address);
    }
    return args;
}

int SendMailWithAttachment(MailRequest request) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return MAIL_PROGRAM_MISSING;

    const int limit = g_waitLimit.load();
    auto* proc = new QProcess;
    proc->setProgram(program);
    proc->setArguments(MailArguments(request));
    proc->setStandardInputFile(QProcess::nullDevice());
    proc->setStandardOutputFile(QProcess::nullDevice());
    proc->setStandardErrorFile(QProcess::nullDevice());
    proc->start();
    if (!proc->waitForStarted(limit)) {
        qWarning().noquote() << "xdg-email:" << proc->errorString();
        delete proc;
        return MAIL_START_FAILED;
    }
    if (!WaitForEnd(*proc, limit)) {
        // Still in the foreground: the mail program has the request and the user is writing.
        KeepUntilEnd(proc);
        return MAIL_ASKED;
    }
    const bool sent = proc->exitStatus() == QProcess::NormalExit && proc->exitCode() == 0;
    if (!sent)
        qWarning() << "xdg-email ended with" << proc->exitStatus() << proc->exitCode();
    delete proc;
    if (!sent) {
        platform::ShowMessageBox(QString::fromLatin1(kSendMailFailedText), g_strWindowTitle,
                                 platform::MB_OK, platform::MB_ICONWARNING);
        if (!request.strAttachPath.isEmpty())
            RemoveMailReportFile(request.strAttachPath);
    }
    return MAIL_ASKED;
}

bool CopyAttachment(const QString& /*source*/, const QString& /*target*/) {
    return true;
}

QString WriteMailReportFile(const QString& text) {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kesra-report-XXXXXX"));
    if (!dir.isValid())
        return {};
    const QString path = dir.filePath(QStringLiteral("error-report.txt"));
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        file.close();
        file.remove();
        return {}; // dir removes itself
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        file.remove();
        return {};
    }
    dir.setAutoRemove(false);
    QMutexLocker lock(&g_lock);
    ReportFiles().insert(path);
    return path;
}

bool IsMailReportFile(const QString& path) {
    QMutexLocker lock(&g_lock);
    return ReportFiles().contains(path);
}

void RemoveMailReportFile(const QString& path) {
    {
        QMutexLocker lock(&g_lock);
        if (!ReportFiles().remove(path))
            return;
    }
    QFile::remove(path);
    QDir().rmdir(QFileInfo(path).absolutePath());
}

void SetMailWaitLimit(int msecs) {
    g_waitLimit = msecs;
}
