#pragma once
// What the X server shows in a rectangle of the screen, for tests of the preview's picture: the
// player draws into the screen, not into a widget's own pixels.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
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

} // namespace testsupport
