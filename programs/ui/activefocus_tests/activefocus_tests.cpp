/*
 * Loads a document, takes one item from it and matches the active-focus failure text against two
 * patterns. The same item is used twice, first inside the shown window and then detached from it,
 * so the order of the two halves matters.
 */
#include "activefocus_tests.h"

#include "brisktestutils/brisk/vbriskapplicationhelper.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vvariant.h"
#include "vyr/gui/vbriskitem.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/test/vtest.h"

using namespace Vyr::StringLiterals;

activefocus_tests::activefocus_tests() : VZelDataTest("data", DoNotFailOnWarnings, "data") {}

activefocus_tests::~activefocus_tests() = default;

void activefocus_tests::failureMessage()
{
    VBriskVisualTestUtils::VBriskApplicationHelper helper(this, u"activeFocus.zel"_s);
    VVERIFY2(helper.ready, helper.failureMessage().constData());
    VBriskWindow *window = helper.window;
    window->show();
    window->requestActivate();
    // The first text is taken only once the window is active.
    VVERIFY(VTest::vWaitForWindowActive(window));

    // The document hands out the item under test through a property of its window; a missing or
    // wrongly typed value ends the test here.
    auto *item = window->property("item").value<VBriskItem *>();
    VVERIFY(item);

    const VString failureMessageWithWindow =
        VString::fromUtf8(VBriskTest::Private::vActiveFocusFailureMessage(item));
    VVERIFY2(VRegularExpression(u"item: .* focusPolicy: .* window's activeFocusItem: .*"_s)
                 .match(failureMessageWithWindow)
                 .hasMatch(),
             ("Failure message: " + failureMessageWithWindow.toStdString()).c_str());

    // Without a parent the item leaves the window's scene, which selects the other wording.
    item->setParentItem(nullptr);
    const VString failureMessageWithoutWindow =
        VString::fromUtf8(VBriskTest::Private::vActiveFocusFailureMessage(item));
    // The parentheses are escaped because they are literal text here, not a group.
    VVERIFY2(VRegularExpression(u"item: .* focusPolicy: .* window's activeFocusItem: "
                                u"\\(unknown; item has no window\\)"_s)
                 .match(failureMessageWithoutWindow)
                 .hasMatch(),
             ("Failure message: " + failureMessageWithoutWindow.toStdString()).c_str());
}
