// Completion plug-ins that tst_zellscompletionplugins loads (see
// CMakeLists.txt): one source built once per kind. A working plug-in adds one
// snippet named after it to either side of a binding and reports its
// destruction to the loading program.

#include "zells/features/vzellscompletionplugin.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vplugin.h"

#include <memory>

// Defined by the test program, which exports its symbols.
extern "C" void zellsTestPluginDestroyed(const char *name);

namespace {

class NamedPlugin : public VZelLSCompletionPlugin
{
public:
    ~NamedPlugin() override { zellsTestPluginDestroyed(ZELLS_TEST_PLUGIN_NAME); }
    void suggestSnippetsForLeftHandSideOfBinding(const VZelJS::Dom::DomItem &,
                                                 VZelLSCompletion::BackInsertIterator sink) override
    {
        *sink = VZelLSCompletion::makeSnippet(ZELLS_TEST_PLUGIN_NAME " left", "left");
    }
    void
    suggestSnippetsForRightHandSideOfBinding(const VZelJS::Dom::DomItem &,
                                             VZelLSCompletion::BackInsertIterator sink) override
    {
        *sink = VZelLSCompletion::makeSnippet(ZELLS_TEST_PLUGIN_NAME " right", "right");
    }
};

class Factory : public VObject, public VZelLSPluginFactory
{
    V_OBJECT(Factory, VObject)
public:
    std::unique_ptr<VZelLSCompletionPlugin> makeCompletionPlugin() override
    {
#if defined(ZELLS_TEST_NULL_PLUGIN)
        return nullptr;
#else
        return std::make_unique<NamedPlugin>();
#endif
    }
};

// Declares the completion interface without implementing it.
class NotAFactory : public VObject
{
    V_OBJECT(NotAFactory, VObject)
};

} // namespace

#if defined(ZELLS_TEST_NULL_INSTANCE)
extern "C" __attribute__((visibility("default"))) const VPluginDescriptor *vyr_plugin_descriptor()
{
    static const VPluginDescriptor descriptor{VYR_PLUGIN_ABI_VERSION, VZelLSPluginFactory_iid,
                                              R"({"Keys": []})",
                                              []() -> VObject * { return nullptr; }};
    return &descriptor;
}
#elif defined(ZELLS_TEST_OTHER_INTERFACE)
V_PLUGIN_EXPORT(NotAFactory, VZelLSPluginFactory_iid, R"({"Keys": []})")
#elif defined(ZELLS_TEST_OTHER_ABI)
extern "C" __attribute__((visibility("default"))) const VPluginDescriptor *vyr_plugin_descriptor()
{
    static const VPluginDescriptor descriptor{VYR_PLUGIN_ABI_VERSION + 1, VZelLSPluginFactory_iid,
                                              R"({"Keys": []})",
                                              []() -> VObject * { return new Factory; }};
    return &descriptor;
}
#elif defined(ZELLS_TEST_NO_PLUGIN)
// A shared library that is no plug-in at all.
extern "C" __attribute__((visibility("default"))) int zellsTestNotAPlugin()
{
    return 7;
}
#else
V_PLUGIN_EXPORT(Factory, VZelLSPluginFactory_iid, R"({"Keys": []})")
#endif
