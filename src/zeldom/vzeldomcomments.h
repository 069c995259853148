#pragma once

// The comment table of a file: comments attached to elements.
//
// Each class has its kind, its constructors and copies, and a sub-item walk
// that shows what it holds.

#include "zeldom/vzeldomowningitem.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class AstComments : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::AstComments;
    explicit AstComments(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    AstComments(const AstComments &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

} // namespace Dom
} // namespace VZelJS
