#pragma once

// VFactoryLoader: finds the plug-ins of one interface in a folder below the
// plug-ins root (VLibraryInfo::PluginsPath) and makes their instances.
//
//   VFactoryLoader loader("org.example.Greeter/1.0", "/greeters");
//   for (int i = 0; i < loader.metaDataKeys().size(); ++i)
//       if (VObject *instance = loader.instance(i)) ...   // the caller owns it
//
// - Every "*.so" file of the folder is loaded when the loader is made; files
//   that are not plug-ins (no descriptor, another ABI version, another
//   interface, not a loadable library at all) are skipped. Plug-ins are
//   listed in file-name order.
// - instance(i) makes a new instance on every call, owned by the caller.
// - Loaded libraries stay loaded until the program ends, since instances
//   may outlive the loader.
// - `cs` decides how indexOf() compares keys.

#include "vyr/core/vjsonarray.h"
#include "vyr/core/vjsonobject.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"

#include <memory>

class VFactoryLoader : public VObject
{
    V_OBJECT(VFactoryLoader, VObject)
public:
    explicit VFactoryLoader(const char *interfaceId, const VString &suffix = VString(),
                            Vyr::CaseSensitivity cs = Vyr::CaseSensitive);
    ~VFactoryLoader() override;

    // One entry per plug-in: its "Keys" array.
    VList<VJsonArray> metaDataKeys() const;
    // One entry per plug-in: {"IID": ..., "fileName": ..., "MetaData": {...}}.
    VList<VJsonObject> metaData() const;
    // The first plug-in with `key` among its keys; -1 when none has it.
    int indexOf(const VString &key) const;
    // A new instance of plug-in `index`; null when out of range.
    VObject *instance(int index) const;

    // The folder searched.
    VString folder() const;

private:
    struct Private;
    std::unique_ptr<Private> m_p;
};
