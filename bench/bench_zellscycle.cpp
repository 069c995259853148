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

#include <benchmark/benchmark.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::string programsDir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/'));
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

// How a zells process logs: as started, every debug line off, or the
// protocol categories' debug lines on (the server's then write each change's
// whole text).
enum class Logging { AsStarted, DebugOff, ProtocolDebugOn };

// One zells process with its standard input and output on pipes; standard
// error goes nowhere.
class Server
{
public:
    explicit Server(Logging logging = Logging::AsStarted)
    {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const char *named = std::getenv("ZELLS");
        const std::string program = named ? named : programsDir() + "/zells";
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        std::vector<char *> environment;
        // The row's rules replace the ones this process was given.
        for (char **entry = environ; *entry; ++entry) {
            if (logging == Logging::AsStarted ||
                std::string(*entry).rfind("VYR_LOGGING_RULES=", 0) != 0)
                environment.push_back(*entry);
        }
        std::string rules = "VYR_LOGGING_RULES=";
        if (logging == Logging::DebugOff)
            rules += "*.debug=false";
        else if (logging == Logging::ProtocolDebugOn)
            rules += "vyr.languageserver.server.debug=true;vyr.languageserver.protocol.debug=true;"
                     "vyr.jsonrpc.debug=true";
        if (logging != Logging::AsStarted)
            environment.push_back(rules.data());
        environment.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environment.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Server()
    {
        if (m_in >= 0)
            ::close(m_in);
        if (m_out >= 0)
            ::close(m_out);
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    bool started() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    bool send(const std::string &body)
    {
        const std::string frame =
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        size_t written = 0;
        while (written < frame.size()) {
            const ssize_t n = ::write(m_in, frame.data() + written, frame.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            written += size_t(n);
        }
        return true;
    }

    // Reads frames until the answer to request `id`.
    bool awaitAnswer(int id)
    {
        return awaitFrame([id](const std::string &body) {
            return body.find("\"method\":") == std::string::npos && hasMember(body, "id", id);
        });
    }

    // Reads frames until the diagnostics of document version `version`.
    bool awaitDiagnostics(int version)
    {
        return awaitFrame([version](const std::string &body) {
            return body.find("\"method\":\"textDocument/publishDiagnostics\"") !=
                       std::string::npos &&
                   hasMember(body, "version", version);
        });
    }

    bool waitEnded()
    {
        int status = 0;
        m_ended = ::waitpid(m_pid, &status, 0) == m_pid;
        return m_ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    static bool hasMember(const std::string &body, const std::string &name, int value)
    {
        const std::string key = "\"" + name + "\":" + std::to_string(value);
        return body.find(key + ",") != std::string::npos ||
               body.find(key + "}") != std::string::npos;
    }

    // Reads frames until one satisfies `wanted`; false when the output ends
    // or nothing comes for 60 s.
    template<class Wanted> bool awaitFrame(Wanted wanted)
    {
        for (;;) {
            std::string body;
            while (takeFrame(&body)) {
                if (wanted(body))
                    return true;
            }
            pollfd fd{m_out, POLLIN, 0};
            if (::poll(&fd, 1, 60000) <= 0)
                return false;
            char chunk[65536];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, size_t(n));
        }
    }

    bool takeFrame(std::string *body)
    {
        const size_t headerEnd = m_buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            return false;
        const size_t at = m_buffer.find("Content-Length:");
        if (at == std::string::npos || at > headerEnd)
            return false;
        const size_t length = std::strtoul(m_buffer.c_str() + at + 15, nullptr, 10);
        if (m_buffer.size() < headerEnd + 4 + length)
            return false;
        *body = m_buffer.substr(headerEnd + 4, length);
        m_buffer.erase(0, headerEnd + 4 + length);
        return true;
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ended = false;
    std::string m_buffer;
};

const char initializeRequest[] =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})";
const char initializedNotification[] = R"({"jsonrpc":"2.0","method":"initialized","params":{}})";
const char shutdownRequest[] = R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})";
const char exitNotification[] = R"({"jsonrpc":"2.0","method":"exit"})";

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

// Starts and initializes `server` and opens `text` as version 1 of `uri`.
bool openDocument(Server &server, const std::string &uri, const std::string &text)
{
    return server.started() && server.send(initializeRequest) && server.awaitAnswer(1) &&
           server.send(initializedNotification) &&
           server.send(
               R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
               uri + R"(","languageId":"zel","version":1,"text":)" + jsonString(text) + "}}}");
}

void shutDown(Server &server)
{
    server.send(shutdownRequest);
    server.awaitAnswer(2);
    server.send(exitNotification);
    server.waitEnded();
}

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
        const std::string change =
            R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
            uri + R"(","version":)" + std::to_string(version) +
            R"(},"contentChanges":[{"range":{"start":{"line":7,"character":15},"end":{"line":7,"character":16}},"text":")" +
            (version % 2 ? "0" : "1") + R"("}]}})";
        if (!server.send(change) || !server.awaitDiagnostics(version)) {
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
    for (auto _ : state) {
        state.PauseTiming();
        char folderTemplate[] = "/tmp/bench_zellsfolder_XXXXXX";
        if (!::mkdtemp(folderTemplate)) {
            state.SkipWithError("no temporary folder");
            return;
        }
        const std::string folder = folderTemplate;
        std::string text = BenchDocuments::generateDocument(5000).toStdString();
        const std::string generatedImport = "import Vyr.Controls 2.15";
        text.replace(text.find(generatedImport), generatedImport.size(), "import VyrBrisk");
        std::vector<std::string> uris;
        for (int i = 0; i < documents; ++i) {
            const std::string path = folder + "/Doc" + std::to_string(i) + ".zel";
            FILE *file = std::fopen(path.c_str(), "w");
            if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
                if (file)
                    std::fclose(file);
                state.SkipWithError("cannot write the folder's documents");
                return;
            }
            std::fclose(file);
            uris.push_back("file://" + path);
        }
        Server server;
        bool opened = openDocument(server, uris[0], text) && server.awaitDiagnostics(1);
        for (int i = 1; opened && i < documents; ++i) {
            opened =
                server.send(
                    R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
                    uris[size_t(i)] + R"(","languageId":"zel","version":1,"text":)" +
                    jsonString(text) + "}}}") &&
                server.awaitDiagnostics(1);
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
        for (int i = 0; i < documents; ++i)
            std::remove((folder + "/Doc" + std::to_string(i) + ".zel").c_str());
        ::rmdir(folder.c_str());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ZellsFirstCompletionInFolder)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
