#include "vyr/network/vtcpserver.h"

#include "vyr/core/vsocketnotifier.h"
#include "vyr/network/vnetworkaddress_p.h"
#include "vyr/network/vtcpsocket.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

VTcpServer::VTcpServer(VObject *parent) : VObject(parent) {}

VTcpServer::~VTcpServer()
{
    close();
}

bool VTcpServer::listen(const VString &address, vuint16 port)
{
    if (isListening()) {
        m_errorString = VString("The server is listening already");
        return false;
    }
    VyrNetwork::Address a;
    if (!VyrNetwork::parseAddress(address, port, 2, a)) {
        m_errorString = VString("Not an address: ") + address;
        return false;
    }
    const int fd = ::socket(a.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_errorString = VString::fromUtf8(std::strerror(errno));
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a.storage), socklen_t(a.length)) < 0 ||
        ::listen(fd, 16) < 0) {
        const int err = errno;
        m_errorString = err == EADDRINUSE ? VString("The address is in use")
                                          : VString::fromUtf8(std::strerror(err));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_notifier = new VSocketNotifier(fd, VSocketNotifier::Read, this);
    VObject::connect(m_notifier, &VSocketNotifier::activated, this, [this] { onReadable(); });
    m_notifier->setEnabled(true);
    return true;
}

vuint16 VTcpServer::serverPort() const
{
    return VyrNetwork::portOf(m_fd, false);
}

void VTcpServer::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    const VList<VTcpSocket *> pending = m_pending;
    m_pending.clear();
    for (VTcpSocket *socket : pending)
        delete socket;
}

bool VTcpServer::acceptOne()
{
    if (m_fd < 0)
        return false;
    int fd;
    do {
        fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    auto *socket = new VTcpSocket(this);
    socket->adopt(fd);
    m_pending.append(socket);
    return true;
}

void VTcpServer::onReadable()
{
    while (acceptOne())
        newConnection();
}

VTcpSocket *VTcpServer::nextPendingConnection()
{
    if (m_pending.isEmpty())
        return nullptr;
    return m_pending.takeFirst();
}

bool VTcpServer::waitForNewConnection(int msecs, bool *timedOut)
{
    if (timedOut)
        *timedOut = false;
    if (hasPendingConnections())
        return true;
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, msecs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
        if (timedOut)
            *timedOut = r == 0;
        return false;
    }
    if (acceptOne())
        newConnection();
    return hasPendingConnections();
}
