/*
 * Parses, compares and writes back the imports of a document, and works out what they make
 * visible. Text becomes a ZelUri, whose kind decides how it is keyed and printed; Import adds
 * version and qualifier, and its importedPath gives the place in the environment where the target
 * lives. ImportScope collects paths through addImport, and allSources follows them and their
 * automatic imports into one ordered list, in which importedNames and importedItemsWithName look
 * for exports. Parse problems go to the given error handler while a result is still returned.
 */
#include "zeldom/vzeldomimports.h"

#include "zeldom/vzeldomerrormessage.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomrefcacheentry.h"

#include "vyr/core/vchar.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

// ---- ZelUri

ZelUri ZelUri::fromString(const VString &str)
{
    if (!str.startsWith(VChar(u'"')))
        return fromUriString(str);
    VString inner = VStringView(str).mid(1, str.size() - 2).toString();
    // Quotes are unescaped before backslashes, the reverse of the order in toString, so that a
    // text written there reads back the same.
    inner.replace(VStringView(u"\\\""), VStringView(u"\""));
    inner.replace(VStringView(u"\\\\"), VStringView(u"\\"));
    return fromDirectoryString(inner);
}

ZelUri ZelUri::fromUriString(const VString &str)
{
    static const VRegularExpression moduleUriRe(VStringView(u"\\A\\w+(?:\\.\\w+)*\\Z").toString());
    ZelUri res;
    res.m_text = str;
    // "Vyr.Controls" matches, "Vyr..Controls" does not. The text is kept even when invalid, so two
    // invalid URIs are equal only if their texts are.
    res.m_kind = moduleUriRe.match(str).hasMatch() ? Kind::ModuleName : Kind::Invalid;
    return res;
}

ZelUri ZelUri::fromDirectoryString(const VString &str)
{
    ZelUri res;
    const VUrl url(str, VUrl::TolerantMode);
    // A one-letter scheme is taken for a drive letter, so "C:/lib" goes on to the path kinds below
    // instead of becoming a URL.
    if (url.isValid() && url.scheme().size() > 1) {
        res.m_kind = Kind::UrlDirectory;
        res.m_url = url;
        return res;
    }
    // An empty text leaves the kind Invalid; without this check it would be classified as a path.
    if (str.isEmpty())
        return res;
    res.m_text = str;
    res.m_kind = VDir::isRelativePath(str) ? Kind::RelativeDirectory : Kind::AbsoluteDirectory;
    return res;
}

VString ZelUri::moduleUri() const
{
    return m_kind == Kind::ModuleName ? m_text : VString();
}

VUrl ZelUri::directoryUrl() const
{
    return m_kind == Kind::UrlDirectory ? m_url : VUrl();
}

VString ZelUri::directoryString() const
{
    switch (m_kind) {
    case Kind::UrlDirectory:
        return m_url.toString();
    case Kind::RelativeDirectory:
    case Kind::AbsoluteDirectory:
        return m_text;
    default:
        return VString();
    }
}

VString ZelUri::localPath() const
{
    switch (m_kind) {
    case Kind::UrlDirectory:
        if (m_url.scheme().toLower() == VStringView(u"file"))
            return m_url.path(VUrl::FullyDecoded);
        // A URL with another scheme has no place on this machine, and callers read the empty
        // result as that.
        return VString();
    case Kind::RelativeDirectory:
    case Kind::AbsoluteDirectory:
        return m_text;
    default:
        return VString();
    }
}

VString ZelUri::absoluteLocalPath(const VString &basePath) const
{
    switch (m_kind) {
    case Kind::AbsoluteDirectory:
        return m_text;
    case Kind::UrlDirectory:
        return localPath();
    case Kind::RelativeDirectory:
        // A relative path cannot be made absolute without a base. The empty result makes
        // requestImport load nothing and sends importedPath to its second directory branch.
        if (basePath.isEmpty())
            return VString();
        return VDir(basePath).filePath(m_text);
    default:
        return VString();
    }
}

VString ZelUri::toString() const
{
    if (m_kind == Kind::ModuleName)
        return m_text;
    if (!isDirectory())
        return VString();
    VString s = directoryString();
    // Backslashes go first: a"b becomes a\"b. In the other order the backslash just added for the
    // quote would itself be doubled.
    s.replace(VStringView(u"\\"), VStringView(u"\\\\"));
    s.replace(VStringView(u"\""), VStringView(u"\\\""));
    return VString(u"\"") + s + VStringView(u"\"");
}

bool operator==(const ZelUri &a, const ZelUri &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    // A URL directory keeps its value in m_url and leaves m_text empty, so comparing texts would
    // make all URLs equal.
    if (a.m_kind == ZelUri::Kind::UrlDirectory)
        return a.m_url == b.m_url;
    return a.m_text == b.m_text;
}

// ---- Import

VRegularExpression Import::importRe()
{
    // Any run of non-word characters separates the parts. "Vyr.Controls 2.15 as C" gives uri
    // "Vyr.Controls", version "2.15" and id "C"; version and id are each optional, and "2" or "2."
    // also pass as versions.
    static const VRegularExpression re(VRegularExpression::anchoredPattern(
        VStringView(u"(?<uri>\\w+(?:\\.\\w+)*)(?:\\W+(?<version>[0-9]+(?:\\.[0-9]*)?))?"
                    u"(?:\\W+as\\W+(?<id>\\w+))?$")));
    return re;
}

Import Import::fromUriString(const VString &importStr, Version version, const VString &importId,
                             const ErrorHandler &handler)
{
    const VRegularExpressionMatch m = importRe().match(importStr);
    if (!m.hasMatch()) {
        domParsingErrors()
            .error(vTranslate("Import", "Unexpected URI format in import '%1'").arg(importStr))
            .handle(handler);
        return Import();
    }
    const VString versionText = m.captured(u"version");
    Version v = version;
    // A default Version stands for "not given", so the text's version counts. Otherwise the
    // argument wins: "Vyr.Controls 2.15" with an explicit 2.1 gives 2.1 and a warning, which comes
    // even if the two are equal.
    if (version == Version()) {
        v = Version::fromString(versionText);
    } else if (!versionText.isEmpty()) {
        domParsingErrors()
            .warning(
                vTranslate("Import",
                           "Version %1 in import string '%2' overridden by explicit version %3")
                    .arg(versionText)
                    .arg(importStr)
                    .arg(version.stringValue()))
            .handle(handler);
    }
    const VString idText = m.captured(u"id");
    VString id = importId;
    // The qualifier follows the same rule, with an empty importId standing for "not given".
    if (importId.isEmpty()) {
        id = idText;
    } else if (!idText.isEmpty()) {
        domParsingErrors()
            .warning(vTranslate("Import", "namespace %1 in import string '%2' overridden by "
                                          "explicit importId %3")
                         .arg(idText)
                         .arg(importStr)
                         .arg(importId))
            .handle(handler);
    }
    return Import(ZelUri::fromUriString(m.captured(u"uri").trimmed()), v, id);
}

Import Import::fromFileString(const VString &importStr, const VString &importId,
                              const ErrorHandler &)
{
    // Nothing is reported here: an empty text shows only as an invalid uri in the result.
    return Import(ZelUri::fromDirectoryString(importStr), Version(), importId);
}

Path Import::importedPath() const
{
    if (uri.isDirectory()) {
        // No base is passed, so only absolute paths and "file" URLs give a path here: "/lib/x" is
        // keyed under zeldirWithPath. A relative "../shared" or a remote URL is keyed as written
        // under zeldirFileWithPath.
        const VString path = uri.absoluteLocalPath();
        if (!path.isEmpty()) {
            return Path::fromRoot(PathRoot::Top)
                .withField(u"zeldirWithPath")
                .withKey(path)
                .withField(u"currentItem");
        }
        return Path::fromRoot(PathRoot::Top)
            .withField(u"zeldirFileWithPath")
            .withKey(uri.directoryString())
            .withField(u"currentItem");
    }
    return Paths::moduleScopePath(uri.moduleUri(), version);
}

bool Import::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueField(visitor, u"uri", uri.toString()))
        return false;
    if (!self.dvWrapField(visitor, u"version", version))
        return false;
    // Optional fields are offered only when set, so an absent importId or implicit means empty or
    // false. A false from any visit ends the iteration and is passed on to the caller.
    if (!importId.isEmpty() && !self.dvValueField(visitor, u"importId", importId))
        return false;
    if (implicit && !self.dvValueField(visitor, u"implicit", implicit))
        return false;
    return self.dvWrapField(visitor, u"comments", comments);
}

int sourceNewlinesBefore(VStringView code, vuint32 offset)
{
    if (offset == 0 || offset == ~vuint32(0) || vsizetype(offset) > code.size())
        return 1;
    // Scans backwards from the element over white space. In "import A", two line feeds, two
    // spaces, "import B", the offset is 12: the spaces at 11 and 10 are skipped, the line feeds at
    // 9 and 8 make 2, and the scan stops.
    int count = 0;
    const char16_t *d = code.utf16();
    for (vsizetype i = vsizetype(offset) - 1; i >= 0 && count < 2; --i) {
        const char16_t c = d[i];
        // Only line feeds count; a carriage return is skipped as white space, so a CR LF pair is
        // one break.
        if (c == u'\n')
            ++count;
        else if (c != u' ' && c != u'\t' && !VChar(c).isSpace())
            break;
    }
    return count < 1 ? 1 : count;
}

void Import::writeOut(const DomItem &self, OutWriter &ow) const
{
    // An implicit import leaves no trace in the output, not even a line break.
    if (implicit)
        return;
    // One line break is the fallback for an import that has no owning file or no recorded
    // location; otherwise the spacing of the source is kept.
    int newlines = 1;
    if (const std::shared_ptr<ZelFile> file = self.ownerAs<ZelFile>()) {
        if (const FileLocations::Tree node = FileLocations::treeOf(self)) {
            const VString code = file->code();
            newlines = sourceNewlinesBefore(code, node->info().fullRegion.offset);
        }
    }
    LineWriter &lw = ow.lineWriter;
    lw.ensureNewline(newlines, LineWriter::TextAddType::Spacing);
    ow.writeRegion(ImportTokenRegion);
    lw.ensureSpace();
    ow.writeRegion(ImportUriRegion, uri.toString());
    // Only a module import gets a version, and only if it has text. A directory import goes
    // straight on to its qualifier, even if its version field is set.
    if (uri.isModule()) {
        const VString v = version.stringValue();
        if (!v.isEmpty()) {
            lw.ensureSpace();
            ow.writeRegion(VersionRegion, v);
        }
    }
    if (!importId.isEmpty()) {
        lw.ensureSpace();
        ow.writeRegion(AsTokenRegion);
        lw.ensureSpace();
        ow.writeRegion(IdNameRegion, importId);
    }
}

// ---- ModuleAutoExport

bool ModuleAutoExport::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return self.dvWrapField(visitor, u"import", import) &&
           self.dvValueField(visitor, u"inheritVersion", inheritVersion);
}

// ---- ImportScope

void ImportScope::addImport(VList<VString> qualifiers, const Path &targetExports)
{
    // Each level takes one qualifier off its own copy of the list and creates the nested scope if
    // needed. With {A, B} the path lands only in scope B inside scope A, not in the outer ones.
    if (!qualifiers.isEmpty()) {
        const VString first = qualifiers.takeFirst();
        m_qualifiedImports[first].addImport(qualifiers, targetExports);
        return;
    }
    // A repeated source keeps its first position, since the order here sets the order of
    // allSources.
    if (!m_importSources.contains(targetExports))
        m_importSources.append(targetExports);
}

VList<Path> ImportScope::allSources(const DomItem &self) const
{
    const DomItem top = self.top();
    // The closure is kept in the environment's reference cache.
    const DomItem env = top.environment();
    const Path cacheKey = self.canonicalPath().withField(VStringView(u"allSources"));
    if (env) {
        const RefCacheEntry cached = RefCacheEntry::forPath(self, cacheKey);
        // A complete entry is returned without a look at m_importSources, so imports added after
        // it was stored do not show through it.
        if (cached.cached == RefCacheEntry::Cached::All)
            return cached.canonicalPaths;
    }
    // The list is used as a stack taken from its end, so the sources go in reversed to come out in
    // order. With sources A, B and automatic imports X, Y of A, the result is A, Y, X, B.
    VList<Path> work;
    for (vsizetype i = m_importSources.size(); i-- > 0;)
        work.append(m_importSources.at(i));
    VSet<Path> known;
    VList<Path> res;
    while (!work.isEmpty()) {
        const Path p = work.takeLast();
        // A path can be pushed twice before its first visit, so it is checked again here. This
        // also ends the walk when modules import each other.
        if (known.contains(p))
            continue;
        known.insert(p);
        // The path is added before it is looked up, so a source that cannot be resolved is still
        // listed.
        res.append(p);
        const DomItem source = top.path(p, &defaultErrorHandler);
        for (const DomItem &autoExp : source.field(u"autoExports").values()) {
            const ModuleAutoExport *ae = autoExp.as<ModuleAutoExport>();
            if (!ae) {
                vWarning() << "expected ModuleAutoExport not"
                           << domTypeToString(autoExp.internalKind()) << "looking up autoExports of"
                           << source;
                continue;
            }
            Path newSource;
            // Only the missing (negative) parts are taken from the source. With source version
            // 2.15, an import without a version becomes 2.15, one with major 2 only becomes 2.15,
            // and 1.0 stays 1.0.
            if (ae->inheritVersion) {
                Version v = ae->import.version;
                const DomItem sourceVersion = source.field(u"version");
                if (const Version *sv = sourceVersion.as<Version>()) {
                    if (v.majorVersion < 0)
                        v.majorVersion = sv->majorVersion;
                    if (v.minorVersion < 0)
                        v.minorVersion = sv->minorVersion;
                } else {
                    // The import is still followed, with whatever version it has itself.
                    vWarning() << "autoExport with inherited version" << autoExp
                               << "but missing version in source" << p;
                }
                // A temporary Import is enough, as importedPath uses only the URI and the version.
                newSource = Import(ae->import.uri, v).importedPath();
            } else {
                newSource = ae->import.importedPath();
            }
            if (newSource && !known.contains(newSource))
                work.append(newSource);
        }
    }
    // Without an environment there is nowhere to keep the closure, and each call walks again.
    if (env) {
        RefCacheEntry entry;
        entry.cached = RefCacheEntry::Cached::All;
        entry.canonicalPaths = res;
        RefCacheEntry::addForPath(self, cacheKey, entry, AddOption::KeepExisting);
    }
    return res;
}

VSet<VString> ImportScope::importedNames(const DomItem &self) const
{
    VSet<VString> res;
    // The set merges names that several sources export. Names behind a qualifier are not included;
    // they belong to the nested scopes.
    for (const Path &p : allSources(self)) {
        const DomItem exports = self.path(p.withField(u"exports"), self.errorHandler());
        for (const VString &k : exports.keys())
            res.insert(k);
    }
    return res;
}

VList<DomItem> ImportScope::importedItemsWithName(const DomItem &self, const VString &name) const
{
    VList<DomItem> res;
    // Matches from all sources are collected in the order of allSources. None hides another, so a
    // caller that wants a single item has to choose.
    for (const Path &p : allSources(self)) {
        const DomItem entry = self.path(p.withField(u"exports"), self.errorHandler()).key(name);
        // A source that lacks the name is normal and is passed over without a message.
        if (!entry)
            continue;
        const vint64 n = entry.indexes();
        // Exports are kept as a list per name, so an entry without indexes is reported and
        // skipped, and the search goes on.
        if (n == 0) {
            self.addError(ErrorGroups({ErrorGroup("Dom"), ErrorGroup("importError")})
                              .warning(vTranslate("ImportScope", "Looking up '%1' expected a "
                                                                 "list of exports, not %2")
                                           .arg(name)
                                           .arg(entry.toString())));
            continue;
        }
        for (vint64 i = 0; i < n; ++i)
            res.append(entry.index(i));
    }
    return res;
}

bool ImportScope::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvReferences(visitor, PathEls::Field(u"importSources"), m_importSources))
        return false;
    const PathEls::PathComponent allC = PathEls::Field(u"allSources");
    // The closure is computed inside the callable, so a visitor that does not ask for this item
    // does not pay for the walk.
    if (!visitor(allC, [&]() {
            VList<VString> texts;
            for (const Path &p : allSources(self))
                texts.append(p.toString());
            return self.subValueItem(allC, texts);
        }))
        return false;
    if (!self.dvWrapField(visitor, u"qualifiedImports", m_qualifiedImports))
        return false;
    const PathEls::PathComponent importedC = PathEls::Field(u"imported");
    return visitor(importedC, [&]() {
        // The map's functions may run after this method has returned. They hold self by value but
        // this scope by plain pointer, so the scope must outlive the map.
        const ImportScope *scope = this;
        return self.subMapItem(Map(
            self.pathFromOwner().withComponent(importedC),
            [scope, self](const DomItem &map, const VString &key) {
                return map.subValueItem(PathEls::Key(key), scope->importedItemsWithName(self, key));
            },
            [scope, self](const DomItem &) { return scope->importedNames(self); },
            u"List<Export>"_s));
    });
}

// ---- Export

Export Export::fromString(const Path &source, VStringView exp, const Path &typePath,
                          const ErrorHandler &h)
{
    Export res;
    res.exportSourcePath = source;
    res.typePath = typePath;
    // For "Vyr.Controls/Button 2.15" the slash is at 12 and the space at 19: uri is the first 12
    // characters, the name the 6 from 13, and the version the text from 20.
    const vsizetype slash = exp.indexOf(VChar(u'/'));
    const vsizetype space = exp.indexOf(VChar(u' '));
    if (space >= 0)
        res.version = Version::fromString(exp.mid(space + 1));
    if (!res.version.isValid()) {
        domParsingErrors()
            .error(vTranslate("Export", "Expected string literal to contain 'Package/Name "
                                        "major.minor' or 'Name major.minor' not '%1'.")
                       .arg(exp.toString()))
            .handle(h);
    }
    vsizetype nameStart = 0;
    if (slash >= 0) {
        res.uri = exp.left(slash).toString();
        nameStart = slash + 1;
    }
    // Without a space the name runs to the end of the text.
    const vsizetype nameEnd = space >= 0 ? space : exp.size();
    // A space before the slash would give a negative length: in "A B/C" the name would start at 4
    // and end at 1. The limit makes it empty instead.
    res.typeName = exp.mid(nameStart, std::max<vsizetype>(0, nameEnd - nameStart)).toString();
    return res;
}

bool Export::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueField(visitor, u"uri", uri))
        return false;
    if (!self.dvValueField(visitor, u"typeName", typeName))
        return false;
    if (!self.dvWrapField(visitor, u"version", version))
        return false;
    // The two references are offered only when their paths are set, while the flags are offered
    // even when false.
    if (typePath && !self.dvReferenceField(visitor, u"type", typePath))
        return false;
    if (!self.dvValueField(visitor, u"isInternal", isInternal))
        return false;
    if (!self.dvValueField(visitor, u"isSingleton", isSingleton))
        return false;
    if (exportSourcePath && !self.dvReferenceField(visitor, u"exportSource", exportSourcePath))
        return false;
    return true;
}

} // namespace Dom
} // namespace VZelJS
