#pragma once

// The controls of the controls library, as far as this build has them:
// declarations with the state tests read. Controls come from documents, which
// cannot be loaded here, so no control is ever made by a document; one made
// in code is a plain item that keeps its flags and emits its signals when
// told. Its behaviour (reacting to input, opening menus, taking focus) is the
// controls library's and is not here.

#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/gui/vbriskitem.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/veventpoint.h"
#include "vyr/gui/vguinamespace.h"
#include "vyr/gui/vmodelindex.h"

#include <memory>

namespace Vyr {
// clang-format off
#define VYR_FOCUS_REASONS(X)                                                                       \
    X(MouseFocusReason, 0)                                                                         \
    X(TabFocusReason, 1)                                                                           \
    X(BacktabFocusReason, 2)                                                                       \
    X(ActiveWindowFocusReason, 3)                                                                  \
    X(PopupFocusReason, 4)                                                                         \
    X(ShortcutFocusReason, 5)                                                                      \
    X(MenuBarFocusReason, 6)                                                                       \
    X(OtherFocusReason, 7)                                                                         \
    X(NoFocusReason, 8)
// clang-format on
V_ENUM(FocusReason, VYR_FOCUS_REASONS)
} // namespace Vyr

class VBriskControl : public VBriskItem
{
    V_OBJECT(VBriskControl, VBriskItem)
public:
    explicit VBriskControl(VBriskItem *parent = nullptr);
    ~VBriskControl() override;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // Controls never take focus here.
    bool hasActiveFocus() const { return false; }
    Vyr::FocusReason focusReason() const { return Vyr::OtherFocusReason; }

private:
    bool m_enabled = true;
};

class VBriskAbstractButton : public VBriskControl
{
    V_OBJECT(VBriskAbstractButton, VBriskControl)
public:
    explicit VBriskAbstractButton(VBriskItem *parent = nullptr);
    ~VBriskAbstractButton() override;

    void clicked() V_SIGNAL_BODY(clicked) void doubleClicked() V_SIGNAL_BODY(doubleClicked)

        V_META_BEGIN V_SIGNAL(clicked) V_SIGNAL(doubleClicked) V_META_END
};

// A popup lives in a window of its own or in its parent's window; here it is
// in the window it is given.
class VBriskPopup : public VObject
{
    V_OBJECT(VBriskPopup, VObject)
public:
    explicit VBriskPopup(VObject *parent = nullptr);
    ~VBriskPopup() override;

    VBriskWindow *window() const { return m_window; }
    void setWindow(VBriskWindow *window) { m_window = window; }

private:
    VBriskWindow *m_window = nullptr;
};

// Header and table views and their delegates: never made here (they come
// from documents only).
class VBriskHeaderViewBase : public VBriskItem
{
    V_OBJECT(VBriskHeaderViewBase, VBriskItem)
public:
    explicit VBriskHeaderViewBase(VBriskItem *parent = nullptr) : VBriskItem(parent) {}
    // The delegate at a cell; null here. Out of line, as every answer of a
    // control: code that calls it is compiled against the framework's
    // contract, not against this build's constant.
    VBriskItem *itemAtCell(const VPoint &cell) const;
};

class VBriskHeaderViewDelegate : public VBriskItem
{
    V_OBJECT(VBriskHeaderViewDelegate, VBriskItem)
};

class VItemSelectionModel;

class VBriskTableView : public VBriskItem
{
    V_OBJECT(VBriskTableView, VBriskItem)
public:
#define VYR_TABLE_SELECTION_BEHAVIORS(X)                                                           \
    X(SelectionDisabled, 0) X(SelectCells, 1) X(SelectRows, 2) X(SelectColumns, 3)
    V_ENUM_IN_CLASS(SelectionBehavior, VYR_TABLE_SELECTION_BEHAVIORS)

    explicit VBriskTableView(VBriskItem *parent = nullptr) : VBriskItem(parent) {}
    // The delegates: null here (out of line, as the header view's).
    VBriskItem *itemAtCell(const VPoint &cell) const;
    VBriskItem *itemAtIndex(const VModelIndex &index) const;
    VModelIndex index(int, int) const
    {
        return VModelIndex();
    }
    VItemSelectionModel *selectionModel() const;
    SelectionBehavior selectionBehavior() const
    {
        return SelectCells;
    }
    void setPointerNavigationEnabled(bool) {}
    void setInteractive(bool) {}
    // The loaded rows and columns (the view's private counts).
    int loadedRows() const
    {
        return 0;
    }
    int loadedColumns() const
    {
        return 0;
    }
};

class VBriskTableViewDelegate : public VBriskItem
{
    V_OBJECT(VBriskTableViewDelegate, VBriskItem)
public:
    bool isCurrent() const { return false; }
    bool isSelected() const { return false; }
    bool isEditing() const { return false; }
    void clicked() V_SIGNAL_BODY(clicked)

        V_META_BEGIN V_SIGNAL(clicked) V_META_END
};

// The root window of a controls document: a window with a menu bar, header
// and footer in the controls library; here only the window.
class VBriskApplicationWindow : public VBriskWindow
{
    V_OBJECT(VBriskApplicationWindow, VBriskWindow)
public:
    explicit VBriskApplicationWindow(VWindow *parent = nullptr) : VBriskWindow(parent) {}
};

// A menu: a popup that opens at a position in its parent item and holds menu
// items. Menus come from documents (a context menu opens one on a right
// click); one made in code is closed, holds no items and keeps what it is
// given.
class VBriskMenu : public VBriskPopup
{
    V_OBJECT(VBriskMenu, VBriskPopup)
public:
    explicit VBriskMenu(VObject *parent = nullptr);
    ~VBriskMenu() override;

    bool isOpened() const { return false; }
    bool isVisible() const { return false; }
    void close() {}
    // The position relative to the parent item.
    VPointF position() const { return m_position; }
    void setPosition(const VPointF &position) { m_position = position; }
    VBriskItem *parentItem() const { return m_parentItem; }
    void setParentItem(VBriskItem *item) { m_parentItem = item; }
    // The item at `index`; null here (out of line, as itemAtCell).
    VBriskItem *itemAt(int index) const;

private:
    VPointF m_position;
    VBriskItem *m_parentItem = nullptr;
};

class VBriskMenuItemPrivate;

// An entry of a menu: a button that is highlighted while the pointer is over
// it and emits triggered when chosen.
class VBriskMenuItem : public VBriskAbstractButton
{
    V_OBJECT(VBriskMenuItem, VBriskAbstractButton)
public:
    explicit VBriskMenuItem(VBriskItem *parent = nullptr);
    ~VBriskMenuItem() override;

    bool isHighlighted() const { return false; }
    void triggered() V_SIGNAL_BODY(triggered)

        VBriskMenuItemPrivate *d_func() const
    {
        return d.get();
    }

private:
    std::unique_ptr<VBriskMenuItemPrivate> d;

    V_META_BEGIN
    V_SIGNAL(triggered)
    V_META_END
};

class VBriskMenuItemPrivate
{
public:
    static VBriskMenuItemPrivate *get(VBriskMenuItem *item)
    {
        return item ? item->d_func() : nullptr;
    }
    // The timer of the highlight animation; 0 while none runs.
    int animateTimer = 0;
};

// An input handler that reports taps (press and release at one place) on its
// item.
class VBriskTapHandler : public VObject
{
    V_OBJECT(VBriskTapHandler, VObject)
public:
    explicit VBriskTapHandler(VObject *parent = nullptr);
    ~VBriskTapHandler() override;

    void tapped(const VEventPoint &point, Vyr::MouseButton button)
        V_SIGNAL_BODY(tapped, point, button)

            V_META_BEGIN V_SIGNAL(tapped) V_META_END
};
