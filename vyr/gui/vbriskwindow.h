#pragma once

// VBriskWindow: a window that shows a scene of items, and VBriskView, a
// window that loads its scene from a document.
//
// The window has an empty content item of its own. Documents
// cannot be loaded here: the engine has no visual types, so
// VBriskView::setSource() raises the unavailable-facility skip (see
// vyr/core/vunavailablefacility.h) and leaves the view in status Error with
// one error that says why and no root object.
//
//     VBriskView view;
//     view.setSource(url);          // skipped: status() == Error

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vwindow.h"

#include <memory>

class VBriskItem;

class VBriskWindow : public VWindow
{
    V_OBJECT(VBriskWindow, VWindow)
public:
    explicit VBriskWindow(VWindow *parent = nullptr);
    ~VBriskWindow() override;

    VBriskItem *contentItem() const { return m_contentItem.get(); }
    // Items never take focus here: null (out of line, so that callers are
    // compiled against the framework's contract rather than this constant).
    VBriskItem *activeFocusItem() const;
    // The delivery agent compresses no touch events: none is ever delayed.
    bool hasDelayedTouchEvent() const { return false; }
    void flushDelayedTouchEvent() {}

private:
    std::unique_ptr<VBriskItem> m_contentItem;
};

// The reason every scene-graph facility gives when it is not available.
extern const char *const vBriskUnavailableReason;

class VBriskView : public VBriskWindow
{
    V_OBJECT(VBriskView, VBriskWindow)
public:
    enum Status { Null, Ready, Loading, Error };
    struct Error_
    {
        VString text;
        VString toString() const { return text; }
    };

    explicit VBriskView(VWindow *parent = nullptr);
    ~VBriskView() override;

    VUrl source() const { return m_source; }
    void setSource(const VUrl &url);
    Status status() const { return m_status; }
    VList<Error_> errors() const { return m_errors; }
    // No document is ever loaded here: null (out of line, as activeFocusItem).
    VObject *rootObject() const;

private:
    VUrl m_source;
    Status m_status = Null;
    VList<Error_> m_errors;
};
