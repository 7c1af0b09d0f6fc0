#include "engine/EncoderReport.h"

#include "app/TextHelpers.h"
#include "engine/MediaProbe.h"
#include "engine/NumberText.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace {

// Words of ffmpeg's and the encoder front's error messages, in small letters.
const char* const kErrorWords[] = {
    "error",         "invalid",       "fail",        "cannot",
    "can't",         "could not",     "couldn't",    "unable",
    "not divisible", "not supported", "unsupported", "does not support",
    "not valid",     "no such",       "denied",      "does not contain",
    "unknown",       "not found",     "incorrect",   "corrupt",
    "no space",      "not allowed",   "impossible",  "too large",
    "out of range",  "empty output"};

bool NamesError(const QString& body) {
    // Says only that something above went wrong.
    if (body.startsWith(QLatin1String("Conversion failed")))
        return false;
    const QString lower = body.toLower();
    return std::any_of(std::begin(kErrorWords), std::end(kErrorWords),
                       [&lower](const char* word) { return lower.contains(QLatin1String(word)); });
}

// Formats whose length ffmpeg reads from time stamps that restart or jump at every join.
bool TimeStampedStream(const QString& inputLine) {
    const QStringList formats = BannerInputFormats(inputLine);
    return formats.contains(QLatin1String("mpeg")) || formats.contains(QLatin1String("mpegts"));
}

} // namespace

bool ParseProgressSeconds(const QString& chunk, double* seconds) {
    const qsizetype at = chunk.indexOf(QLatin1String("time="));
    if (at < 0)
        return false;
    const QString t = LeftTrimmed(chunk.mid(at + 5));
    const qsizetype end = t.indexOf(QLatin1String("bitrate="));
    if (end < 0)
        return false;
    *seconds = LeadingNumber(QStringView(t).left(end));
    return true;
}

void EncoderReport::Feed(const QString& text) {
    m_partial += text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_partial.size(); ++i) {
        const QChar ch = m_partial.at(i);
        if (ch != u'\r' && ch != u'\n')
            continue;
        if (i > start)
            Line(m_partial.mid(start, i - start));
        start = i + 1;
    }
    m_partial.remove(0, start);
}

void EncoderReport::Finish() {
    if (!m_partial.isEmpty())
        Line(std::exchange(m_partial, QString()));
}

void EncoderReport::Line(const QString& line) {
    double seconds = 0;
    if (ParseProgressSeconds(line, &seconds)) {
        m_reached = seconds;
        m_errorBetween = std::exchange(m_errorAfter, QString());
        return;
    }
    const QString body = line.trimmed();
    if (body.contains(QLatin1String("Estimating duration from bitrate"), Qt::CaseInsensitive))
        m_estimated = true;
    if (body.endsWith(QLatin1String("Invalid data found when processing input")))
        m_unreadable = true;
    if (body.contains(QLatin1String("Picture size 0x0 is invalid")))
        m_noFrameSize = true;
    if (body.startsWith(QLatin1String("Input #"))) {
        m_inInput = true;
        m_opened = true;
        m_estimated = m_estimated || TimeStampedStream(body);
        return;
    }
    if (body.startsWith(QLatin1String("Output #")) ||
        body.startsWith(QLatin1String("Stream mapping")))
        m_inInput = false;
    if (body.startsWith(QLatin1String("Stream #"))) {
        if (m_inInput) {
            m_inputStreams = true;
            m_inputSound = m_inputSound || body.contains(QLatin1String(": Audio: "));
            m_inputPicture = m_inputPicture || body.contains(QLatin1String(": Video: "));
        } else if (body.contains(QLatin1String(" -> "))) {
            m_mapped = true;
        }
        return;
    }
    // Indented lines are the banner's metadata: a title may well say "error".
    if (line.at(0).isSpace() || !m_errorAfter.isEmpty() || !NamesError(body))
        return;
    // "[libx264 @ 0x55d0c0a8e780] width not divisible by 2" says "libx264: width …".
    static const QRegularExpression component(
        QStringLiteral("^\\[([^\\]@]+) @ 0x[0-9a-fA-F]+\\] "));
    const QRegularExpressionMatch m = component.match(body);
    m_errorAfter =
        m.hasMatch() ? m.captured(1) + QStringLiteral(": ") + body.mid(m.capturedLength()) : body;
}
