// Declarations across parses. Every parse of a document makes scopes of its
// own, and a document keeps the scopes of the documents it was resolved
// against when it was parsed: a document opened or changed later has other
// scopes for the same declarations. A scope of a document is therefore named
// by what it is: its file and its place in the file's tree of scopes, one
// step a level from the file's root. A step is the kind of the scope, its
// inline component's name, its type (or function) name and its rank among
// the siblings that agree in these three, so that an edit that moves text
// (lines above, a comment) or adds a member of another kind keeps every
// name.

#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomexternalitems.h"

#include <algorithm>

using namespace VZelJS::Dom;

namespace VZelLSUtils {

namespace {

struct ScopeStep
{
    VZelJSScope::ScopeType type = VZelJSScope::ZELScope;
    VString inlineComponent;
    VString typeName;
    int rank = 0;
};

bool sameStepKind(const VZelJSScope &a, const VZelJSScope &b)
{
    return a.scopeType() == b.scopeType() && a.inlineComponentName() == b.inlineComponentName() &&
           a.baseTypeName() == b.baseTypeName();
}

// The deepest tree a document's scopes make is bounded by the parser's own
// nesting limit; a chain longer than this is no document's.
constexpr int maximumScopeDepth = 100000;

// The steps from the file's root scope down to `scope`, and that root; none
// when the scope is no part of a document's tree (a type description, a
// script) or a scope above it is gone.
std::optional<std::pair<std::vector<ScopeStep>, ScopePtr>> stepsFromRoot(const ScopePtr &scope)
{
    if (!scope || scope->filePath().isEmpty())
        return std::nullopt;
    std::vector<ScopeStep> steps;
    ScopePtr s = scope;
    for (int depth = 0; depth < maximumScopeDepth; ++depth) {
        const ScopePtr parent = s->parentScope();
        if (!parent) {
            if (!s->isFileRootComponent())
                return std::nullopt;
            std::reverse(steps.begin(), steps.end());
            return std::pair{std::move(steps), s};
        }
        int rank = 0;
        bool found = false;
        for (const VZelJSScope::Ptr &sibling : parent->childScopes()) {
            if (sibling.get() == s.get()) {
                found = true;
                break;
            }
            if (sameStepKind(*sibling, *s))
                ++rank;
        }
        if (!found)
            return std::nullopt;
        steps.push_back(
            ScopeStep{s->scopeType(), s->inlineComponentName(), s->baseTypeName(), rank});
        s = parent;
    }
    return std::nullopt;
}

bool sameSteps(const std::vector<ScopeStep> &a, const std::vector<ScopeStep> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ScopeStep &x, const ScopeStep &y) {
                          return x.type == y.type && x.rank == y.rank &&
                                 x.inlineComponent == y.inlineComponent && x.typeName == y.typeName;
                      });
}

// The child of `parent` the step names, or null.
ScopePtr childAtStep(const ScopePtr &parent, const ScopeStep &step)
{
    int rank = 0;
    for (const VZelJSScope::Ptr &child : parent->childScopes()) {
        if (child->scopeType() != step.type ||
            child->inlineComponentName() != step.inlineComponent ||
            child->baseTypeName() != step.typeName)
            continue;
        if (rank++ == step.rank)
            return child;
    }
    return nullptr;
}

} // namespace

bool sameDeclaringScope(const ScopePtr &a, const ScopePtr &b)
{
    if (a == b)
        return true;
    if (!a || !b || a->filePath() != b->filePath() || a->scopeType() != b->scopeType())
        return false;
    const auto fromA = stepsFromRoot(a);
    if (!fromA)
        return false;
    const auto fromB = stepsFromRoot(b);
    return fromB && sameSteps(fromA->first, fromB->first);
}

ScopePtr newestScopeOf(const DomItem &someItem, const ScopePtr &scope)
{
    const auto steps = stepsFromRoot(scope);
    if (!steps)
        return scope;
    const std::shared_ptr<ZelFile> file = someItem.goToFile(scope->filePath()).ownerAs<ZelFile>();
    if (!file)
        return scope;
    ScopePtr s = file->semanticScopeHandle().toStrongRef();
    if (!s || s == steps->second)
        return scope;
    for (const ScopeStep &step : steps->first) {
        s = childAtStep(s, step);
        if (!s)
            return scope;
    }
    return s;
}

} // namespace VZelLSUtils
