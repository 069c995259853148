// zelparse on what a checked-out folder may hold in place of a file: each is
// reported with its reason at once, the readable files are still parsed.

#include "toolrun.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"

#include <fstream>

using namespace Vyr::StringLiterals;

class TestZelParseTool : public VObject
{
    V_OBJECT(TestZelParseTool, VObject)

    void hostileFiles_data() { VTest::addHostileFileRows(); }

    void hostileFiles()
    {
        VFETCH(VTest::HostileFile, kind);
        VFETCH(VString, reason);
        VTemporaryDir dir;
        VVERIFY(dir.isValid());
        const VString hostile = dir.path() + u"/hostile.js"_s;
        const VString good = dir.path() + u"/good.js"_s;
        std::ofstream(good.toStdString()) << "var a = 1;\n";
        VVERIFY(VTest::makeHostileFile(kind, hostile));
        const ToolRun run = runTool("zelparse", {hostile, good}, 10000);
        VVERIFY(run.finished);
        VCOMPARE(run.exitCode, 1);
        VCOMPARE(VString::fromUtf8(run.err),
                 hostile + u": error: cannot open file: "_s + reason + u'\n');
    }

    V_META_BEGIN
    V_SLOT(hostileFiles_data)
    V_SLOT(hostileFiles)
    V_META_END
};

VTEST_MAIN(TestZelParseTool)
