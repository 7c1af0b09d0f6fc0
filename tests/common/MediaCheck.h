#pragma once
// What a converted file holds, read with the system's ffprobe and ffmpeg: its streams, length
// and tags, one decoded picture in grey levels, as shown (pixels made square), to look at bars
// and shapes, one in colour as a player shows it, and what ffmpeg's detectors find in it (woven
// fields, the loudest sample, the sound's level).
#include <QByteArray>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtNumeric>

#include <algorithm>

namespace mediacheck {

inline QString Tool(const QString& name) {
    return QFileInfo(QStringLiteral(KESRA_FFMPEG)).absolutePath() + u'/' + name;
}

// Standard output of a tool run to its end; empty when it failed.
inline QByteArray Output(const QString& tool, const QStringList& args) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(Tool(tool), args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// What a filter of ffmpeg reports (on its log) after reading a whole file: the log, empty when
// the run failed. filterOption: "-vf" or "-af".
inline QString FilterReport(const QString& path, const QString& filterOption,
                            const QString& filter) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(Tool(QStringLiteral("ffmpeg")),
            {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), path,
             filterOption, filter, QStringLiteral("-f"), QStringLiteral("null"),
             QStringLiteral("-")});
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardError());
}

// The number after key in a filter's report; nan when it is not there.
inline double ReportValue(const QString& report, const QString& key) {
    const qsizetype at = report.indexOf(key);
    if (at < 0)
        return qQNaN();
    const QString rest = report.mid(at + key.size()).trimmed();
    qsizetype end = 0;
    while (end < rest.size() && !rest.at(end).isSpace())
        ++end;
    bool ok = false;
    const double v = rest.left(end).toDouble(&ok);
    return ok ? v : qQNaN();
}

// Woven frames as idet's look at several frames finds them: interlaced and all it decided on.
struct Weave {
    int interlaced = 0, decided = 0;
};

inline Weave Interlacing(const QString& path) {
    const QString report = FilterReport(path, QStringLiteral("-vf"), QStringLiteral("idet"));
    const qsizetype multi = report.indexOf(QLatin1String("Multi frame detection:"));
    Weave w;
    if (multi < 0)
        return w;
    const QString line = report.mid(multi).section(u'\n', 0, 0);
    const int tff = int(ReportValue(line, QStringLiteral("TFF:")));
    const int bff = int(ReportValue(line, QStringLiteral("BFF:")));
    const int progressive = int(ReportValue(line, QStringLiteral("Progressive:")));
    w.interlaced = tff + bff;
    w.decided = tff + bff + progressive;
    return w;
}

// The loudest sample of the file's sound in dB below full scale (0: full scale, nan: none).
inline double PeakDb(const QString& path) {
    return ReportValue(FilterReport(path, QStringLiteral("-af"), QStringLiteral("volumedetect")),
                       QStringLiteral("max_volume:"));
}

// The file's sound as a player decodes it, before it is made into whole numbers for the sound
// card: its loudest sample and its mean level (RMS), in dB below full scale. A peak above 0 is
// sound the player clips. nan when there is none.
struct Levels {
    double peakDb = qQNaN(), rmsDb = qQNaN();
};

inline Levels SoundLevels(const QString& path) {
    const QString report =
        FilterReport(path, QStringLiteral("-af"), QStringLiteral("astats=measure_perchannel=none"));
    return {ReportValue(report, QStringLiteral("Peak level dB:")),
            ReportValue(report, QStringLiteral("RMS level dB:"))};
}

// Where a player shows the first white picture of a black clip, in seconds from the file's
// start; nan when there is none.
inline double FlashSeconds(const QString& path) {
    const QString report = FilterReport(path, QStringLiteral("-vf"),
                                        QStringLiteral("negate,blackframe=amount=90:threshold=32"));
    return ReportValue(report, QStringLiteral(" t:"));
}

// Where a player lets the first sound after silence be heard, in seconds from the file's start
// (the sound laid on its time stamps, as players of formats with time stamps do); nan when
// there is none.
inline double SoundOnsetSeconds(const QString& path) {
    const QString report = FilterReport(path, QStringLiteral("-af"),
                                        QStringLiteral("aresample=async=1:first_pts=0,"
                                                       "silencedetect=n=-30dB:d=0.05"));
    return ReportValue(report, QStringLiteral("silence_end:"));
}

struct Facts {
    QJsonArray streams;
    QJsonObject format;
    bool ok = false;

    QJsonObject Stream(const QString& type) const {
        for (const auto& s : streams)
            if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
                return s.toObject();
        return {};
    }
    int Count(const QString& type) const {
        int n = 0;
        for (const auto& s : streams)
            n += s.toObject().value(QStringLiteral("codec_type")).toString() == type;
        return n;
    }
    double Duration() const {
        return format.value(QStringLiteral("duration")).toString().toDouble();
    }
    QString Tag(const QString& key) const {
        return format.value(QStringLiteral("tags")).toObject().value(key).toString();
    }
    QString Size() const {
        const QJsonObject v = Stream(QStringLiteral("video"));
        return QStringLiteral("%1x%2")
            .arg(v.value(QStringLiteral("width")).toInt())
            .arg(v.value(QStringLiteral("height")).toInt());
    }
};

inline Facts Probe(const QString& path) {
    Facts f;
    const QByteArray json = Output(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_type,codec_name,width,height,level,sample_aspect_ratio,"
                        "display_aspect_ratio,duration:stream_disposition=attached_pic:"
                        "format=duration:format_tags"),
         QStringLiteral("-of"), QStringLiteral("json"), path});
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    f.streams = o.value(QStringLiteral("streams")).toArray();
    f.format = o.value(QStringLiteral("format")).toObject();
    f.ok = !json.isEmpty();
    return f;
}

// One picture in grey levels 0-255, as a player shows it: rotation applied, pixels square.
struct Picture {
    int width = 0, height = 0;
    QByteArray grey;

    int At(int x, int y) const { return quint8(grey.at(y * width + x)); }
    // The smallest rectangle that holds every pixel at least as bright as level (empty: none).
    QRect Bright(int level) const {
        QRect box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) >= level)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
};

inline Picture Decode(const QString& path, double seconds) {
    Picture p;
    const QByteArray pgm =
        Output(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                QString::number(seconds), QStringLiteral("-i"), path, QStringLiteral("-frames:v"),
                QStringLiteral("1"), QStringLiteral("-vf"),
                QStringLiteral("scale=trunc(iw*sar/2)*2:ih,setsar=1"), QStringLiteral("-f"),
                QStringLiteral("image2pipe"), QStringLiteral("-c:v"), QStringLiteral("pgm"),
                QStringLiteral("-")});
    // "P5", width, height, 255, each followed by one white-space character, then the pixels.
    QList<QByteArray> head;
    qsizetype at = 0;
    while (head.size() < 4 && at < pgm.size()) {
        qsizetype end = at;
        while (end < pgm.size() && !QChar::isSpace(pgm.at(end)))
            ++end;
        head << pgm.mid(at, end - at);
        at = end + 1;
    }
    if (head.size() < 4 || head[0] != "P5")
        return p;
    p.width = head[1].toInt();
    p.height = head[2].toInt();
    p.grey = pgm.mid(at, qsizetype(p.width) * p.height);
    if (p.grey.size() != qsizetype(p.width) * p.height)
        p = Picture{};
    return p;
}

struct Rgb {
    int red = 0, green = 0, blue = 0;
    int Value() const { return std::max({red, green, blue}); }
    QString Text() const { return QStringLiteral("%1,%2,%3").arg(red).arg(green).arg(blue); }
};

// One picture in red, green and blue, as a player shows it.
struct ColourPicture {
    int width = 0, height = 0;
    QByteArray rgb;
    QString readAs; // the matrix and range it was read with, for messages

    Rgb At(int x, int y) const {
        const qsizetype at = (qsizetype(y) * width + x) * 3;
        return {quint8(rgb.at(at)), quint8(rgb.at(at + 1)), quint8(rgb.at(at + 2))};
    }
    // The picture without the black bars around it (empty: all black).
    QRect Shown() const {
        QRect box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y).Value() > 40)
                    box |= QRect(x, y, 1, 1);
        return box;
    }
    // The mean colours of the middle of count upright stripes of equal width across the shown
    // picture, left to right; empty without a picture.
    QList<Rgb> Stripes(int count) const {
        const QRect box = Shown();
        QList<Rgb> stripes;
        if (box.width() < count * 4 || box.height() < 5)
            return stripes;
        for (int stripe = 0; stripe < count; ++stripe) {
            const int x0 = box.left() + stripe * box.width() / count + box.width() / (4 * count);
            const int x1 =
                box.left() + (stripe + 1) * box.width() / count - box.width() / (4 * count);
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = box.top() + box.height() * 2 / 5; y < box.top() + box.height() * 3 / 5;
                 ++y)
                for (int x = x0; x < x1; ++x, ++n) {
                    const Rgb c = At(x, y);
                    sum[0] += c.red;
                    sum[1] += c.green;
                    sum[2] += c.blue;
                }
            stripes << Rgb{qRound(sum[0] / n), qRound(sum[1] / n), qRound(sum[2] / n)};
        }
        return stripes;
    }
};

// The picture at seconds, scaled to 320x240, turned upright as players do, its colours read
// the way players read them: with the matrix the video stream is tagged with, or, untagged,
// the one they assume for its stored frame (BT.709 from 1280 wide or above 576 high, else
// BT.601); in full range where tagged so (or in a JPEG pixel format), else TV range. Not
// ffmpeg's own default, which takes every untagged picture for BT.601.
inline ColourPicture ShownColours(const QString& path, double seconds) {
    ColourPicture p;
    const QJsonObject video =
        QJsonDocument::fromJson(
            Output(QStringLiteral("ffprobe"),
                   {"-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=width,height,pix_fmt,color_space,color_range", "-of", "json", path}))
            .object()
            .value(QStringLiteral("streams"))
            .toArray()
            .at(0)
            .toObject();
    if (video.isEmpty())
        return p;
    const QString space = video.value(QStringLiteral("color_space")).toString();
    const int width = video.value(QStringLiteral("width")).toInt();
    const int height = video.value(QStringLiteral("height")).toInt();
    QString matrix =
        width >= 1280 || height > 576 ? QStringLiteral("bt709") : QStringLiteral("bt601");
    if (space == QLatin1String("bt709") || space == QLatin1String("fcc") ||
        space == QLatin1String("smpte240m"))
        matrix = space;
    else if (space == QLatin1String("bt470bg") || space == QLatin1String("smpte170m"))
        matrix = QStringLiteral("bt601");
    else if (space.startsWith(QLatin1String("bt2020")))
        matrix = QStringLiteral("bt2020");
    const bool full =
        video.value(QStringLiteral("color_range")).toString() == QLatin1String("pc") ||
        video.value(QStringLiteral("pix_fmt")).toString().startsWith(QLatin1String("yuvj"));
    const QString range = full ? QStringLiteral("pc") : QStringLiteral("tv");
    p.width = 320;
    p.height = 240;
    p.readAs = matrix + u'/' + range;
    p.rgb =
        Output(QStringLiteral("ffmpeg"),
               {"-v", "error", "-ss", QString::number(seconds), "-i", path, "-frames:v", "1", "-vf",
                QStringLiteral("scale=%1:%2:in_color_matrix=%3:in_range=%4,format=rgb24")
                    .arg(p.width)
                    .arg(p.height)
                    .arg(matrix, range),
                "-f", "rawvideo", "-"});
    if (p.rgb.size() != p.width * p.height * 3)
        p = ColourPicture{};
    return p;
}

} // namespace mediacheck
