/*
 * Checks one document for syntax errors, properties that do not exist, unqualified names and
 * undeclared handler parameters, and logs the findings. lintFile() parses the text and lets the
 * type resolver run a LintVisitor over the tree; the visitor builds the scopes and merely notes
 * bindings, child objects, scripts and names. LintChecks works through these notes afterwards,
 * because an id or property may be declared further down than its first use. The notes refer to
 * scopes by pointer and to scripts by index, so the visitor has to outlive the checks. Findings
 * are sorted by position before they reach the logger.
 */
#include "vyr/zelcompiler/vzeljslinter.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zel/vzelsignalnames.h"
#include "vyr/zelcompiler/vzeljsclosestname.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

using namespace Vyr::StringLiterals;
using namespace VZelJS::AST;

namespace {

// Types whose bindings act on another object: their names are not checked.
bool actsOnAnotherObject(const VString &internalName)
{
    // The match is by internal name, so a type derived from one of these is not caught here;
    // typeFacts() carries the answer down from the base.
    return internalName == u"VZelConnections"_s || internalName == u"VBriskPropertyChanges"_s ||
           internalName == u"VZelBind"_s || internalName == u"VBriskAnchorChanges"_s;
}

// What the checks need to know of a type and its bases.
struct TypeFacts
{
    // All facts start as false, so a type about which nothing is known counts as unresolved and
    // its names are not checked.
    bool resolved = false;     // every base named along the chain was found
    bool customParser = false; // a type of the chain reads its bindings itself
    bool special = false;      // a type of the chain applies bindings to another object
    bool component = false;    // a Component

    // Names of such a type can be checked against it.
    bool checkable() const { return resolved && !customParser && !special; }
};

// The nearest object scope, which may be `scope` itself. Grouped and attached scopes are passed
// over like JavaScript scopes, so a script in a grouped block is judged by the object that holds
// the block.
VZelJSScope::Ptr objectAround(VZelJSScope::Ptr scope)
{
    while (scope && scope->scopeType() != VZelJSScope::ZELScope)
        scope = scope->parentScope();
    return scope;
}

// A location of length 0 at the start of `location`: a fix placed there adds text and replaces
// none.
VZelJS::SourceLocation insertionAt(const VZelJS::SourceLocation &location)
{
    return VZelJS::SourceLocation(location.offset, 0, location.startLine, location.startColumn);
}

bool startsLowerCase(VStringView name)
{
    return !name.isEmpty() && name.at(0).isLower();
}

// A script of the document: a property binding, a handler or the value of a
// property declaration.
struct LintScript
{
    VString propertyName; // the last part of the binding's name
    // The function scope opened for the script. checkNames() compares it with the scope that
    // declares a name, to tell this handler's parameters from those of another.
    VZelJSScope::Ptr function;
    VZelJSScope::Ptr owner; // where the binding is recorded (object, group, attached)
    bool handler = false;
    // These two flags limit the findings to one of each sort per script. They are set on the copy
    // held by LintChecks, not on the visitor's list.
    bool signalParametersReported = false;
    bool compilerReported = false;
};

// A name read by a script, with the member read from it when the name is
// the base of a member access.
struct LintName
{
    VString name;
    VZelJS::SourceLocation location;
    VZelJSScope::Ptr scope;
    // Index into LintVisitor::scripts, or -1 for a name read outside a script, for instance in the
    // body of a method.
    int script = -1;
    VString member;
    VZelJS::SourceLocation memberLocation;
};

// A binding name of an object or of a grouped block.
struct LintBinding
{
    UiQualifiedId *id = nullptr;
    VZelJSScope::Ptr scope; // the object or grouped scope the name is written in
};

// A child object of an object (a value of its default property).
struct LintChild
{
    VZelJSScope::Ptr owner;
    VZelJS::SourceLocation location;
};

// The import visitor, with notes of the places the checks look at. It walks
// the document once; the checks run when the scopes are complete.
class LintVisitor final : public VZelJSImportVisitor
{
public:
    using VZelJSImportVisitor::endVisit;
    using VZelJSImportVisitor::visit;
    using VZelJSImportVisitor::VZelJSImportVisitor;

    // Entries are only appended, so the indices stored in LintName::script stay valid.
    VList<LintScript> scripts;
    VList<LintName> names;
    VList<LintBinding> bindings;
    VList<LintChild> children;

    bool visit(UiObjectDefinition *node) override
    {
        // Copied, not bound as a reference: what currentScope() returns is valid only until the
        // next visit, and the base handler below enters a new scope.
        const VZelJSScope::Ptr around = currentScope();
        const Container container = m_containers.isEmpty() ? Container::None : m_containers.last();
        UiQualifiedId *type = node->qualifiedTypeNameId;
        // The parser gives `font { bold: true }` the same node as a child object. A single
        // lower-case name inside an object, group or array is taken as a grouped property; the
        // document's root and the root of an inline component are objects whatever their name.
        const bool group = type && !type->next && startsLowerCase(type->name()) &&
                           container != Container::None && container != Container::Inline;
        if (group && around)
            bindings.append({type, around});
        const bool result = VZelJSImportVisitor::visit(node);
        // Array elements, inline component roots and objects inside a group are left out, since
        // they are not values of the default property of the object around them.
        if (!group && container == Container::Object && around &&
            around->scopeType() == VZelJSScope::ZELScope) {
            VZelJS::SourceLocation location =
                type ? type->identifierToken : node->firstSourceLocation();
            children.append({around, location});
        }
        // Pushed after the container around was read, and popped in endVisit(). The handlers keep
        // this stack balanced because a node that gets visit() also gets endVisit().
        m_containers.append(group ? Container::Group : Container::Object);
        return result;
    }
    void endVisit(UiObjectDefinition *node) override
    {
        popContainer();
        VZelJSImportVisitor::endVisit(node);
    }

    bool visit(UiObjectBinding *node) override
    {
        // Noted before the base handler runs, while the current scope is still the object the name
        // is written in and not the object bound to it.
        if (currentScope())
            bindings.append({node->qualifiedId, currentScope()});
        m_containers.append(Container::Object);
        return VZelJSImportVisitor::visit(node);
    }
    void endVisit(UiObjectBinding *node) override
    {
        popContainer();
        VZelJSImportVisitor::endVisit(node);
    }

    bool visit(UiArrayBinding *node) override
    {
        if (currentScope())
            bindings.append({node->qualifiedId, currentScope()});
        m_containers.append(Container::Array);
        return VZelJSImportVisitor::visit(node);
    }
    void endVisit(UiArrayBinding *node) override
    {
        popContainer();
        VZelJSImportVisitor::endVisit(node);
    }

    bool visit(UiInlineComponent *node) override
    {
        m_containers.append(Container::Inline);
        return VZelJSImportVisitor::visit(node);
    }
    void endVisit(UiInlineComponent *node) override
    {
        popContainer();
        VZelJSImportVisitor::endVisit(node);
    }

    bool visit(UiScriptBinding *node) override
    {
        const VZelJSScope::Ptr around = currentScope();
        // `id:` names the object and is not a property, so it must not reach the check for missing
        // properties.
        const bool isId =
            node->qualifiedId && !node->qualifiedId->next && node->qualifiedId->name() == u"id"_s;
        if (!isId && around)
            bindings.append({node->qualifiedId, around});
        const bool result = VZelJSImportVisitor::visit(node);
        // Has to follow the base handler: the script's function scope exists only after it.
        // `around` was taken before, as the scope the binding is written in.
        enterScript(node, around, node->qualifiedId);
        return result;
    }
    void endVisit(UiScriptBinding *node) override
    {
        leaveScript(node);
        VZelJSImportVisitor::endVisit(node);
    }

    bool visit(UiPublicMember *node) override
    {
        const VZelJSScope::Ptr around = currentScope();
        const bool result = VZelJSImportVisitor::visit(node);
        // A declaration without a value has no script. With a literal value the base handler may
        // open no function scope, which enterScript() notices.
        if (node->type == UiPublicMember::Property && node->statement)
            enterScript(node, around, nullptr, VString(node->name));
        return result;
    }
    void endVisit(UiPublicMember *node) override
    {
        leaveScript(node);
        VZelJSImportVisitor::endVisit(node);
    }

    bool visit(FieldMemberExpression *node) override
    {
        // For `a.b.c` the outer expression has `a.b` as its base and leaves no note. The inner one
        // has the identifier a as its base, so a is later recorded with the member b.
        if (node->base && node->base->kind == Node::Kind_IdentifierExpression) {
            m_memberBase = node->base;
            m_member = node;
        }
        return VZelJSImportVisitor::visit(node);
    }

    bool visit(IdentifierExpression *node) override
    {
        const bool result = VZelJSImportVisitor::visit(node);
        const VZelJSScope::Ptr &scope = currentScope();
        // An identifier outside JavaScript scopes is not recorded, so the checks never look at it.
        if (scope && !node->name().isEmpty() &&
            (scope->scopeType() == VZelJSScope::JSFunctionScope ||
             scope->scopeType() == VZelJSScope::JSLexicalScope)) {
            LintName name;
            name.name = VString(node->name());
            name.location = node->identifierToken;
            name.scope = scope;
            name.script = m_scriptStack.isEmpty() ? -1 : m_scriptStack.last().second;
            // The note is used only for the very node it was made for, and is cleared below in
            // either case, so a member cannot stick to a later identifier.
            if (m_memberBase == node && m_member) {
                name.member = VString(m_member->name);
                name.memberLocation = m_member->identifierToken;
            }
            names.append(std::move(name));
        }
        m_memberBase = nullptr;
        m_member = nullptr;
        return result;
    }

private:
    // What the member around the current node is. It decides whether an object definition is a
    // group, a child object or neither; None means the document's root is still to come.
    enum class Container { None, Object, Group, Array, Inline };

    void popContainer()
    {
        if (!m_containers.isEmpty())
            m_containers.removeLast();
    }

    // After the import visitor entered the script's function scope.
    void enterScript(Node *node, const VZelJSScope::Ptr &around, UiQualifiedId *id,
                     const VString &declaredName = VString())
    {
        // When the base handler entered no scope, the current scope is still `around`, and the
        // binding holds nothing to check as a script.
        const VZelJSScope::Ptr &function = currentScope();
        if (!function || function == around ||
            function->scopeType() != VZelJSScope::JSFunctionScope)
            return;
        LintScript script;
        script.function = function;
        script.owner = around;
        if (id) {
            // For `a.b.onC` the last part, `onC`, decides whether this is a handler and is the
            // name used in messages.
            UiQualifiedId *last = id;
            while (last->next)
                last = last->next;
            script.propertyName = VString(last->name());
            script.handler = VZelSignalNames::isHandlerName(script.propertyName);
            // "Keys.onPressed": the handler belongs to the attached scope.
            if (script.handler && id->next && around) {
                for (const auto &binding : around->ownPropertyBindings(VString(id->name()))) {
                    VZelJSScopeConstHandle group = binding.attachedType();
                    if (!group)
                        group = binding.groupType();
                    if (group) {
                        // The binding hands out a const scope while LintScript holds a non-const
                        // pointer. The checks only read through `owner`; keep it so, as the scope
                        // may be shared.
                        script.owner = std::const_pointer_cast<VZelJSScope>(group.data());
                        break;
                    }
                }
            }
        } else {
            script.propertyName = declaredName;
        }
        scripts.append(std::move(script));
        // The index is taken after the append, so the first script gets 0. The node is stored with
        // it so that leaveScript() can recognise its own entry.
        m_scriptStack.append({node, int(scripts.size() - 1)});
    }

    void leaveScript(Node *node)
    {
        // endVisit() also comes for bindings that opened no script. Without the comparison, such a
        // binding would remove the entry of a script around it.
        if (!m_scriptStack.isEmpty() && m_scriptStack.last().first == node)
            m_scriptStack.removeLast();
    }

    VList<Container> m_containers;
    VList<std::pair<Node *, int>> m_scriptStack;
    // The pair lives from the visit of a member expression to the visit of its base identifier;
    // both are null otherwise.
    ExpressionNode *m_memberBase = nullptr;
    FieldMemberExpression *m_member = nullptr;
};

// A finding of the checks, logged once all are made, in document order.
struct LintFinding
{
    VString text;
    VZelSA::LoggerWarningId id;
    VZelJS::SourceLocation location;
    std::optional<VZelJSFixSuggestion> fix;
};

// What a name read by a script means where it is read.
enum class NameMeaning { JavaScript, Injected, Own, Known, Type, Enclosing, Nowhere, Unknown };

// Works through the notes of a finished LintVisitor. The visitor, the resolver and the context
// properties are held by reference and must outlive the object. Nothing is logged here: the caller
// sorts `findings` and passes them on.
class LintChecks
{
public:
    LintChecks(const LintVisitor &visitor, const VZelJSTypeResolver &resolver,
               const VStringList &contextProperties)
        : m_visitor(visitor), m_resolver(resolver), m_contextProperties(contextProperties)
    {}

    VList<LintFinding> findings;

    void run()
    {
        checkBindings();
        checkChildren();
        checkNames();
    }

private:
    void add(const VString &text, VZelSA::LoggerWarningId id,
             const VZelJS::SourceLocation &location,
             std::optional<VZelJSFixSuggestion> fix = std::nullopt)
    {
        findings.append({text, id, location, std::move(fix)});
    }

    static std::optional<VZelJSFixSuggestion> didYouMean(VZelJSClosestName &closest,
                                                         const VZelJS::SourceLocation &location)
    {
        // The closest name replaces the text at `location`. Without a name near enough the finding
        // is made with no suggestion.
        const VString best = closest.result();
        if (best.isEmpty())
            return std::nullopt;
        return VZelJSFixSuggestion(u"Did you mean \""_s + best + u"\"?"_s, location, best);
    }

    // A type whose names can be checked: found with all its bases, and not
    // one that reads its bindings itself or applies them to another object.
    bool checkable(const VZelJSScope::ConstPtr &type) { return typeFacts(type.get()).checkable(); }
    bool resolved(const VZelJSScope::ConstPtr &type) { return typeFacts(type.get()).resolved; }

    // The facts of a type, from its own and those of its base; each type's
    // are worked out once (object scopes of one type share their base's).
    TypeFacts typeFacts(const VZelJSScope *scope)
    {
        if (!scope)
            return TypeFacts();
        if (const auto known = m_facts.constFind(scope); known != m_facts.cend())
            return known.value();
        // The chain up to a type known already, the end, or a base not found.
        VList<const VZelJSScope *> chain;
        VList<VZelJSScope::ConstPtr> keep;
        // `after` stands for the facts of whatever lies above the last entry of the chain. It
        // starts as resolved, which is right for a chain that ends in a type naming no base.
        TypeFacts after;
        after.resolved = true;
        for (const VZelJSScope *step = scope; step;) {
            if (chain.size() > 1000 || chain.contains(step)) {
                after = TypeFacts(); // a cycle of bases: nothing is known
                break;
            }
            chain.append(step);
            if (step->baseTypeName().isEmpty())
                break;
            VZelJSScope::ConstPtr base = step->baseType();
            // A base that is named but not found also ends the chain. The loop below turns this
            // into resolved = false, because the last entry has a base type name and no base type.
            if (!base)
                break;
            if (const auto known = m_facts.constFind(base.get()); known != m_facts.cend()) {
                after = known.value();
                break;
            }
            // `step` is a raw pointer and must be set before the move. `keep` owns the bases while
            // the chain refers to them by address.
            step = base.get();
            keep.append(std::move(base));
        }
        // Goes from the topmost base down to `scope`, each type adding to the facts above it. With
        // the chain object, MyLink, VZelConnections, `special` is set at the last entry and then
        // handed down to the other two. After a cycle, all entries of the chain are stored as
        // unresolved.
        for (vsizetype i = chain.size() - 1; i >= 0; --i) {
            const VZelJSScope *type = chain.at(i);
            const VString name = type->internalName();
            TypeFacts facts;
            facts.resolved =
                after.resolved && (type->baseTypeName().isEmpty() || type->baseType() != nullptr);
            facts.customParser = after.customParser || type->hasCustomParser();
            facts.special = after.special || actsOnAnotherObject(name);
            facts.component = after.component || name == u"VZelComponent"_s;
            m_facts.insert(type, facts);
            after = facts;
        }
        return after;
    }

    void reportMissingProperty(const VZelJSScope::ConstPtr &type, const VString &name,
                               const VZelJS::SourceLocation &location)
    {
        // Only property names are offered as replacement, although a method's name would have been
        // accepted by the check that leads here.
        VZelJSClosestName closest(name);
        offerMembers(closest, type, Members::Properties);
        add(u"Could not find property \""_s + name + u"\"."_s, zelMissingProperty, location,
            didYouMean(closest, location));
    }

    // "name: ...", "group.name: ...", "Attached.name: ...", "group { ... }".
    void checkBindings()
    {
        const VStringList &qualifiers = m_qualifiers;
        for (const LintBinding &binding : m_visitor.bindings) {
            // Starts as the scope the name is written in and moves along the parts of a dotted
            // name; it is always the type in which the next part is looked up.
            VZelJSScope::ConstPtr type = binding.scope;
            if (binding.scope->scopeType() == VZelJSScope::GroupedPropertyScope) {
                // A block of a grouped property that does not exist: that
                // property was reported already.
                if (!binding.scope->baseType())
                    continue;
            } else if (binding.scope->scopeType() != VZelJSScope::ZELScope &&
                       binding.scope->scopeType() != VZelJSScope::AttachedPropertyScope) {
                continue;
            }
            UiQualifiedId *part = binding.id;
            // With `Q.Keys.onPressed` and Q an import qualifier, the first two parts name one
            // type. The check goes on at `onPressed` in the attached type of `Q.Keys`. If that
            // type is not found, `type` is null and nothing is reported.
            if (part && part->next && part->next->next &&
                qualifiers.contains(VString(part->name()))) {
                const VZelJSScope::ConstPtr attaching = m_resolver.typeForName(
                    VString(part->name()) + u'.' + VString(part->next->name()));
                type = attaching ? attaching->attachedType() : nullptr;
                part = part->next->next;
            }
            for (; part && type; part = part->next) {
                const VString name(part->name());
                // Once a part leads to a type that is not fully known, nothing can be said about
                // the parts after it.
                if (!checkable(type))
                    break;
                if (!part->next) {
                    // A handler name is let through whether or not its signal exists, and so is
                    // the name of a method.
                    if (VZelSignalNames::isHandlerName(name) || hasMemberOfObject(type, name))
                        break;
                    reportMissingProperty(type, name, part->identifierToken);
                    break;
                }
                // A part before the last: a grouped property, an attached
                // type or an id whose object the binding reaches.
                if (type->hasProperty(name)) {
                    // For `anchors.fill`, `anchors` is found here and its type becomes the place
                    // to look for `fill`. A property whose type is unknown gives null, which ends
                    // the loop without a finding.
                    type = type->property(name).type();
                    continue;
                }
                if (!startsLowerCase(name)) {
                    const VZelJSScope::ConstPtr attaching = m_resolver.typeForName(name);
                    type = attaching ? attaching->attachedType() : nullptr;
                    continue;
                }
                // A lower-case first part that is no property can still be an id. Its object is
                // not followed, so the parts after it stay unchecked in both cases.
                if (!m_resolver.scopeForId(name, binding.scope))
                    reportMissingProperty(type, name, part->identifierToken);
                break;
            }
        }
    }

    void checkChildren()
    {
        for (const LintChild &child : m_visitor.children) {
            // The child of a Component is the component's content.
            if (!checkable(child.owner) || typeFacts(child.owner.get()).component)
                continue;
            if (child.owner->defaultPropertyName().isEmpty())
                add(u"Cannot assign to non-existent default property"_s, zelMissingProperty,
                    child.location);
        }
    }

    static bool hasMember(const VZelJSScope::ConstPtr &scope, const VString &name)
    {
        return scope && (scope->hasProperty(name) || scope->hasMethod(name));
    }

    // hasMember() for the scopes of a document: their own names, then their
    // base type's, whose answers are kept (many objects share a type, and
    // their scripts read the same names).
    bool hasMemberOfObject(const VZelJSScope::ConstPtr &scope, const VString &name)
    {
        if (!scope)
            return false;
        // The document's own names are asked first and not cached: they belong to this one scope
        // and may hide those of the base.
        if (scope->hasOwnProperty(name) || scope->hasOwnMethod(name))
            return true;
        // The answers kept below cover the base alone and would leave out what the extension adds,
        // so such a scope is asked as a whole.
        if (scope->ownExtensionType().scope)
            return hasMember(scope, name);
        const VZelJSScope::ConstPtr base = scope->baseType();
        if (!base)
            return false;
        // The reference holds until the insert, because hasMember() does not touch m_baseMembers.
        // Answers of false are kept as well, which spares repeated searches for a misspelt name.
        VHash<VString, bool> &answers = m_baseMembers[base.get()];
        if (const auto known = answers.constFind(name); known != answers.cend())
            return known.value();
        const bool found = hasMember(base, name);
        answers.insert(name, found);
        return found;
    }

    // Where `name` is declared as JavaScript name, looking outwards from
    // `scope`; null when nowhere.
    static VZelJSScope::Ptr javaScriptDeclarer(VZelJSScope::Ptr scope, const VString &name,
                                               VZelJSScope::JavaScriptIdentifier *identifier)
    {
        // Goes up through object scopes too. `identifier` is written only when a declarer is
        // found, so callers must look at the result first.
        for (; scope; scope = scope->parentScope()) {
            // A named function expression sees its own name, every function
            // (not an arrow function) its arguments.
            if (scope->scopeType() == VZelJSScope::JSFunctionScope &&
                scope->baseTypeName() == u"function"_s &&
                (scope->internalName() == name || name == u"arguments"_s)) {
                identifier->kind = VZelJSScope::JavaScriptIdentifier::FunctionScoped;
                return scope;
            }
            if (scope->ownJSIdentifiers().isEmpty())
                continue;
            if (const auto found = scope->ownJSIdentifier(name)) {
                *identifier = *found;
                return scope;
            }
        }
        return nullptr;
    }

    // The order of the tests is the rule for which declaration wins: JavaScript names, members of
    // the script's object, ids and qualifiers, types, globals, and last the objects further out.
    // `declarer` is set for JavaScript and Injected, `enclosing` for Enclosing; in the other cases
    // both stay as they were.
    NameMeaning meaning(const LintName &site, VZelJSScope::Ptr *declarer,
                        VZelJSScope::Ptr *enclosing)
    {
        VZelJSScope::JavaScriptIdentifier identifier;
        if (VZelJSScope::Ptr scope = javaScriptDeclarer(site.scope, site.name, &identifier)) {
            *declarer = scope;
            return identifier.kind == VZelJSScope::JavaScriptIdentifier::Injected
                       ? NameMeaning::Injected
                       : NameMeaning::JavaScript;
        }
        // Null for a script outside any object. Then the tests on members are passed by, and ids,
        // types and globals still count.
        const VZelJSScope::Ptr object = objectAround(site.scope);
        // An object whose type is not known may have any name: its scripts
        // are not checked further.
        if (object && !resolved(object))
            return NameMeaning::Unknown;
        if (hasMemberOfObject(object, site.name))
            return NameMeaning::Own;
        if (m_resolver.scopeForId(site.name, site.scope) || m_qualifiers.contains(site.name))
            return NameMeaning::Known;
        if (m_resolver.typeForName(site.name))
            return NameMeaning::Type;
        // Context properties are supplied by the caller of lintFile() and cannot be seen in the
        // document, so they have to be asked for before a name is called unknown.
        if (hasMember(m_resolver.jsGlobalObject(), site.name) ||
            m_contextProperties.contains(site.name))
            return NameMeaning::Known;
        if (object) {
            for (VZelJSScope::Ptr outer = objectAround(object->parentScope()); outer;
                 outer = objectAround(outer->parentScope())) {
                // An enclosing object of unknown type might have the name. The search stops there
                // without a finding, even if an object further out has it for certain.
                if (!resolved(outer))
                    return NameMeaning::Unknown;
                if (hasMemberOfObject(outer, site.name)) {
                    *enclosing = outer;
                    return NameMeaning::Enclosing;
                }
            }
        }
        return NameMeaning::Nowhere;
    }

    // The names a script sees, for a misspelt one.
    void considerVisibleNames(VZelJSClosestName &closest, const LintName &site)
    {
        for (VZelJSScope::Ptr scope = site.scope; scope; scope = scope->parentScope()) {
            if (!scope->ownJSIdentifiers().isEmpty()) {
                // The lambda runs within nameIndex() or not at all, so it may refer to the loop's
                // variable.
                nameIndex(scope.get(), NameSet::JavaScript, [&scope] {
                    return namesOf(scope->ownJSIdentifiers());
                }).offerTo(closest);
            }
            if (scope->scopeType() == VZelJSScope::ZELScope)
                offerMembers(closest, scope, Members::PropertiesAndMethods);
        }
        considerIds(closest, site);
    }

    // The ids a script sees: those of its component and, when components
    // are bound, of the components around it.
    void considerIds(VZelJSClosestName &closest, const LintName &site)
    {
        const std::shared_ptr<const VZelJS::IdTable> table = m_visitor.idTable();
        if (!table)
            return;
        VZelJSScope::Ptr keep;
        for (const VZelJSScope *component = VZelJS::IdTable::componentOf(site.scope.get());
             component;) {
            // The component's scope is kept by the table for the checks' time.
            nameIndex(component, NameSet::Ids, [&] {
                return namesOf(table->ids.value(component));
            }).offerTo(closest);
            if (!table->componentsBound)
                break;
            // `keep` owns the scope from which the next componentOf() starts, as `component`
            // itself is a plain pointer. The loop ends at the outermost component, which has no
            // parent scope or none that belongs to a component.
            keep = component->parentScope();
            component = keep ? VZelJS::IdTable::componentOf(keep.get()) : nullptr;
        }
    }

    template<class Hash> static std::vector<VString> namesOf(const Hash &hash)
    {
        std::vector<VString> names;
        names.reserve(std::size_t(hash.size()));
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            names.push_back(it.key());
        return names;
    }

    // OwnMembers holds the names a scope declares itself, AllMembers those it has from its bases
    // as well. The two are separate indexes even for the same scope.
    enum class NameSet { JavaScript, Ids, OwnMembers, AllMembers };
    enum class Members { Properties, PropertiesAndMethods };

    // The index of one set of names of `scope`, made on first use: every
    // misspelt name then meets only the names near it.
    // `keep` holds the scope while its address is a key.
    template<class Names>
    const VZelJSNameIndex &nameIndex(const VZelJSScope *scope, NameSet set, Names &&names,
                                     Members members = Members::PropertiesAndMethods,
                                     VZelJSScope::ConstPtr keep = nullptr)
    {
        // Set and members share one number. JavaScript gives 0 and 1, Ids 2 and 3, OwnMembers 4
        // and 5, AllMembers 6 and 7. The factor 2 is the number of values in Members, so a third
        // value there needs a larger factor, or different sets would share an index.
        const NameIndexKey key{scope, int(set) * 2 + int(members)};
        auto found = m_nameIndexes.find(key);
        // `names` is called on a miss alone, so the cost of collecting names is paid once per key.
        // The reference returned stays valid when others are added, since a std::map does not move
        // its entries.
        if (found == m_nameIndexes.end())
            found = m_nameIndexes.emplace(key, KeptIndex{std::move(keep), VZelJSNameIndex(names())})
                        .first;
        return found->second.index;
    }

    // The member names of `type` for a misspelt one: its own and those of
    // its base, whose index every object of that base shares (the same
    // split as hasMemberOfObject()).
    void offerMembers(VZelJSClosestName &closest, const VZelJSScope::ConstPtr &type,
                      Members members)
    {
        const bool methods = members == Members::PropertiesAndMethods;
        // Gives a function that collects the names later, if nameIndex() needs them. It holds a
        // copy of the scope pointer, not a reference.
        const auto all = [methods](const VZelJSScope::ConstPtr &scope) {
            return [methods, scope] {
                std::vector<VString> names = namesOf(scope->properties());
                if (methods) {
                    for (const VString &name : namesOf(scope->methods()))
                        names.push_back(name);
                }
                return names;
            };
        };
        // An extension breaks the split into own names and names of the base, so the type gets one
        // index of all its members.
        if (type->ownExtensionType().scope) {
            nameIndex(type.get(), NameSet::AllMembers, all(type), members).offerTo(closest);
            return;
        }
        nameIndex(
            type.get(), NameSet::OwnMembers,
            [&] {
                std::vector<VString> names = namesOf(type->ownProperties());
                if (methods) {
                    for (const VString &name : type->ownMethods().uniqueKeys())
                        names.push_back(name);
                }
                return names;
            },
            members)
            .offerTo(closest);
        // `base` is passed a second time to be stored with the index: its address is the key and
        // must not be reused by another scope.
        if (const VZelJSScope::ConstPtr base = type->baseType())
            nameIndex(base.get(), NameSet::AllMembers, all(base), members, base).offerTo(closest);
    }

    // "Type.member": the member must be something of the type.
    void checkMemberOfType(const LintName &site)
    {
        const VZelJSScope::ConstPtr type = m_resolver.typeForName(site.name);
        // JavaScript builtins are left out, and so are types with a missing base, which could have
        // any member.
        if (!type || type->isJavaScriptBuiltin() || !resolved(type))
            return;
        // The member may be an enumeration key, an enumeration, a member of the type or of its
        // attached type, or the second half of a qualified type name such as `Panel.Row`.
        if (type->hasEnumerationKey(site.member) || type->hasEnumeration(site.member) ||
            hasMember(type, site.member) || hasMember(type->attachedType(), site.member) ||
            m_resolver.typeForName(site.name + u'.' + site.member))
            return;
        add(u"Member \""_s + site.member + u"\" not found on type \""_s + site.name + u"\""_s,
            zelMissingProperty, site.memberLocation);
    }

    void reportSignalParameter(LintScript &script, const LintName &site)
    {
        if (script.signalParametersReported)
            return;
        // Set before the finding is made: one fix declares all parameters of the signal, so
        // further names in the same handler need no finding of their own.
        script.signalParametersReported = true;
        const std::optional<VString> signal =
            VZelSignalNames::handlerNameToSignalName(script.propertyName);
        VStringList parameters;
        if (signal && script.owner) {
            // The handler may share its signal's name with other methods, so those are skipped,
            // and the first signal found supplies the parameter names.
            for (const VZelJSMetaMethod &method : script.owner->methods(*signal)) {
                if (method.methodType() != VZelJSMetaMethodType::Signal)
                    continue;
                for (const VString &parameter : method.parameterNames()) {
                    if (!parameter.isEmpty())
                        parameters << parameter;
                }
                break;
            }
        }
        // When the signal or its parameter names are not known, the name being read is the one
        // parameter the fix can declare.
        if (parameters.isEmpty())
            parameters << site.name;
        // The fix is put in front of the handler's script. For a signal `moved(x, y)`, `onMoved:
        // use(x)` becomes `onMoved: (x, y) => use(x)`.
        const VZelJS::SourceLocation start = insertionAt(script.function->sourceLocation());
        add(u"Parameter \""_s + site.name + u"\" is not declared by the handler "_s +
                script.propertyName,
            zelSignalParameters, site.location,
            VZelJSFixSuggestion(u"Declare the signal's parameters in a function"_s, start,
                                u"("_s + parameters.join(u", "_s) + u") => "_s));
    }

    void checkNames()
    {
        for (const LintName &site : m_visitor.names) {
            VZelJSScope::Ptr declarer;
            VZelJSScope::Ptr enclosing;
            const NameMeaning found = meaning(site, &declarer, &enclosing);
            // Null for a name outside a script, whose index is -1. The cases below and
            // reportCompiler() allow for it.
            LintScript *script = site.script >= 0 && site.script < m_scripts.size()
                                     ? &m_scripts[site.script]
                                     : nullptr;
            switch (found) {
            case NameMeaning::Injected:
                // The name must be injected by the handler's own function. Reads from blocks
                // inside the handler count too, since the search outwards ends at the same
                // declarer.
                if (script && script->handler && script->function == declarer)
                    reportSignalParameter(*script, site);
                break;
            case NameMeaning::Type:
                if (!site.member.isEmpty())
                    checkMemberOfType(site);
                break;
            case NameMeaning::Enclosing: {
                std::optional<VZelJSFixSuggestion> fix;
                // The id is asked for as seen from the place of reading. With the id `root`,
                // `width` gets the fix `root.` in front of it; an object that has no id visible
                // there gives a finding without a fix.
                const VString id = m_resolver.idForScope(enclosing, site.scope);
                if (!id.isEmpty())
                    fix = VZelJSFixSuggestion(u"Read it through the id \""_s + id + u"\""_s,
                                              insertionAt(site.location), id + u'.');
                add(u"Unqualified access"_s, zelUnqualified, site.location, fix);
                reportCompiler(script, site);
                break;
            }
            case NameMeaning::Nowhere: {
                VZelJSClosestName closest(site.name);
                considerVisibleNames(closest, site);
                add(u"Unqualified access"_s, zelUnqualified, site.location,
                    didYouMean(closest, site.location));
                reportCompiler(script, site);
                break;
            }
            // These meanings lead to no finding: the first three are found properly, and Unknown
            // means that a type is missing, so nothing can be said.
            case NameMeaning::JavaScript:
            case NameMeaning::Own:
            case NameMeaning::Known:
            case NameMeaning::Unknown:
                break;
            }
        }
    }

    // The compiler gives up on a binding at its first name read unqualified.
    void reportCompiler(LintScript *script, const LintName &site)
    {
        // Handlers are left out. Names are gone through in the order of the walk, so the finding
        // falls on the first unqualified name of the binding.
        if (!script || script->handler || script->compilerReported)
            return;
        script->compilerReported = true;
        add(u"Could not compile binding for "_s + script->propertyName +
                u": Cannot access value for name "_s + site.name,
            zelCompiler, site.location);
    }

    const LintVisitor &m_visitor;
    const VZelJSTypeResolver &m_resolver;
    const VStringList &m_contextProperties;
    // A copy, because the flags in it are changed while the visitor is const. It is made at
    // construction, so the walk must be over by then. It also has to be declared after m_visitor,
    // from which it is initialised; the same holds for m_qualifiers and m_resolver.
    VList<LintScript> m_scripts = m_visitor.scripts;
    using NameIndexKey = std::pair<const VZelJSScope *, int>;
    struct KeptIndex
    {
        // Keeps the scope alive whose address is the key, where the caller passed one; null
        // otherwise.
        VZelJSScope::ConstPtr scope;
        VZelJSNameIndex index;
    };
    std::map<NameIndexKey, KeptIndex> m_nameIndexes;
    // Facts per type; the scopes live as long as the checks.
    VHash<const VZelJSScope *, TypeFacts> m_facts;
    // Filled by hasMemberOfObject(): base type, then name, then whether the base has it.
    VHash<const VZelJSScope *, VHash<VString, bool>> m_baseMembers;
    const VStringList m_qualifiers = m_resolver.seenModuleQualifiers();
};

// One logged message as JSON. The key "suggestion" is present only for a message with a fix, and
// its line, column and length describe the text to replace, which may lie elsewhere than the
// message. A length of 0 stands for an insertion.
VJsonObject messageAsJson(const VZelJS::LoggerMessage &message)
{
    VJsonObject object;
    object.insert(u"message"_s, message.message);
    object.insert(u"id"_s, message.id);
    object.insert(u"type"_s, int(message.type));
    object.insert(u"line"_s, int(message.loc.startLine));
    object.insert(u"column"_s, int(message.loc.startColumn));
    object.insert(u"length"_s, int(message.loc.length));
    if (message.fixSuggestion) {
        VJsonObject fix;
        fix.insert(u"message"_s, message.fixSuggestion->description());
        fix.insert(u"replacement"_s, message.fixSuggestion->replacement());
        fix.insert(u"line"_s, int(message.fixSuggestion->location().startLine));
        fix.insert(u"column"_s, int(message.fixSuggestion->location().startColumn));
        fix.insert(u"length"_s, int(message.fixSuggestion->location().length));
        object.insert(u"suggestion"_s, fix);
    }
    return object;
}

} // namespace

VZelJSLinter::VZelJSLinter(const VStringList &importPaths, const VStringList &,
                           bool useAbsolutePath)
    : m_importPaths(importPaths), m_useAbsolutePath(useAbsolutePath)
{}

VZelJSLinter::~VZelJSLinter() = default;

VZelJSLinter::LintResult VZelJSLinter::lintFile(const VString &fileName, const VString *content,
                                                bool silent, VJsonArray *json,
                                                const VStringList &importPaths,
                                                const VStringList &zeldirFiles,
                                                const VStringList &resourceFiles,
                                                const VList<VZelJS::LoggerCategory> &categories,
                                                const VStringList &contextProperties)
{
    // A new logger for each run, so messages do not add up over several files. The logger of the
    // run before is destroyed here, and references to it end with it.
    m_logger = std::make_unique<VZelJSLogger>();
    VZelJSLogger &logger = *m_logger;
    // The path is used for messages and to find the document's folder. The file itself is opened
    // under the name given.
    const VString path = m_useAbsolutePath ? VFileInfo(fileName).absoluteFilePath() : fileName;
    logger.setFilePath(path);
    logger.setSilent(silent);
    if (!categories.isEmpty())
        logger.setCategories(categories);

    VString code;
    // A text that is passed in takes the place of the file, even when it is empty; the file is not
    // read then.
    if (content) {
        code = *content;
    } else {
        VFile file(fileName);
        if (!file.open(VIODevice::ReadOnly)) {
            logger.log(u"Failed to open file "_s + fileName, zelSyntax, {});
            return FailedToOpen;
        }
        code = VString::fromUtf8(file.readAll());
    }
    logger.setCode(code);

    // Copies the messages logged so far, so it has to be called after the last of them. A failure
    // passed in is returned as it is. Otherwise errors outrank warnings: two warnings and no error
    // give HasWarnings.
    const auto finish = [&](LintResult result) {
        if (json) {
            for (const VZelJS::LoggerMessage &message : logger.messages())
                json->append(messageAsJson(message));
        }
        if (result != LintSuccess)
            return result;
        if (logger.hasErrors())
            return HasErrors;
        return logger.hasWarnings() ? HasWarnings : LintSuccess;
    };

    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(&engine);
    parser.setRecovery(VZelJS::Parser::RecoveryMode::MissingMemberName, true);
    parser.setRecovery(VZelJS::Parser::RecoveryMode::MissingOperand, true);
    // With the recovery modes on, there can be a tree although parsing failed. The checks then
    // still run on what was read, and the failure is reported at the end through `parsed`.
    const bool parsed = parser.parse();
    for (const VZelJS::DiagnosticMessage &message : parser.diagnosticMessages())
        logger.log(message.message, zelSyntax, message.loc);
    UiProgram *program = parser.ast();
    if (!program)
        return finish(FailedToParse);

    VZelJSResourceFileMapper mapper(resourceFiles);
    // Import paths given for this file replace those of the constructor; the two lists are not
    // merged.
    const VStringList paths = importPaths.isEmpty() ? m_importPaths : importPaths;
    auto importer = std::make_shared<VZelJSImporter>(paths, mapper.isEmpty() ? nullptr : &mapper,
                                                     VZelJSImporter::UseBuiltins |
                                                         VZelJSImporter::ImplicitFolder);
    auto target = VZelJSScope::create();
    target->setFilePath(VDir::cleanPath(path));
    LintVisitor visitor(
        target, importer.get(), &logger,
        VZelJSImportVisitor::implicitImportDirectory(path, mapper.isEmpty() ? nullptr : &mapper),
        zeldirFiles);
    VZelJSTypeResolver resolver(importer.get());
    // Runs the visitor over the document. This must come before LintChecks is made, which copies
    // the visitor's scripts and the import qualifiers when it is constructed.
    resolver.init(&visitor, program);

    LintChecks checks(visitor, resolver, contextProperties);
    checks.run();
    // Stable, so findings at one offset stay in the order they were made: "Unqualified access"
    // comes before the compiler's message about the same name.
    std::stable_sort(checks.findings.begin(), checks.findings.end(),
                     [](const LintFinding &a, const LintFinding &b) {
                         return a.location.offset < b.location.offset;
                     });
    for (const LintFinding &finding : checks.findings)
        logger.log(finding.text, finding.id, finding.location, true, true, finding.fix);
    return finish(parsed ? LintSuccess : FailedToParse);
}
