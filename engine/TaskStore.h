#pragma once
// The one owner of task state: the map of all tasks, the task lock, the ids waiting for their
// probe and those being probed. Nobody else takes the lock or walks the map; they use the
// verbs below, each of which takes the lock itself.
//
// The program's store is g_TaskMap: it keeps the name the design gives the map, and grew the
// verbs around it. The design's task lock g_PendingProbeLock and waiting ids g_PendingProbeIds
// are members of each store (m_PendingProbeLock, m_PendingProbeIds), so two stores never share
// a lock or a queue. The lock is recursive: a verb may call other verbs of the store.
//
// Records are shared inside the store: removing a task only drops the map's reference, and a
// worker that still holds the record keeps it whole until it lets go. Nothing outside gets the
// shared record: readers get a copy (Snapshot) or a view under the lock (Read, Change), whose
// function touches that record only, never a widget, and makes no blocking call to another
// thread. The raw map is private; tests reach it through TaskStoreAccess (tests/common).
#include "engine/ProfileList.h"
#include "engine/TaskRecipes.h"
#include "engine/TaskRecord.h"

#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class TaskStore {
public:
    // The id given last (0 before the first). Ids are 1, 2, 3, ... in adding order, 64 bits
    // wide so they never wrap onto a live task, and never reused within a run.
    TaskId LastTaskId() const;

    // ---- One task under the lock ----
    // fn(const TaskRecord&) on id's record; false when there is none.
    template <class Fn> bool Read(TaskId id, Fn&& fn) const {
        const Locker lock(&Lock());
        const TaskPtr task = Lookup(id);
        if (task)
            fn(std::as_const(*task));
        return task != nullptr;
    }
    // fn(TaskRecord&) on id's record; false when there is none.
    template <class Fn> bool Change(TaskId id, Fn&& fn) {
        const Locker lock(&Lock());
        const TaskPtr task = Lookup(id);
        if (task)
            fn(*task);
        return task != nullptr;
    }
    // A copy of id's record taken under the lock. It shares the media information (never
    // changed once attached) and the parameter set with the task, so an edit of the set
    // through EditParamSet still reaches the task.
    std::optional<TaskRecord> Snapshot(TaskId id) const;
    // id's task takes the settings a dialog edits on its copy of the record: output path,
    // profile, summary, use of the global settings, own parameter set and aspect mode. The
    // source, the trim and the probe result stay as the task has them. False when id has no
    // task (one removed meanwhile stays removed).
    bool PutSettings(TaskId id, const TaskRecord& from);

    // ---- Parameter edits ----
    // The set an edit for id goes to: the task's own set when it has one and does not follow
    // the global settings, else the global set (also for id 0); null when id's task is gone.
    ParamTree EditedSet(TaskId id) const;
    // fn(set, aspectMode) under the lock, on EditedSet(id) and the aspect mode that goes with
    // it (the task's for its own set, the global one for the global set): the worker copies a
    // row's set and mode under the lock when the row starts. False when there is no set.
    bool EditParamSet(TaskId id,
                      const std::function<void(const ParamTree& set, int& aspectMode)>& fn);

    // ---- Adding and removing ----
    // Enters a new task and queues it for the probe, one step.
    TaskId AddForProbe(TaskPtr record);
    // Removes id's task and its place in the probe queue; a copy of its record, or none.
    std::optional<TaskRecord> Remove(TaskId id);
    // Every task and every waiting id (closing).
    void Clear();

    // ---- Recipes ----
    // A task on the global settings takes their profile and summary and a new output path in
    // the global destination (kept when there is none). False when id has no task or the task
    // has its own settings.
    bool FollowGlobalSettings(TaskId id);
    // Gives id's task another source: path, title, folder, extension and size; its probe
    // result goes and id waits for a probe of the new source (a trim that does not fit the
    // new duration is dropped when it comes). False when id has no task.
    bool SetSource(TaskId id, const QString& path);

    // ---- The probe queue ----
    // The ids waiting for their probe, in order.
    QList<TaskId> PendingIds() const;
    // Whether an id waits (of only, when given).
    bool AnyPending(const QSet<TaskId>* only = nullptr) const;
    // Takes the first id waiting (of only, when given) whose task is still there, and marks it
    // probing; *path gets its source. Ids whose task has gone are dropped; *missing counts
    // them.
    bool TakeNextToProbe(const QSet<TaskId>* only, TaskId* id, QString* path, int* missing);
    // The end of id's probe of path: attaches info when the task is there, still has that
    // source and has no duration yet (a trim past the new duration is dropped); a cancelled
    // probe puts the task back first in the queue. True when attached.
    bool EndProbe(TaskId id, const QString& path, std::shared_ptr<MediaInfoRecord> info,
                  bool cancelled);
    // Queues those of ids whose task lacks a duration and is neither waiting nor probing;
    // returns every one of ids whose task lacks a duration.
    QSet<TaskId> QueueUnprobed(const QList<TaskId>& ids);
    // How many of only wait or are being probed (0 without only); *waiting: whether any of
    // it (anything, without only) waits.
    int CountProbesLeft(const QSet<TaskId>* only, bool* waiting) const;
    // A probe result made outside the queue (a dialog's fresh probe of path) replaces id's
    // whole when the task still has that source; *shown gets a copy of the task after it.
    bool AttachProbe(TaskId id, const QString& path, std::shared_ptr<MediaInfoRecord> info,
                     TaskRecord* shown = nullptr);

    // ---- Run state ----
    // Each task's place in a run lives in its record (TaskRecord::runState), changed only by
    // the verbs below. Each verb announces the id it changed (after the lock): the listener
    // hears it on the thread that made the change, and the id waits in the changed list until
    // TakeChangedRunStates.
    // id's run state; a default one when the task has gone.
    TaskRunState RunState(TaskId id) const;
    // The row is about to convert (converting) or only to have its command printed: it takes
    // the output chosen for it (ChooseRowOutput); with converting it shows as converting.
    // False when the task has gone.
    bool StartRun(TaskId id, const RowOutput& output, bool converting = true);
    bool SetRunProgress(TaskId id, int percent);
    bool MarkSeeking(TaskId id);
    // The row's end: Completed with the file written, Failed with the reason, Stopped, or None
    // when the run ended without an outcome for it (the encoder could not start).
    bool EndRun(TaskId id, TaskStatus status, const QString& outputWritten = {},
                const QString& failure = {});
    // One listener, or none (null); it must not take the lock of another thread's waiting.
    void SetRunStateListener(std::function<void(TaskId)> listener);
    // The ids whose run state changed since the last call, in the order of their first change.
    QList<TaskId> TakeChangedRunStates();

    // ---- The list as the window shows it ----
    // The window hands over its rows' order and selection whenever they change; the run reads
    // them, so it never asks the window.
    void SetListOrder(const QList<TaskId>& ids, const QSet<TaskId>& selected);
    // The ids of the list in order (the selected ones only, when selectedOnly).
    QList<TaskId> ListOrder(bool selectedOnly) const;
    // The first id of the list not in seen, 0 at the end; *selected: whether it is selected.
    TaskId NextInList(const QSet<TaskId>& seen, bool* selected) const;

    // ---- The global settings a run reads ----
    // The window hands over the committed global output settings whenever they change (GUI
    // thread); a run reads a copy, and the global set's options, under the lock.
    void SetGlobalOutput(const GlobalOutputSettings& global);
    GlobalRowSettings GlobalRow() const;
    // A copy of id's record for a row that starts, with a copy of its own parameter set.
    std::optional<TaskRecord> SnapshotForRun(TaskId id) const;

private:
    using Locker = QMutexLocker<QRecursiveMutex>;
    friend class TaskStoreAccess; // the tests' view of the raw map
    QRecursiveMutex& Lock() const { return m_PendingProbeLock; }
    // Adds id to the changed list (under the lock) and tells the listener (after it).
    void Announce(TaskId id);
    // fn on id's record under the lock, then Announce; false when the task has gone.
    bool ChangeRun(TaskId id, const std::function<void(TaskRecord&)>& fn);
    bool AnyPendingLocked(const QSet<TaskId>* only) const;

    // ---- The raw map, each under the lock ----
    // The record of id, or null: the shared one.
    TaskPtr Lookup(TaskId id) const;
    // Takes a new id and enters the record under it.
    TaskId Add(TaskPtr record);
    void RemoveAll();
    // Enters or replaces the record of id (a replaced record lives on for its other holders);
    // a null record removes the entry.
    void SetAt(TaskId id, TaskPtr record);
    // False when id had no record.
    bool RemoveKey(TaskId id);
    int GetCount() const;
    // Every entry in id order (= adding order).
    std::vector<std::pair<TaskId, TaskPtr>> Entries() const;
    // Takes a new id, never one given before, also after RemoveKey and RemoveAll.
    TaskId NextTaskId();

    // The task lock: guards the map, the records in it, the waiting ids and the probing ids.
    mutable QRecursiveMutex m_PendingProbeLock;
    // Task ids waiting for the media probe, in adding order.
    QList<TaskId> m_PendingProbeIds;
    // Ids whose probe runs now.
    QSet<TaskId> m_probingIds;
    std::map<TaskId, TaskPtr> m_map;
    TaskId m_nLastTaskId = 0;
    std::function<void(TaskId)> m_runListener;
    QList<TaskId> m_changedRunStates;
    QSet<TaskId> m_changedRunSet;
    QList<TaskId> m_listOrder;
    QSet<TaskId> m_listSelected;
    GlobalOutputSettings m_globalOutput;
    QString m_globalTargetType;
};

extern TaskStore g_TaskMap;
