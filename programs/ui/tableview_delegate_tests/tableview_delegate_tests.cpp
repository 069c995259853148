/*
 * Drives a table view with simulated mouse events and model changes and checks what its delegates
 * report. One view serves the whole run: initTestCase() makes it, and each check begins with
 * loadTable(), which loads the document and refreshes the tableView and model pointers used
 * afterwards. Delegates are mostly looked up by cell, and clicks are aimed through
 * centrePosition(). After the model grows, the checks wait for a polish before they look at the
 * loaded cells.
 */
#include "tableview_delegate_tests.h"

#include "testmodel.h"

#include "brisktestutils/brisk/vbriskviewtestutils.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vvariant.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vitemselectionmodel.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"

#include <cmath>

tableview_delegate_tests::tableview_delegate_tests()
    : VZelDataTest("data", DoNotFailOnWarnings, "data")
{}

tableview_delegate_tests::~tableview_delegate_tests() = default;

void tableview_delegate_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    // Registered before a document is loaded, because documents make the model by its type name.
    TestModel::registerForDocuments();
    view.reset(VBriskViewTestUtils::createView());
}

VBriskTableView *tableview_delegate_tests::getTableView() const
{
    VObject *root = view ? view->rootObject() : nullptr;
    return root ? root->property("tableView").value<VBriskTableView *>() : nullptr;
}

VBriskTableViewDelegate *tableview_delegate_tests::getDelegateItem(int row, int column) const
{
    VBriskTableView *table = getTableView();
    if (!table)
        return nullptr;
    // The point has x as the column, so row and column swap places here. An item of another type
    // gives null, as a missing table view does above.
    return dynamic_cast<VBriskTableViewDelegate *>(table->itemAtCell(VPoint(column, row)));
}

bool tableview_delegate_tests::loadTable(const char *document)
{
    // Callers count on starting from one cell, even after an earlier function appended to its
    // model, so the document is set again on each call.
    view->setSource(testFileUrl(document));
    view->show();
    // vVerify() is called directly because the VVERIFY macro returns without a value, which a
    // function returning bool cannot do.
    if (!VTest::vVerify(VTest::vWaitForWindowActive(view.get()),
                        "VTest::vWaitForWindowActive(view.get())", nullptr, __FILE__, __LINE__))
        return false;
    tableView = getTableView();
    if (!VTest::vVerify(tableView != nullptr, "tableView", nullptr, __FILE__, __LINE__))
        return false;
    model = tableView->property("model").value<TestModel *>();
    return true;
}

VPoint tableview_delegate_tests::centrePosition(VBriskItem *item)
{
    // Half the size is cut to whole units, then mapped to window content coordinates and rounded:
    // an item of 25 x 15 whose corner lies at (100, 50) gives local (12, 7) and the result (112,
    // 57). The item must be in a window.
    const VPointF local(std::trunc(item->width() / 2), std::trunc(item->height() / 2));
    const VPointF mapped = item->mapToItem(item->window()->contentItem(), local);
    return VPoint(int(std::lround(mapped.x())), int(std::lround(mapped.y())));
}

void tableview_delegate_tests::showTableView()
{
    // loadTable() has already recorded the failure, so returning is enough.
    if (!loadTable("unmodified.zel"))
        return;
    VCOMPARE(tableView->loadedRows(), 1);
    VCOMPARE(tableView->loadedColumns(), 1);
}

void tableview_delegate_tests::checkProperties()
{
    if (!loadTable("unmodified.zel"))
        return;
    VCOMPARE(tableView->loadedRows(), 1);
    VCOMPARE(tableView->loadedColumns(), 1);

    VBriskTableViewDelegate *item = getDelegateItem(0, 0);
    VVERIFY(item);
    VCOMPARE(item->property("displayText").toString(), VString(u"0,0"));
    VCOMPARE(item->property("tableView").value<VBriskTableView *>(), tableView);

    model->appendColumn();
    // Must follow appendColumn(): before it, column 1 lies outside the model's counts and
    // setData() would store nothing.
    model->setData(0, 1, VVariant(VString(u"0,1")), 0);
    // The table takes up the new column when it is polished, so the loaded counts are compared
    // only after that.
    VVERIFY(VBriskTest::vWaitForPolish(tableView, 5000));
    VCOMPARE(tableView->loadedRows(), 1);
    VCOMPARE(tableView->loadedColumns(), 2);

    item = getDelegateItem(0, 1);
    VVERIFY(item);
    VCOMPARE(item->property("displayText").toString(), VString(u"0,1"));
    VCOMPARE(item->property("tableView").value<VBriskTableView *>(), tableView);

    model->appendRow();
    model->setData(1, 0, VVariant(VString(u"1,0")), 0);
    model->setData(1, 1, VVariant(VString(u"1,1")), 0);
    VVERIFY(VBriskTest::vWaitForPolish(tableView, 5000));
    VCOMPARE(tableView->loadedRows(), 2);
    VCOMPARE(tableView->loadedColumns(), 2);

    // Covers both cells of the appended row, expecting "1,0" and then "1,1".
    for (int column = 0; column < 2; ++column) {
        item = getDelegateItem(1, column);
        VVERIFY(item);
        VCOMPARE(item->property("displayText").toString(),
                 VString(u"1,") + VString::number(column));
        VCOMPARE(item->property("tableView").value<VBriskTableView *>(), tableView);
    }
}

void tableview_delegate_tests::checkCurrentIndex()
{
    if (!loadTable("unmodified.zel"))
        return;
    VCOMPARE(tableView->loadedRows(), 1);
    VBriskTableViewDelegate *item = getDelegateItem(0, 0);
    VVERIFY(item);
    VVERIFY(!item->isCurrent());
    VVERIFY(!item->isSelected());
    VVERIFY(!item->isEditing());
    // Without focus beforehand, the focus check after the click shows that the click brought it.
    VVERIFY(!tableView->hasActiveFocus());

    // A plain click makes the cell current and focuses the table, but neither selects the cell nor
    // opens an editor.
    VTest::mouseClick(item->window(), Vyr::LeftButton, {}, centrePosition(item));
    VVERIFY(item->isCurrent());
    VVERIFY(!item->isSelected());
    VVERIFY(!item->isEditing());
    VVERIFY2(tableView->hasActiveFocus(),
             VBriskTest::Private::vActiveFocusFailureMessage(tableView).constData());

    // The Select flag makes this one call both set the current index and select it, unlike the
    // click above.
    tableView->selectionModel()->setCurrentIndex(tableView->index(0, 0),
                                                 VItemSelectionModel::Select);
    VVERIFY(item->isCurrent());
    VVERIFY(item->isSelected());
    VVERIFY(!item->isEditing());
}

void tableview_delegate_tests::checkClickedSignal_data()
{
    VTest::addColumn<bool>("pointerNavigationEnabled");
    VTest::newRow("pointer navigation enabled") << true;
    VTest::newRow("pointer navigation disabled") << false;
}

void tableview_delegate_tests::checkClickedSignal()
{
    VFETCH(bool, pointerNavigationEnabled);
    if (!loadTable("unmodified.zel"))
        return;
    // Exactly one clicked() is expected with pointer navigation on and off alike; the spy must
    // exist before the click to count it.
    tableView->setPointerNavigationEnabled(pointerNavigationEnabled);
    auto *item =
        dynamic_cast<VBriskTableViewDelegate *>(tableView->itemAtIndex(tableView->index(0, 0)));
    VVERIFY(item);
    VSignalSpy spy(item, &VBriskTableViewDelegate::clicked);
    VTest::mouseClick(item->window(), Vyr::LeftButton, {}, centrePosition(item));
    VCOMPARE(spy.size(), 1);
}

void tableview_delegate_tests::clearSelectionOnClick()
{
    if (!loadTable("unmodified.zel"))
        return;
    VItemSelectionModel *selection = tableView->selectionModel();
    selection->select(model->index(0, 0), VItemSelectionModel::Select);
    // One selected index here proves that the 0 after the click is the click's doing.
    VCOMPARE(selection->selectedIndexes().size(), 1);
    VBriskTableViewDelegate *item = getDelegateItem(0, 0);
    VVERIFY(item);
    VTest::mouseClick(item->window(), Vyr::LeftButton, {}, centrePosition(item));
    VCOMPARE(selection->selectedIndexes().size(), 0);
}

void tableview_delegate_tests::dragToSelect()
{
    if (!loadTable("unmodified.zel"))
        return;
    // The table must not take the drag as scrolling; pressAndHoldToSelect() covers the interactive
    // case.
    tableView->setInteractive(false);
    VItemSelectionModel *selection = tableView->selectionModel();
    VVERIFY(!selection->hasSelection());
    VCOMPARE(tableView->selectionBehavior(), VBriskTableView::SelectCells);

    model->appendColumn();
    model->setData(0, 1, VVariant(VString(u"0,1")), 0);
    VCOMPARE(model->columnCount(), 2);
    VCOMPARE(model->rowCount(), 1);
    VVERIFY(VBriskTest::vWaitForPolish(tableView, 5000));

    VBriskTableViewDelegate *item0_0 = getDelegateItem(0, 0);
    VBriskTableViewDelegate *item0_1 = getDelegateItem(0, 1);
    VVERIFY(item0_0);
    VVERIFY(item0_1);
    // Both points are worked out before the press, so the drag runs from the centre of the first
    // cell to the centre of the second.
    const VPoint from = centrePosition(item0_0), to = centrePosition(item0_1);
    VTest::mousePress(item0_0->window(), Vyr::LeftButton, {}, from);
    VTest::mouseMove(item0_0->window(), to);
    VTest::mouseRelease(item0_0->window(), Vyr::LeftButton, {}, to);
    VCOMPARE(selection->selectedIndexes().size(), 2);
    VVERIFY(item0_0->isSelected());
    VVERIFY(item0_1->isSelected());
}

void tableview_delegate_tests::pressAndHoldToSelect()
{
    if (!loadTable("unmodified.zel"))
        return;
    tableView->setInteractive(true);
    VItemSelectionModel *selection = tableView->selectionModel();
    VVERIFY(!selection->hasSelection());
    VCOMPARE(tableView->selectionBehavior(), VBriskTableView::SelectCells);

    VBriskTableViewDelegate *item0_0 = getDelegateItem(0, 0);
    VVERIFY(item0_0);
    const VPoint position = centrePosition(item0_0);
    VTest::mousePress(item0_0->window(), Vyr::LeftButton, {}, position);
    // The selection comes only after the button has been held for a while, so it is polled for,
    // and the button is released only after the checks.
    VTRY_VERIFY(selection->hasSelection());
    VCOMPARE(selection->selectedIndexes().size(), 1);
    VVERIFY(item0_0->isSelected());
    VTest::mouseRelease(item0_0->window(), Vyr::LeftButton, {}, position);
}
