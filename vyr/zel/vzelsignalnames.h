#pragma once

// VZelSignalNames: the name forms that tie signals, handlers and properties
// together in Zel documents.
//
// - A handler of signal "clicked" is "onClicked": "on" and the signal name
//   with its first character in upper case ("_x" gives "on_x").
// - The changed signal of property "width" is "widthChanged", and its handler
//   "onWidthChanged".
//
// The conversions back to a base name give nothing when the text does not
// have the form; the conversions from a base name give nothing for the empty
// text. Pure functions, safe on any thread.
//
//   if (auto signal = VZelSignalNames::handlerNameToSignalName(u"onClicked"_s))
//       lookUpSignal(*signal); // "clicked"

#include "vyr/core/vstring.h"

#include <optional>

class VZelSignalNames
{
public:
    // "onX" and "on_x" where X is an upper-case letter; "on" and "one" are not.
    static bool isHandlerName(VStringView name);
    // A name ending in "Changed" with something before it.
    static bool isChangedSignalName(VStringView name);
    // A handler name ending in "Changed": "onWidthChanged" (also "onChanged"
    // is not one, nothing stands between "on" and "Changed").
    static bool isChangedHandlerName(VStringView name);

    static std::optional<VString> handlerNameToSignalName(VStringView handler);
    static std::optional<VString> changedSignalNameToPropertyName(VStringView signal);
    static std::optional<VString> changedHandlerNameToPropertyName(VStringView handler);
    static std::optional<VString> changedHandlerNameToSignalName(VStringView handler);

    static std::optional<VString> signalNameToHandlerName(VStringView signal);
    static std::optional<VString> propertyNameToChangedSignalName(VStringView property);
    static std::optional<VString> propertyNameToChangedHandlerName(VStringView property);
};
