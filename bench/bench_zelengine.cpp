// The engine for non-visual documents on a generated document of 10,000
// objects with constant bindings (each a VyrObject with an int, a real and
// a string bound to constant expressions, held by a property of the root).
//
// BM_EngineCompile is vCompileZelFile alone, the part of loading that is the
// document compiler's. BM_EngineLoad is loading: that compile and the
// engine's checks of every type and binding. BM_EngineCreate creates the objects from a loaded
// component. BM_EngineLoadAndCreate is both, the figure that counts
// (target: under 100 ms in a release build).

#include "vyr/core/vfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"
#include "vyr/zelcompiler/vzeljscompiler.h"
#include "vyr/zelengine/vzelcomponent.h"
#include "vyr/zelengine/vzelengine.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vyr::StringLiterals;

namespace {

constexpr int ObjectCount = 10000;

// The document, written once into a temporary folder.
const VString &documentPath()
{
    static VTemporaryDir dir;
    static const VString path = [] {
        VString text = u"import VyrZel\n\nVyrObject {\n"_s;
        for (int i = 0; i < ObjectCount; ++i) {
            const VString n = VString::number(i);
            text += u"    property VyrObject o"_s + n + u": VyrObject { property int a: "_s + n +
                    u" * 2 + 1; property real r: "_s + n + u" / 4; property string s: \"o\" + "_s +
                    n + u" }\n"_s;
        }
        text += u"}\n"_s;
        const VString file = dir.path() + u"/Generated.zel"_s;
        VFile out(file);
        if (out.open(VIODevice::WriteOnly))
            out.write(text.toUtf8());
        return file;
    }();
    return path;
}

void setCounters(benchmark::State &state)
{
    state.counters["objects/s"] =
        benchmark::Counter(double(state.iterations()) * ObjectCount, benchmark::Counter::kIsRate);
}

void BM_EngineCompile(benchmark::State &state)
{
    const VString path = documentPath();
    for (auto _ : state) {
        ZelIR::Document document(path, path, false);
        VZelJSCompileError error;
        if (!vCompileZelFile(document, path, VZelJSSaveFunction(), nullptr, &error))
            state.SkipWithError(error.message.toStdString().c_str());
        benchmark::DoNotOptimize(document.objects.size());
    }
    setCounters(state);
}

void BM_EngineLoad(benchmark::State &state)
{
    const VUrl url = VUrl::fromLocalFile(documentPath());
    for (auto _ : state) {
        VZelEngine engine;
        VZelComponent component(&engine, url);
        if (!component.isReady())
            state.SkipWithError(component.errorString().toStdString().c_str());
    }
    setCounters(state);
}

void BM_EngineCreate(benchmark::State &state)
{
    VZelEngine engine;
    VZelComponent component(&engine, VUrl::fromLocalFile(documentPath()));
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<VObject> object(component.create());
        if (!object)
            state.SkipWithError(component.errorString().toStdString().c_str());
        benchmark::DoNotOptimize(object.get());
    }
    setCounters(state);
}

void BM_EngineLoadAndCreate(benchmark::State &state)
{
    const VUrl url = VUrl::fromLocalFile(documentPath());
    for (auto _ : state) {
        VZelEngine engine;
        VZelComponent component(&engine, url);
        std::unique_ptr<VObject> object(component.create());
        if (!object)
            state.SkipWithError(component.errorString().toStdString().c_str());
        benchmark::DoNotOptimize(object.get());
    }
    setCounters(state);
}

} // namespace

BENCHMARK(BM_EngineCompile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCreate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLoadAndCreate)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
