/*
 * Defines the bodies of the typed send and register methods by expanding two method lists, so one
 * list entry yields both the sending and the receiving side of a method. A request goes through
 * sendTypedRequest, which builds the message, takes the next id from the typed RPC and leaves a
 * closure with the engine. When the answer arrives, that closure routes it to the error callback,
 * or through decodeAndCall to the result callback. A notification goes straight to the typed RPC
 * and leaves nothing waiting.
 */
#include "lsp/vlanguageservergen.h"

#include "jsonrpc/vjsonrpctypedprotocol.h"
#include "jsonrpc/vtypedjsonbuilder.h"

#include <utility>

namespace VLspSpecification {

namespace {

// Sends one typed request; the answer is decoded into R.
template<class R, class P>
void sendTypedRequest(VJsonRpc::TypedRpc *rpc, const char *method, const P &params,
                      ResponseCallback<R> &&onResult, ResponseErrorHandler &&onError)
{
    // The callbacks are moved into the closure because the request method returns before the
    // answer arrives. The closure holds no reference to the caller's arguments.
    auto handler = [onResult = std::move(onResult),
                    onError = std::move(onError)](const VJsonRpcProtocol::Response &response) {
        // A numeric code is what marks an error answer; without one, the data is taken as the
        // result.
        if (response.errorCode.isDouble()) {
            ResponseError error;
            // 0 is the fallback for a code that cannot be given as an int.
            error.code = response.errorCode.toInt(0);
            error.message = response.errorMessage.toUtf8();
            error.data = response.data;
            if (onError)
                onError(error);
            return;
        }
        // Decoding can still end in onError, so both callbacks are handed on.
        decodeAndCall<R>(response.data, onResult, onError);
    };
    VJsonRpcProtocol::Request request;
    request.id = VJsonRpc::idToJson(VJsonRpc::RequestId(rpc->nextRequestId()));
    request.method = VString::fromUtf8(method);
    // The parameters are turned into JSON here, before the call returns, so the caller need not
    // keep them alive.
    request.params = VTypedJson::toJsonValue(params);
    // The engine keeps the handler before it writes, so an answer delivered
    // from inside the write still finds it.
    rpc->sendRequest(request, handler);
}

} // namespace

// Ownership of the private object passes through to ProtocolBase.
ProtocolGen::ProtocolGen(std::unique_ptr<ProtocolGenPrivate> &&priv) : ProtocolBase(std::move(priv))
{}

ProtocolGen::~ProtocolGen() = default;

// For a Base of Hover this defines requestHover and registerHoverRequestHandler, both using the
// same method text. A Partial of void makes the handler's answer object an LSPResponse; another
// type makes it an LSPPartialResponse.
#define VLSP_DEFINE_REQUEST(Base, method, Params, Result, Partial)                                 \
    void ProtocolGen::request##Base(const VLSP_TYPE(Params) & params,                              \
                                    ResponseCallback<VLSP_TYPE(Result)> responseHandler,           \
                                    ResponseErrorHandler errorHandler)                             \
    {                                                                                              \
        sendTypedRequest<VLSP_TYPE(Result)>(typedRpc(), method, params,                            \
                                            std::move(responseHandler), std::move(errorHandler));  \
    }                                                                                              \
    void ProtocolGen::register##Base##RequestHandler(                                              \
        const std::function<void(                                                                  \
            const VByteArray &, const VLSP_TYPE(Params) &,                                         \
            typename ResponseObjectOf<VLSP_TYPE(Result), VLSP_TYPE(Partial)>::type &&)> &handler)  \
    {                                                                                              \
        typedRpc()                                                                                 \
            ->registerRequestHandler<                                                              \
                VLSP_TYPE(Params),                                                                 \
                typename ResponseObjectOf<VLSP_TYPE(Result), VLSP_TYPE(Partial)>::type>(           \
                VByteArray(method), handler);                                                      \
    }
// The header expands the same list for the declarations, so a signature changed in one macro must
// be changed in the other.
VLSP_REQUEST_METHODS(VLSP_DEFINE_REQUEST)
#undef VLSP_DEFINE_REQUEST

#define VLSP_DEFINE_NOTIFICATION(Base, method, Params)                                             \
    void ProtocolGen::notify##Base(const VLSP_TYPE(Params) & params)                               \
    {                                                                                              \
        typedRpc()->sendNotification(VByteArray(method), params);                                  \
    }                                                                                              \
    void ProtocolGen::register##Base##NotificationHandler(                                         \
        const std::function<void(const VByteArray &, const VLSP_TYPE(Params) &)> &handler)         \
    {                                                                                              \
        typedRpc()->registerNotificationHandler<VLSP_TYPE(Params)>(VByteArray(method), handler);   \
    }
VLSP_NOTIFICATION_METHODS(VLSP_DEFINE_NOTIFICATION)
#undef VLSP_DEFINE_NOTIFICATION

} // namespace VLspSpecification
