#pragma once

// The text-output functions of the DOM: dumpers turned into strings, integers,
// escaped text, the discarding sink, indentation, line breaks and level names.

#include "vyr/core/vobject.h"

namespace VZelJS {
namespace Dom {

class TestStringDumper : public VObject
{
    V_OBJECT_NAMED(TestStringDumper, VObject, "VZelJS::Dom::TestStringDumper")

public:
    TestStringDumper() = default;

private:
    void testDumperToString();
    void testSinkInt();
    void testSinkEscaped();
    void testDevNull();
    void testSinkIndent();
    void testSinkNewline();
    void testDumpErrorLevel();

    V_META_BEGIN
    V_SLOT(testDumperToString)
    V_SLOT(testSinkInt)
    V_SLOT(testSinkEscaped)
    V_SLOT(testDevNull)
    V_SLOT(testSinkIndent)
    V_SLOT(testSinkNewline)
    V_SLOT(testDumpErrorLevel)
    V_META_END
};

} // namespace Dom
} // namespace VZelJS
