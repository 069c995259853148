/*
 * Declares the typed face of the shared socket device for Unix-domain connections. Clients start
 * with connectToServer, while VLocalServer wraps an accepted descriptor through the private adopt;
 * both ways end in the base class, which holds the buffers, the descriptor and the state. The
 * enums only name the numbers of the base class, so the accessors and signals convert by cast.
 */
#pragma once

// VLocalSocket: a Unix-domain stream connection. Its error and state numbers
// are those of VAbstractSocket for the same conditions.

#include "vyr/core/vmetaenum.h"
#include "vyr/network/vsocketdevice.h"

class VLocalSocket : public VSocketDevice
{
    V_OBJECT(VLocalSocket, VSocketDevice)
public:
#define VYR_LOCAL_SOCKET_ERROR(X)                                                                  \
    X(ConnectionRefusedError, 0)                                                                   \
    X(PeerClosedError, 1)                                                                          \
    X(ServerNotFoundError, 2)                                                                      \
    X(SocketAccessError, 3)                                                                        \
    X(SocketResourceError, 4)                                                                      \
    X(SocketTimeoutError, 5)                                                                       \
    X(AddressInUseError, 6) X(UnsupportedSocketOperationError, 7) X(UnknownSocketError, -1)
    V_ENUM_IN_CLASS(LocalSocketError, VYR_LOCAL_SOCKET_ERROR)
#undef VYR_LOCAL_SOCKET_ERROR
#define VYR_LOCAL_SOCKET_STATE(X)                                                                  \
    X(UnconnectedState, 0) X(ConnectingState, 2) X(ConnectedState, 3) X(ClosingState, 6)
    V_ENUM_IN_CLASS(LocalSocketState, VYR_LOCAL_SOCKET_STATE)
#undef VYR_LOCAL_SOCKET_STATE

    explicit VLocalSocket(VObject *parent = nullptr);
    ~VLocalSocket() override;

    // A name with '/' is the socket path; another name lies in the system's
    // temporary folder (as VLocalServer places it).
    void connectToServer(const VString &name, OpenMode mode = ReadWrite);
    // Returns false at once when no connect is under way; a negative msecs waits without limit. A
    // time-out is stored in error() but not emitted.
    bool waitForConnected(int msecs = 30000);

    // The cast fits because the device only ever stores 0, 2, 3 or 6; the numbers 1, 4 and 5 have
    // no name here.
    LocalSocketState state() const
    {
        return LocalSocketState(stateCode());
    }
    // Gives UnknownSocketError until a first error is stored, and keeps the last error even after
    // a later successful connect.
    LocalSocketError error() const
    {
        return LocalSocketError(errorCode());
    }

    // When the peer closes, errorOccurred comes before stateChanged, so its slots still see the
    // old value in state().
    void errorOccurred(VLocalSocket::LocalSocketError socketError)
        V_SIGNAL_BODY(errorOccurred,
                      socketError) void stateChanged(VLocalSocket::LocalSocketState socketState)
            V_SIGNAL_BODY(stateChanged, socketState)

                protected : void emitError(int code) override;
    void emitStateChanged(int state) override;

private:
    friend class VLocalServer;
    // Takes ownership of a descriptor that must already be connected. The state becomes connected
    // without stateChanged or connected() being emitted.
    void adopt(int fd)
    {
        adoptConnected(fd, ReadWrite);
    }

    V_META_BEGIN
    V_SIGNAL(errorOccurred)
    V_SIGNAL(stateChanged)
    V_ENUM_ENTRY(LocalSocketError)
    V_ENUM_ENTRY(LocalSocketState)
    V_META_END
};
