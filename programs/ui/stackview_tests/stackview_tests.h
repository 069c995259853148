#pragma once

// The teardown of a document with a stack view: destroying the window and
// then the engine while contexts of the document's items are still alive
// neither crashes nor warns.

#include "brisktestutils/vzeldatatest.h"

class stackview_tests : public VZelDataTest
{
    V_OBJECT(stackview_tests, VZelDataTest)
public:
    stackview_tests();
    ~stackview_tests() override;

private:
    void crashWhenContextAliveButEngineDestroyed();

    V_META_BEGIN
    V_SLOT(crashWhenContextAliveButEngineDestroyed)
    V_META_END
};
