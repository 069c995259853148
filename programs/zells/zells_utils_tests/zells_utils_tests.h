#pragma once

// The language server's analysis functions, run in-process on documents of
// the data folder: position conversions, identifiers, the build command and
// the items found at a position. Each folder of documents is loaded once,
// with type analysis, into an environment of its own and shared by every
// row that reads a document of it.

#include "brisktestutils/vzeldatatest.h"

#include "zeldom/vzeldomitem.h"

#include "lsp/vlspcompletion.h"

#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"

#include <memory>
#include <utility>

class VFactoryLoader;

namespace VZelJS::Dom {
class DomEnvironment;
}
namespace VZelLSUtils {
struct ItemLocation;
}

// The whole content of a file decoded as UTF-8; a null string when it cannot
// be opened for reading.
VString readFileContent(const VString &path);
// The elements of a set in its own order, joined with ", ".
VString printSet(const VSet<VString> &set);

class zells_utils_tests : public VZelDataTest
{
    V_OBJECT(zells_utils_tests, VZelDataTest)

public:
    zells_utils_tests();
    ~zells_utils_tests() override;

    using DomItem = VZelJS::Dom::DomItem;
    using CompletionItem = VLspSpecification::CompletionItem;
    using CompletionItemKind = VLspSpecification::CompletionItemKind;

    // An item the completion must propose: its label, its kind and, when not
    // empty, its exact insert text.
    struct ExpectedCompletion
    {
        VString label;
        CompletionItemKind kind = CompletionItemKind::Text;
        VString snippet;
    };
    using ExpectedCompletions = VList<ExpectedCompletion>;

    // The snippets of the Brisk completion plug-in: "%1" in label and text
    // becomes `typePrefix`, "%2" `innerPrefix`.
    ExpectedCompletions briskSnippets(VStringView typePrefix, VStringView innerPrefix) const;
    // The binding snippets of the Brisk plug-in, "%1" becoming `prefix`.
    ExpectedCompletions briskBindingSnippets(VStringView prefix) const;
    V_TEST_HELPER void addExpressionCompletionRows(); // completion rows after the statement rows

    // The rules every answer keeps and the row's expected items, checked on
    // `items` (sorted here by their UTF-8 labels). The first failure's
    // message, or an empty string; `proposed` gets the proposed labels.
    static VString completionFailure(VList<CompletionItem> items,
                                     const ExpectedCompletions &expected, VSet<VString> *proposed);

    // The environment's record of the document at `filePath` (its field
    // "currentItem" is the document) and the environment's item. One
    // environment per folder and list of extra import paths, created on the
    // first request; a document of that folder the environment has no record
    // of yet is loaded into it.
    std::pair<DomItem, DomItem> createEnvironmentAndLoadFile(const VString &filePath,
                                                             const VStringList &extraImportPaths);

private:
    void initTestCase() override; // also warns when no completion plug-in was found
    // The items at a 1-based line and column of a document of the data folder.
    VList<VZelLSUtils::ItemLocation> itemsAt(const VString &filePath, int line, int character);

    void textOffsetRowColumnConversions_data();
    void textOffsetRowColumnConversions();
    void findItemFromLocation_data();
    void findItemFromLocation();
    void findTypeDefinitionFromLocation_data();
    void findTypeDefinitionFromLocation();
    void findDefinitionFromLocation_data();
    void findDefinitionFromLocation();
    void findLocationOfItem_data();
    void findLocationOfItem();
    void findBaseObject();
    void findBaseObject_data();
    void findUsages();
    void findUsages_data();
    void renameUsages();
    void renameUsages_data();
    void resolveExpressionType();
    void resolveExpressionType_data();
    void isValidEcmaScriptIdentifier();
    void isValidEcmaScriptIdentifier_data();
    void cmakeBuildCommand();
    void environmentCache();
    void fixtureHelpers();
    void completions_data();
    V_TEST_HELPER void addScriptCompletionRows();
    void completions();
    void completionChecks_data();
    void completionChecks();

    VHash<VString, std::shared_ptr<VZelJS::Dom::DomEnvironment>> m_environments;
    // The completion plug-ins of "<plugins>/zells"; every engine the
    // completion rows build takes them from here.
    std::unique_ptr<VFactoryLoader> m_completionPlugins;

    V_META_BEGIN
    V_SLOT(textOffsetRowColumnConversions_data)
    V_SLOT(textOffsetRowColumnConversions)
    V_SLOT(findItemFromLocation_data)
    V_SLOT(findItemFromLocation)
    V_SLOT(findTypeDefinitionFromLocation_data)
    V_SLOT(findTypeDefinitionFromLocation)
    V_SLOT(findDefinitionFromLocation_data)
    V_SLOT(findDefinitionFromLocation)
    V_SLOT(findLocationOfItem_data)
    V_SLOT(findLocationOfItem)
    V_SLOT(findBaseObject)
    V_SLOT(findBaseObject_data)
    V_SLOT(findUsages)
    V_SLOT(findUsages_data)
    V_SLOT(renameUsages)
    V_SLOT(renameUsages_data)
    V_SLOT(resolveExpressionType)
    V_SLOT(resolveExpressionType_data)
    V_SLOT(isValidEcmaScriptIdentifier)
    V_SLOT(isValidEcmaScriptIdentifier_data)
    V_SLOT(completions_data)
    V_SLOT(completions)
    V_SLOT(cmakeBuildCommand)
    V_SLOT(environmentCache)
    V_SLOT(fixtureHelpers)
    V_SLOT(completionChecks_data)
    V_SLOT(completionChecks)
    V_META_END
};
