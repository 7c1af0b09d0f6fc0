#include "platform/PrivateProfile.h"

#include "platform/TextFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

struct Line {
    enum Kind { Other, Section, Pair } kind = Other;
    qsizetype begin = 0; // the line in Parsed::text, its line end excluded
    qsizetype end = 0;
    qsizetype next = 0; // where the following line begins (end when there is no line end)
    QString name;       // section name or key, trimmed
    QString value;      // pair value, trimmed and unquoted
};

struct Parsed {
    TextFile::Encoding encoding = TextFile::Encoding::Utf8;
    QString text;
    QString eol = QStringLiteral("\r\n"); // for the lines a write adds
    std::vector<Line> lines;
    // What the file was when it was read: its bytes and its status.
    QByteArray bytes;
    struct stat status {};
    // Read long enough after its last change that a later change cannot share its status.
    mutable std::atomic<bool> settled = false;

    bool Blank(size_t i) const {
        return QStringView(text)
            .sliced(lines[i].begin, lines[i].end - lines[i].begin)
            .trimmed()
            .isEmpty();
    }
};

QString Unquote(const QString& v) {
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"')
        return v.mid(1, v.size() - 2);
    return v;
}

std::shared_ptr<Parsed> ParseText(QString text) {
    auto p = std::make_shared<Parsed>();
    if (!text.contains(QLatin1String("\r\n")) && text.contains(u'\n'))
        p->eol = QStringLiteral("\n");
    p->text = std::move(text);
    const QString& t = p->text;
    for (qsizetype at = 0; at < t.size();) {
        Line l;
        l.begin = at;
        qsizetype nl = t.indexOf(u'\n', at);
        l.next = nl < 0 ? t.size() : nl + 1;
        l.end = nl < 0 ? t.size() : nl;
        if (l.end > l.begin && t[l.end - 1] == u'\r')
            --l.end;
        at = l.next;
        const QStringView line = QStringView(t).sliced(l.begin, l.end - l.begin).trimmed();
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                l.kind = Line::Section;
                l.name = line.sliced(1, close - 1).trimmed().toString();
            }
        } else if (!line.isEmpty() && !line.startsWith(u';')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0) {
                l.kind = Line::Pair;
                l.name = line.left(eq).trimmed().toString();
                l.value = Unquote(line.sliced(eq + 1).trimmed().toString());
            }
        }
        p->lines.push_back(std::move(l));
    }
    return p;
}

bool SameStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Time stamps are as coarse as a clock tick, or two seconds on some file systems: a change
// made this close after the last one may leave the status as it was.
bool Settled(const struct stat& st) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const time_t last = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
    return now.tv_sec - last > 3;
}

std::shared_ptr<Parsed> Parse(QByteArray bytes, const struct stat& st) {
    TextFile::Encoding encoding;
    auto p = ParseText(TextFile::Decode(bytes, encoding));
    p->encoding = encoding;
    p->bytes = std::move(bytes);
    p->status = st;
    p->settled = Settled(st);
    return p;
}

// The file as it is on disk now. Null when it is missing, no regular file or unreadable.
std::shared_ptr<Parsed> ReadParsed(const QString& file) {
    QByteArray bytes;
    struct stat st {};
    if (file.isEmpty() || !TextFile::ReadBytes(file, bytes, &st))
        return nullptr;
    return Parse(std::move(bytes), st);
}

QMutex g_cacheLock;
QHash<QString, std::shared_ptr<const Parsed>> g_cache;

// The parsed file, from the cache while the file is unchanged: same status and, while a change
// could still hide behind an unchanged status, same bytes. Null when the file is missing or is
// no regular file.
std::shared_ptr<const Parsed> Load(const QString& file) {
    if (file.isEmpty())
        return nullptr;
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    std::shared_ptr<const Parsed> cached;
    {
        QMutexLocker lock(&g_cacheLock);
        cached = g_cache.value(file);
    }
    if (cached && cached->settled && SameStatus(cached->status, st))
        return cached;
    QByteArray bytes;
    if (!TextFile::ReadBytes(file, bytes, &st))
        return nullptr;
    if (cached && SameStatus(cached->status, st) && cached->bytes == bytes) {
        if (Settled(st))
            cached->settled = true;
        return cached;
    }
    std::shared_ptr<const Parsed> fresh = Parse(std::move(bytes), st);
    QMutexLocker lock(&g_cacheLock);
    if (g_cache.size() > 256)
        g_cache.clear();
    g_cache.insert(file, fresh);
    return fresh;
}

bool Same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the first section line of that name, or -1.
int FindSection(const Parsed& p, const QString& section) {
    for (size_t i = 0; i < p.lines.size(); ++i)
        if (p.lines[i].kind == Line::Section && Same(p.lines[i].name, section))
            return int(i);
    return -1;
}

// The first pair of that key inside the section that starts at line s, or -1.
int FindKey(const Parsed& p, int s, const QString& key) {
    for (size_t i = size_t(s) + 1; i < p.lines.size(); ++i) {
        if (p.lines[i].kind == Line::Section)
            break;
        if (p.lines[i].kind == Line::Pair && Same(p.lines[i].name, key))
            return int(i);
    }
    return -1;
}

// Held by a writer: a process-wide mutex, and an advisory lock on "<file>.lock" beside the
// file that other instances of the program take too. Without a lock file (a folder that
// cannot be written) the write itself fails, so the lock is only best effort there.
class WriteLock {
public:
    explicit WriteLock(const QString& file) : m_locker(&s_lock) {
        m_fd = ::open(QFile::encodeName(file + QStringLiteral(".lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~WriteLock() {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    static QMutex s_lock;
    QMutexLocker<QMutex> m_locker;
    int m_fd = -1;
};
QMutex WriteLock::s_lock;

} // namespace

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& file, int bufChars) {
    QString result = def;
    if (auto p = Load(file)) {
        const int s = FindSection(*p, section);
        if (s >= 0) {
            const int k = FindKey(*p, s, key);
            if (k >= 0)
                result = p->lines[size_t(k)].value;
        }
    }
    if (bufChars > 0 && result.size() > bufChars - 1) {
        result.truncate(bufChars - 1);
        // never leave half a surrogate pair behind
        if (!result.isEmpty() && result.back().isHighSurrogate())
            result.chop(1);
    }
    return result;
}

int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& file) {
    static const QString missing = QStringLiteral("\x01missing\x01");
    const QString v = GetPrivateProfileString(section, key, missing, file);
    if (v == missing)
        return def;
    int i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == u'-' || v[i] == u'+'))
        negative = v[i++] == u'-';
    qint64 n = 0;
    for (; i < v.size() && v[i] >= u'0' && v[i] <= u'9'; ++i) {
        n = n * 10 + (v[i].unicode() - u'0');
        if (n > qint64(INT_MAX) + 1)
            n = qint64(INT_MAX) + 1;
    }
    if (negative)
        n = -n;
    return int(std::clamp<qint64>(n, INT_MIN, INT_MAX));
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file) {
    if (file.isEmpty() || section.isEmpty() || QFileInfo(file).isDir())
        return false;
    // One read-change-write at a time, across threads and program instances; the file is read
    // afresh under the lock, so no other writer's change is lost.
    WriteLock lock(file);
    std::shared_ptr<const Parsed> p;
    if (QFileInfo::exists(file)) {
        p = ReadParsed(file);
        if (!p)
            return false; // a folder or unreadable file: never replace it
    } else {
        p = std::make_shared<Parsed>();
    }
    // Only the written line changes; every other line keeps its text and its line end.
    QString text = p->text;
    const auto& lines = p->lines;
    const QString pairText = key + u'=' + value;
    const int s = FindSection(*p, section);
    auto startOf = [&](size_t i) { return i < lines.size() ? lines[i].begin : text.size(); };
    if (key.isNull()) {
        if (s < 0)
            return true;
        size_t end = size_t(s) + 1;
        while (end < lines.size() && lines[end].kind != Line::Section)
            ++end;
        text.remove(lines[size_t(s)].begin, startOf(end) - lines[size_t(s)].begin);
    } else if (s < 0) {
        if (value.isNull())
            return true;
        QString add;
        if (!lines.empty()) {
            if (lines.back().next == lines.back().end)
                add += p->eol; // end the last line first
            if (!p->Blank(lines.size() - 1))
                add += p->eol;
        }
        add += u'[' + section + u']' + p->eol + pairText + p->eol;
        text += add;
    } else {
        const int k = FindKey(*p, s, key);
        if (k >= 0) {
            const Line& l = lines[size_t(k)];
            if (value.isNull())
                text.remove(l.begin, l.next - l.begin);
            else
                text.replace(l.begin, l.end - l.begin, pairText);
        } else if (!value.isNull()) {
            // after the section's last non-blank line
            size_t last = size_t(s);
            for (size_t i = size_t(s) + 1; i < lines.size() && lines[i].kind != Line::Section; ++i)
                if (!p->Blank(i))
                    last = i;
            const Line& l = lines[last];
            const bool ended = l.next > l.end;
            text.insert(l.next, (ended ? QString() : p->eol) + pairText + p->eol);
        }
    }
    // A value the file's 8-bit encoding cannot hold turns the file into UTF-8: every
    // character is kept, only the bytes of the other lines change.
    TextFile::Encoding encoding = p->encoding;
    if (!TextFile::CanEncode(text, encoding))
        encoding = TextFile::Encoding::Utf8;
    QString why;
    if (!TextFile::Write(file, text, encoding, &why)) {
        qWarning().noquote() << "Cannot write" << file << "-" << why;
        return false;
    }
    QMutexLocker cacheLock(&g_cacheLock);
    g_cache.remove(file);
    return true;
}

std::vector<std::pair<QString, QString>> GetPrivateProfileSection(const QString& section,
                                                                  const QString& file) {
    std::vector<std::pair<QString, QString>> out;
    auto p = Load(file);
    if (!p)
        return out;
    const int s = FindSection(*p, section);
    if (s < 0)
        return out;
    for (size_t i = size_t(s) + 1; i < p->lines.size() && p->lines[i].kind != Line::Section; ++i)
        if (p->lines[i].kind == Line::Pair)
            out.emplace_back(p->lines[i].name, p->lines[i].value);
    return out;
}

QStringList GetPrivateProfileSectionNames(const QString& file) {
    QStringList out;
    if (auto p = Load(file))
        for (const Line& l : p->lines)
            if (l.kind == Line::Section)
                out << l.name;
    return out;
}

void FlushPrivateProfileCache() {
    QMutexLocker lock(&g_cacheLock);
    g_cache.clear();
}

} // namespace platform
