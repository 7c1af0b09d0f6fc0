#pragma once
// What the X server shows in a rectangle of the screen: for tests of the preview's picture (the
// player draws into the screen, not into a widget's own pixels), and of colours as the user
// sees them.
#include "platform/gui/Contrast.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace testsupport {

// The rectangle (global coordinates), reduced to a coarse grid of colours.
inline QImage ScreenPicture(const QRect& rect) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .scaled(24, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// Mean difference of two pictures per colour channel, 0..255. Another picture (a video, the
// idle panel) is 65 or more apart; the same clip played again from its start 10 at most.
inline double PictureDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}
constexpr double kOtherPicture = 40;
constexpr double kSamePicture = 20;

// What the screen shows of a widget, pixel for pixel.
inline QImage WidgetPicture(const QWidget* w) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Pixels that a mark changed so that it stands out: the colour on the screen now against the
// colour of the same pixel before, by at least the accessibility guidelines' 3:1 (in `area`
// only, when given).
inline int MarkPixels(const QImage& now, const QImage& before, QRect area = QRect()) {
    if (now.size() != before.size())
        return 0;
    area = area.isValid() ? area.intersected(now.rect()) : now.rect();
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (platform::ContrastRatio(QColor(now.pixel(x, y)), QColor(before.pixel(x, y))) >=
                platform::kMinMarkContrast)
                ++n;
        }
    }
    return n;
}

// The commonest colour inside `area` of a picture: the ground of what is drawn there.
inline QRgb GroundColour(const QImage& picture, const QRect& area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    }
    return ground;
}

// The contrast of the text inside `area` of a picture: its ground against the pixel that
// stands out from it most (the core of a letter).
inline double TextContrast(const QImage& picture, const QRect& area) {
    const QColor ground(GroundColour(picture, area));
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, platform::ContrastRatio(QColor(picture.pixel(x, y)), ground));
    return best;
}

} // namespace testsupport
