/*
 * Turns numeric host text and a port into a socket address, and reads the port back from an open
 * socket. parseAddress makes no name lookup: other than "localhost" and the empty text, a host
 * name fails.
 */
#include "vyr/network/vnetworkaddress_p.h"

#include "vyr/core/vstring.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace VyrNetwork {

bool parseAddress(const VString &host, vuint16 port, int protocol, Address &out)
{
    // Cleared first, so a failed parse leaves length 0 instead of an earlier address.
    out = Address();
    VByteArray text = host.trimmed().toUtf8();
    if (text == "localhost" || text.isEmpty()) {
        if (protocol == 1)
            text = text.isEmpty() ? VByteArray("::") : VByteArray("::1");
        else
            text = text.isEmpty() ? VByteArray("0.0.0.0") : VByteArray("127.0.0.1");
    }
    // Brackets are dropped before parsing: "[::1]" becomes "::1", which fails as IPv4 and then
    // matches IPv6 unless protocol is 0.
    if (text.startsWith('[') && text.endsWith(']'))
        text = text.mid(1, text.size() - 2);
    if (protocol != 1) {
        sockaddr_in a{};
        if (::inet_pton(AF_INET, text.constData(), &a.sin_addr) == 1) {
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            std::memcpy(&out.storage, &a, sizeof a);
            // The length is that of the family's own structure, not of the larger storage around
            // it.
            out.length = sizeof a;
            return true;
        }
    }
    if (protocol != 0) {
        sockaddr_in6 a{};
        if (::inet_pton(AF_INET6, text.constData(), &a.sin6_addr) == 1) {
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(port);
            std::memcpy(&out.storage, &a, sizeof a);
            out.length = sizeof a;
            return true;
        }
    }
    return false;
}

// A closed descriptor, a failed query (such as the peer of an unconnected socket) and a family
// without ports all give 0.
vuint16 portOf(int fd, bool peer)
{
    if (fd < 0)
        return 0;
    sockaddr_storage s{};
    socklen_t len = sizeof s;
    const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr *>(&s), &len)
                       : ::getsockname(fd, reinterpret_cast<sockaddr *>(&s), &len);
    if (r < 0)
        return 0;
    if (s.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&s)->sin_port);
    if (s.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&s)->sin6_port);
    return 0;
}

} // namespace VyrNetwork
