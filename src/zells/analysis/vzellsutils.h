#pragma once

// VZelLSUtils: the language server's analysis over the DOM. Free functions
// and value records without state: positions and locations, the items under
// a cursor, what a name means, definitions, usages and rename edits. Nothing
// here sends anything; the request modules turn the results into protocol
// records.
//
// Every function reads the DOM snapshot its caller holds and the semantic
// scopes attached to it; none keeps state, so any thread that owns a
// snapshot may call them. A failure gives an empty optional, an empty item
// or a null scope, with debug messages on "vyr.languageserver.utils".
//
//   VByteArray url = VZelLSUtils::lspUriToZelUrl(params.textDocument.uri);
//   auto items = VZelLSUtils::itemsFromTextLocation(doc, line, character);
//   if (!items.isEmpty())
//       auto where = VZelLSUtils::findDefinitionOf(items.first().domItem);

#include "zells/analysis/vzellsrecords.h"

#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class VZelJSTypeResolver;

namespace VLspSpecification {
struct Range;
}

namespace VZelLSUtils {

V_DECLARE_LOGGING_CATEGORY(utilsLog)

using DomItem = VZelJS::Dom::DomItem;
using ScopePtr = VZelJSScope::ConstPtr;

// --- URIs, ranges, identifiers, build command.

// The code model keys documents by the client's URI bytes as they arrive, so
// both conversions give their argument back.
VByteArray lspUriToZelUrl(const VByteArray &uri);
VByteArray zelUrlToLspUri(const VByteArray &url);

// The protocol range of a location: start (line - 1, column - 1), end (row,
// column); a coordinate below 0 (the all-zero "no location") reads as 0.
VLspSpecification::Range zelLocationToLspLocation(const Location &location);

// The command line that rebuilds the type registrations of the build folder
// at `path`: "cmake" with "--build", path, "-t", "all_zeltyperegistrations".
// An argument list for a process, never a shell line.
std::pair<VString, VStringList> cmakeBuildCommand(const VString &path);

// Exactly one identifier token of the lexer covering the whole text: escapes
// count as the characters they stand for, keywords are no identifiers, and
// blanks or line breaks around a name make it none.
bool isValidEcmaScriptIdentifier(VStringView text);

// --- Member accesses (a.b, a.b.c; a[b] is none).

bool isFieldMemberExpression(const DomItem &item);
bool isFieldMemberAccess(const DomItem &item);
bool isFieldMemberBase(const DomItem &item);
// The parts of a member access from its start up to the part that holds
// `stopAtChild` (the whole access when it is empty): every part of a chain,
// in order, so that a.b.c stopped at c gives a and b.
VList<VString> fieldMemberExpressionBits(const DomItem &item,
                                         const DomItem &stopAtChild = DomItem());
// The qualifiers written in front of `item`, each followed by ".".
VString qualifiersFrom(const DomItem &item);

// --- Items at a position.

// The DOM items under a 0-based line and character of a parsed document: the
// chosen item first, then its adjacent neighbours. Empty for anything that is
// not a parsed document and for a line past the text's last line.
VList<ItemLocation> itemsFromTextLocation(const DomItem &file, int line, int character);
// The item that starts at the location's 1-based line and column.
DomItem sourceLocationToDomItem(const DomItem &file, const VZelJS::SourceLocation &location);

// --- Scope search.

using ScopePredicate = std::function<bool(const ScopePtr &)>;
ScopePtr findDefiningScopeIf(const ScopePtr &scope, const ScopePredicate &check);
ScopePtr findDefiningScopeForProperty(const ScopePtr &scope, const VString &name);
ScopePtr findDefiningScopeForBinding(const ScopePtr &scope, const VString &name);
ScopePtr findDefiningScopeForMethod(const ScopePtr &scope, const VString &name);
ScopePtr findDefiningScopeForEnumeration(const ScopePtr &scope, const VString &name);
ScopePtr findDefiningScopeForEnumerationKey(const ScopePtr &scope, const VString &name);
// Along the base types only; every type once, so a cycle of bases ends.
ScopePtr propertyOwnerFrom(const ScopePtr &type, const VString &name);
ScopePtr methodOwnerFrom(const ScopePtr &type, const VString &name);

std::optional<IdentifierType> hasMethodOrSignal(const ScopePtr &scope, const VString &name);
std::optional<SignalOrProperty> resolveNameInZelScope(const VString &name, const ScopePtr &owner);
std::optional<ExpressionType> resolveSignalOrPropertyExpressionType(const VString &name,
                                                                    const ScopePtr &scope,
                                                                    ResolveOptions options);
std::optional<ExpressionType> methodFromReferrerScope(const ScopePtr &referrerScope,
                                                      const VString &name, ResolveOptions options);
std::optional<ExpressionType> propertyFromReferrerScope(const ScopePtr &referrerScope,
                                                        const VString &name,
                                                        ResolveOptions options);
std::optional<ExpressionType>
propertyBindingFromReferrerScope(const ScopePtr &referrerScope, const VString &name,
                                 ResolveOptions options, const VZelJSTypeResolver *typeResolver);
ScopePtr findScopeOfSpecialItems(const ScopePtr &scope, const DomItem &item);
std::optional<ExpressionType> resolveTypeName(const VZelJSTypeResolver *typeResolver,
                                              const VString &name, const DomItem &item,
                                              ResolveOptions options);

// --- Expression types.

// While one lives, the expression types worked out on its thread reuse what
// they found about the script expressions that own the items: their file,
// enclosing method and function, and nearest scope. For one pass over a
// document that nothing changes meanwhile, such as a highlighting walk.
class ResolveMemo
{
public:
    ResolveMemo();
    ~ResolveMemo();
    ResolveMemo(const ResolveMemo &) = delete;
    ResolveMemo &operator=(const ResolveMemo &) = delete;

    struct Data;

private:
    std::unique_ptr<Data> m_data;
    Data *m_previous = nullptr;
};

// The item's direct parent; while a memo is active, the parents of the last
// few script items asked for are kept.
DomItem parentItem(const DomItem &item);
// Tells the active memo, if any, what a walk knows of a script item it
// reached: `line` holds the item, its parent, the parent's parent and so on
// up to the top, as the walk's trail gives them (what a walk up from the
// item finds). The item's parent, its chain from the script expression that
// owns it and that expression's items above are then read from it. The
// memo refers to `line` until the next call: the walk calls again, with an
// empty line, before the items or the line go.
void noteWalkLine(const std::vector<const DomItem *> &line);
// item.zelObject() and item.rootZelObject(GoTo::MostLikely), read from the
// line of the walk that visits the item, if any.
DomItem zelObjectOf(const DomItem &item);
DomItem rootZelObjectOf(const DomItem &item);

std::optional<ExpressionType> resolveExpressionType(const DomItem &item, ResolveOptions options);
std::optional<ExpressionType> resolveFieldMemberExpressionType(const DomItem &item,
                                                               ResolveOptions options);
DomItem findJSIdentifierDefinition(const DomItem &item, const VString &name);
bool findDefinitionFromItem(const DomItem &item, const VString &name);
DomItem baseObject(const DomItem &object);

// --- Declarations across parses.

// Whether two scopes are the same declaration: the same scope, or scopes of
// two parses of one document at the same place in its tree of scopes (the
// same file, inline component, object path and names). Scopes of type
// descriptions and scripts are the same only when they are one scope.
bool sameDeclaringScope(const ScopePtr &a, const ScopePtr &b);
// The scope that stands for `scope` in the newest parse of its document that
// the environment of `someItem` holds (its locations count in that text), or
// `scope` itself when it is the newest or has no counterpart there.
ScopePtr newestScopeOf(const DomItem &someItem, const ScopePtr &scope);

// --- Definitions.

std::optional<Location> locationFromDomItem(const DomItem &item,
                                            VZelJS::Dom::FileLocationRegion region);
std::optional<Location> findDefinitionOf(const DomItem &item);
std::optional<Location> findTypeDefinitionOf(const DomItem &object);

// --- Usages.

VZelJS::Dom::FieldFilter filterForFindUsages();
Usages findUsagesOf(const DomItem &item);
void findUsagesHelper(const DomItem &item, const VString &name, Usages &result);
void findUsagesOfNonJSIdentifiers(const DomItem &item, const VString &name, Usages &result);

// --- Rename.

std::optional<RequestError> checkNameForRename(const DomItem &item, const VString &newName,
                                               const std::optional<ExpressionType> &expressionType);
RenameUsages renameUsagesOf(const DomItem &item, const VString &newName,
                            const std::optional<ExpressionType> &expressionType);

} // namespace VZelLSUtils
