#include "ConsoleRelay.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>
#include <vector>

namespace rovezovav {

namespace {

constexpr std::string_view kStopText = "Must supply at least one output file";
// ffmpeg's warning about the options that hide attached pictures, which rovezovav gives on
// purpose.
constexpr std::string_view kHidingWarning = "Multiple -discard options specified for stream ";
constexpr size_t kLongestLine = 1 << 20;

// The texts the system searches the output for. Outside the lines meant to carry them (a file
// name in a message, a tag value) they get a blank before their last character.
constexpr std::string_view kKeys[] = {
    "Duration:", "bitrate:", "Video:", "Audio:", "time=", "bitrate=", "global headers:"};

bool StartsWith(std::string_view s, std::string_view p) {
    return s.substr(0, p.size()) == p;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

size_t Indent(std::string_view line) {
    const size_t at = line.find_first_not_of(' ');
    return at == std::string_view::npos ? line.size() : at;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Parts of a stream description, cut at the commas outside brackets.
std::vector<std::string_view> SplitTopLevel(std::string_view s) {
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(' || c == '[')
            ++depth;
        else if ((c == ')' || c == ']') && depth > 0)
            --depth;
        else if (c == ',' && depth == 0) {
            parts.push_back(Trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(Trim(s.substr(start)));
    return parts;
}

// The leading "<number> <unit>" of a part ("25 fps", "1411 kb/s", "44100 Hz"), or empty.
std::string_view Measure(std::string_view part, std::string_view unit) {
    size_t i = 0;
    while (i < part.size() && (IsDigit(part[i]) || part[i] == '.' || part[i] == 'k'))
        ++i;
    if (i == 0 || !IsDigit(part[0]))
        return {};
    const std::string_view rest = part.substr(i);
    if (rest.size() < unit.size() + 1 || rest[0] != ' ' || rest.substr(1, unit.size()) != unit)
        return {};
    const size_t end = i + 1 + unit.size();
    if (end < part.size() && part[end] != ' ')
        return {}; // "kb/sx" is no bit rate
    return part.substr(0, end);
}

// "1280x720" at the start of a part.
std::string_view FrameSize(std::string_view part) {
    size_t i = 0;
    while (i < part.size() && IsDigit(part[i]))
        ++i;
    if (i == 0 || i >= part.size() || part[i] != 'x')
        return {};
    size_t j = i + 1;
    while (j < part.size() && IsDigit(part[j]))
        ++j;
    if (j == i + 1)
        return {};
    return part.substr(0, j);
}

// The "a:b" sample aspect ratio at the start of text as a number; 0 when there is none.
double AspectRatio(std::string_view text) {
    const std::string ratio(text);
    char* colon = nullptr;
    const double num = std::strtod(ratio.c_str(), &colon);
    const double den = *colon == ':' ? std::strtod(colon + 1, nullptr) : 0;
    return num > 0 && den > 0 ? num / den : 0;
}

// The size a player shows of a "WxH [SAR a:b DAR c:d]" part: the width scaled by the sample
// aspect ratio, width and height swapped for a quarter turn. Empty when the part has no size.
// containerSar: that of a "SAR a:b DAR c:d" part after it, which the container sets over the
// video stream's own (a DVD rip's 16:9 on square pixels); players and ffmpeg go by it.
std::string ShownSize(std::string_view part, double containerSar, double rotation) {
    const std::string_view size = FrameSize(part);
    if (size.empty())
        return {};
    const size_t x = size.find('x');
    double width = std::strtod(std::string(size.substr(0, x)).c_str(), nullptr);
    long height = std::strtol(std::string(size.substr(x + 1)).c_str(), nullptr, 10);
    double sar = containerSar;
    if (const size_t at = part.find("[SAR "); sar == 0 && at != std::string_view::npos)
        sar = AspectRatio(part.substr(at + 5));
    if (sar > 0)
        width *= sar;
    long shownWidth = std::lround(width);
    // ffmpeg turns the picture only by quarter turns; 90 and 270 degrees lay it on its side.
    const long quarters = std::lround(rotation / 90.0);
    if (std::fabs(rotation - quarters * 90.0) < 1 && quarters % 2 != 0)
        std::swap(shownWidth, height);
    return std::to_string(shownWidth) + "x" + std::to_string(height);
}

// "HDR PQ" or "HDR HLG" for a pixel-format part whose colour details name an HDR transfer
// ("yuv420p10le(tv, bt2020nc/bt2020/smpte2084)"), else empty.
std::string_view HdrRemark(std::string_view part) {
    const size_t open = part.find('(');
    if (open == std::string_view::npos || FrameSize(part).size() > 0)
        return {};
    const std::string_view colours = part.substr(open);
    if (colours.find("smpte2084") != std::string_view::npos)
        return "HDR PQ";
    if (colours.find("arib-std-b67") != std::string_view::npos)
        return "HDR HLG";
    return {};
}

// The colour matrices the system tells apart, by ffmpeg's names of a stream's matrix.
constexpr std::pair<std::string_view, std::string_view> kMatrices[] = {
    {"bt709", "bt709"},         {"bt470bg", "bt601"},   {"smpte170m", "bt601"}, {"fcc", "fcc"},
    {"smpte240m", "smpte240m"}, {"bt2020nc", "bt2020"}, {"bt2020c", "bt2020"},  {"gbr", "rgb"},
};

bool IsRgbFormat(std::string_view name) {
    for (std::string_view rgb :
         {"rgb", "bgr", "gbr", "argb", "abgr", "0rgb", "0bgr", "pal8", "x2rgb", "x2bgr"})
        if (StartsWith(name, rgb))
            return true;
    return false;
}

bool IsYuvFormat(std::string_view name) {
    for (std::string_view yuv :
         {"yuv", "yuy", "yvy", "uyv", "uyy", "ayuv", "vuy", "nv", "p0", "p2", "p4", "y2", "xv"})
        if (StartsWith(name, yuv))
            return true;
    return false;
}

// "colours <matrix> <range> <tags>" for the pixel-format part of a stream ("yuv420p(tv,
// bt709)"): how a player turns its pictures into red, green and blue. The matrix is the
// stream's own, else the one players assume for the stored size (BT.709 from 1280 wide or
// above 576 high, else BT.601); the range "pc" (full) where the stream says so or its format
// is a JPEG one, else "tv"; the tags the stream has, "matrix/primaries/transfer" by ffmpeg's
// names ("unknown" for none). "colours rgb" for RGB pictures. Empty for grey pictures, other
// matrices, and a part that is no pixel format.
std::string ColourRemark(std::string_view part, std::string_view storedSize) {
    const size_t open = part.find('(');
    const std::string_view format = part.substr(0, open);
    if (format.empty() || !std::isalpha(static_cast<unsigned char>(format[0])) ||
        !FrameSize(part).empty() || format.find(' ') != std::string_view::npos)
        return {};
    if (IsRgbFormat(format))
        return "colours rgb";
    if (!IsYuvFormat(format))
        return {};
    std::string_view range = StartsWith(format, "yuvj") ? "pc" : "tv";
    std::string tags = "unknown/unknown/unknown";
    if (open != std::string_view::npos) {
        std::string_view details = part.substr(open + 1);
        details = details.substr(0, details.find(')'));
        for (const std::string_view d : SplitTopLevel(details)) {
            if (d == "pc")
                range = d;
            // ffmpeg writes a name once where all three are the same
            if (d.find('/') != std::string_view::npos)
                tags = d;
            for (std::string_view same : {"bt709", "bt470bg", "smpte170m", "smpte240m"})
                if (d == same)
                    tags = std::string(d) + "/" + std::string(d) + "/" + std::string(d);
        }
    }
    const std::string_view space = std::string_view(tags).substr(0, tags.find('/'));
    std::string_view matrix;
    for (const auto& [ffmpeg, ours] : kMatrices)
        if (space == ffmpeg)
            matrix = ours;
    if (matrix == "rgb")
        return "colours rgb";
    if (matrix.empty() && space != "unknown" && space != "reserved")
        return {}; // a matrix the system does not convert
    if (matrix.empty()) {
        const size_t x = storedSize.find('x');
        if (x == std::string_view::npos)
            return {};
        const long width = std::strtol(std::string(storedSize.substr(0, x)).c_str(), nullptr, 10);
        const long height = std::strtol(std::string(storedSize.substr(x + 1)).c_str(), nullptr, 10);
        matrix = width >= 1280 || height > 576 ? "bt709" : "bt601";
    }
    return "colours " + std::string(matrix) + " " + std::string(range) + " " + tags;
}

std::string_view CodecName(std::string_view first) {
    size_t i = 0;
    while (i < first.size() && first[i] != ' ' && first[i] != '(')
        ++i;
    return first.substr(0, i);
}

void Append(std::string& out, std::string_view part) {
    if (part.empty())
        return;
    if (!out.empty())
        out += ", ";
    out += part;
}

// "HH:MM:SS.cc" (possibly negative, or N/A) as seconds, never below 0.
std::string Seconds(std::string_view hms) {
    double total = 0;
    bool negative = false;
    if (!hms.empty() && hms[0] == '-') {
        negative = true;
        hms.remove_prefix(1);
    }
    const std::string text(hms);
    const char* p = text.c_str();
    char* end = nullptr;
    for (;;) {
        const double v = std::strtod(p, &end);
        if (end == p)
            break;
        total = total * 60 + v;
        if (*end != ':')
            break;
        p = end + 1;
    }
    if (negative || !(total > 0))
        total = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", total);
    return buf;
}

} // namespace

std::string VideoStreamText(std::string_view description, double rotation) {
    const std::vector<std::string_view> parts = SplitTopLevel(description);
    double containerSar = 0;
    for (size_t i = 1; i < parts.size() && containerSar == 0; ++i)
        if (StartsWith(parts[i], "SAR "))
            containerSar = AspectRatio(parts[i].substr(4));
    std::string size;
    std::string_view bitrate, fps, tbr, hdr, stored;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (hdr.empty())
            hdr = HdrRemark(parts[i]);
        if (size.empty()) {
            size = ShownSize(parts[i], containerSar, rotation);
            stored = FrameSize(parts[i]);
        }
        if (bitrate.empty())
            bitrate = Measure(parts[i], "kb/s");
        if (fps.empty())
            fps = Measure(parts[i], "fps");
        if (tbr.empty())
            tbr = Measure(parts[i], "tbr");
    }
    std::string out(CodecName(parts[0]));
    Append(out, size);
    Append(out, bitrate);
    Append(out, fps);
    // The frame rate is read from the one part holding "tb".
    if (!tbr.empty())
        Append(out, tbr);
    else if (!fps.empty())
        Append(out, std::string(fps.substr(0, fps.size() - 3)) + "tbr");
    Append(out, hdr);
    // ffmpeg names the pixel format right after the codec.
    if (parts.size() > 1)
        Append(out, ColourRemark(parts[1], stored));
    return out;
}

std::string AudioStreamText(std::string_view description) {
    const std::vector<std::string_view> parts = SplitTopLevel(description);
    std::string_view rate, channels, bitrate;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (rate.empty() && !(rate = Measure(parts[i], "Hz")).empty()) {
            if (i + 1 < parts.size())
                channels = parts[i + 1];
            continue;
        }
        if (bitrate.empty())
            bitrate = Measure(parts[i], "kb/s");
    }
    // A trailing remark such as "(default)" is no part of the channel layout.
    if (const size_t blank = channels.find(" ("); blank != std::string_view::npos)
        channels = channels.substr(0, blank);
    if (Measure(channels, "kb/s") == channels && !channels.empty())
        channels = {};
    std::string out(CodecName(parts[0]));
    Append(out, rate);
    Append(out, channels);
    Append(out, bitrate);
    return out;
}

std::string ProgressLine(std::string_view line) {
    const size_t t = line.find("time=");
    if (t == std::string_view::npos)
        return std::string(line);
    const size_t start = t + 5;
    size_t end = line.find(' ', start);
    if (end == std::string_view::npos)
        end = line.size();
    std::string out(line.substr(0, start));
    out += Seconds(line.substr(start, end - start));
    out += line.substr(end);
    return out;
}

std::string DefuseKeys(std::string_view line) {
    std::string out(line);
    for (std::string_view key : kKeys) {
        for (size_t at = out.find(key); at != std::string::npos;
             at = out.find(key, at + key.size() + 1))
            out.insert(at + key.size() - 1, 1, ' ');
    }
    return out;
}

std::string ConsoleRelay::Rewrite(std::string_view raw, double rotation) {
    // ffmpeg pads its progress lines with blanks; the line ends are the system's own.
    std::string_view line = raw;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    if (line.empty())
        return {};
    const std::string_view body = Trim(line);

    if ((StartsWith(body, "frame=") || StartsWith(body, "size=")) &&
        body.find("time=") != std::string_view::npos &&
        body.find("bitrate=") != std::string_view::npos)
        return ProgressLine(body);
    if (StartsWith(body, kHidingWarning))
        return {};
    if (StartsWith(body, "At least one output file must be specified"))
        return std::string(kStopText);
    if (StartsWith(line, "  Duration: "))
        return std::string(line);
    if (StartsWith(body, "Stream #")) {
        for (std::string_view kind : {": Video: ", ": Audio: "}) {
            const size_t at = line.find(kind);
            if (at == std::string_view::npos)
                continue;
            const std::string_view head = line.substr(0, at + kind.size());
            const std::string_view desc = line.substr(at + kind.size());
            return std::string(head) +
                   (kind == ": Video: " ? VideoStreamText(desc, rotation) : AudioStreamText(desc));
        }
    }
    if (StartsWith(body, "Error writing trailer of ") || StartsWith(body, "Error closing file "))
        m_outputFailed = true;
    if (body == "Empty output")
        return "Empty output: no frame was converted, no output was written (does the start lie "
               "past the end?)";
    return DefuseKeys(line);
}

void ConsoleRelay::Release() {
    if (!m_holding)
        return;
    m_holding = false;
    Emit(Rewrite(m_heldStream, m_heldRotation));
    for (const std::string& line : m_heldLines) {
        const std::string out = Rewrite(line);
        if (!out.empty())
            Emit(out);
    }
    m_heldLines.clear();
}

void ConsoleRelay::Line(std::string_view raw) {
    const std::string_view body = Trim(raw);
    if (m_holding) {
        if (Indent(raw) > m_heldIndent) {
            constexpr std::string_view kRotation = "displaymatrix: rotation of ";
            if (StartsWith(body, kRotation))
                m_heldRotation =
                    std::strtod(std::string(body.substr(kRotation.size())).c_str(), nullptr);
            m_heldLines.emplace_back(raw);
            return;
        }
        Release();
    }
    if (StartsWith(body, "Stream #") && raw.find(": Video: ") != std::string_view::npos) {
        m_holding = true;
        m_heldIndent = Indent(raw);
        m_heldRotation = 0;
        m_heldStream = std::string(raw);
        return;
    }
    if (StartsWith(body, "video:") && body.find("global headers:") != std::string_view::npos) {
        m_finalLine = std::string(body);
        return;
    }
    const bool progress = (StartsWith(body, "frame=") || StartsWith(body, "size=")) &&
                          body.find("time=") != std::string_view::npos;
    const std::string line = Rewrite(raw);
    if (line.empty())
        return;
    if (progress) {
        // A progress line goes out in a write of its own, so a reader keeping up gets it whole.
        Flush();
        Emit(line);
        Flush();
    } else {
        Emit(line);
    }
}

void ConsoleRelay::Emit(const std::string& line) {
    m_out += line;
    m_out += "\r\n";
}

void ConsoleRelay::Flush() {
    size_t done = 0;
    while (!m_broken && done < m_out.size()) {
        const ssize_t n = ::write(m_fd, m_out.data() + done, m_out.size() - done);
        if (n > 0)
            done += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            m_broken = true; // nobody reads any more; ffmpeg is still drained and waited for
    }
    m_out.clear();
}

void ConsoleRelay::Feed(const char* data, size_t size) {
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        if (c == '\n' && m_pendingCr && i == 0 && m_partial.empty()) {
            // The LF of a CR LF that was cut between two reads.
            m_pendingCr = false;
            start = i + 1;
            continue;
        }
        m_partial.append(data + start, i - start);
        Line(m_partial);
        m_partial.clear();
        m_pendingCr = false;
        if (c == '\r') {
            if (i + 1 < size && data[i + 1] == '\n')
                ++i;
            else if (i + 1 == size)
                m_pendingCr = true;
        }
        start = i + 1;
    }
    if (start < size) {
        m_pendingCr = false;
        m_partial.append(data + start, size - start);
        if (m_partial.size() > kLongestLine) {
            Line(m_partial);
            m_partial.clear();
        }
    }
    Flush();
}

void ConsoleRelay::Finish(bool succeeded) {
    if (!m_partial.empty()) {
        Line(m_partial);
        m_partial.clear();
    }
    Release();
    if (succeeded && !m_finalLine.empty())
        Emit(m_finalLine);
    Flush();
}

void ConsoleRelay::Message(std::string_view text) {
    Release();
    Emit(DefuseKeys(text));
    Flush();
}

} // namespace rovezovav
