// zelunitgen <document> <unit file>: compiles a Zel document ahead of time
// and writes its compilation unit. A document that does not compile gets an
// empty unit file and a note on standard error, so that the build's list of
// files stays fixed; an empty file is no unit and is not compiled in.
// Exit code 1 only when the unit file cannot be written, 2 for a bad command
// line.

#include "vyr/core/vstring.h"
#include "vyr/zelcompiler/vzeljscompiler.h"

#include <cstdio>
#include <fstream>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelunitgen <document> <unit file>\n");
        return 2;
    }
    const VString document = VString::fromLocal8Bit(argv[1]);
    const VString output = VString::fromLocal8Bit(argv[2]);
    ZelIR::Document compiled(document, document, false);
    VZelJSCompileError error;
    VString saveError;
    const bool ok = vCompileZelFile(
        compiled, document,
        [&](const VKiln::CompiledData::SaveableUnitPointer &unit, const auto &, VString *message) {
            if (unit.saveToDisk(output, &saveError))
                return true;
            *message = saveError;
            return false;
        },
        nullptr, &error, true);
    if (ok)
        return 0;
    if (!saveError.isEmpty()) {
        std::fprintf(stderr, "zelunitgen: %s\n", saveError.toLocal8Bit().constData());
        return 1;
    }
    std::fprintf(stderr, "zelunitgen: no unit for %s: %s\n", argv[1],
                 error.message.toLocal8Bit().constData());
    std::ofstream empty(output.toStdString(), std::ios::binary | std::ios::trunc);
    return empty ? 0 : 1;
}
