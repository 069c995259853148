#pragma once

// runTests: runs every test function of a test object once per controls
// style. With a style selected (other than the default one) only under that
// style, else under each built-in style in turn; each run is reported as
// "<object>::<style>". The type registrations of the engine are cleared
// before each run. This build has no built-in styles: asking for them raises
// the unavailable-facility skip, so a run without a selected style is
// reported skipped. A command line that runs no test function (help, the
// list of functions, bad arguments, an unknown function) is answered once.
//
// Returns the summed failure counts of the runs, at most 127 (as the runner
// caps its own), so that many failures never read as success.
//
//     int main(int argc, char **argv) { ...; return runTests(&test, argc, argv); }

class VObject;

int runTests(VObject *testObject, int argc, char **argv);
