/*
 * Converts between signal, handler and property names by adding or cutting a fixed prefix and
 * suffix and changing the case of the first character. Each conversion back to a base name first
 * runs the matching form test, so the cuts that follow stay within the text.
 */
#include "vyr/zel/vzelsignalnames.h"

using namespace Vyr::Literals;

namespace {

constexpr VStringView handlerPrefix = u"on";
constexpr VStringView changedSuffix = u"Changed";

// The name with its first character in upper (or lower) case.
VString withFirst(VStringView name, bool upper)
{
    VString result = name.toString();
    // Empty text has no first character to replace and is returned as it is.
    if (!result.isEmpty())
        result[0] = upper ? result.at(0).toUpper() : result.at(0).toLower();
    return result;
}

} // namespace

bool VZelSignalNames::isHandlerName(VStringView name)
{
    // The strict size test guarantees that a character follows the prefix, which the read below
    // needs.
    if (name.size() <= handlerPrefix.size() || name.left(handlerPrefix.size()) != handlerPrefix)
        return false;
    const VChar first = name.at(handlerPrefix.size());
    return first.isUpper() || first == u'_';
}

bool VZelSignalNames::isChangedSignalName(VStringView name)
{
    return name.size() > changedSuffix.size() && name.right(changedSuffix.size()) == changedSuffix;
}

bool VZelSignalNames::isChangedHandlerName(VStringView name)
{
    // The size test is what rejects "onChanged": its 9 characters equal 2 + 7, yet it passes both
    // other tests because "C" is upper case.
    return name.size() > handlerPrefix.size() + changedSuffix.size() && isHandlerName(name) &&
           isChangedSignalName(name);
}

std::optional<VString> VZelSignalNames::handlerNameToSignalName(VStringView handler)
{
    if (!isHandlerName(handler))
        return std::nullopt;
    // Only the first character is lowered, so "onURL" gives "uRL". The original case is lost:
    // "Clicked" and "clicked" share the handler "onClicked", which converts back to "clicked".
    return withFirst(handler.sliced(handlerPrefix.size()), false);
}

std::optional<VString> VZelSignalNames::changedSignalNameToPropertyName(VStringView signal)
{
    if (!isChangedSignalName(signal))
        return std::nullopt;
    return signal.chopped(changedSuffix.size()).toString();
}

std::optional<VString> VZelSignalNames::changedHandlerNameToPropertyName(VStringView handler)
{
    if (!isChangedHandlerName(handler))
        return std::nullopt;
    // "onWidthChanged" is cut to "WidthChanged", then to "Width", and lowered to "width".
    return withFirst(handler.sliced(handlerPrefix.size()).chopped(changedSuffix.size()), false);
}

std::optional<VString> VZelSignalNames::changedHandlerNameToSignalName(VStringView handler)
{
    if (!isChangedHandlerName(handler))
        return std::nullopt;
    return withFirst(handler.sliced(handlerPrefix.size()), false);
}

std::optional<VString> VZelSignalNames::signalNameToHandlerName(VStringView signal)
{
    if (signal.isEmpty())
        return std::nullopt;
    return handlerPrefix.toString() + withFirst(signal, true);
}

std::optional<VString> VZelSignalNames::propertyNameToChangedSignalName(VStringView property)
{
    if (property.isEmpty())
        return std::nullopt;
    return property.toString() + changedSuffix.toString();
}

std::optional<VString> VZelSignalNames::propertyNameToChangedHandlerName(VStringView property)
{
    if (property.isEmpty())
        return std::nullopt;
    return handlerPrefix.toString() + withFirst(property, true) + changedSuffix.toString();
}
