/*
 * Keeps one process-wide list that pairs a plug-in's class name with the function that makes an
 * instance. VZelStaticPluginRegistration objects append to it as they are constructed, and the
 * static methods of VZelEngineExtensionPlugin list the names or call the matching function, all
 * under the list's mutex.
 */
#include "vyr/zelengine/vzelengineextensionplugin.h"

#include "vyr/zelengine/vzelparserstatus.h"

#include <mutex>
#include <utility>

VZelParserStatus::~VZelParserStatus() = default;

namespace {

struct StaticPlugins
{
    std::mutex mutex;
    VList<std::pair<VString, VZelEngineExtensionPlugin *(*)()>> entries;
};

// Made on first use: registrations run before main(), in any order.
StaticPlugins &staticPlugins()
{
    static StaticPlugins instance;
    return instance;
}

} // namespace

VZelEngineExtensionPlugin::~VZelEngineExtensionPlugin() = default;

VStringList VZelEngineExtensionPlugin::staticPluginClassNames()
{
    StaticPlugins &plugins = staticPlugins();
    std::lock_guard lock(plugins.mutex);
    VStringList names;
    for (const auto &entry : plugins.entries)
        names.append(entry.first);
    return names;
}

VZelEngineExtensionPlugin *VZelEngineExtensionPlugin::createStaticPlugin(const VString &className)
{
    StaticPlugins &plugins = staticPlugins();
    std::lock_guard lock(plugins.mutex);
    for (const auto &entry : plugins.entries) {
        // The first registration of a name wins. The mutex stays locked while the function runs
        // and is not recursive, so the function must not call back into this list.
        if (entry.first == className)
            return entry.second();
    }
    return nullptr;
}

VZelStaticPluginRegistration::VZelStaticPluginRegistration(const char *className,
                                                           VZelEngineExtensionPlugin *(*create)())
{
    StaticPlugins &plugins = staticPlugins();
    std::lock_guard lock(plugins.mutex);
    plugins.entries.append({VString::fromUtf8(className), create});
}
