#include "app/LangIni.h"

#include "platform/Folders.h"
#include "platform/PrivateProfile.h"
#include "platform/TextFile.h"

#include <QDebug>
#include <QFile>
#include <QMutexLocker>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {
constexpr int kTextBufferChars = 250;
// How many missing keys a log line names before it only counts them.
constexpr int kLoggedKeys = 12;

QString Section(const QString& key) {
    return key.startsWith(u'@') ? QStringLiteral("LANG") : QStringLiteral("menu");
}

// The [LANG] pairs of a language file's text: names trimmed, values trimmed and unquoted,
// the first of a key winning, as the profile reader takes them.
QHash<QString, QString> ParseLangSection(const QString& text) {
    QHash<QString, QString> texts;
    bool inLang = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            inLang = close > 0 &&
                     line.sliced(1, close - 1).trimmed().compare(u"LANG", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!inLang || eq <= 0 || line.startsWith(u';'))
            continue;
        QStringView value = line.sliced(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
            value = value.sliced(1, value.size() - 2);
        const QString key = line.left(eq).trimmed().toString().toLower();
        if (!texts.contains(key))
            texts.insert(key, value.trimmed().toString());
    }
    return texts;
}

QString Cut(QString text) {
    if (text.size() > kTextBufferChars - 1) {
        text.truncate(kTextBufferChars - 1);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// Logs what a language file cannot give, once per file and run.
void LogMissingTexts(const QString& path) {
    static QMutex lock;
    static QSet<QString> logged;
    {
        QMutexLocker locker(&lock);
        if (logged.contains(path))
            return;
        logged.insert(path);
    }
    QByteArray bytes;
    QString why;
    if (!platform::TextFile::ReadBytes(path, bytes, nullptr, &why)) {
        qWarning().noquote() << QStringLiteral("Language: %1 cannot be read (%2) - showing the "
                                               "built-in English texts")
                                    .arg(path, why);
        return;
    }
    platform::TextFile::Encoding encoding;
    const QString text = platform::TextFile::Decode(bytes, encoding);
    const QHash<QString, QString> texts = ParseLangSection(text);
    QStringList missing;
    for (auto it = CLangIni::BuiltInTexts().cbegin(); it != CLangIni::BuiltInTexts().cend(); ++it)
        if (texts.value(it.key()).isEmpty())
            missing << it.key();
    std::sort(missing.begin(), missing.end(), [](const QString& a, const QString& b) {
        return a.mid(1).toInt() < b.mid(1).toInt();
    });
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        qWarning().noquote() << QStringLiteral("Language: %1 ends inside a line: it may be cut "
                                               "short, its last text with it")
                                    .arg(path);
    if (missing.isEmpty())
        return;
    const qsizetype count = missing.size();
    if (count > kLoggedKeys)
        missing = missing.mid(0, kLoggedKeys) << QStringLiteral("...");
    qWarning().noquote() << QStringLiteral("Language: %1 lacks %2 texts (%3) - showing the "
                                           "built-in English ones")
                                .arg(path)
                                .arg(count)
                                .arg(missing.join(u' '));
}
} // namespace

const QHash<QString, QString>& CLangIni::BuiltInTexts() {
    static const QHash<QString, QString> texts = [] {
        QFile file(QStringLiteral(":/kesra/Lang/English.ini"));
        if (!file.open(QIODevice::ReadOnly))
            return QHash<QString, QString>();
        platform::TextFile::Encoding encoding;
        return ParseLangSection(platform::TextFile::Decode(file.readAll(), encoding));
    }();
    return texts;
}

void CLangIni::SetFile(const QString& fileName) {
    // The program folder is worked out anew on each call.
    const QString path = fileName.isEmpty() ? QString()
                                            : platform::Folders::ProgramFolder() +
                                                  QStringLiteral("Lang/") + fileName;
    {
        QMutexLocker lock(&m_lock);
        m_strFile = path;
    }
    if (!path.isEmpty())
        LogMissingTexts(path);
}

QString CLangIni::GetFile() const {
    QMutexLocker lock(&m_lock);
    return m_strFile;
}

QString CLangIni::GetText(const QString& key) const {
    if (key.isEmpty())
        return QString();
    const QString file = GetFile();
    QString text;
    if (!file.isEmpty())
        text =
            platform::GetPrivateProfileString(Section(key), key, QString(), file, kTextBufferChars)
                .trimmed();
    if (text.isEmpty() && key.startsWith(u'@'))
        text = Cut(BuiltInTexts().value(key.toLower()));
    return text;
}
