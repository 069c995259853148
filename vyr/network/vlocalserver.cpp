#include "vyr/network/vlocalserver.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vsocketnotifier.h"
#include "vyr/network/vlocalsocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

VLocalServer::VLocalServer(VObject *parent) : VObject(parent) {}

VLocalServer::~VLocalServer()
{
    close();
}

VString VLocalServer::socketPath(const VString &name)
{
    if (name.contains(u'/'))
        return name;
    return VDir::tempPath() + u'/' + name;
}

bool VLocalServer::listen(const VString &name)
{
    if (isListening()) {
        m_errorString = VString("The server is listening already");
        return false;
    }
    const VString path = socketPath(name);
    const VByteArray bytes = path.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(bytes.size()) >= sizeof address.sun_path) {
        m_errorString = VString("The socket path is empty or too long: ") + path;
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        m_errorString = VString::fromUtf8(std::strerror(errno));
        return false;
    }
    // The file gets the socket's mode: owner only, before anyone can connect.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
        m_errorString = VString::fromUtf8(std::strerror(errno));
        ::close(fd);
        return false;
    }
    ::chmod(bytes.constData(), S_IRUSR | S_IWUSR);
    if (::listen(fd, 16) < 0) {
        m_errorString = VString::fromUtf8(std::strerror(errno));
        ::close(fd);
        ::unlink(bytes.constData());
        return false;
    }
    m_fd = fd;
    m_path = path;
    m_notifier = new VSocketNotifier(fd, VSocketNotifier::Read, this);
    VObject::connect(m_notifier, &VSocketNotifier::activated, this, [this] { onReadable(); });
    m_notifier->setEnabled(true);
    return true;
}

void VLocalServer::close()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        ::unlink(m_path.toUtf8().constData());
    }
    const VList<VLocalSocket *> pending = m_pending;
    m_pending.clear();
    for (VLocalSocket *socket : pending)
        delete socket;
}

bool VLocalServer::acceptOne()
{
    if (m_fd < 0)
        return false;
    int fd;
    do {
        fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    auto *socket = new VLocalSocket(this);
    socket->adopt(fd);
    m_pending.append(socket);
    return true;
}

void VLocalServer::onReadable()
{
    while (acceptOne())
        newConnection();
}

VLocalSocket *VLocalServer::nextPendingConnection()
{
    if (m_pending.isEmpty())
        return nullptr;
    return m_pending.takeFirst();
}

bool VLocalServer::waitForNewConnection(int msecs, bool *timedOut)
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
