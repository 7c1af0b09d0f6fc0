#include "engine/MediaProbe.h"

#include "app/TextHelpers.h"
#include "engine/NumberText.h"
#include "engine/RunLog.h"
#include "platform/Folders.h"
#include "platform/Process.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>

#include <cmath>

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

void ProbeCancel::CancelAll() {
    std::lock_guard<std::mutex> g(m_lock);
    m_cancelled.store(true);
    for (platform::Process* p : m_running)
        p->Kill(); // safe while the prober blocks in Read; it then sees the end of the output
}

// ---- running the encoder --------------------------------------------------------------------

QString ProbeMedia(const QString& path, const QString& switches, int timeLimitMs,
                   ProbeCancel* cancel) {
    if (path.trimmed().isEmpty())
        return {};
    QStringList args = switches.simplified().split(u' ', Qt::SkipEmptyParts);
    args << QFileInfo(path).absoluteFilePath();

    platform::Process encoder;
    const QString program = platform::Folders::ProgramFolder() + QStringLiteral("rovezovav");
    if (!encoder.Start(program, args, platform::Process::Priority::Normal, timeLimitMs)) {
        WriteRunLog(QStringLiteral("probe: %1").arg(encoder.ErrorString()));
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

QString TrimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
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
    const qsizetype comma = d.indexOf(u',');
    if (comma >= 0)
        record.szDuration = d.left(comma);

    QStringList parts;
    const QString a = GetBannerValue(output, u"Audio:");
    SplitString(a, parts, QStringLiteral(","), true);
    if (parts.size() > 2) {
        record.szAudioCodec = TrimLeft(parts[0]);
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
                    record.szVideoSize = TrimLeft(part);
                if (part.contains(QLatin1String("kb/s")))
                    record.szVideoBitRate = TrimLeft(part);
                if (part.contains(QLatin1String("tb")))
                    record.szFrameRate = TrimLeft(part);
            }
        }
    }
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

int ProbeMediaThread(ProbeCancel* cancel, const ProbedCallback& probed) {
    QList<TaskId> ids;
    {
        QMutexLocker lock(&g_PendingProbeLock);
        ids.swap(g_PendingProbeIds);
    }
    if (ids.isEmpty())
        return 0;

    for (const TaskId id : std::as_const(ids)) {
        if (cancel && cancel->IsCancelled())
            break;
        QString path;
        bool found = false;
        {
            QMutexLocker lock(&g_PendingProbeLock);
            if (const TaskPtr task = g_TaskMap.Lookup(id)) {
                path = task->szInputPath;
                found = true;
            }
        }
        if (!found) {
            WriteRunLog(QStringLiteral("no find Error!"));
            continue;
        }

        // The encoder runs and its banner is read without the lock.
        const QString output = ProbeMedia(path, QStringLiteral("-i "), kProbeTimeLimitMs, cancel);
        if (cancel && cancel->IsCancelled())
            break; // a killed probe says nothing about the source
        auto info = std::make_shared<MediaInfoRecord>();
        ParseMediaInfo(output, *info);

        bool attached = false;
        {
            QMutexLocker lock(&g_PendingProbeLock);
            const TaskPtr task = g_TaskMap.Lookup(id);
            // Gone, probed by someone else meanwhile, or given another source: not ours to set.
            if (task && !task->pMediaInfo && task->szInputPath == path) {
                task->nDuration = WholeDurationSeconds(*info);
                task->pMediaInfo = std::move(info);
                attached = true;
            }
        }
        if (attached && probed)
            probed(id);
    }
    return 1;
}

ProbeThreadPool::~ProbeThreadPool() {
    Cancel();
    JoinAll();
}

void ProbeThreadPool::StartBatch() {
    std::lock_guard<std::mutex> g(m_lock);
    JoinFinishedLocked();
    if (m_cancel.IsCancelled())
        return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    ProbeCancel* cancel = &m_cancel;
    ProbedCallback probed = m_probed;
    std::thread t([cancel, probed, done] {
        ProbeMediaThread(cancel, probed);
        done->store(true);
    });
    m_workers.push_back({std::move(t), std::move(done)});
}

void ProbeThreadPool::JoinFinishedLocked() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void ProbeThreadPool::JoinAll() {
    std::vector<Worker> workers;
    {
        std::lock_guard<std::mutex> g(m_lock);
        workers.swap(m_workers);
    }
    for (Worker& w : workers)
        w.thread.join();
}

void ProbeThreadPool::Cancel() {
    m_cancel.CancelAll();
}

int ProbeThreadPool::ThreadCount() const {
    std::lock_guard<std::mutex> g(m_lock);
    return int(m_workers.size());
}
