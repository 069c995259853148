/*
 * Checks what the static ZEL tooling derives from the documents in the data folder: bindings,
 * types, source locations and function indices. Most tests call run, which compiles a document
 * into a ZelIR::Document and then lets an import visitor and a type resolver build the scope tree
 * whose root comes back. These tests share m_importer, and initTestCase has to set its import
 * paths first. A failed check returns from the function it stands in and no further, so callers
 * look for a null result or ask VTest::currentTestFailed() before they go on. Some tests also load
 * their document in a VZelEngine, to look at the run-time side beside the static one.
 */
#include "scope_tests.h"

#include "functionorexpressionidentifier.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/gui/vfont.h"
#include "vyr/test/vtest.h"
#include "vyr/zel/vzeljsast_decl.h"
#include "vyr/zelcompiler/vkilncompileddata.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsregistercontent.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"
#include "vyr/zelcompiler/vzelsapassmanager.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelcomponent_p.h"
#include "vyr/zelengine/vzelengine.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>

using namespace Vyr::StringLiterals;

namespace {

// A static-analysis pass that does nothing: only its type look-ups are used.
class TestPass : public VZelSA::ElementPass
{
public:
    explicit TestPass(VZelSA::PassManager *manager) : VZelSA::ElementPass(manager) {}
    bool shouldRun(const VZelSA::Element &) override { return true; }
    void run(const VZelSA::Element &) override {}
};

// The save callback handed to vCompileZelFile: it stores nothing and reports success, so the
// compiled unit is read from the ZelIR::Document afterwards.
const auto noop = [](const VKiln::CompiledData::SaveableUnitPointer &,
                     const VHash<int, VZelJSAotCompiledFunction> &, VString *) { return true; };

// Appends one pointer for each entry of the unit's function table, in table order. The pointers
// lead into the unit's own memory, so the list must not be used after the unit is gone. A null
// unit is recorded as a failure and leaves the list unchanged.
void getRuntimeInfoFromCompilationUnit(const VKiln::CompiledData::Unit *unit,
                                       VList<const VKiln::CompiledData::Function *> &functions)
{
    VVERIFY2(unit, "unit");
    for (vuint32 i = 0; i < unit->functionTableSize; ++i) {
        // The table holds byte distances from the start of the unit, hence the cast to char before
        // the addition: an offset of 64 means 64 bytes past the unit's first byte, not 64 units
        // on.
        const auto *function = reinterpret_cast<const VKiln::CompiledData::Function *>(
            reinterpret_cast<const char *>(unit) + unit->functionOffsetTable()[i]);
        VVERIFY2(function, "function");
        functions.append(function);
    }
}

// The checks of `run`'s compile step, in a function of their own so that a
// failed check returns from here only.
void verifyCompiled(bool compiled, const VZelJSCompileError &error)
{
    VVERIFY2(compiled, error.message.toUtf8().constData());
}

// A warning fails the test just as an error does. Since the checks return from here only, run asks
// VTest::currentTestFailed() afterwards to stop as well.
void verifyClean(const VZelJSLogger &logger)
{
    VVERIFY2(!logger.hasWarnings(), "Expected no warnings in this test");
    VVERIFY2(!logger.hasErrors(), "Expected no errors in this test");
}

// The scope, or null: a typed null check that keeps going with a message.
VZelJSScope::ConstPtr childAt(const VZelJSScope::ConstPtr &scope, vsizetype index)
{
    // A null scope, a negative index and an index equal to the number of children all give null:
    // with 6 children, 0 to 5 are valid.
    if (!scope || index < 0 || index >= scope->childScopes().size())
        return nullptr;
    return scope->childScopes().at(index);
}

// Every object scope of a document, and their methods and script bindings.
bool isObjectScope(const VZelJSScope &scope)
{
    // scriptIndices collects from these three kinds of scope. It passes over the others but still
    // visits their children.
    return scope.scopeType() == VZelJSScope::ZELScope ||
           scope.scopeType() == VZelJSScope::GroupedPropertyScope ||
           scope.scopeType() == VZelJSScope::AttachedPropertyScope;
}

} // namespace

// A relative path is resolved against the current directory. A file that cannot be opened ends the
// whole test program through vFatal, while an empty one gives an empty string, which run turns
// into a null result.
VString loadFile(const VString &url)
{
    VFile file(VFileInfo(url).absoluteFilePath());
    if (!file.open(VIODevice::ReadOnly))
        vFatal("Could not open file %s", url.toLocal8Bit().constData());
    return VString::fromUtf8(file.readAll());
}

// The importer begins without import paths, because m_dataDirectory is not known yet; initTestCase
// supplies them.
scope_tests::scope_tests()
    : VZelDataTest("data", VZelDataTest::FailOnWarningsPolicy(0), "data"),
      m_importer(VStringList(), nullptr, 0)
{}

scope_tests::~scope_tests() = default;

// Compiles the file into the caller's document and builds the scope tree over the parsed program.
// The result is null for an empty file, for a failed compile and, unless expectErrors is set, for
// a logged warning or error. The document belongs to the caller, because scriptIndices and
// compilationUnitsAreCompatible go on to read the compiled unit from it.
VDeferredSharedPointer<const VZelJSScope>
scope_tests::run(const VString &url, ZelIR::Document *document, bool expectErrors)
{
    const VString sourceCode = loadFile(url);
    if (sourceCode.isEmpty())
        return VDeferredSharedPointer<const VZelJSScope>();

    VZelJSCompileError error;
    // The compile has to come first: it fills document->program, which typeResolver.init walks
    // further down.
    verifyCompiled(vCompileZelFile(*document, url, noop, nullptr, &error), error);
    if (!error.message.isEmpty())
        return VDeferredSharedPointer<const VZelJSScope>();

    VZelJSLogger logger;
    logger.setFilePath(url);
    logger.setCode(sourceCode);
    // expectErrors silences the logger and leaves out verifyClean. It does not demand that an
    // error occurs, so a document without problems passes too.
    logger.setSilent(expectErrors);
    VZelJSScope::Ptr target = VZelJSScope::create();
    // The ownModuleName test expects this same string on the root, so the two have to change
    // together.
    target->setOwnModuleName(u"HelloModule"_s);
    // The visitor builds its scopes into target. With the data folder as the implicit import
    // directory, a document can use the types beside it without an import statement.
    VZelJSImportVisitor visitor(target, &m_importer, &logger, m_dataDirectory, VStringList());
    VZelJSTypeResolver typeResolver(&m_importer);
    typeResolver.init(&visitor, document->program);
    if (!expectErrors)
        verifyClean(logger);
    // Catches what the two verify helpers recorded but could not return from here, including a
    // compile that failed without a message and so got past the check of error.message.
    if (VTest::currentTestFailed())
        return VDeferredSharedPointer<const VZelJSScope>();
    return VDeferredSharedPointer<const VZelJSScope>(visitor.result());
}

// Takes a name relative to the data folder. The document lives for this call only, so a test that
// needs the compiled unit afterwards makes its own document and calls the other overload.
VDeferredSharedPointer<const VZelJSScope> scope_tests::run(const VString &url, bool expectErrors)
{
    const VString file = testFile(url);
    ZelIR::Document document(file, file, false);
    return run(file, &document, expectErrors);
}

// Prepares the shared importer and then tries out the data folder: every .zel file below it must
// open, and one document must pass through run. The framework calls this before the test functions
// and does not run them if it fails.
void scope_tests::initTestCase()
{
    VZelDataTest::initTestCase();
    // The data folder is known from here on.
    m_importer.setImportPaths({VLibraryInfo::path(VLibraryInfo::ZelImportsPath), m_dataDirectory,
                               VCoreApplication::applicationDirPath()});
    VDirIterator it(m_dataDirectory, VStringList(), VDir::AllEntries | VDir::NoDotAndDotDot,
                    VDirIterator::Subdirectories | VDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const VString path = it.next();
        // The iterator also returns folders and other files; the suffix picks out the documents.
        if (!path.endsWith(u".zel"_s))
            continue;
        VFileInfo info(path);
        VVERIFY(info.exists());
        VFile file(info.absoluteFilePath());
        // Opening is the whole check, the content is not read. The path serves as the message, so
        // that the log names the file that failed.
        VVERIFY2(file.open(VIODevice::ReadOnly), path.toUtf8().constData());
        file.close();
    }
    // Comes last because run resolves types through m_importer, which needs the import paths set
    // above.
    VVERIFY(run(u"importOwnModule.zel"_s));
}

// ---------------------------------------------------------------------------
// Bindings, properties and grouped scopes.

void scope_tests::orderedBindings()
{
    const auto root = run(u"orderedBindings.zel"_s);
    VVERIFY2(root, "root");
    // Two bindings on one property are both kept, and their order counts: the object is at index 0
    // and the interceptor at index 1.
    const auto pBindings = root->ownPropertyBindings(u"p"_s);
    VCOMPARE(pBindings.size(), 2);
    VCOMPARE(pBindings.at(0).bindingType(), VZelSA::BindingType::Object);
    VCOMPARE(pBindings.at(1).bindingType(), VZelSA::BindingType::Interceptor);

    // The list property has one object binding for each element, so the order Item, Text must show
    // as indices 0 and 1.
    const auto itemsBindings = root->ownPropertyBindings(u"items"_s);
    VCOMPARE(itemsBindings.size(), 2);
    VCOMPARE(itemsBindings.at(0).bindingType(), VZelSA::BindingType::Object);
    VCOMPARE(itemsBindings.at(1).bindingType(), VZelSA::BindingType::Object);
    const VZelJSScope::ConstPtr first = itemsBindings.at(0).objectType();
    const VZelJSScope::ConstPtr second = itemsBindings.at(1).objectType();
    VVERIFY(first && second);
    VCOMPARE(first->baseTypeName(), u"Item"_s);
    VCOMPARE(second->baseTypeName(), u"Text"_s);
}

// The tag of each row is also the name of the property that the test looks up, so a row cannot be
// renamed without the document. The number is compared with the integer value of
// scriptValueType().
void scope_tests::scriptBindingValueType_data()
{
    VTest::addColumn<int>("expectedType");
    VTest::newRow("myInt") << 0;
    VTest::newRow("block") << 1;
    VTest::newRow("alsoABlock") << 1;
    VTest::newRow("lambda") << 1;
    VTest::newRow("namedFunction") << 1;
    VTest::newRow("arrow") << 1;
    VTest::newRow("myUndefined") << 2;
    // A pair of empty braces can be read as a block or as an object. These rows keep the two
    // readings apart: the block gives 1 like the other blocks, the object 0 like myInt.
    VTest::newRow("emptyBlock") << 1;
    VTest::newRow("emptyObject") << 0;
}

void scope_tests::scriptBindingValueType()
{
    VFETCH(int, expectedType);
    const auto root = run(u"scriptBindingValueType.zel"_s);
    VVERIFY2(root, "root");
    const auto bindings = root->ownPropertyBindings(VString::fromUtf8(VTest::currentDataTag()));
    // A property without a binding gives an empty list, so the size is checked before at(0) is
    // used.
    VCOMPARE(bindings.size(), 1);
    VCOMPARE(int(bindings.at(0).scriptValueType()), expectedType);
}

void scope_tests::signalCreationDifferences()
{
    // Errors are expected here: conflictingProperty brings its own change signal, and the document
    // also declares a signal of that name. The scope must still be built.
    const auto root = run(u"signalCreationDifferences.zel"_s, true);
    VVERIFY2(root, "root");
    VVERIFY(root->hasOwnProperty(u"myProperty"_s));
    VVERIFY(root->hasOwnProperty(u"conflictingProperty"_s));
    VCOMPARE(root->ownMethods(u"mySignal"_s).size(), 1);
    const auto methods = root->ownMethods(u"conflictingPropertyChanged"_s);
    // Both signals stay in the scope, the implicit one and the written one; neither replaces the
    // other.
    VCOMPARE(methods.size(), 2);
    VCOMPARE(methods.at(0).methodType(), VZelJSMetaMethodType::Signal);
    VCOMPARE(methods.at(1).methodType(), VZelJSMetaMethodType::Signal);
    // No order is assumed between the two. Whichever is not the implicit change signal is the
    // written one, and its parameters a and c confirm it.
    const VZelJSMetaMethod &explicitSignal =
        methods.at(0).isImplicitChangeSignal() ? methods.at(1) : methods.at(0);
    VCOMPARE(explicitSignal.parameterNames(), (VStringList{u"a"_s, u"c"_s}));
}

void scope_tests::shadowing()
{
    const auto root = run(u"shadowing.zel"_s);
    VVERIFY2(root, "root");
    VVERIFY(root->baseType());
    // Base types are included here, so a name declared again must show the nearer declaration:
    // property_shadowed has to be an int.
    const auto properties = root->properties();
    VVERIFY(properties.contains(u"property_not_shadowed"_s));
    VVERIFY(properties.contains(u"property_shadowed"_s));
    VCOMPARE(properties.value(u"property_not_shadowed"_s).typeName(), u"VString"_s);
    VCOMPARE(properties.value(u"property_shadowed"_s).typeName(), u"int"_s);
    const auto methods = root->methods();
    // The container can hold several methods under one name, so the count matters: 2 would mean
    // that the hidden method is listed beside the one that hides it.
    VCOMPARE(methods.count(u"method_not_shadowed"_s), 1);
    VCOMPARE(methods.count(u"method_shadowed"_s), 1);
    VCOMPARE(methods.value(u"method_not_shadowed"_s).parameterNames().size(), 1);
    // The parameter count tells which of the two declarations was kept: the one without
    // parameters.
    VCOMPARE(methods.value(u"method_shadowed"_s).parameterNames().size(), 0);
}

void scope_tests::requiredAlias()
{
    const auto root = run(u"requiredAlias.zel"_s);
    VVERIFY2(root, "root");
    // The question is put to the aliases themselves, so a requirement has to be seen through the
    // alias, whether its target lies in the same scope or in an inner one.
    VVERIFY(root->isPropertyRequired(u"sameScopeAlias"_s));
    VVERIFY(root->isPropertyRequired(u"innerScopeAlias"_s));
}

void scope_tests::componentWrappedObjects()
{
    const auto root = run(u"componentWrappedObjects.zel"_s);
    VVERIFY2(root, "root");
    // Recognises a child by a property declared on it and then compares the wrapping flag. A null
    // scope gives false, so a missing child fails the check instead of being dereferenced.
    const auto good = [](const VZelJSScope::ConstPtr &scope, const VString &name, bool wrapped) {
        return scope && scope->hasOwnProperty(name) &&
               scope->isWrappedInImplicitComponent() == wrapped;
    };
    const VZelJSScope::ConstPtr rootScope = root;
    // Six children are expected, of which indices 0 to 4 are examined below.
    VCOMPARE(rootScope->childScopes().size(), 6);
    VVERIFY(good(childAt(rootScope, 0), u"nonWrapped1"_s, false));
    VVERIFY(good(childAt(rootScope, 1), u"nonWrapped2"_s, false));
    VVERIFY(good(childAt(rootScope, 2), u"nonWrapped3"_s, false));
    VVERIFY(good(childAt(rootScope, 3), u"wrapped"_s, true));
    // Index 4 is the fifth child of the root. The scopes called second and third below are
    // children of this one, at indices 1 and 2.
    const VZelJSScope::ConstPtr fourth = childAt(rootScope, 4);
    VVERIFY(fourth);
    VCOMPARE(fourth->childScopes().size(), 3);
    VVERIFY(good(childAt(fourth, 0), u"wrapped"_s, true));
    // The size of 3 checked above makes indices 1 and 2 valid, which is why second and third are
    // used without a null check.
    const VZelJSScope::ConstPtr second = childAt(fourth, 1);
    VCOMPARE(second->childScopes().size(), 1);
    VVERIFY(good(childAt(second, 0), u"wrapped2"_s, true));
    const VZelJSScope::ConstPtr third = childAt(fourth, 2);
    VCOMPARE(third->childScopes().size(), 1);
    // In spite of its name, the object with wrapped3 must not be marked as wrapped.
    VVERIFY(good(childAt(third, 0), u"wrapped3"_s, false));
}

void scope_tests::labsZelModelsSanity()
{
    const auto root = run(u"labsZelModelsSanity.zel"_s);
    VVERIFY2(root, "root");
    VCOMPARE(root->childScopes().size(), 1);
    const VZelJSScope::ConstPtr child = root->childScopes().at(0);
    // Unlike hasOwnProperty, hasProperty also searches the base types, so the three properties may
    // be declared further up.
    VVERIFY(child->hasProperty(u"progress"_s));
    VVERIFY(child->hasProperty(u"status"_s));
    VVERIFY(child->hasProperty(u"url"_s));
}

void scope_tests::unknownCppBase()
{
    // Asks only that a document with an unknown base still yields a scope. With expectErrors set,
    // the logged problems do not turn the result into null.
    const auto root = run(u"unknownCppBaseAssigningToVar.zel"_s, true);
    VVERIFY2(root, "root");
}

void scope_tests::groupedProperties()
{
    const auto root = run(u"groupProperties.zel"_s);
    VVERIFY2(root, "root");
    VVERIFY(root->hasProperty(u"anchors"_s));
    // propertyBindings covers base types as well as the object itself. The two groups stay
    // separate entries: index 0 holds left and leftMargin, index 1 holds top.
    const auto anchorBindings = root->propertyBindings(u"anchors"_s);
    VVERIFY(!anchorBindings.isEmpty());
    VCOMPARE(anchorBindings.size(), 2);

    // The check macros return without a value, so the lambda has to return void and hands its
    // result over through out. On a failure out is not written, hence the currentTestFailed()
    // check after each call.
    const auto bindingsOf = [&](vsizetype i, VMultiMap<VString, VZelJSMetaPropertyBinding> *out) {
        VCOMPARE(anchorBindings.at(i).bindingType(), VZelSA::BindingType::GroupProperty);
        const VZelJSScope::ConstPtr anchorScope = anchorBindings.at(i).groupType();
        VVERIFY2(anchorScope, "anchorScope");
        *out = anchorScope->ownPropertyBindings();
    };
    VMultiMap<VString, VZelJSMetaPropertyBinding> bindings;
    bindingsOf(0, &bindings);
    if (VTest::currentTestFailed())
        return;
    VCOMPARE(bindings.size(), 2);
    // leftMargin is a plain number and is kept as a literal, while left has to be evaluated and
    // counts as a script.
    VCOMPARE(bindings.value(u"left"_s).bindingType(), VZelSA::BindingType::Script);
    VCOMPARE(bindings.value(u"leftMargin"_s).bindingType(), VZelSA::BindingType::NumberLiteral);

    bindingsOf(1, &bindings);
    if (VTest::currentTestFailed())
        return;
    // The second call assigned a whole new map, so nothing of left and leftMargin remains and top
    // is the single entry.
    VCOMPARE(bindings.size(), 1);
    VCOMPARE(bindings.value(u"top"_s).bindingType(), VZelSA::BindingType::Script);
}

void scope_tests::groupedPropertiesConsistency()
{
    // Declared outside the block because create() passes ownership to the caller: the object is
    // still read after the component and the engine have been destroyed.
    std::unique_ptr<VObject> root;
    {
        VZelEngine engine;
        VZelComponent component(&engine);
        component.loadUrl(testFileUrl(u"groupPropertiesConsistency.zel"_s));
        VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
        root.reset(component.create());
        VVERIFY2(root, component.errorString().toUtf8().constData());
    }
    const VFont font = root->property("font").value<VFont>();
    // The run-time half: the created object must end up with a pixel size of 22. The static view
    // of the same document follows.
    VCOMPARE(font.pixelSize(), 22);

    const auto scope = run(u"groupPropertiesConsistency.zel"_s);
    VVERIFY2(scope, "root");
    const auto fontBindings = scope->propertyBindings(u"font"_s);
    // Both ways of setting font are kept, the group at index 0 and the script on the whole
    // property at index 1, although they concern the same property.
    VCOMPARE(fontBindings.size(), 2);
    VCOMPARE(fontBindings.at(0).bindingType(), VZelSA::BindingType::GroupProperty);
    VCOMPARE(fontBindings.at(1).bindingType(), VZelSA::BindingType::Script);
}

void scope_tests::groupedPropertySyntax()
{
    const auto root = run(u"groupPropertySyntax.zel"_s);
    VVERIFY2(root, "root");
    const auto fontBindings = root->propertyBindings(u"font"_s);
    // One group binding carries both pixelSize and bold; they are not spread over two entries as
    // the anchors are in groupedProperties.
    VCOMPARE(fontBindings.size(), 1);
    VCOMPARE(fontBindings.at(0).bindingType(), VZelSA::BindingType::GroupProperty);
    const VZelJSScope::ConstPtr fontScope = fontBindings.at(0).groupType();
    VVERIFY2(fontScope, "fontScope");
    // A font is a value type, so its group scope has value semantics, whereas the Keys scopes in
    // attachedProperties must have reference semantics.
    VCOMPARE(fontScope->accessSemantics(), VZelJSScope::AccessSemantics::Value);
    const auto bindings = fontScope->ownPropertyBindings();
    VCOMPARE(bindings.size(), 2);
    VCOMPARE(bindings.value(u"pixelSize"_s).bindingType(), VZelSA::BindingType::NumberLiteral);
    VCOMPARE(bindings.value(u"bold"_s).bindingType(), VZelSA::BindingType::BoolLiteral);
}

void scope_tests::attachedProperties()
{
    const auto root = run(u"attachedProperties.zel"_s);
    VVERIFY2(root, "root");
    // The bindings of an attached type are stored under the name of the type, here Keys, as if it
    // were a property.
    const auto keysBindings = root->propertyBindings(u"Keys"_s);
    VVERIFY(!keysBindings.isEmpty());
    VCOMPARE(keysBindings.size(), 2);

    // Hands its result over through out for the same reason as in groupedProperties. The scope
    // comes from attachedType() here, not from groupType().
    const auto bindingsOf = [&](vsizetype i, VMultiMap<VString, VZelJSMetaPropertyBinding> *out) {
        VCOMPARE(keysBindings.at(i).bindingType(), VZelSA::BindingType::AttachedProperty);
        const VZelJSScope::ConstPtr keysScope = keysBindings.at(i).attachedType();
        VVERIFY2(keysScope, "keysScope");
        VCOMPARE(keysScope->accessSemantics(), VZelJSScope::AccessSemantics::Reference);
        *out = keysScope->ownPropertyBindings();
    };
    VMultiMap<VString, VZelJSMetaPropertyBinding> bindings;
    bindingsOf(0, &bindings);
    if (VTest::currentTestFailed())
        return;
    VCOMPARE(bindings.size(), 2);
    VCOMPARE(bindings.value(u"enabled"_s).bindingType(), VZelSA::BindingType::BoolLiteral);
    VCOMPARE(bindings.value(u"forwardTo"_s).bindingType(), VZelSA::BindingType::Script);

    bindingsOf(1, &bindings);
    if (VTest::currentTestFailed())
        return;
    // Index 1 is a separate use of Keys that holds priority alone; enabled and forwardTo belong to
    // index 0.
    VCOMPARE(bindings.size(), 1);
    VCOMPARE(bindings.value(u"priority"_s).bindingType(), VZelSA::BindingType::Script);
}

void scope_tests::attachedSignalHandler()
{
    const auto root = run(u"attachedSignalHandler.zel"_s);
    VVERIFY2(root, "root");
    // Searches the direct children only and gives the first match, or null. Function and block
    // scopes are found through baseTypeName as well, which is how changeHandler and block are
    // reached.
    const auto findChild = [](const VZelJSScope::ConstPtr &scope, const VString &baseTypeName) {
        for (const auto &child : scope->childScopes()) {
            if (child->baseTypeName() == baseTypeName)
                return VZelJSScope::ConstPtr(child);
        }
        return VZelJSScope::ConstPtr();
    };
    const VZelJSScope::ConstPtr handler = findChild(root, u"changeHandler"_s);
    VVERIFY(handler);
    // The body of the handler is a scope of its own below the function scope, so the search goes
    // down two levels.
    const VZelJSScope::ConstPtr block = findChild(handler, u"block"_s);
    VVERIFY(block);
    // The identifier has to be known in the block itself, not just in the handler around it.
    VVERIFY(block->jsIdentifier(u"event"_s).has_value());
}

void scope_tests::emptyBlockBinding()
{
    const auto root = run(u"emptyBlockBinding.zel"_s);
    VVERIFY2(root, "root");
    // A script with nothing in it still counts as a binding on its property.
    VVERIFY(root->hasOwnPropertyBindings(u"x"_s));
    VVERIFY(root->hasOwnPropertyBindings(u"y"_s));
}

void scope_tests::resolvedNonUniqueScopes()
{
    const auto root = run(u"resolvedNonUniqueScope.zel"_s);
    VVERIFY2(root, "root");
    // A missing name gives a default-constructed binding, which isValid() reports before the kinds
    // are compared. The caller has to ask currentTestFailed() after each call, as a failure leaves
    // only this lambda.
    const auto checkHandler = [](const VMultiMap<VString, VZelJSMetaPropertyBinding> &bindings,
                                 const VString &name) {
        const VZelJSMetaPropertyBinding binding = bindings.value(name);
        VVERIFY(binding.isValid());
        VCOMPARE(binding.bindingType(), VZelSA::BindingType::Script);
        VCOMPARE(binding.scriptKind(), VZelSA::ScriptBindingKind::SignalHandler);
    };

    const auto componentBindings = root->propertyBindings(u"Component"_s);
    VCOMPARE(componentBindings.size(), 1);
    VCOMPARE(componentBindings.at(0).bindingType(), VZelSA::BindingType::AttachedProperty);
    const VZelJSScope::ConstPtr attached = componentBindings.at(0).attachedType();
    VVERIFY(attached);
    const auto attachedBindings = attached->ownPropertyBindings();
    // Handlers are listed under the name as written, with its "on", not under the name of the
    // signal.
    VCOMPARE(attachedBindings.size(), 2);
    checkHandler(attachedBindings, u"onCompleted"_s);
    if (VTest::currentTestFailed())
        return;
    checkHandler(attachedBindings, u"onDestruction"_s);
    if (VTest::currentTestFailed())
        return;

    // The same handler kind must be recognised inside a grouped property, where the scope comes
    // from groupType() instead of attachedType().
    const auto pBindings = root->propertyBindings(u"p"_s);
    VCOMPARE(pBindings.size(), 1);
    VCOMPARE(pBindings.at(0).bindingType(), VZelSA::BindingType::GroupProperty);
    const VZelJSScope::ConstPtr group = pBindings.at(0).groupType();
    VVERIFY(group);
    const auto groupBindings = group->ownPropertyBindings();
    VCOMPARE(groupBindings.size(), 1);
    checkHandler(groupBindings, u"onXChanged"_s);
}

// ---------------------------------------------------------------------------
// Types, extensions, modules and type resolution.

void scope_tests::allTypesAvailable()
{
    // An importer of its own, with the library's import path alone, so that neither the data
    // folder nor the imports of other tests affect the result.
    VZelJSImporter importer({VLibraryInfo::path(VLibraryInfo::ZelImportsPath)}, nullptr, 0);
    const VZelJS::ContextualTypes types = importer.importModule(u"VyrZel"_s);
    VCOMPARE(types.context(), VZelJS::ContextualTypes::ZEL);
    // The prefix $internal$. asks for a type by its native class name, while VyrObject is the name
    // documents use. Both have to be present.
    VVERIFY(types.hasType(u"$internal$.VObject"_s));
    VVERIFY(types.hasType(u"VyrObject"_s));
    const VZelJSScope::ConstPtr internal = types.type(u"$internal$.VObject"_s).scope;
    const VZelJSScope::ConstPtr exported = types.type(u"VyrObject"_s).scope;
    // Checked before the comparison because two null scopes would compare equal as well. What is
    // compared is the identity of the scopes, not their content.
    VVERIFY(internal);
    VCOMPARE(internal, exported);
}

void scope_tests::descriptiveNameOfNull()
{
    VZelJSRegisterContentPool pool;
    // A default-constructed content has no type, and its name must say so instead of failing.
    VZelJSRegisterContent nullContent;
    VCOMPARE(nullContent.descriptiveName(), u"(invalid type)"_s);

    VZelJSScope::Ptr stored = VZelJSScope::create();
    stored->setInternalName(u"bar"_s);
    // The property gets the name of a type but no type object, so the description has to make do
    // with the text baz.
    VZelJSMetaProperty property;
    property.setPropertyName(u"foo"_s);
    property.setTypeName(u"baz"_s);
    // The last argument, an empty content, stands where the owner of the property would be, and so
    // the description begins with "(invalid type)".
    VZelJSRegisterContent content = pool.createProperty(
        property, -1, -1, VZelJSRegisterContent::ContentKind(8), VZelJSRegisterContent());
    content = pool.storedIn(content, stored);
    // The parts in turn: "(invalid type)" for the empty owner, "::foo" for the property, "with
    // type baz" for its type name, and "(stored as bar)" for the internal name of the stored
    // scope.
    VCOMPARE(content.descriptiveName(), u"(invalid type)::foo with type baz (stored as bar)"_s);
}

void scope_tests::extensions()
{
    const auto root = run(u"extensions.zel"_s);
    VVERIFY2(root, "root");
    VVERIFY(root->isFullyResolved());
    const auto children = root->childScopes();
    VCOMPARE(children.size(), 5);
    // The names follow the order of the children, as the loop pairs them by index. The checks
    // below address the same objects by position, 0 to 4.
    const VStringList names{u"Extended"_s, u"ExtendedIndirect"_s, u"ExtendedTwice"_s,
                            u"NamespaceExtended"_s, u"NonNamespaceExtended"_s};
    for (vsizetype i = 0; i < names.size(); ++i) {
        VCOMPARE(children.at(i)->baseTypeName(), names.at(i));
        VVERIFY(children.at(i)->isFullyResolved());
    }
    // The type of count shows which declaration is found: double for ExtendedIndirect, int for
    // Extended and ExtendedTwice.
    VCOMPARE(children.at(0)->property(u"count"_s).typeName(), u"int"_s);
    VCOMPARE(children.at(1)->property(u"count"_s).typeName(), u"double"_s);
    VCOMPARE(children.at(2)->property(u"count"_s).typeName(), u"int"_s);
    VCOMPARE(children.at(2)->property(u"str"_s).typeName(), u"VString"_s);

    // An extension used as a namespace lends its enumerations and nothing else: count, p and
    // someMethod must stay out of sight, while ExtensionEnum and its key are found.
    const VZelJSScope::ConstPtr namespaceExtended = children.at(3);
    VVERIFY(!namespaceExtended->hasProperty(u"count"_s));
    VVERIFY(!namespaceExtended->property(u"count"_s).isValid());
    VVERIFY(!namespaceExtended->hasProperty(u"p"_s));
    VVERIFY(!namespaceExtended->property(u"p"_s).isValid());
    VVERIFY(!namespaceExtended->hasMethod(u"someMethod"_s));
    VVERIFY(namespaceExtended->hasEnumeration(u"ExtensionEnum"_s));
    VVERIFY(namespaceExtended->hasEnumerationKey(u"Value1"_s));
    VVERIFY(namespaceExtended->enumeration(u"ExtensionEnum"_s).isValid());
    VCOMPARE(namespaceExtended->defaultPropertyName(), u"objectName"_s);
    // The name p is still reported as the parent property, although p was not found as a property
    // above.
    VCOMPARE(namespaceExtended->parentPropertyName(), u"p"_s);
    VVERIFY(!namespaceExtended->hasInterface(u"VZelParserStatus"_s));
    VCOMPARE(namespaceExtended->attachedTypeName(), VString());
    VVERIFY(!namespaceExtended->attachedType());
    // The mark belongs to the type that declares the extension. The document's object merely
    // derives from that type, so the answer is false here and true on its base type.
    VVERIFY(!namespaceExtended->extensionIsNamespace());
    VVERIFY(namespaceExtended->baseType());
    VVERIFY(namespaceExtended->baseType()->extensionIsNamespace());

    // The counterpart with an ordinary extension: the same names are asked for, and now the
    // properties and the method must be found beside the enumeration.
    const VZelJSScope::ConstPtr objectExtended = children.at(4);
    VVERIFY(objectExtended->hasProperty(u"count"_s));
    VVERIFY(objectExtended->property(u"count"_s).isValid());
    VVERIFY(objectExtended->hasProperty(u"p"_s));
    VVERIFY(objectExtended->property(u"p"_s).isValid());
    VVERIFY(objectExtended->hasMethod(u"someMethod"_s));
    VVERIFY(objectExtended->hasEnumeration(u"ExtensionEnum"_s));
    VVERIFY(objectExtended->hasEnumerationKey(u"Value1"_s));
    VVERIFY(objectExtended->enumeration(u"ExtensionEnum"_s).isValid());
    VCOMPARE(objectExtended->defaultPropertyName(), u"objectName"_s);
    VCOMPARE(objectExtended->parentPropertyName(), u"p"_s);
    VVERIFY(!objectExtended->hasInterface(u"VZelParserStatus"_s));
    VCOMPARE(objectExtended->attachedTypeName(), VString());
    VVERIFY(!objectExtended->attachedType());

    // Finding count is not enough; it must be reported as coming from the extension. The owner is
    // neither the object nor its base type but the extension type of that base.
    const VZelJSScope::Owner owner = VZelJSScope::ownerOfProperty(objectExtended, u"count"_s);
    VVERIFY2(owner.scope, "owner");
    VCOMPARE(owner.kind, VZelJSScope::ExtensionType);
    VCOMPARE(owner.scope, objectExtended->baseType()->extensionType().scope);
}

void scope_tests::hasOwnEnumerationKeys()
{
    const auto root = run(u"extensions.zel"_s);
    VVERIFY2(root, "root");
    const VZelJSScope::ConstPtr extendedDerived = childAt(root, 0);
    VVERIFY2(extendedDerived, "extendedDerived");
    // "Own" means the scope itself: keys inherited from the base type Extended do not count for
    // the object that derives from it.
    VVERIFY(!extendedDerived->hasOwnEnumerationKey(u"ThisIsTheEnumFromExtended"_s));
    VVERIFY(!extendedDerived->hasOwnEnumerationKey(u"ThisIsTheFlagFromExtended"_s));
    const VZelJSScope::ConstPtr extended = extendedDerived->baseType();
    VVERIFY2(extended, "extended");
    VVERIFY(extended->hasOwnEnumerationKey(u"ThisIsTheEnumFromExtended"_s));
    VVERIFY(extended->hasOwnEnumerationKey(u"ThisIsTheFlagFromExtended"_s));
    // Keys that reach a type through its extension are not its own either, even on the type that
    // declares the extension.
    VVERIFY(!extended->hasOwnEnumerationKey(u"ThisIsTheEnumFromExtension"_s));
    VVERIFY(!extended->hasOwnEnumerationKey(u"ThisIsTheFlagFromExtension"_s));
}

void scope_tests::ownModuleName()
{
    // The value that run sets on the target scope.
    const VString moduleName = u"HelloModule"_s;
    const auto root = run(u"ownModuleName.zel"_s);
    VVERIFY2(root, "root");
    VCOMPARE(root->moduleName(), moduleName);
    VCOMPARE(root->ownModuleName(), moduleName);
    VCOMPARE(root->childScopes().size(), 2);

    const VZelJSScope::ConstPtr child = childAt(root, 0);
    VVERIFY2(child, "child");
    // This child has no module name of its own. moduleName() still answers, because it falls back
    // on the enclosing scopes.
    VCOMPARE(child->ownModuleName(), VString());
    VCOMPARE(child->moduleName(), moduleName);

    const VZelJSScope::ConstPtr ic = childAt(root, 1);
    VVERIFY2(ic, "ic");
    // Child 1 carries the module name itself, unlike child 0. Its own child below again has none
    // and gets the name from outside.
    VCOMPARE(ic->ownModuleName(), moduleName);
    VCOMPARE(ic->moduleName(), moduleName);

    const VZelJSScope::ConstPtr icChild = childAt(ic, 0);
    VVERIFY2(icChild, "icChild");
    VCOMPARE(icChild->ownModuleName(), VString());
    VCOMPARE(icChild->moduleName(), moduleName);
}

namespace {

// The pass set-up of the type-resolution tests: nothing is visited; the pass
// only answers type look-ups.
struct PassSetup
{
    // The importer is first created with the path data. The constructor's body then replaces that
    // with the library's import path, which is the one in force when the tests make their
    // look-ups.
    explicit PassSetup(const VString &implicitImportDirectory)
        : importer({u"data"_s}, nullptr, 1), resolver(&importer),
          visitor(VZelJSScope::create(), &importer, &logger, implicitImportDirectory, VStringList())
    {
        importer.setImportPaths({VLibraryInfo::path(VLibraryInfo::ZelImportsPath)});
        manager.reset(VZelSA::PassManagerPrivate::createPassManager(&visitor, &resolver));
        pass = std::make_unique<TestPass>(manager.get());
    }

    // The order of the members is the order of construction: the resolver and the visitor take the
    // addresses of the importer and the logger, the manager those of the visitor and the resolver,
    // and the pass that of the manager. Destruction runs the other way, so nothing outlives what
    // it points to.
    VZelJSImporter importer;
    VZelJSLogger logger;
    VZelJSTypeResolver resolver;
    VZelJSImportVisitor visitor;
    std::unique_ptr<VZelSA::PassManager> manager;
    std::unique_ptr<TestPass> pass;
};

} // namespace

void scope_tests::attachedTypeResolution_data()
{
    VTest::addColumn<bool>("creatable");
    VTest::addColumn<VString>("moduleName");
    VTest::addColumn<VString>("typeName");
    VTest::addColumn<VString>("attachedTypeName");
    VTest::addColumn<VString>("propertyOnSelf");
    VTest::addColumn<VString>("propertyOnAttached");

    // The empty last column leaves out the check of a property on the attached type. What remains
    // is that orientation belongs to ListView and not to its attached type.
    VTest::newRow("ListView") << true << u"VyrBrisk"_s << u"ListView"_s
                              << u"VBriskListViewAttached"_s << u"orientation"_s << VString();
    // Both columns name priority because both types have it. The expected failures in the test are
    // bound to the tag Keys, so the tag must stay as it is.
    VTest::newRow("Keys") << false << u"VyrBrisk"_s << u"Keys"_s << u"VBriskKeysAttached"_s
                          << u"priority"_s << u"priority"_s;
}

void scope_tests::attachedTypeResolution()
{
    VFETCH(bool, creatable);
    VFETCH(VString, moduleName);
    VFETCH(VString, typeName);
    VFETCH(VString, attachedTypeName);
    VFETCH(VString, propertyOnSelf);
    VFETCH(VString, propertyOnAttached);
    (void)creatable;

    VZelJSLogger logger;
    // The path is relative, so the file is found only when the test runs in the folder above data.
    // Otherwise the row is skipped, not failed.
    VFile zelFile(u"data/attachedTypeResolution.zel"_s);
    if (!zelFile.open(VIODevice::ReadOnly | VIODevice::Text))
        VSKIP("Unable to open zel file");
    logger.setCode(VString::fromUtf8(zelFile.readAll()));
    logger.setFilePath(
        VString::fromStdString(std::filesystem::path(zelFile.fileName().toStdString()).string()));

    // Of the document, just its path goes in, to derive the implicit import directory. The visitor
    // inside works with a logger of its own.
    PassSetup setup(VZelJSImportVisitor::implicitImportDirectory(logger.filePath(), nullptr));
    const VZelSA::Element type = setup.pass->resolveType(moduleName, typeName);
    VVERIFY(type);
    const VZelSA::Element attached = setup.pass->resolveAttached(moduleName, typeName);
    VVERIFY(attached);
    VCOMPARE(attached.name(), attachedTypeName);

    if (!propertyOnAttached.isEmpty()) {
        // Keys declares priority itself, beside its attached type.
        VEXPECT_FAIL("Keys", "Keys and VBriskKeysAttached have the same properties", Continue);
        // The expected failure applies to this one check, and only in the row Keys; if the check
        // passed there, that would itself be reported as a failure. Continue lets the next check
        // run, which must hold in that row too.
        VVERIFY(!type.hasProperty(propertyOnAttached));
        VVERIFY(attached.hasProperty(propertyOnAttached));
    }
    if (!propertyOnSelf.isEmpty()) {
        // The same pattern the other way round: the property must be on the type and, except for
        // Keys, missing from its attached type.
        VEXPECT_FAIL("Keys", "Keys and VBriskKeysAttached have the same properties", Continue);
        VVERIFY(!attached.hasProperty(propertyOnSelf));
        VVERIFY(type.hasProperty(propertyOnSelf));
    }
}

void scope_tests::builtinTypeResolution_data()
{
    VTest::addColumn<bool>("valid");
    VTest::addColumn<VString>("typeName");

    // The tag is only a label here; the name looked up is Vyr.
    VTest::newRow("global_VyrObject") << true << u"Vyr"_s;
    VTest::newRow("function") << true << u"function"_s;
    VTest::newRow("Array") << true << u"Array"_s;
    // The one row where the look-up must find nothing.
    VTest::newRow("invalid") << false << u"foobar"_s;
    VTest::newRow("Number") << true << u"Number"_s;
    VTest::newRow("bool") << true << u"bool"_s;
    VTest::newRow("VString") << true << u"VString"_s;
}

void scope_tests::builtinTypeResolution()
{
    VFETCH(bool, valid);
    VFETCH(VString, typeName);

    // No document is involved, so the import directory is derived from an empty path.
    PassSetup setup(VZelJSImportVisitor::implicitImportDirectory(VString(), nullptr));
    // One comparison serves both cases: foobar expects null to be true, the other names expect it
    // to be false.
    VCOMPARE(setup.pass->resolveBuiltinType(typeName).isNull(), !valid);
}

namespace {

// The own compile of modulePrefixes and javaScriptBuiltinFlag: the document
// compiled, then its scopes built with the test's importer. `resolver` stays
// null when the compile failed (the failure is recorded).
struct OwnCompile
{
    explicit OwnCompile(const VString &path) : path(path), document(path, path, false) {}

    // The visitor and the resolver come last because they are given pointers into the members
    // above, and so they are destroyed first. For the same reason compileOwn fills the struct in
    // place instead of returning one.
    VString path;
    VZelJSLogger logger;
    VZelJSScope::Ptr target = VZelJSScope::create();
    ZelIR::Document document;
    std::unique_ptr<VZelJSImportVisitor> visitor;
    std::unique_ptr<VZelJSTypeResolver> resolver;
};

// Goes the same way as run, but logged warnings do not fail the test, the target gets no module
// name, and the resolver is kept so that the caller can query it.
void compileOwn(OwnCompile &c, VZelJSImporter *importer, const VString &dataDirectory)
{
    c.logger.setFilePath(c.path);
    c.logger.setCode(loadFile(c.path));
    VZelJSCompileError error;
    VVERIFY2(vCompileZelFile(c.document, c.path, noop, nullptr, &error),
             error.message.toUtf8().constData());
    if (!error.message.isEmpty())
        return;
    c.visitor = std::make_unique<VZelJSImportVisitor>(c.target, importer, &c.logger, dataDirectory,
                                                      VStringList());
    // Made only after the compile has gone through, so a resolver that is not null tells the
    // caller that the results can be read.
    c.resolver = std::make_unique<VZelJSTypeResolver>(importer);
    c.resolver->init(c.visitor.get(), c.document.program);
}

} // namespace

void scope_tests::modulePrefixes()
{
    OwnCompile compiled(testFile(u"modulePrefixes.zel"_s));
    compileOwn(compiled, &m_importer, m_dataDirectory);
    if (!compiled.resolver)
        return;

    // Only the presence of the three qualifiers is checked; their order and any further ones do
    // not matter.
    const VStringList qualifiers = compiled.resolver->seenModuleQualifiers();
    VVERIFY(qualifiers.contains(u"ZEL"_s));
    VVERIFY(qualifiers.contains(u"CD"_s));
    VVERIFY(qualifiers.contains(u"VB"_s));
}

void scope_tests::javaScriptBuiltinFlag()
{
    OwnCompile compiled(testFile(u"ComponentType.zel"_s));
    compileOwn(compiled, &m_importer, m_dataDirectory);
    if (!compiled.resolver)
        return;
    const VZelJSTypeResolver &typeResolver = *compiled.resolver;

    const VZelJSScope::ConstPtr globalObject = typeResolver.jsGlobalObject();
    VVERIFY(globalObject);
    // Math is reached as a property of the global object, and it is its type that must carry the
    // flag.
    const VZelJSMetaProperty math = globalObject->property(u"Math"_s);
    VVERIFY(math.isValid());
    VVERIFY(math.type());
    VVERIFY(math.type()->isJavaScriptBuiltin());
    const VZelJSScope::ConstPtr componentType = typeResolver.typeForName(u"ComponentType"_s);
    VVERIFY(componentType);
    // The other side of the flag: neither a component from a document nor the type of var may
    // count as a JavaScript builtin.
    VVERIFY(!componentType->isJavaScriptBuiltin());
    VVERIFY(typeResolver.varType());
    VVERIFY(!typeResolver.varType()->isJavaScriptBuiltin());
}

// ---------------------------------------------------------------------------
// Source locations, function indices and compiled units.

void scope_tests::scriptIndices()
{
    {
        // The document must first load and run in a real engine, so that the indices compared
        // below come from a valid document. The block destroys the object, the component and the
        // engine, in that order, before the static part starts.
        VZelEngine engine;
        VZelComponent component(&engine);
        component.loadUrl(testFileUrl(u"functionAndBindingIndices.zel"_s));
        VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
        std::unique_ptr<VObject> root(component.create());
        VVERIFY2(root, component.errorString().toUtf8().constData());
    }

    const VString path = testFile(u"functionAndBindingIndices.zel"_s);
    ZelIR::Document document(path, path, false);
    const auto root = run(path, &document, false);
    VVERIFY2(root, "root");
    VVERIFY(document.javaScriptCompilationUnit.unitData());

    using Identifiers = VList<FunctionOrExpressionIdentifier>;
    // A relative index counts within one object, an absolute one within the whole compiled unit.
    // Each kind is gathered twice, from the scopes and from the compiled document, and the two
    // lists must agree.
    Identifiers orderedJSScopeExpressionsRelative;
    Identifiers orderedJSScopeExpressionsAbsolute;
    Identifiers orderedZelIrExpressionsRelative;
    Identifiers orderedZelIrExpressionsAbsolute;

    // A stack in place of recursion. The order of the visits does not matter, as the lists are
    // sorted before they are compared.
    VList<VZelJSScope::ConstPtr> pending{VZelJSScope::ConstPtr(root)};
    while (!pending.isEmpty()) {
        const VZelJSScope::ConstPtr scope = pending.takeLast();
        // The children are added before the scope's kind is tested, so that objects nested below a
        // scope that is passed over are still reached.
        for (const auto &child : scope->childScopes())
            pending.append(child);
        if (!isObjectScope(*scope))
            continue;
        // Used in the failure messages only. Grouped and attached scopes are named by their
        // internal name.
        const VString scopeName = scope->scopeType() == VZelJSScope::ZELScope
                                      ? scope->baseTypeName()
                                      : scope->internalName();
        const auto &methods = scope->ownMethods();
        for (auto it = methods.cbegin(); it != methods.cend(); ++it) {
            const VZelJSMetaMethod &method = it.value();
            // A signal has no body to compile and therefore no function index.
            if (method.methodType() == VZelJSMetaMethodType::Signal)
                continue;
            const int index = method.jsFunctionIndex();
            VVERIFY2(index >= 0,
                     u"Method %1 from %2 has no index"_s.arg(method.methodName(), scopeName)
                         .toUtf8()
                         .constData());
            // The location is that of the surrounding object, not of the method, because the
            // compiled side below uses object.location too. With differing locations the two lists
            // would sort differently.
            orderedJSScopeExpressionsRelative.append(
                {method.methodName(), scope->sourceLocation(), index});
            // ownRuntimeFunctionIndex turns the index within the object into the one for the whole
            // unit.
            orderedJSScopeExpressionsAbsolute.append({method.methodName(), scope->sourceLocation(),
                                                      scope->ownRuntimeFunctionIndex(index)});
        }
        for (const VZelJSMetaPropertyBinding &binding : scope->ownPropertyBindingsInSourceOrder()) {
            if (binding.bindingType() != VZelSA::BindingType::Script)
                continue;
            const int index = binding.scriptIndex();
            VVERIFY2(index >= 0, u"Binding on property %1 from %2 has no index"_s
                                     .arg(binding.propertyName(), scopeName)
                                     .toUtf8()
                                     .constData());
            orderedJSScopeExpressionsRelative.append(
                {binding.propertyName(), scope->sourceLocation(), index});
            orderedJSScopeExpressionsAbsolute.append({binding.propertyName(),
                                                      scope->sourceLocation(),
                                                      scope->ownRuntimeFunctionIndex(index)});
        }
    }

    for (const ZelIR::Object &object : document.objects) {
        // Maps an index within the object to the one for the unit: a function with index 2 has its
        // runtime index at position 2 of this span.
        const std::span<const int> runtimeFunctionIndices =
            document.runtimeFunctionIndicesOf(object);
        for (const ZelIR::Function &function : document.functionsOf(object)) {
            const VString name = document.stringAt(function.nameIndex);
            orderedZelIrExpressionsRelative.append({name, object.location, function.index});
            orderedZelIrExpressionsAbsolute.append(
                {name, object.location, runtimeFunctionIndices[size_t(function.index)]});
        }
        for (const ZelIR::Binding &binding : document.bindingsOf(object)) {
            // Only for a script binding is binding.value used as a function index; other types
            // have to be left out before it serves as a subscript below.
            if (binding.type != ZelIR::Binding::Type_Script)
                continue;
            const VString name = document.stringAt(binding.propertyNameIndex);
            orderedZelIrExpressionsRelative.append({name, object.location, binding.value});
            orderedZelIrExpressionsAbsolute.append(
                {name, object.location, runtimeFunctionIndices[size_t(binding.value)]});
        }
    }

    // The two sides are gathered in different orders. Sorting by location and name lines them up,
    // and the comparison then looks at name and index.
    std::sort(orderedJSScopeExpressionsRelative.begin(), orderedJSScopeExpressionsRelative.end());
    std::sort(orderedJSScopeExpressionsAbsolute.begin(), orderedJSScopeExpressionsAbsolute.end());
    std::sort(orderedZelIrExpressionsRelative.begin(), orderedZelIrExpressionsRelative.end());
    std::sort(orderedZelIrExpressionsAbsolute.begin(), orderedZelIrExpressionsAbsolute.end());

    VCOMPARE(orderedJSScopeExpressionsRelative, orderedZelIrExpressionsRelative);
    VCOMPARE(orderedJSScopeExpressionsAbsolute, orderedZelIrExpressionsAbsolute);
}

void scope_tests::compilationUnitsAreCompatible()
{
    const VString name = u"compilationUnitsCompatibility.zel"_s;
    // These pointers lead into the unit held by the component, so the engine and the component
    // stay alive to the end of the test, unlike in scriptIndices.
    VList<const VKiln::CompiledData::Function *> engineFunctions;
    VZelEngine engine;
    VZelComponent component(&engine);
    component.loadUrl(testFileUrl(name));
    VVERIFY2(component.isReady(), component.errorString().toUtf8().constData());
    std::unique_ptr<VObject> root(component.create());
    VVERIFY2(root, component.errorString().toUtf8().constData());
    // The compilation unit is reached through the component's private part.
    VZelComponentPrivate *cPriv = VZelComponentPrivate::get(&component);
    VVERIFY2(cPriv, "cPriv");
    VVERIFY2(cPriv->compilationUnit, "unit");
    VVERIFY(cPriv->compilationUnit->unitData());
    getRuntimeInfoFromCompilationUnit(cPriv->compilationUnit->unitData(), engineFunctions);
    if (VTest::currentTestFailed())
        return;

    const VString path = testFile(name);
    ZelIR::Document document(path, path, false);
    // Compiles the same document through the static path, with a document that outlives the call
    // because its unit is read next.
    VVERIFY(run(path, &document, false));
    VVERIFY(document.javaScriptCompilationUnit.unitData());
    VList<const VKiln::CompiledData::Function *> compilerFunctions;
    getRuntimeInfoFromCompilationUnit(document.javaScriptCompilationUnit.unitData(),
                                      compilerFunctions);
    if (VTest::currentTestFailed())
        return;

    // The sizes must agree first, as the loop uses one index for both lists.
    VCOMPARE(compilerFunctions.size(), engineFunctions.size());
    // Functions are matched by position. Equal name indices mean that both compilers numbered the
    // functions and their names alike.
    for (vsizetype i = 0; i < compilerFunctions.size(); ++i)
        VCOMPARE(vuint32(compilerFunctions.at(i)->nameIndex),
                 vuint32(engineFunctions.at(i)->nameIndex));
}

void scope_tests::methodAndSignalSourceLocation()
{
    const auto root = run(u"methodAndSignalSourceLocation.zel"_s);
    // A broken document fails here instead of crashing on a null root below.
    VVERIFY2(root, "root");
    const VZelJSScope::ConstPtr scope = root;

    // Holds what does not depend on the line endings; the offsets are kept in tables of their own.
    struct Expected
    {
        const char16_t *name;
        vuint32 length;
        vuint32 line;
        vuint32 column;
    };
    // Offsets counted in the document for one- and two-character line endings.
    static const vuint32 lfOffsets[] = {29, 51, 74, 102, 128, 160, 219, 235, 257};
    static const vuint32 crlfOffsets[] = {32, 55, 79, 108, 135, 168, 231, 248, 271};
    const auto methodsOf = [&](const VString &name) { return scope->methods(name); };
    VVERIFY(!methodsOf(u"f1"_s).isEmpty());
    // The first method serves as a probe for the line endings of the checked-out document.
    const vuint32 firstOffset = methodsOf(u"f1"_s).first().sourceLocation().offset;
    const bool oneCharacterEndings = firstOffset == 29;
    // Any offset other than 29 selects the second table, so a wrong offset does not slip through:
    // a value of 30 would fail against 32.
    const vuint32 *offsets = oneCharacterEndings ? lfOffsets : crlfOffsets;
    // f6 is the one entry whose length varies: it contains two line breaks, which makes 53 into
    // 55.
    const Expected expected[] = {
        {u"f1", 17, 4, 5},  {u"f2", 18, 5, 5},  {u"f3", 23, 6, 5},
        {u"f4", 21, 7, 5},  {u"f5", 27, 8, 5},  {u"f6", oneCharacterEndings ? 53u : 55u, 9, 5},
        {u"s1", 11, 13, 5}, {u"s2", 17, 14, 5}, {u"s3", 28, 15, 5},
    };
    // The entries and both offset tables share one order, f1 to f6 and then s1 to s3, so a new
    // entry has to go into all three at the same place.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const VList<VZelJSMetaMethod> methods = methodsOf(VString(expected[i].name));
        VVERIFY(!methods.isEmpty());
        const VZelJS::SourceLocation location = methods.first().sourceLocation();
        VCOMPARE(location.offset, offsets[i]);
        VCOMPARE(location.length, expected[i].length);
        VCOMPARE(location.startLine, expected[i].line);
        VCOMPARE(location.startColumn, expected[i].column);
    }
}

void scope_tests::isRoot()
{
    const auto root = run(u"isRoot.zel"_s);
    // A broken document fails here instead of crashing on a null root below.
    VVERIFY2(root, "root");
    VVERIFY(root->isFileRootComponent());
    VVERIFY(root->property(u"isRoot"_s).isValid());
    // Without this check the loop would pass without testing anything if the children were
    // missing.
    VCOMPARE(root->childScopes().size(), 2);
    for (const auto &child : root->childScopes()) {
        // Only the outermost object of the file is its root; objects nested in it must not be
        // marked.
        VVERIFY(!child->isFileRootComponent());
        VVERIFY(child->property(u"isNotRoot"_s).isValid());
    }
}

void scope_tests::idLocation()
{
    const auto root = run(u"idSourceLocation.zel"_s);
    // A broken document fails here instead of crashing on a null root below.
    VVERIFY2(root, "root");
    const VZelJS::SourceLocation location = root->idSourceLocation();
    // Checked first so that a document whose id was not recorded fails here, not on the numbers
    // below.
    VVERIFY(location.isValid());
    VCOMPARE(location.startLine, 7u);
    VCOMPARE(location.startColumn, 25u);
    // With a start at column 25 this covers columns 25 to 34.
    VCOMPARE(location.length, 10u);
}
