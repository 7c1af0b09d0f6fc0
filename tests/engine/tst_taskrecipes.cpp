#include "engine/TaskRecipes.h"

#include <QtTest>

// The two rules by which a profile name selects a profile: the main window's and the task
// page's. Each row gives what both rules choose, so where they part is plain to see.
class TestTaskRecipes : public QObject {
    Q_OBJECT
private slots:
    void profileNameSelects_data();
    void profileNameSelects();
};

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
    QTest::newRow("prefix from the second item")
        << QStringList{"MP4 HD", "AVI", "MP4 low"} << "MP4" << 0 << 2;
    QTest::newRow("prefix comes round to the first")
        << QStringList{"MP4 HD", "AVI"} << "mp4" << 0 << 0;
    QTest::newRow("no match") << shipped << "MOV" << -1 << -1;
    QTest::newRow("empty name, empty item") << QStringList{"AVI", "", "MP4"} << "" << 1 << 1;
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

QTEST_GUILESS_MAIN(TestTaskRecipes)
#include "tst_taskrecipes.moc"
