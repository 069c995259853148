/*
 * Checks how documents and JavaScript code are written back as text, at three levels. Whole
 * documents are loaded through a DomEnvironment, written out and compared line by line with
 * reference files; snippets go through formatPlainJS() and are compared as one string; IndentInfo
 * and LineWriter are exercised directly. Data-driven tests pair a _data method, which declares
 * named columns and adds rows, with a test that fetches the columns by those names, so a rename
 * must be made in both. In both formatting paths the text runs from an OutWriter into a
 * LineWriter, through a sink lambda into a VTextStream and from there into a string, which is
 * complete only after flushing.
 */
#include "testreformatter.h"

#include "zeldom/vzeldomfiletoload.h"
#include "zeldom/vzeldomindentinfo.h"
#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vtextstream.h"
#include "vyr/test/vtest.h"

#include <memory>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// The path is relative, so it is resolved against the working directory of the test process, and
// the document tests depend on where the program is started.
VString reformatterDataFolder()
{
    return VString::fromLatin1("../domdata") + VString::fromLatin1("/reformatter");
}

// Used by the "file1NoReorder" rows, which read the same file1.zel as the "file1" rows but expect
// file1Reformatted2.zel, where the attributes stay in source order.
LineWriterOptions keepOrderOptions()
{
    LineWriterOptions options;
    options.attributesSequence = LineWriterOptions::AttributesSequence::Preserve;
    return options;
}

// The limit takes effect only through a writer that breaks lines, which is why these options
// appear only in the rows of lineByLineReformatter().
LineWriterOptions widthOptions(int maxLineLength)
{
    LineWriterOptions options;
    options.maxLineLength = maxLineLength;
    return options;
}

// The column names are the ones that compareWithReference() fetches, and their order is the order
// in which addFileRow() streams its values. A change to one of the three places needs the same
// change in the others.
void addFileColumns()
{
    VTest::addColumn<VString>("inFile");
    VTest::addColumn<VString>("outFile");
    VTest::addColumn<LineWriterOptions>("options");
}

// Both file names are relative to reformatterDataFolder(). Without an options argument the row
// runs with default-constructed options.
void addFileRow(const char *name, const char16_t *inFile, const char16_t *outFile,
                const LineWriterOptions &options = LineWriterOptions())
{
    VTest::newRow(name) << VString(inFile) << VString(outFile) << options;
}

// The caller chooses the names because the test methods fetch their columns under different ones.
// The source column must come first, since addSnippetRow() streams the source before the expected
// text.
void addSnippetColumns(const char *source, const char *expected)
{
    VTest::addColumn<VString>(source);
    VTest::addColumn<VString>(expected);
}

void addSnippetRow(const char *name, const char16_t *source, const char16_t *expected)
{
    VTest::newRow(name) << VString(source) << VString(expected);
}

// Quoting is switched off so that line breaks in the result are printed as such and not as
// escapes. Callers log before the comparison, because a failed VCOMPARE leaves the function at
// once.
void logWholeResult(const VString &result)
{
    vDebug().noquote().nospace() << "Reformatted output:\n"
                                 << "-----------------\n"
                                 << result << "-----------------\n";
}

// The lines joined by line feeds, with none after the last.
VString joinedLines(std::initializer_list<VString> lines)
{
    VString text;
    // A flag is used instead of testing whether the text is empty, so that an empty first line
    // still gets its line feed. An empty string in the list stands for a blank line: "a", "", "b"
    // gives "a\n\nb".
    bool first = true;
    for (const VString &line : lines) {
        if (!first)
            text += u'\n';
        text += line;
        first = false;
    }
    return text;
}

VString spaces(int count)
{
    return VString(count, u' ');
}

} // namespace

// Formats one snippet without a surrounding document. The expression type decides how the code is
// taken, so module syntax such as import and export is passed as ESMCode by the tests. The result
// has no line end added after the last line, and the expected strings of the rows rely on that.
VString TestReformatter::formatPlainJS(const VString &code,
                                       ScriptExpression::ExpressionType expressionType,
                                       const LineWriterOptions &options) const
{
    // The declaration order matters: the stream writes into the string, the sink refers to the
    // stream and the writer holds the sink, so destruction in reverse order leaves none of them
    // with a dangling target.
    VString result;
    VTextStream stream(&result, VIODeviceBase::ReadWrite);
    const LineWriter::SinkF sink = [&stream](VStringView piece) { stream << piece; };
    std::unique_ptr<LineWriter> writer;
    // A limit below 1 means no limit, and the plain writer is enough. With -1 the plain LineWriter
    // runs; with 20 the IndentingLineWriter runs, which can break long lines. carryoverMJS() has
    // one row for either branch.
    if (options.maxLineLength < 1)
        writer = std::make_unique<LineWriter>(sink, u"*testStream*"_s, options, 0, 0, 0, VString());
    else
        writer = std::make_unique<IndentingLineWriter>(sink, u"*testStream*"_s, options);
    OutWriter outWriter(*writer);
    // The expression is created empty and gets its code through setCode(), with empty strings for
    // the two further arguments, so nothing but the snippet itself is formatted.
    const auto expression = std::make_shared<ScriptExpression>(VString(), expressionType);
    expression->setCode(code, VString(), VString());
    // An empty DomItem serves as the owner, since a lone snippet belongs to no loaded document.
    expression->writeOut(DomItem(), outWriter);
    // The writer goes first, as it may still hold back the last line; only then does flushing the
    // stream carry everything into the string. In the opposite order the tail of the output could
    // be missing from the result.
    writer->flush();
    stream.flush();
    return result;
}

// --- Whole documents.

void TestReformatter::lineByLineReformatter_data()
{
    // These rows run with the indenting writer. The rows that end in a width compare line
    // breaking, the others the normal layout.
    addFileColumns();
    const LineWriterOptions width40 = widthOptions(40);
    addFileRow("file1", u"file1.zel", u"file1Reformatted.zel");
    // Shares its reference with the row before it: the same document without indentation must come
    // out identical, so the indentation of the input must not leak into the output.
    addFileRow("file1 unindented", u"file1Unindented.zel", u"file1Reformatted.zel");
    addFileRow("file2", u"file2.zel", u"file2Reformatted.zel");
    addFileRow("commentedFile", u"commentedFile.zel", u"commentedFileReformatted.zel");
    addFileRow("required", u"required.zel", u"requiredReformatted.zel");
    addFileRow("inline", u"inline.zel", u"inlineReformatted.zel");
    addFileRow("spread", u"spread.zel", u"spreadReformatted.zel");
    addFileRow("template", u"template.zel", u"templateReformatted.zel");
    addFileRow("typeAnnotations", u"typeAnnotations.zel", u"typeAnnotationsReformatted.zel");
    addFileRow("file1NoReorder", u"file1.zel", u"file1Reformatted2.zel", keepOrderOptions());
    addFileRow("linebreakBinding", u"linebreakAfterColon.zel",
               u"linebreakAfterColonReformatted.zel", width40);
    addFileRow("linebreakPrePostIncDec", u"linebreakPrePostIncDec.zel",
               u"linebreakPrePostIncDecReformatted.zel", width40);
    addFileRow("linebreakArrayTypes", u"linebreakArray.zel", u"linebreakArrayReformatted.zel",
               width40);
    addFileRow("linebreakBasicFunction", u"linebreakFunction.zel",
               u"linebreakFunctionReformatted.zel", width40);
    // The same input is run at widths 40 and 60 against two references, so that the break
    // positions are shown to follow the limit and not the line breaks of the source.
    addFileRow("linebreakBinaryOp", u"linebreakBinaryOp.zel",
               u"linebreakBinaryOpReformattedWidth40.zel", width40);
    addFileRow("linebreakBinaryOp", u"linebreakBinaryOp.zel",
               u"linebreakBinaryOpReformattedWidth60.zel", widthOptions(60));
    addFileRow("nonInitializedPropertyInComponent", u"nonInitializedPropertyInComponent.zel",
               u"nonInitializedPropertyInComponent.formatted.zel");
    addFileRow("fromAsIdentifier", u"fromAsIdentifier.zel", u"fromAsIdentifier.formatted.zel");
}

void TestReformatter::lineByLineReformatter()
{
    compareWithReference(WriterKind::Indenting);
}

// These rows run with the plain writer. file1, file2, inline, spread, template and file1NoReorder
// use the same references as in lineByLineReformatter_data(), so both writers must agree on them;
// commentedFile and required have references of their own, ending in "Reformatted2.zel". A changed
// shared reference therefore affects two tests.
void TestReformatter::manualReformatter_data()
{
    addFileColumns();
    addFileRow("file1", u"file1.zel", u"file1Reformatted.zel");
    addFileRow("file2", u"file2.zel", u"file2Reformatted.zel");
    addFileRow("commentedFile", u"commentedFile.zel", u"commentedFileReformatted2.zel");
    addFileRow("required", u"required.zel", u"requiredReformatted2.zel");
    addFileRow("inline", u"inline.zel", u"inlineReformatted.zel");
    addFileRow("spread", u"spread.zel", u"spreadReformatted.zel");
    addFileRow("template", u"template.zel", u"templateReformatted.zel");
    addFileRow("arrowFunctions", u"arrowFunctions.zel", u"arrowFunctionsReformatted.zel");
    addFileRow("file1NoReorder", u"file1.zel", u"file1Reformatted2.zel", keepOrderOptions());
    addFileRow("noMerge", u"noMerge.zel", u"noMergeReformatted.zel");
}

void TestReformatter::manualReformatter()
{
    compareWithReference(WriterKind::Plain);
}

// Shared body of the two document tests; the row is fetched here, so both _data methods must
// declare the columns of addFileColumns(). A failed check returns from this function, which is the
// last thing its callers do, so nothing runs on after a failure.
void TestReformatter::compareWithReference(WriterKind writerKind)
{
    VFETCH(VString, inFile);
    VFETCH(VString, outFile);
    VFETCH(LineWriterOptions, options);

    const VString baseDir = reformatterDataFolder();
    // The data folder comes first, followed by a folder of the installed library, so that imports
    // in the test documents have places to be looked up.
    const VList<VString> loadPaths = {baseDir, VLibraryInfo::path(VLibraryInfo::LibraryPath(7))};
    const std::shared_ptr<DomEnvironment> environment =
        DomEnvironment::create(loadPaths,
                               DomEnvironment::Options(DomEnvironment::Option::SingleThreaded) |
                                   DomEnvironment::Option::NoDependencies,
                               DomCreationOption::Plain);
    VVERIFY(environment);

    // Checked before loading, so that a misspelt row or a wrong working directory is reported as a
    // missing file and not as a difference in the output.
    const VString testFilePath = baseDir + u'/' + inFile;
    VVERIFY(VFileInfo(testFilePath).exists());

    environment->loadBuiltins(nullptr, nullptr);
    // Filled by the callback below, which captures it by reference. It must therefore stay alive
    // through the loading and is read only after loadPendingDependencies() has returned.
    DomItem loaded;
    environment->loadFile(
        FileToLoad::fromFileSystem(environment, testFilePath),
        [&loaded](const Path &, const DomItem &, const DomItem &newItem) { loaded = newItem; },
        std::nullopt, nullptr);
    environment->loadPendingDependencies();
    // An empty item writes nothing, which shows as a difference below, but a
    // load that gave nothing is the clearer message.
    VVERIFY2(bool(loaded), "the document did not load");

    VString result;
    // Opened for reading as well as writing, because the same stream later reads the result back
    // line by line.
    VTextStream stream(&result, VIODeviceBase::ReadWrite);
    const LineWriter::SinkF sink = [&stream](VStringView piece) { stream << piece; };
    std::unique_ptr<LineWriter> writer;
    // Here the row's test picks the writer, not the line limit as in formatPlainJS(). The
    // indenting writer is thus also used for rows without a width.
    if (writerKind == WriterKind::Indenting)
        writer = std::make_unique<IndentingLineWriter>(sink, u"*testStream*"_s, options);
    else
        writer = std::make_unique<LineWriter>(sink, u"*testStream*"_s, options, 0, 0, 0, VString());
    {
        // The block ends the life of the OutWriter before the result is read, while the LineWriter
        // it refers to lives on outside. eof() tells the writer that the text is finished, where
        // formatPlainJS() only flushes.
        OutWriter outWriter(*writer);
        loaded.field(u"currentItem").writeOut(outWriter);
        writer->eof(true);
    }
    // Has to come before the copy, since text still buffered in the stream is not yet in the
    // string.
    stream.flush();
    // Kept for the log, so that a failure at one line can show the whole output. The seek then
    // puts the stream back to the start for reading.
    const VString wholeResult = result;
    stream.seek(0);

    VFile reference(baseDir + u'/' + outFile);
    // Text mode reads "\r\n" as "\n", and readLine() returns lines without their ends. The
    // comparison is thus about the content of the lines; the kind of line end is covered by
    // lineWriter().
    VVERIFY(reference.open(VIODeviceBase::ReadOnly | VIODeviceBase::Text));
    VTextStream referenceStream(&reference);

    VString line = referenceStream.readLine();
    VString resLine = stream.readLine();
    // A null string marks the end of a stream, while a blank line is empty but not null. Testing
    // isEmpty() here would stop the comparison at the first blank line.
    while (!line.isNull()) {
        if (resLine.isNull())
            break;
        // Logged first because the comparison below returns on a difference. The lines are
        // compared one at a time so that the message names the first differing line rather than
        // two whole documents.
        if (resLine != line)
            logWholeResult(wholeResult);
        VCOMPARE(resLine, line);
        line = referenceStream.readLine();
        resLine = stream.readLine();
    }
    // The loop stops when either side runs out, so a difference in length shows only here. With
    // three reference lines and two result lines, the loop breaks with resLine null and line
    // holding the third; with a longer result, line is null and resLine is not. Both cases fail
    // the check below.
    if (resLine.isNull() != line.isNull()) {
        logWholeResult(wholeResult);
        vDebug() << "reformatted at end" << resLine.isNull() << resLine
                 << "reference at end:" << line.isNull() << line;
    }
    VCOMPARE(resLine.isNull(), line.isNull());
}

// --- Line writer and indentation.

void TestReformatter::indentInfo()
{
    // One input and the three values expected from it: the text after the last line break, the
    // number of line breaks and the column reached. "\r\n" counts as one break, so "\r\n\r\n  "
    // gives 2 line breaks and column 2, just like "\n\n  ".
    struct Row
    {
        const char *label;
        const char16_t *text;
        const char16_t *trailingString;
        int nNewlines;
        int column;
    };
    const Row rows[] = {
        {"i1", u"\n\n  ", u"  ", 2, 2}, {"i2", u"\r\n\r\n  ", u"  ", 2, 2},
        {"i3", u"\n ", u" ", 1, 1},     {"i4", u"\r\n ", u" ", 1, 1},
        {"i5", u"\n", u"", 1, 0},       {"i6", u"\r\n", u"", 1, 0},
        {"i7", u"  ", u"  ", 0, 2},     {"i8", u"", u"", 0, 0},
    };
    for (const Row &row : rows) {
        const VString text(row.text);
        const IndentInfo info(text, 4, 0);
        // The label goes into the reported expression, for example "i3.column". The rows run in a
        // loop inside a single test, so without it a failure would not tell which row it came
        // from.
        const std::string label(row.label);
        // vCompare() is called directly because VCOMPARE would print the bare expression. It only
        // returns false on a difference, so the function has to return by itself, which the macro
        // would otherwise do.
        if (!VTest::vCompare(info.trailingString.toString(), VString(row.trailingString),
                             (label + ".trailingString").c_str(), "expected", __FILE__, __LINE__))
            return;
        if (!VTest::vCompare(info.nNewlines, row.nNewlines, (label + ".nNewlines").c_str(),
                             "expected", __FILE__, __LINE__))
            return;
        if (!VTest::vCompare(info.column, row.column, (label + ".column").c_str(), "expected",
                             __FILE__, __LINE__))
            return;
    }
}

void TestReformatter::lineWriter()
{
    // The same pieces are written for the three settings; only the line end in the expected text
    // differs. Mixed line ends in the input are all turned into the chosen one.
    struct Row
    {
        LineWriterOptions::LineEndings lineEndings;
        const char16_t *expected;
    };
    const Row rows[] = {
        {LineWriterOptions::LineEndings::Unix, u"a\nbc\nde\nfg\nh\n\n"},
        {LineWriterOptions::LineEndings::Windows, u"a\r\nbc\r\nde\r\nfg\r\nh\r\n\r\n"},
        {LineWriterOptions::LineEndings::OldMacOs, u"a\rbc\rde\rfg\rh\r\r"},
    };
    for (const Row &row : rows) {
        VString res;
        LineWriterOptions options;
        options.lineEndings = row.lineEndings;
        {
            // The sink appends straight to the string, with no stream between them, so nothing has
            // to be flushed on that side.
            LineWriter writer([&res](VStringView piece) { res += piece; }, u"*testStream*"_s,
                              options, 0, 0, 0, VString());
            // The cuts between pieces are part of the test. "b" and "c" from two pieces join into
            // one line "bc", since no line end lies between them. "h\r" followed by a separate
            // "\n" gives two line ends, because the "\r" already closes its line when its piece is
            // written; within one piece, as in "g\r\n", the pair gives one.
            for (const char16_t *text : {u"a\nb", u"c\r\nd", u"e\rf", u"g\r\n", u"h\r", u"\n"})
                writer.write(VStringView(text), LineWriter::TextAddType::Normal);
            // Compared while the writer is still alive and without flush() or eof(). The last
            // piece ends in a line end, so no unfinished line is pending.
            VCOMPARE(res, VString(row.expected));
        }
    }
}

// --- JavaScript snippets.

void TestReformatter::hoistableDeclaration_data()
{
    // Besides spacing, the rows fix where the generator star goes: "function* g" and "function *g"
    // both become "function* g". Function bodies that hold a statement are spread over lines, and
    // empty ones stay "{}".
    addSnippetColumns("declarationToBeFormatted", "expectedFormattedDeclaration");
    addSnippetRow("Function", u"function a(a,b){}", u"function a(a, b) {}");
    addSnippetRow("AnonymousFunction", u"let f=function (a,b){}", u"let f = function (a, b) {}");
    addSnippetRow("Generator_lhs_star", u"function* g(a,b){}", u"function* g(a, b) {}");
    addSnippetRow("Generator_rhs_star", u"function *g(a,b){}", u"function* g(a, b) {}");
    addSnippetRow("AnonymousGenerator", u"let g=function * (a,b){}",
                  u"let g = function* (a, b) {}");
    // The body line has no indentation in the expected text. That is the usual form in the snippet
    // rows, so the line breaks are checked here and the indentation by the document tests.
    addSnippetRow("yield", u"let g=function*(a,b){yield a;}",
                  u"let g = function* (a, b) {\nyield a;\n}");
    addSnippetRow("yield*", u"let g=function*(a,b){yield*a;}",
                  u"let g = function* (a, b) {\nyield* a;\n}");
    // The missing semicolon is added inside the function body. At the outermost level of JSCode
    // snippets it is not: "let f=function (a,b){}" comes out without one.
    addSnippetRow("yield*NoSemicolon", u"let g=function*(a,b){yield*a}",
                  u"let g = function* (a, b) {\nyield* a;\n}");
}

void TestReformatter::hoistableDeclaration()
{
    // VFETCH uses one name both for the local variable and for the column, so it must match the
    // string given to addSnippetColumns() exactly.
    VFETCH(VString, declarationToBeFormatted);
    VFETCH(VString, expectedFormattedDeclaration);
    const VString formattedDeclaration = formatPlainJS(
        declarationToBeFormatted, ScriptExpression::ExpressionType::JSCode, LineWriterOptions());
    VCOMPARE(formattedDeclaration, expectedFormattedDeclaration);
}

void TestReformatter::typeAnnotations_data()
{
    // A type annotation gets a space after its colon and none before it, for parameters and return
    // types alike, while "list<date>" gets no spaces within the angle brackets.
    addSnippetColumns("declarationToBeFormatted", "expectedFormattedDeclaration");
    addSnippetRow("Function", u"function a(a:date,b:int):real{}",
                  u"function a(a: date, b: int): real {}");
    addSnippetRow("AnonymousFunction", u"(function (a:date,b:int):real{})",
                  u"(function (a: date, b: int): real {})");
    addSnippetRow("Generator_lhs_star", u"function* g(a:date,b:int){}",
                  u"function* g(a: date, b: int) {}");
    addSnippetRow("Generator_rhs_star", u"function *g(a:int,b:date){}",
                  u"function* g(a: int, b: date) {}");
    addSnippetRow("list", u"function a(a:list<date>,b:list<int>):list<real>{}",
                  u"function a(a: list<date>, b: list<int>): list<real> {}");
    addSnippetRow("comments",
                  u"function "
                  u"a(a/*1*/:/*2*/list/*3*/</*4*/date/*5*/>/*6*/,/*7*/b/*8*/:/*9*/int/*10*/){}",
                  u"function a(a/*1*/: /*2*/list/*3*/</*4*/date/*5*/>/*6*/, /*7*/b/*8*/: "
                  u"/*9*/int/*10*/) {}");
    addSnippetRow("comments2",
                  u"function a(a: Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/){}",
                  u"function a(a: Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/) {}");
    addSnippetRow("commentsOnReturnType", u"function a()/*1*/:/*2*/real/*3*/{}",
                  u"function a()/*1*/: /*2*/real/*3*/ {}");
    addSnippetRow("commentsOnReturnType2",
                  u"function a():Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/{}",
                  u"function a(): Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/ {}");
    addSnippetRow(
        "commentsOnListReturnType",
        u"function "
        u"a():/*2*/list/*3*/</*4*/Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/>/*17*/{}",
        u"function a(): "
        u"/*2*/list/*3*/</*4*/Q/*10*/./*11*/W/*12*/./*13*/E/*14*/./*15*/R/*16*/>/*17*/ {}");
}

// The snippets are passed as BindingExpression, whereas the other snippet tests use JSCode or
// ESMCode.
void TestReformatter::typeAnnotations()
{
    VFETCH(VString, declarationToBeFormatted);
    VFETCH(VString, expectedFormattedDeclaration);
    const VString formattedDeclaration =
        formatPlainJS(declarationToBeFormatted, ScriptExpression::ExpressionType::BindingExpression,
                      LineWriterOptions());
    VCOMPARE(formattedDeclaration, expectedFormattedDeclaration);
}

void TestReformatter::exportDeclarations_data()
{
    // A semicolon is added after declarations, export clauses and expressions, but not after a
    // function or class body: "export let name" gains one and "export function a(a, b) {}" does
    // not.
    addSnippetColumns("exportToBeFormatted", "expectedFormattedExport");
    addSnippetRow("LexicalDeclaration_let_Binding", u"export let name", u"export let name;");
    addSnippetRow("LexicalDeclaration_const_BindingList", u"export const n1=1,n2=2,n3=3,n4=4,n5=5",
                  u"export const n1 = 1, n2 = 2, n3 = 3, n4 = 4, n5 = 5;");
    addSnippetRow("LexicalDeclaration_const_ArrayBinding", u"export const [a,b]=a_and_b",
                  u"export const [a, b] = a_and_b;");
    // An object pattern is spread over lines, one property on each, whereas the export clauses
    // further down stay on one line with spaces inside the braces, as in "{ one as o }".
    addSnippetRow("LexicalDeclaration_let_ObjectBinding", u"export let {a,b:c}=a_and_b",
                  u"export let {\na,\nb: c\n} = a_and_b;");
    addSnippetRow("ClassDeclaration", u"export class A extends B{}",
                  u"export class A extends B {}");
    addSnippetRow("HoistableDeclaration_FunctionDeclaration", u"export function a(a,b){}",
                  u"export function a(a, b) {}");
    addSnippetRow("HoistableDeclaration_GeneratorDeclaration", u"export function * g(a,b){}",
                  u"export function* g(a, b) {}");
    // The empty clause is the exception to the inner spaces: it is written "{}" and not "{ }".
    addSnippetRow("ExportClause_Empty", u"export{}", u"export {};");
    addSnippetRow("ExportClause_1Specifier", u"export{one}", u"export { one };");
    addSnippetRow("ExportClause_Specifier_as", u"export{one as o}", u"export { one as o };");
    addSnippetRow("ExportClause_Specifier_as_StringLiteral", u"export{one as \"s\"}",
                  u"export { one as \"s\" };");
    addSnippetRow("ExportClause_ExportsList", u"export{one,two,three,four as fo,five}",
                  u"export { one, two, three, four as fo, five };");
    addSnippetRow("star", u"export * from \"design\"", u"export * from \"design\";");
    addSnippetRow("star_as_Specifier", u"export * as star from \"design\"",
                  u"export * as star from \"design\";");
    addSnippetRow("ExportClause", u"export {i1 as n1,i2 as n2,nN} from \"M\"",
                  u"export { i1 as n1, i2 as n2, nN } from \"M\";");
    addSnippetRow("Default_AnonymousFunction", u"export default function(a,b){}",
                  u"export default function (a, b) {}");
    addSnippetRow("Default_AnonymousGenerator", u"export default function * (a,b){}",
                  u"export default function* (a, b) {}");
    addSnippetRow("Default_Function", u"export default function a(a,b){}",
                  u"export default function a(a, b) {}");
    addSnippetRow("Default_Class", u"export default class A{}", u"export default class A {}");
    addSnippetRow("Default_AnonymousClass", u"export default class extends A{}",
                  u"export default class extends A{}");
    addSnippetRow("Default_Expression", u"export default 1+1", u"export default 1 + 1;");
    addSnippetRow("Default_ArrowFunctionExpression", u"export default(x,y)=> x+2",
                  u"export default (x, y) => x + 2;");
}

// The expected failure is tied to a row by its name and must be set before the comparison runs.
// Abort ends that row at the failed comparison, and should the texts ever match, the framework
// reports an unexpected pass, so the mark has to go when the row's text changes.
void TestReformatter::exportDeclarations()
{
    VFETCH(VString, exportToBeFormatted);
    VFETCH(VString, expectedFormattedExport);
    // The row's text lacks the space that the layout puts before every class
    // body ("export default class A {}", "export class A extends B {}").
    VEXPECT_FAIL("Default_AnonymousClass",
                 "a class body is written after a space: \"class extends A {}\"", Abort);
    const VString formattedExport = formatPlainJS(
        exportToBeFormatted, ScriptExpression::ExpressionType::ESMCode, LineWriterOptions());
    VCOMPARE(formattedExport, expectedFormattedExport);
}

// Declares its columns itself because it needs an int between the two texts. The rows share one
// input and differ in the limit, which also makes formatPlainJS() choose a different writer.
void TestReformatter::carryoverMJS_data()
{
    VTest::addColumn<VString>("codeToBeFormatted");
    VTest::addColumn<int>("maxLineLength");
    VTest::addColumn<VString>("expectedFormattedCode");
    VTest::newRow("LongExportList_NoMaxLineLength")
        << u"export const n1=1,n2=2,n3=3,n4=4,n5=5"_s << -1
        << u"export const n1 = 1, n2 = 2, n3 = 3, n4 = 4, n5 = 5;"_s;
    // The first line, "export const n1 = 1,", is exactly 20 characters long and still fits. The
    // second, "  n2 = 2, n3 = 3,", has 17; adding " n4 = 4," would make 25, so the break comes
    // before n4. The comma stays at the end of the line.
    VTest::newRow("LongExportList_MaxLineLength20")
        << u"export const n1=1,n2=2,n3=3,n4=4,n5=5"_s << 20
        << u"export const n1 = 1,\n  n2 = 2, n3 = 3,\n  n4 = 4, n5 = 5;"_s;
}

void TestReformatter::carryoverMJS()
{
    VFETCH(VString, codeToBeFormatted);
    VFETCH(int, maxLineLength);
    VFETCH(VString, expectedFormattedCode);
    LineWriterOptions options;
    options.maxLineLength = maxLineLength;
    // Set explicitly so that the row does not depend on the default size; the expected
    // continuation lines begin with two spaces.
    options.formatOptions.indentSize = 2;
    const VString formattedCode =
        formatPlainJS(codeToBeFormatted, ScriptExpression::ExpressionType::ESMCode, options);
    VCOMPARE(formattedCode, expectedFormattedCode);
}

void TestReformatter::importDeclarations_data()
{
    // Rows with and without a final semicolon are mixed on purpose of coverage: one is added where
    // it is missing, and one that is present is not doubled. Named imports get spaces inside the
    // braces, as export clauses do.
    addSnippetColumns("importToBeFormatted", "expectedFormattedImport");
    addSnippetRow("ModuleSpecifier", u"import \"Module\"", u"import \"Module\";");
    addSnippetRow("NameSpaceImport", u"import * as d from \"design\";",
                  u"import * as d from \"design\";");
    addSnippetRow("NamedImports", u"import {b,cd as c,d} from \"M\";",
                  u"import { b, cd as c, d } from \"M\";");
    addSnippetRow("DefaultBindung", u"import defaultExport from \"M\"",
                  u"import defaultExport from \"M\";");
    addSnippetRow("DefaultBindung_NameSpaceImport", u"import defaultExport, * as m from \"M\";",
                  u"import defaultExport, * as m from \"M\";");
    addSnippetRow("DefaultBinding_NamedImports", u"import defaultExport,{b,cd as c,d} from \"M\";",
                  u"import defaultExport, { b, cd as c, d } from \"M\";");
    addSnippetRow("ImportClause_Specifier_as_StringLiteral", u"import{\"s\" as s} from \"M\"",
                  u"import { \"s\" as s } from \"M\";");
}

void TestReformatter::importDeclarations()
{
    VFETCH(VString, importToBeFormatted);
    VFETCH(VString, expectedFormattedImport);
    const VString formattedImport = formatPlainJS(
        importToBeFormatted, ScriptExpression::ExpressionType::ESMCode, LineWriterOptions());
    VCOMPARE(formattedImport, expectedFormattedImport);
}

void TestReformatter::methodDefinitions_data()
{
    // In the object literals the comma after the last member is dropped: "{get a() {},}" becomes
    // "{\nget a() {}\n}". The outer declaration gets no semicolon, as in the other JSCode
    // snippets.
    addSnippetColumns("methodToBeFormatted", "expectedFormattedMethod");
    addSnippetRow("ObjGetter", u"const o={get a() {},}", u"const o = {\nget a() {}\n}");
    addSnippetRow("ObjSetter", u"const o={set a(a) {},}", u"const o = {\nset a(a) {}\n}");
    addSnippetRow("ComputedObjPropertyGetter", u"const o={get [a+b]() {},}",
                  u"const o = {\nget [a + b]() {}\n}");
    // The star of a generator method stands directly before its name, "*a()", unlike "function*
    // g", where it stays with the keyword.
    addSnippetRow("ObjPropertyGenerator", u"const o={*a() {1+1;},}",
                  u"const o = {\n*a() {\n1 + 1;\n}\n}");
    // The expression in a computed name is formatted too, so "[a+b]" becomes "[a + b]", and the
    // star goes before the bracket.
    addSnippetRow("ComputedClassPropertyGenerator", u"class A{*[a+b]() {}}",
                  u"class A {\n*[a + b]() {}\n}");
    addSnippetRow("ClassGetter", u"class A{get a() {}}", u"class A {\nget a() {}\n}");
    addSnippetRow("ClassSetter", u"class A{set a(a) {}}", u"class A {\nset a(a) {}\n}");
}

void TestReformatter::methodDefinitions()
{
    VFETCH(VString, methodToBeFormatted);
    VFETCH(VString, expectedFormattedMethod);
    const VString formattedMethod = formatPlainJS(
        methodToBeFormatted, ScriptExpression::ExpressionType::JSCode, LineWriterOptions());
    VCOMPARE(formattedMethod, expectedFormattedMethod);
}

void TestReformatter::statementList_data()
{
    // Statements end up on lines of their own, and a gap between them is kept but limited to one
    // blank line.
    addSnippetColumns("codeToBeFormatted", "expectedFormattedCode");
    addSnippetRow("StatementsOnTheSameLine", u"a=1;b=1;", u"a = 1;\nb = 1;");
    addSnippetRow("StatementsOnSuccessiveLines", u"a=1;\nb=1;", u"a = 1;\nb = 1;");
    addSnippetRow("EmptyLineBetweenStatements", u"a=1;\n\nb=1;", u"a = 1;\n\nb = 1;");
    // Six line feeds, that is five blank lines, shrink to two line feeds, that is one blank line.
    addSnippetRow("MultipleEmptyLinesBetweenStatements", u"a=1;\n\n\n\n\n\nb=1;",
                  u"a = 1;\n\nb = 1;");
    // The blank line here lies inside the call's parentheses. It disappears with the empty
    // argument list and must not be taken for a gap between the two statements.
    addSnippetRow("MultilineStatementWithStatementOnTheFollowingLine",
                  u"console.log(\n\n);\nb = 1;", u"console.log();\nb = 1;");
    // The line break that ends the comment must not count as a blank line before the next
    // statement, and the comment stays on the line of the statement it follows.
    addSnippetRow("StatementWithPostCommentAndStatementOnTheFollowingLine", u"a=1;//\nb=1;",
                  u"a = 1;//\nb = 1;");
    addSnippetRow("StatementWithPostCommentAndEmptyLineToNextStatement", u"a=1;//\n\nb=1;",
                  u"a = 1;//\n\nb = 1;");
    addSnippetRow("StatementWithPostCommentAndMultipleEmptyLinesToNextStatement",
                  u"a=1;//\n\n\n\n\nb=1;", u"a = 1;//\n\nb = 1;");
    addSnippetRow("StatementsWithCommentInBetweenThem", u"a=1;\n//\nb=1;", u"a = 1;\n//\nb = 1;");
    addSnippetRow("StatementsWithCommentAndSingleEmptyLineInBetweenThem", u"a=1;\n\n//\n\nb=1;",
                  u"a = 1;\n\n//\n\nb = 1;");
    // The gaps before and after the comment are limited separately: three blank lines above and
    // two below become one each.
    addSnippetRow("StatementsWithCommentAndMultipleEmptyLinesInBetweenThem",
                  u"a=1;\n\n\n\n//\n\n\nb=1;", u"a = 1;\n\n//\n\nb = 1;");
    // A comment directly above a statement stays attached to it; only the gap before the comment
    // is kept.
    addSnippetRow("StatementWithSingleEmptyLineAndPreCommentOnNextStatement", u"a=1;\n\n//\nb=1;",
                  u"a = 1;\n\n//\nb = 1;");
    addSnippetRow("StatementWithMultipleEmptyLinesAndPreCommentOnNextStatement",
                  u"a=1;\n\n\n\n\n\n\n\n//\nb=1;", u"a = 1;\n\n//\nb = 1;");
    // The two declarations in the loop header must stay on one line and keep the comma between
    // them, while the function body around the loop is spread over lines.
    addSnippetRow("ForLoopWithMultipleVarDeclarations",
                  u"function bla() {for (let i = 0, j = 1; i < j; ++i) {}}",
                  u"function bla() {\nfor (let i = 0, j = 1; i < j; ++i) {}\n}");
}

void TestReformatter::statementList()
{
    VFETCH(VString, codeToBeFormatted);
    VFETCH(VString, expectedFormattedCode);
    const VString formattedCode = formatPlainJS(
        codeToBeFormatted, ScriptExpression::ExpressionType::JSCode, LineWriterOptions());
    VCOMPARE(formattedCode, expectedFormattedCode);
}

void TestReformatter::comments_data()
{
    // Most rows number their comments by position, which shows at once when one is lost or ends up
    // on the wrong side of a token. The spacing rules apply to the code around the comments, whose
    // own text is left as it is.
    addSnippetColumns("codeToBeFormatted", "expectedFormattedCode");
    addSnippetRow("MultipleCommentsAtTheEnd", u"a=1/*a*/ //abc\n/*b*/", u"a = 1/*a*/ //abc\n/*b*/");
    addSnippetRow("emptyClassBody", u"/*1*/class/*2*/ A/*3*/{/*4*/}/*5*/",
                  u"/*1*/class /*2*/ A/*3*/ {/*4*/}/*5*/");
    addSnippetRow("classBody", u"/*1*/class/*2*/ A/*3*/{/*4*/constructor(){}/*5*/}/*6*/",
                  u"/*1*/class /*2*/ A/*3*/ {/*4*/\nconstructor() {}/*5*/\n}/*6*/");
    addSnippetRow("AroundEmptyFunction",
                  u"/*1*/function/*2*/ a/*3*/(/*4*/a/*5*/,/*6*/b/*7*/)/*8*/{/*9*/}/*10*/",
                  u"/*1*/function /*2*/ a/*3*/(/*4*/a/*5*/, /*6*/b/*7*/)/*8*/ {/*9*/}/*10*/");
    addSnippetRow(
        "AroundFunction",
        u"/*1*/function/*2*/ a/*3*/(/*4*/a/*5*/,/*6*/b/*7*/)/*8*/{/*9*/ return 42 /*10*/}/*11*/",
        u"/*1*/function /*2*/ a/*3*/(/*4*/a/*5*/, /*6*/b/*7*/)/*8*/ {/*9*/\nreturn 42; "
        u"/*10*/\n}/*11*/");
    // Two comments in a row at the same place must both survive, in their order and without a
    // space between them.
    addSnippetRow("AroundFunctionDouble",
                  u"/*1a*//*1b*/function/*2a*//*2b*/ "
                  u"a/*3a*//*3b*/(/*4a*//*4b*/a/*5a*//*5b*/,/*6a*//*6b*/b/*7a*//*7b*/)/*8a*//"
                  u"*8b*/{/*9a*//*9b*/ return 42 /*10a*//*10b*/}/*11a*//*11b*/",
                  u"/*1a*//*1b*/function /*2a*//*2b*/ a/*3a*//*3b*/(/*4a*//*4b*/a/*5a*//*5b*/, "
                  u"/*6a*//*6b*/b/*7a*//*7b*/)/*8a*//*8b*/ {/*9a*//*9b*/\nreturn 42; "
                  u"/*10a*//*10b*/\n}/*11a*//*11b*/");
    addSnippetRow(
        "AroundAnonymous",
        u"const x = /*1*/function/*2*/(/*3*/a/*4*/,/*5*/b/*6*/)/*7*/{/*8*/ return 42 /*9*/}/*10*/",
        u"const x = /*1*/function /*2*/(/*3*/a/*4*/, /*5*/b/*6*/)/*7*/ {/*8*/\nreturn 42; "
        u"/*9*/\n}/*10*/");
    addSnippetRow("AroundArrowFunction",
                  u"const x = /*1*/(/*2*/a/*3*/,/*4*/b/*5*/)/*6*/ => /*7*/ {/*8*/ return 42 "
                  u"/*9*/}/*10*/",
                  u"const x = /*1*/(/*2*/a/*3*/, /*4*/b/*5*/)/*6*/ => /*7*/ {/*8*/\nreturn 42; "
                  u"/*9*/\n}/*10*/");
    addSnippetRow("AroundArrowFunction2",
                  u"const x = /*1*/(/*2*/a/*3*/, /*4*/b/*5*/)/*6*/ => /*7*/42/*8*/",
                  u"const x = /*1*/(/*2*/a/*3*/, /*4*/b/*5*/)/*6*/ => /*7*/42/*8*/");
    // Must come out unchanged. The line comment runs to the end of its line, so the closing brace
    // has to stay on the next one; pulled up, it would become part of the comment.
    addSnippetRow("while", u"while (false) /* while */ { // while\n }",
                  u"while (false) /* while */ { // while\n }");
    addSnippetRow("while2", u"while (false) /* while */ { let b = 0; }",
                  u"while (false) /* while */ {\nlet b = 0;\n}");
    addSnippetRow("while3", u"while /* while */ (false) /* while */ { }",
                  u"while /* while */ (false) /* while */ {}");
    addSnippetRow("while4", u"while (false /* false */) /* while */ { } // after while",
                  u"while (false /* false */) /* while */ {} // after while");
    addSnippetRow("for", u"for (let i = 0; i < 0; i++) /* for */ { }",
                  u"for (let i = 0; i < 0; i++) /* for */ {}");

    // Built with joinedLines() and spaces() because the indentation belongs to the compared text:
    // white space beside the comments is kept, hence the 16 and 20 spaces in the expected form.
    // Blocks without comments shrink to "{}", three spaces before a brace become one, and the
    // semicolon after "while (false)" is dropped.
    VTest::newRow("do-while")
        << joinedLines({u"do /* do */ {"_s, spaces(16) + u"} while (false); // test"_s, VString(),
                        spaces(20) + u"// before if"_s, spaces(16) + u"if (true)   {"_s,
                        spaces(20) + u"// the true clause"_s, spaces(16) + u"} // after if block"_s,
                        spaces(16) + u"else {"_s, spaces(16) + u"}"_s})
        << joinedLines({u"do /* do */ {} while (false) // test"_s, VString(),
                        spaces(20) + u"// before if"_s, spaces(16) + u"if (true) {"_s,
                        spaces(20) + u"// the true clause"_s, spaces(16) + u"} // after if block"_s,
                        spaces(16) + u"else {}"_s});
    // The two blocks are treated differently: the first is empty and shrinks to "{}", the second
    // holds a comment and keeps its lines.
    VTest::newRow("if-else-blocks-1")
        << joinedLines({u"if(true) {"_s, spaces(16) + u"} // after if block"_s,
                        spaces(16) + u"else {"_s, spaces(24) + u"// else comment"_s,
                        spaces(16) + u"} // after else block"_s})
        << joinedLines({u"if (true) {} // after if block"_s, spaces(16) + u"else {"_s,
                        spaces(24) + u"// else comment"_s,
                        spaces(16) + u"} // after else block"_s});
    const VString ifElseBlocks2 =
        joinedLines({u"if (true) {"_s, spaces(24) + u"// the true clause"_s,
                     spaces(20) + u"let a = 10;"_s, spaces(20) + u"// another comment"_s,
                     spaces(16) + u"} else {"_s, spaces(20) + u"// the else clause"_s,
                     spaces(20) + u"// another comment"_s, spaces(16) + u"}"_s});
    // Already in its formatted form: the output is the input.
    VTest::newRow("if-else-blocks2") << ifElseBlocks2 << ifElseBlocks2;
    // The limit of one blank line also holds between two comments inside a block: the two empty
    // lines before "//4" become one. The trailing "//5" stays next to the closing brace.
    VTest::newRow("blocks") << joinedLines({u"if (false) /*1*/ { /*2*/ // 3"_s,
                                            spaces(16) + u"/*4*/"_s, VString(), VString(),
                                            spaces(16) + u"//4"_s, spaces(16) + u"}//5"_s})
                            << joinedLines({u"if (false) /*1*/ { /*2*/ // 3"_s,
                                            spaces(16) + u"/*4*/"_s, VString(),
                                            spaces(16) + u"//4"_s, spaces(16) + u"}//5"_s});
}

// Compares the output as one string, so a changed space or line break around a comment is enough
// to fail a row.
void TestReformatter::comments()
{
    VFETCH(VString, codeToBeFormatted);
    VFETCH(VString, expectedFormattedCode);
    const VString formattedCode = formatPlainJS(
        codeToBeFormatted, ScriptExpression::ExpressionType::JSCode, LineWriterOptions());
    VCOMPARE(formattedCode, expectedFormattedCode);
}

} // namespace Dom
} // namespace VZelJS
