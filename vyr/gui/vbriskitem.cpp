/*
 * Keeps the item tree consistent from both ends: m_parent in a child and m_children in its parent
 * change together in the constructor, setParentItem() and the destructor. Visibility, window and
 * scene position are not cached; each query walks up the m_parent links, so moving an item takes
 * effect at once. Only the top item's window pointer counts.
 */
#include "vyr/gui/vbriskitem.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vstring.h"
#include "vyr/gui/vbriskwindow.h"

#include <cstdio>

VBriskItem::VBriskItem(VBriskItem *parent) : VObject(parent)
{
    if (parent) {
        m_parent = parent;
        parent->m_children.append(this);
    }
}

VBriskItem::~VBriskItem()
{
    if (m_parent)
        m_parent->m_children.removeAll(this);
    // Children that outlive this body must not reach back: with m_parent null, their own
    // destructors skip removal from a list that is gone.
    for (VBriskItem *child : m_children)
        child->m_parent = nullptr;
}

void VBriskItem::setPosition(const VPointF &position)
{
    m_x = position.x();
    m_y = position.y();
}

void VBriskItem::setSize(double width, double height)
{
    m_width = width;
    m_height = height;
}

bool VBriskItem::isVisible() const
{
    for (const VBriskItem *item = this; item; item = item->m_parent) {
        if (!item->m_visible)
            return false;
    }
    return true;
}

void VBriskItem::setParentItem(VBriskItem *parent)
{
    // Returning early keeps the item's place in child order; removing and appending it again would
    // move it to the end.
    if (parent == m_parent)
        return;
    if (m_parent)
        m_parent->m_children.removeAll(this);
    m_parent = parent;
    if (parent)
        parent->m_children.append(this);
}

VBriskWindow *VBriskItem::window() const
{
    const VBriskItem *top = this;
    while (top->m_parent)
        top = top->m_parent;
    return top->m_window;
}

VPointF VBriskItem::mapToScene(const VPointF &point) const
{
    VPointF p = point;
    // An item at (10, 20) in a parent at (5, 5) maps (1, 1) to (16, 26).
    for (const VBriskItem *item = this; item; item = item->m_parent)
        p = p + VPointF(item->m_x, item->m_y);
    return p;
}

VPointF VBriskItem::mapToItem(const VBriskItem *item, const VPointF &point) const
{
    const VPointF scene = mapToScene(point);
    return item ? scene - item->mapToScene(VPointF()) : scene;
}

VDebug operator<<(VDebug debug, const VBriskItem *item)
{
    VDebugStateSaver saver(debug);
    debug.nospace();
    if (!item) {
        debug << "VBriskItem(0x0)";
        return debug;
    }
    char address[64];
    std::snprintf(address, sizeof address, "%p", static_cast<const void *>(item));
    debug << item->metaObject()->className() << '(' << address;
    if (!item->objectName().isEmpty())
        debug << ", name = " << item->objectName();
    std::snprintf(address, sizeof address, "%p", static_cast<const void *>(item->parentItem()));
    debug << ", parent=" << address << ", geometry=" << item->x() << ',' << item->y() << ' '
          << item->width() << 'x' << item->height() << ')';
    return debug;
}
