#pragma once

// VZelJSTypeResolver: what the names of one document mean, once its scopes
// are built.
//
// init() takes over the tables of the document's import visitor (and first
// runs it over the program when one is given): the types the document can
// name, the qualifiers of its imports and its id table. The resolver then
// answers:
//  - typeForName("Rectangle"), typeForName("VB.Rectangle"): the type, or null;
//    "Doc.Inner" also finds the inline component Inner of the document type
//    Doc;
//  - importedTypes(): every name with its deferred handle; taking the table
//    loads nothing;
//  - scopeForId / idForScope: the id table. An id is seen from a scope in
//    the scope's own component and, failing that, in the components around
//    it. idForScope() answers only for ids visible from the referrer: its own
//    component's, or, when the document declares
//    "pragma ComponentBehavior: Bound", those of the components around it;
//  - jsGlobalObject() and varType() from the builtins;
//  - scopedType(scope, name): an id seen from `scope`, else a type.
//
// The resolver holds the document's root scope and the types it names; the
// importer and the logger are not owned and must outlive it (the DOM keeps
// both with the resolver).

#include "vyr/core/vhash.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>

class VZelJSImportVisitor;
class VZelJSLogger;

namespace VZelJS {
struct IdTable;
namespace AST {
class Node;
}
} // namespace VZelJS

class VZelJSTypeResolver
{
public:
    explicit VZelJSTypeResolver(VZelJSImporter *importer);
    ~VZelJSTypeResolver();

    // Runs `visitor` over `program` when it is given, then takes over what
    // the visitor built. Without a program the visitor must have walked the
    // document already (the DOM drives it in lock-step).
    void init(VZelJSImportVisitor *visitor, VZelJS::AST::Node *program);

    VZelJSImporter *importer() const { return m_importer; }
    VZelJSLogger *logger() const { return m_logger; }
    // The document's root scope.
    VZelJSScope::ConstPtr root() const { return m_root; }

    VZelJSScope::ConstPtr typeForName(const VString &name) const;
    const VHash<VString, VZelJS::ImportedScope> &importedTypes() const { return m_types; }
    VStringList seenModuleQualifiers() const { return m_qualifiers; }

    VZelJSScope::ConstPtr scopeForId(const VString &id,
                                     const VZelJSScope::ConstPtr &referrer) const;
    VString idForScope(const VZelJSScope::ConstPtr &scope,
                       const VZelJSScope::ConstPtr &referrer) const;

    VZelJSScope::ConstPtr jsGlobalObject() const { return m_jsGlobalObject; }
    VZelJSScope::ConstPtr varType() const { return m_varType; }

    VZelJSScope::ConstPtr scopedType(const VZelJSScope::ConstPtr &scope, const VString &name) const;

private:
    VZelJSImporter *m_importer = nullptr;
    VZelJSLogger *m_logger = nullptr;
    VZelJSScope::ConstPtr m_root;
    VHash<VString, VZelJS::ImportedScope> m_types;
    VStringList m_qualifiers;
    std::shared_ptr<const VZelJS::IdTable> m_ids;
    VZelJSScope::ConstPtr m_jsGlobalObject;
    VZelJSScope::ConstPtr m_varType;
};
