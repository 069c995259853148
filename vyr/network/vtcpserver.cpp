/*
 * Opens a non-blocking listening TCP socket and wraps accepted descriptors as VTcpSocket objects.
 * listen() parses the address, then creates, binds and opens the descriptor and hands it to the
 * base class, which the port query, the pending sockets and the stop all go through. A failed
 * listen() leaves an error string and no open descriptor.
 */
#include "vyr/network/vtcpserver.h"

#include "vyr/network/vnetworkaddress_p.h"
#include "vyr/network/vtcpsocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

VTcpServer::VTcpServer(VObject *parent) : VSocketServer(parent) {}

VTcpServer::~VTcpServer()
{
    close();
}

bool VTcpServer::listen(const VString &address, vuint16 port)
{
    if (isListening()) {
        setErrorString(VString("The server is listening already"));
        return false;
    }
    VyrNetwork::Address a;
    if (!VyrNetwork::parseAddress(address, port, 2, a)) {
        setErrorString(VString("Not an address: ") + address);
        return false;
    }
    const int fd = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setErrorString(VString::fromUtf8(std::strerror(errno)));
        return false;
    }
    // The option has to be set before bind(), which is the call that consults it.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a.storage), socklen_t(a.length)) < 0 ||
        ::listen(fd, 16) < 0) {
        // Saved first, because building the text or closing the descriptor may overwrite errno.
        const int err = errno;
        setErrorString(err == EADDRINUSE ? VString("The address is in use")
                                         : VString::fromUtf8(std::strerror(err)));
        ::close(fd);
        return false;
    }
    startListening(fd);
    return true;
}

vuint16 VTcpServer::serverPort() const
{
    return VyrNetwork::portOf(descriptor(), false);
}

void VTcpServer::close()
{
    stopListening();
}

VTcpSocket *VTcpServer::nextPendingConnection()
{
    // The downcast relies on createSocket() making nothing but VTcpSocket objects.
    return static_cast<VTcpSocket *>(takeNext());
}

VSocketDevice *VTcpServer::createSocket(int fd)
{
    auto *socket = new VTcpSocket(this);
    socket->adopt(fd);
    return socket;
}
