#include "FfmpegChild.h"
#include "platform/ChildSpawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rovezovav {

namespace {

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stop = 0;

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void OnStopSignal(int sig) {
    g_stop = 1;
    if (g_child > 0)
        ::kill(pid_t(g_child), sig);
}

} // namespace

void ForwardStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a blocked read returns so the stop is seen
    for (int s : kStopSignals)
        ::sigaction(s, &sa, nullptr);
    // A reader that went away shows as a failed write, not as our death.
    ::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
    return g_stop != 0;
}

bool FfmpegChild::Start(const std::string& program, const std::vector<std::string>& args,
                        std::string& error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        error = std::string("/dev/null: ") + std::strerror(errno);
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    const platform::ChildStdio stdio{devNull, -1, out[1]};

    // Signals wait until the child's pid is known; the child gets plain defaults before exec.
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    platform::ChildSetup setup;
    setup.deathSignal = SIGKILL;
    int childErr = 0;
    const pid_t pid = platform::SpawnChild(program.c_str(), argv.data(), stdio, setup, &childErr);
    const int forkErr = errno;
    if (pid > 0)
        g_child = pid;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(out[1]);
    ::close(devNull);
    if (pid < 0) {
        ::close(out[0]);
        error = std::strerror(forkErr);
        return false;
    }
    m_pid = pid;
    if (childErr != 0) {
        Wait();
        ::close(out[0]);
        error = std::strerror(childErr);
        return false;
    }
    m_output = out[0];
    // A stop that came while ffmpeg started is passed on now.
    if (g_stop)
        ::kill(pid, SIGTERM);
    return true;
}

void FfmpegChild::Kill() {
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

int FfmpegChild::Wait() {
    int status = 0;
    if (m_pid <= 0)
        return status;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    g_child = 0;
    if (m_output >= 0)
        ::close(m_output);
    m_output = -1;
    return status;
}

} // namespace rovezovav
