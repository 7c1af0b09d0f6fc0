// The main window used from the keyboard, on a real X server with real keys (xdotool): the menu
// bar and the context menu with Alt, the arrows, Enter, Space and Esc; the window's own Enter
// and Esc; and the focus mark of the tool buttons while tabbing, in every look.
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TestSupport.h"
#include "X11Program.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "platform/gui/Looks.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// What the screen shows of a widget, pixel for pixel.
QImage Picture(const QWidget* w) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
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
    return testsupport::Xdotool(QStringList{"key"} + kTyping + keys);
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
    void toolButtonsShowFocus_data();
    void toolButtonsShowFocus();

private:
    QWidget* Popup() const { return QApplication::activePopupWidget(); }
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
    for (int id : std::initializer_list<int>{
             D::IDC_ADD_FILE, D::ID_DELETE, D::ID_PROPERTY, D::ID_TASK_INFO, D::ID_APP_EXIT,
             D::IDC_CONVERT_SELECTED, D::IDC_CONVERT_ALL, D::IDC_STOP_CONVERT, D::IDC_PLAY,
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

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
