#pragma once

// Version: the module version of imports, exports and module indexes, a major
// and a minor number. Both -2 means the latest version; -1 in a part marks a
// missing or unreadable number. A version is valid when both parts are 0 or
// more; a default version is -1/-1.

#include "zeldom/vzeldombase.h"

#include "vyr/core/vglobal.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringview.h"

namespace VZelJS {
namespace Dom {

class Version
{
public:
    static constexpr int Undefined = -1;
    static constexpr int Latest = -2;
    static constexpr DomType kindValue = DomType::Version;

    constexpr Version(int majorVersion = Undefined, int minorVersion = Undefined) noexcept
        : majorVersion(majorVersion), minorVersion(minorVersion)
    {}

    // Empty text: the latest version. Otherwise the whole text must read
    // "<digits>[.<digits>]" (each part may be empty); no match gives -1/-1, and
    // a part that is missing or does not fit in 32 bits is -1.
    static Version fromString(VStringView v);

    bool isLatest() const noexcept { return majorVersion == Latest && minorVersion == Latest; }
    bool isValid() const noexcept { return majorVersion >= 0 && minorVersion >= 0; }
    // "" for the latest version, "2" for 2/-1, "." for -1/-1, ".5" for -1/5,
    // "2.15" for 2/15.
    VString stringValue() const;

    // The fields "majorVersion", "minorVersion" (integers), "isLatest",
    // "isValid" (booleans) and "stringValue" (text), in this order, as
    // constants below `self` (the item that shows this version).
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const;

    friend constexpr bool operator==(const Version &a, const Version &b) noexcept = default;

    int majorVersion;
    int minorVersion;
};

} // namespace Dom
} // namespace VZelJS
