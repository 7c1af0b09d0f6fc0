#pragma once
// The system's option dialect, older encoder options included, turned into ffmpeg 5.1's.
#include <string>
#include <vector>

namespace rovezovav {

struct Translation {
    std::vector<std::string> args; // ffmpeg's arguments, without the program itself
    bool hasOutput = false;        // an output file was named
};

// words: rovezovav's own arguments. Empty words are dropped; ffmpeg always gets -nostdin.
Translation TranslateArguments(const std::vector<std::string>& words);

} // namespace rovezovav
