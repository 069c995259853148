// zelimportscanner on bad input: command lines it refuses, files and folders
// it cannot read, links that lead back into a scanned folder, and paths that
// need escaping in JSON.

#include "toolrun.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vyr::StringLiterals;

namespace {

ToolRun scan(const VStringList &arguments)
{
    return runTool("zelimportscanner", arguments);
}

void writeFile(const VString &path, const char *text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

} // namespace

class TestZelImportScannerTool : public VObject
{
    V_OBJECT(TestZelImportScannerTool, VObject)

public:
    void badCommandLines_data();
    void badCommandLines();
    void help_data();
    void help();
    void unreadableInput();
    void hostileFiles_data();
    void hostileFiles();
    void linkCyclesEnd();
    void pathsNeedingEscapes();

    V_META_BEGIN
    V_SLOT(badCommandLines_data)
    V_SLOT(badCommandLines)
    V_SLOT(help_data)
    V_SLOT(help)
    V_SLOT(unreadableInput)
    V_SLOT(hostileFiles_data)
    V_SLOT(hostileFiles)
    V_SLOT(linkCyclesEnd)
    V_SLOT(pathsNeedingEscapes)
    V_META_END
};

void TestZelImportScannerTool::badCommandLines_data()
{
    VTest::addColumn<VStringList>("arguments");

    VTest::newRow("nothing") << VStringList();
    VTest::newRow("no files after -zelFiles") << VStringList{u"-zelFiles"_s};
    VTest::newRow("-rootPath without folder") << VStringList{u"-rootPath"_s};
    VTest::newRow("both modes") << VStringList{u"-zelFiles"_s, u"a.zel"_s, u"-rootPath"_s, u"."_s};
    VTest::newRow("two root paths") << VStringList{u"-rootPath"_s, u"."_s, u"-rootPath"_s, u"."_s};
    VTest::newRow("unknown option") << VStringList{u"-zelFiles"_s, u"a.zel"_s, u"-verbose"_s};
    VTest::newRow("stray path") << VStringList{u"a.zel"_s};
}

// A bad command line prints nothing on standard output, says why on
// standard error and exits with 2.
void TestZelImportScannerTool::badCommandLines()
{
    VFETCH(VStringList, arguments);
    const ToolRun run = scan(arguments);
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 2);
    VVERIFY(run.out.isEmpty());
    VVERIFY(run.err.startsWith("zelimportscanner: "));
}

void TestZelImportScannerTool::help_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::newRow("--help") << VStringList{u"--help"_s};
    VTest::newRow("-help") << VStringList{u"-help"_s};
    VTest::newRow("-h") << VStringList{u"-h"_s};
    VTest::newRow("among files") << VStringList{u"-zelFiles"_s, u"a.zel"_s, u"-h"_s};
}

// Help goes to standard output with every option, exit code 0, and nothing
// is scanned.
void TestZelImportScannerTool::help()
{
    VFETCH(VStringList, arguments);
    const ToolRun run = scan(arguments);
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 0);
    VVERIFY2(run.err.isEmpty(), run.err.constData());
    VVERIFY2(run.out.startsWith("usage: zelimportscanner "), run.out.constData());
    const VByteArray options = run.out.mid(run.out.indexOf("\nOptions:\n"));
    for (const char *option : {"-zelFiles <file>...", "-rootPath <folder>",
                               "-importPath <folder>...", "-add-version", "-h, -help, --help"})
        VVERIFY2(options.contains(VByteArray("\n  ") + option), option);
}

// Files that cannot be read or parsed are reported one line each, exit code
// 1; the imports of the readable files are still printed.
void TestZelImportScannerTool::unreadableInput()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString good = dir.path() + u"/Good.zel"_s;
    const VString broken = dir.path() + u"/Broken.zel"_s;
    const VString missing = dir.path() + u"/Missing.zel"_s;
    writeFile(good, "import VyrZel\nVyrObject {}\n");
    writeFile(broken, "import VyrZel\nVyrObject {\n");

    const ToolRun run = scan({u"-zelFiles"_s, missing, broken, good, dir.path()});
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 1);
    const VStringList problems = VString::fromUtf8(run.err).split(u'\n', Vyr::SkipEmptyParts);
    VCOMPARE(problems.size(), 3);
    VCOMPARE(problems.at(0), u"Cannot read "_s + missing + u": No such file or directory"_s);
    VVERIFY(problems.at(1).startsWith(broken + u":3:"_s));
    VCOMPARE(problems.at(2), u"Cannot read "_s + dir.path() + u": Not a regular file"_s);
    const VJsonDocument output = VJsonDocument::fromJson(run.out);
    VVERIFY(output.isArray());
    VCOMPARE(output.array().size(), 1);
    VCOMPARE(output.array().at(0).toObject().value(u"name"_s).toString(), u"VyrZel"_s);

    // A folder that cannot be listed (when permissions are enforced here).
    const VString locked = dir.path() + u"/locked"_s;
    VVERIFY(VDir().mkpath(locked));
    writeFile(locked + u"/Inside.zel"_s, "import VyrBrisk\nItem {}\n");
    ::chmod(locked.toLocal8Bit().constData(), 0);
    const bool enforced = ::access(locked.toLocal8Bit().constData(), R_OK) != 0;
    const ToolRun lockedRun = scan({u"-rootPath"_s, dir.path()});
    ::chmod(locked.toLocal8Bit().constData(), 0755);
    VVERIFY(lockedRun.finished);
    if (enforced) {
        VCOMPARE(lockedRun.exitCode, 1);
        VVERIFY(lockedRun.err.contains("Cannot read the folder"));
    }
    VVERIFY(VJsonDocument::fromJson(lockedRun.out).isArray());
}

void TestZelImportScannerTool::hostileFiles_data()
{
    // A file named on the command line, or found by the walk of a folder.
    VTest::addColumn<bool>("walk");
    VTest::addColumn<VTest::HostileFile>("kind");
    VTest::addColumn<VString>("reason");
    for (const bool walk : {false, true}) {
        for (const VTest::HostileFileRow &row : VTest::hostileFileRows()) {
            // The walk goes into a folder of that name instead.
            if (walk && row.kind == VTest::HostileFile::Folder)
                continue;
            VTest::newRow((std::string(walk ? "-rootPath, " : "-zelFiles, ") + row.name).c_str())
                << walk << row.kind << VString::fromUtf8(row.reason);
        }
    }
}

// Each is reported with its reason, at once, and the readable files are
// still scanned.
void TestZelImportScannerTool::hostileFiles()
{
    VFETCH(bool, walk);
    VFETCH(VTest::HostileFile, kind);
    VFETCH(VString, reason);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString hostile = dir.path() + u"/Hostile.zel"_s;
    const VString good = dir.path() + u"/Good.zel"_s;
    writeFile(good, "import VyrZel\nVyrObject {}\n");
    VVERIFY(VTest::makeHostileFile(kind, hostile));
    const ToolRun run = walk ? runTool("zelimportscanner", {u"-rootPath"_s, dir.path()}, 10000)
                             : runTool("zelimportscanner", {u"-zelFiles"_s, hostile, good}, 10000);
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 1);
    VCOMPARE(VString::fromUtf8(run.err).split(u'\n', Vyr::SkipEmptyParts),
             VStringList{u"Cannot read "_s + hostile + u": "_s + reason});
    const VJsonDocument output = VJsonDocument::fromJson(run.out);
    VCOMPARE(output.array().size(), 1);
    VCOMPARE(output.array().at(0).toObject().value(u"name"_s).toString(), u"VyrZel"_s);
}

// A link back to a folder above ends the walk; each file is read once.
void TestZelImportScannerTool::linkCyclesEnd()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString inner = dir.path() + u"/a/b"_s;
    VVERIFY(VDir().mkpath(inner));
    writeFile(inner + u"/Deep.zel"_s, "import \"../..\" as Top\nItem {}\n");
    std::filesystem::create_directory_symlink(dir.path().toStdString(),
                                              (inner + u"/up"_s).toStdString());
    std::filesystem::create_directory_symlink((dir.path() + u"/a"_s).toStdString(),
                                              (dir.path() + u"/a/b/again"_s).toStdString());

    const ToolRun run = scan({u"-rootPath"_s, dir.path()});
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 0);
    VVERIFY(run.err.isEmpty());
    const VJsonArray entries = VJsonDocument::fromJson(run.out).array();
    VCOMPARE(entries.size(), 1);
    VCOMPARE(entries.at(0).toObject().value(u"path"_s).toString(), dir.path());
}

// Quotes, backslashes and control characters in paths give valid JSON that
// reads back as the same text.
void TestZelImportScannerTool::pathsNeedingEscapes()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString folder = dir.path() + u"/odd \"name\" \\ with\ttab"_s;
    VVERIFY(VDir().mkpath(folder));
    const VString document = folder + u"/Doc.zel"_s;
    writeFile(document, "import \"sub\\\\dir\\\"x\" as Q\nItem {}\n");

    const ToolRun run = scan({u"-zelFiles"_s, document});
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 0);
    VJsonParseError error;
    const VJsonDocument output = VJsonDocument::fromJson(run.out, &error);
    VCOMPARE(error.error, VJsonParseError::NoError);
    const VJsonObject entry = output.array().at(0).toObject();
    VCOMPARE(entry.value(u"as"_s).toString(), u"Q"_s);
    VCOMPARE(entry.value(u"path"_s).toString(), folder + u"/sub\\dir\"x"_s);
}

VTEST_MAIN(TestZelImportScannerTool)
