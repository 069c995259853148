// The document compiler and the import scanner on generated input.
//
// BM_ParseDocument and BM_CompileDocument take the same generated
// 10,004-line document: the parse alone, and vCompileZelFile (parse,
// structure walk, compiled form and unit). The compile's counter
// "x parse" is its time over the parse's, measured in the same run and the
// same memory mode (target: at most 2).
//
// Like with like: the parse keeps its syntax tree's pool blocks from one
// parse to the next, and the compile keeps its walk tables the same way (per
// thread), so after the first iteration neither faults in fresh pages for
// its working memory. What differs is the memory each iteration frees at its
// end (the compiled form and its unit; the parse has none). Cold rows run
// with the allocator's defaults, which hand freed memory at the top of the
// heap back to the system, so the next iteration faults it in again. Warm
// rows (the *Warm rows, run last: the settings they make stay for the rest
// of the process) keep freed memory in the process and serve large blocks
// from the heap, as a long-running process that compiles again and again
// sees it. Each compile row compares with the parse row of its mode.
//
// BM_CompileScaling compiles documents of 250 to 4,000 blocks.
//
// BM_ImportScannerRootPath runs zelimportscanner -rootPath over a folder of
// 1,000 generated documents (target: under a second per run).

#include "vyr/core/vprocess.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeljscompiler.h"

#include "zelbenchdocument.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

namespace {

const VString &document()
{
    static const VString code = VString::fromUtf8(generatedDocument(1000).c_str());
    return code;
}

double documentLines()
{
    return double(document().count(u'\n'));
}

enum class Memory { Cold, Warm };

// Warm: freed memory stays in the process and large blocks come from the
// heap (see the file comment). Cold leaves the allocator as it is: setting
// either threshold also ends the allocator's own adjustment of them.
struct MemoryMode
{
    explicit MemoryMode(Memory memory)
    {
        if (memory == Memory::Warm) {
            mallopt(M_TRIM_THRESHOLD, 1 << 30);
            mallopt(M_MMAP_THRESHOLD, 32 << 20);
        }
    }
};

// The parse's mean time per mode, for the compile's "x parse".
double parseSeconds[2] = {0, 0};

void parseDocument(benchmark::State &state, Memory memory)
{
    const MemoryMode memoryMode(memory);
    const VString &code = document();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        VZelJS::Engine engine;
        VZelJS::Lexer lexer(&engine);
        lexer.setCode(code, 1, true);
        VZelJS::Parser parser(&engine);
        if (!parser.parse())
            state.SkipWithError("the generated document does not parse");
        benchmark::DoNotOptimize(parser.ast());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    parseSeconds[int(memory)] = seconds / double(state.iterations());
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * documentLines(),
                                                   benchmark::Counter::kIsRate);
}

void BM_ParseDocument(benchmark::State &state)
{
    parseDocument(state, Memory::Cold);
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

const VString &documentPath()
{
    static const VString path("/generated/Main.zel");
    return path;
}

// Compiles `code` into `compiled` (made for documentPath()).
void compileInto(benchmark::State &state, const VString &code, ZelIR::Document &compiled)
{
    const VString &path = documentPath();
    VZelJSCompileError error;
    if (!vCompileZelFile(
            compiled, path, [](const auto &, const auto &, VString *) { return true; }, nullptr,
            &error, false, VZelJS::defaultCodegenWarningInterface(), &code))
        state.SkipWithError("the generated document does not compile");
    benchmark::DoNotOptimize(compiled.javaScriptCompilationUnit.unitData());
}

void compileDocument(benchmark::State &state, Memory memory)
{
    const MemoryMode memoryMode(memory);
    const VString &code = document();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ZelIR::Document compiled(documentPath(), documentPath(), false);
        compileInto(state, code, compiled);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * documentLines(),
                                                   benchmark::Counter::kIsRate);
    if (parseSeconds[int(memory)] > 0)
        state.counters["x parse"] =
            seconds / double(state.iterations()) / parseSeconds[int(memory)];
}

void BM_CompileDocument(benchmark::State &state)
{
    compileDocument(state, Memory::Cold);
}
BENCHMARK(BM_CompileDocument)->Unit(benchmark::kMillisecond);

// The compile of documents of 250 to 4,000 blocks: a linear compile keeps
// "blocks/s" about constant across the rows.
void BM_CompileScaling(benchmark::State &state)
{
    const int blocks = int(state.range(0));
    const VString code = VString::fromUtf8(generatedDocument(blocks).c_str());
    for (auto _ : state) {
        ZelIR::Document compiled(documentPath(), documentPath(), false);
        compileInto(state, code, compiled);
    }
    state.counters["blocks/s"] =
        benchmark::Counter(double(state.iterations()) * blocks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompileScaling)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_ImportScannerRootPath(benchmark::State &state)
{
    VTemporaryDir dir;
    for (int i = 0; i < 1000; ++i) {
        std::ofstream out(
            (dir.path() + VString("/Doc") + VString::number(i) + VString(".zel")).toStdString());
        out << "import VyrBrisk 2.15\nimport \"parts" << i % 10 << "\" as P\nItem {\n"
            << "    width: " << i << "\n    Rectangle { color: \"red\" }\n}\n";
    }
    const VString tool = VString(VYR_TOOLS_DIR) + VString("/zelimportscanner");
    for (auto _ : state) {
        VProcess process;
        process.start(tool, {VString("-rootPath"), dir.path(), VString("-importPath"),
                             VString(VYR_IMPORTS_SOURCE_DIR)});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            state.SkipWithError("zelimportscanner failed");
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
    state.counters["documents/s"] =
        benchmark::Counter(double(state.iterations()) * 1000, benchmark::Counter::kIsRate);
}
// The work is the child's: its rate is per wall-clock second, not per
// second of this process's own CPU time (which only waits).
BENCHMARK(BM_ImportScannerRootPath)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseDocumentWarm(benchmark::State &state)
{
    parseDocument(state, Memory::Warm);
}
BENCHMARK(BM_ParseDocumentWarm)->Unit(benchmark::kMillisecond);

void BM_CompileDocumentWarm(benchmark::State &state)
{
    compileDocument(state, Memory::Warm);
}
BENCHMARK(BM_CompileDocumentWarm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
