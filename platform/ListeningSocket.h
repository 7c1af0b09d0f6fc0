#pragma once
// A listening Unix-domain socket under a name in the file system that one program instance
// owns at a time: a name a live instance listens on is never taken over, one left by an
// instance that died is, and closing removes the name only while it is still this socket's.
#include <QString>

#include <ctime>
#include <sys/types.h>

namespace platform {

class ListeningSocket {
public:
    ListeningSocket() = default;
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // This user's private folder for socket names ("<temporary folder>/kesra-dod-adov-adedorova-
    // <uid>/", mode 0700), created when missing; empty (error says why) when the folder there is
    // no folder of this user's alone.
    static QString PrivateFolder(QString* error = nullptr);

    // Binds path (in a folder only this user can enter, so nobody else can connect) and
    // listens. False when a live listener holds the name (error empty) or when it cannot be
    // bound (error says why). Start-ups on one folder take turns, so two never both take a
    // stale name.
    bool Listen(const QString& path, int backlog, QString* error = nullptr);
    bool IsListening() const { return m_fd >= 0; }
    int Descriptor() const { return m_fd; }
    QString Path() const { return m_path; }

    // A connected socket (close-on-exec, non-blocking), or -1 with errno set.
    int Accept();

    // Stops listening; removes the name only when it still names this socket.
    void Close();

private:
    int m_fd = -1;
    QString m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    timespec m_made{};
};

} // namespace platform
