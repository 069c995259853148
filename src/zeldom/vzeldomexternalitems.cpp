#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomitem.h"

namespace VZelJS {
namespace Dom {

Path ZelDirectory::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ZelDirectory::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZelDirectory::doCopy(const DomItem &) const
{
    return std::make_shared<ZelDirectory>(*this);
}

Path ZeldirFile::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ZeldirFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZeldirFile::doCopy(const DomItem &) const
{
    return std::make_shared<ZeldirFile>(*this);
}

Path JsFile::canonicalPath(const DomItem &) const
{
    return Path();
}

bool JsFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> JsFile::doCopy(const DomItem &) const
{
    return std::make_shared<JsFile>(*this);
}

Path ZelFile::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ZelFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZelFile::doCopy(const DomItem &) const
{
    return std::make_shared<ZelFile>(*this);
}

Path ZeltypesFile::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ZeltypesFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZeltypesFile::doCopy(const DomItem &) const
{
    return std::make_shared<ZeltypesFile>(*this);
}

Path GlobalScope::canonicalPath(const DomItem &) const
{
    return Path();
}

bool GlobalScope::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> GlobalScope::doCopy(const DomItem &) const
{
    return std::make_shared<GlobalScope>(*this);
}

Path ModuleIndex::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ModuleIndex::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ModuleIndex::doCopy(const DomItem &) const
{
    return std::make_shared<ModuleIndex>(*this);
}

bool ModuleScope::iterateDirectSubpaths(const DomItem &, DirectVisitor) const
{
    return true;
}

} // namespace Dom
} // namespace VZelJS
