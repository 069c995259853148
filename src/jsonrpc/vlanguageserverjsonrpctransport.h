#pragma once

// VLanguageServerJsonRpcTransport: the transport of the Language Server
// Protocol's base framing. Every outgoing message is written as
//
//   Content-Length: <body length in bytes>\r\n
//   \r\n
//   <compact UTF-8 JSON body>
//
// Incoming bytes are cut into messages by a VHttpMessageStreamParser; its
// reports arrive as diagnostics (warnings, or errors for a body over the size
// limit). "Content-Type" passes silently with the value "utf-8" or "utf8";
// any other value, and any header other than "Content-Length", gives a
// warning. A body that is not valid JSON gives an error diagnostic and still
// reaches the message handler, with its parse error.

#include "jsonrpc/vhttpmessagestreamparser.h"
#include "jsonrpc/vjsonrpctransport.h"

class VLanguageServerJsonRpcTransport : public VJsonRpcTransport
{
public:
    VLanguageServerJsonRpcTransport();
    ~VLanguageServerJsonRpcTransport() override;

    void receiveData(const VByteArray &data) override;
    void sendMessage(const VJsonDocument &message) override;

    // Bodies declared longer than this are reported and skipped unread
    // (default VHttpMessageStreamParser::DefaultMaximumBodySize, 64 MiB).
    void setMaximumBodySize(vint64 bytes) { m_parser.setMaximumBodySize(bytes); }
    vint64 maximumBodySize() const { return m_parser.maximumBodySize(); }
    // Longer header lines are reported and skipped (default 64 KiB).
    void setMaximumHeaderLineSize(vint64 bytes) { m_parser.setMaximumHeaderLineSize(bytes); }
    vint64 maximumHeaderLineSize() const { return m_parser.maximumHeaderLineSize(); }

private:
    void hasHeader(const VByteArray &name, const VByteArray &value);
    void hasBody(const VByteArray &body);

    VHttpMessageStreamParser m_parser;
};
