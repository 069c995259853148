/*
 * Walks a parsed document and builds its tree of scopes below m_target: objects, inline
 * components, grouped and attached properties and script functions, each with its members and
 * bindings. visit(UiProgram) prepares the target and loads the implicit types, and import
 * statements add theirs to m_types, which later type look-ups read. During the walk a visit enters
 * a scope on the m_entered stack and the matching endVisit leaves it, so m_current is the scope
 * that new members land in. What needs the whole document waits for endVisit(UiProgram), which
 * settles property types, then aliases, then function indices. The importer and the logger are
 * both optional: without them, types stay unresolved or problems go unreported.
 */
#include "vyr/zelcompiler/vzeljsimportvisitor.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzelsignalnames.h"
#include "vyr/zelcompiler/vzeljsclosestname.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"
#include "vyr/zelcompiler/vzeljsutils.h"

#include <vector>

using namespace Vyr::StringLiterals;
using namespace VZelJS::AST;

namespace {

// The names of the inline components a document declares, found before the
// document is walked: a property may name one declared further down.
class InlineComponentNames : public Visitor
{
public:
    VSet<VString> names;

    // Returning true lets the search go on into the component's own object, so names declared
    // deeper down are collected as well.
    bool visit(UiInlineComponent *node) override
    {
        names.insert(VString(node->name));
        return true;
    }
    // No component is declared inside these.
    bool visit(UiImport *) override { return false; }
    bool visit(UiPragma *) override { return false; }
    bool visit(UiPublicMember *) override { return false; }
    bool visit(UiSourceElement *) override { return false; }
    bool visit(UiScriptBinding *) override { return false; }
    bool visit(UiEnumDeclaration *) override { return false; }
    // Excessive depth is passed over in this first pass; the main visitor has its own handler,
    // which logs it.
    void throwRecursionDepthError() override {}
};

// The source range of a whole dotted name, from the start of its first part to the end of its
// last, dots included. With "VB.Item" at offset 10, the first token covers 10 to 12 and the last
// ends at 17, so the length becomes 7. A null id gives an invalid, empty location.
VZelJS::SourceLocation spanOf(UiQualifiedId *id)
{
    if (!id)
        return {};
    VZelJS::SourceLocation location = id->identifierToken;
    for (UiQualifiedId *part = id->next; part; part = part->next)
        location.length = part->identifierToken.end() - location.begin();
    return location;
}

// Joins two tokens into one range: a first token at offset 10 and a last one ending at 30 give
// length 20. When the last token is missing or ends before the first begins, the first is returned
// unchanged, which keeps the length from going negative.
VZelJS::SourceLocation span(const VZelJS::SourceLocation &first, const VZelJS::SourceLocation &last)
{
    VZelJS::SourceLocation location = first;
    if (last.isValid() && last.end() > first.begin())
        location.length = last.end() - first.begin();
    return location;
}

// An empty name does not count as lower-case, so callers need no check of their own before the
// first character is read.
bool startsLower(VStringView name)
{
    return !name.isEmpty() && name.at(0).isLower();
}

// An absent type annotation becomes an empty string, which then serves as the type name of an
// untyped parameter.
VString typeText(Type *type)
{
    return type ? type->toString() : VString();
}

} // namespace

namespace VZelJS {

// Walks outwards to the scope whose ids `scope` can see: the file root, an inline component, or an
// object wrapped in an implicit component. If none of these is met, the outermost scope stands in
// for the component, so null comes back only for a null argument. The result serves as a key in
// IdTable::ids; declaring an id and resolving an alias must both go through here to meet in the
// same table.
const VZelJSScope *IdTable::componentOf(const VZelJSScope *scope)
{
    // Owns the parent while the raw pointer `scope` refers to it, since parentScope() hands out a
    // shared pointer that would otherwise end with the statement.
    VZelJSScope::Ptr keep;
    while (scope) {
        if (scope->scopeType() == VZelJSScope::ZELScope &&
            (scope->isFileRootComponent() || scope->isInlineComponent() ||
             scope->isWrappedInImplicitComponent()))
            return scope;
        keep = scope->parentScope();
        if (!keep)
            return scope;
        scope = keep.get();
    }
    return nullptr;
}

} // namespace VZelJS

// Delegates with the scope behind the handle, so the walk fills that very scope and the handle's
// holders see the result.
VZelJSImportVisitor::VZelJSImportVisitor(const VZelJSScopeHandle &target, VZelJSImporter *importer,
                                         VZelJSLogger *logger,
                                         const VString &implicitImportDirectory,
                                         const VStringList &zeldirFiles)
    : VZelJSImportVisitor(target.data(), importer, logger, implicitImportDirectory, zeldirFiles)
{}

// A null target is replaced by a fresh scope. The other methods rely on this: they fall back to
// m_target whenever m_current is null and do not test it again.
VZelJSImportVisitor::VZelJSImportVisitor(const VZelJSScope::Ptr &target, VZelJSImporter *importer,
                                         VZelJSLogger *logger,
                                         const VString &implicitImportDirectory,
                                         const VStringList &zeldirFiles)
    : m_target(target ? target : VZelJSScope::create()), m_importer(importer), m_logger(logger),
      m_implicitImportDirectory(implicitImportDirectory), m_zeldirFiles(zeldirFiles),
      m_ids(std::make_shared<VZelJS::IdTable>())
{}

VZelJSImportVisitor::~VZelJSImportVisitor() = default;

// The folder part of the document's path after the mapper's translation: "a/b/Main.zel" gives
// "a/b". A path without a slash gives "." and a file directly below the root gives "/", so the
// result is never an empty string, which visit(UiProgram) would take as "no folder to import".
VString VZelJSImportVisitor::implicitImportDirectory(const VString &filePath,
                                                     const VZelJSResourceFileMapper *mapper)
{
    const VString path = VZelJSUtils::zelBuildPathFromSourcePath(mapper, filePath);
    const vsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return u"."_s;
    if (slash == 0)
        return u"/"_s;
    return path.left(slash);
}

// ---------------------------------------------------------------------------
// Scope stack.

void VZelJSImportVisitor::enter(Node *node, const VZelJSScope::Ptr &scope)
{
    m_entered.append({node, scope});
    m_current = scope;
}

// Undoes enter() only when `node` is the one on top of the stack. Several visits return without
// entering a scope (the root object, an id, a literal binding, a property without a script), yet
// their endVisit still calls this. Without the test, such a call would pop the scope of an
// enclosing node, and later members would land in the wrong object.
void VZelJSImportVisitor::leave(Node *node)
{
    if (m_entered.isEmpty() || m_entered.constLast().first != node)
        return;
    m_entered.removeLast();
    m_current = m_entered.isEmpty() ? VZelJSScope::Ptr() : m_entered.constLast().second;
}

// Creates a scope for a piece of JavaScript below the current scope and enters it under `node`.
// The endVisit of that same node has to call leave(), or the scope stays current for whatever
// follows.
VZelJSScope::Ptr VZelJSImportVisitor::enterJavaScriptScope(Node *node, VZelJSScope::ScopeType type,
                                                           const VString &name,
                                                           const VZelJS::SourceLocation &location)
{
    // The parent is fixed here, before enter() changes m_current; after that call the new scope
    // itself would be the current one.
    auto scope = VZelJSScope::create(type, m_current ? m_current : m_target);
    scope->setBaseTypeName(name);
    scope->setFilePath(m_target->filePath());
    scope->setSourceLocation(location);
    enter(node, scope);
    return scope;
}

// The nearest enclosing object scope, `scope` itself included. Function, lexical, grouped and
// attached scopes are skipped; when no object is found, the document's root scope is returned, so
// the result is not null.
VZelJSScope::Ptr VZelJSImportVisitor::objectScopeOf(VZelJSScope::Ptr scope) const
{
    while (scope && scope->scopeType() != VZelJSScope::ZELScope)
        scope = scope->parentScope();
    return scope ? scope : m_target;
}

// The function that the current position belongs to, looking outwards through lexical blocks only.
// A scope of another kind ends the search, so a block never reaches a function beyond the object
// that holds it; in that case the current scope itself is returned.
VZelJSScope::Ptr VZelJSImportVisitor::functionScopeAround() const
{
    for (VZelJSScope::Ptr scope = m_current; scope; scope = scope->parentScope()) {
        if (scope->scopeType() == VZelJSScope::JSFunctionScope)
            return scope;
        if (scope->scopeType() != VZelJSScope::JSLexicalScope)
            break;
    }
    return m_current;
}

// ---------------------------------------------------------------------------
// Types.

void VZelJSImportVisitor::addTypes(const VZelJS::ContextualTypes &types)
{
    // Entries go in one by one with no test for a name already present, unlike
    // ContextualTypes::addTypes, which skips taken names. The order of the calls therefore
    // matters: builtins, then the document's folder, then the imports as they are written.
    for (auto it = types.types().cbegin(); it != types.types().cend(); ++it)
        m_types.insert(it.key(), it.value());
}

// Gives the stored handle rather than the scope behind it, for places that keep a reference to the
// type, such as a property or a parameter. An unknown name gives a default-constructed handle;
// callers test the name with resolveType() first.
VZelJSScopeConstHandle VZelJSImportVisitor::typeHandle(const VString &name) const
{
    const auto it = m_types.constFind(name);
    return it != m_types.cend() ? it.value().scope : VZelJSScopeConstHandle();
}

// Looks up the name exactly as written, qualifier included: after an import "as VB" the key is
// "VB.Item", not "Item". Null means that the name is unknown.
VZelJSScope::ConstPtr VZelJSImportVisitor::resolveType(const VString &name) const
{
    const auto it = m_types.constFind(name);
    if (it != m_types.cend())
        return it.value().scope.data();
    return nullptr;
}

// A problem that carries its own position is logged there; one without is logged at the import
// statement, so that the message still points into the document.
void VZelJSImportVisitor::logImportProblems(const VList<VZelJS::DiagnosticMessage> &problems,
                                            const VZelJS::SourceLocation &location)
{
    if (!m_logger)
        return;
    for (const auto &problem : problems)
        m_logger->log(problem.message, zelImport, problem.loc.isValid() ? problem.loc : location);
}

// The known type name nearest to `name` (see VZelJSClosestName).
VString VZelJSImportVisitor::closestTypeName(const VString &name) const
{
    VZelJSClosestName closest(name);
    for (auto it = m_types.cbegin(); it != m_types.cend(); ++it)
        closest.consider(it.key());
    return closest.result();
}

// The message and suggestion for an unknown name, computed once per name because the search for
// the closest name goes through the whole type table. The returned reference points into the
// cache, which a later call may clear, so it has to be used before the next look-up.
const VZelJSImportVisitor::UnresolvedTypeText &
VZelJSImportVisitor::unresolvedTypeText(const VString &name)
{
    // A document names the same unknown type again and again.
    if (m_unresolvedTypeTextsFor != m_types.size()) {
        m_unresolvedTypeTexts.clear();
        // The size of m_types serves as the mark of its state. A new name changes the size and
        // drops the cached texts, since it may be a closer match; replacing the scope behind an
        // existing name leaves the set of names, and so the suggestions, as they were.
        m_unresolvedTypeTextsFor = m_types.size();
    }
    auto it = m_unresolvedTypeTexts.find(name);
    if (it == m_unresolvedTypeTexts.end()) {
        UnresolvedTypeText text;
        text.message = name + u" was not found. Did you add all imports and dependencies?"_s;
        text.closest = closestTypeName(name);
        if (!text.closest.isEmpty())
            text.suggestion = u"Did you mean \""_s + text.closest + u"\"?"_s;
        it = m_unresolvedTypeTexts.insert(name, text);
    }
    return it.value();
}

// Logs an unknown type at the place where it is named. A fix suggestion goes along only if a close
// enough name exists; its replacement text is that name and its range is `location`, which should
// therefore cover just the type name.
void VZelJSImportVisitor::logUnresolvedType(const VString &name,
                                            const VZelJS::SourceLocation &location)
{
    if (!m_logger)
        return;
    const UnresolvedTypeText &text = unresolvedTypeText(name);
    std::optional<VZelJSFixSuggestion> suggestion;
    if (!text.closest.isEmpty())
        suggestion = VZelJSFixSuggestion(text.suggestion, location, text.closest);
    m_logger->log(text.message, zelImport, location, true, true, suggestion);
}

// Gives `scope` its base in three steps: the name as a known type, then as "Doc.Inner" through the
// importer, else a logged problem. The base type name is stored before any of this, so a scope
// whose base is unknown or rejected still tells what was written.
void VZelJSImportVisitor::setBaseType(const VZelJSScope::Ptr &scope, const VString &name,
                                      const VZelJS::SourceLocation &location)
{
    scope->setBaseTypeName(name);
    const auto it = m_types.constFind(name);
    VZelJSScopeConstHandle base;
    if (it != m_types.cend()) {
        base = it.value().scope;
    } else if (const VZelJSScope::ConstPtr inner =
                   VZelJSImporter::qualifiedInlineComponent(m_types, name)) {
        base = VZelJSScopeConstHandle(inner);
    } else {
        logUnresolvedType(name, location);
        return;
    }
    // A chain of bases leading back to this scope is cut here; bases still
    // pending are not loaded for the check.
    std::shared_ptr<const VZelJSScope> step = base.data();
    // Follows the bases from the new one upwards and gives up if `scope` turns up: for A based on
    // B and B based on A, the second assignment finds its own scope and is refused. The depth
    // limit ends the walk when the bases form a ring that does not contain `scope`, which the
    // comparison alone would never leave.
    for (int depth = 0; step && depth < 100000; ++depth) {
        if (step == scope) {
            if (m_logger)
                m_logger->log(u"The base type "_s + name + u" of "_s + scope->internalName() +
                                  u" leads back to it"_s,
                              zelImport, location);
            return;
        }
        step = step->baseTypeHandle().data();
    }
    // The base is set after the check, because code that climbs the bases, such as property
    // look-up, would otherwise run into the ring.
    scope->setBaseType(base);
}

// Creates the scope of an object but does not enter it. Callers first record the binding in the
// owner and then call enter(), since entering changes m_current, from which the owner and the
// parent are taken. Without a type name the scope has neither a base nor a location.
VZelJSScope::Ptr VZelJSImportVisitor::newObjectScope(UiQualifiedId *typeName)
{
    auto scope = VZelJSScope::create(VZelJSScope::ZELScope, m_current ? m_current : m_target);
    scope->setFilePath(m_target->filePath());
    scope->setSourceLocation(spanOf(typeName));
    if (typeName)
        setBaseType(scope, typeName->toString(), spanOf(typeName));
    return scope;
}

// "Mode" (an enumeration of the object) or "Type.Mode" (of a type it names):
// a property of an enumeration type.
bool VZelJSImportVisitor::isEnumerationName(const VZelJSScope::Ptr &owner,
                                            const VString &name) const
{
    // The last dot separates the enumeration from its type, so a qualified type stays whole:
    // "VB.Item.Mode" looks for "Mode" in the type "VB.Item".
    const vsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return owner->hasEnumeration(name);
    const VZelJSScope::ConstPtr type = resolveType(name.left(dot));
    return type && type->hasEnumeration(name.mid(dot + 1));
}

// Tells whether a value of this property is wrapped in an implicit component, which gives the
// value's object an id table of its own (see componentOf). The property is looked up on the owner;
// an unknown property counts as not being one.
bool VZelJSImportVisitor::isComponentProperty(const VZelJSScope::Ptr &owner,
                                              const VString &name) const
{
    const VZelJSMetaProperty property = owner->property(name);
    if (!property.isValid())
        return false;
    const VZelJSScope::ConstPtr type = property.type();
    // Both spellings are compared because a property whose type was resolved gives the internal
    // name, while an unresolved one still has the name from its declaration.
    const VString typeName = type ? type->internalName() : property.typeName();
    return typeName == u"VZelComponent"_s || typeName == u"Component"_s;
}

// ---------------------------------------------------------------------------
// Document, imports and pragmas.

bool VZelJSImportVisitor::visit(UiProgram *node)
{
    // Contents go first, before the flags and names are set again, so that a target already filled
    // once does not keep members of the earlier text.
    m_target->clearDocumentContents();
    m_target->setScopeType(VZelJSScope::ZELScope);
    m_target->setIsComposite(true);
    m_target->setIsFileRootComponent(true);
    // The path has to be known before the name, which is derived from it: "a/Main.zel" makes the
    // document "Main". Values already present on the target are kept.
    if (m_target->filePath().isEmpty() && m_logger && !m_logger->filePath().isEmpty())
        m_target->setFilePath(VDir::cleanPath(m_logger->filePath()));
    if (m_target->internalName().isEmpty() && !m_target->filePath().isEmpty())
        m_target->setInternalName(VFileInfo(m_target->filePath()).baseName());
    enter(node, m_target);
    InlineComponentNames inlineComponents;
    // Collected ahead of the walk so that visit(UiPublicMember) can tell a component declared
    // further down from a type that does not exist.
    node->accept(&inlineComponents);
    m_laterInlineComponents = inlineComponents.names;
    m_pendingPropertyTypes.clear();

    if (m_importer) {
        addTypes(m_importer->importBuiltins());
        if (!m_implicitImportDirectory.isEmpty())
            addTypes(m_importer->importDirectory(m_implicitImportDirectory));
    }
    // The document's own file names the document itself, when that name is a
    // type name (as for the documents of a folder, an upper-case first letter).
    if (!m_target->internalName().isEmpty() && m_target->internalName().at(0).isUpper() &&
        !m_target->filePath().isEmpty()) {
        // The folder import may have entered this same document under its name; that entry is
        // replaced by the scope being filled, so a reference to the document from inside leads to
        // the target itself. A type of the same name from another file keeps its place.
        const auto own = m_types.constFind(m_target->internalName());
        if (own == m_types.cend() || own.value().scope.data()->filePath() == m_target->filePath())
            m_types.insert(m_target->internalName(), {VZelJSScopeConstHandle(m_target), {}});
    }
    return true;
}

void VZelJSImportVisitor::endVisit(UiProgram *)
{
    // Every inline component is known now.
    for (const PendingPropertyType &pending : m_pendingPropertyTypes) {
        // The property is read back from its owner instead of being kept in the pending entry, so
        // the flags set at its declaration survive when it is inserted again with its type.
        VZelJSMetaProperty property = pending.owner->ownProperty(pending.name);
        const auto type = resolveType(pending.typeName);
        if (!property.isValid() || !type) {
            logUnresolvedType(pending.typeName, pending.location);
            continue;
        }
        property.setType(typeHandle(pending.typeName));
        property.setTypeName(type->internalName().isEmpty() ? pending.typeName
                                                            : type->internalName());
        pending.owner->insertPropertyIdentifier(property);
    }
    m_pendingPropertyTypes.clear();
    // Must follow the loop above: an alias takes its type from its target, and that target may be
    // a property whose type was pending until now.
    resolveAliases();
    assignRuntimeFunctionIndices();
    m_entered.clear();
    // After the walk the root stays current, whereas leave() on the last entry would have set
    // m_current to null.
    m_current = m_target;
}

bool VZelJSImportVisitor::visit(UiPragma *node)
{
    if (node->name == u"Singleton"_s) {
        m_target->setIsSingleton(true);
    } else if (node->name == u"ComponentBehavior"_s) {
        for (UiPragmaValueList *value = node->values; value; value = value->next) {
            if (value->value == u"Bound"_s)
                m_ids->componentsBound = true;
            else if (value->value == u"Unbound"_s)
                m_ids->componentsBound = false;
        }
    }
    return true;
}

bool VZelJSImportVisitor::visit(UiImport *node)
{
    if (!m_importer)
        return true;
    const VString qualifier(node->importId);
    // Recorded before the import is tried, so a qualifier is known to bindingOwner() even if its
    // module cannot be found. The list holds each qualifier once, though several imports may share
    // it.
    if (!qualifier.isEmpty() && !m_qualifiers.contains(qualifier))
        m_qualifiers.append(qualifier);
    const VZelJS::SourceLocation location = node->fileNameToken;
    if (node->importUri) {
        // Without a version in the statement this stays default-constructed, and importModule()
        // takes an absent major as a request for the highest one found.
        VZelJS::TypeVersion version;
        if (node->version) {
            version.major = node->version->majorVersion;
            version.minor = node->version->minorVersion;
        }
        VList<VZelJS::DiagnosticMessage> problems;
        addTypes(
            m_importer->importModule(node->importUri->toString(), qualifier, version, &problems));
        logImportProblems(problems, location);
        return true;
    }
    const VString written(node->fileName);
    if (written.isEmpty())
        return true;
    VString path = written;
    // Relative names are resolved against the implicit import folder, or the document's own folder
    // when none was given: "../parts" in "a/b" becomes "a/parts". A path starting with ":/" names
    // a resource and is kept as written.
    if (VDir::isRelativePath(path) && !path.startsWith(u":/"_s)) {
        const VString folder = !m_implicitImportDirectory.isEmpty()
                                   ? m_implicitImportDirectory
                                   : implicitImportDirectory(m_target->filePath(), nullptr);
        path = VDir::cleanPath(folder + u'/' + written);
    }
    // The suffix alone decides between a script and a folder, and this test comes before the
    // folder check, since a script file is not a folder and would be reported as a missing one.
    if (written.endsWith(u".js"_s) || written.endsWith(u".mjs"_s)) {
        VList<VZelJS::DiagnosticMessage> problems;
        addTypes(m_importer->importScript(path, qualifier, &problems));
        logImportProblems(problems, location);
        return true;
    }
    if (!VFileInfo(path).isDir()) {
        if (m_logger)
            m_logger->log(u"Directory \""_s + written + u"\" does not exist"_s, zelImport,
                          location);
        return true;
    }
    addTypes(m_importer->importDirectory(path, qualifier));
    return true;
}

// ---------------------------------------------------------------------------
// Objects and components.

bool VZelJSImportVisitor::visit(UiInlineComponent *node)
{
    // The component's scope is created and entered here, before its object is visited. That object
    // then fills this scope rather than making another one, because it is noted in m_inlineRoots.
    auto scope = VZelJSScope::create(VZelJSScope::ZELScope, m_current ? m_current : m_target);
    const VString name(node->name);
    scope->setInlineComponentName(name);
    scope->setInternalName(name);
    scope->setOwnModuleName(m_target->ownModuleName());
    scope->setIsComposite(true);
    scope->setFilePath(m_target->filePath());
    scope->setSourceLocation(node->identifierToken);
    if (node->component)
        m_inlineRoots.append(node->component);
    // The component is known by its name and, qualified, by the document's.
    m_types.insert(name, {VZelJSScopeConstHandle(scope), {}});
    if (!m_target->internalName().isEmpty())
        m_types.insert(m_target->internalName() + u'.' + name, {VZelJSScopeConstHandle(scope), {}});
    enter(node, scope);
    return true;
}

void VZelJSImportVisitor::endVisit(UiInlineComponent *node)
{
    leave(node);
}

bool VZelJSImportVisitor::visit(UiObjectDefinition *node)
{
    UiQualifiedId *typeName = node->qualifiedTypeNameId;
    const VZelJS::SourceLocation location = spanOf(typeName);

    // The root object fills the target; an inline component's object fills
    // the component's scope. Neither enters a scope of its own.
    const bool inlineRoot = m_inlineRoots.contains(node);
    if (inlineRoot || (!m_rootSeen && m_current == m_target)) {
        if (!inlineRoot)
            m_rootSeen = true;
        const VZelJSScope::Ptr scope = m_current;
        // An inline component keeps the position of its name, which was set when its scope was
        // created; the document root takes that of its type name.
        if (!inlineRoot)
            scope->setSourceLocation(location);
        if (typeName)
            setBaseType(scope, typeName->toString(), location);
        // Returns without enter(): the scope was entered by the program or the inline component.
        // The leave() in endVisit finds another node on top and does nothing.
        return true;
    }

    // "font { ... }": a block of bindings of the grouped property "font".
    if (typeName && !typeName->next && startsLower(typeName->name())) {
        bool attached = false;
        auto group = groupScopeFor(m_current, typeName->toString(), location, &attached);
        enter(node, group);
        return true;
    }

    auto owner = m_current ? m_current : m_target;
    auto scope = newObjectScope(typeName);
    // The owner is compared as well, since the array stays on the stack while its elements are
    // walked. An object nested inside an element has that element as its owner, so it is handled
    // as a child and not as another element.
    if (!m_arrayBindings.isEmpty() && m_arrayBindings.constLast().owner == owner) {
        const ArrayBinding &array = m_arrayBindings.constLast();
        // The flag is set before the walk goes into the object, because componentOf() reads it
        // when an id inside is declared and chooses the id table by it.
        scope->setIsWrappedInImplicitComponent(array.wrapped);
        VZelJSMetaPropertyBinding binding(location, array.name);
        binding.setObject(VZelJSScopeConstHandle(scope));
        array.owner->addOwnPropertyBinding(std::move(binding));
    } else if (owner->scopeType() == VZelJSScope::ZELScope) {
        // A child object is a value of its parent's default property.
        const VString defaultProperty = owner->defaultPropertyName();
        // An owner without a default property records no binding; the child scope is still created
        // below it and entered, so its contents are processed as usual.
        if (!defaultProperty.isEmpty()) {
            scope->setIsWrappedInImplicitComponent(isComponentProperty(owner, defaultProperty));
            addObjectBinding(owner, defaultProperty, scope, VZelSA::BindingType::Object, location);
        }
    }
    enter(node, scope);
    return true;
}

void VZelJSImportVisitor::endVisit(UiObjectDefinition *node)
{
    leave(node);
}

void VZelJSImportVisitor::addObjectBinding(const VZelJSScope::Ptr &owner, const VString &name,
                                           const VZelJSScope::Ptr &object, VZelSA::BindingType type,
                                           const VZelJS::SourceLocation &location)
{
    VZelJSMetaPropertyBinding binding(location, name);
    binding.setObject(VZelJSScopeConstHandle(object), type);
    owner->addOwnPropertyBinding(std::move(binding));
}

// The scope a dotted binding name lands in: the object for "x", the grouped
// or attached scope for "anchors.left" or "Keys.enabled" (nested for longer
// names). The last part is returned in `propertyName`.
VZelJSScope::Ptr VZelJSImportVisitor::bindingOwner(UiQualifiedId *id, VString *propertyName)
{
    VZelJSScope::Ptr owner = m_current ? m_current : m_target;
    if (!id) {
        propertyName->clear();
        return owner;
    }
    UiQualifiedId *part = id;
    // "VB.Keys.enabled": a qualifier and a type make one attached name.
    if (part->next && part->next->next && m_qualifiers.contains(VString(part->name()))) {
        const VString qualified = VString(part->name()) + u'.' + VString(part->next->name());
        bool attached = false;
        owner = groupScopeFor(owner, qualified, part->identifierToken, &attached);
        part = part->next->next;
    }
    // Each part but the last moves the owner one level in: for "a.b.c" the scope of "a" is found
    // in the object and that of "b" in the scope of "a", and "c" is returned as the property name.
    for (; part->next; part = part->next) {
        bool attached = false;
        owner = groupScopeFor(owner, VString(part->name()), part->identifierToken, &attached);
    }
    *propertyName = VString(part->name());
    return owner;
}

// The grouped or attached scope of `name` in `owner`: one per object and
// name, made at its first occurrence and recorded there by one binding.
VZelJSScope::Ptr VZelJSImportVisitor::groupScopeFor(const VZelJSScope::Ptr &owner,
                                                    const VString &name,
                                                    const VZelJS::SourceLocation &location,
                                                    bool *attached)
{
    // A const list: reading it shares the scope's list instead of copying it.
    const VList<VZelJSMetaPropertyBinding> bindings = owner->ownPropertyBindingsInSourceOrder();
    for (const VZelJSMetaPropertyBinding &binding : bindings) {
        if (binding.propertyName() != name)
            continue;
        if (binding.bindingType() == VZelSA::BindingType::GroupProperty) {
            *attached = false;
            // The handle stores a const scope, but it was created as a mutable one at the first
            // occurrence, and more bindings are about to be added to it. Thus "anchors.left" and
            // "anchors.right" end up in the same scope.
            return std::const_pointer_cast<VZelJSScope>(binding.groupType().data());
        }
        if (binding.bindingType() == VZelSA::BindingType::AttachedProperty) {
            *attached = true;
            return std::const_pointer_cast<VZelJSScope>(binding.attachedType().data());
        }
    }
    // An upper-case name is an attached type only if the owner has no property of that name and
    // the type is known. A dotted name is looked up in any case, which covers qualifiers in lower
    // case such as "vb.Keys". Whatever remains becomes a grouped property, even when the name is
    // unknown.
    VZelJSScope::ConstPtr attachingType;
    if (!name.isEmpty() && name.at(0).isUpper() && !owner->hasProperty(name))
        attachingType = resolveType(name);
    if (!attachingType && name.contains(u'.'))
        attachingType = resolveType(name);
    *attached = bool(attachingType);

    auto scope = VZelJSScope::create(
        *attached ? VZelJSScope::AttachedPropertyScope : VZelJSScope::GroupedPropertyScope, owner);
    scope->setFilePath(m_target->filePath());
    scope->setSourceLocation(location);
    VZelJSMetaPropertyBinding binding(location, name);
    if (*attached) {
        // Three cases: a known attached type becomes the base, so its properties and signals can
        // be found; a type without one is logged, though its scope is still made to hold the
        // bindings; with no logger the scope just stays without a base.
        const VZelJSScope::ConstPtr type = attachingType->attachedType();
        scope->setInternalName(attachingType->attachedTypeName().isEmpty()
                                   ? name + u" (attached)"_s
                                   : attachingType->attachedTypeName());
        scope->setBaseTypeName(attachingType->attachedTypeName());
        if (type)
            scope->setBaseType(VZelJSScopeConstHandle(type));
        else if (m_logger)
            m_logger->log(name + u" has no attached properties"_s, zelMissingProperty, location);
        scope->setAccessSemantics(VZelJSScope::AccessSemantics::Reference);
        binding.setAttachedType(VZelJSScopeConstHandle(scope));
    } else {
        scope->setInternalName(name + u" (grouped)"_s);
        // An unknown property leaves the group without a base and logs nothing here. A known one
        // passes on its type and also that type's access semantics, while an unresolved type
        // leaves just its name.
        const VZelJSMetaProperty property = owner->property(name);
        if (property.isValid()) {
            const VZelJSScope::ConstPtr type = property.type();
            scope->setBaseTypeName(type ? type->internalName() : property.typeName());
            if (type) {
                scope->setBaseType(VZelJSScopeConstHandle(type));
                scope->setAccessSemantics(type->accessSemantics());
            }
        }
        binding.setGroupType(VZelJSScopeConstHandle(scope));
    }
    owner->addOwnPropertyBinding(std::move(binding));
    return scope;
}

// Handles "name: Type { }" and "Type on name { }". The binding goes to the owner that the dotted
// name leads to, while the object's parent scope is the current object, since newObjectScope()
// works from m_current.
bool VZelJSImportVisitor::visit(UiObjectBinding *node)
{
    VString name;
    auto owner = bindingOwner(node->qualifiedId, &name);
    auto scope = newObjectScope(node->qualifiedTypeNameId);
    VZelSA::BindingType type = VZelSA::BindingType::Object;
    if (node->hasOnToken) {
        // With "on", the object acts on the property instead of being its value, and the base type
        // decides how: a type with the value source interface makes a ValueSource, and anything
        // else, an unresolved base included, an Interceptor.
        const VZelJSScope::ConstPtr base = scope->baseType();
        type = base && base->hasInterface(u"VZelPropertyValueSource"_s)
                   ? VZelSA::BindingType::ValueSource
                   : VZelSA::BindingType::Interceptor;
    } else {
        scope->setIsWrappedInImplicitComponent(isComponentProperty(owner, name));
    }
    addObjectBinding(owner, name, scope, type, spanOf(node->qualifiedId));
    enter(node, scope);
    return true;
}

void VZelJSImportVisitor::endVisit(UiObjectBinding *node)
{
    leave(node);
}

// Enters no scope; it puts the array's owner and property on a stack, from which
// visit(UiObjectDefinition) gives each element its own binding under the same property name. An
// empty array therefore records nothing here.
bool VZelJSImportVisitor::visit(UiArrayBinding *node)
{
    VString name;
    auto owner = bindingOwner(node->qualifiedId, &name);
    m_arrayBindings.append({node, owner, name, isComponentProperty(owner, name)});
    return true;
}

// Pops the array once its elements are done; left on the stack, it would claim the later child
// objects of the same owner as its elements.
void VZelJSImportVisitor::endVisit(UiArrayBinding *node)
{
    if (!m_arrayBindings.isEmpty() && m_arrayBindings.constLast().node == node)
        m_arrayBindings.removeLast();
}

// ---------------------------------------------------------------------------
// Bindings.

// The next relative function index of `scope`; its absolute index is set
// after the walk (until then the scope holds -1 for it).
int VZelJSImportVisitor::nextFunctionIndex(const VZelJSScope::Ptr &scope)
{
    // The current number of entries is the next free index, so the first function of a scope gets
    // 0, the second 1. Appending right away matters: a second call before that would hand out the
    // same number again.
    const int index = int(scope->ownRuntimeFunctionIndices().size());
    scope->addOwnRuntimeFunctionIndex(-1);
    return index;
}

// Declares the parameters of the handled signal as names inside the handler's function scope, so
// that the handler's code can use them. `owner` is the scope the binding is recorded in: for
// "Keys.onPressed" that is the attached scope, whose base types hold the signal, and not the
// surrounding object.
void VZelJSImportVisitor::injectSignalParameters(const VZelJSScope::Ptr &owner,
                                                 const VString &handlerName,
                                                 const VZelJSScope::Ptr &functionScope)
{
    const std::optional<VString> signalName = VZelSignalNames::handlerNameToSignalName(handlerName);
    // A name that cannot be turned into a signal name declares nothing, and the handler is then
    // walked like any other function.
    if (!signalName)
        return;
    const VString &signal = *signalName;
    // The first signal of that name in the search order (the extension of
    // each type before the type; a namespace extension has no signals).
    const auto declare = [&](const VZelJSScope *type) {
        if (!type || !type->hasOwnMethod(signal))
            return false;
        for (const VZelJSMetaMethod &method : type->ownMethods(signal)) {
            if (method.methodType() != VZelJSMetaMethodType::Signal)
                continue;
            for (const VZelJSMetaParameter &parameter : method.parameters()) {
                if (!parameter.name().isEmpty())
                    declareJSName(functionScope, parameter.name(), {},
                                  VZelJSScope::JavaScriptIdentifier::Injected, false,
                                  parameter.typeName());
            }
            // The first signal found ends the search even if it has no parameters, so a signal in
            // a derived type hides one of the same name in its bases. Unnamed parameters are
            // skipped, as code could not refer to them.
            return true;
        }
        return false;
    };
    int depth = 0;
    // The depth limit ends the climb should the base types not come to an end.
    for (VZelJSScope::ConstPtr type = owner; type && depth < 1000;
         type = type->baseType(), ++depth) {
        const VZelJSScope::AnnotatedScope extension = type->ownExtensionType();
        if (extension.extensionSpecifier != VZelJSScope::ExtensionNamespace &&
            declare(extension.scope.get()))
            return;
        if (declare(type.get()))
            return;
    }
}

// Records a script or literal value for `name` in `owner`. Plain literals are stored as values and
// are done; anything else gets a function index and, unless only the structure is wanted, a
// function scope entered under `node`. The caller's endVisit for that node has to call leave().
void VZelJSImportVisitor::addScriptBinding(Node *node, const VZelJSScope::Ptr &owner,
                                           const VString &name, Statement *statement,
                                           const VZelJS::SourceLocation &location)
{
    VZelJSMetaPropertyBinding binding(location, name);
    if (auto *expressionStatement = cast<ExpressionStatement>(statement)) {
        ExpressionNode *expression = expressionStatement->expression;
        // A negative number is parsed as a minus applied to a literal. Folding it here makes "x:
        // -5" the number -5 rather than a script; a minus before anything but a number goes on as
        // an expression.
        if (auto *minus = cast<UnaryMinusExpression>(expression)) {
            if (auto *number = cast<NumericLiteral>(minus->expression)) {
                binding.setNumberLiteral(-number->value);
                owner->addOwnPropertyBinding(std::move(binding));
                return;
            }
        }
        // An expression statement without an expression takes the default branch and is recorded
        // as a script.
        switch (expression ? expression->kind : Node::Kind_Undefined) {
        case Node::Kind_TrueLiteral:
        case Node::Kind_FalseLiteral:
            binding.setBoolLiteral(expression->kind == Node::Kind_TrueLiteral);
            owner->addOwnPropertyBinding(std::move(binding));
            return;
        case Node::Kind_NumericLiteral:
            binding.setNumberLiteral(static_cast<NumericLiteral *>(expression)->value);
            owner->addOwnPropertyBinding(std::move(binding));
            return;
        case Node::Kind_StringLiteral:
            binding.setStringLiteral(VString(static_cast<StringLiteral *>(expression)->value()));
            owner->addOwnPropertyBinding(std::move(binding));
            return;
        case Node::Kind_NullExpression:
            binding.setNullLiteral();
            owner->addOwnPropertyBinding(std::move(binding));
            return;
        default:
            break;
        }
    }

    // Notes the form of the script along with the binding: a block or a function expression is
    // FunctionOrBlock, the bare identifier "undefined" is Undefined, and any other expression is
    // Normal.
    VZelSA::ScriptBindingValueType valueType = VZelSA::ScriptBindingValueType::Normal;
    if (cast<Block>(statement)) {
        valueType = VZelSA::ScriptBindingValueType::FunctionOrBlock;
    } else if (auto *expressionStatement = cast<ExpressionStatement>(statement)) {
        ExpressionNode *expression = expressionStatement->expression;
        if (expression && (expression->kind == Node::Kind_FunctionExpression ||
                           expression->kind == Node::Kind_FunctionDeclaration)) {
            valueType = VZelSA::ScriptBindingValueType::FunctionOrBlock;
        } else if (auto *identifier = cast<IdentifierExpression>(expression);
                   identifier && identifier->name() == u"undefined"_s) {
            valueType = VZelSA::ScriptBindingValueType::Undefined;
        }
    }
    const bool handler = VZelSignalNames::isHandlerName(name);
    // The index is counted in `owner`, which may be a grouped or attached scope, although the
    // function scope made below hangs under the object. It is taken before the structure-only
    // return, so both modes number the functions alike.
    binding.setScript(nextFunctionIndex(owner),
                      handler ? VZelSA::ScriptBindingKind::SignalHandler
                              : VZelSA::ScriptBindingKind::PropertyBinding,
                      valueType);
    owner->addOwnPropertyBinding(std::move(binding));
    if (m_structureOnly)
        return;

    // The script's function scope is a child of the object, whatever the
    // grouped or attached scope the binding is recorded in.
    const VZelJSScope::Ptr object = objectScopeOf(m_current ? m_current : m_target);
    auto scope = VZelJSScope::create(VZelJSScope::JSFunctionScope, object);
    scope->setBaseTypeName(handler ? u"changeHandler"_s : u"binding"_s);
    scope->setInternalName(name);
    scope->setFilePath(m_target->filePath());
    scope->setSourceLocation(
        statement ? span(statement->firstSourceLocation(), statement->lastSourceLocation())
                  : location);
    // Done before the scope is entered and the body walked, so the signal's parameters are already
    // declared when names in the body are met.
    if (handler)
        injectSignalParameters(owner, name, scope);
    enter(node, scope);
}

bool VZelJSImportVisitor::visit(UiScriptBinding *node)
{
    VString name;
    auto owner = bindingOwner(node->qualifiedId, &name);
    const VZelJS::SourceLocation location = spanOf(node->qualifiedId);
    // Just a plain "id" directly in an object is an id; "anchors.id" has a second part and lands
    // in a group, so it stays an ordinary binding. A value that is not a bare identifier also
    // falls through to addScriptBinding().
    if (name == u"id"_s && owner->scopeType() == VZelJSScope::ZELScope &&
        !node->qualifiedId->next) {
        auto *statement = cast<ExpressionStatement>(node->statement);
        auto *identifier = statement ? cast<IdentifierExpression>(statement->expression) : nullptr;
        if (identifier) {
            const VString id(identifier->name());
            owner->setIdSourceLocation(identifier->identifierToken);
            // Ids are kept per component, so two inline components of a document may each have an
            // object called "box" without a clash.
            const VZelJSScope *component = VZelJS::IdTable::componentOf(owner.get());
            // One look-up: an id not met before gets an empty entry here.
            VZelJSScope::Ptr &entry = m_ids->ids[component][id];
            if (entry && m_logger)
                m_logger->log(u"Found a duplicated id. id "_s + id +
                                  u" was first declared elsewhere"_s,
                              zelDuplicatedName, identifier->identifierToken);
            else
                entry = owner;
            m_ids->idOfScope.insert(owner.get(), id);
            return true;
        }
    }
    addScriptBinding(node, owner, name, node->statement, location);
    return true;
}

void VZelJSImportVisitor::endVisit(UiScriptBinding *node)
{
    leave(node);
}

// ---------------------------------------------------------------------------
// Declarations of objects: properties, signals, methods, enumerations.

bool VZelJSImportVisitor::visit(UiPublicMember *node)
{
    VZelJSScope::Ptr owner = m_current ? m_current : m_target;
    const VString name(node->name);
    if (node->type == UiPublicMember::Signal) {
        VZelJSMetaMethod signal(name, VZelJSMetaMethodType::Signal);
        for (UiParameterList *parameter = node->parameters; parameter;
             parameter = parameter->next) {
            VZelJSMetaParameter meta(VString(parameter->name), typeText(parameter->type));
            // A parameter type that is unknown here keeps its written name and is not reported.
            if (const auto type = resolveType(meta.typeName())) {
                meta.setType(typeHandle(meta.typeName()));
                meta.setTypeName(type->internalName());
            }
            signal.addParameter(meta);
        }
        signal.setSourceLocation(span(node->propertyToken, node->rparenToken.isValid()
                                                               ? node->rparenToken
                                                               : node->identifierToken));
        // A duplicate is reported and then added all the same, so the scope lists both
        // declarations.
        if (m_logger && owner->hasOwnMethod(name))
            m_logger->log(u"Duplicated signal name \""_s + name + u"\"."_s, zelDuplicatedName,
                          node->identifierToken);
        owner->addOwnMethod(signal);
        return true;
    }

    VZelJSMetaProperty property;
    property.setPropertyName(name);
    const VString written = node->memberType ? node->memberType->toString() : VString();
    property.setIsList(node->typeModifier == u"list"_s);
    property.setIsWritable(!node->isReadonly());
    property.setIsRequired(node->isRequired());
    property.setIsFinal(node->isFinal());
    if (written == u"alias"_s) {
        property.setIsAlias(true);
        property.setTypeName(written);
        VString target;
        if (auto *statement = cast<ExpressionStatement>(node->statement)) {
            const VZelJS::SourceLocation location =
                span(statement->firstSourceLocation(), statement->lastSourceLocation());
            ExpressionNode *expression = statement->expression;
            // The target as a dotted name: id or id.property[.property].
            VStringList parts;
            // Member access nests from the right: for "box.border.color" the outermost node is
            // "color", then "border", then the identifier "box". Prepending each part restores the
            // written order.
            while (auto *field = cast<FieldMemberExpression>(expression)) {
                parts.prepend(VString(field->name));
                expression = field->base;
            }
            if (auto *identifier = cast<IdentifierExpression>(expression)) {
                parts.prepend(VString(identifier->name()));
                target = parts.join(u'.');
            }
            // The target stays empty if the expression does not start with an identifier, as with
            // a call. resolveAliases() cannot resolve an empty target and reports it, so no
            // message is needed here.
            property.setAliasTarget(target);
            m_aliases.append({owner, name, target, node->identifierToken});
            (void)location;
        } else {
            m_aliases.append({owner, name, VString(), node->identifierToken});
        }
    } else if (!written.isEmpty()) {
        if (const auto type = resolveType(written)) {
            property.setType(typeHandle(written));
            property.setTypeName(type->internalName().isEmpty() ? written : type->internalName());
        } else {
            property.setTypeName(written);
            if (m_laterInlineComponents.contains(written)) {
                // The property is inserted below with the written type name and no type;
                // endVisit(UiProgram) fills in the type once the component's scope exists.
                m_pendingPropertyTypes.append({owner, name, written, node->typeToken});
            } else if (m_logger && !isEnumerationName(owner, written)) {
                // Only the log needs to tell an enumeration from an unknown type.
                logUnresolvedType(written, node->typeToken);
            }
        }
    }
    if (owner->hasOwnProperty(name) && m_logger)
        m_logger->log(u"Duplicated property name \""_s + name + u"\"."_s, zelDuplicatedName,
                      node->identifierToken);
    owner->insertPropertyIdentifier(property);
    if (node->isDefaultMember())
        owner->setOwnDefaultPropertyName(name);

    // The change signal every property declaration brings along.
    if (!m_structureOnly) {
        const VString changed =
            VZelSignalNames::propertyNameToChangedSignalName(name).value_or(u"Changed"_s);
        // Reports a signal written before the property under the name of its change signal, such
        // as "xChanged" before "property int x". Implicit change signals are left out, because a
        // property declared twice has been reported already. With the opposite order, the signal
        // branch above logs a duplicated signal instead.
        if (m_logger && owner->hasOwnMethod(changed)) {
            for (const VZelJSMetaMethod &method : owner->ownMethods(changed)) {
                if (!method.isImplicitChangeSignal())
                    m_logger->log(u"Signal \""_s + changed +
                                      u"\" conflicts with the change signal of "
                                      u"property \""_s +
                                      name + u"\"."_s,
                                  zelDuplicatedName, node->identifierToken);
            }
        }
        VZelJSMetaMethod signal(changed, VZelJSMetaMethodType::Signal);
        signal.setIsImplicitChangeSignal(true);
        signal.setSourceLocation(node->identifierToken);
        owner->addOwnMethod(signal);
    }

    // The expression of an alias is its target and not code to run, so it makes no binding. For
    // other properties the initial value is treated like a binding written separately.
    if (node->statement && !property.isAlias())
        addScriptBinding(node, owner, name, node->statement, node->identifierToken);
    return true;
}

void VZelJSImportVisitor::endVisit(UiPublicMember *node)
{
    leave(node);
}

// Turns a function declared in an object into a method; other source elements pass through
// untouched. Types that cannot be resolved keep their written names, and parameters without an
// annotation have an empty one.
bool VZelJSImportVisitor::visit(UiSourceElement *node)
{
    auto *function = cast<FunctionDeclaration>(node->sourceElement);
    if (!function)
        return true;
    VZelJSScope::Ptr owner = m_current ? m_current : m_target;
    VZelJSMetaMethod method(VString(function->name), VZelJSMetaMethodType::Method);
    for (FormalParameterList *formal = function->formals; formal; formal = formal->next) {
        PatternElement *element = formal->element;
        if (!element)
            continue;
        VZelJSMetaParameter parameter(
            VString(element->bindingIdentifier),
            element->typeAnnotation ? typeText(element->typeAnnotation->type) : VString());
        if (const auto type = resolveType(parameter.typeName()))
            parameter.setType(typeHandle(parameter.typeName()));
        method.addParameter(parameter);
    }
    if (function->typeAnnotation) {
        method.setReturnTypeName(typeText(function->typeAnnotation->type));
        if (const auto type = resolveType(method.returnTypeName()))
            method.setReturnType(typeHandle(method.returnTypeName()));
    }
    method.setSourceLocation(span(function->functionToken().isValid() ? function->functionToken()
                                                                      : function->identifierToken(),
                                  function->rbraceToken()));
    // Methods draw from the same counter as script bindings, so a method and a binding of one
    // object never share an index: a binding first and a method second get 0 and 1.
    method.setJsFunctionIndex(nextFunctionIndex(owner));
    owner->addOwnMethod(method);
    return true;
}

bool VZelJSImportVisitor::visit(UiEnumDeclaration *node)
{
    VZelJSScope::Ptr owner = m_current ? m_current : m_target;
    VZelJSMetaEnum enumeration;
    enumeration.setName(VString(node->name));
    int next = 0;
    for (UiEnumMemberList *member = node->members; member; member = member->next) {
        // A key without a value continues from the one before it: "A, B = 5, C" gives 0, 5 and 6.
        // An explicit value restarts the count, even at a number used earlier.
        const int value = member->valueToken.isValid() ? int(member->value) : next;
        enumeration.addKey(VString(member->member));
        enumeration.addValue(value);
        next = value + 1;
    }
    owner->addOwnEnumeration(enumeration);
    return true;
}

bool VZelJSImportVisitor::visit(UiRequired *node)
{
    VZelJSScope::Ptr owner = m_current ? m_current : m_target;
    // Marks the property as required at this object under its name alone. Nothing is looked up, so
    // the property may be declared in a base type or further down.
    owner->setPropertyLocallyRequired(VString(node->name), true);
    return true;
}

// ---------------------------------------------------------------------------
// After the walk.

void VZelJSImportVisitor::resolveAliases()
{
    // Aliases may point at aliases: resolve in rounds until nothing changes.
    VList<PendingAlias> pending = m_aliases;
    m_aliases.clear();
    bool progress = true;
    // With "alias one: root.two" and "alias two: box.width", the first round cannot settle "one",
    // since "two" has no type yet, but it settles "two"; the second round then settles "one".
    // Aliases pointing at each other make no progress, which ends the loop and leaves them to be
    // reported.
    while (!pending.isEmpty() && progress) {
        progress = false;
        VList<PendingAlias> left;
        for (const PendingAlias &alias : pending) {
            const VStringList parts = alias.target.split(u'.');
            const VZelJSScope *component = VZelJS::IdTable::componentOf(alias.scope.get());
            // Ids come from the component that holds the alias, so an alias inside an inline
            // component does not see ids of the surrounding document.
            const auto ids = m_ids->ids.value(component);
            VZelJSScope::ConstPtr type = alias.target.isEmpty() ? nullptr : ids.value(parts.at(0));
            VZelJSMetaProperty target;
            bool unresolved = !type;
            for (vsizetype i = 1; type && i < parts.size(); ++i) {
                target = type->property(parts.at(i));
                // An alias that has no type yet counts as unresolved, not as a failure: it is put
                // off to the next round, when its own target may be known.
                if (!target.isValid() || (target.isAlias() && !target.type())) {
                    unresolved = true;
                    break;
                }
                type = target.type();
                // The type may be missing for the last part, where the target's type name is
                // enough. Before that it is needed, as the next part is looked up in it.
                if (!type && i + 1 < parts.size()) {
                    unresolved = true;
                    break;
                }
            }
            if (unresolved) {
                left.append(alias);
                continue;
            }
            VZelJSMetaProperty property = alias.scope->ownProperty(alias.name);
            property.setType(type ? VZelJSScopeConstHandle(type) : VZelJSScopeConstHandle());
            // A whole object has no name of its own: its written type names it.
            property.setTypeName(!type                            ? target.typeName()
                                 : type->internalName().isEmpty() ? type->baseTypeName()
                                                                  : type->internalName());
            // An alias to a property takes over whether it can be written. An alias to a whole
            // object, such as "alias item: box", skips the loop, leaves `target` invalid and keeps
            // the value from its declaration.
            if (target.isValid())
                property.setIsWritable(target.isWritable());
            alias.scope->insertPropertyIdentifier(property);
            progress = true;
        }
        pending = left;
    }
    for (const PendingAlias &alias : pending) {
        if (m_logger)
            m_logger->log(u"Cannot resolve alias \""_s + alias.name + u'"', zelUnresolvedAlias,
                          alias.location);
    }
}

// Absolute indices of the document's JavaScript functions: the scopes in
// pre-order, each scope's functions in their relative order.
void VZelJSImportVisitor::assignRuntimeFunctionIndices()
{
    // Replaces the -1 entries left by nextFunctionIndex() and relies on their number alone. With
    // two functions in the root, one in its first child and one in its second, the root gets 0 and
    // 1 and the children 2 and 3. The explicit stack keeps deeply nested documents from using up
    // the call stack.
    int next = 0;
    std::vector<VZelJSScope *> stack{m_target.get()};
    while (!stack.empty()) {
        VZelJSScope *scope = stack.back();
        stack.pop_back();
        const vsizetype count = scope->ownRuntimeFunctionIndices().size();
        if (count > 0) {
            VList<int> indices;
            indices.reserve(count);
            for (vsizetype i = 0; i < count; ++i)
                indices.append(next++);
            scope->setOwnRuntimeFunctionIndices(indices);
        }
        // The scopes are spread over the heap: each child (its children and
        // indices are at its start) is fetched while the ones before it are
        // handled.
        const auto &children = scope->childScopes();
        // Children are pushed from last to first, so the first one is popped next and its whole
        // subtree is numbered before its siblings.
        for (vsizetype i = children.size(); i-- > 0;) {
            VZelJSScope *child = children.at(i).get();
            __builtin_prefetch(child);
            stack.push_back(child);
        }
    }
}

// Logs the problem once per visitor, however often the limit is hit. No node is handed in, so the
// message carries an empty location.
void VZelJSImportVisitor::throwRecursionDepthError()
{
    if (m_depthReported)
        return;
    m_depthReported = true;
    if (m_logger)
        m_logger->log(u"Maximum statement or expression depth exceeded"_s, zelSyntax, {});
}
