#include "TestSupport.h"
#include "app/MailSender.h"
#include "platform/MessageBox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

// A stand-in xdg-email first on PATH: it records its arguments (each ended by a zero byte,
// since the body holds line feeds) and exits with the code the test chooses.
class TestMailSender : public QObject {
    Q_OBJECT
    QTemporaryDir m_bin;
    QTemporaryDir m_empty;
    QTemporaryDir m_work;
    QByteArray m_oldPath;
    QStringList m_messages;

    QString LogPath() const { return m_work.filePath(QStringLiteral("argv")); }
    QStringList RecordedArgs() const {
        QStringList args;
        for (const QByteArray& a : testsupport::ReadBytes(LogPath()).split('\0'))
            args << QString::fromUtf8(a);
        if (!args.isEmpty())
            args.removeLast(); // after the last terminator
        return args;
    }
    static void UsePath(const QString& dir) { qputenv("PATH", dir.toLocal8Bit()); }
    static MailRequest Request(const QString& attach) {
        MailRequest r;
        r.strSubject = QStringLiteral("Name:kesra-dod-adov-adedorova-Ver:1.0-Time:2026-12-10");
        r.strNoteText = QStringLiteral("Command:/p/rovezovav -i \"a b.mkv\"\nReSult:bad option");
        r.strRecipAddress = QStringLiteral("support@example.org");
        r.strRecipName = QStringLiteral("DravikStudio");
        r.strAttachPath = attach;
        return r;
    }
    static int SendOn(bool worker, const MailRequest& request) {
        if (!worker)
            return SendMailWithAttachment(request);
        int result = -1;
        std::unique_ptr<QThread> t(
            QThread::create([&] { result = SendMailWithAttachment(request); }));
        t->start();
        t->wait();
        return result;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_bin.isValid() && m_empty.isValid() && m_work.isValid());
        const QString script = m_bin.filePath(QStringLiteral("xdg-email"));
        QVERIFY(testsupport::WriteScript(script, testsupport::MailRecorderScript()));
        m_oldPath = qgetenv("PATH");
        qputenv("KESRA_TEST_MAIL_LOG", LogPath().toLocal8Bit());
        platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
            m_messages << text;
            return int(platform::IDOK);
        });
    }
    void init() {
        // The stand-in's own sleep and printf come from the system folders.
        UsePath(m_bin.path() + QStringLiteral(":/usr/bin:/bin"));
        qunsetenv("KESRA_TEST_MAIL_EXIT");
        qunsetenv("KESRA_TEST_MAIL_SLEEP");
        SetMailWaitLimit(20000);
        m_messages.clear();
        QFile::remove(LogPath());
    }
    void cleanupTestCase() {
        qputenv("PATH", m_oldPath);
        platform::SetMessageBoxHandler({});
    }

    void reportFileIsPrivateAndExact() {
        const QString text = QStringLiteral("Command:x\nReSult:\u4e2d\u6587 %d%n\r\nend");
        const QString path = WriteMailReportFile(text);
        QVERIFY(!path.isEmpty());
        QVERIFY(IsMailReportFile(path));
        QCOMPARE(QString::fromUtf8(testsupport::ReadBytes(path)), text);
        const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(QFileInfo(path).permissions() & others, QFile::Permissions());
        const QFileInfo dir(QFileInfo(path).absolutePath());
        QCOMPARE(dir.permissions() & others, QFile::Permissions());
        QVERIFY(dir.absolutePath().startsWith(QDir::tempPath()));
        QVERIFY(WriteMailReportFile(text) != path);
        QVERIFY(!IsMailReportFile(m_work.filePath(QStringLiteral("other.txt"))));
    }

    void handOffArguments_data() {
        QTest::addColumn<bool>("worker");
        QTest::newRow("gui thread") << false;
        QTest::newRow("worker thread") << true;
    }
    void handOffArguments() {
        QFETCH(bool, worker);
        const QString report = WriteMailReportFile(QStringLiteral("full report"));
        const MailRequest r = Request(report);
        QCOMPARE(SendOn(worker, r), int(MAIL_ASKED));
        QCOMPARE(RecordedArgs(),
                 QStringList({"--utf8", "--subject", r.strSubject, "--body", r.strNoteText,
                              "--attach", report, "DravikStudio <support@example.org>"}));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(QFile::exists(report)); // the mail program may read it later
    }

    void recipientAndEmptyParts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("recipient"); // empty: left out
        QTest::newRow("name") << "DravikStudio"
                              << "s@x.org"
                              << "DravikStudio <s@x.org>";
        QTest::newRow("no name") << ""
                                 << " s@x.org "
                                 << "s@x.org";
        QTest::newRow("name that needs quoting") << "A <b>, \"c\""
                                                 << "s@x.org"
                                                 << "s@x.org";
        QTest::newRow("name like an option") << "-x"
                                             << "s@x.org"
                                             << "s@x.org";
        QTest::newRow("address like an option") << "N"
                                                << "-s@x.org"
                                                << "";
        QTest::newRow("no address") << "N"
                                    << ""
                                    << "";
        QTest::newRow("two addresses") << "N"
                                       << "a@x.org b@x.org"
                                       << "";
    }
    void recipientAndEmptyParts() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, recipient);
        MailRequest r;
        r.strRecipName = name;
        r.strRecipAddress = address;
        QStringList expected{"--utf8"};
        if (!recipient.isEmpty())
            expected << recipient;
        // xdg-email refuses empty texts, so empty parts are left out.
        QCOMPARE(MailArguments(r), expected);
    }

    void textsStayText() {
        QCOMPARE(FormatMailText(QStringLiteral("Command:%s\nReSult:%s"),
                                {QStringLiteral("/in/%d%n%s.mkv"), QString()}),
                 QStringLiteral("Command:/in/%d%n%s.mkv\nReSult:"));
        QCOMPARE(FormatMailText(QStringLiteral("Name:%s-Ver:%s-Time:%s"), {"k", "1.0"}),
                 QStringLiteral("Name:k-Ver:1.0-Time:"));
        QCOMPARE(FormatMailText(QStringLiteral("100%% %x"), {"a"}), QStringLiteral("100%% %x"));

        MailRequest r = Request(QString());
        r.strNoteText = QStringLiteral("Command:/in/%d%n.mkv\n");
        r.strSubject = QStringLiteral("a\r\nBcc: x@y.org");
        QCOMPARE(SendMailWithAttachment(r), int(MAIL_ASKED));
        const QStringList args = RecordedArgs();
        QCOMPARE(args.value(2), QStringLiteral("a  Bcc: x@y.org")); // one header line
        QCOMPARE(args.value(4), r.strNoteText);
        QVERIFY(!args.contains(QStringLiteral("--attach")));
    }

    void cutText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("limit");
        const QString ascii = QStringLiteral("frame=  1 fps=0.0 q=0.0 size=0kB time=00:00:01\n");
        QTest::newRow("fits") << ascii << MailEncodedSize(ascii);
        QTest::newRow("console output") << ascii.repeated(20000) << kMailBodyLimit;
        QTest::newRow("wide text")
            << QStringLiteral("\u4e2d\U0001F600x").repeated(30000) << qsizetype(1000);
        QTest::newRow("tiny limit") << ascii.repeated(10) << qsizetype(10);
    }
    void cutText() {
        QFETCH(QString, text);
        QFETCH(qsizetype, limit);
        const QString cut = CutMailText(text, limit);
        if (MailEncodedSize(text) <= limit) {
            QCOMPARE(cut, text);
            return;
        }
        const QString open = QStringLiteral("\n[... ");
        const QString close = QStringLiteral(" characters left out ...]\n");
        const qsizetype at = cut.indexOf(open);
        QVERIFY(at >= 0);
        const qsizetype end = cut.indexOf(close, at);
        QVERIFY(end > at);
        const qsizetype tail = cut.size() - end - close.size();
        const qsizetype leftOut = cut.mid(at + open.size(), end - at - open.size()).toLongLong();
        QCOMPARE(at + leftOut + tail, text.size());
        QVERIFY(text.startsWith(cut.left(at)));
        QVERIFY(text.endsWith(cut.right(tail)));
        if (limit >= 1000) {
            QVERIFY(MailEncodedSize(cut) <= limit);
            QVERIFY(tail > 0);
        }
        for (qsizetype i = 0; i < cut.size(); ++i) // no half of a surrogate pair
            if (cut.at(i).isHighSurrogate())
                QVERIFY(i + 1 < cut.size() && cut.at(i + 1).isLowSurrogate());
    }

    void longBodyIsCutOnTheWay() {
        MailRequest r = Request(QString());
        r.strNoteText = QStringLiteral("Command:x\nReSult:") +
                        QStringLiteral("frame= 9 time=1 bitrate=2\n").repeated(30000) +
                        QStringLiteral("Error while opening encoder");
        QCOMPARE(SendMailWithAttachment(r), int(MAIL_ASKED));
        const QString body = RecordedArgs().value(4);
        QVERIFY(body.contains(QStringLiteral("characters left out")));
        QVERIFY(body.startsWith(QStringLiteral("Command:x\nReSult:frame= 9")));
        QVERIFY(body.endsWith(QStringLiteral("Error while opening encoder")));
        QVERIFY(MailEncodedSize(body) <= kMailBodyLimit);
    }

    void missingProgramShowsNothing() {
        UsePath(m_empty.path());
        const QString report = WriteMailReportFile(QStringLiteral("r"));
        QCOMPARE(SendMailWithAttachment(Request(report)), int(MAIL_PROGRAM_MISSING));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(QFile::exists(report));
        QVERIFY(!QFile::exists(LogPath()));
    }

    void failedSend_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("ownReport");
        QTest::addColumn<bool>("worker");
        QTest::newRow("refused, own report") << 4 << true << false;
        QTest::newRow("refused on worker, own report") << 4 << true << true;
        QTest::newRow("no mail program, own report") << 3 << true << false;
        QTest::newRow("refused, a file of the user") << 4 << false << false;
        QTest::newRow("sent, own report") << 0 << true << false;
    }
    void failedSend() {
        QFETCH(int, exitCode);
        QFETCH(bool, ownReport);
        QFETCH(bool, worker);
        qputenv("KESRA_TEST_MAIL_EXIT", QByteArray::number(exitCode));
        QString attach = m_work.filePath(QStringLiteral("clip.mkv"));
        QVERIFY(testsupport::WriteBytes(attach, "video"));
        if (ownReport)
            attach = WriteMailReportFile(QStringLiteral("report"));
        QCOMPARE(SendOn(worker, Request(attach)), int(MAIL_ASKED));
        QCOMPARE(RecordedArgs().value(6), attach);
        if (exitCode == 0) {
            QVERIFY(m_messages.isEmpty());
            QVERIFY(QFile::exists(attach));
            return;
        }
        QCOMPARE(m_messages, QStringList{QStringLiteral("Send Mail failed to send message.")});
        QCOMPARE(QFile::exists(attach), !ownReport);
        QVERIFY(QFile::exists(m_work.filePath(QStringLiteral("clip.mkv"))));
        if (ownReport) {
            QVERIFY(!IsMailReportFile(attach));
            QVERIFY(!QFileInfo::exists(QFileInfo(attach).absolutePath()));
        }
    }

    void mailProgramInForeground() {
        qputenv("KESRA_TEST_MAIL_SLEEP", "2");
        qputenv("KESRA_TEST_MAIL_EXIT", "4"); // a late answer is no longer judged
        SetMailWaitLimit(200);
        const QString report = WriteMailReportFile(QStringLiteral("r"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(SendMailWithAttachment(Request(report)), int(MAIL_ASKED));
        QVERIFY(clock.elapsed() < 1500);
        QVERIFY(m_messages.isEmpty());
        QTest::qWait(2500); // let it end and be reaped
        QVERIFY(m_messages.isEmpty());
        QVERIFY(QFile::exists(report));
    }

    void copyAttachmentCopiesNothing() {
        const QString target = m_work.filePath(QStringLiteral("copy.mkv"));
        QVERIFY(CopyAttachment(m_work.filePath(QStringLiteral("clip.mkv")), target));
        QVERIFY(!QFile::exists(target));
    }
};

QTEST_GUILESS_MAIN(TestMailSender)
#include "tst_mailsender.moc"
