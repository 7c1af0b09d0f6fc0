// Converting from the main window with the real encoder: Convert All, Convert Selected, Stop,
// a failed row and its error report, and closing during a run.
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TaskStoreAccess.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/PartialOutput.h"
#include "engine/TaskStore.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"
#include "ui/dialogs/UserErrorInfo.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRunTimeoutMs = 180000;

struct Probed {
    QString codec;
    int width = 0;
    int height = 0;
    double duration = -1;
};

// What ffprobe (next to the ffmpeg the clips come from) says of a file's first video stream.
Probed FfProbe(const QString& path) {
    const QString ffprobe =
        QFileInfo(QStringLiteral(KESRA_FFMPEG)).absoluteDir().filePath(QStringLiteral("ffprobe"));
    QProcess p;
    p.start(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                      "stream=codec_name,width,height:format=duration", "-of",
                      "default=noprint_wrappers=1", path});
    p.waitForFinished(30000);
    Probed r;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
        const QString key = line.section(u'=', 0, 0).trimmed();
        const QString value = line.section(u'=', 1).trimmed();
        if (key == QLatin1String("codec_name"))
            r.codec = value;
        else if (key == QLatin1String("width"))
            r.width = value.toInt();
        else if (key == QLatin1String("height"))
            r.height = value.toInt();
        else if (key == QLatin1String("duration"))
            r.duration = value.toDouble();
    }
    return r;
}

struct Report {
    QString output, command, input;
};

// The last line of an error report: why the row failed.
QString LastLine(const QString& output) {
    const QStringList lines =
        output.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

} // namespace

class TestConvert : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void convertAll();
    void trimmedRow();
    void convertSelected();
    void stopAndSecondConvert();
    void removeWaitsForTheRun();
    void failedRowReport();
    void cutDownloadFails();
    void outputNameTakenMeanwhile();
    void unmakeableDestination();
    void nameNotUtf8Converts();
    void closeDuringRun();

private:
    void AddRows(const QStringList& paths);
    TaskPtr TaskOfRow(int row) const;
    QString Status(int row) const { return TaskList(*m_dlg)->GetItemText(row, 3); }
    bool WaitRunEnd() {
        return QTest::qWaitFor([this] { return !m_dlg->IsConverting(); }, kRunTimeoutMs);
    }

    QTemporaryDir m_dir;
    QString m_out;
    QString m_clip[3];
    QString m_trimSource;
    QString m_long;
    QString m_noVideo;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    QList<int> m_overall;
    QStringList m_messages;
    int m_answer = platform::IDOK;
    QList<Report> m_reports;
    QTimer m_reportWatch;
    int m_outCount = 0;
};

void TestConvert::initTestCase() {
    testsupport::StartProgram();
    g_ConfigSet.SetLanguage(0);
    QVERIFY(m_dir.isValid());
    const QString src = m_dir.filePath(QStringLiteral("src/"));
    QVERIFY(QDir().mkpath(src));
    const double seconds[3] = {2.0, 3.0, 2.0};
    const char* names[3] = {"one.avi", "two clip.avi", "-three.avi"};
    for (int i = 0; i < 3; ++i) {
        m_clip[i] = src + QLatin1String(names[i]);
        QVERIFY(testsupport::MakeClip(m_clip[i], seconds[i]));
    }
    m_trimSource = src + QStringLiteral("trim.avi");
    QVERIFY(testsupport::MakeClip(m_trimSource, 6.0));
    // Long enough that H.264 at this size takes many seconds, made quickly.
    m_long = src + QStringLiteral("long.avi");
    QVERIFY(testsupport::MakeClip(m_long, 60.0, QStringLiteral("1280x720"),
                                  {"-c:v", "mpeg4", "-q:v", "20"}));
    m_noVideo = src + QStringLiteral("novideo.avi");
    QVERIFY(testsupport::WriteBytes(m_noVideo, QByteArray(50000, 'x')));

    platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
        m_messages << text;
        return m_answer;
    });
    // The error report is the real dialog: read what it shows, then close it as the user would.
    m_reportWatch.setInterval(20);
    connect(&m_reportWatch, &QTimer::timeout, this, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* report = qobject_cast<UserErrorInfo*>(w);
            if (report && report->isVisible()) {
                m_reports.append(
                    {report->m_strOutput, report->m_strCommand, report->m_strInputPath});
                report->reject();
            }
        }
    });
    m_reportWatch.start();
}

void TestConvert::init() {
    g_CommandLineFiles.clear();
    m_out = m_dir.filePath(QStringLiteral("out%1/").arg(++m_outCount));
    g_ConfigSet.SetSavedPath(m_out);
    m_messages.clear();
    m_reports.clear();
    m_answer = platform::IDOK;
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    m_overall.clear();
    connect(OverallProgress(*m_dlg), &QProgressBar::valueChanged, this,
            [this](int v) { m_overall.append(v); });
}

void TestConvert::cleanup() {
    m_dlg.reset();
    const QStringList left = testsupport::LeftoverProcesses(m_dir.path());
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}

void TestConvert::AddRows(const QStringList& paths) {
    m_dlg->AddFiles(paths);
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), paths.size());
}

TaskPtr TestConvert::TaskOfRow(int row) const {
    return RawMap().Lookup(TaskId(TaskList(*m_dlg)->GetItemTaskId(row)));
}

// Three clips through Convert All: three valid files, rows grey and "Completed", the overall
// bar up to 100 and back to 0, the buttons enabled throughout.
void TestConvert::convertAll() {
    AddRows({m_clip[0], m_clip[1], m_clip[2]});
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_CONVERT_ALL);
    QVERIFY(m_dlg->IsConverting());
    for (int id : {CKesraSoftwareDlg::IDC_CONVERT_ALL, CKesraSoftwareDlg::IDC_CONVERT_SELECTED,
                   CKesraSoftwareDlg::IDC_STOP_CONVERT})
        QVERIFY(m_dlg->GetDlgItem(id)->isEnabled());
    QVERIFY(WaitRunEnd());

    QCOMPARE(m_messages, QStringList());
    QCOMPARE(m_reports.size(), 0);
    const double durations[3] = {2.0, 3.0, 2.0};
    const QString names[3] = {"one.mp4", "two clip.mp4", "-three.mp4"};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(Status(row), QStringLiteral("Completed"));
        QCOMPARE(TaskList(*m_dlg)->GetItemTextColor(row), 0x808080);
        const QString output = TaskList(*m_dlg)->GetItemText(row, 4);
        QCOMPARE(output, m_out + names[row]);
        const Probed p = FfProbe(output);
        QCOMPARE(p.codec, QStringLiteral("h264"));
        QCOMPARE(p.width, 320);
        QCOMPARE(p.height, 240);
        QVERIFY2(qAbs(p.duration - durations[row]) <= 0.2, qPrintable(QString::number(p.duration)));
    }
    QVERIFY2(m_overall.contains(100), qPrintable(QString::number(m_overall.size())));
    QCOMPARE(m_overall.last(), 0);
    QCOMPARE(OverallProgress(*m_dlg)->value(), 0);
    QVERIFY(!TaskList(*m_dlg)->IsProgressVisible());
    // The last row's message, on one line.
    QCOMPARE(m_dlg->GetPaneText(0),
             QStringLiteral("Converted  to \"%1\" ok!").arg(m_out + names[2]));
}

// A trimmed row lasts its trimmed time.
void TestConvert::trimmedRow() {
    AddRows({m_trimSource});
    {
        TaskPtr task = TaskOfRow(0);
        QVERIFY(task);
        RawMap().Held(*task, [](TaskRecord& t) {
            t.nStartTime = 1;
            t.nStopTime = 4;
            t.nTrimDuration = 3;
        });
    }
    m_dlg->OnConvertAll();
    QVERIFY(WaitRunEnd());
    QCOMPARE(Status(0), QStringLiteral("Completed"));
    const Probed p = FfProbe(TaskList(*m_dlg)->GetItemText(0, 4));
    QVERIFY2(qAbs(p.duration - 3.0) <= 0.2, qPrintable(QString::number(p.duration)));
}

// Only the selected rows; with none selected, row 0.
void TestConvert::convertSelected() {
    AddRows({m_clip[0], m_clip[1], m_clip[2]});
    TaskList(*m_dlg)->clearSelection();
    TaskList(*m_dlg)->SetItemSelected(1, true);
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_CONVERT_SELECTED);
    QVERIFY(WaitRunEnd());
    QCOMPARE(Status(0), QString());
    QCOMPARE(Status(1), QStringLiteral("Completed"));
    QCOMPARE(Status(2), QString());
    QCOMPARE(QDir(m_out).entryList(QDir::Files), QStringList{"two clip.mp4"});

    TaskList(*m_dlg)->clearSelection();
    m_dlg->OnConvertSelected();
    QVERIFY(TaskList(*m_dlg)->IsItemSelected(0));
    QVERIFY(WaitRunEnd());
    QCOMPARE(Status(0), QStringLiteral("Completed"));
    QCOMPARE(Status(2), QString());
    QCOMPARE(QDir(m_out).entryList(QDir::Files).size(), 2);
    QCOMPARE(m_messages, QStringList());
}

// A Convert during a run changes nothing, not even after a stop request; Stop ends the long
// row as "Stoped" with no output and no encoder left, and the next row never starts.
void TestConvert::stopAndSecondConvert() {
    AddRows({m_long, m_clip[0]});
    m_dlg->OnConvertAll();
    ConversionRun* run = m_dlg->Conversion();
    QVERIFY(run->IsConverting());
    const QString output = m_out + QStringLiteral("long.mp4");
    // The encoder writes a partial file; the output's name comes with the row's end only.
    const QString partial = PartialOutputName(output);
    QVERIFY(QTest::qWaitFor(
        [&] { return QFileInfo::exists(partial) && TaskList(*m_dlg)->IsProgressVisible(); },
        60000));
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(!testsupport::LeftoverProcesses(m_long).isEmpty());
    m_dlg->OnConvertAll();
    m_dlg->OnConvertSelected();
    QVERIFY(run->IsConverting());
    QTest::qWait(300);
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_STOP_CONVERT);
    m_dlg->OnConvertAll();
    QVERIFY(WaitRunEnd());

    QCOMPARE(Status(0), QStringLiteral("Stoped"));
    QCOMPARE(TaskList(*m_dlg)->GetItemTextColor(0), 0xFF0000);
    QCOMPARE(Status(1), QString());
    QVERIFY(!QFileInfo::exists(output));
    QVERIFY(!QFileInfo::exists(partial));
    QVERIFY(!QFileInfo::exists(m_out + QStringLiteral("one.mp4")));
    QVERIFY(m_dlg->GetPaneText(0).contains(QStringLiteral("Stop Converting \"%1\"").arg(m_long)));
    QCOMPARE(OverallProgress(*m_dlg)->value(), 0);
    QCOMPARE(m_reports.size(), 0);
    const QStringList left = testsupport::LeftoverProcesses(m_long);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
}

// Remove keeps the rows of a run: its button and menu items are greyed while the run goes, the
// Del key says why in the status bar; once the run has ended all of it works again.
void TestConvert::removeWaitsForTheRun() {
    using D = CKesraSoftwareDlg;
    AddRows({m_long, m_clip[0]});
    CListCtrlEx* list = TaskList(*m_dlg);
    QCOMPARE(list->GetSelectedCount(), 2);
    auto* remove = ToolButton(*m_dlg, D::ID_DELETE);
    auto* bar = m_dlg->findChild<QStatusBar*>(QStringLiteral("m_StatusBar"));
    QVERIFY(remove && bar);
    auto removeItem = [this] {
        CommandUi ui;
        m_dlg->OnUpdateCmdUI(D::ID_DELETE, ui);
        return ui.m_bEnabled;
    };
    QVERIFY(remove->isEnabled());
    QVERIFY(removeItem());

    m_dlg->OnConvertAll();
    QVERIFY(QTest::qWaitFor([&] { return list->IsProgressVisible(); }, 60000));
    QVERIFY(!remove->isEnabled());
    QVERIFY(QAccessible::queryAccessibleInterface(remove)->state().disabled);
    QVERIFY(!removeItem());
    m_dlg->activateWindow();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->GetItemCount(), 2);
    QCOMPARE(bar->currentMessage(), LangText(QStringLiteral("@570")));

    m_dlg->OnCmdMsg(D::IDC_STOP_CONVERT);
    QVERIFY(WaitRunEnd());
    QTRY_VERIFY(remove->isEnabled());
    QVERIFY(!QAccessible::queryAccessibleInterface(remove)->state().disabled);
    QVERIFY(removeItem());
    QVERIFY(bar->currentMessage().isEmpty()); // the run it spoke of is over
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->GetItemCount(), 0);
}

// A source that is no video: "Failed", blue, the report with the encoder's complaint, no file
// left behind, and a file already at the would-be output path kept as it was.
void TestConvert::failedRowReport() {
    QVERIFY(QDir().mkpath(m_out));
    const QString existing = m_out + QStringLiteral("novideo.mp4");
    QVERIFY(testsupport::WriteBytes(existing, "keep me"));
    AddRows({m_noVideo});
    m_dlg->OnConvertAll();
    QVERIFY(WaitRunEnd());

    QCOMPARE(Status(0), QStringLiteral("Failed"));
    QCOMPARE(TaskList(*m_dlg)->GetItemTextColor(0), 0xFF0000);
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].input, m_noVideo);
    // Its last line says why in plain words, where the report opens; the encoder's own words
    // stay above it.
    QCOMPARE(LastLine(m_reports[0].output),
             QStringLiteral("The source is not a video or sound file that the encoder can read."));
    QVERIFY(m_reports[0].output.contains(QLatin1String("Invalid data found")));
    QVERIFY(m_reports[0].command.contains(QStringLiteral("\"%1\"").arg(m_noVideo)));
    QCOMPARE(testsupport::ReadBytes(existing), QByteArray("keep me"));
    QCOMPARE(QDir(m_out).entryList(QDir::Files), QStringList{"novideo.mp4"});
    QCOMPARE(m_dlg->GetPaneText(0), QStringLiteral("Converting \"%1\" Failed!").arg(m_noVideo));
}

// A download cut at a quarter of its bytes, whose index still says 2:00: the row fails, the
// report ends saying how far the source went and where it should have gone, and no file is
// left.
void TestConvert::cutDownloadFails() {
    const QString full = m_dir.filePath(QStringLiteral("src/full.mp4"));
    const QString cut = m_dir.filePath(QStringLiteral("src/cut.mp4"));
    QVERIFY(testsupport::MakeCutDownload(cut, full));
    AddRows({cut});
    m_dlg->OnConvertAll();
    QVERIFY(WaitRunEnd());

    QCOMPARE(Status(0), QStringLiteral("Failed"));
    QCOMPARE(m_reports.size(), 1);
    const QString why = LastLine(m_reports[0].output);
    QVERIFY2(QRegularExpression(QStringLiteral("^The source ends at 00:00:2[6-9] but should go on "
                                               "to 00:02:00: it is cut short"))
                 .match(why)
                 .hasMatch(),
             qPrintable(why));
    QCOMPARE(QDir(m_out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A source named with a Latin-1 byte, given on the command line as the program gets it,
// converts like any other: the encoder reads it under its own bytes, the output's name is
// UTF-8 and the source is left as it was.
void TestConvert::nameNotUtf8Converts() {
    const QString made = m_dir.filePath(QStringLiteral("src/latin.avi"));
    QVERIFY(testsupport::MakeClip(made, 2.0));
    const QByteArray native = QFile::encodeName(m_dir.path()) + "/src/caf\xe9.avi";
    QVERIFY(testsupport::RenameToBytes(made, native));
    const auto remove = qScopeGuard([&] { ::unlink(native.constData()); });
    m_dlg.reset();
    g_CommandLineFiles = {platform::DecodeFileName(native)};
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 1);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, 0), u"café.avi"_qs);
    m_dlg->OnConvertAll();
    QVERIFY(WaitRunEnd());
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(m_reports.size(), 0);
    QCOMPARE(Status(0), QStringLiteral("Completed"));
    const QString output = TaskList(*m_dlg)->GetItemText(0, 4);
    QCOMPARE(output, m_out + u"café.mp4"_qs);
    const Probed p = FfProbe(output);
    QCOMPARE(p.codec, QStringLiteral("h264"));
    QVERIFY2(qAbs(p.duration - 2.0) <= 0.2, qPrintable(QString::number(p.duration)));
    struct stat st {};
    QCOMPARE(::stat(native.constData(), &st), 0);
    QVERIFY(st.st_size > 0);
}

// A file that takes the output's name while the row converts stays as it is: the output gets
// the next free name, which the row's Output File column and the task (Task Info) show.
void TestConvert::outputNameTakenMeanwhile() {
    const QString slow = m_dir.filePath(QStringLiteral("slow-start-ffmpeg"));
    QVERIFY(testsupport::WriteScript(slow, "#!/bin/sh\nsleep 1\nexec '" KESRA_FFMPEG "' \"$@\"\n"));
    qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(slow));
    const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
    AddRows({m_clip[0]});
    m_dlg->OnConvertAll();
    const QString taken = m_out + QStringLiteral("one.mp4");
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(PartialOutputName(taken)); }, 60000));
    QVERIFY(testsupport::WriteBytes(taken, "someone else's"));
    QVERIFY(WaitRunEnd());

    QCOMPARE(Status(0), QStringLiteral("Completed"));
    const QString written = m_out + QStringLiteral("one_0.mp4");
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, 4), written);
    QCOMPARE(TaskOfRow(0)->szOutputPath, written);
    QCOMPARE(testsupport::ReadBytes(taken), QByteArray("someone else's"));
    const Probed p = FfProbe(written);
    QVERIFY2(qAbs(p.duration - 2.0) <= 0.2, qPrintable(QString::number(p.duration)));
    QCOMPARE(m_dlg->GetPaneText(0), QStringLiteral("Converted  to \"%1\" ok!").arg(written));
}

// A destination under a regular file: one message for the run that says why, every row red and
// "Failed" with no error report and no encoder run, and the overall bar up to 100 and back.
void TestConvert::unmakeableDestination() {
    const QString file = m_dir.filePath(QStringLiteral("afile"));
    QVERIFY(testsupport::WriteBytes(file, "x"));
    const QString dest = file + QStringLiteral("/sub/");
    m_dlg.reset();
    g_ConfigSet.SetSavedPath(dest);
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    connect(OverallProgress(*m_dlg), &QProgressBar::valueChanged, this,
            [this](int v) { m_overall.append(v); });
    AddRows({m_clip[0], m_clip[1], m_clip[2]});
    m_messages.clear();
    m_dlg->OnConvertAll();
    QVERIFY(WaitRunEnd());

    const QString why = file + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(ENOTDIR));
    QCOMPARE(m_messages, QStringList{SubstituteText(LangText("@460"), {dest, why})});
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(Status(row), QStringLiteral("Failed"));
        QCOMPARE(TaskList(*m_dlg)->GetItemTextColor(row), 0xFF0000);
    }
    QCOMPARE(m_reports.size(), 0);
    QVERIFY(QFileInfo(file).isFile());
    QVERIFY(m_overall.contains(100));
    QCOMPARE(OverallProgress(*m_dlg)->value(), 0);
}

// Close during a run asks "@7": Cancel keeps the run, OK stops it, waits, and frees the tasks.
void TestConvert::closeDuringRun() {
    AddRows({m_long});
    m_dlg->OnConvertAll();
    QVERIFY(QTest::qWaitFor([&] { return TaskList(*m_dlg)->IsProgressVisible(); }, 60000));
    platform::WritePrivateProfileString("SYSTEM", "INIMODE", "0", g_ConfigSet.m_strIniPath);
    const QString question = LangText(QStringLiteral("@7"));
    QVERIFY(!question.isEmpty());

    m_answer = platform::IDCANCEL;
    QVERIFY(!m_dlg->close());
    QCOMPARE(m_messages, QStringList{question});
    QVERIFY(m_dlg->IsConverting());
    QVERIFY(!m_dlg->IsClosed());
    QCOMPARE(platform::GetPrivateProfileInt("SYSTEM", "INIMODE", 0, g_ConfigSet.m_strIniPath), 0);

    m_answer = platform::IDOK;
    QVERIFY(m_dlg->close());
    QCOMPARE(m_messages.size(), 2);
    QVERIFY(m_dlg->IsClosed());
    QVERIFY(!m_dlg->IsConverting());
    QCOMPARE(Status(0), QStringLiteral("Stoped"));
    QCOMPARE(platform::GetPrivateProfileInt("SYSTEM", "INIMODE", 0, g_ConfigSet.m_strIniPath), 1);
    QCOMPARE(RawMap().GetCount(), 0);
    QVERIFY(!QFileInfo::exists(m_out + QStringLiteral("long.mp4")));
    const QStringList left = testsupport::LeftoverProcesses(m_long);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(u'\n')));
    // Closed: no question, no new run.
    m_dlg->OnConvertAll();
    QVERIFY(!m_dlg->IsConverting());
    QCOMPARE(m_messages.size(), 2);
}

QTEST_MAIN(TestConvert)
#include "tst_convert.moc"
