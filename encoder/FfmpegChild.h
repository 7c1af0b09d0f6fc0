#pragma once
// The ffmpeg (or ffprobe) that rovezovav runs, one at a time. It stays in rovezovav's process group
// (a kill of the group ends both), dies with rovezovav (parent-death signal), and gets the stop
// signals rovezovav receives passed on.
#include <string>
#include <sys/types.h>
#include <vector>

namespace rovezovav {

// SIGTERM, SIGINT, SIGHUP and SIGQUIT are passed on to ffmpeg once it runs; call first.
void ForwardStopSignals();
// A stop signal has arrived.
bool StopRequested();

class FfmpegChild {
public:
    // Which output of the child comes back on OutputFd(); the other one is rovezovav's own
    // stdout (ffmpeg's console) or /dev/null (ffprobe's messages).
    enum class Output { Stderr, Stdout };

    // stdin is /dev/null.
    bool Start(const std::string& program, const std::vector<std::string>& args, std::string& error,
               Output output = Output::Stderr);
    int OutputFd() const { return m_output; }
    // Ends it at once (a stop it did not follow).
    void Kill();
    // Reaps it and closes its output: the raw wait status.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

} // namespace rovezovav
