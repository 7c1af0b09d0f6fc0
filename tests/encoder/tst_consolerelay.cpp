// The encoder front's rewrite of ffmpeg's console into the lines the system reads, called
// directly (tests/platform/tst_rovezovav reads the program's output for real media).
#include "encoder/ConsoleRelay.h"

#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string Std(const QString& s) {
    return s.toStdString();
}

// What a relay writes for ffmpeg's stderr fed in the pieces given, then ended.
QByteArray Relayed(const QList<QByteArray>& pieces, bool succeeded) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "pipe failed";
    rovezovav::ConsoleRelay relay(fds[1]);
    for (const QByteArray& p : pieces)
        relay.Feed(p.constData(), size_t(p.size()));
    relay.Finish(succeeded);
    ::close(fds[1]);
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, n);
    ::close(fds[0]);
    return out;
}

} // namespace

class TestConsoleRelay : public QObject {
    Q_OBJECT

private slots:
    void videoStream_data();
    void videoStream();
    void audioStream_data();
    void audioStream();
    void rewrite_data();
    void rewrite();
    void relay_data();
    void relay();
};

// The parts the system reads: codec, the size a player shows, bit rate, frame rate ("tbr").
void TestConsoleRelay::videoStream_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<QString>("expected");
    // Untagged small pictures: players take them as BT.601.
    const QString untaggedSd = QStringLiteral("colours bt601 tv unknown/unknown/unknown");
    QTest::newRow("square pixels")
        << "h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709, progressive), 320x240 [SAR 1:1 "
           "DAR 4:3], 120 kb/s, 25 fps, 25 tbr, 12800 tbn (default)"
        << 0.0 << "h264, 320x240, 120 kb/s, 25 fps, 25 tbr, colours bt709 tv bt709/bt709/bt709";
    QTest::newRow("bracketed SAR widens")
        << "mpeg2video (Main), yuv420p(tv, top first), 720x576 [SAR 64:45 DAR 16:9], 25 fps, "
           "25 tbr, 1k tbn"
        << 0.0 << "mpeg2video, 1024x576, 25 fps, 25 tbr, " + untaggedSd;
    QTest::newRow("the container's SAR over the stream's")
        << "h264 (High), yuv420p(progressive), 720x576 [SAR 1:1 DAR 5:4], SAR 64:45 DAR 16:9, "
           "25 fps, 25 tbr, 1k tbn"
        << 0.0 << "h264, 1024x576, 25 fps, 25 tbr, " + untaggedSd;
    QTest::newRow("unbracketed SAR alone, rounded")
        << "ffv1 (FFV1 / 0x31564646), yuv420p, 333x241, SAR 55:57 DAR 18315:13737, 25 fps, "
           "25 tbr, 1k tbn"
        << 0.0 << "ffv1, 321x241, 25 fps, 25 tbr, " + untaggedSd;
    QTest::newRow("SAR 0:1 means unknown") << "mpeg4, yuv420p, 320x240 [SAR 0:1 DAR 0:1], 25 tbr"
                                           << 0.0 << "mpeg4, 320x240, 25 tbr, " + untaggedSd;
    QTest::newRow("a quarter turn lays it on its side")
        << "h264, yuv420p, 320x180 [SAR 1:1 DAR 16:9], 25 fps, 25 tbr" << -90.0
        << "h264, 180x320, 25 fps, 25 tbr, " + untaggedSd;
    QTest::newRow("turned and widened") << "h264, yuv420p, 720x576 [SAR 64:45 DAR 16:9], 25 fps"
                                        << 270.0 << "h264, 576x1024, 25 fps, 25 tbr, " + untaggedSd;
    QTest::newRow("a half turn keeps it") << "h264, yuv420p, 320x180, 25 fps" << 180.0
                                          << "h264, 320x180, 25 fps, 25 tbr, " + untaggedSd;
    QTest::newRow("no quarter turn") << "h264, yuv420p, 320x180, 25 fps" << 45.0
                                     << "h264, 320x180, 25 fps, 25 tbr, " + untaggedSd;
    QTest::newRow("frame rate from fps when tbr is missing")
        << "mjpeg, yuvj420p, 64x64, 29.97 fps" << 0.0
        << "mjpeg, 64x64, 29.97 fps, 29.97 tbr, colours bt601 pc unknown/unknown/unknown";
    QTest::newRow("no size, no rates") << "png, rgb24" << 0.0 << "png, colours rgb";
    // HDR pictures are named at the end, in a part the banner parser takes for no other slot.
    QTest::newRow("HLG from a phone")
        << "hevc (Main 10) (hvc1 / 0x31637668), yuv420p10le(tv, bt2020nc/bt2020/arib-std-b67), "
           "1920x1080, 20000 kb/s, 29.97 fps, 29.97 tbr, 90k tbn (default)"
        << 0.0
        << "hevc, 1920x1080, 20000 kb/s, 29.97 fps, 29.97 tbr, HDR HLG, colours bt2020 tv "
           "bt2020nc/bt2020/arib-std-b67";
    QTest::newRow("PQ, field order and an unknown matrix")
        << "hevc (Main 10), yuv420p10le(tv, unknown/bt2020/smpte2084, progressive), 3840x2160 "
           "[SAR 1:1 DAR 16:9], 25 fps, 25 tbr, 1k tbn"
        << 0.0
        << "hevc, 3840x2160, 25 fps, 25 tbr, HDR PQ, colours bt709 tv unknown/bt2020/smpte2084";
    QTest::newRow("BT.2020 without an HDR transfer is no HDR")
        << "hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/bt2020-10), 1920x1080, 25 fps" << 0.0
        << "hevc, 1920x1080, 25 fps, 25 tbr, colours bt2020 tv bt2020nc/bt2020/bt2020-10";
    // How a player turns the pictures into colours: the stream's matrix, else the one players
    // guess from the stored size (a turned phone clip is guessed by its stored frame), the
    // range, and the stream's own tags as they are.
    QTest::newRow("untagged HD: BT.709 guessed")
        << "h264 (High), yuv420p(progressive), 1280x720, 25 fps" << 0.0
        << "h264, 1280x720, 25 fps, 25 tbr, colours bt709 tv unknown/unknown/unknown";
    QTest::newRow("above 576 high is HD")
        << "ffv1, yuv420p, 720x578, 25 fps" << 0.0
        << "ffv1, 720x578, 25 fps, 25 tbr, colours bt709 tv unknown/unknown/unknown";
    QTest::newRow("576 high is SD")
        << "dvvideo, yuv420p, 720x576 [SAR 16:15 DAR 4:3], 25 fps" << 0.0
        << "dvvideo, 768x576, 25 fps, 25 tbr, colours bt601 tv unknown/unknown/unknown";
    QTest::newRow("a turned phone clip is guessed by its stored frame")
        << "h264, yuv420p, 640x360, 30 fps" << 90.0
        << "h264, 360x640, 30 fps, 30 tbr, colours bt601 tv unknown/unknown/unknown";
    QTest::newRow("a tagged matrix counts, whatever the size")
        << "h264, yuv420p(tv, bt709, progressive), 640x360, 30 fps" << 0.0
        << "h264, 640x360, 30 fps, 30 tbr, colours bt709 tv bt709/bt709/bt709";
    QTest::newRow("BT.601 tagged on an HD frame")
        << "h264, yuv420p(tv, smpte170m/bt709/unknown), 1920x1080, 25 fps" << 0.0
        << "h264, 1920x1080, 25 fps, 25 tbr, colours bt601 tv smpte170m/bt709/unknown";
    QTest::newRow("a camera's full-range JPEG frames")
        << "mjpeg (Baseline), yuvj422p(pc, bt470bg/unknown/unknown), 1280x720, 30 fps" << 0.0
        << "mjpeg, 1280x720, 30 fps, 30 tbr, colours bt601 pc bt470bg/unknown/unknown";
    QTest::newRow("full range said by the stream")
        << "hevc (Main), yuv420p(pc, bt709), 1920x1080, 30 fps" << 0.0
        << "hevc, 1920x1080, 30 fps, 30 tbr, colours bt709 pc bt709/bt709/bt709";
    QTest::newRow("RGB pictures, in planes too")
        << "ffv1, bgr0(pc, gbr/unknown/unknown, progressive), 1280x720, 25 fps" << 0.0
        << "ffv1, 1280x720, 25 fps, 25 tbr, colours rgb";
    QTest::newRow("grey pictures have no matrix")
        << "rawvideo (Y800 / 0x30303859), gray, 64x64, 25 fps" << 0.0
        << "rawvideo, 64x64, 25 fps, 25 tbr";
    QTest::newRow("a matrix the system does not convert")
        << "h264, yuv444p(tv, ycgco/bt709/bt709), 640x480, 25 fps" << 0.0
        << "h264, 640x480, 25 fps, 25 tbr";
    QTest::newRow("no pixel format")
        << "h264, 640x480, 25 fps" << 0.0 << "h264, 640x480, 25 fps, 25 tbr";
}

void TestConsoleRelay::videoStream() {
    QFETCH(QString, description);
    QFETCH(double, rotation);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(rovezovav::VideoStreamText(Std(description), rotation)),
             expected);
}

// The parts the system reads: codec, sample rate, channels, bit rate.
void TestConsoleRelay::audioStream_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");
    QTest::newRow("aac") << "aac (LC) (mp4a / 0x6134706D), 44100 Hz, stereo, fltp, 128 kb/s "
                            "(default)"
                         << "aac, 44100 Hz, stereo, 128 kb/s";
    QTest::newRow("no bit rate") << "vorbis, 44100 Hz, mono, fltp"
                                 << "vorbis, 44100 Hz, mono";
    QTest::newRow("layout in brackets")
        << "pcm_s16le ([1][0][0][0] / 0x0001), 48000 Hz, 5.1(side), s16, 4608 kb/s"
        << "pcm_s16le, 48000 Hz, 5.1(side), 4608 kb/s";
    QTest::newRow("a remark after the layout") << "opus, 48000 Hz, stereo (default)"
                                               << "opus, 48000 Hz, stereo";
    QTest::newRow("a bit rate where the layout would be") << "adpcm_ima_wav, 8000 Hz, 32 kb/s"
                                                          << "adpcm_ima_wav, 8000 Hz, 32 kb/s";
}

void TestConsoleRelay::audioStream() {
    QFETCH(QString, description);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromStdString(rovezovav::AudioStreamText(Std(description))), expected);
}

// One line each; an empty result is dropped.
void TestConsoleRelay::rewrite_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("outputFailed");
    QTest::newRow("progress: time in seconds, padding dropped")
        << "frame=   50 fps=0.0 q=-1.0 Lsize=     123kB time=00:00:02.00 bitrate= 503.4kbits/s "
           "speed=  10x    "
        << "frame=   50 fps=0.0 q=-1.0 Lsize=     123kB time=2.00 bitrate= 503.4kbits/s "
           "speed=  10x"
        << false;
    QTest::newRow("progress past an hour")
        << "size=     256kB time=01:02:03.45 bitrate= 199.7kbits/s speed=1x"
        << "size=     256kB time=3723.45 bitrate= 199.7kbits/s speed=1x" << false;
    QTest::newRow("progress before the start")
        << "frame=    0 fps=0.0 q=0.0 size=       0kB time=-00:00:00.04 bitrate=N/A speed=N/A"
        << "frame=    0 fps=0.0 q=0.0 size=       0kB time=0.00 bitrate=N/A speed=N/A" << false;
    QTest::newRow("progress without a time yet")
        << "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A"
        << "frame=    0 fps=0.0 q=0.0 size=       0kB time=0.00 bitrate=N/A speed=N/A" << false;
    QTest::newRow("no bit rate: no progress line, its key broken up")
        << "frame= 1 time=00:00:01.00"
        << "frame= 1 time =00:00:01.00" << false;
    QTest::newRow("duration line as it is")
        << "  Duration: 00:00:02.00, start: 0.000000, bitrate: 503 kb/s"
        << "  Duration: 00:00:02.00, start: 0.000000, bitrate: 503 kb/s" << false;
    QTest::newRow("keys in a file name broken up")
        << "Input #0, avi, from '/m/Video: a, bitrate: 1 time=2.avi':"
        << "Input #0, avi, from '/m/Video : a, bitrate : 1 time =2.avi':" << false;
    QTest::newRow("keys in a tag broken up")
        << "    title           : Audio: x Duration: 1 global headers: 0"
        << "    title           : Audio : x Duration : 1 global headers : 0" << false;
    QTest::newRow("video stream")
        << "  Stream #0:0: Video: mpeg4 (Simple Profile) (FMP4 / 0x34504D46), yuv420p, 320x240 "
           "[SAR 1:1 DAR 4:3], 206 kb/s, 25 fps, 25 tbr, 25 tbn"
        << "  Stream #0:0: Video: mpeg4, 320x240, 206 kb/s, 25 fps, 25 tbr, colours bt601 tv "
           "unknown/unknown/unknown"
        << false;
    QTest::newRow("audio stream")
        << "  Stream #0:1(und): Audio: mp3 (U[0][0][0] / 0x0055), 44100 Hz, mono, fltp, 64 kb/s"
        << "  Stream #0:1(und): Audio: mp3, 44100 Hz, mono, 64 kb/s" << false;
    QTest::newRow("no output: the stop text") << "At least one output file must be specified"
                                              << "Must supply at least one output file" << false;
    QTest::newRow("the warning about hidden pictures dropped")
        << "Multiple -discard options specified for stream 0, only the last option '-discard "
           "none' will be used."
        << "" << false;
    QTest::newRow("nothing written explained")
        << "Empty output"
        << "Empty output: no frame was converted, no output was written (does the start lie "
           "past the end?)"
        << false;
    QTest::newRow("trailer not written")
        << "Error writing trailer of /m/o.mp4: No space left on device"
        << "Error writing trailer of /m/o.mp4: No space left on device" << true;
    QTest::newRow("file not closed")
        << "Error closing file /m/o.avi: No space left on device"
        << "Error closing file /m/o.avi: No space left on device" << true;
    QTest::newRow("blanks only") << "   \t"
                                 << "" << false;
}

void TestConsoleRelay::rewrite() {
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QFETCH(bool, outputFailed);
    rovezovav::ConsoleRelay relay(-1);
    QCOMPARE(QString::fromStdString(relay.Rewrite(Std(line))), expected);
    QCOMPARE(relay.OutputFailed(), outputFailed);
}

// Whole streams: lines ended by CR, LF or CR LF in any cut come out ended by CR LF; a video
// stream line waits for its rotation below it; the final statistics line only on success.
void TestConsoleRelay::relay_data() {
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray progress1 = "frame=1 time=00:00:01.00 bitrate=1";
    const QByteArray progress2 = "frame=2 time=00:00:02.50 bitrate=1";
    const QByteArray final =
        "video:118kB audio:17kB subtitle:0kB other streams:0kB global headers:0kB muxing "
        "overhead: 2.1%";
    QTest::newRow("CR LF cut between reads")
        << QList<QByteArray>{"a\r", "\nb\r\n"} << true << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF alone, a line cut in two")
        << QList<QByteArray>{"Inp", "ut #0\nOut", "put #0\n"} << true
        << QByteArray("Input #0\r\nOutput #0\r\n");
    QTest::newRow("progress lines ended by CR, blank lines dropped")
        << QList<QByteArray>{progress1 + "\r" + progress2 + "\r", "\n\n\r\n"} << true
        << QByteArray("frame=1 time=1.00 bitrate=1\r\nframe=2 time=2.50 bitrate=1\r\n");
    QTest::newRow("the last line without an end")
        << QList<QByteArray>{"a\n", "tail"} << false << QByteArray("a\r\ntail\r\n");
    QTest::newRow("final line held to the end on success")
        << QList<QByteArray>{final + "\n", "a\n"} << true << QByteArray("a\r\n") + final + "\r\n";
    QTest::newRow("final line dropped on failure")
        << QList<QByteArray>{final + "\n", "a\n"} << false << QByteArray("a\r\n");
    QTest::newRow("rotation below the stream line, cut")
        << QList<QByteArray>{"  Stream #0:0: Video: h264, yuv420p, 320x180, 25 fps\n"
                             "    Side data:\n      display",
                             "matrix: rotation of -90.00 degrees\n  Stream #0:1: Audio: aac, "
                             "44100 Hz, mono\n"}
        << true
        << QByteArray("  Stream #0:0: Video: h264, 180x320, 25 fps, 25 tbr, colours bt601 tv "
                      "unknown/unknown/unknown\r\n"
                      "    Side data:\r\n      displaymatrix: rotation of -90.00 degrees\r\n"
                      "  Stream #0:1: Audio: aac, 44100 Hz, mono\r\n");
    QTest::newRow("a stream line at the very end")
        << QList<QByteArray>{"  Stream #0:0: Video: h264, yuv420p, 320x180, 25 fps"} << false
        << QByteArray("  Stream #0:0: Video: h264, 320x180, 25 fps, 25 tbr, colours bt601 tv "
                      "unknown/unknown/unknown\r\n");
}

void TestConsoleRelay::relay() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, succeeded);
    QFETCH(QByteArray, expected);
    QCOMPARE(Relayed(pieces, succeeded), expected);
}

QTEST_GUILESS_MAIN(TestConsoleRelay)
#include "tst_consolerelay.moc"
