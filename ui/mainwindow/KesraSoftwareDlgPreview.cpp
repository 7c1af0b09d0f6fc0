#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "engine/ProfileList.h"
#include "engine/TaskRecipes.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ComboTexts.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGridFill.h"
#include "ui/widgets/SliderPlayerControl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimeEdit>
#include <cmath>

// The main window's preview panel, trim, and moving rows.

namespace {

// A copy of the row's task: probes and the worker write the record under the task lock.
std::optional<TaskRecord> RowTask(const CListCtrlEx* list, int row) {
    const TaskId id = list->GetItemTaskId(row);
    return id ? g_TaskMap.Snapshot(id) : std::nullopt;
}

// The probe read the file and found neither a picture nor a sound stream in it (a file that
// is no video, or one cut off before its streams).
bool NothingToPlay(const TaskRecord& task) {
    const auto& info = task.pMediaInfo;
    const bool probed = info && (info->HasDuration() || info->bProbeFailed);
    return probed && !info->bNoEncoder && !info->bNoOutput &&
           info->szVideoCodec.isEmpty() && info->szAudioCodec.isEmpty();
}

} // namespace

// ---- Commands ------------------------------------------------------------------------------

void CKesraSoftwareDlg::OnPlay() {
    OnSelectionChanged(0);
    const int rows = m_TaskList->GetItemCount();
    if (rows == 0)
        return;
    // The row the panel shows plays: the lowest selected one, whose length, trim and settings
    // are in view.
    int row = m_TaskList->GetLastSelectedItem();
    if (row < 0) {
        row = 0;
        m_TaskList->SetItemSelected(0, true); // shows row 0 through the selection handling
    }
    const std::optional<TaskRecord> task = RowTask(m_TaskList, row);
    if (!task)
        return;
    if (NothingToPlay(*task)) {
        // The player would show and sound nothing, without a word.
        platform::ShowMessageBox(SubstituteText(LangText(QStringLiteral("@504")),
                                                {task->szInputPath}),
                                 g_strWindowTitle, platform::MB_OK, platform::MB_ICONWARNING);
        return;
    }
    m_PreviewPart->PlaySource(m_TaskList->GetItemTaskId(row), task->szInputPath, task->nDuration);
    ShowPlayedTrim();
}

void CKesraSoftwareDlg::OnPause() {
    // Pauses what plays, whatever the selection.
    m_PreviewPart->Pause();
}

void CKesraSoftwareDlg::OnPreviewStop() {
    m_PreviewPart->Stop();
}

void CKesraSoftwareDlg::ShowPlayedTrim() {
    const TaskId played = m_PreviewPart->PlayedTask();
    if (!m_PreviewPart->IsPlayingOrPaused() || !played || played == m_nTrimTaskId)
        return;
    const std::optional<TaskRecord> task = g_TaskMap.Snapshot(played);
    if (!task)
        return;
    ApplyTrimToTask(); // what the pickers held stays with the task they showed
    m_nTrimTaskId = played;
    ShowTaskTrim(*task);
}

// The player's position (or the paused slider's) goes into a trim picker and the task.
void CKesraSoftwareDlg::SetPickerFromPlayer(QTimeEdit* picker) {
    const std::optional<int> seconds = m_PreviewPart->MarkPosition();
    if (!seconds)
        return;
    // A position of the file that plays is a time of its row only.
    ShowPlayedTrim();
    if (m_nTrimTaskId != m_PreviewPart->PlayedTask())
        return;
    SetPickerSeconds(picker, *seconds);
    ApplyTrimToTask();
}

void CKesraSoftwareDlg::OnSetStart() {
    SetPickerFromPlayer(m_StartTime);
}

void CKesraSoftwareDlg::OnSetStop() {
    SetPickerFromPlayer(m_StopTime);
}

void CKesraSoftwareDlg::OnPlayConverted() {
    // Of several selected rows the lowest one plays, as if each had been started in turn.
    std::optional<TaskRecord> task;
    TaskId id = 0;
    const QList<int> selected = m_TaskList->GetSelectedItems();
    for (auto it = selected.crbegin(); it != selected.crend() && !task; ++it) {
        task = RowTask(m_TaskList, *it);
        id = m_TaskList->GetItemTaskId(*it);
    }
    if (!task)
        return;
    m_PreviewPart->PlayOutput(id, task->szOutputPath);
    ShowPlayedTrim();
}

// ---- Trim ----------------------------------------------------------------------------------

int CKesraSoftwareDlg::PickerSeconds(const QTimeEdit* picker) {
    const int ms = picker->time().isValid() ? picker->time().msecsSinceStartOfDay() : 0;
    return (ms + 500) / 1000;
}

void CKesraSoftwareDlg::SetPickerSeconds(QTimeEdit* picker, int seconds) {
    // The picker shows hours, minutes and seconds of one day at most.
    seconds = std::clamp(seconds, 0, 24 * 3600 - 1);
    picker->setTime(QTime(0, 0).addSecs(seconds));
}

int CKesraSoftwareDlg::ApplyTrimToTask() {
    if (m_nTrimTaskId == kNoTrimTask)
        return -1;
    int start = PickerSeconds(m_StartTime);
    int stop = PickerSeconds(m_StopTime);
    int d = 0;
    TaskRecord shown;
    // The worker takes the trim under the task lock.
    const bool found = g_TaskMap.Change(m_nTrimTaskId, [&](TaskRecord& task) {
        if (start > task.nDuration || stop > task.nDuration) {
            start = 0;
            stop = task.nDuration;
        }
        d = stop - start;
        if (stop > 0 && d < 0) {
            std::swap(start, stop);
            d = -d;
        }
        if (d != 0) {
            // The duration is cut to whole seconds: a stop there means the end of the source,
            // stored as stop 0 so the fraction of a second after it is not lost.
            if (stop >= task.nDuration)
                stop = 0;
            // With stop 0 this is 0 or less, and the worker converts to the end of the source.
            task.nTrimDuration = stop - start;
            task.nStartTime = start;
            task.nStopTime = stop;
        }
        shown = task;
    });
    if (!found)
        return -1;
    // The pickers show the range the task converts, not a range it corrected or refused.
    ShowTaskTrim(shown);
    return d;
}

void CKesraSoftwareDlg::ShowTaskTrim(const TaskRecord& task) {
    SetPickerSeconds(m_StartTime, std::max(0, task.nStartTime));
    SetPickerSeconds(m_StopTime, task.nStopTime > 0 ? task.nStopTime : task.nDuration);
}

// ---- Selection -----------------------------------------------------------------------------

void CKesraSoftwareDlg::OnSelectionChanged(int step) {
    const QList<int> selected = m_TaskList->GetSelectedItems();
    m_nSelectedCount = static_cast<int>(selected.size());
    if (!selected.isEmpty()) {
        // The pickers belong to the task they show until another task is shown.
        ApplyTrimToTask();
        const int target = selected.last() + step;
        if (target < 0 || target >= m_TaskList->GetItemCount())
            return;
        ShowTaskSettings(target);
    } else if (m_PreviewPart->IsPlayingOrPaused()) {
        OnPreviewStop();
    }
    UpdateStatusCounts();
}

void CKesraSoftwareDlg::ShowTaskSettings(int row) {
    const TaskId id = m_TaskList->GetItemTaskId(row);
    if (!id || id == m_nLastSelTaskId)
        return;
    // Another file than the one playing is shown: it stops. Its own row (shown once its probe
    // has ended) plays on.
    if (m_PreviewPart->IsPlayingOrPaused() && id != m_PreviewPart->PlayedTask())
        OnPreviewStop();
    // Probe threads and the worker write the record under the task lock: the widgets are
    // filled from a copy, which shares the task's own parameter set, so the grid edits it.
    const std::optional<TaskRecord> task = g_TaskMap.Snapshot(id);
    // An unprobed task is not shown; it is remembered only once shown, so a later click
    // after its probe shows it.
    if (!task || !task->pMediaInfo) {
        m_PreviewPart->ShowLength(0); // no length known yet
        return;
    }
    m_nLastSelTaskId = id;
    m_nTrimTaskId = id;
    // The time label speaks of the file the panel now shows.
    m_PreviewPart->ShowLength(std::max(0, task->nDuration));

    const bool global = task->bUseGlobal == 1;
    const QString profile = global ? g_GlobalOutput.szProfileName : task->szProfileName;
    m_DestEdit->setText(global ? g_GlobalOutput.szDestFolder : task->szOutputFolder);
    m_Slider->setRange(0, std::max(0, task->nDuration));
    // The profile of that name; a prefix only when no name matches whole ("MP4" is not "MP4 HD").
    const int index =
        FindProfileIndex(ComboTexts(m_ProfileCombo), profile, ProfileMatch::WholeThenPrefix);
    if (index >= 0)
        m_ProfileCombo->setCurrentIndex(index);

    // the grid shows the set the row converts with
    FillPropertyGrid(m_PropList, global ? g_pGlobalParamTree.load() : task->pParamTree);

    ShowTaskTrim(*task);
}

void CKesraSoftwareDlg::OnListClick() {
    // A click on the row already selected changes no selection, yet it is the user's way to
    // make that row's task the one the pickers show.
    OnSelectionChanged(0);
}

void CKesraSoftwareDlg::OnTaskProbed(TaskId id) {
    if (m_bClosing || m_bClosed)
        return;
    // A source that Task Info gave the task has been read: the row no longer says it is read.
    m_ConversionHost->ProbeEnded(id);
    // The only row of a list is selected before its probe has ended, and then never changes
    // selection; it is shown as soon as it can be.
    if (m_nLastSelTaskId == id)
        return;
    const int last = m_TaskList->GetLastSelectedItem();
    if (last < 0 || m_TaskList->GetItemTaskId(last) != id)
        return;
    // What the user typed while the pickers belonged to no task is this task's trim.
    const bool unbound = m_nTrimTaskId == kNoTrimTask;
    const int start = PickerSeconds(m_StartTime);
    const int stop = PickerSeconds(m_StopTime);
    OnSelectionChanged(0);
    if (unbound && (start != 0 || stop != 0) && m_nTrimTaskId == id) {
        SetPickerSeconds(m_StartTime, start);
        SetPickerSeconds(m_StopTime, stop);
        ApplyTrimToTask();
    }
}

// ---- Moving rows ---------------------------------------------------------------------------

// The worker addresses rows by their place while it runs.
void CKesraSoftwareDlg::OnMoveUp() {
    if (!IsConverting())
        m_TaskRows->MoveSelected(-1);
}

void CKesraSoftwareDlg::OnMoveDown() {
    if (!IsConverting())
        m_TaskRows->MoveSelected(1);
}
