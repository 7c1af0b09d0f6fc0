#include "NullConversionHost.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/MailSender.h"
#include "engine/QueuedConversionHost.h"
#include "ui/dialogs/UserErrorInfo.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <memory>

// The report as the main window shows it for the conversion worker.
struct ReportHost : NullConversionHost {
    int result = -1;
    void ShowErrorReport(const QString& command, const QString& output,
                         const QString& inputPath) override {
        result = UserErrorInfo::ShowModal(output, command, inputPath);
    }
};

// The mail goes to a stand-in xdg-email first on PATH that records its arguments.
class TestUserErrorInfo : public QObject {
    Q_OBJECT
    QTemporaryDir m_bin;
    QByteArray m_oldPath;

    QString LogPath() const { return m_bin.filePath(QStringLiteral("argv")); }
    QStringList RecordedArgs() const {
        QStringList args;
        for (const QByteArray& a : testsupport::ReadBytes(LogPath()).split('\0'))
            args << QString::fromUtf8(a);
        if (!args.isEmpty())
            args.removeLast();
        return args;
    }
    static QString Banner() {
        return QStringLiteral("Input #0, matroska, from '/in/clip.mkv':\r\n"
                              "  Duration: 00:00:10.00, start: 0.000000, bitrate: 800 kb/s\r\n");
    }

private slots:
    void initTestCase() {
        testsupport::UseTemporaryUserFolder();
        InitAppGlobals();
        g_strWindowTitle = g_strProductTitle;
        g_ConfigSet.m_strVersion = QStringLiteral("1.0");
        g_ConfigSet.m_LangIni.SetFile(QStringLiteral("English.ini"));
        QVERIFY(!LangText(QStringLiteral("@62")).isEmpty());
        QVERIFY(m_bin.isValid());
        const QString script = m_bin.filePath(QStringLiteral("xdg-email"));
        QVERIFY(testsupport::WriteScript(script, testsupport::MailRecorderScript()));
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", (m_bin.path() + QStringLiteral(":/usr/bin:/bin")).toLocal8Bit());
        qputenv("KESRA_TEST_MAIL_LOG", LogPath().toLocal8Bit());
    }
    void init() { QFile::remove(LogPath()); }
    void cleanupTestCase() { qputenv("PATH", m_oldPath); }

    void showsOutputAndLanguageTexts() {
        UserErrorInfo dlg;
        dlg.m_strOutput = Banner() + QStringLiteral("Unknown encoder 'x265'\r\n");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.m_wndOutput->toPlainText(),
                 QStringLiteral("Input #0, matroska, from '/in/clip.mkv':\n"
                                "  Duration: 00:00:10.00, start: 0.000000, bitrate: 800 kb/s\n"
                                "Unknown encoder 'x265'\n"));
        QVERIFY(!dlg.m_wndOutput->isReadOnly());
        QCOMPARE(dlg.m_btnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Conversion Error"));
        QCOMPARE(dlg.m_btnEmailTo->text(), QStringLiteral("Email To"));
        QCOMPARE(QApplication::focusWidget(), dlg.m_btnEmailTo);
        // Enter in the text box is a line break, not a button.
        dlg.m_wndOutput->setFocus();
        dlg.m_wndOutput->moveCursor(QTextCursor::End);
        QTest::keyClick(dlg.m_wndOutput, Qt::Key_Return);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.m_wndOutput->toPlainText().endsWith(QStringLiteral("'x265'\n\n")));
        // The template's layout: text box on top, the two buttons side by side at the right.
        QVERIFY(dlg.m_wndOutput->geometry().bottom() < dlg.m_btnEmailTo->geometry().top());
        QVERIFY(dlg.m_btnEmailTo->geometry().right() < dlg.m_btnCancel->geometry().left());
        QVERIFY(dlg.rect().contains(dlg.m_btnCancel->geometry()));
        // It opens at the template's size and no smaller, and grows to read a long output.
        QCOMPARE(dlg.minimumSize(), dlg.size());
        const QSize box = dlg.m_wndOutput->size();
        dlg.resize(dlg.size() * 2);
        QTRY_VERIFY(dlg.m_wndOutput->width() > box.width() * 3 / 2);
        QVERIFY(dlg.m_wndOutput->height() > box.height() * 3 / 2);
        QVERIFY(dlg.rect().contains(dlg.m_btnCancel->geometry()));
    }

    // A reason sentence that wraps over several lines is whole in view, under lines that
    // wrap too, and the box's first line is the start of a line of the output.
    void wrappedReasonWholeInView_data() {
        QTest::addColumn<int>("before");
        QTest::newRow("one line before it") << 1;
        QTest::newRow("many wrapped lines before it") << 40;
    }
    void wrappedReasonWholeInView() {
        QFETCH(int, before);
        const QString why = QStringLiteral("The encoder failed with exit status 1: ") +
                            QStringLiteral("Could not write header for output file #0 ").repeated(4);
        UserErrorInfo dlg;
        dlg.m_strOutput = Banner() +
                          QStringLiteral("[libx264 @ 0x55] width not divisible by 2 (321x241) "
                                         "while opening the video encoder stream\r\n")
                              .repeated(before) +
                          why + QStringLiteral("\r\n");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QPlainTextEdit* edit = dlg.m_wndOutput;
        QTextBlock reason = edit->document()->lastBlock().previous();
        QCOMPARE(reason.text(), why);
        QTRY_VERIFY(reason.lineCount() > 1);
        const QRect view = edit->viewport()->rect();
        QTextCursor first(reason), last(reason);
        last.movePosition(QTextCursor::EndOfBlock);
        QTRY_VERIFY(view.contains(edit->cursorRect(first)) && view.contains(edit->cursorRect(last)));
        QCOMPARE(edit->cursorForPosition(QPoint(2, 2)).positionInBlock(), 0);
        if (before > 1) // the output above it fills the box
            QVERIFY(edit->verticalScrollBar()->value() > 0);
    }

    // The reason of a failure is the encoder's last line: the report opens scrolled to it,
    // also when the output runs past the text box many times over.
    void opensAtTheEnd_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("fits") << 1;
        QTest::newRow("a few screens") << 60;
        QTest::newRow("cut in the middle") << 20000;
    }
    void opensAtTheEnd() {
        QFETCH(int, lines);
        const QString last = QStringLiteral("/out/clip_0.mp4: Read-only file system");
        UserErrorInfo dlg;
        dlg.m_strOutput =
            Banner() +
            QStringLiteral("frame=  25 fps=0.0 time=1.00 bitrate=9.9\r\n").repeated(lines) + last +
            QStringLiteral("\r\n");
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QPlainTextEdit* edit = dlg.m_wndOutput;
        const QScrollBar* bar = edit->verticalScrollBar();
        QTRY_COMPARE(bar->value(), bar->maximum());
        QCOMPARE(bar->maximum() > 0, lines > 1);
        // The last line is on screen.
        QTextCursor lastLine(edit->document()->lastBlock().previous());
        QCOMPARE(lastLine.block().text(), last);
        QVERIFY(edit->viewport()->rect().contains(edit->cursorRect(lastLine)));
        QCOMPARE(QApplication::focusWidget(), dlg.m_btnEmailTo);
    }

    void longOutputShowsHeadAndTail() {
        const QString progress = QStringLiteral("frame=  25 fps=0.0 time=1.00 bitrate=9.9\r\n");
        const QString error = QStringLiteral("Error writing trailer: No space left on device\r\n");
        const QString output = Banner() + progress.repeated(20000) + error;
        const QString shown = UserErrorInfo::ShownOutput(output);
        QVERIFY(shown.startsWith(QStringLiteral("Input #0, matroska")));
        QVERIFY(shown.endsWith(QStringLiteral("No space left on device\n")));
        QVERIFY(shown.contains(QStringLiteral("\n\u2026\nframe=")));
        QVERIFY(shown.size() <= UserErrorInfo::kShownHead + UserErrorInfo::kShownTail + 2);
        // Whole lines on both sides of the cut.
        const qsizetype cut = shown.indexOf(QStringLiteral("\u2026"));
        QVERIFY(shown.left(cut).endsWith(QStringLiteral("bitrate=9.9\n")));

        const QString oneLine = QStringLiteral("\u4e2d\U0001F600").repeated(40000);
        const QString shownLine = UserErrorInfo::ShownOutput(oneLine);
        QVERIFY(shownLine.contains(QStringLiteral("\u2026")));
        for (qsizetype i = 0; i < shownLine.size(); ++i)
            QCOMPARE(shownLine.at(i).isHighSurrogate(),
                     i + 1 < shownLine.size() && shownLine.at(i + 1).isLowSurrogate());

        const QString shortOutput = Banner() + error;
        QCOMPARE(UserErrorInfo::ShownOutput(shortOutput),
                 QString(shortOutput).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    void emailToSendsTheReport() {
        UserErrorInfo dlg;
        dlg.m_strInputPath = QStringLiteral("/in/%d%n clip.mkv");
        dlg.m_strCommand = QStringLiteral("/p/rovezovav -i \"/in/%d%n clip.mkv\" -y /out/a.mp4");
        dlg.m_strOutput = Banner() + QStringLiteral("Error while opening encoder\r\n");
        dlg.show();
        QTest::mouseClick(dlg.m_btnEmailTo, Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());

        const QString note = QStringLiteral("Command:") + dlg.m_strCommand +
                             QStringLiteral("\nReSult:") + dlg.m_strOutput;
        const QStringList args = RecordedArgs();
        QCOMPARE(args.size(), 8);
        QCOMPARE(args.mid(0, 2), QStringList({"--utf8", "--subject"}));
        QCOMPARE(args.at(2), QStringLiteral("Name:kesra-dod-adov-adedorova-Ver:1.0-Time:") +
                                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(args.mid(3, 2), QStringList({"--body", note}));
        QCOMPARE(args.at(5), QStringLiteral("--attach"));
        QVERIFY(IsMailReportFile(args.at(6)));
        QCOMPARE(QString::fromUtf8(testsupport::ReadBytes(args.at(6))), note);
        QCOMPARE(args.at(7), QStringLiteral("DravikStudio <support@kesrasoft.example>"));
    }

    void noMailProgram() {
        // Nothing to hand the report to: the user is told what to install, the report stays
        // open with the output, and no report file is left behind.
        QTemporaryDir tmp, emptyBin;
        const QByteArray oldTmp = qgetenv("TMPDIR"), path = qgetenv("PATH");
        qputenv("TMPDIR", tmp.path().toLocal8Bit());
        qputenv("PATH", emptyBin.path().toLocal8Bit());
        testsupport::MessageRecorder messages;
        UserErrorInfo dlg;
        dlg.m_strInputPath = QStringLiteral("/in/clip.mkv");
        dlg.m_strOutput = Banner();
        dlg.show();
        QTest::mouseClick(dlg.m_btnEmailTo, Qt::LeftButton);
        qputenv("PATH", path);
        oldTmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTmp);
        QCOMPARE(messages.texts, QStringList{LangText(QStringLiteral("@500"))});
        QCOMPARE(messages.captions, QStringList{g_strWindowTitle});
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.m_wndOutput->toPlainText().startsWith(QStringLiteral("Input #0")));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void closingWithoutMail() {
        UserErrorInfo noInput;
        noInput.m_strOutput = QStringLiteral("x");
        noInput.show();
        QTest::mouseClick(noInput.m_btnEmailTo, Qt::LeftButton);
        QCOMPARE(noInput.result(), int(QDialog::Accepted));
        QVERIFY(!QFile::exists(LogPath()));

        UserErrorInfo cancelled;
        cancelled.m_strInputPath = QStringLiteral("/in/clip.mkv");
        cancelled.show();
        QTest::mouseClick(cancelled.m_btnCancel, Qt::LeftButton);
        QCOMPARE(cancelled.result(), int(QDialog::Rejected));

        UserErrorInfo escaped;
        escaped.m_strInputPath = QStringLiteral("/in/clip.mkv");
        escaped.show();
        QTest::keyClick(&escaped, Qt::Key_Escape);
        QCOMPARE(escaped.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(LogPath()));
    }

    void showModalFromAnyThread_data() {
        QTest::addColumn<bool>("worker");
        QTest::newRow("gui thread") << false;
        QTest::newRow("worker thread") << true;
    }
    void showModalFromAnyThread() {
        QFETCH(bool, worker);
        std::atomic<bool> returned{false};
        bool sawModal = false, onGuiThread = false, callerWaiting = false;
        QString shownText;
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* dlg = qobject_cast<UserErrorInfo*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            closer.stop();
            sawModal = dlg->isModal();
            onGuiThread = dlg->thread() == qApp->thread();
            callerWaiting = !returned;
            shownText = dlg->m_wndOutput->toPlainText();
            QTest::mouseClick(dlg->m_btnCancel, Qt::LeftButton);
        });
        closer.start();

        // The worker reaches the GUI thread the one way it has, through the host.
        ReportHost report;
        QueuedConversionHost host(this, &report);
        int& result = report.result;
        auto show = [&] {
            host.ShowErrorReport(QStringLiteral("cmd"), QStringLiteral("out"),
                                 QStringLiteral("/in/clip.mkv"));
            returned = true;
        };
        if (worker) {
            std::unique_ptr<QThread> t(QThread::create(show));
            t->start();
            QTRY_VERIFY_WITH_TIMEOUT(t->isFinished(), 20000);
        } else {
            show();
        }
        QVERIFY(returned);
        QVERIFY(sawModal);
        QVERIFY(onGuiThread);
        QVERIFY(callerWaiting);
        QCOMPARE(shownText, QStringLiteral("out"));
        QCOMPARE(result, int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestUserErrorInfo)
#include "tst_usererrorinfo.moc"
