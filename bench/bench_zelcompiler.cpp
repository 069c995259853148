// Reading the installed modules: every type description (".zeltypes") and
// every module-definition file ("zeldir") below vyr/imports, as bytes per
// second and scopes (types) per second.

#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<VString, VString>> filesNamed(const VString &pattern)
{
    std::vector<std::pair<VString, VString>> files;
    VDirIterator it(VString(VYR_IMPORTS_SOURCE_DIR), {pattern}, VDir::Files,
                    VDirIterator::Subdirectories);
    while (it.hasNext()) {
        const VString path = it.next();
        VFile file(path);
        if (file.open(VIODevice::ReadOnly))
            files.emplace_back(path, VString::fromUtf8(file.readAll()));
    }
    return files;
}

int64_t utf8Bytes(const std::vector<std::pair<VString, VString>> &files)
{
    int64_t bytes = 0;
    for (const auto &file : files)
        bytes += int64_t(file.second.toStdString().size());
    return bytes;
}

void BM_ReadTypeDescriptions(benchmark::State &state)
{
    const auto files = filesNamed(VString("*.zeltypes"));
    int64_t scopes = 0;
    for (auto _ : state) {
        for (const auto &file : files) {
            VZelJSTypeDescriptionReader reader(file.first, file.second);
            VList<VZelJS::ExportedScope> read;
            VStringList dependencies;
            if (!reader(&read, &dependencies))
                state.SkipWithError("an installed description does not read");
            scopes += read.size();
            benchmark::DoNotOptimize(read);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8Bytes(files));
    state.counters["scopes/s"] = benchmark::Counter(double(scopes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadTypeDescriptions)->Unit(benchmark::kMillisecond);

void BM_ParseZeldirFiles(benchmark::State &state)
{
    const auto files = filesNamed(VString("zeldir"));
    for (auto _ : state) {
        for (const auto &file : files) {
            VZelDirParser parser;
            if (!parser.parse(file.second))
                state.SkipWithError("an installed zeldir does not parse");
            benchmark::DoNotOptimize(parser);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * utf8Bytes(files));
}
BENCHMARK(BM_ParseZeldirFiles)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
