// zelimportscanner: prints the imports of Zel documents and JavaScript files
// as JSON (see OUTPUT-FORMAT.md).

#include "importscanner.h"

#include "vyr/core/vjsondocument.h"
#include "vyr/core/vstringliteral.h"

#include <cstdio>

using namespace Vyr::StringLiterals;

namespace {

const char usageText[] = "usage: zelimportscanner (-zelFiles <file>... | -rootPath <folder>)\n"
                         "                        [-importPath <folder>...]... [-add-version]\n";

const char optionsText[] =
    "Prints the imports of Zel documents and JavaScript files as JSON.\n"
    "\n"
    "Options:\n"
    "  -zelFiles <file>...      the documents (.zel) and scripts (.js, .mjs) to read\n"
    "  -rootPath <folder>       every .zel, .js and .mjs file below the folder\n"
    "  -importPath <folder>...  folders searched for modules, in order (repeatable)\n"
    "  -add-version             module imports that name a version carry it\n"
    "  -h, -help, --help        show this help and exit\n"
    "\n"
    "Exit code: 0, 1 after a problem (each one line on standard error), 2 for a\n"
    "bad command line.\n";

// Returns the exit code for a bad command line, so that main can report and leave in one
// statement.
int usage(const char *problem)
{
    std::fprintf(stderr, "zelimportscanner: %s\n%s", problem, usageText);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    VStringList files;
    VString rootPath;
    bool hasRootPath = false;
    VStringList importPaths;
    bool addVersion = false;
    // The list that plain arguments go to at the moment. -rootPath and -add-version reset it, so
    // in "-zelFiles a.zel -add-version b.zel" the last path is refused instead of joining the
    // files.
    VStringList *collecting = nullptr;
    for (int i = 1; i < argc; ++i) {
        const VString argument = VString::fromLocal8Bit(argv[i]);
        // Help acts when the loop reaches it, so a bad argument before it is reported first.
        if (argument == u"-h"_s || argument == u"-help"_s || argument == u"--help"_s) {
            std::printf("%s\n%s", usageText, optionsText);
            return 0;
        }
        if (argument == u"-zelFiles"_s) {
            collecting = &files;
        } else if (argument == u"-importPath"_s) {
            collecting = &importPaths;
        } else if (argument == u"-rootPath"_s) {
            if (i + 1 >= argc)
                return usage("-rootPath needs a folder");
            if (hasRootPath)
                return usage("-rootPath is given twice");
            // The next argument is taken as the folder whatever it looks like, even if it starts
            // with '-'.
            rootPath = VString::fromLocal8Bit(argv[++i]);
            hasRootPath = true;
            collecting = nullptr;
        } else if (argument == u"-add-version"_s) {
            addVersion = true;
            collecting = nullptr;
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            return usage("unknown option");
        } else if (collecting) {
            // A lone "-" gets here too, as the option test above asks for more than one character.
            collecting->append(argument);
        } else {
            return usage("a path must follow -zelFiles or -importPath");
        }
    }
    // True when both sources or neither are given. With files and no root it compares false with
    // true and passes; with both it compares false with false and stops. -zelFiles without any
    // file counts as not given.
    if (files.isEmpty() == !hasRootPath)
        return usage("give either -zelFiles with files or -rootPath");

    ImportScanner scanner(importPaths, addVersion);
    if (hasRootPath)
        scanner.scanFolder(rootPath);
    for (const VString &file : files)
        scanner.scanFile(file);

    // The JSON is written even after problems, with the entries that could be collected, so a
    // caller must look at the exit code to know whether the list is complete.
    const VByteArray json = VJsonDocument(scanner.entries()).toJson(VJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    for (const VString &problem : scanner.problems())
        std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
    return scanner.problems().isEmpty() ? 0 : 1;
}
