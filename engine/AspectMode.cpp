#include "engine/AspectMode.h"

#include "engine/OptionString.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace {

// The number at the start of text (leading blanks skipped), 0 when there is none; never
// depends on the user's locale.
double LeadingDouble(const QString& text) {
    const QByteArray b = text.trimmed().toLatin1();
    double v = 0;
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
    return r.ec == std::errc() ? v : 0.0;
}

int LeadingInt(const QString& text) {
    const QByteArray b = text.trimmed().toLatin1();
    const char* p = b.constData();
    const char* end = p + b.size();
    if (p != end && *p == '+')
        ++p;
    int v = 0;
    const auto r = std::from_chars(p, end, v);
    return r.ec == std::errc() ? v : 0;
}

int Even(int x) {
    return (x > 0 && x % 2 != 0) ? x + 1 : x;
}

std::pair<int, int> Split(int p) {
    return (p > 0 && p % 2 != 0) ? std::pair{p + 1, p - 1} : std::pair{p, p};
}

QString Size(int w, int h, double tr) {
    return QStringLiteral("%1x%2 -aspect %3").arg(w).arg(h).arg(QString::number(tr, 'f', 3));
}

} // namespace

QString ApplyAspectMode(const QString& sourceSize, const QString& options, int aspectMode) {
    // A quoted value (a title holding " -s ", two blanks) is one word and is joined back as
    // it came. A blank at the end stays one, as an empty last word.
    QStringList words = SplitOptionWords(options);
    if (!options.isEmpty() && options.back().isSpace() &&
        (words.isEmpty() || !options.endsWith(words.last())))
        words << QString();

    const qsizetype x = sourceSize.indexOf(u'x');
    if (sourceSize.isEmpty() || x < 1)
        return options;
    const qsizetype bracket = sourceSize.indexOf(u'[');
    const double sw = LeadingDouble(sourceSize.left(x));
    const double sh =
        LeadingDouble(bracket >= 1 && bracket > x ? sourceSize.mid(x + 1, bracket - x - 1)
                                                  : sourceSize.mid(x + 1));

    qsizetype sizeIndex = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == QLatin1String("-s"))
            sizeIndex = (i + 1 < words.size()) ? ++i : -1;
    }
    if (sizeIndex < 0 || words[sizeIndex].isEmpty())
        return options;
    const QString sizeValue = words[sizeIndex];
    const qsizetype tx = sizeValue.indexOf(u'x');
    if (tx < 0)
        return options; // no target ratio without both numbers
    const int tw = LeadingInt(sizeValue.left(tx));
    const int th = LeadingInt(sizeValue.mid(tx + 1));
    if (tw <= 0 || th <= 0)
        return options;

    const double sr = sw / sh;
    const double tr = double(tw) / double(th);
    if (!std::isfinite(sr) || !std::isfinite(tr) || sr > 100 || sr < 0.01)
        return options;
    if (aspectMode < 1 || aspectMode > 7)
        return options;

    QString size;
    QString crop;
    if (sr == tr || aspectMode == 1) {
        size = Size(tw, th, tr);
    } else if (sr > tr) { // wider source
        const int h = Even(int(std::trunc(tw / sw * sh)));
        if (aspectMode == 2) {
            size = Size(tw, th, tr);
            const auto [l, r] = Split(int(std::trunc((sw - sh * tr) * 0.5)));
            crop = QStringLiteral(" -cropleft %1 -cropright %2").arg(l).arg(r);
        } else if (aspectMode == 6) {
            size = Size(tw, h, tr) + QStringLiteral(" -padbottom %1 ").arg(Even(th - h));
        } else if (aspectMode == 7) {
            size = Size(tw, h, tr) + QStringLiteral(" -padtop %1 ").arg(Even(th - h));
        } else {
            const auto [t, b] = Split(int(std::trunc((th - h) / 2.0)));
            size = Size(tw, h, tr) + QStringLiteral(" -padtop %1 -padbottom %2").arg(t).arg(b);
        }
    } else { // narrower source
        const int w = Even(int(std::trunc(th / sh * sw)));
        if (aspectMode == 2) {
            size = Size(tw, th, tr);
            const auto [t, b] = Split(int(std::trunc((sh - sw / tr) * 0.5)));
            crop = QStringLiteral(" -croptop %1 -cropbottom %2").arg(t).arg(b);
        } else if (aspectMode == 4) {
            size = Size(w, th, tr) + QStringLiteral(" -padright %1").arg(Even(tw - w));
        } else if (aspectMode == 5) {
            size = Size(w, th, tr) + QStringLiteral(" -padleft %1").arg(Even(tw - w));
        } else {
            const auto [l, r] = Split(int(std::trunc((tw - w) / 2.0)));
            size = Size(w, th, tr) + QStringLiteral(" -padleft %1 -padright %2").arg(l).arg(r);
        }
    }

    if (!crop.isEmpty()) {
        if (sizeIndex < 2)
            return options;
        words[sizeIndex - 2] += crop;
    }
    words[sizeIndex] = size;
    QString out;
    for (const QString& w : words)
        out += u' ' + w;
    return out;
}
