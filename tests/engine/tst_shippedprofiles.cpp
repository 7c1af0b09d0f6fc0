// The profiles the program ships: every one loads, is well formed for the grid and the
// summary, and its option string converts a real clip with the system's ffmpeg.
#include "ParamFixtures.h"
#include "TestSupport.h"
#include "app/TextHelpers.h"
#include "engine/ConversionRun.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

namespace {

const QStringList kSummaryCells{"vcodec", "s", "vb", "r", "aspect", "acodec", "ab", "ar", "ac"};

// Encoder name -> the codec name ffprobe reports.
QString CodecOf(const QString& encoder) {
    static const QHash<QString, QString> map{
        {"libx264", "h264"}, {"libvpx-vp9", "vp9"},   {"libvpx", "vp8"}, {"libmp3lame", "mp3"},
        {"libopus", "opus"}, {"libvorbis", "vorbis"}, {"flv", "flv1"}};
    return map.value(encoder, encoder);
}

QString Ffprobe() {
    return QFileInfo(QStringLiteral(KESRA_FFMPEG)).dir().filePath(QStringLiteral("ffprobe"));
}

bool Run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
         QByteArray* err = nullptr) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    const bool ok =
        p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return ok;
}

struct Probe {
    QJsonArray streams;
    QJsonObject format;
    QJsonObject Stream(const QString& type) const {
        for (const auto& s : streams)
            if (s.toObject().value("codec_type").toString() == type)
                return s.toObject();
        return {};
    }
};

} // namespace

class TestShippedProfiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    ProfileList m_list;

    // Converts a test clip with the options through the encoder front; the text of what went
    // wrong, or empty.
    QString Convert(const QString& options, const QString& ext, double seconds, Probe& probe,
                    const QString& size = QStringLiteral("320x240")) {
        const QString out = m_dir.filePath(QStringLiteral("out.") + ext);
        QFile::remove(out);
        const QString source =
            m_dir.filePath(QStringLiteral("src-%1-%2.mkv").arg(size).arg(seconds));
        if (!QFileInfo::exists(source) &&
            !testsupport::MakeClip(source, seconds, size, {"-c:v", "ffv1", "-c:a", "pcm_s16le"}))
            return QStringLiteral("no source clip");
        // The command exactly as the conversion worker builds it.
        const ConvertCommand command =
            BuildConvertCommand(testsupport::ProgramFolder(), source, options,
                                LevelOption(options, size, "25 tbr"), out);
        QByteArray err;
        const QString encoder = testsupport::ProgramFolder() + QStringLiteral("rovezovav");
        if (!Run(encoder, command.arguments, &err, nullptr))
            return QStringLiteral("%1\n%2").arg(command.text, QString::fromUtf8(err.right(2000)));
        QByteArray json;
        if (!Run(Ffprobe(),
                 {"-v", "error", "-show_entries",
                  "stream=codec_type,codec_name,width,height,sample_rate,channels:format=duration:"
                  "format_tags",
                  "-of", "json", out},
                 &json))
            return QStringLiteral("ffprobe failed on ") + out;
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        probe.streams = o.value("streams").toArray();
        probe.format = o.value("format").toObject();
        return {};
    }

    ParamTree LoadProfile(const QString& name) {
        CMpegStructs set;
        set.Load(GetProfileParamFile(name));
        return CopyParamTree(set.GetRootCell());
    }

    void ProfileRows() {
        QTest::addColumn<QString>("profile");
        for (const auto& e : m_list.entries)
            QTest::newRow(e.SetName.toUtf8().constData()) << e.SetName;
    }

    // What the option string should make ffmpeg write, checked against the probe.
    static QString CheckOutput(const ParamTree& set, const Probe& probe) {
        auto value = [&](const char* n) {
            const ParamTree c = FindParamCell(set, n);
            return c && c->Enable ? ChoiceOptionValue(*c) : QString();
        };
        const QJsonObject v = probe.Stream("video"), a = probe.Stream("audio");
        const QString vcodec = value("vcodec"), acodec = value("acodec");
        if (!vcodec.isEmpty() && v.value("codec_name").toString() != CodecOf(vcodec))
            return "video codec " + v.value("codec_name").toString();
        if (vcodec.isEmpty() && !v.isEmpty())
            return "an unexpected video stream";
        if (a.value("codec_name").toString() != CodecOf(acodec))
            return "audio codec " + a.value("codec_name").toString();
        const QString s = value("s");
        if (!s.isEmpty() &&
            QStringLiteral("%1x%2").arg(v.value("width").toInt()).arg(v.value("height").toInt()) !=
                s)
            return "size " + QString::number(v.value("width").toInt());
        if (!value("ar").isEmpty() && a.value("sample_rate").toString() != value("ar"))
            return "sample rate " + a.value("sample_rate").toString();
        if (!value("ac").isEmpty() && QString::number(a.value("channels").toInt()) != value("ac"))
            return "channels " + QString::number(a.value("channels").toInt());
        return {};
    }

private slots:
    void initTestCase();
    void listLoadsWithoutMessages();
    void wellFormed_data() { ProfileRows(); }
    void wellFormed();
    void convertsWithFfmpeg_data() { ProfileRows(); }
    void convertsWithFfmpeg();
    void everyChoiceConverts_data();
    void everyChoiceConverts();
    void metadataAndTrim();
};

void TestShippedProfiles::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    MessageRecorder boxes;
    QVERIFY(LoadProfilesCore(testsupport::ProgramFolder() + "profile.ini", "", m_list));
    QVERIFY(boxes.texts.isEmpty());
}

void TestShippedProfiles::listLoadsWithoutMessages() {
    QVERIFY(m_list.entries.size() >= 10);
    QSet<QString> names;
    for (const auto& e : m_list.entries) {
        QVERIFY2(!e.SetName.isEmpty() && !names.contains(e.SetName), qPrintable(e.SetName));
        names.insert(e.SetName);
        QVERIFY2(QFileInfo(GetProfileParamFile(e.SetName)).isFile(), qPrintable(e.Path));
    }
    QCOMPARE(g_GlobalOutput.szProfileName, DefaultProfileName(m_list));
    QVERIFY(!g_GlobalOutput.szParamSummary.isEmpty());
    QVERIFY(g_GlobalOutput.nAspectMode >= 1 && g_GlobalOutput.nAspectMode <= 7);
}

void TestShippedProfiles::wellFormed() {
    QFETCH(QString, profile);
    MessageRecorder boxes;
    const ParamTree set = LoadProfile(profile);
    QVERIFY(!GetProfileTargetType(profile).isEmpty());
    QVERIFY(!GetParamFromTree(set).isEmpty());
    QVERIFY(!GetShowParamFromTree(set).isEmpty());
    // choosing it as the global profile (the profile combo) shows no message either
    QVERIFY(SelectGlobalProfile(profile));
    QVERIFY(!g_GlobalOutput.szParamSummary.isEmpty());
    QVERIFY(boxes.texts.isEmpty());
    QByteArray encoders;
    QVERIFY(Run(QStringLiteral(KESRA_FFMPEG), {"-hide_banner", "-encoders"}, &encoders));

    for (const QString& n : kSummaryCells) {
        const ParamTree c = FindParamCellById(set, g_ParamIdMap.value(n).toInt());
        QVERIFY2(c && c->nValueType == PARAM_CHOICE, qPrintable(n));
    }
    for (const char* n : {"title", "author", "copyright", "comment", "album", "timestamp"})
        QCOMPARE(FindParamCell(set, n)->nValueType, int(PARAM_TEXT));
    for (const char* n : {"ss", "t"})
        QCOMPARE(FindParamCell(set, n)->nValueType, int(PARAM_NUMBER));

    QStringList group1;
    for (const ParamTree& c : set->pChildren) {
        const QString name = c->strCelltName;
        QStringList place;
        SplitString(c->strLocal, place, ",", false);
        QVERIFY2(place.size() == 2 && place[0].toInt() >= 1 && place[0].toInt() <= 3,
                 qPrintable(name));
        if ((c->nUserMode & PARAM_MODE_SHOWN) && c->Enable && place[0].toInt() == 1)
            group1 << name;
        if (c->nValueType != PARAM_CHOICE)
            continue;
        QVERIFY2(HasChosenEntry(*c), qPrintable(name));
        QSet<QString> texts;
        for (const QString& e : c->sValues) {
            QString text, value;
            QStringList p;
            SplitString(e, p, "|", true);
            QVERIFY2(p.size() == 2, qPrintable(name + ": " + e));
            QVERIFY2(!texts.contains(p[1].toLower()), qPrintable(name + ": " + e));
            texts.insert(p[1].toLower());
            text = p[1];
            QCOMPARE(LookupOptionPair(c, text, value, 1), 1);
            QCOMPARE(value, p[0]);
            if (name == "vcodec" || name == "acodec") {
                if (!p[0].isEmpty())
                    QVERIFY2(encoders.contains(' ' + p[0].toUtf8() + ' '), qPrintable(p[0]));
                continue;
            }
            if (p[0].isEmpty() || name == "aspect" || name == "pix_fmt")
                continue;
            // A grid edit stores the text's leading number (times 1000 for a Kb/s cell): it
            // must ask for what the entry's own value does.
            if (name == "s") {
                QCOMPARE(p[1], p[0]);
            } else if (c->strUnit.startsWith('K')) {
                QCOMPARE(p[0], p[1].split(' ')[0] + 'k');
            } else {
                QCOMPARE(p[0], p[1].split(' ')[0]);
            }
        }
    }
    if (!group1.isEmpty())
        QCOMPARE(group1.value(4), QStringLiteral("aspect")); // the grid's fifth property
}

void TestShippedProfiles::convertsWithFfmpeg() {
    QFETCH(QString, profile);
    const ParamTree set = LoadProfile(profile);
    const QString options = GetParamFromTree(set);
    Probe probe;
    const QString failure = Convert(options, GetProfileTargetType(profile), 2, probe);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString check = CheckOutput(set, probe);
    QVERIFY2(check.isEmpty(), qPrintable(options + ": " + check));
    QVERIFY(probe.format.value("duration").toString().toDouble() > 1.5);
}

void TestShippedProfiles::everyChoiceConverts_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<int>("choice");
    for (const auto& e : m_list.entries) {
        const ParamTree set = LoadProfile(e.SetName);
        for (const ParamTree& c : set->pChildren) {
            if (c->nValueType != PARAM_CHOICE || !c->Enable || c->strCelltName == "aspect")
                continue;
            for (int i = 0; i < int(c->sValues.size()); ++i)
                if (i != c->sDefault)
                    QTest::addRow("%s %s %d", qPrintable(e.SetName), qPrintable(c->strCelltName), i)
                        << e.SetName << c->strCelltName << i;
        }
    }
}

void TestShippedProfiles::everyChoiceConverts() {
    QFETCH(QString, profile);
    QFETCH(QString, cell);
    QFETCH(int, choice);
    const ParamTree set = LoadProfile(profile);
    FindParamCell(set, cell)->sDefault = choice;
    const QString options = GetParamFromTree(set);
    Probe probe;
    // A few frames are enough to see the encoder and the muxer take the values.
    const QString failure = Convert(options, GetProfileTargetType(profile), 0.2, probe, "176x144");
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QString check = CheckOutput(set, probe);
    QVERIFY2(check.isEmpty(), qPrintable(options + ": " + check));
}

void TestShippedProfiles::metadataAndTrim() {
    const QString profile = DefaultProfileName(m_list);
    const ParamTree set = LoadProfile(profile);
    for (const char* n : {"comment", "album"})
        FindParamCell(set, n)->SValue = QStringLiteral("my-%1").arg(n);
    // typed text with blanks, quotes and a leading "-" stays one value
    FindParamCell(set, "title")->SValue = QStringLiteral("-my \"quoted\"  title $x");
    FindParamCell(set, "timestamp")->SValue = "2024-05-01T12:00:00";
    FindParamCell(set, "t")->fValue = 1;
    const QString options = GetParamFromTree(set);
    QVERIFY(options.contains(" -title \"-my \\\"quoted\\\"  title $x\""));
    QVERIFY(options.contains(" -t 1"));
    Probe probe;
    const QString failure = Convert(options, GetProfileTargetType(profile), 2, probe);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QJsonObject tags = probe.format.value("tags").toObject();
    QCOMPARE(tags.value("title").toString(), QStringLiteral("-my \"quoted\"  title $x"));
    QCOMPARE(tags.value("comment").toString(), QStringLiteral("my-comment"));
    QCOMPARE(tags.value("album").toString(), QStringLiteral("my-album"));
    QVERIFY(probe.format.value("duration").toString().toDouble() < 1.5);
}

QTEST_GUILESS_MAIN(TestShippedProfiles)
#include "tst_shippedprofiles.moc"
