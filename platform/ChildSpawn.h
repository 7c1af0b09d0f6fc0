#pragma once
// Starting a program in a forked child: the piece shared by platform::Process and the encoder
// program (which links no Qt), so standard library and POSIX only.
#include <concepts>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

// What the child gets as stdin, stdout and stderr; -1 leaves that one as inherited. Any
// descriptor will do, also one of 0..2 and one given twice.
struct ChildStdio {
    int in = -1;
    int out = -1;
    int err = -1;
};

// One fork and exec, with the exec's outcome reported back to the parent.
class ChildSpawn {
public:
    ChildSpawn() = default;
    ~ChildSpawn();
    ChildSpawn(const ChildSpawn&) = delete;
    ChildSpawn& operator=(const ChildSpawn&) = delete;

    // Forks; the child's pid, or -1 with errno set. The child runs setup() first (only
    // async-signal-safe calls; it may _exit), then takes its stdio, marks every other
    // descriptor close-on-exec (those other libraries opened without it must not reach the
    // program) and execs path (no PATH search). Build everything the child needs before.
    template <std::invocable Setup>
    pid_t Fork(const char* path, char* const argv[], const ChildStdio& stdio, Setup&& setup) {
        if (!OpenReport())
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            setup();
            ExecInChild(path, argv, stdio);
        }
        CloseReportWriteEnd();
        return pid;
    }

    // Blocks until the child has started the program (0) or failed before it: then the errno
    // of the failed step; such a child has ended with status 127 and is not reaped yet.
    int ExecError();

private:
    bool OpenReport();
    void CloseReportWriteEnd();
    [[noreturn]] void ExecInChild(const char* path, char* const argv[], const ChildStdio& stdio);

    int m_report[2] = {-1, -1}; // the child writes its errno here when the exec fails
    long m_fdLimit = 0;         // where the close-on-exec loop stops without close_range
};

} // namespace platform
