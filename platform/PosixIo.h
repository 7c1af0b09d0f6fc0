#pragma once
// Small POSIX helpers shared by the platform layer, the engine's run log and the encoder
// program (which links no Qt), so standard library and POSIX only.
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <unistd.h>

namespace platform {

// Closes fd when it is open and marks it closed.
inline void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Writes all bytes, resuming after a short write or a signal. False with *err set (ENOSPC for
// a write that took nothing) when it cannot.
inline bool WriteAll(int fd, const char* data, size_t size, int* err = nullptr) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (err)
                *err = n < 0 ? errno : ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Milliseconds of the monotonic clock.
inline long long MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace platform
