#pragma once

// VZelEngineExtensionPlugin: the base of the plug-in class a module of
// native types names in its zeldir ("classname"). Here every such module is
// linked into its program: the plug-in is a static one, known by its class
// name through a VZelStaticPluginRegistration made before main(), and the
// module's types come from its registration function (vzeltyperegistry.h),
// so a plug-in needs no members of its own.
//
//     class MyModulePlugin : public VZelEngineExtensionPlugin { V_OBJECT(...) };
//     static VZelStaticPluginRegistration plugin("MyModulePlugin",
//                                                [] { return new MyModulePlugin; });

#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"

class VZelEngineExtensionPlugin : public VObject
{
    V_OBJECT(VZelEngineExtensionPlugin, VObject)

public:
    using VObject::VObject;
    ~VZelEngineExtensionPlugin() override;

    // The class names of the static plug-ins, in registration order.
    static VStringList staticPluginClassNames();
    // A new instance of the static plug-in `className`, owned by the caller;
    // null when there is none.
    static VZelEngineExtensionPlugin *createStaticPlugin(const VString &className);
};

class VZelStaticPluginRegistration
{
public:
    VZelStaticPluginRegistration(const char *className, VZelEngineExtensionPlugin *(*create)());
};
