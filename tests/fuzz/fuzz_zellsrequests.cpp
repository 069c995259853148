// libFuzzer target: random requests and edits into a language server in the
// process, fed frame by frame as its input pipe would carry them.
//
// The input is a document up to its first zero byte, then steps of five
// bytes: the request (its value modulo the table below), a line, a
// character, and two more bytes (an edit's length and the new name's or
// inserted text's first letter). The server is initialized once; each input
// opens the document, sends its steps and closes it, waiting for the parses
// after each edit. Every answer must be a well-formed frame of JSON-RPC, and
// every request must get one.

#include "zells/root/vzellanguageserver.h"

#include "lsp/vlanguageserver.h"

#include "fuzzsupport.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vthreadpool.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace {

// One server lives for the whole run and is driven through send(), which frames a JSON body and
// hands it to receiveData(). Its output callback appends bytes to the shared Wire under a mutex,
// and takeAnswers() later cuts that stream into frames and collects the answered ids. settle()
// stands between the two, letting pool work and queued events finish before the stream is judged.
// Each input first drains what the handshake or an earlier input left, then compares the ids it
// asked with the ids answered.
const char *const positionRequests[] = {
    "textDocument/hover",
    "textDocument/completion",
    "textDocument/definition",
    "textDocument/typeDefinition",
    "textDocument/declaration",
    "textDocument/implementation",
    "textDocument/references",
    "textDocument/documentHighlight",
    "textDocument/signatureHelp",
    "textDocument/prepareRename",
    "textDocument/rename",
    "textDocument/documentSymbol",
    "textDocument/formatting",
    "textDocument/rangeFormatting",
    "textDocument/onTypeFormatting",
    "textDocument/codeAction",
    "textDocument/foldingRange",
    "textDocument/semanticTokens/full",
    "textDocument/semanticTokens/range",
    "textDocument/didChange",
    "textDocument/didChange",
    "textDocument/didSave",
};
// The table's size is the modulus for a step's first byte: with 22 entries, byte 41 picks index
// 19, a didChange. Adding or reordering entries changes what a saved input means. didChange stands
// twice, so edits come up twice as often as any other entry.
constexpr size_t requestCount = sizeof positionRequests / sizeof positionRequests[0];

VByteArray frame(const VByteArray &body)
{
    // The length counts the body's bytes alone, not the header or the blank line, so a body of {}
    // is sent as length 2.
    return "Content-Length: " + VByteArray::number(static_cast<long long>(body.size())) +
           "\r\n\r\n" + body;
}

VByteArray jsonText(const VString &text)
{
    // The text is serialized as the only element of a compact array and the brackets are cut off,
    // so ["a"] becomes "a". The result keeps its own quotes and escapes, and callers must not add
    // quotes around it.
    return VJsonDocument(VJsonArray{VJsonValue(text)})
        .toJson(VJsonDocument::Compact)
        .mid(1)
        .chopped(1);
}

struct Wire
{
    std::mutex mutex;
    VByteArray stream;

    // The ids of the answers written so far; aborts on a frame that is not
    // JSON-RPC.
    std::set<long long> takeAnswers()
    {
        // The lock is held for the whole scan, since the server's output callback appends to the
        // same stream.
        std::lock_guard<std::mutex> lock(mutex);
        std::set<long long> ids;
        vsizetype at = 0;
        while (at < stream.size()) {
            const vsizetype headerEnd = stream.indexOf("\r\n\r\n", at);
            if (!stream.mid(at).startsWith("Content-Length: ") || headerEnd < 0)
                std::abort();
            // 16 is the length of "Content-Length: ", so the slice is just the digits between it
            // and the blank line.
            const long long length = stream.mid(at + 16, headerEnd - at - 16).toLongLong();
            // A body that has not arrived in full ends the scan without an abort; its header stays
            // in the stream for the next call.
            if (length < 0 || headerEnd + 4 + length > stream.size())
                break;
            const VByteArray body = stream.mid(headerEnd + 4, vsizetype(length));
            VJsonParseError error;
            const VJsonDocument document = VJsonDocument::fromJson(body, &error);
            if (error.error != VJsonParseError::NoError || !document.isObject())
                std::abort();
            const VJsonObject object = document.object();
            if (object.value(VString("jsonrpc")).toString() != VString("2.0"))
                std::abort();
            // An id without a method marks an answer. A request from the server carries both, and
            // a notification has no id, so neither is counted.
            if (object.contains(VString("id")) && !object.contains(VString("method")))
                ids.insert(object.value(VString("id")).toInteger());
            at = headerEnd + 4 + vsizetype(length);
        }
        // Whole frames are consumed, so each answer is reported by one call only, and an
        // unfinished tail moves to the front.
        stream = stream.mid(at);
        return ids;
    }
};

Wire &wire()
{
    static Wire w;
    return w;
}

ZelLsp::VZelLanguageServer &server()
{
    // Built and initialized on the first call and never deleted, so its state carries over from
    // one input to the next.
    static ZelLsp::VZelLanguageServer *s = [] {
        auto *made = new ZelLsp::VZelLanguageServer(
            [](const VByteArray &bytes) {
                std::lock_guard<std::mutex> lock(wire().mutex);
                wire().stream += bytes;
            },
            nullptr);
        // The handshake uses id 0, while the fuzzed requests count from 1, so its answer can't be
        // mistaken for one of theirs.
        made->server()->receiveData(
            frame(R"({"id":0,"jsonrpc":"2.0","method":"initialize","params":{}})"), true);
        made->server()->receiveData(
            frame(R"({"jsonrpc":"2.0","method":"initialized","params":{}})"), true);
        return made;
    }();
    return *s;
}

void settle()
{
    // The pool is waited on first, for at most ten seconds, because finished work may leave events
    // that processEvents() then delivers.
    VThreadPool::globalInstance()->waitForDone(10000);
    VCoreApplication::processEvents();
}

void send(const VByteArray &body)
{
    server().server()->receiveData(frame(body), true);
}

VByteArray position(int line, int character)
{
    return "{\"line\":" + VByteArray::number(line) +
           ",\"character\":" + VByteArray::number(character) + "}";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::application("fuzz_zellsrequests");
    // Ids keep rising across inputs, so a late answer to an earlier input can't satisfy a request
    // of this one.
    static long long nextId = 1;
    server();
    settle();
    // The result is dropped on purpose: the call empties the stream before this input's own
    // traffic starts.
    wire().takeAnswers();

    const char *bytes = reinterpret_cast<const char *>(data);
    size_t at = 0;
    while (at < size && bytes[at] != 0)
        ++at;
    const VString text = VString::fromUtf8(bytes, vsizetype(at));
    const VByteArray uri = "file:///fuzz/Doc.zel";
    const VByteArray document = "{\"uri\":\"" + uri + "\"}";
    send(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
         uri + R"(","languageId":"zel","version":1,"text":)" + jsonText(text) + "}}}");
    settle();

    int version = 1;
    std::set<long long> asked;
    // Starts after the zero byte and needs five whole bytes for each step, so a shorter tail is
    // ignored. Without a zero byte, at equals size here and no step runs.
    for (at = at + 1; at + 5 <= size; at += 5) {
        const VByteArray method = positionRequests[data[at] % requestCount];
        const int line = data[at + 1] % 64;
        const int character = data[at + 2] % 128;
        const int length = data[at + 3] % 16;
        const char letter = char('a' + data[at + 4] % 26);
        const VByteArray here = position(line, character);
        const VByteArray range = "{\"start\":" + here +
                                 ",\"end\":" + position(line + length / 4, character + length) +
                                 "}";
        if (method == "textDocument/didChange") {
            const VByteArray inserted =
                data[at + 4] & 0x80 ? VByteArray("}\n") : VByteArray(length, letter);
            send(
                R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" +
                uri + R"(","version":)" + VByteArray::number(++version) +
                R"(},"contentChanges":[{"range":)" + range + R"(,"text":")" + inserted + "\"}]}}");
            settle();
            continue;
        }
        if (method == "textDocument/didSave") {
            send(R"({"jsonrpc":"2.0","method":"textDocument/didSave","params":{"textDocument":)" +
                 document + "}}");
            continue;
        }
        const long long id = nextId++;
        // One parameter object serves every request kind: newName is there for rename, ch for
        // on-type formatting, options for the formatters and context for references and code
        // actions.
        VByteArray params = "{\"textDocument\":" + document + ",\"position\":" + here +
                            ",\"range\":" + range + ",\"newName\":\"" + VByteArray(1, letter) +
                            "x\",\"ch\":\"" + VByteArray(1, letter) +
                            "\",\"options\":{\"tabSize\":4,\"insertSpaces\":true},"
                            "\"context\":{\"diagnostics\":[],\"includeDeclaration\":true}}";
        send("{\"id\":" + VByteArray::number(id) + ",\"jsonrpc\":\"2.0\",\"method\":\"" + method +
             "\",\"params\":" + params + "}");
        asked.insert(id);
    }
    send(R"({"jsonrpc":"2.0","method":"textDocument/didClose","params":{"textDocument":)" +
         document + "}}");
    // Settled twice, because events handled in the first round may start new pool work whose
    // answers would otherwise be missed.
    settle();
    settle();
    const std::set<long long> answered = wire().takeAnswers();
    for (long long id : asked) {
        if (!answered.count(id))
            std::abort();
    }
    return 0;
}
