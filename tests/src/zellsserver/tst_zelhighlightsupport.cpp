// The semantic-token requests over the whole server: the capability and the
// legend in both modes, the encoding of a small document, the sequences of
// result ids over full, delta and range requests, the record per document
// (two documents alternating, a document closed and opened again), bad ids
// and ranges, and documents whose parse failed.

#include "answertestsupport.h"
#include "zellsservertestsupport.h"

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;

namespace {

const VByteArray uriA = "file:///tokens/A.zel";
const VByteArray uriB = "file:///tokens/B.zel";

const VString documentA = u"import VyrBrisk\n"
                          u"Item {\n"
                          u"    id: root\n"
                          u"    property string label: \"a\"\n"
                          u"    width: root.height\n"
                          u"}\n"_s;

// Five integers a token (line delta, start, length, type, modifiers), from
// the encoding rules with the standard legend: keyword 8, namespace 0,
// type 1, property 5, variable 4 (a local id), string 10, property 5 for a
// member field; "label" is declared (modifier "definition", bit 1).
const VList<int> standardA = {
    0, 0, 6, 8,  0, // import
    0, 7, 8, 0,  0, // VyrBrisk
    1, 0, 4, 1,  0, // Item
    1, 4, 2, 5,  0, // id
    0, 4, 4, 4,  0, // root
    1, 4, 8, 8,  0, // property
    0, 9, 6, 1,  0, // string
    0, 7, 5, 5,  2, // label
    0, 7, 3, 10, 0, // "a"
    1, 4, 5, 5,  0, // width
    0, 7, 4, 4,  0, // root
    0, 5, 6, 5,  0, // height
};
// With the extended legend: local ids are type 15, member fields 24.
VList<int> atelierA()
{
    VList<int> data = standardA;
    data[4 * 5 + 3] = 15;
    data[10 * 5 + 3] = 15;
    data[11 * 5 + 3] = 24;
    return data;
}

VByteArray jsonText(const VString &text)
{
    return compact(VJsonValue(text));
}

VByteArray openParams(const VByteArray &uri, const VString &text)
{
    return "{\"textDocument\":{\"uri\":\"" + uri +
           "\",\"languageId\":\"zel\",\"version\":1,\"text\":" + jsonText(text) + "}}";
}

VByteArray docParam(const VByteArray &uri)
{
    return "\"textDocument\":{\"uri\":\"" + uri + "\"}";
}

// Runs requests one by one and sums each answer up: "tokens <id>",
// "delta <id> <edits>", "null" or "error <code> <message>".
struct TokenRig : ServerRig
{
    int nextId = 10;
    VJsonValue lastResult;

    explicit TokenRig(const VByteArray &initParams = "{}") { initialize(initParams); }

    bool open(const VByteArray &uri, const VString &text)
    {
        feed(notification("textDocument/didOpen", openParams(uri, text)));
        return settle();
    }
    bool change(const VByteArray &uri, int version, const VString &text)
    {
        feed(notification("textDocument/didChange",
                          "{\"textDocument\":{\"uri\":\"" + uri +
                              "\",\"version\":" + VByteArray::number(version) +
                              "},\"contentChanges\":[{\"text\":" + jsonText(text) + "}]}"));
        return settle();
    }
    bool close(const VByteArray &uri)
    {
        feed(notification("textDocument/didClose", "{" + docParam(uri) + "}"));
        return settle();
    }
    VByteArray ask(const VByteArray &method, const VByteArray &params)
    {
        const VByteArray id = VByteArray::number(++nextId);
        const Answer answer = answerTo(feed(request(id, method, params)), id);
        if (!answer.found)
            return "no answer";
        if (!answer.error.isEmpty())
            return answer.error;
        lastResult = answer.result;
        if (lastResult.isNull())
            return "null";
        const VByteArray resultId = lastResult[u"resultId"_s].toString().toUtf8();
        if (lastResult[u"edits"_s].isArray())
            return "delta " + resultId + " " + compact(lastResult[u"edits"_s]);
        return "tokens " + resultId;
    }
    VByteArray full(const VByteArray &uri = uriA)
    {
        return ask("textDocument/semanticTokens/full", "{" + docParam(uri) + "}");
    }
    VByteArray delta(const VByteArray &previous, const VByteArray &uri = uriA)
    {
        return ask("textDocument/semanticTokens/full/delta",
                   "{" + docParam(uri) +
                       ",\"previousResultId\":" + jsonText(VString::fromUtf8(previous)) + "}");
    }
    VByteArray range(int startLine, int startCharacter, int endLine, int endCharacter)
    {
        const auto position = [](int line, int character) {
            return "{\"line\":" + VByteArray::number(line) +
                   ",\"character\":" + VByteArray::number(character) + "}";
        };
        return ask("textDocument/semanticTokens/range",
                   "{" + docParam(uriA) +
                       ",\"range\":{\"start\":" + position(startLine, startCharacter) +
                       ",\"end\":" + position(endLine, endCharacter) + "}}");
    }
    VList<int> data() const
    {
        VList<int> result;
        for (const VJsonValue &value : lastResult[u"data"_s].toArray())
            result << value.toInt();
        return result;
    }
};

} // namespace

class TestZelHighlightSupport : public VObject
{
    V_OBJECT(TestZelHighlightSupport, VObject)
public:
    void capabilities_data();
    void capabilities();
    void idSequences_data();
    void idSequences();
    void rangeTokens();
    void twoDocumentsAlternating();
    void closeDropsTheRecord();
    void invalidDocument();

    V_META_BEGIN
    V_SLOT(capabilities_data)
    V_SLOT(capabilities)
    V_SLOT(idSequences_data)
    V_SLOT(idSequences)
    V_SLOT(rangeTokens)
    V_SLOT(twoDocumentsAlternating)
    V_SLOT(closeDropsTheRecord)
    V_SLOT(invalidDocument)
    V_META_END
};

void TestZelHighlightSupport::capabilities_data()
{
    VTest::addColumn<VByteArray>("initParams");
    VTest::addColumn<bool>("atelier");
    VTest::newRow("no options") << VByteArray("{}") << false;
    VTest::newRow("option true") << VByteArray(
                                        R"({"initializationOptions":{"atelierHighlighting":true}})")
                                 << true;
    VTest::newRow("option false")
        << VByteArray(R"({"initializationOptions":{"atelierHighlighting":false}})") << false;
    VTest::newRow("option not a boolean")
        << VByteArray(R"({"initializationOptions":{"atelierHighlighting":"true"}})") << false;
    VTest::newRow("options not an object")
        << VByteArray(R"({"initializationOptions":[true]})") << false;
}

// The legend is the same in both modes; the mode shows in the encoding.
void TestZelHighlightSupport::capabilities()
{
    VFETCH(VByteArray, initParams);
    VFETCH(bool, atelier);
    ServerRig rig;
    const VByteArrayList answers = rig.initialize(initParams);
    VCOMPARE(answers.size(), 1);
    const VJsonValue provider =
        json(answers.at(0))[u"result"_s][u"capabilities"_s][u"semanticTokensProvider"_s];
    const VJsonArray types = provider[u"legend"_s][u"tokenTypes"_s].toArray();
    const VJsonArray modifiers = provider[u"legend"_s][u"tokenModifiers"_s].toArray();
    VCOMPARE(types.size(), vsizetype(26));
    VCOMPARE(types.at(0).toString(), u"namespace"_s);
    VCOMPARE(types.at(6).toString(), u"enumMember"_s);
    VCOMPARE(types.at(15).toString(), u"zelLocalId"_s);
    VCOMPARE(types.at(25).toString(), u"unknown"_s);
    VCOMPARE(modifiers.size(), vsizetype(10));
    VCOMPARE(modifiers.at(0).toString(), u"declaration"_s);
    VCOMPARE(modifiers.at(9).toString(), u"defaultLibrary"_s);
    VCOMPARE(compact(provider[u"range"_s]), VByteArray("true"));
    VCOMPARE(compact(provider[u"full"_s]), VByteArray(R"({"delta":true})"));

    TokenRig tokens(initParams);
    VVERIFY(tokens.open(uriA, documentA));
    VCOMPARE(tokens.full(), VByteArray("tokens 1"));
    VCOMPARE(tokens.data(), atelier ? atelierA() : standardA);
}

void TestZelHighlightSupport::idSequences_data()
{
    VTest::addColumn<VByteArrayList>("steps"); // "full", "delta <id>", "range <l c l c>"
    VTest::addColumn<VByteArrayList>("answers");
    const VByteArray longId(10000, '9');
    const VByteArray noEdits = " []";
    VTest::newRow("full, full") << VByteArrayList{"full", "full"}
                                << VByteArrayList{"tokens 1", "tokens 2"};
    VTest::newRow("delta naming the last id")
        << VByteArrayList{"full", "delta 1", "delta 2"}
        << VByteArrayList{"tokens 1", "delta 2" + noEdits, "delta 3" + noEdits};
    VTest::newRow("delta naming an older id") << VByteArrayList{"full", "full", "delta 1"}
                                              << VByteArrayList{"tokens 1", "tokens 2", "tokens 3"};
    VTest::newRow("delta before any full, naming 0")
        << VByteArrayList{"delta 0", "delta 1"} << VByteArrayList{"tokens 1", "delta 2" + noEdits};
    VTest::newRow("unknown id") << VByteArrayList{"full", "delta 7"}
                                << VByteArrayList{"tokens 1", "tokens 2"};
    VTest::newRow("garbage id") << VByteArrayList{"full", "delta 1x\x01"}
                                << VByteArrayList{"tokens 1", "tokens 2"};
    VTest::newRow("empty id") << VByteArrayList{"full", "delta "}
                              << VByteArrayList{"tokens 1", "tokens 2"};
    VTest::newRow("10,000-digit id")
        << VByteArrayList{"full", "delta " + longId} << VByteArrayList{"tokens 1", "tokens 2"};
    // A range answer takes an id but leaves what deltas compare against.
    VTest::newRow("range between full and delta")
        << VByteArrayList{"full", "range 3 0 3 40", "delta 1"}
        << VByteArrayList{"tokens 1", "tokens 2", "delta 3" + noEdits};
    VTest::newRow("reversed range")
        << VByteArrayList{"range 4 0 2 0", "full"} << VByteArrayList{"null", "tokens 1"};
    VTest::newRow("reversed on one line")
        << VByteArrayList{"range 3 9 3 2", "full"} << VByteArrayList{"null", "tokens 1"};
    VTest::newRow("range past the document")
        << VByteArrayList{"range 50 0 60 0", "full"} << VByteArrayList{"null", "tokens 1"};
    VTest::newRow("negative range") << VByteArrayList{"range -1 0 2 0"} << VByteArrayList{"null"};
}

void TestZelHighlightSupport::idSequences()
{
    VFETCH(VByteArrayList, steps);
    VFETCH(VByteArrayList, answers);
    TokenRig rig;
    VVERIFY(rig.open(uriA, documentA));
    VByteArrayList seen;
    for (const VByteArray &step : steps) {
        if (step == "full") {
            seen << rig.full();
        } else if (step.startsWith("delta ")) {
            seen << rig.delta(step.mid(6));
        } else {
            const VByteArrayList n = step.mid(6).split(' ');
            seen << rig.range(n.at(0).toInt(), n.at(1).toInt(), n.at(2).toInt(), n.at(3).toInt());
        }
        if (seen.last().startsWith("tokens") && step != "full" && !step.startsWith("range"))
            VCOMPARE(rig.data(), standardA); // a delta that falls back sends everything
    }
    VCOMPARE(seen, answers);
}

// A range over the property line: the root object that spans it adds its
// type and id tokens, the line's own tokens follow; the import line and the
// binding after it stay out.
void TestZelHighlightSupport::rangeTokens()
{
    TokenRig rig;
    VVERIFY(rig.open(uriA, documentA));
    VCOMPARE(rig.range(3, 0, 3, 40), VByteArray("tokens 1"));
    // The seven tokens from "Item" to "a" of the full encoding ("Item" is
    // on line 1 there too).
    const VList<int> expected = standardA.mid(2 * 5, 7 * 5);
    VCOMPARE(rig.data(), expected);
}

// Each document is diffed against its own last tokens; an id sent for one
// document is no base for another.
void TestZelHighlightSupport::twoDocumentsAlternating()
{
    TokenRig rig;
    VVERIFY(rig.open(uriA, documentA));
    VVERIFY(rig.open(uriB, u"Item {\n    id: other\n}\n"_s));
    VCOMPARE(rig.full(uriA), VByteArray("tokens 1"));
    VCOMPARE(rig.full(uriB), VByteArray("tokens 2"));
    VCOMPARE(rig.delta("1", uriA), VByteArray("delta 3 []"));
    VCOMPARE(rig.delta("2", uriB), VByteArray("delta 4 []"));
    VCOMPARE(rig.delta("4", uriA), VByteArray("tokens 5"));
    VCOMPARE(rig.data(), standardA);

    // One line edited: the length of the string token (index 42) changes.
    VString edited = documentA;
    edited.replace(u"\"a\""_s, u"\"ab\""_s);
    VVERIFY(rig.change(uriA, 2, edited));
    VCOMPARE(rig.delta("5", uriA),
             VByteArray(R"(delta 6 [{"data":[4],"deleteCount":1,"start":42}])"));
    VCOMPARE(rig.delta("4", uriB), VByteArray("delta 7 []"));
}

// Closing a document forgets its tokens: after it is opened again, its old
// id gives full tokens.
void TestZelHighlightSupport::closeDropsTheRecord()
{
    TokenRig rig;
    VVERIFY(rig.open(uriA, documentA));
    VCOMPARE(rig.full(), VByteArray("tokens 1"));
    VCOMPARE(rig.root.codeModel()->registeredTokens(uriA).resultId, VByteArray("1"));
    VVERIFY(rig.close(uriA));
    VVERIFY(rig.root.codeModel()->registeredTokens(uriA).resultId.isEmpty());
    VVERIFY(rig.open(uriA, documentA));
    VCOMPARE(rig.delta("1"), VByteArray("tokens 2"));
}

// A document whose latest parse failed is refused by all three requests; the
// shared counter does not move.
void TestZelHighlightSupport::invalidDocument()
{
    TokenRig rig;
    VVERIFY(rig.open(uriA, u"Item {\n    width: \n"_s));
    const VByteArray refused = "error -32800 Cannot proceed: current ZEL document is invalid!";
    VCOMPARE(rig.full(), refused);
    VCOMPARE(rig.delta("0"), refused);
    VCOMPARE(rig.range(0, 0, 1, 0), refused);
    VCOMPARE(rig.root.codeModel()->tokenResultId(), VByteArray("0"));
    VCOMPARE(rig.full(uriB), VByteArray("error 0 Received invalid request"));
}

VTEST_MAIN(TestZelHighlightSupport)
