#include "FfmpegChild.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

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
                        std::string& error, Output output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();

    // Signals wait until the child's pid is known; the child gets plain defaults before exec.
    sigset_t all, old;
    sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s : kStopSignals)
            ::sigaction(s, &dfl, nullptr);
        ::sigaction(SIGPIPE, &dfl, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) // rovezovav died before the line above
            ::_exit(1);
        const int captured = output == Output::Stdout ? 1 : 2;
        if ((devNull >= 0 && ::dup2(devNull, 0) < 0) || ::dup2(out[1], captured) < 0)
            ::_exit(127);
        if (output == Output::Stdout && devNull >= 0 && ::dup2(devNull, 2) < 0)
            ::_exit(127);
        if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < 4096; ++fd)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        ::execv(program.c_str(), argv.data());
        const int e = errno;
        [[maybe_unused]] ssize_t n = ::write(err[1], &e, sizeof e);
        ::_exit(127);
    }
    const int forkErr = errno;
    if (pid > 0)
        g_child = pid;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    ::close(out[1]);
    ::close(err[1]);
    if (devNull >= 0)
        ::close(devNull);
    if (pid < 0) {
        ::close(out[0]);
        ::close(err[0]);
        error = std::strerror(forkErr);
        return false;
    }
    int childErr = 0;
    ssize_t got;
    do
        got = ::read(err[0], &childErr, sizeof childErr);
    while (got < 0 && errno == EINTR);
    ::close(err[0]);
    m_pid = pid;
    if (got == ssize_t(sizeof childErr)) {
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
