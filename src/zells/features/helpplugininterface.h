#pragma once

// The interface of the hover's help plug-ins. A plug-in exports its factory
// under HelpPluginInterface_iid (V_PLUGIN_EXPORT) into the plug-in subfolder
// "/help"; the help manager takes the first plug-in whose instance has this
// interface and keeps the instance while it lives.

#define HelpPluginInterface_iid "dev.zel.zells.HelpPluginInterface/1.0"

class VObject;
class VString;
class VZelLSHelpProviderBase;

class HelpPluginInterface
{
public:
    virtual ~HelpPluginInterface();
    // A new provider, owned by the caller (null when none can be made).
    // `collectionFile` is a path in a folder private to the caller where the
    // provider may keep a collection of its own; it is removed with the
    // caller.
    virtual VZelLSHelpProviderBase *createHelpProvider(const VString &collectionFile,
                                                       VObject *parent) = 0;
};
