#pragma once

// VLanguageServerProtocol: the typed protocol of one end of a connection over
// Content-Length framing. It knows no process, pipe or socket: it is built
// over an output byte sink and fed received bytes.
//
//     VLanguageServerProtocol protocol([&](const VByteArray &frame) { write(frame); });
//     protocol.requestInitialize(params, onResult, onError);   // one frame to the sink
//     protocol.receiveData(bytesFromPeer);                     // any slice of the stream
//
// Every outgoing message reaches the sink as one byte array: the
// "Content-Length" header, an empty line and the compact JSON body. Calls of
// the sink are serialised, so messages sent from two threads never interleave.
// Framing and JSON errors in received bytes become response errors with code
// -32603 and data {"errorLevel": "error"} (or "warning").

#include "lsp/vlanguageservergen.h"

#include "vyr/core/vbytearray.h"

#include <functional>

class VLanguageServerProtocol : public VLspSpecification::ProtocolGen
{
public:
    using Sink = std::function<void(const VByteArray &)>;

    explicit VLanguageServerProtocol(const Sink &sink);
    ~VLanguageServerProtocol();

    // Every complete message in `bytes` is processed, in order, before this
    // returns; an incomplete one waits for the rest.
    void receiveData(const VByteArray &bytes);

private:
    void handleDiagnostic(VJsonRpcTransport::DiagnosticLevel level, const VString &text);
};
