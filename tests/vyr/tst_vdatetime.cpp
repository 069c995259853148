// VDateTime: ordering (invalid first), arithmetic, ISO 8601 text both ways.

#include "vyr/core/vdatetime.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"

#include <chrono>
#include <optional>

using MSecs = std::optional<vint64>; // nullopt: the invalid date-time

namespace {

// Exercises a UTC date-time value through tables whose cells are optional millisecond counts, with
// an empty optional standing for the invalid date-time. make() turns such a cell into the object
// under test, so valid and invalid cases run through the same checks. The tests cover comparison
// and hashing, adding and measuring time, and text in both directions. The current time has no
// table, since its expected value is only known as a range.
VDateTime make(const MSecs &ms)
{
    return ms ? VDateTime::fromMSecsSinceEpoch(*ms) : VDateTime();
}

} // namespace

class TestVDateTime : public VObject
{
    V_OBJECT(TestVDateTime, VObject)

public:
    void ordering_data();
    void ordering();
    void arithmetic_data();
    void arithmetic();
    void toText_data();
    void toText();
    void fromText_data();
    void fromText();
    void currentTime();

    V_META_BEGIN
    V_SLOT(ordering_data)
    V_SLOT(ordering)
    V_SLOT(arithmetic_data)
    V_SLOT(arithmetic)
    V_SLOT(toText_data)
    V_SLOT(toText)
    V_SLOT(fromText_data)
    V_SLOT(fromText)
    V_SLOT(currentTime)
    V_META_END
};

void TestVDateTime::ordering_data()
{
    VTest::addColumn<MSecs>("a");
    VTest::addColumn<MSecs>("b");
    VTest::addColumn<int>("order"); // sign of a <=> b

    VTest::newRow("invalid before epoch") << MSecs() << MSecs(0) << -1;
    // A hundred years of 365 days before the epoch. The LL suffix makes the whole product 64-bit;
    // 86400000 * 365 alone would overflow a 32-bit int.
    VTest::newRow("invalid before negative") << MSecs() << MSecs(-86400000LL * 365 * 100) << -1;
    VTest::newRow("valid after invalid") << MSecs(5) << MSecs() << 1;
    // Invalid values equal each other, unlike a floating-point NaN, which keeps the ordering
    // total.
    VTest::newRow("two invalid are equal") << MSecs() << MSecs() << 0;
    VTest::newRow("millisecond apart") << MSecs(1000) << MSecs(1001) << -1;
    VTest::newRow("same instant") << MSecs(-7) << MSecs(-7) << 0;
    VTest::newRow("negative before positive") << MSecs(-1) << MSecs(1) << -1;
}

void TestVDateTime::ordering()
{
    VFETCH(MSecs, a);
    VFETCH(MSecs, b);
    VFETCH(int, order);
    const VDateTime x = make(a), y = make(b);
    // The operators are checked against the same expected sign, so they cannot contradict each
    // other within a row.
    VCOMPARE(x < y, order < 0);
    VCOMPARE(x > y, order > 0);
    VCOMPARE(x == y, order == 0);
    VCOMPARE(x != y, order != 0);
    VCOMPARE(x <= y, order <= 0);
    VCOMPARE(x.isValid(), a.has_value());
    // Equal values must have equal hashes, or lookups in hashed containers would miss them; two
    // invalid values are included.
    if (order == 0)
        VCOMPARE(vHash(x), vHash(y));
}

void TestVDateTime::arithmetic_data()
{
    VTest::addColumn<MSecs>("start");
    VTest::addColumn<vint64>("addSecs");
    VTest::addColumn<vint64>("addMSecs");
    VTest::addColumn<MSecs>("expected");
    VTest::addColumn<vint64>("msecsTo"); // start.msecsTo(expected)

    VTest::newRow("epoch plus one second")
        << MSecs(0) << vint64(1) << vint64(0) << MSecs(1000) << vint64(1000);
    VTest::newRow("seconds and milliseconds")
        << MSecs(500) << vint64(2) << vint64(250) << MSecs(2750) << vint64(2250);
    // 100 - 1000 - 1 = -901, and the way from 100 to -901 is -1001. The result crosses zero, where
    // a sign error would show.
    VTest::newRow("backwards past the epoch")
        << MSecs(100) << vint64(-1) << vint64(-1) << MSecs(-901) << vint64(-1001);
    VTest::newRow("large") << MSecs(1700000000000LL) << vint64(86400) << vint64(0)
                           << MSecs(1700086400000LL) << vint64(86400000);
    // Adding to an invalid value keeps it invalid, and the distance between two invalid values is
    // 0.
    VTest::newRow("invalid stays invalid")
        << MSecs() << vint64(10) << vint64(10) << MSecs() << vint64(0);
}

void TestVDateTime::arithmetic()
{
    VFETCH(MSecs, start);
    VFETCH(vint64, addSecs);
    VFETCH(vint64, addMSecs);
    VFETCH(MSecs, expected);
    VFETCH(vint64, msecsTo);

    const VDateTime s = make(start);
    // Each call returns a new value, so the calls can be chained while s keeps its own.
    const VDateTime r = s.addSecs(addSecs).addMSecs(addMSecs);
    VCOMPARE(r.isValid(), expected.has_value());
    VVERIFY(r == make(expected));
    if (expected)
        VCOMPARE(r.toMSecsSinceEpoch(), *expected);
    VCOMPARE(s.msecsTo(r), msecsTo);
    // Measured backwards, the distance only changes its sign.
    VCOMPARE(r.msecsTo(s), -msecsTo);
    // Nothing changed the original.
    VVERIFY(s == make(start));
}

void TestVDateTime::toText_data()
{
    VTest::addColumn<MSecs>("ms");
    VTest::addColumn<VString>("iso");
    VTest::addColumn<VString>("isoWithMs");

    VTest::newRow("epoch") << MSecs(0) << VString("1970-01-01T00:00:00Z")
                           << VString("1970-01-01T00:00:00.000Z");
    // The form without milliseconds cuts the 250 off rather than rounding.
    VTest::newRow("milliseconds") << MSecs(1709296205250LL) << VString("2024-03-01T12:30:05Z")
                                  << VString("2024-03-01T12:30:05.250Z");
    // 2000 is divisible by 400 and therefore a leap year, despite being a full century.
    VTest::newRow("leap day") << MSecs(951782400000LL) << VString("2000-02-29T00:00:00Z")
                              << VString("2000-02-29T00:00:00.000Z");
    // One millisecond before the epoch belongs to the previous second. Dividing -1 by 1000 toward
    // zero would give second 0 and the wrong day.
    VTest::newRow("before the epoch")
        << MSecs(-1) << VString("1969-12-31T23:59:59Z") << VString("1969-12-31T23:59:59.999Z");
    VTest::newRow("invalid") << MSecs() << VString() << VString();
}

void TestVDateTime::toText()
{
    VFETCH(MSecs, ms);
    VFETCH(VString, iso);
    VFETCH(VString, isoWithMs);

    const VDateTime dt = make(ms);
    VCOMPARE(dt.toString(), iso);
    VCOMPARE(dt.toString(Vyr::ISODateWithMs), isoWithMs);
    // An invalid date-time gives a null string, not merely an empty one, and a valid one never
    // does.
    VCOMPARE(dt.toString().isNull(), !ms.has_value());
    // The round trip needs the form with milliseconds; the shorter one would lose the 250 of the
    // second row.
    if (ms)
        VVERIFY(VDateTime::fromString(dt.toString(Vyr::ISODateWithMs)) == dt);
}

void TestVDateTime::fromText_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<MSecs>("expected");

    VTest::newRow("utc") << VString("2024-03-01T12:30:05Z") << MSecs(1709296205000LL);
    VTest::newRow("no zone reads as utc")
        << VString("2024-03-01T12:30:05") << MSecs(1709296205000LL);
    // The digits are a decimal fraction of a second, so .25 means 250 milliseconds and not 25.
    VTest::newRow("fraction") << VString("2024-03-01T12:30:05.25Z") << MSecs(1709296205250LL);
    // The offset is subtracted to reach UTC: 14:30:05 - 02:00 = 12:30:05.
    VTest::newRow("positive offset")
        << VString("2024-03-01T14:30:05+02:00") << MSecs(1709296205000LL);
    // A negative offset is added instead, minutes included: 07:00:05 + 05:30 = 12:30:05.
    VTest::newRow("negative offset")
        << VString("2024-03-01T07:00:05-05:30") << MSecs(1709296205000LL);
    // A date alone means midnight UTC, here one full day after the epoch.
    VTest::newRow("date only") << VString("1970-01-02") << MSecs(86400000);
    VTest::newRow("no seconds") << VString("1970-01-01T00:01Z") << MSecs(60000);
    // A field out of range makes the whole text invalid; it is not carried over into January of
    // the next year.
    VTest::newRow("month 13") << VString("2024-13-01T00:00:00Z") << MSecs();
    VTest::newRow("February 30") << VString("2023-02-29") << MSecs();
    VTest::newRow("minute 60") << VString("2024-01-01T10:60:00Z") << MSecs();
    // The whole text has to match, so a valid beginning is not enough.
    VTest::newRow("trailing text") << VString("2024-01-01T10:00:00Zx") << MSecs();
    VTest::newRow("empty") << VString() << MSecs();
    VTest::newRow("words") << VString("yesterday") << MSecs();
}

void TestVDateTime::fromText()
{
    VFETCH(VString, text);
    VFETCH(MSecs, expected);
    const VDateTime dt = VDateTime::fromString(text);
    VCOMPARE(dt.isValid(), expected.has_value());
    if (expected)
        VCOMPARE(dt.toMSecsSinceEpoch(), *expected);
}

void TestVDateTime::currentTime()
{
    using namespace std::chrono;
    // The clock is read before and after the call, and the result must lie between the two. Both
    // readings are cut to whole milliseconds, so equality at either end is allowed.
    const vint64 before =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const VDateTime now = VDateTime::currentDateTimeUtc();
    const vint64 after =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    VVERIFY(now.isValid());
    VCOMPARE_GE(now.toMSecsSinceEpoch(), before);
    VCOMPARE_LE(now.toMSecsSinceEpoch(), after);
    VVERIFY(VDateTime() < now);
    VCOMPARE(now.timeSpec(), Vyr::UTC);
}

int main(int argc, char **argv)
{
    TestVDateTime test;
    // The result of the run becomes the exit code of the process.
    return VTest::vExec(&test, argc, argv);
}
