// The language server's code model: a one-character change of an open
// 10,000-line document, from the new text (as text synchronisation hands it
// over) to the code model's updatedSnapshot, through the update task. The
// first parse, which reads the builtins, is left out of the timing.

#include "zells/codemodel/vzelcodemodel.h"

#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"

#include "generateddocument.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

using namespace Vyr::Literals;

namespace {

void BM_CodeModelOneCharacterChange(benchmark::State &state)
{
    // Warnings about the document's unknown modules are not part of it.
    VLoggingCategory::defaultCategory()->setEnabled(VtWarningMsg, false);
    const VString text = BenchDocuments::generateDocument(10000);
    const vsizetype digit = text.indexOf(u"count0: 0"_s) + 8;
    const VByteArray url = "file:///bench-codemodel-nowhere/Main.zel";

    ZelLsp::VZelCodeModel model;
    std::mutex mutex;
    std::condition_variable updated;
    int updates = 0;
    VObject::connect(&model, &ZelLsp::VZelCodeModel::updatedSnapshot, [&](const VByteArray &) {
        std::lock_guard<std::mutex> lock(mutex);
        ++updates;
        updated.notify_all();
    });
    int version = 1;
    auto changeAndWait = [&] {
        VString changed = text;
        changed[digit] = VChar(u'0' + version % 10);
        int before = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            before = updates;
        }
        model.newOpenFile(url, ++version, changed);
        std::unique_lock<std::mutex> lock(mutex);
        updated.wait(lock, [&] { return updates > before; });
    };
    changeAndWait();
    for (auto _ : state)
        changeAndWait();
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

} // namespace

BENCHMARK(BM_CodeModelOneCharacterChange)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
