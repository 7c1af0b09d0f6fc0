#include "app/LangIni.h"
#include "platform/Folders.h"
#include "platform/PrivateProfile.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>

class TestLangIni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void emptyWithoutFile();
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
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/A.ini"), "[LANG]\n@1=A\n"));
    QVERIFY(testsupport::WriteBytes(m_program.filePath("Lang/B.ini"), "[LANG]\n@1=B\n"));
}

void TestLangIni::emptyWithoutFile() {
    CLangIni lang;
    QCOMPARE(lang.GetText("@5"), QString());
    lang.SetFile("English.ini");
    QCOMPARE(lang.GetText("@5"), QString("Convert"));
    lang.SetFile(QString());
    QCOMPARE(lang.GetFile(), QString());
    QCOMPARE(lang.GetText("@5"), QString());
    lang.SetFile("Missing.ini");
    QCOMPARE(lang.GetText("@5"), QString());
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
    QTest::newRow("missing key") << "@99"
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
