// Enumeration tables (names, keys, values, lookup, the registry) and flag sets.

#include "vyr/core/vflags.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/test/vtest.h"

#include <functional>
#include <string>

namespace EnumFixture {

// Blue and Azure share a value; Green follows Red.
#define ENUM_FIXTURE_COLORS(X) X(Red, 1) X(Green) X(Blue, 8) X(Azure, 8) X(None, 0)
// An entry without a number takes the previous value plus one, so Green is 1 + 1 = 2. The whole
// list gives 1, 2, 8, 8, 0, which is neither sorted nor free of duplicates.
V_ENUM_CLASS(Color, ENUM_FIXTURE_COLORS)

#define ENUM_FIXTURE_SPEEDS(X) X(Slow) X(Fast, 5) X(Faster)
V_ENUM(Speed, ENUM_FIXTURE_SPEEDS, vuint8)

class Holder
{
public:
// Dotted follows Dashed and so becomes -2 + 1 = -1. That is also the number a failed key lookup
// returns, which the keyToValue rows depend on.
#define ENUM_FIXTURE_STYLES(X) X(Solid) X(Dashed, -2) X(Dotted)
    // Expanded inside the class, so the table's scope is "EnumFixture::Holder" and not just the
    // namespace.
    V_ENUM_CLASS_IN_CLASS(Style, ENUM_FIXTURE_STYLES)
#define ENUM_FIXTURE_KINDS(X) X(Leaf, 33) X(Branch, 33)
    V_ENUM_IN_CLASS(Kind, ENUM_FIXTURE_KINDS)

    // Declared without a table; it gets one below.
    enum Shape { Round = 3, Square = 4 };
};

// The list carries names without numbers. The values 3 and 4 must come from the enumeration
// itself, since counting from zero would give 0 and 1.
#define ENUM_FIXTURE_SHAPES(X) X(Round) X(Square)
// Stands after Holder is complete and outside it, yet the table still reports
// "EnumFixture::Holder" as its scope. Its late position also puts Shape behind Style and Kind in
// the registry order.
V_ENUM_META(Holder::Shape, ENUM_FIXTURE_SHAPES)

enum class Unlisted { A, B };

// Has no table on purpose of the tests: unregistered() expects a null lookup for it. ReadWrite is
// 1 | 2 = 3, a combination and not a bit of its own, which the testFlag rows use.
enum class Option { None = 0, Read = 1, Write = 2, Append = 4, ReadWrite = Read | Write };
// The flag set needs no enumeration table; Options works although Option has none.
V_DECLARE_FLAGS(Options, Option)
V_DECLARE_OPERATORS_FOR_FLAGS(Options)

} // namespace EnumFixture

// An unscoped enumeration converts to int by itself, so the built-in integer operators compete
// with the flag operators here. With an enum class such as Option they do not.
enum PlainBit { BitA = 1, BitB = 2, BitC = 8 };
V_DECLARE_FLAGS(PlainBits, PlainBit)
V_DECLARE_OPERATORS_FOR_FLAGS(PlainBits)

using namespace EnumFixture;
using Keys = VList<std::string>;
using Values = VList<int>;
using OptionsOp = std::function<Options()>;
using MetaEnumPtr = const VMetaEnum *;

namespace {

// The table must not be null, and key(i) must not be null for an index in range, because a
// std::string cannot be built from a null pointer.
Keys keysOf(const VMetaEnum *m)
{
    Keys r;
    for (int i = 0; i < m->keyCount(); ++i)
        r.append(m->key(i));
    return r;
}

// Walks by index and not by key lookup, so entries that share a value both appear: Color gives 1,
// 2, 8, 8, 0.
Values valuesOf(const VMetaEnum *m)
{
    Values r;
    for (int i = 0; i < m->keyCount(); ++i)
        r.append(m->value(i));
    return r;
}

// Turns a null key into visible text, so that a missing key can be compared as a std::string.
// Building the string straight from null would be undefined behaviour.
std::string text(const char *s)
{
    return s ? std::string(s) : std::string("<null>");
}

// Checked at compile time: flag operators are constant expressions.
static_assert((Option::Read | Option::Write) == Option::ReadWrite);
// A failure here stops the build, before any test can run. It also needs the default constructor
// and toInt() to stay constexpr.
static_assert(Options().toInt() == 0);
// Read is 1 and Write is 2, so 1 & 2 leaves no bit.
static_assert(!Options(Option::Read).testFlag(Option::Write));

} // namespace

// A method ending in _data fills the rows for the test of the same name, which reads the columns
// back with VFETCH. Column names and types must therefore agree between the two methods.
class TestVMetaEnum : public VObject
{
    V_OBJECT(TestVMetaEnum, VObject)

public:
    void tables_data();
    void tables();
    void keyToValue_data();
    void keyToValue();
    void valueToKey_data();
    void valueToKey();
    void unregistered();
    void registry();
    void typedHelpers();
    void flagOperators_data();
    void flagOperators();
    void testFlag_data();
    void testFlag();
    void plainEnumFlags();

    // The data methods are listed beside their tests. A new test needs its entry here as well as
    // its declaration above.
    V_META_BEGIN
    V_SLOT(tables_data)
    V_SLOT(tables)
    V_SLOT(keyToValue_data)
    V_SLOT(keyToValue)
    V_SLOT(valueToKey_data)
    V_SLOT(valueToKey)
    V_SLOT(unregistered)
    V_SLOT(registry)
    V_SLOT(typedHelpers)
    V_SLOT(flagOperators_data)
    V_SLOT(flagOperators)
    V_SLOT(testFlag_data)
    V_SLOT(testFlag)
    V_SLOT(plainEnumFlags)
    V_META_END
};

// Name, scope and keys with values in declaration order, duplicates included.
void TestVMetaEnum::tables_data()
{
    // A row streams its cells in the order of these columns, so a column added in the middle
    // shifts the cells of the rows below.
    VTest::addColumn<MetaEnumPtr>("table");
    VTest::addColumn<std::string>("name");
    VTest::addColumn<std::string>("scope");
    VTest::addColumn<bool>("scoped");
    VTest::addColumn<Keys>("keys");
    VTest::addColumn<Values>("values");

    VTest::newRow("enum class") << vMetaEnumOf<Color>() << std::string("Color")
                                << std::string("EnumFixture") << true
                                << Keys{"Red", "Green", "Blue", "Azure", "None"}
                                << Values{1, 2, 8, 8, 0};
    // Slow starts at 0 because it is the first entry, and Faster is 5 + 1 = 6. The underlying type
    // is vuint8, but the table hands the values out as int.
    VTest::newRow("plain enum with underlying type")
        << vMetaEnumOf<Speed>() << std::string("Speed") << std::string("EnumFixture") << false
        << Keys{"Slow", "Fast", "Faster"} << Values{0, 5, 6};
    VTest::newRow("enum class in a class")
        << vMetaEnumOf<Holder::Style>() << std::string("Style")
        << std::string("EnumFixture::Holder") << true << Keys{"Solid", "Dashed", "Dotted"}
        << Values{0, -2, -1};
    // Both keys keep their own entry although they share the value 33.
    VTest::newRow("plain enum in a class")
        << vMetaEnumOf<Holder::Kind>() << std::string("Kind") << std::string("EnumFixture::Holder")
        << false << Keys{"Leaf", "Branch"} << Values{33, 33};
    VTest::newRow("table of a declared enum")
        << vMetaEnumOf<Holder::Shape>() << std::string("Shape")
        << std::string("EnumFixture::Holder") << false << Keys{"Round", "Square"} << Values{3, 4};
}

void TestVMetaEnum::tables()
{
    VFETCH(MetaEnumPtr, table);
    VFETCH(std::string, name);
    VFETCH(std::string, scope);
    VFETCH(bool, scoped);
    VFETCH(Keys, keys);
    VFETCH(Values, values);

    // Comes first because the lines below dereference the pointer, and a lookup for an enumeration
    // without a table gives null.
    VVERIFY(table);
    VCOMPARE(std::string(table->name()), name);
    VCOMPARE(std::string(table->scope()), scope);
    // The qualified name joins scope and name with "::", for example "EnumFixture::Holder" and
    // "Kind" to "EnumFixture::Holder::Kind".
    VCOMPARE(std::string(table->qualifiedName()), scope + "::" + name);
    VCOMPARE(table->isScoped(), scoped);
    VCOMPARE(table->keyCount(), keys.size());
    VCOMPARE(keysOf(table), keys);
    VCOMPARE(valuesOf(table), values);
    // An index outside 0 to keyCount() - 1 gives null at both ends. The cast gives the comparison
    // two operands of the same pointer type.
    VCOMPARE(table->key(-1), static_cast<const char *>(nullptr));
    VCOMPARE(table->key(table->keyCount()), static_cast<const char *>(nullptr));
    // The result -1 for a bad index is also a real value of Style, so a caller has to check the
    // index and not the result.
    VCOMPARE(table->value(table->keyCount()), -1);
}

void TestVMetaEnum::keyToValue_data()
{
    VTest::addColumn<MetaEnumPtr>("table");
    VTest::addColumn<std::string>("key");
    VTest::addColumn<bool>("caseSensitive");
    VTest::addColumn<int>("expected");
    VTest::addColumn<bool>("ok");

    const VMetaEnum *color = vMetaEnumOf<Color>();
    VTest::newRow("exact") << color << std::string("Green") << true << 2 << true;
    VTest::newRow("duplicate value, second key")
        << color << std::string("Azure") << true << 8 << true;
    VTest::newRow("zero value") << color << std::string("None") << true << 0 << true;
    VTest::newRow("other case is unknown") << color << std::string("green") << true << -1 << false;
    // Only the case differs from the stored key, so the lookup without case finds Green and its
    // value 2.
    VTest::newRow("other case, ignoring case")
        << color << std::string("gREEN") << false << 2 << true;
    // The whole key has to match; a shorter text that agrees so far is still a miss.
    VTest::newRow("prefix is unknown") << color << std::string("Gree") << true << -1 << false;
    // Runs without case sensitivity and still matches nothing, so an empty key is an ordinary
    // miss.
    VTest::newRow("empty") << color << std::string() << false << -1 << false;
    VTest::newRow("negative value")
        << vMetaEnumOf<Holder::Style>() << std::string("Dashed") << true << -2 << true;
    // The expected number equals the one for a miss. The ok column alone tells the two apart.
    VTest::newRow("-1 is a value, not a miss")
        << vMetaEnumOf<Holder::Style>() << std::string("Dotted") << true << -1 << true;
}

void TestVMetaEnum::keyToValue()
{
    VFETCH(MetaEnumPtr, table);
    VFETCH(std::string, key);
    VFETCH(bool, caseSensitive);
    VFETCH(int, expected);
    VFETCH(bool, ok);

    // Starts as the opposite of the expected answer, so a lookup that never writes the flag fails
    // the comparison below.
    bool found = !ok;
    VCOMPARE(
        table->keyToValue(key, caseSensitive ? Vyr::CaseSensitive : Vyr::CaseInsensitive, &found),
        expected);
    VCOMPARE(found, ok);
    // The second overload takes a C string and no case argument. It is compared only for the rows
    // that ask for an exact match, which is how it is expected to behave.
    if (caseSensitive) {
        // Reset again, because the first lookup has already left the right answer in it.
        found = !ok;
        VCOMPARE(table->keyToValue(key.c_str(), &found), expected);
        VCOMPARE(found, ok);
    }
}

void TestVMetaEnum::valueToKey_data()
{
    VTest::addColumn<MetaEnumPtr>("table");
    VTest::addColumn<int>("value");
    VTest::addColumn<std::string>("key");

    const VMetaEnum *color = vMetaEnumOf<Color>();
    VTest::newRow("single") << color << 1 << std::string("Red");
    // Blue and Azure are both 8, and Blue is declared first.
    VTest::newRow("duplicate gives the first key") << color << 8 << std::string("Blue");
    VTest::newRow("zero") << color << 0 << std::string("None");
    // The number 3 equals Red | Green, but valueToKey() matches whole values and does not combine
    // keys. It returns null, which text() turns into "<null>".
    VTest::newRow("unknown") << color << 3 << std::string("<null>");
    VTest::newRow("class member") << vMetaEnumOf<Holder::Kind>() << 33 << std::string("Leaf");
}

void TestVMetaEnum::valueToKey()
{
    VFETCH(MetaEnumPtr, table);
    VFETCH(int, value);
    VFETCH(std::string, key);
    VCOMPARE(text(table->valueToKey(value)), key);
}

void TestVMetaEnum::unregistered()
{
    // A missing table is an ordinary null result and not a compile error. The same holds for int
    // below, which is no enumeration at all.
    VCOMPARE(vMetaEnumOf<Unlisted>(), static_cast<const VMetaEnum *>(nullptr));
    VCOMPARE(vMetaEnumOf<Option>(), static_cast<const VMetaEnum *>(nullptr));
    VCOMPARE(vMetaEnumOf<int>(), static_cast<const VMetaEnum *>(nullptr));
    VVERIFY(!vHasMetaEnum<Unlisted>);
    VVERIFY(vHasMetaEnum<Holder::Shape>);
    // The const and the reference are stripped before the lookup, so the type of a deduced
    // parameter works too.
    VVERIFY(vHasMetaEnum<const Color &>);
    // An enumerator without a table has no key, and the caller gets null to handle.
    VCOMPARE(vEnumKey(Unlisted::B), static_cast<const char *>(nullptr));
    // One table per enumeration, whoever asks.
    VCOMPARE(vMetaEnumOf<Color>(), vMetaEnumOf(Color::Red));
}

// Tables are found by scope and name, in declaration order.
void TestVMetaEnum::registry()
{
    Keys names;
    for (const VMetaEnum *m : VMetaEnumRegistry::enumsOf("EnumFixture"))
        names.append(m->name());
    // The scope is matched exactly: the enumerations nested in Holder are absent, and so are
    // Unlisted and Option, which have no table.
    VCOMPARE(names, Keys({"Color", "Speed"}));

    names.clear();
    for (const VMetaEnum *m : VMetaEnumRegistry::enumsOf("EnumFixture::Holder"))
        names.append(m->name());
    VCOMPARE(names, Keys({"Style", "Kind", "Shape"}));

    VCOMPARE(VMetaEnumRegistry::find("EnumFixture", "Speed"), vMetaEnumOf<Speed>());
    VCOMPARE(VMetaEnumRegistry::find("EnumFixture::Holder", "Kind"), vMetaEnumOf<Holder::Kind>());
    VCOMPARE(VMetaEnumRegistry::findQualified("EnumFixture::Holder::Shape"),
             vMetaEnumOf<Holder::Shape>());
    // Kind lives in Holder. A search in the outer scope does not look into the scopes nested in
    // it.
    VCOMPARE(VMetaEnumRegistry::find("EnumFixture", "Kind"),
             static_cast<const VMetaEnum *>(nullptr));
    // Names in the registry are case sensitive, unlike keys, where the caller can choose.
    VCOMPARE(VMetaEnumRegistry::find("EnumFixture", "color"),
             static_cast<const VMetaEnum *>(nullptr));
    VVERIFY(VMetaEnumRegistry::enumsOf("NoSuchScope").isEmpty());
}

void TestVMetaEnum::typedHelpers()
{
    // The key is looked up by value. Azure and Blue are both 8, so the enumerator that was written
    // cannot be recovered and the first key wins.
    VCOMPARE(text(vEnumKey(Color::Azure)), std::string("Blue"));
    VCOMPARE(text(vEnumKey(Faster)), std::string("Faster"));
    VCOMPARE(text(vEnumKey(Holder::Square)), std::string("Square"));

    bool ok = false;
    VCOMPARE(vEnumFromKey<Color>("Green", &ok), Color::Green);
    VVERIFY(ok);
    VCOMPARE(vEnumFromKey<Color>("blue", &ok, Vyr::CaseInsensitive), Color::Blue);
    VVERIFY(ok);
    // The returned enumerator is ignored, because only the flag tells a miss.
    vEnumFromKey<Color>("Purple", &ok);
    VVERIFY(!ok);

    // Flag sets print as the keys whose bits are set.
    const VMetaEnum *color = vMetaEnumOf<Color>();
    // The value is 1 | 8 = 9. Azure has the same bit as Blue but is not printed a second time.
    VCOMPARE(color->valueToKeys(1 | 8), std::string("Red|Blue"));
    // Zero has no bits to list, so it prints the key whose value is 0 and not an empty text.
    VCOMPARE(color->valueToKeys(0), std::string("None"));
    VCOMPARE(color->valueToKeys(2), std::string("Green"));
}

void TestVMetaEnum::flagOperators_data()
{
    // A row stores a callable and not a finished result, so the operators run inside the test and
    // not while the table is built.
    VTest::addColumn<OptionsOp>("make");
    VTest::addColumn<int>("expected");

    VTest::newRow("empty") << OptionsOp([] { return Options(); }) << 0;
    VTest::newRow("from enumerator") << OptionsOp([] { return Options(Option::Append); }) << 4;
    VTest::newRow("from int") << OptionsOp([] { return Options::fromInt(6); }) << 6;
    // Read is 1 and Append is 4, giving 5. An enum class has no built-in |, so this uses the
    // declared operator and yields a flag set.
    VTest::newRow("enum | enum") << OptionsOp([] { return Option::Read | Option::Append; }) << 5;
    VTest::newRow("flags | enum") << OptionsOp([] { return Options(Option::Read) | Option::Write; })
                                  << 3;
    VTest::newRow("&") << OptionsOp([] { return Options(Option::ReadWrite) & Option::Write; }) << 2;
    // The right side is a plain int mask: 7 & 5 = 5.
    VTest::newRow("& mask") << OptionsOp([] { return Options::fromInt(7) & 5; }) << 5;
    VTest::newRow("^") << OptionsOp([] { return Options(Option::ReadWrite) ^ Option::Read; }) << 2;
    // The complement also sets the bits above those in use, so it is masked before the comparison:
    // ~1 & 7 = 6.
    VTest::newRow("~ within mask")
        << OptionsOp([] { return ~Options(Option::Read) & Options::fromInt(7); }) << 6;
    VTest::newRow("~ enum") << OptionsOp([] { return ~Option::Write & Options::fromInt(7); }) << 5;
    VTest::newRow("|=") << OptionsOp([] {
        Options o;
        o |= Option::Append;
        o |= Options(Option::Read);
        return o;
    }) << 5;
    VTest::newRow("&=") << OptionsOp([] {
        Options o = Options::fromInt(7);
        o &= Option::Append;
        return o;
    }) << 4;
    VTest::newRow("^=") << OptionsOp([] {
        Options o = Option::ReadWrite;
        o ^= Option::Write;
        return o;
    }) << 1;
    // The set goes from 4 to 4 | 2 = 6, and clearing Append leaves 2.
    VTest::newRow("setFlag on and off") << OptionsOp([] {
        Options o;
        o.setFlag(Option::Append);
        o.setFlag(Option::Write);
        o.setFlag(Option::Append, false);
        return o;
    }) << 2;
    VTest::newRow("initializer list") << OptionsOp([] {
        return Options{Option::Read, Option::Append};
    }) << 5;
}

void TestVMetaEnum::flagOperators()
{
    VFETCH(OptionsOp, make);
    VFETCH(int, expected);
    const Options o = make();
    VCOMPARE(o.toInt(), expected);
    VCOMPARE(int(o), expected);
    VCOMPARE(o == Options::fromInt(expected), true);
    // Negation is true for the empty set alone, so it must agree with the expected number being 0.
    VCOMPARE(!o, expected == 0);
}

void TestVMetaEnum::testFlag_data()
{
    VTest::addColumn<int>("flags");
    VTest::addColumn<Option>("flag");
    VTest::addColumn<bool>("testFlag");
    VTest::addColumn<bool>("testAnyFlag");

    VTest::newRow("set") << 3 << Option::Write << true << true;
    VTest::newRow("not set") << 1 << Option::Write << false << false;
    VTest::newRow("all bits of a combination") << 3 << Option::ReadWrite << true << true;
    // The set holds 1 of the bits in 3. testFlag() needs them all, since 1 & 3 is not 3, while
    // testAnyFlag() is content with one.
    VTest::newRow("some bits of a combination") << 1 << Option::ReadWrite << false << true;
    // A flag without bits counts as set only when the whole set is empty, and testAnyFlag() is
    // false for it because there is no bit to share.
    VTest::newRow("zero flag in empty set") << 0 << Option::None << true << false;
    VTest::newRow("zero flag in non-empty set") << 1 << Option::None << false << false;
}

void TestVMetaEnum::testFlag()
{
    VFETCH(int, flags);
    VFETCH(Option, flag);
    VFETCH(bool, testFlag);
    VFETCH(bool, testAnyFlag);
    const Options o = Options::fromInt(flags);
    VCOMPARE(o.testFlag(flag), testFlag);
    VCOMPARE(o.testAnyFlag(flag), testAnyFlag);
    // Passing a whole set must give the same answer as passing the enumerator, also for the zero
    // flag.
    VCOMPARE(o.testFlags(Options(flag)), testFlag);
}

void TestVMetaEnum::plainEnumFlags()
{
    // BitA and BitC are 1 and 8, so the set is 9.
    PlainBits bits = BitA | BitC;
    VCOMPARE(bits.toInt(), 9);
    VVERIFY(bits.testFlag(BitC));
    VVERIFY(!bits.testFlag(BitB));
    VVERIFY(bits == (BitC | BitA));
    VVERIFY(bits != BitA);
    VVERIFY(PlainBits(BitA) == BitA);
    VVERIFY(bits & BitA);
    // The set 9 has no bit in common with 2, so the result is empty and converts to false.
    VVERIFY(!(bits & BitB));
    // The complement of a bare enumerator has to be accepted by &=. It clears one bit: 9 becomes
    // 8.
    bits &= ~BitA;
    VCOMPARE(bits.toInt(), 8);
    // With the same seed, a set hashes like the integer it holds.
    VCOMPARE(vHash(bits, 1), vHash(8, 1));
}

int main(int argc, char **argv)
{
    TestVMetaEnum test;
    // The result of the run becomes the exit status of the program.
    return VTest::vExec(&test, argc, argv);
}
