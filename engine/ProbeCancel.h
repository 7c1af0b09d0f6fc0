#pragma once
// Lets the owner of probes end the encoders they are waiting for (at close, at a stop), and
// wakes whoever waits for those probes to end.
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <set>

namespace platform {
class Process;
}

class ProbeCancel {
public:
    // False when cancelled already: the caller must not start anything.
    bool Register(platform::Process* process);
    void Unregister(platform::Process* process);
    // Kills every registered encoder and tells every watcher; later Register calls fail.
    void CancelAll();
    bool IsCancelled() const { return m_cancelled.load(); }

    // One who waits for probes of this cancel: told once it is cancelled (on the cancelling
    // thread, with no lock held), until the watch ends with the returned object.
    class Watch {
    public:
        Watch(ProbeCancel* cancel, std::function<void()> wake);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        ProbeCancel* m_cancel;
        std::list<std::function<void()>>::iterator m_entry;
    };

private:
    std::mutex m_lock;
    std::set<platform::Process*> m_running;
    std::list<std::function<void()>> m_watchers;
    std::atomic<bool> m_cancelled{false};
};
