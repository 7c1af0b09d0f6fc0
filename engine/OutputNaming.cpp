#include "engine/OutputNaming.h"

#include "app/TextHelpers.h"
#include "platform/MessageBox.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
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

QString MakeFolderPath(const QString& folder, QString* why) {
    auto fail = [why](const QString& level, int err) {
        if (why)
            *why = level.isEmpty() ? QStringLiteral("no folder is named")
                                   : QStringLiteral("%1: %2").arg(
                                         level, QString::fromLocal8Bit(std::strerror(err)));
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
            return fail(current, errno);
        if (!QFileInfo(current).isDir()) // a file stands where a folder must be
            return fail(current, ENOTDIR);
    }
    if (first) // nothing but separators or blanks
        return current == QLatin1String("/") ? current : fail(QString(), 0);
    if (levels.last().isEmpty())
        current += u'/';
    return current;
}

QString CreateFolderPath(const QString& folder, Failure* failure) {
    const QString made = MakeFolderPath(folder, nullptr);
    *failure = made.isEmpty() ? Failure{FailureText(folder), platform::MB_ICONERROR} : Failure{};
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
