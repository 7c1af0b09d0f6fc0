#include "ui/FileIcon.h"

#include <QHash>
#include <QMimeDatabase>

QIcon GetFileIcon(const QString& name, bool folder, bool open) {
    if (folder)
        return QIcon::fromTheme(open ? QStringLiteral("folder-open") : QStringLiteral("folder"));
    // One look-up per extension: adding thousands of files asks the database a few times only.
    static QHash<QString, QIcon> cache;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (auto it = cache.constFind(ext); it != cache.cend())
        return it.value();
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    cache.insert(ext, icon);
    return icon;
}
