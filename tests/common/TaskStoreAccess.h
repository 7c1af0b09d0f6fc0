#pragma once
// The raw map of a task store, for tests and benchmarks that set tasks up or look into them
// directly; the program goes through the store's verbs. A record looked up here is the shared
// one: change it only while nothing else runs, or inside Locked.
#include "engine/TaskStore.h"

#include <utility>

class TaskStoreAccess {
public:
    explicit TaskStoreAccess(TaskStore& store) : m_store(store) {}

    TaskPtr Lookup(TaskId id) const { return m_store.Lookup(id); }
    void SetAt(TaskId id, TaskPtr record) { m_store.SetAt(id, std::move(record)); }
    TaskId Add(TaskPtr record) { return m_store.Add(std::move(record)); }
    bool RemoveKey(TaskId id) { return m_store.RemoveKey(id); }
    void RemoveAll() { m_store.RemoveAll(); }
    int GetCount() const { return m_store.GetCount(); }
    std::vector<std::pair<TaskId, TaskPtr>> Entries() const { return m_store.Entries(); }
    TaskId NextTaskId() { return m_store.NextTaskId(); }
    // fn() holding the store's task lock, as the store's verbs do.
    template <class Fn> void Locked(Fn&& fn) {
        const TaskStore::Locker lock(&m_store.Lock());
        fn();
    }
    // fn(task) holding the lock, for a record the test holds (from Lookup or Entries).
    template <class Record, class Fn> void Held(Record& task, Fn&& fn) {
        Locked([&] { fn(task); });
    }

private:
    TaskStore& m_store;
};

// The raw map of store (of the program's store g_TaskMap, by default).
inline TaskStoreAccess RawMap(TaskStore& store = g_TaskMap) {
    return TaskStoreAccess(store);
}
