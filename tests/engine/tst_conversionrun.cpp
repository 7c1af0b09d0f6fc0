// The conversion run against the real encoder, with a window that only records what it is told.
#include "MediaCheck.h"
#include "ParamFixtures.h"
#include "TestSupport.h"

#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/ConversionRun.h"
#include "engine/MediaProbe.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ParamCell.h"
#include "engine/PartialOutput.h"
#include "engine/QueuedConversionHost.h"
#include "engine/RunLog.h"
#include "TaskStoreAccess.h"
#include "engine/TaskStore.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOptions = QStringLiteral(" -vcodec mpeg4 -s 160x120 -acodec mp2");

// What the list would show: each task's run state as the store announces it, and the run's
// own calls.
class RecordingHost : public IConversionHost {
public:
    struct Row {
        TaskId id = 0;
        QString status;
        bool selected = false;
        QList<int> percents;
        QString output; // the task's output as its row ended
        TaskStatus shown = TaskStatus::None;
    };
    struct Report {
        QString command, output, input;
    };

    mutable QMutex lock;
    QList<Row> rows;
    QList<int> overall;
    QStringList panes;
    QList<Sound> sounds;
    QList<Report> reports;
    QStringList messages;
    QStringList builtOutputs;
    int answer = AnswerOk;
    QString destFolder;
    QString options = kOptions;
    QString fixedOutput; // when set, every row on the global settings writes there
    std::function<void(RecordingHost&)> onRunStart; // at the run's first overall 0
    std::function<void(RecordingHost&, int)> onProgress;
    std::function<void(RecordingHost&, int)> onRowStart; // as a row's encoder is about to run
    QThread* guiThread = nullptr;                        // when set, every call must arrive on it
    bool offThread = false;

    RecordingHost() {
        g_TaskMap.SetRunStateListener([this](TaskId id) { OnRunState(id); });
        Publish();
    }
    ~RecordingHost() override { g_TaskMap.SetRunStateListener(nullptr); }

    void Note() {
        if (guiThread && QThread::currentThread() != guiThread)
            offThread = true;
    }

    // The rows' order and selection, as the window hands them to the store.
    void Publish() {
        QMutexLocker l(&lock);
        QList<TaskId> ids;
        QSet<TaskId> selected;
        for (const Row& row : std::as_const(rows)) {
            ids << row.id;
            if (row.selected)
                selected.insert(row.id);
        }
        g_TaskMap.SetListOrder(ids, selected);
    }

    // The rule the run writes by: rows on the global settings into destFolder (or
    // fixedOutput) with options; rows with an output of their own by the engine's rule.
    ConversionRun::OutputRule Rule() {
        return [this](const TaskRecord& task, RowOutput* out, QString* why) {
            if (task.bUseGlobal == 0 && !task.szOutputPath.isEmpty())
                return ChooseRowOutput(task, {}, out, why);
            QMutexLocker l(&lock);
            *out = {};
            if (fixedOutput.isEmpty() && !destFolder.isEmpty() &&
                MakeFolderPath(destFolder, why).isEmpty()) {
                out->path = destFolder;
                return false;
            }
            out->path = fixedOutput.isEmpty()
                            ? MakeUniqueFileName(destFolder +
                                                 QFileInfo(task.szInputPath).completeBaseName() +
                                                 QStringLiteral(".avi"))
                            : fixedOutput;
            out->options = options;
            builtOutputs.append(out->path);
            return true;
        };
    }

    // A task's run state, announced on the thread that changed it.
    void OnRunState(TaskId id) {
        const TaskRunState state = g_TaskMap.RunState(id);
        const std::optional<TaskRecord> task = g_TaskMap.Snapshot(id);
        std::function<void(RecordingHost&, int)> hook;
        int index = -1;
        {
            QMutexLocker l(&lock);
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].id == id)
                    index = int(i);
            if (index < 0)
                return;
            Row& row = rows[index];
            switch (state.status) {
            case TaskStatus::Converting:
                if (row.shown != TaskStatus::Converting) {
                    row.percents.append(0);
                    row.status.clear();
                    hook = onRowStart;
                } else if (row.percents.isEmpty() || row.percents.last() != state.percent) {
                    row.percents.append(state.percent);
                    hook = onProgress;
                }
                break;
            case TaskStatus::Seeking:
                row.status = QStringLiteral("seeking...");
                break;
            case TaskStatus::Completed:
                row.status = QStringLiteral("Completed");
                break;
            case TaskStatus::Failed:
                row.status = QStringLiteral("Failed");
                break;
            case TaskStatus::Stopped:
                row.status = QStringLiteral("Stoped");
                break;
            case TaskStatus::None:
            case TaskStatus::Reading:
                break;
            }
            row.shown = state.status;
            if (task)
                row.output = task->szOutputPath;
        }
        if (hook)
            hook(*this, index);
    }

    // A row as a finished earlier run left it.
    void SetStatus(int row, TaskStatus status) {
        TaskId id = 0;
        {
            QMutexLocker l(&lock);
            id = rows[row].id;
        }
        g_TaskMap.EndRun(id, status);
    }

    void SetStatusText(const QString& text, const QString&) override {
        QMutexLocker l(&lock);
        Note();
        panes.append(text);
    }
    void SetOverallProgress(int percent) override {
        std::function<void(RecordingHost&)> hook;
        {
            QMutexLocker l(&lock);
            Note();
            if (overall.isEmpty())
                hook = std::exchange(onRunStart, nullptr);
            overall.append(percent);
        }
        if (hook) {
            hook(*this);
            Publish();
        }
    }
    int ShowMessage(const QString& text, int) override {
        QMutexLocker l(&lock);
        Note();
        messages.append(text);
        return answer;
    }
    void Beep(Sound sound) override {
        QMutexLocker l(&lock);
        Note();
        sounds.append(sound);
    }
    void ShowErrorReport(const QString& command, const QString& output,
                         const QString& input) override {
        QMutexLocker l(&lock);
        Note();
        reports.append({command, output, input});
    }

    void AddRow(TaskId id, bool selected = false) {
        {
            QMutexLocker l(&lock);
            rows.append({id, {}, selected, {}, {}});
        }
        Publish();
    }
};

TaskId AddTask(const QString& input, int start = 0, int stop = 0, int useGlobal = 1,
               const QString& output = {}) {
    auto task = std::make_shared<TaskRecord>();
    task->szInputPath = input;
    task->szOutputPath = output;
    task->bUseGlobal = useGlobal;
    task->nStartTime = start;
    task->nStopTime = stop;
    task->nTrimDuration = stop > 0 ? stop - start : 0;
    return RawMap().Add(task);
}

ConversionSettings Settings(const QString& runMode = {}) {
    ConversionSettings s;
    s.programFolder = testsupport::ProgramFolder();
    s.runMode = runMode;
    s.askReconvert = QStringLiteral("Convert %s again?");
    s.libraryError = QStringLiteral("library error");
    s.folderFailed = QStringLiteral("%s (%s)");
    s.moreFolders = QStringLiteral("%s more");
    // The report's last line in the words the user reads.
    const QString english = testsupport::ProgramFolder() + QStringLiteral("Lang/English.ini");
    s.why = FailureTexts::Read([&english](const QString& key) {
        return platform::GetPrivateProfileString(QStringLiteral("LANG"), key, {}, english);
    });
    return s;
}

// The last line of an error report: why the row failed.
QString LastLine(const QString& output) {
    const QStringList lines =
        output.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Every file in folder, hidden ones included.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Converts one source into output and returns; the body of the child process that the kill
// test ends with SIGKILL half-way (job: "source\noutput").
int RunChildRow(const QString& job) {
    testsupport::UseTemporaryUserFolder();
    const QStringList parts = job.split(u'\n');
    if (parts.size() != 2)
        return 2;
    RecordingHost host;
    host.fixedOutput = parts[1];
    host.AddRow(AddTask(parts[0]));
    ConversionRun run(&host);
    run.SetOutputRule(host.Rule());
    if (!run.Start(false, Settings()))
        return 3;
    run.Join();
    return 0;
}

MediaInfoRecord ProbeBack(const QString& path) {
    MediaInfoRecord info;
    ParseMediaInfo(ProbeMedia(path, QStringLiteral("-i ")), info);
    return info;
}

// Processes whose command line names text (a leftover encoder would).
int ProcessesNaming(const QString& text) {
    int count = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        bool ok = false;
        pid.toInt(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8()))
            ++count;
    }
    return count;
}

QString ReadRunLog(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringDecoder decode(QStringDecoder::Utf16LE);
    return QString(decode(f.readAll()));
}

} // namespace

class TestConversionRun : public QObject {
    Q_OBJECT

    // Runs every row of host to its end with the run log on; the log's text.
    QString RunLogged(RecordingHost& host, const ConversionSettings& settings = Settings()) {
        const QString log = m_dir.filePath(QStringLiteral("run-%1.log").arg(++m_logs));
        SetRunLogTarget(log, QStringLiteral("DEBUG_PRINT_CMD"));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        const bool started = run.Start(false, settings);
        run.Join();
        SetRunLogTarget({}, {});
        return started ? ReadRunLog(log) : QStringLiteral("not started");
    }

    // A raw video stream: its probe finds no duration in it (an empty path when it does).
    QString RawStream() {
        const QString raw = m_dir.filePath(QStringLiteral("src/raw.m2v"));
        if (!QFileInfo::exists(raw) &&
            !testsupport::MakeClip(
                raw, 2.0, QStringLiteral("320x240"),
                {QStringLiteral("-an"), QStringLiteral("-f"), QStringLiteral("mpeg2video")}))
            return {};
        return ProbeBack(raw).HasDuration() ? QString() : raw;
    }

    // An ffmpeg that reads its source at the source's own pace; empty when it cannot be made.
    QString PacedEncoder() {
        const QString path = m_dir.filePath(QStringLiteral("paced-ffmpeg"));
        return testsupport::WriteScript(path, "#!/bin/sh\nexec '" KESRA_FFMPEG "' -re \"$@\"\n")
                   ? path
                   : QString();
    }

    // Runs host's rows as the window does: every call reaches the host on this thread, the one
    // of a window, while Join waits.
    void RunThroughWindowThread(RecordingHost& host) {
        host.guiThread = QThread::currentThread();
        QObject window;
        QueuedConversionHost queued(&window, &host);
        ConversionRun run(&queued);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QVERIFY(!run.IsConverting());
        QVERIFY(!host.offThread);
    }

    // Runs host's rows with ffmpeg replaced by the script fakeEncoder (none: the real one). The
    // real one probes the sources first: the fake one would tell a probe nothing.
    void RunWithEncoder(RecordingHost& host, const QByteArray& fakeEncoder) {
        for (const RecordingHost::Row& row : host.rows) {
            const TaskPtr task = RawMap().Lookup(row.id);
            task->pMediaInfo = std::make_shared<MediaInfoRecord>(ProbeBack(task->szInputPath));
        }
        const QString fake = m_dir.filePath(QStringLiteral("fake-ffmpeg"));
        if (!fakeEncoder.isEmpty()) {
            QVERIFY(testsupport::WriteScript(fake, fakeEncoder));
            qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(fake));
        }
        const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
    }

    // Sources whose length the probe can only guess (see untrimmedSourceConvertsWhole).
    static bool MakeGuessedLengthSource(const QString& kind, const QString& source) {
        auto ffmpeg = [](const QString& args, const QString& output) {
            return QProcess::execute(QStringLiteral(KESRA_FFMPEG),
                                     QStringLiteral("-v error -y ").append(args).split(u' ')
                                         << output) == 0;
        };
        // Loud, then silent (or the other way round): a length guessed from the first frames'
        // bit rate is short (long).
        const QString noise = QStringLiteral("-f lavfi -i anoisesrc=d=3:a=0.5 ");
        const QString silence = QStringLiteral("-f lavfi -i anullsrc=r=44100:cl=mono ");
        const QString join =
            QStringLiteral("-filter_complex [%1]atrim=0:3[s];%2concat=n=2:v=0:a=1 ");
        const QString loudThenSilent = noise + silence + join.arg(1).arg("[0][s]");
        const QString quietThenLoud = silence + noise + join.arg(0).arg("[s][1]");
        const QString mp3 = QStringLiteral("-c:a libmp3lame -q:a 0 -write_xing 0");
        const QString vob = QStringLiteral("-f lavfi -i testsrc=s=160x120:d=5:r=25 -f lavfi -i "
                                           "sine=d=5 -c:v mpeg2video -c:a mp2 -f vob");
        if (kind == QLatin1String("vbr.mp3"))
            return ffmpeg(loudThenSilent + mp3, source);
        if (kind == QLatin1String("quiet.mp3"))
            return ffmpeg(quietThenLoud + mp3, source);
        if (kind == QLatin1String("adts.aac"))
            return ffmpeg(loudThenSilent + QStringLiteral("-c:a aac -f adts"), source);
        // Two recordings joined with cat; the second one's time stamps start 100 s later.
        const QString offset = kind == QLatin1String("jump.vob")
                                   ? QStringLiteral(" -output_ts_offset 100")
                                   : QString();
        return ffmpeg(vob, source + ".1") && ffmpeg(vob + offset, source + ".2") &&
               testsupport::WriteBytes(source, testsupport::ReadBytes(source + ".1") +
                                                   testsupport::ReadBytes(source + ".2"));
    }

private slots:
    void initTestCase() {
        testsupport::UseTemporaryUserFolder();
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("src"))));
        m_clipA = m_dir.filePath(QStringLiteral("src/a clip.avi"));
        m_clipB = m_dir.filePath(QStringLiteral("src/-b.avi"));
        m_clipC = m_dir.filePath(QStringLiteral("src/c.avi"));
        m_long = m_dir.filePath(QStringLiteral("src/long.avi"));
        QVERIFY(testsupport::MakeClip(m_clipA, 2.0));
        QVERIFY(testsupport::MakeClip(m_clipB, 2.0));
        QVERIFY(testsupport::MakeClip(m_clipC, 5.0));
        QVERIFY(testsupport::MakeClip(m_long, 30.0));
    }

    void init() { RawMap().RemoveAll(); }

    // The bars run on what is converted: a trim to the end counts from its start.
    void rowDuration_data() {
        QTest::addColumn<int>("trimDuration");
        QTest::addColumn<QString>("durationSecs");
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("expected");
        QTest::newRow("untrimmed") << 0 << "60.0" << 0 << 60.0;
        QTest::newRow("trimmed 20-50") << 30 << "60.0" << 20 << 30.0;
        QTest::newRow("20 to the end") << -20 << "60.0" << 20 << 40.0;
        QTest::newRow("start past a short probe") << -20 << "10.0" << 20 << 10.0;
        QTest::newRow("not probed") << -20 << "" << 20 << 0.0;
    }
    void rowDuration() {
        QFETCH(int, trimDuration);
        QFETCH(QString, durationSecs);
        QFETCH(int, start);
        QFETCH(double, expected);
        QCOMPARE(RowDuration(trimDuration, durationSecs, start), expected);
    }

    void commandLineText_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("/p/rovezovav -y -i \"/in/a b.avi\" ");
        QTest::newRow("untrimmed: to the end, no -t")
            << " -vcodec mpeg4" << 0 << 0
            << head + " -vcodec mpeg4 -ss 0 -qmin 1 -qmax 51  -level 13  \"/o/x.avi\"";
        QTest::newRow("trimmed 10-70")
            << " -vcodec mpeg4" << 10 << 70
            << head + " -vcodec mpeg4 -ss 10 -t 60 -qmin 1 -qmax 51  -level 13  \"/o/x.avi\"";
        QTest::newRow("mpeg2video: no level")
            << " -vcodec mpeg2video" << 0 << 0
            << head + " -vcodec mpeg2video -ss 0 -qmin 1 -qmax 51  \"/o/x.avi\"";
        QTest::newRow("mpeg1video: no level")
            << " -vcodec mpeg1video" << 3 << 5
            << head + " -vcodec mpeg1video -ss 3 -t 2 -qmin 1 -qmax 51  \"/o/x.avi\"";
        QTest::newRow("start only")
            << "" << 5 << 0 << head + " -ss 5 -qmin 1 -qmax 51  -level 13  \"/o/x.avi\"";
    }
    void commandLineText() {
        QFETCH(QString, options);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(QString, expected);
        const QString withTrim = AppendTrimOptions(options, start, stop);
        const ConvertCommand command = BuildConvertCommand(
            QStringLiteral("/p/"), QStringLiteral("/in/a b.avi"), withTrim,
            LevelOption(withTrim, "320x240", "25 tbr"), QStringLiteral("/o/x.avi"));
        QCOMPARE(command.text, expected);
        // What runs is what the text says: the same pieces, one word each, -y included.
        QStringList words = expected.mid(expected.indexOf(QLatin1String("\" ")) + 2)
                                .split(u' ', Qt::SkipEmptyParts);
        words.removeLast();
        const QStringList& args = command.arguments;
        QCOMPARE(args.mid(3, args.size() - 4), words);
        QCOMPARE(args.first(3), (QStringList{"-y", "-i", "/in/a b.avi"}));
        QCOMPARE(args.last(), QStringLiteral("/o/x.avi"));
    }

    // An HDR source asks the encoder to map it to SDR; an SDR source's command is the same as
    // ever, with no word of it.
    void rowCommandHdr_data() {
        QTest::addColumn<QString>("hdr");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral(
            "/p/rovezovav -y -i \"/in/a.mp4\"  -vcodec mpeg4 -s 320x240 -aspect 1.333 -ss 0");
        const QString tail = QStringLiteral(" -qmin 1 -qmax 51  -level 13  \"/o/x.avi\"");
        QTest::newRow("SDR") << "" << head + tail;
        QTest::newRow("PQ") << "PQ" << head + " -tonemap pq" + tail;
        QTest::newRow("HLG") << "HLG" << head + " -tonemap hlg" + tail;
        QTest::newRow("a word the encoder did not give") << "HDR10+" << head + tail;
    }
    void rowCommandHdr() {
        QFETCH(QString, hdr);
        QFETCH(QString, expected);
        RowCommandParts parts{
            "/in/a.mp4", "/o/x.avi", " -vcodec mpeg4 -s 320x240", 0, 0, "320x240", "25 tbr", 1,
            hdr,         {}};
        const ConvertCommand command = BuildRowCommand(QStringLiteral("/p/"), parts);
        QCOMPARE(command.text, expected);
        QCOMPARE(command.arguments.contains(QStringLiteral("-tonemap")),
                 expected.contains("-tonemap"));
    }

    // The encoder is told the source's colours where a player would show the output's
    // otherwise: the matrix players assume for the output (by its frame with the bars, BT.601
    // for Motion JPEG) differs from the source's, or the source is full-range or RGB. A source
    // whose colours come out right as they are keeps its command.
    void colourOption_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("sourceSize");
        QTest::addColumn<QString>("colours");
        QTest::addColumn<QString>("hdr");
        QTest::addColumn<QString>("expected");
        const QString tagged709 = QStringLiteral("bt709 tv bt709/bt709/bt709");
        const QString untaggedSd = QStringLiteral("bt601 tv unknown/unknown/unknown");
        QTest::newRow("HD BT.709 into MPEG-1's frame with bars")
            << " -vcodec mpeg1video -s 352x264 -padtop 12 -padbottom 12"
            << "1280x720" << tagged709 << ""
            << " -colours bt709,tv,bt709/bt709/bt709:bt601";
        QTest::newRow("HD into 720x576 with bars: still SD")
            << " -vcodec mpeg2video -s 720x540 -padtop 18 -padbottom 18"
            << "1920x1080" << tagged709 << ""
            << " -colours bt709,tv,bt709/bt709/bt709:bt601";
        QTest::newRow("HD at its size: nothing")
            << " -vcodec mpeg4"
            << "1920x1080 [SAR 1:1 DAR 16:9]" << tagged709 << ""
            << "";
        QTest::newRow("untagged SD at its size: nothing") << " -vcodec wmv2"
                                                          << "640x480" << untaggedSd << ""
                                                          << "";
        QTest::newRow("untagged SD into 1920x1080")
            << " -vcodec mpeg4 -s 1920x1080"
            << "720x576" << untaggedSd << ""
            << " -colours bt601,tv,unknown/unknown/unknown:bt709";
        QTest::newRow("SD picture in an HD frame of bars")
            << " -vcodec wmv2 -s 960x720 -padleft 160 -padright 160"
            << "640x480" << untaggedSd << ""
            << " -colours bt601,tv,unknown/unknown/unknown:bt709";
        QTest::newRow("a phone clip shown upright, 640 high")
            << " -vcodec flv"
            << "360x640" << untaggedSd << ""
            << " -colours bt601,tv,unknown/unknown/unknown:bt709";
        QTest::newRow("577 lines are cut to 576: SD")
            << " -vcodec mpeg4"
            << "720x577"
            << "bt709 tv unknown/unknown/unknown"
            << ""
            << " -colours bt709,tv,unknown/unknown/unknown:bt601";
        QTest::newRow("a given odd size grows: 1279 wide is 1280")
            << " -vcodec mpeg4 -s 1279x500"
            << "640x480" << untaggedSd << ""
            << " -colours bt601,tv,unknown/unknown/unknown:bt709";
        QTest::newRow("full range, same matrix")
            << " -vcodec libx264"
            << "640x480"
            << "bt601 pc bt470bg/unknown/unknown"
            << ""
            << " -colours bt601,pc,bt470bg/unknown/unknown:bt601";
        QTest::newRow("RGB") << " -vcodec mpeg4"
                             << "1280x720"
                             << "rgb"
                             << ""
                             << " -colours rgb:bt709";
        QTest::newRow("Motion JPEG is BT.601 at any size")
            << " -vcodec mjpeg"
            << "1280x720" << tagged709 << ""
            << " -colours bt709,tv,bt709/bt709/bt709:bt601";
        QTest::newRow("HDR mapped to BT.709 into HD: nothing")
            << " -vcodec libx264"
            << "1920x1080"
            << "bt2020 tv bt2020nc/bt2020/smpte2084"
            << "PQ"
            << "";
        QTest::newRow("HDR into a small frame")
            << " -vcodec flv -s 320x240"
            << "1920x1080"
            << "bt2020 tv bt2020nc/bt2020/arib-std-b67"
            << "HLG"
            << " -colours bt2020,tv,bt2020nc/bt2020/arib-std-b67:bt601";
        QTest::newRow("no video codec (sound only)") << " -acodec libmp3lame"
                                                     << "1280x720" << untaggedSd << ""
                                                     << "";
        QTest::newRow("picture copied") << " -vcodec copy -s 320x240"
                                        << "1280x720" << tagged709 << ""
                                        << "";
        QTest::newRow("colours unknown") << " -vcodec mpeg4 -s 320x240"
                                         << "1280x720"
                                         << ""
                                         << ""
                                         << "";
        QTest::newRow("size unknown") << " -vcodec mpeg4"
                                      << "" << tagged709 << ""
                                      << "";
    }
    void colourOption() {
        QFETCH(QString, options);
        QFETCH(QString, sourceSize);
        QFETCH(QString, colours);
        QFETCH(QString, hdr);
        QFETCH(QString, expected);
        QCOMPARE(ColourOption(options, sourceSize, colours, hdr), expected);
    }

    // The source's rate goes to the encoder where the options ask for another, so it picks
    // each output frame's picture by its time; at the same rate the command is as ever.
    void sourceRateOption_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("sourceRate");
        QTest::addColumn<QString>("expected");
        QTest::newRow("15 from 25") << " -vcodec h263 -r 15"
                                    << "25 tbr"
                                    << " -sourcerate 25";
        QTest::newRow("24 from 23.976") << " -r 24"
                                        << "23.98 tbr"
                                        << " -sourcerate 23.98";
        QTest::newRow("a time base, not a rate") << " -r 25"
                                                 << "90k tbr"
                                                 << " -sourcerate 90k";
        QTest::newRow("the same rate") << " -r 25"
                                       << "25 tbr"
                                       << "";
        QTest::newRow("29.97 written both ways") << " -r 30000/1001"
                                                 << "29.97 tbr"
                                                 << "";
        QTest::newRow("no rate asked") << " -vcodec mpeg4"
                                       << "25 tbr"
                                       << "";
        QTest::newRow("source rate unknown") << " -r 25"
                                             << ""
                                             << "";
    }
    void sourceRateOption() {
        QFETCH(QString, options);
        QFETCH(QString, sourceRate);
        QFETCH(QString, expected);
        QCOMPARE(SourceRateOption(options, sourceRate), expected);
    }

    // Both go into the row's command after its size and aspect are settled, before the level.
    void rowCommandColoursAndRate() {
        RowCommandParts parts{
            "/in/a.mp4", "/o/x.flv", " -vcodec flv -s 320x240 -r 15", 0, 0, "1280x720", "25 tbr",
            3,           "",         "bt709 tv bt709/bt709/bt709"};
        QCOMPARE(BuildRowCommand(QStringLiteral("/p/"), parts).text,
                 QStringLiteral("/p/rovezovav -y -i \"/in/a.mp4\"  -vcodec flv -s 320x180 "
                                "-aspect 1.333 -padtop 30 -padbottom 30 -r 15 -ss 0 -colours "
                                "bt709,tv,bt709/bt709/bt709:bt601 -sourcerate 25 -qmin 1 -qmax 51 "
                                " -level 13  \"/o/x.flv\""));
    }

    // Level 1.3 only while the output frame and rate fit it (396 macroblocks, 11880 a second,
    // 56 in a row or column); an unknown size or rate leaves the level to the encoder.
    void levelOnlyWhereItFits_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("sourceSize");
        QTest::addColumn<QString>("sourceRate");
        QTest::addColumn<bool>("level");
        const QString h264 = QStringLiteral(" -vcodec libx264");
        QTest::newRow("320x240 at 25") << h264 + " -s 320x240 -r 25"
                                       << ""
                                       << "" << true;
        QTest::newRow("1080p") << h264 + " -s 1920x1080"
                               << "320x240"
                               << "25 tbr" << false;
        QTest::newRow("source size, 1080p") << h264 << "1920x1080 [SAR 1:1 DAR 16:9]"
                                            << "25 tbr" << false;
        QTest::newRow("CIF at 30: the limit") << h264 << "352x288"
                                              << "30 tbr" << true;
        QTest::newRow("CIF at 29.97") << h264 << "352x288"
                                      << "29.97 tbr" << true;
        QTest::newRow("CIF at 50") << h264 << "352x288"
                                   << "50 tbr" << false;
        QTest::newRow("rate of the options") << h264 + " -r 30000/1001"
                                             << "352x288"
                                             << "50 tbr" << true;
        QTest::newRow("bars count") << h264 + " -s 352x288 -padtop 16 -r 25"
                                    << ""
                                    << "" << false;
        QTest::newRow("bars within") << h264 + " -s 352x264 -padtop 12 -padbottom 12 -r 25"
                                     << ""
                                     << "" << true;
        QTest::newRow("too tall a column") << h264 + " -s 16x1000 -r 5"
                                           << ""
                                           << "" << false;
        QTest::newRow("picture rate 90k") << h264 + " -s 320x240"
                                          << ""
                                          << "90k tbr" << false;
        QTest::newRow("size unknown") << h264 << ""
                                      << "25 tbr" << false;
        QTest::newRow("rate unknown") << h264 << "320x240"
                                      << "" << false;
        QTest::newRow("size past the largest number") << h264 + " -s 99999999999x100 -r 25"
                                                      << ""
                                                      << "" << false;
        QTest::newRow("bars past the largest number")
            << h264 + " -s 320x240 -padleft 2147483647 -padright 2147483647 -r 25"
            << ""
            << "" << false;
        QTest::newRow("mpeg2video") << " -vcodec mpeg2video -s 320x240 -r 25"
                                    << ""
                                    << "" << false;
    }
    void levelOnlyWhereItFits() {
        QFETCH(QString, options);
        QFETCH(QString, sourceSize);
        QFETCH(QString, sourceRate);
        QFETCH(bool, level);
        QCOMPARE(LevelOption(options, sourceSize, sourceRate),
                 level ? QStringLiteral(" -level 13 ") : QString());
    }

    // What the H.264 encoder writes into the file: 1.3 for a small picture, its own choice
    // for a large one.
    void levelInTheFile_data() {
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("level13");
        QTest::newRow("320x240") << "320x240" << true;
        QTest::newRow("1920x1080") << "1920x1080" << false;
    }
    void levelInTheFile() {
        QFETCH(QString, size);
        QFETCH(bool, level13);
        RecordingHost host;
        host.options = " -vcodec libx264 -preset ultrafast -s " + size + " -acodec aac";
        host.fixedOutput = m_dir.filePath(QStringLiteral("level-%1.mp4").arg(size));
        QFile::remove(host.fixedOutput);
        host.AddRow(AddTask(m_clipA));
        const QString log = RunLogged(host);
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QCOMPARE(log.contains(QLatin1String(" -level 13 ")), level13);
        const mediacheck::Facts facts = mediacheck::Probe(host.fixedOutput);
        QCOMPARE(facts.Size(), size);
        const int level = facts.Stream(QStringLiteral("video")).value("level").toInt();
        if (level13)
            QCOMPARE(level, 13);
        else
            QVERIFY2(level >= 40, qPrintable(QString::number(level)));
    }

    void typedValuesStayOneWord() {
        // A size or codec typed into the grid with a blank and a path in it must not hand
        // the encoder a second output file.
        auto set = std::make_shared<_param_CELL>();
        auto size = std::make_shared<_param_CELL>();
        size->strCelltName = QStringLiteral("s");
        size->strSwitch = QStringLiteral("-s");
        size->nValueType = PARAM_CHOICE;
        size->Enable = true;
        size->UsedType = PARAM_USE_SVALUE;
        size->sValues = {QStringLiteral("320x240|320x240")};
        size->nStrArraySize = 1;
        size->SValue = QStringLiteral("320x240 /home/u/film.mp4");
        set->pChildren.push_back(size);
        const QString options = GetParamFromTree(set);
        const QStringList args = BuildConvertCommand({}, QStringLiteral("/in/a.avi"), options,
                                                     LevelOption(options, "320x240", "25 tbr"),
                                                     QStringLiteral("/o/x.mp4"))
                                     .arguments;
        QCOMPARE(args, (QStringList{"-y", "-i", "/in/a.avi", "-s", "320x240 /home/u/film.mp4",
                                    "-qmin", "1", "-qmax", "51", "-level", "13", "/o/x.mp4"}));
    }

    void strayValueNeverReachesAFile() {
        // A profile cell "shortest" with a path typed as its value: the path is no output of the
        // row, the user's file there stays, and the row fails saying why.
        const QString keep = m_dir.filePath(QStringLiteral("user's own.mp4"));
        QVERIFY(testsupport::WriteBytes(keep, "mine"));
        RecordingHost host;
        host.options = " -shortest " + QuoteOptionValue(keep) + " -vcodec mpeg4";
        host.fixedOutput = m_dir.filePath(QStringLiteral("stray-row.avi"));
        host.AddRow(AddTask(m_clipA));
        RunLogged(host);
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(testsupport::ReadBytes(keep), QByteArray("mine"));
        QVERIFY(FilesIn(QFileInfo(host.fixedOutput).path()).filter("stray-row").isEmpty());
        QCOMPARE(host.reports.size(), 1);
        const QString why = LastLine(host.reports[0].output);
        QVERIFY2(why.contains(QLatin1String("invalid command: \"")) && why.contains(keep),
                 qPrintable(why));
    }

    void progressLines_data() {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("seconds");
        QTest::newRow("plain") << "frame= 10 time=12.50 bitrate= 300kbits/s" << true << 12.5;
        QTest::newRow("first of two")
            << "time= 3.00 bitrate=1\r\ntime=4.00 bitrate=2" << true << 3.0;
        QTest::newRow("no bitrate") << "time=12.50 size=1kB" << false << 0.0;
        QTest::newRow("banner") << "Duration: 00:00:02.00, bitrate: 88 kb/s" << false << 0.0;
    }
    void progressLines() {
        QFETCH(QString, chunk);
        QFETCH(bool, found);
        QFETCH(double, seconds);
        double got = 0;
        QCOMPARE(ParseProgressSeconds(chunk, &got), found);
        if (found)
            QCOMPARE(got, seconds);
    }

    // The report keeps the banner up to the first progress line and the end, where the
    // encoder says what went wrong, however much progress lies between.
    void capturedOutputKeepsHeadAndTail() {
        CapturedOutput out(100);
        out.Append(QStringLiteral("banner\r\n"), false);
        out.Append(QStringLiteral("time=1 bitrate=1\r\n"), true);
        for (int i = 0; i < 50; ++i)
            out.Append(QStringLiteral("time=%1 bitrate=1\r\n").arg(i), true);
        out.Append(QStringLiteral("No space left on device\r\n"), false);
        const QString text = out.Text();
        QVERIFY(text.startsWith(QLatin1String("banner\r\ntime=1 bitrate=1\r\n...\r\n")));
        QVERIFY(text.endsWith(QLatin1String("No space left on device\r\n")));
        QVERIFY(text.size() < 200);
    }

    // Three rows on the global settings (one trimmed, one whose name starts with "-") and one
    // on its own settings, whose folder does not exist yet.
    void convertsEveryRow() {
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out1/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        const QString ownOutput = m_dir.filePath(QStringLiteral("own/deeper/own.avi"));
        host.AddRow(AddTask(m_clipA));
        host.AddRow(AddTask(m_clipB));
        host.AddRow(AddTask(m_clipC, 1, 3));
        const TaskId ownId = AddTask(m_clipA, 0, 0, 0, ownOutput);
        host.AddRow(ownId);

        RunThroughWindowThread(host);

        QCOMPARE(host.messages, QStringList());
        QCOMPARE(host.reports.size(), 0);
        QCOMPARE(host.builtOutputs.size(), 3);
        const QList<double> durations{2.0, 2.0, 2.0};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(host.rows[i].status, QStringLiteral("Completed"));
            const MediaInfoRecord info = ProbeBack(host.builtOutputs[i]);
            QCOMPARE(info.szVideoCodec.trimmed(), QStringLiteral("mpeg4"));
            QVERIFY2(info.szVideoSize.trimmed().startsWith(QLatin1String("160x120")),
                     qPrintable(info.szVideoSize));
            QVERIFY2(qAbs(info.szDurationSecs.toDouble() - durations[i]) <= 0.2,
                     qPrintable(info.szDurationSecs));
        }
        QCOMPARE(host.rows[3].status, QStringLiteral("Completed"));
        QVERIFY(QFileInfo::exists(ownOutput));
        QCOMPARE(RawMap().Lookup(ownId)->szOutputPath, ownOutput);
        QVERIFY(host.sounds.count(IConversionHost::SoundAsterisk) == 4);
        // The bar moves up to 100 and goes back to 0 at the end.
        QVERIFY(host.overall.contains(100));
        QCOMPARE(host.overall.last(), 0);
        for (int v : host.overall)
            QVERIFY(v >= 0 && v <= 100);
        // Bars are told only when the integer percentage changes.
        for (const auto& row : host.rows)
            for (qsizetype i = 1; i < row.percents.size(); ++i)
                QVERIFY(row.percents[i] != row.percents[i - 1]);
    }

    // A second start changes nothing; Stop ends the row as stopped, removes its partial output
    // and leaves no encoder behind; the next row is not started.
    // Stop while the run still probes unprobed rows (a source that never answers) ends it
    // at once, with no error message.
    void stopWhileProbing() {
        const QString stalled = m_dir.filePath(QStringLiteral("never.avi"));
        QVERIFY(testsupport::MakeStalledSource(stalled));
        RecordingHost host;
        host.AddRow(AddTask(stalled));
        host.AddRow(AddTask(stalled));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        QTest::qWait(500);
        QElapsedTimer timer;
        timer.start();
        run.Stop();
        run.Join();
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(host.messages, QStringList());
        QCOMPARE(host.rows[0].status, QString());
        QTRY_COMPARE(ProcessesNaming(stalled), 0);
    }

    void stopDuringLongRow() {
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out2/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.options = QStringLiteral(" -vcodec libx264 -preset veryslow -s 1280x720 -acodec mp2");
        host.AddRow(AddTask(m_long));
        host.AddRow(AddTask(m_clipA));
        host.guiThread = QThread::currentThread();
        QObject window;
        QueuedConversionHost queued(&window, &host);
        ConversionRun run(&queued);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        QVERIFY(!run.Start(false, Settings()));
        QVERIFY(!run.Start(true, Settings()));
        // The encoder writes a partial file; the output's name comes only with the row's end.
        const QString partial = PartialOutputName(host.destFolder + "long.avi");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 20000);
        QVERIFY(!QFileInfo::exists(host.destFolder + "long.avi"));
        QTest::qWait(500);
        run.Stop();
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Stoped"));
        QCOMPARE(host.reports.size(), 0);
        QCOMPARE(host.sounds, QList<IConversionHost::Sound>{IConversionHost::SoundExclamation});
        QVERIFY(host.panes.last().contains(QLatin1String("Stop Converting")));
        QVERIFY(!QFileInfo::exists(host.destFolder + "long.avi"));
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(host.builtOutputs.size(), 1);
        QCOMPARE(host.rows[1].status, QString());
        QCOMPARE(host.overall.last(), 0);
        QCOMPARE(ProcessesNaming(host.destFolder), 0);
        QVERIFY(!host.offThread);
    }

    // A failed row keeps every file that was there before it, and the report carries the
    // encoder's own error line.
    void failedRow_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("no video") << "novideo"
                                  << "Invalid data found";
        QTest::newRow("full disk") << "full"
                                   << "No space left on device";
        QTest::newRow("read-only folder") << "readonly"
                                          << "Permission denied";
    }
    void failedRow() {
        QFETCH(QString, kind);
        QFETCH(QString, errorText);
        RecordingHost host;
        QString input = m_clipA;
        QString fullDisk;
        const auto unmount = qScopeGuard([&] {
            if (!fullDisk.isEmpty())
                ::umount2(QFile::encodeName(fullDisk).constData(), MNT_DETACH);
        });
        const QString existing = m_dir.filePath(QStringLiteral("existing-%1.avi").arg(kind));
        const QByteArray keep("keep me");
        if (kind == QLatin1String("novideo")) {
            input = m_dir.filePath(QStringLiteral("notes.avi"));
            QVERIFY(testsupport::WriteBytes(input, "this is no video\n"));
            QVERIFY(testsupport::WriteBytes(existing, keep));
            host.fixedOutput = existing;
        } else if (kind == QLatin1String("full")) {
            // A tiny file system of our own fills up while the encoder writes a new file.
            fullDisk = m_dir.filePath(QStringLiteral("full"));
            QVERIFY(QDir().mkpath(fullDisk));
            if (::mount("tmpfs", QFile::encodeName(fullDisk).constData(), "tmpfs", 0, "size=32k") !=
                0)
                QSKIP("no permission to mount a small file system");
            host.fixedOutput = fullDisk + QStringLiteral("/x.avi");
        } else {
            if (geteuid() == 0)
                QSKIP("root may write into a read-only folder");
            const QString folder = m_dir.filePath(QStringLiteral("ro"));
            QVERIFY(QDir().mkpath(folder));
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            host.fixedOutput = folder + QStringLiteral("/x.avi");
        }
        host.AddRow(AddTask(input));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.messages, QStringList());
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(host.sounds, QList<IConversionHost::Sound>{IConversionHost::SoundHand});
        QCOMPARE(host.reports.size(), 1);
        QVERIFY2(host.reports[0].output.contains(errorText), qPrintable(host.reports[0].output));
        QVERIFY(host.reports[0].command.contains(QLatin1String("rovezovav -y -i \"")));
        QCOMPARE(host.reports[0].input, input);
        if (kind == QLatin1String("novideo"))
            QCOMPARE(testsupport::ReadBytes(existing), keep);
        if (kind == QLatin1String("full")) // the partial file this row wrote is gone
            QVERIFY(!QFileInfo::exists(host.fixedOutput));
    }

    // An encoder that ends well but leaves no output, or nothing to convert in the trimmed
    // range, is a failure, and the report says that nothing was written.
    void nothingWrittenFails_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reportText");
        QTest::newRow("encoder writes nothing, ends with 0") << "fake"
                                                             << "fake.avi"
                                                             << "No output was written to";
        QTest::newRow("trim past the end, avi") << "trim"
                                                << "late.avi"
                                                << "no output was written";
        QTest::newRow("trim past the end, mp4") << "trim"
                                                << "late.mp4"
                                                << "no output was written";
    }
    void nothingWrittenFails() {
        QFETCH(QString, kind);
        QFETCH(QString, output);
        QFETCH(QString, reportText);
        RecordingHost host;
        host.fixedOutput = m_dir.filePath(output);
        QFile::remove(host.fixedOutput);
        host.AddRow(kind == QLatin1String("trim") ? AddTask(m_clipA, 5, 8) : AddTask(m_clipA));
        RunWithEncoder(host, kind == QLatin1String("fake")
                                 ? QByteArray("#!/bin/sh\necho 'frame=   50 fps=0.0 q=0.0 size=  "
                                              "     1kB time=00:00:02.00 bitrate=   4.0kbits/s "
                                              "speed=  10x' >&2\nexit 0\n")
                                 : QByteArray());
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(host.reports.size(), 1);
        QVERIFY2(host.reports[0].output.contains(reportText), qPrintable(host.reports[0].output));
        QVERIFY(!host.panes.last().contains(QLatin1String("ok!")));
        QVERIFY(!QFileInfo::exists(host.fixedOutput));
    }

    // Convert Selected takes only the selected rows; a row that shows up during the run is
    // probed before its turn and converted with its duration.
    void selectedRowsAndLateRows() {
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out3/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.AddRow(AddTask(m_clipA), false);
        host.AddRow(AddTask(m_clipB), true);
        host.AddRow(AddTask(m_clipC), false);
        const TaskId late = AddTask(m_clipC, 0, 0);
        host.onRunStart = [late](RecordingHost& h) {
            QMutexLocker l(&h.lock);
            h.rows.append({late, {}, true, {}, {}});
        };
        const QString log = m_dir.filePath(QStringLiteral("sel-run.log"));
        SetRunLogTarget(log, QStringLiteral("DEBUG_PRINT_CMD"));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(true, Settings()));
        run.Join();
        SetRunLogTarget({}, {});
        QCOMPARE(host.rows[0].status, QString());
        QCOMPARE(host.rows[1].status, QStringLiteral("Completed"));
        QCOMPARE(host.rows[2].status, QString());
        QCOMPARE(host.rows[3].status, QStringLiteral("Completed"));
        QCOMPARE(host.builtOutputs.size(), 2);
        QVERIFY(RawMap().Lookup(late)->pMediaInfo);
        QVERIFY(ReadRunLog(log).contains(QLatin1String(" -ss 0 -qmin 1 ")));
    }

    // A destination under a regular file: every row that writes there fails at once, marked
    // Failed with no error report, and the run says so in one message that names each folder
    // and why, without waiting for it; a row writing elsewhere still converts, and the overall
    // bar ends full.
    void unmakeableFolderFailsItsRows() {
        const QString file = m_dir.filePath(QStringLiteral("afile"));
        QVERIFY(testsupport::WriteBytes(file, "x"));
        const QString good = m_dir.filePath(QStringLiteral("good/own.avi"));
        RecordingHost host;
        host.destFolder = file + QStringLiteral("/sub/");
        host.AddRow(AddTask(m_clipA));
        host.AddRow(AddTask(m_clipB));
        host.AddRow(AddTask(m_clipA, 0, 0, 0, file + QStringLiteral("/own/own.avi")));
        host.AddRow(AddTask(m_clipB, 0, 0, 0, good));
        host.AddRow(AddTask(m_clipC));

        RunThroughWindowThread(host);

        for (int row : {0, 1, 2, 4}) {
            QCOMPARE(host.rows[row].status, QStringLiteral("Failed"));
        }
        QCOMPARE(host.rows[3].status, QStringLiteral("Completed"));
        QVERIFY(ProbeBack(good).HasDuration());
        QCOMPARE(host.reports.size(), 0);
        QCOMPARE(host.messages.size(), 1);
        const QString why = file + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(ENOTDIR));
        QCOMPARE(host.messages[0],
                 QStringLiteral("%1 (%2)\n\n%3 (%2)").arg(host.destFolder, why, file + "/own"));
        QVERIFY(QFileInfo(file).isFile());
        QVERIFY(host.overall.contains(100));
        QCOMPARE(host.overall.last(), 0);
    }

    // The message names a few folders and counts the rest, each folder once.
    void folderFailuresNamedOnce() {
        FolderFailures failures;
        QVERIFY(failures.IsEmpty());
        for (int i = 0; i < 8; ++i)
            failures.Add(QStringLiteral("/f%1").arg(i % 7), QStringLiteral("why%1").arg(i));
        QCOMPARE(failures.Text(QStringLiteral("%s: %s"), QStringLiteral("%s more")),
                 QStringLiteral("/f0: why0\n\n/f1: why1\n\n/f2: why2\n\n/f3: why3\n\n/f4: "
                                "why4\n\n2 more"));
    }

    // A counted row unselected during Convert Selected is not converted, and the bar still
    // ends at 100 before it rests at 0.
    void barEndsFullWithoutSkippedRows() {
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out-bar/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.AddRow(AddTask(m_clipA), true);
        host.AddRow(AddTask(m_clipB), true);
        host.onRunStart = [](RecordingHost& h) {
            QMutexLocker l(&h.lock);
            h.rows[1].selected = false;
        };
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(true, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QCOMPARE(host.rows[1].status, QString());
        QCOMPARE(host.builtOutputs.size(), 1);
        QCOMPARE(host.overall.mid(host.overall.size() - 2), (QList<int>{100, 0}));
    }

    // A completed row is converted again only after OK at the question.
    void completedRowAsksFirst() {
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out4/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.AddRow(AddTask(m_clipA));
        host.AddRow(AddTask(m_clipB));
        host.SetStatus(0, TaskStatus::Completed);
        host.SetStatus(1, TaskStatus::Completed);
        host.answer = IConversionHost::AnswerCancel;
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings(QStringLiteral("PRINT_CMD_NO_RUN"))));
        run.Join();
        QCOMPARE(host.messages,
                 (QStringList{"Convert " + m_clipA + " again?", "Convert " + m_clipB + " again?"}));
        QCOMPARE(host.builtOutputs.size(), 0);
    }

    // PRINT_CMD_NO_RUN writes every command line to the run log and runs nothing.
    void printCommandsOnly() {
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out5/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.AddRow(AddTask(m_clipA));
        host.AddRow(AddTask(m_clipC, 1, 3));
        const QString log = m_dir.filePath(QStringLiteral("print-run.log"));
        SetRunLogTarget(log, QStringLiteral("PRINT_CMD_NO_RUN"));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings(QStringLiteral("PRINT_CMD_NO_RUN"))));
        run.Join();
        SetRunLogTarget({}, {});
        const QString text = ReadRunLog(log);
        QCOMPARE(text.count(QLatin1String("rovezovav -y -i \"")), 2);
        QVERIFY(text.contains(QLatin1String("-ss 1 -t 2 -qmin 1 -qmax 51  -level 13  \"")));
        QCOMPARE(host.rows[0].status, QString());
        QCOMPARE(host.rows[1].status, QString());
        QCOMPARE(host.sounds.size(), 0);
        QCOMPARE(host.overall.last(), 0);
        QCOMPARE(QDir(host.destFolder).entryList(QDir::Files), QStringList());
    }

    // A source without a duration converts whole, with no "-t" and no progress figures.
    void unknownDuration() {
        const QString raw = RawStream();
        if (raw.isEmpty())
            QSKIP("the probe found a duration in the raw stream");
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out6/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.options = QStringLiteral(" -vcodec mpeg4 -s 160x120");
        host.AddRow(AddTask(raw));
        const QString log = RunLogged(host);
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QVERIFY(!log.contains(QLatin1String(" -t ")));
        QCOMPARE(host.rows[0].percents, QList<int>{0});
        QCOMPARE(host.overall, (QList<int>{0, 0}));
        QVERIFY(QFileInfo(host.builtOutputs[0]).size() > 0);
    }

    // A source the first pass probed without finding a duration is not probed again before
    // its turn: each probe can take up to the probe's time limit.
    void sourceWithoutDurationProbedOnce() {
        const QString raw = RawStream();
        if (raw.isEmpty())
            QSKIP("the probe found a duration in the raw stream");
        // ffmpeg behind a script that notes each call, one line of arguments a call.
        const QString noting = m_dir.filePath(QStringLiteral("noting-ffmpeg"));
        const QString calls = noting + QStringLiteral(".calls");
        QFile::remove(calls);
        QVERIFY(testsupport::WriteScript(noting,
                                         "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.calls\"\n"
                                         "exec '" KESRA_FFMPEG "' \"$@\"\n"));
        qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(noting));
        const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out7/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.options = QStringLiteral(" -vcodec mpeg4 -s 160x120");
        host.AddRow(AddTask(raw));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        // A probe names the source last, the conversion its output.
        const QList<QByteArray> lines = testsupport::ReadBytes(calls).split('\n');
        const auto probes = std::count_if(lines.begin(), lines.end(), [&](const QByteArray& l) {
            return l.endsWith(QFile::encodeName(raw));
        });
        QCOMPARE(probes, 1);
    }

    // Sources whose length is only a guess are converted whole when no trim is set, and never
    // fail for ending elsewhere than the guess: those whose probe says less than they hold
    // (the bars run on the probed length and wait at 100), a VBR MP3 without a length header
    // quiet at first (the length guessed from its first frames is far too long), and DVD files
    // joined where the time stamps jump (the length from them counts the jump).
    void untrimmedSourceConvertsWhole_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("seconds");
        QTest::newRow("VBR MP3 without a length header") << "vbr.mp3" << 6.0;
        QTest::newRow("ADTS AAC") << "adts.aac" << 6.0;
        QTest::newRow("VOB files joined with cat") << "joined.vob" << 10.0;
        QTest::newRow("VBR MP3 without a header, quiet first") << "quiet.mp3" << 6.0;
        QTest::newRow("VOB files joined, time stamps jump") << "jump.vob" << 10.0;
    }
    void untrimmedSourceConvertsWhole() {
        QFETCH(QString, kind);
        QFETCH(double, seconds);
        const QString source = m_dir.filePath(QStringLiteral("src/") + kind);
        QVERIFY(MakeGuessedLengthSource(kind, source));
        const double probed = ProbeBack(source).szDurationSecs.toDouble();
        QVERIFY2(qAbs(probed - seconds) > 1, qPrintable(QString::number(probed)));

        RecordingHost host;
        host.fixedOutput = m_dir.filePath(QStringLiteral("whole-%1.avi").arg(kind));
        QFile::remove(host.fixedOutput);
        host.AddRow(AddTask(source));
        const QString log = RunLogged(host);
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QVERIFY2(!log.contains(QLatin1String(" -t ")), qPrintable(log));
        const double got = mediacheck::Probe(host.fixedOutput).Duration();
        QVERIFY2(qAbs(got - seconds) < 0.5, qPrintable(QString::number(got)));
        const QList<int>& percents = host.rows[0].percents;
        if (probed < seconds)
            QCOMPARE(*std::max_element(percents.begin(), percents.end()), 100);
        for (int v : host.overall)
            QVERIFY(v >= 0 && v <= 100);
    }

    // A title typed in the grid that holds " -s ": the profile's size is still the one that is
    // rewritten, the trim holds and the title reaches the encoder whole.
    void typedTitleKeepsTrimAndBars() {
        CMpegStructs set;
        set.Load(testsupport::ProgramFolder() + QStringLiteral("Profiles/mpeg1.ini"));
        const ParamTree root = set.GetRootCell();
        FindParamCell(root, QStringLiteral("title"))->SValue = QStringLiteral("Trip -s 10x10");
        RecordingHost host;
        host.options = GetParamFromTree(root);
        host.fixedOutput = m_dir.filePath(QStringLiteral("trip.mpg"));
        const QString source = m_dir.filePath(QStringLiteral("src/ten.avi"));
        QVERIFY(testsupport::MakeClip(source, 10.0));
        host.AddRow(AddTask(source, 2, 5));
        ConversionSettings settings = Settings();
        settings.globalAspectMode = GetAspectMode(root);
        const QString text = RunLogged(host, settings);
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QVERIFY2(
            text.contains(QLatin1String(" -s 352x264 -aspect 1.222 -padtop 12 -padbottom 12 ")),
            qPrintable(text));
        QVERIFY2(text.contains(QLatin1String(" -title \"Trip -s 10x10\" -ss 2 -t 3 ")),
                 qPrintable(text));
        const mediacheck::Facts facts = mediacheck::Probe(host.fixedOutput);
        QVERIFY2(qAbs(facts.Duration() - 3.0) < 0.3, qPrintable(QString::number(facts.Duration())));
        QCOMPARE(facts.Size(), QStringLiteral("352x288"));
        // The 4:3 picture fills the width, with a black bar of 12 rows above and below.
        const mediacheck::Picture picture = mediacheck::Decode(host.fixedOutput, 1.0);
        QCOMPARE(picture.height, 288);
        const QRect shown = picture.Bright(48);
        QVERIFY2(qAbs(shown.top() - 12) <= 2 && qAbs(shown.bottom() - 275) <= 2 &&
                     shown.left() <= 2 && shown.right() >= 349,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())));
    }

    // A download cut at a quarter of its bytes: the index at its front still says 2:00, the
    // data ends near 0:28, and the encoder ends well at that point. The row fails and says how
    // far the source went and where it should have gone; a trim judged by what it keeps. A
    // slide show (a picture every 5 s, no sound) is whole, though H.264's last progress time
    // trails its end by the pictures the encoder holds back.
    void cutSourceFails_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("shouldReach"); // empty: the row completes
        QTest::newRow("cut download") << "cut.mp4" << 0 << 0 << kOptions << "00:02:00";
        QTest::newRow("trim past the cut") << "cut.mp4" << 10 << 60 << kOptions << "00:01:00";
        QTest::newRow("trim within what is there") << "cut.mp4" << 5 << 15 << kOptions << "";
        QTest::newRow("the whole download") << "full.mp4" << 0 << 0 << kOptions << "";
        QTest::newRow("the profile's own length")
            << "full.mp4" << 0 << 0 << kOptions + " -t 00:00:20"
            << "";
        // H.264's last progress time trails the file it wrote by the frames it held back.
        QTest::newRow("cut download into H.264")
            << "cut.mp4" << 0 << 0 << " -vcodec libx264 -s 160x120 -acodec mp2"
            << "00:02:00";
        QTest::newRow("a slide show into H.264")
            << "slides.mp4" << 0 << 0 << " -vcodec libx264 -s 160x120 -acodec mp2"
            << "";
    }
    void cutSourceFails() {
        QFETCH(QString, source);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(QString, options);
        QFETCH(QString, shouldReach);
        const QString full = m_dir.filePath(QStringLiteral("src/full.mp4"));
        const QString cut = m_dir.filePath(QStringLiteral("src/cut.mp4"));
        if (!QFileInfo::exists(cut))
            QVERIFY(testsupport::MakeCutDownload(cut, full));
        const QString slides = m_dir.filePath(QStringLiteral("src/slides.mp4"));
        if (source == QLatin1String("slides.mp4") && !QFileInfo::exists(slides))
            QVERIFY(testsupport::MakeClip(slides, 120.0, QStringLiteral("160x120"),
                                          {"-r", "0.2", "-an"}));
        const QString input = m_dir.filePath(QStringLiteral("src/") + source);
        const double probed = ProbeBack(input).szDurationSecs.toDouble();
        if (source != QLatin1String("slides.mp4"))
            QCOMPARE(probed, 120.0);
        const QString folder =
            m_dir.filePath(QStringLiteral("cut %1/").arg(QLatin1String(QTest::currentDataTag())));
        QVERIFY(QDir().mkpath(folder));
        RecordingHost host;
        host.options = options;
        host.fixedOutput = folder + QStringLiteral("out.avi");
        host.AddRow(AddTask(input, start, stop));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        if (shouldReach.isEmpty()) {
            QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
            QCOMPARE(FilesIn(folder), QStringList{"out.avi"});
            if (start == 0 && stop == 0 && !options.contains(QLatin1String(" -t ")))
                QVERIFY(qAbs(mediacheck::Probe(host.fixedOutput).Duration() - probed) < 1);
            return;
        }
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(host.reports.size(), 1);
        const QString why = LastLine(host.reports[0].output);
        QVERIFY2(QRegularExpression(QStringLiteral("^The source ends at 00:00:2[6-9] but should go "
                                                   "on to %1: it is cut short")
                                        .arg(shouldReach))
                     .match(why)
                     .hasMatch(),
                 qPrintable(why));
        QCOMPARE(FilesIn(folder), QStringList());
    }

    // A source cut short while its row converts (a download still running, a copy interrupted)
    // is caught the same way.
    void sourceCutWhileConverting() {
        const QString source = m_dir.filePath(QStringLiteral("src/growing.mp4"));
        QVERIFY(testsupport::MakeDownload(source));
        // The cut comes while the encoder reads.
        const QString slow = PacedEncoder();
        QVERIFY(!slow.isEmpty());
        const TaskId id = AddTask(source);
        RawMap().Lookup(id)->pMediaInfo = std::make_shared<MediaInfoRecord>(ProbeBack(source));
        qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(slow));
        const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
        RecordingHost host;
        host.fixedOutput = m_dir.filePath(QStringLiteral("growing.avi"));
        host.onProgress = [&source](RecordingHost&, int) {
            QFile f(source);
            if (f.size() > 100000)
                f.resize(f.size() / 20); // about six seconds are left
        };
        host.AddRow(id);
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        const QString why = LastLine(host.reports.value(0).output);
        QVERIFY2(why.contains(QLatin1String("but should go on to 00:02:00: it is cut short")),
                 qPrintable(why));
        QVERIFY(!QFileInfo::exists(host.fixedOutput));
    }

    // A source read well and then swapped for a pipe fails its row at once with why; the next
    // row still converts.
    void sourceSwappedForPipe() {
        const QString swapped = m_dir.filePath(QStringLiteral("src/swapped.avi"));
        QVERIFY(QFile::copy(m_clipA, swapped));
        const TaskId id = AddTask(swapped);
        RawMap().Lookup(id)->pMediaInfo = std::make_shared<MediaInfoRecord>(ProbeBack(swapped));
        QVERIFY(RawMap().Lookup(id)->pMediaInfo->HasDuration());
        QVERIFY(QFile::remove(swapped));
        QCOMPARE(::mkfifo(QFile::encodeName(swapped).constData(), 0600), 0);
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("swapped/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.AddRow(id);
        host.AddRow(AddTask(m_clipB));
        QElapsedTimer timer;
        timer.start();
        RunThroughWindowThread(host);
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(host.reports.size(), 1);
        QCOMPARE(LastLine(host.reports[0].output),
                 SubstituteText(Settings().why.notPlainFile, {swapped}));
        QCOMPARE(host.rows[1].status, QStringLiteral("Completed"));
        QCOMPARE(host.builtOutputs.size(), 2);
        QVERIFY(!QFileInfo::exists(host.builtOutputs[0]));
        QVERIFY(ProbeBack(host.builtOutputs[1]).HasDuration());
        QCOMPARE(ProcessesNaming(swapped), 0);
    }

    // The destination folder renamed or removed while its row converts: the row fails and
    // says so, and the file the encoder wrote is not left hidden where the folder went.
    void folderGoneWhileConverting_data() {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("renamed") << true;
        QTest::newRow("removed") << false;
    }
    void folderGoneWhileConverting() {
        QFETCH(bool, renamed);
        const QString folder = m_dir.filePath(QStringLiteral("going"));
        const QString moved = m_dir.filePath(QStringLiteral("gone"));
        QDir(moved).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString slow = PacedEncoder();
        QVERIFY(!slow.isEmpty());
        RecordingHost host;
        host.fixedOutput = folder + QStringLiteral("/clip.avi");
        host.onProgress = [&](RecordingHost&, int) {
            if (!QFileInfo::exists(folder))
                return;
            if (renamed)
                QVERIFY(QDir().rename(folder, moved));
            else
                QVERIFY(QDir(folder).removeRecursively());
        };
        host.AddRow(AddTask(m_clipA));
        qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(slow));
        const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(LastLine(host.reports.value(0).output),
                 QStringLiteral("The folder %1 was removed or renamed while the file was "
                                "converted: the converted file was not kept.")
                     .arg(folder));
        QCOMPARE(FilesIn(moved), QStringList());
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Sources whose streams do not start at 0 on their time line: the row expects the length a
    // player shows, from the source's start, and a trim counts from there too. Each is
    // converted whole, not judged cut short, and the output lasts what the source holds.
    void timeLineStart_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<double>("probed"); // the source's length as the row takes it
        QTest::addColumn<double>("length"); // of the output
        QTest::newRow("starts at 0") << "zero.mp4" << 0 << 0 << 4.0 << 4.0;
        QTest::newRow("MP4 starting at 10 s") << "ten.mp4" << 0 << 0 << 4.0 << 4.0;
        QTest::newRow("MP4 starting at 10 s, trimmed 1-3") << "ten.mp4" << 1 << 3 << 4.0 << 2.0;
        QTest::newRow("MKV starting at 10 s") << "ten.mkv" << 0 << 0 << 4.0 << 4.0;
        QTest::newRow("MP4 cut at 10 s without re-encoding") << "cut.mp4" << 0 << 0 << 10.0 << 10.0;
        QTest::newRow("TS across the 33-bit wrap") << "wrap.ts" << 0 << 0 << 6.0 << 6.0;
        QTest::newRow("edit list skipping the first second") << "skip.mp4" << 0 << 0 << 3.0 << 3.0;
    }
    void timeLineStart() {
        QFETCH(QString, kind);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(double, probed);
        QFETCH(double, length);
        const QString zero = m_dir.filePath(QStringLiteral("src/zero.mp4"));
        const QString twenty = m_dir.filePath(QStringLiteral("src/twenty.mp4"));
        const QString source = m_dir.filePath(QStringLiteral("src/") + kind);
        auto ffmpeg = [](const QStringList& args) {
            return QProcess::execute(QStringLiteral(KESRA_FFMPEG),
                                     QStringList{"-v", "error", "-y"} + args) == 0;
        };
        if (!QFileInfo::exists(zero))
            QVERIFY(testsupport::MakeClip(zero, 4.0, QStringLiteral("320x240"),
                                          {"-c:v", "libx264", "-c:a", "aac"}));
        if (kind == QLatin1String("ten.mp4") || kind == QLatin1String("ten.mkv"))
            QVERIFY(ffmpeg({"-i", zero, "-c", "copy", "-output_ts_offset", "10", source}));
        if (kind == QLatin1String("cut.mp4")) {
            QVERIFY(testsupport::MakeClip(twenty, 20.0, QStringLiteral("320x240"),
                                          {"-c:v", "libx264", "-g", "25", "-c:a", "aac"}));
            QVERIFY(ffmpeg({"-ss", "10", "-i", twenty, "-c", "copy", "-copyts", source}));
        }
        if (kind == QLatin1String("wrap.ts")) // 2^33 / 90 kHz = 95443.7 s
            QVERIFY(testsupport::MakeClip(
                source, 6.0, QStringLiteral("320x240"),
                {"-c:v", "mpeg2video", "-c:a", "mp2", "-output_ts_offset", "95440"}));
        if (kind == QLatin1String("skip.mp4"))
            QVERIFY(ffmpeg({"-ss", "1", "-i", zero, "-c", "copy", source}));
        const double seen = ProbeBack(source).szDurationSecs.toDouble();
        QVERIFY2(qAbs(seen - probed) < 0.3, qPrintable(QString::number(seen)));

        RecordingHost host;
        host.fixedOutput = m_dir.filePath(QStringLiteral("start-%1.avi").arg(kind));
        QFile::remove(host.fixedOutput);
        host.AddRow(AddTask(source, start, stop));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QVERIFY2(host.rows[0].status == QLatin1String("Completed"),
                 qPrintable(LastLine(host.reports.value(0).output)));
        const double got = mediacheck::Probe(host.fixedOutput).Duration();
        QVERIFY2(qAbs(got - length) < 0.3, qPrintable(QString::number(got)));
        const QList<int>& percents = host.rows[0].percents;
        QVERIFY(*std::max_element(percents.begin(), percents.end()) >= 90);
    }

    // What the output should cover, read from the command that runs: the last "-ss" and "-t"
    // (a trim's or a profile's own), to the end of the source as probed.
    void expectedSpan_data() {
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("probed");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("length");
        QTest::newRow("whole source") << kOptions << 0 << 0 << "120.0" << 0.0 << 120.0;
        QTest::newRow("trimmed 10-60") << kOptions << 10 << 60 << "120.0" << 10.0 << 50.0;
        QTest::newRow("trim past the end") << kOptions << 100 << 200 << "120.0" << 100.0 << 20.0;
        QTest::newRow("start past the end") << kOptions << 130 << 0 << "120.0" << 130.0 << 0.0;
        QTest::newRow("the profile's -t")
            << kOptions + " -t 30" << 0 << 0 << "120.0" << 0.0 << 30.0;
        QTest::newRow("the profile's -t as a time")
            << kOptions + " -t 00:01:30" << 0 << 0 << "120.0" << 0.0 << 90.0;
        QTest::newRow("the trim's -t wins")
            << kOptions + " -t 30" << 0 << 50 << "120.0" << 0.0 << 50.0;
        QTest::newRow("a frame count")
            << kOptions + " -frames:v 10" << 0 << 0 << "120.0" << 0.0 << 0.0;
        QTest::newRow("not probed") << kOptions << 0 << 0 << "" << 0.0 << 0.0;
    }
    void expectedSpan() {
        QFETCH(QString, options);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(QString, probed);
        RowCommandParts parts;
        parts.inputPath = QStringLiteral("/in/a.avi");
        parts.outputPath = QStringLiteral("/out/a.avi");
        parts.options = options;
        parts.startTime = start;
        parts.stopTime = stop;
        const ExpectedSpan span =
            ExpectedSpanOf(probed, BuildRowCommand(QStringLiteral("/p/"), parts).arguments);
        QTEST(span.start, "from");
        QTEST(span.length, "length");
    }

    // The report ends with one line that says why: the encoder's first error line (not the
    // complaints it lived through, not what it says while closing), its exit status, the
    // signal that ended it, or that the source has no sound.
    void reportEndsWithWhy_data() {
        QTest::addColumn<QByteArray>("fakeEncoder"); // empty: the real one
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("options");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("why");
        const QByteArray progress = "echo 'frame=   20 fps=0.0 q=0.0 size=       1kB "
                                    "time=00:00:01.00 bitrate=   4.0kbits/s speed=  10x' >&2\n";
        QTest::newRow("unknown codec")
            << QByteArray() << "a"
            << " -vcodec nosuch -acodec mp2"
            << "why.avi"
            << "The encoder failed with exit status 1: Unknown encoder 'nosuch'";
        QTest::newRow("MP3 from a still picture") << QByteArray() << "still"
                                                  << " -acodec libmp3lame -ab 128000"
                                                  << "why.mp3"
                                                  << "The source has no sound.";
        QTest::newRow("the cause, not the lines about closing")
            << "#!/bin/sh\necho '[h264 @ 0x55d0c0a8e000] error while decoding MB 3 4' >&2\n" +
                   progress + progress +
                   "echo '[libx264 @ 0x55d0c0a8e780] width not divisible by 2 (853x480)' >&2\n"
                   "echo 'Error initializing output stream 0:0 -- Error while opening encoder' "
                   ">&2\necho '[aac @ 0x55d0c0a8f000] 2 frames left in the queue on closing' "
                   ">&2\n" +
                   progress + "echo 'Conversion failed!' >&2\nexit 1\n"
            << "a"
            << " -vcodec libx264"
            << "why.mp4"
            << "The encoder failed with exit status 1: libx264: width not divisible by 2 "
               "(853x480)";
        QTest::newRow("killed encoder")
            << QByteArray("#!/bin/sh\n" + progress + "kill -9 $$\n") << "a" << kOptions << "why.avi"
            << "The encoder was ended by the signal SIGKILL (Killed).";
        QTest::newRow("exit status alone")
            << QByteArray("#!/bin/sh\nexit 3\n") << "a" << kOptions << "why.avi"
            << "The encoder failed with exit status 3.";
        QTest::newRow("empty file") << QByteArray() << "empty.mp4" << kOptions << "why.avi"
                                    << "The source file is empty.";
        QTest::newRow("text file named .mp4")
            << QByteArray() << "notes.mp4" << kOptions << "why.avi"
            << "The source is not a video or sound file that the encoder can read.";
        QTest::newRow("raw pictures") << QByteArray() << "raw.yuv" << kOptions << "why.avi"
                                      << "The source is a raw picture file: it holds no frame "
                                         "size, so the encoder cannot read it.";
        QTest::newRow("subtitles alone into a video profile")
            << QByteArray() << "subtitles.mkv" << kOptions << "why.avi"
            << "The source has no picture and no sound.";
        // These formats hold subtitles, and the encoder writes them alone.
        QTest::newRow("subtitles alone into MKV")
            << QByteArray() << "subtitles.mkv"
            << " -vcodec libx264 -pix_fmt yuv420p -acodec aac -ab 160k -ar 48000 -ac 2"
            << "why.mkv"
            << "The source has no picture and no sound.";
        QTest::newRow("subtitles alone into WebM")
            << QByteArray() << "subtitles.mkv"
            << " -vcodec libvpx-vp9 -vb 1000k -acodec libopus -ab 96k -ar 48000 -ac 2"
            << "why.webm"
            << "The source has no picture and no sound.";
    }
    void reportEndsWithWhy() {
        QFETCH(QByteArray, fakeEncoder);
        QFETCH(QString, source);
        QFETCH(QString, options);
        QFETCH(QString, output);
        QFETCH(QString, why);
        QString input = m_clipA;
        auto ffmpeg = [](const QStringList& args) {
            return QProcess::execute(QStringLiteral(KESRA_FFMPEG),
                                     QStringList{"-v", "error", "-y"} + args);
        };
        if (source == QLatin1String("still")) {
            input = m_dir.filePath(QStringLiteral("src/still.png"));
            QCOMPARE(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=320x240", "-frames:v", "1", input}),
                     0);
        } else if (source != QLatin1String("a")) {
            input = m_dir.filePath(QStringLiteral("src/") + source);
            QByteArray bytes; // the empty file
            if (source == QLatin1String("notes.mp4"))
                bytes = "Shopping list: milk, bread.\n";
            if (source == QLatin1String("raw.yuv")) // two 320x240 pictures, as a camera dumps them
                bytes.fill('\x80', 320 * 240 * 3);
            if (source == QLatin1String("subtitles.mkv"))
                bytes = "1\n00:00:00,000 --> 00:00:01,000\nHello\n";
            if (source == QLatin1String("subtitles.mkv")) { // made once, for several rows
                if (!QFileInfo::exists(input)) {
                    QVERIFY(testsupport::WriteBytes(input + ".srt", bytes));
                    QCOMPARE(ffmpeg({"-i", input + ".srt", input}), 0);
                }
            } else {
                QVERIFY(testsupport::WriteBytes(input, bytes));
            }
        }
        RecordingHost host;
        host.options = options;
        host.fixedOutput = m_dir.filePath(QStringLiteral("why/") + output);
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("why"))));
        host.AddRow(AddTask(input));
        RunWithEncoder(host, fakeEncoder);
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(host.reports.size(), 1);
        QCOMPARE(LastLine(host.reports[0].output), why);
        QCOMPARE(FilesIn(m_dir.filePath(QStringLiteral("why"))), QStringList());
    }

    // The user switches the language while the encoder runs: why the row failed is told in
    // the language chosen then, not in the one the run started with.
    void reasonInTheLanguageOfTheMoment() {
        const QString marker = m_dir.filePath(QStringLiteral("switched"));
        const QByteArray script = "#!/bin/sh\nwhile [ ! -e '" + QFile::encodeName(marker) +
                                  "' ]; do sleep 0.05; done\nexit 3\n";
        std::atomic<bool> german{false};
        auto text = [&german](const QString& key) {
            const QString file = german ? QStringLiteral("German.ini") : QStringLiteral("English.ini");
            return platform::GetPrivateProfileString(QStringLiteral("LANG"), key, {},
                                                     testsupport::ProgramFolder() +
                                                         QStringLiteral("Lang/") + file);
        };
        RecordingHost host;
        host.options = kOptions;
        host.fixedOutput = m_dir.filePath(QStringLiteral("switch/out.avi"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("switch"))));
        host.AddRow(AddTask(m_clipA));
        const TaskPtr task = RawMap().Lookup(host.rows[0].id);
        task->pMediaInfo = std::make_shared<MediaInfoRecord>(ProbeBack(task->szInputPath));
        const QString fake = m_dir.filePath(QStringLiteral("waiting-ffmpeg"));
        QVERIFY(testsupport::WriteScript(fake, script));
        qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(fake));
        const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
        ConversionSettings settings = Settings();
        settings.language = text;
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, settings));
        QTest::qWait(300); // the encoder runs
        german = true;
        QVERIFY(testsupport::WriteBytes(marker, "x"));
        run.Join();
        QCOMPARE(host.reports.size(), 1);
        const QString expected = SubstituteText(text(QStringLiteral("@262")), {QStringLiteral("3")});
        QVERIFY(expected.startsWith(QStringLiteral("Der Encoder")));
        QCOMPARE(LastLine(host.reports[0].output), expected);
    }

    // A choice entry of an edited parameter-set file holding a blank and a path is one value:
    // the encoder is given no second output file.
    void choiceWithBlankIsOneArgument() {
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere/out.avi"));
        QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
        const ParamTree set = fixtures::LoadText(
            m_dir.filePath(QStringLiteral("edited.ini")),
            fixtures::SetText({fixtures::Choice("vcodec", {"mpeg4 " + elsewhere + "|MPEG-4"}, 0),
                               fixtures::Choice("acodec", {"mp2|MP2"}, 0)}));
        RecordingHost host;
        host.options = GetParamFromTree(set);
        host.fixedOutput = m_dir.filePath(QStringLiteral("edited.avi"));
        host.AddRow(AddTask(m_clipA));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QVERIFY(!QFileInfo::exists(elsewhere));
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(LastLine(host.reports.value(0).output),
                 "The encoder failed with exit status 1: Unknown encoder 'mpeg4 " + elsewhere +
                     "'");
    }

    // A legal 255-byte source name whose output extension is longer than its own: the output
    // name is cut to fit, and the partial file the encoder writes fits too.
    void longSourceName() {
        const QString source = m_dir.filePath(QStringLiteral("src/") + QString(252, u'n') + ".ts");
        QVERIFY(testsupport::MakeClip(source, 2.0));
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("longname/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.AddRow(AddTask(source));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        const QString name = QString(251, u'n') + ".avi";
        QCOMPARE(FilesIn(host.destFolder), QStringList{name});
        QVERIFY(qAbs(mediacheck::Probe(host.destFolder + name).Duration() - 2.0) < 0.3);
    }

    // A file that takes the output's name while the row converts is never replaced: the output
    // gets the next free name, and the row and the task show the file really written.
    void outputNameTakenMeanwhile() {
        const QString folder = m_dir.filePath(QStringLiteral("taken/"));
        QVERIFY(QDir().mkpath(folder));
        RecordingHost host;
        host.fixedOutput = folder + QStringLiteral("clip.avi");
        host.onRowStart = [&host](RecordingHost&, int) {
            testsupport::WriteBytes(host.fixedOutput, "someone else's");
        };
        const TaskId id = AddTask(m_clipA);
        host.AddRow(id);
        RunThroughWindowThread(host);
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QCOMPARE(testsupport::ReadBytes(host.fixedOutput), QByteArray("someone else's"));
        const QString written = folder + QStringLiteral("clip_0.avi");
        QCOMPARE(host.rows[0].output, written);
        QCOMPARE(RawMap().Lookup(id)->szOutputPath, written);
        QCOMPARE(host.panes.last(), QStringLiteral("Converted  to \"%1\" ok!\r\n").arg(written));
        QVERIFY(qAbs(mediacheck::Probe(written).Duration() - 2.0) < 0.3);
        QCOMPARE(FilesIn(folder), (QStringList{"clip.avi", "clip_0.avi"}));
    }

    // A run clears the partial files that a dead program left in its output folder, never one
    // a live writer holds, nor a file that only looks alike.
    void leftoversOnlyWithoutWriter() {
        const QString folder = m_dir.filePath(QStringLiteral("leftovers/"));
        const QString stale = folder + QStringLiteral(".old.kesra-partial.avi");
        const QString held = folder + QStringLiteral(".live.kesra-partial-2.mp4");
        const QString alike = folder + QStringLiteral(".mine.partial.avi");
        for (const QString& f : {stale, held, alike})
            QVERIFY(testsupport::WriteBytes(f, "x"));
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
        const auto unlock = qScopeGuard([fd] { ::close(fd); });
        RecordingHost host;
        host.fixedOutput = folder + QStringLiteral("a.avi");
        host.AddRow(AddTask(m_clipA));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QCOMPARE(FilesIn(folder),
                 (QStringList{".live.kesra-partial-2.mp4", ".mine.partial.avi", "a.avi"}));
    }

    // The program killed outright (SIGKILL) half-way through a row: no file has the output's
    // name, what the encoder wrote stays hidden and marked partial, and the next run into the
    // folder clears it.
    void killedMidRowLeavesNoOutput() {
        const QString folder = m_dir.filePath(QStringLiteral("killed/"));
        QVERIFY(QDir().mkpath(folder));
        const QString output = folder + QStringLiteral("long.avi");
        // The row lasts as long as its source.
        const QString slow = PacedEncoder();
        QVERIFY(!slow.isEmpty());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESRA_CHILD_ROW"), m_long + u'\n' + output);
        env.insert(QStringLiteral("ROVEZOVAV_FFMPEG"), slow);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY(child.waitForStarted());
        const QString partial = PartialOutputName(output);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 0, 30000);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // The encoder goes with the program that started it.
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::ProcessesMentioning(folder).isEmpty(), 15000);
        QVERIFY(!QFileInfo::exists(output));
        QCOMPARE(FilesIn(folder), QStringList{QFileInfo(partial).fileName()});
        QVERIFY(QFileInfo(partial).isHidden());

        RecordingHost host;
        host.fixedOutput = folder + QStringLiteral("next.avi");
        host.AddRow(AddTask(m_clipA));
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QCOMPARE(FilesIn(folder), QStringList{"next.avi"});
    }

private:
    QTemporaryDir m_dir;
    int m_logs = 0;
    QString m_clipA, m_clipB, m_clipC, m_long;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (const QString job = qEnvironmentVariable("KESRA_CHILD_ROW"); !job.isEmpty())
        return RunChildRow(job);
    TestConversionRun test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_conversionrun.moc"
