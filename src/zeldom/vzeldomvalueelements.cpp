/*
 * Gives the list, pointer-list, map and script-element views their traversal, and the two list
 * kinds their source output. A visit hands the visitor a path component and a function that builds
 * the item on demand; a visitor returns false to stop the walk. List and Map reach their data
 * through the functions stored in them, while a pointer list goes through the virtual index() of
 * its typed subclass. The dump and write-out of List run on the same traversal as its visits, so
 * they see the same entries in the same order.
 */
#include "zeldom/vzeldomvalueelements.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptelements.h"

#include "vyr/core/vlogging.h"

#include <algorithm>

namespace VZelJS {
namespace Dom {

bool List::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return iterateDirectSubpathsConst(self, visitor);
}

bool List::iterateDirectSubpathsConst(const DomItem &self, DirectVisitor visitor) const
{
    // This path bypasses m_length and m_lookup, but indexes() and index() still use them, so an
    // iterator function has to agree with both on count and order.
    if (m_iterator) {
        return m_iterator(self, [visitor](vint64 i, FunctionRef<DomItem()> itemF) {
            return visitor(PathEls::Index(i), itemF);
        });
    }
    const vint64 len = m_length(self);
    for (vint64 i = 0; i < len; ++i) {
        if (!visitor(PathEls::Index(i), [this, &self, i]() { return m_lookup(self, i); }))
            return false;
    }
    return true;
}

void List::dump(const DomItem &self, const Sink &sink, int indent, DumpFilter filter) const
{
    bool first = true;
    sink(u"[");
    iterateDirectSubpathsConst(self, [&](const PathEls::PathComponent &c, DomItemMaker itemF) {
        const DomItem item = itemF();
        // Filtered entries still use up an index, so the comma depends on what was printed: if
        // entry 0 is rejected, entry 1 must not start with one.
        if (!filter(self, c, item))
            return true;
        if (first)
            first = false;
        else
            sink(u",");
        sinkNewline(sink, indent + 2);
        item.dump(sink, indent + 2, filter);
        return true;
    });
    sink(u"]");
}

vint64 List::indexes(const DomItem &self) const
{
    return m_length(self);
}

DomItem List::index(const DomItem &self, vint64 index) const
{
    return m_lookup(self, index);
}

void List::writeOut(const DomItem &self, OutWriter &ow) const
{
    writeOut(self, ow, true);
}

void List::writeOut(const DomItem &self, OutWriter &ow, bool compact) const
{
    ow.writeRegion(LeftBracketRegion);
    const int indentSize = ow.lineWriter.options().formatOptions.indentSize;
    ow.indent += indentSize;
    bool first = true;
    // An iterator function does not tell the count in advance, so the separator goes before each
    // entry except the first.
    iterateDirectSubpathsConst(self, [&](const PathEls::PathComponent &, DomItemMaker itemF) {
        if (first) {
            first = false;
        } else {
            ow.writeRegion(CommaTokenRegion);
            ow.lineWriter.ensureSpace(LineWriter::TextAddType::Spacing);
        }
        if (!compact)
            ow.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
        itemF().writeOut(ow);
        return true;
    });
    // Here first is still true only if no entry was visited, which keeps the brackets of an empty
    // list together.
    if (!compact && !first)
        ow.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
    ow.indent -= indentSize;
    ow.writeRegion(RightBracketRegion);
}

ListPBase::ListPBase(const Path &pathFromOwner, const VList<const void *> &pList,
                     const VString &elType, ListOptions options)
    : DomElement(pathFromOwner), m_elType(elType)
{
    if (options == ListOptions::Reverse) {
        m_pList.reserve(pList.size());
        // The test reads i before the decrement: size 3 appends pointers 2, 1, 0, and size 0 ends
        // at once without i wrapping into a bad index.
        for (vsizetype i = pList.size(); i-- > 0;)
            m_pList.append(pList.at(i));
    } else {
        m_pList = pList;
    }
}

bool ListPBase::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const vint64 len = m_pList.size();
    for (vint64 i = 0; i < len; ++i) {
        // A null pointer keeps its position: it is still visited, and its item is the empty one.
        if (!visitor(PathEls::Index(i), [this, &self, i]() { return index(self, i); }))
            return false;
    }
    return true;
}

void ListPBase::writeOut(const DomItem &self, OutWriter &ow) const
{
    writeOut(self, ow, true);
}

void ListPBase::writeOut(const DomItem &self, OutWriter &ow, bool compact) const
{
    ow.writeRegion(LeftBracketRegion);
    const int indentSize = ow.lineWriter.options().formatOptions.indentSize;
    ow.indent += indentSize;
    const vint64 len = m_pList.size();
    for (vint64 i = 0; i < len; ++i) {
        if (!compact)
            ow.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
        index(self, i).writeOut(ow);
        if (i + 1 < len) {
            ow.writeRegion(CommaTokenRegion);
            ow.lineWriter.ensureSpace(LineWriter::TextAddType::Spacing);
        }
    }
    if (!compact && len > 0)
        ow.lineWriter.ensureNewline(1, LineWriter::TextAddType::Spacing);
    ow.indent -= indentSize;
    ow.writeRegion(RightBracketRegion);
}

bool Map::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const VSet<VString> keySet = m_keys(self);
    VList<VString> keys;
    keys.reserve(keySet.size());
    for (const VString &k : keySet)
        keys.append(k);
    // Sorting makes the visit independent of the set's own iteration order; "B" comes before "a".
    std::sort(keys.begin(), keys.end());
    for (const VString &k : keys) {
        // The item function refers to k and self by reference, so it must be called during the
        // visit and not stored.
        if (!visitor(PathEls::Key(k), [this, &self, &k]() { return m_lookup(self, k); }))
            return false;
    }
    return true;
}

VSet<VString> Map::keys(const DomItem &self) const
{
    return m_keys(self);
}

DomItem Map::key(const DomItem &self, const VString &name) const
{
    return m_lookup(self, name);
}

void SimpleObjectWrapBase::warnNoWriteOut(const char *typeName)
{
    vCWarning(writeOutLog) << "Ignoring writeout to wrapped object not supporting it (" << typeName;
}

const DomBase *ScriptElementDomWrapper::base() const
{
    return m_element.base().get();
}

DomType ScriptElementDomWrapper::kind() const
{
    const DomBase *b = base();
    // An empty variant has no element to ask, so it reports Empty.
    return b ? b->kind() : DomType::Empty;
}

} // namespace Dom
} // namespace VZelJS
