// Loading a generated document of about 10,000 lines into an environment:
// parsing and building its DOM (no semantic analysis), from memory, each
// iteration in a fresh universe so nothing is reused, without and with its
// dependencies; freeing it again is
// timed on its own. A last benchmark only parses (the document file without
// building), to show where the time goes. Rates are source bytes per second.

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace VZelJS::Dom;

namespace {

// A root item holding `objects` children of ten lines each: properties,
// bindings, a signal, a function and a nested object.
VString generatedDocument(int objects)
{
    VString code = VString(u"import ZEL\n\nItem {\n    id: root\n");
    for (int i = 0; i < objects; ++i) {
        const VString n = VString::number(i);
        code += VString(u"    Item {\n        id: item") + n + VString(u"\n");
        code += VString(u"        property int value: ") + n + VString(u"\n");
        code += VString(u"        property string label: \"item ") + n + VString(u"\"\n");
        code += VString(u"        width: root.width / 2 + ") + n + VString(u"\n");
        code += VString(u"        signal changedTo(int v)\n");
        code += VString(u"        function twice(x) { return x * 2 }\n");
        code += VString(u"        Item { height: parent.height }\n");
        code += VString(u"    }\n\n");
    }
    code += VString(u"}\n");
    return code;
}

const VString &document()
{
    static const VString code = generatedDocument(1000);
    return code;
}

// A folder of modules for loads with dependencies: the document's
// environment imports "VyrZel" implicitly, found here as an empty module.
const VString &moduleFolder()
{
    static VTemporaryDir dir;
    static const VString path = [] {
        const VString root = dir.path();
        VDir().mkpath(root + VString(u"/VyrZel"));
        VFile zeldir(root + VString(u"/VyrZel/zeldir"));
        if (zeldir.open(VIODevice::WriteOnly | VIODevice::Truncate))
            zeldir.write(VString(u"module VyrZel\n").toUtf8());
        return root;
    }();
    return path;
}

// A fresh environment over a fresh universe with the document loaded into
// it, with its dependencies (the modules its imports name) when asked;
// null when the document did not load.
std::shared_ptr<DomEnvironment> loadedEnvironment(const VString &code,
                                                  bool withDependencies = false)
{
    DomEnvironment::Options options(DomEnvironment::Option::SingleThreaded);
    VList<VString> loadPaths;
    if (withDependencies)
        loadPaths.append(moduleFolder());
    else
        options |= DomEnvironment::Option::NoDependencies;
    auto env =
        std::make_shared<DomEnvironment>(loadPaths, options, DomCreationOption::PlainNoComments);
    bool loaded = false;
    env->loadFile(FileToLoad::fromMemory(env, VString(u"/bench/Main.zel"), code),
                  [&loaded](const Path &, const DomItem &, const DomItem &n) { loaded = bool(n); });
    env->loadPendingDependencies();
    return loaded ? env : nullptr;
}

// The load alone: the environment, its universe and the document are
// dropped outside the timed part (a later benchmark times that).
void timeLoads(benchmark::State &state, bool withDependencies)
{
    const VString &code = document();
    for (auto _ : state) {
        std::shared_ptr<DomEnvironment> env = loadedEnvironment(code, withDependencies);
        if (!env)
            state.SkipWithError("the document did not load");
        benchmark::DoNotOptimize(env);
        state.PauseTiming();
        env.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * code.size() * 2);
    state.counters["lines"] = double(code.count(u'\n'));
}

void BM_LoadDocumentIntoEnvironment(benchmark::State &state)
{
    timeLoads(state, false);
}
BENCHMARK(BM_LoadDocumentIntoEnvironment)->Unit(benchmark::kMillisecond);

void BM_LoadDocumentWithDependencies(benchmark::State &state)
{
    timeLoads(state, true);
}
BENCHMARK(BM_LoadDocumentWithDependencies)->Unit(benchmark::kMillisecond);

// Dropping the last reference to an environment that holds the loaded
// document: freeing the whole DOM.
void BM_DropLoadedEnvironment(benchmark::State &state)
{
    const VString &code = document();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<DomEnvironment> env = loadedEnvironment(code);
        if (!env)
            state.SkipWithError("the document did not load");
        state.ResumeTiming();
        env.reset();
        benchmark::DoNotOptimize(env);
    }
}
BENCHMARK(BM_DropLoadedEnvironment)->Unit(benchmark::kMillisecond);

void BM_ParseDocumentOnly(benchmark::State &state)
{
    const VString &code = document();
    for (auto _ : state) {
        auto file = std::make_shared<ZelFile>(VString(u"/bench/Main.zel"), code);
        benchmark::DoNotOptimize(file);
    }
    state.SetBytesProcessed(state.iterations() * code.size() * 2);
}
BENCHMARK(BM_ParseDocumentOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
