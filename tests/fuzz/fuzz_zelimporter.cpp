// libFuzzer target: the importer reading a folder of generated files, as a
// document's folder in a checked-out repository holds them.
//
// The input is a list of entries, each a byte that picks a name (its value
// modulo the table below) and a kind (the top two bits: a file, a link to
// another entry, a link to /dev/zero, a named pipe), a byte of length and
// that many bytes of content. The folder is made afresh for each input; the
// linter then reads Main.zel in it with the folder as an import path, and
// the importer reads the folder, the scripts and every document. Each read
// must end (nothing blocks on a pipe or reads a device), and the linter's
// messages about Main.zel must lie inside its text.

#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/zelcompiler/vzeljsimporter.h"
#include "vyr/zelcompiler/vzeljslinter.h"
#include "vyr/zelcompiler/vzeljslogger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const names[] = {
    "Main.zel",   "Button.zel",     "Label.zel",        "lib.js",        "util.mjs",
    "zeldir",     "types.zeltypes", "Sub/zeldir",       "Sub/Inner.zel", "Sub/lib.js",
    "Mod/zeldir", "Mod/Mod.zel",    "Mod/mod.zeltypes", "Late.zel",      "Sub/Sub.zel",
};
constexpr size_t nameCount = sizeof names / sizeof names[0];

void quiet(VyrMsgType, const VMessageLogContext &, const VString &) {}

void make(const std::filesystem::path &root, size_t nameIndex, int kind, const std::string &text)
{
    const std::filesystem::path path = root / names[nameIndex];
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::filesystem::remove(path, error);
    switch (kind) {
    case 0:
        std::ofstream(path, std::ios::binary) << text;
        break;
    case 1: // a link to another entry, which may be missing or a folder
        ::symlink((root / names[text.empty() ? 0 : vuint8(text[0]) % nameCount]).c_str(),
                  path.c_str());
        break;
    case 2:
        ::symlink("/dev/zero", path.c_str());
        break;
    default:
        ::mkfifo(path.c_str(), 0644);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quietened = [] {
        vInstallMessageHandler(quiet);
        return true;
    }();
    (void)quietened;
    static const VTemporaryDir top;
    const std::filesystem::path root = std::filesystem::path(top.path().toStdString()) / "f";
    std::error_code error;
    std::filesystem::remove_all(root, error);
    std::filesystem::create_directories(root, error);

    std::string main = "import \".\"\nimport \"lib.js\" as Lib\nimport Mod 1.0\nButton {}\n";
    for (size_t at = 0; at + 2 <= size;) {
        const size_t nameIndex = data[at] % nameCount;
        const int kind = data[at] >> 6;
        const size_t n = std::min<size_t>(data[at + 1], size - at - 2);
        const std::string text(reinterpret_cast<const char *>(data + at + 2), n);
        at += 2 + n;
        if (nameIndex == 0 && kind == 0)
            main = text;
        else
            make(root, nameIndex, kind, text);
    }
    make(root, 0, 0, main);

    const VString folder = VString::fromStdString(root.string());
    const VStringList importPaths{folder};
    const VString mainPath = folder + VString("/Main.zel");
    const VString mainText = VString::fromStdString(main);
    VZelJSLinter linter(importPaths);
    linter.lintFile(mainPath, &mainText, true, nullptr, importPaths, {}, {},
                    VZelJSLogger::defaultCategories());
    if (!linter.logger())
        std::abort();
    const vuint32 lines = vuint32(mainText.count(u'\n') + mainText.count(u'\r') + 1);
    for (const VZelJS::LoggerMessage &message : linter.logger()->messages()) {
        if (message.loc.isValid() && message.id != VString("import") &&
            (message.loc.startLine == 0 || message.loc.startLine > lines ||
             message.loc.end() > vuint32(mainText.size())))
            std::abort();
    }

    VZelJSImporter importer(importPaths, nullptr);
    importer.importDirectory(folder);
    importer.importDirectory(folder + VString("/Sub"));
    for (size_t i = 0; i < nameCount; ++i) {
        const VString path = folder + u'/' + VString::fromUtf8(names[i]);
        if (path.endsWith(VString(".zel")))
            (void)importer.importFile(path)->internalName();
        else if (path.endsWith(VString(".js")) || path.endsWith(VString(".mjs")))
            importer.importScript(path, VString("S"), nullptr);
    }
    (void)importer.importModule(VString("Mod"));
    importer.takeWarnings();
    return 0;
}
