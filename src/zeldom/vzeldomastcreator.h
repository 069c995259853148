#pragma once

// VZelDomAstCreator: the document builder. It walks the syntax tree of one
// document and writes its components, objects, bindings, ids, property
// definitions, signals, methods, enumerations, inline components,
// annotations, imports and pragmas into the document file, with a node in
// the file's location tree for every element.
//
// An element is never edited in place while it is open: opening a construct
// adds the element to its container (which gives it its final path) and
// pushes a working copy on the element stack; what is found inside goes into
// the copy; closing the construct writes the copy back over the stored
// element, found again by name and index, and pops it.
//
//   MutableDomItem file(fileItem);                // an item on a ZelFile
//   VZelDomAstCreator creator(file);
//   if (AST::UiProgram *p = zelFile->ast())
//       AST::Node::accept(p, &creator);

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldommutableitem.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/zel/vzeljsastvisitor.h"

#include <deque>
#include <memory>
#include <optional>
#include <variant>

namespace VZelJS {
namespace Dom {

class ZelFile;

// The builder's logging category, "vyr.zeldom.astcreator".
V_DECLARE_LOGGING_CATEGORY(creatorLog)

// The names of a qualified name joined by sep; empty for a null chain.
VString toString(const AST::UiQualifiedId *qid, VChar sep = VChar(u'.'));

class VZelDomAstCreator final : public AST::Visitor
{
public:
    // One document element held by value.
    struct DomValue
    {
        template<class T> explicit DomValue(const T &v) : kind(T::kindValue), value(v) {}
        template<class T> T *as() { return std::get_if<T>(&value); }

        DomType kind;
        std::variant<ZelObject, MethodInfo, ZelComponent, PropertyDefinition, Binding, EnumDecl,
                     EnumItem, ConstantData, Id>
            value;
    };

    // One open element: its path from the document file, the working copy
    // and its node in the file-location tree.
    struct ZelStackElement
    {
        Path path;
        DomValue item;
        FileLocations::Tree fileLocations;
        // The syntax node whose visit opened the element; its end-visit
        // closes only an element it opened.
        AST::Node *opener = nullptr;
    };

    // The item must be the document file being built.
    explicit VZelDomAstCreator(const MutableDomItem &zelFile);
    ~VZelDomAstCreator() override;
    VZelDomAstCreator(const VZelDomAstCreator &) = delete;
    VZelDomAstCreator &operator=(const VZelDomAstCreator &) = delete;

    // Both are set before the walk; the plain build leaves both off.
    void setScriptExpressionsEnabled(bool enable) { m_enableScriptExpressions = enable; }
    void setLazyLoadingEnabled(bool enable) { m_loadFileLazily = enable; }
    bool scriptExpressionsEnabled() const { return m_enableScriptExpressions; }

    // The element stack.
    void pushEl(const Path &path, const DomValue &it, AST::Node *node);
    ZelStackElement &currentNodeEl(int i = 0);
    DomValue &currentNode(int i = 0);
    // The index in the last component of the top element's path, or -1.
    vint64 currentIndex();
    // The innermost element at or below i places from the top holding an
    // object (an object or a component); the top element when none does.
    ZelStackElement &currentZelObjectEl(int i = 0);
    // The object being built (the innermost open object); null when none.
    ZelObject *currentZelObject();
    ZelStackElement &currentZelObjectOrComponentEl(int i = 0);
    ZelStackElement &currentZelComponentEl(int i = 0);
    void removeCurrentNode(std::optional<DomType> expected = std::nullopt);
    vsizetype stackSize() const { return vsizetype(m_nodeStack.size()); }

    // The file-location node of an element of that kind and path.
    FileLocations::Tree createMap(DomType kind, const Path &path, AST::Node *node);
    static FileLocations::Tree createMap(const FileLocations::Tree &base, const Path &relative,
                                         AST::Node *node);

    using AST::Visitor::endVisit;
    using AST::Visitor::visit;

    bool visit(AST::UiProgram *program) override;
    void endVisit(AST::UiProgram *) override;

    bool visit(AST::UiObjectDefinition *el) override;
    void endVisit(AST::UiObjectDefinition *) override;
    bool visit(AST::UiObjectBinding *el) override;
    void endVisit(AST::UiObjectBinding *) override;
    bool visit(AST::UiArrayBinding *el) override;
    void endVisit(AST::UiArrayBinding *) override;
    bool visit(AST::UiScriptBinding *el) override;
    void endVisit(AST::UiScriptBinding *) override;

    bool visit(AST::UiPublicMember *el) override;
    void endVisit(AST::UiPublicMember *el) override;
    bool visit(AST::UiRequired *el) override;
    bool visit(AST::UiSourceElement *el) override;
    void endVisit(AST::UiSourceElement *el) override;
    bool visit(AST::FunctionDeclaration *el) override;
    void endVisit(AST::FunctionDeclaration *el) override;

    bool visit(AST::UiEnumDeclaration *el) override;
    void endVisit(AST::UiEnumDeclaration *) override;
    bool visit(AST::UiEnumMemberList *el) override;
    void endVisit(AST::UiEnumMemberList *el) override;
    bool visit(AST::UiInlineComponent *el) override;
    void endVisit(AST::UiInlineComponent *) override;
    bool visit(AST::UiAnnotation *el) override;
    void endVisit(AST::UiAnnotation *) override;

    bool visit(AST::UiImport *el) override;
    bool visit(AST::UiPragma *el) override;

    bool visit(AST::UiParameterList *) override { return false; }
    bool visit(AST::UiQualifiedId *) override { return false; }

    void throwRecursionDepthError() override;

private:
    // Records the binding's qualified name as a script element (script
    // building only; the one-shot skip is cleared here).
    void setBindingIdentifiers(const Path &pathFromOwner, const AST::UiQualifiedId *identifiers,
                               Binding *binding);
    std::shared_ptr<ScriptExpression> makeScriptExpression(AST::Node *node,
                                                           ScriptExpression::ExpressionType type,
                                                           SourceLocation loc,
                                                           SourceLocation pre = SourceLocation(),
                                                           SourceLocation post = SourceLocation());
    void addEnumMember(AST::UiEnumMemberList *member);
    void walkAnnotations(AST::UiAnnotationList *annotations);
    void addParseError(ErrorMessage msg);
    // Switches script building off for the rest of the document.
    void disableScriptElements();
    bool topOpenedBy(const AST::Node *node) const;
    // The binding copy on top replaces the stored binding of the object
    // element, found by its name and the index of the top element's path.
    bool writeBackBinding(ZelStackElement &objectEl);

    MutableDomItem m_zelFile;
    std::shared_ptr<ZelFile> m_zelFilePtr;
    // A deque: references to open elements stay valid while it grows.
    std::deque<ZelStackElement> m_nodeStack;
    VList<int> m_arrayBindingLevels;
    FileLocations::Tree m_rootMap;
    int m_nestedFunctionDepth = 0;
    bool m_enableScriptExpressions = false;
    bool m_loadFileLazily = false;
    bool m_skipBindingIdentifiers = false;
    // The function declaration of the object member being visited, and the
    // one being built as a method.
    AST::FunctionDeclaration *m_expectedMethod = nullptr;
    AST::FunctionDeclaration *m_currentMethod = nullptr;
};

} // namespace Dom
} // namespace VZelJS
