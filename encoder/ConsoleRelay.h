#pragma once
// ffmpeg's console output, rewritten into the lines the system reads: every line ends with
// CR LF; the banner's stream lines carry codec, size, bit rate and frame rate (audio: codec,
// sample rate, channels, bit rate) in the places the system looks; progress lines give "time="
// in seconds before "bitrate="; the final statistics line ("global headers:") is held back
// and printed only when the conversion succeeded.
// The size of a video stream is the size a player shows, the size the system plans bars and
// crops for: the width scaled by the sample aspect ratio (the container's where it sets one over
// the video stream's, as DVD rips do), and turned by the stream's rotation (phone clips store
// portrait video as landscape frames), which ffmpeg applies when converting. A video stream of
// HDR pictures ends with "HDR PQ" or "HDR HLG", which the system passes back as "-tonemap".
#include <string>
#include <string_view>
#include <vector>

namespace rovezovav {

class ConsoleRelay {
public:
    explicit ConsoleRelay(int outFd) : m_fd(outFd) {}

    // Bytes of ffmpeg's stderr, in any cut.
    void Feed(const char* data, size_t size);
    // ffmpeg has ended: the last partial line, then the held statistics line when it succeeded.
    void Finish(bool succeeded);
    // ffmpeg reported that the output could not be written to its end (it may still exit 0).
    bool OutputFailed() const { return m_outputFailed; }
    // A line of rovezovav's own.
    void Message(std::string_view text);

    // One line as the system sees it, without its line end; empty to drop it. rotation: that of
    // the video stream the line describes.
    std::string Rewrite(std::string_view line, double rotation = 0);

private:
    void Line(std::string_view line);
    // Emits a held video stream line, with its rotation now known, and the lines below it.
    void Release();
    void Emit(const std::string& line);
    void Flush();

    int m_fd;
    bool m_broken = false;
    bool m_outputFailed = false;
    bool m_pendingCr = false;
    std::string m_partial;
    std::string m_out;
    std::string m_finalLine;
    // A video stream line waits for the lines indented below it: its side data, which tells
    // the rotation, comes after it.
    bool m_holding = false;
    size_t m_heldIndent = 0;
    double m_heldRotation = 0;
    std::string m_heldStream;
    std::vector<std::string> m_heldLines;
};

// The rewrites themselves, free of state.
// rotation: the stream's display rotation in degrees.
std::string VideoStreamText(std::string_view description, double rotation = 0);
std::string AudioStreamText(std::string_view description);
std::string ProgressLine(std::string_view line);
std::string DefuseKeys(std::string_view line);

} // namespace rovezovav
