// VJsonRpcProtocol and its message records: the JSON written for requests,
// notifications and responses, dispatch of incoming documents with every
// predefined error and the exact ids echoed, batches, pending requests by id,
// the preprocessor, and the lifetime of engine, transport and responders.

#include "jsonrpc/vjsonrpcmessages.h"
#include "jsonrpc/vjsonrpcprotocol.h"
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

#include <functional>
#include <memory>
#include <utility>

using namespace Vyr::Literals;
using Protocol = VJsonRpcProtocol;
using ResponseList = VList<Protocol::Response>;

namespace {

// The members in the expected strings stand in alphabetical order, as in "code", "data",
// "message", which is the order the writer produces. The tests compare these bytes exactly, so a
// new expected string must follow the same order and have no spaces.
VByteArray compact(const VJsonValue &value)
{
    return VJsonDocument(value).toJson(VJsonDocument::Compact);
}

// The parse error is dropped, so pass only well-formed literals. A typo in one shows up later as a
// failed comparison in the calling test, not here.
VJsonValue json(const char *text)
{
    VJsonParseError error;
    const VJsonDocument document = VJsonDocument::fromJson(VByteArray(text), &error);
    return document.value();
}

// A transport that hands each received text to the engine as one document and
// records every document sent as compact JSON.
class RecordingTransport : public VJsonRpcTransport
{
public:
    // One entry per sendMessage call, so a batch answer counts as a single entry however many
    // responses it holds.
    VByteArrayList sent;

    // A failed parse is passed on together with its error instead of being dropped, because the
    // engine is what turns it into the -32700 answer. The handler is tested first because an
    // engine that is destroyed or bound elsewhere leaves it empty, and the tests still deliver
    // data after that.
    void receiveData(const VByteArray &data) override
    {
        VJsonParseError error;
        const VJsonDocument document = VJsonDocument::fromJson(data, &error);
        if (messageHandler())
            messageHandler()(document, error);
    }
    void sendMessage(const VJsonDocument &message) override
    {
        sent.append(message.toJson(VJsonDocument::Compact));
    }
};

// Answers with its params as the result; logs notifications.
class EchoHandler : public Protocol::MessageHandler
{
public:
    // The log is borrowed and may be null, in which case notifications are ignored. A log that is
    // passed must stay alive for as long as notifications can arrive.
    explicit EchoHandler(VStringList *log = nullptr) : log(log) {}
    void handleRequest(const Protocol::Request &request, const ResponseHandler &responder) override
    {
        // The call resolves to the result() inherited from MessageHandler, not to the two-argument
        // helper of this namespace. No id is set here: the engine puts the request's id into the
        // answer.
        responder(result(request.params));
    }
    void handleNotification(const Protocol::Notification &notification) override
    {
        // An entry is the method, one space and the compact params: params 3 sent to "echo" is
        // logged as "echo 3".
        if (log)
            *log << notification.method + u" "_s + VString::fromUtf8(compact(notification.params));
    }
    VStringList *log;
};

// Gives an error that has all three members, code 1, message "boom" and data [1], so that a row
// can check how each of them is written.
class FailingHandler : public Protocol::MessageHandler
{
public:
    void handleRequest(const Protocol::Request &, const ResponseHandler &responder) override
    {
        responder(error(1, u"boom"_s, VJsonArray{1}));
    }
};

// Keeps the responders to answer later.
class DeferringHandler : public Protocol::MessageHandler
{
public:
    explicit DeferringHandler(VList<std::pair<VJsonValue, ResponseHandler>> *store) : store(store)
    {}
    void handleRequest(const Protocol::Request &request, const ResponseHandler &responder) override
    {
        // The responder is stored by value and called after handleRequest has returned. The params
        // are kept beside it because the tests use them as the result, which shows in the answer
        // which request each responder belongs to.
        store->append({request.params, responder});
    }
    VList<std::pair<VJsonValue, ResponseHandler>> *store;
};

// One engine bound to a recording transport, with "echo", "fail" and an entry
// without handler, "blocked".
struct Engine
{
    // Declared before the engine and therefore destroyed after it, so the engine can still unbind
    // from a living transport.
    RecordingTransport transport;
    Protocol protocol;
    VStringList notifications;

    Engine()
    {
        protocol.setTransport(&transport);
        protocol.setMessageHandler(u"echo"_s, new EchoHandler(&notifications));
        protocol.setMessageHandler(u"fail"_s, new FailingHandler);
        // A null entry is not the same as no entry: the method counts as registered and is
        // refused, even when a default handler is set. defaultHandler() checks the difference.
        protocol.setMessageHandler(u"blocked"_s, nullptr);
    }
    // Returns what was sent since the last call and empties the record, so each comparison covers
    // only the steps just before it. A call whose value is ignored throws away output the test
    // does not care about.
    VByteArrayList take() { return std::exchange(transport.sent, VByteArrayList()); }
};

// Also used as an input: responsesWithoutRequest() feeds it to the engine as if the peer had
// reported the error.
const char parseErrorAnswer[] = "{\"error\":{\"code\":-32700,\"message\":\"Parse "
                                "error\"},\"id\":null,\"jsonrpc\":\"2.0\"}";
// Serves as a whole document and, inside the expected batch arrays, as one element.
const char invalidRequestAnswer[] = "{\"error\":{\"code\":-32600,\"message\":\"Invalid "
                                    "Request\"},\"id\":null,\"jsonrpc\":\"2.0\"}";

// The id is pasted in as raw JSON, so a string id must bring its own quotes: "7" gives the number
// 7, while "\"abc\"" gives the string. This lets the rows tell an echoed number from an echoed
// string.
VByteArray methodNotFound(const char *id)
{
    return "{\"error\":{\"code\":-32601,\"message\":\"Method not "
           "found\"},\"id\":" +
           VByteArray(id) + ",\"jsonrpc\":\"2.0\"}";
}

// Both arguments are raw JSON. For example, result("2", "4") gives
// {"id":2,"jsonrpc":"2.0","result":4}.
VByteArray result(const char *id, const char *value)
{
    return "{\"id\":" + VByteArray(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + VByteArray(value) +
           "}";
}

} // namespace

// A method ending in _data fills the table for the test of the same name, which reads each row
// with VFETCH. The column names and types must therefore agree in both. A new test needs a
// declaration as well as a V_SLOT entry.
class TestVJsonRpcProtocol : public VObject
{
    V_OBJECT(TestVJsonRpcProtocol, VObject)

public:
    void messageObjects_data();
    void messageObjects();
    void predefinedErrors_data();
    void predefinedErrors();
    void readingMessages();
    void incoming_data();
    void incoming();
    void defaultHandler();
    void deferredBatch();
    void batchHandlerAnsweringTwice();
    void pendingRequests();
    void responsesWithoutRequest();
    void sendingBatches();
    void preprocessor();
    void engineDestroyedBeforeTransport();
    void transportDestroyedBeforeEngine();
    void rebindingAndMoving();
    void framedRoundTrip();

    V_META_BEGIN
    V_SLOT(messageObjects_data)
    V_SLOT(messageObjects)
    V_SLOT(predefinedErrors_data)
    V_SLOT(predefinedErrors)
    V_SLOT(readingMessages)
    V_SLOT(incoming_data)
    V_SLOT(incoming)
    V_SLOT(defaultHandler)
    V_SLOT(deferredBatch)
    V_SLOT(batchHandlerAnsweringTwice)
    V_SLOT(pendingRequests)
    V_SLOT(responsesWithoutRequest)
    V_SLOT(sendingBatches)
    V_SLOT(preprocessor)
    V_SLOT(engineDestroyedBeforeTransport)
    V_SLOT(transportDestroyedBeforeEngine)
    V_SLOT(rebindingAndMoving)
    V_SLOT(framedRoundTrip)
    V_META_END
};

void TestVJsonRpcProtocol::messageObjects_data()
{
    VTest::addColumn<VJsonObject>("object");
    VTest::addColumn<VByteArray>("expected");

    // Undefined and null are different throughout: an undefined value leaves its member out of the
    // JSON, while a null value is written as null.
    const VJsonValue undefined(VJsonValue::Undefined);
    Protocol::Response error;
    error.errorCode = 5;
    Protocol::Response stringCode;
    // Only a numeric code makes a response an error. With the string "5" this one counts as a
    // success, so its data, 3, is written as the result.
    stringCode.errorCode = u"5"_s;
    stringCode.data = 3;
    // The null is passed explicitly so that the error carries "data":null, unlike the error above,
    // whose data stays undefined and is left out.
    Protocol::Response withData = Protocol::MessageHandler::error(7, u"bad"_s, VJsonValue());

    VTest::newRow("invalid request, null id")
        << VJsonRpc::createInvalidRequestResponse(VJsonValue()) << VByteArray(invalidRequestAnswer);
    VTest::newRow("invalid request, undefined id")
        << VJsonRpc::createInvalidRequestResponse(undefined)
        << VByteArray("{\"error\":{\"code\":-32600,\"message\":\"Invalid "
                      "Request\"},\"jsonrpc\":\"2.0\"}");
    VTest::newRow("method not found echoes the id")
        << VJsonRpc::createMethodNotFoundResponse(u"x1"_s) << methodNotFound("\"x1\"");
    VTest::newRow("success without data has no result")
        << VJsonRpc::createResponse(1, Protocol::Response())
        << VByteArray("{\"id\":1,\"jsonrpc\":\"2.0\"}");
    // The fields are id, data, code and message, so this response holds id 9 and data 4. The id
    // given to createResponse, 2, is the one written.
    VTest::newRow("response's own id is not read")
        << VJsonRpc::createResponse(2, Protocol::Response{9, 4, undefined, VString()})
        << result("2", "4");
    VTest::newRow("error with empty message, no data")
        << VJsonRpc::createResponse(1, error)
        << VByteArray("{\"error\":{\"code\":5,\"message\":\"\"},\"id\":1,"
                      "\"jsonrpc\":\"2.0\"}");
    VTest::newRow("error with null data")
        << VJsonRpc::createResponse(u"a"_s, withData)
        << VByteArray("{\"error\":{\"code\":7,\"data\":null,\"message\":\"bad\"},"
                      "\"id\":\"a\","
                      "\"jsonrpc\":\"2.0\"}");
    VTest::newRow("string code writes a success")
        << VJsonRpc::createResponse(3, stringCode) << result("3", "3");
    VTest::newRow("request without params")
        << VJsonRpc::createRequest(Protocol::Request{4, u"m"_s, undefined})
        << VByteArray("{\"id\":4,\"jsonrpc\":\"2.0\",\"method\":\"m\"}");
    // A null id is still an id: the message stays a request and carries "id":null. Only a missing
    // id makes a notification.
    VTest::newRow("request with null id and params")
        << VJsonRpc::createRequest(Protocol::Request{VJsonValue(), u"m"_s, VJsonArray{1}})
        << VByteArray("{\"id\":null,\"jsonrpc\":\"2.0\",\"method\":\"m\","
                      "\"params\":[1]}");
    VTest::newRow("notification")
        << VJsonRpc::createRequest(Protocol::Notification{u"n"_s, VJsonObject{{u"a"_s, 1}}})
        << VByteArray("{\"jsonrpc\":\"2.0\",\"method\":\"n\",\"params\":{\"a\":1}}");
}

void TestVJsonRpcProtocol::messageObjects()
{
    VFETCH(VJsonObject, object);
    VFETCH(VByteArray, expected);
    VCOMPARE(compact(object), expected);
}

void TestVJsonRpcProtocol::predefinedErrors_data()
{
    VTest::addColumn<int>("code");
    VTest::addColumn<VString>("message");

    VTest::newRow("parse error") << -32700 << u"Parse error"_s;
    VTest::newRow("invalid request") << -32600 << u"Invalid Request"_s;
    VTest::newRow("method not found") << -32601 << u"Method not found"_s;
    VTest::newRow("invalid params") << -32602 << u"Invalid Parameters"_s;
    VTest::newRow("internal error") << -32603 << u"Internal Error"_s;
    // A code outside the five predefined ones is accepted and gets an empty message.
    VTest::newRow("other code") << -32000 << VString();
}

void TestVJsonRpcProtocol::predefinedErrors()
{
    VFETCH(int, code);
    VFETCH(VString, message);

    // The id 12 has to come back unchanged, and data must stay undefined so that no "data" member
    // is written for a predefined error.
    const Protocol::Response response = VJsonRpc::createPredefinedError(code, 12);
    VCOMPARE(response.errorMessage, message);
    VCOMPARE(response.errorCode, VJsonValue(code));
    VCOMPARE(response.id, VJsonValue(12));
    VVERIFY(response.data.isUndefined());
    // The enum overload is checked only for the five predefined codes. It takes no id, so the id
    // stays undefined until the engine answers with the id of the request.
    if (code != -32000) {
        const Protocol::Response viaHandler =
            Protocol::MessageHandler::error(Protocol::ErrorCode(code));
        VCOMPARE(viaHandler.errorMessage, message);
        VVERIFY(viaHandler.id.isUndefined());
    }
}

void TestVJsonRpcProtocol::readingMessages()
{
    // Members of the wrong type do not make reading fail: the numeric method reads as an empty
    // string. The id keeps its type, so "7" is not turned into the number 7.
    const Protocol::Request request =
        VJsonRpc::parseRequest(json("{\"id\":\"7\",\"method\":5,\"params\":[1]}").toObject());
    VCOMPARE(request.id, VJsonValue(u"7"_s));
    VVERIFY(request.method.isEmpty());
    VCOMPARE(compact(request.params), VByteArray("[1]"));

    const Protocol::Notification notification =
        VJsonRpc::parseNotification(json("{\"method\":\"n\"}").toObject());
    VCOMPARE(notification.method, u"n"_s);
    VVERIFY(notification.params.isUndefined());

    // A string code stays a string, so the response is no error response.
    const Protocol::Response stringCode = VJsonRpc::parseResponse(
        json("{\"id\":1,\"error\":{\"code\":\"x\",\"message\":3,\"data\":[2]}}").toObject());
    VCOMPARE(stringCode.errorCode, VJsonValue(u"x"_s));
    VVERIFY(stringCode.errorMessage.isEmpty());
    // The error's data, [2], was read into the response's data field. Since the string code does
    // not mark an error, writing the response again turns that same data into the result.
    VCOMPARE(compact(VJsonRpc::createResponse(1, stringCode)), result("1", "[2]"));

    // The mere presence of "error" decides how the response is read. Here it is 5 and not an
    // object, so there is no code, and "result" is ignored: data stays undefined instead of
    // becoming 1.
    const Protocol::Response notAnObject =
        VJsonRpc::parseResponse(json("{\"id\":2,\"error\":5,\"result\":1}").toObject());
    VVERIFY(notAnObject.errorCode.isUndefined());
    VVERIFY(notAnObject.data.isUndefined());

    const Protocol::Response neither = VJsonRpc::parseResponse(json("{\"id\":3}").toObject());
    VVERIFY(neither.data.isUndefined());
    VVERIFY(neither.errorCode.isUndefined());
}

// Incoming documents and every answer they get, in order.
void TestVJsonRpcProtocol::incoming_data()
{
    VTest::addColumn<VByteArray>("input");
    // Each entry is one whole document, in the order sent. An empty list means that the engine
    // must stay silent.
    VTest::addColumn<VByteArrayList>("expected");

    VTest::newRow("undecodable") << VByteArray("{\"id\":1,") << VByteArrayList{parseErrorAnswer};
    // The brackets match, so only the nesting depth of 600 is at fault. The answer is a parse
    // error, not the invalid request that a readable array of the wrong content would get.
    VTest::newRow("nested deeper than the JSON limit")
        << VByteArray(600, '[') + VByteArray(600, ']') << VByteArrayList{parseErrorAnswer};
    VTest::newRow("scalar document") << VByteArray("5") << VByteArrayList{invalidRequestAnswer};
    VTest::newRow("method not a string")
        << VByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":5}")
        << VByteArrayList{invalidRequestAnswer};
    // Only strings, numbers and null are accepted as ids. An id of another kind is not echoed, so
    // the answer carries null instead of true.
    VTest::newRow("id of the wrong kind answers with a null id")
        << VByteArray("{\"id\":true,\"method\":\"echo\"}") << VByteArrayList{invalidRequestAnswer};
    VTest::newRow("id an object") << VByteArray("{\"id\":{},\"method\":\"echo\"}")
                                  << VByteArrayList{invalidRequestAnswer};
    VTest::newRow("neither method nor id")
        << VByteArray("{\"jsonrpc\":\"2.0\"}") << VByteArrayList{invalidRequestAnswer};
    VTest::newRow("empty array") << VByteArray("[]") << VByteArrayList{invalidRequestAnswer};
    VTest::newRow("unknown method, number id")
        << VByteArray("{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"nope\"}")
        << VByteArrayList{methodNotFound("7")};
    VTest::newRow("unknown method, string id") << VByteArray("{\"id\":\"abc\",\"method\":\"nope\"}")
                                               << VByteArrayList{methodNotFound("\"abc\"")};
    // The null entry gives the same answer as an unknown method. The fractional id also shows that
    // numbers are echoed without rounding.
    VTest::newRow("method registered without handler")
        << VByteArray("{\"id\":2.5,\"method\":\"blocked\"}")
        << VByteArrayList{methodNotFound("2.5")};
    VTest::newRow("request") << VByteArray("{\"id\":3,\"method\":\"echo\",\"params\":{\"x\":1}}")
                             << VByteArrayList{result("3", "{\"x\":1}")};
    // An id that is present but null still asks for an answer, and the answer carries null.
    // Without the member the same text would be a notification and get none.
    VTest::newRow("request with null id")
        << VByteArray("{\"id\":null,\"method\":\"echo\",\"params\":0}")
        << VByteArrayList{result("null", "0")};
    VTest::newRow("jsonrpc member is not read")
        << VByteArray("{\"jsonrpc\":\"1.0\",\"id\":-4,\"method\":\"echo\","
                      "\"params\":\"p\"}")
        << VByteArrayList{result("-4", "\"p\"")};
    VTest::newRow("error answer") << VByteArray("{\"id\":\"f\",\"method\":\"fail\"}")
                                  << VByteArrayList{
                                         "{\"error\":{\"code\":1,\"data\":[1],\"message\":"
                                         "\"boom\"},\"id\":\"f\","
                                         "\"jsonrpc\":\"2.0\"}"};
    // A notification is never answered, not even with "Method not found", because there is no id
    // to answer to.
    VTest::newRow("notification to an unknown method")
        << VByteArray("{\"method\":\"nope\",\"params\":1}") << VByteArrayList();
    // Eight elements give seven answers in one array, since the notification with params 2 gets
    // none. The scalar 5, the numeric method and the id true each get their own invalid request
    // entry without spoiling their neighbours. The answers follow the order of the elements here
    // only because these handlers answer at once.
    VTest::newRow("batch") << VByteArray("[{\"id\":1,\"method\":\"echo\",\"params\":1},"
                                         "{\"method\":\"echo\",\"params\":2},"
                                         "{\"id\":2,\"method\":\"nope\"},"
                                         "5,"
                                         "{\"id\":3,\"method\":\"echo\",\"params\":3},"
                                         "{\"id\":4,\"method\":6},"
                                         "{\"id\":true,\"method\":\"echo\"},"
                                         "{\"id\":null,\"method\":\"echo\",\"params\":4}]")
                           << VByteArrayList{"[" + result("1", "1") + "," + methodNotFound("2") +
                                             "," + invalidRequestAnswer + "," + result("3", "3") +
                                             "," + invalidRequestAnswer + "," +
                                             invalidRequestAnswer + "," + result("null", "4") +
                                             "]"};
    // Once an array holds a request, each element is treated as one. The response with id 9
    // therefore gets an invalid request entry instead of being matched to a pending request;
    // compare the array of pure responses in pendingRequests().
    VTest::newRow("request and response mixed")
        << VByteArray("[{\"id\":1,\"method\":\"echo\",\"params\":\"a\"},{\"id\":"
                      "9,\"result\":1}]")
        << VByteArrayList{"[" + result("1", "\"a\"") + "," + invalidRequestAnswer + "]"};
    // With no answers collected, nothing is sent at all, not even an empty array.
    VTest::newRow("batch of notifications only")
        << VByteArray("[{\"method\":\"echo\"},{\"method\":\"nope\"}]") << VByteArrayList();
}

void TestVJsonRpcProtocol::incoming()
{
    VFETCH(VByteArray, input);
    VFETCH(VByteArrayList, expected);

    // A new engine for each row keeps handlers and pending requests of one row from affecting the
    // next. No default handler is set, so unknown methods are refused.
    Engine engine;
    engine.transport.receiveData(input);
    VCOMPARE(engine.take(), expected);
}

void TestVJsonRpcProtocol::defaultHandler()
{
    Engine engine;
    engine.protocol.setDefaultMessageHandler(new EchoHandler(&engine.notifications));
    // The lookup falls back to the default handler only for names without an entry. The null entry
    // for "blocked" hides the default.
    VVERIFY(engine.protocol.messageHandler(u"blocked"_s) == nullptr);
    VVERIFY(engine.protocol.messageHandler(u"other"_s) == engine.protocol.defaultMessageHandler());

    engine.transport.receiveData("{\"id\":1,\"method\":\"other\",\"params\":5}");
    engine.transport.receiveData("{\"id\":2,\"method\":\"blocked\"}");
    engine.transport.receiveData("{\"method\":\"other\",\"params\":[]}");
    engine.transport.receiveData("{\"method\":\"blocked\",\"params\":[]}");
    VCOMPARE(engine.take(), (VByteArrayList{result("1", "5"), methodNotFound("2")}));
    // Only the notification to "other" reached the default handler. The one to "blocked" was
    // dropped without a log entry and without an answer.
    VCOMPARE(engine.notifications, VStringList{u"other []"_s});

    // The base handler answers -32601 with the request's id.
    engine.protocol.setDefaultMessageHandler(new Protocol::MessageHandler);
    engine.transport.receiveData("{\"id\":\"q\",\"method\":\"other\"}");
    VCOMPARE(engine.take(), VByteArrayList{methodNotFound("\"q\"")});
}

// The batch answer goes out once, after the last request is answered.
void TestVJsonRpcProtocol::deferredBatch()
{
    Engine engine;
    VList<std::pair<VJsonValue, Protocol::ResponseHandler>> store;
    engine.protocol.setMessageHandler(u"later"_s, new DeferringHandler(&store));

    engine.transport.receiveData("[{\"id\":1,\"method\":\"later\",\"params\":\"a\"},"
                                 "{\"id\":2,\"method\":\"echo\",\"params\":\"b\"},"
                                 "{\"id\":3,\"method\":\"later\",\"params\":\"c\"}]");
    // Two of the three requests are waiting; "echo" has already answered id 2, but that answer is
    // held back until the batch is complete.
    VCOMPARE(store.size(), 2);
    VCOMPARE(engine.take(), VByteArrayList());
    // This is the request with id 3, answered before id 1 on purpose so that the order of
    // answering differs from the order of arrival.
    store[1].second(Protocol::MessageHandler::result(store[1].first));
    VCOMPARE(engine.take(), VByteArrayList());
    store[0].second(Protocol::MessageHandler::result(store[0].first));
    // The array lists the answers in the order they were given: 2 at once, then 3, then 1. A peer
    // has to match them by id and not by position.
    VCOMPARE(engine.take(), VByteArrayList{"[" + result("2", "\"b\"") + "," + result("3", "\"c\"") +
                                           "," + result("1", "\"a\"") + "]"});
    // The batch has gone out: a late answer goes nowhere.
    store[0].second(Protocol::MessageHandler::result(1));
    VCOMPARE(engine.take(), VByteArrayList());
}

// A handler that answers twice cannot make the batch go out before the other
// requests are answered.
void TestVJsonRpcProtocol::batchHandlerAnsweringTwice()
{
    class TwiceHandler : public Protocol::MessageHandler
    {
    public:
        void handleRequest(const Protocol::Request &, const ResponseHandler &responder) override
        {
            responder(result(1));
            responder(result(2));
        }
    };
    Engine engine;
    VList<std::pair<VJsonValue, Protocol::ResponseHandler>> store;
    engine.protocol.setMessageHandler(u"twice"_s, new TwiceHandler);
    engine.protocol.setMessageHandler(u"later"_s, new DeferringHandler(&store));

    engine.transport.receiveData("[{\"id\":1,\"method\":\"twice\"},{\"id\":2,"
                                 "\"method\":\"later\",\"params\":0}]");
    // Two answers have been given for a batch of two requests, yet both are for id 1. Completion
    // depends on each request having been answered, not on the number of answers, so id 2 still
    // holds the batch back.
    VCOMPARE(engine.take(), VByteArrayList());
    store.first().second(Protocol::MessageHandler::result(3));
    // The second answer to id 1 is not discarded: the array holds three entries, two of them with
    // the same id.
    VCOMPARE(engine.take(), VByteArrayList{"[" + result("1", "1") + "," + result("1", "2") + "," +
                                           result("2", "3") + "]"});
}

void TestVJsonRpcProtocol::pendingRequests()
{
    Engine engine;
    ResponseList responses;
    const auto record = [&responses](const Protocol::Response &r) { responses.append(r); };

    // This request stays unanswered through the refusals below, until the error for id 1 arrives.
    // That shows that a refused duplicate does not disturb the entry already pending.
    engine.protocol.sendRequest(Protocol::Request{1, u"m"_s, VJsonArray{1}}, record);
    VCOMPARE(engine.take(),
             VByteArrayList{"{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":[1]}"});

    // An id that is pending, or of the wrong kind, is refused at once.
    engine.protocol.sendRequest(Protocol::Request{1, u"again"_s}, record);
    engine.protocol.sendRequest(Protocol::Request{true, u"bad"_s}, record);
    // An undefined id is refused here because the callback could never be matched to an answer.
    // Inside a batch the same request is sent as a notification instead.
    engine.protocol.sendRequest(Protocol::Request{VJsonValue(VJsonValue::Undefined), u"x"_s},
                                record);
    VCOMPARE(engine.take(), VByteArrayList());
    // The callbacks ran inside sendRequest, without any incoming data. Each one received an error
    // carrying the refused id, so the caller can tell which request failed.
    VCOMPARE(responses.size(), 3);
    VCOMPARE(responses[0].errorCode, VJsonValue(-32600));
    VCOMPARE(responses[0].errorMessage, u"Invalid Request"_s);
    VCOMPARE(responses[0].id, VJsonValue(1));
    VCOMPARE(responses[1].id, VJsonValue(true));
    VVERIFY(responses[2].id.isUndefined());
    responses.clear();

    // The entry is removed before the callback runs, so it may reuse the id.
    engine.protocol.sendRequest(
        Protocol::Request{u"s"_s, u"m"_s}, [&](const Protocol::Response &r) {
            responses.append(r);
            // If the entry for "s" were still present at this point, the request would be refused
            // as a duplicate and "next" would never be sent.
            engine.protocol.sendRequest(Protocol::Request{u"s"_s, u"next"_s}, record);
        });
    engine.take();
    engine.transport.receiveData("{\"id\":\"s\",\"result\":{\"ok\":true}}");
    engine.transport.receiveData("{\"id\":1,\"error\":{\"code\":-1,\"message\":\"no\"}}");
    // Only "next" appears, as the earlier request was taken out above. Incoming responses
    // themselves cause no output.
    VCOMPARE(engine.take(),
             VByteArrayList{"{\"id\":\"s\",\"jsonrpc\":\"2.0\",\"method\":\"next\"}"});
    VCOMPARE(responses.size(), 2);
    VCOMPARE(compact(responses[0].data), VByteArray("{\"ok\":true}"));
    VVERIFY(responses[0].errorCode.isUndefined());
    VCOMPARE(responses[1].id, VJsonValue(1));
    VCOMPARE(responses[1].errorCode, VJsonValue(-1));
    VCOMPARE(responses[1].errorMessage, u"no"_s);

    // An array of responses is matched element by element.
    responses.clear();
    engine.protocol.sendRequest(Protocol::Request{10, u"a"_s}, record);
    engine.protocol.sendRequest(Protocol::Request{11, u"b"_s}, record);
    engine.take();
    // The ids are answered in a different order from the one in which they were sent, and the
    // callbacks run in the order of the array. The last element answers the "next" request that
    // the callback above sent under the reused id "s".
    engine.transport.receiveData("[{\"id\":11,\"result\":\"b\"},{\"id\":10,\"result\":\"a\"},"
                                 "{\"id\":\"s\",\"result\":\"n\"}]");
    VCOMPARE(responses.size(), 3);
    VCOMPARE(responses[0].data, VJsonValue(u"b"_s));
    VCOMPARE(responses[1].data, VJsonValue(u"a"_s));
    VCOMPARE(responses[2].data, VJsonValue(u"n"_s));
    VCOMPARE(engine.take(), VByteArrayList());
}

void TestVJsonRpcProtocol::responsesWithoutRequest()
{
    Engine engine;
    ResponseList protocolErrors;
    ResponseList invalid;
    engine.transport.receiveData("{\"id\":5,\"result\":1}"); // no callbacks yet: dropped
    // The two handlers split the responses that match no pending request: an error with a null id
    // goes to the first, and a response with an unknown id, such as 5, goes to the second.
    engine.protocol.setProtocolErrorHandler(
        [&](const Protocol::Response &r) { protocolErrors.append(r); });
    engine.protocol.setInvalidResponseHandler(
        [&](const Protocol::Response &r) { invalid.append(r); });
    VVERIFY(bool(engine.protocol.protocolErrorHandler()));

    engine.transport.receiveData(parseErrorAnswer);
    engine.transport.receiveData("{\"id\":5,\"result\":1}");
    VCOMPARE(protocolErrors.size(), 1);
    VCOMPARE(protocolErrors.first().errorCode, VJsonValue(-32700));
    VCOMPARE(protocolErrors.first().errorMessage, u"Parse error"_s);
    VCOMPARE(invalid.size(), 1);
    VCOMPARE(invalid.first().id, VJsonValue(5));
    // Responses are never answered, not even those that match nothing; otherwise two engines could
    // keep sending errors to each other.
    VCOMPARE(engine.take(), VByteArrayList());
}

void TestVJsonRpcProtocol::sendingBatches()
{
    Engine engine;
    ResponseList responses;
    const auto record = [&responses](const Protocol::Response &r) { responses.append(r); };
    // Made pending before the batch is sent, so that the batch item with the same id collides with
    // it.
    engine.protocol.sendRequest(Protocol::Request{9, u"pending"_s}, record);
    engine.take();

    Protocol::Batch batch;
    batch.addRequest(Protocol::Request{1, u"a"_s, VJsonArray{}});
    batch.addNotification(Protocol::Notification{u"n"_s});
    // With an undefined id the item is not refused: it goes out without an "id" member, and no
    // response is expected for it.
    batch.addRequest(Protocol::Request{VJsonValue(VJsonValue::Undefined), u"asNotification"_s});
    // Ids are also checked against earlier items of the same batch. The first item with id 1 is
    // sent and this one is refused.
    batch.addRequest(Protocol::Request{1, u"duplicate"_s});
    batch.addRequest(Protocol::Request{9, u"stillPending"_s});
    batch.addRequest(Protocol::Request{VJsonArray{}, u"badId"_s});
    engine.protocol.sendBatch(std::move(batch), record);
    VCOMPARE(engine.take(),
             VByteArrayList{"[{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"a\",\"params\":[]},"
                            "{\"jsonrpc\":\"2.0\",\"method\":\"n\"},"
                            "{\"jsonrpc\":\"2.0\",\"method\":\"asNotification\"}]"});
    // The three refused items are left out of the array and reported through the batch callback in
    // the order they were added: the duplicate 1, the pending 9 and the array id.
    VCOMPARE(responses.size(), 3);
    VCOMPARE(responses[0].id, VJsonValue(1));
    VCOMPARE(responses[1].id, VJsonValue(9));
    VCOMPARE(compact(responses[2].id), VByteArray("[]"));
    for (const Protocol::Response &r : responses)
        VCOMPARE(r.errorCode, VJsonValue(-32600));

    responses.clear();
    // Both original requests are still answered, 1 from the batch and 9 from before it, so
    // refusing the later items left their entries in place.
    engine.transport.receiveData("[{\"id\":1,\"result\":\"one\"},{\"id\":9,\"result\":\"nine\"}]");
    VCOMPARE(responses.size(), 2);
    VCOMPARE(responses[0].data, VJsonValue(u"one"_s));
    VCOMPARE(responses[1].data, VJsonValue(u"nine"_s));

    // A batch of refused items only sends nothing.
    Protocol::Batch refused;
    refused.addRequest(Protocol::Request{true, u"x"_s});
    engine.protocol.sendBatch(std::move(refused), record);
    VCOMPARE(engine.take(), VByteArrayList());
}

void TestVJsonRpcProtocol::preprocessor()
{
    Engine engine;
    VList<Protocol::ResponseHandler> responders;
    int calls = 0;
    // Runs once for each incoming document, before the engine dispatches it, and also sees text
    // that could not be parsed. The responder is copied here so that it can be used after the call
    // has returned.
    engine.protocol.installMessagePreprocessor([&](const VJsonDocument &document,
                                                   const VJsonParseError &error,
                                                   const Protocol::ResponseHandler &responder) {
        ++calls;
        responders.append(responder);
        // An array is stopped as a whole: the preprocessor sees the batch, not its elements.
        if (error.error != VJsonParseError::NoError || document.isArray())
            return Protocol::StopProcessing;
        return document.object().value(u"method"_s) == VJsonValue(u"gate"_s)
                   ? Protocol::Processing(2) // any value other than 0 stops
                   : Protocol::ContinueProcessing;
    });
    VVERIFY(bool(engine.protocol.messagePreprocessor()));

    engine.transport.receiveData("{oops");
    engine.transport.receiveData("{\"id\":4,\"method\":\"gate\"}");
    engine.transport.receiveData("[{\"id\":5,\"method\":\"gate\"}]");
    // Stopping also suppresses the engine's own answers, so even the broken text gets no parse
    // error. Whoever stops a document has to answer it through the responder.
    VCOMPARE(engine.take(), VByteArrayList());
    engine.transport.receiveData("{\"id\":6,\"method\":\"echo\",\"params\":1}");
    VCOMPARE(engine.take(), VByteArrayList{result("6", "1")});
    // Four documents, four calls; the batch counts as one.
    VCOMPARE(calls, 4);

    // Each responder answers with the document's id, null when there is none,
    // and may be called later and more than once.
    responders[1](Protocol::MessageHandler::error(-32002, u"not yet"_s));
    responders[0](Protocol::MessageHandler::result(0));
    // This responder belongs to the batch. An array has no id of its own, so the answer carries
    // null and not the 5 of its element, and it is sent as a plain object.
    responders[2](Protocol::MessageHandler::result(0));
    responders[1](Protocol::MessageHandler::result(2));
    VCOMPARE(engine.take(),
             (VByteArrayList{"{\"error\":{\"code\":-32002,\"message\":\"not yet\"},\"id\":4,"
                             "\"jsonrpc\":\"2.0\"}",
                             result("null", "0"), result("null", "0"), result("4", "2")}));
}

// The engine unbinds its transport when it is destroyed: the transport then
// delivers nowhere, and responders still held do nothing.
void TestVJsonRpcProtocol::engineDestroyedBeforeTransport()
{
    // Both the transport and the store are declared outside the inner block, so they outlive the
    // engine and the responders can still be called after it is gone.
    RecordingTransport transport;
    VList<std::pair<VJsonValue, Protocol::ResponseHandler>> store;
    {
        Protocol protocol;
        protocol.setTransport(&transport);
        protocol.setMessageHandler(u"later"_s, new DeferringHandler(&store));
        VVERIFY(bool(transport.messageHandler()));
        transport.receiveData("{\"id\":1,\"method\":\"later\"}");
        transport.receiveData("[{\"id\":2,\"method\":\"later\"}]");
    }
    VVERIFY(!transport.messageHandler());
    transport.receiveData("{\"id\":3,\"method\":\"later\"}");
    // Still two: the document with id 3, delivered after the engine was gone, reached no handler.
    VCOMPARE(store.size(), 2);
    // The responder of a single request depends on the engine, so calling it now sends nothing,
    // unlike the batch responder below.
    store[0].second(Protocol::MessageHandler::result(1));
    VCOMPARE(transport.sent, VByteArrayList());
    // The batch was bound to the transport, which still exists.
    store[1].second(Protocol::MessageHandler::result(2));
    VCOMPARE(transport.sent, VByteArrayList{"[" + result("2", "2") + "]"});
}

void TestVJsonRpcProtocol::transportDestroyedBeforeEngine()
{
    Protocol protocol;
    VList<std::pair<VJsonValue, Protocol::ResponseHandler>> store;
    protocol.setMessageHandler(u"later"_s, new DeferringHandler(&store));
    {
        RecordingTransport transport;
        // The transport dies at the end of this block while the engine is still bound to it, and
        // one single and one batch responder remain in the store.
        protocol.setTransport(&transport);
        transport.receiveData("{\"id\":1,\"method\":\"later\"}");
        transport.receiveData("[{\"id\":2,\"method\":\"later\"}]");
    }
    // Nothing left to send to; nothing is touched.
    store[0].second(Protocol::MessageHandler::result(1));
    store[1].second(Protocol::MessageHandler::result(2));
    protocol.sendNotification(Protocol::Notification{u"n"_s});
    ResponseList responses;
    // Without a transport the request is not sent, and the callback is not called with an error
    // either. A caller gets no sign of the failure from this call.
    protocol.sendRequest(Protocol::Request{1, u"m"_s},
                         [&](const Protocol::Response &r) { responses.append(r); });
    VCOMPARE(responses.size(), 0);

    // The engine remains usable after losing its transport: binding another one is enough to
    // receive and answer again.
    RecordingTransport next;
    protocol.setTransport(&next);
    next.receiveData("{\"id\":3,\"method\":\"nope\"}");
    VCOMPARE(next.sent, VByteArrayList{methodNotFound("3")});
}

void TestVJsonRpcProtocol::rebindingAndMoving()
{
    RecordingTransport first;
    RecordingTransport second;
    Protocol protocol;
    protocol.setMessageHandler(u"echo"_s, new EchoHandler);
    protocol.setTransport(&first);
    // Binding a second transport must release the first, or both would deliver to the same engine.
    // The document given to the first one below must therefore get no answer anywhere.
    protocol.setTransport(&second);
    VVERIFY(!first.messageHandler());
    first.receiveData("{\"id\":1,\"method\":\"echo\",\"params\":1}");
    second.receiveData("{\"id\":2,\"method\":\"echo\",\"params\":2}");
    VCOMPARE(first.sent, VByteArrayList());
    VCOMPARE(second.sent, VByteArrayList{result("2", "2")});

    // The binding survives moves of the engine.
    Protocol moved(std::move(protocol));
    second.receiveData("{\"id\":3,\"method\":\"echo\",\"params\":3}");
    Protocol assigned;
    assigned = std::move(moved);
    second.receiveData("{\"id\":4,\"method\":\"echo\",\"params\":4}");
    // The record was not emptied in between, so it lists the answers given before the moves, after
    // the move construction and after the move assignment.
    VCOMPARE(second.sent, (VByteArrayList{result("2", "2"), result("3", "3"), result("4", "4")}));

    assigned.setTransport(nullptr);
    VVERIFY(!second.messageHandler());
}

// Framed bytes in, split at every byte, and framed answers out.
void TestVJsonRpcProtocol::framedRoundTrip()
{
    // The length counts the bytes of the body, not its characters: the text used below has three
    // characters but takes five bytes in UTF-8.
    const auto frame = [](const VByteArray &body) {
        return "Content-Length: " + VByteArray::number(static_cast<long long>(body.size())) +
               "\r\n\r\n" + body;
    };
    // Four frames: a request, a notification, a body that is not valid JSON, and a request for an
    // unknown method. The broken body must not disturb the frame after it, because the header
    // already tells where it ends.
    const VByteArray stream = frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"echo\",\"params\":"
                                    "{\"text\":\"\xc3\xa9t\xc3\xa9\"}}") +
                              frame("{\"jsonrpc\":\"2.0\",\"method\":\"echo\",\"params\":3}") +
                              frame("[1,") + frame("{\"id\":2,\"method\":\"nope\"}");
    // Three answers for four frames, as the notification gets none. Each answer must reach the
    // data handler as one complete frame, since the lists are compared entry by entry.
    const VByteArrayList expected{frame(result("1", "{\"text\":\"\xc3\xa9t\xc3\xa9\"}")),
                                  frame(parseErrorAnswer), frame(methodNotFound("2"))};

    // Both ends are included, so the first or the second piece is empty once. The splits in
    // between cut through headers, the blank line, bodies and the two-byte characters.
    for (vsizetype split = 0; split <= stream.size(); ++split) {
        // The transport, engine and logs are new for each split, so bytes left in a buffer by one
        // round cannot hide a fault in the next.
        VLanguageServerJsonRpcTransport transport;
        VByteArrayList written;
        transport.setDataHandler([&](const VByteArray &data) { written.append(data); });
        VStringList notifications;
        Protocol protocol;
        protocol.setTransport(&transport);
        protocol.setMessageHandler(u"echo"_s, new EchoHandler(&notifications));
        transport.receiveData(stream.left(split));
        transport.receiveData(stream.mid(split));
        VCOMPARE(written, expected);
        VCOMPARE(notifications, VStringList{u"echo 3"_s});
    }
}

VTEST_MAIN(TestVJsonRpcProtocol)
