/*
 * Reduces a document to a flat list of "kind:name" strings by two independent routes, so that a
 * caller can compare them with a plain list comparison. One route parses text and lets a visitor
 * walk the syntax tree; the other recurses through DOM items, from an object into its bound values
 * and children. The tree yields source order while the DOM walk groups entries by field, so both
 * public functions sort before returning. Duplicates stay, which makes a lost second declaration
 * of the same name visible. Values and nesting are not recorded.
 */
#pragma once

// Checking written documents by parsing them again: the declarations a
// document text holds, read with the parser, and the declarations a DOM
// object holds, read from its items. A write-out that loses or invents code
// gives two different lists.

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <algorithm>

namespace ZelDomTest {

using namespace Vyr::Literals;

// Joins the linked segments with dots, so the chain a, b, c gives "a.b.c"; a null id gives an
// empty string.
inline VString qualifiedName(const VZelJS::AST::UiQualifiedId *id)
{
    VString res;
    for (; id; id = id->next) {
        if (!res.isEmpty())
            res += u'.';
        res += id->name().toString();
    }
    return res;
}

// The declarations of a parsed document, one "kind:name" per declaration.
class DeclarationCollector final : public VZelJS::AST::Visitor
{
public:
    using Visitor::visit;
    bool visit(VZelJS::AST::UiObjectDefinition *n) override
    {
        names.append(u"object:"_s + qualifiedName(n->qualifiedTypeNameId));
        return true;
    }
    bool visit(VZelJS::AST::UiObjectBinding *n) override
    {
        // Two entries, because the DOM walk also adds one for the binding and then one for the
        // object it finds as the value.
        names.append(u"binding:"_s + qualifiedName(n->qualifiedId));
        names.append(u"object:"_s + qualifiedName(n->qualifiedTypeNameId));
        return true;
    }
    bool visit(VZelJS::AST::UiScriptBinding *n) override
    {
        const VString name = qualifiedName(n->qualifiedId);
        if (name != VStringView(u"id"))
            names.append(u"binding:"_s + name);
        // Stops at the script, so a function declared inside a handler's block adds no "function:"
        // entry.
        return false;
    }
    bool visit(VZelJS::AST::UiArrayBinding *n) override
    {
        names.append(u"binding:"_s + qualifiedName(n->qualifiedId));
        // Descends so that the array's objects are listed too: "states: [A {}, B {}]" gives
        // binding:states, object:A and object:B.
        return true;
    }
    bool visit(VZelJS::AST::UiPublicMember *n) override
    {
        if (n->type == VZelJS::AST::UiPublicMember::Signal) {
            names.append(u"signal:"_s + n->name.toString());
            return false;
        }
        // "property int w: 3" gives property:w and binding:w, since the DOM keeps definitions and
        // bindings in separate fields.
        names.append(u"property:"_s + n->name.toString());
        if (n->statement || n->binding)
            names.append(u"binding:"_s + n->name.toString());
        return true;
    }
    bool visit(VZelJS::AST::UiRequired *n) override
    {
        names.append(u"property:"_s + n->name.toString());
        return false;
    }
    bool visit(VZelJS::AST::FunctionDeclaration *n) override
    {
        names.append(u"function:"_s + n->name.toString());
        return false;
    }
    bool visit(VZelJS::AST::UiEnumDeclaration *n) override
    {
        names.append(u"enum:"_s + n->name.toString());
        return false;
    }
    bool visit(VZelJS::AST::UiInlineComponent *n) override
    {
        names.append(u"component:"_s + n->name.toString());
        return true;
    }
    bool visit(VZelJS::AST::UiImport *) override
    {
        names.append(u"import"_s);
        return false;
    }
    bool visit(VZelJS::AST::UiPragma *n) override
    {
        names.append(u"pragma:"_s + n->name.toString());
        return false;
    }
    void throwRecursionDepthError() override {}

    VStringList names;
};

// The sorted declarations of a document text; *ok tells whether it parsed
// without any message.
inline VStringList parsedDeclarations(const VString &text, bool *ok)
{
    // Holds the memory of the tree, so it must outlive the walk; the collected names are copies
    // and survive it.
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(text, 1, true);
    VZelJS::Parser parser(&engine);
    *ok = parser.parse() && parser.diagnosticMessages().isEmpty();
    // After a failed parse the list may be empty or partial, so read *ok before relying on it.
    DeclarationCollector c;
    if (parser.rootNode())
        parser.rootNode()->accept(&c);
    std::sort(c.names.begin(), c.names.end());
    return c.names;
}

inline void collectDomDeclarations(const VZelJS::Dom::DomItem &obj, VStringList &names)
{
    using namespace VZelJS::Dom;
    names.append(u"object:"_s + obj.name());
    // Each value here is itself a list of the definitions sharing one name, hence the inner loop.
    for (const DomItem &l : obj.field(u"propertyDefs").values()) {
        for (const DomItem &p : l.values())
            names.append(u"property:"_s + p.name());
    }
    for (const DomItem &l : obj.field(u"methods").values()) {
        for (const DomItem &m : l.values()) {
            // A method item that gives no MethodInfo counts as a function.
            const MethodInfo *mi = m.as<MethodInfo>();
            names.append(
                (mi && mi->methodType == MethodInfo::Signal ? u"signal:"_s : u"function:"_s) +
                m.name());
        }
    }
    for (const DomItem &l : obj.field(u"bindings").values()) {
        for (const DomItem &b : l.values()) {
            names.append(u"binding:"_s + b.name());
            const DomItem v = b.field(u"value");
            // Only object values and lists are entered; for other values, such as scripts, the
            // binding entry is all that is added.
            if (v.as<ZelObject>())
                collectDomDeclarations(v, names);
            else if (v.internalKind() == DomType::List) {
                for (const DomItem &o : v.values())
                    collectDomDeclarations(o, names);
            }
        }
    }
    for (const DomItem &c : obj.field(u"children").values())
        collectDomDeclarations(c, names);
}

// The sorted declarations of an object item and everything inside it.
inline VStringList domDeclarations(const VZelJS::Dom::DomItem &obj)
{
    VStringList names;
    collectDomDeclarations(obj, names);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace ZelDomTest
