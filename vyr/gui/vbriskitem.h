#pragma once

// VBriskItem: an item of the scene graph, as far as it exists without a
// renderer: a position relative to its parent item, a size, visibility, the
// scene graph's culled flag, and the tree of child items in child order.
// Items never come from documents here (the engine creates no visual types),
// so layout, bindings, polish and focus are never computed: an item never
// schedules a polish and never has active focus.
//
// The parent item owns its children unless another owner is set; an item
// belongs to the window of its top item.
//
//     VBriskItem item(window.contentItem());
//     item.setSize(100, 50);
//     VPointF p = item.mapToScene(VPointF(50, 25));

#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vpoint.h"

class VBriskWindow;
class VDebug;

class VBriskItem : public VObject
{
    V_OBJECT(VBriskItem, VObject)
public:
    enum FocusPolicy { NoFocus = 0, TabFocus = 1, ClickFocus = 2, StrongFocus = 11 };

    explicit VBriskItem(VBriskItem *parent = nullptr);
    ~VBriskItem() override;

    double x() const { return m_x; }
    double y() const { return m_y; }
    void setPosition(const VPointF &position);
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setWidth(double width) { m_width = width; }
    void setHeight(double height) { m_height = height; }
    void setSize(double width, double height);

    // Visible when it and all its parents are.
    bool isVisible() const;
    void setVisible(bool visible) { m_visible = visible; }
    bool isCulled() const { return m_culled; }
    void setCulled(bool culled) { m_culled = culled; }

    VBriskItem *parentItem() const { return m_parent; }
    // Moves the item under `parent` (null: out of the scene).
    void setParentItem(VBriskItem *parent);
    VList<VBriskItem *> childItems() const { return m_children; }
    // The window of the top item; null outside a window.
    VBriskWindow *window() const;

    VPointF mapToScene(const VPointF &point) const;
    VPointF mapToItem(const VBriskItem *item, const VPointF &point) const;

    bool hasActiveFocus() const { return false; }
    FocusPolicy focusPolicy() const { return m_focusPolicy; }
    void setFocusPolicy(FocusPolicy policy) { m_focusPolicy = policy; }
    bool isPolishScheduled() const { return false; }

private:
    friend class VBriskWindow;
    VBriskItem *m_parent = nullptr;
    VList<VBriskItem *> m_children;
    VBriskWindow *m_window = nullptr; // set on a window's content item
    double m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    bool m_visible = true;
    bool m_culled = false;
    FocusPolicy m_focusPolicy = NoFocus;
};

// "VBriskItem(0x..., name = "x", parent=0x..., geometry=10,20 100x50)".
VDebug operator<<(VDebug debug, const VBriskItem *item);
