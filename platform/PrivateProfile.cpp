#include "platform/PrivateProfile.h"

#include "platform/TextFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>
#include <sys/stat.h>

namespace platform {
namespace {

struct Line {
    enum Kind { Other, Section, Pair } kind = Other;
    QString raw;
    QString name;  // section name or key, trimmed
    QString value; // pair value, trimmed and unquoted
};

struct Parsed {
    TextFile::Encoding encoding = TextFile::Encoding::Utf8;
    bool crlf = true;
    std::vector<Line> lines;
    // stat identity of the file this was parsed from
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
};

QString Unquote(const QString& v) {
    if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"')
        return v.mid(1, v.size() - 2);
    return v;
}

std::shared_ptr<Parsed> ParseText(const QString& text) {
    auto p = std::make_shared<Parsed>();
    p->crlf = text.contains(QLatin1String("\r\n")) || !text.contains(u'\n');
    const QStringList rows = text.split(u'\n');
    for (int i = 0; i < rows.size(); ++i) {
        QString raw = rows[i];
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        if (i == rows.size() - 1 && raw.isEmpty())
            break; // the newline that ends the last line
        Line l;
        l.raw = raw;
        const QString t = raw.trimmed();
        if (t.startsWith(u'[')) {
            const int close = t.indexOf(u']');
            if (close > 0) {
                l.kind = Line::Section;
                l.name = t.mid(1, close - 1).trimmed();
            }
        } else if (!t.isEmpty() && !t.startsWith(u';')) {
            const int eq = t.indexOf(u'=');
            if (eq > 0) {
                l.kind = Line::Pair;
                l.name = t.left(eq).trimmed();
                l.value = Unquote(t.mid(eq + 1).trimmed());
            }
        }
        p->lines.push_back(std::move(l));
    }
    return p;
}

bool StatFile(const QString& file, struct stat& st) {
    const QByteArray native = QFile::encodeName(file);
    return ::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QMutex g_cacheLock;
QHash<QString, std::shared_ptr<Parsed>> g_cache;

// The parsed file, from the cache while its size, inode and time stamp are unchanged.
// Null when the file is missing or is no regular file.
std::shared_ptr<const Parsed> Load(const QString& file) {
    if (file.isEmpty())
        return nullptr;
    struct stat st {};
    if (!StatFile(file, st))
        return nullptr;
    {
        QMutexLocker lock(&g_cacheLock);
        auto it = g_cache.constFind(file);
        if (it != g_cache.cend()) {
            const Parsed& c = **it;
            if (c.dev == st.st_dev && c.ino == st.st_ino && c.size == st.st_size &&
                c.mtime.tv_sec == st.st_mtim.tv_sec && c.mtime.tv_nsec == st.st_mtim.tv_nsec)
                return *it;
        }
    }
    TextFile::Encoding enc;
    QString text;
    if (!TextFile::Read(file, text, enc))
        return nullptr;
    auto p = ParseText(text);
    p->encoding = enc;
    p->dev = st.st_dev;
    p->ino = st.st_ino;
    p->size = st.st_size;
    p->mtime = st.st_mtim;
    QMutexLocker lock(&g_cacheLock);
    if (g_cache.size() > 256)
        g_cache.clear();
    g_cache.insert(file, p);
    return p;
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
    if (file.isEmpty() || section.isEmpty())
        return false;
    std::shared_ptr<Parsed> p;
    if (QFileInfo::exists(file)) {
        auto loaded = Load(file);
        if (!loaded)
            return false; // a folder or unreadable file: never replace it
        p = std::make_shared<Parsed>(*loaded);
    } else {
        p = std::make_shared<Parsed>();
    }
    auto& lines = p->lines;
    const QString pairText = key + u'=' + value;
    int s = FindSection(*p, section);
    if (key.isNull()) {
        if (s < 0)
            return true;
        size_t end = size_t(s) + 1;
        while (end < lines.size() && lines[end].kind != Line::Section)
            ++end;
        lines.erase(lines.begin() + s, lines.begin() + long(end));
    } else if (s < 0) {
        if (value.isNull())
            return true;
        if (!lines.empty() && !lines.back().raw.trimmed().isEmpty())
            lines.push_back(Line{Line::Other, QString(), {}, {}});
        lines.push_back(Line{Line::Section, u'[' + section + u']', section, {}});
        lines.push_back(Line{Line::Pair, pairText, key, value});
    } else {
        const int k = FindKey(*p, s, key);
        if (k >= 0) {
            if (value.isNull())
                lines.erase(lines.begin() + k);
            else
                lines[size_t(k)] = Line{Line::Pair, pairText, key, value};
        } else if (!value.isNull()) {
            // after the section's last non-blank line
            size_t end = size_t(s) + 1;
            size_t insertAt = end;
            while (end < lines.size() && lines[end].kind != Line::Section) {
                if (!lines[end].raw.trimmed().isEmpty())
                    insertAt = end + 1;
                ++end;
            }
            lines.insert(lines.begin() + long(insertAt), Line{Line::Pair, pairText, key, value});
        }
    }
    QString text;
    const QString eol = p->crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    for (const Line& l : lines) {
        text += l.raw;
        text += eol;
    }
    QString why;
    if (!TextFile::Write(file, text, p->encoding, &why)) {
        qWarning().noquote() << "Cannot write" << file << "-" << why;
        return false;
    }
    QMutexLocker lock(&g_cacheLock);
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
