#pragma once

// zells_server_tests: one zells child for the whole run, driven over the
// protocol on its standard input and output; its standard error is passed
// on line by line.

#include "brisktestutils/vzeldatatest.h"

#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstring.h"

#include <memory>

class VTemporaryDir;

class DiagnosticsHandler
{
public:
    VList<VLspSpecification::PublishDiagnosticsParams> m_received;

    int numDiagnostics(const VByteArray &uri) const;
    bool contains(const VString &uri, int startLine, int startCharacter, int endLine,
                  int endCharacter) const;
};

class zells_server_tests : public VZelDataTest
{
    V_OBJECT(zells_server_tests, VZelDataTest)
public:
    zells_server_tests();
    ~zells_server_tests() override;

    void initTestCase() override;
    void didOpenTextDocument();
    void testWorkspace();
    void cleanupTestCase();

private:
    // Opens, as `uri`, the text of "default/Yyy.zel" with every "width"
    // misspelt "wildth"; false when the file cannot be read.
    bool openMisspelt(const VByteArray &uri, VByteArray *text = nullptr);

    VProcess m_server;
    VLanguageServerProtocol m_protocol;
    DiagnosticsHandler m_diagnosticsHandler;
    VString m_zellsPath;
    VList<VLspSpecification::RegistrationParams> m_registrations;
    // The child's home and configuration folders: no settings file of the
    // user's reaches the server.
    std::unique_ptr<VTemporaryDir> m_home;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(didOpenTextDocument)
    V_SLOT(testWorkspace)
    V_SLOT(cleanupTestCase)
    V_META_END
};
