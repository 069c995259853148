// A test plug-in. Built three times (see CMakeLists.txt): as a greeter plug-in,
// as a plug-in of another interface, and without a descriptor at all.

#include "greeterinterface.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vplugin.h"

class GreeterPlugin : public VObject, public GreeterInterface
{
    V_OBJECT(GreeterPlugin, VObject)
public:
    VString greet(const VString &name) const override { return VString("Hello, ") + name; }
};

#if defined(VYR_TEST_PLUGIN_GREETER)
V_PLUGIN_EXPORT(GreeterPlugin, VYR_TEST_GREETER_IID, R"({"Keys": ["hello", "Hi"], "Version": 2})")
#elif defined(VYR_TEST_PLUGIN_OTHER)
V_PLUGIN_EXPORT(GreeterPlugin, VYR_TEST_OTHER_IID, R"({"Keys": ["other"]})")
#else
// No descriptor: a shared library that is not a plug-in.
extern "C" __attribute__((visibility("default"))) int vyr_test_not_a_plugin()
{
    return 42;
}
#endif
