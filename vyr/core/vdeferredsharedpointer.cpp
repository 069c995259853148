#include "vyr/core/vdeferredsharedpointer.h"

#include <unordered_map>

// Which thread waits for which holder, to find waits that would never end: a
// thread about to wait follows the chain "holder -> the thread filling it ->
// the holder that thread waits for -> ..." and does not wait when the chain
// comes back to itself.
class VDeferredLoadRegistry
{
public:
    static VDeferredLoadRegistry &instance()
    {
        static VDeferredLoadRegistry registry;
        return registry;
    }

    bool startWaiting(const VDeferredLoadState *holder, std::thread::id self)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::thread::id thread = holder->m_loader.load();
        // Each thread waits for at most one holder, so a chain longer than the
        // number of waiting threads repeats without reaching us.
        for (size_t steps = 0; steps <= m_waits.size(); ++steps) {
            if (thread == self)
                return false;
            const auto next = m_waits.find(thread);
            if (next == m_waits.end())
                break;
            thread = next->second->m_loader.load();
        }
        m_waits[self] = holder;
        return true;
    }

    void stopWaiting(std::thread::id self)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_waits.erase(self);
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::thread::id, const VDeferredLoadState *> m_waits;
};

bool VDeferredLoadState::waitUntilFree(std::unique_lock<std::mutex> &lock)
{
    const std::thread::id self = std::this_thread::get_id();
    while (m_loading) {
        if (m_loader.load() == self)
            return false;
        VDeferredLoadRegistry &registry = VDeferredLoadRegistry::instance();
        if (!registry.startWaiting(this, self))
            return false;
        m_done.wait(lock);
        registry.stopWaiting(self);
    }
    return true;
}

void VDeferredLoadState::endLoad()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_loading = false;
        m_loader.store(std::thread::id());
    }
    m_done.notify_all();
}
