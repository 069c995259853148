#pragma once

// VTcpServer: listens on a TCP port and hands out accepted connections as
// VTcpSockets (children of the server until taken). Address reuse is on, so
// a port that a previous run left waiting can be bound again; a port in use
// fails with "address in use" and no other address is tried.

#include "vyr/network/vsocketserver.h"

class VTcpSocket;

class VTcpServer : public VSocketServer
{
    V_OBJECT(VTcpServer, VSocketServer)
public:
    explicit VTcpServer(VObject *parent = nullptr);
    ~VTcpServer() override;

    // address: numeric IPv4/IPv6 text, "localhost" or empty (every IPv4
    // address); port 0 picks a free port.
    bool listen(const VString &address = VString(), vuint16 port = 0);
    vuint16 serverPort() const;
    void close();

    VTcpSocket *nextPendingConnection();

protected:
    VSocketDevice *createSocket(int fd) override;

private:
    V_META_BEGIN
    V_SLOT(close)
    V_META_END
};
