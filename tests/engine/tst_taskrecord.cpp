/*
 * Tests of TaskRecord copying and of TaskStore. They cover how ids are handed out, how the task
 * lock guards the map, how each store keeps its own probe queue and lock, and how dialog edits
 * reach a stored task or the global parameter set. FullTask builds a record with every part filled
 * in. TaskStoreAccess and RawMap reach the store's map directly, so tests can add, remove or hold
 * records under the lock without the probing calls. The threaded tests check blocking and id
 * uniqueness by timing and by counting what each thread got.
 */
#include "TaskStoreAccess.h"
#include "engine/ProfileList.h"
#include "engine/TaskStore.h"

#include <QtTest>

#include <atomic>
#include <set>
#include <thread>

namespace {
// Builds a text cell whose value is its name plus "-value", so cell b reads "b-value" and a
// changed value is easy to spot.
ParamTree Cell(const QString& name, int id) {
    auto c = std::make_shared<_param_CELL>();
    c->strCelltName = name;
    c->nNodeId = id;
    c->nValueType = PARAM_TEXT;
    c->SValue = name + QStringLiteral("-value");
    return c;
}

// A set two levels deep: TOP > a > b.
ParamTree SmallSet() {
    ParamTree root = Cell(QStringLiteral("TOP"), 0);
    root->nValueType = PARAM_ROOT;
    ParamTree a = Cell(QStringLiteral("a"), 1);
    a->pChildren.push_back(Cell(QStringLiteral("b"), 2));
    root->pChildren.push_back(a);
    return root;
}

// Every field gets a distinct value, and both owned parts, media info and parameter tree, are
// present. A shallow copy would therefore show up as a shared pointer.
TaskPtr FullTask() {
    auto t = std::make_shared<TaskRecord>();
    t->szInputPath = QStringLiteral("/in/a clip $1.avi");
    t->szOutputPath = QStringLiteral("/out/a clip $1.mp4");
    t->szProfileName = QStringLiteral("MP4");
    t->szInputExt = QStringLiteral("avi");
    t->nTrimDuration = 60;
    t->nDuration = 83;
    t->nAspectMode = 3;
    t->bUseGlobal = 0;
    t->nStartTime = 10;
    t->nStopTime = 70;
    t->pMediaInfo = std::make_shared<MediaInfoRecord>();
    t->pMediaInfo->szDurationSecs = QStringLiteral("83.4");
    t->pMediaInfo->szVideoSize = QStringLiteral("640x480 [SAR 1:1 DAR 4:3]");
    t->pParamTree = SmallSet();
    return t;
}
} // namespace

class TestTaskRecord : public QObject {
    Q_OBJECT
private slots:
    void copyIsIndependent();
    void copyOfBareRecord();
    void longTextsKeptWhole();
    void idsStartAtOneAndAreNeverReused();
    void removedRecordStaysWholeForItsHolder();
    void mapWaitsForTheTaskLock();
    void concurrentAddsGetDistinctIds();
    void storesShareNoQueue();
    void storesShareNoLock();
    void putSettingsTakesOnlySettings();
    void editGoesToTheSetTheTaskUses_data();
    void editGoesToTheSetTheTaskUses();
};

void TestTaskRecord::copyIsIndependent() {
    TaskPtr source = FullTask();
    TaskPtr copy = TaskRecord::CopyFrom(*source);
    QCOMPARE(copy->szInputPath, source->szInputPath);
    QCOMPARE(copy->nStopTime, 70);
    QCOMPARE(copy->nAspectMode, 3);
    // The pointers differ while the contents match: CopyFrom gives the copy its own media info and
    // tree rather than sharing them.
    QVERIFY(copy->pMediaInfo && copy->pMediaInfo != source->pMediaInfo);
    QVERIFY(copy->pParamTree && copy->pParamTree != source->pParamTree);
    QCOMPARE(copy->pMediaInfo->szVideoSize, source->pMediaInfo->szVideoSize);

    // Editing or freeing one leaves the other whole, also two levels down.
    copy->pParamTree->pChildren[0]->pChildren[0]->SValue = QStringLiteral("changed");
    copy->pMediaInfo->szDurationSecs = QStringLiteral("1.0");
    QCOMPARE(source->pParamTree->pChildren[0]->pChildren[0]->SValue, QStringLiteral("b-value"));
    QCOMPARE(source->pMediaInfo->szDurationSecs, QStringLiteral("83.4"));

    // Freeing the source must not touch the copy's tree. Copying the copy and then freeing it
    // checks the same thing one step further on.
    source.reset();
    QCOMPARE(copy->pParamTree->pChildren[0]->pChildren[0]->SValue, QStringLiteral("changed"));
    TaskPtr again = TaskRecord::CopyFrom(*copy);
    copy.reset();
    QCOMPARE(again->pParamTree->pChildren[0]->strCelltName, QStringLiteral("a"));
    QCOMPARE(again->pMediaInfo->szDurationSecs, QStringLiteral("1.0"));
}

void TestTaskRecord::copyOfBareRecord() {
    TaskRecord bare;
    TaskPtr copy = TaskRecord::CopyFrom(bare);
    // Parts the source lacks stay absent in the copy rather than being made empty.
    QVERIFY(!copy->pMediaInfo);
    QVERIFY(!copy->pParamTree);
    QCOMPARE(copy->nDuration, 0);
    QVERIFY(copy->szTaskField4.isEmpty() && copy->szTaskField5.isEmpty());
}

void TestTaskRecord::longTextsKeptWhole() {
    // No field cuts a path short: a cut path would name another file.
    TaskRecord t;
    // 3000 non-ASCII characters, far past any usual path length.
    t.szInputPath = QStringLiteral("/in/") + QString(3000, u'é') + QStringLiteral(".avi");
    t.szInputExt = QStringLiteral("averyverylongextension");
    TaskPtr copy = TaskRecord::CopyFrom(t);
    QCOMPARE(copy->szInputPath, t.szInputPath);
    QCOMPARE(copy->szInputExt, t.szInputExt);
}

void TestTaskRecord::idsStartAtOneAndAreNeverReused() {
    TaskStore store;
    TaskStoreAccess map(store);
    QCOMPARE(store.LastTaskId(), TaskId(0));
    const TaskId first = map.Add(std::make_shared<TaskRecord>());
    const TaskId second = map.Add(std::make_shared<TaskRecord>());
    QCOMPARE(first, TaskId(1));
    QCOMPARE(second, TaskId(2));
    QVERIFY(map.RemoveKey(second));
    QVERIFY(!map.RemoveKey(second));
    // Id 2 was removed, yet the next add gets 3: freed ids are not handed out again.
    QCOMPARE(map.Add(std::make_shared<TaskRecord>()), TaskId(3));
    map.RemoveAll();
    QCOMPARE(map.GetCount(), 0);
    // RemoveAll empties the map but keeps the counter, so the next id is 4.
    QCOMPARE(map.Add(std::make_shared<TaskRecord>()), TaskId(4));

    // A backup put back under its id replaces the record and never comes back as a new id.
    auto backup = std::make_shared<TaskRecord>();
    map.SetAt(4, backup);
    QCOMPARE(map.Lookup(4), backup);
    map.SetAt(70000, std::make_shared<TaskRecord>()); // past 16 bits: nothing wraps
    // SetAt with an id beyond the counter moves the counter on, so the next id is 70001.
    QCOMPARE(map.NextTaskId(), TaskId(70001));
    // Two records are left, 4 and 70000, and Entries lists them in ascending id order.
    QCOMPARE(map.GetCount(), 2);
    const auto entries = map.Entries();
    QCOMPARE(entries.front().first, TaskId(4));
    QCOMPARE(entries.back().first, TaskId(70000));
}

void TestTaskRecord::removedRecordStaysWholeForItsHolder() {
    TaskStore store;
    TaskStoreAccess map(store);
    const TaskId id = map.Add(FullTask());
    TaskPtr held = map.Lookup(id); // a worker's hold on the row it converts
    QVERIFY(map.RemoveKey(id));
    QVERIFY(!map.Lookup(id));
    // Removal only drops the map's reference. The holder still reads the whole record, its parts
    // included.
    QCOMPARE(held->pMediaInfo->szDurationSecs, QStringLiteral("83.4"));
    QCOMPARE(held->pParamTree->pChildren.size(), size_t(1));
}

void TestTaskRecord::mapWaitsForTheTaskLock() {
    TaskStore store;
    TaskStoreAccess map(store);
    std::atomic<bool> added{false};
    std::thread other;
    // The other thread's Add must block until this callback returns. The 100 ms pause gives it
    // time to finish if it were not blocked.
    map.Locked([&] { // holds the task lock
        other = std::thread([&] {
            map.Add(std::make_shared<TaskRecord>());
            added = true;
        });
        QThread::msleep(100);
        QVERIFY(!added.load());
        QCOMPARE(map.GetCount(), 0); // the lock is recursive: its holder may still read
    });
    // Joined only after Locked returns, when the lock is free and the add can complete.
    other.join();
    QVERIFY(added.load());
    QCOMPARE(map.GetCount(), 1);
}

void TestTaskRecord::concurrentAddsGetDistinctIds() {
    TaskStore store;
    TaskStoreAccess map(store);
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::vector<TaskId>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const TaskId id = map.Add(std::make_shared<TaskRecord>());
                ids[size_t(t)].push_back(id);
                if (i % 2)
                    map.RemoveKey(id);
            }
        });
    for (auto& th : threads)
        th.join();
    std::set<TaskId> all;
    for (const auto& v : ids)
        all.insert(v.begin(), v.end());
    // 2000 distinct ids running from 1 to 2000 show that none was lost, repeated or skipped under
    // contention.
    QCOMPARE(int(all.size()), kThreads * kEach);
    QCOMPARE(*all.begin(), TaskId(1));
    QCOMPARE(*all.rbegin(), TaskId(kThreads * kEach));
    QCOMPARE(map.GetCount(), kThreads * kEach / 2);
}

// Each store has its own probe queue and probing ids: ids of two stores count from 1 each, so
// a shared queue would probe one store's task for the other.
void TestTaskRecord::storesShareNoQueue() {
    TaskStore first, second;
    const TaskId a = first.AddForProbe(FullTask());
    QCOMPARE(first.PendingIds(), QList<TaskId>{a});
    QVERIFY(second.PendingIds().isEmpty());
    QVERIFY(!second.AnyPending());

    TaskId taken = 0;
    QString path;
    int missing = 0;
    // Task a is now taken in the first store. The second store must still hand out its own task
    // under the same id.
    QVERIFY(first.TakeNextToProbe(nullptr, &taken, &path, &missing));
    QCOMPARE(taken, a);
    // The same id in the other store is not "being probed" there.
    auto other = FullTask();
    other->szInputPath = QStringLiteral("/in/other.avi");
    other->pMediaInfo = nullptr;
    const TaskId b = second.AddForProbe(other);
    // Both stores count ids from 1, so the two ids are equal.
    QCOMPARE(b, a);
    QVERIFY(second.TakeNextToProbe(nullptr, &taken, &path, &missing));
    QCOMPARE(path, other->szInputPath);
    QCOMPARE(missing, 0);
    bool waiting = true;
    const QSet<TaskId> only{a};
    // The first store still counts its taken task as left to probe.
    QCOMPARE(first.CountProbesLeft(&only, &waiting), 1);
    auto info = std::make_shared<MediaInfoRecord>();
    info->szDurationSecs = QStringLiteral("4.0");
    QVERIFY(second.EndProbe(b, path, info, false));
    // Ending the probe in the second store leaves the first store's count unchanged, while the
    // second store's count falls to 0.
    QCOMPARE(first.CountProbesLeft(&only, &waiting), 1);
    QCOMPARE(second.CountProbesLeft(&only, &waiting), 0);

    first.Clear();
    QVERIFY(second.Remove(b)); // a copy of what went
    // After Clear, the first store has no record under a.
    QVERIFY(!first.Snapshot(a));
}

void TestTaskRecord::storesShareNoLock() {
    TaskStore first, second;
    std::atomic<bool> added{false};
    std::thread other;
    // The first store's lock is held for the whole wait. The add to the second store must still
    // finish within 5 s, which it could not if the two stores shared one lock.
    RawMap(first).Locked([&] {
        other = std::thread([&] {
            second.AddForProbe(std::make_shared<TaskRecord>());
            added = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(added.load(), 5000);
    });
    other.join();
    QCOMPARE(second.PendingIds().size(), 1);
}

// The settings a dialog edits go over; the source, the trim and the probe result stay.
void TestTaskRecord::putSettingsTakesOnlySettings() {
    TaskStore store;
    TaskStoreAccess map(store);
    const TaskPtr live = FullTask();
    const TaskId id = map.Add(live);
    const auto info = live->pMediaInfo;
    TaskRecord edited;
    edited.szInputPath = QStringLiteral("/elsewhere.avi");
    edited.szOutputPath = QStringLiteral("/out/new.mkv");
    edited.szProfileName = QStringLiteral("MKV");
    edited.szParamSummary = QStringLiteral("-vcodec x");
    edited.bUseGlobal = 1;
    edited.nAspectMode = 2;
    edited.nStartTime = 1;
    // edited also carries a new input path and start time, and those must not be taken.
    QVERIFY(store.PutSettings(id, edited));
    QCOMPARE(map.Lookup(id), live); // changed in place: holders see it
    QCOMPARE(live->szOutputPath, edited.szOutputPath);
    QCOMPARE(live->szProfileName, edited.szProfileName);
    QCOMPARE(live->szParamSummary, edited.szParamSummary);
    QCOMPARE(live->bUseGlobal, 1);
    QCOMPARE(live->nAspectMode, 2);
    // The tree counts as a setting: edited has none, so the live task ends up with none.
    QVERIFY(!live->pParamTree);
    QCOMPARE(live->szInputPath, QStringLiteral("/in/a clip $1.avi"));
    QCOMPARE(live->nStartTime, 10);
    QCOMPARE(live->pMediaInfo, info);

    QVERIFY(map.RemoveKey(id));
    // Once the id is gone, PutSettings fails and leaves the record the caller still holds
    // untouched.
    QVERIFY(!store.PutSettings(id, *FullTask()));
    QCOMPARE(live->szProfileName, edited.szProfileName);
}

void TestTaskRecord::editGoesToTheSetTheTaskUses_data() {
    QTest::addColumn<int>("useGlobal");
    QTest::addColumn<bool>("ownSet");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QString>("expected"); // "own", "global" or "none"
    // A task on its own settings with a set edits that set. A task with no set, or one on global
    // settings, edits the global set. A removed task edits nothing.
    QTest::newRow("own settings with a set") << 0 << true << false << "own";
    QTest::newRow("own settings without a set") << 0 << false << false << "global";
    QTest::newRow("global settings with a set") << 1 << true << false << "global";
    QTest::newRow("task gone") << 0 << true << true << "none";
}

void TestTaskRecord::editGoesToTheSetTheTaskUses() {
    QFETCH(int, useGlobal);
    QFETCH(bool, ownSet);
    QFETCH(bool, gone);
    QFETCH(QString, expected);
    const ParamTree global = SmallSet();
    // The global set and the global aspect mode are process-wide, so they are swapped for known
    // values here and put back at the end.
    const ParamTree before = g_pGlobalParamTree.exchange(global);
    // 1 differs both from FullTask's 3 and from the 2 the edit writes, so each change shows.
    const int globalMode = std::exchange(g_GlobalOutput.nAspectMode, 1);
    TaskStore store;
    const TaskPtr task = FullTask();
    task->bUseGlobal = useGlobal;
    if (!ownSet)
        task->pParamTree = nullptr;
    const TaskId id = RawMap(store).Add(task);
    if (gone)
        RawMap(store).RemoveKey(id);

    const ParamTree want = expected == QLatin1String("own")      ? task->pParamTree
                           : expected == QLatin1String("global") ? global
                                                                 : nullptr;
    QCOMPARE(store.EditedSet(id), want);
    ParamTree edited;
    // The callback gets the chosen set and the aspect mode paired with it, and writes 2 into that
    // mode.
    const bool ran = store.EditParamSet(id, [&](const ParamTree& set, int& aspectMode) {
        edited = set;
        aspectMode = 2;
    });
    // The callback runs only when there is a set to edit.
    QCOMPARE(ran, want != nullptr);
    QCOMPARE(edited, want);
    // The aspect mode that goes with the set changed, and no other.
    QCOMPARE(task->nAspectMode, expected == QLatin1String("own") ? 2 : 3);
    QCOMPARE(g_GlobalOutput.nAspectMode, expected == QLatin1String("global") ? 2 : 1);
    // Id 0: the global set.
    QCOMPARE(store.EditedSet(0), global);

    g_GlobalOutput.nAspectMode = globalMode;
    g_pGlobalParamTree.store(before);
}

QTEST_GUILESS_MAIN(TestTaskRecord)
#include "tst_taskrecord.moc"
