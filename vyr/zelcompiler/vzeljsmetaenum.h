#pragma once

// An enumeration of a semantic scope: keys in declaration order and, when the
// source gives them, their values.

#include "vyr/core/vlist.h"
#include "vyr/core/vstringlist.h"

class VZelJSMetaEnum
{
public:
    VZelJSMetaEnum() = default;
    explicit VZelJSMetaEnum(const VString &name) : m_name(name) {}

    bool isValid() const { return !m_name.isEmpty(); }

    VString name() const { return m_name; }
    void setName(const VString &name) { m_name = name; }
    VString alias() const { return m_alias; }
    void setAlias(const VString &alias) { m_alias = alias; }
    bool isFlag() const { return m_flag; }
    void setIsFlag(bool flag) { m_flag = flag; }

    VStringList keys() const { return m_keys; }
    VList<int> values() const { return m_values; }
    bool hasKey(const VString &key) const { return m_keys.contains(key); }
    bool hasValues() const { return !m_values.isEmpty(); }
    void addKey(const VString &key) { m_keys.append(key); }
    void addValue(int value) { m_values.append(value); }
    // The value of `key`: its given value, else its position; -1 when absent.
    int value(const VString &key) const
    {
        const vsizetype index = m_keys.indexOf(key);
        if (index < 0)
            return -1;
        return index < m_values.size() ? m_values.at(index) : int(index);
    }

private:
    VString m_name;
    VString m_alias;
    VStringList m_keys;
    VList<int> m_values;
    bool m_flag = false;
};
