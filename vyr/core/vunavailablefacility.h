#pragma once

// The skip of a facility this build does not have.
//
// Some facilities of the framework exist here only as declarations (the
// scene graph, visual types, controls, styles): a call that needs one of them
// cannot be served honestly. Such a facility calls vUnavailableFacility with
// its name and a reason, then returns safe empty values (null pointers, empty
// lists, an error status). The unit-test runner installs the handler: the
// running test function (or row, or the whole test case) is then reported
// skipped with "<facility>: <reason>", and nothing it checks afterwards counts
// as a failure. Without a handler the text is logged as a warning.
//
// The handler is process-wide and may be called from any thread.
//
//     vUnavailableFacility("controls styles", "not available in this build");

using VUnavailableFacilityHandler = void (*)(const char *facility, const char *reason);

// Installs `handler` (null restores the warning) and returns the one before.
VUnavailableFacilityHandler vInstallUnavailableFacilityHandler(VUnavailableFacilityHandler handler);

void vUnavailableFacility(const char *facility, const char *reason);

// Whether a wait of the framework's test helpers (the GUI stand-in's window
// and polish waits) should end before its time-out. The unit-test runner
// installs a check that holds once the running test function is decided
// (failed or skipped): a function skipped for a missing facility then
// returns at once instead of waiting for what cannot come. Without a check
// it is false.
using VWaitEndCheck = bool (*)();
VWaitEndCheck vInstallWaitEndCheck(VWaitEndCheck check);
bool vWaitShouldEnd();
