#pragma once

// VTcpServer: listens on a TCP port and hands out accepted connections as
// VTcpSockets (children of the server until taken). Address reuse is on, so
// a port that a previous run left waiting can be bound again; a port in use
// fails with "address in use" and no other address is tried.

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

class VTcpSocket;
class VSocketNotifier;

class VTcpServer : public VObject
{
    V_OBJECT(VTcpServer, VObject)
public:
    explicit VTcpServer(VObject *parent = nullptr);
    ~VTcpServer() override;

    // address: numeric IPv4/IPv6 text, "localhost" or empty (every IPv4
    // address); port 0 picks a free port.
    bool listen(const VString &address = VString(), vuint16 port = 0);
    bool isListening() const { return m_fd >= 0; }
    vuint16 serverPort() const;
    void close();

    bool hasPendingConnections() const { return !m_pending.isEmpty(); }
    VTcpSocket *nextPendingConnection();
    bool waitForNewConnection(int msecs = 0, bool *timedOut = nullptr);
    VString errorString() const { return m_errorString; }

    void newConnection() V_SIGNAL_BODY(newConnection)

        private : bool acceptOne();
    void onReadable();

    int m_fd = -1;
    VSocketNotifier *m_notifier = nullptr;
    VString m_errorString;
    VList<VTcpSocket *> m_pending;

    V_META_BEGIN
    V_SIGNAL(newConnection)
    V_META_END
};
