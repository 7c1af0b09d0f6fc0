#pragma once
// The system's option dialect, older encoder options included, turned into ffmpeg 5.1's.
#include <string>
#include <vector>

namespace rovezovav {

struct Translation {
    std::vector<std::string> args; // ffmpeg's arguments, without the program itself
    bool hasOutput = false;        // an output file was named
    // An output encodes sound into a format without time stamps for it (AVI, MP3), from the
    // one input named here: a late start or a hole in that source's sound would be lost.
    std::string soundTimeLostFrom;
};

// words: rovezovav's own arguments. Empty words are dropped; ffmpeg always gets -nostdin.
// fillSound: the outputs of soundTimeLostFrom get their sound laid on its time stamps
// (kSoundOnTimeLine), for a source whose sound needs it.
Translation TranslateArguments(const std::vector<std::string>& words, bool fillSound = false);

} // namespace rovezovav
