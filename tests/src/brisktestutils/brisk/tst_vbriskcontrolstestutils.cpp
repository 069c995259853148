// Controls test utilities: the control documents of a style as data rows,
// button checks and clicks, focus failure texts, and the objects documents
// call.

#include "brisktestutils/brisk/vbriskcontrolstestutils.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vresource.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vbriskstyle.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelengine/vzelengine.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VBriskControlsTestUtils;
using namespace Vyr::StringLiterals;

namespace {

using Lines = std::vector<std::string>;
using Setup = std::function<void(VBriskAbstractButton &)>;

// Stands in for the controls' reaction to input: a left release on the
// window emits the button's clicked signal `clicks` times, a double click
// its doubleClicked signal.
class ClickingWindow : public VBriskWindow
{
public:
    // Not owned. While it is null, events reach the window without any signal following, so a test
    // sets it once its button exists.
    VBriskAbstractButton *button = nullptr;
    // Signals for each matching event. 1 is the normal case; 0 and 2 provoke the failure rows of
    // clicks_data.
    int clicks = 1;

protected:
    // Presses and other event types emit nothing, so the press and release of one click give one
    // batch of signals and not two.
    void deliverEvent(const VWindowEvent &event) override
    {
        // The window is constructed before its button, so an event may find no button yet.
        if (!button)
            return;
        if (event.type == VWindowEvent::MouseRelease) {
            for (int i = 0; i < clicks; ++i)
                button->clicked();
        } else if (event.type == VWindowEvent::MouseDoubleClick) {
            // Emits doubleClicked alone. A release within the same double click takes the branch
            // above and emits clicked instead.
            for (int i = 0; i < clicks; ++i)
                button->doubleClicked();
        }
    }
};

// Keeps the static type of the pointer, so a button, control or popup is printed through the
// stream operator chosen for that type. Expected messages are built from this text at run time
// because it identifies the particular object.
template<class T> VString debugText(const T *object)
{
    VString text;
    // The temporary stream ends with this statement, before the text is returned. Without
    // nospace() a separator could end up in the text and break the exact comparisons.
    VDebug(&text).nospace() << object;
    return text;
}

// Creates the file along with its folders. The result is that of opening the file, which is also
// where a folder that could not be made shows up.
bool writeFile(const VString &path)
{
    // Cuts the file name off: "<dir>/first/impl/ButtonGroup.zel" gives "<dir>/first/impl". The
    // path must therefore contain a slash.
    VDir().mkpath(path.left(path.lastIndexOf(VChar(u'/'))));
    VFile file(path);
    if (!file.open(VIODevice::WriteOnly))
        return false;
    // The same content goes into every file, even notes.txt, because the tests here compare names
    // and URLs and load none of the documents.
    file.write("Item {}\n");
    return true;
}

} // namespace

// The tree built by initTestCase is shared, unchanged, by controls, controlsOfEngine and rows. The
// button, focus and environment tests make their own objects and do not touch it.
class tst_VBriskControlsTestUtils : public VObject
{
    V_OBJECT(tst_VBriskControlsTestUtils, VObject)

    std::unique_ptr<VTemporaryDir> m_dir;
    // In search order for the overloads that take a list: an implementation in an earlier path
    // hides one of the same name in a later path.
    VStringList m_importPaths;
    // The parent of the "controls" folder. It is handed over separately and is not one of the
    // import paths.
    VString m_controls;

    // A style's control documents in <dir>/import/controls; two import paths
    // with implementations, and one in the resources.
    void initTestCase()
    {
        // Held by the test object, so the files outlive this function and stay there for the later
        // tests.
        m_dir = std::make_unique<VTemporaryDir>();
        VVERIFY(m_dir->isValid());
        const VString root = m_dir->path();
        m_controls = root + u"/import"_s;
        // Button is a prefix of ButtonGroup, and checkBox starts in lower case. Missing.zel gets
        // no implementation and notes.txt is no document, so neither appears in any expected list.
        for (const char *name : {"Button.zel", "ButtonGroup.zel", "checkBox.zel", "Zz.zel",
                                 "Missing.zel", "notes.txt"})
            VVERIFY(writeFile(m_controls + u"/controls/"_s + VString::fromUtf8(name)));
        // ButtonGroup is the only implementation in both folders, so the folder it is reported
        // from tells which import path was searched first.
        VVERIFY(writeFile(root + u"/first/impl/ButtonGroup.zel"_s));
        for (const char *name : {"Button.zel", "ButtonGroup.zel", "checkBox.zel"})
            VVERIFY(writeFile(root + u"/second/impl/"_s + VString::fromUtf8(name)));
        // Zz is implemented only in the resources, which makes its URL a vrc: one. The
        // registration is global to the program, so cleanupTestCase has to undo it.
        VVERIFY(VResource::registerFile(u":/res/impl/Zz.zel"_s, VByteArray("Item {}\n")));
        m_importPaths = {root + u"/first"_s, root + u"/second"_s, u":/res"_s};
    }

    // Each expected line is the relative path, a space and the place of the implementation. Names
    // are ordered without regard to case: checkBox comes before Zz, which a comparison by
    // character code would put first.
    void controls_data()
    {
        VTest::addColumn<VStringList>("skipList");
        VTest::addColumn<Lines>("reported");
        // Relative to the temporary directory, whose name is known only at run time; controls()
        // strips it before comparing.
        const std::string first = "first/impl/", second = "second/impl/";
        // An entry has to equal the whole control name, so "Button" leaves ButtonGroup in.
        VTest::newRow("skip Button, not ButtonGroup")
            << VStringList{u"Button"_s}
            << Lines{"controls/ButtonGroup.zel file " + first + "ButtonGroup.zel",
                     "controls/checkBox.zel file " + second + "checkBox.zel",
                     "controls/Zz.zel vrc:/res/impl/Zz.zel"};
        VTest::newRow("empty skip list skips nothing")
            << VStringList{}
            << Lines{"controls/Button.zel file " + second + "Button.zel",
                     "controls/ButtonGroup.zel file " + first + "ButtonGroup.zel",
                     "controls/checkBox.zel file " + second + "checkBox.zel",
                     "controls/Zz.zel vrc:/res/impl/Zz.zel"};
        // Neither entry matches: "checkbox" differs in case from checkBox, and "Zz.zel" carries
        // the suffix while the list is compared with bare names. All four controls are reported.
        VTest::newRow("skip list compares case")
            << VStringList{u"checkbox"_s, u"Zz.zel"_s}
            << Lines{"controls/Button.zel file " + second + "Button.zel",
                     "controls/ButtonGroup.zel file " + first + "ButtonGroup.zel",
                     "controls/checkBox.zel file " + second + "checkBox.zel",
                     "controls/Zz.zel vrc:/res/impl/Zz.zel"};
    }
    void controls()
    {
        VFETCH(VStringList, skipList);
        VFETCH(Lines, reported);
        // The closing slash belongs to the prefix, so what remains after stripping begins with
        // "first/" or "second/".
        const std::string root = m_dir->path().toUtf8().toStdString() + "/";
        Lines seen;
        forEachControl(m_importPaths, m_controls, u"controls"_s, u"impl"_s, skipList,
                       [&](const VString &relativePath, const VUrl &url) {
                           std::string where;
                           if (url.isLocalFile()) {
                               where = "file " + url.toLocalFile().toUtf8().toStdString();
                               // rfind with position 0 tests for a prefix. The 5 is the length of
                               // "file ": with a root of "/tmp/x/" (7 characters) the text from
                               // index 12 on is kept, such as "first/impl/ButtonGroup.zel".
                               if (where.rfind("file " + root, 0) == 0)
                                   where = "file " + where.substr(5 + root.size());
                           } else {
                               where = url.toString().toUtf8().toStdString();
                           }
                           seen.push_back(relativePath.toUtf8().toStdString() + " " + where);
                       });
        // Compares order and length too, so a control reported twice or in the wrong place fails.
        VCOMPARE(seen, reported);
    }

    // The engine's import paths, in its order: the one added last is
    // searched first.
    void controlsOfEngine()
    {
        VZelEngine engine;
        // Drops the engine's default paths, leaving only the three added below to be searched.
        engine.setImportPathList({});
        for (const VString &path : m_importPaths)
            engine.addImportPath(path);
        const VString root = m_dir->path();
        VStringList seen;
        // With the last added path first, the order is resources, second, first. ButtonGroup
        // therefore comes from second here, whereas the list overload finds it in first.
        forEachControl(&engine, m_controls, u"controls"_s, u"impl"_s, {u"checkBox"_s},
                       [&](const VString &relativePath, const VUrl &url) {
                           seen.append(relativePath + u' ' + url.toString());
                       });
        const VString second = VUrl::fromLocalFile(root + u"/second/impl/"_s).toString();
        VCOMPARE(seen, (VStringList{u"controls/Button.zel "_s + second + u"Button.zel"_s,
                                    u"controls/ButtonGroup.zel "_s + second + u"ButtonGroup.zel"_s,
                                    u"controls/Zz.zel vrc:/res/impl/Zz.zel"_s}));
    }

    // Data rows named by relative path, holding the URL.
    void rows_data()
    {
        VTest::addColumn<VUrl>("url");
        // The column has to exist before rows are added. Skipping three of the four implemented
        // controls leaves one row.
        addTestRowForEachControl(m_importPaths, m_controls, u"controls"_s, u"impl"_s,
                                 {u"Button"_s, u"checkBox"_s, u"Zz"_s});
    }
    void rows()
    {
        VFETCH(VUrl, url);
        // Runs for every row, so a row for a skipped or unimplemented control would fail on its
        // tag.
        VCOMPARE(VString::fromUtf8(VTest::currentDataTag()), u"controls/ButtonGroup.zel"_s);
        VCOMPARE(url, VUrl::fromLocalFile(m_dir->path() + u"/first/impl/ButtonGroup.zel"_s));
    }

    void clickable_data()
    {
        // The lambdas are wrapped in Setup explicitly because the value streamed into a row has to
        // have the column's type, and each lambda has a type of its own.
        VTest::addColumn<Setup>("setup");
        VTest::addColumn<VString>("reason");
        // Without a parent item the button no longer belongs to the window's item tree.
        VTest::newRow("no window")
            << Setup([](VBriskAbstractButton &b) { b.setParentItem(nullptr); })
            << u"doesn't have an associated window"_s;
        VTest::newRow("disabled") << Setup([](VBriskAbstractButton &b) { b.setEnabled(false); })
                                  << u"is not enabled"_s;
        VTest::newRow("hidden") << Setup([](VBriskAbstractButton &b) { b.setVisible(false); })
                                << u"is not visible"_s;
        VTest::newRow("zero width") << Setup([](VBriskAbstractButton &b) { b.setWidth(0); })
                                    << u"must have a width greater than 0"_s;
        VTest::newRow("negative height") << Setup([](VBriskAbstractButton &b) { b.setHeight(-1); })
                                         << u"must have a height greater than 0"_s;
        // Two conditions are broken at once, yet one warning is expected: the enabled check comes
        // before the size checks.
        VTest::newRow("first reason wins") << Setup([](VBriskAbstractButton &b) {
            b.setEnabled(false);
            b.setWidth(0);
        }) << u"is not enabled"_s;
    }
    void clickable()
    {
        VFETCH(Setup, setup);
        VFETCH(VString, reason);
        // Declared before the button, so the button is destroyed first, while its window still
        // exists.
        ClickingWindow window;
        VBriskAbstractButton button(window.contentItem());
        window.button = &button;
        button.setSize(30, 10);
        setup(button);
        // Built after setup has run, so the text describes the button in the state the check will
        // see.
        VTest::ignoreMessage(
            VtWarningMsg,
            (u"button "_s + debugText(&button) + u" "_s + reason).toUtf8().constData());
        VVERIFY(!verifyButtonClickable(&button));
        // clickButton makes the same check and warns with the same text, so the message is
        // announced again for the second call.
        VTest::ignoreMessage(
            VtWarningMsg,
            (u"button "_s + debugText(&button) + u" "_s + reason).toUtf8().constData());
        VVERIFY(!clickButton(&button));
        // Nothing was clicked.
        VCOMPARE(window.receivedEvents().size(), 0);
    }

    void clicks_data()
    {
        VTest::addColumn<bool>("doubleClick");
        VTest::addColumn<int>("emissions");
        VTest::addColumn<VString>("warning");
        VTest::newRow("clicked once") << false << 1 << VString();
        // Exactly one emission counts as success. Two are reported with the same words as none.
        VTest::newRow("clicked twice")
            << false << 2 << u"clicked signal of button %1 was not emitted after clicking"_s;
        VTest::newRow("never clicked")
            << false << 0 << u"clicked signal of button %1 was not emitted after clicking"_s;
        VTest::newRow("double-clicked once") << true << 1 << VString();
        VTest::newRow("double-clicked twice")
            << true << 2
            << u"doubleClicked signal of button %1 was not emitted after double-clicking"_s;
    }
    void clicks()
    {
        VFETCH(bool, doubleClick);
        VFETCH(int, emissions);
        VFETCH(VString, warning);
        ClickingWindow window;
        VBriskAbstractButton button(window.contentItem());
        button.setPosition(VPointF(10, 20));
        button.setSize(30, 10);
        window.button = &button;
        window.clicks = emissions;
        // "%1" can be filled in only here, once the button exists.
        if (!warning.isEmpty())
            VTest::ignoreMessage(VtWarningMsg,
                                 warning.arg(debugText(&button)).toUtf8().constData());
        VCOMPARE(doubleClick ? doubleClickButton(&button) : clickButton(&button),
                 warning.isEmpty());
        // At the button's centre, (10 + 15, 20 + 5), with the left button.
        const VList<VWindowEvent> events = window.receivedEvents();
        // A click arrives as two events, a double click as five. The number does not depend on how
        // many signals the button emits.
        VCOMPARE(events.size(), doubleClick ? 5 : 2);
        for (const VWindowEvent &e : events) {
            VCOMPARE(e.localPosition, VPointF(25, 25));
            VCOMPARE(e.button, Vyr::LeftButton);
        }
    }

    void focusTexts()
    {
        // Has no parent item and hence no window, so the text says so in place of a focus item.
        VBriskControl loose;
        VCOMPARE(visualFocusFailureMessage(&loose),
                 u"control: "_s + debugText(&loose) +
                     u" activeFocus: false focusReason: OtherFocusReason activeFocusItem: "
                     u"\"(unknown; control has no window)\""_s);
        // Nothing in this window has focus, so its active focus item is a null pointer, printed as
        // VBriskItem(0x0).
        VBriskWindow window;
        VBriskControl placed(window.contentItem());
        VCOMPARE(visualFocusFailureMessage(&placed),
                 u"control: "_s + debugText(&placed) +
                     u" activeFocus: false focusReason: OtherFocusReason activeFocusItem: "
                     u"\"VBriskItem(0x0)\""_s);

        VBriskPopup popup;
        // Unlike the control's text, this one is UTF-8 bytes and puts no quotation marks around
        // the focus item.
        VCOMPARE(VBriskTest::Private::vActiveFocusFailureMessage(&popup),
                 (u"popup: "_s + debugText(&popup) +
                  u" window's activeFocusItem: (unknown; popup has no window)"_s)
                     .toUtf8());
        popup.setWindow(&window);
        VCOMPARE(
            VBriskTest::Private::vActiveFocusFailureMessage(&popup),
            (u"popup: "_s + debugText(&popup) + u" window's activeFocusItem: VBriskItem(0x0)"_s)
                .toUtf8());
        VVERIFY(!arePopupWindowsSupported());
    }

    void documentObjects()
    {
        SystemEnvironment environment;
        // Changes the environment of the process itself, which is why getenv sees the value below.
        VVERIFY(environment.setValue(u"BRISK_TEST_VALUE"_s, u"on"_s));
        VCOMPARE(environment.value(u"BRISK_TEST_VALUE"_s), u"on"_s);
        VCOMPARE(VString::fromUtf8(std::getenv("BRISK_TEST_VALUE")), u"on"_s);
        ::unsetenv("BRISK_TEST_VALUE");
        // The variable was removed behind the object's back, so an empty result shows that value()
        // reads the environment afresh.
        VCOMPARE(environment.value(u"BRISK_TEST_VALUE"_s), VString());
        // An environment variable's name cannot contain '=', so the call reports failure.
        VVERIFY(!environment.setValue(u"BAD=NAME"_s, u"x"_s));

        StyleInfo info;
        // The style is global to the program, so it is kept here and put back at the end. The info
        // object was made before the change and still reports the new name, so it asks for the
        // style on each call.
        const VString before = VBriskStyle::name();
        VBriskStyle::setStyle(u"Reverie"_s);
        VCOMPARE(info.styleName(), u"Reverie"_s);
        VBriskStyle::setStyle(before);
    }

    // Pairs with the registration in initTestCase.
    void cleanupTestCase() { VResource::unregisterFile(u":/res/impl/Zz.zel"_s); }

    V_META_BEGIN
    V_SLOT(initTestCase)
    V_SLOT(controls_data)
    V_SLOT(controls)
    V_SLOT(controlsOfEngine)
    V_SLOT(rows_data)
    V_SLOT(rows)
    V_SLOT(clickable_data)
    V_SLOT(clickable)
    V_SLOT(clicks_data)
    V_SLOT(clicks)
    V_SLOT(focusTexts)
    V_SLOT(documentObjects)
    V_SLOT(cleanupTestCase)
    V_META_END
};

VTEST_MAIN(tst_VBriskControlsTestUtils)
