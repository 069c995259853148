// zeltc's command line, inputs and outputs: refused command lines, missing
// and malformed inputs, exit codes, the generated files with and without the
// export options, and outputs that cannot be written.

#include "toolrun.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"

#include <fstream>

using namespace Vyr::StringLiterals;

namespace {

struct Run
{
    bool finished = false;
    int exitCode = -1;
    VString err;
    VByteArray out;
};

Run zeltc(const VStringList &arguments)
{
    const ToolRun run = runTool("zeltc", arguments);
    return {run.finished, run.exitCode, VString::fromUtf8(run.err), run.out};
}

void writeFile(const VString &path, const char *text)
{
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

VString readFile(const VString &path)
{
    VFile file(path);
    return file.open(VIODevice::ReadOnly) ? VString::fromUtf8(file.readAll()) : VString();
}

} // namespace

class TestZeltc : public VObject
{
    V_OBJECT(TestZeltc, VObject)

public:
    void badCommandLines_data();
    void badCommandLines();
    void help_data();
    void help();
    void refusedInputs_data();
    void refusedInputs();
    void hostileInputs_data();
    void hostileInputs();
    void generatedFiles_data();
    void generatedFiles();
    void requiredProperties_data();
    void requiredProperties();
    void unwritableOutput();

    V_META_BEGIN
    V_SLOT(badCommandLines_data)
    V_SLOT(badCommandLines)
    V_SLOT(help_data)
    V_SLOT(help)
    V_SLOT(refusedInputs_data)
    V_SLOT(refusedInputs)
    V_SLOT(hostileInputs_data)
    V_SLOT(hostileInputs)
    V_SLOT(generatedFiles_data)
    V_SLOT(generatedFiles)
    V_SLOT(requiredProperties_data)
    V_SLOT(requiredProperties)
    V_SLOT(unwritableOutput)
    V_META_END
};

void TestZeltc::badCommandLines_data()
{
    VTest::addColumn<VStringList>("arguments");

    VTest::newRow("nothing") << VStringList();
    VTest::newRow("no document") << VStringList{u"--module"_s, u"M"_s};
    VTest::newRow("two documents") << VStringList{u"A.zel"_s, u"B.zel"_s};
    VTest::newRow("option without value") << VStringList{u"A.zel"_s, u"--header"_s};
    VTest::newRow("unknown option") << VStringList{u"A.zel"_s, u"--optimize"_s};
}

void TestZeltc::badCommandLines()
{
    VFETCH(VStringList, arguments);
    const Run run = zeltc(arguments);
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 2);
    VVERIFY(run.err.startsWith(u"zeltc: "_s));
    VVERIFY(!run.err.contains(u"Error:"_s));
}

void TestZeltc::help_data()
{
    VTest::addColumn<VStringList>("arguments");
    VTest::newRow("--help") << VStringList{u"--help"_s};
    VTest::newRow("-h") << VStringList{u"-h"_s};
    // Asked for among other arguments, the help is all that is done.
    VTest::newRow("after a document") << VStringList{u"A.zel"_s, u"--help"_s};
}

// Help goes to standard output with every option, exit code 0; no document
// named "-h" is looked for.
void TestZeltc::help()
{
    VFETCH(VStringList, arguments);
    const Run run = zeltc(arguments);
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 0);
    VVERIFY2(run.err.isEmpty(), run.err.toLocal8Bit().constData());
    const VString out = VString::fromUtf8(run.out);
    VVERIFY2(out.startsWith(u"usage: zeltc "_s), run.out.constData());
    const VString options = out.mid(out.indexOf(u"\nOptions:\n"_s));
    for (const char *option :
         {"--resource <file.vrc>", "--header <file>", "--impl <file>", "--module <name>",
          "--export <macro>", "--exportInclude <header>", "-h, --help"})
        VVERIFY2(options.contains(u"\n  "_s + VString::fromLatin1(option)), option);
}

void TestZeltc::refusedInputs_data()
{
    VTest::addColumn<VString>("document"); // a file name in the test folder
    VTest::addColumn<VString>("content");  // empty: no file
    VTest::addColumn<VString>("resource"); // the .vrc's content; empty: none
    VTest::addColumn<VString>("expected"); // after "Error: <folder>/"

    VTest::newRow("missing document")
        << u"Missing.zel"_s << VString() << VString()
        << u"Missing.zel:: Cannot read the document: No such file or directory [compiler]"_s;
    VTest::newRow("name with a digit first")
        << u"1st.zel"_s << u"import VyrZel\nVyrObject {}\n"_s << VString()
        << u"1st.zel:: The given ZEL filename is unsuited for type compilation"_s;
    VTest::newRow("wrong extension")
        << u"Doc.qzel"_s << u"import VyrZel\nVyrObject {}\n"_s << VString()
        << u"Doc.qzel:: The given ZEL filename is unsuited"_s;
    VTest::newRow("syntax error") << u"Broken.zel"_s << u"import VyrZel\nVyrObject {\n"_s
                                  << VString() << u"Broken.zel:3:"_s;
    VTest::newRow("malformed resource file")
        << u"Doc.zel"_s << u"import VyrZel\nVyrObject {}\n"_s
        << u"# comment\n/vyr/zel/M/zeldir\tzeldir\nno tab here\n"_s
        << u"resources.vrc:3:1: Malformed resource entry"_s;
    VTest::newRow("unknown module")
        << u"Doc.zel"_s << u"import NoSuchModule\nVyrObject {}\n"_s << VString()
        << u"Doc.zel:1:8: Warnings occurred while importing module "
           "\"NoSuchModule\":"_s;
}

void TestZeltc::hostileInputs_data()
{
    // The document or the resource file is what a checked-out folder may
    // hold instead of a file.
    VTest::addColumn<bool>("resource");
    VTest::addColumn<VTest::HostileFile>("kind");
    VTest::addColumn<VString>("reason");
    for (const bool resource : {false, true}) {
        for (const VTest::HostileFileRow &row : VTest::hostileFileRows()) {
            VTest::newRow(
                (std::string(resource ? "resource file, " : "document, ") + row.name).c_str())
                << resource << row.kind << VString::fromUtf8(row.reason);
        }
    }
}

// Refused at once with the reason, exit code 1, no output files.
void TestZeltc::hostileInputs()
{
    VFETCH(bool, resource);
    VFETCH(VTest::HostileFile, kind);
    VFETCH(VString, reason);
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString document = dir.path() + u"/Doc.zel"_s;
    const VString resources = dir.path() + u"/resources.vrc"_s;
    if (resource)
        writeFile(document, "import VyrZel\nVyrObject {}\n");
    VVERIFY(VTest::makeHostileFile(kind, resource ? resources : document));
    VStringList arguments{document, u"--header"_s, dir.path() + u"/out.h"_s, u"--impl"_s,
                          dir.path() + u"/out.cpp"_s};
    if (resource)
        arguments << u"--resource"_s << resources;
    const ToolRun run = runTool("zeltc", arguments, 10000);
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 1);
    const VString expected =
        resource ? u"Error: "_s + resources + u":: Cannot read the resource file: "_s + reason
                 : u"Error: "_s + document + u":: Cannot read the document: "_s + reason;
    VCOMPARE(VString::fromUtf8(run.err).trimmed(), expected + u" [compiler]"_s);
    VVERIFY(!VFile::exists(dir.path() + u"/out.h"_s));
    VVERIFY(!VFile::exists(dir.path() + u"/out.cpp"_s));
}

// Each refused input gives "Error:" lines, exit code 1 and no output files.
void TestZeltc::refusedInputs()
{
    VFETCH(VString, document);
    VFETCH(VString, content);
    VFETCH(VString, resource);
    VFETCH(VString, expected);

    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    if (!content.isEmpty())
        writeFile(dir.path() + u'/' + document, content.toUtf8().constData());
    VStringList arguments{dir.path() + u'/' + document};
    if (!resource.isEmpty()) {
        writeFile(dir.path() + u"/resources.vrc"_s, resource.toUtf8().constData());
        arguments << u"--resource"_s << dir.path() + u"/resources.vrc"_s;
    }
    arguments << u"--header"_s << dir.path() + u"/out.h"_s << u"--impl"_s
              << dir.path() + u"/out.cpp"_s;
    const Run run = zeltc(arguments);
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 1);
    VVERIFY2(run.err.startsWith(u"Error: "_s + dir.path() + u'/' + expected),
             run.err.toLocal8Bit().constData());
    VVERIFY(!VFile::exists(dir.path() + u"/out.h"_s));
    VVERIFY(!VFile::exists(dir.path() + u"/out.cpp"_s));
    VVERIFY(run.out.isEmpty());
}

void TestZeltc::generatedFiles_data()
{
    VTest::addColumn<VStringList>("options");
    VTest::addColumn<VString>("header");
    VTest::addColumn<VString>("implementation");

    const VString implementation = u"// Made by zeltc from Plain_1.zel: do not edit.\n"
                                   "#include \"Plain_1.h\"\n\n"
                                   "Plain_1::Plain_1(VObject *parent) : VObject(parent) { }\n\n"
                                   "Plain_1::~Plain_1() = default;\n"_s;
    VTest::newRow("plain") << VStringList()
                           << u"// Made by zeltc from Plain_1.zel: do not edit.\n"
                              "#pragma once\n\n"
                              "#include \"vobject.h\"\n\n"
                              "class Plain_1 : public VObject\n"
                              "{\npublic:\n"
                              "    explicit Plain_1(VObject *parent = nullptr);\n"
                              "    ~Plain_1() override;\n};\n"_s
                           << implementation;
    VTest::newRow("exported") << VStringList{u"--export"_s, u"MY_EXPORT"_s, u"--exportInclude"_s,
                                             u"my_export.h"_s}
                              << u"// Made by zeltc from Plain_1.zel: do not edit.\n"
                                 "#pragma once\n\n"
                                 "#include \"my_export.h\"\n"
                                 "#include \"vobject.h\"\n\n"
                                 "class MY_EXPORT Plain_1 : public VObject\n"
                                 "{\npublic:\n"
                                 "    explicit Plain_1(VObject *parent = nullptr);\n"
                                 "    ~Plain_1() override;\n};\n"_s
                              << implementation;
}

// A document that passes gives exit code 0, nothing on standard error, and
// the two files: a class named after the document on its root's C++ class.
void TestZeltc::generatedFiles()
{
    VFETCH(VStringList, options);
    VFETCH(VString, header);
    VFETCH(VString, implementation);

    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    writeFile(dir.path() + u"/Plain_1.zel"_s,
              "import VyrZel\nVyrObject {\n    property int count: 3\n}\n");
    const Run run = zeltc(VStringList{dir.path() + u"/Plain_1.zel"_s, u"--header"_s,
                                      dir.path() + u"/Plain_1.h"_s, u"--impl"_s,
                                      dir.path() + u"/Plain_1.cpp"_s} +
                          options);
    VVERIFY(run.finished);
    VVERIFY2(run.err.isEmpty(), run.err.toLocal8Bit().constData());
    VCOMPARE(run.exitCode, 0);
    VCOMPARE(readFile(dir.path() + u"/Plain_1.h"_s), header);
    VCOMPARE(readFile(dir.path() + u"/Plain_1.cpp"_s), implementation);
    // Nothing else is left in the folder.
    VCOMPARE(VDir(dir.path()).entryList(VDir::Files | VDir::Hidden, VDir::Name),
             (VStringList{u"Plain_1.cpp"_s, u"Plain_1.h"_s, u"Plain_1.zel"_s}));
}

void TestZeltc::requiredProperties_data()
{
    VTest::addColumn<VString>("instance");
    VTest::addColumn<VString>("expected"); // empty: the document passes

    VTest::newRow("bound") << u"Needs { foo: 1 }"_s << VString();
    VTest::newRow("unbound")
        << u"Needs {}"_s
        << u"Doc.zel:4:27: Component is missing required property foo from Needs [required]"_s;
    VTest::newRow("another property bound")
        << u"Needs { objectName: \"n\" }"_s
        << u"Doc.zel:4:27: Component is missing required property foo from Needs [required]"_s;
}

// An instance of a type with a required property must bind it; one that
// does passes.
void TestZeltc::requiredProperties()
{
    VFETCH(VString, instance);
    VFETCH(VString, expected);

    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    const VString document = u"import VyrZel\nVyrObject {\n"
                             "    component Needs: VyrObject { required property int foo }\n"
                             "    property VyrObject a: "_s +
                             instance + u"\n}\n"_s;
    writeFile(dir.path() + u"/Doc.zel"_s, document.toUtf8().constData());
    const Run run = zeltc({dir.path() + u"/Doc.zel"_s, u"--header"_s, dir.path() + u"/Doc.h"_s,
                           u"--impl"_s, dir.path() + u"/Doc.cpp"_s});
    VVERIFY(run.finished);
    if (expected.isEmpty()) {
        VVERIFY2(run.err.isEmpty(), run.err.toLocal8Bit().constData());
        VCOMPARE(run.exitCode, 0);
        return;
    }
    VCOMPARE(run.exitCode, 1);
    VCOMPARE(run.err, u"Error: "_s + dir.path() + u'/' + expected + u'\n');
}

// An output that cannot be written is an error, and the other output is not
// written either; no temporary file stays behind.
void TestZeltc::unwritableOutput()
{
    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    writeFile(dir.path() + u"/Plain.zel"_s, "import VyrZel\nVyrObject {}\n");
    const VString header = dir.path() + u"/no/such/folder/Plain.h"_s;
    const Run run = zeltc({dir.path() + u"/Plain.zel"_s, u"--impl"_s, dir.path() + u"/Plain.cpp"_s,
                           u"--header"_s, header});
    VVERIFY(run.finished);
    VCOMPARE(run.exitCode, 1);
    VCOMPARE(run.err, u"Error: "_s + header + u":: Cannot write the file [compiler]\n"_s);
    VCOMPARE(VDir(dir.path()).entryList(VDir::Files | VDir::Hidden, VDir::Name),
             VStringList{u"Plain.zel"_s});
}

VTEST_MAIN(TestZeltc)
