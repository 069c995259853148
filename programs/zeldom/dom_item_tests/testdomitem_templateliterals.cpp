// The locations of the backticks, substitutions and string parts of template
// literals, computed from the document's text.

#include "testdomitem.h"

#include "zeldom/vzeldomfilelocations.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vlogging.h"
#include "vyr/test/vtest.h"

namespace VZelJS {
namespace Dom {

SourceLocation TestDomItem::fromText(VStringView code, vuint32 line, vuint32 column, vuint32 length)
{
    const auto offsetIn = [&]() -> vuint32 {
        vuint32 currentLine = 1;
        vuint32 currentColumn = 1;
        const vsizetype size = code.size();
        for (vsizetype i = 0; i < size; ++i) {
            if (currentLine >= line && currentColumn >= column)
                return vuint32(i);
            const char16_t c = code[i].unicode();
            const char16_t next = i + 1 < size ? code[i + 1].unicode() : u'\0';
            // A \r followed by \n is not a line end itself, so the pair raises the line number
            // once, at the \n. A lone \r ends a line too.
            const bool lineEnd = c == u'\n' || (c == u'\r' && (i + 1 == size || next != u'\n'));
            if (!lineEnd) {
                ++currentColumn;
                continue;
            }
            // The column lies beyond the end of the requested line.
            if (currentLine >= line || i + 1 == size)
                return vuint32(i);
            ++currentLine;
            currentColumn = 1;
        }
        return vuint32(size);
    };
    return SourceLocation(offsetIn(), length, line, column);
}

namespace {

// Reads the same document the tests load, so expected offsets follow edits to it, while the lines,
// columns and lengths in the rows are fixed numbers to be kept in step by hand.
VString templateLiteralsText(const VString &baseDir)
{
    VFile file(baseDir + u"/templateLiterals.zel");
    // A failed open is recorded; the rows are added all the same, over the
    // empty text.
    ::VTest::vVerify(file.open(VFile::ReadOnly), "file.open(VFile::ReadOnly)", nullptr, __FILE__,
                     __LINE__);
    // Decoded before anything is counted, so columns and offsets are in char16_t units, not in
    // bytes of the file.
    return VString::fromUtf8(file.readAll());
}

// The template literal that initialises the first variable of statement
// variableIndex of f, or its component literalPartIndex when that is not -1.
DomItem templateComponent(const DomItem &fileObject, int variableIndex, int literalPartIndex)
{
    // No step of this path is checked here, so callers test the returned item before they use it.
    DomItem res = statementsOfF(fileObject)
                      .index(variableIndex)
                      .field(u"declarations")
                      .index(0)
                      .field(u"initializer");
    // The components list holds string parts and substitutions together, in source order: the
    // normality literal has a string part at 0, a substitution at 1 and the next string part at 2.
    if (literalPartIndex >= 0)
        res = res.field(u"components").index(literalPartIndex);
    return res;
}

} // namespace

// The values of a row must follow the order of the addColumn calls, and names and types must match
// the VFETCH lines of templateLiteralExpression.
void TestDomItem::templateLiteralExpression_data()
{
    VTest::addColumn<int>("variableIndex");
    VTest::addColumn<SourceLocation>("expectedLeftBacktick");
    VTest::addColumn<SourceLocation>("expectedRightBacktick");
    const VString content = templateLiteralsText(baseDir);
    VTest::newRow("normality") << 0 << fromText(content, 7, 25, 1) << fromText(content, 7, 37, 1);
    VTest::newRow("noHeadNoTail") << 3 << fromText(content, 10, 28, 1)
                                  << fromText(content, 10, 38, 1);
    // An empty literal: the backticks stand in adjacent columns, 21 and 22.
    VTest::newRow("empty") << 4 << fromText(content, 11, 21, 1) << fromText(content, 11, 22, 1);
    // The closing backtick is two lines below the opening one, in the first column.
    VTest::newRow("manyLines2") << 8 << fromText(content, 17, 26, 1) << fromText(content, 19, 1, 1);
}

// Checks the literal as a whole, hence the -1 that keeps templateComponent from descending into
// its components.
void TestDomItem::templateLiteralExpression()
{
    VFETCH(int, variableIndex);
    VFETCH(SourceLocation, expectedLeftBacktick);
    VFETCH(SourceLocation, expectedRightBacktick);
    const DomItem fileObject = rootZelObjectFromFile(baseDir + u"/templateLiterals.zel", importDirs)
                                   .fileObject(GoTo::Strict);
    const DomItem component = templateComponent(fileObject, variableIndex, -1);
    VVERIFY(component);
    // The tree is a pointer and is dereferenced for its info, so it has to be verified first.
    const FileLocations::Tree tree = FileLocations::treeOf(component);
    VVERIFY(tree);
    FileLocations::Info fileLocations = tree->info();
    VCOMPARE(component.internalKind(), DomType::ScriptTemplateLiteral);
    const SourceLocation left = fileLocations.regions[FileLocationRegion::LeftBacktickTokenRegion];
    VCOMPARE(left, expectedLeftBacktick);
    const SourceLocation right =
        fileLocations.regions[FileLocationRegion::RightBacktickTokenRegion];
    VCOMPARE(right, expectedRightBacktick);
    // Two of the entries were compared above; the count also notices a region added or lost beside
    // them.
    VCOMPARE(fileLocations.regions.size(), 3);
}

void TestDomItem::templateLiteralExpressionParts_data()
{
    VTest::addColumn<int>("variableIndex");
    VTest::addColumn<int>("literalPartIndex");
    VTest::addColumn<SourceLocation>("expectedDollarLeftBrace");
    VTest::addColumn<SourceLocation>("expectedRightBrace");
    const VString content = templateLiteralsText(baseDir);
    // The opening token fills columns 27 and 28, the expression column 29 and the brace column 30,
    // so the next string part starts at 31.
    VTest::newRow("bInNormality") << 0 << 1 << fromText(content, 7, 27, 2)
                                  << fromText(content, 7, 30, 1);
    // With no text before the substitution there is no empty string part either, so the
    // substitution has index 0.
    VTest::newRow("bInNohead") << 1 << 0 << fromText(content, 8, 23, 2)
                               << fromText(content, 8, 26, 1);
    VTest::newRow("dInNoTail") << 2 << 3 << fromText(content, 9, 29, 2)
                               << fromText(content, 9, 32, 1);
    VTest::newRow("helloWorldInmanyLines2")
        << 8 << 1 << fromText(content, 18, 8, 2) << fromText(content, 18, 20, 1);
}

// Differs from the whole-literal test in descending to one component, whose opening token and
// closing brace are then compared.
void TestDomItem::templateLiteralExpressionParts()
{
    VFETCH(int, variableIndex);
    VFETCH(int, literalPartIndex);
    VFETCH(SourceLocation, expectedDollarLeftBrace);
    VFETCH(SourceLocation, expectedRightBrace);
    const DomItem fileObject = rootZelObjectFromFile(baseDir + u"/templateLiterals.zel", importDirs)
                                   .fileObject(GoTo::Strict);
    const DomItem component = templateComponent(fileObject, variableIndex, literalPartIndex);
    VVERIFY(component);
    const FileLocations::Tree tree = FileLocations::treeOf(component);
    VVERIFY(tree);
    FileLocations::Info fileLocations = tree->info();
    // An index that lands on a string part instead of a substitution is caught here, before any
    // location is compared.
    VCOMPARE(component.internalKind(), DomType::ScriptTemplateExpressionPart);
    const SourceLocation left =
        fileLocations.regions[FileLocationRegion::DollarLeftBraceTokenRegion];
    VCOMPARE(left, expectedDollarLeftBrace);
    const SourceLocation right = fileLocations.regions[FileLocationRegion::RightBraceRegion];
    VCOMPARE(right, expectedRightBrace);
    VCOMPARE(fileLocations.regions.size(), 3);
}

void TestDomItem::templateLiteralStringParts_data()
{
    VTest::addColumn<int>("variableIndex");
    VTest::addColumn<int>("literalPartIndex");
    VTest::addColumn<SourceLocation>("expectedLocation");
    const VString content = templateLiteralsText(baseDir);
    VTest::newRow("aInNormality") << 0 << 0 << fromText(content, 7, 26, 1);
    VTest::newRow("cInNormality") << 0 << 2 << fromText(content, 7, 31, 1);
    VTest::newRow("eInNormality") << 0 << 4 << fromText(content, 7, 36, 1);
    VTest::newRow("manyLinesFirstPart") << 5 << 0 << fromText(content, 12, 26, 20);
    VTest::newRow("manyLines2FirstPart") << 8 << 0 << fromText(content, 17, 27, 14);
    // Only the line end after the substitution.
    VTest::newRow("manyLines2LastPart") << 8 << 2 << fromText(content, 18, 21, 1);
}

// A string part has no tokens of its own, so its whole extent is read from MainRegion, the single
// region expected.
void TestDomItem::templateLiteralStringParts()
{
    VFETCH(int, variableIndex);
    VFETCH(int, literalPartIndex);
    VFETCH(SourceLocation, expectedLocation);
    const DomItem fileObject = rootZelObjectFromFile(baseDir + u"/templateLiterals.zel", importDirs)
                                   .fileObject(GoTo::Strict);
    const DomItem component = templateComponent(fileObject, variableIndex, literalPartIndex);
    VVERIFY(component);
    const FileLocations::Tree tree = FileLocations::treeOf(component);
    VVERIFY(tree);
    FileLocations::Info fileLocations = tree->info();
    VCOMPARE(component.internalKind(), DomType::ScriptTemplateStringPart);
    const SourceLocation location = fileLocations.regions[FileLocationRegion::MainRegion];
    // Printed before the comparison, so the log holds the actual values even when the row fails.
    vDebug() << location.startLine;
    vDebug() << location.startColumn;
    vDebug() << location.offset;
    vDebug() << location.length;
    VCOMPARE(location, expectedLocation);
    VCOMPARE(fileLocations.regions.size(), 1);
}

} // namespace Dom
} // namespace VZelJS
