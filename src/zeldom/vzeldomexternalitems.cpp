#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomitem.h"

#include <mutex>

namespace VZelJS {
namespace Dom {

ExternalOwningItem::ExternalOwningItem(const VString &filePath, const VDateTime &lastDataUpdateAt,
                                       const Path &pathFromTop, int derivedFrom,
                                       const VString &code)
    : OwningItem(derivedFrom, lastDataUpdateAt), m_canonicalFilePath(filePath), m_code(code),
      m_path(pathFromTop)
{}

ExternalOwningItem::ExternalOwningItem(const ExternalOwningItem &o)
    : OwningItem(o), m_canonicalFilePath(o.m_canonicalFilePath), m_code(o.m_code), m_path(o.m_path),
      m_isValid(o.isValid())
{}

Path ExternalOwningItem::canonicalPathFor(DomType kind, const VString &canonicalFilePath)
{
    VStringView table;
    switch (kind) {
    case DomType::ZelDirectory:
        table = VStringView(u"zelDirectoryWithPath");
        break;
    case DomType::ZeldirFile:
        table = VStringView(u"zeldirFileWithPath");
        break;
    case DomType::JsFile:
        table = VStringView(u"jsFileWithPath");
        break;
    case DomType::ZelFile:
        table = VStringView(u"zelFileWithPath");
        break;
    case DomType::ZeltypesFile:
        table = VStringView(u"zeltypesFileWithPath");
        break;
    case DomType::GlobalScope:
        table = VStringView(u"globalScopeWithName");
        break;
    default:
        return Path();
    }
    return Path::fromRoot(PathRoot::Top)
        .withField(table)
        .withKey(canonicalFilePath)
        .withField(VStringView(u"currentItem"));
}

bool ExternalOwningItem::isValid() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_isValid;
}

void ExternalOwningItem::setIsValid(bool valid)
{
    std::lock_guard<std::mutex> lock(mutex());
    m_isValid = valid;
}

bool ExternalOwningItem::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!OwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    const PathEls::PathComponent filePathC = PathEls::Field(VStringView(u"canonicalFilePath"));
    if (!visitor(filePathC, [&]() { return self.subDataItem(filePathC, m_canonicalFilePath); }))
        return false;
    const PathEls::PathComponent validC = PathEls::Field(VStringView(u"isValid"));
    if (!visitor(validC, [&]() { return self.subDataItem(validC, isValid()); }))
        return false;
    if (m_code.isNull())
        return true;
    const PathEls::PathComponent codeC = PathEls::Field(VStringView(u"code"));
    return visitor(codeC, [&]() { return self.subDataItem(codeC, m_code); });
}

bool ExternalOwningItem::iterateSubOwners(const DomItem &self,
                                          FunctionRef<bool(const DomItem &owner)> visitor) const
{
    // The owning items held by the objects of the file's components join
    // this walk once objects can report their own sub-owners.
    return OwningItem::iterateSubOwners(self, visitor);
}

bool ZelDirectory::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZelDirectory::doCopy(const DomItem &) const
{
    return std::make_shared<ZelDirectory>(*this);
}

bool ZeldirFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZeldirFile::doCopy(const DomItem &self) const
{
    return makeCopy(self);
}

std::shared_ptr<ZeldirFile> ZeldirFile::makeCopy(const DomItem &) const
{
    return std::make_shared<ZeldirFile>(*this);
}

bool JsFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> JsFile::doCopy(const DomItem &self) const
{
    return makeCopy(self);
}

std::shared_ptr<JsFile> JsFile::makeCopy(const DomItem &) const
{
    return std::make_shared<JsFile>(*this);
}

bool ZelFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZelFile::doCopy(const DomItem &) const
{
    return std::make_shared<ZelFile>(*this);
}

bool ZeltypesFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return ExternalOwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ZeltypesFile::doCopy(const DomItem &) const
{
    return std::make_shared<ZeltypesFile>(*this);
}

GlobalScope::GlobalScope(const VString &name, int derivedFrom, const VDateTime &lastDataUpdateAt)
    : ExternalOwningItem(name, lastDataUpdateAt, canonicalPathFor(kindValue, name), derivedFrom)
{
    setIsValid(true);
}

std::shared_ptr<OwningItem> GlobalScope::doCopy(const DomItem &) const
{
    return std::make_shared<GlobalScope>(canonicalFilePath(), revision(), lastDataUpdateAt());
}

void ZelFile::addError(const DomItem &self, ErrorMessage &&msg)
{
    self.containingObject().addError(std::move(msg));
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
