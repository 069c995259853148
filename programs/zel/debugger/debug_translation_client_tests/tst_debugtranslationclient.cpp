/*
 * Talks to the translation service of a freshly started runtime and checks its replies. Before
 * each test function init() starts the process, connects, confirms the waiting message in its
 * output and switches the language. The test functions then each send one request packet and poll
 * the translation client until the reply shows up in its fields. Output is read in pieces, with
 * m_processOutputPosition marking how far earlier calls got.
 */
#include "tst_debugtranslationclient.h"

#include "debugclient/vpacket.h"
#include "debugclient/vzeldebugconnection.h"
#include "debugclient/vzeldebugtranslationclient.h"
#include "debugclient/vzelpreviewclient.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestwait.h"
#include "vyr/zel/vzeldebugconnector.h"

#include <algorithm>

namespace {

// How long the output may keep growing before it is taken as it stands: a
// program that prints without pause must not hold the test forever.
const int outputSettlingLimitMs = 2000;

} // namespace

debug_translation_client_tests::debug_translation_client_tests()
    : VZelDebugTest("data", DoNotFailOnWarnings)
{}

VList<VZelDebugClient *> debug_translation_client_tests::createClients()
{
    m_zelPreviewClient = new VZelPreviewClient(m_connection);
    m_debugTranslationClient = new VZelDebugTranslationClient(m_connection);
    // Called by connectTo() once m_connection exists. Only the translation client is returned, so
    // connectTo() waits for that one alone to be enabled, not for the preview client.
    return {m_debugTranslationClient.data()};
}

VString debug_translation_client_tests::getNewProcessOutput(int waitTime)
{
    // Nothing new since the last call: one wait gives the program time to print, and the caller
    // tries again.
    if (m_process->output().size() <= m_processOutputPosition) {
        VTest::vWait(waitTime);
        return VString();
    }
    vsizetype length = m_process->output().size();
    // Waits until the size stays the same for one interval, which makes it less likely that a
    // message is cut in two between calls.
    for (int waited = 0; waited < outputSettlingLimitMs; waited += waitTime) {
        VTest::vWait(waitTime);
        const vsizetype now = m_process->output().size();
        if (now == length)
            break;
        length = now;
    }
    const VString output = m_process->output();
    // With position 100 and a settled length of 160, count is 60 and the result is the 60
    // characters from 100 on. The next call starts at 160.
    const vsizetype count = std::min<vsizetype>(length - m_processOutputPosition, output.size());
    const VString result = output.mid(std::max<vsizetype>(0, length - count), count);
    if (m_echoProcessOutput)
        vDebug().noquote().nospace() << "Client: " << length << "\n" << result << "END - Client";
    m_processOutputPosition = length;
    return result;
}

bool debug_translation_client_tests::verifyCurrentProcessOutputContains(const VString &text)
{
    // Each attempt consumes the output it reads, so text passed over here is not found by a later
    // call.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (getNewProcessOutput(10).contains(text))
            return true;
    }
    return false;
}

void debug_translation_client_tests::initDebugTranslationConnection()
{
    // Each test function has a new process, whose output starts from nothing.
    m_processOutputPosition = 0;
    const ConnectResult result =
        connectTo(VLibraryInfo::path(VLibraryInfo::BinariesPath) + VString("/zel"),
                  VZelDebugTranslationService::s_key, testFile("typeTest.zel"), true);
    // A failed check returns only from this helper, which is why init() asks for the failure
    // afterwards.
    VCOMPARE(result, ConnectSuccess);
    VVERIFY2(verifyCurrentProcessOutputContains(VString("ZEL Debugger: Waiting for connection")),
             "ZEL Debugger connection not established.");
}

void debug_translation_client_tests::init()
{
    VZelDataTest::initTestCase();
    VZelDataTest::init();
    initDebugTranslationConnection();
    // A failed connection has failed the run already and may have left no
    // translation client: nothing is sent through it then.
    if (VTest::currentTestFailed())
        return;
    if (!m_debugTranslationClient)
        VFAIL("No translation client: the debug connection was not established.");

    VPacket packet(VZelDebugConnector::s_dataStreamVersion);
    // The service reads the fields in this order: message type, folder URL, language code.
    packet << vint32(VZelDebugTranslation::ChangeLanguage) << dataDirectoryUrl() << VString("ru");
    m_debugTranslationClient->sendMessage(packet.data());
    VTRY_VERIFY(m_debugTranslationClient->languageChanged);
}

void debug_translation_client_tests::translationIssues()
{
    VPacket packet(VZelDebugConnector::s_dataStreamVersion);
    packet << vint32(VZelDebugTranslation::TranslationIssuesRequest);
    m_debugTranslationClient->sendMessage(packet.data());
    // The reply arrives through the event loop, so the result is polled for, not read at once.
    VTRY_VERIFY(m_debugTranslationClient->translationIssues.size() > 0);
}

void debug_translation_client_tests::translatableTextOccurrences()
{
    VPacket packet(VZelDebugConnector::s_dataStreamVersion);
    packet << vint32(VZelDebugTranslation::TranslatableTextOccurrencesRequest);
    m_debugTranslationClient->sendMessage(packet.data());
    // The expected 5 depends on the contents of typeTest.zel and must change with that document.
    VTRY_COMPARE(m_debugTranslationClient->zelElements.size(), 5);
}
