// The shipped language files: encoding, section and every key the program asks for.
#include "TestSupport.h"
#include "platform/PrivateProfile.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QtTest>

using namespace platform;

namespace {

// Every key the program reads from [LANG].
QStringList ProgramKeys() {
    const QList<QPair<int, int>> ranges = {
        {5, 5},     {7, 7},     {9, 10},    {12, 14},   {16, 27},   {29, 30},   {32, 32},
        {34, 35},   {44, 44},   {48, 51},   {53, 54},   {58, 59},   {61, 80},   {88, 96},
        {99, 100},  {104, 110}, {117, 137}, {140, 141}, {146, 146}, {148, 150}, {153, 154},
        {156, 162}, {166, 172}, {250, 252}, {260, 266}, {270, 270}, {290, 290}, {300, 315},
        {440, 447}, {460, 461}, {400, 405}, {500, 510}, {520, 525}, {570, 571},
        {600, 619}};
    QStringList keys;
    for (const auto& [from, to] : ranges)
        for (int n = from; n <= to; ++n)
            keys << QStringLiteral("@%1").arg(n);
    return keys;
}

// How many "%s" the program substitutes into a text; every other text is shown as it is.
int ExpectedPlaceholders(const QString& key) {
    static const QHash<QString, int> counts = {
        {"@9", 1},   {"@104", 1}, {"@262", 1}, {"@270", 1}, {"@260", 2}, {"@261", 2},
        {"@263", 2}, {"@265", 2}, {"@266", 2}, {"@105", 2}, {"@300", 2}, {"@301", 2},
        {"@302", 3}, {"@303", 1}, {"@304", 2}, {"@305", 1}, {"@306", 1}, {"@307", 2},
        {"@308", 1}, {"@309", 2}, {"@310", 1}, {"@312", 1}, {"@313", 2}, {"@315", 1},
        {"@443", 1}, {"@444", 2}, {"@445", 1}, {"@447", 1}, {"@460", 2}, {"@461", 1},
        {"@501", 2}, {"@504", 1}, {"@505", 1}, {"@507", 2}, {"@404", 1}, {"@405", 1},
        {"@520", 2}, {"@521", 3}, {"@522", 3}, {"@523", 2}, {"@524", 1}, {"@600", 1},
        {"@618", 1}};
    return counts.value(key, 0);
}

} // namespace

class TestLangFiles : public QObject {
    Q_OBJECT
private slots:
    void files_data();
    void files();
};

void TestLangFiles::files_data() {
    QTest::addColumn<QString>("name");
    for (const char* n : {"English.ini", "SimplifiedChinese.ini", "Japanese.ini",
                          "TraditionalChinese.ini", "French.ini", "German.ini", "Spanish.ini"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

void TestLangFiles::files() {
    QFETCH(QString, name);
    const QString path = QStringLiteral(KESRA_SOURCE_DIR "res/Lang/") + name;
    const QByteArray bytes = testsupport::ReadBytes(path);

    // UTF-16LE with BOM, clean decoding, CRLF line ends only.
    QVERIFY2(bytes.startsWith("\xFF\xFE"), qPrintable(path));
    QCOMPARE(bytes.size() % 2, 0);
    QStringDecoder decode(QStringConverter::Utf16LE);
    const QString text = decode(bytes.mid(2));
    QVERIFY(!decode.hasError());
    QCOMPARE(text.count(u'\n'), text.count(QStringLiteral("\r\n")));
    QCOMPARE(text.count(u'\r'), text.count(QStringLiteral("\r\n")));

    QVERIFY(GetPrivateProfileSectionNames(path).contains(QStringLiteral("LANG")));

    // Exactly the program's keys, each once: a misspelt key would leave a text empty.
    const QStringList expected = ProgramKeys();
    QSet<QString> seen;
    for (const auto& [key, value] : GetPrivateProfileSection(QStringLiteral("LANG"), path)) {
        QVERIFY2(expected.contains(key), qPrintable(key + QStringLiteral(" is no program key")));
        QVERIFY2(!seen.contains(key.toLower()), qPrintable(key + QStringLiteral(" twice")));
        seen.insert(key.toLower());
    }

    for (const QString& key : expected) {
        // Read as the language table does, through its 250-character buffer.
        const QString shown =
            GetPrivateProfileString(QStringLiteral("LANG"), key, QString(), path, 250);
        const QString full = GetPrivateProfileString(QStringLiteral("LANG"), key, QString(), path);
        QVERIFY2(!shown.trimmed().isEmpty(), qPrintable(key + QStringLiteral(" is missing")));
        QVERIFY2(shown == full, qPrintable(key + QStringLiteral(" would be cut")));

        const int placeholders = ExpectedPlaceholders(key);
        QVERIFY2(full.count(QStringLiteral("%s")) == placeholders,
                 qPrintable(key + QStringLiteral(": wrong number of %s")));
        QVERIFY2(!QString(full).remove(QStringLiteral("%s")).contains(u'%'),
                 qPrintable(key + QStringLiteral(": stray % directive")));

        // At most one accelerator, and never a dangling "&".
        QVERIFY2(full.count(u'&') <= 1 && !full.endsWith(u'&'),
                 qPrintable(key + QStringLiteral(": bad accelerator")));
    }

    // The build lays the same file out in the program folder.
    QCOMPARE(testsupport::ReadBytes(QStringLiteral(KESRA_PROGRAM_DIR "Lang/") + name), bytes);
}

QTEST_GUILESS_MAIN(TestLangFiles)
#include "tst_langfiles.moc"
