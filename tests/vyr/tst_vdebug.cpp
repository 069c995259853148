// The debug stream: spacing, quoting, the forms of the items, and when a
// logged message goes out.

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vcborvalue.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vflags.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using namespace Vyr::StringLiterals;

// Compares the text a debug stream produces with exact expected strings, blanks included. Most
// cases are rows pairing a closure that writes to a stream with the text it should leave in a
// string target. The remaining tests send messages through the logging system, where
// MessageCapture stands in as the handler and collects what arrives. The difference between the
// two targets matters: a string receives items at once and keeps the trailing blank, while a
// logged message goes out when the last copy of its stream ends, without that blank.
#define TEST_FRUITS(X) X(Apple, 1) X(Pear) X(Plum, 7)
// Pear has no number and follows Apple as 2, so the values are 1, 2 and 7. The gap gives the rows
// below a value, 5, that has no key.
V_ENUM_CLASS(Fruit, TEST_FRUITS)

#define TEST_OPTIONS(X) X(Fast, 1) X(Safe, 2) X(Loud, 4)
V_ENUM_CLASS(Option, TEST_OPTIONS)
using Options = VFlags<Option>;

// A plain enumeration without the macro, so the stream finds no key names and has to print
// numbers.
enum class Unregistered { One = 1, Two = 2 };

class TestVDebug : public VObject
{
    V_OBJECT(TestVDebug, VObject)

private:
    void stringStream_data();
    void stringStream();
    void appendsToTarget();
    void toStringHasNoTrailingBlank();
    void loggedMessage_data();
    void loggedMessage();
    void copiesMakeOneMessage();
    void printerTakesStreamByValue();

    V_META_BEGIN
    V_SLOT(stringStream_data)
    V_SLOT(stringStream)
    V_SLOT(appendsToTarget)
    V_SLOT(toStringHasNoTrailingBlank)
    V_SLOT(loggedMessage_data)
    V_SLOT(loggedMessage)
    V_SLOT(copiesMakeOneMessage)
    V_SLOT(printerTakesStreamByValue)
    V_META_END
};

namespace {

using StreamWriter = std::function<void(VDebug &)>;

// Installs a handler that records every message and restores the previous
// handler when it ends.
class MessageCapture
{
public:
    struct Message
    {
        VyrMsgType type;
        VString category;
        VString text;
    };

    // The handler is installed as a plain function, without an object, which is why the mutex and
    // the message list are static.
    MessageCapture() { previous = vInstallMessageHandler(&MessageCapture::handler); }
    ~MessageCapture() { vInstallMessageHandler(previous); }

    // Hands over the collected messages and leaves the list empty, so a second call returns only
    // what arrived in between. The list outlives the capture object, so messages should be taken
    // before another test begins to count.
    static std::vector<Message> take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }

private:
    static void handler(VyrMsgType type, const VMessageLogContext &context, const VString &text)
    {
        // The same lock guards take(), so the list is not swapped out in the middle of an append.
        std::lock_guard lock(mutex);
        messages.push_back({type, VString(context.category), text});
    }

    VtMessageHandler previous;
    static inline std::mutex mutex;
    static inline std::vector<Message> messages;
};

// A printer of a type of our own, written the way other libraries write theirs.
struct Point
{
    int x, y;
};

// Taking the stream by value works because copies share one target and one set of settings. The
// saver is what limits nospace() to this printer: when it ends, the caller's spacing is back, and
// the blank after the closing bracket appears only if the caller had spacing on.
VDebug operator<<(VDebug debug, const Point &p)
{
    VDebugStateSaver saver(debug);
    debug.nospace() << "Point(" << p.x << ", " << p.y << ")";
    return debug;
}

VStringList strings(std::initializer_list<const char *> items)
{
    VStringList list;
    for (const char *item : items)
        list.append(VString(item));
    return list;
}

} // namespace

void TestVDebug::stringStream_data()
{
    VTest::addColumn<StreamWriter>("write");
    VTest::addColumn<VString>("expected");

    // Lets a bare lambda convert to StreamWriter at the call, so the rows need no explicit type.
    const auto row = [](const char *tag, StreamWriter write, const VString &expected) {
        VTest::newRow(tag) << write << expected;
    };
    // Each item is followed by one blank, the last one included. The smallest 64-bit value checks
    // that the sign is not handled by negating, which would overflow.
    row(
        "integers", [](VDebug &d) { d << 1 << -2 << 3u << 4LL << (long long)INT64_MIN; },
        u"1 -2 3 4 -9223372036854775808 "_s);
    // The 8-bit types print as numbers; only a real char, as in the row for 'x', prints as a
    // character.
    row(
        "small integer types", [](VDebug &d) { d << short(-5) << vuint8(200) << vint8(-3); },
        u"-5 200 -3 "_s);
    row(
        "booleans", [](VDebug &d) { d << true << false; }, u"true false "_s);
    // Six significant digits, as with %g: 0.1234567 is rounded to 0.123457 and 4.0 loses its
    // fraction.
    row(
        "doubles 'g' 6", [](VDebug &d) { d << 0.5 << 1e20 << 0.1234567 << 4.0 << 1e-05; },
        u"0.5 1e+20 0.123457 4 1e-05 "_s);
    // C strings are taken as message text, so they get neither quotes nor escapes, in contrast to
    // VString below.
    row(
        "C strings bare",
        [](VDebug &d) {
            d << "ERROR"
              << ":"
              << "a \"b\"";
        },
        u"ERROR : a \"b\" "_s);
    row(
        "C string UTF-8", [](VDebug &d) { d << "gr\xc3\xbc\xc3\x9f"; }, u"gr\u00fc\u00df "_s);
    row(
        "null C string", [](VDebug &d) { d << static_cast<const char *>(nullptr); }, u"(null) "_s);
    row(
        "character", [](VDebug &d) { d << 'x'; }, u"x "_s);
    row(
        "text quoted", [](VDebug &d) { d << u"a b"_s; }, u"\"a b\" "_s);
    row(
        "quote and backslash escaped", [](VDebug &d) { d << u"a\"b\\c"_s; }, u"\"a\\\"b\\\\c\" "_s);
    // The length is passed explicitly. Line feed, carriage return and tab have short escapes, and
    // the other control characters take four hexadecimal digits.
    row(
        "controls escaped", [](VDebug &d) { d << VString(u"\n\r\t\x01\x7f\x85", 6); },
        u"\"\\n\\r\\t\\u0001\\u007f\\u0085\" "_s);
    row(
        "non-ASCII kept", [](VDebug &d) { d << u"\u00e9\U0001D11E"_s; },
        u"\"\u00e9\U0001D11E\" "_s);
    // Half a surrogate pair is no character and is escaped, whereas the complete pair in the row
    // above is kept as it is.
    row(
        "lone surrogate escaped", [](VDebug &d) { d << VString(u"a\xD800", 2); },
        u"\"a\\ud800\" "_s);
    row(
        "null and empty text", [](VDebug &d) { d << VString() << u""_s; }, u"\"\" \"\" "_s);
    row(
        "views quoted",
        [](VDebug &d) { d << VStringView(u"v") << VLatin1StringView("l\xe9") << u"w"; },
        u"\"v\" \"l\u00e9\" \"w\" "_s);
    // Bytes use two-digit \x escapes, also for 0xff, because a byte above 127 has no character of
    // its own.
    row(
        "byte array quoted", [](VDebug &d) { d << VByteArray("x\"\\\n\x01\xff", 6); },
        u"\"x\\\"\\\\\\n\\x01\\xff\" "_s);
    // Only the quote that encloses the character is escaped: the apostrophe is, the double quote
    // is not.
    row(
        "VChar quoted", [](VDebug &d) { d << VChar(u'a') << VChar(u'\'') << VChar(u'"'); },
        u"'a' '\\'' '\"' "_s);
    // Without quotes there is no escaping either, and the byte array is decoded as UTF-8, so c3 a9
    // comes out as one letter.
    row(
        "noquote",
        [](VDebug &d) { d.noquote() << u"a\"b"_s << VByteArray("c\xc3\xa9") << VChar(u'd'); },
        u"a\"b c\u00e9 d "_s);
    row(
        "quote again",
        [](VDebug &d) {
            d.noquote() << u"a"_s;
            d.quote() << u"b"_s;
        },
        u"a \"b\" "_s);
    row(
        "nospace", [](VDebug &d) { d.nospace() << "a" << 1 << u"b"_s << true; }, u"a1\"b\"true"_s);
    // space() writes a blank at once and turns spacing on: "ab", then the blank, then "c " and "d
    // ".
    row(
        "space writes one blank",
        [](VDebug &d) {
            d.nospace() << "a"
                        << "b";
            d.space() << "c"
                      << "d";
        },
        u"ab c d "_s);
    // maybeSpace() follows the current setting, so after nospace() it adds nothing.
    row(
        "maybeSpace",
        [](VDebug &d) {
            d.nospace() << "a";
            d.maybeSpace() << "b";
        },
        u"ab"_s);
    // Blanks inside the pieces add to the automatic ones, which gives two in a row on both sides
    // of the quoted word.
    row(
        "blanks of the pieces are kept",
        [](VDebug &d) { d << "DomItem::makeCopy " << u"Kind"_s << " does not support"; },
        u"DomItem::makeCopy  \"Kind\"  does not support "_s);
    // The settings belong to the shared stream: changing them through the copy also changes what d
    // writes.
    row(
        "setting shared by copies",
        [](VDebug &d) {
            VDebug copy = d;
            copy.nospace().noquote();
            d << "a" << u"b"_s;
        },
        u"ab"_s);
    // All three settings return to their defaults: the blanks and quotes are back, and 10 prints
    // as 10 rather than 0xa.
    row(
        "resetFormat",
        [](VDebug &d) {
            d.nospace().noquote() << vhex;
            d.resetFormat() << u"a"_s << 10;
        },
        u"\"a\" 10 "_s);
    // The sign stands before the prefix, so -16 is -0x10 and not a two's complement pattern.
    row(
        "hexadecimal", [](VDebug &d) { d << vhex << 255 << 0 << -16 << vdec << 255; },
        u"0xff 0x0 -0x10 255 "_s);
    row(
        "hexadecimal 32-bit word", [](VDebug &d) { d << vhex << vuint32(0xff102030); },
        u"0xff102030 "_s);
    // A null pointer variable prints as an address, 0x0, while the literal nullptr has its own
    // form.
    row(
        "pointers",
        [](VDebug &d) {
            d << reinterpret_cast<const void *>(std::uintptr_t(0x1234))
              << static_cast<const void *>(nullptr) << nullptr;
        },
        u"0x1234 0x0 (nullptr) "_s);
    // Inside the brackets only the comma and one blank separate elements; the automatic blank
    // comes once, after the whole list.
    row(
        "list",
        [](VDebug &d) {
            d << VList<int>{1, 2} << VList<int>{};
        },
        u"VList(1, 2) VList() "_s);
    row(
        "string list",
        [](VDebug &d) {
            d << strings({"a", "b"});
        },
        u"VList(\"a\", \"b\") "_s);
    row(
        "string list without quotes",
        [](VDebug &d) {
            d.noquote() << strings({"a", "b"});
        },
        u"VList(a, b) "_s);
    row(
        "list in a no-space stream", [](VDebug &d) { d.nospace() << VList<int>{1} << "x"; },
        u"VList(1)x"_s);
    // The keys are inserted as b, a and printed as a, b, since the map is ordered by key.
    row(
        "map",
        [](VDebug &d) {
            VMap<VString, int> m;
            m.insert(u"b"_s, 2);
            m.insert(u"a"_s, 1);
            d << m;
        },
        u"VMap((\"a\", 1), (\"b\", 2)) "_s);
    row(
        "pair", [](VDebug &d) { d << std::pair<VString, int>(u"k"_s, 3); },
        u"std::pair(\"k\", 3) "_s);
    // A filled optional prints like the bare value, so 4 looks the same as an int.
    row(
        "optional", [](VDebug &d) { d << std::optional<int>(4) << std::optional<int>(); },
        u"4 std::nullopt "_s);
    row(
        "registered enumeration by key", [](VDebug &d) { d << Fruit::Pear << Fruit::Plum; },
        u"Pear Plum "_s);
    row(
        "enumeration value without key", [](VDebug &d) { d << static_cast<Fruit>(5); }, u"5 "_s);
    row(
        "unregistered enumeration", [](VDebug &d) { d << Unregistered::Two; }, u"2 "_s);
    // The keys are joined in the order of their bits, 1 and 4. No bits at all prints as 0x0, there
    // being no key to name.
    row(
        "flags by key",
        [](VDebug &d) {
            d << Options{Option::Fast, Option::Loud} << Options();
        },
        u"VFlags(Fast|Loud) VFlags(0x0) "_s);
    // 9 is 8 + 1. The bit 8 has no key, so the whole value is shown as a number instead of naming
    // Fast and dropping the rest.
    row(
        "flags with a bit without key", [](VDebug &d) { d << Options::fromInt(9); },
        u"VFlags(0x9) "_s);
    row(
        "unregistered flags",
        [](VDebug &d) {
            d << VFlags<Unregistered>{Unregistered::One, Unregistered::Two};
        },
        u"VFlags(0x3) "_s);
    row(
        "JSON scalars",
        [](VDebug &d) {
            d << VJsonValue() << VJsonValue(VJsonValue::Undefined) << VJsonValue(true)
              << VJsonValue(1.5) << VJsonValue(u"a\"b"_s);
        },
        u"VJsonValue(null) VJsonValue(undefined) VJsonValue(true) VJsonValue(1.5) "
        u"VJsonValue(\"a\\\"b\") "_s);
    // The object prints its keys sorted although b was inserted first, and without blanks between
    // the tokens.
    row(
        "JSON containers",
        [](VDebug &d) {
            VJsonObject o;
            o.insert(u"b"_s, VJsonArray{1, u"x"_s});
            o.insert(u"a"_s, VJsonValue());
            d << o << VJsonArray{} << VJsonValue(o);
        },
        u"VJsonObject({\"a\":null,\"b\":[1,\"x\"]}) VJsonArray([]) "
        u"VJsonValue({\"a\":null,\"b\":[1,\"x\"]}) "_s);
    row(
        "JSON documents",
        [](VDebug &d) { d << VJsonDocument(VJsonArray{true}) << VJsonDocument(); },
        u"VJsonDocument([true]) VJsonDocument() "_s);
    // The double 2.0 keeps its fraction so that it differs from the integer 2. A default CBOR
    // value is undefined, where a default JSON value is null.
    row(
        "CBOR scalars",
        [](VDebug &d) {
            d << VCborValue(3) << VCborValue(2.0) << VCborValue(u"t"_s) << VCborValue()
              << VCborValue(nullptr) << VCborValue(false) << VCborValue(VByteArray("\x01\xab", 2));
        },
        u"VCborValue(3) VCborValue(2.0) VCborValue(\"t\") VCborValue(undefined) "
        u"VCborValue(null) VCborValue(false) VCborValue(h'01ab') "_s);
    // Unlike the JSON object, this map keeps z before 7 as inserted, and its keys may be integers.
    row(
        "CBOR containers in insertion order",
        [](VDebug &d) {
            VCborMap m;
            m.insert(u"z"_s, VCborArray{1, 2.5});
            m.insert(7, u"seven"_s);
            d << m << VCborArray{} << VCborValue(m);
        },
        u"VCborMap({\"z\": [1, 2.5], 7: \"seven\"}) VCborArray([]) "
        u"VCborValue({\"z\": [1, 2.5], 7: \"seven\"}) "_s);
    // The numbers do not follow severity: the info type comes last, as 4, after the fatal one.
    row(
        "message type values",
        [](VDebug &d) {
            d << int(VtDebugMsg) << int(VtWarningMsg) << int(VtCriticalMsg) << int(VtFatalMsg)
              << int(VtInfoMsg);
        },
        u"0 1 2 3 4 "_s);
    row(
        "own printer",
        [](VDebug &d) {
            d << Point{1, 2} << "next";
        },
        u"Point(1, 2) next "_s);
    // The counterpart of the row above: the saver restores the no-space setting, so no blank may
    // appear after the printer.
    row(
        "own printer keeps no-space",
        [](VDebug &d) {
            d.nospace() << Point{1, 2} << "next";
        },
        u"Point(1, 2)next"_s);
}

void TestVDebug::stringStream()
{
    VFETCH(StreamWriter, write);
    VFETCH(VString, expected);

    // The inner block ends the stream before the comparison, so anything its destruction might add
    // would show up in the text.
    VString text;
    {
        VDebug debug(&text);
        write(debug);
    }
    VCOMPARE(text, expected);
}

void TestVDebug::appendsToTarget()
{
    // Items reach the string as they are written, after what it held before.
    VString text = u"Mismatch:"_s;
    VDebug debug(&text);
    // The stream is still alive at both comparisons, which shows that the text does not wait for
    // its destruction.
    debug << 3;
    VCOMPARE(text, u"Mismatch:3 "_s);
    debug << "y";
    VCOMPARE(text, u"Mismatch:3 y "_s);
}

// The result is meant for use inside other text, so the blank that a stream leaves after the last
// item is missing.
void TestVDebug::toStringHasNoTrailingBlank()
{
    VCOMPARE(VDebug::toString(u"a"_s), u"\"a\""_s);
    VCOMPARE(VDebug::toString(VList<int>{1, 2}), u"VList(1, 2)"_s);
    VCOMPARE(VDebug::toString(Point{3, 4}), u"Point(3, 4)"_s);
    VCOMPARE(VDebug::toString(Fruit::Apple), u"Apple"_s);
}

void TestVDebug::loggedMessage_data()
{
    VTest::addColumn<std::function<void()>>("log");
    VTest::addColumn<int>("type");
    VTest::addColumn<VString>("text");

    VTest::newRow("trailing blank dropped")
        << std::function<void()>([] { vDebug() << "a" << u"b"_s; }) << int(VtDebugMsg)
        << u"a \"b\""_s;
    // With spacing off, the blank is part of the caller's text and has to survive; only an
    // automatic one is dropped.
    VTest::newRow("explicit blank kept")
        << std::function<void()>([] { vWarning().nospace() << "a "; }) << int(VtWarningMsg)
        << u"a "_s;
    // The empty string still gets its automatic blank, so the stream holds "a" and two blanks, and
    // one of them remains.
    VTest::newRow("only the last blank goes") << std::function<void()>([] {
        vInfo() << "a"
                << "";
    }) << int(VtInfoMsg) << u"a "_s;
    // A stream that nothing was written to still sends a message, with empty text.
    VTest::newRow("empty message")
        << std::function<void()>([] { vCritical(); }) << int(VtCriticalMsg) << u""_s;
    VTest::newRow("stream with a type")
        << std::function<void()>([] { VDebug(VtWarningMsg) << "typed" << 1; }) << int(VtWarningMsg)
        << u"typed 1"_s;
    VTest::newRow("message with a line feed unaltered")
        << std::function<void()>([] { vDebug().noquote() << u"l1\nl2"_s; }) << int(VtDebugMsg)
        << u"l1\nl2"_s;
}

void TestVDebug::loggedMessage()
{
    VFETCH(std::function<void()>, log);
    VFETCH(int, type);
    VFETCH(VString, text);

    std::vector<MessageCapture::Message> messages;
    {
        // The capture ends with this block, so the previous handler is back before the
        // comparisons, which may report through the log themselves.
        MessageCapture capture;
        log();
        messages = MessageCapture::take();
    }
    // The count is checked before element 0 is used, and it also catches a message sent twice.
    VCOMPARE(messages.size(), size_t(1));
    VCOMPARE(int(messages[0].type), type);
    VCOMPARE(messages[0].category, u"default"_s);
    VCOMPARE(messages[0].text, text);
}

void TestVDebug::copiesMakeOneMessage()
{
    MessageCapture capture;
    {
        VDebug first(VtWarningMsg);
        first << "x";
        {
            VDebug second = first;
            second << "y";
            // Moving hands the stream on, so after this block both the emptied `second` and
            // `third` have ended without sending anything.
            VDebug third(std::move(second));
            third << "z";
        }
        VVERIFY(MessageCapture::take().empty()); // `first` still holds the stream
        // The first stream still writes to the same message, behind the text of the copies: x, y,
        // z, w.
        first << "w";
    }
    const std::vector<MessageCapture::Message> messages = MessageCapture::take();
    VCOMPARE(messages.size(), size_t(1));
    VCOMPARE(messages[0].text, u"x y z w"_s);
}

void TestVDebug::printerTakesStreamByValue()
{
    // A statement with printers that take and return the stream by value is
    // still one message.
    MessageCapture capture;
    // Temporary copies made for the printers end no later than the full statement, and only then
    // does the message go out, so it can be taken on the next line.
    vDebug() << "at" << Point{1, 2} << "and" << Point{3, 4};
    const std::vector<MessageCapture::Message> messages = MessageCapture::take();
    VCOMPARE(messages.size(), size_t(1));
    VCOMPARE(messages[0].text, u"at Point(1, 2) and Point(3, 4)"_s);
}

VTEST_MAIN(TestVDebug)
