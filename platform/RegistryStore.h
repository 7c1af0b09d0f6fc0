#pragma once
// The registry as the program's code expects it: a hierarchy of keys holding typed values under
// seven root keys, reached through handles, with the error numbers and rules the old platform
// gave. Sub-key paths use "\" as separator; names match case-insensitively; sub-keys enumerate
// in name order, values in the order they were first written.
//
// Where keys live:
//  - HKEY_CURRENT_USER is the user's hive, the file "registry.json" in the user's folder,
//    rewritten atomically after every change. When the user has none yet (first start), or when
//    the program folder's "registry-default.json" changed since it was last applied (a new
//    install), that default's keys and values are written into it, as an installer would.
//    A user hive file that cannot be read is set aside as "registry.json.broken" (the next one
//    as ".broken.2", and so on: none is ever replaced) and the hive starts over from the
//    default; anything but a file under the hive's name (a folder) stays, and the hive then
//    lives in memory only. A missing or broken default leaves the hive as it is (empty at
//    first start). Temporary files of writes that were killed are removed at the first use.
//  - The other six roots hold keys for the running process only; hive files can be loaded under
//    HKEY_LOCAL_MACHINE and HKEY_USERS, and changes inside a loaded hive go back to its file.
//  - Keys created volatile are never written to any file.
//
// Not available here: other computers, key security and change notification. They fail with
// ERROR_NOT_SUPPORTED (50), the platform's answer to a request it cannot serve. Keys carry no
// security, so nothing needs privileges (saving, restoring and loading just work).
//
// Access: a handle opened without KEY_QUERY_VALUE cannot read values or key information, without
// KEY_ENUMERATE_SUB_KEYS cannot list sub-keys, without KEY_SET_VALUE cannot write or delete
// values, without KEY_CREATE_SUB_KEY cannot create sub-keys; restoring needs both write rights.
// Such calls fail with ERROR_ACCESS_DENIED (5). Deleting a sub-key depends, as on the old
// platform, on the sub-key itself and not on the parent handle's rights. Root handles have all
// access.
//
// Thread-safe: every call takes one lock.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace platform {

// A key handle: one of the seven roots, a handle from RegOpenKeyEx/RegCreateKeyEx, or null.
enum class HKEY : quintptr {};
inline constexpr HKEY HKEY_NULL{};
inline constexpr HKEY HKEY_CLASSES_ROOT{0x80000000};
inline constexpr HKEY HKEY_CURRENT_USER{0x80000001};
inline constexpr HKEY HKEY_LOCAL_MACHINE{0x80000002};
inline constexpr HKEY HKEY_USERS{0x80000003};
inline constexpr HKEY HKEY_PERFORMANCE_DATA{0x80000004};
inline constexpr HKEY HKEY_CURRENT_CONFIG{0x80000005};
inline constexpr HKEY HKEY_DYN_DATA{0x80000006};

// Access rights.
inline constexpr quint32 KEY_QUERY_VALUE = 0x0001;
inline constexpr quint32 KEY_SET_VALUE = 0x0002;
inline constexpr quint32 KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr quint32 KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr quint32 KEY_NOTIFY = 0x0010;
inline constexpr quint32 KEY_CREATE_LINK = 0x0020;
inline constexpr quint32 KEY_READ = 0x20019;
inline constexpr quint32 KEY_WRITE = 0x20006;
inline constexpr quint32 KEY_EXECUTE = KEY_READ;
inline constexpr quint32 KEY_ALL_ACCESS = 0xF003F;

// Value types.
inline constexpr quint32 REG_NONE = 0;
inline constexpr quint32 REG_SZ = 1;
inline constexpr quint32 REG_EXPAND_SZ = 2;
inline constexpr quint32 REG_BINARY = 3;
inline constexpr quint32 REG_DWORD = 4;
inline constexpr quint32 REG_MULTI_SZ = 7;

// Key creation options and dispositions.
inline constexpr quint32 REG_OPTION_NON_VOLATILE = 0;
inline constexpr quint32 REG_OPTION_VOLATILE = 1;
inline constexpr quint32 REG_CREATED_NEW_KEY = 1;
inline constexpr quint32 REG_OPENED_EXISTING_KEY = 2;

// Restore flags. REG_REFRESH_HIVE is not supported (every change is on disk already).
inline constexpr quint32 REG_WHOLE_HIVE_VOLATILE = 1;
inline constexpr quint32 REG_REFRESH_HIVE = 2;
inline constexpr quint32 REG_NO_LAZY_FLUSH = 4;
inline constexpr quint32 REG_FORCE_RESTORE = 8;

// Result codes (0 = success).
inline constexpr quint32 ERROR_SUCCESS = 0;
inline constexpr quint32 ERROR_FILE_NOT_FOUND = 2;
inline constexpr quint32 ERROR_ACCESS_DENIED = 5;
inline constexpr quint32 ERROR_INVALID_HANDLE = 6;
inline constexpr quint32 ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr quint32 ERROR_SHARING_VIOLATION = 32;
inline constexpr quint32 ERROR_NOT_SUPPORTED = 50;
inline constexpr quint32 ERROR_INVALID_PARAMETER = 87;
inline constexpr quint32 ERROR_BAD_PATHNAME = 161;
inline constexpr quint32 ERROR_ALREADY_EXISTS = 183;
inline constexpr quint32 ERROR_MORE_DATA = 234;
inline constexpr quint32 ERROR_NO_MORE_ITEMS = 259;
inline constexpr quint32 ERROR_CANTREAD = 1012;
inline constexpr quint32 ERROR_CANTWRITE = 1013;
inline constexpr quint32 ERROR_NOT_REGISTRY_FILE = 1017;
inline constexpr quint32 ERROR_KEY_DELETED = 1018;
inline constexpr quint32 ERROR_CHILD_MUST_BE_VOLATILE = 1021;
inline constexpr quint32 ERROR_EXCEPTION_IN_SERVICE = 1064;

// "No limit" for the name and class buffer sizes below.
inline constexpr quint32 REG_UNLIMITED = 0xFFFFFFFF;

// Key names are at most 255 characters, value names at most 16383.
inline constexpr int REG_MAX_KEY_NAME = 255;
inline constexpr int REG_MAX_VALUE_NAME = 16383;

// Security attributes for new keys and saved files. Keys carry no security here: only null
// (or an empty descriptor) is accepted.
struct RegSecurityAttributes {
    QByteArray descriptor;
    bool inheritHandle = false;
};

// What RegQueryInfoKey reports. Lengths of names and classes are in characters without the
// terminator, of data in bytes; the write time counts 100 ns steps since 1601-01-01 UTC.
struct RegKeyInfo {
    QString keyClass;
    quint32 subKeys = 0;
    quint32 maxSubKeyLen = 0;
    quint32 maxClassLen = 0;
    quint32 values = 0;
    quint32 maxValueNameLen = 0;
    quint32 maxValueLen = 0;
    quint32 securityDescriptorLen = 0;
    quint64 lastWriteTime = 0;
};

// A null or empty sub-key opens another handle on the key itself. Needs no rights of the parent.
quint32 RegOpenKeyEx(HKEY key, const QString& subKey, quint32 access, HKEY* result);

// Opens the sub-key, creating every missing key on the path (each new one with keyClass and
// the options; creating needs KEY_CREATE_SUB_KEY on the handle). disposition may be null.
quint32 RegCreateKeyEx(HKEY key, const QString& subKey, const QString& keyClass, quint32 options,
                       quint32 access, const RegSecurityAttributes* security, HKEY* result,
                       quint32* disposition);

// Closing a root handle does nothing and succeeds.
quint32 RegCloseKey(HKEY key);

// A null or empty computer name, ".", or this computer's host name connect locally and give the
// root itself. Any other computer: ERROR_NOT_SUPPORTED.
quint32 RegConnectRegistry(const QString& computerName, HKEY root, HKEY* result);

// classChars is the caller's class buffer in characters, terminator included; a longer class
// gives ERROR_MORE_DATA with the counts filled in and the class left empty.
quint32 RegQueryInfoKey(HKEY key, RegKeyInfo& info, quint32 classChars = REG_UNLIMITED);

// Sub-key at index (0-based, name order): ERROR_NO_MORE_ITEMS past the end; ERROR_MORE_DATA
// when the name or class (with terminator) does not fit nameChars / classChars. keyClass and
// lastWriteTime may be null.
quint32 RegEnumKeyEx(HKEY key, quint32 index, QString& name, quint32 nameChars,
                     QString* keyClass = nullptr, quint32 classChars = REG_UNLIMITED,
                     quint64* lastWriteTime = nullptr);

// Value data exchange, as the platform does it with a caller's buffer: *dataSize is the buffer
// size in bytes on the way in and the data's size on the way out. With data null only the size
// is reported; with data given, data that does not fit gives ERROR_MORE_DATA (data untouched),
// otherwise data receives exactly the stored bytes. data without dataSize: invalid parameter.
// type, data and dataSize may each be null. A null or empty value name is the key's default
// value.
quint32 RegQueryValueEx(HKEY key, const QString& valueName, quint32* type, QByteArray* data,
                        quint32* dataSize);
quint32 RegEnumValue(HKEY key, quint32 index, QString& name, quint32 nameChars, quint32* type,
                     QByteArray* data, quint32* dataSize);
quint32 RegSetValueEx(HKEY key, const QString& valueName, quint32 type, const QByteArray& data);
quint32 RegDeleteValue(HKEY key, const QString& valueName);

// Deletes a key that has no sub-keys (ERROR_ACCESS_DENIED otherwise, as for the mount point of
// a loaded hive). subKey may be a path; it must not be empty. Open handles on the deleted key
// then fail with ERROR_KEY_DELETED.
quint32 RegDeleteKey(HKEY key, const QString& subKey);

// Writes the key's hive file now (every change is written at once already; this retries a
// write that failed). Keys of the in-memory roots have nothing to write.
quint32 RegFlushKey(HKEY key);

// Saves the key with everything below it to a new file (ERROR_ALREADY_EXISTS when it exists).
quint32 RegSaveKey(HKEY key, const QString& file, const RegSecurityAttributes* security);
// Replaces the key's values and sub-keys with those saved in the file. Open handles on the old
// sub-keys then fail with ERROR_KEY_DELETED.
quint32 RegRestoreKey(HKEY key, const QString& file, quint32 flags);

// Mounts a saved file as the new key subKey (a path whose parent exists) somewhere below
// HKEY_LOCAL_MACHINE or HKEY_USERS; changes below it are written back to the file, and neither
// the parent's hive nor a saved parent key include it. A file can be mounted once; the mount
// point cannot be deleted, only unloaded (subKey again a path from key).
quint32 RegLoadKey(HKEY key, const QString& subKey, const QString& file);
quint32 RegUnLoadKey(HKEY key, const QString& subKey);
// For the hive holding key\subKey (the user's hive or a loaded one): moves its file to oldFile
// (which must not exist) and puts a copy of newFile in its place. The keys in use keep their
// contents, written to oldFile from now on; the new file is read at the next start (or load).
quint32 RegReplaceKey(HKEY key, const QString& subKey, const QString& newFile,
                      const QString& oldFile);

// Not available (ERROR_NOT_SUPPORTED after the handle is checked).
quint32 RegGetKeySecurity(HKEY key, quint32 securityInformation, QByteArray* descriptor,
                          quint32* descriptorSize);
quint32 RegSetKeySecurity(HKEY key, quint32 securityInformation, const QByteArray& descriptor);
quint32 RegNotifyChangeKeyValue(HKEY key, bool watchSubtree, quint32 filter, quintptr event,
                                bool asynchronous);

class RegistryStore {
public:
    // The user's hive file ("registry.json" in the user's folder) and the default in the
    // program folder ("registry-default.json").
    static QString UserHivePath();
    static QString DefaultPath();

    // Drops every key and handle and reads the files again on the next call (tests, and
    // after the user folder moved).
    static void Reload();
};

} // namespace platform
