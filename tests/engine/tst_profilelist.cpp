// The profile list file, the default profile and the global set.
#include "ParamFixtures.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "engine/MpegStructs.h"
#include "engine/OptionString.h"
#include "engine/ProfileList.h"
#include "platform/Folders.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace fixtures;

class TestProfileList : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir; // stands in for the program folder
    QString Path(const QString& n) const { return m_dir.path() + '/' + n; }

    // profile1..profileN named P1..PN with files Profiles/pN.ini
    static QString List(int sections, const QString& head) {
        QString s = head;
        for (int i = 1; i <= sections; ++i)
            s += QStringLiteral("[profile%1]\nSetName=P%1\nPath=Profiles/p%1.ini\n").arg(i);
        return s;
    }

private slots:
    void initTestCase();
    void init();
    void listEntries_data();
    void listEntries();
    void missingListGivesTenEmptyProfiles();
    void defaultProfileBecomesGlobal();
    void sameNameTwiceUsesLaterPath();
    void paramFilePaths_data();
    void paramFilePaths();
    void targetType_data();
    void targetType();
    void replacedGlobalSetLivesOnForItsReaders();
    void problemNamesTheFile_data();
    void problemNamesTheFile();
    void listProblem_data();
    void listProblem();
    void shippedProfilesAreUsable();
};

void TestProfileList::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    platform::Folders::SetProgramFolder(m_dir.path());
    const QStringList full{Choice("vcodec", {"mpeg4|MPEG-4"}, 0),
                           Choice("s", {"|same to source"}, 0),
                           Choice("vb", {"1000k|1000 Kb/s"}, 0),
                           Choice("r", {"25|25 fps"}, 0),
                           Choice("aspect", {"1|Stretch", "3|Fit"}, 1),
                           Choice("acodec", {"aac|AAC"}, 0),
                           Choice("ab", {"128k|128 Kb/s"}, 0),
                           Choice("ar", {"44100|44100 Hz"}, 0),
                           Choice("ac", {"2|2"}, 0)};
    for (int i = 1; i <= 12; ++i) {
        QStringList nodes = full;
        nodes[0] = Choice("vcodec", {QStringLiteral("codec%1|Codec %1").arg(i)}, 0);
        QVERIFY(WriteText(Path(QStringLiteral("Profiles/p%1.ini").arg(i)),
                          SetText(nodes, QStringLiteral("TargetType=t%1\n").arg(i))));
    }
}

void TestProfileList::init() {
    g_ProfileMap.clear();
    g_GlobalOutput = GlobalOutputSettings();
    g_pGlobalParamTree.store(nullptr);
}

void TestProfileList::listEntries_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("defaultIndex");
    QTest::addColumn<QString>("defaultName");
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QStringLiteral("P%1").arg(i);
    QTest::newRow("no AllCount: sections 1 to 10") << List(12, "") << ten << 0 << "P1";
    QTest::newRow("count cuts") << List(12, "[AllCount]\nAllSetNumbers=3\n")
                                << QStringList{"P1", "P2", "P3"} << 0 << "P1";
    QTest::newRow("missing section is an empty item")
        << List(2, "[AllCount]\nAllSetNumbers=3\n") << QStringList{"P1", "P2", ""} << 0 << "P1";
    QTest::newRow("negative count")
        << List(2, "[AllCount]\nAllSetNumbers=-2\n") << QStringList{} << 0 << "";
    QTest::newRow("Default 2 is the third")
        << List(3, "[AllCount]\nAllSetNumbers=3\n[AllSetProfile]\nDefault=2\n")
        << QStringList{"P1", "P2", "P3"} << 2 << "P3";
    QTest::newRow("Default outside the list")
        << List(3, "[AllCount]\nAllSetNumbers=3\n[AllSetProfile]\nDefault=3\n")
        << QStringList{"P1", "P2", "P3"} << 3 << "";
    QTest::newRow("file order, not sorted")
        << "[AllCount]\nAllSetNumbers=2\n[profile2]\nSetName=A\n[profile1]\nSetName=Z\n"
        << QStringList{"Z", "A"} << 0 << "Z";
}

void TestProfileList::listEntries() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QVERIFY(WriteText(Path("list.ini"), text));
    const ProfileList list = ReadProfileList(Path("list.ini"));
    QStringList got;
    for (const auto& e : list.entries)
        got << e.SetName;
    QCOMPARE(got, names);
    QTEST(list.defaultIndex, "defaultIndex");
    QTEST(DefaultProfileName(list), "defaultName");
    for (const auto& e : list.entries)
        QCOMPARE(g_ProfileMap.value(e.SetName), e.Path);
}

void TestProfileList::missingListGivesTenEmptyProfiles() {
    g_ProfileMap.clear(); // no profile of an earlier list is left to choose
    MessageRecorder boxes;
    ProfileList list;
    QVERIFY(LoadProfilesCore(Path("nope.ini"), "/saved/dest", list));
    QCOMPARE(int(list.entries.size()), 10);
    for (const auto& e : list.entries)
        QVERIFY(e.SetName.isEmpty() && e.Path.isEmpty());
    QCOMPARE(list.defaultIndex, 0);
    QCOMPARE(g_GlobalOutput.szDestFolder, QStringLiteral("/saved/dest"));
    QCOMPARE(g_GlobalOutput.szProfileName, QString());
    QCOMPARE(g_GlobalOutput.nAspectMode, -1);
    QCOMPARE(g_GlobalOutput.szParamSummary, QString());
    // The summary's error, and which file is wrong.
    // Which file is wrong, and with no profile left, what to do.
    QCOMPARE(boxes.texts, QStringList{SubstituteText(LangText("@303"), {Path("nope.ini")}) +
                                      "\n\n" + LangText("@510")});
    const ParamTree global = g_pGlobalParamTree.load();
    QVERIFY(global);
    QCOMPARE(global->nChildCount(), 0);
    QCOMPARE(GetProfileTargetType(""), QString());
}

void TestProfileList::defaultProfileBecomesGlobal() {
    MessageRecorder boxes;
    QVERIFY(WriteText(Path("profile.ini"),
                      List(12, "[AllCount]\nAllSetNumbers=12\n[AllSetProfile]\nDefault=10\n")));
    ProfileList list;
    QVERIFY(LoadProfilesCore(Path("profile.ini"), "/dest", list));
    QCOMPARE(int(list.entries.size()), 12);
    QCOMPARE(g_GlobalOutput.szProfileName, QStringLiteral("P11"));
    QCOMPARE(g_GlobalOutput.szDestFolder, QStringLiteral("/dest"));
    QCOMPARE(g_GlobalOutput.nAspectMode, 3);
    QCOMPARE(g_GlobalOutput.szParamSummary,
             QStringLiteral("Video:Codec 11,size:same to source,BitRate:1000 Kb/s,FrameRate:25 "
                            "fps,Audio:AAC,BitRate:128 Kb/s,Sample Rate:44100 Hz,Channels:2"));
    QCOMPARE(
        GetParamFromTree(g_pGlobalParamTree.load()),
        QStringLiteral(" -vcodec codec11 -vb 1000k -r 25 -acodec aac -ab 128k -ar 44100 -ac 2"));
    QCOMPARE(GetProfileTargetType("P11"), QStringLiteral("t11"));
    QVERIFY(boxes.texts.isEmpty());

    // The profile combo's change goes the same way.
    QVERIFY(SelectGlobalProfile("P2"));
    QCOMPARE(g_GlobalOutput.szProfileName, QStringLiteral("P2"));
    QVERIFY(g_GlobalOutput.szParamSummary.startsWith("Video:Codec 2,"));
    QCOMPARE(g_GlobalOutput.szDestFolder, QStringLiteral("/dest"));
}

void TestProfileList::sameNameTwiceUsesLaterPath() {
    QVERIFY(WriteText(Path("dup.ini"), "[AllCount]\nAllSetNumbers=2\n"
                                       "[profile1]\nSetName=Same\nPath=Profiles/p1.ini\n"
                                       "[profile2]\nSetName=Same\nPath=Profiles/p2.ini\n"));
    ProfileList list;
    QVERIFY(LoadProfilesCore(Path("dup.ini"), "", list));
    QCOMPARE(int(list.entries.size()), 2);
    QCOMPARE(GetProfileTargetType("Same"), QStringLiteral("t2"));
    QVERIFY(g_GlobalOutput.szParamSummary.startsWith("Video:Codec 2,"));
}

void TestProfileList::paramFilePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("target");
    QTest::newRow("relative") << "Profiles/p1.ini"
                              << "t1";
    QTest::newRow("backslashes") << "Profiles\\p2.ini"
                                 << "t2";
    QTest::newRow("leading backslash") << "\\Profiles\\p3.ini"
                                       << "t3";
    QTest::newRow("missing file") << "Profiles/none.ini"
                                  << "";
    QTest::newRow("empty path is the folder") << ""
                                              << "";
}

void TestProfileList::paramFilePaths() {
    QFETCH(QString, path);
    g_ProfileMap.insert("X", path);
    QTEST(GetProfileTargetType("X"), "target");
    QVERIFY(GetProfileParamFile("X").startsWith(platform::Folders::ProgramFolder()));
}

void TestProfileList::targetType_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks around") << "\"  mkv \""
                                   << "mkv";
    QTest::newRow("missing") << ""
                             << "";
    QTest::newRow("a folder in it") << "../mp4"
                                    << "";
}

void TestProfileList::targetType() {
    QFETCH(QString, value);
    QVERIFY(WriteText(Path("tt.ini"), value.isEmpty()
                                          ? QString("[allset]\n")
                                          : QString("[allset]\nTargetType=%1\n").arg(value)));
    g_ProfileMap.insert("T", "tt.ini");
    QTEST(GetProfileTargetType("T"), "expected");
    QCOMPARE(GetProfileTargetType("no such profile"), QString());
}

void TestProfileList::replacedGlobalSetLivesOnForItsReaders() {
    g_ProfileMap.insert("P1", "Profiles/p1.ini");
    QVERIFY(SelectGlobalProfile("P1"));
    const ParamTree reader = g_pGlobalParamTree.load(); // e.g. the conversion worker
    const ParamTree cell = FindParamCell(reader, "vcodec");
    // Restoring the global set from itself copies before letting go of the old one.
    SetGlobalParamTree(g_pGlobalParamTree.load());
    QVERIFY(g_pGlobalParamTree.load() != reader);
    QCOMPARE(FindParamCell(g_pGlobalParamTree.load(), "vcodec")->sValues, cell->sValues);
    g_pGlobalParamTree.store(nullptr);
    QCOMPARE(GetParamFromTree(reader).left(16), QStringLiteral(" -vcodec codec1 "));
    SetGlobalParamTree(nullptr);
    QVERIFY(!g_pGlobalParamTree.load());
}

// Why a profile cannot be used names the file that is wrong.
void TestProfileList::problemNamesTheFile_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("expected");
    const QString good = SetText({Choice("vcodec", {"mpeg4|MPEG-4"}, 0)}, "TargetType=avi\n");
    const QString file = Path("Profiles/x.ini");
    QTest::newRow("usable") << "Profiles/x.ini" << good << QString();
    QTest::newRow("no Path") << "" << good
                             << SubstituteText(LangText("@309"), {"X", Path("profile.ini")});
    QTest::newRow("file missing") << "Profiles/none.ini" << good
                                  << SubstituteText(LangText("@303"), {Path("Profiles/none.ini")});
    QTest::newRow("a folder") << "Profiles" << good
                              << SubstituteText(LangText("@304"),
                                                {Path("Profiles"), "not a regular file"});
    QTest::newRow("garbage") << "Profiles/x.ini"
                             << "\x01\x02 not an ini \xff"
                             << SubstituteText(LangText("@306"), {file});
    QTest::newRow("no nodes") << "Profiles/x.ini"
                              << "[allset]\nnumbersofnodes=0\nTargetType=a\n"
                              << SubstituteText(LangText("@306"), {file});
    QString cut = good;
    cut.replace("numbersofnodes=1", "numbersofnodes=2");
    QTest::newRow("cut short") << "Profiles/x.ini" << cut
                               << SubstituteText(LangText("@307"), {file, "[node1]"});
    // A cell whose switch would not stand before its value as a word of its own: the value (a
    // typed title, a path) would become a second output of the encoder.
    auto withCell = [](const QString& cell) {
        return SetText({Choice("vcodec", {"mpeg4|MPEG-4"}, 0), cell}, "TargetType=avi\n");
    };
    const QString text = QStringLiteral("strFatherName=TOP\nEnable=TRUE\nnValueType=4\n"
                                        "SValue=a b c\nstrCelltName=");
    const QString number =
        QStringLiteral("strFatherName=TOP\nEnable=TRUE\nnValueType=2\nfValue=800\nstrCelltName=");
    QTest::newRow("switch without a name")
        << "Profiles/x.ini" << withCell(Choice("", {"x|X"}, 0))
        << SubstituteText(LangText("@520"), {file, "[node1]"});
    QTest::newRow("switch name of blanks")
        << "Profiles/x.ini" << withCell(text + "\"   \"")
        << SubstituteText(LangText("@520"), {file, "[node1]"});
    QTest::newRow("switch name with a blank")
        << "Profiles/x.ini" << withCell(Choice("my title", {"x|X"}, 0))
        << SubstituteText(LangText("@521"), {file, "[node1]", "my title"});
    QTest::newRow("switch name with a double quote")
        << "Profiles/x.ini" << withCell(text + "ti\"tle")
        << SubstituteText(LangText("@521"), {file, "[node1]", "ti\"tle"});
    QTest::newRow("switch name beginning with -")
        << "Profiles/x.ini" << withCell(number + "-")
        << SubstituteText(LangText("@521"), {file, "[node1]", "-"});
    for (const char* flag : {"shortest", "re", "vn", "nostats", "y"})
        QTest::newRow(qPrintable(QStringLiteral("switch %1, which takes no value").arg(flag)))
            << "Profiles/x.ini" << withCell(text + flag)
            << SubstituteText(LangText("@522"), {file, "[node1]", flag});
    // Names that never reach the command line, or reach it whole, are no fault.
    QTest::newRow("broken names where they are never written")
        << "Profiles/x.ini"
        << SetText({Choice("vcodec", {"mpeg4|MPEG-4"}, 0),
                    "strCelltName=shortest\nstrFatherName=TOP\nEnable=FALSE\nnValueType=4\n"
                    "SValue=x",
                    "strCelltName=my title\nstrFatherName=vcodec\nEnable=TRUE\nnValueType=4\n"
                    "SValue=x",
                    "strCelltName=\nstrFatherName=TOP\nEnable=TRUE"},
                   "TargetType=avi\n")
        << QString();
    QTest::newRow("blanks around a switch name, a yes/no switch with a value")
        << "Profiles/x.ini"
        << SetText({Choice("vcodec", {"mpeg4|MPEG-4"}, 0), number + "\"  b:v \"",
                    number + "autoscale"},
                   "TargetType=avi\n")
        << QString();
    QString untyped = good;
    untyped.remove("TargetType=avi");
    QTest::newRow("no output type")
        << "Profiles/x.ini" << untyped << SubstituteText(LangText("@308"), {file});
}

void TestProfileList::problemNamesTheFile() {
    QFETCH(QString, path);
    QFETCH(QString, set);
    QVERIFY(WriteText(Path("Profiles/x.ini"), set));
    g_ProfileMap.insert("X", path);
    QTEST(ProfileProblem("X"), "expected");
    // The set loaded from it says the same.
    if (!path.isEmpty()) {
        CMpegStructs loaded;
        loaded.Load(GetProfileParamFile("X"));
        QTEST(loaded.LoadError(), "expected");
    }
}

void TestProfileList::listProblem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("lists profiles") << List(3, "[AllCount]\nAllSetNumbers=3\n") << "";
    QTest::newRow("empty") << ""
                           << "@305";
    QTest::newRow("only empty names") << "[profile1]\nPath=Profiles/p1.ini\n"
                                      << "@305";
    QTest::newRow("Default names none")
        << List(3, "[AllCount]\nAllSetNumbers=3\n[AllSetProfile]\nDefault=5\n") << "@315";
}

void TestProfileList::listProblem() {
    QFETCH(QString, text);
    QFETCH(QString, key);
    QVERIFY(WriteText(Path("list.ini"), text));
    const QString expected =
        key.isEmpty() ? QString() : SubstituteText(LangText(key), {Path("list.ini")});
    QCOMPARE(ProfileListProblem(Path("list.ini")), expected);
    QCOMPARE(ProfileListProblem(Path("gone.ini")),
             SubstituteText(LangText("@303"), {Path("gone.ini")}));
    QVERIFY(g_ProfileMap.isEmpty());
}

// A run refuses a profile with a problem: none of the shipped ones may have one.
void TestProfileList::shippedProfilesAreUsable() {
    platform::Folders::SetProgramFolder(testsupport::ProgramFolder());
    const ProfileList list = ReadProfileList(testsupport::ProgramFolder() + "profile.ini");
    platform::Folders::SetProgramFolder(m_dir.path());
    QVERIFY(list.entries.size() >= 10);
    QCOMPARE(ProfileListProblem(testsupport::ProgramFolder() + "profile.ini"), QString());
    platform::Folders::SetProgramFolder(testsupport::ProgramFolder());
    for (const ProfileEntry& e : list.entries)
        QVERIFY2(ProfileProblem(e.SetName).isEmpty(), qPrintable(ProfileProblem(e.SetName)));
    platform::Folders::SetProgramFolder(m_dir.path());
}

QTEST_GUILESS_MAIN(TestProfileList)
#include "tst_profilelist.moc"
