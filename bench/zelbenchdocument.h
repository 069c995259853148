#pragma once

// The generated document the Zel benchmarks share.

#include <string>

// A document of `blocks` objects of ten lines each: ids, declared
// properties, literal, script, grouped and attached bindings, a handler, a
// method with loops and a child object.
inline std::string generatedDocument(int blocks)
{
    std::string code = "import VyrBrisk 2.15\nimport VyrBrisk.Controls as C\nItem {\n";
    for (int i = 0; i < blocks; ++i) {
        const std::string n = std::to_string(i);
        code += "    Rectangle {\n"
                "        id: r" +
                n +
                "\n"
                "        property int count" +
                n +
                ": 5\n"
                "        width: parent.width / 2; height: 10\n"
                "        anchors.left: parent.left; anchors.leftMargin: " +
                n +
                "\n"
                "        Keys.onPressed: { let k = event.key; count" +
                n +
                " = k }\n"
                "        function f" +
                n +
                "(a, b) { for (let i = 0; i < a; ++i) { b += i } return b }\n"
                "        Text { text: \"t\" + r" +
                n + ".count" + n +
                "; font.pixelSize: 12 }\n"
                "        onCount" +
                n + "Changed: console.log(count" + n +
                ")\n"
                "    }\n";
    }
    code += "}\n";
    return code;
}
