/*
 * Turns SIGTERM, SIGINT and SIGHUP into a callback on the event-loop thread: the handler writes
 * one byte to a non-blocking pipe, a socket notifier watches its read end, and the loop drains the
 * pipe and then calls onSignal.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {
// A read end of 0 or more marks the handlers as installed, so later calls return false.
int g_pipe[2] = {-1, -1};

extern "C" void OnSignal(int) {
    // Only async-signal-safe calls here: wake the event loop through the pipe.
    const int saved = errno;
    const char c = 1;
    // Non-blocking: when the pipe is full the byte is dropped, while the bytes already in it still
    // wake the loop.
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}
} // namespace

bool HandleTerminationSignals(std::function<void()> onSignal) {
    if (g_pipe[0] >= 0)
        return false;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "Cannot create the signal pipe";
        return false;
    }
    auto* notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [handler = std::move(onSignal)] {
                         char buf[64];
                         // Drained whole, so several signals arriving before the loop wakes give a
                         // single handler call.
                         while (::read(g_pipe[0], buf, sizeof buf) > 0) {
                         }
                         handler();
                     });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(sig, &sa, nullptr);
    return true;
}

} // namespace platform
