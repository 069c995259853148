#pragma once

// VJsonRpcProtocol: the JSON-RPC 2.0 engine bound to one transport.
//
// Incoming documents are classified as request, notification, response or
// batch. Requests and notifications go to the MessageHandler registered for
// their method (or the default handler); responses are matched by id to the
// requests this engine sent; malformed input is answered with the predefined
// errors ("Parse error" -32700, "Invalid Request" -32600, "Method not found"
// -32601, all with id null except -32601, which echoes the request's id). A
// message preprocessor may look at every incoming document first and answer or
// drop it.
//
// Everything runs synchronously on the caller's thread; the engine takes no
// lock. Responders handed to handlers may be kept and called later; one called
// after the engine is gone does nothing. The engine's destructor unbinds its
// transport, so a transport that outlives the engine delivers nowhere.

#include "vyr/core/vglobal.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonparseerror.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstring.h"

#include <functional>
#include <memory>

class VJsonRpcTransport;
class VJsonRpcProtocolPrivate;

class VJsonRpcProtocol
{
public:
    struct Request
    {
        VJsonValue id{VJsonValue::Undefined}; // null, number or string when valid
        VString method;
        VJsonValue params{VJsonValue::Undefined};
    };

    struct Notification
    {
        VString method;
        VJsonValue params{VJsonValue::Undefined};
    };

    // An error response exactly when errorCode holds a JSON number; data is
    // then the optional error data, otherwise the result.
    struct Response
    {
        VJsonValue id{VJsonValue::Undefined};
        VJsonValue data{VJsonValue::Undefined};
        VJsonValue errorCode{VJsonValue::Undefined};
        VString errorMessage;
    };

    enum ErrorCode {
        ParseError = -32700,
        InvalidRequest = -32600,
        MethodNotFound = -32601,
        InvalidParams = -32602,
        InternalError = -32603,
    };

    // The preprocessor's answer; any value other than ContinueProcessing stops.
    enum Processing { ContinueProcessing = 0, StopProcessing = 1 };

    using ResponseHandler = std::function<void(const Response &response)>;
    using MessagePreprocessor =
        std::function<Processing(const VJsonDocument &message, const VJsonParseError &error,
                                 const ResponseHandler &responder)>;

    // The handler of one method. The engine owns every registered handler.
    class MessageHandler
    {
    public:
        using ResponseHandler = VJsonRpcProtocol::ResponseHandler;

        MessageHandler() = default;
        VYR_DISABLE_COPY_MOVE(MessageHandler)
        virtual ~MessageHandler();

        // Answers -32601 "Method not found".
        virtual void handleRequest(const Request &request, const ResponseHandler &responder);
        // Does nothing.
        virtual void handleNotification(const Notification &notification);

        // Responses with an undefined id, for responders.
        static Response error(ErrorCode code);
        static Response error(int code, const VString &message,
                              const VJsonValue &data = VJsonValue(VJsonValue::Undefined));
        static Response result(const VJsonValue &value);
    };

    // Requests and notifications sent as one JSON array.
    class BatchPrivate;
    class Batch
    {
    public:
        Batch();
        Batch(Batch &&other) noexcept;
        Batch &operator=(Batch &&other) noexcept;
        VYR_DISABLE_COPY(Batch)
        ~Batch();

        void addRequest(const Request &request);
        // An item with an undefined id.
        void addNotification(const Notification &notification);

    private:
        friend class VJsonRpcProtocol;
        std::unique_ptr<BatchPrivate> d;
    };

    VJsonRpcProtocol();
    VJsonRpcProtocol(VJsonRpcProtocol &&other) noexcept;
    VJsonRpcProtocol &operator=(VJsonRpcProtocol &&other) noexcept;
    VYR_DISABLE_COPY(VJsonRpcProtocol)
    ~VJsonRpcProtocol();

    // Takes ownership; a handler registered before for the method is deleted.
    // Registering null leaves an entry that makes the method unhandled, even
    // when a default handler is set.
    void setMessageHandler(const VString &method, MessageHandler *handler);
    // The entry's handler when the method has an entry, else the default one.
    MessageHandler *messageHandler(const VString &method) const;
    void setDefaultMessageHandler(MessageHandler *handler);
    MessageHandler *defaultMessageHandler() const;

    // Binds a transport (not owned): the previous one is unbound and the new one
    // gets a message handler that feeds this engine. Null unbinds.
    void setTransport(VJsonRpcTransport *transport);

    // Sends the request and keeps `handler` for its response. An id that is not
    // null, a number or a string, or that is still pending, sends nothing: the
    // handler gets -32600 "Invalid Request" with that id at once.
    void sendRequest(const Request &request, const ResponseHandler &handler);
    void sendNotification(const Notification &notification);
    // One array of the batch's items; `handler` gets every response of it.
    void sendBatch(Batch &&batch, const ResponseHandler &handler);

    // Responses to no pending request: those with a null id go to the protocol
    // error handler, the others to the invalid-response handler.
    void setProtocolErrorHandler(const ResponseHandler &handler);
    ResponseHandler protocolErrorHandler() const;
    void setInvalidResponseHandler(const ResponseHandler &handler);
    ResponseHandler invalidResponseHandler() const;

    void installMessagePreprocessor(const MessagePreprocessor &preprocessor);
    MessagePreprocessor messagePreprocessor() const;

private:
    std::shared_ptr<VJsonRpcProtocolPrivate> d;
};
