#pragma once

// Internals of VJsonRpcProtocol: the private part shared with the closures the
// engine hands out (transport message handler, responders) through weak
// references, and the handler of one incoming batch.

#include "jsonrpc/vjsonrpcprotocol.h"
#include "jsonrpc/vjsonrpctransport.h"

#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlist.h"

#include <memory>
#include <unordered_map>

class VJsonRpcProtocol::BatchPrivate
{
public:
    struct Item
    {
        VJsonValue id{VJsonValue::Undefined}; // undefined marks a notification
        VString method;
        VJsonValue params{VJsonValue::Undefined};
    };
    VList<Item> items;
};

class VJsonRpcProtocolPrivate : public std::enable_shared_from_this<VJsonRpcProtocolPrivate>
{
public:
    using ResponseHandler = VJsonRpcProtocol::ResponseHandler;

    VJsonRpcProtocolPrivate() = default;
    VYR_DISABLE_COPY_MOVE(VJsonRpcProtocolPrivate)
    ~VJsonRpcProtocolPrivate();

    void setTransport(VJsonRpcTransport *newTransport);
    // The bound transport while it exists, else null.
    VJsonRpcTransport *liveTransport() const;
    void send(const VJsonDocument &document) const;
    void send(const VJsonObject &object) const { send(VJsonDocument(object)); }

    VJsonRpcProtocol::MessageHandler *handlerFor(const VString &method) const;
    // A responder that answers `id` through the engine while it exists.
    ResponseHandler responderFor(const VJsonValue &id);

    void processMessage(const VJsonDocument &document, const VJsonParseError &error);
    void processRequest(const VJsonObject &object);
    void processNotification(const VJsonObject &object);
    void processResponse(const VJsonObject &object);

    std::unordered_map<VJsonValue, ResponseHandler, VHasher<VJsonValue>> pendingRequests;
    std::unordered_map<VString, std::unique_ptr<VJsonRpcProtocol::MessageHandler>, VHasher<VString>>
        messageHandlers;
    std::unique_ptr<VJsonRpcProtocol::MessageHandler> defaultHandler;
    VJsonRpcTransport *transport = nullptr;
    std::weak_ptr<const void> transportLifetime;
    ResponseHandler protocolErrorHandler;
    ResponseHandler invalidResponseHandler;
    VJsonRpcProtocol::MessagePreprocessor messagePreprocessor;
};

// Collects the answers to the requests of one incoming batch and sends them as
// one array once the batch has been dispatched and every request is answered.
// Shared by the batch's responders, which keep it alive until then.
class VJsonRpcRequestBatchHandler : public std::enable_shared_from_this<VJsonRpcRequestBatchHandler>
{
public:
    static void processMessages(VJsonRpcProtocolPrivate *engine, const VJsonArray &messages);

private:
    void answer(const VJsonValue &id, const VJsonRpcProtocol::Response &response);
    void sendIfDone();

    VJsonArray result;
    VJsonRpcTransport *transport = nullptr;
    std::weak_ptr<const void> transportLifetime;
    vint32 outstandingRequests = 0;
    bool dispatching = true;
    bool sent = false;
};
