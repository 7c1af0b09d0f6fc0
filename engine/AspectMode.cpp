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

// Width and height of the source size "WxH" or "WxH [SAR ...]"; false without an "x" at
// index 1 or later. Either number may come out 0.
bool ReadSourceSize(const QString& sourceSize, double* sw, double* sh) {
    const qsizetype x = sourceSize.indexOf(u'x');
    if (sourceSize.isEmpty() || x < 1)
        return false;
    const qsizetype bracket = sourceSize.indexOf(u'[');
    *sw = LeadingDouble(sourceSize.left(x));
    *sh = LeadingDouble(bracket >= 1 && bracket > x ? sourceSize.mid(x + 1, bracket - x - 1)
                                                    : sourceSize.mid(x + 1));
    return true;
}

// The index of the value of the last "-s" among the words; -1 when it has none, or an empty one.
qsizetype SizeValueIndex(const QStringList& words) {
    qsizetype sizeIndex = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == QLatin1String("-s"))
            sizeIndex = (i + 1 < words.size()) ? ++i : -1;
    }
    return sizeIndex >= 0 && !words[sizeIndex].isEmpty() ? sizeIndex : -1;
}

// Width and height of the target "WxH"; false unless both are above 0.
bool ReadTargetSize(const QString& sizeValue, int* tw, int* th) {
    const qsizetype tx = sizeValue.indexOf(u'x');
    if (tx < 0)
        return false; // no target ratio without both numbers
    *tw = LeadingInt(sizeValue.left(tx));
    *th = LeadingInt(sizeValue.mid(tx + 1));
    return *tw > 0 && *th > 0;
}

// The frames of one row: the source's and the target's sizes and the target's ratio.
struct Frames {
    double sw, sh;
    int tw, th;
    double tr;
};

// A source wider than the target: crop its sides (mode 2), or keep the width and put bars
// below (6), above (7) or on both sides (the other modes).
void FitWiderSource(const Frames& f, int aspectMode, QString* size, QString* crop) {
    const int h = Even(int(std::trunc(f.tw / f.sw * f.sh)));
    if (aspectMode == 2) {
        *size = Size(f.tw, f.th, f.tr);
        const auto [l, r] = Split(int(std::trunc((f.sw - f.sh * f.tr) * 0.5)));
        *crop = QStringLiteral(" -cropleft %1 -cropright %2").arg(l).arg(r);
    } else if (aspectMode == 6) {
        *size = Size(f.tw, h, f.tr) + QStringLiteral(" -padbottom %1 ").arg(Even(f.th - h));
    } else if (aspectMode == 7) {
        *size = Size(f.tw, h, f.tr) + QStringLiteral(" -padtop %1 ").arg(Even(f.th - h));
    } else {
        const auto [t, b] = Split(int(std::trunc((f.th - h) / 2.0)));
        *size = Size(f.tw, h, f.tr) + QStringLiteral(" -padtop %1 -padbottom %2").arg(t).arg(b);
    }
}

// A source narrower than the target: crop top and bottom (mode 2), or keep the height and put
// bars on the right (4), the left (5) or both sides (the other modes).
void FitNarrowerSource(const Frames& f, int aspectMode, QString* size, QString* crop) {
    const int w = Even(int(std::trunc(f.th / f.sh * f.sw)));
    if (aspectMode == 2) {
        *size = Size(f.tw, f.th, f.tr);
        const auto [t, b] = Split(int(std::trunc((f.sh - f.sw / f.tr) * 0.5)));
        *crop = QStringLiteral(" -croptop %1 -cropbottom %2").arg(t).arg(b);
    } else if (aspectMode == 4) {
        *size = Size(w, f.th, f.tr) + QStringLiteral(" -padright %1").arg(Even(f.tw - w));
    } else if (aspectMode == 5) {
        *size = Size(w, f.th, f.tr) + QStringLiteral(" -padleft %1").arg(Even(f.tw - w));
    } else {
        const auto [l, r] = Split(int(std::trunc((f.tw - w) / 2.0)));
        *size = Size(w, f.th, f.tr) + QStringLiteral(" -padleft %1 -padright %2").arg(l).arg(r);
    }
}

} // namespace

QString ApplyAspectMode(const QString& sourceSize, const QString& options, int aspectMode) {
    // A quoted value (a title holding " -s ", two blanks) is one word and is joined back as
    // it came. A blank at the end stays one, as an empty last word.
    QStringList words = SplitOptionWords(options);
    if (!options.isEmpty() && options.back().isSpace() &&
        (words.isEmpty() || !options.endsWith(words.last())))
        words << QString();

    Frames f{};
    if (!ReadSourceSize(sourceSize, &f.sw, &f.sh))
        return options;
    const qsizetype sizeIndex = SizeValueIndex(words);
    if (sizeIndex < 0 || !ReadTargetSize(words[sizeIndex], &f.tw, &f.th))
        return options;
    const double sr = f.sw / f.sh;
    f.tr = double(f.tw) / double(f.th);
    if (!std::isfinite(sr) || !std::isfinite(f.tr) || sr > 100 || sr < 0.01)
        return options;
    if (aspectMode < 1 || aspectMode > 7)
        return options;

    QString size;
    QString crop;
    if (sr == f.tr || aspectMode == 1)
        size = Size(f.tw, f.th, f.tr);
    else if (sr > f.tr)
        FitWiderSource(f, aspectMode, &size, &crop);
    else
        FitNarrowerSource(f, aspectMode, &size, &crop);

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
