#pragma once

// The types a type description exports: a scope and the names and versions
// it is exported under.

#include "vyr/core/vlist.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

#include <cstdint>

namespace VZelJS {

// A version of two 8-bit parts; 255 marks an absent part.
struct TypeVersion
{
    static constexpr std::uint8_t Absent = 255;

    std::uint8_t major = Absent;
    std::uint8_t minor = Absent;

    bool hasMajor() const { return major != Absent; }
    bool hasMinor() const { return minor != Absent; }
    // major * 256 + minor, absent parts counting as 255.
    int encoded() const { return major * 256 + minor; }
    friend bool operator==(const TypeVersion &, const TypeVersion &) = default;
};

struct Export
{
    VString package;
    VString type;
    TypeVersion version;
    friend bool operator==(const Export &, const Export &) = default;
};

struct ExportedScope
{
    VZelJSScopeConstHandle scope;
    VList<Export> exports;
};

} // namespace VZelJS
