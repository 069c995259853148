// Destroying the language server while its update task parses and lints,
// and while lint retries are pending: the destructor stops the task and the
// retries before any member goes, so nothing reaches a destroyed module or
// server (the sanitizers see every access).

#include "zellsservertestsupport.h"

#include "vyr/core/velapsedtimer.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vthread.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <chrono>
#include <memory>
#include <thread>

using namespace Vyr::Literals;
using namespace ZellsServerTest;

namespace {

VByteArray didChangeText(int version, const VByteArray &text)
{
    return notification("textDocument/didChange",
                        "{\"textDocument\":{\"uri\":\"file:///teardown/Doc.zel\",\"version\":" +
                            VByteArray::number(version) + "},\"contentChanges\":[{\"text\":\"" +
                            text + "\"}]}");
}

} // namespace

class TestZellsTeardown : public VObject
{
    V_OBJECT(TestZellsTeardown, VObject)
public:
    void destroyWhileBusy();

    V_META_BEGIN
    V_SLOT(destroyWhileBusy)
    V_META_END
};

void TestZellsTeardown::destroyWhileBusy()
{
    const VByteArray good = "import VyrBrisk\\nItem {\\n    wildth: zzz\\n}\\n";
    const VByteArray bad = "import VyrBrisk\\nItem {\\n    width: \\n";
    for (int round = 0; round < 100; ++round) {
        auto rig = std::make_unique<ServerRig>();
        rig->initialize();
        // What the open wrote before feed() returned is handed back by it and
        // no longer in the wire: a lint quick enough publishes there.
        const VByteArrayList opened = rig->feed(didOpen("file:///teardown/Doc.zel", 1, good));
        // Every other round lets the first lint publish, so that the end
        // comes while the next parse or lint runs.
        if (round % 2 == 0) {
            const auto published = [&] {
                for (const VByteArray &body : opened) {
                    if (body.contains("publishDiagnostics"))
                        return true;
                }
                return rig->written.contains("publishDiagnostics");
            };
            VElapsedTimer timer;
            timer.start();
            while (!published() && timer.elapsed() < 10000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            VVERIFY(published());
        }
        // Alternately a failing parse (a retry is then scheduled) and a
        // valid one; the wait before the end moves through parse and lint.
        rig->feed(didChangeText(2, round % 4 < 2 ? bad : good));
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 13));
        if (round % 3 == 0)
            VCoreApplication::processEvents();
        rig.reset();
    }
}

VTEST_MAIN(TestZellsTeardown)
