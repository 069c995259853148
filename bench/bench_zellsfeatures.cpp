// The language server's analysis on a large document: the generated
// 10,000-line document is built once with semantic analysis, then each
// benchmark runs one request's analysis at 100 positions spread over it (the
// identifier in every "return countN;" line picked), one position per
// iteration, in turn. Besides the mean, each reports the 99th percentile of
// a single call ("p99_ms"); the goal is under 50 ms.

#include "zells/analysis/vzellsutils.h"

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

} // namespace

BENCHMARK(BM_ItemsAtPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDefinition)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindUsages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenameUsages)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
