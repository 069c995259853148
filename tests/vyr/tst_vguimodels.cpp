// The GUI library's models and windows without a display: move
// announcements, index validity, the selection model, and the window model's
// geometry, visibility and activation.

#include "vyr/core/vdebug.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vvariant.h"
#include "vyr/gui/vabstractitemmodel.h"
#include "vyr/gui/vbriskitem.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vitemselectionmodel.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/gui/vwindow.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::StringLiterals;

namespace {

// A list of `rows` rows whose moves are announced as asked.
class Rows : public VAbstractListModel
{
public:
    explicit Rows(int rows) : m_rows(rows) {}
    // The parent is ignored, so the refusal of child indexes checked in indexes() does not come
    // from here but from the base class.
    int rowCount(const VModelIndex & = VModelIndex()) const override { return m_rows; }
    VVariant data(const VModelIndex &index, int) const override { return VVariant(index.row()); }
    // Nothing is reordered, since data() only returns the row number; the method exists for its
    // announcements. beginMoveRows() decides whether the move is valid, and endMoveRows() may
    // follow only when it agreed.
    bool move(int first, int last, int destination)
    {
        if (!beginMoveRows(VModelIndex(), first, last, VModelIndex(), destination))
            return false;
        endMoveRows();
        return true;
    }
    // Announces a reset without changing a row, which is enough to make a selection model drop
    // what it holds.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    int m_rows;
};

} // namespace

class tst_VGuiModels : public VObject
{
    V_OBJECT(tst_VGuiModels, VObject)

    // A block cannot move into itself or right behind itself.
    void moveAnnouncements_data()
    {
        VTest::addColumn<int>("first");
        VTest::addColumn<int>("last");
        VTest::addColumn<int>("destination");
        VTest::addColumn<bool>("accepted");
        // The destination is the row before which the block lands, counted before the move. Here
        // rows 0 1 2 3 4 become 2 3 0 1 4.
        VTest::newRow("down past the block") << 0 << 1 << 4 << true;
        VTest::newRow("up to the top") << 2 << 3 << 0 << true;
        VTest::newRow("onto its first row") << 1 << 2 << 1 << false;
        VTest::newRow("inside the block") << 1 << 3 << 2 << false;
        // Row 3 directly follows the block 1 to 2, so inserting before it would leave the order as
        // it is. Destinations from first to last + 1 are refused for that reason.
        VTest::newRow("right behind the block") << 1 << 2 << 3 << false;
        // The first destination below the block that changes anything: 0 1 2 3 4 become 0 3 1 2 4.
        VTest::newRow("one further") << 1 << 2 << 4 << true;
        VTest::newRow("right before the block") << 2 << 2 << 1 << true;
        // The destination lies outside the rows named, so the refusal is owed to first being
        // greater than last.
        VTest::newRow("reversed block") << 2 << 1 << 0 << false;
    }
    void moveAnnouncements()
    {
        VFETCH(int, first);
        VFETCH(int, last);
        VFETCH(int, destination);
        VFETCH(bool, accepted);
        Rows model(5);
        VSignalSpy before(&model, &VAbstractItemModel::rowsAboutToBeMoved);
        VSignalSpy after(&model, &VAbstractItemModel::rowsMoved);
        VCOMPARE(model.move(first, last, destination), accepted);
        // A refused move must be silent on both signals, not just the second, or listeners would
        // prepare for a move that never ends.
        VCOMPARE(before.count(), accepted ? 1 : 0);
        VCOMPARE(after.count(), accepted ? 1 : 0);
        if (accepted) {
            // The signal's arguments are in the order given to beginMoveRows(): 1 and 2 are the
            // block and 4 is the destination. The parents at 0 and 3 are not compared.
            VCOMPARE(after.value<int>(0, 1), first);
            VCOMPARE(after.value<int>(0, 2), last);
            VCOMPARE(after.value<int>(0, 4), destination);
        }
    }

    void indexes()
    {
        Rows model(3);
        VVERIFY(model.index(0, 0).isValid());
        VVERIFY(model.index(2, 0).isValid());
        VVERIFY(!model.index(3, 0).isValid());
        VVERIFY(!model.index(0, 1).isValid()); // a list has one column
        VVERIFY(!model.index(-1, 0).isValid());
        VVERIFY(!model.index(0, 0, model.index(0, 0)).isValid()); // no children
        // The cast gives both sides of the comparison the same pointer type.
        VCOMPARE(model.index(1, 0).model(), static_cast<const VAbstractItemModel *>(&model));
        VVERIFY(!VModelIndex().isValid());
        VCOMPARE(model.roleNames().value(0), VByteArray("display"));
    }

    void selection()
    {
        Rows model(3);
        Rows other(3);
        VItemSelectionModel selection(&model);
        VSignalSpy changed(&selection, &VItemSelectionModel::selectionChanged);
        VSignalSpy current(&selection, &VItemSelectionModel::currentChanged);
        VVERIFY(!selection.hasSelection());

        selection.select(model.index(1, 0), VItemSelectionModel::Select);
        selection.select(model.index(1, 0), VItemSelectionModel::Select); // no change
        selection.select(other.index(0, 0), VItemSelectionModel::Select); // another model
        VCOMPARE(selection.selectedIndexes(), VList<VModelIndex>{model.index(1, 0)});
        // Three calls, one signal: selecting a selected row again and selecting an index of
        // another model both leave the selection alone and announce nothing.
        VCOMPARE(changed.count(), 1);

        // Current without selecting, then current and selected (flag 2).
        selection.setCurrentIndex(model.index(2, 0), VItemSelectionModel::NoUpdate);
        VCOMPARE(selection.currentIndex(), model.index(2, 0));
        VVERIFY(!selection.isSelected(model.index(2, 0)));
        selection.setCurrentIndex(model.index(0, 0), VItemSelectionModel::Select);
        VVERIFY(selection.isSelected(model.index(0, 0)));
        // One signal for row 2 and one for row 0. The earlier select() calls added none, so
        // selecting a row does not make it current.
        VCOMPARE(current.count(), 2);

        // Row 1 is still selected from the start, because setCurrentIndex() with Select added row
        // 0 without clearing. Toggle therefore takes row 1 out and leaves row 0.
        selection.select(model.index(1, 0), VItemSelectionModel::Toggle);
        VVERIFY(!selection.isSelected(model.index(1, 0)));
        // Row 0 is still selected here, so the single index expected next shows that the old
        // selection was cleared first.
        selection.select(model.index(2, 0), VItemSelectionModel::ClearAndSelect);
        VCOMPARE(selection.selectedIndexes(), VList<VModelIndex>{model.index(2, 0)});
        selection.select(model.index(2, 0), VItemSelectionModel::Deselect);
        VVERIFY(!selection.hasSelection());

        selection.select(model.index(1, 0), VItemSelectionModel::Select);
        // Before the reset row 1 is selected and row 0 is current, so both checks that follow have
        // something to lose.
        model.reset();
        VVERIFY(!selection.hasSelection());
        VVERIFY(!selection.currentIndex().isValid());
        // The index is asked for anew after the reset; the selection model must still work with
        // its model afterwards.
        selection.select(model.index(1, 0), VItemSelectionModel::Select);
        selection.clearSelection();
        VVERIFY(!selection.hasSelection());
    }

    // Decoration 4 left, right and below, 30 above, while shown and not
    // frameless.
    void windowGeometry_data()
    {
        VTest::addColumn<bool>("shown");
        VTest::addColumn<int>("flags");
        VTest::addColumn<VRect>("geometry");
        VTest::addColumn<VRect>("frame");
        VTest::newRow("hidden") << false << int(VWindow::Window) << VRect(100, 50, 200, 100)
                                << VRect(100, 50, 200, 100);
        // The frame keeps its corner and the content moves inward: x is 100 + 4 = 104 and y is 50
        // + 30 = 80. The frame measures 200 + 4 + 4 = 208 by 100 + 30 + 4 = 134.
        VTest::newRow("shown") << true << int(VWindow::Window) << VRect(104, 80, 200, 100)
                               << VRect(100, 50, 208, 134);
        VTest::newRow("shown frameless") << true << int(VWindow::FramelessWindowHint)
                                         << VRect(100, 50, 200, 100) << VRect(100, 50, 200, 100);
    }
    void windowGeometry()
    {
        VFETCH(bool, shown);
        VFETCH(int, flags);
        VFETCH(VRect, geometry);
        VFETCH(VRect, frame);
        VWindow window;
        window.setFlags(flags);
        window.setFramePosition(VPoint(100, 50));
        window.resize(200, 100);
        // Shown only after being placed and sized, so the decoration has to be worked into a
        // geometry that is already set.
        if (shown)
            window.show();
        VCOMPARE(window.geometry(), geometry);
        VCOMPARE(window.frameGeometry(), frame);
        // The frame position stays as set in every row; it is the content's corner that depends on
        // the decoration.
        VCOMPARE(window.framePosition(), VPoint(100, 50));
        // Global positions count from the content and not from the frame: in the "shown" row (1,
        // 2) maps to (105, 82).
        VCOMPARE(window.mapToGlobal(VPoint(1, 2)), geometry.topLeft() + VPoint(1, 2));
    }

    void exposureAndActivation()
    {
        VWindow a, b;
        // The wait is expected to fail, so its limit is kept short; the same goes for the other
        // negative waits here.
        VVERIFY(!VTest::vWaitForWindowExposed(&a, 20));
        a.requestActivate(); // hidden: not activated
        VVERIFY(!a.isActive());
        a.show();
        VVERIFY(VTest::vWaitForWindowExposed(&a));
        // Showing a window exposes it but does not activate it; that takes a request of its own.
        VVERIFY(!VTest::vWaitForWindowActive(&a, 20));
        a.requestActivate();
        VVERIFY(VTest::vWaitForWindowActive(&a));
        b.show();
        b.requestActivate();
        // Activation belongs to one window at a time, so granting it to b takes it from a without
        // any call on a.
        VVERIFY(!a.isActive());
        VVERIFY(b.isActive());
        b.hide();
        VVERIFY(!b.isActive());
        // A null window makes the wait return false.
        VVERIFY(!VTest::vWaitForWindowExposed(nullptr, 10));
    }

    // Timestamps advance by the delay, at least 1; the held buttons follow
    // presses and releases.
    void mouseRecords()
    {
        VWindow window;
        // The timestamp is shared by all the mouse helpers and may have been advanced already, so
        // the test compares distances from its present value.
        const unsigned long long start = VTest::lastMouseTimestamp;
        VTest::mousePress(&window, Vyr::LeftButton, Vyr::ShiftModifier, VPoint(3, 4), 5);
        VTest::mouseMove(&window, VPoint(6, 4));
        VTest::mouseRelease(&window, Vyr::LeftButton, {}, VPoint(6, 4));
        VTest::mouseDClick(&window, Vyr::RightButton, {}, VPoint(1, 1));
        const VList<VWindowEvent> e = window.receivedEvents();
        // Press, move and release give one record each and the double click gives five, which
        // makes 3 + 5 = 8.
        VCOMPARE(e.size(), 8);
        VCOMPARE(e.at(0).timestamp, start + 5);
        // The move passes no delay, yet time still advances by 1, from start + 5 to start + 6, so
        // no two of these records share a timestamp.
        VCOMPARE(e.at(1).timestamp, start + 6);
        VCOMPARE(e.at(0).buttons, Vyr::MouseButtons(Vyr::LeftButton));
        VCOMPARE(e.at(0).modifiers, Vyr::KeyboardModifiers(Vyr::ShiftModifier));
        VCOMPARE(e.at(1).buttons, Vyr::MouseButtons(Vyr::LeftButton));
        // A release is recorded with the buttons held after it, so the left button is already
        // gone.
        VCOMPARE(e.at(2).buttons, Vyr::MouseButtons());
        const VWindowEvent::Type dclick[] = {
            VWindowEvent::MousePress, VWindowEvent::MouseRelease, VWindowEvent::MousePress,
            VWindowEvent::MouseDoubleClick, VWindowEvent::MouseRelease};
        // The double click's records start at index 3, behind the press, the move and the release.
        for (int i = 0; i < 5; ++i)
            VCOMPARE(e.at(3 + i).type, dclick[i]);
    }

    // The failure text of an active-focus check on an item: the item, its
    // focus policy and its window's active focus item, or that it has no
    // window, written without quotes.
    void activeFocusFailureMessage()
    {
        // Printing through VDebug itself keeps the expected text right whatever the stream writes
        // for an item. The temporary stream is gone at the end of its statement, so the text is
        // complete when it is returned.
        const auto debugText = [](const VBriskItem *item) {
            VString text;
            VDebug(&text).nospace() << item;
            return text;
        };
        VBriskItem loose;
        VCOMPARE(VBriskTest::Private::vActiveFocusFailureMessage(&loose),
                 (u"item: "_s + debugText(&loose) +
                  u" focusPolicy: 0 window's activeFocusItem: (unknown; item has no window)"_s)
                     .toUtf8());

        VBriskWindow window;
        // Hanging the item under the content item is what gives it a window. It is declared after
        // the window and so is destroyed first.
        VBriskItem placed(window.contentItem());
        // StrongFocus appears in the message as the number 11; an item left alone shows 0.
        placed.setFocusPolicy(VBriskItem::StrongFocus);
        VCOMPARE(VBriskTest::Private::vActiveFocusFailureMessage(&placed),
                 (u"item: "_s + debugText(&placed) +
                  u" focusPolicy: 11 window's activeFocusItem: "_s +
                  debugText(window.activeFocusItem()))
                     .toUtf8());

        // Taken out of the scene, it has no window again.
        placed.setParentItem(nullptr);
        VCOMPARE(VBriskTest::Private::vActiveFocusFailureMessage(&placed),
                 (u"item: "_s + debugText(&placed) +
                  u" focusPolicy: 11 window's activeFocusItem: (unknown; item has no window)"_s)
                     .toUtf8());
        // A null item is reported like one without a window, with focus policy 0, so the message
        // can be built even when the check was given nothing.
        VCOMPARE(VBriskTest::Private::vActiveFocusFailureMessage(nullptr),
                 (u"item: "_s + debugText(nullptr) +
                  u" focusPolicy: 0 window's activeFocusItem: (unknown; item has no window)"_s)
                     .toUtf8());
    }

    V_META_BEGIN
    V_SLOT(moveAnnouncements_data)
    V_SLOT(moveAnnouncements)
    V_SLOT(indexes)
    V_SLOT(selection)
    V_SLOT(windowGeometry_data)
    V_SLOT(windowGeometry)
    V_SLOT(exposureAndActivation)
    V_SLOT(mouseRecords)
    V_SLOT(activeFocusFailureMessage)
    V_META_END
};

VTEST_MAIN(tst_VGuiModels)
