#pragma once
// Dialog units of a dialog template in pixels for the dialog's font, so the dialogs keep the
// proportions their templates were laid out in.
#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <algorithm>

struct DialogUnits {
    int baseX;
    int baseY;
    QRect Rect(int x, int y, int w, int h) const {
        return QRect(x * baseX / 4, y * baseY / 8, w * baseX / 4, h * baseY / 8);
    }
};

inline DialogUnits UnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {std::max(1, (fm.horizontalAdvance(alphabet) / 26 + 1) / 2), std::max(1, fm.height())};
}
