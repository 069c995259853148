#pragma once

// Data rows over the repository's own files: one row per file of the given
// folders with one of the given extensions, named by its path from the
// repository's root, in path order; a file's text read as the tools read it.

#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace ZelDomTest {

// The repository's root, from the folder of the test sources.
inline std::filesystem::path repositoryRoot()
{
    return std::filesystem::path(VYR_TEST_SOURCE_DIR).parent_path().parent_path().parent_path();
}

inline std::vector<std::filesystem::path>
repositoryFiles(std::initializer_list<const char *> folders,
                std::initializer_list<const char *> extensions)
{
    const std::filesystem::path root = repositoryRoot();
    std::vector<std::filesystem::path> files;
    for (const char *folder : folders) {
        for (const auto &e : std::filesystem::recursive_directory_iterator(root / folder)) {
            if (!e.is_regular_file())
                continue;
            const std::string ext = e.path().extension().string();
            if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
                files.push_back(e.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// A row per file, its column "file" the file's full path.
inline void addRepositoryFileRows(const std::vector<std::filesystem::path> &files)
{
    const std::filesystem::path root = repositoryRoot();
    for (const auto &f : files) {
        const std::string name = std::filesystem::relative(f, root).string();
        VTest::newRow(name.c_str()) << VString::fromStdString(f.string());
    }
}

// The file's bytes decoded as UTF-8.
inline VString readSource(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    return VString::fromUtf8(bytes.data(), vsizetype(bytes.size()));
}

} // namespace ZelDomTest
