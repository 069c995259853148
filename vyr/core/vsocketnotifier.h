#pragma once

// VSocketNotifier: watches a file descriptor for read, write or exception
// readiness on the thread that owns the notifier; emits activated(fd) from
// that thread's event processing while enabled.

#include "vyr/core/vobject.h"

class VSocketNotifier : public VObject
{
    V_OBJECT(VSocketNotifier, VObject)
public:
    enum Type { Read, Write, Exception };

    VSocketNotifier(int socket, Type type, VObject *parent = nullptr);
    ~VSocketNotifier() override;

    int socket() const { return m_socket; }
    Type type() const { return m_type; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    void activated(int socket) V_SIGNAL_BODY(activated, socket)

        // Called by the dispatcher when the descriptor is ready.
        void activate();
    // Changes whenever the notifier is (re)registered, so that a stale
    // readiness report is not delivered to a new registration.
    unsigned long long serial() const { return m_serial; }

private:
    int m_socket;
    Type m_type;
    bool m_enabled = false;
    unsigned long long m_serial = 0;

    V_META_BEGIN
    V_SIGNAL(activated)
    V_SLOT(setEnabled)
    V_META_END
};
