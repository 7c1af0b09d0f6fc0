/*
 * Runs a child program on raw system calls, with stdin from /dev/null and stdout and stderr merged
 * into one non-blocking pipe, and lets any thread kill its whole process group. Start builds the
 * argv and every descriptor up front, spawns the child as leader of its own group, then records
 * the pid, the pipe's read end, a self-pipe for wake-ups and an optional deadline. Read polls the
 * output pipe and the wake pipe together, so a Kill from another thread rouses a blocked reader;
 * Read and Wait both enforce the time limit. Wait reaps with non-blocking waitpid under m_lock and
 * naps outside it, so Kill is never held up for long.
 */
#include "Process.h"
#include "platform/ChildSpawn.h"
#include "platform/PosixIo.h"

#include "platform/FileNames.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// A killed child whose pipe is still held by a writer outside its group gets this long.
constexpr qint64 kGraceMs = 500;

// The error number is passed in rather than read here, because the descriptor cleanup in Start's
// fail path may change errno first.
QString SystemError(const char* what, int err) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(err)));
}

// The program and its arguments in the file system's encoding, with the argv that points
// into them.
class ExecArguments {
public:
    // False when a word holds a NUL character, which no argument can carry.
    bool Build(const QString& program, const QStringList& arguments) {
        m_words.reserve(size_t(arguments.size()) + 1);
        m_words.push_back(EncodeFileName(program));
        for (const QString& a : arguments)
            m_words.push_back(EncodeFileName(a));
        // A NUL inside a word would silently cut it short once it is passed on as a C string.
        for (const QByteArray& w : m_words)
            if (w.contains('\0'))
                return false;
        // The argv is built only after every word is in place; the trailing null pointer ends it
        // as exec expects.
        m_argv.reserve(m_words.size() + 1);
        for (QByteArray& w : m_words)
            m_argv.push_back(w.data());
        m_argv.push_back(nullptr);
        return true;
    }
    // The first word is both the path to execute and argv[0].
    const char* Path() const { return m_words[0].constData(); }
    char* const* Argv() const { return m_argv.data(); }

private:
    std::vector<QByteArray> m_words;
    std::vector<char*> m_argv;
};

// The child leads its own group and takes the priority.
ChildSetup SetupFor(Process::Priority priority) {
    ChildSetup setup;
    // Leading its own group lets Kill reach the child's own children through the negative pid.
    setup.ownGroup = true;
    switch (priority) {
    case Process::Priority::High:
        // For example, level 1 gives High, which sets nice -5; RealTime sets -10; Idle sets 19
        // plus the idle flag.
        setup.setNice = true, setup.nice = -5;
        break;
    case Process::Priority::RealTime:
        setup.setNice = true, setup.nice = -10;
        break;
    case Process::Priority::Idle:
        setup.setNice = true, setup.nice = 19, setup.idle = true;
        break;
    case Process::Priority::Normal:
        break;
    }
    return setup;
}

} // namespace

// Any level outside 1..3, for example 0, 4 or -1, maps to Normal.
Process::Priority Process::PriorityFromLevel(int level) {
    switch (level) {
    case 1:
        return Priority::High;
    case 2:
        return Priority::RealTime;
    case 3:
        return Priority::Idle;
    default:
        return Priority::Normal;
    }
}

int Process::Execute(const QString& program, const QStringList& arguments, QByteArray* output,
                     int timeLimitMs) {
    Process p;
    if (!p.Start(program, arguments, Priority::Normal, timeLimitMs))
        return -1;
    // All output is drained before waiting: a child that fills the pipe would block on its write
    // and never end if Wait came first.
    const QByteArray all = p.ReadAll();
    if (output)
        *output = all;
    p.Wait();
    // Exited is false after any signal, the time-limit kill included, so those cases give -1.
    return p.Exited() ? p.ExitCode() : -1;
}

Process::Process() = default;

Process::~Process() {
    bool running;
    {
        std::lock_guard<std::mutex> g(m_lock);
        running = m_pid > 0 && !m_reaped;
    }
    if (running) {
        // A child that has already ended is only reaped; its group is left alone.
        if (!ChildEnded())
            Kill();
        Wait();
    }
    // The descriptors are closed only after the reap, so a Read that is still running never sees a
    // reused descriptor number.
    CloseRead();
    CloseFd(m_wakeRead);
    CloseFd(m_wakeWrite);
}

bool Process::Start(const QString& program, const QStringList& arguments, Priority priority,
                    int timeLimitMs) {
    // A non-empty error marks an earlier failed attempt, so Start can succeed at most once per
    // object.
    if (m_pid > 0 || !m_error.isEmpty()) {
        m_error = QStringLiteral("process already started");
        return false;
    }
    if (!program.startsWith(QLatin1Char('/'))) { // not ":/resource", not a PATH search
        m_error = QStringLiteral("program path is not absolute: %1").arg(program);
        return false;
    }
    // Everything the child needs is built before it starts: it runs on raw system calls only.
    ExecArguments exec;
    if (!exec.Build(program, arguments)) {
        m_error = QStringLiteral("argument holds a NUL character");
        return false;
    }

    int out[2] = {-1, -1};
    int wake[2] = {-1, -1};
    int devNull = -1;
    auto fail = [&](const char* what, int e) {
        m_error = SystemError(what, e);
        for (int* fd : {&out[0], &out[1], &wake[0], &wake[1], &devNull})
            CloseFd(*fd);
        return false;
    };
    // O_CLOEXEC keeps these ends from surviving an exec; the wake pipe is non-blocking so Kill's
    // write and Read's drain can never block.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return fail("cannot create output pipe", errno);
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail("cannot create pipe", errno);
    devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0)
        return fail("cannot open /dev/null", errno);

    // The lock is held from the spawn through setting m_pid, so a Kill from another thread waits
    // and then finds the pid.
    std::lock_guard<std::mutex> g(m_lock);
    int childErr = 0;
    // The child has its group before this returns, so a kill right after Start reaches it.
    const pid_t pid = SpawnChild(exec.Path(), exec.Argv(), {devNull, out[1], out[1]},
                                 SetupFor(priority), &childErr);
    if (pid < 0)
        return fail("cannot start process", errno);
    // The parent drops its write end; otherwise the pipe would never report end of output after
    // the child's group closes theirs.
    CloseFd(out[1]);
    CloseFd(devNull);
    // A non-zero childErr means the program could not be started in the child; that child is
    // reaped here so no zombie is left behind.
    if (childErr != 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return fail("cannot start program", childErr);
    }

    m_pid = pid;
    m_readFd = out[0];
    ::fcntl(m_readFd, F_SETFL, ::fcntl(m_readFd, F_GETFL) | O_NONBLOCK);
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    // For example, a 3000 ms limit at monotonic time 10000 gives deadline 13000; 0 or a negative
    // limit means none.
    m_deadline = timeLimitMs > 0 ? MonotonicMs() + timeLimitMs : 0;
    return true;
}

QString Process::ErrorString() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_error;
}

// -1 is poll's wait-forever value; with deadline 13000 and the time now 13250, the result is
// clamped to 0.
int Process::MsUntilDeadline() const {
    if (m_deadline == 0)
        return -1;
    return int(std::max<qint64>(0, m_deadline - MonotonicMs()));
}

bool Process::ChildEnded() const {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pid <= 0 || m_reaped)
        return true;
    siginfo_t info{};
    // WNOWAIT only looks at the child without reaping it, so ReapLocked can still collect the
    // status; ECHILD counts as ended.
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid != 0;
}

void Process::CloseRead() {
    CloseFd(m_readFd);
}

QByteArray Process::Read(qsizetype maxBytes) {
    if (m_readFd < 0 || maxBytes <= 0)
        return {};
    for (;;) {
        int timeout = MsUntilDeadline();
        bool killed;
        {
            std::lock_guard<std::mutex> g(m_lock);
            killed = m_killed;
        }
        if (killed) {
            // The group is dead; a writer that escaped it may still hold the pipe open.
            if (ChildEnded()) {
                // The grace period starts when the killed child is first seen to have ended, and
                // 500 ms later the pipe is given up.
                if (m_graceDeadline == 0)
                    m_graceDeadline = MonotonicMs() + kGraceMs;
                const int left = int(std::max<qint64>(0, m_graceDeadline - MonotonicMs()));
                if (left == 0) {
                    CloseRead();
                    return {};
                }
                timeout = left;
            } else {
                // While the killed child has not yet ended, poll in 20 ms slices to check again.
                timeout = 20;
            }
        }
        pollfd fds[2] = {{m_readFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeout);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            CloseRead();
            return {};
        }
        // Data and hang-up both land here; a read of 0 bytes is the end of the output.
        if (fds[0].revents) {
            QByteArray buf(maxBytes, Qt::Uninitialized);
            const ssize_t n = ::read(m_readFd, buf.data(), size_t(maxBytes));
            if (n > 0) {
                buf.truncate(n);
                return buf;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            CloseRead();
            return {};
        }
        // The wake byte only interrupts poll; after draining, the loop reads m_killed again.
        if (fds[1].revents) {
            char drain[16];
            while (::read(m_wakeRead, drain, sizeof drain) > 0) {
            }
            continue;
        }
        // Poll ran out at the deadline: the child is marked as timed out and killed, and the next
        // pass goes through the killed branch.
        if (!killed && m_deadline != 0 && MsUntilDeadline() == 0) {
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_timedOut = true;
            }
            Kill();
        }
    }
}

QByteArray Process::ReadAll() {
    QByteArray all;
    for (;;) {
        const QByteArray chunk = Read();
        // Read returns empty only at the end of the output or on a failure, so the first empty
        // chunk ends the loop.
        if (chunk.isEmpty())
            return all;
        all += chunk;
    }
}

void Process::Kill() {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_pid <= 0 || m_reaped)
        return;
    // Until it is reaped the child's pid (and so its group id) cannot be reused.
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    m_killed = true;
    // One byte wakes a Read blocked in poll; a failed write is ignored, since a full pipe already
    // holds a wake-up.
    if (m_wakeWrite >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wakeWrite, &c, 1);
    }
}

// The caller holds m_lock. After a signal m_exitCode stays -1, which is what makes Exited false.
bool Process::ReapLocked(bool block) {
    if (m_pid <= 0)
        return false;
    if (m_reaped)
        return true;
    int status = 0;
    pid_t r;
    do
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (r < 0 && errno == EINTR);
    if (r == 0)
        return false;
    m_reaped = true;
    if (r < 0) // someone else reaped it (SIGCHLD ignored): the status is lost
        return true;
    if (WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_signal = WTERMSIG(status);
    return true;
}

bool Process::Wait(int msecs) {
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_pid <= 0)
            return false;
    }
    const qint64 waitEnd = msecs >= 0 ? MonotonicMs() + msecs : 0;
    // Naps grow 1, 2, 4, 8, 16 ms and then stay at 20 ms.
    int step = 1;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (ReapLocked(false))
                return true;
        }
        bool killed;
        {
            std::lock_guard<std::mutex> g(m_lock);
            killed = m_killed;
        }
        if (!killed && m_deadline != 0 && MsUntilDeadline() == 0) {
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_timedOut = true;
            }
            Kill();
            continue;
        }
        qint64 sleepMs = step;
        if (msecs >= 0) {
            const qint64 left = waitEnd - MonotonicMs();
            if (left <= 0)
                return false;
            sleepMs = std::min(sleepMs, left);
        }
        // The nap never goes past the time limit and is at least 1 ms, so the timeout branch runs
        // soon after the deadline.
        if (!killed && m_deadline != 0)
            sleepMs = std::min<qint64>(sleepMs, std::max(1, MsUntilDeadline()));
        // The reap must not block under the lock (Kill would wait), so poll with short naps.
        siginfo_t info{};
        // When the child has already ended, loop back at once and reap it instead of sleeping.
        if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0)
            continue;
        timespec ts{time_t(sleepMs / 1000), long(sleepMs % 1000) * 1000000L};
        ::nanosleep(&ts, nullptr);
        step = std::min(step * 2, 20);
    }
}

bool Process::IsRunning() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_pid > 0 && !m_reaped;
}

bool Process::Exited() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_reaped && m_exitCode >= 0;
}

int Process::ExitCode() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_reaped ? m_exitCode : -1;
}

bool Process::Signalled() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_reaped && m_signal != 0;
}

int Process::TermSignal() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_reaped ? m_signal : 0;
}

bool Process::TimedOut() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_timedOut;
}

bool Process::KillRequested() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_killed;
}

} // namespace platform
