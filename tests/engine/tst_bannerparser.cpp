#include "engine/MediaProbe.h"

#include <QLocale>
#include <QtTest>
#include <clocale>

namespace {
// The encoder's banner: lines end with CR LF.
const QString kBanner =
    QStringLiteral("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/tmp/a b.mp4':\r\n"
                   "  Duration: 00:01:23.45, start: 0.000000, bitrate: 880 kb/s\r\n"
                   "  Stream #0:0: Video: h264, yuv420p, 320x240, 750 kb/s, 25 tbr\r\n"
                   "  Stream #0:1: Audio: aac, 44100 Hz, stereo, 128 kb/s\r\n"
                   "Must supply at least one output file\r\n");
} // namespace

class TestBannerParser : public QObject {
    Q_OBJECT
private slots:
    void bannerValue_data();
    void bannerValue();
    void parse_data();
    void parse();
    void parseHdr_data();
    void parseHdr();
    void parseIgnoresUserLocale();
    void parseClearsRecord();
    void collectorJoinsReads();
};

void TestBannerParser::bannerValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("banner line") << kBanner << "bitrate:"
                                 << "880 kb/s";
    QTest::newRow("missing key") << kBanner << "Subtitle:"
                                 << "";
    QTest::newRow("case counts") << kBanner << "duration:"
                                 << "";
    QTest::newRow("one character skipped") << "a:xyz\r\n"
                                           << "a:"
                                           << "yz";
    QTest::newRow("first occurrence") << "v: one\r\nv: two\r\n"
                                      << "v:"
                                      << "one";
    QTest::newRow("last line without CR") << "x\r\nk: value"
                                          << "k:"
                                          << "";
    QTest::newRow("LF alone ends nothing") << "k: a\nb\r\n"
                                           << "k:"
                                           << "a\nb";
    QTest::newRow("key at the very end") << "abc k:"
                                         << "k:"
                                         << "";
    // The window is start + 100 characters long: a late key sees further than an early one.
    QTest::newRow("early key, far CR") << "k: " + QString(150, u'a') + "\r"
                                       << "k:"
                                       << "";
    QTest::newRow("late key, far CR") << QString(100, u'.') + "k: " + QString(150, u'a') + "\r"
                                      << "k:" << QString(150, u'a');
}

void TestBannerParser::bannerValue() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(GetBannerValue(text, key), value);
}

void TestBannerParser::parse_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("secs");
    QTest::addColumn<QString>("bitRate");
    QTest::addColumn<QStringList>("video"); // codec, size, bit rate, frame rate
    QTest::addColumn<QStringList>("audio"); // codec, sample rate, channels, bit rate

    QTest::newRow("encoder banner")
        << kBanner << "00:01:23.45"
        << "83.4"
        << "880 kb/s" << QStringList{"h264", "320x240", "750 kb/s", "25 tbr"}
        << QStringList{"aac", " 44100 Hz", " stereo", " 128 kb/s"};
    // A failed probe must not pass for a probed source of zero seconds.
    QTest::newRow("N/A") << "  Duration: N/A, start: 0.000000, bitrate: N/A\r\n"
                         << "N/A"
                         << ""
                         << "N/A" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    // The length as a player shows it, from the source's start: an MP4 or MKV counts its
    // "Duration:" from zero on the time line, a transport stream from its start already.
    QTest::newRow("MP4 starting at 10 s")
        << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/x/cut.mp4':\r\n"
           "  Duration: 00:00:14.00, start: 9.976009, bitrate: 103 kb/s\r\n"
        << "00:00:04.02"
        << "4.0"
        << "103 kb/s" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("MKV starting at 10 s")
        << "Input #0, matroska,webm, from '/x/cut.mkv':\r\n"
           "  Duration: 00:01:14.00, start: 10.000000, bitrate: 103 kb/s\r\n"
        << "00:01:04.00"
        << "64.0"
        << "103 kb/s" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("TS starting at 95000 s")
        << "Input #0, mpegts, from '/x/rec.ts':\r\n"
           "  Duration: 00:00:06.01, start: 95000.000000, bitrate: 791 kb/s\r\n"
        << "00:00:06.01"
        << "6.0"
        << "791 kb/s" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("MP4 whose start lies past its duration")
        << "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/x/frag.mp4':\r\n"
           "  Duration: 00:00:04.00, start: 10.000000, bitrate: 103 kb/s\r\n"
        << "00:00:04.00"
        << "4.0"
        << "103 kb/s" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("empty output") << ""
                                  << ""
                                  << ""
                                  << "" << QStringList{"", "", "", ""}
                                  << QStringList{"", "", "", ""};
    QTest::newRow("no file") << "/x/none.avi: No such file or directory\r\n"
                             << ""
                             << ""
                             << "" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("shows as 0.0")
        << "  Duration: 00:00:00.04, start: 0.000000, bitrate: 99 kb/s\r\n"
        << "00:00:00.04"
        << ""
        << "99 kb/s" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("no comma after duration")
        << "Duration: 00:00:10.00\r\n"
        << ""
        << "10.0"
        << "" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("past 99 hours")
        << "Duration: 100:00:01.00, start: 0\r\n"
        << "100:00:01.00"
        << "360001.0"
        << "" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("audio line last, no CR")
        << "Duration: 00:00:02.00, bitrate: 1 kb/s\r\nStream #0:1: Audio: aac, 8000 Hz, mono, 9 "
           "kb/s"
        << "00:00:02.00"
        << "2.0"
        << "1 kb/s" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("audio three parts")
        << "Audio: pcm_s16le, 8000 Hz, mono\r\n"
        << ""
        << ""
        << "" << QStringList{"", "", "", ""} << QStringList{"pcm_s16le", " 8000 Hz", " mono", ""};
    QTest::newRow("audio two parts")
        << "Audio: pcm_s16le, 8000 Hz\r\n"
        << ""
        << ""
        << "" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
    QTest::newRow("audio five parts")
        << "Audio:  mp3, 48000 Hz, stereo, fltp, 192 kb/s\r\n"
        << ""
        << ""
        << "" << QStringList{"", "", "", ""} << QStringList{"mp3", " 48000 Hz", " stereo", " fltp"};
    // The codec part holds an "x" too, and two parts hold "tb": the last match stays.
    QTest::newRow("x in codec, several tb")
        << "Video: mpeg4 (xvid / 0x64697678), yuv420p, 640x480 [SAR 1:1 DAR 4:3], 900 kb/s, "
           "25 tbr, 12800 tbn\r\n"
        << ""
        << ""
        << ""
        << QStringList{"mpeg4 (xvid / 0x64697678)", "640x480 [SAR 1:1 DAR 4:3]", "900 kb/s",
                       "12800 tbn"}
        << QStringList{"", "", "", ""};
    QTest::newRow("x only in codec")
        << "Video: xvid, yuv420p, 25 tbr\r\n"
        << ""
        << ""
        << "" << QStringList{"xvid", "xvid", "", "25 tbr"} << QStringList{"", "", "", ""};
    QTest::newRow("video two parts")
        << "Video: h264, 320x240\r\n"
        << ""
        << ""
        << "" << QStringList{"", "", "", ""} << QStringList{"", "", "", ""};
}

void TestBannerParser::parse() {
    QFETCH(QString, output);
    QFETCH(QString, duration);
    QFETCH(QString, secs);
    QFETCH(QString, bitRate);
    QFETCH(QStringList, video);
    QFETCH(QStringList, audio);

    MediaInfoRecord r;
    ParseMediaInfo(output, r);
    QCOMPARE(r.szDuration, duration);
    QCOMPARE(r.szDurationSecs, secs);
    QCOMPARE(r.HasDuration(), !secs.isEmpty());
    QCOMPARE(r.bProbeFailed, secs.isEmpty());
    QCOMPARE(r.szBitRate, bitRate);
    QCOMPARE((QStringList{r.szVideoCodec, r.szVideoSize, r.szVideoBitRate, r.szFrameRate}), video);
    QCOMPARE((QStringList{r.szAudioCodec, r.szSampleRate, r.szChannels, r.szAudioBitRate}), audio);
    QVERIFY(r.szInfoMark.isEmpty());
    QCOMPARE(WholeDurationSeconds(r), secs.isEmpty() ? 0 : int(secs.toFloat()));
}

// The encoder names HDR pictures and how their colours are shown in parts of their own,
// which fill no other slot.
void TestBannerParser::parseHdr_data() {
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("hdr");
    QTest::addColumn<QString>("colours");
    QTest::newRow("HLG") << "hevc, 1920x1080, 20000 kb/s, 29.97 fps, 29.97 tbr, HDR HLG"
                         << "HLG"
                         << "";
    QTest::newRow("PQ, with its colours")
        << "hevc, 3840x2160, 25 fps, 25 tbr, HDR PQ, colours bt2020 tv bt2020nc/bt2020/smpte2084"
        << "PQ"
        << "bt2020 tv bt2020nc/bt2020/smpte2084";
    QTest::newRow("SDR") << "h264, 1920x1080, 25 fps, 25 tbr"
                         << ""
                         << "";
    QTest::newRow("SDR, untagged")
        << "h264, 1920x1080, 25 fps, 25 tbr, colours bt709 tv unknown/unknown/unknown"
        << ""
        << "bt709 tv unknown/unknown/unknown";
    QTest::newRow("RGB") << "png, 320x240, 25 tbr, colours rgb"
                         << ""
                         << "rgb";
    QTest::newRow("HDR only in the codec's remark") << "h264 (HDR PQ), 1920x1080, 25 fps, 25 tbr"
                                                    << ""
                                                    << "";
}

void TestBannerParser::parseHdr() {
    QFETCH(QString, video);
    QFETCH(QString, hdr);
    QFETCH(QString, colours);
    MediaInfoRecord r;
    ParseMediaInfo("  Duration: 00:00:02.00, start: 0.000000, bitrate: 900 kb/s\r\n"
                   "  Stream #0:0: Video: " +
                       video + "\r\n",
                   r);
    QCOMPARE(r.szVideoHdr, hdr);
    QCOMPARE(r.szVideoColours, colours);
    QVERIFY(r.szVideoSize.startsWith(u'1') || r.szVideoSize.startsWith(u'3'));
    QVERIFY(r.szFrameRate.endsWith(QLatin1String("tbr")));
}

void TestBannerParser::parseIgnoresUserLocale() {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const char* c = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    MediaInfoRecord r;
    ParseMediaInfo(QStringLiteral("Duration: 00:00:12.34, start: 0\r\n"), r);
    QLocale::setDefault(before);
    if (c)
        std::setlocale(LC_NUMERIC, "C");
    QCOMPARE(r.szDurationSecs, QStringLiteral("12.3"));
}

void TestBannerParser::parseClearsRecord() {
    MediaInfoRecord r;
    ParseMediaInfo(kBanner, r);
    ParseMediaInfo(QString(), r);
    QVERIFY(r.szVideoCodec.isEmpty() && r.szAudioCodec.isEmpty() && r.szBitRate.isEmpty());
    QVERIFY(r.bProbeFailed && !r.HasDuration());
}

void TestBannerParser::collectorJoinsReads() {
    // One byte per read: every split of the stop text and of each multi-byte character.
    const QString banner = QStringLiteral("Input #0, from '/v/naïve 日本.mp4':\r\n") + kBanner;
    const QByteArray bytes = banner.toUtf8();
    ProbeOutputCollector c;
    qsizetype seenAt = -1;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (c.Append(bytes.sliced(i, 1)) && seenAt < 0)
            seenAt = i;
    QCOMPARE(c.Output(), banner);
    QCOMPARE(seenAt, bytes.indexOf("output file") + qsizetype(strlen("output file")) - 1);
}

QTEST_GUILESS_MAIN(TestBannerParser)
#include "tst_bannerparser.moc"
