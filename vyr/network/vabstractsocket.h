/*
 * Puts typed errors, states and signals on top of a base class that reports both as plain
 * integers. The accessors cast the base's current code, and the two overrides cast the code they
 * are given before raising the matching signal, so both ways depend on equal numbering in the
 * base.
 */
#pragma once

// VAbstractSocket: the error and state numbers of the network sockets and
// their typed signals. VLocalSocket numbers the same conditions the same way.

#include "vyr/core/vmetaenum.h"
#include "vyr/network/vsocketdevice.h"

// The constructor is protected, so sockets are created through a subclass.
class VAbstractSocket : public VSocketDevice
{
    V_OBJECT(VAbstractSocket, VSocketDevice)
public:
// Name and number stand together in one list, which is undefined after use so that the macro does
// not reach including files. The numbers must match the device codes asserted in
// vabstractsocket.cpp.
#define VYR_SOCKET_ERROR(X)                                                                        \
    X(ConnectionRefusedError, 0)                                                                   \
    X(RemoteHostClosedError, 1)                                                                    \
    X(HostNotFoundError, 2)                                                                        \
    X(SocketAccessError, 3)                                                                        \
    X(SocketResourceError, 4)                                                                      \
    X(SocketTimeoutError, 5)                                                                       \
    X(AddressInUseError, 6) X(UnsupportedSocketOperationError, 7) X(UnknownSocketError, -1)
    V_ENUM_IN_CLASS(SocketError, VYR_SOCKET_ERROR)
#undef VYR_SOCKET_ERROR
#define VYR_SOCKET_STATE(X)                                                                        \
    X(UnconnectedState, 0)                                                                         \
    X(HostLookupState, 1)                                                                          \
    X(ConnectingState, 2)                                                                          \
    X(ConnectedState, 3) X(BoundState, 4) X(ListeningState, 5) X(ClosingState, 6)
    V_ENUM_IN_CLASS(SocketState, VYR_SOCKET_STATE)
#undef VYR_SOCKET_STATE
#define VYR_NETWORK_LAYER_PROTOCOL(X) X(IPv4Protocol, 0) X(IPv6Protocol, 1) X(AnyIPProtocol, 2)
    V_ENUM_IN_CLASS(NetworkLayerProtocol, VYR_NETWORK_LAYER_PROTOCOL)
#undef VYR_NETWORK_LAYER_PROTOCOL

    SocketState state() const
    {
        return SocketState(stateCode());
    }
    // No enumerator means success: 0 is ConnectionRefusedError, so comparing the result with zero
    // does not tell whether something failed.
    SocketError error() const
    {
        return SocketError(errorCode());
    }

    // V_SIGNAL_BODY stands where a semicolon would, so the next declaration follows directly. Both
    // signals are public; protected access starts at the constructor.
    void errorOccurred(VAbstractSocket::SocketError socketError)
        V_SIGNAL_BODY(errorOccurred,
                      socketError) void stateChanged(VAbstractSocket::SocketState socketState)
            V_SIGNAL_BODY(stateChanged, socketState)

                protected : explicit VAbstractSocket(VObject *parent);

    // The cast does not check its argument, so callers must pass a number that SocketError
    // defines.
    void emitError(int code) override;
    void emitStateChanged(int state) override;

private:
    // Names both signals and all three enums declared above; a new one needs its entry here too.
    V_META_BEGIN
    V_SIGNAL(errorOccurred)
    V_SIGNAL(stateChanged)
    V_ENUM_ENTRY(SocketError)
    V_ENUM_ENTRY(SocketState)
    V_ENUM_ENTRY(NetworkLayerProtocol)
    V_META_END
};
