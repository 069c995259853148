/*
 * Registers a factory that creates QualifiedNamesTestsPlugin under the plug-in's own name.
 */
#include "qualifiednamestests.h"

static VZelStaticPluginRegistration
    qualifiednamestests_plugin("QualifiedNamesTestsPlugin", []() -> VZelEngineExtensionPlugin * {
        return new QualifiedNamesTestsPlugin;
    });
