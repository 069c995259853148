// The helpers of scope_tests: what `run` gives and records for an empty
// document, a syntax error and warnings with and without expectErrors, the
// module name of the root, a row without its binding, the check of every
// document in initTestCase (a nested one that cannot be read), the source
// locations of a document with CR LF line endings, and the order of the
// identifiers the function indices are compared by.

#include "functionorexpressionidentifier.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>

using namespace Vyr::StringLiterals;

namespace {

VString programDir()
{
    return VString::fromUtf8(VYR_SCOPE_TESTS_SOURCE_DIR);
}

bool writeFile(const VString &path, const VByteArray &bytes)
{
    VFile file(path);
    if (!file.open(VIODevice::WriteOnly | VIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

VByteArray readFile(const VString &path)
{
    VFile file(path);
    return file.open(VIODevice::ReadOnly) ? file.readAll() : VByteArray();
}

// Runs the fixture in `dir` (its "data" folder holds the documents) and
// returns its report.
VString runFixture(const VString &dir, int *exitCode, const VStringList &functions = VStringList())
{
    VProcess process;
    process.setWorkingDirectory(dir);
    process.start(VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/fx_scoperun"_s, functions);
    if (!process.waitForFinished(120000))
        return VString();
    *exitCode = process.exitCode();
    return VString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestScopeRun : public VObject
{
    V_OBJECT(TestScopeRun, VObject)

public:
    void runOutcomes();
    void unreadableNestedDocument();
    void missingDocumentEndsTheProcess();
    void identifierOrder();

    V_META_BEGIN
    V_SLOT(runOutcomes)
    V_SLOT(unreadableNestedDocument)
    V_SLOT(missingDocumentEndsTheProcess)
    V_SLOT(identifierOrder)
    V_META_END
};

void TestScopeRun::runOutcomes()
{
    VTemporaryDir dir;
    const VString data = dir.path() + u"/data"_s;
    VVERIFY(VDir(dir.path()).mkpath(u"data"_s));
    VVERIFY(writeFile(data + u"/importOwnModule.zel"_s, "import VyrZel\nVyrObject {}\n"));
    VVERIFY(writeFile(data + u"/empty.zel"_s, ""));
    VVERIFY(writeFile(data + u"/syntaxError.zel"_s, "import VyrZel\nVyrObject {\n    x: )\n}\n"));
    // An unknown type is a warning of the import visitor.
    VVERIFY(writeFile(data + u"/withWarnings.zel"_s, "import VyrZel\nNoSuchType {}\n"));
    VVERIFY(writeFile(data + u"/withImports.zel"_s, "import VyrZel\nimport VZelJSScopeTests\n"
                                                    "VyrObject { property var e: Extended {} }\n"));
    VVERIFY(writeFile(data + u"/scriptBindingValueType.zel"_s,
                      readFile(programDir() + u"/data/scriptBindingValueType.zel"_s)));
    // The location document saved with CR LF line endings.
    VByteArray crlf = readFile(programDir() + u"/data/methodAndSignalSourceLocation.zel"_s);
    VVERIFY(!crlf.isEmpty());
    VVERIFY(!crlf.contains('\r'));
    crlf.replace("\n", "\r\n");
    VVERIFY(writeFile(data + u"/methodAndSignalSourceLocation.zel"_s, crlf));

    int exitCode = -1;
    const VString out = runFixture(dir.path(), &exitCode);
    const auto has = [&](const VString &text) { return out.contains(text); };
    VVERIFY2(has(u"Totals: fx_scoperun:"_s), out.toUtf8().constData());

    // An empty document: null, nothing recorded.
    VVERIFY(has(u"ROOT emptyDocument: null"_s));
    VVERIFY(has(u"PASS   : fx_scoperun::emptyDocument()"_s));
    // A syntax error: the compiler's message, then null.
    VVERIFY(has(u"ROOT syntaxError: null"_s));
    VVERIFY(has(u"FAIL!  : fx_scoperun::syntaxError()"_s));
    VVERIFY2(has(u"syntaxError.zel:3:"_s), out.toUtf8().constData());
    // Warnings: tolerated when expected, otherwise a failure and null.
    VVERIFY(has(u"ROOT warningsTolerated: scope"_s));
    VVERIFY(has(u"PASS   : fx_scoperun::warningsTolerated()"_s));
    VVERIFY(has(u"ROOT warningsFail: null"_s));
    VVERIFY(has(u"FAIL!  : fx_scoperun::warningsFail() '!logger.hasWarnings()' returned false. "
                u"(Expected no warnings in this test)"_s));
    VVERIFY(has(u"PASS   : fx_scoperun::rootModuleName()"_s));
    // A row without its binding fails on the count.
    VVERIFY(has(u"PASS   : fx_scoperun::scriptBindingValueType(myInt)"_s));
    VVERIFY(has(u"FAIL!  : fx_scoperun::scriptBindingValueType(notBound) Compared values are not "
                u"the same"_s));
    // CR LF endings: the second offset table and 55 for f6.
    VVERIFY2(has(u"PASS   : fx_scoperun::methodAndSignalSourceLocation()"_s),
             out.toUtf8().constData());
    VVERIFY(has(u"3 failed"_s));
    VCOMPARE(exitCode, 3);
}

void TestScopeRun::unreadableNestedDocument()
{
    VTemporaryDir dir;
    const VString data = dir.path() + u"/data"_s;
    // A folder named like a document: listed, but it cannot be opened.
    VVERIFY(VDir(dir.path()).mkpath(u"data/nested/broken.zel"_s));
    VVERIFY(writeFile(data + u"/importOwnModule.zel"_s, "import VyrZel\nVyrObject {}\n"));

    int exitCode = -1;
    const VString out = runFixture(dir.path(), &exitCode);
    VVERIFY2(out.contains(u"FAIL!  : fx_scoperun::initTestCase()"_s), out.toUtf8().constData());
    // No test function runs after a failed initTestCase.
    VVERIFY(!out.contains(u"fx_scoperun::emptyDocument"_s));
    VCOMPARE(exitCode, 1);
}

void TestScopeRun::missingDocumentEndsTheProcess()
{
    VTemporaryDir dir;
    VVERIFY(VDir(dir.path()).mkpath(u"data"_s));
    VVERIFY(
        writeFile(dir.path() + u"/data/importOwnModule.zel"_s, "import VyrZel\nVyrObject {}\n"));
    int exitCode = 0;
    const VString out = runFixture(dir.path(), &exitCode, {u"emptyDocument"_s, u"syntaxError"_s});
    VVERIFY2(out.contains(u"Could not open file "_s + dir.path() + u"/data/empty.zel"_s),
             out.toUtf8().constData());
    // The process ended there.
    VVERIFY(!out.contains(u"syntaxError"_s));
    VVERIFY(!out.contains(u"Totals:"_s));
    VVERIFY(exitCode != 0);
}

void TestScopeRun::identifierOrder()
{
    using Id = FunctionOrExpressionIdentifier;
    const VZelJS::SourceLocation object(40, 30, 3, 5);
    VList<Id> ids{
        Id(u"zeta"_s, object, 1),
        Id(u"alpha"_s, object, 0),
        Id(u"later"_s, VZelJS::SourceLocation(90, 10, 7, 1), 0),
        Id(u"sameLine"_s, VZelJS::SourceLocation(80, 4, 3, 9), 0),
    };
    std::stable_sort(ids.begin(), ids.end());
    VStringList names;
    for (const Id &id : ids)
        names << id.name;
    VCOMPARE(names, (VStringList{u"alpha"_s, u"zeta"_s, u"sameLine"_s, u"later"_s}));
    VVERIFY(Id(u"alpha"_s, object, 0) < Id(u"zeta"_s, object, 0));
    VVERIFY(!(Id(u"zeta"_s, object, 0) < Id(u"alpha"_s, object, 0)));
    // Another offset at the same line and column is another location: the
    // name does not decide.
    VVERIFY(!(Id(u"alpha"_s, object, 0) < Id(u"zeta"_s, VZelJS::SourceLocation(41, 30, 3, 5), 0)));

    // Equal: name and index; the location does not count.
    VVERIFY(Id(u"f"_s, object, 2) == Id(u"f"_s, ZelIR::Location{9, 9}, 2));
    VVERIFY(!(Id(u"f"_s, object, 2) == Id(u"f"_s, object, 3)));
    VCOMPARE(toString(Id(u"f"_s, ZelIR::Location{4, 5}, 2)), std::string("(f, 2, loc 4:5)"));
}

VTEST_MAIN(TestScopeRun)
