// Requests that must not wait, through the zells program as an editor sees
// it: a hover sent right after a one-character edit of a generated
// document of 10,000 methods that each read a name found nowhere (about
// 30,000 lines; its lint runs beside), hovers on a 10-line document while a
// 20,000-line document is parsed after a change (p50, p99 and max as
// counters), and the cancellation of a references request of a root
// property used on every line of a 100,000-line document (from the
// "$/cancelRequest" to its answer). bench/peer_requestwaits.mjs measures the
// same three on the JavaScript peer.

#include "benchdocuments.h"
#include "zellsbenchserver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ZellsBench;
using Clock = std::chrono::steady_clock;

std::string uriOf(const std::string &name)
{
    return "file:///tmp/bench_zellsrequests_" + std::to_string(::getpid()) + "_" + name + ".zel";
}

bool request(Server &server, int id, const std::string &method, const std::string &uri, int line,
             int character)
{
    return server.send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" +
                       method + R"(","params":{"textDocument":{"uri":")" + uri +
                       R"("},"position":{"line":)" + std::to_string(line) + R"(,"character":)" +
                       std::to_string(character) + R"(},"context":{"includeDeclaration":true}}})");
}

// Starts the server with `uri` open as `text` and waits for the answer to a
// hover on it (its first parse); the hover is request `*id`, one more than
// before. False, with the row skipped, when the server does not get there.
bool openAndParse(benchmark::State &state, Server &server, const std::string &uri,
                  const std::string &text, int line, int character, int *id)
{
    if (!openDocument(server, uri, text)) {
        state.SkipWithError("zells did not start");
        return false;
    }
    if (!request(server, ++*id, "textDocument/hover", uri, line, character) ||
        !server.awaitAnswer(*id)) {
        state.SkipWithError("no first answer");
        return false;
    }
    return true;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void setQuantiles(benchmark::State &state, std::vector<double> times)
{
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    const auto at = [&](double f) {
        return times[std::min(times.size() - 1, size_t(f * double(times.size())))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = times.back();
}

// 10,000 methods, each reading a name found nowhere: three lines each.
std::string methodsDocument(int methods)
{
    std::string text = "import VyrBrisk\nItem {\n    id: root\n";
    for (int i = 0; i < methods; ++i) {
        const std::string n = std::to_string(i);
        text += "    function m" + n + "() {\n        return missing" + n + " + 1\n    }\n";
    }
    return text + "}\n";
}

// A hover on the document, sent right after a one-character edit of it:
// answered once that version is parsed, whatever its lint still does.
void BM_ZellsHoverWithEdit(benchmark::State &state)
{
    Server server(Logging::DebugOff);
    const std::string uri = uriOf("methods");
    int id = 10;
    if (!openAndParse(state, server, uri, methodsDocument(10000), 3, 14, &id))
        return;
    int version = 1;
    std::vector<double> times;
    for (auto _ : state) {
        ++version;
        // Line 4 is "        return missing0 + 1": its "1" goes 1 -> 2 -> 1 ...
        const auto start = Clock::now();
        if (!oneCharacterEdit(server, uri, version, 4, 26, version % 2 ? "1" : "2") ||
            !request(server, ++id, "textDocument/hover", uri, 3 + 3 * (version % 100), 14) ||
            !server.awaitAnswer(id)) {
            state.SkipWithError("no answer");
            return;
        }
        times.push_back(millisecondsSince(start));
    }
    setQuantiles(state, times);
}
BENCHMARK(BM_ZellsHoverWithEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Twenty hovers, one after the other, on a 10-line document right after a
// one-character change of a 20,000-line document, while that one is parsed.
void BM_ZellsHoverWhileParsing(benchmark::State &state)
{
    Server server(Logging::DebugOff);
    const std::string small = uriOf("small");
    const std::string large = uriOf("large");
    const std::string smallText = "import VyrBrisk\nItem {\n    id: root\n    width: 100\n"
                                  "    height: width / 2\n    Rectangle {\n        id: inner\n"
                                  "        width: root.width\n    }\n}\n";
    // Both parsed.
    int id = 10;
    if (!openAndParse(state, server, large, BenchDocuments::generateDocument(20000).toStdString(),
                      6, 12, &id))
        return;
    if (!didOpen(server, small, smallText) ||
        !request(server, ++id, "textDocument/hover", small, 7, 20) || !server.awaitAnswer(id)) {
        state.SkipWithError("no answer on the small document");
        return;
    }
    int version = 1;
    std::vector<double> times;
    for (auto _ : state) {
        ++version;
        // Line 7 is "        id: rect0": its last character goes 0 -> 1 -> 0 ...
        if (!oneCharacterEdit(server, large, version, 7, 15, version % 2 ? "0" : "1")) {
            state.SkipWithError("no change");
            return;
        }
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            if (!request(server, ++id, "textDocument/hover", small, 7, 20) ||
                !server.awaitAnswer(id)) {
                state.SkipWithError("no answer");
                return;
            }
            times.push_back(millisecondsSince(start));
        }
        // The next change meets a server that parsed this one.
        state.PauseTiming();
        if (!request(server, ++id, "textDocument/hover", large, 6, 12) || !server.awaitAnswer(id))
            state.SkipWithError("no answer on the changed document");
        state.ResumeTiming();
    }
    setQuantiles(state, times);
}
BENCHMARK(BM_ZellsHoverWhileParsing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A references request of a root property used on every line of a
// 100,000-line document, cancelled 20 ms after it was sent: the time from
// the cancellation to the answer (-32800).
void BM_ZellsCancelReferences(benchmark::State &state)
{
    Server server(Logging::DebugOff);
    const std::string uri = uriOf("uses");
    std::string text = "import VyrBrisk\nItem {\n    id: root\n    property int p: 1\n";
    for (int i = 0; i < 100000; ++i)
        text += "    property int q" + std::to_string(i) + ": root.p + 1\n";
    text += "}\n";
    int id = 10;
    if (!openAndParse(state, server, uri, text, 3, 18, &id))
        return;
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        ++id;
        if (!request(server, id, "textDocument/references", uri, 3, 17)) {
            state.SkipWithError("no request");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
        const auto start = Clock::now();
        if (!server.send(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":)" +
                         std::to_string(id) + "}}") ||
            !server.awaitAnswer(id)) {
            state.SkipWithError("no answer");
            return;
        }
        times.push_back(millisecondsSince(start));
        if (server.lastFrame().find("-32800") == std::string::npos) {
            state.SkipWithError("answered without being cancelled");
            return;
        }
    }
    setQuantiles(state, times);
    // The requests cancelled may still run: the process is killed.
}
BENCHMARK(BM_ZellsCancelReferences)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
