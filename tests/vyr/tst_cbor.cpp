// CBOR values, maps and arrays: type codes, equality, insertion order,
// conversions with defaults and the JSON and variant forms.

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vcborvalue.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <string>

using namespace Vyr::StringLiterals;

namespace {

// A source location as the DOM writes it.
VCborMap location(int offset, int length, int line, int column)
{
    // The insertion order is part of what is tested: mapKeepsInsertionOrder expects offset,
    // length, startLine, startColumn, in the order of the parameters. location(3, 4, 1, 4)
    // therefore reads back as the values 3, 4, 1, 4, and reordering these inserts breaks that
    // test.
    VCborMap m;
    m.insert(u"offset"_s, offset);
    m.insert(u"length"_s, length);
    m.insert(u"startLine"_s, line);
    m.insert(u"startColumn"_s, column);
    return m;
}

// Gives the JSON text of a single value, scalars included, by writing it as the only element of an
// array and cutting the array's brackets off again.
VByteArray compactJson(const VJsonValue &v)
{
    const VByteArray text = VJsonDocument(VJsonArray{v}).toJson(VJsonDocument::Compact);
    // For the value 5 the text is "[5]", three bytes, and mid(1, 1) leaves "5". This relies on the
    // compact form, which puts no space or line break around the brackets.
    return text.mid(1, text.size() - 2);
}

} // namespace

// Each slot ending in _data fills a table, and the slot of the same name without that ending
// fetches one row of it by column name, so the names in addColumn and VFETCH must match. The tests
// share no state: each builds its own values, many of them with location().
class TestCbor : public VObject
{
    V_OBJECT(TestCbor, VObject)

public:
    void typeCodes_data();
    void typeCodes();
    void equality_data();
    void equality();
    void mapKeepsInsertionOrder();
    void mapLookup();
    void conversionsWithDefaults_data();
    void conversionsWithDefaults();
    void toJsonValue_data();
    void toJsonValue();
    void toVariant();
    void constRefs();
    void copiesAreSnapshots();

    V_META_BEGIN
    V_SLOT(typeCodes_data)
    V_SLOT(typeCodes)
    V_SLOT(equality_data)
    V_SLOT(equality)
    V_SLOT(mapKeepsInsertionOrder)
    V_SLOT(mapLookup)
    V_SLOT(conversionsWithDefaults_data)
    V_SLOT(conversionsWithDefaults)
    V_SLOT(toJsonValue_data)
    V_SLOT(toJsonValue)
    V_SLOT(toVariant)
    V_SLOT(constRefs)
    V_SLOT(copiesAreSnapshots)
    V_META_END
};

void TestCbor::typeCodes_data()
{
    VTest::addColumn<VCborValue>("value");
    // Where a row gives a plain number, the code itself is pinned, so renumbering the enum fails
    // here. Rows that use an enumerator only check that type() agrees with the enum. From 64 to
    // 192 the numbers are CBOR's major type times 32: a byte array is major type 2, a map is 5,
    // giving 160.
    VTest::addColumn<int>("type");

    VTest::newRow("default is undefined") << VCborValue() << int(VCborValue::Undefined);
    VTest::newRow("integer") << VCborValue(42) << 0;
    // The value needs more than 32 bits, so it would be cut if it passed through an int. Negative
    // integers share code 0 with positive ones, although encoded CBOR gives them a major type of
    // their own.
    VTest::newRow("negative 64-bit integer") << VCborValue(-(1LL << 40)) << 0;
    VTest::newRow("unsigned within 64 bits") << VCborValue(size_t(7)) << 0;
    // This is 2^64 - 1, above the signed limit of 2^63 - 1, so the value becomes a double instead
    // of wrapping to -1. A double cannot hold that number exactly.
    VTest::newRow("unsigned beyond signed 64 bits")
        << VCborValue(18446744073709551615ULL) << int(VCborValue::Double);
    VTest::newRow("byte array") << VCborValue(VByteArray("ab")) << 64;
    VTest::newRow("text") << VCborValue(u"offset"_s) << 96;
    // A plain char string becomes text, not bytes; the two escapes are the UTF-8 form of one
    // letter. Bytes need an explicit VByteArray, as in the row above that gives 64.
    VTest::newRow("text from UTF-8") << VCborValue("t\xc3\xa9") << 96;
    VTest::newRow("array") << VCborValue(VCborArray{1}) << 128;
    VTest::newRow("map") << VCborValue(location(0, 0, 0, 0)) << 160;
    VTest::newRow("tag") << VCborValue(VCborKnownTags::Url, u"x"_s) << 192;
    VTest::newRow("false") << VCborValue(false) << int(VCborValue::False);
    VTest::newRow("true") << VCborValue(true) << int(VCborValue::True);
    VTest::newRow("null") << VCborValue(nullptr) << int(VCborValue::Null);
    VTest::newRow("null simple type") << VCborValue(VCborSimpleType::Null) << int(VCborValue::Null);
    // A double without a fraction stays a double; it is not turned into the integer 3.
    VTest::newRow("double") << VCborValue(3.0) << int(VCborValue::Double);
    VTest::newRow("date-time") << VCborValue(VDateTime::fromMSecsSinceEpoch(0))
                               << int(VCborValue::DateTime);
    VTest::newRow("invalid") << VCborValue(VCborValue::Invalid) << -1;
}

void TestCbor::typeCodes()
{
    VFETCH(VCborValue, value);
    VFETCH(int, type);
    VCOMPARE(int(value.type()), type);
    // Exactly one predicate holds for the kinds that have one.
    const int holds = value.isInteger() + value.isByteArray() + value.isString() + value.isArray() +
                      value.isMap() + value.isTag() + value.isFalse() + value.isTrue() +
                      value.isNull() + value.isUndefined() + value.isDouble() + value.isDateTime() +
                      value.isInvalid();
    // The predicates are bools added up as 0 or 1. Two overlapping ones would give 2, and a kind
    // that none recognises would give 0. isBool() is left out of the sum because it overlaps
    // isFalse() and isTrue(); it is checked separately below.
    VCOMPARE(holds, 1);
    VCOMPARE(value.isBool(), value.isTrue() || value.isFalse());
    // Every kind is distinct from every other.
    const int codes[] = {0,
                         64,
                         96,
                         128,
                         160,
                         192,
                         VCborValue::False,
                         VCborValue::True,
                         VCborValue::Null,
                         VCborValue::Undefined,
                         VCborValue::Double,
                         VCborValue::DateTime,
                         VCborValue::Invalid};
    int same = 0;
    for (int c : codes)
        same += c == type;
    // A count of 0 means the row's type is not in the list, and 2 or more means that two kinds
    // share a code. A new kind needs an entry in the list as well as a row.
    VCOMPARE(same, 1);
}

void TestCbor::equality_data()
{
    VTest::addColumn<VCborValue>("a");
    VTest::addColumn<VCborValue>("b");
    VTest::addColumn<bool>("equal");

    VTest::newRow("integers") << VCborValue(3) << VCborValue(3LL) << true;
    // Kind is compared before number: the integer 3 and the double 3.0 differ here, and the same
    // holds inside arrays in the row for [1] and [1.0].
    VTest::newRow("integer 3 and double 3.0") << VCborValue(3) << VCborValue(3.0) << false;
    VTest::newRow("doubles") << VCborValue(0.5) << VCborValue(0.5) << true;
    VTest::newRow("text and bytes") << VCborValue(u"a"_s) << VCborValue(VByteArray("a")) << false;
    VTest::newRow("texts") << VCborValue(u"a"_s) << VCborValue("a") << true;
    VTest::newRow("null and undefined") << VCborValue(nullptr) << VCborValue() << false;
    VTest::newRow("false and 0") << VCborValue(false) << VCborValue(0) << false;
    VTest::newRow("same locations")
        << VCborValue(location(3, 4, 1, 4)) << VCborValue(location(3, 4, 1, 4)) << true;
    VTest::newRow("locations differing in one field")
        << VCborValue(location(3, 4, 1, 4)) << VCborValue(location(3, 4, 1, 5)) << false;
    VTest::newRow("arrays") << VCborValue(VCborArray{1, u"x"_s}) << VCborValue(VCborArray{1, "x"})
                            << true;
    VTest::newRow("arrays with int and double")
        << VCborValue(VCborArray{1}) << VCborValue(VCborArray{1.0}) << false;
    VTest::newRow("tags") << VCborValue(VCborTag(5), 1) << VCborValue(VCborTag(5), 1) << true;
    VTest::newRow("other tags") << VCborValue(VCborTag(5), 1) << VCborValue(VCborTag(6), 1)
                                << false;
    VTest::newRow("date-times") << VCborValue(VDateTime::fromMSecsSinceEpoch(7))
                                << VCborValue(VDateTime::fromMSecsSinceEpoch(7)) << true;
}

void TestCbor::equality()
{
    VFETCH(VCborValue, a);
    VFETCH(VCborValue, b);
    VFETCH(bool, equal);
    VCOMPARE(a == b, equal);
    // Equality must not depend on which side a value stands, and compare() must return 0 for
    // exactly the pairs that == accepts.
    VCOMPARE(b == a, equal);
    VCOMPARE(a.compare(b) == 0, equal);
    // Equal values must hash alike under the same seed, here 5. Unequal values are not checked,
    // since different values may share a hash.
    if (equal)
        VCOMPARE(vHash(a, 5), vHash(b, 5));
}

void TestCbor::mapKeepsInsertionOrder()
{
    const VCborMap m = location(3, 4, 1, 4);
    VList<VCborValue> expectedKeys{u"offset"_s, u"length"_s, u"startLine"_s, u"startColumn"_s};
    VCOMPARE(m.keys(), expectedKeys);

    // Walking the iterators must give the same order as keys(), with each value still beside its
    // own key.
    VList<VCborValue> keys, values;
    for (auto it = m.begin(); it != m.end(); ++it) {
        keys.append(it.key());
        values.append(it.value());
    }
    VCOMPARE(keys, expectedKeys);
    VCOMPARE(values, (VList<VCborValue>{3, 4, 1, 4}));

    // Replacing keeps the place; a new key goes last; removing closes the gap.
    VCborMap n = m;
    n.insert(u"length"_s, 40);
    n.insert(VCborValue(u"aaa"_s), true);
    n.remove(u"offset"_s);
    // The new length 40 stays in its old place, now first because offset is gone, and "aaa" comes
    // last although it would sort first. The size is 4 + 1 - 1 = 4.
    VCOMPARE(n.keys(),
             (VList<VCborValue>{u"length"_s, u"startLine"_s, u"startColumn"_s, u"aaa"_s}));
    VCOMPARE(n.value(u"length"_s), VCborValue(40));
    VCOMPARE(n.size(), vsizetype(4));

    // The JSON form orders the keys, the map does not.
    VCOMPARE(compactJson(VCborValue(m).toJsonValue()),
             VByteArray("{\"length\":4,\"offset\":3,\"startColumn\":4,\"startLine\":1}"));
}

void TestCbor::mapLookup()
{
    VCborMap m;
    // The text "1" and the integer 1 are two separate keys, and null can be a key too. The three
    // lookups of the text key that follow use different string types and must find the same entry.
    m.insert(u"1"_s, u"text key"_s);
    m.insert(1, u"integer key"_s);
    m.insert(VCborValue(nullptr), u"null key"_s);
    VCOMPARE(m.value(u"1"_s).toString(), u"text key"_s);
    VCOMPARE(m.value(VLatin1StringView("1")).toString(), u"text key"_s);
    VCOMPARE(m.value("1").toString(), u"text key"_s);
    VCOMPARE(m[1].toString(), u"integer key"_s);
    VCOMPARE(m.value(VCborValue(nullptr)).toString(), u"null key"_s);
    // A missing key gives undefined, not null, so a caller can tell it from an entry that holds
    // null.
    VVERIFY(m.value(u"2"_s).isUndefined());
    VVERIFY(m.value(2).isUndefined());
    // Key lookup follows value equality, so the double 1.0 does not find the entry stored under
    // the integer 1.
    VVERIFY(m.contains(1) && m.contains(u"1"_s) && !m.contains(VCborValue(1.0)));
    VCOMPARE(m.take(1).toString(), u"integer key"_s);
    VVERIFY(!m.contains(1));
    // Lookups through a value.
    const VCborValue v(m);
    VCOMPARE(v[u"1"_s].toString(), u"text key"_s);
    VVERIFY(v[u"nope"_s].isUndefined());
    // Indexing a value that is no container gives undefined, so chained lookups need no type check
    // at each step.
    VVERIFY(VCborValue(42)[u"1"_s].isUndefined());
    // On an array the integer is a position counted from 0, while on a map it is a key. Position 2
    // is just past the end of a two-element array and gives undefined.
    VCOMPARE(VCborValue(VCborArray{7, 8})[1], VCborValue(8));
    VVERIFY(VCborValue(VCborArray{7, 8})[2].isUndefined());
}

void TestCbor::conversionsWithDefaults_data()
{
    VTest::addColumn<VCborValue>("value");
    // The three defaults differ from every result the rows convert to, so a returned default
    // cannot pass for a converted value.
    VTest::addColumn<VString>("text");   // toString(u"UNEXISTING")
    VTest::addColumn<vint64>("integer"); // toInteger(-1)
    VTest::addColumn<double>("number");  // toDouble(9.5)

    VTest::newRow("text") << VCborValue(u"id"_s) << u"id"_s << vint64(-1) << 9.5;
    // Empty text is still text: toString() returns it and does not fall back to the default.
    VTest::newRow("empty text") << VCborValue(u""_s) << u""_s << vint64(-1) << 9.5;
    VTest::newRow("integer") << VCborValue(42) << u"UNEXISTING"_s << vint64(42) << 42.0;
    // 2^53 is 9007199254740992, which needs more than 32 bits and which a double still holds
    // exactly, so both conversions can be compared without rounding.
    VTest::newRow("64-bit integer")
        << VCborValue(1LL << 53) << u"UNEXISTING"_s << vint64(1LL << 53) << 9007199254740992.0;
    VTest::newRow("double truncated") << VCborValue(2.9) << u"UNEXISTING"_s << vint64(2) << 2.9;
    VTest::newRow("negative double truncated toward zero")
        << VCborValue(-2.9) << u"UNEXISTING"_s << vint64(-2) << -2.9;
    VTest::newRow("undefined") << VCborValue() << u"UNEXISTING"_s << vint64(-1) << 9.5;
    VTest::newRow("null") << VCborValue(nullptr) << u"UNEXISTING"_s << vint64(-1) << 9.5;
    // A boolean does not count as a number, so true gives the defaults and not 1.
    VTest::newRow("true") << VCborValue(true) << u"UNEXISTING"_s << vint64(-1) << 9.5;
    // Bytes are neither read as text nor parsed as a number, even when they hold a digit.
    VTest::newRow("bytes") << VCborValue(VByteArray("5")) << u"UNEXISTING"_s << vint64(-1) << 9.5;
    VTest::newRow("map") << VCborValue(VCborMap()) << u"UNEXISTING"_s << vint64(-1) << 9.5;
}

void TestCbor::conversionsWithDefaults()
{
    VFETCH(VCborValue, value);
    VFETCH(VString, text);
    VFETCH(vint64, integer);
    VFETCH(double, number);
    VCOMPARE(value.toString(u"UNEXISTING"_s), text);
    VCOMPARE(value.toInteger(-1), integer);
    VCOMPARE(value.toDouble(9.5), number);
    // Without a default: empty text, 0.
    VCOMPARE(value.toString().isEmpty(), !value.isString() || text.isEmpty());
    // In this column -1 means that the default was used, so a call without a default must give 0
    // in those rows. This works because no row holds the integer -1 itself; such a row would
    // wrongly be expected to give 0.
    VCOMPARE(value.toInteger(), integer == -1 ? vint64(0) : integer);
}

void TestCbor::toJsonValue_data()
{
    VTest::addColumn<VCborValue>("value");
    VTest::addColumn<VByteArray>("json"); // compact text, or "undefined"

    VCborMap nested;
    nested.insert(u"b"_s, VCborArray{1, 2.5, u"s"_s, true, nullptr});
    nested.insert(u"a"_s, VCborMap());
    // The integer key 7 becomes the text key "7" in JSON. It is inserted last, yet the expected
    // text has it first, since the JSON form sorts 7, a, b.
    nested.insert(7, false);

    VTest::newRow("integer") << VCborValue(5) << VByteArray("5");
    VTest::newRow("double") << VCborValue(0.25) << VByteArray("0.25");
    VTest::newRow("text") << VCborValue(u"t"_s) << VByteArray("\"t\"");
    VTest::newRow("false") << VCborValue(false) << VByteArray("false");
    VTest::newRow("null") << VCborValue(nullptr) << VByteArray("null");
    VTest::newRow("undefined") << VCborValue() << VByteArray("undefined");
    VTest::newRow("containers") << VCborValue(nested)
                                << VByteArray(
                                       "{\"7\":false,\"a\":{},\"b\":[1,2.5,\"s\",true,null]}");
    // The bytes fb ff split into the six-bit groups 62, 63 and 60, written as "-", "_" and "8".
    // Plain base64 would give "+" and "/" for the first two, so this row tells the alphabets
    // apart, and it shows that no "=" padding is added.
    VTest::newRow("bytes as base64url")
        << VCborValue(VByteArray("\xfb\xff", 2)) << VByteArray("\"-_8\"");
    // JSON has no tags, so the number 99 is dropped and only the tagged value remains.
    VTest::newRow("tag gives its value") << VCborValue(VCborTag(99), 3) << VByteArray("3");
}

void TestCbor::toJsonValue()
{
    VFETCH(VCborValue, value);
    VFETCH(VByteArray, json);
    const VJsonValue j = value.toJsonValue();
    // Undefined has no JSON text, so it is compared by a word that stands for it and never reaches
    // compactJson().
    VCOMPARE(j.isUndefined() ? VByteArray("undefined") : compactJson(j), json);
}

void TestCbor::toVariant()
{
    const VVariant i = VCborValue(5).toVariant();
    // Even a small integer becomes a 64-bit variant, so the type does not depend on the size of
    // the number.
    VCOMPARE(i.typeId(), int(VMetaType::LongLong));
    VCOMPARE(i.toInt(), 5);
    VCOMPARE(VCborValue(2.5).toVariant().toDouble(), 2.5);
    VCOMPARE(VCborValue(u"s"_s).toVariant().toString(), u"s"_s);
    // Undefined and null stay distinct: undefined gives an invalid variant, null gives a valid one
    // that is null. The last check of this test takes the invalid variant back to undefined.
    VVERIFY(!VCborValue().toVariant().isValid());
    const VVariant null = VCborValue(nullptr).toVariant();
    VVERIFY(null.isValid() && null.isNull());

    const VVariant m = VCborValue(location(1, 2, 3, 4)).toVariant();
    VCOMPARE(m.typeId(), int(VMetaType::VVariantMap));
    VCOMPARE(m.toMap().value(u"startLine"_s).toInt(), 3);
    // What the DOM dumps for a non-scalar constant.
    VCOMPARE(VJsonDocument::fromVariant(VCborValue(VCborArray{1, u"a"_s}).toVariant())
                 .toJson(VJsonDocument::Compact),
             VByteArray("[1,\"a\"]"));

    // And back.
    VCOMPARE(VCborValue::fromVariant(VVariant(7)), VCborValue(7));
    VCOMPARE(VCborValue::fromVariant(VVariant(u"x"_s)), VCborValue(u"x"_s));
    VCOMPARE(VCborValue::fromVariant(VVariant()), VCborValue());
}

void TestCbor::constRefs()
{
    const VCborMap m = location(3, 4, 1, 4);
    // The reference is used after the temporary iterator it came from is gone, so it may depend on
    // the map but not on the iterator. The map has to outlive it and is const here.
    const VCborValueConstRef ref = m.begin().value();
    const VCborValue copy = ref; // copied out of the map
    VCOMPARE(copy, VCborValue(3));
    VCOMPARE(ref.toInteger(), vint64(3));
    VCOMPARE(m.begin().key().toString(), u"offset"_s);
    VVERIFY(ref == VCborValue(3));

    const VCborArray a{u"x"_s, 2};
    int strings = 0;
    // Iterating an array yields references that answer the same questions as values. Each
    // isString() adds 0 or 1, and only "x" counts.
    for (VCborValueConstRef v : a)
        strings += v.isString();
    VCOMPARE(strings, 1);
    // Map entries must also unpack into a key and a value in a range loop.
    for (const auto &[key, value] : m)
        VVERIFY(key.isString() && value.isInteger());
}

void TestCbor::copiesAreSnapshots()
{
    VCborMap m = location(1, 1, 1, 1);
    // Both the value and the plain copy are taken before the map changes, so neither may see the
    // new offset or the removed length. The map itself goes from 4 entries to 3.
    const VCborValue asValue(m);
    const VCborMap copy = m;
    m.insert(u"offset"_s, 99);
    m.remove(u"length"_s);
    VCOMPARE(copy, location(1, 1, 1, 1));
    VCOMPARE(asValue.toMap(), location(1, 1, 1, 1));
    VCOMPARE(m.size(), vsizetype(3));

    VCborArray a{1};
    const VCborArray before = a;
    // The argument refers into the array that is being extended, so append() must still read the
    // right element if the storage moves while it grows. The array is then [1, 1].
    a.append(a.at(0));
    // The array is appended to itself as a value taken beforehand, so the result is [1, 1, [1, 1]]
    // and not an array that contains itself.
    a.append(VCborValue(a));
    VCOMPARE(before.size(), vsizetype(1));
    VCOMPARE(a.size(), vsizetype(3));
    VCOMPARE(a.at(2).toArray(), (VCborArray{1, 1}));
}

VTEST_MAIN(TestCbor)
