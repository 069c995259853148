// zeldomreformatcheck: checks that the JavaScript reformatter keeps the
// meaning of every JavaScript file named on the command line or found below
// a named folder (".js", ".mjs" and ".cjs"): the reformatted text parses to
// the same tree, and reformatting it again changes nothing.
//
//   zeldomreformatcheck [--quiet] [--show-output] [--essential] path...
//
// --essential writes only the semicolons that are needed (else every one).
// A ".mjs" file is read as a module, any other as a script, or as a module
// when it does not parse as a script. Files that parse as neither are counted
// and skipped. Prints each failure with the first difference, then a summary
// line; the exit status is 0 only when no file failed.

#include "../zeldomreformatcheck.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool isJsFile(const std::filesystem::path &p)
{
    const std::string e = p.extension().string();
    return e == ".js" || e == ".mjs" || e == ".cjs";
}

void collect(const std::string &arg, std::vector<std::string> &files)
{
    std::error_code ec;
    const std::filesystem::path path(arg);
    if (std::filesystem::is_directory(path, ec)) {
        const auto options = std::filesystem::directory_options::skip_permission_denied;
        for (auto it = std::filesystem::recursive_directory_iterator(path, options, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_regular_file(ec) && isJsFile(it->path()))
                files.push_back(it->path().string());
        }
    } else {
        files.push_back(arg);
    }
}

} // namespace

int main(int argc, char **argv)
{
    bool quiet = false;
    bool showOutput = false;
    VZelJS::Dom::LineWriterOptions options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quiet")
            quiet = true;
        else if (arg == "--show-output")
            showOutput = true;
        else if (arg == "--essential")
            options.semicolonRule = VZelJS::Dom::LineWriterOptions::SemicolonRule::Essential;
        else
            collect(arg, files);
    }
    if (files.empty()) {
        std::fputs("usage: zeldomreformatcheck [--quiet] [--show-output] [--essential] path...\n",
                   stderr);
        return 2;
    }
    int checked = 0, skipped = 0, failed = 0;
    for (const std::string &file : files) {
        const std::optional<ZelDomTest::ReformatCheck> check =
            ZelDomTest::checkReformatFile(file, options);
        if (!check) {
            std::printf("%s: cannot open\n", file.c_str());
            ++failed;
            continue;
        }
        const ZelDomTest::ReformatCheck &r = *check;
        if (!r.parsed) {
            ++skipped;
            if (!quiet)
                std::printf("%s: skipped (does not parse)\n", file.c_str());
            continue;
        }
        ++checked;
        if (!r.problem.isEmpty()) {
            ++failed;
            std::printf("%s: %s\n", file.c_str(), r.problem.toUtf8().constData());
            if (showOutput)
                std::printf("%s\n", r.formatted.toUtf8().constData());
        }
    }
    std::printf("%zu files: %d checked, %d skipped (not parsed), %d failed\n", files.size(),
                checked, skipped, failed);
    return failed == 0 ? 0 : 1;
}
