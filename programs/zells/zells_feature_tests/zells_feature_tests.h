#pragma once

// The language server as an editor meets it: every run of a test function
// (every data row) starts the zells program, speaks the protocol over its
// standard input and output, opens documents of the data folder, sends its
// requests and judges the answers; then it closes the documents and asks the
// server to shut down and exit, which it must do cleanly.
//
// The server is <programs folder>/zells, or the program named by "ZELLS".
// Its standard error is read as it comes and only its last lines are kept,
// printed when a run fails.

#include "brisktestutils/vzeldatatest.h"

#include "lsp/vlspspecification.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"

#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class VLanguageServerProtocol;

namespace VZelJS::Dom {
class DomItem;
}

// The file item of the document at `filePath`, loaded in-process with
// semantic analysis into an environment of its own; empty when the file
// cannot be read.
VZelJS::Dom::DomItem fileObject(const VString &filePath);

// The range that starts at a 1-based line and character of `code` and ends
// `length` characters further on (0-based in the result).
VLspSpecification::Range rangeFrom(const VString &code, unsigned startLine, unsigned startCharacter,
                                   unsigned length);
// Start line, start character, end line, end character: tuples order ranges
// by their start first.
std::tuple<int, int, int, int> rangeAsTuple(const VLspSpecification::Range &range);

// A recorded sequence of edits of one document, with the message the first
// diagnostic published for a version must contain; a version without one
// expects no diagnostic.
struct EditingRecorder
{
    VList<VLspSpecification::DidChangeTextDocumentParams> recordedChanges;
    VHash<int, VString> expectedMessages;
    VByteArray documentUri;
    int lastVersion = 0;

    // Records the change of the 1-based range to `text` under the next
    // version.
    void changeText(int startLine, int startCharacter, int endLine, int endCharacter, VString text);
};

class zells_feature_tests : public VZelDataTest
{
    V_OBJECT(zells_feature_tests, VZelDataTest)

public:
    zells_feature_tests();
    ~zells_feature_tests() override;

    using ExpectedCompletion = std::pair<VString, VLspSpecification::CompletionItemKind>;
    using ExpectedCompletions = VList<ExpectedCompletion>;

    enum AddBuildDirOption : vuint8 { AddBuildDir = 0, DoNotAddBuildDir = 1 };

    struct ExpectedWarnings
    {
        // The messages of the published diagnostics, in order; none allowed
        // when empty.
        VList<VString> warnings;
        // Import paths written into a build folder's settings file, which is
        // then announced; none when empty.
        VList<VString> buildImportPaths;
    };

private:
    void init() override;
    void cleanup();
    void initTestCase() override;

    void function_documentations_data();
    void function_documentations();
    void buildDir();
    void inMemoryEnumCompletion();
    void goToTypeDefinition_data();
    void goToTypeDefinition();
    void goToDefinition_data();
    void goToDefinition();
    void findUsages_data();
    void findUsages();
    void documentFormatting_data();
    void documentFormatting();
    void renameUsages_data();
    void renameUsages();
    void linting_data();
    void linting();
    void warnings_data();
    void warnings();
    void rangeFormatting_data();
    void rangeFormatting();
    void zeldirImports_data();
    void zeldirImports();
    void quickFixes_data();
    void quickFixes();
    void automaticSemicolonInsertionForCompletions_data();
    void automaticSemicolonInsertionForCompletions();
    void hover_data();
    void hover();
    void checkBriskSnippets();
    void semanticHighlightingFull_data();
    void semanticHighlightingFull();
    void semanticHighlightingRange_data();
    void semanticHighlightingRange();
    void semanticHighlightingDelta_data();
    void semanticHighlightingDelta();
    void documentSymbols();
    void fixtureHelpers();

    // Opens the document in the server and gives its URI; nothing (and
    // nothing sent) when the file cannot be read.
    std::optional<VByteArray> openFileFromAbsolutePath(const VString &filePath);
    std::optional<VByteArray> openFile(const VString &filePath);
    V_TEST_HELPER void ignoreDiagnostics();
    // Asks for the completion at a 0-based position of an opened document and
    // checks the answer: every expected label with an expected kind, no
    // forbidden label, no label twice among the modules, keywords, classes,
    // fields or properties.
    void checkCompletions(const VByteArray &uri, int line, int character,
                          ExpectedCompletions expected, VStringList notExpected);
    // Compares an answered text-document change with the expected one.
    void compareVTextDocumentEdit(const VLspSpecification::TextDocumentEdit &a,
                                  const VLspSpecification::TextDocumentEdit &b);
    void sendBuildDirectory(const VByteArray &uri);
    V_TEST_HELPER void readServerErrors();

    VProcess m_server;
    std::unique_ptr<VLanguageServerProtocol> m_protocol;
    VString m_serverPath;
    VList<VByteArray> m_urisToClose;
    bool m_outputConnected = false;
    // The last lines the server wrote on standard error in the current run.
    VStringList m_serverErrorTail;
    VByteArray m_serverErrorPartial;

    V_META_BEGIN
    V_SLOT(init)
    V_SLOT(cleanup)
    V_SLOT(initTestCase)
    V_SLOT(function_documentations_data)
    V_SLOT(function_documentations)
    V_SLOT(buildDir)
    V_SLOT(inMemoryEnumCompletion)
    V_SLOT(goToTypeDefinition_data)
    V_SLOT(goToTypeDefinition)
    V_SLOT(goToDefinition_data)
    V_SLOT(goToDefinition)
    V_SLOT(findUsages_data)
    V_SLOT(findUsages)
    V_SLOT(documentFormatting_data)
    V_SLOT(documentFormatting)
    V_SLOT(renameUsages_data)
    V_SLOT(renameUsages)
    V_SLOT(linting_data)
    V_SLOT(linting)
    V_SLOT(warnings_data)
    V_SLOT(warnings)
    V_SLOT(rangeFormatting_data)
    V_SLOT(rangeFormatting)
    V_SLOT(zeldirImports_data)
    V_SLOT(zeldirImports)
    V_SLOT(quickFixes_data)
    V_SLOT(quickFixes)
    V_SLOT(automaticSemicolonInsertionForCompletions_data)
    V_SLOT(automaticSemicolonInsertionForCompletions)
    V_SLOT(hover_data)
    V_SLOT(hover)
    V_SLOT(checkBriskSnippets)
    V_SLOT(semanticHighlightingFull_data)
    V_SLOT(semanticHighlightingFull)
    V_SLOT(semanticHighlightingRange_data)
    V_SLOT(semanticHighlightingRange)
    V_SLOT(semanticHighlightingDelta_data)
    V_SLOT(semanticHighlightingDelta)
    V_SLOT(documentSymbols)
    V_SLOT(fixtureHelpers)
    V_META_END
};
