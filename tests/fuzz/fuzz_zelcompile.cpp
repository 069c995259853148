// libFuzzer target: arbitrary text through the document compiler.
//
// The compile must end and either fail with a message or give a compiled
// form whose unit verifies and whose tables agree: every object's absolute
// function indices lie in the unit's function table, and the function at
// each names that object and its relative index.

#include "vyr/core/vstring.h"
#include "vyr/zelcompiler/vzeljscompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const VString text = VString::fromUtf8(reinterpret_cast<const char *>(data), vsizetype(size));
    ZelIR::Document document(VString("/fuzz/Doc.zel"), VString("/fuzz/Doc.zel"), false);
    VZelJSCompileError error;
    const bool ok = vCompileZelFile(
        document, VString("/fuzz/Doc.zel"),
        [](const auto &, const auto &, VString *) { return true; }, nullptr, &error, true,
        VZelJS::defaultCodegenWarningInterface(), &text);
    if (!ok) {
        if (error.message.isEmpty() || !document.objects.isEmpty())
            std::abort();
        return 0;
    }
    const VKiln::CompiledData::Unit *unit = document.javaScriptCompilationUnit.unitData();
    if (!error.message.isEmpty() || !unit ||
        !VKiln::CompiledData::Unit::verify(reinterpret_cast<const char *>(unit),
                                           document.javaScriptCompilationUnit.size(), nullptr))
        std::abort();
    for (vsizetype i = 0; i < document.objects.size(); ++i) {
        const ZelIR::Object &object = document.objects.at(i);
        const std::span<const int> indices = document.runtimeFunctionIndicesOf(object);
        for (size_t relative = 0; relative < indices.size(); ++relative) {
            const auto *function = unit->functionAt(vuint32(indices[relative]));
            if (!function || function->objectIndex != vuint32(i) ||
                function->relativeIndex != vuint32(relative))
                std::abort();
        }
    }
    return 0;
}
