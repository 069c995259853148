// libFuzzer target: arbitrary bytes through the module-definition parser and
// the type-description reader.
//
// The first input byte chooses the reader; the rest is the text (UTF-8).
// Either reader must end, and every message it gives must name a position
// inside the text: a line no later than the text's last line.

#include "vyr/core/vstring.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool zeldir = data[0] & 1;
    const VString text =
        VString::fromUtf8(reinterpret_cast<const char *>(data + 1), vsizetype(size - 1));
    const vuint32 lines = vuint32(text.count(u'\n') + text.count(u'\r') + 1);

    if (zeldir) {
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
