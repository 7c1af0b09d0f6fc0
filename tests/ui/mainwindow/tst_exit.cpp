#include "ScreenPicture.h"
#include "TestSupport.h"
#include "X11Program.h"
#include "app/KesraSoftwareApp.h"
#include "engine/PartialOutput.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

// Runs the program itself on the private X server, drives it with real input (xdotool) and
// ends it as a user or the system would: it must be gone within 2 s, leaving no process and no
// partial file behind.
class TestExit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void endWhilePlaying_data();
    void endWhilePlaying();
    void signalDuringRun_data();
    void signalDuringRun();

private:
    // Starts the program with files; false when its window does not appear.
    bool StartProgram(const QStringList& files);
    // The screen rectangle of a control of the main window.
    QRect ControlRect(int id) const { return testsupport::ControlOnScreen(m_window, id); }
    void ClickControl(int id);
    QImage SurfacePicture() const {
        return testsupport::ScreenPicture(ControlRect(CKesraSoftwareDlg::IDC_PREVIEW));
    }
    // Plays the first row and waits until its picture shows.
    void PlayFirstRow();
    // True when the program has ended within 2 s.
    bool EndsWithinTwoSeconds();

    QTemporaryDir m_dir;
    QString m_clip;
    QString m_long;
    QProcess m_program;
    QRect m_window;
};

void TestExit::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath("a.mp4");
    QVERIFY(testsupport::MakeClip(m_clip, 10, "640x360", {}, "testsrc2"));
    // Long enough that H.264 at this size takes many seconds, made quickly.
    m_long = m_dir.filePath("long.avi");
    QVERIFY(testsupport::MakeClip(m_long, 60, "1280x720", {"-c:v", "mpeg4", "-q:v", "20"}));
    QVERIFY2(testsupport::Xdotool({"version"}), "xdotool is needed to give the program real input");
}

void TestExit::cleanup() {
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(5000);
    }
    const QStringList left = testsupport::LeftoverProcesses(m_dir.path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}

bool TestExit::StartProgram(const QStringList& files) {
    // A user folder and a home of its own: settings and converted files stay in the test's folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    // Leak reports at exit are the other tests' business; here only the time to end counts.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    QDir().mkpath(m_dir.filePath("home"));
    m_program.setProcessEnvironment(env);
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(QStringLiteral(KESRA_PROGRAM_DIR "KesraSoft"), files);
    if (!m_program.waitForStarted(10000))
        return false;
    m_window = testsupport::FindShownWindow({"--pid", QString::number(m_program.processId())}).rect;
    // Its first layout and paint.
    QTest::qWait(500);
    return m_window.isValid();
}

void TestExit::ClickControl(int id) {
    QVERIFY(testsupport::ClickAt(ControlRect(id).center()));
}

void TestExit::PlayFirstRow() {
    const QImage idle = SurfacePicture();
    ClickControl(CKesraSoftwareDlg::IDC_PLAY);
    QTRY_VERIFY_WITH_TIMEOUT(
        testsupport::PictureDifference(SurfacePicture(), idle) > testsupport::kOtherPicture, 10000);
}

bool TestExit::EndsWithinTwoSeconds() {
    return m_program.waitForFinished(2000) && m_program.exitStatus() == QProcess::NormalExit &&
           m_program.exitCode() == 0;
}

void TestExit::endWhilePlaying_data() {
    QTest::addColumn<int>("signal"); // 0: the Exit button and its question
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("Exit while playing") << 0 << false;
    QTest::newRow("Exit after Play, Stop, Play") << 0 << true;
    QTest::newRow("SIGTERM while playing") << int(SIGTERM) << false;
    QTest::newRow("SIGHUP after Play, Stop, Play") << int(SIGHUP) << true;
    QTest::newRow("SIGINT after Play, Stop, Play") << int(SIGINT) << true;
}

void TestExit::endWhilePlaying() {
    QFETCH(int, signal);
    QFETCH(bool, stopFirst);
    QVERIFY(StartProgram({m_clip}));
    PlayFirstRow();
    if (stopFirst) {
        ClickControl(CKesraSoftwareDlg::IDC_STOP);
        QTest::qWait(300);
        PlayFirstRow();
    }
    if (signal == 0) {
        // Exit asks once; Return takes its OK.
        ClickControl(CKesraSoftwareApp::ID_APP_EXIT);
        QTest::qWait(700);
        QCOMPARE(m_program.state(), QProcess::Running);
        QVERIFY(testsupport::Xdotool({"key", "Return"}));
    } else {
        QCOMPARE(::kill(pid_t(m_program.processId()), signal), 0);
    }
    QVERIFY(EndsWithinTwoSeconds());
}

void TestExit::signalDuringRun_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("questions"); // opened by Exit and answered with Return, in turn
    QTest::newRow("SIGTERM while converting") << int(SIGTERM) << 0;
    QTest::newRow("SIGHUP with the Exit question open") << int(SIGHUP) << 1;
    QTest::newRow("SIGINT with the close question open") << int(SIGINT) << 2;
}

// The real encoder converts; the signal stops it, deletes its partial output and ends the program.
void TestExit::signalDuringRun() {
    QFETCH(int, signal);
    QFETCH(int, questions);
    const QString output = m_dir.filePath("home/Videos/long.mp4");
    // What the encoder writes until the row completes.
    const QString partial = PartialOutputName(output);
    QVERIFY(StartProgram({m_long}));
    ClickControl(CKesraSoftwareDlg::IDC_CONVERT_ALL);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 60000);
    QVERIFY(!testsupport::LeftoverProcesses(m_long).isEmpty());
    if (questions > 0) {
        ClickControl(CKesraSoftwareApp::ID_APP_EXIT); // "Exit?"
        QTest::qWait(700);
    }
    if (questions > 1) {
        QVERIFY(testsupport::Xdotool(
            {"key", "Return"})); // then "A conversion is in progress. Stop it ...?"
        QTest::qWait(700);
    }
    QCOMPARE(m_program.state(), QProcess::Running);
    QVERIFY(QFileInfo::exists(partial));
    QCOMPARE(::kill(pid_t(m_program.processId()), signal), 0);
    QVERIFY(EndsWithinTwoSeconds());
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(!QFileInfo::exists(partial));
    const QStringList left = testsupport::LeftoverProcesses(m_long);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
