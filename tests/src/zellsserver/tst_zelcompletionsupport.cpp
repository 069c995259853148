// The completion module inside the whole server: the capability it
// announces (keeping what other modules set), the resolve echo, answers on a
// valid parse, on a parse patched after a typed dot and on a broken one, the
// choice between a stale and a fresh error-free parse, the plug-in snippets
// of the Brisk module, bad positions and texts, and the patched parse that
// lives only for its request.

#include "zellsservertestsupport.h"

#include "zells/features/zelcompletionsupport.h"

#include "../zellsanalysis/zellsanalysisfixture.h"

#include "lsp/vlanguageserverprotocol.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <climits>

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;
using VLspSpecification::CompletionItem;

namespace {

const VByteArray docUri = "file:///completion/Main.zel";

VByteArray escaped(const VString &text)
{
    VByteArray out;
    for (char c : text.toUtf8()) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

VByteArray completionRequest(const VByteArray &id, int line, int character)
{
    return request(id, "textDocument/completion",
                   "{\"textDocument\":{\"uri\":\"" + docUri +
                       "\"},\"position\":{\"line\":" + VByteArray::number(line) +
                       ",\"character\":" + VByteArray::number(character) + "}}");
}

// The labels of the one answer among `answers`; "<error>" for an error.
VStringList labelsOf(const VByteArrayList &answers)
{
    VStringList labels;
    for (const VByteArray &answer : answers) {
        const VJsonValue message = json(answer);
        if (!message[u"id"_s].isUndefined() && message[u"method"_s].isUndefined()) {
            if (!message[u"error"_s].isUndefined())
                return {u"<error>"_s};
            for (const VJsonValue &item : message[u"result"_s].toArray())
                labels << item[u"label"_s].toString();
        }
    }
    return labels;
}

struct OpenServer : ServerRig
{
    // Opens `text` as version `version` and waits for its parse.
    bool open(const VString &text, int version = 1)
    {
        initialize();
        feed(didOpen(docUri, version, escaped(text)));
        return settle();
    }
    VStringList complete(int line, int character)
    {
        const VByteArrayList answers = feed(completionRequest("7", line, character));
        return labelsOf(answers);
    }
};

const VString validText = u"import VyrBrisk\n"
                          u"\n"
                          u"Item {\n"
                          u"    id: root\n"
                          u"    property int alpha: 1\n"
                          u"    width: alpha\n"
                          u"\n"
                          u"}\n"_s;

// 'root.' ends line 5: the document does not parse.
const VString dotText = u"import VyrBrisk\n"
                        u"\n"
                        u"Item {\n"
                        u"    id: root\n"
                        u"    width: root.\n"
                        u"}\n"_s;

} // namespace

class TestZelCompletionSupport : public VObject
{
    V_OBJECT(TestZelCompletionSupport, VObject)
public:
    void capabilities();
    void resolveEchoes();
    void answers_data();
    void answers();
    void largestVersion();
    void staleAndFreshValidParse();
    void patchedParseLivesForItsRequest();
    void positionIsFollowedBySpaces_data();
    void positionIsFollowedBySpaces();
    void folderTypeReadFromNewestParse();

    V_META_BEGIN
    V_SLOT(capabilities)
    V_SLOT(resolveEchoes)
    V_SLOT(answers_data)
    V_SLOT(answers)
    V_SLOT(largestVersion)
    V_SLOT(staleAndFreshValidParse)
    V_SLOT(patchedParseLivesForItsRequest)
    V_SLOT(positionIsFollowedBySpaces_data)
    V_SLOT(positionIsFollowedBySpaces)
    V_SLOT(folderTypeReadFromNewestParse)
    V_META_END
};

void TestZelCompletionSupport::capabilities()
{
    ZelLsp::VZelCodeModel model;
    ZelCompletionSupport module(&model);
    VCOMPARE(module.name(), u"ZelCompletionSupport"_s);

    VLspSpecification::InitializeResult fresh;
    module.setupCapabilities({}, fresh);
    VVERIFY(fresh.capabilities.completionProvider.has_value());
    VCOMPARE(fresh.capabilities.completionProvider->resolveProvider, std::optional<bool>(false));
    VCOMPARE(fresh.capabilities.completionProvider->triggerCharacters.value_or(VList<VByteArray>()),
             VList<VByteArray>{VByteArray(".")});
    VVERIFY(!fresh.capabilities.completionProvider->workDoneProgress);

    // What another module set before stays, but for the two fields it owns.
    VLspSpecification::InitializeResult filled;
    VLspSpecification::CompletionOptions before;
    before.workDoneProgress = true;
    before.allCommitCharacters = VList<VByteArray>{VByteArray(";")};
    before.triggerCharacters = VList<VByteArray>{VByteArray("x")};
    before.resolveProvider = true;
    filled.capabilities.completionProvider = before;
    module.setupCapabilities({}, filled);
    const VLspSpecification::CompletionOptions &after = *filled.capabilities.completionProvider;
    VCOMPARE(after.workDoneProgress, std::optional<bool>(true));
    VCOMPARE(after.allCommitCharacters.value_or(VList<VByteArray>()),
             VList<VByteArray>{VByteArray(";")});
    VCOMPARE(after.triggerCharacters.value_or(VList<VByteArray>()),
             VList<VByteArray>{VByteArray(".")});
    VCOMPARE(after.resolveProvider, std::optional<bool>(false));

    // The server announces it.
    ServerRig rig;
    const VJsonValue announced =
        json(rig.initialize().at(0))[u"result"_s][u"capabilities"_s][u"completionProvider"_s];
    VCOMPARE(compact(announced),
             VByteArray(R"({"resolveProvider":false,"triggerCharacters":["."]})"));
}

void TestZelCompletionSupport::resolveEchoes()
{
    ServerRig rig;
    rig.initialize();
    const VByteArray item = R"({"detail":"d","insertText":"x${1:y}","kind":15,"label":"x"})";
    const VByteArrayList answers = rig.feed(request("5", "completionItem/resolve", item));
    VCOMPARE(answers.size(), 1);
    VCOMPARE(compact(json(answers.at(0))[u"result"_s]), item);

    // A document that is not open is an invalid request.
    const VByteArrayList refused = rig.feed(completionRequest("6", 0, 0));
    VCOMPARE(refused.size(), 1);
    VCOMPARE(json(refused.at(0))[u"error"_s][u"message"_s].toString(),
             u"Received invalid request"_s);
}

void TestZelCompletionSupport::answers_data()
{
    // The text, the 0-based cursor, a warning the request must write (empty:
    // none), labels that must and must not be offered.
    VTest::addColumn<VString>("text");
    VTest::addColumn<int>("line");
    VTest::addColumn<int>("character");
    VTest::addColumn<VString>("warning");
    VTest::addColumn<VStringList>("expected");
    VTest::addColumn<VStringList>("notExpected");

    const VString patching = u"Patching invalid document: adding a semicolon after '.' for"_s;
    const VString noValid = u"No valid document for completions for"_s;

    VTest::newRow("valid parse") << validText << 5 << 11 << VString()
                                 << VStringList{u"alpha"_s, u"root"_s, u"null"_s} << VStringList();
    VTest::newRow("plug-in snippets")
        << validText << 6 << 0 << VString()
        << VStringList{u"BorderImage snippet"_s, u"property type name: value;"_s} << VStringList();
    VTest::newRow("patched after a dot")
        << dotText << 4 << 16 << patching << VStringList{u"width"_s, u"childAt"_s}
        << VStringList{u"null"_s, u"root"_s};
    VTest::newRow("dot followed by a parenthesis")
        << u"import VyrBrisk\nItem {\n    id: root\n    width: f(root.)\n}\n"_s << 3 << 18
        << noValid << VStringList() << VStringList{u"<error>"_s};
    VTest::newRow("dot ending the text") << u"Item { id: root; width: root."_s << 0 << 29 << noValid
                                         << VStringList() << VStringList{u"<error>"_s};
    VTest::newRow("cursor at offset 0")
        << validText << 0 << 0 << VString() << VStringList{u"import"_s} << VStringList();
    VTest::newRow("cursor past the end")
        << validText << 999 << 999 << VString() << VStringList() << VStringList{u"<error>"_s};
    VTest::newRow("empty document")
        << VString() << 0 << 0 << VString() << VStringList() << VStringList{u"<error>"_s};
    VTest::newRow("long typed name")
        << u"Item {\n    width: "_s + VString(100000, u'n') + u"\n}\n"_s << 1 << 100011 << VString()
        << VStringList() << VStringList{u"<error>"_s};
}

void TestZelCompletionSupport::answers()
{
    VFETCH(VString, text);
    VFETCH(int, line);
    VFETCH(int, character);
    VFETCH(VString, warning);
    VFETCH(VStringList, expected);
    VFETCH(VStringList, notExpected);

    OpenServer rig;
    VVERIFY(rig.open(text));
    if (!warning.isEmpty())
        VTest::ignoreMessage(VtWarningMsg, VRegularExpression(VRegularExpression::escape(warning)));
    const VStringList labels = rig.complete(line, character);
    const VString failure = labelsFailure(labels, expected, notExpected);
    VVERIFY2(failure.isEmpty(), failure.toUtf8().constData());
}

// A document at the largest version is answered, not kept waiting.
void TestZelCompletionSupport::largestVersion()
{
    OpenServer rig;
    VVERIFY(rig.open(validText, INT_MAX));
    VVERIFY(rig.complete(5, 11).contains(u"alpha"_s));
}

// A valid parse at least as new as the request is used even when a newer
// parse is broken; an older one is not.
void TestZelCompletionSupport::staleAndFreshValidParse()
{
    ZellsTest::Workspace ws({{u"Valid.zel"_s, validText}, {u"Broken.zel"_s, dotText}});
    CompletionRequest request;
    request.code = validText;
    request.parameters.textDocument.uri = "file:///Valid.zel";
    request.parameters.position.line = 5;
    request.parameters.position.character = 11;
    request.minVersion = 3;

    ZelLsp::OpenDocumentSnapshot snapshot;
    snapshot.doc = ws.document(u"Broken.zel"_s);
    snapshot.docVersion = 4;
    snapshot.validDoc = ws.document(u"Valid.zel"_s);
    const VZelLSCompletion engine;

    auto labels = [&] {
        VStringList out;
        for (const CompletionItem &item : request.completions(snapshot, engine))
            out << VString::fromUtf8(item.label);
        return out;
    };

    snapshot.validDocVersion = 3;
    VVERIFY(labels().contains(u"alpha"_s));
    snapshot.validDocVersion = 9;
    VVERIFY(labels().contains(u"alpha"_s));
    // Stale: the broken parse is patched (no dot at the cursor here: used as
    // it is), and "alpha" is not in it.
    snapshot.validDocVersion = 2;
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"No valid document for completions"_s));
    VVERIFY(!labels().contains(u"alpha"_s));
    snapshot.validDocVersion.reset();
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"No valid document for completions"_s));
    VVERIFY(!labels().contains(u"alpha"_s));
}

// The environment of a patched parse goes with the last item taken from it.
void TestZelCompletionSupport::patchedParseLivesForItsRequest()
{
    ZellsTest::Workspace ws({{u"Broken.zel"_s, dotText}});
    CompletionRequest request;
    request.code = dotText;
    request.parameters.textDocument.uri = "file:///Broken.zel";
    const vsizetype cursor = dotText.indexOf(u"root.\n"_s) + 5;
    const VZelJS::Dom::DomItem file = ws.document(u"Broken.zel"_s).fileObject();
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"Patching invalid document"_s));

    std::weak_ptr<VZelJS::Dom::DomEnvironment> first;
    for (int i = 0; i < 1000; ++i) {
        if (i > 0) // announced once; the rest are left to the log
            VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"Patching invalid document"_s));
        const VZelJS::Dom::DomItem patched = request.patchInvalidFileForParser(file, cursor);
        VVERIFY(patched);
        VVERIFY(patched.ownerAs<VZelJS::Dom::ZelFile>());
        VVERIFY(patched.ownerAs<VZelJS::Dom::ZelFile>()->code().contains(
            u"root._dummyIdentifier;\n"_s));
        const auto env = patched.environment().ownerAs<VZelJS::Dom::DomEnvironment>();
        VVERIFY(env && env != ws.environment());
        if (i == 0)
            first = env;
    }
    VVERIFY(first.expired());
}

void TestZelCompletionSupport::positionIsFollowedBySpaces_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<vsizetype>("position");
    VTest::addColumn<bool>("expected");

    VTest::newRow("line feed") << u"a.\nb"_s << vsizetype(2) << true;
    VTest::newRow("spaces then carriage return") << u"a. \t\rb"_s << vsizetype(2) << true;
    VTest::newRow("spaces to the end") << u"a.  "_s << vsizetype(2) << true;
    VTest::newRow("other character") << u"a. )"_s << vsizetype(2) << false;
    VTest::newRow("at the end") << u"a."_s << vsizetype(2) << false;
    VTest::newRow("past the end") << u"a."_s << vsizetype(7) << false;
    VTest::newRow("no-break space") << u"a.\u00a0\n"_s << vsizetype(2) << true;
}

void TestZelCompletionSupport::positionIsFollowedBySpaces()
{
    VFETCH(VString, code);
    VFETCH(vsizetype, position);
    VFETCH(bool, expected);
    VCOMPARE(::positionIsFollowedBySpaces(position, code), expected);
}

// The types a document can name include the other documents of its folder.
// Main was resolved before Card was opened: the handle of Card it holds
// belongs to no parse of Card's that is still current. A completion in
// Main reads Card through Card's newest parse and leaves that handle unread
// (reading it would build Card's scopes once more).
void TestZelCompletionSupport::folderTypeReadFromNewestParse()
{
    VTemporaryDir dir;
    const VString mainText = u"import VyrBrisk\n"
                             u"Item {\n"
                             u"    function f() {\n"
                             u"        return a\n"
                             u"    }\n"
                             u"}\n"_s;
    const VString cardText = u"import VyrBrisk\n"
                             u"Item {\n"
                             u"    property int level: 1\n"
                             u"}\n"_s;
    const auto write = [&](const VString &name, const VString &text) {
        VFile file(dir.path() + u'/' + name);
        return file.open(VIODevice::WriteOnly | VIODevice::Truncate) &&
               file.write(text.toUtf8()) == text.toUtf8().size();
    };
    VVERIFY(write(u"Main.zel"_s, mainText) && write(u"Card.zel"_s, cardText));
    const VByteArray mainUri = VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s).toEncoded();
    const VByteArray cardUri = VUrl::fromLocalFile(dir.path() + u"/Card.zel"_s).toEncoded();

    ServerRig rig;
    rig.initialize();
    rig.feed(didOpen(mainUri, 1, escaped(mainText)));
    VVERIFY(rig.settle());
    rig.feed(didOpen(cardUri, 1, escaped(cardText)));
    VVERIFY(rig.settle());

    const auto cardSeenFromMain = [&] {
        const ZelLsp::OpenDocumentSnapshot snapshot = rig.root.codeModel()->snapshotByUrl(mainUri);
        const auto file = snapshot.validDoc.fileObject().ownerAs<VZelJS::Dom::ZelFile>();
        const auto resolver = file ? file->typeResolver() : nullptr;
        return resolver ? resolver->importedTypes().value(u"Card"_s).scope
                        : VZelJSScopeConstHandle();
    };
    VVERIFY(cardSeenFromMain().isPending());

    const VByteArrayList answers =
        rig.feed(request("7", "textDocument/completion",
                         "{\"textDocument\":{\"uri\":\"" + mainUri +
                             "\"},\"position\":{\"line\":3,\"character\":16}}"));
    VVERIFY(labelsOf(answers).contains(u"null"_s));
    VVERIFY(cardSeenFromMain().isPending());
}

VTEST_MAIN(TestZelCompletionSupport)
