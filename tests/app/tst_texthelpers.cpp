#include "app/TextHelpers.h"

#include <QtTest>
#include <cmath>

class TestTextHelpers : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void hms_data();
    void hms();
    void ansiToWide();
    void wideToOem();
    void streamDecoderKeepsSplitCharacter();
    void substitute_data();
    void substitute();
};

void TestTextHelpers::split_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<bool>("keepEmpty");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("trailing sep") << "a;b;"
                                  << ";" << false << QStringList{"a", "b", ""};
    QTest::newRow("empty dropped") << "a;;b"
                                   << ";" << false << QStringList{"a", "b"};
    QTest::newRow("empty kept") << "a;;b"
                                << ";" << true << QStringList{"a", "", "b"};
    QTest::newRow("empty text") << ""
                                << ";" << false << QStringList{""};
    QTest::newRow("left kept, right trimmed") << " a ; b "
                                              << ";" << false << QStringList{" a", " b"};
    QTest::newRow("no sep") << "abc  "
                            << ";" << false << QStringList{"abc"};
    QTest::newRow("quotes") << "\"/a b/c.avi\" \"/d.mp4\""
                            << "\"" << false << QStringList{"/a b/c.avi", "/d.mp4", ""};
    QTest::newRow("empty separator ends") << "a;b"
                                          << "" << false << QStringList{"a;b"};
}

void TestTextHelpers::split() {
    QFETCH(QString, text);
    QFETCH(QString, sep);
    QFETCH(bool, keepEmpty);
    QFETCH(QStringList, expected);
    QStringList out{"stale"};
    QCOMPARE(SplitString(text, out, sep, keepEmpty), int(expected.size()));
    QCOMPARE(out, expected);
}

void TestTextHelpers::hms_data() {
    QTest::addColumn<float>("in");
    QTest::addColumn<unsigned>("total");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("s");
    QTest::newRow("3723.5") << 3723.5f << 3723u << 1 << 2 << 3;
    QTest::newRow("0.9") << 0.9f << 0u << 0 << 0 << 0;
    QTest::newRow("day not wrapped") << 86400.f << 86400u << 24 << 0 << 0;
    QTest::newRow("negative") << -5.f << 0u << 0 << 0 << 0;
    QTest::newRow("nan") << std::nanf("") << 0u << 0 << 0 << 0;
    QTest::newRow("huge held") << 1e20f << 4294967295u << 1193046 << 28 << 15;
    QTest::newRow("infinite held") << INFINITY << 4294967295u << 1193046 << 28 << 15;
}

void TestTextHelpers::hms() {
    QFETCH(float, in);
    QFETCH(unsigned, total);
    QFETCH(int, h);
    QFETCH(int, m);
    QFETCH(int, s);
    unsigned t = 7;
    int hh = 7, mm = 7, ss = 7;
    QVERIFY(SecondsToHms(in, t, hh, mm, ss));
    QCOMPARE(t, total);
    QCOMPARE(hh, h);
    QCOMPARE(mm, m);
    QCOMPARE(ss, s);
}

void TestTextHelpers::ansiToWide() {
    char16_t out[16];
    std::fill(std::begin(out), std::end(out), u'x');
    QVERIFY(!AnsiToWide("0123456789", out, 10));
    QCOMPARE(out[0], u'x'); // untouched
    QVERIFY(AnsiToWide("0123456789", out, 11));
    QCOMPARE(QString::fromUtf16(out), QStringLiteral("0123456789"));
    QVERIFY(AnsiToWide("\xC3\xA9t\xC3\xA9", out, 4));
    QCOMPARE(QString::fromUtf16(out), QStringLiteral("été"));
}

void TestTextHelpers::wideToOem() {
    char out[8];
    std::fill(std::begin(out), std::end(out), 'x');
    QVERIFY(WideToOem(u"", out, 1));
    QCOMPARE(out[0], '\0');
    QVERIFY(!WideToOem(u"é", out, 2)); // two bytes plus the terminator
    QVERIFY(WideToOem(u"é", out, 3));
    QCOMPARE(QByteArray(out), QByteArray("\xC3\xA9"));
    const char16_t lone[] = {0xD800, 0};
    std::fill(std::begin(out), std::end(out), 'x');
    QVERIFY(!WideToOem(lone, out, 8)); // cannot be converted: no success without writing
    QCOMPARE(out[0], 'x');
}

void TestTextHelpers::streamDecoderKeepsSplitCharacter() {
    AnsiStreamDecoder d;
    const QByteArray s = "a\xE6\x97\xA5z";
    QString text = d.Decode(s.left(2));
    text += d.Decode(s.mid(2));
    QCOMPARE(text, QStringLiteral("a日z"));
}

void TestTextHelpers::substitute_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in order") << "%s Version %s" << QStringList{"App", "1.0"} << "App Version 1.0";
    QTest::newRow("other directives stay") << "%d%n %s %%" << QStringList{"x"} << "%d%n x %%";
    QTest::newRow("argument never rescanned") << "[%s]" << QStringList{"%s%d"} << "[%s%d]";
    QTest::newRow("missing argument empty") << "a%sb%sc" << QStringList{"1"} << "a1bc";
}

void TestTextHelpers::substitute() {
    QFETCH(QString, format);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(SubstituteText(format, args), expected);
}

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
