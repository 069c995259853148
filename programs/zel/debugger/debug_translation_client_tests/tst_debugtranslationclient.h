#pragma once

// debug_translation_client_tests: drives the runtime zel over the debug
// protocol. For every test function it starts the runtime on typeTest.zel
// restricted to the translation service and blocked until the debugger
// connects, switches the language to Russian and asks the translation
// service for its issues or its translatable texts.

#include "debugutil.h"
#include "vyr/core/vpointer.h"
#include "vyr/test/vtest.h"

class VZelDebugTranslationClient;
class VZelPreviewClient;

class debug_translation_client_tests : public VZelDebugTest
{
    V_OBJECT(debug_translation_client_tests, VZelDebugTest)
public:
    debug_translation_client_tests();

protected:
    VList<VZelDebugClient *> createClients() override;

private:
    V_TEST_HELPER void initDebugTranslationConnection();
    VString getNewProcessOutput(int waitTime = 10);
    bool verifyCurrentProcessOutputContains(const VString &text);

    void init() override;
    void translationIssues();
    void translatableTextOccurrences();

    VPointer<VZelDebugTranslationClient> m_debugTranslationClient;
    VPointer<VZelPreviewClient> m_zelPreviewClient;
    vint64 m_processOutputPosition = 0;
    bool m_echoProcessOutput = true;

    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(translationIssues)
    V_SLOT(translatableTextOccurrences)
    V_META_END
};
