/*
 * Keeps a descriptor's registration with the owning object's dispatcher in step with the enabled
 * flag: construction with a descriptor of 0 or more registers it, and destruction takes it back.
 */
#include "vyr/core/vsocketnotifier.h"

#include "vyr/core/veventdispatcher.h"
#include "vyr/core/vobject_p.h"

#include <atomic>

namespace {
std::atomic<unsigned long long> nextSerial{1};
}

VSocketNotifier::VSocketNotifier(int socket, Type type, VObject *parent)
    : VObject(parent), m_socket(socket), m_type(type)
{
    if (socket >= 0)
        setEnabled(true);
}

VSocketNotifier::~VSocketNotifier()
{
    setEnabled(false);
}

void VSocketNotifier::setEnabled(bool enabled)
{
    if (m_socket < 0 || enabled == m_enabled)
        return;
    m_enabled = enabled;
    VEventDispatcher *d = VObjectData::of(this)->dispatcher.get();
    if (enabled) {
        // The serial changes before registering, so the dispatcher receives a notifier that
        // already carries it.
        m_serial = nextSerial.fetch_add(1);
        d->registerNotifier(this);
    } else {
        d->unregisterNotifier(this);
    }
}

void VSocketNotifier::activate()
{
    if (m_enabled)
        activated(m_socket);
}
