#include "engine/MediaProbe.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "engine/NumberText.h"
#include "engine/RunLog.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/Process.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

#include <cmath>
#include <csignal>
#include <cstring>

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
    case TimedOut:
        return SubstituteText(LangText(QStringLiteral("@444")),
                              {platform::ReadableFileName(sourcePath), reason});
    case NotPlainFile:
        return SubstituteText(LangText(QStringLiteral("@447")),
                              {platform::ReadableFileName(sourcePath)});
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
    // Opening a pipe or a device would wait for a writer, or read without end.
    if (platform::KindOfFile(path) == platform::FileKind::Other) {
        failure->kind = EncoderFailure::NotPlainFile;
        return {};
    }
    QStringList args = switches.simplified().split(u' ', Qt::SkipEmptyParts);
    // Text operations only: the name may hold bytes that are not UTF-8.
    args << QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);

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
    if (encoder.TimedOut()) {
        WriteRunLog(QStringLiteral("probe: no end within %1 ms: %2").arg(timeLimitMs).arg(path));
        failure->kind = EncoderFailure::TimedOut;
        failure->reason = QString::number((timeLimitMs + 999) / 1000);
        return collector.TakeOutput();
    }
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

// Containers whose "Duration:" runs from zero on the time line, not from the first stream's
// start: a file cut without re-encoding, or a recording whose streams start at 10 s, shows
// "Duration: 00:00:14.00, start: 9.978" for 4 s of content. Others (transport and program
// streams, FLV, Ogg) count from the start already.
bool DurationFromTimeLineZero(const QString& output) {
    const QStringList formats = BannerInputFormats(output);
    return std::any_of(formats.begin(), formats.end(), [](const QString& f) {
        return f == QLatin1String("mov") || f == QLatin1String("matroska") ||
               f == QLatin1String("asf") || f == QLatin1String("nut");
    });
}

// "hh:mm:ss.xx" as the banner writes a duration.
QString BannerTime(double seconds) {
    const qint64 hundredths = qRound64(seconds * 100);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hundredths / 360000, 2, 10, QLatin1Char('0'))
        .arg(hundredths / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

QStringList BannerInputFormats(QStringView text) {
    // "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '…':"
    const qsizetype input = text.indexOf(QLatin1String("Input #"));
    if (input < 0)
        return {};
    const qsizetype comma = text.indexOf(u',', input);
    const qsizetype from = text.indexOf(QLatin1String(", from "), input);
    if (comma < 0 || from <= comma)
        return {};
    return text.mid(comma + 1, from - comma - 1).trimmed().toString().split(u',');
}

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
    float total = seconds + float((double(hours) * 60 + minutes) * 60);
    // A player shows the length from the source's start; so does every row's time.
    const qsizetype startAt = d.indexOf(QLatin1String(", start: "));
    bool startOk = false;
    const double startSecs =
        startAt < 0 ? 0 : d.mid(startAt + 9).section(u',', 0, 0).trimmed().toDouble(&startOk);
    const bool fromZero =
        startOk && startSecs > 0 && startSecs < double(total) && DurationFromTimeLineZero(output);
    if (fromZero)
        total -= float(startSecs);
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
        record.szDuration = fromZero && valid ? BannerTime(double(total)) : d.left(comma);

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
                if (const QString p = LeftTrimmed(part); p.startsWith(QLatin1String("HDR ")))
                    record.szVideoHdr = p.mid(4);
                else if (p.startsWith(QLatin1String("colours ")))
                    record.szVideoColours = p.mid(8);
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
