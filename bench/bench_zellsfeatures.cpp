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

#include "zells/analysis/vzellsutils.h"
#include "zells/features/vzeldocumentformatting.h"
#include "zells/features/vzeldocumentsymbolsupport.h"
#include "zells/features/zelnavigationsupport.h"
#include "zells/settings/vzelformatoptions.h"

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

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
    std::shared_ptr<DomEnvironment> env;
    std::shared_ptr<ZelFile> file;
    DomItem item;
    // 0-based (line, character) of the positions.
    std::vector<std::pair<int, int>> positions;
    // The middle line.
    int middle = 0;
};

const Document &document()
{
    static const Document doc = [] {
        Document d;
        const VString code = BenchDocuments::generateDocument(10000);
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
        return d;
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

BENCHMARK_MAIN();
