/*
 * Turns source text into a ZelIR::Document by way of scopes and prints such a document as
 * comparable lines. build() parses the text, walks the tree with a structure-only visitor, lists
 * the object scopes in pre-order and then appends one object per scope, so the place in that list
 * is the index bindings use to point at objects. Texts are referred to by the index
 * registerString() returns, which makes the order of those calls part of the result. dump() prints
 * these indices, so a change of order shows up as a difference.
 */
#pragma once

// The compiled form as the import visitor's scopes define it: the document
// read by a visitor without imports (structure only), its object, grouped
// and attached scopes taken in pre-order with their methods, bindings, ids
// and function indices, and the texts registered in the order the compiler
// registers them. The compiler builds the same form without making scopes;
// the tests compare the two.

#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzelirdocument.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

namespace ScopeForm {

// Decides which scopes get an object and an index. Scopes of other kinds, such as those of
// JavaScript functions, get none.
inline bool isObjectScope(const VZelJSScope *scope)
{
    return scope->scopeType() == VZelJSScope::ZELScope ||
           scope->scopeType() == VZelJSScope::GroupedPropertyScope ||
           scope->scopeType() == VZelJSScope::AttachedPropertyScope;
}

// A capital first letter marks an attached type: Keys is one, anchors is not. The test for an
// empty name protects the access to the first character, and blockName() can return such a name.
inline bool isAttachedName(const VString &name)
{
    return !name.isEmpty() && name.at(0).isUpper();
}

inline ZelIR::Location locationOf(const VZelJS::SourceLocation &location)
{
    return {location.startLine, location.startColumn};
}

// The binding of the parent that made a grouped or attached scope.
inline VString blockName(const VZelJSScope *block)
{
    const auto parent = block->parentScope();
    if (!parent)
        return VString();
    for (const auto &binding : parent->ownPropertyBindingsInSourceOrder()) {
        // Bindings of other kinds are asked for their attached type too; they simply do not match.
        const auto handle = binding.bindingType() == VZelSA::BindingType::GroupProperty
                                ? binding.groupType()
                                : binding.attachedType();
        // Compares addresses, not names, so two blocks of one parent are told apart even when they
        // are called the same.
        if (handle.data().get() == block)
            return binding.propertyName();
    }
    // With no match the name is empty, and build() then treats the block as a grouped property.
    return VString();
}

// The name matters only for group bindings; a kind not listed here becomes Type_Invalid.
inline ZelIR::Binding::Type compiledType(VZelSA::BindingType type, const VString &name)
{
    switch (type) {
    case VZelSA::BindingType::BoolLiteral:
        return ZelIR::Binding::Type_Boolean;
    case VZelSA::BindingType::NumberLiteral:
        return ZelIR::Binding::Type_Number;
    case VZelSA::BindingType::StringLiteral:
        return ZelIR::Binding::Type_String;
    case VZelSA::BindingType::Null:
        return ZelIR::Binding::Type_Null;
    case VZelSA::BindingType::Script:
        return ZelIR::Binding::Type_Script;
    case VZelSA::BindingType::Object:
        return ZelIR::Binding::Type_Object;
    case VZelSA::BindingType::Interceptor:
        return ZelIR::Binding::Type_Interceptor;
    case VZelSA::BindingType::ValueSource:
        return ZelIR::Binding::Type_ValueSource;
    case VZelSA::BindingType::AttachedProperty:
        return ZelIR::Binding::Type_AttachedProperty;
    case VZelSA::BindingType::GroupProperty:
        // The compiled form tells the two by the name alone.
        return isAttachedName(name) ? ZelIR::Binding::Type_AttachedProperty
                                    : ZelIR::Binding::Type_GroupProperty;
    default:
        return ZelIR::Binding::Type_Invalid;
    }
}

// Fills `document` (objects and texts; no program, no unit) from the scopes
// of `code` read as the file `path`. False when the code does not parse or
// is nested past the walk's limit.
inline bool build(ZelIR::Document &document, const VString &code, const VString &path)
{
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(&engine);
    // This return and the one after the walk come before the first registered text, so a false
    // result leaves the document as it was passed in.
    if (!parser.parse() || !parser.ast())
        return false;

    // Replaces the visitor's reaction to excessive depth with a flag, which build() reads once
    // accept() has returned; the incomplete scopes are then dropped.
    class Walk : public VZelJSImportVisitor
    {
    public:
        using VZelJSImportVisitor::VZelJSImportVisitor;
        void throwRecursionDepthError() override { tooDeep = true; }
        bool tooDeep = false;
    };
    auto root = VZelJSScope::create();
    root->setFilePath(path);
    Walk walk(root, nullptr, nullptr);
    // Has to be set before accept(), since the visitor has neither importer nor logger to work
    // with.
    walk.setStructureOnly(true);
    parser.ast()->accept(&walk);
    if (walk.tooDeep)
        return false;
    const VZelJS::IdTable *ids = walk.idTable().get();

    // The path and the final URL come ahead of all object texts, so the caller must have set
    // finalUrl before calling build().
    document.registerString(path);
    document.registerString(document.finalUrl);

    std::vector<const VZelJSScope *> order;
    std::vector<const VZelJSScope *> stack{root.get()};
    // Pre-order with an explicit stack, so deep nesting costs no recursion. Children are pushed
    // last to first to be popped first to last: a root with children A and B, where A holds C,
    // comes out as root, A, C, B. Children of a scope that is no object are pushed as well, so
    // objects beneath it keep their place.
    while (!stack.empty()) {
        const VZelJSScope *scope = stack.back();
        stack.pop_back();
        if (isObjectScope(scope))
            order.push_back(scope);
        const auto &children = scope->childScopes();
        for (vsizetype i = children.size(); i-- > 0;)
            stack.push_back(children.at(i).get());
    }
    // Gives -1 for a null scope or one that is not in the list. The list must be complete before
    // the first object is filled, because a binding usually points to an object further on.
    const auto objectIndex = [&order](const VZelJSScope *scope) {
        const auto found = std::find(order.begin(), order.end(), scope);
        return found == order.end() ? -1 : int(found - order.begin());
    };

    // For each object texts are registered in a fixed order: type name, inline component name,
    // functions, bindings, id. Moving one of these steps changes the indices of the texts after
    // it.
    for (const VZelJSScope *scope : order) {
        ZelIR::Object object;
        object.location = locationOf(scope->sourceLocation());
        if (scope->scopeType() == VZelJSScope::ZELScope) {
            object.typeNameIndex = document.registerString(scope->baseTypeName());
            if (scope->isInlineComponent())
                object.inlineComponentNameIndex =
                    document.registerString(scope->inlineComponentName());
        } else {
            // A block has no type name of its own and uses the name of its property. Its kind
            // follows from that name and not from the scope's type, in agreement with
            // compiledType().
            const VString name = blockName(scope);
            object.kind = isAttachedName(name) ? ZelIR::Object::AttachedProperty
                                               : ZelIR::Object::GroupedProperty;
            object.typeNameIndex = document.registerString(name);
        }
        const VList<int> &runtimeFunctionIndices = scope->ownRuntimeFunctionIndices();
        std::vector<ZelIR::Function> functions;
        std::vector<ZelIR::Binding> bindings;

        std::vector<const VZelJSMetaMethod *> methods;
        for (auto it = scope->ownMethods().cbegin(); it != scope->ownMethods().cend(); ++it) {
            // Leaves out signals and methods without a function index.
            if (it.value().methodType() != VZelJSMetaMethodType::Signal &&
                it.value().jsFunctionIndex() >= 0)
                methods.push_back(&it.value());
        }
        // The method table has its own order; sorting by function index settles both the order of
        // the functions and that in which their names are registered.
        std::sort(methods.begin(), methods.end(), [](const auto *a, const auto *b) {
            return a->jsFunctionIndex() < b->jsFunctionIndex();
        });
        for (const VZelJSMetaMethod *method : methods) {
            ZelIR::Function function;
            function.nameIndex = document.registerString(method->methodName());
            function.index = method->jsFunctionIndex();
            function.location = locationOf(method->sourceLocation());
            functions.push_back(function);
        }

        // Object indices that explicit bindings already use, so that the default property does not
        // claim the same children again.
        std::vector<int> bound;
        for (const VZelJSMetaPropertyBinding &meta : scope->ownPropertyBindingsInSourceOrder()) {
            ZelIR::Binding binding;
            binding.propertyNameIndex = document.registerString(meta.propertyName());
            binding.type = compiledType(meta.bindingType(), meta.propertyName());
            binding.location = locationOf(meta.sourceLocation());
            // Switches on the scope's binding type, not the compiled one: a group binding with a
            // capitalised name compiles to an attached one, but its scope is still found through
            // groupType().
            switch (meta.bindingType()) {
            case VZelSA::BindingType::BoolLiteral:
                binding.boolean = meta.boolValue();
                break;
            case VZelSA::BindingType::NumberLiteral:
                binding.number = meta.numberValue();
                break;
            case VZelSA::BindingType::StringLiteral:
                // A string binding registers two texts, first the property name and then the
                // value.
                binding.value = document.registerString(meta.stringValue());
                break;
            case VZelSA::BindingType::Script:
                binding.value = meta.scriptIndex();
                break;
            case VZelSA::BindingType::GroupProperty:
                binding.value = objectIndex(meta.groupType().data().get());
                break;
            case VZelSA::BindingType::AttachedProperty:
                binding.value = objectIndex(meta.attachedType().data().get());
                break;
            case VZelSA::BindingType::Object:
            case VZelSA::BindingType::Interceptor:
            case VZelSA::BindingType::ValueSource:
                binding.value = objectIndex(meta.objectType().data().get());
                break;
            default:
                break;
            }
            // Compares by enumerator order, so it takes in Type_Object and whatever type is
            // declared after it.
            if (binding.type >= ZelIR::Binding::Type_Object)
                bound.push_back(binding.value);
            bindings.push_back(binding);
        }
        // Children no binding of the object names: values of the default
        // property, bound to "".
        if (scope->scopeType() == VZelJSScope::ZELScope) {
            // Runs after the explicit bindings, so default values stand at the end of the object's
            // list, in child order.
            for (const auto &child : scope->childScopes()) {
                // An inline component is a definition and not a value, so it gets no binding here.
                if (child->scopeType() != VZelJSScope::ZELScope || child->isInlineComponent())
                    continue;
                const int index = objectIndex(child.get());
                // If one child has index 1 and is the value of a named property, and another has
                // index 2 and no binding, only 2 gets past this test.
                if (std::find(bound.begin(), bound.end(), index) != bound.end())
                    continue;
                ZelIR::Binding binding;
                binding.type = ZelIR::Binding::Type_Object;
                binding.value = index;
                binding.location = locationOf(child->sourceLocation());
                bindings.push_back(binding);
            }
        }
        // Looked up by scope address. An object without an id keeps its initial idIndex and
        // registers nothing.
        const auto id = ids->idOfScope.constFind(scope);
        if (id != ids->idOfScope.cend())
            object.idIndex = document.registerString(id.value());
        document.appendObject(object, functions, bindings,
                              std::span<const int>(runtimeFunctionIndices.constData(),
                                                   size_t(runtimeFunctionIndices.size())));
    }
    return true;
}

// Every fact of the objects, by index and with the texts they name, one line
// per object.
inline VStringList dump(const ZelIR::Document &document)
{
    const auto at = [](const ZelIR::Location &location) {
        return u'@' + VString::number(location.line) + u':' + VString::number(location.column);
    };
    VStringList lines;
    for (const ZelIR::Object &object : document.objects) {
        // The markers fn, b and rt are written even when their lists are empty, so entries of one
        // list cannot be taken for those of another. A function with name index 5 and function
        // index 0 at 3:5 prints as " 5#0@3:5".
        VString line = VString::number(int(object.kind)) + u' ' +
                       VString::number(object.typeNameIndex) + u' ' +
                       VString::number(object.inlineComponentNameIndex) + u' ' +
                       VString::number(object.idIndex) + at(object.location) + u" fn";
        for (const ZelIR::Function &function : document.functionsOf(object))
            line += u' ' + VString::number(function.nameIndex) + u'#' +
                    VString::number(function.index) + at(function.location);
        line += u" b";
        // Value, number and boolean are all printed whatever the type, so a field filled for the
        // wrong type also makes the lines differ.
        for (const ZelIR::Binding &binding : document.bindingsOf(object))
            line += u' ' + VString::number(binding.propertyNameIndex) + u'/' +
                    VString::number(int(binding.type)) + u'=' + VString::number(binding.value) +
                    u'/' + VString::number(binding.number) + u'/' +
                    VString::number(int(binding.boolean)) + at(binding.location);
        line += u" rt";
        // Printed in stored order, not sorted, so the order counts in the comparison too.
        for (int index : document.runtimeFunctionIndicesOf(object))
            line += u' ' + VString::number(index);
        lines << line;
    }
    return lines;
}

} // namespace ScopeForm
