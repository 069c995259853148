/*
 * Turns plain maps and lists into navigable items for tests. Each map key becomes a field
 * component, and each entry an item that is built only when the visitor asks for it. Components
 * are made from views of the names, so the keys are first interned in process-wide tables, one for
 * objects and one for owners; MockObject does this once when built, MockOwner on each visit.
 * Copying an owner runs its copy constructor, which passes nested objects through
 * MockObject::copy.
 */
#include "zeldom/vzeldommock.h"

#include "zeldom/vzeldomitem.h"

#include <mutex>
#include <set>

namespace VZelJS {
namespace Dom {

namespace {

// A table of field names that lives as long as the process; a component
// made from an interned name stays valid whatever happens to the map the
// name came from.
class NameTable
{
public:
    VStringView intern(const VString &name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Inserting a known name yields the entry already there. A std::set never moves its
        // elements and none is erased, so the view holds while other names are added.
        return VStringView(*m_names.insert(name).first);
    }

private:
    std::mutex m_mutex;
    std::set<VString> m_names;
};

VStringView mockObjectFieldName(const VString &name)
{
    // Made with new and never deleted, so the views stay valid even while static objects are
    // destroyed at exit.
    static NameTable *table = new NameTable;
    return table->intern(name);
}

VStringView mockOwnerFieldName(const VString &name)
{
    static NameTable *table = new NameTable;
    return table->intern(name);
}

// One sub-item per entry, in key order; `make` builds the entry's item.
template<class Map, class Intern, class Make>
bool visitEntries(const Map &map, DirectVisitor visitor, Intern intern, Make make)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        const PathEls::PathComponent c = PathEls::Field(intern(it.key()));
        const auto &value = it.value();
        // The builder refers to locals of this loop, so the visitor may call it only before it
        // returns.
        if (!visitor(c, [&make, &c, &value]() { return make(c, value); }))
            return false;
    }
    return true;
}

} // namespace

// ---- MockObject

MockObject::MockObject(const Path &pathFromOwner, const VMap<VString, MockObject> &objects,
                       const VMap<VString, VCborValue> &values)
    : CommentableDomElement(pathFromOwner), m_objects(objects), m_values(values)
{
    // The order must be the one iterateDirectSubpaths walks: values a and b with an object x give
    // a, b, x. The views point into the name table, not into the maps, so they hold in copies of
    // this object too.
    m_names.reserve(size_t(m_values.size() + m_objects.size()));
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        m_names.push_back(mockObjectFieldName(it.key()));
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it)
        m_names.push_back(mockObjectFieldName(it.key()));
}

bool MockObject::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!CommentableDomElement::iterateDirectSubpaths(self, visitor))
        return false;
    // One iterator runs through both loops, so each loop has to advance it once per entry.
    auto name = m_names.begin();
    for (auto it = m_values.begin(); it != m_values.end(); ++it, ++name) {
        const PathEls::PathComponent c = PathEls::Field(*name);
        const VCborValue &value = it.value();
        if (!visitor(c, [&self, &c, &value]() { return self.subDataItem(c, value); }))
            return false;
    }
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it, ++name) {
        const PathEls::PathComponent c = PathEls::Field(*name);
        const MockObject &object = it.value();
        if (!visitor(c, [&self, &object]() { return self.copy(&object); }))
            return false;
    }
    return true;
}

MockObject MockObject::copy() const
{
    VMap<VString, MockObject> objects;
    for (auto it = m_objects.begin(); it != m_objects.end(); ++it)
        objects.insert(it.key(), it.value().copy());
    // The constructor is given only the path, objects and values, which is why comments stay
    // behind.
    return MockObject(m_pathFromOwner, objects, m_values);
}

std::pair<VString, MockObject> MockObject::asStringPair() const
{
    // The key comes from the path, so the map entry and the object's own path agree: a path ending
    // in field obj1 gives the key "obj1".
    return std::make_pair(m_pathFromOwner.last().headName(), *this);
}

// ---- MockOwner

MockOwner::MockOwner(const Path &pathFromTop, int derivedFrom,
                     const VMap<VString, MockObject> &objects,
                     const VMap<VString, VCborValue> &values,
                     const VMap<VString, VMap<VString, MockObject>> &maps,
                     const VMap<VString, VMultiMap<VString, MockObject>> &multimaps,
                     const VMap<VString, VList<MockObject>> &lists)
    : OwningItem(derivedFrom), m_topPath(pathFromTop), m_objects(objects), m_values(values),
      m_maps(maps), m_multimaps(multimaps), m_lists(lists)
{}

MockOwner::MockOwner(const MockOwner &o)
    : OwningItem(o), m_topPath(o.m_topPath), m_values(o.m_values)
{
    for (auto it = o.m_objects.begin(); it != o.m_objects.end(); ++it)
        m_objects.insert(it.key(), it.value().copy());
}

Path MockOwner::canonicalPath(const DomItem &) const
{
    return m_topPath;
}

bool MockOwner::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    auto wrapped = [&self](const PathEls::PathComponent &c, const auto &container) {
        return self.wrap(c, container);
    };
    // The chain of && ends at the first group in which the visitor returns false, and that false
    // is the result.
    return visitEntries(m_values, visitor, mockOwnerFieldName,
                        [&self](const PathEls::PathComponent &c, const VCborValue &v) {
                            return self.subDataItem(c, v);
                        }) &&
           visitEntries(m_objects, visitor, mockOwnerFieldName,
                        [&self](const PathEls::PathComponent &, const MockObject &o) {
                            return self.copy(&o);
                        }) &&
           visitEntries(m_maps, visitor, mockOwnerFieldName, wrapped) &&
           visitEntries(m_multimaps, visitor, mockOwnerFieldName, wrapped) &&
           visitEntries(m_lists, visitor, mockOwnerFieldName, wrapped);
}

std::shared_ptr<OwningItem> MockOwner::doCopy(const DomItem &self) const
{
    return makeCopy(self);
}

std::shared_ptr<MockOwner> MockOwner::makeCopy(const DomItem &) const
{
    return std::make_shared<MockOwner>(*this);
}

} // namespace Dom
} // namespace VZelJS
