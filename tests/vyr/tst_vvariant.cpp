// VVariant and VMetaType: holding values of any type, null and invalid
// variants, the text/number/boolean conversions and pointer conversion.

#include "vyr/core/vdatetime.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <array>
#include <limits>
#include <memory>

using namespace Vyr::StringLiterals;

namespace {

// The defaulted operator== compares x and y, so variants holding Point{1, 2} twice can be equal
// while Point{1, 2} and Point{2, 1} are not.
struct Point
{
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

// With no comparison to call, two variants holding Opaque{1} are expected to differ in equality().
// It is also the unrelated type that a held Point must not convert to.
struct Opaque // no operator==
{
    int v = 0;
};

// The array alone takes 100 bytes and the alignment of 32 rounds the size up to a multiple of 32.
// The shared pointer makes copies countable: each live Big that holds it adds one to its use
// count.
struct alignas(32) Big
{
    std::array<char, 100> bytes{};
    std::shared_ptr<int> owner;
};

} // namespace

// A slot ending in _data declares columns and rows, and the slot of the same name without the
// suffix reads one row through VFETCH. Column names and types therefore have to agree in both.
class TestVVariant : public VObject
{
    V_OBJECT(TestVVariant, VObject)

public:
    void conversions_data();
    void conversions();
    void integerConversionsCheckRange_data();
    void integerConversionsCheckRange();
    void validAndNull();
    void canConvertToText_data();
    void canConvertToText();
    void anyCopyableType();
    void largeValuesOnTheHeap();
    void pointerConversion();
    void equality_data();
    void equality();
    void containers();

    // Repeats the declarations above name by name, the _data slots included, so a new test has to
    // be entered in both places.
    V_META_BEGIN
    V_SLOT(conversions_data)
    V_SLOT(conversions)
    V_SLOT(integerConversionsCheckRange_data)
    V_SLOT(integerConversionsCheckRange)
    V_SLOT(validAndNull)
    V_SLOT(canConvertToText_data)
    V_SLOT(canConvertToText)
    V_SLOT(anyCopyableType)
    V_SLOT(largeValuesOnTheHeap)
    V_SLOT(pointerConversion)
    V_SLOT(equality_data)
    V_SLOT(equality)
    V_SLOT(containers)
    V_META_END
};

// Each row gives one value and its result for every conversion at once. Where intOk is false, the
// integer column is 0, the value expected from a failed toInt().
void TestVVariant::conversions_data()
{
    VTest::addColumn<VVariant>("value");
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("integer");
    VTest::addColumn<bool>("intOk");
    VTest::addColumn<bool>("boolean");
    VTest::addColumn<double>("number");

    VTest::newRow("text true") << VVariant(u"true"_s) << u"true"_s << 0 << false << true << 0.0;
    VTest::newRow("text false") << VVariant(u"false"_s) << u"false"_s << 0 << false << false << 0.0;
    // The word false is recognised in any mix of cases. Other non-empty text except "0" counts as
    // true here, even "no" and "abc" further down, whose numeric conversions fail.
    VTest::newRow("text FaLsE") << VVariant(u"FaLsE"_s) << u"FaLsE"_s << 0 << false << false << 0.0;
    VTest::newRow("text 0") << VVariant(u"0"_s) << u"0"_s << 0 << true << false << 0.0;
    VTest::newRow("empty text") << VVariant(u""_s) << u""_s << 0 << false << false << 0.0;
    VTest::newRow("text 42") << VVariant(u"42"_s) << u"42"_s << 42 << true << true << 42.0;
    VTest::newRow("text -1") << VVariant(u"-1"_s) << u"-1"_s << -1 << true << true << -1.0;
    VTest::newRow("text 2.5") << VVariant(u"2.5"_s) << u"2.5"_s << 0 << false << true << 2.5;
    VTest::newRow("text abc") << VVariant(u"abc"_s) << u"abc"_s << 0 << false << true << 0.0;
    VTest::newRow("text no") << VVariant("no") << u"no"_s << 0 << false << true << 0.0;
    VTest::newRow("bool true") << VVariant(true) << u"true"_s << 1 << true << true << 1.0;
    VTest::newRow("bool false") << VVariant(false) << u"false"_s << 0 << true << false << 0.0;
    VTest::newRow("int 42") << VVariant(42) << u"42"_s << 42 << true << true << 42.0;
    VTest::newRow("int -7") << VVariant(-7) << u"-7"_s << -7 << true << true << -7.0;
    VTest::newRow("int 0") << VVariant(0) << u"0"_s << 0 << true << false << 0.0;
    // 1LL << 40 is 1099511627776, above the int maximum of 2147483647, so toInt() reports failure
    // with 0 instead of the low 32 bits. A double holds this power of two exactly.
    VTest::newRow("64-bit") << VVariant(1LL << 40) << u"1099511627776"_s << 0 << false << true
                            << 1099511627776.0;
    VTest::newRow("unsigned") << VVariant(4000000000u) << u"4000000000"_s << 0 << false << true
                              << 4e9;
    // Rounds to the nearest integer with the half going up: 2.5 gives 3, not the 2 of truncation.
    // By the same rule 0.1 below gives 0 with ok true, yet is true as a boolean because it is not
    // zero.
    VTest::newRow("double 2.5") << VVariant(2.5) << u"2.5"_s << 3 << true << true << 2.5;
    VTest::newRow("double 0.1") << VVariant(0.1) << u"0.1"_s << 0 << true << true << 0.1;
    VTest::newRow("byte array") << VVariant(VByteArray("12")) << u"12"_s << 12 << true << true
                                << 12.0;
    VTest::newRow("JSON string") << VVariant(VJsonValue(u"7"_s)) << u"7"_s << 7 << true << true
                                 << 7.0;
    // An invalid variant yields the default of each target type, with ok false for the integer.
    VTest::newRow("invalid") << VVariant() << VString() << 0 << false << false << 0.0;
}

void TestVVariant::conversions()
{
    VFETCH(VVariant, value);
    VFETCH(VString, text);
    VFETCH(int, integer);
    VFETCH(bool, intOk);
    VFETCH(bool, boolean);
    VFETCH(double, number);
    VCOMPARE(value.toString(), text);
    // Starts as the opposite of the expected flag, so the comparison fails if toInt() leaves it
    // unwritten.
    bool ok = !intOk;
    VCOMPARE(value.toInt(&ok), integer);
    VCOMPARE(ok, intOk);
    VCOMPARE(value.toBool(), boolean);
    VCOMPARE(value.toDouble(), number);
    // The template form has to give the same text as toString().
    VCOMPARE(value.value<VString>(), text);
}

void TestVVariant::integerConversionsCheckRange_data()
{
    VTest::addColumn<VVariant>("value");
    VTest::addColumn<vint64>("asLongLong");
    VTest::addColumn<bool>("longLongOk");
    VTest::addColumn<bool>("uintOk");

    // Twenty nines exceed even the unsigned 64-bit maximum 18446744073709551615, so neither
    // conversion may wrap or clamp.
    VTest::newRow("twenty nines") << VVariant(u"99999999999999999999"_s) << vint64(0) << false
                                  << false;
    // This is 2^63 - 1, the largest value toLongLong() can accept, and far too large for the
    // 32-bit unsigned target.
    VTest::newRow("int64 max text") << VVariant(u"9223372036854775807"_s)
                                    << std::numeric_limits<vint64>::max() << true << false;
    // The value must not wrap to 4294967295 when read as unsigned; toUInt() has to report failure.
    VTest::newRow("negative to unsigned") << VVariant(-1) << vint64(-1) << true << false;
    VTest::newRow("trailing junk") << VVariant(u"12x"_s) << vint64(0) << false << false;
    VTest::newRow("NaN") << VVariant(std::numeric_limits<double>::quiet_NaN()) << vint64(0) << false
                         << false;
    VTest::newRow("uint max") << VVariant(4294967295u) << vint64(4294967295LL) << true << true;
}

void TestVVariant::integerConversionsCheckRange()
{
    VFETCH(VVariant, value);
    VFETCH(vint64, asLongLong);
    VFETCH(bool, longLongOk);
    VFETCH(bool, uintOk);
    bool ok = !longLongOk;
    VCOMPARE(value.toLongLong(&ok), asLongLong);
    VCOMPARE(ok, longLongOk);
    // The flag is set to the wrong answer again before its second use, since it still holds the
    // result of toLongLong().
    ok = !uintOk;
    const uint u = value.toUInt(&ok);
    VCOMPARE(ok, uintOk);
    // Only a failed conversion has a known unsigned result, 0; the rows have no column for the
    // successful one.
    if (!ok)
        VCOMPARE(u, 0u);
}

// Valid and null are separate states: valid means the variant has a type, null means it holds no
// value of it. An invalid variant is null too, while a typed one can be either.
void TestVVariant::validAndNull()
{
    const VVariant invalid;
    VVERIFY(!invalid.isValid());
    VVERIFY(invalid.isNull());
    VCOMPARE(invalid.typeId(), int(VMetaType::UnknownType));
    VVERIFY(invalid.constData() == nullptr);

    // A null string makes the variant null though its type is known. The empty string below has a
    // value, so it does not.
    const VVariant nullText{VString()};
    VVERIFY(nullText.isValid());
    VVERIFY(nullText.isNull());
    const VVariant emptyText{u""_s};
    VVERIFY(!emptyText.isNull());

    // Built from a type alone, the variant is a typed null: it reads as 0 but differs from
    // VVariant(0), which is not null.
    const VVariant nullInt{VMetaType::fromType<int>()};
    VVERIFY(nullInt.isValid());
    VVERIFY(nullInt.isNull());
    VCOMPARE(nullInt.typeId(), int(VMetaType::Int));
    VCOMPARE(nullInt.toInt(), 0);
    VVERIFY(!VVariant(0).isNull());

    VVERIFY(VVariant(nullptr).isNull());
    VVERIFY(VVariant::fromValue<const int *>(nullptr).isNull());
    // Zero milliseconds is a real point in time, so a value that happens to be zero must not be
    // taken for null.
    VVERIFY(!VVariant(VDateTime::fromMSecsSinceEpoch(0)).isNull());

    VVariant v(5);
    v.clear();
    VVERIFY(!v.isValid());
}

void TestVVariant::canConvertToText_data()
{
    VTest::addColumn<VVariant>("value");
    VTest::addColumn<bool>("canConvert");

    VTest::newRow("bool") << VVariant(false) << true;
    VTest::newRow("int") << VVariant(3) << true;
    VTest::newRow("double") << VVariant(3.5) << true;
    VTest::newRow("text") << VVariant(u"x"_s) << true;
    VTest::newRow("bytes") << VVariant(VByteArray("x")) << true;
    // A list does not convert to a single text, although containers() shows that a single text
    // converts to a list.
    VTest::newRow("string list") << VVariant(VStringList{u"a"_s}) << false;
    VTest::newRow("own struct") << VVariant::fromValue(Point{1, 2}) << false;
    VTest::newRow("invalid") << VVariant() << false;
}

void TestVVariant::canConvertToText()
{
    VFETCH(VVariant, value);
    VFETCH(bool, canConvert);
    VCOMPARE(value.canConvert<VString>(), canConvert);
}

void TestVVariant::anyCopyableType()
{
    VVariant v = VVariant::fromValue(Point{3, 4});
    VVERIFY(v.isValid());
    VVERIFY(!v.isNull());
    VVERIFY(v.holds<Point>());
    VVERIFY(v.typeId() >= int(VMetaType::User));
    // Ids are per type: two user types must not share one, and the id found through the variant
    // has to match the one VMetaType gives for Point.
    VVERIFY(v.typeId() != VVariant::fromValue(Opaque{}).typeId());
    VCOMPARE(v.typeId(), VMetaType::fromType<Point>().id());
    // Looks for a part of the name only, because Point lives in an unnamed namespace and the full
    // spelling is left open.
    VVERIFY(std::string(v.typeName()).find("Point") != std::string::npos);
    VCOMPARE(VMetaType(v.typeId()), v.metaType());

    // In place: the same object every time, and writable.
    const Point *a = v.get_if<Point>();
    VVERIFY(a != nullptr);
    VVERIFY(a == v.get_if<Point>());
    VVERIFY(a == v.constData());
    // Writes through the pointer, and value() then has to see 30, which shows that get_if() does
    // not hand out a copy.
    v.get_if<Point>()->x = 30;
    VCOMPARE(v.value<Point>().x, 30);
    VVERIFY(v.get_if<Opaque>() == nullptr);
    VCOMPARE(v.value<Opaque>().v, 0); // no conversion: a default value
    VVERIFY(!v.canConvert<Opaque>());

    // Copies are independent.
    VVariant copy = v;
    // Changes only the copy's y from 4 to 40. If both variants shared one object, the next
    // comparison would read 40 from v.
    copy.get_if<Point>()->y = 40;
    VCOMPARE(v.value<Point>().y, 4);
    VCOMPARE(copy.value<Point>().y, 40);
    VVariant moved = std::move(copy);
    VCOMPARE(moved.value<Point>().y, 40);
}

void TestVVariant::largeValuesOnTheHeap()
{
    // The count rises to 2 with big, 3 with v and 4 with copy. Moving v into moved must leave it
    // at 4, as the value changes its holder without being duplicated.
    auto owner = std::make_shared<int>(1);
    Big big;
    // Marks the last of the 100 bytes, so a copy that stops short is noticed.
    big.bytes[99] = 'z';
    big.owner = owner;
    {
        VVariant v = VVariant::fromValue(big);
        VVariant copy = v;
        VVariant moved = std::move(v);
        VCOMPARE(owner.use_count(), 4L); // big, copy, moved
        // The storage has to respect the alignment of 32 that Big asks for.
        VCOMPARE(reinterpret_cast<std::uintptr_t>(moved.constData()) % 32, std::uintptr_t(0));
        VCOMPARE(moved.get_if<Big>()->bytes[99], 'z');
        VCOMPARE(copy.get_if<Big>()->bytes[99], 'z');
        // Assignment drops the Big held by copy and takes another one from moved, so the count
        // goes down by one and up by one.
        copy = moved;
        VCOMPARE(owner.use_count(), 4L);
        // After the swap both variants are destroyed at the end of the block; the count of 2 then
        // stands for owner and big.
        moved.swap(copy);
    }
    VCOMPARE(owner.use_count(), 2L);
}

void TestVVariant::pointerConversion()
{
    Point p{1, 2};
    const VVariant mutablePointer = VVariant::fromValue(&p);
    const VVariant constPointer = VVariant::fromValue(static_cast<const Point *>(&p));
    const VVariant value = VVariant::fromValue(p);
    Opaque o;
    const VVariant otherPointer = VVariant::fromValue(&o);

    VCOMPARE(mutablePointer.value<const Point *>(), static_cast<const Point *>(&p));
    VCOMPARE(constPointer.value<const Point *>(), static_cast<const Point *>(&p));
    // A held Point does not turn into a pointer to itself; the result is null.
    VCOMPARE(value.value<const Point *>(), static_cast<const Point *>(nullptr));
    VCOMPARE(otherPointer.value<const Point *>(), static_cast<const Point *>(nullptr));
    // A pointer to constant never becomes a pointer to mutable.
    VCOMPARE(constPointer.value<Point *>(), static_cast<Point *>(nullptr));

    // Starts non-null so that the failed conversion has to overwrite it with null, not merely
    // leave it alone.
    const Point *out = &p;
    VVERIFY(!VMetaType::convert(value.metaType(), value.constData(),
                                VMetaType::fromType<const Point *>(), &out));
    VVERIFY(out == nullptr);
    VVERIFY(VMetaType::convert(mutablePointer.metaType(), mutablePointer.constData(),
                               VMetaType::fromType<const Point *>(), &out));
    VVERIFY(out == &p);
}

void TestVVariant::equality_data()
{
    VTest::addColumn<VVariant>("a");
    VTest::addColumn<VVariant>("b");
    VTest::addColumn<bool>("equal");

    VTest::newRow("same ints") << VVariant(1) << VVariant(1) << true;
    VTest::newRow("int and double") << VVariant(1) << VVariant(1.0) << true;
    VTest::newRow("int and 64-bit") << VVariant(-5) << VVariant(-5LL) << true;
    // Compared as numbers: -1 and 4294967295 share their 32 bits but not their value.
    VTest::newRow("-1 and uint max") << VVariant(-1) << VVariant(4294967295u) << false;
    VTest::newRow("int and text") << VVariant(1) << VVariant(u"1"_s) << false;
    VTest::newRow("texts") << VVariant(u"a"_s) << VVariant("a") << true;
    VTest::newRow("points") << VVariant::fromValue(Point{1, 2}) << VVariant::fromValue(Point{1, 2})
                            << true;
    VTest::newRow("other points") << VVariant::fromValue(Point{1, 2})
                                  << VVariant::fromValue(Point{2, 1}) << false;
    VTest::newRow("type without ==")
        << VVariant::fromValue(Opaque{1}) << VVariant::fromValue(Opaque{1}) << false;
    VTest::newRow("invalid twice") << VVariant() << VVariant() << true;
    // A typed null is not the same as no type at all, so the two differ although both are null.
    VTest::newRow("invalid and null int")
        << VVariant() << VVariant(VMetaType::fromType<int>()) << false;
    VTest::newRow("lists") << VVariant(VVariantList{1, u"x"_s}) << VVariant(VVariantList{1, "x"})
                           << true;
}

void TestVVariant::equality()
{
    VFETCH(VVariant, a);
    VFETCH(VVariant, b);
    VFETCH(bool, equal);
    VCOMPARE(a == b, equal);
    // The result must not depend on which side a variant stands.
    VCOMPARE(b == a, equal);
}

void TestVVariant::containers()
{
    VVariantMap initial;
    initial.insert(u"width"_s, 200);
    initial.insert(u"title"_s, u"t"_s);
    const VVariant v(initial);
    VCOMPARE(v.toMap().value(u"width"_s).toInt(), 200);
    VCOMPARE(v.toHash().value(u"title"_s).toString(), u"t"_s);
    VCOMPARE(VVariant(VStringList{u"a"_s, u"b"_s}).toList().size(), vsizetype(2));
    // Elements are converted one by one, so the integer 1 becomes the text "1".
    VCOMPARE(VVariant(VVariantList{u"a"_s, 1}).toStringList(), (VStringList{u"a"_s, u"1"_s}));
    VCOMPARE(VVariant(u"one"_s).toStringList(), VStringList{u"one"_s});

    // JSON values in and out.
    const VJsonValue json = VJsonDocument::fromJson("{\"a\":[1,2]}").value();
    const VVariant held(json);
    VCOMPARE(held.typeId(), int(VMetaType::VJsonValue));
    VCOMPARE(held.toMap().value(u"a"_s).toList().size(), vsizetype(2));
    VCOMPARE(held.toJsonValue(), json);
    VCOMPARE(v.toJsonObject().value(u"width").toInt(), 200);

    // Converting in place.
    VVariant n(u"17"_s);
    // A successful conversion replaces value and type together: the text "17" becomes the int 17.
    VVERIFY(n.convert(VMetaType::fromType<int>()));
    VCOMPARE(n.typeId(), int(VMetaType::Int));
    VCOMPARE(n.toInt(), 17);
    VVariant bad(u"x"_s);
    // A failed conversion returns false and still leaves a valid variant, now null, so the old
    // text is gone.
    VVERIFY(!bad.convert(VMetaType::fromType<int>()));
    VVERIFY(bad.isNull() && bad.isValid());
}

VTEST_MAIN(TestVVariant)
