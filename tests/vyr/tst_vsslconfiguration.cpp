// The TLS configuration's flags and its two fixed defaults, and the
// declarative wrappers: the option list they start with, the list they store
// as given, and the configuration they keep from construction.

#include "vyr/core/vcoreapplication.h"
#include "vyr/network/vsslconfiguration.h"
#include "vyr/network/vzelsslconfiguration.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

namespace {
using Options = VList<VSsl::SslOption>;

// The flags in ascending order. flagsOf looks for these alone and returns them in this order, so
// the expected lists below are written in ascending order too; a flag not listed here would go
// unnoticed in the tests.
constexpr VSsl::SslOption everyFlag[] = {
    VSsl::SslOptionFlag1,  VSsl::SslOptionFlag2,  VSsl::SslOptionFlag4,  VSsl::SslOptionFlag8,
    VSsl::SslOptionFlag16, VSsl::SslOptionFlag32, VSsl::SslOptionFlag64, VSsl::SslOptionFlag128,
};

// The flags set on a configuration, in ascending order.
Options flagsOf(const VSslConfiguration &configuration)
{
    // Asks for one flag after another, so the result is sorted and has no duplicates, in whatever
    // order the flags were set.
    Options options;
    for (VSsl::SslOption option : everyFlag) {
        if (configuration.testSslOption(option))
            options.append(option);
    }
    return options;
}

// The rows carry this kind rather than a wrapper; each test then builds a wrapper of its own with
// makeWrapper.
enum class Wrapper { Plain, Empty, Default, DefaultDtls };

// The default kinds are derived classes returned through a pointer to the base, so deleting them
// relies on the base having a virtual destructor. Plain and Empty differ in the constructor used:
// one takes no argument, the other a configuration without flags.
std::unique_ptr<VZelSslConfiguration> makeWrapper(Wrapper kind)
{
    switch (kind) {
    case Wrapper::Plain:
        return std::make_unique<VZelSslConfiguration>();
    case Wrapper::Empty:
        return std::make_unique<VZelSslConfiguration>(VSslConfiguration());
    case Wrapper::Default:
        return std::make_unique<VZelSslDefaultConfiguration>();
    case Wrapper::DefaultDtls:
        return std::make_unique<VZelSslDefaultDtlsConfiguration>();
    }
    // Reached just for a value outside the four enumerators, since each of those returns above.
    return nullptr;
}
} // namespace

class tst_VSslConfiguration : public VObject
{
    V_OBJECT(tst_VSslConfiguration, VObject)

private:
    void flags_data()
    {
        VTest::addColumn<Options>("on");
        VTest::addColumn<Options>("off");
        VTest::addColumn<Options>("expected");
        VTest::newRow("none") << Options() << Options() << Options();
        VTest::newRow("every flag")
            << Options(std::begin(everyFlag), std::end(everyFlag)) << Options()
            << Options(std::begin(everyFlag), std::end(everyFlag));
        // A flag is on or off and is not counted: set twice, it is reported once.
        VTest::newRow("set twice") << Options{VSsl::SslOptionFlag8, VSsl::SslOptionFlag8}
                                   << Options() << Options{VSsl::SslOptionFlag8};
        VTest::newRow("set then cleared")
            << Options{VSsl::SslOptionFlag2, VSsl::SslOptionFlag32, VSsl::SslOptionFlag128}
            << Options{VSsl::SslOptionFlag32}
            << Options{VSsl::SslOptionFlag2, VSsl::SslOptionFlag128};
        // Clearing flag 16, which was not set, must not switch it on or touch flag 1.
        VTest::newRow("clearing an unset flag")
            << Options{VSsl::SslOptionFlag1} << Options{VSsl::SslOptionFlag16}
            << Options{VSsl::SslOptionFlag1};
    }

    void flags()
    {
        VFETCH(Options, on);
        VFETCH(Options, off);
        VFETCH(Options, expected);
        VSslConfiguration configuration;
        // The flags are set first and cleared afterwards. The other way round, the row "set then
        // cleared" would end with flag 32 still on: {2, 32, 128} without {32} gives {2, 128}.
        for (VSsl::SslOption option : on)
            configuration.setSslOption(option, true);
        for (VSsl::SslOption option : off)
            configuration.setSslOption(option, false);
        VCOMPARE(flagsOf(configuration), expected);
        // A copy carries the same flags as the configuration it was made from.
        const VSslConfiguration copy = configuration;
        VCOMPARE(flagsOf(copy), expected);
    }

    // The defaults are fixed; neither holds exactly flags 4 and 128, the
    // list the declarative test sets on its wrappers.
    void defaults()
    {
        VCOMPARE(flagsOf(VSslConfiguration::defaultConfiguration()), Options{VSsl::SslOptionFlag4});
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // argument.
        VCOMPARE(flagsOf(VSslConfiguration::defaultDtlsConfiguration()),
                 (Options{VSsl::SslOptionFlag4, VSsl::SslOptionFlag64}));
    }

    void wrapperStartsFromItsConfiguration_data()
    {
        VTest::addColumn<Wrapper>("kind");
        VTest::addColumn<Options>("expected");
        VTest::newRow("default constructed") << Wrapper::Plain << Options();
        VTest::newRow("empty configuration") << Wrapper::Empty << Options();
        VTest::newRow("default") << Wrapper::Default << Options{VSsl::SslOptionFlag4};
        VTest::newRow("default DTLS")
            << Wrapper::DefaultDtls << Options{VSsl::SslOptionFlag4, VSsl::SslOptionFlag64};
    }

    void wrapperStartsFromItsConfiguration()
    {
        VFETCH(Wrapper, kind);
        VFETCH(Options, expected);
        const std::unique_ptr<VZelSslConfiguration> wrapper = makeWrapper(kind);
        // After construction the list and the configuration agree. They are read separately
        // because setSslOptions changes the one and not the other, as the next test shows.
        VCOMPARE(wrapper->sslOptions(), expected);
        VCOMPARE(flagsOf(wrapper->configuration()), expected);
    }

    // setSslOptions keeps order and duplicates; the configuration stays the
    // one taken at construction (the defect VYRBUG-137900, kept on purpose).
    void wrapperStoresListAsGiven_data()
    {
        VTest::addColumn<Wrapper>("kind");
        VTest::addColumn<Options>("options");
        // The flags expected on the wrapper's configuration after the call. They follow from the
        // kind of wrapper and not from the options column.
        VTest::addColumn<Options>("configuration");
        // The list becomes {4, 128}, while the configuration still holds {4, 64} from the DTLS
        // default.
        VTest::newRow("DTLS, 4 and 128")
            << Wrapper::DefaultDtls << Options{VSsl::SslOptionFlag4, VSsl::SslOptionFlag128}
            << Options{VSsl::SslOptionFlag4, VSsl::SslOptionFlag64};
        VTest::newRow("unsorted with duplicates")
            << Wrapper::Default
            << Options{VSsl::SslOptionFlag128, VSsl::SslOptionFlag1, VSsl::SslOptionFlag128}
            << Options{VSsl::SslOptionFlag4};
        // An empty list is stored as such; it does not bring the starting list back.
        VTest::newRow("emptied") << Wrapper::DefaultDtls << Options()
                                 << Options{VSsl::SslOptionFlag4, VSsl::SslOptionFlag64};
        // The configuration starts without flags and stays so, although the stored list now holds
        // flag 2.
        VTest::newRow("on an empty configuration")
            << Wrapper::Empty << Options{VSsl::SslOptionFlag2} << Options();
    }

    void wrapperStoresListAsGiven()
    {
        VFETCH(Wrapper, kind);
        VFETCH(Options, options);
        VFETCH(Options, configuration);
        const std::unique_ptr<VZelSslConfiguration> wrapper = makeWrapper(kind);
        wrapper->setSslOptions(options);
        // The lists are compared item by item, so 128, 1, 128 must come back in that order with
        // both copies of 128. Going through flagsOf here would hide a lost duplicate.
        VCOMPARE(wrapper->sslOptions(), options);
        VCOMPARE(flagsOf(wrapper->configuration()), configuration);
    }

    V_META_BEGIN
    V_SLOT(flags_data)
    V_SLOT(flags)
    V_SLOT(defaults)
    V_SLOT(wrapperStartsFromItsConfiguration_data)
    V_SLOT(wrapperStartsFromItsConfiguration)
    V_SLOT(wrapperStoresListAsGiven_data)
    V_SLOT(wrapperStoresListAsGiven)
    V_META_END
};

VTEST_MAIN(tst_VSslConfiguration)
