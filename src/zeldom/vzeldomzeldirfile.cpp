/*
 * Turns the parsed text of a module's directory file into exports, imports, auto exports, plugins
 * and type description paths, and presents them as fields of a document item. Control runs from
 * fromPathAndCode through parse into setFromZeldir, which fills the members that the field
 * visitor, the file map and the module index registration later read. setFromZeldir adds to those
 * members without clearing them first, so a second run on the same object would enter the same
 * imports and exports again.
 */
#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vtranslate.h"

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// The file's canonical path; the path made absolute when no such file exists.
VString canonicalOrAbsolute(const VString &path, bool *exists = nullptr)
{
    const VFileInfo info(path);
    VString res = info.canonicalFilePath();
    // Existence is read off before the fallback below, because afterwards the path is filled in
    // either way.
    if (exists)
        *exists = !res.isEmpty();
    if (res.isEmpty())
        res = info.absoluteFilePath();
    return res;
}

// The number after the last dot of the directory's name when it is above 0.
int directoryMajorVersion(const VString &dirPath)
{
    const VString name = VDir(dirPath).dirName();
    // The last dot counts: "Controls.2" gives 2, "Controls.2.1" gives 1, and "Controls" or
    // "Controls.x" gives Undefined.
    const vsizetype dot = name.lastIndexOf(VChar(u'.'));
    if (dot < 0)
        return Version::Undefined;
    bool ok = false;
    const int v = VStringView(name).mid(dot + 1).toInt(&ok, 10);
    return ok && v > 0 ? v : Version::Undefined;
}

Path zeltypesFilePath(const VString &canonicalFilePath)
{
    return ExternalOwningItem::canonicalPathFor(DomType::ZeltypesFile, canonicalFilePath);
}

} // namespace

ErrorGroups ZeldirFile::myParsingErrors()
{
    // Built on the first call and shared by all later ones; the reference stays valid for the life
    // of the program.
    static const ErrorGroups groups{ErrorGroup("Dom"), ErrorGroup("Zeldir"), ErrorGroup("Parsing")};
    return groups;
}

// The path should already be canonical, as fromPathAndCode makes it, because the item's own path
// in the environment is built from it.
ZeldirFile::ZeldirFile(const VString &filePath, const VString &code,
                       const VDateTime &lastDataUpdateAt, int derivedFrom)
    : ExternalOwningItem(filePath, lastDataUpdateAt, canonicalPathFor(kindValue, filePath),
                         derivedFrom, code)
{}

// The members are listed by hand, so a new one must be added here too, or the copies made by
// makeCopy come out without it.
ZeldirFile::ZeldirFile(const ZeldirFile &o)
    : ExternalOwningItem(o), m_uri(o.m_uri), m_majorVersions(o.m_majorVersions),
      m_zeldir(o.m_zeldir), m_plugins(o.m_plugins), m_imports(o.m_imports),
      m_autoExports(o.m_autoExports), m_exports(o.m_exports),
      m_zeltypesFilePaths(o.m_zeltypesFilePaths)
{}

// The result is non-null even for a missing file: it then has an empty canonical path, carries
// errors and is marked invalid. A bad non-empty path leaves two errors, one from here and one from
// parse; an empty path leaves just the one from parse.
std::shared_ptr<ZeldirFile> ZeldirFile::fromPathAndCode(const VString &path, const VString &code)
{
    const VString canonicalFilePath = VFileInfo(path).canonicalFilePath();
    auto res =
        std::make_shared<ZeldirFile>(canonicalFilePath, code, VDateTime::currentDateTimeUtc(), 0);
    // The object keeps the empty canonical path and not the one asked for, so this message is
    // where the caller's path survives.
    if (canonicalFilePath.isEmpty() && !path.isEmpty()) {
        res->addErrorLocal(myParsingErrors().error(
            vTranslate("ZeldirFile", "ZeldirFile started from invalid path '%1'").arg(path)));
    }
    res->parse();
    return res;
}

void ZeldirFile::parse()
{
    // Without a path there is no base directory to resolve file names against, so nothing is read
    // from the text.
    if (canonicalFilePath().isEmpty()) {
        addErrorLocal(
            myParsingErrors().error(vTranslate("ZeldirFile", "canonicalFilePath is empty")));
        setIsValid(false);
        return;
    }
    m_zeldir.parse(code());
    setFromZeldir();
}

// Converts the parser's lists into this file's members. The URI and the directory come first
// because the exports are built from them, and the parser's errors come last because they decide
// validity.
void ZeldirFile::setFromZeldir()
{
    m_uri = ZelUri::fromUriString(m_zeldir.typeNamespace());
    if (!m_uri.isValid())
        m_uri = ZelUri::fromDirectoryString(canonicalFilePath());
    const VString uriText = m_uri.toString();
    const VString baseDir = VFileInfo(canonicalFilePath()).absolutePath();
    const VDir dir(baseDir);
    // Stands in for the major version wherever an entry gives none, as in a directory named
    // "Controls.2".
    const int dirMajor = directoryMajorVersion(baseDir);
    const Path exportSource = canonicalPath();

    auto addExport = [&](Export &&e) {
        if (e.version.majorVersion > 0)
            m_majorVersions.insert(e.version.majorVersion);
        // The name is copied out first, since the export that holds it is moved away in the same
        // call that uses it as key.
        const VString name = e.typeName;
        m_exports.insert(name, std::move(e));
    };
    // In "Controls.2" an entry without a version is exported as 2.0, while one that says 1.4 stays
    // 1.4. A missing minor means 0 here, unlike for imports, where it means the latest.
    auto exportVersion = [dirMajor](const VZelDirParser::Version &v) {
        return Version(v.hasMajor() ? v.major : dirMajor, v.hasMinor() ? v.minor : 0);
    };

    for (const VZelDirParser::Component &c : m_zeldir.components()) {
        // File names are relative to the directory. A component whose file is missing is still
        // exported, under its absolute path.
        const VString exportPath = canonicalOrAbsolute(dir.filePath(c.fileName));
        Export e;
        e.exportSourcePath = exportSource;
        e.isInternal = c.internal;
        e.isSingleton = c.singleton;
        e.version = exportVersion(c.version);
        e.typeName = c.typeName;
        e.typePath = Paths::zelFileObjectPath(exportPath);
        e.uri = uriText;
        addExport(std::move(e));
    }
    for (const VZelDirParser::Script &s : m_zeldir.scripts()) {
        const VString exportPath = canonicalOrAbsolute(dir.filePath(s.fileName));
        Export e;
        e.exportSourcePath = exportSource;
        // A script has no type of its own to instantiate: its namespace serves as the type name,
        // and the type path leads to the root component of the JavaScript file.
        e.isSingleton = true;
        e.version = exportVersion(s.version);
        e.typeName = s.nameSpace;
        e.typePath = canonicalPathFor(DomType::JsFile, exportPath).withField(u"rootComponent");
        e.uri = uriText;
        addExport(std::move(e));
    }
    auto importVersion = [](const VZelDirParser::Version &v) {
        return Version(v.hasMajor() ? v.major : Version::Latest,
                       v.hasMinor() ? v.minor : Version::Latest);
    };
    for (const VZelDirParser::Import &i : m_zeldir.imports()) {
        // An auto import follows the version of this module: in "Controls.2" it becomes major 2
        // with the latest minor. The entry goes into both lists, as an import of this file and as
        // one passed on to whoever imports the module.
        const Version v = i.isAuto ? Version(dirMajor, Version::Latest) : importVersion(i.version);
        const Import imp(ZelUri::fromUriString(i.module), v);
        m_imports.append(imp);
        ModuleAutoExport autoExport;
        autoExport.import = imp;
        autoExport.inheritVersion = i.isAuto;
        m_autoExports.append(autoExport);
    }
    // Dependencies count as imports of this module but are not entered in the auto exports.
    for (const VZelDirParser::Import &d : m_zeldir.dependencies()) {
        if (d.isAuto) {
            vCDebug(importingLog) << "ZeldirFile::setFromZelDir: ignoring initial version "
                                     "'auto' in depends command, using latest version instead.";
        }
        m_imports.append(Import(ZelUri::fromUriString(d.module), importVersion(d.version)));
    }
    bool invalidTypeInfo = false;
    for (const VString &t : m_zeldir.typeInfos()) {
        bool exists = false;
        const VString path = canonicalOrAbsolute(dir.filePath(t), &exists);
        // One missing file is enough to start the directory scan below, though its absolute path
        // stays in the list.
        invalidTypeInfo = invalidTypeInfo || !exists;
        m_zeltypesFilePaths.append(zeltypesFilePath(path));
    }
    if (m_zeltypesFilePaths.isEmpty() || invalidTypeInfo) {
        const VStringList found =
            dir.entryList(VStringList{u"*.zeltypes"_s}, VDir::Filters(VDir::Files | VDir::Readable),
                          VDir::Unsorted);
        for (const VString &f : found) {
            // Canonical paths are used here as above, so a file that was listed and is found again
            // compares equal. With a.zeltypes and a missing b.zeltypes listed, and a and c on
            // disk, the result is a, b, c.
            const Path p = zeltypesFilePath(VFileInfo(dir.filePath(f)).canonicalFilePath());
            if (!m_zeltypesFilePaths.contains(p))
                m_zeltypesFilePaths.append(p);
        }
    }
    bool hasErrors = false;
    for (const DiagnosticMessage &d : m_zeldir.errors(uriText)) {
        ErrorMessage m = myParsingErrors().errorMessage(d);
        // Warnings are stored as well but leave the file valid.
        hasErrors = hasErrors || m.level == ErrorLevel::Error || m.level == ErrorLevel::Fatal;
        addErrorLocal(std::move(m));
    }
    setIsValid(!hasErrors);
    m_plugins = m_zeldir.plugins();
}

// Maps type name, dash and version to a file path. Two exports with the same name and version
// share a key, so the one visited later wins.
VMap<VString, VString> ZeldirFile::zelFiles() const
{
    VMap<VString, VString> res;
    for (auto it = m_exports.constBegin(); it != m_exports.constEnd(); ++it) {
        const VString key = it->typeName + u"-"_s + it->version.stringValue();
        // Relies on the shape of the export's type path, whose third component is taken as the
        // file path.
        res.insert(key, it->typePath[2].headName());
    }
    return res;
}

// The class names belong to the whole directory file and not to one plugin, so the plugins of a
// file all show the same list.
VCborMap pluginData(const VZelDirParser::Plugin &plugin, const VStringList &classNames)
{
    VCborArray names;
    for (const VString &n : classNames)
        names.append(VCborValue(n));
    VCborMap res;
    res.insert(VCborValue(u"name"_s), VCborValue(plugin.name));
    res.insert(VCborValue(u"path"_s), VCborValue(plugin.path));
    res.insert(VCborValue(u"classNames"_s), VCborValue(names));
    return res;
}

// A visitor that returns false ends the walk, and that false is handed on to the caller at once.
bool ZeldirFile::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!ExternalOwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    if (!self.dvValueField(visitor, u"uri", m_uri.toString()))
        return false;
    if (!self.dvValueField(visitor, u"designerSupported", m_zeldir.designerSupported()))
        return false;
    if (!self.dvReferences(visitor, PathEls::Field(u"zeltypesFiles"), m_zeltypesFilePaths))
        return false;
    if (!self.dvWrapField(visitor, u"exports", m_exports))
        return false;
    if (!self.dvWrapField(visitor, u"imports", m_imports))
        return false;
    if (!self.dvItemField(visitor, u"plugins", [this, &self]() {
            const VStringList classNames = m_zeldir.classNames();
            return self.subListItem(List::fromVListRef<VZelDirParser::Plugin>(
                self.pathFromOwner().withField(u"plugins"), m_plugins,
                [classNames](const DomItem &list, const PathEls::PathComponent &c,
                             const VZelDirParser::Plugin &p) {
                    return list.subDataItem(c, VCborValue(pluginData(p, classNames)));
                }));
        }))
        return false;
    if (!self.dvItemField(visitor, u"zelFiles", [this, &self]() {
            // The map is computed once and captured by value in both functions below, which may
            // run after this local is gone.
            const VMap<VString, VString> files = zelFiles();
            return self.subMapItem(Map(
                self.pathFromOwner().withField(u"zelFiles"),
                [files](const DomItem &map, const VString &key) {
                    const VString file = files.value(key);
                    // An unknown key yields an empty string from the map and so an empty item.
                    if (file.isEmpty())
                        return DomItem();
                    return map.subReferencesItem(PathEls::Key(key),
                                                 VList<Path>{Paths::zelFileObjectPath(file)});
                },
                [files](const DomItem &) {
                    VSet<VString> keys;
                    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
                        keys.insert(it.key());
                    return keys;
                },
                u"VList<Reference>"_s));
        }))
        return false;
    return self.dvWrapField(visitor, u"autoExports", m_autoExports);
}

std::shared_ptr<OwningItem> ZeldirFile::doCopy(const DomItem &self) const
{
    return makeCopy(self);
}

std::shared_ptr<ZeldirFile> ZeldirFile::makeCopy(const DomItem &) const
{
    return std::make_shared<ZeldirFile>(*this);
}

// Asks the environment for a module index for each major version the exports named, so it has an
// effect only after setFromZeldir. The result is dropped: the call is made for what it does to the
// environment.
void ZeldirFile::ensureInModuleIndex(const DomItem &self, const VString &uri) const
{
    const DomItem envItem = self.environment();
    const std::shared_ptr<DomEnvironment> env = envItem.ownerAs<DomEnvironment>();
    if (!env)
        return;
    for (int major : m_majorVersions) {
        env->moduleIndexWithUri(envItem, uri, major, EnvLookup::ThisAndBases, Changeable::Yes,
                                nullptr);
    }
}

} // namespace Dom
} // namespace VZelJS
