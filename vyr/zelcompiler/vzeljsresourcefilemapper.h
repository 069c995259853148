#pragma once

// VZelJSResourceFileMapper: what the resource-collection files (".vrc") of a
// build say about where documents are: the resource path of each file, its
// source file and its copy in the build folder.
//
// A resource-collection file is UTF-8 text, one entry per line:
//
//   <resource path> TAB <source file> [TAB <build copy>]
//
// Empty lines and lines starting with "#" are ignored, and so are lines with
// fewer than two fields. Relative file paths are taken relative to the build
// folder, the folder that holds the ".vyr" folder the file lies in (or the
// file's own folder when it lies in no ".vyr" folder). Paths come back
// cleaned and absolute; resource paths start with "/".

#include "vyr/core/vhash.h"
#include "vyr/core/vstringlist.h"

class VZelJSResourceFileMapper
{
public:
    struct Entry
    {
        VString resourcePath;
        VString filePath;
        VString buildPath; // empty when the file names no build copy
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    VZelJSResourceFileMapper() = default;
    explicit VZelJSResourceFileMapper(const VStringList &resourceFiles);

    bool isEmpty() const { return m_entries.isEmpty(); }
    const VList<Entry> &entries() const { return m_entries; }
    VStringList resourceFiles() const { return m_resourceFiles; }

    // Whether `resourcePath` ("/vyr/zel/M/A.zel") names a file of the build.
    bool isFile(const VString &resourcePath) const;
    // The source file of a resource path; empty when unknown.
    VString fileForResource(const VString &resourcePath) const;
    // The resource paths of a source file.
    VStringList resourcesForFile(const VString &filePath) const;
    // The source file of a build copy, and the build copy of a source file;
    // empty when unknown.
    VString sourceForBuildPath(const VString &buildPath) const;
    VString buildPathForSource(const VString &sourcePath) const;

    // Adds the entries of one resource-collection file; false when it cannot
    // be read.
    bool addResourceFile(const VString &resourceFile);

private:
    void add(const Entry &entry);

    VStringList m_resourceFiles;
    VList<Entry> m_entries;
    VHash<VString, vsizetype> m_byResource;
    VHash<VString, VList<vsizetype>> m_bySource;
    VHash<VString, vsizetype> m_byBuildPath;
};
