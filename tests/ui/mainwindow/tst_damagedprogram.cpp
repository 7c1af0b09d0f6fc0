#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TaskStoreAccess.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MediaProbe.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/PrivateProfile.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The real window over a copy of the built program folder with one part damaged at a time:
// each damage is named, with the file or program that is wrong, and the program goes on.
class TestDamagedProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void noEncoder_data();
    void noEncoder();
    void encoderSignalled_data();
    void encoderSignalled();
    void brokenProfile_data();
    void brokenProfile();
    void missingTexts_data();
    void missingTexts();
    void brokenPlayerLibrary_data();
    void brokenPlayerLibrary();

private:
    // A fresh copy of the built program folder (without the executable, which runs here).
    QString CopyProgram();
    // The program's start over the folder (in the run mode given), then the window.
    void OpenWindow(const QString& folder, const QString& runMode = {});
    // Adds n files that exist (nothing a probe could read) in one add action.
    QStringList AddFiles(int n);
    // Converts every row and waits for the run to end.
    void ConvertAll();

    QTemporaryDir m_dir;
    int m_copies = 0;
    int m_files = 0;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
};

namespace {

const char* const kReadingError = "Error Reading File info,Converting Stoped!";

QString Text(const char* key, const QStringList& args = {}) {
    return SubstituteText(LangText(QString::fromLatin1(key)), args);
}

// True when every task has had its probe.
bool AllProbed() {
    for (const auto& [id, task] : RawMap().Entries()) {
        bool probed = false;
        RawMap().Held(*task, [&](const TaskRecord& t) { probed = bool(t.pMediaInfo); });
        if (!probed)
            return false;
    }
    return true;
}

// Replaces every occurrence of from by to (of the same length) in a file.
bool Patch(const QString& path, const QByteArray& from, const QByteArray& to) {
    QByteArray bytes = testsupport::ReadBytes(path);
    if (from.size() != to.size() || !bytes.contains(from))
        return false;
    return testsupport::WriteBytes(path, bytes.replace(from, to));
}

bool Truncate(const QString& path, qint64 size) {
    QFile f(path);
    return f.resize(size);
}

// The shipped English text of a key, from the source tree.
QString ShippedEnglish(const char* key) {
    return platform::GetPrivateProfileString("LANG", QString::fromLatin1(key), QString(),
                                             KESRA_SOURCE_DIR "res/Lang/English.ini");
}

} // namespace

void TestDamagedProgram::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    InitAppGlobals();
    QVERIFY(m_dir.isValid());
}

void TestDamagedProgram::cleanup() {
    m_dlg.reset();
    qunsetenv("ROVEZOVAV_FFMPEG");
    platform::Folders::SetProgramFolder(testsupport::ProgramFolder());
}

QString TestDamagedProgram::CopyProgram() {
    const QString from = testsupport::ProgramFolder();
    const QString to = m_dir.filePath(QStringLiteral("program%1/").arg(++m_copies));
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        const QFileInfo info = it.fileInfo();
        if (rel == QLatin1String("KesraSoft"))
            continue;
        if (info.isSymLink())
            QFile::link(info.symLinkTarget(), to + rel);
        else if (info.isDir())
            QDir().mkpath(to + rel);
        else if (QDir().mkpath(QFileInfo(to + rel).absolutePath()))
            QFile::copy(path, to + rel);
    }
    return to;
}

void TestDamagedProgram::OpenWindow(const QString& folder, const QString& runMode) {
    platform::Folders::SetProgramFolder(folder);
    g_ConfigSet.Init();
    SelectStartupLanguage(g_ConfigSet);
    g_ConfigSet.m_strRunMode = runMode;
    g_ConfigSet.SetSavedPath(m_dir.filePath(QStringLiteral("out%1").arg(m_copies)));
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
}

QStringList TestDamagedProgram::AddFiles(int n) {
    QStringList files;
    for (int i = 0; i < n; ++i) {
        files << m_dir.filePath(QStringLiteral("clip%1.avi").arg(++m_files));
        testsupport::WriteBytes(files.back(), "not read");
    }
    m_dlg->AddFiles(files);
    return files;
}

void TestDamagedProgram::ConvertAll() {
    m_dlg->OnConvertAll();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsConverting(), 30000);
}

// ---- The encoder ---------------------------------------------------------------------------

void TestDamagedProgram::noEncoder_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("why");
    QTest::newRow("ffmpeg missing") << "ffmpeg missing"
                                    << "No such file or directory";
    QTest::newRow("ffmpeg not executable") << "ffmpeg not executable"
                                           << "Permission denied";
    QTest::newRow("ffmpeg lacks a library")
        << "ffmpeg lacks a library"
        << "ffmpeg: error while loading shared libraries: libavdevice.so.59: cannot open shared "
           "object file: No such file or directory";
    QTest::newRow("rovezovav missing") << "rovezovav missing"
                                       << "cannot start program: No such file or directory";
    QTest::newRow("rovezovav not executable") << "rovezovav not executable"
                                              << "cannot start program: Permission denied";
}

// Adding files says once per add action that no file can be read, what is missing and how to
// get it; Convert All says the same after the fixed text.
void TestDamagedProgram::noEncoder() {
    QFETCH(QString, damage);
    QFETCH(QString, why);
    const QString folder = CopyProgram();
    QString expected;
    if (damage.startsWith("ffmpeg")) {
        QString ffmpeg = m_dir.filePath("no/ffmpeg");
        QString named = ffmpeg;
        if (damage == "ffmpeg not executable") {
            named = ffmpeg = m_dir.filePath("ffmpeg.txt");
            QVERIFY(testsupport::WriteBytes(ffmpeg, "#!/bin/sh\n"));
        } else if (damage == "ffmpeg lacks a library") {
            // What the system's loader says then, and its exit status.
            ffmpeg = m_dir.filePath("ffmpeg-without-library");
            named = "ffmpeg";
            QVERIFY(testsupport::WriteScript(ffmpeg, "#!/bin/sh\necho '" + why.toUtf8() +
                                                         "' >&2\nexit 127\n"));
        }
        qputenv("ROVEZOVAV_FFMPEG", ffmpeg.toUtf8());
        expected = Text("@300", {named, why});
        QVERIFY(expected.contains("sudo apt install ffmpeg"));
    } else {
        const QString encoder = folder + "rovezovav";
        QVERIFY(damage.endsWith("missing") ? QFile::remove(encoder)
                                           : QFile::setPermissions(encoder, QFile::ReadOwner));
        expected = Text("@301", {encoder, why});
    }
    testsupport::MessageRecorder recorder;
    OpenWindow(folder);

    AddFiles(3);
    QTRY_VERIFY_WITH_TIMEOUT(AllProbed(), 30000);
    QTRY_COMPARE(recorder.texts, QStringList{expected});
    QTest::qWait(200); // the other two probes' results have arrived too
    QCOMPARE(recorder.texts.size(), 1);
    // A new add action is told again, once.
    AddFiles(2);
    QTRY_VERIFY_WITH_TIMEOUT(AllProbed(), 30000);
    QTRY_COMPARE(recorder.texts.size(), 2);
    QTest::qWait(200);
    QCOMPARE(recorder.texts, QStringList({expected, expected}));

    recorder.texts.clear();
    ConvertAll();
    QCOMPARE(recorder.texts, QStringList{kReadingError + QStringLiteral("\n\n") + expected});
}

void TestDamagedProgram::encoderSignalled_data() {
    QTest::addColumn<bool>("ffmpeg");
    QTest::addColumn<int>("signal");
    QTest::newRow("ffmpeg ends by SIGSEGV") << true << 11;
    QTest::newRow("rovezovav ends by SIGABRT") << false << 6;
}

// The conversion's fixed text names the program that died and its signal; adding the file
// says nothing (the encoder is there).
void TestDamagedProgram::encoderSignalled() {
    QFETCH(bool, ffmpeg);
    QFETCH(int, signal);
    const QString folder = CopyProgram();
    const QByteArray dies = "#!/bin/sh\nkill -" + QByteArray::number(signal) + " $$\n";
    QString program = "ffmpeg";
    if (ffmpeg) {
        QVERIFY(testsupport::WriteScript(m_dir.filePath("crashing-ffmpeg"), dies));
        qputenv("ROVEZOVAV_FFMPEG", m_dir.filePath("crashing-ffmpeg").toUtf8());
    } else {
        program = folder + "rovezovav";
        QVERIFY(QFile::remove(program) && testsupport::WriteScript(program, dies));
    }
    testsupport::MessageRecorder recorder;
    OpenWindow(folder);
    const QString file = AddFiles(1).first();
    QTRY_VERIFY_WITH_TIMEOUT(AllProbed(), 30000);
    QTest::qWait(200);
    QCOMPARE(recorder.texts, QStringList());

    ConvertAll();
    QCOMPARE(recorder.texts, QStringList{kReadingError + QStringLiteral("\n\n") +
                                         Text("@302", {program, SignalText(signal), file})});
    QVERIFY(recorder.texts[0].contains(signal == 11 ? "SIGSEGV" : "SIGABRT"));
}

// ---- Profiles ------------------------------------------------------------------------------

void TestDamagedProgram::brokenProfile_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("noneLeft"); // no profile at all can be read
    QTest::newRow("Profiles/ missing") << "Profiles/ missing" << true;
    QTest::newRow("empty profile.ini") << "empty profile.ini" << true;
    QTest::newRow("parameter-set file missing") << "parameter-set file missing" << false;
    QTest::newRow("parameter-set file garbage") << "parameter-set file garbage" << false;
    QTest::newRow("parameter-set file cut short") << "parameter-set file cut short" << false;
    QTest::newRow("a cell edited to a switch without a value")
        << "a cell edited to a switch without a value" << false;
}

// The start names the file that is wrong and what to do (another profile only while one is
// left), under the window's title, and Convert All starts no encoder for the profile: it says
// why instead.
void TestDamagedProgram::brokenProfile() {
    QFETCH(QString, damage);
    QFETCH(bool, noneLeft);
    const QString folder = CopyProgram();
    const QString name = "MP4 - H.264/AAC"; // the default profile
    const QString set = folder + "Profiles/mp4_h264.ini";
    QString cause;
    if (damage == "Profiles/ missing") {
        QVERIFY(QDir(folder + "Profiles").removeRecursively());
        cause = Text("@303", {set});
    } else if (damage == "empty profile.ini") {
        QVERIFY(testsupport::WriteBytes(folder + "profile.ini", ""));
        cause = Text("@305", {folder + "profile.ini"});
    } else if (damage == "parameter-set file missing") {
        QVERIFY(QFile::remove(set));
        cause = Text("@303", {set});
    } else if (damage == "parameter-set file garbage") {
        QByteArray garbage;
        for (int i = 0; i < 4096; ++i)
            garbage += char((i * 7919) % 251);
        QVERIFY(testsupport::WriteBytes(set, garbage));
        cause = Text("@306", {set});
    } else if (damage == "parameter-set file cut short") {
        const qsizetype at = testsupport::ReadBytes(set).indexOf("[node5]");
        QVERIFY(at > 0 && Truncate(set, at + 3));
        cause = Text("@307", {set, "[node5]"});
    } else { // a typed title would have become a second output file
        QByteArray bytes = testsupport::ReadBytes(set);
        QVERIFY(bytes.contains("[node10]\nstrCelltName=title\n"));
        bytes.replace("strCelltName=title", "strCelltName=shortest");
        QVERIFY(testsupport::WriteBytes(set, bytes));
        cause = Text("@522", {set, "[node10]", "shortest"});
    }
    const QString profile = damage == "empty profile.ini" ? QString() : Text("@310", {name}) + "\n";
    testsupport::MessageRecorder recorder;
    // The window shows its own texts behind the message, not its template's.
    QStringList shownBehind;
    platform::SetMessageBoxHandler([&](const QString& t, const QString& c, int, int) {
        recorder.texts << t;
        recorder.captions << c;
        shownBehind << ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_ADD_FILE)->text()
                    << m_dlg->GetPaneText(0) << m_dlg->windowTitle();
        return int(platform::IDOK);
    });
    OpenWindow(folder, QStringLiteral("PRINT_CMD_NO_RUN")); // commands logged, not run
    QCOMPARE(recorder.texts,
             QStringList{profile + cause + "\n\n" + Text(noneLeft ? "@510" : "@509")});
    QCOMPARE(recorder.captions, QStringList{g_strWindowTitle});
    QVERIFY(!g_strWindowTitle.isEmpty());
    QCOMPARE(shownBehind, (QStringList{Text("@21"), Text("@106"), g_strWindowTitle}));

    recorder.texts.clear();
    AddFiles(1);
    ConvertAll();
    QCOMPARE(recorder.texts, QStringList{profile + cause + QStringLiteral("\n\n") +
                                         Text(noneLeft ? "@508" : "@311")});
    // No command line was even built.
    const QByteArray log = testsupport::ReadBytes(platform::Folders::UserFolder() + "run.log");
    QVERIFY(!QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData()), log.size() / 2)
                 .contains(folder));
}

// ---- Language files ------------------------------------------------------------------------

void TestDamagedProgram::missingTexts_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("logged");
    QTest::newRow("Lang/ missing") << "Lang/ missing"
                                   << "no English language file either";
    QTest::newRow("English.ini cut mid-line") << "English.ini cut mid-line"
                                              << "lacks \\d+ texts";
}

// Menus and buttons have their English texts, and the log says what is missing.
void TestDamagedProgram::missingTexts() {
    QFETCH(QString, damage);
    QFETCH(QString, logged);
    const QString folder = CopyProgram();
    if (damage == "Lang/ missing") {
        QVERIFY(QDir(folder + "Lang").removeRecursively());
    } else {
        // In the middle of the line of "@12", at an odd byte: half a character is left.
        const QString english = folder + "Lang/English.ini";
        const QByteArray key = QByteArray("\0@\0\x31\0\x32\0=\0", 9);
        const qsizetype at = testsupport::ReadBytes(english).indexOf(key);
        QVERIFY(at > 0 && Truncate(english, at + key.size() + 7));
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
    {
        // A language file that cannot be read is told in the window too.
        testsupport::MessageRecorder opening;
        OpenWindow(folder);
        if (damage == "Lang/ missing") {
            QCOMPARE(opening.texts.size(), 1);
            const QString told = opening.texts.first();
            QVERIFY2(told.startsWith(ShippedEnglish("@600").section("%s", 0, 0)), qPrintable(told));
            QVERIFY2(told.contains(folder + "Lang/English.ini is missing"), qPrintable(told));
        } else {
            QCOMPARE(opening.texts, QStringList());
        }
    }

    const QList<QAction*> titles = m_dlg->MenuBar()->actions();
    QVERIFY(!titles.isEmpty());
    QCOMPARE(titles.first()->text(), ShippedEnglish("@119"));
    QCOMPARE(titles.last()->text(), ShippedEnglish("@136"));
    QList<QAction*> items = titles;
    for (qsizetype i = 0; i < items.size(); ++i) {
        QVERIFY(items[i]->isSeparator() || !items[i]->text().isEmpty());
        if (items[i]->menu())
            items += items[i]->menu()->actions();
    }
    QVERIFY(items.size() > 30);
    QCOMPARE(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_ADD_FILE)->text(), ShippedEnglish("@21"));
    QCOMPARE(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_CONVERT_ALL)->toolTip(),
             ShippedEnglish("@34"));
    // The menu opens and its first item is there to be chosen.
    QMenu* file = titles.first()->menu();
    QVERIFY(file && !file->actions().first()->text().isEmpty());

    // Choosing French says why nothing changes, naming the file, and the menus stay.
    if (damage != "Lang/ missing")
        return;
    testsupport::MessageRecorder recorder;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("French.ini is missing"));
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_LANG_FRENCH);
    QCOMPARE(recorder.texts.size(), 1);
    const QString why = recorder.texts.first();
    QVERIFY2(why.startsWith(ShippedEnglish("@505").section("%s", 0, 0)), qPrintable(why));
    QVERIFY2(why.contains(folder + "Lang/French.ini is missing"), qPrintable(why));
    QCOMPARE(recorder.captions, QStringList{g_strWindowTitle});
    QCOMPARE(m_dlg->MenuBar()->actions().first()->text(), ShippedEnglish("@119"));
}

// ---- The player library --------------------------------------------------------------------

void TestDamagedProgram::brokenPlayerLibrary_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("remedy");
    const QString again = Text("@506");
    QTest::newRow("missing") << "missing"
                             << "cannot open shared object file" << again;
    QTest::newRow("no library") << "no library" << Text("@314") << again;
    QTest::newRow("its libmpv missing") << "libmpv missing"
                                        << "libmpv.so.9: cannot open"
                                        << Text("@507", {"libmpv2", "libmpv2"});
    QTest::newRow("no player_init") << "no player_init"
                                    << "undefined symbol: player_init" << again;
    QTest::newRow("cut inside its loaded parts")
        << "cut" << Text("@313", {"6144", "%s"}) << again;
}

// The first Play shows the fixed text with the loader's reason and what to do, and the panel
// stays inert; a file cut short is refused before it is mapped, so the program lives on.
void TestDamagedProgram::brokenPlayerLibrary() {
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    QFETCH(QString, remedy);
    const QString folder = CopyProgram();
    const QString library = folder + "libpreview.so";
    if (damage == "missing")
        QVERIFY(QFile::remove(library));
    else if (damage == "no library")
        QVERIFY(testsupport::WriteBytes(library, "not a library\n"));
    else if (damage == "libmpv missing")
        QVERIFY(Patch(library, "libmpv.so.2", "libmpv.so.9")); // a player library not there
    else if (damage == "no player_init")
        QVERIFY(Patch(library, "player_init", "player_inix"));
    else
        QVERIFY(Truncate(library, 6144));
    testsupport::MessageRecorder recorder;
    OpenWindow(folder);
    // A real clip, read before Play: only the player may have something to say.
    const QString clip = m_dir.filePath(QStringLiteral("clip%1.avi").arg(++m_files));
    QVERIFY(testsupport::MakeClip(clip, 1));
    m_dlg->AddFiles({clip});
    QTRY_VERIFY_WITH_TIMEOUT(AllProbed(), 30000);
    m_dlg->OnPlay();
    QCOMPARE(recorder.texts.size(), 1);
    const QString text = recorder.texts.first();
    QVERIFY2(text.startsWith("Error! init player_init!\n\n" + Text("@312", {library}) + "\n"),
             qPrintable(text));
    QVERIFY2(text.contains(reason.left(reason.indexOf("%s"))), qPrintable(text));
    QVERIFY2(text.endsWith("\n\n" + remedy), qPrintable(text));
    QVERIFY(!m_dlg->Preview().IsLoaded());
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerNone));
    // A second Play asks no more.
    m_dlg->OnPlay();
    QCOMPARE(recorder.texts.size(), 1);
}

QTEST_MAIN(TestDamagedProgram)
#include "tst_damagedprogram.moc"
