#include "engine/ProbeCancel.h"

#include "platform/Process.h"

#include <vector>

bool ProbeCancel::Register(platform::Process* process) {
    std::lock_guard<std::mutex> g(m_lock);
    if (m_cancelled.load())
        return false;
    m_running.insert(process);
    return true;
}

void ProbeCancel::Unregister(platform::Process* process) {
    std::lock_guard<std::mutex> g(m_lock);
    m_running.erase(process);
}

void ProbeCancel::CancelAll() {
    std::vector<std::function<void()>> wake;
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_cancelled.store(true);
        for (platform::Process* p : m_running)
            p->Kill(); // safe while the prober blocks in Read; it then sees the end of the output
        wake.assign(m_watchers.begin(), m_watchers.end());
    }
    for (const auto& w : wake)
        w();
}

ProbeCancel::Watch::Watch(ProbeCancel* cancel, std::function<void()> wake) : m_cancel(cancel) {
    if (!m_cancel)
        return;
    std::lock_guard<std::mutex> g(m_cancel->m_lock);
    m_entry = m_cancel->m_watchers.insert(m_cancel->m_watchers.end(), std::move(wake));
}

ProbeCancel::Watch::~Watch() {
    if (!m_cancel)
        return;
    std::lock_guard<std::mutex> g(m_cancel->m_lock);
    m_cancel->m_watchers.erase(m_entry);
}
