// JSON values, objects, arrays and documents: undefined versus null, key
// order, the compact and indented writers, parsing and its errors.

#include "vyr/core/vhash.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <link.h>

using namespace Vyr::StringLiterals;
using MakeValue = std::function<VJsonValue()>;
using WriteValue = std::function<void(VJsonValue &)>;
using Keys = std::vector<std::string>;

namespace {

// Takes a value rather than a document, so the tests can pass objects, arrays and scalars
// directly. The wrapping document is what does the writing.
VByteArray compact(const VJsonValue &v)
{
    return VJsonDocument(v).toJson(VJsonDocument::Compact);
}

// Gives every key its 1-based place in the list as its value, so a test can tell from a number
// when that key was inserted. {"b", "a"} yields b = 1 and a = 2. Keys are passed with their
// length, which lets the empty key through like the others.
VJsonObject objectWithKeys(const Keys &keys)
{
    VJsonObject o;
    int n = 0;
    for (const std::string &k : keys)
        o.insert(VString::fromUtf8(k.data(), vsizetype(k.size())), ++n);
    return o;
}

// `depth` arrays (or objects with member "a") nested in each other.
VByteArray nested(int depth, bool objects)
{
    // The text is built without white space, which makes it equal to the compact form of the same
    // value; nestingLimit() uses it both as input and as expected output. Depth 2 gives [[0]] for
    // arrays and {"a":{"a":0}} for objects.
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += objects ? "{\"a\":" : "[";
    // The innermost value is a number, so the depth counts containers only and a walk down to the
    // bottom has something definite to find.
    s += "0";
    for (int i = 0; i < depth; ++i)
        s += objects ? "}" : "]";
    return VByteArray(s.data(), vsizetype(s.size()));
}

// A small language-server request as a client sends it.
const char *const request =
    "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"textDocument/hover\",\"params\":"
    "{\"textDocument\":{\"uri\":\"file:///a/b.zel\"},\"position\":{\"line\":3,"
    "\"character\":14}}}";

} // namespace

// Tests of the JSON classes through their public interface. A slot whose name ends in _data fills
// a table of columns and rows, and the slot with the same name minus that ending fetches one row's
// columns by name and checks it. Column names and types in the two must therefore agree. Tests
// without a table carry their input in their own body.
class TestJson : public VObject
{
    V_OBJECT(TestJson, VObject)

public:
    void undefinedVersusNull_data();
    void undefinedVersusNull();
    void membersInKeyOrder_data();
    void membersInKeyOrder();
    void insertReplacesAndUndefinedRemoves();
    void toInt_data();
    void toInt();
    void equalityAndHash_data();
    void equalityAndHash();
    void hashKeys();
    void compactForm_data();
    void compactForm();
    void compactCountsUtf8Bytes();
    void indentedForm();
    void parseAndWrite_data();
    void parseAndWrite();
    void parseErrors_data();
    void parseErrors();
    void truncatedMessagesNeverParse();
    void nestingLimit_data();
    void nestingLimit();
    void paddingOrNot();
    void parseOnManyThreads();
    void nearTextsReadApart();
    void manyDistinctTexts();
    void copiesAreSnapshots();
    void partsOutliveTheirDocument();
    void writesToReadValuesCopyThem_data();
    void writesToReadValuesCopyThem();
    void duplicatesAndFailuresReleaseWhatWasRead_data();
    void duplicatesAndFailuresReleaseWhatWasRead();
    void readPartsSharedBetweenThreads();
    void arrayOperations();
    void variants();

    void threadStorageStaysSmall();

    // This list repeats the slots declared above one for one, with a _data slot directly before
    // its test. A slot added, renamed or removed above has to be changed here as well.
    V_META_BEGIN
    V_SLOT(undefinedVersusNull_data)
    V_SLOT(undefinedVersusNull)
    V_SLOT(membersInKeyOrder_data)
    V_SLOT(membersInKeyOrder)
    V_SLOT(insertReplacesAndUndefinedRemoves)
    V_SLOT(toInt_data)
    V_SLOT(toInt)
    V_SLOT(equalityAndHash_data)
    V_SLOT(equalityAndHash)
    V_SLOT(hashKeys)
    V_SLOT(compactForm_data)
    V_SLOT(compactForm)
    V_SLOT(compactCountsUtf8Bytes)
    V_SLOT(indentedForm)
    V_SLOT(parseAndWrite_data)
    V_SLOT(parseAndWrite)
    V_SLOT(parseErrors_data)
    V_SLOT(parseErrors)
    V_SLOT(truncatedMessagesNeverParse)
    V_SLOT(nestingLimit_data)
    V_SLOT(nestingLimit)
    V_SLOT(paddingOrNot)
    V_SLOT(parseOnManyThreads)
    V_SLOT(nearTextsReadApart)
    V_SLOT(manyDistinctTexts)
    V_SLOT(copiesAreSnapshots)
    V_SLOT(partsOutliveTheirDocument)
    V_SLOT(writesToReadValuesCopyThem_data)
    V_SLOT(writesToReadValuesCopyThem)
    V_SLOT(duplicatesAndFailuresReleaseWhatWasRead_data)
    V_SLOT(duplicatesAndFailuresReleaseWhatWasRead)
    V_SLOT(readPartsSharedBetweenThreads)
    V_SLOT(arrayOperations)
    V_SLOT(variants)
    V_SLOT(threadStorageStaysSmall)
    V_META_END
};

// Rows hold functions instead of finished values, so the lookup itself runs inside the test. The
// lambdas capture by copy because the sample object and array are locals of this function and are
// gone when the rows are used.
void TestJson::undefinedVersusNull_data()
{
    VTest::addColumn<MakeValue>("make");
    VTest::addColumn<int>("type");

    // Both samples contain a stored null beside an ordinary number, so a null that is really there
    // can be set against a lookup that finds nothing.
    const VJsonObject obj{{u"present"_s, VJsonValue(VJsonValue::Null)}, {u"n"_s, 1}};
    const VJsonArray arr{1, VJsonValue(VJsonValue::Null)};
    // The enumerators are copied into int variables to fit the int column, and the test converts
    // the value's type to int before comparing.
    const int undefined = VJsonValue::Undefined, null = VJsonValue::Null;

    VTest::newRow("default value is null") << MakeValue([] { return VJsonValue(); }) << null;
    VTest::newRow("member holding null")
        << MakeValue([=] { return obj.value(u"present"); }) << null;
    VTest::newRow("missing member") << MakeValue([=] { return obj.value(u"absent"); }) << undefined;
    // The object is wrapped in a value first, which sends the lookup through the value's own
    // operator[] instead of the object's value().
    VTest::newRow("missing member, []")
        << MakeValue([=] { return VJsonValue(obj)["absent"]; }) << undefined;
    VTest::newRow("element holding null") << MakeValue([=] { return arr.at(1); }) << null;
    VTest::newRow("index past end") << MakeValue([=] { return arr.at(2); }) << undefined;
    VTest::newRow("negative index") << MakeValue([=] { return arr.at(-1); }) << undefined;
    // The array has two elements, so index 5 is beyond them. Like the wrapped object above, this
    // goes through the value's operator[].
    VTest::newRow("index past end of value")
        << MakeValue([=] { return VJsonValue(arr)[5]; }) << undefined;
    VTest::newRow("key in an array")
        << MakeValue([=] { return VJsonValue(arr)[u"n"_s]; }) << undefined;
    // Members have an order, yet an index does not select one by position: 0 gives undefined
    // although the object has two members.
    VTest::newRow("index in an object")
        << MakeValue([=] { return VJsonValue(obj)[0]; }) << undefined;
    VTest::newRow("key in a number") << MakeValue([] { return VJsonValue(3)["n"]; }) << undefined;
    VTest::newRow("key in a string")
        << MakeValue([] { return VJsonValue(u"s"_s)[u"n"_s]; }) << undefined;
    VTest::newRow("key in null") << MakeValue([] { return VJsonValue(VJsonValue::Null)["n"]; })
                                 << undefined;
    // An empty array has no last element; the call answers with undefined, so callers need no size
    // check first.
    VTest::newRow("last of an empty array")
        << MakeValue([] { return VJsonArray().last(); }) << undefined;
    // take() modifies the object it is called on and the captured one is const, so the lambda
    // works on a copy of its own.
    VTest::newRow("take of a missing key") << MakeValue([=] {
        VJsonObject o = obj;
        return o.take(u"absent");
    }) << undefined;
}

void TestJson::undefinedVersusNull()
{
    VFETCH(MakeValue, make);
    VFETCH(int, type);
    const VJsonValue v = make();
    // The type and the two predicates are checked separately, so a value that reports one type but
    // answers isNull() or isUndefined() for another fails.
    VCOMPARE(int(v.type()), type);
    VCOMPARE(v.isUndefined(), type == VJsonValue::Undefined);
    VCOMPARE(v.isNull(), type == VJsonValue::Null);
    // Null and undefined never compare equal.
    VVERIFY(!(VJsonValue(VJsonValue::Null) == VJsonValue(VJsonValue::Undefined)));
}

// Keys are given as UTF-8 bytes. The order expected is that of code points, which is also the byte
// order of UTF-8 but not always the order of UTF-16 code units.
void TestJson::membersInKeyOrder_data()
{
    VTest::addColumn<Keys>("insertionOrder");
    VTest::addColumn<Keys>("keyOrder");

    VTest::newRow("reverse") << Keys{"line", "character"} << Keys{"character", "line"};
    VTest::newRow("already sorted") << Keys{"character", "line"} << Keys{"character", "line"};
    // The comparison is by plain code: B is 0x42, Z 0x5A, _ 0x5F and a 0x61. No case folding or
    // locale takes part.
    VTest::newRow("upper case before lower case")
        << Keys{"a", "B", "_", "Z"} << Keys{"B", "Z", "_", "a"};
    // A key that is a prefix of another comes before it, and the empty key, a prefix of
    // everything, comes first.
    VTest::newRow("prefix first") << Keys{"ab", "a", "abc", ""} << Keys{"", "a", "ab", "abc"};
    // The accented letter is U+00E9, above z at U+007A, so it goes last; a dictionary order would
    // put it next to e.
    VTest::newRow("non-ASCII after ASCII")
        << Keys{"\xc3\xa9", "z", "e"} << Keys{"e", "z", "\xc3\xa9"};
    VTest::newRow("lsp message") << Keys{"jsonrpc", "method", "params", "id"}
                                 << Keys{"id", "jsonrpc", "method", "params"};
    // By code point, U+E000..U+FFFF come before characters above U+FFFF,
    // though their UTF-16 surrogates are smaller code units.
    VTest::newRow("above U+FFFF after U+E000..U+FFFF")
        << Keys{"\xf0\x9f\x98\x80", "\xef\xbf\xbd", "\xee\x80\x80", "\xed\x9f\xbf",
                "\xf0\x90\x80\x80"}
        << Keys{"\xed\x9f\xbf", "\xee\x80\x80", "\xef\xbf\xbd", "\xf0\x90\x80\x80",
                "\xf0\x9f\x98\x80"};
    // The first units are equal, so the second decides. U+1F600 starts with the surrogate 0xD83D
    // in UTF-16, which is less than 0xFFFF, yet as a code point it is the greater and must come
    // last. The bare "a" precedes both as their prefix.
    VTest::newRow("same first unit, then above U+FFFF")
        << Keys{"a\xf0\x9f\x98\x80", "a\xef\xbf\xbf", "a"}
        << Keys{"a", "a\xef\xbf\xbf", "a\xf0\x9f\x98\x80"};
}

// Arrives at the same object by three routes, inserting, parsing sorted text and parsing unsorted
// text, and requires the same key order and equal content from each.
void TestJson::membersInKeyOrder()
{
    VFETCH(Keys, insertionOrder);
    VFETCH(Keys, keyOrder);
    const VJsonObject o = objectWithKeys(insertionOrder);

    VStringList expectedKeys;
    for (const std::string &k : keyOrder)
        expectedKeys.append(VString::fromUtf8(k.data(), vsizetype(k.size())));
    VCOMPARE(o.keys(), expectedKeys);

    VStringList iterated;
    // Walks the iterators as well as calling keys(), since the two could disagree about the order.
    for (auto it = o.begin(); it != o.end(); ++it)
        iterated.append(it.key());
    VCOMPARE(iterated, expectedKeys);

    // The text lists the members by key, whatever the insertion order.
    std::string text = "{";
    // Looks up the number objectWithKeys() stored for this key, its place in the insertion list.
    // In the "reverse" row "character" was inserted second, so the text becomes
    // {"character":2,"line":1}. Stopping at the first match is enough because the keys of a row
    // are distinct.
    for (const std::string &k : keyOrder) {
        int n = 0;
        for (const std::string &i : insertionOrder) {
            ++n;
            if (i == k)
                break;
        }
        // A length above 1 means a member already follows the opening brace, so a comma is due.
        // Keys are pasted in unescaped, which holds as long as no row has a key with a quote,
        // backslash or control character.
        text += (text.size() > 1 ? ",\"" : "\"") + k + "\":" + std::to_string(n);
    }
    text += "}";
    VCOMPARE(compact(o).toStdString(), text);

    // Every member is found again, by each kind of key, and so is the text
    // read back.
    const VJsonObject parsed = VJsonDocument::fromJson(VByteArray::fromStdString(text)).object();
    // The parsed numbers and the inserted ints have to compare equal here, not just the keys.
    VCOMPARE(parsed, o);
    // Read in insertion order, the members come out in key order as well.
    std::string unordered = "{";
    // Numbers the members by position, i + 1, which matches what objectWithKeys() stored, so the
    // object read from this text must equal the inserted one.
    for (size_t i = 0; i < insertionOrder.size(); ++i) {
        unordered += i ? ",\"" : "\"";
        unordered += insertionOrder[i] + "\":" + std::to_string(i + 1);
    }
    unordered += "}";
    const VJsonObject read = VJsonDocument::fromJson(VByteArray::fromStdString(unordered)).object();
    // The reader has to sort for itself here, since the members of this text arrive in insertion
    // order.
    VCOMPARE(read.keys(), expectedKeys);
    VCOMPARE(read, o);
    for (const std::string &k : keyOrder) {
        // The same key is looked up as a string, as a UTF-8 C string and as a string view; each
        // form must find the member. For non-ASCII keys this needs the UTF-8 form to be compared
        // in step with the stored key.
        const VString key = VString::fromUtf8(k.data(), vsizetype(k.size()));
        VVERIFY2(o.contains(key) && o.contains(k.c_str()), k.c_str());
        VCOMPARE(o.value(VStringView(key)), parsed.value(k.c_str()));
    }
}

void TestJson::insertReplacesAndUndefinedRemoves()
{
    VJsonObject o;
    o.insert(u"a"_s, 1);
    o.insert(u"b"_s, 2);
    // A second insert under an existing key replaces the value, even with one of another type, and
    // the size stays 2.
    o.insert(u"a"_s, u"one"_s);
    VCOMPARE(o.size(), 2);
    VCOMPARE(o.value(u"a").toString(), u"one"_s);

    // Inserting undefined acts as a removal, which is why a stored member never reads back as
    // undefined and undefined can stand for "missing".
    o.insert(u"a"_s, VJsonValue(VJsonValue::Undefined));
    VVERIFY(!o.contains(u"a"));
    VCOMPARE(o.size(), 1);

    o[u"b"_s] = VJsonValue(VJsonValue::Undefined); // assigning undefined removes too
    VVERIFY(o.isEmpty());
    VCOMPARE(compact(o), VByteArray("{}"));

    o[u"c"_s] = VJsonValue(VJsonValue::Null); // null is a value
    VVERIFY(o.contains(u"c"));
    VCOMPARE(compact(o), VByteArray("{\"c\":null}"));

    // Reading through a writable reference creates nothing.
    const VJsonValue missing = o[u"zz"_s];
    VVERIFY(missing.isUndefined());
    // The size is still 1, for "c" alone: the lookup of "zz" has not left an empty member behind.
    VCOMPARE(o.size(), 1);

    // The result is null and not undefined, which shows that a stored null was taken; a missing
    // key would give undefined.
    VCOMPARE(o.take(u"c").type(), VJsonValue::Null);
    VVERIFY(o.isEmpty());

    // An object built with undefined members leaves them out.
    const VJsonObject built{{u"x"_s, VJsonValue(VJsonValue::Undefined)}, {u"y"_s, true}};
    VCOMPARE(built.keys(), VStringList{u"y"_s});
}

// -7 is the default handed to toInt(), and no row has it as its own value, so an expected -7 means
// that the conversion was refused.
void TestJson::toInt_data()
{
    VTest::addColumn<VJsonValue>("value");
    VTest::addColumn<int>("expected"); // with default -7

    VTest::newRow("whole") << VJsonValue(42) << 42;
    VTest::newRow("negative whole") << VJsonValue(-5.0) << -5;
    // Minus zero counts as a whole number and gives plain 0, not the default.
    VTest::newRow("minus zero") << VJsonValue(-0.0) << 0;
    VTest::newRow("fraction") << VJsonValue(2.5) << -7;
    VTest::newRow("int max") << VJsonValue(2147483647.0) << 2147483647;
    // One above the largest int. Together with the row before it, this pins the upper bound
    // exactly: 2147483647 converts and 2147483648 does not.
    VTest::newRow("2^31") << VJsonValue(2147483648.0) << -7;
    // The lowest int is still accepted, while the next row, one lower, is not. The LL suffix keeps
    // the literal in a 64-bit type before the conversion to int.
    VTest::newRow("int min") << VJsonValue(-2147483648.0) << int(-2147483648LL);
    VTest::newRow("-2^31-1") << VJsonValue(-2147483649.0) << -7;
    // Converting a double outside the range of int is undefined behaviour in C++, so the range has
    // to be tested before any cast.
    VTest::newRow("huge") << VJsonValue(1e300) << -7;
    // The string holds a digit, but toInt() does not parse text; a value that is not a number
    // gives the default.
    VTest::newRow("string") << VJsonValue(u"5"_s) << -7;
    VTest::newRow("bool") << VJsonValue(true) << -7;
    VTest::newRow("null") << VJsonValue(VJsonValue::Null) << -7;
    VTest::newRow("undefined") << VJsonValue(VJsonValue::Undefined) << -7;
}

void TestJson::toInt()
{
    VFETCH(VJsonValue, value);
    VFETCH(int, expected);
    VCOMPARE(value.toInt(-7), expected);
}

void TestJson::equalityAndHash_data()
{
    VTest::addColumn<VJsonValue>("a");
    VTest::addColumn<VJsonValue>("b");
    VTest::addColumn<bool>("equal");

    // Here a is 1 and b is 2, and ba below gets the same members in the opposite order, so the two
    // differ in nothing but how they were built.
    const VJsonObject ab = objectWithKeys({"a", "b"});
    VJsonObject ba;
    ba.insert(u"b"_s, 2);
    ba.insert(u"a"_s, 1);

    VTest::newRow("number 1 and string \"1\"") << VJsonValue(1) << VJsonValue(u"1"_s) << false;
    VTest::newRow("int and double of one value") << VJsonValue(1) << VJsonValue(1.0) << true;
    // The two zeros differ in their sign bit but compare equal, so a hash over the raw bits of the
    // double would fail the hash check for this row.
    VTest::newRow("zero and minus zero") << VJsonValue(0.0) << VJsonValue(-0.0) << true;
    VTest::newRow("true and 1") << VJsonValue(true) << VJsonValue(1) << false;
    VTest::newRow("null and undefined")
        << VJsonValue(VJsonValue::Null) << VJsonValue(VJsonValue::Undefined) << false;
    VTest::newRow("undefined twice")
        << VJsonValue(VJsonValue::Undefined) << VJsonValue(VJsonValue::Undefined) << true;
    VTest::newRow("empty string and null") << VJsonValue(u""_s) << VJsonValue() << false;
    // The same two characters built from UTF-16 and from UTF-8; the source of the text must not
    // show in comparison or hash.
    VTest::newRow("equal strings") << VJsonValue(u"x\u00e9"_s) << VJsonValue("x\xc3\xa9") << true;
    VTest::newRow("arrays") << VJsonValue(VJsonArray{1, u"a"_s})
                            << VJsonValue(VJsonArray{1.0, u"a"_s}) << true;
    VTest::newRow("arrays in other order")
        << VJsonValue(VJsonArray{1, 2}) << VJsonValue(VJsonArray{2, 1}) << false;
    VTest::newRow("objects built in other orders") << VJsonValue(ab) << VJsonValue(ba) << true;
    // The helper numbers by position, so the second object has b = 1 and a = 2: the same keys as
    // ab with the values exchanged.
    VTest::newRow("objects with other values")
        << VJsonValue(ab) << VJsonValue(objectWithKeys({"b", "a"})) << false;
    // The order of insertion must not matter at inner levels either; the differing objects sit in
    // an array inside another object.
    VTest::newRow("nested") << VJsonValue(VJsonObject{{u"k"_s, VJsonArray{ab}}})
                            << VJsonValue(VJsonObject{{u"k"_s, VJsonArray{ba}}}) << true;
    // Emptiness does not make the two alike, since their types differ.
    VTest::newRow("empty array and empty object")
        << VJsonValue(VJsonArray()) << VJsonValue(VJsonObject()) << false;
}

void TestJson::equalityAndHash()
{
    VFETCH(VJsonValue, a);
    VFETCH(VJsonValue, b);
    VFETCH(bool, equal);
    VCOMPARE(a == b, equal);
    VCOMPARE(b == a, equal);
    VCOMPARE(a != b, !equal);
    // Hashes are checked for equal pairs only, because unequal values are allowed to collide. Two
    // seeds are used, so agreement must not depend on a particular one.
    if (equal) {
        VCOMPARE(vHash(a, 0), vHash(b, 0));
        VCOMPARE(vHash(a, 99), vHash(b, 99));
    }
}

void TestJson::hashKeys()
{
    // Pending requests are keyed by their id, a number or a string.
    VHash<VJsonValue, int> pending;
    pending.insert(VJsonValue(1), 10);
    pending.insert(VJsonValue(u"1"_s), 20);
    pending.insert(VJsonValue(VJsonObject{{u"a"_s, 1}}), 30);
    pending.insert(VJsonValue(1.0), 11); // the same key as 1
    // Four inserts leave three entries: 1.0 found the entry of 1 and overwrote 10 with 11, while
    // the string "1" kept an entry of its own.
    VCOMPARE(pending.size(), 3);
    VCOMPARE(pending.value(VJsonValue(1)), 11);
    VCOMPARE(pending.value(VJsonValue(u"1"_s)), 20);
    // The key is an object read from text, with the number written as 1.0. It finds the entry
    // stored under an object built in code with the int 1, so hash and equality agree across both
    // origins.
    VCOMPARE(pending.value(VJsonDocument::fromJson("{\"a\":1.0}").object()), 30);
    VVERIFY(!pending.contains(VJsonValue(2)));
}

void TestJson::compactForm_data()
{
    VTest::addColumn<VJsonValue>("value");
    VTest::addColumn<VByteArray>("expected");

    VTest::newRow("empty object") << VJsonValue(VJsonObject()) << VByteArray("{}");
    VTest::newRow("empty array") << VJsonValue(VJsonArray()) << VByteArray("[]");
    // Whole numbers get no exponent or decimal point, and minus zero loses its sign. The last
    // literal is 2^53 + 1, which no double can hold, so it is already 9007199254740992 before the
    // writer sees it.
    VTest::newRow("whole numbers")
        << VJsonValue(VJsonArray{5, -3, 0, -0.0, 1e15, 9007199254740993.0})
        << VByteArray("[5,-3,0,0,1000000000000000,9007199254740992]");
    // These lie outside the 64-bit integer range and are still written digit by digit, so the
    // writer cannot depend on a conversion to a 64-bit integer here.
    VTest::newRow("1e20 in full") << VJsonValue(VJsonArray{1e20, -1e20})
                                  << VByteArray("[100000000000000000000,-100000000000000000000]");
    // The shortest digits that read back as the same double are expected. 1e21 is written with an
    // exponent, whereas 1e20 in the row above is written in full, so the change of form lies
    // between them. 5e-324 is the smallest positive double.
    VTest::newRow("fractions and large numbers shortest")
        << VJsonValue(VJsonArray{0.5, 0.1, -2.25, 1e21, 1.5e300, 5e-324, 1.0 / 3})
        << VByteArray("[0.5,0.1,-2.25,1e+21,1.5e+300,5e-324,0.3333333333333333]");
    VTest::newRow("literals") << VJsonValue(VJsonArray{true, false, VJsonValue()})
                              << VByteArray("[true,false,null]");
    // Newline, tab, return, backspace and form feed have short escapes; the other two control
    // characters are written as four hexadecimal digits. The slash is left as it is.
    VTest::newRow("escapes") << VJsonValue(u"q\"b\\s/n\nt\tr\rb\bf\fc\u0001\u001f"_s)
                             << VByteArray("\"q\\\"b\\\\s/n\\nt\\tr\\rb\\bf\\fc\\u0001\\u001f\"");
    VTest::newRow("non-ASCII raw") << VJsonValue(u"\u00e9\u20ac\U0001F600"_s)
                                   << VByteArray("\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"");
    // A surrogate without its partner has no valid UTF-8 form, so U+FFFD, the bytes EF BF BD, is
    // written in its place. The explicit length 3 counts UTF-16 units.
    VTest::newRow("lone surrogate")
        << VJsonValue(VString(u"a\xd800z", 3)) << VByteArray("\"a\xef\xbf\xbdz\"");
    // Keys pass through the same escaping as string values, and "a" comes out first although it
    // was inserted second.
    VTest::newRow("nested, keys escaped")
        << VJsonValue(VJsonObject{{u"b\""_s, VJsonArray{VJsonObject()}}, {u"a"_s, 1}})
        << VByteArray("{\"a\":1,\"b\\\"\":[{}]}");
}

void TestJson::compactForm()
{
    VFETCH(VJsonValue, value);
    VFETCH(VByteArray, expected);
    VCOMPARE(compact(value), expected);
    // What was written reads back and is written again the same.
    VJsonParseError error;
    const VJsonDocument back = VJsonDocument::fromJson(expected, &error);
    VCOMPARE(int(error.error), int(VJsonParseError::NoError));
    // Text is compared here, not values. In the lone surrogate row the value read back holds
    // U+FFFD, so only the written form is stable from then on.
    VCOMPARE(compact(back.value()), expected);
}

void TestJson::compactCountsUtf8Bytes()
{
    // The Content-Length of a message counts bytes, not characters.
    const VJsonObject o{{u"text"_s, u"h\u00e9\u00e9"_s}};
    const VByteArray json = VJsonDocument(o).toJson(VJsonDocument::Compact);
    VCOMPARE(json, VByteArray("{\"text\":\"h\xc3\xa9\xc3\xa9\"}"));
    // 16 bytes: 10 for everything up to and including the h, 2 for each of the two accented
    // letters, and 2 for the closing quote and brace. Decoded, each accented letter is a single
    // unit, which gives 14 below.
    VCOMPARE(json.size(), vsizetype(16));
    VCOMPARE(VString::fromUtf8(json).size(), vsizetype(14));
    VCOMPARE(VJsonDocument(VJsonObject()).toJson(VJsonDocument::Compact).size(), vsizetype(2));
}

void TestJson::indentedForm()
{
    VJsonObject module;
    module.insert(u"version"_s, u"2.5"_s);
    module.insert(u"name"_s, u"Zel.Controls"_s);
    // One element of each layout case: a scalar on its own line, an object that opens a further
    // level, and an empty array that stays on one line.
    module.insert(u"components"_s, VJsonArray{1, VJsonObject{{u"x"_s, true}}, VJsonArray()});
    module.insert(u"empty"_s, VJsonObject());
    // Each level is indented by four spaces, empty containers are not broken up, and a newline
    // ends the text. Keys are in key order although "version" was inserted first.
    const VByteArray expected = "{\n"
                                "    \"components\": [\n"
                                "        1,\n"
                                "        {\n"
                                "            \"x\": true\n"
                                "        },\n"
                                "        []\n"
                                "    ],\n"
                                "    \"empty\": {},\n"
                                "    \"name\": \"Zel.Controls\",\n"
                                "    \"version\": \"2.5\"\n"
                                "}\n";
    VCOMPARE(VJsonDocument(module).toJson(VJsonDocument::Indented), expected);
    // Called without an argument, toJson() writes the indented form: the final newline appears,
    // which the compact form does not have.
    VCOMPARE(VJsonDocument(VJsonArray()).toJson(), VByteArray("[]\n"));
    // Indented text reads back as the same document.
    VCOMPARE(VJsonDocument::fromJson(expected).object(), module);
}

void TestJson::parseAndWrite_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VByteArray>("compact");

    VTest::newRow("white space and key order")
        << VByteArray(" {\"b\" : 1 ,\r\n\t\"a\":[ true, false , null ]} ")
        << VByteArray("{\"a\":[true,false,null],\"b\":1}");
    // The later value replaces the earlier one and the key appears once in the result.
    VTest::newRow("duplicate key: last wins")
        << VByteArray("{\"a\":1,\"b\":0,\"a\":2}") << VByteArray("{\"a\":2,\"b\":0}");
    VTest::newRow("members out of order, with nested values")
        << VByteArray(
               "{\"d\":{\"y\":1,\"x\":[2]},\"c\":\"s\",\"b\":[{\"q\":1,\"p\":\"v\"}],\"a\":null}")
        << VByteArray(
               "{\"a\":null,\"b\":[{\"p\":\"v\",\"q\":1}],\"c\":\"s\",\"d\":{\"x\":[2],\"y\":1}}");
    // The repeated name is not adjacent to its first use and its value changes type, from number
    // to object for b and from string to number for a. The later one must still win after sorting.
    VTest::newRow("duplicate keys out of order")
        << VByteArray("{\"b\":1,\"a\":\"x\",\"c\":[],\"b\":{\"z\":1},\"a\":2}")
        << VByteArray("{\"a\":2,\"b\":{\"z\":1},\"c\":[]}");
    // The escapes for the accented letter, the slash and the surrogate pair come back as raw
    // characters, the pair as one four-byte character. The newline must stay escaped in the
    // output.
    VTest::newRow("escapes decoded") << VByteArray("[\"\\u00e9\\/\\ud83d\\ude00\\n\"]")
                                     << VByteArray("[\"\xc3\xa9/\xf0\x9f\x98\x80\\n\"]");
    // 18446744073709551615 is 2^64 - 1, which has no exact double; the nearest is 2^64, and that
    // is what the writer prints. It is below 1e21, so it is printed without an exponent.
    VTest::newRow("numbers become doubles")
        << VByteArray("[1E2,-0.0,2.50,1e-2,18446744073709551615]")
        << VByteArray("[100,0,2.5,0.01,18446744073709551616]");
    // Integers too long for 64 bits are accepted and rounded to the nearest double. The first,
    // about 1.2e29, is written with an exponent; the second is 1e20 in size and still written in
    // full.
    VTest::newRow("integers beyond 64 bits")
        << VByteArray("[123456789012345678901234567890,-100000000000000000000]")
        << VByteArray("[1.2345678901234568e+29,-100000000000000000000]");
    // The digits inside the string must come through unchanged, while the same digits as a number
    // are rounded to a double.
    VTest::newRow("long integer next to a string holding digits")
        << VByteArray("{\"s\":\"12345678901234567890123\",\"n\":12345678901234567890123}")
        << VByteArray("{\"n\":1.2345678901234568e+22,\"s\":\"12345678901234567890123\"}");
    VTest::newRow("top-level scalar") << VByteArray("42") << VByteArray("42");
    // The special character moves around the eight-byte mark: sixteen plain characters, an escape
    // after seven, an escape after eight, an escape at the very start, and an empty string. A
    // reader that works in eight-byte steps must not step over a quote or backslash.
    VTest::newRow("strings around eight-byte runs")
        << VByteArray("[\"0123456789abcdef\",\"0123456\\\"\",\"01234567\\\\\",\"\\\\\\\"x\",\"\"]")
        << VByteArray("[\"0123456789abcdef\",\"0123456\\\"\",\"01234567\\\\\",\"\\\\\\\"x\",\"\"]");
    // Sixteen ASCII characters come before the first multi-byte one. The expected literal is split
    // before the A because a C++ hexadecimal escape takes as many digits as it can, and \x80A
    // would be read as one.
    VTest::newRow("non-ASCII after a long ASCII run")
        << VByteArray("[\"abcdefghijklmnop\xc3\xa9q\xf0\x9f\x98\x80\\u0041\"]")
        << VByteArray("[\"abcdefghijklmnop\xc3\xa9q\xf0\x9f\x98\x80"
                      "A\"]");
    VTest::newRow("member names: empty, escaped, long, non-ASCII")
        << VByteArray(
               "{\"\\u00e9\":4,\"a\\u0062\":2,\"a-member-name-longer-than-thirty-two-bytes\":3,"
               "\"\":1,\"ab\":5}")
        << VByteArray("{\"\":1,\"a-member-name-longer-than-thirty-two-bytes\":3,\"ab\":5,"
                      "\"\xc3\xa9\":4}");
    // Numbers too small for a double become 0 and are accepted, unlike 1e400, which parseErrors()
    // expects to be refused. Fifteen digits survive unchanged, while 2^53 + 1 is rounded down to
    // 2^53.
    VTest::newRow("number edges")
        << VByteArray("[-0,123456789012345,-123456789012345,9007199254740993,1e-400,-1e-400,0.5e1]")
        << VByteArray("[0,123456789012345,-123456789012345,9007199254740992,0,0,5]");
    VTest::newRow("request") << VByteArray(request)
                             << VByteArray("{\"id\":7,\"jsonrpc\":\"2.0\",\"method\":"
                                           "\"textDocument/hover\",\"params\":{\"position\":"
                                           "{\"character\":14,\"line\":3},\"textDocument\":"
                                           "{\"uri\":\"file:///a/b.zel\"}}}");
}

void TestJson::parseAndWrite()
{
    VFETCH(VByteArray, input);
    // Inside this test the fetched column hides the helper function compact(), which is why the
    // document's writer is called directly below.
    VFETCH(VByteArray, compact);
    VJsonParseError error;
    // Starts from an error, so the comparison with NoError also proves that a successful parse
    // resets the field and does not merely leave it alone.
    error.error = VJsonParseError::IllegalValue;
    const VJsonDocument doc = VJsonDocument::fromJson(input, &error);
    VCOMPARE(int(error.error), int(VJsonParseError::NoError));
    VVERIFY(!doc.isNull());
    VCOMPARE(doc.toJson(VJsonDocument::Compact), compact);
}

// Offsets count bytes from the start of the input, from 0. For text that ends too early the offset
// is the length of the input; otherwise it points at the place where reading could not go on, as
// in the rows below.
void TestJson::parseErrors_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<int>("error");
    VTest::addColumn<int>("offset");

    using E = VJsonParseError;
    VTest::newRow("empty") << VByteArray("") << int(E::EmptyDocument) << 0;
    // Blanks are skipped before the text is found to be empty, so the offset is 3, the end of the
    // input, not 0.
    VTest::newRow("blanks only") << VByteArray(" \n ") << int(E::EmptyDocument) << 3;
    VTest::newRow("unclosed object") << VByteArray("{\"a\":1") << int(E::UnterminatedObject) << 6;
    VTest::newRow("unclosed array") << VByteArray("[1,2") << int(E::UnterminatedArray) << 4;
    // The offset is that of the 1, at byte 5; the blank at byte 4 is skipped while the colon is
    // looked for.
    VTest::newRow("no colon") << VByteArray("{\"a\" 1}") << int(E::MissingNameSeparator) << 5;
    VTest::newRow("no comma") << VByteArray("[1 2]") << int(E::MissingValueSeparator) << 3;
    VTest::newRow("number as key") << VByteArray("{1:2}") << int(E::MissingMemberName) << 1;
    // After the comma a value must follow, so the closing bracket at byte 3 is reported as an
    // illegal value.
    VTest::newRow("trailing comma") << VByteArray("[1,]") << int(E::IllegalValue) << 3;
    VTest::newRow("unclosed string") << VByteArray("[\"abc") << int(E::UnterminatedString) << 5;
    // The offset is that of the backslash, byte 3, not of the letter after it.
    VTest::newRow("bad escape") << VByteArray("[\"a\\x\"]") << int(E::IllegalEscapeSequence) << 3;
    // A high surrogate must be followed directly by an escaped low one. The offset is the start of
    // the escape, as it is for the low surrogate on its own in the next row.
    VTest::newRow("lone high surrogate escape")
        << VByteArray("[\"\\ud800\"]") << int(E::IllegalEscapeSequence) << 2;
    VTest::newRow("lone low surrogate escape")
        << VByteArray("[\"\\udc00\"]") << int(E::IllegalEscapeSequence) << 2;
    VTest::newRow("invalid UTF-8 byte")
        << VByteArray("[\"a\xff\"]") << int(E::IllegalUTF8String) << 3;
    // C0 80 would encode U+0000 in two bytes where one is enough; UTF-8 allows only the shortest
    // form.
    VTest::newRow("overlong UTF-8")
        << VByteArray("[\"\xc0\x80\"]") << int(E::IllegalUTF8String) << 2;
    // ED A0 80 would decode to U+D800, a surrogate, which is not allowed in UTF-8.
    VTest::newRow("encoded surrogate")
        << VByteArray("[\"\xed\xa0\x80\"]") << int(E::IllegalUTF8String) << 2;
    // The sequence starting with E2 needs three bytes, but a quote follows the second. The error
    // points at the first byte of the sequence, byte 2, not at the quote.
    VTest::newRow("truncated UTF-8")
        << VByteArray("[\"\xe2\x82\"]") << int(E::IllegalUTF8String) << 2;
    VTest::newRow("raw control character")
        << VByteArray("[\"a\tb\"]") << int(E::UnescapedControlCharacter) << 3;
    VTest::newRow("text after the value") << VByteArray("[1] x") << int(E::GarbageAtEnd) << 4;
    VTest::newRow("two documents") << VByteArray("{}{}") << int(E::GarbageAtEnd) << 2;
    // A number may not continue after a leading zero, so the offset is that of the 1 at byte 2,
    // not of the start of the number.
    VTest::newRow("leading zero") << VByteArray("[01]") << int(E::IllegalNumber) << 2;
    VTest::newRow("bare minus") << VByteArray("[-]") << int(E::IllegalNumber) << 2;
    // The form of the number is correct and its size is not, so the offset is the start of the
    // number. The 400 nines in the next row also exceed the largest double, about 1.8e308.
    VTest::newRow("out of range") << VByteArray("[1e400]") << int(E::IllegalNumber) << 1;
    VTest::newRow("huge integer") << VByteArray(std::string(400, '9').c_str())
                                  << int(E::IllegalNumber) << 0;
    VTest::newRow("bad literal") << VByteArray("[tru]") << int(E::IllegalValue) << 1;
    VTest::newRow("single quotes") << VByteArray("{'a':1}") << int(E::MissingMemberName) << 1;
    // The length 4 is given explicitly so that the zero byte belongs to the input; a constructor
    // that stops at the terminator would pass just [1].
    VTest::newRow("nul byte after value") << VByteArray("[1]\0", 4) << int(E::GarbageAtEnd) << 3;
    // 512 levels are allowed, so the bracket that opens level 513 is the one refused, and it
    // stands at offset 512.
    VTest::newRow("arrays 600 deep") << nested(600, false) << int(E::DeepNesting) << 512;
    // Each level takes the five bytes {"a": and so the brace that opens level 513 is at 512 * 5 =
    // 2560.
    VTest::newRow("objects 600 deep") << nested(600, true) << int(E::DeepNesting) << 512 * 5;
    // The text is also unterminated, but the depth limit is met first, at byte 512, long before
    // the end of the 100000 brackets. Deep input must not turn into equally deep recursion.
    VTest::newRow("open brackets only")
        << VByteArray(std::string(100000, '[').c_str()) << int(E::DeepNesting) << 512;
}

void TestJson::parseErrors()
{
    VFETCH(VByteArray, input);
    VFETCH(int, error);
    VFETCH(int, offset);
    VJsonParseError e;
    const VJsonDocument doc = VJsonDocument::fromJson(input, &e);
    VVERIFY(doc.isNull());
    VVERIFY(!doc.isObject() && !doc.isArray());
    VCOMPARE(int(e.error), error);
    VCOMPARE(e.offset, offset);
    VVERIFY(!e.errorString().isEmpty());
    // A default-constructed error serves as the reference text; a real error must describe itself
    // differently.
    VVERIFY(e.errorString() != VJsonParseError().errorString());
}

void TestJson::truncatedMessagesNeverParse()
{
    // Every proper prefix of a message is malformed: reported, never a crash.
    const VByteArray full(request);
    // Runs from the empty prefix up to the text without its last byte. This can hold for every
    // prefix because the message is an object, complete only with its final brace; a bare number
    // such as 42 would still parse after being cut.
    for (vsizetype n = 0; n < full.size(); ++n) {
        VJsonParseError e;
        const VJsonDocument doc = VJsonDocument::fromJson(full.left(n), &e);
        VVERIFY2(doc.isNull(), full.left(n).constData());
        VVERIFY2(e.error != VJsonParseError::NoError, full.left(n).constData());
        // An offset equal to n is allowed and means the end of the prefix. Anything larger would
        // point into bytes that were not passed in.
        VVERIFY(e.offset >= 0 && e.offset <= n);
    }
    // The uncut message parses, so the failures above come from the cutting alone.
    VVERIFY(VJsonDocument::fromJson(full).isObject());
}

void TestJson::nestingLimit_data()
{
    VTest::addColumn<int>("depth");
    VTest::addColumn<bool>("objects");
    VTest::addColumn<bool>("parses");

    // Pairs of rows on either side of the limit show that it is exactly 512 and that it is the
    // same for arrays and objects.
    VTest::newRow("arrays 512") << 512 << false << true;
    VTest::newRow("arrays 513") << 513 << false << false;
    VTest::newRow("objects 512") << 512 << true << true;
    VTest::newRow("objects 513") << 513 << true << false;
}

void TestJson::nestingLimit()
{
    VFETCH(int, depth);
    VFETCH(bool, objects);
    VFETCH(bool, parses);
    VJsonParseError e;
    const VJsonDocument doc = VJsonDocument::fromJson(nested(depth, objects), &e);
    VCOMPARE(doc.isNull(), !parses);
    VCOMPARE(int(e.error), int(parses ? VJsonParseError::NoError : VJsonParseError::DeepNesting));
    if (!parses)
        return;
    // The innermost value is there.
    VJsonValue v = doc.value();
    // Goes down one level per step. A lookup that misses gives undefined, and lookups in undefined
    // would not arrive at the number 0 compared below, so a lost level is noticed.
    for (int i = 0; i < depth; ++i)
        v = objects ? v[u"a"_s] : v[0];
    VCOMPARE(v, VJsonValue(0));
    // And the writer handles the depth as well.
    VCOMPARE(doc.toJson(VJsonDocument::Compact), nested(depth, objects));
}

void TestJson::paddingOrNot()
{
    // Parsed in place (room after the text) or copied first: the same result.
    const VByteArray exact(request);
    VByteArray roomy(request);
    // reserve() enlarges the buffer and leaves the size alone, so both arrays hold the same text
    // and differ only in the room behind it.
    roomy.reserve(roomy.size() + 1000);
    // Confirms the precondition of the comparison: without spare room the second input would take
    // the same way through the reader as the first could.
    VVERIFY(roomy.capacity() - roomy.size() >= 64);
    const VJsonDocument a = VJsonDocument::fromJson(exact);
    const VJsonDocument b = VJsonDocument::fromJson(roomy);
    VVERIFY(a.isObject());
    VCOMPARE(a, b);
    // A slice of a larger buffer reads only the slice.
    VByteArray padded(request);
    // Appending and then truncating changes the size but need not clear the bytes behind it, so
    // leftovers may stand directly after the text. The reader must go by the size.
    padded.append("garbage", 7);
    padded.truncate(exact.size());
    VCOMPARE(VJsonDocument::fromJson(padded), a);
    // The length leaves out the closing brace, although that byte is still in memory right behind
    // the slice. Reading even one byte too far would complete the object and make it parse.
    VCOMPARE(VJsonDocument::fromJson(exact.constData(), exact.size() - 1).isNull(), true);
}

void TestJson::parseOnManyThreads()
{
    // Each thread has its own parser and its own cache of member names.
    std::vector<std::thread> threads;
    // One counter per thread. The vector is not resized while they run and each thread touches
    // only its own element, so no lock is needed.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop variable goes on changing; the
        // counters are captured by reference and outlive the threads, which are joined below.
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 200; ++i) {
                // The ids of the threads cannot overlap: thread 2 uses 2000 to 2199, for example.
                // A result that leaked from one thread to another would show up as a different id.
                const VByteArray text = "{\"id\":" + VByteArray::number(t * 1000 + i) +
                                        ",\"method\":\"m\",\"params\":{\"k\":[1,2]}}";
                const VJsonObject o = VJsonDocument::fromJson(text).object();
                if (o.value(u"id").toInt() == t * 1000 + i &&
                    o.value(u"params")[u"k"_s][1].toInt() == 2)
                    ++good[size_t(t)];
            }
        });
    }
    for (std::thread &th : threads)
        th.join();
    // The counters are read after the joins, so no thread is still writing to them.
    VCOMPARE(good, (std::vector<int>{200, 200, 200, 200}));
}

void TestJson::nearTextsReadApart()
{
    // Member names and short string values are shared from caches keyed by
    // their bytes: texts of every length up to 40 that differ in one byte
    // come back as they were written, read from the middle of a message (room
    // for a sixteen-byte read after the quote) and from its end.
    const std::string padding(20, ' ');
    for (size_t length = 1; length <= 40; ++length) {
        std::string a;
        // Steps through the alphabet by seven: a, h, o, v, c and so on. Since 7 and 26 share no
        // factor, a letter comes back only after 26 places, so a text shifted by a few bytes does
        // not look like itself.
        for (size_t k = 0; k < length; ++k)
            a += char('a' + (k * 7) % 26);
        for (size_t at = 0; at < length; ++at) {
            std::string b = a;
            // The pattern has lower-case letters only, so Z differs from whatever stood there and
            // b differs from a in exactly this byte, at every position in turn.
            b[at] = 'Z';
            for (const std::string *text : {&a, &b}) {
                // Blanks after the value are legal and are not written back. They only change how
                // many bytes follow the string in the buffer.
                for (const std::string &tail : {std::string(), padding}) {
                    // The same text is used as name and as value, so both kinds of sharing see it;
                    // in the array form it is an element.
                    const std::string object = "{\"" + *text + "\":\"" + *text + "\"}";
                    const std::string array = "[\"" + *text + "\",0]";
                    for (const std::string &message : {object, array}) {
                        const std::string input = message + tail;
                        const VJsonDocument doc = VJsonDocument::fromJson(
                            VByteArray(input.data(), vsizetype(input.size())));
                        // The messages are already in compact form, so the output must equal the
                        // message without its tail, byte for byte.
                        VCOMPARE(doc.toJson(VJsonDocument::Compact),
                                 VByteArray(message.data(), vsizetype(message.size())));
                    }
                }
            }
        }
    }
}

void TestJson::manyDistinctTexts()
{
    // More distinct short names and values than the reader keeps for the
    // process: those past its bounds are read as well, on two threads.
    std::vector<int> good(2, 0);
    const auto readAll = [&good](int t) {
        for (int i = 0; i < 6000; ++i) {
            // The thread number comes first in the tag, so the two threads never produce the same
            // text. That makes 12000 different names and as many different values in all.
            const std::string tag = std::to_string(t) + "-" + std::to_string(i);
            const std::string text = "{\"name-" + tag + "\":\"value-" + tag + "\"}";
            const VJsonObject o = VJsonDocument::fromJson(VByteArray::fromStdString(text)).object();
            const std::string key = "name-" + tag;
            // Counts only a message with its single member found under its own name and with its
            // own value; a mix-up with another text leaves the count short of 6000.
            if (o.size() == 1 && o.value(key.c_str()).toString().toStdString() == "value-" + tag)
                ++good[size_t(t)];
        }
    };
    // The second thread runs while this one reads its own 6000 messages. Both are finished before
    // the counters are compared.
    std::thread other(readAll, 1);
    readAll(0);
    other.join();
    VCOMPARE(good, (std::vector<int>{6000, 6000}));
}

void TestJson::copiesAreSnapshots()
{
    VJsonObject original{{u"a"_s, 1}};
    const VJsonObject copy = original;
    const VJsonValue asValue = original;
    // The original is changed in both ways, by adding and by removing, after the copies were
    // taken. Neither change may reach the copied object or the value made from it.
    original.insert(u"b"_s, 2);
    original.remove(u"a");
    VCOMPARE(copy.keys(), VStringList{u"a"_s});
    VCOMPARE(asValue.toObject().keys(), VStringList{u"a"_s});
    VCOMPARE(original.keys(), VStringList{u"b"_s});

    VJsonArray list{1, 2};
    const VJsonValue listValue = list;
    // The list goes from [1,2] to [1,2,3] and then to [2,3], while the value taken earlier still
    // has 1 at the front and two elements.
    list.append(3);
    list.removeAt(0);
    VCOMPARE(listValue.toArray().size(), vsizetype(2));
    VCOMPARE(listValue[0], VJsonValue(1));
    VCOMPARE(list, (VJsonArray{2, 3}));

    // Strings read from repeated text stay apart: changing one changes no other.
    const VByteArray message("[\"textDocument/hover\",\"textDocument/hover\"]");
    const VJsonDocument first = VJsonDocument::fromJson(message);
    VJsonArray second = VJsonDocument::fromJson(message).array();
    // The text holds the same characters in both elements and in both documents, the case in which
    // storage might be shared. Appending to a copy of it and storing that at index 1 must leave
    // the other three strings as they were.
    VString text = second.at(0).toString();
    text.append(u"!");
    second.replace(1, text);
    VCOMPARE(second.at(0).toString(), u"textDocument/hover"_s);
    VCOMPARE(second.at(1).toString(), u"textDocument/hover!"_s);
    VCOMPARE(first.array().at(0).toString(), u"textDocument/hover"_s);
    VCOMPARE(first.array().at(1).toString(), u"textDocument/hover"_s);

    // Inserting an object into itself stores the old content.
    VJsonObject self{{u"x"_s, 1}};
    // The argument is the very object being changed, so its content has to be secured before the
    // insertion alters it. The inner object has just x, not another self.
    self.insert(u"self"_s, self);
    VCOMPARE(compact(self), VByteArray("{\"self\":{\"x\":1},\"x\":1}"));
}

// A message whose values are of every kind: short names and texts, a long
// text, texts with escapes and non-ASCII characters, nested objects and arrays.
const char *const mixedMessage =
    "{\"id\":1,\"params\":{\"items\":[{\"label\":\"caf\\u00e9\",\"n\":[1,2]},"
    "{\"label\":\"tab\\tx\"}],\"text\":\""
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789\"},\"tag\":\"\xc3\xa9t\xc3\xa9\"}";

// The same 110 digits as the "text" member of mixedMessage. The two must be changed together,
// along with the length checked in readPartsSharedBetweenThreads().
const char *const mixedLongText =
    "0123456789012345678901234567890123456789012345678901234567890123456789"
    "0123456789012345678901234567890123456789";

void TestJson::partsOutliveTheirDocument()
{
    // Values taken out of a read document stay whole after the document and
    // every other part of it are gone.
    VJsonObject params;
    VJsonArray items;
    VJsonValue firstLabel;
    VJsonValue longText;
    VJsonObject second;
    {
        // The document lives only in this block. The parts are assigned to variables declared
        // outside, at several depths, so what they refer to must survive its destruction.
        const VJsonDocument doc = VJsonDocument::fromJson(VByteArray(mixedMessage));
        VVERIFY(doc.isObject());
        params = doc[u"params"].toObject();
        items = params.value(u"items").toArray();
        firstLabel = items.at(0)[u"label"];
        longText = params.value(u"text");
        second = items.at(1).toObject();
    }
    VCOMPARE(firstLabel.toString(), VString::fromUtf8("caf\xc3\xa9"));
    VCOMPARE(longText.toString(), VString::fromUtf8(mixedLongText));
    VCOMPARE(compact(second), VByteArray("{\"label\":\"tab\\tx\"}"));
    // Drops the object from which the items were taken; the array must not depend on its parent
    // any more than on the document.
    params = VJsonObject();
    VCOMPARE(compact(items),
             VByteArray("[{\"label\":\"caf\xc3\xa9\",\"n\":[1,2]},{\"label\":\"tab\\tx\"}]"));
    // The same step one level deeper: the numbers are taken out first, then the array that held
    // them is released.
    const VJsonArray numbers = items.at(0)[u"n"].toArray();
    items = VJsonArray();
    VCOMPARE(numbers, (VJsonArray{1, 2}));
}

void TestJson::writesToReadValuesCopyThem_data()
{
    VTest::addColumn<WriteValue>("write");
    VTest::addColumn<VByteArray>("written");

    // Setting v to null after taking the object out of it removes the handle through which the
    // object was reached, so o is then the one being written to without v sharing it. The rows
    // that write to an object taken from v repeat this step.
    VTest::newRow("insert at the top") << WriteValue([](VJsonValue &v) {
        VJsonObject o = v.toObject();
        v = VJsonValue();
        o.insert(u"a"_s, true);
        v = o;
    }) << VByteArray("{\"a\":true,\"id\":1,\"params\":{\"k\":[1,\"x\"]}}");
    VTest::newRow("remove at the top") << WriteValue([](VJsonValue &v) {
        VJsonObject o = v.toObject();
        v = VJsonValue();
        o.remove(u"params");
        v = o;
    }) << VByteArray("{\"id\":1}");
    // The nested object is a copy, so changing it has no effect on o until it is inserted again
    // under the same name.
    VTest::newRow("replace a nested object") << WriteValue([](VJsonValue &v) {
        VJsonObject o = v.toObject();
        v = VJsonValue();
        VJsonObject params = o.value(u"params").toObject();
        params.insert(u"k"_s, VJsonValue(u"y"_s));
        o.insert(u"params"_s, params);
        v = o;
    }) << VByteArray("{\"id\":1,\"params\":{\"k\":\"y\"}}");
    // The result is the array itself, put in place of the whole value, which is why the expected
    // text has no surrounding object.
    VTest::newRow("append to a nested array") << WriteValue([](VJsonValue &v) {
        VJsonArray k = v[u"params"][u"k"_s].toArray();
        k.append(3);
        v = k;
    }) << VByteArray("[1,\"x\",3]");
    // Taking params leaves id as the single member, so erasing at begin() removes exactly that
    // one. The taken value is then still read, after it has left its object.
    VTest::newRow("take and erase") << WriteValue([](VJsonValue &v) {
        VJsonObject o = v.toObject();
        v = VJsonValue();
        const VJsonValue params = o.take(u"params");
        o.erase(o.begin());
        o.insert(u"params"_s, params[u"k"_s]);
        v = o;
    }) << VByteArray("{\"params\":[1,\"x\"]}");
}

void TestJson::writesToReadValuesCopyThem()
{
    // An object or array read from text is written to like any other: the
    // writer gets its own copy, and what was read, and every part of it
    // taken before, is unchanged, even when the writer held the only
    // reference to the read object.
    VFETCH(WriteValue, write);
    VFETCH(VByteArray, written);
    const VByteArray text("{\"id\":1,\"params\":{\"k\":[1,\"x\"]}}");
    const VJsonDocument kept = VJsonDocument::fromJson(text);
    // A nested part is taken before any writing, so that both the whole and a part read earlier
    // can be checked for changes afterwards.
    const VJsonValue keptParams = kept[u"params"];
    VJsonValue v = VJsonDocument::fromJson(text).value();
    write(v);
    VCOMPARE(compact(v), written);
    // The text can serve as its own expected output because it is compact and its names are
    // already in key order.
    VCOMPARE(kept.toJson(VJsonDocument::Compact), text);
    VCOMPARE(compact(keptParams), VByteArray("{\"k\":[1,\"x\"]}"));

    // The same writes to the only holder of a read document's value.
    VJsonValue only = VJsonDocument::fromJson(text).value();
    write(only);
    VCOMPARE(compact(only), written);
}

void TestJson::duplicatesAndFailuresReleaseWhatWasRead_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VByteArray>("written"); // empty: the text is refused

    // Of repeated names the last is kept; the values of the earlier ones,
    // and everything read before a text is refused, are released (the leak
    // checker of the checked build fails the test otherwise).
    VTest::newRow("repeated name, nested values")
        << VByteArray("{\"a\":{\"s\":\"caf\\u00e9\",\"t\":[\"\xc3\xa9\"]},\"a\":[1,\"x\\n\"]}")
        << VByteArray("{\"a\":[1,\"x\\n\"]}");
    // The repeated names contain an escape, so they have to be decoded before they can be seen to
    // be the same. z precedes the accented letter in the result.
    VTest::newRow("repeated decoded name")
        << VByteArray("{\"\\u00e9\":[{\"b\":\"\\t\"}],\"z\":0,\"\\u00e9\":2}")
        << VByteArray("{\"z\":0,\"\xc3\xa9\":2}");
    VTest::newRow("repeated name inside an array")
        << VByteArray("[{\"k\":\"\\\"\",\"k\":{\"m\":\"\\\\\"}},{\"k\":1}]")
        << VByteArray("[{\"k\":{\"m\":\"\\\\\"}},{\"k\":1}]");
    // The text stops after the last colon, when several finished nested values and a decoded name
    // have already been read.
    VTest::newRow("refused after nested values")
        << VByteArray("{\"a\":{\"b\":[\"\\u00e9\",{\"c\":\"\\n\"}]},\"\\u00e8\":[\"x\\t\"],\"d\":")
        << VByteArray();
    // The bad literal stands in the second inner array, so one inner array is complete and another
    // half filled when reading stops.
    VTest::newRow("refused inside a nested array")
        << VByteArray("[[\"\\n\",{\"a\":\"\\t\"}],[\"\\r\",tru]]") << VByteArray();
    // A string with an escape is read before the brackets begin, so there is already a value to
    // dispose of when the depth limit refuses the rest.
    VTest::newRow("refused past the nesting limit")
        << VByteArray(("[\"\\n\"," + std::string(600, '[')).c_str()) << VByteArray();
}

void TestJson::duplicatesAndFailuresReleaseWhatWasRead()
{
    VFETCH(VByteArray, input);
    VFETCH(VByteArray, written);
    VJsonParseError error;
    const VJsonDocument doc = VJsonDocument::fromJson(input, &error);
    if (written.isEmpty()) {
        // A refusal must show in both places: the document is null and the error is set.
        VVERIFY(doc.isNull());
        VVERIFY(error.error != VJsonParseError::NoError);
    } else {
        VCOMPARE(int(error.error), int(VJsonParseError::NoError));
        VCOMPARE(doc.toJson(VJsonDocument::Compact), written);
    }
}

void TestJson::readPartsSharedBetweenThreads()
{
    // Parts of one read document copied and released on several threads
    // while the document itself is released: each thread reads them whole.
    std::vector<std::thread> threads;
    std::vector<int> good(4, 0);
    {
        const VJsonDocument doc = VJsonDocument::fromJson(VByteArray(mixedMessage));
        VVERIFY(doc.isObject());
        for (int t = 0; t < 4; ++t) {
            // The capture takes a handle of its own for each thread, made here before the thread
            // starts, so no thread touches the document. At the end of the block the document is
            // destroyed while the threads may still be reading.
            threads.emplace_back([t, &good, params = doc[u"params"]] {
                for (int i = 0; i < 500; ++i) {
                    VJsonValue copy = params;
                    const VJsonArray items = copy[u"items"_s].toArray();
                    // Releases the copy while an array taken from it is still in use, so
                    // references are taken and dropped on all four threads throughout the loop.
                    copy = VJsonValue();
                    // Reads from both items and from the long text: the decoded tab, the second
                    // number of the first item and the length 110. Damage to any of these leaves
                    // the count below 500.
                    if (items.at(1)[u"label"_s].toString() == u"tab\tx"_s &&
                        items.at(0)[u"n"_s][1].toInt() == 2 &&
                        params[u"text"_s].toString().size() == 110)
                        ++good[size_t(t)];
                }
            });
        }
    }
    for (std::thread &th : threads)
        th.join();
    VCOMPARE(good, (std::vector<int>{500, 500, 500, 500}));
}

void TestJson::arrayOperations()
{
    VJsonArray a;
    a.append(2);
    // The array grows step by step: [2], then ["first",2], then ["first",true,2] after the
    // insertion at index 1.
    a.prepend(u"first"_s);
    a.insert(1, true);
    a.insert(99, 3); // clipped: appended
    // An array keeps the place and stores null, so the size becomes 5. An object would leave the
    // member out instead.
    a.append(VJsonValue(VJsonValue::Undefined));
    VCOMPARE(compact(a), VByteArray("[\"first\",true,2,3,null]"));
    VCOMPARE(a.first(), VJsonValue(u"first"_s));
    VCOMPARE(a.last(), VJsonValue(VJsonValue::Null));
    VVERIFY(a.contains(VJsonValue(3)));
    // Searching uses the equality of values, in which the number 3 and the string "3" differ.
    VVERIFY(!a.contains(VJsonValue(u"3"_s)));
    a.removeAt(0);
    a.removeAt(10); // out of range: nothing
    // After the first removal the array is [true,2,3,null], so this returns true and leaves
    // [2,3,null]. The assignment below then writes through the element reference and replaces the
    // 2.
    VCOMPARE(a.takeAt(0), VJsonValue(true));
    a[0] = VJsonValue(u"two"_s);
    VCOMPARE(compact(a), VByteArray("[\"two\",3,null]"));

    double sum = 0;
    for (const VJsonValue &v : VJsonArray{1, 2, 4})
        sum += v.toDouble();
    VCOMPARE(sum, 7.0);

    // An empty string in the list stays an element and is not dropped or turned into null.
    VCOMPARE(compact(VJsonArray::fromStringList(VStringList{u"a"_s, u""_s})),
             VByteArray("[\"a\",\"\"]"));
}

void TestJson::variants()
{
    VVariantMap props;
    props.insert(u"name"_s, u"x"_s);
    props.insert(u"count"_s, 3);
    // The default-constructed variant in the middle becomes null and keeps its position; leaving
    // it out would shift the elements after it.
    props.insert(u"flags"_s, VVariantList{true, VVariant(), 2.5});
    props.insert(u"none"_s, VVariant(nullptr));
    VCOMPARE(VJsonDocument::fromVariant(props).toJson(VJsonDocument::Compact),
             VByteArray("{\"count\":3,\"flags\":[true,null,2.5],\"name\":\"x\",\"none\":null}"));
    VCOMPARE(
        VJsonDocument::fromVariant(VVariant(VStringList{u"p"_s})).toJson(VJsonDocument::Compact),
        VByteArray("[\"p\"]"));
    // Null and undefined both dump as null.
    VCOMPARE(VJsonDocument::fromVariant(VJsonValue(VJsonValue::Null).toVariant()).toJson(),
             VByteArray("null"));
    // These two results have no newline at the end although toJson() is called with its default
    // form, in contrast to the "[]\n" expected in indentedForm().
    VCOMPARE(VJsonDocument::fromVariant(VJsonValue(VJsonValue::Undefined).toVariant()).toJson(),
             VByteArray("null"));

    // And back: the variant forms of JSON values.
    const VJsonValue v = VJsonDocument::fromJson("{\"a\":[1,\"s\"],\"b\":null}").value();
    const VVariantMap m = v.toVariant().toMap();
    VCOMPARE(m.value(u"a"_s).toList().size(), vsizetype(2));
    VCOMPARE(m.value(u"a"_s).toList().at(1).toString(), u"s"_s);
    VVERIFY(m.value(u"b"_s).isNull());
    // Undefined turns into an invalid variant, so the difference between the two survives on the
    // variant side even though writing turns it into null.
    VVERIFY(!VJsonValue(VJsonValue::Undefined).toVariant().isValid());
    // Converting to variants and back must give an equal value, nested array and null member
    // included.
    VCOMPARE(VJsonValue::fromVariant(v.toVariant()), v);
}

// Every thread of a process gets (and zeroes) the static thread storage of
// every loaded object when it starts, whether it ever reads JSON or not: the
// reader's per-thread caches live on the heap, made by a thread's first
// read, so what a thread gets stays small (the reader's state alone is about
// 100 KB).
void TestJson::threadStorageStaysSmall()
{
    // A read on this thread and on a new one first: made on first use, the
    // state must not show in the static storage either way.
    VVERIFY(VJsonDocument::fromJson(R"({"a": [1, 2, {"b": "c"}]})").isObject());
    bool readThere = false;
    // The flag is written by the new thread and read after the join, which orders the two accesses
    // without a lock.
    std::thread other([&readThere] { readThere = VJsonDocument::fromJson("[1, 2, 3]").isArray(); });
    other.join();
    VVERIFY(readThere);
    size_t total = 0;
    // Calls the function once for each loaded object, the program and its shared libraries. It
    // takes a plain function pointer, so the lambda cannot capture, and the running total travels
    // through the data pointer.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                // A PT_TLS header describes the thread storage of one object. Its size in memory
                // is added, not its size in the file, because zero-initialised variables take up
                // no room in the file but do in every thread.
                if (info->dlpi_phdr[i].p_type == PT_TLS)
                    *static_cast<size_t *>(data) += info->dlpi_phdr[i].p_memsz;
            }
            // Any other result would end the walk, and the remaining objects would be missing from
            // the total.
            return 0;
        },
        &total);
    // The limit of 32768 bytes is for the sum over all loaded objects, not for one library, so
    // thread-local variables added elsewhere count too. On failure the message shows the total
    // that was found.
    VVERIFY2(total < 32 * 1024, VString::number(vint64(total)).toUtf8().constData());
}

VTEST_MAIN(TestJson)
