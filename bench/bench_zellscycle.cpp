// The zells program as an editor starts it: a whole cycle (start,
// "initialize" answered, "shutdown", "exit", the process ended), a
// completion and a whole-document formatting round trip in a generated
// 10,000-line document, and a one-character change of that document (one
// incremental edit, a new version) to the "textDocument/publishDiagnostics"
// of that version, through the update task's parse and the lint; the first
// completion in a folder of 50 open documents. The zells program of the same
// build is started, or the one named by "ZELLS".

#include "benchdocuments.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"

#include "zellsbenchserver.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace ZellsBench;

void BM_ZellsCycle(benchmark::State &state)
{
    for (auto _ : state) {
        Server server;
        if (!server.started() || !server.send(initializeRequest) || !server.awaitAnswer(1) ||
            !server.send(initializedNotification) || !server.send(shutdownRequest) ||
            !server.awaitAnswer(2) || !server.send(exitNotification) || !server.waitEnded()) {
            state.SkipWithError("the zells cycle did not complete");
            return;
        }
    }
}
BENCHMARK(BM_ZellsCycle)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string documentUri()
{
    return "file:///tmp/bench_zellscycle_" + std::to_string(::getpid()) + ".zel";
}

// One request after another on the generated document, open in a server:
// `request` sends request `id` and says whether it was sent.
template<class Request> void roundTrips(benchmark::State &state, Request request)
{
    Server server;
    const std::string uri = documentUri();
    // With a module this build has, so that the document's types resolve.
    std::string text = BenchDocuments::generateDocument(10000).toStdString();
    const std::string generatedImport = "import Vyr.Controls 2.15";
    text.replace(text.find(generatedImport), generatedImport.size(), "import VyrBrisk");
    if (!openDocument(server, uri, text)) {
        state.SkipWithError("zells did not start");
        return;
    }
    int id = 10;
    const auto roundTrip = [&] {
        ++id;
        return request(server, uri, id) && server.awaitAnswer(id);
    };
    // The first request waits for the document's first parse.
    if (!roundTrip()) {
        state.SkipWithError("no answer to the first request");
        return;
    }
    for (auto _ : state) {
        if (!roundTrip()) {
            state.SkipWithError("no answer");
            return;
        }
    }
    shutDown(server);
}

// Completion right after "parent." in the middle of the document.
void BM_ZellsCompletion(benchmark::State &state)
{
    const int line = 11 + 17 * 294; // "        width: parent.width / 2 + 294"
    roundTrips(state, [line](Server &server, const std::string &uri, int id) {
        return server.send(
            R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
            R"(,"method":"textDocument/completion","params":{"textDocument":{"uri":")" + uri +
            R"("},"position":{"line":)" + std::to_string(line) + R"(,"character":22}}})");
    });
}
BENCHMARK(BM_ZellsCompletion)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole document formatted, the edit received.
void BM_ZellsFormatting(benchmark::State &state)
{
    roundTrips(state, [](Server &server, const std::string &uri, int id) {
        return server.send(
            R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
            R"(,"method":"textDocument/formatting","params":{"textDocument":{"uri":")" + uri +
            R"("},"options":{"tabSize":4,"insertSpaces":true}}})");
    });
}
BENCHMARK(BM_ZellsFormatting)->Unit(benchmark::kMillisecond)->UseRealTime();

// A one-character change to the diagnostics of its version, with the server
// as started, with its debug logging off and with the protocol categories'
// debug logging on. The first open and its diagnostics are left out of the
// timing. Changes follow each other at once, so each one also meets what the
// server still does for the one before (freeing the replaced snapshot); the
// `afterPause` row leaves the server half a second between changes, untimed,
// as a user's keystroke after a pause meets it.
void BM_ZellsOneCharacterChange(benchmark::State &state, Logging logging, int pauseMs = 0)
{
    Server server(logging);
    const std::string uri = documentUri();
    if (!openDocument(server, uri, BenchDocuments::generateDocument(10000).toStdString()) ||
        !server.awaitDiagnostics(1)) {
        state.SkipWithError("no diagnostics for the opened document");
        return;
    }
    // Line 7 is "        id: rect0": its last character goes 0 -> 1 -> 0 ...
    int version = 1;
    for (auto _ : state) {
        if (pauseMs > 0) {
            state.PauseTiming();
            usleep(useconds_t(pauseMs) * 1000);
            state.ResumeTiming();
        }
        ++version;
        if (!oneCharacterEdit(server, uri, version, 7, 15, version % 2 ? "0" : "1") ||
            !server.awaitDiagnostics(version)) {
            state.SkipWithError("no diagnostics for a change");
            return;
        }
    }
    shutDown(server);
}
BENCHMARK_CAPTURE(BM_ZellsOneCharacterChange, asStarted, Logging::AsStarted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ZellsOneCharacterChange, debugLogOff, Logging::DebugOff)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ZellsOneCharacterChange, protocolDebugLogOn, Logging::ProtocolDebugOn)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ZellsOneCharacterChange, afterPause, Logging::AsStarted, 500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The resident memory of process `pid` in KiB (VmRSS), or -1.
long residentKiB(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return -1;
    long kib = -1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kib = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return kib;
}

// The first completion inside a method of a document whose folder holds 50
// generated 5,000-line documents, all open (each opened as version 1, its
// diagnostics awaited): the types the document can name include every other
// document of the folder, each read already by its own newest parse. Timed:
// the completion request to its answer; "rssGrowthMiB" is what the server's
// resident memory grew by for the answer.
void BM_ZellsFirstCompletionInFolder(benchmark::State &state)
{
    constexpr int documents = 50;
    // Removed with everything in it when the row ends, skipped or not.
    const VTemporaryDir folderDir;
    if (!folderDir.isValid()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = folderDir.path().toStdString();
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = BenchDocuments::generateDocument(5000).toStdString();
        const std::string generatedImport = "import Vyr.Controls 2.15";
        text.replace(text.find(generatedImport), generatedImport.size(), "import VyrBrisk");
        std::vector<std::string> uris;
        for (int i = 0; i < documents; ++i) {
            const std::string path = folder + "/Doc" + std::to_string(i) + ".zel";
            if (!(std::ofstream(path, std::ios::binary) << text)) {
                state.SkipWithError("cannot write the folder's documents");
                return;
            }
            uris.push_back("file://" + path);
        }
        Server server;
        bool opened = openDocument(server, uris[0], text) && server.awaitDiagnostics(1);
        for (int i = 1; opened && i < documents; ++i) {
            opened = didOpen(server, uris[size_t(i)], text) && server.awaitDiagnostics(1);
        }
        if (!opened) {
            state.SkipWithError("the folder's documents were not all linted");
            return;
        }
        const long before = residentKiB(server.pid());
        // Line 16 is "            count0 = a + b;", inside the function
        // reset0: completion after "co".
        const std::string completion =
            R"({"jsonrpc":"2.0","id":11,"method":"textDocument/completion","params":{"textDocument":{"uri":")" +
            uris[0] + R"("},"position":{"line":16,"character":14}}})";
        state.ResumeTiming();
        const bool answered = server.send(completion) && server.awaitAnswer(11);
        state.PauseTiming();
        const long after = residentKiB(server.pid());
        if (!answered) {
            state.SkipWithError("no answer to the completion");
            return;
        }
        state.counters["rssGrowthMiB"] = double(after - before) / 1024.0;
        state.counters["rssMiB"] = double(after) / 1024.0;
        shutDown(server);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZellsFirstCompletionInFolder)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
