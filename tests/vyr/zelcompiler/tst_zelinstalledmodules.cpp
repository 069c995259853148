// The installed modules, read through the importer from the folder the
// programs use (library path 7): one row per fact that a program relies on,
// so that an edit of the module data that would break a program fails here.

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "zelcompilerdocument.h"

using namespace Vyr::StringLiterals;

namespace {

// The one folder that all tests here give to the importer as import path, so what they find comes
// from the installed modules.
VString installed()
{
    return VLibraryInfo::path(VLibraryInfo::ZelImportsPath);
}

// "2.15" -> {2, 15}; empty: the latest.
VZelJS::TypeVersion versionOf(const VString &text)
{
    VZelJS::TypeVersion version;
    if (text.isEmpty())
        return version;
    const VStringList parts = text.split(u'.');
    // Each part is narrowed to vuint8, which holds 0 to 255, so a larger number would wrap. The
    // rows use only 2.0, 2.15 and 6.0.
    version.major = vuint8(parts.value(0).toInt());
    // Without a dot only the major is set and the minor keeps its default. "2" is thus not the
    // same as "2.0", which sets the minor to 0.
    if (parts.size() > 1)
        version.minor = vuint8(parts.value(1).toInt());
    return version;
}

// Sorting makes the result independent of the order in which a container hands out its keys, so
// that rows can compare plain text. The list is taken by value, which leaves the caller's own list
// as it was.
VString joined(VStringList names)
{
    names.sort();
    return names.join(u","_s);
}

// The signals a type declares itself, as "name(parameters)".
VString ownSignals(const VZelJSScope::ConstPtr &type)
{
    VStringList names;
    if (!type)
        return VString();
    // Only the type's own methods are visited, so signals that it inherits are not listed. A
    // signal without parameters still gets its brackets, as in "completed()".
    for (auto it = type->ownMethods().cbegin(); it != type->ownMethods().cend(); ++it) {
        if (it.value().methodType() == VZelJSMetaMethodType::Signal)
            names << it.key() + u'(' + it.value().parameterNames().join(u", "_s) + u')';
    }
    return joined(names);
}

VString yesNo(bool value)
{
    return value ? u"yes"_s : u"no"_s;
}

// One fact of a type, as text.
VString fact(const VZelJSScope::ConstPtr &type, const VString &kind, const VString &argument)
{
    // Must come first, since every branch below dereferences the type. facts() passes a null scope
    // for a type that the import did not bring, and the row then fails with this text.
    if (!type)
        return u"type not found"_s;
    // The kinds are plain words, so that a table row can name them. Kinds that need no argument
    // ignore it, and their rows leave it empty.
    if (kind == u"internal"_s)
        return type->internalName();
    if (kind == u"file"_s)
        return type->filePath();
    if (kind == u"property"_s)
        return yesNo(type->hasProperty(argument));
    if (kind == u"propertyType"_s) {
        // A property is of use to a program only if its type is found too. A null type is reported
        // as "unresolved" and not dereferenced.
        const VZelJSScope::ConstPtr propertyType = type->property(argument).type();
        return propertyType ? propertyType->internalName() : u"unresolved"_s;
    }
    if (kind == u"method"_s)
        return yesNo(type->hasMethod(argument));
    if (kind == u"returns"_s) {
        // Only the first method of that name is looked at, so a row on an overloaded method
        // depends on the order of the overloads. The "parameters" kind below does the same.
        const VList<VZelJSMetaMethod> methods = type->methods(argument);
        return methods.isEmpty() ? u"no method"_s : methods.first().returnTypeName();
    }
    if (kind == u"parameters"_s) {
        const VList<VZelJSMetaMethod> methods = type->methods(argument);
        return methods.isEmpty() ? u"no method"_s : methods.first().parameterNames().join(u", "_s);
    }
    if (kind == u"signals"_s)
        return ownSignals(type);
    if (kind == u"enumerationKey"_s)
        return yesNo(type->hasEnumerationKey(argument));
    // Lists all keys of the enumeration in sorted order, so a key that is added fails the row as
    // well as one that is removed.
    if (kind == u"enumeration"_s)
        return joined(type->enumeration(argument).keys());
    if (kind == u"attached"_s) {
        // Gives the internal name of the attached type, which a further row can then look up
        // behind "$internal$.".
        const VZelJSScope::ConstPtr attached = type->attachedType();
        return attached ? attached->internalName() : u"none"_s;
    }
    if (kind == u"creatable"_s)
        return yesNo(type->isCreatable());
    if (kind == u"singleton"_s)
        return yesNo(type->isSingleton());
    if (kind == u"customParser"_s)
        return yesNo(type->hasCustomParser());
    if (kind == u"composite"_s)
        return yesNo(type->isComposite());
    if (kind == u"javaScriptBuiltin"_s)
        return yesNo(type->isJavaScriptBuiltin());
    if (kind == u"defaultProperty"_s)
        return type->defaultPropertyName();
    if (kind == u"valueType"_s)
        return yesNo(type->isValueType());
    if (kind == u"interface"_s)
        return yesNo(type->hasInterface(argument));
    // A misspelled kind yields a text that no row expects, and the text names the kind.
    return u"unknown fact "_s + kind;
}

} // namespace

// installedFolder() checks the layout on which the other tests rest. facts() reads one type from
// one module per row and compares a single fact, and javaScriptGlobals() looks at the global
// object by way of a small document.
class TestZelInstalledModules : public VObject
{
    V_OBJECT(TestZelInstalledModules, VObject)

public:
    void installedFolder();
    void facts_data();
    void facts();
    void javaScriptGlobals_data();
    void javaScriptGlobals();

    V_META_BEGIN
    V_SLOT(installedFolder)
    V_SLOT(facts_data)
    V_SLOT(facts)
    V_SLOT(javaScriptGlobals_data)
    V_SLOT(javaScriptGlobals)
    V_META_END
};

void TestZelInstalledModules::installedFolder()
{
    // The builtins lie in "ZEL", which is no module; the modules are
    // folders with a zeldir.
    const VString root = installed();
    // With an empty root the paths below would begin with "/ZEL" and point to the top of the file
    // system.
    VVERIFY(!root.isEmpty());
    VVERIFY(VFileInfo(root + u"/ZEL/plugins.zeltypes"_s).isFile());
    // A zeldir in this folder would make it a module like the others, and the empty answer
    // expected from moduleDirectory() below would no longer fit.
    VVERIFY(!VFileInfo(root + u"/ZEL/zeldir"_s).exists());
    VZelJSImporter importer({root}, nullptr);
    // An empty text is the answer for a name that is no module.
    VCOMPARE(importer.moduleDirectory(u"ZEL"_s), VString());
    // The dotted names matter too: "VyrBrisk.Controls.Basic" must be found in its own right, not
    // just the module whose name it extends.
    for (const VString &module :
         {u"VyrZel"_s, u"VyrBrisk"_s, u"VyrBrisk.Controls"_s, u"VyrBrisk.Controls.Basic"_s,
          u"VyrBrisk.Templates"_s, u"VyrBrisk.Window"_s, u"VyrLabs.ZelModels"_s}) {
        const VString folder = importer.moduleDirectory(module);
        // The loop runs the same check for every module, so the message has to say which one was
        // missing.
        VVERIFY2(!folder.isEmpty(), module.toUtf8().constData());
        VVERIFY(VFileInfo(folder + u"/zeldir"_s).isFile());
    }
    // None of the lookups may leave a warning, not even the one for "ZEL" that found nothing.
    VCOMPARE(importer.takeWarnings().size(), vsizetype(0));
}

void TestZelInstalledModules::facts_data()
{
    VTest::addColumn<VString>("module"); // "ZEL": the builtins
    VTest::addColumn<VString>("version");
    VTest::addColumn<VString>("type");
    VTest::addColumn<VString>("kind");
    VTest::addColumn<VString>("argument");
    VTest::addColumn<VString>("expected");

    // Builds the row's name from module, type, kind and argument. The version is not part of it,
    // so the same fact asked for two versions would give two rows with one name.
    const auto row = [](const VString &module, const VString &version, const VString &type,
                        const VString &kind, const VString &argument, const VString &expected) {
        // An empty argument adds nothing, not even a blank, to the name.
        const VString name =
            module + u' ' + type + u' ' + kind + (argument.isEmpty() ? VString() : u' ' + argument);
        VTest::newRow(name.toUtf8().constData())
            << module << version << type << kind << argument << expected;
    };
    const VString zel = u"ZEL"_s;
    const VString brisk = u"VyrBrisk"_s;
    const VString v215 = u"2.15"_s;

    // Builtins: value types with their internal names.
    row(zel, {}, u"bool"_s, u"internal"_s, {}, u"bool"_s);
    row(zel, {}, u"int"_s, u"internal"_s, {}, u"int"_s);
    // "real" and "double" are two names of one type, so both rows expect the internal name
    // "double".
    row(zel, {}, u"real"_s, u"internal"_s, {}, u"double"_s);
    row(zel, {}, u"double"_s, u"internal"_s, {}, u"double"_s);
    row(zel, {}, u"string"_s, u"internal"_s, {}, u"VString"_s);
    row(zel, {}, u"url"_s, u"valueType"_s, {}, u"yes"_s);
    // A "no" row: "var" comes from the builtins, but it must not pass for a type of the JavaScript
    // engine, which the global objects further down have to be.
    row(zel, {}, u"var"_s, u"javaScriptBuiltin"_s, {}, u"no"_s);
    row(zel, {}, u"date"_s, u"valueType"_s, {}, u"yes"_s);
    row(zel, {}, u"list"_s, u"internal"_s, {}, u"VVariantList"_s);
    // The internal name is that of the floating-point class; "rect" and "size" below follow the
    // same pattern.
    row(zel, {}, u"point"_s, u"internal"_s, {}, u"VPointF"_s);
    row(zel, {}, u"point"_s, u"property"_s, u"x"_s, u"yes"_s);
    row(zel, {}, u"point"_s, u"property"_s, u"y"_s, u"yes"_s);
    row(zel, {}, u"rect"_s, u"internal"_s, {}, u"VRectF"_s);
    row(zel, {}, u"size"_s, u"internal"_s, {}, u"VSizeF"_s);
    row(zel, {}, u"function"_s, u"valueType"_s, {}, u"yes"_s);
    // Builtins: Component and its attached type.
    row(zel, {}, u"Component"_s, u"creatable"_s, {}, u"yes"_s);
    row(zel, {}, u"Component"_s, u"property"_s, u"status"_s, u"yes"_s);
    row(zel, {}, u"Component"_s, u"property"_s, u"progress"_s, u"yes"_s);
    row(zel, {}, u"Component"_s, u"method"_s, u"createObject"_s, u"yes"_s);
    row(zel, {}, u"Component"_s, u"method"_s, u"loadFromModule"_s, u"yes"_s);
    row(zel, {}, u"Component"_s, u"enumerationKey"_s, u"Asynchronous"_s, u"yes"_s);
    row(zel, {}, u"Component"_s, u"attached"_s, {}, u"VZelComponentAttached"_s);
    // Looks up the attached type that the row before has named. "$internal$." in front of an
    // internal name reaches types that way. The expected text is sorted and joined by
    // ownSignals().
    row(zel, {}, u"$internal$.VZelComponentAttached"_s, u"signals"_s, {},
        u"completed(),destruction()"_s);
    // Builtins: the type Vyr.
    row(zel, {}, u"Vyr"_s, u"returns"_s, u"point"_s, u"VPointF"_s);
    // The parameter names are compared in their order, so "y, x" would fail.
    row(zel, {}, u"Vyr"_s, u"parameters"_s, u"point"_s, u"x, y"_s);

    // The object model, imported by every document.
    row(u"VyrZel"_s, u"6.0"_s, u"VyrObject"_s, u"internal"_s, {}, u"VObject"_s);
    row(u"VyrZel"_s, u"6.0"_s, u"VyrObject"_s, u"property"_s, u"objectName"_s, u"yes"_s);
    // Connections is asked for by its internal name here, and the row needs both the type and its
    // property "target".
    row(u"VyrZel"_s, u"6.0"_s, u"$internal$.VZelConnections"_s, u"property"_s, u"target"_s,
        u"yes"_s);
    row(u"VyrZel"_s, u"6.0"_s, u"$internal$.VZelBind"_s, u"internal"_s, {}, u"VZelBind"_s);

    // The scene graph, major 2 up to minor 15.
    row(brisk, v215, u"VyrObject"_s, u"internal"_s, {}, u"VObject"_s); // imported along
    // The path is compared word for word, so data that names another header for the type fails
    // here.
    row(brisk, v215, u"Item"_s, u"file"_s, {}, u"private/vbriskitem_p.h"_s);
    // One row for each property, so a failure names the very one that is gone.
    for (const VString &name :
         {u"x"_s, u"y"_s, u"z"_s, u"width"_s, u"height"_s, u"parent"_s, u"activeFocusOnTab"_s})
        row(brisk, v215, u"Item"_s, u"property"_s, name, u"yes"_s);
    // This needs more than the property: its type must be resolved as well. The rows after it look
    // into that type for the lines and margins.
    row(brisk, v215, u"Item"_s, u"propertyType"_s, u"anchors"_s, u"VBriskAnchors"_s);
    row(brisk, v215, u"$internal$.VBriskAnchors"_s, u"property"_s, u"left"_s, u"yes"_s);
    row(brisk, v215, u"$internal$.VBriskAnchors"_s, u"property"_s, u"top"_s, u"yes"_s);
    row(brisk, v215, u"$internal$.VBriskAnchors"_s, u"property"_s, u"leftMargin"_s, u"yes"_s);
    row(brisk, v215, u"Item"_s, u"propertyType"_s, u"layer"_s, u"VBriskItemLayer"_s);
    row(brisk, v215, u"Item"_s, u"defaultProperty"_s, {}, u"data"_s);
    row(brisk, v215, u"Item"_s, u"method"_s, u"childAt"_s, u"yes"_s);
    // The lowest minor in the table: the type must be there already in 2.0, not only in 2.15.
    row(brisk, u"2.0"_s, u"Item"_s, u"internal"_s, {}, u"VBriskItem"_s);
    row(brisk, v215, u"Rectangle"_s, u"property"_s, u"color"_s, u"yes"_s);
    row(brisk, v215, u"Rectangle"_s, u"property"_s, u"height"_s, u"yes"_s);
    row(brisk, v215, u"Text"_s, u"propertyType"_s, u"font"_s, u"VFont"_s);
    row(brisk, v215, u"font"_s, u"file"_s, {}, u"private/vbriskvaluetypes_p.h"_s);
    row(brisk, v215, u"font"_s, u"valueType"_s, {}, u"yes"_s);
    for (const VString &name : {u"family"_s, u"pixelSize"_s, u"bold"_s})
        row(brisk, v215, u"font"_s, u"property"_s, name, u"yes"_s);
    row(brisk, v215, u"ListView"_s, u"property"_s, u"orientation"_s, u"yes"_s);
    row(brisk, v215, u"ListView"_s, u"attached"_s, {}, u"VBriskListViewAttached"_s);
    // The counterpart of the row on ListView itself, which has "orientation". The attached type
    // must not have it, so the two cannot be mixed up unnoticed.
    row(brisk, v215, u"$internal$.VBriskListViewAttached"_s, u"property"_s, u"orientation"_s,
        u"no"_s);
    // Keys cannot be created; what it offers is reached through its attached type, which the
    // following rows check with its properties and the parameters of its signals.
    row(brisk, v215, u"Keys"_s, u"creatable"_s, {}, u"no"_s);
    row(brisk, v215, u"Keys"_s, u"property"_s, u"priority"_s, u"yes"_s);
    row(brisk, v215, u"Keys"_s, u"file"_s, {}, u"private/vbriskitem_p.h"_s);
    row(brisk, v215, u"Keys"_s, u"attached"_s, {}, u"VBriskKeysAttached"_s);
    row(brisk, v215, u"$internal$.VBriskKeysAttached"_s, u"file"_s, {},
        u"private/vbriskitem_p.h"_s);
    for (const VString &name : {u"enabled"_s, u"forwardTo"_s, u"priority"_s})
        row(brisk, v215, u"$internal$.VBriskKeysAttached"_s, u"property"_s, name, u"yes"_s);
    // The name itself counts: a parameter called anything but "event" fails the row.
    row(brisk, v215, u"$internal$.VBriskKeysAttached"_s, u"parameters"_s, u"pressed"_s, u"event"_s);
    row(brisk, v215, u"$internal$.VBriskKeysAttached"_s, u"parameters"_s, u"backPressed"_s,
        u"event"_s);
    row(brisk, v215, u"ListModel"_s, u"customParser"_s, {}, u"yes"_s);
    // The empty text is the expected answer, in contrast to Item, whose default property is
    // "data".
    row(brisk, v215, u"ListModel"_s, u"defaultProperty"_s, {}, VString());
    // A "no" row: ListElement itself declares no such property, so a name like this in a document
    // cannot be checked against the type.
    row(brisk, v215, u"ListElement"_s, u"property"_s, u"a"_s, u"no"_s);
    row(brisk, v215, u"State"_s, u"creatable"_s, {}, u"yes"_s);
    row(brisk, v215, u"Transition"_s, u"creatable"_s, {}, u"yes"_s);
    row(brisk, v215, u"PropertyChanges"_s, u"internal"_s, {}, u"VBriskPropertyChanges"_s);
    row(brisk, v215, u"PropertyChanges"_s, u"property"_s, u"target"_s, u"yes"_s);
    row(brisk, v215, u"AnchorChanges"_s, u"internal"_s, {}, u"VBriskAnchorChanges"_s);
    // The interface is what is checked, not the base type. Behavior in the next row needs a
    // different one, so the two rows do not replace each other.
    row(brisk, v215, u"NumberAnimation"_s, u"interface"_s, u"VZelPropertyValueSource"_s, u"yes"_s);
    row(brisk, v215, u"Behavior"_s, u"interface"_s, u"VZelPropertyValueInterceptor"_s, u"yes"_s);
    row(brisk, v215, u"Image"_s, u"creatable"_s, {}, u"yes"_s);
    row(brisk, v215, u"BorderImage"_s, u"creatable"_s, {}, u"yes"_s);
    row(brisk, v215, u"MouseArea"_s, u"creatable"_s, {}, u"yes"_s);
    row(brisk, v215, u"SystemInformation"_s, u"singleton"_s, {}, u"yes"_s);
    row(brisk, v215, u"SystemInformation"_s, u"property"_s, u"byteOrder"_s, u"yes"_s);
    row(brisk, v215, u"SystemInformation"_s, u"enumerationKey"_s, u"Little"_s, u"yes"_s);
    // Sorted by joined(), hence "Big" before "Little", with a comma and no blank between them.
    row(brisk, v215, u"SystemInformation"_s, u"enumeration"_s, u"Endian"_s, u"Big,Little"_s);

    // Controls, their basic style, templates and windows; the models module.
    row(u"VyrBrisk.Controls"_s, {}, u"Control"_s, u"file"_s, {}, u"private/vbriskcontrol_p.h"_s);
    // The version is left empty for these modules, which asks for the latest.
    row(u"VyrBrisk.Controls"_s, {}, u"Control"_s, u"property"_s, u"background"_s, u"yes"_s);
    row(u"VyrBrisk.Controls"_s, {}, u"Button"_s, u"property"_s, u"background"_s, u"yes"_s);
    row(u"VyrBrisk.Controls.Basic"_s, {}, u"ScrollBar"_s, u"composite"_s, {}, u"yes"_s);
    // The type is a composite one, as the row before requires, and the property must be found on
    // it all the same.
    row(u"VyrBrisk.Controls.Basic"_s, {}, u"ScrollBar"_s, u"property"_s, u"background"_s, u"yes"_s);
    row(u"VyrBrisk.Templates"_s, {}, u"Button"_s, u"property"_s, u"text"_s, u"yes"_s);
    row(u"VyrBrisk.Window"_s, {}, u"Window"_s, u"creatable"_s, {}, u"yes"_s);
    for (const VString &name : {u"progress"_s, u"status"_s, u"url"_s})
        row(u"VyrLabs.ZelModels"_s, {}, u"ListModelLoader"_s, u"property"_s, name, u"yes"_s);
}

void TestZelInstalledModules::facts()
{
    VFETCH(VString, module);
    VFETCH(VString, version);
    VFETCH(VString, type);
    VFETCH(VString, kind);
    VFETCH(VString, argument);
    VFETCH(VString, expected);

    // Every row has its own importer, so nothing that an earlier row has imported can hide a
    // missing import.
    VZelJSImporter importer({installed()}, nullptr);
    // The builtins have a call of their own because "ZEL" is no module and cannot be imported by
    // name. The version column is not used for them.
    const VZelJS::ContextualTypes types =
        module == u"ZEL"_s ? importer.importBuiltins()
                           : importer.importModule(module, {}, versionOf(version));
    VZelJSScope::ConstPtr scope;
    // If the type is missing the scope stays null, and fact() turns that into "type not found".
    if (types.hasType(type))
        scope = types.type(type).scope;
    VCOMPARE(fact(scope, kind, argument), expected);
    // A right fact is not enough: the import must also have gone through without a warning.
    VCOMPARE(importer.takeWarnings().size(), vsizetype(0));
}

void TestZelInstalledModules::javaScriptGlobals_data()
{
    VTest::addColumn<VString>("global");
    VTest::addColumn<VString>("member"); // empty: the global itself

    // "abs" is a method and "E" in the next row a property, which is why the test accepts either
    // kind of member.
    VTest::newRow("Math.abs") << u"Math"_s << u"abs"_s;
    VTest::newRow("Math.E") << u"Math"_s << u"E"_s;
    VTest::newRow("console.log") << u"console"_s << u"log"_s;
    VTest::newRow("console.error") << u"console"_s << u"error"_s;
    // These rows leave the member empty, so only the global and its type are checked.
    for (const char *name : {"Date", "Array", "Number", "JSON", "Atomics", "Reflect"})
        VTest::newRow(name) << VString::fromUtf8(name) << VString();
}

void TestZelInstalledModules::javaScriptGlobals()
{
    VFETCH(VString, global);
    VFETCH(VString, member);
    // The global object a document sees, through its type resolver.
    VTemporaryDir dir;
    VZelJSImporter importer({installed()}, nullptr);
    // The document is handed over as text, with a path in the temporary folder. That folder is
    // declared first and so is destroyed last, after the document and the importer.
    const auto built =
        buildDocument(&importer, u"import VyrBrisk\nItem {}\n"_s, dir.path() + u"/Doc.zel"_s);
    const VZelJSScope::ConstPtr object = built->resolver->jsGlobalObject();
    // Has to hold before the object is used in the lines below; the same goes for the check of the
    // property's type further down.
    VVERIFY(object);
    VVERIFY(object->isJavaScriptBuiltin());
    // Checked before the property is read, so a missing global fails here and not later as a
    // missing type.
    VVERIFY(object->hasProperty(global));
    const VZelJSScope::ConstPtr type = object->property(global).type();
    VVERIFY(type);
    // A property of the right name is not enough; its type must come from the JavaScript builtins
    // as well.
    VVERIFY(type->isJavaScriptBuiltin());
    if (!member.isEmpty())
        VVERIFY(type->hasProperty(member) || type->hasMethod(member));
}

VTEST_MAIN(TestZelInstalledModules)
