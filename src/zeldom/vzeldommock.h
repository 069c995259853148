#pragma once

// Mock owner and mock objects: small owners and elements built from plain
// data, for tests.
//
// Each class has its kind, its constructors and copies, and a sub-item walk
// that shows what it holds.

#include "zeldom/vzeldomowningitem.h"

#include <memory>

namespace VZelJS {
namespace Dom {

class MockOwner : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::MockOwner;
    explicit MockOwner(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    MockOwner(const MockOwner &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class MockObject : public DomElement
{
public:
    static constexpr DomType kindValue = DomType::MockObject;
    using DomElement::DomElement;

    DomType kind() const override { return kindValue; }
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
};

} // namespace Dom
} // namespace VZelJS
