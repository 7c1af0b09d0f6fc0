#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/Registry.h"
#include "platform/Folders.h"
#include "platform/PrivateProfile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kLanguageKeys = "LANGENG=English.ini\n"
                                 "LANGCHI=SimplifiedChinese.ini\n"
                                 "LANJAPAN=Japanese.ini\n"
                                 "LANBIG5=TraditionalChinese.ini\n"
                                 "LANFRENCH=French.ini\n"
                                 "LANGERMAN=German.ini\n"
                                 "LANSPANISH=Spanish.ini\n";
} // namespace

class TestConfigSet : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void defaultsWithoutFile();
    void load();
    void iniMode_data();
    void iniMode();
    void processLevel_data();
    void processLevel();
    void settersWriteAtOnce();
    void savedPathRoundTrip_data();
    void savedPathRoundTrip();
    void emptySavedPathReadsAsDefault();
    void savedPathLineBreakRefused();
    void failedWriteLogged();
    void languageIndex_data();
    void languageIndex();
    void setLanguage_data();
    void setLanguage();
    void startupLanguage_data();
    void startupLanguage();
    void startupFallsBackToEnglish_data();
    void startupFallsBackToEnglish();
    void damagedSettingsKeepEveryLanguage();
    void oldAssociationReg();
    void registryInfo();
    void staleWriteLeftOversRemovedAtStart();
    void settingsFolderModeSetOnlyWhenMade_data();
    void settingsFolderModeSetOnlyWhenMade();
    void saveProblemToldOnce_data();
    void saveProblemToldOnce();
    void othersSettingsFolderUnused_data();
    void othersSettingsFolderUnused();
    void environmentSettled_data();
    void environmentSettled();

private:
    QString UserIni() const { return platform::Folders::UserFolder() + "KesraSoft.ini"; }
    void WriteUserIni(const QByteArray& bytes);
    QString FileValue(const QString& key) const {
        return platform::GetPrivateProfileString("SYSTEM", key, "<missing>", UserIni());
    }
    QTemporaryDir m_program;
};

void TestConfigSet::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    QVERIFY(m_program.isValid());
    platform::Folders::SetProgramFolder(m_program.path());
    // Spanish is named by the settings but not installed.
    for (const char* lang :
         {"English", "SimplifiedChinese", "Japanese", "TraditionalChinese", "French", "German"})
        QVERIFY(testsupport::WriteBytes(m_program.filePath(QString("Lang/%1.ini").arg(lang)),
                                        QByteArray("[LANG]\n@1=") + lang + "\n"));
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/Broken.ini"), "[LAN"));
    InitAppGlobals();
}

void TestConfigSet::init() {
    QFile::setPermissions(UserIni(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (QFileInfo(UserIni()).isDir())
        QDir(UserIni()).removeRecursively();
    QFile::remove(UserIni());
    QFile::remove(m_program.filePath("KesraSoft.ini"));
    platform::FlushPrivateProfileCache();
}

void TestConfigSet::WriteUserIni(const QByteArray& bytes) {
    QVERIFY(testsupport::WriteBytes(UserIni(), bytes));
    platform::FlushPrivateProfileCache();
}

void TestConfigSet::defaultsWithoutFile() {
    CConfigSet cfg;
    QVERIFY(cfg.Init());
    QCOMPARE(cfg.m_strProgramFolder, platform::Folders::ProgramFolder());
    QVERIFY(cfg.m_strProgramFolder.endsWith('/'));
    QCOMPARE(cfg.m_strIniPath, UserIni());
    // no saved destination: the user's video folder, never "" (outputs would land in "/")
    QCOMPARE(cfg.GetSavedPath(), CConfigSet::DefaultSavedPath());
    QVERIFY(cfg.GetSavedPath().startsWith(QDir::homePath()));
    QCOMPARE(cfg.GetProcessLevel(), 0);
    QCOMPARE(cfg.m_strLanguageFile, QString());
    QCOMPARE(cfg.m_strRunMode, QString());
    QVERIFY(!cfg.m_bIniMode);
    QVERIFY(!cfg.GetHidePreview());
    QCOMPARE(cfg.GetLanguageIndex(), -1);
    QCOMPARE(cfg.m_LangIni.GetText("@1"), QString());
}

void TestConfigSet::load() {
    const QString longPath = "/media/" + QString(300, u'v');
    WriteUserIni("[SYSTEM]\r\n"
                 "SavedPath=" +
                 longPath.toUtf8() +
                 "\r\n"
                 "PROCSEE_LEVEL=9\r\n"
                 "DefauitLan=\"  French.ini\"\r\n"
                 "RUNMODE=\" PRINT_CMD_NO_RUN \"\r\n"
                 "HIDEPREW=3\r\n"
                 "INIMODE=1\r\n" +
                 kLanguageKeys);
    CConfigSet cfg;
    cfg.Init();
    QCOMPARE(cfg.GetSavedPath(), longPath); // a path is never cut short
    QCOMPARE(cfg.GetProcessLevel(), 9);     // taken unchanged from the file
    QCOMPARE(cfg.m_strLanguageFile, QString("French.ini"));
    QCOMPARE(cfg.m_strRunMode, QString("PRINT_CMD_NO_RUN"));
    QVERIFY(cfg.GetHidePreview());
    QVERIFY(cfg.m_bIniMode);
    QCOMPARE(cfg.m_LangIni.GetText("@1"), QString("French"));
    QCOMPARE(cfg.GetLanguageIndex(), 4);
}

void TestConfigSet::iniMode_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("expected");
    QTest::newRow("2") << QByteArray("INIMODE=2") << true;
    QTest::newRow("1") << QByteArray("INIMODE=1") << true;
    QTest::newRow("0") << QByteArray("INIMODE=0") << false;
    QTest::newRow("-1") << QByteArray("INIMODE=-1") << false;
    QTest::newRow("no number") << QByteArray("INIMODE=yes") << false;
    QTest::newRow("missing") << QByteArray() << false;
}

void TestConfigSet::iniMode() {
    QFETCH(QByteArray, line);
    QFETCH(bool, expected);
    WriteUserIni("[SYSTEM]\n" + line + "\n");
    CConfigSet cfg;
    cfg.Init();
    QCOMPARE(cfg.m_bIniMode, expected);
}

void TestConfigSet::processLevel_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("5") << 5 << false;
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("min int") << INT_MIN << false;
    QTest::newRow("4") << 4 << true;
    QTest::newRow("0") << 0 << true;
}

void TestConfigSet::processLevel() {
    QFETCH(int, level);
    QFETCH(bool, accepted);
    WriteUserIni("[SYSTEM]\nPROCSEE_LEVEL=2\n");
    CConfigSet cfg;
    cfg.Init();
    QCOMPARE(cfg.SetProcessLevel(level), accepted);
    QCOMPARE(cfg.GetProcessLevel(), accepted ? level : 2);
    QCOMPARE(FileValue("PROCSEE_LEVEL"), accepted ? QString::number(level) : QString("2"));
}

void TestConfigSet::settersWriteAtOnce() {
    WriteUserIni("\xEF\xBB\xBF[SYSTEM]\r\nINIMODE=0\r\n");
    CConfigSet cfg;
    cfg.Init();
    QVERIFY(cfg.SetSavedPath("/home/u/Видео/out"));
    QCOMPARE(FileValue("SavedPath"), QString("/home/u/Видео/out"));
    QVERIFY(cfg.SetProcessLevel(3));
    QCOMPARE(FileValue("PROCSEE_LEVEL"), QString("3"));
    QVERIFY(cfg.SetHidePreview(true));
    QCOMPARE(FileValue("HIDEPREW"), QString("1"));
    QVERIFY(cfg.SetIniMode(true));
    QCOMPARE(FileValue("INIMODE"), QString("1"));
    QVERIFY(cfg.SetHidePreview(false));
    QCOMPARE(FileValue("HIDEPREW"), QString("0"));
    // The file keeps its encoding and a fresh object sees every value.
    QVERIFY(testsupport::ReadBytes(UserIni()).startsWith("\xEF\xBB\xBF[SYSTEM]\r\n"));
    CConfigSet again;
    again.Init();
    QCOMPARE(again.GetSavedPath(), QString("/home/u/Видео/out"));
    QCOMPARE(again.GetProcessLevel(), 3);
    QVERIFY(!again.GetHidePreview());
    QVERIFY(again.m_bIniMode);
}

void TestConfigSet::savedPathRoundTrip_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("blanks at both ends") << " /tmp/a b ";
    QTest::newRow("quoted name") << "\"/tmp/q\"";
    QTest::newRow("dollar, dash, semicolon") << "/tmp/-$x;y=z";
}

void TestConfigSet::savedPathRoundTrip() {
    QFETCH(QString, folder);
    CConfigSet cfg;
    cfg.Init();
    QVERIFY(cfg.SetSavedPath(folder));
    CConfigSet again;
    again.Init();
    QCOMPARE(again.GetSavedPath(), folder);
}

void TestConfigSet::emptySavedPathReadsAsDefault() {
    CConfigSet cfg;
    cfg.Init();
    QVERIFY(cfg.SetSavedPath(QString()));
    CConfigSet again;
    again.Init();
    QCOMPARE(again.GetSavedPath(), CConfigSet::DefaultSavedPath());
}

void TestConfigSet::savedPathLineBreakRefused() {
    WriteUserIni("[SYSTEM]\nSavedPath=/old\nINIMODE=0\n");
    CConfigSet cfg;
    cfg.Init();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refusing a destination folder"));
    QVERIFY(!cfg.SetSavedPath("/tmp/x\nINIMODE=1"));
    QCOMPARE(cfg.GetSavedPath(), QString("/old"));
    QCOMPARE(FileValue("SavedPath"), QString("/old"));
    QCOMPARE(FileValue("INIMODE"), QString("0"));
}

void TestConfigSet::failedWriteLogged() {
    CConfigSet cfg;
    cfg.Init();
    QTemporaryDir dir; // a folder where the settings file should be cannot be written
    cfg.m_strIniPath = dir.path();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write PROCSEE_LEVEL"));
    QVERIFY(!cfg.SetProcessLevel(1));
    QCOMPARE(cfg.GetProcessLevel(), 1); // the run goes on with the new value
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write INIMODE"));
    QVERIFY(!cfg.SetIniMode(true));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write HIDEPREW"));
    QVERIFY(!cfg.SetHidePreview(true));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write SavedPath"));
    QVERIFY(!cfg.SetSavedPath("/tmp"));
}

void TestConfigSet::languageIndex_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("expected");
    QTest::newRow("English") << "DefauitLan=English.ini\n" + kLanguageKeys << 0;
    QTest::newRow("Japanese") << "DefauitLan=Japanese.ini\n" + kLanguageKeys << 2;
    QTest::newRow("Spanish") << "DefauitLan=Spanish.ini\n" + kLanguageKeys << 6;
    QTest::newRow("blanks before the name") << "DefauitLan=\"  German.ini\"\n" + kLanguageKeys << 5;
    QTest::newRow("case differs: no match") << "DefauitLan=french.ini\n" + kLanguageKeys << 0;
    QTest::newRow("English equal to Chinese: English")
        << QByteArray("DefauitLan=X.ini\nLANGCHI=X.ini\nLANGENG=X.ini\n") << 0;
    QTest::newRow("English equal to Spanish: Spanish")
        << QByteArray("DefauitLan=X.ini\nLANGENG=X.ini\nLANSPANISH=X.ini\n") << 6;
    QTest::newRow("French equal to German: German")
        << QByteArray("DefauitLan=X.ini\nLANGERMAN=X.ini\nLANFRENCH=X.ini\n") << 5;
    QTest::newRow("no DefauitLan, no keys") << QByteArray("INIMODE=1\n") << -1;
    QTest::newRow("empty DefauitLan") << "DefauitLan=\n" + kLanguageKeys << -1;
}

void TestConfigSet::languageIndex() {
    QFETCH(QByteArray, ini);
    QFETCH(int, expected);
    CConfigSet cfg;
    cfg.Init();
    WriteUserIni("[SYSTEM]\n" + ini);
    QCOMPARE(cfg.GetLanguageIndex(), expected); // read from the file, not the member
}

void TestConfigSet::setLanguage_data() {
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("switched");
    QTest::newRow("French") << kLanguageKeys << 4 << true;
    QTest::newRow("name with leading blanks")
        << QByteArray("LANGERMAN=\"  German.ini\"\n") << 5 << true;
    QTest::newRow("key missing") << QByteArray("LANGENG=English.ini\n") << 5 << false;
    QTest::newRow("key empty") << QByteArray("LANGCHI=\n") << 1 << false;
    QTest::newRow("file missing") << kLanguageKeys << 6 << false;
    QTest::newRow("file without texts") << QByteArray("LANGERMAN=Broken.ini\n") << 5 << false;
    QTest::newRow("index 7") << kLanguageKeys << 7 << false;
    QTest::newRow("index -1") << kLanguageKeys << -1 << false;
}

void TestConfigSet::setLanguage() {
    QFETCH(QByteArray, keys);
    QFETCH(int, index);
    QFETCH(bool, switched);
    WriteUserIni("[SYSTEM]\nINIMODE=1\nDefauitLan=Japanese.ini\n" + keys);
    CConfigSet cfg;
    cfg.Init();
    QCOMPARE(cfg.m_LangIni.GetText("@1"), QString("Japanese"));
    if (!switched)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("[Ll]anguage"));
    QCOMPARE(cfg.SetLanguage(index), switched);
    const QString expectedName = switched ? cfg.GetLanguageFileName(index) : "Japanese.ini";
    QCOMPARE(FileValue("DefauitLan").trimmed(), expectedName);
    QCOMPARE(cfg.m_LangIni.GetText("@1"), expectedName.chopped(4));
    QCOMPARE(cfg.m_strLanguageFile, QString("Japanese.ini")); // the start-up value stays
}

void TestConfigSet::startupLanguage_data() {
    QTest::addColumn<QByteArray>("iniMode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first start") << QByteArray("INIMODE=0\n") << "English";
    QTest::newRow("INIMODE missing") << QByteArray() << "English";
    QTest::newRow("after an orderly close") << QByteArray("INIMODE=1\n") << "French";
}

// The settings come from the program folder's default on first start.
void TestConfigSet::startupLanguage() {
    QFETCH(QByteArray, iniMode);
    QFETCH(QString, expected);
    QVERIFY(testsupport::WriteBytes(m_program.filePath("KesraSoft.ini"),
                                    "[SYSTEM]\n" + iniMode + "DefauitLan=French.ini\n" +
                                        kLanguageKeys));
    platform::FlushPrivateProfileCache();
    CConfigSet cfg;
    cfg.Init();
    QVERIFY(QFile::exists(UserIni()));
    SelectStartupLanguage(cfg);
    QCOMPARE(cfg.m_LangIni.GetText("@1"), expected);
    QCOMPARE(FileValue("DefauitLan"), expected + ".ini");
    QCOMPARE(cfg.GetLanguageIndex(), expected == "English" ? 0 : 4);
    // the program folder's default is never written
    QVERIFY(testsupport::ReadBytes(m_program.filePath("KesraSoft.ini")).contains("French.ini\n"));
}

// A language file or a settings file that cannot be read never leaves the window without texts:
// English instead, from the program folder's default settings when the user's copy cannot be
// read, and a warning that says why.
void TestConfigSet::startupFallsBackToEnglish_data() {
    QTest::addColumn<QByteArray>("userIni"); // null: a folder of that name
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("warning");
    const QByteArray ini = "[SYSTEM]\nINIMODE=1\n" + kLanguageKeys;
    QTest::newRow("DefauitLan names a missing file") << ini + "DefauitLan=Spanish.ini\n"
                                                     << false << "English"
                                                     << "Spanish.ini";
    QTest::newRow("DefauitLan names a file without texts") << ini + "DefauitLan=Broken.ini\n"
                                                           << false << "English"
                                                           << "Broken.ini";
    // keys the user's copy lacks are the default's: its INIMODE keeps its French
    QTest::newRow("settings without language keys")
        << QByteArray("[SYSTEM]\r\nSavedPath=\r\n") << false << "French"
        << "";
    QTest::newRow("settings file is a folder") << QByteArray() << false << "French"
                                               << "KesraSoft.ini";
    QTest::newRow("settings file without a SYSTEM section")
        << QByteArray("\x13\x37\x00\xff garbage") << false << "French"
        << "SYSTEM";
    QTest::newRow("settings file not readable") << ini << true << "French"
                                                << "KesraSoft.ini";
}

void TestConfigSet::startupFallsBackToEnglish() {
    QFETCH(QByteArray, userIni);
    QFETCH(bool, unreadable);
    QFETCH(QString, expected);
    QFETCH(QString, warning);
    if (unreadable && ::geteuid() == 0)
        QSKIP("root reads any file");
    // The program folder's default names French, which its INIMODE keeps.
    QVERIFY(
        testsupport::WriteBytes(m_program.filePath("KesraSoft.ini"),
                                "[SYSTEM]\nINIMODE=1\nDefauitLan=French.ini\n" + kLanguageKeys));
    if (userIni.isNull())
        QVERIFY(QDir().mkpath(UserIni()));
    else
        WriteUserIni(userIni);
    if (unreadable)
        QVERIFY(QFile::setPermissions(UserIni(), QFileDevice::WriteOwner));
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    CConfigSet cfg;
    cfg.Init();
    SelectStartupLanguage(cfg);
    QCOMPARE(cfg.m_LangIni.GetText("@1"), expected);
    QCOMPARE(cfg.GetLanguageIndex(), expected == "English" ? 0 : 4);
    if (userIni.isNull()) // the user's copy that cannot be read is left as it was
        QVERIFY(QFileInfo(UserIni()).isDir());
}

// A user's copy without the settings section: the language keys come from the program
// folder's default, now and after the first write has given the copy a section of its own.
void TestConfigSet::damagedSettingsKeepEveryLanguage() {
    QVERIFY(
        testsupport::WriteBytes(m_program.filePath("KesraSoft.ini"),
                                "[SYSTEM]\nINIMODE=1\nDefauitLan=French.ini\n" + kLanguageKeys));
    const QByteArray garbage("\x13\x37\x00\xff garbage", 13);
    WriteUserIni(garbage);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("SYSTEM"));
    CConfigSet cfg;
    cfg.Init();
    SelectStartupLanguage(cfg);
    QCOMPARE(cfg.m_LangIni.GetText("@1"), QString("French"));
    QVERIFY(cfg.SetLanguage(5));
    QCOMPARE(cfg.GetLanguageIndex(), 5);
    QVERIFY(testsupport::ReadBytes(UserIni()).startsWith(garbage));

    CConfigSet next;
    next.Init();
    SelectStartupLanguage(next);
    QCOMPARE(next.m_LangIni.GetText("@1"), QString("German"));
    QVERIFY(next.SetLanguage(2));
    QCOMPARE(next.GetLanguageIndex(), 2);
    QCOMPARE(next.m_LangIni.GetText("@1"), QString("Japanese"));
}

void TestConfigSet::oldAssociationReg() {
    WriteUserIni("[SYSTEM]\nOLDASSOCIATIONREG=\"  .avi;.mkv  \"\n");
    CConfigSet cfg;
    cfg.Init();
    QCOMPARE(cfg.GetOldAssociationReg(), QString(".avi;.mkv"));
    QCOMPARE(cfg.m_strOldAssociationReg, QString(".avi;.mkv"));
}

void TestConfigSet::registryInfo() {
    platform::RegistryStore::Reload();
    CConfigSet cfg;
    cfg.m_strVersion = "stale";
    QVERIFY(!cfg.ReadRegistryInfo()); // nothing installed
    QCOMPARE(cfg.m_strVersion, QString());
    QCOMPARE(cfg.m_strSiteUrl, QString());
    {
        CRegistry reg;
        QVERIFY(reg.Connect(HKEY_CURRENT_USER));
        QVERIFY(reg.Create("Software\\Kesrasoft\\kesra-dod-adov-adedorova"));
        QVERIFY(reg.SetStringValue("version", "  2.5.1"));
    }
    cfg.Init();
    QCOMPARE(cfg.m_strVersion, QString("2.5.1"));
    QCOMPARE(cfg.m_strSiteUrl, QString()); // a missing value stays empty
    {
        CRegistry reg;
        QVERIFY(reg.Connect(HKEY_CURRENT_USER));
        QVERIFY(reg.Open("Software\\Kesrasoft\\kesra-dod-adov-adedorova"));
        QVERIFY(reg.SetStringValue("site_url", "https://kesrasoft.example/"));
        QVERIFY(reg.SetStringValue("version", QString(1100, u'9'))); // past the wrapper's buffer
    }
    QVERIFY(cfg.ReadRegistryInfo());
    QCOMPARE(cfg.m_strVersion, QString());
    QCOMPARE(cfg.m_strSiteUrl, QString("https://kesrasoft.example/"));
    platform::RegistryStore::Reload();
}

// Killed writes leave their temporary files beside the settings file: the next start removes
// them, but not the one a writer still works on, nor files of other names.
void TestConfigSet::staleWriteLeftOversRemovedAtStart() {
    WriteUserIni("[SYSTEM]\nINIMODE=1\n");
    const QString dir = platform::Folders::UserFolder();
    const QStringList stale = {".KesraSoft.ini.0123abcd.tmp", ".KesraSoft.ini.ffffffff.tmp"};
    const QStringList others = {".KesraSoft.ini.89abcdef.tmp", ".KesraSoft.ini.x.tmp",
                                "KesraSoft.ini.0123abcd.tmp", ".look.ini.0123abcd.tmp"};
    for (const QString& name : stale + others)
        QVERIFY(testsupport::WriteBytes(dir + name, QByteArray(1000, 'x')));
    // a live writer holds its temporary file locked
    const int live = ::open(QFile::encodeName(dir + others[0]).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(live >= 0);
    QVERIFY(::flock(live, LOCK_EX) == 0);
    CConfigSet cfg;
    cfg.Init();
    ::close(live);
    for (const QString& name : stale)
        QVERIFY2(!QFile::exists(dir + name), qPrintable(name));
    for (const QString& name : others)
        QVERIFY2(QFile::exists(dir + name), qPrintable(name));
    QCOMPARE(FileValue("INIMODE"), QString("1"));
    for (const QString& name : others)
        QFile::remove(dir + name);
}

// The user's own choice of mode for the settings folder stays, also behind a link; only a
// folder the program makes is made private.
void TestConfigSet::settingsFolderModeSetOnlyWhenMade_data() {
    QTest::addColumn<QString>("kind"); // "missing", "folder" or "link"
    QTest::addColumn<int>("expected");
    QTest::newRow("made by the program") << "missing" << 0700;
    QTest::newRow("the user's folder") << "folder" << 0750;
    QTest::newRow("a link to the user's folder") << "link" << 0755;
}

void TestConfigSet::settingsFolderModeSetOnlyWhenMade() {
    QFETCH(QString, kind);
    QFETCH(int, expected);
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString folder = config.filePath("kesra-dod-adov-adedorova");
    const QString real = kind == "link" ? config.filePath("elsewhere") : folder;
    if (kind != "missing") {
        QVERIFY(QDir().mkpath(real));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), mode_t(expected)) == 0);
    }
    if (kind == "link")
        QVERIFY(QFile::link(real, folder));
    CConfigSet cfg;
    cfg.Init();
    cfg.SetProcessLevel(2);
    platform::Folders::UserFolder();
    qputenv("XDG_CONFIG_HOME", saved);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(real).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), expected);
    QCOMPARE(platform::GetPrivateProfileInt("SYSTEM", "PROCSEE_LEVEL", -1, real + "/KesraSoft.ini"),
             2);
}

// Settings that cannot be saved: the reason is known from the start (or the first failed
// write) and handed on once per run, however many writes fail; nothing is replaced.
void TestConfigSet::saveProblemToldOnce_data() {
    QTest::addColumn<QString>("setup"); // "read-only file" or "folder is a file"
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only settings file") << "read-only file" << "is read-only";
    QTest::newRow("settings folder is a file") << "folder is a file" << "is no folder";
}

void TestConfigSet::saveProblemToldOnce() {
    QFETCH(QString, setup);
    QFETCH(QString, reason);
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    const QString folder = config.filePath("kesra-dod-adov-adedorova");
    const QByteArray before = "[SYSTEM]\nINIMODE=1\nPROCSEE_LEVEL=3\n";
    const QString kept = setup == "read-only file" ? folder + "/KesraSoft.ini" : folder;
    QVERIFY(testsupport::WriteBytes(kept, before));
    QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0444) == 0);
    platform::FlushPrivateProfileCache();
    CConfigSet cfg;
    cfg.Init();
    QVERIFY2(cfg.GetSaveProblem().contains(reason), qPrintable(cfg.GetSaveProblem()));
    QStringList told;
    cfg.SetSaveProblemHandler([&](const QString& why) { told << why; });
    QCOMPARE(told.size(), 1);
    QVERIFY(!cfg.SetProcessLevel(1));
    QVERIFY(!cfg.SetIniMode(false));
    QCOMPARE(told.size(), 1);
    QCOMPARE(testsupport::ReadBytes(kept), before);
    // a problem that appears only with a write is told then, once
    CConfigSet later;
    qputenv("XDG_CONFIG_HOME", QTemporaryDir().path().toUtf8()); // gone: nothing to write in
    later.m_strIniPath = config.filePath("gone/KesraSoft.ini");
    told.clear();
    later.SetSaveProblemHandler([&](const QString& why) { told << why; });
    QVERIFY(told.isEmpty());
    QVERIFY(!later.SetProcessLevel(1));
    QVERIFY(!later.SetHidePreview(true));
    QCOMPARE(told.size(), 1);
    qputenv("XDG_CONFIG_HOME", saved);
}

// A settings folder someone else could change (made by another user first in a shared
// XDG_CONFIG_HOME, or open to others' writes) is neither read nor written: its settings choose
// nothing, the links in it lead nowhere, changes are kept in memory, and the user hears once
// why. Links in the user's own private folder are followed.
void TestConfigSet::othersSettingsFolderUnused_data() {
    QTest::addColumn<QString>("kind"); // "other user", "group-writable", "world-writable", "own"
    QTest::addColumn<QString>("reason");
    QTest::newRow("another user's folder") << "other user"
                                           << "belongs to another user";
    QTest::newRow("writable by the group") << "group-writable"
                                           << "may be changed by other users";
    QTest::newRow("writable by anyone") << "world-writable"
                                        << "may be changed by other users";
    QTest::newRow("own folder, links to dotfiles") << "own"
                                                   << "";
}

void TestConfigSet::othersSettingsFolderUnused() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir shared, mine;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_CONFIG_HOME", saved);
        platform::FlushPrivateProfileCache();
    });
    qputenv("XDG_CONFIG_HOME", shared.path().toUtf8());
    const QString folder = shared.filePath("kesra-dod-adov-adedorova");
    // The user's own files, which the links in the folder lead to.
    const QString settings = mine.filePath("KesraSoft.ini"), log = mine.filePath("notes.txt");
    const QByteArray ownSettings = "[SYSTEM]\nINIMODE=1\nSavedPath=/home/own/videos/\n";
    QVERIFY(testsupport::WriteBytes(settings, ownSettings));
    QVERIFY(testsupport::WriteBytes(log, "my notes\n"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(settings, folder + "/KesraSoft.ini"));
    QVERIFY(QFile::link(log, folder + "/run.log"));
    QVERIFY(QFile::link(log, folder + "/look.ini"));
    QVERIFY(
        testsupport::WriteBytes(m_program.filePath("KesraSoft.ini"), "[SYSTEM]\n" + kLanguageKeys));
    if (kind == "other user") {
        if (::getuid() == 0) {
            QVERIFY(::lchown(QFile::encodeName(folder).constData(), 65534, 65534) == 0);
        } else { // a folder of root's stands in for another user's
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(QFile::link("/usr", folder));
        }
    } else {
        const mode_t mode = kind == "group-writable"   ? 0770
                            : kind == "world-writable" ? 0777
                                                       : 0700;
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode) == 0);
    }
    platform::FlushPrivateProfileCache();

    CConfigSet cfg;
    cfg.Init();
    QStringList told;
    cfg.SetSaveProblemHandler([&](const QString& why) { told << why; });
    QVERIFY(cfg.SetProcessLevel(3) == reason.isEmpty());
    cfg.SetSavedPath("/somewhere/else/");
    QVERIFY(cfg.SetLanguage(4));
    QCOMPARE(cfg.GetLanguageIndex(), 4); // read back as set, file or not
    QCOMPARE(cfg.GetProcessLevel(), 3);
    if (reason.isEmpty()) {
        QCOMPARE(told, QStringList());
        QCOMPARE(cfg.m_strIniPath, folder + "/KesraSoft.ini");
        QCOMPARE(platform::GetPrivateProfileInt("SYSTEM", "PROCSEE_LEVEL", 0, settings), 3);
        QCOMPARE(platform::Folders::UserPath("run.log"), folder + "/run.log");
        return;
    }
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains(reason), qPrintable(told[0]));
    QVERIFY(cfg.m_bIniMode == false); // the folder's settings chose nothing
    QCOMPARE(cfg.m_strIniPath, QString());
    QCOMPARE(testsupport::ReadBytes(settings), ownSettings);
    for (const char* name : {"run.log", "look.ini", "registry.json", "KesraSoft.ini"})
        QCOMPARE(platform::Folders::UserPath(name), QString());
    QCOMPARE(testsupport::ReadBytes(log), QByteArray("my notes\n"));
}

// Without HOME the program takes the account's home, never the root folder; a TMPDIR that
// names no folder, or names one relative to wherever the program starts, gives way to the
// system's.
void TestConfigSet::environmentSettled_data() {
    QTest::addColumn<QByteArray>("tmpdir");
    QTest::newRow("no such folder") << QByteArray("/no/such/folder");
    QTest::newRow("relative") << QByteArray(".");
    QTest::newRow("relative, below") << QByteArray("sub");
}

void TestConfigSet::environmentSettled() {
    QFETCH(QByteArray, tmpdir);
    const QByteArray home = qgetenv("HOME"), tmp = qgetenv("TMPDIR"), xdg = qgetenv("XDG_CONFIG_HOME");
    const passwd* pw = ::getpwuid(::getuid());
    QVERIFY(pw && pw->pw_dir);
    const QString account = QString::fromLocal8Bit(pw->pw_dir);
    qunsetenv("HOME");
    QTemporaryDir start;
    QVERIFY(QDir(start.path()).mkpath("sub"));
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(start.path()));
    qputenv("TMPDIR", tmpdir);
    platform::Folders::SettleEnvironment();
    QVERIFY(QDir::setCurrent(before));
    QCOMPARE(QDir::homePath(), QDir(account).canonicalPath());
    QVERIFY2(CConfigSet::DefaultSavedPath().startsWith(QDir(account).canonicalPath() + u'/'),
             qPrintable(CConfigSet::DefaultSavedPath()));
    QCOMPARE(QDir::tempPath(), QStringLiteral("/tmp"));
    // a folder that exists stays the temporary folder
    QTemporaryDir mine;
    qputenv("TMPDIR", mine.path().toUtf8());
    platform::Folders::SettleEnvironment();
    QCOMPARE(QDir::tempPath(), QDir(mine.path()).canonicalPath());
    qputenv("HOME", home);
    qputenv("TMPDIR", tmp);
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    qputenv("XDG_CONFIG_HOME", xdg);
}

QTEST_GUILESS_MAIN(TestConfigSet)
#include "tst_configset.moc"
