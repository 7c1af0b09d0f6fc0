#pragma once
// Which switches of the encoder's option dialect take no value, as ffmpeg 5.1 reads them. Shared
// by the engine, which refuses a profile that gives such a switch a value, and the encoder
// program (which links no Qt), so standard library only. A switch read one way here and the other
// way by ffmpeg would make the word after it an output file.
#include <algorithm>
#include <iterator>
#include <string_view>

namespace platform {

// ffmpeg's switches without a value, and the dialect's older ones the front turns into others.
// Every other switch takes exactly one, also those that show information and end ffmpeg
// ("-formats", "-version"), which take the next word as their topic.
inline constexpr std::string_view kNoValueSwitches[] = {
    "y", "n", "stdin", "hide_banner", "stats", "benchmark", "benchmark_all", "ignore_unknown",
    "copy_unknown", "recast_media", "debug_ts", "xerror", "report", "dump", "hex", "copyts",
    "start_at_zero", "vstats", "psnr", "qphist", "auto_conversion_filters", "vn", "an", "sn", "dn",
    "shortest", "re", "accurate_seek", "bitexact", "copyinkf", "find_stream_info",
    "fix_sub_duration", "force_fps",
    // older options
    "deinterlace", "sameq", "same_quant", "intra", "hq", "newvideo", "newaudio", "newsubtitle",
    "ildct", "ilme"};

// ffmpeg's yes/no switches that take a value all the same ("-autorotate 0").
inline constexpr std::string_view kValuedYesNoSwitches[] = {"autorotate", "autoscale"};

inline bool SwitchTakesNoValue(std::string_view name) {
    auto in = [](const auto& list, std::string_view n) {
        return std::find(std::begin(list), std::end(list), n) != std::end(list);
    };
    if (in(kNoValueSwitches, name))
        return true;
    // A yes/no switch also has a "no" form without a value: -nostdin, -noautorotate ...
    if (name.substr(0, 2) != "no")
        return false;
    const std::string_view yes = name.substr(2);
    return in(kNoValueSwitches, yes) || in(kValuedYesNoSwitches, yes);
}

} // namespace platform
