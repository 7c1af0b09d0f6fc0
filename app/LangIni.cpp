#include "app/LangIni.h"

#include "platform/Folders.h"
#include "platform/PrivateProfile.h"

#include <QMutexLocker>

namespace {
constexpr int kTextBufferChars = 250;
}

void CLangIni::SetFile(const QString& fileName) {
    // The program folder is worked out anew on each call.
    const QString path = fileName.isEmpty() ? QString()
                                            : platform::Folders::ProgramFolder() +
                                                  QStringLiteral("Lang/") + fileName;
    QMutexLocker lock(&m_lock);
    m_strFile = path;
}

QString CLangIni::GetFile() const {
    QMutexLocker lock(&m_lock);
    return m_strFile;
}

QString CLangIni::GetText(const QString& key) const {
    const QString file = GetFile();
    if (file.isEmpty() || key.isEmpty())
        return QString();
    const QString section = key.startsWith(u'@') ? QStringLiteral("LANG") : QStringLiteral("menu");
    return platform::GetPrivateProfileString(section, key, QString(), file, kTextBufferChars)
        .trimmed();
}
