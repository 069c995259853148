/*
 * Runs registered passes over the scope tree of a document and answers their type lookups.
 * analyze() walks the tree and offers object, grouped and attached scopes to each pass in turn. A
 * pass can call the resolve functions, which reach the importer through the manager and give a
 * null element when nothing is found.
 */
#include "vyr/zelcompiler/vzelsapassmanager.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <vector>

using namespace Vyr::StringLiterals;

namespace VZelSA {

namespace {

// The resolver's importer is preferred and the visitor's is the fallback; either may be missing,
// and the callers turn a null result into a null element.
VZelJSImporter *importerOf(const PassManager *manager)
{
    if (!manager)
        return nullptr;
    if (manager->typeResolver() && manager->typeResolver()->importer())
        return manager->typeResolver()->importer();
    return manager->visitor() ? manager->visitor()->importer() : nullptr;
}

} // namespace

ElementPass::~ElementPass() = default;

bool ElementPass::shouldRun(const Element &)
{
    return true;
}

Element ElementPass::resolveType(const VString &moduleName, const VString &typeName) const
{
    VZelJSImporter *importer = importerOf(m_manager);
    if (!importer)
        return Element();
    // The messages stay in this local list and are not passed on; the caller sees only whether the
    // type was found.
    VList<VZelJS::DiagnosticMessage> problems;
    const VZelJS::ContextualTypes types =
        importer->importModule(moduleName, VString(), {}, &problems);
    if (!types.hasType(typeName))
        return Element();
    return Element(types.type(typeName).scope.toStrongRef());
}

Element ElementPass::resolveAttached(const VString &moduleName, const VString &typeName) const
{
    const Element type = resolveType(moduleName, typeName);
    return type ? Element(type.scope()->attachedType()) : Element();
}

Element ElementPass::resolveBuiltinType(const VString &typeName) const
{
    VZelJSImporter *importer = importerOf(m_manager);
    if (!importer || typeName.isEmpty())
        return Element();
    const VZelJS::ContextualTypes builtins = importer->importBuiltins();
    // For "VString" the keys tried are "VString" and then "$internal$.VString"; a JavaScript
    // global is tried only after both miss.
    for (const VString &key : {typeName, u"$internal$."_s + typeName}) {
        if (builtins.hasType(key))
            return Element(builtins.type(key).scope.toStrongRef());
    }
    const auto global = builtins.type(u"$internal$.GlobalObject"_s).scope.toStrongRef();
    if (global) {
        const VZelJSMetaProperty property = global->property(typeName);
        if (property.isValid() && property.type())
            return Element(property.type());
    }
    return Element();
}

PassManager::PassManager(VZelJSImportVisitor *visitor, VZelJSTypeResolver *resolver)
    : m_visitor(visitor), m_resolver(resolver)
{}

PassManager::~PassManager() = default;

void PassManager::registerElementPass(std::unique_ptr<ElementPass> pass)
{
    if (!pass)
        return;
    // The raw pointer is taken before the move below, which leaves `pass` null.
    m_passView.append(pass.get());
    m_passes.append(std::shared_ptr<ElementPass>(std::move(pass)));
}

void PassManager::analyze(const Element &root)
{
    if (!root)
        return;
    std::vector<VZelJSScope::ConstPtr> stack{root.scope()};
    while (!stack.empty()) {
        const VZelJSScope::ConstPtr scope = stack.back();
        stack.pop_back();
        switch (scope->scopeType()) {
        case VZelJSScope::ZELScope:
        case VZelJSScope::GroupedPropertyScope:
        case VZelJSScope::AttachedPropertyScope: {
            const Element element(scope);
            for (ElementPass *pass : m_passView) {
                if (pass->shouldRun(element))
                    pass->run(element);
            }
            break;
        }
        // Other scopes are not offered to the passes, but their children are still pushed, so
        // objects nested in them are reached.
        default:
            break;
        }
        const auto &children = scope->childScopes();
        // Children go on the stack last to first: with A, B, C the next pop is A, and A's whole
        // subtree is done before B.
        for (vsizetype i = children.size(); i-- > 0;)
            stack.push_back(children.at(i));
    }
}

PassManager *PassManagerPrivate::createPassManager(VZelJSImportVisitor *visitor,
                                                   VZelJSTypeResolver *resolver)
{
    return new PassManager(visitor, resolver);
}

} // namespace VZelSA
