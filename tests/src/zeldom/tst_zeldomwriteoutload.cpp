// The load for a write-out (DomItem::fromCodeForWriteOut): a document without
// comments keeps, in each location node, only what the write-out reads (the
// full and main regions) and makes no nodes for ids, method bodies and
// parameters; the nodes it makes, their full and main regions, the write-out
// and the write-out checks are those of the ordinary load. A document with
// comments is loaded as ever.

#include "zeldomrepositoryfiles.h"

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomtop.h"
#include "zeldom/vzeldomwriteoutcheck.h"
#include "zeldom/vzeldomwriteoutrecord.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsengine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

using ZelDomTest::readSource;

VString locationText(const SourceLocation &l)
{
    return VString::number(l.offset) + u"+"_s + VString::number(l.length) + u"@"_s +
           VString::number(l.startLine) + u":"_s + VString::number(l.startColumn);
}

// What one location node holds.
struct NodeRecord
{
    VString full;
    VString main;        // the stored main region, empty when none is stored
    VStringList regions; // "Name=location" of every stored region
};

// The location tree of the document, by the text of each node's path.
std::map<VString, NodeRecord> locationsOf(const DomItem &file)
{
    std::map<VString, NodeRecord> res;
    const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
    if (!zelFile)
        return res;
    FileLocations::visitTree(
        zelFile->fileLocationsTree(), [&res](const Path &path, const FileLocations::Tree &node) {
            NodeRecord &r = res[path.toString()];
            const FileLocations::Info &info = node->info();
            r.full = locationText(info.fullRegion);
            for (auto it = info.regions.begin(); it != info.regions.end(); ++it) {
                r.regions.append(VString(fileLocationRegionName(it.key())) + u"="_s +
                                 locationText(it.value()));
                if (it.key() == MainRegion)
                    r.main = locationText(it.value());
            }
            return true;
        });
    return res;
}

VString writtenOut(const DomItem &file, const LineWriterOptions &options = LineWriterOptions())
{
    const std::unique_ptr<LineWriter> lw = makeLineWriter([](VStringView) {}, u"a.zel"_s, options);
    OutWriter ow(*lw);
    file.writeOutForFile(ow, WriteOutChecks());
    return ow.writtenText;
}

bool recordedChecksPass(const DomItem &file, const VString &written)
{
    return WriteOutRecord(file, WriteOutCheck::Default)
        .checksPass(written, LineWriterOptions(), u"a.zel"_s);
}

// Empty when the two loads of `code` agree on everything the write-out and
// its checks read; else what differs. With `sameRegions` every stored region
// must agree too.
VString disagreement(const VString &code, bool sameRegions)
{
    const DomItem plain = DomItem::fromCode(code, DomType::ZelFile);
    const DomItem lean = DomItem::fromCodeForWriteOut(code);
    const std::map<VString, NodeRecord> a = locationsOf(plain);
    const std::map<VString, NodeRecord> b = locationsOf(lean);
    // Every node of the lean load is one of the ordinary load's, with its
    // regions; of those only the nodes of ids, method bodies and parameters
    // may be missing, and only without comments.
    for (const auto &[path, full] : a) {
        const auto it = b.find(path);
        if (it == b.end()) {
            const bool commentsOnly = path.endsWith(u".ids"_s) || path.contains(u".ids["_s) ||
                                      path.endsWith(u".body"_s) || path.contains(u".parameters"_s);
            if (sameRegions || !commentsOnly)
                return u"node "_s + path + u" missing in the lean load"_s;
            continue;
        }
        const NodeRecord &leanNode = it->second;
        if (full.full != leanNode.full)
            return u"full region of "_s + path + u": "_s + full.full + u" against "_s +
                   leanNode.full;
        if (full.main != leanNode.main)
            return u"main region of "_s + path + u": "_s + full.main + u" against "_s +
                   leanNode.main;
        for (const VString &r : leanNode.regions) {
            if (!full.regions.contains(r))
                return u"region "_s + r + u" of "_s + path + u" only in the lean load"_s;
        }
        if (sameRegions && full.regions != leanNode.regions)
            return u"regions of "_s + path + u": "_s + full.regions.join(u" "_s) + u" against "_s +
                   leanNode.regions.join(u" "_s);
    }
    for (const auto &[path, leanNode] : b) {
        if (a.find(path) == a.end())
            return u"node "_s + path + u" only in the lean load"_s;
    }
    LineWriterOptions narrow;
    narrow.maxLineLength = 30;
    for (const LineWriterOptions &options : {LineWriterOptions(), narrow}) {
        const VString written = writtenOut(plain, options);
        if (written != writtenOut(lean, options))
            return u"write-out differs"_s;
    }
    const VString written = writtenOut(plain);
    if (recordedChecksPass(plain, written) != recordedChecksPass(lean, written))
        return u"recorded checks differ"_s;
    return VString();
}

// The regions stored in the lean load at the node whose path text ends with
// `pathEnd`, by name in region order; "<none>" without such a node.
VString leanRegionNames(const VString &code, const VString &pathEnd)
{
    const std::map<VString, NodeRecord> nodes = locationsOf(DomItem::fromCodeForWriteOut(code));
    for (const auto &[path, record] : nodes) {
        if (!path.endsWith(pathEnd))
            continue;
        VStringList names;
        for (const VString &r : record.regions)
            names.append(r.left(r.indexOf(u'=')));
        return names.join(u" "_s);
    }
    return u"<none>"_s;
}

} // namespace

class TestZelDomWriteOutLoad : public VObject
{
    V_OBJECT(TestZelDomWriteOutLoad, VObject)

private:
    void sameForWriteOut_data();
    void sameForWriteOut();
    void innerRegionsLeftOut_data();
    void innerRegionsLeftOut();
    void commentsKeepEveryRegion();
    void repositoryDocuments_data();
    void repositoryDocuments();

    V_META_BEGIN
    V_SLOT(sameForWriteOut_data)
    V_SLOT(sameForWriteOut)
    V_SLOT(innerRegionsLeftOut_data)
    V_SLOT(innerRegionsLeftOut)
    V_SLOT(commentsKeepEveryRegion)
    V_SLOT(repositoryDocuments_data)
    V_SLOT(repositoryDocuments)
    V_META_END
};

// One construct a row, each without comments.
void TestZelDomWriteOutLoad::sameForWriteOut_data()
{
    VTest::addColumn<VString>("code");
    const struct
    {
        const char *name;
        const char16_t *code;
    } rows[] = {
        {"object with id", u"import ZEL\nItem {\n    id: root\n    width: 3\n}\n"},
        {"nested objects",
         u"Item {\n    Rectangle {\n        Text { text: \"a\"; x: 2 }\n    }\n}\n"},
        {"value on the next line", u"Item {\n    property int x:\n        3\n    y:\n  4\n}\n"},
        {"qualified names", u"Item {\n    anchors.left: parent.left\n    font.pixelSize: 3\n}\n"},
        {"on bindings", u"Item {\n    Behavior on x { NumberAnimation {} }\n}\n"},
        {"object binding", u"Item {\n    font: Font { size: 3 }\n}\n"},
        {"array binding", u"Item {\n    states: [\n        State { name: \"a\" },\n"
                          u"        State { name: \"b\" }\n    ]\n}\n"},
        {"property forms", u"Item {\n    required property int a\n    readonly property var b: 1\n"
                           u"    default property list<Item> c\n    property alias d: e.f\n}\n"},
        {"signals and methods", u"Item {\n    signal s(int a, string b)\n    signal t\n"
                                u"    function f(a, b = 2) { return a + b }\n    function g(x: "
                                u"int): int { return x }\n}\n"},
        {"enumeration", u"Item {\n    enum E { A, B = 3, C }\n}\n"},
        {"inline component", u"Item {\n    component C: Rectangle { width: 2 }\n    C {}\n}\n"},
        {"pragmas and imports", u"pragma Singleton\npragma ListPropertyAssignBehavior: Replace\n"
                                u"import ZEL 2.15\nimport \"dir\" as D\nItem {}\n"},
        {"script block binding",
         u"Item {\n    x: {\n        var a = 1\n        return a\n    }\n}\n"},
        {"attached and grouped", u"Item {\n    Keys.onPressed: event.accepted = true\n}\n"},
        {"one line", u"Item { id: a; x: 1; Item { y: 2 } }"},
    };
    for (const auto &row : rows)
        VTest::newRow(row.name) << VString(row.code);
}

void TestZelDomWriteOutLoad::sameForWriteOut()
{
    VFETCH(VString, code);
    const VString problem = disagreement(code, false);
    VVERIFY2(problem.isEmpty(), problem.toUtf8().constData());
}

// The regions the lean load keeps, from its rule: the main region, and a
// token region only where it lies outside the element's main region (it
// widens the full region); listed in the order of the region kinds.
void TestZelDomWriteOutLoad::innerRegionsLeftOut_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("pathEnd");
    VTest::addColumn<VString>("regions");
    VTest::newRow("script binding")
        << u"Item {\n    x: 1\n}\n"_s << u".bindings[\"x\"][0]"_s << u"MainRegion"_s;
    VTest::newRow("child object") << u"Item {\n    Text { x: 1 }\n}\n"_s << u".children[0]"_s
                                  << u"MainRegion"_s;
    // An id's regions are kept by its object; the id has no node.
    VTest::newRow("id") << u"Item {\n    id: root\n}\n"_s << u".ids[\"root\"][0]"_s << u"<none>"_s;
    VTest::newRow("method") << u"Item {\n    function f(a) { return a }\n}\n"_s
                            << u".methods[\"f\"][0]"_s << u"MainRegion"_s;
    VTest::newRow("method body") << u"Item {\n    function f(a) { return a }\n}\n"_s
                                 << u".methods[\"f\"][0].body"_s << u"<none>"_s;
    VTest::newRow("signal parameter")
        << u"Item {\n    signal s(int a)\n}\n"_s << u".parameters[0]"_s << u"<none>"_s;
    // The colon lies before the statement that is the binding's main
    // region: it stays.
    VTest::newRow("property's binding")
        << u"Item {\n    property int x:\n        3\n}\n"_s << u".bindings[\"x\"][0]"_s
        << u"ColonTokenRegion MainRegion"_s;
}

void TestZelDomWriteOutLoad::innerRegionsLeftOut()
{
    VFETCH(VString, code);
    VFETCH(VString, pathEnd);
    VFETCH(VString, regions);
    VCOMPARE(leanRegionNames(code, pathEnd), regions);
    VVERIFY(disagreement(code, false).isEmpty());
}

void TestZelDomWriteOutLoad::commentsKeepEveryRegion()
{
    const VString code = u"Item {\n    // a\n    x: 1\n    Text { y: /* b */ 2 }\n}\n"_s;
    VVERIFY(leanRegionNames(code, u".bindings[\"x\"][0]"_s) != u"MainRegion"_s);
    const VString problem = disagreement(code, true);
    VVERIFY2(problem.isEmpty(), problem.toUtf8().constData());
}

void TestZelDomWriteOutLoad::repositoryDocuments_data()
{
    VTest::addColumn<VString>("file");
    ZelDomTest::addRepositoryFileRows(ZelDomTest::repositoryFiles({"tests", "programs"}, {".zel"}));
}

// Every document of the tree: with comments the lean load keeps every region.
void TestZelDomWriteOutLoad::repositoryDocuments()
{
    VFETCH(VString, file);
    const VString code = readSource(file.toStdString());
    if (code.isEmpty())
        VSKIP("an empty document");
    const std::shared_ptr<ZelFile> parsed = DomItem::fromCode(code).ownerAs<ZelFile>();
    const bool hasComments = parsed && parsed->engine() && !parsed->engine()->comments().isEmpty();
    const VString problem = disagreement(code, hasComments);
    VVERIFY2(problem.isEmpty(), problem.toUtf8().constData());
}

VTEST_MAIN(TestZelDomWriteOutLoad)
