#pragma once
// Codec names of older encoder versions, and which video encoder takes "-level".
#include <string>

namespace rovezovav {

// The encoder ffmpeg 5.1 knows for an older video or audio codec name; others unchanged.
std::string VideoCodecName(const std::string& name);
std::string AudioCodecName(const std::string& name);

// The video encoder an output will use: the one named, else the default of its format
// (from "-f", else from the output name's extension). Empty when it cannot tell.
std::string OutputVideoCodec(const std::string& named, const std::string& format,
                             const std::string& outputPath);

// Whether the output's format (from "-f", else from the output name's extension) keeps a
// song's cover art as a cover: MP3 and FLAC do; other formats would take it for the video.
bool KeepsCoverArt(const std::string& format, const std::string& outputPath);

// Whether the output's format stores sound as one run of samples, without time stamps
// (AVI, MP3 and plain sound files): silence the source does not hold is not kept there.
bool LosesSoundTimeStamps(const std::string& format, const std::string& outputPath);

// "-level 13" means level 1.3 only to H.264 encoders; elsewhere it is a wrong header value
// (MPEG-4 part 2) or an error (libx265).
bool TakesLevel(const std::string& videoCodec);

// Whether the output keeps pictures of more than 8 bits a component: a pixel format of that
// depth ("yuv420p10le", "p010"), or, with none given, an encoder that takes a 10-bit source as
// it is (libx264 and libx265 write 10-bit video then). pixelFormat: the "-pix_fmt" value, or
// empty.
bool KeepsHighBitDepth(const std::string& videoCodec, const std::string& pixelFormat);

// Whether players learn the output's colour matrix from the output itself: the encoder writes
// it into the video (H.264, HEVC, VP9, AV1, MPEG-2), or the format keeps it for any codec (MP4,
// MOV, Matroska, WebM). Motion JPEG never counts: its decoders take BT.601 whatever is written.
// Elsewhere (AVI, FLV, 3GP, ASF, MPEG-1 ...) players guess the matrix from the frame size.
bool CarriesColourMatrix(const std::string& videoCodec, const std::string& format,
                         const std::string& outputPath);

// Whether the encoder writes the output's pictures as Y, Cb and Cr: the "-pix_fmt" given is
// such a format, or, with none given, the encoder takes no other. pixelFormat may be empty.
bool WritesYuv(const std::string& videoCodec, const std::string& pixelFormat);

} // namespace rovezovav
