/*
 * Keeps a registry of keys and values in memory as a tree of shared Node objects under seven fixed
 * roots, and mirrors each part that belongs to a hive into a JSON file. The public Reg* calls take
 * g_lock. The first call to resolve a key runs EnsureReady, which builds the roots and loads the
 * user hive, merging the program's default file into it whenever that file's SHA-1 differs from
 * the stamp kept in the hive. Handles are numbers mapped to a node plus normalized rights, and a
 * key cut from the tree lives on through its handles and reports ERROR_KEY_DELETED. Each change
 * stamps the key's time and rewrites its whole hive file unless the key is volatile, and further
 * hive files can be mounted below HKEY_LOCAL_MACHINE or HKEY_USERS, saved, restored or swapped.
 */
#include "platform/RegistryStore.h"

#include "platform/Folders.h"
#include "platform/TextFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QSysInfo>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Written to the "format" field of every hive file; ReadHiveFile rejects a file with any other
// value as ERROR_NOT_REGISTRY_FILE.
const QString kFormat = QStringLiteral("kesra-registry");
// Only written; nothing on the read side checks it.
constexpr int kFormatVersion = 1;
// Root keys are the handle values kFirstRoot up to kFirstRoot + kRootCount - 1; RootIndex turns
// them into slots of State::roots, and they are not entered in the handle map.
constexpr quintptr kFirstRoot = 0x80000000;
constexpr int kRootCount = 7;

// Generic rights the old platform maps onto key rights.
constexpr quint32 kGenericRead = 0x80000000;
constexpr quint32 kGenericWrite = 0x40000000;
constexpr quint32 kGenericAll = 0x10000000;
// NormalizeAccess widens this bit and kGenericAll alike to KEY_ALL_ACCESS.
constexpr quint32 kMaximumAllowed = 0x02000000;

// Each millisecond of Qt's Unix-epoch count is 10000 steps of 100 ns, and the constant moves the
// origin back to the 1601 epoch the comment below names.
quint64 Now() {
    // 100 ns steps since 1601-01-01 UTC
    return quint64(QDateTime::currentMSecsSinceEpoch()) * 10000 + 116444736000000000ULL;
}

// Key and value names match without regard to case everywhere in the store, so "Run" and "RUN"
// name the same entry.
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Each UTF-16 code unit becomes two little-endian bytes, with no terminator: "ab" gives 61 00 62
// 00.
QByteArray Utf16Bytes(const QString& s) {
    QByteArray out(s.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        qToLittleEndian<quint16>(s.at(i).unicode(), out.data() + 2 * i);
    return out;
}

// Inverse of Utf16Bytes; the length is b.size() / 2, so an odd trailing byte is dropped.
QString FromUtf16Bytes(QByteArrayView b) {
    QString out(b.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(qFromLittleEndian<quint16>(b.data() + 2 * i));
    return out;
}

// Registry string data is the UTF-16 bytes plus a two-byte zero terminator: "a" gives 61 00 00 00.
QByteArray StringData(const QString& s) {
    return Utf16Bytes(s) + QByteArray(2, '\0');
}

// Each string with its own terminator, then one more: {"a","b"} gives 61 00 00 00 62 00 00 00 00
// 00, and an empty list gives only 00 00.
QByteArray MultiStringData(const QStringList& list) {
    QByteArray out;
    for (const QString& s : list)
        out += StringData(s);
    return out + QByteArray(2, '\0');
}

// True when a UTF-8 round trip leaves the string unchanged, so writing it as JSON text loses
// nothing.
bool SurvivesJson(const QString& s) {
    return QString::fromUtf8(s.toUtf8()) == s;
}

// One named value; data holds the raw bytes whatever the type, and type may be any 32-bit number,
// not only a named REG_ constant.
struct Value {
    QString name;
    quint32 type = REG_NONE;
    QByteArray data;
};

struct Hive;

// A key. The tree holds nodes through children and handles hold them too, so a key removed from
// the tree stays alive until its last handle goes.
struct Node {
    QString name;
    QString keyClass;
    // Last write time in Now() units; NodeToJson keeps it as a decimal string, since a JSON number
    // is a double and cannot hold every 64-bit value.
    quint64 written = 0;
    // Volatile keys are left out of hive files and their changes skip Persist; RegCreateKeyEx
    // refuses a non-volatile child under one.
    bool isVolatile = false;
    bool deleted = false;
    bool mount = false; // mount point of a loaded hive
    // Plain back pointer, set by AddChild and cleared by MarkDeleted.
    Node* parent = nullptr;
    Hive* hive = nullptr; // the file the key is kept in; null for the in-memory roots
    std::vector<Value> values;
    std::vector<std::shared_ptr<Node>> children; // in name order

    // Linear, case-insensitive search; the pointer returned points into values and holds only
    // until values grows or shrinks.
    Value* FindValue(const QString& n) {
        for (Value& v : values)
            if (SameName(v.name, n))
                return &v;
        return nullptr;
    }
    std::shared_ptr<Node> FindChild(const QString& n) const {
        for (const auto& c : children)
            if (SameName(c->name, n))
                return c;
        return nullptr;
    }
    // Inserts before the first child whose name does not sort lower, case-insensitively, keeping
    // children ordered: adding "b" to {"a","c"} gives {"a","b","c"}. It does not check for a
    // duplicate name, so callers look the name up first.
    void AddChild(const std::shared_ptr<Node>& c) {
        auto it = children.begin();
        while (it != children.end() && (*it)->name.compare(c->name, Qt::CaseInsensitive) < 0)
            ++it;
        c->parent = this;
        children.insert(it, c);
    }
};

// One file-backed tree: root is the node kept in path, and each node below carries this Hive
// pointer until MarkDeleted clears it.
struct Hive {
    QString path;
    QString stamp; // checksum of the default last applied (user hive)
    std::shared_ptr<Node> root;
    // Set when the last write of the file failed; RegFlushKey and RegUnLoadKey write again only
    // while it is set.
    bool dirty = false;
    bool frozen = false; // its file is left as found: an unreadable one that could not be moved
};

struct Handle {
    std::shared_ptr<Node> node;
    // Rights after NormalizeAccess, checked bit by bit by ResolveWithRights.
    quint32 access = 0;
};

// Everything the store holds; Reload swaps in a fresh State so that the next call builds it again
// from the files.
struct State {
    bool ready = false;
    std::shared_ptr<Node> roots[kRootCount];
    std::unique_ptr<Hive> user;
    // Hives mounted by RegLoadKey, owned here while their root nodes sit in the tree.
    std::vector<std::unique_ptr<Hive>> loaded;
    std::map<quintptr, Handle> handles;
    // Handle numbers are handed out from here in steps of four and are not reused within a State.
    quintptr nextHandle = 0x1000;
};

// Guards g_state; the helpers in this namespace expect their caller to hold it.
QMutex g_lock;
State g_state;

// ---- files ----

QJsonValue TypeToJson(quint32 type) {
    // Known types are written by name and any other as a plain number, which a double holds
    // exactly for every 32-bit value.
    switch (type) {
    case REG_NONE:
        return QStringLiteral("REG_NONE");
    case REG_SZ:
        return QStringLiteral("REG_SZ");
    case REG_EXPAND_SZ:
        return QStringLiteral("REG_EXPAND_SZ");
    case REG_BINARY:
        return QStringLiteral("REG_BINARY");
    case REG_DWORD:
        return QStringLiteral("REG_DWORD");
    case REG_MULTI_SZ:
        return QStringLiteral("REG_MULTI_SZ");
    default:
        return double(type);
    }
}

bool TypeFromJson(const QJsonValue& j, quint32& type) {
    if (j.isString()) {
        static const std::pair<const char*, quint32> names[] = {
            {"REG_NONE", REG_NONE},     {"REG_SZ", REG_SZ},       {"REG_EXPAND_SZ", REG_EXPAND_SZ},
            {"REG_BINARY", REG_BINARY}, {"REG_DWORD", REG_DWORD}, {"REG_MULTI_SZ", REG_MULTI_SZ}};
        for (const auto& [n, t] : names)
            if (j.toString() == QLatin1String(n)) {
                type = t;
                return true;
            }
        return false;
    }
    const double d = j.toDouble(-1);
    if (d < 0 || d > 0xFFFFFFFFu || d != double(quint32(d)))
        return false;
    type = quint32(d);
    return true;
}

// Strings, string lists and double words are written readably when they read back to the
// very same bytes; everything else as base64.
QJsonObject ValueToJson(const Value& v) {
    QJsonObject o;
    o[QStringLiteral("name")] = v.name;
    o[QStringLiteral("type")] = TypeToJson(v.type);
    const QByteArray& d = v.data;
    // Text is used only when the bytes are exactly StringData of the string: even length,
    // terminator at the end, no zero inside. 61 00 00 00 becomes "a", while 61 00 with no
    // terminator decodes to "" whose StringData differs, so it falls through to base64.
    if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && d.size() >= 2 && d.size() % 2 == 0) {
        const QString s = FromUtf16Bytes(QByteArrayView(d).first(d.size() - 2));
        if (StringData(s) == d && !s.contains(QChar(0)) && SurvivesJson(s)) {
            o[QStringLiteral("string")] = s;
            return o;
        }
    }
    if (v.type == REG_MULTI_SZ && d.size() >= 2 && d.size() % 2 == 0) {
        // Drops the final terminator and splits on zeros: 61 00 00 00 62 00 00 00 00 00 gives "a",
        // "b", "" and the trailing empty item is removed below. Data of just 00 00 gives an empty
        // list, which rebuilds to the same two bytes.
        const QStringList list =
            FromUtf16Bytes(QByteArrayView(d).first(d.size() - 2)).split(QChar(0));
        QStringList items = list;
        if (!items.isEmpty() && items.last().isEmpty())
            items.removeLast();
        bool ok = MultiStringData(items) == d;
        // Empty items must go to base64, because ValueFromJson refuses an empty string inside the
        // list.
        for (const QString& s : items)
            ok = ok && !s.isEmpty() && SurvivesJson(s);
        if (ok) {
            o[QStringLiteral("strings")] = QJsonArray::fromStringList(items);
            return o;
        }
    }
    if (v.type == REG_DWORD && d.size() == 4) {
        o[QStringLiteral("dword")] = double(qFromLittleEndian<quint32>(d.constData()));
        return o;
    }
    // Fallback for every other type or any data the readable forms cannot reproduce byte for byte.
    o[QStringLiteral("base64")] = QString::fromLatin1(d.toBase64());
    return o;
}

// The first data field present wins, in the order string, strings, dword, base64. The type is
// taken as given and not checked against the form, so a "string" entry with type REG_BINARY still
// loads as string bytes.
bool ValueFromJson(const QJsonObject& o, Value& v) {
    if (!o.value(QStringLiteral("name")).isString() ||
        !TypeFromJson(o.value(QStringLiteral("type")), v.type))
        return false;
    v.name = o.value(QStringLiteral("name")).toString();
    // Same name limit as RegSetValueEx applies to new values.
    if (v.name.size() > REG_MAX_VALUE_NAME)
        return false;
    if (o.value(QStringLiteral("string")).isString()) {
        v.data = StringData(o.value(QStringLiteral("string")).toString());
    } else if (o.value(QStringLiteral("strings")).isArray()) {
        QStringList list;
        for (const QJsonValue& s : o.value(QStringLiteral("strings")).toArray()) {
            if (!s.isString() || s.toString().isEmpty())
                return false;
            list << s.toString();
        }
        v.data = MultiStringData(list);
    } else if (o.contains(QStringLiteral("dword"))) {
        // Same whole-number range check as TypeFromJson; a dword that is not a number reads as -1
        // and fails.
        const double d = o.value(QStringLiteral("dword")).toDouble(-1);
        if (d < 0 || d > 0xFFFFFFFFu || d != double(quint32(d)))
            return false;
        v.data = QByteArray(4, '\0');
        qToLittleEndian<quint32>(quint32(d), v.data.data());
    } else if (o.value(QStringLiteral("base64")).isString()) {
        // Strict decoding: a stray character makes the value invalid instead of being skipped.
        auto r =
            QByteArray::fromBase64Encoding(o.value(QStringLiteral("base64")).toString().toLatin1(),
                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            return false;
        v.data = *r;
    } else {
        return false;
    }
    return true;
}

// withName is false for a hive's root, whose name comes from where it is mounted rather than from
// the file.
QJsonObject NodeToJson(const Node& n, bool withName) {
    QJsonObject o;
    if (withName)
        o[QStringLiteral("name")] = n.name;
    if (!n.keyClass.isEmpty())
        o[QStringLiteral("class")] = n.keyClass;
    o[QStringLiteral("written")] = QString::number(n.written);
    QJsonArray values;
    for (const Value& v : n.values)
        values.append(ValueToJson(v));
    if (!values.isEmpty())
        o[QStringLiteral("values")] = values;
    QJsonArray keys;
    for (const auto& c : n.children)
        if (!c->isVolatile && !c->mount) // a loaded hive is a file of its own
            keys.append(NodeToJson(*c, true));
    if (!keys.isEmpty())
        o[QStringLiteral("keys")] = keys;
    return o;
}

// Entries that make no sense (no name, unknown data, a second key or value of the same name)
// are skipped; the rest of the file still counts.
std::shared_ptr<Node> NodeFromJson(const QJsonObject& o, quint64 now) {
    // This node's own name is checked by the parent's loop below, not here, since a file's root
    // key carries no name.
    auto n = std::make_shared<Node>();
    n->name = o.value(QStringLiteral("name")).toString();
    n->keyClass = o.value(QStringLiteral("class")).toString();
    bool ok = false;
    // A missing or malformed time becomes now, one value shared by the whole read, so every such
    // key gets the same time.
    n->written = o.value(QStringLiteral("written")).toString().toULongLong(&ok);
    if (!ok)
        n->written = now;
    for (const QJsonValue& jv : o.value(QStringLiteral("values")).toArray()) {
        Value v;
        if (jv.isObject() && ValueFromJson(jv.toObject(), v) && !n->FindValue(v.name))
            n->values.push_back(std::move(v));
    }
    for (const QJsonValue& jk : o.value(QStringLiteral("keys")).toArray()) {
        if (!jk.isObject())
            continue;
        auto c = NodeFromJson(jk.toObject(), now);
        // A child must have a non-empty name within REG_MAX_KEY_NAME, with no backslash (SplitPath
        // would treat it as a separator), that no earlier sibling already has case-insensitively.
        if (c->name.isEmpty() || c->name.size() > REG_MAX_KEY_NAME || c->name.contains(u'\\') ||
            n->FindChild(c->name))
            continue;
        n->AddChild(c);
    }
    return n;
}

// ERROR_FILE_NOT_FOUND only when nothing is at path, ERROR_CANTREAD for a folder or a file that
// cannot be opened, ERROR_NOT_REGISTRY_FILE for bad JSON or a missing format marker or key object.
// root, stamp and raw are set only on success; raw is the exact file bytes.
quint32 ReadHiveFile(const QString& path, std::shared_ptr<Node>& root, QString* stamp = nullptr,
                     QByteArray* raw = nullptr) {
    QFileInfo fi(path);
    if (!fi.exists())
        return ERROR_FILE_NOT_FOUND;
    QFile f(path);
    if (!fi.isFile() || !f.open(QIODevice::ReadOnly))
        return ERROR_CANTREAD;
    const QByteArray bytes = f.readAll();
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    // Taken before the checks; for a document that is not an object this is just empty, and the
    // checks below reject it.
    const QJsonObject top = doc.object();
    if (err.error != QJsonParseError::NoError || !doc.isObject() ||
        top.value(QStringLiteral("format")).toString() != kFormat ||
        !top.value(QStringLiteral("key")).isObject())
        return ERROR_NOT_REGISTRY_FILE;
    root = NodeFromJson(top.value(QStringLiteral("key")).toObject(), Now());
    if (stamp)
        *stamp = top.value(QStringLiteral("defaults")).toString();
    if (raw)
        *raw = bytes;
    return ERROR_SUCCESS;
}

// Renders the whole tree and hands it to TextFile::WriteBytes in one call; an empty stamp leaves
// the "defaults" field out.
quint32 WriteHiveFile(const QString& path, const Node& root, const QString& stamp) {
    QJsonObject top;
    top[QStringLiteral("format")] = kFormat;
    top[QStringLiteral("version")] = kFormatVersion;
    if (!stamp.isEmpty())
        top[QStringLiteral("defaults")] = stamp;
    top[QStringLiteral("key")] = NodeToJson(root, false);
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    return TextFile::WriteBytes(path, bytes) ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// ---- the tree ----

void SetHive(Node& n, Hive* hive, bool makeVolatile) {
    // Volatility only spreads downward: a key already volatile stays so even when makeVolatile is
    // false.
    n.hive = hive;
    n.isVolatile = n.isVolatile || makeVolatile;
    for (const auto& c : n.children)
        SetHive(*c, hive, makeVolatile);
}

// Open handles on a key that left the tree see ERROR_KEY_DELETED.
void MarkDeleted(Node& n) {
    n.deleted = true;
    // Clearing hive and parent cuts the whole subtree loose from its file and from the tree;
    // Resolve then stops handles on any of these keys at ERROR_KEY_DELETED.
    n.hive = nullptr;
    n.parent = nullptr;
    for (const auto& c : n.children)
        MarkDeleted(*c);
}

// True when some descendant, not the node itself, is a mount point; RegRestoreKey refuses such a
// key because replacing its children would drop the mounted hive.
bool HoldsMount(const Node& n) {
    for (const auto& c : n.children)
        if (c->mount || HoldsMount(*c))
            return true;
    return false;
}

// A null hive (the in-memory roots and keys under them) counts as written. A frozen hive gets
// ERROR_CANTWRITE without any write and stays dirty.
quint32 Persist(Hive* hive) {
    if (!hive)
        return ERROR_SUCCESS;
    const quint32 rc =
        hive->frozen ? ERROR_CANTWRITE : WriteHiveFile(hive->path, *hive->root, hive->stamp);
    hive->dirty = rc != ERROR_SUCCESS;
    return rc;
}

// A change stays in memory even when its file cannot be written; the caller hears of it and
// the next change or a flush writes it again.
quint32 Changed(Node& n) {
    // The time is stamped for volatile keys too; only the file write is skipped.
    n.written = Now();
    if (n.isVolatile)
        return ERROR_SUCCESS;
    return Persist(n.hive);
}

// Overlays from onto into: values of the same name take from's type and data, other values of into
// remain, and missing keys are made with from's class in into's hive. Each key visited below gets
// a fresh time; into's own time is left to the caller.
void Merge(Node& into, const Node& from) {
    for (const Value& v : from.values) {
        if (Value* have = into.FindValue(v.name)) {
            have->type = v.type;
            have->data = v.data;
        } else {
            into.values.push_back(v);
        }
    }
    for (const auto& c : from.children) {
        auto have = into.FindChild(c->name);
        if (!have) {
            have = std::make_shared<Node>();
            have->name = c->name;
            have->keyClass = c->keyClass;
            have->hive = into.hive;
            into.AddChild(have);
        }
        have->written = Now();
        Merge(*have, *c);
    }
}

// A handle from kFirstRoot to kFirstRoot + 6 gives slots 0 to 6, for example kFirstRoot + 1 gives
// 1; every other value gives -1.
int RootIndex(HKEY key) {
    const quintptr v = quintptr(key);
    return v >= kFirstRoot && v < kFirstRoot + kRootCount ? int(v - kFirstRoot) : -1;
}

// Renames without replacing what has the new name already.
bool RenameNoReplace(const QByteArray& from, const QByteArray& to) {
    // With RENAME_NOREPLACE the call fails with EEXIST when the target name is taken, instead of
    // replacing it.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL) // a file system without it: a new link fails the same way on a name in use
        return false;
    // The fallback first links the file under the new name, which fails with EEXIST when that name
    // is taken, and only then removes the old name.
    return ::link(from.constData(), to.constData()) == 0 && ::unlink(from.constData()) == 0;
}

// Keeps an unreadable hive file for the user to look at, each under a name of its own
// ("registry.json.broken", then ".broken.2", ...), so the hive can start over from the default.
// Anything but a file (a folder the user made) stays where it is. False when the file is still
// there: nothing may then be written over it.
bool SetAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    struct stat st {};
    // lstat judges a symbolic link itself rather than what it points to, so a link is moved aside
    // as a link.
    if (::lstat(from.constData(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
        qWarning("registry: %s is no file, left as it is; changes are not kept",
                 qUtf8Printable(path));
        return false;
    }
    // Tries up to 999 names, moving on only while the name is taken (EEXIST); any other error ends
    // the search.
    for (int n = 1; n < 1000; ++n) {
        const QString aside = path + QStringLiteral(".broken") +
                              (n > 1 ? QStringLiteral(".%1").arg(n) : QString());
        if (RenameNoReplace(from, QFile::encodeName(aside))) {
            qWarning("registry: %s unreadable, set aside as %s", qUtf8Printable(path),
                     qUtf8Printable(aside));
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    qWarning("registry: %s unreadable and cannot be set aside (%s); changes are not kept",
             qUtf8Printable(path), strerror(errno));
    return false;
}

// Reads the user's hive, starting from an empty key when the file is missing or unreadable, then
// overlays the default file when its checksum differs from the stamp in the hive. The stamp is
// saved with the hive, so the defaults are merged again only after the default file changes, and
// user edits to other values survive.
void LoadUserHive(State& st) {
    auto hive = std::make_unique<Hive>();
    hive->path = RegistryStore::UserHivePath();
    // Without a folder of the user's own the hive lives in memory: nothing read, nothing kept.
    hive->frozen = hive->path.isEmpty();
    if (!hive->frozen)
        TextFile::RemoveStaleTemporaries(hive->path);
    std::shared_ptr<Node> root;
    const quint32 rc =
        hive->frozen ? quint32(ERROR_FILE_NOT_FOUND) : ReadHiveFile(hive->path, root, &hive->stamp);
    if (rc != ERROR_SUCCESS) {
        // A missing file just starts empty. An unreadable one is moved aside first, and if that
        // fails the hive is frozen so the file found there is not written over.
        if (rc != ERROR_FILE_NOT_FOUND && !SetAside(hive->path))
            hive->frozen = true;
        root = std::make_shared<Node>();
        root->written = Now();
        // With the stamp cleared, the defaults always apply to the fresh key.
        hive->stamp.clear();
    }
    root->name = QStringLiteral("HKEY_CURRENT_USER");
    hive->root = root;
    SetHive(*root, hive.get(), false);

    std::shared_ptr<Node> def;
    QByteArray raw;
    if (ReadHiveFile(RegistryStore::DefaultPath(), def, nullptr, &raw) == ERROR_SUCCESS) {
        const QString sum =
            QString::fromLatin1(QCryptographicHash::hash(raw, QCryptographicHash::Sha1).toHex());
        if (sum != hive->stamp) {
            Merge(*root, *def);
            root->written = Now();
            hive->stamp = sum;
            // The result is dropped; a failed write leaves the hive dirty for a later change or
            // flush.
            Persist(hive.get());
        }
    }
    st.roots[RootIndex(HKEY_CURRENT_USER)] = root;
    st.user = std::move(hive);
}

// Builds the seven empty roots once per State, then LoadUserHive puts the user hive in the
// HKEY_CURRENT_USER slot. The other roots have no hive, so keys made under them live only in
// memory.
void EnsureReady() {
    State& st = g_state;
    if (st.ready)
        return;
    st.ready = true;
    static const char* const names[kRootCount] = {
        "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    for (int i = 0; i < kRootCount; ++i) {
        st.roots[i] = std::make_shared<Node>();
        st.roots[i]->name = QLatin1String(names[i]);
        st.roots[i]->written = Now();
    }
    LoadUserHive(st);
}

// Root handles need no opening and carry full access; any other handle must be in the map. A
// deleted key still comes back in node, along with ERROR_KEY_DELETED.
quint32 Resolve(HKEY key, std::shared_ptr<Node>& node, quint32& access) {
    EnsureReady();
    const int root = RootIndex(key);
    if (root >= 0) {
        node = g_state.roots[root];
        access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    const auto it = g_state.handles.find(quintptr(key));
    if (it == g_state.handles.end())
        return ERROR_INVALID_HANDLE;
    node = it->second.node;
    access = it->second.access;
    return node->deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

// An empty path means the key itself (no parts). One trailing backslash is allowed but not a
// leading one or an empty part: "a\b\" gives a and b, "a\\b" gives ERROR_BAD_PATHNAME, and a part
// over REG_MAX_KEY_NAME gives ERROR_INVALID_PARAMETER.
quint32 SplitPath(const QString& path, QStringList& parts) {
    parts.clear();
    if (path.isEmpty())
        return ERROR_SUCCESS;
    if (path.startsWith(u'\\'))
        return ERROR_BAD_PATHNAME;
    QString p = path;
    if (p.endsWith(u'\\'))
        p.chop(1);
    parts = p.split(u'\\');
    for (const QString& s : parts) {
        if (s.isEmpty())
            return ERROR_BAD_PATHNAME;
        if (s.size() > REG_MAX_KEY_NAME)
            return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// Follows each part case-insensitively and creates nothing; from is taken by value, so out may be
// the same variable, as RegLoadKey passes it.
quint32 Walk(std::shared_ptr<Node> from, const QStringList& parts, std::shared_ptr<Node>& out) {
    for (const QString& p : parts) {
        from = from->FindChild(p);
        if (!from)
            return ERROR_FILE_NOT_FOUND;
    }
    out = from;
    return ERROR_SUCCESS;
}

// The key a handle names, if the handle holds the rights asked for (the caller holds g_lock).
quint32 ResolveWithRights(HKEY key, quint32 needed, std::shared_ptr<Node>& node) {
    quint32 have = 0;
    const quint32 rc = Resolve(key, node, have);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Every needed bit must be present; needed 0 only checks that the handle exists and its key is
    // not deleted.
    return (have & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// The key that subKey names below key (the caller holds g_lock).
quint32 ResolveSubKey(HKEY key, const QString& subKey, std::shared_ptr<Node>& target) {
    std::shared_ptr<Node> base;
    // Rights 0: reaching a key below a handle asks no particular right of that handle.
    quint32 rc = ResolveWithRights(key, 0, base);
    QStringList parts;
    if (rc == ERROR_SUCCESS)
        rc = SplitPath(subKey, parts);
    if (rc == ERROR_SUCCESS)
        rc = Walk(base, parts, target);
    return rc;
}

// Generic bits widen to KEY_READ, KEY_WRITE or KEY_ALL_ACCESS, and the result is cut down to
// KEY_ALL_ACCESS, so unknown bits drop out: kGenericRead alone yields KEY_READ.
quint32 NormalizeAccess(quint32 access) {
    if (access & (kGenericAll | kMaximumAllowed))
        access |= KEY_ALL_ACCESS;
    if (access & kGenericRead)
        access |= KEY_READ;
    if (access & kGenericWrite)
        access |= KEY_WRITE;
    return access & KEY_ALL_ACCESS;
}

// The new handle holds its own share of node, keeping the key alive while open.
HKEY NewHandle(const std::shared_ptr<Node>& node, quint32 access) {
    const quintptr h = g_state.nextHandle;
    g_state.nextHandle += 4;
    g_state.handles[h] = Handle{node, NormalizeAccess(access)};
    return HKEY(h);
}

// Size protocol: data without dataSize is invalid; a *dataSize below the value's size gets the
// needed size back with ERROR_MORE_DATA and data untouched; with no data only type and size are
// reported. A 10-byte value asked with *dataSize 4 sets it to 10; type is filled in even then.
quint32 Exchange(const Value& v, quint32* type, QByteArray* data, quint32* dataSize) {
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    if (type)
        *type = v.type;
    const quint32 n = quint32(v.data.size());
    if (data && *dataSize < n) {
        *dataSize = n;
        return ERROR_MORE_DATA;
    }
    if (data)
        *data = v.data;
    if (dataSize)
        *dataSize = n;
    return ERROR_SUCCESS;
}

// Hives hang below HKEY_LOCAL_MACHINE or HKEY_USERS.
bool IsHiveParent(const Node* n) {
    // Climbs to the top node; a key already cut from the tree has no parent and so matches neither
    // root.
    while (n->parent)
        n = n->parent;
    return n == g_state.roots[RootIndex(HKEY_LOCAL_MACHINE)].get() ||
           n == g_state.roots[RootIndex(HKEY_USERS)].get();
}

// Accepts an empty name, ".", "localhost" or this machine's host name, each with or without a
// leading pair of backslashes.
bool IsLocalComputer(QString name) {
    if (name.startsWith(QLatin1String("\\\\")))
        name = name.mid(2);
    return name.isEmpty() || name == QLatin1String(".") ||
           SameName(name, QLatin1String("localhost")) ||
           SameName(name, QSysInfo::machineHostName());
}

} // namespace

QString RegistryStore::UserHivePath() {
    // LoadUserHive treats an empty result as having no user folder and keeps the hive in memory
    // only.
    return Folders::UserPath(QStringLiteral("registry.json"));
}

QString RegistryStore::DefaultPath() {
    return Folders::ProgramFolder() + QStringLiteral("registry-default.json");
}

void RegistryStore::Reload() {
    // Drops all state, open handles and pending dirty writes included: non-root handles then fail
    // with ERROR_INVALID_HANDLE and the next call reads the files afresh.
    QMutexLocker lock(&g_lock);
    g_state = State{};
}

// The access asked for is normalized and stored as is; it is not checked against the rights of
// key.
quint32 RegOpenKeyEx(HKEY key, const QString& subKey, quint32 access, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveSubKey(key, subKey, node);
    if (rc == ERROR_SUCCESS)
        *result = NewHandle(node, access);
    return rc;
}

// Walks subKey, making each missing key in turn with the given class and volatility. Only the
// first key that gained a child goes to Changed, which writes the whole file; each new key shares
// that key's hive, so one write covers them all.
quint32 RegCreateKeyEx(HKEY key, const QString& subKey, const QString& keyClass, quint32 options,
                       quint32 access, const RegSecurityAttributes* security, HKEY* result,
                       quint32* disposition) {
    if (!result || (options & ~REG_OPTION_VOLATILE))
        return ERROR_INVALID_PARAMETER;
    if (security && !security->descriptor.isEmpty())
        return ERROR_NOT_SUPPORTED;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 have = 0;
    quint32 rc = Resolve(key, node, have);
    QStringList parts;
    if (rc == ERROR_SUCCESS)
        rc = SplitPath(subKey, parts);
    if (rc != ERROR_SUCCESS)
        return rc;
    const bool makeVolatile = options & REG_OPTION_VOLATILE;
    Node* changed = nullptr;
    for (const QString& p : parts) {
        auto child = node->FindChild(p);
        if (!child) {
            // have stays the rights of key itself, checked again at every level that needs a new
            // key.
            if (!(have & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            if (node->isVolatile && !makeVolatile)
                return ERROR_CHILD_MUST_BE_VOLATILE;
            child = std::make_shared<Node>();
            child->name = p;
            child->keyClass = keyClass;
            child->isVolatile = makeVolatile;
            child->hive = node->hive;
            child->written = Now();
            node->AddChild(child);
            node->written = child->written;
            if (!changed)
                changed = node.get();
        }
        node = child;
    }
    if (changed) {
        // A failed write keeps the new keys in memory but returns no handle.
        rc = Changed(*changed);
        if (rc != ERROR_SUCCESS)
            return rc;
    }
    if (disposition)
        *disposition = changed ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(node, access);
    return ERROR_SUCCESS;
}

// Root handles are not in the map, so closing one succeeds without taking the lock.
quint32 RegCloseKey(HKEY key) {
    if (RootIndex(key) >= 0)
        return ERROR_SUCCESS;
    QMutexLocker lock(&g_lock);
    return g_state.handles.erase(quintptr(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Only the local machine is served: the result is the root handle itself, with no map entry to
// close.
quint32 RegConnectRegistry(const QString& computerName, HKEY root, HKEY* result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    if (RootIndex(root) < 0)
        return ERROR_INVALID_HANDLE;
    if (!IsLocalComputer(computerName))
        return ERROR_NOT_SUPPORTED;
    *result = root;
    return ERROR_SUCCESS;
}

// Name and class lengths are in characters, value sizes in bytes. When the class plus a terminator
// does not fit classChars, everything else is still filled in and ERROR_MORE_DATA returned without
// the class.
quint32 RegQueryInfoKey(HKEY key, RegKeyInfo& info, quint32 classChars) {
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, KEY_QUERY_VALUE, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    RegKeyInfo out;
    out.subKeys = quint32(node->children.size());
    for (const auto& c : node->children) {
        out.maxSubKeyLen = std::max(out.maxSubKeyLen, quint32(c->name.size()));
        out.maxClassLen = std::max(out.maxClassLen, quint32(c->keyClass.size()));
    }
    out.values = quint32(node->values.size());
    for (const Value& v : node->values) {
        out.maxValueNameLen = std::max(out.maxValueNameLen, quint32(v.name.size()));
        out.maxValueLen = std::max(out.maxValueLen, quint32(v.data.size()));
    }
    out.lastWriteTime = node->written;
    rc = ERROR_SUCCESS;
    // Counts a terminator: a class "abc" needs classChars of at least 4.
    if (quint64(node->keyClass.size()) + 1 > classChars)
        rc = ERROR_MORE_DATA;
    else
        out.keyClass = node->keyClass;
    info = out;
    return rc;
}

quint32 RegEnumKeyEx(HKEY key, quint32 index, QString& name, quint32 nameChars, QString* keyClass,
                     quint32 classChars, quint64* lastWriteTime) {
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, KEY_ENUMERATE_SUB_KEYS, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    // index follows the children's name order, so it stays stable only while no key is added or
    // removed between calls.
    if (index >= node->children.size())
        return ERROR_NO_MORE_ITEMS;
    const Node& c = *node->children[index];
    // Both sizes count a terminator: a 5-character name needs nameChars 6.
    if (quint64(c.name.size()) + 1 > nameChars ||
        (keyClass && quint64(c.keyClass.size()) + 1 > classChars))
        return ERROR_MORE_DATA;
    name = c.name;
    if (keyClass)
        *keyClass = c.keyClass;
    if (lastWriteTime)
        *lastWriteTime = c.written;
    return ERROR_SUCCESS;
}

quint32 RegQueryValueEx(HKEY key, const QString& valueName, quint32* type, QByteArray* data,
                        quint32* dataSize) {
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, KEY_QUERY_VALUE, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    const Value* v = node->FindValue(valueName);
    if (!v)
        return ERROR_FILE_NOT_FOUND;
    return Exchange(*v, type, data, dataSize);
}

quint32 RegEnumValue(HKEY key, quint32 index, QString& name, quint32 nameChars, quint32* type,
                     QByteArray* data, quint32* dataSize) {
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, KEY_QUERY_VALUE, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (index >= node->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& v = node->values[index];
    // The name check comes first, so a short name buffer gives ERROR_MORE_DATA before any data is
    // reported.
    if (quint64(v.name.size()) + 1 > nameChars)
        return ERROR_MORE_DATA;
    rc = Exchange(v, type, data, dataSize);
    if (rc == ERROR_SUCCESS)
        name = v.name;
    return rc;
}

// Data is stored as given with no check against type; Changed then writes the hive.
quint32 RegSetValueEx(HKEY key, const QString& valueName, quint32 type, const QByteArray& data) {
    if (valueName.size() > REG_MAX_VALUE_NAME)
        return ERROR_INVALID_PARAMETER;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, KEY_SET_VALUE, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    Value* v = node->FindValue(valueName);
    if (!v) {
        node->values.push_back(
            Value{valueName.isNull() ? QStringLiteral("") : valueName, type, {}});
        // Taken after push_back, since adding may move the vector's elements.
        v = &node->values.back();
    }
    v->type = type;
    v->data = data;
    return Changed(*node);
}

quint32 RegDeleteValue(HKEY key, const QString& valueName) {
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, KEY_SET_VALUE, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
        if (SameName(it->name, valueName)) {
            // Erasing invalidates it, hence the return right after.
            node->values.erase(it);
            return Changed(*node);
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// An empty subKey is refused, so a handle cannot delete its own key. Only a key without subkeys
// that is not a mount point may go; handles on it then see ERROR_KEY_DELETED.
quint32 RegDeleteKey(HKEY key, const QString& subKey) {
    if (subKey.isEmpty())
        return ERROR_INVALID_PARAMETER;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> target;
    quint32 rc = ResolveSubKey(key, subKey, target);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!target->children.empty() || target->mount)
        return ERROR_ACCESS_DENIED;
    // The non-empty path puts target at least one level below key, so it has a parent.
    Node& parent = *target->parent;
    for (auto it = parent.children.begin(); it != parent.children.end(); ++it) {
        if (*it == target) {
            parent.children.erase(it);
            break;
        }
    }
    MarkDeleted(*target);
    return Changed(parent);
}

quint32 RegFlushKey(HKEY key) {
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    const quint32 rc = ResolveWithRights(key, 0, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    // Writes only when the last write of the key's hive failed; otherwise the file already matches
    // memory, since each change writes it.
    return node->hive && node->hive->dirty ? Persist(node->hive) : ERROR_SUCCESS;
}

// Writes the key and everything below, minus volatile keys and mounted hives, as a new hive file
// with the key as its root. An existing file at file, or a link there even if dangling, is
// refused.
quint32 RegSaveKey(HKEY key, const QString& file, const RegSecurityAttributes* security) {
    if (file.isEmpty())
        return ERROR_INVALID_PARAMETER;
    if (security && !security->descriptor.isEmpty())
        return ERROR_NOT_SUPPORTED;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    const quint32 rc = ResolveWithRights(key, 0, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink())
        return ERROR_ALREADY_EXISTS;
    return WriteHiveFile(file, *node, QString());
}

// Replaces the key's values and subkeys with those read from file; the key's own name, class and
// hive stay. Old subkeys are marked deleted, so handles on them report ERROR_KEY_DELETED.
quint32 RegRestoreKey(HKEY key, const QString& file, quint32 flags) {
    if (file.isEmpty() || (flags & ~(REG_WHOLE_HIVE_VOLATILE | REG_REFRESH_HIVE |
                                     REG_NO_LAZY_FLUSH | REG_FORCE_RESTORE)))
        return ERROR_INVALID_PARAMETER;
    if (flags & REG_REFRESH_HIVE)
        return ERROR_NOT_SUPPORTED;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (HoldsMount(*node))
        return ERROR_ACCESS_DENIED;
    std::shared_ptr<Node> src;
    rc = ReadHiveFile(file, src);
    if (rc != ERROR_SUCCESS)
        return rc;
    for (const auto& c : node->children)
        MarkDeleted(*c);
    node->values = std::move(src->values);
    node->children.clear();
    const bool makeVolatile = node->isVolatile || (flags & REG_WHOLE_HIVE_VOLATILE);
    for (const auto& c : src->children) {
        // The restored keys join the key's hive, and become volatile when the key itself is
        // volatile or REG_WHOLE_HIVE_VOLATILE is given.
        SetHive(*c, node->hive, makeVolatile);
        node->AddChild(c);
    }
    return Changed(*node);
}

// Mounts file as a new hive under the last part of subKey, whose parent must already exist below
// HKEY_LOCAL_MACHINE or HKEY_USERS. Nothing is written when mounting; later changes to its keys go
// to file through its own Hive.
quint32 RegLoadKey(HKEY key, const QString& subKey, const QString& file) {
    if (subKey.isEmpty() || file.isEmpty())
        return ERROR_INVALID_PARAMETER;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveWithRights(key, 0, node);
    QStringList parts;
    if (rc == ERROR_SUCCESS)
        rc = SplitPath(subKey, parts);
    if (rc == ERROR_SUCCESS && parts.isEmpty())
        rc = ERROR_INVALID_PARAMETER;
    // The last part names the new mount; the rest must lead to its existing parent.
    const QString name = parts.isEmpty() ? QString() : parts.takeLast();
    if (rc == ERROR_SUCCESS)
        rc = Walk(node, parts, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!IsHiveParent(node.get()))
        return ERROR_INVALID_PARAMETER;
    if (node->FindChild(name))
        return ERROR_ALREADY_EXISTS;
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString canonical = QFileInfo(file).canonicalFilePath();
    // Two paths are the same file when their canonical paths match; a path with no existing file
    // has an empty canonical path and matches nothing.
    auto same = [&](const QString& p) {
        return !canonical.isEmpty() && QFileInfo(p).canonicalFilePath() == canonical;
    };
    if (same(g_state.user->path))
        return ERROR_SHARING_VIOLATION;
    for (const auto& h : g_state.loaded)
        if (same(h->path))
            return ERROR_SHARING_VIOLATION;
    auto hive = std::make_unique<Hive>();
    hive->path = path;
    rc = ReadHiveFile(path, hive->root, &hive->stamp);
    if (rc != ERROR_SUCCESS)
        return rc;
    hive->root->name = name;
    hive->root->mount = true;
    // A hive mounted under a volatile key becomes volatile throughout, so its changes are not
    // written.
    SetHive(*hive->root, hive.get(), node->isVolatile);
    node->AddChild(hive->root);
    node->written = Now();
    g_state.loaded.push_back(std::move(hive));
    return ERROR_SUCCESS;
}

// subKey must name the mount point itself. A failed write of pending changes keeps the hive
// mounted; otherwise handles on its keys then see ERROR_KEY_DELETED.
quint32 RegUnLoadKey(HKEY key, const QString& subKey) {
    if (subKey.isEmpty())
        return ERROR_INVALID_PARAMETER;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> mount;
    quint32 rc = ResolveSubKey(key, subKey, mount);
    if (rc != ERROR_SUCCESS)
        return rc;
    if (!mount->mount)
        return ERROR_INVALID_PARAMETER;
    Hive* hive = mount->hive;
    if (hive->dirty && (rc = Persist(hive)) != ERROR_SUCCESS)
        return rc;
    Node* parent = mount->parent;
    std::erase(parent->children, mount);
    MarkDeleted(*mount);
    parent->written = Now();
    // Destroys the Hive only after MarkDeleted has cleared every node's pointer to it.
    std::erase_if(g_state.loaded, [&](const auto& h) { return h.get() == hive; });
    return ERROR_SUCCESS;
}

// After checking that newFile reads as a hive, moves the hive's current file to oldFile and puts a
// copy of newFile in its place. The tree in memory is not reloaded: it now writes to oldFile, and
// the copied file is read on the next load.
quint32 RegReplaceKey(HKEY key, const QString& subKey, const QString& newFile,
                      const QString& oldFile) {
    if (newFile.isEmpty() || oldFile.isEmpty())
        return ERROR_INVALID_PARAMETER;
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    quint32 rc = ResolveSubKey(key, subKey, node);
    if (rc != ERROR_SUCCESS)
        return rc;
    Hive* hive = node->hive;
    // Keys under the in-memory roots have no file to replace.
    if (!hive)
        return ERROR_NOT_SUPPORTED;
    std::shared_ptr<Node> check;
    if ((rc = ReadHiveFile(newFile, check)) != ERROR_SUCCESS)
        return rc;
    if (QFileInfo::exists(oldFile) || QFileInfo(oldFile).isSymLink())
        return ERROR_ALREADY_EXISTS;
    // the keys in use go on being written to the old file; the new one waits for the next read
    const QString live = hive->path;
    // A hive that never got a file has its tree written to oldFile instead of a file being moved.
    if (QFileInfo::exists(live)) {
        if (!QFile::rename(live, oldFile))
            return ERROR_CANTWRITE;
    } else if ((rc = WriteHiveFile(oldFile, *hive->root, hive->stamp)) != ERROR_SUCCESS) {
        return rc;
    }
    // On a failed copy the old file is put back at the live path.
    if (!QFile::copy(newFile, live)) {
        QFile::remove(live);
        QFile::rename(oldFile, live);
        return ERROR_CANTWRITE;
    }
    hive->path = QFileInfo(oldFile).absoluteFilePath();
    // The hive now points at oldFile, not the path it may have been frozen over, so its writes
    // resume.
    hive->frozen = false;
    return ERROR_SUCCESS;
}

// Checks the handle, then answers ERROR_NOT_SUPPORTED; the two functions below give the same
// answer through this call.
quint32 RegGetKeySecurity(HKEY key, quint32, QByteArray*, quint32*) {
    QMutexLocker lock(&g_lock);
    std::shared_ptr<Node> node;
    const quint32 rc = ResolveWithRights(key, 0, node);
    return rc != ERROR_SUCCESS ? rc : ERROR_NOT_SUPPORTED;
}

quint32 RegSetKeySecurity(HKEY key, quint32, const QByteArray&) {
    return RegGetKeySecurity(key, 0, nullptr, nullptr);
}

quint32 RegNotifyChangeKeyValue(HKEY key, bool, quint32, quintptr, bool) {
    return RegGetKeySecurity(key, 0, nullptr, nullptr);
}

} // namespace platform
