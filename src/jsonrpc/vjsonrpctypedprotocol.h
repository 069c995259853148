#pragma once

// VJsonRpc::TypedRpc: the JSON-RPC engine with typed methods.
//
// Per method name a caller registers a handler of decoded parameters P and,
// for a request, a typed response R (vjsonrpctypedresponse.h):
//
//     using Response = VLspSpecification::LSPResponse<Point>;
//     rpc.registerRequestHandler<Point, Response>(
//         "mirror", [](const VByteArray &method, const Point &params, Response &&response) {
//             response.sendSuccessfullResponse(Point{params.y, params.x});
//         });
//     rpc.registerNotificationHandler<Point>("moved", [](const VByteArray &, const Point &) {});
//     rpc.sendNotification("moved", Point{1, 2});
//
// Each registration installs a VJsonRpc::TypedHandler on the engine. For an
// incoming request it makes the typed response first, then decodes the params
// with VTypedJson::Reader (the reader's warnings become one warning in
// "vyr.jsonrpc"; the handler is called all the same with what was read) and
// calls the handler. A method is registered once: a second registration with
// a handler is refused with the warning "VJsonRpc double registration for
// method"; registering an empty handler replaces the method's handler with
// one that answers requests -32600 and drops notifications.
//
// Request ids must be strings or whole 32-bit numbers; a request with another
// id (null, 3.5, 2^40) is answered -32600 "Invalid Request" and reaches no
// handler, so that no two requests share a typed id.
//
// Registration and the close action are set up before messages flow, on the
// thread that feeds the engine; requests and notifications are dispatched on
// that thread. lastRequestId is the only state changed from other threads.

#include "jsonrpc/vjsonrpcprotocol.h"
#include "jsonrpc/vjsonrpctypedresponse.h"
#include "jsonrpc/vtypedjsonbuilder.h"
#include "jsonrpc/vtypedjsonreader.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace VJsonRpc {

// The engine's handler of one typed method. It holds the method name and a
// request function, a notification function, both (the protocol layer's
// catch-all) or neither (an empty registration).
class TypedHandler : public VJsonRpcProtocol::MessageHandler
{
public:
    using RequestFunction = std::function<void(const VJsonRpcProtocol::Request &,
                                               const VJsonRpcProtocol::ResponseHandler &)>;
    using NotificationFunction = std::function<void(const VJsonRpcProtocol::Notification &)>;

    TypedHandler() = default;
    explicit TypedHandler(const VByteArray &method, RequestFunction requestFunction = {},
                          NotificationFunction notificationFunction = {});
    ~TypedHandler() override;

    const VByteArray &method() const { return m_method; }

    // Without a request function: -32600 "Expected notification with method
    // '%1', not request" (a notification method) or "Reached null handler for
    // method '%1'", without "data", and the same text as a warning.
    void handleRequest(const VJsonRpcProtocol::Request &request,
                       const VJsonRpcProtocol::ResponseHandler &responder) override;
    // Without a notification function: a warning, never an answer.
    void handleNotification(const VJsonRpcProtocol::Notification &notification) override;

private:
    VByteArray m_method;
    RequestFunction m_requestFunction;
    NotificationFunction m_notificationFunction;
};

class TypedRpc : public VJsonRpcProtocol
{
public:
    using OnCloseAction = TypedResponse::OnCloseAction;
    template<class P, class R>
    using RequestHandler = std::function<void(const VByteArray &method, const P &params, R &&)>;
    template<class P>
    using NotificationHandler = std::function<void(const VByteArray &method, const P &params)>;

    TypedRpc();
    VYR_DISABLE_COPY_MOVE(TypedRpc)
    ~TypedRpc();

    template<class P, class R>
    void registerRequestHandler(const VByteArray &method, const RequestHandler<P, R> &handler);
    template<class P>
    void registerNotificationHandler(const VByteArray &method,
                                     const NotificationHandler<P> &handler);

    using VJsonRpcProtocol::sendNotification;
    template<class P> void sendNotification(const VByteArray &method, const P &params)
    {
        sendNotification(Notification{VString::fromUtf8(method), VTypedJson::toJsonValue(params)});
    }

    void installOnCloseAction(const OnCloseAction &action);
    OnCloseAction onCloseAction() const;
    void doOnCloseAction(TypedResponse::Status status, const RequestId &id);

    // The id of the next typed request: one more than the last (1 first),
    // wrapping from 2147483647 to -2147483648. Thread-safe.
    int nextRequestId();
    // The last id handed out; 0 before the first.
    std::atomic<int> lastRequestId{0};

    // Whether a typed handler was registered for `method`.
    bool isRegistered(const VByteArray &method) const
    {
        return m_registeredMethods.contains(method);
    }

    // Answers a request whose id has no typed form with -32600.
    static void refuseRequestId(const VJsonRpcProtocol::Request &request,
                                const VJsonRpcProtocol::ResponseHandler &responder);

private:
    friend class TypedResponse;
    // The decoding of params for the registration closures.
    template<class P>
    static void decodeParams(const VJsonValue &json, P *params, VStringList *warnings);
    // Logs the decoding warnings of a request, or of a notification when `id`
    // is null.
    static void warnDecoding(const VByteArray &method, const RequestId *id,
                             const VJsonValue &params, const VStringList &warnings);

    // Expires with the typed RPC, so that its responses can tell.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }
    // The registration step shared by requests and notifications: false when
    // the method already has a handler and `hasTarget` (nothing changes then).
    bool mayRegister(const VByteArray &method, bool hasTarget) const;
    void install(const VByteArray &method, TypedHandler *handler);

    VHash<VByteArray, TypedHandler *> m_registeredMethods;
    OnCloseAction m_onCloseAction;
    std::shared_ptr<const void> m_lifetime;
};

template<class P>
void TypedRpc::decodeParams(const VJsonValue &json, P *params, VStringList *warnings)
{
    VTypedJson::Reader reader(json);
    VTypedJson::doWalk(reader, *params);
    *warnings = reader.errorMessages();
    reader.clearErrorMessages();
}

template<class P, class R>
void TypedRpc::registerRequestHandler(const VByteArray &method, const RequestHandler<P, R> &handler)
{
    if (!mayRegister(method, bool(handler)))
        return;
    if (!handler) {
        install(method, new TypedHandler());
        return;
    }
    auto requestFunction = [handler, method, rpc = this](const Request &request,
                                                         const ResponseHandler &responder) {
        RequestId id;
        if (!idFromJson(request.id, &id)) {
            refuseRequestId(request, responder);
            return;
        }
        TypedResponse response(id, *rpc, responder);
        P params{};
        VStringList warnings;
        decodeParams(request.params, &params, &warnings);
        if (!warnings.isEmpty())
            warnDecoding(method, &id, request.params, warnings);
        {
            R front(std::move(response));
            handler(method, params, std::move(front));
        }
    };
    install(method, new TypedHandler(method, std::move(requestFunction)));
}

template<class P>
void TypedRpc::registerNotificationHandler(const VByteArray &method,
                                           const NotificationHandler<P> &handler)
{
    if (!mayRegister(method, bool(handler)))
        return;
    if (!handler) {
        install(method, new TypedHandler());
        return;
    }
    auto notificationFunction = [handler, method](const Notification &notification) {
        P params{};
        VStringList warnings;
        decodeParams(notification.params, &params, &warnings);
        if (!warnings.isEmpty())
            warnDecoding(method, nullptr, notification.params, warnings);
        handler(method, params);
    };
    install(method, new TypedHandler(method, {}, std::move(notificationFunction)));
}

} // namespace VJsonRpc
