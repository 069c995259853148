#pragma once

// VZelDebugClient: speaks for one named service of a program under debug
// over a VZelDebugConnection. It registers with the connection under its
// name (a second client of a taken name stays unregistered and
// disconnected for good), is told by the connection whether the server
// offers its service (stateChanged), and receives the messages addressed to
// the service (messageReceived). The client is a child of its connection.

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vstring.h"

class VByteArray;
class VZelDebugConnection;

class VZelDebugClientPrivate : public VObjectPrivate
{
public:
    VZelDebugClientPrivate(const VString &name, VZelDebugConnection *connection);
    ~VZelDebugClientPrivate() override;

    // Registers the client with the connection; a taken name drops it.
    void addToConnection();

    VString name;
    VPointer<VZelDebugConnection> connection;
};

class VZelDebugClient : public VObject
{
    V_OBJECT(VZelDebugClient, VObject)
    V_DECLARE_PRIVATE(VZelDebugClient)
public:
#define VYR_DEBUG_CLIENT_STATE(X) X(NotConnected, 0) X(Unavailable, 1) X(Enabled, 2)
    V_ENUM_IN_CLASS(State, VYR_DEBUG_CLIENT_STATE, vint32)
#undef VYR_DEBUG_CLIENT_STATE

    VZelDebugClient(const VString &name, VZelDebugConnection *connection);
    ~VZelDebugClient() override;

    VString name() const;
    float serviceVersion() const;
    State state() const;
    bool sendMessage(const VByteArray &message);
    VZelDebugConnection *connection() const;

    void stateChanged(VZelDebugClient::State state) V_SIGNAL_BODY(stateChanged, state)

        protected : explicit VZelDebugClient(VZelDebugClientPrivate &dd);

    // Called by the connection for every message addressed to the service.
    virtual void messageReceived(const VByteArray &message);

private:
    friend class VZelDebugConnection;

    V_META_BEGIN
    V_SIGNAL(stateChanged)
    V_ENUM_ENTRY(State)
    V_META_END
};
