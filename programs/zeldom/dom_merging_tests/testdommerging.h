#pragma once

// Changes made to a loaded document through mutable items: a property
// definition and a binding added to the root object of
// ../domdata/dommerging/test1.zel land where the object's lookups expect
// them, and the new binding's value is parsed at once.

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vobject.h"

namespace VZelJS {
namespace Dom {

class TestDomMerging : public VObject
{
    V_OBJECT_NAMED(TestDomMerging, VObject, "VZelJS::Dom::TestDomMerging")

public:
    TestDomMerging() = default;

private:
    void initTestCase();
    void testReformat();

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(testReformat)
    V_META_END

    // The document's file item once initTestCase has run.
    DomItem tFile;
};

} // namespace Dom
} // namespace VZelJS
