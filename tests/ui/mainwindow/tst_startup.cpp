#include "TestSupport.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Starts the built program as a user would and closes it the way a logout does.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void startShowClose();
    void handOverStaysWithItsWindow();
    void missingTemporaryFolder_data();
    void missingTemporaryFolder();
    void commandLineNameNotUtf8();

private:
    // A running program on the settings folder config; its command line names file.
    std::unique_ptr<QProcess> Start(const QProcessEnvironment& env, const QString& file,
                                    const QString& workingFolder = QString());
    // A source that is never read to its end: the encoder probing it waits for a writer for
    // good, so the window that probes it shows as that encoder's parent.
    QString Source(const QTemporaryDir& dir, const QString& name);
    static bool ProbedBy(const QString& path, const QProcess& window);
    static bool Send(const QString& server, const QString& path);
};

std::unique_ptr<QProcess> TestStartup::Start(const QProcessEnvironment& env, const QString& file,
                                             const QString& workingFolder) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(workingFolder);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QStringLiteral(KESRA_PROGRAM_DIR "KesraSoft"), {file});
    return p->waitForStarted(10000) ? std::move(p) : nullptr;
}

QString TestStartup::Source(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name + ".avi");
    return testsupport::MakeStalledSource(path) ? path : QString();
}

bool TestStartup::ProbedBy(const QString& path, const QProcess& window) {
    for (qint64 pid : testsupport::ProcessesMentioning(path)) {
        // "pid (name) state ppid ..."
        const QByteArray st = testsupport::ReadBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        if (st.mid(st.lastIndexOf(')') + 2).split(' ').value(1).toLongLong() == window.processId())
            return true;
    }
    return false;
}

bool TestStartup::Send(const QString& server, const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(3000))
        return false;
    socket.write(CKesraSoftwareDlg::MakeCopyDataMessage(path));
    return socket.waitForBytesWritten(3000) || socket.bytesToWrite() == 0;
}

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

// Windows on one settings folder: paths sent reach the first as long as it runs; a later one
// takes the name only when it is free; a window that closes leaves another's name alone.
void TestStartup::handOverStaysWithItsWindow() {
    QTemporaryDir config, tmp, sources;
    QVERIFY(config.isValid() && tmp.isValid() && sources.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("TMPDIR", tmp.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("TMPDIR", tmp.path().toUtf8());
    const QString server = CKesraSoftwareDlg::CopyDataServerName();
    QVERIFY(server.startsWith(tmp.path() + '/'));
    auto close = [](QProcess& window) {
        window.terminate();
        return window.waitForFinished(30000) && window.exitCode() == 0;
    };

    const QString a = Source(sources, "a"), b = Source(sources, "b"), c = Source(sources, "c");
    auto first = Start(env, a);
    QVERIFY(first);
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(a, *first), 30000);
    auto second = Start(env, b);
    QVERIFY(second);
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(b, *second), 30000);
    const QString one = Source(sources, "one");
    QVERIFY(Send(server, one));
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(one, *first), 10000);

    // The second closes: the first keeps its name and goes on receiving.
    QVERIFY(close(*second));
    const QString two = Source(sources, "two");
    QVERIFY(Send(server, two));
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(two, *first), 10000);

    // The name removed by hand: the next window takes it, and the first leaves it alone.
    QVERIFY(QFile::remove(server));
    auto third = Start(env, c);
    QVERIFY(third);
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(c, *third), 30000);
    QVERIFY(close(*first));
    const QString three = Source(sources, "three");
    QVERIFY(Send(server, three));
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(three, *third), 10000);
    QVERIFY(close(*third));
    QVERIFY(!QFileInfo::exists(server));
    QTRY_COMPARE(testsupport::ProcessesMentioning(sources.path()), QList<qint64>());
}

// A TMPDIR that names no folder, or a relative one: the hand-over socket goes to the system's
// temporary folder, never to the filesystem root or the folder the program was started from.
void TestStartup::missingTemporaryFolder_data() {
    QTest::addColumn<QString>("tmpdir"); // "<sources>/" stands for the sources' folder
    QTest::newRow("names no folder") << "<sources>/missing";
    QTest::newRow("relative") << ".";
}

void TestStartup::missingTemporaryFolder() {
    QFETCH(QString, tmpdir);
    QTemporaryDir config, sources, start;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("TMPDIR", QString(tmpdir).replace("<sources>", sources.path()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qunsetenv("TMPDIR");
    const QString server = CKesraSoftwareDlg::CopyDataServerName();
    QVERIFY(server.startsWith("/tmp/kesra-dod-adov-adedorova-"));
    const QString a = Source(sources, "a");
    auto window = Start(env, a, start.path());
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(a, *window), 30000);
    const QString sent = Source(sources, "sent");
    QVERIFY(Send(server, sent));
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(sent, *window), 10000);
    for (const QString& folder : {QStringLiteral("/"), start.path()})
        for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System))
            QVERIFY2(!name.startsWith("kesra-dod-adov-adedorova"), qPrintable(name));
    window->terminate();
    QVERIFY(window->waitForFinished(30000));
    QVERIFY(!QFileInfo::exists(server));
}

// A name that is not UTF-8 on the command line reaches the encoder byte for byte: the probe of
// the stalled file goes on (one of a wrong name would end at once).
void TestStartup::commandLineNameNotUtf8() {
    QTemporaryDir config, sources;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QByteArray native = QFile::encodeName(sources.path()) + "/caf\xe9.avi";
    QVERIFY(testsupport::RenameToBytes(Source(sources, "plain"), native));
    const auto remove = qScopeGuard([&] { ::unlink(native.constData()); });
    // The shell hands the bytes over as they are; QProcess would encode a QString.
    const QString launcher = sources.filePath("launch");
    QVERIFY(testsupport::WriteScript(
        launcher, "#!/bin/sh\nexec '" KESRA_PROGRAM_DIR "KesraSoft' '" + native + "'\n"));
    QProcess window;
    window.setProcessEnvironment(env);
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(launcher, {});
    QVERIFY(window.waitForStarted(10000));
    const QString named = sources.filePath("caf");
    QTRY_VERIFY_WITH_TIMEOUT(ProbedBy(named, window), 30000);
    QTest::qWait(1000);
    QVERIFY(ProbedBy(named, window));
    window.terminate();
    QVERIFY(window.waitForFinished(30000));
    QTRY_COMPARE(testsupport::ProcessesMentioning(sources.path()), QList<qint64>());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
