#pragma once

// Mock owner and mock objects: an owning item and an element whose sub-items
// are given directly as data (named values, named objects, and for the owner
// named maps, multimaps and lists of objects), so that navigation and paths
// can be exercised without parsing a document.
//
//   MockObject obj1(Path::fromField(u"obj1"), {}, {{u"val1"_s, VCborValue(1)}});
//   auto owner = std::make_shared<MockOwner>(
//           Path::fromRoot(PathRoot::Env).withField(u"testOwner"), 0,
//           VMap<VString, MockObject>{obj1.asStringPair()});
//   env->setExtraOwningItem(u"testOwner"_s, owner);     // "$env.testOwner"
//
// Map keys become field names; the names are interned in a process-wide
// table, so path components made from them stay valid independently of the
// maps.

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomowningitem.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vmultimap.h"
#include "vyr/core/vstring.h"

#include <memory>
#include <utility>
#include <vector>

namespace VZelJS {
namespace Dom {

// A test element: region comments, named child objects and named plain values.
class MockObject final : public CommentableDomElement
{
public:
    static constexpr DomType kindValue = DomType::MockObject;

    explicit MockObject(const Path &pathFromOwner = Path(),
                        const VMap<VString, MockObject> &objects = VMap<VString, MockObject>(),
                        const VMap<VString, VCborValue> &values = VMap<VString, VCborValue>());

    DomType kind() const override { return kindValue; }
    // "comments", then the values, then the objects, each in key order.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;

    // A deep copy for another owner: objects copied recursively, values
    // shared, comments left behind.
    MockObject copy() const;
    // (name of the last component of the path from the owner, a copy of this).
    std::pair<VString, MockObject> asStringPair() const;

    const VMap<VString, MockObject> &objects() const { return m_objects; }
    const VMap<VString, VCborValue> &values() const { return m_values; }

private:
    VMap<VString, MockObject> m_objects;
    VMap<VString, VCborValue> m_values;
    // The interned names of m_values then m_objects, in key order, looked up
    // once here rather than on every visit.
    std::vector<VStringView> m_names;
};

// A test owning item at a given path from the top.
class MockOwner final : public OwningItem
{
public:
    static constexpr DomType kindValue = DomType::MockOwner;

    explicit MockOwner(
        const Path &pathFromTop = Path(), int derivedFrom = 0,
        const VMap<VString, MockObject> &objects = VMap<VString, MockObject>(),
        const VMap<VString, VCborValue> &values = VMap<VString, VCborValue>(),
        const VMap<VString, VMap<VString, MockObject>> &maps =
            VMap<VString, VMap<VString, MockObject>>(),
        const VMap<VString, VMultiMap<VString, MockObject>> &multimaps =
            VMap<VString, VMultiMap<VString, MockObject>>(),
        const VMap<VString, VList<MockObject>> &lists = VMap<VString, VList<MockObject>>());
    // A new revision: values shared, objects copied (without comments), and no
    // maps, multimaps or lists.
    MockOwner(const MockOwner &o);

    DomType kind() const override { return kindValue; }
    // The path from the top it was built with.
    Path canonicalPath(const DomItem &self) const override;
    // Values, objects, maps, multimaps and lists, each group in key order; the
    // error list is not shown.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const override;
    std::shared_ptr<OwningItem> doCopy(const DomItem &self) const override;
    std::shared_ptr<MockOwner> makeCopy(const DomItem &self) const;

    const Path &topPath() const { return m_topPath; }
    const VMap<VString, MockObject> &objects() const { return m_objects; }
    const VMap<VString, VCborValue> &values() const { return m_values; }
    const VMap<VString, VMap<VString, MockObject>> &maps() const { return m_maps; }
    const VMap<VString, VMultiMap<VString, MockObject>> &multimaps() const { return m_multimaps; }
    const VMap<VString, VList<MockObject>> &lists() const { return m_lists; }

private:
    Path m_topPath;
    VMap<VString, MockObject> m_objects;
    VMap<VString, VCborValue> m_values;
    VMap<VString, VMap<VString, MockObject>> m_maps;
    VMap<VString, VMultiMap<VString, MockObject>> m_multimaps;
    VMap<VString, VList<MockObject>> m_lists;
};

} // namespace Dom
} // namespace VZelJS
