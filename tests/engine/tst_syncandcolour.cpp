// Every shipped profile as the conversion worker runs it, read back as a player shows it:
// picture and sound of a scene stay together whatever rate the source has and the profile
// asks for (a flash and the tone that comes with it), and colours stay as the source shows
// them at the profile's frame size and at one of the other class (SD or HD) the grid offers,
// tagged or untagged, turned, full-range or RGB. The conversions run side by side first; each
// row then checks its outcome.
#include "MediaCheck.h"
#include "RowConversion.h"
#include "TestSupport.h"

#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <functional>
#include <optional>

namespace {

bool Ffmpeg(const QStringList& args) {
    return QProcess::execute(QStringLiteral(KESRA_FFMPEG),
                             QStringList{"-nostdin", "-v", "error", "-y"} + args) == 0;
}

// Red, green, blue and mid-grey upright stripes of equal width, 0.6 s at 10 frames a second.
QString Stripes(int width, int height) {
    return QStringLiteral("color=c=red:s=%1x%2:d=0.6:r=10,format=rgb24,"
                          "drawbox=x=iw/4:w=iw/4:c=0x00FF00:t=fill,"
                          "drawbox=x=iw/2:w=iw/4:c=0x0000FF:t=fill,"
                          "drawbox=x=3*iw/4:w=iw/4:c=0x808080:t=fill")
        .arg(width)
        .arg(height);
}

// Pixels in a matrix and range ("bt601", "tv"), 4:2:0 (or 4:2:2 JPEG for full range).
QString InMatrix(const QString& matrix, const QString& range) {
    return QStringLiteral(",scale=out_color_matrix=%1:out_range=%2,format=%3")
        .arg(matrix, range,
             range == QLatin1String("pc") ? QStringLiteral("yuvj422p") : QStringLiteral("yuv420p"));
}

const QStringList kTagged601{"-colorspace", "smpte170m",  "-color_primaries",
                             "smpte170m",   "-color_trc", "smpte170m"};
const QStringList kTagged709{"-colorspace", "bt709",      "-color_primaries",
                             "bt709",       "-color_trc", "bt709"};
const QStringList kLossless{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0"};

const mediacheck::Rgb kStripes[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};

bool ClassHd(int width, int height) {
    return width >= 1280 || height > 576;
}

bool ReadSize(const QString& text, int* width, int* height) {
    const QStringList wh = text.split(u'x');
    bool okW = false, okH = false;
    if (wh.size() == 2) {
        *width = wh[0].toInt(&okW);
        *height = wh[1].toInt(&okH);
    }
    return okW && okH;
}

// The profile's "-r" as frames a second; 0 when it keeps the source's.
double ProfileRate(const ParamTree& set) {
    const QStringList words = OptionArguments(GetParamFromTree(set));
    const qsizetype at = words.lastIndexOf(QStringLiteral("-r"));
    return at >= 0 && at + 1 < words.size() ? words[at + 1].toDouble() : 0.0;
}

struct ColourSource {
    const char* name;
    const char* file;
    int shownWidth, shownHeight;
};

// The sources whose colours are read: shown sizes as a player shows them.
const ColourSource kColourSources[] = {
    {"SD BT.601 tagged", "sd601.mp4", 320, 240},  {"SD untagged", "sd.avi", 320, 240},
    {"HD BT.709 tagged", "hd709.mp4", 1280, 720}, {"HD untagged", "hd.mp4", 1280, 720},
    {"portrait phone", "phone.mp4", 360, 640},    {"camera, full range", "camera.avi", 640, 480},
    {"screen, RGB", "screen.mkv", 320, 240},
};

struct RateSource {
    const char* name;
    const char* rate;
};

const RateSource kRateSources[] = {
    {"23.976", "24000/1001"}, {"25", "25"},   {"29.97", "30000/1001"}, {"50", "50"},
    {"59.94", "60000/1001"},  {"120", "120"}, {"240", "240"},
};

// What one conversion gave.
struct Outcome {
    QString failure;
    bool picture = false;
    double flash = qQNaN(), beep = qQNaN(); // where a player shows the flash, plays the tone
    QList<mediacheck::Rgb> stripes;
    QString readAs;
};

struct Job {
    QString row;
    ParamTree set;
    QString source, output;
    bool sync = false; // a flash and tone to time, else colours to read
};

} // namespace

class TestSyncAndColour : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ProfileList m_list;
    QList<Job> m_jobs;
    QHash<QString, Outcome> m_outcomes;
    QHash<QString, double> m_outputRates; // sync rows: the output's frames a second

    // The video profiles with their sets.
    QList<std::pair<QString, ParamTree>> VideoProfiles() {
        QList<std::pair<QString, ParamTree>> profiles;
        for (const auto& e : m_list.entries) {
            ParamTree set = rowconversion::LoadProfile(e.SetName);
            const ParamTree codec = FindParamCell(set, QStringLiteral("vcodec"));
            if (codec && codec->Enable)
                profiles.append({e.SetName, set});
        }
        return profiles;
    }

    // The profile's size (label "its size") and the smallest size of the other class among
    // the grid's entries ("same to source" counts as the source's), for a source shown at
    // width x height: entry index and label.
    static QList<std::pair<int, QString>> Sizes(const ParamTree& set, int width, int height) {
        const ParamTree cell = FindParamCell(set, QStringLiteral("s"));
        QList<std::pair<int, QString>> sizes{{-1, QStringLiteral("its size")}};
        if (!cell)
            return sizes;
        auto frame = [&](int index, int* w, int* h) {
            const QString value = cell->sValues[size_t(index)].section(u'|', 0, 0);
            if (value.isEmpty()) {
                *w = width;
                *h = height;
                return true;
            }
            return ReadSize(value, w, h);
        };
        int w = 0, h = 0;
        if (cell->sDefault < 0 || cell->sDefault >= int(cell->sValues.size()) ||
            !frame(cell->sDefault, &w, &h))
            return sizes;
        const bool hd = ClassHd(w, h);
        int best = -1;
        qint64 bestArea = 0;
        for (int i = 0; i < int(cell->sValues.size()); ++i) {
            if (frame(i, &w, &h) && ClassHd(w, h) != hd && (best < 0 || qint64(w) * h < bestArea)) {
                best = i;
                bestArea = qint64(w) * h;
            }
        }
        if (best >= 0) {
            const QString value = cell->sValues[size_t(best)].section(u'|', 0, 0);
            sizes.append({best, value.isEmpty() ? QStringLiteral("same size") : value});
        }
        return sizes;
    }

    void MakeColourSources() {
        const QString portrait = m_dir.filePath(QStringLiteral("portrait-stored.mp4"));
        const QList<QStringList> runs{
            QStringList{"-f", "lavfi", "-i", Stripes(320, 240) + InMatrix("bt601", "tv")} +
                kLossless + kTagged601 + QStringList{m_dir.filePath("sd601.mp4")},
            {"-f", "lavfi", "-i", Stripes(320, 240) + InMatrix("bt601", "tv"), "-c:v", "mpeg4",
             "-q:v", "2", m_dir.filePath("sd.avi")},
            QStringList{"-f", "lavfi", "-i", Stripes(1280, 720) + InMatrix("bt709", "tv")} +
                kLossless + kTagged709 + QStringList{m_dir.filePath("hd709.mp4")},
            QStringList{"-f", "lavfi", "-i", Stripes(1280, 720) + InMatrix("bt709", "tv")} +
                kLossless + QStringList{m_dir.filePath("hd.mp4")},
            // Stored on its side, 640x360, turned upright by its display matrix.
            QStringList{"-f", "lavfi", "-i",
                        Stripes(360, 640) + ",transpose=clock" + InMatrix("bt709", "tv")} +
                kLossless + kTagged709 + QStringList{portrait},
            {"-f", "lavfi", "-i", Stripes(640, 480) + InMatrix("bt601", "pc"), "-c:v", "mjpeg",
             "-q:v", "2", m_dir.filePath("camera.avi")},
            {"-f", "lavfi", "-i", Stripes(320, 240) + ",format=bgr0", "-c:v", "ffv1",
             m_dir.filePath("screen.mkv")},
        };
        for (const QStringList& run : runs)
            QVERIFY(Ffmpeg(run));
        QVERIFY(Ffmpeg({"-i", portrait, "-c", "copy", "-metadata:s:v:0", "rotate=90",
                        m_dir.filePath("phone.mp4")}));
    }

    // Black pictures with a white flash from the first frame at or after 1.5 s, for 0.2 s,
    // and a tone from that frame's time for as long, 160x120, 2.5 s.
    QString MakeRateSource(const RateSource& r) {
        const QStringList fraction = QString::fromLatin1(r.rate).split(u'/');
        const double rate =
            fraction[0].toDouble() / (fraction.size() > 1 ? fraction[1].toDouble() : 1);
        const int first = int(std::ceil(1.5 * rate - 1e-9));
        const int frames = int(std::ceil(0.2 * rate));
        const double at = first / rate;
        const QString path = m_dir.filePath(QStringLiteral("rate-%1.mp4").arg(r.name));
        const bool made = Ffmpeg(
            {"-f", "lavfi", "-i",
             QStringLiteral("color=c=black:s=160x120:r=%1:d=2.5,"
                            "drawbox=c=white:t=fill:enable='between(n,%2,%3)'")
                 .arg(QLatin1String(r.rate))
                 .arg(first)
                 .arg(first + frames - 1),
             "-f", "lavfi", "-i",
             QStringLiteral("aevalsrc='0.5*sin(880*2*PI*t)*between(t,%1,%1+0.2)':s=48000:d=2.5")
                 .arg(at, 0, 'f', 6),
             "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", path});
        return made ? path : QString();
    }

    static Outcome Run(const Job& job) {
        Outcome o;
        o.failure = rowconversion::Convert(job.set, job.source, job.output);
        if (!o.failure.isEmpty())
            return o;
        o.picture = mediacheck::Probe(job.output).Count(QStringLiteral("video")) > 0;
        if (job.sync) {
            o.flash = mediacheck::FlashSeconds(job.output);
            o.beep = mediacheck::SoundOnsetSeconds(job.output);
        } else {
            const mediacheck::ColourPicture shown = mediacheck::ShownColours(job.output, 0.3);
            o.stripes = shown.Stripes(4);
            o.readAs = shown.readAs;
        }
        return o;
    }

    static QString Name(const QString& profile, const QString& source, const QString& size = {}) {
        return size.isEmpty() ? profile + ", " + source : profile + ", " + source + ", " + size;
    }

    static QString FileKey(const QString& row) {
        QString key = row;
        for (QChar& c : key)
            if (!c.isLetterOrNumber())
                c = u'_';
        return key;
    }

private slots:
    void initTestCase() {
        testsupport::UseTemporaryUserFolder();
        testsupport::MessageRecorder boxes;
        QVERIFY(LoadProfilesCore(testsupport::ProgramFolder() + "profile.ini", "", m_list));
        MakeColourSources();
        // The sources show their colours as meant, and flash and tone come together.
        for (const ColourSource& s : kColourSources) {
            const QList<mediacheck::Rgb> got =
                mediacheck::ShownColours(m_dir.filePath(s.file), 0.3).Stripes(4);
            QCOMPARE(got.size(), 4);
            for (int i = 0; i < 4; ++i)
                QVERIFY2(qAbs(got[i].red - kStripes[i].red) <= 4 &&
                             qAbs(got[i].green - kStripes[i].green) <= 4 &&
                             qAbs(got[i].blue - kStripes[i].blue) <= 4,
                         qPrintable(QStringLiteral("%1: %2").arg(s.name, got[i].Text())));
        }

        const auto profiles = VideoProfiles();
        QVERIFY(!profiles.isEmpty());
        for (const RateSource& r : kRateSources) {
            const QString source = MakeRateSource(r);
            QVERIFY(!source.isEmpty());
            const double flash = mediacheck::FlashSeconds(source);
            const double beep = mediacheck::SoundOnsetSeconds(source);
            QVERIFY2(qAbs(flash - beep) < 0.002 && flash >= 1.5,
                     qPrintable(
                         QStringLiteral("%1: flash %2, tone %3").arg(r.name).arg(flash).arg(beep)));
            const QStringList fraction = QString::fromLatin1(r.rate).split(u'/');
            const double rate =
                fraction[0].toDouble() / (fraction.size() > 1 ? fraction[1].toDouble() : 1);
            for (const auto& [profile, set] : profiles) {
                const QString row = Name(profile, QLatin1String(r.name) + " fps");
                const double own = ProfileRate(set);
                m_outputRates[row] = own > 0 ? own : rate;
                m_jobs.append({row, CopyParamTree(set), source,
                               m_dir.filePath(FileKey(row) + u'.' + GetProfileTargetType(profile)),
                               true});
            }
        }
        for (const ColourSource& s : kColourSources) {
            for (const auto& [profile, set] : profiles) {
                for (const auto& [index, label] : Sizes(set, s.shownWidth, s.shownHeight)) {
                    const QString row = Name(profile, QLatin1String(s.name), label);
                    ParamTree sized = CopyParamTree(set);
                    if (index >= 0)
                        FindParamCell(sized, QStringLiteral("s"))->sDefault = index;
                    m_jobs.append(
                        {row, sized, m_dir.filePath(s.file),
                         m_dir.filePath(FileKey(row) + u'.' + GetProfileTargetType(profile)),
                         false});
                }
            }
        }

        // Side by side: each conversion is small and runs one encoder.
        QThreadPool pool;
        pool.setMaxThreadCount(qBound(1, QThread::idealThreadCount(), 4));
        QMutex lock;
        for (const Job& job : std::as_const(m_jobs)) {
            pool.start([this, &lock, job] {
                const Outcome o = Run(job);
                QMutexLocker locked(&lock);
                m_outcomes.insert(job.row, o);
            });
        }
        pool.waitForDone();
    }

    // The tone is heard with the flash: within half an output frame plus 10 ms.
    void soundWithPicture_data() {
        QTest::addColumn<QString>("row");
        for (const Job& job : std::as_const(m_jobs))
            if (job.sync)
                QTest::newRow(qPrintable(job.row)) << job.row;
    }
    void soundWithPicture() {
        QFETCH(QString, row);
        const Outcome o = m_outcomes.value(row);
        QVERIFY2(o.failure.isEmpty(), qPrintable(o.failure));
        QVERIFY(o.picture);
        const double rate = m_outputRates.value(row);
        const double allowed = 0.5 / rate + 0.010;
        QVERIFY2(qAbs(o.flash - o.beep) <= allowed,
                 qPrintable(QStringLiteral("flash at %1 s, tone at %2 s: %3 ms apart, %4 allowed")
                                .arg(o.flash)
                                .arg(o.beep)
                                .arg(qRound((o.flash - o.beep) * 1000))
                                .arg(qRound(allowed * 1000))));
    }

    // Red, green, blue and grey show as the source shows them: each within 8 of its level.
    void coloursAsShown_data() {
        QTest::addColumn<QString>("row");
        for (const Job& job : std::as_const(m_jobs))
            if (!job.sync)
                QTest::newRow(qPrintable(job.row)) << job.row;
    }
    void coloursAsShown() {
        QFETCH(QString, row);
        const Outcome o = m_outcomes.value(row);
        QVERIFY2(o.failure.isEmpty(), qPrintable(o.failure));
        QVERIFY(o.picture);
        QCOMPARE(o.stripes.size(), 4);
        QStringList seen;
        for (const mediacheck::Rgb& c : o.stripes)
            seen << c.Text();
        const QString text = QStringLiteral("read as %1: %2").arg(o.readAs, seen.join(u' '));
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(o.stripes[i].red - kStripes[i].red) <= 8 &&
                         qAbs(o.stripes[i].green - kStripes[i].green) <= 8 &&
                         qAbs(o.stripes[i].blue - kStripes[i].blue) <= 8,
                     qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestSyncAndColour)
#include "tst_syncandcolour.moc"
