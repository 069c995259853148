#pragma once

// VZelDebugConnection: the client end of one debugging link. It owns the
// transport (a TCP socket it connects, or a local socket it accepts on a
// local server), frames everything with a VPacketProtocol, performs the
// hello handshake, keeps the registry of service clients by name, tells
// each client whether the server offers its service and routes every
// incoming service message to the client of that name.

#include "vyr/core/vobject.h"
#include "vyr/network/vabstractsocket.h"

#include <memory>

class VByteArray;
class VString;
class VZelDebugClient;
class VZelDebugConnectionPrivate;

class VZelDebugConnection : public VObject
{
    V_OBJECT(VZelDebugConnection, VObject)
public:
    explicit VZelDebugConnection(VObject *parent = nullptr);
    ~VZelDebugConnection() override;

    int currentDataStreamVersion() const;
    void setMaximumDataStreamVersion(int maximumVersion);

    bool isConnected() const;
    bool isConnecting() const;

    void connectToHost(const VString &hostName, vuint16 port);
    void startLocalServer(const VString &fileName);
    bool waitForConnected(int msecs = 30000);

    VZelDebugClient *client(const VString &name) const;
    float serviceVersion(const VString &serviceName) const;
    bool addClient(const VString &name, VZelDebugClient *client);
    bool removeClient(const VString &name);
    bool sendMessage(const VString &name, const VByteArray &message);
    void close();

    void connected() V_SIGNAL_BODY(connected) void disconnected()
        V_SIGNAL_BODY(disconnected) void socketError(VAbstractSocket::SocketError socketError)
            V_SIGNAL_BODY(socketError, socketError) void socketStateChanged(
                VAbstractSocket::SocketState socketState)
                V_SIGNAL_BODY(socketStateChanged, socketState)

                    private : void socketConnected();
    void socketDisconnected();
    void protocolReadyRead();
    void handshakeTimeout();
    void newConnection();
    void createProtocol();
    void flush();
    void advertisePlugins();
    // Fills serverServices from a list (and versions) of a control packet;
    // false, with nothing added, when they are cut short or corrupt.
    bool readServices(class VPacket &packet);

    std::unique_ptr<VZelDebugConnectionPrivate> d;

    V_META_BEGIN
    V_SIGNAL(connected)
    V_SIGNAL(disconnected)
    V_SIGNAL(socketError)
    V_SIGNAL(socketStateChanged)
    V_SLOT(socketConnected)
    V_SLOT(socketDisconnected)
    V_SLOT(protocolReadyRead)
    V_SLOT(handshakeTimeout)
    V_SLOT(newConnection)
    V_META_END
};
