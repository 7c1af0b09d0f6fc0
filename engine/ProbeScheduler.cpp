#include "engine/ProbeScheduler.h"

#include "engine/MediaProbe.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/Process.h"

#include <QThread>

#include <algorithm>
#include <vector>

// ---- one probe ------------------------------------------------------------------------------

namespace {

// On a probe's thread: the encoder runs and its banner is read without any lock.
void ProbeOneTask(TaskId id, const QString& path, ProbeCancel* cancel,
                  const ProbedCallback& probed) {
    EncoderFailure failure;
    const QString output =
        ProbeMedia(path, QStringLiteral("-i "), kProbeTimeLimitMs, cancel, &failure);
    const bool cancelled = cancel && cancel->IsCancelled();
    auto info = std::make_shared<MediaInfoRecord>();
    if (!cancelled) {
        ParseMediaInfo(output, *info);
        ApplyEncoderFailure(failure, path, *info);
    }
    const bool attached = g_TaskMap.EndProbe(id, path, std::move(info), cancelled);
    if (attached && probed)
        probed(id);
}

ProbeScheduler g_ProbeScheduler;

} // namespace

// ---- the scheduler --------------------------------------------------------------------------

int ProbeConcurrency() {
    return ProbeScheduler::Program().Limit();
}

ProbeScheduler& ProbeScheduler::Program() {
    return g_ProbeScheduler;
}

ProbeScheduler::ProbeScheduler() : m_limit(std::max(1, QThread::idealThreadCount())) {}

void ProbeScheduler::Wake() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        ++m_generation;
    }
    m_changed.notify_all();
}

quint64 ProbeScheduler::Generation() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_generation;
}

// A place for one more probe, when the probes that run now leave one: fewer than the limit
// that are not slow yet. Otherwise *retry tells when the first of those turns slow.
bool ProbeScheduler::TryTakePlace(quint64 drain, ProbeList::iterator* place,
                                  Clock::time_point* retry) {
    std::lock_guard<std::mutex> g(m_lock);
    const Clock::time_point now = Clock::now();
    const auto slow = std::chrono::milliseconds(kProbeSlowMs);
    int running = 0;
    int young = 0;
    *retry = Clock::time_point::max();
    for (const Probe& p : m_probes) {
        if (p.done)
            continue;
        ++running;
        if (now - p.start < slow) {
            ++young;
            *retry = std::min(*retry, p.start + slow);
        }
    }
    if (young >= m_limit || running >= m_limit + kProbeSlowExtra)
        return false;
    *place = m_probes.insert(m_probes.end(), Probe{{}, now, drain, false});
    return true;
}

void ProbeScheduler::Start(ProbeList::iterator place, TaskId id, const QString& path,
                           ProbeCancel* cancel, const ProbedCallback& probed) {
    Probe* probe = &*place;
    probe->thread = std::thread([this, probe, id, path, cancel, probed] {
        ProbeOneTask(id, path, cancel, probed);
        Release(probe);
    });
}

// The probe has ended: its place is free, and its drain may join it.
void ProbeScheduler::Release(Probe* probe) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        probe->done = true;
        ++m_generation;
    }
    m_changed.notify_all();
}

// A place taken for a probe that did not start.
void ProbeScheduler::GiveBack(ProbeList::iterator place) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_probes.erase(place);
        ++m_generation;
    }
    m_changed.notify_all();
}

// Starts probes of what waits (of only, when given) while places are free. True when it
// stopped for want of a place; *retry then tells when one turns slow.
bool ProbeScheduler::StartWaiting(quint64 drain, const QSet<TaskId>* only, ProbeCancel* cancel,
                                  const ProbedCallback& probed, int* missing,
                                  Clock::time_point* retry) {
    for (;;) {
        if (!g_TaskMap.AnyPending(only))
            return false;
        ProbeList::iterator place;
        if (!TryTakePlace(drain, &place, retry))
            return true;
        TaskId id = 0;
        QString path;
        if (!g_TaskMap.TakeNextToProbe(only, &id, &path, missing)) {
            GiveBack(place);
            return false;
        }
        Start(place, id, path, cancel, probed);
    }
}

// Joins the drain's probes that have ended, or all of them, and forgets them.
void ProbeScheduler::JoinEnded(quint64 drain, bool all) {
    std::vector<ProbeList::iterator> ended;
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (auto it = m_probes.begin(); it != m_probes.end(); ++it) {
            if (it->drain == drain && (all || it->done))
                ended.push_back(it);
        }
    }
    if (ended.empty())
        return;
    for (const ProbeList::iterator& it : ended)
        it->thread.join();
    std::lock_guard<std::mutex> g(m_lock);
    for (const ProbeList::iterator& it : ended)
        m_probes.erase(it);
}

bool ProbeScheduler::AnyRunning(quint64 drain) const {
    std::lock_guard<std::mutex> g(m_lock);
    return std::any_of(m_probes.cbegin(), m_probes.cend(),
                       [drain](const Probe& p) { return p.drain == drain && !p.done; });
}

// Sleeps until something changes after generation seen, a cancel, or until.
void ProbeScheduler::WaitForChange(quint64 seen, ProbeCancel* cancel, Clock::time_point until) {
    std::unique_lock<std::mutex> l(m_lock);
    auto changed = [&] { return m_generation != seen || (cancel && cancel->IsCancelled()); };
    if (until == Clock::time_point::max())
        m_changed.wait(l, changed);
    else
        m_changed.wait_until(l, until, changed);
}

bool ProbeScheduler::Drain(const QSet<TaskId>* only, ProbeCancel* cancel,
                           const ProbedCallback& probed, const ProbeProgress& progress) {
    quint64 drain = 0;
    {
        std::lock_guard<std::mutex> g(m_lock);
        drain = ++m_lastDrain;
    }
    // A cancel wakes this drain when it waits for a place or a result.
    const ProbeCancel::Watch watch(cancel, [this] { Wake(); });
    int missing = 0;
    int lastLeft = -1;
    bool cancelled = false;
    for (;;) {
        const quint64 seen = Generation();
        if (cancel && cancel->IsCancelled()) {
            cancelled = true;
            break;
        }
        JoinEnded(drain, false);
        Clock::time_point retry = Clock::time_point::max();
        const bool full = StartWaiting(drain, only, cancel, probed, &missing, &retry);

        // Done when nothing of it waits or runs.
        bool waiting = false;
        const int left = g_TaskMap.CountProbesLeft(only, &waiting);
        if (progress && left != lastLeft) {
            lastLeft = left;
            progress(left, int(only ? only->size() : 0));
        }
        if (!waiting && !AnyRunning(drain) && left == 0)
            break;
        if (waiting && !full)
            continue; // it came to wait just now, and a place is free
        // A place frees when a probe ends (the generation changes) or one turns slow.
        WaitForChange(seen, cancel, full ? retry : Clock::time_point::max());
    }
    JoinEnded(drain, true);
    for (int i = 0; i < missing; ++i)
        WriteRunLog(QStringLiteral("no find Error!"));
    return !cancelled;
}

// ---- the entry points -----------------------------------------------------------------------

int ProbeMediaThread(ProbeCancel* cancel, const ProbedCallback& probed) {
    if (!g_TaskMap.AnyPending())
        return 0;
    ProbeScheduler::Program().Drain(nullptr, cancel, probed, {});
    return 1;
}

bool ProbeTasks(const QList<TaskId>& ids, ProbeCancel* cancel, const ProbeProgress& progress) {
    const QSet<TaskId> wanted = g_TaskMap.QueueUnprobed(ids);
    if (wanted.isEmpty())
        return !(cancel && cancel->IsCancelled());
    return ProbeScheduler::Program().Drain(&wanted, cancel, {}, progress);
}

// ---- the background batch -------------------------------------------------------------------

ProbeBatchThread::~ProbeBatchThread() {
    Cancel();
    Join();
}

void ProbeBatchThread::StartBatch(bool newAction) {
    std::unique_lock<std::mutex> g(m_lock);
    if (m_cancel.IsCancelled())
        return;
    if (newAction)
        m_noEncoderTold = false; // a missing encoder is told again, once
    m_batchAgain = true;
    if (m_batchRunning) {
        g.unlock();
        ProbeScheduler::Program().Wake(); // a batch waiting for its last probes takes these now
        return;
    }
    if (m_thread.joinable())
        m_thread.join(); // it has ended its last batch
    m_batchRunning = true;
    m_thread = std::thread([this] { RunBatches(); });
}

void ProbeBatchThread::RunBatches() {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_batchAgain || m_cancel.IsCancelled()) {
                m_batchRunning = false;
                return;
            }
            m_batchAgain = false;
        }
        ProbeMediaThread(&m_cancel, [this](TaskId id) {
            if (m_noEncoder)
                TellNoEncoder(id);
            if (m_probed)
                m_probed(id);
        });
    }
}

void ProbeBatchThread::TellNoEncoder(TaskId id) {
    QString text;
    bool noEncoder = false;
    g_TaskMap.Read(id, [&](const TaskRecord& task) {
        noEncoder = task.pMediaInfo && task.pMediaInfo->bNoEncoder;
        if (noEncoder)
            text = task.pMediaInfo->szEncoderError;
    });
    if (!noEncoder)
        return;
    if (!m_noEncoderTold.exchange(true))
        m_noEncoder(text);
}

void ProbeBatchThread::Join() {
    std::thread t;
    {
        std::lock_guard<std::mutex> g(m_lock);
        t.swap(m_thread);
    }
    if (t.joinable())
        t.join();
}

void ProbeBatchThread::Cancel() {
    m_cancel.CancelAll();
}

bool ProbeBatchThread::Joinable() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_thread.joinable();
}
