#pragma once
// Contrast of two colours as the accessibility guidelines measure it: relative luminance, and
// the ratio (lighter + 0.05) / (darker + 0.05), from 1 (same) to 21 (black on white).
#include <QColor>
#include <QPalette>

namespace platform {

double RelativeLuminance(const QColor& c);
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast a mark needs against what surrounds it to be seen.
constexpr double kMinMarkContrast = 3.0;

// A colour for a mark (a focus or default mark) drawn on `fill` and, when given, also next to
// `beside`: the palette's window text when it stands out from both, else black or white.
QColor MarkColour(const QPalette& palette, const QColor& fill, const QColor& beside = QColor());

} // namespace platform
