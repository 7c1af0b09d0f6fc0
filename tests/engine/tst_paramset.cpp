// Parameter-set files: loading, tree shape, searching, copying.
#include "ParamFixtures.h"
#include "TestSupport.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

using namespace fixtures;

class TestParamSet : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString Path(const QString& n) const { return m_dir.filePath(n); }

private slots:
    void initTestCase() { testsupport::UseTemporaryUserFolder(); }
    void cellFields_data();
    void cellFields();
    void treeShapeAndIdMap();
    void nodeCount_data();
    void nodeCount();
    void missingOrBrokenFile_data();
    void missingOrBrokenFile();
    void moreChoicesAndChildrenThanTheOldArrays();
    void secondLoadReplacesFirst();
    void copySurvivesSourceAndKeepsIds();
    void findById();
    void deepTreeNeedsNoDeepStack();
    void numbers_data();
    void numbers();
};

// One file with a cell per case; the rows check what each cell became.
static const QString kFields = QStringLiteral(
    "[allset]\nnumbersofnodes=9\nTargetType=mp4\n"
    "[node0]\nstrCelltName=vb\nstrFatherName=TOP\nEnable=TRUE\nnValueType=1\nnStrArraySize=2\n"
    "sValues[0]=|Auto\nsValues[1]=800k|800 Kb/s\nsDefault=1\nstrLocal=1,3\nnUserMode=3\n"
    "AlowEdit=7\nHelp=video rate\nSValue=ignored for choices\n"
    "[node1]\nstrCelltName=r\nstrFatherName=TOP\nEnable=True\nnValueType=2\nfValue=29.5\n"
    "sValues[0]=ignored\nnStrArraySize=4\nSValue=ignored\n"
    "[node2]\nstrCelltName=\"  ar\"\nstrFatherName=TOP\nEnable=1\nnValueType=1\n"
    "[node3]\nstrCelltName=title\nstrFatherName=TOP\nnValueType=4\nSValue=My \"clip\"\n"
    "nStrArraySize=3\n"
    "[node4]\nstrCelltName=AB\nstrFatherName=TOP\nEnable=TRUE\n"
    "[node5]\nstrCelltName=ab\nstrFatherName=TOP\nEnable=TRUE\nnValueType=1\nnStrArraySize=1\n"
    "[node6]\nstrCelltName=ss\nstrFatherName=TOP\nEnable=TRUE\nnValueType=2\nfValue=  1.5e1s\n"
    "[node7]\nstrCelltName=vcodec\nstrFatherName=TOP\nenable=TRUE\nnValueType=1\n"
    "nStrArraySize=0\n"
    "[node8]\nstrCelltName=t\nstrFatherName=TOP\nEnable=TRUE\nnValueType=2\nfValue=abc\n");

void TestParamSet::cellFields_data() {
    QTest::addColumn<int>("nodeId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("swtch");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("arraySize");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QString>("svalue");
    QTest::addColumn<float>("fvalue");
    QTest::addColumn<int>("sDefault");
    // name, switch, unit, kind, Enable, nStrArraySize, entries, SValue, fValue, sDefault
    QTest::newRow("choice, unit Kb/s") << 1 << "vb"
                                       << "-vb"
                                       << "Kb/s" << 1 << true << 2 << 2 << "" << 0.f << 1;
    QTest::newRow("number ignores choice keys; True is not TRUE")
        << 2 << "r"
        << "-r"
        << "fps" << 2 << false << 0 << 0 << "" << 29.5f << -1;
    QTest::newRow("leading blanks: kept in name, dropped in switch, no unit")
        << 3 << "  ar"
        << "-ar"
        << "" << 1 << false << -1 << 0 << "" << 0.f << -1;
    QTest::newRow("text cell; missing Enable")
        << 4 << "title"
        << "-title"
        << "" << 4 << false << 0 << 0 << "My \"clip\"" << 0.f << -1;
    QTest::newRow("no kind; unit map is case-sensitive")
        << 5 << "AB"
        << "-AB"
        << "" << -1 << true << 0 << 0 << "" << 0.f << -1;
    QTest::newRow("missing entry reads empty") << 6 << "ab"
                                               << "-ab"
                                               << "Kb/s" << 1 << true << 1 << 1 << "" << 0.f << -1;
    QTest::newRow("number with exponent and trailing text")
        << 7 << "ss"
        << "-ss"
        << "" << 2 << true << 0 << 0 << "" << 15.f << -1;
    QTest::newRow("key names are case-insensitive") << 8 << "vcodec"
                                                    << "-vcodec"
                                                    << "" << 1 << true << 0 << 0 << "" << 0.f << -1;
    QTest::newRow("no number gives 0") << 9 << "t"
                                       << "-t"
                                       << "" << 2 << true << 0 << 0 << "" << 0.f << -1;
}

void TestParamSet::cellFields() {
    QFETCH(int, nodeId);
    const ParamTree root = LoadText(Path("fields.ini"), kFields);
    QVERIFY(root);
    const ParamTree c = FindParamCellById(root, nodeId);
    QVERIFY(c);
    QTEST(c->strCelltName, "name");
    QTEST(c->strSwitch, "swtch");
    QTEST(c->strUnit, "unit");
    QTEST(c->nValueType, "kind");
    QTEST(c->Enable, "enabled");
    QTEST(c->nStrArraySize, "arraySize");
    QTEST(int(c->sValues.size()), "entries");
    QTEST(c->SValue, "svalue");
    QTEST(c->fValue, "fvalue");
    QTEST(c->sDefault, "sDefault");
    QCOMPARE(c->nChildCount(), 0);
    if (nodeId == 1) {
        QCOMPARE(c->sValues[1], QStringLiteral("800k|800 Kb/s"));
        QCOMPARE(c->strLocal, QStringLiteral("1,3"));
        QCOMPARE(c->nUserMode, 3);
        QCOMPARE(c->AlowEdit, true);
        QCOMPARE(c->Help, QStringLiteral("video rate"));
    }
}

void TestParamSet::treeShapeAndIdMap() {
    // node1 under node0; node2 names a father that comes later (node3) and is dropped;
    // node4 names no cell at all; node5 repeats the name "a" under node3. node8 repeats "x" in
    // a place that comes before node7's in depth-first order, so node9 goes under node8.
    const QString text = SetText({
        "strCelltName=a\nstrFatherName=TOP",
        "strCelltName=a1\nstrFatherName=a",
        "strCelltName=early\nstrFatherName=b",
        "strCelltName=b\nstrFatherName=TOP",
        "strCelltName=orphan\nstrFatherName=nobody",
        "strCelltName=a\nstrFatherName=b",
        "strCelltName=a11\nstrFatherName=a1",
        "strCelltName=x\nstrFatherName=b",
        "strCelltName=x\nstrFatherName=a",
        "strCelltName=x1\nstrFatherName=x",
    });
    const ParamTree root = LoadText(Path("shape.ini"), text);
    QCOMPARE(root->strCelltName, QStringLiteral("TOP"));
    QCOMPARE(root->nValueType, int(PARAM_ROOT));
    QVERIFY(root->Enable);
    QCOMPARE(root->nNodeId, 0);
    QCOMPARE(root->strSwitch, QString());
    QCOMPARE(root->nChildCount(), 2);
    QCOMPARE(root->pChildren[0]->strCelltName, QStringLiteral("a"));
    QCOMPARE(root->pChildren[1]->strCelltName, QStringLiteral("b"));
    QCOMPARE(root->pChildren[1]->pChildren[0]->nNodeId, 6);

    QCOMPARE(FindParamCell(root, "TOP"), root);
    QCOMPARE(FindParamCell(root, "a")->nNodeId, 1); // depth first: node0 before node5
    QCOMPARE(FindParamCell(root, "a11")->nNodeId, 7);
    QCOMPARE(FindParamCell(root, "x")->nNodeId, 9);
    QCOMPARE(FindParamCell(root, "x")->nChildCount(), 1);
    QCOMPARE(FindParamCell(root, "x")->pChildren[0]->nNodeId, 10);
    QVERIFY(!FindParamCell(root, "early"));
    QVERIFY(!FindParamCell(root, "orphan"));
    QVERIFY(!FindParamCell(root, "A"));
    QVERIFY(!FindParamCell(nullptr, "a"));

    // Dropped cells keep their ids in the map; a repeated name keeps the later id.
    QCOMPARE(g_ParamIdMap.value("early"), QStringLiteral("3"));
    QCOMPARE(g_ParamIdMap.value("orphan"), QStringLiteral("5"));
    QCOMPARE(g_ParamIdMap.value("a"), QStringLiteral("6"));
    QCOMPARE(g_ParamIdMap.size(), 8);
}

void TestParamSet::nodeCount_data() {
    QTest::addColumn<QString>("allset");
    QTest::addColumn<int>("children");
    QTest::newRow("missing") << "values=x\n" << 0;
    QTest::newRow("zero") << "numbersofnodes=0\n" << 0;
    QTest::newRow("negative") << "numbersofnodes=-4\n" << 0;
    QTest::newRow("fewer than sections") << "numbersofnodes=1\n" << 1;
    // Absent sections read as defaults and attach nowhere; a broken count is held in bounds.
    QTest::newRow("far past the file") << "numbersofnodes=2000000000\n" << 2;
}

void TestParamSet::nodeCount() {
    QFETCH(QString, allset);
    const QString text = "[allset]\n" + allset +
                         "[node0]\nstrCelltName=x\nstrFatherName=TOP\n"
                         "[node1]\nstrCelltName=y\nstrFatherName=TOP\n";
    const ParamTree root = LoadText(Path("count.ini"), text);
    QTEST(root->nChildCount(), "children");
    QCOMPARE(g_ParamIdMap.contains("x"), root->nChildCount() > 0);
}

void TestParamSet::missingOrBrokenFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("asFolder");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("a folder") << QByteArray() << true;
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[node0\x01=\n\x80\x81", 12) << false;
    QTest::newRow("no sections") << QByteArray("numbersofnodes=3\nstrCelltName=x\n") << false;
}

void TestParamSet::missingOrBrokenFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, asFolder);
    // Fill the id map first: every load starts it afresh.
    LoadText(Path("seed.ini"), SetText({"strCelltName=seed\nstrFatherName=TOP"}));
    QVERIFY(!g_ParamIdMap.isEmpty());
    const QString path = Path(QStringLiteral("broken-%1").arg(QTest::currentDataTag()));
    if (asFolder)
        QVERIFY(QDir().mkpath(path));
    else if (!bytes.isEmpty())
        QVERIFY(testsupport::WriteBytes(path, bytes));
    CMpegStructs set;
    QVERIFY(set.Load(path));
    QVERIFY(set.GetRootCell());
    QCOMPARE(set.GetRootCell()->nChildCount(), 0);
    QVERIFY(g_ParamIdMap.isEmpty());
    QCOMPARE(GetParamFromTree(set.GetRootCell()), QString());
}

void TestParamSet::moreChoicesAndChildrenThanTheOldArrays() {
    QStringList entries;
    for (int i = 0; i < 45; ++i)
        entries << QStringLiteral("v%1|text %1").arg(i);
    QStringList nodes{Choice("many", entries, 44), "strCelltName=parent\nstrFatherName=TOP"};
    for (int i = 0; i < 35; ++i)
        nodes << QStringLiteral("strCelltName=c%1\nstrFatherName=parent").arg(i);
    const ParamTree root = LoadText(Path("big.ini"), SetText(nodes));
    const ParamTree many = FindParamCell(root, "many");
    QCOMPARE(many->nStrArraySize, 45);
    QCOMPARE(int(many->sValues.size()), 45);
    QCOMPARE(many->sValues[44], QStringLiteral("v44|text 44"));
    QCOMPARE(GetParamFromTree(root), QStringLiteral(" -many v44"));
    const ParamTree parent = FindParamCell(root, "parent");
    QCOMPARE(parent->nChildCount(), 35);
    QCOMPARE(parent->pChildren[34]->strCelltName, QStringLiteral("c34"));
    QCOMPARE(FindParamCell(root, "c34")->nNodeId, 37);
}

void TestParamSet::secondLoadReplacesFirst() {
    WriteText(Path("one.ini"), SetText({"strCelltName=first\nstrFatherName=TOP"}));
    WriteText(Path("two.ini"), SetText({"strCelltName=second\nstrFatherName=TOP"}));
    CMpegStructs set;
    set.Load(Path("one.ini"));
    const ParamTree kept = set.GetRootCell(); // a reader still holding the first tree
    set.Load(Path("two.ini"));
    QCOMPARE(set.GetRootCell()->pChildren[0]->strCelltName, QStringLiteral("second"));
    QCOMPARE(kept->pChildren[0]->strCelltName, QStringLiteral("first"));
    QCOMPARE(g_ParamIdMap.keys(), QStringList{"second"});
    QCOMPARE(set.m_Units.size(), 4);
}

void TestParamSet::copySurvivesSourceAndKeepsIds() {
    const QString text = SetText({
        Choice("vcodec", {"mpeg4|MPEG-4", "libx264|H.264"}, 1, "nUserMode=1\nHelp=h\n"),
        "strCelltName=grp\nstrFatherName=TOP\nEnable=TRUE\nnValueType=4\nSValue=x",
        "strCelltName=mid\nstrFatherName=grp",
        "strCelltName=deep\nstrFatherName=mid\nnValueType=2\nfValue=7",
    });
    ParamTree source = LoadText(Path("copy.ini"), text);
    ParamTree copy = CopyParamTree(source);
    QVERIFY(copy != source);
    QVERIFY(copy->pChildren[0] != source->pChildren[0]);
    FreeParamTree(source);
    QVERIFY(!source);
    FreeParamTree(source); // a null tree is ignored
    const ParamTree deep = FindParamCell(copy, "deep");
    QCOMPARE(deep->nNodeId, 4);
    QCOMPARE(deep->fValue, 7.f);
    QCOMPARE(deep->strSwitch, QStringLiteral("-deep"));
    QCOMPARE(FindParamCell(copy, "vcodec")->sValues[1], QStringLiteral("libx264|H.264"));
    QCOMPARE(GetParamFromTree(copy), QStringLiteral(" -vcodec libx264 -grp x"));
    QVERIFY(!CopyParamTree(nullptr));
}

void TestParamSet::findById() {
    const ParamTree root =
        LoadText(Path("ids.ini"),
                 SetText({"strCelltName=a\nstrFatherName=TOP", "strCelltName=b\nstrFatherName=a",
                          "strCelltName=c\nstrFatherName=TOP"}));
    QCOMPARE(FindParamCellById(root, 3)->strCelltName, QStringLiteral("c"));
    QVERIFY(!FindParamCellById(root, 2)); // below the first level
    QVERIFY(!FindParamCellById(root, 0)); // the root itself is no child
    // A null root means the global set.
    SetGlobalParamTree(root);
    QCOMPARE(FindParamCellById(nullptr, 1)->strCelltName, QStringLiteral("a"));
    QVERIFY(FindParamCellById(nullptr, 1) != root->pChildren[0]); // the global set is a copy
    g_pGlobalParamTree.store(nullptr);
    QVERIFY(!FindParamCellById(nullptr, 1));
}

void TestParamSet::deepTreeNeedsNoDeepStack() {
    // A chain far deeper than any stack would allow for one frame per level.
    const int depth = 200000;
    ParamTree root = std::make_shared<_param_CELL>();
    root->strCelltName = "TOP";
    _param_CELL* tail = root.get();
    for (int i = 1; i <= depth; ++i) {
        auto c = std::make_shared<_param_CELL>();
        c->strCelltName = QString::number(i);
        c->nNodeId = i;
        tail->pChildren.push_back(c);
        tail = c.get();
    }
    ParamTree copy = CopyParamTree(root);
    FreeParamTree(root);
    QCOMPARE(FindParamCell(copy, QString::number(depth))->nNodeId, depth);
    FreeParamTree(copy);
}

void TestParamSet::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << "29.97" << 29.97;
    QTest::newRow("blanks, sign") << "  -3.25" << -3.25;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("no leading digit") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("exponent") << "2E3" << 2000.0;
    QTest::newRow("exponent without digits stops") << "4e+" << 4.0;
    QTest::newRow("comma is no decimal point") << "1,333" << 1.0;
    QTest::newRow("no number") << "x1" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("nan is no number") << "nan" << 0.0;
    QTest::newRow("inf is no number") << "inf" << 0.0;
    QTest::newRow("hex is 0 then x") << "0x10" << 0.0;
    QTest::newRow("past float range") << "1e39" << 0.0;
    QTest::newRow("past double range") << "1e999" << 0.0;
}

void TestParamSet::numbers() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    // The user's locale has no say in the files' numbers.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const float v = ParseParamFloat(text);
    QLocale::setDefault(saved);
    QCOMPARE(v, float(expected));
}

QTEST_GUILESS_MAIN(TestParamSet)
#include "tst_paramset.moc"
