/*
 * Represents a directory by the component files in it. The constructor passes each file name to
 * addZelFilePath(), which files accepted names under their component name, once as a path and once
 * as an export. iterateDirectSubpaths() then shows the exports, and the paths as a map of
 * references to file objects.
 */
#include "zeldom/vzeldomexternalitems.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldompaths.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vregularexpression.h"

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// The whole file name: a component name, then ".zel", ".zelannotation" or ".ui.zel".
const VRegularExpression &zelFileNameRe()
{
    // "Button.ui.zel" gives the name "Button"; "my-item.zel" and "a.b.zel" do not match, since the
    // name allows neither a hyphen nor a dot.
    static const VRegularExpression re(
        VStringView(u"\\A(?<compName>[a-zA-Z0-9_]+)\\.(?:zel|zelannotation|ui\\.zel)\\z")
            .toString());
    return re;
}

VString canonicalFileIn(const VString &dirPath, const VString &fileName)
{
    return VFileInfo(VDir(dirPath).filePath(fileName)).canonicalFilePath();
}

} // namespace

ZelDirectory::ZelDirectory(const VString &filePath, const VStringList &dirList,
                           const VDateTime &lastDataUpdateAt, int derivedFrom)
    : ExternalOwningItem(filePath, lastDataUpdateAt, canonicalPathFor(kindValue, filePath),
                         derivedFrom, dirList.join(VChar(u'\n')))
{
    // Names that are refused here are still part of the joined text given to the base class.
    for (const VString &f : dirList)
        addZelFilePath(f);
}

bool ZelDirectory::addZelFilePath(const VString &relativePath)
{
    const VRegularExpressionMatch m = zelFileNameRe().match(relativePath);
    if (!m.hasMatch())
        return false;
    const VString name = m.captured(u"compName");
    // One component name can hold several files, such as Button.zel and Button.ui.zel, so only an
    // equal file name counts as a duplicate, and it leaves both maps unchanged.
    for (auto it = m_zelFiles.constFind(name); it != m_zelFiles.constEnd() && it.key() == name;
         ++it) {
        if (*it == relativePath)
            return false;
    }
    m_zelFiles.insert(name, relativePath);
    Export e;
    e.exportSourcePath = canonicalPath();
    e.typeName = name;
    e.typePath = Paths::zelFileObjectPath(canonicalFileIn(canonicalFilePath(), relativePath));
    e.uri = u"file://"_s + canonicalFilePath();
    m_exports.insert(name, e);
    return true;
}

bool ZelDirectory::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!ExternalOwningItem::iterateDirectSubpaths(self, visitor))
        return false;
    if (!self.dvWrapField(visitor, u"exports", m_exports))
        return false;
    return self.dvItemField(visitor, u"zelFiles", [this, &self]() {
        const VString dirPath = canonicalFilePath();
        // The callbacks below keep this pointer into the directory, not a copy, so they must not
        // run after the directory is gone.
        const VMultiMap<VString, VString> *files = &m_zelFiles;
        return self.subMapItem(Map(
            self.pathFromOwner().withField(u"zelFiles"),
            [files, dirPath](const DomItem &map, const VString &key) {
                VList<Path> refs;
                // Entries with equal keys are adjacent, so the walk stops at the first other key;
                // an unknown key gives an empty list.
                for (auto it = files->constFind(key); it != files->constEnd() && it.key() == key;
                     ++it) {
                    refs.append(
                        canonicalPathFor(ZelFile::kindValue, canonicalFileIn(dirPath, *it)));
                }
                return map.subReferencesItem(PathEls::Key(key), refs);
            },
            [files](const DomItem &) {
                // The set reduces a component with two files to one key, whose lookup returns both
                // references.
                VSet<VString> keys;
                for (auto it = files->constBegin(); it != files->constEnd(); ++it)
                    keys.insert(it.key());
                return keys;
            },
            u"List<Reference>"_s));
    });
}

std::shared_ptr<OwningItem> ZelDirectory::doCopy(const DomItem &) const
{
    return std::make_shared<ZelDirectory>(*this);
}

} // namespace Dom
} // namespace VZelJS
