#include "zeldom/vzeldomelements.h"

#include "zeldom/vzeldomitem.h"

namespace VZelJS {
namespace Dom {

bool ZelObject::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

bool ZelComponent::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

bool ZeltypesComponent::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

bool GlobalComponent::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

bool JsResource::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

bool EnumDecl::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

// The handle on an owning item stores the canonical path at which it was
// reached as its path from the owner.
Path ScriptExpression::canonicalPath(const DomItem &self) const
{
    return self.ownerPathField();
}

bool ScriptExpression::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ScriptExpression::doCopy(const DomItem &) const
{
    return std::make_shared<ScriptExpression>(*this);
}

} // namespace Dom
} // namespace VZelJS
