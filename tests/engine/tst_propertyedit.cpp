#include "TaskStoreAccess.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "engine/PropertyEdit.h"

#include <QDate>
#include <QLocale>
#include <QPoint>
#include <QtTest>
#include <map>

namespace {

class FakeProperty : public IGridProperty {
public:
    FakeProperty(int data, QVariant value = {}) : m_data(data), m_value(std::move(value)) {}
    QVariant GetValue() const override { return m_value; }
    int GetData() const override { return m_data; }
    void Enable(bool enable) override { m_enabled = enable; }
    void Set(QVariant v) { m_value = std::move(v); }
    bool m_enabled = true;

private:
    int m_data;
    QVariant m_value;
};

class FakeGrid : public IGridList {
public:
    explicit FakeGrid(int count) {
        for (int id = 1; id <= count; ++id)
            m_items.push_back(std::make_unique<FakeProperty>(id));
    }
    IGridProperty* FindItemByData(int data) override {
        for (auto& p : m_items)
            if (p->GetData() == data)
                return p.get();
        return nullptr;
    }
    FakeProperty& At(int id) { return *m_items[size_t(id - 1)]; }

private:
    std::vector<std::unique_ptr<FakeProperty>> m_items;
};

ParamTree Choice(const QString& name, int id, const QStringList& values, const QString& unit = {},
                 int usedType = 0, int chosen = 0) {
    auto c = std::make_shared<_param_CELL>();
    c->strCelltName = name;
    c->strSwitch = QLatin1Char('-') + name;
    c->nNodeId = id;
    c->nValueType = PARAM_CHOICE;
    c->Enable = true;
    c->nUserMode = PARAM_MODE_SHOWN;
    c->UsedType = usedType;
    c->strUnit = unit;
    for (const QString& v : values)
        c->sValues.push_back(v);
    c->nStrArraySize = int(values.size());
    c->sDefault = chosen;
    return c;
}

ParamTree Plain(const QString& name, int id, int type) {
    auto c = std::make_shared<_param_CELL>();
    c->strCelltName = name;
    c->strSwitch = QLatin1Char('-') + name;
    c->nNodeId = id;
    c->nValueType = type;
    c->Enable = true;
    c->nUserMode = PARAM_MODE_SHOWN;
    return c;
}

const QStringList kAspects{"1|Stretch to the new size", "2|Crop to fill the new size",
                           "3|Fit with bars on both sides"};

// Ids 1-8: vcodec, s, vb, r, aspect (the fifth property), ab, ar, ac; 9 title, 10 t, 11 ss,
// 12 a choice without unit, 13 "t" as a text cell.
ParamTree MakeSet() {
    auto root = std::make_shared<_param_CELL>();
    root->strCelltName = QStringLiteral("TOP");
    root->nValueType = PARAM_ROOT;
    root->Enable = true;
    auto add = [&](ParamTree c) { root->pChildren.push_back(std::move(c)); };
    add(Choice("vcodec", 1, {"mpeg4|MPEG-4 Part 2", "libx264|H.264"}));
    add(Choice("s", 2, {"|same to source", "320x240|320x240", "640x480|640x480"}));
    add(Choice("vb", 3, {"|Auto", "768k|768 Kb/s"}, "Kb/s"));
    add(Choice("r", 4, {"|same to source", "25|25 fps"}, "fps"));
    add(Choice("aspect", 5, kAspects, {}, 0, 0));
    add(Choice("ab", 6, {"|Auto", "128k|128 Kb/s"}, "Kb/s"));
    add(Choice("ar", 7, {"22050|22050 Hz", "44100|44100 Hz"}, "Hz"));
    add(Choice("ac", 8, {"1|1", "2|2"}));
    ParamTree title = Plain("title", 9, PARAM_TEXT);
    title->SValue = QStringLiteral("old title");
    add(title);
    add(Plain("t", 10, PARAM_NUMBER));
    add(Plain("ss", 11, PARAM_NUMBER));
    add(Choice("layout", 12, {"|None", "0|Zero"}));
    add(Plain("T", 13, PARAM_TEXT));
    return root;
}

ParamTree CellOf(const ParamTree& root, int id) {
    return FindParamCellById(root, id);
}

} // namespace

class TestPropertyEdit : public QObject {
    Q_OBJECT
    ParamTree m_global;

private slots:
    void init() {
        m_global = MakeSet();
        g_pGlobalParamTree.store(m_global);
        g_GlobalOutput.nAspectMode = 1;
    }
    void cleanupTestCase() { g_pGlobalParamTree.store(nullptr); }
    void choiceEdits_data();
    void choiceEdits();
    void sizeSameToSource_data();
    void sizeSameToSource();
    void aspectGoesToTheSetsOwner();
    void setChoice();
    void textAndNumberCells_data();
    void textAndNumberCells();
    void unknownPropertyChangesNothing();
    void variantToString_data();
    void variantToString();
};

void TestPropertyEdit::choiceEdits_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("usedTypeBefore");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("sValue");
    QTest::addColumn<int>("usedType");
    QTest::addColumn<int>("sDefault");
    QTest::addColumn<QString>("option"); // what the cell adds to the option string
    QTest::newRow("ab 128 on Kb/s")
        << 6 << 0 << QVariant("128") << "128000" << 102 << 0 << " -ab 128000";
    QTest::newRow("ab as the grid shows it")
        << 6 << 0 << QVariant("128 Kb/s") << "128000" << 102 << 0 << " -ab 128000";
    QTest::newRow("ar 44100 on Hz")
        << 7 << 0 << QVariant("44100") << "44100" << 102 << 0 << " -ar 44100";
    QTest::newRow("r keeps decimals")
        << 4 << 0 << QVariant("29.97") << "29.97" << 102 << 0 << " -r 29.97";
    QTest::newRow("ac number as int") << 8 << 0 << QVariant(1) << "1" << 102 << 0 << " -ac 1";
    QTest::newRow("UsedType 2 kept") << 6 << 2 << QVariant("96") << "96000" << 2 << 0 << "";
    // A listed word stands for its own entry; it never becomes the number 0.
    QTest::newRow("word choice listed") << 3 << 102 << QVariant("Auto") << "Auto" << 0 << 0 << "";
    QTest::newRow("word choice, other case")
        << 12 << 0 << QVariant("zero") << "zero" << 0 << 1 << " -layout 0";
    QTest::newRow("word choice unlisted refused")
        << 3 << 0 << QVariant("fast") << "" << 0 << 0 << "";
    QTest::newRow("vcodec listed")
        << 1 << 0 << QVariant("H.264") << "libx264" << 102 << 0 << " -vcodec libx264";
    QTest::newRow("vcodec typed") << 1 << 0 << QVariant("libx265") << "libx265" << 102 << 0
                                  << " -vcodec libx265";
}

void TestPropertyEdit::choiceEdits() {
    QFETCH(int, id);
    QFETCH(int, usedTypeBefore);
    QFETCH(QVariant, value);
    QFETCH(QString, sValue);
    QFETCH(int, usedType);
    QFETCH(int, sDefault);
    QFETCH(QString, option);

    const ParamTree cell = CellOf(m_global, id);
    cell->UsedType = usedTypeBefore;
    // Only this cell reaches the option string.
    for (const ParamTree& c : m_global->pChildren)
        c->Enable = c == cell;
    FakeProperty prop(id, value);
    ApplyPropertyChange(&prop, 0, nullptr);
    QCOMPARE(cell->SValue, sValue);
    QCOMPARE(cell->UsedType, usedType);
    QCOMPARE(cell->sDefault, sDefault);
    QCOMPARE(GetParamFromTree(m_global), option);
}

void TestPropertyEdit::sizeSameToSource_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QString>("option");
    QTest::newRow("same to source") << "same to source" << true << "";
    // Other capitals keep the aspect usable, yet still choose the entry without a switch.
    QTest::newRow("other capitals count as a size") << "Same To Source" << false << "";
    QTest::newRow("listed size") << "640x480" << false << " -s 640x480";
    QTest::newRow("typed size") << "800x600" << false << " -s 800x600";
}

void TestPropertyEdit::sizeSameToSource() {
    QFETCH(QString, text);
    QFETCH(bool, disabled);
    QFETCH(QString, option);

    for (const ParamTree& c : m_global->pChildren)
        c->Enable = c->strCelltName == QLatin1String("s");
    const ParamTree aspect = CellOf(m_global, 5);
    // Start from the opposite state, so both directions are seen.
    aspect->nUserMode = disabled ? PARAM_MODE_SHOWN : PARAM_MODE_SHOWN | PARAM_MODE_DISABLED;
    FakeGrid grid(13);
    grid.At(5).m_enabled = disabled;

    FakeProperty prop(2, text);
    ApplyPropertyChange(&prop, 0, &grid);
    QCOMPARE(bool(aspect->nUserMode & PARAM_MODE_DISABLED), disabled);
    QCOMPARE(aspect->nUserMode & PARAM_MODE_SHOWN, int(PARAM_MODE_SHOWN));
    QCOMPARE(grid.At(5).m_enabled, !disabled);
    for (int id : {1, 2, 3, 4, 6})
        QVERIFY(grid.At(id).m_enabled);
    QCOMPARE(GetParamFromTree(m_global), option);
}

void TestPropertyEdit::aspectGoesToTheSetsOwner() {
    // A task with its own set: its own mode changes, and its set chooses that entry.
    const auto held = std::make_shared<TaskRecord>();
    TaskRecord& task = *held;
    task.bUseGlobal = 0;
    task.nAspectMode = 1;
    task.pParamTree = MakeSet();
    const TaskId taskId = RawMap().Add(held);
    FakeProperty prop(5, QStringLiteral("fit with bars on both sides"));
    ApplyPropertyChange(&prop, taskId, nullptr);
    QCOMPARE(task.nAspectMode, 3);
    QCOMPARE(g_GlobalOutput.nAspectMode, 1);
    QCOMPARE(GetAspectMode(task.pParamTree), 3);
    QVERIFY(CellOf(task.pParamTree, 5)->AlowEdit);
    QCOMPARE(CellOf(m_global, 5)->UsedType, 0);

    // No task, a task on global settings, and a task without a set of its own: the global set.
    const auto heldOnGlobal = std::make_shared<TaskRecord>();
    TaskRecord& onGlobal = *heldOnGlobal;
    onGlobal.bUseGlobal = 1;
    onGlobal.pParamTree = MakeSet();
    const auto heldNoSet = std::make_shared<TaskRecord>();
    TaskRecord& noSet = *heldNoSet;
    noSet.bUseGlobal = 0;
    const std::map<TaskRecord*, TaskId> ids{{&onGlobal, RawMap().Add(heldOnGlobal)},
                                            {&noSet, RawMap().Add(heldNoSet)}};
    int mode = 2;
    for (TaskRecord* t : {static_cast<TaskRecord*>(nullptr), &onGlobal, &noSet}) {
        prop.Set(kAspects[mode - 1].section(u'|', 1));
        ApplyPropertyChange(&prop, t ? ids.at(t) : 0, nullptr);
        QCOMPARE(g_GlobalOutput.nAspectMode, mode);
        QCOMPARE(GetAspectMode(m_global), mode);
        if (t)
            QCOMPARE(t->nAspectMode, 0);
        mode = mode == 2 ? 3 : 2;
    }
    QCOMPARE(GetAspectMode(onGlobal.pParamTree), 1);

    // A text that is no choice leaves every mode alone.
    prop.Set(QStringLiteral("4:3"));
    ApplyPropertyChange(&prop, taskId, nullptr);
    QCOMPARE(task.nAspectMode, 3);
}

void TestPropertyEdit::setChoice() {
    // "s" in a task's own set finds that set's aspect cell, wherever it sits and whatever the
    // file loaded last said its id was.
    const auto held = std::make_shared<TaskRecord>();
    TaskRecord& task = *held;
    task.bUseGlobal = 0;
    task.pParamTree = MakeSet();
    const ParamTree aspect = task.pParamTree->pChildren[4]; // to the end, with a new id
    task.pParamTree->pChildren.erase(task.pParamTree->pChildren.begin() + 4);
    aspect->nNodeId = 40;
    task.pParamTree->pChildren.push_back(aspect);
    FakeGrid grid(13);
    FakeProperty aspectProp(40);
    struct Grid : IGridList {
        FakeGrid* base;
        FakeProperty* extra;
        IGridProperty* FindItemByData(int d) override {
            return d == 40 ? extra : base->FindItemByData(d);
        }
    } both;
    both.base = &grid;
    both.extra = &aspectProp;

    FakeProperty prop(2, QStringLiteral("same to source"));
    ApplyPropertyChange(&prop, RawMap().Add(held), &both);
    QVERIFY(aspect->nUserMode & PARAM_MODE_DISABLED);
    QVERIFY(!aspectProp.m_enabled);
    QVERIFY(grid.At(5).m_enabled);
    QVERIFY(!(CellOf(m_global, 5)->nUserMode & PARAM_MODE_DISABLED));
}

void TestPropertyEdit::textAndNumberCells_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("sValue");
    QTest::addColumn<double>("fValue");
    QTest::newRow("text") << 9 << QVariant("New $title \"x\"") << "New $title \"x\"" << 0.0;
    QTest::newRow("text emptied keeps old") << 9 << QVariant("") << "old title" << 0.0;
    QTest::newRow("no value keeps old") << 9 << QVariant() << "old title" << 0.0;
    QTest::newRow("t as hh:mm:ss") << 10 << QVariant("00:01:05") << "" << 65.0;
    QTest::newRow("t as seconds") << 10 << QVariant("90") << "" << 90.0;
    QTest::newRow("ss hours") << 11 << QVariant("02:00:00") << "" << 7200.0;
    QTest::newRow("ss fraction") << 11 << QVariant("00:00:01.5") << "" << 1.5;
    QTest::newRow("t not a time") << 10 << QVariant("soon") << "" << 7.0;
    QTest::newRow("t broken time") << 10 << QVariant("1:2") << "" << 7.0;
    QTest::newRow("t empty") << 10 << QVariant("") << "" << 7.0;
    QTest::newRow("text cell t normalised") << 13 << QVariant("0:1:5") << "00:01:05" << 0.0;
    QTest::newRow("text cell t refused") << 13 << QVariant("later") << "" << 0.0;
}

void TestPropertyEdit::textAndNumberCells() {
    QFETCH(int, id);
    QFETCH(QVariant, value);
    QFETCH(QString, sValue);
    QFETCH(double, fValue);
    const ParamTree cell = CellOf(m_global, id);
    if (cell->nValueType == PARAM_NUMBER)
        cell->fValue = 7;
    const int usedType = cell->UsedType = 0;
    FakeProperty prop(id, value);
    ApplyPropertyChange(&prop, 0, nullptr);
    if (cell->nValueType == PARAM_NUMBER)
        QCOMPARE(double(cell->fValue), fValue);
    else
        QCOMPARE(cell->SValue, sValue);
    QCOMPARE(cell->UsedType, usedType);
}

void TestPropertyEdit::unknownPropertyChangesNothing() {
    const QString before = GetParamFromTree(m_global);
    for (int id : {0, 99, -1}) {
        FakeProperty prop(id, QStringLiteral("123"));
        ApplyPropertyChange(&prop, 0, nullptr);
    }
    ApplyPropertyChange(nullptr, 0, nullptr);
    g_pGlobalParamTree.store(nullptr);
    FakeProperty prop(6, QStringLiteral("123"));
    ApplyPropertyChange(&prop, 0, nullptr); // no global set yet
    QCOMPARE(GetParamFromTree(m_global), before);
    QCOMPARE(CellOf(m_global, 6)->SValue, QString());
}

void TestPropertyEdit::variantToString_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QVariant() << "";
    QTest::newRow("null string") << QVariant(QString()) << "";
    QTest::newRow("int") << QVariant(-42) << "-42";
    QTest::newRow("short") << QVariant::fromValue<short>(-7) << "-7";
    QTest::newRow("byte") << QVariant::fromValue<uchar>(200) << "200";
    QTest::newRow("double") << QVariant(2.5) << "2.500000";
    QTest::newRow("float") << QVariant(0.25f) << "0.250000";
    QTest::newRow("true") << QVariant(true) << "-1";
    QTest::newRow("false") << QVariant(false) << "0";
    QTest::newRow("text") << QVariant("a b") << "a b";
    QTest::newRow("date") << QVariant(QDate(2024, 3, 1)) << "Friday,March,01,2024";
    QTest::newRow("date and time")
        << QVariant(QDateTime(QDate(2023, 12, 25), QTime(23, 59))) << "Monday,December,25,2023";
    QTest::newRow("other") << QVariant(QPoint(1, 2)) << "";
}

void TestPropertyEdit::variantToString() {
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString got = VariantToString(value);
    QLocale::setDefault(before);
    QCOMPARE(got, text);
}

QTEST_GUILESS_MAIN(TestPropertyEdit)
#include "tst_propertyedit.moc"
