#include "engine/OutputNaming.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"
#include "platform/MessageBox.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Any file, folder or dangling link of that name counts as taken.
bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString FailureText(const QString& folder) {
    return SubstituteText(QStringLiteral("Create  outPut file path %s Failed!"), {folder});
}
} // namespace

SplitPathParts SplitPath(const QString& path) {
    SplitPathParts p;
    const qsizetype slash = path.lastIndexOf(u'/');
    p.folder = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    const qsizetype dot = file.lastIndexOf(u'.');
    if (dot >= 0) {
        p.name = file.left(dot);
        p.ext = file.mid(dot);
    } else {
        p.name = file;
    }
    return p;
}

QString GetFileExtension(const QString& path) {
    const SplitPathParts p = SplitPath(path);
    return p.ext.isEmpty() ? QString() : p.ext.mid(1);
}

namespace {
// Makes every missing level of folder; after a failure, empty with the level that failed (empty
// when folder names none) and why.
QString MakeLevels(const QString& folder, QString* failedLevel, QString* reason) {
    auto fail = [&](const QString& level, const QString& why) {
        *failedLevel = level;
        *reason = why;
        return QString();
    };
    QStringList levels;
    SplitString(folder, levels, QStringLiteral("/"), false);
    // an absolute path keeps its root; a trailing separator gives an empty last level
    QString current = folder.startsWith(u'/') ? QStringLiteral("/") : QString();
    bool first = true;
    for (const QString& level : levels) {
        if (level.isEmpty())
            continue;
        if (!first && !current.endsWith(u'/'))
            current += u'/';
        current += level;
        first = false;
        if (!Exists(current) && ::mkdir(QFile::encodeName(current).constData(), 0777) != 0 &&
            errno != EEXIST)
            return fail(current, CreationError(current, errno));
        if (!QFileInfo(current).isDir()) // a file stands where a folder must be
            return fail(current, qt_error_string(ENOTDIR));
    }
    if (first) // nothing but separators or blanks
        return current == QLatin1String("/") ? current
                                             : fail(QString(), LangText(QStringLiteral("@525")));
    if (levels.last().isEmpty())
        current += u'/';
    return current;
}

// The characters FAT and NTFS do not take in a name.
bool RefusedOnSomeFileSystems(QChar c) {
    return c.unicode() < 0x20 || QStringView(u"\"*:<>?\\|").contains(c);
}
} // namespace

QString RefusedNameCharacters(const QString& path, int err) {
    // FAT refuses them with EINVAL, or through FUSE with EPERM.
    if (err != EINVAL && err != EPERM)
        return {};
    const QFileInfo info(path);
    QString plain = info.fileName();
    QStringList refused;
    for (QChar& c : plain) {
        if (!RefusedOnSomeFileSystems(c))
            continue;
        const QString shown = c.unicode() < 0x20
                                  ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                                  : (c == u'"' ? QStringLiteral("'\"'") : u'"' + QString(c) + u'"');
        if (!refused.contains(shown))
            refused << shown;
        c = u'_';
    }
    if (refused.isEmpty())
        return {};
    // They were the cause when the folder takes the name without them.
    const QByteArray probe = QFile::encodeName(info.path() + u'/' + plain);
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno == EEXIST ? refused.join(u' ') : QString();
    ::close(fd);
    ::unlink(probe.constData());
    return refused.join(u' ');
}

QString CreationError(const QString& path, int err) {
    const QString refused = RefusedNameCharacters(path, err);
    return refused.isEmpty() ? qt_error_string(err)
                             : SubstituteText(LangText(QStringLiteral("@524")), {refused});
}

QString MakeFolderPath(const QString& folder, QString* why) {
    QString level, reason;
    const QString made = MakeLevels(folder, &level, &reason);
    if (made.isEmpty() && why)
        *why = level.isEmpty() ? reason : QStringLiteral("%1: %2").arg(level, reason);
    return made;
}

QString CreateFolderPath(const QString& folder, Failure* failure) {
    QString level, reason;
    const QString made = MakeLevels(folder, &level, &reason);
    *failure = {};
    if (made.isEmpty()) {
        QString text = FailureText(folder);
        if (!level.isEmpty()) // with nothing named the message says it all
            text += u'\n' + SubstituteText(LangText(QStringLiteral("@523")), {level, reason});
        *failure = {text, platform::MB_ICONERROR};
    }
    return made;
}

QString FitFileName(const QString& folder, const QString& name, const QString& tail) {
    const long max =
        ::pathconf(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData(),
                   _PC_NAME_MAX);
    const qsizetype limit = max > 0 ? max : 255;
    const qsizetype tailBytes = QFile::encodeName(tail).size();
    if (tailBytes >= limit)
        return name;
    QString fitted = name;
    while (QFile::encodeName(fitted).size() + tailBytes > limit) {
        // Whole characters only: never half of a surrogate pair.
        const qsizetype cut = fitted.size() >= 2 && fitted.back().isLowSurrogate() &&
                                      fitted.at(fitted.size() - 2).isHighSurrogate()
                                  ? 2
                                  : 1;
        fitted.chop(cut);
    }
    return fitted;
}

QString MakeUniqueFileName(const QString& path) {
    const SplitPathParts p = SplitPath(path);
    // A name the folder cannot hold is cut to fit, its extension kept: a 255-byte source name
    // gives a longer output name when the extension grows.
    const QString first = p.drive + p.folder + FitFileName(p.folder, p.name, p.ext) + p.ext;
    if (!Exists(first))
        return first;
    for (quint64 n = 0;; ++n) {
        const QString tail = u'_' + QString::number(n) + p.ext;
        const QString candidate = p.drive + p.folder + FitFileName(p.folder, p.name, tail) + tail;
        if (!Exists(candidate))
            return candidate;
    }
}
