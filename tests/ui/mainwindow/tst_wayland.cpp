#include "ScreenPicture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The program on a Wayland session without XWayland: a headless compositor, no X display. Its
// window must show, drawn by Qt's Wayland platform plugin.
class TestWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowShows();

private:
    // What the compositor shows below its panel (whose clock changes), on a coarse grid; a null
    // picture when the screenshot failed.
    QImage Screen();
    // The desktop once the shell has drawn it: not black, and the same twice in a row.
    QImage SettledScreen();
    QProcessEnvironment SessionEnvironment() const;

    QTemporaryDir m_dir;
    QProcess m_compositor;
    QString m_socket;
};

QProcessEnvironment TestWayland::SessionEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM"); // Qt chooses as on a user's session
    env.insert("XDG_SESSION_TYPE", "wayland");
    env.insert("XDG_RUNTIME_DIR", m_dir.filePath("runtime"));
    env.insert("WAYLAND_DISPLAY", m_socket);
    return env;
}

void TestWayland::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(!QStandardPaths::findExecutable("weston").isEmpty(), "weston is not installed");
    QVERIFY(QDir().mkpath(m_dir.filePath("runtime")));
    QVERIFY(QFile::setPermissions(m_dir.filePath("runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(m_dir.filePath("shots")));
    m_socket = QStringLiteral("kesra-test-%1").arg(QCoreApplication::applicationPid());
    m_compositor.setProcessEnvironment(SessionEnvironment());
    m_compositor.setStandardInputFile(QProcess::nullDevice());
    m_compositor.setStandardOutputFile(m_dir.filePath("weston.log"));
    m_compositor.setStandardErrorFile(m_dir.filePath("weston.log"));
    // The software renderer, so that screenshots can be taken (--debug allows them).
    m_compositor.start("weston",
                       {"--backend=headless-backend.so", "--use-pixman", "--debug", "--idle-time=0",
                        "--width=1280", "--height=800", "--socket=" + m_socket});
    QVERIFY(m_compositor.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath("runtime/" + m_socket)), 20000);
}

void TestWayland::cleanupTestCase() {
    m_compositor.terminate();
    if (!m_compositor.waitForFinished(10000))
        m_compositor.kill();
    m_compositor.waitForFinished(5000);
}

QImage TestWayland::Screen() {
    QDir shots(m_dir.filePath("shots"));
    QProcess p;
    p.setProcessEnvironment(SessionEnvironment());
    p.setWorkingDirectory(shots.path());
    p.setStandardInputFile(QProcess::nullDevice());
    p.start("weston-screenshooter");
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return {};
    QImage picture;
    for (const QString& name : shots.entryList({"*.png"}, QDir::Files)) {
        const QImage shot(shots.filePath(name));
        shots.remove(name);
        if (!shot.isNull())
            picture = shot.copy(0, 40, shot.width(), shot.height() - 40)
                          .scaled(32, 20, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
    }
    return picture;
}

QImage TestWayland::SettledScreen() {
    QImage last;
    for (int i = 0; i < 80; ++i) {
        const QImage now = Screen();
        QImage black(now.size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        if (!now.isNull() && testsupport::PictureDifference(now, black) > 5 &&
            testsupport::PictureDifference(now, last) < 1)
            return now;
        last = now;
        QTest::qWait(250);
    }
    return {};
}

void TestWayland::windowShows() {
    const QImage desktop = SettledScreen();
    QVERIFY2(!desktop.isNull(), "the compositor shows no desktop to take pictures of");

    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment env = SessionEnvironment();
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("HOME", config.path());
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardInputFile(QProcess::nullDevice());
    program.start(testsupport::ProgramFolder() + "KesraSoft");
    QVERIFY(program.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(program.state() != QProcess::Running ||
                                 testsupport::PictureDifference(Screen(), desktop) >
                                     testsupport::kOtherPicture,
                             30000);
    QVERIFY2(program.state() == QProcess::Running, program.readAllStandardError().constData());

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QByteArray errors = program.readAllStandardError();
    QVERIFY2(!errors.contains("platform plugin"), errors.constData());
}

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_wayland.moc"
