/*
 * Connects the typed protocol to a byte stream: outgoing frames go from the transport to the sink
 * under a lock, and received bytes go into the transport. Trouble the transport reports comes back
 * as a response error through the common error handler.
 */
#include "lsp/vlanguageserverprotocol.h"

#include "vyr/core/vjsonobject.h"
#include "vyr/core/vstringliteral.h"

#include <memory>
#include <mutex>

using namespace Vyr::Literals;

VLanguageServerProtocol::VLanguageServerProtocol(const Sink &sink)
    : VLspSpecification::ProtocolGen(std::make_unique<VLspSpecification::ProtocolGenPrivate>())
{
    // With an empty sink no data handler is installed. The mutex is not recursive, so the sink
    // must not send on this protocol from inside its own call. Holding it by shared_ptr keeps the
    // lambda copyable, with all copies sharing one lock.
    if (sink) {
        // One frame at a time, whichever thread sends it.
        transport()->setDataHandler(
            [sink, mutex = std::make_shared<std::mutex>()](const VByteArray &frame) {
                const std::lock_guard<std::mutex> lock(*mutex);
                sink(frame);
            });
    }
    transport()->setDiagnosticHandler(
        [this](VJsonRpcTransport::DiagnosticLevel level, const VString &text) {
            handleDiagnostic(level, text);
        });
}

VLanguageServerProtocol::~VLanguageServerProtocol() = default;

void VLanguageServerProtocol::receiveData(const VByteArray &bytes)
{
    transport()->receiveData(bytes);
}

void VLanguageServerProtocol::handleDiagnostic(VJsonRpcTransport::DiagnosticLevel level,
                                               const VString &text)
{
    VLspSpecification::ResponseError error;
    error.code = int(VLspSpecification::ErrorCodes::InternalError);
    error.message = text.toUtf8();
    VJsonObject data;
    // Every level other than Error is labelled a warning.
    data.insert(u"errorLevel"_s, level == VJsonRpcTransport::Error ? VJsonValue(u"error"_s)
                                                                   : VJsonValue(u"warning"_s));
    error.data = VJsonValue(data);
    handleResponseError(error);
}
