// Reading the installed modules: every type description (".zeltypes") and
// every module-definition file ("zeldir") below vyr/imports, as bytes per
// second and scopes (types) per second. Building the scopes of a generated
// 10,000-line document with its imports: parsed, walked by the import visitor
// and handed to a type resolver, with the modules read afresh (cold) or
// already read by the importer (warm). Linting the same document as the
// language server does after each edit: a fresh linter reading the modules,
// the scopes built and every check run.

#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljsimportvisitor.h"
#include "vyr/zelcompiler/vzeljslinter.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include "zelbenchdocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Returns each matching file as its path and decoded text. The callers do this before their timing
// loops, so directory walking, disk reads and UTF-8 decoding stay out of the figures. A file that
// cannot be opened is left out, and with no match at all the loops have nothing to read and report
// zero bytes.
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

// Encodes each text back to UTF-8 to count bytes, because a VString's length is in UTF-16 units:
// an "é" is one unit but two bytes.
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
            // A reader is made for one path and text, so each file gets its own, with a fresh
            // scope list and dependency list.
            VZelJSTypeDescriptionReader reader(file.first, file.second);
            VList<VZelJS::ExportedScope> read;
            VStringList dependencies;
            if (!reader(&read, &dependencies))
                state.SkipWithError("an installed description does not read");
            // Summed over all files and iterations, so the rate counter below takes the total as
            // it is, without multiplying by the iteration count.
            scopes += read.size();
            benchmark::DoNotOptimize(read);
        }
    }
    // The byte count covers one pass over the files, hence the factor. It is computed after the
    // loop, outside the timing.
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

// Cold and warm runs differ only in the importer: cold makes a new one in every iteration, warm
// passes the same one each time. Nothing uses the shared importer before the loop, so the first
// warm iteration still starts with an unused one.
void buildScopes(benchmark::State &state, bool warm)
{
    const std::string text = generatedDocument(1000);
    const VString code = VString::fromUtf8(text.c_str());
    const auto lineCount = int64_t(std::count(text.begin(), text.end(), '\n'));
    const VStringList importPaths{VString(VYR_IMPORTS_SOURCE_DIR)};
    auto shared = std::make_shared<VZelJSImporter>(importPaths, nullptr);
    int64_t lines = 0;
    for (auto _ : state) {
        auto importer = warm ? shared : std::make_shared<VZelJSImporter>(importPaths, nullptr);
        auto engine = std::make_unique<VZelJS::Engine>();
        VZelJS::Lexer lexer(engine.get());
        lexer.setCode(code, 1, true);
        VZelJS::Parser parser(engine.get());
        if (!parser.parse())
            state.SkipWithError("the generated document does not parse");
        auto logger = std::make_unique<VZelJSLogger>();
        logger->setFilePath(VString("/generated/Main.zel"));
        logger->setSilent(true);
        // The visitor gets plain pointers to the importer and the logger, so both must outlive it.
        auto visitor = std::make_unique<VZelJSImportVisitor>(VZelJSScope::create(), importer.get(),
                                                             logger.get());
        auto resolver = std::make_unique<VZelJSTypeResolver>(importer.get());
        resolver->init(visitor.get(), parser.ast());
        // Any message, even a warning, fails the run, and the first one becomes the error text.
        if (!logger->messages().isEmpty())
            state.SkipWithError(logger->messages().constFirst().message.toUtf8().constData());
        benchmark::DoNotOptimize(resolver->typeForName(VString("Rectangle")));
        // A document of 10,004 lines built 20 times gives 200,080, which the rate counter divides
        // by the measured time, without the paused part.
        lines += lineCount;
        // Releasing the document's scopes and syntax tree is not part of
        // building them.
        state.PauseTiming();
        // Released in reverse order of creation, users first: the resolver was initialised with
        // the visitor and the syntax tree. The lexer and parser still hold the engine's address
        // until the iteration ends, so they must not be used after this.
        resolver.reset();
        visitor.reset();
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

void BM_BuildDocumentScopesColdImports(benchmark::State &state)
{
    buildScopes(state, false);
}
BENCHMARK(BM_BuildDocumentScopesColdImports)->Unit(benchmark::kMillisecond);

void BM_BuildDocumentScopesWarmImports(benchmark::State &state)
{
    buildScopes(state, true);
}
BENCHMARK(BM_BuildDocumentScopesWarmImports)->Unit(benchmark::kMillisecond);

// Unlike the scope runs, messages do not fail this one; their number is reported beside the rate.
void BM_LintDocument(benchmark::State &state)
{
    const std::string text = generatedDocument(1000);
    const VString code = VString::fromUtf8(text.c_str());
    const auto lineCount = int64_t(std::count(text.begin(), text.end(), '\n'));
    const VStringList importPaths{VString(VYR_IMPORTS_SOURCE_DIR)};
    int64_t lines = 0;
    vsizetype messages = 0;
    for (auto _ : state) {
        VZelJSLinter linter(importPaths);
        linter.lintFile(VString("/generated/Main.zel"), &code, true, nullptr, importPaths, {}, {},
                        VZelJSLogger::defaultCategories());
        // Overwritten rather than summed, so the counter shows the messages of one lint, whatever
        // the iteration count.
        messages = linter.logger()->messages().size();
        lines += lineCount;
    }
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
    state.counters["messages"] = double(messages);
}
BENCHMARK(BM_LintDocument)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
