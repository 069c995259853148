// The zells process as an editor sees it: a one-character change of an open
// 10,000-line document (one incremental edit, a new version) to the
// "textDocument/publishDiagnostics" of that version, through standard input
// and output, the update task's parse and the lint. The first open and its
// diagnostics are left out of the timing. The zells program of the same
// build is started (or the one named by "ZELLS"), as it is and with its
// debug logging (the text of every change) switched off; its standard error
// is read and dropped.

#include "lsp/vlanguageserverprotocol.h"

#include "benchdocuments.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/velapsedtimer.h"
#include "vyr/core/venvironment.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vprocess.h"
#include "vyr/core/vprocessenvironment.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/core/vurl.h"

#include <benchmark/benchmark.h>

#include <optional>

using namespace Vyr::Literals;
using namespace VLspSpecification;

namespace {

// Processes events until `done` holds or `ms` passed; false on time-out.
template<class F> bool waitUntil(VProcess &process, F done, int ms)
{
    VElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        process.waitForReadyRead(10);
        VCoreApplication::processEvents();
    }
    return true;
}

void BM_ZellsOneCharacterChange(benchmark::State &state, bool quiet)
{
    const VString program =
        vEnvironmentVariable("ZELLS", VLibraryInfo::path(VLibraryInfo::BinariesPath) + u"/zells"_s);
    if (!VFileInfo::exists(program)) {
        state.SkipWithError("zells executable not found");
        return;
    }
    VTemporaryDir folder;
    VProcess process;
    process.setProgram(program);
    if (quiet) {
        VProcessEnvironment environment = VProcessEnvironment::systemEnvironment();
        environment.insert(u"VYR_LOGGING_RULES"_s, u"*.debug=false"_s);
        process.setProcessEnvironment(environment);
    }
    VObject::connect(&process, &VProcess::readyReadStandardError, &process,
                     [&] { process.readAllStandardError(); });
    VLanguageServerProtocol protocol([&process](const VByteArray &bytes) { process.write(bytes); });
    VObject::connect(&process, &VProcess::readyReadStandardOutput, &process,
                     [&] { protocol.receiveData(process.readAllStandardOutput()); });
    std::optional<int> lastVersion;
    protocol.registerPublishDiagnosticsNotificationHandler(
        [&](const VByteArray &, const PublishDiagnosticsParams &params) {
            lastVersion = params.version;
        });
    process.start(VIODevice::ReadWrite);

    bool initialized = false;
    protocol.requestInitialize(InitializeParams(), [&](const InitializeResult &) {
        protocol.notifyInitialized(InitializedParams());
        initialized = true;
    });
    if (!waitUntil(
            process, [&] { return initialized; }, 30000)) {
        state.SkipWithError("zells did not answer initialize");
        return;
    }

    const VByteArray uri = VUrl::fromLocalFile(folder.path() + u"/Main.zel"_s).toString().toUtf8();
    TextDocumentItem item;
    item.uri = uri;
    item.version = 1;
    item.text = BenchDocuments::generateDocument(10000).toUtf8();
    protocol.notifyDidOpenTextDocument(DidOpenTextDocumentParams{item});
    if (!waitUntil(
            process, [&] { return lastVersion == 1; }, 60000)) {
        state.SkipWithError("no diagnostics for the opened document");
        return;
    }

    // Line 7 is "        id: rect0": its last character goes 0 -> 1 -> 0 ...
    int version = 1;
    for (auto _ : state) {
        ++version;
        DidChangeTextDocumentParams change;
        change.textDocument.uri = uri;
        change.textDocument.version = version;
        TextDocumentContentChangeEvent edit;
        Range range;
        range.start = {7, 15};
        range.end = {7, 16};
        edit.range = range;
        edit.text = version % 2 ? "0" : "1";
        change.contentChanges << edit;
        protocol.notifyDidChangeTextDocument(change);
        if (!waitUntil(
                process, [&] { return lastVersion == version; }, 60000)) {
            state.SkipWithError("no diagnostics for a change");
            break;
        }
    }
    process.closeWriteChannel();
    process.waitForFinished(30000);
}

} // namespace

BENCHMARK_CAPTURE(BM_ZellsOneCharacterChange, asStarted, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ZellsOneCharacterChange, debugLogOff, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    VCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
