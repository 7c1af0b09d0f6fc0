#include "app/LangIni.h"
#include "platform/Folders.h"
#include "platform/PrivateProfile.h"

#include "TestSupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

class TestLangIni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void builtInEnglish_data();
    void builtInEnglish();
    void missingTextsAreLogged();
    void fileInProgramLangFolder();
    void text_data();
    void text();
    void switchWhileReading();

private:
    QTemporaryDir m_program;
};

void TestLangIni::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    QVERIFY(m_program.isValid());
    platform::Folders::SetProgramFolder(m_program.path());
    const QByteArray lang = "\xEF\xBB\xBF[LANG]\r\n"
                            "@5=Convert\r\n"
                            "@7 = \"  A conversion is running. Stop it?  \"\r\n"
                            "@9=" +
                            QByteArray(300, 'x') +
                            "\r\n"
                            "5=wrong section\r\n"
                            "[menu]\r\n"
                            "5=from menu\r\n"
                            "@6=never read\r\n";
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/English.ini"), lang));
    // Cut in the middle of the line of @13, as a full disk or a broken copy leaves it.
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/Cut.ini"),
                                    "[LANG]\r\n@5=Konvert\r\n@12=\r\n@13=Quel"));
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/A.ini"), "[LANG]\n@1=A\n"));
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/B.ini"), "[LANG]\n@1=B\n"));
}

// The shipped English text of a key, read from the source tree, not from the built-in copy.
static QString ShippedEnglish(const QString& key) {
    return platform::GetPrivateProfileString("LANG", key, QString(),
                                             KESRA_SOURCE_DIR "res/Lang/English.ini");
}

// Whatever the file lacks or leaves empty comes from the English copy built into the program.
void TestLangIni::builtInEnglish_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no file") << ""
                             << "@5" << ShippedEnglish("@5");
    QTest::newRow("missing file") << "Missing.ini"
                                  << "@117" << ShippedEnglish("@117");
    QTest::newRow("file lacks the key") << "English.ini"
                                        << "@117" << ShippedEnglish("@117");
    QTest::newRow("cut file: text before the cut") << "Cut.ini"
                                                   << "@5"
                                                   << "Konvert";
    QTest::newRow("cut file: empty text") << "Cut.ini"
                                          << "@12" << ShippedEnglish("@12");
    QTest::newRow("cut file: past the cut") << "Cut.ini"
                                            << "@136" << ShippedEnglish("@136");
    QTest::newRow("unknown key") << "Cut.ini"
                                 << "@299"
                                 << "";
    QTest::newRow("no @: menu section only") << ""
                                             << "117"
                                             << "";
}

void TestLangIni::builtInEnglish() {
    QFETCH(QString, file);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QVERIFY(!ShippedEnglish("@5").isEmpty());
    CLangIni lang;
    lang.SetFile(file);
    QCOMPARE(lang.GetText(key), expected);
}

void TestLangIni::missingTextsAreLogged() {
    // Once per file and run: a file of its own, that no other test has set.
    QVERIFY(QFile::copy(m_program.filePath("Lang/Cut.ini"), m_program.filePath("Lang/Cut2.ini")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cut2\\.ini ends inside a line"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Cut2\\.ini lacks \\d+ texts \\(@7 @9 @10 @12 @14 "));
    CLangIni lang;
    lang.SetFile("Cut2.ini");
    lang.SetFile("Cut2.ini"); // told once
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Gone\\.ini cannot be read"));
    lang.SetFile("Gone.ini");
}

void TestLangIni::fileInProgramLangFolder() {
    CLangIni lang;
    lang.SetFile("English.ini");
    QCOMPARE(lang.GetFile(), platform::Folders::ProgramFolder() + "Lang/English.ini");
}

void TestLangIni::text_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("@ key") << "@5"
                           << "Convert";
    QTest::newRow("missing key") << "@299"
                                 << "";
    QTest::newRow("no @: menu section") << "5"
                                        << "from menu";
    QTest::newRow("@ key never from menu") << "@6"
                                           << "";
    QTest::newRow("quoted, blanks trimmed") << "@7"
                                            << "A conversion is running. Stop it?";
    QTest::newRow("300 chars cut to 249") << "@9" << QString(249, u'x');
    QTest::newRow("empty key") << ""
                               << "";
}

void TestLangIni::text() {
    QFETCH(QString, key);
    QFETCH(QString, expected);
    CLangIni lang;
    lang.SetFile("English.ini");
    QCOMPARE(lang.GetText(key), expected);
}

// The GUI thread switches languages while the worker reads its messages.
void TestLangIni::switchWhileReading() {
    CLangIni lang;
    lang.SetFile("A.ini");
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            const QString t = lang.GetText("@1");
            if (t != "A" && t != "B")
                ++bad;
        }
        done = true;
    });
    for (int i = 0; !done; ++i)
        lang.SetFile(i % 2 ? "A.ini" : "B.ini");
    reader.join();
    QCOMPARE(bad.load(), 0);
}

QTEST_GUILESS_MAIN(TestLangIni)
#include "tst_langini.moc"
