#include "ColourPlan.h"

#include "CodecNames.h"

#include <utility>
#include <vector>

namespace rovezovav {

namespace {

struct Matrix {
    const char* name;  // in "-colours"
    const char* scale; // the scale filter's name of it
    const char* tag;   // the "-colorspace" name of it
    // The primaries and transfer that go with it, for a source without them: some formats
    // (MP4) keep the tags only all three together.
    const char* primaries;
    const char* transfer;
};

constexpr Matrix kMatrices[] = {
    {"bt601", "bt601", "smpte170m", "smpte170m", "smpte170m"},
    {"bt709", "bt709", "bt709", "bt709", "bt709"},
    {"fcc", "fcc", "fcc", "", ""},
    {"smpte240m", "smpte240m", "smpte240m", "", ""},
    {"bt2020", "bt2020", "bt2020nc", "", ""},
};

const Matrix* FindMatrix(const std::string& name) {
    for (const Matrix& m : kMatrices)
        if (name == m.name)
            return &m;
    return nullptr;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(separator, at);
        pieces.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            return pieces;
        at = end + 1;
    }
}

} // namespace

ColourPlan PlanColours(const std::string& colours, bool toneMapped, const std::string& videoCodec,
                       const std::string& format, const std::string& outputPath,
                       const std::string& pixelFormat) {
    const std::vector<std::string> halves = Split(colours, ':');
    if (halves.size() != 2 || !WritesYuv(videoCodec, pixelFormat))
        return {};
    const Matrix* target = FindMatrix(halves[1]);
    std::vector<std::string> source = Split(halves[0], ',');
    if (toneMapped) // the tone map leaves BT.709 in TV range, and says so
        source = {"bt709", "tv", "bt709/bt709/bt709"};
    source.resize(3);
    const bool rgb = source[0] == "rgb";
    const Matrix* matrix = FindMatrix(source[0]);
    const bool full = source[1] == "pc";
    if (!target || (!rgb && !matrix) || (!rgb && !full && matrix == target))
        return {};

    ColourPlan plan;
    if (!rgb && CarriesColourMatrix(videoCodec, format, outputPath)) {
        if (full)
            plan.scale = "in_range=pc:out_range=tv";
        if (matrix == target)
            return plan;
        // The source's own tags go along; those it lacks are filled in.
        std::vector<std::string> tags = Split(source[2], '/');
        tags.resize(3);
        const std::pair<const char*, const char*> fills[] = {
            {"-colorspace", matrix->tag},
            {"-color_primaries", matrix->primaries},
            {"-color_trc", matrix->transfer}};
        for (size_t i = 0; i < 3; ++i)
            if ((tags[i].empty() || tags[i] == "unknown" || tags[i] == "reserved") &&
                *fills[i].second)
                plan.options.insert(plan.options.end(), {fills[i].first, fills[i].second});
        return plan;
    }
    if (!rgb)
        plan.scale = std::string("in_color_matrix=") + matrix->scale +
                     ":in_range=" + (full ? "pc" : "tv") + ":";
    plan.scale += std::string("out_color_matrix=") + target->scale + ":out_range=tv";
    plan.options = {"-colorspace", target->tag};
    return plan;
}

} // namespace rovezovav
