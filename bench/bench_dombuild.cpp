// Loading a document into the DOM: a generated 10,000-line document is
// parsed (the baseline) and then parsed and filled by the document builder,
// with and without the comment collection, in an environment that loads no
// dependencies; and filled with semantic analysis (scopes, comments and the
// type resolver) in a child of an environment whose importer has already
// read the builtins, as a language server's does after its first document.
// Releasing the built document is left out of the timing. The walk over a
// built document's errors is timed on its own.

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "benchdocuments.h"

#include "vyr/core/vstring.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

const VString &document()
{
    static const VString doc = BenchDocuments::generateDocument(10000);
    return doc;
}

void BM_Parse(benchmark::State &state)
{
    const VString &code = document();
    for (auto _ : state) {
        ZelFile file(u"/bench/Main.zel"_s, code);
        benchmark::DoNotOptimize(file.ast());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * code.size() * 2);
}

void build(benchmark::State &state, DomCreationOption option)
{
    const VString &code = document();
    for (auto _ : state) {
        auto env = std::make_shared<DomEnvironment>(VList<VString>(),
                                                    DomEnvironment::Option::SingleThreaded |
                                                        DomEnvironment::Option::NoDependencies,
                                                    option);
        auto file = std::make_shared<ZelFile>(u"/bench/Main.zel"_s, code);
        env->addZelFile(file, AddOption::Overwrite);
        env->populateFromZelFile(MutableDomItem(DomItem(env).copy(file)));
        benchmark::DoNotOptimize(file->components().size());
        // Releasing the document is not part of loading it.
        state.PauseTiming();
        file.reset();
        env.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * code.size() * 2);
}

void BM_ParseBuildWithSemantics(benchmark::State &state)
{
    const VString &code = document();
    VList<VString> paths;
#ifdef VYR_IMPORTS_SOURCE_DIR
    paths.append(VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR));
#endif
    const auto options =
        DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies;
    auto root = std::make_shared<DomEnvironment>(paths, options, DomCreationOption::WithSemantics);
    {
        // Reads the builtins once, outside the timing.
        auto env = std::make_shared<DomEnvironment>(root, paths, options,
                                                    DomCreationOption::WithSemantics);
        auto file = std::make_shared<ZelFile>(u"/bench/Warm.zel"_s, u"Item {}"_s);
        env->addZelFile(file, AddOption::Overwrite);
        env->populateFromZelFile(MutableDomItem(DomItem(env).copy(file)));
    }
    for (auto _ : state) {
        auto env = std::make_shared<DomEnvironment>(root, paths, options,
                                                    DomCreationOption::WithSemantics);
        auto file = std::make_shared<ZelFile>(u"/bench/Main.zel"_s, code);
        env->addZelFile(file, AddOption::Overwrite);
        env->populateFromZelFile(MutableDomItem(DomItem(env).copy(file)));
        benchmark::DoNotOptimize(file->typeResolver().get());
        state.PauseTiming();
        file.reset();
        env.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * code.size() * 2);
}

// Kept out of line so that an instruction count can be limited to the walk.
[[gnu::noinline]] int countErrors(const DomItem &fileItem)
{
    int errors = 0;
    fileItem.iterateErrors(
        [&errors](const DomItem &, const ErrorMessage &) {
            ++errors;
            return true;
        },
        true);
    return errors;
}

// The walk over a built document's errors and those of its sub-owners, as the
// language server makes it for the diagnostics of each change.
void BM_ErrorWalk(benchmark::State &state)
{
    const VString &code = document();
    auto env = std::make_shared<DomEnvironment>(VList<VString>(),
                                                DomEnvironment::Option::SingleThreaded |
                                                    DomEnvironment::Option::NoDependencies,
                                                DomCreationOption::Plain);
    auto file = std::make_shared<ZelFile>(u"/bench/Main.zel"_s, code);
    env->addZelFile(file, AddOption::Overwrite);
    env->populateFromZelFile(MutableDomItem(DomItem(env).copy(file)));
    const DomItem fileItem = DomItem(env).copy(file);
    int errors = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(errors = countErrors(fileItem));
    state.counters["errors"] = errors;
}

void BM_ParseAndBuild(benchmark::State &state)
{
    build(state, DomCreationOption::PlainNoComments);
}

void BM_ParseBuildAndComments(benchmark::State &state)
{
    build(state, DomCreationOption::Plain);
}

} // namespace

BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBuildAndComments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseBuildWithSemantics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ErrorWalk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
