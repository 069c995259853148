#include "zeldom/vzeldomversion.h"

#include "vyr/core/vregularexpression.h"

namespace VZelJS {
namespace Dom {

namespace {

int versionPart(const VString &digits)
{
    if (digits.isEmpty())
        return Version::Undefined;
    bool ok = false;
    const int value = digits.toInt(&ok, 10);
    return ok ? value : Version::Undefined;
}

} // namespace

Version Version::fromString(VStringView v)
{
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

} // namespace Dom
} // namespace VZelJS
