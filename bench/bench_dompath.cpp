// DOM paths on the paths every tree visit takes: building a path one
// component at a time (a new node per step, and in place), writing it as text,
// parsing the text back, comparing paths (equal ones on different chains, and
// ones that differ only at the end) and hashing them. The vector of component
// names built and compared with std::u16string is the baseline of the
// comparison run.

#include "zeldom/vzeldompath.h"

#include "vyr/core/vstring.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace VZelJS::Dom;

namespace {

// A typical element path below a document: 12 components of every common kind.
Path typicalPath()
{
    return Path::fromRoot(PathRoot::Env)
        .withField(u"zelFileWithPath")
        .withKey(VString(u"/home/user/project/ui/Main.zel"))
        .withField(u"currentItem")
        .withField(u"components")
        .withKey(VString(u""))
        .withIndex(0)
        .withField(u"objects")
        .withIndex(0)
        .withField(u"children")
        .withIndex(3)
        .withField(u"bindings");
}

void buildByAppends(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        Path p = Path::fromField(u"root");
        for (int i = 0; i < n; ++i)
            p = p.withField(u"children").withIndex(i);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * (2 * n + 1));
}
BENCHMARK(buildByAppends)->Arg(4)->Arg(64);

void buildInPlace(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        Path p = Path::fromField(u"root");
        for (int i = 0; i < n; ++i) {
            p = p.withComponent(PathEls::Field(u"children"));
            p = p.withComponent(PathEls::Index(i));
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * (2 * n + 1));
}
BENCHMARK(buildInPlace)->Arg(4)->Arg(64);

void toText(benchmark::State &state)
{
    const Path p = typicalPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.toString());
    state.SetItemsProcessed(state.iterations() * p.length());
}
BENCHMARK(toText);

void parseText(benchmark::State &state)
{
    const VString text = typicalPath().toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(Path::fromString(text));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(parseText);

void compareEqual(benchmark::State &state)
{
    // Equal paths on different chains: every component is compared.
    const Path a = typicalPath();
    const Path b = Path::fromString(a.toString());
    for (auto _ : state)
        benchmark::DoNotOptimize(Path::cmp(a, b));
    state.SetItemsProcessed(state.iterations() * a.length());
}
BENCHMARK(compareEqual);

void compareDifferAtEnd(benchmark::State &state)
{
    const Path base = typicalPath().dropTail();
    const Path a = base.withField(u"bindings");
    const Path b = base.withField(u"methods");
    for (auto _ : state)
        benchmark::DoNotOptimize(Path::cmp(a, b));
    state.SetItemsProcessed(state.iterations() * a.length());
}
BENCHMARK(compareDifferAtEnd);

// Baseline: the same names as a vector of standard strings.
void compareBaselineStrings(benchmark::State &state)
{
    const Path p = typicalPath();
    std::vector<std::u16string> a;
    for (int i = 0; i < p.length(); ++i)
        a.push_back(p.component(i).name().toStdU16String());
    const std::vector<std::u16string> b = a;
    for (auto _ : state)
        benchmark::DoNotOptimize(a == b);
    state.SetItemsProcessed(state.iterations() * p.length());
}
BENCHMARK(compareBaselineStrings);

void hashPath(benchmark::State &state)
{
    const Path p = typicalPath();
    for (auto _ : state)
        benchmark::DoNotOptimize(vHash(p, 0));
    state.SetItemsProcessed(state.iterations() * p.length());
}
BENCHMARK(hashPath);

} // namespace

BENCHMARK_MAIN();
