// The runtime zel as a child process: from its start to its port
// announcement, the round trip of a language change, and the reply with the
// translatable texts of a generated 10,000-line document.

#include "vyr/core/vbuffer.h"
#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vurl.h"
#include "vyr/network/vdatastream.h"
#include "vyr/zel/vzeldebugconnector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Starts the zel program found beside this benchmark as a child process and measures it from
// outside, through its standard output and a loopback TCP connection. A Runtime owns one child: it
// is spawned on a document written under /tmp, the port is read from its output, the socket is
// opened on that port, and length-prefixed frames then go back and forth. The calls must keep that
// order, as each step needs the descriptor or port of the one before. The start benchmark ends at
// the port, while the other two share requestLoop, which keeps a single session for its whole
// loop.
extern char **environ;

namespace {

std::string programsDir()
{
    char path[4096];
    // readlink writes no terminating zero, so the string takes its length from the result; on
    // failure it stays empty.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self(path, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/'));
}

// The import, the opening and the closing line leave lines - 3 properties: 20 lines hold p2 to
// p18, 17 texts. The process id in the path keeps parallel runs apart, and the caller removes the
// file.
std::string writeDocument(const std::string &name, int lines)
{
    const std::string path = "/tmp/bench_zelruntime_" + std::to_string(::getpid()) + name;
    std::ofstream out(path);
    out << "import Vyr.Brisk\nItem {\n";
    for (int i = 2; i < lines - 1; ++i)
        out << "    property string p" << i << ": vsTr(\"Text number " << i << "\")\n";
    out << "}\n";
    return path;
}

// The runtime on one document, its standard output on a pipe.
class Runtime
{
public:
    Runtime(const std::string &document, int firstPort)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string program = programsDir() + "/zel";
        // For 42000 this reads "port:42000,42099,block,...": a range, so the port in use is known
        // only from the announcement.
        const std::string debugger = "-zeljsdebugger=port:" + std::to_string(firstPort) + "," +
                                     std::to_string(firstPort + 99) +
                                     ",block,services:DebugTranslation";
        char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(debugger.c_str()),
                        const_cast<char *>(document.c_str()), nullptr};
        // The -1 makes the destructor skip its kill, which with that pid would signal every
        // process it may reach.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // With the parent's write end closed, a child that exits without a newline ends the read
        // in waitForPort instead of leaving it blocked.
        m_out = fds[0];
    }
    ~Runtime()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_out >= 0)
            ::close(m_out);
        // Waiting after the kill reaps the child, so it is gone before the next iteration starts
        // its own on the same ports.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    // Reads the announcement; the port, or 0.
    int waitForPort()
    {
        // Only the first line counts: other text there, or an end of output before any, gives 0.
        std::string line;
        char c;
        while (::read(m_out, &c, 1) == 1 && c != '\n')
            line += c;
        const std::string prefix = "ZEL Debugger: Waiting for connection on port ";
        return line.rfind(prefix, 0) == 0 ? std::stoi(line.substr(prefix.size())) : 0;
    }

    bool connectAndGreet(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(vuint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            return false;
        VBuffer hello;
        hello.open(VIODevice::WriteOnly);
        VDataStream out(&hello);
        out.setVersion(12);
        // The greeting itself is written in stream version 12, but the 23 it carries is the
        // version request() writes with.
        out << VString("VDeclarativeDebugServer") << vint32(0) << vint32(1)
            << VStringList{VString("DebugTranslation")} << vint32(23) << true;
        sendFrame(hello.data());
        // The answer to the greeting is taken off the socket unexamined, or the first readFrame
        // after a request would return it instead.
        VByteArray reply;
        return readFrame(&reply);
    }

    // The length is little-endian and counts its own four bytes: a payload of 300 gives 304, sent
    // as 48, 1, 0, 0. MSG_NOSIGNAL keeps a closed connection from ending the benchmark with
    // SIGPIPE.
    void sendFrame(const VByteArray &payload)
    {
        const vuint32 size = vuint32(payload.size() + 4);
        const char header[4] = {char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
        VByteArray bytes(header, 4);
        bytes.append(payload);
        ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    }

    bool readFrame(VByteArray *payload)
    {
        unsigned char header[4];
        if (!readExactly(reinterpret_cast<char *>(header), 4))
            return false;
        // The bytes are unsigned so that values from 128 up are not sign-extended into the higher
        // ones.
        const vuint32 size = vuint32(header[0]) | vuint32(header[1]) << 8 |
                             vuint32(header[2]) << 16 | vuint32(header[3]) << 24;
        *payload = VByteArray(vsizetype(size - 4), '\0');
        return readExactly(payload->data(), size - 4);
    }

    void request(const VByteArray &message)
    {
        VBuffer buffer;
        buffer.open(VIODevice::WriteOnly);
        VDataStream out(&buffer);
        out.setVersion(23);
        // The message goes in as one byte array behind the service name, so it keeps the stream
        // version it was written with.
        out << VString("DebugTranslation") << message;
        sendFrame(buffer.data());
    }

private:
    bool readExactly(char *data, size_t size)
    {
        while (size > 0) {
            // recv may return part of a frame, hence the loop; 0 (closed) and negative (error)
            // both fail.
            const ssize_t n = ::recv(m_fd, data, size, 0);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_fd = -1;
};

const int benchFirstPort = 42000;

VByteArray translationMessage(vint32 code, bool withLanguage = false)
{
    VBuffer buffer;
    buffer.open(VIODevice::WriteOnly);
    VDataStream out(&buffer);
    out.setVersion(VZelDebugConnector::s_dataStreamVersion);
    out << code;
    if (withLanguage)
        out << VUrl(VString("file:///tmp/")) << VString("ru");
    return buffer.data();
}

// Sends one translation request per iteration to a runtime on a document of
// `lines` lines and reads its reply; the size of the last reply.
vsizetype requestLoop(benchmark::State &state, int lines, const VByteArray &message)
{
    const std::string document = writeDocument(std::to_string(lines) + ".zel", lines);
    Runtime runtime(document, benchFirstPort);
    VByteArray reply;
    if (!runtime.connectAndGreet(runtime.waitForPort())) {
        state.SkipWithError("no debug session");
    } else {
        // Start, connection and greeting lie before the loop and are not timed; each request waits
        // for its reply, so a single one is ever pending.
        for (auto _ : state) {
            runtime.request(message);
            if (!runtime.readFrame(&reply)) {
                state.SkipWithError("no reply");
                break;
            }
        }
    }
    ::unlink(document.c_str());
    return reply.size();
}

void BM_StartToAnnouncement(benchmark::State &state)
{
    const std::string document = writeDocument("small.zel", 20);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Runtime runtime(document, benchFirstPort);
        const int port = runtime.waitForPort();
        const auto end = std::chrono::steady_clock::now();
        if (port == 0) {
            state.SkipWithError("no announcement");
            break;
        }
        times.push_back(std::chrono::duration<double>(end - start).count());
        // Manual time covers the spawn up to the announcement; the kill and wait in Runtime's
        // destructor are left out.
        state.SetIterationTime(times.back());
    }
    ::unlink(document.c_str());
    // The target is a median: a few starts delayed by a busy machine move the
    // mean, not the typical start.
    if (!times.empty()) {
        // A partial sort is enough for one rank: of 50 times, index 25 is the 26th smallest. They
        // are in seconds, hence the factor 1000.
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        state.counters["median_ms"] = times[times.size() / 2] * 1000.0;
    }
}
BENCHMARK(BM_StartToAnnouncement)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ChangeLanguageRoundTrip(benchmark::State &state)
{
    requestLoop(state, 20, translationMessage(1, true));
}
BENCHMARK(BM_ChangeLanguageRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_TextOccurrences10000Lines(benchmark::State &state)
{
    // The size is that of the last reply without its four length bytes.
    state.counters["reply_bytes"] = double(requestLoop(state, 10000, translationMessage(5)));
}
BENCHMARK(BM_TextOccurrences10000Lines)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
