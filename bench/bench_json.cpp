// JSON throughput on language-server traffic: a "didOpen" notification that
// carries a ~1 MB document, and a stream of many small requests. Each case
// reports bytes per second; the large-document cases also report their time
// relative to a baseline measured in the same run: converting the same bytes
// between UTF-8 and UTF-16 once (what any reader or writer of the text must
// do at least), as the counter "xBaseline".

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vstring.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

// About `bytes` of Zel-like source text: ASCII code with quotes, tabs,
// backslashes and line feeds, and some non-ASCII text in strings.
VString documentText(size_t bytes)
{
    // The loop tests the size only before each block, so the text overshoots `bytes` by at most
    // one block. At 1 MB a block is about 142 bytes (130 plus three copies of a four-digit n),
    // which the spare 200 covers without a reallocation.
    std::string s;
    s.reserve(bytes + 200);
    int n = 0;
    while (s.size() < bytes) {
        s += "Item {\n\tid: item" + std::to_string(n) + "\n";
        // The escapes spell an e with acute accent (two UTF-8 bytes) and a euro sign (three). Each
        // becomes a single UTF-16 unit, so the returned string has fewer units than `s` has bytes.
        s += "\tproperty string label: \"Caf\xc3\xa9 \xe2\x82\xac" + std::to_string(n) + "\"\n";
        s += "\twidth: parent.width / 2 + " + std::to_string(n % 97) + "\n";
        // After C++ unescaping the text holds two backslashes in a row, and JSON escaping doubles
        // them again to four.
        s += "\tonClicked: console.log(\"path C:\\\\tmp\\\\x\", " + std::to_string(n) + ")\n}\n";
        ++n;
    }
    return VString::fromUtf8(s.data(), vsizetype(s.size()));
}

// Assembled from the inside out: the text goes into `textDocument`, that into `params`, and that
// into the message. Each object is complete before it is inserted into the next.
VByteArray didOpen(const VString &text)
{
    VJsonObject doc;
    doc.insert(VString("uri"), VString("file:///home/user/project/Main.zel"));
    doc.insert(VString("languageId"), VString("zel"));
    doc.insert(VString("version"), 1);
    doc.insert(VString("text"), text);
    VJsonObject params;
    params.insert(VString("textDocument"), doc);
    VJsonObject message;
    message.insert(VString("jsonrpc"), VString("2.0"));
    message.insert(VString("method"), VString("textDocument/didOpen"));
    message.insert(VString("params"), params);
    return VJsonDocument(message).toJson(VJsonDocument::Compact);
}

// Requests as an editor sends them while the user types.
std::vector<VByteArray> smallRequests(int count)
{
    static const char *const methods[] = {"textDocument/hover", "textDocument/completion",
                                          "textDocument/definition",
                                          "textDocument/documentHighlight"};
    std::vector<VByteArray> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const std::string s =
            "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(i) + ",\"method\":\"" + methods[i % 4] +
            "\",\"params\":{\"textDocument\":{\"uri\":\"file:///home/user/project/Main.zel\"},"
            "\"position\":{\"line\":" +
            std::to_string(i % 5000) + ",\"character\":" + std::to_string(i % 80) +
            "},\"context\":{\"triggerKind\":1}}}";
        out.emplace_back(s.data(), vsizetype(s.size()));
    }
    return out;
}

// CPU time of this thread, so that a busy machine disturbs the ratios less.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Mean CPU seconds of one call of `f`. `calls` must be positive because it is the divisor, and `f`
// has to keep its own result from being optimized away.
template<class F> double secondsPerCall(F &&f, int calls)
{
    const double start = cpuSeconds();
    for (int i = 0; i < calls; ++i)
        f();
    return (cpuSeconds() - start) / calls;
}

// Built on the first call and shared afterwards, so callers fetch it before they start a clock.
const VString &bigText()
{
    static const VString text = documentText(1 << 20);
    return text;
}

const VByteArray &bigMessage()
{
    static const VByteArray message = didOpen(bigText());
    return message;
}

// The ratio is CPU time per iteration divided by CPU time per plain conversion: 2 s over 100
// iterations is 20 ms, and with a 4 ms baseline the counter shows 5.
void BM_ParseDidOpen1MB(benchmark::State &state)
{
    const VByteArray &message = bigMessage();
    // Encoded ahead of the baseline, so that the lambda times only the decoding.
    const VByteArray utf8 = bigText().toUtf8();
    const double baseline =
        secondsPerCall([&] { benchmark::DoNotOptimize(VString::fromUtf8(utf8)); }, 20);
    // Read after the baseline has run, since anything between this line and the loop would be
    // charged to the parser.
    const double start = cpuSeconds();
    for (auto _ : state) {
        VJsonDocument doc = VJsonDocument::fromJson(message);
        benchmark::DoNotOptimize(doc);
    }
    const double elapsed = cpuSeconds() - start;
    state.SetBytesProcessed(int64_t(state.iterations()) * message.size());
    state.counters["xBaseline"] = elapsed / double(state.iterations()) / baseline;
}
BENCHMARK(BM_ParseDidOpen1MB)->Unit(benchmark::kMillisecond);

// The reverse direction: the document is parsed once outside the loop, and the baseline is
// encoding instead of decoding.
void BM_WriteDidOpen1MB(benchmark::State &state)
{
    const VByteArray &message = bigMessage();
    const VJsonDocument doc = VJsonDocument::fromJson(message);
    // `bigMessage()` above has already built `bigText()`, so generating the text does not leak
    // into this baseline.
    const double baseline =
        secondsPerCall([&] { benchmark::DoNotOptimize(bigText().toUtf8()); }, 20);
    const double start = cpuSeconds();
    for (auto _ : state) {
        VByteArray out = doc.toJson(VJsonDocument::Compact);
        benchmark::DoNotOptimize(out);
    }
    const double elapsed = cpuSeconds() - start;
    state.SetBytesProcessed(int64_t(state.iterations()) * message.size());
    state.counters["xBaseline"] = elapsed / double(state.iterations()) / baseline;
}
BENCHMARK(BM_WriteDidOpen1MB)->Unit(benchmark::kMillisecond);

// One iteration parses the whole batch, so the reported time is for 1000 requests, while the item
// rate counts single requests.
void BM_ParseSmallRequests(benchmark::State &state)
{
    const std::vector<VByteArray> requests = smallRequests(1000);
    int64_t bytes = 0;
    for (const VByteArray &r : requests)
        bytes += r.size();
    for (auto _ : state) {
        for (const VByteArray &r : requests) {
            VJsonDocument doc = VJsonDocument::fromJson(r);
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(requests.size()));
}
BENCHMARK(BM_ParseSmallRequests)->Unit(benchmark::kMicrosecond);

void BM_WriteSmallRequests(benchmark::State &state)
{
    const std::vector<VByteArray> requests = smallRequests(1000);
    std::vector<VJsonDocument> docs;
    // Counts the bytes of the request texts the documents were parsed from; the output sizes are
    // not added up.
    int64_t bytes = 0;
    for (const VByteArray &r : requests) {
        docs.push_back(VJsonDocument::fromJson(r));
        bytes += r.size();
    }
    for (auto _ : state) {
        for (const VJsonDocument &d : docs) {
            VByteArray out = d.toJson(VJsonDocument::Compact);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(docs.size()));
}
BENCHMARK(BM_WriteSmallRequests)->Unit(benchmark::kMicrosecond);

// Reading the members of a parsed request, as the protocol dispatcher does.
void BM_ReadRequestMembers(benchmark::State &state)
{
    const std::vector<VByteArray> requests = smallRequests(1000);
    std::vector<VJsonObject> objects;
    // Parsing happens here, outside the timed loop, which leaves only member access to be
    // measured.
    for (const VByteArray &r : requests)
        objects.push_back(VJsonDocument::fromJson(r).object());
    for (auto _ : state) {
        int64_t sum = 0;
        for (const VJsonObject &o : objects) {
            sum += o.value(VLatin1StringView("id")).toInt();
            sum += o.value(VLatin1StringView("method")).toString().size();
            // Three nested lookups, `params`, then `position`, then `line`, against one for each
            // of the other two members.
            sum += o.value(VLatin1StringView(
                "params"))[VLatin1StringView("position")][VLatin1StringView("line")]
                       .toInt();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(objects.size()));
}
BENCHMARK(BM_ReadRequestMembers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
