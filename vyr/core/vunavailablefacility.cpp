#include "vyr/core/vunavailablefacility.h"

#include "vyr/core/vlogging.h"

#include <atomic>

namespace {
std::atomic<VUnavailableFacilityHandler> unavailableFacilityHandler{nullptr};
}

VUnavailableFacilityHandler vInstallUnavailableFacilityHandler(VUnavailableFacilityHandler handler)
{
    return unavailableFacilityHandler.exchange(handler);
}

void vUnavailableFacility(const char *facility, const char *reason)
{
    if (const VUnavailableFacilityHandler handler = unavailableFacilityHandler.load()) {
        handler(facility ? facility : "", reason ? reason : "");
        return;
    }
    vWarning("%s: %s", facility ? facility : "", reason ? reason : "");
}
