// The cost of the encoder front: one conversion through rovezovav against ffmpeg run directly
// with the arguments rovezovav gives it, side by side, and rovezovav's own CPU time against
// ffmpeg's.
//
// Run: build, then  build/bench/bench_encoder_relay [clip seconds = 20] [runs = 5]
// Targets: wall-time ratio <= 1.03, relay CPU < 2 % of ffmpeg's.
#include "platform/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using platform::Process;

namespace {

const QString kEncoder = QStringLiteral(KESRA_PROGRAM_DIR "rovezovav");

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QList<QByteArray> Stat(pid_t pid, const char* file) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray s = f.readAll();
    const int close = s.lastIndexOf(')');
    return (close >= 0 ? s.mid(close + 2) : s).trimmed().split(' ');
}

struct Sample {
    double wall = 0;
    double ownCpu = 0;   // the program started (rovezovav, or ffmpeg when run directly)
    double childCpu = 0; // what it ran (ffmpeg under rovezovav)
    bool ok = false;
};

// Runs one program to its end; CPU times are read from its zombie before the reap.
Sample RunOnce(const QString& program, const QStringList& args) {
    Sample s;
    Process p;
    const double start = Now();
    if (!p.Start(program, args))
        return s;
    const QByteArray out = p.ReadAll();
    const pid_t pid = p.ProcessId();
    for (int i = 0; i < 5000; ++i) {
        const QList<QByteArray> st = Stat(pid, "stat");
        if (st.isEmpty() || st[0] == "Z")
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const QList<QByteArray> st = Stat(pid, "stat");
    const QList<QByteArray> sched = Stat(pid, "schedstat"); // ns on the CPU, finer than ticks
    const double tick = double(sysconf(_SC_CLK_TCK));
    if (st.size() > 14) {
        s.ownCpu = (st[14 - 3].toDouble() + st[15 - 3].toDouble()) / tick;
        s.childCpu = (st[16 - 3].toDouble() + st[17 - 3].toDouble()) / tick;
    }
    if (!sched.isEmpty() && sched[0].toDouble() > 0)
        s.ownCpu = sched[0].toDouble() / 1e9;
    p.Wait();
    s.wall = Now() - start;
    s.ok =
        p.Exited() && p.ExitCode() == 0 && (program != kEncoder || out.contains("global headers:"));
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("source.avi"));
    if (Process::Execute(
            QStringLiteral(KESRA_FFMPEG),
            {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
             QStringLiteral("testsrc=size=640x480:rate=25:duration=%1").arg(seconds), "-f", "lavfi",
             "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
             "-shortest", "-c:v", "mpeg4", "-q:v", "3", src}) != 0) {
        out << "cannot make the source clip\n";
        return 1;
    }

    struct Case {
        const char* name;
        QStringList options;
        QString ext;
    };
    const Case cases[] = {
        {"mpeg4 + mp3, pads",
         {"-vcodec", "mpeg4", "-s", "640x360", "-aspect", "1.778", "-padtop", "60", "-padbottom",
          "60", "-ab", "128000"},
         ".avi"},
        {"H.264 + AAC, crop",
         {"-cropleft", "40", "-cropright", "40", "-s", "480x360", "-aspect", "1.333", "-vb",
          "800000"},
         ".mp4"},
    };
    out << QStringLiteral("clip %1 s 640x480, %2 runs each, medians\n").arg(seconds).arg(runs);
    out << "case                 | ffmpeg s | rovezovav s | ratio | relay CPU ms | ffmpeg CPU s | "
           "relay %\n";
    for (const Case& c : cases) {
        const QString target = dir.filePath(QStringLiteral("out") + c.ext);
        QStringList words{"-y", "-i", src};
        words << c.options << QStringList{"-ss",    "0",  "-t",    QString::number(seconds),
                                          "-qmin",  "1",  "-qmax", "51",
                                          "-level", "13", target};
        // The arguments rovezovav hands to ffmpeg.
        qputenv("ROVEZOVAV_DRY_RUN", "1");
        QByteArray dry;
        Process::Execute(kEncoder, words, &dry);
        qunsetenv("ROVEZOVAV_DRY_RUN");
        QList<QByteArray> parts = dry.split('\0');
        parts.removeLast();
        const QString ffmpeg = QString::fromUtf8(parts.takeFirst());
        QStringList direct;
        for (const QByteArray& a : parts)
            direct << QString::fromUtf8(a);

        RunOnce(kEncoder, words); // warm the caches
        std::vector<double> wallDirect, wallRelay, relayCpu, ffCpu, ratios;
        for (int i = 0; i < runs; ++i) {
            // Alternate the order so drift of the machine falls on both.
            Sample d, r;
            if (i % 2) {
                r = RunOnce(kEncoder, words);
                d = RunOnce(ffmpeg, direct);
            } else {
                d = RunOnce(ffmpeg, direct);
                r = RunOnce(kEncoder, words);
            }
            if (!d.ok || !r.ok) {
                out << c.name << ": a run failed\n";
                return 1;
            }
            wallDirect.push_back(d.wall);
            wallRelay.push_back(r.wall);
            ratios.push_back(r.wall / d.wall);
            relayCpu.push_back(r.ownCpu);
            ffCpu.push_back(r.childCpu);
        }
        const double rc = Median(relayCpu), fc = Median(ffCpu);
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7\n")
                   .arg(QString::fromLatin1(c.name), -20)
                   .arg(Median(wallDirect), 8, 'f', 3)
                   .arg(Median(wallRelay), 11, 'f', 3)
                   .arg(Median(ratios), 5, 'f', 3)
                   .arg(rc * 1000, 11, 'f', 2)
                   .arg(fc, 12, 'f', 2)
                   .arg(fc > 0 ? 100 * rc / fc : 0, 7, 'f', 3);
        out.flush();
    }
    return 0;
}
