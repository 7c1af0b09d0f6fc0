// The cost of the sound filters the front adds: laying sound on its time stamps in AVI and MP3
// (mixing down with it, from stereo and from 5.1), and the room below full scale for AAC given
// few bits in 3GP. ffmpeg with the arguments rovezovav gives it for the shipped profiles,
// against the same arguments without the sound filter, in alternated pairs on a clip whose
// sound starts with its picture and stays below that room. Wall and CPU time as ratios, and
// whether the two files are the same byte for byte.
//
// Run: build, then  build/bench/bench_sound_timeline [pairs = 7] [clip seconds = 30]
// Target: ratios <= 1.01, files the same.
#include "platform/Process.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <sys/resource.h>

using platform::Process;

namespace {

const QString kEncoder = QStringLiteral(KESRA_PROGRAM_DIR "rovezovav");

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ChildrenCpu() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One run: wall and CPU seconds; false when it failed.
bool Run(const QStringList& args, double* wall, double* cpu) {
    const double cpuBefore = ChildrenCpu();
    const double start = Now();
    const bool ok = Process::Execute(QStringLiteral(KESRA_FFMPEG), args) == 0;
    *wall = Now() - start;
    *cpu = ChildrenCpu() - cpuBefore;
    return ok;
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    QTextStream out(stdout);
    QTemporaryDir dir;
    // The same tone on every channel, at -12 dBFS.
    auto source = [&](const QString& layout) {
        const QString src = dir.filePath(QStringLiteral("source-%1.mp4").arg(layout));
        if (QFile::exists(src) ||
            Process::Execute(
                QStringLiteral(KESRA_FFMPEG),
                {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                 QStringLiteral("testsrc2=size=1280x720:rate=25:duration=%1").arg(seconds), "-f",
                 "lavfi", "-i",
                 QStringLiteral("aevalsrc=0.25*sin(440*2*PI*t):c=%1:s=48000:d=%2")
                     .arg(layout)
                     .arg(seconds),
                 "-c:v", "libx264", "-preset", "veryfast", "-c:a", "aac", src}) == 0)
            return src;
        return QString();
    };
    struct Case {
        const char* name;
        QString sound; // the source's channels
        QStringList options;
        QString ext;
    };
    const QStringList avi{"-vcodec", "mpeg4", "-b",  "1500k", "-acodec", "libmp3lame",
                          "-ab",     "128k",  "-ar", "44100", "-ac",     "2"};
    const QStringList mp3{"-acodec", "libmp3lame", "-ab", "192k", "-ar", "44100", "-ac", "2"};
    const Case cases[] = {
        {"AVI, stereo", "stereo", avi, "avi"},
        {"AVI, 5.1", "5.1", avi, "avi"},
        {"MP3, stereo", "stereo", mp3, "mp3"},
        {"MP3, 5.1", "5.1", mp3, "mp3"},
        {"3GP, 5.1",
         "5.1",
         {"-vcodec", "h263", "-s", "176x144", "-vb", "128k", "-r", "15", "-pix_fmt", "yuv420p",
          "-acodec", "aac", "-ab", "12k", "-ar", "8000", "-ac", "1"},
         "3gp"},
    };
    out << "medians of " << pairs << " alternated pairs, " << seconds
        << " s clip; ratios: with the sound filter / without\n"
        << "profile, source   | without s | with s | wall ratio | CPU ratio | same file\n";
    for (const Case& c : cases) {
        const QString src = source(c.sound);
        if (src.isEmpty()) {
            out << "cannot make the source clip\n";
            return 1;
        }
        const QString with = dir.filePath(QStringLiteral("with.") + c.ext);
        const QString without = dir.filePath(QStringLiteral("without.") + c.ext);
        qputenv("ROVEZOVAV_DRY_RUN", "1");
        QByteArray dry;
        Process::Execute(kEncoder, QStringList{"-y", "-i", src} + c.options + QStringList{with},
                         &dry);
        qunsetenv("ROVEZOVAV_DRY_RUN");
        QStringList args;
        for (const QByteArray& a : dry.split('\0'))
            args << QString::fromUtf8(a);
        args.removeFirst();
        args.removeLast();
        const qsizetype at = args.indexOf(QStringLiteral("-af"));
        if (at < 0) { // a front that adds none here
            out << c.name << ": no sound filter in the command\n";
            continue;
        }
        QStringList plain = args;
        plain.remove(at, 2);
        plain.last() = without;
        std::vector<double> wallWith, wallWithout, wallRatio, cpuRatio;
        for (int i = 0; i <= pairs; ++i) { // the first pair warms the caches
            double w1 = 0, c1 = 0, w2 = 0, c2 = 0;
            const bool ok = i % 2 ? Run(args, &w1, &c1) && Run(plain, &w2, &c2)
                                  : Run(plain, &w2, &c2) && Run(args, &w1, &c1);
            if (!ok) {
                out << c.name << ": a run failed\n";
                return 1;
            }
            if (i == 0)
                continue;
            wallWith.push_back(w1);
            wallWithout.push_back(w2);
            wallRatio.push_back(w1 / w2);
            cpuRatio.push_back(c1 / c2);
        }
        out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6\n")
                   .arg(QString::fromLatin1(c.name), -17)
                   .arg(Median(wallWithout), 9, 'f', 3)
                   .arg(Median(wallWith), 6, 'f', 3)
                   .arg(Median(wallRatio), 10, 'f', 3)
                   .arg(Median(cpuRatio), 9, 'f', 3)
                   .arg(Read(with) == Read(without) ? "yes" : "no");
        out.flush();
    }
    return 0;
}
