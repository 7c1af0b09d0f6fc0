// Text and marks as the user sees them, read from the screen of a real X server in every look:
// the task list's rows in each colour a task's state gives them, the property grid's colours
// and its current row in Details, and the focus mark of a read-only text box.
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "ScreenPicture.h"
#include "X11Program.h"
#include "app/Globals.h"
#include "engine/ProfileList.h"
#include "platform/gui/Contrast.h"
#include "platform/gui/Looks.h"
#include "ui/dialogs/DlgFileProperty.h"
#include "ui/dialogs/DlgGlbDetailSet.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"
#include "ui/widgets/TaskColumns.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using platform::kMinTextContrast;

QString Ratio(double r) {
    return QString::number(r, 'f', 2) + QStringLiteral(":1");
}

// The inside of a cell, clear of the grid lines and marks along its edges.
QRect Inside(const QRect& cell) {
    return cell.adjusted(3, 3, -3, -3);
}

// Waits (2 s at most) until `needed` pixels of the widget on the screen stand out by 3:1 from
// `before` (inside `area` when given); the number seen last.
int MarkShown(const QWidget* w, const QImage& before, int needed, const QRect& area = {}) {
    int pixels = 0;
    (void)QTest::qWaitFor(
        [&] {
            pixels = testsupport::MarkPixels(testsupport::WidgetPicture(w), before, area);
            return pixels >= needed;
        },
        2000);
    return pixels;
}

QString Pixels(int pixels, int needed) {
    return QStringLiteral("%1 pixels stand out by 3:1, %2 needed").arg(pixels).arg(needed);
}

} // namespace

class TestLegibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void rowTextReadable_data();
    void rowTextReadable();
    void gridReadableAndCurrentRowStandsOut_data();
    void gridReadableAndCurrentRowStandsOut();
    void textBoxShowsFocus_data();
    void textBoxShowsFocus();

private:
    void UseLook(int look);

    QTemporaryDir m_dir;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
};

void TestLegibility::initTestCase() {
    testsupport::StartProgramInEnglish();
    QVERIFY(m_dir.isValid());
    QVERIFY2(testsupport::Xdotool({"version"}), "xdotool is needed to give real keys");
    g_CommandLineFiles.clear();
    g_ConfigSet.SetSavedPath(m_dir.filePath("out"));
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->move(0, 0);
    m_dlg->show();
    m_dlg->OnInitDialog();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    // Nothing under the mouse.
    QVERIFY(testsupport::Xdotool({"mousemove", "1590", "990"}));
}

void TestLegibility::cleanupTestCase() {
    m_dlg.reset();
}

void TestLegibility::UseLook(int look) {
    m_dlg->OnCmdMsg(look);
    QCOMPARE(platform::CurrentLook(), look);
}

void TestLegibility::rowTextReadable_data() {
    QTest::addColumn<int>("look");
    for (int id : platform::LookIds())
        QTest::newRow(qPrintable(platform::LookName(id))) << id;
}

// A row on the global settings, one with its own, one being converted, a completed and a
// failed one: each one's texts read at 4.5:1 or more.
void TestLegibility::rowTextReadable() {
    QFETCH(int, look);
    UseLook(look);
    CListCtrlEx* list = TaskList(*m_dlg);
    if (list->GetItemCount() == 0) {
        QStringList files;
        for (const char* name : {"global.avi", "own.avi", "running.avi", "done.avi", "bad.avi"}) {
            files << m_dir.filePath(name);
            QVERIFY(testsupport::WriteBytes(files.last(), QByteArray(2048, 'x')));
        }
        m_dlg->AddFiles(files);
        QCOMPARE(list->GetItemCount(), 5);
    }
    const struct {
        quint32 colour;
        const char* status;
    } rows[] = {{0x000000, "Waiting"},
                {0x000080, "Waiting"},
                {kRowColorConverting, "Converting"},
                {kRowColorCompleted, "Completed"},
                {kRowColorFailed, "Failed"}};
    for (int row = 0; row < 5; ++row) {
        list->SetItemText(row, COL_STATUS, QString::fromLatin1(rows[row].status));
        list->SetItemColor(row, int(rows[row].colour), CListCtrlEx::kKeepColor);
    }
    list->clearSelection();
    ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_ADD_FILE)->setFocus();
    QTest::qWait(300); // painted in the new look

    const QImage shot = testsupport::WidgetPicture(list->viewport());
    for (int row = 0; row < 5; ++row) {
        // Columns of text alone: the name's file icon has colours of its own.
        for (int column : {int(COL_FOLDER), int(COL_STATUS)}) {
            const QRect cell = Inside(list->visualRect(list->model()->index(row, column)));
            const double ratio = testsupport::TextContrast(shot, cell);
            QVERIFY2(ratio >= kMinTextContrast,
                     qPrintable(QStringLiteral("%1 row, column %2: %3")
                                    .arg(QString::fromLatin1(rows[row].status))
                                    .arg(column)
                                    .arg(Ratio(ratio))));
        }
    }
}

void TestLegibility::gridReadableAndCurrentRowStandsOut_data() {
    rowTextReadable_data();
}

// Details: the grid takes the look's ground (a dark look, a dark grid); its names, values,
// groups and help read at 4.5:1; the current row stands out at 3:1 along its whole outline
// while the grid has the focus, and the selected row still stands out when it has not.
void TestLegibility::gridReadableAndCurrentRowStandsOut() {
    QFETCH(int, look);
    UseLook(look);
    CDlgGlbDetailSet dlg(m_dlg.get());
    dlg.m_pParamTree = g_pGlobalParamTree.load();
    dlg.m_strTitle = QStringLiteral("Details");
    dlg.OnInitDialog();
    dlg.move(0, 0);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    PropertyGrid* grid = dlg.m_PropList;
    dlg.m_BtnOk->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.m_BtnOk));
    QTest::qWait(300);
    const QImage before = testsupport::WidgetPicture(grid->viewport());

    const QColor base = QApplication::palette().color(QPalette::Base);
    const QColor ground(testsupport::GroundColour(before, before.rect()));
    QVERIFY2(
        platform::IsDark(ground) == platform::IsDark(base),
        qPrintable(ground.name() + QStringLiteral(" in a look whose lists are ") + base.name()));
    int measured = 0;
    const auto readable = [&](const QImage& shot, const QRect& area, const QString& what) {
        const double ratio = testsupport::TextContrast(shot, area);
        QVERIFY2(ratio >= kMinTextContrast, qPrintable(what + QStringLiteral(": ") + Ratio(ratio)));
        ++measured;
    };
    for (int g = 0; g < grid->GetPropertyCount(); ++g) {
        PropertyGridItem* group = grid->GetProperty(g);
        readable(before, Inside(grid->visualItemRect(group)), group->GetName());
        for (int i = 0; i < group->GetSubItemsCount(); ++i) {
            PropertyGridItem* item = group->GetSubItem(i);
            if (!item->IsEnabled())
                continue; // greyed on purpose
            const QModelIndex name = grid->indexFromItem(item, 0);
            readable(before, Inside(grid->visualRect(name)), item->GetName());
            if (!item->GetValueText().isEmpty())
                readable(before, Inside(grid->visualRect(name.siblingAtColumn(1))),
                         item->GetValueText());
        }
    }
    QVERIFY(measured > 10);

    // Into the grid and down to the first property by the keys.
    QVERIFY(testsupport::PressKeys({"shift+Tab", "Down"}));
    QTRY_VERIFY(grid->currentItem() && grid->currentItem()->parent());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
    const QRect item = grid->visualItemRect(grid->currentItem());
    const QRect row(0, item.top(), grid->viewport()->width(), item.height());
    // A whole outline of the row, one pixel wide, at the least.
    const int outline = 2 * (row.width() + row.height());
    int pixels = MarkShown(grid->viewport(), before, outline, row);
    QVERIFY2(pixels >= outline, qPrintable(QStringLiteral("focused: ") + Pixels(pixels, outline)));
    // The help of the current property.
    auto* help = grid->findChild<QLabel*>(QStringLiteral("description"));
    QVERIFY(help && !help->text().isEmpty());
    const QImage helpShot = testsupport::WidgetPicture(help);
    readable(helpShot, helpShot.rect(), QStringLiteral("help"));

    // To OK: the selected row keeps a mark.
    QVERIFY(testsupport::PressKeys({"Tab"}));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.m_BtnOk));
    pixels = MarkShown(grid->viewport(), before, outline / 2, row);
    QVERIFY2(pixels >= outline / 2,
             qPrintable(QStringLiteral("selected: ") + Pixels(pixels, outline / 2)));
    dlg.reject();
}

void TestLegibility::textBoxShowsFocus_data() {
    rowTextReadable_data();
}

// File Properties: Tab from Close reaches the information box, which then shows a ring that
// stands out by 3:1 all round it.
void TestLegibility::textBoxShowsFocus() {
    QFETCH(int, look);
    UseLook(look);
    CDlgFileProperty dlg(m_dlg.get());
    dlg.move(0, 0);
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    QWidget* box = dlg.GetDlgItem(CDlgFileProperty::IDC_INFO);
    QWidget* close = dlg.GetDlgItem(CDlgFileProperty::IDCANCEL);
    QVERIFY(box && close);
    QTRY_COMPARE(QApplication::focusWidget(), close);
    QTest::qWait(300);
    const QImage before = testsupport::WidgetPicture(box);
    QVERIFY(testsupport::PressKeys({"Tab"}));
    QTRY_COMPARE(QApplication::focusWidget(), box);
    const int outline = 2 * (box->width() + box->height());
    const int pixels = MarkShown(box, before, outline);
    QVERIFY2(pixels >= outline, qPrintable(Pixels(pixels, outline)));
    dlg.reject();
}

QTEST_MAIN(TestLegibility)
#include "tst_legibility.moc"
