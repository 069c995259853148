#include "zeldom/vzeldomcomments.h"

#include "zeldom/vzeldomitem.h"

namespace VZelJS {
namespace Dom {

// The handle on an owning item stores the canonical path at which it was
// reached as its path from the owner.
Path AstComments::canonicalPath(const DomItem &self) const
{
    return self.ownerPathField();
}

bool AstComments::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> AstComments::doCopy(const DomItem &) const
{
    return std::make_shared<AstComments>(*this);
}

} // namespace Dom
} // namespace VZelJS
