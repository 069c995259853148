// The formatting of one document as zelformat runs it: the expected texts
// are written from the layout rules (one statement per line, comments kept
// with their whitespace, bodies indented by four spaces), and every
// formatted text must come back unchanged from a second pass.

#include "zelformatdocument.h"
#include "zelformattestsupport.h"

#include "../zeldom/zeldomrepositoryfiles.h"

#include "zells/settings/vzelformatoptions.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vyr::Literals;
using VZelJS::Dom::LineWriterOptions;

namespace {

using ZelFormatTest::optionsFor;
using ZelFormatTest::readSource;

// The option sets the formatter has, each with and without a column width.
const std::vector<VStringList> &optionSets()
{
    static const std::vector<VStringList> sets = {
        {},
        {u"-n"_s},
        {u"-t"_s},
        {u"-w"_s, u"2"_s},
        {u"-S"_s},
        {u"-n"_s, u"--objects-spacing"_s, u"--functions-spacing"_s},
        {u"-W"_s, u"30"_s},
        {u"-W"_s, u"80"_s},
        {u"-W"_s, u"30"_s, u"-n"_s, u"--objects-spacing"_s, u"--functions-spacing"_s, u"-S"_s},
        {u"-W"_s, u"40"_s, u"-t"_s},
    };
    return sets;
}

// How `check` ended in a child process that ends without the exit handlers
// (nothing of the parent's state is torn down twice, and documents left for
// the end of the process stay with the child): 0 when it held, 1 when it did
// not, -1 when the child did not end normally (an abort). With
// `withoutThreads` the system gives the child no thread (every request for
// one is answered as when none are left); 2 when that could not be done here.
int inChild(const std::function<bool()> &check, bool withoutThreads = false)
{
    const pid_t child = fork();
    if (child == 0 && withoutThreads) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAGAIN & SECCOMP_RET_DATA)),
        };
        sock_fprog program{sizeof filter / sizeof filter[0], filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(2);
        pthread_t probe;
        if (pthread_create(
                &probe, nullptr, [](void *) -> void * { return nullptr; }, nullptr) == 0)
            _exit(2);
    }
    if (child == 0) {
        // Whatever escapes the check ends the child (it must not go on
        // with the parent's test run).
        const auto run = [&check]() noexcept { return check(); };
        _exit(run() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

class TestZelformatDocument : public VObject
{
    V_OBJECT(TestZelformatDocument, VObject)

private:
    void formatted_data();
    void formatted();
    void longExpression();
    void refused_data();
    void refused();
    void dataFoldersStable_data();
    void dataFoldersStable();
    void normalizedDocumentsStable_data();
    void normalizedDocumentsStable();
    void syntaxErrorsLocated_data();
    void syntaxErrorsLocated();
    void utf8OnRequest_data();
    void utf8OnRequest();
    void sideThreadsGiveTheSameResult_data();
    void sideThreadsGiveTheSameResult();
    void withoutThreads_data();
    void withoutThreads();
    void parkedTexts_data();
    void parkedTexts();
    void compactTexts_data();
    void compactTexts();
    void compactTextsIntoRoom_data();
    void compactTextsIntoRoom();
    void textReadAgain_data();
    void textReadAgain();

    V_META_BEGIN
    V_SLOT(formatted_data)
    V_SLOT(formatted)
    V_SLOT(longExpression)
    V_SLOT(refused_data)
    V_SLOT(refused)
    V_SLOT(dataFoldersStable_data)
    V_SLOT(dataFoldersStable)
    V_SLOT(normalizedDocumentsStable_data)
    V_SLOT(normalizedDocumentsStable)
    V_SLOT(syntaxErrorsLocated_data)
    V_SLOT(syntaxErrorsLocated)
    V_SLOT(utf8OnRequest_data)
    V_SLOT(utf8OnRequest)
    V_SLOT(sideThreadsGiveTheSameResult_data)
    V_SLOT(sideThreadsGiveTheSameResult)
    V_SLOT(withoutThreads_data)
    V_SLOT(withoutThreads)
    V_SLOT(parkedTexts_data)
    V_SLOT(parkedTexts)
    V_SLOT(compactTexts_data)
    V_SLOT(compactTexts)
    V_SLOT(compactTextsIntoRoom_data)
    V_SLOT(compactTextsIntoRoom)
    V_SLOT(textReadAgain_data)
    V_SLOT(textReadAgain)
    V_META_END
};

void TestZelformatDocument::formatted_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VString>("input");
    VTest::addColumn<VString>("expected");
    const auto row = [](const char *name, const char16_t *path, VStringList args,
                        const char16_t *input, const char16_t *expected) {
        VTest::newRow(name) << VString(path) << args << VString(input) << VString(expected);
    };

    // A comment marked in the old way that only scripts know keeps its marker.
    row("script, comment opened in the old way after code", u"a.js", {}, u"var a = 1<!--foo\n",
        u"var a = 1;<!--foo\n");
    row("script, comment opened in the old way inside an expression", u"a.js", {},
        u"a <!--bar\n+b\n", u"a <!--bar\n+ b;\n");
    row("script, comment closed in the old way first on its line", u"a.js", {},
        u"x = 1;\n--> note\ny = 2;\n", u"x = 1;\n--> note\ny = 2;\n");

    // A method whose body holds only comments keeps them once, inside.
    row("method with only a comment", u"a.zel", {},
        u"Item {\n    function f() {\n        // TODO\n    }\n}\n",
        u"Item {\n    function f() {\n        // TODO\n    }\n}\n");

    // Comments go to the nearest element that can hold them.
    // An empty list has no element inside to hold the comment: the list
    // itself takes it, before its brackets.
    row("comment in an empty list", u"a.zel", {}, u"Item {\n    states: [ /* c */ ]\n}\n",
        u"Item {\n    states: /* c */ []\n}\n");
    row("comment in the parentheses of a signal", u"a.zel", {},
        u"Item {\n    signal s(/* c */)\n}\n", u"Item {\n    signal s(/* c */)\n}\n");
    row("comment after on", u"a.zel", {}, u"Item {\n    Behavior on /* c */ x {}\n}\n",
        u"Item {\n    Behavior on /* c */ x {}\n}\n");
    row("comments around on and its name", u"a.zel", {},
        u"Item {\n    NumberAnimation /* a */ on /* b */ x /* c */ {}\n}\n",
        u"Item {\n    NumberAnimation /* a */ on /* b */ x /* c */ {}\n}\n");
    row("comments around the colon of an id", u"a.zel", {},
        u"Item {\n    id /* a */ : /* b */ root\n}\n",
        u"Item {\n    id /* a */ : /* b */ root\n}\n");
    row("comment in a list type", u"a.zel", {}, u"Item {\n    property list</* c */Item> l\n}\n",
        u"Item {\n    property list</* c */Item> l\n}\n");
    // A comment between an id's name and a semicolon stays after the name;
    // the semicolon goes, as after a binding's value.
    row("comment after an id before its semicolon", u"a.zel", {},
        u"Item {\n    id: root /* c */ ;\n}\n", u"Item {\n    id: root /* c */\n}\n");
    row("line comment after an id, semicolon on the next line", u"a.zel", {},
        u"Item {\n    id: root // c\n    ;\n}\n", u"Item {\n    id: root // c\n}\n");
    // Two objects with ids of one name: each keeps the comment of its own.
    row("comment before the second of two ids of one name", u"a.zel", {},
        u"Item {\n    Item {\n        id: a\n    }\n    Item {\n        // before\n        id: a\n"
        u"    }\n}\n",
        u"Item {\n    Item {\n        id: a\n    }\n    Item {\n        // before\n        id: a\n"
        u"    }\n}\n");
    // A comment after the comma of a method's parameter follows the comma
    // and a space; after a line comment the next parameter starts a line.
    row("line comment after the comma of a method parameter", u"a.zel", {},
        u"Item {\n    function f(a, // first\n               b) {\n        return a + b\n    "
        u"}\n}\n",
        u"Item {\n    function f(a, // first\n    b) {\n        return a + b;\n    }\n}\n");
    row("comments after the commas of method parameters", u"a.zel", {},
        u"Item {\n    function f(a, /* b */ b, /* c */ c) {}\n}\n",
        u"Item {\n    function f(a, /* b */ b, /* c */ c) {\n    }\n}\n");
    // A comment after a parameter's default value stays after the value,
    // before the comma; one between the name and the equals sign stays there.
    row("comment after the default value of a method parameter", u"a.zel", {},
        u"Item {\n    function f(a = 1 /*d*/, b) {}\n}\n",
        u"Item {\n    function f(a = 1 /*d*/, b) {\n    }\n}\n");
    row("comments around the equals sign of a default value", u"a.zel", {},
        u"Item {\n    function f(a /*x*/ = /*y*/ g(1) /*z*/, b = 2 /*e*/) {}\n}\n",
        u"Item {\n    function f(a /*x*/ = /*y*/ g(1) /*z*/, b = 2 /*e*/) {\n    }\n}\n");

    row("comment before a binding that joins its property", u"a.zel", {u"-n"_s},
        u"Item {\n    property int hello\n\n    // before the binding\n    hello: 1 // after\n}\n",
        u"Item {\n\n    // before the binding\n    property int hello: 1 // after\n}\n");

    // The comma of a comma expression keeps the comments beside it; after a
    // line comment the rest starts a line.
    row("line comment after the comma of a comma expression", u"a.js", {}, u"a = f, // c\n    x;\n",
        u"a = f, // c\nx;\n");
    row("block comments around the comma of a comma expression", u"a.js", {},
        u"a = f /* l */, /* r */ x;\n", u"a = f /* l */, /* r */ x;\n");
    // An empty switch has no clause to hold a comment: the comment stays
    // inside its braces, after the opening one.
    row("line comment in an empty switch", u"a.js", {}, u"switch (x) { // c\n}\n",
        u"switch (x) { // c\n}\n");
    row("block comment in an empty switch", u"a.js", {}, u"switch (y) { /* b */ }\n",
        u"switch (y) { /* b */\n}\n");

    // Stable from the first pass.
    row("comment after the last object of a list", u"a.zel", {},
        u"Item {\n    states: [\n        State {} // last\n    ]\n}\n",
        u"Item {\n    states: [\n        State {} // last\n    ]\n}\n");
    row("comment before else after a branch without braces", u"a.js", {},
        u"if (a) x = 0 /* C */;\nelse y = 1;\n", u"if (a)\n    x = 0; /* C */\nelse\n    y = 1;\n");

    // A column width never moves a comment that ends a line: the only place
    // to break this line is before a comment.
    row("line comment after a statement longer than the column width", u"a.zel", {u"-W"_s, u"30"_s},
        u"Item {\n    function f() {\n        return (/*Ast Comment*/ 1) // after the statement\n"
        u"    }\n}\n",
        u"Item {\n    function f() {\n        return (/*Ast Comment*/ 1); // after the statement\n"
        u"    }\n}\n");

    // Nor is a line split after nothing but a comment: read again, the rest
    // would start a statement of its own, not continue one.
    row("block comment before a statement longer than the column width", u"a.js",
        {u"-W"_s, u"30"_s}, u"/* a comment of thirty columns */ -c\n",
        u"/* a comment of thirty columns */ -c;\n");
    row("indented block comment before a statement longer than the column width", u"a.js",
        {u"-W"_s, u"30"_s, u"-n"_s}, u"function f() {\n    /* a comment wider than that */ -c\n}\n",
        u"function f() {\n    /* a comment wider than that */ -c;\n}\n");

    // A column width reads a script's comments of the old form as comments:
    // never split, never taken for code that a line break continues.
    row("script, old-style comment longer than the column width", u"a.js", {u"-W"_s, u"30"_s},
        u"x = 1\n<!-- a comment wider than thirty:\ny = 2\n",
        u"x = 1;\n<!-- a comment wider than thirty:\ny = 2;\n");
    row("script, old-style comment with commas after code", u"a.js", {u"-W"_s, u"30"_s},
        u"x = 1 <!-- a, b, c, d, e, f, g, h, i, j\ny = 2\n",
        u"x = 1; <!-- a, b, c, d, e, f, g, h, i, j\ny = 2;\n");
    row("script, old-style comment closing first on its line", u"a.js", {u"-W"_s, u"30"_s},
        u"x = 1;\n--> a, b, c, d, e, f, g, h, i, j\ny = 2;\n",
        u"x = 1;\n--> a, b, c, d, e, f, g, h, i, j\ny = 2;\n");

    row("script, old-style comment closing after a block comment", u"a.js", {u"-W"_s, u"30"_s},
        u"t\n/**/ --> a, b, c, d, e, f, g, h\nu\n", u"t;\n/**/ --> a, b, c, d, e, f, g, h\nu;\n");

    // Line ends are read as line feeds whatever they were; a character with
    // a unit that holds a carriage return's byte is no line end.
    row("carriage returns with line feeds", u"a.zel", {}, u"Item {\r\n    x: 1\r\n}\r\n",
        u"Item {\n    x: 1\n}\n");
    row("carriage returns alone", u"a.zel", {}, u"Item {\r    x: 1\r}\r", u"Item {\n    x: 1\n}\n");
    row("characters holding the byte of a carriage return", u"a.zel", {},
        u"Item {\n    x: \"\u010d\u0d0a\"\n}\n", u"Item {\n    x: \"\u010d\u0d0a\"\n}\n");
    row("script, characters holding the byte of a carriage return", u"a.js", {},
        u"x='\u0d0d'\r\ny=2\n", u"x = '\u0d0d';\ny = 2;\n");

    // Normalized order keeps the bindings of one property in their order:
    // only the first is written with the property, and one that comes later
    // goes with the group of the one before it.
    row("interceptor before an object binding of one property", u"a.zel", {u"-n"_s},
        u"Item {\n    property Item p\n    Behavior on p {}\n    p: Item {}\n}\n",
        u"Item {\n    property Item p\n\n    Behavior on p {\n    }\n    p: Item {\n    }\n}\n");
    row("object binding before an interceptor of one property", u"a.zel", {u"-n"_s},
        u"Item {\n    property Item p\n    p: Item {}\n    Behavior on p {}\n}\n",
        u"Item {\n    property Item p: Item {\n    }\n\n    Behavior on p {\n    }\n}\n");
    row("interceptor before a plain binding", u"a.zel", {u"-n"_s},
        u"Item {\n    Behavior on x {}\n    x: 5\n    y: 1\n}\n",
        u"Item {\n    y: 1\n\n    Behavior on x {\n    }\n    x: 5\n}\n");
    // A comment on the line after the last child stays after it, also when
    // normalized order writes the components after the children.
    row("comment after the last child, components after it", u"a.zel", {u"-n"_s},
        u"Item {\n    component B: Item {}\n    Rectangle {}\n    // after the rectangle\n}\n",
        u"Item {\n    Rectangle {\n    }\n    // after the rectangle\n\n    component B: Item "
        u"{\n    }\n}\n");
    // The comments before the closing brace of a function body stand at the
    // body's indentation, whatever statement comes last.
    row("comment before the closing brace of a function, after a switch", u"a.js", {},
        u"function f(x) {\n    switch (x) {\n    case 1:\n        return 1\n    }\n    // end\n}\n",
        u"function f(x) {\n    switch (x) {\n    case 1:\n        return 1;\n    }\n    // "
        u"end\n}\n");
    row("comment before the closing brace of an arrow function, after a block", u"a.js", {},
        u"g(() => {\n    if (a) {\n        b()\n    }\n    /* end */\n})\n",
        u"g(() => {\n    if (a) {\n        b();\n    }\n    /* end */\n});\n");
    row("comment before the closing brace of a method, after a switch", u"a.zel", {},
        u"Item {\n    function f(x) {\n        switch (x) {\n        case 1:\n            return "
        u"1\n"
        u"        }\n        // end\n    }\n}\n",
        u"Item {\n    function f(x) {\n        switch (x) {\n        case 1:\n            return "
        u"1;\n        }\n        // end\n    }\n}\n");

    // Valid documents are written, not refused.
    row("generator method", u"a.zel", {}, u"Item {\n    function* g() { yield 1 }\n}\n",
        u"Item {\n    function* g() {\n        yield 1;\n    }\n}\n");
}

void TestZelformatDocument::formatted()
{
    VFETCH(VString, path);
    VFETCH(VStringList, args);
    VFETCH(VString, input);
    VFETCH(VString, expected);
    const LineWriterOptions options = optionsFor(args);
    const FormattedDocument first = formatDocument(path, input, options);
    VVERIFY2(first.ok, first.error.toUtf8().constData());
    VCOMPARE(first.text, expected);
    const FormattedDocument second = formatDocument(path, first.text, options);
    VVERIFY2(second.ok, second.error.toUtf8().constData());
    VCOMPARE(second.text, expected);
    // The last document of a process, whose check leaves what it read to
    // the end of the process, comes out the same.
    const FormattedDocument last = formatDocument(path, input, options, true, true);
    VVERIFY2(last.ok, last.error.toUtf8().constData());
    VCOMPARE(last.text, expected);
    VCOMPARE(last.utf8, expected.toUtf8());
}

// A long expression is formatted; one that nests deeper than the
// syntax-tree walks go is refused with that reason, not as a change of its
// program.
void TestZelformatDocument::longExpression()
{
    for (const int terms : {1000, 5000}) {
        VString input = u"x=1"_s;
        VString expected = u"x = 1"_s;
        for (int i = 1; i < terms; ++i) {
            input += u"+1"_s;
            expected += u" + 1"_s;
        }
        const FormattedDocument doc = formatDocument(u"long.js"_s, input + u"\n"_s, optionsFor({}));
        if (terms < 4095) {
            VVERIFY2(doc.ok, doc.error.toUtf8().constData());
            VCOMPARE(doc.text, expected + u";\n"_s);
        } else {
            VVERIFY(!doc.ok);
            VCOMPARE(doc.error, u"Formatting \"long.js\" is not possible: its program nests more "
                                u"than 4095 levels deep; the document is left as it is."_s);
        }
    }
}

void TestZelformatDocument::refused_data()
{
    VTest::addColumn<VStringList>("args");
    VTest::addColumn<VString>("input");
    const auto row = [](const char *name, VStringList args, const char16_t *input) {
        VTest::newRow(name) << args << VString(input);
    };
    // An object keeps only the last of two ids: written out, the first one
    // (and a comment beside it) would be gone.
    row("object with two ids", {}, u"Item {\n    id: root\n    id: other\n}\n");
    row("object with the same id twice and a comment", {},
        u"Item {\n    id: root\n    id: root // c\n}\n");
    row("object with two ids, imports sorted", {u"-S"_s}, u"Item {\n    id: a\n    id: b\n}\n");
    row("nested object with two ids", {u"-n"_s},
        u"Item {\n    Item {\n        id: a // c\n        id: b\n    }\n}\n");
}

// A document the formatter cannot write back whole is refused and nothing
// is written.
void TestZelformatDocument::refused()
{
    VFETCH(VStringList, args);
    VFETCH(VString, input);
    const FormattedDocument doc = formatDocument(u"a.zel"_s, input, optionsFor(args));
    VVERIFY2(!doc.ok, doc.text.toUtf8().constData());
    VCOMPARE(doc.text, VString());
    VCOMPARE(doc.error, u"Formatting \"a.zel\" did not give a stable document of the same "
                        u"content; the document is left as it is."_s);
}

void TestZelformatDocument::dataFoldersStable_data()
{
    VTest::addColumn<VString>("file");
    for (const char *folder :
         {"programs/zeldom/domdata", "programs/zeldom/formatter_cli_tests/data",
          "tests/src/zeldom/data/reformat", "tests/src/zeldom/data/indent"})
        ZelDomTest::addRepositoryFileRows(
            ZelDomTest::repositoryFiles({folder}, {".zel", ".js", ".mjs"}));
}

// Every document of the data folders that formats at all formats under
// every option set, and a second pass changes nothing.
void TestZelformatDocument::dataFoldersStable()
{
    VFETCH(VString, file);
    const VString input = readSource(file.toStdString());
    if (!formatDocument(file, input, optionsFor({})).ok)
        VSKIP("the document does not parse (a fixture of broken input)");
    for (const VStringList &args : optionSets()) {
        const LineWriterOptions options = optionsFor(args);
        const FormattedDocument first = formatDocument(file, input, options);
        const VString label = args.join(u" "_s) + u": "_s;
        VVERIFY2(first.ok, (label + first.error).toUtf8().constData());
        const FormattedDocument second = formatDocument(file, first.text, options);
        VVERIFY2(second.ok, (label + second.error).toUtf8().constData());
        VVERIFY2(second.text == first.text, (label + u"changed on a second pass:\n"_s + first.text +
                                             u"\n---\n"_s + second.text)
                                                .toUtf8()
                                                .constData());
    }
}

void TestZelformatDocument::normalizedDocumentsStable_data()
{
    VTest::addColumn<VString>("file");
    VTest::addColumn<VStringList>("args");
    const std::filesystem::path root = ZelDomTest::repositoryRoot();
    for (const char *file : {"programs/zel/scope_tests/data/orderedBindings.zel",
                             "programs/zells/zells_utils_tests/data/file1.zel"}) {
        for (const VStringList &args :
             {VStringList{u"-n"_s}, VStringList{u"-n"_s, u"--objects-spacing"_s}}) {
            const std::string row = std::string(file) + ", " + args.join(u" "_s).toStdString();
            VTest::newRow(row.c_str()) << VString::fromStdString((root / file).string()) << args;
        }
    }
}

// Documents whose normalized order once lost their meaning (two bindings of
// a property swapped) or their layout (a comment after the last child moved
// across an empty line on a second pass) format and stay formatted.
void TestZelformatDocument::normalizedDocumentsStable()
{
    VFETCH(VString, file);
    VFETCH(VStringList, args);
    VString failure;
    VVERIFY2(ZelFormatTest::stableUnder(file, readSource(file.toStdString()), {args}, &failure),
             failure.toUtf8().constData());
}

void TestZelformatDocument::syntaxErrorsLocated_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("input");
    VTest::addColumn<VString>("location");
    VTest::newRow("document, missing value")
        << u"d/a.zel"_s << u"Item {\n    width: \n}\n"_s << u"d/a.zel:3:1: "_s;
    VTest::newRow("document, missing brace")
        << u"d/a.zel"_s << u"Item {\n    width: 1\n"_s << u"d/a.zel:3:1: "_s;
    VTest::newRow("script, missing operand")
        << u"d/a.js"_s << u"let x = ;\n"_s << u"d/a.js:1:9: "_s;
}

// A document that does not parse is reported with its file, line and column
// ("file:line:column: message"), for documents as for scripts.
void TestZelformatDocument::syntaxErrorsLocated()
{
    VFETCH(VString, path);
    VFETCH(VString, input);
    VFETCH(VString, location);
    const FormattedDocument doc = formatDocument(path, input, optionsFor({}));
    VVERIFY(!doc.ok);
    VVERIFY2(doc.error.startsWith(u"Syntax error in \""_s + path + u"\"\n"_s + location),
             doc.error.toUtf8().constData());
    VVERIFY2(!doc.error.contains(u"$top"_s), doc.error.toUtf8().constData());
}

void TestZelformatDocument::utf8OnRequest_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("input");
    VTest::addColumn<VString>("expected");
    VTest::newRow("script") << u"a.js"_s << u"x='\u00e9\U0001F600'"_s
                            << u"x = '\u00e9\U0001F600';\n"_s;
    VTest::newRow("script already formatted")
        << u"a.js"_s << u"x = '\u00e9';\n"_s << u"x = '\u00e9';\n"_s;
    VTest::newRow("document") << u"a.zel"_s << u"Item { x: '\u00e9' }"_s
                              << u"Item {\n    x: '\u00e9'\n}\n"_s;
    // Large enough for the check to run beside the encoding.
    VString input, expected;
    for (int i = 0; input.size() < 70000; ++i) {
        input += u"a"_s + VString::number(i) + u"='\u00e9'\n"_s;
        expected += u"a"_s + VString::number(i) + u" = '\u00e9';\n"_s;
    }
    VTest::newRow("large script") << u"a.js"_s << input << expected;
}

// Asked for, the result also holds the formatted text in UTF-8; otherwise
// no bytes are made.
void TestZelformatDocument::utf8OnRequest()
{
    VFETCH(VString, path);
    VFETCH(VString, input);
    VFETCH(VString, expected);
    const FormattedDocument withBytes = formatDocument(path, input, optionsFor({}), true);
    VVERIFY2(withBytes.ok, withBytes.error.toUtf8().constData());
    VCOMPARE(withBytes.text, expected);
    VCOMPARE(withBytes.utf8, expected.toUtf8());
    const FormattedDocument without = formatDocument(path, input, optionsFor({}));
    VCOMPARE(without.text, expected);
    VVERIFY(without.utf8.isEmpty());
}

namespace {

// A Zel document of `objects` children in one line each, and the same
// document as the layout writes it: four columns of indentation a level,
// each binding on a line of its own, a line end after each closing brace.
struct ObjectsDocument
{
    VString input;
    VString formatted;
};

ObjectsDocument objectsDocument(int objects)
{
    ObjectsDocument doc{u"Item {\n"_s, u"Item {\n"_s};
    for (int i = 0; i < objects; ++i) {
        const VString n = VString::number(i);
        doc.input += u"Rectangle { id: r"_s + n + u"; width: "_s + n + u"*2 }\n"_s;
        doc.formatted += u"    Rectangle {\n        id: r"_s + n + u"\n        width: "_s + n +
                         u" * 2\n    }\n"_s;
    }
    doc.input += u"}\n"_s;
    doc.formatted += u"}\n"_s;
    return doc;
}

// The line ends of `text` as carriage return and line feed.
VString withWindowsLineEnds(VString text)
{
    text.replace(u"\n"_s, u"\r\n"_s);
    return text;
}

} // namespace

void TestZelformatDocument::sideThreadsGiveTheSameResult_data()
{
    VTest::addColumn<VString>("input");
    VTest::addColumn<bool>("windows");
    VTest::addColumn<VString>("expected"); // empty: refused
    // Small documents and large ones (from ZelSideThreadSize units on, where
    // the record is made beside the write-out, the document read is freed
    // before the second parse and the text encoded beside the check).
    for (const int objects : {3, 2000}) {
        const ObjectsDocument doc = objectsDocument(objects);
        const std::string size = std::to_string(objects) + " objects";
        const auto row = [&size](const char *name) {
            return VTest::newRow((std::string(name) + ", " + size).c_str());
        };
        VVERIFY((objects > 1000) == (doc.input.size() >= ZelSideThreadSize));
        // Changed from its second line on.
        row("changed") << doc.input << false << doc.formatted;
        // Formatted already: nothing is recorded or checked.
        row("formatted already") << doc.formatted << false << doc.formatted;
        // The text written is a beginning of the text read: it differs only
        // by its length, known at the end.
        row("blank lines at the end") << doc.formatted + u"\n\n"_s << false << doc.formatted;
        // The first difference in the last object.
        VString lastChanged = doc.formatted;
        lastChanged.replace(lastChanged.size() - 13, 4, u"*2"_s);
        VVERIFY(lastChanged.endsWith(u"*2\n    }\n}\n"_s));
        row("changed in its last object") << lastChanged << false << doc.formatted;
        // Written with other line ends than read.
        row("windows line ends") << doc.input << true << withWindowsLineEnds(doc.formatted);
        // An object with two ids keeps the last: the recorded check fails,
        // and the checks on the document read again refuse the text.
        VString twoIds = doc.input;
        twoIds.replace(twoIds.size() - 2, 2, u"Item { id: a; id: b }\n}\n"_s);
        row("refused") << twoIds << false << VString();
        // Characters beyond ASCII in the text read, which waits in one byte a
        // unit while the text written is checked when every unit fits one.
        for (const char16_t *character : {u"\u00e9", u"\u20ac"}) {
            const VString name = u"with "_s + VString(character);
            VString input = doc.input;
            VString expected = doc.formatted;
            input.replace(u"; width: 0*2 }"_s,
                          u"; width: 0*2; objectName: \""_s + character + u"\" }"_s);
            expected.replace(u"        width: 0 * 2\n"_s,
                             u"        width: 0 * 2\n        objectName: \""_s + character +
                                 u"\"\n"_s);
            VVERIFY(input.contains(VStringView(character)) &&
                    expected.contains(VStringView(character)));
            row(("changed, " + name.toStdString()).c_str()) << input << false << expected;
            VString refused = input;
            refused.replace(refused.size() - 2, 2, u"Item { id: a; id: b }\n}\n"_s);
            row(("refused, " + name.toStdString()).c_str()) << refused << false << VString();
        }
    }
}

// Whether parts of the work run on a second thread or not, a document gets
// the same text or the same refusal, as the last document of a process or
// not, with its text in UTF-8 or without.
void TestZelformatDocument::sideThreadsGiveTheSameResult()
{
    VFETCH(VString, input);
    VFETCH(bool, windows);
    VFETCH(VString, expected);
    LineWriterOptions options = optionsFor({});
    if (windows)
        options.lineEndings = LineWriterOptions::LineEndings::Windows;
    const VString refusal = u"Formatting \"a.zel\" did not give a stable document of the same "
                            u"content; the document is left as it is."_s;
    for (const vsizetype from :
         {vsizetype(0), ZelSideThreadSize, std::numeric_limits<vsizetype>::max()}) {
        for (const bool utf8 : {false, true}) {
            const FormattedDocument doc =
                formatDocument(u"a.zel"_s, input, options, utf8, false, from);
            VCOMPARE(doc.ok, !expected.isEmpty());
            VCOMPARE(doc.text, expected);
            VCOMPARE(doc.utf8, utf8 ? expected.toUtf8() : VByteArray());
            VCOMPARE(doc.error, expected.isEmpty() ? refusal : VString());
            // The same when the caller hands its only copy over (the text read
            // may then go while the text written is checked).
            const FormattedDocument handed = formatDocument(
                u"a.zel"_s, VString(input.utf16(), input.size()), options, utf8, false, from);
            VCOMPARE(handed.ok, doc.ok);
            VCOMPARE(handed.text, doc.text);
            VCOMPARE(handed.utf8, doc.utf8);
            VCOMPARE(handed.error, doc.error);
            // The same as the last document of a process.
            const int last = inChild([&] {
                const FormattedDocument kept =
                    formatDocument(u"a.zel"_s, input, options, utf8, true, from);
                return kept.ok == doc.ok && kept.text == doc.text && kept.utf8 == doc.utf8 &&
                       kept.error == doc.error;
            });
            VCOMPARE(last, 0);
        }
    }
}

void TestZelformatDocument::withoutThreads_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("input");
    VTest::addColumn<VString>("expected");
    VString input, expected;
    for (int i = 0; input.size() < 70000; ++i) {
        input += u"a"_s + VString::number(i) + u"=f("_s + VString::number(i) + u")\n"_s;
        expected += u"a"_s + VString::number(i) + u" = f("_s + VString::number(i) + u");\n"_s;
    }
    VTest::newRow("script") << u"a.js"_s << input << expected;
    const ObjectsDocument doc = objectsDocument(2000);
    VTest::newRow("document") << u"a.zel"_s << doc.input << doc.formatted;
}

// A large script or document is formatted on more threads than one where the
// system gives them; where it gives none, the same work is done on the
// calling thread, with the same result.
void TestZelformatDocument::withoutThreads()
{
    VFETCH(VString, path);
    VFETCH(VString, input);
    VFETCH(VString, expected);
    const LineWriterOptions options = optionsFor({});
    const int result = inChild(
        [&] {
            const FormattedDocument doc = formatDocument(path, input, options, true, false, 0);
            return doc.ok && doc.text == expected && doc.utf8 == expected.toUtf8();
        },
        true);
    if (result == 2)
        VSKIP("threads cannot be denied to a child process here");
    VCOMPARE(result, 0);
}

void TestZelformatDocument::parkedTexts_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("shared"); // another copy of the text is alive
    VTest::addColumn<bool>("narrow"); // kept in one byte a unit
    const auto row = [](const char *name, const VString &text, bool shared, bool narrow) {
        VTest::newRow(name) << text << shared << narrow;
    };
    row("ASCII, even size", u"Item {}\n"_s, false, true);
    row("ASCII, odd size", u"Item { }\n"_s, false, true);
    row("units up to 255", u"x: \"\u00e9\u00ff\u0001\"\n"_s, false, true);
    row("a unit of 256", u"x: \"\u0100\"\n"_s, false, false);
    row("a unit past 255 at the end", u"x: 1\u20ac"_s, false, false);
    row("a surrogate pair", u"x: \"\U0001F600\"\n"_s, false, false);
    row("held by another", u"Item {}\n"_s, true, false);
    row("one unit", u"a"_s, false, false);
    row("empty", VString(u""_s), false, false);
    row("null", VString(), false, false);
    VString large;
    for (int i = 0; i < 20000; ++i)
        large += u"    width: "_s + VString::number(i) + u"\n"_s;
    row("large", large, false, true);
    row("large, last unit past 255", large + u"\u0394"_s, false, false);
}

// A parked text comes back as it was given, null or empty as it was, and a
// copy held elsewhere is never touched.
void TestZelformatDocument::parkedTexts()
{
    VFETCH(VString, text);
    VFETCH(bool, shared);
    VFETCH(bool, narrow);
    // A copy of its own, made unit by unit: a sole holder unless shared.
    VString given = text.isNull() ? VString() : VString(text.utf16(), text.size());
    const VString other = shared ? given : VString();
    ParkedText parked(std::move(given));
    VCOMPARE(parked.isNarrow(), narrow);
    const VString back = parked.take();
    VCOMPARE(back, text);
    VCOMPARE(back.isNull(), text.isNull());
    if (shared)
        VCOMPARE(other, text);
}

void TestZelformatDocument::compactTexts_data()
{
    VTest::addColumn<vsizetype>("reserved");
    VTest::addColumn<VStringList>("pieces");
    VTest::addColumn<VString>("expected");
    VTest::addColumn<int>("widenedAt"); // the piece that widens it; -1: none
    const auto row = [](const char *name, vsizetype reserved, const VStringList &pieces,
                        const VString &expected, int widenedAt) {
        VTest::newRow(name) << reserved << pieces << expected << widenedAt;
    };
    row("nothing written", 16, {}, u""_s, -1);
    row("an empty piece", 16, {u""_s}, u""_s, -1);
    row("ASCII", 16, {u"Item {"_s, u"}\n"_s}, u"Item {}\n"_s, -1);
    row("units up to 255", 16, {u"\u00e9\u00ff"_s, u"\u0001"_s}, u"\u00e9\u00ff\u0001"_s, -1);
    row("a unit of 256 first", 16, {u"\u0100ab"_s, u"c"_s}, u"\u0100abc"_s, 0);
    row("a wide unit inside a piece", 16, {u"ab"_s, u"c\u20acd"_s, u"e"_s}, u"abc\u20acde"_s, 1);
    row("a wide unit last in a piece", 16, {u"ab"_s, u"cd\u20ac"_s, u"e\u00e9"_s},
        u"abcd\u20ace\u00e9"_s, 1);
    row("a wide unit first in a piece", 16, {u"ab\u00e9"_s, u"\u20acc"_s}, u"ab\u00e9\u20acc"_s, 1);
    row("a surrogate pair across pieces", 16,
        {u"a\xD83D"_s, u"\xDE00"
                       u"b"_s},
        u"a\U0001F600b"_s, 0);
    row("a surrogate pair in a piece", 16, {u"ab"_s, u"\U0001F600"_s}, u"ab\U0001F600"_s, 1);
    row("past its room, narrow", 4, {u"abc"_s, u"defgh"_s, u"ijklmnopq"_s}, u"abcdefghijklmnopq"_s,
        -1);
    row("no room reserved", 0, {u"ab"_s, u"\u00e9"_s}, u"ab\u00e9"_s, -1);
    row("widened past its room", 4, {u"abcdef"_s, u"g\u0394"_s, u"hijklmnop"_s},
        u"abcdefg\u0394hijklmnop"_s, 1);
    VString large, largeWide;
    VStringList lines;
    for (int i = 0; i < 3000; ++i) {
        const VString line = u"    width: "_s + VString::number(i) + u"\n"_s;
        lines.append(line);
        large += line;
    }
    row("many pieces", 1024, lines, large, -1);
    lines.append(u"\u0394\n"_s);
    row("many pieces, the last wide", 1024, lines, large + u"\u0394\n"_s, 3000);
}

// A compact text holds exactly what was written, narrow until the first
// unit past 255 and wide from it on, compares as that text, and gives it
// back once.
void TestZelformatDocument::compactTexts()
{
    VFETCH(vsizetype, reserved);
    VFETCH(VStringList, pieces);
    VFETCH(VString, expected);
    VFETCH(int, widenedAt);
    CompactText text;
    text.reserve(reserved);
    VVERIFY(text.isNarrow());
    vsizetype written = 0;
    for (vsizetype i = 0; i < pieces.size(); ++i) {
        text.append(pieces.at(i));
        written += pieces.at(i).size();
        VCOMPARE(text.isNarrow(), widenedAt < 0 || i < widenedAt);
        VCOMPARE(text.size(), written);
    }
    VCOMPARE(text.size(), expected.size());
    VVERIFY(text == VStringView(expected));
    VVERIFY(!(text == VStringView(expected + u"x"_s)));
    if (!expected.isEmpty()) {
        VVERIFY(!(text == VStringView(expected).left(expected.size() - 1)));
        // One unit other than written, at the start and at the end: a unit
        // of 256 more than a narrow one must not compare as it.
        for (const vsizetype at : {vsizetype(0), expected.size() - 1}) {
            VString other = expected;
            other[at] = VChar(char16_t(other.at(at).unicode() + 0x100));
            VVERIFY(!(text == VStringView(other)));
        }
    }
    const VString back = text.take();
    VCOMPARE(back, expected);
    VCOMPARE(text.size(), vsizetype(0));
    VVERIFY(text.take().isEmpty());
}

void TestZelformatDocument::compactTextsIntoRoom_data()
{
    VTest::addColumn<VString>("written");
    VTest::addColumn<VString>("roomText"); // what the room's block holds
    VTest::addColumn<vsizetype>("roomCapacity");
    VTest::addColumn<bool>("shared"); // another copy of the room is alive
    VTest::addColumn<bool>("reused"); // the text lands in the room's block
    const auto row = [](const char *name, const VString &written, const VString &roomText,
                        vsizetype capacity, bool shared, bool reused) {
        VTest::newRow(name) << written << roomText << capacity << shared << reused;
    };
    const VString text = u"Item {\n    x: \"\u00e9\"\n}\n"_s; // 20 units
    VVERIFY(text.size() == 20);
    row("room to spare", text, u"abc"_s, 64, false, true);
    row("room of the text's size", text, u"abc"_s, 20, false, true);
    row("room one unit short", text, u"abc"_s, 19, false, false);
    row("room holding more than the text", text, VString(40, u'z'), 64, false, true);
    row("room held by another", text, u"abc"_s, 64, true, false);
    row("a wide text", u"x: \"\u20ac\"\n"_s, u"abc"_s, 64, false, false);
    row("nothing written", VString(), u"abc"_s, 64, false, false);
    row("no room", text, VString(), 0, false, false);
}

// A narrow text taken into a room of its own lands in that room's block,
// which nothing else holds; otherwise it is taken as by take(). Either way
// the text is what was written, and another holder's text is left alone.
void TestZelformatDocument::compactTextsIntoRoom()
{
    VFETCH(VString, written);
    VFETCH(VString, roomText);
    VFETCH(vsizetype, roomCapacity);
    VFETCH(bool, shared);
    VFETCH(bool, reused);
    CompactText text;
    text.append(written);
    VString room;
    if (!roomText.isNull()) {
        room.reserve(roomCapacity);
        room.append(roomText);
        // The room is as large as the row says, not more.
        VCOMPARE(room.capacity() >= written.size(), roomCapacity >= written.size());
    }
    const VString other = shared ? room : VString();
    const char16_t *block = room.isNull() ? nullptr : room.utf16();
    const VString back = text.takeInto(std::move(room));
    VCOMPARE(back, written);
    VCOMPARE(!back.isEmpty() && back.utf16() == block, reused);
    VCOMPARE(text.size(), vsizetype(0));
    if (shared)
        VCOMPARE(other, roomText);
}

void TestZelformatDocument::textReadAgain_data()
{
    VTest::addColumn<VString>("input");
    VTest::addColumn<bool>("readable");    // the reader gives the text again
    VTest::addColumn<VString>("expected"); // the text, or the error
    VTest::addColumn<int>("reads");
    const VString refusal = u"Formatting \"a.zel\" did not give a stable document of the same "
                            u"content; the document is left as it is."_s;
    const VString changed = u"Formatting \"a.zel\" could not be checked: the document changed "
                            u"while it was formatted; it is left as it is."_s;
    for (const int objects : {3, 2000}) {
        const ObjectsDocument doc = objectsDocument(objects);
        // A large document drops its text while the text written is checked,
        // and reads it again only when a check fails.
        const bool large = objects > 1000;
        VVERIFY(large == (doc.input.size() >= ZelSideThreadSize));
        const std::string size = std::to_string(objects) + " objects";
        const auto row = [&size](const char *name) {
            return VTest::newRow((std::string(name) + ", " + size).c_str());
        };
        VString twoIds = doc.input;
        twoIds.replace(twoIds.size() - 2, 2, u"Item { id: a; id: b }\n}\n"_s);
        row("checked") << doc.input << true << doc.formatted << 0;
        row("checked, not readable") << doc.input << false << doc.formatted << 0;
        row("refused") << twoIds << true << refusal << (large ? 1 : 0);
        row("refused, windows line ends")
            << withWindowsLineEnds(twoIds) << true << refusal << (large ? 1 : 0);
        row("refused, not readable")
            << twoIds << false << (large ? changed : refusal) << (large ? 1 : 0);
    }
}

// A document whose text can be read again from where it came keeps no copy
// of it through the checks: the text is read again only for a failed check,
// and a text that cannot be read as before refuses the document.
void TestZelformatDocument::textReadAgain()
{
    VFETCH(VString, input);
    VFETCH(bool, readable);
    VFETCH(VString, expected);
    VFETCH(int, reads);
    const LineWriterOptions options = optionsFor({});
    int calls = 0;
    const TextReader reader = [&]() -> std::optional<VString> {
        ++calls;
        if (!readable)
            return std::nullopt;
        return VString(input.utf16(), input.size());
    };
    const FormattedDocument doc =
        formatDocument(u"a.zel"_s, VString(input.utf16(), input.size()), options, false, false,
                       ZelSideThreadSize, true, reader);
    VCOMPARE(calls, reads);
    const bool ok = !expected.startsWith(u"Formatting "_s);
    VCOMPARE(doc.ok, ok);
    VCOMPARE(doc.text, ok ? expected : VString());
    VCOMPARE(doc.error, ok ? VString() : expected);
}

VTEST_MAIN(TestZelformatDocument)
