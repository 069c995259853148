// VHttpMessageStreamParser: headers in any letter case, bodies, the framing
// anomalies with their reports, chunking at every byte boundary, the end of the
// stream, the body size limit, the header line limit and a body buffer that
// grows with the bytes that come.

#include "jsonrpc/vhttpmessagestreamparser.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <cstdio>
#include <memory>

using namespace Vyr::Literals;

namespace {

// Every callback of a parser as one line: "H name=value", "B body", and
// "W text" / "C text" for reports at warning / critical level.
struct EventLog
{
    // One list takes the events of all three callbacks, so a comparison also checks their order
    // relative to each other, such as a report that comes before the header it concerns.
    VStringList events;

    // The callbacks capture this, so the log must stay in place and outlive the parser. The tests
    // here declare the log first, which destroys the parser before it.
    std::unique_ptr<VHttpMessageStreamParser>
    makeParser(VHttpMessageStreamParser::Mode mode = VHttpMessageStreamParser::CollectBody)
    {
        return std::make_unique<VHttpMessageStreamParser>(
            [this](const VByteArray &name, const VByteArray &value) {
                events << u"H "_s + VString::fromUtf8(name) + u"="_s + VString::fromUtf8(value);
            },
            [this](const VByteArray &body) { events << u"B "_s + VString::fromUtf8(body); },
            [this](VyrMsgType type, const VString &text) {
                // A type other than VtWarningMsg is written as "C", so that letter means "not a
                // warning" rather than a checked critical level.
                events << (type == VtWarningMsg ? u"W "_s : u"C "_s) + text;
            },
            mode);
    }
};

// Feeds the chunks in order to one fresh parser, whose state carries over from chunk to chunk, and
// returns what the callbacks logged. It does not call receiveEof(), so a message left unfinished
// by the last chunk adds no report of its own.
VStringList parse(const VByteArrayList &chunks, vint64 limit)
{
    EventLog log;
    auto parser = log.makeParser();
    parser->setMaximumBodySize(limit);
    for (const VByteArray &chunk : chunks)
        parser->receiveData(chunk);
    return log.events;
}

constexpr vint64 noLimit = VHttpMessageStreamParser::DefaultMaximumBodySize;

// Two well-formed messages and one with tolerated anomalies (bare LF line
// ends, a folded value, an extra header, an empty body): whatever the chunking,
// the same callbacks come in the same order.
const char sampleStream[] = "Content-Length: 14\r\n"
                            "Content-Type: utf-8\r\n"
                            "\r\n"
                            "{\"id\":1,\"x\":2}"
                            "content-length: 0\r\n"
                            "\r\n"
                            "CONTENT-LENGTH:4\n"
                            "X-Folded: one\r\n"
                            "\ttwo\r\n"
                            "\n"
                            "[12]";

// The size of the process's address space, in bytes (Linux).
vint64 addressSpaceSize()
{
    // The first field of statm is the total program size counted in pages. It covers mapped memory
    // that has not been touched yet, so a mere reservation shows up in it.
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long long pages = -1;
    if (std::fscanf(f, "%lld", &pages) != 1)
        pages = -1;
    std::fclose(f);
    // A failed read leaves pages at -1 and gives -4096 here. The other failure path returns -1, so
    // callers have to test for a negative result and not for -1.
    return pages * 4096;
}

} // namespace

class TestVHttpMessageStreamParser : public VObject
{
    V_OBJECT(TestVHttpMessageStreamParser, VObject)

public:
    // A function with the suffix _data fills the table whose columns the function of the same name
    // without the suffix fetches for each row.
    void messages_data();
    void messages();
    void everySplitPoint();
    void oneBytePerCall();
    void endOfStream_data();
    void endOfStream();
    void skipBodyMode();
    void headerLineLimit_data();
    void headerLineLimit();
    void largeLengthReservesNothing();
    void bodyBufferGrowsToTheLength();

    V_META_BEGIN
    V_SLOT(messages_data)
    V_SLOT(messages)
    V_SLOT(everySplitPoint)
    V_SLOT(oneBytePerCall)
    V_SLOT(endOfStream_data)
    V_SLOT(endOfStream)
    V_SLOT(skipBodyMode)
    V_SLOT(headerLineLimit_data)
    V_SLOT(headerLineLimit)
    V_SLOT(largeLengthReservesNothing)
    V_SLOT(bodyBufferGrowsToTheLength)
    V_META_END
};

void TestVHttpMessageStreamParser::messages_data()
{
    // The column names and types must match the VFETCH calls in messages(), and each row streams
    // its values in this order: chunks, limit, expected events.
    VTest::addColumn<VByteArrayList>("chunks");
    VTest::addColumn<vint64>("limit");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("one message") << VByteArrayList{"Content-Length: 2\r\n\r\n{}"} << noLimit
                                 << VStringList{u"H Content-Length=2"_s, u"B {}"_s};
    VTest::newRow("name in lower case") << VByteArrayList{"content-length: 3\r\n\r\nabc"} << noLimit
                                        << VStringList{u"H content-length=3"_s, u"B abc"_s};
    // The value starts right after the colon in the first header and after one dropped blank in
    // the second. The trailing blank of "a b " stays in the value.
    VTest::newRow("name in mixed case, no blank, trailing blank kept")
        << VByteArrayList{"CONTENT-length:4\r\nX-Other: a b \r\n\r\nabcd"} << noLimit
        << VStringList{u"H CONTENT-length=4"_s, u"H X-Other=a b "_s, u"B abcd"_s};
    // Nothing separates the messages: the length 1 ends the first body after "a", and the next
    // byte already belongs to a header name.
    VTest::newRow("two messages in one chunk")
        << VByteArrayList{"Content-Length: 1\r\n\r\naContent-Length: 2\r\n\r\nbc"} << noLimit
        << VStringList{u"H Content-Length=1"_s, u"B a"_s, u"H Content-Length=2"_s, u"B bc"_s};
    // The empty body is handed over although no byte follows the blank line, so a receiver need
    // not wait for the next message.
    VTest::newRow("empty body at the end of the chunk")
        << VByteArrayList{"Content-Length: 0\r\n\r\n"} << noLimit
        << VStringList{u"H Content-Length=0"_s, u"B "_s};
    VTest::newRow("empty body followed by a message")
        << VByteArrayList{"Content-Length: 0\r\n\r\nContent-Length: 1\r\n\r\nx"} << noLimit
        << VStringList{u"H Content-Length=0"_s, u"B "_s, u"H Content-Length=1"_s, u"B x"_s};
    // Both headers reach the callback, but the body is cut by the last length, 1. The "y" that is
    // left starts a new header name, which stays unfinished and logs nothing.
    VTest::newRow("a later length replaces an earlier one")
        << VByteArrayList{"Content-Length: 5\r\nContent-Length: 1\r\n\r\nxy"} << noLimit
        << VStringList{u"H Content-Length=5"_s, u"H Content-Length=1"_s, u"B x"_s};
    // Both reports come before the header event. A header is held back until the bytes after its
    // line show that no continuation follows, and here that is the second LF.
    VTest::newRow("line ends of LF alone")
        << VByteArrayList{"Content-Length: 2\n\n{}"} << noLimit
        << VStringList{
               u"W Unexpected newline without preceding carriage return in header Content-Length"_s,
               u"W Newline without carriage return in header Content-Length"_s,
               u"H Content-Length=2"_s, u"B {}"_s};
    VTest::newRow("LF at the start of the headers")
        << VByteArrayList{"\nContent-Length: 1\r\n\r\nx"} << noLimit
        << VStringList{
               u"W Unexpected newline without preceding carriage return at start of headers"_s,
               u"H Content-Length=1"_s, u"B x"_s};
    // The line is handed over as a header with an empty value. The length read before it stays in
    // force, so the body is still "x".
    VTest::newRow("header line without colon")
        << VByteArrayList{"Content-Length: 1\r\nNoColon\r\n\r\nx"} << noLimit
        << VStringList{
               u"H Content-Length=1"_s,
               u"W Unexpected carriage return without newline in unterminated header NoColon"_s,
               u"H NoColon="_s, u"B x"_s};
    VTest::newRow("newline before colon")
        << VByteArrayList{"Bad\nContent-Length: 1\r\n\r\nx"} << noLimit
        << VStringList{u"W Newline before colon in header Bad"_s, u"H Bad="_s,
                       u"H Content-Length=1"_s, u"B x"_s};
    // Unfolding drops the CR LF but keeps the blanks that open the next line, so "first" and "
    // second" join with two blanks between them.
    VTest::newRow("continuation line")
        << VByteArrayList{"Content-Length: 1\r\nX-Long: first\r\n  "
                          "second\r\n\r\nx"}
        << noLimit << VStringList{u"H Content-Length=1"_s, u"H X-Long=first  second"_s, u"B x"_s};
    VTest::newRow("two carriage returns end the headers")
        << VByteArrayList{"Content-Length: 2\r\rab"} << noLimit
        << VStringList{u"W Double carriage return encountred, interpreting it as "
                       u"header end after "
                       u"header Content-Length"_s,
                       u"H Content-Length=2"_s, u"B ab"_s};
    // The byte after the lone CR is neither LF nor CR, so the CR counts as a line end and "X"
    // opens the next header.
    VTest::newRow("lone carriage return between headers")
        << VByteArrayList{"Content-Length: 1\rX: 2\r\n\r\nx"} << noLimit
        << VStringList{u"W Unexpected carriage return without following newline "
                       u"in header "
                       u"Content-Length"_s,
                       u"H Content-Length=1"_s, u"H X=2"_s, u"B x"_s};
    // The report precedes the first header event because that header is still held back while the
    // parser decides what CR LF CR means. The "X" settles it: the headers go on.
    VTest::newRow("CR LF CR without the final LF")
        << VByteArrayList{"Content-Length: 1\r\n\rX: y\r\n\r\nz"} << noLimit
        << VStringList{
               u"W crlfcr without final lf encountred, ignoring it (non clear terminator)"_s,
               u"H Content-Length=1"_s, u"H X=y"_s, u"B z"_s};
    // Three blanks give two reports, one for each chunk that holds some. The events of such a
    // stream depend on how it is cut, so a stream like this would not suit the split tests below.
    VTest::newRow("blanks before the first header, one report per chunk")
        << VByteArrayList{"  ", " Content-Length: 1\r\n\r\nx"} << noLimit
        << VStringList{u"W Unexpected space at start of headers, skipping"_s,
                       u"W Unexpected space at start of headers, skipping"_s,
                       u"H Content-Length=1"_s, u"B x"_s};
    // Each of the two blanks is reported and both stay in the name. The name then no longer
    // matches Content-Length, so the message counts as one without a length.
    VTest::newRow("blank inside a name")
        << VByteArrayList{"Content  Length: 1\r\n\r\n"} << noLimit
        << VStringList{u"W Space in header field name"_s, u"W Space in header field name"_s,
                       u"H Content  Length=1"_s, u"W missing valid Content-Length header"_s,
                       u"B "_s};
    // The invalid value is reported first and still handed over as a header. With more bytes in
    // the same chunk no body event follows, and those bytes are read as the next headers.
    VTest::newRow("length that is not a number, bytes following")
        << VByteArrayList{"Content-Length: abc\r\n\r\nContent-Length: 1\r\n\r\nx"} << noLimit
        << VStringList{u"W Invalid Content-Length: abc"_s, u"H Content-Length=abc"_s,
                       u"W missing valid Content-Length header"_s, u"H Content-Length=1"_s,
                       u"B x"_s};
    // The value "1x" is refused as a whole, not read as 1. Here the chunk ends with the headers,
    // so an empty body is handed over, unlike in the row above.
    VTest::newRow("length that is not a number at the end of the chunk")
        << VByteArrayList{"content-LENGTH: 1x\r\n\r\n"} << noLimit
        << VStringList{u"W Invalid content-LENGTH: 1x"_s, u"H content-LENGTH=1x"_s,
                       u"W missing valid Content-Length header"_s, u"B "_s};
    // A negative number brings no report. The byte that triggers the empty body is not consumed by
    // it, so the second message keeps its first "C".
    VTest::newRow("negative length: empty body once the next byte comes")
        << VByteArrayList{"Content-Length: -5\r\n\r\n", "Content-Length: 1\r\n\r\nx"} << noLimit
        << VStringList{u"H Content-Length=-5"_s, u"B "_s, u"H Content-Length=1"_s, u"B x"_s};
    // The 9 body bytes are dropped across two chunks, 4 and then 5, and the next header is found
    // at the right place. A skipped body gives no body event, not even an empty one.
    VTest::newRow("body over the limit is skipped")
        << VByteArrayList{"Content-Length: 9\r\n\r\n1234", "56789Content-Length: 1\r\n\r\nx"}
        << vint64(8)
        << VStringList{u"H Content-Length=9"_s,
                       u"C Content-Length 9 exceeds the limit of 8 bytes, "
                       u"skipping the message "
                       u"body"_s,
                       u"H Content-Length=1"_s, u"B x"_s};
    // The limit is inclusive: 8 bytes pass a limit of 8.
    VTest::newRow("body at the limit is read")
        << VByteArrayList{"Content-Length: 8\r\n\r\n12345678"} << vint64(8)
        << VStringList{u"H Content-Length=8"_s, u"B 12345678"_s};
}

void TestVHttpMessageStreamParser::messages()
{
    VFETCH(VByteArrayList, chunks);
    VFETCH(vint64, limit);
    VFETCH(VStringList, expected);
    VCOMPARE(parse(chunks, limit), expected);
}

void TestVHttpMessageStreamParser::everySplitPoint()
{
    const VByteArray stream(sampleStream);
    const VStringList whole = parse({stream}, noLimit);
    // The uncut result is pinned to a written list first. Otherwise the comparisons below would
    // also hold if the whole and the cut stream were wrong in the same way.
    VCOMPARE(whole,
             (VStringList{u"H Content-Length=14"_s, u"H Content-Type=utf-8"_s,
                          u"B {\"id\":1,\"x\":2}"_s, u"H content-length=0"_s, u"B "_s,
                          u"W Unexpected newline without preceding carriage return in header "
                          u"CONTENT-LENGTH"_s,
                          u"H CONTENT-LENGTH=4"_s,
                          u"W Newline without carriage return in header X-Folded"_s,
                          u"H X-Folded=one\ttwo"_s, u"B [12]"_s}));
    // Starting at 1 and stopping before size() keeps both pieces non-empty. On failure the message
    // is the split position.
    for (vsizetype split = 1; split < stream.size(); ++split) {
        const VStringList events = parse({stream.left(split), stream.mid(split)}, noLimit);
        VVERIFY2(events == whole, VByteArray::number(static_cast<long long>(split)).constData());
    }
    // Three pieces: a body or header split twice.
    for (vsizetype a = 1; a < stream.size(); a += 3) {
        // The steps of 3 and 5 take a sample of the pairs, and starting at a + 1 keeps the middle
        // piece at one byte or more.
        for (vsizetype b = a + 1; b < stream.size(); b += 5) {
            const VStringList events =
                parse({stream.left(a), stream.mid(a, b - a), stream.mid(b)}, noLimit);
            VVERIFY(events == whole);
        }
    }
}

void TestVHttpMessageStreamParser::oneBytePerCall()
{
    // With the limit of 16 used below, the 14-byte body of the sample is read while the added
    // 20-byte body is skipped, so skipping is also tested one byte at a time.
    const VByteArray stream = VByteArray(sampleStream) +
                              "Content-Length: 20\r\n\r\n12345678901234567890Content-Length: "
                              "1\r\n\r\nx";
    VByteArrayList bytes;
    for (char c : stream)
        bytes.append(VByteArray(&c, 1));
    VCOMPARE(parse(bytes, 16), parse({stream}, 16));
    // The sample gives 10 events and the added part 4: a header, the limit report, a header and a
    // body. The count catches the case where both runs lose the same events.
    VCOMPARE(parse(bytes, 16).size(), 14);
}

void TestVHttpMessageStreamParser::endOfStream_data()
{
    VTest::addColumn<VByteArray>("stream");
    VTest::addColumn<bool>("complete");

    // A stream without a byte ends between messages and so counts as complete.
    VTest::newRow("nothing") << VByteArray("") << true;
    VTest::newRow("complete messages")
        << VByteArray("Content-Length: 1\r\n\r\naContent-Length: 0\r\n\r\n") << true;
    VTest::newRow("inside a header name") << VByteArray("Content-Len") << false;
    // The header line is finished but the blank line that closes the headers is missing, so the
    // message is still open.
    VTest::newRow("after a header line") << VByteArray("Content-Length: 1\r\n") << false;
    VTest::newRow("inside the body") << VByteArray("Content-Length: 3\r\n\r\nab") << false;
}

void TestVHttpMessageStreamParser::endOfStream()
{
    VFETCH(VByteArray, stream);
    VFETCH(bool, complete);

    EventLog log;
    auto parser = log.makeParser();
    parser->receiveData(stream);
    // Taken before receiveEof(), so that the comparison below shows exactly what the end of the
    // stream adds: one report, or nothing.
    const VStringList before = log.events;
    const int state = parser->state();
    VCOMPARE(parser->receiveEof(), complete);
    VStringList expected = before;
    if (!complete)
        expected << u"W Partial message at end of file"_s;
    VCOMPARE(log.events, expected);
    // The end of the stream is only reported; it does not reset the parser, even inside a message.
    VCOMPARE(parser->state(), state);
}

// Skipping bodies hands empty ones over, and a message without a length reuses
// the length of the message before it.
void TestVHttpMessageStreamParser::skipBodyMode()
{
    EventLog log;
    auto parser = log.makeParser(VHttpMessageStreamParser::SkipBody);
    // The second message has no length and brings no report about it. The 3 from the first message
    // applies again and covers "def".
    parser->receiveData("Content-Length: 3\r\n\r\nabcX: 1\r\n\r\ndef");
    VCOMPARE(log.events, (VStringList{u"H Content-Length=3"_s, u"B "_s, u"H X=1"_s, u"B "_s}));
    // This shows that "def" was consumed as a body. Read as the start of a header name, it would
    // have left a partial message.
    VVERIFY(parser->receiveEof());
}

// A header line counts the bytes of its name and value, folded continuation
// lines included; past 64 KiB it is reported once and skipped to its end, and
// the stream goes on with the next header. The rows run at the real limit.
void TestVHttpMessageStreamParser::headerLineLimit_data()
{
    VTest::addColumn<VByteArray>("stream");
    VTest::addColumn<VStringList>("expected");

    constexpr vsizetype limit = VHttpMessageStreamParser::DefaultMaximumHeaderLineSize;
    // The number is written out in the text, so a change of the default limit needs a change here
    // too.
    const VString report = u"C Header line longer than 65536 bytes, skipping it"_s;
    // Follows most of the long lines to show that the parser finds the next header after skipping
    // one.
    const VByteArray next = "Content-Length: 1\r\n\r\nx";
    const VStringList nextEvents{u"H Content-Length=1"_s, u"B x"_s};

    // Name of 2 bytes ("X-") plus the value: exactly at the limit is kept.
    const VByteArray atLimit(limit - 2, 'v');
    VTest::newRow("line at the limit is kept")
        << "X-: " + atLimit + "\r\n" + next
        << (VStringList{u"H X-="_s + VString::fromUtf8(atLimit)} + nextEvents);
    // The name has 2 bytes and the value 65535, which makes 65537.
    VTest::newRow("value one byte over the limit")
        << "X-: " + atLimit + "v\r\n" + next << (VStringList{report} + nextEvents);
    VTest::newRow("name over the limit")
        << VByteArray(limit + 1, 'n') + ": 1\r\n" + next << (VStringList{report} + nextEvents);
    // The skipped line gives only the limit report, without the extra one that a short line
    // without a colon gets.
    VTest::newRow("name over the limit without a colon")
        << VByteArray(limit + 1, 'n') + "\r\n" + next << (VStringList{report} + nextEvents);
    // The name and the two halves already make 2 + 32768 + 32768 = 65538 bytes. The third line
    // comes after the limit was passed and must be skipped as part of the same header, not read as
    // a new one.
    VTest::newRow("folded lines add up over the limit")
        << "X-: " + VByteArray(limit / 2, 'a') + "\r\n " + VByteArray(limit / 2, 'b') +
               "\r\n\tmore\r\n" + next
        << (VStringList{report} + nextEvents);
    // The value would read as the number 1, but a skipped line must not set the length, so the
    // message is treated as having none.
    VTest::newRow("long length header: the body has no length")
        << "Content-Length: " + VByteArray(limit, '0') + "1\r\n\r\n"
        << VStringList{report, u"W missing valid Content-Length header"_s, u"B "_s};
    // Each line has 1 + 65535 = 65536 bytes. Both are kept only if the count starts again with the
    // second header.
    VTest::newRow("the limit holds per header")
        << "A: " + VByteArray(limit - 1, 'a') + "\r\nB: " + VByteArray(limit - 1, 'b') + "\r\n" +
               next
        << (VStringList{u"H A="_s + VString(vsizetype(limit - 1), u'a'),
                        u"H B="_s + VString(vsizetype(limit - 1), u'b')} +
            nextEvents);
}

void TestVHttpMessageStreamParser::headerLineLimit()
{
    VFETCH(VByteArray, stream);
    VFETCH(VStringList, expected);
    VCOMPARE(parse({stream}, noLimit), expected);
    // Cut into small chunks: the same reports, once each.
    VByteArrayList chunks;
    // A line at the limit spans more than 65 chunks, so a report given per chunk, as for blanks
    // before a header, would show up here.
    for (vsizetype at = 0; at < stream.size(); at += 1000)
        chunks.append(stream.mid(at, 1000));
    VCOMPARE(parse(chunks, noLimit), expected);
}

// A declared length of 2 GB, with a limit that lets it through, takes no
// memory before its bytes arrive.
void TestVHttpMessageStreamParser::largeLengthReservesNothing()
{
    EventLog log;
    auto parser = log.makeParser();
    // The limit of 2^40 bytes lies far above the declared 2000000000, so the length is accepted
    // and the body is not skipped.
    parser->setMaximumBodySize(vint64(1) << 40);
    const vint64 before = addressSpaceSize();
    if (before < 0)
        VSKIP("the address space size is not readable here");
    // Only 7 of the declared bytes are sent, which leaves the parser waiting inside the body.
    parser->receiveData("Content-Length: 2000000000\r\n\r\n{\"a\":1}");
    const vint64 grown = addressSpaceSize() - before;
    // The bound of 256 MiB leaves room for unrelated growth of the process and is still far below
    // the declared length.
    VVERIFY2(grown < (vint64(256) << 20), VByteArray::number(grown).constData());
    VCOMPARE(log.events, VStringList{u"H Content-Length=2000000000"_s});
    VCOMPARE(parser->state(), int(VHttpMessageStreamParser::InBody));
}

// A body that comes in many pieces arrives whole, in a buffer not much larger
// than itself.
void TestVHttpMessageStreamParser::bodyBufferGrowsToTheLength()
{
    VByteArray body;
    // Joins the numbers 0, 1, 2 and so on until the size reaches 100000. The changing digits make
    // a lost or swapped piece visible, which a body of one repeated byte would hide.
    for (int i = 0; body.size() < 100000; ++i)
        body.append(VByteArray::number(i));
    const VByteArray stream =
        "Content-Length: " + VByteArray::number(static_cast<long long>(body.size())) + "\r\n\r\n" +
        body;
    VByteArray received;
    // The header and report callbacks are left empty although the stream has a header, so this
    // also runs the parser without them.
    VHttpMessageStreamParser parser({}, [&received](const VByteArray &b) { received = b; }, {});
    // The header part takes 26 bytes, so the first piece brings 971 bytes of the body and the
    // whole stream takes 101 calls.
    for (vsizetype at = 0; at < stream.size(); at += 997)
        parser.receiveData(stream.mid(at, 997));
    VCOMPARE(received, body);
    // For 100000 bytes the capacity may reach 101024. A buffer that grew by doubling to 131072
    // would fail.
    VVERIFY(received.capacity() <= body.size() + 1024);
}

VTEST_MAIN(TestVHttpMessageStreamParser)
