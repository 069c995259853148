#pragma once

// The text the active-focus verification prints for an item without active
// focus: the item, its focus policy and the window's active-focus item, or
// that the item has no window.

#include "brisktestutils/vzeldatatest.h"

class activefocus_tests : public VZelDataTest
{
    V_OBJECT(activefocus_tests, VZelDataTest)
public:
    activefocus_tests();
    ~activefocus_tests() override;

private:
    void failureMessage();

    V_META_BEGIN
    V_SLOT(failureMessage)
    V_META_END
};
