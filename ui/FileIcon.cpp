#include "ui/FileIcon.h"

#include <QHash>
#include <QSet>

QIcon GetFileIcon(const QString& name, bool folder, bool open) {
    if (folder)
        return QIcon::fromTheme(open ? QStringLiteral("folder-open") : QStringLiteral("folder"));
    // Judged by the extension alone, from a short table: loading the whole MIME database would
    // cost more than the rest of the start-up.
    static const QSet<QString> audio = {"mp3",  "wav", "wma", "aac", "ac3", "ogg",
                                        "flac", "m4a", "amr", "mp2", "ra",  "mka"};
    static QHash<QString, QIcon> cache;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (auto it = cache.constFind(ext); it != cache.cend())
        return it.value();
    const QString theme =
        audio.contains(ext) ? QStringLiteral("audio-x-generic") : QStringLiteral("video-x-generic");
    QIcon icon = QIcon::fromTheme(theme);
    cache.insert(ext, icon);
    return icon;
}
