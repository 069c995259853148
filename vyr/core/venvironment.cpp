/*
 * Reads and changes the process environment through the C library, holding one shared mutex around
 * each access. vgetenv(), vputenv() and vunsetenv() check the name and take the lock; the VString
 * versions convert and call them, so they must not lock the non-recursive mutex themselves.
 */
#include "vyr/core/venvironment.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char **environ;

namespace {

std::mutex &environmentMutex()
{
    // Created on first use, so it is ready even for callers running during static initialisation.
    static std::mutex m;
    return m;
}

bool validName(const char *name)
{
    return name && *name && !std::strchr(name, '=');
}

} // namespace

VByteArray vgetenv(const char *name)
{
    if (!validName(name))
        return VByteArray();
    std::lock_guard lock(environmentMutex());
    // The result is built under the lock because a later setenv or unsetenv can invalidate this
    // pointer.
    const char *value = std::getenv(name);
    return value ? VByteArray(value) : VByteArray();
}

VString vEnvironmentVariable(const char *name, const VString &defaultValue)
{
    const VByteArray value = vgetenv(name);
    return value.isNull() ? defaultValue : VString::fromUtf8(value);
}

VString vEnvironmentVariable(const char *name)
{
    return vEnvironmentVariable(name, VString());
}

bool vEnvironmentVariableIsSet(const char *name)
{
    return !vgetenv(name).isNull();
}

bool vEnvironmentVariableIsEmpty(const char *name)
{
    return vgetenv(name).isEmpty();
}

bool vputenv(const char *name, const VByteArray &value)
{
    if (!validName(name))
        return false;
    std::lock_guard lock(environmentMutex());
    // A null value sets the variable to empty text instead of removing it.
    return ::setenv(name, value.isNull() ? "" : value.constData(), 1) == 0;
}

bool vunsetenv(const char *name)
{
    if (!validName(name))
        return false;
    std::lock_guard lock(environmentMutex());
    return ::unsetenv(name) == 0;
}

bool vSetEnv(const char *name, const VString &value)
{
    return vputenv(name, value.toUtf8());
}

bool vUnsetEnv(const char *name)
{
    return vunsetenv(name);
}

VList<VByteArray> vEnvironmentEntries()
{
    VList<VByteArray> entries;
    std::lock_guard lock(environmentMutex());
    // environ itself can be null, for example after clearenv().
    for (char **entry = environ; entry && *entry; ++entry)
        entries.append(VByteArray(*entry));
    return entries;
}
