/*
 * Tests of the INI-style profile functions on real files in a temporary folder. They cover lookups
 * by section and key, integer reads, and the encodings a file may come in. Writes must change one
 * line and keep the rest byte for byte, and writes that cannot complete must fail without harming
 * the old file. Reads must notice files changed on disk, and writers in several threads and child
 * processes at once must keep every key. The same executable also acts as the child writer: main
 * checks an environment variable before running any test. FlushPrivateProfileCache precedes reads
 * that must see a file just written by other means.
 */
#include "TestSupport.h"
#include "platform/PrivateProfile.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace platform;

class TestPrivateProfile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Returns the path of n inside this test object's temporary folder.
    QString Path(const QString& n) const { return m_dir.filePath(n); }

private slots:
    void read_data();
    void read();
    void readInt_data();
    void readInt();
    void encodings_data();
    void encodings();
    void write_data();
    void write();
    void writeKeepsEncodingAndLineEnds();
    void writeRefusesFolderAndKeepsOldFileOnFailure();
    void seesChangesOnDisk();
    void sections();
    void longSection_data();
    void longSection();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void readOnlyFileKept_data();
    void readOnlyFileKept();
    void otherEncodingsKeptOnWrite_data();
    void otherEncodingsKeptOnWrite();
    void concurrentWritersKeepEveryKey_data();
    void concurrentWritersKeepEveryKey();
    void seesSameSizeRewrite();
};

// A sample with CRLF ends, keys and sections in mixed case, a quoted and a half-quoted value, a
// second Name in another case, and a repeated [SYSTEM] section. The read and sections tests check
// each of these.
static const QByteArray kSample = "; leading comment\r\n"
                                  "[System]\r\n"
                                  "Name = plain value \r\n"
                                  "quoted=\"  inner spaces  \"\r\n"
                                  "half=\"open\r\n"
                                  "NAME=second wins not\r\n"
                                  "empty=\r\n"
                                  "long=0123456789\r\n"
                                  "[other]\r\n"
                                  "name=other section\r\n"
                                  "[SYSTEM]\r\n"
                                  "late=in a repeated section\r\n";

// A buf of 0 gives the whole value. Otherwise at most buf-1 characters come back: "long" with 5
// gives "0123", and 11 fits all ten digits.
void TestPrivateProfile::read_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("buf");
    QTest::addColumn<QString>("expected");
    // Name and NAME both match "name". The first one wins, and the spaces around its value are
    // trimmed.
    QTest::newRow("case-insensitive, trimmed") << "SYSTEM"
                                               << "name" << 0 << "plain value";
    QTest::newRow("quotes removed, inner spaces kept") << "system"
                                                       << "QUOTED" << 0 << "  inner spaces  ";
    // A lone opening quote is kept; only a matched pair of quotes is stripped.
    QTest::newRow("one quote stays") << "system"
                                     << "half" << 0 << "\"open";
    // A key that is present with no value returns empty, not the default.
    QTest::newRow("empty value is not default") << "system"
                                                << "empty" << 0 << "";
    QTest::newRow("buffer cuts") << "system"
                                 << "long" << 5 << "0123";
    QTest::newRow("buffer fits") << "system"
                                 << "long" << 11 << "0123456789";
    QTest::newRow("other section") << "other"
                                   << "name" << 0 << "other section";
    // Lookups stop at the first [System], so a key found only in the repeated [SYSTEM] reads as
    // missing.
    QTest::newRow("first section wins") << "system"
                                        << "late" << 0 << "DEF";
    QTest::newRow("missing key") << "system"
                                 << "nope" << 0 << "DEF";
    QTest::newRow("missing section") << "nope"
                                     << "name" << 0 << "DEF";
    // A comment line is never taken as a key, even when asked for by its full text.
    QTest::newRow("comment is no key") << "system"
                                       << "; leading comment" << 0 << "DEF";
}

void TestPrivateProfile::read() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(int, buf);
    QFETCH(QString, expected);
    const QString f = Path("read.ini");
    QVERIFY(testsupport::WriteBytes(f, kSample));
    QCOMPARE(GetPrivateProfileString(section, key, "DEF", f, buf), expected);
}

void TestPrivateProfile::readInt_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "42" << 42;
    QTest::newRow("negative") << "-7" << -7;
    QTest::newRow("plus") << "+3" << 3;
    // Reading stops at the first non-digit, and a value with no leading digits gives 0.
    QTest::newRow("leading digits") << "12abc" << 12;
    QTest::newRow("not a number") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("quoted") << "\"5\"" << 5;
    // Values past int's range are held at INT_MAX rather than wrapped.
    QTest::newRow("overflow held") << "99999999999" << INT_MAX;
}

void TestPrivateProfile::readInt() {
    QFETCH(QString, value);
    QFETCH(int, expected);
    const QString f = Path("int.ini");
    // Section and key are written in lower case and asked for in upper case, so the lookup must
    // ignore case.
    QVERIFY(testsupport::WriteBytes(f, ("[s]\nk=" + value + "\n").toUtf8()));
    QCOMPARE(GetPrivateProfileInt("S", "K", 99, f), expected);
    QCOMPARE(GetPrivateProfileInt("S", "missing", 99, f), 99);
    // The default comes back both for a missing key and for a file that does not exist.
    QCOMPARE(GetPrivateProfileInt("S", "K", 99, Path("no-such-file.ini")), 99);
}

void TestPrivateProfile::encodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("[LANG]\r\n@5=Größe 変換\r\n");
    // Builds UTF-16LE by hand: the FF FE mark, then each character low byte first. Every character
    // in the text fits one code unit.
    QByteArray u16("\xFF\xFE", 2);
    for (QChar c : text) {
        u16.append(char(c.unicode() & 0xFF));
        u16.append(char(c.unicode() >> 8));
    }
    QTest::newRow("utf-16le bom") << u16;
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // With no byte-order mark, the bytes are read as UTF-8.
    QTest::newRow("utf-8") << text.toUtf8();
}

void TestPrivateProfile::encodings() {
    QFETCH(QByteArray, bytes);
    const QString f = Path("enc.ini");
    QVERIFY(testsupport::WriteBytes(f, bytes));
    QCOMPARE(GetPrivateProfileString("lang", "@5", "", f), QStringLiteral("Größe 変換"));
}

void TestPrivateProfile::write_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    // Replacing a value keeps the surrounding lines and comments. The key takes the spelling of
    // the write, so B becomes b.
    QTest::newRow("replace in place, comments kept")
        << QByteArray("; c\r\n[SYSTEM]\r\nA=1\r\n; inner\r\nB=2\r\n") << "system"
        << "b"
        << "3" << QByteArray("; c\r\n[SYSTEM]\r\nA=1\r\n; inner\r\nb=3\r\n");
    // A new key goes after the section's last key line, ahead of the blank line that separates the
    // section from [b].
    QTest::newRow("append key after last line of section")
        << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n") << "A"
        << "z"
        << "9" << QByteArray("[a]\r\nx=1\r\nz=9\r\n\r\n[b]\r\ny=2\r\n");
    // A new section is appended at the end, preceded by a blank line.
    QTest::newRow("append section") << QByteArray("[a]\r\nx=1\r\n") << "b"
                                    << "k"
                                    << "v" << QByteArray("[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n");
    QTest::newRow("new file") << QByteArray() << "SYSTEM"
                              << "INIMODE"
                              << "1" << QByteArray("[SYSTEM]\r\nINIMODE=1\r\n");
    // A null value removes the key's line; in the next row, a null key removes the whole section
    // with its keys.
    QTest::newRow("null value removes key") << QByteArray("[a]\r\nx=1\r\ny=2\r\n") << "a"
                                            << "x" << QString() << QByteArray("[a]\r\ny=2\r\n");
    QTest::newRow("null key removes section") << QByteArray("[a]\r\nx=1\r\n[b]\r\ny=2\r\n") << "a"
                                              << QString() << "v" << QByteArray("[b]\r\ny=2\r\n");
}

void TestPrivateProfile::write() {
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString f = Path("write.ini");
    // Removed first so that the "new file" row, whose before is null, starts with no file at all.
    QFile::remove(f);
    if (!before.isNull())
        QVERIFY(testsupport::WriteBytes(f, before));
    QVERIFY(WritePrivateProfileString(section, key, value, f));
    QCOMPARE(testsupport::ReadBytes(f), after);
    // The deleting rows have nothing to read back.
    if (!key.isNull() && !value.isNull())
        QCOMPARE(GetPrivateProfileString(section, key, "", f), value);
}

void TestPrivateProfile::writeKeepsEncodingAndLineEnds() {
    const QString f = Path("keep.ini");
    // UTF-16LE with a mark and LF ends. The added line keeps that encoding and line end, and é is
    // written as the unit E9 00.
    QVERIFY(testsupport::WriteBytes(f, QByteArray("\xFF\xFE[\0a\0]\0\n\0", 10)));
    QVERIFY(WritePrivateProfileString("a", "k", QStringLiteral("é"), f));
    QCOMPARE(testsupport::ReadBytes(f), QByteArray("\xFF\xFE[\0a\0]\0\n\0k\0=\0\xE9\0\n\0", 18));

    const QString g = Path("unix.ini");
    // A file with LF ends keeps them when a value changes.
    QVERIFY(testsupport::WriteBytes(g, "[a]\nx=1\n"));
    QVERIFY(WritePrivateProfileString("a", "x", "2", g));
    QCOMPARE(testsupport::ReadBytes(g), QByteArray("[a]\nx=2\n"));
}

void TestPrivateProfile::writeRefusesFolderAndKeepsOldFileOnFailure() {
    const QString folder = Path("afolder");
    QVERIFY(QDir().mkpath(folder));
    // A folder reads as a missing file, and a write over it fails without removing the folder.
    QCOMPARE(GetPrivateProfileString("a", "b", "DEF", folder), QStringLiteral("DEF"));
    QVERIFY(!WritePrivateProfileString("a", "b", "c", folder));
    QVERIFY(QFileInfo(folder).isDir());

    // a read-only folder: the write fails and the old file stays whole
    const QString roDir = Path("ro");
    QVERIFY(QDir().mkpath(roDir));
    const QString f = roDir + "/s.ini";
    QVERIFY(testsupport::WriteBytes(f, "[a]\r\nx=1\r\n"));
    // The owner may read and enter the folder but not write in it, so no file can be made or
    // replaced there.
    QFile::setPermissions(roDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) { // root writes anyway
        QVERIFY(!WritePrivateProfileString("a", "x", "2", f));
        QCOMPARE(testsupport::ReadBytes(f), QByteArray("[a]\r\nx=1\r\n"));
    }
    // Write permission is given back so that the temporary folder can be removed.
    QFile::setPermissions(roDir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestPrivateProfile::seesChangesOnDisk() {
    const QString f = Path("change.ini");
    QVERIFY(testsupport::WriteBytes(f, "[a]\nx=1\n"));
    QCOMPARE(GetPrivateProfileString("a", "x", "", f), QStringLiteral("1"));
    QVERIFY(testsupport::WriteBytes(f, "[a]\nx=22\n")); // another size: seen without flushing
    QCOMPARE(GetPrivateProfileString("a", "x", "", f), QStringLiteral("22"));
}

void TestPrivateProfile::sections() {
    const QString f = Path("sec.ini");
    QVERIFY(testsupport::WriteBytes(f, kSample));
    // Names come in file order, spelt as in the file, and the repeated [SYSTEM] is listed a second
    // time.
    QCOMPARE(GetPrivateProfileSectionNames(f), QStringList({"System", "other", "SYSTEM"}));
    const auto pairs = GetPrivateProfileSection("OTHER", f);
    // The section lookup ignores case and yields key and value pairs, with values trimmed.
    QCOMPARE(pairs.size(), size_t(1));
    QCOMPARE(pairs[0].first, QStringLiteral("name"));
    QCOMPARE(pairs[0].second, QStringLiteral("other section"));
}

// A section long enough to be looked up through an index keeps the same rules.
void TestPrivateProfile::longSection_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first key") << "LONG"
                               << "K0"
                               << "0";
    QTest::newRow("last key") << "long"
                              << "k99"
                              << "99";
    QTest::newRow("first of two, case differs") << "long"
                                                << "K5"
                                                << "5";
    QTest::newRow("quotes removed") << "long"
                                    << "quoted"
                                    << " q ";
    QTest::newRow("repeated section not read") << "long"
                                               << "later"
                                               << "DEF";
    QTest::newRow("missing key") << "long"
                                 << "k100"
                                 << "DEF";
    QTest::newRow("section after it") << "after"
                                      << "k0"
                                      << "after";
}

void TestPrivateProfile::longSection() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // Section [Long] holds k0 to k99, then a second K5 and a quoted value, 102 pairs in all.
    // [after] and a repeated [LONG] follow it.
    QByteArray text = "[Long]\n";
    for (int i = 0; i < 100; ++i)
        text += "k" + QByteArray::number(i) + " = " + QByteArray::number(i) + "\n";
    text += "K5=second\nquoted=\" q \"\n[after]\nk0=after\n[LONG]\nlater=1\n";
    const QString f = Path("long.ini");
    QVERIFY(testsupport::WriteBytes(f, text));
    QCOMPARE(GetPrivateProfileString(section, key, "DEF", f), expected);
    // The section's pair list counts all 102 lines, the second K5 included, and nothing from the
    // repeated [LONG].
    QCOMPARE(GetPrivateProfileSection("long", f).size(), size_t(102));
}

namespace {
// A settings file with CRLF ends. The failing-write tests must find it unchanged byte for byte.
const QByteArray kSettings = "[SYSTEM]\r\n"
                             "INIMODE=1\r\n"
                             "HIDEPREW=0\r\n"
                             "PROCSEE_LEVEL=0\r\n"
                             "SavedPath=/home/u/Videos/converted\r\n"
                             "DefauitLan=English.ini\r\n"
                             "LANGENG=English.ini\r\n"
                             "LANGCHI=SimplifiedChinese.ini\r\n"
                             "LANJAPAN=Japanese.ini\r\n"
                             "LANBIG5=TraditionalChinese.ini\r\n"
                             "LANFRENCH=French.ini\r\n"
                             "LANGERMAN=German.ini\r\n"
                             "LANSPANISH=Spanish.ini\r\n";

// Fills the file system that holds folder until a write fails for lack of room.
void FillUp(const QString& folder) {
    QFile f(folder + "/filler");
    // Opened unbuffered, so each write reaches the file system and the loop ends on the first
    // short write.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size()) {
    }
}

// Keys written by one writer: "<prefix><n>" = n.
void WriteKeys(const QString& file, const QString& prefix, int count) {
    // The result of each write goes unchecked; the caller counts the keys afterwards.
    for (int i = 0; i < count; ++i)
        WritePrivateProfileString("SYSTEM", prefix + QString::number(i), QString::number(i), file);
}
} // namespace

// A write that cannot complete fails and leaves the old file whole: on a full file system,
// and past the process's file-size limit.
void TestPrivateProfile::failedWriteKeepsOldFile_data() {
    QTest::addColumn<bool>("fullFileSystem");
    QTest::newRow("full file system") << true;
    QTest::newRow("file-size limit") << false;
}

void TestPrivateProfile::failedWriteKeepsOldFile() {
    QFETCH(bool, fullFileSystem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    const QByteArray native = QFile::encodeName(folder);
    // Mounting needs privileges. Without them, the row is skipped, and the file-size row still
    // covers a failing write.
    if (fullFileSystem &&
        ::mount("tmpfs", native.constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
        QSKIP(qPrintable("Cannot mount a small tmpfs here (" +
                         QString::fromLocal8Bit(strerror(errno)) +
                         "); the file-size limit row covers the failing write"));
    // Detaches the mount on every way out of the test, QVERIFY returns included. Declared after
    // dir, it runs before QTemporaryDir removes the folder.
    struct Unmount {
        QByteArray path;
        ~Unmount() {
            if (!path.isEmpty())
                ::umount2(path.constData(), MNT_DETACH);
        }
    } unmount{fullFileSystem ? native : QByteArray()};
    const QString f = folder + "/KesraSoft.ini";
    QVERIFY(testsupport::WriteBytes(f, kSettings));
    // Flushed so that the read which follows comes from the file just written.
    FlushPrivateProfileCache();
    QCOMPARE(GetPrivateProfileString("SYSTEM", "LANGCHI", "", f), QString("SimplifiedChinese.ini"));

    bool written = false;
    if (fullFileSystem) {
        // Fills the small file system so that the rewrite cannot find room.
        FillUp(folder);
        written = WritePrivateProfileString("SYSTEM", "SavedPath", "/media/u/disk/out", f);
    } else {
        // The write runs under a lowered file-size limit. The QVERIFY checks that the limited run
        // itself took place.
        QVERIFY(testsupport::RunWithFileSizeLimit(21, [&] {
            written = WritePrivateProfileString("SYSTEM", "SavedPath", "/media/u/disk/out", f);
        }));
    }
    // The file contents and the folder listing are taken before any check can end the test.
    const QByteArray after = testsupport::ReadBytes(f);
    // Hidden files are listed too, since temporaries may start with a dot, as the leftover in
    // concurrentWritersKeepEveryKey does.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QVERIFY(!written);
    QCOMPARE(after, kSettings);
    // no temporary file left behind (a lock file may stay)
    for (const QString& name : left)
        QVERIFY2(name == "KesraSoft.ini" || name == "filler" || name.endsWith(".lock"),
                 qPrintable(name));
}

// A file the user made read-only is never replaced, whoever runs the program (root included),
// and each write says why it failed; a link is judged by the file it names.
void TestPrivateProfile::readOnlyFileKept_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("0444") << 0444 << false;
    QTest::newRow("0400") << 0400 << false;
    QTest::newRow("0444 through a link") << 0444 << true;
}

void TestPrivateProfile::readOnlyFileKept() {
    QFETCH(int, mode);
    QFETCH(bool, throughLink);
    QTemporaryDir dir;
    const QString f = dir.filePath("KesraSoft.ini");
    QVERIFY(testsupport::WriteBytes(f, kSettings));
    QVERIFY(::chmod(QFile::encodeName(f).constData(), mode_t(mode)) == 0);
    const QString written = throughLink ? dir.filePath("link.ini") : f;
    if (throughLink)
        QVERIFY(QFile::link(f, written));
    FlushPrivateProfileCache();
    for (const char* key : {"SavedPath", "INIMODE"}) {
        // Each refused write must log a warning naming the read-only file. ignoreMessage also
        // fails the test if the warning does not appear.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write .* is read-only"));
        QString why;
        QVERIFY(!WritePrivateProfileString("SYSTEM", key, "1", written, &why));
        // The reason comes back to the caller through why as well.
        QVERIFY2(why.contains("read-only"), qPrintable(why));
    }
    QCOMPARE(testsupport::ReadBytes(f), kSettings);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(f).constData(), &st) == 0);
    // The mode is unchanged, so the file was not swapped for a new one with other permissions.
    QCOMPARE(int(st.st_mode & 07777), mode);
    // No temporary file is left behind in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList());
}

// Files carried over from elsewhere: read in their own encoding, written back in it with only
// the written line changed.
void TestPrivateProfile::otherEncodingsKeptOnWrite_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("savedPath");
    QTest::addColumn<QByteArray>("after");
    // Encodes text as UTF-16, little- or big-endian, with or without a byte-order mark. Each
    // character here is one code unit.
    auto utf16 = [](const QString& text, bool le, bool bom) {
        QByteArray out;
        if (bom)
            out = le ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
            out.append(le ? lo : hi);
            out.append(le ? hi : lo);
        }
        return out;
    };
    const QString before =
        QStringLiteral("[SYSTEM]\r\nSavedPath=/home/u/Vidéos 変換\r\nINIMODE=0\r\n");
    const QString after =
        QStringLiteral("[SYSTEM]\r\nSavedPath=/home/u/Vidéos 変換\r\nINIMODE=1\r\n");
    // Four rows cover both byte orders, each with and without a mark. Only INIMODE's digit differs
    // between before and after.
    for (bool le : {true, false})
        for (bool bom : {true, false})
            QTest::addRow("utf-16%s%s", le ? "le" : "be", bom ? " bom" : "")
                << utf16(before, le, bom) << "INIMODE"
                << "1" << QStringLiteral("/home/u/Vidéos 変換") << utf16(after, le, bom);
    // Latin-1 bytes that are not UTF-8, including those in a comment, stay as they are when
    // another line changes.
    QTest::newRow("latin-1") << QByteArray("[SYSTEM]\r\nSavedPath=/home/u/Vid\xe9os\r\n; "
                                           "caf\xe9\r\nINIMODE=0\r\n")
                             << "INIMODE"
                             << "1" << QStringLiteral("/home/u/Vidéos")
                             << QByteArray("[SYSTEM]\r\nSavedPath=/home/u/Vid\xe9os\r\n; "
                                           "caf\xe9\r\nINIMODE=1\r\n");
    // A new value that Latin-1 can hold is written in Latin-1, like the rest of the file.
    QTest::newRow("latin-1, new value in latin-1")
        << QByteArray("[SYSTEM]\nSavedPath=/home/u/Vid\xe9os\nINIMODE=0\n") << "SavedPath"
        << QStringLiteral("/home/u/Été") << QStringLiteral("/home/u/Été")
        << QByteArray("[SYSTEM]\nSavedPath=/home/u/\xc9t\xe9\nINIMODE=0\n");
    // A value Latin-1 cannot hold turns the whole file into UTF-8, re-encoding ç as well. The new
    // key is appended at the section's end.
    QTest::newRow("latin-1, new value beyond latin-1: the file turns utf-8, "
                  "every letter kept")
        << QByteArray("[SYSTEM]\nLANG=Fran\xe7"
                      "ais\nINIMODE=0\n")
        << "SavedPath" << QStringLiteral("/home/u/変換") << QStringLiteral("/home/u/変換")
        << QStringLiteral("[SYSTEM]\nLANG=Français\nINIMODE=0\nSavedPath=/home/u/変換\n").toUtf8();
    // Only the changed line is rewritten. CRLF and LF lines, a comment with trailing spaces, a
    // blank line and a last line with no end all stay as they were.
    QTest::newRow("utf-8, mixed line ends and no last line end")
        << QByteArray("[SYSTEM]\nSavedPath=/v\r\n;x \t\nINIMODE=0\n\n[other]\nk=1") << "INIMODE"
        << "1" << QStringLiteral("/v")
        << QByteArray("[SYSTEM]\nSavedPath=/v\r\n;x \t\nINIMODE=1\n\n[other]\nk=1");
    // The length 38 is passed so that the zero byte inside B's value counts as data.
    QTest::newRow("utf-8 with a stray zero byte")
        << QByteArray("[SYSTEM]\nSavedPath=/v\nB=x\0y\nINIMODE=0\n", 38) << "INIMODE"
        << "1" << QStringLiteral("/v")
        << QByteArray("[SYSTEM]\nSavedPath=/v\nB=x\0y\nINIMODE=1\n", 38);
    // Trailing zero bytes after the text are kept as they were.
    QTest::newRow("utf-8 followed by zero blocks, as a crash leaves it")
        << QByteArray("[SYSTEM]\nSavedPath=/v\nINIMODE=0\n") + QByteArray(64, '\0') << "INIMODE"
        << "1" << QStringLiteral("/v")
        << QByteArray("[SYSTEM]\nSavedPath=/v\nINIMODE=1\n") + QByteArray(64, '\0');
    // A key added after a last line with no end first ends that line, using the CRLF the file
    // already uses.
    QTest::newRow("utf-8, added to a last line without line end")
        << QByteArray("[SYSTEM]\r\nSavedPath=/v") << "INIMODE"
        << "1" << QStringLiteral("/v") << QByteArray("[SYSTEM]\r\nSavedPath=/v\r\nINIMODE=1\r\n");
}

void TestPrivateProfile::otherEncodingsKeptOnWrite() {
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, savedPath);
    QFETCH(QByteArray, after);
    const QString f = Path("carried.ini");
    QVERIFY(testsupport::WriteBytes(f, before));
    FlushPrivateProfileCache();
    if (key != "SavedPath") // read in its own encoding, no U+FFFD
        QCOMPARE(GetPrivateProfileString("SYSTEM", "SavedPath", "DEF", f), savedPath);
    QVERIFY(WritePrivateProfileString("SYSTEM", key, value, f));
    QCOMPARE(testsupport::ReadBytes(f), after);
    // After the write, the untouched value still reads the same.
    QCOMPARE(GetPrivateProfileString("SYSTEM", "SavedPath", "DEF", f), savedPath);
    QCOMPARE(GetPrivateProfileString("SYSTEM", key, "DEF", f), value);
}

// Writers in several threads and processes at once: every key of every writer survives, also
// while another start-up removes the left-overs of killed writes all along.
void TestPrivateProfile::concurrentWritersKeepEveryKey_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("processes");
    QTest::addColumn<bool>("cleaning");
    QTest::newRow("four threads") << 4 << 0 << false;
    QTest::newRow("two processes and two threads") << 2 << 2 << false;
    QTest::newRow("two processes and a clean-up") << 1 << 2 << true;
}

void TestPrivateProfile::concurrentWritersKeepEveryKey() {
    QFETCH(int, threads);
    QFETCH(int, processes);
    QFETCH(bool, cleaning);
    constexpr int kKeys = 50;
    const QString f = Path("shared.ini");
    QFile::remove(f);
    QVERIFY(testsupport::WriteBytes(f, "[SYSTEM]\r\nINIMODE=0\r\n"));
    std::vector<std::unique_ptr<QProcess>> children;
    for (int p = 0; p < processes; ++p) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Each child reruns this executable. main sees the variable, writes kKeys keys with the
        // prefix p<n>_ into f, and exits.
        env.insert("KESRA_TEST_WRITE_KEYS", QString("%1|p%2_|%3").arg(f).arg(p).arg(kKeys));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        child->start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child->waitForStarted());
        children.push_back(std::move(child));
    }
    // A file named like a leftover temporary of shared.ini. Only the cleaning row is expected to
    // remove it.
    const QString leftOver = Path(".shared.ini.0badf00d.tmp");
    QVERIFY(testsupport::WriteBytes(leftOver, "killed"));
    std::atomic<bool> writing = true;
    std::thread cleaner([&] {
        // Calls RemoveStaleTemporaries over and over while the writers work, but only in the
        // cleaning row.
        while (cleaning && writing)
            TextFile::RemoveStaleTemporaries(f);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back(WriteKeys, f, QString("t%1_").arg(t), kKeys);
    for (auto& w : writers)
        w.join();
    for (auto& child : children) {
        // Each child gets up to two minutes and must exit with 0.
        QVERIFY(child->waitForFinished(120000));
        QCOMPARE(child->exitCode(), 0);
    }
    writing = false;
    cleaner.join();
    // The leftover is gone only if the cleaner ran.
    QCOMPARE(QFile::exists(leftOver), !cleaning);
    QFile::remove(leftOver);
    const auto pairs = GetPrivateProfileSection("SYSTEM", f);
    // INIMODE plus kKeys keys from every writer. With four threads, that is 1 + 4 × 50 = 201.
    QCOMPARE(int(pairs.size()), 1 + (threads + processes) * kKeys);
    for (int t = 0; t < threads; ++t)
        QCOMPARE(GetPrivateProfileString("SYSTEM", QString("t%1_49").arg(t), "", f), QString("49"));
    for (int p = 0; p < processes; ++p)
        QCOMPARE(GetPrivateProfileString("SYSTEM", QString("p%1_49").arg(p), "", f), QString("49"));
}

// A rewrite of the same size at once after a read (in place, by another program) is seen.
void TestPrivateProfile::seesSameSizeRewrite() {
    // Both contents have the same length, so a change of size cannot reveal the rewrite. Each
    // round checks that the new value is read at once, and twenty rounds repeat the check.
    const QString f = Path("same-size.ini");
    for (int round = 0; round < 20; ++round) {
        QVERIFY(testsupport::WriteBytes(f, "[a]\nx=1\n"));
        QCOMPARE(GetPrivateProfileString("a", "x", "", f), QStringLiteral("1"));
        QVERIFY(testsupport::WriteBytes(f, "[a]\nx=2\n"));
        QCOMPARE(GetPrivateProfileString("a", "x", "", f), QStringLiteral("2"));
    }
}

// Run as a child writer by concurrentWritersKeepEveryKey: "file|prefix|count".
int main(int argc, char** argv) {
    // The variable is set only for the child writers. They write their keys and exit without a
    // QCoreApplication or any test.
    const QString job = qEnvironmentVariable("KESRA_TEST_WRITE_KEYS");
    if (!job.isEmpty()) {
        const QStringList parts = job.split(u'|');
        // The three parts are the file, the key prefix and the key count.
        WriteKeys(parts.value(0), parts.value(1), parts.value(2).toInt());
        return 0;
    }
    // Otherwise, the tests run under a QCoreApplication.
    QCoreApplication app(argc, argv);
    TestPrivateProfile t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_privateprofile.moc"
