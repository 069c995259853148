// The protocol layer: default handling of what no typed handler claims
// (-32601 answers, notification log lines, response errors and transport
// diagnostics), the known-methods tables, typed requests with their ids,
// method names and params, the decoding of results into the callbacks, typed
// notifications and handler registration, and whole frames when two threads
// send at once.

#include "lsp/vlanguageserverprotocol.h"

#include "lspservertestsupport.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <atomic>
#include <functional>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

using namespace Vyr::Literals;
using namespace VLspSpecification;
using LspServerTest::compact;
using LspServerTest::frame;
using LspServerTest::MessageLog;
using LspServerTest::Wire;

namespace {

// True only for std::variant types. describe() uses it to decide whether a value has an
// alternative index worth printing.
template<class T> inline constexpr bool isVariant = false;
template<class... Ts> inline constexpr bool isVariant<std::variant<Ts...>> = true;

// A decoded result: its JSON, after the index of the alternative it holds.
template<class T> VByteArray describe(const T &value)
{
    // The whole value goes through the typed JSON writer, so a test can compare one line of text
    // instead of single members.
    const VByteArray text = compact(VTypedJson::toJsonValue(value));
    // This has to be if constexpr, because index() exists only on a variant and a plain branch
    // would not compile for other types. A Hover-or-null result holding null reads "alt1 null",
    // while a bool-carrying struct reads just "{\"success\":false}".
    if constexpr (isVariant<T>)
        return "alt" + VByteArray::number(static_cast<long long>(value.index())) + " " + text;
    else
        return text;
}

// As a non-template overload this wins over the template above for a ResponseError, so errors keep
// their own readable form instead of being written as JSON.
VByteArray describe(const ResponseError &error)
{
    // The data member is tested before it is dereferenced. "absent" means that there is no data
    // object at all; data that is there but holds an undefined value prints as "<undefined>",
    // which is what the decoding rows below expect for an error sent without data.
    return "error " + VByteArray::number(error.code) + " " + error.message +
           " data=" + (error.data ? compact(*error.data) : VByteArray("absent"));
}

// Sends one typed request on a protocol; its outcome is written to *outcome
// ("result", "result <value>" or "error ...").
using RequestOp = std::function<void(ProtocolGen &, VByteArray *outcome)>;

// Declared but not defined, so that passing anything but a matching request member function to
// request() stops at compile time.
template<class F> struct RequestTraits;
// Picks the parameter and result callback types out of the member function pointer. This lets
// request() build both without being told them for each method.
template<class P, class Callback, class ErrorCallback>
struct RequestTraits<void (ProtocolGen::*)(const P &, Callback, ErrorCallback)>
{
    using Params = P;
    using ResultCallback = Callback;
};

// Turns a pointer to a request method into an operation that a data row can store, so that one
// test body can drive methods with different parameter and result types.
template<class F> RequestOp request(F send)
{
    using Traits = RequestTraits<F>;
    // The member pointer is copied into the closure, but outcome stays a plain pointer used when
    // the answer comes. The byte array behind it must therefore outlive the pending request.
    return [send](ProtocolGen &protocol, VByteArray *outcome) {
        typename Traits::ResultCallback onResult;
        // Methods whose result carries no value take a callback without arguments, and the generic
        // lambda with one argument could not be stored in it. They report the bare word "result".
        if constexpr (std::is_same_v<typename Traits::ResultCallback, std::function<void()>>)
            onResult = [outcome]() { *outcome = "result"; };
        else
            onResult = [outcome](const auto &value) { *outcome = "result " + describe(value); };
        (protocol.*send)(typename Traits::Params(), onResult,
                         [outcome](const ResponseError &error) { *outcome = describe(error); });
    };
}

using SendOp = std::function<void(ProtocolGen &)>;

// A client and a server protocol wired back to back: what one sends the other
// receives at once; the wires keep everything sent.
struct Pair
{
    // The wires are declared before the protocols, so they are constructed first and destroyed
    // last, and a sink never finds its wire gone.
    Wire clientWire;
    Wire serverWire;
    // This closure names server before that member is constructed. That is fine because it runs
    // only when the client sends. Both closures hold this, so a Pair must stay where it was
    // created; a copied or moved one would still write to the old object.
    VLanguageServerProtocol client{[this](const VByteArray &bytes) {
        clientWire.stream += bytes;
        server.receiveData(bytes);
    }};
    // Delivery is a direct nested call: an answer the server gives from within receiveData reaches
    // the client's callbacks before the client's own request call has returned.
    VLanguageServerProtocol server{[this](const VByteArray &bytes) {
        serverWire.stream += bytes;
        client.receiveData(bytes);
    }};
};

// id and params are pasted in as raw JSON, so a text id must bring its own quotes, as in
// "\"abc\"", while 7 stands as it is. The method gets its quotes here but is not escaped.
VByteArray requestText(const VByteArray &id, const VByteArray &method, const VByteArray &params)
{
    return "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"method\":\"" + method +
           "\",\"params\":" + params + "}";
}

// Builds the expected answer as exact bytes, so the order of the keys matters: error, id, jsonrpc,
// with code before message. The message is not escaped, so it must not contain quotes or
// backslashes.
VByteArray errorText(const VByteArray &id, int code, const VByteArray &message)
{
    return "{\"error\":{\"code\":" + VByteArray::number(code) + ",\"message\":\"" + message +
           "\"},\"id\":" + id + ",\"jsonrpc\":\"2.0\"}";
}

} // namespace

// Each test builds its own protocol, so ids, pending requests and registered handlers do not leak
// from one test or row into the next. A function ending in _data declares the columns and rows
// that the test of the same name fetches by column name.
class TestVLanguageServerProtocol : public VObject
{
    V_OBJECT(TestVLanguageServerProtocol, VObject)

private:
    void unhandledRequests_data();
    void unhandledRequests();
    void unhandledNotifications_data();
    void unhandledNotifications();
    void undispatchedRequestHandler_data();
    void undispatchedRequestHandler();
    void responseErrors_data();
    void responseErrors();
    void transportDiagnostics_data();
    void transportDiagnostics();
    void methodTables_data();
    void methodTables();
    void sentMessages_data();
    void sentMessages();
    void requestIds();
    void resultDecoding_data();
    void resultDecoding();
    void handlerRegistration();
    void slicedInput();
    void concurrentSendsStayWhole();

    // Lists the same functions as the declarations above, the _data ones included. Keep the two in
    // step when adding or renaming a test.
    V_META_BEGIN
    V_SLOT(unhandledRequests_data)
    V_SLOT(unhandledRequests)
    V_SLOT(unhandledNotifications_data)
    V_SLOT(unhandledNotifications)
    V_SLOT(undispatchedRequestHandler_data)
    V_SLOT(undispatchedRequestHandler)
    V_SLOT(responseErrors_data)
    V_SLOT(responseErrors)
    V_SLOT(transportDiagnostics_data)
    V_SLOT(transportDiagnostics)
    V_SLOT(methodTables_data)
    V_SLOT(methodTables)
    V_SLOT(sentMessages_data)
    V_SLOT(sentMessages)
    V_SLOT(requestIds)
    V_SLOT(resultDecoding_data)
    V_SLOT(resultDecoding)
    V_SLOT(handlerRegistration)
    V_SLOT(slicedInput)
    V_SLOT(concurrentSendsStayWhole)
    V_META_END
};

void TestVLanguageServerProtocol::unhandledRequests_data()
{
    VTest::addColumn<VByteArray>("method");
    VTest::addColumn<VByteArray>("message");
    // The texts are compared word for word, both in the answer and in the log. A change to the
    // wording in the protocol has to be repeated here.
    VTest::newRow("known request")
        << VByteArray("textDocument/hover")
        << VByteArray("There was no handler registered with registerHoverHandler to handle a "
                      "requests with method textDocument/hover");
    VTest::newRow("unknown request")
        << VByteArray("foo/bar") << VByteArray("Ignoring unknown request with method foo/bar");
    // The real method is "initialize"; a capital letter is enough to make it an unknown one.
    VTest::newRow("lookup is case-sensitive")
        << VByteArray("Initialize")
        << VByteArray("Ignoring unknown request with method Initialize");
}

// A request nobody registered is answered -32601 with a text that names the
// registration that is missing, and the same text is logged as a warning.
void TestVLanguageServerProtocol::unhandledRequests()
{
    VFETCH(VByteArray, method);
    VFETCH(VByteArray, message);
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    // Created before the input is fed, so that the lines logged meanwhile can be fetched with the
    // static take(). The object itself is not named again.
    MessageLog log;
    protocol.receiveData(frame(requestText("3", method, "{}")));
    VCOMPARE(wire.take(), VByteArrayList{errorText("3", -32601, message)});
    // A logged line is written as level, category and text, where 1 is a warning and 0 is debug.
    // The message has quotes around it in the log but not in the answer.
    VCOMPARE(MessageLog::take(), VStringList{u"1 vyr.languageserver.protocol \"%1\""_s.arg(
                                     VString::fromUtf8(message))});
}

void TestVLanguageServerProtocol::unhandledNotifications_data()
{
    VTest::addColumn<VByteArray>("method");
    VTest::addColumn<VString>("logged");
    // Methods starting with "$/" may be ignored by a receiver under the Language Server Protocol,
    // so a missing handler is logged only at debug level. The last row shows the same for a "$/"
    // method that is not in the tables.
    VTest::newRow("$/progress: known, at debug level")
        << VByteArray("$/progress")
        << u"0 vyr.languageserver.protocol \"There was no handler registered with "
           "registerProgressNotificationHandler to handle the \\\"$/progress\\\" notification\""_s;
    // The text is built from the base name DidSaveTextDocument, not from the method string, and so
    // tells the reader which registration function to call.
    VTest::newRow("known, as a warning")
        << VByteArray("textDocument/didSave")
        << u"1 vyr.languageserver.protocol \"There was no handler registered with "
           "registerDidSaveTextDocumentNotificationHandler to handle the "
           "\\\"textDocument/didSave\\\" notification\""_s;
    VTest::newRow("unknown, as a warning")
        << VByteArray("custom/thing")
        << u"1 vyr.languageserver.protocol \"Unknown notification with method custom/thing\""_s;
    VTest::newRow("unknown $ method, at debug level")
        << VByteArray("$/custom")
        << u"0 vyr.languageserver.protocol \"Unknown notification with method $/custom\""_s;
}

// A notification nobody registered costs one log line and no answer.
void TestVLanguageServerProtocol::unhandledNotifications()
{
    VFETCH(VByteArray, method);
    VFETCH(VString, logged);
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    MessageLog log;
    // The message has no id, which is what makes it a notification in JSON-RPC. That is why even
    // an unknown method must leave the wire empty.
    protocol.receiveData(
        frame("{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":{}}"));
    VCOMPARE(wire.take(), VByteArrayList());
    VCOMPARE(MessageLog::take(), VStringList{logged});
}

void TestVLanguageServerProtocol::undispatchedRequestHandler_data()
{
    VTest::addColumn<VByteArray>("id");
    VTest::addColumn<VString>("seen");
    VTest::addColumn<VByteArray>("answer");
    // The answer must echo the id in the type it came in: text stays quoted and a number stays
    // bare, or the peer could not match it to its request.
    VTest::newRow("text id") << VByteArray("\"abc\"") << u"text abc"_s
                             << errorText("\"abc\"", -32603,
                                          "Response destroyed before having sent a response");
    VTest::newRow("number id") << VByteArray("7") << u"int 7"_s
                               << errorText("7", -32603,
                                            "Response destroyed before having sent a response");
    // An id is held either as an int or as text, and 2.5 fits neither. The request is refused with
    // -32600 before the handler runs, so seen stays empty, yet the answer still carries the id
    // 2.5.
    VTest::newRow("fractional id: refused")
        << VByteArray("2.5") << VString()
        << VByteArray("{\"error\":{\"code\":-32600,\"message\":\"Invalid Request\"},\"id\":2.5,"
                      "\"jsonrpc\":\"2.0\"}");
}

// A registered undispatched-request handler gets the id, the method and the raw
// params; one that keeps nothing leaves the request to be answered -32603.
void TestVLanguageServerProtocol::undispatchedRequestHandler()
{
    VFETCH(VByteArray, id);
    VFETCH(VString, seen);
    VFETCH(VByteArray, answer);
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    VString seenHere;
    // The response comes as an rvalue reference and this handler does not move it into storage. It
    // is destroyed unsent, and that destruction is what produces the -32603 answer. A handler that
    // wants to answer later must move it out, as requestIds() does.
    protocol.registerUndispatchedRequestHandler(
        [&](const VJsonRpc::RequestId &requestId, const VByteArray &method,
            const RequestParams &params, VJsonRpc::TypedResponse &&) {
            VCOMPARE(method, VByteArray("foo/bar"));
            // Raw JSON is the last alternative of RequestParams. The index is computed from the
            // variant's size, so the check holds when typed alternatives are added before it.
            VCOMPARE(params.index(), std::variant_size_v<RequestParams> - 1);
            VCOMPARE(compact(std::get<VJsonValue>(params)), VByteArray("{\"a\":1}"));
            // Records the type of the id along with its value, so that the number 7 and the text
            // "7" would give different results.
            seenHere = std::holds_alternative<int>(requestId)
                           ? u"int "_s + VString::number(std::get<int>(requestId))
                           : u"text "_s + VString::fromUtf8(std::get<VByteArray>(requestId));
        });
    MessageLog log;
    protocol.receiveData(frame(requestText(id, "foo/bar", "{\"a\":1}")));
    VCOMPARE(seenHere, seen);
    VCOMPARE(wire.take(), VByteArrayList{answer});

    // An empty handler brings the default answer back.
    protocol.registerUndispatchedRequestHandler({});
    // The same protocol object is used again, and the code shows which path ran: -32601 comes from
    // the default answer, -32603 would mean that a handler had still been called.
    protocol.receiveData(frame(requestText("8", "foo/bar", "{}")));
    VCOMPARE(wire.take(), VByteArrayList{errorText(
                              "8", -32601, "Ignoring unknown request with method foo/bar")});
}

void TestVLanguageServerProtocol::responseErrors_data()
{
    VTest::addColumn<VByteArray>("error");
    VTest::addColumn<VString>("logged");
    // Object data is logged as indented JSON. The log then quotes that text, which is why the line
    // breaks and inner quotes appear escaped in the expected line.
    VTest::newRow("object data")
        << VByteArray("{\"code\":-32000,\"message\":\"boom\",\"data\":{\"a\":1}}")
        << u"1 vyr.languageserver.protocol ERROR -32000 : \"boom\" \"{\\n    \\\"a\\\": 1\\n}\\n\""_s;
    // A number is logged with six significant digits, so 3.14159265 comes out as 3.14159. The last
    // digits are lost in the log only; a registered handler gets the value itself.
    VTest::newRow("number data") << VByteArray("{\"code\":1,\"message\":\"m\",\"data\":3.14159265}")
                                 << u"1 vyr.languageserver.protocol ERROR 1 : \"m\" \"3.14159\""_s;
    VTest::newRow("text data") << VByteArray("{\"code\":1,\"message\":\"m\",\"data\":\"why\"}")
                               << u"1 vyr.languageserver.protocol ERROR 1 : \"m\" \"why\""_s;
    // Null data and missing data stay apart in the log: null is written as the word null, missing
    // data as an empty text.
    VTest::newRow("null data") << VByteArray("{\"code\":1,\"message\":\"m\",\"data\":null}")
                               << u"1 vyr.languageserver.protocol ERROR 1 : \"m\" \"null\""_s;
    VTest::newRow("no data") << VByteArray("{\"code\":1,\"message\":\"m\"}")
                             << u"1 vyr.languageserver.protocol ERROR 1 : \"m\" \"\""_s;
}

// A response that matches no pending request is never dropped silently: by
// default it is one "ERROR" warning; a registered handler replaces that, and
// an empty one restores it.
void TestVLanguageServerProtocol::responseErrors()
{
    VFETCH(VByteArray, error);
    VFETCH(VString, logged);
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    // The protocol has sent no request, so nothing is waiting for id 41 and the error cannot go to
    // a request's own error callback.
    const VByteArray response = frame("{\"jsonrpc\":\"2.0\",\"id\":41,\"error\":" + error + "}");
    MessageLog log;
    protocol.receiveData(response);
    VCOMPARE(MessageLog::take(), VStringList{logged});

    VList<ResponseError> seen;
    // The same response is fed again. With a handler in place the error arrives there once and
    // nothing is logged.
    protocol.registerResponseErrorHandler([&](const ResponseError &e) { seen.append(e); });
    protocol.receiveData(response);
    VCOMPARE(MessageLog::take(), VStringList());
    VCOMPARE(seen.size(), 1);
    const VJsonObject errorObject = LspServerTest::json(error).toObject();
    VCOMPARE(seen.first().code, errorObject.value(u"code"_s).toInt());
    // Data is dereferenced even in the row without it. For a received error the optional is filled
    // either way and holds an undefined value when the member was missing, hence "<undefined>".
    VCOMPARE(compact(*seen.first().data), errorObject.contains(u"data"_s)
                                              ? compact(errorObject.value(u"data"_s))
                                              : VByteArray("<undefined>"));

    // After the reset the same bytes must give the same log line as at the start. The wire stays
    // empty throughout, since a response is never answered with another message.
    protocol.registerResponseErrorHandler({});
    protocol.receiveData(response);
    VCOMPARE(MessageLog::take(), VStringList{logged});
    VCOMPARE(wire.take(), VByteArrayList());
}

void TestVLanguageServerProtocol::transportDiagnostics_data()
{
    VTest::addColumn<VByteArray>("input");
    VTest::addColumn<VByteArray>("errorLevel");
    VTest::addColumn<VByteArray>("messageStart");
    // The frame itself is well formed and its length fits; only the JSON inside breaks off. This
    // reaches the decoder and not the header parser.
    VTest::newRow("body that is no JSON")
        << frame("{\"jsonrpc\":") << VByteArray("error") << VByteArray("Error ");
    // An unknown header is only a warning, and the message behind it is still a valid one. The
    // message start is left empty because its text is not fixed here, and startsWith with an empty
    // text holds for any message.
    VTest::newRow("unknown header")
        << VByteArray("X-Extra: 1\r\n" + frame("{\"jsonrpc\":\"2.0\",\"method\":\"$/x\"}"))
        << VByteArray("warning") << VByteArray();
}

// Framing and JSON problems become response errors -32603 whose data tells
// the diagnostic's level.
void TestVLanguageServerProtocol::transportDiagnostics()
{
    VFETCH(VByteArray, input);
    VFETCH(VByteArray, errorLevel);
    VFETCH(VByteArray, messageStart);
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    VList<ResponseError> seen;
    // Transport problems arrive through the same handler as unmatched response errors, so a
    // program needs just one place to hear of both.
    protocol.registerResponseErrorHandler([&](const ResponseError &e) { seen.append(e); });
    MessageLog log;
    protocol.receiveData(input);
    // One diagnostic for each input. The notification in the unknown-header row goes down the
    // notification path and adds nothing to this list.
    VCOMPARE(seen.size(), 1);
    VCOMPARE(seen.first().code, -32603);
    VVERIFY2(seen.first().message.startsWith(messageStart), seen.first().message.constData());
    if (errorLevel == "error")
        VVERIFY(seen.first().message.contains("decoding json"));
    // The level is the only member of the data object, so comparing the whole text also shows that
    // nothing else was added.
    VCOMPARE(compact(*seen.first().data), "{\"errorLevel\":\"" + errorLevel + "\"}");
}

// An empty column means that the table has no entry for the method, so each row also checks that
// requests and notifications are looked up separately.
void TestVLanguageServerProtocol::methodTables_data()
{
    VTest::addColumn<VByteArray>("method");
    VTest::addColumn<VByteArray>("request");
    VTest::addColumn<VByteArray>("notification");
    VTest::newRow("initialize") << VByteArray("initialize") << VByteArray("Initialize")
                                << VByteArray();
    // The base name is not always what the method suggests: here it is the singular Reference. It
    // has to come from the table and cannot be computed from the string.
    VTest::newRow("references") << VByteArray("textDocument/references") << VByteArray("Reference")
                                << VByteArray();
    VTest::newRow("semantic tokens refresh")
        << VByteArray("workspace/semanticTokens/refresh")
        << VByteArray("RequestingARefreshOfAllSemanticTokens") << VByteArray();
    // WillSaveTextDocument and, further down, CreateFiles are base names of both a request and a
    // notification. Only the method and the table tell them apart: willSaveWaitUntil is the
    // request and willSave the notification.
    VTest::newRow("will save, request") << VByteArray("textDocument/willSaveWaitUntil")
                                        << VByteArray("WillSaveTextDocument") << VByteArray();
    VTest::newRow("will save, notification") << VByteArray("textDocument/willSave") << VByteArray()
                                             << VByteArray("WillSaveTextDocument");
    VTest::newRow("will create, request")
        << VByteArray("workspace/willCreateFiles") << VByteArray("CreateFiles") << VByteArray();
    VTest::newRow("did create, notification")
        << VByteArray("workspace/didCreateFiles") << VByteArray() << VByteArray("CreateFiles");
    VTest::newRow("cancel") << VByteArray("$/cancelRequest") << VByteArray()
                            << VByteArray("Cancel");
    VTest::newRow("progress") << VByteArray("$/progress") << VByteArray() << VByteArray("Progress");
    VTest::newRow("case matters") << VByteArray("Shutdown") << VByteArray() << VByteArray();
    // A known method with one more character is unknown: the lookup compares whole names and not
    // prefixes.
    VTest::newRow("whole name") << VByteArray("textDocument/hover/") << VByteArray()
                                << VByteArray();
}

void TestVLanguageServerProtocol::methodTables()
{
    VFETCH(VByteArray, method);
    VFETCH(VByteArray, request);
    VFETCH(VByteArray, notification);
    VCOMPARE(ProtocolBase::requestMethodToBaseCppName(method), request);
    VCOMPARE(ProtocolBase::notificationMethodToBaseCppName(method), notification);
}

void TestVLanguageServerProtocol::sentMessages_data()
{
    VTest::addColumn<SendOp>("send");
    VTest::addColumn<VByteArray>("method");
    VTest::addColumn<bool>("hasId");
    VTest::addColumn<VByteArray>("params"); // empty: not compared

    // Takes any number of arguments of any type, so it fits the result and error callbacks of
    // every request. The operations capture it by value because they run after this function has
    // returned.
    const auto ignore = [](auto &&...) {};
    // Where the params column is empty, only the method, the id and the presence of params are
    // checked.
    VTest::newRow("requestReference")
        << SendOp([=](ProtocolGen &p) { p.requestReference(ReferenceParams(), ignore, ignore); })
        << VByteArray("textDocument/references") << true << VByteArray();
    VTest::newRow("requestWillSaveTextDocument") << SendOp([=](ProtocolGen &p) {
        p.requestWillSaveTextDocument(WillSaveTextDocumentParams(), ignore, ignore);
    }) << VByteArray("textDocument/willSaveWaitUntil")
                                                 << true << VByteArray();
    // Shares its base name and params type with notifyCreateFiles below, but must go out as
    // willCreateFiles with an id and not as didCreateFiles without one.
    VTest::newRow("requestCreateFiles") << SendOp([=](ProtocolGen &p) {
        p.requestCreateFiles(CreateFilesParams(), ignore, ignore);
    }) << VByteArray("workspace/willCreateFiles")
                                        << true << VByteArray("{\"files\":[]}");
    VTest::newRow("requestCallHierarchyPrepare") << SendOp([=](ProtocolGen &p) {
        p.requestCallHierarchyPrepare(CallHierarchyPrepareParams(), ignore, ignore);
    }) << VByteArray("textDocument/prepareCallHierarchy")
                                                 << true << VByteArray();
    VTest::newRow("requestSemanticTokens") << SendOp([=](ProtocolGen &p) {
        p.requestSemanticTokens(SemanticTokensParams(), ignore, ignore);
    }) << VByteArray("textDocument/semanticTokens/full")
                                           << true << VByteArray();
    // A method without parameters is called with nullptr and still sends "params":null; the member
    // is not left out.
    VTest::newRow("requestRequestingARefreshOfAllSemanticTokens") << SendOp([=](ProtocolGen &p) {
        p.requestRequestingARefreshOfAllSemanticTokens(nullptr, ignore, ignore);
    }) << VByteArray("workspace/semanticTokens/refresh") << true << VByteArray("null");
    VTest::newRow("requestShutdown")
        << SendOp([=](ProtocolGen &p) { p.requestShutdown(nullptr, ignore, ignore); })
        << VByteArray("shutdown") << true << VByteArray("null");
    // Only the uri and the line are set. The required character is written with its default 0,
    // while the unset optional progress token must not appear, not even as null.
    VTest::newRow("requestHover without token")
        << SendOp([=](ProtocolGen &p) {
               HoverParams params;
               params.textDocument.uri = "file:///a.zel";
               params.position.line = 3;
               p.requestHover(params, ignore, ignore);
           })
        << VByteArray("textDocument/hover") << true
        << VByteArray(
               "{\"position\":{\"character\":0,\"line\":3},\"textDocument\":{\"uri\":\"file:///"
               "a.zel\"}}");
    VTest::newRow("notifyExit") << SendOp([](ProtocolGen &p) { p.notifyExit(nullptr); })
                                << VByteArray("exit") << false << VByteArray("null");
    VTest::newRow("notifyInitialized")
        << SendOp([](ProtocolGen &p) { p.notifyInitialized(InitializedParams()); })
        << VByteArray("initialized") << false << VByteArray("{}");
    // Telemetry has no fixed shape, so the object must pass through unchanged, nested null
    // included.
    VTest::newRow("notifyTelemetryEvent") << SendOp([](ProtocolGen &p) {
        p.notifyTelemetryEvent(LspServerTest::json("{\"z\":[1,{\"y\":null}]}").toObject());
    }) << VByteArray("telemetry/event") << false
                                          << VByteArray("{\"z\":[1,{\"y\":null}]}");
    VTest::newRow("notifyDidCloseTextDocument")
        << SendOp([](ProtocolGen &p) {
               DidCloseTextDocumentParams params;
               params.textDocument.uri = "file:///b.zel";
               p.notifyDidCloseTextDocument(params);
           })
        << VByteArray("textDocument/didClose") << false
        << VByteArray("{\"textDocument\":{\"uri\":\"file:///b.zel\"}}");
    VTest::newRow("notifyCreateFiles")
        << SendOp([](ProtocolGen &p) { p.notifyCreateFiles(CreateFilesParams()); })
        << VByteArray("workspace/didCreateFiles") << false << VByteArray("{\"files\":[]}");
    // Nothing with id 12 was ever sent on this protocol: the notification goes out without a look
    // at the pending requests.
    VTest::newRow("notifyCancel") << SendOp([](ProtocolGen &p) {
        CancelParams params;
        params.id = 12;
        p.notifyCancel(params);
    }) << VByteArray("$/cancelRequest")
                                  << false << VByteArray("{\"id\":12}");
}

// Each operation sends its own method as one frame; a request carries the
// next id (1 on a fresh protocol), a notification no id; "params" is always
// there.
void TestVLanguageServerProtocol::sentMessages()
{
    VFETCH(SendOp, send);
    VFETCH(VByteArray, method);
    VFETCH(bool, hasId);
    VFETCH(VByteArray, params);
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    send(protocol);
    // Comparing the number of bodies first makes sure that one call sends one frame, before the
    // only one is taken apart.
    const VByteArrayList sent = wire.take();
    VCOMPARE(sent.size(), 1);
    const VJsonObject message = LspServerTest::json(sent.first()).toObject();
    VCOMPARE(message.value(u"jsonrpc"_s).toString(), u"2.0"_s);
    VCOMPARE(message.value(u"method"_s).toString(), VString::fromUtf8(method));
    VCOMPARE(message.contains(u"id"_s), hasId);
    // The id is compared as JSON text, so the number 1 passes and the text "1" with quotes would
    // not.
    if (hasId)
        VCOMPARE(compact(message.value(u"id"_s)), VByteArray("1"));
    VVERIFY(message.contains(u"params"_s));
    if (!params.isEmpty())
        VCOMPARE(compact(message.value(u"params"_s)), params);
}

// Every request of one protocol takes the next id, whatever its method; two
// protocols count on their own; answers find their request by id, in any
// order.
void TestVLanguageServerProtocol::requestIds()
{
    Pair pair;
    MessageLog log;
    // Keeps the responses beyond their handler calls. This is what lets the test answer later, and
    // in the reverse order.
    std::vector<LSPResponse<std::variant<Hover, std::nullptr_t>>> hovers;
    pair.server.registerHoverRequestHandler(
        [&](const VByteArray &, const HoverParams &,
            LSPResponse<std::variant<Hover, std::nullptr_t>> &&response) {
            hovers.push_back(std::move(response));
        });
    VStringList answers;
    pair.client.requestHover(
        HoverParams(),
        [&](const std::variant<Hover, std::nullptr_t> &hover) {
            answers << u"hover %1"_s.arg(int(hover.index()));
        },
        [&](const ResponseError &error) { answers << u"hover error %1"_s.arg(error.code); });
    // The server has no completion handler, so this request is refused within the call, while the
    // hover sent before it is still waiting.
    pair.client.requestCompletion(
        CompletionParams(), [&](const auto &) { answers << u"completion"_s; },
        [&](const ResponseError &error) { answers << u"completion %1"_s.arg(error.code); });
    pair.client.requestHover(
        HoverParams(),
        [&](const std::variant<Hover, std::nullptr_t> &hover) {
            answers << u"second hover %1"_s.arg(int(hover.index()));
        },
        [&](const ResponseError &) { answers << u"hover error"_s; });
    VByteArrayList ids;
    for (const VByteArray &body : pair.clientWire.take())
        ids << compact(LspServerTest::json(body).toObject().value(u"id"_s));
    // The refused completion used up id 2, so the second hover gets 3. Ids are not given out again
    // once a request is finished.
    VCOMPARE(ids, (VByteArrayList{"1", "2", "3"}));
    VCOMPARE(answers, VStringList{u"completion -32601"_s});

    // Index 0 of the result is a Hover and index 1 is null. Answering the second hover with a
    // Hover and the first with null gives the callbacks different results, so a mix-up of ids
    // would show in the texts as well as in the order.
    Hover hover;
    hover.contents = MarkupContent{MarkupKind::PlainText, "x"};
    hovers[1].sendSuccessfullResponse(hover);
    hovers[0].sendSuccessfullResponse(nullptr);
    VCOMPARE(answers, (VStringList{u"completion -32601"_s, u"second hover 0"_s, u"hover 1"_s}));

    // The client has used up three ids by now, but the server's first request must still carry 1.
    // Its wire already holds the answers it gave, so the request is the last entry.
    pair.server.requestShutdown(
        nullptr, [] {}, [](const ResponseError &) {});
    VCOMPARE(LspServerTest::json(pair.serverWire.take().last()).toObject().value(u"id"_s).toInt(),
             1);
}

void TestVLanguageServerProtocol::resultDecoding_data()
{
    VTest::addColumn<RequestOp>("send");
    VTest::addColumn<VByteArray>("answer"); // the members beside "jsonrpc" and "id"
    VTest::addColumn<VByteArray>("outcome");

    // These four are kept in variables because several rows use them; the other methods are
    // wrapped in place.
    const RequestOp showDocument = request(&ProtocolGen::requestShowDocument);
    const RequestOp shutdown = request(&ProtocolGen::requestShutdown);
    const RequestOp hover = request(&ProtocolGen::requestHover);
    const RequestOp reference = request(&ProtocolGen::requestReference);

    VTest::newRow("error without data")
        << hover << VByteArray("\"error\":{\"code\":-32601,\"message\":\"no such\"}")
        << VByteArray("error -32601 no such data=<undefined>");
    VTest::newRow("error with object data")
        << hover << VByteArray("\"error\":{\"code\":-32000,\"message\":\"m\",\"data\":{\"a\":[1]}}")
        << VByteArray("error -32000 m data={\"a\":[1]}");
    // A code sent as text does not make a usable error. The error callback is not called, and the
    // outcome is the same as for an answer without a result.
    VTest::newRow("error code as text: shutdown")
        << shutdown << VByteArray("\"error\":{\"code\":\"-32000\",\"message\":\"m\"}")
        << VByteArray("result");
    // The same malformed error on a method with a variant result: the outcome equals that of the
    // "hover, missing" row below, which is null in alternative 1.
    VTest::newRow("error code as text: hover")
        << hover << VByteArray("\"error\":{\"code\":\"-32000\",\"message\":\"m\"}")
        << VByteArray("result alt1 null");
    VTest::newRow("error as text")
        << hover << VByteArray("\"error\":\"bad\"") << VByteArray("result alt1 null");
    // A null result and a missing one differ for a struct. Null goes through the reader and fails
    // because success is not there; the missing result in the next row yields a
    // default-constructed value without an error.
    VTest::newRow("showDocument, null")
        << showDocument << VByteArray("\"result\":null")
        << VByteArray("error -32700 Errors decoding data:\n    .success misses value of type bool "
                      "data=null");
    VTest::newRow("showDocument, missing")
        << showDocument << VByteArray() << VByteArray("result {\"success\":false}");
    VTest::newRow("shutdown, null")
        << shutdown << VByteArray("\"result\":null") << VByteArray("result");
    // The failing value is the result itself, so the path in front of the message is empty. That
    // leaves the extra space before "is".
    VTest::newRow("shutdown, 0")
        << shutdown << VByteArray("\"result\":0")
        << VByteArray("error -32700 Errors decoding data:\n     is supposed to be null, but is 0 "
                      "data=0");

    VTest::newRow("hover, missing") << hover << VByteArray() << VByteArray("result alt1 null");

    // When no alternative fits, the message lists the failures of each one in turn. In ".0.uri"
    // the 0 is the position in the list and uri the member in that element. The data is the peer's
    // result, written with sorted keys, so range comes before uri.
    VTest::newRow("references, numeric uri")
        << reference << VByteArray("\"result\":[{\"uri\":5,\"range\":{}}]")
        << VByteArray(
               "error -32700 Errors decoding data:\n    All options of variant failed:\n    "
               "Type VList<VLspSpecification::Location> failed with errors:\n    "
               ".0.uri misses value of type string\n    "
               "Type decltype(nullptr) failed with errors:\n     is supposed to be null, but is "
               "[{\"range\":{},\"uri\":5}] data=[{\"range\":{},\"uri\":5}]");

    // Null lands in alternative 0 here and not in 1 as for hover: the index depends on the order
    // of the types in each method's result.
    VTest::newRow("executeCommand, null")
        << request(&ProtocolGen::requestExecuteCommand) << VByteArray("\"result\":null")
        << VByteArray("result alt0 null");
    // This result is a plain list, so no "alt" is printed. An object in its place is read as an
    // empty list and reported as a result, not as an error.
    VTest::newRow("configuration, an object")
        << request(&ProtocolGen::requestConfiguration) << VByteArray("\"result\":{\"a\":1}")
        << VByteArray("result []");
    // Reading is lenient for structs: the missing capabilities become an empty object, and the
    // unknown member "other" is dropped.
    VTest::newRow("initialize, no capabilities")
        << request(&ProtocolGen::requestInitialize)
        << VByteArray("\"result\":{\"serverInfo\":{\"name\":\"s\"},\"other\":1}")
        << VByteArray("result {\"capabilities\":{},\"serverInfo\":{\"name\":\"s\"}}");
}

// An error answer reaches the error callback with the peer's code, message and
// data; a result is decoded into the request's type, or sent to the error
// callback as -32700 with the reader's messages when it does not decode.
void TestVLanguageServerProtocol::resultDecoding()
{
    VFETCH(RequestOp, send);
    VFETCH(VByteArray, answer);
    VFETCH(VByteArray, outcome);
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    VByteArray seen;
    send(protocol, &seen);
    // The callbacks must wait for the answer, so sending alone leaves the outcome empty.
    VCOMPARE(seen, VByteArray());
    // The id can be written as a fixed 1 because the request is the first on a fresh protocol. The
    // comma is added only with an answer, as a trailing one would make the body invalid JSON and
    // test something else.
    protocol.receiveData(frame("{\"jsonrpc\":\"2.0\",\"id\":1" +
                               (answer.isEmpty() ? VByteArray() : "," + answer) + "}"));
    VCOMPARE(seen, outcome);
}

// A method is registered once: the first handler stays; a request handler
// does not get the notification of the same base name; a notification
// handler gets its method name.
void TestVLanguageServerProtocol::handlerRegistration()
{
    Pair pair;
    VStringList calls;
    using HoverResponse = LSPResponse<std::variant<Hover, std::nullptr_t>>;
    pair.server.registerHoverRequestHandler(
        [&](const VByteArray &, const HoverParams &, HoverResponse &&response) {
            calls << u"first"_s;
            response.sendSuccessfullResponse(nullptr);
        });
    // Created after the first registration, so that the only line expected from here on is the one
    // for the repeated registration.
    MessageLog log;
    pair.server.registerHoverRequestHandler(
        [&](const VByteArray &, const HoverParams &, HoverResponse &&) { calls << u"second"_s; });
    VCOMPARE(MessageLog::take(),
             VStringList{u"1 vyr.jsonrpc VJsonRpc double registration for method "
                         "\"textDocument/hover\""_s});
    // The wiring is synchronous, so the handler and the result callback have both run when this
    // returns. "second" missing from the list proves that the later handler did not replace the
    // first.
    pair.client.requestHover(HoverParams(), [&](const auto &) { calls << u"answered"_s; });
    VCOMPARE(calls, (VStringList{u"first"_s, u"answered"_s}));

    calls.clear();
    // Registers for workspace/willCreateFiles. The notification sent next is
    // workspace/didCreateFiles, which shares only the base name, so this handler must stay silent
    // and the default log line must appear.
    pair.server.registerCreateFilesRequestHandler(
        [&](const VByteArray &, const CreateFilesParams &,
            LSPResponse<std::variant<WorkspaceEdit, std::nullptr_t>> &&) {
            calls << u"request"_s;
        });
    pair.client.notifyCreateFiles(CreateFilesParams());
    VCOMPARE(calls, VStringList());
    VCOMPARE(MessageLog::take(),
             VStringList{u"1 vyr.languageserver.protocol \"There was no handler registered with "
                         "registerCreateFilesNotificationHandler to handle the "
                         "\\\"workspace/didCreateFiles\\\" notification\""_s});

    // The request handler for the same base name is still registered. This registration works
    // beside it, because the two are kept under different methods.
    pair.server.registerCreateFilesNotificationHandler(
        [&](const VByteArray &method, const CreateFilesParams &) {
            calls << VString::fromUtf8(method);
        });
    pair.client.notifyCreateFiles(CreateFilesParams());
    VCOMPARE(calls, VStringList{u"workspace/didCreateFiles"_s});
}

// Any slice of the stream is taken: a message fed one byte at a time is
// processed once, when its last byte comes; two messages in one call are
// processed in order within it.
void TestVLanguageServerProtocol::slicedInput()
{
    Wire wire;
    VLanguageServerProtocol protocol(wire.sink());
    VByteArrayList methods;
    // Neither a/one, b/two nor c/three is a method of the protocol, so each ends up here and its
    // name can be recorded in the order of processing.
    protocol.registerUndispatchedNotificationHandler(
        [&](const VByteArray &method, const NotificationParams &) { methods << method; });
    const VByteArray first = frame("{\"jsonrpc\":\"2.0\",\"method\":\"a/one\",\"params\":{}}");
    for (vsizetype i = 0; i < first.size(); ++i) {
        // Checked before each byte is fed, the last one included, so handling the message even one
        // byte early would fail.
        VCOMPARE(methods.size(), 0);
        protocol.receiveData(first.mid(i, 1));
    }
    VCOMPARE(methods, VByteArrayList{"a/one"});
    // These bodies have no params member, unlike the first one, and are delivered all the same.
    // The first message must also leave nothing behind in the buffer that would spoil them.
    protocol.receiveData(frame("{\"jsonrpc\":\"2.0\",\"method\":\"b/two\"}") +
                         frame("{\"jsonrpc\":\"2.0\",\"method\":\"c/three\"}"));
    VCOMPARE(methods, (VByteArrayList{"a/one", "b/two", "c/three"}));
}

// Notifications sent from two threads at once reach a sink that writes in
// small pieces as whole frames: the protocol never lets two sends into the
// sink together.
void TestVLanguageServerProtocol::concurrentSendsStayWhole()
{
    constexpr int perThread = 100;
    // Sized up front so that the storage never moves while a thread writes to it. There is no
    // bounds check in the sink: 1048576 bytes for 200 messages leaves more than 5000 for each,
    // which must still hold if perThread or the text grows.
    std::vector<char> written(1 << 20);
    // Atomic so that each byte gets a slot of its own even if both threads were in the sink
    // together. Mixed sends then show up as damaged frames in the output instead of overwritten
    // bytes.
    std::atomic<std::size_t> end{0};
    // Writes byte by byte and gives the other thread every chance to cut in.
    VLanguageServerProtocol protocol([&](const VByteArray &bytes) {
        for (char byte : bytes) {
            written[end.fetch_add(1)] = byte;
            std::this_thread::yield();
        }
    });
    // Both threads use the same protocol object, and each message names its thread, so that the
    // output can be sorted by sender afterwards.
    const auto sendFrom = [&protocol](int thread) {
        for (int i = 0; i < perThread; ++i) {
            LogMessageParams params;
            params.type = MessageType::Log;
            params.message =
                "thread " + VByteArray::number(thread) + " message " + VByteArray::number(i);
            protocol.notifyLogMessage(params);
        }
    };
    // This thread is the second sender, so both loops run at the same time.
    std::thread other(sendFrom, 1);
    sendFrom(2);
    // The buffer may be read only after this, when the other thread has finished and its writes
    // are visible here.
    other.join();

    const VByteArrayList sent =
        LspServerTest::bodies(VByteArray(written.data(), vsizetype(end.load())));
    // The total catches lost or merged frames, the next check damaged ones.
    VCOMPARE(sent.size(), 2 * perThread);
    VVERIFY(!sent.contains("<broken>"));
    // Counting one thread is enough: with 200 whole messages in all, 100 from thread 1 leave 100
    // for thread 2. The space after the digit keeps the match to the thread number.
    int fromFirst = 0;
    for (const VByteArray &body : sent)
        fromFirst += body.contains("thread 1 ") ? 1 : 0;
    VCOMPARE(fromFirst, perThread);
}

VTEST_MAIN(TestVLanguageServerProtocol)
