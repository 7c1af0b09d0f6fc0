// The cost of the encoder front: one conversion through rovezovav against ffmpeg run directly
// with the arguments rovezovav gives it, in alternated pairs, on a short and a long clip; also
// phone HDR clips (10-bit HEVC, HLG and PQ) tone-mapped to SDR, against the same filter chain
// given to ffmpeg by hand; DVD-like AC-3 sound in 5.1 and in stereo into the shipped AVI, MP3
// and 3GP profiles (mixed down, laid on its time stamps, kept below full scale); and the untagged
// SD clip with its colours converted for an HD frame, and at another frame rate. Wall
// time and CPU time (the program and everything it ran) as ratios, and rovezovav's own CPU.
//
// Run: build, then  build/bench/bench_encoder_relay [runs of the longest clip = 5]
//                                                   [clip seconds ... = 1 30]
// Shorter clips get more runs (as many as make up about the longest one's time, at most 40).
// Targets: wall and CPU ratios <= 1.03 on every clip.
#include "platform/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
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

double Seconds(const timeval& t) {
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// CPU time of the children reaped so far, with everything they reaped in turn.
double ChildrenCpu() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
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
    double cpu = 0;    // the program started and all it ran
    double ownCpu = 0; // the program started alone (rovezovav, or ffmpeg when run directly)
    bool ok = false;
};

// Runs one program to its end; its own CPU time is read from its zombie before the reap.
Sample RunOnce(const QString& program, const QStringList& args) {
    Sample s;
    Process p;
    const double cpuBefore = ChildrenCpu();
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
    const QList<QByteArray> sched = Stat(pid, "schedstat"); // ns on the CPU
    if (!sched.isEmpty())
        s.ownCpu = sched[0].toDouble() / 1e9;
    p.Wait();
    s.wall = Now() - start;
    s.cpu = ChildrenCpu() - cpuBefore;
    s.ok =
        p.Exited() && p.ExitCode() == 0 && (program != kEncoder || out.contains("global headers:"));
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// transfer: empty for an SDR clip in MPEG-4 part 2, else the HDR transfer of a 10-bit HEVC one.
// sound: empty for a mono tone, else the channels of a loud AC-3 tone.
bool MakeSource(const QString& path, int seconds, const QString& transfer, const QString& sound) {
    QStringList picture{"-c:v", "mpeg4", "-q:v", "3"};
    QString hdr;
    if (!transfer.isEmpty()) {
        hdr = QStringLiteral(",zscale=tin=bt709:pin=bt709:min=gbr:t=%1:p=bt2020:m=bt2020nc:r=tv:"
                             "npl=100,format=yuv420p10le")
                  .arg(transfer);
        picture = {"-c:v",         "libx265",         "-preset",          "ultrafast",
                   "-x265-params", "log-level=error", "-color_primaries", "bt2020",
                   "-color_trc",   transfer,          "-colorspace",      "bt2020nc"};
    }
    return Process::Execute(
               QStringLiteral(KESRA_FFMPEG),
               QStringList{"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                           QStringLiteral("testsrc=size=640x480:rate=25:duration=%1,format=rgb24%2")
                               .arg(seconds)
                               .arg(hdr),
                           "-f", "lavfi", "-i",
                           sound.isEmpty()
                               ? QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1")
                                     .arg(seconds)
                               : QStringLiteral("aevalsrc=0.9*sin(440*2*PI*t):c=%1:s=48000:d=%2")
                                     .arg(sound)
                                     .arg(seconds),
                           "-shortest"} +
                   picture +
                   (sound.isEmpty() ? QStringList() : QStringList{"-c:a", "ac3", "-b:a", "448k"}) +
                   QStringList{path}) == 0;
}

struct Case {
    const char* name;
    QStringList options;
    QString ext;
    QString transfer;   // of the source: empty for SDR
    QString sound = {}; // of the source: empty for a mono tone, else AC-3 in these channels
};

const QStringList kAvi{"-vcodec",    "mpeg4", "-vb",  "1500k", "-pix_fmt", "yuv420p", "-acodec",
                       "libmp3lame", "-ab",   "128k", "-ar",   "44100",    "-ac",     "2"};
const QStringList kMp3{"-acodec", "libmp3lame", "-ab", "192k", "-ar", "44100", "-ac", "2"};
const QStringList k3gp{"-vcodec", "h263", "-s",       "176x144", "-vb",     "128k",
                       "-r",      "15",   "-pix_fmt", "yuv420p", "-acodec", "aac",
                       "-ab",     "12k",  "-ar",      "8000",    "-ac",     "1"};

const Case kCases[] = {
    {"mpeg4 + mp3, pads",
     {"-vcodec", "mpeg4", "-s", "640x360", "-aspect", "1.778", "-padtop", "60", "-padbottom", "60",
      "-ab", "128000"},
     ".avi",
     ""},
    {"H.264 + AAC, crop",
     {"-cropleft", "40", "-cropright", "40", "-s", "480x360", "-aspect", "1.333", "-vb", "800000"},
     ".mp4",
     ""},
    {"H.264 + AAC, same size", {"-vcodec", "libx264", "-acodec", "aac", "-ac", "2"}, ".mp4", ""},
    {"HLG to mpeg4, pads",
     {"-vcodec", "mpeg4", "-s", "640x360", "-aspect", "1.778", "-padtop", "60", "-padbottom", "60",
      "-pix_fmt", "yuv420p", "-tonemap", "hlg"},
     ".avi",
     "arib-std-b67"},
    {"PQ to H.264, same size",
     {"-vcodec", "libx264", "-pix_fmt", "yuv420p", "-tonemap", "pq"},
     ".mp4",
     "smpte2084"},
    {"AC-3 5.1 to AVI", kAvi, ".avi", "", "5.1"},
    {"AC-3 stereo to AVI", kAvi, ".avi", "", "stereo"},
    {"AC-3 5.1 to MP3", kMp3, ".mp3", "", "5.1"},
    {"AC-3 stereo to MP3", kMp3, ".mp3", "", "stereo"},
    {"AC-3 5.1 to 3GP", k3gp, ".3gp", "", "5.1"},
    {"mpeg4 to HD, colours",
     {"-vcodec", "mpeg4", "-s", "1280x720", "-aspect", "1.778", "-pix_fmt", "yuv420p", "-colours",
      "bt601,tv,unknown/unknown/unknown:bt709"},
     ".avi",
     ""},
    {"H.263 at 15 fps",
     {"-vcodec", "h263", "-s", "176x144", "-r", "15", "-sourcerate", "25", "-acodec", "aac", "-ar",
      "8000", "-ac", "1"},
     ".3gp",
     ""},
};

// The arguments rovezovav hands to ffmpeg, and that ffmpeg.
QStringList Direct(const QStringList& words, QString* ffmpeg) {
    qputenv("ROVEZOVAV_DRY_RUN", "1");
    QByteArray dry;
    Process::Execute(kEncoder, words, &dry);
    qunsetenv("ROVEZOVAV_DRY_RUN");
    QList<QByteArray> parts = dry.split('\0');
    parts.removeLast();
    *ffmpeg = QString::fromUtf8(parts.takeFirst());
    QStringList direct;
    for (const QByteArray& a : parts)
        direct << QString::fromUtf8(a);
    return direct;
}

// One case on one clip, in alternated pairs; false when a run failed.
bool Measure(QTextStream& out, const Case& c, const QString& src, int seconds, int runs,
             const QString& target) {
    QStringList words{"-y", "-i", src};
    words << c.options << QStringList{"-ss",    "0",  "-t",    QString::number(seconds),
                                      "-qmin",  "1",  "-qmax", "51",
                                      "-level", "13", target};
    QString ffmpeg;
    const QStringList direct = Direct(words, &ffmpeg);
    RunOnce(kEncoder, words); // warm the caches
    std::vector<double> wallDirect, wallFront, cpuDirect, cpuFront, wallRatio, cpuRatio, relay;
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
            return false;
        }
        wallDirect.push_back(d.wall);
        wallFront.push_back(r.wall);
        cpuDirect.push_back(d.cpu);
        cpuFront.push_back(r.cpu);
        wallRatio.push_back(r.wall / d.wall);
        cpuRatio.push_back(r.cpu / d.cpu);
        relay.push_back(r.ownCpu);
    }
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9\n")
               .arg(seconds, 5)
               .arg(QString::fromLatin1(c.name), -22)
               .arg(runs, 4)
               .arg(Median(wallDirect), 8, 'f', 3)
               .arg(Median(wallFront), 8, 'f', 3)
               .arg(Median(wallRatio), 10, 'f', 3)
               .arg(Median(cpuDirect), 8, 'f', 3)
               .arg(Median(cpuFront), 8, 'f', 3)
               .arg(QStringLiteral("%1 | %2")
                        .arg(Median(cpuRatio), 9, 'f', 3)
                        .arg(Median(relay) * 1000, 8, 'f', 2));
    out.flush();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<int> clips;
    for (int i = 2; i < argc; ++i)
        clips.push_back(std::max(1, atoi(argv[i])));
    if (clips.empty())
        clips = {1, 30};
    const int longest = *std::max_element(clips.begin(), clips.end());
    QTextStream out(stdout);
    QTemporaryDir dir;
    out << "medians of alternated pairs; ratios: rovezovav / ffmpeg with the same arguments\n";
    out << "clip s | case                   | runs | ffmpeg s | front s | wall ratio | "
           "ffmpeg CPU s | front CPU s | CPU ratio | relay CPU ms\n";
    for (const int seconds : clips) {
        const int clipRuns = std::min(40, std::max(runs, runs * longest / seconds));
        for (const Case& c : kCases) {
            const QString src =
                dir.filePath(QStringLiteral("source-%1-%2%3.%4")
                                 .arg(seconds)
                                 .arg(c.transfer, c.sound,
                                      c.transfer.isEmpty() && c.sound.isEmpty() ? "avi" : "mkv"));
            if (!QFile::exists(src) && !MakeSource(src, seconds, c.transfer, c.sound)) {
                out << "cannot make the source clip\n";
                return 1;
            }
            if (!Measure(out, c, src, seconds, clipRuns,
                         dir.filePath(QStringLiteral("out") + c.ext)))
                return 1;
        }
    }
    return 0;
}
