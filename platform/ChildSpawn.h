#pragma once
// Starting a program in a child process: the piece shared by platform::Process and the encoder
// program (which links no Qt), so standard library and POSIX only.
#include <sys/types.h>

namespace platform {

// What the child gets as stdin, stdout and stderr; -1 leaves that one as inherited. Any
// descriptor will do, also one of 0..2 and one given twice.
struct ChildStdio {
    int in = -1;
    int out = -1;
    int err = -1;
};

// What the child does before the exec. Given as data, not as code: until the exec the child
// runs in the parent's memory, where only raw system calls are safe.
struct ChildSetup {
    bool ownGroup = false; // leads a new process group
    // Sent to the child when the thread that started it ends (not only the whole program), so
    // only for a child that thread waits for; 0 for none.
    int deathSignal = 0;
    bool setNice = false; // take nice; refused (no right to raise it): the parent's level stays
    int nice = 0;
    bool idle = false; // the SCHED_IDLE class
};

// Starts path (no PATH search) with argv and the caller's environment. The child shares the
// caller's memory until it has exec'd, so the cost does not grow with the caller's size; the
// calling thread waits that long. In the child every signal has its default handling and none
// is blocked; it takes its stdio and no other descriptor reaches the program (also none that
// another library opened without close-on-exec).
// Returns the child's pid, or -1 with errno set when there is none. With a pid, *execError is 0
// when the program runs, else the errno of the step that failed: that child has ended with
// status 127 and is not reaped yet.
pid_t SpawnChild(const char* path, char* const argv[], const ChildStdio& stdio,
                 const ChildSetup& setup, int* execError);

} // namespace platform
