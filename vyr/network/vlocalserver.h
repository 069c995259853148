#pragma once

// VLocalServer: listens on a Unix-domain socket and hands out the accepted
// connections as VLocalSockets (children of the server until taken and
// reparented). newConnection() is emitted once per accepted connection, from
// event processing or inside waitForNewConnection; a connection stays
// pending until nextPendingConnection() takes it.
//
// The socket file is readable and writable by its owner only. A path that is
// in use, or too long for a socket address, fails and is never shortened.

#include "vyr/network/vsocketserver.h"

class VLocalSocket;

class VLocalServer : public VSocketServer
{
    V_OBJECT(VLocalServer, VSocketServer)
public:
    explicit VLocalServer(VObject *parent = nullptr);
    ~VLocalServer() override;

    // A name with '/' is the socket path; another name lies in the system's
    // temporary folder.
    bool listen(const VString &name);
    // Stops listening, removes the socket file and deletes the connections
    // not taken; taken ones stay open.
    void close();

    VLocalSocket *nextPendingConnection();

    VString fullServerName() const { return m_path; }

    // The path a name stands for.
    static VString socketPath(const VString &name);

protected:
    VSocketDevice *createSocket(int fd) override;

private:
    VString m_path;

    V_META_BEGIN
    V_SLOT(close)
    V_META_END
};
