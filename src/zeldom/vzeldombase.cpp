/*
 * Default behaviour for DOM elements, built on one traversal: lookups by field, index or key, the
 * lists of names and the dump go through iterateDirectSubpaths of the item, so an element that
 * implements that visit gets the others from it. A visitor returns true to go on and false to
 * stop, and receives a maker that builds the child item only when called. Positions come from
 * paths: an element keeps its path relative to its owner, and the canonical path and the
 * containing object are worked out from it on demand. The last part applies the same scheme to
 * empty items and to constant CBOR data.
 */
#include "zeldom/vzeldombase.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlogging.h"

#include <mutex>

namespace VZelJS {
namespace Dom {

using namespace Vyr::Literals;

// Types without a case count as objects, so a new map, list or value type needs its own case here.
// ConstantData gives Value only as a first answer: ConstantData::domKind overrides it after
// looking at the data held.
DomKind kind2domKind(DomType k)
{
    switch (k) {
    case DomType::Empty:
        return DomKind::Empty;
    case DomType::Map:
        return DomKind::Map;
    case DomType::List:
    case DomType::ListP:
        return DomKind::List;
    case DomType::ConstantData:
        return DomKind::Value;
    default:
        return DomKind::Object;
    }
}

DomKind DomBase::domKind() const
{
    return kind2domKind(kind());
}

DomItem DomBase::containingObject(const DomItem &self) const
{
    // An item outside any environment (a document nobody holds) has no
    // containing object: that is an answer, not an error to report.
    const Path fromOwner = pathFromOwner(self);
    // With no path from the owner there is nothing to cut relative to it, so the canonical path is
    // cut and resolved from the item itself. Otherwise the relative path is cut and resolved from
    // the owner.
    if (!fromOwner)
        return self.path(canonicalPath(self).split().pathToSource, &silentError);
    return self.owner().path(fromOwner.split().pathToSource, &silentError);
}

// Writes JSON-like text in three steps: the opening by kind, the children recursively, then the
// closing. The text goes to the sink in pieces and is never assembled here. Misplaced children are
// marked in the output rather than dropped, so the result is then no longer valid JSON.
void DomBase::dump(const DomItem &self, const Sink &sink, int indent, DumpFilter filter) const
{
    const DomKind dK = self.domKind();
    // Whether something already precedes the next child. An object starts with its type entry, so
    // even its first child needs a comma, while the first child of a map or list does not.
    bool comma = false;
    switch (dK) {
    case DomKind::Object:
        sink(u"{ \"~type~\":");
        sinkEscaped(sink, domTypeToString(kind()));
        comma = true;
        break;
    case DomKind::Map:
        sink(u"{");
        break;
    case DomKind::List:
        sink(u"[");
        break;
    case DomKind::Empty:
        sink(u"null");
        break;
    case DomKind::Value: {
        const VCborValue v = value();
        // Integers and strings are written straight from the value.
        if (v.isInteger()) {
            // Going through a double and the six-digit format used below would turn 1234567 into
            // 1.23457e+06.
            sinkInt(sink, static_cast<long long>(v.toInteger()));
            break;
        }
        if (v.isString()) {
            sinkEscaped(sink, v.toString());
            break;
        }
        const VJsonValue j = v.toJsonValue();
        if (j.isString()) {
            sinkEscaped(sink, j.toString());
        } else if (j.isBool()) {
            sink(j.toBool() ? u"true" : u"false");
        } else if (j.isDouble()) {
            if (v.isInteger())
                sinkInt(sink, static_cast<long long>(v.toInteger()));
            else
                sink(VString::number(j.toDouble(), 'g', 6));
        } else {
            sink(VString::fromUtf8(
                VJsonDocument::fromVariant(j.toVariant()).toJson(VJsonDocument::Indented)));
        }
        break;
    }
    case DomKind::ScriptElement:
        break;
    }
    // The index expected next, advanced once for each list entry that passes the filter. Indexes 0
    // and 2 in sequence meet the counter at 0 and 1, so the second one gets the out-of-order
    // marker.
    vint64 listIndex = 0;
    self.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker itemF) {
        DomItem i = itemF();
        // True leaves out this child alone; false would end the whole visit.
        if (!filter(self, c, i))
            return true;
        if (comma)
            sink(u",");
        else
            comma = true;
        switch (c.kind()) {
        case PathEls::Kind::Field:
            sinkNewline(sink, indent + 2);
            if (dK != DomKind::Object)
                sink(u"UNEXPECTED ENTRY ERROR:");
            sinkEscaped(sink, c.asField()->fieldName);
            sink(u":");
            break;
        case PathEls::Kind::Key:
            sinkNewline(sink, indent + 2);
            if (dK != DomKind::Map)
                sink(u"UNEXPECTED ENTRY ERROR:");
            sinkEscaped(sink, c.asKey()->keyText);
            sink(u":");
            break;
        case PathEls::Kind::Index:
            sinkNewline(sink, indent + 2);
            if (dK != DomKind::List)
                sink(u"UNEXPECTED ENTRY ERROR:");
            else if (listIndex++ != c.index())
                sink(u"OUT OF ORDER ARRAY:");
            break;
        default:
            sinkNewline(sink, indent + 2);
            sink(u"UNEXPECTED PATH KIND ERROR (ignored)");
            break;
        }
        // A child that has its canonical place elsewhere is written as a reference and not
        // entered, so a link back to an enclosing element does not make the dump recurse again.
        if (self.isCanonicalChild(i)) {
            i.dump(sink, indent + 2, filter);
        } else {
            sink(u"{ \"~type~\": \"Reference\", \"immediate\": true, \"referredObjectPath\":\"");
            // The path arrives in several pieces, so the quotes around it are written once outside
            // and each piece is escaped without its own.
            i.canonicalPath().dump(
                [&sink](VStringView s) { sinkEscaped(sink, s, EscapeOptions::NoOuterQuotes); });
            sink(u"\"}");
        }
        return true;
    });
    switch (dK) {
    case DomKind::Object:
    case DomKind::Map:
        sinkNewline(sink, indent);
        sink(u"}");
        break;
    case DomKind::List:
        sinkNewline(sink, indent);
        sink(u"]");
        break;
    default:
        break;
    }
}

// The address serves as the id: it distinguishes elements only while they are alive, differs for a
// copy, and must not be stored across runs.
vuint64 DomBase::id() const
{
    return vuint64(reinterpret_cast<std::uintptr_t>(this));
}

// The maker is not called, so listing names builds no child items. Names keep the order of the
// visit.
VList<VString> DomBase::fields(const DomItem &self) const
{
    VList<VString> res;
    self.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        if (c.kind() == PathEls::Kind::Field)
            res.append(c.name());
        return true;
    });
    return res;
}

// The first match ends the visit. Without a match the default, empty item is returned.
DomItem DomBase::field(const DomItem &self, VStringView name) const
{
    DomItem res;
    self.iterateDirectSubpaths([&res, name](const PathEls::PathComponent &c, DomItemMaker obj) {
        if (c.kind() == PathEls::Kind::Field && c.checkName(name)) {
            res = obj();
            return false;
        }
        return true;
    });
    return res;
}

// One past the highest index seen, not the number of entries: indexes 0 and 4 give 5, and no index
// gives 0.
vint64 DomBase::indexes(const DomItem &self) const
{
    vint64 res = 0;
    self.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        if (c.kind() == PathEls::Kind::Index) {
            const vint64 i = c.index() + 1;
            if (i > res)
                res = i;
        }
        return true;
    });
    return res;
}

// Searches from the first child on each call, so looping over the indexes with it takes quadratic
// time unless an override is faster. A negative or too large index yields an empty item.
DomItem DomBase::index(const DomItem &self, vint64 index) const
{
    DomItem res;
    self.iterateDirectSubpaths([&res, index](const PathEls::PathComponent &c, DomItemMaker obj) {
        if (c.kind() == PathEls::Kind::Index && c.index() == index) {
            res = obj();
            return false;
        }
        return true;
    });
    return res;
}

VSet<VString> DomBase::keys(const DomItem &self) const
{
    VSet<VString> res;
    self.iterateDirectSubpaths([&res](const PathEls::PathComponent &c, DomItemMaker) {
        if (c.kind() == PathEls::Kind::Key)
            res.insert(c.name());
        return true;
    });
    return res;
}

DomItem DomBase::key(const DomItem &self, const VString &name) const
{
    DomItem res;
    self.iterateDirectSubpaths([&res, &name](const PathEls::PathComponent &c, DomItemMaker obj) {
        if (c.kind() == PathEls::Kind::Key && c.checkName(name)) {
            res = obj();
            return false;
        }
        return true;
    });
    return res;
}

// Climbs from container to container until one overrides this with a path of its own; if none
// does, the result is an empty string.
VString DomBase::canonicalFilePath(const DomItem &self) const
{
    // An element without owner and path is its own containing object: stop
    // there instead of asking it again.
    DomItem v = containingObject(self);
    if (v && v != self)
        return v.canonicalFilePath();
    return VString();
}

void DomBase::writeOut(const DomItem &self, OutWriter &) const
{
    if (writeOutLog().isWarningEnabled())
        vCWarning(writeOutLog) << "Ignoring unsupported writeOut for " << domTypeToString(kind())
                               << ":" << self.canonicalPath();
}

VCborValue DomBase::value() const
{
    return VCborValue(VCborValue::Undefined);
}

// Only the part below the owner is stored, so a change of the owner's path shows up here at once.
// Moving the element inside its owner requires updatePathFromOwner first, or the old position is
// reported.
Path DomElement::canonicalPath(const DomItem &self) const
{
    return self.owner().canonicalPath().withPath(m_pathFromOwner);
}

DomItem DomElement::containingObject(const DomItem &self) const
{
    return DomBase::containingObject(self);
}

// Changes this element alone; a type that holds further elements has to pass the new path on to
// them in its override.
void DomElement::updatePathFromOwner(const Path &newPath)
{
    m_pathFromOwner = newPath;
}

Path Empty::pathFromOwner(const DomItem &) const
{
    return Path();
}

Path Empty::canonicalPath(const DomItem &) const
{
    return Path();
}

bool Empty::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

// Being its own container ends a climb, since DomBase::canonicalFilePath stops when the container
// equals the item.
DomItem Empty::containingObject(const DomItem &self) const
{
    return self;
}

void Empty::dump(const DomItem &, const Sink &sink, int, DumpFilter) const
{
    sink(u"null");
}

// Must agree with the components that iterateDirectSubpaths hands out: keys for a Map, fields for
// an Object, indexes for a List. If they differ, dump marks the entries as unexpected.
DomKind ConstantData::domKind() const
{
    if (m_value.isMap()) {
        switch (m_options) {
        case Options::MapAsKeys:
            return DomKind::Map;
        case Options::TopMapAsFields:
            return DomKind::Object;
        }
        return DomKind::Value;
    }
    if (m_value.isArray())
        return DomKind::List;
    return DomKind::Value;
}

namespace {

// Field names of constants live as long as the process: a Field component
// only views its name.
VStringView internedFieldName(const VString &name)
{
    // The table is shared by all callers, so both the search and the insertion happen under the
    // lock.
    static std::mutex mutex;
    static VHash<VString, VString> names;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = names.find(name);
    if (it == names.end())
        it = names.insert(name, name);
    // The view refers to the stored copy and not to the argument, which in the caller lasts for a
    // single loop pass. Entries are not removed, so the table grows with the number of distinct
    // names.
    return VStringView(it.value());
}

} // namespace

bool ConstantData::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (m_value.isMap()) {
        const VCborMap map = m_value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const VString key = it.key().concrete().toString();
            const VCborValue value = it.value().concrete();
            const PathEls::PathComponent c =
                (m_options == Options::MapAsKeys)
                    ? PathEls::PathComponent(PathEls::Key(key))
                    : PathEls::PathComponent(PathEls::Field(internedFieldName(key)));
            // The maker refers to locals of this loop pass, so a visitor has to call it before
            // returning and must not keep it. A false from the visitor is passed on to the caller
            // at once.
            if (!visitor(c, [&self, &c, &value]() { return self.subDataItem(c, value); }))
                return false;
        }
        return true;
    }
    if (m_value.isArray()) {
        const VCborArray array = m_value.toArray();
        for (vsizetype i = 0; i < array.size(); ++i) {
            const PathEls::PathComponent c = PathEls::Index(i);
            const VCborValue value = array.at(i);
            if (!visitor(c, [&self, &c, &value]() { return self.subDataItem(c, value); }))
                return false;
        }
    }
    return true;
}

} // namespace Dom
} // namespace VZelJS
