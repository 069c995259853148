// zelparse: parses each file named on the command line and prints its
// diagnostics as "file:line:column: error: message".
//
//   zelparse [--zel | --script | --module] [--package-type] [--stats] file...
//
// The kind of a file follows its extension (".zel" a document, ".mjs" a
// module, anything else a script) unless a flag forces one. With
// --package-type a ".js" file is a module when the nearest package.json of
// its folder or a folder above says "type": "module" (the rule of JavaScript
// packages); ".cjs" stays a script. With it, a script is also read as a
// CommonJS module is run: as the body of a function, so a top-level return
// is allowed. The exit status is 0 only when no file had an error.

#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vregularfile.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

enum class Kind { ByExtension, Document, Script, Module };

bool endsWithNoCase(const std::string &s, const char *suffix)
{
    const size_t n = std::strlen(suffix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

void usage()
{
    std::fputs("usage: zelparse [--zel | --script | --module] [--package-type] [--stats] file...\n",
               stderr);
}

// The bytes of a regular file, by the framework's bounded rule: a pipe, a
// device or a file over the cap is refused with `why` filled.
std::string readAll(const std::string &path, bool *opened, std::string *why = nullptr)
{
    VByteArray bytes;
    VRegularFile::Failure failure;
    *opened = VRegularFile::read(VString::fromStdString(path), &bytes, &failure);
    if (!*opened && why)
        *why = failure.text.toStdString();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Whether the package that holds `folder` declares "type": "module": the
// nearest package.json from `folder` upwards decides. Answers are kept per
// folder.
bool packageIsModule(const std::string &folder, std::unordered_map<std::string, bool> &known)
{
    if (auto it = known.find(folder); it != known.end())
        return it->second;
    bool opened = false;
    const std::string json = readAll(folder + "/package.json", &opened);
    bool result = false;
    if (opened) {
        const VJsonDocument document = VJsonDocument::fromJson(json.data(), vsizetype(json.size()));
        result = document.object().value("type").toString() == VString::fromUtf8("module");
    } else if (const size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0) {
        result = packageIsModule(folder.substr(0, slash), known);
    }
    known.emplace(folder, result);
    return result;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

int main(int argc, char **argv)
{
    Kind forced = Kind::ByExtension;
    bool stats = false;
    bool packageType = false;
    std::unordered_map<std::string, bool> packageModules;
    int files = 0;
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--zel") {
            forced = Kind::Document;
            continue;
        }
        if (arg == "--script") {
            forced = Kind::Script;
            continue;
        }
        if (arg == "--module") {
            forced = Kind::Module;
            continue;
        }
        if (arg == "--package-type") {
            packageType = true;
            continue;
        }
        if (arg == "--stats") {
            stats = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "zelparse: unknown option %s\n", arg.c_str());
            usage();
            return 2;
        }
        ++files;
        bool opened = false;
        std::string why;
        const std::string bytes = readAll(arg, &opened, &why);
        if (!opened) {
            std::fprintf(stderr, "%s: error: cannot open file: %s\n", arg.c_str(), why.c_str());
            ++failed;
            continue;
        }
        const VString code = VString::fromUtf8(bytes.data(), vsizetype(bytes.size()));

        Kind kind = forced;
        if (kind == Kind::ByExtension) {
            kind = endsWithNoCase(arg, ".zel")   ? Kind::Document
                   : endsWithNoCase(arg, ".mjs") ? Kind::Module
                                                 : Kind::Script;
            if (packageType && kind == Kind::Script && endsWithNoCase(arg, ".js") &&
                packageIsModule(folderOf(arg), packageModules))
                kind = Kind::Module;
        }
        const auto start = std::chrono::steady_clock::now();
        VZelJS::Engine engine;
        VZelJS::Lexer lexer(&engine);
        lexer.setCode(code, 1, kind == Kind::Document);
        VZelJS::Parser parser(&engine);
        parser.setFunctionBodyScript(packageType && kind == Kind::Script);
        const bool ok = kind == Kind::Document ? parser.parse()
                        : kind == Kind::Module ? parser.parseModule()
                                               : parser.parseScript();
        const auto end = std::chrono::steady_clock::now();
        bool hadError = !ok;
        for (const VZelJS::DiagnosticMessage &m : parser.diagnosticMessages()) {
            hadError |= m.isError();
            std::printf("%s:%u:%u: %s: %s\n", arg.c_str(), m.loc.startLine, m.loc.startColumn,
                        m.isError() ? "error" : "warning", m.message.toUtf8().constData());
        }
        if (stats) {
            const double ms = std::chrono::duration<double, std::milli>(end - start).count();
            std::printf("%s: %zu bytes, %lld comments, %zu bytes of tree, %.2f ms, %.1f MB/s\n",
                        arg.c_str(), bytes.size(), (long long)engine.comments().size(),
                        engine.pool()->bytesAllocated(), ms,
                        ms > 0 ? double(bytes.size()) / 1e3 / ms : 0.0);
        }
        if (hadError)
            ++failed;
    }
    if (files == 0) {
        usage();
        return 2;
    }
    return failed == 0 ? 0 : 1;
}
