#pragma once
// The system's option dialect, older encoder options included, turned into ffmpeg 5.1's.
// Options of its own carry what the engine read of the source from the probe banner:
//   -tonemap pq|hlg            the HDR transfer: mapped to SDR for an 8-bit output
//   -colours <source>:<output> how a player shows the source's colours, and the matrix it
//                              assumes for the output (ColourPlan.h): converted or tagged
//   -sourcerate <rate>         the source's frame rate, given where "-r" asks another: each
//                              output frame then shows the picture of its own time
#include <string>
#include <vector>

namespace rovezovav {

struct Translation {
    std::vector<std::string> args; // ffmpeg's arguments, without the program itself
    bool hasOutput = false;        // an output file was named
    std::string refused;           // why the words were refused, and nothing is to run; or empty
};

// The filter that lays sound on its time stamps in formats that keep none for it (AVI, MP3):
// silence before sound that starts after the picture and in holes, so it stays in sync. Where
// the sound has neither, it changes no sample and the file comes out the same. It gets the
// output's mix options too (SoundFilter.h): it mixes down where the output has fewer channels.
inline constexpr char kSoundOnTimeLine[] = "aresample=async=1:first_pts=0";

// words: rovezovav's own arguments. Empty words are dropped; ffmpeg always gets -nostdin. The
// output, if any, is the last word: words that would give ffmpeg another are refused.
Translation TranslateArguments(const std::vector<std::string>& words);

} // namespace rovezovav
