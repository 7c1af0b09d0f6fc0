#pragma once
// The older crop, pad and size options become one video filter chain: the source is cropped
// (in pixels as shown), scaled to the size of "-s" and padded, so the frame comes out at the size
// plus the pads. A picture that is encoded anew also has woven fields made whole and comes out
// in even sizes. An HDR picture (PQ or HLG) going into an 8-bit output is tone-mapped to
// BT.709 first, so players that know nothing of HDR show it right. A frame rate other than the
// source's is made by picking for each output frame the picture of its time, and the scale
// converts colours where the output needs it (ColourPlan.h).
#include <string>

namespace rovezovav {

struct FrameOptions {
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
    std::string padColor;     // as given: "RRGGBB" or a colour name
    std::string size;         // value of "-s" on the output side, empty when none
    std::string userFilter;   // "-vf" given on the output side (the last one counts)
    bool deinterlace = false; // every frame, as the older "-deinterlace" asked
    bool encoded = false;     // the picture is encoded anew (no stream copy, not left out)
    // The source's HDR transfer, "pq" or "hlg" ("-tonemap"); empty for SDR, and where the
    // output keeps the source's depth and so its HDR.
    std::string hdr;
    std::string colours;     // "-colours": the source's colours and the output's matrix
    std::string sourceRate;  // "-sourcerate": the source's frame rate, given where "-r" differs
    std::string rate;        // the output's frame rate to pick pictures for; empty: as they come
    std::string colourScale; // scale options that convert the colours; empty: none
};

// Whether the chain maps pictures of this HDR transfer ("pq", "hlg") to SDR.
bool MapsToSdr(const std::string& hdr);

// "WxH" or one of the usual size names ("vga", "hd720" ...); false when it is neither.
bool ParseFrameSize(const std::string& text, int& width, int& height);

// The -vf chain for these options, empty when none is needed. A size that cannot be read is
// handed back in keepSize, to be passed on as "-s" (ffmpeg then names the fault).
std::string BuildFilterChain(const FrameOptions& options, std::string& keepSize);

} // namespace rovezovav
