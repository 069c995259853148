#pragma once

// Environment variables of the process. Names and values pass through UTF-8.
// Changes are seen by child processes started afterwards. Every function
// here takes one process-wide lock, so they may be called from any thread
// (the C library's getenv/setenv alone may not).

#include "vyr/core/vbytearray.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"

// The value; `defaultValue` when the variable is not set. A variable set to
// the empty text gives the empty text.
VString vEnvironmentVariable(const char *name, const VString &defaultValue);
// The value; a null string when the variable is not set.
VString vEnvironmentVariable(const char *name);
// Whether the variable is set, even to the empty text.
bool vEnvironmentVariableIsSet(const char *name);
// Whether the variable is unset or empty.
bool vEnvironmentVariableIsEmpty(const char *name);
// The raw bytes; null when not set.
VByteArray vgetenv(const char *name);
// Sets (or replaces) the variable; false for a name that is empty or
// holds '='.
bool vputenv(const char *name, const VByteArray &value);
bool vunsetenv(const char *name);
// The same as vputenv/vunsetenv, by the other names in use.
bool vSetEnv(const char *name, const VString &value);
bool vUnsetEnv(const char *name);
// Every "name=value" entry of the process environment, copied under the
// lock (for child processes and VProcessEnvironment).
VList<VByteArray> vEnvironmentEntries();
