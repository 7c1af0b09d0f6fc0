#pragma once
// The main window: the task list, the buttons, the profile and destination rows, the preview
// panel, the menu bar and the status bar. Every command of the menus, the buttons and the keys
// goes through one dispatcher (OnCmdMsg), which finds its handler in the message map
// (GetMessageMap); menu items are enabled and checked by the update handlers of the same map
// (OnUpdateCmdUI) when their menu opens.
//
// Parts of the window do some of its work, each a class in a file named after it and held by
// the window:
//   ConversionHostPart   the run: starts it, shows each task's run state and the worker's
//                        calls (IConversionHost); it is given the list, the status pane,
//                        the overall bar and the window's state (its Host, its Controls)
//   TaskListPart         the task list's rows, adding, moving and deleting them, the duplicate
//                        test; it is given the list and the window's counting (its Host)
//   PreviewPart          the preview library's binding, the player and its state, timer 1;
//                        it is given the surface, the slider and the time label (its Panel)
// The class itself is split over several files named after what they hold; below, the public
// and the private members are each grouped by these files, in this order:
//   KesraSoftwareDlg.cpp          controls, start-up, close, termination, key filter,
//                                 status bar, Select All and Delete
//   KesraSoftwareDlgCommands.cpp  the command table (message map) and the dispatcher
//   KesraSoftwareDlgLayout.cpp    pixel layout, the preview panel's toggle, button images
//   KesraSoftwareDlgMenus.cpp     menu bar, context menu, update handlers, looks, languages
//   KesraSoftwareDlgTasks.cpp     profiles, output path, adding tasks from every source
//                                 (dialogs, folders, drops, other programs)
//   KesraSoftwareDlgConvert.cpp   Convert All, Convert Selected, Stop Convert
//   KesraSoftwareDlgGrid.cpp      property grid, global parameters, profile and destination
//   KesraSoftwareDlgPreview.cpp   preview panel, trim, the task a selection shows, Move Up/Down
//   KesraSoftwareDlgDialogs.cpp   opening every dialog (Task Info, Detail, Options, file
//                                 properties, About, the error report), the task-list file
//   KesraSoftwareDlgHelp.cpp      help, folder and mail-link commands
//
// Threads: only the GUI thread touches widgets, and every member here is for the GUI thread.
// The conversion worker writes each task's run state into the task store, which announces the
// task's id; ConversionHostPart shows it. The worker's own texts, bar and sounds come as queued
// IConversionHost calls; only its questions and the error report wait for the GUI thread
// (OnClose keeps handling them while it waits for the worker). A probe thread only queues
// OnTaskProbed.
#include "app/Globals.h"
#include "app/IMainDialog.h"
#include "engine/ConversionRun.h"
#include "engine/IConversionHost.h"
#include "ui/mainwindow/ConversionHostPart.h"
#include "ui/mainwindow/PreviewPart.h"
#include "ui/mainwindow/TaskListPart.h"

#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <span>
#include <utility>

class AccessibleNotice;
class DialogSeries;
class CListCtrlEx;
class PropertyGrid;
class PropertyGridItem;
class CSliderPlayerControl;
class ProbeBatchThread;
namespace platform {
class ListeningSocket;
}
class QAction;
class QComboBox;
class QEventLoop;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QMimeData;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimeEdit;
class QToolButton;
struct TaskRecord;

// What an update handler says about one menu item.
struct CommandUi {
    int m_nID = 0;
    bool m_bEnabled = true;
    bool m_bChecked = false;
    bool m_bCheckSet = false;
    void Enable(bool on = true) { m_bEnabled = on; }
    void SetCheck(bool on = true) {
        m_bChecked = on;
        m_bCheckSet = true;
    }
};

class CKesraSoftwareDlg;

// One row of the window's command table (GetMessageMap), one per command: its id, the handler
// that carries it out (an id handler gets the id), the update handler that enables or checks
// its menu item, and how a menu shows it: the language key of its text (none: the item keeps
// `text`), the text, and whether it carries a check mark. A row may lack a handler: the
// command then goes on to the application object (Exit).
struct CommandEntry {
    using Handler = void (CKesraSoftwareDlg::*)();
    using IdHandler = void (CKesraSoftwareDlg::*)(int id);
    using UpdateHandler = void (CKesraSoftwareDlg::*)(CommandUi& cmdUI);
    int id = 0;
    Handler handler = nullptr;
    IdHandler idHandler = nullptr;
    UpdateHandler update = nullptr;
    const char* key = nullptr;
    const char* text = nullptr;
    bool checkable = false;
};

// The row of a command id in the window's command table; null when it has none.
const CommandEntry* FindCommand(int id);

class CKesraSoftwareDlg : public QWidget, public IMainDialog {
    Q_OBJECT

public:
    // Control ids of the window.
    enum ControlId : int {
        IDC_MENU_PLACE = 1000,
        IDC_STOP_TIME = 1001,
        IDC_STATUS_PLACE = 1002,
        IDC_PROP_PLACE = 1005,
        IDC_START_TIME = 1014,
        IDC_OPEN_DIR = 1018,
        IDC_PROFILE_COMBO = 1038,
        IDC_DETAIL = 1039,
        IDC_DEST_EDIT = 1040,
        IDC_EXPLORE = 1044,
        IDC_CONVERT_ALL = 1045,
        IDC_TASK_LIST = 1047,
        IDC_PROFILE_LABEL = 1048,
        IDC_DEST_LABEL = 1049,
        IDC_PROGRESS = 1062,
        IDC_ADD_FILE = 1068,
        IDC_PREVIEW = 1177,
        IDC_UP = 1178,
        IDC_DOWN = 1179,
        IDC_TIME_LABEL = 1182,
        IDC_SET_START = 1183,
        IDC_SET_STOP = 1184,
        IDC_SLIDER = 1185,
        IDC_CONVERT_SELECTED = 1186,
        IDC_LINE_PROFILE = 1188,
        IDC_INPUT_LABEL = 1189,
        IDC_STOP = 1192,
        IDC_PLAY = 1194,
        IDC_PAUSE = 1195,
        IDC_STOP_CONVERT = 1204,
        IDC_LINE_TOP = 1207,
    };
    // Command ids of the menus and of the buttons that share them.
    enum CommandId : int {
        ID_ADD_FILE = 32771,
        ID_VIEW_PREVIEW = 32772,
        ID_SAVE_TASK = 32773,
        ID_PLAY = 32777,
        ID_DELETE = 32778,
        ID_TASK_INFO = 32779,
        ID_OPTIONS = 32781,
        ID_PROPERTY = 32791,
        ID_ABOUT = 32794,
        ID_FEEDBACK = 32797,
        ID_TASK_INFO_MENU = 32799,
        ID_HELP_CONTENTS = 32800,
        ID_PLAY_CONVERTED = 32809,
        ID_READD_CONVERTED = 32811,
        ID_OPEN_CONVERTED_FOLDER = 32812,
        ID_LOOK_FIRST = 32833,
        ID_LOOK_LAST = 32842,
        ID_LANG_ENGLISH = 32861,
        ID_LANG_CHINESE = 32862,
        ID_LANG_BIG5 = 32863,
        ID_LANG_JAPANESE = 32864,
        ID_LANG_GERMAN = 32865,
        ID_LANG_FRENCH = 32866,
        ID_LANG_SPANISH = 32867,
        ID_OPEN_FOLDER = 39774,
        ID_FILE_NEW = 57601,
        ID_SELECT_ALL = 57642,
        ID_HELP = 57670,
    };
    static constexpr int kMinWidth = 740;
    static constexpr int kMinHeight = 600;
    static constexpr int kInitialWidth = 960;
    static constexpr int kInitialHeight = 680;
    static constexpr TaskId kNoTrimTask = 0; // no task has id 0
    // How long the status bar says that a command waits for the run's end.
    static constexpr int kHeldBackMessageMs = 8000;

    static constexpr quint32 kMaxCopyDataBytes = 64 * 1024;
    // A sender has this long for its one message; at most this many wait at a time.
    static constexpr int kCopyDataWaitMs = 5000;
    static constexpr int kMaxCopyDataWaiting = 16;

    explicit CKesraSoftwareDlg(QWidget* parent = nullptr);
    ~CKesraSoftwareDlg() override;

    // ---- Life cycle (KesraSoftwareDlg.cpp) ---------------------------------------------
    // IMainDialog: shows the window, runs OnInitDialog and the event loop until it closes.
    int DoModal() override;
    void PostClose() override;
    // The start sequence (also usable without DoModal, as the tests do).
    bool OnInitDialog();
    // The close sequence; true when the window may close. A second call while one runs, or
    // after one finished, does nothing and returns true.
    bool OnClose();
    bool IsClosed() const { return m_bClosed; }
    // A termination signal (logout, shutdown, kill): nobody may be there to answer. Stops the
    // run (the worker deletes the partial output of its row), ends the player, closes every
    // dialog, question and menu as cancelled (also those opened later), and ends the modal
    // loop; DoModal then runs the close sequence without asking.
    void OnTerminationSignal();
    // The control of an id, null for an unknown id.
    QWidget* GetDlgItem(int id) const;

    // ---- Commands and dispatcher (KesraSoftwareDlgCommands.cpp) -------------------------
    // Every command of the menus, the buttons and the keys, one row each: its handler, its
    // update handler, its menu text and check mark. A command is added there.
    static std::span<const CommandEntry> GetMessageMap();
    // Runs the handler of a command id; ids the map lacks (Exit) go on to the application
    // object, whose answer this returns.
    bool OnCmdMsg(int id);
    // Runs the update handler of a command id; false when it has none (the item keeps its
    // state).
    bool OnUpdateCmdUI(int id, CommandUi& cmdUI);
    // The key filter; true when the key event is consumed.
    bool PreTranslateMessage(QObject* target, QKeyEvent* event);

    // ---- Status bar, Select All, Delete (KesraSoftwareDlg.cpp) -------------------------
    void UpdateStatusCounts();
    QString GetPaneText(int pane) const;
    void OnSelectAll();
    void OnDelete();

    // ---- Layout (KesraSoftwareDlgLayout.cpp) -------------------------------------------
    // Where every placed control goes for a client size (negative sizes count as zero).
    static QList<std::pair<int, QRect>> ComputeLayout(int w, int h, bool hidePreview);
    // The ten controls of the preview panel.
    static QList<int> PreviewPanelIds();
    void OnViewPreview();
    // How the window first opens on a screen whose free area is `available`: its size and the
    // least it may shrink to, both within that area with room for a window frame, and where
    // to put it when its usual size does not fit there (none: the window manager chooses).
    struct InitialPlacement {
        QSize size;
        QSize minimum;
        std::optional<QPoint> position;
    };
    static InitialPlacement ComputeInitialPlacement(const QRect& available);

    // ---- Menus, looks, languages (KesraSoftwareDlgMenus.cpp) ---------------------------
    void ApplyLanguage();
    void ChangeLanguage(int index);
    // A Set Language command: ChangeLanguage with the language of its id.
    void OnLanguage(int id);
    void OnApplicationLook(int id);
    // Runs the update handlers of the items of one popup (as a menu opens).
    void OnInitMenuPopup(QMenu* popup);
    // The context menu of the list, translated; shown only for a point inside the list.
    void OnContextMenu(const QPoint& globalPos);
    // The menu key or Shift+F10 in the list: the context menu at the current row.
    void OnContextMenuKey();
    QMenuBar* MenuBar() const { return m_MenuBar; }
    // The action of a command id in the menu bar, null when none carries it.
    QAction* FindMenuAction(int id) const;

    // ---- Tasks (KesraSoftwareDlgTasks.cpp) ---------------------------------------------
    bool LoadProfiles(const QString& profileIniPath);
    // Adds at most one task; true when it did. Callers start one probe batch afterwards.
    bool AddFile(const QString& path);
    // AddFile for each, the new rows selected in one step, then one probe batch; the files
    // left out that the user must hear of are told in one message.
    void AddFiles(const QStringList& paths, bool startProbe = true);
    // One message, once the event loop runs, for the lines of files left out; lines that come
    // while it is shown make one more after it.
    void TellFilesLeftOut(const QStringList& lines);
    void ShowTaskRow(TaskId id, bool bUpdate);
    void RefreshTaskRow(TaskId id);
    // Files below folder whose extension matches one of the ";"-patterns ("*.avi;..."),
    // depth first; folders reached through a symbolic link are not entered.
    static void FindFilesInFolder(const QString& folder, QStringList& out, const QString& patterns);
    // The probe batch (its thread is owned and joined at close).
    ProbeBatchThread* ProbeBatch() const { return m_ProbeBatch.get(); }
    void OnAddFile();
    // The Add File button: OnAddFile.
    void OnAddFileButton();
    void OnOpenFolder();
    void OnReAddConverted();
    // Dropped files: every local path goes through AddFile whole; then one probe batch.
    void OnDropFiles(const QMimeData* mime);
    // The stand-in for the copy-data message: one UTF-16 path in a length-prefixed message.
    // Returns true when the message was well formed.
    bool OnCopyData(const QByteArray& message);
    // Path of the local socket on which other programs send paths: one per user and settings
    // folder, in this user's private folder; empty when there is none. The first window of a
    // settings folder listens on it as long as it runs; a window started while it runs
    // does not.
    static QString CopyDataServerName();
    // Builds one copy-data message for a path.
    static QByteArray MakeCopyDataMessage(const QString& path);

    // ---- Conversion run (KesraSoftwareDlgConvert.cpp) ----------------------------------
    void OnConvertAll();
    void OnConvertSelected();
    void OnStopConvert();
    bool IsConverting() const { return m_ConversionHost->IsConverting(); }
    ConversionRun* Conversion() const { return m_ConversionHost->Run(); }

    // ---- Property grid, global parameters, profile and destination (KesraSoftwareDlgGrid.cpp)
    // Detail: the global parameter dialog; after OK the new summary goes to the rows on
    // global settings. Opened in KesraSoftwareDlgDialogs.cpp, like every dialog.
    void OnDetail();
    // Destination edit done (focus leaves it, Enter): ApplyDestination with its text, but only
    // when the user changed that text. The edit also shows a selected row's own folder, and
    // leaving it untouched must not make that the global destination.
    void OnDestChanged();
    // A folder for the destination (typed, browse button, Explore): shown in the edit, created,
    // saved as SavedPath, and when it differs from the destination the rows on global settings
    // follow. A folder that cannot be created changes nothing; the edit keeps the text.
    void ApplyDestination(const QString& text);
    // The parameter grid (it has no control id; every layout hides it).
    PropertyGrid* PropGrid() const { return m_PropList; }

    // ---- Preview panel, trim, shown task, moving rows (KesraSoftwareDlgPreview.cpp) -----
    // The player and its state (PreviewPart). Start-up names the preview library in the
    // program folder; the part binds it on first use.
    PreviewPart& Preview() { return *m_PreviewPart; }
    // Play: the source of the row the panel shows, the lowest selected one (row 0 when none is
    // selected); the pickers then hold its trim.
    void OnPlay();
    void OnPause();
    // The Stop button: stops what plays or is paused; the label shows 0 and the duration, the
    // slider 0.
    void OnPreviewStop();
    void OnSetStart();
    void OnSetStop();
    void OnPlayConverted(); // the output of the lowest selected row with a task
    // Stores the pickers as the trim of task m_nTrimTaskId. -1: no such task; 0: nothing
    // stored (start equals stop); else the trimmed length in seconds. A stop at or beyond the
    // duration is stored as 0 (to the end), so start 0 with it is no trim at all (0, 0, 0).
    // With a task, the pickers then show the trim it holds (corrected, or kept).
    int ApplyTrimToTask();
    // Picker <-> whole seconds (halves rounded away from zero).
    static int PickerSeconds(const QTimeEdit* picker);
    static void SetPickerSeconds(QTimeEdit* picker, int seconds);
    // Moves each selected row one place (a selected block moves as a block); ids, texts and
    // row colours go with the row. Held back while converting.
    void OnMoveUp();
    void OnMoveDown();

    // ---- Per-task settings (KesraSoftwareDlgDialogs.cpp) -------------------------------
    // Task Info: the per-task settings dialog for each selected row, one after the other.
    void OnTaskInfo();

    // ---- Options, file properties, the task-list file (KesraSoftwareDlgDialogs.cpp) ----
    // One file-property dialog after another for the selected rows, the lowest row first.
    void OnProperty();
    void OnOptions();
    // Asks for a task-list file (AskTaskFilePath) and writes it (SaveTaskFile).
    void OnSaveTask();
    // Writes one line per row to path, replacing the file whole. A field holding "$" or a
    // line break refuses the whole list; that and a failed write show "@5". True when written.
    bool SaveTaskFile(const QString& path);

    // ---- About box, help, folder and mail-link commands (KesraSoftwareDlgHelp.cpp) -----
    void OnAbout(); // in KesraSoftwareDlgDialogs.cpp, like every dialog
    void OnFeedback();
    void OnHelpContents();
    void OnOpenDir();
    void OnExplore();
    void OnOpenConvertedFolder();
    // Program folder + "help/02-geting-help.html".
    static QString HelpPagePath();
    // "mailto:" and the support address of the settings (SYSTEM/SUPPORTMAIL); an address that
    // is no plain mail address gives the built-in one.
    static QString FeedbackUrl();

    // ---- State that no control shows, for the tests ------------------------------------
    int SelectedCount() const { return m_nSelectedCount; }
    TaskId TrimTaskId() const { return m_nTrimTaskId; }
    TaskId LastSelTaskId() const { return m_nLastSelTaskId; }
    // Set-up of rows put in with ShowTaskRow rather than AddFile: one more row counted, and
    // the task whose settings and trim are shown (kNoTrimTask: none).
    void CountTaskRow() { ++m_nFileCount; }
    void SetShownTask(TaskId id) {
        m_nLastSelTaskId = id;
        m_nTrimTaskId = id;
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // ---- Controls and start-up (KesraSoftwareDlg.cpp) ----------------------------------
    template <typename T> T* AddControl(int id, T* widget);
    QToolButton* AddToolButton(int id, const QString& text);
    QPushButton* AddPushButton(int id, const QString& text);
    QFrame* AddLine(int id);
    QTimeEdit* AddTimePicker(int id);
    void CreateControls();
    void CreateTaskArea();
    void CreateOutputArea();
    void CreatePreviewPanel();
    void CreateStatusBar();
    // Tab goes through the shown controls left to right, top to bottom.
    void SetTabOrder();
    // Closes every other visible window that runs a loop of its own (dialogs, message boxes,
    // menus), as Esc or the close box would.
    void DismissModalWindows();
    void SetPaneText(int pane, const QString& text);
    void OnListSelectionChanged();
    // Start-up: the language file the settings name could not be read, so English shows.
    void TellLanguageProblem();

    // ---- Layout (KesraSoftwareDlgLayout.cpp) -------------------------------------------
    void LayoutControls(int cx, int cy);
    void LayoutPreviewPanel(int cx, int cy);
    void PlaceOnScreen();
    void SetupButtons();

    // ---- Menus (KesraSoftwareDlgMenus.cpp) ---------------------------------------------
    void CreateMenuBar();
    void TranslateMenu(QMenu* menu);
    void TranslateMenuBar();
    void ApplyColumnHeaders();
    void UpdateTitle();
    // The context menu, translated and updated (owned by the caller).
    std::unique_ptr<QMenu> BuildContextMenu();
    void OnUpdateSelectAll(CommandUi& cmdUI);
    void OnUpdateNeedsSelection(CommandUi& cmdUI);
    // Remove: selected rows, and no run under way (it keeps its rows).
    void OnUpdateRemove(CommandUi& cmdUI);
    // A run began or its end was shown: the buttons of the commands it holds back follow.
    void OnRunShownChanged();
    void OnUpdateSaveTask(CommandUi& cmdUI);
    void OnUpdateSelectedCompleted(CommandUi& cmdUI);
    void OnUpdateViewPreview(CommandUi& cmdUI);
    void OnUpdateApplicationLook(CommandUi& cmdUI);
    void OnUpdateLanguage(CommandUi& cmdUI);

    // ---- Tasks (KesraSoftwareDlgTasks.cpp) ---------------------------------------------
    void StartCopyDataServer();
    void OnCopyDataConnection();

    // ---- Dialogs (KesraSoftwareDlgDialogs.cpp) -------------------------------------------
    // The error report of a failed row, for the conversion host (every dialog is opened in
    // that file).
    void ShowErrorReport(const QString& command, const QString& output, const QString& inputPath);

    // ---- Property grid, profile and destination (KesraSoftwareDlgGrid.cpp) -------------
    // Start-up: sets up m_PropList and fills it with the global set; wires the browse button.
    void InitPropertyGrid();
    // After a language change: labels of the next filling, header texts.
    void ApplyLanguageGrid();
    // An edit in m_PropList: into the first selected row's own set, else the global set.
    void OnPropertyChanged(PropertyGridItem* item);
    // Profile combo: the chosen profile becomes the global one, m_PropList shows its set, and
    // the rows on global settings follow.
    void OnProfileChanged();
    // The destination edit's browse button: a folder browser, then ApplyDestination.
    void OnDestBrowse();
    // Rows on global settings take the global profile name, output path and summary; a task
    // whose output is written or being written keeps its own (TaskRunState::OutputFixed).
    void ApplyGlobalSettingsToRows();

    // ---- Preview panel (KesraSoftwareDlgPreview.cpp) -----------------------------------
    // The player's position (or the paused slider's) goes into a trim picker and the task of
    // the file that plays.
    void SetPickerFromPlayer(QTimeEdit* picker);
    // While a file plays or is paused the pickers hold its task's trim, whatever row the
    // selection shows; the trim they held stays with its task.
    void ShowPlayedTrim();
    // The selection changed: stores the pickers into the task they show, shows the task of the
    // lowest selected row moved by step rows, counts the selection.
    void OnSelectionChanged(int step);
    // Shows a row's task: profile, destination, slider range, trim pickers.
    void ShowTaskSettings(int row);
    // The trim pickers show the task's stored range (a stop of 0, the end, as the duration).
    void ShowTaskTrim(const TaskRecord& task);
    // A click on the list, also on a row that is selected already.
    void OnListClick();
    // A probe has attached a task's media info (GUI thread): the lowest selected row is shown
    // once its task can be, so the trim pickers belong to it however it became current.
    void OnTaskProbed(TaskId id);

    // ---- Per-task settings, dialogs, help ----------------------------------------------
    // The save dialog of the task-list file; "" when cancelled.
    QString AskTaskFilePath();
    // The window-menu About item has no counterpart in Qt on X11: About lives in the Help
    // menu. This sets up the help key (F1, the standard Help command).
    void InitHelpCommands();

    // ---- Controls (ids in ControlId), by area -------------------------------------------
    QHash<int, QWidget*> m_Controls;
    // Place-holders whose rectangles the menu bar, the status bar and the grid take.
    QWidget* m_MenuPlace = nullptr;
    QWidget* m_StatusPlace = nullptr;
    QWidget* m_PropPlace = nullptr;
    // The task list and the buttons above it (the last five hidden).
    CListCtrlEx* m_TaskList = nullptr;
    QToolButton* m_BtnAddFile = nullptr;
    QToolButton* m_BtnDelete = nullptr;
    QToolButton* m_BtnProperty = nullptr;
    QToolButton* m_BtnTaskInfo = nullptr;
    QToolButton* m_BtnExit = nullptr;
    QPushButton* m_BtnUp = nullptr;
    QPushButton* m_BtnDown = nullptr;
    QPushButton* m_BtnSaveTask = nullptr;
    QPushButton* m_BtnOptions = nullptr;
    QPushButton* m_BtnExplore = nullptr;
    // The profile and destination rows, the overall progress and the conversion buttons.
    QComboBox* m_ProfileCombo = nullptr;
    QPushButton* m_BtnDetail = nullptr;
    QLineEdit* m_DestEdit = nullptr;
    QAction* m_DestBrowse = nullptr; // the edit's folder-browse button
    QPushButton* m_BtnOpenDir = nullptr;
    QLabel* m_ProfileLabel = nullptr;
    QLabel* m_DestLabel = nullptr;
    QProgressBar* m_Progress = nullptr;
    QToolButton* m_BtnConvertAll = nullptr;
    QToolButton* m_BtnConvertSelected = nullptr;
    QToolButton* m_BtnStopConvert = nullptr;
    // The preview panel.
    QLabel* m_PreviewWnd = nullptr;
    CSliderPlayerControl* m_Slider = nullptr;
    QLabel* m_TimeLabel = nullptr;
    QToolButton* m_BtnPlay = nullptr;
    QToolButton* m_BtnPause = nullptr;
    QToolButton* m_BtnStop = nullptr;
    QToolButton* m_BtnSetStart = nullptr;
    QToolButton* m_BtnSetStop = nullptr;
    QTimeEdit* m_StartTime = nullptr;
    QTimeEdit* m_StopTime = nullptr;
    QLabel* m_InputLabel = nullptr;
    // Lines, the grid, the menu bar and the status bar.
    QFrame* m_LineProfile = nullptr;
    QFrame* m_LineTop = nullptr;
    PropertyGrid* m_PropList = nullptr; // every layout hides it
    QMenuBar* m_MenuBar = nullptr;
    QStatusBar* m_StatusBar = nullptr;
    QLabel* m_StatusPane[3] = {nullptr, nullptr, nullptr};
    AccessibleNotice* m_RunEndNotice = nullptr; // says that a run has ended

    // ---- State -------------------------------------------------------------------------
    // Declared so that at destruction the probe threads go first, then the player, then the
    // run (the close sequence has ended all three by then).
    // Conversion: the run, and what the window shows of it (ConversionHostPart).
    std::unique_ptr<ConversionHostPart> m_ConversionHost = std::make_unique<ConversionHostPart>(
        this, ConversionHostPart::Host{
                  .terminating = [this] { return m_bTerminating; },
                  .closing = [this] { return m_bClosing || m_bClosed; },
                  .beforeRun =
                      [this] {
                          OnPreviewStop();
                          ApplyTrimToTask();
                      },
                  .runShownChanged = [this] { OnRunShownChanged(); },
                  .showErrorReport =
                      [this](const QString& command, const QString& output,
                             const QString& inputPath) {
                          ShowErrorReport(command, output, inputPath);
                      },
              });
    // Preview: the library and its binding (PreviewPart), the player, its state, timer 1.
    std::unique_ptr<PreviewPart> m_PreviewPart; // made with the preview panel's controls
    // The shown task: the one whose settings the rows show (m_nLastSelTaskId) and whose trim
    // the pickers hold (m_nTrimTaskId).
    TaskId m_nLastSelTaskId = 0;
    TaskId m_nTrimTaskId = kNoTrimTask;
    // Life cycle and look.
    bool m_bInitDone = false;
    bool m_bTerminating = false;
    // The dialogs one per row being shown now (Properties, Task Info); null when none.
    DialogSeries* m_pDialogSeries = nullptr;
    // Makes a series the window's own while a loop shows its dialogs; after it, a close the
    // user asked for meanwhile goes ahead.
    class SeriesScope {
    public:
        SeriesScope(CKesraSoftwareDlg* dlg, DialogSeries* series);
        ~SeriesScope();
        SeriesScope(const SeriesScope&) = delete;
        SeriesScope& operator=(const SeriesScope&) = delete;

    private:
        CKesraSoftwareDlg* m_pDlg;
        DialogSeries* m_pOuter;
    };
    bool m_bClosing = false;
    bool m_bClosed = false;
    QEventLoop* m_pModalLoop = nullptr;
    int m_nAppLook = 0; // the look command id
    // Tasks: counts, rows, paths from other programs, the probe threads.
    int m_nFileCount = 0;
    int m_nSelectedCount = 0;
    QStringList m_FilesLeftOut;
    bool m_bLeftOutQueued = false;
    // The rows of the task list and the duplicate test (made with the task list).
    std::unique_ptr<TaskListPart> m_TaskRows;
    std::unique_ptr<platform::ListeningSocket> m_pCopyDataServer;
    QObject* m_pCopyDataClients = nullptr; // the connections waiting and the accept notifier
    std::unique_ptr<ProbeBatchThread> m_ProbeBatch;
};
