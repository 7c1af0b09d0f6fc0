/*
 * Wraps the platform's registry functions in a class that holds one root key and at most one open
 * key. Connect sets the root. Open or Create replace the open key, closing the previous one first,
 * and the value, enumeration, flush, security, save and restore calls then act on that open key.
 * Create, Open and Load act on the root. Most methods pass the platform call's result code through
 * StoreCode and return its boolean. Values travel as little-endian bytes: strings as UTF-16 with
 * zero terminators, doublewords as four bytes. Close and the destructor release the handles and
 * reset the fields.
 */
#include "app/Registry.h"

#include <QSysInfo>
#include <QtEndian>

#include <cstring>
#include <new>

using namespace platform;

namespace {

// The buffers the wrapper offers: 2048 characters for names and classes (2047 of them offered
// to key enumeration and key information), 2048 bytes for a string value.
constexpr quint32 kNameChars = 2048;
constexpr quint32 kStringBytes = 2048;

// Reads b as little-endian 16-bit units, one QChar each. The integer division drops an odd last
// byte, so 5 bytes give 2 characters. Surrogate pairs stay as two units.
QString FromUtf16Bytes(const QByteArray& b) {
    QString out(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(qFromLittleEndian<quint16>(b.constData() + 2 * i));
    return out;
}

// Appends s as little-endian UTF-16 plus a zero unit, so "ab" adds 6 bytes: 61 00 62 00 00 00. The
// terminator's two bytes are set explicitly because resize leaves the new bytes uninitialized.
void AppendUtf16(QByteArray& out, const QString& s) {
    const qsizetype at = out.size();
    out.resize(at + (s.size() + 1) * 2);
    for (qsizetype i = 0; i < s.size(); ++i)
        qToLittleEndian<quint16>(s.at(i).unicode(), out.data() + at + 2 * i);
    out[at + s.size() * 2] = 0;
    out[at + s.size() * 2 + 1] = 0;
}

// Names a predefined root handle for GetRootKeyName. Any other handle gives "Unknown".
QString RootKeyName(HKEY root) {
    if (root == HKEY_LOCAL_MACHINE)
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    if (root == HKEY_CLASSES_ROOT)
        return QStringLiteral("HKEY_CLASSES_ROOT");
    if (root == HKEY_USERS)
        return QStringLiteral("HKEY_USERS");
    if (root == HKEY_CURRENT_USER)
        return QStringLiteral("HKEY_CURRENT_USER");
    if (root == HKEY_PERFORMANCE_DATA)
        return QStringLiteral("HKEY_PERFORMANCE_DATA");
    if (root == HKEY_CURRENT_CONFIG)
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    if (root == HKEY_DYN_DATA)
        return QStringLiteral("HKEY_DYN_DATA");
    return QStringLiteral("Unknown");
}

} // namespace

// Deletes subKey and its whole subtree depth first. It always takes the child at index 0, because
// each deletion shifts the others down. The key itself goes only after its children. For A with
// children B and C: B is deleted, C moves to index 0 and is deleted, enumeration then fails, and A
// is deleted. The first failing code is returned, and what was not yet deleted stays.
quint32 DeleteKeyRecursive(HKEY parent, const QString& subKey) {
    // an empty name would open the parent itself and wipe everything below it
    if (subKey.isEmpty())
        return ERROR_INVALID_PARAMETER;
    HKEY key = HKEY_NULL;
    quint32 rc = RegOpenKeyEx(parent, subKey, KEY_ALL_ACCESS, &key);
    if (rc != ERROR_SUCCESS)
        return rc;
    QString child;
    // a child that cannot go would come back at index 0 for ever: stop there
    while (rc == ERROR_SUCCESS && RegEnumKeyEx(key, 0, child, REG_UNLIMITED) == ERROR_SUCCESS)
        rc = DeleteKeyRecursive(key, child);
    RegCloseKey(key);
    return rc != ERROR_SUCCESS ? rc : RegDeleteKey(parent, subKey);
}

CRegistry::CRegistry() {
    Initialize();
}

// Close releases both handles only when a root is set. CloseOpenKey covers an open key without a
// root. Initialize clears the fields even when closing the root failed.
CRegistry::~CRegistry() {
    if (m_hRootKey != HKEY_NULL)
        Close();
    CloseOpenKey();
    Initialize();
}

// Resets every cached field without closing anything, so the handles must be closed before this is
// called or they are only forgotten.
void CRegistry::Initialize() {
    m_strKeyClass.clear();
    m_strMachineName.clear();
    m_strKeyName.clear();
    m_strRootKeyName.clear();
    m_hKey = HKEY_NULL;
    m_hRootKey = HKEY_NULL;
    m_nErrorCode = ERROR_SUCCESS;
    m_nSubKeys = 0;
    m_nValues = 0;
    m_nMaxSubKeyLen = 0;
    m_nMaxClassLen = 0;
    m_nMaxValueNameLen = 0;
    m_nMaxValueDataLen = 0;
    m_nSecurityDescLen = 0;
    m_LastWriteTime = 0;
}

// Closes only the open key. Its close result is not recorded, so the error code keeps the previous
// call's value.
void CRegistry::CloseOpenKey() {
    if (m_hKey != HKEY_NULL) {
        RegCloseKey(m_hKey);
        m_hKey = HKEY_NULL;
    }
}

// If closing the root fails, the root handle and the names stay for another try; the open key is
// already closed by then.
bool CRegistry::Close() {
    CloseOpenKey();
    if (m_hRootKey == HKEY_NULL)
        return true;
    if (!StoreCode(RegCloseKey(m_hRootKey)))
        return false;
    Initialize();
    return true;
}

// Roots other than HKEY_CLASSES_ROOT and HKEY_CURRENT_USER go through RegConnectRegistry with
// computerName. Those two accept no computer name (ERROR_INVALID_HANDLE) and otherwise use the
// predefined handle itself. On success the machine name is the given name, or the local host name
// when it is empty.
bool CRegistry::Connect(HKEY rootKey, const QString& computerName) {
    try {
        if (rootKey != HKEY_CLASSES_ROOT && rootKey != HKEY_CURRENT_USER) {
            HKEY root = HKEY_NULL;
            if (StoreCode(RegConnectRegistry(computerName, rootKey, &root)))
                m_hRootKey = root;
        } else if (!computerName.isEmpty()) {
            m_nErrorCode = ERROR_INVALID_HANDLE;
        } else {
            m_hRootKey = rootKey;
            m_nErrorCode = ERROR_SUCCESS;
        }
        if (m_nErrorCode != ERROR_SUCCESS)
            return false;
        m_strMachineName = computerName.isEmpty() ? QSysInfo::machineHostName() : computerName;
        m_strRootKeyName = RootKeyName(rootKey);
        return true;
    } catch (...) {
        return StoreCode(ERROR_EXCEPTION_IN_SERVICE);
    }
}

// A null subKey fails before anything is closed. Otherwise the open key is closed even if creation
// then fails. A null class goes out as empty text, and disposition receives the created-or-opened
// flag only when a pointer is given.
bool CRegistry::Create(const QString& subKey, const QString& keyClass, quint32 options,
                       quint32 access, const RegSecurityAttributes* securityAttributes,
                       quint32* disposition) {
    if (subKey.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    try {
        CloseOpenKey();
        HKEY key = HKEY_NULL;
        quint32 disp = 0;
        if (!StoreCode(RegCreateKeyEx(m_hRootKey, subKey,
                                      keyClass.isNull() ? QStringLiteral("") : keyClass, options,
                                      access, securityAttributes, &key, &disp)))
            return false;
        m_hKey = key;
        if (disposition)
            *disposition = disp;
        m_strKeyName = subKey;
        return true;
    } catch (...) {
        return StoreCode(ERROR_EXCEPTION_IN_SERVICE);
    }
}

// A name without a backslash is deleted under the open key. "A\B\C" opens "A\B" under the root,
// which becomes the open key, and deletes C with its subtree there. If that open fails, the key
// name is put back, but the earlier open key is already closed.
bool CRegistry::DeleteKey(const QString& keyPath) {
    if (keyPath.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    try {
        const qsizetype slash = keyPath.lastIndexOf(u'\\');
        if (slash < 0)
            return StoreCode(DeleteKeyRecursive(m_hKey, keyPath));
        const QString remembered = m_strKeyName;
        if (!Open(keyPath.left(slash), KEY_ALL_ACCESS)) {
            m_strKeyName = remembered;
            return false;
        }
        return StoreCode(DeleteKeyRecursive(m_hKey, keyPath.mid(slash + 1)));
    } catch (...) {
        return StoreCode(ERROR_EXCEPTION_IN_SERVICE);
    }
}

bool CRegistry::DeleteValue(const QString& valueName) {
    return StoreCode(RegDeleteValue(m_hKey, valueName));
}

// Offers 2047 characters each for name and class. The outputs change only on success, and the
// subkey's write time lands in m_LastWriteTime.
bool CRegistry::EnumerateKeys(quint32 index, QString& name, QString& keyClass) {
    QString n, c;
    if (!StoreCode(
            RegEnumKeyEx(m_hKey, index, n, kNameChars - 1, &c, kNameChars - 1, &m_LastWriteTime)))
        return false;
    name = n;
    keyClass = c;
    return true;
}

// type goes in as given and, like name, is written back only on success. data and dataSize pass
// through unchanged.
bool CRegistry::EnumerateValues(quint32 index, QString& name, quint32& type, QByteArray* data,
                                quint32* dataSize) {
    try {
        QString n;
        quint32 t = type;
        if (!StoreCode(RegEnumValue(m_hKey, index, n, kNameChars, &t, data, dataSize)))
            return false;
        type = t;
        name = n;
        return true;
    } catch (...) {
        return StoreCode(ERROR_EXCEPTION_IN_SERVICE);
    }
}

bool CRegistry::Flush() {
    return StoreCode(RegFlushKey(m_hKey));
}

// QueryInfo sizes the read to the key's longest value data. Its failure is not checked, so the
// last known size is used then.
bool CRegistry::GetBinaryValue(const QString& valueName, QByteArray& value) {
    QueryInfo();
    QByteArray buffer;
    quint32 size = m_nMaxValueDataLen;
    quint32 type = REG_BINARY;
    if (!QueryValue(valueName, type, &buffer, &size))
        return false;
    value = buffer;
    return true;
}

void CRegistry::GetKeyClass(QString& keyClass) const {
    keyClass = m_strKeyClass;
}

void CRegistry::GetMachineName(QString& machineName) const {
    machineName = m_strMachineName;
}

// Asks for four bytes. Example: value 0x11223344 with stored bytes AA BB becomes 0x1122BBAA.
bool CRegistry::GetDoubleWordValue(const QString& valueName, quint32& value) {
    QByteArray buffer;
    quint32 size = 4;
    quint32 type = REG_DWORD;
    if (!QueryValue(valueName, type, &buffer, &size))
        return false;
    // shorter data replaces only the low bytes, as a read into the variable itself would
    uchar bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    std::memcpy(bytes, buffer.constData(), size_t(buffer.size()));
    value = qFromLittleEndian<quint32>(bytes);
    return true;
}

quint32 CRegistry::GetErrorCode() const {
    return m_nErrorCode;
}

void CRegistry::GetKeyName(QString& keyName) const {
    keyName = m_strKeyName;
}

quint32 CRegistry::GetNumberOfSubkeys() const {
    return m_nSubKeys;
}

quint32 CRegistry::GetNumberOfValues() const {
    return m_nValues;
}

void CRegistry::GetRootKeyName(QString& rootKeyName) const {
    rootKeyName = m_strRootKeyName;
}

// A descriptor buffer is required. descriptorSize goes to RegGetKeySecurity by address.
bool CRegistry::GetSecurity(quint32 securityInformation, QByteArray* descriptor,
                            quint32& descriptorSize) {
    if (!descriptor)
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegGetKeySecurity(m_hKey, securityInformation, descriptor, &descriptorSize));
}

// Offers 2048 bytes, that is 1024 UTF-16 units. Unlike the other getters, a failure clears value.
// An odd byte count gets a zero byte, so its last byte is not dropped.
bool CRegistry::GetStringValue(const QString& valueName, QString& value) {
    QByteArray buffer;
    quint32 size = kStringBytes;
    quint32 type = REG_SZ;
    if (!QueryValue(valueName, type, &buffer, &size)) {
        value.clear();
        return false;
    }
    // the stored type is not compared: any data reads as text up to its first zero character
    QString text = FromUtf16Bytes(buffer.size() % 2 ? buffer + '\0' : buffer);
    const qsizetype end = text.indexOf(QChar(0));
    if (end >= 0)
        text.truncate(end);
    value = text;
    return true;
}

// The read is sized by QueryInfo, as in GetBinaryValue. Example: units "a\0bc\0\0" give ["a",
// "bc"], and "a\0\0b\0\0" gives only ["a"].
bool CRegistry::GetStringArrayValue(const QString& valueName, QStringList& value) {
    QueryInfo();
    QByteArray buffer;
    quint32 size = m_nMaxValueDataLen;
    quint32 type = REG_MULTI_SZ;
    if (!QueryValue(valueName, type, &buffer, &size))
        return false;
    // strings up to the first empty one; data without that ending stops at its own end
    const QString text = FromUtf16Bytes(buffer);
    QStringList list;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = text.indexOf(QChar(0), pos);
        if (end < 0)
            end = text.size();
        if (end == pos)
            break;
        list << text.mid(pos, end - pos);
        pos = end + 1;
    }
    value = list;
    return true;
}

// The GetValue overloads pick the typed getter by the output's type.
bool CRegistry::GetValue(const QString& valueName, QStringList& value) {
    return GetStringArrayValue(valueName, value);
}

bool CRegistry::GetValue(const QString& valueName, QString& value) {
    return GetStringValue(valueName, value);
}

bool CRegistry::GetValue(const QString& valueName, quint32& value) {
    return GetDoubleWordValue(valueName, value);
}

bool CRegistry::GetValue(const QString& valueName, QByteArray& value) {
    return GetBinaryValue(valueName, value);
}

// Loads under the root key. Null names fail with ERROR_INVALID_PARAMETER before any call.
bool CRegistry::Load(const QString& subKey, const QString& fileName) {
    if (subKey.isNull() || fileName.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegLoadKey(m_hRootKey, subKey, fileName));
}

bool CRegistry::NotifyChange(quintptr event, quint32 notifyFilter, bool watchSubtree,
                             bool asynchronous) {
    return StoreCode(
        RegNotifyChangeKeyValue(m_hKey, watchSubtree, notifyFilter, event, asynchronous));
}

// The previous open key is closed even if this open fails. QueryInfo's code is overwritten by
// success, and a null subKey is stored as an empty name.
bool CRegistry::Open(const QString& subKey, quint32 access) {
    try {
        CloseOpenKey();
        HKEY key = HKEY_NULL;
        if (!StoreCode(RegOpenKeyEx(m_hRootKey, subKey, access, &key)))
            return false;
        m_hKey = key;
        // fills the counts where the access allows; the open itself succeeded
        QueryInfo();
        m_nErrorCode = ERROR_SUCCESS;
        m_strKeyName = subKey.isNull() ? QStringLiteral("") : subKey;
        return true;
    } catch (...) {
        return StoreCode(ERROR_EXCEPTION_IN_SERVICE);
    }
}

// The cached counts and class change only on success. Otherwise the earlier values stay and still
// size later reads.
bool CRegistry::QueryInfo() {
    RegKeyInfo info;
    if (!StoreCode(RegQueryInfoKey(m_hKey, info, kNameChars - 1)))
        return false;
    m_nSubKeys = info.subKeys;
    m_nMaxSubKeyLen = info.maxSubKeyLen;
    m_nMaxClassLen = info.maxClassLen;
    m_nValues = info.values;
    m_nMaxValueNameLen = info.maxValueNameLen;
    m_nMaxValueDataLen = info.maxValueLen;
    m_nSecurityDescLen = info.securityDescriptorLen;
    m_LastWriteTime = info.lastWriteTime;
    m_strKeyClass = info.keyClass;
    return true;
}

// type is in and out, and is written back only on success.
bool CRegistry::QueryValue(const QString& valueName, quint32& type, QByteArray* data,
                           quint32* dataSize) {
    quint32 t = type;
    if (!StoreCode(RegQueryValueEx(m_hKey, valueName, &t, data, dataSize)))
        return false;
    type = t;
    return true;
}

// Acts on the open key. Every name must be non-null.
bool CRegistry::Replace(const QString& subKey, const QString& newFile, const QString& oldFile) {
    if (subKey.isNull() || newFile.isNull() || oldFile.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegReplaceKey(m_hKey, subKey, newFile, oldFile));
}

// Nothing here needs a privilege, so a restore that fails has no second try.
bool CRegistry::Restore(const QString& fileName, quint32 flags) {
    if (fileName.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegRestoreKey(m_hKey, fileName, flags));
}

// Saves the open key. A null file name fails before any call.
bool CRegistry::Save(const QString& fileName, const RegSecurityAttributes* securityAttributes) {
    if (fileName.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegSaveKey(m_hKey, fileName, securityAttributes));
}

bool CRegistry::SetBinaryValue(const QString& valueName, const QByteArray& value) {
    // an empty array is still data (of no bytes), not a missing argument
    QByteArray buffer = value.isNull() ? QByteArray("", 0) : value;
    return SetValue(valueName, REG_BINARY, buffer, quint32(buffer.size()));
}

// Four little-endian bytes, so 1 is stored as 01 00 00 00.
bool CRegistry::SetDoubleWordValue(const QString& valueName, quint32 value) {
    QByteArray buffer(4, '\0');
    qToLittleEndian<quint32>(value, buffer.data());
    return SetValue(valueName, REG_DWORD, buffer, 4);
}

bool CRegistry::SetSecurity(quint32& securityInformation, const QByteArray& descriptor) {
    if (descriptor.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegSetKeySecurity(m_hKey, securityInformation, descriptor));
}

// The stored size includes the zero terminator, so "ab" stores 6 bytes.
bool CRegistry::SetStringValue(const QString& valueName, const QString& value) {
    QByteArray buffer;
    AppendUtf16(buffer, value);
    return SetValue(valueName, REG_SZ, buffer, quint32(buffer.size()));
}

// The reserve is exact: each string with its terminator plus 2 bytes for the closing empty string,
// so ["a", "bc"] needs 4+6+2 = 12 bytes. An empty string inside the list would end it when
// GetStringArrayValue reads it back.
bool CRegistry::SetStringArrayValue(const QString& valueName, const QStringList& value) {
    QByteArray buffer;
    try {
        qsizetype size = 2;
        for (const QString& s : value)
            size += (s.size() + 1) * 2;
        buffer.reserve(size);
        for (const QString& s : value)
            AppendUtf16(buffer, s);
        buffer.append(2, '\0');
    } catch (const std::bad_alloc&) {
        return StoreCode(ERROR_NOT_ENOUGH_MEMORY);
    }
    return SetValue(valueName, REG_MULTI_SZ, buffer, quint32(buffer.size()));
}

// Rejects a null name, null data, or a size beyond the data. Only the first size bytes are
// written.
bool CRegistry::SetValue(const QString& valueName, quint32 type, const QByteArray& data,
                         quint32 size) {
    if (valueName.isNull() || data.isNull() || size > quint32(data.size()))
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegSetValueEx(m_hKey, valueName, type, data.left(size)));
}

// The SetValue overloads pick the typed setter by the value's type.
bool CRegistry::SetValue(const QString& valueName, const QString& value) {
    return SetStringValue(valueName, value);
}

bool CRegistry::SetValue(const QString& valueName, const QStringList& value) {
    return SetStringArrayValue(valueName, value);
}

bool CRegistry::SetValue(const QString& valueName, quint32 value) {
    return SetDoubleWordValue(valueName, value);
}

bool CRegistry::SetValue(const QString& valueName, const QByteArray& value) {
    return SetBinaryValue(valueName, value);
}

// Unloads under the open key, while Load works under the root.
bool CRegistry::UnLoad(const QString& subKey) {
    if (subKey.isNull())
        return StoreCode(ERROR_INVALID_PARAMETER);
    return StoreCode(RegUnLoadKey(m_hKey, subKey));
}
