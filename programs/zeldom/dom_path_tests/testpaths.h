#pragma once

// Paths and their components: kinds, names, ordering and filter identity of
// components; building, printing, parsing and slicing paths; splitting and
// joining them; and the strings a path's nodes keep.

#include "vyr/core/vobject.h"

namespace VZelJS {
namespace Dom {
namespace PathEls {

class TestPaths : public VObject
{
    V_OBJECT_NAMED(TestPaths, VObject, "VZelJS::Dom::PathEls::TestPaths")

public:
    TestPaths() = default;

private:
    void pathComponentTestInternalAlloc();
    void testPaths();
    void testPathSplit();
    void withPath_data();
    void withPath();

    V_META_BEGIN
    V_SLOT(pathComponentTestInternalAlloc)
    V_SLOT(testPaths)
    V_SLOT(testPathSplit)
    V_SLOT(withPath_data)
    V_SLOT(withPath)
    V_META_END
};

} // namespace PathEls
} // namespace Dom
} // namespace VZelJS
