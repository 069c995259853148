#pragma once

// Documents built with script elements and the text dump of their element
// trees that the script-building tests compare with expectations written by
// hand: one line per element or list with its place, kind and regions (from
// its file-location node), then its values; children follow, indented.

#include "zeldom/vzeldomastcreator.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/zel/vzeljsast.h"

#include "zeldomdocmessages.h"

#include <functional>
#include <initializer_list>
#include <memory>

namespace ZelDomScriptDump {

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

// The code of a row is the value of the binding x, on the document's second
// line at column 8 (offset 14).
inline const char16_t *const prefix = u"Item {\n    x: ";
inline constexpr vuint32 codeOffset = 14;
inline constexpr vuint32 codeColumn = 8;

inline const Path bindingPath =
    Path::fromString(u".components[\"\"][0].objects[0].bindings[\"x\"][0]");

// A document built with script elements.
struct Doc
{
    std::shared_ptr<DomEnvironment> env;
    std::shared_ptr<ZelFile> file;
    DomItem item;
    bool enabledAfter = false;

    FileLocations::Tree tree() const { return file->fileLocationsTree(); }
    FileLocations::Tree node(const Path &p) const { return FileLocations::find(tree(), p); }
    const ZelObject &root() const
    {
        return valueFromMultimap(std::as_const(*file).components(), VString(), 0)
            ->objects()
            .first();
    }
    const Binding &binding(const VString &name) const { return *root().bindings().constFind(name); }
    VStringList messages() const { return ZelDomTest::documentMessages(env, file); }
};

// Builds the document; `prepare` may act on the builder before the walk.
inline Doc build(const VString &code,
                 const std::function<void(VZelDomAstCreator &)> &prepare = nullptr,
                 bool enable = true)
{
    Doc d;
    d.env = std::make_shared<DomEnvironment>(VList<VString>(),
                                             DomEnvironment::Option::SingleThreaded |
                                                 DomEnvironment::Option::NoDependencies,
                                             DomCreationOption::PlainNoComments);
    d.file = std::make_shared<ZelFile>(u"/work/doc/Main.zel"_s, code);
    d.env->addZelFile(d.file, AddOption::Overwrite);
    d.item = DomItem(d.env).copy(d.file);
    VZelDomAstCreator creator{MutableDomItem(d.item)};
    creator.setScriptExpressionsEnabled(enable);
    if (prepare)
        prepare(creator);
    if (AST::UiProgram *program = d.file->ast())
        AST::Node::accept(program, &creator);
    d.enabledAfter = creator.scriptExpressionsEnabled();
    return d;
}

// A location in the notation of the expected dumps: "k+n" for a token of
// length n at index k of a row's code, "-" for the empty location, else
// "offset+length@line:column".
inline VString locText(SourceLocation l)
{
    if (!l.isValid() && l.length == 0)
        return u"-"_s;
    if (l.startLine == 2 && l.offset >= codeOffset &&
        l.startColumn == codeColumn + l.offset - codeOffset)
        return VString::number(l.offset - codeOffset) + u'+' + VString::number(l.length);
    return VString::number(l.offset) + u'+' + VString::number(l.length) + u'@' +
           VString::number(l.startLine) + u':' + VString::number(l.startColumn);
}

inline VString valueText(const VCborValue &v)
{
    if (v.isString())
        return u'"' + v.toString() + u'"';
    if (v.isBool())
        return v.toBool() ? u"true"_s : u"false"_s;
    if (v.isNull())
        return u"null"_s;
    if (v.isInteger())
        return VString::number(v.toInteger());
    if (v.isDouble())
        return VString::number(v.toDouble());
    return u"?"_s;
}

// One line per element or list: its place, kind, full region and other
// regions (by name, "Region" left off) from its node below base, then its
// values; its elements and lists follow, indented.
inline void dumpItem(const DomItem &item, const FileLocations::Tree &base, const VString &place,
                     int depth, VString &out)
{
    VString line = VString(depth * 2, u' ') + place + u": " + domTypeToString(item.internalKind());
    if (const FileLocations::Tree n = FileLocations::find(base, item.pathFromOwner())) {
        line += u' ' + locText(n->info().fullRegion);
        VStringList regions;
        for (auto it = n->info().regions.cbegin(); it != n->info().regions.cend(); ++it) {
            if (it.key() == MainRegion)
                continue;
            VString name = fileLocationRegionName(it.key()).toString();
            name.chop(6);
            regions.append(name + u' ' + locText(it.value()));
        }
        regions.sort();
        for (const VString &r : regions)
            line += u' ' + r;
    } else {
        line += u" (no node)"_s;
    }
    VList<std::pair<VString, DomItem>> subs;
    item.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker maker) {
        const DomItem sub = maker();
        const VString name =
            c.kind() == PathEls::Kind::Index ? u'[' + VString::number(c.index()) + u']' : c.name();
        if (sub.internalKind() == DomType::ConstantData)
            line += u' ' + name + u'=' + valueText(sub.value());
        else
            subs.append({name, sub});
        return true;
    });
    out += line + u'\n';
    for (const auto &[name, sub] : subs)
        dumpItem(sub, base, name, depth + 1, out);
}

// The dump of the script element of binding x, or why there is none.
inline VString dumpBinding(const Doc &d)
{
    const DomItem value = d.item.path(bindingPath).field(u"value");
    const DomItem element = value.field(u"scriptElement");
    if (!element)
        return u"(no script element)"_s;
    VString out;
    dumpItem(element, d.node(bindingPath.withField(u"value")), u"scriptElement"_s, 0, out);
    return out;
}

// The warning a document gets when script building stops.
inline const VString buildingStopped =
    u"Could not build the script elements of this document from here on"_s;

// The document built by the scope-aware pair, as a document loaded for
// semantic analysis is (filled on first use); the path's folder should not
// exist, so that it brings no types.
inline Doc buildWithSemantics(const VString &code, const VString &path)
{
    Doc d;
    d.env = std::make_shared<DomEnvironment>(VList<VString>(),
                                             DomEnvironment::Option::SingleThreaded |
                                                 DomEnvironment::Option::NoDependencies,
                                             DomCreationOption::WithSemantics);
    d.file = std::make_shared<ZelFile>(path, code);
    d.env->addZelFile(d.file, AddOption::Overwrite);
    d.item = DomItem(d.env).copy(d.file);
    d.env->populateFromZelFile(MutableDomItem(d.item));
    return d;
}

// Runs `run` on a builder with script building on over an empty document:
// the builder must stop building with an empty stack and the warning.
inline void checkBuildingStops(const std::function<void(VZelDomAstCreator &)> &run)
{
    Doc d = build(u"Item {}"_s);
    VZelDomAstCreator creator{MutableDomItem(d.item)};
    creator.setScriptExpressionsEnabled(true);
    run(creator);
    VVERIFY(!creator.scriptExpressionsEnabled());
    VCOMPARE(creator.scriptStackSize(), vsizetype(0));
    VCOMPARE(d.messages(), VStringList{buildingStopped});
}

// The columns of a table of snippets: the code of x and its expected dump.
inline void addSnippetColumns()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("expected");
}

// A row of such a table: x's code built in a valid document gives the
// expected dump and no message, and building goes on after it (the next
// binding, y, gets its element).
inline void checkSnippet(const VString &code, const VString &expected)
{
    const Doc d = build(VStringView(prefix) + code + u"\n    y: z\n}"_s);
    VCOMPARE(d.file->isValid(), true);
    VCOMPARE(dumpBinding(d), expected);
    VVERIFY(d.enabledAfter);
    VVERIFY(d.binding(u"y"_s).scriptExpressionValue()->scriptElement());
    VCOMPARE(d.messages(), VStringList());
}

inline VString lines(std::initializer_list<const char16_t *> ls)
{
    VString res;
    for (const char16_t *l : ls) {
        res += VStringView(l);
        res += u'\n';
    }
    return res;
}

} // namespace ZelDomScriptDump
