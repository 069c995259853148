// libFuzzer target: arbitrary bytes through the stream parser, the framed
// transport, the JSON-RPC engine and the typed reader.
//
// The first input byte chooses how the rest is cut into chunks, so that split
// headers and bodies are explored too. Every decoded message is also read into
// a record of every member kind, and every frame the engine writes is parsed
// back by a second transport. Header lines have a small limit here, so that
// lines over it are reached by short inputs.

#include "jsonrpc/vhttpmessagestreamparser.h"
#include "jsonrpc/vjsonrpcprotocol.h"
#include "jsonrpc/vlanguageserverjsonrpctransport.h"
#include "jsonrpc/vtypedjson.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vloggingcategory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace {

struct Inner
{
    int a = 0;
    std::optional<VByteArray> b;
    template<class W> void walk(W &w)
    {
        VTypedJson::field(w, "a", a);
        VTypedJson::field(w, "b", b);
    }
};

enum class Kind { One = 1, Two = 2 };

struct Everything
{
    VByteArray method;
    VJsonValue id;
    bool flag = false;
    double number = 0;
    VList<Inner> list;
    std::optional<Inner> maybe;
    VJsonObject object;
    Kind kind = Kind::One;
    std::variant<int, VByteArray, std::nullptr_t> choice;
    std::variant<VList<Inner>, Inner, std::nullptr_t> shape;
    std::pair<int, int> pair;
    template<class W> void walk(W &w)
    {
        VTypedJson::field(w, "method", method);
        VTypedJson::field(w, "id", id);
        VTypedJson::field(w, "flag", flag);
        VTypedJson::field(w, "number", number);
        VTypedJson::field(w, "list", list);
        VTypedJson::field(w, "maybe", maybe);
        VTypedJson::field(w, "object", object);
        VTypedJson::field(w, "kind", kind);
        VTypedJson::field(w, "choice", choice);
        VTypedJson::field(w, "shape", shape);
        VTypedJson::field(w, "pair", pair);
    }
};

class Handler : public VJsonRpcProtocol::MessageHandler
{
public:
    explicit Handler(VList<ResponseHandler> *deferred) : deferred(deferred) {}
    void handleRequest(const VJsonRpcProtocol::Request &request,
                       const ResponseHandler &responder) override
    {
        Everything value;
        VTypedJson::Reader reader(request.params);
        VTypedJson::doWalk(reader, value);
        reader.clearErrorMessages();
        // Defer every third answer; answer the others at once, some twice.
        if (request.id.toInt() % 3 == 0) {
            deferred->append(responder);
            return;
        }
        responder(result(VTypedJson::toJsonValue(value)));
        if (request.id.toInt() % 5 == 0)
            responder(error(1, VString(), request.params));
    }
    VList<ResponseHandler> *deferred;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        VLoggingCategory::setFilterRules("*=false");
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const int step = 1 + data[0] % 64;
    const VByteArray bytes(reinterpret_cast<const char *>(data + 1), vsizetype(size - 1));

    // The answers must frame correctly: a second transport reads them back.
    VLanguageServerJsonRpcTransport peer;
    peer.setMessageHandler([](const VJsonDocument &, const VJsonParseError &error) {
        if (error.error != VJsonParseError::NoError)
            __builtin_trap(); // the engine wrote something that is not JSON
    });

    // Small limits, so that short inputs reach the skipping of long header
    // lines; declared lengths up to the body limit make the body buffer grow
    // with the bytes that come.
    VLanguageServerJsonRpcTransport transport;
    transport.setMaximumBodySize(1 << 16);
    transport.setMaximumHeaderLineSize(256);
    transport.setDataHandler([&peer](const VByteArray &frame) { peer.receiveData(frame); });
    transport.setDiagnosticHandler([](VJsonRpcTransport::DiagnosticLevel, const VString &) {});

    VList<VJsonRpcProtocol::ResponseHandler> deferred;
    VJsonRpcProtocol protocol;
    protocol.setTransport(&transport);
    protocol.setDefaultMessageHandler(new Handler(&deferred));
    protocol.setMessageHandler(VString::fromLatin1("none"), nullptr);
    protocol.sendRequest(VJsonRpcProtocol::Request{1, VString::fromLatin1("m")},
                         [](const VJsonRpcProtocol::Response &) {});

    VHttpMessageStreamParser skipping({}, {}, {}, VHttpMessageStreamParser::SkipBody);
    skipping.setMaximumHeaderLineSize(16);
    for (vsizetype at = 0; at < bytes.size(); at += step) {
        const VByteArray chunk = bytes.mid(at, step);
        transport.receiveData(chunk);
        skipping.receiveData(chunk);
    }
    for (const auto &responder : deferred)
        responder(VJsonRpcProtocol::MessageHandler::result(VJsonValue(VJsonValue::Null)));
    skipping.receiveEof();
    return 0;
}
