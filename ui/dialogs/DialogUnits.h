#pragma once
// Dialog units of a dialog template in pixels for the dialog's font, so the dialogs keep the
// proportions their templates were laid out in.
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QRect>
#include <QWidget>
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

// Captions of another language can be longer than the template's: each control of a row gets at
// least the width its caption needs. The template's places stay while the widened controls
// still fit between each other and `right`; otherwise the row is spread evenly from its first
// control's left edge to `right`.
inline void FitRow(QList<QWidget*> row, int right) {
    if (row.isEmpty())
        return;
    std::sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QList<int> widths;
    int total = 0;
    bool keepPlaces = true;
    int end = row.first()->x();
    for (QWidget* w : row) {
        widths << std::max(w->width(), w->sizeHint().width());
        total += widths.last();
        keepPlaces = keepPlaces && w->x() >= end;
        end = w->x() + widths.last();
    }
    keepPlaces = keepPlaces && end <= right;
    const int left = row.first()->x();
    const int gap =
        row.size() > 1 ? std::max(0, int((right - left - total) / (row.size() - 1))) : 0;
    int x = left;
    for (int i = 0; i < row.size(); ++i) {
        QWidget* w = row[i];
        w->setGeometry(keepPlaces ? w->x() : x, w->y(), widths[i], w->height());
        x += widths[i] + gap;
    }
}
