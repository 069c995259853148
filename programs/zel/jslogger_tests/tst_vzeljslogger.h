#pragma once

// Logging a fix suggestion at the very start of an empty document inside a
// transaction that is rolled back.

#include "vyr/core/vobject.h"

class TestVZelJSLogger : public VObject
{
    V_OBJECT(TestVZelJSLogger, VObject)

public:
    TestVZelJSLogger() = default;

private:
    void printFix();

    V_META_BEGIN
    V_SLOT(printFix)
    V_META_END
};
