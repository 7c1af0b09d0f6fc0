// The window's responsiveness during a conversion run, measured side by side with a reference:
//   bench_gui_latency [clips] [seconds]
// converts `clips` generated clips of `seconds` each through Convert All and reports
//   - the GUI event loop's longest lateness (a 5 ms timer) during the run, against the same
//     window idle for as long (target: never blocked above 50 ms);
//   - the program's own CPU time (RUSAGE_SELF) against the encoder's (RUSAGE_CHILDREN) over
//     the run (target: below 3 %).
// Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "RunUntil.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "platform/Folders.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

CListCtrlEx* TaskList(const CKesraSoftwareDlg& dlg) {
    return qobject_cast<CListCtrlEx*>(dlg.GetDlgItem(CKesraSoftwareDlg::IDC_TASK_LIST));
}

bool MakeClip(const QString& path, int seconds) {
    QProcess p;
    p.start(QStringLiteral(KESRA_FFMPEG),
            {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=640x480:rate=25:duration=%1").arg(seconds), "-f", "lavfi",
             "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-shortest",
             "-c:v", "mpeg4", "-q:v", "5", path});
    return p.waitForFinished(300000) && p.exitCode() == 0;
}

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

struct CpuTimes {
    double self = 0;
    double children = 0;
    static CpuTimes Now() {
        rusage self{}, children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        return {Seconds(self.ru_utime) + Seconds(self.ru_stime),
                Seconds(children.ru_utime) + Seconds(children.ru_stime)};
    }
};

// Records the longest delay of a 5 ms timer beyond its interval while it runs.
class LatencyProbe {
public:
    LatencyProbe() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0) {
                const double late = double(now - m_last) / 1e6 - 5.0;
                m_max = std::max(m_max, late);
                if (late > 50.0)
                    ++m_over50;
                ++m_ticks;
            }
            m_last = now;
        });
    }
    void Start() {
        m_clock.start();
        m_last = -1;
        m_max = 0;
        m_ticks = 0;
        m_over50 = 0;
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }
    double MaxLateMs() const { return m_max; }
    int Ticks() const { return m_ticks; }
    int Over50() const { return m_over50; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    double m_max = 0;
    int m_ticks = 0;
    int m_over50 = 0;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int clips = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")).toUtf8());
    platform::Folders::SetProgramFolder(QStringLiteral(KESRA_PROGRAM_DIR));
    InitAppGlobals();
    g_ConfigSet.Init();
    SelectStartupLanguage(g_ConfigSet);
    g_ConfigSet.SetSavedPath(dir.filePath(QStringLiteral("out")));

    QStringList files;
    for (int i = 0; i < clips; ++i) {
        const QString path = dir.filePath(QStringLiteral("clip%1.avi").arg(i));
        if (!MakeClip(path, seconds)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
        files << path;
    }

    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    dlg.AddFiles(files);
    // Let the start-up probes end, so only the run is measured.
    QElapsedTimer wait;
    wait.start();
    RunUntil([&] { return wait.elapsed() >= 2000; });

    LatencyProbe probe;
    const CpuTimes before = CpuTimes::Now();
    QElapsedTimer run;
    run.start();
    probe.Start();
    dlg.OnConvertAll();
    RunUntil([&] { return !dlg.IsConverting(); });
    probe.Stop();
    const double runMs = double(run.elapsed());
    const CpuTimes after = CpuTimes::Now();
    const double runLate = probe.MaxLateMs();
    const int runTicks = probe.Ticks();
    const int runOver = probe.Over50();

    int completed = 0;
    for (int row = 0; row < TaskList(dlg)->GetItemCount(); ++row)
        completed += TaskList(dlg)->GetItemText(row, 3) == QLatin1String("Completed");

    // Reference: the same window, idle, for as long.
    const CpuTimes idleBefore = CpuTimes::Now();
    probe.Start();
    QElapsedTimer idle;
    idle.start();
    RunUntil([&] { return idle.elapsed() >= qint64(runMs); });
    probe.Stop();
    const CpuTimes idleAfter = CpuTimes::Now();

    const double self = after.self - before.self;
    const double children = after.children - before.children;
    const double idleSelf = idleAfter.self - idleBefore.self;
    std::printf("run: %d clips of %d s, %d completed, %.1f s\n", clips, seconds, completed,
                runMs / 1000);
    std::printf("event loop: max lateness %.1f ms during the run (%d ticks, %d above 50 ms), "
                "%.1f ms idle; ratio %.2f (target: never above 50 ms)\n",
                runLate, runTicks, runOver, probe.MaxLateMs(),
                probe.MaxLateMs() > 0 ? runLate / probe.MaxLateMs() : 0.0);
    std::printf("cpu: program %.3f s (idle reference %.3f s), encoder %.3f s; program/encoder "
                "%.2f %% (target < 3 %%)\n",
                self, idleSelf, children, children > 0 ? 100.0 * self / children : 0.0);
    dlg.OnClose();
    return completed == clips ? 0 : 2;
}
