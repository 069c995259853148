/*
 * Defines the logging category of the typed JSON code and a mutex-guarded cache that turns
 * compiler type names into readable ones for error reports.
 */
#include "jsonrpc/vtypedjsonglobal.h"

#include "vyr/core/vlogging.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace VTypedJson {

namespace VyrPrivateLogging {
V_LOGGING_CATEGORY(jsonRpcLog, "vyr.jsonrpc", VtDebugMsg)
} // namespace VyrPrivateLogging

const char *typeName(const std::type_info &type)
{
    // Demangled once per type; the texts live as long as the program.
    static std::mutex mutex;
    // Each text sits behind its own pointer, so a rehash of the map leaves the pointers already
    // returned valid.
    static auto *names = new std::unordered_map<std::type_index, std::unique_ptr<std::string>>();
    const std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<std::string> &name = (*names)[std::type_index(type)];
    if (!name) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
        // A failed demangling caches the raw name.
        name = std::make_unique<std::string>(status == 0 && demangled ? demangled : type.name());
        std::free(demangled);
    }
    return name->c_str();
}

} // namespace VTypedJson
