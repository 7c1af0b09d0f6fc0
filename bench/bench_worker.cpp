// The cost of the conversion worker: five short clips converted through a run of the worker
// against the same encoder command lines run one after another from a shell script, side by
// side, and the worker's own CPU time against the encoder's.
//
// Run: build, then  build/bench/bench_worker [clip seconds = 4] [rounds = 3] [options]
// options: the rows' encoder options (" -vcodec mpeg4 -s 320x240 -acodec mp2"); the clips are
// 640x480 at 25 frames, untagged, so " -s 1280x720 -r 15" makes every row convert its colours
// and rate.
// Targets: wall-time ratio <= 1.05, worker CPU < 3 % of the encoder's.
#include "NullConversionHost.h"
#include "app/Globals.h"
#include "engine/ConversionRun.h"
#include "engine/MediaProbe.h"
#include "engine/OutputNaming.h"
#include "TaskStoreAccess.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

QString g_options = QStringLiteral(" -vcodec mpeg4 -s 320x240 -acodec mp2");
constexpr int kClips = 5;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double Seconds(const timeval& t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

struct Cpu {
    double self = 0, children = 0;
    static Cpu Now() {
        rusage self{}, children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        return {Seconds(self.ru_utime) + Seconds(self.ru_stime),
                Seconds(children.ru_utime) + Seconds(children.ru_stime)};
    }
};

// A window that shows nothing; the rows write into one folder.
class QuietHost : public NullConversionHost {
public:
    QString folder;
    int ShowMessage(const QString&, int) override { return AnswerOk; }
    ConversionRun::OutputRule Rule() const {
        return [folder = folder](const TaskRecord& task, RowOutput* out, QString*) {
            *out = {};
            out->path = folder + QFileInfo(task.szInputPath).completeBaseName() +
                        QStringLiteral(".avi");
            out->options = g_options;
            return true;
        };
    }
};

QString ShellQuote(const QString& word) {
    QString q = word;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + q + u'\'';
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double clipSeconds = argc > 1 ? std::atof(argv[1]) : 4.0;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (argc > 3)
        g_options = QString::fromLocal8Bit(argv[3]);
    platform::Folders::SetProgramFolder(QStringLiteral(KESRA_PROGRAM_DIR));
    const QString encoder = QStringLiteral(KESRA_PROGRAM_DIR "rovezovav");

    QTemporaryDir dir;
    QStringList clips;
    QList<TaskPtr> tasks;
    for (int i = 0; i < kClips; ++i) {
        const QString clip = dir.filePath(QStringLiteral("clip%1.avi").arg(i));
        QByteArray out;
        const int rc = platform::Process::Execute(
            QStringLiteral(KESRA_FFMPEG),
            {"-v", "error", "-y", "-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=640x480:rate=25:duration=%1").arg(clipSeconds), "-f",
             "lavfi", "-i", QStringLiteral("sine=duration=%1").arg(clipSeconds), "-vcodec", "mpeg4",
             "-acodec", "mp3", clip},
            &out);
        if (rc != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", out.constData());
            return 1;
        }
        auto task = std::make_shared<TaskRecord>();
        task->szInputPath = clip;
        task->bUseGlobal = 1;
        // Probed before the timing starts: the script does not probe either.
        task->pMediaInfo = std::make_shared<MediaInfoRecord>();
        ParseMediaInfo(ProbeMedia(clip, QStringLiteral("-i ")), *task->pMediaInfo);
        clips.append(clip);
        tasks.append(task);
    }

    // The script: the worker's own command lines, one after another.
    const QString scriptFolder = dir.filePath(QStringLiteral("script/"));
    QDir().mkpath(scriptFolder);
    QString script;
    for (int i = 0; i < kClips; ++i) {
        const MediaInfoRecord& info = *tasks[i]->pMediaInfo;
        const RowCommandParts parts{clips[i],
                                    scriptFolder + QStringLiteral("clip%1.avi").arg(i),
                                    g_options,
                                    0,
                                    0,
                                    info.szVideoSize,
                                    info.szFrameRate,
                                    0,
                                    info.szVideoHdr,
                                    info.szVideoColours};
        QStringList words{ShellQuote(encoder)};
        for (const QString& a : BuildRowCommand({}, parts).arguments)
            words.append(ShellQuote(a));
        script += words.join(u' ') + QStringLiteral(" >/dev/null || exit 1\n");
    }
    const QString scriptPath = dir.filePath(QStringLiteral("run.sh"));
    {
        QFile f(scriptPath);
        f.open(QIODevice::WriteOnly);
        f.write(script.toUtf8());
    }

    QList<double> ratios, cpuShares;
    for (int round = 0; round < rounds; ++round) {
        QDir(scriptFolder).removeRecursively();
        QDir().mkpath(scriptFolder);
        const double t0 = Now();
        if (platform::Process::Execute(QStringLiteral("/bin/sh"), {scriptPath}) != 0) {
            std::fprintf(stderr, "script failed\n");
            return 1;
        }
        const double scriptWall = Now() - t0;

        QuietHost host;
        host.folder = dir.filePath(QStringLiteral("worker%1/").arg(round));
        QDir().mkpath(host.folder);
        RawMap().RemoveAll();
        QList<TaskId> ids;
        for (const TaskPtr& t : tasks)
            ids.append(RawMap().Add(TaskRecord::CopyFrom(*t)));
        g_TaskMap.SetListOrder(ids, {ids.cbegin(), ids.cend()});
        ConversionSettings settings;
        settings.programFolder = QStringLiteral(KESRA_PROGRAM_DIR);
        ConversionRun run(&host);
        run.SetOutputRule(host.Rule());
        const Cpu c0 = Cpu::Now();
        const double t1 = Now();
        run.Start(false, settings);
        run.Join();
        const double workerWall = Now() - t1;
        const Cpu c1 = Cpu::Now();
        int failed = 0;
        for (const TaskId id : ids)
            failed += g_TaskMap.RunState(id).status != TaskStatus::Completed;
        if (failed) {
            std::fprintf(stderr, "worker rows failed\n");
            return 1;
        }
        const double own = c1.self - c0.self;
        const double enc = c1.children - c0.children;
        ratios.append(workerWall / scriptWall);
        cpuShares.append(enc > 0 ? own / enc * 100 : 0);
        std::printf("round %d: script %.3f s, worker %.3f s, ratio %.3f; worker CPU %.3f s, "
                    "encoder CPU %.3f s (%.2f %%)\n",
                    round + 1, scriptWall, workerWall, workerWall / scriptWall, own, enc,
                    cpuShares.last());
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(cpuShares.begin(), cpuShares.end());
    std::printf("median wall-time ratio %.3f (target <= 1.05), median worker CPU %.2f %% of the "
                "encoder's (target < 3 %%)\n",
                ratios[ratios.size() / 2], cpuShares[cpuShares.size() / 2]);
    return 0;
}
