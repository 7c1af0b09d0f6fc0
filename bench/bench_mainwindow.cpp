// Main window benchmarks, each a ratio against a reference measured side by side:
//   bench_mainwindow add [n]      per-file cost of adding n files against adding n/10
//   bench_mainwindow stall [n] [r] longest GUI-thread stall while n probes drain, against the
//                                 same window idle while a shell script runs the same probes
//                                 (rovezovav -i) idealThreadCount at a time; r rounds side by
//                                 side, medians; then idle as long, alone
//   bench_mainwindow startup [r]  start-up to a shown window (three files on the command line)
//                                 against a minimal Qt Widgets program, r runs each
//   bench_mainwindow probe [n] [r] start-up until the last probe has ended, with n hard-linked
//                                 copies of a 4 s 1280x720 H.264/AAC clip on the command line,
//                                 against the same ffmpeg -i calls run idealThreadCount at a
//                                 time from a shell script; r rounds side by side, medians;
//                                 also the program's CPU per probe
//   bench_mainwindow convert [n] [s] [r] [same] [profile]  Convert All of n 1280x720
//                                 H.264/AAC clips of s seconds (5 of 6) in the first shipped
//                                 profile, or the one named, from the click to the last
//                                 output's last write, against the same command lines run one
//                                 after another from a shell script; r alternated pairs,
//                                 medians; then where each row's extra time went.
//                                 A fifth word "same": from the second pair on, the script on
//                                 both sides, so the ratio shows what the machine's load alone
//                                 does to a pair ("-": not so, to name a profile after it)
// Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "RunUntil.h"
#include "TaskStoreAccess.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "engine/ConversionRun.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Whether the task has its probe result, read under the task lock.
bool Probed(const TaskRecord& task) {
    bool probed = false;
    RawMap().Held(task, [&](const TaskRecord& t) { probed = bool(t.pMediaInfo); });
    return probed;
}

CListCtrlEx* TaskList(const CKesraSoftwareDlg& dlg) {
    return qobject_cast<CListCtrlEx*>(dlg.GetDlgItem(CKesraSoftwareDlg::IDC_TASK_LIST));
}

void Prepare(const QString& userFolder) {
    qputenv("XDG_CONFIG_HOME", userFolder.toUtf8());
    platform::Folders::SetProgramFolder(QStringLiteral(KESRA_PROGRAM_DIR));
    InitAppGlobals();
    g_ConfigSet.Init();
    SelectStartupLanguage(g_ConfigSet);
}

QStringList MakeFiles(const QString& dir, int n, const QString& prefix) {
    QStringList files;
    for (int i = 0; i < n; ++i) {
        const QString path = QStringLiteral("%1/%2%3.avi").arg(dir, prefix).arg(i);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
        files << path;
    }
    return files;
}

// The files as the script reads them: paths ended by NUL.
QString WriteList(const QString& dir, const QStringList& files) {
    const QString list = dir + QStringLiteral("/files.list");
    QFile f(list);
    f.open(QIODevice::WriteOnly);
    for (const QString& p : files)
        f.write(QFile::encodeName(p) + '\0');
    return list;
}

// A reference load: program with the words, then each file, idealThreadCount at a time, from a
// shell script.
void StartScript(QProcess& p, const QString& list, const QStringList& program) {
    p.start(QStringLiteral("/bin/sh"),
            QStringList{"-c",
                        "n=$1 list=$2; shift 2; xargs -0 -n 1 -P \"$n\" \"$@\" <\"$list\" "
                        ">/dev/null 2>&1",
                        "sh", QString::number(std::max(1, QThread::idealThreadCount())), list} +
                program);
}

// CPU time of this process (all its threads) in milliseconds.
double CpuMs() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return (double(r.ru_utime.tv_sec) + double(r.ru_stime.tv_sec)) * 1e3 +
           (double(r.ru_utime.tv_usec) + double(r.ru_stime.tv_usec)) / 1e3;
}

// Nanoseconds per file for adding n files to an empty window (probes not started).
double AddCost(const QString& dir, int n) {
    const QStringList files = MakeFiles(dir, n, QStringLiteral("n%1_").arg(n));
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    QElapsedTimer t;
    t.start();
    dlg.AddFiles(files, false);
    QCoreApplication::processEvents();
    const double ns = static_cast<double>(t.nsecsElapsed()) / n;
    if (TaskList(dlg)->GetItemCount() != n)
        std::fprintf(stderr, "only %d of %d added\n", TaskList(dlg)->GetItemCount(), n);
    dlg.OnClose();
    return ns;
}

int BenchAdd(int n) {
    QTemporaryDir dir;
    Prepare(dir.filePath(QStringLiteral("cfg")));
    AddCost(dir.path(), 100); // warm-up
    const double small = AddCost(dir.path(), n / 10);
    const double large = AddCost(dir.path(), n);
    std::printf("add: %d files %.1f us/file, %d files %.1f us/file, ratio %.2f (limit 1.30)\n",
                n / 10, small / 1000, n, large / 1000, large / small);
    return 0;
}

// Ticks of a 5 ms timer until done() holds, a repaint of the list every tick (the window keeps
// working meanwhile). The first tick also carries the first paint of rows just added: it is
// kept apart.
struct Ticks {
    qint64 worst = 0, first = 0, wallMs = 0;
    double worstCpuMs = 0, worstQueuedMs = 0; // of the worst gap: the GUI thread ran, waited
    double cpuMs = 0;                         // the GUI thread's CPU over all ticks
    int count = 0, worstTick = 0, over50 = 0;
    std::vector<qint64> gaps; // all but the first
    // The gap that 99 % of the ticks stay within: the worst one alone is noisy on a busy machine.
    qint64 P99() const {
        if (gaps.empty())
            return 0;
        std::vector<qint64> v = gaps;
        std::sort(v.begin(), v.end());
        return v[v.size() * 99 / 100];
    }
};

// The GUI thread's time on a CPU and waiting for one, in ms, from the scheduler's own account.
std::pair<double, double> ThreadSchedMs() {
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return {0, 0};
    const QList<QByteArray> v = f.readAll().simplified().split(' ');
    if (v.size() < 2)
        return {0, 0};
    return {v[0].toDouble() / 1e6, v[1].toDouble() / 1e6};
}

template <class F> Ticks Tick(CKesraSoftwareDlg& dlg, F done) {
    Ticks t;
    std::pair<double, double> sched = ThreadSchedMs();
    QElapsedTimer wall, gap;
    wall.start();
    gap.start();
    QTimer timer;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 g = gap.restart();
        const std::pair<double, double> now = ThreadSchedMs();
        const double cpu = now.first - sched.first, queued = now.second - sched.second;
        sched = now;
        t.cpuMs += cpu;
        if (t.count == 0) {
            t.first = g;
        } else {
            t.gaps.push_back(g);
            t.over50 += g > 50;
            if (g > t.worst) {
                t.worst = g;
                t.worstTick = t.count;
                t.worstCpuMs = cpu;
                t.worstQueuedMs = queued;
            }
        }
        ++t.count;
        TaskList(dlg)->viewport()->update();
        if (done(wall.elapsed()))
            loop.quit();
    });
    timer.start(5);
    loop.exec();
    t.wallMs = wall.elapsed();
    return t;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One round: a new window drains n probes, then the same window, all probed, ticks while a
// script runs the same probes, then (alone) by itself as long as the longest drain.
struct StallTicks {
    Ticks drain, loaded, idle;
};

StallTicks StallRound(const QString& dir, int n, int round, bool alone, qint64* longestDrain) {
    const QStringList files = MakeFiles(dir, n, QStringLiteral("r%1_").arg(round));
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    dlg.AddFiles(files); // one probe batch drains them all
    const Ticks drain = Tick(dlg, [](qint64) {
        if (g_TaskMap.AnyPending())
            return false;
        for (const auto& [id, task] : RawMap().Entries()) {
            if (!Probed(*task))
                return false;
        }
        return true;
    });
    *longestDrain = std::max(*longestDrain, drain.wallMs);
    QProcess script;
    StartScript(script, WriteList(dir, files),
                {QStringLiteral(KESRA_PROGRAM_DIR "rovezovav"), QStringLiteral("-i")});
    script.waitForStarted();
    const Ticks loaded =
        Tick(dlg, [&script](qint64) { return script.state() == QProcess::NotRunning; });
    const qint64 idleMs = *longestDrain;
    const Ticks idle = alone ? Tick(dlg, [idleMs](qint64 ms) { return ms >= idleMs; }) : Ticks{};
    dlg.OnClose();
    return {drain, loaded, idle};
}

void PrintTicks(const char* what, const Ticks& t) {
    std::printf("  %-8s %5.1f s, %4d ticks, longest %3lld ms (GUI thread on a CPU %4.1f ms, "
                "waiting for one %4.1f ms), 99 %% within %2lld ms, %d above 50 ms, GUI CPU "
                "%.2f ms/tick\n",
                what, t.wallMs / 1000.0, t.count, static_cast<long long>(t.worst), t.worstCpuMs,
                t.worstQueuedMs, static_cast<long long>(t.P99()), t.over50,
                t.cpuMs / std::max(1, t.count));
}

int BenchStall(int n, int rounds) {
    QTemporaryDir dir;
    Prepare(dir.filePath(QStringLiteral("cfg")));
    std::vector<double> worst[2], p99[2];
    qint64 drainMs = 0;
    for (int r = 0; r < rounds; ++r) {
        // the last window also ticks alone: the machine's own
        const bool last = r == rounds - 1;
        const StallTicks t = StallRound(dir.path(), n, r, last, &drainMs);
        std::printf("stall round %d: %d probes drained, first paint of the added rows %lld ms\n",
                    r + 1, n, static_cast<long long>(t.drain.first));
        PrintTicks("probing", t.drain);
        PrintTicks("script", t.loaded);
        if (last)
            PrintTicks("idle", t.idle);
        worst[0].push_back(double(t.drain.worst));
        worst[1].push_back(double(t.loaded.worst));
        p99[0].push_back(double(t.drain.P99()));
        p99[1].push_back(double(t.loaded.P99()));
    }
    std::printf("stall: %d rounds of %d probes; medians: longest GUI stall %.0f ms probing, %.0f "
                "ms beside the script, ratio %.2f (limit 1.0); 99 %% within %.0f / %.0f ms, "
                "ratio %.2f\n",
                rounds, n, Median(worst[0]), Median(worst[1]),
                Median(worst[0]) / std::max(1.0, Median(worst[1])), Median(p99[0]), Median(p99[1]),
                Median(p99[0]) / std::max(1.0, Median(p99[1])));
    return 0;
}

// One child run: shows the window and exits at once; prints nothing.
int StartupChild(bool full, const QStringList& files, bool withText = false) {
    if (!full) {
        QWidget w;
        w.resize(960, 680);
        // the text variant pays the font database set-up that any window with text pays
        QLabel label(withText ? QStringLiteral("Ready") : QString(), &w);
        w.show();
        QCoreApplication::processEvents();
        std::printf("shown\n");
        std::fflush(stdout);
        return 0;
    }
    g_CommandLineFiles = files;
    QElapsedTimer t;
    t.start();
    const bool trace = qEnvironmentVariableIsSet("KESRA_BENCH_TRACE");
    auto mark = [&](const char* what) {
        if (trace)
            std::fprintf(stderr, "%s %.1f ms\n", what, t.nsecsElapsed() / 1e6);
    };
    CKesraSoftwareDlg dlg;
    mark("constructed");
    dlg.setWindowTitle(g_strWindowTitle);
    dlg.show();
    mark("shown");
    dlg.OnInitDialog();
    mark("initialised");
    QCoreApplication::processEvents();
    mark("painted");
    std::printf("shown\n"); // the parent stops its clock here
    std::fflush(stdout);
    dlg.OnClose();
    mark("closed");
    return 0;
}

int BenchStartup(const QString& self, int runs) {
    QTemporaryDir dir;
    const QStringList files = MakeFiles(dir.path(), 3, QStringLiteral("s"));
    auto timeRun = [&](const QString& mode) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("cfg")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(self, QStringList{mode} + files);
        // start-up ends when the window has been shown and painted; closing is not counted
        while (!p.readAllStandardOutput().contains("shown") && p.state() != QProcess::NotRunning)
            p.waitForReadyRead(10);
        const double ms = t.nsecsElapsed() / 1e6;
        p.waitForFinished(60000);
        return ms;
    };
    timeRun(QStringLiteral("child-full")); // first start copies the settings file
    double minimal = 0, text = 0, full = 0;
    for (int i = 0; i < runs; ++i) {
        minimal += timeRun(QStringLiteral("child-minimal"));
        text += timeRun(QStringLiteral("child-text"));
        full += timeRun(QStringLiteral("child-full"));
    }
    std::printf("startup: minimal window %.1f ms, main window %.1f ms, ratio %.2f (limit 2.0)\n",
                minimal / runs, full / runs, full / minimal);
    std::printf("startup: window with one label %.1f ms, ratio of the main window to it %.2f\n",
                text / runs, full / text);
    return 0;
}

// n names (dir/clip<i>.mp4) of one 1280x720 H.264/AAC clip of the seconds, hard-linked.
bool MakeClips(const QString& dir, int n, int seconds, QStringList* files) {
    const QString first = dir + QStringLiteral("/clip0.mp4");
    QProcess make;
    make.start(QStringLiteral(KESRA_FFMPEG),
               {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(seconds), "-f",
                "lavfi", "-i",
                QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                "-shortest", "-c:v", "libx264", "-c:a", "aac", first});
    if (!make.waitForFinished(300000) || make.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the clip with ffmpeg\n");
        return false;
    }
    *files = QStringList{first};
    for (int i = 1; i < n; ++i) {
        files->append(dir + QStringLiteral("/clip%1.mp4").arg(i));
        if (::link(QFile::encodeName(first).constData(),
                   QFile::encodeName(files->back()).constData()) != 0) {
            std::fprintf(stderr, "cannot link %s\n", qPrintable(files->back()));
            return false;
        }
    }
    return true;
}

// The child of the probe bench: starts with the files on its command line and says "probed"
// once every task has its probe result.
int ProbeChild(const QStringList& files) {
    g_CommandLineFiles = files;
    CKesraSoftwareDlg dlg;
    dlg.setWindowTitle(g_strWindowTitle);
    dlg.show();
    dlg.OnInitDialog();
    QEventLoop loop;
    QTimer poll;
    // The tasks are probed about in order: each poll goes on from the first one still waiting,
    // so the poll costs next to nothing beside the probes, also with many rows.
    const auto entries = RawMap().Entries();
    size_t next = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        while (next < entries.size() && Probed(*entries[next].second))
            ++next;
        if (next == entries.size())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    int good = 0;
    for (const auto& [id, task] : RawMap().Entries())
        good += task->pMediaInfo->HasDuration();
    std::printf("probed %d cpu %.0f\n", good, CpuMs());
    std::fflush(stdout);
    dlg.OnClose();
    return 0;
}

int BenchProbe(const QString& self, int n, int rounds) {
    QTemporaryDir dir;
    QStringList files;
    if (!MakeClips(dir.path(), n, 4, &files))
        return 1;
    const QString list = WriteList(dir.path(), files);
    const int parallel = std::max(1, QThread::idealThreadCount());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("cfg")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The program: from its start until it has the last probe result; *cpuMs its CPU time.
    auto program = [&](const QStringList& args, double* cpuMs = nullptr) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(self, QStringList{QStringLiteral("child-probe")} + args);
        QByteArray out;
        while (!out.contains('\n') && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(10);
            out += p.readAllStandardOutput();
        }
        const double ms = t.nsecsElapsed() / 1e6;
        p.waitForFinished(120000);
        out += p.readAllStandardOutput();
        const QList<QByteArray> words = out.trimmed().split(' ');
        if (words.size() != 4 || words[1] != QByteArray::number(args.size()))
            std::fprintf(stderr, "program: %s\n", out.constData());
        if (cpuMs)
            *cpuMs = words.value(3).toDouble();
        return ms;
    };
    // The reference: the encoder's ffmpeg asked the same, idealThreadCount at a time.
    auto script = [&]() {
        QElapsedTimer t;
        t.start();
        QProcess p;
        StartScript(p, list,
                    {QStringLiteral(KESRA_FFMPEG), QStringLiteral("-hide_banner"),
                     QStringLiteral("-nostdin"), QStringLiteral("-i")});
        p.waitForFinished(-1);
        return t.nsecsElapsed() / 1e6;
    };
    program(files.mid(0, 16)); // first start copies the settings file; warms the caches
    script();
    std::vector<double> ours, reference, cpu;
    for (int r = 0; r < rounds; ++r) {
        double cpuMs = 0;
        ours.push_back(program(files, &cpuMs));
        cpu.push_back(cpuMs / n);
        reference.push_back(script());
        std::printf("probe round %d: program %.0f ms (CPU %.2f ms/file), script %.0f ms, ratio "
                    "%.2f\n",
                    r + 1, ours.back(), cpu.back(), reference.back(),
                    ours.back() / reference.back());
    }
    const double o = Median(ours), s = Median(reference);
    std::printf("probe: %d files, program %.0f ms (%.1f ms/file, its CPU %.2f ms/file), script "
                "with %d at a time %.0f ms (%.1f ms/file), ratio %.2f (limit 1.05)\n",
                n, o, o / n, Median(cpu), parallel, s, s / n, o / s);
    return 0;
}

// ---- Convert All against a script ------------------------------------------------------------

// Seconds since the epoch, as a file's modification time counts them.
double WallNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The latest modification time of the visible files in folder (a partial file is hidden).
double LastWrite(const QString& folder) {
    double last = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
        struct stat st {};
        if (::stat(QFile::encodeName(f.absoluteFilePath()).constData(), &st) == 0)
            last = std::max(last, double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9);
    }
    return last;
}

// When each ffmpeg under the encoder started and ended, in order: both sides run the encoder
// over the same small bash wrapper, which notes the times in the file KESRA_BENCH_TIMELINE
// names without starting a process of its own.
struct Timeline {
    std::vector<double> start, end;
};

QString WriteTimelineWrapper(const QString& dir) {
    const QString path = dir + QStringLiteral("/ffmpeg-timeline");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/bash\n"
            "echo \"start $EPOCHREALTIME\" >>\"$KESRA_BENCH_TIMELINE\"\n"
            "'" KESRA_FFMPEG "' \"$@\"\n"
            "rc=$?\n"
            "echo \"end $EPOCHREALTIME\" >>\"$KESRA_BENCH_TIMELINE\"\n"
            "exit $rc\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

Timeline ReadTimeline(const QString& log) {
    Timeline t;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return t;
    for (QByteArray line : f.readAll().split('\n')) {
        const QList<QByteArray> w = line.replace(',', '.').split(' ');
        if (w.size() == 2)
            (w[0] == "start" ? t.start : t.end).push_back(w[1].toDouble());
    }
    return t;
}

// One side of a pair: seconds from the start to the last output's last write and to its end,
// the times of its encoders, and CPU in ms.
struct SideRun {
    double toLastWrite = 0, toEnd = 0;
    double t0 = 0, lastWrite = 0;
    double guiCpuMs = 0, ownCpuMs = 0, childCpuMs = 0;
    Timeline timeline;
    int completed = 0;
};

double ChildCpuMs() {
    rusage r{};
    getrusage(RUSAGE_CHILDREN, &r);
    return (double(r.ru_utime.tv_sec) + double(r.ru_stime.tv_sec)) * 1e3 +
           (double(r.ru_utime.tv_usec) + double(r.ru_stime.tv_usec)) / 1e3;
}

QString ShellWord(const QString& word) {
    QString q = word;
    q.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return u'\'' + q + u'\'';
}

// The script of the window's rows: each row's command line as the run builds it (the row's
// profile options, size and rate of its source, the window's aspect mode), writing into folder.
QString RowsScript(const CKesraSoftwareDlg& dlg, const QString& folder) {
    QString script;
    const QString options = GetParamFromTree(g_pGlobalParamTree.load());
    for (int row = 0; row < TaskList(dlg)->GetItemCount(); ++row) {
        RowCommandParts parts;
        parts.options = options;
        parts.aspectMode = g_GlobalOutput.nAspectMode;
        g_TaskMap.Read(TaskList(dlg)->GetItemTaskId(row), [&](const TaskRecord& t) {
            parts.inputPath = t.szInputPath;
            parts.outputPath = folder + QFileInfo(t.szOutputPath).fileName();
            parts.videoSize = t.pMediaInfo->szVideoSize;
            parts.frameRate = t.pMediaInfo->szFrameRate;
            parts.hdr = t.pMediaInfo->szVideoHdr;
            parts.colours = t.pMediaInfo->szVideoColours;
        });
        QStringList words{ShellWord(QStringLiteral(KESRA_PROGRAM_DIR "rovezovav"))};
        for (const QString& a : BuildRowCommand(QStringLiteral(KESRA_PROGRAM_DIR), parts).arguments)
            words << ShellWord(a);
        script += words.join(u' ') + QStringLiteral(" >/dev/null 2>&1 || exit 1\n");
    }
    return script;
}

// Convert All in a new window whose probes have all ended before the click; *script gets the
// same rows' command lines when asked.
SideRun WindowSide(const QStringList& files, const QString& outFolder, const QString& timeline,
                   const QString& scriptFolder, const QString& profile, QString* script) {
    QDir().mkpath(outFolder);
    g_ConfigSet.SetSavedPath(outFolder);
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    if (!profile.isEmpty())
        qobject_cast<QComboBox*>(dlg.GetDlgItem(CKesraSoftwareDlg::IDC_PROFILE_COMBO))
            ->setCurrentText(profile);
    dlg.AddFiles(files);
    RunUntil([] {
        if (g_TaskMap.AnyPending())
            return false;
        for (const auto& [id, task] : RawMap().Entries())
            if (!Probed(*task))
                return false;
        return true;
    });
    if (script)
        *script = RowsScript(dlg, scriptFolder);
    QFile::remove(timeline);
    SideRun s;
    const double gui = ThreadSchedMs().first, own = CpuMs(), children = ChildCpuMs();
    // The run's end as the worker reaches it; the loop wakes for nothing else (no poll), so
    // the GUI thread's CPU is the window's own.
    std::atomic<double> ended{0};
    QEventLoop loop;
    const QMetaObject::Connection atEnd = QObject::connect(
        dlg.Conversion(), &ConversionRun::finished, dlg.Conversion(),
        [&ended] { ended = WallNow(); }, Qt::DirectConnection);
    const QMetaObject::Connection quit = QObject::connect(
        dlg.Conversion(), &ConversionRun::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    s.t0 = WallNow();
    dlg.OnConvertAll();
    loop.exec();
    QObject::disconnect(atEnd);
    QObject::disconnect(quit);
    s.toEnd = ended - s.t0;
    s.guiCpuMs = ThreadSchedMs().first - gui;
    s.ownCpuMs = CpuMs() - own;
    s.childCpuMs = ChildCpuMs() - children;
    s.lastWrite = LastWrite(outFolder);
    s.toLastWrite = s.lastWrite - s.t0;
    s.timeline = ReadTimeline(timeline);
    for (int row = 0; row < TaskList(dlg)->GetItemCount(); ++row)
        s.completed += TaskList(dlg)->GetItemText(row, 3) == QLatin1String("Completed");
    dlg.OnClose();
    return s;
}

SideRun ScriptSide(const QString& script, const QString& outFolder, const QString& timeline) {
    QDir(outFolder).removeRecursively();
    QDir().mkpath(outFolder);
    QFile::remove(timeline);
    SideRun s;
    const double own = CpuMs(), children = ChildCpuMs();
    s.t0 = WallNow();
    const int rc = platform::Process::Execute(QStringLiteral("/bin/sh"), {script});
    s.toEnd = WallNow() - s.t0;
    s.ownCpuMs = CpuMs() - own;
    s.childCpuMs = ChildCpuMs() - children;
    s.lastWrite = LastWrite(outFolder);
    s.toLastWrite = s.lastWrite - s.t0;
    s.timeline = ReadTimeline(timeline);
    s.completed = rc == 0 ? int(QDir(outFolder).entryList(QDir::Files).size()) : 0;
    return s;
}

// Where a side's time went, in seconds: before the first encoder, the encoders' own run (sum),
// between one encoder's end and the next one's start (sum), after the last one's end to the
// last write and to the side's end.
struct Phases {
    double lead = 0, encode = 0, between = 0, tailWrite = 0, tailEnd = 0;
    bool valid = false;
};

Phases PhasesOf(const SideRun& s, int rows) {
    const Timeline& t = s.timeline;
    Phases p;
    if (int(t.start.size()) != rows || int(t.end.size()) != rows)
        return p;
    p.valid = true;
    p.lead = t.start[0] - s.t0;
    for (int i = 0; i < rows; ++i) {
        p.encode += t.end[i] - t.start[i];
        if (i > 0)
            p.between += t.start[i] - t.end[i - 1];
    }
    p.tailWrite = s.lastWrite - t.end.back();
    p.tailEnd = s.t0 + s.toEnd - t.end.back();
    return p;
}

QString LoadText() {
    QFile f(QStringLiteral("/proc/loadavg"));
    f.open(QIODevice::ReadOnly);
    return QString::fromLatin1(f.readAll().trimmed());
}

int BenchConvert(int clips, int seconds, int rounds, bool sameOnBoth, const QString& profile) {
    QTemporaryDir dir;
    Prepare(dir.filePath(QStringLiteral("cfg")));
    QStringList files;
    if (!MakeClips(dir.path(), clips, seconds, &files))
        return 1;
    const QString timeline = dir.filePath(QStringLiteral("timeline.log"));
    qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(WriteTimelineWrapper(dir.path())));
    qputenv("KESRA_BENCH_TIMELINE", QFile::encodeName(timeline));
    const QString scriptFolder = dir.filePath(QStringLiteral("script/"));
    const QString scriptPath = dir.filePath(QStringLiteral("rows.sh"));

    std::vector<double> window, script, ratio, windowEnd, scriptEnd, endRatio;
    std::vector<double> guiCpu, ownCpu, encCpu, scriptEncCpu;
    std::vector<Phases> phases[2];
    for (int r = 0; r < rounds; ++r) {
        const QString load = LoadText();
        SideRun w, s;
        // Alternated: the side that goes first changes every round.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (r % 2 == 0)) {
                QString text;
                if (r > 0 && sameOnBoth) {
                    w = ScriptSide(scriptPath, scriptFolder, timeline);
                    continue;
                }
                w = WindowSide(files, dir.filePath(QStringLiteral("window%1/").arg(r)), timeline,
                               scriptFolder, profile, r == 0 ? &text : nullptr);
                if (r == 0) {
                    QFile f(scriptPath);
                    f.open(QIODevice::WriteOnly);
                    f.write(text.toUtf8());
                }
            } else { // the first round goes window first: it writes the script
                s = ScriptSide(scriptPath, scriptFolder, timeline);
            }
        }
        if (w.completed != clips || s.completed != clips) {
            std::fprintf(stderr, "round %d: window completed %d, script wrote %d of %d\n", r + 1,
                         w.completed, s.completed, clips);
            return 1;
        }
        window.push_back(w.toLastWrite);
        script.push_back(s.toLastWrite);
        ratio.push_back(w.toLastWrite / s.toLastWrite);
        windowEnd.push_back(w.toEnd);
        endRatio.push_back(w.toEnd / s.toEnd);
        scriptEnd.push_back(s.toEnd);
        guiCpu.push_back(w.guiCpuMs / clips);
        ownCpu.push_back(w.ownCpuMs / clips);
        encCpu.push_back(w.childCpuMs / clips);
        scriptEncCpu.push_back(s.childCpuMs / clips);
        phases[0].push_back(PhasesOf(w, clips));
        phases[1].push_back(PhasesOf(s, clips));
        std::printf("convert round %d (load %s): window %.3f s (run end %.3f), script %.3f s "
                    "(end %.3f), ratio %.3f; window CPU %.0f ms (GUI thread %.0f), encoders %.0f / "
                    "%.0f ms\n",
                    r + 1, qPrintable(load), w.toLastWrite, w.toEnd, s.toLastWrite, s.toEnd,
                    w.toLastWrite / s.toLastWrite, w.ownCpuMs, w.guiCpuMs, w.childCpuMs,
                    s.childCpuMs);
    }
    std::printf(
        "convert: %d clips of %d s at 1280x720, %d pairs; medians: window %.3f s, script "
        "%.3f s, pairs' ratio %.3f (limit 1.03); to the run's end %.3f / %.3f s, ratio %.3f\n",
        clips, seconds, rounds, Median(window), Median(script), Median(ratio), Median(windowEnd),
        Median(scriptEnd), Median(endRatio));
    // Where the window's extra time went, medians over the rounds; the extra is the median of
    // each pair's difference.
    const double gaps = std::max(1, clips - 1);
    std::printf("  ms                      window   script    extra\n");
    auto line = [&](const char* what, double Phases::*field, double per) {
        std::vector<double> v[3];
        for (size_t r = 0; r < phases[0].size(); ++r) {
            const Phases& w = phases[0][r];
            const Phases& sp = phases[1][r];
            if (!w.valid || !sp.valid)
                continue;
            v[0].push_back(w.*field / per * 1e3);
            v[1].push_back(sp.*field / per * 1e3);
            v[2].push_back((w.*field - sp.*field) / per * 1e3);
        }
        if (!v[0].empty())
            std::printf("  %-22s %8.1f %8.1f %8.1f\n", what, Median(v[0]), Median(v[1]),
                        Median(v[2]));
    };
    line("click to 1st encoder", &Phases::lead, 1);
    line("encoder, per row", &Phases::encode, clips);
    line("between rows, per gap", &Phases::between, gaps);
    line("last encoder to write", &Phases::tailWrite, 1);
    line("last encoder to end", &Phases::tailEnd, 1);
    std::printf("  window CPU per row %.1f ms (GUI thread %.1f ms); encoder CPU per row %.0f ms "
                "(script %.0f ms)\n",
                Median(ownCpu), Median(guiCpu), Median(encCpu), Median(scriptEncCpu));
    // What the window adds for certain, free of the machine's load swings: its time while no
    // encoder runs (to the first, between rows), and its CPU beside the encoders'.
    std::vector<double> own;
    for (int r = 0; r < rounds; ++r) {
        const Phases& w = phases[0][size_t(r)];
        const Phases& sp = phases[1][size_t(r)];
        if (w.valid && sp.valid)
            own.push_back((w.lead - sp.lead + w.between - sp.between) / script[size_t(r)] * 100);
    }
    if (!own.empty())
        std::printf("  the window's own share: %.2f %% of the script's time with no encoder "
                    "running, CPU %.2f %% of the encoders'\n",
                    Median(own), Median(ownCpu) / std::max(1.0, Median(encCpu)) * 100);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.value(1, QStringLiteral("add"));
    if (mode.startsWith(QStringLiteral("child-"))) {
        const bool full =
            mode == QStringLiteral("child-full") || mode == QStringLiteral("child-probe");
        if (full) {
            platform::Folders::SetProgramFolder(QStringLiteral(KESRA_PROGRAM_DIR));
            InitAppGlobals();
            g_ConfigSet.Init();
            SelectStartupLanguage(g_ConfigSet);
            g_strWindowTitle = g_strProductTitle;
        }
        if (mode == QStringLiteral("child-probe"))
            return ProbeChild(args.mid(2));
        return StartupChild(full, args.mid(2), mode == QStringLiteral("child-text"));
    }
    if (mode == QStringLiteral("stall"))
        return BenchStall(args.value(2, QStringLiteral("1000")).toInt(),
                          std::max(1, args.value(3, QStringLiteral("3")).toInt()));
    if (mode == QStringLiteral("probe"))
        return BenchProbe(args.value(0), args.value(2, QStringLiteral("200")).toInt(),
                          std::max(1, args.value(3, QStringLiteral("3")).toInt()));
    if (mode == QStringLiteral("convert"))
        return BenchConvert(std::max(1, args.value(2, QStringLiteral("5")).toInt()),
                            std::max(1, args.value(3, QStringLiteral("6")).toInt()),
                            std::max(1, args.value(4, QStringLiteral("3")).toInt()),
                            args.value(5) == QLatin1String("same"), args.value(6));
    if (mode == QStringLiteral("startup"))
        return BenchStartup(args.value(0), args.value(2, QStringLiteral("10")).toInt());
    return BenchAdd(args.value(2, QStringLiteral("10000")).toInt());
}
