#pragma once
// Whether a source's sound keeps its place only by its time stamps: it starts after the
// picture (the time line's start), or has holes. Formats that store sound as one run of
// samples (AVI, MP3) lose that place unless the holes are filled with silence. Read from
// ffprobe's list of the source's sound packets.
#include <map>
#include <string>
#include <vector>

namespace rovezovav {

// The filter that lays the sound on its time stamps: silence before a late start and in
// holes, nothing else changed (no stretching).
inline constexpr char kSoundOnTimeLine[] = "aresample=async=1:first_pts=0";

class SoundTiming {
public:
    // ffprobe's arguments for the list that Feed reads.
    static std::vector<std::string> ProbeArguments(const std::string& input);
    // ffprobe's output as it arrives, cut anywhere.
    void Feed(const char* data, size_t size);
    // The output has ended.
    void Finish();
    // The sound starts late or has a hole that an output without time stamps would close up.
    bool NeedsFilling() const;

private:
    struct Stream {
        double first = 0;
        double next = 0; // where the next packet should start; < 0: unknown
        bool seen = false;
    };
    void Line(const std::string& line);

    std::string m_partial;
    std::map<int, Stream> m_streams;
    double m_start = 0; // of the time line: the earliest stream's
    bool m_tsDiscont = false;
    std::vector<double> m_holes;
};

} // namespace rovezovav
