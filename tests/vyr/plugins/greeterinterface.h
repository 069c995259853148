#pragma once

// The interface that tst_vfactoryloader loads plug-ins for.

#include "vyr/core/vstring.h"

#define VYR_TEST_GREETER_IID "org.vyr.test.Greeter/1.0"
#define VYR_TEST_OTHER_IID "org.vyr.test.Other/1.0"

class GreeterInterface
{
public:
    virtual ~GreeterInterface() = default;
    virtual VString greet(const VString &name) const = 0;
};
