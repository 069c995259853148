// The zells program on documents whose size makes a quadratic step show, as
// an editor sees it:
//  - a document of 10,000 methods, each reading a name found nowhere (about
//    30,000 lines): the open to its first diagnostics, and a one-character
//    edit to the diagnostics of its version (each finding looks for the
//    nearest visible name among every method's);
//  - references and rename of a root property read on each of the 100,000
//    lines of a document;
//  - definition and completion at the end of a 3,000-part member chain
//    ("root.parent. ... .parent.width").
// Each answer is checked for what it must hold. bench/zellsscale-peer.mjs
// measures the same requests of the JavaScript peer on the same code.

#include "zellsbenchserver.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

namespace {

using namespace ZellsBench;

std::string documentUri(const char *name)
{
    return "file:///tmp/bench_zellsscale_" + std::to_string(::getpid()) + "_" + name + ".zel";
}

// 10,000 methods of the root, each reading a name declared nowhere; line 3
// holds "        return unknown0 + 1".
std::string unknownNamesDocument()
{
    std::string out = "import VyrBrisk\nItem {\n";
    for (int i = 0; i < 10000; ++i) {
        const std::string s = std::to_string(i);
        out += "    function method" + s + "() {\n        return unknown" + s + " + 1\n    }\n";
    }
    return out + "}\n";
}

constexpr int usageLines = 100000;

// A root property declared on line 3 ("    property int value: 0") and read
// through the root's id on each line of a function's body.
std::string usagesDocument()
{
    std::string out = "import VyrBrisk\nItem {\n    id: root\n    property int value: 0\n"
                      "    function total() {\n        let s = 0\n";
    out.reserve(out.size() + std::size_t(usageLines) * 24 + 64);
    for (int i = 0; i < usageLines; ++i)
        out += "        s += root.value\n";
    return out + "        return s\n    }\n}\n";
}

constexpr int chainParts = 3000;

// Line 3: "    width: root.parent ... .parent.width", the root and 2,999
// members.
std::string chainLine()
{
    std::string line = "    width: root";
    for (int i = 2; i < chainParts; ++i)
        line += ".parent";
    return line + ".width";
}

std::string chainDocument()
{
    return "import VyrBrisk\nItem {\n    id: root\n" + chainLine() + "\n}\n";
}

std::string position(int line, std::size_t character)
{
    return R"("position":{"line":)" + std::to_string(line) + R"(,"character":)" +
           std::to_string(character) + "}";
}

std::string request(int id, const std::string &method, const std::string &uri,
                    const std::string &rest)
{
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method +
           R"(","params":{"textDocument":{"uri":")" + uri + R"("},)" + rest + "}}";
}

std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The open of the document to its first diagnostics, a new server each time.
void BM_ZellsScaleLintOpen(benchmark::State &state)
{
    const std::string text = unknownNamesDocument();
    for (auto _ : state) {
        Server server;
        if (!openDocument(server, documentUri("lint"), text) || !server.awaitDiagnostics(1)) {
            state.SkipWithError("no diagnostics for the opened document");
            return;
        }
        state.PauseTiming();
        // Every method's read is reported.
        if (occurrences(server.lastFrame(), "Unqualified access") != 10000) {
            state.SkipWithError("not every name found nowhere was reported");
            return;
        }
        shutDown(server);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZellsScaleLintOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A one-character change ("unknown0" -> "unknown1" -> ...) to the
// diagnostics of its version.
void BM_ZellsScaleLintEdit(benchmark::State &state)
{
    Server server;
    const std::string uri = documentUri("edit");
    if (!openDocument(server, uri, unknownNamesDocument()) || !server.awaitDiagnostics(1)) {
        state.SkipWithError("no diagnostics for the opened document");
        return;
    }
    int version = 1;
    for (auto _ : state) {
        ++version;
        if (!oneCharacterEdit(server, uri, version, 3, 22, version % 2 ? "0" : "1") ||
            !server.awaitDiagnostics(version)) {
            state.SkipWithError("no diagnostics for a change");
            return;
        }
    }
    shutDown(server);
}
BENCHMARK(BM_ZellsScaleLintEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Requests made by `make` (given the id) on `text`, opened and linted first;
// `check` tells whether an answer holds what it must.
template<class Make, class Check>
void requests(benchmark::State &state, const char *name, const std::string &text, Make make,
              Check check)
{
    Server server;
    const std::string uri = documentUri(name);
    if (!openDocument(server, uri, text) || !server.awaitDiagnostics(1)) {
        state.SkipWithError("no diagnostics for the opened document");
        return;
    }
    int id = 10;
    for (auto _ : state) {
        ++id;
        if (!server.send(make(uri, id)) || !server.awaitAnswer(id)) {
            state.SkipWithError("no answer");
            return;
        }
        state.PauseTiming();
        const bool holds = check(server.lastFrame());
        state.ResumeTiming();
        if (!holds) {
            state.SkipWithError("the answer lacks what it must hold");
            return;
        }
    }
    shutDown(server);
}

void BM_ZellsScaleReferences(benchmark::State &state)
{
    requests(
        state, "references", usagesDocument(),
        [](const std::string &uri, int id) {
            return request(id, "textDocument/references", uri,
                           position(3, 17) + R"(,"context":{"includeDeclaration":true})");
        },
        [](const std::string &answer) {
            return occurrences(answer, "\"range\"") == std::size_t(usageLines) + 1;
        });
}
BENCHMARK(BM_ZellsScaleReferences)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ZellsScaleRename(benchmark::State &state)
{
    requests(
        state, "rename", usagesDocument(),
        [](const std::string &uri, int id) {
            return request(id, "textDocument/rename", uri,
                           position(3, 17) + R"(,"newName":"amount")");
        },
        [](const std::string &answer) {
            return occurrences(answer, "\"newText\":\"amount\"") == std::size_t(usageLines) + 1;
        });
}
BENCHMARK(BM_ZellsScaleRename)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Definition of the chain's last member: the declaration of Item's
// "width", which lies in no open document (an answer of any shape counts).
void BM_ZellsScaleChainDefinition(benchmark::State &state)
{
    const std::size_t end = chainLine().size();
    requests(
        state, "definition", chainDocument(),
        [end](const std::string &uri, int id) {
            return request(id, "textDocument/definition", uri, position(3, end - 1));
        },
        [](const std::string &answer) { return answer.find("\"result\"") != std::string::npos; });
}
BENCHMARK(BM_ZellsScaleChainDefinition)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// Completion at the end of the chain's last member: the members of what the
// chain before it is, Item's "width" among them.
void BM_ZellsScaleChainCompletion(benchmark::State &state)
{
    const std::size_t end = chainLine().size();
    requests(
        state, "completion", chainDocument(),
        [end](const std::string &uri, int id) {
            return request(id, "textDocument/completion", uri, position(3, end));
        },
        [](const std::string &answer) {
            return answer.find("\"label\":\"width\"") != std::string::npos;
        });
}
BENCHMARK(BM_ZellsScaleChainCompletion)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

BENCHMARK_MAIN();
