/*
 * Collects what the text writers send to a sink into a string through dumperToString and compares
 * it with the exact expected text. Most writers are wrapped in a small lambda that receives the
 * sink, and integers go through intDumper. The discarding sink is the exception: it yields no
 * text, so its slot only makes the calls.
 */
#include "teststringdumper.h"

#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"

#include <limits>

namespace VZelJS {
namespace Dom {

namespace {

// s1 is bla:"bla\" (10 characters), s2 is s1 followed by a line feed.
const char16_t s1[] = u"bla:\"bla\\\"";
const char16_t s2[] = u"bla:\"bla\\\"\n";

// The value keeps its own type T up to sinkInt, so signed and unsigned limits are tested at their
// real widths. It is captured by value because the dumper is used after this function has
// returned.
template<class T> Dumper intDumper(T value)
{
    return [value](const Sink &s) { sinkInt(s, value); };
}

} // namespace

void TestStringDumper::testDumperToString()
{
    VCOMPARE(dumperToString(u"bla"), u"bla");
    VCOMPARE(dumperToString([](const Sink &s) {
                 s(u"bla");
                 s(u"bla");
             }),
             u"blabla");
}

void TestStringDumper::testSinkInt()
{
    VCOMPARE(dumperToString(intDumper(1)), u"1");
    VCOMPARE(dumperToString(intDumper(0)), u"0");
    VCOMPARE(dumperToString(intDumper(-1)), u"-1");
    VCOMPARE(dumperToString(intDumper(std::numeric_limits<vint32>::max())), u"2147483647");
    // The lowest value has no positive counterpart in its own type, so a writer that simply
    // negated it would overflow.
    VCOMPARE(dumperToString(intDumper(std::numeric_limits<vint32>::min())), u"-2147483648");
    VCOMPARE(dumperToString(intDumper(std::numeric_limits<vuint32>::max())), u"4294967295");
    VCOMPARE(dumperToString(intDumper(std::numeric_limits<vint64>::min())),
             u"-9223372036854775808");
    VCOMPARE(dumperToString(intDumper(std::numeric_limits<vint64>::max())), u"9223372036854775807");
    VCOMPARE(dumperToString(intDumper(std::numeric_limits<vuint64>::max())),
             u"18446744073709551615");
}

void TestStringDumper::testSinkEscaped()
{
    VCOMPARE(VStringView(s1).size(), 10);
    VCOMPARE(VStringView(s2).size(), 11);

    VCOMPARE(dumperToString([](const Sink &s) { sinkEscaped(s, u""); }), u"\"\"");
    // Ten characters grow by one for each of the two quotes and the backslash, and by two for the
    // outer quotes: 10 + 3 + 2 = 15.
    const VString escaped1 = dumperToString([](const Sink &s) { sinkEscaped(s, s1); });
    VCOMPARE(escaped1, u"\"bla:\\\"bla\\\\\\\"\"");
    VCOMPARE(escaped1.size(), 15);
    const VString empty =
        dumperToString([](const Sink &s) { sinkEscaped(s, u"", EscapeOptions::NoOuterQuotes); });
    VCOMPARE(empty, u"");
    VCOMPARE(empty.size(), 0);
    const VString escaped2 =
        dumperToString([](const Sink &s) { sinkEscaped(s, s2, EscapeOptions::NoOuterQuotes); });
    // Eleven characters, with two quotes, a backslash and a line feed escaped and no outer quotes,
    // make 11 + 4 = 15.
    VCOMPARE(escaped2, u"bla:\\\"bla\\\\\\\"\\n");
    VCOMPARE(escaped2.size(), 15);
}

void TestStringDumper::testDevNull()
{
    // The discarding sink takes any writer's pieces; the slot passes when both
    // calls return (under the sanitizers of the checked build).
    sinkEscaped(devNull, u"");
    sinkEscaped(devNull, s2);
}

void TestStringDumper::testSinkIndent()
{
    VCOMPARE(dumperToString([](const Sink &s) { sinkIndent(s, 0); }), u"");
    VCOMPARE(dumperToString([](const Sink &s) { sinkIndent(s, 1); }), u" ");
    VCOMPARE(dumperToString([](const Sink &s) { sinkIndent(s, 10); }), VString(10, VChar(u' ')));
    VCOMPARE(dumperToString([](const Sink &s) { sinkIndent(s, 40); }), VString(40, VChar(u' ')));
}

void TestStringDumper::testSinkNewline()
{
    VCOMPARE(dumperToString([](const Sink &s) { sinkNewline(s); }), u"\n");
    // Leaving out the indent has to mean the same as an indent of 0.
    VCOMPARE(dumperToString([](const Sink &s) { sinkNewline(s, 0); }), u"\n");
    VCOMPARE(dumperToString([](const Sink &s) { sinkNewline(s, 1); }), u"\n ");
    VCOMPARE(dumperToString([](const Sink &s) { sinkNewline(s, 10); }),
             VString(u"\n") + VString(10, VChar(u' ')));
    VCOMPARE(dumperToString([](const Sink &s) { sinkNewline(s, 40); }),
             VString(u"\n") + VString(40, VChar(u' ')));
}

void TestStringDumper::testDumpErrorLevel()
{
    VCOMPARE(dumperToString([](const Sink &s) { dumpErrorLevel(s, ErrorLevel::Error); }), u"Error");
    VCOMPARE(dumperToString([](const Sink &s) { dumpErrorLevel(s, ErrorLevel::Warning); }),
             u"Warning");
}

} // namespace Dom
} // namespace VZelJS
