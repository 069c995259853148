#pragma once

// The header-view delegate in a horizontal and a vertical header view: it
// loads without a warning and reports its header view and orientation.

#include "brisktestutils/vzeldatatest.h"

#include "vyr/gui/vguinamespace.h"

#include <memory>

class VBriskHeaderViewBase;
class VBriskHeaderViewDelegate;
class VBriskView;

class headerview_delegate_tests : public VZelDataTest
{
    V_OBJECT(headerview_delegate_tests, VZelDataTest)
public:
    headerview_delegate_tests();
    ~headerview_delegate_tests() override;

    void initTestCase() override;

private:
    void defaults_data();
    void defaults();
    void checkProperties_data();
    void checkProperties();

    void loadHeaderView(Vyr::Orientation orientation);
    VBriskHeaderViewBase *getHeaderView() const;
    VBriskHeaderViewDelegate *getDelegate(int row, int column) const;

    std::unique_ptr<VBriskView> view;

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(defaults_data)
    V_SLOT(defaults)
    V_SLOT(checkProperties_data)
    V_SLOT(checkProperties)
    V_META_END
};
