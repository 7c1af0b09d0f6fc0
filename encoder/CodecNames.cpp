#include "CodecNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace rovezovav {

namespace {

struct Pair {
    const char* from;
    const char* to;
};

constexpr Pair kVideo[] = {
    {"h264", "libx264"},   {"x264", "libx264"},     {"avc", "libx264"},  {"hevc", "libx265"},
    {"h265", "libx265"},   {"x265", "libx265"},     {"xvid", "libxvid"}, {"vp8", "libvpx"},
    {"vp9", "libvpx-vp9"}, {"theora", "libtheora"},
};

constexpr Pair kAudio[] = {
    {"libfaac", "aac"},     {"faac", "aac"},         {"libvo_aacenc", "aac"},
    {"libaacplus", "aac"},  {"libfdk_aac", "aac"},   {"mp3", "libmp3lame"},
    {"lame", "libmp3lame"}, {"vorbis", "libvorbis"}, {"opus", "libopus"},
};

// Default video encoders of the formats that choose H.264; the rest only matter in that they
// are not H.264.
constexpr Pair kFormatVideo[] = {
    {"mp4", "libx264"},       {"m4v", "libx264"},     {"mov", "libx264"},   {"mkv", "libx264"},
    {"matroska", "libx264"},  {"f4v", "libx264"},     {"ipod", "libx264"},  {"psp", "libx264"},
    {"ismv", "libx264"},      {"h264", "libx264"},    {"264", "libx264"},   {"avi", "mpeg4"},
    {"flv", "flv"},           {"3gp", "h263"},        {"3g2", "h263"},      {"mpg", "mpeg1video"},
    {"mpeg", "mpeg1video"},   {"vob", "mpeg2video"},  {"ts", "mpeg2video"}, {"m2ts", "mpeg2video"},
    {"mpegts", "mpeg2video"}, {"webm", "libvpx-vp9"}, {"ogv", "libtheora"}, {"ogg", "libtheora"},
    {"wmv", "msmpeg4"},       {"asf", "msmpeg4"},     {"swf", "flv"},       {"dv", "dvvideo"},
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string Lookup(const Pair* begin, const Pair* end, const std::string& key,
                   const std::string& otherwise) {
    for (const Pair* p = begin; p != end; ++p)
        if (key == p->from)
            return p->to;
    return otherwise;
}

// The format named by "-f", else the output name's extension, in lower case; empty for none.
std::string FormatKey(const std::string& format, const std::string& outputPath) {
    if (!format.empty())
        return Lower(format);
    const size_t slash = outputPath.rfind('/');
    const size_t dot = outputPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return Lower(outputPath.substr(dot + 1));
}

} // namespace

std::string VideoCodecName(const std::string& name) {
    return Lookup(std::begin(kVideo), std::end(kVideo), name, name);
}

std::string AudioCodecName(const std::string& name) {
    return Lookup(std::begin(kAudio), std::end(kAudio), name, name);
}

std::string OutputVideoCodec(const std::string& named, const std::string& format,
                             const std::string& outputPath) {
    if (!named.empty())
        return VideoCodecName(named);
    return Lookup(std::begin(kFormatVideo), std::end(kFormatVideo), FormatKey(format, outputPath),
                  {});
}

bool KeepsCoverArt(const std::string& format, const std::string& outputPath) {
    const std::string key = FormatKey(format, outputPath);
    return key == "mp3" || key == "flac";
}

bool LosesSoundTimeStamps(const std::string& format, const std::string& outputPath) {
    const std::string key = FormatKey(format, outputPath);
    for (const char* plain : {"avi", "mp3", "mp2", "wav", "ac3", "aac", "adts"})
        if (key == plain)
            return true;
    return false;
}

bool TakesLevel(const std::string& videoCodec) {
    return videoCodec == "libx264" || videoCodec == "libx264rgb" ||
           videoCodec.rfind("h264_", 0) == 0;
}

bool KeepsHighBitDepth(const std::string& videoCodec, const std::string& pixelFormat) {
    if (pixelFormat.empty()) {
        constexpr const char* kDeepEncoders[] = {
            "libx264", "libx265",   "libvpx-vp9", "libaom-av1", "libsvtav1", "librav1e",
            "prores",  "prores_ks", "prores_aw",  "ffv1",       "dnxhd"};
        return std::any_of(std::begin(kDeepEncoders), std::end(kDeepEncoders),
                           [&videoCodec](const char* e) { return videoCodec == e; });
    }
    std::string f = pixelFormat;
    if (f.size() > 2 && (f.ends_with("le") || f.ends_with("be")))
        f.resize(f.size() - 2);
    // The depth is the number the name ends with: 9 to 16 bits a component ("yuv420p10",
    // "gray12", "p016"); nv12 and nv16 count their chroma layout. Then the formats of 16 bits
    // by other names.
    size_t digits = f.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(f[digits - 1])))
        --digits;
    const int depth = digits < f.size() ? std::atoi(f.c_str() + digits) : 0;
    if (depth >= 9 && depth <= 16 && f.rfind("nv", 0) != 0)
        return true;
    constexpr const char* kOtherDeep[] = {"rgb48",    "bgr48",   "rgba64", "bgra64", "gbrpf32",
                                          "gbrapf32", "grayf32", "p210",   "p216",   "p410",
                                          "p416",     "y210",    "y212"};
    return std::any_of(std::begin(kOtherDeep), std::end(kOtherDeep),
                       [&f](const char* n) { return f == n; });
}

bool CarriesColourMatrix(const std::string& videoCodec, const std::string& format,
                         const std::string& outputPath) {
    if (videoCodec == "mjpeg")
        return false;
    constexpr const char* kInVideo[] = {"libx264",    "libx265",   "libvpx-vp9",
                                        "libaom-av1", "libsvtav1", "mpeg2video"};
    if (std::any_of(std::begin(kInVideo), std::end(kInVideo),
                    [&videoCodec](const char* c) { return videoCodec == c; }))
        return true;
    const std::string key = FormatKey(format, outputPath);
    for (const char* keeps : {"mp4", "m4v", "mov", "mkv", "matroska", "webm"})
        if (key == keeps)
            return true;
    return false;
}

bool WritesYuv(const std::string& videoCodec, const std::string& pixelFormat) {
    if (!pixelFormat.empty())
        return pixelFormat.rfind("yuv", 0) == 0 || pixelFormat.rfind("nv", 0) == 0;
    // (libx265, VP9 and AV1 encoders also take RGB.)
    constexpr const char* kYuvOnly[] = {"libx264",    "libvpx",  "mpeg4", "libxvid",   "mpeg1video",
                                        "mpeg2video", "flv",     "h263",  "h263p",     "wmv1",
                                        "wmv2",       "msmpeg4", "mjpeg", "libtheora", "dvvideo"};
    return std::any_of(std::begin(kYuvOnly), std::end(kYuvOnly),
                       [&videoCodec](const char* c) { return videoCodec == c; });
}

} // namespace rovezovav
