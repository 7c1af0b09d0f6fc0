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

} // namespace platform
