/*
 * Gives one incoming request its single answer and then runs the close actions. Every send passes
 * acceptResult or acceptError and ends in deliver, which fixes the status, fills in the id, calls
 * the responder and starts the actions. The status is the guard throughout: only NotAnswered lets
 * an answer out. A move carries status, responder and actions to the target and leaves the source
 * Invalid, so one object at a time owes the answer; the destructor and move assignment settle an
 * open debt with an InternalError.
 */
#include "jsonrpc/vjsonrpctypedresponse.h"

#include "jsonrpc/vjsonrpctypedprotocol.h"
#include "jsonrpc/vtypedjsonglobal.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"

#include <limits>
#include <utility>

namespace VJsonRpc {

VString idToString(const RequestId &id)
{
    if (const int *number = std::get_if<int>(&id))
        return VString::number(*number);
    return VString::fromUtf8(std::get<VByteArray>(id));
}

VJsonValue idToJson(const RequestId &id)
{
    if (const int *number = std::get_if<int>(&id))
        return VJsonValue(*number);
    return VJsonValue(VString::fromUtf8(std::get<VByteArray>(id)));
}

bool idFromJson(const VJsonValue &json, RequestId *id)
{
    if (json.isString()) {
        *id = json.toString().toUtf8();
        return true;
    }
    if (!json.isDouble())
        return false;
    // toInt() gives the default for anything that is not a whole 32-bit
    // number; both defaults agree only for a number that is one.
    const int number = json.toInt(0);
    // For 3.5 the two calls give 0 and -1, so the id is refused. A real 0 gives 0 twice and a real
    // -1 gives -1 twice, so both pass, which a single default could not tell from a failure.
    if (number != json.toInt(-1))
        return false;
    *id = number;
    return true;
}

TypedResponse::TypedResponse() = default;

// The raw pointer cannot show whether the typed RPC still exists, so its lifetime token is kept
// beside it as a weak pointer.
TypedResponse::TypedResponse(const RequestId &id, TypedRpc &typedRpc, const Responder &responder)
    : m_status(NotAnswered), m_id(id), m_typedRpc(&typedRpc),
      m_typedRpcLifetime(typedRpc.lifetime()), m_responder(responder)
{}

// The source keeps its id and typed RPC: a warning about a moved-from
// response can name the request, and its close actions can still run.
TypedResponse::TypedResponse(TypedResponse &&other) noexcept
    : m_status(std::exchange(other.m_status, Invalid)), m_id(other.m_id),
      m_typedRpc(other.m_typedRpc), m_typedRpcLifetime(other.m_typedRpcLifetime),
      m_responder(std::exchange(other.m_responder, Responder())),
      m_onCloseActions(std::exchange(other.m_onCloseActions, VList<OnCloseAction>()))
{}

TypedResponse &TypedResponse::operator=(TypedResponse &&other) noexcept
{
    // Without this return, assigning a response to itself would answer its open request with an
    // error.
    if (this == &other)
        return *this;
    // The request this response holds would be lost without an answer.
    answerIfUnanswered();
    m_status = std::exchange(other.m_status, Invalid);
    m_id = other.m_id;
    m_typedRpc = other.m_typedRpc;
    m_typedRpcLifetime = other.m_typedRpcLifetime;
    m_responder = std::exchange(other.m_responder, Responder());
    m_onCloseActions = std::exchange(other.m_onCloseActions, VList<OnCloseAction>());
    return *this;
}

TypedResponse::~TypedResponse()
{
    // A moved-from response is Invalid and sends nothing here, so handing a response on does not
    // answer its request.
    answerIfUnanswered();
}

void TypedResponse::answerIfUnanswered()
{
    if (m_status == NotAnswered)
        sendErrorResponse(VJsonRpcProtocol::InternalError,
                          "Response destroyed before having sent a response");
}

TypedRpc *TypedResponse::typedRpc() const
{
    // The pointer is handed out only while the token lives; afterwards it is stale and must not be
    // used.
    return m_typedRpc && !m_typedRpcLifetime.expired() ? m_typedRpc : nullptr;
}

bool TypedResponse::acceptResult() const
{
    // An Invalid response and one with an empty responder are refused here too, with the same
    // warning text.
    if (m_status == NotAnswered && m_responder)
        return true;
    vCWarning(VTypedJson::jsonRpcLog) << "Ignoring response in already answered request" << idStr();
    return false;
}

bool TypedResponse::acceptError(int code, const VByteArray &message) const
{
    if (m_status == NotAnswered && m_responder)
        return true;
    vCWarning(VTypedJson::jsonRpcLog)
        << "Ignoring error response" << code << VString::fromUtf8(message)
        << "in already answered request" << idStr();
    return false;
}

void TypedResponse::deliver(Status status, VJsonRpcProtocol::Response &&response)
{
    // Final before the responder runs: an answer attempted from inside it, or
    // from a close action, is refused.
    m_status = status;
    // Set here for results and errors alike, so callers fill in only the data or error fields.
    response.id = idToJson(m_id);
    m_responder(response);
    doOnCloseActions();
}

// Callers must have passed acceptError first; nothing is checked again on the way to the
// responder.
void TypedResponse::deliverError(int code, const VByteArray &message, VJsonValue &&data)
{
    VJsonRpcProtocol::Response response;
    response.data = std::move(data);
    response.errorCode = code;
    response.errorMessage = VString::fromUtf8(message);
    deliver(SentError, std::move(response));
}

void TypedResponse::sendErrorResponse(int code, const VByteArray &message)
{
    if (acceptError(code, message))
        deliverError(code, message, VJsonValue(VJsonValue::Undefined));
}

void TypedResponse::addOnCloseAction(const OnCloseAction &action)
{
    switch (m_status) {
    case NotAnswered:
        // An empty action is stored as well and skipped when the list runs.
        m_onCloseActions.append(action);
        return;
    case Invalid:
        vCWarning(VTypedJson::jsonRpcLog)
            << "addOnCloseAction called on moved VJsonTypedResponse" << idStr();
        break;
    case SentResult:
    case SentError:
        break;
    }
    if (!action)
        return;
    // Actions take a typed RPC; without one they cannot run.
    if (TypedRpc *rpc = typedRpc())
        action(m_status, m_id, *rpc);
}

void TypedResponse::doOnCloseActions()
{
    // The list is emptied before anything runs, so a repeated call cannot run an action twice.
    // With the typed RPC gone, the actions are dropped unrun.
    const VList<OnCloseAction> actions = std::exchange(m_onCloseActions, VList<OnCloseAction>());
    TypedRpc *rpc = typedRpc();
    if (!rpc)
        return;
    // The pointer is fetched once for the whole run, so the typed RPC must stay alive until the
    // last action returns.
    rpc->doOnCloseAction(m_status, m_id);
    for (const OnCloseAction &action : actions) {
        if (action)
            action(m_status, m_id, *rpc);
    }
}

} // namespace VJsonRpc
