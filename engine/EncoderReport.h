#pragma once
// What the encoder's console output tells about how a row ended: how far it got, whether the
// source's length was only a guess, whether the source has sound, and the line that names the
// error. Read line by line as the output arrives, in whatever pieces it comes.
#include <QString>

// The seconds of the first progress line in chunk ("time=" seconds "bitrate="); false when
// the chunk holds none.
bool ParseProgressSeconds(const QString& chunk, double* seconds);

class EncoderReport {
public:
    // Decoded output as it arrives, cut anywhere.
    void Feed(const QString& text);
    // The output has ended: a last line without a line end counts too.
    void Finish();

    // The seconds of the last progress line; 0 when none gave a time.
    double ReachedSeconds() const { return m_reached; }
    // The source's length is only a guess: ffmpeg estimated it from the bit rate, or took it
    // from the time stamps of an MPEG program or transport stream, which jump where recordings
    // were joined.
    bool LengthEstimated() const { return m_estimated; }
    // The banner listed the source's streams, none of them sound, and nothing reached the
    // output.
    bool SourceHasNoSound() const { return m_inputStreams && !m_inputSound && !m_mapped; }
    // The banner listed the source's streams, none of them sound or a picture (subtitles
    // alone), whatever reached the output: an output of such streams alone is no conversion.
    bool SourceHasNothing() const { return m_inputStreams && !m_inputSound && !m_inputPicture; }
    // ffmpeg could not open the source: no format it knows, or a broken one.
    bool SourceUnreadable() const { return !m_opened && m_unreadable; }
    // A raw picture stream, which holds no frame size ffmpeg could read.
    bool RawWithoutFrameSize() const { return !m_opened && m_noFrameSize; }
    // The first line that names an error after the last progress line but one (what came
    // before, the encoder lived through); empty when there is none.
    QString FirstErrorLine() const {
        return m_errorBetween.isEmpty() ? m_errorAfter : m_errorBetween;
    }

private:
    void Line(const QString& line);

    QString m_partial;
    double m_reached = 0;
    bool m_estimated = false;
    bool m_inInput = false;
    bool m_inputStreams = false;
    bool m_inputSound = false;
    bool m_inputPicture = false;
    bool m_opened = false; // the banner named the source ("Input #0")
    bool m_unreadable = false;
    bool m_noFrameSize = false;
    bool m_mapped = false;
    QString m_errorBetween; // the first error line between the last two progress lines
    QString m_errorAfter;   // the first error line after the last progress line
};
