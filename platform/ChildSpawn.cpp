#include "platform/ChildSpawn.h"
#include "platform/PosixIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace platform {

namespace {

[[noreturn]] void ReportAndExit(int reportFd) {
    const int e = errno;
    [[maybe_unused]] ssize_t n = ::write(reportFd, &e, sizeof e);
    ::_exit(127);
}

// Moves a descriptor of ours off 0..2 (the copy is close-on-exec). False (the descriptor
// closed, errno set) when it cannot.
bool MoveAboveStdio(int& fd) {
    if (fd > 2)
        return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int e = errno;
    ::close(fd);
    fd = moved;
    errno = e;
    return fd >= 0;
}

} // namespace

ChildSpawn::~ChildSpawn() {
    CloseFd(m_report[0]);
    CloseFd(m_report[1]);
}

bool ChildSpawn::OpenReport() {
    if (::pipe2(m_report, O_CLOEXEC) != 0)
        return false;
    // Not to be replaced by the child's stdio before it can report.
    if (!MoveAboveStdio(m_report[1]))
        return false;
    m_fdLimit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    return true;
}

void ChildSpawn::CloseReportWriteEnd() {
    const int e = errno;
    CloseFd(m_report[1]);
    errno = e;
}

void ChildSpawn::ExecInChild(const char* path, char* const argv[], const ChildStdio& stdio) {
    // Sources among 0..2 are first copied above 2, so no dup2 below replaces a source still
    // to be taken, and none meets itself (which would leave close-on-exec set). The copies
    // are marked close-on-exec with the rest.
    int from[] = {stdio.in, stdio.out, stdio.err};
    for (int& fd : from) {
        if (fd >= 0 && fd <= 2) {
            fd = ::fcntl(fd, F_DUPFD, 3);
            if (fd < 0)
                ReportAndExit(m_report[1]);
        }
    }
    for (int target = 0; target < 3; ++target)
        if (from[target] >= 0 && ::dup2(from[target], target) < 0)
            ReportAndExit(m_report[1]);
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (long fd = 3; fd < m_fdLimit; ++fd)
            ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    }
    ::execv(path, argv);
    ReportAndExit(m_report[1]);
}

int ChildSpawn::ExecError() {
    int childErr = 0;
    ssize_t got;
    do
        got = ::read(m_report[0], &childErr, sizeof childErr);
    while (got < 0 && errno == EINTR);
    CloseFd(m_report[0]);
    return got == ssize_t(sizeof childErr) ? childErr : 0;
}

} // namespace platform
