#pragma once

// VJsonRpcTransport: the byte-stream end of the JSON-RPC engine. Bytes come in
// through receiveData(), JSON documents go out through sendMessage(); every
// complete incoming document goes to the message handler, every outgoing frame
// to the data handler, and problems to the diagnostic handler with a level.
// The engine installs the message handler when it is bound to the transport;
// the transport's owner installs the other two. Every handler may stay empty,
// which makes its output a no-op.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vglobal.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonparseerror.h"
#include "vyr/core/vstring.h"

#include <functional>
#include <memory>

class VJsonRpcProtocolPrivate;
class VJsonRpcRequestBatchHandler;

class VJsonRpcTransport
{
public:
    enum DiagnosticLevel { Warning = 0, Error = 1 };

    using MessageHandler =
        std::function<void(const VJsonDocument &message, const VJsonParseError &error)>;
    using DataHandler = std::function<void(const VByteArray &data)>;
    using DiagnosticHandler = std::function<void(DiagnosticLevel level, const VString &text)>;

    VJsonRpcTransport();
    VYR_DISABLE_COPY_MOVE(VJsonRpcTransport)
    virtual ~VJsonRpcTransport();

    virtual void receiveData(const VByteArray &data) = 0;
    virtual void sendMessage(const VJsonDocument &message) = 0;

    void setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }
    const MessageHandler &messageHandler() const { return m_messageHandler; }
    void setDataHandler(DataHandler handler) { m_dataHandler = std::move(handler); }
    const DataHandler &dataHandler() const { return m_dataHandler; }
    void setDiagnosticHandler(DiagnosticHandler handler)
    {
        m_diagnosticHandler = std::move(handler);
    }
    const DiagnosticHandler &diagnosticHandler() const { return m_diagnosticHandler; }

private:
    // Lets an engine that outlives its transport see that the transport is gone.
    friend class VJsonRpcProtocolPrivate;
    friend class VJsonRpcRequestBatchHandler;
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    MessageHandler m_messageHandler;
    DataHandler m_dataHandler;
    DiagnosticHandler m_diagnosticHandler;
    std::shared_ptr<const void> m_lifetime;
};
