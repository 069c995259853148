/*
 * Builds source text by appending a five-line header, then numbered blocks of equal shape until a
 * line count is reached, then the closing brace. The text depends only on the argument, so equal
 * counts give equal input.
 */
#pragma once

// The generated document the DOM and language-server benchmarks share.

#include "vyr/core/vstring.h"

#include <string>

namespace BenchDocuments {

// A document of about `lines` lines: nested objects with ids, bindings,
// properties, signals, functions, enumerations and comments.
inline VString generateDocument(int lines)
{
    std::string out = "import Vyr.Controls 2.15\nimport \"parts\" as P\n\n// The root.\nItem {\n";
    // Lines written so far; the header above has five, its blank line included.
    int n = 5;
    for (int i = 0; n < lines; ++i) {
        const std::string s = std::to_string(i);
        out += "    // Row " + s + "\n";
        out += "    Rectangle {\n";
        out += "        id: rect" + s + "\n";
        out += "        property int count" + s + ": " + s + " * 2 // doubled\n";
        out += "        property list<Item> kids" + s + "\n";
        out += "        signal moved" + s + "(x: int, y: int)\n";
        out += "        width: parent.width / 2 + " + s + "\n";
        out += "        color: count" + s + " > 10 ? \"red\" : \"blue\"\n";
        out += "        anchors.left: parent.left\n";
        out += "        enum Mode" + s + " { Off, On = 2, Auto }\n";
        out += "        function reset" + s + "(a, b) {\n";
        out += "            count" + s + " = a + b;\n";
        out += "            return count" + s + ";\n";
        out += "        }\n";
        out += "        Text { text: \"row " + s + "\"; font.bold: true }\n";
        out += "        states: [ State { name: \"a\" }, State { name: \"b\" } ]\n";
        out += "    }\n";
        // Must equal the newlines appended per round, or the length drifts from the request. For
        // lines = 100, n goes 5, 22, 39, 56, 73, 90, 107: six rows, and the closing brace makes
        // 108 lines.
        n += 17;
    }
    out += "}\n";
    return VString::fromStdString(out);
}

} // namespace BenchDocuments
