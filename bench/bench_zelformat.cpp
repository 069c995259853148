// Throughput of the zelformat program, started as a child process the way a
// user runs it, on a large generated JavaScript file and a large generated Zel
// document (written to standard output, which goes to /dev/null). The figure
// is the document's size over the whole run (start, read, parse, format,
// check, write). A document kind the program cannot format in this build
// reports the program's message instead of a time.
//
// BM_ZelformatScriptFile formats the file that ZELFORMAT_BENCH_JS names.
//
// The rows by line count also give the process's peak memory (its maximum
// resident size, from the kernel's account of the child) and its ratio to
// the document's size; they run on the generated documents and on the same
// documents once formatted.

#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Vyr::Literals;

namespace {

std::string generateScript(size_t targetBytes)
{
    std::string out = "'use strict';\n";
    for (int i = 0; out.size() < targetBytes; ++i) {
        const std::string n = std::to_string(i);
        out += "function compute" + n + "(items,limit){let total=0;for(let i=0;i<items.length;";
        out += "++i){if(items[i]>limit){total+=items[i]*2}else{total-=1}}\n";
        out += "const label=`item ${total}`;switch(total%3){case 0:return label;default:";
        out += "return {total:total,label:label,values:[1,2,3]}}}\n";
        out +=
            "class Box" + n + "{constructor(w,h){this.w=w;this.h=h}area(){return this.w*this.h}}\n";
    }
    return out;
}

// A Zel document of about `targetBytes` bytes, or of about `targetLines`
// lines when that comes first: objects of eight lines each.
std::string generateZel(size_t targetBytes, int targetLines = INT_MAX)
{
    std::string out = "import ZEL\n\nItem {\n  id: root\n  property int count: 3\n";
    for (int i = 0, lines = 5; out.size() < targetBytes && lines < targetLines - 1;
         ++i, lines += 8) {
        const std::string n = std::to_string(i);
        out += "  Rectangle {\n    id: rect" + n + "\n    width: root.count*" + n + "\n";
        out += "      height:   width/2\n    color: \"red\"\n";
        out += "    function area() { return width*height }\n";
        out += "    Text { text: \"label " + n + "\"; x: 2 }\n  }\n";
    }
    out += "}\n";
    return out;
}

void runFormatter(benchmark::State &state, const std::string &text, const char *fileName)
{
    VTemporaryDir folder;
    const VString path = folder.path() + u"/"_s + VString(fileName);
    std::ofstream(path.toStdString(), std::ios::binary) << text;
    const VString program = VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zelformat"_s;
    for (auto _ : state) {
        VProcess process;
        process.setStandardOutputFile(u"/dev/null"_s);
        process.start(program, {u"--ignore-settings"_s, path});
        if (!process.waitForFinished(600000) || process.exitStatus() != VProcess::NormalExit ||
            process.exitCode() != 0) {
            const std::string error = process.readAllStandardError().toStdString();
            state.SkipWithError(("zelformat failed: " + error).c_str());
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["size_MB"] = double(text.size()) / 1e6;
}

// Runs the program on the file, its output to /dev/null; the child's peak
// resident size in kilobytes, or -1 when it did not succeed.
long runMeasured(const std::string &program, const std::string &file)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {program, "--ignore-settings", file};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

// The generated document of that many lines; formatted first by the program
// when `formatted` (the text a user's second run reads), empty when that
// fails.
std::string linesDocument(int lines, bool formatted, const VTemporaryDir &folder)
{
    const std::string text = generateZel(SIZE_MAX, lines);
    if (!formatted)
        return text;
    const VString source = folder.path() + u"/source.zel"_s;
    const VString target = folder.path() + u"/formatted.zel"_s;
    std::ofstream(source.toStdString(), std::ios::binary) << text;
    VProcess process;
    process.setStandardOutputFile(target);
    process.start(VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zelformat"_s,
                  {u"--ignore-settings"_s, source});
    if (!process.waitForFinished(600000) || process.exitStatus() != VProcess::NormalExit ||
        process.exitCode() != 0)
        return std::string();
    std::ifstream in(target.toStdString(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void documentLines(benchmark::State &state, bool formatted)
{
    VTemporaryDir folder;
    const std::string text = linesDocument(int(state.range(0)), formatted, folder);
    if (text.empty()) {
        state.SkipWithError("zelformat failed on the generated document");
        return;
    }
    const std::string path = folder.path().toStdString() + "/lines.zel";
    std::ofstream(path, std::ios::binary) << text;
    const std::string program =
        (VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zelformat"_s).toStdString();
    long peak = 0;
    for (auto _ : state) {
        const long kb = runMeasured(program, path);
        if (kb < 0) {
            state.SkipWithError("zelformat failed");
            return;
        }
        peak = std::max(peak, kb);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["peak_per_input"] = double(peak) * 1024.0 / double(text.size());
}

void BM_ZelformatDocumentLines(benchmark::State &state)
{
    documentLines(state, false);
}
BENCHMARK(BM_ZelformatDocumentLines)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same documents once formatted: a run that changes nothing.
void BM_ZelformatFormattedDocumentLines(benchmark::State &state)
{
    documentLines(state, true);
}
BENCHMARK(BM_ZelformatFormattedDocumentLines)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ZelformatScript(benchmark::State &state)
{
    static const std::string text = generateScript(4 * 1000 * 1000);
    runFormatter(state, text, "large.js");
}
BENCHMARK(BM_ZelformatScript)->Unit(benchmark::kMillisecond)->UseRealTime();

// A real JavaScript file named by the environment variable
// ZELFORMAT_BENCH_JS (a large bundle, say), formatted through the program:
// the figure to put beside a JavaScript formatter's on the same file.
void BM_ZelformatScriptFile(benchmark::State &state)
{
    const char *path = std::getenv("ZELFORMAT_BENCH_JS");
    if (!path || !*path) {
        state.SkipWithError("set ZELFORMAT_BENCH_JS to a JavaScript file to format");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        state.SkipWithError("ZELFORMAT_BENCH_JS names no readable file");
        return;
    }
    runFormatter(state, text.str(), "file.js");
}
BENCHMARK(BM_ZelformatScriptFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZelformatDocument(benchmark::State &state)
{
    static const std::string text = generateZel(4 * 1000 * 1000);
    runFormatter(state, text, "large.zel");
}
BENCHMARK(BM_ZelformatDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
