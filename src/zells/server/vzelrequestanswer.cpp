/*
 * Passes the first answer of a request on to the protocol and drops later ones. standIn() gives
 * the module a responder whose answers arrive in forward(), while cancel() may answer from another
 * thread. Both test and set m_answered under m_mutex before they touch m_response, so that just
 * one of them sends.
 */
#include "zells/server/vzelrequestanswer.h"

#include "lsp/vlspenums.h"

#include "jsonrpc/vjsonrpctypedprotocol.h"

#include <utility>

namespace ZelLsp {

namespace {

// The typed RPC of the stand-ins: it has no close action, so that the
// protocol's close actions run once, for the real answer.
VJsonRpc::TypedRpc &quietRpc()
{
    static VJsonRpc::TypedRpc rpc;
    return rpc;
}

} // namespace

RequestAnswer::RequestAnswer(VJsonRpc::TypedResponse &&response)
    : m_id(response.id()), m_response(std::move(response))
{}

RequestAnswer::~RequestAnswer() = default;

VJsonRpc::TypedResponse RequestAnswer::standIn()
{
    return VJsonRpc::TypedResponse(
        m_id, quietRpc(), [self = shared_from_this()](const VJsonRpcProtocol::Response &response) {
            self->forward(response);
        });
}

bool RequestAnswer::cancel()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_answered.load(std::memory_order_relaxed))
        return false;
    m_answered.store(true, std::memory_order_release);
    m_response.sendErrorResponse(int(VLspSpecification::ErrorCodes::RequestCancelled),
                                 requestCancelledMessage);
    return true;
}

void RequestAnswer::forward(const VJsonRpcProtocol::Response &response)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_answered.load(std::memory_order_relaxed))
        return;
    m_answered.store(true, std::memory_order_release);
    // An undefined error code marks a success; otherwise code, message and any data are passed on.
    if (response.errorCode.isUndefined()) {
        m_response.sendSuccessfullResponse(response.data);
        return;
    }
    const int code = response.errorCode.toInt();
    const VByteArray message = response.errorMessage.toUtf8();
    if (response.data.isUndefined())
        m_response.sendErrorResponse(code, message);
    else
        m_response.sendErrorResponse(code, message, response.data);
}

} // namespace ZelLsp
