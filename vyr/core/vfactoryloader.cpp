/*
 * Scans one folder below the plug-ins root, loads each shared library in it and keeps those whose
 * entry function returns a matching descriptor. All of this happens in the constructor; the other
 * methods only read the resulting list. A plug-in's position in that list is its index, shared by
 * metaDataKeys(), metaData(), indexOf() and instance().
 */
#include "vyr/core/vfactoryloader.h"

#include "vyr/core/vdir.h"
#include "vyr/core/vjsondocument.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vlibraryinfo.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vplugin.h"
#include "vyr/core/vstringlist.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct Plugin
{
    VString fileName;
    // Points to data handed out by the library, so it is usable only while that library stays
    // loaded.
    const VPluginDescriptor *descriptor;
    VJsonObject metaData; // the plug-in's own object
    VJsonArray keys;
};

// The "*.so" files of a folder, sorted by name.
std::vector<std::string> libraryFiles(const std::string &folder)
{
    std::vector<std::string> files;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return files;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The name needs something before the suffix: "greet.so" passes, while ".so" alone and
        // "greet.so.1" do not.
        if (name.size() <= 3 || name.compare(name.size() - 3, 3, ".so") != 0)
            continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        // stat() follows symbolic links, so a link to a regular file counts and a folder named
        // "x.so" does not.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.push_back(path);
    }
    ::closedir(dir);
    // readdir() promises no order; sorting keeps plug-in indexes the same from run to run for the
    // same files.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

struct VFactoryLoader::Private
{
    VString folder;
    Vyr::CaseSensitivity cs = Vyr::CaseSensitive;
    std::vector<Plugin> plugins;
};

VFactoryLoader::VFactoryLoader(const char *interfaceId, const VString &suffix,
                               Vyr::CaseSensitivity cs)
    : m_p(std::make_unique<Private>())
{
    m_p->cs = cs;
    const VString root = VLibraryInfo::path(VLibraryInfo::PluginsPath);
    // Without a plug-ins root the list and folder() stay empty, and instance() returns null for
    // every index.
    if (root.isEmpty())
        return;
    m_p->folder = VDir::cleanPath(root + u'/' + suffix);
    // A std::string must not be built from a null pointer, hence the test.
    const std::string wanted = interfaceId ? interfaceId : "";

    for (const std::string &path : libraryFiles(m_p->folder.toStdString())) {
        // Loaded libraries stay loaded (instances may outlive the loader);
        // a library that turns out not to be a plug-in of this interface is
        // closed again at once.
        void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            vDebug("VFactoryLoader: skipping %s: %s", path.c_str(), ::dlerror());
            continue;
        }
        using Entry = const VPluginDescriptor *(*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, VYR_PLUGIN_ENTRY_NAME));
        const VPluginDescriptor *descriptor = entry ? entry() : nullptr;
        // The ABI version is compared before the remaining fields are read, since another version
        // may lay them out differently. The null test on interfaceId must likewise precede the
        // comparison.
        if (!descriptor || descriptor->abiVersion != VYR_PLUGIN_ABI_VERSION ||
            !descriptor->interfaceId || wanted != descriptor->interfaceId || !descriptor->create) {
            ::dlclose(handle);
            continue;
        }
        Plugin plugin{VString::fromUtf8(path.c_str()), descriptor, VJsonObject(), VJsonArray()};
        if (descriptor->metaData && *descriptor->metaData) {
            VJsonParseError error;
            const VJsonDocument doc = VJsonDocument::fromJson(
                descriptor->metaData, vsizetype(std::strlen(descriptor->metaData)), &error);
            // Bad metadata does not drop the plug-in: it keeps its index with no keys, so
            // indexOf() cannot find it but instance() still can.
            if (doc.isObject()) {
                plugin.metaData = doc.object();
                plugin.keys = plugin.metaData.value("Keys").toArray();
            } else {
                vWarning("VFactoryLoader: the metadata of %s is not a JSON object", path.c_str());
            }
        }
        m_p->plugins.push_back(std::move(plugin));
    }
}

VFactoryLoader::~VFactoryLoader() = default;

VList<VJsonArray> VFactoryLoader::metaDataKeys() const
{
    VList<VJsonArray> result;
    for (const Plugin &plugin : m_p->plugins)
        result.append(plugin.keys);
    return result;
}

VList<VJsonObject> VFactoryLoader::metaData() const
{
    VList<VJsonObject> result;
    for (const Plugin &plugin : m_p->plugins) {
        VJsonObject entry;
        entry.insert(VString("IID"), VJsonValue(VString::fromUtf8(plugin.descriptor->interfaceId)));
        entry.insert(VString("fileName"), VJsonValue(plugin.fileName));
        entry.insert(VString("MetaData"), VJsonValue(plugin.metaData));
        result.append(entry);
    }
    return result;
}

// Searches in list order, so when two plug-ins share a key the one with the earlier file name
// wins.
int VFactoryLoader::indexOf(const VString &key) const
{
    for (size_t i = 0; i < m_p->plugins.size(); ++i) {
        for (const VJsonValue &k : m_p->plugins[i].keys)
            if (k.toString().compare(key, m_p->cs) == 0)
                return int(i);
    }
    return -1;
}

VObject *VFactoryLoader::instance(int index) const
{
    if (index < 0 || size_t(index) >= m_p->plugins.size())
        return nullptr;
    return m_p->plugins[size_t(index)].descriptor->create();
}

VString VFactoryLoader::folder() const
{
    return m_p->folder;
}
