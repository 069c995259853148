// Text primitives that the lexers, the DOM and the protocol stack lean on:
// UTF-8 decoding and encoding (ASCII source and text with non-ASCII letters),
// searching, copying (a reference count, never the characters), placeholder
// substitution, splitting and character classification. Throughput in bytes
// or characters per second; copying a std::u16string is the baseline of the
// copy run.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vchar.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 1 MB of source text; `accents` puts a non-ASCII letter in every line.
VByteArray sourceText(bool accents)
{
    const VByteArray line = accents
                                ? VByteArray("    property string libell\xc3\xa9: \"item\" + index "
                                             "// caf\xc3\xa9\n")
                                : VByteArray("    property string label: \"item\" + index "
                                             "// comment\n");
    VByteArray text;
    text.reserve(1 << 20);
    while (text.size() < (1 << 20))
        text.append(line);
    return text;
}

void fromUtf8(benchmark::State &state)
{
    const VByteArray bytes = sourceText(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(VString::fromUtf8(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(fromUtf8)->Arg(0)->Arg(1)->ArgNames({"accents"});

void toUtf8(benchmark::State &state)
{
    const VString text = VString::fromUtf8(sourceText(state.range(0) != 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.toUtf8());
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(toUtf8)->Arg(0)->Arg(1)->ArgNames({"accents"});

void indexOfNeedle(benchmark::State &state)
{
    VString text = VString::fromUtf8(sourceText(false));
    text.append(u"needle");
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(u"needle"));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(indexOfNeedle);

void indexOfCaseInsensitive(benchmark::State &state)
{
    VString text = VString::fromUtf8(sourceText(false));
    text.append(u"NEEDLE");
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(u"needle", 0, Vyr::CaseInsensitive));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(indexOfCaseInsensitive);

// Copies of a 1 KB text: VString shares the block, std::u16string copies it.
void copyShared(benchmark::State &state)
{
    const VString text(1024, VChar(u'x'));
    for (auto _ : state) {
        VString copy = text;
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(copyShared);

void copyBaselineStdU16String(benchmark::State &state)
{
    const std::u16string text(1024, u'x');
    for (auto _ : state) {
        std::u16string copy = text;
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(copyBaselineStdU16String);

void argThree(benchmark::State &state)
{
    const VString format(u"Premature end of path %1 at %2 in %3");
    const VString a(u"a.b.c"), b(u"17"), c(u"file.zel");
    for (auto _ : state)
        benchmark::DoNotOptimize(format.arg(a, b, c));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(argThree);

void splitLines(benchmark::State &state)
{
    const VString text = VString::fromUtf8(sourceText(false));
    for (auto _ : state)
        benchmark::DoNotOptimize(text.split(u'\n'));
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(splitLines);

// What a lexer asks of every character of identifiers and white space.
void classify(benchmark::State &state)
{
    const VString text = VString::fromUtf8(sourceText(state.range(0) != 0));
    for (auto _ : state) {
        int n = 0;
        for (VChar c : text)
            n += c.isLetterOrNumber() + c.isSpace();
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(classify)->Arg(0)->Arg(1)->ArgNames({"accents"});

} // namespace

BENCHMARK_MAIN();
