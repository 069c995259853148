#pragma once

// Files compiled into the program, addressed as ":/path" (or "/path" here).
// Folders exist implicitly: every prefix of a registered file's path is one.
// The registry is process-wide and safe to use from any thread.
//
// A program registers its files before main() with a static object:
//
//     static const char helloData[] = "import VyrZel\n...";
//     static VResourceRegistration resources({
//         {"/vyr/zel/MyModule/HelloWorld.zel", helloData, sizeof helloData - 1},
//     });
//
// and they are unregistered when the program ends.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <initializer_list>

class VResource
{
public:
    // Registers a copy of the bytes as the file `path`. Fails for an empty
    // path, a path taken by a file or folder, or one that passes through a
    // registered file.
    static bool registerFile(const VString &path, const VByteArray &data);
    static bool unregisterFile(const VString &path);

    // Lookups accept ":/a/b", "/a/b" and unclean forms (":/a//b/./c").
    static bool exists(const VString &path);
    static bool isFile(const VString &path);
    static bool isDir(const VString &path);
    // The file's bytes (shared, not copied); null for a folder or nothing.
    static VByteArray data(const VString &path);
    // The names in a folder, sorted by code unit; empty for anything else.
    static VStringList entryList(const VString &dirPath);
    // The clean ":/..." form of a path.
    static VString cleanPath(const VString &path);
};

class VResourceRegistration
{
public:
    struct Entry
    {
        const char *path; // UTF-8
        const char *data;
        vsizetype size;
    };
    VResourceRegistration(std::initializer_list<Entry> entries);
    ~VResourceRegistration();
    VResourceRegistration(const VResourceRegistration &) = delete;
    VResourceRegistration &operator=(const VResourceRegistration &) = delete;

private:
    VStringList m_paths;
};
