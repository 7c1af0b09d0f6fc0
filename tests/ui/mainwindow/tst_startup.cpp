#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Starts the built program as a user would and closes it the way a logout does.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void startShowClose();
};

void TestStartup::startShowClose() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QString ini = config.filePath("kesra-dod-adov-adedorova/KesraSoft.ini");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(KESRA_PROGRAM_DIR "KesraSoft"), {"/no/such/clip.avi"});
    QVERIFY(p.waitForStarted(10000));
    // The settings file appears during start-up, after the program handles SIGTERM; the
    // signal is acted on by the main window's event loop, so a clean exit means it ran.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ini), 30000);
    // Without a window the program would end right after start-up.
    QTest::qWait(300);
    QCOMPARE(p.state(), QProcess::Running);
    p.terminate();
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("[SYSTEM]"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
