#pragma once
// What an output's sound gets on its way to the encoder beyond its own options: a mixdown to
// fewer channels at the source's level, the same in every format; in formats that keep no time
// stamps for sound, the sound laid on them; and, where the encoder's own errors would carry
// loud sound past full scale, room below it.
#include <string>
#include <vector>

namespace rovezovav {

// options: one output's options in ffmpeg's spelling, changed in place. audioCodec: its "-c:a"
// (empty when none is named); format: its "-f"; complexGraph: its streams may come from a
// -filter_complex, which leaves no room for a sound filter of its own.
void ShapeSound(std::vector<std::string>& options, const std::string& audioCodec,
                const std::string& format, const std::string& outputPath, bool complexGraph);

} // namespace rovezovav
