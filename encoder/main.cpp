// rovezovav: the encoder program the converter runs. A small front over ffmpeg that takes the
// system's option dialect and prints ffmpeg's console output in the lines the system reads.
//
// Environment: ffmpeg is the first on PATH, or the one ROVEZOVAV_FFMPEG names;
// ROVEZOVAV_DRY_RUN=1 prints the ffmpeg command (program and arguments, each ended by a NUL
// byte) instead of running it.
#include "ArgTranslator.h"
#include "ConsoleRelay.h"
#include "FfmpegChild.h"
#include "ProgramSearch.h"
#include "platform/PosixIo.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// How long ffmpeg may take to close its file after a stop before it is killed.
constexpr long kStopGraceMs = 5000;
// Words that would make ffmpeg write another file than the last word: nothing runs.
constexpr int kRefusedStatus = 2;

int DryRun(const std::string& program, const std::vector<std::string>& args) {
    std::string out = program;
    out += '\0';
    for (const std::string& a : args) {
        out += a;
        out += '\0';
    }
    return ::write(1, out.data(), out.size()) == ssize_t(out.size()) ? 0 : 1;
}

// Relays ffmpeg's stderr until it closes; a stop that ffmpeg does not follow in time ends it.
void Relay(rovezovav::FfmpegChild& child, rovezovav::ConsoleRelay& relay) {
    static char buf[1 << 16];
    long long stopAt = 0;
    bool killed = false;
    for (;;) {
        int timeout = -1;
        if (rovezovav::StopRequested() && !killed) {
            if (stopAt == 0)
                stopAt = platform::MonotonicMs();
            const long long left = kStopGraceMs - (platform::MonotonicMs() - stopAt);
            if (left <= 0) {
                child.Kill();
                killed = true;
            } else {
                timeout = int(left);
            }
        }
        pollfd p{child.OutputFd(), POLLIN, 0};
        const int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno != EINTR)
            return;
        if (r <= 0)
            continue;
        const ssize_t n = ::read(child.OutputFd(), buf, sizeof buf);
        if (n > 0)
            relay.Feed(buf, size_t(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return;
    }
}

} // namespace

int main(int argc, char** argv) {
    // When the program that started us goes, so do we (and ffmpeg with us).
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 1;
    rovezovav::ForwardStopSignals();

    const std::vector<std::string> words(argv + 1, argv + argc);
    const char* env = std::getenv("ROVEZOVAV_FFMPEG");
    const std::string name = env && *env ? env : "ffmpeg";
    const std::string program = rovezovav::FindProgram(name, rovezovav::SearchPath());
    const rovezovav::Translation t = rovezovav::TranslateArguments(words);
    rovezovav::ConsoleRelay relay(1);
    if (!t.refused.empty()) {
        relay.Message("rovezovav: " + t.refused);
        return kRefusedStatus;
    }
    if (const char* dry = std::getenv("ROVEZOVAV_DRY_RUN"); dry && *dry)
        return DryRun(program.empty() ? name : program, t.args);

    if (program.empty()) {
        relay.Message("rovezovav: cannot run " + name + ": not found on PATH");
        return 127;
    }
    // A stop before ffmpeg runs: it would only be started to be stopped.
    if (rovezovav::StopRequested())
        return 128 + SIGTERM;
    rovezovav::FfmpegChild child;
    std::string error;
    if (!child.Start(program, t.args, error)) {
        relay.Message("rovezovav: cannot run " + program + ": " + error);
        return 127;
    }
    Relay(child, relay);
    const int status = child.Wait();
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // ffmpeg 5.1 ends with 0 even when it could not finish writing the file.
    if (code == 0 && relay.OutputFailed())
        code = 1;
    relay.Finish(code == 0);
    return code;
}
