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

// Lets the owner of probe threads end the encoders they are waiting for (at close, at a stop).
class ProbeCancel {
public:
    // False when cancelled already: the caller must not start anything.
    bool Register(platform::Process* process);
    void Unregister(platform::Process* process);
    // Kills every registered encoder and wakes every batch waiting on this cancel; later
    // Register calls fail.
    void CancelAll();
    bool IsCancelled() const { return m_cancelled.load(); }

private:
    std::mutex m_lock;
    std::set<platform::Process*> m_running;
    std::atomic<bool> m_cancelled{false};
};

// How many probes run at once over the whole program: the machine's cores, at least 1.
int ProbeConcurrency();
// A probe still running after this long (a source that never answers: a FIFO, a dead mount)
// no longer counts against ProbeConcurrency(), so it holds up only its own task.
inline constexpr int kProbeSlowMs = 2000;
// How many such slow probes may run besides the others.
inline constexpr int kProbeSlowExtra = 32;

// Why the encoder told nothing about a source: it could not be started, it could not run
// ffmpeg (the front's line "rovezovav: cannot run <program>: <reason>"), or it or its ffmpeg
// ended by a signal.
struct EncoderFailure {
    enum Kind { None, CannotStart, CannotRunFfmpeg, Signalled };
    Kind kind = None;
    QString program; // what failed: the encoder's path, or the ffmpeg it runs
    QString reason;  // the system's reason, or the signal's number and name

    // No usable encoder at all: every source fails the same way until it is mended.
    bool NoEncoder() const { return kind == CannotStart || kind == CannotRunFfmpeg; }
    // One sentence (current language) naming the program and why, and for a missing encoder
    // how to get one; empty for None.
    QString Text(const QString& sourcePath) const;
};

// The front's own complaint that it could not run ffmpeg, when the output holds it.
bool FindCannotRunLine(const QString& output, EncoderFailure* failure);

// "11 (SIGSEGV, Segmentation fault)".
QString SignalText(int signal);

// Runs the encoder of the program folder once with the switches ("-i " or "-i": each word
// becomes one argument) and the source as an absolute path (so a name starting with "-" can
// never be taken for an option), and returns all it printed, decoded in the locale's
// character set. Ends the encoder once the stop text has arrived (also when it came split over
// two reads), and when it runs past timeLimitMs (0: no limit). "" when the source path is
// empty, the encoder could not be started, or it printed nothing. With failure, tells why the
// encoder said nothing usable (None when it ran and was not ended by a signal). Keeps no
// state: any thread.
QString ProbeMedia(const QString& path, const QString& switches,
                   int timeLimitMs = kProbeTimeLimitMs, ProbeCancel* cancel = nullptr,
                   EncoderFailure* failure = nullptr);

// The text after the first key in text, from one character past the key's end up to the next
// carriage return, looked for within (start + 100) characters; "" when the key is missing or
// no carriage return follows within that window. Case counts; nothing is trimmed.
QString GetBannerValue(QStringView text, QStringView key);

// Clears record and fills it from the banner in output. A banner without a usable duration
// (no output, "Duration: N/A", no "Duration:" line, a duration of zero) leaves szDurationSecs
// empty and sets bProbeFailed; every other slot is still filled from what is there.
void ParseMediaInfo(const QString& output, MediaInfoRecord& record);
// After ParseMediaInfo: a failed encoder that gave no duration is written into the record
// (szEncoderError, bNoEncoder), and such a record counts as one without output.
void ApplyEncoderFailure(const EncoderFailure& failure, const QString& sourcePath,
                         MediaInfoRecord& record);

// Whole seconds of a record's duration (fraction cut off); 0 for a record without one.
int WholeDurationSeconds(const MediaInfoRecord& record);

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

// Owner of the background batch: one thread that drains g_PendingProbeIds, joined.
class ProbeThreadPool {
public:
    ProbeThreadPool() = default;
    // Cancels running probes and joins the thread.
    ~ProbeThreadPool();
    ProbeThreadPool(const ProbeThreadPool&) = delete;
    ProbeThreadPool& operator=(const ProbeThreadPool&) = delete;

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
    void JoinAll();
    // Ends the encoders that run now and lets the batch end at once; the pool starts nothing
    // afterwards. Then JoinAll returns at once (at close).
    void Cancel();
    // Batch threads started and not yet joined (0 or 1).
    int ThreadCount() const;

private:
    void RunBatches();
    // The no-encoder callback, when the task's probe found none and it was not told yet.
    void TellNoEncoder(TaskId id);

    mutable std::mutex m_lock;
    std::thread m_thread;
    bool m_bRunning = false; // m_thread has not ended its last batch yet
    bool m_bAgain = false;   // StartBatch came while it ran: one more batch before it ends
    ProbeCancel m_cancel;
    ProbedCallback m_probed;
    std::function<void(const QString&)> m_noEncoder;
    std::atomic<bool> m_noEncoderTold{false}; // since the last StartBatch
};
