// The helpers of scope_tests and some of its test functions, run by
// tst_scoperun as a child process on a data folder the test writes (the
// "data" folder of the working directory). Each function shows one outcome
// of `run` in the runner's report.

#include "scope_tests.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"

#include <cstdio>

using namespace Vyr::StringLiterals;

class fx_scoperun : public scope_tests
{
    V_OBJECT(fx_scoperun, scope_tests)

public:
    fx_scoperun() = default;

private:
    void emptyDocument();
    void syntaxError();
    void warningsTolerated();
    void warningsFail();
    void rootModuleName();
    void scriptBindingValueType_data();

    V_META_BEGIN
    V_SLOT(emptyDocument)
    V_SLOT(syntaxError)
    V_SLOT(warningsTolerated)
    V_SLOT(warningsFail)
    V_SLOT(rootModuleName)
    V_SLOT(scriptBindingValueType_data)
    V_SLOT(scriptBindingValueType)
    V_SLOT(methodAndSignalSourceLocation)
    V_META_END
};

namespace {

// What `run` gave, for the test reading the report.
void report(const char *function, bool isNull)
{
    std::printf("ROOT %s: %s\n", function, isNull ? "null" : "scope");
    std::fflush(stdout);
}

} // namespace

void fx_scoperun::emptyDocument()
{
    report("emptyDocument", !run(u"empty.zel"_s));
}

void fx_scoperun::syntaxError()
{
    report("syntaxError", !run(u"syntaxError.zel"_s));
}

void fx_scoperun::warningsTolerated()
{
    report("warningsTolerated", !run(u"withWarnings.zel"_s, true));
}

void fx_scoperun::warningsFail()
{
    report("warningsFail", !run(u"withWarnings.zel"_s));
}

void fx_scoperun::rootModuleName()
{
    const auto root = run(u"withImports.zel"_s);
    report("rootModuleName", !root);
    VVERIFY2(root, "root");
    VCOMPARE(root->ownModuleName(), u"HelloModule"_s);
}

void fx_scoperun::scriptBindingValueType_data()
{
    VTest::addColumn<int>("expectedType");
    VTest::newRow("myInt") << 0;
    VTest::newRow("notBound") << 0;
}

int main(int argc, char **argv)
{
    VCoreApplication app(argc, argv);
    fx_scoperun testObject;
    return VTest::vExec(&testObject, argc, argv);
}
