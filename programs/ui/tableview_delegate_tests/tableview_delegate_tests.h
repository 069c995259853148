#pragma once

// The table-view delegate against TestModel: loaded cells, appended rows and
// columns, current, selected and editing states, clicked(), clearing the
// selection on a click, and selecting by dragging and by press-and-hold.

#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vpoint.h"

#include <memory>

class TestModel;
class VBriskItem;
class VBriskTableView;
class VBriskTableViewDelegate;
class VBriskView;

class tableview_delegate_tests : public VZelDataTest
{
    V_OBJECT(tableview_delegate_tests, VZelDataTest)
public:
    tableview_delegate_tests();
    ~tableview_delegate_tests() override;

    void initTestCase() override;

private:
    void showTableView();
    void checkProperties();
    void checkCurrentIndex();
    void checkClickedSignal_data();
    void checkClickedSignal();
    void clearSelectionOnClick();
    void dragToSelect();
    void pressAndHoldToSelect();

    VBriskTableView *getTableView() const;
    VBriskTableViewDelegate *getDelegateItem(int row, int column) const;
    // Loads the document into the view and takes its table view and model;
    // false (the running function failed) when any of it is missing.
    bool loadTable(const char *document);
    static VPoint centrePosition(VBriskItem *item);

    std::unique_ptr<VBriskView> view;
    VBriskTableView *tableView = nullptr;
    TestModel *model = nullptr;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(showTableView)
    V_SLOT(checkProperties)
    V_SLOT(checkCurrentIndex)
    V_SLOT(checkClickedSignal_data)
    V_SLOT(checkClickedSignal)
    V_SLOT(clearSelectionOnClick)
    V_SLOT(dragToSelect)
    V_SLOT(pressAndHoldToSelect)
    V_META_END
};
