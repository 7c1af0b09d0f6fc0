#include "engine/TaskStore.h"

#include "engine/MediaProbe.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ProfileList.h"
#include "engine/TaskRecipes.h"

#include <utility>

TaskStore g_TaskMap;

namespace {

bool HasDuration(const TaskRecord& task) {
    return task.pMediaInfo && task.pMediaInfo->HasDuration();
}

// A new source has been read: the row no longer says it is being read (the probe's own
// message to the window shows it).
void EndReading(TaskRecord& task) {
    if (task.runState.status == TaskStatus::Reading)
        task.runState.status = TaskStatus::None;
}

// A task's edits go to its own set only while it has one and does not follow the global
// settings.
bool EditsOwnSet(const TaskRecord& task) {
    return task.bUseGlobal != 1 && task.pParamTree;
}

} // namespace

// ---- The map -------------------------------------------------------------------------------

TaskPtr TaskStore::Lookup(TaskId id) const {
    const Locker lock(&Lock());
    const auto it = m_map.find(id);
    return it == m_map.end() ? nullptr : it->second;
}

void TaskStore::SetAt(TaskId id, TaskPtr record) {
    const Locker lock(&Lock());
    if (!record) {
        m_map.erase(id);
        return;
    }
    m_map[id] = std::move(record);
    // An id entered from outside must never be handed out again.
    if (id > m_nLastTaskId)
        m_nLastTaskId = id;
}

TaskId TaskStore::Add(TaskPtr record) {
    const Locker lock(&Lock());
    const TaskId id = NextTaskId();
    m_map[id] = std::move(record);
    return id;
}

bool TaskStore::RemoveKey(TaskId id) {
    TaskPtr gone; // released after the lock, so a record's last release never runs under it
    Locker lock(&Lock());
    const auto it = m_map.find(id);
    if (it == m_map.end())
        return false;
    gone = std::move(it->second);
    m_map.erase(it);
    lock.unlock();
    return true;
}

void TaskStore::RemoveAll() {
    std::map<TaskId, TaskPtr> gone; // released after the lock
    Locker lock(&Lock());
    gone.swap(m_map);
    lock.unlock();
}

int TaskStore::GetCount() const {
    const Locker lock(&Lock());
    return int(m_map.size());
}

std::vector<std::pair<TaskId, TaskPtr>> TaskStore::Entries() const {
    const Locker lock(&Lock());
    return {m_map.begin(), m_map.end()};
}

TaskId TaskStore::NextTaskId() {
    const Locker lock(&Lock());
    return ++m_nLastTaskId;
}

TaskId TaskStore::LastTaskId() const {
    const Locker lock(&Lock());
    return m_nLastTaskId;
}

std::optional<TaskRecord> TaskStore::Snapshot(TaskId id) const {
    std::optional<TaskRecord> copy;
    Read(id, [&](const TaskRecord& task) { copy = task; });
    return copy;
}

bool TaskStore::PutSettings(TaskId id, const TaskRecord& from) {
    ParamTree old; // a set the task lets go is freed after the lock
    const Locker lock(&Lock());
    const TaskPtr task = Lookup(id);
    if (!task)
        return false;
    task->szOutputPath = from.szOutputPath;
    task->szProfileName = from.szProfileName;
    task->szParamSummary = from.szParamSummary;
    task->bUseGlobal = from.bUseGlobal;
    old = std::exchange(task->pParamTree, from.pParamTree);
    task->nAspectMode = from.nAspectMode;
    return true;
}

// ---- Parameter edits -----------------------------------------------------------------------

ParamTree TaskStore::EditedSet(TaskId id) const {
    ParamTree set = g_pGlobalParamTree.load();
    if (id && !Read(id, [&](const TaskRecord& task) {
            if (EditsOwnSet(task))
                set = task.pParamTree;
        }))
        return nullptr;
    return set;
}

bool TaskStore::EditParamSet(TaskId id,
                             const std::function<void(const ParamTree& set, int& aspectMode)>& fn) {
    const Locker lock(&Lock());
    TaskPtr task;
    if (id && !(task = Lookup(id)))
        return false;
    const bool own = task && EditsOwnSet(*task);
    const ParamTree set = own ? task->pParamTree : g_pGlobalParamTree.load();
    if (!set)
        return false;
    fn(set, own ? task->nAspectMode : g_GlobalOutput.nAspectMode);
    return true;
}

// ---- Adding and removing -------------------------------------------------------------------

TaskId TaskStore::AddForProbe(TaskPtr record) {
    const Locker lock(&Lock());
    const TaskId id = Add(std::move(record));
    m_PendingProbeIds.append(id);
    return id;
}

std::optional<TaskRecord> TaskStore::Remove(TaskId id) {
    TaskPtr gone; // let go after the lock
    std::optional<TaskRecord> copy;
    const Locker lock(&Lock());
    gone = Lookup(id);
    if (gone)
        copy = *gone;
    RemoveKey(id);
    m_PendingProbeIds.removeAll(id);
    return copy;
}

void TaskStore::Clear() {
    const Locker lock(&Lock());
    m_PendingProbeIds.clear();
    RemoveAll();
}

// ---- Recipes -------------------------------------------------------------------------------

bool TaskStore::FollowGlobalSettings(TaskId id) {
    const Locker lock(&Lock());
    const TaskPtr task = Lookup(id);
    // An output being written, or written, keeps its name: the row points at that file.
    if (!task || task->bUseGlobal == 0 || task->runState.OutputFixed())
        return false;
    const QString& dest = g_GlobalOutput.szDestFolder;
    TakeGlobalSettings(*task, dest.isEmpty() ? QString()
                                             : OutputPathFor(dest, task->szInputPath,
                                                             g_GlobalOutput.szProfileName));
    return true;
}

bool TaskStore::SetSource(TaskId id, const QString& path) {
    const SourceFields fields = ReadSourceFields(path);
    const QString ext = GetFileExtension(path).toLower();
    std::shared_ptr<MediaInfoRecord> old; // let go after the lock
    const Locker lock(&Lock());
    const TaskPtr task = Lookup(id);
    if (!task)
        return false;
    task->szInputPath = path;
    // The row shows the new file's extension and size; its facts come with its probe.
    SetSourceFields(*task, fields);
    task->szInputExt = ext;
    old = std::exchange(task->pMediaInfo, nullptr);
    task->nDuration = 0;
    // Whatever was converted came from the old source; the row says the new one is read.
    task->runState = {};
    task->runState.status = TaskStatus::Reading;
    // Queued also while a probe of the old source runs: that one's result is not attached.
    if (!m_PendingProbeIds.contains(id))
        m_PendingProbeIds.append(id);
    return true;
}

// ---- The probe queue -----------------------------------------------------------------------

QList<TaskId> TaskStore::PendingIds() const {
    const Locker lock(&Lock());
    return m_PendingProbeIds;
}

bool TaskStore::AnyPending(const QSet<TaskId>* only) const {
    const Locker lock(&Lock());
    return AnyPendingLocked(only);
}

bool TaskStore::AnyPendingLocked(const QSet<TaskId>* only) const {
    if (!only)
        return !m_PendingProbeIds.isEmpty();
    for (const TaskId id : std::as_const(m_PendingProbeIds)) {
        if (only->contains(id))
            return true;
    }
    return false;
}

bool TaskStore::TakeNextToProbe(const QSet<TaskId>* only, TaskId* id, QString* path,
                                int* missing) {
    const Locker lock(&Lock());
    for (qsizetype i = 0; i < m_PendingProbeIds.size();) {
        const TaskId candidate = m_PendingProbeIds.at(i);
        if (only && !only->contains(candidate)) {
            ++i;
            continue;
        }
        m_PendingProbeIds.removeAt(i);
        const TaskPtr task = Lookup(candidate);
        if (!task) {
            ++*missing;
            continue;
        }
        if (m_probingIds.contains(candidate))
            continue; // its probe runs already
        m_probingIds.insert(candidate);
        *id = candidate;
        *path = task->szInputPath;
        return true;
    }
    return false;
}

bool TaskStore::EndProbe(TaskId id, const QString& path, std::shared_ptr<MediaInfoRecord> info,
                         bool cancelled) {
    const Locker lock(&Lock());
    m_probingIds.remove(id);
    const TaskPtr task = Lookup(id);
    if (cancelled) {
        // A killed probe says nothing about the source: the task waits again.
        if (task)
            m_PendingProbeIds.prepend(id);
        return false;
    }
    // Not when gone, given another source, or probed with success meanwhile. A source given
    // while this probe ran was passed over by the queue: it waits now.
    if (task && task->szInputPath != path && !HasDuration(*task) && !m_PendingProbeIds.contains(id))
        m_PendingProbeIds.append(id);
    if (!task || task->szInputPath != path || HasDuration(*task))
        return false;
    task->nDuration = WholeDurationSeconds(*info);
    task->pMediaInfo = std::move(info);
    EndReading(*task);
    // A trim kept from another source must fit this one.
    if ((task->nStartTime || task->nStopTime) &&
        (task->nStartTime >= task->nDuration || task->nStopTime > task->nDuration))
        task->nStartTime = task->nStopTime = task->nTrimDuration = 0;
    return true;
}

QSet<TaskId> TaskStore::QueueUnprobed(const QList<TaskId>& ids) {
    QSet<TaskId> wanted;
    const Locker lock(&Lock());
    const QSet<TaskId> waiting(m_PendingProbeIds.cbegin(), m_PendingProbeIds.cend());
    for (const TaskId id : ids) {
        const TaskPtr task = Lookup(id);
        if (!task || HasDuration(*task) || wanted.contains(id))
            continue;
        wanted.insert(id);
        // Probed before without a duration, or never queued: it waits like a new one.
        if (!m_probingIds.contains(id) && !waiting.contains(id))
            m_PendingProbeIds.append(id);
    }
    return wanted;
}

int TaskStore::CountProbesLeft(const QSet<TaskId>* only, bool* waiting) const {
    const Locker lock(&Lock());
    *waiting = AnyPendingLocked(only);
    int left = 0;
    if (only) {
        for (const TaskId id : std::as_const(m_PendingProbeIds))
            left += only->contains(id);
        for (const TaskId id : std::as_const(m_probingIds))
            left += only->contains(id);
    }
    return left;
}

bool TaskStore::AttachProbe(TaskId id, const QString& path, std::shared_ptr<MediaInfoRecord> info,
                            TaskRecord* shown) {
    const Locker lock(&Lock());
    const TaskPtr task = Lookup(id);
    // A fresh record replaces the old one whole: a run reading the old one keeps it.
    if (!task || task->szInputPath != path)
        return false;
    task->nDuration = WholeDurationSeconds(*info);
    task->pMediaInfo = std::move(info);
    EndReading(*task);
    if (shown)
        *shown = *task;
    return true;
}

// ---- Run state -----------------------------------------------------------------------------

TaskRunState TaskStore::RunState(TaskId id) const {
    TaskRunState state;
    Read(id, [&](const TaskRecord& task) { state = task.runState; });
    return state;
}

bool TaskStore::StartRun(TaskId id, const RowOutput& output, bool converting) {
    return ChangeRun(id, [&](TaskRecord& task) {
        task.szOutputPath = output.path;
        if (output.global) {
            task.szProfileName = output.profile;
            task.szParamSummary = output.summary;
        }
        if (converting)
            task.runState = {TaskStatus::Converting, 0, {}, {}};
    });
}

bool TaskStore::SetRunProgress(TaskId id, int percent) {
    return ChangeRun(id, [&](TaskRecord& task) { task.runState.percent = percent; });
}

bool TaskStore::MarkSeeking(TaskId id) {
    return ChangeRun(id, [](TaskRecord& task) { task.runState.status = TaskStatus::Seeking; });
}

bool TaskStore::EndRun(TaskId id, TaskStatus status, const QString& outputWritten,
                       const QString& failure) {
    return ChangeRun(id, [&](TaskRecord& task) {
        task.runState = {status, task.runState.percent, outputWritten, failure};
        // The task names the file it holds, also when that got another name while it was
        // written.
        if (!outputWritten.isEmpty())
            task.szOutputPath = outputWritten;
    });
}

bool TaskStore::ChangeRun(TaskId id, const std::function<void(TaskRecord&)>& fn) {
    const bool found = Change(id, fn);
    if (found)
        Announce(id);
    return found;
}

void TaskStore::SetRunStateListener(std::function<void(TaskId)> listener) {
    const Locker lock(&Lock());
    m_runListener = std::move(listener);
}

QList<TaskId> TaskStore::TakeChangedRunStates() {
    const Locker lock(&Lock());
    m_changedRunSet.clear();
    return std::exchange(m_changedRunStates, {});
}

void TaskStore::Announce(TaskId id) {
    std::function<void(TaskId)> listener;
    {
        const Locker lock(&Lock());
        if (!m_changedRunSet.contains(id)) {
            m_changedRunSet.insert(id);
            m_changedRunStates.append(id);
        }
        listener = m_runListener;
    }
    if (listener)
        listener(id);
}

// ---- The list as the window shows it -------------------------------------------------------

void TaskStore::SetListOrder(const QList<TaskId>& ids, const QSet<TaskId>& selected) {
    const Locker lock(&Lock());
    m_listOrder = ids;
    m_listSelected = selected;
}

QList<TaskId> TaskStore::ListOrder(bool selectedOnly) const {
    const Locker lock(&Lock());
    if (!selectedOnly)
        return m_listOrder;
    QList<TaskId> ids;
    for (const TaskId id : m_listOrder) {
        if (m_listSelected.contains(id))
            ids << id;
    }
    return ids;
}

TaskId TaskStore::NextInList(const QSet<TaskId>& seen, bool* selected) const {
    const Locker lock(&Lock());
    for (const TaskId id : m_listOrder) {
        if (!seen.contains(id)) {
            *selected = m_listSelected.contains(id);
            return id;
        }
    }
    return 0;
}

// ---- The global settings a run reads -------------------------------------------------------

void TaskStore::SetGlobalOutput(const GlobalOutputSettings& global) {
    // The profile list belongs to the GUI thread, which calls this: its type is read here.
    const QString type = GetProfileTargetType(global.szProfileName);
    const Locker lock(&Lock());
    m_globalOutput = global;
    m_globalTargetType = type;
}

GlobalRowSettings TaskStore::GlobalRow() const {
    const Locker lock(&Lock());
    // The global set's cells are edited under the lock.
    return {m_globalOutput.szDestFolder, m_globalOutput.szProfileName,
            m_globalOutput.szParamSummary, m_globalTargetType,
            GetParamFromTree(g_pGlobalParamTree.load())};
}

std::optional<TaskRecord> TaskStore::SnapshotForRun(TaskId id) const {
    std::optional<TaskRecord> copy;
    Read(id, [&](const TaskRecord& task) {
        copy = task;
        // Its own set, so edits in the grid cannot reach the run.
        copy->pParamTree = CopyParamTree(task.pParamTree);
    });
    return copy;
}
