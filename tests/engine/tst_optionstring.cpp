// Option string, summary, choice lookup and aspect mode of parameter sets.
#include "ParamFixtures.h"
#include "TestSupport.h"
#include "engine/OptionString.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>

using namespace fixtures;

// Cases load parameter trees from INI text built by the fixture helpers and check the option
// string, the summary, choice lookup, the aspect mode and the splitting of option words. m_dir
// holds the files for the whole run.
class TestOptionString : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Every call writes set.ini under m_dir from the given nodes and loads the tree from it.
    ParamTree Load(const QStringList& nodes) {
        return LoadText(m_dir.filePath("set.ini"), SetText(nodes));
    }

private slots:
    // Keeps user settings in a temporary folder for the whole run.
    void initTestCase() { testsupport::UseTemporaryUserFolder(); }
    void optionString_data();
    void optionString();
    void nullRootGivesNothingQuietly();
    void numbersNeverGiveNanOrLocaleText_data();
    void numbersNeverGiveNanOrLocaleText();
    void optionStringFromFile();
    void summary_data();
    void summary();
    void lookup_data();
    void lookup();
    void aspectMode_data();
    void aspectMode();
    void optionWords_data();
    void optionWords();
};

// A choice cell vcodec under TOP with two value|text entries. Rows append sDefault to pick one: 0
// gives mpeg4 and 1 gives libx264.
static const QString kCodec = QStringLiteral("strCelltName=vcodec\nstrFatherName=TOP\n"
                                             "Enable=TRUE\nnValueType=1\nnStrArraySize=2\n"
                                             "sValues[0]=mpeg4|MPEG-4\nsValues[1]=libx264|H.264\n");

// Each row gives the nodes and the exact string GetParamFromTree must return. Each option starts
// with a blank and none trails, and a cell that is disabled, unset, out of range, nested or of
// unknown kind adds nothing.
void TestOptionString::optionString_data() {
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QString>("expected");
    const QStringList sizes{"|same to source", "640x480|640x480"};
    const QStringList rates{"|Auto", "128k|128 Kb/s"};

    // No cells gives an empty string, not a lone blank.
    QTest::newRow("root alone") << QStringList{} << "";
    QTest::newRow("chosen entry") << QStringList{kCodec + "sDefault=1"} << " -vcodec libx264";
    QTest::newRow("two cells: one blank between, none trailing")
        << QStringList{kCodec + "sDefault=0", Choice("r", {"25|25 fps"}, 0)}
        << " -vcodec mpeg4 -r 25";
    QTest::newRow("disabled cell")
        << QStringList{QString(kCodec + "sDefault=1").replace("Enable=TRUE", "Enable=FALSE")} << "";
    // An entry whose value part is empty, such as "same to source", adds nothing.
    QTest::newRow("entry without value") << QStringList{Choice("s", sizes, 0)} << "";
    QTest::newRow("empty entry") << QStringList{Choice("s", {"", "x|y"}, 0)} << "";
    // A cell named aspect in any capitals is left out of the option string; GetAspectMode reads it
    // separately.
    QTest::newRow("aspect in any capitals") << QStringList{Choice("AsPeCt", {"3|Fit"}, 0)} << "";
    QTest::newRow("UsedType 2") << QStringList{Choice("ab", rates, 1, "UsedType=2\n")} << "";
    // SValue of a choice cell is only ever set by the grid, so it is set in code below.
    QTest::newRow("sDefault past the end") << QStringList{kCodec + "sDefault=2"} << "";
    QTest::newRow("sDefault negative") << QStringList{kCodec + "sDefault=-1"} << "";
    QTest::newRow("missing kind") << QStringList{"strCelltName=x\nstrFatherName=TOP\nEnable=TRUE"}
                                  << "";
    // A number of 0 adds nothing, yet 0.4 rounds to 0 and is still written, so the zero check is
    // on the stored value, not the rounded one.
    QTest::newRow("number 0") << QStringList{"strCelltName=t\nstrFatherName=TOP\nEnable=TRUE\n"
                                             "nValueType=2\nfValue=0"}
                              << "";
    QTest::newRow("number below 0.5") << QStringList{"strCelltName=t\nstrFatherName=TOP\n"
                                                     "Enable=TRUE\nnValueType=2\nfValue=0.4"}
                                      << " -t 0";
    // 1234567.75 rounds to 1234568 and is printed without decimals or an exponent.
    QTest::newRow("number rounds, no decimals")
        << QStringList{"strCelltName=t\nstrFatherName=TOP\nEnable=TRUE\nnValueType=2\n"
                       "fValue=1234567.75"}
        << " -t 1234568";
    // A negative number adds nothing.
    QTest::newRow("negative number") << QStringList{"strCelltName=t\nstrFatherName=TOP\n"
                                                    "Enable=TRUE\nnValueType=2\nfValue=-5"}
                                     << "";
    // A text cell is written inside quotes, even when it holds a |.
    QTest::newRow("text as stored") << QStringList{"strCelltName=title\nstrFatherName=TOP\n"
                                                   "Enable=TRUE\nnValueType=4\nSValue=a|b c"}
                                    << " -title \"a|b c\"";
    // A choice value that contains a blank is quoted so that it stays one word.
    QTest::newRow("choice value with a blank: one word")
        << QStringList{Choice("vcodec", {"libx264 /elsewhere/out.mp4|H.264"}, 0)}
        << " -vcodec \"libx264 /elsewhere/out.mp4\"";
    QTest::newRow("empty text") << QStringList{"strCelltName=title\nstrFatherName=TOP\n"
                                               "Enable=TRUE\nnValueType=4"}
                                << "";
    // The group's own kind 3 adds nothing, and its enabled child is not reached.
    QTest::newRow("children never count")
        << QStringList{"strCelltName=grp\nstrFatherName=TOP\nEnable=TRUE\nnValueType=3",
                       "strCelltName=inner\nstrFatherName=grp\nEnable=TRUE\nnValueType=4\n"
                       "SValue=x"}
        << "";
}

void TestOptionString::optionString() {
    QFETCH(QStringList, nodes);
    QTEST(GetParamFromTree(Load(nodes)), "expected");
}

// A null tree gives empty strings and -1 for the aspect, and records no message box.
void TestOptionString::nullRootGivesNothingQuietly() {
    MessageRecorder boxes;
    QCOMPARE(GetParamFromTree(nullptr), QString());
    QCOMPARE(GetShowParamFromTree(nullptr), QString());
    QCOMPARE(GetAspectMode(nullptr), -1);
    QVERIFY(boxes.texts.isEmpty());
}

// Values the grid stores in SValue (UsedType 102).
void TestOptionString::numbersNeverGiveNanOrLocaleText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("svalue");
    QTest::addColumn<QString>("expected");
    const QStringList sizes{"|same to source", "640x480|640x480"};
    const QStringList rates{"|Auto", "128k|128 Kb/s"};
    // SValue is cut at | and trimmed: "800x600 |x" gives 800x600.
    QTest::newRow("value before |, blanks cut") << "s" << sizes << "800x600 |x"
                                                << " -s 800x600";
    QTest::newRow("typed value") << "vcodec" << QStringList{"mpeg4|MPEG-4"} << "libxvid"
                                 << " -vcodec libxvid";
    // Display text that matches an entry, ignoring capitals, is turned back into that entry's
    // value: mpeg-4 gives mpeg4.
    QTest::newRow("display text of a listed value")
        << "vcodec" << QStringList{"mpeg4|MPEG-4"} << "mpeg-4"
        << " -vcodec mpeg4";
    QTest::newRow("same to source stored as its words") << "s" << sizes << "same to source"
                                                        << "";
    // A stored 0 for a choice whose entry has an empty value adds nothing, but a 0 that is itself
    // a listed value is written.
    QTest::newRow("word choice stored as 0") << "ab" << rates << "0"
                                             << "";
    QTest::newRow("0 when it is a listed value") << "bf" << QStringList{"0|none", "2|two"} << "0"
                                                 << " -bf 0";
    // 128000 is written as stored, not shortened to 128k.
    QTest::newRow("grid's kilo value") << "ab" << rates << "128000"
                                       << " -ab 128000";
}

// The number cell t is set to NaN and to both infinities under a German default locale, and must
// add nothing. Then 1234.5 must add " -t 1234", with no decimal comma.
void TestOptionString::numbersNeverGiveNanOrLocaleText() {
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(QString, svalue);
    const ParamTree root = Load(
        {Choice(name, entries, 0), "strCelltName=t\nstrFatherName=TOP\nEnable=TRUE\nnValueType=2"});
    const ParamTree c = FindParamCell(root, name);
    c->UsedType = PARAM_USE_SVALUE;
    c->SValue = svalue;
    const ParamTree t = FindParamCell(root, "t");
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
        t->fValue = v;
        QTEST(GetParamFromTree(root), "expected");
    }
    t->fValue = 1234.5f; // ties go to even, as printf's "%.0f" does
    QFETCH(QString, expected);
    QCOMPARE(GetParamFromTree(root), expected + " -t 1234");
    QLocale::setDefault(saved);
}

// Loading from a file gives the same string and maps vcodec to "1" in g_ParamIdMap; a missing file
// gives an empty string.
void TestOptionString::optionStringFromFile() {
    const QString path = m_dir.filePath("file.ini");
    WriteText(path, SetText({kCodec + "sDefault=0"}));
    QCOMPARE(GetParamFromFile(path), QStringLiteral(" -vcodec mpeg4"));
    QCOMPARE(g_ParamIdMap.value("vcodec"), QStringLiteral("1"));
    QCOMPARE(GetParamFromFile(m_dir.filePath("missing.ini")), QString());
}

// Nine summary cells; a row replaces or edits one of them.
void TestOptionString::summary_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("body"); // replaces that cell's section; empty drops it
    QTest::addColumn<int>("usedType"); // -1 keeps the file's
    QTest::addColumn<QString>("svalue");
    QTest::addColumn<QString>("expected");
    const QString base = "Video:H.264,size:640x480,BitRate:800 Kb/s,FrameRate:25 fps,Audio:AAC,"
                         "BitRate:128 Kb/s,Sample Rate:44100 Hz,Channels:2";
    // Copies base with one field's text swapped, so every row checks all nine fields in their
    // places.
    auto with = [&](const char* from, const char* to) { return QString(base).replace(from, to); };
    // With no edits, the summary is the chosen text of each cell behind its label, joined by
    // commas.
    QTest::newRow("chosen texts") << ""
                                  << "" << -1 << "" << base;
    // Enable=FALSE does not hide a cell from the summary, unlike the option string.
    QTest::newRow("disabled cell still shown")
        << "vcodec" << Choice("vcodec", {"libx264|H.264"}, 0, "Enable=FALSE\n") << -1 << "" << base;
    QTest::newRow("empty text is Auto")
        << "vb" << Choice("vb", {"800k|"}, 0) << -1 << "" << with("800 Kb/s", "Auto");
    // Empty or blank text shows as Auto in that field's place, so the comma list keeps its fields
    // in position.
    QTest::newRow("blank text is Auto, fields stay in place")
        << "s"
        << "" << 102 << "   " << with("640x480", "Auto");
    QTest::newRow("text with | stays whole, fields stay in place")
        << "s"
        << "" << 102 << "640x480|big" << with("640x480", "640x480|big");
    QTest::newRow("sDefault past the end is Auto")
        << "r" << Choice("r", {"25|25 fps"}, 3) << -1 << "" << with("25 fps", "Auto");
    // Grid numbers are shown as the grid shows them: 1500000 for vb becomes 1500 Kb/s, and ar
    // 22050 keeps its Hz.
    QTest::newRow("vb from the grid shows as the grid does")
        << "vb"
        << "" << 102 << "1500000" << with("800 Kb/s", "1500 Kb/s");
    QTest::newRow("ar from the grid") << "ar"
                                      << "" << 102 << "22050" << with("44100", "22050");
    QTest::newRow("size from the grid") << "s"
                                        << "" << 102 << "320x240" << with("640x480", "320x240");
    QTest::newRow("same to source from the grid")
        << "s"
        << "" << 102 << "same to source" << with("640x480", "same to source");
    QTest::newRow("word choice stored as 0 from the grid")
        << "ab"
        << "" << 102 << "0" << with("128 Kb/s", "Auto");
    // LIBMP3LAME matches the entry value libmp3lame despite its capitals and shows that entry's
    // text MP3; an unlisted libxvid shows as typed.
    QTest::newRow("codec value from the grid") << "acodec"
                                               << "" << 102 << "LIBMP3LAME" << with("AAC", "MP3");
    QTest::newRow("typed codec from the grid")
        << "vcodec"
        << "" << 102 << "libxvid" << with("H.264", "libxvid");
    // A missing cell, a number cell in place of a choice, or a chosen entry with no | empties the
    // whole summary and records one error box.
    QTest::newRow("missing cell") << "ac"
                                  << "" << -1 << ""
                                  << "";
    QTest::newRow("number cell") << "s"
                                 << "strCelltName=s\nstrFatherName=TOP\nnValueType=2" << -1 << ""
                                 << "";
    QTest::newRow("aspect missing") << "aspect"
                                    << "" << -1 << ""
                                    << "";
    QTest::newRow("chosen entry without |") << "ar" << Choice("ar", {"44100"}, 0) << -1 << ""
                                            << "";
}

// Builds the nine cells in a fixed order. A row with usedType -1 replaces its cell's section (an
// empty body drops it); any other row loads the file as written and then sets the cell to read
// svalue. An empty result must come with exactly one "GetShowParamFromTree Error!" box, and any
// other result with none.
void TestOptionString::summary() {
    QFETCH(QString, name);
    QFETCH(QString, body);
    QFETCH(int, usedType);
    QFETCH(QString, svalue);
    QFETCH(QString, expected);
    QMap<QString, QString> cells{
        {"vcodec", Choice("vcodec", {"mpeg4|MPEG-4", "libx264|H.264"}, 1)},
        {"s", Choice("s", {"|same to source", "640x480|640x480"}, 1)},
        {"vb", Choice("vb", {"|Auto", "800k|800 Kb/s"}, 1)},
        {"r", Choice("r", {"|same to source", "25|25 fps"}, 1)},
        {"aspect", Choice("aspect", {"1|Stretch", "3|Fit"}, 1)},
        {"acodec", Choice("acodec", {"aac|AAC", "libmp3lame|MP3"}, 0)},
        {"ab", Choice("ab", {"|Auto", "128k|128 Kb/s"}, 1)},
        {"ar", Choice("ar", {"|same to source", "44100|44100 Hz", "22050|22050 Hz"}, 1)},
        {"ac", Choice("ac", {"1|1", "2|2"}, 1)},
    };
    if (!name.isEmpty() && usedType < 0)
        cells[name] = body;
    QStringList nodes;
    for (const char* n : {"vcodec", "s", "vb", "r", "aspect", "acodec", "ab", "ar", "ac"})
        if (!cells[n].isEmpty())
            nodes << cells[n];
    const ParamTree root = Load(nodes);
    if (usedType >= 0) {
        const ParamTree c = FindParamCell(root, name);
        c->UsedType = usedType;
        c->SValue = svalue;
    }
    MessageRecorder boxes;
    QCOMPARE(GetShowParamFromTree(root), expected);
    QCOMPARE(boxes.texts,
             expected.isEmpty() ? QStringList{"GetShowParamFromTree Error!"} : QStringList{});
}

// Direction 1 maps text to value; 0 and any other number map value to text. Result 1 is a match, 0
// is no match, and -1 means an entry without | was reached first. The out columns hold text and
// value after the call.
void TestOptionString::lookup_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("textOut");
    QTest::addColumn<QString>("valueOut");
    const QStringList codecs{"mpeg4|MPEG-4 Part 2", "libx264|H.264", "|None"};
    QTest::newRow("text to value") << codecs << 1 << "H.264"
                                   << "old" << 1 << "H.264"
                                   << "libx264";
    // Only ASCII capitals fold and blanks count. On a match the caller's text stays as passed and
    // the entry's value is returned.
    QTest::newRow("capitals differ, entry's spelling back") << codecs << 1 << "mpeg-4 PART 2"
                                                            << "" << 1 << "mpeg-4 PART 2"
                                                            << "mpeg4";
    QTest::newRow("blanks count") << codecs << 1 << "H.264 "
                                  << "old" << 0 << "H.264 "
                                  << "old";
    // A match on an entry with an empty value part sets the value to empty.
    QTest::newRow("empty value part") << codecs << 1 << "none"
                                      << "old" << 1 << "none"
                                      << "";
    QTest::newRow("value to text") << codecs << 0 << "old"
                                   << "LIBX264" << 1 << "H.264"
                                   << "LIBX264";
    QTest::newRow("any other direction is value to text") << codecs << 7 << "old"
                                                          << "mpeg4" << 1 << "MPEG-4 Part 2"
                                                          << "mpeg4";
    QTest::newRow("no match leaves both") << codecs << 0 << "old"
                                          << "vp9" << 0 << "old"
                                          << "vp9";
    QTest::newRow("only A-Z fold") << QStringList{"x|É"} << 1 << "é"
                                   << "old" << 0 << "é"
                                   << "old";
    QTest::newRow("no entries") << QStringList{} << 1 << "a"
                                << "b" << 0 << "a"
                                << "b";
    // Text to value stops with -1 at an entry without |, even if a later entry matches. Value to
    // text passes such an entry unless it equals the value.
    QTest::newRow("entry without | before a match") << QStringList{"broken", "a|A"} << 1 << "A"
                                                    << "old" << -1 << "A"
                                                    << "old";
    QTest::newRow("value to text passes an entry without | that does not match")
        << QStringList{"broken", "a|A"} << 0 << "old"
        << "a" << 1 << "A"
        << "a";
    QTest::newRow("value to text on a matching entry without |")
        << QStringList{"a", "a|A"} << 0 << "old"
        << "a" << -1 << "old"
        << "a";
}

// text and value are passed by reference and checked after the call.
void TestOptionString::lookup() {
    QFETCH(QStringList, entries);
    QFETCH(int, direction);
    QFETCH(QString, text);
    QFETCH(QString, value);
    const ParamTree root = Load({Choice("c", entries, 0)});
    const ParamTree c = FindParamCell(root, "c");
    QTEST(LookupOptionPair(c, text, value, direction), "result");
    QTEST(text, "textOut");
    QTEST(value, "valueOut");
}

// The result is the leading number of the chosen entry's value: 0 when that value has no leading
// number, the whole entry when it lacks |, and -1 when no cell is named exactly aspect or sDefault
// is out of range.
void TestOptionString::aspectMode_data() {
    QTest::addColumn<QStringList>("nodes");
    QTest::addColumn<QString>("svalue"); // non-empty: the grid has chosen this text
    QTest::addColumn<int>("expected");
    const QStringList modes{"1|Stretch", "3|Fit", "none|Other", "7"};
    QTest::newRow("no aspect cell") << QStringList{kCodec + "sDefault=0"} << "" << -1;
    QTest::newRow("value 3") << QStringList{Choice("aspect", modes, 1)} << "" << 3;
    QTest::newRow("no leading number") << QStringList{Choice("aspect", modes, 2)} << "" << 0;
    QTest::newRow("entry without |") << QStringList{Choice("aspect", modes, 3)} << "" << 7;
    QTest::newRow("sDefault past the end") << QStringList{Choice("aspect", modes, 4)} << "" << -1;
    QTest::newRow("sDefault negative") << QStringList{Choice("aspect", modes, -1)} << "" << -1;
    QTest::newRow("name is exact") << QStringList{Choice("Aspect", modes, 1)} << "" << -1;
    // The cell is still found when it sits under a group rather than directly under TOP.
    QTest::newRow("found below the first level")
        << QStringList{"strCelltName=grp\nstrFatherName=TOP",
                       Choice("aspect", modes, 0).replace("strFatherName=TOP", "strFatherName=grp")}
        << "" << 1;
    // The grid text "fit" matches the entry Fit regardless of capitals and gives 3.
    QTest::newRow("chosen in the grid") << QStringList{Choice("aspect", modes, 0)} << "fit" << 3;
}

void TestOptionString::aspectMode() {
    QFETCH(QStringList, nodes);
    QFETCH(QString, svalue);
    const ParamTree root = Load(nodes);
    // An empty svalue leaves the cell as loaded; otherwise the cell is made to read SValue.
    if (!svalue.isEmpty()) {
        const ParamTree c = FindParamCell(root, "aspect");
        c->UsedType = PARAM_USE_SVALUE;
        c->SValue = svalue;
    }
    QTEST(GetAspectMode(root), "expected");
}

// Words are cut at blanks outside quotes and kept as written; their values lose the quotes.
void TestOptionString::optionWords_data() {
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("plain, blanks and tabs")
        << " -r  25\t-an " << QStringList{"-r", "25", "-an"} << QStringList{"-r", "25", "-an"};
    QTest::newRow("quoted value with two blanks and a switch")
        << R"( -title "Trip  -s 10x10" -s 320x240)"
        << QStringList{"-title", R"("Trip  -s 10x10")", "-s", "320x240"}
        << QStringList{"-title", "Trip  -s 10x10", "-s", "320x240"};
    // A backslash escapes a quote or a backslash inside quotes, and both escapes are undone in the
    // value.
    QTest::newRow("escaped quote and backslash")
        << R"(-title "a \"b\" c\\" x)" << QStringList{"-title", R"("a \"b\" c\\")", "x"}
        << QStringList{"-title", R"(a "b" c\)", "x"};
    // Quotes in the middle of a word join its parts and drop out of the value.
    QTest::newRow("quote inside a word")
        << R"(a"b c"d e)" << QStringList{R"(a"b c"d)", "e"} << QStringList{"ab cd", "e"};
    QTest::newRow("empty quoted value")
        << R"(-title "" -an)" << QStringList{"-title", R"("")", "-an"}
        << QStringList{"-title", "", "-an"};
    // An unclosed quote takes the rest of the string, trailing blank included.
    QTest::newRow("unterminated quote runs to the end")
        << R"(-title "a b )" << QStringList{"-title", R"("a b )"} << QStringList{"-title", "a b "};
    QTest::newRow("non-ASCII") << QString::fromUtf8("-title \"Größe 日本\"")
                               << QStringList{"-title", QString::fromUtf8("\"Größe 日本\"")}
                               << QStringList{"-title", QString::fromUtf8("Größe 日本")};
}

// SplitOptionWords keeps each word as written, quotes and escapes included, while OptionArguments
// gives the unquoted values.
void TestOptionString::optionWords() {
    QFETCH(QString, options);
    QFETCH(QStringList, words);
    QFETCH(QStringList, values);
    QCOMPARE(SplitOptionWords(options), words);
    QCOMPARE(OptionArguments(options), values);
    // A value quoted for the option string comes back as it was.
    for (const QString& v : values)
        QCOMPARE(OptionArguments(QuoteOptionValue(v)), QStringList{v});
}

QTEST_GUILESS_MAIN(TestOptionString)
#include "tst_optionstring.moc"
