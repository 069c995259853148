#pragma once

// VSocketServer: what the local and the TCP server share: a listening
// descriptor watched by the event dispatcher, the accepted connections
// waiting to be taken (children of the server until then) and
// newConnection(), emitted once per accepted connection from event
// processing or inside waitForNewConnection.

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

class VSocketDevice;
class VSocketNotifier;

class VSocketServer : public VObject
{
    V_OBJECT(VSocketServer, VObject)
public:
    ~VSocketServer() override;

    bool isListening() const { return m_fd >= 0; }
    bool hasPendingConnections() const { return !m_pending.isEmpty(); }
    // True when a connection is pending, at once or within msecs.
    bool waitForNewConnection(int msecs = 0, bool *timedOut = nullptr);
    VString errorString() const { return m_errorString; }

    void newConnection() V_SIGNAL_BODY(newConnection)

        protected : explicit VSocketServer(VObject *parent);

    // Watches a bound, listening descriptor.
    void startListening(int fd);
    // Stops listening and deletes the connections not taken.
    void stopListening();
    VSocketDevice *takeNext();
    int descriptor() const { return m_fd; }
    void setErrorString(const VString &text) { m_errorString = text; }

    // A connected socket of the server's kind over an accepted descriptor,
    // with the server as parent.
    virtual VSocketDevice *createSocket(int fd) = 0;

private:
    bool acceptOne();
    void onReadable();

    int m_fd = -1;
    VSocketNotifier *m_notifier = nullptr;
    VString m_errorString;
    VList<VSocketDevice *> m_pending;

    V_META_BEGIN
    V_SIGNAL(newConnection)
    V_META_END
};
