// Requests answered on the request modules' threads while the update task
// parses and the lint thread lints, meant for the thread sanitizer as well
// (the tsan preset): a large document that uses a small one's type is
// changed again and again, and every change is followed at once by requests
// of every kind on the small document, which are answered while the large
// one is parsed and linted, and by a hover on the large one, which waits for
// its parse and then runs beside that parse's lint.

#include "answertestsupport.h"
#include "zellsservertestsupport.h"

#include "vyr/core/vfile.h"
#include "vyr/core/viodevice.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;

namespace {

const VString smallText = u"import VyrBrisk\n"
                          "Item {\n"
                          "    id: small\n"
                          "    property int count: 2\n"
                          "    function twice(n) { return n * count }\n"
                          "    width: twice(count)\n"
                          "    Rectangle { height: small.count }\n"
                          "}\n"_s;

// `rows` objects of the small document's type, each binding to its
// property; `version` changes one value.
VString largeText(int rows, int version)
{
    VString text = u"import VyrBrisk\nItem {\n    id: root\n    property int total: "_s +
                   VString::number(version) + u"\n"_s;
    for (int i = 0; i < rows; ++i) {
        text += u"    Small {\n        id: s"_s + VString::number(i) +
                u"\n        count: root.total + "_s + VString::number(i) +
                u"\n        height: s"_s + VString::number(i) + u".twice(count)\n    }\n"_s;
    }
    return text + u"}\n"_s;
}

VByteArray textDocument(const VByteArray &uri)
{
    return "{\"textDocument\":{\"uri\":\"" + uri + "\"}}";
}

VByteArray atPosition(const VByteArray &uri, int line, int character)
{
    return "{\"textDocument\":{\"uri\":\"" + uri +
           "\"},\"position\":{\"line\":" + VByteArray::number(line) +
           ",\"character\":" + VByteArray::number(character) + "}}";
}

} // namespace

class TestZellsRequestThreads : public VObject
{
    V_OBJECT(TestZellsRequestThreads, VObject)
public:
    void requestsWhileParsingAndLinting();

    V_META_BEGIN
    V_SLOT(requestsWhileParsingAndLinting)
    V_META_END
};

void TestZellsRequestThreads::requestsWhileParsingAndLinting()
{
    constexpr int Rows = 400;
    constexpr int Changes = 8;
    VTemporaryDir dir;
    const VString smallPath = dir.path() + u"/Small.zel"_s;
    const VString largePath = dir.path() + u"/Large.zel"_s;
    VFile file(smallPath);
    VVERIFY(file.open(VIODevice::WriteOnly));
    file.write(smallText.toUtf8());
    file.close();
    const VByteArray small = VUrl::fromLocalFile(smallPath).toString().toUtf8();
    const VByteArray large = VUrl::fromLocalFile(largePath).toString().toUtf8();

    ServerRig rig;
    rig.initialize();
    const auto open = [&](const VByteArray &uri, const VString &text) {
        rig.feed(notification("textDocument/didOpen",
                              "{\"textDocument\":{\"uri\":\"" + uri +
                                  "\",\"languageId\":\"zel\",\"version\":1,\"text\":" +
                                  compact(VJsonValue(text)) + "}}"));
    };
    open(small, smallText);
    open(large, largeText(Rows, 1));
    VVERIFY(rig.settle());

    // Each request of the small document, with the method its id stands for.
    const VList<std::pair<VByteArray, VByteArray>> onSmall = {
        {"textDocument/hover", atPosition(small, 5, 12)},
        {"textDocument/definition", atPosition(small, 5, 18)},
        {"textDocument/references", atPosition(small, 3, 18)},
        {"textDocument/completion", atPosition(small, 6, 30)},
        {"textDocument/semanticTokens/full", textDocument(small)},
        {"textDocument/documentSymbol", textDocument(small)},
        {"textDocument/formatting", "{\"textDocument\":{\"uri\":\"" + small +
                                        "\"},\"options\":{\"tabSize\":4,\"insertSpaces\":true}}"},
    };
    VByteArrayList ids;
    VByteArrayList written;
    int id = 100;
    for (int version = 2; version < 2 + Changes; ++version) {
        rig.root.server()->receiveData(
            LspServerTest::frame(
                notification("textDocument/didChange",
                             "{\"textDocument\":{\"uri\":\"" + large + "\",\"version\":" +
                                 VByteArray::number(version) + "},\"contentChanges\":[{\"text\":" +
                                 compact(VJsonValue(largeText(Rows, version))) + "}]}")),
            true);
        for (const auto &[method, params] : onSmall) {
            ids << VByteArray::number(++id);
            written += rig.feed(request(ids.last(), method, params));
        }
        ids << VByteArray::number(++id);
        written += rig.feed(
            request(ids.last(), "textDocument/hover", atPosition(large, 4 + 4 * version, 12)));
    }
    for (int round = 0; round < 3; ++round) {
        VVERIFY(rig.settle());
        written += rig.written.take();
    }
    for (const VByteArray &expected : std::as_const(ids)) {
        const Answer answer = answerTo(written, expected);
        VVERIFY2(answer.found, expected.constData());
        VVERIFY2(answer.error.isEmpty(), (expected + " " + answer.error).constData());
    }
}

VTEST_MAIN(TestZellsRequestThreads)
