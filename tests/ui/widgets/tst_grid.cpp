#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TaskStoreAccess.h"
#include "X11Program.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "app/TextHelpers.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "engine/PropertyEdit.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "ui/dialogs/DlgGlbDetailSet.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"
#include "ui/widgets/PropertyGridFill.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <cerrno>
#include <functional>

namespace {

QString Text(const char* key) {
    return LangText(QString::fromLatin1(key));
}

struct CellFields {
    QString name;
    int type = PARAM_CHOICE;
    QString local = QStringLiteral("1,1");
    int userMode = PARAM_MODE_SHOWN;
    bool enable = true;
    QStringList entries;
    int sDefault = 0;
    bool allowEdit = false;
    int usedType = 0;
    QString sValue;
    float fValue = 0;
    QString unit;
    QString help;
};

CellFields Cell(const QString& name, int type = PARAM_CHOICE,
                const QString& local = QStringLiteral("1,1"), int userMode = PARAM_MODE_SHOWN) {
    CellFields s;
    s.name = name;
    s.type = type;
    s.local = local;
    s.userMode = userMode;
    return s;
}

ParamTree MakeCell(const CellFields& s, int nodeId) {
    auto c = std::make_shared<_param_CELL>();
    c->strCelltName = s.name;
    c->strFatherName = QStringLiteral("TOP");
    c->strSwitch = u'-' + s.name;
    c->strLocal = s.local;
    c->nUserMode = s.userMode;
    c->Enable = s.enable;
    c->nValueType = s.type;
    c->nStrArraySize = int(s.entries.size());
    for (const QString& e : s.entries)
        c->sValues.push_back(e);
    c->sDefault = s.sDefault;
    c->AlowEdit = s.allowEdit;
    c->UsedType = s.usedType;
    c->SValue = s.sValue;
    c->fValue = s.fValue;
    c->strUnit = s.unit;
    c->Help = s.help;
    c->nNodeId = nodeId;
    return c;
}

ParamTree MakeSet(const QList<CellFields>& cells) {
    auto root = std::make_shared<_param_CELL>();
    root->strCelltName = QStringLiteral("TOP");
    root->nValueType = PARAM_ROOT;
    root->Enable = true;
    int id = 1;
    for (const CellFields& s : cells)
        root->pChildren.push_back(MakeCell(s, id++));
    return root;
}

// The set the filling tests use: node ids 1.. in this order.
QList<CellFields> SampleCells() {
    QList<CellFields> c;
    CellFields vcodec = Cell(QStringLiteral("vcodec"));
    vcodec.entries = {QStringLiteral("libx264|H.264"), QStringLiteral("mpeg4| MPEG-4")};
    vcodec.allowEdit = true;
    vcodec.help = QStringLiteral("Video encoder.");
    c << vcodec; // 1
    CellFields ss = Cell(QStringLiteral("SS"), PARAM_NUMBER, QStringLiteral("1,2"));
    ss.fValue = 10;
    c << ss; // 2: never shown
    CellFields ab = Cell(QStringLiteral("ab"), PARAM_CHOICE, QStringLiteral("2,1"));
    ab.entries = {QStringLiteral("64k|64 Kb/s"), QStringLiteral("128k|128 Kb/s")};
    ab.allowEdit = true;
    ab.unit = QStringLiteral("Kb/s");
    c << ab; // 3
    CellFields title = Cell(QStringLiteral("title"), PARAM_TEXT, QStringLiteral("3,1"), 0);
    c << title; // 4: bit 1 clear
    CellFields comment = Cell(QStringLiteral("comment"), PARAM_TEXT, QStringLiteral("4,1"));
    c << comment; // 5: group 4
    CellFields album = Cell(QStringLiteral("album"), PARAM_TEXT, QStringLiteral("2,9"));
    album.sValue = QStringLiteral("Holidays");
    c << album; // 6: group 2 after ab
    CellFields aspect = Cell(QStringLiteral("aspect"), PARAM_CHOICE, QStringLiteral("1,5"), 3);
    aspect.entries = {QStringLiteral("1|Stretch"), QStringLiteral("3|Fit")};
    c << aspect; // 7: disabled
    CellFields ac = Cell(QStringLiteral("ac"), PARAM_CHOICE, QStringLiteral("2,3"));
    ac.entries = {QStringLiteral("2|2")};
    ac.allowEdit = true;
    c << ac; // 8: one choice, no typing
    CellFields t = Cell(QStringLiteral("t"), PARAM_NUMBER, QStringLiteral("3,7"));
    t.fValue = 90;
    c << t; // 9
    CellFields r = Cell(QStringLiteral("r"), PARAM_CHOICE, QStringLiteral("1,4"));
    r.enable = false;
    r.entries = {QStringLiteral("25|25 fps")};
    c << r; // 10: not enabled
    return c;
}

QStringList Labels(PropertyGridItem* group) {
    QStringList out;
    for (int i = 0; i < group->GetSubItemsCount(); ++i)
        out << group->GetSubItem(i)->GetName();
    return out;
}

QStringList Values(PropertyGridItem* group) {
    QStringList out;
    for (int i = 0; i < group->GetSubItemsCount(); ++i)
        out << group->GetSubItem(i)->GetValueText();
    return out;
}

using testsupport::MessageRecorder;

// Runs action on the modal dialog that exec() is about to show.
void OnModal(std::function<void(CDlgGlbDetailSet*)> action) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto* dlg = qobject_cast<CDlgGlbDetailSet*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(dlg);
        // An action cut short by a failed check leaves the dialog open: the test goes on.
        if (dlg->isVisible())
            dlg->reject();
    });
    timer->start();
}

ParamTree GlobalCell(const QString& name) {
    return FindParamCell(g_pGlobalParamTree.load(), name);
}

// Every top-level cell of a set as a line: what an edit in the grid could change.
QStringList SetContents(const ParamTree& root) {
    QStringList out;
    for (const ParamTree& c : root->pChildren)
        out << QStringLiteral("%1: used %2, value %3, chosen %4, number %5, mode %6, typing %7")
                   .arg(c->strCelltName)
                   .arg(c->UsedType)
                   .arg(c->SValue)
                   .arg(c->sDefault)
                   .arg(double(c->fValue))
                   .arg(c->nUserMode)
                   .arg(c->AlowEdit);
    return out;
}

} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void fillGroupsAndOrder();
    void fillBrokenAndNull();
    void displayText_data();
    void displayText();
    void editThroughWidget();
    void listChoiceCommitsOnce_data();
    void listChoiceCommitsOnce();
    void keysOpenTheCell_data();
    void keysOpenTheCell();
    void leafRowsAreNotExpandable();
    void lockedLook();
    void namesWhole_data();
    void namesWhole();

    void walkingChangesNothing_data();
    void walkingChangesNothing();
    void detailCancelRestores();
    void detailOkAppliesToGlobalRows();
    void profileChangeReapplies();
    void destinationChange();
    void mainGridEditsSelectedTask();
    void wideTaskIds();

private:
    void OpenWindow();
    void CloseWindow();
    // Adds two rows: the first on global settings, the second with settings of its own.
    void AddTwoRows(TaskPtr& global, TaskPtr& own);
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    QTemporaryDir m_dir;
};

void TestGrid::initTestCase() {
    testsupport::StartProgramInEnglish();
    QVERIFY(m_dir.isValid());
    LoadOptionDisplayNames();
}

// ---- Filling ---------------------------------------------------------------------------------

void TestGrid::fillGroupsAndOrder() {
    PropertyGrid grid;
    QVERIFY(FillPropertyGrid(&grid, MakeSet(SampleCells())));
    QCOMPARE(grid.GetPropertyCount(), 3);
    QCOMPARE(grid.GetProperty(0)->GetName(), Text("@75"));
    QCOMPARE(grid.GetProperty(1)->GetName(), Text("@70"));
    QCOMPARE(grid.GetProperty(2)->GetName(), Text("@63"));
    for (int g = 0; g < 3; ++g) {
        QCOMPARE(grid.GetProperty(g)->GetData(), 0);
        QVERIFY(grid.GetProperty(g)->isExpanded());
    }

    // Order of the cells in the set, whatever the order numbers; ss, hidden, group 4 and
    // disabled cells left out.
    PropertyGridItem* video = grid.GetProperty(0);
    PropertyGridItem* audio = grid.GetProperty(1);
    PropertyGridItem* meta = grid.GetProperty(2);
    QCOMPARE(Labels(video), (QStringList{Text("@76"), Text("@80")}));
    QCOMPARE(Labels(audio), (QStringList{Text("@72"), Text("@67"), Text("@74")}));
    QCOMPARE(Labels(meta), QStringList{Text("@251")});
    QCOMPARE(Values(video), (QStringList{QStringLiteral("H.264"), QStringLiteral("Stretch")}));
    QCOMPARE(Values(audio),
             (QStringList{QStringLiteral("64 Kb/s"), QStringLiteral("Holidays"), "2"}));
    QCOMPARE(Values(meta), QStringList{QStringLiteral("00:01:30")});

    // Data words, help, kinds, typing, disabled cells.
    PropertyGridItem* vcodec = video->GetSubItem(0);
    QCOMPARE(vcodec->GetData(), 1);
    QCOMPARE(vcodec->GetDescription(), QStringLiteral("Video encoder."));
    QCOMPARE(vcodec->GetKind(), PropertyGridItem::Choice);
    QCOMPARE(vcodec->GetOptions(),
             (QStringList{QStringLiteral("H.264"), QStringLiteral("MPEG-4")}));
    QVERIFY(vcodec->IsAllowEdit());
    QVERIFY(vcodec->IsEnabled());
    QCOMPARE(video->GetSubItem(1)->GetData(), 7);
    QVERIFY(!video->GetSubItem(1)->IsEnabled());
    QVERIFY(!audio->GetSubItem(2)->IsAllowEdit()); // one choice
    QCOMPARE(audio->GetSubItem(1)->GetKind(), PropertyGridItem::Text);
    QCOMPARE(meta->GetSubItem(0)->GetKind(), PropertyGridItem::Time);
    QCOMPARE(grid.FindItem(6), audio->GetSubItem(1));
    QVERIFY(!grid.FindItem(2)); // ss
    QVERIFY(!grid.FindItem(4));
    QVERIFY(!grid.FindItem(5));
    QVERIFY(!grid.FindItem(10));

    // A set whose cells are all hidden: three empty groups, the old items gone.
    QList<CellFields> hidden = SampleCells();
    for (CellFields& c : hidden)
        c.userMode = 0;
    QVERIFY(FillPropertyGrid(&grid, MakeSet(hidden)));
    QCOMPARE(grid.GetPropertyCount(), 3);
    for (int g = 0; g < 3; ++g)
        QCOMPARE(grid.GetProperty(g)->GetSubItemsCount(), 0);
}

void TestGrid::fillBrokenAndNull() {
    PropertyGrid grid;
    QVERIFY(FillPropertyGrid(&grid, MakeSet(SampleCells())));
    // A null set leaves the grid as it is.
    QVERIFY(FillPropertyGrid(&grid, nullptr));
    QCOMPARE(grid.GetProperty(0)->GetSubItemsCount(), 2);

    // A broken placement and a choice without "|": reported, the rest still shown.
    QList<CellFields> cells = SampleCells();
    cells[0].local = QStringLiteral("1");
    cells[2].entries << QStringLiteral("no bar");
    QVERIFY(!FillPropertyGrid(&grid, MakeSet(cells)));
    QCOMPARE(Labels(grid.GetProperty(0)), QStringList{Text("@80")});
    QCOMPARE(grid.GetProperty(1)->GetSubItem(0)->GetOptions().size(), 2);
    QCOMPARE(grid.GetProperty(1)->GetSubItemsCount(), 3);
}

void TestGrid::displayText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("usedType");
    QTest::addColumn<QString>("sValue");
    QTest::addColumn<float>("fValue");
    QTest::addColumn<int>("sDefault");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shown");
    const QStringList none;
    QTest::newRow("vb 800000 Kb/s") << "vb" << 1 << 102 << "800000" << 0.f << 0 << "Kb/s"
                                    << "800 Kb/s";
    QTest::newRow("ar 44100 Hz") << "ar" << 1 << 102 << "44100" << 0.f << 0 << "Hz"
                                 << "44100 Hz";
    QTest::newRow("r 29.97 fps") << "r" << 1 << 102 << "29.97" << 0.f << 0 << "fps"
                                 << "29.97 fps";
    QTest::newRow("s typed") << "s" << 1 << 102 << "640x480" << 0.f << 0 << ""
                             << "640x480";
    QTest::newRow("vcodec value") << "vcodec" << 1 << 102 << "mpeg4" << 0.f << 0 << ""
                                  << "MPEG-4";
    QTest::newRow("vcodec typed") << "vcodec" << 1 << 102 << "libfoo" << 0.f << 0 << ""
                                  << "libfoo";
    QTest::newRow("chosen entry") << "vb" << 1 << 0 << "" << 0.f << 1 << "Kb/s"
                                  << "MPEG-4";
    QTest::newRow("no chosen entry") << "vb" << 1 << 0 << "" << 0.f << 5 << "Kb/s"
                                     << "";
    QTest::newRow("t seconds") << "t" << 2 << 0 << "" << 3725.f << 0 << ""
                               << "01:02:05";
    QTest::newRow("number below 1") << "qscale" << 2 << 0 << "" << 0.7f << 0 << ""
                                    << "";
    QTest::newRow("number cut") << "qscale" << 2 << 0 << "" << 12.9f << 0 << ""
                                << "12";
    QTest::newRow("text") << "title" << 4 << 0 << "My clip" << 0.f << 0 << ""
                          << "My clip";
}

void TestGrid::displayText() {
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, usedType);
    QFETCH(QString, sValue);
    QFETCH(float, fValue);
    QFETCH(int, sDefault);
    QFETCH(QString, unit);
    QFETCH(QString, shown);
    CellFields s = Cell(name, type);
    if (type == PARAM_CHOICE)
        s.entries = {QStringLiteral("libx264|H.264"), QStringLiteral("mpeg4|  MPEG-4")};
    s.usedType = usedType;
    s.sValue = sValue;
    s.fValue = fValue;
    s.sDefault = sDefault;
    s.unit = unit;
    QCOMPARE(ParamCellDisplayText(MakeCell(s, 1)), shown);
}

void TestGrid::editThroughWidget() {
    const ParamTree set = MakeSet(SampleCells());
    SetGlobalParamTree(set);
    PropertyGrid grid;
    InitParamGrid(&grid);
    grid.resize(400, 400);
    grid.show();
    FillPropertyGrid(&grid, g_pGlobalParamTree.load());
    QList<PropertyGridItem*> changed;
    connect(&grid, &PropertyGrid::PropertyChanged, &grid, [&](PropertyGridItem* item) {
        changed << item;
        ApplyPropertyChange(item, 0, &grid);
        RefreshPropertyFromCell(item, g_pGlobalParamTree.load());
    });

    // ab: 128 typed into the list is stored as 128000 and shown in its unit.
    PropertyGridItem* ab = grid.FindItem(3);
    // Making a property current opens nothing; F2 opens its editor.
    grid.setCurrentItem(ab, 1);
    QVERIFY(!grid.GetEditor());
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* combo = qobject_cast<QComboBox*>(grid.GetEditor());
    QVERIFY(combo);
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->count(), 2);
    combo->setEditText(QStringLiteral("128"));
    QTest::keyClick(combo, Qt::Key_Return);
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed[0], ab);
    const ParamTree abCell = GlobalCell(QStringLiteral("ab"));
    QCOMPARE(abCell->SValue, QStringLiteral("128000"));
    QCOMPARE(abCell->UsedType, int(PARAM_USE_SVALUE));
    QCOMPARE(ab->GetValueText(), QStringLiteral("128 Kb/s"));
    QVERIFY(ab->font(1).bold()); // modified
    QVERIFY(GetParamFromTree(g_pGlobalParamTree.load()).contains(QStringLiteral("-ab 128000")));

    // t: a time typed into the line edit.
    PropertyGridItem* t = grid.FindItem(9);
    grid.setCurrentItem(t, 1);
    QTest::keyClick(&grid, Qt::Key_F2);
    QLineEdit* edit = nullptr;
    QTRY_VERIFY((edit = qobject_cast<QLineEdit*>(grid.GetEditor())));
    edit->setText(QStringLiteral("00:02:05"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(changed.size(), 2);
    QCOMPARE(GlobalCell(QStringLiteral("t"))->fValue, 125.f);
    QCOMPARE(t->GetValueText(), QStringLiteral("00:02:05"));

    // The same value again is no change; a disabled property refuses edits.
    QVERIFY(!grid.SetValueByUser(t, QStringLiteral("00:02:05")));
    PropertyGridItem* aspect = grid.FindItem(7);
    QVERIFY(!grid.SetValueByUser(aspect, QStringLiteral("Fit")));
    QCOMPARE(changed.size(), 2);
    FreeParamTree(const_cast<ParamTree&>(set));
}

// A choice from the list, with the mouse or the keys, is one edit: one change, and no editor
// is committed after it was closed.
void TestGrid::listChoiceCommitsOnce_data() {
    QTest::addColumn<bool>("typing");
    QTest::addColumn<QString>("way");
    for (const bool typing : {false, true})
        for (const char* way : {"mouse", "keys", "arrow, Enter", "typed Return", "typed Tab"}) {
            if (!typing && QByteArray(way).startsWith("typed"))
                continue;
            QTest::addRow("%s, %s", typing ? "typing allowed" : "list", way)
                << typing << QString::fromLatin1(way);
        }
}

void TestGrid::listChoiceCommitsOnce() {
    QFETCH(bool, typing);
    QFETCH(QString, way);
    QTest::failOnWarning(QRegularExpression(QStringLiteral("commitData|editor")));
    QList<CellFields> cells = SampleCells();
    cells[0].allowEdit = typing; // vcodec: H.264, MPEG-4
    SetGlobalParamTree(MakeSet(cells));
    PropertyGrid grid;
    InitParamGrid(&grid);
    grid.resize(400, 400);
    grid.show();
    grid.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&grid));
    FillPropertyGrid(&grid, g_pGlobalParamTree.load());
    QStringList changed;
    connect(&grid, &PropertyGrid::PropertyChanged, &grid, [&](PropertyGridItem* item) {
        changed << item->GetValueText();
        ApplyPropertyChange(item, 0, &grid);
        RefreshPropertyFromCell(item, g_pGlobalParamTree.load());
    });

    // A click on the value opens its list editor.
    PropertyGridItem* vcodec = grid.FindItem(1);
    const QRect cell = grid.visualItemRect(vcodec);
    const QPoint value(grid.header()->sectionViewportPosition(1) + 20, cell.center().y());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, value);
    QComboBox* combo = nullptr;
    QTRY_VERIFY(
        (combo = grid.viewport()->findChild<QComboBox*>(QString(), Qt::FindDirectChildrenOnly)));
    QCOMPARE(combo->isEditable(), typing);
    QTRY_VERIFY(combo->hasFocus());
    QAbstractItemView* view = combo->view();
    if (way == QLatin1String("mouse") || way == QLatin1String("keys")) {
        // A click on the editor opens the list.
        QTest::mouseClick(combo, Qt::LeftButton, Qt::NoModifier,
                          QPoint(combo->width() - 8, combo->height() / 2));
        QTRY_VERIFY(view->isVisible());
        if (way == QLatin1String("mouse")) {
            const QPoint at = view->visualRect(view->model()->index(1, 0)).center();
            QTest::mouseMove(view->viewport(), at);
            // The pointer reaches the X server and the hover marks the entry in its own time.
            QTRY_COMPARE(view->currentIndex().row(), 1);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at,
                              QApplication::doubleClickInterval() + 50);
        } else {
            QTest::keyClick(view, Qt::Key_Down);
            QTest::keyClick(view, Qt::Key_Return);
        }
    } else if (way == QLatin1String("arrow, Enter")) {
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), QStringLiteral("MPEG-4"));
        QVERIFY(changed.isEmpty()); // the closed box only shows the choice
        QTest::keyClick(combo, Qt::Key_Return);
    } else {
        QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(combo, QStringLiteral("MPEG-4"));
        QTest::keyClick(combo, way.endsWith(QLatin1String("Tab")) ? Qt::Key_Tab : Qt::Key_Return);
    }
    QTRY_VERIFY(!view->isVisible());
    QTest::qWait(100); // the editor closes and lets the focus go
    QCOMPARE(changed, QStringList{QStringLiteral("MPEG-4")});
    QCOMPARE(vcodec->GetValueText(), QStringLiteral("MPEG-4"));
    // Leaving the grid commits nothing more.
    QTest::keyClick(&grid, Qt::Key_Tab);
    QTest::qWait(50);
    QCOMPARE(changed.size(), 1);
}

// Real keys: F2, Enter, Space, Alt+Down and typing open a cell, and what is done in it counts
// once it is closed with Enter, which presses no button; Esc closes it with the value it had.
void TestGrid::keysOpenTheCell_data() {
    // In SampleCells: 1 a list, 3 a list taking typed text, 6 a text.
    QTest::addColumn<int>("node");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("changes");
    const QString h264 = QStringLiteral("H.264"), mpeg4 = QStringLiteral("MPEG-4");
    QTest::newRow("F2, Down, Enter") << 1 << QStringList{"F2", "Down", "Return"} << mpeg4 << 1;
    QTest::newRow("Enter, Down, Enter")
        << 1 << QStringList{"Return", "Down", "Return"} << mpeg4 << 1;
    QTest::newRow("Alt+Down, Down, Enter")
        << 1 << QStringList{"alt+Down", "Down", "Return"} << mpeg4 << 1;
    QTest::newRow("Space, Down, Enter")
        << 1 << QStringList{"space", "Down", "Return"} << mpeg4 << 1;
    QTest::newRow("letter, Enter") << 1 << QStringList{"m", "Return"} << mpeg4 << 1;
    QTest::newRow("number, Enter") << 3 << QStringList{"9", "6", "Return"} << "96 Kb/s" << 1;
    QTest::newRow("text, Enter") << 6 << QStringList{"T", "r", "i", "p", "Return"} << "Trip" << 1;
    QTest::newRow("F2, Down, Esc") << 1 << QStringList{"F2", "Down", "Escape"} << h264 << 0;
    QTest::newRow("Alt+Down, Down, Esc, Esc")
        << 1 << QStringList{"alt+Down", "Down", "Escape", "Escape"} << h264 << 0;
    QTest::newRow("number, Esc") << 3 << QStringList{"9", "6", "Escape"} << "64 Kb/s" << 0;
    QTest::newRow("text, Esc") << 6 << QStringList{"T", "r", "i", "p", "Escape"} << "Holidays" << 0;
}

void TestGrid::keysOpenTheCell() {
    QFETCH(int, node);
    QFETCH(QStringList, keys);
    QFETCH(QString, value);
    QFETCH(int, changes);
    QList<CellFields> cells = SampleCells();
    cells[0].allowEdit = false; // vcodec: a plain list
    SetGlobalParamTree(MakeSet(cells));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* grid = new PropertyGrid(&window);
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    layout->addWidget(grid);
    layout->addWidget(button);
    int pressed = 0;
    connect(button, &QPushButton::clicked, &window, [&] { ++pressed; });
    button->setDefault(true);
    InitParamGrid(grid);
    FillPropertyGrid(grid, g_pGlobalParamTree.load());
    window.resize(400, 450);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QStringList changed;
    connect(grid, &PropertyGrid::PropertyChanged, grid, [&](PropertyGridItem* item) {
        changed << item->GetValueText();
        ApplyPropertyChange(item, 0, grid);
        RefreshPropertyFromCell(item, g_pGlobalParamTree.load());
    });
    PropertyGridItem* item = grid->FindItem(node);
    grid->setFocus();
    grid->setCurrentItem(item, 0);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
    QVERIFY(!grid->GetEditor());

    QVERIFY(testsupport::PressKeys(keys));
    // The cell is closed and the keys go on in the grid.
    QTRY_VERIFY(!grid->GetEditor());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
    QCOMPARE(grid->currentItem(), item);
    QCOMPARE(item->GetValueText(), value);
    QCOMPARE(changed.size(), changes);
    QCOMPARE(pressed, 0);
}

// A screen reader hears a group as expanded and a property as neither expanded nor
// collapsed.
void TestGrid::leafRowsAreNotExpandable() {
    PropertyGrid grid;
    FillPropertyGrid(&grid, MakeSet(SampleCells()));
    grid.resize(400, 400);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&grid);
    QVERIFY(tree);
    QHash<QString, QAccessible::State> states;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* cell = tree->child(i);
        if (cell && cell->role() == QAccessible::TreeItem)
            states.insert(cell->text(QAccessible::Name), cell->state());
    }
    for (const char* key : {"@75", "@70", "@63"}) {
        QVERIFY2(states.contains(Text(key)), key);
        QVERIFY(states.value(Text(key)).expandable);
        QVERIFY(states.value(Text(key)).expanded);
    }
    int leaves = 0;
    for (PropertyGridItem* item : grid.AllProperties()) {
        for (const QString& text : {item->GetName(), item->GetValueText()}) {
            if (text.isEmpty() || !states.contains(text))
                continue;
            const QAccessible::State state = states.value(text);
            QVERIFY2(!state.expandable && !state.expanded && !state.collapsed, qPrintable(text));
            ++leaves;
        }
    }
    QVERIFY(leaves >= grid.AllProperties().size());
}

void TestGrid::lockedLook() {
    PropertyGrid grid;
    InitParamGrid(&grid);
    QCOMPARE(grid.headerItem()->text(0), Text("@169"));
    QCOMPARE(grid.headerItem()->text(1), Text("@170"));
    QVERIFY(grid.IsDescriptionAreaEnabled());
    QVERIFY(grid.isEnabled());
    QCOMPARE(grid.GetCustomColors().text, QColor(0x2E, 0x46, 0xA5));
    SetPropertyGridLocked(&grid, 1);
    QVERIFY(!grid.isEnabled());
    QCOMPARE(grid.GetCustomColors().background, QColor(0xEC, 0xE9, 0xD8));
    SetPropertyGridLocked(&grid, 0);
    QVERIFY(grid.isEnabled());
    QCOMPARE(grid.GetCustomColors().background, QColor(Qt::white));
}

// ---- Main window -----------------------------------------------------------------------------

// Every parameter's name shows whole in every language: the name column fits the longest
// one (in Japanese "Audio Codec" and "Audio Bitrate" must not both read the same cut text).
void TestGrid::namesWhole_data() {
    QTest::addColumn<int>("language");
    for (int i = 0; i < 7; ++i)
        QTest::addRow("language %d", i) << i;
}

void TestGrid::namesWhole() {
    QFETCH(int, language);
    OpenWindow();
    QVERIFY(g_ConfigSet.SetLanguage(language));
    LoadOptionDisplayNames();
    const auto english = qScopeGuard([] {
        g_ConfigSet.SetLanguage(0);
        LoadOptionDisplayNames();
    });
    CDlgGlbDetailSet dlg;
    dlg.m_pParamTree = g_pGlobalParamTree.load();
    dlg.OnInitDialog();
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    PropertyGrid* grid = dlg.m_PropList;
    const QFontMetrics fm(grid->font());
    const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
    const int nameColumn = grid->header()->sectionSize(0);
    QStringList names;
    for (PropertyGridItem* item : grid->AllProperties()) {
        const int room = nameColumn - grid->visualItemRect(item).left() - margin;
        QVERIFY2(fm.horizontalAdvance(item->GetName()) <= room,
                 qPrintable(item->GetName() + QStringLiteral(" is cut")));
        names << item->GetName();
    }
    QVERIFY(names.contains(Text("@71")) && names.contains(Text("@72")));
    // The values keep room too.
    QVERIFY(grid->header()->sectionSize(1) >= grid->viewport()->width() / 3);
}

void TestGrid::OpenWindow() {
    g_CommandLineFiles.clear();
    g_ConfigSet.SetSavedPath(m_dir.filePath(QStringLiteral("out")));
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
}

void TestGrid::CloseWindow() {
    m_dlg.reset();
}

void TestGrid::AddTwoRows(TaskPtr& global, TaskPtr& own) {
    const QString a = m_dir.filePath(QStringLiteral("a.avi"));
    const QString b = m_dir.filePath(QStringLiteral("b.avi"));
    testsupport::WriteBytes(a, QByteArray(3000, 'x'));
    testsupport::WriteBytes(b, QByteArray(3000, 'x'));
    m_dlg->AddFiles({a, b}, false);
    QCOMPARE(TaskList(*m_dlg)->GetItemCount(), 2);
    global = RawMap().Lookup(TaskId(TaskList(*m_dlg)->GetItemTaskId(0)));
    own = RawMap().Lookup(TaskId(TaskList(*m_dlg)->GetItemTaskId(1)));
    QVERIFY(global && own);
    RawMap().Held(*own, [](TaskRecord& t) {
        t.bUseGlobal = 0;
        t.pParamTree = CopyParamTree(g_pGlobalParamTree.load());
        t.szProfileName = QStringLiteral("Own");
        t.szParamSummary = QStringLiteral("own summary");
        t.szOutputPath = QStringLiteral("/elsewhere/b.mp4");
    });
}

void TestGrid::walkingChangesNothing_data() {
    QTest::addColumn<QString>("profile");
    const ProfileList list =
        ReadProfileList(testsupport::ProgramFolder() + QStringLiteral("profile.ini"));
    QVERIFY(!list.entries.empty());
    for (const ProfileEntry& e : list.entries)
        QTest::newRow(qPrintable(e.SetName)) << e.SetName;
}

// Details by the keys alone: Down, Up, Page Up, Page Down, Home and End reach every property
// of the profile's grid, and OK keeps the set exactly as it was.
void TestGrid::walkingChangesNothing() {
    QFETCH(QString, profile);
    OpenWindow();
    QComboBox* combo = ProfileCombo(*m_dlg);
    const int pick = combo->findText(profile);
    QVERIFY(pick >= 0);
    combo->setCurrentIndex(pick);
    emit combo->activated(pick);
    QCOMPARE(g_GlobalOutput.szProfileName, profile);
    const QStringList before = SetContents(g_pGlobalParamTree.load());
    const QString summary = g_GlobalOutput.szParamSummary;
    const int aspect = g_GlobalOutput.nAspectMode;

    int changes = 0, properties = 0, reachedProperties = 0;
    bool accepted = false;
    OnModal([&](CDlgGlbDetailSet* dlg) {
        PropertyGrid* grid = dlg->m_PropList;
        // A disabled property is passed over, as in any list.
        for (PropertyGridItem* item : grid->AllProperties())
            properties += item->IsEnabled() ? 1 : 0;
        connect(grid, &PropertyGrid::PropertyChanged, grid, [&] { ++changes; });
        QSet<QTreeWidgetItem*> reached;
        connect(grid, &QTreeWidget::currentItemChanged, grid,
                [&](QTreeWidgetItem* item) { reached.insert(item); });
        connect(dlg, &QDialog::accepted, dlg, [&] { accepted = true; });
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grid));
        const int rows = int(grid->AllProperties().size()) + grid->GetPropertyCount();
        QStringList walk;
        for (int i = 0; i < rows; ++i)
            walk << QStringLiteral("Down");
        walk += QStringList{"Home", "Page_Down", "End", "Page_Up", "End"};
        for (int i = 0; i < rows; ++i)
            walk << QStringLiteral("Up");
        walk += QStringList{"End", "Home"};
        QVERIFY(testsupport::PressKeys(walk, 20));
        QVERIFY(!grid->GetEditor());
        for (QTreeWidgetItem* item : std::as_const(reached))
            reachedProperties += item && item->parent() ? 1 : 0;
        // OK: the next stop after the grid.
        QVERIFY(testsupport::PressKeys({"Tab", "Return"}));
        QTRY_VERIFY(!dlg->isVisible());
    });
    m_dlg->OnDetail();
    QVERIFY(accepted);
    QCOMPARE(changes, 0);
    QCOMPARE(reachedProperties, properties);
    QCOMPARE(SetContents(g_pGlobalParamTree.load()), before);
    QCOMPARE(g_GlobalOutput.szParamSummary, summary);
    QCOMPARE(g_GlobalOutput.nAspectMode, aspect);
    CloseWindow();
}

void TestGrid::detailCancelRestores() {
    OpenWindow();
    const ParamTree before = CopyParamTree(g_pGlobalParamTree.load());
    const int aspectBefore = g_GlobalOutput.nAspectMode;
    const QString summaryBefore = g_GlobalOutput.szParamSummary;
    ParamTree editedSet;
    int aspectDuring = 0;
    OnModal([&](CDlgGlbDetailSet* dlg) {
        editedSet = g_pGlobalParamTree.load();
        PropertyGrid* grid = dlg->m_PropList;
        QCOMPARE(dlg->windowTitle(), ProfileCombo(*m_dlg)->currentText());
        QVERIFY(grid->GetPropertyCount() == 3);
        const ParamTree ab = GlobalCell(QStringLiteral("ab"));
        const ParamTree aspect = GlobalCell(QStringLiteral("aspect"));
        QVERIFY(ab && aspect);
        grid->SetValueByUser(grid->FindItem(ab->nNodeId), QStringLiteral("96"));
        // Another aspect choice than the one in use.
        QString other, value;
        for (const QString& e : aspect->sValues) {
            const QString text = e.section(u'|', 1).trimmed();
            if (text != grid->FindItem(aspect->nNodeId)->GetValueText()) {
                other = text;
                value = e.section(u'|', 0, 0);
                break;
            }
        }
        grid->FindItem(aspect->nNodeId)->Enable(true);
        grid->SetValueByUser(grid->FindItem(aspect->nNodeId), other);
        aspectDuring = g_GlobalOutput.nAspectMode;
        QCOMPARE(aspectDuring, value.toInt());
        QCOMPARE(GlobalCell(QStringLiteral("ab"))->SValue, QStringLiteral("96000"));
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    m_dlg->OnDetail();
    QVERIFY(aspectDuring != aspectBefore);
    QCOMPARE(g_GlobalOutput.nAspectMode, aspectBefore);
    QCOMPARE(g_GlobalOutput.szParamSummary, summaryBefore);
    // The set is the one from before the dialog, as a new copy: whoever took the edited set
    // keeps it.
    QVERIFY(g_pGlobalParamTree.load() != editedSet);
    QCOMPARE(GetParamFromTree(g_pGlobalParamTree.load()), GetParamFromTree(before));
    QCOMPARE(GlobalCell(QStringLiteral("ab"))->SValue, FindParamCell(before, "ab")->SValue);
    QCOMPARE(FindParamCell(editedSet, QStringLiteral("ab"))->SValue, QStringLiteral("96000"));

    // The close box cancels too.
    OnModal([&](CDlgGlbDetailSet* dlg) {
        dlg->m_PropList->SetValueByUser(
            dlg->m_PropList->FindItem(GlobalCell(QStringLiteral("ab"))->nNodeId),
            QStringLiteral("32"));
        dlg->close();
    });
    m_dlg->OnDetail();
    QCOMPARE(GetParamFromTree(g_pGlobalParamTree.load()), GetParamFromTree(before));
    CloseWindow();
}

void TestGrid::detailOkAppliesToGlobalRows() {
    OpenWindow();
    TaskPtr global, own;
    AddTwoRows(global, own);
    const QString summaryBefore = g_GlobalOutput.szParamSummary;
    OnModal([&](CDlgGlbDetailSet* dlg) {
        const ParamTree vb = GlobalCell(QStringLiteral("vb"));
        dlg->m_PropList->SetValueByUser(dlg->m_PropList->FindItem(vb->nNodeId),
                                        QStringLiteral("777"));
        QTest::mouseClick(dlg->m_BtnOk, Qt::LeftButton);
    });
    m_dlg->OnDetail();
    QCOMPARE(GlobalCell(QStringLiteral("vb"))->SValue, QStringLiteral("777000"));
    QVERIFY(g_GlobalOutput.szParamSummary != summaryBefore);
    QCOMPARE(g_GlobalOutput.szParamSummary, GetShowParamFromTree(g_pGlobalParamTree.load()));
    QVERIFY(g_GlobalOutput.szParamSummary.contains(QStringLiteral("777")));
    QCOMPARE(global->szParamSummary, g_GlobalOutput.szParamSummary);
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_SUMMARY), g_GlobalOutput.szParamSummary);
    QCOMPARE(own->szParamSummary, QStringLiteral("own summary"));
    QCOMPARE(own->szOutputPath, QStringLiteral("/elsewhere/b.mp4"));
    CloseWindow();
}

void TestGrid::profileChangeReapplies() {
    OpenWindow();
    TaskPtr global, own;
    AddTwoRows(global, own);
    QComboBox* combo = ProfileCombo(*m_dlg);
    QVERIFY(combo->count() > 2);
    // Any profile with another output extension than the current one.
    const QString firstExt = GetProfileTargetType(combo->currentText());
    int pick = -1;
    for (int i = 0; i < combo->count() && pick < 0; ++i)
        if (GetProfileTargetType(combo->itemText(i)) != firstExt)
            pick = i;
    QVERIFY(pick >= 0);
    const QString name = combo->itemText(pick);
    // With the own-settings row selected, the grid still shows the new global set.
    TaskList(*m_dlg)->SetItemSelected(0, false);
    TaskList(*m_dlg)->SetItemSelected(1, true);
    combo->setCurrentIndex(pick);
    emit combo->activated(pick);
    QCOMPARE(g_GlobalOutput.szProfileName, name);
    QCOMPARE(global->szProfileName, name);
    QVERIFY(global->szOutputPath.endsWith(u'.' + GetProfileTargetType(name)));
    QVERIFY(global->szOutputPath.startsWith(g_GlobalOutput.szDestFolder));
    QCOMPARE(global->szParamSummary, GetShowParamFromTree(g_pGlobalParamTree.load()));
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_PROFILE), name);
    QCOMPARE(own->szProfileName, QStringLiteral("Own"));
    QCOMPARE(own->szOutputPath, QStringLiteral("/elsewhere/b.mp4"));
    // m_PropList shows the new global set and stays hidden.
    PropertyGrid* grid = m_dlg->PropGrid();
    QVERIFY(!grid->isVisible());
    QCOMPARE(grid->GetPropertyCount(), 3);
    const QList<PropertyGridItem*> items = grid->AllProperties();
    QVERIFY(!items.isEmpty());
    for (PropertyGridItem* item : items)
        QVERIFY(FindParamCellById(g_pGlobalParamTree.load(), item->GetData()));
    CloseWindow();
}

void TestGrid::destinationChange() {
    OpenWindow();
    TaskPtr global, own;
    AddTwoRows(global, own);
    QLineEdit* edit = DestEdit(*m_dlg);

    // Typing alone changes nothing; leaving the edit creates the folder and applies it.
    const QString folder = m_dir.filePath(QStringLiteral("new/deeper/"));
    edit->selectAll();
    QTest::keyClicks(edit, folder);
    QVERIFY(!QDir(folder).exists());
    QVERIFY(!global->szOutputPath.startsWith(folder));
    m_dlg->OnDestChanged();
    QVERIFY(QDir(folder).exists());
    QCOMPARE(g_ConfigSet.GetSavedPath(), folder);
    QCOMPARE(g_GlobalOutput.szDestFolder, folder);
    QVERIFY(global->szOutputPath.startsWith(folder));
    QVERIFY(!global->szOutputPath.contains(QStringLiteral("//")));
    QCOMPARE(TaskList(*m_dlg)->GetItemText(0, COL_OUTPUT), global->szOutputPath);
    QCOMPARE(own->szOutputPath, QStringLiteral("/elsewhere/b.mp4"));

    // A folder that cannot be created: reported, nothing else changes, the text stays.
    const QString blocker = m_dir.filePath(QStringLiteral("afile"));
    testsupport::WriteBytes(blocker, "x");
    const QString bad = blocker + QStringLiteral("/sub");
    const QString outputBefore = global->szOutputPath;
    {
        MessageRecorder boxes;
        edit->selectAll();
        QTest::keyClicks(edit, bad);
        m_dlg->OnDestChanged();
        // With the level that failed and why.
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("Create  outPut file path %1 Failed!\n").arg(bad) +
                             SubstituteText(LangText("@523"),
                                            {blocker, qt_error_string(ENOTDIR)})});
        QCOMPARE(boxes.captions, QStringList{QString()});
    }
    QCOMPARE(edit->text(), bad);
    QCOMPARE(g_ConfigSet.GetSavedPath(), folder);
    QCOMPARE(g_GlobalOutput.szDestFolder, folder);
    QCOMPARE(global->szOutputPath, outputBefore);
    CloseWindow();
}

void TestGrid::mainGridEditsSelectedTask() {
    OpenWindow();
    TaskPtr global, own;
    AddTwoRows(global, own);
    PropertyGrid* grid = m_dlg->PropGrid();
    const int abId = GlobalCell(QStringLiteral("ab"))->nNodeId;
    const QString globalAb = GlobalCell(QStringLiteral("ab"))->SValue;

    // The own-settings row selected: the edit goes into its own set only.
    TaskList(*m_dlg)->SetItemSelected(0, false);
    TaskList(*m_dlg)->SetItemSelected(1, true);
    FillPropertyGrid(grid, own->pParamTree);
    QVERIFY(grid->SetValueByUser(grid->FindItem(abId), QStringLiteral("160")));
    QCOMPARE(FindParamCell(own->pParamTree, QStringLiteral("ab"))->SValue,
             QStringLiteral("160000"));
    QCOMPARE(GlobalCell(QStringLiteral("ab"))->SValue, globalAb);

    // No row selected: the global set.
    TaskList(*m_dlg)->SetItemSelected(1, false);
    FillPropertyGrid(grid, g_pGlobalParamTree.load());
    QVERIFY(grid->SetValueByUser(grid->FindItem(abId), QStringLiteral("192")));
    QCOMPARE(GlobalCell(QStringLiteral("ab"))->SValue, QStringLiteral("192000"));
    QCOMPARE(grid->FindItem(abId)->GetValueText(), QStringLiteral("192 Kb/s"));
    CloseWindow();
}

// Ids past 2^31 (a long session, or ids put back from elsewhere) reach their tasks everywhere
// the window goes from a row to its task.
void TestGrid::wideTaskIds() {
    OpenWindow();
    const TaskId high = (TaskId(1) << 32) + 3;
    RawMap().SetAt(high, std::make_shared<TaskRecord>());
    RawMap().RemoveKey(high);
    TaskPtr global, own;
    AddTwoRows(global, own);
    CListCtrlEx* list = TaskList(*m_dlg);
    QCOMPARE(list->GetItemTaskId(0), high + 1);
    QCOMPARE(list->GetItemTaskId(1), high + 2);

    // A profile change reaches the row on global settings.
    QComboBox* combo = ProfileCombo(*m_dlg);
    const int pick = combo->currentIndex() == 0 ? 1 : 0;
    combo->setCurrentIndex(pick);
    emit combo->activated(pick);
    QCOMPARE(global->szProfileName, combo->itemText(pick));
    QCOMPARE(list->GetItemText(0, COL_PROFILE), combo->itemText(pick));

    // An edit in the main grid goes into the selected row's own set.
    list->clearSelection();
    list->SetItemSelected(1, true);
    PropertyGrid* grid = m_dlg->PropGrid();
    FillPropertyGrid(grid, own->pParamTree);
    const ParamTree ownAb = FindParamCell(own->pParamTree, QStringLiteral("ab"));
    QVERIFY(grid->SetValueByUser(grid->FindItem(ownAb->nNodeId), QStringLiteral("160")));
    QCOMPARE(ownAb->SValue, QStringLiteral("160000"));

    // Delete removes that task, not another.
    m_dlg->OnDelete();
    QCOMPARE(list->GetItemCount(), 1);
    QVERIFY(!RawMap().Lookup(high + 2));
    QCOMPARE(RawMap().Lookup(high + 1), global);
    CloseWindow();
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
