// The script elements built for expressions: calls and their arguments,
// object and array literals and patterns, method parameters, operators,
// `new`, member access, `this`, `super` and new.target, and the script
// expressions that own them.

#include "testdomitem.h"

#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldompath.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsscope.h"

namespace VZelJS {
namespace Dom {

namespace {

using MemberAccess = ScriptElements::BinaryExpression::Operator;

// Serves elements that keep their name in an identifier field, which are identifier expressions as
// well as formal parameters.
VString identifierOf(const DomItem &item)
{
    return item.field(u"identifier").value().toString();
}

// The integer a value converts to: literals are stored as doubles.
vint64 integerValueOf(const DomItem &item)
{
    return item.value().toInteger();
}

// Leads to the first statement of the first method named f, so a document used with this path must
// declare such a method with a body.
const char16_t *const firstStatementPath = u".methods[\"f\"][0].body.scriptElement.statements[0]";

} // namespace

// Checks patterns on the left of a declaration against the initializers on the right, and then the
// holes of an array literal. Patterns sit under bindingElement, with properties for objects and
// elements for arrays.
void TestDomItem::deconstruction()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/callExpressions.zel", importDirs);
    const DomItem statements = methodBodyStatements(root, u"deconstruct");

    const DomItem statement = statements.index(0);
    VCOMPARE(statement.internalKind(), DomType::ScriptVariableDeclaration);
    const DomItem declarations = statement.field(u"declarations");
    // The three patterns share one let, so they are three entries of a single statement.
    VCOMPARE(declarations.indexes(), 3);

    // let { a } = { a: 32, b: 42 }, { b, c } = { b: 32, c: 42 }
    const VList<VString> patternNames[] = {VList<VString>{VString(u"a")},
                                           VList<VString>{VString(u"b"), VString(u"c")}};
    // The first initializer has one property more than its pattern takes. Both sides are recorded
    // as written, so their names are compared separately.
    const VString initializerNames[2][2] = {{VString(u"a"), VString(u"b")},
                                            {VString(u"b"), VString(u"c")}};
    for (int k = 0; k < 2; ++k) {
        const DomItem entry = declarations.index(k);
        VVERIFY(entry);
        // An entry has either a name or a pattern. With a pattern the identifier field is absent,
        // which shows as an item of kind Empty.
        VCOMPARE(entry.field(u"identifier").internalKind(), DomType::Empty);
        const DomItem pattern = entry.field(u"bindingElement").field(u"properties");
        const VList<VString> &names = patternNames[k];
        // The count is checked first, so that the loop below neither skips extra names nor reads
        // past the end.
        VCOMPARE(pattern.indexes(), names.size());
        for (vsizetype i = 0; i < names.size(); ++i)
            VCOMPARE(pattern.index(i).field(u"name").value().toString(), names[i]);

        const DomItem initializer = entry.field(u"initializer").field(u"properties");
        VCOMPARE(initializer.indexes(), 2);
        for (int i = 0; i < 2; ++i) {
            // Both initializers hold the same numbers: 32 for i = 0 and 32 + 10 = 42 for i = 1.
            VCOMPARE(integerValueOf(initializer.index(i).field(u"initializer")), 32 + 10 * i);
            VCOMPARE(initializer.index(i).field(u"name").value().toString(),
                     initializerNames[k][i]);
        }
    }

    // [d, e, f] = [111, 222, 333]
    const DomItem arrayEntry = declarations.index(2);
    VCOMPARE(arrayEntry.field(u"identifier").internalKind(), DomType::Empty);
    const DomItem arrayPattern = arrayEntry.field(u"bindingElement").field(u"elements");
    VCOMPARE(arrayPattern.indexes(), 3);
    const VString arrayNames[] = {VString(u"d"), VString(u"e"), VString(u"f")};
    for (int i = 0; i < 3; ++i)
        VCOMPARE(identifierOf(arrayPattern.index(i)), arrayNames[i]);
    // Entries of an array literal keep their value under initializer, while the entries of the
    // pattern above give their identifier directly.
    const DomItem arrayInitializer = arrayEntry.field(u"initializer").field(u"elements");
    VCOMPARE(arrayInitializer.indexes(), 3);
    // The formula gives 111, 222 and 333 for the indexes 0, 1 and 2.
    for (vsizetype i = 0; i < arrayInitializer.indexes(); ++i)
        VCOMPARE(integerValueOf(arrayInitializer.index(i).field(u"initializer")), (i + 1) * 111);

    // [, , , , 5, ,]: four holes, a value and a last hole.
    const DomItem listWithElision = statements.index(1)
                                        .field(u"declarations")
                                        .index(0)
                                        .field(u"initializer")
                                        .field(u"elements");
    // The literal has six commas and each one closes an entry: four holes, then the 5, then the
    // last hole. The final comma therefore does not add a seventh entry.
    VCOMPARE(listWithElision.indexes(), 6);
    for (int i = 0; i < 4; ++i)
        VCOMPARE(listWithElision.index(i).internalKind(), DomType::ScriptElision);
    VCOMPARE(listWithElision.index(4).internalKind(), DomType::ScriptArrayEntry);
    VCOMPARE(listWithElision.index(5).internalKind(), DomType::ScriptElision);
}

// Goes through one document twice: first the calls in its bindings, with arguments from none to
// nested literals, then the parameters and scopes of its methods.
void TestDomItem::callExpressions()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/callExpressions.zel", importDirs);
    VVERIFY(root);

    // f(): a call without arguments still has its (empty) argument list.
    {
        const DomItem p = root.path(u".bindings[\"p\"][0].value.scriptElement");
        VCOMPARE(p.internalKind(), DomType::ScriptCallExpression);
        VCOMPARE(p.field(u"callee").internalKind(), DomType::ScriptIdentifierExpression);
        VCOMPARE(identifierOf(p.field(u"callee")), VString(u"f"));
        const DomItem arguments = p.field(u"arguments");
        // An absent field would be of kind Empty, so this check tells an empty argument list from
        // a missing one.
        VCOMPARE(arguments.internalKind(), DomType::List);
        VCOMPARE(arguments.indexes(), 0);
    }

    // f(1, ..., 20)
    {
        const DomItem p2 = root.path(u".bindings[\"p2\"][0].value.scriptElement");
        VCOMPARE(p2.internalKind(), DomType::ScriptCallExpression);
        VCOMPARE(p2.field(u"callee").internalKind(), DomType::ScriptIdentifierExpression);
        VCOMPARE(identifierOf(p2.field(u"callee")), VString(u"f"));
        const DomItem arguments = p2.field(u"arguments");
        VCOMPARE(arguments.indexes(), 20);
        for (vsizetype i = 0; i < arguments.indexes(); ++i) {
            VCOMPARE(arguments.index(i).internalKind(), DomType::ScriptLiteral);
            // The arguments are the numbers 1 to 20 in order, so index 0 holds 1 and index 19
            // holds 20. Any swapped or dropped argument breaks the match.
            VCOMPARE(integerValueOf(arguments.index(i).field(u"value")), i + 1);
        }
    }

    // evil({ hello: "World", y: "yyy" }, [1, 2, 3], { is: { a: 111, ... } })
    {
        const DomItem p3 = root.path(u".bindings[\"p3\"][0].value.scriptElement");
        VCOMPARE(p3.internalKind(), DomType::ScriptCallExpression);
        VCOMPARE(p3.field(u"callee").internalKind(), DomType::ScriptIdentifierExpression);
        VCOMPARE(identifierOf(p3.field(u"callee")), VString(u"evil"));
        const DomItem arguments = p3.field(u"arguments");
        VCOMPARE(arguments.indexes(), 3);

        // The three arguments differ in kind, and each kind has its own way down: properties with
        // name and initializer for objects, elements with an initializer for arrays.
        const DomItem argument0 = arguments.index(0);
        VCOMPARE(argument0.internalKind(), DomType::ScriptObject);
        const DomItem hello = argument0.field(u"properties").index(0);
        VCOMPARE(hello.internalKind(), DomType::ScriptProperty);
        // The string is read from the initializer item itself, without going through its value
        // field as the numeric arguments of p2 do.
        VCOMPARE(hello.field(u"initializer").value().toString(), VString(u"World"));
        VCOMPARE(hello.field(u"name").value().toString(), VString(u"hello"));
        const DomItem y = argument0.field(u"properties").index(1);
        VCOMPARE(y.internalKind(), DomType::ScriptProperty);
        VCOMPARE(y.field(u"initializer").value().toString(), VString(u"yyy"));
        VCOMPARE(y.field(u"name").value().toString(), VString(u"y"));

        const DomItem argument1 = arguments.index(1);
        VCOMPARE(argument1.internalKind(), DomType::ScriptArray);
        for (int i = 0; i < 3; ++i) {
            const DomItem element = argument1.field(u"elements").index(i);
            VCOMPARE(element.internalKind(), DomType::ScriptArrayEntry);
            VCOMPARE(integerValueOf(element.field(u"initializer")), i + 1);
        }

        const DomItem argument2 = arguments.index(2);
        VCOMPARE(argument2.internalKind(), DomType::ScriptObject);
        const DomItem is = argument2.field(u"properties").index(0);
        VCOMPARE(is.internalKind(), DomType::ScriptProperty);
        VCOMPARE(is.field(u"name").value().toString(), VString(u"is"));
        // The value of is is again an object, so the same two steps, initializer and properties,
        // lead one level deeper.
        const DomItem inner = is.field(u"initializer").field(u"properties");
        const struct
        {
            const char16_t *name;
            vint64 value;
        } innerProperties[] = {{u"a", 111}, {u"lot", 222}, {u"of", 333}, {u"fun", 444}};
        // Covers the four properties with numbers. The fifth holds an array and is checked on its
        // own after the loop.
        for (int i = 0; i < 4; ++i) {
            VCOMPARE(inner.index(i).field(u"name").value().toString(),
                     VString(innerProperties[i].name));
            VCOMPARE(integerValueOf(inner.index(i).field(u"initializer")),
                     innerProperties[i].value);
        }
        VCOMPARE(inner.index(4).field(u"name").value().toString(), VString(u"really"));
        // Five steps lead to the string: the array under initializer, its elements, the first
        // entry, and that entry's own initializer.
        VCOMPARE(inner.index(4)
                     .field(u"initializer")
                     .field(u"elements")
                     .index(0)
                     .field(u"initializer")
                     .value()
                     .toString(),
                 VString(u"!"));
    }

    const DomItem methods = root.field(u"methods");
    const VList<VString> names{VString(u"q"), VString(u"w"), VString(u"e"),
                               VString(u"r"), VString(u"t"), VString(u"y")};
    // A parameter holds a script expression under value, and the formal parameter element is the
    // root of that expression.
    const auto parameterElement = [](const DomItem &method, int i) {
        return method.field(u"parameters").index(i).field(u"value").field(u"scriptElement");
    };
    // Tests for a name that belongs to the scope itself. Each method checked this way has a
    // different name to look for, so the scope of another method would not pass. A missing scope
    // gives false instead of a null access.
    const auto ownsIdentifier = [](const DomItem &method, const char16_t *name) {
        const VDeferredSharedPointer<const VZelJSScope> scope = method.semanticScope();
        return scope && scope->ownJSIdentifier(VString(name)).has_value();
    };

    // Plain parameters, in order.
    {
        // Methods are grouped by name, and a single entry means that f is neither overloaded nor
        // recorded twice.
        VCOMPARE(methods.key(u"f").indexes(), 1);
        const DomItem f = methods.key(u"f").index(0);
        VVERIFY(f.semanticScope());
        VVERIFY(ownsIdentifier(f, u"helloF"));
        // The loop below takes its bound from names, so an extra parameter would go unseen without
        // this check.
        VCOMPARE(f.field(u"parameters").indexes(), names.size());
        for (int i = 0; i < names.size(); ++i)
            VCOMPARE(f.field(u"parameters").index(i).field(u"name").value().toString(), names[i]);
    }

    // Default values on every parameter but e and t.
    {
        VCOMPARE(methods.key(u"fWithDefault").indexes(), 1);
        const DomItem fWithDefault = methods.key(u"fWithDefault").index(0);
        VVERIFY(fWithDefault.semanticScope());
        VVERIFY(ownsIdentifier(fWithDefault, u"helloFWithDefault"));
        VCOMPARE(fWithDefault.field(u"parameters").indexes(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            VCOMPARE(fWithDefault.field(u"parameters").index(i).field(u"name").value().toString(),
                     names[i]);
            // The name is checked twice on purpose: above on the parameter of the method and here
            // on the script element built for it.
            const DomItem element = parameterElement(fWithDefault, i);
            VCOMPARE(element.internalKind(), DomType::ScriptFormalParameter);
            VCOMPARE(identifierOf(element), names[i]);
            // The default of a parameter is its position counted from one: q = 1, w = 2, r = 4 and
            // y = 6. The positions 3 and 5 belong to e and t, which have no default and are
            // skipped.
            if (names[i] == VString(u"e") || names[i] == VString(u"t"))
                continue;
            VCOMPARE(integerValueOf(element.field(u"initializer")), i + 1);
        }
    }

    // Object and array patterns as parameters, one with a default object.
    {
        const DomItem evil = methods.key(u"evil").index(0);
        VVERIFY(evil.semanticScope());
        VVERIFY(ownsIdentifier(evil, u"helloEvil"));
        VCOMPARE(evil.field(u"parameters").indexes(), 3);
        // Each row gives the kind of the pattern, the field that holds its entries and their
        // number. Object patterns use properties and array patterns use elements, so the field has
        // to change together with the kind.
        const struct
        {
            DomType pattern;
            const char16_t *entries;
            vsizetype count;
        } patterns[] = {{DomType::ScriptObject, u"properties", 2},
                        {DomType::ScriptArray, u"elements", 3},
                        {DomType::ScriptObject, u"properties", 3}};
        for (int i = 0; i < 3; ++i) {
            const DomItem element = parameterElement(evil, i);
            VCOMPARE(element.internalKind(), DomType::ScriptFormalParameter);
            const DomItem bindingElement = element.field(u"bindingElement");
            VCOMPARE(bindingElement.internalKind(), patterns[i].pattern);
            VCOMPARE(bindingElement.field(patterns[i].entries).indexes(), patterns[i].count);
        }
        // The third parameter has a pattern and a default value side by side: the pattern under
        // bindingElement, the default under initializer, each with three properties.
        const DomItem defaultObject = parameterElement(evil, 2).field(u"initializer");
        VCOMPARE(defaultObject.internalKind(), DomType::ScriptObject);
        VCOMPARE(defaultObject.field(u"properties").indexes(), 3);
    }

    {
        // The parameter onTheBread is tested in two positions, as the sole parameter and as the
        // last of three, and must be a formal parameter with a plain identifier in both.
        const DomItem marmelade = methods.key(u"marmelade").index(0);
        VVERIFY(marmelade.semanticScope());
        VVERIFY(ownsIdentifier(marmelade, u"helloMarmelade"));
        VCOMPARE(marmelade.field(u"parameters").indexes(), 1);
        VCOMPARE(parameterElement(marmelade, 0).internalKind(), DomType::ScriptFormalParameter);
        VCOMPARE(identifierOf(parameterElement(marmelade, 0)), VString(u"onTheBread"));

        const DomItem marmelade2 = methods.key(u"marmelade2").index(0);
        VVERIFY(marmelade2.semanticScope());
        VVERIFY(ownsIdentifier(marmelade2, u"helloMarmelade2"));
        VCOMPARE(marmelade2.field(u"parameters").indexes(), 3);
        VCOMPARE(parameterElement(marmelade2, 2).internalKind(), DomType::ScriptFormalParameter);
        VCOMPARE(identifierOf(parameterElement(marmelade2, 2)), VString(u"onTheBread"));
    }

    // Type annotations, and the kinds of scope of methods and signals.
    {
        const DomItem withTypes = methods.key(u"withTypes").index(0);
        const VDeferredSharedPointer<const VZelJSScope> withTypesScope = withTypes.semanticScope();
        VVERIFY(withTypesScope);
        VCOMPARE(withTypesScope->scopeType(), VZelJSScope::JSFunctionScope);
        VCOMPARE(withTypes.field(u"parameters").indexes(), 2);
        // The type of a parameter is an element with its own typeName, hence the two steps. A type
        // such as MyType is read in the same way as int.
        const auto typeNameOf = [&](int i) {
            return parameterElement(withTypes, i)
                .field(u"type")
                .field(u"typeName")
                .value()
                .toString();
        };
        VCOMPARE(typeNameOf(0), VString(u"int"));
        VCOMPARE(typeNameOf(1), VString(u"MyType"));

        // A function called empty must have a function scope like any other.
        const VDeferredSharedPointer<const VZelJSScope> emptyScope =
            methods.key(u"empty").index(0).semanticScope();
        VVERIFY(emptyScope);
        VCOMPARE(emptyScope->scopeType(), VZelJSScope::JSFunctionScope);

        // A signal has parameters but no function scope. It gets a scope of the document's own
        // kind, which sets it apart from the methods above.
        const VDeferredSharedPointer<const VZelJSScope> signalScope =
            methods.key(u"mySignal").index(0).semanticScope();
        VVERIFY(signalScope);
        VCOMPARE(signalScope->scopeType(), VZelJSScope::ZELScope);
    }
}

// The comma operator groups to the left, like member access, so the first operand is the deepest
// one.
void TestDomItem::commaExpression()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/commaExpression.zel", importDirs);
    // a, b, c is (a, b), c.
    const DomItem expression = root.path(firstStatementPath);
    // An expression used as a statement has no wrapping element: statements[0] is the binary
    // expression itself.
    VCOMPARE(expression.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(identifierOf(expression.field(u"right")), VString(u"c"));
    VCOMPARE(identifierOf(expression.field(u"left").field(u"right")), VString(u"b"));
    VCOMPARE(identifierOf(expression.field(u"left").field(u"left")), VString(u"a"));
}

// The three operands have three different names, so a swap of consequence and alternative would be
// noticed.
void TestDomItem::conditionalExpression()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/conditionalExpression.zel", importDirs);
    const DomItem expression = root.path(firstStatementPath);
    VCOMPARE(expression.internalKind(), DomType::ScriptConditionalExpression);
    VCOMPARE(identifierOf(expression.field(u"condition")), VString(u"a"));
    VCOMPARE(identifierOf(expression.field(u"consequence")), VString(u"b"));
    VCOMPARE(identifierOf(expression.field(u"alternative")), VString(u"c"));
}

// Each row names a document with one operator and the kind expected for it. Prefix operators give
// a unary expression, while the two postfix forms have a kind of their own.
void TestDomItem::unaryExpression_data()
{
    VTest::addColumn<VString>("fileName");
    VTest::addColumn<DomType>("type");
    const VString folder = baseDir + u"/unaryExpressions/";
    const struct
    {
        const char *row;
        const char16_t *file;
        DomType type;
    } rows[] = {
        {"minus", u"unaryMinus.zel", DomType::ScriptUnaryExpression},
        {"plus", u"unaryPlus.zel", DomType::ScriptUnaryExpression},
        {"tilde", u"tilde.zel", DomType::ScriptUnaryExpression},
        {"not", u"not.zel", DomType::ScriptUnaryExpression},
        {"typeof", u"typeof.zel", DomType::ScriptUnaryExpression},
        {"delete", u"delete.zel", DomType::ScriptUnaryExpression},
        {"void", u"void.zel", DomType::ScriptUnaryExpression},
        {"increment", u"increment.zel", DomType::ScriptUnaryExpression},
        {"decrement", u"decrement.zel", DomType::ScriptUnaryExpression},
        {"postIncrement", u"postIncrement.zel", DomType::ScriptPostExpression},
        {"postDecrement", u"postDecrement.zel", DomType::ScriptPostExpression},
    };
    // The folder is put in front here, so the table holds bare file names and the test function
    // can load fileName as it is.
    for (const auto &row : rows)
        VTest::newRow(row.row) << VString(folder + row.file) << row.type;
}

// The operand is found under expression for both kinds, and each document must apply its operator
// to an identifier a.
void TestDomItem::unaryExpression()
{
    VFETCH(VString, fileName);
    VFETCH(DomType, type);
    const DomItem root = rootZelObjectFromFile(fileName, importDirs);
    const DomItem expression = root.path(firstStatementPath);
    VCOMPARE(expression.internalKind(), type);
    VCOMPARE(identifierOf(expression.field(u"expression")), VString(u"a"));
}

// Covers new without parentheses, which has a different kind and different fields from new with an
// argument list.
void TestDomItem::newExpression()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/newExpressions.zel", importDirs);
    // new 4: no argument list, the operand under expression.
    const DomItem expression =
        methodBodyStatements(rootObjectOfFile(root.fileObject(GoTo::Strict)), u"f")
            .index(0)
            .field(u"expression");
    VVERIFY(expression);
    VCOMPARE(expression.internalKind(), DomType::ScriptNewExpression);
    // The name expression occurs twice on this route: first as a field of the statement that holds
    // the new, then as the operand of the new itself.
    const DomItem operand = expression.field(u"expression");
    VVERIFY(operand);
    VCOMPARE(integerValueOf(operand), 4);
}

// With an argument list the class is under base and the arguments are a list, whereas
// newExpression has just an operand.
void TestDomItem::newMemberExpression()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/newExpressions.zel", importDirs);
    // new Base("argument")
    const DomItem expression =
        methodBodyStatements(rootObjectOfFile(root.fileObject(GoTo::Strict)), u"g")
            .index(0)
            .field(u"expression");
    VVERIFY(expression);
    VCOMPARE(expression.internalKind(), DomType::ScriptNewMemberExpression);
    const DomItem base = expression.field(u"base");
    VVERIFY(base);
    // The base gives its name directly through value(), so no step to identifier is needed here.
    VCOMPARE(base.value().toString(), VString(u"Base"));
    const DomItem arguments = expression.field(u"arguments");
    VCOMPARE(arguments.indexes(), 1);
    VCOMPARE(arguments.index(0).value().toString(), VString(u"argument"));
}

// Checks a chain of field accesses from its last name to its first, because the last access is the
// outermost node. For {property2, p} it compares p, steps to the left, compares property2 and
// stops, so the operand property1 remains for the caller. An empty list checks nothing.
void TestDomItem::fieldMemberExpressionHelper(const DomItem &actual, const VList<VString> &expected)
{
    DomItem current = actual;
    // The loop ends when i drops below zero, so the index must have a signed type.
    for (vsizetype i = expected.size() - 1; i >= 0; --i) {
        const VString *currentString = &expected[i];
        VCOMPARE(current.internalKind(), DomType::ScriptBinaryExpression);
        // The operation tells a dot from brackets, since both kinds of access are binary
        // expressions.
        VCOMPARE(current.field(u"operation").value().toInteger(),
                 vint64(MemberAccess::FieldAccess));
        VCOMPARE(current.field(u"right").internalKind(), DomType::ScriptIdentifierExpression);
        VCOMPARE(current.field(u"right").field(u"identifier").value().toString(), *currentString);
        // The step is taken after the comparison, so current always holds the part of the chain
        // that belongs to the names still to be checked.
        current = current.field(u"left");
    }
}

// Covers a bare name, a qualified one, the three bracket forms and longer chains. Each chain is
// checked by the helper for the names after a dot and here for the leftmost operand.
void TestDomItem::fieldMemberExpression()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/fieldMemberExpression.zel", importDirs);
    VVERIFY(root);
    // Takes the steps that the textual paths in this test spell out, for binding names that come
    // from a table.
    const auto bindingValue = [&root](const char16_t *name) {
        return root.field(u"bindings").key(name).index(0).field(u"value").field(u"scriptElement");
    };

    const DomItem p1 = root.path(u".bindings[\"p1\"][0].value.scriptElement");
    VCOMPARE(p1.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(p1), VString(u"p"));

    // root.p: the leftmost operand is left to the caller of the chain check.
    const DomItem p1Qualified = root.path(u".bindings[\"p1Qualified\"][0].value.scriptElement");
    fieldMemberExpressionHelper(p1Qualified, VList<VString>{VString(u"p")});
    // The chain has one name, so a single step to the left reaches the operand that the helper did
    // not check.
    VCOMPARE(p1Qualified.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(p1Qualified.field(u"left")), VString(u"root"));

    // root["p"], root[42] and root[p] are all index accesses; only the kind
    // of what stands in the brackets differs.
    const struct
    {
        const char16_t *binding;
        DomType rightKind;
        VString rightText;
        vint64 rightInteger;
    } bracketed[] = {
        {u"p1Bracket", DomType::ScriptLiteral, VString(u"p"), 0},
        {u"p1Index", DomType::ScriptLiteral, VString(), 42},
        {u"p1Key", DomType::ScriptIdentifierExpression, VString(u"p"), 0},
    };
    for (const auto &row : bracketed) {
        const DomItem access = bindingValue(row.binding);
        VCOMPARE(access.internalKind(), DomType::ScriptBinaryExpression);
        // The operation must be an index access even for root["p"], although it names the same
        // property as root.p.
        VCOMPARE(access.field(u"operation").value().toInteger(), vint64(MemberAccess::IndexAccess));
        VCOMPARE(access.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
        VCOMPARE(identifierOf(access.field(u"left")), VString(u"root"));
        const DomItem right = access.field(u"right");
        VCOMPARE(right.internalKind(), row.rightKind);
        // An identifier keeps its text under identifier and a literal keeps its content under
        // value. The kind therefore has to be settled before the text is read.
        if (row.rightKind == DomType::ScriptIdentifierExpression)
            VCOMPARE(identifierOf(right), row.rightText);
        else if (row.rightText.isEmpty())
            VCOMPARE(right.field(u"value").value().toInteger(), row.rightInteger);
        else
            VCOMPARE(right.field(u"value").value().toString(), row.rightText);
    }

    // property1.property2.p nests to the left.
    const DomItem p3 = root.path(u".bindings[\"p3\"][0].value.scriptElement");
    fieldMemberExpressionHelper(p3, VList<VString>{VString(u"property2"), VString(u"p")});
    // Two names were checked, so two steps to the left lead past them to property1.
    const DomItem p3Left = p3.field(u"left").field(u"left");
    VCOMPARE(p3Left.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(p3Left), VString(u"property1"));

    const DomItem p3Qualified = root.path(u".bindings[\"p3Qualified\"][0].value.scriptElement");
    fieldMemberExpressionHelper(
        p3Qualified, VList<VString>{VString(u"property1"), VString(u"property2"), VString(u"p")});
    // Qualifying the chain with root adds an access at the deep end, which takes a third step to
    // the left.
    const DomItem p3QualifiedLeft = p3Qualified.field(u"left").field(u"left").field(u"left");
    VCOMPARE(p3QualifiedLeft.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(identifierOf(p3QualifiedLeft), VString(u"root"));
}

// Checks this as a value of its own and as the start of a member access; both must give the same
// kind of element.
void TestDomItem::thisExpression()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/thisExpressions.zel", importDirs);
    const DomItem statements =
        methodBodyStatements(rootObjectOfFile(root.fileObject(GoTo::Strict)), u"f");

    // let self = this
    const DomItem thisLiteral =
        statements.index(0).field(u"declarations").index(0).field(u"initializer");
    VVERIFY(thisLiteral);
    VCOMPARE(thisLiteral.internalKind(), DomType::ScriptThisExpression);

    // this.x = 42
    const DomItem thisAccess = statements.index(1).field(u"left").field(u"left");
    // The statement is the assignment. Its left operand is the access this.x, and the left operand
    // of that is this.
    VVERIFY(thisAccess);
    VCOMPARE(thisAccess.internalKind(), DomType::ScriptThisExpression);
}

// Checks super as the function that is called and as the object whose method is called.
void TestDomItem::superLiteral()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/superLiteral.zel", importDirs);
    const DomItem statements =
        methodBodyStatements(rootObjectOfFile(root.fileObject(GoTo::Strict)), u"f");

    // super()
    const DomItem superCall = statements.index(0).field(u"callee");
    // In super() the callee is super itself, with no access in between.
    VVERIFY(superCall);
    VCOMPARE(superCall.internalKind(), DomType::ScriptSuperLiteral);

    // let inherited = super.inheritedMethod()
    const DomItem superAccess = statements.index(1)
                                    .field(u"declarations")
                                    .index(0)
                                    .field(u"initializer")
                                    .field(u"callee")
                                    .field(u"left");
    // Here the callee is the access super.inheritedMethod, so one more step to the left is needed
    // than for super().
    VVERIFY(superAccess);
    VCOMPARE(superAccess.internalKind(), DomType::ScriptSuperLiteral);
}

// The pair new.target has no kind of its own in the DOM and is represented like a member access.
void TestDomItem::metaProperty()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/metaProperty.zel", importDirs);
    // if (new.target)
    const DomItem newTarget =
        methodBodyStatements(rootObjectOfFile(root.fileObject(GoTo::Strict)), u"f")
            .index(0)
            .field(u"condition");
    VVERIFY(newTarget);
    // The condition is the binary expression itself, without a wrapper for the parentheses of the
    // if.
    VCOMPARE(newTarget.internalKind(), DomType::ScriptBinaryExpression);
}

// Builds a script expression straight from a string, with no document or environment around it.
void TestDomItem::scriptExpression()
{
    // An export parses only as module code.
    ScriptExpression esmExport(VString(u"export function a(){}"),
                               ScriptExpression::ExpressionType::ESMCode, 0, VString(), VString());
    // Parse errors are kept in the expression itself and not raised, so an empty list shows that
    // the text was accepted.
    VVERIFY(esmExport.localErrors().empty());
}

// Checks that script elements know their place once the document is loaded. Each element is tested
// for its kind, most also for the path from their owner, and then for the canonical path from the
// top.
void TestDomItem::finalizeScriptExpressions()
{
    const DomItem root =
        rootZelObjectFromFile(baseDir + u"/finalizeScriptExpressions.zel", importDirs);
    VVERIFY(root);
    // A script expression owns its elements, so the root element is one step away from its owner,
    // no matter how deep the expression itself lies in the file.
    const Path scriptElementPath = Path().withField(u"scriptElement");

    // The element's canonical path is the one its node in the location tree
    // records. A failure ends only this check.
    const auto checkCanonicalPath = [](const DomItem &item) {
        const Path canonical = item.canonicalPath();
        // Without this check two empty paths would compare as equal and the test would pass for an
        // element that has no place at all.
        VVERIFY(canonical.length() > 0);
        const FileLocations::Tree tree = FileLocations::treeOf(item);
        // An element needs a node in the location tree, and the node must exist before its path
        // can be read.
        VVERIFY(tree);
        VCOMPARE(canonical.toString(), FileLocations::canonicalPathForTesting(tree));
    };

    // A binding of a property and one given where the property is declared.
    for (const char16_t *name : {u"binding", u"bindingInPropertyDefinition"}) {
        const DomItem binding = root.field(u"bindings").key(name);
        // A binding given with the declaration must be entered once, not a second time through the
        // property definition.
        VCOMPARE(binding.indexes(), 1);
        const DomItem value = binding.index(0).field(u"value");
        VCOMPARE(value.internalKind(), DomType::ScriptExpression);
        const DomItem scriptElement = value.field(u"scriptElement");
        VCOMPARE(scriptElement.internalKind(), DomType::ScriptLiteral);
        VCOMPARE(scriptElement.pathFromOwner(), scriptElementPath);
        checkCanonicalPath(scriptElement);
    }

    const DomItem return42 = root.field(u"methods").key(u"return42");
    VCOMPARE(return42.indexes(), 1);

    // The return type is held like an expression, with its own scriptElement, although its root is
    // a type and not a value.
    const DomItem typeAnnotation = return42.index(0).field(u"returnType").field(u"scriptElement");
    VCOMPARE(typeAnnotation.internalKind(), DomType::ScriptType);
    checkCanonicalPath(typeAnnotation);

    // The default values are script expressions of their own, apart from the
    // parameters' elements.
    const DomItem parameters = return42.index(0).field(u"parameters");
    VCOMPARE(parameters.indexes(), 3);
    // Each parameter has two separate expressions: defaultValue for the default alone, and value
    // for the parameter as a whole, whose root is the formal parameter.
    for (int i = 0; i < 3; ++i) {
        VCOMPARE(parameters.index(i).field(u"defaultValue").internalKind(),
                 DomType::ScriptExpression);
        const DomItem scriptElement = parameters.index(i).field(u"value").field(u"scriptElement");
        VCOMPARE(scriptElement.internalKind(), DomType::ScriptFormalParameter);
        VCOMPARE(scriptElement.pathFromOwner(), scriptElementPath);
        checkCanonicalPath(scriptElement);
    }

    // A body with and without a return type and parameters around it.
    for (const char16_t *name : {u"full", u"return42"}) {
        const DomItem body = root.field(u"methods").key(name).index(0).field(u"body");
        VCOMPARE(body.internalKind(), DomType::ScriptExpression);
        const DomItem scriptElement = body.field(u"scriptElement");
        VCOMPARE(scriptElement.internalKind(), DomType::ScriptBlockStatement);
        VCOMPARE(scriptElement.pathFromOwner(), scriptElementPath);
        checkCanonicalPath(scriptElement);
    }

    // The identifiers of a binding's name are owned by the file.
    const DomItem arrayBinding = root.field(u"bindings").key(u"arrayBinding");
    VCOMPARE(arrayBinding.indexes(), 1);
    const DomItem arrayValue = arrayBinding.index(0).field(u"value");
    VCOMPARE(arrayValue.internalKind(), DomType::ScriptExpression);
    const DomItem array = arrayValue.field(u"scriptElement");
    VCOMPARE(array.internalKind(), DomType::ScriptArray);
    // The array is the root of its expression, so its path has one step. The identifiers of the
    // same binding, checked next, have a long path because their owner is a different item.
    VCOMPARE(array.pathFromOwner(), scriptElementPath);
    checkCanonicalPath(array);
    const DomItem arrayBindingIdentifiers = arrayBinding.index(0).field(u"bindingIdentifiers");
    // The path from the owner starts at components, which is where a path inside the file begins.
    // It would be a single step if the identifiers belonged to a script expression.
    VCOMPARE(arrayBindingIdentifiers.pathFromOwner(),
             Path::fromString(VStringView(u".components[\"\"][0].objects[0].bindings["
                                          u"\"arrayBinding\"][0].bindingIdentifiers"),
                              nullptr));
    checkCanonicalPath(arrayBindingIdentifiers);

    // A binding whose value is an object still has its name identifiers.
    const DomItem objectBinding = root.field(u"bindings").key(u"objectBinding");
    VCOMPARE(objectBinding.indexes(), 1);
    // The value is an object and has no script element to check, so just the identifiers of the
    // name are left to follow.
    VCOMPARE(objectBinding.index(0).field(u"value").internalKind(), DomType::ZelObject);
    const DomItem objectBindingIdentifiers = objectBinding.index(0).field(u"bindingIdentifiers");
    VCOMPARE(objectBindingIdentifiers.pathFromOwner(),
             Path::fromString(VStringView(u".components[\"\"][0].objects[0].bindings["
                                          u"\"objectBinding\"][0].bindingIdentifiers"),
                              nullptr));
    checkCanonicalPath(objectBindingIdentifiers);
}

} // namespace Dom
} // namespace VZelJS
