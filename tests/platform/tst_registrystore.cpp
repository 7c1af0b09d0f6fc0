/*
 * Tests a key/value store that follows the Win32 registry call set and keeps the current user's
 * tree in a hive file inside the user folder. Before each test, init points the store at a fresh
 * temporary user folder and reloads it, so no earlier test's tree in memory or on disk carries
 * over. Tests write through the Reg* calls and then call RegistryStore::Reload to show what
 * reached the file. Small helpers build UTF-16 value data, open keys with full access and read
 * values back. The cases cover value and buffer rules, paths, access rights, deletion,
 * enumeration, volatile keys, hive save, restore, load and replace, damaged files, defaults,
 * failed writes and concurrent writers.
 */
#include "TestSupport.h"
#include "platform/Folders.h"
#include "platform/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace platform;

namespace {

// Builds REG_SZ-style bytes: the string's UTF-16 code units in host order plus a two-byte zero
// terminator. For example, "abc" gives 3 × 2 + 2 = 8 bytes, and an empty string gives just the 2
// terminator bytes.
QByteArray Utf16z(const QString& s) {
    QByteArray b(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    return b + QByteArray(2, '\0');
}

// A fresh user folder and a store that reads it from scratch.
void FreshStore() {
    // The new user folder must be in place before the reload, because the reload reads the hive
    // from wherever the user folder currently points.
    testsupport::UseTemporaryUserFolder();
    RegistryStore::Reload();
}

// Opens (creating) a key of the user's hive with all access.
HKEY Key(const QString& path) {
    // Returns HKEY_NULL when creation fails, so callers can check the handle instead of a return
    // code.
    HKEY k = HKEY_NULL;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, path, QString(), 0, KEY_ALL_ACCESS, nullptr, &k,
                       nullptr) != ERROR_SUCCESS)
        return HKEY_NULL;
    return k;
}

// Asks for up to 1 << 20 bytes, which is larger than any value written here. Any error, including
// a missing value or a too-small buffer, yields an empty array, and the type is filled only when a
// pointer is passed.
QByteArray Read(HKEY k, const QString& name, quint32* type = nullptr) {
    QByteArray data;
    quint32 size = 1u << 20;
    return RegQueryValueEx(k, name, type, &data, &size) == ERROR_SUCCESS ? data : QByteArray();
}

} // namespace

// m_files lasts for the whole test run. Tests that save into it remove their target file first,
// because RegSaveKey refuses to overwrite an existing file.
class TestRegistryStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;

private slots:
    // Runs before every test function and every data row, so each one starts with an empty user
    // hive.
    void init() { FreshStore(); }
    // Reloads once more after the last test so the store does not keep the last test's tree in
    // memory.
    void cleanupTestCase() { RegistryStore::Reload(); }

    void valuesSurviveReload_data();
    void valuesSurviveReload();
    void valueBufferRules();
    void keyPathsAndNames();
    void readOnlyHandleCannotWrite();
    void deleteKeyRules();
    void queryInfoAndEnumeration();
    void volatileKeysStayInMemory();
    void saveRestore();
    void loadUnloadWritesBack();
    void replaceTakesEffectOnNextRead();
    void unsupportedCalls();
    void firstStartImportsDefault();
    void brokenFilesGiveDefaults();
    void everyBrokenCopyKept_data();
    void everyBrokenCopyKept();
    void newDefaultIsAppliedOverUserHive();
    void failedWriteIsReportedAndFlushedLater();
    void writePastSizeLimitKeepsOldFile();
    void concurrentWriters();
};

// Each row is written, the store is reloaded from disk, and the bytes and type must come back
// unchanged. That includes malformed strings, a one-byte dword and an unnamed type code, which the
// store must therefore keep as raw data.
void TestRegistryStore::valuesSurviveReload_data() {
    QTest::addColumn<quint32>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("string") << REG_SZ << Utf16z(QStringLiteral("héllo wörld ✓"));
    QTest::newRow("empty string") << REG_SZ << Utf16z(QString());
    QTest::newRow("expand string") << REG_EXPAND_SZ << Utf16z(QStringLiteral("%HOME%/x"));
    QTest::newRow("string without terminator") << REG_SZ << QByteArray("a\0b", 3);
    QTest::newRow("lone surrogate") << REG_SZ << QByteArray("\x00\xD8\0\0", 4);
    QTest::newRow("binary") << REG_BINARY << QByteArray("\x00\x01\xFF\x7F", 4);
    QTest::newRow("empty binary") << REG_BINARY << QByteArray();
    QTest::newRow("dword") << REG_DWORD << QByteArray("\x78\x56\x34\x12", 4);
    QTest::newRow("short dword") << REG_DWORD << QByteArray("\x01", 1);
    QTest::newRow("multi") << REG_MULTI_SZ << QByteArray("a\0\0\0b\0c\0\0\0\0\0", 12);
    QTest::newRow("empty multi") << REG_MULTI_SZ << QByteArray(2, '\0');
    QTest::newRow("multi with empty item") << REG_MULTI_SZ << QByteArray("a\0\0\0a\0\0\0\0\0", 10);
    QTest::newRow("other type") << quint32(11) << QByteArray(8, '\x5A');
}

// The key path and the value name are reopened with different letter case, which also checks that
// lookups ignore case after a reload.
void TestRegistryStore::valuesSurviveReload() {
    QFETCH(quint32, type);
    QFETCH(QByteArray, data);
    HKEY k = Key(QStringLiteral("Software\\Test"));
    QVERIFY(k != HKEY_NULL);
    QCOMPARE(RegSetValueEx(k, QStringLiteral("v"), type, data), ERROR_SUCCESS);
    RegistryStore::Reload();
    HKEY r = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("software\\TEST"), KEY_READ, &r),
             ERROR_SUCCESS);
    quint32 got = 0;
    QCOMPARE(Read(r, QStringLiteral("V"), &got), data);
    QCOMPARE(got, type);
    QCOMPARE(RegCloseKey(r), ERROR_SUCCESS);
}

// With a 7-byte buffer and 8 bytes stored, the query fails with ERROR_MORE_DATA, sets size to 8
// and leaves out untouched. The same call with size 8 then succeeds.
void TestRegistryStore::valueBufferRules() {
    HKEY k = Key(QStringLiteral("Buf"));
    const QByteArray data = Utf16z(QStringLiteral("abc")); // 8 bytes
    QCOMPARE(RegSetValueEx(k, QStringLiteral("s"), REG_SZ, data), ERROR_SUCCESS);
    QByteArray out("untouched");
    quint32 size = 7, type = 0;
    QCOMPARE(RegQueryValueEx(k, QStringLiteral("s"), &type, &out, &size), ERROR_MORE_DATA);
    QCOMPARE(size, 8u);
    QCOMPARE(out, QByteArray("untouched"));
    size = 8;
    QCOMPARE(RegQueryValueEx(k, QStringLiteral("s"), &type, &out, &size), ERROR_SUCCESS);
    QCOMPARE(out, data);
    // A null data pointer is a size-only query: it succeeds and reports 8 whatever size was passed
    // in.
    size = 0;
    QCOMPARE(RegQueryValueEx(k, QStringLiteral("s"), nullptr, nullptr, &size), ERROR_SUCCESS);
    QCOMPARE(size, 8u);
    // A data pointer without a size pointer is rejected.
    QCOMPARE(RegQueryValueEx(k, QStringLiteral("s"), nullptr, &out, nullptr),
             ERROR_INVALID_PARAMETER);
    QCOMPARE(RegQueryValueEx(k, QStringLiteral("missing"), nullptr, nullptr, &size),
             ERROR_FILE_NOT_FOUND);
    // null and empty names are the same default value
    QCOMPARE(RegSetValueEx(k, QString(), REG_SZ, data), ERROR_SUCCESS);
    QCOMPARE(Read(k, QStringLiteral("")), data);
    // Value names ignore case, so deleting "S" removes "s" and the second delete finds nothing.
    QCOMPARE(RegDeleteValue(k, QStringLiteral("S")), ERROR_SUCCESS);
    QCOMPARE(RegDeleteValue(k, QStringLiteral("s")), ERROR_FILE_NOT_FOUND);
    // A value name one character over REG_MAX_VALUE_NAME is rejected with ERROR_INVALID_PARAMETER.
    QCOMPARE(RegSetValueEx(k, QString(REG_MAX_VALUE_NAME + 1, u'x'), REG_SZ, data),
             ERROR_INVALID_PARAMETER);
}

void TestRegistryStore::keyPathsAndNames() {
    HKEY k = HKEY_NULL;
    quint32 disp = 0;
    // Creating the key creates the missing parents "A" and "A\\B" along the way, and it reports
    // REG_CREATED_NEW_KEY.
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("A\\B\\C"), QStringLiteral("cls"), 0,
                            KEY_ALL_ACCESS, nullptr, &k, &disp),
             ERROR_SUCCESS);
    QCOMPARE(disp, REG_CREATED_NEW_KEY);
    // The same path in other letter case and with a trailing backslash opens the existing key.
    // Here k is replaced by this read-only handle.
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("a\\b\\c\\"), QString(), 0, KEY_READ,
                            nullptr, &k, &disp),
             ERROR_SUCCESS);
    QCOMPARE(disp, REG_OPENED_EXISTING_KEY);
    // a new handle on the key itself
    HKEY same = HKEY_NULL;
    // An empty subkey path opens the key itself but returns a distinct handle value.
    QCOMPARE(RegOpenKeyEx(k, QString(), KEY_READ, &same), ERROR_SUCCESS);
    QVERIFY(same != k);
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("A\\X"), KEY_READ, &k),
             ERROR_FILE_NOT_FOUND);
    // A leading backslash and an empty segment between two backslashes are both path errors, not
    // lookups of a missing key.
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("\\A"), KEY_READ, &k),
             ERROR_BAD_PATHNAME);
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("A\\\\B"), KEY_READ, &k),
             ERROR_BAD_PATHNAME);
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, QString(REG_MAX_KEY_NAME + 1, u'k'), QString(), 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
             ERROR_INVALID_PARAMETER);
    // The option value 0x4 is not accepted by the store and gives ERROR_INVALID_PARAMETER.
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("A"), QString(), 0x4, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
             ERROR_INVALID_PARAMETER);
    // A handle value the store never issued is rejected both by open and by close.
    QCOMPARE(RegOpenKeyEx(HKEY(0x1234567), QStringLiteral("A"), KEY_READ, &k),
             ERROR_INVALID_HANDLE);
    QCOMPARE(RegCloseKey(HKEY(0x1234567)), ERROR_INVALID_HANDLE);
    // Closing a predefined root handle succeeds and leaves it usable, as the next call shows.
    QCOMPARE(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // each root is a tree of its own
    QCOMPARE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("A"), KEY_READ, &k),
             ERROR_FILE_NOT_FOUND);
}

// A KEY_READ handle may read and save, but it may not set or delete values, create subkeys or
// restore. A KEY_SET_VALUE handle may not query, get key info or enumerate.
void TestRegistryStore::readOnlyHandleCannotWrite() {
    QCOMPARE(RegSetValueEx(Key(QStringLiteral("RO")), QStringLiteral("v"), REG_DWORD,
                           QByteArray(4, '\1')),
             ERROR_SUCCESS);
    HKEY k = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("RO"), KEY_READ, &k), ERROR_SUCCESS);
    QCOMPARE(Read(k, QStringLiteral("v")), QByteArray(4, '\1'));
    QCOMPARE(RegSetValueEx(k, QStringLiteral("v"), REG_DWORD, QByteArray(4, '\2')),
             ERROR_ACCESS_DENIED);
    QCOMPARE(RegDeleteValue(k, QStringLiteral("v")), ERROR_ACCESS_DENIED);
    HKEY sub = HKEY_NULL;
    QCOMPARE(RegCreateKeyEx(k, QStringLiteral("sub"), QString(), 0, KEY_ALL_ACCESS, nullptr, &sub,
                            nullptr),
             ERROR_ACCESS_DENIED);
    const QString saved = m_files.filePath(QStringLiteral("ro.json"));
    QCOMPARE(RegSaveKey(k, saved, nullptr), ERROR_SUCCESS);
    // The denied restore must leave the existing value in place, which the next read confirms.
    QCOMPARE(RegRestoreKey(k, saved, 0), ERROR_ACCESS_DENIED);
    QCOMPARE(Read(k, QStringLiteral("v")), QByteArray(4, '\1'));

    HKEY setOnly = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("RO"), KEY_SET_VALUE, &setOnly),
             ERROR_SUCCESS);
    quint32 size = 0;
    QCOMPARE(RegQueryValueEx(setOnly, QStringLiteral("v"), nullptr, nullptr, &size),
             ERROR_ACCESS_DENIED);
    RegKeyInfo info;
    QCOMPARE(RegQueryInfoKey(setOnly, info), ERROR_ACCESS_DENIED);
    QString name;
    QCOMPARE(RegEnumKeyEx(setOnly, 0, name, 256), ERROR_ACCESS_DENIED);
}

void TestRegistryStore::deleteKeyRules() {
    HKEY leaf = Key(QStringLiteral("Del\\Child"));
    // A key that still has a subkey cannot be deleted; the store answers with ERROR_ACCESS_DENIED.
    QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, QStringLiteral("Del")), ERROR_ACCESS_DENIED);
    QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, QString()), ERROR_INVALID_PARAMETER);
    // Deletion matches names without regard to case, and it only removes a leaf key.
    QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, QStringLiteral("del\\CHILD")), ERROR_SUCCESS);
    // a handle on a deleted key still closes but does nothing else
    QCOMPARE(RegSetValueEx(leaf, QStringLiteral("v"), REG_SZ, Utf16z(QStringLiteral("x"))),
             ERROR_KEY_DELETED);
    QCOMPARE(RegCloseKey(leaf), ERROR_SUCCESS);
    // After the delete, the key is gone even though the stale handle was still open a moment ago.
    QCOMPARE(RegDeleteKey(HKEY_CURRENT_USER, QStringLiteral("Del\\Child")), ERROR_FILE_NOT_FOUND);
    // the parent handle's rights do not matter, as on the old platform
    Key(QStringLiteral("Del\\Again"));
    HKEY ro = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Del"), KEY_READ, &ro), ERROR_SUCCESS);
    QCOMPARE(RegDeleteKey(ro, QStringLiteral("Again")), ERROR_SUCCESS);
    // The reload shows that the deletion reached the file and that the parent "Del" was kept.
    RegistryStore::Reload();
    HKEY k = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Del\\Again"), KEY_READ, &k),
             ERROR_FILE_NOT_FOUND);
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Del"), KEY_READ, &k), ERROR_SUCCESS);
}

void TestRegistryStore::queryInfoAndEnumeration() {
    HKEY k = HKEY_NULL;
    // The class strings set here are what RegQueryInfoKey and RegEnumKeyEx report later.
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("Info"), QStringLiteral("myclass"), 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
             ERROR_SUCCESS);
    HKEY c = HKEY_NULL;
    // Subkeys are created out of order, with zeta first, and each one has a class of "cls-" plus
    // its name.
    for (const char* n : {"zeta", "Alpha", "beta"}) {
        QCOMPARE(RegCreateKeyEx(k, QString::fromLatin1(n), QStringLiteral("cls-") + n, 0, KEY_READ,
                                nullptr, &c, nullptr),
                 ERROR_SUCCESS);
        RegCloseKey(c);
    }
    QCOMPARE(RegSetValueEx(k, QStringLiteral("second"), REG_BINARY, QByteArray(10, 'x')),
             ERROR_SUCCESS);
    QCOMPARE(RegSetValueEx(k, QStringLiteral("a"), REG_BINARY, QByteArray(3, 'y')), ERROR_SUCCESS);
    RegKeyInfo info;
    QCOMPARE(RegQueryInfoKey(k, info), ERROR_SUCCESS);
    QCOMPARE(info.keyClass, QStringLiteral("myclass"));
    QCOMPARE(info.subKeys, 3u);
    // The longest subkey name is "Alpha" with 5 characters, the longest subkey class is
    // "cls-Alpha" with 9, and the key's own class does not count. Among values, "second" has the
    // longest name at 6 and the longest data at 10 bytes.
    QCOMPARE(info.maxSubKeyLen, 5u);
    QCOMPARE(info.maxClassLen, 9u);
    QCOMPARE(info.values, 2u);
    QCOMPARE(info.maxValueNameLen, 6u);
    QCOMPARE(info.maxValueLen, 10u);
    // A write time at or below this fixed threshold, such as an unset zero, fails the check.
    QVERIFY(info.lastWriteTime > 116444736000000000ULL);
    // The buffer counts the terminator, so the 7-character class needs 8.
    QCOMPARE(RegQueryInfoKey(k, info, 7), ERROR_MORE_DATA); // "myclass" needs 8

    QStringList names;
    QString name, cls;
    quint32 i = 0;
    quint64 written = 0;
    // Enumeration stops at the first non-success code. Each step must also report a nonzero write
    // time.
    while (RegEnumKeyEx(k, i, name, 256, &cls, 256, &written) == ERROR_SUCCESS) {
        names << name + u'/' + cls;
        QVERIFY(written > 0);
        ++i;
    }
    // Subkeys come back sorted by name, not in the order they were created.
    QCOMPARE(names, QStringList({"Alpha/cls-Alpha", "beta/cls-beta", "zeta/cls-zeta"}));
    QCOMPARE(RegEnumKeyEx(k, 3, name, 256), ERROR_NO_MORE_ITEMS);
    QCOMPARE(RegEnumKeyEx(k, 0, name, 5), ERROR_MORE_DATA); // "Alpha" needs 6

    quint32 type = 0, size = 0;
    QByteArray data;
    // A null data pointer still reports the data size, which is 10 for "second".
    QCOMPARE(RegEnumValue(k, 0, name, 256, &type, nullptr, &size), ERROR_SUCCESS);
    QCOMPARE(name, QStringLiteral("second")); // values keep their order
    QCOMPARE(size, 10u);
    size = 3;
    QCOMPARE(RegEnumValue(k, 1, name, 256, &type, &data, &size), ERROR_SUCCESS);
    QCOMPARE(data, QByteArray(3, 'y'));
    // A name buffer of 6 cannot hold "second" plus its terminator.
    QCOMPARE(RegEnumValue(k, 0, name, 6, &type, nullptr, &size), ERROR_MORE_DATA);
    QCOMPARE(RegEnumValue(k, 2, name, 256, &type, nullptr, &size), ERROR_NO_MORE_ITEMS);
}

void TestRegistryStore::volatileKeysStayInMemory() {
    HKEY v = HKEY_NULL;
    // Volatile keys exist only in memory. A volatile key may not get a non-volatile child, and a
    // reload drops it while keeping ordinary keys.
    QCOMPARE(RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("Vol"), QString(),
                            REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &v, nullptr),
             ERROR_SUCCESS);
    HKEY c = HKEY_NULL;
    QCOMPARE(RegCreateKeyEx(v, QStringLiteral("Lasting"), QString(), 0, KEY_ALL_ACCESS, nullptr, &c,
                            nullptr),
             ERROR_CHILD_MUST_BE_VOLATILE);
    Key(QStringLiteral("Kept"));
    RegistryStore::Reload();
    HKEY k = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Vol"), KEY_READ, &k),
             ERROR_FILE_NOT_FOUND);
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Kept"), KEY_READ, &k), ERROR_SUCCESS);
}

void TestRegistryStore::saveRestore() {
    HKEY k = Key(QStringLiteral("Src\\Deep\\Er"));
    QCOMPARE(RegSetValueEx(k, QStringLiteral("x"), REG_DWORD, QByteArray(4, '\7')), ERROR_SUCCESS);
    HKEY src = Key(QStringLiteral("Src"));
    QCOMPARE(RegSetValueEx(src, QStringLiteral("top"), REG_SZ, Utf16z(QStringLiteral("t"))),
             ERROR_SUCCESS);
    const QString file = m_files.filePath(QStringLiteral("saved.json"));
    QFile::remove(file);
    // Saving writes the whole "Src" subtree to the file. A second save to the same path fails
    // rather than overwrite it.
    QCOMPARE(RegSaveKey(src, file, nullptr), ERROR_SUCCESS);
    QCOMPARE(RegSaveKey(src, file, nullptr), ERROR_ALREADY_EXISTS);
    RegSecurityAttributes sa{QByteArray("acl"), false};
    // Any security attributes make the save fail with ERROR_NOT_SUPPORTED.
    QCOMPARE(RegSaveKey(src, file + u'2', &sa), ERROR_NOT_SUPPORTED);

    HKEY dst = Key(QStringLiteral("Dst\\Old"));
    HKEY dstTop = Key(QStringLiteral("Dst"));
    QCOMPARE(RegSetValueEx(dstTop, QStringLiteral("gone"), REG_SZ, Utf16z(QStringLiteral("g"))),
             ERROR_SUCCESS);
    // A restore replaces the target's whole subtree and all its values with the file's contents.
    // The old child "Old" is deleted, so its handle now gets ERROR_KEY_DELETED, and the value
    // "gone" disappears.
    QCOMPARE(RegRestoreKey(dstTop, file, 0), ERROR_SUCCESS);
    QCOMPARE(RegSetValueEx(dst, QStringLiteral("v"), REG_SZ, QByteArray(2, '\0')),
             ERROR_KEY_DELETED);
    // After the reload, the restored tree is under Dst: Deep\\Er with x, plus top, and without
    // gone.
    RegistryStore::Reload();
    HKEY r = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Dst\\Deep\\Er"), KEY_READ, &r),
             ERROR_SUCCESS);
    QCOMPARE(Read(r, QStringLiteral("x")), QByteArray(4, '\7'));
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Dst"), KEY_ALL_ACCESS, &r),
             ERROR_SUCCESS);
    QCOMPARE(Read(r, QStringLiteral("top")), Utf16z(QStringLiteral("t")));
    quint32 size = 0;
    QCOMPARE(RegQueryValueEx(r, QStringLiteral("gone"), nullptr, nullptr, &size),
             ERROR_FILE_NOT_FOUND);

    const QString broken = m_files.filePath(QStringLiteral("broken.json"));
    // A truncated file that still has the expected header fields is reported as not a registry
    // file, which is a different code from a missing file.
    QVERIFY(testsupport::WriteBytes(broken, "{\"format\": \"kesra-registry\", \"key\": ["));
    QCOMPARE(RegRestoreKey(r, broken, 0), ERROR_NOT_REGISTRY_FILE);
    QCOMPARE(RegRestoreKey(r, m_files.filePath(QStringLiteral("none.json")), 0),
             ERROR_FILE_NOT_FOUND);
    // The REG_REFRESH_HIVE flag is refused, and the refusal leaves the key as it was.
    QCOMPARE(RegRestoreKey(r, file, REG_REFRESH_HIVE), ERROR_NOT_SUPPORTED);
    QCOMPARE(Read(r, QStringLiteral("top")), Utf16z(QStringLiteral("t")));
}

void TestRegistryStore::loadUnloadWritesBack() {
    const QString file = m_files.filePath(QStringLiteral("hive.json"));
    QFile::remove(file);
    HKEY src = Key(QStringLiteral("HiveSrc"));
    QCOMPARE(RegSetValueEx(src, QStringLiteral("a"), REG_SZ, Utf16z(QStringLiteral("1"))),
             ERROR_SUCCESS);
    QCOMPARE(RegSaveKey(src, file, nullptr), ERROR_SUCCESS);

    // A hive can only be loaded under HKEY_LOCAL_MACHINE or HKEY_USERS. Under HKEY_CURRENT_USER
    // the load gives ERROR_INVALID_PARAMETER, and a path whose parent "A" does not exist gives
    // ERROR_FILE_NOT_FOUND.
    QCOMPARE(RegLoadKey(HKEY_CURRENT_USER, QStringLiteral("H"), file), ERROR_INVALID_PARAMETER);
    QCOMPARE(RegLoadKey(HKEY_LOCAL_MACHINE, QStringLiteral("A\\H"), file), ERROR_FILE_NOT_FOUND);
    QCOMPARE(RegLoadKey(HKEY_LOCAL_MACHINE, QStringLiteral("H"), file), ERROR_SUCCESS);
    // While one mount holds the file, it cannot be loaded a second time.
    QCOMPARE(RegLoadKey(HKEY_USERS, QStringLiteral("H2"), file), ERROR_SHARING_VIOLATION);
    HKEY k = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, QStringLiteral("h"), KEY_ALL_ACCESS, &k),
             ERROR_SUCCESS);
    QCOMPARE(Read(k, QStringLiteral("a")), Utf16z(QStringLiteral("1")));
    QCOMPARE(RegSetValueEx(k, QStringLiteral("b"), REG_SZ, Utf16z(QStringLiteral("2"))),
             ERROR_SUCCESS);
    // The mount point of a loaded hive cannot be deleted; it has to be unloaded instead.
    QCOMPARE(RegDeleteKey(HKEY_LOCAL_MACHINE, QStringLiteral("H")), ERROR_ACCESS_DENIED);
    QCOMPARE(RegUnLoadKey(HKEY_LOCAL_MACHINE, QStringLiteral("H")), ERROR_SUCCESS);
    // Unloading turns the handles into the hive into deleted-key handles, and a second unload
    // finds nothing to unload.
    QCOMPARE(RegSetValueEx(k, QStringLiteral("c"), REG_SZ, Utf16z(QStringLiteral("3"))),
             ERROR_KEY_DELETED);
    QCOMPARE(RegUnLoadKey(HKEY_LOCAL_MACHINE, QStringLiteral("H")), ERROR_FILE_NOT_FOUND);
    // the change made while loaded is in the file
    QCOMPARE(RegLoadKey(HKEY_USERS, QStringLiteral("Again"), file), ERROR_SUCCESS);
    QCOMPARE(RegOpenKeyEx(HKEY_USERS, QStringLiteral("Again"), KEY_READ, &k), ERROR_SUCCESS);
    QCOMPARE(Read(k, QStringLiteral("b")), Utf16z(QStringLiteral("2")));
    QCOMPARE(RegUnLoadKey(HKEY_USERS, QStringLiteral("Again")), ERROR_SUCCESS);
}

void TestRegistryStore::replaceTakesEffectOnNextRead() {
    HKEY k = Key(QStringLiteral("Rep"));
    QCOMPARE(RegSetValueEx(k, QStringLiteral("v"), REG_SZ, Utf16z(QStringLiteral("old"))),
             ERROR_SUCCESS);
    const QString next = m_files.filePath(QStringLiteral("next.json"));
    const QString old = m_files.filePath(QStringLiteral("old.json"));
    QFile::remove(next);
    QFile::remove(old);
    // The whole user tree is saved to next while v is still "old".
    QCOMPARE(RegSaveKey(HKEY_CURRENT_USER, next, nullptr), ERROR_SUCCESS);
    QCOMPARE(RegSetValueEx(k, QStringLiteral("v"), REG_SZ, Utf16z(QStringLiteral("current"))),
             ERROR_SUCCESS);
    // RegReplaceKey on a predefined root other than the user's is refused. Using one path as both
    // the new and the old file gives ERROR_ALREADY_EXISTS.
    QCOMPARE(RegReplaceKey(HKEY_LOCAL_MACHINE, QString(), next, old), ERROR_NOT_SUPPORTED);
    QCOMPARE(RegReplaceKey(k, QString(), next, next), ERROR_ALREADY_EXISTS);
    QCOMPARE(RegReplaceKey(k, QString(), next, old), ERROR_SUCCESS);
    // the session goes on with what it has, written to the old file
    QCOMPARE(RegSetValueEx(k, QStringLiteral("w"), REG_SZ, Utf16z(QStringLiteral("later"))),
             ERROR_SUCCESS);
    // After the replace, later writes go to the old file path, not to next.
    QVERIFY(testsupport::ReadBytes(old).contains("later"));
    // The reload reads next, so v is back to "old" and the later "current" is gone.
    RegistryStore::Reload();
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Rep"), KEY_READ, &k), ERROR_SUCCESS);
    QCOMPARE(Read(k, QStringLiteral("v")), Utf16z(QStringLiteral("old")));
}

void TestRegistryStore::unsupportedCalls() {
    HKEY r = HKEY_NULL;
    QCOMPARE(RegConnectRegistry(QStringLiteral("\\\\elsewhere"), HKEY_LOCAL_MACHINE, &r),
             ERROR_NOT_SUPPORTED);
    // An unknown predefined handle value is refused before any connection is tried.
    QCOMPARE(RegConnectRegistry(QString(), HKEY(0x80000009), &r), ERROR_INVALID_HANDLE);
    // Naming the local host returns the same root handle that was passed in.
    QCOMPARE(RegConnectRegistry(QSysInfo::machineHostName(), HKEY_USERS, &r), ERROR_SUCCESS);
    QCOMPARE(r, HKEY_USERS);
    HKEY k = Key(QStringLiteral("Sec"));
    QByteArray desc;
    quint32 size = 0;
    QCOMPARE(RegGetKeySecurity(k, 4, &desc, &size), ERROR_NOT_SUPPORTED);
    QCOMPARE(RegSetKeySecurity(k, 4, QByteArray("x")), ERROR_NOT_SUPPORTED);
    QCOMPARE(RegNotifyChangeKeyValue(k, true, 1, 0, false), ERROR_NOT_SUPPORTED);
    // The handle is checked before support: an unknown handle gives ERROR_INVALID_HANDLE rather
    // than ERROR_NOT_SUPPORTED.
    QCOMPARE(RegNotifyChangeKeyValue(HKEY(0x42), true, 1, 0, false), ERROR_INVALID_HANDLE);
}

void TestRegistryStore::firstStartImportsDefault() {
    // No user hive exists yet, so the first open has to be served from the default file in the
    // current program folder.
    QVERIFY(!QFile::exists(RegistryStore::UserHivePath()));
    HKEY k = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER,
                          QStringLiteral("Software\\Kesrasoft\\kesra-dod-adov-adedorova"), KEY_READ,
                          &k),
             ERROR_SUCCESS);
    quint32 type = 0;
    const QByteArray version = Read(k, QStringLiteral("version"), &type);
    QCOMPARE(type, REG_SZ);
    // The version must be three dot-separated numbers followed by the UTF-16 terminator.
    // version.size() / 2 turns the byte count into code units.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\0$"))
                .match(QString::fromUtf16(reinterpret_cast<const char16_t*>(version.constData()),
                                          version.size() / 2))
                .hasMatch());
    QCOMPARE(Read(k, QStringLiteral("site_url")),
             Utf16z(QStringLiteral("https://kesrasoft.example/")));
    // written into the user's hive at once
    QVERIFY(testsupport::ReadBytes(RegistryStore::UserHivePath()).contains("site_url"));
}

void TestRegistryStore::brokenFilesGiveDefaults() {
    const QString hive = RegistryStore::UserHivePath();
    // A user hive that does not parse is set aside as ".broken", and the default tree is loaded in
    // its place.
    QVERIFY(testsupport::WriteBytes(hive, "not json at all"));
    RegistryStore::Reload();
    HKEY k = HKEY_NULL;
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Software\\Kesrasoft"), KEY_READ, &k),
             ERROR_SUCCESS);
    QCOMPARE(testsupport::ReadBytes(hive + QStringLiteral(".broken")),
             QByteArray("not json at all"));

    // a broken default and no user hive: an empty hive, nothing written until a change
    QTemporaryDir program;
    const QString saved = Folders::ProgramFolder();
    Folders::SetProgramFolder(program.path());
    // Each bad default is tried with no user hive. The first three are rejected as a whole. The
    // last one keeps only its sound key "ok"; the nameless key and every value with bad or missing
    // data are dropped, so "ok" ends up with no values.
    for (const QByteArray& bad :
         {QByteArray("{"), QByteArray("[]"), QByteArray("{\"format\":\"other\",\"key\":{}}"),
          QByteArray("{\"format\":\"kesra-registry\",\"key\":{\"keys\":[{\"name\":\"\"},"
                     "{\"name\":\"ok\",\"values\":[{\"name\":\"d\",\"type\":4,\"dword\":-1},"
                     "{\"name\":\"b\",\"type\":3,\"base64\":\"!!\"},{\"type\":1}]}]}}")}) {
        QFile::remove(hive);
        QVERIFY(testsupport::WriteBytes(RegistryStore::DefaultPath(), bad));
        RegistryStore::Reload();
        RegKeyInfo info;
        QCOMPARE(RegQueryInfoKey(HKEY_CURRENT_USER, info), ERROR_SUCCESS);
        QVERIFY(info.subKeys <= 1); // at most the sound key of the last file
        // The subkey name length is 2 ("ok") when the key survived, and 0 for an empty root.
        QCOMPARE(info.maxSubKeyLen, info.subKeys ? 2u : 0u);
        if (info.subKeys) {
            QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("ok"), KEY_READ, &k),
                     ERROR_SUCCESS);
            QCOMPARE(RegQueryInfoKey(k, info), ERROR_SUCCESS);
            QCOMPARE(info.values, 0u);
        }
    }
    // Puts the real program folder back so that later tests read the normal default file.
    Folders::SetProgramFolder(saved);
}

// What is in the way of the user's hive, one start after another: every damaged file is kept
// under a name of its own, and a folder the user made is never moved.
void TestRegistryStore::everyBrokenCopyKept_data() {
    // Each row lists folders that block a path, what the hive file holds at each start, and which
    // names with which bytes must be beside the hive at the end.
    QTest::addColumn<QStringList>("folders"); // made first, each with a file inside
    QTest::addColumn<QList<QByteArray>>("starts"); // the hive file at each start; null: none
    QTest::addColumn<QStringList>("kept");         // names beside the hive after the last start
    QTest::addColumn<QList<QByteArray>>("bytes");  // and their bytes (null for a folder)
    QTest::newRow("two damaged hives") << QStringList()
                                       << QList<QByteArray>{"first damage", "second damage"}
                                       << QStringList{"registry.json.broken",
                                                      "registry.json.broken.2"}
                                       << QList<QByteArray>{"first damage", "second damage"};
    QTest::newRow("a folder named like the hive")
        << QStringList{"registry.json"} << QList<QByteArray>{QByteArray()}
        << QStringList{"registry.json"} << QList<QByteArray>{QByteArray()};
    QTest::newRow("a folder named like the copy")
        << QStringList{"registry.json.broken"} << QList<QByteArray>{"damage"}
        << QStringList{"registry.json.broken", "registry.json.broken.2"}
        << QList<QByteArray>{QByteArray(), "damage"};
}

void TestRegistryStore::everyBrokenCopyKept() {
    QFETCH(QStringList, folders);
    QFETCH(QList<QByteArray>, starts);
    QFETCH(QStringList, kept);
    QFETCH(QList<QByteArray>, bytes);
    const QString hive = RegistryStore::UserHivePath();
    // The folder that holds the hive file, with a trailing slash, which is where the broken copies
    // go.
    const QString dir = QFileInfo(hive).absolutePath() + u'/';
    for (const QString& f : folders)
        QVERIFY(testsupport::WriteBytes(dir + f + "/mine.txt", "the user's"));
    for (const QByteArray& damage : starts) {
        // A null entry means the start uses whatever is already at the hive path.
        if (!damage.isNull())
            QVERIFY(testsupport::WriteBytes(hive, damage));
        RegistryStore::Reload();
        // a change at every start, which a hive that was set aside or lost would take
        const quint32 rc = RegSetValueEx(HKEY_CURRENT_USER, "v", REG_DWORD, QByteArray(4, '\1'));
        // Only a folder sitting at the hive path itself blocks writing; a folder at the ".broken"
        // path just pushes the copy to ".broken.2".
        QCOMPARE(rc, folders.contains("registry.json") ? ERROR_CANTWRITE : ERROR_SUCCESS);
    }
    for (int i = 0; i < kept.size(); ++i) {
        const QString path = dir + kept[i];
        // A null byte entry means the kept name is a user folder, which must still hold its own
        // file.
        if (bytes[i].isNull())
            QCOMPARE(testsupport::ReadBytes(path + "/mine.txt"), QByteArray("the user's"));
        else
            QCOMPARE(testsupport::ReadBytes(path), bytes[i]);
    }
}

void TestRegistryStore::newDefaultIsAppliedOverUserHive() {
    QTemporaryDir program;
    const QString saved = Folders::ProgramFolder();
    Folders::SetProgramFolder(program.path());
    // The default file sets App\\version to the given string. Each call rewrites the file, and a
    // different content is what counts as a new install here.
    auto writeDefault = [](const char* version) {
        return testsupport::WriteBytes(
            RegistryStore::DefaultPath(),
            QByteArray("{\"format\":\"kesra-registry\",\"version\":1,\"key\":{\"keys\":[{"
                       "\"name\":\"App\",\"values\":[{\"name\":\"version\",\"type\":\"REG_SZ\","
                       "\"string\":\"") +
                version + "\"}]}]}}");
    };
    QVERIFY(writeDefault("1.0"));
    RegistryStore::Reload();
    HKEY k = Key(QStringLiteral("App"));
    QCOMPARE(Read(k, QStringLiteral("version")), Utf16z(QStringLiteral("1.0")));
    QCOMPARE(RegSetValueEx(k, QStringLiteral("version"), REG_SZ, Utf16z(QStringLiteral("mine"))),
             ERROR_SUCCESS);
    QCOMPARE(RegSetValueEx(k, QStringLiteral("user"), REG_SZ, Utf16z(QStringLiteral("u"))),
             ERROR_SUCCESS);
    // With the default unchanged, the user's "mine" survives the reload.
    RegistryStore::Reload(); // same default: the user's values stay
    k = Key(QStringLiteral("App"));
    QCOMPARE(Read(k, QStringLiteral("version")), Utf16z(QStringLiteral("mine")));
    QVERIFY(writeDefault("2.0")); // a new install
    // With the default changed, its values are laid over the user hive. So version goes from
    // "mine" to "2.0", while "user", which the default lacks, stays "u".
    RegistryStore::Reload();
    k = Key(QStringLiteral("App"));
    QCOMPARE(Read(k, QStringLiteral("version")), Utf16z(QStringLiteral("2.0")));
    QCOMPARE(Read(k, QStringLiteral("user")), Utf16z(QStringLiteral("u")));
    Folders::SetProgramFolder(saved);
}

void TestRegistryStore::failedWriteIsReportedAndFlushedLater() {
    HKEY k = Key(QStringLiteral("Disk"));
    const QString hive = RegistryStore::UserHivePath();
    QVERIFY(QFile::remove(hive));
    // A directory at the hive path makes writing the file fail. The change is still kept in memory
    // and readable, and RegFlushKey keeps failing.
    QVERIFY(QDir().mkdir(hive)); // the hive file cannot be written now
    QCOMPARE(RegSetValueEx(k, QStringLiteral("v"), REG_SZ, Utf16z(QStringLiteral("x"))),
             ERROR_CANTWRITE);
    QCOMPARE(Read(k, QStringLiteral("v")), Utf16z(QStringLiteral("x")));
    QCOMPARE(RegFlushKey(k), ERROR_CANTWRITE);
    QVERIFY(QDir().rmdir(hive));
    // Once the directory is removed, a flush writes the held change, and the reload confirms that
    // v was saved.
    QCOMPARE(RegFlushKey(k), ERROR_SUCCESS);
    RegistryStore::Reload();
    QCOMPARE(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Disk"), KEY_READ, &k), ERROR_SUCCESS);
    QCOMPARE(Read(k, QStringLiteral("v")), Utf16z(QStringLiteral("x")));
}

// A write that cannot complete (here past the file-size limit, as on a full disk) is reported
// and leaves the stored file whole.
void TestRegistryStore::writePastSizeLimitKeepsOldFile() {
    HKEY k = Key(QStringLiteral("Looks"));
    QCOMPARE(RegSetValueEx(k, QStringLiteral("ApplicationLook"), REG_SZ, Utf16z("Office")),
             ERROR_SUCCESS);
    const QString hive = RegistryStore::UserHivePath();
    const QByteArray before = testsupport::ReadBytes(hive);
    // The saved file is already over 64 bytes, so rewriting it in full must cross the limit.
    QVERIFY(before.size() > 64);
    quint32 rc = ERROR_SUCCESS;
    QVERIFY(testsupport::RunWithFileSizeLimit(64, [&] {
        rc = RegSetValueEx(k, QStringLiteral("ApplicationLook"), REG_SZ, Utf16z("Dark"));
    }));
    QCOMPARE(rc, ERROR_CANTWRITE);
    // The failed write must leave the file byte-for-byte as it was before.
    QCOMPARE(testsupport::ReadBytes(hive), before);
}

void TestRegistryStore::concurrentWriters() {
    HKEY k = Key(QStringLiteral("Threads"));
    std::vector<std::thread> threads;
    // Four threads each create their own subkey t0 to t3 and add 25 dword values v0 to v24,
    // opening and closing a handle on every pass.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([k, t] {
            for (int i = 0; i < 25; ++i) {
                HKEY sub = HKEY_NULL;
                RegCreateKeyEx(k, QStringLiteral("t%1").arg(t), QString(), 0, KEY_ALL_ACCESS,
                               nullptr, &sub, nullptr);
                RegSetValueEx(sub, QStringLiteral("v%1").arg(i), REG_DWORD, QByteArray(4, 'x'));
                RegCloseKey(sub);
            }
        });
    for (auto& t : threads)
        t.join();
    // After the reload, each subkey must hold all 25 values. A write lost in the race, or one that
    // never reached the file, would show up as a smaller count.
    RegistryStore::Reload();
    for (int t = 0; t < 4; ++t) {
        HKEY sub = HKEY_NULL;
        QCOMPARE(
            RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Threads\\t%1").arg(t), KEY_READ, &sub),
            ERROR_SUCCESS);
        RegKeyInfo info;
        QCOMPARE(RegQueryInfoKey(sub, info), ERROR_SUCCESS);
        QCOMPARE(info.values, 25u);
    }
}

// A main that needs no GUI. The moc file is included because the Q_OBJECT test class is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestRegistryStore)
#include "tst_registrystore.moc"
