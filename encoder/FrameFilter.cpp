#include "FrameFilter.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace rovezovav {

namespace {

struct NamedSize {
    const char* name;
    int width, height;
};

// The size names the encoder family has always understood.
constexpr NamedSize kSizes[] = {
    {"ntsc", 720, 480},      {"pal", 720, 576},       {"qntsc", 352, 240},
    {"qpal", 352, 288},      {"sntsc", 640, 480},     {"spal", 768, 576},
    {"film", 352, 240},      {"ntsc-film", 352, 240}, {"sqcif", 128, 96},
    {"qcif", 176, 144},      {"cif", 352, 288},       {"4cif", 704, 576},
    {"16cif", 1408, 1152},   {"qqvga", 160, 120},     {"qvga", 320, 240},
    {"vga", 640, 480},       {"svga", 800, 600},      {"xga", 1024, 768},
    {"uxga", 1600, 1200},    {"qxga", 2048, 1536},    {"sxga", 1280, 1024},
    {"qsxga", 2560, 2048},   {"hsxga", 5120, 4096},   {"wvga", 852, 480},
    {"wxga", 1366, 768},     {"wsxga", 1600, 1024},   {"wuxga", 1920, 1200},
    {"woxga", 2560, 1600},   {"wqsxga", 3200, 2048},  {"wquxga", 3840, 2400},
    {"whsxga", 6400, 4096},  {"whuxga", 7680, 4800},  {"cga", 320, 200},
    {"ega", 640, 350},       {"hd480", 852, 480},     {"hd720", 1280, 720},
    {"hd1080", 1920, 1080},  {"2k", 2048, 1080},      {"2kflat", 1998, 1080},
    {"2kscope", 2048, 858},  {"2kdci", 2048, 1080},   {"4k", 4096, 2160},
    {"4kflat", 3996, 2160},  {"4kscope", 4096, 1716}, {"4kdci", 4096, 2160},
    {"uhd2160", 3840, 2160}, {"uhd4320", 7680, 4320}, {"nhd", 640, 360},
    {"hqvga", 240, 160},     {"wqvga", 400, 240},     {"fwqvga", 432, 240},
    {"hvga", 480, 320},      {"qhd", 960, 540},
};

bool ReadPositive(const char* s, const char* end, int& value) {
    if (s == end)
        return false;
    long v = 0;
    for (const char* p = s; p != end; ++p) {
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
        v = v * 10 + (*p - '0');
        if (v > 100000)
            return false;
    }
    value = int(v);
    return v > 0;
}

// The deinterlacer takes no picture under 3 pixels wide or high: such a one grows to 3.
constexpr const char* kDeinterlacerSize = "scale=w='max(3,iw)':h='max(3,ih)'";

// Frames a decoder marks as woven from two fields (interlaced TV, camcorders) made whole;
// the others pass untouched.
constexpr const char* kWovenFramesWhole = "yadif=deint=interlaced";

// An odd width or height loses its last column or row.
constexpr const char* kEvenSize = "crop=trunc(iw/2)*2:trunc(ih/2)*2";

// HDR (BT.2100: BT.2020 primaries and matrix) to BT.709 SDR, in linear light: the mobius curve
// keeps everything up to 0.3 of SDR white (mid grey, skin) as it is and rolls the highlights
// off towards white; scaling red, green and blue by one factor keeps the hue. PQ reaches 100
// times SDR white (10000 cd/m2) and is mapped whole, so no highlight clips; HLG's peak comes
// from the frames' metadata, else 10 times. The result is tagged BT.709 by its frames.
std::string ToneMap(const std::string& hdr) {
    const char* transfer = hdr == "pq" ? "smpte2084" : hdr == "hlg" ? "arib-std-b67" : nullptr;
    if (!transfer)
        return {};
    return std::string("zscale=tin=") + transfer +
           ":min=bt2020nc:pin=bt2020:t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
           "tonemap=tonemap=mobius:desat=0" +
           (hdr == "pq" ? ":peak=100" : "") + ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
}

// Most codecs take 4:2:0 pictures only in even sizes.
int Even(int v) {
    return v % 2 ? v + 1 : v;
}

std::string Num(int v) {
    return std::to_string(v);
}

std::string Color(const std::string& c) {
    if (c.size() == 6 && std::strspn(c.c_str(), "0123456789abcdefABCDEF") == 6)
        return "0x" + c;
    return c;
}

} // namespace

bool MapsToSdr(const std::string& hdr) {
    return !ToneMap(hdr).empty();
}

bool ParseFrameSize(const std::string& text, int& width, int& height) {
    for (const NamedSize& s : kSizes) {
        if (text == s.name) {
            width = s.width;
            height = s.height;
            return true;
        }
    }
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const char* b = text.c_str();
    return ReadPositive(b, b + x, width) && ReadPositive(b + x + 1, b + text.size(), height);
}

std::string BuildFilterChain(const FrameOptions& o, std::string& keepSize) {
    keepSize.clear();
    std::string chain;
    auto add = [&chain](const std::string& f) {
        if (f.empty())
            return;
        if (!chain.empty())
            chain += ',';
        chain += f;
    };
    // Filters of the source picture first: they see the frame the crop sizes refer to.
    if (o.deinterlace || o.encoded)
        add(kDeinterlacerSize);
    add(o.deinterlace ? "yadif" : o.encoded ? kWovenFramesWhole : "");
    // The rate is made after any filter that may change the time of frames (the user's own),
    // otherwise as early as can be, so the filters after it work on fewer frames.
    const std::string rate = o.encoded && !o.rate.empty() ? "fps=" + o.rate : "";
    if (o.userFilter.empty())
        add(rate);
    if (o.encoded)
        add(ToneMap(o.hdr));
    add(o.userFilter);
    if (!o.userFilter.empty())
        add(rate);

    // Crop sizes count pixels as shown: across, a stored pixel of a non-square picture (TV,
    // DVD) shows "sar" pixels wide.
    const int cropW = o.cropLeft + o.cropRight, cropH = o.cropTop + o.cropBottom;
    if (cropW && cropH)
        add("crop=iw-" + Num(cropW) + "/sar:ih-" + Num(cropH) + ":" + Num(o.cropLeft) +
            "/sar:" + Num(o.cropTop));
    else if (cropW)
        add("crop=iw-" + Num(cropW) + "/sar:ih:" + Num(o.cropLeft) + "/sar:0");
    else if (cropH)
        add("crop=iw:ih-" + Num(cropH) + ":0:" + Num(o.cropTop));

    int w = 0, h = 0;
    const bool sized = !o.size.empty() && ParseFrameSize(o.size, w, h);
    if (!o.size.empty() && !sized)
        keepSize = o.size;
    // The colours are converted in the scale that sizes the picture, in the same pass.
    const std::string colours = o.encoded ? o.colourScale : "";
    if (sized) {
        w = Even(w);
        h = Even(h);
        add("scale=" + Num(w) + ":" + Num(h) + (colours.empty() ? "" : ":" + colours));
    } else if (!colours.empty()) {
        add("scale=" + colours);
    }

    int padW = o.padLeft + o.padRight, padH = o.padTop + o.padBottom;
    if (padW || padH) {
        // The whole frame stays even: an odd total gets one more column or row on the far side.
        padW += padW % 2;
        padH += padH % 2;
        const std::string outW = sized ? Num(w + padW) : "iw+" + Num(padW);
        const std::string outH = sized ? Num(h + padH) : "ih+" + Num(padH);
        std::string pad = "pad=" + outW + ":" + outH + ":" + Num(o.padLeft) + ":" + Num(o.padTop);
        if (!o.padColor.empty())
            pad += ":" + Color(o.padColor);
        add(pad);
    }
    // A size of "-s" and the pads are even already; the source's own size may not be.
    if (o.encoded && !sized && keepSize.empty())
        add(kEvenSize);
    return chain;
}

} // namespace rovezovav
