#pragma once

// VItemSelectionModel: the selected items and the current item of one item
// model. select() changes the selection by the given command flags (Clear
// first empties it, then Select adds, Deselect removes, Toggle flips the
// index); setCurrentIndex() moves the current item and applies the same
// flags to it. The selection keeps indexes as they are: it is not adjusted
// when the model changes shape, and a reset of the model clears it.
//
//     VItemSelectionModel selection(&model);
//     selection.select(model.index(0, 0), VItemSelectionModel::Select);

#include "vyr/core/vflags.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/gui/vmodelindex.h"

class VAbstractItemModel;

class VItemSelectionModel : public VObject
{
    V_OBJECT(VItemSelectionModel, VObject)
public:
    enum SelectionFlag {
        NoUpdate = 0x0,
        Clear = 0x1,
        Select = 0x2,
        Deselect = 0x4,
        Toggle = 0x8,
        Current = 0x10,
        ClearAndSelect = Clear | Select,
    };
    V_DECLARE_FLAGS(SelectionFlags, SelectionFlag)

    explicit VItemSelectionModel(VAbstractItemModel *model = nullptr, VObject *parent = nullptr);
    ~VItemSelectionModel() override;

    VAbstractItemModel *model() const { return m_model; }

    // An invalid index or one of another model changes nothing.
    void select(const VModelIndex &index, SelectionFlags command);
    void setCurrentIndex(const VModelIndex &index, SelectionFlags command);
    void clearSelection();

    VModelIndex currentIndex() const { return m_current; }
    bool hasSelection() const { return !m_selected.isEmpty(); }
    bool isSelected(const VModelIndex &index) const;
    // In the order they were selected.
    VList<VModelIndex> selectedIndexes() const { return m_selected; }

    void selectionChanged()
        V_SIGNAL_BODY(selectionChanged) void currentChanged(const VModelIndex &current,
                                                            const VModelIndex &previous)
            V_SIGNAL_BODY(currentChanged, current, previous)

                private : void modelWasReset();

    VAbstractItemModel *m_model = nullptr;
    VList<VModelIndex> m_selected;
    VModelIndex m_current;

    V_META_BEGIN
    V_SIGNAL(selectionChanged)
    V_SIGNAL(currentChanged)
    V_META_END
};

V_DECLARE_OPERATORS_FOR_FLAGS(VItemSelectionModel::SelectionFlags)
