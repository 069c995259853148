#pragma once

// A text dump of script elements for the script-building tests: one line per
// element or list with its place, kind, full region and other regions (from
// its node in the file-location tree), then its values; its elements and
// lists follow, indented by two spaces.
//
//   scriptElement: ScriptBinaryExpression 0+5 OperatorToken 2+1 operation=255
//     left: ScriptIdentifierExpression 0+1 identifier="a"
//
// A location is written "k+n" for a token of length n at index k of the code
// of a binding that starts at (codeOffset, line 2, codeColumn), "-" for the
// empty location, else "offset+length@line:column". Regions are written by
// name without "Region", in name order.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <initializer_list>
#include <utility>

namespace ZelDomTest {

struct ScriptDump
{
    // Where the dumped code starts: its offset and column on line 2.
    vuint32 codeOffset = 0;
    vuint32 codeColumn = 1;

    VString location(VZelJS::SourceLocation l) const
    {
        if (!l.isValid() && l.length == 0)
            return VString(u"-");
        if (l.startLine == 2 && l.offset >= codeOffset &&
            l.startColumn == codeColumn + l.offset - codeOffset)
            return VString::number(l.offset - codeOffset) + u'+' + VString::number(l.length);
        return VString::number(l.offset) + u'+' + VString::number(l.length) + u'@' +
               VString::number(l.startLine) + u':' + VString::number(l.startColumn);
    }

    static VString value(const VCborValue &v)
    {
        if (v.isString())
            return u'"' + v.toString() + u'"';
        if (v.isBool())
            return v.toBool() ? VString(u"true") : VString(u"false");
        if (v.isNull())
            return VString(u"null");
        if (v.isInteger())
            return VString::number(v.toInteger());
        if (v.isDouble())
            return VString::number(v.toDouble());
        return VString(u"?");
    }

    // Appends the lines of `item` and its sub-elements; `base` is the
    // file-location node below which the item's path leads to its node.
    void item(const VZelJS::Dom::DomItem &item, const VZelJS::Dom::FileLocations::Tree &base,
              const VString &place, int depth, VString &out) const
    {
        using namespace VZelJS::Dom;
        VString line =
            VString(depth * 2, u' ') + place + u": " + domTypeToString(item.internalKind());
        if (const FileLocations::Tree n = FileLocations::find(base, item.pathFromOwner())) {
            line += u' ' + location(n->info().fullRegion);
            VStringList regions;
            for (auto it = n->info().regions.cbegin(); it != n->info().regions.cend(); ++it) {
                if (it.key() == MainRegion)
                    continue;
                VString name = fileLocationRegionName(it.key()).toString();
                name.chop(6);
                regions.append(name + u' ' + location(it.value()));
            }
            regions.sort();
            for (const VString &r : regions)
                line += u' ' + r;
        } else {
            line += VString(u" (no node)");
        }
        VList<std::pair<VString, DomItem>> subs;
        item.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker maker) {
            const DomItem sub = maker();
            const VString name = c.kind() == PathEls::Kind::Index
                                     ? u'[' + VString::number(c.index()) + u']'
                                     : c.name();
            if (sub.internalKind() == DomType::ConstantData)
                line += u' ' + name + u'=' + value(sub.value());
            else
                subs.append({name, sub});
            return true;
        });
        out += line + u'\n';
        for (const auto &[name, sub] : subs)
            this->item(sub, base, name, depth + 1, out);
    }
};

// The lines, each ended by a line feed.
inline VString lines(std::initializer_list<const char16_t *> ls)
{
    VString res;
    for (const char16_t *l : ls) {
        res += VStringView(l);
        res += u'\n';
    }
    return res;
}

} // namespace ZelDomTest
