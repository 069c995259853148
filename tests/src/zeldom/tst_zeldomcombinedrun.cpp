// The combined start-up of the DOM test programs: several test classes run
// one after the other in one process; the result is the bitwise OR of theirs,
// a failing class does not stop the ones after it, and one warning follows
// the last class when anything failed.
//
// The runner cannot be started from inside one of its own test functions, so
// this program has its own main and reports through its exit status.

#include "vzeldomtestmain.h"

#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"

#include <cstdio>

using namespace Vyr::Literals;

namespace {

VStringList events;

void recordWarnings(VyrMsgType type, const VMessageLogContext &, const VString &message)
{
    if (type == VtWarningMsg)
        events.append(u"warning: "_s + message);
}

class Passing : public VObject
{
    V_OBJECT(Passing, VObject)

private:
    void passes()
    {
        events.append(u"Passing"_s);
        VVERIFY(true);
    }

    V_META_BEGIN
    V_SLOT(passes)
    V_META_END
};

class OneFailure : public VObject
{
    V_OBJECT(OneFailure, VObject)

private:
    void fails()
    {
        events.append(u"OneFailure"_s);
        VVERIFY(false);
    }

    V_META_BEGIN
    V_SLOT(fails)
    V_META_END
};

class ThreeFailures : public VObject
{
    V_OBJECT(ThreeFailures, VObject)

private:
    void first() { VVERIFY(false); }
    void second() { VVERIFY(false); }
    void third()
    {
        events.append(u"ThreeFailures"_s);
        VVERIFY(false);
    }

    V_META_BEGIN
    V_SLOT(first)
    V_SLOT(second)
    V_SLOT(third)
    V_META_END
};

class Last : public VObject
{
    V_OBJECT(Last, VObject)

private:
    void passes()
    {
        events.append(u"Last"_s);
        VVERIFY(true);
    }

    V_META_BEGIN
    V_SLOT(passes)
    V_META_END
};

int failures = 0;

void expect(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

void expectEvents(const VStringList &expected, const char *what)
{
    if (events != expected) {
        std::fprintf(stderr, "FAIL: %s\n  got:      %s\n  expected: %s\n", what,
                     events.join(u" | "_s).toUtf8().constData(),
                     expected.join(u" | "_s).toUtf8().constData());
        ++failures;
    }
}

} // namespace

int main(int argc, char **argv)
{
    using VZelJS::Dom::runTestClassesCombined;
    const VtMessageHandler previous = vInstallMessageHandler(recordWarnings);

    // Everything passes: 0, and no warning.
    events.clear();
    const int allPass = runTestClassesCombined<Passing, Last>(argc, argv);
    expect(allPass == 0, "all classes pass: the result is 0");
    expectEvents({u"Passing"_s, u"Last"_s}, "all classes pass: both ran, no warning");

    // Results 0, 1, 3 and 0 combine to 3 (their sum would be 4); the classes
    // after a failing one still run, and one warning comes after the last.
    events.clear();
    const int mixed = runTestClassesCombined<Passing, OneFailure, ThreeFailures, Last>(argc, argv);
    expect(mixed == 3, "the result is the bitwise OR of the classes' results");
    expectEvents({u"Passing"_s, u"OneFailure"_s, u"ThreeFailures"_s, u"Last"_s,
                  u"warning: Combined test failed!"_s},
                 "every class runs, then exactly one warning");

    vInstallMessageHandler(previous);
    std::printf("%s\n", failures == 0 ? "PASS: combined runs" : "combined runs failed");
    return failures == 0 ? 0 : 1;
}
