#pragma once
// Contrast of two colours as the accessibility guidelines measure it: relative luminance, and
// the ratio (lighter + 0.05) / (darker + 0.05), from 1 (same) to 21 (black on white).
#include <QColor>
#include <QPalette>

namespace platform {

double RelativeLuminance(const QColor& c);
double ContrastRatio(const QColor& a, const QColor& b);
// A ground on which light text reads better than dark.
bool IsDark(const QColor& ground);

// The least contrast a mark needs against what surrounds it to be seen.
constexpr double kMinMarkContrast = 3.0;
// The least contrast text needs against its ground to be read.
constexpr double kMinTextContrast = 4.5;

// A colour for a mark (a focus or default mark) drawn on `fill` and, when given, also next to
// `beside`: the palette's window text when it stands out from both, else black or white.
QColor MarkColour(const QPalette& palette, const QColor& fill, const QColor& beside = QColor());

// `text` when it reads on `ground`; else the nearest colour towards black or white that does,
// keeping its hue: dark text on a dark ground first takes the mirrored lightness.
QColor ReadableTextColour(const QColor& text, const QColor& ground,
                          double least = kMinTextContrast);

} // namespace platform
