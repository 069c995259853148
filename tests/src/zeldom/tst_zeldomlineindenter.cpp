// Line-by-line indentation: the indentation of each line from the status the
// lines before it left, per construct; the contexts left open at the end of a
// line; saved depths out of range; and whole documents whose own indentation
// the state machine must reproduce.

#include "zeldom/vzeldomlineindenter.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vrandomgenerator.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using StateType = FormatTextStatus::StateType;

namespace {

// A line of a table row or document: its text without indentation, the
// indentation it shows, and whether it is marked to keep its own ("|").
struct SourceLine
{
    // For a marked line this is what follows the "|", leading spaces included, since those belong
    // to a comment or string and must reach the machine as written.
    VString text;
    // Stays 0 for a marked line, where firstMismatch() wants -1 and does not look at it.
    int indent = 0;
    bool keepsOwn = false;
};

// Takes the expected indentation off a line, so the machine has to work it out from the status
// alone. "    width: 3" gives text "width: 3" and indent 4; "|     * text" gives keepsOwn and the
// text with its five spaces still in front.
SourceLine sourceLine(VString line)
{
    SourceLine res;
    if (line.startsWith(u'|')) {
        res.keepsOwn = true;
        res.text = line.mid(1);
        return res;
    }
    // Only the space character counts as indentation, so a leading tab would stay in the text. The
    // bound on i covers a line of spaces alone, which ends with an empty text.
    vsizetype i = 0;
    while (i < line.size() && line.at(i) == VChar(u' '))
        ++i;
    res.indent = int(i);
    res.text = line.mid(i);
    return res;
}

// The indentation the state machine gives each line, each from the status
// the lines before it left; lines are given without their indentation
// (except those that keep their own).
struct IndentRun
{
    // One entry per input line in the same order, blank lines included, so index i here is index i
    // of the source; -1 means the line is left alone.
    VList<int> indents;
    // Begins as the status of an empty document and ends as the one after the last line, which
    // openContexts() and documents() compare with the contexts they expect to be open.
    FormatTextStatus status = FormatTextStatus::initialStatus();
};

// Threads one status through the lines: what formatCodeLine() returns for a line is the input for
// the next. The lines therefore have to come in document order and without gaps, and a run cannot
// start in the middle of a document.
IndentRun indentLines(const VList<SourceLine> &lines, const FormatOptions &options = {})
{
    IndentRun run;
    for (const SourceLine &l : lines) {
        FormatPartialStatus s = formatCodeLine(l.text, options, run.status);
        run.indents.append(s.indentLine());
        // Without this hand-over each line would be treated as the first of a document, and
        // nothing would be indented below an open brace.
        run.status = s.currentStatus;
    }
    return run;
}

// Writes the context stack as one string, bottom first, such as "TopmostIntro TopJs IfStatement
// Substatement". A failed comparison then prints the whole stack instead of a single differing
// entry.
VString stackOf(const FormatTextStatus &status)
{
    VStringList names;
    for (const FormatTextStatus::State &s : status.states)
        names.append(FormatTextStatus::stateToString(s.type));
    return names.join(u' ');
}

// The first non-blank line whose computed indentation differs from the one
// the source shows, as "line N: "text" gets X, wants Y"; empty when none does.
// Lines marked "|" must be left alone (-1); with `ownAnywhere` any line may be
// left alone (inside a comment or string of a document, which has no marks).
VString firstMismatch(const VStringList &source, bool ownAnywhere, IndentRun *run)
{
    // The complete run is computed before anything is compared, so the caller gets the status
    // after the last line in *run even when a mismatch is found early.
    VList<SourceLine> lines;
    for (const VString &l : source)
        lines.append(sourceLine(l));
    *run = indentLines(lines);
    for (int i = 0; i < lines.size(); ++i) {
        const SourceLine &l = lines.at(i);
        const int got = run->indents.at(i);
        // Blank lines still go through the machine and can change its status; only their computed
        // indentation is ignored. With ownAnywhere a result of -1 passes on any line, but any
        // other result must still be exact.
        if (l.text.trimmed().isEmpty() || (ownAnywhere && got == -1))
            continue;
        // A marked line wants exactly -1: a computed depth fails even if it happens to equal the
        // spaces the line starts with.
        const int wanted = l.keepsOwn ? -1 : l.indent;
        if (got != wanted) {
            return u"line "_s + VString::number(i + 1) + u": \""_s + l.text + u"\" gets "_s +
                   VString::number(got) + u", wants "_s + VString::number(wanted);
        }
    }
    return VString();
}

} // namespace

// Three table-driven tests share the helpers above: indents() compares the depth of each line,
// openContexts() the stack left at the end, and documents() does both on files. The remaining
// tests call formatCodeLine() or FormatTextStatus directly, for cases a table of source lines
// cannot express.
class TestZelDomLineIndenter : public VObject
{
    V_OBJECT(TestZelDomLineIndenter, VObject)

private:
    void indents_data();
    void indents();
    void openContexts_data();
    void openContexts();
    void documents_data();
    void documents();
    void savedDepthsClamp();
    void stateNames();
    void newLineAfter();
    void tokenSoup();

    // Repeats the slots declared above, the _data functions among them; a new test is entered in
    // both places.
    V_META_BEGIN
    V_SLOT(indents_data)
    V_SLOT(indents)
    V_SLOT(openContexts_data)
    V_SLOT(openContexts)
    V_SLOT(documents_data)
    V_SLOT(documents)
    V_SLOT(savedDepthsClamp)
    V_SLOT(stateNames)
    V_SLOT(newLineAfter)
    V_SLOT(tokenSoup)
    V_META_END
};

void TestZelDomLineIndenter::indents_data()
{
    // Each line shows the indentation it must get (4 columns a level); a
    // line starting with "|" must keep its own (inside a comment or string).
    VTest::addColumn<VStringList>("source");

    // The closing brace has to return to the column of the line that opened the object, although
    // the status before it still says one level in.
    VTest::newRow("object") << VStringList{u"Item {"_s, u"    width: 3"_s, u"}"_s};
    VTest::newRow("nested objects") << VStringList{u"Item {"_s,
                                                   u"    Rectangle {"_s,
                                                   u"        color: \"red\""_s,
                                                   u"        Text {}"_s,
                                                   u"    }"_s,
                                                   u"    height: 2"_s,
                                                   u"}"_s};
    // The value sits one level below its property name, at 8, and the next binding returns to 4: a
    // finished expression must not hold on to the deeper level.
    VTest::newRow("binding on the next line") << VStringList{
        u"Item {"_s, u"    width:"_s, u"        parent.width"_s, u"    height: 3"_s, u"}"_s};
    // A continued operand lines up with the start of the expression, not with a level: 4 for the
    // object plus 3 for "x: " puts b at column 7.
    VTest::newRow("binding continued after an operator")
        << VStringList{u"Item {"_s, u"    x: a +"_s, u"       b"_s, u"    y: 1"_s, u"}"_s};
    // Here the first line is already a complete expression, so only the "+" opening the next one
    // shows that it goes on. It aligns with the value's start, 4 plus 6 for "text: ", which is 10.
    VTest::newRow("binding continued with an operator")
        << VStringList{u"Item {"_s, u"    text: root.title + \" \""_s, u"          + root.count"_s,
                       u"    y: 1"_s, u"}"_s};
    // The object's members count from the line holding "delegate:", not from the column of "Text",
    // so they land at 8 and the brace at 4.
    VTest::newRow("object as binding value") << VStringList{
        u"Item {"_s, u"    delegate: Text {"_s, u"        text: index"_s, u"    }"_s, u"}"_s};
    // An argument on a new line aligns just after the open parenthesis: 4, plus 7 for "width: ",
    // plus 9 for "Math.max(", is 20. Closing it must bring the next binding back to 4.
    VTest::newRow("call arguments aligned")
        << VStringList{u"Item {"_s, u"    width: Math.max(implicitWidth,"_s,
                       u"                    100)"_s, u"    height: 3"_s, u"}"_s};
    // The ":" goes under its "?": the value starts at column 11 and "pressed " takes 8 more, which
    // gives 19.
    VTest::newRow("ternary") << VStringList{u"Item {"_s, u"    color: pressed ? \"red\""_s,
                                            u"                   : \"blue\""_s, u"    height: 3"_s,
                                            u"}"_s};
    // These declarations end with the line, without a semicolon. One that stayed open would push
    // the line after it deeper, so each also checks its predecessor; "list<Item>" checks that the
    // angle brackets are not taken for an unfinished comparison.
    VTest::newRow("properties and signals")
        << VStringList{u"Item {"_s,
                       u"    property int count: 0"_s,
                       u"    property list<Item> items"_s,
                       u"    readonly property bool ready: count > 0"_s,
                       u"    required property var model"_s,
                       u"    default property alias content: box.data"_s,
                       u"    signal clicked(int x, int y)"_s,
                       u"    signal reset"_s,
                       u"    width: 3"_s,
                       u"}"_s};
    // Enumerators stand one level inside the enum, with or without a comma after them, and the two
    // closing braces each undo a single level.
    VTest::newRow("enumeration") << VStringList{u"Item {"_s,       u"    enum Color {"_s,
                                                u"        Red,"_s, u"        Green"_s,
                                                u"    }"_s,        u"}"_s};
    // The braces after "Badge: Rectangle" belong to the component's object, so its members go to 8
    // and the later use of Badge is back at 4 with its siblings.
    VTest::newRow("inline component") << VStringList{u"Item {"_s,
                                                     u"    component Badge: Rectangle {"_s,
                                                     u"        radius: 4"_s,
                                                     u"    }"_s,
                                                     u"    Badge {}"_s,
                                                     u"}"_s};
    // Unlike call arguments, array values after a "[" that ends its line go one level in, and the
    // bracket returns to the indentation of the "model" line.
    VTest::newRow("array of values") << VStringList{u"Item {"_s,
                                                    u"    model: ["_s,
                                                    u"        \"a\","_s,
                                                    u"        \"b\""_s,
                                                    u"    ]"_s,
                                                    u"    width: 3"_s,
                                                    u"}"_s};
    // The "}," closes an object but not the array, so the next State must come back to 8 rather
    // than to the binding's 4.
    VTest::newRow("array of objects") << VStringList{u"Item {"_s,
                                                     u"    states: ["_s,
                                                     u"        State {"_s,
                                                     u"            name: \"a\""_s,
                                                     u"        },"_s,
                                                     u"        State {"_s,
                                                     u"            name: \"b\""_s,
                                                     u"        }"_s,
                                                     u"    ]"_s,
                                                     u"}"_s};
    // No statement ends with a semicolon here. After "a + b" the expression could continue, and
    // "return" on the next line has to end it instead of being aligned with it.
    VTest::newRow("function") << VStringList{u"Item {"_s,
                                             u"    function add(a, b) {"_s,
                                             u"        var sum = a + b"_s,
                                             u"        return sum"_s,
                                             u"    }"_s,
                                             u"    width: 3"_s,
                                             u"}"_s};
    // The colons of parameter and return types must not start a binding or a label; the brace
    // after them still opens the function body.
    VTest::newRow("typed function")
        << VStringList{u"Item {"_s, u"    function twice(a: int): int {"_s,
                       u"        return 2 * a"_s, u"    }"_s, u"}"_s};
    // After a binding's colon a brace may open a block of statements instead of an object.
    // "count++" also has to end at the line break, so that done() is not read as its operand.
    VTest::newRow("handler block") << VStringList{u"Item {"_s,          u"    onClicked: {"_s,
                                                  u"        count++"_s, u"        done()"_s,
                                                  u"    }"_s,           u"}"_s};
    // The literal's members go one level below the "var" line, to 12, and its brace back to 8,
    // where the next statement of the function follows.
    VTest::newRow("object literal") << VStringList{u"Item {"_s,
                                                   u"    function make() {"_s,
                                                   u"        var obj = {"_s,
                                                   u"            a: 1,"_s,
                                                   u"            b: 2"_s,
                                                   u"        }"_s,
                                                   u"        return obj"_s,
                                                   u"    }"_s,
                                                   u"}"_s};
    // "} else if" and "} else" close one branch and open the next on the same line: the line
    // itself is placed by the brace, at 4, and the lines after it by the new branch, at 8.
    VTest::newRow("if and else with braces")
        << VStringList{u"function f(v) {"_s,  u"    if (v > 10) {"_s,
                       u"        big()"_s,    u"    } else if (v > 5) {"_s,
                       u"        medium()"_s, u"    } else {"_s,
                       u"        small()"_s,  u"    }"_s,
                       u"    return v"_s,     u"}"_s};
    // Without braces a branch lasts for one statement. "else" returns to the column of its "if",
    // and "return" at 4 shows that the whole statement is over after the second branch.
    VTest::newRow("if and else without braces") << VStringList{
        u"function f(v) {"_s, u"    if (v)"_s, u"        yes()"_s, u"    else"_s, u"        no()"_s,
        u"    return v"_s,    u"}"_s};
    // The first "else" pairs with the nearer "if (b)" and sits at 8; the second finds that one
    // complete and goes back to "if (a)" at 4. Closing too many contexts after both() would lose
    // the inner pair.
    VTest::newRow("nested if without braces")
        << VStringList{u"function f(a, b) {"_s, u"    if (a)"_s,     u"        if (b)"_s,
                       u"            both()"_s, u"        else"_s,   u"            one()"_s,
                       u"    else"_s,           u"        none()"_s, u"}"_s};
    // The "while" after the brace finishes the "do" loop and takes no body of its own, so "return
    // total" stays at 4. The earlier "while (n > 0)" does take the next line as its body.
    VTest::newRow("loops") << VStringList{u"function f(n) {"_s,
                                          u"    for (var i = 0; i < n; ++i) {"_s,
                                          u"        total += i"_s,
                                          u"    }"_s,
                                          u"    while (n > 0)"_s,
                                          u"        n--"_s,
                                          u"    do {"_s,
                                          u"        n++"_s,
                                          u"    } while (n < 3)"_s,
                                          u"    return total"_s,
                                          u"}"_s};
    // Labels stand in the column of "switch" and their statements one level in. The brace of "case
    // 1: {" closes at the label's column, 4, the same column in which the switch itself closes two
    // lines further on.
    VTest::newRow("switch") << VStringList{u"function f(v) {"_s, u"    switch (v) {"_s,
                                           u"    case 0:"_s,     u"        return \"zero\""_s,
                                           u"    case 1: {"_s,   u"        return \"one\""_s,
                                           u"    }"_s,           u"    default:"_s,
                                           u"        break"_s,   u"    }"_s,
                                           u"    return \"\""_s, u"}"_s};
    // "catch" and "finally" follow a brace on the same line, so the try statement must still be
    // open when they are read; "return 1" at 4 shows that it ends after the last block.
    VTest::newRow("try, catch and finally")
        << VStringList{u"function f() {"_s,  u"    try {"_s,
                       u"        risky()"_s, u"    } catch (e) {"_s,
                       u"        warn(e)"_s, u"    } finally {"_s,
                       u"        done()"_s,  u"    }"_s,
                       u"    return 1"_s,    u"}"_s};
    // The line that opens the comment is still indented as code; only lines that begin inside the
    // comment are left alone. After the end mark the object's 4 applies again.
    VTest::newRow("block comment") << VStringList{
        u"Item {"_s, u"    /*"_s, u"|     * text"_s, u"|     */"_s, u"    width: 3"_s, u"}"_s};
    // A line's fate depends on where it begins: the second binding line starts inside the comment
    // and keeps its two spaces, although the comment ends on it.
    VTest::newRow("comment after code, closed later") << VStringList{
        u"Item {"_s, u"    width: 3 /* a"_s, u"|  b */"_s, u"    height: 4"_s, u"}"_s};
    // A line comment ends with its line, so neither a comment on its own nor one after a value may
    // affect the next line.
    VTest::newRow("line comments")
        << VStringList{u"Item {"_s, u"    // about width"_s, u"    width: 3 // three"_s, u"}"_s};
    // Leading spaces inside a template are part of the string's value, so changing them would
    // change the program. The "${v}" on the first line opens and closes there, and the template
    // around it must still be open afterwards.
    VTest::newRow("template across lines")
        << VStringList{u"function f(v) {"_s, u"    var text = `first ${v}"_s,
                       u"|second"_s,         u"|        third`"_s,
                       u"    return text"_s, u"}"_s};
    // The first string ends in a single backslash once the C++ escapes are resolved, which carries
    // the literal on to the next line; spaces added there would become part of it.
    VTest::newRow("string continued across lines")
        << VStringList{u"Item {"_s, u"    text: \"a\\"_s, u"|b\""_s, u"    width: 3"_s, u"}"_s};
    // The version number, the "as" name and the quoted file name each have to leave the import
    // complete at the line's end. The blank line also passes through the machine, and "Item" must
    // still start at 0 after it.
    VTest::newRow("imports") << VStringList{u"import VyrQuick 2.15"_s,
                                            u"import VyrQuick.Controls 2.15 as Controls"_s,
                                            u"import \"scripts.js\" as Scripts"_s,
                                            u""_s,
                                            u"Item {"_s,
                                            u"    width: 3"_s,
                                            u"}"_s};
}

void TestZelDomLineIndenter::indents()
{
    // With ownAnywhere false a line may be left alone only if its row marks it, so an unexpected
    // -1 fails here.
    VFETCH(VStringList, source);
    IndentRun run;
    VCOMPARE(firstMismatch(source, false, &run), VString());
}

// These rows look at what a line leaves behind rather than where it is placed. Lines are written
// without indentation because openContexts() strips it and does not compare it.
void TestZelDomLineIndenter::openContexts_data()
{
    VTest::addColumn<VStringList>("lines");
    VTest::addColumn<VString>("stack"); // contexts open after the last line, bottom first
    // The depth the machine stands at once the last line is read. It can differ from that line's
    // own indentation: "Item {" is placed at 0 and leaves 4.
    VTest::addColumn<int>("finalIndent");

    VTest::newRow("object open") << VStringList{u"Item {"_s}
                                 << u"TopmostIntro BindingOrObjectdefinition ObjectdefinitionOpen"_s
                                 << 4;
    // The brace pops the unfinished binding above the object along with the object itself, leaving
    // just the bottom context.
    VTest::newRow("object closed")
        << VStringList{u"Item {"_s, u"width: 3"_s, u"}"_s} << u"TopmostIntro"_s << 0;
    // ImportMaybeAs stays open because "as" could still follow; the import is finished only when
    // the next line turns out to be something else.
    VTest::newRow("import") << VStringList{u"import Foo 1.0"_s}
                            << u"TopmostIntro TopZel ImportStart ImportMaybeAs"_s << 0;
    // "Item" ends the import but leaves TopZel below it, which is why this stack has one entry
    // more than the same object without an import.
    VTest::newRow("line after an import")
        << VStringList{u"import Foo 1.0"_s, u"Item {"_s}
        << u"TopmostIntro TopZel BindingOrObjectdefinition ObjectdefinitionOpen"_s << 4;
    // The declaration is complete, yet a ":" with a value may follow, so it waits in
    // PropertyMaybeInitializer. The depth stays at 4, as for any next member.
    VTest::newRow("list property")
        << VStringList{u"Item {"_s, u"property list<Item> items"_s}
        << u"TopmostIntro BindingOrObjectdefinition ObjectdefinitionOpen PropertyStart "
           u"PropertyMaybeInitializer"_s
        << 4;
    // The trailing "+" demands an operand, so the depth is the column of the expression, 4 plus 3
    // for "x: ". Compare the next row, where nothing more is required and the depth remains 4.
    VTest::newRow("expression continued")
        << VStringList{u"Item {"_s, u"x: a +"_s}
        << u"TopmostIntro BindingOrObjectdefinition ObjectdefinitionOpen "
           u"BindingOrObjectdefinition BindingAssignment ExpressionOrObjectdefinition "
           u"Expression ExpressionContinuation"_s
        << 7;
    VTest::newRow("expression may continue")
        << VStringList{u"Item {"_s, u"x: a"_s}
        << u"TopmostIntro BindingOrObjectdefinition ObjectdefinitionOpen "
           u"BindingOrObjectdefinition BindingAssignment ExpressionOrObjectdefinition "
           u"ExpressionMaybeContinuation"_s
        << 4;
    // Substatement stands for the one statement still owed to the "if", and adds the level that
    // statement needs.
    VTest::newRow("if without braces")
        << VStringList{u"if (a)"_s} << u"TopmostIntro TopJs IfStatement Substatement"_s << 4;
    // With the branch done the depth drops to 0 at once, but the "if" remains on the stack;
    // otherwise an "else" on the next line would have nothing to attach to.
    VTest::newRow("if finished, else may follow")
        << VStringList{u"if (a)"_s, u"foo();"_s} << u"TopmostIntro TopJs IfStatement MaybeElse"_s
        << 0;
    // Same idea as for "else": the block is closed and the statement kept, so that a following
    // "catch" or "finally" finds its "try".
    VTest::newRow("try finished, catch may follow")
        << VStringList{u"try {"_s, u"}"_s}
        << u"TopmostIntro TopJs TryStatement MaybeCatchOrFinally"_s << 0;
    // The comment is a context of its own on top of the object, so closing it uncovers the
    // object's context unchanged. The depth inside is 6, two columns past the object's 4.
    VTest::newRow("comment open") << VStringList{u"Item {"_s, u"/* open"_s}
                                  << u"TopmostIntro BindingOrObjectdefinition ObjectdefinitionOpen "
                                     u"MultilineCommentStart"_s
                                  << 6;
    // CaseCont on top of the switch's block supplies the level for the statements: the label is at
    // 0 and what follows it at 4.
    VTest::newRow("switch case")
        << VStringList{u"switch (v) {"_s, u"case 1:"_s}
        << u"TopmostIntro TopJs SwitchStatement SubstatementOpen CaseCont"_s << 4;
}

void TestZelDomLineIndenter::openContexts()
{
    VFETCH(VStringList, lines);
    VFETCH(VString, stack);
    VFETCH(int, finalIndent);
    VList<SourceLine> source;
    for (const VString &l : lines)
        source.append(sourceLine(l));
    // The depths in run.indents are not examined; the rows state only the status after the last
    // line.
    const IndentRun run = indentLines(source);
    VCOMPARE(stackOf(run.status), stack);
    VCOMPARE(run.status.finalIndent, finalIndent);
}

void TestZelDomLineIndenter::documents_data()
{
    VTest::addColumn<VString>("path");
    const VString dir = VString::fromUtf8(VYR_TEST_SOURCE_DIR "/data/indent");
    const VStringList names = VDir(dir).entryList(VStringList{u"*.zel"_s}, VDir::Files, VDir::Name);
    // An empty folder or a wrong path fails here, instead of leaving documents() without a single
    // row to check.
    VVERIFY(!names.isEmpty());
    for (const VString &name : names)
        VTest::newRow(name.toUtf8().constData()) << VString(dir + u"/"_s + name);
}

void TestZelDomLineIndenter::documents()
{
    // Every line, indented from the status the lines before it left, gets
    // the indentation the document shows.
    VFETCH(VString, path);
    VFile file(path);
    VVERIFY(file.open(VIODevice::ReadOnly));
    VStringList lines = VString::fromUtf8(file.readAll()).split(u'\n');
    // Splitting text that ends in a newline yields one empty entry after it, which is no line of
    // the document. Only that one is dropped, so further blank lines at the end stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    IndentRun run;
    // The documents carry no marks, so -1 is accepted on any line. The marks are still looked for,
    // though: no document may have a line with "|" in its first column.
    VCOMPARE(firstMismatch(lines, true, &run), VString());
    // A document has to end with its contexts closed, so a new file in the folder must not stop in
    // the middle of a construct or in one that still waits for a continuation.
    VCOMPARE(stackOf(run.status), u"TopmostIntro"_s);
}

void TestZelDomLineIndenter::savedDepthsClamp()
{
    // A context opened at a column past what a saved depth holds keeps the
    // largest depth, not the column wrapped around.
    FormatTextStatus status = FormatTextStatus::initialStatus();
    status = formatCodeLine(u"Item {"_s, FormatOptions(), status).currentStatus;
    // Passed to formatCodeLine() directly, with the 70000 spaces in place; sourceLine() would
    // strip them and the large column would not arise.
    const VString far = VString(70000, VChar(u' ')) + u"x: 1"_s;
    const FormatPartialStatus line = formatCodeLine(far, FormatOptions(), status);
    VCOMPARE(stackOf(line.currentStatus),
             u"TopmostIntro BindingOrObjectdefinition ObjectdefinitionOpen "
             u"BindingOrObjectdefinition BindingAssignment Expression "
             u"ExpressionMaybeContinuation"_s);
    // 65535 is the most an unsigned 16-bit depth holds. Wrapping would store 70000 - 65536 = 4464,
    // a believable but wrong column.
    VCOMPARE(int(line.currentStatus.state(2).savedIndentDepth), 65535);
    // The object's own depth is untouched: its closing brace goes back to 0.
    FormatPartialStatus close = formatCodeLine(u"}"_s, FormatOptions(), line.currentStatus);
    // The brace is read from the status the far line left, so it also has to close the binding
    // that was opened at the clamped depth.
    VCOMPARE(close.indentLine(), 0);

    FormatTextStatus below;
    // The lower end of the range: -8 becomes 0, where conversion to 16 unsigned bits would give
    // 65528.
    below.pushState(StateType::Expression, -8);
    VCOMPARE(int(below.state().savedIndentDepth), 0);
}

void TestZelDomLineIndenter::stateNames()
{
    VCOMPARE(FormatTextStatus::stateToString(StateType::ExpressionOrLabel), u"ExpressionOrLabel"_s);
    VCOMPARE(FormatTextStatus::stateToString(StateType::CaseCont), u"CaseCont"_s);
    // A value that names no state gives an empty string, so stackOf() can be used on any stack
    // without a check of its own.
    VCOMPARE(FormatTextStatus::stateToString(StateType(200)), VString());
    // Pins the number of this state: adding, removing or moving a state so that its value shifts
    // fails here and calls for a deliberate change.
    VCOMPARE(int(StateType::CaseCont), 67);
    // Asking for a state deeper than the stack reaches answers Invalid instead of reading out of
    // bounds.
    VCOMPARE(FormatTextStatus().state(3).type, StateType::Invalid);
}

void TestZelDomLineIndenter::newLineAfter()
{
    // After an open object the next line goes one level in; inside an open
    // template the line's running indentation stands.
    const FormatTextStatus start = FormatTextStatus::initialStatus();
    VCOMPARE(formatCodeLine(u"Item {"_s, FormatOptions(), start).indentForNewLineAfter(), 4);
    // The same line with a level of 2 columns, which shows that the 4 above comes from the options
    // and is not fixed in the machine.
    FormatOptions two;
    two.indentSize = 2;
    VCOMPARE(formatCodeLine(u"Item {"_s, two, start).indentForNewLineAfter(), 2);
    // The final backtick is missing on purpose, so the template is still open at the end of the
    // line although its "${b}" is closed.
    const FormatPartialStatus tmpl = formatCodeLine(u"x = `a ${b} c"_s, FormatOptions(), start);
    // Makes sure the line really ends inside a multi-line token; otherwise the comparison below
    // would test the ordinary case instead.
    VVERIFY(tmpl.currentStatus.lexerState.isMultiline());
    VCOMPARE(tmpl.indentForNewLineAfter(), tmpl.indent);
}

void TestZelDomLineIndenter::tokenSoup()
{
    // Lines of random tokens never hang the machine nor remove its bottom.
    const char16_t *const pieces[] = {
        u"{",      u"}",    u"(",        u")",    u"[",      u"]",       u":",      u",",
        u"?",      u";",    u"if",       u"else", u"case",   u"default", u"switch", u"try",
        u"catch",  u"do",   u"while",    u"for",  u"Item",   u"x",       u"import", u"property",
        u"signal", u"enum", u"function", u"/*",   u"*/",     u"`a${",    u"`",      u"+",
        u"\"",     u"'",    u"1.0",      u"as",   u"return", u"break",   u"=>",     u"//",
        u"list",   u"<",    u">",        u"."};
    // A fixed seed gives the same 3000 lines on every run, so a failure can be repeated.
    VRandomGenerator random(20);
    // One status runs through the whole loop and is not reset, so unclosed brackets, strings and
    // comments pile up and later lines meet deep, odd stacks.
    FormatTextStatus status = FormatTextStatus::initialStatus();
    for (int line = 0; line < 3000; ++line) {
        VString text;
        // Between 0 and 7 tokens; 0 makes an empty line, which the machine has to accept in any
        // state.
        const int n = int(random.bounded(8));
        for (int i = 0; i < n; ++i) {
            text += VStringView(pieces[random.bounded(int(std::size(pieces)))]);
            text += u' ';
        }
        FormatPartialStatus s = formatCodeLine(text, FormatOptions(), status);
        const int indent = s.indentLine();
        // -1, the line left alone, is the only negative result allowed, however many more closing
        // than opening brackets have been read.
        VVERIFY(indent >= -1);
        status = s.currentStatus;
        // Checked before first() is called below, which needs a non-empty list.
        VVERIFY(!status.states.isEmpty());
        VCOMPARE(status.states.first().type, StateType::TopmostIntro);
    }
}

VTEST_MAIN(TestZelDomLineIndenter)
