// Test data lookup: the main source path and vFindTestData.

#include "vyr/test/vtest.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"

#include <climits>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VTest {

namespace {

// What setMainSourcePath registers, one record for the process. Both strings stay empty until
// then, and vFindTestData takes an empty one as not set. Hold the mutex for every read or write of
// them.
struct MainSource
{
    std::mutex mutex;
    std::string file;
    std::string buildDir;
};

MainSource &mainSource()
{
    // Built on the first call, so a call made during static initialisation in another source file
    // finds it ready.
    static MainSource m;
    return m;
}

// Gives "/a/b" -> "/a", "/a" -> "/" and "a" -> "", the empty result telling addIn to leave the
// folder out.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string workingDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    if (!getcwd(buffer.data(), buffer.size()))
        return {};
    return buffer.data();
}

std::string executableFolder()
{
    std::vector<char> buffer(PATH_MAX);
    // readlink writes no terminating zero, so the string is built from the length it returns.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0)
        return {};
    return folderOf(std::string(buffer.data(), std::size_t(n)));
}

// "a/./b/../c" -> "a/c"; keeps a leading '/'.
std::string cleanPath(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            // Takes back the part before it. With none to take back, ".." is dropped under a
            // leading '/' ("/../a" -> "/a") and kept otherwise ("../a" stays), since a relative
            // path may climb above its start.
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (path.empty() || path[0] != '/')
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = !path.empty() && path[0] == '/' ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    // "a/.." leaves no part and gives ".".
    return out.empty() ? std::string(".") : out;
}

bool exists(const std::string &path)
{
    // stat follows links: a dangling link counts as missing, a folder as found.
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string absolute(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return cleanPath(path);
    return cleanPath(workingDirectory() + "/" + path);
}

// A source path fixed at build time: the compiler may have been handed it
// relative to the build root, where every compile runs (a compiler cache that
// shares objects between checkouts does that).
std::string sourcePath(const std::string &path)
{
    if (!path.empty() && path[0] == '/')
        return cleanPath(path);
#ifdef VYR_TEST_BUILD_ROOT
    return cleanPath(std::string(VYR_TEST_BUILD_ROOT) + "/" + path);
#else
    return absolute(path);
#endif
}

} // namespace

void setMainSourcePath(const char *file, const char *buildDir)
{
    MainSource &m = mainSource();
    std::lock_guard lock(m.mutex);
    // Null is stored as empty, which vFindTestData skips.
    m.file = file ? file : "";
    m.buildDir = buildDir ? buildDir : "";
}

VString vFindTestData(const VString &base, const char *file, int line, const char *buildDir,
                      const char *sourceDir)
{
    (void)line;
    const VByteArray baseBytes = base.toUtf8();
    const std::string name(baseBytes.constData(), std::size_t(baseBytes.size()));
    if (name.empty())
        return VString();

    std::vector<std::string> candidates;
    if (name[0] == '/') {
        candidates.push_back(name);
    } else {
        std::string mainFile, mainBuild;
        {
            // Copied out under the lock, which is released before the file system is asked.
            MainSource &m = mainSource();
            std::lock_guard lock(m.mutex);
            mainFile = m.file;
            mainBuild = m.buildDir;
        }
        auto addIn = [&](const std::string &folder) {
            if (!folder.empty())
                candidates.push_back(folder + "/" + name);
        };
        // The order is the priority: folder of the main source, of the calling source, of the
        // program, then the two build folders, the working folder and the source folder. The first
        // that holds the name wins, so moving a line can change which copy a test reads.
        if (!mainFile.empty())
            addIn(folderOf(sourcePath(mainFile)));
        if (file && *file)
            addIn(folderOf(sourcePath(file)));
        addIn(executableFolder());
        if (buildDir && *buildDir)
            addIn(absolute(buildDir));
        if (!mainBuild.empty())
            addIn(absolute(mainBuild));
        addIn(workingDirectory());
        if (sourceDir && *sourceDir)
            addIn(absolute(sourceDir));
    }
    for (const std::string &candidate : candidates) {
        if (exists(candidate))
            return VString::fromUtf8(std::string_view(absolute(candidate)));
    }
    // A name found nowhere gives the same default-constructed VString as an empty name.
    return VString();
}

} // namespace VTest
