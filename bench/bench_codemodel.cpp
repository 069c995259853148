// The language server's code model: a one-character change of an open
// 10,000-line document, from the new text (as text synchronisation hands it
// over) to the code model's updatedSnapshot, through the update task; and
// the same followed by the first read of the new snapshot, which fills the
// document's DOM and scopes (the DOM fills a loaded document on first use).
// The first parse, which reads the builtins, is left out of the timing.

#include "zells/codemodel/vzelcodemodel.h"

#include "zeldom/vzeldomexternalitems.h"

#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"

#include "benchdocuments.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

using namespace Vyr::Literals;

namespace {

void oneCharacterChange(benchmark::State &state, bool firstRead)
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
        lock.unlock();
        if (!firstRead)
            return;
        const auto file = std::dynamic_pointer_cast<VZelJS::Dom::ZelFile>(
            model.snapshotByUrl(url).validDoc.owningItemPtr());
        if (file)
            file->ensurePopulated();
        benchmark::DoNotOptimize(file.get());
    };
    changeAndWait();
    for (auto _ : state)
        changeAndWait();
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}

void BM_CodeModelOneCharacterChange(benchmark::State &state)
{
    oneCharacterChange(state, false);
}

void BM_CodeModelOneCharacterChangeAndFirstRead(benchmark::State &state)
{
    oneCharacterChange(state, true);
}

} // namespace

BENCHMARK(BM_CodeModelOneCharacterChange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CodeModelOneCharacterChangeAndFirstRead)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
