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

#include <fcntl.h>
#include <fstream>
#include <string>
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

// Lets a reader stuck opening the pipe go on, so that a failing row ends.
void freePipe(const VString &path)
{
    const int fd = ::open(path.toStdString().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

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

        ServerRig rig;
        rig.initialize();
        rig.feed(didOpen(uri, 1, VByteArray(mainText).replace("\n", "\\n").replace("\"", "\\\"")));
        const bool parsed = rig.settle();
        if (!parsed)
            freePipe(hostile);
        VVERIFY(parsed);
        const VByteArray position = "{\"textDocument\":{\"uri\":\"" + uri +
                                    "\"},\"position\":{\"line\":4,\"character\":24}}";
        const VByteArrayList completed =
            rig.feed(request("2", "textDocument/completion", position));
        const bool settled = rig.settle();
        if (!settled)
            freePipe(hostile);
        VVERIFY(settled);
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
    }

    V_META_BEGIN
    V_SLOT(importedFiles_data)
    V_SLOT(importedFiles)
    V_META_END
};

VTEST_MAIN(TestZelLsHostileFiles)
