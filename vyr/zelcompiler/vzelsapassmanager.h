#pragma once

// The static-analysis pass interface: element passes run over the objects of
// one document, with type lookups through the document's importer.
//
// A PassManager is made for one document from its import visitor (which has
// walked the document) and its type resolver; both are not owned and must
// outlive the manager. Passes are registered with the manager, which owns
// them, and run by analyze(): every pass whose shouldRun() accepts an element
// runs on it, elements in document pre-order (objects and their grouped and
// attached blocks), passes in registration order. One thread uses a manager.
//
//     std::unique_ptr<VZelSA::PassManager> manager(
//         VZelSA::PassManagerPrivate::createPassManager(&visitor, &resolver));
//     manager->registerElementPass(std::make_unique<MyPass>(manager.get()));
//     manager->analyze(VZelSA::Element(visitor.result()));

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>

class VZelJSImportVisitor;
class VZelJSTypeResolver;

namespace VZelSA {

// A type or an object of the document, as passes see it. A null element
// stands for a type that was not found.
class Element
{
public:
    Element() = default;
    explicit Element(VZelJSScope::ConstPtr scope) : m_scope(std::move(scope)) {}

    bool isNull() const { return !m_scope; }
    explicit operator bool() const { return bool(m_scope); }
    // The internal name ("VBriskItem"); empty for a null element.
    VString name() const { return m_scope ? m_scope->internalName() : VString(); }
    bool hasProperty(const VString &name) const { return m_scope && m_scope->hasProperty(name); }
    VZelJSScope::ConstPtr scope() const { return m_scope; }

private:
    VZelJSScope::ConstPtr m_scope;
};

class PassManager;

class ElementPass
{
public:
    explicit ElementPass(PassManager *manager) : m_manager(manager) {}
    virtual ~ElementPass();
    ElementPass(const ElementPass &) = delete;
    ElementPass &operator=(const ElementPass &) = delete;

    virtual bool shouldRun(const Element &element);
    virtual void run(const Element &element) = 0;

    PassManager *manager() const { return m_manager; }

    // The type `typeName` of module `moduleName` (any major), or null.
    Element resolveType(const VString &moduleName, const VString &typeName) const;
    // The attached type of that type, or null.
    Element resolveAttached(const VString &moduleName, const VString &typeName) const;
    // A builtin by its exported name ("bool", "function"), its internal name
    // ("VString") or as a JavaScript global ("Array", "Vyr"); null otherwise.
    Element resolveBuiltinType(const VString &typeName) const;

private:
    PassManager *m_manager;
};

class PassManager
{
public:
    ~PassManager();
    PassManager(const PassManager &) = delete;
    PassManager &operator=(const PassManager &) = delete;

    VZelJSImportVisitor *visitor() const { return m_visitor; }
    VZelJSTypeResolver *typeResolver() const { return m_resolver; }

    void registerElementPass(std::unique_ptr<ElementPass> pass);
    const VList<ElementPass *> &elementPasses() const { return m_passView; }

    // Runs the passes over `root` and every object and property block below
    // it.
    void analyze(const Element &root);

private:
    friend class PassManagerPrivate;
    PassManager(VZelJSImportVisitor *visitor, VZelJSTypeResolver *resolver);

    VZelJSImportVisitor *m_visitor;
    VZelJSTypeResolver *m_resolver;
    VList<std::shared_ptr<ElementPass>> m_passes;
    VList<ElementPass *> m_passView;
};

class PassManagerPrivate
{
public:
    // A new manager; the caller owns it.
    static PassManager *createPassManager(VZelJSImportVisitor *visitor,
                                          VZelJSTypeResolver *resolver);
};

} // namespace VZelSA
