#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "engine/ProfileList.h"
#include "engine/TaskRecipes.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ComboTexts.h"
#include "ui/widgets/FFmpegPreView.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGridFill.h"
#include "ui/widgets/SliderPlayerControl.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QTimer>
#include <cmath>

// The main window's preview panel, trim, and moving rows.

namespace {

QString PositionText(int position, int duration) {
    return HmsText(float(position)) + QStringLiteral(" / ") + HmsText(float(duration));
}

void PreviewError(const char* text) {
    platform::ShowMessageBox(QString::fromLatin1(text), g_strWindowTitle, platform::MB_OK);
}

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

// ---- Binding and surface -------------------------------------------------------------------

void CKesraSoftwareDlg::SetPreviewLibrary(const QString& libraryPath) {
    m_PreviewPart->SetLibrary(libraryPath);
}

bool CKesraSoftwareDlg::EnsurePreview() {
    return m_PreviewPart->Ensure();
}

void CKesraSoftwareDlg::ClosePreview() {
    m_PreviewPart->Close();
}

void CKesraSoftwareDlg::ResizePreview() {
    m_PreviewPart->Resize();
}

// ---- Commands ------------------------------------------------------------------------------

void CKesraSoftwareDlg::OnPlay() {
    OnSelectionChanged(0);
    const int rows = m_TaskList->GetItemCount();
    if (rows == 0)
        return;
    QList<int> selected = m_TaskList->GetSelectedItems();
    int row = 0;
    if (selected.isEmpty())
        m_TaskList->SetItemSelected(0, true); // shows row 0 through the selection handling
    else
        row = selected.first();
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
    const int duration = task->nDuration;
    m_Slider->setRange(0, std::max(0, duration));
    m_Slider->setValue(0);
    if (!EnsurePreview())
        return;
    if (!m_Preview->Init(m_PreviewPart->WindowId())) {
        PreviewError("Error preview,player_start!");
        return;
    }
    if (m_nPlayerState == kPlayerPaused) {
        if (!m_Preview->Pause()) { // resumes
            PreviewError("Error preview,player_start!");
            return;
        }
    } else {
        m_Preview->Stop();
        if (!m_Preview->Start(task->szInputPath)) {
            PreviewError("Error preview,player_start!");
            return;
        }
        m_nPlayTaskId = m_TaskList->GetItemTaskId(row);
    }
    if (!m_pPreviewTimer->isActive())
        m_pPreviewTimer->start();
    m_nPlayerState = kPlayerPlaying;
    ResizePreview();
}

void CKesraSoftwareDlg::OnPause() {
    // Pauses what plays, whatever the selection; a second Pause does nothing (Play resumes).
    if (!m_bPlayerLoaded || m_nPlayerState != kPlayerPlaying)
        return;
    if (!m_Preview->Pause()) {
        PreviewError("Error preview,player_pause!");
        return;
    }
    m_nPlayerState = kPlayerPaused;
}

void CKesraSoftwareDlg::OnPreviewStop() {
    if (!m_bPlayerLoaded || (m_nPlayerState != kPlayerPlaying && m_nPlayerState != kPlayerPaused))
        return;
    int position = -1, duration = -1;
    if (!m_Preview->GetPos(position, duration) || !m_Preview->Seek(0) || !m_Preview->Stop()) {
        PreviewError("Error preview,player_pause!");
        return;
    }
    m_nPlayerState = kPlayerStopped;
    if (position < 0 || duration < 0)
        return;
    m_TimeLabel->setText(PositionText(0, duration));
    m_Slider->setValue(0);
    m_PreviewWnd->update(); // the surface shows its own picture again
}

void CKesraSoftwareDlg::ForgetPlayedTask() {
    if (m_nPlayerState == kPlayerPlaying || m_nPlayerState == kPlayerPaused)
        OnPreviewStop();
    m_nPlayTaskId = 0;
    m_TimeLabel->setText(PositionText(0, 0));
}

void CKesraSoftwareDlg::OnTimer() {
    if (m_nPlayerState != kPlayerPlaying || !m_Preview)
        return;
    int position = -1, duration = -1;
    if (!m_Preview->GetPos(position, duration) || position < 0 || duration < 0)
        return;
    m_TimeLabel->setText(PositionText(position, duration));
    if (position == duration)
        m_Preview->Seek(0); // plays again from the beginning
    // A converted file may last longer or shorter than its source.
    if (duration > 0 && m_Slider->maximum() != duration)
        m_Slider->setRange(0, duration);
    if (m_Slider->m_bFollowPlayback)
        m_Slider->setValue(position);
}

void CKesraSoftwareDlg::OnSliderReleased() {
    CSliderPlayerControl* slider = m_Slider;
    if (m_Preview && (m_nPlayerState == kPlayerPlaying || m_nPlayerState == kPlayerPaused)) {
        int position = -1, duration = -1;
        if (m_Preview->GetPos(position, duration)) {
            const int p = slider->value();
            const int max = slider->maximum();
            const int percent = max > 0 ? static_cast<int>(double(p) / max * 100) : 0;
            m_Preview->Seek(percent);
            if (p >= 0 && duration >= 0)
                m_TimeLabel->setText(PositionText(p, duration));
        }
    }
    // The slider follows the playback again after every release, also one that seeks nothing.
    slider->m_bFollowPlayback = true;
}

// The player's position (or the paused slider's) goes into a trim picker and the task.
void CKesraSoftwareDlg::SetPickerFromPlayer(QTimeEdit* picker) {
    int seconds = -1;
    if (m_nPlayerState == kPlayerPlaying) {
        int duration = -1;
        if (!m_Preview || !m_Preview->GetPos(seconds, duration) || seconds < 0)
            return;
    } else if (m_nPlayerState == kPlayerPaused) {
        seconds = m_Slider->value();
    } else {
        return;
    }
    SetPickerSeconds(picker, seconds);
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
    m_Slider->setValue(0);
    if (!EnsurePreview())
        return;
    m_Preview->Stop();
    // The player would wait in silence for a file that is not there.
    if (!QFileInfo(task->szOutputPath).isFile() || !m_Preview->Start(task->szOutputPath)) {
        PreviewError("Error preview,player_start!");
        return;
    }
    m_nPlayTaskId = id;
    m_nPlayerState = kPlayerPlaying;
    // The timer sets the slider's range once the player knows the duration.
    if (!m_pPreviewTimer->isActive())
        m_pPreviewTimer->start();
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
    } else if (m_nPlayerState == kPlayerPlaying || m_nPlayerState == kPlayerPaused) {
        OnPreviewStop();
    }
    UpdateStatusCounts();
}

void CKesraSoftwareDlg::ShowTaskSettings(int row) {
    const TaskId id = m_TaskList->GetItemTaskId(row);
    if (!id || id == m_nLastSelTaskId)
        return;
    if (m_nPlayerState == kPlayerPlaying || m_nPlayerState == kPlayerPaused)
        OnPreviewStop();
    // Probe threads and the worker write the record under the task lock: the widgets are
    // filled from a copy, which shares the task's own parameter set, so the grid edits it.
    const std::optional<TaskRecord> task = g_TaskMap.Snapshot(id);
    // An unprobed task is not shown; it is remembered only once shown, so a later click
    // after its probe shows it.
    if (!task || !task->pMediaInfo) {
        m_TimeLabel->setText(PositionText(0, 0)); // no length known yet
        return;
    }
    m_nLastSelTaskId = id;
    m_nTrimTaskId = id;
    // The time label speaks of the file the panel now shows.
    m_TimeLabel->setText(PositionText(0, std::max(0, task->nDuration)));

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
    m_ConversionHost->ShowTaskState(id);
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
