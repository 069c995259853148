#pragma once

// The interface identifier of the language server's completion plug-ins.
// A plug-in exports its factory under it (V_PLUGIN_EXPORT) into the plug-in
// subfolder "/zells"; the code model's completion plug-in loader finds the
// plug-ins by it.

#define VZelLSPluginFactory_iid "dev.zel.zells.VZelLSPluginFactory/1.0"
