#pragma once

// VTcpSocket: a TCP connection. connectToHost returns at once; the result is
// reported from event processing (connected(), or errorOccurred and the
// unconnected state) or inside waitForConnected. The host is numeric IPv4
// or IPv6 text or "localhost"; no name is looked up.

#include "vyr/network/vabstractsocket.h"

class VTcpSocket : public VAbstractSocket
{
    V_OBJECT(VTcpSocket, VAbstractSocket)
public:
    explicit VTcpSocket(VObject *parent = nullptr);
    ~VTcpSocket() override;

    void connectToHost(const VString &hostName, vuint16 port, OpenMode mode = ReadWrite,
                       NetworkLayerProtocol protocol = AnyIPProtocol);
    bool waitForConnected(int msecs = 30000);
    // The local and the peer's port (0 when not connected).
    vuint16 localPort() const;
    vuint16 peerPort() const;

private:
    friend class VTcpServer;
    void adopt(int fd) { adoptConnected(fd, ReadWrite); }

    V_META_BEGIN
    V_SLOT(waitForConnected)
    V_META_END
};
