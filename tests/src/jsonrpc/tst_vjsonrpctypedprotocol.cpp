// VJsonRpc::TypedRpc, TypedHandler and TypedResponse: typed registration and
// dispatch with parameter decoding, double and empty registrations, the
// single answer of a typed response with its warnings and close actions, the
// -32603 answer of a response destroyed unanswered, moves, ids, and responses
// that outlive their typed RPC.

#include "jsonrpc/vjsonrpctransport.h"
#include "jsonrpc/vjsonrpctypedprotocol.h"
#include "jsonrpc/vjsonrpctypedresponse.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace Vyr::Literals;
using VJsonRpc::RequestId;
using VJsonRpc::TypedResponse;
using VJsonRpc::TypedRpc;
using Status = TypedResponse::Status;

namespace {

// Serves as parameter, result and error data type in the tests, so a single walk has to describe
// it for reading as well as for writing.
struct Point
{
    int x = 0;
    int y = 0;
    // The names given here become the JSON members and also the paths in the decoding warnings,
    // such as ".x". A member that walk does not name, like "extra" or "z" in the tests, is ignored
    // without a warning.
    template<class W> void walk(W &w)
    {
        VTypedJson::field(w, "x", x);
        VTypedJson::field(w, "y", y);
    }
};

using PointResponse = VLspSpecification::LSPResponse<Point>;
using NullResponse = VLspSpecification::LSPResponse<std::nullptr_t>;

// Hands each received text to the engine as one document; records every
// document sent as compact JSON.
class RecordingTransport : public VJsonRpcTransport
{
public:
    VByteArrayList sent;
    // The message handler is called directly, so whatever the engine sends while handling the data
    // is already in sent when this returns. The tests rely on that and check right after
    // receiving, without an event loop. A parse error is passed on with the document, not judged
    // here.
    void receiveData(const VByteArray &data) override
    {
        VJsonParseError error;
        const VJsonDocument document = VJsonDocument::fromJson(data, &error);
        // Without a message handler the data is dropped; calling an empty handler must be avoided.
        if (messageHandler())
            messageHandler()(document, error);
    }
    void sendMessage(const VJsonDocument &message) override
    {
        // The tests compare these bytes with literal text, so the compact form matters: any added
        // space or line break would make every comparison fail.
        sent.append(message.toJson(VJsonDocument::Compact));
    }
};

// Every message logged while it lives, as "<type> <category> <text>".
class MessageLog
{
public:
    // The list is emptied before the handler goes in, because it is static and may still hold
    // messages from an earlier test. The former handler is kept so that the destructor can put it
    // back.
    MessageLog()
    {
        messages().clear();
        m_previous = vInstallMessageHandler(&MessageLog::capture);
    }
    ~MessageLog() { vInstallMessageHandler(m_previous); }
    // A copy would restore the previous handler a second time, possibly while another log is still
    // capturing.
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;
    // The list is static because the installed handler is a plain function without access to an
    // object. All instances therefore share it, and a second log created while one lives would
    // empty the first one's messages.
    static VStringList &messages()
    {
        static VStringList list;
        return list;
    }
    // Hands over the messages and leaves the list empty, so a later check sees only what was
    // logged after this call.
    static VStringList take() { return std::exchange(messages(), VStringList()); }

private:
    // Messages are stored and not forwarded to the previous handler, so expected warnings do not
    // appear in the test output. A null category is written as an empty text, which still leaves
    // both separating spaces.
    static void capture(VyrMsgType type, const VMessageLogContext &context, const VString &text)
    {
        messages() << VString::number(int(type)) + u" "_s +
                          VString::fromUtf8(context.category ? context.category : "") + u" "_s +
                          text;
    }
    VtMessageHandler m_previous = nullptr;
};

// The leading 1 is the number of the message type as capture writes it, so a message of the same
// text logged with another type or category does not match.
VString jsonRpcWarning(const VString &text)
{
    return u"1 vyr.jsonrpc "_s + text;
}

// One close action call: status and id text.
struct Closed
{
    Status status;
    VString id;
    // Needed to compare whole lists of close calls, which checks their number and order along with
    // their content.
    friend bool operator==(const Closed &a, const Closed &b)
    {
        return a.status == b.status && a.id == b.id;
    }
};

// A typed RPC over a recording transport, whose installed close action
// records every call.
struct Rig
{
    // Declared before rpc, so it is destroyed after it: the typed RPC is given a pointer to this
    // transport and must not be left with a dangling one.
    RecordingTransport transport;
    TypedRpc rpc;
    VList<Closed> closed;

    Rig()
    {
        rpc.setTransport(&transport);
        // The action captures this, so a Rig must stay where it was built. A call that passes some
        // other typed RPC is not recorded, which makes the comparisons of closed fail instead of
        // going unnoticed.
        rpc.installOnCloseAction([this](Status status, const RequestId &id, TypedRpc &typedRpc) {
            if (&typedRpc == &rpc)
                closed.append({status, VJsonRpc::idToString(id)});
        });
    }
    void receive(const VByteArray &json) { transport.receiveData(json); }
    // Empties the record, so each check covers only the documents sent since the previous one.
    // Comparing with an empty list thus proves that nothing was sent in between.
    VByteArrayList take() { return std::exchange(transport.sent, VByteArrayList()); }
};

// The request and notification texts of method m.
VByteArray request(const char *id, const char *method, const char *params = "null")
{
    // The id is pasted in as raw JSON: a string id must bring its own quotes, as in "\"r1\"",
    // while 7 is passed plain. The default params send an explicit null member, which is not the
    // same message as one without params.
    return "{\"jsonrpc\":\"2.0\",\"id\":" + VByteArray(id) + ",\"method\":\"" + VByteArray(method) +
           "\",\"params\":" + VByteArray(params) + "}";
}

// The lack of an id member is what makes the message a notification, so no answer to it is
// expected, even when it fails.
VByteArray notification(const char *method, const char *params = "null")
{
    return "{\"jsonrpc\":\"2.0\",\"method\":\"" + VByteArray(method) +
           "\",\"params\":" + VByteArray(params) + "}";
}

// For "7", -32602 and "bad" this gives
// {"error":{"code":-32602,"message":"bad"},"id":7,"jsonrpc":"2.0"}. A null data pointer leaves the
// member out, while the text "null" writes "data":null; the tests depend on telling these apart.
VByteArray errorAnswer(const char *id, int code, const char *message, const char *data = nullptr)
{
    // The members are put together in alphabetical order, here code, data, message and below
    // error, id, jsonrpc, because the result is compared byte by byte with the sent document.
    VByteArray error = "{\"code\":" + VByteArray::number(code);
    if (data)
        error += ",\"data\":" + VByteArray(data);
    error += ",\"message\":\"" + VByteArray(message) + "\"}";
    return "{\"error\":" + error + ",\"id\":" + VByteArray(id) + ",\"jsonrpc\":\"2.0\"}";
}

// Both the id and the result are raw JSON, so a string result needs its quotes inside the
// argument, as in "\"first\"".
VByteArray resultAnswer(const char *id, const char *result)
{
    return "{\"id\":" + VByteArray(id) + ",\"jsonrpc\":\"2.0\",\"result\":" + VByteArray(result) +
           "}";
}

const char destroyedMessage[] = "Response destroyed before having sent a response";

// How a handler answers: one or two answers, in order.
enum Answer { Result, Error };
using AnswerList = VList<int>;

} // namespace

class TestVJsonRpcTypedProtocol : public VObject
{
    V_OBJECT(TestVJsonRpcTypedProtocol, VObject)

private:
    void requestIsDecodedAndAnsweredOnce();
    void decodingWarnings_data();
    void decodingWarnings();
    void registrations_data();
    void registrations();
    void secondAnswerIsIgnored_data();
    void secondAnswerIsIgnored();
    void errorDataOnlyWhenGiven_data();
    void errorDataOnlyWhenGiven();
    void unansweredResponseAnswersInternalError();
    void responseKeptAndAnsweredLater();
    void movedFromResponse();
    void moveAssignmentAnswersReplacedRequest();
    void closeActions();
    void requestIds_data();
    void requestIds();
    void responseOutlivesTypedRpc();
    void typedNotifications();
    void requestIdCounter();

    // Each slot declared above appears again here, data functions included, so the two lists have
    // to be kept in step.
    V_META_BEGIN
    V_SLOT(requestIsDecodedAndAnsweredOnce)
    V_SLOT(decodingWarnings_data)
    V_SLOT(decodingWarnings)
    V_SLOT(registrations_data)
    V_SLOT(registrations)
    V_SLOT(secondAnswerIsIgnored_data)
    V_SLOT(secondAnswerIsIgnored)
    V_SLOT(errorDataOnlyWhenGiven_data)
    V_SLOT(errorDataOnlyWhenGiven)
    V_SLOT(unansweredResponseAnswersInternalError)
    V_SLOT(responseKeptAndAnsweredLater)
    V_SLOT(movedFromResponse)
    V_SLOT(moveAssignmentAnswersReplacedRequest)
    V_SLOT(closeActions)
    V_SLOT(requestIds_data)
    V_SLOT(requestIds)
    V_SLOT(responseOutlivesTypedRpc)
    V_SLOT(typedNotifications)
    V_SLOT(requestIdCounter)
    V_META_END
};

// The handler gets the method it was registered for, the decoded params and a
// response; its result goes out under the request's own id, and the installed
// close action runs once, with SentResult.
void TestVJsonRpcTypedProtocol::requestIsDecodedAndAnsweredOnce()
{
    Rig rig;
    VByteArray seenMethod;
    Point seen;
    rig.rpc.registerRequestHandler<Point, PointResponse>(
        "mirror", [&](const VByteArray &method, const Point &params, PointResponse &&response) {
            seenMethod = method;
            seen = params;
            // The handler has to see an open response: the status changes only through an answer,
            // a move or the like, not through dispatch itself.
            VCOMPARE(response.status(), Status::NotAnswered);
            // The coordinates are swapped so that the result 2, 1 can only come from the handler's
            // own value and not from the params being echoed.
            response.sendSuccessfullResponse(Point{params.y, params.x});
        });
    // The id is sent with its quotes and must come back with them, while the close record below
    // holds the bare text r1. The member z is not declared by Point and must not disturb the
    // decoding.
    rig.receive(request("\"r1\"", "mirror", "{\"x\":1,\"y\":2,\"z\":true}"));
    VCOMPARE(seenMethod, VByteArray("mirror"));
    VCOMPARE(seen.x, 1);
    VCOMPARE(seen.y, 2);
    VCOMPARE(rig.take(), VByteArrayList{resultAnswer("\"r1\"", "{\"x\":2,\"y\":1}")});
    VCOMPARE(rig.closed, (VList<Closed>{{Status::SentResult, u"r1"_s}}));
}

void TestVJsonRpcTypedProtocol::decodingWarnings_data()
{
    VTest::addColumn<VByteArray>("message");
    VTest::addColumn<VStringList>("warnings");
    VTest::addColumn<int>("calls");
    // Two faults in one message still make a single warning. The reader's messages are logged as
    // one quoted string, so the line break between them appears as a literal backslash and n,
    // whereas the break before the quote is a real one.
    VTest::newRow("request, wrong member types")
        << request("7", "point", "{\"x\":\"one\",\"y\":[2]}")
        << VStringList{jsonRpcWarning(
               u"Warnings decoding parameters for Request \"point\" \"7\" from "
               "VJsonValue({\"x\":\"one\",\"y\":[2]}) :\n     \".x misses value of type "
               "int\\n    .y misses value of type int\""_s)}
        << 1;
    VTest::newRow("request, undeclared member only")
        << request("7", "point", "{\"x\":1,\"y\":2,\"extra\":3}") << VStringList() << 1;
    // The warning for a notification names the method but has no id to show. The member y is
    // absent here, not of a wrong type, and the reader's message is the same for both cases.
    VTest::newRow("notification, missing member")
        << notification("pointed", "{\"x\":1}")
        << VStringList{jsonRpcWarning(
               u"Warnings decoding parameters for Notification \"pointed\" from "
               "VJsonValue({\"x\":1}) :\n     \".y misses value of type int\""_s)}
        << 1;
    // Here the params member is missing altogether, which a handler with null params accepts as
    // silently as an explicit null.
    VTest::newRow("null params, none given")
        << VByteArray("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"stop\"}") << VStringList() << 1;
    // The path in front of the message is empty because the fault lies in the params value itself,
    // not in one of its members.
    VTest::newRow("null params, a number given")
        << request("1", "stop", "5")
        << VStringList{jsonRpcWarning(u"Warnings decoding parameters for Request \"stop\" \"1\" "
                                      "from VJsonValue(5) :\n     \" is supposed to be null, but "
                                      "is 5\""_s)}
        << 1;
}

// Params that do not fit draw one warning listing the reader's messages; the
// handler is called all the same.
void TestVJsonRpcTypedProtocol::decodingWarnings()
{
    VFETCH(VByteArray, message);
    VFETCH(VStringList, warnings);
    VFETCH(int, calls);
    Rig rig;
    int called = 0;
    // All three handlers are registered for each row and share one counter, so the same body
    // serves requests and notifications, and a message reaching more than one handler would show
    // up in the count.
    rig.rpc.registerRequestHandler<Point, PointResponse>(
        "point", [&](const VByteArray &, const Point &, PointResponse &&response) {
            ++called;
            response.sendErrorResponse(1, "no");
        });
    rig.rpc.registerNotificationHandler<Point>(
        "pointed", [&](const VByteArray &, const Point &) { ++called; });
    rig.rpc.registerRequestHandler<std::nullptr_t, NullResponse>(
        "stop", [&](const VByteArray &, const std::nullptr_t &, NullResponse &&response) {
            ++called;
            response.sendSuccessfullResponse(nullptr);
        });
    // Created only after the registrations, so the list holds just what receiving the message
    // logs.
    MessageLog log;
    rig.receive(message);
    VCOMPARE(MessageLog::take(), warnings);
    VCOMPARE(called, calls);
}

void TestVJsonRpcTypedProtocol::registrations_data()
{
    // Each step registers "m" as a request (R) or notification (N), with a
    // handler or empty (lower case).
    VTest::addColumn<VByteArray>("steps");
    VTest::addColumn<VByteArray>("incoming");
    VTest::addColumn<VByteArrayList>("answers");
    VTest::addColumn<VStringList>("warnings");
    VTest::addColumn<VStringList>("calls");

    const VString doubleRegistration =
        jsonRpcWarning(u"VJsonRpc double registration for method \"m\""_s);
    // The same sentence goes out unquoted as the error message of the answer and is logged inside
    // quotes, hence the wrapping in the rows below.
    const VString nullHandler = u"Reached null handler for method 'm'"_s;

    VTest::newRow("request twice: first stays")
        << VByteArray("RR") << request("1", "m") << VByteArrayList{resultAnswer("1", "\"first\"")}
        << VStringList{doubleRegistration} << VStringList{u"first"_s};
    // An empty handler already occupies the method, so the real one is turned away with the double
    // registration warning, and the request is then answered with -32600.
    VTest::newRow("empty, then real: refused")
        << VByteArray("rR") << request("1", "m")
        << VByteArrayList{errorAnswer("1", -32600, "Reached null handler for method 'm'")}
        << VStringList{doubleRegistration, jsonRpcWarning(u"\"%1\""_s.arg(nullHandler))}
        << VStringList();
    // Replacing a real handler with an empty one is silent: the only warning comes from the
    // request that arrives afterwards.
    VTest::newRow("real, then empty: request")
        << VByteArray("Rr") << request("1", "m")
        << VByteArrayList{errorAnswer("1", -32600, "Reached null handler for method 'm'")}
        << VStringList{jsonRpcWarning(u"\"%1\""_s.arg(nullHandler))} << VStringList();
    // A notification cannot be answered, so the warning is its only trace. It is worded and quoted
    // differently from the one for requests, including the two spaces before the method.
    VTest::newRow("real, then empty: notification")
        << VByteArray("Nn") << notification("m") << VByteArrayList()
        << VStringList{jsonRpcWarning(u"Reached null handler for method  \"m\""_s)}
        << VStringList();
    VTest::newRow("request to a notification method")
        << VByteArray("N") << request("2", "m")
        << VByteArrayList{errorAnswer("2", -32600,
                                      "Expected notification with method 'm', not request")}
        << VStringList{jsonRpcWarning(u"\"Expected notification with method 'm', not request\""_s)}
        << VStringList();
    VTest::newRow("notification to a request method")
        << VByteArray("R") << notification("m") << VByteArrayList()
        << VStringList{jsonRpcWarning(
               u"Expected Request but got notification for  \"m\" , ignoring it."_s)}
        << VStringList();
    // The second registration is refused although its kind differs, so the method remains a
    // request method and the notification is ignored just as in the row above.
    VTest::newRow("request, then notification: refused")
        << VByteArray("RN") << notification("m") << VByteArrayList()
        << VStringList{doubleRegistration,
                       jsonRpcWarning(
                           u"Expected Request but got notification for  \"m\" , ignoring it."_s)}
        << VStringList();
}

// A method is registered once; only an empty handler can replace it, and
// messages then get the empty handler's answers.
void TestVJsonRpcTypedProtocol::registrations()
{
    VFETCH(VByteArray, steps);
    VFETCH(VByteArray, incoming);
    VFETCH(VByteArrayList, answers);
    VFETCH(VStringList, warnings);
    VFETCH(VStringList, calls);
    Rig rig;
    VStringList called;
    // Must exist before the loop, because double registration warnings are logged while
    // registering, not when the message arrives.
    MessageLog log;
    int count = 0;
    for (char step : steps) {
        // The name follows the position of the step and not its kind, so called tells which of the
        // two registrations handled the message.
        const VString name = count++ == 0 ? u"first"_s : u"second"_s;
        switch (step) {
        case 'R':
            // The lambda copies name, since that variable ends with the loop pass while the
            // handler runs later. The name is sent back as the result too, so the answer itself
            // shows which handler was used.
            rig.rpc
                .registerRequestHandler<std::nullptr_t, VLspSpecification::LSPResponse<VByteArray>>(
                    "m", [&called, name](const VByteArray &, const std::nullptr_t &,
                                         VLspSpecification::LSPResponse<VByteArray> &&response) {
                        called << name;
                        response.sendSuccessfullResponse(name.toUtf8());
                    });
            break;
        case 'r':
            // The braces make an empty handler. The template arguments must still be spelled out,
            // as there is no callable here to take them from.
            rig.rpc.registerRequestHandler<std::nullptr_t, NullResponse>("m", {});
            break;
        case 'N':
            rig.rpc.registerNotificationHandler<std::nullptr_t>(
                "m",
                [&called, name](const VByteArray &, const std::nullptr_t &) { called << name; });
            break;
        case 'n':
            rig.rpc.registerNotificationHandler<std::nullptr_t>("m", {});
            break;
        }
    }
    // Holds for every row, so a method with an empty handler counts as registered too.
    VVERIFY(rig.rpc.isRegistered("m"));
    rig.receive(incoming);
    VCOMPARE(rig.take(), answers);
    VCOMPARE(MessageLog::take(), warnings);
    VCOMPARE(called, calls);
}

void TestVJsonRpcTypedProtocol::secondAnswerIsIgnored_data()
{
    VTest::addColumn<AnswerList>("answers");
    VTest::addColumn<VByteArray>("sent");
    VTest::addColumn<VStringList>("warnings");
    VTest::addColumn<int>("closeStatus");
    // The warning about a refused error repeats its code and message, so they are not lost; the
    // one about a refused result, in the rows below, names only the request.
    VTest::newRow("result, then error")
        << AnswerList{Result, Error} << resultAnswer("7", "{\"x\":1,\"y\":2}")
        << VStringList{jsonRpcWarning(
               u"Ignoring error response -32602 \"bad\" in already answered request \"7\""_s)}
        << int(Status::SentResult);
    VTest::newRow("error, then result")
        << AnswerList{Error, Result} << errorAnswer("7", -32602, "bad")
        << VStringList{jsonRpcWarning(u"Ignoring response in already answered request \"7\""_s)}
        << int(Status::SentError);
    VTest::newRow("result, then result")
        << AnswerList{Result, Result} << resultAnswer("7", "{\"x\":1,\"y\":2}")
        << VStringList{jsonRpcWarning(u"Ignoring response in already answered request \"7\""_s)}
        << int(Status::SentResult);
}

// Only the first answer is sent; the second is refused with a warning that
// names the request, and the close actions ran once.
void TestVJsonRpcTypedProtocol::secondAnswerIsIgnored()
{
    VFETCH(AnswerList, answers);
    VFETCH(VByteArray, sent);
    VFETCH(VStringList, warnings);
    VFETCH(int, closeStatus);
    Rig rig;
    int ownActions = 0;
    rig.rpc.registerRequestHandler<Point, PointResponse>(
        "p", [&](const VByteArray &, const Point &, PointResponse &&response) {
            // Added before the first answer so that it has to wait for it. A count of 1 at the end
            // shows that the refused second answer did not run it again.
            response.addOnCloseAction([&](Status, const RequestId &, TypedRpc &) { ++ownActions; });
            for (int answer : answers) {
                if (answer == Result)
                    response.sendSuccessfullResponse(Point{1, 2});
                else
                    response.sendErrorResponse(-32602, "bad");
            }
        });
    MessageLog log;
    rig.receive(request("7", "p", "{\"x\":0,\"y\":0}"));
    VCOMPARE(rig.take(), VByteArrayList{sent});
    VCOMPARE(MessageLog::take(), warnings);
    // The close status belongs to the answer that was sent: for an error followed by a result it
    // stays SentError.
    VCOMPARE(rig.closed, (VList<Closed>{{Status(closeStatus), u"7"_s}}));
    VCOMPARE(ownActions, 1);
}

// An error sent without data has no "data" member; one sent with data
// carries it, as null when the data has no JSON form.
void TestVJsonRpcTypedProtocol::errorDataOnlyWhenGiven_data()
{
    VTest::addColumn<int>("form");
    VTest::addColumn<VByteArray>("sent");
    VTest::newRow("no data") << 0 << errorAnswer("3", -32602, "bad");
    VTest::newRow("a record") << 1 << errorAnswer("3", -32602, "bad", "{\"x\":4,\"y\":5}");
    VTest::newRow("null") << 2 << errorAnswer("3", -32602, "bad", "null");
    // Passing data that turns out to be empty is still passing data, so the member is written as
    // null, exactly as for nullptr in the row above.
    VTest::newRow("an empty optional") << 3 << errorAnswer("3", -32602, "bad", "null");
}

void TestVJsonRpcTypedProtocol::errorDataOnlyWhenGiven()
{
    VFETCH(int, form);
    VFETCH(VByteArray, sent);
    Rig rig;
    rig.rpc.registerRequestHandler<Point, PointResponse>(
        "p", [form](const VByteArray &, const Point &, PointResponse &&response) {
            // Only case 0 uses the call without a data argument. The others differ in the type of
            // the data, which is chosen at compile time and therefore needs a separate call for
            // each.
            switch (form) {
            case 0:
                response.sendErrorResponse(-32602, "bad");
                break;
            case 1:
                response.sendErrorResponse(-32602, "bad", Point{4, 5});
                break;
            case 2:
                response.sendErrorResponse(-32602, "bad", nullptr);
                break;
            default:
                response.sendErrorResponse(-32602, "bad", std::optional<int>());
                break;
            }
        });
    rig.receive(request("3", "p", "{\"x\":0,\"y\":0}"));
    VCOMPARE(rig.take(), VByteArrayList{sent});
}

// A handler that neither answers nor keeps its response: the request gets
// -32603 without "data", and the close actions run with SentError.
void TestVJsonRpcTypedProtocol::unansweredResponseAnswersInternalError()
{
    Rig rig;
    // The response is taken by reference and left untouched, so it ends on the engine's side, and
    // its destructor gives the answer before receive returns.
    rig.rpc.registerRequestHandler<Point, PointResponse>(
        "p", [](const VByteArray &, const Point &, PointResponse &&) {});
    rig.receive(request("\"abc\"", "p", "{\"x\":0,\"y\":0}"));
    VCOMPARE(rig.take(), VByteArrayList{errorAnswer("\"abc\"", -32603, destroyedMessage)});
    VCOMPARE(rig.closed, (VList<Closed>{{Status::SentError, u"abc"_s}}));
}

// A response moved into a store of the handler's answers when the store
// answers; until then nothing is sent and no close action runs.
void TestVJsonRpcTypedProtocol::responseKeptAndAnsweredLater()
{
    Rig rig;
    // Declared after rig, so it is destroyed first and any response still in it would end while
    // its typed RPC is alive.
    std::vector<NullResponse> store;
    rig.rpc.registerRequestHandler<std::nullptr_t, NullResponse>(
        "later", [&](const VByteArray &, const std::nullptr_t &, NullResponse &&response) {
            // Adding the second response may make the vector grow and move the first one. Both
            // this move and the end of the moved-from objects must send nothing, which the empty
            // list after the two requests confirms.
            store.push_back(std::move(response));
        });
    rig.receive(request("1", "later"));
    rig.receive(request("2", "later"));
    VCOMPARE(rig.take(), VByteArrayList());
    VCOMPARE(rig.closed.size(), 0);
    // The later request is answered first, so the answer must take its id from the response and
    // not from the order of arrival.
    store[1].sendSuccessfullResponse(nullptr);
    VCOMPARE(rig.take(), VByteArrayList{resultAnswer("2", "null")});
    // Destroys both responses, but only request 1 is still open. Request 2 has had its result and
    // must not get a second answer.
    store.clear();
    VCOMPARE(rig.take(), VByteArrayList{errorAnswer("1", -32603, destroyedMessage)});
    VCOMPARE(rig.closed,
             (VList<Closed>{{Status::SentResult, u"2"_s}, {Status::SentError, u"1"_s}}));
}

// The source of a move sends nothing: not when answered (a warning), not when
// destroyed; a close action added to it runs at once with Invalid.
void TestVJsonRpcTypedProtocol::movedFromResponse()
{
    Rig rig;
    std::optional<NullResponse> kept;
    std::optional<NullResponse> source;
    rig.rpc.registerRequestHandler<std::nullptr_t, NullResponse>(
        "m", [&](const VByteArray &, const std::nullptr_t &, NullResponse &&response) {
            // The response is moved twice, so the handler's argument and source both end up empty
            // and only kept holds the request.
            source.emplace(std::move(response));
            kept.emplace(std::move(*source));
        });
    rig.receive(request("9", "m"));
    VCOMPARE(source->status(), Status::Invalid);
    VCOMPARE(kept->status(), Status::NotAnswered);

    MessageLog log;
    source->sendSuccessfullResponse(nullptr);
    source->sendErrorResponse(1, "x");
    VList<Status> statuses;
    source->addOnCloseAction(
        [&](Status status, const RequestId &, TypedRpc &) { statuses.append(status); });
    // Destroying the moved-from response must add neither an answer nor a warning; the list below
    // ends with the message from addOnCloseAction.
    source.reset();
    VCOMPARE(rig.take(), VByteArrayList());
    VCOMPARE(statuses, VList<Status>{Status::Invalid});
    // The moved-from response still knows its id, so each warning can name request 9.
    VCOMPARE(
        MessageLog::take(),
        (VStringList{
            jsonRpcWarning(u"Ignoring response in already answered request \"9\""_s),
            jsonRpcWarning(u"Ignoring error response 1 \"x\" in already answered request \"9\""_s),
            jsonRpcWarning(u"addOnCloseAction called on moved VJsonTypedResponse \"9\""_s)}));

    // The request must have survived the attempts on source: had one of them closed it, this
    // answer would be refused.
    kept->sendSuccessfullResponse(nullptr);
    VCOMPARE(rig.take(), VByteArrayList{resultAnswer("9", "null")});
}

// Moving a response over one that still holds an unanswered request answers
// that request first, instead of losing it.
void TestVJsonRpcTypedProtocol::moveAssignmentAnswersReplacedRequest()
{
    Rig rig;
    std::vector<NullResponse> received;
    rig.rpc.registerRequestHandler<std::nullptr_t, NullResponse>(
        "m", [&](const VByteArray &, const std::nullptr_t &, NullResponse &&response) {
            received.push_back(std::move(response));
        });
    rig.receive(request("1", "m"));
    rig.receive(request("2", "m"));
    // Element 0 still holds request 1, which would never be answered if the assignment simply
    // overwrote it. Afterwards element 0 holds request 2, and element 1 is a moved-from response
    // that has nothing left to answer.
    received[0] = std::move(received[1]);
    VCOMPARE(rig.take(), VByteArrayList{errorAnswer("1", -32603, destroyedMessage)});
    received[0].sendSuccessfullResponse(nullptr);
    VCOMPARE(rig.take(), VByteArrayList{resultAnswer("2", "null")});
}

// The installed action runs before the response's own ones, which run in
// insertion order, once; after the answer an added action runs at once with
// the final status; an answer tried from a close action is refused.
void TestVJsonRpcTypedProtocol::closeActions()
{
    Rig rig;
    VStringList order;
    rig.rpc.installOnCloseAction([&](Status status, const RequestId &id, TypedRpc &) {
        order << u"installed %1 %2"_s.arg(int(status)).arg(VJsonRpc::idToString(id));
    });
    rig.rpc.registerRequestHandler<std::nullptr_t, NullResponse>(
        "m", [&](const VByteArray &, const std::nullptr_t &, NullResponse &&response) {
            response.addOnCloseAction([&](Status status, const RequestId &, TypedRpc &) {
                // The 1 expected in the texts below is the number of SentResult.
                order << u"first %1"_s.arg(int(status));
            });
            response.addOnCloseAction(
                [&](Status, const RequestId &, TypedRpc &) { order << u"second"_s; });
            // The actions added so far run inside this call, so their texts are in order before
            // the late action is added.
            response.sendSuccessfullResponse(nullptr);
            response.addOnCloseAction([&](Status status, const RequestId &, TypedRpc &) {
                order << u"late %1"_s.arg(int(status));
            });
            response.sendErrorResponse(5, "again");
        });
    MessageLog log;
    rig.receive(request("4", "m"));
    VCOMPARE(order, (VStringList{u"installed 1 4"_s, u"first 1"_s, u"second"_s, u"late 1"_s}));
    VCOMPARE(rig.take(), VByteArrayList{resultAnswer("4", "null")});
    // The one warning comes from the error sent after the result; adding an action to an answered
    // response logs nothing, unlike adding one to a moved-from response.
    VCOMPARE(MessageLog::take().size(), 1);

    // Without an installed action nothing runs and nothing is missed.
    TypedRpc bare;
    VVERIFY(!bare.onCloseAction());
    // Must return quietly: with no action installed there is nothing to call, and calling an empty
    // function object would throw.
    bare.doOnCloseAction(Status::SentResult, RequestId(1));
}

void TestVJsonRpcTypedProtocol::requestIds_data()
{
    VTest::addColumn<VByteArray>("id");
    VTest::addColumn<bool>("accepted");
    VTest::addColumn<VString>("idText");
    VTest::newRow("number") << VByteArray("7") << true << u"7"_s;
    VTest::newRow("negative number") << VByteArray("-1") << true << u"-1"_s;
    VTest::newRow("text") << VByteArray("\"abc\"") << true << u"abc"_s;
    // Its text form equals that of the number 12, so only the answer, which must repeat the
    // quotes, shows that the id stayed a string.
    VTest::newRow("text of digits") << VByteArray("\"12\"") << true << u"12"_s;
    VTest::newRow("fraction") << VByteArray("3.5") << false << VString();
    // One more than the largest 32-bit int, 2147483647, so this is the first whole number to be
    // refused.
    VTest::newRow("past 32 bits") << VByteArray("2147483648") << false << VString();
    VTest::newRow("null") << VByteArray("null") << false << VString();
}

// Ids are strings or whole 32-bit numbers; any other id is refused with
// -32600 under the request's own id, so that it cannot pass for the id of
// another request (3.5 or null would otherwise read as 0).
void TestVJsonRpcTypedProtocol::requestIds()
{
    VFETCH(VByteArray, id);
    VFETCH(bool, accepted);
    VFETCH(VString, idText);
    Rig rig;
    VString seen;
    rig.rpc.registerRequestHandler<std::nullptr_t, NullResponse>(
        "m", [&](const VByteArray &, const std::nullptr_t &, NullResponse &&response) {
            seen = response.idStr();
            response.sendSuccessfullResponse(nullptr);
        });
    // Catches the warning logged for a refused id; its count is checked only in that branch.
    MessageLog log;
    rig.receive(request(id.constData(), "m"));
    const VByteArrayList sent = rig.take();
    VCOMPARE(sent.size(), 1);
    VJsonRpc::RequestId typedId;
    // The conversion is also tested directly and must agree with the dispatch. The id is wrapped
    // in an array so that it can be parsed as a document, and is then taken out as element 0.
    VCOMPARE(VJsonRpc::idFromJson(VJsonDocument::fromJson("[" + id + "]").array().at(0), &typedId),
             accepted);
    if (accepted) {
        VCOMPARE(seen, idText);
        VCOMPARE(sent.first(), resultAnswer(id.constData(), "null"));
        VCOMPARE(rig.closed, (VList<Closed>{{Status::SentResult, idText}}));
    } else {
        // A null string shows that the handler never ran, and with no response created there is no
        // close action to run either.
        VVERIFY(seen.isNull());
        VCOMPARE(sent.first(), errorAnswer(id.constData(), -32600, "Invalid Request"));
        VCOMPARE(rig.closed.size(), 0);
        VCOMPARE(MessageLog::take().size(), 1);
    }
}

// A response kept beyond its typed RPC neither crashes nor sends when it is
// destroyed or answered later, and runs no close action.
void TestVJsonRpcTypedProtocol::responseOutlivesTypedRpc()
{
    // The store and the transport are declared outside the inner block, so both outlive the typed
    // RPC. Anything wrongly sent later would still reach the transport and be recorded.
    std::vector<NullResponse> store;
    int closeActions = 0;
    RecordingTransport transport;
    {
        TypedRpc rpc;
        rpc.setTransport(&transport);
        rpc.installOnCloseAction([&](Status, const RequestId &, TypedRpc &) { ++closeActions; });
        rpc.registerRequestHandler<std::nullptr_t, NullResponse>(
            "m", [&](const VByteArray &, const std::nullptr_t &, NullResponse &&response) {
                response.addOnCloseAction(
                    [&](Status, const RequestId &, TypedRpc &) { ++closeActions; });
                store.push_back(std::move(response));
            });
        transport.receiveData(request("1", "m"));
        transport.receiveData(request("2", "m"));
    }
    // The response learns that its typed RPC is gone and reports null instead of a dangling
    // pointer; the two steps below depend on this.
    VVERIFY(store[0].typedRpc() == nullptr);
    // Covers the late answer for request 1, while clearing the store covers the destruction of
    // request 2, which was never answered.
    store[0].sendSuccessfullResponse(nullptr);
    store.clear();
    VCOMPARE(transport.sent, VByteArrayList());
    VCOMPARE(closeActions, 0);
}

// A typed notification carries the params written by the typed builder, and
// no id.
void TestVJsonRpcTypedProtocol::typedNotifications()
{
    Rig rig;
    rig.rpc.sendNotification("moved", Point{3, 4});
    rig.rpc.sendNotification("$/stop", nullptr);
    VCOMPARE(
        rig.take(),
        (VByteArrayList{"{\"jsonrpc\":\"2.0\",\"method\":\"moved\",\"params\":{\"x\":3,\"y\":4}}",
                        "{\"jsonrpc\":\"2.0\",\"method\":\"$/stop\",\"params\":null}"}));
    // Sending notifications must not use up request ids, so the counter is still at its starting
    // value.
    VCOMPARE(rig.rpc.lastRequestId.load(), 0);
}

// Ids count from 1, wrap past the largest int, and are never handed out twice
// to concurrent callers.
void TestVJsonRpcTypedProtocol::requestIdCounter()
{
    TypedRpc rpc;
    VCOMPARE(rpc.nextRequestId(), 1);
    VCOMPARE(rpc.nextRequestId(), 2);
    // The counter holds the id handed out last, so from INT_MAX - 1 the next call gives INT_MAX
    // and the one after it wraps to INT_MIN.
    rpc.lastRequestId = INT_MAX - 1;
    VCOMPARE(rpc.nextRequestId(), INT_MAX);
    VCOMPARE(rpc.nextRequestId(), INT_MIN);

    TypedRpc shared;
    constexpr int perThread = 2000;
    // Each thread fills its own vector, sized beforehand, so the counter is the only thing they
    // share.
    std::vector<int> first(perThread);
    std::vector<int> second(perThread);
    std::thread other([&]() {
        for (int &id : second)
            id = shared.nextRequestId();
    });
    for (int &id : first)
        id = shared.nextRequestId();
    // The join has to come before second is read, as the other thread may still be writing to it.
    other.join();
    std::set<int> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    // The set drops duplicates, so an id handed out twice would leave fewer than 4000 entries.
    VCOMPARE(all.size(), std::size_t(2 * perThread));
    // Counting starts at 1, so 4000 different ids with 4000 as the largest also means that no
    // number was skipped.
    VCOMPARE(*all.rbegin(), 2 * perThread);
}

VTEST_MAIN(TestVJsonRpcTypedProtocol)
