/*
 * Answers delegate lookups by row and records the last positioning request without checking its
 * index.
 */
#include "vyr/gui/vbriskitemview.h"

VBriskItemView::VBriskItemView(VBriskItem *parent) : VBriskItem(parent) {}

VBriskItemView::~VBriskItemView() = default;

VBriskItem *VBriskItemView::itemAtIndex(int index) const
{
    if (index < 0 || index >= m_delegates.size())
        return nullptr;
    // Reads null once the delegate was deleted, though its row still counts.
    return m_delegates.at(index).data();
}

void VBriskItemView::positionViewAtIndex(int index, PositionMode mode)
{
    m_positionedIndex = index;
    m_positionedMode = mode;
}
