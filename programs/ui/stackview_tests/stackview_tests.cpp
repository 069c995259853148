#include "stackview_tests.h"

#include "brisktestutils/brisk/vbriskapplicationhelper.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/test/vtest.h"

using namespace Vyr::StringLiterals;

stackview_tests::stackview_tests() : VZelDataTest("data", FailOnWarnings, "data") {}

stackview_tests::~stackview_tests() = default;

void stackview_tests::crashWhenContextAliveButEngineDestroyed()
{
    VBriskControlsTestUtils::VBriskControlsApplicationHelper helper(
        this, u"crashWhenContextAliveButEngineDestroyed.zel"_s);
    VVERIFY2(helper.ready, helper.failureMessage().constData());
    VBriskApplicationWindow *window = helper.appWindow;
    VVERIFY(window);
    window->show();
    VVERIFY(VTest::vWaitForWindowExposed(window));
    // The helper's teardown (failure text, window, engine) is the subject:
    // any warning it prints fails this function.
}
