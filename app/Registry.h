#pragma once
// A wrapper around the registry functions: one connected root key, one open sub-key, the code
// of the last call (GetErrorCode), typed reads and writes, enumeration, creation and deletion
// of keys with everything below them, hive files. Every operation returns true on success;
// on failure the code tells why.
#include "platform/RegistryStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

using platform::HKEY;
using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_CONFIG;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_DYN_DATA;
using platform::HKEY_LOCAL_MACHINE;
using platform::HKEY_NULL;
using platform::HKEY_PERFORMANCE_DATA;
using platform::HKEY_USERS;
using platform::KEY_ALL_ACCESS;
using platform::KEY_CREATE_SUB_KEY;
using platform::KEY_ENUMERATE_SUB_KEYS;
using platform::KEY_EXECUTE;
using platform::KEY_NOTIFY;
using platform::KEY_QUERY_VALUE;
using platform::KEY_READ;
using platform::KEY_SET_VALUE;
using platform::KEY_WRITE;
using platform::REG_BINARY;
using platform::REG_CREATED_NEW_KEY;
using platform::REG_DWORD;
using platform::REG_EXPAND_SZ;
using platform::REG_MULTI_SZ;
using platform::REG_NONE;
using platform::REG_OPENED_EXISTING_KEY;
using platform::REG_OPTION_NON_VOLATILE;
using platform::REG_OPTION_VOLATILE;
using platform::REG_SZ;
using platform::RegSecurityAttributes;

// Deletes subKey (one name, not empty) under parent with every key below it; returns the
// registry code. Stops at the first key below that cannot be deleted and returns its code
// (the keys deleted before it stay deleted).
quint32 DeleteKeyRecursive(HKEY parent, const QString& subKey);

class CRegistry {
public:
    CRegistry();
    virtual ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    virtual bool Close();
    // A null (or empty) computer name is the local computer. HKEY_CLASSES_ROOT and
    // HKEY_CURRENT_USER cannot be reached on another computer (code 6); the other roots of
    // another computer are not reachable here at all (code 50).
    virtual bool Connect(HKEY rootKey, const QString& computerName = QString());
    // A null sub-key path: code 87. A null class is no class.
    virtual bool Create(const QString& subKey, const QString& keyClass = QString(),
                        quint32 options = REG_OPTION_NON_VOLATILE, quint32 access = KEY_ALL_ACCESS,
                        const RegSecurityAttributes* securityAttributes = nullptr,
                        quint32* disposition = nullptr);
    // Deletes the key with everything below it. A path with "\" is taken from the root: the
    // wrapper then stays on the parent key. A single name is taken under the open key.
    virtual bool DeleteKey(const QString& keyPath);
    virtual bool DeleteValue(const QString& valueName);
    virtual bool EnumerateKeys(quint32 index, QString& name, QString& keyClass);
    // data and dataSize go to the registry as they are (see platform::RegEnumValue).
    virtual bool EnumerateValues(quint32 index, QString& name, quint32& type, QByteArray* data,
                                 quint32* dataSize);
    virtual bool Flush();
    virtual bool GetBinaryValue(const QString& valueName, QByteArray& value);
    virtual void GetKeyClass(QString& keyClass) const;
    virtual void GetMachineName(QString& machineName) const;
    virtual bool GetDoubleWordValue(const QString& valueName, quint32& value);
    virtual quint32 GetErrorCode() const;
    virtual void GetKeyName(QString& keyName) const;
    virtual quint32 GetNumberOfSubkeys() const;
    virtual quint32 GetNumberOfValues() const;
    virtual void GetRootKeyName(QString& rootKeyName) const;
    // Keys carry no security here: code 50 (87 for a null buffer).
    virtual bool GetSecurity(quint32 securityInformation, QByteArray* descriptor,
                             quint32& descriptorSize);
    // At most 1023 characters (2048 bytes with the terminator); a longer value fails and
    // leaves value empty, as does a missing one.
    virtual bool GetStringValue(const QString& valueName, QString& value);
    virtual bool GetStringArrayValue(const QString& valueName, QStringList& value);
    virtual bool GetValue(const QString& valueName, QStringList& value);
    virtual bool GetValue(const QString& valueName, QString& value);
    virtual bool GetValue(const QString& valueName, quint32& value);
    virtual bool GetValue(const QString& valueName, QByteArray& value);
    virtual bool Load(const QString& subKey, const QString& fileName);
    // Not available here: code 50.
    virtual bool NotifyChange(quintptr event, quint32 notifyFilter, bool watchSubtree,
                              bool asynchronous);
    virtual bool Open(const QString& subKey, quint32 access = KEY_ALL_ACCESS);
    virtual bool QueryInfo();
    virtual bool QueryValue(const QString& valueName, quint32& type, QByteArray* data,
                            quint32* dataSize);
    virtual bool Replace(const QString& subKey, const QString& newFile, const QString& oldFile);
    virtual bool Restore(const QString& fileName, quint32 flags = 0);
    virtual bool Save(const QString& fileName,
                      const RegSecurityAttributes* securityAttributes = nullptr);
    virtual bool SetBinaryValue(const QString& valueName, const QByteArray& value);
    virtual bool SetDoubleWordValue(const QString& valueName, quint32 value);
    // Not available here: code 50 (87 for a null descriptor).
    virtual bool SetSecurity(quint32& securityInformation, const QByteArray& descriptor);
    virtual bool SetStringValue(const QString& valueName, const QString& value);
    // UTF-16LE, each string with its terminator, then one more: 2 bytes for no strings.
    virtual bool SetStringArrayValue(const QString& valueName, const QStringList& value);
    // A null name or null data: code 87; size must not exceed data.
    virtual bool SetValue(const QString& valueName, quint32 type, const QByteArray& data,
                          quint32 size);
    virtual bool SetValue(const QString& valueName, const QString& value);
    virtual bool SetValue(const QString& valueName, const QStringList& value);
    virtual bool SetValue(const QString& valueName, quint32 value);
    virtual bool SetValue(const QString& valueName, const QByteArray& value);
    virtual bool UnLoad(const QString& subKey);

    void Initialize();

protected:
    bool StoreCode(quint32 code) {
        m_nErrorCode = code;
        return code == platform::ERROR_SUCCESS;
    }
    void CloseOpenKey();

    HKEY m_hKey;
    HKEY m_hRootKey;
    quint32 m_nErrorCode;
    QString m_strKeyClass;
    QString m_strMachineName;
    QString m_strKeyName;
    QString m_strRootKeyName;
    quint32 m_nSubKeys;
    quint32 m_nValues;
    quint32 m_nMaxSubKeyLen;
    quint32 m_nMaxClassLen;
    quint32 m_nMaxValueNameLen;
    quint32 m_nMaxValueDataLen;
    quint32 m_nSecurityDescLen;
    quint64 m_LastWriteTime; // 100 ns steps since 1601-01-01 UTC
};
