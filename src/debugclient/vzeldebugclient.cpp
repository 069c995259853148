/*
 * Implements a thin client that registers itself by name on construction, unregisters on
 * destruction and passes its queries and messages to the connection under that name. A null
 * connection pointer stands for an unregistered client, and every method that uses the connection
 * checks it first.
 */
#include "debugclient/vzeldebugclient.h"

#include "debugclient/vzeldebugconnection.h"
#include "vyr/core/vlogging.h"

VZelDebugClientPrivate::VZelDebugClientPrivate(const VString &name, VZelDebugConnection *connection)
    : name(name), connection(connection)
{}

VZelDebugClientPrivate::~VZelDebugClientPrivate() = default;

void VZelDebugClientPrivate::addToConnection()
{
    auto *q = static_cast<VZelDebugClient *>(q_ptr);
    if (connection && !connection->addClient(name, q)) {
        vWarning() << "VZelDebugClient: Conflicting plugin name" << name;
        // Without this the destructor would call removeClient() with the shared name and
        // unregister the client that holds it.
        connection = nullptr;
    }
}

VZelDebugClient::VZelDebugClient(const VString &name, VZelDebugConnection *connection)
    : VObject(*new VZelDebugClientPrivate(name, connection), connection)
{
    d_func()->addToConnection();
}

VZelDebugClient::VZelDebugClient(VZelDebugClientPrivate &dd) : VObject(dd, dd.connection.data())
{
    d_func()->addToConnection();
}

VZelDebugClient::~VZelDebugClient()
{
    V_D(VZelDebugClient);
    if (d->connection && !d->connection->removeClient(d->name))
        vWarning() << "VZelDebugClient: Plugin not registered" << d->name;
}

VString VZelDebugClient::name() const
{
    return d_func()->name;
}

float VZelDebugClient::serviceVersion() const
{
    const VZelDebugClientPrivate *d = d_func();
    // -1 stands both for having no connection and for a service the server does not offer.
    return d->connection ? d->connection->serviceVersion(d->name) : -1.0f;
}

VZelDebugClient::State VZelDebugClient::state() const
{
    const VZelDebugClientPrivate *d = d_func();
    if (!d->connection || !d->connection->isConnected())
        return NotConnected;
    // A service listed without a version is stored as 1, so it counts as Enabled here.
    return d->connection->serviceVersion(d->name) != -1.0f ? Enabled : Unavailable;
}

bool VZelDebugClient::sendMessage(const VByteArray &message)
{
    V_D(VZelDebugClient);
    return d->connection && d->connection->sendMessage(d->name, message);
}

VZelDebugConnection *VZelDebugClient::connection() const
{
    return d_func()->connection.data();
}

// Messages are ignored unless a subclass overrides this.
void VZelDebugClient::messageReceived(const VByteArray &) {}
