/*
 * Builds a TLS or DTLS configuration wrapper for each data row and compares its option list with
 * the flags read back from the configuration it returns, before and after a list is set on it.
 * Lists that are read back are sorted first, because the comparison is of lists and would
 * otherwise depend on the order of their elements. The stream operators carry a row's enumeration
 * value as one byte.
 */
#include "tst_vzelsslconfiguration.h"

#include "vyr/network/vdatastream.h"
#include "vyr/network/vsslconfiguration.h"
#include "vyr/network/vzelsslconfiguration.h"
#include "vyr/test/vtest.h"

#include <algorithm>
#include <memory>

namespace {
// getSslOptionsFromConfig asks about these flags only, so an option that is not in this table
// would be absent from its result.
constexpr VSsl::SslOption sslOptionFlags[] = {
    VSsl::SslOptionFlag1,  VSsl::SslOptionFlag2,  VSsl::SslOptionFlag4,  VSsl::SslOptionFlag8,
    VSsl::SslOptionFlag16, VSsl::SslOptionFlag32, VSsl::SslOptionFlag64, VSsl::SslOptionFlag128,
};

// Takes the list by value, so sorting leaves the caller's list in its own order.
VList<VSsl::SslOption> sortedOptions(VList<VSsl::SslOption> options)
{
    std::sort(options.begin(), options.end());
    return options;
}
} // namespace

VDataStream &operator<<(VDataStream &stream, tst_VZelSslConfiguration::ConfType type)
{
    return stream << vint8(type);
}

VDataStream &operator>>(VDataStream &stream, tst_VZelSslConfiguration::ConfType &type)
{
    // Reads the same width that operator<< writes; a stored 1 comes back as
    // DefaultDtlsConfiguration.
    vint8 value = 0;
    stream >> value;
    type = tst_VZelSslConfiguration::ConfType(value);
    return stream;
}

VList<VSsl::SslOption> getSslOptionsFromConfig(const VSslConfiguration &configuration)
{
    VList<VSsl::SslOption> options;
    for (VSsl::SslOption option : sslOptionFlags) {
        if (configuration.testSslOption(option))
            options.append(option);
    }
    return sortedOptions(options);
}

void tst_VZelSslConfiguration::sslOptionsInSync_data()
{
    VTest::addColumn<ConfType>("type");
    VTest::newRow("DefaultSslConfiguration") << ConfType::DefaultSslConfiguration;
    VTest::newRow("DefaultDtlsConfiguration") << ConfType::DefaultDtlsConfiguration;
}

void tst_VZelSslConfiguration::sslOptionsInSync()
{
    VFETCH(ConfType, type);

    std::unique_ptr<VZelSslConfiguration> wrapper;
    if (type == ConfType::DefaultSslConfiguration)
        wrapper = std::make_unique<VZelSslDefaultConfiguration>();
    else
        wrapper = std::make_unique<VZelSslDefaultDtlsConfiguration>();

    VCOMPARE(sortedOptions(wrapper->sslOptions()),
             getSslOptionsFromConfig(wrapper->configuration()));

    // Written in ascending order because it is compared unsorted with lists that went through
    // sortedOptions.
    const VList<VSsl::SslOption> newOptions = {VSsl::SslOptionFlag4, VSsl::SslOptionFlag128};
    wrapper->setSslOptions(newOptions);
    VCOMPARE(sortedOptions(wrapper->sslOptions()), newOptions);

    // The configuration taken from the wrapper does not show the options set
    // on it.
    VEXPECT_FAIL("", "VYRBUG-137900", Continue);
    VCOMPARE(getSslOptionsFromConfig(wrapper->configuration()), newOptions);
}
