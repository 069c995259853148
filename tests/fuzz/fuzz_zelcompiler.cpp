// libFuzzer target: arbitrary bytes through the module-definition parser,
// the type-description reader and the linter.
//
// The first input byte chooses the reader (its value modulo 3: the zeldir
// parser, the type-description reader, the linter); the rest is the text
// (UTF-8). Each must end, and every message it gives about the text must
// name a position inside it: a line no later than the text's last line. The
// linter reads the installed modules (library path 7) and lints the text as
// a document of an empty folder.

#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljslinter.h"
#include "vyr/zelcompiler/vzeljslogger.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool insideText(const VZelJS::SourceLocation &location, vuint32 lines, vsizetype size)
{
    if (!location.isValid())
        return true;
    return location.startLine != 0 && location.startLine <= lines &&
           location.end() <= vuint32(size);
}

void lint(const VString &text, vuint32 lines)
{
    static const VTemporaryDir folder;
    static const VStringList importPaths{VLibraryInfo::path(VLibraryInfo::ZelImportsPath)};
    VZelJSLinter linter(importPaths);
    linter.lintFile(folder.path() + VString("/Fuzzed.zel"), &text, true, nullptr, importPaths, {},
                    {}, VZelJSLogger::defaultCategories());
    if (!linter.logger())
        std::abort();
    for (const VZelJS::LoggerMessage &message : linter.logger()->messages()) {
        // Import problems may name places in the modules' own files.
        if (message.id == VString("import"))
            continue;
        if (!insideText(message.loc, lines, text.size()))
            std::abort();
        if (message.fixSuggestion &&
            !insideText(message.fixSuggestion->location(), lines, text.size()))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const VString text =
        VString::fromUtf8(reinterpret_cast<const char *>(data + 1), vsizetype(size - 1));
    const vuint32 lines = vuint32(text.count(u'\n') + text.count(u'\r') + 1);

    if (mode == 2) {
        lint(text, lines);
        return 0;
    }
    if (mode == 0) {
        VZelDirParser parser;
        const bool ok = parser.parse(text);
        const VList<VZelJS::DiagnosticMessage> errors = parser.errors(VString("u"));
        if (ok != errors.isEmpty())
            std::abort();
        for (const VZelJS::DiagnosticMessage &error : errors) {
            if (error.loc.startLine == 0 || error.loc.startLine > lines ||
                error.loc.end() > vuint32(text.size())) {
                std::abort();
            }
        }
        return 0;
    }

    VZelJSTypeDescriptionReader reader(VString("f.zeltypes"), text);
    VList<VZelJS::ExportedScope> scopes;
    VStringList dependencies;
    const bool ok = reader(&scopes, &dependencies);
    if (ok != reader.errorMessage().isEmpty())
        std::abort();
    for (const VZelJS::ExportedScope &exported : scopes) {
        if (!exported.scope)
            std::abort();
    }
    return 0;
}
