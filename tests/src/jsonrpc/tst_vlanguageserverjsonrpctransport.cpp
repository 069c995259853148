// VLanguageServerJsonRpcTransport: the Content-Length frame written for each
// message, the header checks, body decoding and its diagnostics, and the body
// size limit.

#include "jsonrpc/vlanguageserverjsonrpctransport.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;

namespace {

// A transport with every callback recording: frames written, diagnostics as
// "W text" / "E text", and incoming messages as compact JSON (or "error
// <code>").
struct Harness
{
    VLanguageServerJsonRpcTransport transport;
    VByteArrayList written;
    VStringList diagnostics;
    VByteArrayList messages;
    VJsonParseError lastError;

    // The handlers capture this, so they record into the object built here. Keep a Harness as a
    // local variable and do not copy or move it.
    Harness()
    {
        transport.setDataHandler([this](const VByteArray &data) { written.append(data); });
        transport.setDiagnosticHandler(
            [this](VJsonRpcTransport::DiagnosticLevel level, const VString &text) {
                // Any level other than Warning is recorded as "E", so the prefix alone tells a
                // test whether a framing fault counted as a warning or an error.
                diagnostics << (level == VJsonRpcTransport::Warning ? u"W "_s : u"E "_s) + text;
            });
        transport.setMessageHandler(
            [this](const VJsonDocument &document, const VJsonParseError &error) {
                // Overwritten for every message, good or bad, so it describes only the latest one.
                // Tests read it right after a single message.
                lastError = error;
                if (error.error != VJsonParseError::NoError)
                    messages.append("error " + VByteArray::number(int(error.error)));
                else
                    messages.append(document.toJson(VJsonDocument::Compact));
            });
    }
};

// The length is the size of the byte array, so it is right for multi-byte text too. For example
// frame("[1]") gives "Content-Length: 3", a blank line and then the three bytes.
VByteArray frame(const VByteArray &body)
{
    return "Content-Length: " + VByteArray::number(static_cast<long long>(body.size())) +
           "\r\n\r\n" + body;
}

} // namespace

class TestVLanguageServerJsonRpcTransport : public VObject
{
    V_OBJECT(TestVLanguageServerJsonRpcTransport, VObject)

public:
    void framing_data();
    void framing();
    void nothingWrittenWithoutDataHandler();
    void headers_data();
    void headers();
    void undecodableBody_data();
    void undecodableBody();
    void messagesInOrder();
    void framingAnomaliesAreWarnings();
    void oversizedBodyIsSkipped();

    V_META_BEGIN
    V_SLOT(framing_data)
    V_SLOT(framing)
    V_SLOT(nothingWrittenWithoutDataHandler)
    V_SLOT(headers_data)
    V_SLOT(headers)
    V_SLOT(undecodableBody_data)
    V_SLOT(undecodableBody)
    V_SLOT(messagesInOrder)
    V_SLOT(framingAnomaliesAreWarnings)
    V_SLOT(oversizedBodyIsSkipped)
    V_META_END
};

// The length counts the bytes of the UTF-8 body, written in decimal.
void TestVLanguageServerJsonRpcTransport::framing_data()
{
    VTest::addColumn<VJsonDocument>("document");
    VTest::addColumn<VByteArray>("expected");

    VTest::newRow("empty object") << VJsonDocument(VJsonObject())
                                  << VByteArray("Content-Length: 2\r\n\r\n{}");
    // The body has 9 characters but 10 bytes, because the accented letter takes two bytes in
    // UTF-8. A length counted in characters would be 9 and fail this row.
    VTest::newRow("two-byte character")
        << VJsonDocument(VJsonObject{{u"a"_s, VJsonValue(u"\u00e9"_s)}})
        << VByteArray("Content-Length: 10\r\n\r\n{\"a\":\"\xc3\xa9\"}");
    VTest::newRow("array, compact")
        << VJsonDocument(VJsonArray{1, VJsonValue(u"x"_s), VJsonObject{{u"k"_s, true}}})
        << VByteArray("Content-Length: 18\r\n\r\n[1,\"x\",{\"k\":true}]");
}

void TestVLanguageServerJsonRpcTransport::framing()
{
    VFETCH(VJsonDocument, document);
    VFETCH(VByteArray, expected);

    Harness h;
    h.transport.sendMessage(document);
    // The whole list is compared, so header and body have to reach the data handler in one call;
    // writing them separately would give two entries.
    VCOMPARE(h.written, VByteArrayList{expected});
    VCOMPARE(h.diagnostics, VStringList());

    // What is written reads back as the same document.
    h.transport.receiveData(expected);
    VCOMPARE(h.messages, VByteArrayList{document.toJson(VJsonDocument::Compact)});
}

void TestVLanguageServerJsonRpcTransport::nothingWrittenWithoutDataHandler()
{
    Harness h;
    // An empty handler replaces the recording one, so sendMessage has nothing to call and is
    // expected to return quietly, without a diagnostic.
    h.transport.setDataHandler({});
    h.transport.sendMessage(VJsonDocument(VJsonObject{{u"a"_s, 1}}));
    VCOMPARE(h.written.size(), 0);
    VCOMPARE(h.diagnostics, VStringList());
}

// Content-Type passes only with exactly "utf-8" or "utf8"; other headers warn;
// the message is processed in every case.
void TestVLanguageServerJsonRpcTransport::headers_data()
{
    VTest::addColumn<VByteArray>("header");
    VTest::addColumn<VStringList>("expected");

    VTest::newRow("content type utf-8") << VByteArray("Content-Type: utf-8") << VStringList();
    VTest::newRow("content type utf8, name in lower case")
        << VByteArray("content-type: utf8") << VStringList();
    VTest::newRow("content type name in upper case")
        << VByteArray("CONTENT-TYPE: utf8") << VStringList();
    // The value is compared as a whole: a charset parameter is not picked out of a longer media
    // type, so even this UTF-8 declaration warns.
    VTest::newRow("media type with charset")
        << VByteArray("Content-Type: application/vscode-jsonrpc; charset=utf-8")
        << VStringList{u"W Invalid Content-Type: application/vscode-jsonrpc; charset=utf-8"_s};
    // The header name is matched in any case but its value is not. The warning repeats the name as
    // it was sent, here with a small t in "type".
    VTest::newRow("value compared case-sensitively")
        << VByteArray("Content-type: UTF-8") << VStringList{u"W Invalid Content-type: UTF-8"_s};
    VTest::newRow("unknown header")
        << VByteArray("X-Trace: on") << VStringList{u"W Unknown header field: X-Trace"_s};
}

void TestVLanguageServerJsonRpcTransport::headers()
{
    VFETCH(VByteArray, header);
    VFETCH(VStringList, expected);

    Harness h;
    // The header under test comes before Content-Length, so the row also shows that reading goes
    // on past a header that was warned about and still finds the length.
    h.transport.receiveData(header + "\r\nContent-Length: 2\r\n\r\n{}");
    VCOMPARE(h.diagnostics, expected);
    VCOMPARE(h.messages, VByteArrayList{"{}"});
}

// A body that is not JSON gives one error diagnostic and still reaches the
// message handler, with its parse error.
void TestVLanguageServerJsonRpcTransport::undecodableBody_data()
{
    VTest::addColumn<VByteArray>("body");

    VTest::newRow("truncated") << VByteArray("{\"a\":");
    VTest::newRow("garbage") << VByteArray("hello");
    // The brackets and quotes are well formed; only the byte 0xff, which cannot occur in UTF-8,
    // makes this body undecodable.
    VTest::newRow("invalid UTF-8") << VByteArray("[\"\xff\"]");
    // The 600 opening and 600 closing brackets balance, so nothing but the depth can make the
    // parse fail.
    VTest::newRow("nested deeper than the JSON limit")
        << VByteArray(600, '[') + VByteArray(600, ']');
}

void TestVLanguageServerJsonRpcTransport::undecodableBody()
{
    VFETCH(VByteArray, body);

    Harness h;
    h.transport.receiveData(frame(body));
    VCOMPARE(h.messages.size(), 1);
    VVERIFY(h.lastError.error != VJsonParseError::NoError);
    // The expected texts are built from the error the handler received, so the test fixes the
    // wording and the agreement of both reports, not particular error codes.
    VCOMPARE(h.messages.first(), "error " + VByteArray::number(int(h.lastError.error)));
    VCOMPARE(h.diagnostics,
             VStringList{u"E Error %1 decoding json: %2"_s.arg(
                 VString::number(int(h.lastError.error)), h.lastError.errorString())});
}

void TestVLanguageServerJsonRpcTransport::messagesInOrder()
{
    Harness h;
    const VByteArray stream = frame("{\"n\":1}") + frame("[2]") + frame("{\"n\":3}");
    // The cut leaves the first two frames whole and the third with 4 of its 7 body bytes. Two
    // messages must come out at once, and the partial body must be kept until the next call brings
    // the last 3 bytes.
    h.transport.receiveData(stream.left(stream.size() - 3));
    VCOMPARE(h.messages, (VByteArrayList{"{\"n\":1}", "[2]"}));
    h.transport.receiveData(stream.right(3));
    VCOMPARE(h.messages, (VByteArrayList{"{\"n\":1}", "[2]", "{\"n\":3}"}));
    VCOMPARE(h.diagnostics, VStringList());
}

void TestVLanguageServerJsonRpcTransport::framingAnomaliesAreWarnings()
{
    Harness h;
    // Both line ends lack the carriage return. Each gives a warning naming the header just read,
    // and the length 2 is still used, so the body arrives intact.
    h.transport.receiveData("Content-Length: 2\n\n{}");
    VCOMPARE(h.diagnostics,
             (VStringList{u"W Unexpected newline without preceding carriage return in header "
                          u"Content-Length"_s,
                          u"W Newline without carriage return in header Content-Length"_s}));
    VCOMPARE(h.messages, VByteArrayList{"{}"});
}

// A declared length above the limit is an error diagnostic; the body is not
// delivered and the next message is read normally.
void TestVLanguageServerJsonRpcTransport::oversizedBodyIsSkipped()
{
    Harness h;
    // The default limit is 64 MiB, that is 67108864 bytes. It is lowered below so that a small
    // body can exceed it.
    VCOMPARE(h.transport.maximumBodySize(), vint64(64) * 1024 * 1024);
    h.transport.setMaximumBodySize(16);
    // Two bytes, twenty letters and two more bytes make 24, which is above the limit of 16.
    const VByteArray big = "[\"" + VByteArray(20, 'x') + "\"]";
    const VByteArray stream = frame(big) + frame("[1]");
    // The first frame is 22 header bytes plus 24 body bytes. In pieces of 7, the body starts
    // inside the fourth piece and ends inside the seventh, which also holds the first 3 bytes of
    // the next header. The count of bytes left to skip must therefore last across calls and stop
    // in the middle of a piece.
    for (vsizetype i = 0; i < stream.size(); i += 7)
        h.transport.receiveData(stream.mid(i, 7));
    // One diagnostic is expected although the skipped body arrives over several calls, and the
    // message handler hears nothing of it, not even an error entry.
    VCOMPARE(h.diagnostics, VStringList{u"E Content-Length 24 exceeds the limit "
                                        u"of 16 bytes, skipping the message "
                                        u"body"_s});
    VCOMPARE(h.messages, VByteArrayList{"[1]"});
}

VTEST_MAIN(TestVLanguageServerJsonRpcTransport)
