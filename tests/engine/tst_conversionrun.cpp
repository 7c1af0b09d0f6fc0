// The conversion run against the real encoder, with a window that only records what it is told.
#include "MediaCheck.h"
#include "TestSupport.h"

#include "app/Globals.h"
#include "engine/ConversionRun.h"
#include "engine/MediaProbe.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ParamCell.h"
#include "engine/QueuedConversionHost.h"
#include "engine/RunLog.h"
#include "engine/TaskRecord.h"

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
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kOptions = QStringLiteral(" -vcodec mpeg4 -s 160x120 -acodec mp2");

class RecordingHost : public IConversionHost {
public:
    struct Row {
        TaskId id = 0;
        QString status;
        bool selected = false;
        quint32 color = 0;
        QList<int> percents;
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
    int previewStops = 0;
    std::function<void(RecordingHost&)> onRunStart; // at the run's first overall 0
    std::function<void(RecordingHost&, int)> onProgress;
    QThread* guiThread = nullptr; // when set, every call must arrive on it
    bool offThread = false;

    void Note() {
        if (guiThread && QThread::currentThread() != guiThread)
            offThread = true;
    }

    int GetRowCount() override {
        QMutexLocker l(&lock);
        Note();
        return int(rows.size());
    }
    bool IsRowSelected(int row) override {
        QMutexLocker l(&lock);
        Note();
        return rows[row].selected;
    }
    QString GetRowText(int row, int column) override {
        QMutexLocker l(&lock);
        Note();
        return column == COL_STATUS ? rows[row].status : QString();
    }
    TaskId GetRowTaskId(int row) override {
        QMutexLocker l(&lock);
        Note();
        return rows[row].id;
    }
    void SetRowStatus(int row, const QString& text) override {
        QMutexLocker l(&lock);
        Note();
        rows[row].status = text;
    }
    void SetRowColor(int row, quint32 color) override {
        QMutexLocker l(&lock);
        Note();
        rows[row].color = color;
    }
    void StartRowProgress(int row) override {
        QMutexLocker l(&lock);
        Note();
        rows[row].percents.append(0);
    }
    void SetRowProgress(int row, int percent) override {
        std::function<void(RecordingHost&, int)> hook;
        {
            QMutexLocker l(&lock);
            Note();
            rows[row].percents.append(percent);
            hook = onProgress;
        }
        if (hook)
            hook(*this, row);
    }
    void EndRowProgress(int) override {}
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
        if (hook)
            hook(*this);
    }
    bool BuildOutputPath(const QString& inputPath, int, QString& outputPath,
                         QString& opts) override {
        QMutexLocker l(&lock);
        Note();
        outputPath = fixedOutput.isEmpty()
                         ? MakeUniqueFileName(destFolder + QFileInfo(inputPath).completeBaseName() +
                                              QStringLiteral(".avi"))
                         : fixedOutput;
        opts = options;
        builtOutputs.append(outputPath);
        return true;
    }
    void StopPreviewAndApplyTrim() override {
        QMutexLocker l(&lock);
        Note();
        ++previewStops;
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
        QMutexLocker l(&lock);
        Note();
        rows.append({id, {}, selected, 0, {}});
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
    return g_TaskMap.Add(task);
}

ConversionSettings Settings(const QString& runMode = {}) {
    ConversionSettings s;
    s.strProgramFolder = testsupport::ProgramFolder();
    s.strRunMode = runMode;
    s.strAskReconvert = QStringLiteral("Convert %s again?");
    s.strLibraryError = QStringLiteral("library error");
    return s;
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
        CConversionRun run(&host);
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

    void init() { g_TaskMap.RemoveAll(); }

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
        const QString head = QStringLiteral("/p/rovezovav -n -i \"/in/a b.avi\" ");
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
        // What runs is what the text says: the same pieces, one word each, -n included.
        QStringList words = expected.mid(expected.indexOf(QLatin1String("\" ")) + 2)
                                .split(u' ', Qt::SkipEmptyParts);
        words.removeLast();
        const QStringList& args = command.arguments;
        QCOMPARE(args.mid(3, args.size() - 4), words);
        QCOMPARE(args.first(3), (QStringList{"-n", "-i", "/in/a b.avi"}));
        QCOMPARE(args.last(), QStringLiteral("/o/x.avi"));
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
        QCOMPARE(args, (QStringList{"-n", "-i", "/in/a.avi", "-s", "320x240 /home/u/film.mp4",
                                    "-qmin", "1", "-qmax", "51", "-level", "13", "/o/x.mp4"}));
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

        // The calls reach the host on this thread while Join waits.
        host.guiThread = QThread::currentThread();
        QObject window;
        CQueuedConversionHost queued(&window, &host);
        CConversionRun run(&queued);
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QVERIFY(!run.IsConverting());
        QVERIFY(!host.offThread);

        QCOMPARE(host.messages, QStringList());
        QCOMPARE(host.reports.size(), 0);
        QCOMPARE(host.previewStops, 1);
        QCOMPARE(host.builtOutputs.size(), 3);
        const QList<double> durations{2.0, 2.0, 2.0};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(host.rows[i].status, QStringLiteral("Completed"));
            QCOMPARE(host.rows[i].color, kRowColorCompleted);
            const MediaInfoRecord info = ProbeBack(host.builtOutputs[i]);
            QCOMPARE(info.szVideoCodec.trimmed(), QStringLiteral("mpeg4"));
            QVERIFY2(info.szVideoSize.trimmed().startsWith(QLatin1String("160x120")),
                     qPrintable(info.szVideoSize));
            QVERIFY2(qAbs(info.szDurationSecs.toDouble() - durations[i]) <= 0.2,
                     qPrintable(info.szDurationSecs));
        }
        QCOMPARE(host.rows[3].status, QStringLiteral("Completed"));
        QVERIFY(QFileInfo::exists(ownOutput));
        QCOMPARE(g_TaskMap.Lookup(ownId)->szOutputPath, ownOutput);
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
        const QString fifo = m_dir.filePath(QStringLiteral("never.avi"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        RecordingHost host;
        host.AddRow(AddTask(fifo));
        host.AddRow(AddTask(fifo));
        CConversionRun run(&host);
        QVERIFY(run.Start(false, Settings()));
        QTest::qWait(500);
        QElapsedTimer timer;
        timer.start();
        run.Stop();
        run.Join();
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(host.messages, QStringList());
        QCOMPARE(host.rows[0].status, QString());
        QFile::remove(fifo);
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
        CQueuedConversionHost queued(&window, &host);
        CConversionRun run(&queued);
        QVERIFY(run.Start(false, Settings()));
        QVERIFY(!run.Start(false, Settings()));
        QVERIFY(!run.Start(true, Settings()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(host.destFolder + "long.avi"), 20000);
        QTest::qWait(500);
        run.Stop();
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Stoped"));
        QCOMPARE(host.rows[0].color, kRowColorFailed);
        QCOMPARE(host.reports.size(), 0);
        QCOMPARE(host.sounds, QList<IConversionHost::Sound>{IConversionHost::SoundExclamation});
        QVERIFY(host.panes.last().contains(QLatin1String("Stop Converting")));
        QVERIFY(!QFileInfo::exists(host.destFolder + "long.avi"));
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
        CConversionRun run(&host);
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.messages, QStringList());
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(host.rows[0].color, kRowColorFailed);
        QCOMPARE(host.sounds, QList<IConversionHost::Sound>{IConversionHost::SoundHand});
        QCOMPARE(host.reports.size(), 1);
        QVERIFY2(host.reports[0].output.contains(errorText), qPrintable(host.reports[0].output));
        QVERIFY(host.reports[0].command.contains(QLatin1String("rovezovav -n -i \"")));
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
        const TaskId id = kind == QLatin1String("trim") ? AddTask(m_clipA, 5, 8) : AddTask(m_clipA);
        g_TaskMap.Lookup(id)->pMediaInfo = std::make_shared<MediaInfoRecord>(ProbeBack(m_clipA));
        host.AddRow(id);
        const QString fake = m_dir.filePath(QStringLiteral("fake-ffmpeg"));
        if (kind == QLatin1String("fake")) {
            QVERIFY(testsupport::WriteScript(
                fake, "#!/bin/sh\necho 'frame=   50 fps=0.0 q=0.0 size=       1kB "
                      "time=00:00:02.00 bitrate=   4.0kbits/s speed=  10x' >&2\nexit 0\n"));
            qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(fake));
        }
        const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
        CConversionRun run(&host);
        QVERIFY(run.Start(false, Settings()));
        run.Join();
        QCOMPARE(host.rows[0].status, QStringLiteral("Failed"));
        QCOMPARE(host.rows[0].color, kRowColorFailed);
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
            h.rows.append({late, {}, true, 0, {}});
        };
        const QString log = m_dir.filePath(QStringLiteral("sel-run.log"));
        SetRunLogTarget(log, QStringLiteral("DEBUG_PRINT_CMD"));
        CConversionRun run(&host);
        QVERIFY(run.Start(true, Settings()));
        run.Join();
        SetRunLogTarget({}, {});
        QCOMPARE(host.rows[0].status, QString());
        QCOMPARE(host.rows[1].status, QStringLiteral("Completed"));
        QCOMPARE(host.rows[2].status, QString());
        QCOMPARE(host.rows[3].status, QStringLiteral("Completed"));
        QCOMPARE(host.builtOutputs.size(), 2);
        QVERIFY(g_TaskMap.Lookup(late)->pMediaInfo);
        QVERIFY(ReadRunLog(log).contains(QLatin1String(" -ss 0 -qmin 1 ")));
    }

    // A completed row is converted again only after OK at the question.
    void completedRowAsksFirst() {
        RecordingHost host;
        host.destFolder = m_dir.filePath(QStringLiteral("out4/"));
        QVERIFY(QDir().mkpath(host.destFolder));
        host.AddRow(AddTask(m_clipA));
        host.AddRow(AddTask(m_clipB));
        host.rows[0].status = QStringLiteral("completed");
        host.rows[1].status = QStringLiteral("Completed");
        host.answer = IConversionHost::AnswerCancel;
        CConversionRun run(&host);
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
        CConversionRun run(&host);
        QVERIFY(run.Start(false, Settings(QStringLiteral("PRINT_CMD_NO_RUN"))));
        run.Join();
        SetRunLogTarget({}, {});
        const QString text = ReadRunLog(log);
        QCOMPARE(text.count(QLatin1String("rovezovav -n -i \"")), 2);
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
        CConversionRun run(&host);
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

    // Sources whose probe says less than they hold are converted whole when no trim is set;
    // the bars run on the probed length and wait at 100.
    void untrimmedSourceConvertsWhole_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("seconds");
        QTest::newRow("VBR MP3 without a length header") << "vbr.mp3" << 6.0;
        QTest::newRow("ADTS AAC") << "adts.aac" << 6.0;
        QTest::newRow("VOB files joined with cat") << "joined.vob" << 10.0;
    }
    void untrimmedSourceConvertsWhole() {
        QFETCH(QString, kind);
        QFETCH(double, seconds);
        const QString source = m_dir.filePath(QStringLiteral("src/") + kind);
        // Loud first, then silence: a length guessed from the first frames' bit rate is short.
        const QStringList loudThenSilent{"-f",
                                         "lavfi",
                                         "-i",
                                         "anoisesrc=d=3:a=0.5",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "anullsrc=r=44100:cl=mono",
                                         "-filter_complex",
                                         "[1]atrim=0:3[s];[0][s]concat=n=2:v=0:a=1"};
        QStringList args{"-v", "error", "-y"};
        if (kind == QLatin1String("vbr.mp3"))
            args << loudThenSilent << "-c:a"
                 << "libmp3lame"
                 << "-q:a"
                 << "0"
                 << "-write_xing"
                 << "0" << source;
        else if (kind == QLatin1String("adts.aac"))
            args << loudThenSilent << "-c:a"
                 << "aac"
                 << "-f"
                 << "adts" << source;
        else
            args << "-f"
                 << "lavfi"
                 << "-i"
                 << "testsrc=s=160x120:d=5:r=25"
                 << "-f"
                 << "lavfi"
                 << "-i"
                 << "sine=d=5"
                 << "-c:v"
                 << "mpeg2video"
                 << "-c:a"
                 << "mp2"
                 << "-f"
                 << "vob" << source + ".part";
        QCOMPARE(QProcess::execute(QStringLiteral(KESRA_FFMPEG), args), 0);
        if (kind == QLatin1String("joined.vob")) {
            const QByteArray part = testsupport::ReadBytes(source + ".part");
            QVERIFY(testsupport::WriteBytes(source, part + part));
        }
        const MediaInfoRecord probed = ProbeBack(source);
        QVERIFY2(probed.szDurationSecs.toDouble() < seconds - 1, qPrintable(probed.szDurationSecs));

        RecordingHost host;
        host.fixedOutput = m_dir.filePath(QStringLiteral("whole-%1.avi").arg(kind));
        QFile::remove(host.fixedOutput);
        host.AddRow(AddTask(source));
        const QString log = RunLogged(host);
        QCOMPARE(host.rows[0].status, QStringLiteral("Completed"));
        QVERIFY2(!log.contains(QLatin1String(" -t ")), qPrintable(log));
        const double got = mediacheck::Probe(host.fixedOutput).Duration();
        QVERIFY2(got > seconds - 0.3, qPrintable(QString::number(got)));
        const QList<int>& percents = host.rows[0].percents;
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
        settings.nGlobalAspectMode = GetAspectMode(root);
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

private:
    QTemporaryDir m_dir;
    int m_logs = 0;
    QString m_clipA, m_clipB, m_clipC, m_long;
};

QTEST_GUILESS_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
