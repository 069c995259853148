#pragma once

// What imports name and what modules export.
//
// ZelUri   a dotted module URI ("Vyr.Controls") or a directory, given as a URL,
//          a relative or an absolute path; quoted when written in an import
// Import   one import of a document: URI, version, qualifier, comments
// Export   one type name a module exports, with its version and paths
//
//   Import i = Import::fromUriString(u"Vyr.Controls 2.15 as C"_s);
//   // i.uri.moduleUri() == "Vyr.Controls", i.version == 2/15, i.importId == "C"
//   i.importedPath();   // $env.moduleIndexWithUri["Vyr.Controls"]["2"].moduleScope["15"]

#include "zeldom/vzeldombase.h"
#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomversion.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmap.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vset.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vurl.h"

namespace VZelJS {
namespace Dom {

class ZelUri
{
public:
    enum class Kind {
        Invalid = 0,
        ModuleName = 1,
        UrlDirectory = 2,
        RelativeDirectory = 3,
        AbsoluteDirectory = 4
    };

    ZelUri() = default;

    // A quoted text is a directory (unquoted, unescaped), any other a module URI.
    static ZelUri fromString(const VString &str);
    static ZelUri fromUriString(const VString &str);
    static ZelUri fromDirectoryString(const VString &str);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Kind::Invalid; }
    bool isModule() const { return m_kind == Kind::ModuleName; }
    bool isDirectory() const
    {
        return m_kind == Kind::UrlDirectory || m_kind == Kind::RelativeDirectory ||
               m_kind == Kind::AbsoluteDirectory;
    }
    VString moduleUri() const;
    VUrl directoryUrl() const;
    VString directoryString() const;
    // The file-system path of a directory (a "file" URL or a path); empty
    // for other URIs.
    VString localPath() const;
    // The same, a relative path joined to basePath (empty without a base).
    VString absoluteLocalPath(const VString &basePath = VString()) const;
    // As written in an import: the module URI, or the directory quoted.
    VString toString() const;

    friend bool operator==(const ZelUri &a, const ZelUri &b);
    friend bool operator!=(const ZelUri &a, const ZelUri &b) { return !(a == b); }

private:
    Kind m_kind = Kind::Invalid;
    VString m_text;
    VUrl m_url;
};

class Import
{
public:
    static constexpr DomType kindValue = DomType::Import;

    Import() = default;
    Import(const ZelUri &uri, Version version = Version(), const VString &importId = VString())
        : uri(uri), version(version), importId(importId)
    {}

    // "(?<uri>\w+(?:\.\w+)*)(?:\W+(?<version>[0-9]+(?:\.[0-9]*)?))?(?:\W+as\W+(?<id>\w+))?$",
    // anchored.
    static VRegularExpression importRe();
    // A module import from import text; an explicit version (other than
    // -1/-1) or qualifier wins over the text's, with a warning.
    static Import fromUriString(const VString &importStr, Version version = Version(),
                                const VString &importId = VString(),
                                const ErrorHandler &handler = nullptr);
    static Import fromFileString(const VString &importStr, const VString &importId = VString(),
                                 const ErrorHandler &handler = nullptr);

    // Where the imported module scope or directory lives in the environment.
    Path importedPath() const;
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;
    void writeOut(const DomItem &self, OutWriter &ow) const;

    friend bool operator==(const Import &a, const Import &b)
    {
        return a.uri == b.uri && a.version == b.version && a.importId == b.importId &&
               a.implicit == b.implicit;
    }

    ZelUri uri;
    Version version;
    VString importId;
    RegionComments comments;
    bool implicit = false;
};

class Export
{
public:
    static constexpr DomType kindValue = DomType::Export;

    // "Package/Name major.minor" or "Name major.minor"; a text without a
    // valid version reports an error and is read as far as it goes.
    static Export fromString(const Path &source, VStringView exp, const Path &typePath,
                             const ErrorHandler &h = nullptr);
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    Path exportSourcePath;
    VString uri;
    VString typeName;
    Version version;
    Path typePath;
    bool isInternal = false;
    bool isSingleton = false;
};

// An import that importing a module brings along; with inheritVersion it
// takes the version of the importing module.
class ModuleAutoExport
{
public:
    static constexpr DomType kindValue = DomType::ModuleAutoExport;

    // "import", "inheritVersion".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    Import import;
    bool inheritVersion = false;
};

// What the imports of a document make visible: the sources of the
// unqualified imports and a nested scope per qualifier.
class ImportScope
{
public:
    static constexpr DomType kindValue = DomType::ImportScope;

    // Records targetExports under the nested scopes named by qualifiers.
    void addImport(VList<VString> qualifiers, const Path &targetExports);
    // The sources and, depth first, the automatic imports they declare.
    VList<Path> allSources(const DomItem &self) const;
    VSet<VString> importedNames(const DomItem &self) const;
    VList<DomItem> importedItemsWithName(const DomItem &self, const VString &name) const;
    // "importSources", "allSources", "qualifiedImports", "imported".
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    const VList<Path> &importSources() const { return m_importSources; }
    const VMap<VString, ImportScope> &qualifiedImports() const { return m_qualifiedImports; }

private:
    VList<Path> m_importSources;
    VMap<VString, ImportScope> m_qualifiedImports;
};

// The line breaks to keep before an element starting at `offset` of `code`:
// the line feeds (at most two) between it and the text before it, at least
// one; 1 for offset 0, an unknown offset (all bits set) or one past the code.
int sourceNewlinesBefore(VStringView code, vuint32 offset);

} // namespace Dom
} // namespace VZelJS
