#include "ui/images/Images.h"

#include "platform/Folders.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <algorithm>
#include <vector>

namespace Images {
namespace {

enum class Glyph {
    App,
    Preview,
    Add,
    Delete,
    Property,
    TaskInfo,
    Exit,
    ConvertSelected,
    ConvertAll,
    StopConvert,
    Play,
    Pause,
    Stop,
    SetStart,
    SetStop,
    FileVideo,
    FileAudio,
};

struct Entry {
    int id;
    const char* file;
    int width;
    int height;
    Glyph glyph;
    bool hot;
};

constexpr Entry kEntries[] = {
    {kIconApp, "app.svg", 32, 32, Glyph::App, false},
    {kBmpPreview, "preview.svg", 160, 120, Glyph::Preview, false},
    {kImgAddFile, "add_file.svg", 48, 47, Glyph::Add, false},
    {kImgAddFileHot, "add_file_hot.svg", 48, 47, Glyph::Add, true},
    {kImgDelete, "delete.svg", 48, 48, Glyph::Delete, false},
    {kImgDeleteHot, "delete_hot.svg", 48, 48, Glyph::Delete, true},
    {kImgProperty, "property.svg", 48, 48, Glyph::Property, false},
    {kImgPropertyHot, "property_hot.svg", 48, 48, Glyph::Property, true},
    {kImgTaskInfo, "task_info.svg", 48, 48, Glyph::TaskInfo, false},
    {kImgTaskInfoHot, "task_info_hot.svg", 48, 48, Glyph::TaskInfo, true},
    {kImgExit, "exit.svg", 48, 48, Glyph::Exit, false},
    {kImgExitHot, "exit_hot.svg", 48, 48, Glyph::Exit, true},
    {kImgConvertSelected, "convert_selected.svg", 88, 72, Glyph::ConvertSelected, false},
    {kImgConvertSelectedHot, "convert_selected_hot.svg", 88, 72, Glyph::ConvertSelected, true},
    {kImgConvertAll, "convert_all.svg", 88, 72, Glyph::ConvertAll, false},
    {kImgConvertAllHot, "convert_all_hot.svg", 88, 72, Glyph::ConvertAll, true},
    {kImgStopConvert, "stop_convert.svg", 88, 72, Glyph::StopConvert, false},
    {kImgStopConvertHot, "stop_convert_hot.svg", 88, 72, Glyph::StopConvert, true},
    {kImgPlay, "play.svg", 11, 11, Glyph::Play, false},
    {kImgPlayHot, "play_hot.svg", 11, 11, Glyph::Play, true},
    {kImgPause, "pause.svg", 8, 9, Glyph::Pause, false},
    {kImgPauseHot, "pause_hot.svg", 8, 9, Glyph::Pause, true},
    {kImgStop, "stop.svg", 8, 9, Glyph::Stop, false},
    {kImgStopHot, "stop_hot.svg", 8, 9, Glyph::Stop, true},
    {kImgSetStart, "set_start.svg", 11, 11, Glyph::SetStart, false},
    {kImgSetStartHot, "set_start_hot.svg", 11, 11, Glyph::SetStart, true},
    {kImgSetStop, "set_stop.svg", 11, 11, Glyph::SetStop, false},
    {kImgSetStopHot, "set_stop_hot.svg", 11, 11, Glyph::SetStop, true},
    {kImgFileVideo, "file_video.svg", 16, 16, Glyph::FileVideo, false},
    {kImgFileAudio, "file_audio.svg", 16, 16, Glyph::FileAudio, false},
};

constexpr int kWindowIconSides[] = {16, 22, 24, 32, 48, 64, 128, 256};

const Entry* Find(int id) {
    for (const Entry& e : kEntries)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The colours of the stand-ins, a little lighter for the hover images.
struct FallbackColors {
    QColor green, red, blue, slate;
    explicit FallbackColors(bool hot)
        : green(hot ? QColor(0x36, 0xb8, 0x6a) : QColor(0x2e, 0x9e, 0x5b)),
          red(hot ? QColor(0xec, 0x5a, 0x4e) : QColor(0xd0, 0x45, 0x3a)),
          blue(hot ? QColor(0x3e, 0x8a, 0xe0) : QColor(0x2f, 0x6f, 0xb5)),
          slate(hot ? QColor(0x5f, 0x75, 0x94) : QColor(0x4a, 0x5a, 0x70)) {}
};

// The shapes of the stand-ins, on the 100 x 100 grid. A triangle pointing right (Play,
// Convert).
void DrawTriangle(QPainter& p, const QColor& c) {
    QPainterPath path;
    path.moveTo(20, 10);
    path.lineTo(90, 50);
    path.lineTo(20, 90);
    path.closeSubpath();
    p.fillPath(path, c);
}

// A plus (Add) or a cross (Delete) in a disc.
void DrawSign(QPainter& p, const QColor& c, bool plus) {
    p.setBrush(c);
    p.drawEllipse(QRectF(10, 10, 80, 80));
    p.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap));
    if (plus) {
        p.drawLine(QPointF(50, 28), QPointF(50, 72));
        p.drawLine(QPointF(28, 50), QPointF(72, 50));
    } else {
        p.drawLine(QPointF(32, 32), QPointF(68, 68));
        p.drawLine(QPointF(68, 32), QPointF(32, 68));
    }
}

// An "i" in a disc (Property, Task Info).
void DrawInfo(QPainter& p, const QColor& c) {
    p.setBrush(c);
    p.drawEllipse(QRectF(10, 10, 80, 80));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(43, 24, 14, 14));
    p.drawRoundedRect(QRectF(43, 44, 14, 34), 6, 6);
}

// A power sign (Exit).
void DrawPower(QPainter& p, const QColor& c) {
    p.setBrush(c);
    p.drawEllipse(QRectF(6, 6, 88, 88));
    p.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(28, 30, 44, 44), 120 * 16, 300 * 16);
    p.drawLine(QPointF(50, 22), QPointF(50, 50));
}

// A bar and an arrow pointing away from it (Set Start, Set Stop).
void DrawTrimMark(QPainter& p, const QColor& c, bool start) {
    p.setBrush(c);
    p.drawRect(QRectF(start ? 8 : 77, 10, 15, 80));
    QPainterPath path;
    path.moveTo(start ? 35 : 65, 22);
    path.lineTo(start ? 90 : 10, 50);
    path.lineTo(start ? 35 : 65, 78);
    path.closeSubpath();
    p.fillPath(path, c);
}

// A sheet with a picture or a note on it (the list's file icons).
void DrawFile(QPainter& p, const FallbackColors& c, bool video) {
    p.setPen(QPen(c.slate, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(18, 4, 64, 92));
    p.setPen(Qt::NoPen);
    if (video) {
        p.setBrush(c.blue);
        p.drawRect(QRectF(28, 40, 44, 40));
    } else {
        p.setBrush(c.green);
        p.drawEllipse(QRectF(30, 60, 26, 22));
        p.drawRect(QRectF(48, 30, 8, 42));
    }
}

// The stand-in when a file is missing or broken: the same idea in plain shapes, drawn on a
// 100 x 100 grid centred in the image.
void DrawFallback(QPainter& p, const QSize& size, Glyph glyph, bool hot) {
    const FallbackColors c(hot);
    const qreal side = std::min(size.width(), size.height());
    p.setRenderHint(QPainter::Antialiasing);
    p.translate((size.width() - side) / 2.0, (size.height() - side) / 2.0);
    p.scale(side / 100.0, side / 100.0);
    p.setPen(Qt::NoPen);

    switch (glyph) {
    case Glyph::App:
    case Glyph::Preview:
        p.setBrush(c.blue);
        p.drawRoundedRect(QRectF(4, 4, 92, 92), 18, 18);
        DrawTriangle(p, Qt::white);
        break;
    case Glyph::Add:
    case Glyph::Delete:
        DrawSign(p, glyph == Glyph::Add ? c.green : c.red, glyph == Glyph::Add);
        break;
    case Glyph::Property:
    case Glyph::TaskInfo:
        DrawInfo(p, glyph == Glyph::Property ? c.blue : QColor(0xe5, 0x8a, 0x1f));
        break;
    case Glyph::Exit:
        DrawPower(p, hot ? c.red : c.slate);
        break;
    case Glyph::ConvertSelected:
    case Glyph::ConvertAll:
    case Glyph::Play:
        DrawTriangle(p, c.green);
        break;
    case Glyph::StopConvert:
    case Glyph::Stop:
        p.setBrush(c.red);
        p.drawRect(QRectF(15, 15, 70, 70));
        break;
    case Glyph::Pause:
        p.setBrush(c.slate);
        p.drawRect(QRectF(15, 10, 25, 80));
        p.drawRect(QRectF(60, 10, 25, 80));
        break;
    case Glyph::SetStart:
    case Glyph::SetStop:
        DrawTrimMark(p, c.blue, glyph == Glyph::SetStart);
        break;
    case Glyph::FileVideo:
    case Glyph::FileAudio:
        DrawFile(p, c, glyph == Glyph::FileVideo);
        break;
    }
}

} // namespace

QList<int> AllImageIds() {
    QList<int> ids;
    for (const Entry& e : kEntries)
        ids.append(e.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString FileName(int id) {
    const Entry* e = Find(id);
    return e ? QString::fromLatin1(e->file) : QString();
}

QString FilePath(int id) {
    const QString name = FileName(id);
    return name.isEmpty() ? QString()
                          : platform::Folders::ProgramFolder() + QStringLiteral("images/") + name;
}

QSize DefaultSize(int id) {
    const Entry* e = Find(id);
    return e ? QSize(e->width, e->height) : QSize();
}

QImage RenderImage(int id, QSize size, qreal dpr, bool* fromFile) {
    const Entry* e = Find(id);
    if (size.isEmpty())
        size = e ? QSize(e->width, e->height) : QSize(16, 16);
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(dpr);
    QPainter painter(&image);

    bool drawn = false;
    const QString path = FilePath(id);
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QSvgRenderer svg(path);
        if (svg.isValid()) {
            // Keep the drawing's proportions when the size asked for has others.
            QSizeF box = svg.viewBoxF().size();
            if (box.isEmpty())
                box = svg.defaultSize();
            if (!box.isEmpty()) {
                box.scale(QSizeF(size), Qt::KeepAspectRatio);
                const QPointF at((size.width() - box.width()) / 2.0,
                                 (size.height() - box.height()) / 2.0);
                svg.render(&painter, QRectF(at, box));
                drawn = true;
            }
        }
    }
    if (!drawn)
        DrawFallback(painter, size, e ? e->glyph : Glyph::App, e && e->hot);
    painter.end();
    if (fromFile)
        *fromFile = drawn;
    return image;
}

QString PreRenderedPath(int id, QSize devicePixels) {
    QString name = FileName(id);
    if (name.isEmpty())
        return {};
    name.chop(name.size() - name.lastIndexOf(u'.'));
    return platform::Folders::ProgramFolder() + QStringLiteral("images/png/%1-%2x%3.png")
                                                    .arg(name)
                                                    .arg(devicePixels.width())
                                                    .arg(devicePixels.height());
}

QList<std::pair<int, QSize>> PreRenderedSizes() {
    QList<std::pair<int, QSize>> out;
    for (int id : AllImageIds()) {
        if (id == kIconApp) {
            for (int side : kWindowIconSides)
                out.append({id, QSize(side, side)});
            continue;
        }
        for (int scale : {1, 2})
            out.append({id, DefaultSize(id) * scale});
    }
    return out;
}

QPixmap Pixmap(int id, QSize size, bool* fromFile) {
    if (size.isEmpty())
        size = DefaultSize(id).isEmpty() ? QSize(16, 16) : DefaultSize(id);
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Drawing SVGs costs start-up time; the build leaves a copy of each common size.
    const QSize device = (QSizeF(size) * dpr).toSize();
    const QString png = PreRenderedPath(id, device);
    if (!png.isEmpty() && QFileInfo(png).lastModified() >= QFileInfo(FilePath(id)).lastModified()) {
        QImage image;
        if (image.load(png) && image.size() == device) {
            image.setDevicePixelRatio(dpr);
            if (fromFile)
                *fromFile = true;
            return QPixmap::fromImage(std::move(image));
        }
    }
    return QPixmap::fromImage(RenderImage(id, size, dpr, fromFile));
}

// An icon whose images are read or drawn only when first painted at a size (a hot image only on
// hover, a hidden button never), which keeps image work out of start-up.
class LazyImageIconEngine : public QIconEngine {
public:
    void Add(int id, QSize size, QIcon::Mode mode) { m_entries.push_back({id, size, mode, {}}); }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        Entry* e = Best(size, mode);
        if (!e)
            return {};
        if (e->pixmap.isNull())
            e->pixmap = Pixmap(e->id, e->size);
        return e->pixmap.size() == size || e->size == size
                   ? e->pixmap
                   : e->pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPixmap pm = pixmap(rect.size(), mode, state);
        painter->drawPixmap(rect.topLeft(), pm);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        const Entry* e = Best(size, mode);
        return e ? e->size.boundedTo(size) : QSize();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State) override {
        QList<QSize> out;
        for (const Entry& e : m_entries)
            if (e.mode == mode)
                out.append(e.size);
        return out;
    }
    QIconEngine* clone() const override { return new LazyImageIconEngine(*this); }
    QString key() const override { return QStringLiteral("KesraLazyImage"); }

private:
    struct Entry {
        int id;
        QSize size;
        QIcon::Mode mode;
        QPixmap pixmap;
    };
    // The smallest image at least as large as asked for, else the largest; a missing mode
    // (disabled, selected) falls back to the normal images.
    Entry* Best(const QSize& size, QIcon::Mode mode) {
        Entry* best = nullptr;
        for (QIcon::Mode m : {mode, QIcon::Normal}) {
            for (Entry& e : m_entries) {
                if (e.mode != m)
                    continue;
                const bool fits =
                    e.size.width() >= size.width() && e.size.height() >= size.height();
                const bool bestFits = best && best->size.width() >= size.width() &&
                                      best->size.height() >= size.height();
                if (!best || (fits && (!bestFits || e.size.width() < best->size.width())) ||
                    (!fits && !bestFits && e.size.width() > best->size.width()))
                    best = &e;
            }
            if (best)
                return best;
        }
        return nullptr;
    }
    std::vector<Entry> m_entries;
};

QIcon ButtonIcon(int normalId, int hotId, QSize size) {
    if (size.isEmpty())
        size = DefaultSize(normalId);
    auto* engine = new LazyImageIconEngine;
    engine->Add(normalId, size, QIcon::Normal);
    engine->Add(hotId, size, QIcon::Active);
    return QIcon(engine);
}

QIcon SmallIcon(int id) {
    auto* engine = new LazyImageIconEngine;
    for (int scale : {1, 2})
        engine->Add(id, DefaultSize(id) * scale, QIcon::Normal);
    return QIcon(engine);
}

QIcon WindowIcon() {
    auto* engine = new LazyImageIconEngine;
    for (int side : kWindowIconSides)
        engine->Add(kIconApp, QSize(side, side), QIcon::Normal);
    return QIcon(engine);
}

} // namespace Images
