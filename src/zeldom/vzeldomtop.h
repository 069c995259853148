#pragma once

// The tops of the DOM (universe and environment), the records of the files
// they keep, and load records.
//
// Each class has its kind, its constructors and copies, and a sub-item walk
// that shows what it holds.

#include "zeldom/vzeldomowningitem.h"

#include <memory>

namespace VZelJS {
namespace Dom {

// The common base of universes and environments.
class DomTop : public OwningItem
{
public:
    explicit DomTop(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    DomTop(const DomTop &o) = default;
};

class DomUniverse : public DomTop
{
public:
    static constexpr DomType kindValue = DomType::DomUniverse;
    explicit DomUniverse(int derivedFrom = 0) : DomTop(derivedFrom) {}
    DomUniverse(const DomUniverse &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class DomEnvironment : public DomTop
{
public:
    static constexpr DomType kindValue = DomType::DomEnvironment;
    explicit DomEnvironment(int derivedFrom = 0) : DomTop(derivedFrom) {}
    DomEnvironment(const DomEnvironment &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class ExternalItemInfoBase : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ExternalItemInfo;
    explicit ExternalItemInfoBase(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    ExternalItemInfoBase(const ExternalItemInfoBase &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class ExternalItemPairBase : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::ExternalItemPair;
    explicit ExternalItemPairBase(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    ExternalItemPairBase(const ExternalItemPairBase &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

class LoadInfo : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::LoadInfo;
    explicit LoadInfo(int derivedFrom = 0) : OwningItem(derivedFrom) {}
    LoadInfo(const LoadInfo &o) = default;

    DomType kind() const override { return kindValue; }
    Path canonicalPath(const DomItem &self) const override;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
};

} // namespace Dom
} // namespace VZelJS
