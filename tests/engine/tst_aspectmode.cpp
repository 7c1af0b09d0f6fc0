#include "engine/AspectMode.h"
#include "engine/ConversionRun.h"
#include "engine/OptionString.h"

#include <QtTest>

class TestAspectMode : public QObject {
    Q_OBJECT
private slots:
    void workedTable_data();
    void workedTable();
    void wholeOptions_data();
    void wholeOptions();
    void typedTitlesStayWhole_data();
    void typedTitlesStayWhole();
};

void TestAspectMode::workedTable_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("crop");
    const QString w = "1280x720", n = "720x576";
    QTest::newRow("wide 1") << w << "640x480" << 1 << "640x480 -aspect 1.333"
                            << "";
    QTest::newRow("wide 2") << w << "640x480" << 2 << "640x480 -aspect 1.333"
                            << " -cropleft 160 -cropright 160";
    for (int m : {3, 4, 5})
        QTest::addRow("wide %d", m)
            << w << "640x480" << m << "640x360 -aspect 1.333 -padtop 60 -padbottom 60"
            << "";
    QTest::newRow("wide 6") << w << "640x480" << 6 << "640x360 -aspect 1.333 -padbottom 120 "
                            << "";
    QTest::newRow("wide 7") << w << "640x480" << 7 << "640x360 -aspect 1.333 -padtop 120 "
                            << "";
    QTest::newRow("narrow 1") << n << "640x360" << 1 << "640x360 -aspect 1.778"
                              << "";
    QTest::newRow("narrow 2") << n << "640x360" << 2 << "640x360 -aspect 1.778"
                              << " -croptop 86 -cropbottom 84";
    for (int m : {3, 6, 7})
        QTest::addRow("narrow %d", m)
            << n << "640x360" << m << "450x360 -aspect 1.778 -padleft 96 -padright 94"
            << "";
    QTest::newRow("narrow 4") << n << "640x360" << 4 << "450x360 -aspect 1.778 -padright 190"
                              << "";
    QTest::newRow("narrow 5") << n << "640x360" << 5 << "450x360 -aspect 1.778 -padleft 190"
                              << "";
    QTest::newRow("odd bar split")
        << "720x480"
        << "640x480" << 3 << "640x426 -aspect 1.333 -padtop 28 -padbottom 26"
        << "";
    for (int m = 1; m <= 7; ++m)
        QTest::addRow("same ratio %d", m) << w << "640x360" << m << "640x360 -aspect 1.778"
                                          << "";
    QTest::newRow("bracketed remark") << "720x576 [SAR 16:15 DAR 4:3]"
                                      << "640x360" << 4 << "450x360 -aspect 1.778 -padright 190"
                                      << "";
}

void TestAspectMode::workedTable() {
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, mode);
    QFETCH(QString, size);
    QFETCH(QString, crop);
    const QString got = ApplyAspectMode(source, "-vcodec mpeg4 -s " + target + " -r 25", mode);
    QCOMPARE(got, " -vcodec mpeg4" + crop + " -s " + size + " -r 25");
}

void TestAspectMode::wholeOptions_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("options");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    const QString opts = "-vcodec mpeg4 -s 640x480 -r 25";
    QTest::newRow("mode 6 keeps its blank")
        << "1280x720" << opts << 6
        << " -vcodec mpeg4 -s 640x360 -aspect 1.333 -padbottom 120  -r 25";
    QTest::newRow("mode 0 unchanged") << "1280x720"
                                      << "  " + opts << 0 << "  " + opts;
    QTest::newRow("mode -1 unchanged") << "1280x720" << opts << -1 << opts;
    QTest::newRow("no -s") << "1280x720"
                           << "-vcodec mpeg4 -r 25" << 3 << "-vcodec mpeg4 -r 25";
    QTest::newRow("-s last") << "1280x720"
                             << "-r 25 -s" << 3 << "-r 25 -s";
    QTest::newRow("empty source") << "" << opts << 3 << opts;
    QTest::newRow("x first") << "x720" << opts << 3 << opts;
    QTest::newRow("ratio 100 processed")
        << "100x1"
        << "-a b -s 640x480" << 1 << " -a b -s 640x480 -aspect 1.333";
    QTest::newRow("ratio 101 refused") << "101x1" << opts << 1 << opts;
    QTest::newRow("zero source") << "0x0" << opts << 1 << opts;
    QTest::newRow("zero target height") << "1280x720"
                                        << "-s 640x0" << 1 << "-s 640x0";
    QTest::newRow("target without x") << "1280x720"
                                      << "-s 640" << 1 << "-s 640";
    QTest::newRow("crop without word before -s") << "1280x720"
                                                 << "-s 640x480" << 2 << "-s 640x480";
    QTest::newRow("last -s counts")
        << "1280x720"
        << "-s 320x240 -s 640x480" << 1 << " -s 320x240 -s 640x480 -aspect 1.333";
}

void TestAspectMode::wholeOptions() {
    QFETCH(QString, source);
    QFETCH(QString, options);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    QCOMPARE(ApplyAspectMode(source, options, mode), expected);
}

// A title typed in the grid is one quoted word: whatever it holds, the rewrite finds the
// profile's own size, keeps the title byte for byte, and the trim and level stay as set.
void TestAspectMode::typedTitlesStayWhole_data() {
    QTest::addColumn<QString>("title");
    QTest::newRow("-s") << "Trip -s 10x10";
    QTest::newRow("-t and -ss, leading dash") << "-t 1 -ss 9";
    QTest::newRow("quotes and backslash") << R"(say "hi" \ back)";
    QTest::newRow("two blanks, trailing blanks") << "two  blanks  ";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Größe 日本語 -s 1x1");
    QTest::newRow("names a codec") << "mpeg1video";
}

void TestAspectMode::typedTitlesStayWhole() {
    QFETCH(QString, title);
    const QString quoted = QuoteOptionValue(title);
    for (const QString& codec : {QStringLiteral("mpeg1video"), QStringLiteral("mpeg4")}) {
        const QString options =
            AppendTrimOptions(" -vcodec " + codec + " -s 352x288 -r 25 -title " + quoted, 2, 5);
        const QString got = ApplyAspectMode("320x240", options, 3);
        QCOMPARE(got, " -vcodec " + codec +
                          " -s 352x264 -aspect 1.222 -padtop 12 -padbottom 12 -r 25 -title " +
                          quoted + " -ss 2 -t 3");
        const ConvertCommand command =
            BuildConvertCommand("/p/", "/in/a.avi", got, LevelOption(got, {}, {}), "/o/b.mpg");
        QVERIFY(command.text.contains(" -title " + quoted + " -ss 2 -t 3 "));
        const QStringList& args = command.arguments;
        QCOMPARE(args.mid(args.indexOf("-title"), 6),
                 (QStringList{"-title", title, "-ss", "2", "-t", "3"}));
        QCOMPARE(args.count("-s"), 1);
        QCOMPARE(args.contains("-level"), codec != QLatin1String("mpeg1video"));
    }
}

QTEST_GUILESS_MAIN(TestAspectMode)
#include "tst_aspectmode.moc"
