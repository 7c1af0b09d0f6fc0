#include "platform/gui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace platform {

double RelativeLuminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDark(const QColor& ground) {
    // Where black and white stand out from it equally.
    return RelativeLuminance(ground) <= 0.18;
}

QColor MarkColour(const QPalette& palette, const QColor& fill, const QColor& beside) {
    auto least = [&](const QColor& c) {
        const double onFill = ContrastRatio(c, fill);
        return beside.isValid() ? std::min(onFill, ContrastRatio(c, beside)) : onFill;
    };
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    if (least(text) >= kMinMarkContrast)
        return text;
    const QColor black(Qt::black), white(Qt::white);
    return least(black) >= least(white) ? black : white;
}

QColor ReadableTextColour(const QColor& text, const QColor& ground, double least) {
    if (ContrastRatio(text, ground) >= least)
        return text;
    const bool dark = IsDark(ground);
    QColor from = text;
    // Dark text on a dark ground: black becomes white rather than grey, dark red light red.
    if (dark && text.lightnessF() < 0.5)
        from = QColor::fromHslF(std::max(0.0f, text.hslHueF()), text.hslSaturationF(),
                                1.0f - text.lightnessF());
    if (ContrastRatio(from, ground) >= least)
        return from;
    // Towards black or white in small steps, so the colour moves no further than it must.
    const QColor target = dark ? QColor(Qt::white) : QColor(Qt::black);
    constexpr int kSteps = 50;
    for (int step = 1; step < kSteps; ++step) {
        const float t = float(step) / kSteps;
        const QColor c = QColor::fromRgbF(from.redF() + (target.redF() - from.redF()) * t,
                                          from.greenF() + (target.greenF() - from.greenF()) * t,
                                          from.blueF() + (target.blueF() - from.blueF()) * t);
        if (ContrastRatio(c, ground) >= least)
            return c;
    }
    return target;
}

} // namespace platform
