#pragma once

// The interfaces of completion plug-ins. A plug-in is a module library in the
// plug-in folder "/zells" whose instance implements VZelLSPluginFactory and
// is exported under VZelLSPluginFactory_iid:
//
//   class MyFactory : public VObject, public VZelLSPluginFactory
//   {
//       std::unique_ptr<VZelLSCompletionPlugin> makeCompletionPlugin() override;
//   };
//   V_PLUGIN_EXPORT(MyFactory, VZelLSPluginFactory_iid, R"({"Keys": ["my"]})")
//
// The engine asks the factory once for a completion plug-in, keeps that and
// destroys the factory. The plug-in is called on the request thread, one
// request at a time, through the const operations of the engine; it appends
// its snippets through the sink (makeSnippet builds them).

#include "zells/codemodel/vzellsplugininterface.h"
#include "zells/features/vzellscompletion.h"

#include <memory>

class VZelLSCompletionPlugin
{
public:
    virtual ~VZelLSCompletionPlugin() = default;
    virtual void
    suggestSnippetsForLeftHandSideOfBinding(const VZelJS::Dom::DomItem &itemAtCursor,
                                            VZelLSCompletion::BackInsertIterator result) = 0;
    virtual void
    suggestSnippetsForRightHandSideOfBinding(const VZelJS::Dom::DomItem &itemAtCursor,
                                             VZelLSCompletion::BackInsertIterator result) = 0;
};

class VZelLSPluginFactory
{
public:
    virtual ~VZelLSPluginFactory() = default;
    // Null when the plug-in has nothing to offer.
    virtual std::unique_ptr<VZelLSCompletionPlugin> makeCompletionPlugin() = 0;
};
