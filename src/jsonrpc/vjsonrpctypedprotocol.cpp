/*
 * Adapts typed request and notification functions to the engine's untyped handler interface and
 * keeps the bookkeeping around them. Registration asks mayRegister() first and then calls
 * install(), which records the handler and passes it to the engine. An incoming message reaches
 * the TypedHandler of its method, which forwards it to the matching function or logs the mismatch.
 * The remaining methods provide request ids, the close action and shared warnings.
 */
#include "jsonrpc/vjsonrpctypedprotocol.h"

#include "jsonrpc/vtypedjsonglobal.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"

#include <utility>

using namespace Vyr::Literals;

namespace VJsonRpc {

// ---- TypedHandler ----

TypedHandler::TypedHandler(const VByteArray &method, RequestFunction requestFunction,
                           NotificationFunction notificationFunction)
    : m_method(method), m_requestFunction(std::move(requestFunction)),
      m_notificationFunction(std::move(notificationFunction))
{}

TypedHandler::~TypedHandler() = default;

// A request always gets an answer if there is a responder: from the request function, or as
// Invalid Request when only a notification function, or neither, is set.
void TypedHandler::handleRequest(const VJsonRpcProtocol::Request &request,
                                 const VJsonRpcProtocol::ResponseHandler &responder)
{
    if (m_requestFunction) {
        m_requestFunction(request, responder);
        return;
    }
    // Built before the responder runs, so the warning below needs neither the request nor this
    // handler any more.
    const VString message =
        (m_notificationFunction ? u"Expected notification with method '%1', not request"_s
                                : u"Reached null handler for method '%1'"_s)
            .arg(request.method);
    if (responder)
        responder(error(VJsonRpcProtocol::InvalidRequest, message));
    vCWarning(VTypedJson::jsonRpcLog) << message;
}

// A mismatch is only logged, because a notification has no responder through which to report it.
void TypedHandler::handleNotification(const VJsonRpcProtocol::Notification &notification)
{
    if (m_notificationFunction) {
        m_notificationFunction(notification);
        return;
    }
    if (m_requestFunction) {
        vCWarning(VTypedJson::jsonRpcLog) << "Expected Request but got notification for "
                                          << notification.method << ", ignoring it.";
    } else {
        vCWarning(VTypedJson::jsonRpcLog)
            << "Reached null handler for method " << notification.method;
    }
}

// ---- TypedRpc ----

TypedRpc::TypedRpc() : m_lifetime(std::make_shared<char>()) {}

TypedRpc::~TypedRpc()
{
    // Responses still held somewhere see the typed RPC gone from here on.
    m_lifetime.reset();
}

// Only a registration with a target is refused as a duplicate; one without a target passes even
// when the method is already recorded. Nothing is recorded here, that is left to install().
bool TypedRpc::mayRegister(const VByteArray &method, bool hasTarget) const
{
    if (hasTarget && m_registeredMethods.contains(method)) {
        vCWarning(VTypedJson::jsonRpcLog)
            << "VJsonRpc double registration for method" << VString::fromUtf8(method);
        return false;
    }
    return true;
}

void TypedRpc::install(const VByteArray &method, TypedHandler *handler)
{
    // This table only refers to the handler; setMessageHandler() takes ownership of it.
    m_registeredMethods.insert(method, handler);
    setMessageHandler(VString::fromUtf8(method), handler);
}

void TypedRpc::installOnCloseAction(const OnCloseAction &action)
{
    m_onCloseAction = action;
}

TypedRpc::OnCloseAction TypedRpc::onCloseAction() const
{
    return m_onCloseAction;
}

// The action receives this object by reference and is simply skipped when none is installed.
void TypedRpc::doOnCloseAction(TypedResponse::Status status, const RequestId &id)
{
    if (m_onCloseAction)
        m_onCloseAction(status, id, *this);
}

// The atomic increment gives concurrent callers different ids. A stored value of 7 yields 8;
// 2147483647 yields -2147483648, so ids may be negative after wrapping.
int TypedRpc::nextRequestId()
{
    // Unsigned arithmetic: wrapping past the largest int is defined.
    const unsigned previous = unsigned(lastRequestId.fetch_add(1, std::memory_order_acq_rel));
    return int(previous + 1u);
}

// A null id pointer means the parameters belonged to a notification.
void TypedRpc::warnDecoding(const VByteArray &method, const RequestId *id, const VJsonValue &params,
                            const VStringList &warnings)
{
    const VString text = warnings.join(u"\n    "_s);
    if (id) {
        vCWarning(VTypedJson::jsonRpcLog)
            << "Warnings decoding parameters for Request" << VString::fromUtf8(method)
            << idToString(*id) << "from" << params << ":\n    " << text;
    } else {
        vCWarning(VTypedJson::jsonRpcLog)
            << "Warnings decoding parameters for Notification" << VString::fromUtf8(method)
            << "from" << params << ":\n    " << text;
    }
}

// The error itself carries no id; a responder made by the engine adds the id the request came
// with.
void TypedRpc::refuseRequestId(const VJsonRpcProtocol::Request &request,
                               const VJsonRpcProtocol::ResponseHandler &responder)
{
    vCWarning(VTypedJson::jsonRpcLog)
        << "Refusing request" << request.method
        << "whose id is neither a string nor a whole 32-bit number:" << request.id;
    if (responder)
        responder(MessageHandler::error(VJsonRpcProtocol::InvalidRequest));
}

} // namespace VJsonRpc
