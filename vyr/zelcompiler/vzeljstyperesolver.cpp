/*
 * Answers what type names and ids mean in one document. init() takes the import visitor's tables
 * into the resolver, and the lookups then read those members, so init() has to come first. Type
 * names go through the import table, with inline components as the fallback. Ids go through the id
 * table, where both directions climb from a component to the one around it. scopedType() joins the
 * two, ids before types.
 */
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"

using namespace Vyr::StringLiterals;

VZelJSTypeResolver::VZelJSTypeResolver(VZelJSImporter *importer) : m_importer(importer) {}

VZelJSTypeResolver::~VZelJSTypeResolver() = default;

void VZelJSTypeResolver::init(VZelJSImportVisitor *visitor, VZelJS::AST::Node *program)
{
    if (!visitor)
        return;
    // The walk has to come before the reads below, since it fills the tables they fetch.
    if (program)
        program->accept(visitor);
    m_logger = visitor->logger();
    m_root = visitor->result();
    m_types = visitor->importedTypes();
    m_qualifiers = visitor->seenModuleQualifiers();
    m_ids = visitor->idTable();

    VZelJS::ContextualTypes builtins;
    if (m_importer)
        builtins = m_importer->importBuiltins();
    m_jsGlobalObject = builtins.type(u"$internal$.GlobalObject"_s).scope.data();
    m_varType = builtins.type(u"var"_s).scope.data();
}

VZelJSScope::ConstPtr VZelJSTypeResolver::typeForName(const VString &name) const
{
    // The whole name is tried as a key first, so a dotted key in the table wins over an inline
    // component reading of the same text.
    const auto it = m_types.constFind(name);
    if (it != m_types.cend())
        return it.value().scope;
    return VZelJSImporter::qualifiedInlineComponent(m_types, name);
}

VZelJSScope::ConstPtr VZelJSTypeResolver::scopeForId(const VString &id,
                                                     const VZelJSScope::ConstPtr &referrer) const
{
    if (!m_ids || !referrer)
        return nullptr;
    // The referrer's component first, then the components around it.
    for (const VZelJSScope *component = VZelJS::IdTable::componentOf(referrer.get()); component;) {
        const auto ids = m_ids->ids.constFind(component);
        if (ids != m_ids->ids.cend()) {
            if (const VZelJSScope::Ptr found = ids.value().value(id))
                return found;
        }
        // Starting from the parent moves the walk out of this component; without a parent it ends.
        // The nearest component wins, so an inner id hides the same id further out.
        const VZelJSScope::Ptr parent = component->parentScope();
        component = parent ? VZelJS::IdTable::componentOf(parent.get()) : nullptr;
    }
    return nullptr;
}

VString VZelJSTypeResolver::idForScope(const VZelJSScope::ConstPtr &scope,
                                       const VZelJSScope::ConstPtr &referrer) const
{
    if (!m_ids || !scope || !referrer)
        return VString();
    const auto it = m_ids->idOfScope.constFind(scope.get());
    if (it == m_ids->idOfScope.cend())
        return VString();
    const VZelJSScope *owner = VZelJS::IdTable::componentOf(scope.get());
    const VZelJSScope *component = VZelJS::IdTable::componentOf(referrer.get());
    if (owner == component)
        return it.value();
    // scopeForId() climbs without this check, so an outer id can be found there while its name is
    // withheld here.
    if (!m_ids->componentsBound)
        return VString();
    // Bound components see the ids of the components around them.
    while (component) {
        const VZelJSScope::Ptr parent = component->parentScope();
        component = parent ? VZelJS::IdTable::componentOf(parent.get()) : nullptr;
        if (component == owner)
            return it.value();
    }
    return VString();
}

VZelJSScope::ConstPtr VZelJSTypeResolver::scopedType(const VZelJSScope::ConstPtr &scope,
                                                     const VString &name) const
{
    if (const VZelJSScope::ConstPtr object = scopeForId(name, scope))
        return object;
    return typeForName(name);
}
