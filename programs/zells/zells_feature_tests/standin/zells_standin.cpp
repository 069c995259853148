// A stand-in for the language server that misbehaves on purpose, so that the
// feature tests' own failure paths can be seen failing. It answers
// "initialize" and "shutdown", ends on "exit", and meets every other request
// as ZELLS_STANDIN_MODE says:
//   null     answers null
//   silent   never answers
//   crash    aborts
//   badexit  answers null, and "exit" ends the process with code 3
//   wrong    answers in forms the checks must refuse: no formatting (null),
//            range formatting without an edit, an outline error, a quick fix
//            that renames a file; it publishes the diagnostics of each change
//            under the version before it, and two diagnostics for an opened
//            document whose name ends in "INeedAQuickFix.zel"
// Frames are read from standard input; other notifications are ignored.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void writeFrame(const VByteArray &body)
{
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    std::fwrite(header.data(), 1, header.size(), stdout);
    std::fwrite(body.constData(), 1, size_t(body.size()), stdout);
    std::fflush(stdout);
}

void answer(const VJsonValue &id, const VJsonValue &result)
{
    VJsonObject response;
    response.insert(VString::fromLatin1("jsonrpc"), VString::fromLatin1("2.0"));
    response.insert(VString::fromLatin1("id"), id);
    response.insert(VString::fromLatin1("result"), result);
    writeFrame(VJsonDocument(response).toJson(VJsonDocument::Compact));
}

// One whole frame's body from standard input; false at the end of input.
bool readFrame(VByteArray *body)
{
    std::string line;
    long length = -1;
    for (;;) {
        line.clear();
        int c;
        while ((c = std::fgetc(stdin)) != EOF && c != '\n')
            line.push_back(char(c));
        if (c == EOF)
            return false;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break;
        if (line.rfind("Content-Length:", 0) == 0)
            length = std::strtol(line.c_str() + 15, nullptr, 10);
    }
    if (length < 0 || length > (64 << 20))
        return false;
    body->resize(length);
    return std::fread(body->data(), 1, size_t(length), stdin) == size_t(length);
}

// A JSON value written as text.
VJsonValue json(const char *text)
{
    return VJsonDocument::fromJson(VByteArray("{\"v\":") + text + "}")
        .object()
        .value(VString::fromLatin1("v"));
}

void publish(const VJsonValue &uri, int version, const char *diagnostics)
{
    VJsonObject params;
    params.insert(VString::fromLatin1("uri"), uri);
    params.insert(VString::fromLatin1("version"), version);
    params.insert(VString::fromLatin1("diagnostics"), json(diagnostics));
    VJsonObject notification;
    notification.insert(VString::fromLatin1("jsonrpc"), VString::fromLatin1("2.0"));
    notification.insert(VString::fromLatin1("method"),
                        VString::fromLatin1("textDocument/publishDiagnostics"));
    notification.insert(VString::fromLatin1("params"), params);
    writeFrame(VJsonDocument(notification).toJson(VJsonDocument::Compact));
}

// The notifications the "wrong" mode answers with diagnostics.
void notifyWrongly(const VByteArray &method, const VJsonObject &params)
{
    const VJsonObject document = params.value(VString::fromLatin1("textDocument")).toObject();
    const VJsonValue uri = document.value(VString::fromLatin1("uri"));
    if (method == "textDocument/didOpen" &&
        uri.toString().endsWith(VString::fromLatin1("INeedAQuickFix.zel"))) {
        publish(
            uri, 0,
            R"([{"range":{"start":{"line":9,"character":21},"end":{"line":9,"character":24}},"message":"first"},
                    {"range":{"start":{"line":14,"character":19},"end":{"line":14,"character":25}},"message":"second"}])");
    } else if (method == "textDocument/didChange") {
        publish(uri, document.value(VString::fromLatin1("version")).toInt() - 1, "[]");
    }
}

VJsonValue wrongAnswer(const VByteArray &method)
{
    if (method == "textDocument/completion")
        return json(R"({"isIncomplete":false,"items":[]})");
    if (method == "textDocument/rangeFormatting")
        return json("[]");
    if (method == "textDocument/codeAction")
        return json(R"([{"title":"fix","kind":"quickfix","edit":{"documentChanges":[
                        {"kind":"rename","oldUri":"file:///a.zel","newUri":"file:///b.zel"}]}}])");
    return VJsonValue();
}

} // namespace

int main()
{
    const char *modeText = std::getenv("ZELLS_STANDIN_MODE");
    const std::string mode = modeText ? modeText : "null";
    VByteArray body;
    while (readFrame(&body)) {
        const VJsonObject message = VJsonDocument::fromJson(body).object();
        const VByteArray method = message.value(VString::fromLatin1("method")).toString().toUtf8();
        if (!message.contains(VString::fromLatin1("id"))) {
            if (method == "exit")
                return mode == "badexit" ? 3 : 0;
            if (mode == "wrong")
                notifyWrongly(method, message.value(VString::fromLatin1("params")).toObject());
            continue;
        }
        const VJsonValue id = message.value(VString::fromLatin1("id"));
        if (method == "initialize")
            answer(id, VJsonObject{{VString::fromLatin1("capabilities"), VJsonObject()}});
        else if (method == "shutdown")
            answer(id, VJsonValue());
        else if (mode == "crash")
            std::abort();
        else if (mode == "wrong" && method == "textDocument/documentSymbol")
            writeFrame("{\"jsonrpc\":\"2.0\",\"id\":" + VByteArray::number(id.toInt()) +
                       ",\"error\":{\"code\":-32603,\"message\":\"no outline\"}}");
        else if (mode == "wrong")
            answer(id, wrongAnswer(method));
        else if (mode != "silent")
            answer(id, VJsonValue());
    }
    return 0;
}
