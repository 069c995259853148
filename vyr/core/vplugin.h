#pragma once

// The plug-in interface of VFactoryLoader: a plug-in is a shared library that
// exports one C function, vyr_plugin_descriptor(), returning a descriptor
// with the interface identifier it implements, its metadata (a JSON object:
// "Keys", an array of texts, is what VFactoryLoader::metaDataKeys() lists)
// and a factory that makes a new instance on every call.
//
//   // in the plug-in's source:
//   class GreeterPlugin : public VObject, public GreeterInterface { ... };
//   V_PLUGIN_EXPORT(GreeterPlugin, "org.example.Greeter/1.0", R"({"Keys": ["hello"]})")
//
// A plug-in is built as a module library that does not link vyr_core: its
// framework symbols are taken from the program that loads it, so the program
// must export its symbols (CMake: ENABLE_EXPORTS ON) and the plug-in shares
// the program's object model, meta objects and event loop.

class VObject;

// Changes whenever the descriptor's layout changes; a plug-in built for
// another version is skipped.
#define VYR_PLUGIN_ABI_VERSION 1

struct VPluginDescriptor
{
    int abiVersion;          // VYR_PLUGIN_ABI_VERSION
    const char *interfaceId; // the interface the instances implement
    const char *metaData;    // a JSON object (UTF-8)
    VObject *(*create)();    // a new instance, owned by the caller
};

#define VYR_PLUGIN_ENTRY_NAME "vyr_plugin_descriptor"

#define V_PLUGIN_EXPORT(Class, interfaceIdText, metaDataJson)                                      \
    extern "C" __attribute__((visibility("default"))) const VPluginDescriptor *                    \
    vyr_plugin_descriptor()                                                                        \
    {                                                                                              \
        static const VPluginDescriptor descriptor{VYR_PLUGIN_ABI_VERSION, interfaceIdText,         \
                                                  metaDataJson,                                    \
                                                  []() -> VObject * { return new Class; }};        \
        return &descriptor;                                                                        \
    }
