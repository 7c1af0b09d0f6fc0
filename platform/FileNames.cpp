#include "platform/FileNames.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

namespace {

constexpr char16_t kRawBase = 0xDC00;

// A kept byte; the low half of a valid pair is a character of its own.
bool IsRawAt(QStringView name, qsizetype i) {
    const char16_t c = name.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && name.at(i - 1).isHighSurrogate());
}

// The length of the valid UTF-8 sequence at p (1 to 4), 0 when none starts there.
int ValidSequence(const unsigned char* p, qsizetype left, char32_t* cp) {
    const unsigned char b = p[0];
    if (b < 0x80) {
        *cp = b;
        return 1;
    }
    int n;
    char32_t min;
    if ((b & 0xE0) == 0xC0)
        n = 2, min = 0x80, *cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0)
        n = 3, min = 0x800, *cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0)
        n = 4, min = 0x10000, *cp = b & 0x07;
    else
        return 0;
    if (left < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        *cp = (*cp << 6) | (p[i] & 0x3F);
    }
    // No overlong form, no encoded surrogate, nothing past the last code point.
    if (*cp < min || (*cp >= 0xD800 && *cp <= 0xDFFF) || *cp > 0x10FFFF)
        return 0;
    return n;
}

} // namespace

QString DecodeFileName(QByteArrayView bytes) {
    QString name;
    name.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        char32_t cp = 0;
        const int n = ValidSequence(p + i, size - i, &cp);
        if (n == 0) {
            name += QChar(char16_t(kRawBase + p[i]));
            ++i;
            continue;
        }
        if (cp > 0xFFFF) {
            name += QChar(QChar::highSurrogate(cp));
            name += QChar(QChar::lowSurrogate(cp));
        } else {
            name += QChar(char16_t(cp));
        }
        i += n;
    }
    return name;
}

QByteArray EncodeFileName(QStringView name) {
    if (!HoldsRawBytes(name))
        return QFile::encodeName(name.toString());
    QByteArray bytes;
    bytes.reserve(name.size() * 3);
    qsizetype from = 0;
    for (qsizetype i = 0; i <= name.size(); ++i) {
        if (i < name.size() && !IsRawAt(name, i))
            continue;
        bytes += name.sliced(from, i - from).toUtf8();
        if (i < name.size())
            bytes += char(name.at(i).unicode() - kRawBase);
        from = i + 1;
    }
    return bytes;
}

bool HoldsRawBytes(QStringView name) {
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (IsRawAt(name, i))
            return true;
    }
    return false;
}

QString ReadableFileName(QStringView name) {
    QString out = name.toString();
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (IsRawAt(name, i))
            out[i] = QChar(char16_t(out.at(i).unicode() - kRawBase));
    }
    return out;
}

FileKind KindOfFile(const QString& path, int* err) {
    struct stat st {};
    if (path.isEmpty() || ::stat(EncodeFileName(path).constData(), &st) != 0) {
        if (err)
            *err = path.isEmpty() ? ENOENT : errno;
        return FileKind::Missing;
    }
    if (S_ISREG(st.st_mode))
        return FileKind::Regular;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    return FileKind::Other;
}

qint64 FileSizeOf(const QString& path) {
    struct stat st {};
    if (::stat(EncodeFileName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

QList<FolderEntry> ReadFolder(const QString& folder) {
    QList<FolderEntry> entries;
    const QByteArray native = EncodeFileName(folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return entries;
    const int dirFd = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        const QByteArrayView name(e->d_name);
        if (name == "." || name == "..")
            continue;
        FolderEntry entry;
        entry.name = DecodeFileName(name);
        struct stat st {};
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
            entry.link = true;
            if (::fstatat(dirFd, e->d_name, &st, 0) != 0)
                st.st_mode = 0;
        }
        if (st.st_mode == 0 && !entry.link)
            entry.kind = FileKind::Missing;
        else if (S_ISREG(st.st_mode))
            entry.kind = FileKind::Regular;
        else if (S_ISDIR(st.st_mode))
            entry.kind = FileKind::Folder;
        else if (st.st_mode != 0)
            entry.kind = FileKind::Other;
        entries << entry;
    }
    ::closedir(dir);
    return entries;
}

QString FindFileShownAs(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (!path.contains(QChar::ReplacementCharacter) || slash < 0 ||
        KindOfFile(path) != FileKind::Missing)
        return path;
    const QString folder = path.left(slash + 1);
    const QStringView shown = QStringView(path).sliced(slash + 1);
    QString found;
    for (const FolderEntry& e : ReadFolder(folder)) {
        if (!HoldsRawBytes(e.name) || QString::fromUtf8(EncodeFileName(e.name)) != shown)
            continue;
        if (!found.isEmpty())
            return path; // two names show the same: neither is taken
        found = folder + e.name;
    }
    return found.isEmpty() ? path : found;
}

} // namespace platform
