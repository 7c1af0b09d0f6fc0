#include "ui/mainwindow/ConversionHostPart.h"

#include "app/ConfigSet.h"
#include "engine/ProfileList.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "ui/GuiThread.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QSizePolicy>
#include <QTimer>
#include <algorithm>

namespace {

// An encoder chunk or a message as one status-bar line: line ends at its end dropped, those
// inside become blanks (the pane has room for one line).
QString OneLine(const QString& text) {
    QString line = text;
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\r', u' ');
    line.replace(u'\n', u' ');
    return line;
}

// What the status column says for a task's status.
QString StatusText(TaskStatus status) {
    switch (status) {
    case TaskStatus::Reading:
        return LangText(QStringLiteral("@446"));
    case TaskStatus::Seeking:
        return QStringLiteral("seeking...");
    case TaskStatus::Completed:
        return QStringLiteral("Completed");
    case TaskStatus::Failed:
        return QStringLiteral("Failed");
    case TaskStatus::Stopped:
        return QStringLiteral("Stoped");
    case TaskStatus::None:
    case TaskStatus::Converting:
        break;
    }
    return {};
}

// The text colour a row takes when its task reaches status; kKeepColor for none.
int StatusColor(TaskStatus status) {
    switch (status) {
    case TaskStatus::Converting:
    case TaskStatus::Seeking:
        return int(kRowColorConverting);
    case TaskStatus::Completed:
        return int(kRowColorCompleted);
    case TaskStatus::Failed:
    case TaskStatus::Stopped:
        return int(kRowColorFailed);
    case TaskStatus::None:
    case TaskStatus::Reading:
        break;
    }
    return CListCtrlEx::kKeepColor;
}

} // namespace

ConversionHostPart::ConversionHostPart(QObject* window, Host host)
    : m_pWindow(window), m_Host(std::move(host)),
      m_pQueued(std::make_unique<QueuedConversionHost>(window, this)),
      m_pRun(std::make_unique<ConversionRun>(m_pQueued.get())) {}

ConversionHostPart::~ConversionHostPart() {
    for (const QMetaObject::Connection& c : std::as_const(m_ListConnections))
        QObject::disconnect(c);
    if (m_bListening)
        g_TaskMap.SetRunStateListener(nullptr);
}

void ConversionHostPart::Init(const Controls& controls) {
    m_Controls = controls;
    SetRunLogTarget(platform::Folders::UserPath(QStringLiteral("run.log")),
                    g_ConfigSet.m_strRunMode);
    // A long progress line must not make the status bar, and so the window, wider.
    m_Controls.statusPane->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Announcements come from the worker: the rows are shown on the GUI thread, all that
    // changed meanwhile at once.
    g_TaskMap.SetRunStateListener([this](TaskId) {
        if (!m_bShowQueued.exchange(true))
            QMetaObject::invokeMethod(
                m_pWindow,
                [this] {
                    m_bShowQueued = false;
                    ShowRunStates();
                },
                Qt::QueuedConnection);
    });
    m_bListening = true;

    // The run reads the list's order and selection from the store: handed over once the
    // changes of one event are done.
    CListCtrlEx* list = m_Controls.list;
    const auto changed = [this] {
        if (m_bListChanged)
            return;
        m_bListChanged = true;
        QTimer::singleShot(0, m_pWindow, [this] { PublishList(); });
    };
    QAbstractItemModel* model = list->model();
    m_ListConnections = {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, m_pWindow, changed),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, m_pWindow, changed),
        QObject::connect(model, &QAbstractItemModel::rowsMoved, m_pWindow, changed),
        QObject::connect(model, &QAbstractItemModel::modelReset, m_pWindow, changed),
        QObject::connect(model, &QAbstractItemModel::dataChanged, m_pWindow,
                         [changed](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             if (topLeft.column() <= COL_ID && bottomRight.column() >= COL_ID)
                                 changed();
                         }),
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, m_pWindow,
                         changed),
    };
    // The run's end arrives after everything it announced: the window has shown it all.
    QObject::connect(
        m_pRun.get(), &ConversionRun::finished, m_pWindow,
        [this] {
            ShowRunStates();
            m_bRunShown = false;
            m_Host.runShownChanged();
        },
        Qt::QueuedConnection);
    m_bListChanged = false;
    changed();
    PublishGlobalOutput();
}

void ConversionHostPart::StartRun(bool selectedOnly) {
    // What the window had queued before the command goes first: a probe's end that shows the
    // only row's task decides which task the trim pickers write into.
    QCoreApplication::sendPostedEvents(m_pWindow, QEvent::MetaCall);
    m_Host.beforeRun();
    m_bListChanged = true;
    PublishList();
    PublishGlobalOutput();
    if (m_pRun->Start(selectedOnly)) {
        m_bRunShown = true;
        m_Host.runShownChanged();
    }
}

void ConversionHostPart::PublishGlobalOutput() {
    AssertGuiThread(m_pWindow); // the global settings belong to the GUI thread
    g_TaskMap.SetGlobalOutput(g_GlobalOutput);
}

void ConversionHostPart::PublishList() {
    if (!m_bListChanged)
        return;
    m_bListChanged = false;
    const CListCtrlEx* list = m_Controls.list;
    QList<TaskId> ids;
    QSet<TaskId> selected;
    const int rows = list->GetItemCount();
    ids.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        const TaskId id = list->GetItemTaskId(row);
        if (!id)
            continue;
        ids << id;
        if (list->IsItemSelected(row))
            selected.insert(id);
    }
    g_TaskMap.SetListOrder(ids, selected);
}

void ConversionHostPart::ShowRunStates() {
    if (!m_Controls.list)
        return;
    for (const TaskId id : g_TaskMap.TakeChangedRunStates())
        ShowTaskState(id);
}

void ConversionHostPart::ShowTaskState(TaskId id) {
    CListCtrlEx* list = m_Controls.list;
    if (!list)
        return;
    const std::optional<TaskRecord> task = g_TaskMap.Snapshot(id);
    const int row = task ? list->FindTaskRow(id) : -1;
    if (row < 0) {
        m_ShownStatus.remove(id);
        if (m_nProgressTaskId == id) {
            m_nProgressTaskId = 0;
            list->m_bShowProgress = 0;
            list->HideProgress();
        }
        return;
    }
    const TaskRunState& state = task->runState;
    if (state.Running()) {
        list->m_nProgressItem = row;
        list->m_nProgressPos = state.percent;
        list->m_bShowProgress = 1;
        list->UpdateProgress();
        m_nProgressTaskId = id;
    } else if (m_nProgressTaskId == id) {
        m_nProgressTaskId = 0;
        list->m_bShowProgress = 0;
        list->HideProgress();
    }
    const auto shown = m_ShownStatus.constFind(id);
    const bool changed = shown == m_ShownStatus.cend() || *shown != state.status;
    if (changed) {
        if (const int color = StatusColor(state.status); color != CListCtrlEx::kKeepColor)
            list->SetItemColor(row, color, CListCtrlEx::kKeepColor);
        m_ShownStatus.insert(id, state.status);
    }
    // A step of the bar changes nothing else (StartRun and EndRun change the status).
    if (!changed && state.Running())
        return;
    list->SetItemText(row, COL_STATUS, StatusText(state.status));
    // The file the task names now: a unique name chosen as the row started, or the name the
    // written file got.
    list->SetItemText(row, COL_OUTPUT, task->szOutputPath);
    list->SetItemText(row, COL_PROFILE, task->szProfileName);
    list->SetItemText(row, COL_SUMMARY, task->szParamSummary);
}

void ConversionHostPart::ProbeEnded(TaskId id) {
    // Most probes are of rows that never said so: those need nothing.
    if (m_ShownStatus.value(id, TaskStatus::None) == TaskStatus::Reading)
        ShowTaskState(id);
}

void ConversionHostPart::SetStatusText(const QString& text, const QString& tooltip) {
    QLabel* pane = m_Controls.statusPane;
    pane->setText(OneLine(text));
    if (!tooltip.isEmpty())
        pane->setToolTip(OneLine(tooltip));
}

void ConversionHostPart::SetOverallProgress(int percent) {
    AssertGuiThread(m_pWindow);
    m_Controls.progress->setValue(std::clamp(percent, 0, 100));
}

int ConversionHostPart::ShowMessage(const QString& text, int buttons) {
    if (m_Host.terminating()) // nobody is there to answer
        return AnswerCancel;
    // A message about the run that arrives while the window closes has no window to speak for.
    if (buttons == ButtonsOk && m_Host.closing())
        return AnswerOk;
    const int answer = platform::ShowMessageBox(
        text, g_strWindowTitle,
        buttons == ButtonsOkCancel ? platform::MB_OKCANCEL : platform::MB_OK,
        buttons == ButtonsOkCancel ? platform::MB_ICONQUESTION : platform::MB_ICONWARNING);
    return answer == platform::IDOK ? AnswerOk : AnswerCancel;
}

void ConversionHostPart::Beep(Sound) {
    QApplication::beep();
}

void ConversionHostPart::ShowErrorReport(const QString& command, const QString& output,
                                         const QString& inputPath) {
    m_Host.showErrorReport(command, output, inputPath);
}
