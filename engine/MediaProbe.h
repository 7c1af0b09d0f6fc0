#pragma once
// Asking the encoder what a source holds: it is started with "-i" and the source but no
// output, prints its banner and stops. The banner's values go into a MediaInfoRecord; probe
// threads do this for every newly added task in the background.
#include "app/TextHelpers.h"
#include "engine/TaskRecord.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform {
class Process;
}

// The encoder's complaint that it was given no output: the banner is complete.
inline constexpr char16_t kProbeStopText[] = u"Must supply at least one output file";
// A probe that has not ended by then is killed; its output so far is what it gave.
inline constexpr int kProbeTimeLimitMs = 60000;
// Bytes asked for per read of the encoder's console output.
inline constexpr qsizetype kProbeReadChunk = 3000;

// Joins the encoder's console output read by read: decodes each chunk (a character split
// between two reads survives) and watches the joined text for the stop text, so a stop text
// split over two reads is seen too.
class ProbeOutputCollector {
public:
    // True once the stop text has arrived (with this chunk or before).
    bool Append(QByteArrayView chunk);
    bool StopSeen() const { return m_stopSeen; }
    const QString& Output() const { return m_output; }
    QString TakeOutput() { return std::move(m_output); }

private:
    AnsiStreamDecoder m_decoder;
    QString m_output;
    bool m_stopSeen = false;
};

// Lets the owner of probe threads end the encoders they are waiting for (at close).
class ProbeCancel {
public:
    // False when cancelled already: the caller must not start anything.
    bool Register(platform::Process* process);
    void Unregister(platform::Process* process);
    // Kills every registered encoder; later Register calls fail.
    void CancelAll();
    bool IsCancelled() const { return m_cancelled.load(); }

private:
    std::mutex m_lock;
    std::set<platform::Process*> m_running;
    std::atomic<bool> m_cancelled{false};
};

// Runs the encoder of the program folder once with the switches ("-i " or "-i": each word
// becomes one argument) and the source as an absolute path (so a name starting with "-" can
// never be taken for an option), and returns all it printed, decoded in the locale's
// character set. Ends the encoder once the stop text has arrived (also when it came split over
// two reads), and when it runs past timeLimitMs (0: no limit). "" when the source path is
// empty, the encoder could not be started, or it printed nothing. Keeps no state: any thread.
QString ProbeMedia(const QString& path, const QString& switches,
                   int timeLimitMs = kProbeTimeLimitMs, ProbeCancel* cancel = nullptr);

// The text after the first key in text, from one character past the key's end up to the next
// carriage return, looked for within (start + 100) characters; "" when the key is missing or
// no carriage return follows within that window. Case counts; nothing is trimmed.
QString GetBannerValue(QStringView text, QStringView key);

// Clears record and fills it from the banner in output. A banner without a usable duration
// (no output, "Duration: N/A", no "Duration:" line, a duration of zero) leaves szDurationSecs
// empty and sets bProbeFailed; every other slot is still filled from what is there.
void ParseMediaInfo(const QString& output, MediaInfoRecord& record);

// Whole seconds of a record's duration (fraction cut off); 0 for a record without one.
int WholeDurationSeconds(const MediaInfoRecord& record);

// Called after a probe thread has attached a result to the task (on the probe thread, with no
// lock held); the main window uses it to refresh what it shows of that task. It must not wait
// for the user-interface thread (post a queued call, never a blocking one): the window joins
// the probe threads when it closes.
using ProbedCallback = std::function<void(TaskId)>;

// One batch of a probe thread: takes the ids waiting in g_PendingProbeIds (copying and
// emptying the list in one step under the lock), probes each task's source without the lock,
// and attaches the result under the lock, unless the task is gone, has been given a result
// meanwhile, or has changed its source. 0 when nothing was pending, else 1. With cancel, stops
// between tasks once it is cancelled (the remaining tasks stay unprobed).
int ProbeMediaThread(ProbeCancel* cancel = nullptr, const ProbedCallback& probed = {});

// Owner of the probe threads: one thread per add action, every thread joined.
class ProbeThreadPool {
public:
    ProbeThreadPool() = default;
    // Cancels running probes and joins every thread.
    ~ProbeThreadPool();
    ProbeThreadPool(const ProbeThreadPool&) = delete;
    ProbeThreadPool& operator=(const ProbeThreadPool&) = delete;

    // Optional; set before the first StartBatch.
    void SetProbedCallback(ProbedCallback callback) { m_probed = std::move(callback); }

    // Starts one thread that runs ProbeMediaThread once; threads that have ended are joined
    // first. Nothing after Cancel.
    void StartBatch();
    // Waits until every started thread has ended and joins it.
    void JoinAll();
    // Ends the encoders that run now and lets every thread stop after its current task; the
    // pool starts nothing afterwards. Then JoinAll returns at once (at close).
    void Cancel();
    // Threads started and not yet joined.
    int ThreadCount() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    void JoinFinishedLocked();

    mutable std::mutex m_lock;
    std::vector<Worker> m_workers;
    ProbeCancel m_cancel;
    ProbedCallback m_probed;
};
