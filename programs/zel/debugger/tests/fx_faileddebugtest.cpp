// A debugger test whose client list holds a null entry and whose one test
// function therefore fails; tst_vzeldebugprocess reads the failure dump that
// cleanup() writes.

#include "debugutil.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/test/vtest.h"

class fx_FailedDebugTest : public VZelDebugTest
{
    V_OBJECT(fx_FailedDebugTest, VZelDebugTest)
public:
    fx_FailedDebugTest() : VZelDebugTest("data") {}
    VList<VZelDebugClient *> createClients() override { return {nullptr}; }

private:
    void connectWithNullClient()
    {
        const ConnectResult result =
            connectTo(VCoreApplication::applicationDirPath() + VString("/fx_debuggee"), VString(),
                      VString("announce:ZEL Debugger: Waiting for connection on port 1\\n"), false);
        VCOMPARE(int(result), int(ConnectSuccess));
    }

    V_META_BEGIN
    V_SLOT(connectWithNullClient)
    V_META_END
};

#include "vyr/test/vtestappmain.h"
#define VYR_MAIN_SOURCE_FILE VYR_TEST_SOURCE_DIR "/fx_faileddebugtest.cpp"
#define VYR_MAIN_BUILD_DIR VYR_TEST_BUILD_DIR
VTEST_APP_MAIN(fx_FailedDebugTest)
