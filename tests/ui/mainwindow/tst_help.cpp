/*
 * Checks the About box, the hyperlink widget, and the shell helpers and main-window commands that
 * hand URLs, folders and files to the desktop. initTestCase puts two scripts named xdg-open and
 * gdbus first on PATH; each run leaves one record file holding its program name and arguments, and
 * Calls reads these back, so each test compares exactly what was handed over. init clears the
 * records, resets the gdbus exit code to 0 and empties the captured message texts before every
 * test. A message box handler installed once answers OK and keeps each text. Tests that build a
 * main window keep it in m_dlg, which cleanup destroys.
 */
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"
#include "platform/Shell.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/HyperLink.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

// The About box, its link, and the commands that hand things to the desktop. Stand-ins for
// xdg-open and gdbus, first on PATH, record every argument vector they get.
class TestHelp : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void acceptedUrls_data();
    void acceptedUrls();
    void openUrlHandsOverEncodedForm();
    void openFolder();
    void revealFilesOverDBus();
    void revealFallsBackToFolders();

    void formatText_data();
    void formatText();
    void aboutTexts();
    void aboutFromMenu();
    void hyperLinkStates();
    void siteLinkOpensSiteUrl();

    void helpPage();
    void helpCommands();
    void feedback_data();
    void feedback();
    void openDir();
    void openDirCreateFails();
    void explore();
    void openConvertedFolder();

private:
    using Call = QStringList; // program name, then its arguments
    QList<Call> Calls() const;
    // Waits until `count` calls have been recorded (or a while passed) and returns them.
    QList<Call> WaitForCalls(int count, int ms = 5000) const;
    void ClearCalls() const;
    void SetGdbusExit(int code) const;
    void ShowAndWait(QWidget* w);

    // Holds both scripts, the record folder below it and the gdbus.exit file; the script finds
    // that file one level above the record folder.
    QTemporaryDir m_bin;
    QTemporaryDir m_dir;
    // Each script run leaves one file here. Calls reads this folder and ClearCalls empties it.
    QString m_strRecordDir;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    // Texts given to the message box handler since init, so a test can count the boxes a command
    // would have shown.
    QStringList m_messages;
};

void TestHelp::initTestCase() {
    testsupport::StartProgram();
    QVERIFY(m_bin.isValid() && m_dir.isValid());

    // Made before any script runs, because the script writes straight into it and has no fallback.
    m_strRecordDir = m_bin.filePath(QStringLiteral("calls"));
    QVERIFY(QDir().mkpath(m_strRecordDir));
    // Each call writes one file: its program name and arguments, each ended by a NUL byte.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "out=\"%1/$(date +%s%N)-$$\"\n"
                       "printf '%s\\0' \"$(basename \"$0\")\" \"$@\" > \"$out.tmp\" && mv "
                       "\"$out.tmp\" \"$out\"\n"
                       "code=0\n"
                       "[ \"$(basename \"$0\")\" = gdbus ] && [ -f \"%1/../gdbus.exit\" ] && "
                       "code=$(cat \"%1/../gdbus.exit\")\n"
                       "exit $code\n")
            .arg(m_strRecordDir);
    // Both names get the same script. It tells them apart by basename $0, and only gdbus reads an
    // exit code. Writing to .tmp and then renaming means a reader never sees a half-written
    // record.
    for (const char* name : {"xdg-open", "gdbus"}) {
        const QString path = m_bin.filePath(QString::fromLatin1(name));
        QVERIFY(testsupport::WriteScript(path, script.toUtf8()));
    }
    // Prepending the folder makes these scripts win the lookup. The two QCOMPAREs check that
    // Shell::ProgramPath resolves to them before any test relies on it.
    qputenv("PATH", (m_bin.path() + QLatin1Char(':')).toLocal8Bit() + qgetenv("PATH"));
    QCOMPARE(platform::Shell::ProgramPath(QStringLiteral("xdg-open")),
             m_bin.filePath(QStringLiteral("xdg-open")));
    QCOMPARE(platform::Shell::ProgramPath(QStringLiteral("gdbus")),
             m_bin.filePath(QStringLiteral("gdbus")));

    // Answers every box with OK at once, so commands that would show a modal box never block the
    // test.
    platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
        m_messages << text;
        return int(platform::IDOK);
    });
}

void TestHelp::init() {
    g_ConfigSet.SetLanguage(0);
    ClearCalls();
    SetGdbusExit(0);
    m_messages.clear();
}

void TestHelp::cleanup() {
    m_dlg.reset();
}

// Returns every finished record in file-name order. Example: the bytes "xdg-open\0url\0" lose the
// trailing NUL, so the split gives ["xdg-open", "url"] and no empty last part.
QList<TestHelp::Call> TestHelp::Calls() const {
    QList<Call> calls;
    QDir dir(m_strRecordDir);
    for (const QString& name : dir.entryList({QStringLiteral("*")}, QDir::Files, QDir::Name)) {
        // A .tmp file is a record still being written, so it is skipped until it is renamed.
        if (name.endsWith(QLatin1String(".tmp")))
            continue;
        QByteArray bytes = testsupport::ReadBytes(dir.filePath(name));
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        Call call;
        for (const QByteArray& part : bytes.split('\0'))
            call << QString::fromUtf8(part);
        calls << call;
    }
    return calls;
}

// Polls every 20 ms until `count` records exist or `ms` has passed. The extra wait lets unwanted
// calls land, and callers then compare the size to reject them. With count 0 the loop ends at
// once, so the 300 ms wait is the only window.
QList<TestHelp::Call> TestHelp::WaitForCalls(int count, int ms) const {
    QElapsedTimer timer;
    timer.start();
    while (Calls().size() < count && timer.elapsed() < ms)
        QTest::qWait(20);
    // A little longer, to see calls that should not be there.
    QTest::qWait(count == 0 ? 300 : 100);
    return Calls();
}

// Removes .tmp files too, so nothing from an earlier call can be renamed into a later test's
// records.
void TestHelp::ClearCalls() const {
    QDir dir(m_strRecordDir);
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// Written as plain text because the script reads the code with cat. When the code is nonzero,
// gdbus fails as though no file manager answered.
void TestHelp::SetGdbusExit(int code) const {
    testsupport::WriteBytes(m_bin.filePath(QStringLiteral("gdbus.exit")), QByteArray::number(code));
}

// Waits until the window is exposed, so synthetic clicks reach a mapped widget.
void TestHelp::ShowAndWait(QWidget* w) {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

// ---- platform::Shell --------------------------------------------------------------------------

void TestHelp::acceptedUrls_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("http") << "http://kesrasoft.example/" << true;
    QTest::newRow("https with query") << "https://kesrasoft.example/a?b=c#d" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://kesrasoft.example/" << true;
    QTest::newRow("mailto") << "mailto:support@kesrasoft.example" << true;
    QTest::newRow("mailto subject") << "mailto:a@b.example?subject=Hi" << true;
    QTest::newRow("file") << "file:///tmp/help/page.html" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("leading dash") << "--help" << false;
    QTest::newRow("leading dash url") << "-http://kesrasoft.example/" << false;
    QTest::newRow("leading blank") << " http://kesrasoft.example/" << false;
    QTest::newRow("http without host") << "http://" << false;
    QTest::newRow("blank in host") << "http://kesra soft.example/" << false;
    QTest::newRow("blank in path") << "https://kesrasoft.example/a b" << false;
    QTest::newRow("newline") << "https://kesrasoft.example/\n--help" << false;
    QTest::newRow("tab") << "mailto:a@b.example\t" << false;
    QTest::newRow("ftp") << "ftp://kesrasoft.example/" << false;
    QTest::newRow("data") << "data:text/html,<b>x</b>" << false;
    QTest::newRow("plain path") << "/usr/bin/xterm" << false;
    QTest::newRow("plain text") << "Kesra Soft" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("relative file") << "file:page.html" << false;
    QTest::newRow("remote file") << "file://otherhost/etc/passwd" << false;
    QTest::newRow("mailto attach") << "mailto:a@b.example?attach=/etc/passwd" << false;
    QTest::newRow("mailto dash") << "mailto:-a@b.example" << false;
    QTest::newRow("desktop scheme") << "x-scheme-handler:foo" << false;
}

// IsAcceptedUrl and OpenUrl must agree. A refused URL starts no program, which WaitForCalls(0)
// checks over its 300 ms window.
void TestHelp::acceptedUrls() {
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(platform::Shell::IsAcceptedUrl(url), accepted);
    QCOMPARE(platform::Shell::OpenUrl(url), accepted);
    const QList<Call> calls = WaitForCalls(accepted ? 1 : 0);
    QCOMPARE(calls.size(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(calls.first().value(0), QStringLiteral("xdg-open"));
}

// OpenUrl passes the URL in percent-encoded form: é becomes its UTF-8 bytes %C3%A9 and each double
// quote becomes %22.
void TestHelp::openUrlHandsOverEncodedForm() {
    QVERIFY(
        platform::Shell::OpenUrl(QStringLiteral("https://kesrasoft.example/caf\u00e9?q=\"x\"")));
    const QList<Call> calls = WaitForCalls(1);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first(),
             (Call{QStringLiteral("xdg-open"),
                   QStringLiteral("https://kesrasoft.example/caf%C3%A9?q=%22x%22")}));
}

// The folder name starts with "-" and contains shell characters. The working directory is switched
// so that the relative name resolves, and it is restored before any check, so a failed check
// cannot leave it changed.
void TestHelp::openFolder() {
    const QString name = QStringLiteral("-dash folder $HOME 'q' \"x\" é");
    QVERIFY(QDir(m_dir.path()).mkpath(name));
    const QString saved = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    const bool opened = platform::Shell::OpenFolder(name); // relative, starting with "-"
    QDir::setCurrent(saved);
    QVERIFY(opened);
    // A missing folder and an empty string both return false and start nothing, so only one call
    // may be recorded.
    QVERIFY(!platform::Shell::OpenFolder(m_dir.filePath(QStringLiteral("missing"))));
    QVERIFY(!platform::Shell::OpenFolder(QString()));
    const QList<Call> calls = WaitForCalls(1);
    QCOMPARE(calls.size(), 1);
    // The path handed over is absolute, so the argument begins with "/" and not with the folder's
    // leading dash.
    QCOMPARE(calls.first(),
             (Call{QStringLiteral("xdg-open"), QDir(m_dir.path()).absoluteFilePath(name)}));
}

// The list repeats `a` and contains a missing file. The handed-over arguments must still cover
// only a and b, each once, in that order.
void TestHelp::revealFilesOverDBus() {
    const QString a = m_dir.filePath(QStringLiteral("one/it's, a [clip] é.mp4"));
    const QString b = m_dir.filePath(QStringLiteral("two/b.mkv"));
    const QString missing = m_dir.filePath(QStringLiteral("two/missing.mkv"));
    QVERIFY(testsupport::WriteBytes(a, "x"));
    QVERIFY(testsupport::WriteBytes(b, "x"));
    QVERIFY(platform::Shell::RevealFiles({a, b, missing, a}));
    const QList<Call> calls = WaitForCalls(1);
    QCOMPARE(calls.size(), 1);
    const Call call = calls.first();
    QCOMPARE(call.value(0), QStringLiteral("gdbus"));
    QCOMPARE(call.mid(1), platform::Shell::ShowItemsArguments({a, b}));
    // The URI list is a D-Bus argument text: nothing in it may end a quoted string.
    const QString list = call.value(call.size() - 2);
    QCOMPARE(list,
             QStringLiteral("['%1', '%2']")
                 .arg(platform::Shell::EncodedFileUrl(a), platform::Shell::EncodedFileUrl(b)));
    // The pattern allows no quote, comma, bracket or blank, so no file name can close the quoted
    // string. The QUrl round trip then shows that the encoding loses nothing.
    static const QRegularExpression safe(QStringLiteral("^file://[A-Za-z0-9%._~/-]+$"));
    QVERIFY(safe.match(platform::Shell::EncodedFileUrl(a)).hasMatch());
    QCOMPARE(QUrl(platform::Shell::EncodedFileUrl(a)).toLocalFile(), a);
    // The first ten arguments after the program name are the fixed ShowItems call on the session
    // bus.
    QCOMPARE(call.mid(1, 10).join(u' '),
             QStringLiteral("call --session --timeout 10 --dest org.freedesktop.FileManager1 "
                            "--object-path /org/freedesktop/FileManager1 --method "
                            "org.freedesktop.FileManager1.ShowItems"));
}

void TestHelp::revealFallsBackToFolders() {
    // With gdbus failing, RevealFiles still returns true and falls back to opening each distinct
    // parent folder. a and b share fb1, so the expected total is 3: one gdbus call, then fb1 and
    // fb2.
    SetGdbusExit(1); // no file manager answers
    const QString a = m_dir.filePath(QStringLiteral("fb1/a.mp4"));
    const QString b = m_dir.filePath(QStringLiteral("fb1/b.mp4"));
    const QString c = m_dir.filePath(QStringLiteral("fb2/c.mp4"));
    for (const QString& f : {a, b, c})
        QVERIFY(testsupport::WriteBytes(f, "x"));
    QVERIFY(platform::Shell::RevealFiles({a, b, c}));
    const QList<Call> calls = WaitForCalls(3);
    QStringList folders;
    for (const Call& call : calls) {
        if (call.value(0) == QLatin1String("xdg-open"))
            folders << call.mid(1);
    }
    // Sorted so the check does not depend on the order in which the folders were opened.
    folders.sort();
    QCOMPARE(folders, (QStringList{m_dir.filePath(QStringLiteral("fb1")),
                                   m_dir.filePath(QStringLiteral("fb2"))}));
    QCOMPARE(calls.size(), 3); // one gdbus call, then each folder once

    // Only missing files: their folder, without asking the file manager.
    ClearCalls();
    // fb2 exists but the file does not, so only its folder is opened and gdbus is never run.
    QVERIFY(platform::Shell::RevealFile(m_dir.filePath(QStringLiteral("fb2/none.mp4"))));
    const QList<Call> again = WaitForCalls(1);
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first(),
             (Call{QStringLiteral("xdg-open"), m_dir.filePath(QStringLiteral("fb2"))}));
    // Nothing there at all: nothing to hand over.
    QVERIFY(!platform::Shell::RevealFile(m_dir.filePath(QStringLiteral("nowhere/x.mp4"))));
}

// ---- About box -------------------------------------------------------------------------------

void TestHelp::formatText_data() {
    // Only %s is replaced, left to right. Other specifiers stay unchanged, an inserted argument is
    // not scanned again, and a %s with no matching argument becomes empty.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one") << "About %s" << QStringList{"P"} << "About P";
    QTest::newRow("two in order") << "%s Version %s" << QStringList{"P", "1.2"} << "P Version 1.2";
    QTest::newRow("other specifiers stay") << "%d%n %% %s %x" << QStringList{"P"} << "%d%n %% P %x";
    QTest::newRow("argument not reformatted") << "%s-%s" << QStringList{"%s", "b"} << "%s-b";
    QTest::newRow("too few arguments") << "%s and %s" << QStringList{"a"} << "a and ";
    QTest::newRow("no placeholder") << "About" << QStringList{"P"} << "About";
}

void TestHelp::formatText() {
    QFETCH(QString, text);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(CAboutDlg::FormatText(text, args), expected);
}

void TestHelp::aboutTexts() {
    const QString savedVersion = g_ConfigSet.m_strVersion;
    // The version is read when the dialog is built, so it is restored right after construction.
    // Its %d%n %s must appear verbatim in the version text, which shows the version is not
    // formatted a second time.
    g_ConfigSet.m_strVersion = QStringLiteral("3.1 %d%n %s");
    CAboutDlg dlg;
    g_ConfigSet.m_strVersion = savedVersion;
    QCOMPARE(g_strProductTitle, QStringLiteral("Kesra DOD ADOV Adedorova"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("About Kesra DOD ADOV Adedorova"));
    QCOMPARE(dlg.m_strVersionText, QStringLiteral("Kesra DOD ADOV Adedorova Version 3.1 %d%n %s"));
    QCOMPARE(qobject_cast<QLabel*>(dlg.GetDlgItem(CAboutDlg::IDC_VERSION))->text(),
             dlg.m_strVersionText);
    QCOMPARE(qobject_cast<QPushButton*>(dlg.GetDlgItem(CAboutDlg::IDOK))->text(),
             QStringLiteral("OK"));
    QVERIFY(dlg.isModal());

    // Another language: the texts follow it.
    QVERIFY(g_ConfigSet.SetLanguage(5)); // German
    CAboutDlg german;
    // In another language the title is the translated format filled with the product title, not a
    // fixed string.
    QCOMPARE(german.windowTitle(),
             CAboutDlg::FormatText(LangText(QStringLiteral("@104")), {g_strProductTitle}));
    QVERIFY(german.windowTitle().contains(g_strProductTitle));
}

void TestHelp::aboutFromMenu() {
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    QString title;
    bool found = false;
    // trigger() runs the About box in a nested event loop. This zero-delay timer fires inside that
    // loop, takes the title and clicks OK. If no modal About box is up, `found` stays false.
    QTimer::singleShot(0, this, [&] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            found = true;
            title = about->windowTitle();
            QTest::mouseClick(about->GetDlgItem(CAboutDlg::IDOK), Qt::LeftButton);
        }
    });
    QVERIFY(m_dlg->FindMenuAction(CKesraSoftwareDlg::ID_ABOUT));
    m_dlg->FindMenuAction(CKesraSoftwareDlg::ID_ABOUT)->trigger();
    QVERIFY(found);
    QCOMPARE(title, QStringLiteral("About Kesra DOD ADOV Adedorova"));
    // After trigger() returns, the OK click must have closed the box and left no modal widget
    // behind.
    QVERIFY(!QApplication::activeModalWidget());
}

void TestHelp::hyperLinkStates() {
    QWidget host;
    auto* link = new CHyperLink(QStringLiteral("https://kesrasoft.example/"), &host);
    auto* refused = new CHyperLink(QString(), &host);
    link->move(10, 10);
    refused->move(10, 60);
    refused->SetTarget(QStringLiteral("javascript:alert(1)"));
    host.resize(300, 200);
    ShowAndWait(&host);
    // Moves the pointer away first, so hovering left over from the pointer's start position cannot
    // taint the colour checks.
    QTest::mouseMove(&host, QPoint(290, 190)); // the pointer away from both links
    QTRY_VERIFY(!link->IsHovering());

    // Without text the target shows; with text and no target the text is the target.
    QCOMPARE(refused->text(), QStringLiteral("javascript:alert(1)"));
    QCOMPARE(link->GetTarget(), QStringLiteral("https://kesrasoft.example/"));
    QCOMPARE(link->toolTip(), link->GetTarget());

    // Enter and leave events are sent directly, so the hover state changes at once without real
    // pointer motion.
    const auto enter = [](QWidget* w) {
        QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(w, &e);
    };
    const auto leave = [](QWidget* w) {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    };
    // Blue is the normal colour, red shows while hovering, and purple marks a link that has been
    // opened.
    const QColor blue(0, 0, 238), red(255, 0, 0), purple(85, 26, 139);

    // Mode -1: underlined only while hovering.
    QCOMPARE(link->CurrentColor(), blue);
    QVERIFY(!link->font().underline());
    enter(link);
    QCOMPARE(link->CurrentColor(), red);
    QVERIFY(link->font().underline());
    leave(link);
    QCOMPARE(link->CurrentColor(), blue);
    QVERIFY(!link->font().underline());

    // A click that opens: purple once the pointer has left.
    enter(link);
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(link->IsOpened());
    leave(link);
    QCOMPARE(link->CurrentColor(), purple);

    // Mode 1: always underlined, also after leaving.
    link->SetUnderlineMode(1);
    QVERIFY(link->font().underline());
    enter(link);
    leave(link);
    QVERIFY(link->font().underline());

    // A target the shell refuses: nothing runs, the link stays unopened.
    QTest::mouseClick(refused, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(!refused->IsOpened());
    QCOMPARE(refused->CurrentColor(), blue);

    // The refused link ran nothing, so the only recorded call is the first link's URL.
    const QList<Call> calls = WaitForCalls(1);
    QCOMPARE(calls, (QList<Call>{{QStringLiteral("xdg-open"),
                                  QStringLiteral("https://kesrasoft.example/")}}));
}

void TestHelp::siteLinkOpensSiteUrl() {
    // The site URL is read at construction, so it is restored at once. The dialog shows the site
    // link and hides the other link.
    const QString saved = g_ConfigSet.m_strSiteUrl;
    g_ConfigSet.m_strSiteUrl = QStringLiteral("https://kesrasoft.example/product");
    CAboutDlg dlg;
    g_ConfigSet.m_strSiteUrl = saved;
    ShowAndWait(&dlg);
    QCOMPARE(dlg.m_SiteLink->text(), QStringLiteral("Kesra Soft"));
    QVERIFY(dlg.m_SiteLink->isVisible());
    QVERIFY(dlg.m_HyperLink->isHidden());
    QTest::mouseClick(dlg.m_SiteLink, Qt::LeftButton, {}, QPoint(2, 2));
    const QList<Call> calls = WaitForCalls(1);
    QCOMPARE(calls, (QList<Call>{{QStringLiteral("xdg-open"),
                                  QStringLiteral("https://kesrasoft.example/product")}}));

    // No site address: the link's own text is no URL, so nothing opens.
    ClearCalls();
    g_ConfigSet.m_strSiteUrl.clear();
    CAboutDlg none;
    g_ConfigSet.m_strSiteUrl = saved;
    // The click handler is called directly. The link text alone is not an accepted URL, so
    // IsOpened stays false and no call appears.
    none.m_SiteLink->OnLinkClicked();
    QVERIFY(!none.m_SiteLink->IsOpened());
    QVERIFY(WaitForCalls(0).isEmpty());
}

// ---- Help, folder and mail commands ----------------------------------------------------------

void TestHelp::helpPage() {
    const QString page = CKesraSoftwareDlg::HelpPagePath();
    QCOMPARE(page, QStringLiteral(KESRA_PROGRAM_DIR "help/02-geting-help.html"));
    QVERIFY(QFileInfo(page).isFile());
    const QString html = QString::fromUtf8(testsupport::ReadBytes(page));
    QVERIFY(html.contains(QLatin1String("<title>")));
    // The page stands alone: no scripts, no outside pictures, styles or links.
    QVERIFY(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    // Matches src= or href= followed by a quoted value that does not start with '#'. Any match
    // fails the test, and the matched text becomes the message.
    static const QRegularExpression outside(QStringLiteral("(src|href)\\s*=\\s*[\"'](?!#)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QVERIFY2(!outside.match(html).hasMatch(), qPrintable(outside.match(html).captured()));
}

void TestHelp::helpCommands() {
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    ShowAndWait(m_dlg.get());
    m_dlg->OnInitDialog();
    const Call expected{
        QStringLiteral("xdg-open"),
        QUrl::fromLocalFile(CKesraSoftwareDlg::HelpPagePath()).toString(QUrl::FullyEncoded)};
    QVERIFY(expected.value(1).startsWith(QLatin1String("file:///")));

    QVERIFY(m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_HELP_CONTENTS));
    QCOMPARE(WaitForCalls(1), QList<Call>{expected});
    // Cleared between routes, so each WaitForCalls sees only its own call.
    ClearCalls();
    QVERIFY(m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_HELP));
    QCOMPARE(WaitForCalls(1), QList<Call>{expected});
    ClearCalls();
    // The help key.
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    QTest::keyClick(m_dlg.get(), Qt::Key_F1);
    QCOMPARE(WaitForCalls(1), QList<Call>{expected});
}

void TestHelp::feedback_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("url");
    const QString fallback = QStringLiteral("mailto:support@kesrasoft.example");
    QTest::newRow("shipped") << "support@kesrasoft.example" << fallback;
    QTest::newRow("own address") << "  help.desk+video@mail.kesra.example "
                                 << "mailto:help.desk+video@mail.kesra.example";
    QTest::newRow("with headers") << "a@b.example?attach=/etc/passwd" << fallback;
    QTest::newRow("two addresses") << "a@b.example,c@d.example" << fallback;
    QTest::newRow("blank inside") << "a b@c.example" << fallback;
    QTest::newRow("leading dash") << "-a@b.example" << fallback;
    QTest::newRow("no at") << "support" << fallback;
    QTest::newRow("empty") << "" << fallback;
}

void TestHelp::feedback() {
    QFETCH(QString, setting);
    QFETCH(QString, url);
    const QString ini = g_ConfigSet.m_strIniPath;
    // The old SUPPORTMAIL value is read first and written back before any comparison, so a failing
    // check cannot leave the ini file changed.
    const QString saved = platform::GetPrivateProfileString(
        QStringLiteral("SYSTEM"), QStringLiteral("SUPPORTMAIL"), QString(), ini);
    QVERIFY(platform::WritePrivateProfileString(QStringLiteral("SYSTEM"),
                                                QStringLiteral("SUPPORTMAIL"), setting, ini));
    // A single address, trimmed, becomes mailto: plus that address. Headers, several addresses,
    // blanks inside, a leading dash, a missing @ or an empty value all give the fallback address
    // instead.
    const QString built = CKesraSoftwareDlg::FeedbackUrl();
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_FEEDBACK);
    platform::WritePrivateProfileString(QStringLiteral("SYSTEM"), QStringLiteral("SUPPORTMAIL"),
                                        saved, ini);
    QCOMPARE(built, url);
    QCOMPARE(WaitForCalls(1), (QList<Call>{{QStringLiteral("xdg-open"), url}}));
}

void TestHelp::openDir() {
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->OnInitDialog();
    const QString savedDest = g_ConfigSet.GetSavedPath();
    // Three missing levels, one with a dollar sign and one starting with "-". OpenDir must create
    // all of them and pass the path through unchanged.
    const QString folder = m_dir.filePath(QStringLiteral("dest new/level $2/-three"));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("dest new"))));
    DestEdit(*m_dlg)->setText(folder);
    QVERIFY(m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_OPEN_DIR));
    QVERIFY(QFileInfo(folder).isDir()); // every missing level
    QCOMPARE(WaitForCalls(1), (QList<Call>{{QStringLiteral("xdg-open"), folder}}));
    QCOMPARE(g_ConfigSet.GetSavedPath(), savedDest); // not made the destination here
    QVERIFY(m_messages.isEmpty());

    // An existing folder opens as it is; an empty edit does nothing.
    ClearCalls();
    m_dlg->OnOpenDir();
    QCOMPARE(WaitForCalls(1).size(), 1);
    ClearCalls();
    // Text made only of blanks counts as empty: no folder is made, nothing is opened and no
    // message appears.
    DestEdit(*m_dlg)->setText(QStringLiteral("  "));
    m_dlg->OnOpenDir();
    QVERIFY(WaitForCalls(0).isEmpty());
    QVERIFY(m_messages.isEmpty());
}

void TestHelp::openDirCreateFails() {
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->OnInitDialog();
    const QString file = m_dir.filePath(QStringLiteral("plain-file"));
    QVERIFY(testsupport::WriteBytes(file, "x"));
    // No folder can be made below a plain file. The one message comes from the folder creation,
    // and no open call follows.
    DestEdit(*m_dlg)->setText(file + QStringLiteral("/below"));
    m_dlg->OnOpenDir();
    QCOMPARE(m_messages.size(), 1);     // the folder creation's own message
    QVERIFY(WaitForCalls(0).isEmpty()); // and nothing to open
}

void TestHelp::explore() {
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    const QString before = DestEdit(*m_dlg)->text();
    const QString picked = m_dir.filePath(QStringLiteral("picked folder"));
    QVERIFY(QDir().mkpath(picked));

    QString title;
    // Runs inside the file dialog's own event loop. Rejecting must leave the edit's text
    // unchanged, and the window title is checked against the language text.
    QTimer::singleShot(0, this, [&] {
        if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = fd->windowTitle();
            fd->reject();
        }
    });
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_EXPLORE);
    QCOMPARE(title, LangText(QStringLiteral("@108")));
    QCOMPARE(DestEdit(*m_dlg)->text(), before); // cancel changes nothing

    // This time the dialog is accepted with a folder chosen, and the edit must then show that
    // folder.
    QTimer::singleShot(0, this, [&] {
        if (auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            fd->setDirectory(m_dir.path());
            fd->selectFile(picked);
            static_cast<QDialog*>(fd)->accept();
        }
    });
    m_dlg->OnExplore();
    QCOMPARE(DestEdit(*m_dlg)->text(), picked);
}

void TestHelp::openConvertedFolder() {
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->OnInitDialog();
    QStringList outputs;
    for (int i = 0; i < 3; ++i) {
        const QString source = m_dir.filePath(QStringLiteral("src/clip %1.avi").arg(i));
        QVERIFY(testsupport::WriteBytes(source, "x"));
        QVERIFY(m_dlg->AddFile(source));
        outputs << m_dir.filePath(QStringLiteral("conv/it's %1.mp4").arg(i));
        QVERIFY(testsupport::WriteBytes(outputs.last(), "x"));
    }
    CListCtrlEx* list = TaskList(*m_dlg);
    QCOMPARE(list->GetItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        // Output paths are set straight in the task map, so each row points at a file that exists
        // without running a conversion.
        g_TaskMap.Change(static_cast<TaskId>(list->GetItemTaskId(row)),
                         [&](TaskRecord& t) { t.szOutputPath = outputs[row]; });
    }
    // Selects rows 0 and 2 only. A single gdbus request must carry both of their outputs, and row
    // 1 must be left out.
    for (int row = 0; row < 3; ++row)
        list->SetItemSelected(row, row != 1);
    QVERIFY(m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_OPEN_CONVERTED_FOLDER));
    const QList<Call> calls = WaitForCalls(1);
    QCOMPARE(calls.size(), 1); // one request for all selected rows
    QCOMPARE(calls.first().value(0), QStringLiteral("gdbus"));
    QCOMPARE(calls.first().mid(1), platform::Shell::ShowItemsArguments({outputs[0], outputs[2]}));

    // Nothing selected: nothing handed over.
    ClearCalls();
    // With no row selected the command hands nothing over.
    for (int row = 0; row < 3; ++row)
        list->SetItemSelected(row, false);
    m_dlg->OnOpenConvertedFolder();
    QVERIFY(WaitForCalls(0).isEmpty());
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
