#include "TestSupport.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QThread>
#include <QtTest>
#include <memory>

class TestListCtrlEx : public QObject {
    Q_OBJECT
    std::unique_ptr<CListCtrlEx> m_list;

    QModelIndex Cell(int row, int column) const { return m_list->model()->index(row, column); }
    QRect ExpectedBar(int row) const {
        return m_list->visualRect(Cell(row, 3)).adjusted(2, 2, -3, -2);
    }
    void StartBar(int row, int pos) {
        m_list->m_nProgressItem = row;
        m_list->m_nProgressPos = pos;
        m_list->m_bShowProgress = 1;
        m_list->UpdateProgress();
    }
    void EndBar() {
        m_list->m_bShowProgress = 0;
        m_list->HideProgress();
    }
    QImage Shot() const { return m_list->viewport()->grab().toImage(); }

    // True when every pixel that differs between a and b lies inside `inside`, and at least
    // one differs.
    static bool DiffersOnlyInside(const QImage& a, const QImage& b, const QRect& inside) {
        bool any = false;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    if (!inside.contains(x, y)) {
                        qWarning("differs at %d,%d outside %d,%d %dx%d", x, y, inside.x(),
                                 inside.y(), inside.width(), inside.height());
                        return false;
                    }
                    any = true;
                }
        return any;
    }

private slots:
    void initTestCase() { testsupport::UseTemporaryUserFolder(); }
    void init();
    void cleanup() { m_list.reset(); }

    void colours_data();
    void colours();
    void minusOneKeepsColour();
    void coloursMoveWithTheirRows();
    void coloursArePainted();
    void readableOnDarkBase();

    void progressStates_data();
    void progressStates();
    void progressStaysInItsCell();
    void progressOnGuiThreadIsDirect();
    void noProgressBeforeInit();

    void hiddenIdColumn();
    void neverSorted();
    void selection();
};

void TestListCtrlEx::init() {
    m_list = std::make_unique<CListCtrlEx>();
    const char* heads[] = {"Name", "Size", "Folder", "Status", "Output", "Profile", "Parameters"};
    for (int c = 0; c < 7; ++c)
        m_list->InsertColumn(c, QString::fromLatin1(heads[c]),
                             c == 3 ? Qt::AlignHCenter : Qt::AlignLeft, 90);
    m_list->InsertColumn(COL_ID, QString(), Qt::AlignLeft, 0);
    for (int r = 0; r < 40; ++r) {
        QCOMPARE(m_list->InsertItem(r, QStringLiteral("clip%1.mp4").arg(r)), r);
        m_list->SetItemText(r, 1, QStringLiteral("%1KB").arg(r * 100));
        m_list->SetItemTaskId(r, r + 1);
    }
    m_list->InitProgress(3);
    m_list->resize(420, 260);
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void TestListCtrlEx::colours_data() {
    QTest::addColumn<int>("text");
    QTest::addColumn<int>("bk");
    QTest::addColumn<QColor>("expectedText");
    // Red is the low byte: 0xFF0000 is blue, 0x000080 dark red.
    QTest::newRow("running") << 0x93B129 << -1 << QColor(0x29, 0xB1, 0x93);
    QTest::newRow("completed") << 0x808080 << -1 << QColor(0x80, 0x80, 0x80);
    QTest::newRow("failed") << 0xFF0000 << -1 << QColor(0, 0, 0xFF);
    QTest::newRow("own settings") << 0x000080 << -1 << QColor(0x80, 0, 0);
    QTest::newRow("with background") << 0x000000 << 0x00FFFF << QColor(0, 0, 0);
}

void TestListCtrlEx::colours() {
    QFETCH(int, text);
    QFETCH(int, bk);
    QFETCH(QColor, expectedText);
    m_list->SetItemColor(5, text, bk);
    QCOMPARE(m_list->GetItemTextColor(5), text);
    QCOMPARE(m_list->GetItemBkColor(5), bk);
    QCOMPARE(CListCtrlEx::ColorFromRef(text), expectedText);
    QCOMPARE(m_list->GetItemTextColor(4), -1); // neighbours untouched
    QCOMPARE(m_list->GetItemTextColor(6), -1);
}

void TestListCtrlEx::minusOneKeepsColour() {
    m_list->SetItemColor(3, 0x808080, 0x00FF00);
    m_list->SetItemColor(3, -1, -1);
    QCOMPARE(m_list->GetItemTextColor(3), 0x808080);
    QCOMPARE(m_list->GetItemBkColor(3), 0x00FF00);
    m_list->SetItemColor(3, 0xFF0000, -1);
    QCOMPARE(m_list->GetItemTextColor(3), 0xFF0000);
    QCOMPARE(m_list->GetItemBkColor(3), 0x00FF00);
    m_list->SetItemColor(3, -1, 0x0000FF);
    QCOMPARE(m_list->GetItemTextColor(3), 0xFF0000);
    QCOMPARE(m_list->GetItemBkColor(3), 0x0000FF);
}

void TestListCtrlEx::coloursMoveWithTheirRows() {
    // A finished row's grey must not pass to the row that takes its place.
    m_list->SetItemColor(1, 0x808080, -1);
    m_list->SetItemColor(2, 0x000080, -1);
    QVERIFY(m_list->DeleteItem(1));
    QCOMPARE(m_list->GetItemTextColor(1), 0x000080);
    QCOMPARE(m_list->GetItemText(1, 0), QStringLiteral("clip2.mp4"));
    QCOMPARE(m_list->GetItemTextColor(2), -1);
    m_list->InsertItem(0, QStringLiteral("new.mp4"));
    QCOMPARE(m_list->GetItemTextColor(0), -1);
    QCOMPARE(m_list->GetItemTextColor(2), 0x000080);
    m_list->DeleteAllItems();
    m_list->InsertItem(0, QStringLiteral("again.mp4"));
    QCOMPARE(m_list->GetItemTextColor(0), -1);
}

void TestListCtrlEx::coloursArePainted() {
    m_list->SetItemColor(1, 0x000080, 0x00FF00); // dark red text on green
    const QImage img = Shot();
    const QRect cell = m_list->visualRect(Cell(1, 0));
    QCOMPARE(img.pixelColor(cell.right() - 2, cell.center().y()), QColor(0, 0xFF, 0));
    bool redText = false;
    for (int y = cell.top(); y <= cell.bottom() && !redText; ++y)
        for (int x = cell.left(); x <= cell.right() && !redText; ++x)
            redText = img.pixelColor(x, y) == QColor(0x80, 0, 0);
    QVERIFY(redText);
    // Row 3 has no colours: the list's own base colour.
    const QRect plain = m_list->visualRect(Cell(3, 0));
    QCOMPARE(img.pixelColor(plain.right() - 2, plain.center().y()),
             m_list->palette().color(QPalette::Base));
}

void TestListCtrlEx::readableOnDarkBase() {
    QPalette dark = m_list->palette();
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xea, 0xea, 0xea));
    m_list->setPalette(dark);
    m_list->SetItemColor(0, 0x000000, -1); // black text of a waiting row
    const QImage img = Shot();
    const QRect cell = m_list->visualRect(Cell(0, 0));
    int brightest = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            brightest = std::max(brightest, img.pixelColor(x, y).lightness());
    QVERIFY2(brightest > 200, qPrintable(QString::number(brightest)));
}

void TestListCtrlEx::progressStates_data() {
    QTest::addColumn<QList<int>>("positions");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("shown");
    QTest::newRow("new row shows no bar") << QList<int>{0} << false << 0;
    QTest::newRow("first percentage") << QList<int>{0, 1} << true << 1;
    QTest::newRow("running") << QList<int>{0, 10, 55} << true << 55;
    QTest::newRow("100 keeps last value") << QList<int>{0, 40, 100} << true << 40;
    QTest::newRow("above 100 keeps last value") << QList<int>{40, 250} << true << 40;
    QTest::newRow("negative keeps last value") << QList<int>{40, -3} << true << 40;
    QTest::newRow("only out of range") << QList<int>{100, -1} << false << 0;
}

void TestListCtrlEx::progressStates() {
    QFETCH(QList<int>, positions);
    QFETCH(bool, visible);
    QFETCH(int, shown);
    m_list->m_nProgressItem = 2;
    m_list->m_bShowProgress = 1;
    for (int pos : positions) {
        m_list->m_nProgressPos = pos;
        m_list->UpdateProgress();
    }
    QCOMPARE(m_list->IsProgressVisible(), visible);
    if (visible)
        QCOMPARE(m_list->ProgressBarPos(), shown);
    // Row end: flag off, bar gone.
    m_list->m_bShowProgress = 0;
    m_list->HideProgress();
    QVERIFY(!m_list->IsProgressVisible());
    m_list->m_bShowProgress = 1;
    m_list->m_nProgressPos = 30;
    m_list->UpdateProgress();
    m_list->m_bShowProgress = 0;
    m_list->UpdateProgress(); // the flag alone hides it too
    QVERIFY(!m_list->IsProgressVisible());
}

void TestListCtrlEx::progressStaysInItsCell() {
    const int row = 30; // below the first screen
    StartBar(row, 45);
    EndBar();
    auto check = [&](const char* step) {
        const QImage without = Shot();
        StartBar(row, 45);
        const QImage with = Shot();
        const QRect cell = m_list->visualRect(Cell(row, 3));
        QVERIFY2(m_list->viewport()->rect().intersects(cell), step);
        QCOMPARE(m_list->LastPaintedProgressRect(), ExpectedBar(row));
        QCOMPARE(m_list->ProgressBarRect(), ExpectedBar(row));
        QVERIFY2(cell.contains(m_list->LastPaintedProgressRect()), step);
        QVERIFY2(DiffersOnlyInside(without, with, cell), step);
        EndBar();
    };
    m_list->scrollTo(Cell(row, 3));
    check("scrolled down");
    m_list->horizontalScrollBar()->setValue(m_list->horizontalScrollBar()->maximum() / 3);
    check("scrolled sideways");
    m_list->setColumnWidth(2, 140); // a column left of the status column grows
    m_list->scrollTo(Cell(row, 3));
    check("column left of it resized");
    m_list->setColumnWidth(3, 60);
    check("its own column resized");
    m_list->resize(600, 330);
    QCoreApplication::processEvents();
    m_list->scrollTo(Cell(row, 3));
    check("window resized");
    // Scrolled out of sight: nothing of it is painted.
    m_list->scrollTo(Cell(0, 0));
    m_list->horizontalScrollBar()->setValue(0);
    QVERIFY(!m_list->viewport()->rect().intersects(m_list->visualRect(Cell(row, 3))));
    const QImage without = Shot();
    StartBar(row, 45);
    QCOMPARE(Shot(), without);
}

void TestListCtrlEx::progressOnGuiThreadIsDirect() {
    // No event loop runs here: a queued call would not happen (or would dead-lock).
    StartBar(1, 20);
    QVERIFY(m_list->IsProgressVisible());
    QCOMPARE(m_list->ProgressBarPos(), 20);
    m_list->SetItemColor(1, 0x808080, -1);
    QCOMPARE(m_list->GetItemTextColor(1), 0x808080);
    m_list->HideProgress();
    QVERIFY(!m_list->IsProgressVisible());
}

void TestListCtrlEx::noProgressBeforeInit() {
    CListCtrlEx list;
    list.InsertColumn(0, QStringLiteral("a"), Qt::AlignLeft, 50);
    list.InsertItem(0, QStringLiteral("x"));
    list.m_nProgressItem = 0;
    list.m_nProgressPos = 50;
    list.m_bShowProgress = 1;
    list.UpdateProgress();
    QVERIFY(!list.IsProgressVisible());
    QVERIFY(list.ProgressBarRect().isNull());
    // Rows that do not exist never crash.
    list.SetItemColor(99, 0x808080, -1);
    QVERIFY(!list.SetItemText(99, 0, QStringLiteral("y")));
    QVERIFY(!list.SetItemText(0, 5, QStringLiteral("y")));
    QCOMPARE(list.GetItemText(99, 0), QString());
    QVERIFY(!list.DeleteItem(-1));
}

void TestListCtrlEx::hiddenIdColumn() {
    QVERIFY(m_list->isColumnHidden(COL_ID));
    QCOMPARE(m_list->GetItemText(9, COL_ID), QStringLiteral("10"));
    QCOMPARE(m_list->GetItemTaskId(9), TaskId(10));
    QCOMPARE(m_list->FindTaskRow(10), 9);
    QCOMPARE(m_list->FindTaskRow(4711), -1);
    // Ids are 64 bits wide: past 16 and 32 bits they come back whole.
    for (const TaskId id : {TaskId(65536), (TaskId(1) << 31) + 5, (TaskId(1) << 40) + 1}) {
        m_list->SetItemTaskId(9, id);
        QCOMPARE(m_list->GetItemTaskId(9), id);
    }
    m_list->SetItemText(9, COL_ID, QStringLiteral("abc"));
    QCOMPARE(m_list->GetItemTaskId(9), TaskId(0));
    const int row = m_list->InsertItem(40, QStringLiteral("no id yet.mp4"));
    QCOMPARE(m_list->GetItemTaskId(row), TaskId(0));
    // Nothing of the id column is on screen, even scrolled to the far right.
    m_list->horizontalScrollBar()->setValue(m_list->horizontalScrollBar()->maximum());
    QVERIFY(m_list->visualRect(Cell(0, COL_ID)).isEmpty());
}

void TestListCtrlEx::neverSorted() {
    // Names in an order that any sort would change.
    m_list->DeleteAllItems();
    const QStringList names{QStringLiteral("c.mp4"), QStringLiteral("a.mp4"),
                            QStringLiteral("b.mp4")};
    for (const QString& n : names)
        m_list->InsertItem(m_list->GetItemCount(), n);
    QHeaderView* header = m_list->horizontalHeader();
    QVERIFY(!m_list->isSortingEnabled());
    QVERIFY(!header->sectionsClickable());
    for (int click = 0; click < 2; ++click)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QVERIFY(!header->isSortIndicatorShown());
    for (int r = 0; r < names.size(); ++r)
        QCOMPARE(m_list->GetItemText(r, 0), names[r]);
}

void TestListCtrlEx::selection() {
    QCOMPARE(m_list->GetSelectedCount(), 0);
    QCOMPARE(m_list->GetLastSelectedItem(), -1);
    m_list->SetItemSelected(12, true);
    m_list->SetItemSelected(3, true);
    QCOMPARE(m_list->GetSelectedItems(), (QList<int>{3, 12}));
    QCOMPARE(m_list->GetLastSelectedItem(), 12);
    QVERIFY(m_list->IsItemSelected(12));
    QVERIFY(!m_list->IsItemSelected(4));
    m_list->SetItemSelected(12, false);
    QCOMPARE(m_list->GetSelectedCount(), 1);
    QCOMPARE(m_list->GetLastSelectedItem(), 3);
    m_list->SelectAllItems();
    QCOMPARE(m_list->GetSelectedCount(), 40);
    QCOMPARE(m_list->GetLastSelectedItem(), 39);
    // A click selects whole rows.
    m_list->clearSelection();
    const QRect cell = m_list->visualRect(Cell(2, 1));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(m_list->GetSelectedItems(), (QList<int>{2}));
    QVERIFY(m_list->selectionModel()->isSelected(Cell(2, 6)));
}

QTEST_MAIN(TestListCtrlEx)
#include "tst_listctrlex.moc"
