#pragma once

// ZelLsp::RequestAnswer: the one answer of a request that a module works on
// away from the thread that reads the protocol. It holds the request's
// responder and hands the module a stand-in responder instead: whichever
// comes first, the module's answer through the stand-in or a cancellation,
// goes out, and everything after it is dropped without a word. So a request
// cancelled while it waits or runs is answered at once (-32800), and its
// late result never reaches the client.
//
//   auto answer = std::make_shared<RequestAnswer>(std::move(response));
//   Responder forModule(answer->standIn());   // moved into the record
//   ... answer->cancel();                     // on "$/cancelRequest"
//
// Threads: the stand-in is used by one thread at a time (as any responder);
// cancel() and the stand-in's answer may come on different threads, the
// lock orders them. The real responder's answer runs the protocol's close
// actions on the thread that gave the answer.

#include "jsonrpc/vjsonrpctypedresponse.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace ZelLsp {

// The message of the answer to a cancelled request.
inline constexpr const char *requestCancelledMessage = "Request cancelled";

class RequestAnswer : public std::enable_shared_from_this<RequestAnswer>
{
public:
    explicit RequestAnswer(VJsonRpc::TypedResponse &&response);
    RequestAnswer(const RequestAnswer &) = delete;
    RequestAnswer &operator=(const RequestAnswer &) = delete;
    // An answer never given is given now (-32603, as a dropped responder).
    ~RequestAnswer();

    const VJsonRpc::RequestId &id() const { return m_id; }
    // A responder of the same request whose answer goes out through this
    // object, unless the request was answered already.
    VJsonRpc::TypedResponse standIn();
    // Answers -32800 "Request cancelled" unless the request was answered;
    // true when this call answered it.
    bool cancel();
    // Whether the request was answered (or cancelled).
    bool answered() const { return m_answered.load(std::memory_order_acquire); }

private:
    void forward(const VJsonRpcProtocol::Response &response);

    const VJsonRpc::RequestId m_id;
    std::mutex m_mutex;
    VJsonRpc::TypedResponse m_response;
    std::atomic<bool> m_answered{false};
};

} // namespace ZelLsp
