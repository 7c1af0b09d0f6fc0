/*
 * Table-driven tests for the profile-matching and row-output helpers. FindProfileIndex runs under
 * both match rules on every row of one table, so each row records both answers side by side.
 * ChooseRowOutput runs against real files made under a fresh temporary folder for each row, so the
 * expected paths in the table can stay relative. RetypedOutputPath is checked once per row on a
 * fixed path.
 */
#include "engine/TaskRecipes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// The two rules by which a profile name selects a profile: the main window's and the task
// page's. Each row gives what both rules choose, so where they part is plain to see.
class TestTaskRecipes : public QObject {
    Q_OBJECT
private slots:
    void profileNameSelects_data();
    void profileNameSelects();
    void rowOutput_data();
    void rowOutput();
};

// Columns window and page hold the index each rule returns, or -1 for none. The case rows show
// that the window rule takes the first case-insensitive hit, while the page rule prefers an
// exact-case one.
void TestTaskRecipes::profileNameSelects_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("page");
    const QStringList shipped{"MP4", "MP4 HD", "AVI"};
    QTest::newRow("whole name") << shipped << "MP4" << 0 << 0;
    QTest::newRow("whole name, other case") << shipped << "avi" << 2 << 2;
    QTest::newRow("exact case beats an earlier match")
        << QStringList{"mp4", "MP4"} << "MP4" << 0 << 1;
    // Both rules fall back to a prefix match, but they pick differently. The page rule looks from
    // index 1 on and comes back round to index 0 only when nothing later matches, as the next row
    // shows. The window rule takes the first prefix match.
    QTest::newRow("prefix from the second item")
        << QStringList{"MP4 HD", "AVI", "MP4 low"} << "MP4" << 0 << 2;
    QTest::newRow("prefix comes round to the first")
        << QStringList{"MP4 HD", "AVI"} << "mp4" << 0 << 0;
    QTest::newRow("no match") << shipped << "MOV" << -1 << -1;
    QTest::newRow("empty name, empty item") << QStringList{"AVI", "", "MP4"} << "" << 1 << 1;
    // This is where the two rules part: with no empty item, the window rule finds nothing, while
    // the page rule still answers 1.
    QTest::newRow("empty name, no empty item") << shipped << "" << -1 << 1;
    QTest::newRow("empty list") << QStringList{} << "MP4" << -1 << -1;
}

void TestTaskRecipes::profileNameSelects() {
    QFETCH(QStringList, names);
    QFETCH(QString, name);
    QFETCH(int, window);
    QFETCH(int, page);
    QCOMPARE(FindProfileIndex(names, name, ProfileMatch::WholeThenPrefix), window);
    QCOMPARE(FindProfileIndex(names, name, ProfileMatch::TaskPage), page);
}

// The one rule for where a starting row writes. Paths in the table are relative to a
// temporary folder; "taken.mp4" and "own/taken.mkv" exist, "afile" is a plain file.
void TestTaskRecipes::rowOutput_data() {
    QTest::addColumn<int>("useGlobal");
    QTest::addColumn<QString>("ownOutput");
    QTest::addColumn<QString>("destFolder");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<QString>("path"); // the output, or the folder that could not be made
    QTest::addColumn<bool>("global");
    // A global row ignores its own output. It writes the input's base name with the settings'
    // extension into the destination, so src/clip.avi becomes out/clip.mp4.
    QTest::newRow("global row") << 1 << "own/x.mkv" << "out" << true << "out/clip.mp4" << true;
    QTest::newRow("global row, new folder")
        << 1 << "" << "new/deeper" << true << "new/deeper/clip.mp4" << true;
    // With "." as the destination, the row writes into the root itself. rowOutput creates clip.mp4
    // there first, so the name actually chosen becomes clip_0.mp4.
    QTest::newRow("global row, name taken") << 1 << "" << "." << true << "clip.mp4" << true;
    QTest::newRow("own settings without an output of its own")
        << 0 << "" << "out" << true << "out/clip.mp4" << true;
    QTest::newRow("own output") << 0 << "own/x.mkv" << "out" << true << "own/x.mkv" << false;
    // own/taken.mkv already exists, so "_0" goes in before the extension.
    QTest::newRow("own output taken")
        << 0 << "own/taken.mkv" << "out" << true << "own/taken_0.mkv" << false;
    // The destination "afile" could not be used, but a row with its own output never looks at it.
    QTest::newRow("own output in a new folder")
        << 0 << "own2/x.mkv" << "afile" << true << "own2/x.mkv" << false;
    // afile is a plain file, so no folder can be made under it. The call fails, and out.path names
    // the folder that could not be made.
    QTest::newRow("destination under a file") << 1 << "" << "afile/sub" << false << "afile/sub"
                                              << true;
    QTest::newRow("own folder under a file")
        << 0 << "afile/own/x.mkv" << "out" << false << "afile/own" << false;
}

void TestTaskRecipes::rowOutput() {
    QFETCH(int, useGlobal);
    QFETCH(QString, ownOutput);
    QFETCH(QString, destFolder);
    QFETCH(bool, chosen);
    QFETCH(QString, path);
    QFETCH(bool, global);
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    for (const char* name : {"taken.mp4", "own/taken.mkv", "afile"}) {
        QDir().mkpath(QFileInfo(root + name).path());
        QFile f(root + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(root + "out");
    TaskRecord task;
    task.szInputPath = root + "src/clip.avi";
    task.bUseGlobal = useGlobal;
    // An empty column means the row has no output of its own: a null path, not the bare root.
    task.szOutputPath = ownOutput.isEmpty() ? QString() : root + ownOutput;
    // cleanPath turns "root/." into the root itself, so the "." row writes straight into it.
    const GlobalRowSettings settings{QDir::cleanPath(root + destFolder), "MP4", "summary", "mp4",
                                     " -vcodec libx264"};
    if (destFolder == ".")
        QFile(root + "clip.mp4").open(QIODevice::WriteOnly);
    RowOutput out;
    QString why;
    QCOMPARE(ChooseRowOutput(task, settings, &out, &why), chosen);
    // For the "." row, the table's path names the taken file; the name actually chosen carries
    // "_0".
    const QString expected = destFolder == "." && chosen ? root + "clip_0.mp4" : root + path;
    QCOMPARE(QDir::cleanPath(out.path), QDir::cleanPath(expected));
    QCOMPARE(out.global, global);
    // why is filled exactly when the choice fails, and left empty when it succeeds.
    QCOMPARE(why.isEmpty(), chosen);
    if (chosen && global) {
        QCOMPARE(out.options, settings.options);
        QCOMPARE(out.profile, QStringLiteral("MP4"));
        QCOMPARE(out.summary, QStringLiteral("summary"));
    }
    QCOMPARE(RetypedOutputPath(root + "own/x.mkv", "avi"), root + "own/x.avi");
}

QTEST_GUILESS_MAIN(TestTaskRecipes)
#include "tst_taskrecipes.moc"
