// Semantic scopes: the search order over bases and extensions, the member
// tables and their shadowing, bindings, JavaScript names, the scope tree, and
// deferred scope handles with their factories.

#include "vyr/core/vdir.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljsutils.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace Vyr::StringLiterals;

namespace {

using Ptr = VZelJSScope::Ptr;

// The base is linked by pointer as well as by name, and the pointer is shared. A change made to
// the base after this call is therefore seen through the derived scope. extensionsInSearchOrder
// relies on that when it sets the attached type name on a base that is already in use.
Ptr type(const char *name, const Ptr &base = nullptr)
{
    Ptr scope = VZelJSScope::create();
    scope->setInternalName(VString(name));
    if (base) {
        scope->setBaseTypeName(base->internalName());
        scope->setBaseType(VZelJSScope::ConstPtr(base));
    }
    return scope;
}

// Sets nothing but the name and type, so every other attribute of the property stays at its
// default. Tests that need a required property build the VZelJSMetaProperty themselves.
void addProperty(const Ptr &scope, const char *name, const char *typeName)
{
    VZelJSMetaProperty property;
    property.setPropertyName(VString(name));
    property.setTypeName(VString(typeName));
    scope->insertPropertyIdentifier(property);
}

// Links the extension to the scope by name and shared pointer. With isNamespace left false, the
// extension's properties come through to the extended scope. With true they are hidden, while
// enumerations still come through.
void extend(const Ptr &scope, const Ptr &extension, bool isNamespace = false)
{
    scope->setExtensionTypeName(extension->internalName());
    scope->setExtensionType(VZelJSScope::ConstPtr(extension));
    scope->setExtensionIsNamespace(isNamespace);
}

// Adds keys without values, which is enough for the lookups by enumeration name and by key that
// use it.
VZelJSMetaEnum enumeration(const char *name, const VStringList &keys)
{
    VZelJSMetaEnum e{VString(name)};
    for (const VString &key : keys)
        e.addKey(key);
    return e;
}

// The binding gets a default source location, so bindings made here can't be told apart by
// position. The order seen in bindingsOrder comes from the kind of binding and the order of the
// calls that add them.
VZelJSMetaPropertyBinding objectBinding(const char *property, const Ptr &object,
                                        VZelSA::BindingType kind = VZelSA::BindingType::Object)
{
    VZelJSMetaPropertyBinding binding{VZelJS::SourceLocation(), VString(property)};
    binding.setObject(VZelJSScope::ConstPtr(object), kind);
    return binding;
}

struct Document
{
    int fills = 0;
};

} // namespace

// The class has no fields and each slot builds its own scopes, so no slot depends on another
// having run first.
class TestVZelJSScope : public VObject
{
    V_OBJECT(TestVZelJSScope, VObject)

public:
    void extensionsInSearchOrder();
    void namespaceExtensions();
    void searchVisitsEachTypeOnce();
    void methodsShadowAndList();
    void requiredProperties();
    void bindingsOrder();
    void jsIdentifiersAndTree();
    void deferredScopeLoadsOnce();
    void deferredScopeOutlivesOwners();
    void deferredScopeFromThreads();

    V_META_BEGIN
    V_SLOT(extensionsInSearchOrder)
    V_SLOT(namespaceExtensions)
    V_SLOT(searchVisitsEachTypeOnce)
    V_SLOT(methodsShadowAndList)
    V_SLOT(requiredProperties)
    V_SLOT(bindingsOrder)
    V_SLOT(jsIdentifiersAndTree)
    V_SLOT(deferredScopeLoadsOnce)
    V_SLOT(deferredScopeOutlivesOwners)
    V_SLOT(deferredScopeFromThreads)
    V_META_END
};

// For the scope and each base: the extension's own members before the type's.
void TestVZelJSScope::extensionsInSearchOrder()
{
    const Ptr base = type("Base");
    // Properties of the same name get different types in competing scopes. The type name a lookup
    // returns then shows which scope answered.
    addProperty(base, "count", "double");
    addProperty(base, "str", "VByteArray");

    const Ptr extension = type("Extension");
    addProperty(extension, "count", "int");
    const Ptr extended = type("Extended", base);
    extend(extended, extension);

    // An extension counts with its own members only, not its base's.
    const Ptr indirectBase = type("IndirectBase");
    // IndirectExtension itself declares nothing and only its base has "count" as int. If the
    // search followed the bases of extensions, ExtendedIndirect would report int instead of the
    // double from Base.
    addProperty(indirectBase, "count", "int");
    const Ptr indirectExtension = type("IndirectExtension", indirectBase);
    const Ptr extendedIndirect = type("ExtendedIndirect", base);
    extend(extendedIndirect, indirectExtension);

    const Ptr extension2 = type("Extension2");
    addProperty(extension2, "str", "VString");
    const Ptr extendedTwice = type("ExtendedTwice", extended);
    addProperty(extendedTwice, "str", "VByteArray");
    // The full search order for ExtendedTwice is now Extension2, ExtendedTwice, Extension,
    // Extended, Base.
    extend(extendedTwice, extension2);

    // Extension is asked before Extended and Base, so its int hides the double.
    VCOMPARE(extended->property(u"count"_s).typeName(), VString("int"));
    VCOMPARE(extendedIndirect->property(u"count"_s).typeName(), VString("double"));
    // Neither Extension2 nor ExtendedTwice has "count", so the search moves on to the base
    // Extended and meets Extension there before Base.
    VCOMPARE(extendedTwice->property(u"count"_s).typeName(), VString("int"));
    // Three scopes declare "str". Extension2 comes first, ahead even of the property that
    // ExtendedTwice declares itself.
    VCOMPARE(extendedTwice->property(u"str"_s).typeName(), VString("VString"));
    // The merged table must pick the same winner as the single lookup. If the two walked the chain
    // differently, callers would get a different type depending on which one they used.
    VCOMPARE(extendedTwice->properties().value(u"str"_s).typeName(), VString("VString"));
    // Five declarations lie along the chain, but shadowed ones are dropped, which leaves one entry
    // each for "count" and "str".
    VCOMPARE(extendedTwice->properties().size(), vsizetype(2));

    // The owner is the scope that holds the property, together with how it was reached. Here that
    // is Extension and not Extended, the type it extends.
    const VZelJSScope::Owner owner = VZelJSScope::ownerOfProperty(extendedTwice, u"count"_s);
    VVERIFY(owner.scope.get() == extension.get());
    VCOMPARE(int(owner.kind), int(VZelJSScope::ExtensionType));
    VVERIFY(VZelJSScope::ownerOfProperty(extendedTwice, u"str"_s).scope.get() == extension2.get());
    // A name that is not found gives an owner whose scope is null, so callers must test the scope
    // before they use it.
    VVERIFY(!VZelJSScope::ownerOfProperty(extendedTwice, u"missing"_s).scope);

    // Interfaces and the attached type come from types, never from extensions.
    extension->setInterfaceNames({u"VZelParserStatus"_s});
    // Both scopes now name an attached type. Extension would win under the property order, so
    // getting "BaseAttached" shows that this lookup passes over extensions.
    extension->setOwnAttachedTypeName(u"ExtensionAttached"_s);
    base->setOwnAttachedTypeName(u"BaseAttached"_s);
    VVERIFY(!extended->hasInterface(u"VZelParserStatus"_s));
    VCOMPARE(extended->attachedTypeName(), VString("BaseAttached"));
    // The default property name, unlike the attached type, is taken from an extension.
    extension->setOwnDefaultPropertyName(u"fromExtension"_s);
    VCOMPARE(extended->defaultPropertyName(), VString("fromExtension"));
    VCOMPARE(extended->extensionType().scope.get(), extension.get());
    // ExtendedTwice also inherits Extension through Extended, but the nearest extension is the one
    // reported.
    VCOMPARE(extendedTwice->extensionType().scope.get(), extension2.get());
}

void TestVZelJSScope::namespaceExtensions()
{
    const Ptr namespaceExtension = type("ExtensionNamespace");
    addProperty(namespaceExtension, "count", "int");
    // The scope holds a property, an enumeration and a parent property name, so one extension
    // shows both what a namespace extension passes on and what it holds back.
    namespaceExtension->addOwnEnumeration(enumeration("Mode", {u"A"_s, u"B"_s}));
    namespaceExtension->setOwnParentPropertyName(u"p"_s);

    const Ptr namespaceExtended = type("NamespaceExtended");
    extend(namespaceExtended, namespaceExtension, true);
    VVERIFY(namespaceExtended->extensionIsNamespace());
    // Only enumerations, keys, default and parent property names come through.
    VVERIFY(!namespaceExtended->hasProperty(u"count"_s));
    VVERIFY(namespaceExtended->hasEnumeration(u"Mode"_s));
    VVERIFY(namespaceExtended->hasEnumerationKey(u"B"_s));
    // The "own" query leaves out extensions, although the key was found through one just above.
    VVERIFY(!namespaceExtended->hasOwnEnumerationKey(u"B"_s));
    VCOMPARE(namespaceExtended->parentPropertyName(), VString("p"));
    VCOMPARE(int(namespaceExtended->extensionType().extensionSpecifier),
             int(VZelJSScope::ExtensionNamespace));

    // The same type as an object extension gives its properties.
    const Ptr nonNamespaceExtended = type("NonNamespaceExtended");
    // Only the flag differs from the case above: the same scope is linked with isNamespace at its
    // default of false, and "count" becomes visible.
    extend(nonNamespaceExtended, namespaceExtension);
    const VZelJSScope::Owner owner = VZelJSScope::ownerOfProperty(nonNamespaceExtended, u"count"_s);
    VVERIFY(owner.scope.get() == namespaceExtension.get());
    VCOMPARE(int(owner.kind), int(VZelJSScope::ExtensionType));

    // A document object based on the namespace-extended type does not report
    // the flag itself.
    const Ptr object = type("Object", namespaceExtended);
    // The flag describes a scope's own extension and is not inherited. The keys of a namespace
    // extension further up the chain are still found, because the search applies the flag of each
    // type it visits.
    VVERIFY(!object->extensionIsNamespace());
    VVERIFY(object->hasEnumerationKey(u"A"_s));
}

void TestVZelJSScope::searchVisitsEachTypeOnce()
{
    const Ptr a = type("A");
    const Ptr b = type("B", a);
    const Ptr c = type("C", b);
    const Ptr cExtension = type("CExtension");
    // C and B share one extension, so the search can reach CExtension by two routes.
    extend(c, cExtension);
    // The extension of B is C's extension again, and A's base is C: a cycle.
    extend(b, cExtension);
    // Closes the chain C, B, A and back to C. It has to be set afterwards because type() takes a
    // base that already exists, and A is created before C.
    a->setBaseType(VZelJSScope::ConstPtr(c));

    VStringList order;
    // The callback returns true to end the search, and the search returns whether that happened. A
    // callback that returns false each time therefore sees the whole chain.
    const bool stopped = VZelJSUtils::searchBaseAndExtensionTypes(
        c, [&order](const VZelJSScope::ConstPtr &t, const VZelJSScope::ConstPtr &owner,
                    VZelJSScope::ExtensionKind kind) {
            // Each entry reads visited type, owner, kind. The owner is the type whose place in the
            // chain led to the visit, so an extension is listed with the type it extends.
            order.append(t->internalName() + u'/' + owner->internalName() + u'/' +
                         VString::number(int(kind)));
            return false;
        });
    VVERIFY(!stopped);
    // C's extension comes first, then C. At B the extension has been seen already, so only B is
    // added, then A. A's base is C, also seen, and the walk ends. Without a record of visited
    // types it would go round forever.
    VCOMPARE(order, VStringList({u"CExtension/C/1"_s, u"C/C/0"_s, u"B/B/0"_s, u"A/A/0"_s}));
    // A missing name makes the lookup walk the entire chain, so this call returns only if property
    // lookup copes with the cycle as well.
    VVERIFY(!c->hasProperty(u"nothing"_s));

    // Stopping early.
    int calls = 0;
    // The callback answers true on its second call, which is the visit to C after CExtension. The
    // count of 2 then shows that nothing is visited once a callback has asked to stop.
    VVERIFY(VZelJSUtils::searchBaseAndExtensionTypes(
        c, [&calls](const VZelJSScope::ConstPtr &, const VZelJSScope::ConstPtr &,
                    VZelJSScope::ExtensionKind) { return ++calls == 2; }));
    VCOMPARE(calls, 2);
    a->setBaseType(nullptr); // break the cycle of shared pointers
}

void TestVZelJSScope::methodsShadowAndList()
{
    const Ptr base = type("Base");
    VZelJSMetaMethod baseMethod(u"f"_s);
    baseMethod.setReturnTypeName(u"int"_s);
    base->addOwnMethod(baseMethod);
    base->addOwnMethod(VZelJSMetaMethod(u"changed"_s, VZelJSMetaMethodType::Signal));

    const Ptr derived = type("Derived", base);
    VZelJSMetaMethod first(u"f"_s);
    first.setReturnTypeName(u"VString"_s);
    first.addParameter(VZelJSMetaParameter(u"a"_s, u"int"_s));
    VZelJSMetaMethod second(u"f"_s);
    second.setReturnTypeName(u"bool"_s);
    // Derived now has two methods named "f" and Base has one. Their return types VString, bool and
    // int tell them apart in the checks.
    derived->addOwnMethod(first);
    derived->addOwnMethod(second);

    const VList<VZelJSMetaMethod> own = derived->ownMethods(u"f"_s);
    // Adding a second method under the same name keeps the first, and the list follows the order
    // of the addOwnMethod calls.
    VCOMPARE(own.size(), vsizetype(2));
    VCOMPARE(own.at(0).returnTypeName(), VString("VString"));
    VCOMPARE(own.at(0).parameterNames(), VStringList({u"a"_s}));
    const VList<VZelJSMetaMethod> all = derived->methods(u"f"_s);
    // Methods of a base don't disappear behind methods of the same name. The list holds the two
    // own ones first and then the int version from Base at index 2.
    VCOMPARE(all.size(), vsizetype(3));
    VCOMPARE(all.at(2).returnTypeName(), VString("int"));
    // Looking up a single value in the full table gives the first overload of the nearest type,
    // not the last one added.
    VCOMPARE(derived->methods().value(u"f"_s).returnTypeName(), VString("VString"));
    // Four methods exist along the chain, but the full table has one entry per name: "f" and
    // "changed". Code that needs the overloads must ask by name.
    VCOMPARE(derived->methods().size(), vsizetype(2));
    VCOMPARE(derived->methods(u"changed"_s, VZelJSMetaMethodType::Signal).size(), vsizetype(1));
    // The kind filters the result: "f" exists three times, but none of them is a signal.
    VVERIFY(derived->methods(u"f"_s, VZelJSMetaMethodType::Signal).isEmpty());
    VVERIFY(derived->hasMethod(u"changed"_s));
    VVERIFY(!derived->hasOwnMethod(u"changed"_s));
}

void TestVZelJSScope::requiredProperties()
{
    const Ptr base = type("Base");
    VZelJSMetaProperty declared;
    declared.setPropertyName(u"declared"_s);
    declared.setTypeName(u"int"_s);
    declared.setIsRequired(true);
    // Inserting a property marked as required also makes it locally required in the scope, without
    // a call to setPropertyLocallyRequired.
    base->insertPropertyIdentifier(declared);
    addProperty(base, "plain", "int");

    const Ptr derived = type("Derived", base);
    // A derived type can require a property that only its base declares. The mark belongs to
    // Derived, so "plain" stays optional in Base.
    derived->setPropertyLocallyRequired(u"plain"_s, true);

    VVERIFY(base->isPropertyLocallyRequired(u"declared"_s));
    VVERIFY(!base->isPropertyRequired(u"plain"_s));
    VVERIFY(derived->isPropertyRequired(u"plain"_s));
    VVERIFY(derived->isPropertyLocallyRequired(u"plain"_s));
    VVERIFY(derived->isPropertyRequired(u"declared"_s));
    // The requirement itself is inherited, but "locally" refers only to the scope that imposed it,
    // which is Base here.
    VVERIFY(!derived->isPropertyLocallyRequired(u"declared"_s));
    VVERIFY(!derived->isPropertyRequired(u"missing"_s));
}

void TestVZelJSScope::bindingsOrder()
{
    const Ptr baseDocument = type("BaseDocument");
    const Ptr document = type("Document", baseDocument);
    const Ptr behavior = type("Behavior");
    const Ptr rectangle = type("Rectangle");
    const Ptr item = type("Item");
    const Ptr text = type("Text");

    // Source order: interceptor first, yet object bindings come first.
    document->addOwnPropertyBinding(objectBinding("p", behavior, VZelSA::BindingType::Interceptor));
    document->addOwnPropertyBinding(objectBinding("p", rectangle));
    document->addOwnPropertyBinding(objectBinding("items", item));
    document->addOwnPropertyBinding(objectBinding("items", text));
    VZelJSMetaPropertyBinding number(VZelJS::SourceLocation(5, 2, 1, 6), u"width"_s);
    number.setNumberLiteral(10);
    document->addOwnPropertyBinding(number);
    // Binds the same name in the base document, with a script this time, so that the two "width"
    // bindings can be told apart by kind.
    VZelJSMetaPropertyBinding baseWidth{VZelJS::SourceLocation(), u"width"_s};
    baseWidth.setScript(0, VZelSA::ScriptBindingKind::PropertyBinding);
    baseDocument->addOwnPropertyBinding(baseWidth);

    const VList<VZelJSMetaPropertyBinding> p = document->ownPropertyBindings(u"p"_s);
    // Both bindings of "p" are kept. The rectangle was added second but is listed first, because
    // object bindings go ahead of interceptors.
    VCOMPARE(p.size(), vsizetype(2));
    VCOMPARE(int(p.at(0).bindingType()), int(VZelSA::BindingType::Object));
    VCOMPARE(int(p.at(1).bindingType()), int(VZelSA::BindingType::Interceptor));
    VCOMPARE(p.at(1).objectType()->internalName(), VString("Behavior"));

    const VList<VZelJSMetaPropertyBinding> items = document->ownPropertyBindings(u"items"_s);
    // Within one kind the order of addition is kept. For a list property this is the order of its
    // elements, so Item must stay before Text.
    VCOMPARE(items.at(0).objectType()->internalName(), VString("Item"));
    VCOMPARE(items.at(1).objectType()->internalName(), VString("Text"));

    const VList<VZelJSMetaPropertyBinding> width = document->propertyBindings(u"width"_s);
    // Bindings of a base are not hidden by those of the derived document. The own number comes
    // first and the script of the base second.
    VCOMPARE(width.size(), vsizetype(2));
    VCOMPARE(int(width.at(0).bindingType()), int(VZelSA::BindingType::NumberLiteral));
    VCOMPARE(width.at(0).numberValue(), 10.0);
    VCOMPARE(int(width.at(1).bindingType()), int(VZelSA::BindingType::Script));
    VCOMPARE(width.at(1).scriptIndex(), 0);
    // A script binding has no object, so its object type is null and must be tested before use.
    VVERIFY(!width.at(1).objectType());
    // The table holds several bindings under one name, so the second "items" binding did not
    // replace the first.
    VCOMPARE(document->ownPropertyBindings().count(u"items"_s), vsizetype(2));
    VVERIFY(document->hasPropertyBindings(u"width"_s));
    VVERIFY(!baseDocument->hasOwnPropertyBindings(u"p"_s));

    // A group under a name that is no property makes the name deferred.
    VZelJSMetaPropertyBinding group{VZelJS::SourceLocation(), u"someId"_s};
    group.setGroupType(VZelJSScope::ConstPtr(type("group")));
    document->addOwnPropertyBinding(group);
    VVERIFY(document->isNameDeferred(u"someId"_s));
    // The group binding is untouched, yet the answer changes once a base declares the property.
    // Deferral is thus worked out when asked and not stored with the binding.
    addProperty(baseDocument, "someId", "Item");
    VVERIFY(!document->isNameDeferred(u"someId"_s));
    // "p" is no declared property either, but it has only object and interceptor bindings. The
    // missing property alone does not make a name deferred; a group binding is needed too.
    VVERIFY(!document->isNameDeferred(u"p"_s));
}

void TestVZelJSScope::jsIdentifiersAndTree()
{
    const Ptr root = VZelJSScope::create(VZelJSScope::ZELScope);
    root->setOwnModuleName(u"HelloModule"_s);
    // The tree is root with the children function and sibling, and block inside function. Passing
    // a parent to create() also enters the new scope in the parent's list of children.
    const Ptr function = VZelJSScope::create(VZelJSScope::JSFunctionScope, root);
    const Ptr block = VZelJSScope::create(VZelJSScope::JSLexicalScope, function);
    const Ptr sibling = VZelJSScope::create(VZelJSScope::ZELScope, root);

    VZelJSScope::JavaScriptIdentifier parameter;
    parameter.kind = VZelJSScope::JavaScriptIdentifier::Parameter;
    parameter.location = VZelJS::SourceLocation(10, 1, 2, 5);
    function->insertJSIdentifier(u"a"_s, parameter);
    VZelJSScope::JavaScriptIdentifier local;
    local.kind = VZelJSScope::JavaScriptIdentifier::LexicalScoped;
    local.isConst = true;
    // The same name now exists in two nested scopes, as a constant in block and as a parameter in
    // function.
    block->insertJSIdentifier(u"a"_s, local);

    VVERIFY(block->ownJSIdentifier(u"a"_s)->isConst);
    VVERIFY(!function->jsIdentifier(u"a"_s)->isConst);
    // The lookup starts at the scope itself and goes outwards, so block finds its own "a" before
    // the parameter.
    VCOMPARE(int(block->jsIdentifier(u"a"_s)->kind),
             int(VZelJSScope::JavaScriptIdentifier::LexicalScoped));
    VVERIFY(!block->ownJSIdentifier(u"b"_s));
    // The parameter lives in function, which is no ancestor of sibling. The search climbs to
    // parents and does not go down into other branches.
    VVERIFY(!sibling->jsIdentifier(u"a"_s));
    VCOMPARE(block->jsIdentifier(u"a"_s)->location.startLine, vuint32(0));
    VCOMPARE(function->jsIdentifier(u"a"_s)->location.startColumn, vuint32(5));

    // The module name is looked up through the parents, from block to function to root. The own
    // name of block stays empty.
    VCOMPARE(block->moduleName(), VString("HelloModule"));
    VCOMPARE(block->ownModuleName(), VString());
    VCOMPARE(root->childScopes().size(), vsizetype(2));
    VVERIFY(root->childScopes().at(0) == function);
    VVERIFY(block->parentScope() == function);
    // The new parent comes first and the child second. The move must update both ends: function
    // loses block from its children, and block then names sibling as its parent.
    VZelJSScope::reparent(sibling, block);
    VCOMPARE(function->childScopes().size(), vsizetype(0));
    VVERIFY(block->parentScope() == sibling);

    // The position in this list is the argument of the lookup: position 1 gives 7. Past the end,
    // as with 2, or below zero the answer is -1 and not an error.
    block->setOwnRuntimeFunctionIndices({3, 7});
    VCOMPARE(block->ownRuntimeFunctionIndex(1), 7);
    VCOMPARE(block->ownRuntimeFunctionIndex(2), -1);
    VCOMPARE(block->ownRuntimeFunctionIndex(-1), -1);
}

void TestVZelJSScope::deferredScopeLoadsOnce()
{
    auto runs = std::make_shared<int>(0);
    VZelJSScopeConstHandle seenInside;
    // The factory needs the handle it is stored in, which does not exist while the factory is
    // being built. The lambda therefore captures this holder, and the handle is assigned into it.
    auto holder = std::make_shared<VZelJSScopeHandle>();
    *holder = VZelJSScopeHandle(
        VZelJSScope::create(),
        VDeferredFactory<VZelJSScope>(
            nullptr, u"/data/Derived.zel"_s,
            [runs, holder](VZelJSImporter *importer, const VString &path, const Ptr &scope) {
                // Counts through a shared pointer, so that copies of the factory add to the same
                // number.
                ++*runs;
                scope->setInternalName(u"Partial"_s);
                // A nested access sees the scope as it stands.
                const VString inside = (*holder)->internalName();
                // The nested access read "Partial", and the path gives what follows its last
                // slash, "Derived.zel". The final name "Partial+Derived.zel" thus proves both the
                // nested read and the path argument.
                scope->setInternalName(inside + u"+"_s + path.mid(path.lastIndexOf(u'/') + 1));
                VList<VZelJS::DiagnosticMessage> problems;
                // No importer is passed in this test, so the fill reports a problem. The scope
                // still counts as loaded afterwards.
                if (!importer)
                    problems.append(VZelJS::DiagnosticMessage(VtWarningMsg, {}, u"no importer"_s));
                return problems;
            }));
    const VZelJSScopeHandle handle = *holder;
    // Copying, even into a const handle, does not load the scope. The copies share one pending
    // state.
    const VZelJSScopeConstHandle constCopy = handle;
    VVERIFY(handle.isPending());
    VCOMPARE(handle.factory()->filePath(), VString("/data/Derived.zel"));
    VVERIFY(!handle.factory()->importer());
    // The first dereference runs the factory, here through the const copy.
    VCOMPARE(constCopy->internalName(), VString("Partial+Derived.zel"));
    // One run, although the factory dereferenced the handle itself. If the nested access started a
    // second fill, the count would be higher or the recursion would not end.
    VCOMPARE(*runs, 1);
    // Loading through one copy clears the pending state of the other, too.
    VVERIFY(!handle.isPending());
    VCOMPARE(handle->internalName(), VString("Partial+Derived.zel"));
    VCOMPARE(*runs, 1);

    // A replaced factory is seen by every copy, the one taken before too.
    const VZelJSScopeHandle pending(
        VZelJSScope::create(),
        VDeferredFactory<VZelJSScope>(nullptr, u"a.zel"_s,
                                      [](VZelJSImporter *, const VString &, const Ptr &scope) {
                                          scope->setInternalName(u"first"_s);
                                          return VList<VZelJS::DiagnosticMessage>();
                                      }));
    // Taken before the factory is replaced below. If copies held a factory of their own, this one
    // would still produce "first".
    const VZelJSScopeConstHandle earlier = pending;
    *pending.factory() = VDeferredFactory<VZelJSScope>(
        nullptr, u"b.zel"_s, [](VZelJSImporter *, const VString &path, const Ptr &scope) {
            scope->setInternalName(u"second "_s + path);
            return VList<VZelJS::DiagnosticMessage>();
        });
    VCOMPARE(earlier.factory()->filePath(), VString("b.zel"));
    VCOMPARE(earlier->internalName(), VString("second b.zel"));
    *holder = VZelJSScopeHandle(); // the fill held the holder
}

// A handle keeps what its factory needs: it loads after everything else that
// referred to the scope is gone.
void TestVZelJSScope::deferredScopeOutlivesOwners()
{
    // Declared outside the block below, so it is the one handle left when the cache and the local
    // handle are destroyed.
    VZelJSScopeConstHandle kept;
    {
        auto cache = std::make_shared<VHash<VString, VZelJSScopeHandle>>();
        auto sourceText = std::make_shared<VString>(u"Derived"_s);
        const VZelJSScopeHandle handle(
            VZelJSScope::create(),
            VDeferredFactory<VZelJSScope>(
                nullptr, u"/tmp/../data/Derived.zel"_s,
                [sourceText](VZelJSImporter *, const VString &path, const Ptr &scope) {
                    // The lambda captured the shared pointer by value, so the text lives as long
                    // as the factory does. A reference to the local would dangle by the time the
                    // scope loads.
                    scope->setInternalName(*sourceText);
                    scope->setFilePath(VDir::cleanPath(path));
                    return VList<VZelJS::DiagnosticMessage>();
                }));
        cache->insert(u"Derived"_s, handle);
        // Fetching a handle from the cache copies it without loading, which the pending check
        // after the block confirms.
        kept = cache->value(u"Derived"_s);
    }
    VVERIFY(kept.isPending());
    // This access triggers the load. The factory receives the path as it was given, and cleanPath
    // turns "/tmp/../data" into "/data".
    VCOMPARE(kept->filePath(), VString("/data/Derived.zel"));
    VCOMPARE(kept->internalName(), VString("Derived"));
}

void TestVZelJSScope::deferredScopeFromThreads()
{
    // A race shows up only under some thread timings, so the test is repeated with a fresh handle
    // each round.
    for (int round = 0; round < 300; ++round) {
        // The factory refers to this counter, so it is declared before the handle and outlives it.
        std::atomic<int> runs{0};
        const VZelJSScopeHandle handle(
            VZelJSScope::create(),
            VDeferredFactory<VZelJSScope>(
                nullptr, u"x.zel"_s, [&runs](VZelJSImporter *, const VString &, const Ptr &scope) {
                    ++runs;
                    addProperty(scope, "a", "int");
                    // Yielding between the two insertions widens the time in which the scope is
                    // half filled. A thread let in too early would then find "a" but not "b".
                    std::this_thread::yield();
                    addProperty(scope, "b", "int");
                    return VList<VZelJS::DiagnosticMessage>();
                }));
        std::atomic<int> incomplete{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            // Each thread has its own copy of the handle, so the test covers loading through
            // different copies at once and not only through one shared object.
            threads.emplace_back([handle, &incomplete] {
                // "b" is the last thing the factory adds, so finding it means that the fill had
                // finished before this thread was let in.
                if (!handle->hasOwnProperty(u"b"_s) || !handle->hasProperty(u"a"_s))
                    ++incomplete;
            });
        }
        // Joining comes before the counters are read, and it also keeps them alive for the
        // threads. Destroying a std::thread that is still joinable would end the program.
        for (auto &thread : threads)
            thread.join();
        VCOMPARE(runs.load(), 1);
        VCOMPARE(incomplete.load(), 0);
    }
}

VTEST_MAIN(TestVZelJSScope)
