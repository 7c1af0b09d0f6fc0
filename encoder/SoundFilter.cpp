#include "SoundFilter.h"

#include "ArgTranslator.h"
#include "CodecNames.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace rovezovav {

namespace {

// Options of ffmpeg's resampler that say how channels are mixed together.
constexpr const char* kMixOptions[] = {
    "rematrix_maxval",    "rematrix_volume", "rmvol",          "clev", "center_mix_level", "slev",
    "surround_mix_level", "lfe_mix_level",   "matrix_encoding"};

// At bit rates this low a channel (3GP's), the AAC encoder's errors on a loud steady tone
// reach 6 dB: decoded, it passes full scale by that much.
constexpr double kFewBitsPerChannel = 32000;
// Below full scale by more than that error: a limiter keeps the mixdown under it, and leaves
// sound that stays under it as it is.
constexpr char kEncoderHeadroom[] = "alimiter=limit=-7dB:level=0:latency=1";

bool Has(const std::vector<std::string>& options, const char* option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

// The value of the last of the options named; empty when none is given.
std::string LastValue(const std::vector<std::string>& o, const char* name) {
    std::string value;
    for (size_t i = 0; i + 1 < o.size(); ++i)
        if (o[i] == name)
            value = o[i + 1];
    return value;
}

// A value that a filter's option list holds as it is (no ':', ',', quotes or blanks).
bool PlainValue(const std::string& v) {
    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
    });
}

// A positive whole number, else 0.
long Count(const std::string& v) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    return !v.empty() && *end == '\0' && n > 0 ? n : 0;
}

// Bits a second of "12k", "1.5M" or "96000"; 0 when it does not read as one.
double BitsPerSecond(const std::string& v) {
    char* end = nullptr;
    double n = std::strtod(v.c_str(), &end);
    if (end == v.c_str())
        return 0;
    if (*end == 'k' || *end == 'K')
        n *= 1e3;
    else if (*end == 'M')
        n *= 1e6;
    return n > 0 ? n : 0;
}

// The resampler that lays the sound on its time stamps also mixes the channels down when the
// output has fewer: with the output's own mix options, as ffmpeg's resampler does elsewhere.
std::string TimeLineFilter(const std::vector<std::string>& o) {
    std::string filter = kSoundOnTimeLine;
    for (size_t i = 0; i + 1 < o.size(); ++i) {
        if (o[i].size() < 2 || o[i][0] != '-')
            continue;
        const std::string name = o[i].substr(1);
        if (std::any_of(std::begin(kMixOptions), std::end(kMixOptions),
                        [&name](const char* m) { return name == m; }) &&
            PlainValue(o[i + 1]))
            filter += ":" + name + "=" + o[i + 1];
    }
    return filter;
}

// Room below full scale for an AAC encoder given few bits a channel, on the sound as it is
// encoded (mixed down and resampled first); empty where none is needed.
std::string HeadroomFilter(const std::vector<std::string>& o, const std::string& audioCodec) {
    if (audioCodec != "aac")
        return {};
    const double bits = BitsPerSecond(LastValue(o, "-b:a"));
    const long channels = Count(LastValue(o, "-ac"));
    if (!(bits > 0) || bits / double(std::max(1L, channels)) > kFewBitsPerChannel)
        return {};
    std::string format;
    if (const long rate = Count(LastValue(o, "-ar")))
        format += "sample_rates=" + std::to_string(rate);
    if (channels) {
        const std::string layout = channels == 1   ? std::string("mono")
                                   : channels == 2 ? std::string("stereo")
                                                   : std::to_string(channels) + "c";
        format += (format.empty() ? "" : ":") + std::string("channel_layouts=") + layout;
    }
    return (format.empty() ? std::string() : "aformat=" + format + ",") + kEncoderHeadroom;
}

// After a sound filter of the output's own, on what that gives.
void AppendSoundFilter(std::vector<std::string>& o, const std::string& filter) {
    auto own = std::find_if(o.begin(), o.end(),
                            [](const std::string& w) { return w == "-af" || w == "-filter:a"; });
    if (own != o.end() && own + 1 != o.end())
        *(own + 1) += "," + filter;
    else
        o.insert(o.end(), {"-af", filter});
}

} // namespace

void ShapeSound(std::vector<std::string>& o, const std::string& audioCodec,
                const std::string& format, const std::string& outputPath, bool complexGraph) {
    if (Has(o, "-an"))
        return;
    // Mixed down to fewer channels, the sound keeps its level: the float encoders (AAC, WMA,
    // Opus, MP3) would get the mix unscaled, some 10 dB louder with 5.1 and 7.1, and clip.
    if (!Has(o, "-rematrix_maxval"))
        o.insert(o.end(), {"-rematrix_maxval", "1"});
    if (audioCodec == "copy" || complexGraph)
        return;
    // Sound that starts after the picture, or has holes, keeps its place where the format
    // keeps no time stamps for it.
    if (LosesSoundTimeStamps(format, outputPath))
        AppendSoundFilter(o, TimeLineFilter(o));
    if (const std::string headroom = HeadroomFilter(o, audioCodec); !headroom.empty())
        AppendSoundFilter(o, headroom);
}

} // namespace rovezovav
