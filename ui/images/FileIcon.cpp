#include "ui/images/FileIcon.h"
#include "ui/images/Images.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QStyle>

QIcon GetFileIcon(const QString& name, bool folder, bool open) {
    // The desktop's icon theme first; without one (no theme plugin, a bare X server) the
    // program's own pictures.
    if (folder)
        return QIcon::fromTheme(open ? QStringLiteral("folder-open") : QStringLiteral("folder"),
                                QApplication::style()->standardIcon(open ? QStyle::SP_DirOpenIcon
                                                                         : QStyle::SP_DirIcon));
    // Judged by the extension alone, from a short table: loading the whole MIME database would
    // cost more than the rest of the start-up.
    static const QSet<QString> audio = {"mp3",  "wav", "wma", "aac", "ac3", "ogg",
                                        "flac", "m4a", "amr", "mp2", "ra",  "mka"};
    static QHash<QString, QIcon> cache;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (auto it = cache.constFind(ext); it != cache.cend())
        return it.value();
    const bool isAudio = audio.contains(ext);
    QIcon icon = QIcon::fromTheme(
        isAudio ? QStringLiteral("audio-x-generic") : QStringLiteral("video-x-generic"),
        Images::SmallIcon(isAudio ? Images::kImgFileAudio : Images::kImgFileVideo));
    cache.insert(ext, icon);
    return icon;
}
