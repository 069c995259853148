#pragma once

// Address helpers of the TCP socket and server (not part of the API).

#include "vyr/core/vglobal.h"

#include <sys/socket.h>

class VString;

namespace VyrNetwork {

struct Address
{
    sockaddr_storage storage{};
    unsigned length = 0;
};

// Numeric IPv4 or IPv6 text, "localhost" (the IPv4 loopback unless protocol
// asks for IPv6) or, for listening, an empty text (every IPv4 address).
// protocol: 0 IPv4, 1 IPv6, 2 any.
bool parseAddress(const VString &host, vuint16 port, int protocol, Address &out);
// The local (or peer) port of a socket; 0 when it has none.
vuint16 portOf(int fd, bool peer);

} // namespace VyrNetwork
