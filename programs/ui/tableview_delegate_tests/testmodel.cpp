/*
 * Keeps cell values in a hash from cell to a second hash from role to value, apart from the row
 * and column counts. Appending changes only the counts, so a new cell reads as empty until
 * setData() fills it.
 */
#include "testmodel.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/zelengine/vzeltyperegistry.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vvariant.h"

TestModel::TestModel(VObject *parent) : VAbstractTableModel(parent)
{
    m_cells[cellKey(0, 0)].insert(0, VVariant(VString(u"0,0")));
}

TestModel::~TestModel() = default;

vuint64 TestModel::cellKey(int row, int column)
{
    // The row fills the upper 32 bits and the column the lower: row 1, column 2 gives 0x100000002.
    // Casting to 32 bits first keeps a negative column from spreading into the row's half.
    return (vuint64(vuint32(row)) << 32) | vuint32(column);
}

int TestModel::rowCount(const VModelIndex &) const
{
    return m_rows;
}

int TestModel::columnCount(const VModelIndex &) const
{
    return m_columns;
}

VVariant TestModel::data(const VModelIndex &index, int role) const
{
    if (!index.isValid())
        return VVariant();
    const auto cell = m_cells.constFind(cellKey(index.row(), index.column()));
    if (cell == m_cells.constEnd())
        return VVariant();
    return cell->value(role);
}

bool TestModel::setData(const VModelIndex &index, const VVariant &value, int role)
{
    if (!index.isValid())
        return false;
    m_cells[cellKey(index.row(), index.column())].insert(role, value);
    // The empty role list stands for all roles.
    dataChanged(index, index, VList<int>());
    return true;
}

bool TestModel::setData(int row, int column, const VVariant &value, int role)
{
    // For a cell outside the counts index() is not valid, so the overload above refuses it.
    return setData(index(row, column), value, role);
}

void TestModel::appendRow()
{
    // The new row's number is the old count: with one row, the range is 1 to 1. The count must
    // change between the begin and end calls.
    beginInsertRows(VModelIndex(), m_rows, m_rows);
    ++m_rows;
    endInsertRows();
}

void TestModel::appendColumn()
{
    beginInsertColumns(VModelIndex(), m_columns, m_columns);
    ++m_columns;
    endInsertColumns();
}

void TestModel::registerForDocuments()
{
    using namespace Vyr::StringLiterals;
    VZelTypeRegistration type;
    type.module = u"TestModel"_s;
    type.elementName = u"TestModel"_s;
    type.majorVersion = 1;
    type.minorVersion = 0;
    type.metaObject = staticMetaObject();
    type.create = []() -> VObject * { return new TestModel; };
    type.creatable = true;
    VZelTypeRegistry::registerType(type);
    VZelTypeRegistry::registerModuleVersion(u"TestModel"_s, 1, 0);
}
