// Awkward sources converted with every shipped profile the way the conversion worker builds
// the command: pictures not shown as they are stored (turned, non-square pixels, the shape set
// by the container alone) come out upright and undistorted, odd frame sizes convert, woven
// fields come out whole, 5.1 and 7.1 sound keeps its level, songs with cover art convert (the
// song alone in video formats, the cover kept in MP3), phone HDR (HLG, PQ) shows right on
// players that know only SDR.
#include "MediaCheck.h"
#include "RowConversion.h"
#include "TestSupport.h"
#include "engine/ConversionRun.h"
#include "engine/MediaProbe.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "platform/Process.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <memory>
#include <tuple>
#include <vector>

namespace {

bool Ffmpeg(const QStringList& args) {
    return QProcess::execute(QStringLiteral(KESRA_FFMPEG),
                             QStringList{"-nostdin", "-v", "error", "-y"} + args) == 0;
}

// A grey picture with a white circle in the middle and a black mark near one corner. Drawn
// in full chroma, so an odd size stays odd (a 4:2:0 source would round it up).
QString Drawing(int width, int height, int radius, const QRect& mark) {
    return QStringLiteral("color=c=gray:s=%1x%2:d=1:r=25,format=yuv444p,"
                          "geq=lum='if(lt(hypot(X-%3\\,Y-%4)\\,%5)\\,255\\,"
                          "if(between(X\\,%6\\,%7)*between(Y\\,%8\\,%9)\\,0\\,128))':cb=128:cr=128,"
                          "format=yuv420p")
        .arg(width)
        .arg(height)
        .arg(width / 2)
        .arg(height / 2)
        .arg(radius)
        .arg(mark.left())
        .arg(mark.right())
        .arg(mark.top())
        .arg(mark.bottom());
}

// Where things are in a picture as shown: the picture without its black bars, the circle,
// and the mark's centre in parts of the picture's width and height.
struct Layout {
    QRect picture, circle;
    QPointF mark{-1, -1};
};

Layout Look(const mediacheck::Picture& p) {
    Layout l;
    l.picture = p.Bright(64);
    l.circle = p.Bright(200);
    const QRect inner = l.picture.adjusted(3, 3, -3, -3);
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (p.At(x, y) < 50) {
                sx += x;
                sy += y;
                ++n;
            }
    if (n > 0)
        l.mark = {(sx / n - l.picture.left()) / l.picture.width(),
                  (sy / n - l.picture.top()) / l.picture.height()};
    return l;
}

// How bright the moving white bar in the grey band at the top of the picture is: the
// brightest column, its rows of the band averaged. Full white (255) when the bar shows once;
// half way to the grey when two fields show it in two places.
int BarBrightness(const mediacheck::Picture& p) {
    const QRect picture = p.Bright(64);
    const int top = picture.top() + picture.height() * 5 / 100;
    const int bottom = picture.top() + picture.height() * 28 / 100;
    int brightest = 0;
    for (int x = picture.left(); x <= picture.right(); ++x) {
        int sum = 0;
        for (int y = top; y <= bottom; ++y)
            sum += p.At(x, y);
        brightest = std::max(brightest, sum / (bottom - top + 1));
    }
    return brightest;
}

double Ratio(const QRect& r) {
    return r.height() > 0 ? double(r.width()) / r.height() : 0;
}

QString Describe(const Layout& l) {
    auto box = [](const QRect& r) {
        return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
    };
    return QStringLiteral("picture %1, circle %2, mark %3,%4")
        .arg(box(l.picture), box(l.circle))
        .arg(l.mark.x(), 0, 'f', 2)
        .arg(l.mark.y(), 0, 'f', 2);
}

// The mean colours of four upright stripes of equal width at 0.5 s, as a player shows them.
QList<mediacheck::Rgb> StripeColours(const QString& path) {
    return mediacheck::ShownColours(path, 0.5).Stripes(4);
}

} // namespace

class TestAwkwardSources : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ProfileList m_list;
    QHash<QString, QString> m_sources;
    QHash<QString, double> m_stereoPeaks; // by profile: the loudest sample of the stereo tone
    QHash<QString, QHash<QString, mediacheck::Levels>> m_levels; // by source, then profile
    QHash<QString, QString> m_levelFailures;                     // by source + profile

    void ProfileRows() {
        QTest::addColumn<QString>("profile");
        for (const auto& e : m_list.entries)
            QTest::addRow("%s", qPrintable(e.SetName)) << e.SetName;
    }

    ParamTree LoadProfile(const QString& name) { return rowconversion::LoadProfile(name); }

    ConvertCommand CommandFor(const QString& profile, const QString& source, const QString& output,
                              int aspectMode = 0) {
        return rowconversion::CommandFor(LoadProfile(profile), source, output, aspectMode);
    }

    // The sound levels of the source converted with every profile, by profile, converted a few
    // at a time; made once for each source. A profile whose conversion failed is missing from
    // them and has its failure in m_levelFailures.
    const QHash<QString, mediacheck::Levels>& LevelsInEveryProfile(const QString& source) {
        if (m_levels.contains(source))
            return m_levels[source];
        QHash<QString, mediacheck::Levels>& levels = m_levels[source];
        struct Job {
            QString profile, output;
            ConvertCommand command;
            std::unique_ptr<QProcess> process;
        };
        std::vector<Job> jobs;
        for (const auto& e : m_list.entries) {
            const QString output = m_dir.filePath(QStringLiteral("level-%1.%2")
                                                      .arg(jobs.size())
                                                      .arg(GetProfileTargetType(e.SetName)));
            jobs.push_back({e.SetName, output, CommandFor(e.SetName, source, output), nullptr});
        }
        const size_t together = size_t(std::clamp(QThread::idealThreadCount(), 1, 4));
        std::deque<Job*> running;
        for (size_t next = 0; next < jobs.size() || !running.empty();) {
            if (next < jobs.size() && running.size() < together) {
                Job& job = jobs[next++];
                QFile::remove(job.output);
                job.process = std::make_unique<QProcess>();
                job.process->setStandardInputFile(QProcess::nullDevice());
                // Into a file: a pipe nobody reads would hold the encoder up.
                job.process->setProcessChannelMode(QProcess::MergedChannels);
                job.process->setStandardOutputFile(job.output + QStringLiteral(".log"));
                job.process->start(testsupport::ProgramFolder() + QStringLiteral("rovezovav"),
                                   job.command.arguments);
                running.push_back(&job);
                continue;
            }
            Job& job = *running.front();
            running.pop_front();
            const bool ok = job.process->waitForFinished(300000) &&
                            job.process->exitStatus() == QProcess::NormalExit &&
                            job.process->exitCode() == 0;
            if (ok)
                levels[job.profile] = mediacheck::SoundLevels(job.output);
            else
                m_levelFailures[source + job.profile] =
                    job.command.text + u'\n' +
                    QString::fromUtf8(
                        testsupport::ReadBytes(job.output + QStringLiteral(".log")).right(1500));
        }
        return levels;
    }

    // Converts the source with the profile as the worker does for an untrimmed row on the
    // global settings (aspect mode 0: the profile's); the failure, or empty.
    QString Convert(const QString& profile, const QString& source, const QString& output,
                    int aspectMode = 0) {
        return rowconversion::Convert(LoadProfile(profile), source, output, aspectMode);
    }

private slots:
    void initTestCase() {
        testsupport::UseTemporaryUserFolder();
        testsupport::MessageRecorder boxes;
        QVERIFY(LoadProfilesCore(testsupport::ProgramFolder() + "profile.ini", "", m_list));
        const QStringList tone{"-f", "lavfi", "-i", "sine=d=1", "-shortest"};

        // A phone clip: landscape frames shown a quarter turned, as portrait.
        const QString stored = m_dir.filePath(QStringLiteral("stored.mp4"));
        m_sources["rotated"] = m_dir.filePath(QStringLiteral("rotated.mp4"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                   Drawing(320, 180, 70, QRect(QPoint(10, 8), QPoint(40, 30)))} +
                       tone + QStringList{"-c:v", "libx264", "-c:a", "aac", stored}));
        QVERIFY(Ffmpeg(
            {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", m_sources["rotated"]}));

        // Songs with their cover, and a video with a thumbnail picture.
        const QString jpeg = m_dir.filePath(QStringLiteral("cover.jpg"));
        const QString png = m_dir.filePath(QStringLiteral("cover.png"));
        for (const QString& cover : {jpeg, png})
            QVERIFY(Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=200x200", "-frames:v", "1", cover}));
        const QStringList withCover{"-map", "0",    "-map",           "1",
                                    "-c:v", "copy", "-disposition:v", "attached_pic"};
        const QList<QPair<QString, QStringList>> songs{
            {"song.mp3", {"-i", jpeg, "-c:a", "libmp3lame", "-id3v2_version", "3"}},
            {"song.m4a", {"-i", png, "-c:a", "aac"}},
            {"song.flac", {"-i", jpeg, "-c:a", "flac"}}};
        for (const auto& [name, options] : songs) {
            m_sources[name] = m_dir.filePath(name);
            QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i", "sine=d=1"} + options + withCover +
                           QStringList{m_sources[name]}));
        }
        m_sources["thumbnail"] = m_dir.filePath(QStringLiteral("thumbnail.mp4"));
        QVERIFY(Ffmpeg({"-f",
                        "lavfi",
                        "-i",
                        "testsrc=s=320x240:d=1:r=25",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=d=1",
                        "-i",
                        png,
                        "-map",
                        "0",
                        "-map",
                        "1",
                        "-map",
                        "2",
                        "-c:v:0",
                        "libx264",
                        "-c:v:1",
                        "png",
                        "-disposition:v:1",
                        "attached_pic",
                        "-c:a",
                        "aac",
                        m_sources["thumbnail"]}));

        // A recording with 5.1 sound, as TV and DVD rips have it.
        m_sources["surround"] = m_dir.filePath(QStringLiteral("surround.mkv"));
        QVERIFY(Ffmpeg({"-f", "lavfi", "-i",
                        Drawing(320, 240, 60, QRect(QPoint(12, 10), QPoint(50, 40))), "-f", "lavfi",
                        "-i", "aevalsrc=0.2*sin(440*2*PI*t):c=5.1:d=1", "-shortest", "-c:v",
                        "libx264", "-c:a", "ac3", m_sources["surround"]}));

        // Odd frame sizes (screen captures, cropped clips) that 4:2:0 formats cannot store as is.
        m_sources["odd"] = m_dir.filePath(QStringLiteral("odd.mkv"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                   Drawing(319, 239, 60, QRect(QPoint(12, 10), QPoint(50, 40)))} +
                       tone + QStringList{"-c:v", "ffv1", "-c:a", "flac", m_sources["odd"]}));

        // A "16:9 480p" download cut to an odd width.
        m_sources["853x480"] = m_dir.filePath(QStringLiteral("853x480.mkv"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                   Drawing(853, 480, 100, QRect(QPoint(20, 16), QPoint(80, 60)))} +
                       tone + QStringList{"-c:v", "ffv1", "-c:a", "flac", m_sources["853x480"]}));

        // The smallest picture there is.
        m_sources["1x1"] = m_dir.filePath(QStringLiteral("1x1.mkv"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i", "color=c=white:s=2x2:d=1:r=25,scale=1:1"} +
                       tone + QStringList{"-c:v", "ffv1", "-c:a", "flac", m_sources["1x1"]}));

        // An odd size whose shape only the container knows (ffmpeg: "333x241, SAR 55:57 ...").
        m_sources["333x241"] = m_dir.filePath(QStringLiteral("333x241.mkv"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                   Drawing(321, 241, 70, QRect(QPoint(12, 10), QPoint(50, 40))) +
                                       ",scale=333:241,setsar=964/999"} +
                       tone + QStringList{"-c:v", "ffv1", "-c:a", "flac", m_sources["333x241"]}));

        // A DVD rip: square pixels in the video stream, 16:9 in the container alone
        // (ffmpeg: "720x576 [SAR 1:1 DAR 5:4], SAR 64:45 DAR 16:9").
        const QString square = m_dir.filePath(QStringLiteral("square.mkv"));
        m_sources["dvd rip"] = m_dir.filePath(QStringLiteral("dvdrip.mkv"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                   Drawing(1024, 576, 150, QRect(QPoint(30, 20), QPoint(110, 80))) +
                                       ",scale=720:576,setsar=1"} +
                       tone + QStringList{"-c:v", "libx264", "-c:a", "aac", square}));
        QVERIFY(Ffmpeg({"-i", square, "-c", "copy", "-aspect", "16:9", m_sources["dvd rip"]}));

        // A 1080i TV recording: two fields of moving pictures woven into each frame, top first.
        // In a grey band at the top a white bar moves so fast that the fields show it in two
        // places apart.
        m_sources["1080i"] = m_dir.filePath(QStringLiteral("1080i.mkv"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                   "testsrc2=s=1920x1080:r=50:d=1,drawbox=w=iw:h=ih/3:c=gray:t=fill"
                                   "[b];color=c=white:s=96x360:r=50:d=1[w];"
                                   "[b][w]overlay=x='mod(t*6400\\,1824)':y=0,"
                                   "tinterlace=interleave_top,setfield=tff"} +
                       tone +
                       QStringList{"-c:v", "libx264", "-flags", "+ildct+ilme", "-field_order", "tt",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", m_sources["1080i"]}));

        // Cinema sound, every channel the same tone peaking at -6 dBFS, and the same in stereo.
        for (const char* layout : {"7.1", "5.1", "stereo"}) {
            m_sources[layout] = m_dir.filePath(QStringLiteral("sound%1.mkv").arg(layout));
            QVERIFY(
                Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-f", "lavfi", "-i",
                        QStringLiteral("aevalsrc=0.5*sin(440*2*PI*t):c=%1:s=48000:d=1").arg(layout),
                        "-c:v", "ffv1", "-c:a", "flac", m_sources[layout]}));
        }

        // Loud film sound: every channel the same tone at -1 dBFS, as a loud scene mixes, in
        // floating point samples as the decoders of AC-3, AAC and Opus give them; and a DVD's
        // AC-3 5.1 at -12 dBFS a channel.
        for (const char* layout : {"5.1", "7.1", "stereo"}) {
            const QString name = QStringLiteral("loud %1").arg(layout);
            m_sources[name] = m_dir.filePath(QStringLiteral("loud%1.mov").arg(layout));
            QVERIFY(Ffmpeg(
                {"-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=1", "-f", "lavfi", "-i",
                 QStringLiteral("aevalsrc=0.891*sin(440*2*PI*t):c=%1:s=48000:d=1").arg(layout),
                 "-c:v", "ffv1", "-c:a", "pcm_f32le", m_sources[name]}));
        }
        m_sources["dvd 5.1"] = m_dir.filePath(QStringLiteral("dvd51.vob"));
        QVERIFY(
            Ffmpeg({"-f", "lavfi", "-i", "testsrc=s=352x288:r=25:d=1", "-f", "lavfi", "-i",
                    "aevalsrc=0.251*sin(440*2*PI*t):c=5.1(side):s=48000:d=1", "-c:v", "mpeg2video",
                    "-c:a", "ac3", "-b:a", "448k", "-f", "dvd", m_sources["dvd 5.1"]}));

        // Phone HDR in 10-bit HEVC: an SDR scene of red, mid grey and white stripes in HLG and
        // in PQ (SDR white at 100 cd/m2), and a fourth stripe of highlight far above SDR white
        // (HLG's peak; 1000 cd/m2 in PQ).
        for (const auto& [name, transfer, highlight] :
             {std::tuple{"hlg", "arib-std-b67", "0xFFFFFF"},
              std::tuple{"pq", "smpte2084", "0xBFBFBF"}}) {
            m_sources[name] = m_dir.filePath(QStringLiteral("%1.mp4").arg(name));
            QVERIFY(Ffmpeg(
                QStringList{
                    "-f", "lavfi", "-i",
                    QStringLiteral("color=c=0xB03030:s=320x240:d=1:r=25,format=rgb24,"
                                   "drawbox=x=80:w=80:c=0x808080:t=fill,"
                                   "drawbox=x=160:w=80:c=0xFFFFFF:t=fill,"
                                   "zscale=tin=bt709:pin=bt709:min=gbr:t=%1:p=bt2020:m=bt2020nc:"
                                   "r=tv:npl=100,format=yuv420p10le,"
                                   "drawbox=x=240:w=80:c=%2:t=fill,format=yuv420p10le")
                        .arg(QLatin1String(transfer), QLatin1String(highlight))} +
                tone +
                QStringList{"-c:v", "libx265", "-x265-params", "log-level=error",
                            "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace",
                            "bt2020nc", "-c:a", "aac", m_sources[name]}));
        }

        // Black pictures with a white flash and a beep at the same moment. "late sound": the
        // sound starts 1 s after the picture by its own time stamps (flash and beep at 3 s).
        // "hole": a recording that lost 3 s of picture and sound (0-2 s, then 5-7 s; flash
        // and beep at 6 s), two transport streams joined.
        auto flashAndBeep = [](double at, double seconds, double soundFrom) {
            return QStringList{
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("color=c=black:s=320x240:r=25:d=%1,"
                               "drawbox=c=white:t=fill:enable='between(t,%2,%2+0.2)'")
                    .arg(seconds)
                    .arg(at),
                "-itsoffset",
                QString::number(soundFrom),
                "-f",
                "lavfi",
                "-i",
                QStringLiteral("aevalsrc='0.5*sin(880*2*PI*t)*between(t,%1,%1+0.2)':s=48000:d=%2")
                    .arg(at - soundFrom)
                    .arg(seconds - soundFrom)};
        };
        m_sources["late sound"] = m_dir.filePath(QStringLiteral("latesound.mp4"));
        QVERIFY(Ffmpeg(flashAndBeep(3, 6, 1) +
                       QStringList{"-c:v", "libx264", "-c:a", "aac", m_sources["late sound"]}));
        const QStringList ts{"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"};
        const QString before = m_dir.filePath(QStringLiteral("before.ts"));
        const QString after = m_dir.filePath(QStringLiteral("after.ts"));
        QVERIFY(Ffmpeg(flashAndBeep(5, 2, 0) + ts + QStringList{before}));
        QVERIFY(Ffmpeg(flashAndBeep(1, 2, 0) + ts + QStringList{"-output_ts_offset", "5", after}));
        m_sources["hole"] = m_dir.filePath(QStringLiteral("hole.ts"));
        QVERIFY(QFile(m_sources["hole"]).open(QIODevice::WriteOnly));
        for (const QString& part : {before, after}) {
            QFile in(part), out(m_sources["hole"]);
            QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::Append));
            out.write(in.readAll());
        }

        // A 16:9 TV picture in 720x576 stored pixels (sample aspect 64:45).
        m_sources["anamorphic"] = m_dir.filePath(QStringLiteral("anamorphic.mpg"));
        QVERIFY(Ffmpeg(QStringList{"-f", "lavfi", "-i",
                                   Drawing(1024, 576, 150, QRect(QPoint(30, 20), QPoint(110, 80))) +
                                       ",scale=720:576,setsar=64/45"} +
                       tone +
                       QStringList{"-c:v", "mpeg2video", "-q:v", "2", "-aspect", "16:9", "-c:a",
                                   "mp2", m_sources["anamorphic"]}));
    }

    // Every profile: the picture keeps the proportions it is shown with (bars fill the rest),
    // the circle stays round and the mark stays in its corner.
    void shownAsStored_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("source");
        for (const auto& e : m_list.entries)
            for (const char* source :
                 {"rotated", "anamorphic", "surround", "odd", "853x480", "333x241", "dvd rip"})
                QTest::addRow("%s, %s", qPrintable(e.SetName), source) << e.SetName << source;
    }
    void shownAsStored() {
        QFETCH(QString, profile);
        QFETCH(QString, source);
        const QString input = m_sources.value(source);
        const QString output =
            m_dir.filePath(QStringLiteral("out.") + GetProfileTargetType(profile));
        const QString failure = Convert(profile, input, output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const mediacheck::Facts facts = mediacheck::Probe(output);
        QVERIFY(facts.Count(QStringLiteral("audio")) == 1);
        if (facts.Count(QStringLiteral("video")) == 0) {
            QVERIFY2(GetParamFromTree(LoadProfile(profile)).indexOf("-vcodec") < 0,
                     "a video profile wrote no video");
            return;
        }
        const Layout want = Look(mediacheck::Decode(input, 0.5));
        const Layout got = Look(mediacheck::Decode(output, 0.5));
        const QString seen = "source " + Describe(want) + "; output " + Describe(got);
        // Close enough to see a clip 3 % too wide; a small picture's edges still blur a pixel.
        QVERIFY2(qAbs(Ratio(got.picture) / Ratio(want.picture) - 1) < 0.025, qPrintable(seen));
        QVERIFY2(qAbs(Ratio(got.circle) - 1) < 0.03, qPrintable(seen));
        QVERIFY2(qAbs(got.mark.x() - want.mark.x()) < 0.08 &&
                     qAbs(got.mark.y() - want.mark.y()) < 0.08,
                 qPrintable(seen));
    }

    // HDR into every profile (all are 8-bit): mapped to SDR (BT.709, or the BT.601 players
    // assume for a small untagged frame), so any player shows mid grey at its level and red as
    // red (unmapped, grey showed at 83 and red as brown), and SDR white stays clear of the
    // highlights (rolled off, not clipped together).
    void hdrShownAsSdr_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("source");
        for (const auto& e : m_list.entries)
            for (const char* source : {"hlg", "pq"})
                QTest::addRow("%s, %s", qPrintable(e.SetName), source) << e.SetName << source;
    }
    void hdrShownAsSdr() {
        QFETCH(QString, profile);
        QFETCH(QString, source);
        const QString output =
            m_dir.filePath(QStringLiteral("hdr.") + GetProfileTargetType(profile));
        const QString failure = Convert(profile, m_sources.value(source), output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QByteArray tags =
            mediacheck::Output(QStringLiteral("ffprobe"),
                               {"-v", "error", "-select_streams", "v", "-show_entries",
                                "stream=color_transfer,color_primaries", "-of", "csv=p=0", output});
        if (tags.trimmed().isEmpty()) {
            QVERIFY2(GetParamFromTree(LoadProfile(profile)).indexOf("-vcodec") < 0,
                     "a video profile wrote no video");
            return;
        }
        QVERIFY2(!tags.contains("2084") && !tags.contains("b67") && !tags.contains("2020"),
                 tags.constData());
        const QList<mediacheck::Rgb> got = StripeColours(output);
        QCOMPARE(got.size(), 4);
        const mediacheck::Rgb red = got[0], grey = got[1], white = got[2], highlight = got[3];
        const QString seen = QStringLiteral("red %1, grey %2, white %3, highlight %4")
                                 .arg(red.Text(), grey.Text(), white.Text(), highlight.Text());
        for (const int level : {grey.red, grey.green, grey.blue})
            QVERIFY2(qAbs(level - 128) <= 13, qPrintable(seen));
        QVERIFY2(qAbs(red.red - 176) <= 20 && red.green < 70 && red.blue < 70 &&
                     qAbs(red.green - red.blue) <= 15,
                 qPrintable(seen));
        QVERIFY2(white.Value() > 180 && white.Value() + 15 < highlight.Value(), qPrintable(seen));
    }

    // A picture of one pixel converts in every profile, to a frame of even size.
    void onePixelPicture_data() { ProfileRows(); }
    void onePixelPicture() {
        QFETCH(QString, profile);
        const QString output =
            m_dir.filePath(QStringLiteral("pixel.") + GetProfileTargetType(profile));
        const QString failure = Convert(profile, m_sources.value("1x1"), output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QJsonObject video = mediacheck::Probe(output).Stream(QStringLiteral("video"));
        if (video.isEmpty())
            return;
        const int width = video.value("width").toInt(), height = video.value("height").toInt();
        QVERIFY2(width >= 2 && height >= 2 && width % 2 == 0 && height % 2 == 0,
                 qPrintable(QStringLiteral("%1x%2").arg(width).arg(height)));
    }

    // Fields woven into one frame come out as whole pictures: no comb teeth on moving edges
    // (idet finds the source woven, the output not), no double image where the size changes
    // (the moving bar shows once, at full white, not twice at half).
    void interlacedComesOutWhole_data() { ProfileRows(); }
    void interlacedComesOutWhole() {
        QFETCH(QString, profile);
        const QString input = m_sources.value("1080i");
        const mediacheck::Weave source = mediacheck::Interlacing(input);
        QVERIFY2(source.decided > 0 && source.interlaced >= source.decided * 9 / 10,
                 "the source is not woven");
        QVERIFY(BarBrightness(mediacheck::Decode(input, 0.5)) < 210);
        const QString output =
            m_dir.filePath(QStringLiteral("fields.") + GetProfileTargetType(profile));
        const QString failure = Convert(profile, input, output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        if (mediacheck::Probe(output).Count(QStringLiteral("video")) == 0)
            return;
        const mediacheck::Weave got = mediacheck::Interlacing(output);
        QVERIFY2(got.interlaced * 5 <= got.decided,
                 qPrintable(
                     QStringLiteral("%1 of %2 frames woven").arg(got.interlaced).arg(got.decided)));
        const int bar = BarBrightness(mediacheck::Decode(output, 0.5));
        QVERIFY2(bar > 225, qPrintable(QStringLiteral("the bar at %1 of 255").arg(bar)));
    }

    // Sound mixed down to the profile's channels keeps about the level the same tone in stereo
    // gets (low bit rates change the peak a little) and never clips.
    void downmixKeepsLevel_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("source");
        for (const auto& e : m_list.entries)
            for (const char* source : {"7.1", "5.1"})
                QTest::addRow("%s, %s", qPrintable(e.SetName), source) << e.SetName << source;
    }
    void downmixKeepsLevel() {
        QFETCH(QString, profile);
        QFETCH(QString, source);
        const QString input = m_sources.value(source);
        QVERIFY(qAbs(mediacheck::PeakDb(input) + 6) < 0.5);
        const QString type = GetProfileTargetType(profile);
        if (!m_stereoPeaks.contains(profile)) {
            const QString reference = m_dir.filePath(QStringLiteral("stereo.") + type);
            const QString failure = Convert(profile, m_sources.value("stereo"), reference);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            m_stereoPeaks[profile] = mediacheck::PeakDb(reference);
        }
        const QString output = m_dir.filePath(QStringLiteral("mixed.") + type);
        const QString failure = Convert(profile, input, output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const double want = m_stereoPeaks[profile];
        const double got = mediacheck::PeakDb(output);
        QVERIFY2(got < -1.0 && qAbs(got - want) < 1.5,
                 qPrintable(QStringLiteral("stereo peak %1 dB, mixed %2 dB").arg(want).arg(got)));
    }

    // The same sound comes out at the same level in every profile, mixed down or not: its
    // mean level within 1 dB of the profiles' middle, and no decoded sample past full scale.
    // Where the encoder errs by several dB (AAC given few bits a channel, in 3GP), loud sound
    // is held that far below full scale: quieter there, never louder.
    void soundLevelInEveryProfile_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("source");
        QTest::addColumn<double>("quieter"); // dB it may be below the middle
        for (const auto& e : m_list.entries)
            for (const char* source : {"loud 5.1", "loud 7.1", "dvd 5.1", "loud stereo"}) {
                const bool held = GetProfileTargetType(e.SetName) == QLatin1String("3gp") &&
                                  qstrcmp(source, "dvd 5.1") != 0;
                QTest::addRow("%s, %s", qPrintable(e.SetName), source)
                    << e.SetName << source << (held ? 7.0 : 1.0);
            }
    }
    void soundLevelInEveryProfile() {
        QFETCH(QString, profile);
        QFETCH(QString, source);
        QFETCH(double, quieter);
        QVERIFY(mediacheck::SoundLevels(m_sources.value(source)).peakDb < -0.5);
        const QHash<QString, mediacheck::Levels>& all = LevelsInEveryProfile(m_sources[source]);
        QVERIFY2(all.contains(profile),
                 qPrintable(m_levelFailures.value(m_sources[source] + profile)));
        std::vector<double> means;
        for (const mediacheck::Levels& l : all)
            means.push_back(l.rmsDb);
        std::sort(means.begin(), means.end());
        const double middle = means[means.size() / 2];
        const mediacheck::Levels got = all[profile];
        const QString seen = QStringLiteral("peak %1 dB, mean %2 dB; the profiles' middle %3 dB")
                                 .arg(got.peakDb, 0, 'f', 1)
                                 .arg(got.rmsDb, 0, 'f', 1)
                                 .arg(middle, 0, 'f', 1);
        QVERIFY2(got.peakDb <= 0, qPrintable(seen));
        QVERIFY2(got.rmsDb <= middle + 1 && got.rmsDb >= middle - quieter, qPrintable(seen));
    }

    // A cover never makes a conversion fail: video formats get the song alone, MP3 keeps the
    // cover; a video with a thumbnail still converts its moving picture.
    void coverArt_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("source");
        for (const auto& e : m_list.entries)
            for (const char* source : {"song.mp3", "song.m4a", "song.flac", "thumbnail"})
                QTest::addRow("%s, %s", qPrintable(e.SetName), source) << e.SetName << source;
    }
    void coverArt() {
        QFETCH(QString, profile);
        QFETCH(QString, source);
        const QString output =
            m_dir.filePath(QStringLiteral("cover-out.") + GetProfileTargetType(profile));
        const QString failure = Convert(profile, m_sources.value(source), output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const mediacheck::Facts facts = mediacheck::Probe(output);
        QCOMPARE(facts.Count(QStringLiteral("audio")), 1);
        QVERIFY2(qAbs(facts.Duration() - 1.0) < 0.15,
                 qPrintable(QString::number(facts.Duration())));
        const QJsonObject video = facts.Stream(QStringLiteral("video"));
        const bool cover = video.value("disposition").toObject().value("attached_pic").toInt() == 1;
        if (source == QLatin1String("thumbnail")) {
            if (GetProfileTargetType(profile) != QLatin1String("mp3"))
                QVERIFY2(!video.isEmpty() && !cover, "no moving picture");
        } else if (GetProfileTargetType(profile) == QLatin1String("mp3")) {
            QVERIFY2(cover, "the cover is lost");
        } else {
            QCOMPARE(facts.Count(QStringLiteral("video")), 0);
        }
    }

    // Sound that starts after the picture, and a hole in picture and sound, stay in sync in
    // every profile: the beep is heard when the flash is seen (in a sound-only profile, when
    // the source shows it), with silence where the source has none.
    void soundKeepsItsPlace_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("source");
        for (const auto& e : m_list.entries)
            for (const char* source : {"late sound", "hole"})
                QTest::addRow("%s, %s", qPrintable(e.SetName), source) << e.SetName << source;
    }
    void soundKeepsItsPlace() {
        QFETCH(QString, profile);
        QFETCH(QString, source);
        const QString input = m_sources.value(source);
        const double flash = mediacheck::FlashSeconds(input);
        const double beep = mediacheck::SoundOnsetSeconds(input);
        QVERIFY2(qAbs(beep - flash) < 0.1 && flash > 2.9,
                 qPrintable(QStringLiteral("source: flash %1 s, beep %2 s").arg(flash).arg(beep)));
        const QString output =
            m_dir.filePath(QStringLiteral("sync.") + GetProfileTargetType(profile));
        const QString failure = Convert(profile, input, output);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const bool picture = mediacheck::Probe(output).Count(QStringLiteral("video")) > 0;
        const double seen = picture ? mediacheck::FlashSeconds(output) : flash;
        const double heard = mediacheck::SoundOnsetSeconds(output);
        // Within a frame of the output's (15 fps in 3GP).
        QVERIFY2(qAbs(heard - seen) < 0.15,
                 qPrintable(QStringLiteral("flash at %1 s, beep at %2 s").arg(seen).arg(heard)));
        if (picture)
            return;
        // Nothing cut out: the sound lasts as long as the source.
        const double length = mediacheck::Probe(input).Duration();
        const double got = mediacheck::Probe(output).Duration();
        QVERIFY2(qAbs(got - length) < 0.2,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(got).arg(length)));
    }

    // Cropping to fill counts the pixels as shown: the 16:9 TV picture cut to the 5:4 frame
    // of the MPEG-2 profile keeps its circle round.
    void cropToFillNonSquarePixels() {
        const QString output = m_dir.filePath(QStringLiteral("crop.mpg"));
        const QString failure =
            Convert(QStringLiteral("MPEG-2 Video"), m_sources["anamorphic"], output, 2);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const mediacheck::Picture picture = mediacheck::Decode(output, 0.5);
        const Layout got = Look(picture);
        QVERIFY2(got.picture == QRect(0, 0, picture.width, picture.height),
                 qPrintable(Describe(got)));
        QVERIFY2(qAbs(Ratio(got.circle) - 1) < 0.05, qPrintable(Describe(got)));
    }
};

QTEST_GUILESS_MAIN(TestAwkwardSources)
#include "tst_awkwardsources.moc"
