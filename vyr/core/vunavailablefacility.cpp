/*
 * Keeps two process-wide hooks in atomics, so one thread may install a hook while another calls
 * it: one receives notices of missing facilities, the other lets waits end early.
 */
#include "vyr/core/vunavailablefacility.h"

#include "vyr/core/vlogging.h"

#include <atomic>

namespace {
std::atomic<VUnavailableFacilityHandler> unavailableFacilityHandler{nullptr};
std::atomic<VWaitEndCheck> waitEndCheck{nullptr};
} // namespace

VUnavailableFacilityHandler vInstallUnavailableFacilityHandler(VUnavailableFacilityHandler handler)
{
    return unavailableFacilityHandler.exchange(handler);
}

void vUnavailableFacility(const char *facility, const char *reason)
{
    // Loaded once, so an exchange to null cannot slip in between the test and the call.
    if (const VUnavailableFacilityHandler handler = unavailableFacilityHandler.load()) {
        handler(facility ? facility : "", reason ? reason : "");
        return;
    }
    vWarning("%s: %s", facility ? facility : "", reason ? reason : "");
}

VWaitEndCheck vInstallWaitEndCheck(VWaitEndCheck check)
{
    return waitEndCheck.exchange(check);
}

bool vWaitShouldEnd()
{
    const VWaitEndCheck check = waitEndCheck.load();
    return check && check();
}
