/*
 * Opens a Unix-domain stream connection by name and turns the plain error and state numbers of the
 * shared socket device into typed signals. connectToServer builds the socket address and hands a
 * new descriptor to startConnect of the base class, which does the further input and output.
 * Results come back through emitError and emitStateChanged, where a plain cast is enough because
 * the static assertions stop the build if the numbers drift apart.
 */
#include "vyr/network/vlocalsocket.h"

#include "vyr/network/vabstractsocket.h"
#include "vyr/network/vlocalserver.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

// The connection's signal translation passes these numbers on unchanged.
static_assert(int(VLocalSocket::ConnectionRefusedError) ==
                  int(VAbstractSocket::ConnectionRefusedError) &&
              int(VLocalSocket::PeerClosedError) == int(VAbstractSocket::RemoteHostClosedError) &&
              int(VLocalSocket::ServerNotFoundError) == int(VAbstractSocket::HostNotFoundError) &&
              int(VLocalSocket::SocketAccessError) == int(VAbstractSocket::SocketAccessError) &&
              int(VLocalSocket::SocketResourceError) == int(VAbstractSocket::SocketResourceError) &&
              int(VLocalSocket::SocketTimeoutError) == int(VAbstractSocket::SocketTimeoutError) &&
              int(VLocalSocket::AddressInUseError) == int(VAbstractSocket::AddressInUseError) &&
              int(VLocalSocket::UnsupportedSocketOperationError) ==
                  int(VAbstractSocket::UnsupportedSocketOperationError) &&
              int(VLocalSocket::UnknownSocketError) == int(VAbstractSocket::UnknownSocketError));
static_assert(int(VLocalSocket::UnconnectedState) == int(VAbstractSocket::UnconnectedState) &&
              int(VLocalSocket::ConnectingState) == int(VAbstractSocket::ConnectingState) &&
              int(VLocalSocket::ConnectedState) == int(VAbstractSocket::ConnectedState) &&
              int(VLocalSocket::ClosingState) == int(VAbstractSocket::ClosingState));

VLocalSocket::VLocalSocket(VObject *parent) : VSocketDevice(parent) {}

VLocalSocket::~VLocalSocket() = default;

void VLocalSocket::connectToServer(const VString &name, OpenMode mode)
{
    // Without this, startConnect would replace the old descriptor with no disconnected() for a
    // connection that was still up.
    if (state() != UnconnectedState)
        abort();
    const VByteArray path = VLocalServer::socketPath(name).toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is measured in bytes, so the UTF-8 length counts, and >= leaves room for the
    // closing zero that address{} already holds. With the 108 bytes of Linux, a path of 107 bytes
    // fits and one of 108 is refused.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path) {
        emitStateChanged(ConnectingState);
        failLater(ServerNotFoundError, VString("Invalid name"));
        return;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failLater(errorFromErrno(errno), VString("Could not create a socket"));
        return;
    }
    // startConnect owns fd from here on: it closes it when the connect fails at once and otherwise
    // keeps it in the device.
    startConnect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address, mode);
}

bool VLocalSocket::waitForConnected(int msecs)
{
    return waitConnected(msecs);
}

void VLocalSocket::emitError(int code)
{
    errorOccurred(LocalSocketError(code));
}

void VLocalSocket::emitStateChanged(int state)
{
    stateChanged(LocalSocketState(state));
}
