#pragma once

// VJsonRpc::TypedResponse: the single-use answer of one incoming request.
//
// The typed RPC (vjsonrpctypedprotocol.h) makes one for every request that
// reaches a typed handler, from the request's id, the typed RPC and the
// engine's responder, and hands it to the handler by move (wrapped as
// VLspSpecification::LSPResponse<T>). The handler answers exactly once, at
// once or later from a store of its own:
//
//     response.sendSuccessfullResponse(result);          // "result": JSON of result
//     response.sendErrorResponse(-32602, "bad params");   // "error" without "data"
//
// A second answer is refused with a warning in "vyr.jsonrpc". A response
// destroyed without an answer answers -32603 "Response destroyed before having
// sent a response" itself. Right after the one answer the close actions run:
// first the typed RPC's installed action, then the response's own list, each
// with (status, id, typed RPC).
//
// A response may outlive its typed RPC: it then sends nothing (the engine is
// gone) and runs no close action (there is no typed RPC to hand them).
//
// A response has no lock: one thread uses it at a time.

#include "jsonrpc/vjsonrpcprotocol.h"
#include "jsonrpc/vtypedjsonbuilder.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace VJsonRpc {

class TypedRpc;

// The id of a request as the typed layer carries it: a whole 32-bit number or
// the UTF-8 bytes of a text id.
using RequestId = std::variant<int, VByteArray>;

// "7" for 7, the text itself for a text id.
VString idToString(const RequestId &id);
// The JSON form of an id: a number or a string.
VJsonValue idToJson(const RequestId &id);
// The typed id of a JSON id: a string gives its UTF-8 bytes, a number that is
// a whole number within the 32-bit range gives that number. Anything else
// (null, 3.5, 2^31, an object) is no typed id: false, `id` unchanged. Such
// ids are refused rather than folded into 0, where they could stand for
// another request.
bool idFromJson(const VJsonValue &json, RequestId *id);

class TypedResponse
{
public:
    enum Status : vint32 { NotAnswered = 0, SentResult = 1, SentError = 2, Invalid = 3 };

    using OnCloseAction = std::function<void(Status, const RequestId &, TypedRpc &)>;
    using Responder = VJsonRpcProtocol::ResponseHandler;

    // An Invalid response: id 0, no typed RPC, no responder.
    TypedResponse();
    // A NotAnswered response of the request `id` received by `typedRpc`.
    TypedResponse(const RequestId &id, TypedRpc &typedRpc, const Responder &responder);
    // The target takes status, id, typed RPC, responder and close actions;
    // the source becomes Invalid (it keeps naming the request's id). A target
    // that still holds an unanswered request answers it first, as its
    // destructor would.
    TypedResponse(TypedResponse &&other) noexcept;
    TypedResponse &operator=(TypedResponse &&other) noexcept;
    VYR_DISABLE_COPY(TypedResponse)
    ~TypedResponse();

    Status status() const { return m_status; }
    const RequestId &id() const { return m_id; }
    VString idStr() const { return idToString(m_id); }
    // The typed RPC that received the request while it exists, else null.
    TypedRpc *typedRpc() const;

    template<class T> void sendSuccessfullResponse(const T &result);
    template<class T> void sendErrorResponse(int code, const VByteArray &message, const T &data);
    // An error without a "data" member.
    void sendErrorResponse(int code, const VByteArray &message);

    // Before the answer the action is kept for after it; after the answer it
    // runs at once with the final status; on an Invalid response it runs at
    // once with Invalid, after a warning.
    void addOnCloseAction(const OnCloseAction &action);
    // Runs the typed RPC's action and then the response's own list, which is
    // emptied. The send operations call it once, right after the responder.
    void doOnCloseActions();

private:
    bool acceptResult() const;
    bool acceptError(int code, const VByteArray &message) const;
    void deliver(Status status, VJsonRpcProtocol::Response &&response);
    // Sends an accepted error; undefined `data` gives no "data" member.
    void deliverError(int code, const VByteArray &message, VJsonValue &&data);
    void answerIfUnanswered();

    Status m_status = Invalid;
    RequestId m_id{0};
    TypedRpc *m_typedRpc = nullptr;
    std::weak_ptr<const void> m_typedRpcLifetime;
    Responder m_responder;
    VList<OnCloseAction> m_onCloseActions;
};

template<class T> void TypedResponse::sendSuccessfullResponse(const T &result)
{
    if (!acceptResult())
        return;
    VJsonRpcProtocol::Response response;
    response.data = VTypedJson::toJsonValue(result);
    deliver(SentResult, std::move(response));
}

template<class T>
void TypedResponse::sendErrorResponse(int code, const VByteArray &message, const T &data)
{
    if (!acceptError(code, message))
        return;
    VJsonValue json = VTypedJson::toJsonValue(data);
    // An error sent with data carries it: a value without JSON form is sent
    // as null.
    if (json.isUndefined())
        json = VJsonValue(VJsonValue::Null);
    deliverError(code, message, std::move(json));
}

} // namespace VJsonRpc

namespace VLspSpecification {

// The typed answer of a request whose result is a T. It adds no state to the
// typed response it wraps; handlers receive it by move and answer through it
// once (a value convertible to T is converted first).
template<class T> class LSPResponse : public VJsonRpc::TypedResponse
{
public:
    using ResultType = T;

    LSPResponse() = default;
    explicit LSPResponse(VJsonRpc::TypedResponse &&response)
        : VJsonRpc::TypedResponse(std::move(response))
    {}
    LSPResponse(LSPResponse &&) noexcept = default;
    LSPResponse &operator=(LSPResponse &&) noexcept = default;

    void sendSuccessfullResponse(const T &result)
    {
        VJsonRpc::TypedResponse::sendSuccessfullResponse<T>(result);
    }
    using VJsonRpc::TypedResponse::sendErrorResponse;
};

// The answer of a method whose protocol allows partial results of type P. No
// partial result is ever sent: it answers exactly like an LSPResponse<T>.
template<class T, class P> class LSPPartialResponse : public LSPResponse<T>
{
public:
    using PartialResultType = P;

    LSPPartialResponse() = default;
    explicit LSPPartialResponse(VJsonRpc::TypedResponse &&response)
        : LSPResponse<T>(std::move(response))
    {}
    LSPPartialResponse(LSPPartialResponse &&) noexcept = default;
    LSPPartialResponse &operator=(LSPPartialResponse &&) noexcept = default;
};

} // namespace VLspSpecification
