#pragma once

// zells_cli_tests: one zells child per row, started with the row's
// arguments and environment; its messages on standard error (whole lines)
// and the messages of the diagnostics it publishes are checked; a second
// table checks which logging levels reach standard error under which rules.

#include "brisktestutils/vzeldatatest.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vprocess.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"

#include <memory>
#include <optional>
#include <utility>

class VProcessEnvironment;

class VTemporaryDir;

using Environment = VList<std::pair<VString, VString>>;
struct ExpectedMessages : VStringList
{
    using VStringList::VStringList;
};
struct UnexpectedMessages : VStringList
{
    using VStringList::VStringList;
};
struct ExpectedDiagnostics : VStringList
{
    using VStringList::VStringList;
};
struct UnexpectedDiagnostics : VStringList
{
    using VStringList::VStringList;
};

class zells_cli_tests : public VZelDataTest
{
    V_OBJECT(zells_cli_tests, VZelDataTest)
public:
    zells_cli_tests();
    ~zells_cli_tests() override;

    void initTestCase() override;
    void cleanup();
    void warnings_data();
    void warnings();
    void debugLines_data();
    void debugLines();
    void cancellation_data();
    void cancellation();
    void endingSignals_data();
    void endingSignals();
    void clientGone();
    void closeAndReopen();

private:
    // Stops the server when the row ends, however it ends.
    class ServerGuard
    {
    public:
        explicit ServerGuard(zells_cli_tests *test) : m_test(test) {}
        ~ServerGuard() { m_test->stopServerImpl(); }
        ServerGuard(const ServerGuard &) = delete;
        ServerGuard &operator=(const ServerGuard &) = delete;

    private:
        zells_cli_tests *m_test;
    };

    V_TEST_HELPER void startServerImpl();
    std::unique_ptr<ServerGuard> startServerRAII();
    V_TEST_HELPER void stopServerImpl();
    // The system's environment with the child's own home and configuration
    // folders: no settings file of the user's reaches the server.
    VProcessEnvironment isolatedEnvironment() const;

    VProcess m_server;
    // The signal a row ends the server with; 0: the server ends normally.
    int m_endingSignal = 0;
    VString m_zellsPath;
    std::unique_ptr<VLanguageServerProtocol> m_protocol;
    // While set, what the protocol writes is kept here instead of going to
    // the child, so that several messages reach it in one write.
    std::optional<VByteArray> m_heldOutput;
    // The child's home and configuration folders: no settings file of the
    // user's reaches the server.
    std::unique_ptr<VTemporaryDir> m_home;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(cleanup)
    V_SLOT(warnings_data)
    V_SLOT(warnings)
    V_SLOT(debugLines_data)
    V_SLOT(debugLines)
    V_SLOT(cancellation_data)
    V_SLOT(cancellation)
    V_SLOT(endingSignals_data)
    V_SLOT(endingSignals)
    V_SLOT(clientGone)
    V_SLOT(closeAndReopen)
    V_META_END
};
