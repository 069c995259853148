// The language server's analysis on a large document: the generated
// 10,000-line document is built once with semantic analysis, then each
// benchmark runs one request's analysis at 100 positions spread over it (the
// identifier in every "return countN;" line picked), one position per
// iteration, in turn. Besides the mean, each reports the 99th percentile of
// a single call ("p99_ms"); the goal is under 50 ms.
//
// The request modules' rows measure a module's work from the document item
// to its answer record: references and rename (a workspace edit built) at
// the same positions, the outline and the formatting of the whole document,
// and the formatting of 60 lines in the middle of it.
//
// The semantic-token rows encode the whole document (full), the document
// with one line edited diffed against the first encoding (delta), and 60
// lines from each position (range). The hover row asks the help manager with
// the help plug-in of this build and the help files of the hover tests; it
// is skipped when the plug-in is not there.
//
// The completion rows run a whole request from the cursor to the item list
// (context, item at the cursor, engine) at 100 positions of one kind: a
// binding value, a member after a dot, an object body, a statement of a
// function, and a broken document after a typed dot, which is patched and
// parsed again on every request. They read the document with the Brisk
// module imported, so that its types resolve; "answered" is the share of
// requests that got items.

#include "zells/analysis/vzellsutils.h"
#include "zells/features/helpmanager.h"
#include "zells/features/highlightingvisitor.h"
#include "zells/features/vzeldocumentformatting.h"
#include "zells/features/vzeldocumentsymbolsupport.h"
#include "zells/features/vzellscompletion.h"
#include "zells/features/zelcompletionsupport.h"
#include "zells/features/zelnavigationsupport.h"
#include "zells/settings/vzelformatoptions.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"

#include "benchdocuments.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

struct Document
{
    VString code;
    std::shared_ptr<DomEnvironment> env;
    std::shared_ptr<ZelFile> file;
    DomItem item;
    // 0-based (line, character) of the positions.
    std::vector<std::pair<int, int>> positions;
    // The middle line.
    int middle = 0;
};

Document buildDocument(const VString &code)
{
    Document d;
    d.code = code;
    {
        VList<VString> paths;
#ifdef VYR_IMPORTS_SOURCE_DIR
        paths.append(VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR));
#endif
        d.env = std::make_shared<DomEnvironment>(
            paths, DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies,
            DomCreationOption::WithSemantics);
        d.file = std::make_shared<ZelFile>(u"/bench/Main.zel"_s, code);
        d.env->addZelFile(d.file, AddOption::Overwrite);
        d.item = DomItem(d.env).copy(d.file);
        d.env->populateFromZelFile(MutableDomItem(d.item));

        const VStringList lines = code.split(u'\n');
        d.middle = int(lines.size() / 2);
        std::vector<std::pair<int, int>> all;
        for (vsizetype i = 0; i < lines.size(); ++i) {
            const vsizetype column = lines.at(i).indexOf(u"return count"_s);
            if (column >= 0)
                all.emplace_back(int(i), int(column + 9));
        }
        for (int k = 0; k < 100 && !all.empty(); ++k)
            d.positions.push_back(all.at(all.size() * k / 100));
    }
    return d;
}

const Document &document()
{
    // The highlighter's debug messages (one per unclassified expression)
    // would be most of the output.
    VLoggingCategory::setFilterRules("vyr.languageserver.*.debug=false");
    static const Document doc = buildDocument(BenchDocuments::generateDocument(10000));
    return doc;
}

// The same document with one line edited: a number grows by a digit.
const Document &editedDocument()
{
    static const Document doc = [] {
        VString code = BenchDocuments::generateDocument(10000);
        const vsizetype at = code.indexOf(u"count0: 0 * 2"_s);
        code.insert(at + 13, u'2');
        return buildDocument(code);
    }();
    return doc;
}

// The same document importing the installed Brisk module in place of its
// first import, so that its types, and members after a dot, resolve.
const Document &briskDocument()
{
    static const Document doc = [] {
        VString code = BenchDocuments::generateDocument(10000);
        const vsizetype firstLine = code.indexOf(u'\n');
        code.replace(0, firstLine, u"import VyrBrisk"_s);
        return buildDocument(code);
    }();
    return doc;
}

DomItem itemAt(const Document &d, std::size_t index)
{
    const auto [line, character] = d.positions.at(index % d.positions.size());
    const VList<VZelLSUtils::ItemLocation> items =
        VZelLSUtils::itemsFromTextLocation(d.item, line, character);
    return items.isEmpty() ? DomItem() : items.first().domItem;
}

// Runs `call` on the item of each position in turn; the time of each call
// goes into the 99th percentile.
template<class Call> void run(benchmark::State &state, bool withItem, Call &&call)
{
    const Document &d = document();
    std::vector<double> millis;
    std::size_t index = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const DomItem item = withItem ? itemAt(d, index) : DomItem();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        call(d, index, item);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        ++index;
    }
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        state.counters["p99_ms"] = millis.at(std::min(millis.size() - 1, millis.size() * 99 / 100));
    }
}

void BM_ItemsAtPosition(benchmark::State &state)
{
    run(state, false, [](const Document &d, std::size_t index, const DomItem &) {
        benchmark::DoNotOptimize(itemAt(d, index));
    });
}

void BM_FindDefinition(benchmark::State &state)
{
    run(state, true, [](const Document &, std::size_t, const DomItem &item) {
        benchmark::DoNotOptimize(VZelLSUtils::findDefinitionOf(item));
    });
}

void BM_FindUsages(benchmark::State &state)
{
    run(state, true, [](const Document &, std::size_t, const DomItem &item) {
        benchmark::DoNotOptimize(VZelLSUtils::findUsagesOf(item));
    });
}

void BM_RenameUsages(benchmark::State &state)
{
    run(state, true, [](const Document &, std::size_t, const DomItem &item) {
        benchmark::DoNotOptimize(VZelLSUtils::renameUsagesOf(item, u"renamed"_s, std::nullopt));
    });
}

void BM_References(benchmark::State &state)
{
    run(state, true, [](const Document &, std::size_t, const DomItem &item) {
        benchmark::DoNotOptimize(VZelFindUsagesSupport::referencesOf(item));
    });
}

// The name checks refuse these renames (members of objects that are no
// document's root): the row measures the work after them, from the usages
// to the workspace edit.
void BM_Rename(benchmark::State &state)
{
    bool refused = false;
    run(state, true, [&refused](const Document &, std::size_t, const DomItem &item) {
        VLspSpecification::WorkspaceEdit edit;
        const auto resolved =
            VZelLSUtils::resolveExpressionType(item, VZelLSUtils::ResolveOwnerType);
        refused = !resolved ||
                  VZelRenameSymbolSupport::renameEditFor(item, u"renamed"_s, *resolved, edit) ||
                  !edit.documentChanges || edit.documentChanges->isEmpty() || refused;
        benchmark::DoNotOptimize(edit);
    });
    if (refused)
        state.SkipWithError("a rename was refused or changed nothing");
}

void BM_DocumentSymbols(benchmark::State &state)
{
    run(state, false, [](const Document &d, std::size_t, const DomItem &) {
        benchmark::DoNotOptimize(VZelDocumentSymbolSupport::symbolsOf(d.item));
    });
}

void BM_DocumentFormatting(benchmark::State &state)
{
    const VZelFormatOptions options;
    run(state, false, [&options](const Document &d, std::size_t, const DomItem &) {
        VLspSpecification::TextEdit edit;
        benchmark::DoNotOptimize(VZelDocumentFormatting::formatDocument(d.item, options, edit));
        benchmark::DoNotOptimize(edit);
    });
}

void BM_RangeFormatting(benchmark::State &state)
{
    run(state, false, [](const Document &d, std::size_t, const DomItem &) {
        benchmark::DoNotOptimize(
            VZelRangeFormatting::rangeEdit(d.file->code(), d.middle - 30, d.middle + 29));
    });
}

// Positions of `needle` (at `at` code units into it) on 100 lines spread
// over the document.
std::vector<std::pair<int, int>> positionsOf(const VString &code, const VString &needle, int at)
{
    const VStringList lines = code.split(u'\n');
    std::vector<std::pair<int, int>> all;
    for (vsizetype i = 0; i < lines.size(); ++i) {
        const vsizetype column = lines.at(i).indexOf(needle);
        if (column >= 0)
            all.emplace_back(int(i), int(column + at));
    }
    std::vector<std::pair<int, int>> picked;
    for (int k = 0; k < 100 && !all.empty(); ++k)
        picked.push_back(all.at(all.size() * k / 100));
    return picked;
}

// One completion request at each position in turn, from the text to the
// item list.
void completionRun(benchmark::State &state, const VString &needle, int at)
{
    const Document &d = briskDocument();
    static const VZelLSCompletion engine;
    const VString code = d.file->code();
    const std::vector<std::pair<int, int>> positions = positionsOf(code, needle, at);
    std::vector<double> millis;
    std::size_t index = 0;
    std::size_t answered = 0;
    for (auto _ : state) {
        const auto [line, character] = positions.at(index++ % positions.size());
        const auto start = std::chrono::steady_clock::now();
        const vsizetype offset = VZelLSUtils::textOffsetFrom(code, line, character);
        const CompletionContextStrings context(code, offset);
        const VList<VZelLSUtils::ItemLocation> items = VZelLSUtils::itemsFromTextLocation(
            d.item, line, character - int(context.typedText().size()));
        if (!items.isEmpty()) {
            const VList<VLspSpecification::CompletionItem> result =
                engine.completions(items.first().domItem, context);
            answered += result.isEmpty() ? 0 : 1;
            benchmark::DoNotOptimize(result);
        }
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        state.counters["p99_ms"] = millis.at(std::min(millis.size() - 1, millis.size() * 99 / 100));
        state.counters["answered"] = double(answered) / double(millis.size());
    }
}

void BM_CompletionBinding(benchmark::State &state)
{
    completionRun(state, u"width: parent.width"_s, 7);
}

void BM_CompletionAfterDot(benchmark::State &state)
{
    completionRun(state, u"width: parent.width"_s, 14);
}

void BM_CompletionObjectBody(benchmark::State &state)
{
    completionRun(state, u"        id: rect"_s, 0);
}

void BM_CompletionStatement(benchmark::State &state)
{
    completionRun(state, u"            return count"_s, 0);
}

// The document with one binding cut after its dot ("width: parent."): no
// error-free parse is fresh, so every request patches the text and parses
// it again in an environment of its own.
void BM_CompletionPatched(benchmark::State &state)
{
    const Document &d = briskDocument();
    static const VZelLSCompletion engine;
    VString code = d.file->code();
    const vsizetype middle = code.indexOf(u"width: parent.width / 2 + 300\n"_s);
    const vsizetype dot = middle + 14;
    code.remove(dot, code.indexOf(u'\n', dot) - dot);
    const VZelLSUtils::RowAndColumn rc = VZelLSUtils::textRowAndColumnFrom(code, dot);

    ZelLsp::OpenDocumentSnapshot snapshot;
    snapshot.doc = d.item;
    snapshot.docVersion = 2;
    std::vector<double> millis;
    std::vector<double> patchMillis;
    std::size_t answered = 0;
    for (auto _ : state) {
        CompletionRequest request;
        request.code = code;
        request.minVersion = 2;
        request.parameters.textDocument.uri = "file:///bench/Main.zel";
        request.parameters.position.line = rc.row;
        request.parameters.position.character = rc.column;
        const auto start = std::chrono::steady_clock::now();
        const VList<VLspSpecification::CompletionItem> result =
            request.completions(snapshot, engine);
        millis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        answered += result.isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(result);

        // Where the time goes: the patch and parse alone, outside the timing.
        state.PauseTiming();
        const auto patchStart = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(request.patchInvalidFileForParser(d.item, dot));
        patchMillis.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - patchStart)
                .count());
        state.ResumeTiming();
    }
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        std::sort(patchMillis.begin(), patchMillis.end());
        state.counters["p99_ms"] = millis.at(std::min(millis.size() - 1, millis.size() * 99 / 100));
        state.counters["patch_p50_ms"] = patchMillis.at(patchMillis.size() / 2);
        state.counters["answered"] = double(answered) / double(millis.size());
    }
}

void BM_SemanticTokensFull(benchmark::State &state)
{
    run(state, false, [](const Document &d, std::size_t, const DomItem &) {
        benchmark::DoNotOptimize(ZelHighlighting::Utils::collectTokens(
            d.item, std::nullopt, ZelHighlighting::HighlightingMode::StandardLegend));
    });
}

void BM_SemanticTokensDelta(benchmark::State &state)
{
    const VList<int> previous = ZelHighlighting::Utils::collectTokens(
        document().item, std::nullopt, ZelHighlighting::HighlightingMode::StandardLegend);
    const Document &edited = editedDocument();
    if (ZelHighlighting::Utils::computeDiff(
            previous,
            ZelHighlighting::Utils::collectTokens(
                edited.item, std::nullopt, ZelHighlighting::HighlightingMode::StandardLegend))
            .size() != 1) {
        state.SkipWithError("the edited document does not differ by one edit");
        return;
    }
    run(state, false, [&](const Document &, std::size_t, const DomItem &) {
        const VList<int> encoded = ZelHighlighting::Utils::collectTokens(
            edited.item, std::nullopt, ZelHighlighting::HighlightingMode::StandardLegend);
        benchmark::DoNotOptimize(ZelHighlighting::Utils::computeDiff(previous, encoded));
    });
}

void BM_SemanticTokensRange(benchmark::State &state)
{
    run(state, false, [](const Document &d, std::size_t index, const DomItem &) {
        const auto [line, character] = d.positions.at(index % d.positions.size());
        const ZelHighlighting::HighlightsRange range{
            int(VZelLSUtils::textOffsetFrom(d.code, line, 0)),
            int(VZelLSUtils::textOffsetFrom(d.code, line + 60, 0))};
        benchmark::DoNotOptimize(ZelHighlighting::Utils::collectTokens(
            d.item, range, ZelHighlighting::HighlightingMode::StandardLegend));
    });
}

void BM_Hover(benchmark::State &state)
{
    HelpManager help;
    if (!help.helpProvider()) {
        state.SkipWithError("the help plug-in of this build was not found");
        return;
    }
#ifdef VYR_HELP_FILES_DIR
    help.setDocumentationRootPath(VString::fromUtf8(VYR_HELP_FILES_DIR));
#endif
    if (help.helpProvider()->documentationNamespaces().isEmpty()) {
        state.SkipWithError("no help files");
        return;
    }
    run(state, false, [&](const Document &d, std::size_t index, const DomItem &) {
        const auto [line, character] = d.positions.at(index % d.positions.size());
        benchmark::DoNotOptimize(help.documentationForItem(d.item, {line, character}));
    });
}

} // namespace

BENCHMARK(BM_ItemsAtPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDefinition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindUsages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameUsages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_References)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentFormatting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RangeFormatting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SemanticTokensFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SemanticTokensDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SemanticTokensRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionBinding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionAfterDot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionObjectBody)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionStatement)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionPatched)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
