#pragma once

// ImportScanner: collects the imports of Zel documents and JavaScript files
// as the JSON entries OUTPUT-FORMAT.md describes. Problems (unreadable files
// and folders, files that do not parse) are collected as text lines; the
// entries of the files that could be read are kept.

#include "vyr/core/vhash.h"
#include "vyr/core/vjsonarray.h"
#include "vyr/core/vstringlist.h"

#include <memory>

class VZelJSImporter;

class ImportScanner
{
public:
    ImportScanner(const VStringList &importPaths, bool addVersion);
    ~ImportScanner();

    void scanFile(const VString &path);
    // Every ".zel", ".js" and ".mjs" file below `folder`.
    void scanFolder(const VString &folder);

    const VJsonArray &entries() const { return m_entries; }
    const VStringList &problems() const { return m_problems; }

private:
    void scanDocument(const VString &path, const VString &code);
    void scanScript(const VString &path, const VString &code);
    void addModule(const VString &uri, const VString &version, const VString &qualifier);
    void addPathImport(const VString &folder, const VString &written, const VString &qualifier);
    void add(const VJsonObject &entry);

    std::unique_ptr<VZelJSImporter> m_importer;
    bool m_addVersion;
    VJsonArray m_entries;
    VHash<VString, bool> m_seen; // compact JSON of the entries
    VStringList m_problems;
};
