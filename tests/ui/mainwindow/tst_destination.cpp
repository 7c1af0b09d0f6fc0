// The destination edit and the profile box driven as a user drives them, on a real X server:
// focus into the edit and out again (Tab, a click elsewhere, Enter), typed text, a choice in
// the combo's list. A row whose output is a real file (converted, or being written) keeps it.
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TaskStoreAccess.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "ui/widgets/TaskColumns.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "engine/TaskStore.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kRunTimeoutMs = 180000;

// What a row is and shows: the task's fields and the row's texts.
struct RowState {
    QString output, profile, summary, columnOutput, columnProfile, columnSummary;
    bool operator==(const RowState&) const = default;
};

char* toString(const RowState& s) {
    return QTest::toString(QStringList{s.output, s.profile, s.summary, s.columnOutput,
                                       s.columnProfile, s.columnSummary}
                               .join(QStringLiteral(" | ")));
}

enum Leave { LeaveTab, LeaveClick, LeaveEnter };

} // namespace

class TestDestination : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void leaveUnchanged_data();
    void leaveUnchanged();
    void typedDestination();
    void profileChoice();
    void profileDuringRun();

private:
    // Rows: 0 converted on global settings, 1 on its own settings, 2 waiting on global ones.
    void AddThreeRows();
    void AddRows(const QStringList& paths);
    TaskPtr Task(int row) const;
    RowState State(int row) const;
    QString Status(int row) const { return TaskList(*m_dlg)->GetItemText(row, 3); }
    bool WaitRunEnd() {
        return QTest::qWaitFor([this] { return !m_dlg->IsConverting(); }, kRunTimeoutMs);
    }
    void ClickRow(int row);
    void ClickIntoEdit();
    void TypeIntoEdit(const QString& text);
    // Chooses the item in the combo's list with the mouse, as a user does.
    void ChooseProfile(int index);
    // A profile whose output extension differs from the current one's.
    int OtherProfile() const;

    QTemporaryDir m_dir;
    QString m_clip[3];
    QString m_long;
    QString m_out;
    QString m_own;
    int m_outCount = 0;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
};

void TestDestination::initTestCase() {
    testsupport::StartProgramInEnglish();
    QVERIFY(m_dir.isValid());
    const char* names[3] = {"done.avi", "own.avi", "waiting.avi"};
    for (int i = 0; i < 3; ++i) {
        m_clip[i] = m_dir.filePath(QStringLiteral("src/") + QLatin1String(names[i]));
        QVERIFY(QDir().mkpath(QFileInfo(m_clip[i]).path()));
        QVERIFY(testsupport::MakeClip(m_clip[i], 1.0));
    }
    // Long enough to be still converting while the profile is chosen.
    m_long = m_dir.filePath(QStringLiteral("src/long.avi"));
    QVERIFY(testsupport::MakeClip(m_long, 30.0, QStringLiteral("1280x720"),
                                  {"-c:v", "mpeg4", "-q:v", "20"}));
}

void TestDestination::init() {
    g_CommandLineFiles.clear();
    ++m_outCount;
    m_out = m_dir.filePath(QStringLiteral("out%1/").arg(m_outCount));
    m_own = m_dir.filePath(QStringLiteral("own%1/").arg(m_outCount));
    g_ConfigSet.SetSavedPath(m_out);
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
}

void TestDestination::cleanup() {
    m_dlg.reset();
}

void TestDestination::AddRows(const QStringList& paths) {
    m_dlg->AddFiles(paths);
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), paths.size());
    // A row is shown only once its probe has finished.
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < paths.size(); ++row) {
                const TaskPtr t = Task(row);
                bool probed = false;
                if (t)
                    RawMap().Held(*t, [&](const TaskRecord& r) { probed = bool(r.pMediaInfo); });
                if (!probed)
                    return false;
            }
            return true;
        },
        60000));
}

void TestDestination::AddThreeRows() {
    AddRows({m_clip[0], m_clip[1], m_clip[2]});
    RawMap().Held(*Task(1), [&](TaskRecord& own) {
        own.bUseGlobal = 0;
        own.pParamTree = CopyParamTree(g_pGlobalParamTree.load());
        own.szProfileName = ProfileCombo(*m_dlg)->itemText(OtherProfile());
        own.szOutputFolder = m_own;
        own.szOutputPath = m_own + QStringLiteral("own.mkv");
    });
    m_dlg->RefreshTaskRow(TaskList(*m_dlg)->GetItemTaskId(1));
    // Row 0 converted for real: its output is a file now.
    TaskList(*m_dlg)->clearSelection();
    TaskList(*m_dlg)->SetItemSelected(0, true);
    m_dlg->OnConvertSelected();
    QVERIFY(WaitRunEnd());
    QCOMPARE(Status(0), QStringLiteral("Completed"));
    QCOMPARE(Status(2), QString());
    QVERIFY(QFileInfo(Task(0)->szOutputPath).isFile());
    QCOMPARE(Task(0)->szOutputPath,
             m_out + QStringLiteral("done.") + GetProfileTargetType(g_GlobalOutput.szProfileName));
}

TaskPtr TestDestination::Task(int row) const {
    return RawMap().Lookup(TaskList(*m_dlg)->GetItemTaskId(row));
}

RowState TestDestination::State(int row) const {
    RowState s;
    RawMap().Held(*Task(row), [&](const TaskRecord& t) {
        s.output = t.szOutputPath;
        s.profile = t.szProfileName;
        s.summary = t.szParamSummary;
    });
    s.columnOutput = TaskList(*m_dlg)->GetItemText(row, COL_OUTPUT);
    s.columnProfile = TaskList(*m_dlg)->GetItemText(row, COL_PROFILE);
    s.columnSummary = TaskList(*m_dlg)->GetItemText(row, COL_SUMMARY);
    return s;
}

void TestDestination::ClickRow(int row) {
    CListCtrlEx* list = TaskList(*m_dlg);
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTRY_VERIFY(list->IsItemSelected(row));
}

void TestDestination::ClickIntoEdit() {
    QLineEdit* edit = DestEdit(*m_dlg);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, edit->height() / 2));
    QTRY_VERIFY(edit->hasFocus());
}

void TestDestination::TypeIntoEdit(const QString& text) {
    ClickIntoEdit();
    QTest::keyClick(DestEdit(*m_dlg), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(DestEdit(*m_dlg), text);
}

void TestDestination::ChooseProfile(int index) {
    QComboBox* combo = ProfileCombo(*m_dlg);
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    // Down or up to the item, then Enter.
    const int from = view->currentIndex().row();
    for (int i = from; i < index; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    for (int i = from; i > index; --i)
        QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(view->currentIndex().row(), index);
    QTest::keyClick(view, Qt::Key_Return);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(combo->currentIndex(), index);
}

int TestDestination::OtherProfile() const {
    const QComboBox* combo = ProfileCombo(*m_dlg);
    const QString ext = GetProfileTargetType(g_GlobalOutput.szProfileName);
    for (int i = 0; i < combo->count(); ++i)
        if (GetProfileTargetType(combo->itemText(i)) != ext)
            return i;
    return -1;
}

// Into the edit and out again without typing: nothing changes, whichever row the edit shows.
void TestDestination::leaveUnchanged_data() {
    QTest::addColumn<int>("shownRow");
    QTest::addColumn<int>("leave");
    const char* rows[] = {"converted row", "own-settings row", "waiting row"};
    const std::pair<const char*, Leave> ways[] = {
        {"Tab", LeaveTab}, {"click on the list", LeaveClick}, {"Enter", LeaveEnter}};
    for (int row = 0; row < 3; ++row)
        for (const auto& [name, how] : ways)
            QTest::addRow("%s, %s", rows[row], name) << row << int(how);
}

void TestDestination::leaveUnchanged() {
    QFETCH(int, shownRow);
    QFETCH(int, leave);
    AddThreeRows();
    const QString saved = g_ConfigSet.GetSavedPath();
    const QString dest = g_GlobalOutput.szDestFolder;
    RowState before[3];
    for (int row = 0; row < 3; ++row)
        before[row] = State(row);

    // Another row first, so the one clicked is shown afresh.
    ClickRow(shownRow == 2 ? 1 : 2);
    ClickRow(shownRow);
    QLineEdit* edit = DestEdit(*m_dlg);
    QCOMPARE(edit->text(), shownRow == 1 ? m_own : dest);
    ClickIntoEdit();
    switch (leave) {
    case LeaveTab:
        QTest::keyClick(edit, Qt::Key_Tab);
        QTRY_VERIFY(!edit->hasFocus());
        break;
    case LeaveClick: {
        // Below the last row: the list takes the focus.
        CListCtrlEx* list = TaskList(*m_dlg);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(20, list->viewport()->height() - 10));
        QTRY_VERIFY(!edit->hasFocus());
        break;
    }
    case LeaveEnter:
        QTest::keyClick(edit, Qt::Key_Return);
        break;
    }

    QCOMPARE(g_ConfigSet.GetSavedPath(), saved);
    QCOMPARE(g_GlobalOutput.szDestFolder, dest);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(State(row), before[row]);
    QVERIFY(!QFileInfo::exists(m_own)); // the shown folder was not made the destination
    QVERIFY(QFileInfo(Task(0)->szOutputPath).isFile());
}

// A typed folder becomes the destination when the edit is left; the converted row keeps the
// file it has; typing the same folder again moves nothing.
void TestDestination::typedDestination() {
    AddThreeRows();
    const RowState done = State(0);
    const RowState own = State(1);
    ClickRow(2);
    const QString folder = m_dir.filePath(QStringLiteral("typed %1/deeper").arg(m_outCount));
    TypeIntoEdit(folder);
    QTest::keyClick(DestEdit(*m_dlg), Qt::Key_Tab);
    QTRY_VERIFY(!DestEdit(*m_dlg)->hasFocus());

    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(g_ConfigSet.GetSavedPath(), folder);
    QCOMPARE(g_GlobalOutput.szDestFolder, folder);
    QCOMPARE(Task(2)->szOutputPath, folder + QStringLiteral("/waiting.") +
                                        GetProfileTargetType(g_GlobalOutput.szProfileName));
    QCOMPARE(State(2).columnOutput, Task(2)->szOutputPath);
    QCOMPARE(State(0), done);
    QCOMPARE(State(1), own);
    // What Play Converted File opens is the file that was written.
    QVERIFY(QFileInfo(Task(0)->szOutputPath).isFile());

    // The same folder typed again, and the edit left with a click: no row moves.
    const RowState waiting = State(2);
    TypeIntoEdit(folder);
    QVERIFY(DestEdit(*m_dlg)->isModified());
    ClickRow(0);
    QCOMPARE(g_ConfigSet.GetSavedPath(), folder);
    QCOMPARE(State(2), waiting);
    QCOMPARE(State(0), done);
}

// A profile chosen in the list re-targets the waiting row only.
void TestDestination::profileChoice() {
    AddThreeRows();
    const RowState done = State(0);
    const RowState own = State(1);
    const int pick = OtherProfile();
    QVERIFY(pick >= 0);
    const QString name = ProfileCombo(*m_dlg)->itemText(pick);
    ChooseProfile(pick);

    QCOMPARE(g_GlobalOutput.szProfileName, name);
    const RowState waiting = State(2);
    QCOMPARE(waiting.profile, name);
    QCOMPARE(waiting.columnProfile, name);
    QCOMPARE(waiting.output, m_out + QStringLiteral("waiting.") + GetProfileTargetType(name));
    QCOMPARE(waiting.summary, GetShowParamFromTree(g_pGlobalParamTree.load()));
    QCOMPARE(State(0), done);
    QCOMPARE(State(1), own);
    QVERIFY(QFileInfo(Task(0)->szOutputPath).isFile());
}

// During a run: the row being converted keeps its profile and output; the next row takes the
// new profile and is written with it; afterwards both keep the files they have.
void TestDestination::profileDuringRun() {
    AddRows({m_long, m_clip[2]});
    const QString firstProfile = g_GlobalOutput.szProfileName;
    const QString firstExt = GetProfileTargetType(firstProfile);
    m_dlg->OnConvertAll();
    QVERIFY(QTest::qWaitFor(
        [this] { return TaskList(*m_dlg)->GetItemTextColor(0) == int(kRowColorConverting); },
        kRunTimeoutMs));
    const RowState converting = State(0);
    QCOMPARE(converting.columnOutput, m_out + QStringLiteral("long.") + firstExt);
    QCOMPARE(converting.output, converting.columnOutput);

    const int pick = OtherProfile();
    QVERIFY(pick >= 0);
    const QString name = ProfileCombo(*m_dlg)->itemText(pick);
    const QString ext = GetProfileTargetType(name);
    ChooseProfile(pick);
    QVERIFY2(m_dlg->IsConverting() && Status(0).isEmpty(), "the first row ended too soon");
    QCOMPARE(State(0), converting);
    QCOMPARE(State(1).columnProfile, name);
    QCOMPARE(State(1).output, m_out + QStringLiteral("waiting.") + ext);

    QVERIFY(WaitRunEnd());
    QCOMPARE(Status(0), QStringLiteral("Completed"));
    QCOMPARE(Status(1), QStringLiteral("Completed"));
    QCOMPARE(State(0), converting);
    QVERIFY(QFileInfo(converting.output).isFile());
    const RowState second = State(1);
    QCOMPARE(second.columnOutput, m_out + QStringLiteral("waiting.") + ext);
    QCOMPARE(second.output, second.columnOutput);
    QVERIFY(QFileInfo(second.output).isFile());

    // Back to the first profile: both rows have their files and keep them.
    ChooseProfile(ProfileCombo(*m_dlg)->findText(firstProfile));
    QCOMPARE(State(0), converting);
    QCOMPARE(State(1), second);
}

QTEST_MAIN(TestDestination)
#include "tst_destination.moc"
