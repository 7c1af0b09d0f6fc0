/*
 * Exercises the converter's main window with Qt Test. init() gives each test a freshly built,
 * shown and initialised CKesraSoftwareDlg, and cleanup() destroys it. Globals such as g_ConfigSet,
 * g_TaskMap and g_CommandLineFiles carry settings and tasks between the window and the checks. The
 * tests compare pixel layout against data tables and check key handling, per-language menu and box
 * texts, command-table coverage, each way a task can arrive, and how closing and converting end
 * background probes. Tests that need predictable probes swap in a shell-script encoder with
 * UseFakeProber; cleanup() restores the program folder and the run mode that initTestCase() saved.
 */
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TaskStoreAccess.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/KesraSoftwareApp.h"
#include "app/TextHelpers.h"
#include "engine/MediaProbe.h"
#include "engine/OptionString.h"
#include "engine/PartialOutput.h"
#include "engine/ProbeScheduler.h"
#include "engine/ProfileList.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"
#include "platform/gui/MessageBoxQt.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// The main window: layout, keys, menus, languages, adding tasks and closing.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void layoutEdges();

    void keyFilter_data();
    void keyFilter();

    void menuTranslation_data();
    void menuTranslation();
    void questionInTheLanguage_data();
    void questionInTheLanguage();
    void menuCheckMarks();
    void commandTable();
    void updateHandlers_data();
    void updateHandlers();
    void languageSwitchRetexts();

    void addFile_data();
    void addFile();
    void idsAndOutputNames();
    void runStateShownById();
    void folderScan();
    void copyData_data();
    void copyData();
    void copyDataSocket();
    void copyDataSendersThatNeverFinish();
    void saveProblemToldOnce();
    void leftoverPartialGoesAtStart();
    void dropAndCommandLine();
    void notPlainFilesTold_data();
    void notPlainFilesTold();
    void namesNotUtf8_data();
    void namesNotUtf8();

    void cleanClose();
    void closeEndsEveryProbe();
    void convertReadsEachFileOnce();
    void readingEndsTheRun_data();
    void readingEndsTheRun();
    void runLogFailureOffTheGuiThreadIsShown();

private:
    // The items of the list's context menu, as it shows them (owned by the test's window).
    QList<QAction*> ContextMenuItems();
    // Returns the path of name inside m_dir and writes bytes of 'x' only when no such file exists
    // yet. Because m_dir lives for the whole test case, a name reused by a later test keeps the
    // size it was first written with.
    QString Clip(const QString& name, int bytes = 3000);
    // An encoder in dir that logs each source it probes to probes.log and answers after 0.3 s
    // (never for a name with "slow", with nothing for one with "mute"), and a run mode that
    // converts nothing; both undone by cleanup(). Returns its folder.
    QString UseFakeProber(const QTemporaryDir& dir);
    // Adds paths as the source named does: "command line" (a new window), "folder" (a scan of
    // folder), "drop" (links made of the paths' bytes), "socket" (one message per path) or
    // "dialog" (Add File's list).
    void AddThrough(const QString& source, const QStringList& paths, const QString& folder);
    // Run mode as it was at start-up; cleanup() writes it back after UseFakeProber has switched
    // it.
    QString m_runMode;
    // Senders opened by AddThrough("socket"). They are kept here rather than on AddThrough's stack
    // so the connections stay open while the caller waits for the window to read them. cleanup()
    // clears them before the window goes.
    std::vector<std::unique_ptr<QLocalSocket>> m_senders;
    // Window under test; several tests reset and rebuild it to run the start-up path again.
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    // Folder for every Clip file and for the "out" destination set by init(); it lasts for the
    // whole test case.
    QTemporaryDir m_dir;
};

void TestMainWindow::initTestCase() {
    // Must run before any window exists; the run mode saved on the next lines is read after the
    // program has started.
    testsupport::StartProgram();
    QVERIFY(m_dir.isValid());
    m_runMode = g_ConfigSet.m_strRunMode;
}

void TestMainWindow::init() {
    // Settings are reset before the window is built, so each test starts in language 0, with the
    // preview panel shown, no command-line files and the destination m_dir/out.
    g_ConfigSet.SetLanguage(0);
    g_ConfigSet.SetHidePreview(false);
    g_CommandLineFiles.clear();
    g_ConfigSet.SetSavedPath(m_dir.filePath(QStringLiteral("out")));
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    // OnInitDialog is called by hand after show(), as with every window built in these tests.
    m_dlg->OnInitDialog();
}

void TestMainWindow::cleanup() {
    // Sockets go first, while the window that serves them still exists. The run mode and program
    // folder are restored because UseFakeProber changes both globals.
    m_senders.clear();
    m_dlg.reset();
    g_ConfigSet.m_strRunMode = m_runMode;
    platform::Folders::SetProgramFolder(testsupport::ProgramFolder());
}

QList<QAction*> TestMainWindow::ContextMenuItems() {
    // The menu runs its own loop: its items are copied and it is closed from inside that loop.
    QList<QAction*> items;
    // Queued, so the lambda runs only once OnContextMenu's popup has entered its own event loop.
    // It copies each visible menu's actions, then closes the menu so that OnContextMenu returns.
    QMetaObject::invokeMethod(
        m_dlg.get(),
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* menu = qobject_cast<QMenu*>(w);
                if (!menu || !menu->isVisible())
                    continue;
                for (QAction* a : menu->actions()) {
                    // Copies are parented to the window, so they outlive the closed menu and are
                    // deleted with m_dlg.
                    auto* copy = new QAction(a->text(), m_dlg.get());
                    copy->setData(a->data());
                    copy->setSeparator(a->isSeparator());
                    copy->setCheckable(a->isCheckable());
                    items << copy;
                }
                menu->close();
            }
        },
        Qt::QueuedConnection);
    // The list's rectangle in global coordinates; its centre is where the menu is asked for.
    const QRect list(TaskList(*m_dlg)->mapToGlobal(QPoint(0, 0)), TaskList(*m_dlg)->size());
    // Blocks in the menu's loop until the queued lambda above closes it, so items is filled by the
    // time it returns.
    m_dlg->OnContextMenu(list.center());
    return items;
}

QString TestMainWindow::Clip(const QString& name, int bytes) {
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        testsupport::WriteBytes(path, QByteArray(bytes, 'x'));
    return path;
}

QString TestMainWindow::UseFakeProber(const QTemporaryDir& dir) {
    const QString fake = dir.filePath(QStringLiteral("program/"));
    // The script appends its second argument to probes.log. It exits 1 for "mute" names and sleeps
    // 600 s for "slow" ones. Otherwise, after 0.3 s, it prints a duration of 00:00:07.50, which
    // convertReadsEachFileOnce later expects as "7.5" seconds.
    testsupport::WriteScript(fake + "rovezovav",
                             "#!/bin/sh\n"
                             "printf '%s\\n' \"$2\" >> \"$(dirname \"$0\")/probes.log\"\n"
                             "case \"$2\" in *mute*) exit 1;; *slow*) sleep 600;; esac\n"
                             "sleep 0.3\n"
                             "printf 'Duration: 00:00:07.50, start: 0.0, bitrate: 5 kb/s\\r\\n'\n"
                             "printf 'Must supply at least one output file\\r\\n'\n");
    // The profiles stay those of the built program: a run refuses a profile it cannot read.
    for (const char* name : {"profile.ini", "Profiles"})
        QFile::link(testsupport::ProgramFolder() + name, fake + name);
    // Points the window's program folder at the script's folder; cleanup() puts back
    // testsupport::ProgramFolder().
    platform::Folders::SetProgramFolder(fake);
    // Run mode that converts nothing, so a Convert All only exercises the reading step.
    g_ConfigSet.m_strRunMode = QStringLiteral("PRINT_CMD_NO_RUN");
    return fake;
}

// ---- Layout ----------------------------------------------------------------------------------

void TestMainWindow::layout_data() {
    // Each row gives a window size and the hide-preview flag, then the expected geometry of five
    // controls. A null QRect means the control is hidden. At 740 wide the list spans 4..368 and
    // the preview 372..736, with 4-pixel margins. Without the panel the list takes 740-8 = 732.
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<bool>("hide");
    QTest::addColumn<QRect>("list");
    QTest::addColumn<QRect>("preview");
    QTest::addColumn<QRect>("stopConvert");
    QTest::addColumn<QRect>("combo");
    QTest::addColumn<QRect>("stopPicker");
    // Stop-convert sits at x = w-96 and y = h-99 (644, 501 here). The stop-time picker sits at x =
    // w-83 and y = h-145 (657, 455). The list is h-230 high (370), and the preview is h-300 (300).
    QTest::newRow("minimum, panel")
        << 740 << 600 << false << QRect(4, 108, 364, 370) << QRect(372, 108, 364, 300)
        << QRect(644, 501, 90, 76) << QRect(90, 501, 246, 22) << QRect(657, 455, 68, 22);
    QTest::newRow("minimum, no panel")
        << 740 << 600 << true << QRect(4, 108, 732, 370) << QRect() << QRect(644, 501, 90, 76)
        << QRect(90, 501, 246, 22) << QRect();
    // 1001 wide: 4+494+4+494 = 996, so the odd pixel ends up in the right margin (5 instead of 4).
    // The combo grows by the full width change: 246 + 261 = 507.
    QTest::newRow("odd width") << 1001 << 700 << false << QRect(4, 108, 494, 470)
                               << QRect(502, 108, 494, 400) << QRect(905, 601, 90, 76)
                               << QRect(90, 601, 507, 22) << QRect(918, 555, 68, 22);
    // 1600 wide: the combo is 246 + (1600-740) = 1106, and the list without the panel is 1600-8 =
    // 1592 by 1000-230 = 770.
    QTest::newRow("large, no panel")
        << 1600 << 1000 << true << QRect(4, 108, 1592, 770) << QRect() << QRect(1504, 901, 90, 76)
        << QRect(90, 901, 1106, 22) << QRect();
}

void TestMainWindow::layout() {
    QFETCH(QRect, list);
    QFETCH(QRect, stopConvert);
    QFETCH(QRect, combo);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(bool, hide);
    g_ConfigSet.SetHidePreview(hide);
    m_dlg->resize(w, h);
    // Lets the resize and the relayout it triggers run before any geometry is read.
    QCoreApplication::processEvents();
    QCOMPARE(m_dlg->size(), QSize(w, h));

    QCOMPARE(m_dlg->GetDlgItem(CKesraSoftwareDlg::IDC_TASK_LIST)->geometry(), list);
    QFETCH(QRect, preview);
    QFETCH(QRect, stopPicker);
    QWidget* surface = m_dlg->GetDlgItem(CKesraSoftwareDlg::IDC_PREVIEW);
    // A null expected preview means the panel is off: every id of PreviewPanelIds() must then be
    // hidden, not merely moved.
    if (preview.isNull()) {
        for (int id : CKesraSoftwareDlg::PreviewPanelIds())
            QVERIFY2(m_dlg->GetDlgItem(id)->isHidden(), qPrintable(QString::number(id)));
    } else {
        QCOMPARE(surface->geometry(), preview);
        QCOMPARE(m_dlg->GetDlgItem(CKesraSoftwareDlg::IDC_STOP_TIME)->geometry(), stopPicker);
        for (int id : CKesraSoftwareDlg::PreviewPanelIds())
            QVERIFY2(!m_dlg->GetDlgItem(id)->isHidden(), qPrintable(QString::number(id)));
    }
    QCOMPARE(m_dlg->GetDlgItem(CKesraSoftwareDlg::IDC_STOP_CONVERT)->geometry(), stopConvert);
    QCOMPARE(m_dlg->GetDlgItem(CKesraSoftwareDlg::IDC_PROFILE_COMBO)->geometry(), combo);

    // Every placed control sits where the table puts it; the bars take their place-holders.
    for (const auto& [id, rect] : CKesraSoftwareDlg::ComputeLayout(w, h, hide))
        QCOMPARE(m_dlg->GetDlgItem(id)->geometry(), rect);
    // The menu bar is a 25-pixel strip across the whole width at the top.
    QCOMPARE(m_dlg->MenuBar()->geometry(), QRect(0, 0, w, 25));
    // The property grid stays hidden in the main layout at every size in the table.
    QVERIFY(!m_dlg->PropGrid()->isVisible());

    // View Preview twice comes back to the same placement.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_VIEW_PREVIEW);
    // Each View Preview command flips the saved hide flag, so two in a row return it to the row's
    // value.
    QCOMPARE(g_ConfigSet.GetHidePreview(), !hide);
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_VIEW_PREVIEW);
    // For the rows without a panel the surface is compared with itself, so only the list placement
    // is checked there.
    QCOMPARE(surface->geometry(), preview.isNull() ? surface->geometry() : preview);
    QCOMPARE(m_dlg->GetDlgItem(CKesraSoftwareDlg::IDC_TASK_LIST)->geometry(), list);
}

void TestMainWindow::layoutEdges() {
    // A minimised window lays out with 0 x 0: nothing gets a negative size.
    for (const auto& [id, rect] : CKesraSoftwareDlg::ComputeLayout(0, 0, false)) {
        QVERIFY(rect.width() >= 0);
        QVERIFY(rect.height() >= 0);
    }
    // A resize below the minimum is clamped to kMinWidth × kMinHeight.
    m_dlg->resize(300, 200);
    QCOMPARE(m_dlg->size(), QSize(CKesraSoftwareDlg::kMinWidth, CKesraSoftwareDlg::kMinHeight));
}

// ---- Keys ------------------------------------------------------------------------------------

void TestMainWindow::keyFilter_data() {
    // Each row: whether the list or the destination edit has focus, the key with its modifiers,
    // then the expected row count, selected count and edit text. Del on the list removes the one
    // selected row (3→2, none selected). Del in the edit removes the character after the cursor
    // ("abc"→"bc"). Ctrl+A in the edit leaves the list's selection at 1.
    QTest::addColumn<bool>("onList");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("editAfter");
    // Three rows, the first selected; the edit holds "abc".
    QTest::newRow("Del on list") << true << int(Qt::Key_Delete) << 0 << 2 << 0 << "abc";
    QTest::newRow("Ctrl+A on list")
        << true << int(Qt::Key_A) << int(Qt::ControlModifier) << 3 << 3 << "abc";
    QTest::newRow("Enter on list") << true << int(Qt::Key_Return) << 0 << 3 << 1 << "abc";
    QTest::newRow("Esc on list") << true << int(Qt::Key_Escape) << 0 << 3 << 1 << "abc";
    QTest::newRow("Del in edit") << false << int(Qt::Key_Delete) << 0 << 3 << 1 << "bc";
    QTest::newRow("Ctrl+A in edit")
        << false << int(Qt::Key_A) << int(Qt::ControlModifier) << 3 << 1 << "abc";
    QTest::newRow("Esc in edit") << false << int(Qt::Key_Escape) << 0 << 3 << 1 << "abc";
}

void TestMainWindow::keyFilter() {
    QFETCH(int, rowsAfter);
    QFETCH(int, selectedAfter);
    QFETCH(QString, editAfter);
    QFETCH(bool, onList);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // Three rows are needed so Delete and Ctrl+A show different counts from the starting state.
    m_dlg->AddFiles({Clip("k1.avi"), Clip("k2.avi"), Clip("k3.avi")});
    CListCtrlEx* list = TaskList(*m_dlg);
    // Rows may come selected when added, so the selection is reset to row 0 alone before the key
    // is sent.
    list->clearSelection();
    list->SetItemSelected(0, true);
    QCOMPARE(m_dlg->SelectedCount(), 1);
    DestEdit(*m_dlg)->setText(QStringLiteral("abc"));
    // The cursor at 0 is what makes Delete in the edit remove the "a".
    DestEdit(*m_dlg)->setCursorPosition(0);

    QWidget* target = onList ? static_cast<QWidget*>(list) : DestEdit(*m_dlg);
    // The window is activated and the target focused so the key click reaches the intended widget.
    m_dlg->activateWindow();
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QVERIFY(m_dlg->isVisible()); // Enter and Esc never close the window
    QCOMPARE(list->GetItemCount(), rowsAfter);
    QCOMPARE(m_dlg->SelectedCount(), selectedAfter);
    // Status pane 2 shows the selected count as text and must follow the key's effect.
    QCOMPARE(m_dlg->GetPaneText(2), QString::number(selectedAfter));
    QCOMPARE(DestEdit(*m_dlg)->text(), editAfter);
}

// ---- Menus and languages ---------------------------------------------------------------------

void TestMainWindow::menuTranslation_data() {
    QTest::addColumn<int>("language");
    // One row per language index, 0 to 6.
    for (int i = 0; i < 7; ++i)
        QTest::addRow("language %d", i) << i;
}

void TestMainWindow::menuTranslation() {
    QFETCH(int, language);
    QVERIFY(g_ConfigSet.SetLanguage(language));
    // Command ids are not in language-index order: index 2 sends ID_LANG_ENGLISH+3, index 3 sends
    // +2, index 4 sends +5 and index 5 sends +4. After the command, GetLanguageIndex() must equal
    // the row's index.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_LANG_ENGLISH + QList<int>{0, 1, 3, 2, 5, 4, 6}[language]);
    QCOMPARE(g_ConfigSet.GetLanguageIndex(), language);
    auto text = [](const char* key) { return LangText(key); };

    const QList<QAction*> tops = m_dlg->MenuBar()->actions();
    // Language keys of the four top-level popups, in menu-bar order.
    const QStringList popupKeys = {"@119", "@124", "@130", "@136"};
    QCOMPARE(tops.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(tops[i]->text(), text(qPrintable(popupKeys[i])));

    struct Item {
        int id;
        const char* expected; // a key, or the resource text it keeps
    };
    // Command ids paired with a language key ("@…") or with literal text that stays the same in
    // every language.
    const Item items[] = {
        {32771, "@120"},        {39774, "@172"},
        {57665, "@123"},        {57642, "@125"},
        {32778, "@126"},        {32777, "@127"},
        {32799, "@128"},        {32791, "@131"},
        {32861, "@133"},        {32862, "@134"},
        {32864, "@135"},        {32772, "@167"},
        {32800, "@137"},        {32797, "@140"},
        {32794, "@141"},        {32863, "Chinese(&Traditional)"},
        {32865, "&German"},     {32866, "&French"},
        {32867, "&Spanish"},    {32833, "Office &2000"},
        {32838, "&Blue Style"},
    };
    for (const Item& it : items) {
        QAction* a = m_dlg->FindMenuAction(it.id);
        QVERIFY2(a, qPrintable(QString::number(it.id)));
        // A leading '@' selects lookup through LangText; anything else is compared as it stands.
        const QString expected =
            it.expected[0] == '@' ? text(it.expected) : QString::fromUtf8(it.expected);
        QCOMPARE(a->text(), expected);
    }
    // The two nested popups of View take the next popup keys.
    QMenu* view = tops[2]->menu();
    QStringList subs;
    for (QAction* a : view->actions())
        if (a->menu())
            subs << a->text();
    QCOMPARE(subs, QStringList({text("@132"), text("@166")}));

    // The check mark follows the chosen language; the looks keep theirs.
    QAction* chosen = m_dlg->FindMenuAction(CKesraSoftwareDlg::ID_LANG_ENGLISH +
                                            QList<int>{0, 1, 3, 2, 5, 4, 6}[language]);
    // The popup at position 2 of View is refreshed, so its check marks are set, before they are
    // read.
    m_dlg->OnInitMenuPopup(view->actions()[2]->menu());
    QVERIFY(chosen->isChecked());
    int checked = 0;
    // Counts checked items across the whole ID_LANG_ENGLISH..ID_LANG_SPANISH range; exactly one
    // must be checked.
    for (int id = CKesraSoftwareDlg::ID_LANG_ENGLISH; id <= CKesraSoftwareDlg::ID_LANG_SPANISH;
         ++id)
        checked += m_dlg->FindMenuAction(id)->isChecked();
    QCOMPARE(checked, 1);
}

// The exit question in the chosen language, Qt's own buttons too (OK read "OK" and Cancel
// "Cancel" in every language), and wide enough for its title with the frame's buttons.
void TestMainWindow::questionInTheLanguage_data() {
    // Indices here are the language indices from GetLanguageIndex, not command offsets. Buttons
    // are compared as a set, so their left-to-right order does not matter.
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("English") << 0 << QStringList{"OK", "Cancel"};
    QTest::newRow("Simplified Chinese") << 1 << QStringList{"确定", "取消"};
    QTest::newRow("Japanese") << 2 << QStringList{"OK", "キャンセル"};
    QTest::newRow("Traditional Chinese") << 3 << QStringList{"確定", "取消"};
    QTest::newRow("French") << 4 << QStringList{"OK", "Annuler"};
    QTest::newRow("German") << 5 << QStringList{"OK", "Abbrechen"};
    QTest::newRow("Spanish") << 6 << QStringList{"Aceptar", "Cancelar"};
}

void TestMainWindow::questionInTheLanguage() {
    QFETCH(int, language);
    QFETCH(QStringList, buttons);
    // Same index-to-command mapping as in menuTranslation.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_LANG_ENGLISH + QList<int>{0, 1, 3, 2, 5, 4, 6}[language]);
    QCOMPARE(g_ConfigSet.GetLanguageIndex(), language);
    // The exit question is expected to appear as a QMessageBox, which the poll below looks for as
    // the active modal widget.
    platform::InstallQtMessageBoxHandler();
    QStringList shown;
    QString text, title;
    int width = 0;
    // ID_APP_EXIT blocks in the box's modal loop. The 10 ms timer runs inside that loop: it
    // records the buttons left to right, plus the text, title and width, then clicks Cancel so the
    // command returns and the window stays open.
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        poll.stop();
        QList<QAbstractButton*> order = box->buttons();
        std::sort(order.begin(), order.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* b : order)
            shown << b->text();
        text = box->text();
        title = box->windowTitle();
        width = box->width();
        box->button(QMessageBox::Cancel)->click();
    });
    poll.start(10);
    // Returns only after the poll has clicked Cancel.
    theApp.OnCommand(CKesraSoftwareApp::ID_APP_EXIT);
    // Removes the handler so later message boxes go back to the default path.
    platform::SetMessageBoxHandler(nullptr);
    QCOMPARE(text, LangText("@168"));
    QCOMPARE(title, g_strWindowTitle);
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(QSet<QString>(shown.begin(), shown.end()),
             QSet<QString>(buttons.begin(), buttons.end()));
    // Required width: the title in a bold title-bar font, plus 100 pixels for the frame's own
    // buttons.
    QFont bold = QApplication::font("QMdiSubWindowTitleBar");
    bold.setBold(true);
    QVERIFY2(width >= QFontMetrics(bold).horizontalAdvance(title) + 100,
             qPrintable(QString::number(width)));
}

// The language, look and View Preview items carry a check mark from the start, the others
// none, in both menus.
void TestMainWindow::menuCheckMarks() {
    using D = CKesraSoftwareDlg;
    // Ids allowed to be checkable: View Preview, the language range and the look range.
    QList<int> checkable = {D::ID_VIEW_PREVIEW};
    for (int id = D::ID_LANG_ENGLISH; id <= D::ID_LANG_SPANISH; ++id)
        checkable << id;
    for (int id = D::ID_LOOK_FIRST; id <= D::ID_LOOK_LAST; ++id)
        checkable << id;
    int looks = 0;
    // Walks every action under the menu bar, including nested popups; popup headers and separators
    // have no command id and are skipped.
    for (QAction* a : m_dlg->MenuBar()->findChildren<QAction*>()) {
        if (a->menu() || a->isSeparator())
            continue;
        const int id = a->data().toInt();
        QVERIFY2(a->isCheckable() == checkable.contains(id), qPrintable(QString::number(id)));
        looks += id >= D::ID_LOOK_FIRST && id <= D::ID_LOOK_LAST;
    }
    // The look range must be covered by exactly seven menu items.
    QCOMPARE(looks, 7);
    // Context-menu items must exist, and none of them may be checkable.
    const QList<QAction*> context = ContextMenuItems();
    QVERIFY(!context.isEmpty());
    for (QAction* a : context)
        QVERIFY2(!a->isCheckable(), qPrintable(a->text()));
}

// Every command has one row; every menu item runs a handler of its own (Exit: the application
// object's) and shows a text.
void TestMainWindow::commandTable() {
    // GetMessageMap must hold each command id at most once.
    QSet<int> ids;
    for (const CommandEntry& e : CKesraSoftwareDlg::GetMessageMap()) {
        QVERIFY2(!ids.contains(e.id), qPrintable(QString::number(e.id)));
        ids.insert(e.id);
    }
    QList<QAction*> items = ContextMenuItems();
    for (QAction* a : m_dlg->MenuBar()->findChildren<QAction*>())
        items << a;
    // Every leaf item of both menus must find its id in the table with a handler or idHandler.
    // Exit is exempt because the application object handles it.
    for (QAction* a : items) {
        if (a->menu() || a->isSeparator())
            continue;
        const int id = a->data().toInt();
        const CommandEntry* e = FindCommand(id);
        QVERIFY2(e, qPrintable(QString::number(id)));
        QVERIFY2(e->handler || e->idHandler || id == CKesraSoftwareApp::ID_APP_EXIT,
                 qPrintable(QString::number(id)));
        QVERIFY2(!a->text().isEmpty(), qPrintable(QString::number(id)));
    }
}

void TestMainWindow::updateHandlers_data() {
    // Rows in the list, rows selected, the status given to the lowest selected row, and the
    // commands expected enabled and disabled. onSel commands need any selection. The completed
    // commands need the lowest selected row to be Completed.
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("lastStatus"); // TaskStatus of the lowest selected row's task
    QTest::addColumn<QList<int>>("enabledIds");
    QTest::addColumn<QList<int>>("disabledIds");
    using D = CKesraSoftwareDlg;
    const QList<int> onSel = {D::ID_PLAY, D::ID_DELETE, D::ID_PROPERTY, D::ID_TASK_INFO_MENU,
                              D::ID_TASK_INFO};
    const QList<int> completed = {D::ID_PLAY_CONVERTED, D::ID_READD_CONVERTED,
                                  D::ID_OPEN_CONVERTED_FOLDER};
    const int none = int(TaskStatus::None);
    // With no rows, everything is disabled, even Select All and Save Task.
    QTest::newRow("empty") << 0 << QList<int>{} << none << QList<int>{}
                           << (onSel + completed + QList<int>{D::ID_SELECT_ALL, D::ID_SAVE_TASK});
    // One unselected row enables Save Task but leaves Select All disabled.
    QTest::newRow("one row, unselected") << 1 << QList<int>{} << none << QList<int>{D::ID_SAVE_TASK}
                                         << (onSel + completed + QList<int>{D::ID_SELECT_ALL});
    QTest::newRow("two rows, one selected")
        << 2 << QList<int>{0} << none << (onSel + QList<int>{D::ID_SELECT_ALL, D::ID_SAVE_TASK})
        << completed;
    QTest::newRow("completed")
        << 2 << QList<int>{0, 1} << int(TaskStatus::Completed) << (onSel + completed)
        << QList<int>{};
    // Rows 0 and 2 are selected and row 0 is Completed, but row 2 (the last selected) Failed, so
    // the completed commands stay disabled.
    QTest::newRow("completed above, failed below")
        << 3 << QList<int>{0, 2} << int(TaskStatus::Failed) << onSel << completed;
    QTest::newRow("completed above, converting below")
        << 3 << QList<int>{0, 2} << int(TaskStatus::Converting) << onSel << completed;
}

void TestMainWindow::updateHandlers() {
    QFETCH(QList<int>, enabledIds);
    QFETCH(QList<int>, disabledIds);
    QFETCH(int, rows);
    QFETCH(QList<int>, selected);
    QFETCH(int, lastStatus);
    QStringList files;
    // One clip per row, named u0.avi, u1.avi, …
    for (int i = 0; i < rows; ++i)
        files << Clip(QStringLiteral("u%1.avi").arg(i));
    m_dlg->AddFiles(files);
    CListCtrlEx* list = TaskList(*m_dlg);
    list->clearSelection();
    // Every selected row is ended Completed first. Then the last one in the list is ended again
    // with lastStatus. For {0, 2} with Failed, row 0 is Completed and row 2 Failed.
    for (int r : selected) {
        list->SetItemSelected(r, true);
        g_TaskMap.EndRun(list->GetItemTaskId(r), TaskStatus::Completed);
    }
    if (!selected.isEmpty())
        g_TaskMap.EndRun(list->GetItemTaskId(selected.last()), TaskStatus(lastStatus));
    for (int id : enabledIds) {
        CommandUi ui;
        // OnUpdateCmdUI returns true for each command it handles and fills ui.
        QVERIFY(m_dlg->OnUpdateCmdUI(id, ui));
        QVERIFY2(ui.m_bEnabled, qPrintable(QString::number(id)));
    }
    for (int id : disabledIds) {
        CommandUi ui;
        QVERIFY(m_dlg->OnUpdateCmdUI(id, ui));
        QVERIFY2(!ui.m_bEnabled, qPrintable(QString::number(id)));
    }
    // Looks: the current one is checked; the view item follows the panel.
    m_dlg->OnCmdMsg(32839);
    CommandUi black, blue, view, none;
    m_dlg->OnUpdateCmdUI(32839, black);
    m_dlg->OnUpdateCmdUI(32838, blue);
    m_dlg->OnUpdateCmdUI(CKesraSoftwareDlg::ID_VIEW_PREVIEW, view);
    QVERIFY(black.m_bChecked && !blue.m_bChecked);
    QVERIFY(view.m_bChecked);
    // Add File has no update handling: OnUpdateCmdUI returns false for it.
    QVERIFY(!m_dlg->OnUpdateCmdUI(CKesraSoftwareDlg::ID_ADD_FILE, none));
}

void TestMainWindow::languageSwitchRetexts() {
    using D = CKesraSoftwareDlg;
    // English texts are read first so the checks below can tell that the German texts differ from
    // them.
    m_dlg->OnCmdMsg(D::ID_LANG_ENGLISH);
    auto caption = [this](int id) {
        return qobject_cast<QAbstractButton*>(m_dlg->GetDlgItem(id))->text();
    };
    const QString englishAdd = caption(D::IDC_ADD_FILE);
    const QString englishHeader = TaskList(*m_dlg)->horizontalHeaderItem(0)->text();
    QVERIFY(!englishAdd.isEmpty());

    // The German command sets language index 5 and must retext buttons, the label, tooltips, the
    // list header, the status panes and the menu bar without a restart.
    m_dlg->OnCmdMsg(D::ID_LANG_GERMAN);
    QCOMPARE(g_ConfigSet.GetLanguageIndex(), 5);
    auto text = [](const char* key) { return LangText(key); };
    QCOMPARE(caption(D::IDC_ADD_FILE), text("@21"));
    QVERIFY(caption(D::IDC_ADD_FILE) != englishAdd);
    QCOMPARE(caption(D::IDC_OPEN_DIR), text("@171"));
    QCOMPARE(qobject_cast<QLabel*>(m_dlg->GetDlgItem(D::IDC_PROFILE_LABEL))->text(), text("@29"));
    QCOMPARE(m_dlg->GetDlgItem(D::IDC_CONVERT_ALL)->toolTip(), text("@34"));
    QCOMPARE(m_dlg->GetDlgItem(D::IDC_SET_STOP)->toolTip(), text("@54"));
    QCOMPARE(TaskList(*m_dlg)->horizontalHeaderItem(0)->text(), text("@13"));
    QVERIFY(TaskList(*m_dlg)->horizontalHeaderItem(0)->text() != englishHeader);
    QCOMPARE(m_dlg->GetPaneText(0), text("@106"));
    QCOMPARE(m_dlg->GetPaneText(1), text("@117"));
    QCOMPARE(m_dlg->MenuBar()->actions()[0]->text(), text("@119"));
}

// ---- Adding tasks ----------------------------------------------------------------------------

void TestMainWindow::addFile_data() {
    // Each row: the name created in a fresh folder (a trailing '/' makes a folder), the string
    // passed, whether a task is added, and the expected row name and extension. Extensions are
    // shown lower-case: "MOVIE.AVI" becomes row "MOVIE.avi" with extension "avi".
    QTest::addColumn<QString>("name");  // created in the temporary folder ("" = none)
    QTest::addColumn<QString>("given"); // what is passed; %1 = the temporary folder
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("ext");
    QTest::newRow("upper-case extension") << "MOVIE.AVI"
                                          << "%1/MOVIE.AVI" << true << "MOVIE.avi"
                                          << "avi";
    QTest::newRow("missing") << ""
                             << "%1/none.avi" << false << ""
                             << "";
    QTest::newRow("no extension") << "clip"
                                  << "%1/clip" << false << ""
                                  << "";
    // A folder is refused even though its name has a dot.
    QTest::newRow("folder with a dot") << "dir.v/"
                                       << "%1/dir.v" << false << ""
                                       << "";
    // The dot in the folder's name does not give the file an extension.
    QTest::newRow("file without dot in dotted folder") << "d.v/clip"
                                                       << "%1/d.v/clip" << false << ""
                                                       << "";
    // Leading and trailing blanks and tabs are trimmed before the path is used.
    QTest::newRow("blanks around") << "blank.mkv"
                                   << "  %1/blank.mkv \t" << true << "blank.mkv"
                                   << "mkv";
    // Quotes, a dollar sign and a leading dash stay part of the name unchanged.
    QTest::newRow("quote, dollar, dash") << "-a \"q\" $x.mp4"
                                         << "%1/-a \"q\" $x.mp4" << true << "-a \"q\" $x.mp4"
                                         << "mp4";
    // Only the extension is lower-cased; the rest of a non-ASCII name keeps its case.
    QTest::newRow("non-ASCII") << "Überspielung 映画.Mov"
                               << "%1/Überspielung 映画.Mov" << true << "Überspielung 映画.mov"
                               << "mov";
    QTest::newRow("empty") << ""
                           << "" << false << ""
                           << "";
}

void TestMainWindow::addFile() {
    QFETCH(QString, rowName);
    QFETCH(QString, ext);
    QFETCH(QString, name);
    QFETCH(QString, given);
    QFETCH(bool, added);
    QTemporaryDir dir;
    // A trailing '/' in the name asks for a folder; otherwise a 4096-byte file is written.
    if (name.endsWith('/'))
        QDir().mkpath(dir.filePath(name));
    else if (!name.isEmpty())
        QVERIFY(testsupport::WriteBytes(dir.filePath(name), QByteArray(4096, 'v')));
    // "%1" becomes the fresh folder's path; a given string without it is passed as it stands.
    const QString path = given.contains("%1") ? given.arg(dir.path()) : given;

    // Counted relative to before, since the map may already hold tasks.
    const int before = RawMap().GetCount();
    QCOMPARE(m_dlg->AddFile(path), added);
    QCOMPARE(RawMap().GetCount(), before + (added ? 1 : 0));
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), added ? 1 : 0);
    if (!added)
        return;
    // A second add of the same path, also with blanks around it, adds nothing.
    QVERIFY(!m_dlg->AddFile(path));
    // A blank in front of the trimmed path is still the same source, so it is refused as a
    // duplicate.
    QVERIFY(!m_dlg->AddFile(QStringLiteral(" ") + path.trimmed()));
    CListCtrlEx* list = TaskList(*m_dlg);
    QCOMPARE(list->GetItemText(0, COL_NAME), rowName);
    // 4096 bytes are shown as "4KB".
    QCOMPARE(list->GetItemText(0, COL_SIZE), QStringLiteral("4KB"));
    // The folder column ends with a '/'.
    QCOMPARE(list->GetItemText(0, COL_FOLDER), dir.path() + "/");
    QVERIFY(list->IsItemSelected(0));
    QCOMPARE(list->GetItemTextColor(0), 0);
    TaskPtr task = RawMap().Lookup(static_cast<TaskId>(list->GetItemTaskId(0)));
    QVERIFY(task);
    QCOMPARE(task->szInputPath, path.trimmed());
    QCOMPARE(task->szInputExt, ext);
    // A path added this way uses the global output settings.
    QCOMPARE(task->bUseGlobal, 1);
    QCOMPARE(m_dlg->GetPaneText(1), QStringLiteral("1"));
    QCOMPARE(m_dlg->GetPaneText(2), QStringLiteral("1")); // the new row is selected
    // The task waits for a probe and gets its result (a failed one: the file is no video).
    m_dlg->ProbeBatch()->StartBatch();
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 bool probed = false;
                                 RawMap().Held(*task, [&](const TaskRecord& t) {
                                     probed = bool(t.pMediaInfo);
                                 });
                                 return probed;
                             }()),
                             20000);
}

void TestMainWindow::idsAndOutputNames() {
    // Two sources with one name get the same output name while no such file exists; an
    // existing output gets _0.
    QTemporaryDir a, b;
    const QString out = m_dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    // Output extension of the global profile; the existing output and the expected names below use
    // it.
    const QString target = GetProfileTargetType(g_GlobalOutput.szProfileName);
    QVERIFY(!target.isEmpty());
    // An output "taken.<target>" already exists, so the third source must get "taken_0.<target>".
    testsupport::WriteBytes(out + "/taken." + target, "x");
    testsupport::WriteBytes(a.filePath("same.avi"), "1");
    testsupport::WriteBytes(b.filePath("same.mpg"), "2");
    testsupport::WriteBytes(a.filePath("taken.avi"), "3");
    m_dlg->AddFiles({a.filePath("same.avi"), b.filePath("same.mpg"), a.filePath("taken.avi")});
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 3);
    QList<TaskId> ids;
    for (int r = 0; r < 3; ++r)
        ids << static_cast<TaskId>(TaskList(*m_dlg)->GetItemTaskId(r));
    // Ids are positive and given out in the order of the AddFiles list, one apart.
    QVERIFY(ids[0] > 0 && ids[1] == ids[0] + 1 && ids[2] == ids[1] + 1);
    QCOMPARE(RawMap().Lookup(ids[0])->szOutputPath, out + "/same." + target);
    QCOMPARE(RawMap().Lookup(ids[1])->szOutputPath, out + "/same." + target);
    QCOMPARE(RawMap().Lookup(ids[2])->szOutputPath, out + "/taken_0." + target);
    // Ids are not reused after a delete.
    TaskList(*m_dlg)->clearSelection();
    TaskList(*m_dlg)->SetItemSelected(2, true);
    // Row 2 is removed; the next id is still ids[2]+1, so the removed id is not handed out again.
    m_dlg->OnDelete();
    testsupport::WriteBytes(a.filePath("next.avi"), "4");
    QVERIFY(m_dlg->AddFile(a.filePath("next.avi")));
    QCOMPARE(static_cast<TaskId>(TaskList(*m_dlg)->GetItemTaskId(2)), ids[2] + 1);
    // The deleted source can come back.
    QVERIFY(m_dlg->AddFile(a.filePath("taken.avi")));

    // A conversion names global rows after the committed profile and destination, also while
    // the combo and the edit show another row's own settings.
    ProfileCombo(*m_dlg)->setCurrentIndex(ProfileCombo(*m_dlg)->count() - 1);
    QVERIFY(ProfileCombo(*m_dlg)->currentText() != g_GlobalOutput.szProfileName);
    DestEdit(*m_dlg)->setText(b.path());
    const std::optional<TaskRecord> first = g_TaskMap.Snapshot(ids[0]);
    QVERIFY(first);
    RowOutput output;
    QString why;
    QVERIFY(ChooseRowOutput(*first, g_TaskMap.GlobalRow(), &output, &why));
    QCOMPARE(output.path, out + "/same." + target);
    QCOMPARE(output.profile, g_GlobalOutput.szProfileName);
    QCOMPARE(output.options, GetParamFromTree(g_pGlobalParamTree.load()));
}

// What a worker thread says of a task reaches the row of its id, wherever that row is now:
// the bar while it converts, the status and colour of each step, the file written at the end.
void TestMainWindow::runStateShownById() {
    m_dlg->AddFiles({Clip("s0.avi"), Clip("s1.avi"), Clip("s2.avi")});
    CListCtrlEx* list = TaskList(*m_dlg);
    // The id is taken before the move; the row that holds it changes, but the id does not.
    const TaskId id = list->GetItemTaskId(2);
    list->clearSelection();
    list->SetItemSelected(2, true);
    // Moving the selected row 2 up puts task id at row 1, so updates must find it by id, not by
    // where it was added.
    m_dlg->OnMoveUp();
    QCOMPARE(list->FindTaskRow(id), 1);
    const QString written = m_dir.filePath(QStringLiteral("written.avi"));

    // StartRun and sixty progress steps come from a thread that is not the GUI thread. The list
    // catches up on its own, hence QTRY after the thread has ended.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        RowOutput output;
        output.path = m_dir.filePath(QStringLiteral("chosen.avi"));
        g_TaskMap.StartRun(id, output);
        for (int percent = 1; percent <= 60; ++percent)
            g_TaskMap.SetRunProgress(id, percent);
    }));
    worker->start();
    QVERIFY(worker->wait(20000));
    QTRY_COMPARE(list->ProgressBarPos(), 60);
    QVERIFY(list->IsProgressVisible());
    QCOMPARE(list->m_nProgressItem, 1);
    QCOMPARE(list->GetItemTextColor(1), int(kRowColorConverting));
    QCOMPARE(list->GetItemText(1, COL_STATUS), QString());
    QCOMPARE(list->GetItemText(1, COL_OUTPUT), m_dir.filePath(QStringLiteral("chosen.avi")));
    // Rows 0 and 2 are untouched and keep the same colour as each other.
    QCOMPARE(list->GetItemTextColor(0), list->GetItemTextColor(2));

    // EndRun from another thread carries the written path, which replaces the chosen output in the
    // output column.
    worker.reset(QThread::create([&] { g_TaskMap.EndRun(id, TaskStatus::Completed, written); }));
    worker->start();
    QVERIFY(worker->wait(20000));
    QTRY_COMPARE(list->GetItemText(1, COL_STATUS), QStringLiteral("Completed"));
    QVERIFY(!list->IsProgressVisible());
    QCOMPARE(list->GetItemTextColor(1), int(kRowColorCompleted));
    QCOMPARE(list->GetItemText(1, COL_OUTPUT), written);
    CommandUi ui;
    // Once the row is Completed and selected, Play Converted is enabled.
    QVERIFY(m_dlg->OnUpdateCmdUI(CKesraSoftwareDlg::ID_PLAY_CONVERTED, ui));
    QVERIFY(ui.m_bEnabled);
}

void TestMainWindow::folderScan() {
    QTemporaryDir dir;
    // "x.AVI" has an upper-case extension and must still be found; "y.txt" must not be.
    testsupport::WriteBytes(dir.filePath("x.AVI"), "x");
    testsupport::WriteBytes(dir.filePath("y.txt"), "y");
    testsupport::WriteBytes(dir.filePath("sub/z.mkv"), "z");
    // A file whose name starts with a dot, inside a subfolder, is still found.
    testsupport::WriteBytes(dir.filePath("sub/.hidden.mp4"), "h");
    // A link back up the tree must not make the scan loop.
    QVERIFY(QFile::link(dir.path(), dir.filePath("sub/loop")));
    QStringList found;
    CKesraSoftwareDlg::FindFilesInFolder(dir.path(), found, g_strSupportedExts);
    found.sort();
    QCOMPARE(found, QStringList({dir.filePath("sub/.hidden.mp4"), dir.filePath("sub/z.mkv"),
                                 dir.filePath("x.AVI")}));
    QStringList twice;
    // Two entries are found for the single .mkv file; AddFiles must fold them into one row.
    CKesraSoftwareDlg::FindFilesInFolder(dir.path(), twice, "*.mkv;*.MKV");
    QCOMPARE(twice.size(), 2);
    m_dlg->AddFiles(twice);
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
    QStringList none;
    // An empty pattern list finds nothing.
    CKesraSoftwareDlg::FindFilesInFolder(dir.path(), none, QString());
    QVERIFY(none.isEmpty());
}

void TestMainWindow::copyData_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<bool>("added");
    const QString path = m_dir.filePath(QStringLiteral("sent ü.avi"));
    // MakeCopyDataMessage frames a path; the "oversize" row shows the frame starting with a 4-byte
    // little-endian length.
    QByteArray good = CKesraSoftwareDlg::MakeCopyDataMessage(path);
    QTest::newRow("good") << good << true << true;
    // Text after an embedded NUL is ignored: the message is accepted and the file before the NUL
    // is added.
    QByteArray terminated = CKesraSoftwareDlg::MakeCopyDataMessage(path + QChar(0) + "junk");
    QTest::newRow("terminator inside") << terminated << true << true;
    QByteArray odd = good;
    // The announced length grows by one and one byte is appended, so both sizes agree but the
    // count is odd, which is refused.
    odd[0] = static_cast<char>(odd[0] + 1);
    odd.append('\0');
    QTest::newRow("odd length") << odd << false << false;
    // Two bytes short of the announced length.
    QByteArray shortMsg = good.left(good.size() - 2);
    QTest::newRow("shorter than announced") << shortMsg << false << false;
    QByteArray huge(4, '\0');
    // Announces kMaxCopyDataBytes+2 and carries exactly that many bytes, so only the size limit
    // rejects it.
    qToLittleEndian<quint32>(CKesraSoftwareDlg::kMaxCopyDataBytes + 2, huge.data());
    huge.append(QByteArray(CKesraSoftwareDlg::kMaxCopyDataBytes + 2, 'a'));
    QTest::newRow("oversize") << huge << false << false;
    // A well-formed message with an empty path is accepted but adds nothing.
    QTest::newRow("empty path") << CKesraSoftwareDlg::MakeCopyDataMessage(QString()) << true
                                << false;
    // Three bytes are not enough for the 4-byte length itself.
    QTest::newRow("three bytes") << QByteArray(3, '\0') << false << false;
}

void TestMainWindow::copyData() {
    QFETCH(QByteArray, message);
    QFETCH(bool, wellFormed);
    QFETCH(bool, added);
    // The file must exist for a well-formed message to add a row.
    Clip(QStringLiteral("sent ü.avi"));
    // OnCopyData's result reports whether the message was well formed, not whether a task was
    // added.
    QCOMPARE(m_dlg->OnCopyData(message), wellFormed);
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), added ? 1 : 0);
}

void TestMainWindow::copyDataSocket() {
    const QString path = Clip(QStringLiteral("over socket.mkv"));
    QLocalSocket socket;
    // The window serves local-socket messages under CopyDataServerName().
    socket.connectToServer(CKesraSoftwareDlg::CopyDataServerName());
    QVERIFY(socket.waitForConnected(3000));
    const QByteArray msg = CKesraSoftwareDlg::MakeCopyDataMessage(path);
    // Sent in two pieces: the message is joined before it is read.
    socket.write(msg.left(5));
    socket.flush();
    // The pause lets the first five bytes arrive on their own before the rest is sent.
    QTest::qWait(50);
    socket.write(msg.mid(5));
    socket.flush();
    QTRY_COMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
    QCOMPARE(RawMap().Lookup(static_cast<TaskId>(TaskList(*m_dlg)->GetItemTaskId(0)))->szInputPath,
             path);
}

// Connections that never send a whole message: a handful wait, each a few seconds at most;
// others are closed at once; a sender with a whole message gets through afterwards.
void TestMainWindow::copyDataSendersThatNeverFinish() {
    const QString name = CKesraSoftwareDlg::CopyDataServerName();
    std::vector<std::unique_ptr<QLocalSocket>> waiting;
    // Fills every waiting place with a connection that sent only two bytes of the 4-byte length.
    for (int i = 0; i < CKesraSoftwareDlg::kMaxCopyDataWaiting; ++i) {
        waiting.push_back(std::make_unique<QLocalSocket>());
        waiting.back()->connectToServer(name);
        QVERIFY(waiting.back()->waitForConnected(3000));
        waiting.back()->write("\x10\0", 2); // half of a length
        waiting.back()->flush();
    }
    QLocalSocket extra;
    extra.connectToServer(name);
    QVERIFY(extra.waitForConnected(3000));
    // With every place taken, a further connection is dropped.
    QTRY_COMPARE(extra.state(), QLocalSocket::UnconnectedState);
    for (const auto& socket : waiting)
        QCOMPARE(socket->state(), QLocalSocket::ConnectedState);
    // Each partial sender is dropped within kCopyDataWaitMs plus 5 s of slack.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(waiting.begin(), waiting.end(),
                                         [](const auto& socket) {
                                             return socket->state() ==
                                                    QLocalSocket::UnconnectedState;
                                         }),
                             CKesraSoftwareDlg::kCopyDataWaitMs + 5000);
    const QString path = Clip(QStringLiteral("after the crowd.avi"));
    QLocalSocket sender;
    sender.connectToServer(name);
    QVERIFY(sender.waitForConnected(3000));
    // Once the places are free, a whole message is read and its file added.
    sender.write(CKesraSoftwareDlg::MakeCopyDataMessage(path));
    sender.flush();
    QTRY_COMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
}

// Settings that cannot be saved: the window says so once, with the reason, however many
// changes fail after.
void TestMainWindow::saveProblemToldOnce() {
    const QString ini = g_ConfigSet.m_strIniPath;
    const QByteArray before = testsupport::ReadBytes(ini);
    // The settings file is made read-only for its owner and group before the window is rebuilt.
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    m_dlg.reset();
    testsupport::MessageRecorder boxes;
    // Init() reads the settings again before the new window is built.
    g_ConfigSet.Init();
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    // The window must report the problem exactly once, naming the file and that it is read-only.
    QTRY_COMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts[0].startsWith("The settings cannot be saved (") &&
                 boxes.texts[0].contains(ini + " is read-only"),
             qPrintable(boxes.texts[0]));
    // Further failed saves, including the writes made on close below, must add no second message.
    g_ConfigSet.SetHidePreview(true);
    g_ConfigSet.SetSavedPath(m_dir.path());
    // A destination typed now serves for this run, unsaved.
    const QString dest = m_dir.filePath(QStringLiteral("unsaved/"));
    m_dlg->ApplyDestination(dest);
    QCOMPARE(g_GlobalOutput.szDestFolder, dest);
    QCOMPARE(DestEdit(*m_dlg)->text(), dest);
    m_dlg.reset(); // the close writes too
    QTest::qWait(100);
    QCOMPARE(boxes.texts.size(), 1);
    // The settings file's bytes stay as they were.
    QCOMPARE(testsupport::ReadBytes(ini), before);
    // Write access is restored and the settings reread so later tests can save.
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    g_ConfigSet.Init();
}

void TestMainWindow::leftoverPartialGoesAtStart() {
    // A row killed with the program leaves its partial file in the destination; the next start
    // removes it, but never one a live run still writes, nor anything else.
    m_dlg.reset();
    const QString out = m_dir.filePath(QStringLiteral("out/"));
    QVERIFY(QDir().mkpath(out));
    // PartialOutputName gives the name a partial file for killed.mp4 would have; one is planted
    // there.
    const QString stale = PartialOutputName(out + "killed.mp4");
    QVERIFY(testsupport::WriteBytes(stale, QByteArray(100, 'x')));
    QVERIFY(testsupport::WriteBytes(out + "kept.mp4", QByteArray(100, 'x')));
    PartialOutput live;
    QString error;
    // `live` keeps a partial file in use for the rest of the test, standing for a run still in
    // progress.
    QVERIFY2(live.Create(out + "running.mp4", &error), qPrintable(error));
    // A new window runs the start-up path that is expected to remove the stale partial file.
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    QTRY_VERIFY(!QFile::exists(stale));
    QVERIFY(QFile::exists(live.Path()));
    QVERIFY(QFile::exists(out + "kept.mp4"));
}

void TestMainWindow::dropAndCommandLine() {
    // A long path arrives whole; a folder and a missing file are refused.
    const QString deep = m_dir.filePath(QString(200, 'd') + "/" + QString(200, 'e') + "/" +
                                        QString(200, 'f') + ".avi");
    QVERIFY(testsupport::WriteBytes(deep, "x"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(deep), QUrl::fromLocalFile(m_dir.path()),
                  QUrl::fromLocalFile(m_dir.filePath("gone.avi"))});
    // One of the three dropped URLs is a plain file; only that one becomes a row.
    m_dlg->OnDropFiles(&mime);
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
    QCOMPARE(RawMap().Lookup(static_cast<TaskId>(TaskList(*m_dlg)->GetItemTaskId(0)))->szInputPath,
             deep);

    // Start-up with three files on the command line, one of them twice.
    m_dlg.reset();
    // c1.avi appears twice; the list gets three rows and all three are selected (pane 2).
    g_CommandLineFiles = {Clip("c1.avi"), Clip("c2.mp4"), Clip("c1.avi"), Clip("c3.mkv")};
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    // This window is not shown before OnInitDialog, unlike the others.
    m_dlg->OnInitDialog();
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 3);
    QCOMPARE(m_dlg->GetPaneText(1), QStringLiteral("3"));
    QCOMPARE(m_dlg->GetPaneText(2), QStringLiteral("3"));
}

// A row for each source that AddThrough knows.
static void EverySource() {
    QTest::addColumn<QString>("source");
    // Row names are the exact strings AddThrough compares against.
    for (const char* source : {"command line", "folder", "drop", "socket", "dialog"})
        QTest::newRow(source) << source;
}

void TestMainWindow::AddThrough(const QString& source, const QStringList& paths,
                                const QString& folder) {
    // A new window with the paths on its command line.
    if (source == QLatin1String("command line")) {
        m_dlg.reset();
        g_CommandLineFiles = paths;
        m_dlg = std::make_unique<CKesraSoftwareDlg>();
        m_dlg->show();
        m_dlg->OnInitDialog();
    } else if (source == QLatin1String("folder")) {
        QStringList found;
        CKesraSoftwareDlg::FindFilesInFolder(folder, found, g_strSupportedExts);
        m_dlg->AddFiles(found);
    } else if (source == QLatin1String("drop")) {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromEncoded("file://" +
                                      platform::EncodeFileName(p).toPercentEncoding("/"));
        QMimeData mime;
        mime.setUrls(urls);
        m_dlg->OnDropFiles(&mime);
    } else if (source == QLatin1String("socket")) {
        // The window reads them on this thread's loop, once the caller waits.
        for (const QString& p : paths) {
            m_senders.push_back(std::make_unique<QLocalSocket>());
            m_senders.back()->connectToServer(CKesraSoftwareDlg::CopyDataServerName());
            QVERIFY(m_senders.back()->waitForConnected(3000));
            m_senders.back()->write(CKesraSoftwareDlg::MakeCopyDataMessage(p));
            m_senders.back()->flush();
        }
    } else {
        m_dlg->AddFiles(paths);
    }
}

// A pipe, a link to a device or a socket named like a video is never added, from any source,
// and one message names each of them; the plain files beside them are added.
void TestMainWindow::notPlainFilesTold_data() {
    EverySource();
}

void TestMainWindow::notPlainFilesTold() {
    QFETCH(QString, source);
    QTemporaryDir dir;
    const QString good1 = dir.filePath(QStringLiteral("a.avi"));
    QVERIFY(testsupport::WriteBytes(good1, "a"));
    const QString pipe = dir.filePath(QStringLiteral("clip.mp4"));
    const QString device = dir.filePath(QStringLiteral("zero.mkv"));
    const QString good2 = dir.filePath(QStringLiteral("b.avi"));
    QVERIFY(testsupport::WriteBytes(good2, "b"));
    // clip.mp4 is a named pipe and zero.mkv a link to /dev/zero; both have video extensions.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), device));
    testsupport::MessageRecorder recorder;
    const QStringList paths{good1, pipe, device, good2};
    AddThrough(source, paths, dir.path());

    // Only the two plain files become rows, and the reason text appears once for each of the other
    // two.
    QTRY_COMPARE(TaskList(*m_dlg)->GetItemCount(), 2);
    const QString why = LangText(QStringLiteral("@441"));
    QTRY_COMPARE(recorder.texts.join(u'\n').count(why), 2);
    QTest::qWait(100);
    // One message per add action (the socket takes one path per connection), each file named
    // once with why.
    if (source != QLatin1String("socket"))
        QCOMPARE(recorder.texts.size(), 1);
    // Each message opens with the heading text followed by a blank line.
    for (const QString& text : std::as_const(recorder.texts))
        QVERIFY2(text.startsWith(LangText(QStringLiteral("@440")) + QStringLiteral("\n\n")),
                 qPrintable(text));
    // Split into lines, each refused path appears once as "path: reason".
    const QStringList told = recorder.texts.join(u'\n').split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(told.count(pipe + QStringLiteral(": ") + why), 1);
    QCOMPARE(told.count(device + QStringLiteral(": ") + why), 1);
    // The plain files are not named in any message.
    QVERIFY(!recorder.texts.join(QString()).contains(QLatin1String("a.avi")));
    for (const auto& [id, task] : RawMap().Entries())
        QVERIFY(task->szInputPath == good1 || task->szInputPath == good2);
    // Nothing ever opens the pipe: its probe would wait for a writer.
    m_dlg->ProbeBatch()->Join();
    QCOMPARE(testsupport::ProcessesMentioning(pipe), QList<qint64>());
}

// A name that is not UTF-8 (a Latin-1 byte) is added from every source, keeps its bytes, shows
// readably and gets an output name in UTF-8; one that cannot be found is told.
void TestMainWindow::namesNotUtf8_data() {
    EverySource();
}

void TestMainWindow::namesNotUtf8() {
    QFETCH(QString, source);
    QTemporaryDir dir;
    // The file's name on disk is this byte string: the folder, then "caf", a Latin-1 é byte, and
    // ".avi".
    const QByteArray native = QFile::encodeName(dir.path()) + "/caf\xe9.avi";
    QVERIFY(testsupport::WriteBytes(dir.filePath("plain"), QByteArray(3000, 'x')));
    QVERIFY(testsupport::RenameToBytes(dir.filePath("plain"), native));
    const auto remove = qScopeGuard([&] { ::unlink(native.constData()); });
    // `kept` holds the name as DecodeFileName reads it; EncodeFileName must give back the same
    // bytes.
    const QString kept = platform::DecodeFileName(native);
    // What a dialog or another program can give: the name as Qt decodes it.
    const QString shown = QFile::decodeName(native);
    // The socket and the dialog get only the lossy decoded form; the other sources get `kept`.
    const bool lossy = source == QLatin1String("socket") || source == QLatin1String("dialog");
    testsupport::MessageRecorder recorder;
    AddThrough(source, {lossy ? shown : kept}, dir.path());

    QTRY_COMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
    const TaskPtr task = RawMap().Lookup(TaskId(TaskList(*m_dlg)->GetItemTaskId(0)));
    QCOMPARE(platform::EncodeFileName(task->szInputPath), native);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_NAME), u"café.avi"_qs);
    // 3000 bytes are shown as "2KB"; the size is rounded down, not to the nearest KB.
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_SIZE), QStringLiteral("2KB"));
    const QString output = task->szOutputPath;
    QVERIFY2(QFileInfo(output).fileName().startsWith(u"café."_qs), qPrintable(output));
    // The output path must survive a UTF-8 round trip unchanged.
    QCOMPARE(QString::fromUtf8(output.toUtf8()), output);
    // Added once, whichever form of the name comes again.
    AddThrough(QStringLiteral("dialog"), {shown, kept}, dir.path());
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
    QCOMPARE(recorder.texts, QStringList());

    // Two names that show alike cannot be told apart by the shown one: the user hears of it.
    const QByteArray twin = QFile::encodeName(dir.path()) + "/caf\xe8.avi";
    QVERIFY(testsupport::WriteBytes(dir.filePath("twin"), "x"));
    QVERIFY(testsupport::RenameToBytes(dir.filePath("twin"), twin));
    const auto removeTwin = qScopeGuard([&] { ::unlink(twin.constData()); });
    // The shown form can no longer name a single file, so it is refused with a message naming it
    // readably.
    m_dlg->AddFiles({shown});
    QTRY_COMPARE(recorder.texts.size(), 1);
    QCOMPARE(recorder.texts[0], LangText(QStringLiteral("@440")) + QStringLiteral("\n\n") +
                                    platform::ReadableFileName(shown) + QStringLiteral(": ") +
                                    LangText(QStringLiteral("@442")));
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
}

// ---- Close -----------------------------------------------------------------------------------

void TestMainWindow::cleanClose() {
    m_dlg->AddFiles({Clip("z1.avi"), Clip("z2.avi")});
    QVERIFY(RawMap().GetCount() >= 2);
    // INIMODE is set to 0 first; a clean close writes 1.
    platform::WritePrivateProfileString("SYSTEM", "INIMODE", "0", g_ConfigSet.m_strIniPath);
    QVERIFY(m_dlg->close());
    QVERIFY(m_dlg->IsClosed());
    // The close must leave INIMODE at 1, no tasks in the map and no ids pending.
    QCOMPARE(platform::GetPrivateProfileInt("SYSTEM", "INIMODE", 0, g_ConfigSet.m_strIniPath), 1);
    QCOMPARE(RawMap().GetCount(), 0);
    QVERIFY(g_TaskMap.PendingIds().isEmpty());
    // A second close changes nothing.
    QVERIFY(m_dlg->OnClose());
}

void TestMainWindow::closeEndsEveryProbe() {
    // The real encoder over an ffmpeg that never answers, with a thousand files waiting.
    QTemporaryDir dir;
    const QString ffmpeg = dir.filePath(QStringLiteral("ffmpeg"));
    // Each start of the script appends its process id to started.log and then sleeps 600 s.
    QVERIFY(testsupport::WriteScript(ffmpeg, "#!/bin/sh\n"
                                             "echo $$ >> \"$(dirname \"$0\")/started.log\"\n"
                                             "sleep 600\n"));
    // The encoder reads this variable to find ffmpeg; it is removed once the window has closed.
    qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(ffmpeg));
    QStringList files;
    for (int i = 0; i < 1000; ++i) {
        files << dir.filePath(QStringLiteral("pending %1.avi").arg(i));
        QVERIFY(testsupport::WriteBytes(files.back(), "x"));
    }
    m_dlg->AddFiles(files);
    const QString started = dir.filePath(QStringLiteral("started.log"));
    // Waits until at least ProbeConcurrency() probes are hanging before closing.
    QTRY_VERIFY(testsupport::ReadBytes(started).count('\n') >= ProbeConcurrency());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_dlg->close());
    QVERIFY(timer.elapsed() < 10000); // not the probes' time limit
    qunsetenv("ROVEZOVAV_FFMPEG");
    // Fewer than 100 of the 1000 files were ever started, so close does not keep starting probes
    // for waiting files.
    QVERIFY(testsupport::ReadBytes(started).count('\n') < 100);
    QCOMPARE(RawMap().GetCount(), 0);
    // Neither the encoders nor their ffmpeg are left.
    QTRY_COMPARE(testsupport::ProcessesMentioning(dir.path()), QList<qint64>());
}

void TestMainWindow::convertReadsEachFileOnce() {
    // Convert All while the batch still reads the files: the run reads only those nobody reads
    // yet, says so in the status bar, and every file is read once, also one added twice.
    QTemporaryDir dir;
    const QString fake = UseFakeProber(dir);
    QStringList files;
    // Four times the probe concurrency, so the background batch is still busy when Convert All
    // starts.
    for (int i = 0; i < 4 * ProbeConcurrency(); ++i) {
        files << dir.filePath(QStringLiteral("source %1.avi").arg(i));
        QVERIFY(testsupport::WriteBytes(files.back(), "x"));
    }
    // The first file is given twice in one call and the last in a second call; neither may be
    // probed twice.
    m_dlg->AddFiles(files + QStringList{files.first()});
    m_dlg->AddFiles({files.last()});
    // probes.log appears once the batch has started a probe.
    QTRY_VERIFY(QFile::exists(fake + "probes.log"));
    m_dlg->OnConvertAll();
    QVERIFY(m_dlg->IsConverting());
    // Pane 0 shows the reading message, and the run ends within 30 s.
    QTRY_VERIFY(m_dlg->GetPaneText(0).startsWith(LangText(QStringLiteral("@252"))));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsConverting(), 30000);

    // Every task holds the fake's 00:00:07.50 as "7.5".
    for (const auto& [id, task] : RawMap().Entries())
        QCOMPARE(task->pMediaInfo->szDurationSecs, QStringLiteral("7.5"));
    QStringList logged = QString::fromUtf8(testsupport::ReadBytes(fake + "probes.log"))
                             .split(u'\n', Qt::SkipEmptyParts);
    logged.sort();
    files.sort();
    // After sorting, the log equals the file list: each file was probed exactly once.
    QCOMPARE(logged, files);
}

void TestMainWindow::readingEndsTheRun_data() {
    // Rows: the name of the middle file (it picks the fake's behaviour, or a pipe for "piped"),
    // whether Stop is pressed, and the key of the expected reason.
    QTest::addColumn<QString>("middle");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("why"); // the cause's language key; "" = no message
    QTest::newRow("a source the encoder says nothing about") << "mute.avi" << false << "@445";
    QTest::newRow("a source that became a pipe") << "piped.avi" << false << "@447";
    QTest::newRow("Stop while the files are read") << "slow.avi" << true << "";
}

void TestMainWindow::readingEndsTheRun() {
    QFETCH(QString, middle);
    QFETCH(bool, stop);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString fake = UseFakeProber(dir);
    QStringList files;
    for (const QString& name : {QStringLiteral("first.avi"), middle, QStringLiteral("last.avi")}) {
        files << dir.filePath(name);
        QVERIFY(testsupport::WriteBytes(files.back(), "x"));
    }
    testsupport::MessageRecorder recorder;
    // Lets the start-up events run, so the Join below waits for the batch they start.
    QTest::qWait(0);
    m_dlg->ProbeBatch()->Join();   // the start-up batch has found nothing to probe and ended
    // The false argument leaves probing to the run.
    m_dlg->AddFiles(files, false); // the run reads them itself
    // The middle file is swapped for a pipe only after it has been added.
    if (middle == QLatin1String("piped.avi")) {
        QVERIFY(QFile::remove(files[1]));
        QCOMPARE(::mkfifo(QFile::encodeName(files[1]).constData(), 0600), 0);
    }
    m_dlg->OnConvertAll();
    if (stop) {
        // Stop is pressed once the fake has logged the slow file, so the stop ends a probe in
        // progress.
        QTRY_VERIFY(testsupport::ReadBytes(fake + "probes.log").contains("slow"));
        m_dlg->OnStopConvert();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsConverting(), 30000);
    // The message says why, naming the file.
    const QStringList messages =
        why.isEmpty()
            ? QStringList()
            : QStringList{QStringLiteral("Error Reading File info,Converting Stoped!\n\n") +
                          SubstituteText(LangText(why), {files[1]})};
    QCOMPARE(recorder.texts, messages);
    // Pane 0 goes back to its idle text.
    QCOMPARE(m_dlg->GetPaneText(0), LangText(QStringLiteral("@106")));
    if (stop) {
        // The probe the stop ended is taken up again by the background batch.
        QTRY_COMPARE(testsupport::ReadBytes(fake + "probes.log").count("slow"), 2);
    }
    // A pipe never reaches the encoder.
    QVERIFY(!testsupport::ReadBytes(fake + "probes.log").contains("piped"));
    // Closing the window must end every script process, including a sleeping slow probe.
    m_dlg.reset();
    QTRY_COMPARE(testsupport::ProcessesMentioning(dir.path()), QList<qint64>());
}

// A run-log line that a probe or the worker cannot write comes back to no caller: the window
// shows it, once for a row of such lines, in the box the log has always used.
void TestMainWindow::runLogFailureOffTheGuiThreadIsShown() {
    const QString good = m_dir.filePath(QStringLiteral("good.log"));
    const QString mode = QStringLiteral("DEBUG_PRINT_CMD");
    // A log target that can be written first, so no earlier failure is pending.
    SetRunLogTarget(good, mode);
    WriteRunLog(QStringLiteral("fits")); // nothing failed before
    testsupport::MessageRecorder boxes;
    // Every write to /dev/full fails.
    SetRunLogTarget(QStringLiteral("/dev/full"), mode);
    // Two failing lines from a thread that is not the GUI thread must produce one box, with that
    // text and an empty caption.
    std::thread probe([] {
        WriteRunLog(QStringLiteral("probe: one"));
        WriteRunLog(QStringLiteral("probe: two"));
    });
    probe.join();
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("Error\u3000open Log file")});
    QCOMPARE(boxes.captions, QStringList{QString()});
    // The writable target is restored so later writes in the program succeed.
    SetRunLogTarget(good, mode);
    WriteRunLog(QStringLiteral("fits"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
