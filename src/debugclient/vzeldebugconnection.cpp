/*
 * Runs the client side of a debugging link from transport to service messages. Connecting over TCP
 * or accepting a local socket sets the device, puts a new packet protocol on it and sends a hello.
 * The first packet back must be the matching reply; only then does helloReceived turn true, which
 * lets clients send and has their states announced. Later packets either replace the server's
 * service list or go to the client they name. Signals can run code that deletes the connection, so
 * the emitting loops check a guarded pointer before they touch members again.
 */
#include "debugclient/vzeldebugconnection.h"

#include "debugclient/localsocketsignaltranslator.h"
#include "debugclient/vpacket.h"
#include "debugclient/vpacketprotocol.h"
#include "debugclient/vzeldebugclient.h"
#include "vyr/core/veventloop.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtimer.h"
#include "vyr/network/vlocalserver.h"
#include "vyr/network/vlocalsocket.h"
#include "vyr/network/vtcpsocket.h"

namespace {

const VString &serverId()
{
    static const VString id = VStringLiteral(u"VDeclarativeDebugServer");
    return id;
}

const VString &clientId()
{
    static const VString id = VStringLiteral(u"VDeclarativeDebugClient");
    return id;
}

} // namespace

class VZelDebugConnectionPrivate
{
public:
    VPacketProtocol *protocol = nullptr;
    VSocketDevice *device = nullptr;
    VLocalServer *localServer = nullptr;
    // Runs nested inside waitForConnected(); the server's hello or the handshake timer ends it.
    VEventLoop handshakeLoop;
    VTimer handshakeTimer;
    bool helloReceived = false;
    // Used for every packet in both directions until a hello reply names another version.
    int currentDataStreamVersion = 12;
    int maximumDataStreamVersion = 23;
    VHash<VString, float> serverServices;
    VHash<VString, VZelDebugClient *> clients;
    // Names whose client has gone. The server may still send to them until it learns of the
    // removal, so such messages are dropped without a warning.
    VStringList removedClients;
};

VZelDebugConnection::VZelDebugConnection(VObject *parent)
    : VObject(parent), d(std::make_unique<VZelDebugConnectionPrivate>())
{
    d->handshakeTimer.setSingleShot(true);
    d->handshakeTimer.setInterval(3000);
    VObject::connect(&d->handshakeTimer, &VTimer::timeout, this,
                     &VZelDebugConnection::handshakeTimeout);
}

VZelDebugConnection::~VZelDebugConnection()
{
    // The socket may still emit while it is torn down, and its signals must not reach a
    // half-destroyed connection.
    if (d->device)
        VObject::disconnect(d->device, nullptr, this, nullptr);
    // A client asked for its state while it hears NotConnected must answer
    // NotConnected too.
    d->helloReceived = false;
    // values() makes a separate list, so a client that registers or unregisters while it is told
    // does not upset the loop.
    const VList<VZelDebugClient *> clients = d->clients.values();
    for (VZelDebugClient *client : clients)
        client->stateChanged(VZelDebugClient::NotConnected);
}

int VZelDebugConnection::currentDataStreamVersion() const
{
    return d->currentDataStreamVersion;
}

void VZelDebugConnection::setMaximumDataStreamVersion(int maximumVersion)
{
    d->maximumDataStreamVersion = maximumVersion;
}

bool VZelDebugConnection::isConnected() const
{
    return d->helloReceived;
}

bool VZelDebugConnection::isConnecting() const
{
    // True from the creation of the socket until the hello reply, so also while TCP is up but the
    // handshake is open. A local server that nobody has joined yet does not count.
    return !d->helloReceived && d->device;
}

void VZelDebugConnection::connectToHost(const VString &hostName, vuint16 port)
{
    if (d->helloReceived)
        close();
    auto *socket = new VTcpSocket(this);
    d->device = socket;
    createProtocol();
    VObject::connect(socket, &VTcpSocket::disconnected, this,
                     &VZelDebugConnection::socketDisconnected);
    VObject::connect(socket, &VTcpSocket::connected, this, &VZelDebugConnection::socketConnected);
    VObject::connect(socket, &VTcpSocket::errorOccurred, this, &VZelDebugConnection::socketError);
    VObject::connect(socket, &VTcpSocket::stateChanged, this,
                     &VZelDebugConnection::socketStateChanged);
    // Called after all slots are connected, so a state change or error reported from within the
    // call is heard.
    socket->connectToHost(hostName, port, VIODevice::ReadWrite, VAbstractSocket::AnyIPProtocol);
}

void VZelDebugConnection::startLocalServer(const VString &fileName)
{
    if (d->helloReceived)
        close();
    if (d->localServer)
        d->localServer->deleteLater();
    d->localServer = new VLocalServer(this);
    // Queued, so the socket is taken up from the event loop and not inside the server's signal.
    // After waitForNewConnection() it is thus the handshake loop in waitForConnected() that runs
    // newConnection().
    VObject::connect(d->localServer, &VLocalServer::newConnection, this,
                     &VZelDebugConnection::newConnection, Vyr::QueuedConnection);
    d->localServer->listen(fileName);
}

void VZelDebugConnection::newConnection()
{
    if (!d->localServer)
        return;
    VLocalSocket *socket = d->localServer->nextPendingConnection();
    if (!socket)
        return;
    delete d->device;
    d->device = nullptr;
    // One link at a time: the server stops listening once it has a peer.
    d->localServer->close();
    // The connection takes the socket over, so its life does not hang on the server, which
    // startLocalServer() may replace.
    socket->setParent(this);
    d->device = socket;
    createProtocol();
    VObject::connect(socket, &VLocalSocket::disconnected, this,
                     &VZelDebugConnection::socketDisconnected);
    auto *translator = new LocalSocketSignalTranslator(socket);
    VObject::connect(socket, &VLocalSocket::stateChanged, translator,
                     &LocalSocketSignalTranslator::onStateChanged);
    VObject::connect(socket, &VLocalSocket::errorOccurred, translator,
                     &LocalSocketSignalTranslator::onError);
    VObject::connect(translator, &LocalSocketSignalTranslator::socketStateChanged, this,
                     &VZelDebugConnection::socketStateChanged);
    VObject::connect(translator, &LocalSocketSignalTranslator::socketError, this,
                     &VZelDebugConnection::socketError);
    // An accepted socket is connected already, so the hello is sent here directly rather than from
    // a signal.
    socketConnected();
}

void VZelDebugConnection::createProtocol()
{
    // A new protocol per device, so half a frame from an earlier link cannot mix with the new
    // stream.
    delete d->protocol;
    d->protocol = new VPacketProtocol(d->device, this);
    VObject::connect(d->protocol, &VPacketProtocol::readyRead, this,
                     &VZelDebugConnection::protocolReadyRead);
}

void VZelDebugConnection::flush()
{
    if (d->device)
        d->device->flush();
}

void VZelDebugConnection::socketConnected()
{
    VPacket pack(d->currentDataStreamVersion);
    // The hello: receiver's name, operation 0, protocol version 1, the registered client names and
    // the highest data-stream version accepted. It is written in the current version, as none has
    // been agreed yet.
    pack << serverId() << vint32(0) << vint32(1) << VStringList(d->clients.keys())
         << vint32(d->maximumDataStreamVersion) << true;
    d->protocol->send(pack.data());
    flush();
}

void VZelDebugConnection::advertisePlugins()
{
    // Clients registered before the link is made need no packet of their own, since the hello
    // carries their names.
    if (!d->helloReceived)
        return;
    VPacket pack(d->currentDataStreamVersion);
    // Operation 1 sends the full list of names and not just the change.
    pack << serverId() << vint32(1) << VStringList(d->clients.keys());
    d->protocol->send(pack.data());
    flush();
}

bool VZelDebugConnection::addClient(const VString &name, VZelDebugClient *client)
{
    if (d->clients.contains(name))
        return false;
    // A name that comes back counts as present again, so its later removal is recorded afresh.
    d->removedClients.removeAll(name);
    d->clients.insert(name, client);
    advertisePlugins();
    return true;
}

bool VZelDebugConnection::removeClient(const VString &name)
{
    if (!d->clients.contains(name))
        return false;
    d->clients.remove(name);
    d->removedClients.append(name);
    advertisePlugins();
    return true;
}

VZelDebugClient *VZelDebugConnection::client(const VString &name) const
{
    return d->clients.value(name, nullptr);
}

float VZelDebugConnection::serviceVersion(const VString &serviceName) const
{
    return d->serverServices.value(serviceName, -1.0f);
}

bool VZelDebugConnection::sendMessage(const VString &name, const VByteArray &message)
{
    // Refuses services the server has not listed. A true result means that the packet was handed
    // to the protocol, not that it arrived.
    if (!d->helloReceived || !d->serverServices.contains(name))
        return false;
    VPacket pack(d->currentDataStreamVersion);
    pack << name << message;
    d->protocol->send(pack.data());
    flush();
    return true;
}

bool VZelDebugConnection::readServices(VPacket &packet)
{
    // Both lists are read before anything is stored, so a corrupt packet leaves serverServices as
    // it was. Versions pair with names by position and missing ones become 1: names A and B with
    // the single version 2 give A 2 and B 1.
    VStringList names;
    packet >> names;
    VList<float> versions;
    if (packet.status() == VDataStream::Ok && !packet.atEnd())
        packet >> versions;
    if (packet.status() != VDataStream::Ok)
        return false;
    for (vsizetype i = 0; i < names.size(); ++i)
        d->serverServices.insert(names.at(i), i < versions.size() ? versions.at(i) : 1.0f);
    return true;
}

void VZelDebugConnection::protocolReadyRead()
{
    VPointer<VZelDebugConnection> self(this);
    if (!d->helloReceived) {
        if (!d->protocol->packetsAvailable())
            return;
        VPacket pack(d->currentDataStreamVersion, d->protocol->read());
        VString name;
        vint32 op = -1;
        vint32 version = -1;
        pack >> name >> op >> version;
        // The service list must be whole; a reply that ends right after it
        // keeps the current data-stream version, one that goes on must
        // carry the version whole.
        const VHash<VString, float> servicesBefore = d->serverServices;
        // The order matters: readServices() adds to serverServices, so it runs only once name,
        // operation and version have matched.
        bool valid = name == clientId() && op == 0 && version == 1 && readServices(pack);
        vint32 dataStreamVersion = d->currentDataStreamVersion;
        if (valid && !pack.atEnd()) {
            pack >> dataStreamVersion;
            valid = pack.status() == VDataStream::Ok;
        }
        if (!valid) {
            // The services may have been added before the data-stream version turned out to be cut
            // short.
            d->serverServices = servicesBefore;
            vWarning() << "VZelDebugConnection: Invalid hello message";
            close();
            return;
        }
        d->currentDataStreamVersion = dataStreamVersion;
        // Set before connected() is emitted, so its slots find isConnected() true and can send at
        // once.
        d->helloReceived = true;
        connected();
        if (!self)
            return;
        const VList<VZelDebugClient *> clients = d->clients.values();
        for (VZelDebugClient *client : clients) {
            client->stateChanged(d->serverServices.contains(client->name())
                                     ? VZelDebugClient::Enabled
                                     : VZelDebugClient::Unavailable);
            if (!self)
                return;
        }
        // Done after the notifications, so waitForConnected() returns when the clients have heard
        // their state.
        d->handshakeTimer.stop();
        d->handshakeLoop.quit();
    }

    // Also runs right after a hello, since further packets may have arrived along with it; they
    // are read with the version just agreed.
    while (self && d->protocol && d->protocol->packetsAvailable()) {
        VPacket pack(d->currentDataStreamVersion, d->protocol->read());
        VString name;
        pack >> name;
        if (name == clientId()) {
            vint32 op = -1;
            pack >> op;
            if (op == 1) {
                const VHash<VString, float> oldServices = d->serverServices;
                // readServices() only adds, so the old entries must go first for the new list to
                // replace them.
                d->serverServices.clear();
                // A corrupt list changes nothing.
                if (!readServices(pack)) {
                    d->serverServices = oldServices;
                    continue;
                }
                const VList<VZelDebugClient *> clients = d->clients.values();
                for (VZelDebugClient *client : clients) {
                    const VString service = client->name();
                    const bool before = oldServices.contains(service);
                    const bool now = d->serverServices.contains(service);
                    // Only a change in presence is told. Going from A and B to B and C, client A
                    // hears Unavailable, C hears Enabled and B nothing, even if its version
                    // differs.
                    if (before != now)
                        client->stateChanged(now ? VZelDebugClient::Enabled
                                                 : VZelDebugClient::Unavailable);
                    if (!self)
                        return;
                }
            } else {
                vWarning() << "VZelDebugConnection: Unknown control message id" << op;
            }
        } else if (VZelDebugClient *client = d->clients.value(name, nullptr)) {
            // A client may delete itself while handling a message; the remaining messages of the
            // packet are then skipped.
            VPointer<VZelDebugClient> target(client);
            // One packet can hold several messages for the same service, delivered in the order
            // they were written.
            while (!pack.atEnd()) {
                VByteArray message;
                pack >> message;
                // A truncated message is not delivered; the rest goes too.
                if (pack.status() != VDataStream::Ok)
                    break;
                target->messageReceived(message);
                if (!self || !target)
                    break;
            }
        } else if (!d->removedClients.contains(name)) {
            vWarning() << "VZelDebugConnection: Message received for missing plugin" << name;
        }
    }
}

bool VZelDebugConnection::waitForConnected(int msecs)
{
    // A hello that is in already has quit no loop: a quit before the loop
    // runs is lost, so the wait would last for good. Nor is there a
    // connection left to wait for.
    if (d->helloReceived)
        return true;
    // msecs limits only the wait for the transport: the TCP connect, or a peer joining the local
    // server. The handshake after it has its own limit, the timer's 3000 ms.
    if (auto *socket = vobject_cast<VTcpSocket *>(d->device)) {
        if (!socket->waitForConnected(msecs))
            return false;
    } else if (!d->localServer) {
        return false;
    } else if (!d->localServer->hasPendingConnections() &&
               !d->localServer->waitForNewConnection(msecs)) {
        return false;
    }
    // The transport's wait may have delivered the hello meanwhile.
    if (d->helloReceived)
        return true;
    d->handshakeTimer.start();
    d->handshakeLoop.exec();
    d->handshakeTimer.stop();
    // Both the hello and the timeout quit the loop, so the flag decides the result and not the way
    // the wait ended.
    return d->helloReceived;
}

void VZelDebugConnection::handshakeTimeout()
{
    if (!d->helloReceived)
        vWarning() << "VZelDebugConnection: Did not get handshake answer in time";
    // The wait ends when the timer fires, whatever happened meanwhile.
    d->handshakeLoop.quit();
}

void VZelDebugConnection::socketDisconnected()
{
    // Cleared before the signal, so a slot of disconnected() sees isConnected() false.
    d->helloReceived = false;
    disconnected();
}

void VZelDebugConnection::close()
{
    if (d->helloReceived) {
        // Cleared first, because closing the device can emit disconnected(): a slot that calls
        // close() again then skips this block, and clients asked for their state answer
        // NotConnected.
        d->helloReceived = false;
        VPointer<VZelDebugConnection> self(this);
        if (d->device)
            d->device->close();
        if (!self)
            return;
        const VList<VZelDebugClient *> clients = d->clients.values();
        for (VZelDebugClient *client : clients) {
            client->stateChanged(VZelDebugClient::NotConnected);
            if (!self)
                return;
        }
    }
    // Reached without a hello too, so a failed handshake also gives up its socket. Deletion is
    // deferred because close() can run inside that socket's own readyRead signal, as it does after
    // an invalid hello.
    if (d->device) {
        d->device->deleteLater();
        d->device = nullptr;
    }
}
