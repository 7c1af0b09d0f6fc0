#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "ScreenPicture.h"
#include "TaskStoreAccess.h"
#include "TestSupport.h"
#include "X11Program.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MediaProbe.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/FFmpegPreView.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/SliderPlayerControl.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// The preview library, its binding, the preview panel with its trim pickers, what selecting a
// row shows, and moving rows. The player draws into the panel on a real X server (no window
// manager, no GPU); there is no sound device.
class TestPreview : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void libraryExports();
    void bindingRefusesWhatItCannotLoad();
    void missingLibraryLeavesPanelInert();

    void trimRule_data();
    void trimRule();
    void selectionShowsTaskTrim();
    void trimOfTheOnlyRowIsConverted_data();
    void trimOfTheOnlyRowIsConverted();
    void typedTrimShowsStored_data();
    void typedTrimShowsStored();
    void marksGoToThePlayedRow_data();
    void marksGoToThePlayedRow();
    void playedBeforeItsFileWasRead();
    void playResumesOnlyThePausedRow();
    void unprobedTaskShownOnceProbed();
    void deletedTaskLeavesNoTrim();
    void deletingPlayedRowStops_data();
    void deletingPlayedRowStops();

    void moveRows_data();
    void moveRows();

    void sliderClick_data();
    void sliderClick();
    void sliderKeysSeek_data();
    void sliderKeysSeek();
    void playFollowsAndStops();
    void endOfFileStartsAgain();
    void playConvertedNeedsTheFile();
    void closeEndsThePlayer();

    void everyPlayShowsItsClip_data();
    void everyPlayShowsItsClip();
    void brokenClipLeavesProgramUsable();
    void nothingPlayableSaysSo();
    void timeLabelFollowsSelection();

private:
    static QString LibraryPath() { return testsupport::ProgramFolder() + "libpreview.so"; }
    // A task with a row, nothing selected and no task shown; probed unless said otherwise.
    TaskId AddTask(const QString& name, int duration, bool probed = true,
                   const QString& source = QString());
    QStringList RowNames() const;
    // A click on a row and on a button of the panel, as the user gives them.
    // A new window started with one file on the command line, as the program is.
    void StartWithFile(const QString& path);
    // Types a time into a trim picker, key by key.
    void TypeTime(QTimeEdit* picker, int seconds);
    void ClickRow(int row);
    void Click(QWidget* button);
    // What the screen shows in the preview surface; whether that is a picture, or another one.
    QImage SurfacePicture() const;
    bool Shows(const QImage& picture) const {
        return testsupport::PictureDifference(SurfacePicture(), picture) <
               testsupport::kSamePicture;
    }
    bool ShowsOtherThan(const QImage& picture) const {
        return testsupport::PictureDifference(SurfacePicture(), picture) >
               testsupport::kOtherPicture;
    }

    QTemporaryDir m_dir;
    QString m_clip;
    QString m_clipA; // testsrc2
    QString m_clipB; // smptebars
    QString m_clip30;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    QStringList m_messages;
};

void TestPreview::initTestCase() {
    // The player draws with plain X11 here (EGL hidden); one test uses the GPU output in a
    // child process.
    if (!qEnvironmentVariableIsSet("KESRA_TEST_GPU_OUTPUT"))
        qputenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl-vendor.json");
    testsupport::StartProgram();
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath("clip.mp4");
    QVERIFY(testsupport::MakeClip(m_clip, 4));
    m_clipA = m_dir.filePath("a.mp4");
    m_clipB = m_dir.filePath("b.mp4");
    QVERIFY(testsupport::MakeClip(m_clipA, 10, "640x360", {}, "testsrc2"));
    QVERIFY(testsupport::MakeClip(m_clipB, 8, "640x360", {}, "smptebars"));
    m_clip30 = m_dir.filePath("thirty.mp4");
    QVERIFY(testsupport::MakeClip(m_clip30, 30, "160x120"));
    platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
        m_messages << text;
        return int(platform::IDOK);
    });
}

void TestPreview::init() {
    m_messages.clear();
    g_ConfigSet.SetHidePreview(false);
    g_CommandLineFiles.clear();
    g_ConfigSet.SetSavedPath(m_dir.filePath("out"));
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
}

void TestPreview::cleanup() {
    m_dlg.reset();
}

TaskId TestPreview::AddTask(const QString& name, int duration, bool probed, const QString& source) {
    auto task = std::make_shared<TaskRecord>();
    task->szInputPath = source.isEmpty() ? m_clip : source;
    task->szInputExt = "mp4";
    task->szProfileName = "MP4";
    task->szOutputPath = m_dir.filePath(name + ".out.mp4");
    task->nDuration = duration;
    if (probed)
        task->pMediaInfo = std::make_shared<MediaInfoRecord>();
    const TaskId id = RawMap().Add(task);
    m_dlg->ShowTaskRow(id, false);
    const int row = TaskList(*m_dlg)->GetItemCount() - 1;
    TaskList(*m_dlg)->SetItemText(row, COL_NAME, name);
    m_dlg->CountTaskRow();
    // A new row starts selected and shown; each test selects what it needs from nothing.
    TaskList(*m_dlg)->clearSelection();
    m_dlg->SetShownTask(CKesraSoftwareDlg::kNoTrimTask);
    return id;
}

void TestPreview::StartWithFile(const QString& path) {
    m_dlg.reset();
    g_CommandLineFiles = {path};
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
}

void TestPreview::TypeTime(QTimeEdit* picker, int seconds) {
    const QString text = QTime(0, 0).addSecs(seconds).toString("HH:mm:ss");
    QVERIFY(picker->isVisible());
    picker->setFocus();
    picker->selectAll();
    QTest::keyClicks(picker, text);
    QCOMPARE(picker->text(), text);
}

void TestPreview::ClickRow(int row) {
    CListCtrlEx* list = TaskList(*m_dlg);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void TestPreview::Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

QImage TestPreview::SurfacePicture() const {
    const QLabel* surface = PreviewSurface(*m_dlg);
    return testsupport::ScreenPicture(QRect(surface->mapToGlobal(QPoint(0, 0)), surface->size()));
}

QStringList TestPreview::RowNames() const {
    QStringList names;
    for (int r = 0; r < TaskList(*m_dlg)->GetItemCount(); ++r)
        names << TaskList(*m_dlg)->GetItemText(r, COL_NAME);
    return names;
}

// ---- The library and its binding -----------------------------------------------------------

void TestPreview::libraryExports() {
    m_dlg.reset(); // the player is one per process: this test drives it alone
    CFFmpegPreView preview;
    QVERIFY(preview.Load(LibraryPath()));
    QVERIFY(preview.m_pfnPlayerInit && preview.m_pfnPlayerStart && preview.m_pfnPlayerPause &&
            preview.m_pfnPlayerSeek && preview.m_pfnPlayerStop && preview.m_pfnPlayerResize &&
            preview.m_pfnPlayerGetPos);

    int pos = 0, dur = 0;
    QVERIFY(preview.Init(0));
    QVERIFY(preview.Init(0)); // again: keeps what it has
    QVERIFY(preview.GetPos(pos, dur));
    QCOMPARE(pos, -1); // nothing loaded
    QVERIFY(!preview.Start(QString()));

    // Start hands the file over and returns before the player knows anything about it.
    QElapsedTimer t;
    t.start();
    QVERIFY(preview.Start(m_clip));
    QVERIFY(preview.GetPos(pos, dur));
    QVERIFY2(t.elapsed() < 1000, "start and getpos returned at once");
    QCOMPARE(dur, -1);

    QTRY_COMPARE_WITH_TIMEOUT((preview.GetPos(pos, dur), dur), 4, 5000);
    QTRY_VERIFY_WITH_TIMEOUT((preview.GetPos(pos, dur), pos >= 1), 5000);

    // Paused, the position stands still; a second pause resumes.
    QVERIFY(preview.Pause());
    QTest::qWait(300);
    preview.GetPos(pos, dur);
    const int paused = pos;
    QTest::qWait(1200);
    preview.GetPos(pos, dur);
    QCOMPARE(pos, paused);
    QVERIFY(preview.Seek(0));
    QTRY_COMPARE_WITH_TIMEOUT((preview.GetPos(pos, dur), pos), 0, 3000);
    QVERIFY(preview.Pause());
    QTRY_VERIFY_WITH_TIMEOUT((preview.GetPos(pos, dur), pos >= 1), 5000);

    // Seek by percentage, to the exact time (the clip's only key frame is its first), while
    // paused so only the seek can move it; out-of-range values are clamped.
    QVERIFY(preview.Pause());
    QVERIFY(preview.Seek(75));
    QTRY_COMPARE_WITH_TIMEOUT((preview.GetPos(pos, dur), pos), 3, 3000);
    QVERIFY(preview.Seek(-20));
    QTRY_COMPARE_WITH_TIMEOUT((preview.GetPos(pos, dur), pos), 0, 3000);
    QVERIFY(preview.Seek(250));
    QTRY_COMPARE_WITH_TIMEOUT((preview.GetPos(pos, dur), pos), 4, 3000);
    QVERIFY(preview.Pause());
    QVERIFY(preview.Resize(0));

    t.restart();
    QVERIFY(preview.Stop());
    QVERIFY(preview.Stop()); // harmless when nothing plays
    QVERIFY2(t.elapsed() < 1000, "stop returned at once");
    QTRY_COMPARE_WITH_TIMEOUT((preview.GetPos(pos, dur), dur), -1, 3000);

    // A name that is no video plays nothing and reports no values, without an error.
    const QString bad = m_dir.filePath("-not a video $.mp4");
    QVERIFY(testsupport::WriteBytes(bad, "garbage"));
    QVERIFY(preview.Start(bad));
    QTest::qWait(500);
    QVERIFY(preview.GetPos(pos, dur));
    QCOMPARE(dur, -1);
}

void TestPreview::bindingRefusesWhatItCannotLoad() {
    CFFmpegPreView relative;
    QVERIFY(!relative.Load("libpreview.so")); // never the library search path
    CFFmpegPreView notALibrary;
    QVERIFY(!notALibrary.Load(m_clip));
    QVERIFY(!notALibrary.m_pfnPlayerInit);
    int pos = 0, dur = 0;
    QVERIFY(!notALibrary.Init(0));
    QVERIFY(!notALibrary.Start(m_clip));
    QVERIFY(!notALibrary.Pause());
    QVERIFY(!notALibrary.Seek(10));
    QVERIFY(!notALibrary.Stop());
    QVERIFY(!notALibrary.Resize(0));
    QVERIFY(!notALibrary.GetPos(pos, dur));
    QCOMPARE(pos, -1);
    QCOMPARE(dur, -1);
}

void TestPreview::missingLibraryLeavesPanelInert() {
    QVERIFY(!m_dlg->Preview().IsLoadTried()); // loaded on first use, not at start-up
    QVERIFY(m_dlg->Preview().Ensure());
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerReady)); // the real one
    m_messages.clear();
    m_dlg->Preview().SetLibrary(m_dir.filePath("nothing/libpreview.so"));
    QVERIFY(!m_dlg->Preview().Ensure());
    // The message, and the loader's reason.
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].startsWith("Error! init player_init!\n\n"));
    QVERIFY(m_messages[0].contains("cannot open shared object file"));
    QVERIFY(!m_dlg->Preview().IsLoaded());
    QCOMPARE(m_dlg->Preview().State(), -1);

    AddTask("a", 4);
    Slider(*m_dlg)->setRange(0, 99);
    Slider(*m_dlg)->setValue(50);
    const QString label = TimeLabel(*m_dlg)->text();
    m_dlg->OnPlay();
    QCOMPARE(Slider(*m_dlg)->maximum(), 4);
    QCOMPARE(Slider(*m_dlg)->value(), 0);
    QVERIFY(TaskList(*m_dlg)->IsItemSelected(0));
    m_dlg->OnPause();
    m_dlg->OnSetStart();
    m_dlg->OnPreviewStop();
    m_dlg->OnPlayConverted();
    m_dlg->Preview().OnTimer();
    emit Slider(*m_dlg)->released();
    m_dlg->Preview().Resize();
    QCOMPARE(m_dlg->Preview().State(), -1);
    QCOMPARE(TimeLabel(*m_dlg)->text(), label);
    QCOMPARE(m_messages.size(), 1);
}

// ---- Trim ----------------------------------------------------------------------------------

void TestPreview::trimRule_data() {
    QTest::addColumn<int>("duration");
    QTest::addColumn<int>("startPicker");
    QTest::addColumn<int>("stopPicker");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("trim");
    QTest::addColumn<int>("shownStart"); // the pickers afterwards: what the task holds
    QTest::addColumn<int>("shownStop");
    // The task starts with the trim 1 .. 2 (length 1), so "nothing stored" shows.
    QTest::newRow("start and stop") << 60 << 10 << 20 << 10 << 10 << 20 << 10 << 10 << 20;
    QTest::newRow("stop before start swaps") << 60 << 10 << 5 << 5 << 5 << 10 << 5 << 5 << 10;
    QTest::newRow("equal stores nothing") << 60 << 7 << 7 << 0 << 1 << 2 << 1 << 1 << 2;
    QTest::newRow("both zero stores nothing") << 60 << 0 << 0 << 0 << 1 << 2 << 1 << 1 << 2;
    QTest::newRow("stop beyond: whole source") << 60 << 10 << 70 << 60 << 0 << 0 << 0 << 0 << 60;
    QTest::newRow("start beyond: whole source") << 60 << 65 << 20 << 60 << 0 << 0 << 0 << 0 << 60;
    QTest::newRow("0 .. duration: no trim") << 60 << 0 << 60 << 60 << 0 << 0 << 0 << 0 << 60;
    QTest::newRow("stop 0: to the end") << 60 << 30 << 0 << -30 << 30 << 0 << -30 << 30 << 60;
    QTest::newRow("minutes") << 120 << 0 << 90 << 90 << 0 << 90 << 90 << 0 << 90;
    QTest::newRow("at the end: stop 0") << 60 << 59 << 60 << 1 << 59 << 0 << -59 << 59 << 60;
    QTest::newRow("beyond, reversed") << 60 << 60 << 10 << 50 << 10 << 0 << -10 << 10 << 60;
}

void TestPreview::trimRule() {
    QFETCH(int, duration);
    QFETCH(int, startPicker);
    QFETCH(int, stopPicker);
    const TaskId id = AddTask("a", duration);
    TaskPtr task = RawMap().Lookup(id);
    task->nStartTime = 1;
    task->nStopTime = 2;
    task->nTrimDuration = 1;
    m_dlg->SetShownTask(id);
    CKesraSoftwareDlg::SetPickerSeconds(StartTime(*m_dlg), startPicker);
    CKesraSoftwareDlg::SetPickerSeconds(StopTime(*m_dlg), stopPicker);
    QTEST(m_dlg->ApplyTrimToTask(), "result");
    QTEST(task->nStartTime, "start");
    QTEST(task->nStopTime, "stop");
    QTEST(task->nTrimDuration, "trim");
    QTEST(CKesraSoftwareDlg::PickerSeconds(StartTime(*m_dlg)), "shownStart");
    QTEST(CKesraSoftwareDlg::PickerSeconds(StopTime(*m_dlg)), "shownStop");

    m_dlg->SetShownTask(CKesraSoftwareDlg::kNoTrimTask);
    QCOMPARE(m_dlg->ApplyTrimToTask(), -1);
    m_dlg->SetShownTask(id + 100);
    QCOMPARE(m_dlg->ApplyTrimToTask(), -1);
}

void TestPreview::selectionShowsTaskTrim() {
    const TaskId a = AddTask("a", 60);
    const TaskId b = AddTask("b", 30);
    RawMap().Lookup(a)->nStartTime = 5; // stop 0: to the end
    RawMap().Lookup(b)->nStartTime = 10;
    RawMap().Lookup(b)->nStopTime = 20;
    RawMap().Lookup(b)->nTrimDuration = 10;
    RawMap().Lookup(b)->bUseGlobal = 0;
    RawMap().Lookup(b)->szOutputFolder = "/somewhere/else/";
    CListCtrlEx* list = TaskList(*m_dlg);

    list->clearSelection();
    list->SetItemSelected(1, true);
    QCOMPARE(m_dlg->TrimTaskId(), b);
    QCOMPARE(m_dlg->LastSelTaskId(), b);
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StartTime(*m_dlg)), 10);
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StopTime(*m_dlg)), 20);
    QCOMPARE(Slider(*m_dlg)->maximum(), 30);
    QCOMPARE(DestEdit(*m_dlg)->text(), QString("/somewhere/else/"));
    QCOMPARE(m_dlg->SelectedCount(), 1);
    QCOMPARE(m_dlg->GetPaneText(2), QString("1"));

    // The edited pickers go into b when a is shown; a's stop 0 shows its duration.
    CKesraSoftwareDlg::SetPickerSeconds(StartTime(*m_dlg), 18);
    CKesraSoftwareDlg::SetPickerSeconds(StopTime(*m_dlg), 12);
    list->clearSelection();
    list->SetItemSelected(0, true);
    QCOMPARE(RawMap().Lookup(b)->nStartTime, 12);
    QCOMPARE(RawMap().Lookup(b)->nStopTime, 18);
    QCOMPARE(RawMap().Lookup(b)->nTrimDuration, 6);
    QCOMPARE(m_dlg->TrimTaskId(), a);
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StartTime(*m_dlg)), 5);
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StopTime(*m_dlg)), 60);
    QCOMPARE(Slider(*m_dlg)->maximum(), 60);
    // Showing a task does not write its own trim back into it.
    QCOMPARE(RawMap().Lookup(a)->nStopTime, 0);
    QCOMPARE(RawMap().Lookup(a)->nTrimDuration, 0);

    // Both selected: the lowest row's task is shown, both are counted.
    list->SetItemSelected(1, true);
    QCOMPARE(m_dlg->TrimTaskId(), b);
    QCOMPARE(m_dlg->GetPaneText(2), QString("2"));

    // The shown task deleted: the pickers then go into no task.
    m_dlg->OnDelete();
    QCOMPARE(list->GetItemCount(), 0);
    QCOMPARE(m_dlg->ApplyTrimToTask(), -1);
}

void TestPreview::trimOfTheOnlyRowIsConverted_data() {
    QTest::addColumn<QString>("how"); // how the row became current
    QTest::addColumn<int>("start");   // typed into the pickers
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("seconds"); // of the converted file
    QTest::newRow("at start-up, to the end") << "" << 10 << 30 << 20;
    QTest::newRow("clicked") << "click" << 5 << 15 << 10;
    QTest::newRow("Select All") << "ctrl+a" << 20 << 30 << 10;
    QTest::newRow("arrow key") << "down" << 2 << 9 << 7;
    QTest::newRow("typed before its probe ended") << "early" << 4 << 10 << 6;
}

// One file on the command line: its row is selected from the start, so clicking it changes no
// selection; the trim typed into the pickers must still reach its conversion.
void TestPreview::trimOfTheOnlyRowIsConverted() {
    QFETCH(QString, how);
    QFETCH(int, start);
    QFETCH(int, stop);
    QFETCH(int, seconds);
    StartWithFile(m_clip30);
    CListCtrlEx* list = TaskList(*m_dlg);
    QCOMPARE(list->GetItemCount(), 1);
    QVERIFY(list->IsItemSelected(0));
    const TaskPtr task = RawMap().Lookup(static_cast<TaskId>(list->GetItemTaskId(0)));
    QVERIFY(task);
    auto type = [&] {
        TypeTime(StartTime(*m_dlg), start);
        TypeTime(StopTime(*m_dlg), stop);
    };
    // The probe starts once the window's events run; keys go straight to the picker.
    if (how == "early")
        type();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    QTRY_VERIFY_WITH_TIMEOUT(task->pMediaInfo && task->nDuration == 30, 10000);

    if (how == "click") {
        ClickRow(0);
    } else if (how == "ctrl+a") {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    } else if (how == "down") {
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down);
    }
    QVERIFY(list->IsItemSelected(0));
    if (how != "early")
        type();
    else
        QTRY_COMPARE(m_dlg->TrimTaskId(), static_cast<int>(list->GetItemTaskId(0)));
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_CONVERT_ALL));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->IsConverting(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsConverting(), 120000);
    QCOMPARE(list->GetItemText(0, COL_STATUS), QString("Completed"));

    MediaInfoRecord info;
    ParseMediaInfo(ProbeMedia(task->szOutputPath, "-i "), info);
    QVERIFY2(std::abs(info.szDurationSecs.toDouble() - seconds) < 0.6,
             qPrintable(info.szDurationSecs));
}

void TestPreview::typedTrimShowsStored_data() {
    QTest::addColumn<QString>("when"); // what stores the typed range
    QTest::addColumn<int>("start");    // typed
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("shownStart"); // stored, and shown
    QTest::addColumn<int>("shownStop");
    QTest::newRow("stop before start, row clicked") << "click" << 10 << 4 << 4 << 10;
    QTest::newRow("start past the end, row clicked") << "click" << 40 << 20 << 0 << 30;
    QTest::newRow("stop before start, Convert All") << "convert" << 10 << 4 << 4 << 10;
}

// The pickers show the range the row converts from the moment it is stored.
void TestPreview::typedTrimShowsStored() {
    QFETCH(QString, when);
    QFETCH(int, start);
    QFETCH(int, stop);
    QFETCH(int, shownStart);
    QFETCH(int, shownStop);
    StartWithFile(m_clip30);
    CListCtrlEx* list = TaskList(*m_dlg);
    const TaskPtr task = RawMap().Lookup(static_cast<TaskId>(list->GetItemTaskId(0)));
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->TrimTaskId(), static_cast<int>(list->GetItemTaskId(0)), 10000);
    TypeTime(StartTime(*m_dlg), start);
    TypeTime(StopTime(*m_dlg), stop);
    if (when == "click") {
        ClickRow(0);
    } else {
        Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_CONVERT_ALL));
        QTRY_VERIFY_WITH_TIMEOUT(m_dlg->IsConverting(), 5000);
        // Stored when the run starts, shown while it runs.
        QTRY_VERIFY([&] {
            int trim = 0;
            RawMap().Held(*task, [&](const TaskRecord& t) { trim = t.nTrimDuration; });
            return trim != 0;
        }());
    }
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StartTime(*m_dlg)), shownStart);
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StopTime(*m_dlg)), shownStop);
    {
        TaskRecord t;
        RawMap().Held(*task, [&](const TaskRecord& held) { t = held; });
        QCOMPARE(t.nStartTime, shownStart);
        QCOMPARE(t.nStopTime == 0 ? t.nDuration : t.nStopTime, shownStop);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsConverting(), 120000);
}

void TestPreview::marksGoToThePlayedRow_data() {
    QTest::addColumn<QString>("selection"); // "added": all rows as adding left them
    QTest::addColumn<bool>("paused");       // the marks are given paused, else while playing
    QTest::newRow("rows just added, paused") << "added" << true;
    QTest::newRow("rows just added, playing") << "added" << false;
    QTest::newRow("row above selected while playing") << "widened" << false;
}

// Several rows selected: Play plays the row the panel shows, and Set Start and Set Stop put
// the times marked in it into that row alone, which converts trimmed; the others convert whole.
void TestPreview::marksGoToThePlayedRow() {
    QFETCH(QString, selection);
    QFETCH(bool, paused);
    const QString clip8 = m_dir.filePath("eight.mp4");
    if (!QFile::exists(clip8))
        QVERIFY(testsupport::MakeClip(clip8, 8, "160x120"));
    CListCtrlEx* list = TaskList(*m_dlg);
    m_dlg->AddFiles({m_clip, clip8, m_clip30});
    QCOMPARE(list->GetSelectedCount(), 3);
    QList<TaskId> ids;
    for (int r = 0; r < 3; ++r)
        ids << list->GetItemTaskId(r);
    const TaskId played = ids[2]; // the lowest selected row, 30 s long
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(ids.cbegin(), ids.cend(),
                                         [](TaskId id) {
                                             const auto t = g_TaskMap.Snapshot(id);
                                             return t && t->pMediaInfo && t->nDuration > 0;
                                         }),
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->TrimTaskId(), played, 10000);
    QCOMPARE(TimeLabel(*m_dlg)->text(), QString("00:00:00 / 00:00:30"));

    if (selection == "widened") {
        ClickRow(1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          list->visualRect(list->model()->index(2, 0)).center());
        QCOMPARE(list->GetSelectedItems(), (QList<int>{1, 2}));
    }
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QCOMPARE(m_dlg->Preview().PlayedTask(), played);
    QCOMPARE(m_dlg->TrimTaskId(), played);
    QTRY_VERIFY_WITH_TIMEOUT(!TimeLabel(*m_dlg)->text().startsWith("00:00:00"), 10000);
    QVERIFY(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:30"));
    if (selection == "widened") {
        // A row above joins the selection: the lowest one still plays and is shown.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(list->GetSelectedCount(), 3);
        QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    }
    if (paused)
        Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PAUSE));

    // Seek with the slider, then mark; while playing the player's own position is taken.
    auto seekAndMark = [&](int seconds, int button) {
        CSliderPlayerControl* slider = Slider(*m_dlg);
        slider->setValue(seconds);
        emit slider->released();
        if (!paused) // the player reaches the place a moment later
            QTRY_VERIFY_WITH_TIMEOUT(m_dlg->Preview().MarkPosition().value_or(0) >= seconds - 1,
                                     5000);
        Click(ToolButton(*m_dlg, button));
    };
    seekAndMark(10, CKesraSoftwareDlg::IDC_SET_START);
    seekAndMark(20, CKesraSoftwareDlg::IDC_SET_STOP);
    const int start = CKesraSoftwareDlg::PickerSeconds(StartTime(*m_dlg));
    const int stop = CKesraSoftwareDlg::PickerSeconds(StopTime(*m_dlg));
    QVERIFY2(start >= 9 && start <= 12 && stop >= 19 && stop <= 23,
             qPrintable(QString("%1 .. %2").arg(start).arg(stop)));
    if (paused)
        QCOMPARE(std::make_pair(start, stop), std::make_pair(10, 20));
    QCOMPARE(m_dlg->TrimTaskId(), played);
    QCOMPARE(g_TaskMap.Snapshot(played)->nStartTime, start);
    QCOMPARE(g_TaskMap.Snapshot(played)->nStopTime, stop);

    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_CONVERT_ALL));
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsConverting(), 120000);
    const double expected[3] = {4, 8, double(stop - start)};
    for (int r = 0; r < 3; ++r) {
        QCOMPARE(list->GetItemText(r, COL_STATUS), QString("Completed"));
        const std::optional<TaskRecord> task = g_TaskMap.Snapshot(ids[r]);
        if (r != 2)
            QCOMPARE(std::make_pair(task->nStartTime, task->nStopTime), std::make_pair(0, 0));
        MediaInfoRecord info;
        ParseMediaInfo(ProbeMedia(task->szOutputPath, "-i "), info);
        QVERIFY2(std::abs(info.szDurationSecs.toDouble() - expected[r]) < 0.6,
                 qPrintable(QString("row %1: %2 s").arg(r).arg(info.szDurationSecs)));
    }
    QVERIFY(m_messages.isEmpty());
}

// Play at once after adding, while the new row's file is still being read: a mark never goes
// to the row shown before, and once the file has been read its row is shown while it plays on.
void TestPreview::playedBeforeItsFileWasRead() {
    const QString slow = m_dir.filePath("slow-ffmpeg");
    QVERIFY(testsupport::WriteScript(slow, "#!/bin/sh\nsleep 2\nexec '" KESRA_FFMPEG "' \"$@\"\n"));
    CListCtrlEx* list = TaskList(*m_dlg);
    m_dlg->AddFiles({m_clipA});
    const TaskId a = list->GetItemTaskId(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->TrimTaskId(), a, 10000);
    qputenv("ROVEZOVAV_FFMPEG", QFile::encodeName(slow));
    const auto restore = qScopeGuard([] { qunsetenv("ROVEZOVAV_FFMPEG"); });
    m_dlg->AddFiles({m_clipB});
    const TaskId b = list->GetItemTaskId(1);
    QCOMPARE(list->GetSelectedItems(), (QList<int>{0, 1}));

    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QVERIFY(!g_TaskMap.Snapshot(b)->pMediaInfo); // still being read
    QCOMPARE(m_dlg->Preview().PlayedTask(), b);
    QCOMPARE(m_dlg->TrimTaskId(), b);
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->Preview().MarkPosition().value_or(0) >= 1, 10000);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_SET_START));
    QCOMPARE(g_TaskMap.Snapshot(a)->nStartTime, 0);

    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->LastSelTaskId(), b, 10000);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    QCOMPARE(m_dlg->TrimTaskId(), b);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PAUSE));
    Slider(*m_dlg)->setValue(3);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_SET_START));
    QCOMPARE(g_TaskMap.Snapshot(b)->nStartTime, 3);
    QCOMPARE(g_TaskMap.Snapshot(a)->nStartTime, 0);
    QVERIFY(m_messages.isEmpty());
}

// Paused on a row not read yet, then back to the row shown before it: Play plays that row
// from its start instead of going on with the paused file.
void TestPreview::playResumesOnlyThePausedRow() {
    const TaskId a = AddTask("a", 10, true, m_clipA);
    const TaskId b = AddTask("b", 8, false, m_clipB);
    CListCtrlEx* list = TaskList(*m_dlg);
    list->SetItemSelected(0, true);
    list->SetItemSelected(1, true);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QCOMPARE(m_dlg->Preview().PlayedTask(), b);
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->Preview().MarkPosition().value_or(0) >= 1, 10000);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PAUSE));
    ClickRow(0);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QCOMPARE(m_dlg->Preview().PlayedTask(), a);
    QCOMPARE(m_dlg->TrimTaskId(), a);
    QTRY_VERIFY_WITH_TIMEOUT(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:10"), 10000);
}

void TestPreview::unprobedTaskShownOnceProbed() {
    AddTask("a", 60);
    const TaskId b = AddTask("b", 30, false);
    CListCtrlEx* list = TaskList(*m_dlg);
    list->clearSelection();
    list->SetItemSelected(0, true);
    list->clearSelection();
    list->SetItemSelected(1, true);
    QVERIFY(m_dlg->TrimTaskId() != b); // not probed: not shown

    g_TaskMap.Change(b, [](TaskRecord& t) { t.pMediaInfo = std::make_shared<MediaInfoRecord>(); });
    list->clearSelection();
    list->SetItemSelected(1, true);
    QCOMPARE(m_dlg->TrimTaskId(), b);
}

// The pickers of a deleted task are no trim typed for the next file: it converts whole.
void TestPreview::deletedTaskLeavesNoTrim() {
    StartWithFile(m_clip);
    CListCtrlEx* list = TaskList(*m_dlg);
    const TaskId first = list->GetItemTaskId(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->TrimTaskId(), first, 10000);
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StopTime(*m_dlg)), 4);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(list->GetItemCount(), 0);
    QCOMPARE(TimeLabel(*m_dlg)->text(), QStringLiteral("00:00:00 / 00:00:00")); // nor its length
    m_dlg->AddFiles({m_clip30});
    const TaskId next = list->GetItemTaskId(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->TrimTaskId(), next, 10000);
    const std::optional<TaskRecord> task = g_TaskMap.Snapshot(next);
    QCOMPARE(task->nStopTime, 0);
    QCOMPARE(task->nTrimDuration, 0);
}

void TestPreview::deletingPlayedRowStops_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("source playing") << "source";
    QTest::newRow("source paused") << "paused";
    QTest::newRow("converted file playing") << "output";
}

// Delete on the row whose file plays: the panel shows no more of it.
void TestPreview::deletingPlayedRowStops() {
    QFETCH(QString, what);
    // Its converted file is its own, not one another test expects to be missing.
    const TaskId a = AddTask("played", 10, true, m_clipA);
    AddTask("b", 8, true, m_clipB);
    QTest::qWait(200);
    const QImage idle = SurfacePicture();
    CListCtrlEx* list = TaskList(*m_dlg);
    ClickRow(0);
    if (what == "output") {
        QVERIFY(
            testsupport::MakeClip(RawMap().Lookup(a)->szOutputPath, 10, "640x360", {}, "testsrc2"));
        m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_PLAY_CONVERTED);
    } else {
        Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    }
    QTRY_VERIFY_WITH_TIMEOUT(ShowsOtherThan(idle), 10000);
    if (what == "paused") {
        Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PAUSE));
        QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPaused));
    }

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(RowNames(), QStringList{"b"});
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerStopped));
    // no length of the deleted file stays in view
    auto* time = qobject_cast<QLabel*>(m_dlg->GetDlgItem(CKesraSoftwareDlg::IDC_TIME_LABEL));
    QVERIFY(time);
    QCOMPARE(time->text(), QStringLiteral("00:00:00 / 00:00:00"));
    QTRY_VERIFY_WITH_TIMEOUT(Shows(idle), 10000);
    QTest::qWait(1000); // and it stays so
    QVERIFY(Shows(idle));
    QVERIFY(m_messages.isEmpty());
}

// ---- Moving rows ---------------------------------------------------------------------------

void TestPreview::moveRows_data() {
    QTest::addColumn<QString>("selected"); // letters of the selected rows
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one up") << "C" << true << "ACBDEF";
    QTest::newRow("block up") << "CDE" << true << "ACDEBF";
    QTest::newRow("two blocks up") << "BDF" << true << "BADCFE";
    QTest::newRow("top row stays") << "AB" << true << "ABCDEF";
    QTest::newRow("top row stays, others move") << "AC" << true << "ACBDEF";
    QTest::newRow("one down") << "C" << false << "ABDCEF";
    QTest::newRow("block down") << "BC" << false << "ADBCEF";
    QTest::newRow("last two stay") << "EF" << false << "ABCDEF";
    QTest::newRow("last row stays, others move") << "DF" << false << "ABCEDF";
}

void TestPreview::moveRows() {
    QFETCH(QString, selected);
    QFETCH(bool, up);
    QFETCH(QString, expected);
    CListCtrlEx* list = TaskList(*m_dlg);
    QHash<QString, TaskId> ids;
    for (const QChar c : QStringLiteral("ABCDEF"))
        ids.insert(c, AddTask(c, 10));
    // Status texts and colours that must travel with their rows.
    for (int r = 0; r < 6; ++r) {
        list->SetItemText(r, COL_STATUS, QStringLiteral("status %1").arg(r));
        list->SetItemColor(r, 0x10 + r, r % 2 ? 0x202020 : CListCtrlEx::kKeepColor);
    }
    const QStringList before = RowNames();
    QHash<QString, QStringList> textsOf;
    QHash<QString, std::pair<int, int>> colorsOf;
    for (int r = 0; r < 6; ++r) {
        QStringList texts;
        for (int c = 0; c < list->columnCount(); ++c)
            texts << list->GetItemText(r, c);
        textsOf.insert(before[r], texts);
        colorsOf.insert(before[r], {list->GetItemTextColor(r), list->GetItemBkColor(r)});
    }
    list->clearSelection();
    for (const QChar c : selected)
        list->SetItemSelected(before.indexOf(c), true);
    const TaskId shown = m_dlg->LastSelTaskId();
    const QString pane = m_dlg->GetPaneText(2);

    m_dlg->OnCmdMsg(up ? CKesraSoftwareDlg::IDC_UP : CKesraSoftwareDlg::IDC_DOWN);

    QCOMPARE(RowNames().join(QString()), expected);
    for (int r = 0; r < 6; ++r) {
        const QString name = RowNames()[r];
        QStringList texts;
        for (int c = 0; c < list->columnCount(); ++c)
            texts << list->GetItemText(r, c);
        QCOMPARE(texts, textsOf[name]);
        QCOMPARE(list->GetItemTaskId(r), ids[name]);
        QCOMPARE(std::make_pair(list->GetItemTextColor(r), list->GetItemBkColor(r)),
                 colorsOf[name]);
        QCOMPARE(list->IsItemSelected(r), selected.contains(name));
    }
    // Neither the shown task nor the counts change.
    QCOMPARE(m_dlg->LastSelTaskId(), shown);
    QCOMPARE(m_dlg->GetPaneText(2), pane);
    QCOMPARE(m_dlg->SelectedCount(), int(selected.size()));
}

// ---- Slider, timer, playing ----------------------------------------------------------------

void TestPreview::sliderClick_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<double>("at"); // fraction of the groove
    QTest::addColumn<int>("expected");
    QTest::newRow("far: jumps") << 10 << 0.8 << 80;
    QTest::newRow("far left: jumps") << 90 << 0.25 << 25;
    QTest::newRow("within a hundredth: stays") << 50 << 0.505 << 50;
}

void TestPreview::sliderClick() {
    QFETCH(int, start);
    QFETCH(double, at);
    QFETCH(int, expected);
    CSliderPlayerControl slider;
    slider.resize(400, 25);
    slider.setRange(0, 1000);
    slider.setValue(start * 10);
    slider.show();
    QVERIFY(QTest::qWaitForWindowExposed(&slider));
    // Find the pixel of the wanted value (the groove's exact ends depend on the style).
    auto pixelOf = [&slider](int value) {
        int x = 0;
        while (x < slider.width() && slider.ValueAt(x) < value)
            ++x;
        return QPoint(x, slider.height() / 2);
    };
    QSignalSpy released(&slider, &CSliderPlayerControl::released);
    QTest::mousePress(&slider, Qt::LeftButton, {}, pixelOf(int(at * 1000)));
    QVERIFY(!slider.m_bFollowPlayback);
    QCOMPARE(slider.value(), expected * 10);
    QVERIFY(released.isEmpty());
    // Dragged on from there, the thumb follows the pointer.
    QTest::mouseMove(&slider, pixelOf(300));
    QCOMPARE(slider.value(), 300);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, pixelOf(300));
    QCOMPARE(slider.value(), 300);
    QCOMPARE(released.size(), 1);
}

void TestPreview::sliderKeysSeek_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("expected"); // seconds, from the paused position 5 of 10
    QTest::newRow("Home") << "Home" << 0;
    QTest::newRow("Left x3") << "Left Left Left" << 2;
    QTest::newRow("Right x3") << "Right Right Right" << 8;
}

// Keys on the paused player's slider (real keys on the X server) seek like a mouse release:
// the label shows the new place at once, Set Start takes it, and playing goes on from there.
void TestPreview::sliderKeysSeek() {
    QFETCH(QString, keys);
    QFETCH(int, expected);
    AddTask("a", 10, true, m_clipA);
    ClickRow(0);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    // The label tells the row's length at once; the player's own place comes once it has
    // opened the file, and only then can it seek.
    QTRY_VERIFY_WITH_TIMEOUT(!TimeLabel(*m_dlg)->text().startsWith("00:00:00"), 10000);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PAUSE));
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPaused));
    CSliderPlayerControl* slider = Slider(*m_dlg);
    slider->setValue(5);
    emit slider->released();
    QTRY_COMPARE(TimeLabel(*m_dlg)->text(), QString("00:00:05 / 00:00:10"));

    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    slider->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(slider));
    QVERIFY(testsupport::Xdotool(QStringList{"key", "--clearmodifiers", "--delay", "150"} +
                                 keys.split(u' ')));
    QTRY_COMPARE(slider->value(), expected);
    const QString shown = QTime(0, 0).addSecs(expected).toString("HH:mm:ss");
    QTRY_COMPARE(TimeLabel(*m_dlg)->text(), shown + " / 00:00:10");
    m_dlg->OnSetStart();
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StartTime(*m_dlg)), expected);

    // Playing again goes on from the place the keys chose, not from 5.
    QVERIFY(slider->m_bFollowPlayback);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTest::qWait(1200);
    const int at = slider->value();
    QVERIFY2(at >= expected && at <= expected + 2, qPrintable(QString::number(at)));
    QVERIFY(m_messages.isEmpty());
}

void TestPreview::playFollowsAndStops() {
    QVERIFY(m_dlg->Preview().Ensure());
    const TaskId id = AddTask("a", 4);
    TaskList(*m_dlg)->clearSelection();
    // Play with nothing selected takes row 0.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_PLAY);
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    QCOMPARE(m_dlg->TrimTaskId(), id);
    QCOMPARE(Slider(*m_dlg)->maximum(), 4);
    QVERIFY(m_dlg->Preview().Timer()->isActive());
    QCOMPARE(m_dlg->Preview().Timer()->interval(), 500);

    // The timer moves the label and the slider.
    QTRY_VERIFY_WITH_TIMEOUT(Slider(*m_dlg)->value() >= 1, 5000);
    QVERIFY(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:04"));
    QVERIFY(TimeLabel(*m_dlg)->text() != "00:00:00 / 00:00:04");

    // Set Start while playing takes the player's position.
    m_dlg->OnSetStart();
    QVERIFY(CKesraSoftwareDlg::PickerSeconds(StartTime(*m_dlg)) >= 1);

    // Paused: the timer leaves them alone; Set Stop takes the slider's value.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_PAUSE);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPaused));
    Slider(*m_dlg)->setValue(3);
    QTest::qWait(1200);
    QCOMPARE(Slider(*m_dlg)->value(), 3);
    m_dlg->OnSetStop();
    QCOMPARE(CKesraSoftwareDlg::PickerSeconds(StopTime(*m_dlg)), 3);

    // Letting the slider go seeks there; the label shows the slider's value at once.
    Slider(*m_dlg)->setValue(2);
    emit Slider(*m_dlg)->released();
    QCOMPARE(TimeLabel(*m_dlg)->text(), QString("00:00:02 / 00:00:04"));
    QVERIFY(Slider(*m_dlg)->m_bFollowPlayback);

    // Play resumes; Stop puts label and slider back to the start.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_PLAY);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_STOP);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerStopped));
    QCOMPARE(TimeLabel(*m_dlg)->text(), QString("00:00:00 / 00:00:04"));
    QCOMPARE(Slider(*m_dlg)->value(), 0);
    QTest::qWait(700);
    QCOMPARE(TimeLabel(*m_dlg)->text(), QString("00:00:00 / 00:00:04"));
    // Stop and Pause while stopped do nothing.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_STOP);
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_PAUSE);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerStopped));
    QVERIFY(m_messages.isEmpty());

    // Clearing the selection stops what plays.
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::IDC_PLAY);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    TaskList(*m_dlg)->clearSelection();
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerStopped));
}

void TestPreview::endOfFileStartsAgain() {
    const QString shortClip = m_dir.filePath("short.mp4");
    QVERIFY(testsupport::MakeClip(shortClip, 2));
    AddTask("a", 2);
    RawMap().Lookup(TaskList(*m_dlg)->GetItemTaskId(0))->szInputPath = shortClip;
    m_dlg->OnPlay();
    QTRY_COMPARE_WITH_TIMEOUT(TimeLabel(*m_dlg)->text(), QString("00:00:02 / 00:00:02"), 6000);
    QTRY_COMPARE_WITH_TIMEOUT(TimeLabel(*m_dlg)->text(), QString("00:00:01 / 00:00:02"), 6000);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
}

void TestPreview::playConvertedNeedsTheFile() {
    const TaskId id = AddTask("a", 4);
    TaskList(*m_dlg)->SetItemSelected(0, true);
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_PLAY_CONVERTED);
    QCOMPARE(m_messages, QStringList{"Error preview,player_start!"});
    QVERIFY(m_dlg->Preview().State() != PreviewPart::kPlayerPlaying);

    // The output exists: it plays, and the slider's range comes from the player.
    const QString out = RawMap().Lookup(id)->szOutputPath;
    QVERIFY(testsupport::MakeClip(out, 3));
    Slider(*m_dlg)->setRange(0, 99);
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_PLAY_CONVERTED);
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    QTRY_COMPARE_WITH_TIMEOUT(Slider(*m_dlg)->maximum(), 3, 5000);
    QVERIFY(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:03"));
}

void TestPreview::closeEndsThePlayer() {
    AddTask("a", 4);
    m_dlg->OnPlay();
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
    QVERIFY(m_dlg->OnClose());
    QVERIFY(!m_dlg->Preview().HasBinding());
    QVERIFY(!m_dlg->Preview().IsLoaded());
    QCOMPARE(m_dlg->Preview().State(), -1);
    QVERIFY(!m_dlg->Preview().Timer()->isActive());
    // Whatever still arrives afterwards finds an inert panel.
    m_dlg->Preview().OnTimer();
    m_dlg->OnPreviewStop();
    m_dlg->OnPause();
    m_dlg->Preview().Resize();
    QVERIFY(m_messages.isEmpty());
}

// ---- Pictures on the screen ----------------------------------------------------------------

void TestPreview::everyPlayShowsItsClip_data() {
    QTest::addColumn<bool>("gpu");
    // Where the GPU output cannot start at all (no EGL), the plain X11 output draws.
    QTest::newRow("X11 output") << false;
    QTest::newRow("GPU output") << true;
}

// Play A, B, A again, Stop, Play, Close: each Play shows its own clip, the label its times.
void TestPreview::everyPlayShowsItsClip() {
    QFETCH(bool, gpu);
    if (gpu && !qEnvironmentVariableIsSet("KESRA_TEST_GPU_OUTPUT")) {
        // The graphics libraries are chosen once per process: this row runs in a child that
        // sees EGL. Mesa's software renderer leaks what its driver, unloaded since, allocated:
        // no leak report there.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KESRA_TEST_GPU_OUTPUT", "1");
        env.remove("__EGL_VENDOR_LIBRARY_FILENAMES");
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("everyPlayShowsItsClip:GPU output")});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        return;
    }
    AddTask("a", 10, true, m_clipA);
    AddTask("b", 8, true, m_clipB);
    QTest::qWait(200);
    const QImage idle = SurfacePicture();

    ClickRow(0);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsOtherThan(idle), 10000);
    QTest::qWait(300);
    const QImage a = SurfacePicture();
    QTRY_VERIFY_WITH_TIMEOUT(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:10"), 10000);

    ClickRow(1);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsOtherThan(a) && ShowsOtherThan(idle), 10000);
    const QImage b = SurfacePicture();
    // The clip plays from its start; it does not jump to its end.
    auto position = [this] {
        const QString label = TimeLabel(*m_dlg)->text();
        return QTime(0, 0).secsTo(QTime::fromString(label.left(8), "HH:mm:ss"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:08"), 10000);
    QVERIFY2(position() < 8, qPrintable(TimeLabel(*m_dlg)->text()));
    QTRY_VERIFY_WITH_TIMEOUT(position() >= 1 && position() < 8, 10000);
    QVERIFY(Shows(b));

    ClickRow(0);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(Shows(a), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:10"), 10000);

    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_STOP));
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerStopped));
    QTRY_VERIFY_WITH_TIMEOUT(Shows(idle), 10000);
    QCOMPARE(TimeLabel(*m_dlg)->text(), QString("00:00:00 / 00:00:10"));

    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(Shows(a), 10000);
    QVERIFY(m_messages.isEmpty());

    // Only the surface has a window of its own.
    for (const QWidget* w : m_dlg->findChildren<QWidget*>()) {
        if (!w->isWindow() && w != PreviewSurface(*m_dlg))
            QVERIFY2(!w->internalWinId(), qPrintable(w->objectName()));
    }

    QVERIFY(m_dlg->OnClose());
    QVERIFY(!m_dlg->Preview().HasBinding());
    QTRY_VERIFY_WITH_TIMEOUT(Shows(idle), 10000);
}

void TestPreview::brokenClipLeavesProgramUsable() {
    const QString broken = m_dir.filePath("broken.mp4");
    QByteArray bytes = testsupport::ReadBytes(m_clipA);
    bytes.truncate(bytes.size() / 3); // the index at the end is gone
    bytes.replace(0, 4096, QByteArray(4096, 'x'));
    QVERIFY(testsupport::WriteBytes(broken, bytes));
    AddTask("broken", 10, true, broken);
    AddTask("a", 10, true, m_clipA);
    QTest::qWait(200);
    const QImage idle = SurfacePicture();

    ClickRow(0);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTest::qWait(1500);
    QVERIFY(Shows(idle));
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_STOP));

    ClickRow(1);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsOtherThan(idle), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:10"), 10000);
}

// A file the probe found neither picture nor sound in: Play says so instead of showing
// nothing; the panel stays as it was, and a real clip still plays after it.
void TestPreview::nothingPlayableSaysSo() {
    const QString notes = m_dir.filePath("notes.mp4");
    QVERIFY(testsupport::WriteBytes(notes, QByteArray("These are my notes, not a video.\n")
                                               .repeated(200)));
    const TaskId id = AddTask("notes", 0, true, notes);
    MediaInfoRecord info;
    ParseMediaInfo(ProbeMedia(notes, QStringLiteral("-i ")), info);
    QVERIFY(info.bProbeFailed && info.szVideoCodec.isEmpty() && info.szAudioCodec.isEmpty());
    g_TaskMap.Change(id, [&](TaskRecord& t) {
        t.pMediaInfo = std::make_shared<MediaInfoRecord>(info);
    });
    AddTask("a", 10, true, m_clipA);
    QTest::qWait(200);
    const QImage idle = SurfacePicture();

    ClickRow(0);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QCOMPARE(m_messages, QStringList{SubstituteText(LangText("@504"), {notes})});
    QVERIFY(m_dlg->Preview().State() != PreviewPart::kPlayerPlaying);
    QTest::qWait(500);
    QVERIFY(Shows(idle));

    ClickRow(1);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(ShowsOtherThan(idle), 10000);
    QCOMPARE(m_messages.size(), 1);
}

// The time label tells the length of the file the panel shows: selecting another row shows
// that row's length, not the one played before; a row not yet read shows zeros.
void TestPreview::timeLabelFollowsSelection() {
    AddTask("a", 10, true, m_clipA);
    AddTask("b", 8, true, m_clipB);
    AddTask("unread", 0, false, m_clipB);
    ClickRow(0);
    Click(ToolButton(*m_dlg, CKesraSoftwareDlg::IDC_PLAY));
    QTRY_VERIFY_WITH_TIMEOUT(TimeLabel(*m_dlg)->text().endsWith(" / 00:00:10"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!TimeLabel(*m_dlg)->text().startsWith("00:00:00"), 10000);

    ClickRow(1);
    QCOMPARE(TimeLabel(*m_dlg)->text(), QStringLiteral("00:00:00 / 00:00:08"));
    ClickRow(2);
    QCOMPARE(TimeLabel(*m_dlg)->text(), QStringLiteral("00:00:00 / 00:00:00"));
    ClickRow(0);
    QCOMPARE(TimeLabel(*m_dlg)->text(), QStringLiteral("00:00:00 / 00:00:10"));
}

QTEST_MAIN(TestPreview)
#include "tst_preview.moc"
