#pragma once

// The completion engine: what the user is typing at the cursor
// (CompletionContextStrings), where the cursor stands relative to the tokens
// of the item around it (the position tests of VZelLSCompletion), the walk
// from the item under the cursor to the handler of its kind, the generators
// of the suggestions and the completion plug-ins.
//
//   CompletionContextStrings ctx(u"a = x.y.z"_s, 9);
//   ctx.base();      // "x.y."
//   ctx.typedText(); // "z"
//   VZelLSCompletion engine(*codeModel.completionPluginLoader());
//   VList<CompletionItem> items = engine.completions(itemAtCursor, ctx);
//
// The engine is built once, with the plug-ins its loader offers, and then
// only read: completions() keeps no state between calls, so one engine
// serves every request of its module. It owns its plug-ins and destroys them
// in creation order. Every handler and generator appends to one list through
// a sink, in the order it produces its items.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomitem.h"

#include "lsp/vlspcompletion.h"

#include "vyr/core/vduplicatetracker.h"
#include "vyr/core/vfunctionref.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

class VFactoryLoader;
class VZelLSCompletionPlugin;

namespace ZelLsp {
// "vyr.languageserver.completions": the completion's progress and warnings.
V_DECLARE_LOGGING_CATEGORY(completionsLog)
} // namespace ZelLsp

// The text around the cursor, read once: the identifier being typed, the
// dotted qualifier in front of it and the start of their line. All offsets
// are UTF-16 code units into code(), with
// 0 <= lineStart <= baseStart <= filterStart <= cursorOffset.
class CompletionContextStrings
{
public:
    CompletionContextStrings(VString code, vint64 cursorOffset);

    const VString &code() const { return m_code; }
    vint64 cursorOffset() const { return m_cursorOffset; }
    vint64 filterStart() const { return m_filterStart; }
    vint64 lineStart() const { return m_lineStart; }
    vint64 baseStart() const { return m_baseStart; }
    bool isAtLineStart() const { return m_atLineStart; }

    // The qualifier with its trailing dot ("foo.bar." before "ba").
    VStringView base() const;
    // The identifier from its start to the cursor.
    VStringView typedText() const;
    VStringView textBeforeCursorOnLine() const;

    // An ASCII letter or digit, '_', or a letter or number above U+007F.
    static bool isIdentifierChar(char16_t c);

private:
    VString m_code;
    vint64 m_cursorOffset = 0;
    vint64 m_filterStart = 0;
    vint64 m_lineStart = 0;
    vint64 m_baseStart = 0;
    bool m_atLineStart = true;
};

class VZelLSCompletion
{
public:
    using DomItem = VZelJS::Dom::DomItem;
    using SourceLocation = VZelJS::SourceLocation;
    using FileLocationRegion = VZelJS::Dom::FileLocationRegion;
    using CompletionItem = VLspSpecification::CompletionItem;
    using CompletionItemKind = VLspSpecification::CompletionItemKind;
    // Every handler and generator appends its items through this.
    using BackInsertIterator = std::back_insert_iterator<VList<CompletionItem>>;
    using ScopePtr = VZelJSScope::ConstPtr;
    using Tracker = VDuplicateTracker<VString>;
    // Symbol kinds of the type suggestions (LocalSymbolsType flags).
    enum SymbolKind : int { ObjectType = 1, ValueType = 2, Singleton = 512, AttachedType = 1024 };
    enum AppendOption { WithSemicolon = 0, WithoutSemicolon = 1 };
    using PluginCallback = VFunctionRef<void(VZelLSCompletionPlugin *, BackInsertIterator)>;

    // Takes the plug-ins of `pluginLoader`: every instance that implements
    // the factory interface makes one completion plug-in, kept when not null.
    explicit VZelLSCompletion(const VFactoryLoader &pluginLoader);
    // An engine without plug-ins.
    VZelLSCompletion();
    ~VZelLSCompletion();
    VZelLSCompletion(const VZelLSCompletion &) = delete;
    VZelLSCompletion &operator=(const VZelLSCompletion &) = delete;

    vsizetype pluginCount() const { return vsizetype(m_plugins.size()); }

    struct VZelLSCompletionPosition
    {
        DomItem itemAtCursor;
        CompletionContextStrings cursorContext;

        vint64 offset() const { return cursorContext.cursorOffset(); }
    };

    // A location's begin and end, the end summed in 64 bits.
    static vint64 locationBegin(const SourceLocation &l) { return vint64(l.offset); }
    static vint64 locationEnd(const SourceLocation &l) { return vint64(l.offset) + l.length; }
    // Valid when any of offset, length, start line and start column is set.
    static bool isValidLocation(const SourceLocation &l);
    // The item's location of a token region; invalid when it has none.
    static SourceLocation regionOf(const DomItem &item, FileLocationRegion region);

    // `left` valid, cursor at or past its end, and at or before the begin of
    // `right` when that is valid.
    bool betweenLocations(const SourceLocation &left, const VZelLSCompletionPosition &position,
                          const SourceLocation &right) const;
    bool afterLocation(const SourceLocation &left, const VZelLSCompletionPosition &position) const;
    // `right` invalid, or the cursor at or before its begin.
    bool beforeLocation(const VZelLSCompletionPosition &position,
                        const SourceLocation &right) const;
    static bool cursorInFrontOfItem(const DomItem &item, const VZelLSCompletionPosition &position);
    static bool cursorAfterColon(const DomItem &item, const VZelLSCompletionPosition &position);
    bool ctxBeforeStatement(const VZelLSCompletionPosition &position, const DomItem &item,
                            FileLocationRegion region) const;
    bool isCaseOrDefaultBeforeCtx(const DomItem &clause, const VZelLSCompletionPosition &position,
                                  FileLocationRegion keywordRegion) const;
    // The first clause in source order whose keyword ends before the cursor.
    DomItem previousCaseOfCaseBlock(const DomItem &caseBlock,
                                    const VZelLSCompletionPosition &position) const;
    // What stands before the dot of a member access; empty without one.
    DomItem ownerOfQualifiedExpression(const DomItem &expression) const;

    // --- The walk (from the item at the cursor up to the first kind with a
    // handler).
    VList<CompletionItem> completions(const DomItem &itemAtCursor,
                                      const CompletionContextStrings &context) const;
    void collectCompletions(const DomItem &itemAtCursor, const CompletionContextStrings &context,
                            BackInsertIterator result) const;

    // --- Handlers of the Zel structure.
    void insideZelFileCompletion(const DomItem &file, const VZelLSCompletionPosition &position,
                                 BackInsertIterator result) const;
    void insideImportCompletion(const DomItem &importItem, const VZelLSCompletionPosition &position,
                                BackInsertIterator result) const;
    void insideImportCompletionHelper(const DomItem &file, const VZelLSCompletionPosition &position,
                                      BackInsertIterator result) const;
    void insidePragmaCompletion(DomItem pragmaItem, const VZelLSCompletionPosition &position,
                                BackInsertIterator result) const;
    // On a line of the file that starts an import or a pragma (read from the
    // text, parsed or not): what fits there; false, and nothing added, on
    // another line.
    bool insideImportOrPragmaLine(const DomItem &file, const VZelLSCompletionPosition &position,
                                  BackInsertIterator result) const;
    void insideZelObjectCompletion(const DomItem &object, const VZelLSCompletionPosition &position,
                                   BackInsertIterator result) const;
    void insidePropertyDefinitionCompletion(const DomItem &propertyDefinition,
                                            const VZelLSCompletionPosition &position,
                                            BackInsertIterator result) const;
    void insideBindingCompletion(const DomItem &binding, const VZelLSCompletionPosition &position,
                                 BackInsertIterator result) const;

    // --- Handlers of script elements.
    void insideScriptLiteralCompletion(const DomItem &item,
                                       const VZelLSCompletionPosition &position,
                                       BackInsertIterator result) const;
    void insideCallExpression(const DomItem &item, const VZelLSCompletionPosition &position,
                              BackInsertIterator result) const;
    void insideReturnStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                               BackInsertIterator result) const;
    void insideSwitchStatement(const DomItem &item, VZelLSCompletionPosition position,
                               BackInsertIterator result) const;
    void insideBinaryExpressionCompletion(const DomItem &item,
                                          const VZelLSCompletionPosition &position,
                                          BackInsertIterator result) const;
    void insideScriptPattern(const DomItem &item, const VZelLSCompletionPosition &position,
                             BackInsertIterator result) const;
    void insideVariableDeclarationEntry(const DomItem &item,
                                        const VZelLSCompletionPosition &position,
                                        BackInsertIterator result) const;
    void insideThrowStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                              BackInsertIterator result) const;
    void insideConditionalExpression(const DomItem &item, const VZelLSCompletionPosition &position,
                                     BackInsertIterator result) const;
    void insideUnaryExpression(const DomItem &item, const VZelLSCompletionPosition &position,
                               BackInsertIterator result) const;
    void insidePostExpression(const DomItem &item, const VZelLSCompletionPosition &position,
                              BackInsertIterator result) const;
    void insideParenthesizedExpression(const DomItem &item,
                                       const VZelLSCompletionPosition &position,
                                       BackInsertIterator result) const;
    void insideTemplateLiteral(const DomItem &item, const VZelLSCompletionPosition &position,
                               BackInsertIterator result) const;
    void insideNewExpression(const DomItem &item, const VZelLSCompletionPosition &position,
                             BackInsertIterator result) const;
    void insideNewMemberExpression(const DomItem &item, const VZelLSCompletionPosition &position,
                                   BackInsertIterator result) const;
    void insideDefaultClause(const DomItem &item, const VZelLSCompletionPosition &position,
                             BackInsertIterator result) const;
    void insideLabelledStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                                 BackInsertIterator result) const;
    void insideForStatementCompletion(const DomItem &item, const VZelLSCompletionPosition &position,
                                      BackInsertIterator result) const;
    void insideIfStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                           BackInsertIterator result) const;
    void insideWhileStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                              BackInsertIterator result) const;
    void insideDoWhileStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                                BackInsertIterator result) const;
    void insideForEachStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                                BackInsertIterator result) const;
    void insideCaseClause(const DomItem &item, const VZelLSCompletionPosition &position,
                          BackInsertIterator result) const;
    void insideCaseBlock(const DomItem &item, const VZelLSCompletionPosition &position,
                         BackInsertIterator result) const;
    void insideContinueStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                                 BackInsertIterator result) const;
    void insideBreakStatement(const DomItem &item, const VZelLSCompletionPosition &position,
                              BackInsertIterator result) const;

    // --- Suggestion generators.
    void suggestJSExpressionCompletion(const DomItem &item, BackInsertIterator result) const;
    void suggestJSStatementCompletion(const DomItem &item, BackInsertIterator result) const;
    void suggestVariableDeclarationStatementCompletion(BackInsertIterator result,
                                                       AppendOption option = WithSemicolon) const;
    void suggestCaseAndDefaultStatementCompletion(BackInsertIterator result) const;
    void suggestContinueAndBreakStatementIfNeeded(const DomItem &item,
                                                  BackInsertIterator result) const;
    void suggestBindingCompletion(const DomItem &item, BackInsertIterator result) const;
    // `symbolKinds` is a set of SymbolKind flags.
    void suggestReachableTypes(const DomItem &item, int symbolKinds, CompletionItemKind kind,
                               BackInsertIterator result) const;
    void propertyCompletion(const ScopePtr &scope, Tracker *usedNames,
                            BackInsertIterator result) const;
    void methodCompletion(const ScopePtr &scope, Tracker *usedNames,
                          BackInsertIterator result) const;
    void signalHandlerCompletion(const ScopePtr &scope, Tracker *usedNames,
                                 BackInsertIterator result) const;
    void jsIdentifierCompletion(const ScopePtr &scope, Tracker *usedNames,
                                BackInsertIterator result) const;
    void enumerationCompletion(const ScopePtr &scope, Tracker *usedNames,
                               BackInsertIterator result) const;
    void enumerationValueCompletionHelper(const VStringList &keys, BackInsertIterator result) const;
    void enumerationValueCompletion(const ScopePtr &scope, const VString &enumeratorName,
                                    BackInsertIterator result) const;
    void suggestEnumerationsAndEnumerationValues(const ScopePtr &scope, const VString &enumName,
                                                 Tracker &usedNames,
                                                 BackInsertIterator result) const;
    void idsCompletions(const DomItem &component, BackInsertIterator result) const;

    // The snippet builder; the three-argument form prefixes label and insert
    // text with `qualifier` and a dot when the qualifier is not empty.
    static CompletionItem makeSnippet(std::string_view label, std::string_view insertText);
    static CompletionItem makeSnippet(std::string_view qualifier, std::string_view label,
                                      std::string_view insertText);

    // --- Plug-ins.
    void collectFromPlugins(PluginCallback callback, BackInsertIterator result) const;
    void suggestSnippetsForLeftHandSideOfBinding(const DomItem &itemAtCursor,
                                                 BackInsertIterator result) const;
    void suggestSnippetsForRightHandSideOfBinding(const DomItem &itemAtCursor,
                                                  BackInsertIterator result) const;

private:
    std::vector<std::unique_ptr<VZelLSCompletionPlugin>> m_plugins;
};

// Labels of the labelled statements enclosing `context`, the inner first.
void collectLabels(const VZelJS::Dom::DomItem &context,
                   VZelLSCompletion::BackInsertIterator result);
