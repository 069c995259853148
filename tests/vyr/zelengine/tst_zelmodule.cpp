// A native module declared with vyr_zel_module(): the type compiler's test
// module. Its registration (run on first import, in class-name order, the
// module version last), the type description the build wrote from the same
// reflection data, the resources and resource-collection files, and the
// behaviour of its types.

#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vresource.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/gui/vfont.h"
#include "vyr/test/vsignalspy.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vkilncompileddata.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"
#include "vyr/zelengine/vzeltyperegistry.h"
#include "zeltcvprocesstests.h"

using namespace Vyr::StringLiterals;

namespace {

// The name serves as registry key, as import name and as folder name below the build folder, so
// the tests break if it differs from any of the three.
const VString moduleUri = u"ZeltcVProcessTests"_s;

// Build output is looked up below this folder: the type description, the module folder that the
// importer reads, and the resource-collection files.
VString buildDir()
{
    return VString::fromUtf8(VYR_TEST_BUILD_DIR);
}

// Must be the folder the module's documents were compiled from, because resourcesAndCollections()
// compares the source path stored in each compiled unit with it.
VString sourceDir()
{
    return VString::fromUtf8(VYR_MODULE_SOURCE_DIR);
}

// A file that can't be opened gives an empty string instead of a failure here. The callers notice
// it later: with no text there are no scopes, and description() expects ten.
VString readText(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromUtf8(file.readAll());
}

// One registered type as a line: name (or "-"), creatable, has a factory,
// singleton, attached type, extension.
VString registrationText(const VZelTypeRegistration &type)
{
    // The line starts with the class name, then the element name or "-", then the major version. A
    // word follows for each mark that is set, so a missing word means false or null.
    // NormalTypeAttached has no element name and no marks and gives "NormalTypeAttached - 1";
    // SingletonType gives "SingletonType SingletonType 1 factory singleton".
    return VString::fromUtf8(type.metaObject->className()) + u' ' +
           (type.elementName.isEmpty() ? u"-"_s : type.elementName) + u' ' +
           VString::number(type.majorVersion) + (type.creatable ? u" creatable"_s : VString()) +
           (type.create ? u" factory"_s : VString()) +
           (type.singleton ? u" singleton"_s : VString()) +
           (type.attachedType ? u" attached=" + VString::fromUtf8(type.attachedType->className())
                              : VString());
}

// Parses the description afresh on each call, so no test depends on another having run. Warnings
// and errors are handed back rather than checked here; description() is the test that compares
// both with the empty string.
VList<VZelJS::ExportedScope> readDescription(VString *warnings, VString *errors)
{
    const VString path = buildDir() + u"/ZeltcVProcessTests/typecompiler_process_tests.zeltypes"_s;
    VZelJSTypeDescriptionReader reader(path, readText(path));
    VList<VZelJS::ExportedScope> scopes;
    VStringList dependencies;
    reader(&scopes, &dependencies);
    *warnings = reader.warningMessage();
    *errors = reader.errorMessage();
    return scopes;
}

// Searches by internal name, that is the C++ class name, and not by export, so NormalTypeAttached
// is found although it exports nothing. Null means that the description has no such class, which
// the "absent" row relies on.
VZelJSScope::ConstPtr describedType(const VList<VZelJS::ExportedScope> &scopes, const VString &name)
{
    for (const auto &exported : scopes) {
        if (exported.scope.data()->internalName() == name)
            return exported.scope.data();
    }
    return nullptr;
}

} // namespace

// A slot whose name ends in _data supplies the rows that the slot of the same name fetches with
// VFETCH; column names and fetched names must stay equal.
class TestZelModule : public VObject
{
    V_OBJECT(TestZelModule, VObject)

public:
    void registrationRunsOnFirstImport();
    void description_data();
    void description();
    void signalParameters_data();
    void signalParameters();
    void moduleImportsFromBuildFolder();
    void resourcesAndCollections();
    void typesBehave();

    V_META_BEGIN
    V_SLOT(registrationRunsOnFirstImport)
    V_SLOT(description_data)
    V_SLOT(description)
    V_SLOT(signalParameters_data)
    V_SLOT(signalParameters)
    V_SLOT(moduleImportsFromBuildFolder)
    V_SLOT(resourcesAndCollections)
    V_SLOT(typesBehave)
    V_META_END
};

// Needs a process in which nothing has imported the module through the registry yet, since it
// first checks that the module is known while its type list is still empty.
void TestZelModule::registrationRunsOnFirstImport()
{
    VVERIFY(VZelTypeRegistry::isModuleKnown(moduleUri));
    VVERIFY(VZelTypeRegistry::types(moduleUri).isEmpty());
    // An unknown name makes the import return false, so the true results below do mean that the
    // module was found.
    VVERIFY(!VZelTypeRegistry::importModule(u"NoSuchModule"_s));

    // Class-name order; UnknownValueType has no element entry and stays out.
    const VStringList expected{
        u"NoDefaultConstructorType NoDefaultConstructorType 1"_s,
        u"NormalType NormalType 1 creatable factory attached=NormalTypeAttached"_s,
        u"NormalTypeAttached - 1"_s,
        u"NotSingletonType NotSingletonType 1 creatable factory"_s,
        u"SingletonType SingletonType 1 factory singleton"_s,
        u"TypeWithRequiredProperty TypeWithRequiredProperty 1 creatable factory"_s,
        u"TypeWithSignals TypeWithSignals 1 creatable factory"_s,
        u"TypeWithUnknownPropertyType TypeWithUnknownPropertyType 1 creatable factory"_s,
        u"TypeWithVersionedAlias TypeWithVersionedAlias 1 factory"_s,
        u"UncreatableType UncreatableType 1 factory"_s,
    };
    // The second round starts from the cleared registry and must give the same result as the
    // first, which shows that clearing leaves nothing behind and that registration can be
    // repeated.
    for (int round = 0; round < 2; ++round) {
        VVERIFY(VZelTypeRegistry::importModule(moduleUri));
        // The comparison with the exact list below would catch a second run, because the types
        // would then be listed twice.
        VVERIFY(VZelTypeRegistry::importModule(moduleUri)); // runs once
        VStringList registered;
        for (const VZelTypeRegistration &type : VZelTypeRegistry::types(moduleUri))
            registered << registrationText(type);
        VCOMPARE(registered, expected);
        VCOMPARE(VZelTypeRegistry::moduleVersions(moduleUri), VList<int>{vZelVersion(1, 0)});
        // A version is packed into one number as major * 256 + minor, so 1.0 is 256. The revisions
        // in signalParameters_data() use the same packing.
        VCOMPARE(vZelVersion(1, 0), 256);
        // Uncreatable types give the empty text as their reason.
        for (const VZelTypeRegistration &type : VZelTypeRegistry::types(moduleUri))
            VVERIFY(type.noCreationReason.isEmpty());
        // A lookup needs both an element name and a matching major version. The two checks after
        // this one each break one condition: NormalTypeAttached is registered but anonymous, and
        // major 2 was never registered.
        VCOMPARE(VZelTypeRegistry::typeForName(moduleUri, u"NormalType"_s, 1),
                 NormalType::staticMetaObject());
        VVERIFY(!VZelTypeRegistry::typeForName(moduleUri, u"NormalTypeAttached"_s, 1));
        VVERIFY(!VZelTypeRegistry::typeForName(moduleUri, u"NormalType"_s, 2));
        // A clear forgets everything; the next import registers again.
        zelClearTypeRegistrations();
        VVERIFY(VZelTypeRegistry::types(moduleUri).isEmpty());
        VVERIFY(VZelTypeRegistry::moduleVersions(moduleUri).isEmpty());
    }

    // A type's factory and attached properties make real objects.
    VVERIFY(VZelTypeRegistry::importModule(moduleUri));
    // The registry is searched by element name because the factory and the attached-properties
    // function are fields of the registration, while typeForName() gives only the meta object.
    for (const VZelTypeRegistration &type : VZelTypeRegistry::types(moduleUri)) {
        if (type.elementName != u"NormalType"_s)
            continue;
        // The factory returns an object without an owner, so it goes straight into a unique_ptr.
        std::unique_ptr<VObject> object(type.create());
        VCOMPARE(object->metaObject(), NormalType::staticMetaObject());
        // The attached object becomes a child of the object it is attached to and is deleted with
        // it, so it must not be deleted here as well.
        VObject *attached = type.attachedProperties(object.get());
        VCOMPARE(attached->parent(), object.get());
        VCOMPARE(attached->metaObject(), NormalTypeAttached::staticMetaObject());
    }
    // Leaves the registry as empty as this test found it.
    zelClearTypeRegistrations();
}

// The rows cover the ten classes of the description and one class that must be missing from it. A
// type added to the module needs a row here, a line in registrationRunsOnFirstImport() and a
// higher count in description().
void TestZelModule::description_data()
{
    VTest::addColumn<VString>("type");
    VTest::addColumn<VString>("expected");

    // name | exports | prototype | creatable | singleton | attached type
    VTest::newRow("uncreatable")
        << u"UncreatableType"_s
        << u"ZeltcVProcessTests/UncreatableType 1.0|VObject|uncreatable|-|-"_s;
    VTest::newRow("no default constructor")
        << u"NoDefaultConstructorType"_s
        << u"ZeltcVProcessTests/NoDefaultConstructorType 1.0|VObject|uncreatable|-|-"_s;
    // The registration of this type has a factory but is not marked creatable; the description
    // shows only the latter.
    VTest::newRow("versioned alias type")
        << u"TypeWithVersionedAlias"_s
        << u"ZeltcVProcessTests/TypeWithVersionedAlias 1.0|VObject|uncreatable|-|-"_s;
    // A singleton counts as uncreatable in the description, although its registration has a
    // factory.
    VTest::newRow("singleton") << u"SingletonType"_s
                               << u"ZeltcVProcessTests/SingletonType 1.0|VObject|uncreatable|"
                                  "singleton|-"_s;
    // The base is given as SingletonType, yet the singleton mark is not inherited: the derived
    // type is an ordinary creatable one.
    VTest::newRow("derived from a singleton")
        << u"NotSingletonType"_s
        << u"ZeltcVProcessTests/NotSingletonType 1.0|SingletonType|creatable|-|-"_s;
    VTest::newRow("attached") << u"NormalType"_s
                              << u"ZeltcVProcessTests/NormalType 1.0|VObject|creatable|-|"
                                 "NormalTypeAttached"_s;
    // An anonymous type is still described, with "-" in place of its exports, because NormalType
    // names it as its attached type.
    VTest::newRow("anonymous") << u"NormalTypeAttached"_s << u"-|VObject|uncreatable|-|-"_s;
    VTest::newRow("signals") << u"TypeWithSignals"_s
                             << u"ZeltcVProcessTests/TypeWithSignals 1.0|VObject|creatable|-|-"_s;
    VTest::newRow("unknown property type")
        << u"TypeWithUnknownPropertyType"_s
        << u"ZeltcVProcessTests/TypeWithUnknownPropertyType 1.0|VObject|creatable|-|-"_s;
    VTest::newRow("required")
        << u"TypeWithRequiredProperty"_s
        << u"ZeltcVProcessTests/TypeWithRequiredProperty 1.0|VObject|creatable|-|-"_s;
    VTest::newRow("a gadget without element") << u"UnknownValueType"_s << u"absent"_s;
}

// Each type as the description gives it, read back by the compiler's
// reader without a warning.
void TestZelModule::description()
{
    VFETCH(VString, type);
    VFETCH(VString, expected);

    VString warnings, errors;
    const auto scopes = readDescription(&warnings, &errors);
    VCOMPARE(errors, VString());
    VCOMPARE(warnings, VString());
    // The same ten classes that the registration lists. The count also catches an additional class
    // that no row asks for.
    VCOMPARE(scopes.size(), 10);

    const VZelJSScope::ConstPtr scope = describedType(scopes, type);
    // Has to be handled before the check for a scope, since this row passes only when there is
    // none.
    if (expected == u"absent"_s) {
        VVERIFY(!scope);
        return;
    }
    VVERIFY(scope);
    VStringList exports;
    for (const auto &exported : scopes) {
        // Compares the scopes themselves and not their names, so just the entries that belong to
        // the found scope add exports. Several exports would be joined with commas; none gives
        // "-".
        if (exported.scope.data() != scope)
            continue;
        for (const auto &e : exported.exports)
            exports << e.package + u'/' + e.type + u' ' + VString::number(e.version.major) + u'.' +
                           VString::number(e.version.minor);
    }
    // Builds the columns in the order of the expected text. For NormalType this gives
    // "ZeltcVProcessTests/NormalType 1.0|VObject|creatable|-|NormalTypeAttached".
    const VString actual =
        (exports.isEmpty() ? u"-"_s : exports.join(u',')) + u'|' + scope->baseTypeName() + u'|' +
        (scope->isCreatable() ? u"creatable"_s : u"uncreatable"_s) + u'|' +
        (scope->isSingleton() ? u"singleton"_s : u"-"_s) + u'|' +
        (scope->ownAttachedTypeName().isEmpty() ? u"-"_s : scope->ownAttachedTypeName());
    VCOMPARE(actual, expected);
}

void TestZelModule::signalParameters_data()
{
    VTest::addColumn<VString>("member");
    VTest::addColumn<VString>("expected");

    VTest::newRow("const pointer to gadget")
        << u"signalWithConstPointerToGadget"_s << u"VFont pointer const"_s;
    VTest::newRow("const pointer to gadget, again")
        << u"signalWithConstPointerToGadgetConst"_s << u"VFont pointer const"_s;
    // No const is expected here in spite of the member's name: the mark is the one the description
    // gives for the parameter.
    VTest::newRow("pointer to gadget") << u"signalWithPointerToGadgetConst"_s << u"VFont pointer"_s;
    VTest::newRow("pointer to gadget, again")
        << u"signalWithPointerToGadget"_s << u"VFont pointer"_s;
    VTest::newRow("primitive pointer") << u"signalWithPrimitivePointer"_s << u"int pointer"_s;
    VTest::newRow("const primitive pointer")
        << u"signalWithConstPrimitivePointer"_s << u"int pointer const"_s;
    // The property keeps the name of its type even though the description has no entry for
    // UnknownValueType itself.
    VTest::newRow("property of an unknown type") << u"u"_s << u"UnknownValueType notify=uChanged"_s;
    VTest::newRow("required property") << u"requiredProperty"_s << u"VString required"_s;
    // Revisions are packed versions: 1536 is 6 * 256 + 0, so version 6.0, and 256 in the next row
    // is 1.0.
    VTest::newRow("later revision") << u"notExisting"_s << u"VString revision=1536"_s;
    VTest::newRow("first revision") << u"existing"_s << u"VString revision=256"_s;
}

// Members: pointer parameters with their marks, property types, required
// properties and revisions.
void TestZelModule::signalParameters()
{
    VFETCH(VString, member);
    VFETCH(VString, expected);

    VString warnings, errors;
    const auto scopes = readDescription(&warnings, &errors);
    VString actual;
    // The member is looked for in every type, as the rows don't name one. A later match overwrites
    // an earlier one, so a row's member name should occur in one type only. A member found nowhere
    // leaves the text empty, and the final comparison fails.
    for (const auto &exported : scopes) {
        const VZelJSScope::ConstPtr scope = exported.scope.data();
        for (const VZelJSMetaMethod &method : scope->ownMethods(member)) {
            VVERIFY(method.methodType() == VZelJSMetaMethodType::Signal);
            VCOMPARE(method.parameters().size(), 1);
            const VZelJSMetaParameter parameter = method.parameters().first();
            actual = parameter.typeName() + (parameter.isPointer() ? u" pointer"_s : VString()) +
                     (parameter.isConstant() ? u" const"_s : VString());
        }
        // Signals and properties share one result text. Marks are added only when set: a revision
        // of 0 and an empty notify signal add nothing, so "u" gives "UnknownValueType
        // notify=uChanged".
        if (scope->hasOwnProperty(member)) {
            const VZelJSMetaProperty property = scope->ownProperty(member);
            actual = property.typeName() + (property.isRequired() ? u" required"_s : VString()) +
                     (property.revision() ? u" revision=" + VString::number(property.revision())
                                          : VString()) +
                     (property.notify().isEmpty() ? VString() : u" notify=" + property.notify());
        }
    }
    VCOMPARE(actual, expected);
}

// The module folder the build made is a module below the build folder: the
// importer reads its zeldir, description and documents without a warning.
void TestZelModule::moduleImportsFromBuildFolder()
{
    // Because the build folder is an import path, the module name resolves to the folder of that
    // name below it.
    VZelJSImporter importer({buildDir(), VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR)}, nullptr);
    VList<VZelJS::DiagnosticMessage> problems;
    const VZelJS::ContextualTypes types =
        importer.importModule(moduleUri, VString(), {1, 0}, &problems);
    VVERIFY(problems.isEmpty());
    // The first three names are documents listed in the zeldir, the other two are C++ types from
    // the description, so both sources must have been read.
    for (const VString &name :
         {u"SingletonThing"_s, u"ComponentType"_s, u"ZelBaseFromAnotherModule"_s,
          u"UncreatableType"_s, u"TypeWithRequiredProperty"_s})
        VVERIFY2(types.hasType(name), name.toLocal8Bit().constData());
    // Neither has an export: the first is not in the description at all, the second is there
    // without an element name.
    VVERIFY(!types.hasType(u"UnknownValueType"_s));
    VVERIFY(!types.hasType(u"NormalTypeAttached"_s));
}

void TestZelModule::resourcesAndCollections()
{
    // The zeldir: seven lines and an empty one, compiled in as written.
    const VByteArray zeldir = VResource::data(u":/vyr/zel/ZeltcVProcessTests/zeldir"_s);
    VCOMPARE(zeldir, VByteArray("module ZeltcVProcessTests\n"
                                "typeinfo typecompiler_process_tests.zeltypes\n"
                                "depends VyrBrisk auto\n"
                                "prefer :/vyr/zel/ZeltcVProcessTests/\n"
                                "singleton SingletonThing 1.0 data/SingletonThing.zel\n"
                                "ComponentType 1.0 data/ComponentType.zel\n"
                                "ZelBaseFromAnotherModule 1.0 data/ZelBaseFromAnotherModule.zel\n"
                                "\n"));
    VStringList documents;
    // The folder also holds the compiled units, named like "dummy.zel.vkc"; the test on the ending
    // keeps these out of the count.
    for (const VString &name : VResource::entryList(u":/vyr/zel/ZeltcVProcessTests/data"_s)) {
        if (name.endsWith(u".zel"_s))
            documents << name;
    }
    VCOMPARE(documents.size(), 18);
    VCOMPARE(VResource::data(u":/vyr/zel/ZeltcVProcessTests/data/dummy.zel"_s),
             VByteArray("import VyrZel\n\nVyrObject {}\n"));

    // Each document (all of them parse) is compiled in ahead of time too.
    for (const VString &document : documents) {
        const VByteArray unit =
            VResource::data(u":/vyr/zel/ZeltcVProcessTests/data/"_s + document + u".vkc"_s);
        VString reason;
        // Where the bytes can't be read as a unit, unitData() is null and the reason goes into the
        // failure message. This check has to come before the next one, which dereferences the
        // pointer.
        const auto read =
            VKiln::CompiledData::CompilationUnit::fromBytes(unit.constData(), unit.size(), &reason);
        VVERIFY2(read.unitData(), (document + u": "_s + reason).toLocal8Bit().constData());
        // The unit records the path of the document in the source folder, not its resource path.
        VCOMPARE(read.stringAt(read.unitData()->sourceFileIndex),
                 sourceDir() + u"/data/"_s + document);
    }

    const VString rcc = buildDir() + u"/.vyr/rcc/"_s;
    // The mapper takes both collection files together, so the test doesn't depend on which of them
    // lists an entry. Its paths have no leading colon, unlike those given to VResource.
    const VZelJSResourceFileMapper mapper({rcc + u"vmake_ZeltcVProcessTests.vrc"_s,
                                           rcc + u"typecompiler_process_tests_raw_zel_0.vrc"_s});
    VVERIFY(mapper.isFile(u"/vyr/zel/ZeltcVProcessTests/zeldir"_s));
    for (const VString &document : documents)
        VVERIFY2(mapper.isFile(u"/vyr/zel/ZeltcVProcessTests/data/"_s + document),
                 document.toLocal8Bit().constData());
}

// The edge cases of the module's types.
void TestZelModule::typesBehave()
{
    // Both properties read and write one member.
    TypeWithVersionedAlias alias;
    alias.setReadAndWrite(u"text"_s);
    VCOMPARE(alias.readAndWrite(), u"text"_s);

    // A default value holds 12; writing an equal value emits nothing.
    VCOMPARE(UnknownValueType().value(), 12);
    TypeWithUnknownPropertyType withUnknown;
    // The spy must exist before the first setU(). Its count adds up over both calls: 0 after the
    // equal value 12, then 1 after 13.
    VSignalSpy changed(&withUnknown, &TypeWithUnknownPropertyType::uChanged);
    UnknownValueType twelve;
    twelve.setValue(12);
    withUnknown.setU(twelve);
    VCOMPARE(changed.count(), 0);
    UnknownValueType thirteen;
    thirteen.setValue(13);
    withUnknown.setU(thirteen);
    VCOMPARE(changed.count(), 1);
    VCOMPARE(withUnknown.u().value(), 13);

    // A signal hands its pointer to the receivers.
    TypeWithSignals signals;
    VFont font;
    font.setPixelSize(30);
    const VFont *received = nullptr;
    // The lambda writes to a local variable, which is sound because the signal is emitted and
    // received within this function.
    VObject::connect(&signals, &TypeWithSignals::signalWithConstPointerToGadget,
                     [&received](const VFont *f) { received = f; });
    signals.signalWithConstPointerToGadget(&font);
    // Compares addresses, so a receiver given a copy of the font would fail.
    VCOMPARE(received, &font);

    TypeWithRequiredProperty required;
    required.setRequiredProperty(u"set"_s);
    VCOMPARE(required.requiredProperty(), u"set"_s);
}

VTEST_MAIN(TestZelModule)
