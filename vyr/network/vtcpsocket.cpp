/*
 * Starts TCP connections from numeric addresses and reads the port at either end. connectToHost()
 * does no waiting itself: it hands a new descriptor to the base class or schedules a failure with
 * failLater(), so callers learn the result afterwards.
 */
#include "vyr/network/vtcpsocket.h"

#include "vyr/network/vnetworkaddress_p.h"

#include <netinet/in.h>
#include <sys/socket.h>

VTcpSocket::VTcpSocket(VObject *parent) : VAbstractSocket(parent) {}

VTcpSocket::~VTcpSocket() = default;

void VTcpSocket::connectToHost(const VString &hostName, vuint16 port, OpenMode mode,
                               NetworkLayerProtocol protocol)
{
    // An earlier connection or attempt is dropped first, so that the new one starts from the
    // unconnected state.
    if (state() != UnconnectedState)
        abort();
    VyrNetwork::Address address;
    if (!VyrNetwork::parseAddress(hostName, port, int(protocol), address)) {
        // The lookup state is announced although nothing is looked up: text that does not parse
        // counts as a host not found.
        emitStateChanged(HostLookupState);
        failLater(HostNotFoundError, VString("Host not found"));
        return;
    }
    const int fd = ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failLater(errorFromErrno(errno), VString("Could not create a socket"));
        return;
    }
    startConnect(fd, reinterpret_cast<const sockaddr *>(&address.storage), address.length, mode);
}

bool VTcpSocket::waitForConnected(int msecs)
{
    return waitConnected(msecs);
}

vuint16 VTcpSocket::localPort() const
{
    return VyrNetwork::portOf(socketDescriptor(), false);
}

vuint16 VTcpSocket::peerPort() const
{
    return VyrNetwork::portOf(socketDescriptor(), true);
}
