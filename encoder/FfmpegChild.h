#pragma once
// The one ffmpeg that rovezovav runs. It stays in rovezovav's process group (a kill of the group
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
    // stdin is /dev/null, stderr comes back on StderrFd(), stdout is rovezovav's own.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               std::string& error);
    int StderrFd() const { return m_stderr; }
    // Ends it at once (a stop it did not follow).
    void Kill();
    // Reaps it: the raw wait status.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_stderr = -1;
};

} // namespace rovezovav
