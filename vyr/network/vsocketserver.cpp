/*
 * Accepts connections on a listening descriptor and queues them until they are taken. The notifier
 * or waitForNewConnection leads to acceptOne, which wraps each descriptor through the subclass's
 * createSocket, and newConnection() follows once the socket is queued.
 */
#include "vyr/network/vsocketserver.h"

#include "vyr/core/vsocketnotifier.h"
#include "vyr/network/vsocketdevice.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

VSocketServer::VSocketServer(VObject *parent) : VObject(parent) {}

VSocketServer::~VSocketServer()
{
    stopListening();
}

// Takes ownership of fd. No earlier descriptor may be active, as the members are overwritten
// without release.
void VSocketServer::startListening(int fd)
{
    m_fd = fd;
    m_notifier = new VSocketNotifier(fd, VSocketNotifier::Read, this);
    VObject::connect(m_notifier, &VSocketNotifier::activated, this, [this] { onReadable(); });
    m_notifier->setEnabled(true);
}

void VSocketServer::stopListening()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    const VList<VSocketDevice *> pending = m_pending;
    // Emptied before the deletions, so code they trigger finds no socket that is about to go.
    m_pending.clear();
    for (VSocketDevice *socket : pending)
        delete socket;
}

bool VSocketServer::acceptOne()
{
    if (m_fd < 0)
        return false;
    int fd;
    do {
        fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    m_pending.append(createSocket(fd));
    return true;
}

// Drains the whole queue, so the descriptor must be non-blocking or the last accept would hang.
void VSocketServer::onReadable()
{
    while (acceptOne())
        newConnection();
}

// Oldest first; the socket keeps its parent until the caller changes it.
VSocketDevice *VSocketServer::takeNext()
{
    if (m_pending.isEmpty())
        return nullptr;
    return m_pending.takeFirst();
}

bool VSocketServer::waitForNewConnection(int msecs, bool *timedOut)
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
    // Checked again because a slot may have taken the connection already; the result is then
    // false.
    return hasPendingConnections();
}
