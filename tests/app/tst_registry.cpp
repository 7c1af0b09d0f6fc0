#include "TestSupport.h"
#include "app/Registry.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

using platform::RegistryStore;

namespace {

// A wrapper on HKEY_CURRENT_USER with key "T" (or path) created and open.
struct Opened {
    CRegistry reg;
    explicit Opened(const QString& path = QStringLiteral("T")) {
        reg.Connect(HKEY_CURRENT_USER);
        reg.Create(path);
    }
};

QByteArray RawValue(const QString& path, const QString& name) {
    HKEY k = HKEY_NULL;
    QByteArray data;
    quint32 size = 1u << 20;
    if (platform::RegOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, &k) == platform::ERROR_SUCCESS)
        platform::RegQueryValueEx(k, name, nullptr, &data, &size);
    platform::RegCloseKey(k);
    return data;
}

} // namespace

class TestRegistry : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;

private slots:
    void init() {
        testsupport::UseTemporaryUserFolder();
        RegistryStore::Reload();
    }
    void cleanupTestCase() { RegistryStore::Reload(); }

    void readsInstalledValuesReadOnly();
    void typedValuesRoundTrip();
    void stringValueLimit_data();
    void stringValueLimit();
    void stringArrayLayout_data();
    void stringArrayLayout();
    void stringArrayWithoutEndingIsBounded_data();
    void stringArrayWithoutEndingIsBounded();
    void enumerateAndQueryInfo();
    void deleteKeyWithEverythingBelow();
    void deleteKeyStopsAtChildThatCannotGo();
    void deleteKeyParentCannotBeOpened();
    void saveRestoreRoundTrip();
    void loadAndUnloadHive();
    void connect_data();
    void connect();
    void nullArgumentsAndUnsupportedCalls();
    void closeResetsEverything();
};

// How the settings object reads the installed values on start-up.
void TestRegistry::readsInstalledValuesReadOnly() {
    CRegistry reg;
    QVERIFY(reg.Connect(HKEY_CURRENT_USER, QString()));
    QVERIFY(reg.Open(QStringLiteral("Software\\Kesrasoft\\%1").arg("kesra-dod-adov-adedorova"),
                     KEY_READ));
    QCOMPARE(reg.GetErrorCode(), 0u);
    QString version = QStringLiteral("stale"), url;
    QVERIFY(reg.GetStringValue(QStringLiteral("version"), version));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch());
    QVERIFY(reg.GetStringValue(QStringLiteral("site_url"), url));
    QCOMPARE(url, QStringLiteral("https://kesrasoft.example/"));
    QCOMPARE(reg.GetNumberOfValues(), 2u);
    // opened for reading only: no writes
    QVERIFY(!reg.SetStringValue(QStringLiteral("version"), QStringLiteral("9")));
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_ACCESS_DENIED);
    QVERIFY(reg.GetStringValue(QStringLiteral("version"), url));
    QCOMPARE(url, version);
}

void TestRegistry::typedValuesRoundTrip() {
    {
        Opened o;
        QVERIFY(o.reg.SetValue(QStringLiteral("s"), QStringLiteral("text ✓")));
        QVERIFY(o.reg.SetValue(QStringLiteral("d"), quint32(0xDEADBEEF)));
        QVERIFY(o.reg.SetValue(QStringLiteral("b"), QByteArray("\x00\xFF\x10", 3)));
        QVERIFY(o.reg.SetValue(QStringLiteral("e"), QByteArray()));
        QVERIFY(o.reg.SetValue(QStringLiteral("m"), QStringList{"one", "two"}));
        QVERIFY(
            o.reg.SetValue(QStringLiteral("x"), REG_EXPAND_SZ, QByteArray("%\0H\0%\0\0\0", 8), 8));
    }
    RegistryStore::Reload();
    CRegistry reg;
    QVERIFY(reg.Connect(HKEY_CURRENT_USER));
    QVERIFY(reg.Open(QStringLiteral("t"), KEY_READ));
    QString s;
    quint32 d = 0;
    QByteArray b("old"), e("old");
    QStringList m;
    QVERIFY(reg.GetValue(QStringLiteral("s"), s));
    QCOMPARE(s, QStringLiteral("text ✓"));
    QVERIFY(reg.GetValue(QStringLiteral("d"), d));
    QCOMPARE(d, 0xDEADBEEFu);
    QVERIFY(reg.GetValue(QStringLiteral("b"), b));
    QCOMPARE(b, QByteArray("\x00\xFF\x10", 3));
    QVERIFY(reg.GetValue(QStringLiteral("e"), e));
    QVERIFY(e.isEmpty());
    QVERIFY(reg.GetValue(QStringLiteral("m"), m));
    QCOMPARE(m, QStringList({"one", "two"}));
    QVERIFY(reg.GetValue(QStringLiteral("x"), s));
    QCOMPARE(s, QStringLiteral("%H%"));
    quint32 type = 0;
    QVERIFY(reg.QueryValue(QStringLiteral("x"), type, nullptr, nullptr));
    QCOMPARE(type, REG_EXPAND_SZ);
    // failed reads: the string is emptied, the others stay as they were
    d = 7;
    QVERIFY(!reg.GetValue(QStringLiteral("nope"), d));
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
    QCOMPARE(d, 7u);
    QVERIFY(!reg.GetValue(QStringLiteral("nope"), s));
    QVERIFY(s.isEmpty());
    QVERIFY(!reg.GetValue(QStringLiteral("s"), d)); // 16 bytes do not fit 4
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_MORE_DATA);
}

void TestRegistry::stringValueLimit_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    auto text = [](int n) {
        QString s(n, u'x');
        QByteArray b(reinterpret_cast<const char*>(s.utf16()), n * 2);
        return b + QByteArray(2, '\0');
    };
    QTest::newRow("1023 characters") << text(1023) << true << QString(1023, u'x');
    QTest::newRow("1024 characters") << text(1024) << false << QString();
    QTest::newRow("dword read as text") << QByteArray("A\0B\0", 4) << true << QStringLiteral("AB");
    QTest::newRow("odd bytes") << QByteArray("A\0B", 3) << true << QStringLiteral("AB");
    QTest::newRow("stops at first zero")
        << QByteArray("A\0\0\0B\0", 6) << true << QStringLiteral("A");
}

void TestRegistry::stringValueLimit() {
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    Opened o;
    QVERIFY(o.reg.SetValue(QStringLiteral("v"), REG_DWORD, data, quint32(data.size())));
    QString out = QStringLiteral("stale");
    QCOMPARE(o.reg.GetStringValue(QStringLiteral("v"), out), ok);
    QCOMPARE(out, expected);
}

void TestRegistry::stringArrayLayout_data() {
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QStringList() << QByteArray(2, '\0');
    QTest::newRow("a, bc") << QStringList{"a", "bc"} << QByteArray("a\0\0\0b\0c\0\0\0\0\0", 12);
    QTest::newRow("non-ASCII") << QStringList{"é"} << QByteArray("\xE9\0\0\0\0\0", 6);
}

void TestRegistry::stringArrayLayout() {
    QFETCH(QStringList, list);
    QFETCH(QByteArray, bytes);
    Opened o;
    QVERIFY(o.reg.SetStringArrayValue(QStringLiteral("m"), list));
    QCOMPARE(RawValue(QStringLiteral("T"), QStringLiteral("m")), bytes);
    QStringList back{"stale"};
    QVERIFY(o.reg.GetStringArrayValue(QStringLiteral("m"), back));
    QCOMPARE(back, list);
}

void TestRegistry::stringArrayWithoutEndingIsBounded_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("no terminators") << QByteArray("a\0b\0", 4) << QStringList{"ab"};
    QTest::newRow("one terminator") << QByteArray("a\0\0\0b\0\0\0", 8) << QStringList{"a", "b"};
    QTest::newRow("last unterminated") << QByteArray("a\0\0\0b\0", 6) << QStringList{"a", "b"};
    QTest::newRow("odd byte") << QByteArray("a\0b", 3) << QStringList{"a"};
    QTest::newRow("no data") << QByteArray("", 0) << QStringList();
    QTest::newRow("stops at empty") << QByteArray("a\0\0\0\0\0b\0\0\0\0\0", 12) << QStringList{"a"};
}

void TestRegistry::stringArrayWithoutEndingIsBounded() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    Opened o;
    // a longer value on the key makes the read buffer larger than the data
    QVERIFY(o.reg.SetBinaryValue(QStringLiteral("big"), QByteArray(64, 'z')));
    QVERIFY(o.reg.SetValue(QStringLiteral("m"), REG_MULTI_SZ, data, quint32(data.size())));
    QStringList out;
    QVERIFY(o.reg.GetStringArrayValue(QStringLiteral("m"), out));
    QCOMPARE(out, expected);
}

void TestRegistry::enumerateAndQueryInfo() {
    Opened o(QStringLiteral("E"));
    QVERIFY(o.reg.Create(QStringLiteral("E\\sub2"), QStringLiteral("c2")));
    QVERIFY(o.reg.Create(QStringLiteral("E\\Sub1")));
    QVERIFY(o.reg.Open(QStringLiteral("E")));
    QVERIFY(o.reg.SetValue(QStringLiteral("first"), quint32(1)));
    QVERIFY(o.reg.SetValue(QStringLiteral("second"), QStringLiteral("2")));
    QVERIFY(o.reg.QueryInfo());
    QCOMPARE(o.reg.GetNumberOfSubkeys(), 2u);
    QCOMPARE(o.reg.GetNumberOfValues(), 2u);
    QString name, cls;
    QVERIFY(o.reg.EnumerateKeys(0, name, cls));
    QCOMPARE(name, QStringLiteral("Sub1"));
    QVERIFY(o.reg.EnumerateKeys(1, name, cls));
    QCOMPARE(name + cls, QStringLiteral("sub2c2"));
    QVERIFY(!o.reg.EnumerateKeys(2, name, cls));
    QCOMPARE(o.reg.GetErrorCode(), platform::ERROR_NO_MORE_ITEMS);
    QCOMPARE(name, QStringLiteral("sub2"));
    quint32 type = 0, size = 8;
    QByteArray data;
    QVERIFY(o.reg.EnumerateValues(1, name, type, &data, &size));
    QCOMPARE(name, QStringLiteral("second"));
    QCOMPARE(type, REG_SZ);
    QCOMPARE(size, 4u);
    QVERIFY(!o.reg.EnumerateValues(2, name, type, &data, &size));
    QCOMPARE(o.reg.GetErrorCode(), platform::ERROR_NO_MORE_ITEMS);
    QVERIFY(o.reg.DeleteValue(QStringLiteral("FIRST")));
    QVERIFY(o.reg.Flush());
    QVERIFY(o.reg.QueryInfo());
    QCOMPARE(o.reg.GetNumberOfValues(), 1u);
}

void TestRegistry::deleteKeyWithEverythingBelow() {
    {
        Opened o(QStringLiteral("Top\\Tree\\a\\b\\c"));
        QVERIFY(o.reg.Create(QStringLiteral("Top\\Tree\\d")));
        QVERIFY(o.reg.SetValue(QStringLiteral("v"), quint32(1)));
        QVERIFY(o.reg.Create(QStringLiteral("Top\\Keep")));
    }
    CRegistry reg;
    QVERIFY(reg.Connect(HKEY_CURRENT_USER));
    QVERIFY(reg.DeleteKey(QStringLiteral("Top\\Tree")));
    QString key;
    reg.GetKeyName(key);
    QCOMPARE(key, QStringLiteral("Top")); // stays on the parent
    QVERIFY(reg.QueryInfo());
    QCOMPARE(reg.GetNumberOfSubkeys(), 1u);
    QVERIFY(!reg.Open(QStringLiteral("Top\\Tree"), KEY_READ));
    // a single name goes under the open key; an empty one deletes nothing
    QVERIFY(reg.Open(QStringLiteral("Top")));
    QVERIFY(!reg.DeleteKey(QStringLiteral("")));
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_INVALID_PARAMETER);
    QVERIFY(reg.Open(QStringLiteral("Top\\Keep"), KEY_READ));
    QVERIFY(reg.Open(QStringLiteral("Top")));
    QVERIFY(reg.DeleteKey(QStringLiteral("keep")));
    QVERIFY(!reg.Open(QStringLiteral("Top\\Keep"), KEY_READ));
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
}

void TestRegistry::deleteKeyStopsAtChildThatCannotGo() {
    // the mount point of a loaded hive cannot be deleted
    const QString file = m_files.filePath(QStringLiteral("mounted.json"));
    QFile::remove(file);
    {
        Opened o(QStringLiteral("Src"));
        QVERIFY(o.reg.Save(file));
    }
    CRegistry reg;
    QVERIFY(reg.Connect(HKEY_USERS));
    QVERIFY(reg.Create(QStringLiteral("Parent\\Aaa")));
    QVERIFY(reg.Create(QStringLiteral("Parent\\Zzz")));
    QVERIFY(!reg.Load(QStringLiteral("Parent"), file));
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_ALREADY_EXISTS);
    QVERIFY(reg.Load(QStringLiteral("Parent\\Mount"), file));
    QVERIFY(reg.Create(QStringLiteral("Parent\\Mount\\Inner")));
    QVERIFY(reg.Open(QString()));
    QVERIFY(!reg.DeleteKey(QStringLiteral("Parent"))); // ends, does not loop
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_ACCESS_DENIED);
    QVERIFY(!reg.Open(QStringLiteral("Parent\\Aaa"), KEY_READ));          // went before the mount
    QVERIFY(!reg.Open(QStringLiteral("Parent\\Mount\\Inner"), KEY_READ)); // emptied
    QVERIFY(reg.Open(QStringLiteral("Parent\\Zzz"), KEY_READ));           // never reached
    QVERIFY(reg.Open(QString()));
    QVERIFY(reg.UnLoad(QStringLiteral("Parent\\Mount")));
    QVERIFY(reg.DeleteKey(QStringLiteral("Parent")));
}

void TestRegistry::deleteKeyParentCannotBeOpened() {
    Opened o(QStringLiteral("Here"));
    QVERIFY(!o.reg.DeleteKey(QStringLiteral("Missing\\Leaf")));
    QCOMPARE(o.reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
    QString key;
    o.reg.GetKeyName(key);
    QCOMPARE(key, QStringLiteral("Here"));
}

void TestRegistry::saveRestoreRoundTrip() {
    const QString file = m_files.filePath(QStringLiteral("round.json"));
    QFile::remove(file);
    Opened o(QStringLiteral("Orig\\Child"));
    QVERIFY(o.reg.SetValue(QStringLiteral("m"), QStringList{"x", "y"}));
    QVERIFY(o.reg.Open(QStringLiteral("Orig")));
    QVERIFY(o.reg.SetValue(QStringLiteral("b"), QByteArray("\x01\x02", 2)));
    QVERIFY(o.reg.Save(file));
    QVERIFY(!o.reg.Save(file));
    QCOMPARE(o.reg.GetErrorCode(), platform::ERROR_ALREADY_EXISTS);
    QVERIFY(o.reg.Create(QStringLiteral("Copy")));
    QVERIFY(o.reg.Restore(file));
    QVERIFY(o.reg.Open(QStringLiteral("Copy\\Child"), KEY_READ));
    QStringList m;
    QVERIFY(o.reg.GetValue(QStringLiteral("m"), m));
    QCOMPARE(m, QStringList({"x", "y"}));
    QVERIFY(o.reg.Open(QStringLiteral("Copy"), KEY_READ));
    QByteArray b;
    QVERIFY(o.reg.GetValue(QStringLiteral("b"), b));
    QCOMPARE(b, QByteArray("\x01\x02", 2));
    QVERIFY(!o.reg.Restore(file)); // read-only
    QCOMPARE(o.reg.GetErrorCode(), platform::ERROR_ACCESS_DENIED);
    QVERIFY(o.reg.Open(QStringLiteral("Copy")));
    QVERIFY(!o.reg.Restore(m_files.filePath(QStringLiteral("absent.json"))));
    QCOMPARE(o.reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
}

void TestRegistry::loadAndUnloadHive() {
    const QString file = m_files.filePath(QStringLiteral("hive.json"));
    QFile::remove(file);
    {
        Opened o(QStringLiteral("HiveSrc"));
        QVERIFY(o.reg.SetValue(QStringLiteral("v"), quint32(5)));
        QVERIFY(o.reg.Save(file));
    }
    CRegistry reg;
    QVERIFY(reg.Connect(HKEY_LOCAL_MACHINE));
    QVERIFY(reg.Load(QStringLiteral("Loaded"), file));
    QVERIFY(reg.Open(QStringLiteral("Loaded")));
    quint32 v = 0;
    QVERIFY(reg.GetValue(QStringLiteral("v"), v));
    QCOMPARE(v, 5u);
    QVERIFY(reg.SetValue(QStringLiteral("v"), quint32(6)));
    QVERIFY(!reg.UnLoad(QStringLiteral("Loaded"))); // a path from the open key
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
    QVERIFY(reg.Create(QStringLiteral("Plain")));
    QVERIFY(reg.Open(QString()));
    QVERIFY(!reg.UnLoad(QStringLiteral("Plain"))); // not a mount point
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_INVALID_PARAMETER);
    QVERIFY(reg.UnLoad(QStringLiteral("Loaded")));
    QVERIFY(!reg.Open(QStringLiteral("Loaded")));
    QVERIFY(testsupport::ReadBytes(file).contains("\"dword\": 6"));
}

void TestRegistry::connect_data() {
    QTest::addColumn<quintptr>("root");
    QTest::addColumn<QString>("computer");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QString>("rootName");
    const QString host = QSysInfo::machineHostName();
    QTest::newRow("HKCU remote") << quintptr(HKEY_CURRENT_USER) << "server" << 6u << "";
    QTest::newRow("HKCR remote") << quintptr(HKEY_CLASSES_ROOT) << "server" << 6u << "";
    QTest::newRow("HKLM remote") << quintptr(HKEY_LOCAL_MACHINE) << "server" << 50u << "";
    QTest::newRow("HKU remote") << quintptr(HKEY_USERS) << "\\\\server" << 50u << "";
    QTest::newRow("not a root") << quintptr(0x1234) << "" << 6u << "";
    QTest::newRow("HKCU local") << quintptr(HKEY_CURRENT_USER) << "" << 0u << "HKEY_CURRENT_USER";
    QTest::newRow("HKLM local") << quintptr(HKEY_LOCAL_MACHINE) << "" << 0u << "HKEY_LOCAL_MACHINE";
    QTest::newRow("HKCC by own name")
        << quintptr(HKEY_CURRENT_CONFIG) << host << 0u << "HKEY_CURRENT_CONFIG";
    QTest::newRow("HKDD") << quintptr(HKEY_DYN_DATA) << "" << 0u << "HKEY_DYN_DATA";
    QTest::newRow("HKPD") << quintptr(HKEY_PERFORMANCE_DATA) << "" << 0u << "HKEY_PERFORMANCE_DATA";
}

void TestRegistry::connect() {
    QFETCH(quintptr, root);
    QFETCH(QString, computer);
    QFETCH(quint32, code);
    QFETCH(QString, rootName);
    CRegistry reg;
    QCOMPARE(reg.Connect(HKEY(root), computer), code == 0);
    QCOMPARE(reg.GetErrorCode(), code);
    QString name, machine;
    reg.GetRootKeyName(name);
    QCOMPARE(name, rootName);
    reg.GetMachineName(machine);
    QCOMPARE(machine, code                 ? QString()
                      : computer.isEmpty() ? QSysInfo::machineHostName()
                                           : computer);
    // connected means usable; not connected means nothing to open under
    QCOMPARE(reg.Create(QStringLiteral("K")), code == 0);
    if (code)
        QCOMPARE(reg.GetErrorCode(), platform::ERROR_INVALID_HANDLE);
}

void TestRegistry::nullArgumentsAndUnsupportedCalls() {
    Opened o;
    const quint32 invalid = platform::ERROR_INVALID_PARAMETER;
    const quint32 unsupported = platform::ERROR_NOT_SUPPORTED;
    QVERIFY(!o.reg.Create(QString()));
    QCOMPARE(o.reg.GetErrorCode(), invalid);
    QVERIFY(o.reg.Open(QStringLiteral("T")));
    QVERIFY(!o.reg.SetValue(QString(), REG_SZ, QByteArray(2, '\0'), 2));
    QCOMPARE(o.reg.GetErrorCode(), invalid);
    QVERIFY(!o.reg.SetValue(QStringLiteral("v"), REG_BINARY, QByteArray(), 0));
    QCOMPARE(o.reg.GetErrorCode(), invalid);
    QVERIFY(!o.reg.SetValue(QStringLiteral("v"), REG_BINARY, QByteArray(2, 'x'), 3));
    QCOMPARE(o.reg.GetErrorCode(), invalid);
    QVERIFY(!o.reg.DeleteKey(QString()));
    QCOMPARE(o.reg.GetErrorCode(), invalid);
    QVERIFY(!o.reg.Save(QString()) && o.reg.GetErrorCode() == invalid);
    QVERIFY(!o.reg.Restore(QString()) && o.reg.GetErrorCode() == invalid);
    QVERIFY(!o.reg.Load(QStringLiteral("x"), QString()) && o.reg.GetErrorCode() == invalid);
    QVERIFY(!o.reg.UnLoad(QString()) && o.reg.GetErrorCode() == invalid);
    QVERIFY(!o.reg.Replace(QString(), QStringLiteral("a"), QStringLiteral("b")) &&
            o.reg.GetErrorCode() == invalid);
    quint32 size = 0, info = 4;
    QVERIFY(!o.reg.GetSecurity(4, nullptr, size) && o.reg.GetErrorCode() == invalid);
    QVERIFY(!o.reg.SetSecurity(info, QByteArray()) && o.reg.GetErrorCode() == invalid);
    QByteArray desc;
    QVERIFY(!o.reg.GetSecurity(4, &desc, size) && o.reg.GetErrorCode() == unsupported);
    QVERIFY(!o.reg.SetSecurity(info, QByteArray("sd")) && o.reg.GetErrorCode() == unsupported);
    QVERIFY(!o.reg.NotifyChange(0, 1, true, false) && o.reg.GetErrorCode() == unsupported);
}

void TestRegistry::closeResetsEverything() {
    CRegistry reg;
    QVERIFY(reg.Close()); // nothing held
    QVERIFY(reg.Connect(HKEY_CURRENT_USER));
    quint32 disposition = 0;
    QVERIFY(reg.Create(QStringLiteral("C"), QStringLiteral("cls"), REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &disposition));
    QCOMPARE(disposition, REG_CREATED_NEW_KEY);
    QVERIFY(reg.QueryInfo());
    QString text;
    reg.GetKeyClass(text);
    QCOMPARE(text, QStringLiteral("cls"));
    QVERIFY(reg.Close());
    reg.GetKeyName(text);
    QVERIFY(text.isEmpty());
    reg.GetRootKeyName(text);
    QVERIFY(text.isEmpty());
    QVERIFY(!reg.Open(QStringLiteral("C")));
    QCOMPARE(reg.GetErrorCode(), platform::ERROR_INVALID_HANDLE);
    QVERIFY(reg.Connect(HKEY_CURRENT_USER));
    QVERIFY(reg.Create(QStringLiteral("C"), QString(), 0, KEY_ALL_ACCESS, nullptr, &disposition));
    QCOMPARE(disposition, REG_OPENED_EXISTING_KEY);
}

QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
