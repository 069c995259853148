#pragma once

// brisk_test_main: the entry of a declarative test runner, which runs the
// declarative test documents of a folder under the name `name`.
//
// Running them needs a declarative engine with the scene graph and the
// controls, which this build does not have. So it parses the arguments as
// the unit-test runner does (bad options: its usage error and exit 1),
// lists the test documents (every file "tst_*.zel" below `sourceDir`, by
// relative path), reports each one skipped ("declarative test runner not
// available in this build") in the runner's report, and returns 77, the
// exit of a program that skipped. The documents are its test functions: a
// selection on the command line skips only the documents it names, and a
// name that is none of them is the runner's error (listed, exit 1). A missing folder, or one
// without test documents, is a fault of the build: an error on standard error, exit 1. Nothing else
// is read or created.
//
//     int main(int argc, char **argv) { return brisk_test_main(argc, argv, "color_tests", DIR); }

int brisk_test_main(int argc, char **argv, const char *name, const char *sourceDir);
