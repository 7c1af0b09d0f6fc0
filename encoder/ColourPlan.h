#pragma once
// What an output needs so that players show it in the source's colours. Players turn Y, Cb and
// Cr into red, green and blue with the matrix the stream is tagged with; without a tag they
// guess it from the frame size (BT.709 from 1280 wide or above 576 high, else BT.601). A
// picture scaled from one class of size to the other, or from an untagged source into a format
// that carries a tag, would otherwise show with shifted colours.
#include <string>
#include <vector>

namespace rovezovav {

struct ColourPlan {
    std::string scale;                // scale filter options that convert the pixels; or none
    std::vector<std::string> options; // output options that tag the colours ("-colorspace" ...)
};

// colours: the value of "-colours": the source's colours and the matrix a player assumes for
// the output, "<matrix>,<range>,<tags>:<matrix>" ("bt601,tv,unknown/unknown/unknown:bt709",
// the tags as matrix/primaries/transfer) or "rgb:<matrix>". toneMapped: the picture is mapped
// from HDR to BT.709 SDR before. Where the output carries its matrix, tags do (the source's,
// and for those it lacks the ones that go with its matrix; full-range pictures are brought to
// TV range); where it does not, the pixels are converted into the matrix players assume, and
// tagged with it too.
// Nothing for colours it cannot read, or an encoder that does not write Y, Cb and Cr.
ColourPlan PlanColours(const std::string& colours, bool toneMapped, const std::string& videoCodec,
                       const std::string& format, const std::string& outputPath,
                       const std::string& pixelFormat);

} // namespace rovezovav
