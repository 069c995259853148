// The hover over the whole server with our help plug-in and the help files
// of helpdocs/ (pages written by hand in the documentation tool's marker
// format): the first paragraph of the page that documents the item under the
// cursor, as markdown, or the default hover. Without the plug-in every hover
// is the default one. The help manager's own rules: the documentation folder
// applied once per path, its warning, the pages a help file may name, the
// private collection folder, and base types that form a cycle.

#include "answertestsupport.h"
#include "zellsservertestsupport.h"

#include "zells/features/helpmanager.h"
#include "zells/features/vzelhover.h"

#include "vyr/core/venvironment.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtesthostilefiles.h"
#include "vyr/test/vtestmain.h"

#include <filesystem>

using namespace Vyr::Literals;
using namespace ZellsServerTest;
using LspServerTest::compact;
using LspServerTest::json;
using LspServerTest::MessageLog;

namespace {

const VByteArray docUri = "file:///hover/Doc.zel";

const VString document = u"import VyrBrisk\n"
                         u"Item {\n"
                         u"    id: root\n"
                         u"    width: 10\n"
                         u"    property int count: 0\n"
                         u"    function go() {\n"
                         u"        root.forceActiveFocus()\n"
                         u"        root.widthChanged()\n"
                         u"    }\n"
                         u"    Rectangle {\n"
                         u"        height: root.width\n"
                         u"    }\n"
                         u"}\n"_s;

VString helpFolder()
{
    return VString::fromUtf8(VYR_TEST_SOURCE_DIR "/helpdocs");
}

// The 0-based line and character of `marker` in `text`, plus `at`.
std::pair<int, int> positionOf(const VString &text, const VString &marker, int at)
{
    const vsizetype offset = text.indexOf(marker) + at;
    const vsizetype lineStart = text.lastIndexOf(u'\n', offset - 1) + 1;
    return {int(text.left(offset).count(u'\n')), int(offset - lineStart)};
}

VByteArray markdown(const char *text)
{
    return R"({"kind":"markdown","value":")" + VByteArray(text) + "\"}";
}
const VByteArray defaultHover = R"({"kind":"plaintext","value":""})";

struct HoverRig : ServerRig
{
    int nextId = 10;

    explicit HoverRig(const VString &docFolder = helpFolder())
    {
        initialize();
        if (!docFolder.isEmpty())
            root.codeModel()->setDocumentationRootPath(docFolder);
    }
    bool open(const VByteArray &uri, const VString &text)
    {
        feed(notification("textDocument/didOpen",
                          "{\"textDocument\":{\"uri\":\"" + uri +
                              "\",\"languageId\":\"zel\",\"version\":1,\"text\":" +
                              compact(VJsonValue(text)) + "}}"));
        return settle();
    }
    // The contents of the answer, or "error <code> <message>".
    VByteArray hover(int line, int character, const VByteArray &uri = docUri)
    {
        const VByteArray id = VByteArray::number(++nextId);
        const VByteArray params = "{\"textDocument\":{\"uri\":\"" + uri +
                                  "\"},\"position\":{\"line\":" + VByteArray::number(line) +
                                  ",\"character\":" + VByteArray::number(character) + "}}";
        const Answer answer = answerTo(feed(request(id, "textDocument/hover", params)), id);
        if (!answer.found)
            return "no answer";
        if (!answer.error.isEmpty())
            return answer.error;
        if (answer.result.toObject().contains(u"range"_s))
            return "unexpected range";
        return compact(answer.result[u"contents"_s]);
    }
};

// Points the plug-in folder elsewhere while it lives.
struct PluginsElsewhere
{
    VTemporaryDir empty;
    VByteArray previous = vgetenv("VYR_PLUGINS_DIR");
    bool wasSet = vEnvironmentVariableIsSet("VYR_PLUGINS_DIR");
    PluginsElsewhere() { vSetEnv("VYR_PLUGINS_DIR", empty.path()); }
    ~PluginsElsewhere()
    {
        if (wasSet)
            vputenv("VYR_PLUGINS_DIR", previous);
        else
            vunsetenv("VYR_PLUGINS_DIR");
    }
};

} // namespace

class TestZelHover : public VObject
{
    V_OBJECT(TestZelHover, VObject)
public:
    void hover_data();
    void hover();
    void withoutPlugin();
    void withoutDocumentationFolder();
    void requestErrors();
    void documentationFolder();
    void helpFileEntries();
    void hostilePages_data();
    void hostilePages();
    void collectionFolderGoesWithTheManager();
    void cyclicBaseTypes();

    V_META_BEGIN
    V_SLOT(hover_data)
    V_SLOT(hover)
    V_SLOT(withoutPlugin)
    V_SLOT(withoutDocumentationFolder)
    V_SLOT(requestErrors)
    V_SLOT(documentationFolder)
    V_SLOT(helpFileEntries)
    V_SLOT(hostilePages_data)
    V_SLOT(hostilePages)
    V_SLOT(collectionFolderGoesWithTheManager)
    V_SLOT(cyclicBaseTypes)
    V_META_END
};

void TestZelHover::hover_data()
{
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<VByteArray>("contents");
    const VByteArray item = markdown("A visual item that other items derive from.");
    const VByteArray width = markdown("The width of the item, in pixels.");
    // An object's type: its brief description, found by the type's name.
    VTest::newRow("object type") << u"Item {"_s << 1 << item;
    VTest::newRow("child object type")
        << u"Rectangle"_s << 2 << markdown("Fills an area with a colour, with an optional border.");
    // A binding: the property's page under "Item::width", found by anchor.
    VTest::newRow("binding") << u"width: 10"_s << 1 << width;
    // The first link names a page that is not there; the second one holds
    // a property row whose first paragraph is a bold note, so the second
    // paragraph is the hint.
    VTest::newRow("binding in a child, second link")
        << u"height:"_s << 2 << markdown("The height of the item, in pixels.");
    // A name in script code resolving to a property.
    VTest::newRow("property in script") << u"root.width\n"_s << 6 << width;
    // Methods and signals: the method strategy, by the first overload's
    // marker or by the name.
    VTest::newRow("method call") << u"forceActiveFocus"_s << 3
                                 << markdown("Gives the item the active focus.");
    VTest::newRow("signal call") << u"widthChanged"_s << 3
                                 << markdown("Sent when the width changes.");
    // Nothing documents a property of the document's own.
    VTest::newRow("own property") << u"count"_s << 1 << defaultHover;
    // An import is no kind the hover documents.
    VTest::newRow("import") << u"VyrBrisk"_s << 2 << defaultHover;
}

void TestZelHover::hover()
{
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(VByteArray, contents);
    HoverRig rig;
    VVERIFY(rig.root.codeModel()->documentationRoot() == helpFolder());
    VVERIFY(rig.open(docUri, document));
    const auto [line, character] = positionOf(document, marker, at);
    VCOMPARE(rig.hover(line, character), contents);
}

// No help plug-in: the same positions answer the default hover, and a
// folder with help files registers nothing and writes nothing.
void TestZelHover::withoutPlugin()
{
    PluginsElsewhere elsewhere;
    MessageLog log;
    HoverRig rig;
    VVERIFY(rig.open(docUri, document));
    const auto [line, character] = positionOf(document, u"width: 10"_s, 1);
    VCOMPARE(rig.hover(line, character), defaultHover);
    const auto [typeLine, typeCharacter] = positionOf(document, u"Item {"_s, 1);
    VCOMPARE(rig.hover(typeLine, typeCharacter), defaultHover);
    for (const VString &message : MessageLog::take())
        VVERIFY(!message.contains(u"helpUtils"_s));
}

// The plug-in without help files: nothing to look in, the default hover.
void TestZelHover::withoutDocumentationFolder()
{
    HoverRig rig{VString()};
    VVERIFY(rig.open(docUri, document));
    const auto [line, character] = positionOf(document, u"width: 10"_s, 1);
    VCOMPARE(rig.hover(line, character), defaultHover);
}

void TestZelHover::requestErrors()
{
    HoverRig rig;
    VCOMPARE(rig.hover(0, 0), VByteArray("error 0 Received invalid request"));
    VVERIFY(rig.open(docUri, document));
    // Past the last line and past a line's end: nothing to document.
    VCOMPARE(rig.hover(400, 0), defaultHover);
    VCOMPARE(rig.hover(2, 400), defaultHover);

    ServerRig plain;
    const VByteArrayList answers = plain.initialize();
    VCOMPARE(answers.size(), 1);
    VCOMPARE(compact(json(answers.at(0))[u"result"_s][u"capabilities"_s][u"hoverProvider"_s]),
             VByteArray("true"));
}

// A path is applied once: setting it again reads nothing new. A folder
// without help files is reported.
void TestZelHover::documentationFolder()
{
    VTemporaryDir folder;
    VVERIFY(folder.isValid());
    VVERIFY(VFile::copy(helpFolder() + u"/brisk.vch"_s, folder.filePath(u"a.vch"_s)));
    HelpManager help;
    VVERIFY(help.helpProvider() != nullptr);
    help.setDocumentationRootPath(folder.path());
    VCOMPARE(help.helpProvider()->documentationNamespaces(), VStringList{u"dev.zel.brisk"_s});

    {
        VFile more(folder.filePath(u"more.vch"_s));
        VVERIFY(more.open(VIODevice::WriteOnly));
        more.write("namespace more\nidentifier Extra item.html\n");
    }
    help.setDocumentationRootPath(folder.path());
    VCOMPARE(help.helpProvider()->documentationNamespaces(), VStringList{u"dev.zel.brisk"_s});

    VTemporaryDir empty;
    VVERIFY(std::filesystem::create_directory((empty.path() + u"/sub.vch"_s).toStdString()));
    MessageLog log;
    help.setDocumentationRootPath(empty.path());
    VCOMPARE(MessageLog::take(),
             VStringList{u"1 vyr.languageserver.helpUtils No documentation files found in the "
                         u"Vyr doc installation path: "_s +
                         empty.path()});
    VCOMPARE(help.documentationRootPath(), empty.path());
    // Files registered before stay registered.
    VCOMPARE(help.helpProvider()->documentationNamespaces(), VStringList{u"dev.zel.brisk"_s});
}

// The entries of a help file: pages outside its folder, lines of no kind
// and incomplete lines are left out; a page is read only through a link.
void TestZelHover::helpFileEntries()
{
    HelpManager help;
    VVERIFY(help.helpProvider() != nullptr);
    help.setDocumentationRootPath(helpFolder());
    VZelLSHelpProviderBase *provider = help.helpProvider();
    VCOMPARE(provider->keywords(), (VStringList{u"Item::forceActiveFocus"_s, u"Item::height"_s,
                                                u"Item::width"_s, u"Item::widthChanged"_s}));
    VCOMPARE(provider->identifiers(), (VStringList{u"Item"_s, u"Rectangle"_s}));
    const VList<VZelLSHelpProviderBase::DocumentLink> height =
        provider->linksForKeyword(u"Item::height"_s);
    VCOMPARE(height.size(), vsizetype(2));
    VCOMPARE(height.at(0).url.toLocalFile(), helpFolder() + u"/missing.html"_s);
    VCOMPARE(height.at(1).url.toLocalFile(), helpFolder() + u"/item.html"_s);
    VVERIFY(provider->readFileData(height.at(0).url).isEmpty());
    VVERIFY(provider->readFileData(height.at(1).url).startsWith("<html>"));
    VVERIFY(provider->linksForKeyword(u"Item::visible"_s).isEmpty());
    VVERIFY(provider->readFileData(VUrl::fromLocalFile(helpFolder() + u"/brisk.vch"_s)).isEmpty());
    VVERIFY(provider->readFileData(VUrl(u"https://example.org/item.html"_s)).isEmpty());
}

void TestZelHover::hostilePages_data()
{
    VTest::addHostileFileRows();
}

// A page that a workspace's help file names but that is no readable regular
// file is refused at once with a warning naming it: the hover is the
// default one, and the server answers the next request.
void TestZelHover::hostilePages()
{
    VFETCH(VTest::HostileFile, kind);
    VFETCH(VString, reason);
    VTemporaryDir folder;
    VVERIFY(folder.isValid());
    {
        VFile help(folder.filePath(u"h.vch"_s));
        VVERIFY(help.open(VIODevice::WriteOnly));
        help.write("identifier Item page.html\n");
    }
    const VString page = folder.filePath(u"page.html"_s);
    VVERIFY(VTest::makeHostileFile(kind, page));

    MessageLog log;
    HelpManager help;
    VVERIFY(help.helpProvider() != nullptr);
    help.setDocumentationRootPath(folder.path());
    const auto links = help.helpProvider()->linksForIdentifier(u"Item"_s);
    VCOMPARE(links.size(), vsizetype(1));
    VByteArray bytes("untouched");
    VVERIFY(VTest::endsWithin(
        5000, [&] { bytes = help.helpProvider()->readFileData(links.at(0).url); }, page));
    VVERIFY(bytes.isEmpty());
    const VString warning = u"Cannot read the help file "_s + page + u": "_s + reason;
    const VStringList read = MessageLog::take().filter(u"Cannot read"_s);
    VVERIFY2(read.size() == 1 && read.first().endsWith(warning),
             read.join(u'\n').toStdString().c_str());

    HoverRig rig(folder.path());
    VVERIFY(rig.open(docUri, document));
    VCOMPARE(rig.hover(1, 1), defaultHover);
    const VStringList told = MessageLog::take().filter(u"Cannot read"_s);
    VVERIFY2(told.size() == 1 && told.first().endsWith(warning),
             told.join(u'\n').toStdString().c_str());
    VCOMPARE(rig.hover(3, 5), defaultHover);
}

// The collection file lies in a folder of the manager's own, which goes
// with it.
void TestZelHover::collectionFolderGoesWithTheManager()
{
    VString folder;
    {
        HelpManager first;
        HelpManager second;
        VVERIFY(!first.collectionFile().isEmpty());
        VVERIFY(first.collectionFile().endsWith(u"/collectionFile.vhc"_s));
        folder = VFileInfo(first.collectionFile()).absolutePath();
        VVERIFY(VFileInfo(folder).isDir());
        VVERIFY(VFileInfo(second.collectionFile()).absolutePath() != folder);
        const auto permissions = std::filesystem::status(folder.toStdString()).permissions();
        VCOMPARE(permissions &
                     (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                 std::filesystem::perms::none);
    }
    VVERIFY(!VFileInfo(folder).exists());
}

// Two documents whose types derive from each other: the walks over base
// types stop, the hover answers.
void TestZelHover::cyclicBaseTypes()
{
    VTemporaryDir folder;
    VVERIFY(folder.isValid());
    const auto write = [&](const VString &name, const VByteArray &text) {
        VFile file(folder.filePath(name));
        return file.open(VIODevice::WriteOnly) && file.write(text) == text.size();
    };
    VVERIFY(write(u"A.zel"_s, "B {}\n"));
    VVERIFY(write(u"B.zel"_s, "A {}\n"));
    const VString text = u"A {\n    width: 1\n}\n"_s;
    VVERIFY(write(u"Doc.zel"_s, text.toUtf8()));
    HoverRig rig;
    const VByteArray uri = VUrl::fromLocalFile(folder.filePath(u"Doc.zel"_s)).toEncoded();
    VVERIFY(rig.open(uri, text));
    VCOMPARE(rig.hover(0, 0, uri), defaultHover);
    VCOMPARE(rig.hover(1, 5, uri), defaultHover);
}

VTEST_MAIN(TestZelHover)
