/*
 * Stores TLS options as bits of one number and builds the two default configurations.
 */
#include "vyr/network/vsslconfiguration.h"

bool VSslConfiguration::testSslOption(VSsl::SslOption option) const
{
    // True only if every bit of the option is set.
    return (m_options & unsigned(option)) == unsigned(option);
}

void VSslConfiguration::setSslOption(VSsl::SslOption option, bool on)
{
    if (on)
        m_options |= unsigned(option);
    else
        m_options &= ~unsigned(option);
}

VSslConfiguration VSslConfiguration::defaultConfiguration()
{
    VSslConfiguration configuration;
    configuration.setSslOption(VSsl::SslOptionFlag4, true);
    return configuration;
}

VSslConfiguration VSslConfiguration::defaultDtlsConfiguration()
{
    VSslConfiguration configuration;
    configuration.setSslOption(VSsl::SslOptionFlag4, true);
    // Flags 0x04 and 0x40 together add 0x44.
    configuration.setSslOption(VSsl::SslOptionFlag64, true);
    return configuration;
}
