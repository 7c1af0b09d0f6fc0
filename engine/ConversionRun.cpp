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
#include <cmath>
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

// The frame an output gets: the options' "-s" with the bars around it, else the source's size
// ("WxH ..."). Counted wide: a size or bars typed as the largest number must not overflow.
bool OutputFrame(const QStringList& words, const QString& sourceSize, qint64* width,
                 qint64* height) {
    const QString size = LastSwitchValue(words, {"-s"});
    int w = 0, h = 0;
    if (!ReadFrameSize(size.isEmpty() ? sourceSize : size, &w, &h))
        return false;
    *width = w;
    *height = h;
    if (!size.isEmpty()) { // bars are added around the size
        auto pad = [&words](const char* name) {
            return qint64(std::max(0, LeadingInt(LastSwitchValue(words, {name}))));
        };
        *width += pad("-padleft") + pad("-padright");
        *height += pad("-padtop") + pad("-padbottom");
    }
    return true;
}

// The duration of a task's row (see RowDuration).
double TaskRowDuration(const TaskRecord& task) {
    return RowDuration(task.nTrimDuration,
                       task.pMediaInfo ? task.pMediaInfo->szDurationSecs : QString(),
                       task.nStartTime);
}

// Probes those of the run's tasks that have no duration yet, all at once (beside the
// background batch, never a second time), and says in the status bar that the run is reading
// the files. False when the run must end: a stop, or a source the encoder said nothing about
// (after its message).
bool ProbeRunTasks(IConversionHost* host, const QList<TaskId>& tasks,
                   const ConversionSettings& settings, ProbeCancel* cancel,
                   const std::atomic<bool>& stopRequested) {
    QList<TaskId> unprobed;
    for (const TaskId id : tasks) {
        const std::optional<TaskRecord> task = g_TaskMap.Snapshot(id);
        if (task && !(task->pMediaInfo && task->pMediaInfo->HasDuration()))
            unprobed << id;
    }
    if (unprobed.isEmpty())
        return true;
    const QString reading = settings.Text(QStringLiteral("@252"), settings.readingFiles);
    host->SetStatusText(reading);
    QElapsedTimer shown;
    shown.start();
    const bool finished = ProbeTasks(unprobed, cancel, [&](int left, int total) {
        // A count now and then: the window need not paint every probe.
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
    for (const TaskId id : tasks) {
        const std::optional<TaskRecord> t = g_TaskMap.Snapshot(id);
        const bool noOutput =
            t && t->pMediaInfo && !t->pMediaInfo->HasDuration() && t->pMediaInfo->bNoOutput;
        if (noOutput) {
            QString cause = t->pMediaInfo->szEncoderError;
            const QString path = t->szInputPath;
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
bool CheckRunProfiles(IConversionHost* host, const QList<TaskId>& tasks,
                      const ConversionSettings& settings) {
    if (settings.profileErrors.isEmpty())
        return true;
    for (const TaskId id : tasks) {
        const std::optional<TaskRecord> t = g_TaskMap.Snapshot(id);
        if (!t)
            continue;
        // As ChooseRowOutput decides: only a row with an output of its own uses its set.
        const bool global = t->bUseGlobal != 0 || t->szOutputPath.isEmpty();
        const QString name = global ? settings.globalProfile : t->szProfileName;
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
bool CountRunTotal(IConversionHost* host, bool selectedOnly, const ConversionSettings& settings,
                   ProbeCancel* cancel, const std::atomic<bool>& stopRequested, double* total,
                   QSet<TaskId>* counted) {
    if (stopRequested) // stopped before the rows were counted
        return false;
    // Each step passes over a task that has gone meanwhile.
    const QList<TaskId> tasks = g_TaskMap.ListOrder(selectedOnly);
    if (!CheckRunProfiles(host, tasks, settings) ||
        !ProbeRunTasks(host, tasks, settings, cancel, stopRequested))
        return false;
    for (const TaskId id : tasks) {
        if (const std::optional<TaskRecord> task = g_TaskMap.Snapshot(id)) {
            *total += TaskRowDuration(*task);
            counted->insert(id);
        }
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

// A completed task is converted again only when the user agrees; an OK counts for every later
// completed row of the run (*reconvertAll). False when the row is to be skipped.
bool ConvertAgain(IConversionHost* host, const ConversionSettings& settings, TaskStatus status,
                  const QString& inputPath, bool* reconvertAll) {
    if (*reconvertAll || status != TaskStatus::Completed)
        return true;
    const QString question =
        SubstituteText(settings.Text(QStringLiteral("@9"), settings.askReconvert), {inputPath});
    if (host->ShowMessage(question, IConversionHost::ButtonsOkCancel) != IConversionHost::AnswerOk)
        return false;
    *reconvertAll = true;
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

// The status bar's line for a row that failed.
QString RowFailedText(const QString& inputPath) {
    return QStringLiteral("Converting \"%1\" Failed!\r\n").arg(inputPath);
}

// What the row's command is made from once its output and options are chosen.
RowCommandParts RowParts(const TaskRecord& job, const RowOutput& output,
                         const ConversionSettings& settings) {
    const MediaInfoRecord none;
    const MediaInfoRecord& info = job.pMediaInfo ? *job.pMediaInfo : none;
    return {LeftTrimmed(job.szInputPath),
            LeftTrimmed(output.path),
            output.options,
            job.nStartTime,
            job.nStopTime,
            info.szVideoSize,
            info.szFrameRate,
            job.bUseGlobal == 1 ? settings.globalAspectMode : job.nAspectMode,
            info.szVideoHdr,
            info.szVideoColours};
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
    qint64 fullWidth = 0, fullHeight = 0;
    if (!OutputFrame(words, sourceSize, &fullWidth, &fullHeight))
        return QString();
    const QString rate = LastSwitchValue(words, {"-r"});
    const double fps = ReadFrameRate(rate.isEmpty() ? sourceRate : rate);
    const qint64 mbWidth = (fullWidth + 15) / 16, mbHeight = (fullHeight + 15) / 16;
    if (!(fps > 0) || mbWidth > 56 || mbHeight > 56 || mbWidth * mbHeight > 396 ||
        mbWidth * mbHeight * fps > 11880)
        return QString();
    return QStringLiteral(" -level 13 ");
}

QString ColourOption(const QString& options, const QString& sourceSize, const QString& colours,
                     const QString& hdr) {
    const QStringList words = OptionArguments(options);
    const QString codec = LastSwitchValue(words, {"-vcodec", "-c:v", "-codec:v"});
    const QStringList source = colours.split(u' ', Qt::SkipEmptyParts);
    if (codec.isEmpty() || codec == QLatin1String("copy") || source.isEmpty())
        return QString();
    QString target;
    if (codec == QLatin1String("mjpeg")) {
        target = QStringLiteral("bt601");
    } else {
        qint64 width = 0, height = 0;
        if (!OutputFrame(words, sourceSize, &width, &height))
            return QString();
        // The encoder makes a frame of the source's size even by cutting, a given size by adding.
        const bool given = !LastSwitchValue(words, {"-s"}).isEmpty();
        width = given ? width + width % 2 : width - width % 2;
        height = given ? height + height % 2 : height - height % 2;
        target = width >= 1280 || height > 576 ? QStringLiteral("bt709") : QStringLiteral("bt601");
    }
    // An HDR source reaches the output mapped to SDR in BT.709.
    const bool mapped = hdr == QLatin1String("PQ") || hdr == QLatin1String("HLG");
    const QString matrix = mapped ? QStringLiteral("bt709") : source.value(0);
    const QString range = mapped ? QStringLiteral("tv") : source.value(1);
    if (matrix != QLatin1String("rgb") && range == QLatin1String("tv") && matrix == target)
        return QString();
    return QStringLiteral(" -colours %1:%2").arg(source.join(u','), target);
}

QString SourceRateOption(const QString& options, const QString& sourceRate) {
    const QString rate = LastSwitchValue(OptionArguments(options), {"-r"});
    const double wanted = ReadFrameRate(rate);
    const double source = ReadFrameRate(sourceRate);
    // "29.97 tbr" is 30000/1001 rounded.
    if (!(wanted > 0) || !(source > 0) || std::abs(wanted - source) <= source * 0.0005)
        return QString();
    const QString number = sourceRate.trimmed().section(u' ', 0, 0);
    return QStringLiteral(" -sourcerate ") + number;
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
    options += ColourOption(options, row.videoSize, row.colours, row.hdr) +
               SourceRateOption(options, row.frameRate);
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

void ConversionRun::RunConversion() {
    std::shared_ptr<ProbeCancel> probes;
    {
        std::lock_guard lock(m_encoderLock);
        probes = m_probeCancel;
    }
    try {
        double total = 0;
        QSet<TaskId> counted;
        const bool ended = !CountRunTotal(m_host, m_bSelectedOnly.load(), m_settings, probes.get(),
                                          m_bStopRequested, &total, &counted);
        m_host->SetOverallProgress(0);
        if (!ended)
            ConvertRows(total, counted, probes.get());
    } catch (const std::exception&) {
        // The row under way has no outcome: it shows as before it started.
        if (const TaskId id = std::exchange(m_currentId, 0))
            g_TaskMap.EndRun(id, TaskStatus::None);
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
    // The list as the window shows it now, row after row: rows may come, go or be selected
    // during the run; each is reached once.
    QSet<TaskId> seen;
    for (;;) {
        bool selected = false;
        const TaskId id = g_TaskMap.NextInList(seen, &selected);
        if (!id)
            break;
        seen.insert(id);
        if (selectedOnly && !selected)
            continue;
        if (m_bStopRequested.load()) {
            endedEarly = true;
            break;
        }
        // Rows added or selected during the run may not have been probed yet; the counted ones
        // were, and one the probe found no duration in would only take as long again.
        if (!counted.contains(id) &&
            (!CheckRunProfiles(host, {id}, m_settings) ||
             !ProbeRunTasks(host, {id}, m_settings, probes, m_bStopRequested))) {
            endedEarly = true;
            break;
        }
        const std::optional<TaskRecord> job = g_TaskMap.SnapshotForRun(id);
        if (!job)
            continue;
        const double rowDuration = TaskRowDuration(*job);
        if (!ConvertAgain(host, m_settings, job->runState.status, job->szInputPath,
                          &reconvertAll)) {
            total -= rowDuration;
            continue;
        }

        RowOutput output;
        QString why;
        const bool chosen = m_outputRule ? m_outputRule(*job, &output, &why)
                                         : ChooseRowOutput(*job, g_TaskMap.GlobalRow(), &output, &why);
        if (!chosen) {
            // Said once for the run, whatever the number of rows that write there.
            folderFailures.Add(output.path, why);
            g_TaskMap.EndRun(id, TaskStatus::Failed, {}, why);
            host->SetStatusText(RowFailedText(job->szInputPath));
            done += rowDuration;
            if (total > 0)
                MoveOverallBar(host, int(done * 100 / total), &lastOverall);
            continue;
        }
        const RowCommandParts parts = RowParts(*job, output, m_settings);
        if (m_settings.runMode == QLatin1String("PRINT_CMD_NO_RUN")) {
            g_TaskMap.StartRun(id, output, false);
            WriteRunLog(BuildRowCommand(m_settings.programFolder, parts).text);
            continue;
        }
        // Partial files that a program or an encoder which died left in the folder go first.
        const QString folder = QFileInfo(parts.outputPath).absolutePath();
        if (!cleanedFolders.contains(folder)) {
            cleanedFolders.insert(folder);
            RemoveStalePartialOutputs(folder);
        }
        const RowRun run{id, parts.inputPath, parts.outputPath, job->pMediaInfo
                                                                    ? job->pMediaInfo->szDurationSecs
                                                                    : QString(),
                         rowDuration, {}};
        m_currentId = id;
        g_TaskMap.StartRun(id, output);
        const bool started = ConvertRow(run, parts, done, total);
        m_currentId = 0;
        if (!started) {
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

bool ConversionRun::ConvertRow(const RowRun& run, const RowCommandParts& parts, double done,
                               double total) {
    IConversionHost* host = m_host;
    // A source swapped for a pipe or a device since it was read would hold up the run.
    if (platform::KindOfFile(run.inputPath) == platform::FileKind::Other) {
        CapturedOutput why;
        const QString reason = SubstituteText(m_settings.Why().notPlainFile,
                                              {platform::ReadableFileName(run.inputPath)});
        why.Append(reason + QStringLiteral("\r\n"), false);
        FinishRow(run, RowOutcome::Failed, run.outputPath, reason,
                  BuildRowCommand(m_settings.programFolder, parts).text, why);
        return true;
    }
    const QString startText =
        QStringLiteral("Converting \"%1\" to \"%2\"... ").arg(run.inputPath, run.outputPath);
    host->SetStatusText(startText, startText);

    PartialOutput partial;
    QString error;
    CapturedOutput captured;
    if (!partial.Create(run.outputPath, &error)) { // a folder it may not write into
        const QString text = BuildRowCommand(m_settings.programFolder, parts).text;
        WriteRunLog(text);
        const QString reason =
            SubstituteText(m_settings.Why().cannotCreate, {run.outputPath, error});
        captured.Append(reason + QStringLiteral("\r\n"), false);
        FinishRow(run, RowOutcome::Failed, run.outputPath, reason, text, captured);
        return true;
    }
    RowCommandParts toPartial = parts;
    toPartial.outputPath = partial.Path();
    const ConvertCommand command = BuildRowCommand(m_settings.programFolder, toPartial);
    WriteRunLog(command.text);
    RowRun judged = run;
    judged.expected = ExpectedSpanOf(run.durationSecs, command.arguments);

    auto process = std::make_shared<platform::Process>();
    const QString program = m_settings.programFolder + kEncoderName;
    if (!process->Start(program, command.arguments,
                        platform::Process::PriorityFromLevel(m_settings.processLevel))) {
        g_TaskMap.EndRun(run.id, TaskStatus::None);
        host->ShowMessage(QStringLiteral("Cannot start the encoder \"%1\": %2")
                              .arg(program, process->ErrorString()));
        return false;
    }
    SetEncoder(process);

    EncoderReport report;
    ShowRowProgress(*process, run.id, run.rowDuration, done, total, &captured, &report);

    // Taken in one step: a stop from now on finds no encoder to end, and needs none.
    TakeEncoder();
    if (!process->Wait(kEndGraceMs)) {
        process->Kill(); // the output has closed but the encoder does not end
        process->Wait();
    }
    QString outputPath = run.outputPath;
    QString reason;
    const RowOutcome outcome = JudgeRow(judged, *process, report, partial, &outputPath, &reason);
    if (!reason.isEmpty())
        captured.Append(reason + QStringLiteral("\r\n"), false);
    FinishRow(run, outcome, outputPath, reason, command.text, captured);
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
    // Formats that hold subtitles take them from a source that holds nothing else: no success.
    if (exitedOk && wroteOutput && !cutShort && !folderGone && !report.SourceHasNothing()) {
        QString error;
        if (partial.Commit(run.outputPath, outputPath, &error))
            return RowOutcome::Completed;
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

void ConversionRun::ShowRowProgress(platform::Process& process, TaskId id, double rowDuration,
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
                host->SetStatusText(QStringLiteral("seeking..."));
                g_TaskMap.MarkSeeking(id);
            }
            continue;
        }
        host->SetStatusText(chunk);
        g_TaskMap.SetRunProgress(id, rowPercent);
        if (MoveOverallBar(host, overall, &lastOverall))
            seeking = false;
    }
    report->Finish();
}

void ConversionRun::FinishRow(const RowRun& run, RowOutcome outcome, const QString& outputPath,
                              const QString& reason, const QString& commandText,
                              const CapturedOutput& captured) {
    IConversionHost* host = m_host;
    QString message;
    switch (outcome) {
    case RowOutcome::Completed:
        g_TaskMap.EndRun(run.id, TaskStatus::Completed, outputPath);
        host->Beep(IConversionHost::SoundAsterisk);
        message = QStringLiteral("Converted  to \"%1\" ok!\r\n").arg(outputPath);
        break;
    case RowOutcome::Stopped:
        g_TaskMap.EndRun(run.id, TaskStatus::Stopped);
        host->Beep(IConversionHost::SoundExclamation);
        message = QStringLiteral("%1 Stop Converting \"%2\" !\r\n")
                      .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), run.inputPath);
        break;
    case RowOutcome::Failed:
        g_TaskMap.EndRun(run.id, TaskStatus::Failed, {}, reason);
        host->Beep(IConversionHost::SoundHand);
        host->ShowErrorReport(commandText, captured.Text(), run.inputPath);
        message = RowFailedText(run.inputPath);
        break;
    }
    host->SetStatusText(message);
}
