/*
 * Reads version text into two numbers and prints them back, with negative values standing for the
 * special cases. A version made by fromString() survives a round trip through stringValue().
 */
#include "zeldom/vzeldomversion.h"

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vregularexpression.h"

namespace VZelJS {
namespace Dom {

namespace {

int versionPart(const VString &digits)
{
    // Both "2" and "2." leave the second part empty, so each reads as 2/-1.
    if (digits.isEmpty())
        return Version::Undefined;
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? value : Version::Undefined;
}

} // namespace

Version Version::fromString(VStringView v)
{
    // Tested before the pattern, which matches empty text too and would give -1/-1 instead of the
    // latest version.
    if (v.isEmpty())
        return Version(Latest, Latest);
    static const VRegularExpression pattern(
        VRegularExpression::anchoredPattern(u"([0-9]*)(?:\\.([0-9]*))?"));
    const VRegularExpressionMatch m = pattern.match(v);
    if (!m.hasMatch())
        return Version();
    return Version(versionPart(m.captured(1)), versionPart(m.captured(2)));
}

VString Version::stringValue() const
{
    // Must come first: -2 is negative as well, so the latest version would otherwise print as ".".
    if (isLatest())
        return VString(u"");
    if (minorVersion < 0) {
        if (majorVersion < 0)
            return VString(u".");
        return VString::number(majorVersion);
    }
    if (majorVersion < 0)
        return VString(u".") + VString::number(minorVersion);
    return VString::number(majorVersion) + VString(u".") + VString::number(minorVersion);
}

bool Version::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return self.dvValueField(visitor, u"majorVersion", majorVersion) &&
           self.dvValueField(visitor, u"minorVersion", minorVersion) &&
           self.dvValueField(visitor, u"isLatest", isLatest()) &&
           self.dvValueField(visitor, u"isValid", isValid()) &&
           self.dvValueLazy(visitor, PathEls::Field(u"stringValue"),
                            [this]() { return stringValue(); });
}

} // namespace Dom
} // namespace VZelJS
