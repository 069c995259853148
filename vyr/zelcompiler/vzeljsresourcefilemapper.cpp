/*
 * Loads resource-collection files into one list of entries and translates between resource paths,
 * source files and build copies. Each usable line becomes an entry that add() appends and indexes
 * in three hashes. The hashes hold positions in the list, so entries may be appended but not
 * removed or reordered. Paths are cleaned both when stored and when looked up, because the hashes
 * compare plain strings.
 */
#include "vyr/zelcompiler/vzeljsresourcefilemapper.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vregularfile.h"

namespace {

// The folder relative paths of `resourceFile` are taken from.
VString baseFolderOf(const VString &resourceFile)
{
    const VString absolute = VFileInfo(resourceFile).absoluteFilePath();
    // The last marker counts when such folders are nested: "/b/.vyr/x/.vyr/c.vrc" gives
    // "/b/.vyr/x". Without a marker, "/b/c.vrc" gives "/b".
    const vsizetype marker = absolute.lastIndexOf(u"/.vyr/");
    if (marker >= 0)
        return absolute.left(marker);
    return VFileInfo(absolute).absolutePath();
}

VString absoluteIn(const VString &base, const VString &path)
{
    // Joining an empty path to the base would name the base folder itself, so a missing path stays
    // empty.
    if (path.isEmpty())
        return VString();
    return VDir::cleanPath(VDir::isAbsolutePath(path) ? path : base + u'/' + path);
}

VString cleanResourcePath(const VString &path)
{
    // With the leading slash added, "vyr/zel/M/A.zel" and "/vyr/zel/M/A.zel" become the same key.
    VString cleaned = VDir::cleanPath(path);
    if (!cleaned.startsWith(u'/'))
        cleaned.prepend(u'/');
    return cleaned;
}

} // namespace

VZelJSResourceFileMapper::VZelJSResourceFileMapper(const VStringList &resourceFiles)
{
    // A file that cannot be read is passed over, and its absence from resourceFiles() is the only
    // trace of it here.
    for (const VString &file : resourceFiles)
        addResourceFile(file);
}

bool VZelJSResourceFileMapper::addResourceFile(const VString &resourceFile)
{
    VString text;
    if (!VRegularFile::readText(resourceFile, &text))
        return false;
    m_resourceFiles.append(resourceFile);
    const VString base = baseFolderOf(resourceFile);
    for (VString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The check uses the trimmed line, so an indented "#" starts a comment too.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        const VStringList fields = line.split(u'\t');
        // A blank first or second field counts as missing. Fields after the third are ignored.
        if (fields.size() < 2 || fields.at(0).trimmed().isEmpty() ||
            fields.at(1).trimmed().isEmpty())
            continue;
        Entry entry;
        entry.resourcePath = cleanResourcePath(fields.at(0).trimmed());
        entry.filePath = absoluteIn(base, fields.at(1).trimmed());
        if (fields.size() > 2)
            entry.buildPath = absoluteIn(base, fields.at(2).trimmed());
        add(entry);
    }
    return true;
}

void VZelJSResourceFileMapper::add(const Entry &entry)
{
    // Taken before the append, so it is the position the new entry gets.
    const vsizetype index = m_entries.size();
    m_entries.append(entry);
    // The first entry for a resource path wins, but later ones stay in the list and in m_bySource.
    // After "/a" for file x and "/a" for file y, fileForResource("/a") gives x, while
    // resourcesForFile(y) still lists "/a".
    if (!m_byResource.contains(entry.resourcePath))
        m_byResource.insert(entry.resourcePath, index);
    // One source may appear under several resource paths, so all positions are kept, in the order
    // they were read.
    m_bySource[entry.filePath].append(index);
    if (!entry.buildPath.isEmpty() && !m_byBuildPath.contains(entry.buildPath))
        m_byBuildPath.insert(entry.buildPath, index);
}

bool VZelJSResourceFileMapper::isFile(const VString &resourcePath) const
{
    return m_byResource.contains(cleanResourcePath(resourcePath));
}

VString VZelJSResourceFileMapper::fileForResource(const VString &resourcePath) const
{
    const auto it = m_byResource.find(cleanResourcePath(resourcePath));
    return it == m_byResource.end() ? VString() : m_entries.at(it.value()).filePath;
}

VStringList VZelJSResourceFileMapper::resourcesForFile(const VString &filePath) const
{
    VStringList result;
    // The stored keys are absolute, so `filePath` has to be absolute to match.
    const auto it = m_bySource.find(VDir::cleanPath(filePath));
    if (it == m_bySource.end())
        return result;
    for (vsizetype index : it.value())
        result.append(m_entries.at(index).resourcePath);
    return result;
}

VString VZelJSResourceFileMapper::sourceForBuildPath(const VString &buildPath) const
{
    const auto it = m_byBuildPath.find(VDir::cleanPath(buildPath));
    return it == m_byBuildPath.end() ? VString() : m_entries.at(it.value()).filePath;
}

VString VZelJSResourceFileMapper::buildPathForSource(const VString &sourcePath) const
{
    const auto it = m_bySource.find(VDir::cleanPath(sourcePath));
    if (it == m_bySource.end())
        return VString();
    // The first entry of this source that names a build copy answers; entries without one are
    // passed over.
    for (vsizetype index : it.value()) {
        if (!m_entries.at(index).buildPath.isEmpty())
            return m_entries.at(index).buildPath;
    }
    return VString();
}
