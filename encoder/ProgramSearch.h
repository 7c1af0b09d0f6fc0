#pragma once
// Which ffmpeg rovezovav runs: the one ROVEZOVAV_FFMPEG names, else the first on PATH, as a
// shell would find it (one in /usr/local, /opt or a user's own build before the system's).
#include <string>

namespace rovezovav {

// The program to run for name: name itself when it holds a "/", else the first executable
// file of that name in the folders of path (a PATH value; empty folders are skipped, not taken
// for the current one). Empty when there is none.
std::string FindProgram(const std::string& name, const std::string& path);

// PATH, or the system's default search path when PATH is not set.
std::string SearchPath();

} // namespace rovezovav
