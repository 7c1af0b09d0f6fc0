// The task-list part on a bare list, as the window gives it one: what it tells the window
// while it changes rows, and what a deletion hands back.
#include "TestSupport.h"
#include "engine/TaskStore.h"
#include "ui/mainwindow/TaskListPart.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QtTest>
#include <memory>

using RowChange = TaskListPart::RowChange;
Q_DECLARE_METATYPE(TaskListPart::RowChange)

class TestTaskListPart : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<CListCtrlEx> m_list;
    std::unique_ptr<TaskListPart> m_part;
    int m_rowsAdded = 0;
    // What the part said it was doing each time the list signalled a selection change.
    QList<RowChange> m_seen;

    QString File(const QString& name) {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path))
            testsupport::WriteBytes(path, "not probed here");
        return path;
    }
    QStringList RowFiles() const {
        QStringList names;
        for (int r = 0; r < m_list->GetItemCount(); ++r)
            names << m_list->GetItemText(r, COL_NAME);
        return names;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rowChangesAreNamed_data();
    void rowChangesAreNamed();
    void deletionHandsBackRowsAndTasks();
};

void TestTaskListPart::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    QVERIFY(m_dir.isValid());
}

void TestTaskListPart::init() {
    m_list = std::make_unique<CListCtrlEx>();
    m_rowsAdded = 0;
    m_part = std::make_unique<TaskListPart>(TaskListPart::Host{
        .list = m_list.get(), .rowAdded = [this] { ++m_rowsAdded; }, .countsChanged = [] {}});
    m_part->CreateColumns(m_list->fontMetrics());
    m_list->show();
    QObject::connect(m_list.get(), &QTableWidget::itemSelectionChanged, this,
                     [this] { m_seen << m_part->Changing(); });
}

void TestTaskListPart::cleanup() {
    m_part->RemoveAllTasks();
    m_part.reset();
    m_list.reset();
    m_seen.clear();
}

void TestTaskListPart::rowChangesAreNamed_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<RowChange>("expected");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::newRow("adding") << "add" << RowChange::Adding
                            << QStringList{"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"};
    QTest::newRow("moving up") << "up" << RowChange::Moving
                               << QStringList{"b.mp4", "a.mp4", "d.mp4", "c.mp4"};
    QTest::newRow("moving down") << "down" << RowChange::Moving
                                 << QStringList{"a.mp4", "c.mp4", "b.mp4", "d.mp4"};
    QTest::newRow("deleting") << "delete" << RowChange::Deleting
                              << QStringList{"a.mp4", "c.mp4"};
}

// The window leaves the list's own selection signals alone while the part changes rows: each
// one comes while the part names the change it makes, and none is left named afterwards.
void TestTaskListPart::rowChangesAreNamed() {
    QFETCH(QString, change);
    QFETCH(RowChange, expected);
    QFETCH(QStringList, rowsAfter);
    QVERIFY(m_part->AddFiles({File("a.mp4"), File("b.mp4"), File("c.mp4"), File("d.mp4")})
                .isEmpty());
    QCOMPARE(m_rowsAdded, 4);
    m_list->clearSelection();
    m_list->SetItemSelected(1, true);
    m_list->SetItemSelected(3, true);
    m_seen.clear();

    if (change == "add") {
        m_part->AddFiles({File("e.mp4")});
    } else if (change == "up" || change == "down") {
        m_part->MoveSelected(change == "up" ? -1 : 1);
    } else {
        const TaskListPart::Removed removed = m_part->RemoveSelected();
        QCOMPARE(removed.rows, 2);
    }

    QCOMPARE(RowFiles(), rowsAfter);
    QVERIFY(!m_seen.isEmpty());
    for (const RowChange seen : std::as_const(m_seen))
        QCOMPARE(seen, expected);
    QCOMPARE(m_part->Changing(), RowChange::None);
}

// OnDelete counts every row that went and looks for the shown and the played task among the
// tasks; a deleted file may be added again.
void TestTaskListPart::deletionHandsBackRowsAndTasks() {
    m_part->AddFiles({File("a.mp4"), File("b.mp4")});
    const TaskId a = m_list->GetItemTaskId(0);
    const TaskId b = m_list->GetItemTaskId(1);
    // A row without a task (nothing the part made) goes too, and is counted.
    const int bare = m_list->InsertItem(m_list->GetItemCount(), QStringLiteral("bare"), QIcon());
    m_list->SelectAllItems();

    const TaskListPart::Removed removed = m_part->RemoveSelected();
    QCOMPARE(removed.rows, 3);
    QCOMPARE(bare, 2);
    QCOMPARE(removed.tasks, (QList<TaskId>{b, a})); // the lowest row first
    QCOMPARE(m_list->GetItemCount(), 0);
    QVERIFY(!g_TaskMap.Snapshot(a));
    QVERIFY(!g_TaskMap.Snapshot(b));
    QCOMPARE(m_part->RemoveSelected().rows, 0); // nothing selected: nothing goes

    m_rowsAdded = 0;
    QVERIFY(m_part->AddFile(File("a.mp4")));
    QCOMPARE(m_rowsAdded, 1);
    QVERIFY(!m_part->AddFile(File("a.mp4"))); // once it is there again, it is a duplicate
}

QTEST_MAIN(TestTaskListPart)
#include "tst_tasklistpart.moc"
