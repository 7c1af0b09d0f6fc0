#include "SoundTiming.h"

#include <cstdlib>

namespace rovezovav {

namespace {

// Sound starting this much after the picture is heard early once it is moved to the start
// (one frame at 25 fps; an MP3's or AAC's own encoder delay stays below).
constexpr double kLateStart = 0.04;
// Smaller gaps the resampler would not fill anyway.
constexpr double kHole = 0.1;
// ffmpeg closes up larger jumps in transport and program streams itself (its
// -dts_delta_threshold), on the picture as well: joined recordings, not holes.
constexpr double kStreamJump = 10;

// The value of key in a line "packet|stream_index=1|pts_time=0.978|duration_time=0.021";
// false when it is missing or not a number ("N/A").
bool Value(const std::string& line, const char* key, double* value) {
    const std::string field = std::string("|") + key + "=";
    const size_t at = line.find(field);
    if (at == std::string::npos)
        return false;
    const char* begin = line.c_str() + at + field.size();
    char* end = nullptr;
    *value = std::strtod(begin, &end);
    return end != begin;
}

std::string Text(const std::string& line, const char* key) {
    const std::string field = std::string("|") + key + "=";
    const size_t at = line.find(field);
    if (at == std::string::npos)
        return {};
    const size_t from = at + field.size();
    return line.substr(from, line.find('|', from) - from);
}

} // namespace

std::vector<std::string> SoundTiming::ProbeArguments(const std::string& input) {
    return {"-v",
            "error",
            "-select_streams",
            "a",
            "-show_entries",
            "packet=stream_index,pts_time,duration_time:format=start_time,format_name",
            "-of",
            "compact=p=1",
            "-i",
            input};
}

void SoundTiming::Feed(const char* data, size_t size) {
    m_partial.append(data, size);
    size_t start = 0;
    for (size_t nl; (nl = m_partial.find('\n', start)) != std::string::npos; start = nl + 1)
        Line(m_partial.substr(start, nl - start));
    m_partial.erase(0, start);
}

void SoundTiming::Finish() {
    if (!m_partial.empty())
        Line(m_partial);
    m_partial.clear();
}

void SoundTiming::Line(const std::string& line) {
    if (line.rfind("format|", 0) == 0) {
        Value(line, "start_time", &m_start);
        const std::string names = "," + Text(line, "format_name") + ",";
        m_tsDiscont = names.find(",mpegts,") != std::string::npos ||
                      names.find(",mpeg,") != std::string::npos;
        return;
    }
    double stream = 0, pts = 0, duration = 0;
    if (line.rfind("packet|", 0) != 0 || !Value(line, "stream_index", &stream) ||
        !Value(line, "pts_time", &pts))
        return;
    Stream& s = m_streams[int(stream)];
    if (!s.seen) {
        s.seen = true;
        s.first = pts;
    } else if (s.next >= 0 && pts - s.next > kHole) {
        m_holes.push_back(pts - s.next);
    }
    s.next = Value(line, "duration_time", &duration) && duration > 0 ? pts + duration : -1;
}

bool SoundTiming::NeedsFilling() const {
    for (const double hole : m_holes)
        if (!m_tsDiscont || hole < kStreamJump)
            return true;
    for (const auto& [index, s] : m_streams)
        if (s.first - m_start > kLateStart)
            return true;
    return false;
}

} // namespace rovezovav
