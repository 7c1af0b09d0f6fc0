#pragma once
// Asking the encoder what a source holds: it is started with "-i" and the source but no
// output, prints its banner and stops. The banner's values go into a MediaInfoRecord; probe
// threads do this for every newly added task in the background (engine/ProbeScheduler.h).
#include "app/TextHelpers.h"
#include "engine/ProbeCancel.h"
#include "engine/TaskRecord.h"

#include <QString>
#include <QStringList>
#include <QStringView>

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

// Why the encoder told nothing about a source: it could not be started, it could not run
// ffmpeg (the front's line "rovezovav: cannot run <program>: <reason>"), it or its ffmpeg
// ended by a signal, it gave no answer within the time limit, or the source is no plain file
// (a pipe, a device or a socket), which is never given to it.
struct EncoderFailure {
    enum Kind { None, CannotStart, CannotRunFfmpeg, Signalled, TimedOut, NotPlainFile };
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
// empty or names no plain file, the encoder could not be started, or it printed nothing. With
// failure, tells why the encoder said nothing usable (None when it ran and was not ended by a
// signal). Keeps no state: any thread.
QString ProbeMedia(const QString& path, const QString& switches,
                   int timeLimitMs = kProbeTimeLimitMs, ProbeCancel* cancel = nullptr,
                   EncoderFailure* failure = nullptr);

// The text after the first key in text, from one character past the key's end up to the next
// carriage return, looked for within (start + 100) characters; "" when the key is missing or
// no carriage return follows within that window. Case counts; nothing is trimmed.
QString GetBannerValue(QStringView text, QStringView key);

// The format names of the banner's first "Input #0, mov,mp4,m4a, from '…':" line, as
// ffmpeg lists them; empty when there is none.
QStringList BannerInputFormats(QStringView text);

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
