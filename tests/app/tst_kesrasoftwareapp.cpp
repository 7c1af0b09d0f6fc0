/*
 * Unit tests for the application object and its globals. They cover command-line file collection,
 * the product strings, the open-file filter and extension checks, startup through a swappable
 * main-dialog factory, and exit confirmation through a swappable message-box handler. initTestCase
 * must run first: it points the program and user folders at temporary directories holding an ini
 * file and two language files. FakeDialog records what the app state looked like while its modal
 * loop ran, so later assertions can inspect it after the dialog is gone.
 */
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/IMainDialog.h"
#include "app/KesraSoftwareApp.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"

#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The factory hands out a fresh unique_ptr each time, so the test never holds the instance; every
// record is static so it can still be read after the dialog is destroyed.
struct FakeDialog : IMainDialog {
    int DoModal() override {
        ++modal;
        // Values are copied inside DoModal because they are only guaranteed to hold while the
        // dialog runs.
        titleAtRun = g_strWindowTitle;
        filesAtRun = g_CommandLineFiles;
        wasMainWindow = theApp.m_pMainWnd == this;
        if (onModal)
            onModal();
        return 1;
    }
    void PostClose() override { ++closes; }
    inline static int modal = 0;
    inline static int closes = 0;
    inline static bool wasMainWindow = false;
    inline static QString titleAtRun;
    inline static QStringList filesAtRun;
    // Runs inside the modal loop, letting a test act while this dialog is the main window.
    inline static std::function<void()> onModal;
};

// Holds the arguments of the last message box; buttons starts at -1 so a box that never appeared
// cannot match MB_OKCANCEL.
struct Box {
    QString text, caption;
    int buttons = -1;
};
} // namespace

class TestKesraSoftwareApp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandLineFiles_data();
    void commandLineFiles();
    void globals();
    void openFilter();
    void supportedExtension_data();
    void supportedExtension();
    void initInstance();
    void appExit_data();
    void appExit();
    void commands();

private:
    // Kept for the whole test object so the ini and language files outlive every test.
    QTemporaryDir m_program;
};

void TestKesraSoftwareApp::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    QVERIFY(m_program.isValid());
    platform::Folders::SetProgramFolder(m_program.path());
    // The ini names German as the default, while the two language files give @168 different texts,
    // so a test can tell which file was loaded.
    QVERIFY(testsupport::WriteBytes(m_program.filePath("KesraSoft.ini"),
                                    "[SYSTEM]\nINIMODE=0\nDefauitLan=German.ini\n"
                                    "LANGENG=English.ini\nLANGERMAN=German.ini\n"));
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/English.ini"),
                                    "[LANG]\n@168=Do you want to exit?\n"));
    QVERIFY(
        testsupport::WriteBytes(m_program.filePath("Lang/German.ini"), "[LANG]\n@168=Beenden?\n"));
}

void TestKesraSoftwareApp::commandLineFiles_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("expected");
    // Relative arguments are expected to be resolved against the current directory.
    const QString cwd = QDir::currentPath() + "/";
    QTest::newRow("no arguments") << QStringList{} << QStringList{};
    QTest::newRow("one path with blanks")
        << QStringList{"/my clips/a b.avi"} << QStringList{"/my clips/a b.avi"};
    QTest::newRow("blank arguments dropped")
        << QStringList{"", "/a.avi", "  ", "\t"} << QStringList{"/a.avi"};
    QTest::newRow("quotes, dollar, dash kept")
        << QStringList{"/x/\"q\".avi", "/x/$HOME.mp4", "/x/-y.mkv"}
        << QStringList{"/x/\"q\".avi", "/x/$HOME.mp4", "/x/-y.mkv"};
    QTest::newRow("relative made absolute")
        << QStringList{"clip.avi", "-dash.avi"} << QStringList{cwd + "clip.avi", cwd + "-dash.avi"};
    // A leading blank makes the path relative and nothing is trimmed, so " /lead.avi " becomes cwd
    // + " /lead.avi ".
    QTest::newRow("blanks inside kept")
        << QStringList{" /lead.avi "} << QStringList{cwd + " /lead.avi "};
}

void TestKesraSoftwareApp::commandLineFiles() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, expected);
    // Prefilled so the test proves GetCommandLineFiles replaces the list instead of appending;
    // with no arguments the result must be empty.
    QStringList files{"stale"};
    theApp.GetCommandLineFiles(files, args);
    QCOMPARE(files, expected);
}

void TestKesraSoftwareApp::globals() {
    InitAppGlobals();
    QCOMPARE(g_strProductTitle, QString("Kesra DOD ADOV Adedorova"));
    QCOMPARE(g_strRegistryKeyName, QString("kesra-dod-adov-adedorova"));
    QCOMPARE(g_strSupportedExts.size(), 182);
    // Split on ';', the 182-character list yields 30 entries.
    QCOMPARE(g_strSupportedExts.split(';').size(), 30);
    // The first filter entry must carry exactly the supported list.
    QCOMPARE(QString(g_pszOpenFilter[0].pszPatterns), g_strSupportedExts);
    QCOMPARE(QString(kAppRegistryKey), QString("Kesra Video Applications"));
    QCOMPARE(QString(kWorkspaceRegistryBase), QString("Settings"));
}

void TestKesraSoftwareApp::openFilter() {
    const QStringList filters = OpenFilterNameFilters();
    QCOMPARE(filters.size(), 17);
    QCOMPARE(filters[1], QString("AVI Files(*.avi) (*.avi *.AVI)"));
    QCOMPARE(filters[2], QString(" 3GPP Files(*.3gp) (*.3gp *.3GP)"));
    QCOMPARE(filters[5], QString("Dv Video Files(*.dv,*.dif) (*.dv *.DV *.dif *.DIF)"));
    QCOMPARE(filters[16], QString("All files(*.*) (*)"));
    // Joining with ";;" and splitting again must give back the same 17 entries.
    QCOMPARE(OpenFilterString().split(";;"), filters);
    // Qt reads the patterns from the last parentheses; every supported name must match in
    // either case, matched with case as the file dialog does.
    static const QRegularExpression lastParens(R"(^(.*)\(([^()]*)\)$)");
    const auto match = lastParens.match(filters[0]);
    QVERIFY(match.hasMatch());
    QCOMPARE(match.captured(1), QString("Supported Files "));
    const QStringList patterns = match.captured(2).split(' ');
    // 60 is twice the 30 entries counted in globals.
    QCOMPARE(patterns.size(), 60);
    for (const QString& ext : g_strSupportedExts.split(';')) {
        // mid(1) drops the first character of each entry, and a lower- and an upper-case file name
        // are built from the rest.
        for (const QString& name : {"clip" + ext.mid(1), "CLIP" + ext.mid(1).toUpper()}) {
            bool found = false;
            for (const QString& p : patterns)
                found =
                    found || QRegularExpression(QRegularExpression::wildcardToRegularExpression(p))
                                 .match(name)
                                 .hasMatch();
            QVERIFY2(found, qPrintable(name));
        }
    }
}

void TestKesraSoftwareApp::supportedExtension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    QTest::newRow("upper case") << "/v/x.AVI" << true;
    QTest::newRow("mixed case") << "/v/x.Mp4" << true;
    QTest::newRow("only in the first pair") << "/v/z.mkv" << true;
    QTest::newRow("text file") << "/v/y.txt" << false;
    QTest::newRow("no extension") << "/v/noext" << false;
    // Only the file name's last suffix counts; a dot in a folder name, a trailing dot or a longer
    // suffix must all be rejected.
    QTest::newRow("dot in folder only") << "/v.avi/noext" << false;
    QTest::newRow("last extension counts") << "/v/x.avi.txt" << false;
    QTest::newRow("trailing dot") << "/v/x." << false;
    QTest::newRow("longer extension") << "/v/x.mpeg4" << false;
}

void TestKesraSoftwareApp::supportedExtension() {
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(IsSupportedExtension(path), expected);
}

void TestKesraSoftwareApp::initInstance() {
    SetMainDialogFactory([] { return std::make_unique<FakeDialog>(); });
    FakeDialog::modal = 0;
    // InitInstance returns false after the dialog closes; the blank argument is dropped before the
    // dialog sees the files.
    QCOMPARE(theApp.InitInstance({"/a b/x.avi", "", "/y.mkv"}), false);
    QCOMPARE(FakeDialog::modal, 1);
    QVERIFY(FakeDialog::wasMainWindow);
    // The main-window pointer is cleared once the modal loop ends.
    QCOMPARE(theApp.m_pMainWnd, nullptr);
    QCOMPARE(FakeDialog::titleAtRun, QString("Kesra DOD ADOV Adedorova"));
    QCOMPARE(FakeDialog::filesAtRun, (QStringList{"/a b/x.avi", "/y.mkv"}));
    // The ini path lives in the user folder, not the temporary program folder.
    QCOMPARE(g_ConfigSet.m_strIniPath, platform::Folders::UserFolder() + "KesraSoft.ini");
    // first start: English whatever the saved language
    QCOMPARE(LangText("@168"), QString("Do you want to exit?"));
    QCOMPARE(g_ConfigSet.GetLanguageIndex(), 0);
}

void TestKesraSoftwareApp::appExit_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("closes");
    // Only OK should lead to PostClose.
    QTest::newRow("OK closes") << int(platform::IDOK) << 1;
    QTest::newRow("Cancel keeps running") << int(platform::IDCANCEL) << 0;
}

void TestKesraSoftwareApp::appExit() {
    QFETCH(int, answer);
    QFETCH(int, closes);
    Box box;
    platform::SetMessageBoxHandler(
        [&](const QString& text, const QString& caption, int buttons, int) {
            box = {text, caption, buttons};
            return answer;
        });
    SetMainDialogFactory([] { return std::make_unique<FakeDialog>(); });
    FakeDialog::closes = 0;
    // Exit is requested from inside the modal loop, so a running main dialog exists to be closed.
    FakeDialog::onModal = [] { theApp.OnAppExit(); };
    theApp.InitInstance({});
    FakeDialog::onModal = nullptr;
    // Both hooks are reset because the handler captures the local box by reference and would
    // dangle in later tests.
    platform::SetMessageBoxHandler(nullptr);
    QCOMPARE(FakeDialog::closes, closes);
    QCOMPARE(box.text, LangText("@168"));
    // Guards against both sides being empty, which would make the previous comparison pass
    // trivially.
    QVERIFY(!box.text.isEmpty());
    QCOMPARE(box.caption, g_strWindowTitle);
    QCOMPARE(box.buttons, int(platform::MB_OKCANCEL));
}

void TestKesraSoftwareApp::commands() {
    // Help and every other command are the window's.
    QVERIFY(!theApp.OnCommand(57670));
    QVERIFY(!theApp.OnCommand(32771));
    // Exit with no main dialog running asks, and closes nothing.
    platform::SetMessageBoxHandler(
        [](const QString&, const QString&, int, int) { return int(platform::IDOK); });
    // A true return means the app handled the command itself.
    QVERIFY(theApp.OnCommand(CKesraSoftwareApp::ID_APP_EXIT));
    platform::SetMessageBoxHandler(nullptr);
}

// Runs the tests with a non-GUI core application.
QTEST_GUILESS_MAIN(TestKesraSoftwareApp)
#include "tst_kesrasoftwareapp.moc"
