// The suggestion generators of completion: members of a scope, ids, the
// types a document can name, JavaScript identifiers, keywords and snippets
// of statements, labels and what may start a binding.

#include "zells/features/vzellscompletion.h"

#include "zells/analysis/vzellsscopesearch_p.h"
#include "zells/analysis/vzellsutils.h"
#include "zells/features/vzellscompletion_p.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzelsignalnames.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <string>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using VLspSpecification::CompletionItemKind;

namespace {

// The type resolver of a parsed document's item; null for anything else.
std::shared_ptr<VZelJSTypeResolver> suggestionResolverOf(const DomItem &fileItem)
{
    // Callers depend on the null: suggestReachableTypes then offers nothing, and the expression
    // completion leaves out the members of the global object.
    if (fileItem.internalKind() != DomType::ZelFile)
        return nullptr;
    return VZelLSUtils::typeResolverOf(fileItem);
}

// A tracker that has seen `name` already; a null tracker sees nothing.
bool alreadySeen(VZelLSCompletion::Tracker *usedNames, const VString &name)
{
    // Asking also records the name: the first call for "width" returns false and later ones return
    // true. Ask once per name, right before offering it, or the name gets lost.
    return usedNames && usedNames->hasSeen(name);
}

// A type a document names, read through the newest parse of its own
// document that the environment of `item` holds when the handle the document
// was resolved with is not read yet: reading that one would build the other
// document's scopes once more (the newest parse of an open document is read
// already; a document on disk is then read once).
VZelJSScope::ConstPtr reachableTypeOf(const DomItem &item, const VZelJSScopeConstHandle &handle)
{
    if (handle.isPending()) {
        const VString path = handle.factory()->filePath();
        // An empty path cannot be looked up, so such a handle goes straight to the fallback below.
        const std::shared_ptr<ZelFile> file =
            path.isEmpty() ? nullptr : item.goToFile(path).ownerAs<ZelFile>();
        // The newest parse is taken if it has a scope and that scope is a different one. Otherwise
        // there is nothing to gain, and the handle itself is read.
        if (file && file->semanticScopeHandle().data() &&
            file->semanticScopeHandle().data() != handle.data())
            return file->semanticScopeHandle().toStrongRef();
    }
    return handle.toStrongRef();
}

bool isZelObjectScope(const VZelJSScope::ConstPtr &scope)
{
    // Whatever is neither a function nor a lexical scope counts as an object, and so ends the
    // outward walks of the expression completion. The scope must not be null.
    return scope->scopeType() != VZelJSScope::JSFunctionScope &&
           scope->scopeType() != VZelJSScope::JSLexicalScope;
}

} // namespace

// Leaves insertText unset, so a client inserts the label itself. Callers that want something else,
// such as suggestPragmas or the detail texts below, fill in the item afterwards.
VLspSpecification::CompletionItem VZelLSCompletionPrivate::completionItem(const VString &label,
                                                                          CompletionItemKind kind)
{
    VLspSpecification::CompletionItem item;
    item.label = label.toUtf8();
    item.kind = VJsonValue(int(kind));
    return item;
}

// ---- The snippet builder

VLspSpecification::CompletionItem VZelLSCompletion::makeSnippet(std::string_view label,
                                                                std::string_view insertText)
{
    CompletionItem item;
    // A string view need not end in a zero byte, so the length is passed along.
    item.label = VByteArray(label.data(), vsizetype(label.size()));
    item.insertText = VByteArray(insertText.data(), vsizetype(insertText.size()));
    item.kind = VJsonValue(int(CompletionItemKind::Snippet));
    // Makes the client read $1 or ${1:value} as tab stops and $0 as the final cursor position
    // instead of inserting them literally.
    item.insertTextFormat = VLspSpecification::InsertTextFormat::Snippet;
    // The client adds the indentation of the current line to the following ones, so the snippet
    // texts carry just the tabs of their own nesting.
    item.insertTextMode = VLspSpecification::InsertTextMode::AdjustIndentation;
    return item;
}

VLspSpecification::CompletionItem VZelLSCompletion::makeSnippet(std::string_view qualifier,
                                                                std::string_view label,
                                                                std::string_view insertText)
{
    if (qualifier.empty())
        return makeSnippet(label, insertText);
    // The qualifier goes into both texts: "Foo" with the label "bar" shows and inserts "Foo.bar".
    // An empty one was handled above, as it would leave a leading dot.
    const std::string prefix = std::string(qualifier) + '.';
    return makeSnippet(prefix + std::string(label), prefix + std::string(insertText));
}

// ---- Expressions and statements

void VZelLSCompletion::suggestJSExpressionCompletion(const DomItem &item,
                                                     BackInsertIterator result) const
{
    // Shared by the member generators below. A name is offered by the first one that finds it, so
    // the order of the calls decides which of two equal names wins.
    Tracker usedNames;
    // The owner is the expression in front of the dot. Without one, everything visible from the
    // cursor is offered; with one, the members of its type.
    const DomItem owner = ownerOfQualifiedExpression(item);
    if (!owner) {
        for (const char *keyword : {"null", "false", "true"})
            *result = VZelLSCompletionPrivate::completionItem(keyword, CompletionItemKind::Value);
        // Ids and type names do not go through the tracker, so neither hides a member of the same
        // name.
        idsCompletions(item.component(GoTo::Strict), result);
        suggestReachableTypes(item, Singleton | AttachedType, CompletionItemKind::Class, result);

        const ScopePtr nearest = item.nearestSemanticScope().toStrongRef();
        // Without a scope the global object's members are left out as well; keywords, ids and
        // types have already been appended.
        if (!nearest)
            return;
        // Enumerations are taken from the nearest scope alone; the walk below does not collect
        // them.
        enumerationCompletion(nearest, &usedNames, result);
        methodCompletion(nearest, &usedNames, result);
        propertyCompletion(nearest, &usedNames, result);

        // Up to the enclosing object, which ends each walk.
        using Member =
            void (VZelLSCompletion::*)(const ScopePtr &, Tracker *, BackInsertIterator) const;
        // One complete walk per kind of member: first the JavaScript identifiers of the scopes,
        // then methods, then properties. The nearest scope's methods and properties were offered
        // above, so the tracker skips them when the walk meets them again.
        for (Member member :
             {&VZelLSCompletion::jsIdentifierCompletion, &VZelLSCompletion::methodCompletion,
              &VZelLSCompletion::propertyCompletion}) {
            for (ScopePtr scope = nearest; scope; scope = scope->parentScope()) {
                (this->*member)(scope, &usedNames, result);
                // Tested after the call, so the enclosing object still contributes its own members
                // while the objects around it do not.
                if (isZelObjectScope(scope))
                    break;
            }
        }

        // The global object comes last, so that a local name wins over a global one.
        if (const auto resolver = suggestionResolverOf(item.containingFile())) {
            const ScopePtr global = resolver->jsGlobalObject();
            methodCompletion(global, &usedNames, result);
            propertyCompletion(global, &usedNames, result);
        }
        return;
    }

    const auto type = VZelLSUtils::resolveExpressionType(owner, VZelLSUtils::ResolveActualType);
    // An owner whose type cannot be resolved gets no suggestions, rather than those of the
    // surrounding scope.
    if (!type || !type->semanticScope)
        return;
    const ScopePtr scope = type->semanticScope;
    switch (type->type) {
    // An enumeration value has no members to offer.
    case VZelLSUtils::EnumerationValueIdentifier:
        return;
    case VZelLSUtils::EnumerationIdentifier:
        suggestEnumerationsAndEnumerationValues(scope, type->name.value_or(VString()), usedNames,
                                                result);
        return;
    case VZelLSUtils::ComponentIdentifier:
        // In `Type.` the name may stand for the attached object, so its members come first and win
        // over equal names of the type itself.
        if (const ScopePtr attached = scope->attachedType()) {
            methodCompletion(attached, &usedNames, result);
            propertyCompletion(attached, &usedNames, result);
            suggestEnumerationsAndEnumerationValues(attached, type->name.value_or(VString()),
                                                    usedNames, result);
        }
        // The type's own enumerations are offered just as for a singleton.
        [[fallthrough]];
    case VZelLSUtils::SingletonIdentifier:
        if (type->name)
            suggestEnumerationsAndEnumerationValues(scope, *type->name, usedNames, result);
        break;
    default:
        break;
    }
    // Reached by component names, singletons and the kinds without a case of their own; the two
    // enumeration cases have returned.
    methodCompletion(scope, &usedNames, result);
    propertyCompletion(scope, &usedNames, result);
}

void VZelLSCompletion::suggestJSStatementCompletion(const DomItem &item,
                                                    BackInsertIterator result) const
{
    suggestJSExpressionCompletion(item, result);
    // Behind a dot a member is being typed and no statement can begin, so the expression
    // suggestions are all there is.
    if (VZelLSUtils::isFieldMemberAccess(item) || VZelLSUtils::isFieldMemberExpression(item))
        return;

    suggestVariableDeclarationStatementCompletion(result, WithSemicolon);
    *result = makeSnippet("{ statements... }", "{\n\t$0\n}");
    *result = makeSnippet("if (condition) { statements }", "if ($1) {\n\t$0\n}");
    *result = makeSnippet("do { statements } while (condition);", "do {\n\t$1\n} while ($0);");
    *result = makeSnippet("while (condition) { statements...}", "while ($1) {\n\t$0\n}");
    *result = makeSnippet("for (initializer; condition; increment) { statements... }",
                          "for ($1;$2;$3) {\n\t$0\n}");
    *result =
        makeSnippet("for (property in object) { statements... }", "for ($1 in $2) {\n\t$0\n}");
    *result = makeSnippet("for (element of array) { statements... }", "for ($1 of $2) {\n\t$0\n}");
    *result = makeSnippet("try { statements... } catch(error) { statements... }",
                          "try {\n\t$1\n} catch($2) {\n\t$0\n}");
    *result = makeSnippet("try { statements... } finally { statements... }",
                          "try {\n\t$1\n} finally {\n\t$0\n}");
    *result = makeSnippet(
        "try { statements... } catch(error) { statements... } finally { statements... }",
        "try {\n\t$1\n} catch($2) {\n\t$3\n} finally {\n\t$0\n}");
    for (const char *keyword : {"return", "throw"})
        *result = VZelLSCompletionPrivate::completionItem(keyword, CompletionItemKind::Keyword);

    const DomType kind = item.internalKind();
    // `case` and `default` fit inside the block of a switch and inside its clauses.
    bool inClause = kind == DomType::ScriptCaseBlock || kind == DomType::ScriptCaseClause ||
                    kind == DomType::ScriptDefaultClause;
    // The statements of a clause are a plain list, so the parent has to tell where it belongs.
    // Just the direct parent counts: in `case 1: { }` a list between the braces belongs to the
    // block and gets no case snippets.
    if (!inClause && kind == DomType::List) {
        const DomType parentKind = item.directParent().internalKind();
        inClause =
            parentKind == DomType::ScriptCaseClause || parentKind == DomType::ScriptDefaultClause;
    }
    if (inClause)
        suggestCaseAndDefaultStatementCompletion(result);
    suggestContinueAndBreakStatementIfNeeded(item, result);
}

void VZelLSCompletion::suggestVariableDeclarationStatementCompletion(BackInsertIterator result,
                                                                     AppendOption option) const
{
    // The semicolon goes into label and inserted text alike. With WithSemicolon, `let` shows as
    // "let variable = value;" and inserts "let ${1:variable} = $0;"; without it the text also fits
    // the head of a for loop.
    const std::string end = option == WithSemicolon ? ";" : "";
    for (const char *keyword : {"let", "var", "const"}) {
        const std::string k(keyword);
        *result = makeSnippet(k + " variable = value" + end, k + " ${1:variable} = $0" + end);
    }
}

// Each clause comes with and without braces. The braces give it a block of its own, to which let
// and const declarations stay local.
void VZelLSCompletion::suggestCaseAndDefaultStatementCompletion(BackInsertIterator result) const
{
    *result = makeSnippet("case value: statements...", "case ${1:value}:\n\t$0");
    *result = makeSnippet("case value: { statements... }", "case ${1:value}: {\n\t$0\n}");
    *result = makeSnippet("default: statements...", "default:\n\t$0");
    *result = makeSnippet("default: { statements... }", "default: {\n\t$0\n}");
}

// Walks outwards from the cursor and offers `continue` and `break` where an enclosing statement
// accepts them. In a switch inside a while loop, the switch yields `break` and the loop then adds
// `continue`.
void VZelLSCompletion::suggestContinueAndBreakStatementIfNeeded(const DomItem &item,
                                                                BackInsertIterator result) const
{
    // Either flag means that `break` has been offered already, so it appears once however many
    // statements are nested.
    bool inLabel = false;
    bool inSwitch = false;
    for (DomItem current = item; current; current = current.directParent()) {
        switch (current.internalKind()) {
        // The outermost script expression bounds the walk, as what encloses it is no JavaScript
        // statement.
        case DomType::ScriptExpression:
            return;
        case DomType::ScriptForStatement:
        case DomType::ScriptForEachStatement:
        case DomType::ScriptWhileStatement:
        case DomType::ScriptDoWhileStatement:
            *result =
                VZelLSCompletionPrivate::completionItem("continue", CompletionItemKind::Keyword);
            if (!inLabel && !inSwitch)
                *result =
                    VZelLSCompletionPrivate::completionItem("break", CompletionItemKind::Keyword);
            // The nearest loop accepts both keywords, so looking further out could add nothing.
            return;
        // A switch accepts `break` but not `continue`, so the walk goes on in search of a loop.
        case DomType::ScriptSwitchStatement:
            if (!inLabel && !inSwitch) {
                *result =
                    VZelLSCompletionPrivate::completionItem("break", CompletionItemKind::Keyword);
                inSwitch = true;
            }
            break;
        // A labelled statement can be left with `break` and its label; `continue` still needs a
        // loop further out.
        case DomType::ScriptLabelledStatement:
            if (!inLabel && !inSwitch) {
                *result =
                    VZelLSCompletionPrivate::completionItem("break", CompletionItemKind::Keyword);
                inLabel = true;
            }
            break;
        default:
            break;
        }
    }
}

// Offers the labels around the cursor, innermost first, with the same bound as the walk for
// `continue` and `break`. Labels of neighbouring statements are not reached, since just parents
// are visited.
void collectLabels(const DomItem &context, VZelLSCompletion::BackInsertIterator result)
{
    for (DomItem current = context; current; current = current.directParent()) {
        if (current.internalKind() == DomType::ScriptExpression)
            return;
        if (current.internalKind() != DomType::ScriptLabelledStatement)
            continue;
        const VString label = current.field(u"label").value().toString();
        if (!label.isEmpty())
            *result = VZelLSCompletionPrivate::completionItem(label, CompletionItemKind::Value);
    }
}

// ---- Bindings and types

void VZelLSCompletion::suggestBindingCompletion(const DomItem &item,
                                                BackInsertIterator result) const
{
    // Comes before the scope lookup, so attached types are offered even where no scope is found.
    suggestReachableTypes(item, AttachedType, CompletionItemKind::Class, result);

    ScopePtr scope;
    const DomItem owner = ownerOfQualifiedExpression(item);
    if (!owner) {
        scope = item.zelObject(GoTo::Strict, FilterUpOptions::ReturnOuter)
                    .semanticScope()
                    .toStrongRef();
    } else {
        const auto type = VZelLSUtils::resolveExpressionType(owner, VZelLSUtils::ResolveActualType);
        // A module qualifier, as in `import Foo as F`, has types behind its dot but no properties
        // or signals. The scope stays null, and the attached types from above are the whole
        // answer.
        if (type && type->type != VZelLSUtils::ModuleQualifierIdentifier)
            scope = type->semanticScope;
    }
    if (!scope)
        return;
    // The null tracker switches the duplicate filter off: unlike in an expression, one single
    // scope is listed here and nothing outside it can repeat its names.
    propertyCompletion(scope, nullptr, result);
    signalHandlerCompletion(scope, nullptr, result);
}

void VZelLSCompletion::suggestReachableTypes(const DomItem &item, int symbolKinds,
                                             CompletionItemKind kind,
                                             BackInsertIterator result) const
{
    const auto resolver = suggestionResolverOf(item.containingFile());
    if (!resolver)
        return;
    // What is already typed in front of the name. With the qualifier "F.", the imported name
    // "F.Item" passes the test below and is labelled "Item", as the client has the rest.
    const VString qualifiers = VZelLSUtils::qualifiersFrom(item);
    const VHash<VString, VZelJS::ImportedScope> &types = resolver->importedTypes();
    for (auto it = types.cbegin(); it != types.cend(); ++it) {
        const VString &name = it.key();
        // The name tests come before the type is fetched, because fetching may mean reading
        // another document.
        if (name.contains(u"$internal$.") || name.contains(u"$anonymous$.") ||
            name.contains(u"$module$.") || !name.startsWith(qualifiers))
            continue;
        const ScopePtr type = reachableTypeOf(item, it.value().scope);
        if (!type)
            continue;
        const bool singleton = type->isSingleton();
        const bool reference = type->isReferenceType();
        // A type needs to match one of the requested kinds and is offered once even if it matches
        // several. Singletons are kept out of the object and value kinds. For Constructor
        // suggestions an object type must also be creatable, since it is to be instantiated.
        const bool fits = ((symbolKinds & Singleton) && singleton) ||
                          ((symbolKinds & AttachedType) && type->attachedType()) ||
                          ((symbolKinds & ObjectType) && reference && !singleton &&
                           (kind != CompletionItemKind::Constructor || type->isCreatable())) ||
                          ((symbolKinds & ValueType) && !reference && !singleton);
        if (fits)
            *result = VZelLSCompletionPrivate::completionItem(name.mid(qualifiers.size()), kind);
    }
}

// ---- Members of a scope

void VZelLSCompletion::propertyCompletion(const ScopePtr &scope, Tracker *usedNames,
                                          BackInsertIterator result) const
{
    // A null scope is accepted and yields nothing, here and in the generators below, so callers
    // can pass on the result of a lookup unchecked.
    if (!scope)
        return;
    const VHash<VString, VZelJSMetaProperty> properties = scope->properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (alreadySeen(usedNames, it.key()))
            continue;
        CompletionItem item =
            VZelLSCompletionPrivate::completionItem(it.key(), CompletionItemKind::Property);
        // The detail reads "has type int" for a writable property and "has type readonly int" for
        // one that is not. A property without a type name is shown as "var".
        const VString typeName = it.value().typeName();
        VString detail = u"has type "_s;
        if (!it.value().isWritable())
            detail += u"readonly "_s;
        detail += typeName.isEmpty() ? u"var"_s : typeName;
        item.detail = detail.toUtf8();
        *result = item;
    }
}

void VZelLSCompletion::methodCompletion(const ScopePtr &scope, Tracker *usedNames,
                                        BackInsertIterator result) const
{
    if (!scope)
        return;
    const VHash<VString, VZelJSMetaMethod> methods = scope->methods();
    for (auto it = methods.cbegin(); it != methods.cend(); ++it) {
        // Tested before the tracker, so a method that is not public does not use up its name and
        // hide a public member found later.
        if (it.value().access() != VZelJSMetaMethod::Public)
            continue;
        if (alreadySeen(usedNames, it.key()))
            continue;
        *result = VZelLSCompletionPrivate::completionItem(it.key(), CompletionItemKind::Method);
    }
}

void VZelLSCompletion::signalHandlerCompletion(const ScopePtr &scope, Tracker *usedNames,
                                               BackInsertIterator result) const
{
    if (!scope)
        return;
    const VHash<VString, VZelJSMetaMethod> methods = scope->methods();
    for (auto it = methods.cbegin(); it != methods.cend(); ++it) {
        const VZelJSMetaMethod &method = it.value();
        if (method.access() != VZelJSMetaMethod::Public ||
            method.methodType() != VZelJSMetaMethodType::Signal)
            continue;
        // Empty when the signal's name has no handler form; that is checked first, before the
        // value is read.
        const std::optional<VString> handler = VZelSignalNames::signalNameToHandlerName(it.key());
        // The tracker gets the handler's name, not the signal's, so a signal and its handler do
        // not hide each other.
        if (!handler || alreadySeen(usedNames, *handler))
            continue;
        *result = VZelLSCompletionPrivate::completionItem(*handler, CompletionItemKind::Method);
    }
}

void VZelLSCompletion::jsIdentifierCompletion(const ScopePtr &scope, Tracker *usedNames,
                                              BackInsertIterator result) const
{
    if (!scope)
        return;
    // Holds what this scope itself declares, which is why the expression completion calls this
    // once for each scope on its way outwards.
    const auto &identifiers = scope->ownJSIdentifiers();
    for (auto it = identifiers.cbegin(); it != identifiers.cend(); ++it) {
        if (alreadySeen(usedNames, it.key()))
            continue;
        CompletionItem item =
            VZelLSCompletionPrivate::completionItem(it.key(), CompletionItemKind::Variable);
        const VZelJSScope::JavaScriptIdentifier &identifier = it.value();
        VString detail = u"has type "_s;
        // With a known type the detail reads "has type const T" or "has type T". Without one the
        // keyword stands in for it: "has type const" or "has type var".
        if (identifier.typeName) {
            if (identifier.isConst)
                detail += u"const "_s;
            detail += *identifier.typeName;
        } else {
            detail += identifier.isConst ? u"const"_s : u"var"_s;
        }
        item.detail = detail.toUtf8();
        *result = item;
    }
}

void VZelLSCompletion::enumerationCompletion(const ScopePtr &scope, Tracker *usedNames,
                                             BackInsertIterator result) const
{
    // Offers the names of the enumerations; their values come from enumerationValueCompletion.
    if (!scope)
        return;
    const VHash<VString, VZelJSMetaEnum> enumerations = scope->enumerations();
    for (auto it = enumerations.cbegin(); it != enumerations.cend(); ++it) {
        if (alreadySeen(usedNames, it.key()))
            continue;
        *result = VZelLSCompletionPrivate::completionItem(it.key(), CompletionItemKind::Enum);
    }
}

void VZelLSCompletion::enumerationValueCompletionHelper(const VStringList &keys,
                                                        BackInsertIterator result) const
{
    // The values bypass the tracker, so a key that occurs in two enumerations is listed twice.
    for (const VString &key : keys)
        *result = VZelLSCompletionPrivate::completionItem(key, CompletionItemKind::EnumMember);
}

void VZelLSCompletion::enumerationValueCompletion(const ScopePtr &scope,
                                                  const VString &enumeratorName,
                                                  BackInsertIterator result) const
{
    if (!scope)
        return;
    const VZelJSMetaEnum enumeration = scope->enumeration(enumeratorName);
    // A known enumeration name limits the result to its own keys. Any other name, an empty one
    // included, falls through to the keys of all enumerations of the scope.
    if (enumeration.isValid()) {
        enumerationValueCompletionHelper(enumeration.keys(), result);
        return;
    }
    const VHash<VString, VZelJSMetaEnum> enumerations = scope->enumerations();
    for (auto it = enumerations.cbegin(); it != enumerations.cend(); ++it)
        enumerationValueCompletionHelper(it.value().keys(), result);
}

void VZelLSCompletion::suggestEnumerationsAndEnumerationValues(const ScopePtr &scope,
                                                               const VString &enumName,
                                                               Tracker &usedNames,
                                                               BackInsertIterator result) const
{
    if (!scope)
        return;
    enumerationValueCompletion(scope, enumName, result);
    // If the name is an enumeration, its values above are the full answer. If it is something
    // else, such as the name of the type, the enumerations can be named next, so they are added to
    // the values.
    if (!scope->enumeration(enumName).isValid())
        enumerationCompletion(scope, &usedNames, result);
}

void VZelLSCompletion::idsCompletions(const DomItem &component, BackInsertIterator result) const
{
    vCDebug(ZelLsp::completionsLog) << "adding ids completions";
    // The ids are the keys of the component's `ids` field. They are offered as values, with no
    // detail about the object behind them.
    for (const VString &id : component.field(u"ids").keys())
        *result = VZelLSCompletionPrivate::completionItem(id, CompletionItemKind::Value);
}
