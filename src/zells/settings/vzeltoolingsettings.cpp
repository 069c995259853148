/*
 * Finds the settings file that serves a path and overlays its keys on the declared defaults.
 * search() and read() both end in readFile(), which parses a file at its first use and makes its
 * values current; useDefaults() is the way back when no file serves. One cache spares later folder
 * walks, the other later parsing. Options belong before the first search, because addOption()
 * overwrites the current value.
 */
#include "zells/settings/vzeltoolingsettings.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vfileinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vsettings.h"
#include "vyr/core/vstandardpaths.h"
#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;

namespace {

bool isFile(const VString &path)
{
    return !path.isEmpty() && VFileInfo(path).isFile();
}

} // namespace

VZelToolingSettings::VZelToolingSettings(const VString &toolName) : m_toolName(toolName) {}

void VZelToolingSettings::addOption(const VString &name, const VVariant &defaultValue)
{
    if (!defaultValue.isValid())
        return;
    // Stored in both tables: value() works before any search, and later switches of file start
    // again from m_defaults.
    m_defaults.insert(name, defaultValue);
    m_values.insert(name, defaultValue);
}

bool VZelToolingSettings::search(const VString &path)
{
    // A path that is not an existing folder starts the walk in the folder that would contain it.
    const VFileInfo start(path);
    // An empty path gives the working folder.
    VDir dir(start.isDir() ? start.absoluteFilePath() : start.absolutePath());
    const VString fileName = u"."_s + m_toolName + u".ini"_s;

    VStringList visited;
    while (dir.isReadable()) {
        const VString folder = dir.absolutePath();
        const auto cached = m_folderCache.constFind(folder);
        if (cached != m_folderCache.constEnd()) {
            const VString file = cached.value();
            if (isFile(file))
                return readFile(file);
            // Here the remembered file is gone, or the folder was remembered without one. Dropping
            // the parsed keys while keeping the folder entry lets a file that comes back be found
            // and parsed afresh.
            m_fileValues.remove(file);
            useDefaults();
            return false;
        }
        visited.append(folder);
        const VString candidate = dir.absoluteFilePath(fileName);
        if (isFile(candidate)) {
            // For /a/b/doc with the file in /a, both /a/b and /a now lead to it.
            remember(visited, candidate);
            return readFile(candidate);
        }
        if (!dir.cdUp())
            break;
    }

    VString found = VStandardPaths::locate(VStandardPaths::GenericConfigLocation, fileName);
    if (found.isEmpty())
        found =
            VStandardPaths::locate(VStandardPaths::GenericConfigLocation, m_toolName + u".ini"_s);
    if (isFile(found)) {
        found = VFileInfo(found).absoluteFilePath();
        remember(visited, found);
        return readFile(found);
    }
    // The empty text records that nothing serves these folders; isFile() rejects it, so the next
    // search there goes straight to the defaults.
    remember(visited, VString());
    useDefaults();
    return false;
}

bool VZelToolingSettings::read(const VString &settingsFilePath)
{
    if (!isFile(settingsFilePath))
        return false;
    return readFile(VFileInfo(settingsFilePath).absoluteFilePath());
}

bool VZelToolingSettings::readFile(const VString &absolutePath)
{
    // m_values already holds this file's overlay. An option added since then keeps its default
    // here, even if the file has that key.
    if (absolutePath == m_currentSettingsFile)
        return true;
    auto read = m_fileValues.find(absolutePath);
    if (read == m_fileValues.end()) {
        // Whatever the reader could make of a damaged file is taken as it is.
        const VSettings file(absolutePath, VSettings::IniFormat);
        VHash<VString, VVariant> keys;
        for (const VString &key : file.allKeys())
            keys.insert(key, VVariant(file.value(key).toString()));
        read = m_fileValues.insert(absolutePath, keys);
    }
    // Starting from the defaults keeps the previous file's keys out: after a file with
    // IndentWidth=2, one without that key gives 4 again.
    m_values = m_defaults;
    // Keys nobody declared are taken over too.
    for (auto it = read->constBegin(); it != read->constEnd(); ++it)
        m_values.insert(it.key(), it.value());
    m_currentSettingsFile = absolutePath;
    return true;
}

void VZelToolingSettings::useDefaults()
{
    m_values = m_defaults;
    m_currentSettingsFile.clear();
}

void VZelToolingSettings::remember(const VStringList &folders, const VString &settingsFile)
{
    for (const VString &folder : folders)
        m_folderCache.insert(folder, settingsFile);
}

VVariant VZelToolingSettings::value(const VString &name) const
{
    return m_values.value(name);
}

bool VZelToolingSettings::isSet(const VString &name) const
{
    const auto it = m_values.constFind(name);
    if (it == m_values.constEnd())
        return false;
    const VVariant &stored = it.value();
    if (!stored.canConvert<VString>())
        return true;
    return !stored.toString().isEmpty();
}

VStringList VZelToolingSettings::valueAsStringList(const VString &name) const
{
    return value(name).toString().split(u':');
}

VStringList VZelToolingSettings::valueAsAbsolutePathList(const VString &name,
                                                         const VString &baseFilePath) const
{
    VStringList paths = valueAsStringList(name);
    resolveRelativeImportPaths(baseFilePath, paths);
    return paths;
}

void VZelToolingSettings::resolveRelativeImportPaths(const VString &filePath, VStringList &paths)
{
    // With /p/.zells.ini as the file, the entry ../lib becomes /lib and sub/x becomes /p/sub/x.
    const VString baseFolder = VFileInfo(filePath).absolutePath();
    for (VString &path : paths) {
        if (VDir::isRelativePath(path))
            path = VDir::cleanPath(baseFolder + u'/' + path);
    }
}

bool VZelToolingSettings::writeDefaults() const
{
    const VString target = VDir::cleanPath(VDir::currentPath() + u"/."_s + m_toolName + u".ini"_s);
    VSettings file(target, VSettings::IniFormat);
    // Writes the current values, so after a successful search the file's own keys go out instead
    // of the bare defaults.
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        const VVariant &stored = it.value();
        file.setValue(it.key(), stored.isNull() ? VVariant(u""_s) : stored);
    }
    // Syncing first makes a failed write show in status().
    file.sync();
    if (file.status() != VSettings::NoError) {
        vWarning() << "Failed to write default settings to" << target
                   << "Error:" << vEnumKey(file.status());
        return false;
    }
    vInfo() << "Wrote default settings to" << target;
    return true;
}
