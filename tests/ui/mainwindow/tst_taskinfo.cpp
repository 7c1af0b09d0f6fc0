#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TaskStoreAccess.h"
#include "TestSupport.h"
#include "X11Program.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/OutputNaming.h"
#include "engine/ProfileList.h"
#include "engine/TaskStore.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "ui/dialogs/DlgTaskPage.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <QElapsedTimer>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <xcb/xcb.h>

// The per-task settings dialog: opening, profile and global switches, OK, Cancel, a new
// source, grid edits, and Task Info over the selected rows.
class TestTaskInfo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensGlobalTask();
    void selectProfileByName_data();
    void selectProfileByName();
    void profileChangeGivesOwnSet();
    void cancelRestores_data();
    void cancelRestores();
    void okWithUseGlobal();
    void enterCompletesLikeOk();
    void newSourceReprobes();
    void stalledSourceHoldsNothing();
    void notPlainSourceRefused_data();
    void notPlainSourceRefused();
    void unchangedSourceKeepsProbe();
    void closingKeepsProbeResult_data();
    void closingKeepsProbeResult();
    void existingOutputGetsNewName();
    void completedRowKeepsOutput_data();
    void completedRowKeepsOutput();
    void ownRowShowsWrittenOutput_data();
    void ownRowShowsWrittenOutput();
    void gridEditReachesOwnSet();
    void taskInfoEachSelectedRow();
    void seriesCanBeEnded_data();
    void seriesCanBeEnded();
    void closingWindowEndsSeries_data();
    void closingWindowEndsSeries();
    void readOnlyDuringRun();

private:
    TaskId AddTask(const QString& name);
    // Puts the task on its own settings with the profile at index through the dialog.
    void MakeOwn(TaskId id, int profileIndex);
    // Runs body on each page dialog Task Info opens, then closes it as body left it.
    int RunTaskInfo(const std::function<void(CDlgTaskPage&)>& body);
    void ChooseProfile(CDlgTaskPage& page, int index);
    // A real one-second clip in a folder of its own; its task, on its own settings with an MP4
    // profile when own.
    TaskId AddClipTask(const QString& name, bool own);
    // Converts every row; true when the run ended in time.
    bool ConvertAll();
    // The row shows the task's output, and Play Converted File plays it.
    void CheckRowPlaysOutput(TaskId id, const QString& output);

    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    QTemporaryDir m_dir;
    QStringList m_boxes;
};

namespace {

QString OwnOptions(const TaskPtr& task) {
    return task->pParamTree ? GetParamFromTree(task->pParamTree) : QStringLiteral("<none>");
}

QString ProfileOptions(const QString& name) {
    CMpegStructs set;
    set.Load(GetProfileParamFile(name));
    return GetParamFromTree(set.GetRootCell());
}

QString LangText(const char* key) {
    return LangText(QString::fromLatin1(key));
}

} // namespace

void TestTaskInfo::initTestCase() {
    testsupport::StartProgram();
    QVERIFY(m_dir.isValid());
    platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
        m_boxes << text;
        return int(platform::IDOK);
    });
}

void TestTaskInfo::init() {
    m_boxes.clear();
    g_ConfigSet.SetLanguage(0);
    g_ConfigSet.SetSavedPath(m_dir.filePath(QStringLiteral("out")));
    g_CommandLineFiles.clear();
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    QVERIFY(!g_GlobalOutput.szProfileName.isEmpty());
}

void TestTaskInfo::cleanup() {
    m_dlg.reset();
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('|'))));
}

TaskId TestTaskInfo::AddTask(const QString& name) {
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        testsupport::WriteBytes(path, QByteArray(2048, 'x'));
    const TaskId before = g_TaskMap.LastTaskId();
    if (!m_dlg->AddFile(path))
        return 0;
    const TaskId id = g_TaskMap.LastTaskId();
    return id > before ? id : 0;
}

void TestTaskInfo::ChooseProfile(CDlgTaskPage& page, int index) {
    page.m_ProfileCombo->setCurrentIndex(index);
    emit page.m_ProfileCombo->activated(index);
}

void TestTaskInfo::MakeOwn(TaskId id, int profileIndex) {
    CDlgTaskPage page;
    connect(&page, &CDlgTaskPage::TaskChanged, m_dlg.get(), &CKesraSoftwareDlg::RefreshTaskRow);
    page.m_pGlobalTree = g_pGlobalParamTree.load();
    page.m_nTaskId = id;
    page.OnInitDialog();
    ChooseProfile(page, profileIndex);
    page.OnBtnOk();
}

int TestTaskInfo::RunTaskInfo(const std::function<void(CDlgTaskPage&)>& body) {
    int seen = 0;
    QPointer<CDlgTaskPage> last;
    QTimer timer;
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, [&] {
        auto* page = qobject_cast<CDlgTaskPage*>(QApplication::activeModalWidget());
        if (!page || !page->isVisible())
            return;
        // One dialog object serves every row: a new run shows as a new task id.
        if (page == last && page->property("handledId").toULongLong() == page->m_nTaskId)
            return;
        last = page;
        page->setProperty("handledId", QVariant::fromValue<qulonglong>(page->m_nTaskId));
        ++seen;
        body(*page);
    });
    timer.start();
    m_dlg->OnTaskInfo();
    timer.stop();
    return seen;
}

TaskId TestTaskInfo::AddClipTask(const QString& name, bool own) {
    const QString clip =
        m_dir.filePath(QStringLiteral("clips/%1/%2").arg(QTest::currentDataTag(), name));
    if (!QFileInfo(clip).dir().mkpath(QStringLiteral(".")) || !testsupport::MakeClip(clip, 1.0) ||
        !m_dlg->AddFile(clip))
        return 0;
    const TaskId id = g_TaskMap.LastTaskId();
    if (own) {
        int mp4 = -1;
        const ProfileList list =
            ReadProfileList(platform::Folders::ProgramFolder() + "profile.ini");
        for (int i = 0; i < int(list.entries.size()) && mp4 < 0; ++i) {
            if (GetProfileTargetType(list.entries[i].SetName) == QLatin1String("mp4"))
                mp4 = i;
        }
        MakeOwn(id, mp4);
    }
    return id;
}

bool TestTaskInfo::ConvertAll() {
    m_dlg->OnConvertAll();
    return QTest::qWaitFor([this] { return !m_dlg->IsConverting(); }, 120000);
}

void TestTaskInfo::CheckRowPlaysOutput(TaskId id, const QString& output) {
    const int row = TaskList(*m_dlg)->FindTaskRow(id);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(row, COL_OUTPUT), output);
    TaskList(*m_dlg)->clearSelection();
    TaskList(*m_dlg)->SetItemSelected(row, true);
    m_dlg->OnCmdMsg(CKesraSoftwareDlg::ID_PLAY_CONVERTED);
    QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(QLatin1Char('|'))));
    QCOMPARE(m_dlg->Preview().State(), int(PreviewPart::kPlayerPlaying));
}

// ---- Opening ---------------------------------------------------------------------------------

void TestTaskInfo::opensGlobalTask() {
    const TaskId id = AddTask(QStringLiteral("clip one.avi"));
    QVERIFY(id);
    const TaskPtr task = RawMap().Lookup(id);
    QCOMPARE(task->bUseGlobal, 1);

    CDlgTaskPage page;
    connect(&page, &CDlgTaskPage::TaskChanged, m_dlg.get(), &CKesraSoftwareDlg::RefreshTaskRow);
    page.m_pGlobalTree = g_pGlobalParamTree.load();
    page.m_nTaskId = id;
    QVERIFY(page.OnInitDialog());

    QCOMPARE(page.windowTitle(), LangText("@95"));
    QCOMPARE(static_cast<QGroupBox*>(page.GetDlgItem(CDlgTaskPage::IDC_SOURCE_GROUP))->title(),
             LangText("@48"));
    QCOMPARE(page.m_UseGlobalCheck->text(), LangText("@51"));
    QCOMPARE(page.m_BtnOk->text(), LangText("@61"));
    QCOMPARE(page.m_BtnCancel->text(), LangText("@62"));
    QVERIFY(page.m_BtnOpen->isHidden());

    QVERIFY(page.m_UseGlobalCheck->isChecked());
    QVERIFY(!page.m_SaveAsEdit->isEnabled());
    QVERIFY(!page.m_ProfileCombo->isEnabled());
    QVERIFY(!page.m_PropList->isEnabled());
    QVERIFY(page.m_PropList->AllProperties().size() > 3); // the global set
    QCOMPARE(page.m_ProfileCombo->currentText(), g_GlobalOutput.szProfileName);
    QCOMPARE(page.m_OpenFileEdit->text(), task->szInputPath);
    const QString expected = g_ConfigSet.GetSavedPath() + QStringLiteral("/clip one.") +
                             GetProfileTargetType(g_GlobalOutput.szProfileName);
    QCOMPARE(page.m_SaveAsEdit->text(), expected);
    QCOMPARE(task->szOutputPath, expected);
    QVERIFY(!task->pParamTree);
}

void TestTaskInfo::selectProfileByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("exact, a longer name after it") << "MPEG-2 Video" << 1;
    QTest::newRow("exact, other capitals") << "mpeg-2 video" << 1;
    QTest::newRow("exact, later") << "MPEG-2 Video HQ" << 2;
    QTest::newRow("prefix from the second item") << "mpeg" << 1;
    QTest::newRow("prefix wraps to the first") << "avi" << 0;
    QTest::newRow("no match") << "WMV" << -1;
}

void TestTaskInfo::selectProfileByName() {
    QFETCH(QString, name);
    QFETCH(int, index);
    CDlgTaskPage page;
    page.m_ProfileCombo->addItems({QStringLiteral("AVI - MPEG-4"), QStringLiteral("MPEG-2 Video"),
                                   QStringLiteral("MPEG-2 Video HQ"), QStringLiteral("MP4")});
    page.SelectProfileByName(name);
    QCOMPARE(page.m_ProfileCombo->currentIndex(), index);
}

// ---- Profile, OK, Cancel ---------------------------------------------------------------------

void TestTaskInfo::profileChangeGivesOwnSet() {
    const TaskId id = AddTask(QStringLiteral("clip.avi"));
    const int index = 2; // "AVI - MPEG-4/MP3", not the global default
    CDlgTaskPage page;
    connect(&page, &CDlgTaskPage::TaskChanged, m_dlg.get(), &CKesraSoftwareDlg::RefreshTaskRow);
    page.m_pGlobalTree = g_pGlobalParamTree.load();
    page.m_nTaskId = id;
    page.OnInitDialog();
    page.show();
    // The combo is enabled by leaving the global settings.
    QTest::mouseClick(page.m_UseGlobalCheck, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(page.m_ProfileCombo->isEnabled());
    const QString profile = page.m_ProfileCombo->itemText(index);
    QVERIFY(profile != g_GlobalOutput.szProfileName);
    ChooseProfile(page, index);
    QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
    QCOMPARE(page.result(), int(QDialog::Accepted));

    const TaskPtr task = RawMap().Lookup(id);
    QCOMPARE(task->bUseGlobal, 0);
    QCOMPARE(task->szProfileName, profile);
    QVERIFY(task->pParamTree);
    QVERIFY(task->pParamTree != g_pGlobalParamTree.load());
    QCOMPARE(GetParamFromTree(task->pParamTree), ProfileOptions(profile));
    QCOMPARE(task->szParamSummary, GetShowParamFromTree(task->pParamTree));
    QVERIFY(task->szParamSummary != g_GlobalOutput.szParamSummary);
    QCOMPARE(task->szOutputPath,
             g_ConfigSet.GetSavedPath() + QStringLiteral("/clip.") + GetProfileTargetType(profile));
    QCOMPARE(task->nAspectMode, GetAspectMode(task->pParamTree));
    // The row shows it.
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_PROFILE), profile);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_SUMMARY), task->szParamSummary);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_OUTPUT), task->szOutputPath);
}

void TestTaskInfo::cancelRestores_data() {
    QTest::addColumn<bool>("ownAtStart");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("close");
    QTest::newRow("own, profile, Cancel") << true << "profile"
                                          << "button";
    QTest::newRow("own, profile, Esc") << true << "profile"
                                       << "esc";
    QTest::newRow("own, to global, close box") << true << "toggle"
                                               << "closebox";
    QTest::newRow("own, typed paths, Cancel") << true << "paths"
                                              << "button";
    QTest::newRow("own, grid edit, Esc") << true << "grid"
                                         << "esc";
    QTest::newRow("global, to own and profile, Cancel") << false << "toggle+profile"
                                                        << "button";
}

void TestTaskInfo::cancelRestores() {
    QFETCH(bool, ownAtStart);
    QFETCH(QString, action);
    QFETCH(QString, close);
    const TaskId id = AddTask(QStringLiteral("keep.avi"));
    if (ownAtStart)
        MakeOwn(id, 3);
    const TaskPtr before = RawMap().Lookup(id);
    const TaskPtr snapshot = TaskRecord::CopyFrom(*before);
    const ParamTree global = g_pGlobalParamTree.load();
    const QString globalOptions = GetParamFromTree(global);

    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        if (action.contains(QLatin1String("toggle")))
            QTest::mouseClick(page.m_UseGlobalCheck, Qt::LeftButton, {}, QPoint(5, 5));
        if (action.contains(QLatin1String("profile")))
            ChooseProfile(page, 5);
        if (action == QLatin1String("paths")) {
            page.m_OpenFileEdit->setText(m_dir.filePath(QStringLiteral("other.avi")));
            page.m_SaveAsEdit->setText(m_dir.filePath(QStringLiteral("elsewhere.mkv")));
        }
        if (action == QLatin1String("grid")) {
            const auto items = page.m_PropList->AllProperties();
            QVERIFY(!items.isEmpty());
            for (PropertyGridItem* item : items) {
                if (item->GetKind() == PropertyGridItem::Text) {
                    page.m_PropList->SetValueByUser(item, QStringLiteral("edited"));
                    break;
                }
            }
            QVERIFY(OwnOptions(page.m_pTask) != OwnOptions(snapshot));
        }
        if (close == QLatin1String("button"))
            QTest::mouseClick(page.m_BtnCancel, Qt::LeftButton);
        else if (close == QLatin1String("esc"))
            QTest::keyClick(&page, Qt::Key_Escape);
        else
            page.close();
    });
    QCOMPARE(seen, 1);

    const TaskPtr after = RawMap().Lookup(id);
    QVERIFY(after);
    QCOMPARE(after->szInputPath, snapshot->szInputPath);
    QCOMPARE(after->szOutputPath, snapshot->szOutputPath);
    QCOMPARE(after->szProfileName, snapshot->szProfileName);
    QCOMPARE(after->szParamSummary, snapshot->szParamSummary);
    QCOMPARE(after->bUseGlobal, snapshot->bUseGlobal);
    QCOMPARE(after->nAspectMode, snapshot->nAspectMode);
    QCOMPARE(bool(after->pParamTree), bool(snapshot->pParamTree));
    QCOMPARE(OwnOptions(after), OwnOptions(snapshot));
    // The global set is not touched by a task's dialog.
    QCOMPARE(g_pGlobalParamTree.load(), global);
    QCOMPARE(GetParamFromTree(global), globalOptions);
    // The row was not refreshed from the edited record.
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_PROFILE), snapshot->szProfileName);
}

void TestTaskInfo::okWithUseGlobal() {
    const TaskId id = AddTask(QStringLiteral("back.avi"));
    MakeOwn(id, 2);
    QCOMPARE(RawMap().Lookup(id)->bUseGlobal, 0);

    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        QVERIFY(!page.m_UseGlobalCheck->isChecked());
        QVERIFY(page.m_PropList->isEnabled());
        QTest::mouseClick(page.m_UseGlobalCheck, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(page.m_UseGlobalCheck->isChecked());
        QVERIFY(!page.m_ProfileCombo->isEnabled());
        QVERIFY(!page.m_PropList->isEnabled());
        QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
    });
    QCOMPARE(seen, 1);

    const TaskPtr task = RawMap().Lookup(id);
    QCOMPARE(task->bUseGlobal, 1);
    QVERIFY(!task->pParamTree);
    QCOMPARE(task->szProfileName, g_GlobalOutput.szProfileName);
    QCOMPARE(task->szParamSummary, g_GlobalOutput.szParamSummary);
    QCOMPARE(task->szOutputPath, g_ConfigSet.GetSavedPath() + QStringLiteral("/back.") +
                                     GetProfileTargetType(g_GlobalOutput.szProfileName));
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_PROFILE), g_GlobalOutput.szProfileName);
    QCOMPARE(TaskList(*m_dlg)->GetItemTextColor(0), 0x000000);
}

void TestTaskInfo::enterCompletesLikeOk() {
    const TaskId id = AddTask(QStringLiteral("enter.avi"));
    MakeOwn(id, 1);
    const QString typed = m_dir.filePath(QStringLiteral("typed name.mp4"));
    QString profile;
    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        profile = page.m_ProfileCombo->itemText(4);
        ChooseProfile(page, 4);
        page.m_SaveAsEdit->setText(typed);
        page.m_SaveAsEdit->setFocus();
        QTest::keyClick(page.m_SaveAsEdit, Qt::Key_Return);
    });
    QCOMPARE(seen, 1);
    const TaskPtr task = RawMap().Lookup(id);
    QCOMPARE(task->szOutputPath, typed);
    QCOMPARE(task->szProfileName, profile);
    QCOMPARE(task->szParamSummary, GetShowParamFromTree(task->pParamTree));
    QCOMPARE(GetParamFromTree(task->pParamTree), ProfileOptions(task->szProfileName));
}

// ---- A new source ----------------------------------------------------------------------------

void TestTaskInfo::newSourceReprobes() {
    const QString first = m_dir.filePath(QStringLiteral("first.mp4"));
    const QString second = m_dir.filePath(QStringLiteral("-second clip.mkv"));
    QVERIFY(testsupport::MakeClip(first, 1.0));
    QVERIFY(testsupport::MakeClip(second, 3.0));
    QVERIFY(m_dlg->AddFile(first));
    const TaskId id = g_TaskMap.LastTaskId();

    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        page.m_OpenFileEdit->setText(second);
        QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
    });
    QCOMPARE(seen, 1);
    // Read in the background: the row says so until the facts are there.
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_STATUS), LangText("@446"));
    const TaskPtr task = RawMap().Lookup(id);
    QTRY_VERIFY_WITH_TIMEOUT(g_TaskMap.Snapshot(id)->pMediaInfo, 20000);
    QTRY_COMPARE(TaskList(*m_dlg)->GetItemText(0, COL_STATUS), QString());
    QCOMPARE(task->szInputPath, second);
    QCOMPARE(task->szInputTitle, QStringLiteral("-second clip"));
    QCOMPARE(task->szInputFolder, m_dir.path() + QLatin1Char('/'));
    QCOMPARE(task->szInputExt, QStringLiteral("mkv"));
    QVERIFY(task->pMediaInfo);
    QVERIFY2(task->pMediaInfo->HasDuration(), qPrintable(task->pMediaInfo->szDuration));
    QCOMPARE(task->nDuration, 3);
    QVERIFY(!task->pMediaInfo->szVideoSize.isEmpty());
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_NAME), QStringLiteral("-second clip.mkv"));
    // Adding the new source again is a duplicate; the old one is free again.
    QVERIFY(!m_dlg->AddFile(second));
    QVERIFY(m_dlg->AddFile(first));
}

// A new source whose reading never ends (a dead network mount) holds up neither OK nor the
// window, which goes on painting and answering while the row says the file is being read.
void TestTaskInfo::stalledSourceHoldsNothing() {
    const TaskId id = AddTask(QStringLiteral("before stall.avi"));
    const QString stalled = m_dir.filePath(QStringLiteral("stalled.mp4"));
    QVERIFY(testsupport::MakeStalledSource(stalled));
    QElapsedTimer ok;
    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        page.m_OpenFileEdit->setText(stalled);
        ok.start();
        QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
    });
    QCOMPARE(seen, 1);
    QVERIFY2(ok.elapsed() < 2000, qPrintable(QString::number(ok.elapsed())));
    QCOMPARE(RawMap().Lookup(id)->szInputPath, stalled);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_STATUS), LangText("@446"));
    QTRY_VERIFY(!testsupport::ProcessesMentioning(stalled).isEmpty());
    // While the probe waits, the window's loop runs with no long gap.
    QElapsedTimer since;
    qint64 longest = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] { longest = std::max(longest, since.restart()); });
    since.start();
    tick.start(20);
    QTest::qWait(1500);
    tick.stop();
    QVERIFY2(longest < 500, qPrintable(QString::number(longest)));
    QVERIFY(!g_TaskMap.Snapshot(id)->pMediaInfo);
    // Closing ends the probe at once.
    QElapsedTimer closing;
    closing.start();
    m_dlg.reset();
    QVERIFY(closing.elapsed() < 10000);
    QTRY_VERIFY(testsupport::ProcessesMentioning(stalled).isEmpty());
}

// A pipe or a device given as the new source would stop a later run at its count: it is
// refused at OK, naming the file, and the row keeps the clip it had.
void TestTaskInfo::notPlainSourceRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << QStringLiteral("pipe");
    QTest::newRow("link to a device") << QStringLiteral("device");
}

void TestTaskInfo::notPlainSourceRefused() {
    QFETCH(QString, kind);
    const QString clip = m_dir.filePath(QStringLiteral("kept.mp4"));
    QVERIFY(testsupport::MakeClip(clip, 1.0));
    QVERIFY(m_dlg->AddFile(clip));
    const TaskId id = g_TaskMap.LastTaskId();
    QTRY_VERIFY_WITH_TIMEOUT(g_TaskMap.Snapshot(id)->pMediaInfo, 20000);

    const QString odd = m_dir.filePath(QStringLiteral("odd %1.mp4").arg(kind));
    QFile::remove(odd);
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(odd).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), odd));

    bool stayedOpen = false;
    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        page.m_OpenFileEdit->setText(odd);
        QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
        stayedOpen = page.isVisible();
        QTest::mouseClick(page.m_BtnCancel, Qt::LeftButton);
    });
    QCOMPARE(seen, 1);
    QVERIFY(stayedOpen);
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY2(m_boxes.first().contains(odd), qPrintable(m_boxes.first()));
    m_boxes.clear();
    QCOMPARE(RawMap().Lookup(id)->szInputPath, clip);
    const auto task = g_TaskMap.Snapshot(id);
    QVERIFY(task && task->pMediaInfo && task->pMediaInfo->HasDuration());
    QCOMPARE(task->nDuration, 1);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_STATUS), QString());
}

void TestTaskInfo::unchangedSourceKeepsProbe() {
    const TaskId id = AddTask(QStringLiteral("probed.avi"));
    auto info = std::make_shared<MediaInfoRecord>();
    info->szDurationSecs = QStringLiteral("7.0");
    g_TaskMap.Change(id, [&](TaskRecord& t) {
        t.pMediaInfo = info;
        t.nDuration = 7;
    });
    RunTaskInfo([](CDlgTaskPage& page) { QTest::mouseClick(page.m_BtnOk, Qt::LeftButton); });
    QCOMPARE(RawMap().Lookup(id)->pMediaInfo, info);
    QCOMPARE(RawMap().Lookup(id)->nDuration, 7);
}

void TestTaskInfo::closingKeepsProbeResult_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("Cancel") << false;
    QTest::newRow("OK") << true;
}

void TestTaskInfo::closingKeepsProbeResult() {
    // The probe thread attaches its result while the dialog is open; closing keeps it.
    QFETCH(bool, ok);
    const TaskId id = AddTask(QStringLiteral("late.avi"));
    auto info = std::make_shared<MediaInfoRecord>();
    info->szDurationSecs = QStringLiteral("5.0");
    CDlgTaskPage page;
    page.m_pGlobalTree = g_pGlobalParamTree.load();
    page.m_nTaskId = id;
    page.OnInitDialog();
    g_TaskMap.Change(id, [&](TaskRecord& t) {
        t.pMediaInfo = info;
        t.nDuration = 5;
    });
    if (ok)
        page.OnBtnOk();
    else
        page.OnCancel();
    QCOMPARE(RawMap().Lookup(id)->pMediaInfo, info);
    QCOMPARE(RawMap().Lookup(id)->nDuration, 5);
}

void TestTaskInfo::existingOutputGetsNewName() {
    const TaskId id = AddTask(QStringLiteral("done.avi"));
    const TaskPtr task = RawMap().Lookup(id);
    const QString output = task->szOutputPath;
    QVERIFY(testsupport::WriteBytes(output, "converted"));
    CDlgTaskPage page;
    page.m_pGlobalTree = g_pGlobalParamTree.load();
    page.m_nTaskId = id;
    page.OnInitDialog();
    QVERIFY(task->szOutputPath != output);
    QCOMPARE(task->szOutputPath, MakeUniqueFileName(output));
    QCOMPARE(page.m_SaveAsEdit->text(), task->szOutputPath);
    page.OnCancel();
    QCOMPARE(RawMap().Lookup(id)->szOutputPath, output);
}

void TestTaskInfo::completedRowKeepsOutput_data() {
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("moveDestination"); // the destination changes after the run
    QTest::newRow("global settings") << false << false;
    QTest::newRow("global settings, destination changed since") << false << true;
    QTest::newRow("own settings") << true << false;
}

// Task Info on a converted row, OK without a change: the row still names the file written.
void TestTaskInfo::completedRowKeepsOutput() {
    QFETCH(bool, own);
    QFETCH(bool, moveDestination);
    const TaskId id = AddClipTask(QStringLiteral("clip.mp4"), own);
    QVERIFY(id);
    const TaskPtr task = RawMap().Lookup(id);
    // A file of the planned name exists: the run writes beside it.
    const QString planned = task->szOutputPath;
    QVERIFY(testsupport::WriteBytes(planned, "an older file"));
    QVERIFY(ConvertAll());
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_STATUS), QStringLiteral("Completed"));
    const TaskPtr before = TaskRecord::CopyFrom(*task);
    const QString written = before->szOutputPath;
    QVERIFY(written != planned);
    QVERIFY(QFileInfo(written).size() > 0);
    if (moveDestination)
        m_dlg->ApplyDestination(m_dir.filePath(QStringLiteral("elsewhere")));

    QString shown;
    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        shown = page.m_SaveAsEdit->text();
        QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
    });
    QCOMPARE(seen, 1);
    QCOMPARE(shown, written);
    QCOMPARE(task->szOutputPath, written);
    QCOMPARE(task->szProfileName, before->szProfileName);
    QCOMPARE(task->szParamSummary, before->szParamSummary);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_PROFILE), before->szProfileName);
    CheckRowPlaysOutput(id, written);
}

void TestTaskInfo::ownRowShowsWrittenOutput_data() {
    QTest::addColumn<bool>("source"); // Save as names the source itself, else another file
    QTest::newRow("Save as names a file that exists") << false;
    QTest::newRow("Save as names the source") << true;
}

// A row on its own settings whose Save-as file exists is written under the next free name:
// the row and Task Info show that file, and the file named stays as it was.
void TestTaskInfo::ownRowShowsWrittenOutput() {
    QFETCH(bool, source);
    const TaskId id = AddClipTask(QStringLiteral("name.mp4"), true);
    QVERIFY(id);
    const TaskPtr task = RawMap().Lookup(id);
    const QString saveAs = source ? task->szInputPath : m_dir.filePath(QStringLiteral("taken.mp4"));
    if (!source)
        QVERIFY(testsupport::WriteBytes(saveAs, "taken"));
    const QByteArray bytes = testsupport::ReadBytes(saveAs);
    RunTaskInfo([&](CDlgTaskPage& page) {
        page.m_SaveAsEdit->setText(saveAs);
        QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
    });
    QCOMPARE(task->szOutputPath, saveAs);
    const QString written = MakeUniqueFileName(saveAs);
    QVERIFY(written != saveAs);

    QVERIFY(ConvertAll());
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_STATUS), QStringLiteral("Completed"));
    QCOMPARE(task->szOutputPath, written);
    QVERIFY(QFileInfo(written).size() > 0);
    QCOMPARE(testsupport::ReadBytes(saveAs), bytes);
    QString shown;
    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        shown = page.m_SaveAsEdit->text();
        QTest::mouseClick(page.m_BtnCancel, Qt::LeftButton);
    });
    QCOMPARE(seen, 1);
    QCOMPARE(shown, written);
    CheckRowPlaysOutput(id, written);
}

// ---- Grid ------------------------------------------------------------------------------------

void TestTaskInfo::gridEditReachesOwnSet() {
    const TaskId id = AddTask(QStringLiteral("meta.avi"));
    MakeOwn(id, 0);
    const ParamTree global = g_pGlobalParamTree.load();
    const QString globalTitle = FindParamCell(global, QStringLiteral("title"))->SValue;

    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        const ParamTree own = page.m_pTask->pParamTree;
        const ParamTree titleCell = FindParamCell(own, QStringLiteral("title"));
        QVERIFY(titleCell);
        PropertyGridItem* item = page.m_PropList->FindItem(titleCell->nNodeId);
        QVERIFY(item);
        QVERIFY(page.m_PropList->SetValueByUser(item, QStringLiteral("My film")));
        // And a bitrate in its unit, which the cell stores in bits.
        const ParamTree vb = FindParamCell(own, QStringLiteral("vb"));
        PropertyGridItem* vbItem = page.m_PropList->FindItem(vb->nNodeId);
        QVERIFY(vbItem);
        page.m_PropList->SetValueByUser(vbItem, QStringLiteral("768 Kb/s"));
        QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
    });
    QCOMPARE(seen, 1);
    const TaskPtr task = RawMap().Lookup(id);
    QCOMPARE(FindParamCell(task->pParamTree, QStringLiteral("title"))->SValue,
             QStringLiteral("My film"));
    QVERIFY(GetParamFromTree(task->pParamTree).contains(QStringLiteral("-vb 768000")));
    QVERIFY(task->szParamSummary.contains(QStringLiteral("768")));
    QCOMPARE(FindParamCell(global, QStringLiteral("title"))->SValue, globalTitle);
}

// ---- Task Info over the rows -----------------------------------------------------------------

void TestTaskInfo::taskInfoEachSelectedRow() {
    const TaskId a = AddTask(QStringLiteral("a.avi"));
    const TaskId b = AddTask(QStringLiteral("b.avi"));
    const TaskId c = AddTask(QStringLiteral("c.avi"));
    TaskList(*m_dlg)->clearSelection();
    TaskList(*m_dlg)->SetItemSelected(0, true);
    TaskList(*m_dlg)->SetItemSelected(2, true);
    QList<TaskId> opened;
    const int seen = RunTaskInfo([&](CDlgTaskPage& page) {
        opened << page.m_nTaskId;
        QCOMPARE(page.m_OpenFileEdit->text(), RawMap().Lookup(page.m_nTaskId)->szInputPath);
        QVERIFY(!page.m_ReadOnlyNote->isVisible()); // no run: everything can be changed
        if (page.m_nTaskId == a) {
            QTest::mouseClick(page.m_UseGlobalCheck, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(page.m_BtnCancel, Qt::LeftButton);
        } else {
            QTest::mouseClick(page.m_UseGlobalCheck, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
        }
    });
    QCOMPARE(seen, 2);
    QCOMPARE(opened, (QList<TaskId>{a, c}));
    QCOMPARE(RawMap().Lookup(a)->bUseGlobal, 1);
    QCOMPARE(RawMap().Lookup(b)->bUseGlobal, 1);
    QCOMPARE(RawMap().Lookup(c)->bUseGlobal, 0);
    QVERIFY(RawMap().Lookup(c)->pParamTree);

    // No selection: nothing opens.
    TaskList(*m_dlg)->clearSelection();
    QCOMPARE(RunTaskInfo([](CDlgTaskPage& page) { page.reject(); }), 0);
}

namespace {

// Properties or Task Info over every row of the list.
void RunSeries(CKesraSoftwareDlg& dlg, bool properties) {
    TaskList(dlg)->selectAll();
    dlg.OnCmdMsg(properties ? CKesraSoftwareDlg::ID_PROPERTY : CKesraSoftwareDlg::ID_TASK_INFO);
}

// Calls body for each new dialog of a series, once its position shows; the texts it showed.
QStringList WatchSeries(QObject* context, const std::function<void(QDialog&, int)>& body,
                        const std::function<void()>& run) {
    QStringList positions;
    QTimer poll;
    QElapsedTimer since; // the body last ran
    QObject::connect(&poll, &QTimer::timeout, context, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        auto* label = dialog ? dialog->findChild<QLabel*>(QStringLiteral("seriesPosition")) : nullptr;
        if (!label || !dialog->isVisible())
            return;
        if (!positions.isEmpty() && label->text() == positions.last()) {
            // A key or click the dialog missed (under load it may not have had the focus yet)
            // is given again.
            if (since.elapsed() < 3000)
                return;
        } else {
            positions << label->text();
        }
        since.start();
        poll.stop();
        body(*dialog, int(positions.size()));
        poll.start();
    });
    poll.start(20);
    run();
    poll.stop();
    return positions;
}

QString Position(int index, int count) {
    return SubstituteText(LangText(QStringLiteral("@501")),
                          {QString::number(index), QString::number(count)});
}

} // namespace

// Forty selected rows: each dialog says which of them it shows; Esc moves to the next, and the
// end button (clicked on the screen) closes that one as Esc does and opens no further one.
void TestTaskInfo::seriesCanBeEnded_data() {
    QTest::addColumn<bool>("properties");
    QTest::newRow("Properties") << true;
    QTest::newRow("Task Info") << false;
}

void TestTaskInfo::seriesCanBeEnded() {
    QFETCH(bool, properties);
    constexpr int kRows = 40;
    for (int i = 0; i < kRows; ++i)
        QVERIFY(AddTask(QStringLiteral("row%1.avi").arg(i)));
    const TaskId second = TaskId(TaskList(*m_dlg)->GetItemTaskId(1));
    QString ended;
    const QStringList positions = WatchSeries(
        this,
        [&](QDialog& dialog, int shown) {
            if (shown == 1) {
                testsupport::Xdotool({"key", "Escape"});
                return;
            }
            // A change the end closes away, as Esc would.
            if (auto* page = qobject_cast<CDlgTaskPage*>(&dialog))
                QTest::mouseClick(page->m_UseGlobalCheck, Qt::LeftButton, {}, QPoint(5, 5));
            auto* end = dialog.findChild<QPushButton*>(QStringLiteral("seriesEnd"));
            ended = end ? end->text() : QString();
            if (!end)
                return;
            const QPoint at = end->mapToGlobal(end->rect().center());
            testsupport::Xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()),
                                  "click", "1"});
        },
        [&] { RunSeries(*m_dlg, properties); });
    QCOMPARE(positions, (QStringList{Position(1, kRows), Position(2, kRows)}));
    QCOMPARE(ended, LangText(properties ? QStringLiteral("@502") : QStringLiteral("@503")));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_dlg->isVisible());
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), kRows);
    QCOMPARE(RawMap().Lookup(second)->bUseGlobal, 1);
}

// The window manager asks the main window to close while a dialog of the series blocks it:
// the dialog closes, no further one opens, and the window closes after it.
void TestTaskInfo::closingWindowEndsSeries_data() {
    seriesCanBeEnded_data();
}

void TestTaskInfo::closingWindowEndsSeries() {
    QFETCH(bool, properties);
    for (int i = 0; i < 30; ++i)
        QVERIFY(AddTask(QStringLiteral("row%1.avi").arg(i)));
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QVERIFY(x11);
    xcb_connection_t* connection = x11->connection();
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    };
    const xcb_window_t window = xcb_window_t(m_dlg->winId());
    const QStringList positions = WatchSeries(
        this,
        [&](QDialog&, int) {
            // What a window manager sends when the window's close box is clicked.
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = atom("WM_PROTOCOLS");
            event.data.data32[0] = atom("WM_DELETE_WINDOW");
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
            xcb_flush(connection);
        },
        [&] { RunSeries(*m_dlg, properties); });
    QCOMPARE(positions, QStringList{Position(1, 30)});
    QTRY_VERIFY(!m_dlg->isVisible());
}

void TestTaskInfo::readOnlyDuringRun() {
    const TaskId id = AddTask(QStringLiteral("busy.avi"));
    MakeOwn(id, 2);
    const TaskPtr before = RawMap().Lookup(id);
    const TaskPtr snapshot = TaskRecord::CopyFrom(*before);
    QVERIFY(testsupport::WriteBytes(before->szOutputPath, "being written"));
    // A real run is under way while its worker waits at the "convert again?" question of a
    // completed row: Task Info opens then.
    {
        auto info = std::make_shared<MediaInfoRecord>();
        info->szDurationSecs = QStringLiteral("10.0");
        RawMap().Held(*before, [&](TaskRecord& t) { t.pMediaInfo = info; });
    }
    const int row = TaskList(*m_dlg)->GetItemCount() - 1;
    g_TaskMap.EndRun(id, TaskStatus::Completed);
    TaskList(*m_dlg)->clearSelection();
    TaskList(*m_dlg)->SetItemSelected(row, true);
    int seen = -1;
    bool sawRun = false;
    platform::SetMessageBoxHandler([&](const QString&, const QString&, int, int) {
        if (seen < 0) {
            sawRun = m_dlg->IsConverting();
            seen = RunTaskInfo([&](CDlgTaskPage& page) {
                QVERIFY(page.m_bReadOnly);
                // The dialog says why nothing in it can be changed.
                QVERIFY(page.m_ReadOnlyNote->isVisible());
                QCOMPARE(page.m_ReadOnlyNote->text(), LangText("@571"));
                // and so does what a screen reader reads of the dialog
                QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&page);
                QAccessibleInterface* note =
                    QAccessible::queryAccessibleInterface(page.m_ReadOnlyNote);
                QVERIFY(dialog->indexOfChild(note) >= 0);
                QCOMPARE(note->text(QAccessible::Name), LangText("@571"));
                QVERIFY(page.m_pTask != before);
                QVERIFY(!page.m_ProfileCombo->isEnabled());
                QVERIFY(!page.m_SaveAsEdit->isEnabled());
                QVERIFY(!page.m_UseGlobalCheck->isEnabled());
                QVERIFY(page.m_OpenFileEdit->isReadOnly());
                QVERIFY(!page.m_PropList->isEnabled());
                QCOMPARE(page.m_OpenFileEdit->text(), before->szInputPath);
                page.OnUseGlobal();
                page.OnProfileSelChange();
                QTest::mouseClick(page.m_BtnOk, Qt::LeftButton);
            });
        }
        return int(platform::IDCANCEL); // skip the row: nothing is converted
    });
    m_dlg->OnConvertSelected();
    m_dlg->Conversion()->Join();
    platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
        m_boxes << text;
        return int(platform::IDOK);
    });
    QVERIFY(sawRun);
    QCOMPARE(seen, 1);
    const TaskPtr after = RawMap().Lookup(id);
    QCOMPARE(after, before);
    QCOMPARE(after->szOutputPath, snapshot->szOutputPath);
    QCOMPARE(after->bUseGlobal, 0);
    QCOMPARE(after->pParamTree, before->pParamTree);
    QCOMPARE(OwnOptions(after), OwnOptions(snapshot));
}

QTEST_MAIN(TestTaskInfo)
#include "tst_taskinfo.moc"
