// The script elements built for regular-expression literals, template
// literals and tagged templates.

#include "testdomitem.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/test/vtest.h"

namespace VZelJS {
namespace Dom {

namespace {

// What initialises the first variable of each statement of the method f of
// the document's root object, reached from the document's file.
class DeclaratorsOfF
{
public:
    explicit DeclaratorsOfF(const DomItem &rootZelObject)
        : m_statements(statementsOfF(rootZelObject.fileObject(GoTo::Strict)))
    {}

    DomItem statement(int i) const { return m_statements.index(i); }
    DomItem initializer(int i) const
    {
        return statement(i).field(u"declarations").index(0).field(u"initializer");
    }

private:
    DomItem m_statements;
};

// A regular-expression literal of that pattern and those flag bits; the
// flags are there as an integer even when the literal has none.
void checkRegExp(const DomItem &literal, const char16_t *expectedPattern, vint64 expectedFlags)
{
    VVERIFY(literal);
    VCOMPARE(literal.internalKind(), DomType::ScriptRegExpLiteral);
    const DomItem pattern = literal.field(u"regExpPattern");
    VVERIFY(pattern);
    VCOMPARE(pattern.value().toString(), VString(expectedPattern));
    const DomItem flags = literal.field(u"regExpFlags");
    VVERIFY(flags);
    VCOMPARE(flags.value().toInteger(42), expectedFlags);
}

// A string part holding value. A failure ends only this check.
void checkStringPart(const DomItem &component, const VString &value)
{
    VVERIFY(component);
    VCOMPARE(component.internalKind(), DomType::ScriptTemplateStringPart);
    VCOMPARE(component.value().toString(), value);
}

// A substitution of the identifier value. A failure ends only this check.
void checkExpressionPart(const DomItem &component, const VString &value)
{
    VVERIFY(component);
    VCOMPARE(component.internalKind(), DomType::ScriptTemplateExpressionPart);
    VCOMPARE(component[u"expression"].internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(component[u"expression"].value().toString(), value);
}

} // namespace

void TestDomItem::regexpLiteral()
{
    const DeclaratorsOfF declarators(
        rootZelObjectFromFile(baseDir + u"/regexpLiterals.zel", importDirs));
    // /HelloWorld/: no flags is the value 0, not an absent field.
    checkRegExp(declarators.initializer(0), u"HelloWorld", 0);
}

void TestDomItem::regexpLiteralWithFlag()
{
    const DeclaratorsOfF declarators(
        rootZelObjectFromFile(baseDir + u"/regexpLiterals.zel", importDirs));
    // /H?ello.*[^s]+/g
    checkRegExp(declarators.initializer(1), u"H?ello.*[^s]+", 1);
}

void TestDomItem::templateLiteral()
{
    const DeclaratorsOfF declarators(
        rootZelObjectFromFile(baseDir + u"/templateLiterals.zel", importDirs));
    // a${b}c${d}e, ${b}c${d}e, a${b}c${d} and ${b}c${d}: no empty string
    // part stands for a missing head or tail.
    enum PartKind { S, E };
    const struct
    {
        PartKind kind;
        const char16_t *value;
    } parts[4][5] = {
        {{S, u"a"}, {E, u"b"}, {S, u"c"}, {E, u"d"}, {S, u"e"}},
        {{E, u"b"}, {S, u"c"}, {E, u"d"}, {S, u"e"}},
        {{S, u"a"}, {E, u"b"}, {S, u"c"}, {E, u"d"}},
        {{E, u"b"}, {S, u"c"}, {E, u"d"}},
    };
    for (int i = 0; i < 4; ++i) {
        const DomItem initializer = declarators.initializer(i);
        VVERIFY(initializer);
        VCOMPARE(initializer.internalKind(), DomType::ScriptTemplateLiteral);
        const DomItem components = initializer.field(u"components");
        VVERIFY(components);
        VCOMPARE(components.indexes(), i == 0 ? 5 : (i == 3 ? 3 : 4));
        for (int c = 0; c < components.indexes(); ++c) {
            const VString value(parts[i][c].value);
            if (parts[i][c].kind == S)
                checkStringPart(components.index(c), value);
            else
                checkExpressionPart(components.index(c), value);
        }
    }
}

void TestDomItem::emptyTemplateLiteral()
{
    const DeclaratorsOfF declarators(
        rootZelObjectFromFile(baseDir + u"/templateLiterals.zel", importDirs));
    // ``: the list of components is there, and empty.
    const DomItem empty = declarators.initializer(4);
    VVERIFY(empty);
    VCOMPARE(empty.internalKind(), DomType::ScriptTemplateLiteral);
    VVERIFY(empty.field(u"components"));
    VCOMPARE(empty.field(u"components").indexes(), 0);
}

void TestDomItem::multiLineTemplateLiteral()
{
    const DeclaratorsOfF declarators(
        rootZelObjectFromFile(baseDir + u"/templateLiterals.zel", importDirs));
    const DomItem manyLines = declarators.initializer(5);
    VVERIFY(manyLines);
    VCOMPARE(manyLines.internalKind(), DomType::ScriptTemplateLiteral);
    const DomItem components = manyLines.field(u"components");
    VVERIFY(components);
    VCOMPARE(components.indexes(), 1);
    VCOMPARE(components.index(0).value().toString(), VString(u"line 1\nline 2\nline 3"));
    // The literal's end is found: what follows is a statement of its own.
    const DomItem afterManyLines = declarators.statement(6);
    VCOMPARE(afterManyLines.internalKind(), DomType::ScriptVariableDeclaration);
}

void TestDomItem::taggedTemplateLiteral()
{
    const DeclaratorsOfF declarators(
        rootZelObjectFromFile(baseDir + u"/templateLiterals.zel", importDirs));
    // its`a normal string`: the tag is not part of the literal.
    const DomItem taggedTemplate = declarators.initializer(7);
    VVERIFY(taggedTemplate);
    VCOMPARE(taggedTemplate.internalKind(), DomType::ScriptTaggedTemplate);
    const DomItem literal = taggedTemplate.field(u"templateLiteral");
    VVERIFY(literal);
    const DomItem components = literal.field(u"components");
    VVERIFY(components);
    VCOMPARE(components.indexes(), 1);
    VCOMPARE(components.index(0).value().toString(), VString(u"a normal string"));
    const DomItem base = taggedTemplate.field(u"callee");
    VVERIFY(base);
    VCOMPARE(base.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(base.value().toString(), VString(u"its"));
}

} // namespace Dom
} // namespace VZelJS
