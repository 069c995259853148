#pragma once

// TestModel: a small editable table model that the test documents make by
// name ("TestModel" 1.0 of the module "TestModel"). It starts with one row
// and one column whose cell holds "0,0" for the display role; rows and
// columns are appended without cells, and values are set per cell and role.

#include "vyr/core/vhash.h"
#include "vyr/gui/vabstractitemmodel.h"

class TestModel : public VAbstractTableModel
{
    V_OBJECT(TestModel, VAbstractTableModel)
public:
    explicit TestModel(VObject *parent = nullptr);
    ~TestModel() override;

    int rowCount(const VModelIndex &parent = VModelIndex()) const override;
    int columnCount(const VModelIndex &parent = VModelIndex()) const override;
    // The value stored for the cell and role; an empty value for an index
    // that is not valid or a cell or role without one (the counts are not
    // consulted).
    VVariant data(const VModelIndex &index, int role) const override;
    // Stores the value and announces it; false, storing nothing, for an
    // index that is not valid.
    bool setData(const VModelIndex &index, const VVariant &value, int role) override;
    // The cell (row, column) under the invisible root: nothing is stored
    // outside the counts.
    bool setData(int row, int column, const VVariant &value, int role);

    void appendRow();
    void appendColumn();

    // Makes the type known to documents as "TestModel" 1.0 of the module
    // "TestModel" (again after the engine's registrations were cleared).
    static void registerForDocuments();

private:
    static vuint64 cellKey(int row, int column);

    VHash<vuint64, VHash<int, VVariant>> m_cells;
    int m_columns = 1;
    int m_rows = 1;
};
