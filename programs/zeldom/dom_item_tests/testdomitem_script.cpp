// The script elements built for the statements of method bodies: if, return,
// for, try, continue and break statements, empty blocks and variable
// declarations, with the semantic scopes the scope-aware builder attaches.

#include "testdomitem.h"

#include "zeldom/vzeldomscriptelements.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/test/vtest.h"
#include "vyr/zelcompiler/vzeljsscope.h"

namespace VZelJS {
namespace Dom {

namespace {

// The name an identifier element holds.
VString nameOf(const DomItem &item)
{
    // Serves identifier expressions and declaration entries alike, as both keep their name in the
    // identifier field.
    return item.field(u"identifier").value().toString();
}

// The value of a number literal.
double numberOf(const DomItem &item)
{
    // A value that is not a number reads as 0, so forStatements() checks the kind of the literal
    // before it compares with 0.
    return item.field(u"value").value().toDouble();
}

// Tells only that a scope is attached, not which names it holds; owns() and sees() further down
// look at the names.
bool hasScope(const DomItem &item)
{
    return !item.semanticScope().isNull();
}

} // namespace

// The method under test holds one declaration and four if statements, which go through the mixes
// of braced, unbraced and missing branches. A braced branch must be a block with a scope, an
// unbraced one the bare expression.
void TestDomItem::ifStatements()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/ifStatements.zel", importDirs);
    // The index after the method name picks the first method of that name; its body then leads to
    // the script element, here the outer block.
    const DomItem block = root.path(u".methods[\"conditional\"][0].body.scriptElement");
    const DomItem statements = block.field(u"statements");

    VVERIFY(hasScope(block));
    // The checks below use the fixed indexes 0 to 4, so the count is settled first.
    VCOMPARE(statements.indexes(), 5);
    VCOMPARE(statements.index(0).internalKind(), DomType::ScriptVariableDeclaration);

    // if (i) i = 42: the unbraced branch is the expression itself.
    const DomItem condition1 = statements.index(1).field(u"condition");
    VCOMPARE(condition1.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(condition1), VString(u"i"));
    const DomItem consequence1 = statements.index(1).field(u"consequence");
    // Without braces there is no block, hence no scope to attach to the branch.
    VVERIFY(!hasScope(consequence1));
    VCOMPARE(consequence1.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(nameOf(consequence1.field(u"left")), VString(u"i"));
    VCOMPARE(numberOf(consequence1.field(u"right")), 42);
    // A missing else is not an error: the field simply reads as an empty item.
    VCOMPARE(statements.index(1).field(u"alternative").internalKind(), DomType::Empty);

    // Unbraced branches on both sides.
    const DomItem condition2 = statements.index(2).field(u"condition");
    VCOMPARE(condition2.internalKind(), DomType::ScriptBinaryExpression);
    // The condition is identified by its right operand; 55 sets it apart from the 42 and 746 of
    // the later ones.
    VCOMPARE(numberOf(condition2.field(u"right")), 55);
    const DomItem consequence2 = statements.index(2).field(u"consequence");
    VVERIFY(!hasScope(consequence2));
    VCOMPARE(consequence2.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(nameOf(consequence2.field(u"left")), VString(u"i"));
    VCOMPARE(numberOf(consequence2.field(u"right")), 32);
    const DomItem alternative2 = statements.index(2).field(u"alternative");
    VCOMPARE(alternative2.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(nameOf(alternative2.field(u"left")), VString(u"i"));
    // The assigned value is an expression in turn, so the right side of the assignment nests a
    // second binary expression.
    VCOMPARE(alternative2.field(u"right").internalKind(), DomType::ScriptBinaryExpression);

    // A braced branch is a block with a scope of its own.
    const DomItem condition3 = statements.index(3).field(u"condition");
    VCOMPARE(condition3.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(numberOf(condition3.field(u"right")), 42);
    const DomItem consequence3 = statements.index(3).field(u"consequence");
    VVERIFY(hasScope(consequence3));
    VCOMPARE(consequence3.internalKind(), DomType::ScriptBlockStatement);
    VCOMPARE(consequence3.field(u"statements").indexes(), 1);
    // An assignment is stored directly as a statement, without a wrapper, so its left and right
    // sides are read straight from the list entry.
    VCOMPARE(nameOf(consequence3.field(u"statements").index(0).field(u"left")), VString(u"i"));
    VCOMPARE(numberOf(consequence3.field(u"statements").index(0).field(u"right")), 111);
    VCOMPARE(statements.index(3).field(u"alternative").internalKind(), DomType::Empty);

    // The last if has braces on both sides, and the values 123 and 456 show that the two blocks
    // were not swapped.
    const DomItem condition4 = statements.index(4).field(u"condition");
    VCOMPARE(condition4.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(numberOf(condition4.field(u"right")), 746);
    const DomItem consequence4 = statements.index(4).field(u"consequence");
    VCOMPARE(consequence4.internalKind(), DomType::ScriptBlockStatement);
    VCOMPARE(consequence4.field(u"statements").indexes(), 1);
    VCOMPARE(nameOf(consequence4.field(u"statements").index(0).field(u"left")), VString(u"i"));
    VCOMPARE(numberOf(consequence4.field(u"statements").index(0).field(u"right")), 123);
    const DomItem alternative4 = statements.index(4).field(u"alternative");
    // The else block gets a scope just as the other braced branches do.
    VVERIFY(hasScope(alternative4));
    VCOMPARE(alternative4.internalKind(), DomType::ScriptBlockStatement);
    VCOMPARE(alternative4.field(u"statements").indexes(), 1);
    VCOMPARE(nameOf(alternative4.field(u"statements").index(0).field(u"left")), VString(u"i"));
    VCOMPARE(numberOf(alternative4.field(u"statements").index(0).field(u"right")), 456);
}

// The body is a single if statement with an unbraced return on each side, one returning a literal
// and the other a sum.
void TestDomItem::returnStatement()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/returnStatements.zel", importDirs);
    const DomItem block = root.path(u".methods[\"returningFunction\"][0].body.scriptElement");
    VCOMPARE(block.internalKind(), DomType::ScriptBlockStatement);
    // With exactly one statement in the block, index 0 below must be the if statement.
    VCOMPARE(block.field(u"statements").indexes(), 1);

    const DomItem ifStatement = block.field(u"statements").index(0);
    const DomItem consequence = ifStatement.field(u"consequence");
    // An unbraced return is the branch itself; no block stands between the if statement and it.
    VCOMPARE(consequence.internalKind(), DomType::ScriptReturnStatement);
    VCOMPARE(consequence.field(u"expression").internalKind(), DomType::ScriptLiteral);
    VCOMPARE(numberOf(consequence.field(u"expression")), 123);

    const DomItem alternative = ifStatement.field(u"alternative");
    VCOMPARE(alternative.internalKind(), DomType::ScriptReturnStatement);
    const DomItem sum = alternative.field(u"expression");
    VCOMPARE(sum.internalKind(), DomType::ScriptBinaryExpression);
    // The sum is kept as an expression and not folded to 3, so both operands can be read.
    VCOMPARE(numberOf(sum.field(u"left")), 1);
    VCOMPARE(numberOf(sum.field(u"right")), 2);
}

// Two loops are checked, one nested in the other: the outer one has every part of its header
// filled, the inner one has none.
void TestDomItem::forStatements()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/forStatements.zel", importDirs);
    const DomItem block = root.path(u".methods[\"f\"][0].body.scriptElement");
    // The loop is the second statement of the method, after the one at index 0.
    const DomItem forStatement = block.field(u"statements").index(1);

    // The for statement's declaration holds the list of its entries.
    const DomItem declarationList = forStatement.field(u"declarations").field(u"declarations");
    VCOMPARE(declarationList.internalKind(), DomType::List);
    // One entry for one declared variable; a header declaring two would give two entries in this
    // list.
    VCOMPARE(declarationList.indexes(), 1);
    const DomItem declaration = declarationList.index(0);
    VCOMPARE(declaration.internalKind(), DomType::ScriptVariableDeclarationEntry);
    VCOMPARE(declaration.field(u"initializer").internalKind(), DomType::ScriptLiteral);
    VCOMPARE(nameOf(declaration), VString(u"i"));
    VCOMPARE(numberOf(declaration.field(u"initializer")), 0);

    // The condition is compared through its two operands, the identifier i and the literal 100.
    const DomItem condition = forStatement.field(u"condition");
    VCOMPARE(condition.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(condition.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(condition.field(u"left")), VString(u"i"));
    VCOMPARE(condition.field(u"right").internalKind(), DomType::ScriptLiteral);
    VCOMPARE(numberOf(condition.field(u"right")), 100);

    // i = i + 1
    const DomItem expression = forStatement.field(u"expression");
    VCOMPARE(expression.internalKind(), DomType::ScriptBinaryExpression);
    const DomItem left = expression.field(u"left");
    VCOMPARE(left.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(left), VString(u"i"));
    // The assignment nests to the right: the outer expression has i on its left and the whole of i
    // + 1 on its right, which is taken apart next.
    const DomItem right = expression.field(u"right");
    VCOMPARE(right.internalKind(), DomType::ScriptBinaryExpression);
    const DomItem left2 = right.field(u"left");
    VCOMPARE(left2.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(left2), VString(u"i"));
    const DomItem right2 = right.field(u"right");
    VCOMPARE(right2.internalKind(), DomType::ScriptLiteral);
    VCOMPARE(numberOf(right2), 1);

    const DomItem body = forStatement.field(u"body");
    VCOMPARE(body.internalKind(), DomType::ScriptBlockStatement);
    // The braces of the body give it its own scope, as with the braced branches in ifStatements().
    VVERIFY(hasScope(body));
    const DomItem statementList = body.field(u"statements");
    // The two statements are the assignment to sum and the inner loop.
    VCOMPARE(statementList.indexes(), 2);

    // sum = sum + 1
    const DomItem binaryExpression = statementList.index(0);
    VCOMPARE(binaryExpression.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(binaryExpression.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(binaryExpression.field(u"left")), VString(u"sum"));
    // The same right-nested shape as in the header: sum on the outer left, then sum and 1 inside.
    const DomItem sum = binaryExpression.field(u"right");
    VCOMPARE(sum.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(sum.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(sum.field(u"left")), VString(u"sum"));
    VCOMPARE(sum.field(u"right").internalKind(), DomType::ScriptLiteral);
    VCOMPARE(numberOf(sum.field(u"right")), 1);

    // for (;;) i = 42: nothing in the header but the body.
    const DomItem innerForLoop = statementList.index(1);
    VCOMPARE(innerForLoop.internalKind(), DomType::ScriptForStatement);
    // Absent header parts are checked in two ways: the declarations have no entries, and the other
    // fields give items that test false.
    VCOMPARE(innerForLoop.field(u"declarations").indexes(), 0);
    VVERIFY(!innerForLoop.field(u"initializer"));
    VVERIFY(!innerForLoop.field(u"condition"));
    VVERIFY(!innerForLoop.field(u"expression"));
    VVERIFY(innerForLoop.field(u"body"));
    const DomItem innerBody = innerForLoop.field(u"body");
    // The unbraced body is the assignment itself, so there is no statement list to step into.
    VCOMPARE(innerBody.internalKind(), DomType::ScriptBinaryExpression);
    VCOMPARE(innerBody.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(innerBody.field(u"left")), VString(u"i"));
    VCOMPARE(innerBody.field(u"right").internalKind(), DomType::ScriptLiteral);
    VCOMPARE(numberOf(innerBody.field(u"right")), 42);
}

// Empty blocks must differ from missing ones: their statement list exists and holds nothing.
void TestDomItem::nullStatements()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/nullStatements.zel", importDirs);
    // The same route as the path strings of the other tests, written out as single steps.
    const DomItem block =
        root.field(u"methods").key(u"testForNull").index(0).field(u"body").field(u"scriptElement");
    VVERIFY(block);
    const DomItem statements = block.field(u"statements");
    VCOMPARE(statements.internalKind(), DomType::List);

    // for (;;) {}: an empty block still has its statement list.
    const DomItem emptyForBody = statements.index(0).field(u"body").field(u"statements");
    // The kind check shows that the list is there; the size check alone speaks only of its
    // entries.
    VVERIFY(emptyForBody.internalKind() != DomType::Empty);
    VCOMPARE(emptyForBody.size(), 0);

    // for (;;) x: the unbraced body is the identifier itself.
    const DomItem secondFor = statements.index(1).field(u"body");
    VVERIFY(secondFor.internalKind() == DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(secondFor), VString(u"x"));

    // {}
    const DomItem emptyBlock = statements.index(3).field(u"statements");
    VVERIFY(emptyBlock.internalKind() != DomType::Empty);
    VCOMPARE(emptyBlock.size(), 0);
}

// Three try statements cover the allowed forms: the first has both catch and finally, the second
// only catch, the third only finally.
void TestDomItem::tryStatements()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/tryStatements.zel", importDirs);
    VVERIFY(root);
    const DomItem statements =
        root.path(VStringView(u".methods[\"f\"][0].body.scriptElement.statements"));
    // The loops below run over exactly these three statements, and the position decides which
    // clauses are expected.
    VCOMPARE(statements.indexes(), 3);

    // Each block starts with a marker identifier such as insideTry or insideCatch, so a block
    // stored under the wrong field is caught by its name.
    const auto firstName = [](const DomItem &block) {
        return block.field(u"statements").index(0).field(u"identifier").value().toString();
    };

    for (int i = 0; i < 3; ++i) {
        const DomItem statement = statements.index(i).field(u"block");
        VVERIFY(statement);
        // The try block is the one part that all three statements have in common, so this loop
        // makes no exceptions.
        VCOMPARE(statement.internalKind(), DomType::ScriptBlockStatement);
        VCOMPARE(firstName(statement), VString(u"insideTry"));
    }

    // The third try has no catch clause, so neither a block nor a parameter.
    for (int i = 0; i < 3; ++i) {
        const DomItem statement = statements.index(i).field(u"catchBlock");
        if (i == 2) {
            // Only index 2 comes here, and it is the last one, so leaving the loop skips no other
            // statement.
            VVERIFY(!statement);
            VVERIFY(!statements.index(i).field(u"catchParameter"));
            break;
        }
        VVERIFY(statement);
        VCOMPARE(statement.internalKind(), DomType::ScriptBlockStatement);
        VCOMPARE(firstName(statement), VString(u"insideCatch"));
        // The parameter is a field of the try statement, not of its catch block.
        const DomItem expression = statements.index(i).field(u"catchParameter");
        VVERIFY(expression);
        VCOMPARE(expression.field(u"identifier").value().toString(), VString(u"catchExpression"));
    }

    // The second try has no finally clause.
    for (int i = 0; i < 3; ++i) {
        const DomItem statement = statements.index(i).field(u"finallyBlock");
        if (i == 1) {
            VVERIFY(!statement);
            // The loop must go on here, because the third statement still has a finally block to
            // check.
            continue;
        }
        VVERIFY(statement);
        VCOMPARE(statement.internalKind(), DomType::ScriptBlockStatement);
        VCOMPARE(firstName(statement), VString(u"insideFinally"));
    }
}

namespace {

// The first two statements of method f: jumps of that kind, the first to the
// label helloWorld, the second without one.
void checkJumps(const DomItem &root, DomType kind)
{
    // Method f and the label name are fixed here, so each document given to this function has to
    // provide both, with the labelled jump first.
    const DomItem statements = root.path(u".methods[\"f\"][0].body.scriptElement.statements");
    VCOMPARE(statements.index(0).internalKind(), kind);
    // The default text makes a missing label fail with UNEXISTING in the message instead of an
    // empty string.
    VCOMPARE(statements.index(0).field(u"label").value().toString(VString(u"UNEXISTING")),
             VString(u"helloWorld"));
    VCOMPARE(statements.index(1).internalKind(), kind);
    // Without a label the field is absent, not an empty string.
    VCOMPARE(statements.index(1).field(u"label").internalKind(), DomType::Empty);
}

} // namespace

// continue and break with a label and without one.
void TestDomItem::continueStatement()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/continueStatement.zel", importDirs);
    checkJumps(root, DomType::ScriptContinueStatement);
}

// Shares checkJumps() with continueStatement() and differs only in the document and the expected
// kind.
void TestDomItem::breakStatement()
{
    const DomItem root = rootZelObjectFromFile(baseDir + u"/breakStatement.zel", importDirs);
    checkJumps(root, DomType::ScriptBreakStatement);
}

// A method without statements must still get a block as its body, so that code walking the tree
// finds a statement list of length zero.
void TestDomItem::emptyMethodBody()
{
    const DomItem file = parse(baseDir + u"/emptyMethodBody.zel", importDirs);
    // Here the file item comes from parse(), so the root object has to be fetched before the path
    // can be followed.
    const DomItem block =
        file.rootZelObject(GoTo::MostLikely).path(u".methods[\"f\"][0].body.scriptElement");
    VCOMPARE(block.internalKind(), DomType::ScriptBlockStatement);
    VCOMPARE(block.field(u"statements").indexes(), 0);
}

// Two methods are read: count checks the number and order of declarators, f checks the scope of
// the names and the kinds of initializers.
void TestDomItem::variableDeclarations()
{
    const DomItem rootZelObject =
        rootZelObjectFromFile(baseDir + u"/variableDeclarations.zel", importDirs);
    const DomItem scriptElement = rootZelObject.path(u".methods[\"f\"][0].body.scriptElement");

    // Six declarators of one declaration, in source order.
    {
        // The position of a name gives its expected value: "one" at index 0 is initialized with 1,
        // "six" at index 5 with 6.
        const VStringList data(VList<VString>{VString(u"one"), VString(u"two"), VString(u"three"),
                                              VString(u"four"), VString(u"five"), VString(u"six")});
        const DomItem statements =
            rootZelObject.path(u".methods[\"count\"][0].body.scriptElement.statements");
        const DomItem variableDeclaration = statements.index(0).field(u"declarations");
        // The sizes are compared before the loop, which relies on six entries on both sides.
        VCOMPARE(size_t(variableDeclaration.indexes()), size_t(data.size()));
        for (int i = 0; i < 6; ++i) {
            const DomItem entry = variableDeclaration.index(i);
            VCOMPARE(entry.field(u"identifier").value().toString(), data[i]);
            // The expected values start at 1, so a missing initializer, which would read as 0,
            // cannot pass.
            VCOMPARE(size_t(entry.field(u"initializer").value().toInteger()), size_t(i + 1));
        }
        // A second declaration in the same method keeps its own list; testMe must not end up among
        // the six entries above.
        const DomItem testDeclaration = statements.index(1).field(u"declarations");
        VCOMPARE(testDeclaration.indexes(), 1);
        VCOMPARE(testDeclaration.index(0).field(u"identifier").value().toString(),
                 VString(u"testMe"));
        VCOMPARE(testDeclaration.index(0).field(u"initializer").value().toInteger(), 123);
    }

    // let, const and var alike declare in the body's own scope.
    const VDeferredSharedPointer<const VZelJSScope> blockSemanticScope =
        scriptElement.semanticScope();
    // The pointer is checked before the loop because each pass dereferences it.
    VVERIFY(blockSemanticScope);
    for (const char16_t *name :
         {u"sum", u"helloWorld", u"a", u"b", u"aa", u"bb", u"bool1", u"bool2", u"nullVar"}) {
        // The lookup is limited to the scope's own names, so a name found only in an enclosing
        // scope would fail.
        VVERIFY(blockSemanticScope->ownJSIdentifier(VString(name)).has_value());
    }

    const DomItem statements = scriptElement.field(u"statements");
    // The indexes 0 to 6 used below depend on this count and on the order of the declarations in
    // the test document.
    VCOMPARE(statements.indexes(), 8);
    // The first statement declares both sum and helloWorld, so they are two entries of one
    // declaration.
    VCOMPARE(statements.index(0).field(u"declarations").indexes(), 2);

    using ScopeType = ScriptElements::VariableDeclarationEntry::ScopeType;
    // Passed as the fallback for an unreadable scope type. The usual fallback of 0 could coincide
    // with a real enumerator and let a comparison pass by accident.
    constexpr vint64 invalidEnumValue = 9999;
    // The first index selects the statement, the second the declarator in it: entryAt(3, 1) is bb,
    // the second name of the fourth statement.
    const auto entryAt = [&statements](int statement, int entry) {
        return statements.index(statement).field(u"declarations").index(entry);
    };
    // The entries are built without the keyword that declared them: their
    // scope type cannot be read yet.
    const auto scopeTypeOf = [](const DomItem &entry) {
        return entry.field(u"scopeType").value().toInteger(invalidEnumValue);
    };
    // One reason shared by all the expected failures below.
    const char *const noScopeTypes =
        "ScopeTypes not implmented yet, as not needed by zells for now!";

    const DomItem sumInitialization = entryAt(0, 0);
    // The mark applies to the very next comparison, so it has to stay directly in front of it.
    // With Continue the test goes on to the name and the initializer. Once a scope type can be
    // read, the comparison passes and is reported as an unexpected pass, and the mark must then be
    // removed.
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(sumInitialization), vint64(ScopeType::Let));
    VCOMPARE(nameOf(sumInitialization), VString(u"sum"));
    VCOMPARE(sumInitialization.field(u"initializer").field(u"value").value().toDouble(), 0);

    const DomItem helloWorldInitialization = entryAt(0, 1);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(helloWorldInitialization), vint64(ScopeType::Let));
    VCOMPARE(nameOf(helloWorldInitialization), VString(u"helloWorld"));
    // The initializer is a literal element, so its content sits one step further, in the value
    // field.
    VCOMPARE(helloWorldInitialization.field(u"initializer").field(u"value").value().toString(),
             VString(u"hello"));

    const DomItem a = entryAt(1, 0);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(a), vint64(ScopeType::Const));
    VCOMPARE(nameOf(a), VString(u"a"));
    // The kind is checked before the value, so that the 3 is known to come from a literal.
    VCOMPARE(a.field(u"initializer").internalKind(), DomType::ScriptLiteral);
    VCOMPARE(a.field(u"initializer").field(u"value").value().toInteger(), 3);

    const DomItem b = entryAt(2, 0);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(b), vint64(ScopeType::Const));
    VCOMPARE(nameOf(b), VString(u"b"));
    VCOMPARE(b.field(u"initializer").internalKind(), DomType::ScriptLiteral);
    VCOMPARE(b.field(u"initializer").field(u"value").value().toString(), VString(u"patron"));

    const DomItem aa = entryAt(3, 0);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(aa), vint64(ScopeType::Var));
    VCOMPARE(nameOf(aa), VString(u"aa"));
    // An initializer that names another variable stays an identifier expression; it is not
    // replaced by the "hello" that helloWorld holds.
    VCOMPARE(aa.field(u"initializer").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(nameOf(aa.field(u"initializer")), VString(u"helloWorld"));

    const DomItem bb = entryAt(3, 1);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(bb), vint64(ScopeType::Var));
    VCOMPARE(nameOf(bb), VString(u"bb"));
    VCOMPARE(bb.field(u"initializer").internalKind(), DomType::ScriptIdentifierExpression);
    // The second declarator refers to the first one of the same declaration.
    VCOMPARE(nameOf(bb.field(u"initializer")), VString(u"aa"));

    const DomItem bool1 = entryAt(4, 0);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(bool1), vint64(ScopeType::Const));
    VCOMPARE(nameOf(bool1), VString(u"bool1"));
    VCOMPARE(bool1.field(u"initializer").internalKind(), DomType::ScriptLiteral);
    // Tests for the boolean itself, so neither a number nor a string could pass in its place.
    VVERIFY(bool1.field(u"initializer").field(u"value").value().isTrue());

    const DomItem bool2 = entryAt(5, 0);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(bool2), vint64(ScopeType::Let));
    VCOMPARE(nameOf(bool2), VString(u"bool2"));
    VCOMPARE(bool2.field(u"initializer").internalKind(), DomType::ScriptLiteral);
    // Only a real false passes. A conversion to bool would also turn a missing value into false.
    VVERIFY(bool2.field(u"initializer").field(u"value").value().isFalse());

    const DomItem nullVar = entryAt(6, 0);
    VEXPECT_FAIL("", noScopeTypes, Continue);
    VCOMPARE(scopeTypeOf(nullVar), vint64(ScopeType::Var));
    VCOMPARE(nameOf(nullVar), VString(u"nullVar"));
    VCOMPARE(nullVar.field(u"initializer").internalKind(), DomType::ScriptLiteral);
    // A null literal carries a null value, which is not the same as an undefined one.
    VVERIFY(nullVar.field(u"initializer").field(u"value").value().isNull());
}

namespace {

// The text of an identifier expression (its name) or of a literal.
VString textOf(const DomItem &item)
{
    // The kind decides which field holds the text. Literals that are not strings give an empty
    // text here, so numbers go through integerOf().
    if (item.internalKind() == DomType::ScriptIdentifierExpression)
        return item.field(u"identifier").value().toString();
    return item.field(u"value").value().toString();
}

// Falls back to 0 when there is no integer, so callers that expect 0 check the literal kind first.
vint64 integerOf(const DomItem &literal)
{
    return literal.field(u"value").value().toInteger();
}

// True only if the scope attached to this very item declares the name; an item without a scope
// gives false.
bool owns(const DomItem &item, const char16_t *name)
{
    const VDeferredSharedPointer<const VZelJSScope> scope = item.semanticScope();
    return scope && scope->ownJSIdentifier(VString(name)).has_value();
}

// Also accepts names from enclosing scopes, so whatever owns() finds is seen as well, but not the
// other way round. An item without a scope gives false.
bool sees(const DomItem &item, const char16_t *name)
{
    const VDeferredSharedPointer<const VZelJSScope> scope = item.semanticScope();
    return scope && scope->jsIdentifier(VString(name)).has_value();
}

} // namespace

// Walks a switch from its expression into the case block, which keeps the clauses before the
// default, the default itself and the clauses after it in three separate fields. Scopes are
// checked on a braced case.
void TestDomItem::switchStatement()
{
    const DomItem rootZelObject =
        rootZelObjectFromFile(baseDir + u"/switchStatement.zel", importDirs);
    VVERIFY(rootZelObject);
    const DomItem statements = methodBodyStatements(rootZelObject, u"switchStatement");
    VVERIFY(statements);
    // The two declarations put the switch at index 2.
    VCOMPARE(statements.index(0).internalKind(), DomType::ScriptVariableDeclaration);
    VCOMPARE(statements.index(1).internalKind(), DomType::ScriptVariableDeclaration);

    const DomItem firstSwitch = statements.index(2);
    VVERIFY(firstSwitch);
    VCOMPARE(firstSwitch.internalKind(), DomType::ScriptSwitchStatement);
    const DomItem caseBlock = firstSwitch.field(u"caseBlock");
    // The clauses hang below a case block and not directly below the switch, so every access to a
    // case takes this extra step.
    VCOMPARE(caseBlock.internalKind(), DomType::ScriptCaseBlock);
    VCOMPARE(firstSwitch.field(u"expression").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(firstSwitch.field(u"expression").field(u"identifier").value().toString(),
             VString(u"animals"));

    const DomItem caseClauses = caseBlock.field(u"caseClauses");
    VVERIFY(caseClauses);
    VCOMPARE(caseClauses.index(0).internalKind(), DomType::ScriptCaseClause);
    VCOMPARE(caseClauses.index(0).field(u"expression").internalKind(), DomType::ScriptLiteral);
    // The string of a case is stored without its quotes, so it is compared with the plain word.
    VCOMPARE(textOf(caseClauses.index(0).field(u"expression")), VString(u"cat"));

    // A switch nested in the first case.
    const DomItem innerSwitch = caseClauses.index(0).field(u"statements").index(0);
    VVERIFY(innerSwitch);
    VCOMPARE(innerSwitch.internalKind(), DomType::ScriptSwitchStatement);
    VCOMPARE(innerSwitch.field(u"expression").internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(textOf(innerSwitch.field(u"expression")), VString(u"no"));
    // The inner switch has the same structure as the outer one and is reached through the
    // statements of the first case.
    const DomItem innerCases = innerSwitch.field(u"caseBlock").field(u"caseClauses");
    VCOMPARE(innerCases.index(0).internalKind(), DomType::ScriptCaseClause);
    VCOMPARE(innerCases.index(0).field(u"expression").internalKind(), DomType::ScriptLiteral);
    // The literal kind was checked just before, so this 0 is not the fallback value.
    VCOMPARE(integerOf(innerCases.index(0).field(u"expression")), 0);
    // Each inner clause is recognized by the text its first statement carries: patron for the
    // first case, mafik for the second and none for the default.
    VCOMPARE(textOf(innerCases.index(0).field(u"statements").index(0).field(u"expression")),
             VString(u"patron"));
    VCOMPARE(innerCases.index(1).internalKind(), DomType::ScriptCaseClause);
    VCOMPARE(textOf(innerCases.index(1).field(u"statements").index(0).field(u"expression")),
             VString(u"mafik"));
    const DomItem innerDefault = innerSwitch.field(u"caseBlock").field(u"defaultClause");
    VCOMPARE(innerDefault.internalKind(), DomType::ScriptDefaultClause);
    VCOMPARE(textOf(innerDefault.field(u"statements").index(0).field(u"expression")),
             VString(u"none"));

    // The block of the second case declares in a scope of its own.
    const DomItem caseDogBlock = caseClauses.index(1).field(u"statements").index(0);
    // With braces after the case label, the block is the single entry point to its content: it is
    // the first statement of the clause.
    VVERIFY(caseDogBlock);
    VVERIFY(caseDogBlock.semanticScope());
    // owns() is used on purpose: sees() would also accept names declared further out.
    VVERIFY(owns(caseDogBlock, u"name"));
    VVERIFY(owns(caseDogBlock, u"another"));

    // The default clause is a single item, so it is read without an index, unlike the lists of
    // cases around it.
    const DomItem defaultClause = caseBlock.field(u"defaultClause");
    VVERIFY(defaultClause);
    VCOMPARE(defaultClause.internalKind(), DomType::ScriptDefaultClause);
    VCOMPARE(defaultClause.field(u"statements").index(0).internalKind(),
             DomType::ScriptReturnStatement);
    const DomItem monster = defaultClause.field(u"statements").index(0).field(u"expression");
    VCOMPARE(monster.internalKind(), DomType::ScriptLiteral);
    VCOMPARE(textOf(monster), VString(u"monster"));

    // Cases after the default clause are kept apart.
    const DomItem moreCases =
        caseBlock.field(u"moreCaseClauses").index(0).field(u"statements").index(0);
    // The first clause after the default is read from moreCaseClauses at index 0; its position
    // does not continue the numbering of caseClauses.
    VCOMPARE(moreCases.internalKind(), DomType::ScriptReturnStatement);
    VCOMPARE(textOf(moreCases.field(u"expression")), VString(u"moreCaseClauses?"));
}

// Each block below takes one method of the document: while, do-while, for-of and for-in loops.
// Besides the structure it checks where names live, with owns() for names declared at that item
// and sees() for names that are merely reachable.
void TestDomItem::iterationStatements()
{
    const DomItem rootZelObject =
        rootZelObjectFromFile(baseDir + u"/iterationStatements.zel", importDirs);
    VVERIFY(rootZelObject);
    const DomItem methods = rootZelObject.field(u"methods");
    VVERIFY(methods);

    {
        const DomItem whileStatements = methodBodyStatements(rootZelObject, u"whileStatement");
        // The loop comes second in the method, after the statement at index 0.
        const DomItem whileTest = whileStatements.index(1);
        VVERIFY(whileTest);
        VCOMPARE(whileTest.internalKind(), DomType::ScriptWhileStatement);
        // The loop statement has a scope of its own, apart from the one of its braced body checked
        // below.
        VVERIFY(whileTest.semanticScope());
        const DomItem whileBody = whileTest.field(u"body");
        VVERIFY(whileBody);
        VCOMPARE(whileBody.internalKind(), DomType::ScriptBlockStatement);
        VVERIFY(whileBody.semanticScope());
        const DomItem first = whileBody.field(u"statements").index(0);
        VCOMPARE(first.internalKind(), DomType::ScriptBinaryExpression);
        VCOMPARE(first.field(u"left").internalKind(), DomType::ScriptIdentifierExpression);
        VCOMPARE(textOf(first.field(u"left")), VString(u"i"));
        // The loop condition is stored under expression here, while the for statement in
        // forStatements() keeps its own under condition.
        const DomItem whileExpression = whileTest.field(u"expression");
        VVERIFY(whileExpression);
        VCOMPARE(whileExpression.internalKind(), DomType::ScriptBinaryExpression);
        VCOMPARE(whileExpression.field(u"left").internalKind(),
                 DomType::ScriptIdentifierExpression);
        VCOMPARE(textOf(whileExpression.field(u"left")), VString(u"i"));
        VCOMPARE(whileExpression.field(u"right").internalKind(), DomType::ScriptLiteral);
        VCOMPARE(integerOf(whileExpression.field(u"right")), 0);

        // An unbraced body is the expression itself; the loop still sees
        // the method's variables.
        const DomItem singleLineWhile = whileStatements.index(2);
        VVERIFY(singleLineWhile);
        VCOMPARE(singleLineWhile.internalKind(), DomType::ScriptWhileStatement);
        VVERIFY(singleLineWhile.field(u"body"));
        VCOMPARE(singleLineWhile.field(u"body").internalKind(), DomType::ScriptBinaryExpression);
        VVERIFY(singleLineWhile.semanticScope());
        VVERIFY(sees(singleLineWhile, u"i"));
    }

    {
        const DomItem doWhileStatements = methodBodyStatements(rootZelObject, u"doWhile");
        // Again the loop is the second statement; the one at index 2 is used at the end of this
        // block.
        const DomItem doWhile = doWhileStatements.index(1);
        VVERIFY(doWhile);
        VCOMPARE(doWhile.internalKind(), DomType::ScriptDoWhileStatement);
        VVERIFY(doWhile.semanticScope());
        const DomItem doWhileBody = doWhile.field(u"body");
        VVERIFY(doWhileBody);
        VVERIFY(doWhileBody.semanticScope());
        // The name b is declared by the first statement of the body, so it belongs to the scope of
        // the body and not to that of the loop.
        VVERIFY(owns(doWhileBody, u"b"));
        VCOMPARE(doWhileBody.internalKind(), DomType::ScriptBlockStatement);
        VCOMPARE(doWhileBody.field(u"statements").index(0).internalKind(),
                 DomType::ScriptVariableDeclaration);
        VCOMPARE(doWhileBody.field(u"statements").index(1).internalKind(),
                 DomType::ScriptBinaryExpression);
        const DomItem doWhileExpression = doWhile.field(u"expression");
        VVERIFY(doWhileExpression);
        VCOMPARE(doWhileExpression.internalKind(), DomType::ScriptBinaryExpression);
        VCOMPARE(doWhileExpression.field(u"left").internalKind(),
                 DomType::ScriptIdentifierExpression);
        // The condition compares a, which is not taken from the body but reachable in the method,
        // as the check on the next statement shows.
        VCOMPARE(textOf(doWhileExpression.field(u"left")), VString(u"a"));
        VCOMPARE(doWhileExpression.field(u"right").internalKind(), DomType::ScriptLiteral);
        VCOMPARE(integerOf(doWhileExpression.field(u"right")), 0);
        VVERIFY(doWhileStatements.index(2).semanticScope());
        // The statement after the loop must still reach a.
        VVERIFY(sees(doWhileStatements.index(2), u"a"));
    }

    {
        const DomItem statements = methodBodyStatements(rootZelObject, u"forOf");
        VVERIFY(statements);
        VCOMPARE(statements.index(0).internalKind(), DomType::ScriptVariableDeclaration);
        const DomItem outerForEach = statements.index(1);
        VVERIFY(outerForEach);
        VCOMPARE(outerForEach.internalKind(), DomType::ScriptForEachStatement);
        // The two equal field names are two levels: the first gives the pattern of the declared
        // binding, the second the array inside that pattern.
        const DomItem bindingElements =
            outerForEach.field(u"bindingElement").field(u"bindingElement");
        VVERIFY(bindingElements);
        VCOMPARE(bindingElements.internalKind(), DomType::ScriptArray);
        // One element for each destructured position, so b, the second name, is at index 1.
        VCOMPARE(bindingElements.field(u"elements").size(), 2);
        VCOMPARE(
            bindingElements.field(u"elements").index(1).field(u"identifier").value().toString(),
            VString(u"b"));
        VCOMPARE(outerForEach.field(u"expression").internalKind(),
                 DomType::ScriptIdentifierExpression);
        VCOMPARE(textOf(outerForEach.field(u"expression")), VString(u"iterable"));

        const DomItem forEachStatements = outerForEach.field(u"body").field(u"statements");
        VCOMPARE(forEachStatements.index(0).internalKind(), DomType::ScriptVariableDeclaration);
        // The three nested loops differ in their binding: a destructuring array, a declared name
        // and a bare name.
        for (int i = 1; i <= 3; ++i)
            VCOMPARE(forEachStatements.index(i).internalKind(), DomType::ScriptForEachStatement);

        const DomItem firstForEach = forEachStatements.index(1);
        VVERIFY(firstForEach);
        const DomItem bindingElement =
            firstForEach.field(u"bindingElement").field(u"bindingElement");
        VCOMPARE(bindingElement.internalKind(), DomType::ScriptArray);
        VCOMPARE(bindingElement.field(u"elements").size(), 4);
        // The element's identifier is itself an identifier item, and nameOf() takes the name from
        // it.
        VCOMPARE(nameOf(bindingElement.field(u"elements").index(0).field(u"identifier")),
                 VString(u"a1"));

        // A declared binding is a pattern.
        const DomItem secondForEach = forEachStatements.index(2);
        VCOMPARE(secondForEach.field(u"bindingElement").internalKind(), DomType::ScriptPattern);
        VCOMPARE(nameOf(secondForEach.field(u"bindingElement").field(u"identifier")),
                 VString(u"k"));
        VCOMPARE(secondForEach.internalKind(), DomType::ScriptForEachStatement);
        // The loop runs over an array written in place, so the expression is an array element and
        // not an identifier.
        VCOMPARE(secondForEach.field(u"expression").internalKind(), DomType::ScriptArray);
        VVERIFY(secondForEach.field(u"body"));
        VCOMPARE(secondForEach.field(u"body").internalKind(), DomType::ScriptBlockStatement);

        // A bare binding is the identifier itself.
        const DomItem thirdForEach = forEachStatements.index(3);
        VCOMPARE(thirdForEach.field(u"bindingElement").internalKind(),
                 DomType::ScriptIdentifierExpression);
        VCOMPARE(textOf(thirdForEach.field(u"bindingElement")), VString(u"t"));
        VCOMPARE(thirdForEach.internalKind(), DomType::ScriptForEachStatement);
        VCOMPARE(thirdForEach.field(u"expression").internalKind(),
                 DomType::ScriptIdentifierExpression);
        VCOMPARE(textOf(thirdForEach.field(u"expression")), VString(u"a"));
        VVERIFY(thirdForEach.field(u"body"));
        VCOMPARE(thirdForEach.field(u"body").internalKind(), DomType::ScriptBlockStatement);
        const DomItem forthForEach = forEachStatements.index(3);
        VVERIFY(forthForEach);
        VVERIFY(forthForEach.semanticScope());
        VVERIFY(sees(forthForEach, u"t"));
    }

    {
        const DomItem statements = methodBodyStatements(rootZelObject, u"forIn");
        VVERIFY(statements);
        VCOMPARE(statements.index(0).internalKind(), DomType::ScriptVariableDeclaration);
        const DomItem outerForEach = statements.index(1);
        VVERIFY(outerForEach);
        VVERIFY(outerForEach.semanticScope());
        // Only reachability is asked for here, so the names may come from the loop or from a scope
        // around it.
        for (const char16_t *name : {u"a", u"b", u"c", u"d"})
            VVERIFY(sees(outerForEach, name));
        VCOMPARE(outerForEach.internalKind(), DomType::ScriptForEachStatement);
        VCOMPARE(outerForEach.field(u"expression").field(u"identifier").value().toString(),
                 VString(u"enumerable"));
        VVERIFY(outerForEach.field(u"body").semanticScope());
        // The variable t is declared inside the outer body; the nested loops below are checked
        // against it.
        VVERIFY(owns(outerForEach.field(u"body"), u"t"));

        const DomItem forInStatements = outerForEach.field(u"body").field(u"statements");
        VCOMPARE(forInStatements.index(0).internalKind(), DomType::ScriptVariableDeclaration);
        VCOMPARE(forInStatements.index(1).internalKind(), DomType::ScriptForEachStatement);
        VCOMPARE(forInStatements.index(2).internalKind(), DomType::ScriptForEachStatement);

        // Sees t without owning it.
        const DomItem firstForEach = forInStatements.index(1);
        VVERIFY(firstForEach);
        VVERIFY(firstForEach.semanticScope());
        VVERIFY(sees(firstForEach, u"t"));
        // A bare name declares nothing: the loop reuses the t of the surrounding body.
        VCOMPARE(firstForEach.field(u"bindingElement").internalKind(),
                 DomType::ScriptIdentifierExpression);
        VCOMPARE(firstForEach.field(u"bindingElement").field(u"identifier").value().toString(),
                 VString(u"t"));
        VCOMPARE(firstForEach.internalKind(), DomType::ScriptForEachStatement);
        VCOMPARE(firstForEach.field(u"expression").internalKind(),
                 DomType::ScriptIdentifierExpression);
        VCOMPARE(textOf(firstForEach.field(u"expression")), VString(u"enumerable"));
        VVERIFY(firstForEach.field(u"body"));
        VCOMPARE(firstForEach.field(u"body").internalKind(), DomType::ScriptBlockStatement);

        const DomItem secondForEach = forInStatements.index(2);
        VVERIFY(secondForEach);
        VVERIFY(secondForEach.semanticScope());
        // A declared pattern puts its names into the scope of the loop statement itself, so owns()
        // has to find them there and not in the body.
        for (const char16_t *name : {u"a1", u"a2", u"rest"})
            VVERIFY(owns(secondForEach, name));
        const DomItem bindingElement =
            secondForEach.field(u"bindingElement").field(u"bindingElement");
        VCOMPARE(bindingElement.internalKind(), DomType::ScriptArray);
        // The rest element is an ordinary entry of the list, here the fourth one.
        VCOMPARE(nameOf(bindingElement.field(u"elements").index(3).field(u"identifier")),
                 VString(u"rest"));
        VCOMPARE(secondForEach.internalKind(), DomType::ScriptForEachStatement);
        // The part after the binding may be a compound expression, so its kind is not limited to
        // identifiers and arrays.
        VCOMPARE(secondForEach.field(u"expression").internalKind(),
                 DomType::ScriptBinaryExpression);
        VVERIFY(secondForEach.field(u"body"));
        VCOMPARE(secondForEach.field(u"body").internalKind(), DomType::ScriptBlockStatement);

        const DomItem thirdForEach = forInStatements.index(3);
        VVERIFY(thirdForEach);
        VVERIFY(thirdForEach.semanticScope());
        // This loop declares its own t, which hides the one owned by the outer body. The first
        // nested loop is checked with sees() instead, since it only uses that outer t.
        VVERIFY(owns(thirdForEach, u"t"));
    }
}

} // namespace Dom
} // namespace VZelJS
