// A scripted stand-in for a program under debug. Each argument is one step:
//   out:TEXT    writes TEXT ("\n" in it is a line feed) and flushes
//   announce:TEXT
//               writes TEXT as out: does, then waits until killed (one
//               argument for a program that announces itself and stays)
//   hex:BYTES   writes raw bytes given in hexadecimal and flushes
//   sleep:MS    waits
//   env:NAME    writes the number of environment entries named NAME
//   args        writes the arguments it was given, one a line
//   exit:N      ends with code N
//   crash       ends by a signal
//   hang        waits until killed
//   serve:NAMES:MODE
//               plays a debug server on a free loopback port: announces the
//               port, takes one client, reads its hello and, unless MODE is
//               "silent", answers it offering NAMES (comma-separated). Then
//               "close" closes the connection, "echo" sends every service
//               message back (the message "empty" as zero bytes); either
//               way the program then waits until killed.
// Arguments that are no step (the debugger argument, a document) are skipped.

#include "vyr/core/vbuffer.h"
#include "vyr/core/vstringlist.h"
#include "vyr/network/vdatastream.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern char **environ;

namespace {

bool readExactly(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readFrame(int fd, VByteArray &payload)
{
    unsigned char header[4];
    if (!readExactly(fd, reinterpret_cast<char *>(header), 4))
        return false;
    const uint32_t size = uint32_t(header[0]) | uint32_t(header[1]) << 8 |
                          uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24;
    if (size < 4 || size > (1u << 20))
        return false;
    payload = VByteArray(Vyr::Uninitialized, vsizetype(size - 4));
    return readExactly(fd, payload.data(), size - 4);
}

void writeFrame(int fd, const VByteArray &payload)
{
    const uint32_t size = uint32_t(payload.size() + 4);
    const char header[4] = {char(size & 0xFF), char(size >> 8 & 0xFF), char(size >> 16 & 0xFF),
                            char(size >> 24 & 0xFF)};
    send(fd, header, 4, MSG_NOSIGNAL);
    send(fd, payload.constData(), size_t(payload.size()), MSG_NOSIGNAL);
}

[[noreturn]] void hang()
{
    for (;;)
        pause();
}

[[noreturn]] void serve(const std::string &spec)
{
    const size_t colon = spec.find(':');
    const std::string list = spec.substr(0, colon);
    const std::string mode = colon == std::string::npos ? "echo" : spec.substr(colon + 1);
    VStringList services;
    for (size_t start = 0; start < list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        services.append(VString::fromUtf8(list.substr(start, end - start)));
        start = end + 1;
    }
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) < 0 ||
        listen(listener, 1) < 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) < 0) {
        std::printf("ZEL Debugger: Unable to listen\n");
        std::exit(2);
    }
    std::printf("ZEL Debugger: Waiting for connection on port %d...\n", ntohs(address.sin_port));
    std::fflush(stdout);
    const int fd = accept(listener, nullptr, nullptr);
    VByteArray hello;
    if (fd < 0 || !readFrame(fd, hello) || mode == "silent")
        hang();
    VBuffer reply;
    reply.open(VIODevice::WriteOnly);
    VDataStream out(&reply);
    out << VString("VDeclarativeDebugClient") << vint32(0) << vint32(1) << services
        << VList<float>() << vint32(12);
    writeFrame(fd, reply.data());
    if (mode == "close") {
        close(fd);
        hang();
    }
    VByteArray packet;
    while (readFrame(fd, packet)) {
        VBuffer in;
        in.setData(packet);
        in.open(VIODevice::ReadOnly);
        VDataStream stream(&in);
        VString name;
        VByteArray message;
        stream >> name >> message;
        if (name == VString("VDeclarativeDebugServer"))
            continue;
        VBuffer answer;
        answer.open(VIODevice::WriteOnly);
        VDataStream back(&answer);
        back << name << (message == VByteArray("empty") ? VByteArray("") : message);
        writeFrame(fd, answer.data());
    }
    hang();
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const auto value = step.substr(step.find(':') + 1);
        const bool announce = step.rfind("announce:", 0) == 0;
        if (announce || step.rfind("out:", 0) == 0) {
            std::string text;
            for (size_t k = 0; k < value.size(); ++k) {
                if (value[k] == '\\' && k + 1 < value.size() && value[k + 1] == 'n') {
                    text += '\n';
                    ++k;
                } else {
                    text += value[k];
                }
            }
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            if (announce)
                hang();
        } else if (step.rfind("hex:", 0) == 0) {
            for (size_t k = 0; k + 1 < value.size(); k += 2) {
                const int byte = int(std::strtol(value.substr(k, 2).c_str(), nullptr, 16));
                std::fputc(byte, stdout);
            }
            std::fflush(stdout);
        } else if (step.rfind("sleep:", 0) == 0) {
            usleep(useconds_t(std::atoi(value.c_str())) * 1000);
        } else if (step.rfind("env:", 0) == 0) {
            int count = 0;
            const std::string prefix = value + "=";
            for (char **e = environ; *e; ++e)
                count += std::strncmp(*e, prefix.c_str(), prefix.size()) == 0;
            std::printf("%d\n", count);
            std::fflush(stdout);
        } else if (step == "args") {
            for (int k = 1; k < argc; ++k)
                std::printf("%s\n", argv[k]);
            std::fflush(stdout);
        } else if (step.rfind("exit:", 0) == 0) {
            return std::atoi(value.c_str());
        } else if (step == "crash") {
            std::raise(SIGKILL);
        } else if (step == "hang") {
            hang();
        } else if (step.rfind("serve:", 0) == 0) {
            serve(value);
        }
    }
    return 0;
}
