#include "engine/NumberText.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {
QStringView SkipBlanks(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && (s[i] == u' ' || (s[i] >= u'\t' && s[i] <= u'\r')))
        ++i;
    return s.sliced(i);
}
} // namespace

int LeadingInt(QStringView s, bool* ok) {
    s = SkipBlanks(s);
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    long long v = 0;
    const qsizetype first = i;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        v = qMin<long long>(v * 10 + (s[i].unicode() - u'0'), 1LL << 40);
    if (ok)
        *ok = i > first;
    v = negative ? -v : v;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

double LeadingNumber(QStringView s, bool* ok) {
    s = SkipBlanks(s);
    // Only the characters a number can hold; the rest would not parse anyway.
    qsizetype n = 0;
    while (n < s.size() && n < 64 &&
           ((s[n] >= u'0' && s[n] <= u'9') || s[n] == u'.' || s[n] == u'-' || s[n] == u'+' ||
            s[n] == u'e' || s[n] == u'E'))
        ++n;
    const QByteArray latin = s.first(n).toLatin1();
    const char* b = latin.constData();
    const char* e = b + latin.size();
    if (b != e && *b == '+')
        ++b;
    double v = 0;
    const auto r = std::from_chars(b, e, v, std::chars_format::general);
    const bool good = r.ec == std::errc() && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

QString FormatTenths(double v) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return QString::fromLatin1(buf, r.ec == std::errc() ? r.ptr - buf : 0);
}
