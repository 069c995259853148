/*
 * Hands out event type numbers and carries queued calls to their receivers. A call event either
 * owns a callable or shares a connection and owns its packed arguments; placeMetaCall() runs
 * whichever it holds, a connection's slot only while it is still connected.
 */
#include "vyr/core/vcoreevent.h"

#include "vyr/core/vobject_p.h"

#include <atomic>

VEvent::~VEvent() = default;

int VEvent::registerEventType(int hint)
{
    static std::atomic<int> next{MaxUser};
    static std::mutex mutex;
    static std::vector<int> used;
    std::lock_guard lock(mutex);
    if (hint >= User && hint <= MaxUser &&
        std::find(used.begin(), used.end(), hint) == used.end()) {
        used.push_back(hint);
        return hint;
    }
    // Numbers are handed out downwards: 65535, then 65534, skipping those taken by a hint; once
    // they would fall below User the result is -1.
    while (next >= User) {
        int candidate = next--;
        if (std::find(used.begin(), used.end(), candidate) == used.end()) {
            used.push_back(candidate);
            return candidate;
        }
    }
    return -1;
}

VMetaCallEvent::VMetaCallEvent(std::shared_ptr<VConnectionData> connection,
                               VyrPrivate::ArgumentPack *args, VObject *sender, int signalIndex)
    : VEvent(MetaCall), m_connection(std::move(connection)), m_args(args),
      m_sender(VWeakBlock::acquire(sender)), m_senderObject(sender), m_signalIndex(signalIndex)
{}

VMetaCallEvent::VMetaCallEvent(std::unique_ptr<VCallable> callable)
    : VEvent(MetaCall), m_callable(std::move(callable))
{}

VMetaCallEvent::~VMetaCallEvent()
{
    if (m_sender)
        m_sender->release();
}

void VMetaCallEvent::placeMetaCall(VObject *receiver)
{
    if (m_callable) {
        m_callable->call();
        return;
    }
    if (!m_connection || !m_connection->connected.load(std::memory_order_acquire))
        return;
    // The sender may have died since the call was queued; the weak block tells, and the slot then
    // still runs, with a null sender.
    VObject *sender = m_sender && m_sender->isAlive() ? m_senderObject : nullptr;
    VyrPrivate::SenderScope scope(receiver, sender, m_signalIndex);
    m_connection->slot->call(receiver, m_args->argv());
}
