// The sub-item factories of DomItem that need no template, the wrapping of
// source locations, and the environment commit.

#include "zeldom/vzeldomitem.h"

#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomtop.h"

namespace VZelJS {
namespace Dom {

// The new item keeps this item's top, owner and owner path, and only the element inside it
// changes. The same holds for the three factories below.
DomItem DomItem::subListItem(const List &list) const
{
    return DomItem(m_top, m_owner, m_ownerPath, list);
}

DomItem DomItem::subMapItem(const Map &map) const
{
    return DomItem(m_top, m_owner, m_ownerPath, map);
}

DomItem DomItem::subObjectWrapItem(SimpleObjectWrap obj) const
{
    return DomItem(m_top, m_owner, m_ownerPath, obj);
}

DomItem DomItem::subScriptElementWrapperItem(const ScriptElementVariant &obj) const
{
    return DomItem(m_top, m_owner, m_ownerPath, ScriptElementDomWrapper(obj));
}

// Builds the reference from the target's path alone; the target itself is not looked up here.
DomItem DomItem::subReferenceItem(const PathEls::PathComponent &c,
                                  const Path &referencedObject) const
{
    // Directly below an owning item the container is the owner itself.
    Path refPath =
        domTypeIsOwningItem(m_kind) ? Path().withComponent(c) : pathFromOwner().withComponent(c);
    return DomItem(m_top, m_owner, m_ownerPath, Reference(referencedObject, refPath));
}

DomItem DomItem::subReferencesItem(const PathEls::PathComponent &c, const VList<Path> &paths) const
{
    return subListItem(List::fromVList<Path>(
        pathFromOwner().withComponent(c), paths,
        [](const DomItem &list, const PathEls::PathComponent &p, const Path &el) {
            // Called on the list item, not on this one, so the index p is appended to the list's
            // own path.
            return list.subReferenceItem(p, el);
        },
        ListOptions::Normal));
}

bool DomItem::dvItemField(DirectVisitor visitor, VStringView f, DomItemMaker it) const
{
    return visitor(PathEls::Field(f), it);
}

bool DomItem::dvReference(DirectVisitor visitor, const PathEls::PathComponent &c,
                          const Path &referencedObject) const
{
    // The maker captures c and the target by reference, so a visitor may call it during the visit
    // but must not keep it for later.
    return visitor(
        c, [this, &c, &referencedObject]() { return subReferenceItem(c, referencedObject); });
}

bool DomItem::dvReferences(DirectVisitor visitor, const PathEls::PathComponent &c,
                           const VList<Path> &paths) const
{
    // As in dvReference, the captured references hold only until this call returns; the list is
    // not built if the visitor never calls the maker.
    return visitor(c, [this, &c, &paths]() { return subReferencesItem(c, paths); });
}

bool DomItem::dvReferenceField(DirectVisitor visitor, VStringView f,
                               const Path &referencedObject) const
{
    const PathEls::PathComponent c = PathEls::Field(f);
    return dvReference(visitor, c, referencedObject);
}

DomItem DomItem::wrapSourceLocation(const PathEls::PathComponent &c,
                                    const SourceLocation &loc) const
{
    return subDataItem(c, sourceLocationToVCborValue(loc));
}

// False when the environment item has no DomEnvironment as owner; otherwise the result of
// DomEnvironment::commitToBase, which is false for an environment without a base.
bool DomItem::commitToBase(const std::shared_ptr<DomEnvironment> &validEnv) const
{
    const DomItem env = environment();
    if (std::shared_ptr<DomEnvironment> e = env.ownerAs<DomEnvironment>())
        return e->commitToBase(env, validEnv);
    return false;
}

} // namespace Dom
} // namespace VZelJS
