#pragma once
// A child program with its console output on one pipe, usable from worker threads without an
// event loop: blocking reads, a kill button for another thread, and a reaped end in every case.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <mutex>
#include <sys/types.h>

namespace platform {

class Process {
public:
    // Priority of the child. High and RealTime raise it only where the user may (else it stays
    // normal); RealTime never means a real-time scheduling class. Idle is SCHED_IDLE, nice 19.
    enum class Priority { Normal, High, RealTime, Idle };

    // The settings' process level: 0 normal, 1 high, 2 real-time, 3 idle, anything else normal.
    static Priority PriorityFromLevel(int level);

    // Runs a program to its end and collects its merged output; the exit code, or -1 when it
    // could not start, was signalled or ran past timeLimitMs (0: no limit).
    static int Execute(const QString& program, const QStringList& arguments,
                       QByteArray* output = nullptr, int timeLimitMs = 0);

    Process();
    // Kills the child's process group and reaps the child when it still runs.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Starts program, an absolute path (no PATH search, no shell), with the arguments as they
    // are. stdin is /dev/null, stdout and stderr share one pipe, no other descriptor is passed
    // on, and the child leads its own process group. timeLimitMs > 0 kills the child when it
    // runs longer. False (ErrorString() tells why) when it could not start; call once.
    bool Start(const QString& program, const QStringList& arguments,
               Priority priority = Priority::Normal, int timeLimitMs = 0);
    QString ErrorString() const;
    pid_t ProcessId() const { return m_pid; }

    // Blocks until output arrives; up to maxBytes raw bytes, empty at the end of the output
    // (the child's group closed the pipe, or it was killed or ran out of time). Callers decode.
    // One reading thread at a time.
    QByteArray Read(qsizetype maxBytes = 65536);
    // Everything up to the end of the output.
    QByteArray ReadAll();

    // SIGKILL to the child's process group, so its own children end too. Safe from any thread
    // at any time, also while another thread blocks in Read or Wait; nothing after the reap.
    void Kill();

    // Waits for the child to end and reaps it; msecs < 0 waits without limit (the time limit
    // still holds). True once the child has been reaped.
    bool Wait(int msecs = -1);

    bool IsRunning() const; // started and not yet reaped
    bool Exited() const;    // reaped after a normal exit
    int ExitCode() const;   // its exit code, -1 otherwise
    bool Signalled() const; // reaped after a signal
    int TermSignal() const; // that signal, 0 otherwise
    bool TimedOut() const;  // the time limit ended it
    bool KillRequested() const;

private:
    bool ReapLocked(bool block);
    bool ChildEnded() const;
    int MsUntilDeadline() const;
    void CloseRead();

    mutable std::mutex m_lock; // guards the child's state against Kill from another thread
    pid_t m_pid = -1;
    int m_readFd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    bool m_reaped = false;
    bool m_killed = false;
    bool m_timedOut = false;
    int m_exitCode = -1;
    int m_signal = 0;
    qint64 m_deadline = 0;      // monotonic ms, 0 = none
    qint64 m_graceDeadline = 0; // after a kill: how long a leftover writer may hold the pipe
    QString m_error;
};

} // namespace platform
