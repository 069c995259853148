/*
 * Listens on a Unix domain stream socket bound to a file with owner-only permissions. listen()
 * creates, binds and starts the socket in that order, undoes the earlier steps when a later one
 * fails, and hands the descriptor to the base class only at the end. The path is kept so that
 * close() can remove the file.
 */
#include "vyr/network/vlocalserver.h"

#include "vyr/core/vdir.h"
#include "vyr/network/vlocalsocket.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

VLocalServer::VLocalServer(VObject *parent) : VSocketServer(parent) {}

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
        setErrorString(VString("The server is listening already"));
        return false;
    }
    const VString path = socketPath(name);
    const VByteArray bytes = path.toUtf8();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison leaves room for the terminating zero: where sun_path has 108 bytes, a path of
    // 107 still fits. The name is tested rather than the path, which is not empty even for an
    // empty name.
    if (name.isEmpty() || size_t(bytes.size()) >= sizeof address.sun_path) {
        setErrorString(VString("The socket path is empty or too long: ") + path);
        return false;
    }
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setErrorString(VString::fromUtf8(std::strerror(errno)));
        return false;
    }
    // The file gets the socket's mode: owner only, before anyone can connect.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // bind() creates the file and fails if the path already exists. This branch therefore leaves
    // the file alone, as another server may own it.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0) {
        // errno is read before ::close(), which may overwrite it.
        setErrorString(VString::fromUtf8(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    ::chmod(bytes.constData(), S_IRUSR | S_IWUSR);
    // The file is this server's own by now, so a failure here removes it as well.
    if (::listen(fd, 16) < 0) {
        setErrorString(VString::fromUtf8(std::strerror(errno)));
        ::close(fd);
        ::unlink(bytes.constData());
        return false;
    }
    m_path = path;
    startListening(fd);
    return true;
}

void VLocalServer::close()
{
    // Closing a descriptor does not delete the socket file. The test must precede stopListening(),
    // and it keeps a repeated close() from deleting a file that someone else has since created at
    // that path.
    if (isListening())
        ::unlink(m_path.toUtf8().constData());
    stopListening();
}

VLocalSocket *VLocalServer::nextPendingConnection()
{
    // The cast relies on createSocket() making nothing but VLocalSocket objects.
    return static_cast<VLocalSocket *>(takeNext());
}

VSocketDevice *VLocalServer::createSocket(int fd)
{
    auto *socket = new VLocalSocket(this);
    socket->adopt(fd);
    return socket;
}
