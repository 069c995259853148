/*
 * Turns incoming JSON documents into handler calls and the handlers' answers into outgoing JSON.
 * The bound transport calls processMessage(), which runs the preprocessor, deals with parse errors
 * and then sends an object down the request, notification or response path and an array to the
 * batch code. Outgoing requests leave their callback in pendingRequests under their id, where
 * processResponse() finds it again. This state sits in a private part owned through a shared
 * pointer; the transport's closure and the responders of single requests refer to it weakly, so
 * they do nothing once it is gone.
 */
#include "jsonrpc/vjsonrpcprotocol.h"

#include "jsonrpc/vjsonrpcmessages.h"
#include "jsonrpc/vjsonrpcprotocol_p.h"

#include "vyr/core/vstringliteral.h"

#include <utility>

using namespace Vyr::Literals;

namespace {

// The id of error answers that cannot be tied to a request; createResponse() would leave out an
// undefined id, so an explicit null is needed.
const VJsonValue &nullId()
{
    static const VJsonValue id(VJsonValue::Null);
    return id;
}

} // namespace

// ---- MessageHandler ----

VJsonRpcProtocol::MessageHandler::~MessageHandler() = default;

// The response carries an undefined id because the engine's responders add the request's id
// themselves. The responder is called unchecked, so it must not be empty.
void VJsonRpcProtocol::MessageHandler::handleRequest(const Request &request,
                                                     const ResponseHandler &responder)
{
    V_UNUSED(request);
    responder(VJsonRpc::createPredefinedError(MethodNotFound, VJsonValue::Undefined));
}

void VJsonRpcProtocol::MessageHandler::handleNotification(const Notification &notification)
{
    V_UNUSED(notification);
}

VJsonRpcProtocol::Response VJsonRpcProtocol::MessageHandler::error(ErrorCode code)
{
    return VJsonRpc::createPredefinedError(code, VJsonValue::Undefined);
}

// Storing the code as a number is what makes this an error: createResponse() writes "error" only
// when errorCode is a JSON number.
VJsonRpcProtocol::Response VJsonRpcProtocol::MessageHandler::error(int code, const VString &message,
                                                                   const VJsonValue &data)
{
    Response response;
    response.errorCode = code;
    response.errorMessage = message;
    response.data = data;
    return response;
}

// errorCode stays undefined, which marks the response as a success.
VJsonRpcProtocol::Response VJsonRpcProtocol::MessageHandler::result(const VJsonValue &value)
{
    Response response;
    response.data = value;
    return response;
}

// ---- Batch ----

VJsonRpcProtocol::Batch::Batch() : d(std::make_unique<BatchPrivate>()) {}
// The source is left without a private part, so it may afterwards only be destroyed or assigned
// to.
VJsonRpcProtocol::Batch::Batch(Batch &&other) noexcept = default;
VJsonRpcProtocol::Batch &VJsonRpcProtocol::Batch::operator=(Batch &&other) noexcept = default;
// Defined here because the header only declares BatchPrivate, and unique_ptr needs the complete
// type to delete it.
VJsonRpcProtocol::Batch::~Batch() = default;

void VJsonRpcProtocol::Batch::addRequest(const Request &request)
{
    // A request whose id is undefined is indistinguishable from a notification here, and
    // sendBatch() sends it as one.
    d->items.append(BatchPrivate::Item{request.id, request.method, request.params});
}

void VJsonRpcProtocol::Batch::addNotification(const Notification &notification)
{
    d->items.append(BatchPrivate::Item{VJsonValue(VJsonValue::Undefined), notification.method,
                                       notification.params});
}

// ---- VJsonRpcProtocolPrivate ----

VJsonRpcProtocolPrivate::~VJsonRpcProtocolPrivate() = default;

// The raw pointer may dangle after the transport's destruction, so the weak lifetime token is
// checked before the pointer is handed out.
VJsonRpcTransport *VJsonRpcProtocolPrivate::liveTransport() const
{
    return transport && !transportLifetime.expired() ? transport : nullptr;
}

// Without a live transport the document is dropped and the caller is not told.
void VJsonRpcProtocolPrivate::send(const VJsonDocument &document) const
{
    if (VJsonRpcTransport *t = liveTransport())
        t->sendMessage(document);
}

void VJsonRpcProtocolPrivate::setTransport(VJsonRpcTransport *newTransport)
{
    // The same address is not proof of the same transport: a new one may have been created where a
    // destroyed one stood. Only an unexpired token makes rebinding a no-op.
    if (newTransport == transport && (!newTransport || !transportLifetime.expired()))
        return;
    // Must come before the members change, since liveTransport() reads them to find the old
    // transport.
    if (VJsonRpcTransport *old = liveTransport())
        old->setMessageHandler({});
    transport = newTransport;
    transportLifetime.reset();
    if (!newTransport)
        return;
    transportLifetime = newTransport->lifetime();
    // The transport stores this closure, so a strong reference would keep the engine's private
    // part alive for as long as the transport. weak_from_this() needs an owning shared pointer,
    // which the VJsonRpcProtocol constructor provides.
    newTransport->setMessageHandler(
        [engine = weak_from_this()](const VJsonDocument &document, const VJsonParseError &error) {
            // Hold the engine for the whole call: a handler may unbind or
            // destroy it while the message is processed.
            if (const std::shared_ptr<VJsonRpcProtocolPrivate> d = engine.lock())
                d->processMessage(document, error);
        });
}

VJsonRpcProtocol::MessageHandler *VJsonRpcProtocolPrivate::handlerFor(const VString &method) const
{
    const auto it = messageHandlers.find(method);
    // An entry holding null is returned as null and does not fall through to the default handler.
    if (it != messageHandlers.end())
        return it->second.get();
    return defaultHandler.get();
}

// The id is captured by value, so the responder stays usable after the request object is gone. It
// answers through whichever transport is bound when it is called, unlike a batch responder, which
// keeps to the transport bound when its batch was started.
VJsonRpcProtocolPrivate::ResponseHandler VJsonRpcProtocolPrivate::responderFor(const VJsonValue &id)
{
    return [engine = weak_from_this(), id](const VJsonRpcProtocol::Response &response) {
        if (const std::shared_ptr<VJsonRpcProtocolPrivate> d = engine.lock())
            d->send(VJsonRpc::createResponse(id, response));
    };
}

void VJsonRpcProtocolPrivate::processMessage(const VJsonDocument &document,
                                             const VJsonParseError &error)
{
    // Runs before the error check, so the preprocessor also sees documents that failed to parse.
    // Its responder answers the object's own id, or null when there is none, as for arrays.
    if (messagePreprocessor) {
        VJsonValue id = document.isObject() ? document.object().value(u"id"_s) : VJsonValue();
        if (id.isUndefined())
            id = VJsonValue(VJsonValue::Null);
        if (messagePreprocessor(document, error, responderFor(id)) !=
            VJsonRpcProtocol::ContinueProcessing) {
            return;
        }
    }

    if (error.error != VJsonParseError::NoError) {
        send(VJsonRpc::createResponse(
            nullId(),
            VJsonRpc::createPredefinedError(VJsonRpcProtocol::ParseError, VJsonValue::Undefined)));
        return;
    }

    if (document.isObject()) {
        const VJsonObject object = document.object();
        const VJsonValue method = object.value(u"method"_s);
        const VJsonValue id = object.value(u"id"_s);
        // The kind of "method" is decided before "id". With a string method, a missing id means a
        // notification, while an explicit null id is a valid request id. {"method": 5, "id": 3} is
        // answered with Invalid Request under id null, not 3.
        if (method.isString()) {
            if (id.isUndefined())
                processNotification(object);
            else if (VJsonRpc::isValidRequestId(id))
                processRequest(object);
            else
                send(VJsonRpc::createInvalidRequestResponse(nullId()));
        } else if (!method.isUndefined()) {
            send(VJsonRpc::createInvalidRequestResponse(nullId()));
        } else if (!id.isUndefined()) {
            processResponse(object);
        } else {
            send(VJsonRpc::createInvalidRequestResponse(nullId()));
        }
        return;
    }

    if (document.isArray()) {
        const VJsonArray array = document.array();
        if (array.isEmpty()) {
            send(VJsonRpc::createInvalidRequestResponse(nullId()));
            return;
        }
        // An array counts as responses only if each element is an object with "id" and without
        // "method". In [{"id": 1, "result": 5}, {"method": "x"}] the second element sends the
        // whole array to the batch handler, which answers the first one with Invalid Request.
        bool allResponses = true;
        for (const VJsonValue &element : array) {
            if (!element.isObject()) {
                allResponses = false;
                break;
            }
            const VJsonObject object = element.toObject();
            if (!object.contains(u"id"_s) || object.contains(u"method"_s)) {
                allResponses = false;
                break;
            }
        }
        if (allResponses) {
            for (const VJsonValue &element : array)
                processResponse(element.toObject());
        } else {
            VJsonRpcRequestBatchHandler::processMessages(this, array);
        }
        return;
    }

    send(VJsonRpc::createInvalidRequestResponse(nullId()));
}

void VJsonRpcProtocolPrivate::processRequest(const VJsonObject &object)
{
    const VJsonRpcProtocol::Request request = VJsonRpc::parseRequest(object);
    if (VJsonRpcProtocol::MessageHandler *handler = handlerFor(request.method))
        handler->handleRequest(request, responderFor(request.id));
    else
        send(VJsonRpc::createMethodNotFoundResponse(request.id));
}

// A notification without a handler is dropped silently, since notifications get no answer, not
// even an error.
void VJsonRpcProtocolPrivate::processNotification(const VJsonObject &object)
{
    const VJsonRpcProtocol::Notification notification = VJsonRpc::parseNotification(object);
    if (VJsonRpcProtocol::MessageHandler *handler = handlerFor(notification.method))
        handler->handleNotification(notification);
}

void VJsonRpcProtocolPrivate::processResponse(const VJsonObject &object)
{
    const VJsonRpcProtocol::Response response = VJsonRpc::parseResponse(object);
    const auto it = pendingRequests.find(response.id);
    if (it != pendingRequests.end()) {
        // Removed first, so that the callback may reuse the id.
        const ResponseHandler callback = std::move(it->second);
        pendingRequests.erase(it);
        if (callback)
            callback(response);
        return;
    }
    // A null id gets here only when no request with a null id is pending, because the lookup above
    // comes first.
    if (!response.id.isNull()) {
        if (invalidResponseHandler)
            invalidResponseHandler(response);
    } else if (protocolErrorHandler) {
        protocolErrorHandler(response);
    }
}

// ---- VJsonRpcRequestBatchHandler ----

void VJsonRpcRequestBatchHandler::processMessages(VJsonRpcProtocolPrivate *engine,
                                                  const VJsonArray &messages)
{
    // Shared, because responders may be kept and called long after this function has returned.
    const auto batch = std::make_shared<VJsonRpcRequestBatchHandler>();
    // Fixed at the start, so that late answers do not move to another transport if the engine is
    // rebound meanwhile.
    batch->transport = engine->liveTransport();
    if (batch->transport)
        batch->transportLifetime = batch->transport->lifetime();

    for (const VJsonValue &element : messages) {
        if (!element.isObject()) {
            batch->result.append(VJsonRpc::createInvalidRequestResponse(nullId()));
            continue;
        }
        const VJsonObject object = element.toObject();
        const VJsonValue method = object.value(u"method"_s);
        if (!method.isString()) {
            batch->result.append(VJsonRpc::createInvalidRequestResponse(nullId()));
            continue;
        }
        const VJsonValue id = object.value(u"id"_s);
        if (id.isUndefined()) {
            engine->processNotification(object);
            continue;
        }
        // An id that could not identify a single request does not identify
        // one inside a batch either.
        if (!VJsonRpc::isValidRequestId(id)) {
            batch->result.append(VJsonRpc::createInvalidRequestResponse(nullId()));
            continue;
        }
        const VJsonRpcProtocol::Request request = VJsonRpc::parseRequest(object);
        VJsonRpcProtocol::MessageHandler *handler = engine->handlerFor(request.method);
        if (!handler) {
            batch->result.append(VJsonRpc::createMethodNotFoundResponse(request.id));
            continue;
        }
        // Counted before the call because the handler may answer at once: the count then goes from
        // 0 to 1 and back to 0. Counting afterwards would take it to -1 first.
        ++batch->outstandingRequests;
        // Each request counts down once, however often its handler answers.
        handler->handleRequest(request,
                               [batch, id = request.id, answered = std::make_shared<bool>(false)](
                                   const VJsonRpcProtocol::Response &response) {
                                   if (batch->sent)
                                       return;
                                   batch->result.append(VJsonRpc::createResponse(id, response));
                                   // With two requests outstanding, a first answer to one lowers
                                   // the count to 1; a repeated answer to the same one leaves it
                                   // there, so the other is still waited for.
                                   if (!*answered) {
                                       *answered = true;
                                       --batch->outstandingRequests;
                                   }
                                   batch->sendIfDone();
                               });
    }
    // Until now the flag held back sending, since the count can reach 0 between two elements. If
    // every request was answered during the loop, the next call sends the array.
    batch->dispatching = false;
    batch->sendIfDone();
}

void VJsonRpcRequestBatchHandler::sendIfDone()
{
    if (dispatching || sent || outstandingRequests > 0)
        return;
    // Set before sending, so that a responder called from within sendMessage() returns early
    // instead of sending again.
    sent = true;
    // A batch of notifications alone leaves the result empty, and then nothing is sent.
    if (transport && !transportLifetime.expired() && !result.isEmpty())
        transport->sendMessage(VJsonDocument(result));
    // Responders still held elsewhere keep this object alive, so the answers are released now.
    result = VJsonArray();
}

// ---- VJsonRpcProtocol ----

VJsonRpcProtocol::VJsonRpcProtocol() : d(std::make_shared<VJsonRpcProtocolPrivate>()) {}

// The transport's closure refers to the private part, not to this object, so the binding survives
// the move.
VJsonRpcProtocol::VJsonRpcProtocol(VJsonRpcProtocol &&other) noexcept = default;

VJsonRpcProtocol &VJsonRpcProtocol::operator=(VJsonRpcProtocol &&other) noexcept
{
    if (this != &other) {
        // Takes over the current private part so that its destructor unbinds the transport and
        // clears the handlers. That happens at the end of this block, when d already holds the new
        // part.
        VJsonRpcProtocol old(std::move(*this));
        d = std::move(other.d);
    }
    return *this;
}

VJsonRpcProtocol::~VJsonRpcProtocol()
{
    if (!d)
        return;
    // The transport may outlive the engine: it must not deliver into it.
    if (VJsonRpcTransport *t = d->liveTransport())
        t->setMessageHandler({});
    // The private part may outlive this object for a while, because a running transport closure
    // holds it. Clearing the members makes later sends and lookups find nothing; pending callbacks
    // are dropped uncalled.
    d->transport = nullptr;
    d->messagePreprocessor = nullptr;
    d->protocolErrorHandler = nullptr;
    d->invalidResponseHandler = nullptr;
    d->defaultHandler.reset();
    d->messageHandlers.clear();
    d->pendingRequests.clear();
}

void VJsonRpcProtocol::setMessageHandler(const VString &method, MessageHandler *handler)
{
    // The pointer must not be registered already, as each entry deletes its handler.
    d->messageHandlers[method].reset(handler);
}

VJsonRpcProtocol::MessageHandler *VJsonRpcProtocol::messageHandler(const VString &method) const
{
    return d->handlerFor(method);
}

void VJsonRpcProtocol::setDefaultMessageHandler(MessageHandler *handler)
{
    d->defaultHandler.reset(handler);
}

VJsonRpcProtocol::MessageHandler *VJsonRpcProtocol::defaultMessageHandler() const
{
    return d->defaultHandler.get();
}

void VJsonRpcProtocol::setTransport(VJsonRpcTransport *transport)
{
    d->setTransport(transport);
}

void VJsonRpcProtocol::sendRequest(const Request &request, const ResponseHandler &handler)
{
    if (!VJsonRpc::isValidRequestId(request.id) || d->pendingRequests.contains(request.id)) {
        if (handler)
            handler(VJsonRpc::createPredefinedError(InvalidRequest, request.id));
        return;
    }
    // Stored before sending, because a transport may deliver the response from within
    // sendMessage().
    d->pendingRequests.emplace(request.id, handler);
    d->send(VJsonRpc::createRequest(request));
}

void VJsonRpcProtocol::sendNotification(const Notification &notification)
{
    d->send(VJsonRpc::createRequest(notification));
}

// Ids are checked one by one against the pending requests, including those just added. For the ids
// 1, 1 and undefined, the first request and the notification are sent, while the second request is
// refused through the handler with Invalid Request.
void VJsonRpcProtocol::sendBatch(Batch &&batch, const ResponseHandler &handler)
{
    const Batch items = std::move(batch);
    VJsonArray array;
    for (const BatchPrivate::Item &item : items.d->items) {
        if (item.id.isUndefined()) {
            array.append(VJsonRpc::createRequest(Notification{item.method, item.params}));
        } else if (VJsonRpc::isValidRequestId(item.id) && !d->pendingRequests.contains(item.id)) {
            d->pendingRequests.emplace(item.id, handler);
            array.append(VJsonRpc::createRequest(Request{item.id, item.method, item.params}));
        } else if (handler) {
            handler(VJsonRpc::createPredefinedError(InvalidRequest, item.id));
        }
    }
    // An empty array would itself be an invalid request, so a batch with nothing left to send
    // stays silent.
    if (!array.isEmpty())
        d->send(VJsonDocument(array));
}

void VJsonRpcProtocol::setProtocolErrorHandler(const ResponseHandler &handler)
{
    d->protocolErrorHandler = handler;
}

VJsonRpcProtocol::ResponseHandler VJsonRpcProtocol::protocolErrorHandler() const
{
    return d->protocolErrorHandler;
}

void VJsonRpcProtocol::setInvalidResponseHandler(const ResponseHandler &handler)
{
    d->invalidResponseHandler = handler;
}

VJsonRpcProtocol::ResponseHandler VJsonRpcProtocol::invalidResponseHandler() const
{
    return d->invalidResponseHandler;
}

// An empty function removes the preprocessor, since processMessage() tests it before calling.
void VJsonRpcProtocol::installMessagePreprocessor(const MessagePreprocessor &preprocessor)
{
    d->messagePreprocessor = preprocessor;
}

VJsonRpcProtocol::MessagePreprocessor VJsonRpcProtocol::messagePreprocessor() const
{
    return d->messagePreprocessor;
}
