/*
 * Stores the components of a type description file together with two tables derived from them, the
 * exports by type name and the major versions by URI. addComponent is where all three grow, and an
 * overwrite first withdraws what the replaced component had contributed. The field visitor then
 * presents them, along with the imports, as fields of the document item.
 */
#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"

#include <algorithm>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// Compares all the fields the export is identified by, since several exports can share a type name
// and differ just in version, URI or path.
bool sameExport(const Export &a, const Export &b)
{
    return a.typeName == b.typeName && a.uri == b.uri && a.version == b.version &&
           a.typePath == b.typePath && a.exportSourcePath == b.exportSourcePath &&
           a.isInternal == b.isInternal && a.isSingleton == b.isSingleton;
}

} // namespace

ZeltypesFile::ZeltypesFile(const VString &filePath, const VString &code,
                           const VDateTime &lastDataUpdateAt, int derivedFrom)
    : ExternalOwningItem(filePath, lastDataUpdateAt, canonicalPathFor(kindValue, filePath),
                         derivedFrom, code)
{}

// Takes out one stored export for each export of the component, so an equal one added by another
// component stays.
void ZeltypesFile::removeExportsOf(const ZeltypesComponent &component)
{
    for (const Export &e : component.exports()) {
        for (auto it = m_exports.find(e.typeName); it != m_exports.end() && it.key() == e.typeName;
             ++it) {
            if (sameExport(*it, e)) {
                m_exports.erase(it);
                // The erased iterator must not be advanced, so the search ends here.
                break;
            }
        }
    }
    // The URI entries are those of the exports that remain.
    m_uris.clear();
    // Rebuilt from scratch because a major version may be backed by several exports: if 2.0 and
    // 2.1 of a URI are stored and 2.1 goes, major 2 has to stay.
    for (auto it = m_exports.constBegin(); it != m_exports.constEnd(); ++it)
        m_uris[it->uri].insert(it->version.majorVersion);
}

// Returns the path of the stored component, and through cPtr, when given, the stored element. With
// KeepExisting the exports already present are left alone and the new ones are added beside them.
Path ZeltypesFile::addComponent(const ZeltypesComponent &component, AddOption option,
                                ZeltypesComponent **cPtr)
{
    const VString name = component.name();
    if (option == AddOption::Overwrite) {
        // The entry an overwrite replaces is the newest of the name.
        const auto replaced = m_components.constFind(name);
        // Must run before the insertion below, while the old component can still be read for its
        // exports.
        if (replaced != m_components.constEnd())
            removeExportsOf(*replaced);
    }
    for (const Export &e : component.exports()) {
        m_exports.insert(e.typeName, e);
        m_uris[e.uri].insert(e.version.majorVersion);
    }
    return insertUpdatableElementInMultiMap(Path::fromField(u"components"), m_components, name,
                                            component, option, cPtr);
}

bool ZeltypesFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!ExternalOwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    if (!self.dvWrapField(visitor, u"components", m_components))
        return false;
    if (!self.dvWrapField(visitor, u"exports", m_exports))
        return false;
    if (!self.dvItemField(visitor, u"uris", [this, &self]() {
            // The functions below hold a pointer into this file and no copy, so the file has to
            // outlive their use.
            const VMap<VString, VSet<int>> *uris = &m_uris;
            return self.subMapItem(Map(
                self.pathFromOwner().withField(u"uris"),
                [uris](const DomItem &map, const VString &key) {
                    const auto it = uris->constFind(key);
                    if (it == uris->constEnd())
                        return DomItem();
                    VList<int> majors(it->constBegin(), it->constEnd());
                    // A set has no dependable order, so the majors are sorted to give the same
                    // list each time.
                    std::sort(majors.begin(), majors.end());
                    return map.subValueItem(PathEls::Key(key), majors);
                },
                [uris](const DomItem &) {
                    VSet<VString> keys;
                    for (auto it = uris->constBegin(); it != uris->constEnd(); ++it)
                        keys.insert(it.key());
                    return keys;
                },
                Internal::typeNameOf<VSet<int>>()));
        }))
        return false;
    return self.dvWrapField(visitor, u"imports", m_imports);
}

std::shared_ptr<OwningItem> ZeltypesFile::doCopy(const DomItem &) const
{
    return std::make_shared<ZeltypesFile>(*this);
}

} // namespace Dom
} // namespace VZelJS
