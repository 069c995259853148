/*
 * Wraps outgoing JSON documents in length-prefixed frames and turns incoming bytes into parsed
 * documents. Received data goes straight to the parser, which calls back into hasHeader for header
 * fields, hasBody for bodies and the diagnostic handler for its own reports. Handlers are fetched
 * at each use and may be empty, in which case the message or report is dropped.
 */
#include "jsonrpc/vlanguageserverjsonrpctransport.h"

#include <cstring>
#include <string_view>

namespace {

// ASCII letters in either case, lengths equal.
bool equalsIgnoringAsciiCase(const VByteArray &bytes, std::string_view lowerCase)
{
    return bytes.compare(lowerCase, Vyr::CaseInsensitive) == 0;
}

// Critical and fatal become Error; everything else, including a value outside the listed cases,
// becomes Warning.
VJsonRpcTransport::DiagnosticLevel levelOf(VyrMsgType type)
{
    switch (type) {
    case VtCriticalMsg:
    case VtFatalMsg:
        return VJsonRpcTransport::Error;
    case VtDebugMsg:
    case VtWarningMsg:
    case VtInfoMsg:
        break;
    }
    return VJsonRpcTransport::Warning;
}

} // namespace

// The callbacks capture this, so the parser may call them only while the transport lives at the
// same address.
VLanguageServerJsonRpcTransport::VLanguageServerJsonRpcTransport()
    : m_parser([this](const VByteArray &name, const VByteArray &value) { hasHeader(name, value); },
               [this](const VByteArray &body) { hasBody(body); },
               [this](VyrMsgType type, const VString &text) {
                   if (const DiagnosticHandler &handler = diagnosticHandler())
                       handler(levelOf(type), text);
               },
               VHttpMessageStreamParser::CollectBody)
{}

VLanguageServerJsonRpcTransport::~VLanguageServerJsonRpcTransport() = default;

void VLanguageServerJsonRpcTransport::receiveData(const VByteArray &data)
{
    m_parser.receiveData(data);
}

void VLanguageServerJsonRpcTransport::sendMessage(const VJsonDocument &message)
{
    const DataHandler &handler = dataHandler();
    if (!handler)
        return;
    const VByteArray body = message.toJson(VJsonDocument::Compact);
    static constexpr std::string_view prefix = "Content-Length: ";
    // The length counts the bytes of the serialized body, not characters. A body of {} has 2
    // bytes, so the frame reserves 16 + 1 + 4 + 2 = 23.
    const VByteArray length = VByteArray::number(static_cast<long long>(body.size()));
    VByteArray frame;
    frame.reserve(vsizetype(prefix.size()) + length.size() + 4 + body.size());
    frame.append(prefix);
    frame.append(length);
    frame.append("\r\n\r\n", 4);
    frame.append(body);
    // Header and body go out in one call, so the handler receives a whole frame.
    handler(frame);
}

void VLanguageServerJsonRpcTransport::hasHeader(const VByteArray &name, const VByteArray &value)
{
    if (equalsIgnoringAsciiCase(name, "content-length"))
        return;
    const DiagnosticHandler &handler = diagnosticHandler();
    if (equalsIgnoringAsciiCase(name, "content-type")) {
        // Unlike the field name, the value is compared case-sensitively: "UTF-8" gives the
        // warning. The warning does not stop the message.
        if (value == "utf-8" || value == "utf8")
            return;
        if (handler) {
            handler(Warning, VString::fromUtf8("Invalid %1: %2")
                                 .arg(VString::fromUtf8(name), VString::fromUtf8(value)));
        }
        return;
    }
    if (handler)
        handler(Warning,
                VString::fromUtf8("Unknown header field: %1").arg(VString::fromUtf8(name)));
}

void VLanguageServerJsonRpcTransport::hasBody(const VByteArray &body)
{
    VJsonParseError error;
    const VJsonDocument document = VJsonDocument::fromJson(body, &error);
    if (error.error != VJsonParseError::NoError) {
        if (const DiagnosticHandler &handler = diagnosticHandler()) {
            handler(Error, VString::fromUtf8("Error %1 decoding json: %2")
                               .arg(VString::number(int(error.error)), error.errorString()));
        }
    }
    // Called after a parse failure too, so the receiver must look at the error before using the
    // document.
    if (const MessageHandler &handler = messageHandler())
        handler(document, error);
}
