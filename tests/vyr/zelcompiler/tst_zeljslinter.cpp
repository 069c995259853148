// The linter: one row per kind of finding, with its text, category, place
// and fix; documents that must stay clean; the text being edited defining
// the document's own type; categories switched by a settings file; and bad
// input that must end in messages.

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vsettings.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsclosestname.h"
#include "vyr/zelcompiler/vzeljslinter.h"
#include "vyr/zelcompiler/vzeljslogger.h"

#include <fstream>
#include <vector>

using namespace Vyr::StringLiterals;

namespace {

// Gives positions the same shape that at() builds from a line's text, such as "4:5+6", so reported
// and expected places can be compared as plain strings.
VString place(const VZelJS::SourceLocation &location)
{
    return VString::number(location.startLine) + u':' + VString::number(location.startColumn) +
           u'+' + VString::number(location.length);
}

// "<line>:<column>+<length> <text> [<id>]", and for a message with a fix a
// second entry "  fix <description> -> \"<replacement>\" @<line>:<column>+<length>".
VStringList rendered(const VZelJSLogger *logger)
{
    VStringList lines;
    // A null logger yields an empty list, just as a run without messages does. Tests that care
    // about the difference must look at logger() itself, as apiBeforeAndAfterRun() does.
    if (!logger)
        return lines;
    // Messages keep the logger's order, so a test comparing the whole list also pins the order in
    // which findings are reported.
    for (const VZelJS::LoggerMessage &message : logger->messages()) {
        lines << place(message.loc) + u' ' + message.message + u" [" + message.id + u']';
        // A message without a suggestion adds a single entry, one with a suggestion adds two. The
        // size of the returned list is therefore the number of messages plus the number of fixes.
        if (message.fixSuggestion) {
            const VZelJSFixSuggestion &fix = *message.fixSuggestion;
            lines << u"  fix "_s + fix.description() + u" -> \""_s + fix.replacement() + u"\" @"_s +
                         place(fix.location());
        }
    }
    return lines;
}

void writeFile(const VString &path, const std::string &content)
{
    // Binary mode keeps each "\n" as one byte on all platforms. An existing file is replaced, the
    // folder must already exist because ofstream creates none, and the content is flushed when the
    // stream is destroyed on return, before a linter reads it.
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << content;
}

VStringList installedImports()
{
    return {VString(VYR_IMPORTS_SOURCE_DIR)};
}

// Runs the linter on text held in memory and returns its findings as strings. The file at the path
// need not exist, but its name still matters: it decides which type name the document can use for
// itself. The result holds copies of the messages, so the same linter can be run again while
// earlier results are kept.
VStringList
lint(VZelJSLinter &linter, const VString &path, const VString &code,
     const VList<VZelJS::LoggerCategory> &categories = VZelJSLogger::defaultCategories())
{
    linter.lintFile(path, &code, true, nullptr, installedImports(), {}, {}, categories);
    return rendered(linter.logger());
}

// The default categories with the compiler's findings switched on.
VList<VZelJS::LoggerCategory> withCompilerWarnings()
{
    VList<VZelJS::LoggerCategory> categories = VZelJSLogger::defaultCategories();
    // Works on a copy of the default list and leaves levels and the other categories as they are.
    // Without a category named "compiler" the list would come back unchanged and the
    // compilerWarnings rows would miss their messages.
    for (VZelJS::LoggerCategory &category : categories) {
        if (category.name == u"compiler"_s)
            category.isDisabled = false;
    }
    return categories;
}

// A document of `count` lines made by `line` (given the index), inside a
// root object, and the findings expected on it: `expect` gives those of one
// line, given the line's text and number.
template<class Line, class Expect>
std::pair<VString, VStringList> generated(int count, Line line, Expect expect,
                                          const VString &head = u"import VyrBrisk\nItem {\n"_s)
{
    VString code = head;
    VStringList expected;
    const int firstLine = int(head.count(u'\n')) + 1;
    for (int i = 0; i < count; ++i) {
        // The callback must return a single line without a newline. An extra one would shift the
        // lines after it, and the expected line numbers would no longer fit.
        const VString text = line(VString::number(i));
        code += text + u'\n';
        // One line may expect several entries, for example a finding and its fix. They are
        // appended in order, so the callback must list them as the linter reports them.
        expected << expect(text, firstLine + i, VString::number(i));
    }
    // The added brace closes the root object, so a head passed by a caller has to leave exactly
    // one brace open.
    return {code + u"}\n"_s, expected};
}

// "<line>:<column>+<length>" of the first `name` in the line `text`.
VString at(const VString &text, int line, const VString &name)
{
    return VString::number(line) + u':' + VString::number(text.indexOf(name) + 1) + u'+' +
           VString::number(name.size());
}

VStringList unqualified(const VString &text, int line, const VString &name,
                        const VString &nearest = VString())
{
    // The fix replaces the name itself, so both entries carry the same place. With the default
    // empty nearest name, the finding is expected to stand without a suggestion.
    VStringList lines{at(text, line, name) + u" Unqualified access [unqualified]"_s};
    if (!nearest.isEmpty())
        lines << u"  fix Did you mean \""_s + nearest + u"\"? -> \""_s + nearest + u"\" @"_s +
                     at(text, line, name);
    return lines;
}

VStringList missingProperty(const VString &text, int line, const VString &name,
                            const VString &nearest)
{
    // The fix entry is part of the result in each case, so this helper suits just those
    // misspellings that have a near name. A property without one needs its expectation written
    // out.
    return {at(text, line, name) + u" Could not find property \""_s + name +
                u"\". [missing-property]"_s,
            u"  fix Did you mean \""_s + nearest + u"\"? -> \""_s + nearest + u"\" @"_s +
                at(text, line, name)};
}

} // namespace

// A function ending in _data fills a table, and the function of the same name without the suffix
// runs once per row. The class has no fields: the tests build their own linter, temporary folder
// or index, so they do not depend on the order they run in.
class TestVZelJSLinter : public VObject
{
    V_OBJECT(TestVZelJSLinter, VObject)

public:
    void findings_data();
    void findings();
    void cleanDocuments_data();
    void cleanDocuments();
    void editedTextDefinesOwnType();
    void settingsFileSwitchesCategories();
    void syntaxErrorsAndWhatParsed();
    void apiBeforeAndAfterRun();
    void badInput_data();
    void badInput();
    void deepAndLargeDocuments();
    void generatedDocuments_data();
    void generatedDocuments();
    void compilerWarnings_data();
    void compilerWarnings();
    void nameIndexOffersEveryNearName();
    void childOfResolvedComponent();

    // This list repeats each function declared above, the _data ones included. A new test has to
    // be added in both places.
    V_META_BEGIN
    V_SLOT(findings_data)
    V_SLOT(findings)
    V_SLOT(cleanDocuments_data)
    V_SLOT(cleanDocuments)
    V_SLOT(editedTextDefinesOwnType)
    V_SLOT(settingsFileSwitchesCategories)
    V_SLOT(syntaxErrorsAndWhatParsed)
    V_SLOT(apiBeforeAndAfterRun)
    V_SLOT(badInput_data)
    V_SLOT(badInput)
    V_SLOT(deepAndLargeDocuments)
    V_SLOT(generatedDocuments_data)
    V_SLOT(generatedDocuments)
    V_SLOT(compilerWarnings_data)
    V_SLOT(compilerWarnings)
    V_SLOT(nameIndexOffersEveryNearName)
    V_SLOT(childOfResolvedComponent)
    V_META_END
};

// Each row gives a document and the complete list of findings for it, compared entry by entry. An
// additional message, a missing fix or a different order fails the row.
void TestVZelJSLinter::findings_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("expected");

    // Positions are 1-based line and column with the length after "+".
    VTest::newRow("misspelt property and a name found nowhere")
        << u"import VyrBrisk\n\nItem {\n    wildth: zzz\n}\n"_s
        << VStringList{
               u"4:5+6 Could not find property \"wildth\". [missing-property]"_s,
               u"  fix Did you mean \"width\"? -> \"width\" @4:5+6"_s,
               u"4:13+3 Unqualified access [unqualified]"_s,
               u"  fix Did you mean \"z\"? -> \"z\" @4:13+3"_s,
           };
    // The failed import gives two messages at the module's name, and the unresolved root type
    // gives a third. "Component" can be offered although the document imports no module that was
    // found. Neither wildth nor zzz is reported, because the type of the object holding them is
    // unknown.
    VTest::newRow("module not found, then a type of it: nothing inside is checked")
        << u"import MyModule\n\nMyComponent {\n    wildth: zzz\n}\n"_s
        << VStringList{
               u"1:8+8 Warnings occurred while importing module \"MyModule\": [import]"_s,
               u"1:8+8 Failed to import MyModule. Are your import paths set up properly? [import]"_s,
               u"3:1+11 MyComponent was not found. Did you add all imports and dependencies? [import]"_s,
               u"  fix Did you mean \"Component\"? -> \"Component\" @3:1+11"_s,
           };
    // The property exists on the outer object, but that object has no id to read it through, so
    // the finding carries no fix. The next row adds the id.
    VTest::newRow("property of an enclosing object without id")
        << u"import VyrBrisk\nItem {\n    property int unqualifiedAccess: 42\n    Item {\n"
           u"        property int i: unqualifiedAccess\n    }\n}\n"_s
        << VStringList{u"5:25+17 Unqualified access [unqualified]"_s};
    // The fix has length 0: it inserts "hello." at column 12, in front of the name, and turns "x:
    // answer" into "x: hello.answer".
    VTest::newRow("property of an enclosing object with an id")
        << u"import VyrBrisk\nItem {\n    id: hello\n    property int answer: 42\n    Item {\n"
           u"        x: answer\n    }\n}\n"_s
        << VStringList{
               u"6:12+6 Unqualified access [unqualified]"_s,
               u"  fix Read it through the id \"hello\" -> \"hello.\" @6:12+0"_s,
           };
    // Both xxx and why are read without being declared, yet one finding is expected, at the first
    // of them. Its fix declares both parameters in the signal's order and is inserted at column
    // 13, where the handler's expression begins.
    VTest::newRow("handler using an undeclared signal parameter")
        << u"import VyrBrisk\nItem {\n    signal done(int xxx, string why)\n"
           u"    onDone: console.log(xxx + why)\n}\n"_s
        << VStringList{
               u"4:25+3 Parameter \"xxx\" is not declared by the handler onDone "
               u"[signal-handler-parameters]"_s,
               u"  fix Declare the signal's parameters in a function -> \"(xxx, why) => \" @4:13+0"_s,
           };
    // The parameter belongs to a signal of the attached type, not to one of Item. The insertion
    // goes before the opening brace at column 21, giving "(event) => { console.log(event) }", so
    // the block becomes the function's body.
    VTest::newRow("attached handler using its signal's parameter")
        << u"import VyrBrisk\nItem {\n    Keys.onPressed: { console.log(event) }\n}\n"_s
        << VStringList{
               u"3:35+5 Parameter \"event\" is not declared by the handler onPressed "
               u"[signal-handler-parameters]"_s,
               u"  fix Declare the signal's parameters in a function -> \"(event) => \" @3:21+0"_s,
           };
    // The place covers the member alone, not the type in front of it: "Middle" begins at column
    // 39. This kind of lookup has its own wording, and no fix is expected here.
    VTest::newRow("member of a type that it lacks")
        << u"import VyrBrisk\nItem {\n    property var e: SystemInformation.Middle\n}\n"_s
        << VStringList{u"3:39+6 Member \"Middle\" not found on type \"SystemInformation\" "
                       u"[missing-property]"_s};
    // The finding points at the type name of the child object, at column 9, and not at the parent
    // that has no place for it.
    VTest::newRow("child object of a type without default property")
        << u"import VyrBrisk\nItem {\n    VyrObject {\n        Item {}\n    }\n}\n"_s
        << VStringList{
               u"4:9+4 Cannot assign to non-existent default property [missing-property]"_s};
    // Covers three ways of writing a nested name: dotted group, group in braces and attached
    // property. In the dotted forms the place begins after the dot, so "pixelSzie" is at column 10
    // and not at column 5.
    VTest::newRow("grouped and attached names the types lack")
        << u"import VyrBrisk\nText {\n    font.pixelSzie: 12\n    anchors { lfet: parent.left }\n"
           u"    Keys.enabeld: true\n}\n"_s
        << VStringList{
               u"3:10+9 Could not find property \"pixelSzie\". [missing-property]"_s,
               u"  fix Did you mean \"pixelSize\"? -> \"pixelSize\" @3:10+9"_s,
               u"4:15+4 Could not find property \"lfet\". [missing-property]"_s,
               u"  fix Did you mean \"left\"? -> \"left\" @4:15+4"_s,
               u"5:10+7 Could not find property \"enabeld\". [missing-property]"_s,
               u"  fix Did you mean \"enabled\"? -> \"enabled\" @5:10+7"_s,
           };
    // Ids count among the candidates for a near name. The place and the fix cover "helo" alone, so
    // the ".x" behind it survives the replacement.
    VTest::newRow("misspelt id")
        << u"import VyrBrisk\nItem {\n    id: hello\n    Item { x: helo.x }\n}\n"_s
        << VStringList{
               u"4:15+4 Unqualified access [unqualified]"_s,
               u"  fix Did you mean \"hello\"? -> \"hello\" @4:15+4"_s,
           };
    VTest::newRow("misspelt local name")
        << u"import VyrBrisk\nItem {\n    function f(count) { return cuont + 1 }\n}\n"_s
        << VStringList{
               u"3:32+5 Unqualified access [unqualified]"_s,
               u"  fix Did you mean \"count\"? -> \"count\" @3:32+5"_s,
           };
    // The two module names differ by one letter, so mixing up their messages would show. VyrBrisk
    // still loads after the two failures, which is why Item is not reported.
    VTest::newRow("two modules not found, in import order")
        << u"import foobar\nimport foobaz\nimport VyrBrisk\nItem {}\n"_s
        << VStringList{
               u"1:8+6 Warnings occurred while importing module \"foobar\": [import]"_s,
               u"1:8+6 Failed to import foobar. Are your import paths set up properly? [import]"_s,
               u"2:8+6 Warnings occurred while importing module \"foobaz\": [import]"_s,
               u"2:8+6 Failed to import foobaz. Are your import paths set up properly? [import]"_s,
           };
}

void TestVZelJSLinter::findings()
{
    VFETCH(VString, code);
    VFETCH(VStringList, expected);
    VTemporaryDir dir;
    // A new linter for each row keeps modules loaded for one document from affecting the next.
    VZelJSLinter linter(installedImports());
    VCOMPARE(lint(linter, dir.path() + u"/Doc.zel"_s, code), expected);
}

// These rows guard against false findings: the documents use names the linter must resolve through
// scopes, types and modules. Any message at all fails a row.
void TestVZelJSLinter::cleanDocuments_data()
{
    VTest::addColumn<VString>("code");

    // onDone names its signal's parameter itself and so needs no finding. onWidthChanged reads
    // width, a property of the object and not a parameter, and therefore needs no function around
    // it.
    VTest::newRow("handler declaring its parameters")
        << u"import VyrBrisk\nItem {\n    signal done(int xxx)\n"
           u"    onDone: (xxx) => console.log(xxx)\n    onWidthChanged: console.log(width)\n}\n"_s;
    // Names come from several scopes at once: the function's parameter and its let variables, the
    // loop variable, the id of the root object and the parent property.
    VTest::newRow("ids, own and parent properties, JavaScript names")
        << u"import VyrBrisk\nItem {\n    id: root\n    property int count: 3\n"
           u"    function twice(a) { let b = a * 2; for (let i = 0; i < b; ++i) {} return b }\n"
           u"    Rectangle {\n        width: root.width + parent.height\n"
           u"        color: \"red\"\n        height: root.twice(root.count)\n    }\n}\n"_s;
    VTest::newRow("grouped, attached and builtin names")
        << u"import VyrBrisk\nText {\n    font.pixelSize: 12\n    font { bold: true }\n"
           u"    anchors.left: parent.left\n    Keys.enabled: true\n"
           u"    Component.onCompleted: console.log(Math.abs(-1), JSON.stringify(1))\n"
           u"    property point p: Vyr.point(1, 2)\n"
           u"    property var order: SystemInformation.byteOrder === SystemInformation.Little\n}\n"_s;
    VTest::newRow("children of a component and of a default property")
        << u"import VyrBrisk\nItem {\n    Component {\n        id: delegate\n        Item {}\n    "
           u"}\n"
           u"    Item { Rectangle {} }\n}\n"_s;
    // Doc is the document's own type, named after the file name that cleanDocuments() passes.
    // Renaming the file there would break this row. A value can be reached directly or through the
    // name of its enumeration.
    VTest::newRow("own enumeration read through the own type")
        << u"import VyrBrisk\nItem {\n    enum Hello { World, Vyr, Kitty }\n"
           u"    property var xxx: Doc.Vyr\n    property var yyy: Doc.Hello.World\n}\n"_s;
    // Each name here is introduced by a different JavaScript construct: destructuring, rest
    // parameter, catch variable, class, loop key. "named" is visible inside its own function
    // expression, and "arguments" exists without being declared.
    VTest::newRow("JavaScript declarations of every kind")
        << u"import VyrBrisk\nItem {\n    function f(a, [b, c], {d}, ...rest) {\n"
           u"        function inner(e) { return e + a }\n"
           u"        const g = (h) => h * 2; var k = function named(m) { return "
           u"named(arguments[0]) };\n"
           u"        for (const n of rest) { try { inner(n) } catch (error) { console.error(error) "
           u"} }\n"
           u"        for (let key in d) { switch (key) { case \"a\": { let s = key; break } } }\n"
           u"        class Point { constructor(p) { this.p = p } }\n"
           u"        return new Point(g(b) + c + k(1) + inner(2) + typeof undefined + NaN)\n"
           u"    }\n}\n"_s;
    // The alias refers to the id inner before the line that declares it, and that id sits on an
    // object of the inline component Box. Ids and components must thus be known before names are
    // checked.
    VTest::newRow("aliases, inline components and required properties")
        << u"import VyrBrisk\nItem {\n    id: root\n    property alias innerWidth: inner.width\n"
           u"    required property int size\n    component Box: Rectangle { color: \"red\" }\n"
           u"    Box { id: inner; width: root.size; radius: 2 }\n"
           u"    ListView { delegate: Text { text: ListView.view.count } }\n}\n"_s;
    // width is meant for the object named by target, so it must not be looked up as a property of
    // PropertyChanges itself.
    VTest::newRow("bindings applied to another object")
        << u"import VyrBrisk\nItem {\n    id: box\n    State {\n"
           u"        PropertyChanges { target: box; width: 10 }\n    }\n}\n"_s;
}

void TestVZelJSLinter::cleanDocuments()
{
    VFETCH(VString, code);
    VTemporaryDir dir;
    VZelJSLinter linter(installedImports());
    // Compared as one text, so that a failure shows the messages.
    VCOMPARE(lint(linter, dir.path() + u"/Doc.zel"_s, code).join(u'\n'), VString());
}

void TestVZelJSLinter::editedTextDefinesOwnType()
{
    // The file on disk has no enumeration; the text being edited declares
    // one, and the own type's member is found in it.
    VTemporaryDir dir;
    // The file name makes the document's own type SimpleItem, the name that both edited texts use
    // to reach the enumeration.
    const VString path = dir.path() + u"/SimpleItem.zel"_s;
    writeFile(path, "import VyrBrisk\nItem {\n}\n");
    VZelJSLinter linter(installedImports());

    // Stands for a name still being typed: "V" is no value of the enumeration yet, and the finding
    // at column 34 covers that one letter.
    const VString typing = u"import VyrBrisk\nItem {\n    enum Hello { World, Vyr, Kitty }\n"
                           u"    property var xxx: SimpleItem.V\n}\n"_s;
    VCOMPARE(lint(linter, path, typing),
             VStringList{u"4:34+1 Member \"V\" not found on type \"SimpleItem\" "
                         u"[missing-property]"_s});
    // Linted with the same linter and path as the text before. An empty result shows that the
    // second run uses its own text and does not carry over messages or types from the first.
    const VString typed = u"import VyrBrisk\nItem {\n    enum Hello { World, Vyr, Kitty }\n"
                          u"    property var xxx: SimpleItem.Vyr\n}\n"_s;
    VCOMPARE(lint(linter, path, typed), VStringList());
}

void TestVZelJSLinter::settingsFileSwitchesCategories()
{
    // One document serves all the runs below, so a difference in the findings comes from the
    // categories or, in one case, from the file name.
    const VString code = u"import VyrBrisk\nItem {\n    property int unqualifiedAccess: 42\n"
                         u"    Item {\n        property int i: unqualifiedAccess\n    }\n}\n"_s;
    VTemporaryDir dir;
    VZelJSLinter linter(installedImports());
    // Without settings the compiler's finding stays out.
    VCOMPARE(lint(linter, dir.path() + u"/Doc.zel"_s, code),
             VStringList{u"5:25+17 Unqualified access [unqualified]"_s});
    // A document whose file name starts in lower case is no type, so the
    // name equal to its file's does not resolve to the document.
    VCOMPARE(lint(linter, dir.path() + u"/unqualifiedAccess.zel"_s, code),
             VStringList{u"5:25+17 Unqualified access [unqualified]"_s});

    // Unknown keys and values leave the categories as they are.
    const VString odd = dir.path() + u"/odd.ini"_s;
    // Three kinds of entry to ignore: a key that names no category, a known key with an unknown
    // value, and a known key with an empty value.
    writeFile(odd, "[General]\nNoSuchCategory=error\nUnqualifiedAccess=loudly\n"
                   "CompilerWarnings=\n");
    VSettings oddSettings(odd, VSettings::IniFormat);
    VList<VZelJS::LoggerCategory> unchanged = VZelJSLogger::defaultCategories();
    VZelJS::LoggingUtils::updateLogLevels(unchanged, oddSettings, nullptr);
    VCOMPARE(unchanged.size(), VZelJSLogger::defaultCategories().size());
    // Compares index by index with a fresh default list, so the order of the categories has to
    // survive as well as their level and their disabled flag.
    for (vsizetype i = 0; i < unchanged.size(); ++i) {
        VCOMPARE(int(unchanged.at(i).level), int(VZelJSLogger::defaultCategories().at(i).level));
        VCOMPARE(unchanged.at(i).isDisabled, VZelJSLogger::defaultCategories().at(i).isDisabled);
    }
    VCOMPARE(lint(linter, dir.path() + u"/Doc.zel"_s, code, unchanged),
             VStringList{u"5:25+17 Unqualified access [unqualified]"_s});

    const VString ini = dir.path() + u"/.zellint.ini"_s;
    // The keys of the settings file differ from the ids printed in messages: UnqualifiedAccess
    // governs [unqualified] and CompilerWarnings governs [compiler].
    writeFile(ini, "[General]\nUnqualifiedAccess=disable\nCompilerWarnings=warning\n");
    VSettings settings(ini, VSettings::IniFormat);
    VList<VZelJS::LoggerCategory> categories = VZelJSLogger::defaultCategories();
    // Changes the passed list in place. The linter sees the settings through this list alone, as
    // lint() hands it no settings object.
    VZelJS::LoggingUtils::updateLogLevels(categories, settings, nullptr);
    // The two categories trade places: the unqualified finding is gone and the compiler's message
    // appears at the same place, 5:25+17. Disabling the first does not silence the second, though
    // both come from the same name.
    VCOMPARE(lint(linter, dir.path() + u"/Doc.zel"_s, code, categories),
             VStringList{u"5:25+17 Could not compile binding for i: Cannot access value for name "
                         u"unqualifiedAccess [compiler]"_s});
}

void TestVZelJSLinter::syntaxErrorsAndWhatParsed()
{
    // The parser's messages come first, under "syntax"; the checks still
    // look at what parsed.
    VTemporaryDir dir;
    VZelJSLinter linter(installedImports());
    // The missing value after "x:" makes the parser complain, while wildth on the line before is
    // complete and can still be checked against Item.
    const VString code = u"import VyrBrisk\nItem {\n    wildth: 1\n    x:\n}\n"_s;
    const VStringList lines = lint(linter, dir.path() + u"/Doc.zel"_s, code);
    VVERIFY(!lines.isEmpty());
    // Just part of the wording and the category are checked, which leaves the exact token and
    // position to the parser.
    VVERIFY(lines.first().contains(u"Expected token"_s));
    VVERIFY(lines.first().endsWith(u"[syntax]"_s));
    VVERIFY(lines.contains(u"3:5+6 Could not find property \"wildth\". [missing-property]"_s));

    // Nothing parsed: only the parser's messages.
    const VStringList broken = lint(linter, dir.path() + u"/Doc.zel"_s, u"Item { x: ( }"_s);
    VVERIFY(!broken.isEmpty());
    // The text has no import, so a check of types would have reported Item under another category.
    // Requiring [syntax] on each finding shows that no such check ran.
    for (const VString &line : broken) {
        // Fix entries end in a place instead of a category and are skipped. Their leading spaces
        // tell them apart from findings, which begin with a line number.
        if (!line.startsWith(u"  fix"_s))
            VVERIFY2(line.endsWith(u"[syntax]"_s), line.toUtf8().constData());
    }
}

void TestVZelJSLinter::apiBeforeAndAfterRun()
{
    VTemporaryDir dir;
    VZelJSLinter linter(installedImports());
    // The logger comes into being with the first run, so callers must expect null before it.
    VVERIFY(linter.logger() == nullptr);
    VVERIFY(linter.plugins().isEmpty());

    // Without text the file is read from disk; a missing file is reported.
    const VString path = dir.path() + u"/Disk.zel"_s;
    writeFile(path, "import VyrBrisk\nItem { wildth: 1 }\n");
    // A null text pointer makes the linter read the file. The category list is empty here, and the
    // missing-property finding is still expected, so an empty list does not mean that nothing is
    // reported.
    VCOMPARE(linter.lintFile(path, nullptr, true, nullptr, installedImports(), {}, {}, {}),
             VZelJSLinter::HasWarnings);
    VCOMPARE(rendered(linter.logger()).first(),
             u"2:8+6 Could not find property \"wildth\". [missing-property]"_s);
    // Failing to open has a result of its own, distinct from HasWarnings. The logger remains
    // available afterwards and holds one message.
    VCOMPARE(linter.lintFile(dir.path() + u"/Missing.zel"_s, nullptr, true, nullptr,
                             installedImports(), {}, {}, {}),
             VZelJSLinter::FailedToOpen);
    VVERIFY(linter.logger() != nullptr);
    VCOMPARE(linter.logger()->messages().size(), vsizetype(1));

    // The file at this path still contains the misspelling. LintSuccess for the clean text shows
    // that text passed in takes precedence over what is on disk.
    const VString clean = u"import VyrBrisk\nItem {}\n"_s;
    VJsonArray json;
    VCOMPARE(linter.lintFile(path, &clean, true, &json, installedImports(), {}, {}, {}),
             VZelJSLinter::LintSuccess);
    VVERIFY(json.isEmpty());
    const VString bad = u"import VyrBrisk\nItem { wildth: 1 }\n"_s;
    linter.lintFile(path, &bad, true, &json, installedImports(), {}, {}, {});
    // The finding has a fix, yet it makes one JSON entry, unlike the two entries that rendered()
    // gives. The id is that of the category, and the line is 1-based as in the messages.
    VCOMPARE(json.size(), vsizetype(1));
    VCOMPARE(json.at(0).toObject().value(u"id"_s).toString(), u"missing-property"_s);
    VCOMPARE(json.at(0).toObject().value(u"line"_s).toInt(), 2);
}

void TestVZelJSLinter::badInput_data()
{
    VTest::addColumn<VString>("layout"); // what the import path holds
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("expected");

    const VStringList notFound{
        u"1:8+6 Warnings occurred while importing module \"Broken\": [import]"_s,
        u"1:8+6 Failed to import Broken. Are your import paths set up properly? [import]"_s,
    };
    // The folder exists but lacks a zeldir, so the import fails like that of an absent module.
    // VyrBrisk is not imported here, which adds the third message about Item. The shared list is
    // copied before that message is appended.
    VTest::newRow("module folder without zeldir")
        << u"folder"_s << u"import Broken\nItem {}\n"_s
        << (VStringList(notFound) << u"2:1+4 Item was not found. Did you add all imports and "
                                     u"dependencies? [import]"_s);
    // The bad import path must not spoil the others: Broken fails, but VyrBrisk is found through
    // the installed path and Item resolves.
    VTest::newRow("import path that is a file")
        << u"file"_s << u"import Broken\nimport VyrBrisk\nItem {}\n"_s << notFound;
    // A has B as its root type and B has A, so resolving base types has to stop by itself. No
    // finding is expected for the document that uses A.
    VTest::newRow("documents importing each other")
        << u"cycle"_s << u"import VyrBrisk\nA {}\n"_s << VStringList();
    VTest::newRow("unreadable resource file")
        << u"resource"_s << u"import VyrBrisk\nItem {}\n"_s << VStringList();
}

void TestVZelJSLinter::badInput()
{
    VFETCH(VString, layout);
    VFETCH(VString, code);
    VFETCH(VStringList, expected);
    VTemporaryDir dir;
    VStringList importPaths = installedImports();
    VStringList resources;
    const VString extra = dir.path() + u"/imports"_s;
    // Made for each layout, since writeFile() needs the folder to exist. Just the "folder" and
    // "file" layouts add something below it to the import paths.
    VDir().mkpath(extra + u"/Broken"_s);
    if (layout == u"folder"_s) {
        writeFile(extra + u"/Broken/plugins.zeltypes"_s, "Module {}\n");
        // Put in front of the installed path, so the bad entry is met first and the search has to
        // go on past it.
        importPaths.prepend(extra);
    } else if (layout == u"file"_s) {
        writeFile(extra + u"/afile"_s, "not a folder\n");
        importPaths.prepend(extra + u"/afile"_s);
    } else if (layout == u"cycle"_s) {
        // These go beside Doc.zel rather than into an import path, because the document uses A
        // without importing a module for it.
        writeFile(dir.path() + u"/A.zel"_s, "import VyrBrisk\nB { }\n");
        writeFile(dir.path() + u"/B.zel"_s, "import VyrBrisk\nA { }\n");
    } else if (layout == u"resource"_s) {
        // Two ways for a resource file to be unreadable: a path that does not exist and a path
        // that is a folder.
        resources << dir.path() + u"/missing.vrc"_s << dir.path();
    }
    VZelJSLinter linter(importPaths);
    // Called directly because lint() fixes the import paths and passes no resource files, the two
    // things these rows vary.
    linter.lintFile(dir.path() + u"/Doc.zel"_s, &code, true, nullptr, importPaths, {}, resources,
                    VZelJSLogger::defaultCategories());
    VCOMPARE(rendered(linter.logger()), expected);
}

void TestVZelJSLinter::deepAndLargeDocuments()
{
    VTemporaryDir dir;
    VZelJSLinter linter(installedImports());
    const VString path = dir.path() + u"/Doc.zel"_s;

    // Nesting far beyond the parser's limit: messages, no crash.
    VString deep = u"import VyrBrisk\nItem { x: "_s;
    for (int i = 0; i < 10000; ++i)
        deep += u'(';
    deep += u'1';
    for (int i = 0; i < 10000; ++i)
        deep += u')';
    deep += u" }\n"_s;
    VVERIFY(!lint(linter, path, deep).isEmpty());

    VString objects = u"import VyrBrisk\n"_s;
    for (int i = 0; i < 10000; ++i)
        objects += u"Item {\n"_s;
    for (int i = 0; i < 10000; ++i)
        objects += u"}\n"_s;
    // Here the depth lies in objects instead of expressions. As above, it is enough that the run
    // returns and reports something.
    VVERIFY(!lint(linter, path, objects).isEmpty());

    // A very long name is measured against no candidate.
    const VString longName(100000, u'w');
    const VStringList lines =
        lint(linter, path,
             u"import VyrBrisk\nItem { "_s + longName + u": 1; x: "_s + longName + u" }\n"_s);
    // Exactly two entries means two findings and no fixes, so neither use of the long name was
    // given a suggestion.
    VCOMPARE(lines.size(), 2);
    VVERIFY(lines.at(0).startsWith(u"2:8+100000 Could not find property"_s));
    VVERIFY(lines.at(1).endsWith(u"Unqualified access [unqualified]"_s));

    // About 10 MB of text: every binding is checked.
    VString large = u"import VyrBrisk\nItem {\n"_s;
    const VString line = u"    Item { width: parent.width + 1; height: Math.abs(-2); x: 0 }\n"_s;
    // The line has 65 characters with its newline, so 10485760 / 65 gives 161319 copies.
    const int count = int(10 * 1024 * 1024 / line.size());
    large.reserve(large.size() + line.size() * count + 4);
    for (int i = 0; i < count; ++i)
        large += line;
    large += u"    Item { wildth: 1 }\n}\n"_s;
    const VStringList largeLines = lint(linter, path, large);
    // One finding and its fix, both for the last object. The copies before it must produce
    // nothing.
    VCOMPARE(largeLines.size(), 2);
    // The text before the first space is the place. Two head lines and count copies come before
    // the misspelling, so it is on line count + 3, that is 161322, at column 12.
    VCOMPARE(largeLines.at(0).left(largeLines.at(0).indexOf(u' ')),
             VString::number(count + 3) + u":12+6"_s);
}

void TestVZelJSLinter::generatedDocuments_data()
{
    // Many names of one scope, many misspelt ones: each misspelt name gets
    // the one name of its row a character away. The names are far from
    // every name of the types, the ids and the global object.
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("expected");
    // Feeds the pair made by generated() into the two columns, in the order in which they were
    // added above.
    const auto row = [](const char *name, const std::pair<VString, VStringList> &document) {
        VTest::newRow(name) << document.first << document.second;
    };
    // The number at the end keeps the right answer unique: quxb7 is one change away from quxa7 but
    // two from quxa8 or quxa17.
    row("methods reading a misspelling of their own name",
        generated(
            60,
            [](const VString &i) {
                return u"    function quxa"_s + i + u"() { return quxb"_s + i + u" }"_s;
            },
            [](const VString &text, int line, const VString &i) {
                return unqualified(text, line, u"quxb"_s + i, u"quxa"_s + i);
            }));
    row("methods reading names found nowhere and near nothing",
        generated(
            60,
            [](const VString &i) {
                return u"    function step"_s + i + u"() { return nowhere"_s + i + u" }"_s;
            },
            [](const VString &text, int line, const VString &i) {
                return unqualified(text, line, u"nowhere"_s + i);
            }));
    // The 40 ids belong to sibling objects, yet each is a candidate throughout the document. For
    // index 0 the misspelling is expected at "3:26+5".
    row("misspelt ids", generated(
                            40,
                            [](const VString &i) {
                                return u"    Item { id: cell"_s + i + u"; x: cekl"_s + i +
                                       u".x }"_s;
                            },
                            [](const VString &text, int line, const VString &i) {
                                return unqualified(text, line, u"cekl"_s + i, u"cell"_s + i);
                            }));
    row("bindings of misspelt own properties",
        generated(
            40,
            [](const VString &i) {
                return u"    property int knob"_s + i + u": 0; knoc"_s + i + u": 1"_s;
            },
            [](const VString &text, int line, const VString &i) {
                return missingProperty(text, line, u"knoc"_s + i, u"knob"_s + i);
            }));
    // Each line has the same text, so the same two misspellings recur on 40 lines. Each occurrence
    // must be reported again with its fix, the property name before the value as they stand in the
    // line.
    row("objects of one type misspelling its names",
        generated(
            40, [](const VString &) { return u"    Rectangle { colr: \"red\"; width: opacty }"_s; },
            [](const VString &text, int line, const VString &) {
                return missingProperty(text, line, u"colr"_s, u"color"_s) +
                       unqualified(text, line, u"opacty"_s, u"opacity"_s);
            }));
}

void TestVZelJSLinter::generatedDocuments()
{
    VFETCH(VString, code);
    VFETCH(VStringList, expected);
    VTemporaryDir dir;
    VZelJSLinter linter(installedImports());
    VCOMPARE(lint(linter, dir.path() + u"/Doc.zel"_s, code).join(u'\n'), expected.join(u'\n'));
}

void TestVZelJSLinter::compilerWarnings_data()
{
    // With the compiler's findings on: a binding reading a name unqualified
    // cannot be compiled; a handler is no binding the compiler compiles.
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("expected");
    // With the category on, the same name gives two findings at one place, the unqualified access
    // first and the compiler's message second.
    VTest::newRow("property binding")
        << u"import VyrBrisk\nItem {\n    x: nowhere\n}\n"_s
        << VStringList{u"3:8+7 Unqualified access [unqualified]"_s,
                       u"3:8+7 Could not compile binding for x: Cannot access value for name "
                       u"nowhere [compiler]"_s};
    VTest::newRow("signal handler")
        << u"import VyrBrisk\nItem {\n    onWidthChanged: console.log(nowhere)\n}\n"_s
        << VStringList{u"3:33+7 Unqualified access [unqualified]"_s};
    VTest::newRow("attached signal handler")
        << u"import VyrBrisk\nItem {\n    Component.onCompleted: console.log(nowhere)\n}\n"_s
        << VStringList{u"3:40+7 Unqualified access [unqualified]"_s};
}

void TestVZelJSLinter::compilerWarnings()
{
    VFETCH(VString, code);
    VFETCH(VStringList, expected);
    VTemporaryDir dir;
    VZelJSLinter linter(installedImports());
    VCOMPARE(lint(linter, dir.path() + u"/Doc.zel"_s, code, withCompilerWarnings()), expected);
}

void TestVZelJSLinter::nameIndexOffersEveryNearName()
{
    // The index gives the answer a pass over every name gives: names of one
    // pattern (many near each other), repeated letters (deletions giving
    // the same form), names around the long-name limit, internal names.
    std::vector<VString> names;
    // Multiples of 7 from item0 to item2093. The written name "item1000" is not among them but is
    // one digit away from item1001.
    for (int i = 0; i < 300; ++i)
        names.push_back(u"item"_s + VString::number(i * 7));
    // Gives names of one repeated letter from 1 to 48 characters, and names of the same lengths
    // whose last letter differs. At length 1 the second form is just "c".
    for (int length = 1; length <= 48; ++length) {
        names.push_back(VString(length, u'a'));
        names.push_back(VString(length - 1, u'b') + u'c');
    }
    names.push_back(u"sec$ret"_s);
    names.push_back(u"width"_s);
    const VZelJSNameIndex index(names);
    // Covers swapped, missing and doubled letters, a name lacking the "$" of its candidate, a
    // single letter, the empty name and an exact match.
    VStringList written{u"item"_s, u"itme7"_s,  u"item1000"_s, u"tem14"_s, u"iteem21"_s, u"widht"_s,
                        u"wdth"_s, u"secret"_s, u"x"_s,        u""_s,      u"width"_s};
    // Runs past the longest candidate of 48 characters. The names with an added "x" or "cc" reach
    // 51, so lengths on both sides of the candidates' range are tried.
    for (int length = 1; length <= 50; ++length) {
        written << VString(length, u'a') + u'x' << VString(length, u'b');
        written << VString(length, u'b').left(length - 1) + u"cc"_s;
    }
    for (const VString &name : written) {
        // The reference answer comes from considering each name in turn. The index may offer fewer
        // candidates, but the result must be equal, including the case where no name is close
        // enough.
        VZelJSClosestName everyName(name);
        for (const VString &candidate : names)
            everyName.consider(candidate);
        VZelJSClosestName indexed(name);
        index.offerTo(indexed);
        VCOMPARE(indexed.result(), everyName.result());
    }
    // A small set is offered whole.
    const VZelJSNameIndex small(std::vector<VString>{u"alpha"_s, u"beta"_s});
    // "bata" is one letter away from "beta", so the expected answer can be stated outright here
    // instead of being compared with a full pass.
    VZelJSClosestName closest(u"bata"_s);
    small.offerTo(closest);
    VCOMPARE(closest.result(), u"beta"_s);
}

void TestVZelJSLinter::childOfResolvedComponent()
{
    // The child of a Component is its content, no value of a default
    // property. The builtin Component names a base of another module; this
    // module's is found with its base, so its objects are checked.
    VTemporaryDir dir;
    const VString module = dir.path() + u"/imports/Probe"_s;
    VDir().mkpath(module);
    // The zeldir file makes the folder a module and names the type description to load, which is
    // written next.
    writeFile(module + u"/zeldir"_s, "module Probe\ntypeinfo plugins.zeltypes\n");
    writeFile(module + u"/plugins.zeltypes"_s,
              "Module {\n"
              "    Component { name: \"VObject\"; exports: [\"Probe/ProbeObject 1.0\"] }\n"
              "    Component {\n        name: \"VZelComponent\"; prototype: \"VObject\"\n"
              "        exports: [\"Probe/ProbeComponent 1.0\"]\n    }\n}\n");
    // The installed imports are left out on purpose of the path list, so the types used below come
    // from Probe or are built in.
    const VStringList importPaths{dir.path() + u"/imports"_s};
    VZelJSLinter linter(importPaths);
    const auto findings = [&](const VString &code) {
        linter.lintFile(dir.path() + u"/Doc.zel"_s, &code, true, nullptr, importPaths, {}, {},
                        VZelJSLogger::defaultCategories());
        return rendered(linter.logger());
    };
    // The child is accepted although neither type description declares a default property, so the
    // exemption comes from the Component type itself.
    VCOMPARE(findings(u"import Probe\nProbeComponent {\n    ProbeObject {}\n}\n"_s), VStringList());
    // The counterpart: the same child under a plain ProbeObject is reported, which shows that
    // objects of this module are really checked and that the clean result above is no accident of
    // an unresolved type.
    VCOMPARE(findings(u"import Probe\nProbeObject {\n    ProbeObject {}\n}\n"_s),
             VStringList{u"3:5+11 Cannot assign to non-existent default property "
                         u"[missing-property]"_s});
}

VTEST_MAIN(TestVZelJSLinter)
