#include "ScratchMount.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "engine/OutputNaming.h"
#include "engine/PartialOutput.h"
#include "engine/RunLog.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <thread>

class TestOutputNaming : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QStringList m_boxes;
    QString Root() const { return m_dir.path() + u'/'; }

private slots:
    void init() {
        m_boxes.clear();
        platform::SetMessageBoxHandler([this](const QString& t, const QString&, int, int) {
            m_boxes << t;
            return int(platform::IDOK);
        });
    }
    void extension_data();
    void extension();
    void createFolder_data();
    void createFolder();
    void createFolderFailures();
    void folderAndFileMessagesSayWhy_data();
    void folderAndFileMessagesSayWhy();
    void uniqueName_data();
    void uniqueName();
    void runLog();
    void runLogKeepsExistingFirstCharacterAndWholeLines();
    void runLogFailureToldOnce();
    void runLogFailureWithNobodyToTakeItIsTold();
};

void TestOutputNaming::extension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("ext");
    QTest::newRow("plain") << "/in/movie.AVI"
                           << "AVI";
    QTest::newRow("double") << "/a/b.tar.gz"
                            << "gz";
    QTest::newRow("dot only in folder") << "/clips.old/movie"
                                        << "";
    QTest::newRow("none") << "/a/b"
                          << "";
    QTest::newRow("hidden file") << "/a/.mkv"
                                 << "mkv";
}

void TestOutputNaming::extension() {
    QFETCH(QString, path);
    QFETCH(QString, ext);
    QCOMPARE(GetFileExtension(path), ext);
}

void TestOutputNaming::createFolder_data() {
    QTest::addColumn<QString>("rel");
    QTest::addColumn<QString>("expectedRel");
    QTest::addColumn<QString>("mustExist");
    QTest::newRow("nested") << "a/b/c"
                            << "a/b/c"
                            << "a/b/c";
    QTest::newRow("trailing slash kept") << "new/"
                                         << "new/"
                                         << "new";
    QTest::newRow("double separators collapse") << "x//y"
                                                << "x/y"
                                                << "x/y";
    QTest::newRow("blank at level end dropped") << "My Videos /out"
                                                << "My Videos/out"
                                                << "My Videos/out";
    QTest::newRow("non-ascii and quotes") << "vidéos \"1\"/$x"
                                          << "vidéos \"1\"/$x"
                                          << "vidéos \"1\"/$x";
}

void TestOutputNaming::createFolder() {
    QFETCH(QString, rel);
    QFETCH(QString, expectedRel);
    QFETCH(QString, mustExist);
    // absolute paths keep their leading "/"
    Failure failure{QStringLiteral("left from before")};
    QCOMPARE(CreateFolderPath(Root() + rel, &failure), Root() + expectedRel);
    QVERIFY(QFileInfo(Root() + mustExist).isDir());
    QVERIFY(!failure);
    QVERIFY(m_boxes.isEmpty());
}

void TestOutputNaming::createFolderFailures() {
    // The caller is told, in an error box's words; the engine shows nothing itself.
    Failure failure;
    QCOMPARE(CreateFolderPath(QString(), &failure), QString());
    QCOMPARE(failure.text, QStringLiteral("Create  outPut file path  Failed!"));
    QCOMPARE(failure.icon, int(platform::MB_ICONERROR));
    QVERIFY(testsupport::WriteBytes(Root() + "afile", "x"));
    QCOMPARE(CreateFolderPath(Root() + "afile/sub", &failure), QString());
    // The level that failed and why follow.
    QCOMPARE(failure.text,
             QStringLiteral("Create  outPut file path %1afile/sub Failed!").arg(Root()) + u'\n' +
                 SubstituteText(LangText("@523"), {Root() + "afile", qt_error_string(ENOTDIR)}));
    // "%s" alone is substituted: other directives in a folder name stay text
    QCOMPARE(CreateFolderPath(Root() + "afile/%d%n", &failure), QString());
    QVERIFY(failure.text.section(u'\n', 0, 0).endsWith("afile/%d%n Failed!"));
    QVERIFY(m_boxes.isEmpty());
}

// A folder or a file that cannot be made says why: the system's reason, or, where the file system
// refuses a character of the name (":" on FAT, which the system calls only "Operation not
// permitted"), that character.
void TestOutputNaming::folderAndFileMessagesSayWhy_data() {
    QTest::addColumn<bool>("fat");
    QTest::addColumn<QString>("name"); // of the folder and of the file made there
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file system") << false << "clip" << qt_error_string(EROFS);
    QTest::newRow("a name FAT does not take")
        << true << "a:b?c:" << SubstituteText(LangText("@524"), {"\":\" \"?\""});
}

void TestOutputNaming::folderAndFileMessagesSayWhy() {
    QFETCH(bool, fat);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    using testsupport::ScratchMount;
    const ScratchMount mount(fat ? ScratchMount::Kind::Fat : ScratchMount::Kind::ReadOnly,
                             m_dir.path());
    if (mount.Path().isEmpty())
        QSKIP(qPrintable("no file system to try it on: " + mount.Why()));
    const QString folder = mount.Path() + u'/' + name;
    Failure failure;
    QCOMPARE(CreateFolderPath(folder + "/sub", &failure), QString());
    QCOMPARE(failure.text, "Create  outPut file path " + folder + "/sub Failed!\n" +
                               SubstituteText(LangText("@523"), {folder, reason}));
    QString why;
    QCOMPARE(MakeFolderPath(folder, &why), QString());
    QCOMPARE(why, folder + ": " + reason);

    // The file a row writes, in the mount's own folder.
    PartialOutput partial;
    QString error;
    QVERIFY(!partial.Create(mount.Path() + u'/' + name + ".mp4", &error));
    QCOMPARE(error, reason);
    // Finding out left nothing behind; a plain name is taken where the system can.
    QCOMPARE(QDir(mount.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    if (fat)
        QCOMPARE(MakeFolderPath(mount.Path() + "/plain", &why), mount.Path() + "/plain");
    QVERIFY(m_boxes.isEmpty());
}

void TestOutputNaming::uniqueName_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{} << "clip.avi"
                          << "clip.avi";
    QTest::newRow("skips taken") << QStringList{"clip.avi", "clip_0.avi"} << "clip.avi"
                                 << "clip_1.avi";
    QTest::newRow("no extension") << QStringList{"clip"} << "clip"
                                  << "clip_0";
    QTest::newRow("folder counts") << QStringList{"d.mp4/"} << "d.mp4"
                                   << "d_0.mp4";
    QTest::newRow("never name_0_1") << QStringList{"n_0.mp4", "n.mp4"} << "n.mp4"
                                    << "n_1.mp4";
    // A legal 255-byte source name whose output extension is longer: the name is cut, the
    // extension and the unique rule stay.
    const QString a252(252, u'a');
    QTest::newRow("255 bytes: .ts to .mp4")
        << QStringList{} << a252 + ".mp4" << a252.left(251) + ".mp4";
    QTest::newRow("255 bytes, taken")
        << QStringList{a252.left(251) + ".mp4"} << a252 + ".mp4" << a252.left(249) + "_0.mp4";
    QTest::newRow("255 bytes, two taken")
        << QStringList{a252.left(251) + ".mp4", a252.left(249) + "_0.mp4"} << a252 + ".mp4"
        << a252.left(249) + "_1.mp4";
    const QString e126 = QString(126, u'\u00e9'); // two bytes each
    QTest::newRow("cut at a whole character")
        << QStringList{} << e126 + ".mp4" << e126.left(125) + ".mp4";
    QString smiles; // four bytes and two UTF-16 units each
    for (int i = 0; i < 63; ++i)
        smiles += QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("never half a surrogate pair")
        << QStringList{} << smiles + ".mp4" << smiles.left(124) + ".mp4";
}

void TestOutputNaming::uniqueName() {
    QFETCH(QStringList, existing);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    for (const QString& e : existing) {
        if (e.endsWith(u'/'))
            QVERIFY(QDir().mkpath(root + e));
        else
            QVERIFY(testsupport::WriteBytes(root + e, "x"));
    }
    const QString unique = MakeUniqueFileName(root + path);
    QCOMPARE(unique, root + expected);
    QVERIFY2(testsupport::WriteBytes(unique, "x"), "the name can be written");
}

void TestOutputNaming::runLog() {
    const QString log = Root() + "run.log";
    WriteRunLogTo(log, QString(), "x");
    WriteRunLogTo(log, "debug_print_cmd", "x");
    WriteRunLogTo(log, "OTHER", "x");
    QVERIFY(!QFile::exists(log));
    WriteRunLogTo(log, "DEBUG_PRINT_CMD", QStringLiteral("rovezovav -i é"));
    WriteRunLogTo(log, "PRINT_CMD_NO_RUN", "second");
    const QByteArray bytes = testsupport::ReadBytes(log);
    QVERIFY(bytes.startsWith("\xFF\xFE"));
    QCOMPARE(bytes.count("\xFF\xFE"), 1);
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList lines = text.split("\r\n");
    QCOMPARE(lines.size(), 3);
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d rovezovav -i é$").match(lines[0]).hasMatch());
    QVERIFY(lines[1].endsWith(" second"));
}

void TestOutputNaming::runLogKeepsExistingFirstCharacterAndWholeLines() {
    const QString log = Root() + "old.log";
    QVERIFY(testsupport::WriteBytes(log, QByteArray("A\0B\0", 4)));
    SetRunLogTarget(log, "DEBUG_PRINT_CMD");
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t)
        threads << QThread::create([t] {
            for (int i = 0; i < 200; ++i)
                WriteRunLog(QStringLiteral("thread%1 line %2 ").arg(t).arg(i) + QString(100, u'z'));
        });
    for (QThread* th : threads)
        th->start();
    for (QThread* th : threads) {
        th->wait();
        delete th;
    }
    SetRunLogTarget(QString(), QString());
    const QByteArray bytes = testsupport::ReadBytes(log);
    QVERIFY(bytes.startsWith(QByteArray("A\0B\0", 4)));
    const QString text = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(bytes.constData() + 4), (bytes.size() - 4) / 2);
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 800);
    for (const QString& l : lines)
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d thread\\d line \\d+ z{100}$")
                     .match(l)
                     .hasMatch(),
                 qPrintable(l));
}

// A full disk fails every line (each probe's too): the failure is told once, and again only
// after a line was written in between.
void TestOutputNaming::runLogFailureToldOnce() {
    const QString good = Root() + "good.log";
    QStringList told;
    for (int i = 0; i < 3; ++i)
        told << WriteRunLogTo("/dev/full", "DEBUG_PRINT_CMD", "line").text;
    QCOMPARE(told, (QStringList{QStringLiteral("Error\u3000open Log file"), {}, {}}));
    QVERIFY(!WriteRunLogTo(good, "DEBUG_PRINT_CMD", "fits"));
    QVERIFY(WriteRunLogTo("/dev/full", "DEBUG_PRINT_CMD", "line"));
    QVERIFY(testsupport::ReadBytes(good).size() > 2);
    QVERIFY(m_boxes.isEmpty());
}

// The worker's and the probes' lines, whose callers take no failure back, hand it to the
// teller the widget layer installs, from their own thread; a caller that takes it gets it.
void TestOutputNaming::runLogFailureWithNobodyToTakeItIsTold() {
    const QString good = Root() + "good.log";
    QStringList told;
    SetFailureTeller([&told](const Failure& f) { told << f.text; });
    Failure taken;
    SetRunLogTarget(good, "DEBUG_PRINT_CMD");
    WriteRunLog("fits", &taken); // whatever failed before has been told
    QVERIFY(!taken);
    SetRunLogTarget("/dev/full", "DEBUG_PRINT_CMD");
    WriteRunLog("line", &taken);
    QCOMPARE(taken.text, QStringLiteral("Error\u3000open Log file"));
    QVERIFY(told.isEmpty());
    SetRunLogTarget(good, "DEBUG_PRINT_CMD");
    WriteRunLog("fits", &taken);
    QVERIFY(!taken);
    SetRunLogTarget("/dev/full", "DEBUG_PRINT_CMD");
    std::thread probe([] {
        WriteRunLog("line");
        WriteRunLog("line");
    });
    probe.join();
    SetRunLogTarget(QString(), QString());
    SetFailureTeller(nullptr);
    QCOMPARE(told, QStringList{QStringLiteral("Error\u3000open Log file")});
    QVERIFY(m_boxes.isEmpty());
}

QTEST_GUILESS_MAIN(TestOutputNaming)
#include "tst_outputnaming.moc"
