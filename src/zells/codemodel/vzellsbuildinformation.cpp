/*
 * Collects source folders and their import paths from build folders' settings files, then answers
 * for a document by the longest source folder that is a prefix of its path. Loading has to come
 * before asking, and the results of several loads add up in m_modules.
 */
#include "zells/codemodel/vzellsbuildinformation.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vsettings.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;

namespace ZelLsp {

namespace {

// The folder without trailing separators ("/" stays "/").
VString withoutTrailingSlash(const VString &folder)
{
    // servesPath expects the '/' right after the folder's length; with "/p/src/" it would find the
    // 'x' of "/p/src/x.zel" there and refuse the file.
    VString f = folder;
    while (f.size() > 1 && f.endsWith(u'/'))
        f.chop(1);
    return f;
}

// Whether `folder` is `filePath` or one of its parent folders.
bool servesPath(const VString &folder, const VString &filePath)
{
    // "/" already ends in the separator, so the general test below would look one character too
    // far.
    if (folder == u"/"_s)
        return filePath.startsWith(u'/');
    // The size test comes first so that at() stays in range. For "/p/src" and "/p/src2/x.zel" the
    // character at 6 is '2', so the folder does not serve the file.
    return filePath.startsWith(folder) &&
           (filePath.size() == folder.size() || filePath.at(folder.size()) == u'/');
}

} // namespace

void VZellsBuildInformation::loadSettingsFrom(const VStringList &buildPaths)
{
    for (const VString &buildPath : buildPaths) {
        // Looked at once, before the file is looked for: a file that appears
        // later is not read.
        if (m_foldersRead.contains(buildPath))
            continue;
        m_foldersRead.insert(buildPath);
        const VString fileName = buildPath + u"/.vyr/.zells.build.ini"_s;
        if (!VFileInfo::exists(fileName))
            continue;
        VSettings settings(fileName, VSettings::IniFormat);
        // The file read last decides, even if it has no "docDir".
        m_documentationFolder = settings.value(u"docDir"_s).toString();
        const VStringList groups = settings.childGroups();
        for (const VString &group : groups) {
            settings.beginGroup(group);
            ModuleSetting module;
            // "<SLASH>p<SLASH>src" becomes "/p/src".
            module.folder = VString(group).replace(u"<SLASH>"_s, u"/"_s);
            module.imports =
                settings.value(u"importPaths"_s).toString().split(u':', Vyr::SkipEmptyParts);
            settings.endGroup();
            m_modules.append(module);
        }
    }
}

VStringList VZellsBuildInformation::importPathsFor(const VString &filePath) const
{
    const ModuleSetting *best = nullptr;
    VString bestFolder;
    for (const ModuleSetting &module : m_modules) {
        if (module.folder.isEmpty())
            continue;
        const VString folder = withoutTrailingSlash(module.folder);
        if (!servesPath(folder, filePath))
            continue;
        // Strictly longer, so equal folders keep the one read first.
        if (!best || folder.size() > bestFolder.size()) {
            best = &module;
            bestFolder = folder;
        }
    }
    if (!best)
        return VStringList();
    VStringList result;
    for (const VString &entry : best->imports) {
        // For "/p/src" the entry "../lib" becomes "/p/lib"; absolute entries pass unchanged.
        result.append(VDir::isRelativePath(entry) ? VDir::cleanPath(bestFolder + u'/' + entry)
                                                  : entry);
    }
    return result;
}

} // namespace ZelLsp
