#pragma once

// ZeltcChecks: what zeltc refuses in a document beyond what the import
// visitor reports. It walks the syntax tree after the visitor has built the
// scopes and the type resolver has taken its tables, and finds each object's
// scope by the position of its type name.
//
// The checks (texts in zeltccompiler.h's report order):
//  - objects of types documents cannot create, and of singleton types;
//  - a root object of type Component;
//  - a child object where the parent's type has no default property;
//  - a binding of a property the object's type lacks;
//  - signal handlers of signals with pointer parameters;
//  - required properties an object leaves unset;
//  - strings bound to structured value types;
//  - method and parameter types that are not found;
//  - types of another module's documents in the root object's interface;
//  - properties of the root object's type whose type is unknown;
//  - aliases to properties of a later revision than the type's import;
//  - types with a custom parser (one message without position).
//
// These checks are zeltc's own; where the linter has a check of the same
// name, the linter's pass is the one to share once both exist in one place.

#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsscope.h"

class VZelJSImporter;
class VZelJSTypeResolver;

struct ZeltcDiagnostic
{
    VZelJS::SourceLocation location; // invalid: no position
    VString text;
    VString category;
};

class ZeltcChecks : public VZelJS::AST::Visitor
{
public:
    ZeltcChecks(VZelJSTypeResolver *resolver, VZelJSImporter *importer, const VString &moduleName,
                const VZelJSScope::ConstPtr &root);

    // Runs every check over `program`.
    void run(VZelJS::AST::UiProgram *program);
    const VList<ZeltcDiagnostic> &diagnostics() const { return m_diagnostics; }

    bool visit(VZelJS::AST::UiImport *node) override;
    bool visit(VZelJS::AST::UiInlineComponent *node) override;
    bool visit(VZelJS::AST::UiObjectDefinition *node) override;
    void endVisit(VZelJS::AST::UiObjectDefinition *node) override;
    bool visit(VZelJS::AST::UiObjectBinding *node) override;
    void endVisit(VZelJS::AST::UiObjectBinding *node) override;
    bool visit(VZelJS::AST::UiArrayBinding *node) override;
    void endVisit(VZelJS::AST::UiArrayBinding *node) override;
    bool visit(VZelJS::AST::UiScriptBinding *node) override;
    bool visit(VZelJS::AST::UiPublicMember *node) override;
    bool visit(VZelJS::AST::UiSourceElement *node) override;
    void throwRecursionDepthError() override;

    using VZelJS::AST::Visitor::endVisit;
    using VZelJS::AST::Visitor::visit;

private:
    struct Frame
    {
        VZelJSScope::ConstPtr scope; // null for blocks and unknown objects
        bool object = false;         // an object (not a grouped block or array)
        bool root = false;           // the document's or an inline component's root
    };

    void report(const VZelJS::SourceLocation &location, const VString &text,
                const VString &category);
    void enterObject(VZelJS::AST::UiQualifiedId *typeName, bool bound, bool isInlineRoot);
    void checkRequired(const VZelJSScope::ConstPtr &scope, const VString &written,
                       const VZelJS::SourceLocation &location);
    void checkStringConstruction(const VZelJSScope::ConstPtr &type, VZelJS::AST::Statement *value);
    void checkForeignType(const VString &written, const VString &kind);
    void checkAnnotation(VZelJS::AST::TypeAnnotation *annotation, const VString &text);
    void checkRootProperties();
    void checkAliasRevisions();
    VString moduleOf(const VZelJSScope::ConstPtr &type) const;

    VZelJSTypeResolver *m_resolver;
    VZelJSImporter *m_importer;
    VString m_moduleName;
    VZelJSScope::ConstPtr m_root;
    VHash<vuint32, VZelJSScope::ConstPtr> m_scopeAt; // by type-name offset
    VList<VZelJS::AST::UiObjectDefinition *> m_inlineRoots;
    VList<Frame> m_frames;
    VStringList m_moduleImports;
    VZelJS::SourceLocation m_rootLocation;
    bool m_rootSeen = false;
    bool m_customParser = false;
    bool m_tooDeep = false;
    VList<ZeltcDiagnostic> m_diagnostics;
};
