#pragma once
// When and where probes run: the tasks waiting in the task store's probe queue are probed in
// queue order, each on a thread of the scheduler, up to ProbeConcurrency() at once over the
// whole program (the background batch and the conversion worker share the places).
//
// Locks, each held for a few steps only. Two are ever held together, in this order:
//   ProbeCancel::m_lock  ->  the lock inside platform::Process (a cancel kills an encoder)
// A cancel tells the drains that watch it after letting go of its lock.
// ProbeBatchThread::m_lock, ProbeScheduler::m_lock and the task lock (inside g_TaskMap's verbs)
// are never held while another lock is taken, an encoder is read or a callback runs.
#include "engine/ProbeCancel.h"
#include "engine/TaskRecord.h"

#include <QSet>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// How many probes run at once over the whole program: the machine's cores, at least 1.
int ProbeConcurrency();
// A probe still running after this long (a source that never answers: a FIFO, a dead mount)
// no longer counts against ProbeConcurrency(), so it holds up only its own task.
inline constexpr int kProbeSlowMs = 2000;
// How many such slow probes may run besides the others.
inline constexpr int kProbeSlowExtra = 32;

// Called after a probe has attached its result to the task (on the probe's thread, with no
// lock held); the main window shows the task then when it is the selected one. It must not
// wait for the GUI thread (post a queued call): the window joins the probes when it closes.
using ProbedCallback = std::function<void(TaskId)>;
// Told how many of the tasks asked for still wait for their probe (on the calling thread).
using ProbeProgress = std::function<void(int left, int total)>;

// One batch, on the calling thread: takes the ids waiting in g_PendingProbeIds one at a time,
// in order, and probes each task's source on a thread of its own, up to ProbeConcurrency()
// probes at once over the whole program; attaches each result under the lock as its probe
// ends, unless the task is gone, has changed its source or has been given a usable result
// meanwhile. Returns once nothing waits and its probes have ended: 0 when nothing was
// pending, else 1. With cancel, starts nothing more once it is cancelled; the probes it ends
// go back to the front of the list.
int ProbeMediaThread(ProbeCancel* cancel = nullptr, const ProbedCallback& probed = {});

// For the conversion worker: probes those of the tasks that have no duration yet, in the same
// way and at the same time as a batch; a task whose probe runs elsewhere (a batch) is waited
// for, never probed a second time. Returns when every one has ended (true) or when cancel is
// cancelled (false). progress, when given, is told the count left now and then.
bool ProbeTasks(const QList<TaskId>& ids, ProbeCancel* cancel, const ProbeProgress& progress = {});

// The program's places for probes and the threads that run them. Callers drain the queue
// through it (ProbeMediaThread, ProbeTasks); each drain starts, waits for and joins its own
// probes, and the places they hold are counted for all drains together.
class ProbeScheduler {
public:
    // The one scheduler of the program.
    static ProbeScheduler& Program();

    ProbeScheduler();
    ProbeScheduler(const ProbeScheduler&) = delete;
    ProbeScheduler& operator=(const ProbeScheduler&) = delete;

    int Limit() const { return m_limit; }
    // Probes what waits (of only, when given) as places come free, until nothing of it waits
    // and its own probes have ended; with only, also until none of those ids is being probed
    // elsewhere. False when cancelled.
    bool Drain(const QSet<TaskId>* only, ProbeCancel* cancel, const ProbedCallback& probed,
               const ProbeProgress& progress);
    // Every drain looks at the queue and its cancel again (new ids wait, a cancel came).
    void Wake();

private:
    using Clock = std::chrono::steady_clock;
    // A place taken by a drain; while it is not done it counts against the limit.
    struct Probe {
        std::thread thread; // touched by its drain only
        Clock::time_point start;
        quint64 drain = 0;
        bool done = false;
    };
    using ProbeList = std::list<Probe>; // entries keep their address while others come and go

    quint64 Generation() const;
    bool TryTakePlace(quint64 drain, ProbeList::iterator* place, Clock::time_point* retry);
    void Start(ProbeList::iterator place, TaskId id, const QString& path, ProbeCancel* cancel,
               const ProbedCallback& probed);
    void Release(Probe* probe);
    void GiveBack(ProbeList::iterator place);
    bool StartWaiting(quint64 drain, const QSet<TaskId>* only, ProbeCancel* cancel,
                      const ProbedCallback& probed, int* missing, Clock::time_point* retry);
    void JoinEnded(quint64 drain, bool all);
    bool AnyRunning(quint64 drain) const;
    void WaitForChange(quint64 seen, ProbeCancel* cancel, Clock::time_point until);

    const int m_limit;
    mutable std::mutex m_lock; // guards everything below
    std::condition_variable m_changed; // a probe ended, a place came back, or Wake
    quint64 m_generation = 0;          // counts those changes
    quint64 m_lastDrain = 0;
    ProbeList m_probes;
};

// The one background probe batch thread: drains g_PendingProbeIds after each add action,
// joined by its owner (the main window).
class ProbeBatchThread {
public:
    ProbeBatchThread() = default;
    // Cancels running probes and joins the thread.
    ~ProbeBatchThread();
    ProbeBatchThread(const ProbeBatchThread&) = delete;
    ProbeBatchThread& operator=(const ProbeBatchThread&) = delete;

    // Optional; set before the first StartBatch.
    void SetProbedCallback(ProbedCallback callback) { m_probed = std::move(callback); }
    // Optional; set before the first StartBatch. Told (on a probe thread, like the probed
    // callback) the record's szEncoderError when a probe found no usable encoder: once after
    // each StartBatch, however many sources fail that way.
    void SetNoEncoderCallback(std::function<void(const QString& text)> callback) {
        m_noEncoder = std::move(callback);
    }

    // After an add action: the batch thread takes what waits now, also when it is running
    // already (one thread probes for every add action). Nothing after Cancel. newAction false
    // (the start-up batch, probes a run put back) tells a missing encoder again only if it
    // was not told yet.
    void StartBatch(bool newAction = true);
    // Waits until the batch thread has ended (nothing waits) and joins it.
    void Join();
    // Ends the encoders that run now and lets the batch end at once; nothing is started
    // afterwards. Then Join returns at once (at close).
    void Cancel();
    // The thread has been started and not yet joined.
    bool Joinable() const;

private:
    void RunBatches();
    // The no-encoder callback, when the task's probe found none and it was not told yet.
    void TellNoEncoder(TaskId id);

    mutable std::mutex m_lock;
    std::thread m_thread;
    bool m_batchRunning = false; // m_thread has not ended its last batch yet
    bool m_batchAgain = false;   // StartBatch came while it ran: one more batch before it ends
    ProbeCancel m_cancel;
    ProbedCallback m_probed;
    std::function<void(const QString&)> m_noEncoder;
    std::atomic<bool> m_noEncoderTold{false}; // since the last StartBatch
};
