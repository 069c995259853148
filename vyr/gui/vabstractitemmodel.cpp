/*
 * Gives item models their default behaviour and the bookkeeping behind change announcements. A
 * begin call stores the affected range in m_pending and then emits the "about to" signal; the
 * matching end call emits the completion signal from that stored range. There is one m_pending per
 * model, so a second begin call before the first end call overwrites the range. Index creation
 * goes through hasIndex(), which asks the subclass for its counts.
 */
#include "vyr/gui/vabstractitemmodel.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vvariant.h"

VAbstractItemModel::VAbstractItemModel(VObject *parent) : VObject(parent) {}

VAbstractItemModel::~VAbstractItemModel() = default;

bool VAbstractItemModel::setData(const VModelIndex &, const VVariant &, int)
{
    return false;
}

VModelIndex VAbstractItemModel::index(int row, int column, const VModelIndex &parent) const
{
    // createIndex() receives no parent, which loses nothing here because hasIndex() rejects every
    // valid parent. A model with nested items has to override this method.
    return hasIndex(row, column, parent) ? createIndex(row, column) : VModelIndex();
}

bool VAbstractItemModel::hasIndex(int row, int column, const VModelIndex &parent) const
{
    // Flat models: only the invisible root has children.
    if (parent.isValid() || row < 0 || column < 0)
        return false;
    // Rows and columns count from zero: with 3 rows and 1 column, (2, 0) exists and (3, 0) does
    // not.
    return row < rowCount(parent) && column < columnCount(parent);
}

VHash<int, VByteArray> VAbstractItemModel::roleNames() const
{
    // Roles 0 and 2 are the default roles of data() and setData(). An override replaces this whole
    // table, so it must start from the base result to keep these names.
    VHash<int, VByteArray> names;
    names.insert(0, VByteArray("display"));
    names.insert(1, VByteArray("decoration"));
    names.insert(2, VByteArray("edit"));
    names.insert(3, VByteArray("toolTip"));
    names.insert(4, VByteArray("statusTip"));
    names.insert(5, VByteArray("whatsThis"));
    return names;
}

void VAbstractItemModel::beginInsertRows(const VModelIndex &parent, int first, int last)
{
    // Stored before the signal goes out, since endInsertRows() takes no arguments and reads the
    // range from here.
    m_pending = {parent, first, last, {}, 0};
    rowsAboutToBeInserted(parent, first, last);
}

void VAbstractItemModel::endInsertRows()
{
    rowsInserted(m_pending.parent, m_pending.first, m_pending.last);
}

void VAbstractItemModel::beginRemoveRows(const VModelIndex &parent, int first, int last)
{
    m_pending = {parent, first, last, {}, 0};
    rowsAboutToBeRemoved(parent, first, last);
}

void VAbstractItemModel::endRemoveRows()
{
    rowsRemoved(m_pending.parent, m_pending.first, m_pending.last);
}

bool VAbstractItemModel::beginMoveRows(const VModelIndex &sourceParent, int first, int last,
                                       const VModelIndex &destinationParent, int destinationRow)
{
    // A block moved into itself or just behind itself stays where it is.
    if (first < 0 || last < first)
        return false;
    // With rows 2 to 4 moving under one parent, destinations 2 to 5 are refused, while 1 and 6 are
    // accepted. Under a different parent any destination row passes. A refusal leaves m_pending
    // untouched.
    if (sourceParent == destinationParent && destinationRow >= first && destinationRow <= last + 1)
        return false;
    m_pending = {sourceParent, first, last, destinationParent, destinationRow};
    rowsAboutToBeMoved(sourceParent, first, last, destinationParent, destinationRow);
    return true;
}

void VAbstractItemModel::endMoveRows()
{
    rowsMoved(m_pending.parent, m_pending.first, m_pending.last, m_pending.destinationParent,
              m_pending.destinationRow);
}

void VAbstractItemModel::beginInsertColumns(const VModelIndex &parent, int first, int last)
{
    m_pending = {parent, first, last, {}, 0};
    columnsAboutToBeInserted(parent, first, last);
}

void VAbstractItemModel::endInsertColumns()
{
    columnsInserted(m_pending.parent, m_pending.first, m_pending.last);
}

void VAbstractItemModel::beginResetModel()
{
    // A reset carries no range, so m_pending is neither written nor read.
    modelAboutToBeReset();
}

void VAbstractItemModel::endResetModel()
{
    modelReset();
}

VAbstractListModel::VAbstractListModel(VObject *parent) : VAbstractItemModel(parent) {}

VAbstractListModel::~VAbstractListModel() = default;

int VAbstractListModel::columnCount(const VModelIndex &parent) const
{
    // A valid parent is a list item, and zero columns marks it as having no children.
    return parent.isValid() ? 0 : 1;
}

VAbstractTableModel::VAbstractTableModel(VObject *parent) : VAbstractItemModel(parent) {}

VAbstractTableModel::~VAbstractTableModel() = default;

VDebug operator<<(VDebug debug, const VModelIndex &index)
{
    VDebugStateSaver saver(debug);
    // Keeps the pieces together, so row 2, column 0 prints as VModelIndex(2,0).
    debug.nospace();
    if (!index.isValid())
        debug << "VModelIndex(invalid)";
    else
        debug << "VModelIndex(" << index.row() << ',' << index.column() << ')';
    return debug;
}
