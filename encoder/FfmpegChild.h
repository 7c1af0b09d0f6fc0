#pragma once
// The ffmpeg that rovezovav runs. It stays in rovezovav's process group (a kill of the group
// ends both), dies with rovezovav (parent-death signal), and gets the stop signals rovezovav
// receives passed on.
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
    // stdin is /dev/null, stdout rovezovav's own; stderr (ffmpeg's console) comes back on
    // OutputFd().
    bool Start(const std::string& program, const std::vector<std::string>& args,
               std::string& error);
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
