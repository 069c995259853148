// Code actions from the fix payloads of diagnostics: one "quickfix" per
// diagnostic with data, its edits for the request's document, defaults for
// data of any other shape, and always a list.

#include "zellsservertestsupport.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;

namespace {

// The comma goes in only once the result holds something, so an empty list gives an empty string
// and {"a", "b"} gives a,b with no trailing comma. An empty first part would get no comma after
// it.
VByteArray joined(const VByteArrayList &parts)
{
    VByteArray result;
    for (const VByteArray &part : parts)
        result += (result.isEmpty() ? "" : ",") + part;
    return result;
}

// `data` is spliced in as raw JSON text, so a JSON string must bring its own quotes. Empty `data`
// leaves the member out altogether, which differs from sending a null or an empty object.
VByteArray diagnosticWith(const VByteArray &data)
{
    // The object stays open here so that the optional data member can follow; the return adds the
    // closing brace.
    VByteArray diagnostic = R"({"range":{"start":{"line":0,"character":0},)"
                            R"("end":{"line":0,"character":1}},"message":"m")";
    if (!data.isEmpty())
        diagnostic += ",\"data\":" + data;
    return diagnostic + "}";
}

// The texts are not escaped here: callers pass them already escaped for JSON, as with the quotes
// around w in the first data rows.
VByteArray suggestion(const VByteArray &message, const VByteArray &replacement, int l0, int c0,
                      int l1, int c1)
{
    const auto n = [](int v) { return VByteArray::number(v); };
    return "{\"message\":\"" + message + "\",\"replacement\":\"" + replacement +
           "\",\"lspBeginLine\":" + n(l0) + ",\"lspBeginCharacter\":" + n(c0) +
           ",\"lspEndLine\":" + n(l1) + ",\"lspEndCharacter\":" + n(c1) + "}";
}

// The action the handler makes, for the document file:///a.zel.
VByteArray action(const VByteArray &title, const VByteArrayList &changes)
{
    // With no changes, documentChanges is still present as an empty array.
    return "{\"title\":\"" + title + "\",\"kind\":\"quickfix\",\"edit\":{\"documentChanges\":[" +
           joined(changes) + "]}}";
}

// Holds exactly one edit, so an action with two suggestions needs two of these, each repeating the
// version of the payload.
VByteArray change(int version, const VByteArray &newText, int l0, int c0, int l1, int c1)
{
    const auto n = [](int v) { return VByteArray::number(v); };
    return "{\"textDocument\":{\"uri\":\"file:///a.zel\",\"version\":" + n(version) +
           "},\"edits\":[{\"range\":{\"start\":{\"line\":" + n(l0) + ",\"character\":" + n(c0) +
           "},\"end\":{\"line\":" + n(l1) + ",\"character\":" + n(c1) + "}},\"newText\":\"" +
           newText + "\"}]}";
}

} // namespace

class TestZelCodeActions : public VObject
{
    V_OBJECT(TestZelCodeActions, VObject)
public:
    void actions_data();
    void actions();

    V_META_BEGIN
    V_SLOT(actions_data)
    V_SLOT(actions)
    V_META_END
};

void TestZelCodeActions::actions_data()
{
    VTest::addColumn<VByteArrayList>("diagnostics");
    VTest::addColumn<VByteArray>("expected");

    const VByteArray one = R"({"version":4,"suggestions":[)" +
                           suggestion("Did you mean \\\"w\\\"?", "w", 3, 4, 3, 10) + "]}";
    VTest::newRow("no diagnostics: an empty list") << VByteArrayList() << VByteArray("[]");
    VTest::newRow("one fix") << VByteArrayList{diagnosticWith(one)}
                             << "[" +
                                    action("Did you mean \\\"w\\\"?",
                                           {change(4, "w", 3, 4, 3, 10)}) +
                                    "]";
    // Three diagnostics give two actions: the middle one has no data member and leaves no empty
    // entry behind. Each action keeps the version of its own payload, 1 and 2.
    VTest::newRow("diagnostics without data are skipped, the order kept")
        << VByteArrayList{diagnosticWith(R"({"version":1,"suggestions":[)" +
                                         suggestion("first", "a", 0, 0, 0, 1) + "]}"),
                          diagnosticWith(""),
                          diagnosticWith(R"({"version":2,"suggestions":[)" +
                                         suggestion("second", "b", 1, 0, 2, 1) + "]}")}
        << "[" + action("first", {change(1, "a", 0, 0, 0, 1)}) + "," +
               action("second", {change(2, "b", 1, 0, 2, 1)}) + "]";
    // The doubled backslash puts a JSON newline escape in the expected title, so the parsed title
    // is "one", a line break, "two".
    VTest::newRow("two suggestions: one action, titles on two lines")
        << VByteArrayList{diagnosticWith(R"({"version":5,"suggestions":[)" +
                                         suggestion("one", "x", 0, 0, 0, 1) + "," +
                                         suggestion("two", "y", 1, 1, 1, 2) + "]}")}
        << "[" + action("one\\ntwo", {change(5, "x", 0, 0, 0, 1), change(5, "y", 1, 1, 1, 2)}) +
               "]";
    VTest::newRow("no suggestions: empty title and changes")
        << VByteArrayList{diagnosticWith(R"({"version":5})")} << "[" + action("", {}) + "]";
    VTest::newRow("no version: 0")
        << VByteArrayList{diagnosticWith("{\"suggestions\":[" + suggestion("s", "r", 0, 1, 0, 2) +
                                         "]}")}
        << "[" + action("s", {change(0, "r", 0, 1, 0, 2)}) + "]";
    // Having data is enough to get an action, whatever its type: the number, the array and the
    // string each give one with no title and no changes.
    VTest::newRow("data that is not an object")
        << VByteArrayList{diagnosticWith("7"), diagnosticWith("[1,2]"), diagnosticWith("\"x\"")}
        << "[" + action("", {}) + "," + action("", {}) + "," + action("", {}) + "]";
    // The string "3" is not converted, so the version is 0. The element 7 still counts as a
    // suggestion, with an empty message and zero positions. In the second, only lspEndCharacter
    // has the right type, and its 2 survives. The title is two empty messages joined by a line
    // break.
    VTest::newRow("members of other types read as defaults")
        << VByteArrayList{diagnosticWith(
               R"({"version":"3","suggestions":[7,{"message":1,"replacement":[],)"
               R"("lspBeginLine":"2","lspEndLine":true,"lspEndCharacter":2}]})")}
        << "[" + action("\\n", {change(0, "", 0, 0, 0, 0), change(0, "", 0, 0, 0, 2)}) + "]";
    // The object is not taken as a single suggestion: its message "m" does not reach the title.
    VTest::newRow("suggestions not an array")
        << VByteArrayList{diagnosticWith(R"({"version":2,"suggestions":{"message":"m"}})")}
        << "[" + action("", {}) + "]";
}

// Each row gets its own server, and no didOpen is sent first: the actions come from the
// diagnostics in the request alone.
void TestZelCodeActions::actions()
{
    VFETCH(VByteArrayList, diagnostics);
    VFETCH(VByteArray, expected);
    ServerRig rig;
    rig.initialize();
    // The edits name the request's document, whatever the diagnostics' came from.
    const VByteArrayList answers = rig.feed(
        request("9", "textDocument/codeAction",
                R"({"textDocument":{"uri":"file:///a.zel"},"range":{"start":{"line":0,)"
                R"("character":0},"end":{"line":9,"character":0}},"context":{"diagnostics":[)" +
                    joined(diagnostics) + "]}}"));
    // Exactly one message may come back, and the read of element 0 below depends on it.
    VCOMPARE(answers.size(), 1);
    const VJsonValue answer = json(answers.at(0));
    VCOMPARE(answer[u"id"_s].toInt(), 9);
    // Both sides are parsed and written out again by the same helpers, so spacing in the
    // hand-written expectation does not matter.
    VCOMPARE(compact(answer[u"result"_s]), compact(json(expected)));
}

VTEST_MAIN(TestZelCodeActions)
