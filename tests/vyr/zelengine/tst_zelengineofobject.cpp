// What the engine tells about the objects it made: the engine of an object
// (through its parents, and no longer once the engine is gone), and
// documents given as data without a URL, which stand in the working
// directory.

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelengine.h"

#include <memory>

using namespace Vyr::StringLiterals;

class tst_ZelEngineOfObject : public VObject
{
    V_OBJECT(tst_ZelEngineOfObject, VObject)

    void engineOfObjects()
    {
        auto engine = std::make_unique<VZelEngine>();
        VZelComponent component(engine.get());
        component.setData("import VyrZel\nVyrObject { property int n: 1 }\n", VUrl());
        VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
        std::unique_ptr<VObject> root(component.create());
        VVERIFY(root);
        VCOMPARE(vZelEngine(root.get()), engine.get());

        // An object below one the engine made belongs to that engine.
        auto *child = new VObject(new VObject(root.get()));
        VCOMPARE(vZelEngine(child), engine.get());
        // One made in code elsewhere belongs to none.
        VObject loose;
        VCOMPARE(vZelEngine(&loose), nullptr);
        VCOMPARE(vZelEngine(nullptr), nullptr);

        // A second engine's objects are its own.
        VZelEngine other;
        VZelComponent otherComponent(&other);
        otherComponent.setData("import VyrZel\nVyrObject {}\n", VUrl());
        std::unique_ptr<VObject> otherRoot(otherComponent.create());
        VCOMPARE(vZelEngine(otherRoot.get()), &other);

        engine.reset();
        VCOMPARE(vZelEngine(root.get()), nullptr);
        VCOMPARE(vZelEngine(child), nullptr);
    }

    // Data without a URL finds the document types of the working directory.
    void dataWithoutUrl()
    {
        VTemporaryDir dir;
        VVERIFY(dir.isValid());
        VFile type(dir.path() + u"/Helper.zel"_s);
        VVERIFY(type.open(VIODevice::WriteOnly));
        type.write("import VyrZel\nVyrObject { property int n: 7 }\n");
        type.close();

        const VString before = VDir::currentPath();
        VVERIFY(VDir::setCurrent(dir.path()));
        VZelEngine engine;
        VZelComponent component(&engine);
        component.setData("import VyrZel\nHelper {}\n", VUrl());
        VDir::setCurrent(before);
        VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
        std::unique_ptr<VObject> object(component.create());
        VVERIFY(object);
        VCOMPARE(object->property("n"), VVariant(7));

        // Elsewhere the type is unknown.
        VZelComponent elsewhere(&engine);
        elsewhere.setData("import VyrZel\nHelper {}\n", VUrl());
        VVERIFY(elsewhere.isError());
    }

    V_META_BEGIN
    V_SLOT(engineOfObjects)
    V_SLOT(dataWithoutUrl)
    V_META_END
};

VTEST_MAIN(tst_ZelEngineOfObject)
