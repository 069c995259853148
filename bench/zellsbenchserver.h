#pragma once

// A zells process for the benchmarks, as an editor starts it: its standard
// input and output on pipes, standard error nowhere; frames written whole,
// frames read until the one a benchmark waits for. The zells program of the
// same build is started, or the one named by "ZELLS".

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace ZellsBench {

inline std::string programsDir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/'));
}

inline std::string jsonString(const std::string &text)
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

    // The body of the frame the last await returned for.
    const std::string &lastFrame() const { return m_lastFrame; }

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
                if (wanted(body)) {
                    m_lastFrame = std::move(body);
                    return true;
                }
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
    std::string m_lastFrame;
};

inline const char initializeRequest[] =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})";
inline const char initializedNotification[] =
    R"({"jsonrpc":"2.0","method":"initialized","params":{}})";
inline const char shutdownRequest[] = R"({"jsonrpc":"2.0","id":2,"method":"shutdown"})";
inline const char exitNotification[] = R"({"jsonrpc":"2.0","method":"exit"})";

// Opens `text` as version 1 of `uri` in the running `server`.
inline bool didOpen(Server &server, const std::string &uri, const std::string &text)
{
    return server.send(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
        uri + R"(","languageId":"zel","version":1,"text":)" + jsonString(text) + "}}}");
}

// Starts and initializes `server` and opens `text` as version 1 of `uri`.
inline bool openDocument(Server &server, const std::string &uri, const std::string &text)
{
    return server.started() && server.send(initializeRequest) && server.awaitAnswer(1) &&
           server.send(initializedNotification) && didOpen(server, uri, text);
}

inline void shutDown(Server &server)
{
    server.send(shutdownRequest);
    server.awaitAnswer(2);
    server.send(exitNotification);
    server.waitEnded();
}

// Replaces the character at `line`, `character` by `text`.
inline bool oneCharacterEdit(Server &server, const std::string &uri, int version, int line,
                             int character, const std::string &text)
{
    const std::string at = R"({"line":)" + std::to_string(line) + R"(,"character":)";
    return server.send(
        R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
        uri + R"(","version":)" + std::to_string(version) +
        R"(},"contentChanges":[{"range":{"start":)" + at + std::to_string(character) +
        "},\"end\":" + at + std::to_string(character + 1) + R"(}},"text":")" + text + R"("}]}})");
}

} // namespace ZellsBench
