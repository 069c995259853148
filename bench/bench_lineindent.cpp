// Indenting a large generated Zel document line by line: the line
// indentation state machine (each line from the status the lines before it
// left), the token scanner alone over the same lines as its baseline, and the
// indenting line writer re-indenting the whole document. Lines per second are
// reported as items per second.

#include "zeldom/vzeldomindentinglinewriter.h"
#include "zeldom/vzeldomlineindenter.h"
#include "zeldom/vzeldomscanner.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace VZelJS::Dom;

namespace {

// A document of objects, bindings, functions with control flow, arrays,
// comments and templates, with its indentation stripped.
const VList<VString> &documentLines()
{
    // The lambda runs once, on first use, and all benchmarks here then share the same lines.
    static const VList<VString> lines = [] {
        VList<VString> res;
        auto add = [&res](const std::string &s) { res.append(VString::fromUtf8(s)); };
        add("import VyrQuick 2.15");
        add("import VyrQuick.Controls 2.15 as Controls");
        add("");
        add("Rectangle {");
        // Four lines precede the loop and each pass adds 39. After 2564 passes the count is
        // exactly 100000 and the loop ends; the closing brace of `Rectangle` makes it 100001.
        for (int i = 0; res.size() < 100000; ++i) {
            const std::string n = std::to_string(i);
            add("Item {");
            add("id: item" + n);
            add("property int count: " + n);
            add("property list<Item> children" + n);
            add("signal changed(int value, string name)");
            // The call stays open at the end of this line, so the next one has to be indented as a
            // continuation.
            add("width: Math.max(implicitWidth,");
            add("100 + " + n + ")");
            add("color: pressed ? \"red\"");
            add(": \"blue\"");
            // This comment, like the template literal further down, spans two lines. The second
            // line can only be read correctly with the state left by the first.
            add("/* State of item " + n);
            add("kept as it is */");
            add("states: [");
            add("State {");
            add("name: \"s" + n + "\"");
            add("},");
            add("State {}");
            add("]");
            add("function update(v) {");
            add("if (v > " + n + ") {");
            add("count += v // grow");
            add("} else if (v < 0) {");
            add("count = 0");
            add("} else {");
            add("count--");
            add("}");
            add("switch (v) {");
            add("case 0:");
            add("return `none ${v}");
            add("left as is`");
            add("default:");
            add("break");
            add("}");
            add("var obj = {");
            add("a: 1,");
            add("b: [1, 2, 3]");
            add("}");
            add("return obj");
            add("}");
            add("}");
        }
        add("}");
        return res;
    }();
    return lines;
}

// Lines must go through in document order, because the status returned for one is the input for
// the next. Each iteration starts again from the initial status, so all of them do the same work.
void BM_IndentLines(benchmark::State &state)
{
    const VList<VString> &lines = documentLines();
    const FormatOptions options;
    for (auto _ : state) {
        FormatTextStatus status = FormatTextStatus::initialStatus();
        int sum = 0;
        for (const VString &line : lines) {
            FormatPartialStatus s = formatCodeLine(line, options, status);
            // Summing the indents keeps the results in use.
            sum += s.indentLine();
            status = s.currentStatus;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_IndentLines)->Unit(benchmark::kMillisecond);

// The scanner's state is read after each line and handed in with the next, which carries an open
// comment or template across the line break. A new scanner per iteration prevents leftovers from
// the previous pass.
void BM_ScanLines(benchmark::State &state)
{
    const VList<VString> &lines = documentLines();
    for (auto _ : state) {
        Scanner scanner;
        scanner.zelMode = true;
        Scanner::State s;
        vsizetype tokens = 0;
        for (const VString &line : lines) {
            tokens += scanner(line, s).size();
            s = scanner.state();
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_ScanLines)->Unit(benchmark::kMillisecond);

void BM_IndentingLineWriter(benchmark::State &state)
{
    const VList<VString> &lines = documentLines();
    LineWriterOptions options;
    // The longest input line, the second import, has 41 characters, so before indentation every
    // line is below this limit.
    options.maxLineLength = 60;
    for (auto _ : state) {
        vsizetype written = 0;
        // The sink only counts characters, so storing the output is not part of the measured work.
        // `written` is declared first because the lambda refers to it.
        IndentingLineWriter lw([&written](VStringView s) { written += s.size(); }, VString(),
                               options);
        for (const VString &line : lines) {
            lw.write(line);
            // The stored lines contain no line feed, so it is written separately.
            lw.write(u"\n");
        }
        // Ends the input before `written` is read.
        lw.eof();
        benchmark::DoNotOptimize(written);
    }
    // Counts input lines, as the other two benchmarks do, so the three rates can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_IndentingLineWriter)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
