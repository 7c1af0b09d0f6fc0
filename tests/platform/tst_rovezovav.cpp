// The encoder program as the system runs it: its banner, its progress and final lines, the
// frame sizes it makes of the older size/crop/pad options, its exit codes and its stop.
#include "TestSupport.h"
#include "platform/EncoderSwitches.h"
#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/stat.h>

using platform::Process;

namespace {

QString Rovezovav() {
    return testsupport::ProgramFolder() + QStringLiteral("rovezovav");
}

struct Run {
    QByteArray out;
    int code = -1;
};

Run RunProgram(const QString& program, const QStringList& args, int limitMs) {
    Run r;
    Process p;
    if (!p.Start(program, args, Process::Priority::Normal, limitMs))
        return r;
    r.out = p.ReadAll();
    p.Wait();
    r.code = p.Exited() ? p.ExitCode() : -1;
    return r;
}

Run RunEncoder(const QStringList& args, int limitMs = 120000) {
    return RunProgram(Rovezovav(), args, limitMs);
}

// The encoder started by a shell script: the encoder is "$0", args are "$@".
Run RunEncoderFromShell(const QString& script, const QStringList& args, int limitMs) {
    return RunProgram(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"), script, Rovezovav()} + args, limitMs);
}

// What the banner parser reads: the text one character after the key, up to the line's CR.
QString BannerValue(const QString& text, const QString& key) {
    const int at = text.indexOf(key);
    if (at < 0)
        return {};
    const int s = at + key.size() + 1;
    const QString window = text.mid(s, s + 100);
    const int cr = window.indexOf(QLatin1Char('\r'));
    return cr < 0 ? QString() : window.left(cr);
}

QStringList Parts(const QString& value) {
    QStringList parts = value.split(QLatin1Char(','));
    for (QString& p : parts) {
        while (!p.isEmpty() && p.back().isSpace())
            p.chop(1);
    }
    return parts;
}

struct VideoFields {
    QString codec, size, bitrate, rate;
};

// The video slots as the parser fills them: the last part holding "x", "kb/s", "tb".
VideoFields ParseVideo(const QString& output) {
    VideoFields f;
    const QStringList parts = Parts(BannerValue(output, QStringLiteral("Video:")));
    if (parts.size() <= 2)
        return f;
    f.codec = parts[0];
    for (const QString& p : parts) {
        if (p.contains(QLatin1Char('x')))
            f.size = p.trimmed();
        if (p.contains(QLatin1String("kb/s")))
            f.bitrate = p.trimmed();
        if (p.contains(QLatin1String("tb")))
            f.rate = p.trimmed();
    }
    return f;
}

QString Ffprobe() {
    return QFileInfo(QStringLiteral(KESRA_FFMPEG)).absolutePath() + QStringLiteral("/ffprobe");
}

// Width, height and display ratio of the first video stream of a file.
QString ProbeFrame(const QString& path) {
    QByteArray out;
    Process::Execute(Ffprobe(),
                     {QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-select_streams"), QStringLiteral("v:0"),
                      QStringLiteral("-show_entries"),
                      QStringLiteral("stream=width,height,display_aspect_ratio"),
                      QStringLiteral("-of"), QStringLiteral("csv=p=0:s=x"), path},
                     &out, 60000);
    return QString::fromUtf8(out).trimmed();
}

// The kinds of a file's streams, sorted: "audio", "video", "cover" (an attached picture).
QStringList StreamKinds(const QString& path) {
    QByteArray out;
    Process::Execute(Ffprobe(),
                     {QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-show_entries"),
                      QStringLiteral("stream=codec_type:stream_disposition=attached_pic"),
                      QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                     &out, 60000);
    QStringList kinds;
    for (const QByteArray& line : out.trimmed().split('\n'))
        kinds << (line == "video,1" ? QStringLiteral("cover") : QString::fromUtf8(line.left(5)));
    kinds.sort();
    return kinds;
}

// An executable shell script.
bool WriteScript(const QString& path, const char* text) {
    return testsupport::WriteBytes(path, text) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QList<QByteArray> StatFields(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2).trimmed().split(' ');
}

bool Alive(pid_t pid) {
    const QList<QByteArray> f = StatFields(pid);
    return !f.isEmpty() && f[0] != "Z" && f[0] != "X";
}

// Live processes whose parent (field 4) or process group (field 5) is the given one.
QList<pid_t> Related(pid_t pid, int field) {
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool ok = false;
        const pid_t p = pid_t(e.toInt(&ok));
        if (!ok || p == pid)
            continue;
        const QList<QByteArray> f = StatFields(p);
        if (f.size() > 2 && f[0] != "Z" && f[field - 3].toInt() == pid)
            found << p;
    }
    return found;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// A conversion that runs in real time for a minute: lavfi input read at its own pace.
QStringList SlowConversion(const QString& out) {
    return {QStringLiteral("-y"),
            QStringLiteral("-re"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("testsrc=size=160x120:rate=25:duration=60"),
            QStringLiteral("-vcodec"),
            QStringLiteral("mpeg4"),
            out};
}

} // namespace

class TestRovezovav : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString Path(const QString& n) const { return m_dir.filePath(n); }
    // A clip made with ffmpeg's output options make, then, with remux, a stream copy of it with
    // those options (a turn, a container's aspect); the file to probe, or empty.
    QString MakeClip(const QString& name, const QString& container, double seconds,
                     const QString& size, const QStringList& make, const QStringList& remux) {
        const QString stored = Path(QStringLiteral("stored-%1.%2").arg(name, container));
        if (!testsupport::MakeClip(stored, seconds, size, make))
            return {};
        if (remux.isEmpty())
            return stored;
        const QString clip = Path(QStringLiteral("remuxed-%1.%2").arg(name, container));
        const int code =
            Process::Execute(QStringLiteral(KESRA_FFMPEG),
                             QStringList{"-v", "error", "-y", "-i", stored, "-c", "copy"} + remux +
                                 QStringList{clip});
        return code == 0 ? clip : QString();
    }
    QString m_avi; // 2 s, 320x240, mpeg4 + mp3

private slots:
    void initTestCase();
    void probeBanner_data();
    void probeBanner();
    void bannerKeysOnlyWhereTheyBelong();
    void shownSize_data();
    void shownSize();
    void colourRemark_data();
    void colourRemark();
    void translation_data();
    void translation();
    void switchesReadAsFfmpegReadsThem();
    void strayWordWritesNothing();
    void coversLeftOutOfVideoFormats_data();
    void coversLeftOutOfVideoFormats();
    void soundOnTimeLineOnlyWhereNeeded_data();
    void soundOnTimeLineOnlyWhereNeeded();
    void frameSize_data();
    void frameSize();
    void progressAndFinalLines();
    void exitCodes_data();
    void exitCodes();
    void awkwardNames_data();
    void awkwardNames();
    void pipeSourceReachesEncoderWhole();
    void convertsWithStdinAndStderrClosed();
    void killOfGroupLeavesNoEncoder();
    void stopSignalEndsEncoder_data();
    void stopSignalEndsEncoder();
    void ffmpegFromPath_data();
    void ffmpegFromPath();
    void parentDeathEndsEncoder();
};

void TestRovezovav::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The system's ffmpeg is the one found on PATH.
    qputenv("PATH", QFile::encodeName(QFileInfo(QStringLiteral(KESRA_FFMPEG)).path()) + ':' +
                        qgetenv("PATH"));
    QVERIFY(QFileInfo(Rovezovav()).isExecutable());
    m_avi = Path(QStringLiteral("source.avi"));
    QVERIFY(testsupport::MakeClip(m_avi, 2.0));
}

void TestRovezovav::probeBanner_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QString>("audioCodec");
    QTest::addColumn<bool>("videoBitrate");
    QTest::addColumn<bool>("audioBitrate");
    QTest::newRow("avi") << "p.avi"
                         << "320x240" << QStringList{} << "mpeg4"
                         << "mp3" << true << true;
    QTest::newRow("mp4") << "p.mp4"
                         << "176x144" << QStringList{} << "h264"
                         << "aac" << true << true;
    QTest::newRow("mkv") << "p.mkv"
                         << "320x180" << QStringList{} << "h264"
                         << "vorbis" << false << false;
    QTest::newRow("mpg") << "p.mpg"
                         << "352x288" << QStringList{} << "mpeg1video"
                         << "mp2" << true << true;
    QTest::newRow("wmv") << "p.wmv"
                         << "320x240" << QStringList{} << "msmpeg4v3"
                         << "wmav2" << false << true;
    QTest::newRow("flv") << "p.flv"
                         << "320x240" << QStringList{} << "flv1"
                         << "mp3" << true << true;
}

void TestRovezovav::probeBanner() {
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QStringList, extra);
    QFETCH(QString, videoCodec);
    QFETCH(QString, audioCodec);
    QFETCH(bool, videoBitrate);
    QFETCH(bool, audioBitrate);
    const QString clip = Path(name);
    QVERIFY(testsupport::MakeClip(clip, 2.0, size, extra));

    // The probe thread's switches "-i " leave an empty word before the path.
    const Run r = RunEncoder({QStringLiteral("-i"), QString(), clip});
    const QString out = QString::fromUtf8(r.out);
    QVERIFY2(r.code != 0, qPrintable(out));
    QVERIFY2(out.contains(QLatin1String("Must supply at least one output file\r\n")),
             qPrintable(out));
    QVERIFY2(!out.contains(QRegularExpression(QStringLiteral("[^\r]\n"))), "a line without CR");

    const QString duration = BannerValue(out, QStringLiteral("Duration:"));
    QVERIFY2(duration.startsWith(QLatin1String("00:00:02.")) ||
                 duration.startsWith(QLatin1String("00:00:01.9")),
             qPrintable(duration));
    QVERIFY(duration.contains(QLatin1Char(',')));
    QVERIFY2(BannerValue(out, QStringLiteral("bitrate:")).endsWith(QLatin1String(" kb/s")),
             qPrintable(out));

    const VideoFields v = ParseVideo(out);
    QCOMPARE(v.codec, videoCodec);
    QCOMPARE(v.size, size);
    QCOMPARE(v.rate, QStringLiteral("25 tbr"));
    if (videoBitrate)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ kb/s$")).match(v.bitrate).hasMatch(),
                 qPrintable(v.bitrate));
    else
        QVERIFY(v.bitrate.isEmpty());

    const QStringList a = Parts(BannerValue(out, QStringLiteral("Audio:")));
    QVERIFY2(a.size() >= 3, qPrintable(out));
    QCOMPARE(a[0].trimmed(), audioCodec);
    QCOMPARE(a[1], QStringLiteral(" 44100 Hz"));
    QCOMPARE(a[2], QStringLiteral(" mono"));
    if (audioBitrate) {
        QCOMPARE(a.size(), 4);
        QVERIFY2(QRegularExpression(QStringLiteral("^ \\d+ kb/s$")).match(a[3]).hasMatch(),
                 qPrintable(a[3]));
    } else {
        QCOMPARE(a.size(), 3);
    }
}

void TestRovezovav::bannerKeysOnlyWhereTheyBelong() {
    // Key texts in a file name and in a tag must not be taken for the banner's own lines.
    const QString folder = Path(QStringLiteral("Audio: 9 Hz, x, 1 kbit"));
    QVERIFY(QDir().mkpath(folder));
    const QString clip =
        folder + QStringLiteral("/Video: fake, 9x9, 1 kbit, 9 tbn Duration: 12:00.mp4");
    QVERIFY(testsupport::MakeClip(
        clip, 1.0, QStringLiteral("320x240"),
        {QStringLiteral("-metadata"), QStringLiteral("title=Video: tag, 7x7, 7 tbr bitrate: 1")}));
    const Run r = RunEncoder({QStringLiteral("-i"), clip});
    const QString out = QString::fromUtf8(r.out);
    QVERIFY2(out.contains(QLatin1String("Must supply at least one output file")), qPrintable(out));
    QVERIFY2(BannerValue(out, QStringLiteral("Duration:")).startsWith(QLatin1String("00:00:01")),
             qPrintable(out));
    QVERIFY(BannerValue(out, QStringLiteral("bitrate:")).endsWith(QLatin1String("kb/s")));
    const VideoFields v = ParseVideo(out);
    QCOMPARE(v.codec, QStringLiteral("h264"));
    QCOMPARE(v.size, QStringLiteral("320x240"));
    QCOMPARE(Parts(BannerValue(out, QStringLiteral("Audio:"))).value(1),
             QStringLiteral(" 44100 Hz"));
    // The name is still shown, only its key texts are broken up.
    QVERIFY2(out.contains(QLatin1String("Video : fake")), qPrintable(out));

    // Not a video: its name still reaches the message, no banner key comes out of it.
    const QString bad = folder + QStringLiteral("/global headers: Video: a, 2x2, 3 tbr.avi");
    QVERIFY(testsupport::WriteBytes(bad, "no video here\n"));
    const Run b = RunEncoder({QStringLiteral("-i"), bad});
    const QString badOut = QString::fromUtf8(b.out);
    QVERIFY(b.code != 0);
    QVERIFY2(BannerValue(badOut, QStringLiteral("Video:")).isEmpty(), qPrintable(badOut));
    QVERIFY(!badOut.contains(QLatin1String("global headers:")));
    QVERIFY(badOut.contains(QLatin1String("Invalid data")));
}

// The banner gives the size a player shows: the width scaled by the sample aspect ratio (the
// container's where it sets one over the video stream's), then a quarter rotation applied; the
// lines below the stream line still follow it.
void TestRovezovav::shownSize_data() {
    QTest::addColumn<QStringList>("make");  // ffmpeg output options of the stored clip
    QTest::addColumn<QString>("container"); // its extension
    QTest::addColumn<QStringList>("remux"); // options of a stream copy made of it afterwards
    QTest::addColumn<QString>("size");
    const QStringList h264{"-c:v", "libx264"};
    const QStringList tv{"-vf", "scale=720:576,setsar=64/45", "-c:v", "libx264"};
    auto turned = [](const char* degrees) {
        return QStringList{"-metadata:s:v:0", QStringLiteral("rotate=%1").arg(degrees)};
    };
    QTest::newRow("square pixels") << h264 << "mp4" << QStringList{} << "320x180";
    QTest::newRow("rotated 90") << h264 << "mp4" << turned("90") << "180x320";
    QTest::newRow("rotated 270") << h264 << "mp4" << turned("270") << "180x320";
    QTest::newRow("rotated 180") << h264 << "mp4" << turned("180") << "320x180";
    QTest::newRow("16:9 TV, 64:45") << tv << "mp4" << QStringList{} << "1024x576";
    QTest::newRow("4:3 DV, 8:9") << QStringList{"-vf", "scale=720:480,setsar=8/9", "-c:v",
                                                "libx264"}
                                 << "mp4" << QStringList{} << "640x480";
    QTest::newRow("16:9 TV, turned") << tv << "mp4" << turned("90") << "576x1024";
    // "720x576 [SAR 1:1 DAR 5:4], SAR 64:45 DAR 16:9": a DVD rip.
    QTest::newRow("16:9 in the container over square pixels")
        << QStringList{"-vf", "scale=720:576,setsar=1", "-c:v", "libx264"} << "mkv"
        << QStringList{"-aspect", "16:9"} << "1024x576";
    // "333x241, SAR 55:57 DAR ...": the video stream has no shape of its own.
    QTest::newRow("shape in the container alone")
        << QStringList{"-vf", "scale=333:241,setsar=964/999", "-c:v", "ffv1"} << "mkv"
        << QStringList{} << "321x241";
}

void TestRovezovav::shownSize() {
    QFETCH(QStringList, make);
    QFETCH(QString, container);
    QFETCH(QStringList, remux);
    QFETCH(QString, size);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u':', u'-');
    const QString clip = MakeClip(tag, container, 1.0, QStringLiteral("320x180"), make, remux);
    QVERIFY(!clip.isEmpty());
    const Run r = RunEncoder({QStringLiteral("-i"), clip});
    const QString out = QString::fromUtf8(r.out);
    QCOMPARE(ParseVideo(out).size, size);
    // A tag of the video stream, on a line below its own.
    const QString tagOfStream = container == QLatin1String("mp4") ? "handler_name" : "DURATION";
    QVERIFY2(out.indexOf(tagOfStream) > out.indexOf(QLatin1String("Video:")), qPrintable(out));
    QVERIFY2(out.endsWith(QLatin1String("Must supply at least one output file\r\n")),
             qPrintable(out));
}

// How a player shows a real stream's colours, as the banner line ends: the stream's matrix,
// else the one guessed from its stored frame (a turned phone clip by its landscape frame).
void TestRovezovav::colourRemark_data() {
    QTest::addColumn<QStringList>("make"); // ffmpeg output options of the clip
    QTest::addColumn<QString>("size");     // its stored size
    QTest::addColumn<QStringList>("remux");
    QTest::addColumn<QString>("remark");
    const QStringList h264{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    QTest::newRow("untagged HD") << h264 << "1280x720" << QStringList{}
                                 << "colours bt709 tv unknown/unknown/unknown";
    QTest::newRow("BT.601 tagged on HD")
        << h264 + QStringList{"-colorspace", "smpte170m",  "-color_primaries",
                              "smpte170m",   "-color_trc", "smpte170m"}
        << "1280x720" << QStringList{} << "colours bt601 tv smpte170m/smpte170m/smpte170m";
    QTest::newRow("phone clip turned upright")
        << h264 << "640x360" << QStringList{"-metadata:s:v:0", "rotate=90"}
        << "colours bt601 tv unknown/unknown/unknown";
    QTest::newRow("camera JPEG, full range")
        << QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"} << "640x480" << QStringList{}
        << "colours bt601 pc bt470bg/unknown/unknown";
}

void TestRovezovav::colourRemark() {
    QFETCH(QStringList, make);
    QFETCH(QString, size);
    QFETCH(QStringList, remux);
    QFETCH(QString, remark);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u',', u'-');
    const QString clip = MakeClip(QStringLiteral("colours-") + tag,
                                  remux.isEmpty() ? QStringLiteral("mkv") : QStringLiteral("mp4"),
                                  0.4, size, make, remux);
    QVERIFY(!clip.isEmpty());
    const QString out = QString::fromUtf8(RunEncoder({QStringLiteral("-i"), clip}).out);
    QVERIFY2(BannerValue(out, QStringLiteral("Video:")).endsWith(QStringLiteral(", ") + remark),
             qPrintable(out));
}

void TestRovezovav::translation_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("expected");
    const QString in = QStringLiteral("/m/in.avi");
    // What every conversion gets: attached pictures hidden from the choice of streams (before
    // the input), a mixdown at the source level, woven frames made whole, even sizes.
    const QStringList hide{"-discard:v", "all", "-discard:V", "none"};
    const QStringList level{"-rematrix_maxval", "1"};
    // Into AVI, the sound laid on its time stamps.
    const QStringList sound{"-af", "aresample=async=1:first_pts=0:rematrix_maxval=1"};
    const QString grow = QStringLiteral("scale=w='max(3,iw)':h='max(3,ih)'");
    const QString whole = grow + QStringLiteral(",yadif=deint=interlaced");
    const QString even = QStringLiteral("crop=trunc(iw/2)*2:trunc(ih/2)*2");
    const QString wholeEven = whole + u',' + even;
    QTest::newRow("system's line, mpeg4: no level, pads as a filter")
        << QStringList{"-y",        "-i",      in,        "",          "-vcodec",    "mpeg4",
                       "-s",        "640x360", "-aspect", "1.333",     "-padbottom", "120",
                       "",          "-r",      "25",      "-ss",       "0",          "-t",
                       "83.400002", "-qmin",   "1",       "-qmax",     "51",         "",
                       "-level",    "13",      "",        "/m/out.avi"}
        << hide +
               QStringList{"-y",  "-i", in,   "-c:v",      "mpeg4", "-aspect", "1.333", "-r", "25",
                           "-ss", "0",  "-t", "83.400002", "-qmin", "1",       "-qmax", "51"} +
               level + sound +
               QStringList{"-vf", whole + ",scale=640:360,pad=640:480:0:0", "/m/out.avi"};
    QTest::newRow("H.264 keeps its level; a start point seeks the input")
        << QStringList{"-y", "-i", in,   "-vcodec", "h264", "-ss",
                       "10", "-t", "60", "-level",  "13",   "/m/out.avi"}
        << hide + QStringList{"-y",      "-ss", "10", "-i",     in,  "-c:v",
                              "libx264", "-t",  "60", "-level", "13"} +
               level + sound + QStringList{"-vf", wholeEven, "/m/out.avi"};
    QTest::newRow("level by container: mp4 keeps")
        << QStringList{"-i", in, "-level", "13", "/m/a.MP4"}
        << hide + QStringList{"-i", in, "-level", "13"} + level +
               QStringList{"-vf", wholeEven, "/m/a.MP4"};
    QTest::newRow("level by container: mpg drops")
        << QStringList{"-i", in, "-level", "13", "/m/b.mpg"}
        << hide + QStringList{"-i", in} + level + QStringList{"-vf", wholeEven, "/m/b.mpg"};
    QTest::newRow("stream copy: level dropped, the picture left alone")
        << QStringList{"-i", in, "-vcodec", "copy", "-level", "13", "/m/a.mp4"}
        << hide + QStringList{"-i", in, "-c:v", "copy"} + level + QStringList{"/m/a.mp4"};
    QTest::newRow("no video: level dropped")
        << QStringList{"-i", in, "-vn", "-level", "13", "/m/b.mp4"}
        << QStringList{"-i", in, "-vn"} + level + QStringList{"/m/b.mp4"};
    QTest::newRow("crop then scale, mode 2")
        << QStringList{"-i",  in,   "-vcodec", "mpeg4",   "-cropleft", "160",     "-cropright",
                       "160", "-s", "640x480", "-aspect", "1.333",     "/m/o.avi"}
        << hide + QStringList{"-i", in, "-c:v", "mpeg4", "-aspect", "1.333"} + level + sound +
               QStringList{"-vf", whole + ",crop=iw-320/sar:ih:160/sar:0,scale=640:480",
                           "/m/o.avi"};
    QTest::newRow("all four pads, colour, odd sizes made even")
        << QStringList{"-i",         in,          "-s",        "449x359", "-padleft",
                       "95",         "-padright", "94",        "-padtop", "3",
                       "-padbottom", "2",         "-padcolor", "ff0000",  "/m/o.avi"}
        << hide + QStringList{"-i", in} + level + sound +
               QStringList{"-vf", whole + ",scale=450:360,pad=640:366:95:3:0xff0000", "/m/o.avi"};
    QTest::newRow("user filter and deinterlace come first")
        << QStringList{"-i", in, "-deinterlace", "-vf", "hflip", "-s", "vga", "/m/o.avi"}
        << hide + QStringList{"-i", in} + level + sound +
               QStringList{"-vf", grow + ",yadif,hflip,scale=640:480", "/m/o.avi"};
    QTest::newRow("pads without a size")
        << QStringList{"-i", in, "-padtop", "10", "-padbottom", "10", "/m/o.avi"}
        << hide + QStringList{"-i", in} + level + sound +
               QStringList{"-vf", whole + ",pad=iw+0:ih+20:0:10," + even, "/m/o.avi"};
    QTest::newRow("unreadable size goes on as it came")
        << QStringList{"-i", in, "-s", "big", "/m/o.avi"}
        << hide + QStringList{"-i", in} + level + sound +
               QStringList{"-vf", whole, "-s", "big", "/m/o.avi"};
    QTest::newRow("older names")
        << QStringList{"-i",     in,      "-acodec", "libfaac",    "-ab",     "128",
                       "-b",     "800",   "-vb",     "1200k",      "-qscale", "3",
                       "-map",   "0.1",   "-title",  "A \"b\" $c", "-author", "me",
                       "-sameq", "-vpre", "slow",    "-vpre",      "hq",      "/m/o.mp4"}
        << QStringList{"-i",        in,          "-c:a",      "aac",
                       "-b:a",      "128k",      "-b:v",      "800k",
                       "-b:v",      "1200k",     "-q:v",      "3",
                       "-map",      "0:1",       "-metadata", "title=A \"b\" $c",
                       "-metadata", "artist=me", "-preset",   "slow"} +
               level + QStringList{"-vf", wholeEven, "/m/o.mp4"};
    QTest::newRow("bit rates in bits stay")
        << QStringList{"-i", in, "-ab", "128000", "-vb", "1000", "/m/o.mp4"}
        << hide + QStringList{"-i", in, "-b:a", "128000", "-b:v", "1000"} + level +
               QStringList{"-vf", wholeEven, "/m/o.mp4"};
    QTest::newRow("input size and flags keep their place")
        << QStringList{"-s",        "320x240", "-f",       "rawvideo", "-i",
                       "/m/in.yuv", "-an",     "-nostats", "/m/o.avi"}
        << hide + QStringList{"-f",  "rawvideo", "-s",  "320x240", "-i",      "/m/in.yuv",
                              "-an", "-nostats", "-vf", wholeEven, "/m/o.avi"};
    QTest::newRow("a filter graph of the user's own: no picture filters added")
        << QStringList{"-i", in, "-filter_complex", "[0:v]hflip[v]", "-map", "[v]", "/m/o.mp4"}
        << QStringList{"-i", in, "-filter_complex", "[0:v]hflip[v]", "-map", "[v]"} + level +
               QStringList{"/m/o.mp4"};
    QTest::newRow("probe: no output") << QStringList{"-i", "", in} << QStringList{"-i", in};
    QTest::newRow("option string as one word, blank words")
        << QStringList{"-y",
                       "-i",
                       in,
                       " -vcodec mpeg4 -s 640x360 -aspect 1.333 -padbottom 120  -r 25",
                       "  ",
                       "-metadata",
                       "title=two words",
                       " -level 13 ",
                       "/m/o avi.avi"}
        << hide + QStringList{"-y",    "-i", in,   "-c:v",      "mpeg4",          "-aspect",
                              "1.333", "-r", "25", "-metadata", "title=two words"} +
               level + sound +
               QStringList{"-vf", whole + ",scale=640:360,pad=640:480:0:0", "/m/o avi.avi"};
    QTest::newRow("names that look like options")
        << QStringList{"-i", "-x.avi", "/m/-y $1 \"q\".avi"}
        << hide + QStringList{"-i", "-x.avi"} + level + sound +
               QStringList{"-vf", wholeEven, "/m/-y $1 \"q\".avi"};
}

void TestRovezovav::translation() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, expected);
    qputenv("ROVEZOVAV_DRY_RUN", "1");
    const Run r = RunEncoder(words);
    qunsetenv("ROVEZOVAV_DRY_RUN");
    QCOMPARE(r.code, 0);
    QList<QByteArray> got = r.out.split('\0');
    QVERIFY(got.size() >= 4);
    QCOMPARE(got.takeLast(), QByteArray()); // the last word is ended too
    QCOMPARE(QString::fromUtf8(got.takeFirst()), QStringLiteral(KESRA_FFMPEG));
    QCOMPARE(got.takeFirst(), QByteArray("-hide_banner"));
    QCOMPARE(got.takeFirst(), QByteArray("-nostdin"));
    // A conversion (an output follows the last input) must write something to succeed.
    const bool writes = expected.size() > 2 && expected[expected.size() - 2] != QLatin1String("-i");
    if (writes) {
        QCOMPARE(got.takeFirst(), QByteArray("-abort_on"));
        QCOMPARE(got.takeFirst(), QByteArray("empty_output"));
    }
    QStringList args;
    for (const QByteArray& g : got)
        args << QString::fromUtf8(g);
    QCOMPARE(args, expected);
}

// Each switch is read as ffmpeg 5.1 reads it. One passed on without a value that ffmpeg gives
// one would eat the next switch and leave that switch's value to be an output file; the reverse
// would leave its own value to be one.
void TestRovezovav::switchesReadAsFfmpegReadsThem() {
    QByteArray help;
    QCOMPARE(Process::Execute(QStringLiteral(KESRA_FFMPEG), {"-hide_banner", "-h", "long"}, &help,
                              60000),
             0);
    QStringList names;
    for (const QByteArray& line : help.split('\n'))
        if (line.startsWith('-'))
            names << QString::fromUtf8(line.mid(1, line.indexOf(' ') - 1));
    QVERIFY(names.size() > 100);
    for (const std::string_view n : platform::kNoValueSwitches)
        names << QString::fromLatin1(n.data(), qsizetype(n.size()));
    for (const std::string_view n : platform::kValuedYesNoSwitches)
        names << QString::fromLatin1(n.data(), qsizetype(n.size()));
    for (const QString& n : QStringList(names)) // ffmpeg's yes/no switches have "no" forms
        names << QStringLiteral("no") + n;
    names.removeDuplicates();

    // Each in a run of its own, several at once: ffmpeg's log tells whether it took the word
    // after the switch as its value. "-report" and the like write into the working folder.
    const QString here = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QList<QByteArray> logs(names.size());
    std::atomic<qsizetype> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (qsizetype i = next++; i < names.size(); i = next++)
                Process::Execute(QStringLiteral(KESRA_FFMPEG),
                                 {"-hide_banner", "-loglevel", "debug", u'-' + names[i], "@value"},
                                 &logs[i], 30000);
        });
    for (std::thread& t : threads)
        t.join();
    QDir::setCurrent(here);

    int known = 0;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray reading = "Reading option '-" + names[i].toUtf8() + "' ...";
        const qsizetype at = logs[i].lastIndexOf(reading); // after the log level's own
        QVERIFY2(at >= 0, qPrintable(names[i]));
        const QByteArray line = logs[i].mid(at, logs[i].indexOf('\n', at) - at).trimmed();
        if (line.contains("Unrecognized option"))
            continue; // ffmpeg ends at once and writes nothing
        ++known;
        const bool takesValue = line.endsWith("with argument '@value'.");
        QVERIFY2(platform::SwitchTakesNoValue(names[i].toStdString()) == !takesValue,
                 line.constData());
    }
    QVERIFY(known > 150);
}

// A word that would be a second output, such as the value of a switch that takes none: the
// user's file of that name is left as it was, nothing is converted, and the status says so.
void TestRovezovav::strayWordWritesNothing() {
    const QString keep = Path(QStringLiteral("user's own.mp4"));
    QVERIFY(testsupport::WriteBytes(keep, "the user's own file"));
    const QString out = Path(QStringLiteral("stray-out.avi"));
    QFile::remove(out);
    const Run r = RunEncoder({"-y", "-i", m_avi, "-shortest", keep, "-qmin", "1", "-qmax", "51",
                              "-vcodec", "mpeg4", out});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.out.contains("invalid command: \"" + QFile::encodeName(keep) + '"'),
             r.out.constData());
    QVERIFY(!r.out.contains("global headers:"));
    QCOMPARE(testsupport::ReadBytes(keep), QByteArray("the user's own file"));
    QVERIFY(!QFileInfo::exists(out));
}

// Formats that keep sound without time stamps (AVI, MP3) get the sound laid on its time stamps:
// silence where it starts late or has a hole. A source whose sound has neither comes out byte
// for byte as without it; formats with time stamps, and sound copied as it is, get nothing.
void TestRovezovav::soundOnTimeLineOnlyWhereNeeded_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QString>("soundFilter"); // the -af ffmpeg gets; empty for none
    QTest::addColumn<bool>("changed"); // the output differs from one without it (or no filter)
    const QString fill = QStringLiteral("aresample=async=1:first_pts=0:rematrix_maxval=1");
    const QStringList mp3{"-acodec", "libmp3lame", "-ar", "44100"};
    const QStringList avi = QStringList{"-vcodec", "mpeg4"} + mp3;
    const QStringList trim{"-ss", "1", "-t", "1"};
    QTest::newRow("streams start together, avi") << "clean.mp4" << avi << "avi" << fill << false;
    QTest::newRow("streams start together, trimmed, mp3")
        << "clean.mp4" << mp3 + trim << "mp3" << fill << false;
    QTest::newRow("an MP3's own encoder delay, mp3") << "song.mp3" << mp3 << "mp3" << fill << false;
    // Mixed down by the filter as ffmpeg mixes down in every other format: the same file.
    QTest::newRow("7.1 mixed down, avi")
        << "surround.mov" << avi + QStringList{"-ac", "2"} << "avi" << fill << false;
    QTest::newRow("7.1 mixed down, mp3")
        << "surround.mov" << mp3 + QStringList{"-ac", "2"} << "mp3" << fill << false;
    QTest::newRow("late sound, avi") << "late.mp4" << avi << "avi" << fill << true;
    QTest::newRow("late sound, mp3") << "late.mp4" << mp3 << "mp3" << fill << true;
    QTest::newRow("late sound, trimmed past its start, avi")
        << "late.mp4" << avi + trim << "avi" << fill << false;
    QTest::newRow("late sound, mkv keeps time stamps") << "late.mp4" << avi << "mkv"
                                                       << "" << true;
    QTest::newRow("late sound copied as it is")
        << "late.mp4" << QStringList{"-acodec", "copy"} << "avi"
        << "" << true;
    QTest::newRow("late sound, a filter of the profile's own")
        << "late.mp4" << avi + QStringList{"-af", "volume=2"} << "avi"
        << "volume=2," + fill << true;
}

void TestRovezovav::soundOnTimeLineOnlyWhereNeeded() {
    QFETCH(QString, source);
    QFETCH(QStringList, options);
    QFETCH(QString, ext);
    QFETCH(QString, soundFilter);
    QFETCH(bool, changed);
    const QString input = Path(source);
    auto ffmpeg = [](const QStringList& args) {
        return Process::Execute(QStringLiteral(KESRA_FFMPEG),
                                QStringList{"-v", "error", "-y"} + args) == 0;
    };
    if (source == QLatin1String("clean.mp4") && !QFileInfo::exists(input))
        QVERIFY(testsupport::MakeClip(input, 3.0, QStringLiteral("160x120"),
                                      {"-c:v", "libx264", "-c:a", "aac"}));
    if (source == QLatin1String("song.mp3") && !QFileInfo::exists(input))
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-c:a", "libmp3lame", input}));
    // Full-level sound in floating point samples (as AC-3 and AAC decode), each channel alike.
    if (source == QLatin1String("surround.mov") && !QFileInfo::exists(input))
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=2", "-f", "lavfi", "-i",
                        "aevalsrc=0.9*sin(440*2*PI*t):c=7.1:s=48000:d=2", "-c:v", "libx264", "-c:a",
                        "pcm_f32le", input}));
    if (source == QLatin1String("late.mp4") && !QFileInfo::exists(input)) // sound from 1 s on
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=3", "-itsoffset", "1", "-f",
                        "lavfi", "-i", "sine=d=2", "-c:v", "libx264", "-c:a", "aac", input}));
    const QString out = Path(QStringLiteral("sync.") + ext);
    const QStringList words = QStringList{"-y", "-i", input} + options + QStringList{out};
    qputenv("ROVEZOVAV_DRY_RUN", "1");
    const Run dry = RunEncoder(words);
    qunsetenv("ROVEZOVAV_DRY_RUN");
    QStringList args;
    for (const QByteArray& a : dry.out.split('\0'))
        args << QString::fromUtf8(a);
    args.removeFirst(); // ffmpeg
    args.removeLast();  // the end of the last word
    const qsizetype at = args.indexOf(QStringLiteral("-af"));
    QCOMPARE(at < 0 ? QString() : args.value(at + 1), soundFilter);
    if (soundFilter.isEmpty())
        return;

    // The same command as it was without the filter, into another file.
    QStringList before = args;
    const QString fill = QStringLiteral(",aresample=async=1:first_pts=0:rematrix_maxval=1");
    if (at >= 0 && before[at + 1].endsWith(fill))
        before[at + 1].chop(fill.size());
    else if (at >= 0)
        before.remove(at, 2);
    const QString plain = Path(QStringLiteral("plain.") + ext);
    before.last() = plain;
    QByteArray said;
    QVERIFY2(Process::Execute(QStringLiteral(KESRA_FFMPEG), before, &said) == 0, said.constData());
    const Run r = RunEncoder(words);
    QVERIFY2(r.code == 0, r.out.constData());
    QCOMPARE(testsupport::ReadBytes(out) != testsupport::ReadBytes(plain), changed);
}

// A song's cover would be taken for the video of a video format, which cannot hold it: such an
// output gets the song alone. MP3 keeps the cover, a video with a thumbnail its moving picture,
// and a mapping of the user's own is left alone. ffmpeg's own choice of streams does it: no
// second media program reads the source first (it would cost a probe per conversion).
void TestRovezovav::coversLeftOutOfVideoFormats_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("ext");
    QTest::addColumn<QStringList>("streams"); // of the output, sorted
    const QStringList video{"-vcodec", "libx264", "-s", "320x240", "-padtop", "8"};
    QTest::newRow("song, mp4") << "song" << video << "mp4" << QStringList{"audio"};
    QTest::newRow("song, mkv") << "song" << QStringList{} << "mkv" << QStringList{"audio"};
    QTest::newRow("song, mp3") << "song" << QStringList{"-acodec", "libmp3lame"} << "mp3"
                               << QStringList{"audio", "cover"};
    QTest::newRow("song, own mapping: the cover as the video")
        << "song" << QStringList{"-map", "0", "-vcodec", "png"} << "mkv"
        << QStringList{"audio", "video"};
    QTest::newRow("video with thumbnail")
        << "thumbnail" << video << "mp4" << QStringList{"audio", "video"};
    QTest::newRow("video") << "video" << video << "mp4" << QStringList{"audio", "video"};
}

void TestRovezovav::coversLeftOutOfVideoFormats() {
    QFETCH(QString, source);
    QFETCH(QStringList, options);
    QFETCH(QString, ext);
    QFETCH(QStringList, streams);
    const QString cover = Path(QStringLiteral("cover.png"));
    const QString song = Path(QStringLiteral("song.mp3"));
    const QString thumbnail = Path(QStringLiteral("thumbnail.mkv"));
    if (!QFileInfo::exists(thumbnail)) {
        auto ffmpeg = [](const QStringList& args) {
            return Process::Execute(QStringLiteral(KESRA_FFMPEG),
                                    QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                                "sine=d=1", "-f", "lavfi", "-i",
                                                "testsrc=s=64x64:d=1", "-i"} +
                                        args);
        };
        QVERIFY(testsupport::MakeClip(cover, 0.04, QStringLiteral("64x64"),
                                      {"-frames:v", "1", "-an", "-f", "image2"}));
        QCOMPARE(ffmpeg({cover, "-map", "0", "-map", "2", "-c:v", "copy", "-disposition:v",
                         "attached_pic", song}),
                 0);
        QCOMPARE(ffmpeg({cover, "-map", "0", "-map", "1", "-map", "2", "-c:v:1", "copy",
                         "-disposition:v:1", "attached_pic", thumbnail}),
                 0);
    }
    // The ffmpeg beside a media prober that leaves a mark when it is started.
    const QString tools = Path(QStringLiteral("tools"));
    QVERIFY(QDir().mkpath(tools));
    QVERIFY(WriteScript(tools + QStringLiteral("/ffprobe"), "#!/bin/sh\n: > \"$0.ran\"\n"));
    QVERIFY(QFile::link(QStringLiteral(KESRA_FFMPEG), tools + QStringLiteral("/ffmpeg")) ||
            QFileInfo::exists(tools + QStringLiteral("/ffmpeg")));

    const QString input = source == QLatin1String("song")    ? song
                          : source == QLatin1String("video") ? m_avi
                                                             : thumbnail;
    const QString out = Path(QStringLiteral("covers.") + ext);
    qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(tools + QStringLiteral("/ffmpeg")));
    const Run r = RunEncoder(QStringList{"-y", "-i", input} + options + QStringList{out});
    qunsetenv("ROVEZOVAV_FFMPEG");
    QVERIFY2(r.code == 0 && r.out.contains("global headers:"), r.out.constData());
    QVERIFY2(!r.out.contains("-discard"), r.out.constData());
    QVERIFY2(!QFileInfo::exists(tools + QStringLiteral("/ffprobe.ran")), "a probe ran");
    QCOMPARE(StreamKinds(out), streams);
}

void TestRovezovav::frameSize_data() {
    QTest::addColumn<QString>("sourceSize");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("outName");
    QTest::addColumn<QString>("expected"); // width x height x display ratio
    // What the size and aspect rewrite gives for each aspect mode, as a wider or narrower source.
    QTest::newRow("stretch") << "320x180"
                             << "-vcodec mpeg4 -s 176x144 -aspect 1.222"
                             << "a.avi"
                             << "176x144x11:9";
    QTest::newRow("crop sides (wider source)")
        << "320x180"
        << "-vcodec mpeg4 -cropleft 40 -cropright 40 -s 160x120 -aspect 1.333"
        << "b.avi"
        << "160x120x4:3";
    QTest::newRow("crop top and bottom (narrower source)")
        << "320x240"
        << "-croptop 30 -cropbottom 30 -s 320x180 -aspect 1.778"
        << "c.mp4"
        << "320x180x16:9";
    QTest::newRow("bars top and bottom")
        << "320x180"
        << "-vcodec mpeg4 -s 320x180 -aspect 1.333 -padtop 30 -padbottom 30"
        << "d.avi"
        << "320x240x4:3";
    QTest::newRow("bars left and right, H.264 with level")
        << "320x240"
        << "-s 240x180 -aspect 1.778 -padleft 40 -padright 40"
        << "e.mp4"
        << "320x180x16:9";
    QTest::newRow("one bar at the bottom, trailing blank")
        << "320x180"
        << "-vcodec mpeg4 -s 320x180 -aspect 1.333 -padbottom 60 "
        << "f.avi"
        << "320x240x4:3";
    QTest::newRow("one bar on the right") << "320x240"
                                          << "-vcodec mpeg4 -s 240x180 -aspect 1.778 -padright 80"
                                          << "g.avi"
                                          << "320x180x16:9";
    // A source's own odd size: a column and a row cropped; one pixel becomes two.
    QTest::newRow("odd size kept, H.264") << "333x241"
                                          << "-vcodec libx264"
                                          << "i.mp4"
                                          << "332x240x83:60";
    QTest::newRow("one pixel kept, WMV") << "1x1"
                                         << "-vcodec wmv2"
                                         << "j.wmv"
                                         << "2x2x1:1";
    QTest::newRow("odd bars") << "320x180"
                              << "-vcodec mpeg4 -s 160x90 -aspect 1.333 -padtop 15 "
                                 "-padbottom 14"
                              << "h.avi"
                              << "160x120x4:3";
}

void TestRovezovav::frameSize() {
    QFETCH(QString, sourceSize);
    QFETCH(QString, options);
    QFETCH(QString, outName);
    QFETCH(QString, expected);
    const QString src = Path(QStringLiteral("fs-%1.avi").arg(sourceSize));
    if (!QFileInfo::exists(src))
        QVERIFY(testsupport::MakeClip(src, 1.0, sourceSize));
    const QString out = Path(outName);
    // The conversion command line as the worker builds it, cut at its blanks.
    QStringList args{QStringLiteral("-y"), QStringLiteral("-i"), src};
    args << options.split(QLatin1Char(' '));
    args << QStringList{"-ss", "0", "-t",     "1.000000", "-qmin", "1", "-qmax",
                        "51",  "",  "-level", "13",       "",      out};
    const Run r = RunEncoder(args);
    QVERIFY2(r.code == 0, r.out.constData());
    QVERIFY2(r.out.contains("global headers:"), r.out.constData());
    QCOMPARE(ProbeFrame(out), expected);
}

void TestRovezovav::progressAndFinalLines() {
    const QString out = Path(QStringLiteral("progress.mp4"));
    const Run r = RunEncoder({QStringLiteral("-y"), QStringLiteral("-i"), m_avi,
                              QStringLiteral("-t"), QStringLiteral("2"), out});
    QVERIFY2(r.code == 0, r.out.constData());
    QVERIFY(r.out.endsWith("\r\n"));
    QVERIFY2(!QString::fromUtf8(r.out).contains(QRegularExpression(QStringLiteral("[^\r]\n"))),
             "a line without CR");
    const QList<QByteArray> lines = r.out.split('\n');
    const QRegularExpression progress(QStringLiteral("time=(\\d+\\.\\d+) bitrate="));
    int progressLines = 0;
    double last = -1;
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw);
        if (!line.contains(QLatin1String("time=")))
            continue;
        const QRegularExpressionMatch m = progress.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const double t = m.captured(1).toDouble();
        QVERIFY(t >= last && t <= 3.0);
        last = t;
        ++progressLines;
    }
    QVERIFY(progressLines >= 1);
    QVERIFY(last >= 1.5);
    // The final statistics line comes last.
    const QString tail = QString::fromUtf8(lines.value(lines.size() - 2));
    QVERIFY2(tail.contains(QLatin1String("global headers:")), qPrintable(tail));
    QCOMPARE(r.out.count("global headers:"), 1);
}

void TestRovezovav::exitCodes_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("not a video") << "bad input";
    QTest::newRow("full disk") << "full";
    QTest::newRow("full disk, mp4") << "full mp4";
    QTest::newRow("missing source") << "missing";
    QTest::newRow("missing encoder") << "no ffmpeg";
    QTest::newRow("unknown option") << "option";
    QTest::newRow("start past the end, avi") << "late avi";
    QTest::newRow("start past the end, mp4") << "late mp4";
}

void TestRovezovav::exitCodes() {
    QFETCH(QString, kind);
    QStringList args{QStringLiteral("-y"), QStringLiteral("-i"), m_avi};
    const QString out = Path(QStringLiteral("exit.avi"));
    if (kind == QLatin1String("bad input")) {
        const QString bad = Path(QStringLiteral("text.avi"));
        QVERIFY(testsupport::WriteBytes(bad, "this is text, no video\n"));
        args = {QStringLiteral("-y"), QStringLiteral("-i"), bad, out};
    } else if (kind == QLatin1String("full")) {
        args << QStringList{"-f", "avi", "/dev/full"};
    } else if (kind == QLatin1String("full mp4")) {
        args << QStringList{"-f", "mp4", "/dev/full"};
    } else if (kind == QLatin1String("missing")) {
        args = {QStringLiteral("-y"), QStringLiteral("-i"), Path(QStringLiteral("none.avi")), out};
    } else if (kind == QLatin1String("no ffmpeg")) {
        args << out;
        qputenv("ROVEZOVAV_FFMPEG", "/nonexistent/ffmpeg");
    } else if (kind.startsWith(QLatin1String("late"))) {
        args << QStringList{"-ss", "5", "-t", "3", Path("late." + kind.mid(5))};
    } else {
        args << QStringList{"-no_such_option", "1", out};
    }
    const Run r = RunEncoder(args);
    qunsetenv("ROVEZOVAV_FFMPEG");
    QVERIFY2(r.code > 0, r.out.constData());
    QVERIFY2(!r.out.contains("global headers:"), r.out.constData());
    if (kind.startsWith(QLatin1String("late")))
        QVERIFY2(r.out.contains("no output was written"), r.out.constData());
    if (kind == QLatin1String("no ffmpeg")) {
        QCOMPARE(r.code, 127);
        QVERIFY(r.out.contains("/nonexistent/ffmpeg"));
    }
}

void TestRovezovav::awkwardNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("quotes") << "it's a \"clip\".avi";
    QTest::newRow("blanks and dollar") << "  two  $HOME $(id) `x`.avi";
    QTest::newRow("leading dash") << "-y -i.avi";
    QTest::newRow("non-ASCII") << "Größe 日本語 é.avi";
    QTest::newRow("percent and colon") << "100% a:b.avi";
}

void TestRovezovav::awkwardNames() {
    QFETCH(QString, name);
    const QString src = Path(QStringLiteral("src ") + name);
    QVERIFY(QFile::copy(m_avi, src) || QFileInfo::exists(src));
    const QString out = Path(QStringLiteral("out ") + name);
    QFile::remove(out);
    const Run r =
        RunEncoder({QStringLiteral("-y"), QStringLiteral("-i"), src, QStringLiteral("-vcodec"),
                    QStringLiteral("mpeg4"), QStringLiteral("-t"), QStringLiteral("1"), out});
    QVERIFY2(r.code == 0, r.out.constData());
    QVERIFY(r.out.contains("global headers:"));
    QVERIFY(QFileInfo(out).size() > 0);
    QCOMPARE(ProbeFrame(out), QStringLiteral("320x240x4:3"));
}

// A source that is no regular file is read once, by ffmpeg: a probe before it would take
// bytes of the stream that ffmpeg then misses.
void TestRovezovav::pipeSourceReachesEncoderWhole() {
    const QString fifo = Path(QStringLiteral("source.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString out = Path(QStringLiteral("from-pipe.avi"));
    // A video output: the one kind whose sources are asked whether they are songs.
    const Run r =
        RunEncoderFromShell(QStringLiteral("cat \"$1\" > \"$2\" & shift 2; exec \"$0\" \"$@\""),
                            {m_avi, fifo, QStringLiteral("-y"), QStringLiteral("-i"), fifo,
                             QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), out},
                            30000);
    QVERIFY2(r.code == 0, r.out.constData());
    QVERIFY2(r.out.contains("global headers:"), r.out.constData());
    QCOMPARE(ProbeFrame(out), QStringLiteral("320x240x4:3"));
}

// Started with stdin and stderr closed, the encoder's own pipes take those numbers; ffmpeg
// must still get its console on stderr, and the probe its output.
void TestRovezovav::convertsWithStdinAndStderrClosed() {
    const QString out = Path(QStringLiteral("closed-stdio.avi"));
    const Run r = RunEncoderFromShell(QStringLiteral("exec 0<&- 2>&- \"$0\" \"$@\""),
                                      {QStringLiteral("-y"), QStringLiteral("-i"), m_avi,
                                       QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), out},
                                      60000);
    QVERIFY2(r.code == 0, r.out.constData());
    QVERIFY2(r.out.contains("time=") && r.out.contains("global headers:"), r.out.constData());
    QCOMPARE(ProbeFrame(out), QStringLiteral("320x240x4:3"));
}

void TestRovezovav::killOfGroupLeavesNoEncoder() {
    Process p;
    QVERIFY(p.Start(Rovezovav(), SlowConversion(Path(QStringLiteral("killed.avi")))));
    const pid_t pid = p.ProcessId();
    QByteArray out;
    while (!out.contains("time=")) {
        const QByteArray chunk = p.Read();
        QVERIFY2(!chunk.isEmpty(), out.constData());
        out += chunk;
    }
    const QList<pid_t> encoders = Related(pid, 4);
    QCOMPARE(encoders.size(), 1);
    QVERIFY(Alive(encoders[0]));
    p.Kill(); // the stop button
    p.ReadAll();
    QVERIFY(p.Wait(10000));
    QVERIFY(WaitFor([&] { return !Alive(encoders[0]) && Related(pid, 5).isEmpty(); }, 10000));
}

void TestRovezovav::stopSignalEndsEncoder_data() {
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGKILL of rovezovav alone") << int(SIGKILL);
}

void TestRovezovav::stopSignalEndsEncoder() {
    QFETCH(int, sig);
    Process p;
    QVERIFY(p.Start(Rovezovav(), SlowConversion(Path(QStringLiteral("stopped.avi")))));
    const pid_t pid = p.ProcessId();
    QByteArray out;
    while (!out.contains("time=")) {
        const QByteArray chunk = p.Read();
        QVERIFY2(!chunk.isEmpty(), out.constData());
        out += chunk;
    }
    const QList<pid_t> encoders = Related(pid, 4);
    QCOMPARE(encoders.size(), 1);
    QElapsedTimer t;
    t.start();
    ::kill(pid, sig); // rovezovav only, not its group
    out += p.ReadAll();
    QVERIFY(p.Wait(15000));
    QVERIFY(t.elapsed() < 10000);
    QVERIFY(WaitFor([&] { return !Alive(encoders[0]); }, 10000));
    QVERIFY2(!out.contains("global headers:"), out.constData());
    if (sig == SIGKILL)
        QVERIFY(p.Signalled());
    else
        QVERIFY2(p.Exited() && p.ExitCode() != 0, out.constData());
}

// ffmpeg is the first on PATH (one in /usr/local or a user's own build before the system's),
// unless ROVEZOVAV_FFMPEG names one; with none, one line says that ffmpeg cannot be run.
void TestRovezovav::ffmpegFromPath_data() {
    QTest::addColumn<QStringList>("path"); // folders under the test folder; "system": ffmpeg's
    QTest::addColumn<QString>("override"); // ROVEZOVAV_FFMPEG, under the test folder
    QTest::addColumn<QString>("ran");      // the folder whose ffmpeg ran; empty: none could
    QTest::newRow("own build first") << QStringList{"empty", "own", "system"} << ""
                                     << "own";
    QTest::newRow("only the system's") << QStringList{"empty", "system"} << ""
                                       << "system";
    QTest::newRow("not executable: passed over") << QStringList{"plain", "own", "system"} << ""
                                                 << "own";
    QTest::newRow("named one beats PATH") << QStringList{"own", "system"} << "named/ffmpeg"
                                          << "named";
    QTest::newRow("none on PATH") << QStringList{"empty", "plain"} << ""
                                  << "";
}

void TestRovezovav::ffmpegFromPath() {
    QFETCH(QStringList, path);
    QFETCH(QString, override);
    QFETCH(QString, ran);
    // Each "ffmpeg" leaves a mark and runs the real one; "plain" holds one that may not run.
    const QString root = Path(QStringLiteral("path"));
    for (const char* folder : {"own", "named", "empty", "plain"})
        QVERIFY(QDir().mkpath(root + u'/' + QLatin1String(folder)));
    const QByteArray wrapper = "#!/bin/sh\n: > \"$0.ran\"\nexec '" KESRA_FFMPEG "' \"$@\"\n";
    for (const char* folder : {"own", "named"}) {
        const QString script = root + u'/' + QLatin1String(folder) + QStringLiteral("/ffmpeg");
        QVERIFY(WriteScript(script, wrapper.constData()));
        QFile::remove(script + QStringLiteral(".ran"));
    }
    QVERIFY(testsupport::WriteBytes(root + QStringLiteral("/plain/ffmpeg"), wrapper));
    QStringList folders;
    for (const QString& f : path)
        folders << (f == QLatin1String("system") ? QFileInfo(QStringLiteral(KESRA_FFMPEG)).path()
                                                 : root + u'/' + f);

    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folders.join(u':')));
    if (!override.isEmpty())
        qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(root + u'/' + override));
    const QString out = Path(QStringLiteral("from-path.avi"));
    QFile::remove(out);
    const Run r = RunEncoder({QStringLiteral("-y"), QStringLiteral("-i"), m_avi,
                              QStringLiteral("-vcodec"), QStringLiteral("mpeg4"), out});
    qputenv("PATH", oldPath);
    qunsetenv("ROVEZOVAV_FFMPEG");

    if (ran.isEmpty()) {
        QCOMPARE(r.code, 127);
        QCOMPARE(r.out, QByteArray("rovezovav: cannot run ffmpeg: not found on PATH\r\n"));
        return;
    }
    QVERIFY2(r.code == 0 && r.out.contains("global headers:"), r.out.constData());
    QCOMPARE(ProbeFrame(out), QStringLiteral("320x240x4:3"));
    for (const char* folder : {"own", "named"})
        QCOMPARE(
            QFileInfo::exists(root + u'/' + QLatin1String(folder) + QStringLiteral("/ffmpeg.ran")),
            ran == QLatin1String(folder));
}

void TestRovezovav::parentDeathEndsEncoder() {
    // A shell stands in for the program that started rovezovav; it dies alone.
    Process shell;
    const QString script = QStringLiteral("\"$0\" \"$@\" & echo $!; wait");
    QVERIFY(shell.Start(QStringLiteral("/bin/sh"),
                        QStringList{QStringLiteral("-c"), script, Rovezovav()} +
                            SlowConversion(Path(QStringLiteral("orphan.avi")))));
    QByteArray out;
    while (!out.contains("time=")) {
        const QByteArray chunk = shell.Read();
        QVERIFY2(!chunk.isEmpty(), out.constData());
        out += chunk;
    }
    const pid_t encoderPid = pid_t(out.left(out.indexOf('\n')).trimmed().toInt());
    QVERIFY(encoderPid > 0);
    const QList<pid_t> ffmpeg = Related(encoderPid, 4);
    QCOMPARE(ffmpeg.size(), 1);
    ::kill(shell.ProcessId(), SIGKILL);
    QVERIFY(WaitFor([&] { return !Alive(encoderPid) && !Alive(ffmpeg[0]); }, 10000));
    shell.ReadAll();
    QVERIFY(shell.Wait(5000));
}

QTEST_GUILESS_MAIN(TestRovezovav)
#include "tst_rovezovav.moc"
