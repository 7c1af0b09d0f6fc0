#include "TestSupport.h"
#include "engine/MediaProbe.h"
#include "engine/RunLog.h"
#include "platform/Folders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {
// Stand-in encoders: small scripts that print what the probe must cope with.
const char* const kSplitStop = "#!/bin/sh\n"
                               "printf 'Duration: 00:00:05.00, start: 0.0, bitrate: 1 kb/s\\r\\n'\n"
                               "printf 'Must supply at le'\n"
                               "sleep 0.3\n"
                               "printf 'ast one output file\\r\\n'\n"
                               "sleep 30\n";
const char* const kHang = "#!/bin/sh\nsleep 30\n";
// Logs every source it is asked about, then prints a banner after a pause.
const char* const kCounting = "#!/bin/sh\n"
                              "printf '%s\\n' \"$2\" >> \"$(dirname \"$0\")/probes.log\"\n"
                              "sleep \"${PROBE_PAUSE:-0.1}\"\n"
                              "printf 'Input #0, from x:\\r\\n  Duration: 00:00:07.50, start: "
                              "0.000000, bitrate: 5 kb/s\\r\\n'\n"
                              "printf 'Must supply at least one output file\\r\\n'\n";

TaskId AddTask(const QString& path) {
    auto t = std::make_shared<TaskRecord>();
    t->szInputPath = path;
    QMutexLocker lock(&g_PendingProbeLock); // id, map entry and pending list in one step
    const TaskId id = g_TaskMap.Add(t);
    g_PendingProbeIds.append(id);
    return id;
}
} // namespace

class TestMediaProbe : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_clip;
    QString m_fakes;

    QString Fake(const char* script) {
        const QString folder = m_dir.path() + QStringLiteral("/fake%1/").arg(++m_fakeCount);
        QDir().mkpath(folder);
        const QString exe = folder + QStringLiteral("rovezovav");
        if (!testsupport::WriteScript(exe, script))
            return {};
        return folder;
    }
    QStringList ProbeLog(const QString& folder) {
        return QString::fromUtf8(testsupport::ReadBytes(folder + "probes.log"))
            .split(u'\n', Qt::SkipEmptyParts);
    }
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
    void twoBatchesProbeEveryTaskOnce();
    void deletedTaskIsNotTouched();
    void cancelEndsRunningProbes();
};

void TestMediaProbe::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.path() + QStringLiteral("/clip.mp4");
    QVERIFY(testsupport::MakeClip(m_clip, 2.0, QStringLiteral("320x240")));
}

void TestMediaProbe::init() {
    platform::Folders::SetProgramFolder(testsupport::ProgramFolder());
    qunsetenv("PROBE_PAUSE");
}

void TestMediaProbe::cleanup() {
    g_TaskMap.RemoveAll();
    QMutexLocker lock(&g_PendingProbeLock);
    g_PendingProbeIds.clear();
}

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

void TestMediaProbe::probesAwkwardNames() {
    QFETCH(QString, name);
    const QString path = m_dir.path() + u'/' + name;
    QFile::remove(path);
    QVERIFY(QFile::copy(m_clip, path));
    // Relative to the current folder too, where a leading "-" would read as an option.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QString out = ProbeMedia(name, QStringLiteral("-i "));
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

void TestMediaProbe::failsCleanly() {
    QFETCH(QString, what);
    QString path = m_dir.path() + QStringLiteral("/notvideo.avi");
    QVERIFY(testsupport::WriteBytes(path, "this is no video at all\n"));
    if (what == QLatin1String("missing"))
        path = m_dir.path() + QStringLiteral("/none.avi");
    else if (what == QLatin1String("empty"))
        path.clear();
    QTemporaryDir emptyProgramFolder;
    if (what == QLatin1String("noencoder"))
        platform::Folders::SetProgramFolder(emptyProgramFolder.path() + u'/');

    QElapsedTimer timer;
    timer.start();
    const QString out = ProbeMedia(path, QStringLiteral("-i "));
    QVERIFY(timer.elapsed() < 30000);
    if (what == QLatin1String("noencoder") || what == QLatin1String("empty"))
        QCOMPARE(out, QString());
    MediaInfoRecord r;
    ParseMediaInfo(out, r);
    QVERIFY(r.bProbeFailed);
    QVERIFY(!r.HasDuration());

    // Through the probe thread: the task gets a failed record and duration 0.
    const TaskId id = AddTask(path);
    QCOMPARE(ProbeMediaThread(), 1);
    const TaskPtr task = g_TaskMap.Lookup(id);
    QVERIFY(task->pMediaInfo);
    QVERIFY(task->pMediaInfo->bProbeFailed);
    QVERIFY(task->pMediaInfo->szDurationSecs.isEmpty());
    QCOMPARE(task->nDuration, 0);
}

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
    const QString out = ProbeMedia(m_clip, QStringLiteral("-i "), 500);
    QVERIFY(timer.elapsed() < 10000);
    QCOMPARE(out, QString());
}

void TestMediaProbe::twoBatchesProbeEveryTaskOnce() {
    const QString fake = Fake(kCounting);
    platform::Folders::SetProgramFolder(fake);
    ProbeThreadPool pool;
    std::atomic<int> told{0};
    pool.SetProbedCallback([&told](TaskId) { ++told; });
    QStringList paths;
    QList<TaskId> ids;
    for (int batch = 0; batch < 2; ++batch) {
        for (int i = 0; i < 5; ++i) {
            paths << QStringLiteral("/src/batch%1 file %2.avi").arg(batch).arg(i);
            ids << AddTask(paths.back());
        }
        pool.StartBatch();
    }
    pool.StartBatch(); // an add action that added nothing
    pool.JoinAll();
    QCOMPARE(pool.ThreadCount(), 0);

    QStringList logged = ProbeLog(fake);
    logged.sort();
    paths.sort();
    QCOMPARE(logged, paths);
    for (TaskId id : ids) {
        const TaskPtr t = g_TaskMap.Lookup(id);
        QVERIFY(t->pMediaInfo);
        QCOMPARE(t->pMediaInfo->szDurationSecs, QStringLiteral("7.5"));
        QCOMPARE(t->nDuration, 7);
    }
    QCOMPARE(told.load(), 10);
    QVERIFY(g_PendingProbeIds.isEmpty());
}

void TestMediaProbe::deletedTaskIsNotTouched() {
    const QString fake = Fake(kCounting);
    platform::Folders::SetProgramFolder(fake);
    qputenv("PROBE_PAUSE", "1");
    const QString log = m_dir.path() + QStringLiteral("/run.log");
    SetRunLogTarget(log, QStringLiteral("DEBUG_PRINT_CMD"));

    const TaskId first = AddTask(QStringLiteral("/src/first.avi"));
    const TaskId second = AddTask(QStringLiteral("/src/second.avi"));
    const TaskPtr held = g_TaskMap.Lookup(first);
    ProbeThreadPool pool;
    pool.StartBatch();
    // Delete the first while its probe runs, and the second before its probe starts.
    QTRY_VERIFY_WITH_TIMEOUT(!ProbeLog(fake).isEmpty(), 10000);
    QVERIFY(g_TaskMap.RemoveKey(first));
    QVERIFY(g_TaskMap.RemoveKey(second));
    pool.JoinAll();
    SetRunLogTarget(QString(), QString());

    QVERIFY(!held->pMediaInfo);
    QCOMPARE(held->nDuration, 0);
    QCOMPARE(ProbeLog(fake), QStringList{"/src/first.avi"});
    const QByteArray logBytes = testsupport::ReadBytes(log);
    const QString logText = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(logBytes.constData()), logBytes.size() / 2);
    QVERIFY2(logText.contains(QLatin1String("no find Error!")), qPrintable(logText));
}

void TestMediaProbe::cancelEndsRunningProbes() {
    platform::Folders::SetProgramFolder(Fake(kHang));
    const TaskId id = AddTask(m_clip);
    QElapsedTimer timer;
    timer.start();
    {
        ProbeThreadPool pool;
        pool.StartBatch();
        QThread::msleep(300);
        pool.Cancel();
        pool.JoinAll();
        pool.StartBatch(); // refused after Cancel
        QCOMPARE(pool.ThreadCount(), 0);
    }
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(!g_TaskMap.Lookup(id)->pMediaInfo);
}

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
