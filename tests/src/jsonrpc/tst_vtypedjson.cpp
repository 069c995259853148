// The typed JSON reader and builder driven by record walks: every member kind
// written and read back, the reader's warnings with their paths, the failure
// flag, enumerations, variants by trial, tuples and the builder's rules for
// empty optionals, enumeration texts and invalid UTF-8.

#include "jsonrpc/vtypedjson.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

using namespace Vyr::Literals;
using VTypedJson::field;

namespace TypedJsonTest {

// No enumerator has the value 0, so a 0 left by a read cannot be mistaken for a declared colour.
// The enumerator names matter as well, since the reader accepts them as text.
#define TYPED_JSON_TEST_COLORS(X) X(Red, 1) X(Green, 2) X(Blue, 4)
V_ENUM_CLASS(Color, TYPED_JSON_TEST_COLORS)

// Written as texts, the way a protocol writes some of its enumerations.
#define TYPED_JSON_TEST_LEVELS(X) X(Low) X(High)
V_ENUM_CLASS(Level, TYPED_JSON_TEST_LEVELS)

VString typedJsonEnumText(Level level)
{
    // Color has no such function and is written as a number. This one stands in the namespace of
    // Level, where argument-dependent lookup can find it from a template elsewhere.
    switch (level) {
    case Level::Low:
        return u"low"_s;
    case Level::High:
        return u"high"_s;
    }
    // Reached for values without an enumerator: Level(7) gives the text "7". The building test
    // expects the builder to write that as the number 7, not as a string.
    return VString::number(int(level));
}

// One walk serves both directions: W is either the reader, which assigns the members, or the
// builder, which writes them. The names passed to field are the JSON keys, and the order of the
// calls is the order in which members are read and messages appear.
struct Point
{
    int x = 0;
    int y = 0;
    template<class W> void walk(W &w)
    {
        field(w, "x", x);
        field(w, "y", y);
    }
};

// The walk visits line before character, the reverse of their alphabetical order, so the written
// text shows that keys are sorted and not kept in walk order.
struct Position
{
    int line = 0;
    int character = 0;
    template<class W> void walk(W &w)
    {
        field(w, "line", line);
        field(w, "character", character);
    }
};

// It has no required member, so an object without "n" reads successfully. The variant tests depend
// on this.
struct OptionalOnly
{
    std::optional<int> n;
    template<class W> void walk(W &w) { field(w, "n", n); }
};

// One member of every kind.
struct Sample
{
    VByteArray name;
    int count = 0;
    bool flag = false;
    double ratio = 0;
    VString title;
    std::optional<VByteArray> note;
    VList<int> numbers;
    VList<Point> points;
    VJsonObject map;
    // Undefined and null are different here: an undefined member is left out of the object, while
    // a null one is written as null.
    VJsonValue extra{VJsonValue::Undefined};
    Color color = Color::Red;
    Level level = Level::Low;
    std::optional<Point> origin;
    std::variant<int, VByteArray> id;
    // A default variant holds its first alternative, so path starts as an empty list and is
    // written as [], not as null.
    std::variant<VList<Point>, std::nullptr_t> path;
    std::pair<int, int> span;

    template<class W> void walk(W &w)
    {
        field(w, "name", name);
        field(w, "count", count);
        field(w, "flag", flag);
        field(w, "ratio", ratio);
        field(w, "title", title);
        field(w, "note", note);
        field(w, "numbers", numbers);
        field(w, "points", points);
        field(w, "map", map);
        field(w, "extra", extra);
        field(w, "color", color);
        field(w, "level", level);
        field(w, "origin", origin);
        field(w, "id", id);
        field(w, "path", path);
        field(w, "span", span);
    }
};

// Starts from values a read can be seen to keep or replace.
struct Probe
{
    // The value -1 is not used by any input for x, so seeing it in the result means that x was
    // kept.
    int x = -1;
    VByteArray s = "old";
    // An absent or null optional becomes empty, so 42 must vanish from the result when the input
    // has no number for it.
    std::optional<int> n = 42;
    // Five elements, more than any input supplies, make the resizing visible. The distinct letters
    // show which old element was left in place when a new one could not be read.
    VList<VByteArray> names{"a", "b", "c", "d", "e"};
    VJsonObject map{{u"old"_s, 1}};
    VJsonValue any = VJsonValue(u"old"_s);
    std::nullptr_t nothing = nullptr;
    Color color = Color::Green;
    std::optional<Point> at;
    // A required record placed after the other kinds. Once an earlier member has failed it is not
    // entered, and then 7 and 7 remain.
    Point corner{7, 7};
    // Walked after corner, this shows that plain members are still read after a failure, even when
    // the record before them was skipped.
    int last = -1;

    template<class W> void walk(W &w)
    {
        field(w, "x", x);
        field(w, "s", s);
        field(w, "n", n);
        field(w, "names", names);
        field(w, "map", map);
        field(w, "any", any);
        field(w, "nothing", nothing);
        field(w, "color", color);
        field(w, "at", at);
        field(w, "corner", corner);
        field(w, "last", last);
    }
};

// The required int is walked before the variant, so leaving it out makes the reader fail before
// any alternative is tried.
struct FirstThenId
{
    int first = 0;
    std::variant<int, VByteArray> id = 9;
    template<class W> void walk(W &w)
    {
        field(w, "first", first);
        field(w, "id", id);
    }
};

// Names its two members from one buffer, rewritten between them: the
// builder must not take the second name for the first because both come
// from the same address.
struct OneBufferNames
{
    int a = 1;
    int b = 2;
    template<class W> void walk(W &w)
    {
        // The eight bytes have room for "second" and its terminator. The casts below hand field a
        // plain pointer, so both calls pass the same address with different contents.
        char name[8] = "first";
        field(w, static_cast<const char *>(name), a);
        // Seven bytes are the six letters and the terminating zero; with six, the name would rely
        // on whatever byte followed it.
        std::memcpy(name, "second", 7);
        field(w, static_cast<const char *>(name), b);
    }
};

// Puts a bare type behind the key "v", so that it can be read as a member and be absent, and so
// that its messages start with ".v".
template<class T> struct Holder
{
    T v{};
    template<class W> void walk(W &w) { field(w, "v", v); }
};

} // namespace TypedJsonTest

using namespace TypedJsonTest;
using Build = std::function<VJsonValue()>;

namespace {

VByteArray compact(const VJsonValue &value)
{
    return VJsonDocument(value).toJson(VJsonDocument::Compact);
}

// The parse error is dropped, so a mistyped test input shows up only through what the reader makes
// of the resulting value.
VJsonValue json(const VByteArray &text)
{
    return VJsonDocument::fromJson(text).value();
}

// Expected messages take type names through the same function as the reader, because the text
// std::type_info gives for a type depends on the implementation.
VString typeName(const std::type_info &type)
{
    return VString::fromUtf8(VTypedJson::typeName(type));
}

// Reads `text` into `value` and returns the reader's messages, cleared so that
// the reader logs nothing.
template<class T> VStringList read(const VByteArray &text, T &value, bool *failed = nullptr)
{
    VTypedJson::Reader reader(json(text));
    VTypedJson::doWalk(reader, value);
    const VStringList messages = reader.errorMessages();
    // The flag is reported separately because it does not follow from the messages: a required
    // record that is absent fails the read without adding one.
    if (failed)
        *failed = reader.hasFailed();
    reader.clearErrorMessages();
    return messages;
}

// Every member differs from its default, so one that the reader skipped would show up as a
// difference when the record is written back.
Sample fullSample()
{
    Sample s;
    s.name = "n";
    s.count = 3;
    s.flag = true;
    s.ratio = 0.5;
    s.title = u"t\u00e9"_s;
    s.note = VByteArray("hello");
    s.numbers = {1, 2, 3};
    s.points = {Point{1, 2}, Point{-3, 4}};
    s.map = VJsonObject{{u"k"_s, VJsonArray{1}}};
    s.extra = VJsonValue(VJsonValue::Null);
    s.color = Color::Blue;
    s.level = Level::High;
    s.origin = Point{0, -1};
    s.id = VByteArray("abc");
    s.path = VList<Point>{Point{5, 5}};
    s.span = {1, 4};
    return s;
}

// This is at namespace scope because the message handler is a plain function and cannot carry a
// pointer to a test object. A test that uses it has to clear it first.
VStringList capturedMessages;

// Each entry is the numeric type, the category and the text, parted by blanks. A null category is
// recorded as empty, since it must not be passed on as a string.
void captureMessage(VyrMsgType type, const VMessageLogContext &context, const VString &message)
{
    capturedMessages << VString::number(int(type)) + u" "_s +
                            VString::fromUtf8(context.category ? context.category : "") + u" "_s +
                            message;
}

} // namespace

class TestVTypedJson : public VObject
{
    V_OBJECT(TestVTypedJson, VObject)

public:
    void everyKind_data();
    void everyKind();
    void reading_data();
    void reading();
    void enumerations_data();
    void enumerations();
    void variants_data();
    void variants();
    void variantAfterEarlierFailure();
    void variantOfRecords();
    void tuples();
    void building_data();
    void building();
    void extraFields();
    void unreadMessagesAreLogged();

    V_META_BEGIN
    V_SLOT(everyKind_data)
    V_SLOT(everyKind)
    V_SLOT(reading_data)
    V_SLOT(reading)
    V_SLOT(enumerations_data)
    V_SLOT(enumerations)
    V_SLOT(variants_data)
    V_SLOT(variants)
    V_SLOT(variantAfterEarlierFailure)
    V_SLOT(variantOfRecords)
    V_SLOT(tuples)
    V_SLOT(building_data)
    V_SLOT(building)
    V_SLOT(extraFields)
    V_SLOT(unreadMessagesAreLogged)
    V_META_END
};

// A record with every member kind is written by key order and reads back
// unchanged, without a message.
void TestVTypedJson::everyKind_data()
{
    VTest::addColumn<Sample>("value");
    VTest::addColumn<VByteArray>("expected");

    VTest::newRow("every member set")
        << fullSample()
        << VByteArray("{\"color\":4,\"count\":3,\"extra\":null,\"flag\":true,\"id\":"
                      "\"abc\","
                      "\"level\":\"high\",\"map\":{\"k\":[1]},\"name\":\"n\",\"note\":"
                      "\"hello\","
                      "\"numbers\":[1,2,3],\"origin\":{\"x\":0,\"y\":-1},\"path\":[{"
                      "\"x\":5,\"y\":5}],"
                      "\"points\":[{\"x\":1,\"y\":2},{\"x\":-3,\"y\":4}],\"ratio\":0.5,"
                      "\"span\":[1,4],\"title\":\"t\xc3\xa9\"}");
    // Of the 16 members 13 are written: note and origin are empty optionals and extra is
    // undefined. Empty lists, texts and maps are still written.
    VTest::newRow("defaults: empty optionals and undefined JSON are left out")
        << Sample()
        << VByteArray("{\"color\":1,\"count\":0,\"flag\":false,\"id\":0,"
                      "\"level\":\"low\","
                      "\"map\":{},\"name\":\"\",\"numbers\":[],\"path\":[],"
                      "\"points\":[],"
                      "\"ratio\":0,\"span\":[0,0],\"title\":\"\"}");
}

void TestVTypedJson::everyKind()
{
    VFETCH(Sample, value);
    VFETCH(VByteArray, expected);

    const VJsonValue written = VTypedJson::toJsonValue(value);
    VCOMPARE(compact(written), expected);

    Sample back;
    // In the defaults row the input has no "extra", so the read has to reset this to undefined. If
    // it were kept, "stale" would appear in the text written back.
    back.extra = VJsonValue(u"stale"_s);
    // Starts as true so that the check below passes only if the read really stored false.
    bool failed = true;
    VCOMPARE(read(expected, back, &failed), VStringList());
    VVERIFY(!failed);
    VCOMPARE(compact(VTypedJson::toJsonValue(back)), expected);
    // The alternative held is compared as well, because the written text does not say which member
    // of the variant produced it.
    VCOMPARE(back.id.index(), value.id.index());
    VCOMPARE(back.path.index(), value.path.index());
}

// What a read of `input` into a fresh Probe reports, whether it failed, and
// the Probe it leaves, written back.
void TestVTypedJson::reading_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VStringList>("messages");
    VTest::addColumn<bool>("failed");
    VTest::addColumn<VByteArray>("result");

    // The unread key "other" brings no message, and "nothing" may be absent. The name "blue" is
    // accepted for the colour and comes back as 4.
    VTest::newRow("complete")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"n\":2,\"names\":[\"p\"],\"map\":{\"k\":1},"
                      "\"any\":[true],\"color\":\"blue\",\"at\":{\"x\":1,\"y\":2},"
                      "\"corner\":{\"x\":3,\"y\":4},\"last\":5,\"other\":0}")
        << VStringList() << false
        << VByteArray("{\"any\":[true],\"at\":{\"x\":1,\"y\":2},\"color\":4,\"corner\":{"
                      "\"x\":3,"
                      "\"y\":4},\"last\":5,\"map\":{\"k\":1},\"n\":2,\"names\":[\"p\"],"
                      "\"nothing\":null,\"s\":\"t\",\"x\":1}");
    // Only x is reported, yet absent members do change: color falls from 2 to 0, n becomes empty,
    // names and map are emptied, and any becomes undefined. The corner in the input is valid but
    // skipped because x had already failed.
    VTest::newRow("missing int: kept, later record skipped, later int read")
        << VByteArray("{\"s\":\"t\",\"corner\":{\"x\":1,\"y\":1},\"last\":1}")
        << VStringList{u".x misses value of type int"_s} << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":1,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":-1}");
    // Unlike a missing or mistyped value, 2.5 does not set the failure flag, so corner is still
    // read.
    VTest::newRow("int with a fraction is kept silently")
        << VByteArray("{\"x\":2.5,\"s\":\"t\",\"corner\":{\"x\":1,\"y\":1},\"last\":7}")
        << VStringList() << false
        << VByteArray("{\"color\":0,\"corner\":{\"x\":1,\"y\":1},\"last\":7,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":-1}");
    // The two numbers lie one above the largest and one below the smallest 32-bit int. The empty
    // corner gives no messages of its own because it is skipped after x failed.
    VTest::newRow("int out of range is kept with a message")
        << VByteArray("{\"x\":2147483648,\"s\":\"t\",\"corner\":{},\"last\":-"
                      "2147483649}")
        << VStringList{u".x holds 2147483648, which is out of range for type int"_s,
                       u".last holds -2147483649, which is out of range for type int"_s}
        << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":-1,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":-1}");
    // Nothing is converted: the text "1" is no int, true is no int, and null is no text. Each
    // member keeps its old value.
    VTest::newRow("null text and wrong kinds")
        << VByteArray("{\"x\":\"1\",\"s\":null,\"corner\":{\"x\":1,\"y\":1},"
                      "\"last\":true}")
        << VStringList{u".x misses value of type int"_s, u".s misses value of type string"_s,
                       u".last misses value of type int"_s}
        << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":-1,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"old\",\"x\":-1}");
    VTest::newRow("optional null is empty, optional zero is a value")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"n\":0,\"at\":null,\"corner\":{"
                      "\"x\":1,\"y\":1},"
                      "\"last\":1}")
        << VStringList() << false
        << VByteArray("{\"color\":0,\"corner\":{\"x\":1,\"y\":1},\"last\":1,"
                      "\"map\":{},\"n\":0,"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":1}");
    // The list shrinks from five elements to three before they are read. Element 1 cannot take the
    // 5 and keeps its old "b", while the element after it is still read.
    VTest::newRow("list resized and read in place; bad element named by index")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"names\":[\"A\",5,\"C\"],\"corner\":"
                      "{\"x\":1,"
                      "\"y\":1},\"last\":1}")
        << VStringList{u".names.1 misses value of type string"_s} << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":1,\"map\":{},"
                      "\"names\":[\"A\",\"b\",\"C\"],\"nothing\":null,\"s\":\"t\",\"x\":"
                      "1}");
    // An explicit null is stored in any and written back; an absent key would have left it
    // undefined and so out of the result. Neither replaced container counts as a failure, so
    // corner is read.
    VTest::newRow("list given an object, object given null: empty, silently")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"names\":{\"a\":1},\"map\":null,"
                      "\"any\":null,"
                      "\"corner\":{\"x\":1,\"y\":1},\"last\":1}")
        << VStringList() << false
        << VByteArray("{\"any\":null,\"color\":0,\"corner\":{\"x\":1,\"y\":1},\"last\":"
                      "1,"
                      "\"map\":{},\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":1}");
    // The old entry of the map does not survive: after the failure the map is empty, whereas a
    // text or an int would have been kept.
    VTest::newRow("object given a number")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"map\":1,\"corner\":{\"x\":1,\"y\":"
                      "1},\"last\":1}")
        << VStringList{u"Error: expected an object at .map, not 1"_s} << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":1,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":1}");
    VTest::newRow("null member given a value")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"nothing\":\"a\",\"corner\":{},\"last\":1}")
        << VStringList{u".nothing is supposed to be null, but is \"a\""_s} << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":1,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":1}");
    // The flag alone reports this case, so a caller who looks only at the messages would take the
    // read for a success.
    VTest::newRow("required record absent: failed without a message")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"last\":3}") << VStringList() << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":3,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":1}");
    // Nothing failed before corner, so the record is entered, and the messages name its members,
    // not corner itself. Both members keep 7.
    VTest::newRow("record given a number: its members read as absent")
        << VByteArray("{\"x\":1,\"s\":\"t\",\"corner\":5,\"last\":3}")
        << VStringList{u".corner.x misses value of type int"_s,
                       u".corner.y misses value of type int"_s}
        << true
        << VByteArray("{\"color\":0,\"corner\":{\"x\":7,\"y\":7},\"last\":3,\"map\":{},"
                      "\"names\":[],\"nothing\":null,\"s\":\"t\",\"x\":1}");
}

void TestVTypedJson::reading()
{
    VFETCH(VByteArray, input);
    VFETCH(VStringList, messages);
    VFETCH(bool, failed);
    VFETCH(VByteArray, result);

    Probe probe;
    bool hasFailed = false;
    VCOMPARE(read(input, probe, &hasFailed), messages);
    VCOMPARE(hasFailed, failed);
    // Writing the whole Probe back checks in one comparison which members were replaced, kept or
    // emptied.
    VCOMPARE(compact(VTypedJson::toJsonValue(probe)), result);
}

// A number, a decimal text or an enumerator name in any case; anything else
// reads as 0 without a message, except a number no enumeration can hold.
void TestVTypedJson::enumerations_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<int>("expected");
    VTest::addColumn<VStringList>("messages");

    VTest::newRow("number") << VByteArray("{\"v\":2}") << 2 << VStringList();
    VTest::newRow("decimal text") << VByteArray("{\"v\":\"2\"}") << 2 << VStringList();
    VTest::newRow("name") << VByteArray("{\"v\":\"Blue\"}") << 4 << VStringList();
    VTest::newRow("name in lower case") << VByteArray("{\"v\":\"green\"}") << 2 << VStringList();
    VTest::newRow("name in upper case") << VByteArray("{\"v\":\"RED\"}") << 1 << VStringList();
    // The reader does not check a number against the declared enumerators: 17 is stored as it is.
    VTest::newRow("number outside the declared set")
        << VByteArray("{\"v\":17}") << 17 << VStringList();
    VTest::newRow("unknown name") << VByteArray("{\"v\":\"purple\"}") << 0 << VStringList();
    VTest::newRow("boolean") << VByteArray("{\"v\":true}") << 0 << VStringList();
    VTest::newRow("null") << VByteArray("{\"v\":null}") << 0 << VStringList();
    VTest::newRow("missing") << VByteArray("{}") << 0 << VStringList();
    VTest::newRow("fraction") << VByteArray("{\"v\":2.5}") << 0 << VStringList();
    // The number is 2 to the power 32 plus 2. Cut down to 32 bits it would turn into 2, which is
    // Green, so the range has to be checked before the conversion.
    VTest::newRow("number beyond 32 bits")
        << VByteArray("{\"v\":4294967298}") << 0
        << VStringList{u".v holds 4294967298, which is out of range for type Color"_s};
    // A decimal text gets the same range check as a number. The message quotes it as it was given,
    // with its leading blank.
    VTest::newRow("decimal text beyond 32 bits")
        << VByteArray("{\"v\":\" -4294967298\"}") << 0
        << VStringList{u".v holds \" -4294967298\", which is out of range for type Color"_s};
    VTest::newRow("decimal text with blanks")
        << VByteArray("{\"v\":\" 4 \"}") << 4 << VStringList();
}

void TestVTypedJson::enumerations()
{
    VFETCH(VByteArray, input);
    VFETCH(int, expected);
    VFETCH(VStringList, messages);

    // Starting from 4 shows that unusable input overwrites the value with 0, unlike an int member,
    // which keeps what it had.
    Holder<Color> holder{Color::Blue};
    VCOMPARE(read(input, holder), messages);
    VCOMPARE(int(holder.v), expected);
}

// Variants by trial: the first alternative read without failure wins; when
// none does the variant keeps its value and the messages list every trial.
void TestVTypedJson::variants_data()
{
    // A read gives [index held, value written back, [messages]].
    VTest::addColumn<Build>("readValue");
    VTest::addColumn<VByteArray>("expected");
    VTest::addColumn<VStringList>("messages");

    // V is deduced from the initial value, so each row names its variant type only there. The
    // input is captured as a bare pointer, which is valid because the rows pass string literals.
    const auto trial = []<class V>(const char *input, V initial) {
        return Build([input, initial]() {
            // Nothing is read when the row is added. Each call starts from a fresh copy of the
            // initial value inside a Holder.
            Holder<V> holder{initial};
            const VStringList messages = read(VByteArray(input), holder);
            // The results are packed into one JSON array so that a single column type can serve
            // rows with different variant types.
            return VJsonValue(VJsonArray{int(holder.v.index()), VTypedJson::toJsonValue(holder.v),
                                         VJsonArray::fromStringList(messages)});
        });
    };
    using TextOrNull = std::variant<VByteArray, std::nullptr_t>;
    using IntOrText = std::variant<int, VByteArray>;
    using ListOrNull = std::variant<VList<int>, std::nullptr_t>;
    using JsonOrNull = std::variant<VJsonValue, std::nullptr_t>;
    const VString textType = typeName(typeid(VByteArray));
    const VString nullType = typeName(typeid(std::nullptr_t));
    const VString intType = typeName(typeid(int));

    // The variant starts on its null alternative, so index 0 shows that the read really switched
    // it.
    VTest::newRow("text or null: text") << trial("{\"v\":\"abc\"}", TextOrNull(nullptr))
                                        << VByteArray("[0,\"abc\"]") << VStringList();
    VTest::newRow("text or null: null")
        << trial("{\"v\":null}", TextOrNull("x")) << VByteArray("[1,null]") << VStringList();
    // The text trial fails on the absent key, but the null alternative accepts it. The message of
    // the failed trial is dropped once a later one succeeds.
    VTest::newRow("text or null: missing")
        << trial("{}", TextOrNull("x")) << VByteArray("[1,null]") << VStringList();
    // The heading comes first, then for each alternative its type followed by the messages of that
    // trial, in declaration order.
    VTest::newRow("text or null: number fails, value kept")
        << trial("{\"v\":5}", TextOrNull("old")) << VByteArray("[0,\"old\"]")
        << VStringList{
               u"All options of variant failed:"_s, u"Type %1 failed with errors:"_s.arg(textType),
               u".v misses value of type string"_s, u"Type %1 failed with errors:"_s.arg(nullType),
               u".v is supposed to be null, but is 5"_s};
    VTest::newRow("int or text: number after the int trial")
        << trial("{\"v\":12}", IntOrText("x")) << VByteArray("[0,12]") << VStringList();
    // The int trial does not convert numeric text, so the value falls through to the second
    // alternative and stays "12".
    VTest::newRow("int or text: numeric text is text")
        << trial("{\"v\":\"12\"}", IntOrText(0)) << VByteArray("[1,\"12\"]") << VStringList();
    VTest::newRow("int or text: boolean fails")
        << trial("{\"v\":true}", IntOrText(3)) << VByteArray("[0,3]")
        << VStringList{
               u"All options of variant failed:"_s, u"Type %1 failed with errors:"_s.arg(intType),
               u".v misses value of type int"_s, u"Type %1 failed with errors:"_s.arg(textType),
               u".v misses value of type string"_s};
    // Order decides here: a list accepts null as empty, so the null alternative after it is not
    // tried and the null comes back as [].
    VTest::newRow("list or null: null reads as the empty list")
        << trial("{\"v\":null}", ListOrNull(nullptr)) << VByteArray("[0,[]]") << VStringList();
    VTest::newRow("free JSON or null: null is held as JSON")
        << trial("{\"v\":null}", JsonOrNull(nullptr)) << VByteArray("[0,null]") << VStringList();
}

void TestVTypedJson::variants()
{
    VFETCH(Build, readValue);
    VFETCH(VByteArray, expected);
    VFETCH(VStringList, messages);

    const VJsonArray result = readValue().toArray();
    // Index and value are compared first as one text; the messages are unpacked separately so that
    // a mismatch is shown as a list of strings.
    VCOMPARE(compact(VJsonArray{result.at(0), result.at(1)}), expected);
    VStringList actual;
    for (const VJsonValue &message : result.at(2).toArray())
        actual << message.toString();
    VCOMPARE(actual, messages);
}

void TestVTypedJson::variantAfterEarlierFailure()
{
    FirstThenId record;
    // The int trial could read the 1, but a trial counts as successful only if the reader has not
    // failed, and the missing first already failed it. That is why the int section lists only the
    // earlier message.
    const VStringList messages = read("{\"id\":1}", record);
    const VString earlier = u".first misses value of type int"_s;
    VCOMPARE(messages,
             (VStringList{u"All options of variant failed:"_s,
                          u"Type %1 failed with errors:"_s.arg(typeName(typeid(int))), earlier,
                          u"Type %1 failed with errors:"_s.arg(typeName(typeid(VByteArray))),
                          earlier, u".id misses value of type string"_s}));
    // With every trial counted as failed, the variant keeps its initial 9 and not the 1 from the
    // input.
    VCOMPARE(std::get<int>(record.id), 9);
}

// A record alternative fails on its required members; one whose members are
// all optional accepts any present value. A successful trial leaves no message
// from the alternatives tried before it.
void TestVTypedJson::variantOfRecords()
{
    using Shape = std::variant<Point, OptionalOnly, std::nullptr_t>;
    Holder<Shape> holder;
    // Point comes first and fails for want of x and y; OptionalOnly then succeeds, and the two
    // messages from Point are gone.
    VCOMPARE(read("{\"v\":{\"n\":3}}", holder), VStringList());
    VCOMPARE(holder.v.index(), size_t(1));
    VCOMPARE(std::get<OptionalOnly>(holder.v).n, std::optional<int>(3));

    // The same holder is used again while it holds OptionalOnly. Point wins, so trials start at
    // the first alternative and not at the one currently held, which would also have accepted this
    // object.
    VCOMPARE(read("{\"v\":{\"x\":1,\"y\":2}}", holder), VStringList());
    VCOMPARE(std::get<Point>(holder.v).y, 2);

    // Null counts as a present value, so OptionalOnly takes it with no number and the null
    // alternative is not reached.
    VCOMPARE(read("{\"v\":null}", holder), VStringList());
    VCOMPARE(holder.v.index(), size_t(1));

    // With the key absent, both records fail as required records do, and only then does the null
    // alternative win.
    VCOMPARE(read("{}", holder), VStringList());
    VCOMPARE(holder.v.index(), size_t(2));
}

void TestVTypedJson::tuples()
{
    Holder<std::pair<int, int>> holder;
    bool failed = true;
    VCOMPARE(read("{\"v\":[1,4]}", holder, &failed), VStringList());
    VVERIFY(!failed);
    VCOMPARE(holder.v, (std::pair<int, int>(1, 4)));
    VCOMPARE(compact(VTypedJson::toJsonValue(holder)), VByteArray("{\"v\":[1,4]}"));

    // The length is checked before any element is stored: the pair still holds 1 and 4 from the
    // read above, not 5 and 6.
    VCOMPARE(read("{\"v\":[5,6,9]}", holder, &failed),
             VStringList{u".v expected 2 elements, not 3."_s});
    VVERIFY(failed);
    VCOMPARE(holder.v, (std::pair<int, int>(1, 4)));
}

void TestVTypedJson::building_data()
{
    VTest::addColumn<Build>("build");
    VTest::addColumn<VByteArray>("expected");

    VTest::newRow("members ordered by key") << Build([] {
        return VTypedJson::toJsonValue(Position{3, 7});
    }) << VByteArray("{\"character\":7,\"line\":3}");
    VTest::newRow("empty optional as the whole value is null") << Build([] {
        return VJsonValue(VJsonArray{VTypedJson::toJsonValue(std::optional<int>())});
    }) << VByteArray("[null]");
    // Inside a list an empty optional must be written, since leaving it out would move the 3 to
    // index 1.
    VTest::newRow("empty optional as list element is null") << Build([] {
        return VTypedJson::toJsonValue(VList<std::optional<int>>{1, std::nullopt, 3});
    }) << VByteArray("[1,null,3]");
    VTest::newRow("empty optional member is left out")
        << Build([] { return VTypedJson::toJsonValue(OptionalOnly()); }) << VByteArray("{}");
    VTest::newRow("undefined JSON member is left out, null is written") << Build([] {
        return VJsonValue(VJsonArray{
            VTypedJson::toJsonValue(Holder<VJsonValue>{VJsonValue(VJsonValue::Undefined)}),
            VTypedJson::toJsonValue(Holder<VJsonValue>{VJsonValue(VJsonValue::Null)})});
    }) << VByteArray("[{},{\"v\":null}]");
    // Three paths in one row: Color has no text function and gives 4, High gives its text, and
    // Level(7) has no enumerator and gives a number.
    VTest::newRow("enumeration as number and as text") << Build([] {
        return VJsonValue(VJsonArray{VTypedJson::toJsonValue(Color::Blue),
                                     VTypedJson::toJsonValue(Level::High),
                                     VTypedJson::toJsonValue(Level(7))});
    }) << VByteArray("[4,\"high\",7]");
    // The byte 0xff becomes the three bytes of U+FFFD, the replacement character. The literals are
    // split before the b because it is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    VTest::newRow("invalid UTF-8 text") << Build([] {
        return VTypedJson::toJsonValue(VByteArray("a\xff"
                                                  "b"));
    })
                                        << VByteArray("\"a\xef\xbf\xbd"
                                                      "b\"");
    // The first element keeps its defaults 1 and 2. Using two records also sends the builder back
    // to the first name after it has seen the second.
    VTest::newRow("member names from one buffer") << Build([] {
        return VTypedJson::toJsonValue(VList<OneBufferNames>{{}, {3, 4}});
    }) << VByteArray("[{\"first\":1,\"second\":2},{\"first\":3,\"second\":4}]");
    VTest::newRow("nested lists and records") << Build([] {
        return VTypedJson::toJsonValue(
            VList<VList<Point>>{{Point{1, 2}}, {}, {Point{3, 4}, Point{5, 6}}});
    }) << VByteArray("[[{\"x\":1,\"y\":2}],[],[{\"x\":3,\"y\":4},{\"x\":5,\"y\":6}]]");
}

void TestVTypedJson::building()
{
    VFETCH(Build, build);
    VFETCH(VByteArray, expected);
    VCOMPARE(compact(build()), expected);

    // A builder that was given nothing yields an undefined value, which differs from the null it
    // writes for an empty optional.
    VTypedJson::JsonBuilder empty;
    VVERIFY(empty.popLastValue().isUndefined());
}

void TestVTypedJson::extraFields()
{
    VTypedJson::Reader reader(json("{\"x\":1,\"y\":2,\"z\":[3]}"));
    Point point;
    // The object is opened by hand instead of through doWalk, so that the test can stop after one
    // member and look at the keys left over.
    VVERIFY(reader.startObjectF("Point", {}, 0));
    field(reader, "x", point.x);
    // The extras are the keys not read so far, which here are y and z. The call therefore belongs
    // after the field calls and before the object is closed.
    const VJsonObject extra = reader.getExtraFields();
    VCOMPARE(compact(extra), VByteArray("{\"y\":2,\"z\":[3]}"));
    // An empty set of extras adds no message, so a caller need not test for it first.
    reader.warnExtra(VJsonObject());
    VCOMPARE(reader.errorMessages(), VStringList());
    // This is called while the object is open, so the message carries the path of that object. At
    // the root the path is empty, which is why the expected text starts with a blank.
    reader.warnExtra(extra);
    reader.endObjectF("Point", {}, 0);
    VCOMPARE(reader.errorMessages(),
             VStringList{u" has extra fields "_s +
                         VString::fromUtf8(VJsonDocument(extra).toJson(VJsonDocument::Indented))});
    // Clearing removes the texts but not the failure: hasFailed stays true afterwards, and extra
    // fields alone were enough to set it.
    reader.clearErrorMessages();
    VVERIFY(reader.hasFailed());
}

// A reader logs the messages it still holds when it is destroyed, one warning
// each, quoted, in "vyr.jsonrpc".
void TestVTypedJson::unreadMessagesAreLogged()
{
    capturedMessages.clear();
    const VtMessageHandler previous = vInstallMessageHandler(captureMessage);
    {
        // The inner block ends the life of the reader before the messages are compared. Here x has
        // the wrong kind and y is absent, and both give the same wording.
        VTypedJson::Reader reader(json("{\"x\":\"a\"}"));
        Point point;
        VTypedJson::doWalk(reader, point);
    }
    {
        // This reader gathers two messages as well but clears them before it is destroyed, so it
        // must add nothing to the capture.
        VTypedJson::Reader reader(json("{}"));
        Point point;
        VTypedJson::doWalk(reader, point);
        reader.clearErrorMessages();
    }
    // The earlier handler is put back before the comparison, so the capture holds only what was
    // logged while the two readers lived.
    vInstallMessageHandler(previous);
    VCOMPARE(capturedMessages, (VStringList{u"1 vyr.jsonrpc \".x misses value of type int\""_s,
                                            u"1 vyr.jsonrpc \".y misses value of type int\""_s}));
}

VTEST_MAIN(TestVTypedJson)
