#pragma once

// Flags of a TLS configuration. No TLS library is linked and no handshake is
// ever made: a configuration only stores which flags are set.

namespace VSsl {

enum SslOption {
    SslOptionFlag1 = 0x01,
    SslOptionFlag2 = 0x02,
    SslOptionFlag4 = 0x04,
    SslOptionFlag8 = 0x08,
    SslOptionFlag16 = 0x10,
    SslOptionFlag32 = 0x20,
    SslOptionFlag64 = 0x40,
    SslOptionFlag128 = 0x80,
};

} // namespace VSsl
