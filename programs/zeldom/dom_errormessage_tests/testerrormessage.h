#pragma once

// The message registry: templates registered at start-up and by the test,
// loaded by id (as a C string and as a Latin-1 string) with and without
// arguments.

#include "vyr/core/vobject.h"

namespace VZelJS {
namespace Dom {

class TestErrorMessage : public VObject
{
    V_OBJECT_NAMED(TestErrorMessage, VObject, "VZelJS::Dom::TestErrorMessage")

public:
    TestErrorMessage() = default;

private:
    void testError();

    V_META_BEGIN
    V_SLOT(testError)
    V_META_END
};

} // namespace Dom
} // namespace VZelJS
