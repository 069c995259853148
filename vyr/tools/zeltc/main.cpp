// zeltc: checks one Zel document of a module for compilation to C++ and
// writes its header and implementation (see README.md).

#include "zeltccompiler.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vstringliteral.h"

#include <cstdio>

using namespace Vyr::StringLiterals;

namespace {

const char usageText[] =
    "usage: zeltc <document.zel> [--resource <file.vrc>]... [--header <file>]\n"
    "             [--impl <file>] [--module <name>] [--export <macro>]\n"
    "             [--exportInclude <header>]\n";

const char optionsText[] =
    "Checks one Zel document of a module for compilation to C++ and writes its\n"
    "header and implementation.\n"
    "\n"
    "Options:\n"
    "  --resource <file.vrc>     a resource-collection file of the build (repeatable);\n"
    "                            its module folders become import paths\n"
    "  --header <file>           the header to write\n"
    "  --impl <file>             the implementation to write\n"
    "  --module <name>           the current module's name\n"
    "  --export <macro>          a macro placed before the class name in the header\n"
    "  --exportInclude <header>  a header the generated header includes for the macro\n"
    "  -h, --help                show this help and exit\n"
    "\n"
    "Exit code: 0 when the document passes, 1 after findings or an unwritable\n"
    "file, 2 for a bad command line.\n";

// The returned 2 is the exit code of main for a bad command line.
int usage(const char *problem)
{
    std::fprintf(stderr, "zeltc: %s\n%s", problem, usageText);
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
        // Each option that takes a value sets either this pointer or the list flag, and the shared
        // code below then fetches the value. An option added here needs nothing more than its
        // target string.
        VString *value = nullptr;
        bool list = false;
        // Handled as soon as it is met: a wrong argument before it is reported instead, and as the
        // value of another option it is taken as that value.
        if (argument == u"-h"_s || argument == u"--help"_s) {
            std::printf("%s\n%s", usageText, optionsText);
            return 0;
        }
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
            // Checked before ++i, so that an option at the end of the line does not read past the
            // arguments.
            if (i + 1 >= argc)
                return usage("an option lacks its value");
            // The value is taken as it stands, even if it starts with "--". Repeating --resource
            // adds a file, while repeating one of the other options replaces its earlier value.
            const VString next = VString::fromLocal8Bit(argv[++i]);
            if (list)
                options.resourceFiles << next;
            else
                *value = next;
            continue;
        }
        // Reached by arguments that are no known option and do not start with "--". The first
        // becomes the document; a second one is an error, since one run handles one document.
        if (!options.document.isEmpty())
            return usage("only one document can be compiled");
        options.document = argument;
    }
    // Tested after the loop because the document may stand before, between or after the options.
    if (options.document.isEmpty())
        return usage("no document given");
    // The compiler is given standard error as its stream, and the result of run() becomes the exit
    // code.
    ZeltcCompiler compiler(stderr);
    return compiler.run(options);
}
