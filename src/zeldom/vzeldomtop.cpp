#include "zeldom/vzeldomtop.h"

#include "zeldom/vzeldomitem.h"

namespace VZelJS {
namespace Dom {

Path DomUniverse::canonicalPath(const DomItem &) const
{
    return Path::fromRoot(PathRoot::Universe);
}

bool DomUniverse::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return DomTop::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> DomUniverse::doCopy(const DomItem &) const
{
    return std::make_shared<DomUniverse>(*this);
}

Path DomEnvironment::canonicalPath(const DomItem &) const
{
    return Path::fromRoot(PathRoot::Env);
}

bool DomEnvironment::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return DomTop::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> DomEnvironment::doCopy(const DomItem &) const
{
    return std::make_shared<DomEnvironment>(*this);
}

Path ExternalItemInfoBase::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ExternalItemInfoBase::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ExternalItemInfoBase::doCopy(const DomItem &) const
{
    return std::make_shared<ExternalItemInfoBase>(*this);
}

Path ExternalItemPairBase::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ExternalItemPairBase::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ExternalItemPairBase::doCopy(const DomItem &) const
{
    return std::make_shared<ExternalItemPairBase>(*this);
}

Path LoadInfo::canonicalPath(const DomItem &) const
{
    return Path();
}

bool LoadInfo::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> LoadInfo::doCopy(const DomItem &) const
{
    return std::make_shared<LoadInfo>(*this);
}

} // namespace Dom
} // namespace VZelJS
