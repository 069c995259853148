// Parse throughput of the Zel/JavaScript parser: a generated multi-megabyte
// JavaScript bundle, a generated Zel document of the same order (locations
// and comments kept, as every parse keeps them), and, when the environment
// variable ZELPARSE_BENCH_JS names a file, that file as a script.
// The lexer alone runs over the same texts as the baseline of each parse.

#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A JavaScript bundle in the style of hand-written library code: comments,
// functions, objects, loops, strings, templates and regular expressions.
std::string generateJavaScript(size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + 4096);
    out += "/* A generated bundle for the parser benchmark. */\n";
    out += "var Bundle = (function (global) {\n    'use strict';\n";
    for (int i = 0; out.size() < targetBytes; ++i) {
        const std::string n = std::to_string(i);
        out += "    // Module " + n + ": a small component with state and helpers.\n";
        out += "    function Widget" + n + "(options, parent) {\n";
        out += "        this.name = options.name || \"widget" + n + "\";\n";
        out += "        this.items = [1, 2, 3, options.size * 2, -4.5e3, 0x1f];\n";
        out += "        this.parent = parent ? parent : null;\n";
        out += "        var self = this, count = 0;\n";
        out += "        for (var k = 0; k < this.items.length; ++k) {\n";
        out += "            if (this.items[k] % 2 === 0 && !options.skipEven) {\n";
        out += "                count += this.items[k];\n";
        out += "            } else {\n";
        out += "                count -= (this.items[k] >>> 1) | 0;\n";
        out += "            }\n";
        out += "        }\n";
        out += "        /* Listeners are kept per event name. */\n";
        out += "        this.listeners = { change: [], update: [], 'remove-all': [] };\n";
        out += "        this.pattern = /^[a-z]+(\\d{2,4})?$/gi;\n";
        out += "        this.total = count;\n";
        out += "    }\n";
        out += "    Widget" + n + ".prototype.describe = function (prefix) {\n";
        out += "        return `${prefix}: ${this.name} has ${this.items.length} items`;\n";
        out += "    };\n";
        out += "    Widget" + n + ".prototype.emit = function (event, value) {\n";
        out += "        var list = this.listeners[event];\n";
        out += "        if (!list) { throw new Error('unknown event ' + event); }\n";
        out += "        list.forEach((callback, index) => callback.call(this, value, index));\n";
        out += "        return list.length > 0 ? true : false;\n";
        out += "    };\n";
        out += "    global.widgets = global.widgets || {};\n";
        out += "    global.widgets['w" + n + "'] = new Widget" + n + "({ size: " + n +
               ", name: 'w" + n + "' }, global.root);\n";
    }
    out += "    return global;\n})(this);\n";
    return out;
}

// A Zel document: imports, a root object with many nested children,
// properties, signals, bindings with expressions, functions and comments.
std::string generateZel(size_t targetBytes)
{
    std::string out;
    out.reserve(targetBytes + 4096);
    out += "// A generated document for the parser benchmark.\n";
    out += "import Vyr.Test 2.15\nimport \"../components\" as Components\npragma Singleton\n\n";
    out += "Item {\n    id: root\n    property int count: 0\n    signal activated(int index, name: "
           "string)\n";
    for (int i = 0; out.size() < targetBytes; ++i) {
        const std::string n = std::to_string(i);
        out += "\n    /* Row " + n + " of the generated layout. */\n";
        out += "    Rectangle {\n";
        out += "        id: rect" + n + "\n";
        out += "        property real ratio: " + n + " / 7.5\n";
        out += "        readonly property string label: \"row \" + " + n + "\n";
        out += "        property list<Item> extras\n";
        out += "        width: parent.width * ratio // scaled with the parent\n";
        out += "        height: Math.max(20, root.count + " + n + ")\n";
        out += "        color: index % 2 ? \"#f0f0f0\" : \"#ffffff\"\n";
        out += "        anchors.left: parent.left\n";
        out += "        border { width: 1; color: \"gray\" }\n";
        out += "        onClicked: {\n";
        out += "            root.count += 1;\n";
        out += "            root.activated(" + n + ", label);\n";
        out += "        }\n";
        out += "        function describe(prefix: string): string {\n";
        out += "            return `${prefix} ${label} ${width}x${height}`;\n";
        out += "        }\n";
        out += "        Text { text: parent.label; font.pixelSize: 12; elide: Text.ElideRight }\n";
        out += "    }\n";
    }
    out += "}\n";
    return out;
}

std::string readFile(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

enum class Mode { Document, Script };

// Cold: the allocator hands freed heap memory back to the system after each
// parse. Warm: freed memory stays in the process. In both, the tree's pool
// blocks (up to 64 MiB per thread) are kept by the pool for the next parse,
// so after the first iteration a parse reuses mapped memory (what a
// long-running process such as the language server sees). The first parse
// of a process, which pays for fresh pages, is what the zelparse driver's
// --stats line shows.
enum class Memory { Cold, Warm };

struct MemoryMode
{
    explicit MemoryMode(Memory memory)
    {
        mallopt(M_TRIM_THRESHOLD, memory == Memory::Warm ? 1 << 30 : 128 * 1024);
    }
    ~MemoryMode() { mallopt(M_TRIM_THRESHOLD, 128 * 1024); }
};

void parseText(benchmark::State &state, const std::string &utf8, Mode mode,
               Memory memory = Memory::Cold)
{
    const MemoryMode memoryMode(memory);
    const VString code = VString::fromUtf8(utf8.data(), vsizetype(utf8.size()));
    for (auto _ : state) {
        VZelJS::Engine engine;
        VZelJS::Lexer lexer(&engine);
        lexer.setCode(code, 1, mode == Mode::Document);
        VZelJS::Parser parser(&engine);
        const bool ok = mode == Mode::Document ? parser.parse() : parser.parseScript();
        if (!ok) {
            state.SkipWithError("the text did not parse");
            break;
        }
        benchmark::DoNotOptimize(parser.rootNode());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}

void lexText(benchmark::State &state, const std::string &utf8, Mode mode)
{
    const VString code = VString::fromUtf8(utf8.data(), vsizetype(utf8.size()));
    for (auto _ : state) {
        VZelJS::Engine engine;
        VZelJS::Lexer lexer(&engine);
        lexer.setCode(code, 1, mode == Mode::Document);
        // The parser's regular-expression decision, approximated by the
        // previous token: after an operand a slash divides.
        using namespace VZelJS::Grammar;
        int tokens = 0;
        int previous = Tok_Semicolon;
        for (int k = lexer.lex(); k != Tok_EndOfInput && k != Tok_Error; k = lexer.lex()) {
            if ((k == Tok_Divide || k == Tok_DivideEq) && previous != Tok_Identifier &&
                previous != Tok_RParen && previous != Tok_RBracket &&
                previous != Tok_NumericLiteral && previous != Tok_This)
                lexer.scanRegExp(k == Tok_Divide ? VZelJS::Lexer::NoPrefix
                                                 : VZelJS::Lexer::EqualPrefix);
            previous = k;
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(utf8.size()));
}

const std::string &javaScript()
{
    static const std::string text = generateJavaScript(4 * 1024 * 1024);
    return text;
}

const std::string &zelDocument()
{
    static const std::string text = generateZel(4 * 1024 * 1024);
    return text;
}

void BM_ParseJavaScript(benchmark::State &state)
{
    parseText(state, javaScript(), Mode::Script);
}
BENCHMARK(BM_ParseJavaScript)->Unit(benchmark::kMillisecond);

void BM_ParseJavaScriptWarm(benchmark::State &state)
{
    parseText(state, javaScript(), Mode::Script, Memory::Warm);
}
BENCHMARK(BM_ParseJavaScriptWarm)->Unit(benchmark::kMillisecond);

void BM_LexJavaScript(benchmark::State &state)
{
    lexText(state, javaScript(), Mode::Script);
}
BENCHMARK(BM_LexJavaScript)->Unit(benchmark::kMillisecond);

void BM_ParseZelDocument(benchmark::State &state)
{
    parseText(state, zelDocument(), Mode::Document);
}
BENCHMARK(BM_ParseZelDocument)->Unit(benchmark::kMillisecond);

void BM_ParseZelDocumentWarm(benchmark::State &state)
{
    parseText(state, zelDocument(), Mode::Document, Memory::Warm);
}
BENCHMARK(BM_ParseZelDocumentWarm)->Unit(benchmark::kMillisecond);

void BM_LexZelDocument(benchmark::State &state)
{
    lexText(state, zelDocument(), Mode::Document);
}
BENCHMARK(BM_LexZelDocument)->Unit(benchmark::kMillisecond);

// One name declared on every line, at the top level and in blocks: the cost
// of entering a declaration must not grow with the declarations of its name
// before it.
std::string generateRedeclarations(size_t lines)
{
    std::string out;
    for (size_t i = 0; i < lines; ++i)
        out += i % 8 == 7 ? "{ var a = 1; }\n" : "var a = 1;\n";
    return out;
}

void BM_ParseRedeclaredName(benchmark::State &state)
{
    const std::string text = generateRedeclarations(size_t(state.range(0)));
    parseText(state, text, Mode::Script);
}
BENCHMARK(BM_ParseRedeclaredName)->Arg(20000)->Arg(120000)->Unit(benchmark::kMillisecond);

// Names that differ only in their digits, as generated code declares them.
std::string generateNumberedNames(size_t lines)
{
    std::string out;
    for (size_t i = 0; i < lines; ++i)
        out += "var item" + std::to_string(i) + " = 1;\n";
    return out;
}

void BM_ParseNumberedNames(benchmark::State &state)
{
    const std::string text = generateNumberedNames(size_t(state.range(0)));
    parseText(state, text, Mode::Script);
}
BENCHMARK(BM_ParseNumberedNames)->Arg(20000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_ParseJavaScriptFile(benchmark::State &state)
{
    const char *path = std::getenv("ZELPARSE_BENCH_JS");
    if (!path || !*path) {
        state.SkipWithError("set ZELPARSE_BENCH_JS to a JavaScript file to parse");
        return;
    }
    static const std::string text = readFile(path);
    parseText(state, text, Mode::Script);
}
BENCHMARK(BM_ParseJavaScriptFile)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // ZELPARSE_BENCH_WRITE=<folder> writes the generated texts there (to
    // check them with the zelparse driver) before running.
    if (const char *folder = std::getenv("ZELPARSE_BENCH_WRITE"); folder && *folder) {
        std::ofstream(std::string(folder) + "/bench.js", std::ios::binary) << javaScript();
        std::ofstream(std::string(folder) + "/bench.zel", std::ios::binary) << zelDocument();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
