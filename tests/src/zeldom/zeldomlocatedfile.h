#pragma once

// A file item for tests that owns a tree of source locations: it shows the
// tree under its field "fileLocationsTree", a constant object under the
// field "x" (with the field "y" inside), so items at .x and .x.y exist, and,
// when set, the owning item `inner` under the field "inner".

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"

#include "vyr/core/vcbormap.h"

#include <memory>

namespace ZelDomTest {

class LocatedFile : public VZelJS::Dom::JsFile
{
public:
    LocatedFile(const VZelJS::Dom::Path &canonicalPath, const VString &file)
        : m_canonicalPath(canonicalPath), m_file(file),
          tree(VZelJS::Dom::FileLocations::createTree(VZelJS::Dom::Path()))
    {}

    VZelJS::Dom::Path canonicalPath(const VZelJS::Dom::DomItem &) const override
    {
        return m_canonicalPath;
    }
    VString canonicalFilePath(const VZelJS::Dom::DomItem &) const override { return m_file; }
    bool iterateDirectSubpaths(const VZelJS::Dom::DomItem &self,
                               VZelJS::Dom::DirectVisitor visitor) const override
    {
        using namespace VZelJS::Dom;
        if (!self.dvWrapField(visitor, u"fileLocationsTree", tree))
            return false;
        if (inner && !self.dvWrapField(visitor, u"inner", inner))
            return false;
        return self.dvItemField(visitor, u"x", [&self]() {
            VCborMap y;
            y.insert(VCborValue(VString(u"y")), VCborValue(1));
            return self.subDataItem(PathEls::Field(u"x"), VCborValue(y),
                                    ConstantData::Options::TopMapAsFields);
        });
    }
    std::shared_ptr<VZelJS::Dom::OwningItem> doCopy(const VZelJS::Dom::DomItem &) const override
    {
        return std::make_shared<LocatedFile>(*this);
    }

    // The item of this file (it must be owned by a shared pointer).
    static VZelJS::Dom::DomItem itemOf(const std::shared_ptr<LocatedFile> &f)
    {
        return VZelJS::Dom::DomItem().copy(std::shared_ptr<VZelJS::Dom::JsFile>(f));
    }

private:
    VZelJS::Dom::Path m_canonicalPath;
    VString m_file;

public:
    VZelJS::Dom::FileLocations::Tree tree;
    std::shared_ptr<VZelJS::Dom::MockOwner> inner;
};

} // namespace ZelDomTest
