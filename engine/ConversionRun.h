#pragma once
// The conversion run: converts the tasks of the list one after another on one worker thread,
// running the encoder for each. It speaks in task ids: each task's status, progress and outcome
// go into the task store (whose announcements the window shows); only the run's own texts, the
// overall bar, sounds and the user's questions go through IConversionHost. At most one run at a
// time; Stop ends it before the next row.
#include "engine/EncoderReport.h"
#include "engine/IConversionHost.h"
#include "engine/MediaProbe.h"
#include "engine/TaskRecipes.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
class Process;
}
class PartialOutput;

// The last line of an error report, why a row failed, in the user's language ("%s" filled in
// order).
struct FailureTexts {
    QString cutShort;     // "@260": where the source ended, where it should have ended
    QString exitLine;     // "@261": exit status, the encoder's error line
    QString exitStatus;   // "@262": exit status
    QString signal;       // "@263": signal name, its description
    QString noSound;      // "@264": the source has no sound
    QString cannotName;   // "@265": output path, the system's words
    QString cannotCreate; // "@266": output path, the system's words
    QString notPlainFile; // "@447": source, a pipe, a device or a socket
    QString saidNothing;  // "@445": source, which the encoder told nothing about
    QString emptySource;  // "@400": the source file is empty
    QString notMedia;     // "@401": the source is no video or sound file the encoder reads
    QString rawPicture;   // "@402": a raw picture file, without a frame size
    QString nothing;      // "@403": the source has no picture and no sound
    QString folderGone;   // "@404": output folder
    QString noOutput;     // "@405": output path

    // From a language table: text("@260") and so on.
    static FailureTexts Read(const std::function<QString(const QString&)>& text);
};

// What a run takes from the program's settings, read once on the GUI thread when it starts,
// so the worker never reads settings the user changes meanwhile.
struct ConversionSettings {
    QString programFolder;    // ends with "/"
    QString runMode;          // RUNMODE
    int processLevel = 0;     // PROCSEE_LEVEL
    int globalAspectMode = 0; // aspect mode of rows on the global settings
    QString askReconvert;     // "@9": a completed row, convert again? ("%s" = source)
    QString libraryError;     // "@10"
    QString readingFiles;     // "@252": the run reads the files it converts
    QString ready;            // "@106": the status bar at rest
    QString folderFailed;     // "@460": a destination folder that cannot be made, and why
    QString moreFolders;      // "@461": how many more could not be made
    // The profile of rows on the global settings, and the message of every profile a row may
    // name that cannot be read (its file named): such a row ends the run before it converts.
    QString globalProfile;
    QHash<QString, QString> profileErrors;
    FailureTexts why;
    // The language table, when the run has one: the texts above are then read again where
    // they are shown, so a language switch during the run shows in its messages.
    std::function<QString(const QString&)> language;

    // The text of key in the language of the moment; atStart without a language table.
    QString Text(const QString& key, const QString& atStart) const;
    FailureTexts Why() const;

    static ConversionSettings FromGlobals();
};

// The destination folders of a run that could not be made, in the order met, each once.
class FolderFailures {
public:
    void Add(const QString& folder, const QString& why);
    bool IsEmpty() const { return m_folders.isEmpty(); }
    // One paragraph of each ("%s" folder, "%s" why) for the first few, then more ("%s" count).
    QString Text(const QString& each, const QString& more) const;

private:
    QList<std::pair<QString, QString>> m_folders;
};

// " -level 13 " while the output fits H.264 level 1.3: its frame (the options' "-s" and bars,
// else the source size "WxH ...") and its frame rate (the options' "-r", else the source rate
// "25 tbr") are known and small enough. Empty otherwise, and when the options choose the video
// codec mpeg1video or mpeg2video.
QString LevelOption(const QString& options, const QString& sourceSize, const QString& sourceRate);
// A row's duration in seconds: the trim length when above 0, else the probed duration read
// as a single-precision number (so 83.4 becomes 83.400002), less the start of a trim that runs
// to the end; 0 when unknown.
double RowDuration(int trimDuration, const QString& durationSecs, int startTime = 0);
// Options + " -ss start", then " -t stop-start" when a stop is set; without one no "-t": the
// source is converted to its end, however long the probe said it was.
QString AppendTrimOptions(const QString& options, int startTime, int stopTime);
// One conversion: the argument vector the encoder is started with, and the same command as
// text for the run log and the error report (never run as such). Both come from the same
// pieces, so the text names what really runs: "-y", as the encoder writes into the partial
// file the run has just made for it (PartialOutput), never into a file of the user's; paths
// made absolute, so a name starting with "-" stays a name.
struct ConvertCommand {
    QString
        text; // <folder>rovezovav -y -i "<source>" <options> -qmin 1 -qmax 51 <level> "<output>"
    QStringList arguments;
};
ConvertCommand BuildConvertCommand(const QString& programFolder, const QString& inputPath,
                                   const QString& options, const QString& levelOption,
                                   const QString& outputPath);
// What the command of one row is made from, once its output path and options are known.
struct RowCommandParts {
    QString inputPath;
    QString outputPath;
    QString options;   // from the row's parameter set
    int startTime = 0; // trim in seconds; a stop of 0 runs to the end
    int stopTime = 0;
    QString videoSize; // of the source as shown, "WxH ..."
    QString frameRate; // of the source, "25 tbr"
    int aspectMode = 0;
    QString hdr; // the source's HDR transfer, "PQ" or "HLG"; empty for SDR
    QString colours; // how a player shows the source's colours (MediaInfoRecord::szVideoColours)
};
// " -colours <source>:<output>" when a player could show the output's colours otherwise than
// the source's: the source's colours as szVideoColours words joined by ","
// ("bt601,tv,unknown/unknown/unknown", "rgb"), and the matrix a player assumes for the output
// ("bt601" or "bt709": BT.601 for Motion JPEG, whose decoders always take it, else by the output's
// frame, BT.709 from 1280 wide or above 576 high). Needed for a full-range or RGB source, and where
// the source's matrix (BT.709 once an HDR source is mapped to SDR) is not that one. Empty
// otherwise, when the colours or the output's frame are unknown, and for options that name no video
// codec (or copy it).
QString ColourOption(const QString& options, const QString& sourceSize, const QString& colours,
                     const QString& hdr);
// " -sourcerate <rate>" when the options ask the output for a frame rate ("-r") other than the
// source's ("25 tbr"): the encoder then picks for each output frame the picture of its time,
// which keeps picture and sound together. Empty otherwise, and when a rate cannot be read.
QString SourceRateOption(const QString& options, const QString& sourceRate);
// The row's options with its trim, its size and aspect rewrite and its level option, made
// into the command. An HDR source adds "-tonemap pq" or "-tonemap hlg": the encoder then maps
// it to SDR for an output that cannot hold HDR. An SDR source's command has nothing of it.
// Colours and a frame rate that need converting add ColourOption and SourceRateOption.
ConvertCommand BuildRowCommand(const QString& programFolder, const RowCommandParts& row);

// Where in the source a row's output starts and how long it should last: the source as probed,
// from the command's last "-ss", for its last "-t" (the trim's, or a profile's own), else to
// the end. A length of 0 when that is not known: no probed length, a start past it, or options
// that end the output their own way ("-to", a size or frame limit).
struct ExpectedSpan {
    double start = 0;
    double length = 0;
};
ExpectedSpan ExpectedSpanOf(const QString& durationSecs, const QStringList& arguments);
// The encoder stopped clearly short of expected (a source cut short): by more than 2 seconds
// and 2 %, so streams of slightly different lengths never count. False when nothing is known.
bool EndedShort(double reached, double expected);

// What the error report shows of an encoder's output: everything up to and including the
// first progress line, and the last part, where the encoder says why it failed.
class CapturedOutput {
public:
    explicit CapturedOutput(qsizetype tailLimit = 16384) : m_tailLimit(tailLimit) {}
    void Append(const QString& chunk, bool progressLine);
    QString Text() const;

private:
    QString m_head;
    QStringList m_tail;
    qsizetype m_tailSize = 0;
    qsizetype m_tailLimit;
    bool m_collecting = true;
    bool m_dropped = false;
};

class ConversionRun : public QObject {
    Q_OBJECT
public:
    explicit ConversionRun(IConversionHost* host, QObject* parent = nullptr);
    // Stops a run under way and waits for it (without an event loop: the host must not be
    // waiting on this thread then; the window calls Join first).
    ~ConversionRun() override;

    // Starts a run on its own thread (Convert All / Convert Selected), with the settings of
    // now. A run under way is left as it is (false); tested and set in one step.
    bool Start(bool selectedOnly);
    bool Start(bool selectedOnly, const ConversionSettings& settings);
    // Stop Convert: sets the stop flag first, then ends the encoder running now. Any thread.
    void Stop();
    // Waits for the worker to end while this thread goes on handling the worker's blocking
    // calls (a local event loop); for the close handler, after Stop.
    void Join();
    bool IsConverting() const { return m_bConverting.load(); }
    // Where a row writes and with what options (ChooseRowOutput's contract): the engine's one
    // rule on the store's global settings unless another is given before Start (tests give
    // outputs of their own).
    using OutputRule = std::function<bool(const TaskRecord& task, RowOutput* out, QString* why)>;
    void SetOutputRule(OutputRule rule) { m_outputRule = std::move(rule); }

    // The run itself, on the worker thread.
    void RunConversion();

signals:
    // Emitted on the worker thread as the run ends.
    void finished();

private:
    // How a row's encoder run ended; FinishRow turns it into the row's colour, sound, status
    // and message.
    enum class RowOutcome { Completed, Failed, Stopped };
    // What one row's encoder run works with.
    struct RowRun {
        TaskId id = 0;
        QString inputPath;
        QString outputPath;     // the name the output gets when the row completes
        QString durationSecs;   // as probed
        double rowDuration = 0; // for the bars
        ExpectedSpan expected;  // for the check that the source was whole
    };

    // One row: its encoder writes a partial file that gets the output's name when the row
    // completes. False when the encoder could not be started (the run then ends).
    bool ConvertRow(const RowRun& run, const RowCommandParts& parts, double done, double total);
    // The row's outcome once its encoder has ended, with the partial file named or removed;
    // *outputPath becomes the name the file got, *reason the report's last line.
    RowOutcome JudgeRow(const RowRun& run, platform::Process& process, const EncoderReport& report,
                        PartialOutput& partial, QString* outputPath, QString* reason);
    // The second pass: each row of the run probed when the first pass did not count its task
    // (counted), its command built and logged, and its encoder run; ends at a stop or when an
    // encoder cannot start.
    void ConvertRows(double total, const QSet<TaskId>& counted, ProbeCancel* probes);
    // Reads the encoder's output to its end, moving the row's bar and the overall bar.
    void ShowRowProgress(platform::Process& process, TaskId id, double rowDuration, double done,
                         double total, CapturedOutput* captured, EncoderReport* report);
    // The task's outcome into the store, then its sound, report and status-bar line.
    void FinishRow(const RowRun& run, RowOutcome outcome, const QString& outputPath,
                   const QString& reason, const QString& commandText,
                   const CapturedOutput& captured);
    void SetEncoder(std::shared_ptr<platform::Process> process);
    std::shared_ptr<platform::Process> TakeEncoder();

    IConversionHost* m_host;
    ConversionSettings m_settings;
    std::atomic<bool> m_bConverting{false};
    std::atomic<bool> m_bSelectedOnly{false};
    std::atomic<bool> m_bStopRequested{false};
    std::thread m_thread;
    std::mutex m_threadLock; // m_thread
    std::mutex m_encoderLock;
    // Ends the probes of the run under way when it is stopped (guarded by m_encoderLock).
    std::shared_ptr<ProbeCancel> m_probeCancel;
    std::shared_ptr<platform::Process> m_encoder; // the encoder running now; null between rows
    TaskId m_currentId = 0; // the task converting now (worker thread only)
    OutputRule m_outputRule;
};
