#include "app/TextHelpers.h"

#include <QStringEncoder>
#include <cmath>
#include <cstring>
#include <limits>

QString LeftTrimmed(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

QString RightTrimmed(QString text) {
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    text.truncate(n);
    return text;
}

int SplitString(QString text, QStringList& out, const QString& sep, bool keepEmpty) {
    out.clear();
    if (!sep.isEmpty()) {
        for (qsizetype at = text.indexOf(sep); at >= 0; at = text.indexOf(sep)) {
            const QString piece = RightTrimmed(text.left(at));
            text.remove(0, at + sep.size());
            if (!piece.isEmpty() || keepEmpty)
                out << piece;
        }
    }
    out << RightTrimmed(text);
    return int(out.size());
}

bool SecondsToHms(float seconds, unsigned& total, int& hours, int& minutes, int& secs) {
    hours = minutes = secs = 0;
    double v = seconds;
    if (std::isnan(v) || v < 0)
        v = 0;
    // "%f" rounds to six decimals before the fraction is cut off
    v = std::floor(v + 5e-7);
    if (v > double(std::numeric_limits<unsigned>::max()))
        v = double(std::numeric_limits<unsigned>::max());
    total = unsigned(v);
    hours = int(total / 3600);
    minutes = int((total % 3600) / 60);
    secs = int(total - unsigned(hours) * 3600 - unsigned(minutes) * 60);
    return true;
}

QString HmsText(float seconds) {
    unsigned total = 0;
    int h = 0, m = 0, s = 0;
    SecondsToHms(seconds, total, h, m, s);
    return QString::asprintf("%02d:%02d:%02d", h, m, s);
}

bool AnsiToWide(const char* text, char16_t* out, unsigned outChars) {
    if (!text || !out)
        return false;
    QStringDecoder dec(QStringDecoder::System);
    const QString wide = dec.decode(QByteArrayView(text, qsizetype(std::strlen(text))));
    if (dec.hasError())
        return false;
    const auto need = unsigned(wide.size()) + 1;
    if (outChars < need)
        return false;
    std::memcpy(out, wide.utf16(), wide.size() * sizeof(char16_t));
    out[wide.size()] = 0;
    return true;
}

bool WideToOem(const char16_t* text, char* out, unsigned outBytes) {
    if (!text || !out)
        return false;
    const QStringView view(text);
    if (!view.isValidUtf16())
        return false;
    QStringEncoder enc(QStringEncoder::System);
    const QByteArray bytes = enc.encode(view);
    if (enc.hasError())
        return false;
    const auto need = unsigned(bytes.size()) + 1;
    if (outBytes < need)
        return false;
    std::memcpy(out, bytes.constData(), size_t(bytes.size()));
    out[bytes.size()] = 0;
    return true;
}

AnsiStreamDecoder::AnsiStreamDecoder() : m_decoder(QStringDecoder::System) {}

QString AnsiStreamDecoder::Decode(QByteArrayView chunk) {
    return m_decoder.decode(chunk);
}

QString SubstituteText(const QString& format, const QStringList& args) {
    QString out;
    out.reserve(format.size());
    qsizetype next = 0, from = 0;
    for (qsizetype at = format.indexOf(u"%s"); at >= 0; at = format.indexOf(u"%s", from)) {
        out += QStringView(format).mid(from, at - from);
        if (next < args.size())
            out += args.at(next);
        ++next;
        from = at + 2;
    }
    out += QStringView(format).mid(from);
    return out;
}
