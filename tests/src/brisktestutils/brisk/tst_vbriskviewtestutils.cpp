// Window and view utilities: runs per style (in a process of their own),
// view creation and placement, the cursor moves, coordinate rounding, item
// search and dumps, delegate lookup, and the failure path of loading a view.

#include "brisktestutils/brisk/vbriskruntests.h"
#include "brisktestutils/brisk/vbriskviewtestutils.h"
#include "brisktestutils/brisk/vbriskvisualtestutils.h"
#include "brisktestutils/vzeltestmessagehandler.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vprocessenvironment.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vunavailablefacility.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vbriskitem.h"
#include "vyr/gui/vbriskitemview.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/test/vtestmain.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace Vyr::StringLiterals;

namespace {

using Lines = std::vector<std::string>;

// The starting values are what a process that did not finish in time leaves behind: -1 matches no
// expected exit code, so the comparison fails at once.
struct Run
{
    int exitCode = -1;
    std::string out;
};

// Runs fx_runtests from this test's own directory and waits for it. The environment argument holds
// NAME=value entries separated by blanks, so a value can't contain a blank; an empty string adds
// nothing.
Run runFixture(const VString &environment, const VStringList &arguments = VStringList())
{
    VProcess process;
    VProcessEnvironment env = VProcessEnvironment::systemEnvironment();
    // Values set in the caller's environment must not reach the fixture, or the rows without a
    // style could run under one.
    env.remove(u"FX_STYLE"_s);
    env.remove(u"FX_FAILURES"_s);
    for (const VString &entry : environment.split(VChar(u' '), Vyr::SkipEmptyParts)) {
        // Cut at the first '=', so a value may hold more of them. In FX_STYLE=Reverie it is at 8:
        // left(8) is the name and mid(9) the value. Each entry needs an '='.
        const vsizetype eq = entry.indexOf(VChar(u'='));
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.start(VCoreApplication::applicationDirPath() + u"/fx_runtests"_s, arguments);
    Run run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    return run;
}

// The first of `lines` not found in order in `text`; empty when all are.
std::string missingInOrder(const std::string &text, const Lines &lines)
{
    std::size_t at = 0;
    for (const std::string &line : lines) {
        at = text.find(line, at);
        if (at == std::string::npos)
            return line;
        // Continuing after the match means that a line listed twice must occur twice. Matches are
        // plain substrings and need not be whole lines of output.
        at += line.size();
    }
    return {};
}

std::string totals(const std::string &object, int p, int f, int s)
{
    return "Totals: " + object + ": " + std::to_string(p) + " passed, " + std::to_string(f) +
           " failed, " + std::to_string(s) + " skipped";
}

const std::string skipped =
    "controls styles: not available in this build (no scene graph, visual types or controls in "
    "the stand-in)";

struct Raised
{
    std::vector<std::pair<std::string, std::string>> calls;
};
// The handler captures nothing, so it reaches the current record through this pointer. It is null
// while no SkipRecorder exists.
Raised *raised = nullptr;

// Records the unavailable-facility skip instead of skipping the running test.
struct SkipRecorder
{
    SkipRecorder()
    {
        // Set before the handler is installed, since the handler dereferences it unchecked. One
        // recorder at a time: the destructor clears the pointer instead of restoring an earlier
        // one.
        raised = &record;
        previous = vInstallUnavailableFacilityHandler([](const char *facility, const char *reason) {
            raised->calls.push_back({facility, reason});
        });
    }
    ~SkipRecorder()
    {
        // The reverse order of the constructor: the handler goes first, so it can't be called with
        // a null pointer.
        vInstallUnavailableFacilityHandler(previous);
        raised = nullptr;
    }
    Raised record;
    VUnavailableFacilityHandler previous;
};

VString debugText(const VBriskItem *item)
{
    VString text;
    VDebug(&text).nospace() << item;
    return text;
}

VBriskItem *child(VBriskItem *parent, const char *name, double x = 0, double y = 0)
{
    auto *item = new VBriskItem(parent);
    item->setObjectName(VString::fromUtf8(name));
    item->setPosition(VPointF(x, y));
    return item;
}

} // namespace

// Two kinds of case. runTestsPerStyle and commandLineAnsweredOnce start a separate process and
// judge it by exit code and output, since a run there reports failures of its own that must not
// count here. The others call the utilities directly on local windows and items.
class tst_VBriskViewTestUtils : public VObject
{
    V_OBJECT(tst_VBriskViewTestUtils, VObject)

    void runTestsPerStyle_data()
    {
        VTest::addColumn<VString>("environment");
        VTest::addColumn<int>("exitCode");
        VTest::addColumn<Lines>("inOrder");
        VTest::addColumn<Lines>("absent");
        // A chosen style becomes part of the object's name. The one failure gives exit code 1, and
        // the absent lines show that the object was not also run without a style.
        VTest::newRow("chosen style") << u"FX_STYLE=Reverie"_s << 1
                                      << Lines{"=== Testing TestStyled::Reverie ===",
                                               "TRACE: style Reverie, registered types 0",
                                               "FAIL!  : TestStyled::Reverie::fails()",
                                               totals("TestStyled::Reverie", 2, 1, 0)}
                                      << Lines{"VTEST-ALL-SKIPPED", "=== Testing TestStyled ==="};
        VTest::newRow("no style: every built-in style, of which there is none")
            << VString() << 0
            << Lines{"=== Testing TestStyled ===", "SKIP   : TestStyled " + skipped,
                     totals("TestStyled", 0, 0, 1), "VTEST-ALL-SKIPPED: TestStyled: " + skipped}
            << Lines{"TRACE", "PASS", "FAIL"};
        VTest::newRow("the default style counts as none")
            << u"FX_STYLE=Default"_s << 0
            << Lines{"SKIP   : TestStyled " + skipped, "VTEST-ALL-SKIPPED: TestStyled: " + skipped}
            << Lines{"TRACE", "::Default"};
        // The 201 failures are reported in full in the totals, but the exit code stops at 127.
        // POSIX systems keep eight bits of an exit status, so without a limit 256 failures would
        // read as 0, a success.
        VTest::newRow("failures summed and capped at 127")
            << u"FX_STYLE=Reverie FX_FAILURES=many"_s << 127
            << Lines{totals("TestStyled::Reverie", 1, 201, 0)} << Lines{"VTEST-ALL-SKIPPED"};
    }
    void runTestsPerStyle()
    {
        VFETCH(VString, environment);
        VFETCH(int, exitCode);
        VFETCH(Lines, inOrder);
        VFETCH(Lines, absent);
        const Run run = runFixture(environment);
        VCOMPARE(run.exitCode, exitCode);
        const std::string missing = missingInOrder(run.out, inOrder);
        VVERIFY2(missing.empty(), ("not found in order: " + missing + "\n" + run.out).c_str());
        for (const std::string &line : absent)
            VVERIFY2(run.out.find(line) == std::string::npos, (line + "\n" + run.out).c_str());
    }

    // A command line that runs no test function is answered once, with or
    // without styles (this build has none to run under).
    void commandLineAnsweredOnce_data()
    {
        VTest::addColumn<VStringList>("arguments");
        VTest::addColumn<int>("exitCode");
        VTest::addColumn<Lines>("inOrder");
        VTest::newRow("function list")
            << VStringList{u"-functions"_s} << 0 << Lines{"styleSeen()\nfails()\nmany()\n"};
        VTest::newRow("help") << VStringList{u"-help"_s} << 0 << Lines{"Usage: fx_runtests"};
        // styleSeen exists, but the unknown name beside it stops the run: the totals show one
        // failure and nothing passed.
        VTest::newRow("unknown function")
            << VStringList{u"styleSeen"_s, u"nosuch"_s} << 1
            << Lines{"FAIL!  : TestStyled Unknown test function: 'nosuch'",
                     totals("TestStyled", 0, 1, 0)};
        VTest::newRow("bad option")
            << VStringList{u"-bogus"_s} << 1 << Lines{totals("TestStyled", 0, 1, 0)};
    }
    void commandLineAnsweredOnce()
    {
        VFETCH(VStringList, arguments);
        VFETCH(int, exitCode);
        // The first entry is also searched for a second time, so a row needs at least one entry
        // and must begin with text that a single report holds once.
        VFETCH(Lines, inOrder);
        const Run run = runFixture(VString(), arguments);
        VCOMPARE(run.exitCode, exitCode);
        const std::string missing = missingInOrder(run.out, inOrder);
        VVERIFY2(missing.empty(), ("not found in order: " + missing + "\n" + run.out).c_str());
        // The parentheses make "\n" + run.out a std::string first; adding line and "\n" directly
        // would be adding two pointers, which doesn't compile.
        for (const char *line : {"VTEST-ALL-SKIPPED", "TRACE", "SKIP"})
            VVERIFY2(run.out.find(line) == std::string::npos, (line + ("\n" + run.out)).c_str());
        // Once: a single report, no second listing.
        VVERIFY2(run.out.find(inOrder.front(), run.out.find(inOrder.front()) + 1) ==
                     std::string::npos,
                 run.out.c_str());
    }

    // The screen is 1920 by 1080, all available: its centre is (959, 539).
    void createViewCentred()
    {
        // The caller owns the view: it has no parent that would delete it, so the unique_ptr does.
        std::unique_ptr<VBriskView> view(VBriskViewTestUtils::createView());
        VVERIFY(view);
        VCOMPARE(view->size(), VSize(240, 320));
        // Half the size is taken from the centre: 959 - 120 = 839 and 539 - 160 = 379.
        VCOMPARE(view->framePosition(), VPoint(839, 379));
        VVERIFY(!view->isVisible());
        VVERIFY(!view->parent());
    }

    void centring_data()
    {
        VTest::addColumn<int>("form");
        VTest::addColumn<VSize>("windowSize");
        VTest::addColumn<VPoint>("framePosition");
        // The explicit size of 101 by 51 wins over the window's 10 by 10, which would give (954,
        // 534). Halves are cut: 101 / 2 = 50 and 51 / 2 = 25.
        VTest::newRow("given size") << 0 << VSize(10, 10) << VPoint(959 - 50, 539 - 25);
        VTest::newRow("own size, odd") << 1 << VSize(101, 51) << VPoint(959 - 50, 539 - 25);
        VTest::newRow("visual utilities' form") << 2 << VSize(101, 51) << VPoint(909, 514);
        // No clamping to the screen: x becomes -1041, and y is 539 - 5 = 534.
        VTest::newRow("larger than the screen") << 1 << VSize(4000, 10) << VPoint(959 - 2000, 534);
    }
    void centring()
    {
        VFETCH(int, form);
        VFETCH(VSize, windowSize);
        VFETCH(VPoint, framePosition);
        VBriskWindow window;
        window.resize(windowSize);
        if (form == 0)
            VBriskViewTestUtils::centerOnScreen(&window, VSize(101, 51));
        else if (form == 1)
            VBriskViewTestUtils::centerOnScreen(&window);
        else
            VBriskVisualTestUtils::centerOnScreen(&window);
        VCOMPARE(window.framePosition(), framePosition);
    }

    void moveMouseAway_data()
    {
        VTest::addColumn<bool>("view");
        VTest::addColumn<bool>("shown");
        VTest::addColumn<VPoint>("cursor");
        // A view at frame (10, 20), 30 by 40: top-right corner (39, 20)
        // hidden, (43, 50) shown (decoration 4 left, 30 above).
        VTest::newRow("view, hidden") << true << false << VPoint(139, 120);
        // The cursor lands 100 right of and 100 below that corner: (43, 50) becomes (143, 150).
        VTest::newRow("view, shown") << true << true << VPoint(143, 150);
        // The frame's left edge - 10 and bottom edge + 10: bottom 59 hidden,
        // 20 + 74 - 1 = 93 shown.
        VTest::newRow("window, hidden") << false << false << VPoint(0, 69);
        // Showing the window leaves the frame's top left corner in place, so x stays 10 - 10 = 0
        // and only y changes, to 93 + 10 = 103.
        VTest::newRow("window, shown") << false << true << VPoint(0, 103);
    }
    void moveMouseAway()
    {
        VFETCH(bool, view);
        VFETCH(bool, shown);
        VFETCH(VPoint, cursor);
        VBriskView window;
        window.setFramePosition(VPoint(10, 20));
        window.resize(30, 40);
        if (shown)
            window.show();
        // No row expects (-1, -1), so a call that fails to move the cursor can't pass on a
        // position left by the row before.
        VCursor::setPos(VPoint(-1, -1));
        if (view)
            VBriskViewTestUtils::moveMouseAway(&window);
        else
            VBriskVisualTestUtils::moveMouseAway(&window);
        VCOMPARE(VCursor::pos(), cursor);
        const VList<VWindowEvent> events = window.receivedEvents();
        VCOMPARE(events.size(), view ? 0 : 1);
        if (!view)
            VCOMPARE(events.at(0).type, VWindowEvent::Leave);
    }

    void mapping_data()
    {
        VTest::addColumn<VPointF>("itemPosition");
        VTest::addColumn<VPointF>("point");
        VTest::addColumn<VPoint>("expected");
        // The item's parent sits at (1, 1).
        VTest::newRow("halves away from zero")
            << VPointF(0.5, -1.5) << VPointF(0, 0) << VPoint(2, -1);
        // Here -4 + 1 + 0.5 = -2.5 goes to -3. In the row above, 0.5 + 1 = 1.5 goes to 2 and -1.5
        // + 1 = -0.5 to -1.
        VTest::newRow("negative halves") << VPointF(-4, -4) << VPointF(0.5, 0.5) << VPoint(-3, -3);
        VTest::newRow("below a half") << VPointF(0, 0) << VPointF(0.49, 2.51) << VPoint(1, 4);
        // Values outside int are held at its limits. Converting such a double directly is
        // undefined behaviour in C++, so the limit has to come before the conversion.
        VTest::newRow("saturated high")
            << VPointF(0, 0) << VPointF(1e12, 3e9) << VPoint(INT_MAX, INT_MAX);
        VTest::newRow("saturated low")
            << VPointF(0, 0) << VPointF(-1e12, -3e9) << VPoint(INT_MIN, INT_MIN);
    }
    void mapping()
    {
        VFETCH(VPointF, itemPosition);
        VFETCH(VPointF, point);
        VFETCH(VPoint, expected);
        VBriskItem parent;
        parent.setPosition(VPointF(1, 1));
        VBriskItem item(&parent);
        item.setPosition(itemPosition);
        VCOMPARE(VBriskVisualTestUtils::mapToWindow(&item, point), expected);
        VCOMPARE(VBriskVisualTestUtils::mapToWindow(&item, point.x(), point.y()), expected);
    }

    void mapCentre()
    {
        VBriskItem parent;
        parent.setPosition(VPointF(10, 10));
        VBriskItem item(&parent);
        // Halving the size as integers would give 2 and 1, and so (12, 11).
        item.setSize(5, 3);
        // (10 + 2.5, 10 + 1.5) rounds to (13, 12).
        VCOMPARE(VBriskVisualTestUtils::mapCenterToWindow(&item), VPoint(13, 12));
    }

    void findVisible()
    {
        VBriskItem root;
        // Four items share the name. The search goes depth first: it skips this hidden one and the
        // culled one, and takes the visible one inside branch before the last one directly under
        // root, which a search by level would find first.
        VBriskItem *hidden = child(&root, "target");
        hidden->setVisible(false);
        VBriskItem *branch = child(&root, "branch");
        VBriskItem *culled = child(branch, "target");
        culled->setCulled(true);
        VBriskItem *found = child(branch, "target");
        child(&root, "target"); // later in child order
        VCOMPARE(VBriskVisualTestUtils::findVisibleChild(&root, u"target"_s), found);
        VCOMPARE(VBriskVisualTestUtils::findVisibleChild(&root, u"none"_s),
                 static_cast<VBriskItem *>(nullptr));
        VVERIFY(!VBriskVisualTestUtils::isDelegateVisible(hidden));
        VVERIFY(!VBriskVisualTestUtils::isDelegateVisible(culled));
        VVERIFY(VBriskVisualTestUtils::isDelegateVisible(found));
        branch->setVisible(false); // hides its children too
        VVERIFY(!VBriskVisualTestUtils::isDelegateVisible(found));
    }

    // Two blanks per level, 23 at most (from depth 12 on).
    void dumpTreeIndents()
    {
        VBriskItem root;
        std::vector<VBriskItem *> chain;
        VBriskItem *parent = &root;
        for (int depth = 0; depth < 14; ++depth) {
            parent = child(parent, ("level" + std::to_string(depth)).c_str());
            chain.push_back(parent);
        }
        // Added last under root, so it must be printed after the whole chain and again without
        // indentation. The root itself isn't printed, which leaves 15 messages.
        VBriskItem *sibling = child(&root, "sibling");
        VZelTestMessageHandler capture;
        VBriskVisualTestUtils::dumpTree(&root, 0);
        const VStringList messages = capture.messages();
        VCOMPARE(messages.size(), 15);
        for (int depth = 0; depth < 14; ++depth) {
            // Level 11 has 22 blanks; level 12 would have 24 and is cut to 23, as is level 13. The
            // blanks appear inside quotes because the indentation is printed as a string of its
            // own.
            const int blanks = depth >= 12 ? 23 : 2 * depth;
            VCOMPARE(messages.at(depth), u"\""_s + VString(vsizetype(blanks), VChar(u' ')) +
                                             u"\" "_s + debugText(chain[std::size_t(depth)]));
        }
        VCOMPARE(messages.at(14), u"\"\" "_s + debugText(sibling));
    }

    void delegateLookup_data()
    {
        VTest::addColumn<int>("index");
        VTest::addColumn<bool>("centre");
        VTest::addColumn<int>("expected"); // the delegate's number, -1 for none
        VTest::addColumn<bool>("warned");
        VTest::newRow("first") << 0 << false << 0 << false;
        VTest::newRow("last, centred") << 2 << true << 2 << false;
        // Valid indexes are 0 to 2, so 3 is already out of bounds and gives a warning as well as a
        // null result.
        VTest::newRow("equal to the count") << 3 << false << -1 << true;
        VTest::newRow("negative") << -1 << true << -1 << true;
        // An index in range whose item was deleted gives null without a warning.
        VTest::newRow("delegate gone") << 1 << false << -1 << false;
    }
    void delegateLookup()
    {
        VFETCH(int, index);
        VFETCH(bool, centre);
        VFETCH(int, expected);
        VFETCH(bool, warned);
        VBriskItemView view;
        VBriskItem delegates[3];
        auto *gone = new VBriskItem;
        view.addDelegate(&delegates[0]);
        // Only in the row of that name does the view get the item that is deleted below, before
        // the lookup. The deletion has to come after it was added.
        view.addDelegate(VTest::currentDataTag() == std::string("delegate gone") ? gone
                                                                                 : &delegates[1]);
        view.addDelegate(&delegates[2]);
        delete gone;
        if (warned) {
            VTest::ignoreMessage(VtWarningMsg,
                                 VRegularExpression(u"^index "_s + VString::number(index) +
                                                    u" is out of bounds for VBriskItemView\\("_s));
        }
        VBriskVisualTestUtils::FindViewDelegateItemFlags flags;
        if (centre)
            flags = VBriskVisualTestUtils::CenterViewOnIndex;
        VBriskItem *item = VBriskVisualTestUtils::findViewDelegateItem(&view, index, flags);
        VCOMPARE(item, expected < 0 ? nullptr : &delegates[expected]);
        // The view is positioned only for a valid index with the centring flag; otherwise
        // positionedIndex() stays at -1.
        VCOMPARE(view.positionedIndex(), centre && !warned ? index : -1);
        if (centre && !warned)
            VCOMPARE(view.positionedMode(), VBriskItemView::Center);
    }

    // Loading needs the engine's visual types: the view raises the skip,
    // reports the reason as its error, and both loaders return false.
    void loadingFails()
    {
        SkipRecorder recorder;
        VBriskView view;
        // Filled beforehand to show that initView() appends: the result is the old line, the
        // reason and a line break.
        VByteArray errors = "before\n";
        VVERIFY(!VBriskTest::initView(view, VUrl(u"file:///data/a.zel"_s), true, &errors));
        const VByteArray reason =
            "VBriskView::setSource: not available in this build (no scene graph, visual types or "
            "controls in the stand-in)";
        VCOMPARE(errors, VByteArray("before\n") + reason + VByteArray("\n"));
        VCOMPARE(recorder.record.calls.size(), std::size_t(1));
        VCOMPARE(recorder.record.calls[0].first, std::string("VBriskView::setSource"));
        VCOMPARE(view.status(), VBriskView::Error);
        VVERIFY(!view.rootObject());
        // Not placed, not resized: the load failed first.
        VCOMPARE(view.size(), VSize(0, 0));

        // showView() is given no error buffer, so the reason is expected as a critical message.
        VTest::ignoreMessage(VtCriticalMsg,
                             VRegularExpression(u"VBriskView::setSource: not available"_s));
        VVERIFY(!VBriskTest::showView(view, VUrl(u"file:///data/a.zel"_s)));
        VVERIFY(!view.isVisible());
        // The last two arguments may be left out, and the failure is still reported through the
        // return value.
        VVERIFY(!VBriskTest::initView(view, VUrl(u"file:///data/a.zel"_s)));
    }

    V_META_BEGIN
    V_SLOT(runTestsPerStyle_data)
    V_SLOT(runTestsPerStyle)
    V_SLOT(commandLineAnsweredOnce_data)
    V_SLOT(commandLineAnsweredOnce)
    V_SLOT(createViewCentred)
    V_SLOT(centring_data)
    V_SLOT(centring)
    V_SLOT(moveMouseAway_data)
    V_SLOT(moveMouseAway)
    V_SLOT(mapping_data)
    V_SLOT(mapping)
    V_SLOT(mapCentre)
    V_SLOT(findVisible)
    V_SLOT(dumpTreeIndents)
    V_SLOT(delegateLookup_data)
    V_SLOT(delegateLookup)
    V_SLOT(loadingFails)
    V_META_END
};

VTEST_MAIN(tst_VBriskViewTestUtils)
