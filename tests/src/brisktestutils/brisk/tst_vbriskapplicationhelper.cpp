// Loading test documents into windows, and what else of the user-interface
// utilities needs the engine: the application helpers (every outcome and
// the order of their teardown), component creation from text, the style
// switcher, and the documents of the user-interface programs, each of which
// must end at the skip of its visual module rather than at an error of its
// own.

#include "brisktestutils/brisk/vbriskapplicationhelper.h"
#include "brisktestutils/brisk/vbriskcontrolstestutils.h"
#include "brisktestutils/vzeldatatest.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vpointer.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vunavailablefacility.h"
#include "vyr/core/vurl.h"
#include "vyr/gui/vbriskcontrols.h"
#include "vyr/gui/vbriskstyle.h"
#include "vyr/gui/vbriskwindow.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelengine.h"
#include "vyr/zelengine/vzelobject.h"
#include "vyr/zelengine/vzelregistertype.h"
#include "vyr/zelengine/vzeltyperegistry.h"

#include <memory>

using namespace Vyr::StringLiterals;
using VBriskControlsTestUtils::ComponentCreator;
using VBriskControlsTestUtils::VBriskControlsApplicationHelper;
using VBriskControlsTestUtils::VBriskStyleHelper;
using VBriskVisualTestUtils::VBriskApplicationHelper;

namespace {

// Whether the engine that made a window was still there when the window was
// destroyed (the helper deletes its window before its engine).
int windowsDestroyed = 0;
int windowsDestroyedBeforeEngine = 0;

class TestWindow : public VBriskWindow
{
    V_OBJECT(TestWindow, VBriskWindow)
public:
    ~TestWindow() override
    {
        ++windowsDestroyed;
        if (vZelEngine(this))
            ++windowsDestroyedBeforeEngine;
    }

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_PROPERTY(bool, visible, READ isVisible WRITE setVisible)
    V_SLOT(setVisible)
    V_META_END
};

class TestApplicationWindow : public VBriskApplicationWindow
{
    V_OBJECT(TestApplicationWindow, VBriskApplicationWindow)

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_PROPERTY(bool, visible, READ isVisible WRITE setVisible)
    V_SLOT(setVisible)
    V_META_END
};

class TestCreator : public ComponentCreator
{
    V_OBJECT(TestCreator, ComponentCreator)

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_META_END
};

void registerHelperTests()
{
    vZelRegisterType<TestWindow>("HelperTests", 1);
    vZelRegisterType<TestApplicationWindow>("HelperTests", 1);
    vZelRegisterType<TestCreator>("HelperTests", 1);
    VZelTypeRegistry::registerModuleVersion(u"HelperTests"_s, 1, 0);
}

VZelModuleRegistration helperTestsModule("HelperTests", registerHelperTests);

// The facilities that asked for the skip while a recorder is installed.
VStringList skippedFacilities;
void recordFacility(const char *facility, const char *)
{
    skippedFacilities.append(VString::fromUtf8(facility));
}

// Records skips instead of handing them to the runner while it lives, so a
// test sees them and goes on.
class SkipRecorder
{
public:
    SkipRecorder() : m_previous(vInstallUnavailableFacilityHandler(recordFacility))
    {
        skippedFacilities.clear();
    }
    ~SkipRecorder() { vInstallUnavailableFacilityHandler(m_previous); }

private:
    VUnavailableFacilityHandler m_previous;
};

VString debugText(const VObject *object)
{
    VString text;
    VDebug(&text).nospace() << object;
    return text;
}

} // namespace

class tst_VBriskApplicationHelper : public VZelDataTest
{
    V_OBJECT(tst_VBriskApplicationHelper, VZelDataTest)
public:
    tst_VBriskApplicationHelper() : VZelDataTest("helperdata", DoNotFailOnWarnings, "helperdata") {}

private:
    void helperOutcomes_data()
    {
        VTest::addColumn<VString>("document");
        VTest::addColumn<VVariantMap>("initialProperties");
        VTest::addColumn<bool>("ready");
        // The failure text; "%1" stands for the debug text of the root object.
        VTest::addColumn<VString>("errorMessage");
        VTest::addColumn<bool>("applicationWindow");

        VTest::newRow("window") << u"window.zel"_s << VVariantMap() << true << VString() << false;
        VTest::newRow("application window")
            << u"applicationWindow.zel"_s << VVariantMap() << true << VString() << true;
        VTest::newRow("visible window")
            << u"visibleWindow.zel"_s << VVariantMap() << false
            << u"Expected window not to be visible, but it is"_s << false;
        VTest::newRow("visible application window")
            << u"visibleApplicationWindow.zel"_s << VVariantMap() << false
            << u"Expected window not to be visible, but it is"_s << false;
        // The required property comes with the initial properties, so the
        // object is made, and it is no window.
        VTest::newRow("plain object")
            << u"plainObject.zel"_s << VVariantMap{{u"count"_s, VVariant(3)}} << false
            << u"Root object %1 must be a VBriskWindow subclass"_s << false;
    }
    void helperOutcomes()
    {
        VFETCH(VString, document);
        VFETCH(VVariantMap, initialProperties);
        VFETCH(bool, ready);
        VFETCH(VString, errorMessage);
        VFETCH(bool, applicationWindow);

        VBriskControlsApplicationHelper helper(this, document, initialProperties);
        VCOMPARE(helper.ready, ready);
        VVERIFY(helper.rootObject);
        const VString expected = errorMessage.contains(u"%1"_s)
                                     ? errorMessage.arg(debugText(helper.rootObject.get()))
                                     : errorMessage;
        VCOMPARE(VString::fromUtf8(helper.errorMessage), expected);
        VCOMPARE(helper.failureMessage(), helper.errorMessage);
        // The window is the root object whenever that is a window.
        VCOMPARE(static_cast<VObject *>(helper.window),
                 dynamic_cast<VBriskWindow *>(helper.rootObject.get()));
        if (helper.window)
            VCOMPARE(helper.window->isVisible(), !ready);
        VCOMPARE(static_cast<VObject *>(helper.appWindow),
                 applicationWindow ? helper.rootObject.get() : nullptr);
        if (auto *object = dynamic_cast<VZelObject *>(helper.rootObject.get()))
            VCOMPARE(object->property("count"), VVariant(3));
    }

    // The root object cannot be made: the required property is missing, or
    // the window takes no initial property of that name.
    void creationFails_data()
    {
        VTest::addColumn<VString>("document");
        VTest::addColumn<VVariantMap>("initialProperties");
        VTest::addColumn<VString>("reason");
        VTest::newRow("required property unset")
            << u"plainObject.zel"_s << VVariantMap()
            << u"Required property count was not initialized"_s;
        VTest::newRow("unknown initial property")
            << u"window.zel"_s << VVariantMap{{u"title"_s, VVariant(u"x"_s)}}
            << u"Could not set initial property title"_s;
    }
    void creationFails()
    {
        VFETCH(VString, document);
        VFETCH(VVariantMap, initialProperties);
        VFETCH(VString, reason);

        VBriskApplicationHelper helper(this, document, initialProperties);
        VVERIFY(!helper.ready);
        VVERIFY(!helper.rootObject);
        VVERIFY(!helper.window);
        // "Failed to create window: " and the component's error, which names
        // the document by its URL.
        const VString message = VString::fromUtf8(helper.errorMessage);
        const VString prefix = u"Failed to create window: "_s + testFileUrl(document).toString();
        VVERIFY2(message.startsWith(prefix) && message.endsWith(reason),
                 message.toUtf8().constData());
    }

    // A document that does not load fails the running function through the
    // helper's readiness check; nothing is created and no reason is kept.
    void loadFails()
    {
        VEXPECT_FAIL("", "broken.zel does not compile", Abort);
        VBriskApplicationHelper helper(this, u"broken.zel"_s);
        VVERIFY(!helper.ready);
        VVERIFY(!helper.rootObject);
        VVERIFY(!helper.window);
        VVERIFY(helper.errorMessage.isEmpty());
    }

    // A document that imports the scene graph asks for the skip, naming the
    // module; the helper stops at its readiness check.
    void visualDocumentSkips()
    {
        SkipRecorder recorder;
        VEXPECT_FAIL("", "the skip goes to the recorder, not to the runner", Abort);
        VBriskApplicationHelper helper(this, u"visual.zel"_s);
        VCOMPARE(skippedFacilities, VStringList{u"VyrBrisk"_s});
        VVERIFY(!helper.ready);
        VVERIFY(!helper.rootObject);
        VVERIFY(helper.errorMessage.isEmpty());
    }

    void importPathsGoToTheEngine()
    {
        const VString first = dataDirectory() + u"/first"_s;
        const VString second = dataDirectory() + u"/second"_s;
        VBriskApplicationHelper helper(this, u"window.zel"_s, {}, {first, second});
        VVERIFY(helper.ready);
        // Added in order; the engine searches the last added first.
        const VStringList paths = helper.engine.importPathList();
        VVERIFY(paths.size() >= 2);
        VCOMPARE(paths.mid(0, 2), (VStringList{second, first}));
    }

    // The window goes before the engine that made it.
    void teardownOrder()
    {
        windowsDestroyed = 0;
        windowsDestroyedBeforeEngine = 0;
        {
            VBriskApplicationHelper helper(this, u"window.zel"_s);
            VVERIFY(helper.ready);
            VCOMPARE(vZelEngine(helper.window), &helper.engine);
        }
        VCOMPARE(windowsDestroyed, 1);
        VCOMPARE(windowsDestroyedBeforeEngine, 1);
    }

    void createComponent_data()
    {
        VTest::addColumn<VByteArray>("data");
        VTest::addColumn<bool>("ready");
        VTest::newRow("object with a value")
            << VByteArray("import VyrZel\nVyrObject { property int n: 6 * 7 }\n") << true;
        VTest::newRow("syntax error") << VByteArray("import VyrZel\nVyrObject {\n") << false;
        VTest::newRow("unknown type") << VByteArray("import VyrZel\nNoSuchType {}\n") << false;
    }
    void createComponent()
    {
        VFETCH(VByteArray, data);
        VFETCH(bool, ready);

        VZelEngine engine;
        VZelComponent component(&engine, testFileUrl("creator.zel"));
        VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
        std::unique_ptr<VObject> object(component.create());
        auto *creator = dynamic_cast<ComponentCreator *>(object.get());
        VVERIFY(creator);

        if (!ready) {
            VString quoted;
            VDebug(&quoted) << data;
            VTest::ignoreMessage(VtWarningMsg,
                                 (debugText(creator) +
                                  u": Failed to create component from the following data:\n"_s +
                                  quoted.trimmed())
                                     .toUtf8()
                                     .constData());
        }
        std::unique_ptr<VZelComponent> made(creator->createComponent(data));
        VVERIFY(made);
        VCOMPARE(made->engine(), &engine);
        VCOMPARE(made->isReady(), ready);
        VCOMPARE(made->isError(), !ready);
        if (ready) {
            std::unique_ptr<VObject> madeObject(made->create());
            VVERIFY(madeObject);
            VCOMPARE(madeObject->property("n"), VVariant(42));
        }
    }

    // A creator that no document made has no engine to work on.
    void createComponentWithoutEngine()
    {
        ComponentCreator creator;
        VTest::ignoreMessage(
            VtWarningMsg,
            VRegularExpression(u"no engine created this object, so it cannot create components"_s));
        VCOMPARE(creator.createComponent("import VyrZel\nVyrObject {}\n"), nullptr);
    }

    void updateStyle()
    {
        const VString styleBefore = VBriskStyle::name();
        SkipRecorder recorder;
        VBriskStyleHelper styles;
        VCOMPARE(styles.engine(), nullptr);

        // A registered module is forgotten when the style changes.
        VVERIFY(VZelTypeRegistry::importModule(u"HelperTests"_s));
        VVERIFY(!VZelTypeRegistry::types(u"HelperTests"_s).isEmpty());

        // This build has no controls: the probe control does not load.
        const VRegularExpression loadFailure(u"^Failed to load component: .*VyrBrisk"_s);
        VTest::ignoreMessage(VtWarningMsg, loadFailure);
        VCOMPARE(styles.updateStyle(u"Reverie"_s), false);
        // Named by the module that declares Control.
        VCOMPARE(skippedFacilities, VStringList{u"VyrBrisk.Controls"_s});
        VCOMPARE(styles.currentStyle(), u"Reverie"_s);
        VCOMPARE(VBriskStyle::name(), u"Reverie"_s);
        VVERIFY(VZelTypeRegistry::types(u"HelperTests"_s).isEmpty());
        VPointer<VZelEngine> reverieEngine = styles.engine();
        VVERIFY(reverieEngine);

        // The current style again: nothing happens, no warning.
        VBriskStyle::setStyle(u"Elsewhere"_s);
        VCOMPARE(styles.updateStyle(u"Reverie"_s), true);
        VCOMPARE(styles.engine(), reverieEngine.data());
        VCOMPARE(VBriskStyle::name(), u"Elsewhere"_s);
        VCOMPARE(skippedFacilities.size(), 1);

        // Another style, and the empty style every time: a new engine.
        VPointer<VZelEngine> previous = reverieEngine;
        for (const VString &style : {u"Plain"_s, VString(), VString()}) {
            VTest::ignoreMessage(VtWarningMsg, loadFailure);
            VCOMPARE(styles.updateStyle(style), false);
            VVERIFY(!previous);
            VVERIFY(styles.engine());
            VCOMPARE(styles.currentStyle(), style);
            VCOMPARE(VBriskStyle::name(), style);
            previous = styles.engine();
        }
        VBriskStyle::setStyle(styleBefore);
    }

    // Every document the user-interface programs load through a helper or a
    // view compiles and ends at the skip of a visual module, never at an
    // error of its own.
    void programDocuments_data()
    {
        VTest::addColumn<VString>("path");
        const VString programs =
            VDir::cleanPath(VString::fromUtf8(VYR_TEST_SOURCE_DIR) + u"/../../../../programs/ui"_s);
        const VStringList folders =
            VDir(programs).entryList(VDir::Dirs | VDir::NoDotAndDotDot, VDir::Name);
        for (const VString &folder : folders) {
            const VDir data(programs + u'/' + folder + u"/data"_s);
            for (const VString &file :
                 data.entryList(VStringList{u"*.zel"_s}, VDir::Files, VDir::Name)) {
                VTest::newRow((folder + u'/' + file).toUtf8().constData()) << data.filePath(file);
            }
        }
    }
    void programDocuments()
    {
        VFETCH(VString, path);
        SkipRecorder recorder;
        VZelEngine engine;
        VZelComponent component(&engine, VUrl::fromLocalFile(path));
        VVERIFY(component.isError());
        VCOMPARE(skippedFacilities.size(), 1);
        VVERIFY2(skippedFacilities.first().startsWith(u"VyrBrisk"_s),
                 skippedFacilities.first().toUtf8().constData());
        VVERIFY2(component.errorString().contains(u"not available in this build"_s),
                 component.errorString().toUtf8().constData());
    }

    V_META_BEGIN
    V_SLOT(helperOutcomes_data)
    V_SLOT(helperOutcomes)
    V_SLOT(creationFails_data)
    V_SLOT(creationFails)
    V_SLOT(loadFails)
    V_SLOT(visualDocumentSkips)
    V_SLOT(importPathsGoToTheEngine)
    V_SLOT(teardownOrder)
    V_SLOT(createComponent_data)
    V_SLOT(createComponent)
    V_SLOT(createComponentWithoutEngine)
    V_SLOT(updateStyle)
    V_SLOT(programDocuments_data)
    V_SLOT(programDocuments)
    V_META_END
};

VTEST_MAIN(tst_VBriskApplicationHelper)
