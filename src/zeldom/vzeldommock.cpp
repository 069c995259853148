#include "zeldom/vzeldommock.h"

#include "zeldom/vzeldomitem.h"

namespace VZelJS {
namespace Dom {

Path MockOwner::canonicalPath(const DomItem &) const
{
    return Path();
}

bool MockOwner::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> MockOwner::doCopy(const DomItem &) const
{
    return std::make_shared<MockOwner>(*this);
}

bool MockObject::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

} // namespace Dom
} // namespace VZelJS
