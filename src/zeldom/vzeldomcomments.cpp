#include "zeldom/vzeldomcomments.h"

#include "zeldom/vzeldomitem.h"

namespace VZelJS {
namespace Dom {

Path AstComments::canonicalPath(const DomItem &) const
{
    return Path();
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
