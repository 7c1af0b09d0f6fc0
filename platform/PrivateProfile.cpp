#include "platform/PrivateProfile.h"

#include "platform/TextFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace detail {

// Section and key names compare without regard to case, one UTF-16 unit at a time.
inline char16_t Folded(QChar c) noexcept {
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u | 0x20) : u;
    return c.toCaseFolded().unicode();
}

bool SameFolded(QStringView a, QStringView b) noexcept {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Folded(a[i]) != Folded(b[i]))
            return false;
    return true;
}

// A section name (section -1) or a key of the section with that ordinal, as the index holds
// them: views into ParsedProfile::text.
struct FoldedName {
    int section = -1;
    QStringView name;
    friend bool operator==(const FoldedName& a, const FoldedName& b) noexcept {
        return a.section == b.section && SameFolded(a.name, b.name);
    }
    friend size_t qHash(const FoldedName& k, size_t seed) noexcept {
        size_t h = seed ^ size_t(k.section + 1) * 0x9E3779B97F4A7C15ull;
        for (QChar c : k.name)
            h = (h ^ Folded(c)) * 1099511628211ull;
        return h;
    }
};

// One line of ParsedProfile::text, as offsets into it (a file holds fewer than 2^31 letters).
struct Line {
    enum Kind : qint8 { Other, Section, Pair } kind = Other;
    int begin = 0; // its line end excluded
    int end = 0;
    int next = 0;                 // where the following line begins (end when there is no line end)
    int nameAt = 0, nameSize = 0; // section name or key, trimmed
    int valueAt = 0, valueSize = 0; // pair value, trimmed and unquoted
};

struct ParsedProfile {
    TextFile::Encoding encoding = TextFile::Encoding::Utf8;
    QString text; // never changed after parsing: the lines and the index point into it
    QString eol = QStringLiteral("\r\n"); // for the lines a write adds
    std::vector<Line> lines;
    // The first section of each name. A key is looked for among the lines of its section, or,
    // in a long section, in the index.
    struct Section {
        int line = -1; // the section's own line
        int end = 0;   // the line after its last
        int pairs = 0;
    };
    static constexpr int kScannedPairs = 32;
    std::vector<Section> sections;
    QHash<FoldedName, int> index; // section names to sections, keys of long sections to lines
    // What the file was when it was read: its status, and its bytes while not settled.
    QByteArray bytes;
    struct stat status {};
    // Read long enough after its last change that a later change cannot share its status.
    mutable std::atomic<bool> settled = false;

    QStringView Name(const Line& l) const { return QStringView(text).sliced(l.nameAt, l.nameSize); }
    QStringView Value(const Line& l) const {
        return QStringView(text).sliced(l.valueAt, l.valueSize);
    }
    bool Blank(size_t i) const {
        return QStringView(text)
            .sliced(lines[i].begin, lines[i].end - lines[i].begin)
            .trimmed()
            .isEmpty();
    }
    // Line of the first section of that name, or -1.
    int FindSection(QStringView section) const {
        const int s = index.value({-1, section}, -1);
        return s < 0 ? -1 : sections[size_t(s)].line;
    }
    // Line of the first pair of that key in the first section of that name, or -1.
    int FindKey(QStringView section, QStringView key) const {
        const int s = index.value({-1, section}, -1);
        if (s < 0)
            return -1;
        const Section& sec = sections[size_t(s)];
        if (sec.pairs > kScannedPairs)
            return index.value({s, key}, -1);
        for (int i = sec.line + 1; i < sec.end; ++i)
            if (lines[size_t(i)].kind == Line::Pair && SameFolded(Name(lines[size_t(i)]), key))
                return i;
        return -1;
    }
    // Done with the section last added: a long one gets its keys indexed.
    void CloseSection() {
        if (sections.empty() || sections.back().end > 0)
            return;
        Section& sec = sections.back();
        sec.end = int(lines.size());
        if (sec.pairs <= kScannedPairs)
            return;
        const int ordinal = int(sections.size()) - 1;
        for (int i = sec.line + 1; i < sec.end; ++i)
            if (lines[size_t(i)].kind == Line::Pair &&
                !index.contains({ordinal, Name(lines[size_t(i)])}))
                index.insert({ordinal, Name(lines[size_t(i)])}, i);
    }
};

} // namespace detail

namespace {

using detail::Line;
using Parsed = detail::ParsedProfile;

QStringView Unquote(QStringView v) {
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"')
        return v.sliced(1, v.size() - 2);
    return v;
}

std::shared_ptr<Parsed> ParseText(QString text) {
    auto p = std::make_shared<Parsed>();
    if (!text.contains(QLatin1String("\r\n")) && text.contains(u'\n'))
        p->eol = QStringLiteral("\n");
    p->text = std::move(text);
    // Lines are kept as int offsets: text past 2^31 letters is not read.
    const QStringView t = QStringView(p->text).first(std::min<qsizetype>(p->text.size(), INT_MAX));
    p->lines.reserve(size_t(t.count(u'\n') + 1));
    auto offset = [&](QStringView part) { return part.isNull() ? 0 : int(part.data() - t.data()); };
    for (qsizetype at = 0; at < t.size();) {
        const qsizetype nl = t.indexOf(u'\n', at);
        const qsizetype next = nl < 0 ? t.size() : nl + 1;
        qsizetype end = nl < 0 ? t.size() : nl;
        if (end > at && t[end - 1] == u'\r')
            --end;
        Line l;
        l.begin = int(at);
        l.end = int(end);
        l.next = int(next);
        at = next;
        const QStringView line = t.sliced(l.begin, l.end - l.begin).trimmed();
        QStringView name, value;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                l.kind = Line::Section;
                name = line.sliced(1, close - 1).trimmed();
            }
        } else if (!line.isEmpty() && !line.startsWith(u';')) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0) {
                l.kind = Line::Pair;
                name = line.left(eq).trimmed();
                value = Unquote(line.sliced(eq + 1).trimmed());
                l.valueAt = offset(value);
                l.valueSize = int(value.size());
            }
        }
        l.nameAt = offset(name);
        l.nameSize = int(name.size());
        if (l.kind == Line::Section) {
            p->CloseSection();
            if (!p->index.contains({-1, name})) { // keys of a repeated section are never read
                p->index.insert({-1, name}, int(p->sections.size()));
                p->sections.push_back({int(p->lines.size()), 0, 0});
            }
        } else if (l.kind == Line::Pair && !p->sections.empty() && p->sections.back().end == 0) {
            ++p->sections.back().pairs;
        }
        p->lines.push_back(l);
    }
    p->CloseSection();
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
    // A stamp in the future (a file unpacked on a machine with another clock) never settles
    // by waiting; any change to it would stamp the present, which differs from it.
    return now.tv_sec - last > 3 || last > now.tv_sec + 3;
}

std::shared_ptr<Parsed> Parse(QByteArray bytes, const struct stat& st) {
    TextFile::Encoding encoding;
    auto p = ParseText(TextFile::Decode(bytes, encoding));
    p->encoding = encoding;
    p->status = st;
    p->settled = Settled(st);
    if (!p->settled) // kept to compare with while the status alone cannot tell
        p->bytes = std::move(bytes);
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
    if (cached && !cached->settled && SameStatus(cached->status, st) && cached->bytes == bytes) {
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

// Held by a writer: a process-wide mutex, and an advisory lock on the hidden file
// ".<name>.lock" beside the file, which other instances of the program take too. Without a
// lock file (a folder that cannot be written) the write itself fails, so the lock is only best
// effort there.
class WriteLock {
public:
    explicit WriteLock(const QString& file) : m_locker(&s_lock) {
        const QFileInfo info(file);
        const QString lockFile =
            info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
        m_fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

PrivateProfileFile::PrivateProfileFile(const QString& file) : m_parsed(Load(file)) {}

QString PrivateProfileFile::GetString(const QString& section, const QString& key,
                                      const QString& def, int bufChars) const {
    QString result = def;
    if (m_parsed)
        if (const int k = m_parsed->FindKey(section, key); k >= 0)
            result = m_parsed->Value(m_parsed->lines[size_t(k)]).toString();
    if (bufChars > 0 && result.size() > bufChars - 1) {
        result.truncate(bufChars - 1);
        // never leave half a surrogate pair behind
        if (!result.isEmpty() && result.back().isHighSurrogate())
            result.chop(1);
    }
    return result;
}

int PrivateProfileFile::GetInt(const QString& section, const QString& key, int def) const {
    const int k = m_parsed ? m_parsed->FindKey(section, key) : -1;
    if (k < 0)
        return def;
    const QStringView v = m_parsed->Value(m_parsed->lines[size_t(k)]);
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

bool PrivateProfileFile::HasSection(const QString& section) const {
    return m_parsed && m_parsed->FindSection(section) >= 0;
}

std::vector<std::pair<QString, QString>>
PrivateProfileFile::GetSection(const QString& section) const {
    std::vector<std::pair<QString, QString>> out;
    const int s = m_parsed ? m_parsed->FindSection(section) : -1;
    if (s < 0)
        return out;
    const auto& lines = m_parsed->lines;
    for (size_t i = size_t(s) + 1; i < lines.size() && lines[i].kind != Line::Section; ++i)
        if (lines[i].kind == Line::Pair)
            out.emplace_back(m_parsed->Name(lines[i]).toString(),
                             m_parsed->Value(lines[i]).toString());
    return out;
}

QStringList PrivateProfileFile::GetSectionNames() const {
    QStringList out;
    if (m_parsed)
        for (const Line& l : m_parsed->lines)
            if (l.kind == Line::Section)
                out << m_parsed->Name(l).toString();
    return out;
}

QString GetPrivateProfileString(const QString& section, const QString& key, const QString& def,
                                const QString& file, int bufChars) {
    return PrivateProfileFile(file).GetString(section, key, def, bufChars);
}

int GetPrivateProfileInt(const QString& section, const QString& key, int def, const QString& file) {
    return PrivateProfileFile(file).GetInt(section, key, def);
}

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& file, QString* error) {
    auto fail = [&](const QString& why) {
        qWarning().noquote() << "Cannot write" << file << "-" << why;
        if (error)
            *error = why;
        return false;
    };
    if (file.isEmpty() || section.isEmpty())
        return fail(QStringLiteral("no file or section"));
    if (const QString problem = TextFile::WriteProblem(file); !problem.isEmpty())
        return fail(problem);
    // One read-change-write at a time, across threads and program instances; the file is read
    // afresh under the lock, so no other writer's change is lost.
    WriteLock lock(file);
    std::shared_ptr<const Parsed> p;
    if (QFileInfo::exists(file)) {
        p = ReadParsed(file);
        if (!p) // no regular file or unreadable: never replace it
            return fail(QStringLiteral("%1 cannot be read").arg(file));
    } else {
        p = std::make_shared<Parsed>();
    }
    // Only the written line changes; every other line keeps its text and its line end.
    QString text = p->text;
    const auto& lines = p->lines;
    const QString pairText = key + u'=' + value;
    const int s = p->FindSection(section);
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
        const int k = p->FindKey(section, key);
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
    if (QString why; !TextFile::Write(file, text, encoding, &why))
        return fail(why);
    QMutexLocker cacheLock(&g_cacheLock);
    g_cache.remove(file);
    return true;
}

std::vector<std::pair<QString, QString>> GetPrivateProfileSection(const QString& section,
                                                                  const QString& file) {
    return PrivateProfileFile(file).GetSection(section);
}

QStringList GetPrivateProfileSectionNames(const QString& file) {
    return PrivateProfileFile(file).GetSectionNames();
}

void FlushPrivateProfileCache() {
    QMutexLocker lock(&g_cacheLock);
    g_cache.clear();
}

} // namespace platform
