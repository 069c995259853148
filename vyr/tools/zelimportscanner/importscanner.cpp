/*
 * Reads documents and scripts, extracts their imports and turns each into a JSON entry. scanFolder
 * gathers files and passes them to scanFile, which picks scanDocument or scanScript by extension;
 * both hand what they find to addModule or addPathImport, and these end in add, which drops
 * duplicates. Entries and problems pile up in the scanner over all calls, so one bad file does not
 * stop the rest.
 */
#include "importscanner.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vregularfile.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zel/vzeljsdirectives.h"
#include "vyr/zel/vzeljsengine.h"
#include "vyr/zel/vzeljslexer.h"
#include "vyr/zel/vzeljsparser.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljsimporter.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

using namespace Vyr::StringLiterals;

namespace {

bool isScript(const VString &path)
{
    return path.endsWith(u".js"_s) || path.endsWith(u".mjs"_s);
}

bool isScanned(const VString &path)
{
    return path.endsWith(u".zel"_s) || isScript(path);
}

// Resolves against the current directory and removes "." and ".." parts, so paths in entries and
// messages have one form.
VString absoluteClean(const VString &path)
{
    return VDir::cleanPath(VFileInfo(path).absoluteFilePath());
}

// The `.import` lines of a script.
class ScriptImports : public VZelJS::Directives
{
public:
    struct Import
    {
        VString file; // a script, or empty for a module
        VString uri;
        VString version;
        VString qualifier;
    };
    // The two integers of the callback are not used, here or in importModule.
    void importFile(const VString &jsfile, const VString &qualifier, int, int) override
    {
        imports.push_back({jsfile, VString(), VString(), qualifier});
    }
    void importModule(const VString &uri, const VString &version, const VString &qualifier, int,
                      int) override
    {
        imports.push_back({VString(), uri, version, qualifier});
    }
    std::vector<Import> imports;
};

} // namespace

ImportScanner::ImportScanner(const VStringList &importPaths, bool addVersion)
    : m_importer(std::make_unique<VZelJSImporter>(importPaths, nullptr)), m_addVersion(addVersion)
{}

ImportScanner::~ImportScanner() = default;

// Two entries are duplicates when their whole JSON text is equal. The same module imported under
// another qualifier is therefore an entry of its own, and so is one with another version when
// versions are added.
void ImportScanner::add(const VJsonObject &entry)
{
    const VString key = VString::fromUtf8(VJsonDocument(entry).toJson(VJsonDocument::Compact));
    if (m_seen.contains(key))
        return;
    m_seen.insert(key, true);
    m_entries.append(entry);
}

void ImportScanner::addModule(const VString &uri, const VString &version, const VString &qualifier)
{
    VJsonObject entry;
    entry.insert(u"type"_s, u"module"_s);
    entry.insert(u"name"_s, uri);
    if (!qualifier.isEmpty())
        entry.insert(u"as"_s, qualifier);
    if (m_addVersion && !version.isEmpty())
        entry.insert(u"version"_s, version);
    // The major number alone selects the folder: "2.15" asks for 2, while an empty version fails
    // to convert and asks for -1. This lookup happens whether or not the version is written to the
    // entry.
    bool ok = false;
    const int major = version.split(u'.').value(0).toInt(&ok);
    const VString folder = m_importer->moduleDirectory(uri, ok ? major : -1);
    // A module whose folder is not found still gets an entry, without path, components and
    // scripts, and is not counted as a problem.
    if (!folder.isEmpty()) {
        const VString path = absoluteClean(folder);
        entry.insert(u"path"_s, path);
        VZelDirParser parser;
        VJsonArray components;
        VJsonArray scripts;
        VString text;
        VRegularFile::Failure failure;
        // If the zeldir file cannot be read, a problem is noted but the entry keeps its path, with
        // both lists empty.
        if (VRegularFile::readText(path + u"/zeldir"_s, &text, &failure)) {
            parser.parse(text);
            for (const auto &component : parser.components())
                components.append(VDir::cleanPath(path + u'/' + component.fileName));
            for (const auto &script : parser.scripts())
                scripts.append(VDir::cleanPath(path + u'/' + script.fileName));
        } else {
            m_problems << u"Cannot read "_s + VRegularFile::message(path + u"/zeldir"_s, failure);
        }
        entry.insert(u"components"_s, components);
        entry.insert(u"scripts"_s, scripts);
    }
    add(entry);
}

void ImportScanner::addPathImport(const VString &folder, const VString &written,
                                  const VString &qualifier)
{
    VJsonObject entry;
    // The kind follows from the extension in the import alone; the file system is not asked, so a
    // missing target still gives an entry.
    entry.insert(u"type"_s, isScript(written) ? u"javascript"_s : u"directory"_s);
    if (!qualifier.isEmpty())
        entry.insert(u"as"_s, qualifier);
    // Paths starting with ':' and URLs are kept letter for letter, since cleaning would fold the
    // "//" of a URL. An absolute path is cleaned, and a relative one is joined to the importing
    // file's folder first: "../c" in /a/b becomes /a/c.
    const bool asWritten = written.startsWith(u':') || written.contains(u"://"_s);
    entry.insert(u"path"_s, asWritten || !VDir::isRelativePath(written)
                                ? (asWritten ? written : VDir::cleanPath(written))
                                : VDir::cleanPath(folder + u'/' + written));
    add(entry);
}

void ImportScanner::scanDocument(const VString &path, const VString &code)
{
    VZelJS::Engine engine;
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, true);
    VZelJS::Parser parser(&engine);
    // A document that does not parse adds one problem and no entries, even if its import lines
    // were fine.
    if (!parser.parse() || !parser.ast()) {
        m_problems << path + u':' + VString::number(parser.errorLineNumber()) + u':' +
                          VString::number(parser.errorColumnNumber()) + u": "_s +
                          parser.errorMessage();
        return;
    }
    const VString folder = VFileInfo(path).absolutePath();
    for (auto *item = parser.ast()->headers; item; item = item->next) {
        auto *import = VZelJS::AST::cast<VZelJS::AST::UiImport>(item->headerItem);
        if (!import)
            continue;
        const VString qualifier(import->importId);
        if (import->importUri) {
            VString version;
            // Major and minor can each be absent: an import at 2.15 gives "2.15", one at 2 gives
            // "2", and one without a major number leaves the version empty.
            if (import->version &&
                import->version->majorVersion != VZelJS::AST::UiVersionSpecifier::Absent) {
                version = VString::number(import->version->majorVersion);
                if (import->version->minorVersion != VZelJS::AST::UiVersionSpecifier::Absent)
                    version += u'.' + VString::number(import->version->minorVersion);
            }
            addModule(import->importUri->toString(), version, qualifier);
        } else {
            addPathImport(folder, VString(import->fileName), qualifier);
        }
    }
}

void ImportScanner::scanScript(const VString &path, const VString &code)
{
    VZelJS::Engine engine;
    ScriptImports imports;
    // The imports of a script reach the ScriptImports object through callbacks while the parser
    // runs, so it must be set before parsing starts.
    engine.setDirectives(&imports);
    VZelJS::Lexer lexer(&engine);
    lexer.setCode(code, 1, false);
    VZelJS::Parser parser(&engine);
    const bool ok = path.endsWith(u".mjs"_s) ? parser.parseModule() : parser.parseScript();
    // imports is destroyed before engine, as it is declared after it; clearing the pointer keeps
    // the engine from holding a dead object.
    engine.setDirectives(nullptr);
    if (!ok) {
        m_problems << path + u':' + VString::number(parser.errorLineNumber()) + u':' +
                          VString::number(parser.errorColumnNumber()) + u": "_s +
                          parser.errorMessage();
        return;
    }
    const VString folder = VFileInfo(path).absolutePath();
    // The callbacks only collect, so entries are added after the whole script has parsed. An empty
    // file name marks a module import.
    for (const ScriptImports::Import &import : imports.imports) {
        if (import.file.isEmpty())
            addModule(import.uri, import.version, import.qualifier);
        else
            addPathImport(folder, import.file, import.qualifier);
    }
}

// Files named by the caller are not filtered by extension: what is not .js or .mjs is parsed as a
// document.
void ImportScanner::scanFile(const VString &path)
{
    const VString absolute = absoluteClean(path);
    VString code;
    VRegularFile::Failure failure;
    if (!VRegularFile::readText(absolute, &code, &failure)) {
        m_problems << u"Cannot read "_s + VRegularFile::message(absolute, failure);
        return;
    }
    if (isScript(absolute))
        scanScript(absolute, code);
    else
        scanDocument(absolute, code);
}

void ImportScanner::scanFolder(const VString &folder)
{
    namespace fs = std::filesystem;
    const VString root = absoluteClean(folder);
    std::error_code error;
    if (!fs::is_directory(fs::path(root.toStdString()), error)) {
        m_problems << u"Cannot read the folder "_s + root;
        return;
    }
    // Folders by their canonical path, so that links that lead back end.
    std::set<fs::path> visited;
    std::vector<fs::path> pending{fs::path(root.toStdString())};
    VStringList files;
    while (!pending.empty()) {
        const fs::path current = pending.back();
        pending.pop_back();
        // A failed lookup is reported, while a folder already visited through another path is
        // skipped silently. The error code must be cleared, as it is shared by the later steps.
        const fs::path canonical = fs::canonical(current, error);
        if (error || !visited.insert(canonical).second) {
            if (error)
                m_problems << u"Cannot read the folder "_s + VString::fromUtf8(current.string());
            error.clear();
            continue;
        }
        fs::directory_iterator it(current, error);
        if (error) {
            m_problems << u"Cannot read the folder "_s + VString::fromUtf8(current.string());
            error.clear();
            continue;
        }
        std::vector<fs::path> folders;
        // An error while stepping ends the loop and is reported after it. What was found up to
        // then is still scanned.
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error)
                break;
            const fs::path entry = it->path();
            std::error_code statError;
            if (fs::is_directory(entry, statError))
                folders.push_back(entry);
            else if (isScanned(VString::fromUtf8(entry.string())))
                files << VString::fromUtf8(entry.string());
        }
        if (error) {
            m_problems << u"Cannot read the folder "_s + VString::fromUtf8(current.string());
            error.clear();
        }
        // Sorted in descending order because pending is a stack: c, b, a are pushed and a is taken
        // first. This also fixes which path wins when several links lead to one folder.
        std::sort(folders.begin(), folders.end(), std::greater<>());
        for (const fs::path &f : folders)
            pending.push_back(f);
    }
    // Directory order is unspecified, so sorting makes the order of entries and problems
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const VString &file : files)
        scanFile(file);
}
