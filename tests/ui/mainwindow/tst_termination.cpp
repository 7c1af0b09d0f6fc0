#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/KesraSoftwareApp.h"
#include "engine/PartialOutput.h"
#include "platform/PrivateProfile.h"
#include "platform/TerminationSignals.h"
#include "platform/gui/MessageBoxQt.h"
#include "ui/dialogs/UserErrorInfo.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

// A termination signal in every state of the main window: it asks nothing, stops the run and
// deletes the partial output of its row, ends the probes and the player, closes whatever dialog
// is open and ends the window's loop at once. The real message boxes and dialogs are shown.
class TestTermination : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void signalInEveryState_data();
    void signalInEveryState();

private:
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_long;
    QString m_fifo;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    QElapsedTimer m_sinceSignal;
};

void TestTermination::initTestCase() {
    testsupport::StartProgram();
    platform::InstallQtMessageBoxHandler();
    QVERIFY(platform::HandleTerminationSignals([this] {
        if (m_dlg)
            m_dlg->OnTerminationSignal();
    }));
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testsupport::MakeClip(m_clip, 3));
    // Long enough that H.264 at this size takes many seconds, made quickly.
    m_long = m_dir.filePath("long.avi");
    QVERIFY(testsupport::MakeClip(m_long, 60, "1280x720", {"-c:v", "mpeg4", "-q:v", "20"}));
    // A source whose probe never gets an answer: nothing ever writes into the pipe it names.
    m_fifo = m_dir.filePath("waiting.mp4");
    QVERIFY(testsupport::MakeStalledSource(m_fifo));
}

void TestTermination::cleanup() {
    m_dlg.reset();
    const QStringList left = testsupport::LeftoverProcesses(m_dir.path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}

void TestTermination::signalInEveryState_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("converting");
    QTest::addColumn<QString>("open"); // what is open when the signal comes
    QTest::newRow("idle") << m_clip << false << "";
    QTest::newRow("Exit question") << m_clip << false << "exit";
    QTest::newRow("error report") << m_clip << false << "report";
    QTest::newRow("Options") << m_clip << false << "options";
    QTest::newRow("context menu") << m_clip << false << "menu";
    QTest::newRow("probe pending") << m_fifo << false << "";
    QTest::newRow("converting") << m_long << true << "";
    QTest::newRow("converting, close question") << m_long << true << "close";
    QTest::newRow("converting, Options") << m_long << true << "options";
}

void TestTermination::signalInEveryState() {
    QFETCH(QString, source);
    QFETCH(bool, converting);
    QFETCH(QString, open);
    const QString out = m_dir.filePath(QStringLiteral("out-%1/").arg(QTest::currentDataTag()));
    g_ConfigSet.SetSavedPath(out);
    g_ConfigSet.SetIniMode(false);
    g_CommandLineFiles = {source};
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    const QString output = out + QFileInfo(source).completeBaseName() + ".mp4";

    // Inside the window's own loop: bring it into the state, then the signal comes while the
    // state's dialog (if any) runs its loop.
    QTimer::singleShot(0, m_dlg.get(), [&] {
        if (converting) {
            m_dlg->OnConvertAll();
            // The encoder writes a partial file until the row completes.
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo(PartialOutputName(output)).size() > 0; },
                                    60000));
        } else if (source == m_fifo) {
            QVERIFY(QTest::qWaitFor(
                [&] { return !testsupport::LeftoverProcesses(m_fifo).isEmpty(); }, 10000));
        }
        QTimer::singleShot(400, [this] {
            m_sinceSignal.start();
            ::raise(SIGTERM);
        });
        if (open == "exit") {
            m_dlg->OnCmdMsg(CKesraSoftwareApp::ID_APP_EXIT);
        } else if (open == "report") {
            UserErrorInfo::ShowModal("output", "command", source, m_dlg.get());
        } else if (open == "options") {
            m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_OPTIONS);
        } else if (open == "menu") {
            const QRect row = TaskList(*m_dlg)->visualRect(TaskList(*m_dlg)->model()->index(0, 0));
            m_dlg->OnContextMenu(TaskList(*m_dlg)->viewport()->mapToGlobal(row.center()));
        } else if (open == "close") {
            m_dlg->close(); // the user's close asks "@7" during a run
        }
    });
    m_dlg->DoModal();
    QVERIFY(m_sinceSignal.isValid());
    QVERIFY2(m_sinceSignal.elapsed() < 2000, qPrintable(QString::number(m_sinceSignal.elapsed())));
    QVERIFY(m_dlg->IsClosed());
    QVERIFY(!m_dlg->IsConverting());
    QVERIFY(!m_dlg->Preview().HasBinding());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->metaObject()->className()));
    QCOMPARE(platform::GetPrivateProfileInt("SYSTEM", "INIMODE", 0, g_ConfigSet.m_strIniPath), 1);
    if (converting) {
        QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_STATUS), QString("Stoped"));
        QVERIFY(!QFileInfo::exists(output));
        QVERIFY(!QFileInfo::exists(PartialOutputName(output)));
    }
}

QTEST_MAIN(TestTermination)
#include "tst_termination.moc"
