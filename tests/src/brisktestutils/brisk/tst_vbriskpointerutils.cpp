// Pointer, key and signal utilities: which events each device sends into a
// window, the tablet's remembered state, flick and interpolation points, the
// Alt bookkeeping of mnemonic keys and the multi-signal spy.

#include "brisktestutils/brisk/vbriskpointerutils.h"

#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/gui/vpointingdevice.h"
#include "vyr/gui/vtestgui.h"
#include "vyr/test/vtestmain.h"

#include <string>
#include <vector>

using namespace VBriskTest;
using namespace VBriskVisualTestUtils;
using namespace Vyr::StringLiterals;

namespace {

using Type = VPointingDevice::DeviceType;
using Lines = std::vector<std::string>;

// An event type with no case here comes back as "?", so in a describe() comparison it shows as a
// mismatch in the text instead of being dropped. There is no default label, which lets a compiler
// that checks switches over enumerations point at a missing case.
const char *typeName(VWindowEvent::Type type)
{
    switch (type) {
    case VWindowEvent::MousePress:
        return "mouse press";
    case VWindowEvent::MouseRelease:
        return "mouse release";
    case VWindowEvent::MouseDoubleClick:
        return "mouse double click";
    case VWindowEvent::MouseMove:
        return "mouse move";
    case VWindowEvent::TouchBegin:
        return "touch begin";
    case VWindowEvent::TouchUpdate:
        return "touch update";
    case VWindowEvent::TouchEnd:
        return "touch end";
    case VWindowEvent::TabletPress:
        return "tablet press";
    case VWindowEvent::TabletMove:
        return "tablet move";
    case VWindowEvent::TabletRelease:
        return "tablet release";
    case VWindowEvent::KeyPress:
        return "key press";
    case VWindowEvent::KeyRelease:
        return "key release";
    case VWindowEvent::Leave:
        return "leave";
    }
    return "?";
}

// "type x,y" per event.
Lines describe(const VList<VWindowEvent> &events)
{
    Lines out;
    for (const VWindowEvent &e : events) {
        out.push_back(std::string(typeName(e.type)) + " " +
                      std::to_string(int(e.localPosition.x())) + "," +
                      std::to_string(int(e.localPosition.y())));
    }
    return out;
}

class Emitter : public VObject
{
    V_OBJECT(Emitter, VObject)
public:
    void first() V_SIGNAL_BODY(first) void second(int value) V_SIGNAL_BODY(second, value)

        V_META_BEGIN V_SIGNAL(first) V_SIGNAL(second) V_META_END
};

} // namespace

// The cases that send input use a local window of their own, whose receivedEvents() list is what
// they check, so events cannot carry over between them. The tablet's remembered state is treated
// as belonging to the process, which makes the order of the cases matter.
class tst_VBriskPointerUtils : public VObject
{
    V_OBJECT(tst_VBriskPointerUtils, VObject)

    // Runs first: no tablet press has happened in this process yet.
    void tabletMoveWithoutPress()
    {
        VPointingDevice stylus(u"stylus"_s, Type::Stylus);
        VBriskWindow window;
        pointerMove(&stylus, &window, 0, VPoint(3, 4), -1);
        const VList<VWindowEvent> events = window.receivedEvents();
        VCOMPARE(events.size(), 1);
        VCOMPARE(events.at(0).type, VWindowEvent::TabletMove);
        // A move takes its buttons and pressure from the last tablet press. With no press before
        // it there are no buttons and the pressure is 0, where tabletState gets 0.75 with the
        // button held.
        VCOMPARE(events.at(0).buttons, Vyr::MouseButtons());
        VCOMPARE(events.at(0).pressure, 0.0);
    }

    void dispatch_data()
    {
        VTest::addColumn<Type>("type");
        VTest::addColumn<Lines>("events");
        const Lines mouse{"mouse press 5,6", "mouse move 7,8", "mouse release 7,8"};
        const Lines touch{"touch begin 5,6", "touch update 7,8", "touch end 7,8"};
        const Lines tablet{"tablet press 5,6", "tablet move 7,8", "tablet release 7,8"};
        VTest::newRow("mouse") << Type::Mouse << mouse;
        VTest::newRow("touch pad") << Type::TouchPad << mouse;
        VTest::newRow("touch screen") << Type::TouchScreen << touch;
        VTest::newRow("puck") << Type::Puck << tablet;
        VTest::newRow("stylus") << Type::Stylus << tablet;
        VTest::newRow("airbrush") << Type::Airbrush << tablet;
        // An empty list also tells dispatch() to expect three warnings, so a device that can send
        // none of the three events needs an empty row here and its name there.
        VTest::newRow("keyboard") << Type::Keyboard << Lines{};
        VTest::newRow("unknown") << Type::Unknown << Lines{};
    }
    void dispatch()
    {
        VFETCH(Type, type);
        VFETCH(Lines, events);
        VPointingDevice device(u"dev"_s, type);
        VBriskWindow window;
        window.show();
        if (events.empty()) {
            const VString name = type == Type::Keyboard ? u"Keyboard"_s : u"Unknown"_s;
            for (const char *kind : {"press", "move", "release"}) {
                // Announced before the calls that raise them, in the same order. For the keyboard
                // the first text is: can't send a press event from VPointingDevice("dev"
                // Keyboard).
                VTest::ignoreMessage(VtWarningMsg, ("can't send a " + std::string(kind) +
                                                    " event from VPointingDevice(\"dev\" " +
                                                    name.toUtf8().toStdString() + ")")
                                                       .c_str());
            }
        }
        pointerPress(&device, &window, 1, VPoint(5, 6), Vyr::LeftButton, {}, -1);
        pointerMove(&device, &window, 1, VPoint(7, 8), -1);
        pointerRelease(&device, &window, 1, VPoint(7, 8), Vyr::LeftButton, {}, -1);
        VCOMPARE(describe(window.receivedEvents()), events);
        for (const VWindowEvent &e : window.receivedEvents()) {
            // Touch and tablet events carry the device passed in. Mouse events, also those sent
            // for a touch pad, carry a different one.
            VCOMPARE(e.device == &device, type != Type::Mouse && type != Type::TouchPad);
            if (e.type == VWindowEvent::TouchBegin)
                VCOMPARE(e.pointId, 1);
        }
    }

    // A tablet press remembers its button and modifiers for the moves after
    // it; the release sends no buttons.
    void tabletState()
    {
        VPointingDevice pen(u"pen"_s, Type::Stylus);
        VBriskWindow window;
        // A frame away from the origin separates global from local positions: the press at (1, 2)
        // must report (101, 202). The window is not shown, so no decoration is added to that sum.
        window.setFramePosition(VPoint(100, 200));
        pointerPress(&pen, &window, 0, VPoint(1, 2), Vyr::LeftButton, Vyr::ShiftModifier, -1);
        // The move has no button or modifier arguments, so the left button and Shift found on it
        // below can only come from the press.
        pointerMove(&pen, &window, 0, VPoint(3, 4), 50);
        pointerRelease(&pen, &window, 0, VPoint(3, 4), Vyr::LeftButton, {}, -1);
        const VList<VWindowEvent> e = window.receivedEvents();
        VCOMPARE(e.size(), 3);
        VCOMPARE(e.at(0).buttons, Vyr::MouseButtons(Vyr::LeftButton));
        VCOMPARE(e.at(0).pressure, 0.8);
        VCOMPARE(e.at(0).globalPosition, VPointF(101, 202));
        VCOMPARE(e.at(1).buttons, Vyr::MouseButtons(Vyr::LeftButton));
        // Pressure depends on the kind of event: 0.8 on the press, 0.75 on a move with the button
        // held, 0 on the release.
        VCOMPARE(e.at(1).pressure, 0.75);
        VCOMPARE(e.at(1).modifiers, Vyr::KeyboardModifiers(Vyr::ShiftModifier));
        // The move ignores its delay: the default mouse delay, 0.
        VCOMPARE(e.at(1).timestamp, e.at(0).timestamp);
        VCOMPARE(e.at(2).buttons, Vyr::MouseButtons());
        VCOMPARE(e.at(2).pressure, 0.0);
        // A press or release with a negative delay takes 1 (the default is 0).
        VCOMPARE(e.at(2).timestamp, e.at(1).timestamp + 1);
    }

    void flick()
    {
        VBriskWindow window;
        // One call sends nine events: a move to the start, the press, five interpolated moves, one
        // more move at the end point and the release. The duration of 100 is spread over the five
        // interpolated moves, 20 each.
        pointerFlick(VPointingDevice::primaryPointingDevice(), &window, 0, VPoint(0, 0),
                     VPoint(10, 3), 100, Vyr::LeftButton, {}, -1);
        // Interpolated points are rounded to the nearest pixel: y runs through 0.6, 1.2, 1.8, 2.4
        // and 3, giving 1, 1, 2, 2 and 3. lerpPoints() cuts off instead and would give 0 for the
        // first.
        const Lines expected{"mouse move 0,0",  "mouse press 0,0", "mouse move 2,1",
                             "mouse move 4,1",  "mouse move 6,2",  "mouse move 8,2",
                             "mouse move 10,3", "mouse move 10,3", "mouse release 10,3"};
        const VList<VWindowEvent> e = window.receivedEvents();
        VCOMPARE(describe(e), expected);
        for (int i = 2; i <= 6; ++i)
            VCOMPARE(e.at(i).timestamp - e.at(i - 1).timestamp, 20ull);
        VCOMPARE(e.at(7).timestamp - e.at(6).timestamp, 1ull);
        VCOMPARE(e.at(1).button, Vyr::LeftButton);
        VCOMPARE(e.at(8).button, Vyr::LeftButton);
    }

    void moveAndPress()
    {
        VBriskWindow window;
        const VPointingDevice *mouse = VPointingDevice::primaryPointingDevice();
        pointerMoveAndPress(mouse, &window, 0, VPoint(4, 4), Vyr::RightButton, {}, 30);
        pointerMoveAndRelease(mouse, &window, 0, VPoint(6, 4), Vyr::RightButton, {}, -1);
        // The extra parentheses keep the list one macro argument; the preprocessor would otherwise
        // split it at the commas inside the braces.
        VCOMPARE(describe(window.receivedEvents()), (Lines{"mouse move 4,4", "mouse press 4,4",
                                                           "mouse move 6,4", "mouse release 6,4"}));
        VCOMPARE(window.receivedEvents().at(1).button, Vyr::RightButton);
    }

    void lerp_data()
    {
        VTest::addColumn<VPoint>("from");
        VTest::addColumn<VPoint>("to");
        VTest::addColumn<double>("t");
        VTest::addColumn<VPoint>("expected");
        // Both signs are cut toward zero: 1.5 becomes 1 and -1.5 becomes -1. Rounding down would
        // give -2 for the second.
        VTest::newRow("half, toward zero") << VPoint(0, 0) << VPoint(3, -3) << 0.5 << VPoint(1, -1);
        VTest::newRow("start") << VPoint(2, 5) << VPoint(9, 9) << 0.0 << VPoint(2, 5);
        VTest::newRow("end") << VPoint(2, 5) << VPoint(9, 9) << 1.0 << VPoint(9, 9);
        VTest::newRow("third") << VPoint(0, 0) << VPoint(10, 10) << 1.0 / 3 << VPoint(3, 3);
        // The cut applies to the finished coordinate, not to the distance travelled: 10 - 2.5 =
        // 7.5 gives 7, while cutting -2.5 to -2 first would give 8.
        VTest::newRow("backwards") << VPoint(10, 0) << VPoint(0, 0) << 0.25 << VPoint(7, 0);
    }
    void lerp()
    {
        VFETCH(VPoint, from);
        VFETCH(VPoint, to);
        VFETCH(double, t);
        VFETCH(VPoint, expected);
        VCOMPARE(lerpPoints(from, to, t), expected);
    }

    void lerper_data()
    {
        VTest::addColumn<int>("steps");
        VTest::addColumn<Lines>("moves");
        // Steps count both ends, so three steps fall at the start, halfway and at the end.
        VTest::newRow("three") << 3
                               << Lines{"mouse move 0,0", "mouse move 5,5", "mouse move 10,10"};
        // With a single step the end point wins over the start.
        VTest::newRow("one") << 1 << Lines{"mouse move 10,10"};
        VTest::newRow("none") << 0 << Lines{};
    }
    void lerper()
    {
        VFETCH(int, steps);
        VFETCH(Lines, moves);
        VBriskWindow window;
        PointLerper lerper(&window, VPoint(0, 0));
        lerper.move(VPoint(10, 10), steps, 0);
        VCOMPARE(describe(window.receivedEvents()), moves);
        // The next move starts where this one ended.
        window.clearReceivedEvents();
        // This holds for the row with no steps too: that move sent nothing, yet the position still
        // advanced to (10, 10). Two steps then give just the two ends. The target may be passed as
        // a point or as two coordinates.
        lerper.move(20, 10, 2, 0);
        VCOMPARE(describe(window.receivedEvents()),
                 (Lines{"mouse move 10,10", "mouse move 20,10"}));
    }

    void mnemonicKeys()
    {
        VBriskWindow window;
        MnemonicKeySimulator keys(&window);
        // The Alt state changes before the event goes out: the Alt press already carries
        // AltModifier and the Alt release no longer does. F falls between the two and X after
        // them, so X has no modifier.
        keys.press(Vyr::Key_Alt);
        keys.click(Vyr::Key_F);
        keys.release(Vyr::Key_Alt);
        keys.click(Vyr::Key_X);
        const VList<VWindowEvent> e = window.receivedEvents();
        VCOMPARE(e.size(), 6);
        const Vyr::KeyboardModifiers alt(Vyr::AltModifier), none;
        const VWindowEvent::Type press = VWindowEvent::KeyPress, release = VWindowEvent::KeyRelease;
        const struct
        {
            VWindowEvent::Type type;
            int key;
            Vyr::KeyboardModifiers modifiers;
        } expected[] = {{press, Vyr::Key_Alt, alt}, {press, Vyr::Key_F, alt},
                        {release, Vyr::Key_F, alt}, {release, Vyr::Key_Alt, none},
                        {press, Vyr::Key_X, none},  {release, Vyr::Key_X, none}};
        for (int i = 0; i < 6; ++i) {
            VCOMPARE(e.at(i).type, expected[i].type);
            VCOMPARE(e.at(i).key, expected[i].key);
            VCOMPARE(e.at(i).modifiers, expected[i].modifiers);
            VCOMPARE(e.at(i).count, static_cast<unsigned short>(65535));
        }
    }

    // Once the window is gone the keys go nowhere (a dangling window would
    // be caught by the address sanitizer), and the simulator's Alt state
    // still follows the keys.
    void mnemonicKeysWithoutWindow()
    {
        auto *window = new VBriskWindow;
        MnemonicKeySimulator keys(window);
        keys.press(Vyr::Key_Alt);
        VCOMPARE(window->receivedEvents().size(), 1);
        delete window;
        keys.click(Vyr::Key_A);
        VBriskTouchUtils::flush(nullptr);
        VBriskWindow other;
        // The first simulator still has Alt down at this point. An A without modifiers from the
        // second one shows that the state belongs to each simulator and isn't shared.
        MnemonicKeySimulator otherKeys(&other);
        otherKeys.click(Vyr::Key_A);
        VCOMPARE(other.receivedEvents().at(0).modifiers, Vyr::KeyboardModifiers());
    }

    void multiSpy()
    {
        Emitter a, b;
        SignalMultiSpy spy;
        VObject::connect(&a, &Emitter::first, &spy, &SignalMultiSpy::receive);
        VObject::connect(&a, &Emitter::second, &spy, &SignalMultiSpy::receive);
        VObject::connect(&b, &Emitter::first, &spy, &SignalMultiSpy::receive);
        a.second(3);
        b.first();
        a.first();
        // The two lists run in parallel in the order of emission: entry 1 is b with "first",
        // although b was connected last.
        VCOMPARE(spy.senders, (VList<VObject *>{&a, &b, &a}));
        VCOMPARE(spy.signalNames, (VList<VByteArray>{VByteArray("second"), VByteArray("first"),
                                                     VByteArray("first")}));
        // Called directly, not by a signal: nothing to record.
        spy.receive();
        VCOMPARE(spy.senders.size(), 3);
    }

    // tabletMoveWithoutPress has to stay ahead of dispatch and tabletState, whose tablet presses
    // set the state it expects to be untouched.
    V_META_BEGIN
    V_SLOT(tabletMoveWithoutPress)
    V_SLOT(dispatch_data)
    V_SLOT(dispatch)
    V_SLOT(tabletState)
    V_SLOT(flick)
    V_SLOT(moveAndPress)
    V_SLOT(lerp_data)
    V_SLOT(lerp)
    V_SLOT(lerper_data)
    V_SLOT(lerper)
    V_SLOT(mnemonicKeys)
    V_SLOT(mnemonicKeysWithoutWindow)
    V_SLOT(multiSpy)
    V_META_END
};

VTEST_MAIN(tst_VBriskPointerUtils)
