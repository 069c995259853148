// Loading a generated document of about 10,000 lines into an environment:
// parsing and building its DOM (no semantic analysis), from memory, each
// iteration in a fresh universe so nothing is reused, without and with its
// dependencies; freeing it again is
// timed on its own. A last benchmark only parses (the document file without
// building), to show where the time goes. Rates are source bytes per second.
//
// Loads at a project's scale, each as the first thing a fresh process does (a
// child process of this program): one object with N members (the time should
// grow with N, not faster); the 10,000-line document, with the memory the
// built document holds (heap in use, and resident growth); and a
// 100,000-line document built with semantic analysis, with its peak memory.

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"

#include "zeldom/vzeldommutableitem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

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

// One object with `members` members "property int pN: N + x".
VString oneObject(int members)
{
    VString code = VString(u"Item {\n");
    for (int i = 0; i < members; ++i) {
        const VString n = VString::number(i);
        code += VString(u"    property int p") + n + VString(u": ") + n + VString(u" + x\n");
    }
    code += VString(u"}\n");
    return code;
}

// What a child run reports: the time of its load, the heap bytes the loaded
// document holds, the growth of the resident memory over the load (which
// also counts memory mapped outside the heap, as the location nodes' large
// blocks and the parser's), and the process's peak resident memory.
struct ChildFigures
{
    double ms = 0;
    double heapBytes = 0;
    double residentBytes = 0;
    double peakBytes = 0;
};

double heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

double resident()
{
    long pages = 0;
    long residentPages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &residentPages) != 2)
            residentPages = 0;
        std::fclose(f);
    }
    return double(residentPages) * double(::sysconf(_SC_PAGESIZE));
}

double peakResident()
{
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024;
}

constexpr const char *childFlag = "--bench-domload-child=";

// The prefix of a child's `what` that asks for one object with the number of
// members that follows.
constexpr const char *oneObjectChild = "object";

// In a child: loads as `what` says ("cold": the 10,000-line document;
// "semantic": a 100,000-line document with semantic analysis; "objectN": one
// object with N members), prints the figures and keeps nothing.
int runChild(const std::string &what)
{
    const bool oneObjectRow = what.rfind(oneObjectChild, 0) == 0;
    // The text is made before anything is timed or counted.
    const VString code = what == "cold" ? document()
                         : oneObjectRow
                             ? oneObject(std::atoi(what.c_str() + std::strlen(oneObjectChild)))
                             : generatedDocument(10000);
    VList<VString> paths;
#ifdef VYR_IMPORTS_SOURCE_DIR
    paths.append(VString::fromUtf8(VYR_IMPORTS_SOURCE_DIR));
#endif
    const double heapBefore = heapInUse();
    const double residentBefore = resident();
    ChildFigures f;
    std::shared_ptr<DomEnvironment> env;
    std::shared_ptr<ZelFile> file;
    const auto start = std::chrono::steady_clock::now();
    if (what == "cold" || oneObjectRow) {
        env = loadedEnvironment(code);
    } else if (what == "semantic") {
        env = std::make_shared<DomEnvironment>(
            paths, DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies,
            DomCreationOption::WithSemantics);
        file = std::make_shared<ZelFile>(VString(u"/bench/Big.zel"), code);
        env->addZelFile(file, AddOption::Overwrite);
        env->populateFromZelFile(MutableDomItem(DomItem(env).copy(file)));
    }
    const auto end = std::chrono::steady_clock::now();
    if (!env)
        return 1;
    f.ms = std::chrono::duration<double, std::milli>(end - start).count();
    f.heapBytes = heapInUse() - heapBefore;
    f.residentBytes = resident() - residentBefore;
    f.peakBytes = peakResident();
    std::printf("%.3f %.0f %.0f %.0f\n", f.ms, f.heapBytes, f.residentBytes, f.peakBytes);
    std::fflush(stdout);
    // The figures are out: the process ends without freeing the document.
    std::_Exit(0);
}

// Runs this program again as a child that does `what` first; false when it
// could not be run or reported nothing.
bool runInChild(const std::string &what, ChildFigures *f)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return false;
    self[n] = 0;
    const std::string command = std::string("'") + self + "' " + childFlag + what;
    FILE *out = ::popen(command.c_str(), "r");
    if (!out)
        return false;
    const int got = std::fscanf(out, "%lf %lf %lf %lf", &f->ms, &f->heapBytes, &f->residentBytes,
                                &f->peakBytes);
    return ::pclose(out) == 0 && got == 4;
}

void timeInChildren(benchmark::State &state, const std::string &what)
{
    ChildFigures f;
    double heap = 0;
    double grown = 0;
    double peak = 0;
    for (auto _ : state) {
        if (!runInChild(what, &f)) {
            state.SkipWithError("the child process did not report");
            return;
        }
        state.SetIterationTime(f.ms / 1000);
        heap = f.heapBytes;
        grown = f.residentBytes;
        peak = std::max(peak, f.peakBytes);
    }
    state.counters["heapMB"] = heap / (1024 * 1024);
    state.counters["heldMB"] = grown / (1024 * 1024);
    state.counters["peakMB"] = peak / (1024 * 1024);
}

// One object with that many members, loaded as the first thing a fresh
// process does. Each load runs in a process of its own, so both rows start
// from the same state: loads in one process ran the first load cold and the
// next ones on memory the earlier loads had faulted in and freed, and a row
// of one iteration (the large one) compared a cold load with the small row's
// warm ones.
void BM_LoadOneObject(benchmark::State &state)
{
    timeInChildren(state, oneObjectChild + std::to_string(state.range(0)));
    state.counters["members"] = double(state.range(0));
}
BENCHMARK(BM_LoadOneObject)
    ->Arg(10000)
    ->Arg(80000)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The 10,000-line document loaded as the first thing a fresh process does.
void BM_LoadDocumentCold(benchmark::State &state)
{
    timeInChildren(state, "cold");
    state.counters["lines"] = double(document().count(u'\n'));
}
BENCHMARK(BM_LoadDocumentCold)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A 100,000-line document built with semantic analysis in a fresh process,
// its builtins read first.
void BM_LoadWithSemanticsCold(benchmark::State &state)
{
    timeInChildren(state, "semantic");
}
BENCHMARK(BM_LoadWithSemanticsCold)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strncmp(argv[1], childFlag, std::strlen(childFlag)) == 0)
        return runChild(argv[1] + std::strlen(childFlag));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
