#pragma once

// VProcessEnvironment: the environment variables a child process starts
// with, as a set of names and values. Names are case-sensitive; inserting a
// name that is present replaces its value.

#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <map>

class VProcessEnvironment
{
public:
    VProcessEnvironment() = default;

    // The environment of this process now.
    static VProcessEnvironment systemEnvironment();

    bool isEmpty() const { return m_vars.empty(); }
    void clear() { m_vars.clear(); }
    bool contains(const VString &name) const { return m_vars.count(name) != 0; }
    void insert(const VString &name, const VString &value) { m_vars[name] = value; }
    void insert(const VProcessEnvironment &other);
    void remove(const VString &name) { m_vars.erase(name); }
    // The value; `defaultValue` when the name is not present.
    VString value(const VString &name, const VString &defaultValue = VString()) const;
    VStringList keys() const;
    // "name=value" entries, sorted by name.
    VStringList toStringList() const;

    friend bool operator==(const VProcessEnvironment &a, const VProcessEnvironment &b)
    {
        return a.m_vars == b.m_vars;
    }
    friend bool operator!=(const VProcessEnvironment &a, const VProcessEnvironment &b)
    {
        return !(a == b);
    }

private:
    std::map<VString, VString> m_vars;
};
