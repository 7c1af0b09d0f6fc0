/*
 * Qt Test suite for `platform::Process` and the lower-level `platform::SpawnChild` on Linux. It
 * checks argument passing, merged output with stdin on /dev/null, exit and signal status, refusal
 * of bad programs, kills from another thread and across a process group, time limits, descriptor
 * hygiene, priority mapping, a clean signal state in the child, concurrent starts and parent-death
 * signals. Most checks run a child that prints its own /proc entries, and the test parses what
 * comes back. The helpers in the anonymous namespace read /proc to tell whether a process has
 * ended, list this process's descriptors and look for unreaped children without reaping them.
 */
#include "TestSupport.h"
#include "platform/ChildSpawn.h"
#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::Process;

namespace {

// Fields of /proc/<pid>/stat after the command name (which may hold blanks).
QList<QByteArray> StatFields(const QByteArray& stat) {
    // Searching from the end skips any ')' inside the command name, and +2 skips ") ". For "123
    // (a) b) S 1 …" the result starts at "S", so element 0 is stat field 3 and element k is field
    // k+3.
    const int close = stat.lastIndexOf(')');
    return stat.mid(close + 2).trimmed().split(' ');
}

// A process that is gone or only a zombie waiting for its reaper counts as ended.
bool ProcessEnded(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    // A missing /proc entry means the process was reaped, or its pid is not in use.
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> fields = StatFields(f.readAll());
    // State letter Z is a zombie and X is dead; anything else counts as still running.
    return fields.isEmpty() || fields[0] == "Z" || fields[0] == "X";
}

// Descriptors open in this process.
QStringList OpenDescriptors() {
    // Descriptor entries are symlinks, often to pipes or sockets, so `QDir::System` is needed to
    // list them as well.
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
}

// Whether a child of ours waits to be reaped.
bool ZombieChildLeft() {
    siginfo_t info{};
    // `WNOWAIT` leaves the child waitable, so the check reaps nothing, and `WNOHANG` returns at
    // once. `si_pid` stays 0, as zero-initialised, when children exist but none has ended. With no
    // children at all `waitid` fails and the result is false.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// The argument vector of a word list; the words must outlive it.
std::vector<char*> Argv(std::vector<QByteArray>& words) {
    // The pointers refer to the buffers of `words`, so any change to those arrays invalidates
    // them.
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    // `exec` expects the vector to end with a null pointer.
    argv.push_back(nullptr);
    return argv;
}

// Starts /bin/sleep 30 with the given set-up; the pid, or -1.
pid_t SpawnSleep(const platform::ChildSetup& setup) {
    std::vector<QByteArray> words{"/bin/sleep", "30"};
    const std::vector<char*> argv = Argv(words);
    int err = 0;
    // The empty braces leave the child's standard descriptors unset. A nonzero `err` reports a
    // failure inside the child before the program ran.
    const pid_t pid = platform::SpawnChild(argv[0], argv.data(), {}, setup, &err);
    return err == 0 ? pid : -1;
}

// Polls every 10 ms until the process has ended or `ms` has passed. It serves for processes that
// are not our children, which `waitpid` cannot wait for.
bool WaitEnded(pid_t pid, int ms) {
    QElapsedTimer t;
    t.start();
    while (!ProcessEnded(pid)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

} // namespace

// Each private slot is one test. A slot ending in `_data` supplies the rows that `QFETCH` reads in
// the slot of the same name.
class TestProcess : public QObject {
    Q_OBJECT

private slots:
    void argumentsArriveUnchanged_data();
    void argumentsArriveUnchanged();
    void mergedOutputAndStdin();
    void exitStatus_data();
    void exitStatus();
    void refusesBadPrograms_data();
    void refusesBadPrograms();
    void killFromAnotherThreadEndsBlockingRead();
    void killEndsGrandchildren();
    void timeLimitEndsHungChild();
    void noDescriptorLeaks();
    void destructorKillsAndReaps();
    void priority_data();
    void priority();
    void childStartsPlain();
    void startsFromManyThreadsAtOnce();
    void childOutlivesItsStartingThread();
    void spawnFailures_data();
    void spawnFailures();
    void deathSignalWhenStartingThreadEnds();
    void deathSignalWhenProgramKilled();
};

void TestProcess::argumentsArriveUnchanged_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("quotes and blanks")
        << QStringList{"a \"quoted\" word", "it's", "  two  blanks "};
    QTest::newRow("shell characters") << QStringList{"$HOME", "`id`", "a;b|c&d", "*.mp4", "$(x)"};
    QTest::newRow("leading dash") << QStringList{"-n", "--help", "-"};
    QTest::newRow("non-ASCII") << QStringList{"Größe", "日本語 ファイル.mp4", "é\\back\\slash"};
    QTest::newRow("empty and newline") << QStringList{"", "line1\nline2", "tab\there"};
}

void TestProcess::argumentsArriveUnchanged() {
    QFETCH(QStringList, args);
    Process p;
    // printf repeats its format for every argument: each one followed by a NUL byte.
    QVERIFY2(
        p.Start(QStringLiteral("/usr/bin/printf"), QStringList{QStringLiteral("%s\\0")} + args),
        qPrintable(p.ErrorString()));
    QByteArray out = p.ReadAll();
    QVERIFY(p.Wait(10000));
    QCOMPARE(p.ExitCode(), 0);
    // Every argument, the last one included, is followed by a NUL, so dropping the final one keeps
    // `split` from adding an empty element. With args {"", "a"} the output "\0a\0" becomes "\0a",
    // which splits to {"", "a"}.
    QVERIFY(out.endsWith('\0'));
    out.chop(1);
    QStringList got;
    // Decoding as UTF-8 means the non-ASCII row only matches if the words reached the child as
    // UTF-8 bytes.
    for (const QByteArray& w : out.split('\0'))
        got << QString::fromUtf8(w);
    QCOMPARE(got, args);
}

void TestProcess::mergedOutputAndStdin() {
    Process p;
    // stdin is /dev/null: read returns at once with nothing.
    QVERIFY(p.Start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("echo to-out; echo to-err >&2; read x; echo \"rc=$?\"")}));
    // The output is read to its end before `Wait`, the order used throughout, so a child is never
    // left blocked on a full pipe.
    const QByteArray out = p.ReadAll();
    QVERIFY(p.Wait(10000));
    // Both lines in one read show that stderr shares the single output pipe.
    QVERIFY2(out.contains("to-out\n") && out.contains("to-err\n"), out.constData());
    QVERIFY2(out.contains("rc=1"), out.constData()); // end of input at once, nothing read
}

void TestProcess::exitStatus_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("exited");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("signal");
    QTest::newRow("success") << "exit 0" << true << 0 << 0;
    QTest::newRow("exit code") << "exit 7" << true << 7 << 0;
    QTest::newRow("exit 255") << "exit 255" << true << 255 << 0;
    // A shell that kills itself dies by signal. The row expects `ExitCode` -1 and `Exited` false.
    QTest::newRow("terminated") << "kill -TERM $$" << false << -1 << int(SIGTERM);
    QTest::newRow("aborted") << "kill -ABRT $$" << false << -1 << int(SIGABRT);
}

void TestProcess::exitStatus() {
    QFETCH(QString, script);
    QFETCH(bool, exited);
    QFETCH(int, code);
    QFETCH(int, signal);
    Process p;
    QVERIFY(p.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}));
    p.ReadAll();
    QVERIFY(p.Wait(10000));
    QVERIFY(!p.IsRunning());
    QCOMPARE(p.Exited(), exited);
    QCOMPARE(p.ExitCode(), code);
    QCOMPARE(p.Signalled(), !exited);
    QCOMPARE(p.TermSignal(), signal);
    QVERIFY(!p.TimedOut());
    // `Execute` is expected to give the same code: the exit status, or -1 for a death by signal.
    QCOMPARE(Process::Execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}), code);
}

void TestProcess::refusesBadPrograms_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    // Rows with 0 must fail inside `Start` itself. The others fail at exec, and the error text
    // must contain that errno's `strerror` message.
    QTest::addColumn<int>("err"); // what the failed exec tells; 0: refused before any child
    QTest::newRow("bare name") << "sh" << QStringList{"-c", "exit 0"} << 0;
    QTest::newRow("relative path") << "bin/sh" << QStringList{"-c", "exit 0"} << 0;
    QTest::newRow("dot path") << "./sh" << QStringList{} << 0;
    QTest::newRow("resource path") << ":/sh" << QStringList{} << 0;
    QTest::newRow("empty") << "" << QStringList{} << 0;
    QTest::newRow("missing") << "/nonexistent/program" << QStringList{} << ENOENT;
    QTest::newRow("not executable") << "/etc/passwd" << QStringList{} << EACCES;
    QTest::newRow("folder") << "/tmp" << QStringList{} << EACCES;
    QTest::newRow("NUL in argument")
        << "/bin/echo" << QStringList{QString("a") + QChar(0) + "b"} << 0;
}

void TestProcess::refusesBadPrograms() {
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(int, err);
    // Taken before the scope, so the check after it also covers whatever the `Process` destructor
    // closes.
    const QStringList fdsBefore = OpenDescriptors();
    {
        Process p;
        QVERIFY(!p.Start(program, args));
        QVERIFY(!p.ErrorString().isEmpty());
        if (err != 0)
            QVERIFY2(p.ErrorString().contains(QString::fromLocal8Bit(strerror(err))),
                     qPrintable(p.ErrorString()));
        QVERIFY(!p.IsRunning());
        QVERIFY(p.Read().isEmpty());
        // A process that never started cannot be waited for, even with a zero timeout.
        QVERIFY(!p.Wait(0));
        QCOMPARE(Process::Execute(program, args), -1);
    }
    // Exec failures still create a child, and that child must already be reaped.
    QVERIFY2(!ZombieChildLeft(), "the failed child was not reaped");
    QCOMPARE(OpenDescriptors(), fdsBefore);
}

void TestProcess::killFromAnotherThreadEndsBlockingRead() {
    Process p;
    QVERIFY(p.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}));
    QElapsedTimer t;
    t.start();
    std::thread stopper([&] {
        QThread::msleep(200);
        p.Kill();
    });
    // `sleep` writes nothing, so only the kill from `stopper` can bring the read to end of input.
    const QByteArray rest = p.ReadAll(); // blocks until the kill
    stopper.join();
    QVERIFY(rest.isEmpty());
    QVERIFY(p.Wait(5000));
    // `sleep` 30 would take 30 s to end by itself, so ending within 5 s proves the kill is what
    // stopped it.
    QVERIFY2(t.elapsed() < 5000, "the read did not end with the kill");
    QVERIFY(p.Signalled());
    QCOMPARE(p.TermSignal(), int(SIGKILL));
    QVERIFY(p.KillRequested());
    // Once the child has been reaped its pid may be reused, so this second kill must not send a
    // signal.
    p.Kill(); // after the reap: nothing happens
}

void TestProcess::killEndsGrandchildren() {
    Process p;
    // The shell's background child is a grandchild of ours in the same process group; a second
    // one leaves the group and keeps the pipe: the read must still end.
    QVERIFY(p.Start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("sleep 60 & echo $!; setsid sleep 3 & sleep 60; wait")}));
    // The first line is the pid of the background sleep. `Read` may return it in pieces, so
    // reading goes on until a newline, and an empty read fails the test.
    QByteArray first = p.Read();
    while (!first.contains('\n')) {
        const QByteArray more = p.Read();
        QVERIFY(!more.isEmpty());
        first += more;
    }
    const pid_t grandchild = pid_t(first.trimmed().toInt());
    QVERIFY(grandchild > 0);
    QVERIFY(!ProcessEnded(grandchild));
    QElapsedTimer t;
    t.start();
    // `Kill` runs on another thread while this thread blocks in `ReadAll`.
    std::thread stopper([&] { p.Kill(); });
    p.ReadAll();
    stopper.join();
    QVERIFY(p.Wait(5000));
    // The `setsid` sleep keeps the write end of the pipe for 3 s. Ending before 2.5 s shows the
    // read did not wait for that writer to close it.
    QVERIFY2(t.elapsed() < 2500, "read waited for the writer outside the group");
    // The grandchild is not our child, so it is polled through /proc. It should die from the kill
    // sent to the group.
    QVERIFY(WaitEnded(grandchild, 5000));
}

void TestProcess::timeLimitEndsHungChild() {
    {
        Process p;
        QElapsedTimer t;
        t.start();
        QVERIFY(p.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")},
                        Process::Priority::Normal, 300));
        p.ReadAll();
        QVERIFY(p.Wait(5000));
        // The lower bound of 250 rather than 300 leaves room for timer granularity.
        QVERIFY(t.elapsed() >= 250 && t.elapsed() < 5000);
        QVERIFY(p.TimedOut());
        QVERIFY(p.Signalled());
    }
    { // the limit also holds for a caller that only waits
        Process p;
        QVERIFY(p.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")},
                        Process::Priority::Normal, 300));
        // `Wait` without a timeout must still return once the 300 ms limit kills the child.
        QVERIFY(p.Wait());
        QVERIFY(p.TimedOut());
    }
    { // a child within its limit is not touched
        Process p;
        QVERIFY(p.Start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")},
                        Process::Priority::Normal, 10000));
        p.ReadAll();
        QVERIFY(p.Wait());
        QVERIFY(!p.TimedOut());
        QCOMPARE(p.ExitCode(), 3);
    }
    // `Execute` reports a child ended by its 200 ms time limit as -1.
    QCOMPARE(Process::Execute(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, nullptr, 200),
             -1);
}

void TestProcess::noDescriptorLeaks() {
    // A descriptor opened elsewhere without close-on-exec must not reach the child.
    const int plain = ::open("/dev/null", O_RDONLY);
    QVERIFY(plain >= 0);
    // `dup2` clears close-on-exec on descriptor 100, making it the kind of descriptor an exec
    // would pass on.
    QVERIFY(::dup2(plain, 100) == 100);
    QByteArray out;
    QCOMPARE(Process::Execute(QStringLiteral("/bin/ls"),
                              {QStringLiteral("-l"), QStringLiteral("/proc/self/fd/")}, &out),
             0);
    ::close(100);
    ::close(plain);
    QStringList fds;
    QByteArray out1, out2;
    // Lines of `ls -l` look like "… 1 -> pipe:[n]". The last word before " -> " is the descriptor
    // number and the text after it is the target.
    for (const QByteArray& line : out.split('\n')) {
        const int arrow = line.indexOf(" -> ");
        if (arrow < 0)
            continue;
        const QByteArray left = line.left(arrow);
        const QByteArray fd = left.mid(left.lastIndexOf(' ') + 1);
        fds << QString::fromLatin1(fd);
        const QByteArray target = line.mid(arrow + 4);
        if (fd == "0")
            QCOMPARE(target, QByteArray("/dev/null"));
        if (fd == "1")
            out1 = target;
        if (fd == "2")
            out2 = target;
    }
    // 3 is the listing's own handle on the folder.
    QVERIFY2(fds.size() <= 4 && fds.contains("0") && fds.contains("1") && fds.contains("2"),
             out.constData());
    QVERIFY2(!fds.contains("100"), out.constData());
    // stdout and stderr must point to the same pipe, which shows the two streams are merged.
    QVERIFY(out1.startsWith("pipe:"));
    QCOMPARE(out1, out2);
    // Nor does the start leave one of its own open here.
    const QStringList before = OpenDescriptors();
    // Three runs, so that even one descriptor leaked per start would change the list.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(Process::Execute(QStringLiteral("/bin/true"), {}), 0);
    QCOMPARE(OpenDescriptors(), before);
}

void TestProcess::destructorKillsAndReaps() {
    pid_t pid;
    {
        Process p;
        QVERIFY(p.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}));
        pid = p.ProcessId();
        QVERIFY(pid > 0);
    }
    // Reaped by us: no zombie left, the entry is gone at once.
    QVERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(pid)));
}

void TestProcess::priority_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("expectedPriority");
    QTest::newRow("0 normal") << 0 << int(Process::Priority::Normal);
    QTest::newRow("1 high") << 1 << int(Process::Priority::High);
    QTest::newRow("2 real-time") << 2 << int(Process::Priority::RealTime);
    QTest::newRow("3 idle") << 3 << int(Process::Priority::Idle);
    // Levels outside 0–3 fall back to `Normal`.
    QTest::newRow("4 other") << 4 << int(Process::Priority::Normal);
    QTest::newRow("-1 other") << -1 << int(Process::Priority::Normal);
}

void TestProcess::priority() {
    QFETCH(int, level);
    QFETCH(int, expectedPriority);
    const Process::Priority prio = Process::PriorityFromLevel(level);
    QCOMPARE(int(prio), expectedPriority);

    Process p;
    QVERIFY(p.Start(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/stat")}, prio));
    // `cat` prints its own stat line, so the fields describe the child as it was started.
    const QList<QByteArray> f = StatFields(p.ReadAll());
    QVERIFY(p.Wait(10000));
    QCOMPARE(p.ExitCode(), 0);
    // Index = field − 3: nice (field 19) is f[16] and policy (field 41) is f[38], hence the size
    // must exceed 38.
    QVERIFY(f.size() > 38);
    // After the command name: state is field 3 of stat; nice is 19, policy 41.
    const int nice = f[19 - 3].toInt();
    const int policy = f[41 - 3].toInt();
    // `getpriority` can return -1 as a real value, and errno is the only way to tell that apart
    // from an error.
    errno = 0;
    const int parentNice = getpriority(PRIO_PROCESS, 0);
    QVERIFY2(policy != SCHED_FIFO && policy != SCHED_RR, "never a real-time class");
    switch (prio) {
    case Process::Priority::Normal:
        QCOMPARE(nice, parentNice);
        QCOMPARE(policy, int(SCHED_OTHER));
        break;
    case Process::Priority::High:
        // Lowering nice below the parent's value may be refused without privilege, so either the
        // raised value or the inherited one is accepted.
        QVERIFY(nice == -5 || nice == parentNice);
        break;
    case Process::Priority::RealTime:
        QVERIFY(nice == -10 || nice == parentNice);
        break;
    case Process::Priority::Idle:
        // Idle means both the weakest nice and the `SCHED_IDLE` policy.
        QCOMPARE(nice, 19);
        QCOMPARE(policy, int(SCHED_IDLE));
        break;
    }
}

void TestProcess::childStartsPlain() {
    // Whatever this thread blocks and this program catches or ignores, the child starts with
    // default handling, nothing blocked, and leads a group of its own in our session.
    struct sigaction caught {
    }, ignored{}, oldUsr1{}, oldHup{};
    // A lambda with no captures converts to the plain function pointer that `sa_handler` needs.
    caught.sa_handler = [](int) {};
    ignored.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR1, &caught, &oldUsr1);
    ::sigaction(SIGHUP, &ignored, &oldHup);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    Process p;
    const bool started = p.Start(QStringLiteral("/bin/cat"), {QStringLiteral("/proc/self/status"),
                                                              QStringLiteral("/proc/self/stat")});
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGUSR1, &oldUsr1, nullptr);
    ::sigaction(SIGHUP, &oldHup, nullptr);
    QVERIFY(started);
    const QByteArray out = p.ReadAll();
    QVERIFY(p.Wait(10000));
    QCOMPARE(p.ExitCode(), 0);
    for (const char* key : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
        const int at = out.indexOf(key);
        QVERIFY2(at >= 0, out.constData());
        // The text after each key up to the end of its line is a hexadecimal mask. Zero means no
        // signal is blocked, ignored or caught.
        const QByteArray mask = out.mid(at + int(strlen(key))).split('\n')[0].trimmed();
        QVERIFY2(mask.toULongLong(nullptr, 16) == 0, (key + (" " + mask)).constData());
    }
    // The stat line is the last line of the output. Starting the search at size−2 skips the
    // trailing newline and finds the newline before that line.
    const QList<QByteArray> stat = StatFields(out.mid(out.lastIndexOf("\n", out.size() - 2) + 1));
    QVERIFY(stat.size() > 4);
    // After the command name: pgrp is field 5, session 6.
    QCOMPARE(stat[5 - 3].toInt(), int(p.ProcessId()));
    // The session id matches ours, so the child was not moved to a new session.
    QCOMPARE(stat[6 - 3].toInt(), int(::getsid(0)));
}

void TestProcess::startsFromManyThreadsAtOnce() {
    // As the probe threads do: each child gets its own arguments and its own pipe.
    constexpr int kThreads = 8, kEach = 25;
    std::vector<QByteArray> outputs(kThreads * kEach);
    // -2 marks a slot never run, which keeps it apart from the -1 `Execute` returns on failure.
    std::vector<int> codes(kThreads * kEach, -2);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &outputs, &codes] {
            for (int i = 0; i < kEach; ++i) {
                // Each thread writes only indices t·25 … t·25+24, so no two threads touch the same
                // slot.
                const int n = t * kEach + i;
                codes[n] = Process::Execute(QStringLiteral("/usr/bin/printf"),
                                            {QStringLiteral("%s-%s"), QString::number(n),
                                             QString(n % 50 + 1, QLatin1Char('x'))},
                                            &outputs[n]);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (int n = 0; n < kThreads * kEach; ++n) {
        QCOMPARE(codes[n], 0);
        // For n = 57 the expected output is "57-" followed by 57 % 50 + 1 = 8 x's.
        QCOMPARE(outputs[n], QByteArray::number(n) + '-' + QByteArray(n % 50 + 1, 'x'));
    }
    QVERIFY(!ZombieChildLeft());
}

void TestProcess::childOutlivesItsStartingThread() {
    // Probe threads end; a child whose Process lives on must not end with its thread.
    Process p;
    bool started = false;
    std::thread([&] {
        started = p.Start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    }).join();
    QVERIFY(started);
    // On Linux a parent-death signal fires when the thread that started the child ends. The pause
    // gives any such signal time to arrive.
    QThread::msleep(200);
    QVERIFY(!ProcessEnded(p.ProcessId()));
    p.Kill();
    p.ReadAll();
    QVERIFY(p.Wait(5000));
    QCOMPARE(p.TermSignal(), int(SIGKILL));
}

void TestProcess::spawnFailures_data() {
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<int>("stdinFd");
    QTest::addColumn<int>("err");
    QTest::newRow("missing") << QByteArray("/nonexistent/program") << -1 << ENOENT;
    QTest::newRow("not executable") << QByteArray("/etc/passwd") << -1 << EACCES;
    // 987 is taken to be a closed descriptor, so installing it as the child's stdin fails with
    // `EBADF`.
    QTest::newRow("stdin not open") << QByteArray("/bin/true") << 987 << EBADF;
}

void TestProcess::spawnFailures() {
    // A step that fails before the program runs is told to the caller, the child ends with 127.
    QFETCH(QByteArray, program);
    QFETCH(int, stdinFd);
    QFETCH(int, err);
    std::vector<QByteArray> words{program};
    const std::vector<char*> argv = Argv(words);
    platform::ChildSetup setup;
    setup.ownGroup = true;
    int got = 0;
    const pid_t pid = platform::SpawnChild(argv[0], argv.data(), {stdinFd, -1, -1}, setup, &got);
    // Even when exec fails a child exists and must be reaped here. The error comes back through
    // `got`.
    QVERIFY(pid > 0);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QCOMPARE(got, err);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 127);
}

void TestProcess::deathSignalWhenStartingThreadEnds() {
    platform::ChildSetup setup;
    setup.deathSignal = SIGTERM;
    pid_t pid = -1;
    // The spawning thread ends right after starting the child, which fires the death signal.
    std::thread([&] { pid = SpawnSleep(setup); }).join();
    QVERIFY(pid > 0);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), int(SIGTERM));
}

void TestProcess::deathSignalWhenProgramKilled() {
    // A copy of this program starts the child and is killed with SIGKILL: the child goes too.
    int report[2];
    // Close-on-exec keeps the report pipe out of the exec'd sleep. Only the forked copy holds the
    // write end.
    QCOMPARE(::pipe2(report, O_CLOEXEC), 0);
    const pid_t middle = ::fork();
    if (middle == 0) {
        platform::ChildSetup setup;
        setup.deathSignal = SIGKILL;
        // In the forked copy the death signal is tied to that copy. The child's pid, or -1, goes
        // through the pipe.
        const pid_t child = SpawnSleep(setup);
        [[maybe_unused]] ssize_t n = ::write(report[1], &child, sizeof child);
        // The copy waits until it is killed, so it never returns into the test framework.
        for (;;)
            ::pause();
    }
    ::close(report[1]);
    pid_t child = -1;
    const ssize_t n = ::read(report[0], &child, sizeof child);
    ::close(report[0]);
    QVERIFY(middle > 0);
    QCOMPARE(n, ssize_t(sizeof child));
    QVERIFY(child > 0);
    QVERIFY(!ProcessEnded(child));
    ::kill(middle, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(middle, &status, 0), middle);
    // The orphaned child is not ours to wait for, so its end is polled through /proc.
    QVERIFY(WaitEnded(child, 5000));
}

// Runs the test object under a `QCoreApplication`, with no GUI.
QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
