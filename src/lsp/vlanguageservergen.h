#pragma once

// VLspSpecification::ProtocolGen: the typed operations of every known method
// (vlspprotocolmethods.h), on both ends of a connection.
//
// Requests: requestXxx(params, onResult, onError) sends the method with the
// next id of the protocol's typed RPC (1 first) and returns at once. When the
// answer arrives, an error answer goes to onError as a ResponseError (the
// peer's code, message and data); a result is decoded into the method's result
// type and goes to onResult, or, when it does not decode, to onError with
// -32700 "Errors decoding data:\n    <the reader's messages>" and the result
// as data. For a null result type onResult takes no argument.
//
//     protocol->requestHover(params,
//         [](const std::variant<Hover, std::nullptr_t> &hover) { ... },
//         [](const ResponseError &error) { ... });
//
// Notifications: notifyXxx(params) sends at once, without an id.
//
// Handlers: registerXxxRequestHandler(handler) and
// registerXxxNotificationHandler(handler) install typed handlers for incoming
// messages (see VJsonRpc::TypedRpc); a method is registered once.
//
// Requests are sent, and answers processed, on the thread that feeds the
// protocol; notifications may be sent from any thread when the sink allows it
// (VLanguageServerProtocol serialises its sink).

#include "jsonrpc/vjsonrpctypedresponse.h"
#include "jsonrpc/vtypedjsonreader.h"
#include "lsp/vlanguageserverbase.h"
#include "lsp/vlspprotocolmethods.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace VLspSpecification {

// The callback that receives a result of type T: it takes no argument for
// the null type.
template<class T> struct ResponseCallbackOf
{
    using type = std::function<void(const T &)>;
};
template<> struct ResponseCallbackOf<std::nullptr_t>
{
    using type = std::function<void()>;
};
template<class T> using ResponseCallback = typename ResponseCallbackOf<T>::type;

// The typed answer handed to the handler of a method with result T and
// partial results P (void: none).
template<class T, class P> struct ResponseObjectOf
{
    using type = LSPPartialResponse<T, P>;
};
template<class T> struct ResponseObjectOf<T, void>
{
    using type = LSPResponse<T>;
};

// Decodes `value` into a T and calls `onResult` with it, or `onError` with
// -32700 when the reader reported anything. Exactly one callback runs (an
// empty one is skipped).
template<class T, class F>
void decodeAndCall(VJsonValue value, F onResult, ResponseErrorHandler onError)
{
    VTypedJson::Reader reader(value);
    T result{};
    VTypedJson::doWalk(reader, result);
    const VStringList messages = reader.errorMessages();
    if (!messages.isEmpty()) {
        reader.clearErrorMessages();
        ResponseError error;
        error.code = int(ErrorCodes::ParseError);
        error.message = VString::fromUtf8("Errors decoding data:\n    %1")
                            .arg(messages.join(VString::fromUtf8("\n    ")))
                            .toUtf8();
        error.data = std::move(value);
        if (onError)
            onError(error);
        return;
    }
    if (!onResult)
        return;
    if constexpr (std::is_same_v<T, std::nullptr_t>)
        onResult();
    else
        onResult(result);
}

class ProtocolGen : public ProtocolBase
{
public:
    ~ProtocolGen();

#define VLSP_DECLARE_REQUEST(Base, method, Params, Result, Partial)                                \
    void request##Base(                                                                            \
        const VLSP_TYPE(Params) & params, ResponseCallback<VLSP_TYPE(Result)> responseHandler,     \
        ResponseErrorHandler errorHandler = &ProtocolBase::defaultResponseErrorHandler);           \
    void register##Base##RequestHandler(                                                           \
        const std::function<void(                                                                  \
            const VByteArray &, const VLSP_TYPE(Params) &,                                         \
            typename ResponseObjectOf<VLSP_TYPE(Result), VLSP_TYPE(Partial)>::type &&)> &handler);
    VLSP_REQUEST_METHODS(VLSP_DECLARE_REQUEST)
#undef VLSP_DECLARE_REQUEST

#define VLSP_DECLARE_NOTIFICATION(Base, method, Params)                                            \
    void notify##Base(const VLSP_TYPE(Params) & params);                                           \
    void register##Base##NotificationHandler(                                                      \
        const std::function<void(const VByteArray &, const VLSP_TYPE(Params) &)> &handler);
    VLSP_NOTIFICATION_METHODS(VLSP_DECLARE_NOTIFICATION)
#undef VLSP_DECLARE_NOTIFICATION

protected:
    explicit ProtocolGen(std::unique_ptr<ProtocolGenPrivate> &&priv);
};

} // namespace VLspSpecification
