// Awkward sources converted with every shipped profile the way the conversion worker builds
// the command: pictures not shown as they are stored come out upright and undistorted, 5.1
// sound and odd frame sizes convert, songs with cover art convert (the song alone in video
// formats, the cover kept in MP3).
#include "MediaCheck.h"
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
#include <QtTest>

namespace {

bool Ffmpeg(const QStringList& args) {
    return QProcess::execute(QStringLiteral(KESRA_FFMPEG),
                             QStringList{"-nostdin", "-v", "error", "-y"} + args) == 0;
}

// A grey picture with a white circle in the middle and a black mark near one corner.
QString Drawing(int width, int height, int radius, const QRect& mark) {
    return QStringLiteral("color=c=gray:s=%1x%2:d=1:r=25,format=yuv420p,"
                          "geq=lum='if(lt(hypot(X-%3\\,Y-%4)\\,%5)\\,255\\,"
                          "if(between(X\\,%6\\,%7)*between(Y\\,%8\\,%9)\\,0\\,128))':cb=128:cr=128")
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

} // namespace

class TestAwkwardSources : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ProfileList m_list;
    QHash<QString, QString> m_sources;

    ParamTree LoadProfile(const QString& name) {
        CMpegStructs set;
        set.Load(GetProfileParamFile(name));
        return CopyParamTree(set.GetRootCell());
    }

    // Converts the source with the profile as the worker does for an untrimmed row on the
    // global settings (aspect mode 0: the profile's); the failure, or empty.
    QString Convert(const QString& profile, const QString& source, const QString& output,
                    int aspectMode = 0) {
        MediaInfoRecord info;
        ParseMediaInfo(ProbeMedia(source, QStringLiteral("-i ")), info);
        const ParamTree set = LoadProfile(profile);
        const ConvertCommand command =
            BuildRowCommand(testsupport::ProgramFolder(),
                            {source, output, GetParamFromTree(set), 0, 0, info.szVideoSize,
                             info.szFrameRate, aspectMode ? aspectMode : GetAspectMode(set)});
        QFile::remove(output);
        QByteArray out;
        const int code =
            platform::Process::Execute(testsupport::ProgramFolder() + QStringLiteral("rovezovav"),
                                       command.arguments, &out, 300000);
        if (code != 0)
            return QStringLiteral("%1\n%2").arg(command.text, QString::fromUtf8(out.right(1500)));
        return {};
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
            for (const char* source : {"rotated", "anamorphic", "surround", "odd"})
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
        QVERIFY2(qAbs(Ratio(got.picture) / Ratio(want.picture) - 1) < 0.06, qPrintable(seen));
        QVERIFY2(qAbs(Ratio(got.circle) - 1) < 0.08, qPrintable(seen));
        QVERIFY2(qAbs(got.mark.x() - want.mark.x()) < 0.08 &&
                     qAbs(got.mark.y() - want.mark.y()) < 0.08,
                 qPrintable(seen));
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
