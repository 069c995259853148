// Tests of the Zel/JavaScript parser: the tree shapes and fields of every
// construct (as a compact dump of the default walk), exact token locations,
// diagnostics of invalid texts, the two recovery modes, the nesting bound,
// and the entries used by the system (document, script, module, expression).

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsastvisitor.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <pthread.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::AST;

namespace VZelJS {
// Writes the fields in the order offset, length, line, column, which is also the order the Loc
// constructor takes in the rows of tokens_data. A mismatch there can thus be read straight against
// the row: Loc(26, 6, 2, 1) prints as "(26, 6, 2, 1)". It stands outside the anonymous namespace
// below, so it has external linkage.
std::string toString(const SourceLocation &l)
{
    return "(" + std::to_string(l.offset) + ", " + std::to_string(l.length) + ", " +
           std::to_string(l.startLine) + ", " + std::to_string(l.startColumn) + ")";
}
} // namespace VZelJS

namespace {

using Loc = SourceLocation;

// The way a row wants its text read. Rows store the value as an int, because the test columns are
// declared as int, and the Parse constructor turns it back into a choice of parser entry. A new
// value needs a case there, or it is handled like StatementEntry.
enum Mode { Document, Script, Module, Expression, StatementEntry };

// Converts by way of an owning string and its UTF-8 bytes. The byte array is a named local so that
// it outlives the copy on the next line, and the size is passed along, so a NUL inside the text
// does not cut the result short.
std::string utf8(VStringView view)
{
    const VByteArray bytes = view.toString().toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Lets callers pass an owned string such as a diagnostic's message; the work is left to the view
// overload above.
std::string utf8(const VString &s)
{
    return utf8(VStringView(s));
}

// Uses the stream's default format of six significant digits without trailing zeros, so 1 prints
// as "1" and 1_0.2_5e1_0, which is 10.25e10, prints as "1.025e+11". Two values that differ after
// the sixth digit print alike, so the expected texts cannot tell such values apart.
std::string number(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// One parse with everything it needs kept alive.
struct Parse
{
    // Declared ahead of the lexer and the parser, which hold a raw pointer to it: members are
    // destroyed in reverse order, so the engine goes last. It is shared so that a test can keep a
    // copy and go on using the tree after the Parse is gone, as engineOwnsTree and
    // enginesAcrossThreads do.
    std::shared_ptr<Engine> engine = std::make_shared<Engine>();
    std::unique_ptr<Lexer> lexer;
    std::unique_ptr<Parser> parser;
    // What the chosen parser entry returned. A repaired parse leaves it false even though it has a
    // root, so a test must not take false to mean that there is no tree.
    bool ok = false;

    // Does the whole parse, so the result, the root and the diagnostics are final once the object
    // exists. Whatever has to be set on the parser before it runs must therefore be a parameter
    // here; functionBodyScript needs a further switch and for that reason builds its own engine,
    // lexer and parser.
    Parse(const std::string &source, int mode, bool recovery = false)
    {
        // The parser is handed the engine and not the lexer. The two meet through that engine, so
        // the lexer has to be created on the same one and given its text before the parse starts.
        lexer = std::make_unique<Lexer>(engine.get());
        // Lines count from 1, which the expected locations rely on. The last argument is false for
        // scripts and modules and true for the other three modes. The size is given explicitly, so
        // the text need not end at its first NUL.
        lexer->setCode(VString::fromUtf8(source.data(), vsizetype(source.size())), 1,
                       mode == Document || mode == Expression || mode == StatementEntry);
        parser = std::make_unique<Parser>(engine.get());
        // Both recovery modes are switched together and before parsing. With recovery false they
        // are turned off explicitly, so the result does not hang on the parser's defaults.
        parser->setRecovery(Parser::RecoveryMode::MissingMemberName, recovery);
        parser->setRecovery(Parser::RecoveryMode::MissingOperand, recovery);
        switch (mode) {
        case Document:
            ok = parser->parse();
            break;
        case Script:
            ok = parser->parseScript();
            break;
        case Module:
            ok = parser->parseModule();
            break;
        case Expression:
            // An expression has no entry method of its own here: it goes through the general
            // parse() with a start token. The expressionEntry test pins the number of that token.
            ok = parser->parse(Grammar::Tok_EntryExpression);
            break;
        // Reached by StatementEntry, and also by an int that matches no enumerator, since the mode
        // comes from a table column and not from the enum type.
        default:
            ok = parser->parseStatement();
            break;
        }
    }
    // The pointer refers to memory of the engine, not of the parser, so it stays usable for as
    // long as some owner of the engine remains. It is null after a refused parse, which dump()
    // shows as "(null)".
    Node *root() const { return parser->rootNode(); }
    // "line:column: message" of every diagnostic.
    std::vector<std::string> diagnostics() const
    {
        // Keeps the order in which the parser reported and leaves the severity out. Comparing the
        // result with an empty vector therefore refuses warnings as well as errors; a test that
        // cares about the severity has to look at the messages themselves, as checkRefused does.
        std::vector<std::string> out;
        for (const DiagnosticMessage &m : parser->diagnosticMessages())
            out.push_back(std::to_string(m.loc.startLine) + ":" +
                          std::to_string(m.loc.startColumn) + ": " + utf8(m.message));
        return out;
    }
};

// Gives the second part of the labels "pe:" and "pp:". A plain binding has no case of its own and
// falls to the default, so an element type added later would also show as "bind" until it gets a
// case.
const char *elementType(PatternElement::ElementType t)
{
    switch (t) {
    case PatternElement::Literal:
        return "lit";
    case PatternElement::Method:
        return "method";
    case PatternElement::Getter:
        return "get";
    case PatternElement::Setter:
        return "set";
    case PatternElement::SpreadElement:
        return "spread";
    case PatternElement::RestElement:
        return "rest";
    case PatternElement::Field:
        return "field";
    case PatternElement::StaticBlock:
        return "static-block";
    default:
        return "bind";
    }
}

// The colon is part of the result, so the caller can append it without a test. An element outside
// a declaration gives an empty text: in "let [c] = d" the outer element prints ":let", while the
// inner element for c has no scope and prints plain "pe:bind:c".
const char *scopeName(VariableScope s)
{
    switch (s) {
    case VariableScope::Var:
        return ":var";
    case VariableScope::Let:
        return ":let";
    case VariableScope::Const:
        return ":const";
    default:
        return "";
    }
}

// Takes null, because signal parameters and type expressions are printed without a check at the
// caller; an absent type becomes an empty text.
std::string typeText(const Type *t)
{
    return t ? utf8(t->toString()) : std::string();
}

// A compact text of the default walk: each node as a short label, its
// children in braces. List heads print nothing of their own; chains the walk
// does not enter (qualified names, enumeration members, signal parameters)
// are printed in their owner's label.
class Dumper : public Visitor
{
public:
    // Grows during the walk and still holds "{}" after every leaf. Read it through result(), which
    // drops those pairs.
    std::string text;
    int depthErrors = 0;

    void throwRecursionDepthError() override { ++depthErrors; }

    // Opens a brace for each node that has a label and records whether it did. A space is put in
    // front unless the text is empty or a brace was just opened, so siblings are parted by one
    // space. For "b;" the text grows as "Program{", "expr;{", "id:b{" and is then closed three
    // times. Returning true lets the walk go on into the children.
    bool preVisit(Node *node) override
    {
        const std::string l = label(node);
        // Pushed for unlabelled nodes too. postVisit pops one entry for each node, so a push
        // skipped here would shift the closing braces of all the enclosing nodes.
        printed.push_back(!l.empty());
        if (!l.empty()) {
            if (!text.empty() && text.back() != '{')
                text += ' ';
            text += l + '{';
        }
        return true;
    }
    // Closes a brace just where preVisit opened one. Nodes without a label leave no trace, so
    // their children appear as children of the nearest labelled ancestor.
    void postVisit(Node *) override
    {
        if (printed.back())
            text += '}';
        printed.pop_back();
    }
    // Works on a copy and removes each empty pair, turning "Program{expr;{id:b{}}}" into
    // "Program{expr;{id:b}}". The label in front of a removed pair stays, so erasing one pair does
    // not make its parent look empty. An expected text must therefore not contain "{}" anywhere,
    // not even inside a quoted string.
    std::string result() const
    {
        std::string r = text;
        for (size_t at; (at = r.find("{}")) != std::string::npos;)
            r.erase(at, 2);
        return r;
    }

private:
    // One entry for each node now open in the walk, the innermost last. It is empty again when the
    // walk is over.
    std::vector<bool> printed;

    // Picks the label by the node's kind, and that kind is what makes the static casts valid: a
    // case may cast only to the class of its kind or to a base of it. An empty result makes the
    // node transparent. A changed label changes the expected text of every row that contains such
    // a node.
    static std::string label(Node *n)
    {
        switch (n->kind) {
        // Lists and the object initializer are transparent. The statements of a block thus stand
        // directly under "block", and the members of an object directly under "obj", next to its
        // type name.
        case Node::Kind_StatementList:
        case Node::Kind_UiObjectMemberList:
        case Node::Kind_UiHeaderItemList:
        case Node::Kind_ArgumentList:
        case Node::Kind_FormalParameterList:
        case Node::Kind_VariableDeclarationList:
        case Node::Kind_PatternElementList:
        case Node::Kind_PatternPropertyList:
        case Node::Kind_CaseClauses:
        case Node::Kind_ClassElementList:
        case Node::Kind_ImportsList:
        case Node::Kind_ExportsList:
        case Node::Kind_UiArrayMemberList:
        case Node::Kind_UiAnnotationList:
        case Node::Kind_UiObjectInitializer:
            return std::string();
        case Node::Kind_IdentifierExpression:
            // Besides ordinary names this shows the names the parser makes up: "new" in
            // new.target, "import" in import.meta and import(), and an empty name, printed as
            // "id:", for an operand put in by recovery.
            return "id:" + utf8(static_cast<IdentifierExpression *>(n)->name());
        case Node::Kind_NumericLiteral:
            // The value is a double for BigInt literals too, so the flag is what separates 10n,
            // printed as "num:10n", from 10, printed as "num:10".
            return "num:" + number(static_cast<NumericLiteral *>(n)->value) +
                   (static_cast<NumericLiteral *>(n)->isBigInt ? "n" : "");
        case Node::Kind_StringLiteral:
            return "str:\"" + utf8(static_cast<StringLiteral *>(n)->value()) + "\"";
        case Node::Kind_TemplateLiteral:
            // Each chunk of a template is a node with its decoded text, and the next chunk is a
            // child of the one before. `a${b}c` gives tpl:"a"{tpl:"c"}; the substituted expression
            // b does not appear, because the default walk does not lead to it.
            return "tpl:\"" + utf8(static_cast<TemplateLiteral *>(n)->value) + "\"";
        case Node::Kind_RegExpLiteral: {
            auto *r = static_cast<RegExpLiteral *>(n);
            // The flags are printed as the number the node stores: "/ab+c/g" shows as re:/ab+c/1
            // and a literal without flags ends in 0.
            return "re:/" + utf8(r->pattern) + "/" + std::to_string(r->flags);
        }
        case Node::Kind_ThisExpression:
            return "this";
        case Node::Kind_SuperLiteral:
            return "super";
        case Node::Kind_NullExpression:
            return "null";
        case Node::Kind_TrueLiteral:
            return "true";
        case Node::Kind_FalseLiteral:
            return "false";
        case Node::Kind_BinaryExpression:
            // Prints the operator as it is spelled in source. The operators test compares the
            // stored code as well, since two codes with one spelling would look the same here.
            return "bin:" + utf8(VStringView(spell(static_cast<BinaryExpression *>(n)->op)));
        case Node::Kind_FieldMemberExpression: {
            auto *f = static_cast<FieldMemberExpression *>(n);
            // An optional access starts with "?.", a plain one with ".". The object is the child,
            // so a chain reads from its last step inwards: a.b.c is ".c{.b{id:a}}".
            return (f->isOptional ? "?." : ".") + utf8(f->name);
        }
        case Node::Kind_ArrayMemberExpression:
            return static_cast<ArrayMemberExpression *>(n)->isOptional ? "?.[]" : "[]";
        case Node::Kind_CallExpression:
            return static_cast<CallExpression *>(n)->isOptional ? "?.call" : "call";
        case Node::Kind_NewMemberExpression:
            // The parentheses tell "new A()" from "new A", which are different node classes. In
            // "new new B()()" the inner new takes the first pair and the outer one the second,
            // giving "new(){new(){id:B}}".
            return "new()";
        case Node::Kind_NewExpression:
            return "new";
        case Node::Kind_PreIncrementExpression:
            return "pre++";
        case Node::Kind_PreDecrementExpression:
            return "pre--";
        case Node::Kind_PostIncrementExpression:
            return "post++";
        case Node::Kind_PostDecrementExpression:
            return "post--";
        case Node::Kind_UnaryPlusExpression:
            return "u+";
        case Node::Kind_UnaryMinusExpression:
            return "u-";
        case Node::Kind_TildeExpression:
            return "~";
        case Node::Kind_NotExpression:
            return "!";
        case Node::Kind_TypeOfExpression:
            return "typeof";
        case Node::Kind_DeleteExpression:
            return "delete";
        case Node::Kind_VoidExpression:
            return "void";
        case Node::Kind_ConditionalExpression:
            return "?:";
        case Node::Kind_CommaExpression:
            return ",";
        case Node::Kind_NestedExpression:
            return "()";
        case Node::Kind_FunctionExpression:
        case Node::Kind_FunctionDeclaration: {
            // A declaration is read through the expression class, its base, which holds the shared
            // fields. The marks follow the name in a fixed order: "=>" for an arrow, "*" for a
            // generator, ":async" last. An anonymous async generator is thus "fn:*:async" and a
            // method g of that sort "fn:g*:async".
            auto *f = static_cast<FunctionExpression *>(n);
            std::string s = n->kind == Node::Kind_FunctionDeclaration ? "fndecl:" : "fn:";
            s += utf8(f->name);
            if (f->isArrowFunction)
                s += "=>";
            if (f->isGenerator)
                s += "*";
            if (f->isAsync)
                s += ":async";
            return s;
        }
        case Node::Kind_ClassExpression:
            // Class declarations and expressions share their fields, so both labels read the name
            // through the expression class; the prefix alone tells them apart.
            return "class:" + utf8(static_cast<ClassExpression *>(n)->name);
        case Node::Kind_ClassDeclaration:
            return "classdecl:" + utf8(static_cast<ClassExpression *>(n)->name);
        case Node::Kind_PatternElement: {
            // Builds "pe:", the element type, the name if there is one, and the scope. An element
            // that holds a nested pattern or a member target has no name, so "[a, b.c] = d" has
            // the elements "pe:bind:a" and "pe:bind{.c{id:b}}".
            auto *e = static_cast<PatternElement *>(n);
            std::string s = std::string("pe:") + elementType(e->type);
            if (!e->bindingIdentifier.isEmpty())
                s += ":" + utf8(e->bindingIdentifier);
            return s + scopeName(e->scope);
        }
        case Node::Kind_PatternProperty: {
            // Like the label of a pattern element but without a scope, so a property of a declared
            // pattern shows its scope just on the element around the pattern.
            auto *e = static_cast<PatternProperty *>(n);
            std::string s = std::string("pp:") + elementType(e->type);
            if (!e->bindingIdentifier.isEmpty())
                s += ":" + utf8(e->bindingIdentifier);
            return s;
        }
        case Node::Kind_ArrayPattern:
            // The letter tells a value from a target: "[b, a]" on the right of an assignment is
            // "[L]", and the same brackets on the left become "[B]" once the parser has turned the
            // literal into a pattern.
            return static_cast<Pattern *>(n)->parseMode == Pattern::Literal ? "[L]" : "[B]";
        case Node::Kind_ObjectPattern:
            return static_cast<Pattern *>(n)->parseMode == Pattern::Literal ? "{L}" : "{B}";
        case Node::Kind_Elision: {
            // The walk hands over the head of a run of holes, so the run is counted here along its
            // chain. The head counts as well, so one hole gives "holes:1".
            int count = 0;
            for (auto *e = static_cast<Elision *>(n); e; e = e->next)
                ++count;
            return "holes:" + std::to_string(count);
        }
        case Node::Kind_IdentifierPropertyName:
            // Private names keep their hash, so a field #p prints as "name:#p". The two cases
            // below print string names in quotes and numeric names as numbers, so {c: 2} and {'c':
            // 2} give different dumps.
            return "name:" + utf8(static_cast<IdentifierPropertyName *>(n)->id);
        case Node::Kind_StringLiteralPropertyName:
            return "name:\"" + utf8(static_cast<StringLiteralPropertyName *>(n)->id) + "\"";
        case Node::Kind_NumericLiteralPropertyName:
            return "name:" + number(static_cast<NumericLiteralPropertyName *>(n)->id);
        case Node::Kind_ComputedPropertyName:
            return "computed";
        case Node::Kind_YieldExpression:
            return static_cast<YieldExpression *>(n)->isYieldStar ? "yield*" : "yield";
        case Node::Kind_AwaitExpression:
            return "await";
        case Node::Kind_TaggedTemplate:
            return "tagged";
        case Node::Kind_TypeExpression:
            return "typeexpr:" + typeText(static_cast<TypeExpression *>(n)->type);
        case Node::Kind_Type:
            return "type:" + typeText(static_cast<Type *>(n));
        case Node::Kind_TypeAnnotation:
            return "ann";
        case Node::Kind_Block:
            return "block";
        case Node::Kind_VariableStatement:
            return "vars";
        case Node::Kind_EmptyStatement:
            return "empty";
        case Node::Kind_ExpressionStatement:
            // The semicolon in the label means that one stands in the source. A statement ended by
            // automatic insertion prints "expr", which is how the rows tell the two apart.
            return static_cast<ExpressionStatement *>(n)->semicolonToken().isValid() ? "expr;"
                                                                                     : "expr";
        case Node::Kind_IfStatement:
            return "if";
        case Node::Kind_DoWhileStatement:
            // As with expression statements, the mark shows a semicolon that was really written.
            // "do c; while (d) e" prints "do" because the one after the parenthesis was inserted.
            return static_cast<DoWhileStatement *>(n)->semicolonToken.isValid() ? "do;" : "do";
        case Node::Kind_WhileStatement:
            return "while";
        case Node::Kind_ForStatement:
            return "for";
        case Node::Kind_ForEachStatement: {
            // In and of loops share one node class, so the type field decides the name. The await
            // mark is read from its token, which is valid just for "for await".
            auto *f = static_cast<ForEachStatement *>(n);
            return std::string(f->type == ForEachType::Of ? "forof" : "forin") +
                   (f->awaitToken.isValid() ? ":await" : "");
        }
        case Node::Kind_ContinueStatement:
            // The colon is printed without a label too, so a plain continue is "continue:" and
            // cannot be mistaken for one whose label was lost. The same holds for break below.
            return "continue:" + utf8(static_cast<ContinueStatement *>(n)->label);
        case Node::Kind_BreakStatement:
            return "break:" + utf8(static_cast<BreakStatement *>(n)->label);
        case Node::Kind_ReturnStatement: {
            auto *r = static_cast<ReturnStatement *>(n);
            // An arrow function with an expression as its body holds a return statement without a
            // return keyword. "x => x" therefore shows "return(implicit)", while a body in braces
            // shows "return".
            return r->returnToken.isValid() ? "return" : "return(implicit)";
        }
        case Node::Kind_ThrowStatement:
            return "throw";
        case Node::Kind_WithStatement:
            return "with";
        case Node::Kind_LabelledStatement:
            return "label:" + utf8(static_cast<LabelledStatement *>(n)->label);
        case Node::Kind_SwitchStatement:
            return "switch";
        case Node::Kind_CaseBlock:
            return "cases";
        case Node::Kind_CaseClause:
            return "case";
        case Node::Kind_DefaultClause:
            return "default";
        case Node::Kind_TryStatement:
            return "try";
        case Node::Kind_Catch:
            return "catch";
        case Node::Kind_Finally:
            return "finally";
        case Node::Kind_DebuggerStatement:
            return "debugger";
        case Node::Kind_ImportDeclaration: {
            auto *i = static_cast<ImportDeclaration *>(n);
            // An import for its side effects has no from clause, so its module name is printed
            // here. With a clause, the name appears in the from clause's own label instead.
            return i->importClause ? "import" : "import:\"" + utf8(i->moduleSpecifier) + "\"";
        }
        case Node::Kind_ImportClause:
            return "clause:" + utf8(static_cast<ImportClause *>(n)->importedDefaultBinding);
        case Node::Kind_NameSpaceImport:
            return "*as:" + utf8(static_cast<NameSpaceImport *>(n)->importedBinding);
        case Node::Kind_NamedImports:
            return "named";
        case Node::Kind_ImportSpecifier: {
            auto *s = static_cast<ImportSpecifier *>(n);
            // Prints the exported name, then the local one: "cd as c" is "spec:cd>c". A name
            // without "as" fills both sides, as in "spec:b>b".
            return "spec:" + utf8(s->identifier) + ">" + utf8(s->importedBinding);
        }
        case Node::Kind_FromClause:
            return "from:\"" + utf8(static_cast<FromClause *>(n)->moduleSpecifier) + "\"";
        case Node::Kind_ExportDeclaration:
            return static_cast<ExportDeclaration *>(n)->exportDefault ? "export-default" : "export";
        case Node::Kind_ExportClause:
            return "exports";
        case Node::Kind_ExportSpecifier: {
            auto *s = static_cast<ExportSpecifier *>(n);
            // The same form as for imports, but with the local name first and the name seen from
            // outside second: "one as o" is "spec:one>o".
            return "spec:" + utf8(s->identifier) + ">" + utf8(s->exportedIdentifier);
        }
        case Node::Kind_UiImport: {
            auto *i = static_cast<UiImport *>(n);
            std::string s = "import:";
            // An import names either a URI, printed plain, or a file, printed in quotes. The
            // version and the qualifier follow when they are there. A version without a minor part
            // shows 255 for it, so "import Vyr 2" prints "import:Vyr 2.255".
            s += i->importUri ? utf8(i->importUri->toString()) : "\"" + utf8(i->fileName) + "\"";
            if (i->version)
                s += " " + std::to_string(i->version->majorVersion) + "." +
                     std::to_string(i->version->minorVersion);
            if (!i->importId.isEmpty())
                s += " as " + utf8(i->importId);
            return s;
        }
        case Node::Kind_UiPragma: {
            auto *p = static_cast<UiPragma *>(n);
            std::string s = "pragma:" + utf8(p->name);
            for (UiPragmaValueList *v = p->values; v; v = v->next)
                s += (v == p->values ? ":" : ",") + utf8(v->value);
            return s;
        }
        case Node::Kind_UiPragmaValueList:
            return std::string();
        case Node::Kind_UiQualifiedId:
            return "q:" + utf8(static_cast<UiQualifiedId *>(n)->toString());
        case Node::Kind_UiObjectDefinition:
            return "obj";
        case Node::Kind_UiScriptBinding:
            return "bind";
        case Node::Kind_UiObjectBinding:
            // "Behavior on x {}" and "x: Behavior {}" are the same node class; the flag decides
            // which form is shown.
            return static_cast<UiObjectBinding *>(n)->hasOnToken ? "on" : "objbind";
        case Node::Kind_UiArrayBinding:
            return "arraybind";
        case Node::Kind_UiPublicMember: {
            auto *m = static_cast<UiPublicMember *>(n);
            std::string s;
            // The modifiers are printed in the fixed order default, required, readonly, final and
            // not in source order. "required default property int both" therefore gives "default
            // required property:int:both".
            if (m->isDefaultMember())
                s += "default ";
            if (m->isRequired())
                s += "required ";
            if (m->isReadonlyMember())
                s += "readonly ";
            if (m->isFinal())
                s += "final ";
            if (m->type == UiPublicMember::Signal) {
                // Signals share this node class with properties but have parameters in place of a
                // member type, so they return from here. A signal written without parentheses
                // prints "()" as well, so "signal s" and "signal s()" give the same label.
                s += "signal:" + utf8(m->name) + "(";
                for (UiParameterList *p = m->parameters; p; p = p->next) {
                    if (p != m->parameters)
                        s += ",";
                    s += typeText(p->type) + " " + utf8(p->name);
                }
                return s + ")";
            }
            s += "property:";
            // For "list<Item>" the modifier is "list" and the member type is "Item", stored apart;
            // the angle brackets are put back here.
            if (!m->typeModifier.isEmpty())
                s += utf8(m->typeModifier) + "<" + utf8(m->memberType->toString()) + ">";
            else
                s += utf8(m->memberType->toString());
            return s + ":" + utf8(m->name);
        }
        case Node::Kind_UiSourceElement:
            return "source";
        case Node::Kind_UiEnumDeclaration: {
            auto *e = static_cast<UiEnumDeclaration *>(n);
            std::string s = "enum:" + utf8(e->name);
            // Prints the value of each member, given or implied. For { Patron, Mafya, Kivrik = -1,
            // D, F = 2.7 } the values are 0, 1, -1, 0 and 2.7: a member without a value is one
            // more than the member before it.
            for (UiEnumMemberList *m = e->members; m; m = m->next)
                s += (m == e->members ? ":" : ",") + utf8(m->member) + "=" + number(m->value);
            return s;
        }
        case Node::Kind_UiEnumMemberList:
            return std::string();
        case Node::Kind_UiInlineComponent:
            return "component:" + utf8(static_cast<UiInlineComponent *>(n)->name);
        case Node::Kind_UiAnnotation:
            return "@";
        case Node::Kind_UiRequired:
            return "required:" + utf8(static_cast<UiRequired *>(n)->name);
        default:
            // A kind without a case prints its class name, which is how the roots appear as
            // Program, ESModule and UiProgram. A new node class thus shows up in the dump by
            // itself, before it has a label of its own.
            return kindName(n->kind);
        }
    }
};

// Accepts null, so the recovery rows can write "(null)" as the expected tree of a text that is
// refused. A fresh Dumper for each call keeps the text and the stack of one tree out of the next.
std::string dump(Node *node)
{
    if (!node)
        return "(null)";
    Dumper d;
    node->accept(&d);
    return d.result();
}

// Collects token locations by "Class.field", in walk order (chains the walk
// does not enter are walked here).
class TokenCollector : public Visitor
{
public:
    // Holds the locations under each key in walk order. A test names one key and compares the
    // whole vector, so a token recorded too often fails in the same way as one that is missing.
    std::map<std::string, std::vector<Loc>> tokens;

    void throwRecursionDepthError() override {}
    // Records absent tokens too, as the default Loc. That keeps the positions in line with the
    // nodes: for two imports of which the first has no semicolon, the vector is {Loc(), Loc(46, 1,
    // 2, 21)}.
    void add(const char *key, const Loc &l) { tokens[key].push_back(l); }

    bool visit(UiImport *n) override
    {
        add("UiImport.importToken", n->importToken);
        add("UiImport.fileNameToken", n->fileNameToken);
        add("UiImport.asToken", n->asToken);
        add("UiImport.importIdToken", n->importIdToken);
        add("UiImport.semicolonToken", n->semicolonToken);
        // The version is printed and recorded from its owner, as the default walk does not enter
        // it. Nothing is added for an import without one, so these vectors can be shorter than
        // those of the import's own tokens.
        if (n->version) {
            add("UiVersionSpecifier.majorToken", n->version->majorToken);
            add("UiVersionSpecifier.minorToken", n->version->minorToken);
            // Spans join the first and the last location of a node into one, so a single expected
            // Loc checks both ends.
            add("UiVersionSpecifier.span",
                combine(n->version->firstSourceLocation(), n->version->lastSourceLocation()));
        }
        return true;
    }
    bool visit(UiPragma *n) override
    {
        add("UiPragma.pragmaToken", n->pragmaToken);
        add("UiPragma.nameToken", n->nameToken);
        add("UiPragma.colonToken", n->colonToken);
        for (UiPragmaValueList *v = n->values; v; v = v->next)
            add("UiPragmaValueList.location", v->location);
        return true;
    }
    bool visit(UiQualifiedId *n) override
    {
        // The walk gives the head of a dotted name, and the loop adds its further parts. A dot is
        // recorded with the part after it, so each name begins with an absent dot: a.b.c gives
        // Loc() and then the two dots.
        for (UiQualifiedId *q = n; q; q = q->next) {
            add("UiQualifiedId.identifierToken", q->identifierToken);
            add("UiQualifiedId.dotToken", q->dotToken());
        }
        add("UiQualifiedId.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(UiPublicMember *n) override
    {
        add("UiPublicMember.defaultToken", n->defaultToken);
        add("UiPublicMember.readonlyToken", n->readonlyToken);
        add("UiPublicMember.requiredToken", n->requiredToken);
        // A signal keeps its keyword in the same field, so this key covers "property" as well as
        // "signal".
        add("UiPublicMember.propertyToken", n->propertyToken);
        add("UiPublicMember.typeModifierToken", n->typeModifierToken);
        add("UiPublicMember.typeToken", n->typeToken);
        add("UiPublicMember.identifierToken", n->identifierToken);
        add("UiPublicMember.colonToken", n->colonToken);
        add("UiPublicMember.lparenToken", n->lparenToken);
        add("UiPublicMember.rparenToken", n->rparenToken);
        add("UiPublicMember.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        // Parameters are reached from the signal here because the walk does not enter them. The
        // comma belongs to the parameter before it, and the colon is absent when the type is
        // written first, as in "int a".
        for (UiParameterList *p = n->parameters; p; p = p->next) {
            add("UiParameterList.propertyTypeToken", p->propertyTypeToken);
            add("UiParameterList.identifierToken", p->identifierToken);
            add("UiParameterList.colonToken", p->colonToken);
            add("UiParameterList.commaToken", p->commaToken);
        }
        return true;
    }
    bool visit(UiEnumDeclaration *n) override
    {
        add("UiEnumDeclaration.enumToken", n->enumToken);
        add("UiEnumDeclaration.identifierToken", n->identifierToken);
        add("UiEnumDeclaration.lbraceToken", n->lbraceToken);
        add("UiEnumDeclaration.rbraceToken", n->rbraceToken);
        // The members are walked from their declaration. A member without a written value adds an
        // absent value token, so the names and the values stay in step.
        for (UiEnumMemberList *m = n->members; m; m = m->next) {
            add("UiEnumMemberList.memberToken", m->memberToken);
            add("UiEnumMemberList.valueToken", m->valueToken);
            add("UiEnumMemberList.commaToken", m->commaToken);
        }
        return true;
    }
    bool visit(UiObjectBinding *n) override
    {
        // For the form "Behavior on x {}" this field holds the location of the "on" keyword.
        add("UiObjectBinding.colonToken", n->colonToken);
        add("UiObjectBinding.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(UiScriptBinding *n) override
    {
        add("UiScriptBinding.colonToken", n->colonToken());
        add("UiScriptBinding.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(UiArrayBinding *n) override
    {
        add("UiArrayBinding.lbracketToken", n->lbracketToken);
        add("UiArrayBinding.rbracketToken", n->rbracketToken);
        return true;
    }
    bool visit(UiArrayMemberList *n) override
    {
        // Called for the head of the list, so the loop records the commas of all its items in one
        // go.
        for (UiArrayMemberList *m = n; m; m = m->next)
            add("UiArrayMemberList.commaToken", m->commaToken);
        return true;
    }
    bool visit(UiInlineComponent *n) override
    {
        add("UiInlineComponent.componentToken", n->componentToken);
        add("UiInlineComponent.identifierToken", n->identifierToken);
        return true;
    }
    bool visit(UiRequired *n) override
    {
        add("UiRequired.requiredToken", n->requiredToken);
        add("UiRequired.identifierToken", n->identifierToken);
        return true;
    }
    bool visit(UiObjectDefinition *n) override
    {
        add("UiObjectDefinition.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(AwaitExpression *n) override
    {
        add("AwaitExpression.awaitToken", n->awaitToken);
        add("AwaitExpression.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    // Declarations and expressions are recorded under the same keys, so a text that holds both
    // gives one vector in walk order.
    bool visit(FunctionExpression *n) override { return function(n); }
    bool visit(FunctionDeclaration *n) override { return function(n); }
    // Shared by the two visits above; a declaration converts to the expression class it derives
    // from. Every field is recorded for every function, so the star of a plain function or the
    // parentheses of "a => a" appear as absent locations.
    bool function(FunctionExpression *n)
    {
        add("FunctionExpression.asyncToken", n->asyncToken());
        add("FunctionExpression.functionToken", n->functionToken());
        add("FunctionExpression.starToken", n->starToken());
        add("FunctionExpression.identifierToken", n->identifierToken());
        add("FunctionExpression.lparenToken", n->lparenToken());
        add("FunctionExpression.rparenToken", n->rparenToken());
        add("FunctionExpression.lbraceToken", n->lbraceToken());
        add("FunctionExpression.rbraceToken", n->rbraceToken());
        add("FunctionExpression.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(FormalParameterList *n) override
    {
        // Each parameter owns the comma after it, so the last one adds an absent location unless a
        // trailing comma follows it.
        for (FormalParameterList *p = n; p; p = p->next)
            add("FormalParameterList.commaToken", p->commaToken);
        return true;
    }
    bool visit(Type *n) override
    {
        add("Type.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(TypeAnnotation *n) override
    {
        add("TypeAnnotation.colonToken", n->colonToken);
        return true;
    }
    bool visit(TemplateLiteral *n) override
    {
        add("TemplateLiteral.literalToken", n->literalToken);
        return true;
    }
    bool visit(StringLiteral *n) override
    {
        add("StringLiteral.literalToken", n->literalToken);
        return true;
    }
    bool visit(NumericLiteral *n) override
    {
        add("NumericLiteral.literalToken", n->literalToken);
        return true;
    }
    bool visit(RegExpLiteral *n) override
    {
        add("RegExpLiteral.literalToken", n->literalToken);
        return true;
    }
    bool visit(IdentifierExpression *n) override
    {
        add("IdentifierExpression.identifierToken", n->identifierToken);
        return true;
    }
    bool visit(FieldMemberExpression *n) override
    {
        add("FieldMemberExpression.dotToken", n->dotToken);
        add("FieldMemberExpression.identifierToken", n->identifierToken);
        return true;
    }
    bool visit(BinaryExpression *n) override
    {
        add("BinaryExpression.operatorToken", n->operatorToken());
        add("BinaryExpression.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(ExpressionStatement *n) override
    {
        add("ExpressionStatement.semicolonToken", n->semicolonToken());
        add("ExpressionStatement.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(VariableStatement *n) override
    {
        add("VariableStatement.declarationKindToken", n->declarationKindToken);
        add("VariableStatement.semicolonToken", n->semicolonToken);
        return true;
    }
    bool visit(PatternElement *n) override
    {
        add("PatternElement.identifierToken", n->identifierToken);
        add("PatternElement.declarationKindToken", n->declarationKindToken);
        return true;
    }
    bool visit(Elision *n) override
    {
        // A run of holes is one chain and is walked here from its head. The comma that merely ends
        // an element is no hole and is not recorded: in "[, a, , ,]" the comma right after a is
        // left out.
        for (Elision *e = n; e; e = e->next)
            add("Elision.commaToken", e->commaToken);
        return true;
    }
    bool visit(ArrayPattern *n) override
    {
        // The comma kept by the pattern itself is not a hole; in "[a, b,]" it is the last one, at
        // offset 5.
        add("ArrayPattern.commaToken", n->commaToken);
        return true;
    }
    bool visit(ReturnStatement *n) override
    {
        add("ReturnStatement.returnToken", n->returnToken);
        add("ReturnStatement.semicolonToken", n->semicolonToken());
        return true;
    }
    bool visit(Catch *n) override
    {
        add("Catch.identifierToken", n->identifierToken);
        return true;
    }
    bool visit(ForEachStatement *n) override
    {
        add("ForEachStatement.awaitToken", n->awaitToken);
        return true;
    }
    bool visit(DoWhileStatement *n) override
    {
        add("DoWhileStatement.semicolonToken", n->semicolonToken);
        return true;
    }
    bool visit(IdentifierPropertyName *n) override
    {
        add("IdentifierPropertyName.propertyNameToken", n->propertyNameToken);
        return true;
    }
    bool visit(PatternProperty *n) override
    {
        // Absent for methods and for fields without an initializer.
        add("PatternProperty.equalToken", n->equalToken);
        add("PatternProperty.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(ClassElementList *n) override
    {
        // The static keyword belongs to the list item and not to the member, so the span of a
        // static member starts at its name or brace, behind the keyword.
        for (ClassElementList *e = n; e; e = e->next)
            add("ClassElementList.staticToken", e->staticToken);
        return true;
    }
    bool visit(CallExpression *n) override
    {
        add("CallExpression.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(ImportDeclaration *n) override
    {
        add("ImportDeclaration.withToken", n->withToken);
        add("ImportDeclaration.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
    bool visit(ExportDeclaration *n) override
    {
        add("ExportDeclaration.withToken", n->withToken);
        add("ExportDeclaration.span", combine(n->firstSourceLocation(), n->lastSourceLocation()));
        return true;
    }
};

// Runs `function(argument)` on a thread with a stack of `stackSize` bytes.
bool runOnSmallStack(size_t stackSize, void *(*function)(void *), void *argument)
{
    // POSIX threads are used directly because std::thread has no way to set the size of the stack,
    // and that size is the point of the tests that call this.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, function, argument) == 0;
    // The attributes are needed just while the thread is being created, so they can go before the
    // thread has finished, and they have to go when the creation failed too.
    pthread_attr_destroy(&attributes);
    // Joins only a thread that exists. After the join the work is complete and its results can be
    // read, which is why a caller may pass the address of a local variable as the argument.
    if (started)
        pthread_join(thread, nullptr);
    // False means that the function did not run. Callers must check this, or they would judge the
    // initial values of their argument.
    return started;
}

// Reserves the exact final size first, so texts of many thousand pieces are built without
// regrowing. The count must not be negative, as it is converted to an unsigned size; zero gives an
// empty text.
std::string repeat(const std::string &s, int n)
{
    std::string out;
    out.reserve(s.size() * size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Carries the text and the mode into the thread and the outcome back out. The caller keeps it
// alive until the thread has been joined.
struct NestingJob
{
    NestingJob(std::string text, int parseMode) : source(std::move(text)), mode(parseMode) {}
    std::string source;
    int mode;
    // Starts as true, so nesting(), which expects a failure, cannot pass on the initial value if
    // the parse result was not stored.
    bool ok = true;
    std::vector<std::string> diagnostics;
};

// Has the signature that thread creation asks for. The Parse is a local, so the lexer, the parser
// and the engine with its tree are also torn down on the small stack, which puts the release of
// deep trees under the same limit as their parsing.
void *runNestingJob(void *argument)
{
    auto *job = static_cast<NestingJob *>(argument);
    Parse p(job->source, job->mode);
    // Just plain values are copied out, because the tree goes with the Parse when this function
    // returns.
    job->ok = p.ok;
    job->diagnostics = p.diagnostics();
    return nullptr;
}

// The bytes of every node of a tree, list items through their chains.
struct TreeBytes : Visitor
{
    // The size of each node class in the order of the class list macro. The lookup below uses the
    // kind minus one, so the list must name the classes in the order of their kind numbers, and
    // these must start at 1.
    static constexpr size_t Sizes[] = {
#define VZELJS_TEST_SIZE(Class) sizeof(Class),
        VZELJS_AST_NODE_CLASSES(VZELJS_TEST_SIZE)
#undef VZELJS_TEST_SIZE
    };

    size_t bytes = 0;
    // Adds the size of the node that is being entered. For a list this is its head alone; chain()
    // adds the rest.
    bool preVisit(Node *n) override
    {
        bytes += Sizes[n->kind - 1];
        return true;
    }
    // Starts at the second item, since preVisit has already counted the head. A list of three
    // items is thus one size from preVisit and two from here.
    template<class L> void chain(L *list)
    {
        for (L *it = list->next; it; it = it->next)
            bytes += sizeof(L);
    }
    // The comma operator runs the count and still returns true, so the walk goes on into the
    // children. This visit and the ones below exist for the lists whose tail preVisit does not get
    // to see.
    bool visit(UiHeaderItemList *l) override
    {
        return chain(l), true;
    }
    bool visit(UiObjectMemberList *l) override
    {
        return chain(l), true;
    }
    bool visit(UiArrayMemberList *l) override
    {
        return chain(l), true;
    }
    // Dotted names are chains too: "c.d.e" is three nodes, the head counted on entry and two more
    // counted here.
    bool visit(UiQualifiedId *l) override
    {
        return chain(l), true;
    }
    bool visit(StatementList *l) override
    {
        return chain(l), true;
    }
    bool visit(ArgumentList *l) override
    {
        return chain(l), true;
    }
    bool visit(FormalParameterList *l) override
    {
        return chain(l), true;
    }
    using Visitor::visit;
    void throwRecursionDepthError() override {}
};

} // namespace

// Most tests come in pairs: a function ending in _data declares the columns and fills the rows,
// and the function of the same name without the ending fetches the columns by name and checks one
// row. The column names, their types and the order in which a row streams its values must agree
// between the two. Nearly all tests go through Parse and differ in what they look at afterwards:
// the dump, the token locations or the diagnostics.
class TestZelParser : public VObject
{
    V_OBJECT(TestZelParser, VObject)

public:
    // The tree of each construct, as the dump of its default walk.
    void shapes_data()
    {
        // Each row streams its values in the order of these columns. The mode is cast to int in
        // the rows because the column holds an int and not the enum.
        VTest::addColumn<int>("mode");
        VTest::addColumn<std::string>("source");
        VTest::addColumn<std::string>("expected");

        // Statements and automatic semicolons.
        VTest::newRow("asi and explicit semicolon")
            << int(Script) << "a = 1\nb;"
            << "Program{expr{bin:={id:a num:1}} expr;{id:b}}";
        // The closing brace ends the statement here, so the label is "expr" without the mark for a
        // written semicolon.
        VTest::newRow("asi before closing brace") << int(Script) << "{ a }"
                                                  << "Program{block{expr{id:a}}}";
        // Empty parameters, bodies, arguments and literals leave no children, so the labels stand
        // alone. The object literal needs its parentheses, because a brace at the start of a
        // statement would open a block.
        VTest::newRow("empty lists are null")
            << int(Script) << "function f() {} f(); [];({})"
            << "Program{fndecl:f expr;{call{id:f}} expr;{[L]} expr{(){{L}}}}";
        // The declarators print directly under "vars", each with its scope. A declared pattern has
        // no name of its own, so its scope follows "bind" at once and its child elements carry
        // none.
        VTest::newRow("var let const") << int(Script) << "var a = 1, b; let [c] = d; const {e} = f;"
                                       << "Program{vars{pe:bind:a:var{num:1} pe:bind:b:var} "
                                          "vars{pe:bind:let{[B]{pe:bind:c} id:d}} "
                                          "vars{pe:bind:const{{B}{pp:bind:e{name:e}} id:f}}}";
        // The dump does not mark which branch is which; order alone tells them: condition,
        // then-branch, else-branch. The second if is the else-branch of the first and so its third
        // child.
        VTest::newRow("if else")
            << int(Script) << "if (a) b(); else if (c) d; else {}"
            << "Program{if{id:a expr;{call{id:b}} if{id:c expr;{id:d} block}}}";
        // The children are the declarations, the condition, the update and the body in that order,
        // with the declarations printed straight under the loop.
        VTest::newRow("for with declarations")
            << int(Script) << "for (let i = 0, j = 1; i < j; ++i) {}"
            << "Program{for{pe:bind:i:let{num:0} pe:bind:j:let{num:1} bin:<{id:i id:j} "
               "pre++{id:i} block}}";
        // The missing condition and update print nothing, so the children are just the initialiser
        // and the body. The body is a lone semicolon and prints as "empty".
        VTest::newRow("for with initialiser and empty parts")
            << int(Script) << "for (i = 0;;) ;"
            << "Program{for{bin:={id:i num:0} empty}}";
        // A declared variable is a pattern element with its scope, while an existing one is a
        // plain expression: "forin{pe:bind:k:var ...}" against "forof{id:x ...}".
        VTest::newRow("for in/of")
            << int(Script) << "for (var k in o) ; for (x of y) ; for (const [a, b] of c) ;"
            << "Program{forin{pe:bind:k:var id:o empty} forof{id:x id:y empty} "
               "forof{pe:bind:const{[B]{pe:bind:a pe:bind:b}} id:c empty}}";
        // The order of the children follows the source: condition before body for while, body
        // before condition for do. No line break is needed between "while (d)" and "e", since a
        // semicolon is inserted after the parenthesis of a do-while.
        VTest::newRow("while and do-while")
            << int(Script) << "while (a) b; do c; while (d) e"
            << "Program{while{id:a expr;{id:b}} do{expr;{id:c} id:d} expr{id:e}}";
        VTest::newRow("do-while with semicolon") << int(Script) << "do {} while (x);"
                                                 << "Program{do;{block id:x}}";
        // Clauses keep their source order across the default clause, although the grammar parts
        // them into those before and those after it. The empty "case 2:" shows just its value.
        VTest::newRow("switch with clauses after default")
            << int(Script) << "switch (x) { case 1: a; default: b; case 2: case 3: c }"
            << "Program{switch{id:x cases{case{num:1 expr;{id:a}} default{expr;{id:b}} "
               "case{num:2} case{num:3 expr{id:c}}}}}";
        // The second statement has a catch without a parameter, so its children are just the
        // block, with no pattern element in front.
        VTest::newRow("try catch finally")
            << int(Script) << "try { a } catch (e) { b } finally { c } try {} catch { }"
            << "Program{try{block{expr{id:a}} catch{pe:bind:e block{expr{id:b}}} "
               "finally{block{expr{id:c}}}} try{block catch{block}}}";
        // The line break ends the break statement, so "outer" on the next line becomes a statement
        // of its own. The dump shows "break:" with an empty label, followed by "expr{id:outer}".
        VTest::newRow("labels, continue and break")
            << int(Script) << "outer: for (;;) { continue outer; break\nouter }"
            << "Program{label:outer{for{block{continue:outer break: expr{id:outer}}}}}";
        // A line break after return ends that statement, so the 1 is a separate expression and
        // "return" has no child. The parentheses of with and of the other statements leave no
        // nodes.
        VTest::newRow("return throw with debugger")
            << int(Script) << "function f() { return\n1 } throw e; with (o) p; debugger"
            << "Program{fndecl:f{return expr{num:1}} throw{id:e} with{id:o expr;{id:p}} debugger}";
        // The code of Zel documents stays lenient (plain JavaScript refuses
        // the first four statements and the with statement).
        VTest::newRow("leniency in documents")
            << int(Document)
            << "A { function f() { continue helloWorld; break helloWorld; super(); super.m(); "
               "delete a; new 4; with (a) b } }"
            << "UiProgram{obj{q:A source{fndecl:f{continue:helloWorld break:helloWorld "
               "expr;{call{super}} expr;{call{.m{super}}} expr;{delete{id:a}} expr;{new{num:4}} "
               "with{id:a expr{id:b}}}}}}";

        // Expressions.
        VTest::newRow("precedence and associativity")
            << int(Script) << "a + b * c - d; x = y = z; p ** q ** r; a ?? (b || c && d);"
            << "Program{expr;{bin:-{bin:+{id:a bin:*{id:b id:c}} id:d}} "
               "expr;{bin:={id:x bin:={id:y id:z}}} expr;{bin:**{id:p bin:**{id:q id:r}}} "
               "expr;{bin:??{id:a (){bin:||{id:b bin:&&{id:c id:d}}}}}}";
        // The first comma is the inner node: "a, b, c" groups as (a, b), c.
        VTest::newRow("comma nests to the left") << int(Script) << "a, b, c;"
                                                 << "Program{expr;{,{,{id:a id:b} id:c}}}";
        // Prefix operators nest from left to right, so the operator nearest to the operand is the
        // innermost. The space in "- -e" keeps the two signs from being read as one decrement
        // operator.
        VTest::newRow("unary and update operators")
            << int(Script) << "!-+~a; typeof void delete b; ++c; d--; - -e;"
            << "Program{expr;{!{u-{u+{~{id:a}}}}} expr;{typeof{void{delete{id:b}}}} "
               "expr;{pre++{id:c}} expr;{post--{id:d}} expr;{u-{u-{id:e}}}}";
        // The second conditional is the last child of the first, so the operator groups to the
        // right: a ? b : (c ? d : e).
        VTest::newRow("conditional") << int(Script) << "a ? b : c ? d : e;"
                                     << "Program{expr;{?:{id:a id:b ?:{id:c id:d id:e}}}}";
        // Both operators are on the same level and group to the left, so the in-test is the left
        // operand of instanceof.
        VTest::newRow("in and instanceof")
            << int(Script) << "a in b instanceof c;"
            << "Program{expr;{bin:instanceof{bin:in{id:a id:b} id:c}}}";
        // The last step of the chain is the outermost node. The call has the callee as its first
        // child and the arguments after it; a spread argument shows as its expression alone,
        // without a mark.
        VTest::newRow("member chains and calls")
            << int(Script) << "a.b[c](d, ...e).f;"
            << "Program{expr;{.f{call{[]{.b{id:a} id:c} id:d id:e}}}}";
        // Each of the three steps is optional by itself, so the mark stands on the member, on the
        // index and on the call.
        VTest::newRow("optional chaining") << int(Script) << "a?.b?.[c]?.(d);"
                                           << "Program{expr;{?.call{?.[]{?.b{id:a} id:c} id:d}}}";
        // "new A" without parentheses is a class of its own. In the third statement the
        // parentheses are dealt out from the inside: the first pair goes to new B and the second
        // to the outer new. new.target is a member access on a name spelled "new".
        VTest::newRow("new forms")
            << int(Script) << "new A; new A(1); new new B()(); function f() { new.target; }"
            << "Program{expr;{new{id:A}} expr;{new(){id:A num:1}} "
               "expr;{new(){new(){id:B}}} fndecl:f{expr;{.target{id:new}}}}";
        // The name given after "as" is not part of the dump, so both exports show just their from
        // clause. The row checks that the two spellings of the name, plain and quoted, are
        // accepted.
        VTest::newRow("export of a namespace under a name")
            << int(Module) << "export * as star from \"design\"; export * as \"a b\" from \"c\";"
            << "ESModule{export{from:\"design\"} export{from:\"c\"}}";
        // String names are printed without their quotes. The lone "w" stands for both sides of its
        // specifier, and a string on the local side is allowed here because the second export has
        // a from clause.
        VTest::newRow("string export names")
            << int(Module) << "export {one as \"s\"}; export {\"x y\" as z, \"w\"} from \"m\";"
            << "ESModule{export{exports{spec:one>s}} export{exports{spec:x y>z spec:w>w} "
               "from:\"m\"}}";
        // After a dot any word is a member name, reserved ones included.
        VTest::newRow("keywords as member names") << int(Script) << "a.if.default.new;"
                                                  << "Program{expr;{.new{.default{.if{id:a}}}}}";
        // The words that start members in a document are ordinary names inside an expression, also
        // as a member name and as an argument.
        VTest::newRow("zel keywords as names in documents")
            << int(Document) << "A { x: property + signal.on(as) }"
            << "UiProgram{obj{q:A bind{q:x expr{bin:+{id:property call{.on{id:signal} id:as}}}}}}";
        VTest::newRow("from and as as names in scripts")
            << int(Script) << "var from = as;"
            << "Program{vars{pe:bind:from:var{id:as}}}";
        // The four commas in front of the 5 are four holes. Behind it the first comma ends the
        // element and the second one is a hole, which gives "holes:1".
        VTest::newRow("array literal elisions")
            << int(Script) << "[,,,,5,,];"
            << "Program{expr;{[L]{holes:4 pe:lit{num:5} holes:1}}}";
        // A single comma at the end adds no hole, so the literal has two elements.
        VTest::newRow("array literal trailing comma and spread")
            << int(Script) << "[a, ...b,];"
            << "Program{expr;{[L]{pe:lit{id:a} pe:spread{id:b}}}}";
        // A shorthand property has both a name and an identifier as its value. Methods and
        // accessors have a function as their value, which takes over the property's name, and the
        // spread property has no name at all.
        VTest::newRow("object literal forms")
            << int(Script)
            << "({a, b: 1, 'c': 2, 3: d, [e]: f, g() {}, get h() {}, set h(v) {}, *i() {}, ...j});"
            << "Program{expr;{(){{L}{pp:lit{name:a id:a} pp:lit{name:b num:1} "
               "pp:lit{name:\"c\" num:2} pp:lit{name:3 id:d} pp:lit{computed{id:e} id:f} "
               "pp:method{name:g fn:g} pp:get{name:h fn:h} pp:set{name:h fn:h{pe:bind:v}} "
               "pp:method{name:i fn:i*} pp:spread{id:j}}}}}";
        // A default value is printed after the name, as with "x = 4". The property y has a nested
        // pattern as its target and therefore no binding name of its own, and the rest property
        // shows its name but no property name node.
        VTest::newRow("destructuring declarations")
            << int(Script) << "let {x = 4, y: [z, w = 1], ...r} = o;"
            << "Program{vars{pe:bind:let{{B}{pp:bind:x{name:x num:4} "
               "pp:bind{name:y [B]{pe:bind:z pe:bind:w{num:1}}} pp:rest:r} id:o}}}";
        // The left side is read as a literal at first and becomes a pattern at the assignment
        // operator, hence "[B]" there and "[L]" on the right. A member such as b.c is a valid
        // target and stands under an element without a name.
        VTest::newRow("destructuring assignment")
            << int(Script) << "[a, b.c] = [b, a];"
            << "Program{expr;{bin:={[B]{pe:bind:a pe:bind{.c{id:b}}} [L]{pe:lit{id:b} "
               "pe:lit{id:a}}}}}";
        // The chunks of the outer template nest, and the inner template does not show, as it is
        // part of a substituted expression. The tagged form has the tag as its first child, and an
        // empty template still has one chunk with an empty text.
        VTest::newRow("templates") << int(Script) << "`a${b}c${d + `e${f}`}g`; tag`x`; ``;"
                                   << "Program{expr;{tpl:\"a\"{tpl:\"c\"{tpl:\"g\"}}} "
                                      "expr;{tagged{id:tag tpl:\"x\"}} expr;{tpl:\"\"}}";
        // Whether a slash divides or starts a regular expression depends on what comes before it:
        // after "=" or "(" an expression is expected, after a name an operator. In the last
        // statement this keeps "/=" from being read as an operator.
        VTest::newRow("regular expressions by context")
            << int(Script) << "x = /ab+c/g; y = a / b / c; z = (/=/);"
            << "Program{expr;{bin:={id:x re:/ab+c/1}} expr;{bin:={id:y bin:/{bin:/{id:a id:b} "
               "id:c}}} "
               "expr;{bin:={id:z (){re:/=/0}}}}";
        // An anonymous function takes the name of the variable it initializes, so the first three
        // show f, g and h. The last one has its own name, and that one is kept.
        VTest::newRow("function expressions and names")
            << int(Script)
            << "var f = function () {}, g = function* () {}, h = () => 1, k = function n() {};"
            << "Program{vars{pe:bind:f:var{fn:f} pe:bind:g:var{fn:g*} "
               "pe:bind:h:var{fn:h=>{return(implicit){num:1}}} pe:bind:k:var{fn:n}}}";
        // Parameters are pattern elements whatever form the arrow takes, with or without
        // parentheses, and a parameter in brackets or braces is an element around a pattern. The
        // parentheses around the braces in the third arrow make them an object literal rather than
        // a body.
        VTest::newRow("arrow forms")
            << int(Script)
            << "x => x; (a, b = 2, ...c) => { return a }; () => ({}); ([d], {e}) => d;"
            << "Program{expr;{fn:=>{pe:bind:x return(implicit){id:x}}} "
               "expr;{fn:=>{pe:bind:a pe:bind:b{num:2} pe:rest:c return{id:a}}} "
               "expr;{fn:=>{return(implicit){(){{L}}}}} "
               "expr;{fn:=>{pe:bind{[B]{pe:bind:d}} pe:bind{{B}{pp:bind:e{name:e}}} "
               "return(implicit){id:d}}}}";
        // Inside the generator yield is an operator with an optional operand; outside it is a
        // valid name for a variable in a script that is not strict.
        VTest::newRow("generators and yield")
            << int(Script) << "function* g() { yield; yield a; yield* b; } var yield = 1;"
            << "Program{fndecl:g*{expr;{yield} expr;{yield{id:a}} expr;{yield*{id:b}}} "
               "vars{pe:bind:yield:var{num:1}}}";
        VTest::newRow("async function declaration and expression")
            << int(Script) << "async function f(a) { g() } x = async function* () {};"
            << "Program{fndecl:f:async{pe:bind:a expr{call{id:g}}} "
               "expr;{bin:={id:x fn:*:async}}}";
        // The three accepted shapes: one bare parameter, a list in parentheses with a pattern, a
        // default and a rest parameter, and an empty list. The arrow with empty braces has just
        // its parameters as children.
        VTest::newRow("async arrows")
            << int(Script) << "async x => x; async (a, {b} = c, ...d) => { }; async () => 1;"
            << "Program{expr;{fn:=>:async{pe:bind:x return(implicit){id:x}}} "
               "expr;{fn:=>:async{pe:bind:a pe:bind{{B}{pp:bind:b{name:b}} id:c} pe:rest:d}} "
               "expr;{fn:=>:async{return(implicit){num:1}}}}";
        // The word async is a modifier just when a method name follows on it. Followed by a
        // parenthesis, a colon or the end of the property it is a name, as in the third method and
        // the last two properties.
        VTest::newRow("async methods")
            << int(Script)
            << "class A { async m() {} static async *g() {} async() {} } "
               "o = { async m() {}, async: 1, async }"
            << "Program{classdecl:A{pp:method{name:m fn:m:async} pp:method{name:g fn:g*:async} "
               "pp:method{name:async fn:async}} "
               "expr{bin:={id:o {L}{pp:method{name:m fn:m:async} pp:lit{name:async num:1} "
               "pp:lit{name:async id:async}}}}}";
        // A line break after async ends the statement, so neither the function nor the arrow
        // behind it is async. Followed by a parenthesis without an arrow it is a call.
        VTest::newRow("async stays an identifier")
            << int(Script) << "var async = 1; async(1); async\nfunction f() {} async\nx => x"
            << "Program{vars{pe:bind:async:var{num:1}} expr;{call{id:async num:1}} "
               "expr{id:async} fndecl:f expr{id:async} expr{fn:=>{pe:bind:x "
               "return(implicit){id:x}}}}";
        // An await takes a unary operand: "await a + 1" adds 1 to the awaited value, and "-await
        // await b.c" nests the two awaits below the minus sign.
        VTest::newRow("await in async functions")
            << int(Script)
            << "async function f() { await g(); x = await a + 1; return -await await b.c } "
               "async () => await d; o = { async m() { await e } }"
            << "Program{fndecl:f:async{expr;{await{call{id:g}}} "
               "expr;{bin:={id:x bin:+{await{id:a} num:1}}} return{u-{await{await{.c{id:b}}}}}} "
               "expr;{fn:=>:async{return(implicit){await{id:d}}}} "
               "expr{bin:={id:o {L}{pp:method{name:m fn:m:async{expr{await{id:e}}}}}}}}";
        // A plain function or arrow inside an async function starts over: there await is a name
        // again. The row has both cases within f, next to the uses at the top level.
        VTest::newRow("await is an identifier outside async functions")
            << int(Script)
            << "var await = 1; await(2); async function f() { function g() { await } "
               "h = x => await }"
            << "Program{vars{pe:bind:await:var{num:1}} expr;{call{id:await num:2}} "
               "fndecl:f:async{fndecl:g{expr{id:await}} "
               "expr{bin:={id:h fn:=>{pe:bind:x return(implicit){id:await}}}}}}";
        // The await mark is found on the first loop alone. In the last loop the word await is the
        // loop target itself, outside an async function and without the mark.
        VTest::newRow("for await")
            << int(Script)
            << "async function f() { for await (const x of y) ; for (a of z) ; } for (await of w) ;"
            << "Program{fndecl:f:async{forof:await{pe:bind:x:const id:y empty} forof{id:a id:z "
               "empty}} "
               "forof{id:await id:w empty}}";
        // The default export is a function without a name, so its label reads "fn:" followed
        // directly by ":async".
        VTest::newRow("exported async functions")
            << int(Module) << "export async function f() {} export default async function () {}"
            << "ESModule{export{fndecl:f:async} export-default{fn::async}}";
        // The superclass comes first, then the members in source order. The dump does not show
        // that s is static, and the name of the last method is computed, so its function has an
        // empty name.
        VTest::newRow("classes")
            << int(Script)
            << "class A extends B { constructor() { super() } static s() {} get x() {} "
               "set x(v) {} *[Symbol.iterator]() {} }"
            << "Program{classdecl:A{id:B pp:method{name:constructor "
               "fn:constructor{expr{call{super}}}} "
               "pp:method{name:s fn:s} pp:get{name:x fn:x} pp:set{name:x fn:x{pe:bind:v}} "
               "pp:method{computed{.iterator{id:Symbol}} fn:*}}}";
        // A type prints its full text in its label and the names it consists of as children, so
        // list<int> has two. The return type is printed after the parameters and without a name of
        // its own.
        VTest::newRow("type annotations")
            << int(Script) << "function a(a: date, b: list<int>): Q.W.E { let c: int = 1 }"
            << "Program{fndecl:a{pe:bind:a{ann{type:date{q:date}}} "
               "pe:bind:b{ann{type:list<int>{q:list q:int}}} ann{type:Q.W.E{q:Q.W.E}} "
               "vars{pe:bind:c:let{ann{type:int{q:int}} num:1}}}}";
        // A default value is the last child of its element. For "{r, s} = {}" this gives the
        // pattern first and the empty literal after it.
        VTest::newRow("parameters with defaults and patterns")
            << int(Script) << "function f(q = 1, {r, s} = {}, [t], ...u) {}"
            << "Program{fndecl:f{pe:bind:q{num:1} pe:bind{{B}{pp:bind:r{name:r} "
               "pp:bind:s{name:s}} {L}} pe:bind{[B]{pe:bind:t}} pe:rest:u}}";

        // Modules.
        VTest::newRow("imports")
            << int(Module)
            << "import \"m\"; import * as d from \"design\"; import x, {b, cd as c} from 'M';"
            << "ESModule{import:\"m\" import{clause:{*as:d} from:\"design\"} "
               "import{clause:x{named{spec:b>b spec:cd>c}} from:\"M\"}}";
        // An export of an empty list still has its clause, printed without children, whereas
        // "export *" has none and shows just the module.
        VTest::newRow("exports")
            << int(Module)
            << "export let name; export function a(){} export {one as o, two}; "
               "export * from \"m\"; export {} from 'n'"
            << "ESModule{export{vars{pe:bind:name:let}} export{fndecl:a} "
               "export{exports{spec:one>o spec:two>two}} export{from:\"m\"} export{exports "
               "from:\"n\"}}";
        // Functions and classes without a name are allowed here. The generator and the class have
        // names and stay declarations, while the nameless function shows as an expression.
        VTest::newRow("default exports")
            << int(Module)
            << "export default function(a,b){}\nexport default function * g(){}\n"
               "export default class A{}\nexport default 1+1\nexport default (x,y)=> x+2"
            << "ESModule{export-default{fn:{pe:bind:a pe:bind:b}} export-default{fndecl:g*} "
               "export-default{classdecl:A} export-default{bin:+{num:1 num:1}} "
               "export-default{fn:=>{pe:bind:x pe:bind:y return(implicit){bin:+{id:x num:2}}}}}";

        // Documents.
        VTest::newRow("headers")
            << int(Document)
            << "import Vyr.Test 2.15 as T\nimport Vyr 2\nimport \"../..\" as Up\nimport \"C:/p\";\n"
               "pragma Singleton\npragma ListPropertyAssignBehavior: Replace, Append\nA {}"
            << "UiProgram{import:Vyr.Test 2.15 as T{q:Vyr.Test} import:Vyr 2.255{q:Vyr} "
               "import:\"../..\" as Up import:\"C:/p\" pragma:Singleton "
               "pragma:ListPropertyAssignBehavior:Replace,Append obj{q:A}}";
        // "font { bold: true }" is an object with a name in lower case and not a binding. A list
        // of objects becomes an array binding, while the list of numbers stays a script binding
        // around an array literal.
        VTest::newRow("objects and bindings")
            << int(Document)
            << "VB.Item { id: root; x: 3; font { bold: true } a.b.c: d\n"
               "y: root.VB.Drag { } Behavior on x { }\n"
               "states: [ State {}, VB.State { name: \"s\" } ]\nlist: [1, 2] }"
            << "UiProgram{obj{q:VB.Item bind{q:id expr;{id:root}} bind{q:x expr;{num:3}} "
               "obj{q:font bind{q:bold expr{true}}} bind{q:a.b.c expr{id:d}} "
               "objbind{q:y q:root.VB.Drag} on{q:Behavior q:x} "
               "arraybind{q:states obj{q:State} obj{q:VB.State bind{q:name expr{str:\"s\"}}}} "
               "bind{q:list expr{[L]{pe:lit{num:1} pe:lit{num:2}}}}}}";
        // A brace after the colon opens a block of statements and not an object literal. A
        // function as a value is an expression and takes no name from the binding it belongs to.
        VTest::newRow("binding values")
            << int(Document)
            << "A { onA: { f() } onB: function () {}\nc: function named(x) { return x }\n"
               "d: (function () {})\ne: { height * 3 / 4 } }"
            << "UiProgram{obj{q:A bind{q:onA block{expr{call{id:f}}}} bind{q:onB expr{fn:}} "
               "bind{q:c expr{fn:named{pe:bind:x return{id:x}}}} bind{q:d expr{(){fn:}}} "
               "bind{q:e block{expr{bin:/{bin:*{id:height num:3} num:4}}}}}}";
        // Each value begins with a name, which could also be the type of an object until the next
        // token is seen. The rows go on with an operator, an arrow, a chain of accesses, a
        // conditional, a comma and a dot on the following line.
        VTest::newRow("binding values starting with a name")
            << int(Document)
            << "A { a: b - c\nd: e => e * 2\nf: g.h?.i(j)[0]++\nk: l ? m : n\no: p, q\n"
               "r: s\n  .t }"
            << "UiProgram{obj{q:A bind{q:a expr{bin:-{id:b id:c}}} "
               "bind{q:d expr{fn:=>{pe:bind:e return(implicit){bin:*{id:e num:2}}}}} "
               "bind{q:f expr{post++{[]{call{?.i{.h{id:g}} id:j} num:0}}}} "
               "bind{q:k expr{?:{id:l id:m id:n}}} bind{q:o expr{,{id:p id:q}}} "
               "bind{q:r expr{.t{id:s}}}}}";
        // A property with a value owns a binding: a script value shows at once, whereas an object
        // or a list of objects shows a binding that repeats the property's name. "required width"
        // names an existing property and is a node of its own. The last property shows that
        // modifiers may come in either order.
        VTest::newRow("properties")
            << int(Document)
            << "A { property int a: 1\ndefault property list<Item> kids\n"
               "readonly property var v: ({})\nrequired property string name\n"
               "final property alias al: root.x\nproperty Item it: Item {}\n"
               "property list<Item> its: [ Item {} ]\nrequired width\n"
               "required default property int both }"
            << "UiProgram{obj{q:A property:int:a{expr{num:1}} default property:list<Item>:kids "
               "readonly property:var:v{expr{(){{L}}}} required property:string:name "
               "final property:alias:al{expr{.x{id:root}}} property:Item:it{objbind{q:it q:Item}} "
               "property:list<Item>:its{arraybind{q:its obj{q:Item}}} required:width "
               "default required property:int:both}}";
        // The colon behind the word decides: followed by one, each of these words is the name of a
        // binding and not the start of a declaration.
        VTest::newRow("modifier words as binding names")
            << int(Document)
            << "A { property: 1; readonly: 2; required: 3; signal: 4; default: 5; component: 6 }"
            << "UiProgram{obj{q:A bind{q:property expr;{num:1}} bind{q:readonly expr;{num:2}} "
               "bind{q:required expr;{num:3}} bind{q:signal expr;{num:4}} "
               "bind{q:default expr;{num:5}} bind{q:component expr{num:6}}}}";
        // Both ways to write a parameter, type first or name first, give the same label with the
        // type in front.
        VTest::newRow("signals")
            << int(Document)
            << "A { signal s\nsignal t()\nsignal u(int a, b: string, list<date> c) }"
            << "UiProgram{obj{q:A signal:s() signal:t() "
               "signal:u(int a,string b,list<date> c)}}";
        // A function in an object is wrapped in a source element. The return type is printed after
        // the parameters and ahead of the body.
        VTest::newRow("functions in objects")
            << int(Document)
            << "A { function f(a: int, b): real { return a } function* g() { yield 1 } }"
            << "UiProgram{obj{q:A source{fndecl:f{pe:bind:a{ann{type:int{q:int}}} pe:bind:b "
               "ann{type:real{q:real}} return{id:a}}} source{fndecl:g*{expr{yield{num:1}}}}}}";
        VTest::newRow("enumerations")
            << int(Document) << "A { enum E { Patron, Mafya, Kivrik = -1, D, F = 2.7 } }"
            << "UiProgram{obj{q:A enum:E:Patron=0,Mafya=1,Kivrik=-1,D=0,F=2.7}}";
        // Annotations do not show in the dump; the binding x that carries them prints as if they
        // were absent. An inline component holds its object as a child, and components may be
        // nested.
        VTest::newRow("inline components and annotations")
            << int(Document)
            << "A { component C: B { component D: E {} }\n@Ann { x: 1 } @B.C {} x: 2 }"
            << "UiProgram{obj{q:A component:C{obj{q:B component:D{obj{q:E}}}} bind{q:x "
               "expr{num:2}}}}";
        // Comments and spaces between the parts do not belong to the name, so the label shows the
        // parts joined by a dot.
        VTest::newRow("comments between qualified name parts")
            << int(Document) << "A { a/*1*/./*2*/b: 1 }"
            << "UiProgram{obj{q:A bind{q:a.b expr{num:1}}}}";

        // Class fields, private names and static blocks.
        VTest::newRow("class fields")
            << int(Script)
            << "class A { x; y = 1; static z = 2\n #p = 3; static #q; 'k' = 4; [c] = 5 }"
            << "Program{classdecl:A{pp:field{name:x} pp:field{name:y num:1} "
               "pp:field{name:z num:2} pp:field{name:#p num:3} pp:field{name:#q} "
               "pp:field{name:\"k\" num:4} pp:field{computed{id:c} num:5}}}";
        // Each modifier word is a field name when no member name follows it in the right place.
        // The line break after async makes it a field of its own, whereas static still applies to
        // the x on the next line, which is why no second field named static appears.
        VTest::newRow("fields named like modifiers")
            << int(Script) << "class A { static; get; set = 1; async\n m() {} static\n x }"
            << "Program{classdecl:A{pp:field{name:static} pp:field{name:get} "
               "pp:field{name:set num:1} pp:field{name:async} pp:method{name:m fn:m} "
               "pp:field{name:x}}}";
        // The initializer belongs neither to the generator nor to the async function around the
        // class, so yield is a valid field name and await a plain identifier.
        VTest::newRow("field initializers are no generator or async context")
            << int(Script) << "async function* f() { class B { yield = await } }"
            << "Program{fndecl:f*:async{classdecl:B{pp:field{name:yield id:await}}}}";
        // The hash is part of the name in the declarations, in the accesses and in the test with
        // "in". For that test the left operand is shown as an identifier named #x.
        VTest::newRow("private methods, accessors and access")
            << int(Script)
            << "class A { #m() { return this.#x } get #x() { return #x in this }\n"
               "set #x(v) {} static async *#g() { this?.#m() } }"
            << "Program{classdecl:A{pp:method{name:#m fn:#m{return{.#x{this}}}} "
               "pp:get{name:#x fn:#x{return{bin:in{id:#x this}}}} pp:set{name:#x fn:#x{pe:bind:v}} "
               "pp:method{name:#g fn:#g*:async{expr{call{?.#m{this}}}}}}}";
        // Each class body has private names of its own, so the inner #x is no duplicate of the
        // outer one.
        VTest::newRow("same private name in nested classes")
            << int(Script) << "class A { #x; m() { return class { #x; n(o) { o.#x } } } }"
            << "Program{classdecl:A{pp:field{name:#x} pp:method{name:m fn:m{return{class:{"
               "pp:field{name:#x} pp:method{name:n fn:n{pe:bind:o expr{.#x{id:o}}}}}}}}}}";
        // A static block is kept as a member whose value is a function without a name, so its
        // statements appear below "fn:". An empty block leaves just the label.
        VTest::newRow("static blocks")
            << int(Script) << "class A { static { let x = 1; this.y = x } static {} }"
            << "Program{classdecl:A{pp:static-block{fn:{vars{pe:bind:x:let{num:1}} "
               "expr{bin:={.y{this} id:x}}}} pp:static-block{fn:}}}";

        // Modules: dynamic import, import.meta, attributes, top-level await.
        VTest::newRow("dynamic import and import.meta")
            << int(Module)
            << "import('m'); const u = import.meta.url\nimport(x, { with: { type: 'json' } })"
            << "ESModule{expr;{call{id:import str:\"m\"}} vars{pe:bind:u:const{.url{.meta{id:"
               "import}}}} expr{call{id:import id:x {L}{pp:lit{name:with {L}{pp:lit{name:type "
               "str:\"json\"}}}}}}}";
        // import() is an expression and thus allowed in a script, unlike import declarations and
        // import.meta, which the refused rows cover.
        VTest::newRow("dynamic import in a script")
            << int(Script) << "import(a).then(f)"
            << "Program{expr{call{.then{call{id:import id:a}} id:f}}}";
        // Attributes are kept as an object literal, the last child of the declaration. The keys
        // may be names or strings, and an empty list of attributes still leaves its literal.
        VTest::newRow("import attributes")
            << int(Module)
            << "import a from \"./a.json\" with { type: \"json\" };\n"
               "import \"./b.css\" with { type: \"css\" }\n"
               "export { c } from \"./c.json\" with { \"type\": \"json\" }\n"
               "export * from \"d\" with {}"
            << "ESModule{import{clause:a from:\"./a.json\" {L}{pp:lit{name:type str:\"json\"}}} "
               "import:\"./b.css\"{{L}{pp:lit{name:type str:\"css\"}}} "
               "export{exports{spec:c>c} from:\"./c.json\" {L}{pp:lit{name:\"type\" "
               "str:\"json\"}}} export{from:\"d\" {L}}}";
        // A module may wait at its top level without an async function, also in a loop.
        VTest::newRow("await at the top level of a module")
            << int(Module) << "await x; for await (const y of z) ;"
            << "ESModule{expr;{await{id:x}} forof:await{pe:bind:y:const id:z empty}}";

        // Numbers, logical assignment, arrows, async members.
        VTest::newRow("numeric separators and BigInt")
            << int(Script) << "a = [1_000, 0xF_F, 0b1_0, 0o7_7, 1_0.2_5e1_0, .5_5, 10n, 0x1Fn, 0n]"
            << "Program{expr{bin:={id:a [L]{pe:lit{num:1000} pe:lit{num:255} pe:lit{num:2} "
               "pe:lit{num:63} pe:lit{num:1.025e+11} pe:lit{num:0.55} pe:lit{num:10n} "
               "pe:lit{num:31n} pe:lit{num:0n}}}}}";
        // The backslash in the C++ literals keeps the two question marks and the equal sign from
        // forming a trigraph; the text that is parsed and the label that is compared do not
        // contain it.
        VTest::newRow("logical assignment")
            << int(Script) << "a ||= b; c &&= d; e ?\?= f"
            << "Program{expr;{bin:||={id:a id:b}} expr;{bin:&&={id:c id:d}} "
               "expr{bin:?\?={id:e id:f}}}";
        // An arrow function with a body in braces is complete, and the bracket on the next line
        // cannot continue it. It therefore starts a new statement, and forEach is called on the
        // array.
        VTest::newRow("arrow function ends before a bracket on the next line")
            << int(Script) << "f = () => {}\n[a].forEach(g)"
            << "Program{expr{bin:={id:f fn:=>}} expr{call{.forEach{[L]{pe:lit{id:a}}} id:g}}}";
        // The async keyword does not keep the function from being a member of the object; it has
        // the same wrapper as a plain one.
        VTest::newRow("async function member")
            << int(Document) << "A { async function f() { await g() } }"
            << "UiProgram{obj{q:A source{fndecl:f:async{expr{await{call{id:g}}}}}}}";
    }
    // Compares the diagnostics before the result, so a failing row reports the parser's message
    // and position and not just that something was false. The dump comes last, as it needs a root.
    void shapes()
    {
        VFETCH(int, mode);
        VFETCH(std::string, source);
        VFETCH(std::string, expected);
        Parse p(source, mode);
        VCOMPARE(p.diagnostics(), std::vector<std::string>());
        VVERIFY(p.ok);
        VCOMPARE(dump(p.root()), expected);
    }

    // Exact token locations (1-based lines and columns, UTF-16 offsets).
    void tokens_data()
    {
        VTest::addColumn<int>("mode");
        VTest::addColumn<std::string>("source");
        VTest::addColumn<std::string>("key");
        // The locations of all tokens of that key in walk order, not just the first one; a default
        // Loc stands for a token the source does not have.
        VTest::addColumn<std::vector<Loc>>("expected");

        // The first line has 25 characters and a line feed, so the second import starts at offset
        // 26. The two lines differ on purpose: the first has a URI, a minor version and no
        // semicolon, the second a path, no minor version and a semicolon.
        const std::string imports = "import Vyr.Test 2.15 as T\nimport \"../x\" 1 as X;\nA {}";
        VTest::newRow("import keyword") << int(Document) << imports << "UiImport.importToken"
                                        << std::vector<Loc>{Loc(0, 6, 1, 1), Loc(26, 6, 2, 1)};
        // The location covers the whole dotted URI, 8 characters here, and a path together with
        // its quotes, 6 characters.
        VTest::newRow("import uri and path") << int(Document) << imports << "UiImport.fileNameToken"
                                             << std::vector<Loc>{Loc(7, 8, 1, 8), Loc(33, 6, 2, 8)};
        // The span runs from the major to the minor part. Without a minor part it is the major
        // number alone, one character at offset 40.
        VTest::newRow("import version") << int(Document) << imports << "UiVersionSpecifier.span"
                                        << std::vector<Loc>{Loc(16, 4, 1, 17), Loc(40, 1, 2, 15)};
        VTest::newRow("import minor") << int(Document) << imports << "UiVersionSpecifier.minorToken"
                                      << std::vector<Loc>{Loc(18, 2, 1, 19), Loc()};
        VTest::newRow("import as and qualifier")
            << int(Document) << imports << "UiImport.asToken"
            << std::vector<Loc>{Loc(21, 2, 1, 22), Loc(42, 2, 2, 17)};
        VTest::newRow("import qualifier") << int(Document) << imports << "UiImport.importIdToken"
                                          << std::vector<Loc>{Loc(24, 1, 1, 25), Loc(45, 1, 2, 20)};
        // The first import ends at the line break, so its semicolon is absent.
        VTest::newRow("import semicolon") << int(Document) << imports << "UiImport.semicolonToken"
                                          << std::vector<Loc>{Loc(), Loc(46, 1, 2, 21)};

        // The first line takes 17 characters with its line feed. The values on the second have no
        // space between them, which puts Append at offset 49, right after the 19 characters of the
        // first value and the comma.
        const std::string pragmas =
            "pragma Singleton\npragma Beh: ReplaceIfNotDefault,Append\nA {}";
        VTest::newRow("pragma keyword") << int(Document) << pragmas << "UiPragma.pragmaToken"
                                        << std::vector<Loc>{Loc(0, 6, 1, 1), Loc(17, 6, 2, 1)};
        VTest::newRow("pragma name") << int(Document) << pragmas << "UiPragma.nameToken"
                                     << std::vector<Loc>{Loc(7, 9, 1, 8), Loc(24, 3, 2, 8)};
        VTest::newRow("pragma values") << int(Document) << pragmas << "UiPragmaValueList.location"
                                       << std::vector<Loc>{Loc(29, 19, 2, 13), Loc(49, 6, 2, 33)};

        const std::string members = "A {\n    signal s(int a, b: string)\n"
                                    "    function f(x: int): real {}\n"
                                    "    enum E { One, Two = 5 }\n}";
        VTest::newRow("signal keyword")
            << int(Document) << members << "UiPublicMember.propertyToken"
            << std::vector<Loc>{Loc(8, 6, 2, 5)};
        VTest::newRow("signal parentheses")
            << int(Document) << members << "UiPublicMember.lparenToken"
            << std::vector<Loc>{Loc(16, 1, 2, 13)};
        // The first parameter has its type in front of its name and the second behind it, so the
        // types are at 17 and 27 and the names at 21 and 24. The vectors follow the parameters and
        // not the order of types and names in the text.
        VTest::newRow("signal parameter types")
            << int(Document) << members << "UiParameterList.propertyTypeToken"
            << std::vector<Loc>{Loc(17, 3, 2, 14), Loc(27, 6, 2, 24)};
        VTest::newRow("signal parameter names")
            << int(Document) << members << "UiParameterList.identifierToken"
            << std::vector<Loc>{Loc(21, 1, 2, 18), Loc(24, 1, 2, 21)};
        // The first parameter is written without a colon and gives an absent location.
        VTest::newRow("signal parameter colons")
            << int(Document) << members << "UiParameterList.colonToken"
            << std::vector<Loc>{Loc(), Loc(25, 1, 2, 22)};
        VTest::newRow("function keyword")
            << int(Document) << members << "FunctionExpression.functionToken"
            << std::vector<Loc>{Loc(39, 8, 3, 5)};
        // The type of the parameter comes first and the return type second, in the order of the
        // walk.
        VTest::newRow("parameter and return types")
            << int(Document) << members << "Type.span"
            << std::vector<Loc>{Loc(53, 3, 3, 19), Loc(59, 4, 3, 25)};
        VTest::newRow("enum keyword") << int(Document) << members << "UiEnumDeclaration.enumToken"
                                      << std::vector<Loc>{Loc(71, 4, 4, 5)};
        VTest::newRow("enum members") << int(Document) << members << "UiEnumMemberList.memberToken"
                                      << std::vector<Loc>{Loc(80, 3, 4, 14), Loc(85, 3, 4, 19)};
        // One has no written value. Its implied value does not give it a token.
        VTest::newRow("enum values") << int(Document) << members << "UiEnumMemberList.valueToken"
                                     << std::vector<Loc>{Loc(), Loc(91, 1, 4, 25)};

        // For list<Item> the type token is the element type at offset 18; the word list has a
        // field of its own.
        VTest::newRow("property type and name")
            << int(Document) << "A { property list<Item> kids }"
            << "UiPublicMember.typeToken" << std::vector<Loc>{Loc(18, 4, 1, 19)};
        VTest::newRow("on keyword as colon")
            << int(Document) << "A { Behavior on x {} }"
            << "UiObjectBinding.colonToken" << std::vector<Loc>{Loc(13, 2, 1, 14)};
        // The span starts at the type name and ends at the closing brace: "Behavior on x {}" is 16
        // characters from offset 4.
        VTest::newRow("on binding span")
            << int(Document) << "A { Behavior on x {} }"
            << "UiObjectBinding.span" << std::vector<Loc>{Loc(4, 16, 1, 5)};
        // The binding starts at the first part of its name and reaches the end of the value, with
        // the spaces and the comment between them included.
        VTest::newRow("qualified name span")
            << int(Document) << "A { a . b /* c */ . d: 1 }"
            << "UiScriptBinding.span" << std::vector<Loc>{Loc(4, 20, 1, 5)};
        VTest::newRow("binding after pre-code")
            << int(Document) << "VyrObject{\n  binding: a + b\n}\n"
            << "BinaryExpression.span" << std::vector<Loc>{Loc(22, 5, 2, 12)};
        // Without a semicolon the statement ends with its expression, so the span is the two
        // digits and does not reach into the line break.
        VTest::newRow("missing semicolon is absent")
            << int(Document) << "VyrObject{\n  binding: 42\n}\n"
            << "ExpressionStatement.span" << std::vector<Loc>{Loc(22, 2, 2, 12)};
        // A chunk covers its delimiters: the first runs from the backquote through the "${" on the
        // next line, 7 characters. The next chunk starts at the closing brace of the substitution,
        // at offset 12; its line starts at offset 7, which gives column 6.
        VTest::newRow("template chunks across lines")
            << int(Script) << "x = `a\n  ${b}\nc${d}\n`"
            << "TemplateLiteral.literalToken"
            << std::vector<Loc>{Loc(4, 7, 1, 5), Loc(12, 5, 2, 6), Loc(18, 3, 3, 5)};
        VTest::newRow("lines counted across CR and CR LF")
            << int(Script) << "a\r\nb\rc\n\xC3\xA9 = 1"
            << "IdentifierExpression.identifierToken"
            << std::vector<Loc>{Loc(0, 1, 1, 1), Loc(3, 1, 2, 1), Loc(5, 1, 3, 1), Loc(7, 1, 4, 1)};
        // The character in the string takes four bytes in UTF-8 and two UTF-16 units. With its
        // quotes the string fills offsets 0 to 3, so x is at offset 7 and column 8.
        VTest::newRow("column after text beyond ASCII")
            << int(Script) << "'\xF0\x9D\x92\xB3' + x"
            << "IdentifierExpression.identifierToken" << std::vector<Loc>{Loc(7, 1, 1, 8)};
        // The comment in front of the parenthesis is not part of the function: the span starts at
        // offset 9 and covers the 11 characters of "(a, b) => a".
        VTest::newRow("arrow function starts at its parenthesis")
            << int(Script) << "x = /*1*/(a, b) => a"
            << "FunctionExpression.span" << std::vector<Loc>{Loc(9, 11, 1, 10)};
        VTest::newRow("arrow without parentheses")
            << int(Script) << "x = a => { }"
            << "FunctionExpression.span" << std::vector<Loc>{Loc(4, 8, 1, 5)};
        // Each comma is stored with the parameter before it, and the last parameter has none.
        VTest::newRow("formal parameter commas")
            << int(Script) << "function f(a, b,c) {}"
            << "FormalParameterList.commaToken"
            << std::vector<Loc>{Loc(12, 1, 1, 13), Loc(15, 1, 1, 16), Loc()};
        // The comma at offset 4 ends the element a and is not a hole, so it is missing from the
        // list.
        VTest::newRow("elision commas")
            << int(Script) << "[, a, , ,]"
            << "Elision.commaToken"
            << std::vector<Loc>{Loc(1, 1, 1, 2), Loc(6, 1, 1, 7), Loc(8, 1, 1, 9)};
        VTest::newRow("separating comma of an array")
            << int(Script) << "[a, b,]"
            << "ArrayPattern.commaToken" << std::vector<Loc>{Loc(5, 1, 1, 6)};
        VTest::newRow("for declaration keyword")
            << int(Script) << "for (let x of y) ;"
            << "PatternElement.declarationKindToken" << std::vector<Loc>{Loc(5, 3, 1, 6)};
        VTest::newRow("catch parameter")
            << int(Script) << "try {} catch (err) {}"
            << "Catch.identifierToken" << std::vector<Loc>{Loc(14, 3, 1, 15)};
        // An operator that ends a line, one that starts a line and one of ten letters after two
        // spaces each keep their own line and column, whatever their distance from the operands.
        VTest::newRow("operators: at a line's end, at the next line's start, long")
            << int(Script) << "a +\nb;\nc\n  + d;\nx  instanceof y"
            << "BinaryExpression.operatorToken"
            << std::vector<Loc>{Loc(2, 1, 1, 3), Loc(11, 1, 4, 3), Loc(19, 10, 5, 4)};
        // The semicolon after c stands on the next line and still ends that statement instead of
        // making an empty one. The last statement has none and gives an absent location.
        VTest::newRow("statement semicolons: after, apart, on a later line, inserted")
            << int(Script) << "a;\nb  ;\nc\n;\nd = f(\n1);\ne"
            << "ExpressionStatement.semicolonToken"
            << std::vector<Loc>{Loc(1, 1, 1, 2), Loc(6, 1, 2, 4), Loc(10, 1, 4, 1),
                                Loc(21, 1, 6, 3), Loc()};
        // The return statements cover the same distances as above. In the fourth one the semicolon
        // is two lines below the keyword and belongs to it all the same.
        VTest::newRow("return semicolons: bare, after, on a later line, inserted")
            << int(Script)
            << "function f() {\nreturn;\nreturn\t;\nreturn a ;\nreturn (\nb)\n;\nreturn c\n}"
            << "ReturnStatement.semicolonToken"
            << std::vector<Loc>{Loc(21, 1, 2, 7), Loc(30, 1, 3, 8), Loc(41, 1, 4, 10),
                                Loc(55, 1, 7, 1), Loc()};
        // The grammar lets the semicolon after the closing parenthesis be left out. An inserted
        // one has no place in the text and so no location.
        VTest::newRow("compatibility semicolon is absent")
            << int(Script) << "do ; while (x) y"
            << "DoWhileStatement.semicolonToken" << std::vector<Loc>{Loc()};
        // The token covers both slashes, the escaped slash between them and the flags, 8
        // characters in all.
        VTest::newRow("regular expression token")
            << int(Script) << "x = /a\\/b/gi"
            << "RegExpLiteral.literalToken" << std::vector<Loc>{Loc(4, 8, 1, 5)};
        // The function begins with its async keyword and not with the function keyword, so the
        // span starts at offset 4.
        VTest::newRow("async function starts at async")
            << int(Script) << "x = async function f() {}"
            << "FunctionExpression.span" << std::vector<Loc>{Loc(4, 21, 1, 5)};
        VTest::newRow("async tokens")
            << int(Script) << "async function f() {}\nx = async (a) => a\ny = async b => b"
            << "FunctionExpression.asyncToken"
            << std::vector<Loc>{Loc(0, 5, 1, 1), Loc(26, 5, 2, 5), Loc(45, 5, 3, 5)};
        VTest::newRow("async arrow parentheses")
            << int(Script) << "x = async (a) => a"
            << "FunctionExpression.lparenToken" << std::vector<Loc>{Loc(10, 1, 1, 11)};
        VTest::newRow("await token and span")
            << int(Script) << "async function f() {\n  x = await g(1)\n}"
            << "AwaitExpression.awaitToken" << std::vector<Loc>{Loc(27, 5, 2, 7)};
        VTest::newRow("await expression span")
            << int(Script) << "async function f() {\n  x = await g(1)\n}"
            << "AwaitExpression.span" << std::vector<Loc>{Loc(27, 10, 2, 7)};
        VTest::newRow("for await token")
            << int(Script) << "async () => { for await (x of y) ; }"
            << "ForEachStatement.awaitToken" << std::vector<Loc>{Loc(18, 5, 1, 19)};
        VTest::newRow("async method token")
            << int(Script) << "class A { async m() {} }"
            << "FunctionExpression.asyncToken" << std::vector<Loc>{Loc(10, 5, 1, 11)};
        // The walk meets the type name A and then the binding name. A and a have no dot in front
        // of them and give absent locations; b and c bring the dots at offsets 5 and 7.
        VTest::newRow("dots of a binding name")
            << int(Document) << "A { a.b.c: 1 }"
            << "UiQualifiedId.dotToken"
            << std::vector<Loc>{Loc(), Loc(), Loc(5, 1, 1, 6), Loc(7, 1, 1, 8)};
        // The dot is found between the space and the comment, and not at the edge of either name.
        // The two rows below do the same with a line break on one side of the dot.
        VTest::newRow("dot apart from its name")
            << int(Document) << "A { a . /* c */ b: 1 }"
            << "UiQualifiedId.dotToken" << std::vector<Loc>{Loc(), Loc(), Loc(6, 1, 1, 7)};
        VTest::newRow("dot ending a line")
            << int(Document) << "A { a.\n  b: 1 }"
            << "UiQualifiedId.dotToken" << std::vector<Loc>{Loc(), Loc(), Loc(5, 1, 1, 6)};
        VTest::newRow("dot starting a line")
            << int(Document) << "A {\n  a\n  .b: 1 }"
            << "UiQualifiedId.dotToken" << std::vector<Loc>{Loc(), Loc(), Loc(10, 1, 3, 3)};
        VTest::newRow("dot of a type name")
            << int(Script) << "function f(a: x.Y) {}"
            << "UiQualifiedId.dotToken" << std::vector<Loc>{Loc(), Loc(15, 1, 1, 16)};
        VTest::newRow("colon of a binding")
            << int(Document) << "A { a.b : 1; c: 2 }"
            << "UiScriptBinding.colonToken" << std::vector<Loc>{Loc(8, 1, 1, 9), Loc(14, 1, 1, 15)};
        VTest::newRow("colon on the line after the name")
            << int(Document) << "A {\n  a\n  : 1 }"
            << "UiScriptBinding.colonToken" << std::vector<Loc>{Loc(10, 1, 3, 3)};
        // The token of an optional access is two characters long, which also tells it from a plain
        // dot.
        VTest::newRow("optional dot covers both characters")
            << int(Script) << "a?.b"
            << "FieldMemberExpression.dotToken" << std::vector<Loc>{Loc(1, 2, 1, 2)};
        VTest::newRow("private names")
            << int(Script) << "class A { #x = 1; m() { return this.#x } }"
            << "IdentifierPropertyName.propertyNameToken"
            << std::vector<Loc>{Loc(10, 2, 1, 11), Loc(18, 1, 1, 19)};
        VTest::newRow("private member access")
            << int(Script) << "class A { #x = 1; m() { return this.#x } }"
            << "FieldMemberExpression.identifierToken" << std::vector<Loc>{Loc(36, 2, 1, 37)};
        // The field ends with its initializer, so "#x = 1" has 6 characters without the semicolon.
        // The method ends with the closing brace of its body.
        VTest::newRow("field and method spans")
            << int(Script) << "class A { #x = 1; m() { return this.#x } }"
            << "PatternProperty.span" << std::vector<Loc>{Loc(10, 6, 1, 11), Loc(18, 22, 1, 19)};
        VTest::newRow("field equal token")
            << int(Script) << "class A { #x = 1; m() { return this.#x } }"
            << "PatternProperty.equalToken" << std::vector<Loc>{Loc(13, 1, 1, 14), Loc()};
        // Static members and a plain one, each on its own line. The rows below show that the
        // keyword and the member are located separately: static at offset 12, and the member x at
        // 19.
        const std::string statics = "class A {\n  static x\n  static { }\n  y() {}\n}";
        VTest::newRow("static tokens")
            << int(Script) << statics << "ClassElementList.staticToken"
            << std::vector<Loc>{Loc(12, 6, 2, 3), Loc(23, 6, 3, 3), Loc()};
        // None of the spans includes the static keyword. The block's span is its braces, three
        // characters from offset 30.
        VTest::newRow("static block span")
            << int(Script) << statics << "PatternProperty.span"
            << std::vector<Loc>{Loc(19, 1, 2, 10), Loc(30, 3, 3, 10), Loc(36, 6, 4, 3)};
        VTest::newRow("dynamic import span")
            << int(Module) << "x = import('m')"
            << "CallExpression.span" << std::vector<Loc>{Loc(4, 11, 1, 5)};
        // The callee is an identifier that sits where the import keyword stands, so it comes right
        // after x in the list.
        VTest::newRow("import keyword as the callee")
            << int(Module) << "x = import('m')"
            << "IdentifierExpression.identifierToken"
            << std::vector<Loc>{Loc(0, 1, 1, 1), Loc(4, 6, 1, 5)};
        VTest::newRow("import.meta name")
            << int(Module) << "u = import.meta"
            << "FieldMemberExpression.identifierToken" << std::vector<Loc>{Loc(11, 4, 1, 12)};
        // With its semicolon the first line has 40 characters, so the second declaration starts at
        // offset 41. Its span of 18 characters ends with the brace that closes the empty
        // attributes.
        const std::string attributes =
            "import a from \"b\" with { type: \"json\" };\nimport \"c\" with {}";
        VTest::newRow("import attributes keyword")
            << int(Module) << attributes << "ImportDeclaration.withToken"
            << std::vector<Loc>{Loc(18, 4, 1, 19), Loc(52, 4, 2, 12)};
        VTest::newRow("import declarations with attributes")
            << int(Module) << attributes << "ImportDeclaration.span"
            << std::vector<Loc>{Loc(0, 40, 1, 1), Loc(41, 18, 2, 1)};
        VTest::newRow("export with attributes")
            << int(Module) << "export * from \"d\" with {}"
            << "ExportDeclaration.span" << std::vector<Loc>{Loc(0, 25, 1, 1)};
        VTest::newRow("numbers with separators and BigInt")
            << int(Script) << "a = 1_000 + 10n"
            << "NumericLiteral.literalToken"
            << std::vector<Loc>{Loc(4, 5, 1, 5), Loc(12, 3, 1, 13)};
    }
    void tokens()
    {
        VFETCH(int, mode);
        VFETCH(std::string, source);
        VFETCH(std::string, key);
        VFETCH(std::vector<Loc>, expected);
        Parse p(source, mode);
        // A row with a diagnostic is reported by its message here, before its locations are looked
        // at.
        VCOMPARE(p.diagnostics(), std::vector<std::string>());
        // Checked before the walk, which starts by calling a method of the root.
        VVERIFY(p.root());
        TokenCollector collector;
        p.root()->accept(&collector);
        // Looking up a key that was not recorded creates an empty vector. A misspelt key thus
        // fails the comparison instead of passing, as long as a row expects at least one location.
        VCOMPARE(collector.tokens[key], expected);
    }

    // Invalid texts: one critical diagnostic at the offending token, no root.
    void invalid_data()
    {
        VTest::addColumn<int>("mode");
        VTest::addColumn<std::string>("source");
        // The one message in the form "line:column: message". The position is part of what is
        // tested, so a message moved to another token fails the row.
        VTest::addColumn<std::string>("diagnostic");
        // "propertyt" is not a keyword and is read as the name of a binding, so a colon is
        // expected where "int" stands, at column 15.
        VTest::newRow("member name followed by a name")
            << int(Document) << "Item {\n    propertyt int t\n}"
            << "2:15: Expected token `:`";
        // The error is placed at the end of the text. The last line feed has started a third line,
        // hence 3:1.
        VTest::newRow("missing closing brace") << int(Document) << "Item {\n  x: 1\n"
                                               << "3:1: Expected token `}`";
        VTest::newRow("two root objects") << int(Document) << "A {}\nB {}"
                                          << "2:1: Unexpected token after the root object";
        // An empty text is reported at its end, behind the two spaces.
        VTest::newRow("empty document") << int(Document) << "  "
                                        << "1:3: Expected a root object";
        VTest::newRow("version above 254") << int(Document) << "import A 300.1\nA {}"
                                           << "1:10: Invalid version number";
        VTest::newRow("operator then semicolon") << int(Script) << "a = b +;"
                                                 << "1:8: Unexpected token `;`";
        // Without a line break or a closing brace between them no semicolon may be inserted, so
        // the second name is refused.
        VTest::newRow("two expressions on a line") << int(Script) << "a b"
                                                   << "1:3: Expected token `;`";
        VTest::newRow("unclosed parenthesis") << int(Script) << "f(a, b"
                                              << "1:7: Expected token `)`";
        // An error of the lexer is placed at the start of the bad token and not where the text
        // ends. The same holds for the regular expression flag and the numbers further down.
        VTest::newRow("lexer error") << int(Script) << "x = 'abc"
                                     << "1:5: Unclosed string at end of file";
        VTest::newRow("bad regular expression flag") << int(Script) << "x = /a/q"
                                                     << "1:5: Invalid regular expression flag";
        // "s" cannot name a variable of this module. The same text followed by a from clause would
        // be valid, since the name then belongs to the other module.
        VTest::newRow("string as a local export name")
            << int(Module) << "export {\"s\" as t}"
            << "1:9: A string names a local binding only in a re-export";
        VTest::newRow("string import name without a local name")
            << int(Module) << "import {\"s\"} from \"M\""
            << "1:12: Expected 'as' after a string import name";
        // Told apart from an unexpected token: the declaration is recognized and refused at its
        // keyword for its place. The next row does the same within a block of a module.
        VTest::newRow("imports only in modules")
            << int(Script) << "import a from 'b'"
            << "1:1: Import declarations are only valid at the top level of a module";
        VTest::newRow("imports only at the top level")
            << int(Module) << "{ import a from 'b' }"
            << "1:3: Import declarations are only valid at the top level of a module";
        VTest::newRow("import.meta in a script") << int(Script) << "x = import.meta"
                                                 << "1:5: import.meta is only valid in a module";
        // Placed at the opening parenthesis, because it is the whole argument list that is wrong.
        // The row below with a spread argument gives the same message.
        VTest::newRow("import without specifier")
            << int(Module) << "import()"
            << "1:7: import() takes a module specifier and optional options";
        VTest::newRow("import with spread")
            << int(Module) << "import(...a)"
            << "1:7: import() takes a module specifier and optional options";
        // Points at the start of the key, the first token of the attribute, and not at the number
        // that is wrong.
        VTest::newRow("import attribute value not a string")
            << int(Module) << "import a from \"b\" with { type: 1 }"
            << "1:26: An import attribute is key: \"value\"";
        VTest::newRow("async function without name") << int(Script) << "async function () {}"
                                                     << "1:16: Expected token `identifier`";
        VTest::newRow("async arrow parameter without arrow") << int(Script) << "async x;"
                                                             << "1:8: Expected token `=>`";
        // With a line break in front of the arrow the text before it is a complete call of async,
        // so the arrow itself is the token that has no place.
        VTest::newRow("line break before an async arrow's arrow")
            << int(Script) << "async (a)\n=> a"
            << "2:1: Unexpected token `=>`";
        // "a + b" is a valid argument of a call. It is refused when the arrow turns the arguments
        // into parameters, and the message points back at its start.
        VTest::newRow("async arrow with an invalid parameter")
            << int(Script) << "async (a + b) => 1"
            << "1:8: Invalid parameter";
        VTest::newRow("await without operand") << int(Script) << "async function f() { await; }"
                                               << "1:27: Unexpected token `;`";
        // The word for is followed by await, and such a loop knows no in-form. The next row shows
        // the same for the form with semicolons.
        VTest::newRow("for await over in")
            << int(Script) << "async function f() { for await (x in y) ; }"
            << "1:35: Expected token `of`";
        VTest::newRow("for await with semicolons")
            << int(Script) << "async function f() { for await (x; y; z) ; }"
            << "1:34: Expected token `of`";
        // Points at the name of the rest parameter, because that one is in the wrong place, and
        // not at the parameter b after it.
        VTest::newRow("rest before another async arrow parameter")
            << int(Script) << "async (...a, b) => 1"
            << "1:11: Invalid parameter";
        // A separator must stand between two digits. This row and the four after it break that in
        // different ways and expect one message at the start of the number.
        VTest::newRow("double numeric separator") << int(Script) << "x = 1__0"
                                                  << "1:5: Invalid numeric separator";
        VTest::newRow("trailing numeric separator") << int(Script) << "x = 1_"
                                                    << "1:5: Invalid numeric separator";
        VTest::newRow("separator after a leading zero") << int(Script) << "x = 0_1"
                                                        << "1:5: Invalid numeric separator";
        VTest::newRow("separator after the dot") << int(Script) << "x = 1._5"
                                                 << "1:5: Invalid numeric separator";
        VTest::newRow("separator before the dot") << int(Script) << "x = 1_.5"
                                                  << "1:5: Invalid numeric separator";
        VTest::newRow("separator after the base prefix") << int(Script) << "x = 0x_1"
                                                         << "1:5: Illegal hexadecimal number";
        VTest::newRow("BigInt with a fraction") << int(Script) << "x = 1.5n"
                                                << "1:5: Invalid BigInt literal";
        VTest::newRow("BigInt with an exponent") << int(Script) << "x = 1e3n"
                                                 << "1:5: Invalid BigInt literal";
        // A number that starts with 0 and goes on with digits is a decimal of the old kind and may
        // not have the BigInt suffix; 0n alone is valid and appears among the shapes.
        VTest::newRow("BigInt with a leading zero") << int(Script) << "x = 08n"
                                                    << "1:5: Invalid BigInt literal";
        // A private access needs a class around it that could declare the name. The message points
        // at the name behind the dot.
        VTest::newRow("private member outside a class")
            << int(Script) << "x = this.#y"
            << "1:10: Private name `#y` outside a class body";
        VTest::newRow("private in-test outside a class")
            << int(Script) << "#x in y"
            << "1:1: Private name `#x` outside a class body";
        VTest::newRow("hash without a name") << int(Script) << "x = #"
                                             << "1:5: Illegal character";
        VTest::newRow("duplicate private field") << int(Script) << "class A { #x; #x }"
                                                 << "1:15: Duplicate private name `#x`";
        // A getter and a setter may share a private name, but just when both are static or neither
        // is. The shapes hold the valid pair.
        VTest::newRow("private getter and static setter")
            << int(Script) << "class A { get #x() {} static set #x(v) {} }"
            << "1:34: Duplicate private name `#x`";
        VTest::newRow("private method and getter")
            << int(Script) << "class A { #m() {} get #m() {} }"
            << "1:23: Duplicate private name `#m`";
        // Alone a private name is no expression; it is accepted in front of "in" and after a dot.
        VTest::newRow("private name alone") << int(Script) << "class A { m() { #x } }"
                                            << "1:17: Unexpected token `#x`";
        VTest::newRow("private name in an object literal") << int(Script) << "({ #x: 1 })"
                                                           << "1:4: Expected token `identifier`";
        VTest::newRow("two fields on a line") << int(Script) << "class A { x = 1 y }"
                                              << "1:17: Expected token `;`";
        // The trailing comma is allowed in parameters but not in a parenthesized expression, so
        // what is missing after the parenthesis is the arrow.
        VTest::newRow("parenthesised list without arrow") << int(Script) << "(a, b,);"
                                                          << "1:8: Expected token `=>`";
        VTest::newRow("invalid parameter") << int(Script) << "(a + b) => 1"
                                           << "1:2: Invalid parameter";
        VTest::newRow("unterminated template substitution") << int(Script) << "`a${b"
                                                            << "1:6: Expected token `}`";
        // The expression of a throw must begin on the same line. Unlike return, the statement
        // cannot do without one, so this is an error and not an inserted semicolon.
        VTest::newRow("line break after throw") << int(Script) << "throw\nx"
                                                << "2:1: Line break after throw";
        VTest::newRow("directive after code") << int(Script) << "x;\n.pragma library"
                                              << "2:1: Unexpected token `.`";
    }
    // The row's text is refused: no root and exactly the row's diagnostic,
    // a critical one.
    V_TEST_HELPER void checkRefused()
    {
        // The columns are fetched by name, so this helper serves each test whose data function
        // declares "mode", "source" and "diagnostic"; invalid and earlyErrors share it.
        VFETCH(int, mode);
        VFETCH(std::string, source);
        VFETCH(std::string, diagnostic);
        Parse p(source, mode);
        VVERIFY(!p.ok);
        // A refused text must not leave a partial tree behind. The null is cast so that both sides
        // of the comparison have the type of the root.
        VCOMPARE(p.root(), static_cast<Node *>(nullptr));
        // Compares with a vector of one entry, so follow-up messages caused by the first error
        // fail the row too.
        VCOMPARE(p.diagnostics(), std::vector<std::string>{diagnostic});
        for (const DiagnosticMessage &m : p.parser->diagnosticMessages())
            VCOMPARE(int(m.type), int(VtCriticalMsg));
    }
    // The rows of invalid_data go through the shared check; earlyErrors does the same with its own
    // rows.
    void invalid() { checkRefused(); }

    // Every binary and assignment operator: the node's operator, its
    // associativity ("a OP b OP c"), and its precedence against the next
    // looser and the next tighter level ("a LOOSER b OP c", "a OP b TIGHTER c").
    void operators_data()
    {
        VTest::addColumn<std::string>("op");
        // The enumerator as an int. It is compared with the node's field apart from the dump,
        // which shows just the spelling.
        VTest::addColumn<int>("code");
        VTest::addColumn<std::string>("looser");
        VTest::addColumn<std::string>("tighter");
        VTest::addColumn<bool>("rightAssociative");
        // One operator with a neighbour on each side of its precedence. An empty neighbour means
        // that there is none to test, as for the assignments, below which just the comma is left.
        struct Row
        {
            const char *op;
            BinaryOp code;
            const char *looser;
            const char *tighter;
            bool right;
        };
        const Row rows[] = {
            {"??", BinaryOp::Coalesce, "=", "|", false},
            {"||", BinaryOp::Or, "=", "&&", false},
            {"&&", BinaryOp::And, "||", "|", false},
            {"|", BinaryOp::BitOr, "&&", "^", false},
            {"^", BinaryOp::BitXor, "|", "&", false},
            {"&", BinaryOp::BitAnd, "^", "==", false},
            {"==", BinaryOp::Equal, "&", "<", false},
            {"!=", BinaryOp::NotEqual, "&", "<", false},
            {"===", BinaryOp::StrictEqual, "&", "<", false},
            {"!==", BinaryOp::StrictNotEqual, "&", "<", false},
            {"<", BinaryOp::Lt, "==", "<<", false},
            {">", BinaryOp::Gt, "==", "<<", false},
            {"<=", BinaryOp::Le, "==", "<<", false},
            {">=", BinaryOp::Ge, "==", "<<", false},
            {"instanceof", BinaryOp::InstanceOf, "==", "<<", false},
            {"in", BinaryOp::In, "==", "<<", false},
            {"<<", BinaryOp::LShift, "<", "+", false},
            {">>", BinaryOp::RShift, "<", "+", false},
            {">>>", BinaryOp::URShift, "<", "+", false},
            {"+", BinaryOp::Add, "<<", "*", false},
            {"-", BinaryOp::Sub, "<<", "*", false},
            {"*", BinaryOp::Mul, "+", "**", false},
            {"/", BinaryOp::Div, "+", "**", false},
            {"%", BinaryOp::Mod, "+", "**", false},
            {"**", BinaryOp::Exp, "*", "", true},
            {"=", BinaryOp::Assign, "", "||", true},
            {"+=", BinaryOp::InplaceAdd, "", "||", true},
            {"-=", BinaryOp::InplaceSub, "", "||", true},
            {"*=", BinaryOp::InplaceMul, "", "||", true},
            {"/=", BinaryOp::InplaceDiv, "", "||", true},
            {"%=", BinaryOp::InplaceMod, "", "||", true},
            {"**=", BinaryOp::InplaceExp, "", "||", true},
            {"<<=", BinaryOp::InplaceLeftShift, "", "||", true},
            {">>=", BinaryOp::InplaceRightShift, "", "||", true},
            {">>>=", BinaryOp::InplaceURightShift, "", "||", true},
            {"&=", BinaryOp::InplaceAnd, "", "||", true},
            {"|=", BinaryOp::InplaceOr, "", "||", true},
            {"^=", BinaryOp::InplaceXor, "", "||", true},
            {"&&=", BinaryOp::InplaceLogicalAnd, "", "||", true},
            {"||=", BinaryOp::InplaceLogicalOr, "", "||", true},
            {"?\?=", BinaryOp::InplaceCoalesce, "", "||", true},
        };
        // The operator serves as the name of its row, so a failure names it directly.
        for (const Row &r : rows)
            VTest::newRow(r.op) << std::string(r.op) << int(r.code) << std::string(r.looser)
                                << std::string(r.tighter) << r.right;
    }
    void operators()
    {
        VFETCH(std::string, op);
        VFETCH(int, code);
        VFETCH(std::string, looser);
        VFETCH(std::string, tighter);
        VFETCH(bool, rightAssociative);
        // Writes the label of a binary node around two operand texts, in just the form the Dumper
        // prints it.
        auto bin = [](const std::string &o, const std::string &l, const std::string &r) {
            return "bin:" + o + "{" + l + " " + r + "}";
        };
        // For "-" the source becomes "a - b - c; a << b - c; a - b * c;". The first statement
        // shows the associativity. In the second the operator must be the right operand of its
        // looser neighbour, in the third the left one must hold the tighter operator, so a
        // precedence one level off changes at least one of them.
        std::string source = "a " + op + " b " + op + " c;";
        std::string expected = "expr;{" +
                               (rightAssociative ? bin(op, "id:a", bin(op, "id:b", "id:c"))
                                                 : bin(op, bin(op, "id:a", "id:b"), "id:c")) +
                               "}";
        // Left out for the assignments. The group on the right shows that the operator binds
        // tighter than its neighbour; with equal precedence and left grouping it would be (a
        // LOOSER b) OP c.
        if (!looser.empty()) {
            source += " a " + looser + " b " + op + " c;";
            expected += " expr;{" + bin(looser, "id:a", bin(op, "id:b", "id:c")) + "}";
        }
        if (!tighter.empty()) {
            source += " a " + op + " b " + tighter + " c;";
            expected += " expr;{" + bin(op, "id:a", bin(tighter, "id:b", "id:c")) + "}";
        }
        Parse p(source, Script);
        VCOMPARE(p.diagnostics(), std::vector<std::string>());
        VCOMPARE(dump(p.root()), "Program{" + expected + "}");
        // The operator code itself, not only its spelling.
        auto *program = static_cast<Program *>(p.root());
        // The first statement is "a OP b OP c". Its outer node has the tested operator whichever
        // way it groups, so the code can be read there for both kinds.
        auto *statement = static_cast<ExpressionStatement *>(program->statements->statement);
        // Checked ahead of the cast on the next line, which is valid just for this kind.
        VCOMPARE(statement->expression->kind, Node::Kind_BinaryExpression);
        VCOMPARE(int(static_cast<BinaryExpression *>(statement->expression)->op), code);
    }

    // The first and last source location of every node class: the span
    // from the first location's start to the last location's end, and the
    // text of the last location. The node is the first of its kind in the
    // walk (or, for chains the walk does not enter, as noted).
    void nodeLocations_data()
    {
        VTest::addColumn<int>("mode");
        VTest::addColumn<std::string>("source");
        // The class name as kindName gives it. It also names the row, so each class has one row.
        VTest::addColumn<std::string>("kind");
        VTest::addColumn<std::string>("span");
        VTest::addColumn<std::string>("last");
        // The source holds the wanted node somewhere inside. The span and the last text are
        // written out as text, so a row can be read without counting offsets.
        struct Row
        {
            Mode mode;
            const char *kind;
            const char *source;
            const char *span;
            const char *last;
        };
        const Row rows[] = {
            // Zel documents.
            {Document, "UiProgram", "import A 1.0\nB { }", "import A 1.0\nB { }", "}"},
            {Document, "UiHeaderItemList", "import A 1.0\npragma P\nB {}", "import A 1.0\npragma P",
             "P"},
            {Document, "UiImport", "import \"x\" as X;\nB {}", "import \"x\" as X;", ";"},
            {Document, "UiVersionSpecifier", "import A 2.15\nB {}", "2.15", "15"},
            {Document, "UiPragma", "pragma P: a, b\nB {}", "pragma P: a, b", "b"},
            {Document, "UiPragmaValueList", "pragma P: a, b\nB {}", "a", "a"},
            {Document, "UiObjectDefinition", "A.B { x: 1 }", "A.B { x: 1 }", "}"},
            {Document, "UiObjectInitializer", "A { x: 1 }", "{ x: 1 }", "}"},
            {Document, "UiObjectMemberList", "A { x: 1 }", "A { x: 1 }", "}"},
            {Document, "UiQualifiedId", "A.B.C {}", "A.B.C", "C"},
            {Document, "UiScriptBinding", "A { x.y: a + b }", "x.y: a + b", "b"},
            {Document, "UiObjectBinding", "A { x: B { } }", "x: B { }", "}"},
            {Document, "UiArrayBinding", "A { x: [B {}, C {}] }", "x: [B {}, C {}]", "]"},
            {Document, "UiArrayMemberList", "A { x: [B {}, C {}] }", "B {}, C {}", "}"},
            {Document, "UiPublicMember", "A { readonly property int x: 1 }",
             "readonly property int x: 1", "1"},
            {Document, "UiParameterList", "A { signal s(int a, b: string) }", "int a", "a"},
            {Document, "UiSourceElement", "A { function f() {} }", "function f() {}", "}"},
            {Document, "UiEnumDeclaration", "A { enum E { X, Y = 2 } }", "enum E { X, Y = 2 }",
             "}"},
            {Document, "UiInlineComponent", "A { component C: B {} }", "component C: B {}", "}"},
            {Document, "UiAnnotation", "A { @N { a: 1 } x: 1 }", "N { a: 1 }", "}"},
            {Document, "UiAnnotationList", "A { @N {} x: 1 }", "N {}", "}"},
            {Document, "UiRequired", "A { required x }", "required x", "x"},
            // Expressions.
            {Script, "IdentifierExpression", "abc;", "abc", "abc"},
            {Script, "ThisExpression", "this;", "this", "this"},
            {Script, "NullExpression", "null;", "null", "null"},
            {Script, "TrueLiteral", "true;", "true", "true"},
            {Script, "FalseLiteral", "false;", "false", "false"},
            {Script, "StringLiteral", "'ab';", "'ab'", "'ab'"},
            {Script, "NumericLiteral", "1.5e3;", "1.5e3", "1.5e3"},
            {Script, "RegExpLiteral", "x = /a+/g;", "/a+/g", "/a+/g"},
            {Script, "TemplateLiteral", "`a${b}c`;", "`a${b}c`", "}c`"},
            {Script, "TaggedTemplate", "t`a`;", "t`a`", "`a`"},
            {Script, "ArrayPattern", "[a, , b];", "[a, , b]", "]"},
            {Script, "ObjectPattern", "({a: 1});", "{a: 1}", "}"},
            {Script, "PatternElementList", "[a, b];", "a, b", "b"},
            {Script, "PatternPropertyList", "({a: 1, b});", "a: 1, b", "b"},
            {Script, "PatternElement", "[a = 1] = c;", "a = 1", "1"},
            {Script, "PatternProperty", "({a: b = 1} = c);", "a: b = 1", "1"},
            {Script, "Elision", "[, a];", ",", ","},
            {Script, "NestedExpression", "(a + b);", "(a + b)", ")"},
            {Script, "IdentifierPropertyName", "({abc: 1});", "abc", "abc"},
            {Script, "StringLiteralPropertyName", "({'a b': 1});", "'a b'", "'a b'"},
            {Script, "NumericLiteralPropertyName", "({12: 1});", "12", "12"},
            {Script, "ComputedPropertyName", "({[k]: 1});", "[k]", "]"},
            {Script, "ArrayMemberExpression", "a[0];", "a[0]", "]"},
            {Script, "FieldMemberExpression", "a.b;", "a.b", "b"},
            {Script, "NewMemberExpression", "new A(1);", "new A(1)", ")"},
            {Script, "NewExpression", "new A;", "new A", "A"},
            {Script, "CallExpression", "f(a, b);", "f(a, b)", ")"},
            {Script, "ArgumentList", "f(a, b);", "a, b", "b"},
            {Script, "PostIncrementExpression", "a++;", "a++", "++"},
            {Script, "PostDecrementExpression", "a--;", "a--", "--"},
            {Script, "DeleteExpression", "delete a.b;", "delete a.b", "b"},
            {Script, "VoidExpression", "void 0;", "void 0", "0"},
            {Script, "TypeOfExpression", "typeof a;", "typeof a", "a"},
            {Script, "PreIncrementExpression", "++a;", "++a", "a"},
            {Script, "PreDecrementExpression", "--a;", "--a", "a"},
            {Script, "UnaryPlusExpression", "+a;", "+a", "a"},
            {Script, "UnaryMinusExpression", "-a;", "-a", "a"},
            {Script, "TildeExpression", "~a;", "~a", "a"},
            {Script, "NotExpression", "!a;", "!a", "a"},
            {Script, "BinaryExpression", "a * b;", "a * b", "b"},
            {Script, "ConditionalExpression", "a ? b : c;", "a ? b : c", "c"},
            {Script, "CommaExpression", "a, b;", "a, b", "b"},
            {Script, "YieldExpression", "function* g() { yield a; }", "yield a", "a"},
            {Script, "AwaitExpression", "async function f() { await a; }", "await a", "a"},
            {Script, "FunctionExpression", "x = function (a) { };", "function (a) { }", "}"},
            {Script, "FormalParameterList", "function f(a, b) {}", "a, b", "b"},
            {Script, "ClassExpression", "x = class { m() {} };", "class { m() {} }", "}"},
            {Script, "ClassElementList", "class A { m() {} }", "m() {}", "}"},
            {Script, "TypeAnnotation", "function f(a: int) {}", ": int", "int"},
            {Script, "Type", "function f(a: list<int>) {}", "list<int>", ">"},
            {Document, "TypeExpression", "A { x: a as B.C }", "B.C", "C"},
            // Statements.
            {Script, "Program", "a;\nb", "a;\nb", "b"},
            {Script, "StatementList", "a; b", "a; b", "b"},
            {Script, "Block", "{ a; }", "{ a; }", "}"},
            {Script, "VariableStatement", "var a = 1, b;", "var a = 1, b;", ";"},
            {Script, "VariableDeclarationList", "var a = 1, b;", "a = 1, b", "b"},
            {Script, "EmptyStatement", ";", ";", ";"},
            {Script, "ExpressionStatement", "a = 1\n", "a = 1", "1"},
            {Script, "IfStatement", "if (a) b; else c", "if (a) b; else c", "c"},
            {Script, "DoWhileStatement", "do a; while (b);", "do a; while (b);", ";"},
            {Script, "WhileStatement", "while (a) b;", "while (a) b;", ";"},
            {Script, "ForStatement", "for (;;) {}", "for (;;) {}", "}"},
            {Script, "ForEachStatement", "for (a of b) c;", "for (a of b) c;", ";"},
            {Script, "ContinueStatement", "for (;;) continue;", "continue;", ";"},
            {Script, "BreakStatement", "a: for (;;) break a", "break a", "a"},
            {Script, "ReturnStatement", "function f() { return 1; }", "return 1;", ";"},
            {Script, "WithStatement", "with (a) b;", "with (a) b;", ";"},
            {Script, "SwitchStatement", "switch (a) { case 1: }", "switch (a) { case 1: }", "}"},
            {Script, "CaseBlock", "switch (a) { case 1: }", "{ case 1: }", "}"},
            {Script, "CaseClauses", "switch (a) { case 1: b; }", "case 1: b;", ";"},
            {Script, "CaseClause", "switch (a) { case 1: b; }", "case 1: b;", ";"},
            {Script, "DefaultClause", "switch (a) { default: }", "default:", ":"},
            {Script, "LabelledStatement", "a: b;", "a: b;", ";"},
            {Script, "ThrowStatement", "throw a;", "throw a;", ";"},
            {Script, "TryStatement", "try {} finally {}", "try {} finally {}", "}"},
            {Script, "Catch", "try {} catch (e) {}", "catch (e) {}", "}"},
            {Script, "Finally", "try {} finally {}", "finally {}", "}"},
            {Script, "FunctionDeclaration", "function f() {}", "function f() {}", "}"},
            {Script, "ClassDeclaration", "class A {}", "class A {}", "}"},
            {Script, "DebuggerStatement", "debugger;", "debugger;", ";"},
            // Modules.
            {Module, "ESModule", "import a from 'b';", "import a from 'b';", ";"},
            {Module, "ImportDeclaration", "import a from 'b';", "import a from 'b';", ";"},
            {Module, "ImportClause", "import a, * as n from 'b';", "a, * as n", "n"},
            {Module, "NameSpaceImport", "import * as n from 'b';", "* as n", "n"},
            {Module, "NamedImports", "import {a as b} from 'c';", "{a as b}", "}"},
            {Module, "ImportsList", "import {a as b} from 'c';", "a as b", "b"},
            {Module, "ImportSpecifier", "import {a as b} from 'c';", "a as b", "b"},
            {Module, "FromClause", "import a from 'b';", "from 'b'", "'b'"},
            {Module, "ExportDeclaration", "export {a};", "export {a};", ";"},
            {Module, "ExportClause", "export {a, b};", "{a, b}", "}"},
            {Module, "ExportsList", "export {a as b};", "a as b", "b"},
            {Module, "ExportSpecifier", "export {a as b};", "a as b", "b"},
        };
        for (const Row &r : rows)
            VTest::newRow(r.kind) << int(r.mode) << std::string(r.source) << std::string(r.kind)
                                  << std::string(r.span) << std::string(r.last);
    }
    void nodeLocations()
    {
        VFETCH(int, mode);
        VFETCH(std::string, source);
        VFETCH(std::string, kind);
        VFETCH(std::string, span);
        VFETCH(std::string, last);
        Parse p(source, mode);
        VCOMPARE(p.diagnostics(), std::vector<std::string>());
        VVERIFY(p.root());
        // Looks for the first node with the wanted class name. It asks consider() about each node
        // it enters and also about those parts that the walk does not reach by itself.
        struct Finder : Visitor
        {
            std::string wanted;
            Node *found = nullptr;
            // Takes null, because a version, a parameter list or annotations may be absent. The
            // first match is kept; later nodes of the same kind do not replace it.
            void consider(Node *n)
            {
                if (n && !found && kindName(n->kind) == wanted)
                    found = n;
            }
            bool preVisit(Node *n) override
            {
                // The node is looked at before its parts, so a wanted owner is found before
                // anything that hangs from it.
                consider(n);
                // Parts the default walk leaves to its users.
                if (n->kind == Node::Kind_UiImport)
                    consider(static_cast<UiImport *>(n)->version);
                if (n->kind == Node::Kind_UiPublicMember)
                    consider(static_cast<UiPublicMember *>(n)->parameters);
                if (n->kind == Node::Kind_UiScriptBinding) {
                    UiAnnotationList *annotations =
                        static_cast<UiScriptBinding *>(n)->annotations();
                    // The annotations of a binding are read from the binding. The list is
                    // considered first and its first annotation after it, once the list is known
                    // not to be null.
                    consider(annotations);
                    if (annotations)
                        consider(annotations->annotation);
                }
                // False keeps the walk from going deeper after a match. Siblings may still be
                // entered, and consider() ignores them because a node has been found.
                return !found;
            }
            void throwRecursionDepthError() override {}
        } finder;
        finder.wanted = kind;
        p.root()->accept(&finder);
        // Stops a row whose source has no such node, or whose class name is misspelt, before the
        // locations are read through a null pointer.
        VVERIFY(finder.found);
        const Loc first = finder.found->firstSourceLocation();
        const Loc lastLoc = finder.found->lastSourceLocation();
        const VString code = VString::fromUtf8(source.data(), vsizetype(source.size()));
        // Offsets count UTF-16 units, so the text is cut from the converted string and not from
        // the UTF-8 source. For "A.B.C {}" the first location starts at 0 and the last one, C, is
        // at 4 with length 1, which cuts 0 to 5 and gives "A.B.C".
        VCOMPARE(utf8(VStringView(code).mid(first.offset, lastLoc.end() - first.offset)), span);
        VCOMPARE(utf8(VStringView(code).mid(lastLoc.offset, lastLoc.length)), last);
        // Lines and columns agree with the offsets.
        for (const Loc &l : {first, lastLoc}) {
            // Works out the line and the column again from the offset, counting from the start of
            // the text. A location with a correct offset but a stale line or column is caught
            // here, which the two comparisons of text above cannot do.
            const Loc expected = Loc::rowAndColumnFrom(VStringView(code), l.offset, Loc());
            VCOMPARE(l.startLine, expected.startLine);
            VCOMPARE(l.startColumn, expected.startColumn);
        }
    }

    // The rules of JavaScript beyond its grammar, in scripts and modules:
    // one diagnostic at the offending token, no root.
    void earlyErrors_data()
    {
        VTest::addColumn<int>("mode");
        VTest::addColumn<std::string>("source");
        // Has the same name and the same form as the column in invalid_data, because the same
        // helper reads it.
        VTest::addColumn<std::string>("diagnostic");
        // The name describes the broken rule and the diagnostic says where it is noticed.
        struct Row
        {
            const char *name;
            Mode mode;
            const char *source;
            const char *diagnostic;
        };
        const Row rows[] = {
            // Assignment and update targets.
            {"binary expression assigned", Script, "a + 1 = 2", "1:1: Invalid assignment target"},
            {"parenthesized comma assigned", Script, "(a, b) = c",
             "1:1: Invalid assignment target"},
            {"call assigned", Script, "f() = 1", "1:1: Invalid assignment target"},
            {"optional chain assigned", Script, "a?.b = 1", "1:1: Invalid assignment target"},
            {"compound assignment to a literal", Script, "1 += a",
             "1:1: Invalid assignment target"},
            {"prefix update of a call", Script, "++f()", "1:3: Invalid update target"},
            {"postfix update of a call", Script, "f()++", "1:1: Invalid update target"},
            {"for-of over an expression", Script, "for (a + 1 of b);",
             "1:6: Invalid for-in/of left-hand side"},
            // Cover grammar and rest elements.
            {"shorthand initializer outside a pattern", Script, "({a = 0});",
             "1:5: Invalid shorthand property initializer"},
            {"shorthand initializer in a call", Script, "f({a = 0});",
             "1:6: Invalid shorthand property initializer"},
            {"rest element not last", Script, "[...a, b] = c",
             "1:11: Invalid destructuring assignment target"},
            {"rest element with a trailing comma", Script, "[...a,] = c",
             "1:9: Invalid destructuring assignment target"},
            {"rest element with an initializer", Script, "[...a = 1] = c",
             "1:12: Invalid destructuring assignment target"},
            {"object rest not last", Script, "({...a, b} = c)",
             "1:12: Invalid destructuring assignment target"},
            {"object rest as a pattern", Script, "({...{a}} = b)",
             "1:11: Invalid destructuring assignment target"},
            {"rest parameter with an initializer", Script, "function f(...a = 1) {}",
             "1:17: A rest parameter cannot have an initializer"},
            {"arrow rest parameter with an initializer", Script, "(...a = 1) => 0",
             "1:7: A rest parameter cannot have an initializer"},
            // Declarations per scope.
            {"let twice", Script, "let a; let a;", "1:12: Duplicate declaration of `a`"},
            {"let then var", Script, "let a; var a;", "1:12: Duplicate declaration of `a`"},
            {"var in a block then let", Script, "{ var a; } let a;",
             "1:16: Duplicate declaration of `a`"},
            {"const then function in a block", Script, "{ const a = 1; function a() {} }",
             "1:25: Duplicate declaration of `a`"},
            {"pattern binding twice in a for head", Script, "for (let [a, a];;) {}",
             "1:14: Duplicate declaration of `a`"},
            {"let over a for-of binding through the body", Script, "for (let a of b) { var a; }",
             "1:24: Duplicate declaration of `a`"},
            {"parameter redeclared by let", Script, "function f(a) { let a; }",
             "1:21: Duplicate declaration of `a`"},
            {"catch parameter redeclared by let", Script, "try {} catch (e) { let e; }",
             "1:24: Duplicate declaration of `e`"},
            {"switch cases share one scope", Script, "switch (x) { case 1: let a; case 2: let a; }",
             "1:41: Duplicate declaration of `a`"},
            {"functions twice in a module", Module, "function a() {} function a() {}",
             "1:26: Duplicate declaration of `a`"},
            {"import and let", Module, "import a from 'm'; let a;",
             "1:24: Duplicate declaration of `a`"},
            // A name declared again and again stays refused by a later clash.
            {"let after a var twice", Script, "var a; var a; let a;",
             "1:19: Duplicate declaration of `a`"},
            {"let after a var twice in a block", Script, "{ var a; var a; let a; }",
             "1:21: Duplicate declaration of `a`"},
            {"let after a var and the same var in a block", Script, "var a; { var a; } let a;",
             "1:23: Duplicate declaration of `a`"},
            {"let after vars of sibling blocks", Script, "{ var a; } { var a; } let a;",
             "1:27: Duplicate declaration of `a`"},
            {"let in a block whose var the function has", Script,
             "function f() { var a; { var a; let a; } }", "1:36: Duplicate declaration of `a`"},
            {"let after a block function twice", Script,
             "{ function a() {} function a() {} let a; }", "1:39: Duplicate declaration of `a`"},
            {"var after a block function twice", Script,
             "{ function a() {} function a() {} var a; }", "1:39: Duplicate declaration of `a`"},
            {"block function after a var twice", Script, "{ var a; var a; function a() {} }",
             "1:26: Duplicate declaration of `a`"},
            {"let after a var twice in a catch block", Script,
             "try {} catch (e) { var a; var a; let a; }", "1:38: Duplicate declaration of `a`"},
            {"let after a parameter's var twice", Script, "function f(a) { var a; var a; let a; }",
             "1:35: Duplicate declaration of `a`"},
            {"module function after a var twice", Module, "var a; var a; function a() {}",
             "1:24: Duplicate declaration of `a`"},
            {"let as a let name", Script, "let let = 1;",
             "1:5: let cannot be a lexically bound name"},
            {"const without a value", Script, "const a;",
             "1:7: Missing initializer in declaration"},
            {"pattern without a value", Script, "let [a];",
             "1:5: Missing initializer in declaration"},
            // for-in/of heads.
            {"for-of with an initializer", Script, "for (var a = 1 of b);",
             "1:12: Initializer in a for-in/of head"},
            {"let for-in with an initializer", Script, "for (let a = 1 in b);",
             "1:12: Initializer in a for-in/of head"},
            {"strict var for-in with an initializer", Script, "'use strict'; for (var a = 1 in b);",
             "1:26: Initializer in a for-in/of head"},
            // Functions, loops and labels.
            {"return at the top level", Script, "return 1;", "1:1: Return outside a function"},
            {"return in a class static block", Script, "class A { static { return; } }",
             "1:20: Return outside a function"},
            {"break without a target", Script, "break;", "1:1: break outside a loop or switch"},
            {"continue outside a loop", Script, "continue;", "1:1: continue outside a loop"},
            {"continue in a switch", Script, "switch (a) { case 1: continue; }",
             "1:22: continue outside a loop"},
            {"break to an unknown label", Script, "while (1) { break foo; }",
             "1:19: Undefined break target label"},
            {"continue to a block label", Script, "a: { continue a; }",
             "1:15: Undefined continue target label"},
            {"labels do not cross functions", Script,
             "a: while (1) { (function () { break a; }); }", "1:37: Undefined break target label"},
            {"loops do not cross functions", Script, "while (1) { (function () { break; }); }",
             "1:28: break outside a loop or switch"},
            {"label redeclared", Script, "a: a: ;", "1:4: Label redeclared"},
            // yield and await.
            {"yield as a name in a generator", Script, "function* g() { var yield; }",
             "1:21: yield is reserved here"},
            {"yield as a name in strict code", Script, "'use strict'; yield = 1;",
             "1:15: yield is reserved here"},
            {"await as a name in an async function", Script, "async function f() { var await; }",
             "1:26: await is reserved here"},
            {"await as a name in a module", Module, "var await;", "1:5: await is reserved here"},
            {"await in a plain function of a module", Module, "function f() { await; }",
             "1:16: await is reserved here"},
            {"yield in a generator's parameter default", Script, "function* g(a = yield) {}",
             "1:17: yield cannot be used in parameters"},
            {"yield in a generator method's parameters", Script, "({ *m(a = yield 1) {} });",
             "1:11: yield cannot be used in parameters"},
            {"await in an async function's parameter default", Script,
             "async function f(a = await 1) {}", "1:22: await cannot be used in parameters"},
            {"yield in arrow parameters inside a generator", Script,
             "function* g() { (a = yield) => 1; }", "1:22: yield cannot be used in parameters"},
            {"await in async arrow parameters", Script,
             "async function f() { async (a = await 1) => 1; }",
             "1:33: await cannot be used in parameters"},
            {"await in arrow parameters of a module", Module, "(a = await 1) => 1",
             "1:6: await cannot be used in parameters"},
            {"await as an async arrow parameter", Script, "async (await) => 1",
             "1:8: await is reserved here"},
            // arguments in class fields and static blocks.
            {"arguments in a field initializer", Script, "class A { x = arguments; }",
             "1:15: arguments in a class field initializer or static block"},
            {"arguments in an arrow of a field", Script, "class A { static x = () => arguments; }",
             "1:28: arguments in a class field initializer or static block"},
            {"arguments in a static block", Script, "class A { static { arguments; } }",
             "1:20: arguments in a class field initializer or static block"},
            // Getter and setter parameters.
            {"getter with a parameter", Script, "({ get a(x) {} });",
             "1:10: A getter takes no parameters"},
            {"class getter with a parameter", Script, "class A { static get [k](x, y) {} }",
             "1:26: A getter takes no parameters"},
            {"setter without a parameter", Script, "({ set a() {} });",
             "1:10: A setter takes exactly one parameter"},
            {"setter with two parameters", Script, "class A { set a(b, c) {} }",
             "1:20: A setter takes exactly one parameter"},
            {"setter with a rest parameter", Script, "({ set a(...b) {} });",
             "1:13: A setter parameter cannot be a rest parameter"},
            // __proto__ given twice in an object literal (a pattern may).
            {"__proto__ twice", Script, "({__proto__: 1, __proto__: 2});",
             "1:17: Duplicate __proto__ in an object literal"},
            {"__proto__ as a name and a string", Script, "x = {'__proto__': 1, __proto__: 2};",
             "1:22: Duplicate __proto__ in an object literal"},
            {"__proto__ twice inside a pattern's member target", Script,
             "({a: {__proto__: 1, __proto__: 2}.b} = c);",
             "1:21: Duplicate __proto__ in an object literal"},
            // new.target and import.meta are no targets.
            {"new.target assigned", Script, "function f() { new.target = 1; }",
             "1:16: Invalid assignment target"},
            {"new.target updated", Script, "function f() { new.target++; }",
             "1:16: Invalid update target"},
            {"import.meta assigned", Module, "import.meta = 1;", "1:1: Invalid assignment target"},
            {"import.meta as a destructuring target", Module, "[import.meta] = a;",
             "1:15: Invalid destructuring assignment target"},
            {"new.target as a for-in target", Script, "function f() { for (new.target in a); }",
             "1:21: Invalid for-in/of left-hand side"},
            // Invalid escapes in templates without a tag.
            {"bad unicode escape in a template", Script, "`\\unicode`",
             "1:2: Invalid escape sequence in an untagged template"},
            {"bad hex escape after a substitution", Script, "x = `a${b}\\x`",
             "1:11: Invalid escape sequence in an untagged template"},
            {"code point past the last one on a later line", Script,
             "x = `a\n${b}\r\n  \\u{110000}`",
             "3:3: Invalid escape sequence in an untagged template"},
            {"octal escape in a template", Script, "`\\01`",
             "1:2: Invalid escape sequence in an untagged template"},
            {"escaped eight in a template", Script, "x = `a\\8`",
             "1:7: Invalid escape sequence in an untagged template"},
            // for-of heads that cannot start with let or async.
            {"for-of over let of", Script, "for (let of x);",
             "1:6: A for-of target cannot start with let"},
            {"for-of over a member of let", Script, "for (let.x of y);",
             "1:6: A for-of target cannot start with let"},
            {"for-of over async", Script, "for (async of x);",
             "1:6: A for-of target cannot start with async"},
            // Strict code.
            {"octal literal", Script, "'use strict'; 010", "1:15: Octal literal in strict mode"},
            {"leading-zero decimal literal", Script, "'use strict'; 08",
             "1:15: Octal literal in strict mode"},
            {"octal escape", Script, "'use strict'; '\\07'",
             "1:15: Octal escape sequence in strict mode"},
            {"escaped eight", Script, "'use strict'; '\\8'",
             "1:15: Octal escape sequence in strict mode"},
            {"octal escape in an earlier directive", Script,
             "function f() { '\\07'; 'use strict'; }",
             "1:16: Octal escape sequence in strict mode"},
            {"octal literal in a module", Module, "x = 07;", "1:5: Octal literal in strict mode"},
            {"octal literal in a class", Script, "class A { m() { return 07; } }",
             "1:24: Octal literal in strict mode"},
            {"with", Script, "'use strict'; with (a) b;", "1:15: with statement in strict mode"},
            {"delete of a name", Script, "'use strict'; delete a;",
             "1:22: Delete of a plain name in strict mode"},
            {"delete of a parenthesized name", Script, "'use strict'; delete (a);",
             "1:22: Delete of a plain name in strict mode"},
            {"eval as a variable", Script, "'use strict'; var eval;",
             "1:19: eval or arguments as a binding name in strict mode"},
            {"arguments as a parameter", Script, "function f(arguments) { 'use strict'; }",
             "1:12: eval or arguments as a binding name in strict mode"},
            {"eval as a function name", Script, "function eval() { 'use strict'; }",
             "1:10: eval or arguments as a binding name in strict mode"},
            {"arguments assigned", Script, "'use strict'; arguments = 1;",
             "1:15: Assignment to eval or arguments in strict mode"},
            {"eval updated", Module, "eval++;",
             "1:1: Assignment to eval or arguments in strict mode"},
            {"duplicate parameters in strict code", Script, "function f(a, a) { 'use strict'; }",
             "1:15: Duplicate parameter name"},
            {"duplicate arrow parameters", Script, "(a, a) => 1", "1:5: Duplicate parameter name"},
            {"duplicate parameters beside a default", Script, "function f(a, a = 1) {}",
             "1:15: Duplicate parameter name"},
            {"duplicate method parameters", Script, "({ m(a, a) {} });",
             "1:9: Duplicate parameter name"},
            {"use strict after non-simple parameters", Script,
             "function f(a = 1) { 'use strict'; }",
             "1:21: \"use strict\" in a function whose parameters are not simple"},
            {"reserved word", Script, "'use strict'; var interface;",
             "1:19: Reserved word in strict mode"},
            {"reserved word in a module", Module, "var public;",
             "1:5: Reserved word in strict mode"},
            {"let as a name in strict code", Script, "'use strict'; let = 1;",
             "1:15: Reserved word in strict mode"},
            {"function declaration as an if body", Script, "'use strict'; if (a) function f() {}",
             "1:22: Declarations are not allowed here"},
            {"generator as an if body", Script, "if (a) function* g() {}",
             "1:16: Declarations are not allowed here"},
            // new.target and super.
            {"new.target at the top level", Script, "new.target",
             "1:1: new.target outside a function"},
            {"new.target in a top-level arrow", Script, "() => new.target",
             "1:7: new.target outside a function"},
            {"super property in a function", Script, "function f() { super.x; }",
             "1:16: super outside a method"},
            {"super call in a base class", Script, "class A { constructor() { super(); } }",
             "1:27: super() outside a derived class constructor"},
            {"super call in a method", Script, "class A extends B { m() { super(); } }",
             "1:27: super() outside a derived class constructor"},
            {"super alone", Script, "class A { m() { super; } }", "1:17: super outside a method"},
            // ?? with || and &&.
            {"?? then ||", Script, "a ?? b || c",
             "1:3: ?? cannot be mixed with || or && without parentheses"},
            {"|| then ??", Script, "a || b ?? c",
             "1:8: ?? cannot be mixed with || or && without parentheses"},
            {"&& then ??", Script, "a && b ?? c",
             "1:8: ?? cannot be mixed with || or && without parentheses"},
            {"?? then &&", Script, "a ?? b && c",
             "1:3: ?? cannot be mixed with || or && without parentheses"},
            {"?? mixed in a document", Document, "A { x: a ?? b || c }",
             "1:10: ?? cannot be mixed with || or && without parentheses"},
            // Regular expression flags.
            {"repeated flag", Script, "x = /a/gig", "1:5: Repeated regular expression flag"},
            {"unknown flag", Script, "x = /a/gq", "1:5: Invalid regular expression flag"},
            {"u and v", Script, "x = /a/uv",
             "1:5: The regular expression flags u and v exclude each other"},
            // HTML-like comments are for scripts only.
            {"html open comment in a module", Module, "x = 1;\n<!-- c",
             "2:1: Unexpected token `<`"},
            {"html close comment in a module", Module, "x = 1\n--> c", "2:3: Unexpected token `>`"},
            {"html comment in a document", Document, "A {\n<!-- c\n}",
             "2:1: Expected token `identifier`"},
        };
        // The mode is cast to int to match its column, and the literals are made into std::string
        // for theirs.
        for (const Row &r : rows)
            VTest::newRow(r.name) << int(r.mode) << std::string(r.source)
                                  << std::string(r.diagnostic);
    }
    void earlyErrors() { checkRefused(); }

    // Forms the language accepts, several of them close to an early error
    // above: each parses without a diagnostic.
    void conformingForms_data()
    {
        // There is no column for a result: a row passes when its text parses without a diagnostic,
        // and the tree's shape is not looked at.
        VTest::addColumn<int>("mode");
        VTest::addColumn<std::string>("source");
        struct Row
        {
            const char *name;
            Mode mode;
            const char *source;
        };
        // Many rows are counterparts of a refused one. "({a = 0});" is an error, but "({a = 1} =
        // b)" is valid because the literal becomes a pattern; __proto__ may be given twice in a
        // pattern or beside a computed name, a method or a shorthand; "break x" may leave an inner
        // loop for a labelled outer one. A rule made stricter in the parser should fail here, one
        // made looser should fail in earlyErrors.
        const Row rows[] = {
            {"parenthesized names and members as targets", Script,
             "[(a)] = 1; ({a: (b.c)} = 1); [(a.b), ((c))[0]] = d; (a) = 1; (a.b)++;"},
            {"shorthand initializers in patterns", Script,
             "({a = 1} = b); [{a = 1}] = c; ({a = 1}) => a; for ({a = 1} of b); "
             "x = {a = 1} = y;"},
            {"rest elements last", Script,
             "[a, ...b] = c; ({a, ...b} = c); let [...[d]] = e; function f(a, ...b) {}"},
            {"function declarations as if bodies", Script,
             "if (a) function f() {} else function g() {}"},
            {"labelled function declaration", Script, "a: function f() {}"},
            {"html-like comments", Script,
             "x = 1 <!-- a comment\n--> another comment\n/* c */ --> and one more\ny = 2;"},
            {"html close comment needs a line start", Script, "x = a-->b;"},
            {"line separator ends a statement", Script, "a\u2028b\u2029c"},
            {"line separator ends a line comment", Script, "a // c\u2028b"},
            {"line separator before a postfix operator", Script, "a\u2028++b"},
            {"Other_ID_Start and Other_ID_Continue", Script,
             "var \u2118 = 1, \u212e\u309b = 2, a\u00b7b = 3, \xf0\x90\x90\x80 = 4;"},
            {"escaped Other_ID_Start", Script, "var \\u2118 = 1;"},
            {"sloppy duplicates", Script,
             "var a; var a; function a() {} function f(b, b) {} { function g() {} "
             "function g() {} } try {} catch (e) { var e; } for (var i = 0 in o);"},
            {"shadowing in inner scopes", Script,
             "let a; { let a; } function f(a) { var a; { let a; } } "
             "for (let a of b) { let a; } (a) => { var a; };"},
            {"one name declared again and again", Script,
             "var a; var a; { var a; { var a; } var a; } function a() {} var a; "
             "try {} catch (a) { var a; var a; { var a; } } { function b() {} function b() {} "
             "function b() {} } function f(a) { var a; var a; { var a; } } "
             "{ var c; } { var c; } { let c; } { let a; }"},
            {"labels and loops", Script,
             "a: while (1) { continue a; } a: b: while (1) continue a; a: { break a; } "
             "switch (x) { case 1: break; } x: for (;;) { y: for (;;) { break x; } }"},
            {"contextual names in sloppy scripts", Script,
             "var yield, await, let, static, implements; async = 1; let\nx = 1;"},
            {"yield and await as operators", Script,
             "function* g() { yield; yield* a; x = yield b; } async function f() { await x; "
             "for await (y of z); } async () => await 1;"},
            {"super and new.target where allowed", Script,
             "class A extends B { constructor() { super(); () => super.x; new.target; } "
             "static m() { super.m(); } x = super.y; static { super.z; } } "
             "({ m() { return super.m(); } }); function f() { return () => new.target; }"},
            {"directives", Script,
             "function h() { 'use strict'; '\\0'; } function f() { 'a'; \"use strict\"; } "
             "function g() { ('use strict'); with (a) b; }"},
            {"use strict as a plain expression", Script, "'use strict'.length; with (a) b;"},
            {"?? beside || and && with parentheses", Script,
             "a ?? b ?? c; (a || b) ?? c; a ?? (b && c); a ?? b | c;"},
            {"module forms", Module,
             "export * as ns from 'm'; export * as 'a b' from 'm'; "
             "export { a as 'x y' }; let a; export { 'z' as w } from 'm'; "
             "import b, { c as d } from 'n'; await b;"},
            {"regular expression flags", Script, "x = /a/dgimsuy; y = /a/v;"},
            {"yield and await outside parameters", Script,
             "function* g(a = function* () { yield 1; }) { (b = yield); x = (yield) + 1; } "
             "async function f(a = async () => { await 1; }) { (b = await c); "
             "async (x) => await x; } function h(a = yield, b = await) {}"},
            {"arguments near class fields", Script,
             "class A { [arguments] = 1; x = function () { return arguments; }; "
             "m() { arguments; } arguments = 1; y = this.arguments; }"},
            {"accessors and methods named get and set", Script,
             "({ get a() {}, set a(v) {}, get: 1, set(x, y) {}, get() {} }); "
             "class A { static get b() {} set [c]({d, e}) {} }"},
            {"__proto__ twice where allowed", Script,
             "({__proto__: a, __proto__: b} = c); [{__proto__: a, '__proto__': b}] = c; "
             "({__proto__: a, ['__proto__']: b, __proto__() {}, __proto__}); "
             "({__proto__: a, __proto__: b}) => 1; for ({__proto__: a, __proto__: b} of c);"},
            {"members of new.target and import.meta as targets", Module,
             "function f() { new.target.x = 1; new.target.y++; [new.target.z] = a; } "
             "import.meta.url = 1;"},
            {"invalid escapes in tagged templates", Script,
             "tag`\\unicode ${a} \\x \\u{110000}`; a.b`\\01`; x = `\\u{10FFFF} \\x41 \\0`;"},
            {"for heads starting with let or async", Script,
             "for (let of of x); for (let of in x); for (let of = 1;;); for (let of;;); "
             "for (let in x); for (let.x in y); for ((let).x of y); for (async of => {};;); "
             "async function f() { for await (async of x); }"},
            {"documents keep their leniency", Document,
             "A { x: { let a; let a; return 010 } function f(a, a) { delete a; "
             "with (a) {} } }"},
        };
        for (const Row &r : rows)
            VTest::newRow(r.name) << int(r.mode) << std::string(r.source);
    }
    // Asks for all three signs of success. The empty list of diagnostics comes first so that a
    // failure shows its message, and it refuses warnings too.
    void conformingForms()
    {
        VFETCH(int, mode);
        VFETCH(std::string, source);
        Parse p(source, mode);
        VCOMPARE(p.diagnostics(), std::vector<std::string>());
        VVERIFY(p.ok);
        VVERIFY(p.root());
    }

    // A script read as a function body (CommonJS) may return at its top
    // level; a plain script may not, and a module ignores the switch.
    void functionBodyScript()
    {
        // The return stands inside an if statement at the top level, so what counts is that no
        // function is around it, not that it is nested in another statement.
        const VString code = VString::fromUtf8("if (a) return 1;\nx = 2;");
        // Runs all four combinations of entry and switch. Only the script with the switch on may
        // succeed; the module fails with either setting.
        for (int mode : {Script, Module}) {
            for (bool functionBody : {false, true}) {
                // Built anew in each round, so no diagnostics or nodes of one combination reach
                // the next. Parse cannot be used, as the switch has to be set between the making
                // of the parser and the start of the parse.
                Engine engine;
                Lexer lexer(&engine);
                // False as the last argument, which is what Parse passes for scripts and modules
                // too.
                lexer.setCode(code, 1, false);
                Parser parser(&engine);
                parser.setFunctionBodyScript(functionBody);
                const bool ok = mode == Script ? parser.parseScript() : parser.parseModule();
                // The expected result is worked out from the loop variables, so one line covers
                // the three failures and the one success.
                VCOMPARE(ok, functionBody && mode == Script);
                if (!ok)
                    VCOMPARE(utf8(parser.errorMessage()), std::string("Return outside a function"));
            }
        }
    }

    // Recovery: a dot or an operator that ends a line is repaired (with its
    // diagnostic), and so are a missing comma between array elements and an
    // object of an array of objects left open at the array's "]" or ",";
    // other errors still end the parse without a root.
    void recovery_data()
    {
        VTest::addColumn<std::string>("source");
        // A list, since one text may need several repairs; an empty list marks a text that is
        // valid as it stands.
        VTest::addColumn<std::vector<std::string>>("diagnostics");
        VTest::addColumn<std::string>("tree");
        VTest::newRow("dot before a binding")
            << "A {\n  x: root.\n  property int b: 3\n}"
            << std::vector<std::string>{"2:11: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:x expr{.{id:root}}} property:int:b{expr{num:3}}}}";
        // The next line starts with a keyword that could itself be a member name after a dot. It
        // is kept as a statement, so the loop survives whole.
        VTest::newRow("dot before a for statement")
            << "A {\n  function f() {\n    root.\n    for (let i = 0; i < 3; ++i) {}\n  }\n}"
            << std::vector<std::string>{"3:10: Expected token `identifier`"}
            << "UiProgram{obj{q:A source{fndecl:f{expr{.{id:root}} for{pe:bind:i:let{num:0} "
               "bin:<{id:i num:3} pre++{id:i} block}}}}}";
        // The y on the next line is followed by a colon and is thus taken as the next binding and
        // not as the missing member name.
        VTest::newRow("attached property after dot")
            << "A {\n  x: Keys.\n  y: 2\n}"
            << std::vector<std::string>{"2:11: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:x expr{.{id:Keys}}} bind{q:y expr{num:2}}}}";
        // A missing operand becomes an identifier with an empty name, printed as "id:". The
        // operator keeps its left side.
        VTest::newRow("operand after an operator")
            << "A {\n  x: a +\n  property int b\n}"
            << std::vector<std::string>{"2:9: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:x expr{bin:+{id:a id:}}} property:int:b}}";
        // The same empty identifier fills in for a value that is missing altogether.
        VTest::newRow("value after a binding colon")
            << "A {\n  x:\n  property int y\n}"
            << std::vector<std::string>{"2:5: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:x expr{id:}} property:int:y}}";
        // Nothing is repaired here, since "y: 1" is a labelled statement and so a valid value for
        // x. The consequence is that y is no binding of the object.
        VTest::newRow("a label is a valid binding value")
            << "A {\n  x:\n  y: 1\n}" << std::vector<std::string>{}
            << "UiProgram{obj{q:A bind{q:x label:y{expr{num:1}}}}}";
        // The name keeps its dot, so the label is "font.", and the missing value is filled with an
        // empty identifier. One diagnostic covers both.
        VTest::newRow("grouped property name ending in a dot")
            << "A {\n  font.\n}" << std::vector<std::string>{"2:8: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:font. expr{id:}}}}";
        VTest::newRow("import URI ending in a dot")
            << "import A.B.\n\nA {}"
            << std::vector<std::string>{"1:12: Expected token `identifier`"}
            << "UiProgram{import:A.B.{q:A.B.} obj{q:A}}";
        // The parse goes on after a repair and finds the next one, so each gets its own diagnostic
        // in source order.
        VTest::newRow("two repairs")
            << "A {\n  x: a.\n  y: b -\n  z: 1\n}"
            << std::vector<std::string>{"2:8: Expected token `identifier`",
                                        "3:9: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:x expr{.{id:a}}} bind{q:y expr{bin:-{id:b id:}}} "
               "bind{q:z expr{num:1}}}}";
        // The semicolon on the same line shows that the text does not simply stop after the
        // operator. The error then ends the parse, and the tree is null as without recovery.
        VTest::newRow("operator then semicolon is not repaired")
            << "A {\n  x: a + ;\n}" << std::vector<std::string>{"2:10: Unexpected token `;`"}
            << "(null)";
        VTest::newRow("dot and more on the same line")
            << "A {\n  x: a. ;\n}" << std::vector<std::string>{"2:9: Expected token `identifier`"}
            << "(null)";
        // A closing brace behind the dot counts like the end of the line, so a binding that is
        // being typed in a one-line object is repaired too.
        VTest::newRow("dot before a closing brace")
            << "A {\n  x: a. }" << std::vector<std::string>{"2:8: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:x expr{.{id:a}}}}}";
        VTest::newRow("colon before a closing brace")
            << "A {\n  x: }" << std::vector<std::string>{"2:5: Expected token `identifier`"}
            << "UiProgram{obj{q:A bind{q:x expr{id:}}}}";
        // Here the diagnostic is at the element that lacks a comma before it, column 25, and the
        // element is kept.
        VTest::newRow("missing comma in an array")
            << "A {\n  property var a: [1, 2 3]\n}"
            << std::vector<std::string>{"2:25: Expected token `,`"}
            << "UiProgram{obj{q:A property:var:a{expr{[L]{pe:lit{num:1} pe:lit{num:2} "
               "pe:lit{num:3}}}}}}";
        // The repair of the missing comma works for a list of objects as well as for values.
        VTest::newRow("missing comma between objects of an array")
            << "A {\n  b: [C {} D {}]\n}" << std::vector<std::string>{"2:12: Expected token `,`"}
            << "UiProgram{obj{q:A arraybind{q:b obj{q:C} obj{q:D}}}}";
        // The bracket closes the array while the object is still open. The object is ended there,
        // and the diagnostic is placed at the bracket.
        VTest::newRow("object of an array left open at its end")
            << "A {\n  b: [C { x: 1 ]\n}" << std::vector<std::string>{"2:16: Expected token `}`"}
            << "UiProgram{obj{q:A arraybind{q:b obj{q:C bind{q:x expr{num:1}}}}}}";
        // Two objects are open at the comma, D inside C, and both are closed there. That gives the
        // same message twice at one position, and E becomes the next item of the array.
        VTest::newRow("objects of an array left open at a comma")
            << "A {\n  b: [C { D {, E {}]\n}"
            << std::vector<std::string>{"2:14: Expected token `}`", "2:14: Expected token `}`"}
            << "UiProgram{obj{q:A arraybind{q:b obj{q:C obj{q:D}} obj{q:E}}}}";
        // A lone name is no object, so it is not taken for an item with its comma missing.
        VTest::newRow("name after an object of an array is not repaired")
            << "A {\n  b: [C {} d]\n}" << std::vector<std::string>{"2:12: Expected token `]`"}
            << "(null)";
        // Outside an array a closing bracket has nothing to end, so it stays an error.
        VTest::newRow("bracket outside an array is not repaired")
            << "A {\n  x: 1 ]\n}" << std::vector<std::string>{"2:8: Expected token `;`"}
            << "(null)";
        VTest::newRow("keyword after an element is not repaired")
            << "A {\n  x: [1 var]\n}" << std::vector<std::string>{"2:9: Expected token `]`"}
            << "(null)";
        // The closing brace of the object does not stand in for the missing bracket: an array left
        // open at its end is refused.
        VTest::newRow("array left open is not repaired")
            << "A {\n  x: [1, 2\n}" << std::vector<std::string>{"3:1: Expected token `]`"}
            << "(null)";
        // A dot or an operator at the end of a line is valid when the next line goes on with a
        // name. Recovery must not touch such text, so there is neither a diagnostic nor a change
        // in the tree.
        VTest::newRow("valid text is unchanged")
            << "A {\n  x: a.\n    b\n  y: c +\n    d\n}" << std::vector<std::string>{}
            << "UiProgram{obj{q:A bind{q:x expr{.b{id:a}}} bind{q:y expr{bin:+{id:c id:d}}}}}";
    }
    void recovery()
    {
        VFETCH(std::string, source);
        VFETCH(std::vector<std::string>, diagnostics);
        VFETCH(std::string, tree);
        Parse p(source, Document, true);
        VCOMPARE(p.diagnostics(), diagnostics);
        // A repaired text still counts as failed. Success means that there was nothing to repair,
        // even though a repaired text has a usable tree.
        VCOMPARE(p.ok, diagnostics.empty());
        // For the rows that are not repaired the root is null, which dump() turns into the
        // expected "(null)".
        VCOMPARE(dump(p.root()), tree);
        // Without recovery the same text has no root when it is invalid.
        Parse strict(source, Document, false);
        // Shows that the tree of the repaired rows is owed to the recovery: the same text parsed
        // strictly has a root just when the row expects no diagnostics.
        VCOMPARE(strict.root() != nullptr, diagnostics.empty());
    }

    // Deep nesting gives a diagnostic instead of exhausting the stack, also
    // on a thread with a small stack.
    void nesting_data()
    {
        VTest::addColumn<int>("mode");
        VTest::addColumn<std::string>("source");
        // Ten thousand levels are more than the parser accepts for each of the constructs below.
        // The texts are complete apart from the last row, so it is their depth and not a syntax
        // error that is reported.
        VTest::newRow("brackets") << int(Script) << repeat("[", 10000) + repeat("]", 10000);
        VTest::newRow("parentheses")
            << int(Script) << repeat("(", 10000) + "a" + repeat(")", 10000);
        VTest::newRow("blocks") << int(Script) << repeat("{", 10000) + repeat("}", 10000);
        VTest::newRow("objects") << int(Script)
                                 << "x = " + repeat("{a:", 10000) + "1" + repeat("}", 10000);
        // No brackets are needed to nest: assignments group to the right, so each operator opens a
        // level. The conditionals, the arrows and the chain of new below work the same way.
        VTest::newRow("assignments") << int(Script) << repeat("a=", 10000) + "1";
        VTest::newRow("conditionals") << int(Script) << repeat("a?b:", 10000) + "c";
        VTest::newRow("functions")
            << int(Script) << repeat("function f(){", 10000) + repeat("}", 10000);
        VTest::newRow("arrows") << int(Script) << repeat("x=>", 10000) + "1";
        // Each template stands in the substitution of the one before it, so the lexer's own record
        // of open templates is driven as deep as the parser.
        VTest::newRow("templates") << int(Script) << repeat("`${", 10000) + repeat("}`", 10000);
        VTest::newRow("new") << int(Script) << repeat("new ", 10000) + "A";
        // Each if is the body of the one before; the semicolon at the end gives the innermost one
        // its empty statement.
        VTest::newRow("if statements") << int(Script) << repeat("if(a)", 10000) + ";";
        VTest::newRow("zel objects") << int(Document) << repeat("A{", 10000) + repeat("}", 10000);
        // Nothing is closed here. The message must still be the one about depth, so the bound has
        // to take effect before the end of the text is reached.
        VTest::newRow("unclosed") << int(Document) << "A{x:" + repeat("(", 10000);
    }
    void nesting()
    {
        VFETCH(int, mode);
        VFETCH(std::string, source);
        // Lives on this thread's stack; the thread that fills it has been joined by the time the
        // checks below read it.
        NestingJob job{source, mode};
        // The text is parsed and released on a stack of 2 MiB. If the bound were checked too late,
        // the process would die here instead of giving a failed check.
        VVERIFY(runOnSmallStack(2 * 1024 * 1024, runNestingJob, &job));
        VVERIFY(!job.ok);
        // One message exactly: while the parser returns through its many levels, none of them may
        // add an error of its own. The check also ensures that the entry read below exists.
        VCOMPARE(job.diagnostics.size(), size_t(1));
        VVERIFY2(job.diagnostics[0].find("Maximum nesting depth exceeded") != std::string::npos,
                 job.diagnostics[0].c_str());
    }

    // Nesting just below the bound still parses on a small stack, and
    // operator chains build trees far deeper than the bound without recursion.
    void deepTrees()
    {
        // Derived from the parser's own bound, so the test follows along when that bound changes.
        const int depth = Parser::maxNestingDepth() / 4;
        NestingJob nested{repeat("(", depth) + "a" + repeat(")", depth), Script};
        VVERIFY(runOnSmallStack(2 * 1024 * 1024, runNestingJob, &nested));
        VCOMPARE(nested.diagnostics, std::vector<std::string>());

        // Twenty thousand additions in a row on half the stack of the nested text above. It has to
        // parse without a recursion that grows with the length of the chain. The subtraction of a
        // negative value at the end puts a unary operator after the long chain.
        NestingJob chain{"x = a" + repeat(" + a", 20000) + " - -a", Script};
        VVERIFY(runOnSmallStack(1024 * 1024, runNestingJob, &chain));
        VCOMPARE(chain.diagnostics, std::vector<std::string>());

        // Parsed on the test's own thread, since the tree is looked at below. The first statement
        // is a chain of 5000 multiplications and the second one 5000 prefix operators on a single
        // operand.
        Parse p("x = a" + repeat(" * a", 5000) + ";" + repeat("!", 5000) + "b", Script);
        VVERIFY(p.ok);
        // The left-nested chain is as deep as it is long.
        auto *statement = static_cast<ExpressionStatement *>(
            static_cast<Program *>(p.root())->statements->statement);
        // The statement is the assignment to x, so the chain is its right operand.
        Node *n = static_cast<BinaryExpression *>(statement->expression)->right;
        int levels = 0;
        // Follows the left operands down to the first a and counts the nodes on the way. For "a *
        // a * a" that is two, and with 5000 operators it must be 5000. A loop is used because the
        // depth equals the length of the chain.
        while (n->kind == Node::Kind_BinaryExpression) {
            n = static_cast<BinaryExpression *>(n)->left;
            ++levels;
        }
        VCOMPARE(levels, 5000);
    }

    // The expression entry (pseudo kind 132) over multi-line strings.
    void expressionEntry_data()
    {
        VTest::addColumn<std::string>("source");
        VTest::addColumn<std::string>("value");
        // The location of the whole literal, with its quotes and its line breaks counted as
        // characters.
        VTest::addColumn<Loc>("token");
        VTest::newRow("three lines") << "\"line 1\nline 2\nline 3 \""
                                     << "line 1\nline 2\nline 3 " << Loc(0, 23, 1, 1);
        VTest::newRow("two line feeds") << "\"\n\n\""
                                        << "\n\n"
                                        << Loc(0, 4, 1, 1);
        // CR LF is kept as it is and not reduced to a line feed, so the value has 22 characters
        // and the token 24.
        VTest::newRow("CR LF") << "\"line 1\r\nline 2\r\nline 3\""
                               << "line 1\r\nline 2\r\nline 3" << Loc(0, 24, 1, 1);
    }
    void expressionEntry()
    {
        VFETCH(std::string, source);
        VFETCH(std::string, value);
        VFETCH(Loc, token);
        Parse p(source, Expression);
        VVERIFY(p.ok);
        // The checked cast gives null for a node of another class, so the next line fails cleanly
        // if the expression is something else than a string literal.
        auto *literal = cast<StringLiteral>(p.parser->expression());
        VVERIFY(literal);
        VCOMPARE(utf8(literal->value()), value);
        VCOMPARE(literal->literalToken, token);
        // Pins the number itself, so renumbering the tokens of the grammar fails here.
        VCOMPARE(int(Grammar::Tok_EntryExpression), 132);
    }

    // The pool of a document holds its tree's nodes and nothing else: a
    // dotted name read ahead of a binding's value becomes the value's
    // expression or the object binding's type, and leaves no nodes behind.
    void poolHoldsOnlyTheTree_data()
    {
        // A row needs just its source; what is expected is worked out from the tree. The sources
        // avoid those parts that the walk does not reach, such as import versions and signal
        // parameters, because TreeBytes would not count them.
        VTest::addColumn<std::string>("source");

        VTest::newRow("plain name value") << std::string("A { b: c }");
        VTest::newRow("dotted name value") << std::string("A { b: c.d.e }");
        VTest::newRow("dotted name in an expression")
            << std::string("A { b: c.d * 2 + e; f: g.h(1) }");
        VTest::newRow("object binding of a dotted type") << std::string("A { b: c.D { e: f } }");
        VTest::newRow("on binding") << std::string("A { B on c.d { } }");
        VTest::newRow("array binding") << std::string("A { b: [ C {}, D.E {} ] }");
        VTest::newRow("import and function")
            << std::string("import A.B\nC { function f(x) { return x.y } }");
    }

    // Adds up the sizes of the nodes in the tree and compares the sum with what the pool has
    // handed out. A node that was allocated during the look ahead and then dropped would make the
    // pool's number larger than the sum.
    void poolHoldsOnlyTheTree()
    {
        VFETCH(std::string, source);
        Parse p(source, Document);
        VVERIFY(p.root() != nullptr);
        // The walk gives the number of bytes the tree should take; the comparison below is exact,
        // so a single stray node is enough to fail.
        TreeBytes walk;
        p.root()->accept(&walk);
        VCOMPARE(p.engine->pool()->bytesAllocated(), walk.bytes);
    }

    // The tree and its texts belong to the engine: lexer and parser may go.
    void engineOwnsTree()
    {
        // Declared outside the block, so that they outlive the lexer and the parser made inside
        // it.
        std::shared_ptr<Engine> engine;
        Node *root = nullptr;
        {
            // The text has escapes in a string, in a name and in a template, so their decoded
            // forms, "xA", "b" and a tab before the "e", are not found in the source as they are.
            // The dump after the block thus reads texts that had to be stored somewhere lasting.
            Parse p("var a = 'x\\u0041', \\u0062 = `c${d}\\te`; // note", Script);
            VVERIFY(p.ok);
            // This copy keeps the engine alive when the Parse is destroyed at the end of the
            // block; without it the root would point to freed memory.
            engine = p.engine;
            root = p.root();
        }
        VCOMPARE(
            dump(root),
            std::string(
                "Program{vars{pe:bind:a:var{str:\"xA\"} pe:bind:b:var{tpl:\"c\"{tpl:\"\te\"}}}}"));
        // The engine keeps the comment's place in the source as well. It covers the text after the
        // two slashes, so the cut from the engine's own copy of the code is " note" with its
        // leading space.
        VCOMPARE(engine->comments().size(), vsizetype(1));
        VCOMPARE(utf8(engine->code().mid(engine->comments().first().offset,
                                         engine->comments().first().length)),
                 std::string(" note"));
    }

    // Pool blocks are recycled per thread: a tree built on one thread and
    // released on another stays intact until then, and later trees built in
    // recycled blocks are whole (run under the address sanitizer).
    void enginesAcrossThreads()
    {
        // Both are set by the worker and read here after the join, so no lock is needed.
        std::shared_ptr<Engine> engine;
        Node *root = nullptr;
        std::thread worker([&] {
            // A text with a long run of spaces and a number of 20000 digits is parsed first. Its
            // result is not looked at; it belongs to an engine of its own that goes away with the
            // worker's locals.
            Parse discarded(std::string(200000, ' ') + "x = [" + std::string(20000, '1') + "]",
                            Script);
            Parse p("async function f(a) { await a }", Script);
            // Hands the engine over to the main thread. The Parse is destroyed on the worker, but
            // this copy keeps the tree.
            engine = p.engine;
            // Null stands for a failed parse, so the check after the join covers both the success
            // of the parse and the presence of a tree. The checks themselves are made on the main
            // thread.
            root = p.ok ? p.root() : nullptr;
        });
        // The worker has ended before the tree is read, so the dump also shows that the tree does
        // not depend on the thread it was built on.
        worker.join();
        VVERIFY(root);
        VCOMPARE(dump(root), std::string("Program{fndecl:f:async{pe:bind:a expr{await{id:a}}}}"));
        // Drops the last owner of the tree, on another thread than the one that built it. The root
        // must not be used after this.
        engine.reset();
        // Several engines are built and released in turn on this thread, so later ones can get the
        // blocks that earlier ones gave back. Comparing the full dump would show a node
        // overwritten or left over.
        for (int i = 0; i < 3; ++i) {
            Parse p("var a = [1, 2], b = { c: a }", Script);
            VVERIFY(p.ok);
            VCOMPARE(dump(p.root()), std::string("Program{vars{pe:bind:a:var{[L]{pe:lit{num:1} "
                                                 "pe:lit{num:2}}} pe:bind:b:var{{L}{pp:lit{name:c "
                                                 "id:a}}}}}"));
        }
    }

    // Module and script roots differ; a statement entry gives the statement.
    void entries()
    {
        // A module gives its own root class. The checked cast to Program must therefore fail,
        // which the second check confirms.
        Parse module("export let name", Module);
        VVERIFY(module.ok);
        VCOMPARE(int(module.root()->kind), int(Node::Kind_ESModule));
        VVERIFY(!cast<Program>(module.root()));
        Parse script("1", Script);
        VCOMPARE(int(script.root()->kind), int(Node::Kind_Program));
        // The accessor for documents gives null when the root is of another class, so callers can
        // ask for it without knowing what was parsed.
        VCOMPARE(script.parser->ast(), static_cast<UiProgram *>(nullptr));
        // A statement is not wrapped in a program: the if statement itself is the root, and it is
        // also available through its own accessor. The expression entry below does the same with
        // the literal.
        Parse statement("if (a) b", StatementEntry);
        VVERIFY(statement.parser->statement());
        VCOMPARE(int(statement.root()->kind), int(Node::Kind_IfStatement));
        Parse expression("42", Expression);
        VCOMPARE(int(expression.root()->kind), int(Node::Kind_NumericLiteral));
        Parse document("A {}", Document);
        VVERIFY(document.parser->ast());
    }

    // Damaged texts (pieces inserted, removed, cut off) never crash or hang:
    // a parse succeeds with a root, or fails with a critical diagnostic.
    void damagedTexts()
    {
        // A document that holds an import, properties, a template, a signal, a function with a
        // loop, an enumeration and a dot at the end of a line, so that an edit can land in many
        // different constructs.
        const std::string document =
            "import Vyr 2.1\nItem {\n  id: root\n  property int a: b.c + `x${d}`\n"
            "  signal s(int x)\n  function f(p = 1) { for (let i of [1, /r/g]) {} }\n"
            "  enum E { A, B = -2 }\n  Child { x: root.\n y: 'str' }\n}\n";
        // Mostly tokens that open or close something or change how the lexer reads what follows,
        // such as quotes, a slash, the start of a comment or a backslash, with one letter beyond
        // ASCII among them.
        const char *const pieces[] = {"(",  ")",  "{",  "}",         "[",  "]",   "`",
                                      "${", "'",  "/",  "/*",        "\n", ".",   ":",
                                      "=>", "?.", "\\", "property ", "@",  "...", "é"};
        // A fixed seed gives the same 300 texts in each run, so a failure can be repeated.
        unsigned seed = 12345;
        // A small linear generator on unsigned numbers, whose overflow wraps around by definition.
        // The low bits of such a generator repeat quickly, so the result is taken from the higher
        // ones and lies between 0 and 32767.
        auto next = [&seed]() {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7fff;
        };
        for (int round = 0; round < 300; ++round) {
            // Each round starts again from the whole document; the three edits of one round build
            // on each other.
            std::string text = document;
            for (int edit = 0; edit < 3; ++edit) {
                // The position may be one past the last character, which insert, erase and resize
                // accept. Adding one also keeps the division valid when an earlier edit has
                // emptied the text.
                const size_t at = next() % (text.size() + 1);
                switch (next() % 3) {
                case 0:
                    // Positions count bytes, so an edit may fall inside the letter that takes two
                    // bytes. The text given to the parser then holds an incomplete UTF-8 sequence.
                    text.insert(at, pieces[next() % (sizeof(pieces) / sizeof(*pieces))]);
                    break;
                case 1:
                    // Removes one to six bytes; near the end of the text erase stops at the last
                    // one.
                    text.erase(at, 1 + next() % 6);
                    break;
                default:
                    // Cuts the text off at the position, which may leave strings, comments and
                    // braces open or nothing at all.
                    text.resize(at);
                    break;
                }
            }
            // The same text goes through three entries, also as a script and a module, for which
            // even the unedited document is no valid input.
            for (int mode : {int(Document), int(Script), int(Module)}) {
                // Every second round runs with recovery, so half of the damaged texts test the
                // repairs and the other half the strict parse.
                const bool recovering = round % 2 == 1;
                Parse p(text, mode, recovering);
                // A repaired parse keeps its root although it failed.
                if (p.ok || !recovering)
                    VCOMPARE(p.root() != nullptr, p.ok);
                // Collects whether one of the messages is an error; warnings may come with a parse
                // that succeeded.
                bool error = false;
                for (const DiagnosticMessage &m : p.parser->diagnosticMessages()) {
                    VVERIFY(m.type == VtCriticalMsg || m.type == VtWarningMsg);
                    error |= m.isError();
                }
                // Ties the result to the messages in both directions: a failed parse must have
                // reported an error, and a successful one must not have.
                VCOMPARE(error, !p.ok);
            }
        }
    }

    // Lists each data function next to the test that reads its rows. The helper checkRefused is
    // left out, since it is called by the tests and is none itself.
    V_SLOTS_BEGIN
    V_SLOT(shapes_data)
    V_SLOT(shapes)
    V_SLOT(tokens_data)
    V_SLOT(tokens)
    V_SLOT(invalid_data)
    V_SLOT(invalid)
    V_SLOT(operators_data)
    V_SLOT(operators)
    V_SLOT(nodeLocations_data)
    V_SLOT(nodeLocations)
    V_SLOT(earlyErrors_data)
    V_SLOT(earlyErrors)
    V_SLOT(conformingForms_data)
    V_SLOT(conformingForms)
    V_SLOT(functionBodyScript)
    V_SLOT(recovery_data)
    V_SLOT(recovery)
    V_SLOT(nesting_data)
    V_SLOT(nesting)
    V_SLOT(deepTrees)
    V_SLOT(expressionEntry_data)
    V_SLOT(expressionEntry)
    V_SLOT(poolHoldsOnlyTheTree_data)
    V_SLOT(poolHoldsOnlyTheTree)
    V_SLOT(engineOwnsTree)
    V_SLOT(enginesAcrossThreads)
    V_SLOT(entries)
    V_SLOT(damagedTexts)
    V_SLOTS_END
};

VTEST_MAIN(TestZelParser)
