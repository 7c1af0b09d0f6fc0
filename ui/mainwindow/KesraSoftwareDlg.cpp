#include "ui/mainwindow/KesraSoftwareDlg.h"

#include "app/ConfigSet.h"
#include "app/KesraSoftwareApp.h"
#include "app/TextHelpers.h"
#include "engine/MediaProbe.h"
#include "engine/PartialOutput.h"
#include "engine/ProbeScheduler.h"
#include "engine/ProfileList.h"
#include "engine/TaskStore.h"
#include "platform/ListeningSocket.h"
#include "platform/MessageBox.h"
#include "platform/gui/Looks.h"
#include "ui/FailureBox.h"
#include "ui/GuiThread.h"
#include "ui/dialogs/DialogSeries.h"
#include "ui/images/Images.h"
#include "ui/widgets/AccessibleNotice.h"
#include "ui/widgets/BrowseButton.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"
#include "ui/widgets/SliderPlayerControl.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

CKesraSoftwareDlg::CKesraSoftwareDlg(QWidget* parent)
    : QWidget(parent), m_ProbeBatch(std::make_unique<ProbeBatchThread>()) {
    m_ProbeBatch->SetProbedCallback([this](TaskId id) {
        QMetaObject::invokeMethod(
            this, [this, id] { OnTaskProbed(id); }, Qt::QueuedConnection);
    });
    // What the probes and the worker meet with nobody to hand it to (a run-log line that
    // cannot be written): a box that nobody waits for.
    SetFailureTeller(ShowFailure);
    // Without an encoder no row would ever show a duration: say so once per add action.
    m_ProbeBatch->SetNoEncoderCallback([this](const QString& text) {
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                if (!m_bClosing && !m_bClosed)
                    m_ConversionHost->ShowMessage(text);
            },
            Qt::QueuedConnection);
    });
    setObjectName(QStringLiteral("CKesraSoftwareDlg"));
    setWindowIcon(Images::WindowIcon());
    setAcceptDrops(true);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kInitialWidth, kInitialHeight);
    m_nAppLook = platform::LoadSavedLook();
    // The saved look goes on before the controls exist, so each is polished once, not twice.
    platform::ApplyLook(m_nAppLook);
    CreateControls();
}

CKesraSoftwareDlg::~CKesraSoftwareDlg() {
    // A window destroyed without its close sequence still must not leave threads running,
    // not even a run the user chose to keep at "@7".
    if (!OnClose()) {
        OnStopConvert();
        Conversion()->Join();
        OnClose();
    }
    // QWidget's destructor still closes the window, and a focused control then signals (the
    // destination edit loses the focus): none of that may reach this part, gone by then.
    for (QWidget* control : std::as_const(m_Controls))
        control->disconnect(this);
}

template <typename T> T* CKesraSoftwareDlg::AddControl(int id, T* widget) {
    widget->setObjectName(QStringLiteral("ctl_%1").arg(id));
    widget->setProperty("ctlId", id);
    m_Controls.insert(id, widget);
    return widget;
}

QWidget* CKesraSoftwareDlg::GetDlgItem(int id) const {
    return m_Controls.value(id, nullptr);
}

QToolButton* CKesraSoftwareDlg::AddToolButton(int id, const QString& text) {
    auto* b = AddControl(id, new QToolButton(this));
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);
    connect(b, &QToolButton::clicked, this, [this, id] { OnCmdMsg(id); });
    return b;
}

QPushButton* CKesraSoftwareDlg::AddPushButton(int id, const QString& text) {
    auto* b = AddControl(id, new QPushButton(text, this));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, id] { OnCmdMsg(id); });
    return b;
}

QFrame* CKesraSoftwareDlg::AddLine(int id) {
    auto* f = AddControl(id, new QFrame(this));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

QTimeEdit* CKesraSoftwareDlg::AddTimePicker(int id) {
    auto* t = AddControl(id, new QTimeEdit(this));
    // Hours, minutes and seconds, no days.
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // The 68-pixel picker has no room for spin arrows next to its text: keys and the wheel step
    // it.
    t->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return t;
}

// The controls are made in the order of the window's template, which is also their focus
// order.
void CKesraSoftwareDlg::CreateControls() {
    m_MenuPlace = AddControl(IDC_MENU_PLACE, new QWidget(this));
    m_MenuPlace->hide();
    m_StatusPlace = AddControl(IDC_STATUS_PLACE, new QWidget(this));
    m_StatusPlace->hide();
    m_PropPlace = AddControl(IDC_PROP_PLACE, new QWidget(this));
    m_PropPlace->hide();

    CreateTaskArea();
    CreateOutputArea();
    CreatePreviewPanel();
    m_LineProfile = AddLine(IDC_LINE_PROFILE);
    m_LineTop = AddLine(IDC_LINE_TOP);

    m_PropList = new PropertyGrid(this);
    m_PropList->setObjectName(QStringLiteral("m_PropList"));
    m_PropList->hide();

    CreateMenuBar();
    CreateStatusBar();
    SetTabOrder();

    // Keys of the window and of its controls go through the key filter first.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    installEventFilter(this);
    m_TaskList->viewport()->installEventFilter(this);
    connect(m_TaskList, &QTableWidget::itemSelectionChanged, this,
            [this] { OnListSelectionChanged(); });
    connect(m_TaskList, &QTableWidget::clicked, this, [this] { OnListClick(); });
}

// The task list and the buttons above it (the hidden ones too).
void CKesraSoftwareDlg::CreateTaskArea() {
    m_TaskList = AddControl(IDC_TASK_LIST, new CListCtrlEx(this));
    m_BtnAddFile = AddToolButton(IDC_ADD_FILE, QStringLiteral("Add File"));
    m_BtnDelete = AddToolButton(ID_DELETE, QStringLiteral("Delete"));
    m_BtnProperty = AddToolButton(ID_PROPERTY, QStringLiteral("Property"));
    m_BtnTaskInfo = AddToolButton(ID_TASK_INFO, QStringLiteral("Task Info"));
    m_BtnExit = AddToolButton(CKesraSoftwareApp::ID_APP_EXIT, QStringLiteral("Exit"));
    m_BtnUp = AddPushButton(IDC_UP, QStringLiteral("up"));
    m_BtnDown = AddPushButton(IDC_DOWN, QStringLiteral("Down"));
    m_BtnSaveTask = AddPushButton(ID_SAVE_TASK, QStringLiteral("Save Task"));
    m_BtnOptions = AddPushButton(ID_OPTIONS, QStringLiteral("Options"));
    m_BtnExplore = AddPushButton(IDC_EXPLORE, QStringLiteral("Explore"));
    for (QPushButton* hidden : {m_BtnUp, m_BtnDown, m_BtnSaveTask, m_BtnOptions, m_BtnExplore})
        hidden->hide();
    m_TaskRows = std::make_unique<TaskListPart>(TaskListPart::Host{
        .list = m_TaskList,
        .rowAdded =
            [this] {
                ++m_nFileCount;
                ++m_nSelectedCount; // the new row starts selected
            },
        .countsChanged = [this] { UpdateStatusCounts(); },
    });
}

// The profile and destination rows, the overall progress bar and the conversion buttons.
void CKesraSoftwareDlg::CreateOutputArea() {
    m_ProfileCombo = AddControl(IDC_PROFILE_COMBO, new QComboBox(this));
    connect(m_ProfileCombo, &QComboBox::activated, this, [this](int) { OnProfileChanged(); });
    m_BtnDetail = AddPushButton(IDC_DETAIL, QStringLiteral("Detail"));
    m_DestEdit = AddControl(IDC_DEST_EDIT, new QLineEdit(this));
    m_DestBrowse = AddBrowseButton(m_DestEdit);
    connect(m_DestEdit, &QLineEdit::editingFinished, this, [this] { OnDestChanged(); });
    m_BtnOpenDir = AddPushButton(IDC_OPEN_DIR, QStringLiteral("OpenDir"));
    m_ProfileLabel = AddControl(IDC_PROFILE_LABEL, new QLabel(QStringLiteral("Profile:"), this));
    m_DestLabel = AddControl(IDC_DEST_LABEL, new QLabel(QStringLiteral("Destination:"), this));
    // A screen reader names each of the two by its label.
    m_ProfileLabel->setBuddy(m_ProfileCombo);
    m_DestLabel->setBuddy(m_DestEdit);
    m_Progress = AddControl(IDC_PROGRESS, new QProgressBar(this));
    m_Progress->setRange(0, 100);
    m_Progress->setValue(0);
    m_Progress->setTextVisible(false);
    m_BtnConvertAll = AddToolButton(IDC_CONVERT_ALL, QString());
    m_BtnConvertSelected = AddToolButton(IDC_CONVERT_SELECTED, QString());
    m_BtnStopConvert = AddToolButton(IDC_STOP_CONVERT, QString());
}

// The preview surface, its slider, time label, buttons and trim pickers, and the part that
// plays in them.
void CKesraSoftwareDlg::CreatePreviewPanel() {
    m_PreviewWnd = AddControl(IDC_PREVIEW, new QLabel(this));
    m_PreviewWnd->setAlignment(Qt::AlignCenter);
    m_PreviewWnd->setFrameShape(QFrame::StyledPanel);
    m_PreviewWnd->setAutoFillBackground(true);
    QPalette pal = m_PreviewWnd->palette();
    pal.setColor(QPalette::Window, Qt::black);
    m_PreviewWnd->setPalette(pal);
    m_Slider = AddControl(IDC_SLIDER, new CSliderPlayerControl(this));
    m_Slider->setRange(0, 1000);
    connect(m_Slider, &CSliderPlayerControl::released, this,
            [this] { m_PreviewPart->OnSliderReleased(); });
    m_TimeLabel =
        AddControl(IDC_TIME_LABEL, new QLabel(QStringLiteral("00:00:00 / 00:00:00"), this));
    m_TimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_BtnPlay = AddToolButton(IDC_PLAY, QString());
    m_BtnPause = AddToolButton(IDC_PAUSE, QString());
    m_BtnStop = AddToolButton(IDC_STOP, QString());
    m_BtnSetStart = AddToolButton(IDC_SET_START, QString());
    m_BtnSetStop = AddToolButton(IDC_SET_STOP, QString());
    m_StartTime = AddTimePicker(IDC_START_TIME);
    m_StopTime = AddTimePicker(IDC_STOP_TIME);
    m_StopTime->hide();
    m_InputLabel = AddControl(IDC_INPUT_LABEL, new QLabel(QStringLiteral("Input"), this));
    m_InputLabel->hide();
    m_PreviewPart = std::make_unique<PreviewPart>(PreviewPart::Panel{
        .surface = m_PreviewWnd, .slider = m_Slider, .timeLabel = m_TimeLabel});
}

void CKesraSoftwareDlg::SetTabOrder() {
    // Rows by where the controls sit; the Convert buttons stand beside both the profile and
    // the destination row and come after them. Hidden controls are passed over by Tab.
    QList<QWidget*> order{m_BtnAddFile,  m_BtnDelete,   m_BtnProperty, m_BtnTaskInfo,
                          m_BtnExit,     m_TaskList,    m_Slider,      m_BtnPlay,
                          m_BtnPause,    m_BtnStop,     m_BtnSetStart, m_StartTime,
                          m_BtnSetStop,  m_StopTime,    m_ProfileCombo, m_BtnDetail,
                          m_DestEdit};
    if (QToolButton* folder = BrowseButtonOf(m_DestEdit))
        order += folder;
    order += QList<QWidget*>{m_BtnOpenDir, m_BtnConvertSelected, m_BtnConvertAll,
                             m_BtnStopConvert};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void CKesraSoftwareDlg::CreateStatusBar() {
    m_StatusBar = new QStatusBar(this);
    m_StatusBar->setObjectName(QStringLiteral("m_StatusBar"));
    m_StatusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        m_StatusPane[i] = new QLabel(QStringLiteral("\" \""), m_StatusBar);
        m_StatusPane[i]->setObjectName(QStringLiteral("pane%1").arg(i));
    }
    // Pane 0 takes the remaining width and has no border; the count panes are sized by their text.
    m_StatusBar->addWidget(m_StatusPane[0], 1);
    for (int i = 1; i < 3; ++i) {
        m_StatusPane[i]->setFrameShape(QFrame::StyledPanel);
        m_StatusPane[i]->setMinimumWidth(60);
        m_StatusPane[i]->setAlignment(Qt::AlignCenter);
        m_StatusBar->addPermanentWidget(m_StatusPane[i]);
    }
    m_RunEndNotice = new AccessibleNotice(m_StatusBar);
}

int CKesraSoftwareDlg::DoModal() {
    setWindowTitle(g_strWindowTitle);
    PlaceOnScreen();
    show();
    OnInitDialog();
    if (m_bClosed)
        return 0;
    if (!m_bTerminating) {
        QEventLoop loop;
        m_pModalLoop = &loop;
        loop.exec();
        m_pModalLoop = nullptr;
    }
    // A termination signal ends the loop without closing: the close sequence runs here, where
    // no dialog is open below it that the run's worker might be waiting for.
    if (!m_bClosed)
        close();
    return 1;
}

void CKesraSoftwareDlg::PostClose() {
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

bool CKesraSoftwareDlg::OnInitDialog() {
    if (m_bInitDone)
        return false;
    m_bInitDone = true;
    m_nTrimTaskId = kNoTrimTask;
    InitHelpCommands();

    // The first layout, the buttons, the list.
    const QSize client = size();
    LayoutControls(client.width(), client.height());
    SetupButtons();
    m_TaskList->InitProgress(COL_STATUS);
    m_TaskRows->CreateColumns(fontMetrics());

    // The window's texts are in place before the first message (a broken profile list).
    m_DestEdit->setText(g_ConfigSet.GetSavedPath());
    UpdateTitle();
    ApplyLanguage();
    TellLanguageProblem();

    m_ProfileCombo->view()->setMinimumWidth(100);
    LoadProfiles(g_ConfigSet.m_strProgramFolder + QStringLiteral("profile.ini"));
    InitPropertyGrid();
    m_ConversionHost->Init({m_TaskList, m_StatusPane[0], m_Progress});

    m_PreviewPart->SetLibrary(g_ConfigSet.m_strProgramFolder + QStringLiteral("libpreview.so"));

    StartCopyDataServer();
    // Settings that cannot be saved are lost at the next start: the user hears of it once.
    g_ConfigSet.SetSaveProblemHandler([this](const QString& why) {
        QTimer::singleShot(0, this, [why] {
            platform::ShowMessageBox(SubstituteText(LangText(QStringLiteral("@270")), {why}),
                                     g_strWindowTitle, platform::MB_OK, platform::MB_ICONWARNING);
        });
    });

    // Each file named on the command line that is not added is named in the message.
    TellFilesLeftOut(m_TaskRows->AddFiles(g_CommandLineFiles, true));
    // The probe thread starts once the window is on screen: its encoder processes would
    // otherwise compete with the first paint.
    QTimer::singleShot(0, this, [this] {
        if (!m_bClosing && !m_bClosed)
            m_ProbeBatch->StartBatch(false);
        // What a run killed mid-row left in the destination is no result: it goes at once.
        RemoveStalePartialOutputs(g_GlobalOutput.szDestFolder);
    });
    // A run stopped while it read the files puts the probes it ended back in the list: the
    // batch takes them up again. A screen reader says that the run has ended, after the
    // run's last row and message are shown (the conversion host's call comes first).
    connect(
        Conversion(), &ConversionRun::finished, this,
        [this] {
            if (m_bClosing || m_bClosed)
                return;
            m_ProbeBatch->StartBatch(false);
            m_RunEndNotice->Tell(LangText(QStringLiteral("@619")), GetPaneText(0));
        },
        Qt::QueuedConnection);

    if (platform::CurrentLook() != m_nAppLook)
        OnApplicationLook(m_nAppLook); // an unknown id is saved back unchanged
    m_TaskList->setFocus();
    return false;
}

void CKesraSoftwareDlg::TellLanguageProblem() {
    const QString why = g_ConfigSet.GetLanguageProblem();
    if (!why.isEmpty())
        platform::ShowMessageBox(SubstituteText(LangText(QStringLiteral("@600")), {why}),
                                 g_strWindowTitle, platform::MB_OK, platform::MB_ICONWARNING);
}

void CKesraSoftwareDlg::OnTerminationSignal() {
    if (!m_bTerminating) {
        m_bTerminating = true;
        // Every window shown from now on closes at once (eventFilter).
        qApp->installEventFilter(this);
    }
    OnStopConvert();
    m_PreviewPart->Close();
    DismissModalWindows();
    if (m_pModalLoop)
        m_pModalLoop->quit();
}

void CKesraSoftwareDlg::DismissModalWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible() && (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w)))
            w->close(); // a message box answers with its Esc button, a dialog is rejected
    }
}

void CKesraSoftwareDlg::closeEvent(QCloseEvent* event) {
    // Dialogs one per row are open from a loop here: they end first, and the close comes
    // again once that loop is left.
    if (m_pDialogSeries) {
        m_pDialogSeries->AskOwnerClose();
        event->ignore();
        return;
    }
    if (OnClose()) {
        event->accept();
        if (m_pModalLoop)
            m_pModalLoop->quit();
    } else {
        event->ignore();
    }
}

bool CKesraSoftwareDlg::OnClose() {
    if (m_bClosed || m_bClosing)
        return true;
    m_bClosing = true;
    if (IsConverting() && !m_bTerminating) {
        const int answer = platform::ShowMessageBox(LangText(QStringLiteral("@7")),
                                                    g_strWindowTitle, platform::MB_OKCANCEL);
        // A termination signal that closed the question closes without it.
        if (answer != platform::IDOK && !m_bTerminating) {
            m_bClosing = false;
            return false;
        }
    }
    g_ConfigSet.SetSaveProblemHandler(nullptr);
    g_ConfigSet.SetIniMode(true);
    m_PreviewPart->Close();
    OnStopConvert();
    Conversion()->Join();

    delete m_pCopyDataClients;
    m_pCopyDataClients = nullptr;
    m_pCopyDataServer.reset(); // the name goes with it while it is still this window's
    // No record may be freed while a probe still reads it.
    m_ProbeBatch->Cancel();
    m_ProbeBatch->Join();
    m_TaskRows->RemoveAllTasks();
    m_bClosed = true;
    m_bClosing = false;
    return true;
}

// ---- Keys ----------------------------------------------------------------------------------

bool CKesraSoftwareDlg::eventFilter(QObject* watched, QEvent* event) {
    if (m_bTerminating && event->type() == QEvent::Show) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != this && w->isWindow() &&
            (qobject_cast<QDialog*>(w) || qobject_cast<QMenu*>(w)))
            QMetaObject::invokeMethod(
                w, [w] { w->close(); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (PreTranslateMessage(watched, key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool CKesraSoftwareDlg::PreTranslateMessage(QObject* target, QKeyEvent* event) {
    const bool overrideCheck = event->type() == QEvent::ShortcutOverride;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: {
        // Never closes the window or presses a button. The menu bar and every popup (a menu,
        // the combo's list) keep their own Enter and Esc: they run or close the menu.
        const auto* widget = qobject_cast<const QWidget*>(target);
        if (overrideCheck || !widget || widget->window() != this || widget == m_MenuBar)
            return false;
        if (target == m_DestEdit) {
            // The edit's own Enter commits the destination.
            if (event->key() != Qt::Key_Escape)
                OnDestChanged();
        }
        return true;
    }
    default:
        break;
    }
    // Del and Ctrl+A act on the tasks only while the list has the focus: in the destination
    // edit they stay the edit's own keys.
    const bool onList = target == m_TaskList || target == m_TaskList->viewport();
    if (!onList)
        return false;
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        if (overrideCheck)
            event->accept();
        else
            OnContextMenuKey();
        return true;
    }
    int command = 0;
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier)
        command = ID_DELETE;
    else if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier)
        command = ID_SELECT_ALL;
    if (command == 0)
        return false;
    if (overrideCheck)
        event->accept();
    else
        OnCmdMsg(command);
    return true;
}

// ---- Status bar ----------------------------------------------------------------------------

void CKesraSoftwareDlg::UpdateStatusCounts() {
    if (m_nFileCount != 0) {
        SetPaneText(1, QString::number(m_nFileCount));
        SetPaneText(2, QString::number(m_nSelectedCount));
    } else {
        SetPaneText(1, LangText(QStringLiteral("@117")));
        SetPaneText(2, LangText(QStringLiteral("@118")));
    }
}

void CKesraSoftwareDlg::SetPaneText(int pane, const QString& text) {
    AssertGuiThread(this);
    if (pane < 0 || pane > 2)
        return;
    m_StatusPane[pane]->setText(text);
}

QString CKesraSoftwareDlg::GetPaneText(int pane) const {
    if (pane < 0 || pane > 2)
        return {};
    return m_StatusPane[pane]->text();
}

// ---- Selection -----------------------------------------------------------------------------

void CKesraSoftwareDlg::OnSelectAll() {
    m_TaskList->SelectAllItems();
    m_nSelectedCount = m_TaskList->GetSelectedCount();
    UpdateStatusCounts();
}

void CKesraSoftwareDlg::OnListSelectionChanged() {
    // Rows that come, move or go change the selection on their own; their part has counted
    // them, and OnDelete settles what a deletion changed.
    if (m_TaskRows->Changing() != TaskListPart::RowChange::None)
        return;
    OnSelectionChanged(0);
}

void CKesraSoftwareDlg::OnDelete() {
    // Rows of a running conversion stay until it has ended. The button and the menu items are
    // greyed meanwhile; the Del key hears why.
    if (IsConverting()) {
        m_StatusBar->showMessage(LangText(QStringLiteral("@570")), kHeldBackMessageMs);
        return;
    }
    const TaskListPart::Removed removed = m_TaskRows->RemoveSelected();
    if (removed.rows == 0)
        return;
    m_nFileCount -= removed.rows;
    // A file whose row is gone plays no more (no task has id 0, the player's "none").
    if (removed.tasks.contains(m_PreviewPart->PlayedTask()))
        m_PreviewPart->ForgetPlayedTask();
    // The pickers showed a deleted task: what they hold is no trim for the next file.
    if (removed.tasks.contains(m_nTrimTaskId)) {
        m_nTrimTaskId = m_nLastSelTaskId = kNoTrimTask;
        SetPickerSeconds(m_StartTime, 0);
        SetPickerSeconds(m_StopTime, 0);
        // Nor is its length that of any file in view (a file that plays keeps the label).
        if (!m_PreviewPart->IsPlayingOrPaused())
            m_PreviewPart->ShowLength(0);
    }
    m_nSelectedCount = m_TaskList->GetSelectedCount();
    UpdateStatusCounts();
}
