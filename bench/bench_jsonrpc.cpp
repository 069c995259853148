// Throughput of the message framing and the JSON-RPC engine on a stream of
// framed messages cut at random byte boundaries: many small requests, a few
// "didOpen"-sized notifications of about 1 MB, and both mixed. Reported in
// bytes per second (MB/s) and messages per second. The JSON parse of the same
// bodies, without framing or dispatch, is the baseline of the engine runs.

#include "jsonrpc/vhttpmessagestreamparser.h"
#include "jsonrpc/vjsonrpcprotocol.h"
#include "jsonrpc/vlanguageserverjsonrpctransport.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsondocument.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

enum StreamKind { SmallRequests = 0, LargeNotifications = 1, Mixed = 2 };

VByteArray frame(const VByteArray &body)
{
    return "Content-Length: " + VByteArray::number(static_cast<long long>(body.size())) +
           "\r\n\r\n" + body;
}

VByteArray smallRequest(int id)
{
    return "{\"jsonrpc\":\"2.0\",\"id\":" + VByteArray::number(id) +
           ",\"method\":\"textDocument/hover\",\"params\":{\"textDocument\":{\"uri\":"
           "\"file:///home/user/project/src/Main.zel\"},\"position\":{\"line\":" +
           VByteArray::number(id % 500) + ",\"character\":17}}}";
}

// A notification carrying about 1 MB of document text, with the escapes a
// source file brings (line breaks, quotes).
VByteArray didOpen(int n)
{
    VByteArray text;
    text.reserve(1 << 20);
    const VByteArray line = "    property string label: \\\"item\\\" + index // comment\\n";
    while (text.size() < (1 << 20))
        text.append(line);
    return "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
           "{\"uri\":\"file:///home/user/project/src/Big" +
           VByteArray::number(n) + ".zel\",\"languageId\":\"zel\",\"version\":1,\"text\":\"" +
           text + "\"}}}";
}

struct Stream
{
    std::vector<VByteArray> bodies;
    std::vector<VByteArray> chunks;
    vint64 bytes = 0;
};

// The framed messages of `kind`, cut into chunks of 1 to `maxChunk` bytes.
const Stream &stream(int kind, int maxChunk)
{
    static std::vector<std::pair<std::pair<int, int>, Stream>> cache;
    for (const auto &entry : cache) {
        if (entry.first == std::pair(kind, maxChunk))
            return entry.second;
    }
    Stream s;
    if (kind == SmallRequests || kind == Mixed) {
        for (int i = 0; i < 20000; ++i)
            s.bodies.push_back(smallRequest(i));
    }
    if (kind == LargeNotifications || kind == Mixed) {
        for (int i = 0; i < 4; ++i)
            s.bodies.insert(s.bodies.begin() + vsizetype(s.bodies.size() / 2), didOpen(i));
    }
    VByteArray all;
    for (const VByteArray &body : s.bodies)
        all.append(frame(body));
    s.bytes = all.size();
    std::mt19937 random(42);
    std::uniform_int_distribution<int> size(1, maxChunk);
    for (vsizetype at = 0; at < all.size();) {
        const vsizetype n = std::min<vsizetype>(size(random), all.size() - at);
        s.chunks.push_back(all.mid(at, n));
        at += n;
    }
    cache.emplace_back(std::pair(kind, maxChunk), std::move(s));
    return cache.back().second;
}

void setCounters(benchmark::State &state, const Stream &s)
{
    state.SetBytesProcessed(state.iterations() * s.bytes);
    state.counters["msgs/s"] = benchmark::Counter(double(state.iterations()) * s.bodies.size(),
                                                  benchmark::Counter::kIsRate);
    state.counters["chunks"] = double(s.chunks.size());
}

void BM_StreamParser(benchmark::State &state)
{
    const Stream &s = stream(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        vint64 bodies = 0;
        VHttpMessageStreamParser parser(
            {}, [&bodies](const VByteArray &body) { bodies += body.size(); }, {});
        for (const VByteArray &chunk : s.chunks)
            parser.receiveData(chunk);
        benchmark::DoNotOptimize(bodies);
    }
    setCounters(state, s);
}

class AnswerHandler : public VJsonRpcProtocol::MessageHandler
{
public:
    void handleRequest(const VJsonRpcProtocol::Request &request,
                       const ResponseHandler &responder) override
    {
        responder(result(request.params[VLatin1StringView("position")]));
    }
    void handleNotification(const VJsonRpcProtocol::Notification &notification) override
    {
        benchmark::DoNotOptimize(notification.params);
    }
};

void BM_TransportAndEngine(benchmark::State &state)
{
    const Stream &s = stream(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        vint64 written = 0;
        VLanguageServerJsonRpcTransport transport;
        transport.setDataHandler([&written](const VByteArray &data) { written += data.size(); });
        VJsonRpcProtocol protocol;
        protocol.setTransport(&transport);
        protocol.setMessageHandler(VString::fromLatin1("textDocument/hover"), new AnswerHandler);
        protocol.setMessageHandler(VString::fromLatin1("textDocument/didOpen"), new AnswerHandler);
        for (const VByteArray &chunk : s.chunks)
            transport.receiveData(chunk);
        benchmark::DoNotOptimize(written);
    }
    setCounters(state, s);
}

// Baseline: only the JSON parse of the same bodies, already cut out.
void BM_JsonParseOnly(benchmark::State &state)
{
    const Stream &s = stream(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        for (const VByteArray &body : s.bodies) {
            const VJsonDocument document = VJsonDocument::fromJson(body);
            benchmark::DoNotOptimize(document);
        }
    }
    setCounters(state, s);
}

void streams(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"kind", "maxChunk"});
    for (int kind : {SmallRequests, LargeNotifications, Mixed})
        b->Args({kind, 4096});
    b->Args({LargeNotifications, 16}); // many tiny chunks: linear in their number
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_StreamParser)->Apply(streams);
BENCHMARK(BM_TransportAndEngine)->Apply(streams);
BENCHMARK(BM_JsonParseOnly)->Apply(streams);

BENCHMARK_MAIN();
