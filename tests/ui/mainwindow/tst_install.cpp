#include "MediaCheck.h"
#include "ProgramSupport.h"
#include "TestSupport.h"
#include "X11Program.h"
#include "app/ConfigSet.h"
#include "platform/Folders.h"
#include "platform/PrivateProfile.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <unistd.h>

// `cmake --install` into a temporary prefix, as a user or a packager would, and the installed
// program started from its desktop entry and from a moved copy, with the source and build trees
// out of its sight.
class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void programFolder();
    void launcher();
    void registryDefault();
    void desktopEntry();
    void icons();
    void destdir();
    void runsInstalled_data();
    void runsInstalled();

private:
    // Runs a program to its end; its standard output, or a failure with its error output.
    bool Run(const QString& program, const QStringList& args, QString* out = nullptr,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    bool Install(const QString& prefix, const QString& destdir = {});
    static bool IsElf(const QString& path);
    // What a symbolic link holds, as written (relative or not).
    static QString LinkText(const QString& link);
    QString DesktopValue(const QString& key) const;
    // Runs the command in a mount namespace where the source and build trees are empty folders
    // (only root may make one; others run it as it is).
    bool StartHidden(const QStringList& command, const QProcessEnvironment& env);

    static constexpr const char* kAppId = "kesra-dod-adov-adedorova";
    QTemporaryDir m_dir;
    QString m_build;
    QString m_prefix;
    QString m_programFolder;
    QString m_desktop;
    QString m_clip;
    QProcess m_starter;
    qint64 m_program = 0;
};

bool TestInstall::Run(const QString& program, const QStringList& args, QString* out,
                      const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << program << args.join(u' ') << "failed:" << p.errorString()
                             << p.readAllStandardError();
        return false;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

bool TestInstall::IsElf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF");
}

QString TestInstall::LinkText(const QString& link) {
    char target[4096] = {};
    if (::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1) <= 0)
        return {};
    return QFile::decodeName(target);
}

bool TestInstall::Install(const QString& prefix, const QString& destdir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!destdir.isEmpty())
        env.insert(QStringLiteral("DESTDIR"), destdir);
    return Run(QStringLiteral("cmake"), {"--install", m_build, "--prefix", prefix}, nullptr, env);
}

void TestInstall::initTestCase() {
    testsupport::StartProgram();
    QVERIFY(m_dir.isValid());
    m_build = QDir::cleanPath(QStringLiteral(KESRA_PROGRAM_DIR "/.."));
    // Blanks in the prefix: the entry's command line and the program's folder must cope.
    m_prefix = m_dir.filePath("pre fix");
    QVERIFY(Install(m_prefix));
    m_programFolder = m_prefix + QStringLiteral("/lib/%1/").arg(kAppId);
    m_desktop = m_prefix + QStringLiteral("/share/applications/%1.desktop").arg(kAppId);
    m_clip = m_dir.filePath("my clip.mp4");
    QVERIFY(testsupport::MakeClip(m_clip, 2));
}

void TestInstall::cleanup() {
    if (m_program > 0) {
        ::kill(pid_t(m_program), SIGKILL);
        m_program = 0;
    }
    m_starter.kill();
    m_starter.waitForFinished(5000);
    QTRY_VERIFY(testsupport::ProcessesMentioning(m_dir.path()).isEmpty());
}

// Everything the build lays out in its program folder is installed, byte for byte.
void TestInstall::programFolder() {
    const QString built = testsupport::ProgramFolder();
    int files = 0, stripped = 0;
    QDirIterator it(built, QDir::Files | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(built).relativeFilePath(path);
        if (rel.endsWith(QLatin1String("/stamp")))
            continue; // a build step's marker
        const QFileInfo original(path);
        const QFileInfo installed(m_programFolder + rel);
        QVERIFY2(installed.exists() || installed.isSymLink(), qPrintable(rel + " is missing"));
        if (original.isSymLink()) {
            QCOMPARE(installed.canonicalFilePath(), original.canonicalFilePath());
        } else if (IsElf(path)) {
            // Stripped: the symbols and debugging sections stay in the build tree.
            const QByteArray bytes = testsupport::ReadBytes(installed.filePath());
            QVERIFY2(IsElf(installed.filePath()) && !bytes.contains(".debug_info") &&
                         !bytes.contains(".symtab"),
                     qPrintable(rel + " is not stripped"));
            QVERIFY2(installed.size() < original.size(), qPrintable(rel));
            ++stripped;
        } else {
            QVERIFY2(testsupport::ReadBytes(installed.filePath()) == testsupport::ReadBytes(path),
                     qPrintable(rel + " differs"));
            if (!rel.endsWith(QLatin1String(".so"))) // a library is installed without x bits
                QCOMPARE(installed.isExecutable(), original.isExecutable());
        }
        ++files;
    }
    QVERIFY(files > 0);
    QCOMPARE(stripped, 3); // KesraSoft, rovezovav, libpreview.so
    QVERIFY(QFileInfo(m_programFolder + "Lang/English.ini").isFile());
    QVERIFY(QFileInfo(m_programFolder + "profile.ini").isFile());
    QVERIFY(QFileInfo(m_programFolder + "rovezovav").isExecutable());
}

// bin/KesraSoft reaches the program through a relative link, so the prefix may move.
void TestInstall::launcher() {
    const QString command = m_prefix + QStringLiteral("/bin/KesraSoft");
    const QFileInfo link(command);
    QVERIFY(link.isSymLink());
    QCOMPARE(QFile::symLinkTarget(command),
             QFileInfo(m_programFolder + "KesraSoft").canonicalFilePath());
    char target[4096] = {};
    QVERIFY(::readlink(QFile::encodeName(command).constData(), target, sizeof target - 1) > 0);
    QVERIFY2(!QDir::isAbsolutePath(QFile::decodeName(target)), target);
}

// The version and site the About box shows come from the installed registry default.
void TestInstall::registryDefault() {
    QString cache;
    QVERIFY(QFileInfo(m_build + "/CMakeCache.txt").isFile());
    cache = QString::fromUtf8(testsupport::ReadBytes(m_build + "/CMakeCache.txt"));
    const QRegularExpression versionLine(QStringLiteral("^CMAKE_PROJECT_VERSION:\\w+=(.+)$"),
                                         QRegularExpression::MultilineOption);
    const QString version = versionLine.match(cache).captured(1).trimmed();
    QVERIFY(!version.isEmpty());

    platform::Folders::SetProgramFolder(m_programFolder);
    g_ConfigSet.Init();
    QCOMPARE(g_ConfigSet.m_strVersion, version);
    QVERIFY2(g_ConfigSet.m_strSiteUrl.startsWith(QLatin1String("https://")),
             qPrintable(g_ConfigSet.m_strSiteUrl));
    platform::Folders::SetProgramFolder(testsupport::ProgramFolder());
}

QString TestInstall::DesktopValue(const QString& key) const {
    return platform::GetPrivateProfileString(QStringLiteral("Desktop Entry"), key, QString(),
                                             m_desktop);
}

void TestInstall::desktopEntry() {
    QString out;
    QVERIFY2(Run(QStringLiteral("desktop-file-validate"), {m_desktop}, &out),
             "desktop-file-validate (package desktop-file-utils) rejects the entry");
    QVERIFY2(out.trimmed().isEmpty(), qPrintable(out)); // no hints either
    QCOMPARE(DesktopValue("Type"), QStringLiteral("Application"));
    // The command quoted for the blank in the prefix; %F: a file manager passes every file.
    QCOMPARE(DesktopValue("Exec"), u'"' + m_prefix + QStringLiteral("/bin/KesraSoft\" %F"));
    const QStringList types = DesktopValue("MimeType").split(u';', Qt::SkipEmptyParts);
    for (const char* type : {"video/mp4", "video/x-matroska", "video/x-msvideo", "video/mpeg",
                             "video/quicktime", "video/x-flv", "video/x-ms-wmv"})
        QVERIFY2(types.contains(QLatin1String(type)), type);
    QCOMPARE(DesktopValue("Icon"), QLatin1String(kAppId));
}

void TestInstall::icons() {
    const QString themed = m_prefix + QStringLiteral("/share/icons/hicolor/");
    QVERIFY(QFileInfo(themed + QStringLiteral("scalable/apps/%1.svg").arg(kAppId)).isFile());
    for (int side : {16, 32, 48, 64, 128, 256}) {
        const QString png = themed + QStringLiteral("%1x%1/apps/%2.png").arg(side).arg(kAppId);
        const QImage image(png);
        QVERIFY2(!image.isNull(), qPrintable(png));
        QCOMPARE(image.size(), QSize(side, side));
    }
}

// A packager's staged install: files under DESTDIR, paths inside them without it.
void TestInstall::destdir() {
    const QString stage = m_dir.filePath("stage");
    QVERIFY(Install(QStringLiteral("/usr"), stage));
    QVERIFY(QFileInfo(stage + "/usr/lib/kesra-dod-adov-adedorova/KesraSoft").isExecutable());
    QVERIFY(QFileInfo(stage + "/usr/lib/kesra-dod-adov-adedorova/registry-default.json").isFile());
    QCOMPARE(QFileInfo(stage + "/usr/bin/KesraSoft").canonicalFilePath(),
             QFileInfo(stage + "/usr/lib/kesra-dod-adov-adedorova/KesraSoft").canonicalFilePath());
    const QString entry = stage + QStringLiteral("/usr/share/applications/%1.desktop").arg(kAppId);
    QCOMPARE(platform::GetPrivateProfileString(QStringLiteral("Desktop Entry"),
                                               QStringLiteral("Exec"), QString(), entry),
             QStringLiteral("/usr/bin/KesraSoft %F"));
    // Within /usr the player is a relative link to ffplay: it stays right wherever /usr is
    // mounted or staged. From the temporary prefix it has to be absolute.
    const QString ffplay = QStandardPaths::findExecutable(QStringLiteral("ffplay"));
    if (ffplay.startsWith(QLatin1String("/usr/"))) {
        const QString player = stage + "/usr/lib/kesra-dod-adov-adedorova/Vuvudazezeda";
        QCOMPARE(LinkText(player), QStringLiteral("../..") + ffplay.mid(4));
        QCOMPARE(LinkText(m_programFolder + "Vuvudazezeda"), ffplay);
    }
}

bool TestInstall::StartHidden(const QStringList& command, const QProcessEnvironment& env) {
    QStringList args;
    if (::geteuid() == 0) {
        QStringList hidden{QDir::cleanPath(QStringLiteral(KESRA_SOURCE_DIR))};
        if (!m_build.startsWith(hidden.first() + u'/'))
            hidden << m_build;
        args << "--mount"
             << "--propagation"
             << "private"
             << "sh"
             << "-ec"
             << "while [ \"$1\" != -- ]; do mount -t tmpfs tmpfs \"$1\"; shift; done; shift; "
                "exec \"$@\""
             << "sh" << hidden << "--";
    } else {
        qWarning("Not root: the installed program runs with the build tree in sight");
    }
    m_starter.setProcessEnvironment(env);
    m_starter.setProcessChannelMode(QProcess::ForwardedChannels);
    m_starter.setStandardInputFile(QProcess::nullDevice());
    if (args.isEmpty())
        m_starter.start(command.first(), command.mid(1));
    else
        m_starter.start(QStringLiteral("unshare"), args + command);
    return m_starter.waitForStarted(10000);
}

void TestInstall::runsInstalled_data() {
    QTest::addColumn<bool>("moved");
    QTest::newRow("Open With, from the desktop entry") << false;
    QTest::newRow("bin/KesraSoft of a moved copy, the first place gone") << true;
}

// The installed program starts with a file as a file manager hands it over, shows its window
// with its languages, reads its profiles and converts with its own encoder.
void TestInstall::runsInstalled() {
    QFETCH(bool, moved);
    testsupport::PrivateXServer x(QStringLiteral("1280x800"));
    QVERIFY(!x.Display().isEmpty());
    QTemporaryDir user;
    QVERIFY(user.isValid());
    QVERIFY(QDir().mkpath(user.filePath("home")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", user.filePath("home"));
    env.insert("XDG_CONFIG_HOME", user.filePath("config"));
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");

    QString prefix = m_prefix;
    QString away;
    if (moved) {
        prefix = m_dir.filePath("elsewhere/copy");
        QVERIFY(QDir().mkpath(m_dir.filePath("elsewhere")));
        QVERIFY(Run(QStringLiteral("cp"), {"-a", m_prefix, prefix}));
        away = m_prefix + QStringLiteral(".away");
        QVERIFY(QDir().rename(m_prefix, away));
    }
    const auto restore = qScopeGuard([&] {
        if (!away.isEmpty())
            QDir().rename(away, m_prefix);
    });
    const QStringList command =
        moved ? QStringList{prefix + "/bin/KesraSoft", m_clip}
              : QStringList{QStringLiteral("gio"), QStringLiteral("launch"), m_desktop, m_clip};
    QVERIFY(StartHidden(command, env));

    const testsupport::ShownWindow window =
        testsupport::FindShownWindow({"--name", "^Kesra DOD ADOV Adedorova$"}, x.Display());
    QVERIFY2(window.pid > 0, "the installed program shows no window");
    m_program = window.pid;
    const QString proc = QStringLiteral("/proc/%1/").arg(window.pid);
    QCOMPARE(QFile::symLinkTarget(proc + "exe"),
             QFileInfo(prefix + "/lib/kesra-dod-adov-adedorova/KesraSoft").canonicalFilePath());
    if (::geteuid() == 0)
        QVERIFY(QDir(proc + "root" + QStringLiteral(KESRA_SOURCE_DIR))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());

    // Its languages: the first start switches to English and records it.
    const QString ini = user.filePath("config/kesra-dod-adov-adedorova/KesraSoft.ini");
    QTRY_COMPARE(platform::GetPrivateProfileString("SYSTEM", "DefauitLan", QString(), ini),
                 QStringLiteral("English.ini"));
    // Its profiles and encoder: Convert All makes the first profile's MP4.
    QTest::qWait(500);
    QVERIFY(testsupport::ClickAt(
        testsupport::ControlOnScreen(window.rect, CKesraSoftwareDlg::IDC_CONVERT_ALL).center(),
        x.Display()));
    const QString output = user.filePath("home/Videos/my clip.mp4");
    QTRY_VERIFY_WITH_TIMEOUT(mediacheck::Probe(output).Duration() > 1.5, 60000);
    QCOMPARE(mediacheck::Probe(output).Size(), QStringLiteral("320x240"));

    QCOMPARE(::kill(pid_t(window.pid), SIGTERM), 0);
    QTRY_VERIFY_WITH_TIMEOUT(testsupport::ProcessesMentioning(prefix).isEmpty(), 10000);
    m_program = 0;
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
