#pragma once

// VLocalServer: listens on a Unix-domain socket and hands out the accepted
// connections as VLocalSockets (children of the server until taken and
// reparented). newConnection() is emitted once per accepted connection, from
// event processing or inside waitForNewConnection; a connection stays
// pending until nextPendingConnection() takes it.
//
// The socket file is readable and writable by its owner only. A path that is
// in use, or too long for a socket address, fails and is never shortened.

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

class VLocalSocket;
class VSocketNotifier;

class VLocalServer : public VObject
{
    V_OBJECT(VLocalServer, VObject)
public:
    explicit VLocalServer(VObject *parent = nullptr);
    ~VLocalServer() override;

    // A name with '/' is the socket path; another name lies in the system's
    // temporary folder.
    bool listen(const VString &name);
    bool isListening() const { return m_fd >= 0; }
    // Stops listening, removes the socket file and deletes the connections
    // not taken; taken ones stay open.
    void close();

    bool hasPendingConnections() const { return !m_pending.isEmpty(); }
    VLocalSocket *nextPendingConnection();
    bool waitForNewConnection(int msecs = 0, bool *timedOut = nullptr);

    VString fullServerName() const { return m_path; }
    VString errorString() const { return m_errorString; }

    // The path a name stands for.
    static VString socketPath(const VString &name);

    void newConnection() V_SIGNAL_BODY(newConnection)

        private : bool acceptOne();
    void onReadable();

    int m_fd = -1;
    VSocketNotifier *m_notifier = nullptr;
    VString m_path;
    VString m_errorString;
    VList<VLocalSocket *> m_pending;

    V_META_BEGIN
    V_SIGNAL(newConnection)
    V_META_END
};
