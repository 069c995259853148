// The engine for non-visual documents: the values of the objects it creates
// from documents (literals, constant expressions, grouped value types, base
// documents, object and default properties, native types and their
// extensions), the documents it refuses and why, required properties, the
// skip of visual modules, and the registration of the scope program's two
// test modules.

#include "qualifiednamestests.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vunavailablefacility.h"
#include "vyr/gui/vfont.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelcomponent_p.h"
#include "vyr/zelengine/vzelengine.h"
#include "vyr/zelengine/vzelobject.h"
#include "vyr/zelengine/vzelregistertype.h"
#include "vzeljsscopetests.h"

#include <memory>
#include <utility>

using namespace Vyr::StringLiterals;

namespace {

// A native type with a writable property, for the engine's native writes.
class Counter : public VObject
{
    V_OBJECT(Counter, VObject)

public:
    using VObject::VObject;

    int value() const { return m_value; }
    void setValue(int value) { m_value = value; }
    VVariant property(const char *name) const override
    {
        return std::string_view(name) == "value" ? VVariant(m_value) : VObject::property(name);
    }

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_PROPERTY(int, value, READ value WRITE setValue)
    V_SLOT(setValue)
    V_META_END

private:
    int m_value = 0;
};

void registerEngineTests()
{
    vZelRegisterType<Counter>("EngineTests", 1);
    VZelTypeRegistry::registerModuleVersion(u"EngineTests"_s, 1, 0);
}

VZelModuleRegistration engineTestsModule("EngineTests", registerEngineTests);

using Files = VList<std::pair<VString, VString>>;

// Writes the files into `dir`; "Main.zel" is the document loaded.
bool writeFiles(const VTemporaryDir &dir, const Files &files)
{
    for (const auto &[name, text] : files) {
        VFile file(dir.path() + u'/' + name);
        if (!file.open(VIODevice::WriteOnly | VIODevice::Truncate))
            return false;
        file.write(text.toUtf8());
    }
    return true;
}

// The value at a dotted path: "child.y" reads y of the object held in child.
VVariant valueAt(VObject *object, const VString &path)
{
    const VStringList parts = path.split(u'.');
    VVariant value;
    for (vsizetype i = 0; i < parts.size() && object; ++i) {
        value = object->property(parts.at(i).toUtf8().constData());
        if (i + 1 < parts.size())
            object = value.value<VObject *>();
    }
    return value;
}

VVariant font(int pixelSize)
{
    VFont f;
    f.setPixelSize(pixelSize);
    return VVariant::fromValue(f);
}

VString lastFacility;
void recordFacility(const char *facility, const char *)
{
    lastFacility = VString::fromUtf8(facility);
}

} // namespace

class TestZelEngine : public VObject
{
    V_OBJECT(TestZelEngine, VObject)

public:
    void values_data();
    void values();
    void declarationsKeepOnePlace();
    void declarationsInTheirPlaces();
    void placesTakenFromDocuments();
    void propertyKinds_data();
    void propertyKinds();
    void refused_data();
    void refused();
    void requiredProperties();
    void requiredPropertiesOfTheBase_data();
    void requiredPropertiesOfTheBase();
    void visualModuleSkips();
    void extensionObjects();
    void compilationUnitKept();
    void moduleRegistrations();
    void createDummyFont();

    V_META_BEGIN
    V_SLOT(values_data)
    V_SLOT(values)
    V_SLOT(declarationsKeepOnePlace)
    V_SLOT(declarationsInTheirPlaces)
    V_SLOT(placesTakenFromDocuments)
    V_SLOT(propertyKinds_data)
    V_SLOT(propertyKinds)
    V_SLOT(refused_data)
    V_SLOT(refused)
    V_SLOT(requiredProperties)
    V_SLOT(requiredPropertiesOfTheBase_data)
    V_SLOT(requiredPropertiesOfTheBase)
    V_SLOT(visualModuleSkips)
    V_SLOT(extensionObjects)
    V_SLOT(compilationUnitKept)
    V_SLOT(moduleRegistrations)
    V_SLOT(createDummyFont)
    V_META_END
};

void TestZelEngine::values_data()
{
    VTest::addColumn<Files>("files");
    VTest::addColumn<VString>("path");
    VTest::addColumn<VVariant>("expected");

    const auto main = [](const VString &body) {
        return Files{{u"Main.zel"_s,
                      u"import VyrZel\nimport VyrBrisk\nVyrObject {\n"_s + body + u"\n}\n"_s}};
    };
    VTest::newRow("int literal") << main(u"property int x: 5"_s) << u"x"_s << VVariant(5);
    VTest::newRow("arithmetic") << main(u"property int x: (2 + 3) * 4 - 1"_s) << u"x"_s
                                << VVariant(19);
    VTest::newRow("division") << main(u"property real r: 1 / 4"_s) << u"r"_s << VVariant(0.25);
    VTest::newRow("negative exponent")
        << main(u"property real r: -(2 ** 3) % 5"_s) << u"r"_s << VVariant(-3.0);
    VTest::newRow("concatenation")
        << main(u"property string s: \"a\" + 1 + true"_s) << u"s"_s << VVariant(u"a1true"_s);
    VTest::newRow("logic") << main(u"property bool b: 3 > 2 && !(1 === \"1\")"_s) << u"b"_s
                           << VVariant(true);
    VTest::newRow("conditional") << main(u"property int x: 0 ? 1 : null ?? 7"_s) << u"x"_s
                                 << VVariant(7);
    // NaN is false; null and undefined equal each other loosely, nothing
    // else; a string is compared with a number as the number it reads.
    VTest::newRow("NaN is false") << main(u"property int x: (0 / 0) ? 1 : 2"_s) << u"x"_s
                                  << VVariant(2);
    VTest::newRow("not NaN is true")
        << main(u"property bool b: !(0 / 0)"_s) << u"b"_s << VVariant(true);
    VTest::newRow("null == undefined")
        << main(u"property bool b: null == undefined && undefined == null"_s) << u"b"_s
        << VVariant(true);
    VTest::newRow("null != undefined strictly")
        << main(u"property bool b: null === undefined || null == 0 || undefined == false"_s)
        << u"b"_s << VVariant(false);
    VTest::newRow("bit operators")
        << main(u"property int x: (5 | 2) << 1 ^ ~0"_s) << u"x"_s << VVariant(-15);
    // Operands of another kind than the operator's: strings read as numbers
    // (blanks around them ignored, the empty string is 0), a string or an
    // object on either side of + makes a concatenation.
    VTest::newRow("numeric string")
        << main(u"property int x: \" 12 \" - 2"_s) << u"x"_s << VVariant(10);
    VTest::newRow("empty string as number")
        << main(u"property int x: \"\" * 3 + 1"_s) << u"x"_s << VVariant(1);
    VTest::newRow("bool as number") << main(u"property int x: true + 1"_s) << u"x"_s << VVariant(2);
    VTest::newRow("number then string")
        << main(u"property string s: 1 + 2 + \"3\""_s) << u"s"_s << VVariant(u"33"_s);
    // Numbers in text as JavaScript writes them.
    VTest::newRow("whole numbers in text")
        << main(
               u"property string s: \"\" + 0 + \",\" + -7 + \",\" + 123456789012345 + \",\" + -0"_s)
        << u"s"_s << VVariant(u"0,-7,123456789012345,0"_s);
    VTest::newRow("other numbers in text")
        << main(u"property string s: 2.5 + \",\" + 1e21 + \",\" + 1 / 0 + \",\" + (0 / 0) + \"\""_s)
        << u"s"_s << VVariant(u"2.5,1e+21,Infinity,NaN"_s);
    // Literals in turn, two of them kept in one place of the engine's table
    // of shared texts ("abc" and "acx"), the empty one and a long one.
    VTest::newRow("literals in turn")
        << main(u"property string s: \"abc\" + \"acx\" + \"abc\" + \"\" + \"acx\""_s) << u"s"_s
        << VVariant(u"abcacxabcacx"_s);
    VTest::newRow("long literal")
        << main(
               u"property string s: \"x\" + \"0123456789012345678901234567890123456789\" + \"x\""_s)
        << u"s"_s << VVariant(u"x0123456789012345678901234567890123456789x"_s);
    VTest::newRow("empty literal")
        << main(u"property string s: \"\""_s) << u"s"_s << VVariant(VString());
    VTest::newRow("object in concatenation")
        << main(u"property string s: ({}) + 1"_s) << u"s"_s << VVariant(u"[object Object]1"_s);
    VTest::newRow("string comparison")
        << main(u"property bool b: \"b\" > \"a\" && \"10\" < \"9\""_s) << u"b"_s << VVariant(true);
    VTest::newRow("undefined") << main(u"property var v: undefined"_s) << u"v"_s << VVariant();
    VTest::newRow("declared default")
        << main(u"property string s"_s) << u"s"_s << VVariant(VString());
    VTest::newRow("separate binding") << main(u"property int x\nx: 4"_s) << u"x"_s << VVariant(4);
    VTest::newRow("objectName") << main(u"objectName: \"n\" + 1"_s) << u"objectName"_s
                                << VVariant(u"n1"_s);
    VTest::newRow("font default") << main(u"property font f"_s) << u"f"_s << font(12);
    VTest::newRow("grouped pixel size")
        << main(u"property font f\nf.pixelSize: 20 + 2"_s) << u"f"_s << font(22);
    VTest::newRow("grouped block")
        << main(u"property font f\nf { pixelSize: 30 }"_s) << u"f"_s << font(30);
    VTest::newRow("grouped after whole")
        << main(u"property font f\nf.pixelSize: 22\nf: ({ pixelSize: 10 })"_s) << u"f"_s
        << font(22);
    // A constant bound once is where the object starts; bound again, the
    // last binding wins, and grouped bindings still apply after it.
    VTest::newRow("bound twice") << main(u"property int x: 1\nx: 2"_s) << u"x"_s << VVariant(2);
    VTest::newRow("grouped after a declared value")
        << main(u"property font f: ({ pixelSize: 10 })\nf.pixelSize: 22"_s) << u"f"_s << font(22);
    VTest::newRow("required with its value")
        << main(u"required property int x: 3"_s) << u"x"_s << VVariant(3);
    VTest::newRow("object property")
        << main(u"property VyrObject child: VyrObject { property int y: 4 }"_s) << u"child.y"_s
        << VVariant(4);
    VTest::newRow("default property")
        << main(u"default property VyrObject content\nVyrObject { property int z: 9 }"_s)
        << u"content.z"_s << VVariant(9);
    VTest::newRow("functions and signals")
        << main(u"property int x: 1\nfunction f() { return x; }\nsignal s(int a)\n"
                u"onXChanged: {}\nComponent.onCompleted: {}"_s)
        << u"x"_s << VVariant(1);

    const Files base{
        {u"Base.zel"_s, u"import VyrZel\nVyrObject { property int a: 1; property int b: 2 }\n"_s},
        {u"Main.zel"_s, u"import VyrZel\nBase { b: 3; property string extra: \"e\" }\n"_s}};
    VTest::newRow("base keeps its binding") << base << u"a"_s << VVariant(1);
    VTest::newRow("derived binding wins") << base << u"b"_s << VVariant(3);
    VTest::newRow("derived declaration") << base << u"extra"_s << VVariant(u"e"_s);
    // More declared properties than an object searches through: names are
    // then found by index, and a derived declaration still shadows its base's.
    const auto declarations = [](const char *prefix, int first, int count) {
        VString text;
        for (int i = first; i < first + count; ++i)
            text += u"property int "_s + VString::fromLatin1(prefix) + VString::number(i) +
                    u": "_s + VString::number(i) + u'\n';
        return text;
    };
    const Files many = main(declarations("p", 0, 12) + u"p10: 100"_s);
    VTest::newRow("many properties, one searched") << many << u"p3"_s << VVariant(3);
    VTest::newRow("many properties, one bound again") << many << u"p10"_s << VVariant(100);
    const Files manyOverBase{
        {u"Base.zel"_s, u"import VyrZel\nVyrObject {\n"_s + declarations("p", 0, 6) + u"}\n"_s},
        {u"Main.zel"_s, u"import VyrZel\nBase {\n"_s + declarations("q", 0, 6) +
                            u"property string p2: \"s\"\n}\n"_s}};
    VTest::newRow("many properties, base kept") << manyOverBase << u"p4"_s << VVariant(4);
    VTest::newRow("many properties, derived kept") << manyOverBase << u"q5"_s << VVariant(5);
    VTest::newRow("many properties, base shadowed") << manyOverBase << u"p2"_s << VVariant(u"s"_s);
    // The binding is planned against the base's int, the object ends with
    // the string declared after it: the value converts to the string.
    const Files boundBeforeShadowed{
        {u"Base.zel"_s, u"import VyrZel\nVyrObject { property int x: 1 }\n"_s},
        {u"Main.zel"_s, u"import VyrZel\nBase { x: 5; property string x }\n"_s}};
    VTest::newRow("bound before a shadowing declaration")
        << boundBeforeShadowed << u"x"_s << VVariant(u"5"_s);
    // Bound for the base's real, then with its own int: the object holds
    // the value bound last.
    const Files boundAroundShadowed{
        {u"Base.zel"_s, u"import VyrZel\nVyrObject { property real x }\n"_s},
        {u"Main.zel"_s, u"import VyrZel\nBase { x: 5; property int x: 6 }\n"_s}};
    VTest::newRow("bound before and with a shadowing declaration")
        << boundAroundShadowed << u"x"_s << VVariant(6);
    // Types named in turn: each object is of the type it names.
    const Files alternating{
        {u"A.zel"_s, u"import VyrZel\nVyrObject { property string x: \"a\" }\n"_s},
        {u"B.zel"_s, u"import VyrZel\nVyrObject { property string x: \"b\" }\n"_s},
        {u"Main.zel"_s,
         u"import VyrZel\nVyrObject {\nproperty var p: A {}\n"
         u"property var q: B {}\nproperty var r: A {}\nproperty var s: B {}\n}\n"_s}};
    VTest::newRow("types in turn, second") << alternating << u"q.x"_s << VVariant(u"b"_s);
    VTest::newRow("types in turn, third") << alternating << u"r.x"_s << VVariant(u"a"_s);
    VTest::newRow("types in turn, fourth") << alternating << u"s.x"_s << VVariant(u"b"_s);
    VTest::newRow("folder import") << Files{{u"Main.zel"_s, u"import \"sub\" as S\nS.Leaf {}\n"_s}}
                                   << u"leaf"_s << VVariant(u"sub"_s);
    VTest::newRow("native type") << Files{{u"Main.zel"_s,
                                           u"import EngineTests 1.0\nCounter { value: 6 * 7 }\n"_s}}
                                 << u"value"_s << VVariant(42);
}

void TestZelEngine::values()
{
    VFETCH(Files, files);
    VFETCH(VString, path);
    VFETCH(VVariant, expected);

    VTemporaryDir dir;
    VVERIFY(dir.isValid());
    VVERIFY(writeFiles(dir, files));
    VVERIFY(VDir(dir.path()).mkpath(u"sub"_s));
    VFile leaf(dir.path() + u"/sub/Leaf.zel"_s);
    VVERIFY(leaf.open(VIODevice::WriteOnly));
    leaf.write("import VyrZel\nVyrObject { property string leaf: \"sub\" }\n");
    leaf.close();

    VZelEngine engine;
    VZelComponent component(&engine, VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
    std::unique_ptr<VObject> object(component.create());
    VVERIFY2(object, component.errorString().toUtf8().constData());
    VCOMPARE(valueAt(object.get(), path), expected);
}

// An object's declarations, searched through while they are few and found
// by index once they are many: a name declared again keeps its place and
// takes the new type and value, a new name comes last.
void TestZelEngine::declarationsKeepOnePlace()
{
    for (const int count : {3, 12}) {
        VZelObject object;
        object.reserveProperties(count);
        VStringList names;
        for (int i = 0; i < count; ++i) {
            names << u"p"_s + VString::number(i);
            object.declareProperty(names.constLast(), u"int"_s, VVariant(i));
        }
        object.declareProperty(u"p2"_s, u"string"_s, VVariant(u"s"_s));
        object.declareProperty(u"p0"_s, u"real"_s, VVariant(0.5));
        object.declareProperty(u"last"_s, u"int"_s, VVariant(-1));
        names << u"last"_s;
        VCOMPARE(object.declaredPropertyNames(), names);
        VCOMPARE(object.declaredPropertyType(u"p2"_s), u"string"_s);
        VCOMPARE(object.property("p2"), VVariant(u"s"_s));
        VCOMPARE(object.declaredPropertyType(u"p0"_s), u"real"_s);
        VCOMPARE(object.property("p0"), VVariant(0.5));
        VCOMPARE(object.property("p1"), VVariant(1));
        VCOMPARE(object.property("last"), VVariant(-1));
        // Writes convert to the type declared last.
        VVERIFY(object.setProperty(u"p0"_s, VVariant(2)));
        VCOMPARE(object.property("p0"), VVariant(2.0));
        VVERIFY(!object.setProperty(u"missing"_s, VVariant(1)));
    }
}

// The places the engine gives declarations when it builds an object are
// hints: a slot that holds another name is looked up by name, a value of
// another kind than the slot's is converted.
void TestZelEngine::declarationsInTheirPlaces()
{
    for (const int count : {3, 12}) {
        VZelObject object;
        for (int i = 0; i < count; ++i)
            object.declarePropertyAt(i, u"p"_s + VString::number(i), u"int"_s,
                                     VZelPropertyKind::Int, VVariant(i));
        // Looked up by name once: with many properties the index is made now.
        VCOMPARE(object.property("p2"), VVariant(2));
        // A new name after the index was made is found through it.
        object.declarePropertyAt(count, u"next"_s, u"real"_s, VZelPropertyKind::Real,
                                 VVariant(1.5));
        VCOMPARE(object.property("next"), VVariant(1.5));
        // A slot holding another name: declared by name, p1 keeps its place.
        object.declarePropertyAt(0, u"p1"_s, u"string"_s, VZelPropertyKind::String,
                                 VVariant(u"one"_s));
        VCOMPARE(object.declaredPropertyNames().size(), vsizetype(count + 1));
        VCOMPARE(object.declaredPropertyNames().at(1), u"p1"_s);
        VCOMPARE(object.declaredPropertyType(u"p1"_s), u"string"_s);
        VCOMPARE(object.property("p0"), VVariant(0));
        // Writes: the right slot with the slot's kind, another kind (converted),
        // another slot (by name), a name not declared.
        VVERIFY(object.setPropertyAt(2, u"p2"_s, VZelPropertyKind::Int, VVariant(20)));
        VCOMPARE(object.property("p2"), VVariant(20));
        VVERIFY(object.setPropertyAt(2, u"p2"_s, VZelPropertyKind::Real, VVariant(7.9)));
        VCOMPARE(object.property("p2"), VVariant(7));
        VVERIFY(object.setPropertyAt(0, u"p1"_s, VZelPropertyKind::Int, VVariant(3)));
        VCOMPARE(object.property("p1"), VVariant(u"3"_s));
        VCOMPARE(object.property("p0"), VVariant(0));
        VVERIFY(!object.setPropertyAt(0, u"p2"_s, VZelPropertyKind::String, VVariant(u"x"_s)));
        VVERIFY(!object.setPropertyAt(0, u"missing"_s, VZelPropertyKind::Int, VVariant(1)));
        VCOMPARE(object.property("p0"), VVariant(0));
    }
}

// Base documents' properties come first in declaration order, a name
// declared again keeps its first place, and every level's values land on
// its own names, with a base of many properties as with one of a few.
void TestZelEngine::placesTakenFromDocuments()
{
    VString many;
    for (int i = 0; i < 10; ++i)
        many += u"property int m"_s + VString::number(i) + u": "_s + VString::number(i) + u'\n';
    VTemporaryDir dir;
    VVERIFY(writeFiles(
        dir, {{u"Bottom.zel"_s, u"import VyrZel\nVyrObject {\nproperty int a: 1\n"_s + many +
                                    u"property int b: 2\n}\n"_s},
              {u"Middle.zel"_s, u"import VyrZel\nBottom {\nproperty int c: 3\n"
                                u"property string a: \"middle\"\nm9: 90\n}\n"_s},
              {u"Main.zel"_s, u"import VyrZel\nMiddle {\nproperty int d: 4\nproperty int b: 20\n"
                              u"c: 30\nproperty int d: 40\nm0: 100\n}\n"_s}}));
    VZelEngine engine;
    VZelComponent component(&engine, VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
    std::unique_ptr<VObject> created(component.create());
    auto *object = dynamic_cast<VZelObject *>(created.get());
    VVERIFY2(object, component.errorString().toUtf8().constData());
    VStringList names{u"a"_s};
    for (int i = 0; i < 10; ++i)
        names << u"m"_s + VString::number(i);
    names << u"b"_s << u"c"_s << u"d"_s;
    VCOMPARE(object->declaredPropertyNames(), names);
    VCOMPARE(object->property("a"), VVariant(u"middle"_s));
    VCOMPARE(object->declaredPropertyType(u"a"_s), u"string"_s);
    VCOMPARE(object->property("b"), VVariant(20));
    VCOMPARE(object->property("c"), VVariant(30));
    VCOMPARE(object->property("d"), VVariant(40));
    VCOMPARE(object->property("m0"), VVariant(100));
    VCOMPARE(object->property("m5"), VVariant(5));
    VCOMPARE(object->property("m9"), VVariant(90));
}

void TestZelEngine::propertyKinds_data()
{
    VTest::addColumn<VString>("typeName");
    VTest::addColumn<int>("kind");

    const auto row = [](const char16_t *name, VZelPropertyKind kind) {
        VTest::newRow(name[0] ? VString(name).toUtf8().constData() : "empty")
            << VString(name) << int(kind);
    };
    row(u"var", VZelPropertyKind::Var);
    row(u"variant", VZelPropertyKind::Var);
    row(u"int", VZelPropertyKind::Int);
    row(u"real", VZelPropertyKind::Real);
    row(u"double", VZelPropertyKind::Real);
    row(u"bool", VZelPropertyKind::Bool);
    row(u"string", VZelPropertyKind::String);
    row(u"url", VZelPropertyKind::Url);
    row(u"font", VZelPropertyKind::Font);
    // Names of other types, and near misses of the ones above.
    row(u"VyrObject", VZelPropertyKind::Object);
    row(u"Int", VZelPropertyKind::Object);
    row(u"ints", VZelPropertyKind::Object);
    row(u"strin", VZelPropertyKind::Object);
    row(u"variants", VZelPropertyKind::Object);
    row(u"", VZelPropertyKind::Object);
}

void TestZelEngine::propertyKinds()
{
    VFETCH(VString, typeName);
    VFETCH(int, kind);

    VCOMPARE(int(vZelPropertyKind(typeName)), kind);
}

void TestZelEngine::refused_data()
{
    VTest::addColumn<Files>("files");
    VTest::addColumn<VString>("message");

    const auto main = [](const VString &body) {
        return Files{{u"Main.zel"_s, u"import VyrZel\nVyrObject {\n"_s + body + u"\n}\n"_s}};
    };
    VTest::newRow("syntax error") << main(u"property int x: )"_s) << u"Main.zel:3:"_s;
    VTest::newRow("empty document")
        << Files{{u"Main.zel"_s, VString()}} << u"Main.zel:1:1: Expected a root object"_s;
    VTest::newRow("unknown type") << main(u"property var v: Nonexistent {}"_s)
                                  << u"Main.zel:3:17: Nonexistent is not a type"_s;
    VTest::newRow("base cycle") << Files{{u"A.zel"_s, u"B {}\n"_s},
                                         {u"B.zel"_s, u"A {}\n"_s},
                                         {u"Main.zel"_s, u"A {}\n"_s}}
                                << u"Cyclic dependency of document types: Main.zel -> A.zel -> "
                                   u"B.zel -> A.zel"_s;
    VTest::newRow("self reference")
        << main(u"property int x: x + 1"_s) << u"The binding of \"x\" refers to itself"_s;
    VTest::newRow("other name") << main(u"property int y: 1\nproperty int x: y"_s)
                                << u"uses the name \"y\""_s;
    VTest::newRow("call") << main(u"property int x: Math.abs(1)"_s) << u"uses a call"_s;
    VTest::newRow("handler with code") << main(u"Component.onCompleted: console.log(1)"_s)
                                       << u"The signal handler \"onCompleted\" has code"_s;
    VTest::newRow("handler of no signal")
        << main(u"onNothing: {}"_s) << u"non-existent signal \"onNothing\""_s;
    VTest::newRow("alias") << main(u"property alias a: root.objectName"_s)
                           << u"Property aliases are not supported"_s;
    VTest::newRow("wrong type") << main(u"property int x: \"a\""_s)
                                << u"Invalid property assignment: int expected"_s;
    VTest::newRow("unknown property")
        << main(u"nothing: 1"_s) << u"Cannot assign to non-existent property \"nothing\""_s;
    VTest::newRow("unknown group member")
        << Files{{u"Main.zel"_s,
                  u"import VyrZel\nimport VyrBrisk\nVyrObject { property font f; f.bold: true }\n"_s}}
        << u"non-existent property \"bold\" of font"_s;
    VTest::newRow("no default property")
        << main(u"VyrObject {}"_s) << u"Cannot assign to non-existent default property"_s;
    VTest::newRow("declaration on a native type")
        << Files{{u"Main.zel"_s, u"import EngineTests 1.0\nCounter { property int extra }\n"_s}}
        << u"Properties declared on the native type Counter are not supported"_s;
    VTest::newRow("list binding") << main(u"property var l\nl: [VyrObject {}]"_s)
                                  << u"List bindings are not supported"_s;

    // 10,000 objects, each inside the one before.
    VString deep = u"import VyrZel\n"_s;
    for (int i = 0; i < 10000; ++i)
        deep += u"VyrObject { property var c: "_s;
    deep += u"VyrObject {}"_s;
    for (int i = 0; i < 10000; ++i)
        deep += u" }"_s;
    // Within the parser's limits, beyond the engine's.
    VString nested = u"import VyrZel\n"_s;
    for (int i = 0; i < 300; ++i)
        nested += u"VyrObject { property var c: "_s;
    nested += u"VyrObject {}"_s;
    for (int i = 0; i < 300; ++i)
        nested += u" }"_s;
    // Arithmetic within the parser's limits, beyond the evaluation's (each
    // parenthesis is two levels, itself and its sum): refused with its
    // depth, whatever the rest of the expression.
    VString sum = u"1"_s;
    for (int i = 0; i < 300; ++i)
        sum = u"("_s + sum + u" + 1)"_s;
    VTest::newRow("deep arithmetic")
        << main(u"property int x: "_s + sum) << u"The binding of \"x\" is nested too deeply"_s;
    VTest::newRow("deep arithmetic with a name") << main(u"property int x: "_s + sum + u" + y"_s)
                                                 << u"The binding of \"x\" is nested too deeply"_s;
    VTest::newRow("nested objects")
        << Files{{u"Main.zel"_s, nested}} << u"Objects are nested deeper than 256 levels"_s;
    VTest::newRow("deep tree") << Files{{u"Main.zel"_s, deep}}
                               << u"Maximum nesting depth exceeded"_s;
}

void TestZelEngine::refused()
{
    VFETCH(Files, files);
    VFETCH(VString, message);

    VTemporaryDir dir;
    VVERIFY(writeFiles(dir, files));
    VZelEngine engine;
    VZelComponent component(&engine, VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    VVERIFY(component.isError());
    VVERIFY2(component.errorString().contains(message),
             component.errorString().left(400).toUtf8().constData());
    VVERIFY(!component.create());
}

void TestZelEngine::requiredProperties()
{
    VTemporaryDir dir;
    VVERIFY(writeFiles(
        dir, {{u"Main.zel"_s, u"import VyrZel\nVyrObject { required property int x }\n"_s}}));
    VZelEngine engine;
    VZelComponent component(&engine, VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
    VVERIFY(!component.create());
    VVERIFY(component.errorString().contains(u"Required property x was not initialized"_s));

    std::unique_ptr<VObject> object(component.createWithInitialProperties({{u"x"_s, VVariant(8)}}));
    VVERIFY2(object, component.errorString().toUtf8().constData());
    VCOMPARE(object->property("x"), VVariant(8));
    // An initial value converts to the declared type or is refused.
    VVERIFY(!component.createWithInitialProperties({{u"x"_s, VVariant(u"eight"_s)}}));
}

// A required property declared in a base document binds every document
// derived from it: unset, nothing is created; bound by the derived document
// or given as an initial property, it is set.
void TestZelEngine::requiredPropertiesOfTheBase_data()
{
    VTest::addColumn<VString>("derived");
    VTest::addColumn<VVariantMap>("initialProperties");
    VTest::addColumn<VVariant>("x"); // invalid: nothing is created
    VTest::newRow("unset") << u"Base {}"_s << VVariantMap() << VVariant();
    VTest::newRow("bound by the derived document")
        << u"Base { x: 5 }"_s << VVariantMap() << VVariant(5);
    VTest::newRow("initial property")
        << u"Base {}"_s << VVariantMap{{u"x"_s, VVariant(6)}} << VVariant(6);
    VTest::newRow("another property set")
        << u"Base { property int y: 1 }"_s << VVariantMap{{u"y"_s, VVariant(2)}} << VVariant();
}

void TestZelEngine::requiredPropertiesOfTheBase()
{
    VFETCH(VString, derived);
    VFETCH(VVariantMap, initialProperties);
    VFETCH(VVariant, x);
    VTemporaryDir dir;
    VVERIFY(writeFiles(
        dir, {{u"Base.zel"_s, u"import VyrZel\nVyrObject { required property int x }\n"_s},
              {u"Main.zel"_s, u"import VyrZel\n"_s + derived + u'\n'}}));
    VZelEngine engine;
    VZelComponent component(&engine, VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
    std::unique_ptr<VObject> object(component.createWithInitialProperties(initialProperties));
    if (!x.isValid()) {
        VVERIFY(!object);
        VVERIFY2(component.errorString().contains(u"Required property x was not initialized"_s),
                 component.errorString().toUtf8().constData());
        return;
    }
    VVERIFY2(object, component.errorString().toUtf8().constData());
    VCOMPARE(object->property("x"), x);
}

void TestZelEngine::visualModuleSkips()
{
    VTemporaryDir dir;
    VVERIFY(writeFiles(
        dir,
        // Button is the controls module's, whatever the order of the imports.
        {{u"Main.zel"_s, u"import VyrBrisk\nimport VyrBrisk.Controls\nimport VyrBrisk.Window\n"
                         u"Button {}\n"_s},
         {u"Value.zel"_s, u"import VyrZel\nimport VyrBrisk\nVyrObject { property font f }\n"_s}}));
    VZelEngine engine;
    lastFacility.clear();
    const VUnavailableFacilityHandler previous =
        vInstallUnavailableFacilityHandler(&recordFacility);
    VZelComponent visual(&engine, VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    // Importing the module for its value types alone is served.
    VZelComponent valueOnly(&engine, VUrl::fromLocalFile(dir.path() + u"/Value.zel"_s));
    vInstallUnavailableFacilityHandler(previous);

    VCOMPARE(lastFacility, u"VyrBrisk.Controls"_s);
    VVERIFY(visual.isError());
    VVERIFY(visual.errorString().contains(u"VyrBrisk.Controls: not available in this build"_s));
    VVERIFY2(valueOnly.isReady(), valueOnly.errorString().toUtf8().constData());
}

void TestZelEngine::extensionObjects()
{
    VTemporaryDir dir;
    VVERIFY(writeFiles(
        dir, {{u"Main.zel"_s, u"import VyrZel\nimport VZelJSScopeTests\nVyrObject {\n"
                              u"default property var content\nNonNamespaceExtended {}\n}\n"_s}}));
    VZelEngine engine;
    VZelComponent component(&engine, VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
    std::unique_ptr<VObject> root(component.create());
    VVERIFY2(root, component.errorString().toUtf8().constData());
    auto *extended =
        dynamic_cast<NonNamespaceExtended *>(root->property("content").value<VObject *>());
    VVERIFY(extended);
    VCOMPARE(extended->parent(), root.get());
    // The extension object lives as long as the object it extends.
    const auto extensions = extended->findChildren<ExtensionNamespace *>();
    VCOMPARE(extensions.size(), 1);
    VCOMPARE(extensions.at(0)->parent(), static_cast<VObject *>(extended));
}

void TestZelEngine::compilationUnitKept()
{
    VTemporaryDir dir;
    VVERIFY(writeFiles(dir, {{u"Main.zel"_s, u"import VyrZel\nVyrObject {\nproperty int a: 1 + 1\n"
                                             u"function f() {}\n}\n"_s}}));
    VZelEngine engine;
    VZelComponent component(&engine);
    VVERIFY(!VZelComponentPrivate::get(&component)->compilationUnit);
    component.loadUrl(VUrl::fromLocalFile(dir.path() + u"/Main.zel"_s));
    VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
    const auto unit = VZelComponentPrivate::get(&component)->compilationUnit;
    VVERIFY(unit);
    VVERIFY(unit->unitData());
    // The binding's script and the method.
    VCOMPARE(unit->functionCount(), 2u);
}

void TestZelEngine::moduleRegistrations()
{
    zelClearTypeRegistrations();
    VVERIFY(VZelTypeRegistry::importModule(u"VZelJSScopeTests"_s));
    VStringList classes;
    for (const VZelTypeRegistration &type : VZelTypeRegistry::types(u"VZelJSScopeTests"_s)) {
        classes << VString::fromUtf8(type.metaObject->className());
        VCOMPARE(type.majorVersion, 254);
    }
    VCOMPARE(classes,
             (VStringList{u"AttachedType"_s, u"Extended"_s, u"ExtendedIndirect"_s,
                          u"ExtendedTwice"_s, u"Extension"_s, u"Extension2"_s,
                          u"ExtensionNamespace"_s, u"IndirectExtension"_s, u"NamespaceExtended"_s,
                          u"NonNamespaceExtended"_s, u"TypeWithProperties"_s}));
    VCOMPARE(VZelTypeRegistry::moduleVersions(u"VZelJSScopeTests"_s),
             (VList<int>{vZelVersion(254, 0), vZelVersion(254, 254)}));
    VCOMPARE(VZelTypeRegistry::typeNames(u"VZelJSScopeTests"_s),
             (VStringList{u"Extended::FlagFromExtended"_s, u"Extension::FlagFromExtension"_s}));
    const auto types = VZelTypeRegistry::types(u"VZelJSScopeTests"_s);
    VCOMPARE(types.at(1).extensionName, u"Extension"_s);
    VVERIFY(types.at(8).extensionIsNamespace);
    VVERIFY(!types.at(9).extensionIsNamespace);
    VCOMPARE(types.at(6).attachedType, AttachedType::staticMetaObject());

    VVERIFY(VZelTypeRegistry::importModule(u"QualifiedNamesTests"_s));
    VCOMPARE(VZelTypeRegistry::moduleVersions(u"QualifiedNamesTests"_s),
             (VList<int>{vZelVersion(1, 0), vZelVersion(1, 254), vZelVersion(5, 0),
                         vZelVersion(5, 254), vZelVersion(6, 0)}));
    struct Expected
    {
        const char *name;
        int added;
        int removed;
    };
    const Expected expected[] = {
        {"A", 1280, 1536}, {"B", 1280, -1}, {"C", -1, 1536}, {"D", -1, -1}};
    const auto qualified = VZelTypeRegistry::types(u"QualifiedNamesTests"_s);
    VCOMPARE(qualified.size(), 4);
    for (vsizetype i = 0; i < qualified.size(); ++i) {
        VCOMPARE(qualified.at(i).elementName, VString::fromLatin1(expected[i].name));
        VCOMPARE(qualified.at(i).majorVersion, 6);
        VCOMPARE(qualified.at(i).addedInVersion, expected[i].added);
        VCOMPARE(qualified.at(i).removedInVersion, expected[i].removed);
    }
    VCOMPARE(VZelEngineExtensionPlugin::staticPluginClassNames().size(), 2);
    std::unique_ptr<VZelEngineExtensionPlugin> plugin(
        VZelEngineExtensionPlugin::createStaticPlugin(u"QualifiedNamesTestsPlugin"_s));
    VVERIFY(dynamic_cast<QualifiedNamesTestsPlugin *>(plugin.get()));
}

void TestZelEngine::createDummyFont()
{
    const TestApplication application;
    VCOMPARE(application.createDummyFont().pixelSize(), 42);
    VCOMPARE(VFont().pixelSize() == 42, false);
}

VTEST_MAIN(TestZelEngine)
