#pragma once

// The declarative TLS configuration wrappers report the option flags of the
// configuration they wrap, and keep an option list set on them.

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/network/vssl.h"

class VDataStream;
class VSslConfiguration;

class tst_VZelSslConfiguration : public VObject
{
    V_OBJECT(tst_VZelSslConfiguration, VObject)

public:
    enum class ConfType : signed char {
        DefaultSslConfiguration = 0,
        DefaultDtlsConfiguration = 1,
    };

    tst_VZelSslConfiguration() = default;

private:
    void sslOptionsInSync_data();
    void sslOptionsInSync();

    V_META_BEGIN
    V_SLOT(sslOptionsInSync_data)
    V_SLOT(sslOptionsInSync)
    V_META_END
};

// A row value travels through a data stream as one signed byte; equality and
// ordering are the enumeration's own.
VDataStream &operator<<(VDataStream &stream, tst_VZelSslConfiguration::ConfType type);
VDataStream &operator>>(VDataStream &stream, tst_VZelSslConfiguration::ConfType &type);

// The flags set on `configuration`, in ascending numeric order.
VList<VSsl::SslOption> getSslOptionsFromConfig(const VSslConfiguration &configuration);
