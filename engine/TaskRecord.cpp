#include "engine/TaskRecord.h"

#include <QMutexLocker>

TaskMap g_TaskMap;

std::shared_ptr<TaskRecord> TaskRecord::CopyFrom(const TaskRecord& source) {
    auto copy = std::make_shared<TaskRecord>();
    copy->szInputPath = source.szInputPath;
    copy->szInputTitle = source.szInputTitle;
    copy->szInputFolder = source.szInputFolder;
    copy->szOutputFolder = source.szOutputFolder;
    copy->szOutputPath = source.szOutputPath;
    copy->szProfileName = source.szProfileName;
    copy->szInputExt = source.szInputExt;
    copy->szTaskField4 = source.szTaskField4;
    copy->szTaskField5 = source.szTaskField5;
    copy->szParamSummary = source.szParamSummary;
    copy->nTrimDuration = source.nTrimDuration;
    copy->nDuration = source.nDuration;
    if (source.pMediaInfo)
        copy->pMediaInfo = std::make_shared<MediaInfoRecord>(*source.pMediaInfo);
    copy->szFileSize = source.szFileSize;
    copy->nAspectMode = source.nAspectMode;
    copy->bUseGlobal = source.bUseGlobal;
    copy->nStartTime = source.nStartTime;
    copy->nStopTime = source.nStopTime;
    copy->pParamTree = CopyParamTree(source.pParamTree);
    return copy;
}

TaskPtr TaskMap::Lookup(TaskId id) const {
    QMutexLocker lock(&g_PendingProbeLock);
    const auto it = m_map.find(id);
    return it == m_map.end() ? nullptr : it->second;
}

void TaskMap::SetAt(TaskId id, TaskPtr record) {
    QMutexLocker lock(&g_PendingProbeLock);
    if (!record) {
        m_map.erase(id);
        return;
    }
    m_map[id] = std::move(record);
    // An id entered from outside (a backup put back) must never be handed out again.
    if (id > m_nLastTaskId)
        m_nLastTaskId = id;
}

TaskId TaskMap::Add(TaskPtr record) {
    QMutexLocker lock(&g_PendingProbeLock);
    const TaskId id = NextTaskId();
    m_map[id] = std::move(record);
    return id;
}

bool TaskMap::RemoveKey(TaskId id) {
    TaskPtr gone; // released after the lock, so a record's last release never runs under it
    QMutexLocker lock(&g_PendingProbeLock);
    const auto it = m_map.find(id);
    if (it == m_map.end())
        return false;
    gone = std::move(it->second);
    m_map.erase(it);
    lock.unlock();
    return true;
}

void TaskMap::RemoveAll() {
    std::map<TaskId, TaskPtr> gone;
    QMutexLocker lock(&g_PendingProbeLock);
    gone.swap(m_map);
    lock.unlock();
}

int TaskMap::GetCount() const {
    QMutexLocker lock(&g_PendingProbeLock);
    return int(m_map.size());
}

std::vector<std::pair<TaskId, TaskPtr>> TaskMap::Entries() const {
    QMutexLocker lock(&g_PendingProbeLock);
    return {m_map.begin(), m_map.end()};
}

TaskId TaskMap::NextTaskId() {
    QMutexLocker lock(&g_PendingProbeLock);
    return ++m_nLastTaskId;
}

TaskId TaskMap::LastTaskId() const {
    QMutexLocker lock(&g_PendingProbeLock);
    return m_nLastTaskId;
}
