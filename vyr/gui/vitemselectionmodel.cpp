/*
 * Keeps a list of selected indexes and one current index for a model, and signals when a call has
 * really changed them. The list work is done in select(), which setCurrentIndex() and
 * clearSelection() go through; a model reset empties both directly.
 */
#include "vyr/gui/vitemselectionmodel.h"

#include "vyr/gui/vabstractitemmodel.h"

VItemSelectionModel::VItemSelectionModel(VAbstractItemModel *model, VObject *parent)
    : VObject(parent), m_model(model)
{
    if (m_model)
        connect(m_model, &VAbstractItemModel::modelReset, this, [this] { modelWasReset(); });
}

VItemSelectionModel::~VItemSelectionModel() = default;

void VItemSelectionModel::select(const VModelIndex &index, SelectionFlags command)
{
    const VList<VModelIndex> before = m_selected;
    // Clear acts before the index is checked, so clearSelection() can pass an invalid index.
    if (command & Clear)
        m_selected.clear();
    if (index.isValid() && index.model() == m_model) {
        const bool selected = m_selected.contains(index);
        if ((command & Select) && !selected)
            m_selected.append(index);
        else if ((command & Deselect) && selected)
            m_selected.removeAll(index);
        else if (command & Toggle) {
            if (selected)
                m_selected.removeAll(index);
            else
                m_selected.append(index);
        }
    }
    // Comparing the end result means ClearAndSelect on the sole selected index emits nothing.
    if (m_selected != before)
        selectionChanged();
}

void VItemSelectionModel::setCurrentIndex(const VModelIndex &index, SelectionFlags command)
{
    // An invalid index passes: it unsets the current item.
    if (index.isValid() && index.model() != m_model)
        return;
    const VModelIndex previous = m_current;
    m_current = index;
    if (previous != m_current)
        currentChanged(m_current, previous);
    if (command != NoUpdate)
        select(index, command);
}

void VItemSelectionModel::clearSelection()
{
    select(VModelIndex(), Clear);
}

bool VItemSelectionModel::isSelected(const VModelIndex &index) const
{
    return index.isValid() && m_selected.contains(index);
}

void VItemSelectionModel::modelWasReset()
{
    // Both are emptied before either signal, so listeners querying this object find no old
    // indexes.
    const bool had = !m_selected.isEmpty();
    m_selected.clear();
    const VModelIndex previous = m_current;
    m_current = VModelIndex();
    if (previous.isValid())
        currentChanged(m_current, previous);
    if (had)
        selectionChanged();
}
