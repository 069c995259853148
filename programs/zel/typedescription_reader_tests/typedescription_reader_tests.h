#pragma once

// A type description of the scene-graph module reads without any warning or
// error.

#include "brisktestutils/vzeldatatest.h"

class typedescription_reader_tests : public VZelDataTest
{
    V_OBJECT(typedescription_reader_tests, VZelDataTest)

public:
    typedescription_reader_tests()
        : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data")
    {}

private:
    void warningFreeZeltypes_data();
    void warningFreeZeltypes();

    V_META_BEGIN
    V_SLOT(warningFreeZeltypes_data)
    V_SLOT(warningFreeZeltypes)
    V_META_END
};
