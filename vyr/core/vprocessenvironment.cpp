/*
 * Converts between "name=value" entries and a map from name to value, so a copy of this process's
 * environment can be edited and turned back into a list.
 */
#include "vyr/core/vprocessenvironment.h"

#include "vyr/core/venvironment.h"

VProcessEnvironment VProcessEnvironment::systemEnvironment()
{
    VProcessEnvironment env;
    for (const VByteArray &entry : vEnvironmentEntries()) {
        const vsizetype eq = entry.indexOf('=');
        // Entries with no '=' or an empty name are dropped. The first '=' splits, so "A=b=c" gives
        // the value "b=c"; a repeated name keeps its last value.
        if (eq <= 0)
            continue;
        env.m_vars[VString::fromUtf8(entry.constData(), eq)] =
            VString::fromUtf8(entry.constData() + eq + 1, entry.size() - eq - 1);
    }
    return env;
}

void VProcessEnvironment::insert(const VProcessEnvironment &other)
{
    for (const auto &[name, value] : other.m_vars)
        m_vars[name] = value;
}

VString VProcessEnvironment::value(const VString &name, const VString &defaultValue) const
{
    const auto it = m_vars.find(name);
    // A variable that is set but empty yields its empty value, not the default.
    return it == m_vars.end() ? defaultValue : it->second;
}

VStringList VProcessEnvironment::keys() const
{
    VStringList result;
    result.reserve(vsizetype(m_vars.size()));
    for (const auto &entry : m_vars)
        result.append(entry.first);
    return result;
}

VStringList VProcessEnvironment::toStringList() const
{
    VStringList result;
    result.reserve(vsizetype(m_vars.size()));
    for (const auto &[name, value] : m_vars)
        result.append(name + u'=' + value);
    return result;
}
