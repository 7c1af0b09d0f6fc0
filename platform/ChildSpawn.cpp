#include "platform/ChildSpawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

// The child runs on the caller's memory until its exec: it must not touch the sanitizers' shadow
// or their interceptors (which are made for the parent's threads), so its code is not
// instrumented and makes only raw system calls.
#define KESRA_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

namespace platform {

namespace {

// The child's stack: it runs only until the exec and calls nothing deep.
constexpr size_t kChildStackSize = 32 * 1024;

// The kernel's signal set: 64 signals.
constexpr unsigned long kKernelSigsetSize = 8;

// Everything the child reads, prepared before it starts; err is its answer.
struct ChildArgs {
    const char* path;
    char* const* argv;
    char* const* envp;
    ChildStdio stdio;
    ChildSetup setup;
    pid_t parent;
    long fdLimit; // where the close-on-exec loop stops without close_range
    int err;
};

[[noreturn]] KESRA_CHILD_CODE void Fail(ChildArgs* a, int err) {
    a->err = err;
    for (;;)
        ::syscall(SYS_exit_group, 127);
}

KESRA_CHILD_CODE long Sys(ChildArgs* a, long result) {
    if (result < 0)
        Fail(a, errno);
    return result;
}

// Default handling of every signal: the parent's handlers must not run here, in its memory, and
// signals the parent ignores are not the program's business. The kernel's struct, all zero:
// SIG_DFL, no flags, an empty mask, whatever its layout.
KESRA_CHILD_CODE void DefaultSignals() {
    const unsigned long dfl[4] = {};
    for (int s = 1; s <= 64; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            ::syscall(SYS_rt_sigaction, s, dfl, nullptr, kKernelSigsetSize);
}

KESRA_CHILD_CODE void ApplySetup(ChildArgs* a) {
    const ChildSetup& s = a->setup;
    if (s.ownGroup)
        Sys(a, ::syscall(SYS_setpgid, 0, 0));
    if (s.deathSignal != 0) {
        Sys(a, ::syscall(SYS_prctl, PR_SET_PDEATHSIG, s.deathSignal, 0, 0, 0));
        if (::syscall(SYS_getppid) != a->parent) // the parent died before the line above
            Fail(a, ESRCH);
    }
    if (s.idle) {
        const sched_param sp{};
        ::syscall(SYS_sched_setscheduler, 0, SCHED_IDLE, &sp);
    }
    if (s.setNice)
        ::syscall(SYS_setpriority, PRIO_PROCESS, 0, s.nice); // refused: stays at the parent's
}

// Sources among 0..2 are first copied above 2, so no dup below replaces a source still to be
// taken, and none meets itself. Every descriptor above 2 is then marked close-on-exec.
KESRA_CHILD_CODE void TakeStdio(ChildArgs* a) {
    long from[] = {a->stdio.in, a->stdio.out, a->stdio.err};
    for (long& fd : from)
        if (fd >= 0 && fd <= 2)
            fd = Sys(a, ::syscall(SYS_fcntl, fd, F_DUPFD, 3));
    for (long target = 0; target < 3; ++target)
        if (from[target] >= 0)
            Sys(a, ::syscall(SYS_dup3, from[target], target, 0));
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (long fd = 3; fd < a->fdLimit; ++fd)
            ::syscall(SYS_fcntl, fd, F_SETFD, FD_CLOEXEC);
    }
}

KESRA_CHILD_CODE int ChildMain(void* arg) {
    auto* a = static_cast<ChildArgs*>(arg);
    DefaultSignals();
    ApplySetup(a);
    TakeStdio(a);
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, kKernelSigsetSize);
    ::syscall(SYS_execve, a->path, a->argv, a->envp);
    Fail(a, errno);
}

} // namespace

pid_t SpawnChild(const char* path, char* const argv[], const ChildStdio& stdio,
                 const ChildSetup& setup, int* execError) {
    ChildArgs a{.path = path,
                .argv = argv,
                .envp = environ,
                .stdio = stdio,
                .setup = setup,
                .parent = ::getpid(),
                .fdLimit = std::min(::sysconf(_SC_OPEN_MAX), 65536L),
                .err = 0};
    alignas(64) char stack[kChildStackSize];
    // No handler may run in the child before it has reset them all; the parent's other
    // threads still take the process's signals meanwhile.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const int savedErrno = errno;
    // The child borrows our memory and this thread waits until it has exec'd or ended, so
    // a.err is written by then.
    const pid_t pid =
        ::clone(ChildMain, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &a);
    const int cloneErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
        errno = cloneErrno;
        return -1;
    }
    errno = savedErrno;
    *execError = a.err;
    return pid;
}

} // namespace platform
