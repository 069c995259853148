#pragma once

// VBriskItemView: an item that shows one delegate item per model row. Views
// get their delegates from documents, which cannot be loaded here, so a view
// made in code has only the delegates given to it (addDelegate) and never
// schedules a polish; positioning is recorded, nothing scrolls.

#include "vyr/core/vlist.h"
#include "vyr/core/vpointer.h"
#include "vyr/gui/vbriskitem.h"

class VBriskItemView : public VBriskItem
{
    V_OBJECT(VBriskItemView, VBriskItem)
public:
    enum PositionMode { Beginning = 0, Center = 1, End = 2, Visible = 3, Contain = 4 };

    explicit VBriskItemView(VBriskItem *parent = nullptr);
    ~VBriskItemView() override;

    int count() const { return int(m_delegates.size()); }
    // The delegate of row `index`; null outside the rows or when it is gone.
    VBriskItem *itemAtIndex(int index) const;
    void positionViewAtIndex(int index, PositionMode mode);
    // The last positioning asked for: (index, mode); (-1, Beginning) before.
    int positionedIndex() const { return m_positionedIndex; }
    PositionMode positionedMode() const { return m_positionedMode; }

    // The delegate of the next row (the view does not own it).
    void addDelegate(VBriskItem *delegate) { m_delegates.append(VPointer<VBriskItem>(delegate)); }

private:
    VList<VPointer<VBriskItem>> m_delegates;
    int m_positionedIndex = -1;
    PositionMode m_positionedMode = Beginning;
};
