#include "engine/ConversionRun.h"

#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/AspectMode.h"
#include "engine/MediaProbe.h"
#include "engine/NumberText.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/PartialOutput.h"
#include "engine/ProbeScheduler.h"
#include "engine/ProfileList.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/Process.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

const QString kEncoderName = QStringLiteral("rovezovav");
constexpr qsizetype kReadChunk = 2048;
// How long an encoder whose output has closed may take to end before it is killed.
constexpr int kEndGraceMs = 5000;

// The value after the last of the switches among the words; empty when none has one.
QString LastSwitchValue(const QStringList& words, std::initializer_list<const char*> switches) {
    QString value;
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        for (const char* name : switches)
            if (words[i] == QLatin1String(name)) {
                value = words[++i];
                break;
            }
    return value;
}

// Seconds of a time option's value: "90", "83.4", "00:01:30" or "1:30.5"; 0 when empty.
double TimeValue(const QString& text) {
    double seconds = 0;
    for (const QString& part : text.split(u':'))
        seconds = seconds * 60 + LeadingNumber(part);
    return std::max(0.0, seconds);
}

// Options that end an output at a place of their own, not at the source's end.
const QStringList kOwnEnds{"-to",      "-fs",       "-frames",   "-vframes",
                           "-aframes", "-frames:v", "-frames:a", "-dframes"};

// Width and height of "WxH", more text may follow; false without two positive numbers.
bool ReadFrameSize(const QString& text, int* width, int* height) {
    const qsizetype x = text.indexOf(u'x');
    bool okWidth = false, okHeight = false;
    if (x < 1)
        return false;
    *width = LeadingInt(QStringView(text).left(x), &okWidth);
    *height = LeadingInt(QStringView(text).mid(x + 1), &okHeight);
    return okWidth && okHeight && *width > 0 && *height > 0;
}

// Frames a second of "25", "30000/1001", "29.97 tbr" or "90k tbr"; 0 when unknown.
double ReadFrameRate(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qsizetype slash = t.indexOf(u'/');
    if (slash > 0) {
        const double den = LeadingNumber(QStringView(t).mid(slash + 1));
        return den > 0 ? LeadingNumber(QStringView(t).left(slash)) / den : 0.0;
    }
    double fps = LeadingNumber(t, &ok);
    qsizetype end = 0;
    while (end < t.size() && (t.at(end).isDigit() || t.at(end) == u'.'))
        ++end;
    if (end < t.size() && t.at(end) == u'k')
        fps *= 1000;
    return ok ? fps : 0.0;
}

// What the worker needs of one task, copied under the task lock when its row starts.
struct RowJob {
    QString szInputPath;
    QString szOutputPath;
    QString szVideoSize;
    QString szFrameRate;
    QString szVideoHdr;
    QString szDurationSecs;
    ParamTree pParamTree; // a copy of the row's own set, so grid edits cannot reach it
    int bUseGlobal = 1;
    int nStartTime = 0;
    int nStopTime = 0;
    int nTrimDuration = 0;
    int nAspectMode = 0;
};

RowJob TakeRowJob(const TaskPtr& task) {
    RowJob job;
    g_TaskMap.ReadHeld(*task, [&](const TaskRecord& t) {
        job.szInputPath = t.szInputPath;
        job.szOutputPath = t.szOutputPath;
        job.bUseGlobal = t.bUseGlobal;
        job.nStartTime = t.nStartTime;
        job.nStopTime = t.nStopTime;
        job.nTrimDuration = t.nTrimDuration;
        job.nAspectMode = t.nAspectMode;
        job.pParamTree = CopyParamTree(t.pParamTree);
        if (t.pMediaInfo) {
            job.szVideoSize = t.pMediaInfo->szVideoSize;
            job.szFrameRate = t.pMediaInfo->szFrameRate;
            job.szVideoHdr = t.pMediaInfo->szVideoHdr;
            job.szDurationSecs = t.pMediaInfo->szDurationSecs;
        }
    });
    return job;
}

// The duration of a task's row (see RowDuration), read under the lock.
double TaskRowDuration(const TaskPtr& task) {
    double duration = 0;
    g_TaskMap.ReadHeld(*task, [&](const TaskRecord& t) {
        duration = RowDuration(
            t.nTrimDuration, t.pMediaInfo ? t.pMediaInfo->szDurationSecs : QString(), t.nStartTime);
    });
    return duration;
}

// Probes those of the run's tasks that have no duration yet, all at once (beside the
// background batch, never a second time), and says in the status bar that the run is reading
// the files. False when the run must end: a stop, or a source the encoder said nothing about
// (after its message).
bool ProbeRunTasks(IConversionHost* host, const std::vector<std::pair<TaskId, TaskPtr>>& tasks,
                   const ConversionSettings& settings, ProbeCancel* cancel,
                   const std::atomic<bool>& stopRequested) {
    QList<TaskId> unprobed;
    for (const auto& [id, task] : tasks) {
        g_TaskMap.ReadHeld(*task, [&, id = id](const TaskRecord& t) {
            if (!(t.pMediaInfo && t.pMediaInfo->HasDuration()))
                unprobed << id;
        });
    }
    if (unprobed.isEmpty())
        return true;
    const QString reading = settings.Text(QStringLiteral("@252"), settings.readingFiles);
    host->SetStatusText(reading);
    QElapsedTimer shown;
    shown.start();
    const bool finished = ProbeTasks(unprobed, cancel, [&](int left, int total) {
        // A count now and then: each is a blocking call to the window.
        if (left > 0 && shown.elapsed() < 250)
            return;
        shown.restart();
        host->SetStatusText(QStringLiteral("%1 %2/%3").arg(reading).arg(total - left).arg(total));
    });
    if (!finished || stopRequested) { // a stop ends the probes too: no message for that
        host->SetStatusText(settings.Text(QStringLiteral("@106"), settings.ready));
        return false;
    }
    // The first row, in order, whose source gave no output at all ends the run.
    for (const auto& [id, task] : tasks) {
        bool noOutput = false;
        QString cause;
        QString path;
        g_TaskMap.ReadHeld(*task, [&](const TaskRecord& t) {
            noOutput = t.pMediaInfo && !t.pMediaInfo->HasDuration() && t.pMediaInfo->bNoOutput;
            if (noOutput) {
                cause = t.pMediaInfo->szEncoderError;
                path = t.szInputPath;
            }
        });
        if (noOutput) {
            host->SetStatusText(settings.Text(QStringLiteral("@106"), settings.ready));
            // Why, and which file: with many rows the user could not tell otherwise.
            if (cause.isEmpty())
                cause =
                    SubstituteText(settings.Why().saidNothing, {platform::ReadableFileName(path)});
            host->ShowMessage(QStringLiteral("Error Reading File info,Converting Stoped!\n\n") +
                              cause);
            return false;
        }
    }
    return true;
}

// A row whose profile cannot be read would run the encoder without options: the run ends
// before anything is converted, with the message that names the profile's file.
bool CheckRunProfiles(IConversionHost* host, const std::vector<std::pair<TaskId, TaskPtr>>& tasks,
                      const ConversionSettings& settings) {
    if (settings.profileErrors.isEmpty())
        return true;
    for (const auto& [id, task] : tasks) {
        QString name;
        g_TaskMap.ReadHeld(*task, [&](const TaskRecord& t) {
            // As ChooseRowOutput decides: only a row with an output of its own uses its set.
            const bool global = t.bUseGlobal != 0 || t.szOutputPath.isEmpty();
            name = global ? settings.globalProfile : t.szProfileName;
        });
        if (const auto it = settings.profileErrors.constFind(name);
            it != settings.profileErrors.cend()) {
            host->ShowMessage(*it);
            return false;
        }
    }
    return true;
}

// The first pass: the tasks of the rows the run converts, probed where they lack facts, and
// the sum of their row durations; *counted gets their ids. False when the run must end.
bool CountRunTotal(IConversionHost* host, bool selectedOnly,
                   const std::function<TaskPtr(int, TaskId*)>& findTask,
                   const ConversionSettings& settings, ProbeCancel* cancel,
                   const std::atomic<bool>& stopRequested, double* total, QSet<TaskId>* counted) {
    std::vector<std::pair<TaskId, TaskPtr>> tasks;
    for (int row = 0; row < host->GetRowCount(); ++row) {
        if (stopRequested) // stopping while the rows are counted
            return false;
        if (selectedOnly && !host->IsRowSelected(row))
            continue;
        TaskId id = 0;
        if (TaskPtr task = findTask(row, &id))
            tasks.emplace_back(id, std::move(task));
    }
    if (!CheckRunProfiles(host, tasks, settings) ||
        !ProbeRunTasks(host, tasks, settings, cancel, stopRequested))
        return false;
    for (const auto& [id, task] : tasks) {
        *total += TaskRowDuration(task);
        counted->insert(id);
    }
    return true;
}

// Moves the overall bar when its whole percentage has changed since *last; true when it did.
bool MoveOverallBar(IConversionHost* host, int percent, int* last) {
    if (percent == *last)
        return false;
    *last = percent;
    host->SetOverallProgress(percent);
    return true;
}

// A row whose status (as the list shows it) says completed is converted again only when the
// user agrees; an OK counts for every later completed row of the run (*reconvertAll). False
// when the row is to be skipped.
bool ConvertAgain(IConversionHost* host, const ConversionSettings& settings, const QString& status,
                  const QString& inputPath, bool* reconvertAll) {
    if (*reconvertAll || !IsCompletedStatus(status))
        return true;
    const QString question =
        SubstituteText(settings.Text(QStringLiteral("@9"), settings.askReconvert), {inputPath});
    if (host->ShowMessage(question, IConversionHost::ButtonsOkCancel) != IConversionHost::AnswerOk)
        return false;
    *reconvertAll = true;
    return true;
}

// The output path and options of a row: a row on its own settings with an output of its own
// writes into that output's folder, whatever the destination box says, under a unique name the
// task keeps; every other row as the window builds it. False when the folder cannot be made:
// *outputPath is then that folder and *why the reason.
bool ChooseRowOutput(IConversionHost* host, int row, TaskId id, const RowJob& job,
                     QString* outputPath, QString* options, QString* why) {
    if (job.bUseGlobal != 0 || job.szOutputPath.isEmpty())
        return host->BuildOutputPath(job.szInputPath, row, *outputPath, *options, *why);
    const QString folder = QFileInfo(job.szOutputPath).absolutePath();
    if (!QFileInfo::exists(folder) && MakeFolderPath(folder, why).isEmpty()) {
        *outputPath = folder;
        return false;
    }
    *outputPath = MakeUniqueFileName(LeftTrimmed(job.szOutputPath));
    g_TaskMap.Change(id, [&](TaskRecord& live) { live.szOutputPath = *outputPath; });
    *options = GetParamFromTree(job.pParamTree);
    return true;
}

// The report's last line: why the encoder failed, in plain words. Empty when the output alone
// says it (nothing written, no error named, status 0). endedAt: how far the written file goes
// when the source was cut short, else below 0.
QString FailureReason(const platform::Process& process, const EncoderReport& report, double endedAt,
                      const ExpectedSpan& expected, const QString& inputPath,
                      const FailureTexts& texts) {
    // The encoder front passes on ffmpeg's end by a signal as 128 + the signal.
    const int code = process.ExitCode();
    const int signal = process.Signalled() ? process.TermSignal()
                                           : (code > 128 && code < 128 + 65 ? code - 128 : 0);
    if (signal > 0) {
        const char* name = ::sigabbrev_np(signal);
        const char* description = ::sigdescr_np(signal);
        return SubstituteText(
            texts.signal,
            {name ? QStringLiteral("SIG") + QLatin1String(name) : QString::number(signal),
             description ? QString::fromLatin1(description) : QString()});
    }
    if (endedAt >= 0) // as places in the source, where a trim counts from its start
        return SubstituteText(texts.cutShort, {HmsText(float(expected.start + endedAt)),
                                               HmsText(float(expected.start + expected.length))});
    if (report.SourceUnreadable())
        return QFileInfo(inputPath).size() == 0 ? texts.emptySource : texts.notMedia;
    if (report.RawWithoutFrameSize())
        return texts.rawPicture;
    if (report.SourceHasNothing())
        return texts.nothing;
    if (report.SourceHasNoSound())
        return texts.noSound;
    const QString error = report.FirstErrorLine();
    if (code != 0)
        return error.isEmpty() ? SubstituteText(texts.exitStatus, {QString::number(code)})
                               : SubstituteText(texts.exitLine, {QString::number(code), error});
    return error;
}

// The row shows that it failed without an encoder run (its folder cannot be made).
// The status bar's line for a row that failed.
QString RowFailedText(const QString& inputPath) {
    return QStringLiteral("Converting \"%1\" Failed!\r\n").arg(inputPath);
}

void MarkRowFailed(IConversionHost* host, int row, const QString& inputPath) {
    host->InOneCall([&] {
        host->SetRowColor(row, kRowColorFailed);
        host->SetRowStatus(row, QStringLiteral("Failed"));
        host->SetStatusText(RowFailedText(inputPath));
    });
}

// What the row's command is made from once its output and options are chosen.
RowCommandParts RowParts(const RowJob& job, const QString& outputPath, const QString& options,
                         const ConversionSettings& settings) {
    return {LeftTrimmed(job.szInputPath),
            LeftTrimmed(outputPath),
            options,
            job.nStartTime,
            job.nStopTime,
            job.szVideoSize,
            job.szFrameRate,
            job.bUseGlobal == 1 ? settings.globalAspectMode : job.nAspectMode,
            job.szVideoHdr};
}

// How long the file at path lasts as the encoder reads it back; 0 when it does not say, or
// only guesses from the bit rate.
double WrittenSeconds(const QString& path) {
    const QString banner = ProbeMedia(path, QStringLiteral("-i "));
    if (banner.contains(QLatin1String("Estimating duration from bitrate"), Qt::CaseInsensitive))
        return 0;
    MediaInfoRecord written;
    ParseMediaInfo(banner, written);
    return written.szDurationSecs.toDouble();
}

} // namespace

void FolderFailures::Add(const QString& folder, const QString& why) {
    if (std::none_of(m_folders.cbegin(), m_folders.cend(),
                     [&folder](const auto& failure) { return failure.first == folder; }))
        m_folders.append({folder, why});
}

QString FolderFailures::Text(const QString& each, const QString& more) const {
    constexpr qsizetype kNamed = 5; // a box that still fits on the screen
    QStringList parts;
    for (qsizetype i = 0; i < std::min(kNamed, m_folders.size()); ++i)
        parts << SubstituteText(each, {m_folders[i].first, m_folders[i].second});
    if (m_folders.size() > kNamed)
        parts << SubstituteText(more, {QString::number(m_folders.size() - kNamed)});
    return parts.join(QStringLiteral("\n\n"));
}

ConversionSettings ConversionSettings::FromGlobals() {
    ConversionSettings s;
    s.programFolder = platform::Folders::ProgramFolder();
    s.runMode = g_ConfigSet.m_strRunMode;
    s.processLevel = g_ConfigSet.GetProcessLevel();
    s.globalAspectMode = g_GlobalOutput.nAspectMode;
    s.askReconvert = LangText("@9");
    s.libraryError = LangText("@10");
    s.readingFiles = LangText("@252");
    s.ready = LangText("@106");
    s.folderFailed = LangText("@460");
    s.moreFolders = LangText("@461");
    s.globalProfile = g_GlobalOutput.szProfileName;
    QStringList names = g_ProfileMap.keys();
    names << s.globalProfile;
    // Another profile is advice only while one can be read.
    const QString advice = LangText(AnyUsableProfile() ? "@311" : "@508");
    for (const QString& name : std::as_const(names)) {
        const QString problem = ProfileProblem(name);
        if (!problem.isEmpty())
            s.profileErrors.insert(name, ProfileProblemText(name, problem) +
                                             QStringLiteral("\n\n") + advice);
    }
    s.why = FailureTexts::Read(LangText);
    s.language = LangText;
    return s;
}

QString ConversionSettings::Text(const QString& key, const QString& atStart) const {
    return language ? language(key) : atStart;
}

FailureTexts ConversionSettings::Why() const {
    return language ? FailureTexts::Read(language) : why;
}

FailureTexts FailureTexts::Read(const std::function<QString(const QString&)>& text) {
    FailureTexts t;
    t.cutShort = text(QStringLiteral("@260"));
    t.exitLine = text(QStringLiteral("@261"));
    t.exitStatus = text(QStringLiteral("@262"));
    t.signal = text(QStringLiteral("@263"));
    t.noSound = text(QStringLiteral("@264"));
    t.cannotName = text(QStringLiteral("@265"));
    t.cannotCreate = text(QStringLiteral("@266"));
    t.notPlainFile = text(QStringLiteral("@447"));
    t.saidNothing = text(QStringLiteral("@445"));
    t.emptySource = text(QStringLiteral("@400"));
    t.notMedia = text(QStringLiteral("@401"));
    t.rawPicture = text(QStringLiteral("@402"));
    t.nothing = text(QStringLiteral("@403"));
    t.folderGone = text(QStringLiteral("@404"));
    t.noOutput = text(QStringLiteral("@405"));
    return t;
}

QString LevelOption(const QString& options, const QString& sourceSize, const QString& sourceRate) {
    // Only the codec switch's own word counts: a title that names a codec chooses nothing.
    const QStringList words = OptionArguments(options);
    const QString codec = LastSwitchValue(words, {"-vcodec", "-c:v"});
    if (codec == QLatin1String("mpeg2video") || codec == QLatin1String("mpeg1video"))
        return QString();
    // Level 1.3 holds at most 396 macroblocks a frame, 56 in a row or a column, and 11880 a
    // second (352x288 at 30 frames). A larger output labelled 1.3 is refused by strict players:
    // without the option the encoder chooses the level itself, as it does when size or rate
    // are unknown.
    const QString size = LastSwitchValue(words, {"-s"});
    int width = 0, height = 0;
    if (!ReadFrameSize(size.isEmpty() ? sourceSize : size, &width, &height))
        return QString();
    // Counted wide: a size or bars typed as the largest number must not overflow.
    qint64 fullWidth = width, fullHeight = height;
    if (!size.isEmpty()) { // bars are added around the size
        auto pad = [&words](const char* name) {
            return qint64(std::max(0, LeadingInt(LastSwitchValue(words, {name}))));
        };
        fullWidth += pad("-padleft") + pad("-padright");
        fullHeight += pad("-padtop") + pad("-padbottom");
    }
    const QString rate = LastSwitchValue(words, {"-r"});
    const double fps = ReadFrameRate(rate.isEmpty() ? sourceRate : rate);
    const qint64 mbWidth = (fullWidth + 15) / 16, mbHeight = (fullHeight + 15) / 16;
    if (!(fps > 0) || mbWidth > 56 || mbHeight > 56 || mbWidth * mbHeight > 396 ||
        mbWidth * mbHeight * fps > 11880)
        return QString();
    return QStringLiteral(" -level 13 ");
}

double RowDuration(int trimDuration, const QString& durationSecs, int startTime) {
    if (trimDuration > 0)
        return trimDuration;
    bool ok = false;
    const float seconds = durationSecs.trimmed().toFloat(&ok);
    if (!ok || seconds <= 0)
        return 0.0;
    // A trim from a start to the end converts only what follows the start.
    const double rest = double(seconds) - std::max(0, startTime);
    return rest > 0 ? rest : double(seconds);
}

QString AppendTrimOptions(const QString& options, int startTime, int stopTime) {
    QString result = options;
    if (startTime >= 0)
        result += QStringLiteral(" -ss %1").arg(startTime);
    // Without a stop the source runs to its end: a probed length can be short (a VBR file
    // without a length header, joined recordings), and a "-t" of it would cut the output.
    if (stopTime > 0)
        result += QStringLiteral(" -t %1").arg(stopTime - startTime);
    return result;
}

ConvertCommand BuildConvertCommand(const QString& programFolder, const QString& inputPath,
                                   const QString& options, const QString& levelOption,
                                   const QString& outputPath) {
    const QString input = QFileInfo(inputPath).absoluteFilePath();
    const QString output = QFileInfo(outputPath).absoluteFilePath();
    ConvertCommand command;
    command.text = QStringLiteral("%1%2 -y -i \"%3\" %4 -qmin 1 -qmax 51 %5 \"%6\"")
                       .arg(programFolder, kEncoderName, input, options, levelOption, output);
    command.arguments = QStringList{QStringLiteral("-y"), QStringLiteral("-i"), input};
    command.arguments += OptionArguments(options);
    command.arguments += {QStringLiteral("-qmin"), QStringLiteral("1"), QStringLiteral("-qmax"),
                          QStringLiteral("51")};
    command.arguments += OptionArguments(levelOption);
    command.arguments += output;
    return command;
}

ConvertCommand BuildRowCommand(const QString& programFolder, const RowCommandParts& row) {
    QString options = AppendTrimOptions(row.options, row.startTime, row.stopTime);
    if (row.hdr == QLatin1String("PQ") || row.hdr == QLatin1String("HLG"))
        options += QStringLiteral(" -tonemap ") + row.hdr.toLower();
    options = ApplyAspectMode(row.videoSize, options, row.aspectMode);
    return BuildConvertCommand(programFolder, row.inputPath, options,
                               LevelOption(options, row.videoSize, row.frameRate), row.outputPath);
}

ExpectedSpan ExpectedSpanOf(const QString& durationSecs, const QStringList& arguments) {
    ExpectedSpan span;
    span.start = TimeValue(LastSwitchValue(arguments, {"-ss"}));
    const double probed = RowDuration(0, durationSecs);
    const double rest = probed - span.start;
    for (const QString& word : arguments)
        if (kOwnEnds.contains(word))
            return span;
    if (probed <= 0 || rest <= 0)
        return span;
    const QString limit = LastSwitchValue(arguments, {"-t"});
    span.length = limit.isEmpty() ? rest : std::min(TimeValue(limit), rest);
    return span;
}

bool EndedShort(double reached, double expected) {
    return reached > 0 && expected > 0 && expected - reached > std::max(2.0, expected * 0.02);
}

void CapturedOutput::Append(const QString& chunk, bool progressLine) {
    if (m_collecting) {
        m_head += chunk;
        if (progressLine)
            m_collecting = false;
        return;
    }
    m_tail.append(chunk);
    m_tailSize += chunk.size();
    while (m_tailSize > m_tailLimit && m_tail.size() > 1) {
        m_tailSize -= m_tail.first().size();
        m_tail.removeFirst();
        m_dropped = true;
    }
}

QString CapturedOutput::Text() const {
    QString text = m_head;
    if (m_dropped)
        text += QStringLiteral("...\r\n");
    for (const QString& chunk : m_tail)
        text += chunk;
    return text;
}

ConversionRun::ConversionRun(IConversionHost* host, QObject* parent)
    : QObject(parent), m_host(host) {}

ConversionRun::~ConversionRun() {
    Stop();
    std::lock_guard lock(m_threadLock);
    if (m_thread.joinable())
        m_thread.join();
}

bool ConversionRun::Start(bool selectedOnly) {
    return Start(selectedOnly, ConversionSettings::FromGlobals());
}

bool ConversionRun::Start(bool selectedOnly, const ConversionSettings& settings) {
    bool expected = false;
    if (!m_bConverting.compare_exchange_strong(expected, true))
        return false;
    std::lock_guard lock(m_threadLock);
    if (m_thread.joinable()) // the last run has ended; its thread is leaving
        m_thread.join();
    m_settings = settings;
    m_bSelectedOnly = selectedOnly;
    m_bStopRequested = false;
    {
        std::lock_guard encoderLock(m_encoderLock);
        m_probeCancel = std::make_shared<ProbeCancel>();
    }
    m_thread = std::thread([this] { RunConversion(); });
    return true;
}

void ConversionRun::Stop() {
    if (!m_bConverting.load())
        return;
    // The flag first, so the row that the kill ends is seen as stopped, never as failed.
    m_bStopRequested = true;
    std::shared_ptr<ProbeCancel> probes;
    {
        std::lock_guard lock(m_encoderLock);
        probes = m_probeCancel;
    }
    if (probes)
        probes->CancelAll();
    if (auto process = TakeEncoder())
        process->Kill();
}

void ConversionRun::Join() {
    {
        QEventLoop loop;
        connect(this, &ConversionRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        if (m_bConverting.load())
            loop.exec();
    }
    std::lock_guard lock(m_threadLock);
    if (m_thread.joinable())
        m_thread.join();
}

void ConversionRun::SetEncoder(std::shared_ptr<platform::Process> process) {
    std::shared_ptr<platform::Process> late;
    {
        std::lock_guard lock(m_encoderLock);
        // A stop that came between the start and now found no encoder to end: end it here.
        if (m_bStopRequested.load())
            late = std::move(process);
        else
            m_encoder = std::move(process);
    }
    if (late)
        late->Kill();
}

std::shared_ptr<platform::Process> ConversionRun::TakeEncoder() {
    std::lock_guard lock(m_encoderLock);
    return std::exchange(m_encoder, nullptr);
}

TaskPtr ConversionRun::FindRowTask(int row, TaskId* id) const {
    *id = m_host->GetRowTaskId(row);
    return *id ? g_TaskMap.Lookup(*id) : nullptr;
}

void ConversionRun::RunConversion() {
    std::shared_ptr<ProbeCancel> probes;
    {
        std::lock_guard lock(m_encoderLock);
        probes = m_probeCancel;
    }
    try {
        m_host->StopPreviewAndApplyTrim();
        double total = 0;
        QSet<TaskId> counted;
        const bool ended = !CountRunTotal(
            m_host, m_bSelectedOnly.load(),
            [this](int row, TaskId* id) { return FindRowTask(row, id); }, m_settings, probes.get(),
            m_bStopRequested, &total, &counted);
        m_host->SetOverallProgress(0);
        if (!ended)
            ConvertRows(total, counted, probes.get());
    } catch (const std::exception&) {
        m_host->ShowMessage(m_settings.Text(QStringLiteral("@10"), m_settings.libraryError));
    }

    m_host->SetOverallProgress(0);
    m_bConverting = false;
    emit finished();
}

void ConversionRun::ConvertRows(double total, const QSet<TaskId>& counted, ProbeCancel* probes) {
    IConversionHost* host = m_host;
    const bool selectedOnly = m_bSelectedOnly.load();
    bool reconvertAll = false;
    double done = 0;
    int lastOverall = 0;
    bool endedEarly = false;
    QSet<QString> cleanedFolders;
    FolderFailures folderFailures;
    for (int row = 0;; ++row) {
        // The row as the list shows it now (rows may come and go during the run), in one call.
        bool inList = false, wanted = false;
        TaskId id = 0;
        QString status;
        host->InOneCall([&] {
            inList = row < host->GetRowCount();
            wanted = inList && (!selectedOnly || host->IsRowSelected(row));
            if (wanted) {
                id = host->GetRowTaskId(row);
                status = host->GetRowText(row, COL_STATUS);
            }
        });
        if (!inList)
            break;
        if (!wanted)
            continue;
        if (m_bStopRequested.load()) {
            endedEarly = true;
            break;
        }
        TaskPtr task = id ? g_TaskMap.Lookup(id) : nullptr;
        if (!task)
            continue;
        // Rows added or selected during the run may not have been probed yet; the counted ones
        // were, and one the probe found no duration in would only take as long again.
        if (!counted.contains(id) &&
            (!CheckRunProfiles(host, {{id, task}}, m_settings) ||
             !ProbeRunTasks(host, {{id, task}}, m_settings, probes, m_bStopRequested))) {
            endedEarly = true;
            break;
        }
        const RowJob job = TakeRowJob(task);
        const double rowDuration =
            RowDuration(job.nTrimDuration, job.szDurationSecs, job.nStartTime);
        if (!ConvertAgain(host, m_settings, status, job.szInputPath, &reconvertAll)) {
            total -= rowDuration;
            continue;
        }

        QString outputPath;
        QString options;
        QString why;
        if (!ChooseRowOutput(host, row, id, job, &outputPath, &options, &why)) {
            // Said once for the run, whatever the number of rows that write there.
            folderFailures.Add(outputPath, why);
            MarkRowFailed(host, row, job.szInputPath);
            done += rowDuration;
            if (total > 0)
                MoveOverallBar(host, int(done * 100 / total), &lastOverall);
            continue;
        }
        const RowCommandParts parts = RowParts(job, outputPath, options, m_settings);
        if (m_settings.runMode == QLatin1String("PRINT_CMD_NO_RUN")) {
            WriteRunLog(BuildRowCommand(m_settings.programFolder, parts).text);
            continue;
        }
        // Partial files that a program or an encoder which died left in the folder go first.
        const QString folder = QFileInfo(parts.outputPath).absolutePath();
        if (!cleanedFolders.contains(folder)) {
            cleanedFolders.insert(folder);
            RemoveStalePartialOutputs(folder);
        }
        const RowRun run{row,         id, parts.inputPath, parts.outputPath, job.szDurationSecs,
                         rowDuration, {}};
        if (!ConvertRow(run, parts, done, total)) {
            endedEarly = true;
            break;
        }
        done += rowDuration;
        // The bar shows the rows done, so it reaches 100 with the last one.
        if (total > 0)
            MoveOverallBar(host, int(done * 100 / total), &lastOverall);
    }
    // Counted rows that were unselected meanwhile never add to the rows done: a run that went
    // through every row still ends full.
    if (!endedEarly && done > 0 && total > 0)
        MoveOverallBar(host, 100, &lastOverall);
    if (!folderFailures.IsEmpty())
        host->ShowMessage(folderFailures.Text(m_settings.folderFailed, m_settings.moreFolders));
}

bool ConversionRun::ConvertRow(RowRun run, const RowCommandParts& parts, double done,
                               double total) {
    IConversionHost* host = m_host;
    const int row = run.row;
    // A source swapped for a pipe or a device since it was read would hold up the run.
    if (platform::KindOfFile(run.inputPath) == platform::FileKind::Other) {
        CapturedOutput why;
        why.Append(SubstituteText(m_settings.Why().notPlainFile,
                                  {platform::ReadableFileName(run.inputPath)}) +
                       QStringLiteral("\r\n"),
                   false);
        FinishRow(row, RowOutcome::Failed, run.inputPath, run.outputPath,
                  BuildRowCommand(m_settings.programFolder, parts).text, why);
        return true;
    }
    const QString startText =
        QStringLiteral("Converting \"%1\" to \"%2\"... ").arg(run.inputPath, run.outputPath);
    host->InOneCall([&] {
        host->SetStatusText(startText, startText);
        host->SetRowColor(row, kRowColorConverting);
        host->StartRowProgress(row);
        host->SetRowStatus(row, QString());
    });

    PartialOutput partial;
    QString error;
    CapturedOutput captured;
    if (!partial.Create(run.outputPath, &error)) { // a folder it may not write into
        const QString text = BuildRowCommand(m_settings.programFolder, parts).text;
        WriteRunLog(text);
        captured.Append(SubstituteText(m_settings.Why().cannotCreate, {run.outputPath, error}) +
                            QStringLiteral("\r\n"),
                        false);
        host->InOneCall([&] {
            FinishRow(row, RowOutcome::Failed, run.inputPath, run.outputPath, text, captured);
        });
        return true;
    }
    RowCommandParts toPartial = parts;
    toPartial.outputPath = partial.Path();
    const ConvertCommand command = BuildRowCommand(m_settings.programFolder, toPartial);
    WriteRunLog(command.text);
    run.expected = ExpectedSpanOf(run.durationSecs, command.arguments);

    auto process = std::make_shared<platform::Process>();
    const QString program = m_settings.programFolder + kEncoderName;
    if (!process->Start(program, command.arguments,
                        platform::Process::PriorityFromLevel(m_settings.processLevel))) {
        host->EndRowProgress(row);
        host->ShowMessage(QStringLiteral("Cannot start the encoder \"%1\": %2")
                              .arg(program, process->ErrorString()));
        return false;
    }
    SetEncoder(process);

    EncoderReport report;
    ShowRowProgress(*process, row, run.rowDuration, done, total, &captured, &report);

    // Taken in one step: a stop from now on finds no encoder to end, and needs none.
    TakeEncoder();
    if (!process->Wait(kEndGraceMs)) {
        process->Kill(); // the output has closed but the encoder does not end
        process->Wait();
    }
    QString outputPath = run.outputPath;
    QString reason;
    const RowOutcome outcome = JudgeRow(run, *process, report, partial, &outputPath, &reason);
    if (!reason.isEmpty())
        captured.Append(reason + QStringLiteral("\r\n"), false);
    // The row's bar, colour, sound, status and message at once (and the report, when it failed).
    host->InOneCall(
        [&] { FinishRow(row, outcome, run.inputPath, outputPath, command.text, captured); });
    return true;
}

ConversionRun::RowOutcome ConversionRun::JudgeRow(const RowRun& run, platform::Process& process,
                                                  const EncoderReport& report,
                                                  PartialOutput& partial, QString* outputPath,
                                                  QString* reason) {
    // Only an encoder that ran to its end and said so made a whole file; a stop that came
    // after that still leaves the row completed. An encoder can also end well and have written
    // nothing (a broken one, nothing to convert), or stop early on a source cut short whose
    // length it was told (a partial download): no success either.
    const bool exitedOk = process.Exited() && process.ExitCode() == 0;
    // Read from the open file: a folder moved meanwhile took it along.
    const bool wroteOutput = partial.Size() > 0;
    const bool folderGone = partial.FolderGone();
    // The last progress time trails the output by the frames the video encoder holds back:
    // with pictures seconds apart (a slide show) by seconds. Only what the file holds is
    // conclusive; it is read back only when the progress looks short.
    double endedAt = -1;
    if (exitedOk && wroteOutput && !folderGone && !report.LengthEstimated() &&
        EndedShort(report.ReachedSeconds(), run.expected.length)) {
        const double written = WrittenSeconds(partial.Path());
        if (EndedShort(std::max(report.ReachedSeconds(), written), run.expected.length))
            endedAt = written > 0 ? written : report.ReachedSeconds();
    }
    const bool cutShort = endedAt >= 0;
    if (exitedOk && wroteOutput && !cutShort && !folderGone) {
        QString error;
        if (partial.Commit(run.outputPath, outputPath, &error)) {
            NoteOutputName(run, *outputPath);
            return RowOutcome::Completed;
        }
        *reason = SubstituteText(m_settings.Why().cannotName, {run.outputPath, error});
        return RowOutcome::Failed;
    }
    if (m_bStopRequested.load())
        return RowOutcome::Stopped;
    if (folderGone) { // the file it wrote went along, and is removed where it is now
        *reason = SubstituteText(m_settings.Why().folderGone, {QFileInfo(run.outputPath).path()});
        return RowOutcome::Failed;
    }
    if (!wroteOutput)
        *reason = SubstituteText(m_settings.Why().noOutput, {run.outputPath});
    const QString why =
        FailureReason(process, report, endedAt, run.expected, run.inputPath, m_settings.Why());
    if (!why.isEmpty())
        *reason = reason->isEmpty() ? why : *reason + QStringLiteral("\r\n") + why;
    return RowOutcome::Failed;
}

void ConversionRun::NoteOutputName(const RowRun& run, const QString& outputPath) {
    if (outputPath == run.outputPath)
        return;
    g_TaskMap.Change(run.id, [&](TaskRecord& task) { task.szOutputPath = outputPath; });
    m_host->SetRowOutput(run.row, outputPath);
}

void ConversionRun::ShowRowProgress(platform::Process& process, int row, double rowDuration,
                                    double done, double total, CapturedOutput* captured,
                                    EncoderReport* report) {
    IConversionHost* host = m_host;
    AnsiStreamDecoder decoder;
    int lastRowPercent = 0;
    int lastOverall = 0;
    bool seeking = true;
    bool seekingShown = false;
    for (;;) {
        const QByteArray bytes = process.Read(kReadChunk);
        if (bytes.isEmpty())
            break;
        const QString text = decoder.Decode(bytes);
        report->Feed(text);
        const QString chunk = text + QStringLiteral("\r\n");
        double seconds = 0;
        const bool progress = ParseProgressSeconds(chunk, &seconds);
        captured->Append(chunk, progress);
        // Without a known duration no percentage can be right: the bars stay as they are.
        if (!progress || rowDuration <= 0)
            continue;
        // A source longer than its probe said: the bars wait at the end of the row.
        seconds = std::min(seconds, rowDuration);
        const int rowPercent = int(seconds * 100 / rowDuration);
        if (rowPercent == lastRowPercent)
            continue;
        lastRowPercent = rowPercent;
        const int overall = total > 0 ? int((seconds + done) * 100 / total) : 0;
        if ((overall > 100 || overall < 0) && seeking) {
            if (!seekingShown) {
                seekingShown = true;
                host->InOneCall([&] {
                    host->SetStatusText(QStringLiteral("seeking..."));
                    host->SetRowStatus(row, QStringLiteral("seeking..."));
                });
            }
            continue;
        }
        host->InOneCall([&] {
            host->SetStatusText(chunk);
            host->SetRowProgress(row, rowPercent);
            if (MoveOverallBar(host, overall, &lastOverall))
                seeking = false;
        });
    }
    report->Finish();
}

void ConversionRun::FinishRow(int row, RowOutcome outcome, const QString& inputPath,
                              const QString& outputPath, const QString& commandText,
                              const CapturedOutput& captured) {
    IConversionHost* host = m_host;
    host->EndRowProgress(row);
    QString message;
    switch (outcome) {
    case RowOutcome::Completed:
        host->SetRowColor(row, kRowColorCompleted);
        host->Beep(IConversionHost::SoundAsterisk);
        host->SetRowStatus(row, QStringLiteral("Completed"));
        message = QStringLiteral("Converted  to \"%1\" ok!\r\n").arg(outputPath);
        break;
    case RowOutcome::Stopped:
        host->SetRowColor(row, kRowColorFailed);
        host->Beep(IConversionHost::SoundExclamation);
        host->SetRowStatus(row, QStringLiteral("Stoped"));
        message = QStringLiteral("%1 Stop Converting \"%2\" !\r\n")
                      .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), inputPath);
        break;
    case RowOutcome::Failed:
        host->SetRowColor(row, kRowColorFailed);
        host->Beep(IConversionHost::SoundHand);
        host->ShowErrorReport(commandText, captured.Text(), inputPath);
        host->SetRowStatus(row, QStringLiteral("Failed"));
        message = RowFailedText(inputPath);
        break;
    }
    host->SetStatusText(message);
}
