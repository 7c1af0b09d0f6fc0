// The main window used from the keyboard, on a real X server with real keys (xdotool): the menu
// bar and the context menu with Alt, the arrows, Enter, Space and Esc, the menu key and
// Shift+F10; Home and End in the list; the window's own Enter and Esc; the Tab order; and the
// focus marks while tabbing and a dialog's default button, measured on the screen in every look.
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "ScreenPicture.h"
#include "TestSupport.h"
#include "X11Program.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/KesraSoftwareApp.h"
#include "engine/ProfileList.h"
#include "platform/gui/Contrast.h"
#include "platform/gui/Looks.h"
#include "ui/dialogs/DlgTaskPage.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/BrowseButton.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

using testsupport::MarkPixels;
using testsupport::TextContrast;

QImage Picture(const QWidget* w) {
    return testsupport::WidgetPicture(w);
}

// Pixels of two pictures that differ plainly (by more than a shade in a colour channel).
int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q))}) > 48)
                ++n;
        }
    }
    return n;
}

// A mark that shows: a dotted line along a small button's edge changes a few dozen pixels.
constexpr int kMarkPixels = 12;

// Keys typed at a person's pace: each reaches the window after the one before was handled.
const QStringList kTyping{"--clearmodifiers", "--delay", "150"};

bool Keys(const QStringList& keys) {
    return testsupport::PressKeys(keys);
}

// Enough of a mark to be seen: a quarter of the outline of the rectangle it marks.
int EnoughFor(const QSize& marked) {
    return (marked.width() + marked.height()) / 2;
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuBarKeys_data();
    void menuBarKeys();
    void contextMenuKeys();
    void contextMenuByKey_data();
    void contextMenuByKey();
    void homeEndGoToRows_data();
    void homeEndGoToRows();
    void tabOrderReadsTheWindow();
    void toolButtonsShowFocus_data();
    void toolButtonsShowFocus();
    void focusMarksStandOut_data();
    void focusMarksStandOut();
    void focusedBoxTextReadable_data();
    void focusedBoxTextReadable();
    void defaultButtonUnlikeFocus_data();
    void defaultButtonUnlikeFocus();
    void taskInfoFolderButtonTakesTab();

private:
    QWidget* Popup() const { return QApplication::activePopupWidget(); }
    // Tab once; the control that has the focus then (a time picker's field counts as the
    // picker, the folder button as itself), null when the focus did not move.
    QWidget* TabTo(const QList<QWidget*>& controls);
    // Task Info of the first row, shown and active (not modal: the test goes on).
    void ShowTaskPage(CDlgTaskPage& page);

    int SelectedRows() const { return TaskList(*m_dlg)->GetSelectedCount(); }

    QTemporaryDir m_dir;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    QStringList m_messages;
};

void TestKeyboard::initTestCase() {
    testsupport::StartProgramInEnglish();
    QVERIFY(m_dir.isValid());
    QVERIFY2(testsupport::Xdotool({"version"}), "xdotool is needed to give real keys");
    platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
        m_messages << text;
        return int(platform::IDOK);
    });
}

void TestKeyboard::init() {
    m_messages.clear();
    g_CommandLineFiles.clear();
    g_ConfigSet.SetHidePreview(false);
    g_ConfigSet.SetSavedPath(m_dir.filePath("out"));
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->move(0, 0);
    m_dlg->show();
    m_dlg->OnInitDialog();
    // Three rows, the first selected; nothing under the mouse.
    QStringList files;
    for (const char* name : {"a.avi", "b.avi", "c.avi"}) {
        files << m_dir.filePath(name);
        QVERIFY(testsupport::WriteBytes(files.last(), QByteArray(2048, 'x')));
    }
    m_dlg->AddFiles(files);
    TaskList(*m_dlg)->clearSelection();
    TaskList(*m_dlg)->SetItemSelected(0, true);
    QVERIFY(testsupport::Xdotool({"mousemove", "1590", "990"}));
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    TaskList(*m_dlg)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(TaskList(*m_dlg)));
}

void TestKeyboard::cleanup() {
    m_dlg.reset();
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'|')));
}

// ---- Menus ---------------------------------------------------------------------------------

void TestKeyboard::menuBarKeys_data() {
    QTest::addColumn<QStringList>("open");  // keys that open a menu of the bar
    QTest::addColumn<QStringList>("leave"); // keys that leave it
    QTest::addColumn<int>("selected");      // selected rows afterwards
    QTest::newRow("Alt+F, Esc, Esc")
        << QStringList{"alt+f"} << QStringList{"Escape", "Escape"} << 1;
    QTest::newRow("Alt, Enter, Esc, Esc")
        << QStringList{"alt", "Return"} << QStringList{"Escape", "Escape"} << 1;
    QTest::newRow("Alt, Space, Esc, Esc")
        << QStringList{"alt", "space"} << QStringList{"Escape", "Escape"} << 1;
    // The first entry of Edit is Select All.
    QTest::newRow("Alt+E, Enter") << QStringList{"alt+e"} << QStringList{"Return"} << 3;
    QTest::newRow("Alt+E, Space") << QStringList{"alt+e"} << QStringList{"space"} << 3;
    QTest::newRow("Alt+V, arrows round to Edit, Enter")
        << QStringList{"alt+v", "Right", "Right", "Right"} << QStringList{"Return"} << 3;
}

void TestKeyboard::menuBarKeys() {
    QFETCH(QStringList, open);
    QFETCH(QStringList, leave);
    QFETCH(int, selected);
    QVERIFY(Keys(open));
    QTRY_VERIFY(qobject_cast<QMenu*>(Popup()));
    QCOMPARE(Popup()->parentWidget(), static_cast<QWidget*>(m_dlg->MenuBar()));
    QVERIFY(Keys(leave));
    // Every menu closed; the keys reached the list again, which has the focus back.
    QTRY_VERIFY(!Popup());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(TaskList(*m_dlg)));
    QCOMPARE(SelectedRows(), selected);

    // The window's own Enter and Esc still press nothing and close nothing.
    QVERIFY(Keys({"Escape", "Return", "KP_Enter"}));
    QTest::qWait(300);
    QVERIFY(m_dlg->isVisible());
    QVERIFY(!Popup());
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 3);
    QCOMPARE(SelectedRows(), selected);
}

void TestKeyboard::contextMenuKeys() {
    CListCtrlEx* list = TaskList(*m_dlg);
    const QRect row = list->visualRect(list->model()->index(0, 0));
    const QPoint at = list->viewport()->mapToGlobal(row.center());
    // The menu runs a loop of its own: the keys come from a process of their own, and a timer
    // sees the menu while it is open.
    bool sawMenu = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this,
            [&] { sawMenu = sawMenu || qobject_cast<QMenu*>(Popup()); });
    watch.start(20);
    auto menuKeys = [&](const QStringList& keys) {
        sawMenu = false;
        return QProcess::startDetached("xdotool", QStringList{"mousemove", QString::number(at.x()),
                                                              QString::number(at.y()), "click", "3",
                                                              "sleep", "1", "key"} +
                                                      kTyping + keys);
    };
    QVERIFY(menuKeys({"Escape"}));
    QTRY_VERIFY(sawMenu);
    QTRY_VERIFY(!Popup());
    QCOMPARE(list->GetItemCount(), 3);
    // Add Files, then Delete.
    QVERIFY(menuKeys({"Down", "Down", "Return"}));
    QTRY_COMPARE(list->GetItemCount(), 2);
    QVERIFY(sawMenu);
    QVERIFY(!Popup());
}

void TestKeyboard::contextMenuByKey_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("menu key") << "Menu";
    QTest::newRow("Shift+F10") << "shift+F10";
}

// Both keys open the list's menu at the current row; its Delete removes that row.
void TestKeyboard::contextMenuByKey() {
    QFETCH(QString, key);
    CListCtrlEx* list = TaskList(*m_dlg);
    list->setCurrentCell(2, 0);
    QCOMPARE(list->GetSelectedItems(), QList<int>{2});
    const QRect row = list->visualRect(list->model()->index(2, 0));
    const QRect rowOnScreen(list->viewport()->mapToGlobal(row.topLeft()), row.size());
    QRect shownAt;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (auto* menu = qobject_cast<QMenu*>(Popup()))
            shownAt = menu->geometry();
    });
    watch.start(20);
    auto menuKeys = [&](const QStringList& then) {
        shownAt = QRect();
        return QProcess::startDetached(
            "xdotool", QStringList{"key"} + kTyping + QStringList{key, "sleep", "1", "key"} +
                           kTyping + then);
    };
    QVERIFY(menuKeys({"Escape"}));
    QTRY_VERIFY(shownAt.isValid());
    QTRY_VERIFY(!Popup());
    // Below the row's top and no further than just under it.
    QVERIFY2(shownAt.top() >= rowOnScreen.top() && shownAt.top() <= rowOnScreen.bottom() + 2,
             qPrintable(QStringLiteral("menu at y %1, row %2..%3")
                            .arg(shownAt.top())
                            .arg(rowOnScreen.top())
                            .arg(rowOnScreen.bottom())));
    QCOMPARE(list->GetItemCount(), 3);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
    // Add Files, then Delete.
    QVERIFY(menuKeys({"Down", "Down", "Return"}));
    QTRY_COMPARE(list->GetItemCount(), 2);
    QVERIFY(!Popup());
    QCOMPARE(list->GetItemText(0, COL_NAME), QString("a.avi"));
    QCOMPARE(list->GetItemText(1, COL_NAME), QString("b.avi"));
}

void TestKeyboard::homeEndGoToRows_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("Home") << "Home" << 0 << QList<int>{0};
    QTest::newRow("End") << "End" << 2 << QList<int>{2};
    QTest::newRow("Ctrl+Home") << "ctrl+Home" << 0 << QList<int>{0};
    QTest::newRow("Ctrl+End") << "ctrl+End" << 2 << QList<int>{2};
    QTest::newRow("Shift+End") << "shift+End" << 2 << QList<int>{1, 2};
    QTest::newRow("Ctrl+Shift+Home") << "ctrl+shift+Home" << 0 << QList<int>{0, 1};
}

// Home and End select the first or last row, as in a file manager (with Shift, up to it); the
// list does not scroll sideways to the first or last column.
void TestKeyboard::homeEndGoToRows() {
    QFETCH(QString, key);
    QFETCH(int, row);
    QFETCH(QList<int>, selected);
    CListCtrlEx* list = TaskList(*m_dlg);
    list->setCurrentCell(1, COL_PROFILE);
    QCOMPARE(list->GetSelectedItems(), QList<int>{1});
    const int sideways = list->horizontalScrollBar()->value();
    QVERIFY(sideways > 0);
    QVERIFY(Keys({key}));
    QTRY_COMPARE(list->currentRow(), row);
    QCOMPARE(list->GetSelectedItems(), selected);
    QCOMPARE(list->horizontalScrollBar()->value(), sideways);
    QCOMPARE(m_dlg->GetPaneText(2), QString::number(selected.size()));
}

QWidget* TestKeyboard::TabTo(const QList<QWidget*>& controls) {
    QWidget* before = QApplication::focusWidget();
    if (!Keys({"Tab"}))
        return nullptr;
    if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 300))
        return nullptr;
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (controls.contains(w))
            return w;
    }
    return QApplication::focusWidget();
}

// From the first top button Tab reaches every shown control once, left to right and top to
// bottom, and comes back to the first.
void TestKeyboard::tabOrderReadsTheWindow() {
    using D = CKesraSoftwareDlg;
    QList<QWidget*> expected;
    for (int id : std::initializer_list<int>{
             D::IDC_ADD_FILE, D::ID_DELETE, D::ID_PROPERTY, D::ID_TASK_INFO,
             CKesraSoftwareApp::ID_APP_EXIT, D::IDC_TASK_LIST, D::IDC_SLIDER, D::IDC_PLAY,
             D::IDC_PAUSE, D::IDC_STOP, D::IDC_SET_START, D::IDC_START_TIME, D::IDC_SET_STOP,
             D::IDC_STOP_TIME, D::IDC_PROFILE_COMBO, D::IDC_DETAIL, D::IDC_DEST_EDIT})
        expected << m_dlg->GetDlgItem(id);
    expected << BrowseButtonOf(DestEdit(*m_dlg)); // the folder button inside the destination
    QVERIFY(expected.last());
    for (int id : std::initializer_list<int>{D::IDC_OPEN_DIR, D::IDC_CONVERT_SELECTED, D::IDC_CONVERT_ALL,
                   D::IDC_STOP_CONVERT, D::IDC_ADD_FILE})
        expected << m_dlg->GetDlgItem(id);

    expected.first()->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), expected.first());
    QList<QWidget*> reached{expected.first()};
    for (int step = 0; step < 60 && reached.size() < expected.size(); ++step) {
        QWidget* now = TabTo(expected);
        if (now && now != reached.last())
            reached << now;
    }
    auto names = [](const QList<QWidget*>& ws) {
        QStringList n;
        for (QWidget* w : ws)
            n << (w ? w->objectName() + u'/' + w->metaObject()->className() : "-");
        return n.join(u' ');
    };
    QVERIFY2(reached == expected, qPrintable(names(reached) + "\n != " + names(expected)));
}

// ---- Focus mark ----------------------------------------------------------------------------

void TestKeyboard::toolButtonsShowFocus_data() {
    QTest::addColumn<int>("look");
    for (int id : platform::LookIds())
        QTest::newRow(qPrintable(platform::LookName(id))) << id;
}

// Tab goes round the window once: each tool button it reaches shows a mark it did not show
// before, and loses it when the focus moves on.
void TestKeyboard::toolButtonsShowFocus() {
    QFETCH(int, look);
    m_dlg->OnCmdMsg(look);
    QCOMPARE(platform::CurrentLook(), look);
    using D = CKesraSoftwareDlg;
    QList<QToolButton*> buttons;
    for (int id :
         std::initializer_list<int>{D::IDC_ADD_FILE, D::ID_DELETE, D::ID_PROPERTY, D::ID_TASK_INFO,
                                    CKesraSoftwareApp::ID_APP_EXIT, D::IDC_CONVERT_SELECTED,
                                    D::IDC_CONVERT_ALL, D::IDC_STOP_CONVERT, D::IDC_PLAY,
                                    D::IDC_PAUSE, D::IDC_STOP, D::IDC_SET_START, D::IDC_SET_STOP}) {
        buttons << ToolButton(*m_dlg, id);
        QVERIFY(buttons.last() && buttons.last()->isVisible());
    }
    QTest::qWait(300); // painted in the new look
    QHash<QToolButton*, QImage> atRest;
    for (QToolButton* b : buttons)
        atRest.insert(b, Picture(b));

    QSet<QToolButton*> marked;
    QWidget* list = TaskList(*m_dlg);
    for (int step = 0; step < 60; ++step) {
        QWidget* before = QApplication::focusWidget();
        QVERIFY(Keys({"Tab"}));
        // Within a time picker Tab first goes from field to field.
        if (!QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 300))
            continue;
        QWidget* now = QApplication::focusWidget();
        if (now == list)
            break;
        auto* button = qobject_cast<QToolButton*>(now);
        if (!button || !buttons.contains(button))
            continue;
        const bool shows = QTest::qWaitFor(
            [&] { return DifferentPixels(Picture(button), atRest[button]) >= kMarkPixels; }, 2000);
        QVERIFY2(shows, qPrintable(QStringLiteral("%1: %2 pixels differ")
                                       .arg(button->objectName())
                                       .arg(DifferentPixels(Picture(button), atRest[button]))));
        marked.insert(button);
    }
    QCOMPARE(QApplication::focusWidget(), list);
    QCOMPARE(marked.size(), buttons.size());
    for (QToolButton* b : buttons)
        QTRY_COMPARE(DifferentPixels(Picture(b), atRest[b]), 0);
}

void TestKeyboard::focusMarksStandOut_data() {
    toolButtonsShowFocus_data();
}

// Tab goes round the window: the list's current row, the slider, the pickers, the profile box,
// the destination and its folder button and the push buttons each show a mark that stands out
// by 3:1 from what was there before, along a good part of their outline.
void TestKeyboard::focusMarksStandOut() {
    QFETCH(int, look);
    m_dlg->OnCmdMsg(look);
    using D = CKesraSoftwareDlg;
    CListCtrlEx* list = TaskList(*m_dlg);
    list->setCurrentCell(0, 0);
    QList<QWidget*> controls;
    for (int id : std::initializer_list<int>{D::IDC_TASK_LIST, D::IDC_SLIDER, D::IDC_START_TIME, D::IDC_STOP_TIME,
                   D::IDC_PROFILE_COMBO, D::IDC_DETAIL, D::IDC_DEST_EDIT, D::IDC_OPEN_DIR})
        controls << m_dlg->GetDlgItem(id);
    QToolButton* folder = BrowseButtonOf(DestEdit(*m_dlg));
    QVERIFY(folder);
    controls << folder;

    // At rest: the focus on the first top button, which none of them is.
    ToolButton(*m_dlg, D::IDC_ADD_FILE)->setFocus(Qt::TabFocusReason);
    QTest::qWait(300);
    // What each shows; the folder button's mark is drawn by the edit around it, the row's
    // over the row.
    auto area = [&](QWidget* w) -> QWidget* { return w == folder ? DestEdit(*m_dlg) : w; };
    QHash<QWidget*, QImage> atRest;
    for (QWidget* w : std::as_const(controls))
        atRest.insert(w, Picture(area(w)));

    QSet<QWidget*> seen;
    for (int step = 0; step < 60 && seen.size() < controls.size(); ++step) {
        QWidget* now = TabTo(controls);
        if (!controls.contains(now) || seen.contains(now))
            continue;
        seen.insert(now);
        QSize marked = now->size();
        if (now == list)
            marked = list->visualRect(list->model()->index(0, 0)).size();
        int pixels = 0;
        const bool shows = QTest::qWaitFor(
            [&] {
                pixels = MarkPixels(Picture(area(now)), atRest[now]);
                return pixels >= EnoughFor(marked);
            },
            2000);
        QVERIFY2(shows, qPrintable(QStringLiteral("%1 (%2): %3 pixels stand out by 3:1, %4 needed")
                                       .arg(now->objectName(), now->metaObject()->className())
                                       .arg(pixels)
                                       .arg(EnoughFor(marked))));
    }
    QCOMPARE(seen.size(), controls.size());
}

void TestKeyboard::focusedBoxTextReadable_data() {
    toolButtonsShowFocus_data();
}

// Shift+Tab from Details puts the focus on the profile box: its ring shows, and the profile's
// name inside stays as readable as text must be (4.5:1 against the box).
void TestKeyboard::focusedBoxTextReadable() {
    QFETCH(int, look);
    m_dlg->OnCmdMsg(look);
    using D = CKesraSoftwareDlg;
    auto* box = qobject_cast<QComboBox*>(m_dlg->GetDlgItem(D::IDC_PROFILE_COMBO));
    QVERIFY(box);
    QVERIFY(!box->currentText().isEmpty());
    m_dlg->GetDlgItem(D::IDC_DETAIL)->setFocus(Qt::TabFocusReason);
    QTest::qWait(300);
    QVERIFY(Keys({"shift+Tab"}));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box));
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    const QRect field =
        box->style()
            ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box)
            .adjusted(3, 3, -3, -3); // inside the focus ring
    QVERIFY(field.isValid());
    double contrast = 0;
    const bool readable = QTest::qWaitFor(
        [&] {
            contrast = TextContrast(Picture(box), field);
            return contrast >= 4.5;
        },
        2000);
    QVERIFY2(readable, qPrintable(QStringLiteral("%1: the text stands out by %2:1")
                                      .arg(platform::LookName(look))
                                      .arg(contrast, 0, 'f', 2)));
}

void TestKeyboard::defaultButtonUnlikeFocus_data() {
    toolButtonsShowFocus_data();
}

// Task Info with the focus on Cancel: OK, the default button that Enter presses, and Cancel,
// which Space presses, carry different marks on their edges, and each mark stands out.
void TestKeyboard::ShowTaskPage(CDlgTaskPage& page) {
    page.m_pGlobalTree = g_pGlobalParamTree.load();
    page.m_nTaskId = TaskList(*m_dlg)->GetItemTaskId(0);
    page.OnInitDialog();
    page.show();
    page.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&page));
}

void TestKeyboard::defaultButtonUnlikeFocus() {
    QFETCH(int, look);
    m_dlg->OnCmdMsg(look);
    CDlgTaskPage page(m_dlg.get());
    ShowTaskPage(page);
    QPushButton* ok = page.m_BtnOk;
    QPushButton* cancel = page.m_BtnCancel;
    QVERIFY(ok->isDefault());
    page.m_PropList->setFocus(Qt::TabFocusReason);
    QTest::qWait(300);
    const QImage cancelAtRest = Picture(cancel);
    for (int step = 0; step < 30 && QApplication::focusWidget() != cancel; ++step)
        QVERIFY(Keys({"Tab"}));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cancel));
    QVERIFY(ok->isDefault()); // Enter still presses OK
    QTest::qWait(300);
    const QImage okShown = Picture(ok);
    const QImage cancelShown = Picture(cancel);

    // The focus shows on Cancel.
    const int focusPixels = MarkPixels(cancelShown, cancelAtRest);
    QVERIFY2(focusPixels >= EnoughFor(cancel->size()), qPrintable(QString::number(focusPixels)));
    // The default mark stands out from the dialog's face around the button.
    const QColor face = page.palette().color(QPalette::Window);
    const int y = okShown.height() / 2;
    const int yCancel = cancelShown.height() / 2;
    QVERIFY2(platform::ContrastRatio(QColor(okShown.pixel(0, y)), face) >=
                 platform::kMinMarkContrast,
             qPrintable(QColor(okShown.pixel(0, y)).name() + " on " + face.name()));
    // Across the left edge, where no caption reaches, the two buttons differ plainly.
    int differing = 0;
    for (int x = 0; x < 6; ++x) {
        if (platform::ContrastRatio(QColor(okShown.pixel(x, y)),
                                    QColor(cancelShown.pixel(x, yCancel))) >=
            platform::kMinMarkContrast)
            ++differing;
    }
    QVERIFY2(differing >= 1, "the default button and the focused one look alike at their edges");
    page.reject();
}

// The source file's folder button in Task Info comes right after its edit.
void TestKeyboard::taskInfoFolderButtonTakesTab() {
    CDlgTaskPage page(m_dlg.get());
    ShowTaskPage(page);
    QToolButton* folder = BrowseButtonOf(page.m_OpenFileEdit);
    QVERIFY(folder && folder->isVisible());
    page.m_OpenFileEdit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.m_OpenFileEdit));
    QVERIFY(Keys({"Tab"}));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(folder));
    QVERIFY(Keys({"shift+Tab"}));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(page.m_OpenFileEdit));
    page.reject();
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
