// Probing through ProbeMedia against running ffmpeg's own probe directly, and the speed of
// reading console text (decoding, stop-text watch, banner parse, progress values).
// Usage: bench_probe [files=50] [rounds=3] [megabytes=64]
#include "engine/MediaProbe.h"
#include "engine/NumberText.h"
#include "platform/Folders.h"
#include "platform/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool MakeClip(const QString& path) {
    QProcess p;
    p.start(QStringLiteral(KESRA_FFMPEG),
            {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
             "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=44100:duration=2", "-shortest", path});
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// ffmpeg's own probe of one file, read to its end the same way.
qsizetype DirectProbe(const QString& path) {
    platform::Process p;
    if (!p.Start(QStringLiteral(KESRA_FFMPEG), {"-hide_banner", "-i", path}))
        return 0;
    qsizetype n = 0;
    for (QByteArray c = p.Read(kProbeReadChunk); !c.isEmpty(); c = p.Read(kProbeReadChunk))
        n += c.size();
    p.Wait();
    return n;
}

QByteArray ConsoleText(qsizetype megabytes) {
    // Progress lines first, the banner last: the worst place for the key searches.
    QByteArray text;
    text.reserve(megabytes * 1024 * 1024 + 4096);
    int i = 0;
    while (text.size() < megabytes * 1024 * 1024) {
        text += "frame=  " + QByteArray::number(i) +
                " fps=250 q=2.0 size=   " + QByteArray::number(i * 3) +
                "kB time=" + QByteArray::number(i * 0.04, 'f', 2) +
                " bitrate= 524.3kbits/s speed=8.1x\r\n";
        ++i;
    }
    text += "Input #0, mov,mp4, from 'x.mp4':\r\n"
            "  Duration: 00:01:23.45, start: 0.000000, bitrate: 880 kb/s\r\n"
            "  Stream #0:0: Video: h264, yuv420p, 320x240, 750 kb/s, 25 tbr\r\n"
            "  Stream #0:1: Audio: aac, 44100 Hz, stereo, 128 kb/s\r\n"
            "Must supply at least one output file\r\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const int megabytes = argc > 3 ? std::max(1, atoi(argv[3])) : 64;
    platform::Folders::SetProgramFolder(QStringLiteral(KESRA_PROGRAM_DIR));

    QTemporaryDir dir;
    const QString first = dir.path() + QStringLiteral("/clip0.mp4");
    if (!MakeClip(first)) {
        std::fprintf(stderr, "cannot make a clip with ffmpeg\n");
        return 1;
    }
    QStringList paths{first};
    for (int i = 1; i < files; ++i) {
        paths << dir.path() + QStringLiteral("/clip%1.mp4").arg(i);
        QFile::copy(first, paths.back());
    }

    // Side by side, alternating, so both see the same machine load.
    std::vector<double> ours, direct;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        int good = 0;
        for (const QString& p : paths) {
            MediaInfoRecord info;
            ParseMediaInfo(ProbeMedia(p, QStringLiteral("-i ")), info);
            good += info.HasDuration();
        }
        ours.push_back(double(t.nsecsElapsed()) / 1e6);
        if (good != files)
            std::fprintf(stderr, "warning: %d of %d probes gave a duration\n", good, files);
        t.restart();
        for (const QString& p : paths)
            DirectProbe(p);
        direct.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double o = Median(ours), d = Median(direct);
    std::printf("probe %d files: ProbeMedia %.0f ms, ffmpeg -i directly %.0f ms, ratio %.3f "
                "(target <= 1.10)\n",
                files, o, d, o / d);

    // Reading console text.
    const QByteArray text = ConsoleText(megabytes);
    const double mb = double(text.size()) / (1024.0 * 1024.0);
    std::vector<double> collect, parse, progress, scan;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        ProbeOutputCollector c;
        for (qsizetype at = 0; at < text.size(); at += kProbeReadChunk)
            c.Append(QByteArrayView(text).sliced(at, std::min(kProbeReadChunk, text.size() - at)));
        collect.push_back(double(t.nsecsElapsed()) / 1e9);
        const QString out = c.TakeOutput();

        t.restart();
        MediaInfoRecord info;
        ParseMediaInfo(out, info);
        parse.push_back(double(t.nsecsElapsed()) / 1e9);
        if (info.szDurationSecs != QLatin1String("83.4"))
            std::fprintf(stderr, "warning: banner not parsed\n");

        // Progress values: every "time=" followed by its number of seconds.
        t.restart();
        double last = 0;
        const QStringView view(out);
        for (qsizetype at = view.indexOf(u"time="); at >= 0; at = view.indexOf(u"time=", at + 5))
            last =
                LeadingNumber(view.sliced(at + 5, std::min<qsizetype>(16, view.size() - at - 5)));
        progress.push_back(double(t.nsecsElapsed()) / 1e9);
        if (last <= 0)
            std::fprintf(stderr, "warning: no progress read\n");

        // Reference: one plain search through the same text.
        t.restart();
        volatile qsizetype sink = view.indexOf(u"no such text at all");
        (void)sink;
        scan.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    std::printf("console text %.0f MB:\n", mb);
    std::printf("  read in %lld-byte chunks with stop-text watch: %.0f MB/s\n",
                static_cast<long long>(kProbeReadChunk), mb / Median(collect));
    std::printf("  ParseMediaInfo, banner at the end:          %.0f MB/s\n", mb / Median(parse));
    std::printf("  progress values (time=):                     %.0f MB/s\n",
                mb / Median(progress));
    std::printf("  reference, one plain search:                 %.0f MB/s\n", mb / Median(scan));
    std::printf("  (target >= 50 MB/s)\n");
    return 0;
}
