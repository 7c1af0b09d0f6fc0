#include "engine/MediaProbe.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "engine/NumberText.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/Process.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <vector>

// ---- reading the console --------------------------------------------------------------------

bool ProbeOutputCollector::Append(QByteArrayView chunk) {
    const QStringView stop(kProbeStopText);
    // Look at the joined text from just before the new part.
    const qsizetype from = qMax<qsizetype>(0, m_output.size() - stop.size() + 1);
    m_output += m_decoder.Decode(chunk);
    if (!m_stopSeen && m_output.indexOf(stop, from) >= 0)
        m_stopSeen = true;
    return m_stopSeen;
}

// ---- cancelling -----------------------------------------------------------------------------

bool ProbeCancel::Register(platform::Process* process) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_cancelled.load())
        return false;
    m_running.insert(process);
    return true;
}

void ProbeCancel::Unregister(platform::Process* process) {
    std::lock_guard<std::mutex> g(m_lock);
    m_running.erase(process);
}

namespace {
void SignalProbeBoard();
}

void ProbeCancel::CancelAll() {
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_cancelled.store(true);
        for (platform::Process* p : m_running)
            p->Kill(); // safe while the prober blocks in Read; it then sees the end of the output
    }
    SignalProbeBoard(); // batches waiting for a place or a result look at the flag again
}

// ---- why the encoder said nothing ---------------------------------------------------------

QString SignalText(int signal) {
    const char* abbrev = ::sigabbrev_np(signal);
    const char* name = ::strsignal(signal);
    return QStringLiteral("%1 (SIG%2, %3)")
        .arg(signal)
        .arg(QLatin1String(abbrev ? abbrev : "?"), QString::fromLocal8Bit(name ? name : "?"));
}

bool FindCannotRunLine(const QString& output, EncoderFailure* failure) {
    static const QLatin1String prefix("rovezovav: cannot run ");
    const qsizetype at = output.indexOf(prefix);
    if (at < 0 || (at > 0 && output.at(at - 1) != u'\n'))
        return false;
    qsizetype end = output.indexOf(u'\n', at);
    if (end < 0)
        end = output.size();
    const QString rest = output.mid(at + prefix.size(), end - at - prefix.size()).trimmed();
    const qsizetype colon = rest.indexOf(QLatin1String(": "));
    failure->kind = EncoderFailure::CannotRunFfmpeg;
    failure->program = colon < 0 ? rest : rest.left(colon);
    failure->reason = colon < 0 ? QString() : rest.mid(colon + 2);
    return true;
}

QString EncoderFailure::Text(const QString& sourcePath) const {
    switch (kind) {
    case CannotRunFfmpeg:
        return SubstituteText(LangText(QStringLiteral("@300")), {program, reason});
    case CannotStart:
        return SubstituteText(LangText(QStringLiteral("@301")), {program, reason});
    case Signalled:
        return SubstituteText(LangText(QStringLiteral("@302")), {program, reason, sourcePath});
    case None:
        break;
    }
    return {};
}

namespace {

// Why an encoder that has been reaped told nothing: killed by a signal we did not send, or
// its ffmpeg was (the front passes that on as 128 + the signal); or its ffmpeg could not run
// (127: the system's loader found no library of it, and said so in the output's last line).
void ReadEndFailure(const platform::Process& encoder, const QString& program, const QString& output,
                    EncoderFailure* failure) {
    if (encoder.KillRequested() || encoder.TimedOut())
        return;
    if (encoder.Exited() && encoder.ExitCode() == 127) {
        const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        failure->kind = EncoderFailure::CannotRunFfmpeg;
        failure->program = QStringLiteral("ffmpeg");
        failure->reason =
            lines.isEmpty() ? QStringLiteral("exit status 127") : lines.last().trimmed();
        return;
    }
    int signal = 0;
    QString who;
    if (encoder.Signalled()) {
        signal = encoder.TermSignal();
        who = program;
    } else if (encoder.Exited() && encoder.ExitCode() > 128 && encoder.ExitCode() < 128 + 32) {
        signal = encoder.ExitCode() - 128;
        who = QStringLiteral("ffmpeg");
    }
    if (signal == 0)
        return;
    failure->kind = EncoderFailure::Signalled;
    failure->program = who;
    failure->reason = SignalText(signal);
}

} // namespace

// ---- running the encoder --------------------------------------------------------------------

QString ProbeMedia(const QString& path, const QString& switches, int timeLimitMs,
                   ProbeCancel* cancel, EncoderFailure* failure) {
    EncoderFailure ignored;
    if (!failure)
        failure = &ignored;
    *failure = EncoderFailure{};
    if (path.trimmed().isEmpty() || (cancel && cancel->IsCancelled()))
        return {};
    QStringList args = switches.simplified().split(u' ', Qt::SkipEmptyParts);
    args << QFileInfo(path).absoluteFilePath();

    platform::Process encoder;
    const QString program = platform::Folders::ProgramFolder() + QStringLiteral("rovezovav");
    if (!encoder.Start(program, args, platform::Process::Priority::Normal, timeLimitMs)) {
        WriteRunLog(QStringLiteral("probe: %1").arg(encoder.ErrorString()));
        failure->kind = EncoderFailure::CannotStart;
        failure->program = program;
        failure->reason = encoder.ErrorString();
        return {};
    }
    // Registered while it runs, so Cancel can end it; the destructor kills and reaps it.
    struct Registration {
        ProbeCancel* cancel;
        platform::Process* process;
        ~Registration() {
            if (cancel)
                cancel->Unregister(process);
        }
    } registration{nullptr, &encoder};
    if (cancel) {
        if (!cancel->Register(&encoder))
            return {};
        registration.cancel = cancel;
    }

    ProbeOutputCollector collector;
    for (;;) {
        const QByteArray chunk = encoder.Read(kProbeReadChunk);
        if (chunk.isEmpty())
            break; // ended, killed or out of time
        const bool seenBefore = collector.StopSeen();
        if (collector.Append(chunk) && !seenBefore)
            encoder.Kill(); // the banner is complete; the rest of the output is still read
    }
    encoder.Wait();
    if (encoder.TimedOut())
        WriteRunLog(QStringLiteral("probe: no end within %1 ms: %2").arg(timeLimitMs).arg(path));
    if (!FindCannotRunLine(collector.Output(), failure))
        ReadEndFailure(encoder, program, collector.Output(), failure);
    return collector.TakeOutput();
}

// ---- the banner -----------------------------------------------------------------------------

QString GetBannerValue(QStringView text, QStringView key) {
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size() + 1;
    if (start >= text.size())
        return {};
    // The window reaches start + 100 characters past its own start, not 100.
    const qsizetype windowEnd = qMin(text.size(), start + start + 100);
    const qsizetype cr = text.sliced(start, windowEnd - start).indexOf(u'\r');
    if (cr < 0)
        return {};
    return text.sliced(start, cr).toString();
}

namespace {

QStringView Chars(QStringView s, qsizetype from, qsizetype count) {
    if (from >= s.size())
        return {};
    return s.sliced(from, qMin(count, s.size() - from));
}

} // namespace

void ParseMediaInfo(const QString& output, MediaInfoRecord& record) {
    record = MediaInfoRecord{};
    record.szBitRate = GetBannerValue(output, u"bitrate:");

    // "hh:mm:ss.xx": hours from characters 0-1, minutes 3-4, seconds the 4 characters from 6.
    // Past 99 hours the hours take more digits; the rest then moves along with them.
    const QString d = GetBannerValue(output, u"Duration:");
    const qsizetype colon = qMax<qsizetype>(2, d.indexOf(u':'));
    bool hOk = false, mOk = false, sOk = false;
    const int hours = LeadingInt(Chars(d, 0, colon), &hOk);
    const int minutes = LeadingInt(Chars(d, colon + 1, 2), &mOk);
    const float seconds = float(LeadingNumber(Chars(d, colon + 4, 4), &sOk));
    const float total = seconds + float((double(hours) * 60 + minutes) * 60);
    const QString secs = FormatTenths(double(total));
    // "N/A", a missing line or a broken time is a failed probe, and so is a duration that
    // shows as 0.0: converting it would ask the encoder for zero seconds.
    const bool valid = hOk && mOk && sOk && d.size() > colon + 3 && d.at(colon) == u':' &&
                       d.at(colon + 3) == u':' && hours >= 0 && minutes >= 0 && seconds >= 0 &&
                       std::isfinite(total) && secs != QLatin1String("0.0");
    if (valid)
        record.szDurationSecs = secs;
    record.bProbeFailed = !valid;
    record.bNoOutput = output.isEmpty();
    const qsizetype comma = d.indexOf(u',');
    if (comma >= 0)
        record.szDuration = d.left(comma);

    QStringList parts;
    const QString a = GetBannerValue(output, u"Audio:");
    SplitString(a, parts, QStringLiteral(","), true);
    if (parts.size() > 2) {
        record.szAudioCodec = LeftTrimmed(parts[0]);
        record.szSampleRate = parts[1];
        record.szChannels = parts[2];
        if (parts.size() > 3)
            record.szAudioBitRate = parts[3];
    }

    const QString v = GetBannerValue(output, u"Video:");
    if (!v.isEmpty()) {
        SplitString(v, parts, QStringLiteral(","), true);
        if (parts.size() > 2) {
            record.szVideoCodec = parts[0];
            // Independent tests; the last matching part stays in each slot.
            for (const QString& part : std::as_const(parts)) {
                if (part.contains(u'x'))
                    record.szVideoSize = LeftTrimmed(part);
                if (part.contains(QLatin1String("kb/s")))
                    record.szVideoBitRate = LeftTrimmed(part);
                if (part.contains(QLatin1String("tb")))
                    record.szFrameRate = LeftTrimmed(part);
            }
        }
    }
}

void ApplyEncoderFailure(const EncoderFailure& failure, const QString& sourcePath,
                         MediaInfoRecord& record) {
    if (failure.kind == EncoderFailure::None || record.HasDuration())
        return;
    record.szEncoderError = failure.Text(sourcePath);
    record.bNoEncoder = failure.NoEncoder();
    record.bNoOutput = true;
}

int WholeDurationSeconds(const MediaInfoRecord& record) {
    if (!record.HasDuration())
        return 0;
    unsigned total = 0;
    int h = 0, m = 0, s = 0;
    SecondsToHms(record.szDurationSecs.toFloat(), total, h, m, s);
    return int(qMin<unsigned>(total, INT_MAX));
}

// ---- probe threads --------------------------------------------------------------------------

int ProbeConcurrency() {
    static const int cores = std::max(1, QThread::idealThreadCount());
    return cores;
}

namespace {

using Clock = std::chrono::steady_clock;

// What every batch of the program shares: the start times of the probes running now (for the
// limit), and a signal for "a probe has ended, or a batch was cancelled".
struct ProbeBoard {
    std::mutex lock;
    std::condition_variable changed;
    quint64 generation = 0;
    std::vector<Clock::time_point> running;
};

ProbeBoard& Board() {
    static ProbeBoard board;
    return board;
}

void SignalProbeBoard() {
    ProbeBoard& b = Board();
    {
        std::lock_guard<std::mutex> g(b.lock);
        ++b.generation;
    }
    b.changed.notify_all();
}

quint64 BoardGeneration() {
    ProbeBoard& b = Board();
    std::lock_guard<std::mutex> g(b.lock);
    return b.generation;
}

// A place for one more probe, when the probes that run now leave one: fewer than
// ProbeConcurrency() that are not slow yet. Otherwise *retry tells when the first of those
// turns slow.
bool TryTakePlace(Clock::time_point* start, Clock::time_point* retry) {
    ProbeBoard& b = Board();
    std::lock_guard<std::mutex> g(b.lock);
    const Clock::time_point now = Clock::now();
    const auto slow = std::chrono::milliseconds(kProbeSlowMs);
    int young = 0;
    *retry = Clock::time_point::max();
    for (const Clock::time_point t : b.running) {
        if (now - t < slow) {
            ++young;
            *retry = std::min(*retry, t + slow);
        }
    }
    const int limit = ProbeConcurrency();
    if (young >= limit || int(b.running.size()) >= limit + kProbeSlowExtra)
        return false;
    b.running.push_back(now);
    *start = now;
    return true;
}

void GivePlace(Clock::time_point start) {
    ProbeBoard& b = Board();
    {
        std::lock_guard<std::mutex> g(b.lock);
        const auto it = std::find(b.running.begin(), b.running.end(), start);
        if (it != b.running.end())
            b.running.erase(it);
        ++b.generation;
    }
    b.changed.notify_all();
}

// Sleeps until the board changes after generation seen, a cancel, or until.
void WaitForBoard(quint64 seen, ProbeCancel* cancel, Clock::time_point until) {
    ProbeBoard& b = Board();
    std::unique_lock<std::mutex> l(b.lock);
    auto changed = [&] { return b.generation != seen || (cancel && cancel->IsCancelled()); };
    if (until == Clock::time_point::max())
        b.changed.wait(l, changed);
    else
        b.changed.wait_until(l, until, changed);
}

// One probe, on its own thread: the encoder runs and its banner is read without the lock.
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

// The probe threads of one drain, each with a flag it sets as it ends.
class ProbeThreads {
public:
    ~ProbeThreads() { JoinEnded(true); }

    void Start(TaskId id, const QString& path, ProbeCancel* cancel, const ProbedCallback& probed,
               Clock::time_point place) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread t([id, path, cancel, probed, place, done] {
            ProbeOneTask(id, path, cancel, probed);
            done->store(true);
            GivePlace(place);
        });
        m_threads.push_back({std::move(t), std::move(done)});
    }

    // Joins the threads that have ended, or all of them.
    void JoinEnded(bool all) {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (all || it->done->load()) {
                it->thread.join();
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
    }

    bool AnyRunning() const {
        for (const Running& r : m_threads)
            if (!r.done->load())
                return true;
        return false;
    }

private:
    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Running> m_threads;
};

// Starts probes of what waits (of only, when given) while places are free. True when it
// stopped for want of a place; *retry then tells when one turns slow.
bool StartWaitingProbes(const QSet<TaskId>* only, ProbeCancel* cancel, const ProbedCallback& probed,
                        ProbeThreads& threads, int* missing, Clock::time_point* retry) {
    for (;;) {
        if (!g_TaskMap.AnyPending(only))
            return false;
        Clock::time_point place;
        if (!TryTakePlace(&place, retry))
            return true;
        TaskId id = 0;
        QString path;
        if (!g_TaskMap.TakeNextToProbe(only, &id, &path, missing)) {
            GivePlace(place);
            return false;
        }
        threads.Start(id, path, cancel, probed, place);
    }
}

// Probes what waits (of only, when given) on threads of its own, as places come free, until
// nothing of it waits and its own probes have ended; with only, also until none of those ids
// is being probed elsewhere. False when cancelled.
bool DrainProbes(const QSet<TaskId>* only, ProbeCancel* cancel, const ProbedCallback& probed,
                 const ProbeProgress& progress) {
    ProbeThreads threads;
    int missing = 0;
    int lastLeft = -1;
    bool cancelled = false;
    for (;;) {
        const quint64 seen = BoardGeneration();
        if (cancel && cancel->IsCancelled()) {
            cancelled = true;
            break;
        }
        threads.JoinEnded(false);
        Clock::time_point retry = Clock::time_point::max();
        const bool full = StartWaitingProbes(only, cancel, probed, threads, &missing, &retry);

        // Done when nothing of it waits or runs.
        bool waiting = false;
        const int left = g_TaskMap.CountProbesLeft(only, &waiting);
        if (progress && left != lastLeft) {
            lastLeft = left;
            progress(left, int(only ? only->size() : 0));
        }
        if (!waiting && !threads.AnyRunning() && left == 0)
            break;
        if (waiting && !full)
            continue; // it came to wait just now, and a place is free
        // A place frees when a probe ends (the board changes) or one turns slow.
        WaitForBoard(seen, cancel, full ? retry : Clock::time_point::max());
    }
    threads.JoinEnded(true);
    for (int i = 0; i < missing; ++i)
        WriteRunLog(QStringLiteral("no find Error!"));
    return !cancelled;
}

} // namespace

int ProbeMediaThread(ProbeCancel* cancel, const ProbedCallback& probed) {
    if (!g_TaskMap.AnyPending())
        return 0;
    DrainProbes(nullptr, cancel, probed, {});
    return 1;
}

bool ProbeTasks(const QList<TaskId>& ids, ProbeCancel* cancel, const ProbeProgress& progress) {
    const QSet<TaskId> wanted = g_TaskMap.QueueUnprobed(ids);
    if (wanted.isEmpty())
        return !(cancel && cancel->IsCancelled());
    return DrainProbes(&wanted, cancel, {}, progress);
}

ProbeThreadPool::~ProbeThreadPool() {
    Cancel();
    JoinAll();
}

void ProbeThreadPool::StartBatch(bool newAction) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_cancel.IsCancelled())
        return;
    if (newAction)
        m_noEncoderTold = false; // a missing encoder is told again, once
    m_bAgain = true;
    if (m_bRunning) {
        SignalProbeBoard(); // a batch waiting for its last probes takes the new ones now
        return;
    }
    if (m_thread.joinable())
        m_thread.join(); // it has ended its last batch
    m_bRunning = true;
    m_thread = std::thread([this] { RunBatches(); });
}

void ProbeThreadPool::RunBatches() {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_bAgain || m_cancel.IsCancelled()) {
                m_bRunning = false;
                return;
            }
            m_bAgain = false;
        }
        ProbeMediaThread(&m_cancel, [this](TaskId id) {
            if (m_noEncoder)
                TellNoEncoder(id);
            if (m_probed)
                m_probed(id);
        });
    }
}

void ProbeThreadPool::TellNoEncoder(TaskId id) {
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

void ProbeThreadPool::JoinAll() {
    std::thread t;
    {
        std::lock_guard<std::mutex> g(m_lock);
        t.swap(m_thread);
    }
    if (t.joinable())
        t.join();
}

void ProbeThreadPool::Cancel() {
    m_cancel.CancelAll();
}

int ProbeThreadPool::ThreadCount() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_thread.joinable() ? 1 : 0;
}
