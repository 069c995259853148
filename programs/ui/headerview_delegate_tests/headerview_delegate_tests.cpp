/*
 * Loads a header-view document for one orientation into a shared view and checks that loading
 * prints no warning and that the delegate at the first cell reports the right header view and
 * orientation. Both checks run once per orientation row and go through loadHeaderView(), which
 * replaces the document in the view that initTestCase() made.
 */
#include "headerview_delegate_tests.h"

#include "brisktestutils/brisk/vbriskviewtestutils.h"

#include "vyr/core/vregularexpression.h"
#include "vyr/core/vvariant.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/test/vtest.h"

headerview_delegate_tests::headerview_delegate_tests()
    : VZelDataTest("data", DoNotFailOnWarnings, "data")
{}

headerview_delegate_tests::~headerview_delegate_tests() = default;

void headerview_delegate_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    view.reset(VBriskViewTestUtils::createView());
}

void headerview_delegate_tests::defaults_data()
{
    VTest::addColumn<Vyr::Orientation>("orientation");
    VTest::newRow("Horizontal") << Vyr::Horizontal;
    VTest::newRow("Vertical") << Vyr::Vertical;
}

void headerview_delegate_tests::defaults()
{
    VFETCH(Vyr::Orientation, orientation);
    // The base class was told not to fail on warnings, so this function asks for it itself, before
    // loading, to catch warnings from the load.
    VTest::failOnWarning(VRegularExpression(VString(u".*")));
    loadHeaderView(orientation);
}

void headerview_delegate_tests::checkProperties_data()
{
    defaults_data();
}

void headerview_delegate_tests::checkProperties()
{
    VFETCH(Vyr::Orientation, orientation);
    loadHeaderView(orientation);
    VVERIFY(VTest::vWaitForWindowActive(view.get()));
    VBriskHeaderViewBase *headerView = getHeaderView();
    VVERIFY(headerView);
    VBriskHeaderViewDelegate *delegate = getDelegate(0, 0);
    VVERIFY(delegate);
    VCOMPARE(delegate->property("headerView").value<VBriskHeaderViewBase *>(), headerView);
    VCOMPARE(delegate->property("orientation").value<Vyr::Orientation>(), orientation);
}

void headerview_delegate_tests::loadHeaderView(Vyr::Orientation orientation)
{
    if (orientation == Vyr::Horizontal)
        view->setSource(testFileUrl("HorizontalHeaderView.zel"));
    else if (orientation == Vyr::Vertical)
        view->setSource(testFileUrl("VerticalHeaderView.zel"));
    view->show();
}

// Null when the document gave no root object or its property holds no header view.
VBriskHeaderViewBase *headerview_delegate_tests::getHeaderView() const
{
    VObject *root = view->rootObject();
    return root ? root->property("headerView").value<VBriskHeaderViewBase *>() : nullptr;
}

VBriskHeaderViewDelegate *headerview_delegate_tests::getDelegate(int row, int column) const
{
    // The cell is a point with x as the column and y as the row. The header view is used
    // unchecked, so callers verify getHeaderView() first.
    VBriskItem *item = getHeaderView()->itemAtCell(VPoint(column, row));
    return dynamic_cast<VBriskHeaderViewDelegate *>(item);
}
