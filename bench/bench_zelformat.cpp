// Throughput of the zelformat program, started as a child process the way a
// user runs it, on a large generated JavaScript file and a large generated Zel
// document (written to standard output, which goes to /dev/null). The figure
// is the document's size over the whole run (start, read, parse, format,
// check, write). A document kind the program cannot format in this build
// reports the program's message instead of a time.

#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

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

std::string generateZel(size_t targetBytes)
{
    std::string out = "import ZEL\n\nItem {\n  id: root\n  property int count: 3\n";
    for (int i = 0; out.size() < targetBytes; ++i) {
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

void BM_ZelformatScript(benchmark::State &state)
{
    static const std::string text = generateScript(4 * 1000 * 1000);
    runFormatter(state, text, "large.js");
}
BENCHMARK(BM_ZelformatScript)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZelformatDocument(benchmark::State &state)
{
    static const std::string text = generateZel(4 * 1000 * 1000);
    runFormatter(state, text, "large.zel");
}
BENCHMARK(BM_ZelformatDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
