/*
 * Handles the traffic that no typed handler claims on one end of a Language Server Protocol
 * connection. The constructor ties the typed RPC to the transport and installs catch-all
 * functions; these turn an engine message into a typed id, parameters or error and pass it to a
 * handle function. That function calls the replacement handler if one is set, otherwise the static
 * default, which logs and, for a request, also answers. The handler slots are read anew for each
 * message, so a replacement counts from the next one on. Two constant tables supply the names used
 * in the default texts.
 */
#include "lsp/vlanguageserverbase.h"

#include "lsp/vlspprotocolmethods.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vhashfunctions.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

#include <unordered_map>
#include <utility>

using namespace Vyr::Literals;

namespace VLspSpecification {

namespace VyrPrivateLogging {
V_LOGGING_CATEGORY(lspLog, "vyr.languageserver.protocol", VtDebugMsg)
} // namespace VyrPrivateLogging
using VyrPrivateLogging::lspLog;

namespace {

using MethodTable = std::unordered_map<VByteArray, VByteArray, VHasher<VByteArray>>;

// The table is a function-local static: it is built on the first call, and the language makes that
// initialization happen once even when threads race for it.
const MethodTable &requestTable()
{
// The trailing comma belongs to the row, so that the rows of the method list join into one
// initializer list. #Base turns the identifier into text, which ties the stored name to the
// spelling in that list.
#define VLSP_REQUEST_ROW(Base, method, Params, Result, Partial)                                    \
    {VByteArray(method), VByteArray(#Base)},
    static const MethodTable table{VLSP_REQUEST_METHODS(VLSP_REQUEST_ROW)};
#undef VLSP_REQUEST_ROW
    return table;
}

const MethodTable &notificationTable()
{
#define VLSP_NOTIFICATION_ROW(Base, method, Params) {VByteArray(method), VByteArray(#Base)},
    static const MethodTable table{{VByteArray("$/progress"), VByteArray("Progress")},
                                   VLSP_NOTIFICATION_METHODS(VLSP_NOTIFICATION_ROW)};
#undef VLSP_NOTIFICATION_ROW
    return table;
}

// An empty result means "not in the table". The callers rely on this to tell known from unknown
// methods, so no row may have an empty base name.
VByteArray lookUp(const MethodTable &table, const VByteArray &method)
{
    const auto it = table.find(method);
    return it == table.end() ? VByteArray() : it->second;
}

// Absent data gives an empty string, while data that is present but JSON null gives "null", so the
// two stay distinct.
VString dataText(const std::optional<VJsonValue> &data)
{
    if (!data)
        return VString();
    switch (data->type()) {
    case VJsonValue::Object:
        return VString::fromUtf8(VJsonDocument(data->toObject()).toJson(VJsonDocument::Indented));
    case VJsonValue::Array:
        return VString::fromUtf8(VJsonDocument(data->toArray()).toJson(VJsonDocument::Indented));
    case VJsonValue::Double:
        return VString::number(data->toDouble(), 'g', 6);
    case VJsonValue::String:
        return data->toString();
    case VJsonValue::Null:
        return u"null"_s;
    // A boolean has no text of its own here and ends up as the empty string, like undefined.
    case VJsonValue::Bool:
    case VJsonValue::Undefined:
        break;
    }
    return VString();
}

constexpr std::size_t rawRequestParams = std::variant_size_v<RequestParams> - 1;
// The raw JSON alternative is picked by position, so it must stay last in both variants.
// NotificationParams has 22 alternatives, which makes this index 21; a type appended after
// VJsonValue would shift the index onto that type.
constexpr std::size_t rawNotificationParams = std::variant_size_v<NotificationParams> - 1;

} // namespace

// ---- ProtocolBasePrivate ----

ProtocolBasePrivate::ProtocolBasePrivate() = default;
// Virtual in the class, because ProtocolBase holds a base pointer through which a derived private
// object may be deleted.
ProtocolBasePrivate::~ProtocolBasePrivate() = default;

// ---- ProtocolBase ----

ProtocolBase::ProtocolBase(std::unique_ptr<ProtocolBasePrivate> &&priv) : d(std::move(priv))
{
    d->typedRpc.setTransport(&d->transport);
    // Runs before the constructor body of any derived class, so the catch-alls are already in
    // place when typed handlers are added.
    registerMethods(d->typedRpc);
}

ProtocolBase::~ProtocolBase() = default;

VJsonRpc::TypedRpc *ProtocolBase::typedRpc()
{
    return &d->typedRpc;
}

VJsonRpcTransport *ProtocolBase::transport()
{
    return &d->transport;
}

// The installed functions keep `this`. That holds because the typed RPC lives in `d`, which this
// object owns, and because ProtocolBase can be neither copied nor moved.
void ProtocolBase::registerMethods(VJsonRpc::TypedRpc &typedRpc)
{
    auto requestFunction = [this,
                            rpc = &typedRpc](const VJsonRpcProtocol::Request &request,
                                             const VJsonRpcProtocol::ResponseHandler &responder) {
        VJsonRpc::RequestId id;
        // A request whose id does not convert is refused here and never reaches the
        // undispatched-request handler.
        if (!VJsonRpc::idFromJson(request.id, &id)) {
            VJsonRpc::TypedRpc::refuseRequestId(request, responder);
            return;
        }
        VJsonRpc::TypedResponse response(id, *rpc, responder);
        // The parameters are passed on unparsed. The id travels separately from the response, so a
        // handler can still read it after moving the response away.
        handleUndispatchedRequest(
            id, request.method.toUtf8(),
            RequestParams(std::in_place_index<rawRequestParams>, request.params),
            std::move(response));
    };
    auto notificationFunction = [this](const VJsonRpcProtocol::Notification &notification) {
        handleUndispatchedNotification(
            notification.method.toUtf8(),
            NotificationParams(std::in_place_index<rawNotificationParams>, notification.params));
    };
    typedRpc.setDefaultMessageHandler(new VJsonRpc::TypedHandler(
        VByteArray(), std::move(requestFunction), std::move(notificationFunction)));
    // The engine's response is reshaped into a ResponseError so that it takes the same path as
    // other errors. A code that is not a number becomes 0.
    typedRpc.setInvalidResponseHandler([this](const VJsonRpcProtocol::Response &response) {
        ResponseError error;
        error.code = response.errorCode.toInt(0);
        error.message = response.errorMessage.toUtf8();
        error.data = response.data;
        handleResponseError(error);
    });
}

void ProtocolBase::registerResponseErrorHandler(const ResponseErrorHandler &handler)
{
    d->responseErrorHandler = handler;
}

void ProtocolBase::registerUndispatchedRequestHandler(const UndispatchedRequestHandler &handler)
{
    d->undispatchedRequestHandler = handler;
}

void ProtocolBase::registerUndispatchedNotificationHandler(
    const UndispatchedNotificationHandler &handler)
{
    d->undispatchedNotificationHandler = handler;
}

void ProtocolBase::handleResponseError(const ResponseError &error)
{
    if (d->responseErrorHandler)
        d->responseErrorHandler(error);
    else
        defaultResponseErrorHandler(error);
}

// Ownership of the response passes to whichever handler is chosen; only one branch runs, so it is
// moved on once.
void ProtocolBase::handleUndispatchedRequest(const VJsonRpc::RequestId &id,
                                             const VByteArray &method, const RequestParams &params,
                                             VJsonRpc::TypedResponse &&response)
{
    if (d->undispatchedRequestHandler)
        d->undispatchedRequestHandler(id, method, params, std::move(response));
    else
        defaultUndispatchedRequestHandler(id, method, params, std::move(response));
}

void ProtocolBase::handleUndispatchedNotification(const VByteArray &method,
                                                  const NotificationParams &params)
{
    if (d->undispatchedNotificationHandler)
        d->undispatchedNotificationHandler(method, params);
    else
        defaultUndispatchedNotificationHandler(method, params);
}

void ProtocolBase::defaultResponseErrorHandler(const ResponseError &error)
{
    vCWarning(lspLog) << "ERROR" << error.code << ":" << VString::fromUtf8(error.message)
                      << dataText(error.data);
}

void ProtocolBase::defaultUndispatchedRequestHandler(const VJsonRpc::RequestId &id,
                                                     const VByteArray &method,
                                                     const RequestParams &params,
                                                     VJsonRpc::TypedResponse &&response)
{
    // The id is not needed because the response was built with it.
    V_UNUSED(id);
    V_UNUSED(params);
    const VByteArray base = requestMethodToBaseCppName(method);
    const VByteArray message = base.isEmpty()
                                   ? "Ignoring unknown request with method " + method
                                   : "There was no handler registered with register" + base +
                                         "Handler to handle a requests with method " + method;
    // The response may have been handed over to this function by move only:
    // answer through a local, so that it is answered here whatever the caller
    // does with its own object.
    VJsonRpc::TypedResponse local(std::move(response));
    // Known and unknown methods get the same error code; only the text tells them apart.
    local.sendErrorResponse(VJsonRpcProtocol::MethodNotFound, message);
    vCWarning(lspLog) << VString::fromUtf8(message);
}

void ProtocolBase::defaultUndispatchedNotificationHandler(const VByteArray &method,
                                                          const NotificationParams &params)
{
    V_UNUSED(params);
    const VByteArray base = notificationMethodToBaseCppName(method);
    // For "$/progress" the base is "Progress", so the text names
    // registerProgressNotificationHandler.
    const VByteArray message = base.isEmpty() ? "Unknown notification with method " + method
                                              : "There was no handler registered with register" +
                                                    base + "NotificationHandler to handle the \"" +
                                                    method + "\" notification";
    // The protocol lets a receiver ignore notifications starting with "$/", so these are logged
    // more quietly. Only the first character is tested. A notification gets no answer, which
    // leaves this line as the sole trace of it.
    if (method.startsWith('$'))
        vCDebug(lspLog) << VString::fromUtf8(message);
    else
        vCWarning(lspLog) << VString::fromUtf8(message);
}

VByteArray ProtocolBase::requestMethodToBaseCppName(const VByteArray &method)
{
    return lookUp(requestTable(), method);
}

VByteArray ProtocolBase::notificationMethodToBaseCppName(const VByteArray &method)
{
    return lookUp(notificationTable(), method);
}

} // namespace VLspSpecification
