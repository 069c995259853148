#pragma once

// VSslConfiguration: a copyable set of TLS option flags. Certificates, ciphers
// and protocol versions are not kept: nothing here makes a connection.
//
// The two defaults are fixed:
//   defaultConfiguration()      flag 4
//   defaultDtlsConfiguration()  flags 4 and 64

#include "vyr/network/vssl.h"

class VSslConfiguration
{
public:
    VSslConfiguration() = default;

    bool testSslOption(VSsl::SslOption option) const;
    void setSslOption(VSsl::SslOption option, bool on);

    static VSslConfiguration defaultConfiguration();
    static VSslConfiguration defaultDtlsConfiguration();

    friend bool operator==(const VSslConfiguration &, const VSslConfiguration &) = default;

private:
    unsigned m_options = 0;
};
