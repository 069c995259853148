#pragma once

// The item models: VAbstractItemModel and its flat forms VAbstractListModel
// (one column by default) and VAbstractTableModel.
//
// A model announces every change of its shape with a pair of notifications
// that a subclass calls around the change: beginInsertRows / endInsertRows,
// beginRemoveRows / endRemoveRows, beginMoveRows / endMoveRows,
// beginInsertColumns / endInsertColumns, beginResetModel / endResetModel. The
// begin call emits the "about to" signal, the end call the signal that the
// change happened, each with the parent and the first and last row (or
// column) as given. beginMoveRows refuses a move whose destination lies
// inside the moved block or directly after it (it returns false and emits
// nothing; the subclass then must not call endMoveRows). A change of values
// is announced after it with dataChanged.
//
// Models live on one thread; their signals are delivered like any other.
//
//     class Names : public VAbstractListModel { ... rowCount, data ... };
//     beginInsertRows(VModelIndex(), n, n); m_names.append(name); endInsertRows();

#include "vyr/core/vbytearray.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/gui/vmodelindex.h"

class VVariant;

class VAbstractItemModel : public VObject
{
    V_OBJECT(VAbstractItemModel, VObject)
public:
    explicit VAbstractItemModel(VObject *parent = nullptr);
    ~VAbstractItemModel() override;

    virtual int rowCount(const VModelIndex &parent = VModelIndex()) const = 0;
    virtual int columnCount(const VModelIndex &parent = VModelIndex()) const = 0;
    virtual VVariant data(const VModelIndex &index, int role = 0) const = 0;
    // Stores nothing and returns false unless a subclass overrides it.
    virtual bool setData(const VModelIndex &index, const VVariant &value, int role = 2);
    // The index of (row, column) under `parent`: invalid outside the counts.
    virtual VModelIndex index(int row, int column, const VModelIndex &parent = VModelIndex()) const;
    bool hasIndex(int row, int column, const VModelIndex &parent = VModelIndex()) const;
    // Role numbers and the names documents use for them: the standard roles
    // 0 "display", 1 "decoration", 2 "edit", 3 "toolTip", 4 "statusTip",
    // 5 "whatsThis".
    virtual VHash<int, VByteArray> roleNames() const;

    // Signals.
    void dataChanged(const VModelIndex &topLeft, const VModelIndex &bottomRight,
                     const VList<int> &roles)
        V_SIGNAL_BODY(dataChanged, topLeft, bottomRight, roles) void rowsAboutToBeInserted(
            const VModelIndex &parent, int first,
            int last) V_SIGNAL_BODY(rowsAboutToBeInserted, parent, first,
                                    last) void rowsInserted(const VModelIndex &parent, int first,
                                                            int last)
            V_SIGNAL_BODY(rowsInserted, parent, first, last) void rowsAboutToBeRemoved(
                const VModelIndex &parent, int first,
                int last) V_SIGNAL_BODY(rowsAboutToBeRemoved, parent, first,
                                        last) void rowsRemoved(const VModelIndex &parent, int first,
                                                               int last)
                V_SIGNAL_BODY(rowsRemoved, parent, first,
                              last) void rowsAboutToBeMoved(const VModelIndex &sourceParent,
                                                            int first, int last,
                                                            const VModelIndex &destinationParent,
                                                            int destinationRow)
                    V_SIGNAL_BODY(
                        rowsAboutToBeMoved, sourceParent, first, last, destinationParent,
                        destinationRow) void rowsMoved(const VModelIndex &sourceParent, int first,
                                                       int last,
                                                       const VModelIndex &destinationParent,
                                                       int destinationRow)
                        V_SIGNAL_BODY(
                            rowsMoved, sourceParent, first, last, destinationParent,
                            destinationRow) void columnsAboutToBeInserted(const VModelIndex &parent,
                                                                          int first, int last)
                            V_SIGNAL_BODY(columnsAboutToBeInserted, parent, first,
                                          last) void columnsInserted(const VModelIndex &parent,
                                                                     int first, int last)
                                V_SIGNAL_BODY(columnsInserted, parent, first,
                                              last) void modelAboutToBeReset()
                                    V_SIGNAL_BODY(modelAboutToBeReset) void modelReset()
                                        V_SIGNAL_BODY(modelReset)

                                            protected : VModelIndex
                                                        createIndex(int row, int column) const
    {
        return VModelIndex(row, column, this);
    }

    void beginInsertRows(const VModelIndex &parent, int first, int last);
    void endInsertRows();
    void beginRemoveRows(const VModelIndex &parent, int first, int last);
    void endRemoveRows();
    bool beginMoveRows(const VModelIndex &sourceParent, int first, int last,
                       const VModelIndex &destinationParent, int destinationRow);
    void endMoveRows();
    void beginInsertColumns(const VModelIndex &parent, int first, int last);
    void endInsertColumns();
    void beginResetModel();
    void endResetModel();

private:
    struct Change
    {
        VModelIndex parent;
        int first = 0;
        int last = 0;
        VModelIndex destinationParent;
        int destinationRow = 0;
    };
    Change m_pending;

    V_META_BEGIN
    V_SIGNAL(dataChanged)
    V_SIGNAL(rowsAboutToBeInserted)
    V_SIGNAL(rowsInserted)
    V_SIGNAL(rowsAboutToBeRemoved)
    V_SIGNAL(rowsRemoved)
    V_SIGNAL(rowsAboutToBeMoved)
    V_SIGNAL(rowsMoved)
    V_SIGNAL(columnsAboutToBeInserted)
    V_SIGNAL(columnsInserted)
    V_SIGNAL(modelAboutToBeReset)
    V_SIGNAL(modelReset)
    V_META_END
};

// A list: one column; items have no children.
class VAbstractListModel : public VAbstractItemModel
{
    V_OBJECT(VAbstractListModel, VAbstractItemModel)
public:
    explicit VAbstractListModel(VObject *parent = nullptr);
    ~VAbstractListModel() override;

    int columnCount(const VModelIndex &parent = VModelIndex()) const override;
};

// A table: items have no children.
class VAbstractTableModel : public VAbstractItemModel
{
    V_OBJECT(VAbstractTableModel, VAbstractItemModel)
public:
    explicit VAbstractTableModel(VObject *parent = nullptr);
    ~VAbstractTableModel() override;
};
