#pragma once

// The declarative wrappers of a TLS configuration: a configuration taken at
// construction and an option list that starts as the flags set on it.
//
// Known defect, kept on purpose (VYRBUG-137900): setSslOptions() changes only
// the option list, and configuration() keeps returning the configuration taken
// at construction, so it does not show the options set on the wrapper.

#include "vyr/core/vlist.h"
#include "vyr/network/vsslconfiguration.h"

class VZelSslConfiguration
{
public:
    explicit VZelSslConfiguration(const VSslConfiguration &configuration = {});
    virtual ~VZelSslConfiguration();

    VList<VSsl::SslOption> sslOptions() const;
    // Stores the list as given (order and duplicates included).
    void setSslOptions(const VList<VSsl::SslOption> &options);

    // The configuration taken at construction (see VYRBUG-137900 above).
    VSslConfiguration configuration() const;

private:
    VSslConfiguration m_configuration;
    VList<VSsl::SslOption> m_sslOptions;
};

class VZelSslDefaultConfiguration : public VZelSslConfiguration
{
public:
    VZelSslDefaultConfiguration();
};

class VZelSslDefaultDtlsConfiguration : public VZelSslConfiguration
{
public:
    VZelSslDefaultDtlsConfiguration();
};
