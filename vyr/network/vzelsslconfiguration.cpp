/*
 * Keeps a TLS configuration next to a list of its set options. The constructor derives the list
 * from the configuration once; after that the two are independent. The two default classes only
 * choose which configuration is passed in.
 */
#include "vyr/network/vzelsslconfiguration.h"

namespace {
constexpr VSsl::SslOption allSslOptions[] = {
    VSsl::SslOptionFlag1,  VSsl::SslOptionFlag2,  VSsl::SslOptionFlag4,  VSsl::SslOptionFlag8,
    VSsl::SslOptionFlag16, VSsl::SslOptionFlag32, VSsl::SslOptionFlag64, VSsl::SslOptionFlag128,
};
} // namespace

VZelSslConfiguration::VZelSslConfiguration(const VSslConfiguration &configuration)
    : m_configuration(configuration)
{
    // The list follows the order of the table, not the order in which flags were set: a
    // configuration with flags 64 and 4 gives the list 4, 64. A flag missing from the table would
    // not be listed.
    for (VSsl::SslOption option : allSslOptions) {
        if (configuration.testSslOption(option))
            m_sslOptions.append(option);
    }
}

VZelSslConfiguration::~VZelSslConfiguration() = default;

VList<VSsl::SslOption> VZelSslConfiguration::sslOptions() const
{
    return m_sslOptions;
}

void VZelSslConfiguration::setSslOptions(const VList<VSsl::SslOption> &options)
{
    // VYRBUG-137900: the configuration is left as it was taken.
    m_sslOptions = options;
}

VSslConfiguration VZelSslConfiguration::configuration() const
{
    return m_configuration;
}

VZelSslDefaultConfiguration::VZelSslDefaultConfiguration()
    : VZelSslConfiguration(VSslConfiguration::defaultConfiguration())
{}

VZelSslDefaultDtlsConfiguration::VZelSslDefaultDtlsConfiguration()
    : VZelSslConfiguration(VSslConfiguration::defaultDtlsConfiguration())
{}
