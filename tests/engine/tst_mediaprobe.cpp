/*
 * Checks the media probe end to end: ProbeMedia and ParseMediaInfo on a real clip and on broken
 * inputs, then ProbeMediaThread, ProbeBatchThread and ProbeTasks working on tasks added to the
 * shared g_TaskMap. Most cases point platform::Folders at a folder made by Fake, whose shell
 * script controls the output, pauses and log files so a test can see what was probed, how many
 * probes ran at once and when the probe gave up. init resets the program folder and PROBE_PAUSE
 * before each case, and cleanup clears g_TaskMap after it, so no tasks carry over between cases.
 * Timings are checked with QElapsedTimer against generous upper bounds.
 */
#include "TaskStoreAccess.h"
#include "TestSupport.h"
#include "engine/MediaProbe.h"
#include "engine/ProbeScheduler.h"
#include "engine/RunLog.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace {
// Stand-in encoders: small scripts that print what the probe must cope with.
const char* const kSplitStop = "#!/bin/sh\n"
                               "printf 'Duration: 00:00:05.00, start: 0.0, bitrate: 1 kb/s\\r\\n'\n"
                               "printf 'Must supply at le'\n"
                               "sleep 0.3\n"
                               "printf 'ast one output file\\r\\n'\n"
                               "sleep 30\n";
// Prints nothing for 30 s, so a case that finishes much sooner shows that the probe gave up or was
// cancelled rather than waiting for the script.
const char* const kHang = "#!/bin/sh\nsleep 30\n";
// Logs every source it is asked about, then prints a banner after a pause; says nothing about
// a source whose name holds "bad".
const char* const kCounting = "#!/bin/sh\n"
                              "printf '%s\\n' \"$2\" >> \"$(dirname \"$0\")/probes.log\"\n"
                              "case \"$2\" in *bad*) exit 1;; esac\n"
                              "sleep \"${PROBE_PAUSE:-0.1}\"\n"
                              "printf 'Input #0, from x:\\r\\n  Duration: 00:00:07.50, start: "
                              "0.000000, bitrate: 5 kb/s\\r\\n'\n"
                              "printf 'Must supply at least one output file\\r\\n'\n";

// Notes how many of its kind run at once as it starts, and waits (5 s at most) until
// $PROBES_AT_ONCE run before it answers.
const char* const kSideBySide =
    "#!/bin/sh\n"
    "d=\"$(dirname \"$0\")\"\n"
    "touch \"$d/run.$$\"\n"
    "running() { ls \"$d\" | grep -c '^run\\.'; }\n"
    "i=0\n"
    "while [ \"$(running)\" -lt \"$PROBES_AT_ONCE\" ] && [ $i -lt 100 ]; do\n"
    "  sleep 0.05; i=$((i+1))\n"
    "done\n"
    "running >> \"$d/at-once.log\"\n"
    "rm \"$d/run.$$\"\n"
    "printf 'Duration: 00:00:03.00, start: 0.000000, bitrate: 5 kb/s\\r\\n'\n"
    "printf 'Must supply at least one output file\\r\\n'\n";

// Makes a task that holds only a source path and registers it for probing; cases later read its
// pMediaInfo and nDuration back through the returned id.
TaskId AddTask(const QString& path) {
    auto t = std::make_shared<TaskRecord>();
    t->szInputPath = path;
    return g_TaskMap.AddForProbe(t); // id, map entry and pending list in one step
}
} // namespace

// Each private slot is a QtTest case. m_dir lasts for the whole run and holds the sample clip, the
// copies with awkward names and every folder Fake makes.
class TestMediaProbe : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Path of the 2-second 320x240 clip made once in initTestCase; cases probe it directly or copy
    // it.
    QString m_clip;
    QString m_fakes;

    // Writes script as the program rovezovav in a new numbered folder under m_dir and returns that
    // folder with its trailing slash, ready for SetProgramFolder and for appending log names.
    // Returns an empty string if the script cannot be written.
    QString Fake(const char* script) {
        const QString folder = m_dir.path() + QStringLiteral("/fake%1/").arg(++m_fakeCount);
        QDir().mkpath(folder);
        const QString exe = folder + QStringLiteral("rovezovav");
        if (!testsupport::WriteScript(exe, script))
            return {};
        return folder;
    }
    // The counting script appends one source path per line; empty pieces are dropped, so the
    // trailing newline adds no entry.
    QStringList ProbeLog(const QString& folder) {
        return QString::fromUtf8(testsupport::ReadBytes(folder + "probes.log"))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // Only ever incremented by Fake, so no two calls in a run share a folder or its logs.
    int m_fakeCount = 0;

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void probesARealClip();
    void probesAwkwardNames_data();
    void probesAwkwardNames();
    void failsCleanly_data();
    void failsCleanly();
    void stopTextSplitOverTwoReads();
    void hungEncoderEndsAtTheTimeLimit();
    void notPlainOrStalledSaysWhy_data();
    void notPlainOrStalledSaysWhy();
    void twoBatchesProbeEveryTaskOnce();
    void missingEncoderToldOncePerAddAction();
    void deletedTaskIsNotTouched();
    void cancelEndsRunningProbes();
    void probesRunSideBySide();
    void silentSourceHoldsUpOnlyItself();
    void failedProbeMarksOnlyItsTask();
    void probeTasksWaitsForTheBatch();
};

// Runs once. User settings go to a temporary folder, and the clip is made with the facts (2.0 s,
// 320x240) that later cases compare against.
void TestMediaProbe::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.path() + QStringLiteral("/clip.mp4");
    QVERIFY(testsupport::MakeClip(m_clip, 2.0, QStringLiteral("320x240")));
}

// Undoes per-case changes before each case: Fake cases repoint the program folder, and some cases
// set PROBE_PAUSE, which the counting script reads.
void TestMediaProbe::init() {
    platform::Folders::SetProgramFolder(testsupport::ProgramFolder());
    qunsetenv("PROBE_PAUSE");
}

// Empties the shared task map so that ids and pending entries from one case never reach the next.
void TestMediaProbe::cleanup() {
    g_TaskMap.Clear();
}

// Probes the clip with the encoder under ProgramFolder and checks each fact ParseMediaInfo takes
// from the banner; WholeDurationSeconds turns "2.0" into 2.
void TestMediaProbe::probesARealClip() {
    const QString out = ProbeMedia(m_clip, QStringLiteral("-i "));
    QVERIFY2(out.contains(QStringView(kProbeStopText)), qPrintable(out));
    MediaInfoRecord r;
    ParseMediaInfo(out, r);
    QCOMPARE(r.szDurationSecs, QStringLiteral("2.0"));
    QVERIFY(!r.bProbeFailed);
    QVERIFY2(r.szVideoSize.startsWith(QLatin1String("320x240")), qPrintable(r.szVideoSize));
    QCOMPARE(r.szVideoCodec, QStringLiteral("h264"));
    QCOMPARE(r.szAudioCodec, QStringLiteral("aac"));
    QVERIFY2(r.szSampleRate.contains(QLatin1String("44100")), qPrintable(r.szSampleRate));
    QCOMPARE(WholeDurationSeconds(r), 2);
    // The worker's switches, without the trailing blank, give the same banner.
    MediaInfoRecord w;
    ParseMediaInfo(ProbeMedia(m_clip, QStringLiteral("-i")), w);
    QCOMPARE(w.szDurationSecs, r.szDurationSecs);
}

void TestMediaProbe::probesAwkwardNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << "it's \"quoted\".mp4";
    QTest::newRow("blanks and $") << "a  b $HOME $(echo x).mp4";
    QTest::newRow("leading -") << "-y.mp4";
    QTest::newRow("non-ASCII") << "naïve 日本語 ünï.mp4";
}

// Each row copies the clip under an awkward name and probes it by its bare name from inside m_dir,
// so the name must reach the encoder unchanged; the copy must still exist afterwards.
void TestMediaProbe::probesAwkwardNames() {
    QFETCH(QString, name);
    const QString path = m_dir.path() + u'/' + name;
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(path);
    QVERIFY(QFile::copy(m_clip, path));
    // Relative to the current folder too, where a leading "-" would read as an option.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QString out = ProbeMedia(name, QStringLiteral("-i "));
    // Restored before any check that could fail, so a failing QVERIFY below cannot leave later
    // cases running in m_dir.
    QDir::setCurrent(before);
    MediaInfoRecord r;
    ParseMediaInfo(out, r);
    QVERIFY2(r.szDurationSecs == QLatin1String("2.0"), qPrintable(out));
    QVERIFY(QFile::exists(path));
}

void TestMediaProbe::failsCleanly_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("no video") << "text";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("missing encoder") << "noencoder";
    QTest::newRow("empty path") << "empty";
}

// Every row writes the text file first. Rows then swap in a path that does not exist, an empty
// path, or an empty program folder; the remaining row probes the text file itself.
void TestMediaProbe::failsCleanly() {
    QFETCH(QString, what);
    QString path = m_dir.path() + QStringLiteral("/notvideo.avi");
    QVERIFY(testsupport::WriteBytes(path, "this is no video at all\n"));
    if (what == QLatin1String("missing"))
        path = m_dir.path() + QStringLiteral("/none.avi");
    else if (what == QLatin1String("empty"))
        path.clear();
    // Declared outside the if so that the folder outlives the probe that runs from it.
    QTemporaryDir emptyProgramFolder;
    if (what == QLatin1String("noencoder"))
        platform::Folders::SetProgramFolder(emptyProgramFolder.path() + u'/');

    QElapsedTimer timer;
    timer.start();
    const QString out = ProbeMedia(path, QStringLiteral("-i "));
    QVERIFY(timer.elapsed() < 30000);
    // These two rows must give no output at all. The others may return the encoder's error text,
    // which must still parse as a failed probe with no duration.
    if (what == QLatin1String("noencoder") || what == QLatin1String("empty"))
        QCOMPARE(out, QString());
    MediaInfoRecord r;
    ParseMediaInfo(out, r);
    QVERIFY(r.bProbeFailed);
    QVERIFY(!r.HasDuration());

    // Through the probe thread: the task gets a failed record and duration 0.
    const TaskId id = AddTask(path);
    QCOMPARE(ProbeMediaThread(), 1);
    const TaskPtr task = RawMap().Lookup(id);
    QVERIFY(task->pMediaInfo);
    QVERIFY(task->pMediaInfo->bProbeFailed);
    QVERIFY(task->pMediaInfo->szDurationSecs.isEmpty());
    QCOMPARE(task->nDuration, 0);
}

// The script writes the stop text in two pieces 0.3 s apart and then sleeps 30 s, so the probe
// returns well inside 10 s only if it joins the pieces across reads. The Duration line written
// before them gives 5.0.
void TestMediaProbe::stopTextSplitOverTwoReads() {
    platform::Folders::SetProgramFolder(Fake(kSplitStop));
    QElapsedTimer timer;
    timer.start();
    const QString out = ProbeMedia(m_clip, QStringLiteral("-i "));
    QVERIFY2(timer.elapsed() < 10000, "the split stop text was not seen");
    QVERIFY(out.contains(QStringView(kProbeStopText)));
    MediaInfoRecord r;
    ParseMediaInfo(out, r);
    QCOMPARE(r.szDurationSecs, QStringLiteral("5.0"));
}

void TestMediaProbe::hungEncoderEndsAtTheTimeLimit() {
    platform::Folders::SetProgramFolder(Fake(kHang));
    QElapsedTimer timer;
    timer.start();
    // A 500 ms limit against a silent script must yield empty output rather than whatever arrived
    // before the limit.
    const QString out = ProbeMedia(m_clip, QStringLiteral("-i "), 500);
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(out, QString());
}

// A pipe or a device is never given to the encoder; a file whose reading stalls ends at the
// time limit. Either way the record says why, for the message that names the file.
void TestMediaProbe::notPlainOrStalledSaysWhy_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    QTest::newRow("pipe") << "pipe" << int(EncoderFailure::NotPlainFile);
    QTest::newRow("link to a device") << "device" << int(EncoderFailure::NotPlainFile);
    QTest::newRow("stalled file") << "stalled" << int(EncoderFailure::TimedOut);
}

void TestMediaProbe::notPlainOrStalledSaysWhy() {
    QFETCH(QString, what);
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    // A named pipe that only the owner may read and write; creating it must succeed.
    if (what == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (what == QLatin1String("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(testsupport::MakeStalledSource(path));
    // A pipe or a device does not even reach the encoder, which would log it.
    const QString counting = Fake(kCounting);
    if (what != QLatin1String("stalled"))
        platform::Folders::SetProgramFolder(counting);

    QElapsedTimer timer;
    timer.start();
    EncoderFailure failure;
    // Probes with a 1500 ms limit and a null fourth argument; failure receives the kind and
    // reason.
    const QString out = ProbeMedia(path, QStringLiteral("-i "), 1500, nullptr, &failure);
    const qint64 took = timer.elapsed();
    QCOMPARE(int(failure.kind), kind);
    if (kind == EncoderFailure::TimedOut) {
        // A timeout means the probe waited about the whole 1.5 s limit (1400 ms allows for timer
        // slack) yet ended well short of 10 s.
        QVERIFY2(took >= 1400 && took < 10000, qPrintable(QString::number(took)));
        QCOMPARE(failure.reason, QStringLiteral("2"));
        QVERIFY(failure.Text(path).contains(QLatin1String("2")));
        // Polls until no process names the path any longer, so a timed-out encoder must be ended,
        // not left running.
        QTRY_VERIFY(testsupport::ProcessesMentioning(path).isEmpty());
    } else {
        // A source that is not a plain file is turned away quickly: well under 1 s, no output, and
        // nothing logged by the script.
        QVERIFY2(took < 1000, qPrintable(QString::number(took)));
        QCOMPARE(out, QString());
        QVERIFY(ProbeLog(counting).isEmpty());
    }
    QVERIFY(!failure.Text(path).isEmpty());
    MediaInfoRecord r;
    ParseMediaInfo(out, r);
    // Whatever the kind, ApplyEncoderFailure must mark the record as having no output and store
    // the same text that Text gives for the path, without setting bNoEncoder.
    ApplyEncoderFailure(failure, path, r);
    QVERIFY(r.bNoOutput);
    QCOMPARE(r.szEncoderError, failure.Text(path));
    QVERIFY(!r.bNoEncoder);
}

// Starts two batches of five tasks back to back without waiting, then an empty one. After Join,
// every source appears exactly once in the log (the sorted lists are equal), each task has 7.5 s
// truncated to 7 in nDuration, the callback fired 10 times and nothing is left pending.
void TestMediaProbe::twoBatchesProbeEveryTaskOnce() {
    const QString fake = Fake(kCounting);
    platform::Folders::SetProgramFolder(fake);
    ProbeBatchThread batchThread;
    std::atomic<int> told{0};
    batchThread.SetProbedCallback([&told](TaskId) { ++told; });
    QStringList paths;
    QList<TaskId> ids;
    for (int batch = 0; batch < 2; ++batch) {
        for (int i = 0; i < 5; ++i) {
            paths << QStringLiteral("/src/batch%1 file %2.avi").arg(batch).arg(i);
            ids << AddTask(paths.back());
        }
        batchThread.StartBatch();
    }
    batchThread.StartBatch(); // an add action that added nothing
    batchThread.Join();
    // Three StartBatch calls, yet after one Join no thread is left to join.
    QVERIFY(!batchThread.Joinable());

    QStringList logged = ProbeLog(fake);
    logged.sort();
    paths.sort();
    QCOMPARE(logged, paths);
    for (TaskId id : ids) {
        const TaskPtr t = RawMap().Lookup(id);
        QVERIFY(t->pMediaInfo);
        QCOMPARE(t->pMediaInfo->szDurationSecs, QStringLiteral("7.5"));
        QCOMPARE(t->nDuration, 7);
    }
    QCOMPARE(told.load(), 10);
    QVERIFY(g_TaskMap.PendingIds().isEmpty());
}

// The script prints a cannot-run line and exits 127; the callback counts how often the missing
// encoder is reported.
void TestMediaProbe::missingEncoderToldOncePerAddAction() {
    platform::Folders::SetProgramFolder(
        Fake("#!/bin/sh\nprintf 'rovezovav: cannot run ffmpeg: not found on PATH\\r\\n'\nexit 127\n"));
    ProbeBatchThread batchThread;
    std::atomic<int> told{0};
    batchThread.SetNoEncoderCallback([&told](const QString&) { ++told; });
    // Adds two tasks per batch, so a count of 1 after the first batch shows that two failing tasks
    // give one report. newAction false marks a batch that is not a new add action.
    const auto batch = [&batchThread](bool newAction) {
        AddTask(QStringLiteral("/src/a.avi"));
        AddTask(QStringLiteral("/src/b.avi"));
        batchThread.StartBatch(newAction);
        batchThread.Join();
    };
    batch(true);
    QCOMPARE(told.load(), 1);
    // The start-up batch or probes a run put back, after the user was told: not again.
    batch(false);
    QCOMPARE(told.load(), 1);
    batch(true); // the next add action
    QCOMPARE(told.load(), 2);
}

// PROBE_PAUSE=1 keeps the first probe running for a second, long enough to remove its task while
// it runs. held keeps the record alive after removal, so the case can check that nothing was
// written to it.
void TestMediaProbe::deletedTaskIsNotTouched() {
    const QString fake = Fake(kCounting);
    platform::Folders::SetProgramFolder(fake);
    qputenv("PROBE_PAUSE", "1");
    const QString log = m_dir.path() + QStringLiteral("/run.log");
    // Sends the run log to a file under m_dir so its text can be checked after the batch.
    SetRunLogTarget(log, QStringLiteral("DEBUG_PRINT_CMD"));

    const TaskId first = AddTask(QStringLiteral("/src/first.avi"));
    const TaskId second = AddTask(QStringLiteral("/src/second.avi"));
    const TaskPtr held = RawMap().Lookup(first);
    // The second is deleted before its probe starts, the first while its probe runs.
    QVERIFY(RawMap().RemoveKey(second));
    ProbeBatchThread batchThread;
    batchThread.StartBatch();
    // Waits up to 10 s for the first probe to log its source, so the removal below happens while
    // that probe runs.
    QTRY_VERIFY_WITH_TIMEOUT(!ProbeLog(fake).isEmpty(), 10000);
    QVERIFY(RawMap().RemoveKey(first));
    batchThread.Join();
    SetRunLogTarget(QString(), QString());

    QVERIFY(!held->pMediaInfo);
    QCOMPARE(held->nDuration, 0);
    // Only the first source reached the script, because the second task was removed before its
    // probe began.
    QCOMPARE(ProbeLog(fake), QStringList{"/src/first.avi"});
    const QByteArray logBytes = testsupport::ReadBytes(log);
    // The log is read as UTF-16 code units, half as many as its bytes.
    const QString logText = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(logBytes.constData()), logBytes.size() / 2);
    QVERIFY2(logText.contains(QLatin1String("no find Error!")), qPrintable(logText));
}

// The silent script keeps the probe busy. After 300 ms, Cancel and Join must end it well within 10
// s, the task must get no record, and a StartBatch after Cancel must leave nothing to join.
void TestMediaProbe::cancelEndsRunningProbes() {
    platform::Folders::SetProgramFolder(Fake(kHang));
    const TaskId id = AddTask(m_clip);
    QElapsedTimer timer;
    timer.start();
    {
        ProbeBatchThread batchThread;
        batchThread.StartBatch();
        QThread::msleep(300);
        batchThread.Cancel();
        batchThread.Join();
        batchThread.StartBatch(); // refused after Cancel
        QVERIFY(!batchThread.Joinable());
    }
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(!RawMap().Lookup(id)->pMediaInfo);
}

void TestMediaProbe::probesRunSideBySide() {
    // As many probes at once as the machine has cores, never more.
    const QString fake = Fake(kSideBySide);
    platform::Folders::SetProgramFolder(fake);
    // The script waits until PROBES_AT_ONCE copies of itself run before answering, and 3 × atOnce
    // tasks fill the slots three times. The highest logged count must equal ProbeConcurrency
    // exactly: never fewer, never more.
    const int atOnce = ProbeConcurrency();
    qputenv("PROBES_AT_ONCE", QByteArray::number(atOnce));
    QList<TaskId> ids;
    for (int i = 0; i < 3 * atOnce; ++i)
        ids << AddTask(QStringLiteral("/src/side %1.avi").arg(i));
    QCOMPARE(ProbeMediaThread(), 1);
    qunsetenv("PROBES_AT_ONCE");

    // One line per probe, each being the number of scripts running when that probe answered.
    const QStringList counts = QString::fromUtf8(testsupport::ReadBytes(fake + "at-once.log"))
                                   .split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(counts.size(), ids.size());
    int most = 0;
    for (const QString& c : counts)
        most = std::max(most, c.toInt());
    QCOMPARE(most, atOnce);
    for (TaskId id : ids)
        QCOMPARE(RawMap().Lookup(id)->pMediaInfo->szDurationSecs, QStringLiteral("3.0"));
}

// The stalled source plus ProbeConcurrency()+2 copies of the clip make more tasks than slots, so
// the others must pass through the remaining slots while the stalled one holds its own.
void TestMediaProbe::silentSourceHoldsUpOnlyItself() {
    // A file whose reading never ends, as on a dead network mount.
    const QString fifo = m_dir.path() + QStringLiteral("/never answers.mp4");
    QVERIFY(testsupport::MakeStalledSource(fifo));
    const TaskId silent = AddTask(fifo);
    QList<TaskId> others;
    for (int i = 0; i < ProbeConcurrency() + 2; ++i) {
        const QString copy = m_dir.path() + QStringLiteral("/after the fifo %1.mp4").arg(i);
        QVERIFY(QFile::copy(m_clip, copy));
        others << AddTask(copy);
    }
    ProbeBatchThread batchThread;
    batchThread.StartBatch();
    // Well before the silent probe's time limit, every other task has its facts.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(others.cbegin(), others.cend(),
                                         [](TaskId id) {
                                             const auto t = g_TaskMap.Snapshot(id);
                                             return t->pMediaInfo && t->pMediaInfo->HasDuration();
                                         }),
                             kProbeTimeLimitMs / 2);
    QVERIFY(!testsupport::ProcessesMentioning(fifo).isEmpty()); // still waiting for its source
    // An add action meanwhile does not wait for it either.
    const QString later = m_dir.path() + QStringLiteral("/added later.mp4");
    QVERIFY(QFile::copy(m_clip, later));
    const TaskId laterId = AddTask(later);
    // A second StartBatch while the first batch still waits on the stalled source must probe the
    // new task too.
    batchThread.StartBatch();
    QTRY_VERIFY_WITH_TIMEOUT(
        [laterId] {
            return bool(g_TaskMap.Snapshot(laterId)->pMediaInfo);
        }(),
        kProbeTimeLimitMs / 2);
    QVERIFY(!testsupport::ProcessesMentioning(fifo).isEmpty());
    // Cancel ends the stalled probe: its task gets no record and its process goes away.
    batchThread.Cancel();
    batchThread.Join();
    QVERIFY(!RawMap().Lookup(silent)->pMediaInfo);
    QTRY_VERIFY(testsupport::ProcessesMentioning(fifo).isEmpty());
    QFile::remove(fifo);
}

// 2 × ProbeConcurrency()+1 tasks, of which only index 1 has "bad" in its path. The counting script
// exits 1 without output for that one, so only it may be marked failed with no output and duration
// 0, while every other task gets 7.
void TestMediaProbe::failedProbeMarksOnlyItsTask() {
    const QString fake = Fake(kCounting);
    platform::Folders::SetProgramFolder(fake);
    QList<TaskId> ids;
    for (int i = 0; i < 2 * ProbeConcurrency() + 1; ++i)
        ids << AddTask(QStringLiteral("/src/%1 %2.avi").arg(i == 1 ? "bad" : "good").arg(i));
    QCOMPARE(ProbeMediaThread(), 1);
    for (int i = 0; i < ids.size(); ++i) {
        const TaskPtr t = RawMap().Lookup(ids[i]);
        QVERIFY(t->pMediaInfo);
        QCOMPARE(t->pMediaInfo->bProbeFailed, i == 1);
        QCOMPARE(t->pMediaInfo->bNoOutput, i == 1);
        QCOMPARE(t->nDuration, i == 1 ? 0 : 7);
    }
}

void TestMediaProbe::probeTasksWaitsForTheBatch() {
    // The conversion worker asks for tasks the batch is probing now, tasks still waiting for
    // it, and one probed before without a duration: each source is probed once, that one again.
    const QString fake = Fake(kCounting);
    platform::Folders::SetProgramFolder(fake);
    // A 0.3 s pause per probe means ProbeTasks is called while the batch is still part-way
    // through.
    qputenv("PROBE_PAUSE", "0.3");
    QStringList paths;
    QList<TaskId> ids;
    for (int i = 0; i < 3 * ProbeConcurrency(); ++i) {
        paths << QStringLiteral("/src/asked %1.avi").arg(i);
        ids << AddTask(paths.back());
    }
    // Probed before without a duration: in the map, not waiting.
    auto failed = std::make_shared<TaskRecord>();
    failed->szInputPath = QStringLiteral("/src/failed before.avi");
    failed->pMediaInfo = std::make_shared<MediaInfoRecord>();
    ParseMediaInfo(QString(), *failed->pMediaInfo);
    const TaskId failedBefore = RawMap().Add(failed);
    paths << QStringLiteral("/src/failed before.avi");
    ProbeBatchThread batchThread;
    batchThread.StartBatch();
    QTRY_VERIFY_WITH_TIMEOUT(!ProbeLog(fake).isEmpty(), 10000);
    ProbeCancel cancel;
    QList<int> left;
    // Progress comes as (left, total). The total counts every requested id, including the one that
    // failed before, and the last report must be 0 left.
    QVERIFY(ProbeTasks(ids + QList<TaskId>{failedBefore}, &cancel, [&left](int l, int total) {
        QCOMPARE(total, 3 * ProbeConcurrency() + 1);
        left << l;
    }));
    QVERIFY(!left.isEmpty());
    QCOMPARE(left.last(), 0);
    for (TaskId id : ids + QList<TaskId>{failedBefore})
        QCOMPARE(RawMap().Lookup(id)->pMediaInfo->szDurationSecs, QStringLiteral("7.5"));
    batchThread.Join();
    QStringList logged = ProbeLog(fake);
    logged.sort();
    paths.sort();
    // The sorted log equals the paths: each waiting source once and the earlier failure once more,
    // so the batch and ProbeTasks together never probed a source twice.
    QCOMPARE(logged, paths);

    // Stopped while it waits: it returns at once, and what it had not probed still waits.
    qputenv("PROBE_PAUSE", "30");
    const TaskId slow = AddTask(QStringLiteral("/src/slow.avi"));
    ProbeCancel stop;
    std::thread stopper([&stop] {
        QThread::msleep(300);
        stop.CancelAll();
    });
    // A cancelled wait returns false, and the task it had not probed stays pending without a
    // record.
    QVERIFY(!ProbeTasks({slow}, &stop));
    stopper.join();
    QCOMPARE(g_TaskMap.PendingIds(), QList<TaskId>{slow});
    QVERIFY(!RawMap().Lookup(slow)->pMediaInfo);
}

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
