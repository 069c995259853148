// zeltc: checks one Zel document of a module for compilation to C++ and
// writes its header and implementation (see README.md).

#include "zeltccompiler.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vstringliteral.h"

#include <cstdio>

using namespace Vyr::StringLiterals;

namespace {

int usage(const char *problem)
{
    std::fprintf(stderr,
                 "zeltc: %s\n"
                 "usage: zeltc <document.zel> [--resource <file.vrc>]... [--header <file>]\n"
                 "             [--impl <file>] [--module <name>] [--export <macro>]\n"
                 "             [--exportInclude <header>]\n",
                 problem);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The application object gives the framework's folders (the imports).
    VCoreApplication app(argc, argv);
    ZeltcOptions options;
    for (int i = 1; i < argc; ++i) {
        const VString argument = VString::fromLocal8Bit(argv[i]);
        VString *value = nullptr;
        bool list = false;
        if (argument == u"--resource"_s)
            list = true;
        else if (argument == u"--header"_s)
            value = &options.header;
        else if (argument == u"--impl"_s)
            value = &options.implementation;
        else if (argument == u"--module"_s)
            value = &options.moduleName;
        else if (argument == u"--export"_s)
            value = &options.exportMacro;
        else if (argument == u"--exportInclude"_s)
            value = &options.exportInclude;
        else if (argument.startsWith(u"--"_s))
            return usage("unknown option");
        if (value || list) {
            if (i + 1 >= argc)
                return usage("an option lacks its value");
            const VString next = VString::fromLocal8Bit(argv[++i]);
            if (list)
                options.resourceFiles << next;
            else
                *value = next;
            continue;
        }
        if (!options.document.isEmpty())
            return usage("only one document can be compiled");
        options.document = argument;
    }
    if (options.document.isEmpty())
        return usage("no document given");
    ZeltcCompiler compiler(stderr);
    return compiler.run(options);
}
