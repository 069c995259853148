// The whole server over a document whose folder holds, in place of a script
// it imports, its folder's zeldir or a sibling document, what a checked-out
// repository may hold: a link to a device, a named pipe, a socket, a folder,
// a file over the read cap, a dangling link. The document's parse and the
// completion that reads the imports end at once, and the server still
// answers the next request.

#include "answertestsupport.h"
#include "zellsservertestsupport.h"

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;

namespace {

const char mainText[] = "import VyrBrisk\n"
                        "import \"lib.js\" as Lib\n"
                        "Item {\n"
                        "    Sibling {}\n"
                        "    property int x: Lib.\n"
                        "}\n";

// From `msecs` on, lets every reader stuck opening the named pipe at `path`
// (none when empty) go on, again and again until it goes: a server that
// blocks on the pipe then fails its row instead of hanging the test.
class PipeWatchdog
{
public:
    PipeWatchdog(const VString &path, int msecs)
        : m_thread([this, native = path.toStdString(), msecs] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (m_stop.wait_for(lock, std::chrono::milliseconds(msecs),
                                  [this] { return m_done; }))
                  return;
              m_fired = true;
              while (!m_stop.wait_for(lock, std::chrono::milliseconds(50),
                                      [this] { return m_done; })) {
                  const int fd = ::open(native.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0)
                      ::close(fd);
              }
          })
    {}
    ~PipeWatchdog() { stop(); }
    // Ends the watch; whether it had to free a reader.
    bool stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};

} // namespace

class TestZelLsHostileFiles : public VObject
{
    V_OBJECT(TestZelLsHostileFiles, VObject)

    void importedFiles_data()
    {
        VTest::addColumn<VString>("role");
        VTest::addColumn<VTest::HostileFile>("kind");
        for (const char *role : {"lib.js", "zeldir", "Sibling.zel"}) {
            for (const VTest::HostileFileRow &row : VTest::hostileFileRows())
                VTest::newRow((std::string(role) + ", " + row.name).c_str())
                    << VString::fromUtf8(role) << row.kind;
        }
    }

    void importedFiles()
    {
        VFETCH(VString, role);
        VFETCH(VTest::HostileFile, kind);
        VTemporaryDir dir;
        VVERIFY(dir.isValid());
        const VString hostile = dir.path() + u'/' + role;
        VVERIFY(VTest::makeHostileFile(kind, hostile));
        const VString mainPath = dir.path() + u"/Main.zel"_s;
        std::ofstream(mainPath.toStdString(), std::ios::binary) << mainText;
        const VByteArray uri = VUrl::fromLocalFile(mainPath).toEncoded();

        // Nothing may wait on the pipe: past 10 s the row fails.
        PipeWatchdog watchdog(kind == VTest::HostileFile::NamedPipe ? hostile : VString(), 10000);
        ServerRig rig;
        rig.initialize();
        rig.feed(didOpen(uri, 1, VByteArray(mainText).replace("\n", "\\n").replace("\"", "\\\"")));
        VVERIFY(rig.settle());
        const VByteArray position = "{\"textDocument\":{\"uri\":\"" + uri +
                                    "\"},\"position\":{\"line\":4,\"character\":24}}";
        const VByteArrayList completed =
            rig.feed(request("2", "textDocument/completion", position));
        VVERIFY(rig.settle());
        const Answer completion = answerTo(completed + rig.written.take(), "2");
        VVERIFY(completion.found);
        VCOMPARE(completion.error, VByteArray());
        // The next request is answered as well.
        const Answer symbols =
            answerTo(rig.feed(request("3", "textDocument/documentSymbol",
                                      "{\"textDocument\":{\"uri\":\"" + uri + "\"}}")),
                     "3");
        VVERIFY(symbols.found);
        VCOMPARE(symbols.error, VByteArray());
        VVERIFY(symbols.result.isArray());
        VVERIFY(!watchdog.stop());
    }

    V_META_BEGIN
    V_SLOT(importedFiles_data)
    V_SLOT(importedFiles)
    V_META_END
};

VTEST_MAIN(TestZelLsHostileFiles)
