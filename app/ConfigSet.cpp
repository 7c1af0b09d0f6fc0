#include "app/ConfigSet.h"

#include <QDir>
#include <QStandardPaths>

#include "app/Globals.h"
#include "app/QtTranslations.h"
#include "app/Registry.h"
#include "app/TextHelpers.h"
#include "platform/Folders.h"
#include "platform/PrivateProfile.h"
#include "platform/TextFile.h"

#include <QDebug>
#include <QFileInfo>
#include <iterator>

CConfigSet g_ConfigSet;

namespace {
QString Section() {
    return QStringLiteral("SYSTEM");
}
constexpr int kTextBufferChars = 250;

// Language keys by index (the language menu's order).
const char16_t* const kLanguageKeys[] = {u"LANGENG",   u"LANGCHI",   u"LANJAPAN",  u"LANBIG5",
                                         u"LANFRENCH", u"LANGERMAN", u"LANSPANISH"};
constexpr int kLanguageCount = int(std::size(kLanguageKeys));

// Why a settings or language file cannot serve its texts (empty when it can): missing, no
// regular file, unreadable, or without the section the program reads.
QString ProfileFileProblem(const QString& path, const QString& section) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1 is missing").arg(path);
    if (!info.isFile())
        return QStringLiteral("%1 is no regular file").arg(path);
    QString text, why;
    platform::TextFile::Encoding encoding;
    if (!platform::TextFile::Read(path, text, encoding, &why))
        return QStringLiteral("%1 cannot be read (%2)").arg(path, why);
    if (!platform::PrivateProfileFile(path).HasSection(section))
        return QStringLiteral("%1 holds no [%2] section").arg(path, section);
    return QString();
}

// The profile reader trims values and drops one pair of surrounding quotes; quote a value
// that would otherwise not read back as written (a folder with blanks at an end, or quoted).
QString ProfileValue(const QString& v) {
    const bool quoted = v.size() >= 2 && v.front() == u'"' && v.back() == u'"';
    if (v == v.trimmed() && !quoted)
        return v;
    return u'"' + v + u'"';
}
} // namespace

bool CConfigSet::Init() {
    m_strProgramFolder = platform::Folders::ProgramFolder();
    m_strSaveProblem.clear();
    m_bSaveProblemTold = false;
    m_unsaved.clear();
    // A settings folder that is not this user's alone is neither read nor written: the
    // program folder's defaults serve, and changes live in memory only.
    QString folderProblem;
    if (platform::Folders::UserFolder(&folderProblem).isEmpty()) {
        m_strIniPath.clear();
        NoteSaveProblem(folderProblem);
    } else {
        // The user's copy; the program folder's default is copied there on first start.
        m_strIniPath = platform::Folders::UserFile(QStringLiteral("KesraSoft.ini"));
        platform::TextFile::RemoveStaleTemporaries(m_strIniPath);
        if (const QString why = platform::TextFile::WriteProblem(m_strIniPath); !why.isEmpty())
            NoteSaveProblem(why);
    }
    // Without a user's copy (it could not be copied) the program folder's default serves too.
    const QString problem = ProfileFileProblem(m_strIniPath, Section());
    if (!m_strIniPath.isEmpty() && !problem.isEmpty() && QFileInfo(DefaultIniPath()).isFile() &&
        (QFileInfo::exists(m_strIniPath) || QFileInfo(m_strIniPath).isSymLink()))
        qWarning().noquote() << "Settings:" << problem << "- using the defaults in"
                             << DefaultIniPath();
    Load();
    ReadRegistryInfo();
    m_LangIni.SetFile(m_strLanguageFile);
    QtTranslations::Apply(LanguageIndexOf(m_strLanguageFile));
    return true;
}

QString CConfigSet::ReadText(const QString& key, bool limited) const {
    // Paths and file names are read whole: a cut name would name another file.
    const int chars = limited ? kTextBufferChars : 0;
    if (const auto it = m_unsaved.constFind(key); it != m_unsaved.cend())
        return *it;
    const QString fallback =
        platform::GetPrivateProfileString(Section(), key, QString(), DefaultIniPath(), chars);
    return platform::GetPrivateProfileString(Section(), key, fallback, m_strIniPath, chars);
}

int CConfigSet::ReadInt(const QString& key) const {
    if (const auto it = m_unsaved.constFind(key); it != m_unsaved.cend())
        return it->trimmed().toInt();
    const int fallback = platform::GetPrivateProfileInt(Section(), key, 0, DefaultIniPath());
    return platform::GetPrivateProfileInt(Section(), key, fallback, m_strIniPath);
}

bool CConfigSet::WriteText(const QString& key, const QString& value) {
    QString why;
    if (!m_strIniPath.isEmpty() && platform::WritePrivateProfileString(
                                       Section(), key, ProfileValue(value), m_strIniPath, &why)) {
        m_unsaved.remove(key);
        return true;
    }
    // Kept for the rest of the run: what the program reads back is what it was told.
    m_unsaved.insert(key, value);
    if (m_strIniPath.isEmpty())
        return false; // said once already, by Init
    qWarning().noquote() << "Cannot write" << key << "to the settings file" << m_strIniPath;
    NoteSaveProblem(why);
    return false;
}

void CConfigSet::NoteSaveProblem(const QString& why) {
    if (m_strSaveProblem.isEmpty())
        m_strSaveProblem = why;
    if (m_onSaveProblem && !m_bSaveProblemTold) {
        m_bSaveProblemTold = true;
        m_onSaveProblem(m_strSaveProblem);
    }
}

QString CConfigSet::GetSaveProblem() const {
    return m_strSaveProblem;
}

void CConfigSet::SetSaveProblemHandler(std::function<void(const QString& why)> handler) {
    m_onSaveProblem = std::move(handler);
    if (!m_strSaveProblem.isEmpty())
        NoteSaveProblem(m_strSaveProblem);
}

bool CConfigSet::Load() {
    m_strSavedPath = ReadText(QStringLiteral("SavedPath"), false);
    if (m_strSavedPath.trimmed().isEmpty()) // never the root folder: the user's video folder
        m_strSavedPath = DefaultSavedPath();
    m_nProcessLevel = ReadInt(QStringLiteral("PROCSEE_LEVEL"));
    m_strLanguageFile = LeftTrimmed(ReadText(QStringLiteral("DefauitLan"), false));
    m_strRunMode = ReadText(QStringLiteral("RUNMODE"), true).trimmed();
    m_bIniMode = ReadInt(QStringLiteral("INIMODE")) > 0;
    m_bHidePreview = ReadInt(QStringLiteral("HIDEPREW")) > 0;
    return true;
}

bool CConfigSet::ReadRegistryInfo() {
    m_strVersion.clear();
    m_strSiteUrl.clear();
    CRegistry reg;
    if (!reg.Connect(HKEY_CURRENT_USER, QString()))
        return false;
    // Read access only: the program never writes these values.
    if (!reg.Open(QStringLiteral("Software\\Kesrasoft\\") + g_strRegistryKeyName, KEY_READ))
        return false;
    QString value;
    if (reg.GetStringValue(QStringLiteral("version"), value))
        m_strVersion = LeftTrimmed(value);
    value.clear();
    if (reg.GetStringValue(QStringLiteral("site_url"), value))
        m_strSiteUrl = LeftTrimmed(value);
    return true;
}

QString CConfigSet::GetSavedPath() const {
    return m_strSavedPath;
}

bool CConfigSet::SetSavedPath(const QString& folder) {
    // A line break would end the line and smuggle further keys into the file.
    if (folder.contains(u'\n') || folder.contains(u'\r') || folder.contains(QChar(0))) {
        qWarning().noquote() << "Refusing a destination folder the settings file cannot hold:"
                             << folder;
        return false;
    }
    m_strSavedPath = folder;
    return WriteText(QStringLiteral("SavedPath"), folder);
}

int CConfigSet::GetProcessLevel() const {
    return m_nProcessLevel;
}

bool CConfigSet::SetProcessLevel(int level) {
    if (unsigned(level) > 4)
        return false;
    m_nProcessLevel = level;
    return WriteText(QStringLiteral("PROCSEE_LEVEL"), QString::number(level));
}

bool CConfigSet::GetHidePreview() const {
    return m_bHidePreview;
}

bool CConfigSet::SetHidePreview(bool flag) {
    m_bHidePreview = flag;
    return WriteText(QStringLiteral("HIDEPREW"), flag ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CConfigSet::SetIniMode(bool flag) {
    m_bIniMode = flag;
    return WriteText(QStringLiteral("INIMODE"), flag ? QStringLiteral("1") : QStringLiteral("0"));
}

QString CConfigSet::GetLanguageFileName(int index) const {
    if (index < 0 || index >= kLanguageCount)
        return QString();
    return LeftTrimmed(ReadText(QString::fromUtf16(kLanguageKeys[index]), false));
}

bool CConfigSet::SetLanguage(int index, QString* why) {
    const QString name = GetLanguageFileName(index);
    if (name.isEmpty()) {
        const QString problem = QStringLiteral("the settings name no file for language %1 (%2)")
                                    .arg(index)
                                    .arg(index >= 0 && index < kLanguageCount
                                             ? QString::fromUtf16(kLanguageKeys[index])
                                             : QStringLiteral("?"));
        qWarning().noquote() << "Language:" << problem;
        if (why)
            *why = problem;
        return false;
    }
    return SwitchLanguageFile(name, why);
}

bool CConfigSet::SwitchLanguageFile(const QString& name, QString* why) {
    const QString path = platform::Folders::ProgramFolder() + QStringLiteral("Lang/") + name;
    // A file without texts would leave every menu and button blank.
    if (const QString problem = ProfileFileProblem(path, QStringLiteral("LANG"));
        !problem.isEmpty()) {
        qWarning().noquote() << "Language:" << problem;
        if (why)
            *why = problem;
        return false;
    }
    WriteText(QStringLiteral("DefauitLan"), name);
    m_LangIni.SetFile(name);
    m_strLanguageProblem.clear(); // the texts come from a file that can be read now
    // Also when the settings file cannot record the choice.
    QtTranslations::Apply(LanguageIndexOf(name));
    return true;
}

bool CConfigSet::CheckLanguageFile() {
    const QString current = m_LangIni.GetFile();
    const QString problem = current.isEmpty() ? QStringLiteral("no language file is set")
                                              : ProfileFileProblem(current, QStringLiteral("LANG"));
    m_strLanguageProblem.clear();
    if (problem.isEmpty())
        return true;
    const QString langFolder = platform::Folders::ProgramFolder() + QStringLiteral("Lang/");
    const QString fromDefault = LeftTrimmed(platform::GetPrivateProfileString(
        Section(), QString::fromUtf16(kLanguageKeys[0]), QString(), DefaultIniPath()));
    for (const QString& english : {GetLanguageFileName(0), fromDefault}) {
        if (english.isEmpty() ||
            !ProfileFileProblem(langFolder + english, QStringLiteral("LANG")).isEmpty())
            continue;
        qWarning().noquote() << "Language:" << problem << "- using English," << english;
        const bool switched = SwitchLanguageFile(english);
        m_strLanguageProblem = problem;
        return switched;
    }
    qWarning().noquote() << "Language:" << problem
                         << "- and no English language file either: showing the built-in English "
                            "texts";
    m_strLanguageProblem = problem;
    return false;
}

QString CConfigSet::DefaultIniPath() const {
    return m_strProgramFolder + QStringLiteral("KesraSoft.ini");
}

int CConfigSet::GetLanguageIndex() const {
    return LanguageIndexOf(LeftTrimmed(ReadText(QStringLiteral("DefauitLan"), false)));
}


int CConfigSet::LanguageIndexOf(const QString& current) const {
    if (current.isEmpty())
        return -1;
    // Compared in this order, the last match winning: equal values favour the later key.
    static const int order[] = {1, 0, 2, 3, 4, 5, 6};
    int result = 0;
    for (int index : order)
        if (GetLanguageFileName(index) == current)
            result = index;
    return result;
}

QString CConfigSet::GetOldAssociationReg() {
    m_strOldAssociationReg = ReadText(QStringLiteral("OLDASSOCIATIONREG"), true).trimmed();
    return m_strOldAssociationReg;
}

QString CConfigSet::DefaultSavedPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (dir.isEmpty())
        dir = QDir::homePath();
    return QDir::cleanPath(dir) + QLatin1Char('/');
}

QString LangText(const QString& key) {
    return g_ConfigSet.m_LangIni.GetText(key);
}
