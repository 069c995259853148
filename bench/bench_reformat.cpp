// Reformatting throughput of the JavaScript reformatter on a large generated
// file (classes, functions, objects, loops, templates, modern syntax), and,
// when the environment variable REFORMAT_BENCH_JS names a file, on that file
// (as a script, or as a module when it is not one). The parse of the same
// text is measured as the baseline: reformatting should not cost more than
// parsing.

#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptformatter.h"

#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace VZelJS::Dom;

namespace {

// Appends whole class and function pairs until the target is reached, so the result can be longer
// by up to one pair. The number in each name matters: JavaScript rejects a second class
// declaration of the same name in one scope.
std::string generateSource(size_t targetBytes)
{
    std::string out = "'use strict';\nconst registry = new Map();\n";
    for (int i = 0; out.size() < targetBytes; ++i) {
        const std::string n = std::to_string(i);
        out += "class Store" + n + " extends Base {\n";
        out += "  #items = [];\n  static count = 0;\n";
        out += "  constructor(name, { limit = 10, sorted } = {}) {\n";
        out += "    super(name);\n    this.limit = limit; this.sorted = !!sorted;\n  }\n";
        out += "  get size() { return this.#items.length; }\n";
        out += "  async load(url) {\n";
        out += "    const response = await fetch(`${url}/items/" + n + "?limit=${this.limit}`);\n";
        out += "    for await (const chunk of response.body) this.#items.push(...chunk);\n";
        out += "    return this.#items?.[0] ?? null;\n  }\n";
        out += "  *entries() { for (let i = 0; i < this.#items.length; i++) yield [i, "
               "this.#items[i]]; }\n";
        out += "}\n";
        out += "function process" + n + "(input, options) {\n";
        out += "  let total = 0, count = input.length;\n";
        out += "  if (!input || count === 0) { return { total, count, ok: false }; }\n";
        out += "  switch (options.mode) {\n";
        out += "    case 'sum': for (const x of input) total += x; break;\n";
        out += "    case 'max': total = Math.max(...input); break;\n";
        out += "    default: total = input.reduce((a, b) => a + b * 2 - (a % 3), 0);\n  }\n";
        out += "  try { validate(total, /^[0-9]+$/g); } catch (e) { console.error(e.message); }\n";
        out += "  options.cache ?\?= {}; options.cache['k" + n + "'] ||= total;\n";
        out += "  return { total, count, ok: total > 0x10 && count <= 1_000, label: 'item-" + n +
               "' };\n}\n";
        out += "registry.set('store" + n + "', new Store" + n + "('s" + n + "', { limit: " + n +
               " }));\n\n";
    }
    return out;
}

// Keeps the tree's root together with the engine it was parsed with; `reformatText` needs both, so
// they are replaced together.
struct Parsed
{
    std::unique_ptr<VZelJS::Engine> engine = std::make_unique<VZelJS::Engine>();
    VZelJS::AST::Node *root = nullptr;
    bool ok = false;
};

// Each attempt starts with a new engine, so nothing from a failed parse reaches the next one. `p`
// is overwritten on failure too, and its root should be used only when this returns true.
bool parseInto(Parsed &p, const VString &code, bool module)
{
    p.engine = std::make_unique<VZelJS::Engine>();
    VZelJS::Lexer lexer(p.engine.get());
    lexer.setCode(code, 1, false);
    VZelJS::Parser parser(p.engine.get());
    p.ok = module ? parser.parseModule() : parser.parseScript();
    p.root = parser.rootNode();
    // The lexer is a local and dies on return while the engine lives on, so the engine must not
    // keep a pointer to it.
    p.engine->setLexer(nullptr);
    return p.ok;
}

void reformatText(benchmark::State &state, const VString &code)
{
    Parsed p;
    // Tries the text as a script first and as a module only if that fails; a file with top-level
    // imports takes the second route. Parsing stays outside the loop, so only the reformatting is
    // timed.
    if (!parseInto(p, code, false) && !parseInto(p, code, true)) {
        state.SkipWithError("the text does not parse");
        return;
    }
    vsizetype outSize = 0;
    for (auto _ : state) {
        // The out writer's record is the output, as in the formatter: one
        // buffer, reserved once.
        LineWriter lw([](VStringView) {}, VString(), LineWriterOptions());
        OutWriter ow(lw);
        // Leaves a quarter of the source length as room for added indentation and line breaks:
        // 4,000,000 characters reserve 5,000,000.
        ow.writtenText.reserve(code.size() + code.size() / 4);
        ow.autoIndent = true;
        reformatAst(ow, nullptr, p.engine->code(), p.root);
        // The writer is finished before the text is taken from `ow`.
        lw.eof();
        // Moving takes over the buffer without copying it; `ow` is not used again and is rebuilt
        // in the next iteration.
        const VString out = std::move(ow.writtenText);
        outSize = out.size();
        benchmark::DoNotOptimize(out);
    }
    // Throughput in bytes of the source file (UTF-8).
    const double fileBytes = double(code.toUtf8().size());
    state.SetBytesProcessed(int64_t(double(state.iterations()) * fileBytes));
    // Decimal megabytes, so the generated 4 MiB source shows as about 4.2. The output counter
    // beside it is in characters of the last pass, not bytes.
    state.counters["sourceMB"] = fileBytes / 1e6;
    state.counters["outputChars"] = double(outSize);
}

// `p` is created and destroyed within each iteration, so engine setup and release are timed too. A
// text that parses only as a module is charged for both attempts.
void parseText(benchmark::State &state, const VString &code)
{
    for (auto _ : state) {
        Parsed p;
        if (!parseInto(p, code, false) && !parseInto(p, code, true)) {
            state.SkipWithError("the text does not parse");
            return;
        }
        benchmark::DoNotOptimize(p.root);
    }
    state.SetBytesProcessed(int64_t(double(state.iterations()) * double(code.toUtf8().size())));
}

// Generated once, about 4 MiB, and shared so that the reformatting run and its parse baseline see
// the same text. It is built while the argument is evaluated, ahead of the timed loop.
const VString &generated()
{
    static const VString code = VString::fromStdString(generateSource(4 << 20));
    return code;
}

void BM_ReformatGenerated(benchmark::State &state)
{
    reformatText(state, generated());
}
BENCHMARK(BM_ReformatGenerated)->Unit(benchmark::kMillisecond);

void BM_ParseGenerated(benchmark::State &state)
{
    parseText(state, generated());
}
BENCHMARK(BM_ParseGenerated)->Unit(benchmark::kMillisecond);

void BM_ReformatFile(benchmark::State &state)
{
    const char *path = std::getenv("REFORMAT_BENCH_JS");
    if (!path) {
        // Without the variable this case is reported as skipped and the others still run.
        state.SkipWithError("REFORMAT_BENCH_JS is not set");
        return;
    }
    // Binary mode hands over the bytes of the file without line-ending translation.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    reformatText(state, VString::fromStdString(ss.str()));
}
BENCHMARK(BM_ReformatFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
