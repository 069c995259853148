#pragma once

// Categories of the compiler's messages and their settings.
//
// A category has an id (its name, "unqualified", "import", ...), the name of
// its key in a settings file, a description, the level its messages are
// logged at, and whether it is disabled. The levels of a set of categories can
// be changed by a settings file and by command-line options: the key (or the
// option) named after the category's settings name takes one of the values
// "disable", "info", "warning" and "error"; a command-line option beats the
// file. Other values leave the category as it was.

#include "vyr/core/vlist.h"
#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vvariant.h"

#include <functional>

class VCommandLineParser;
class VSettings;

namespace VZelSA {

// The id of a category, carrying its name.
class LoggerWarningId
{
public:
    constexpr explicit LoggerWarningId(const char *name) noexcept : m_name(name) {}
    VString name() const { return VString(m_name); }
    const char *nameData() const noexcept { return m_name; }

    friend bool operator==(const LoggerWarningId &a, const LoggerWarningId &b) noexcept;

private:
    const char *m_name;
};

} // namespace VZelSA

inline constexpr VZelSA::LoggerWarningId zelSyntax("syntax");
inline constexpr VZelSA::LoggerWarningId zelImport("import");
inline constexpr VZelSA::LoggerWarningId zelUnqualified("unqualified");
inline constexpr VZelSA::LoggerWarningId zelCompiler("compiler");
inline constexpr VZelSA::LoggerWarningId zelMissingProperty("missing-property");
inline constexpr VZelSA::LoggerWarningId zelSignalParameters("signal-handler-parameters");
inline constexpr VZelSA::LoggerWarningId zelRequired("required");
inline constexpr VZelSA::LoggerWarningId zelUnresolvedAlias("unresolved-alias");
inline constexpr VZelSA::LoggerWarningId zelUncreatableType("uncreatable-type");
inline constexpr VZelSA::LoggerWarningId zelTopLevelComponent("top-level-component");
inline constexpr VZelSA::LoggerWarningId zelUnresolvedType("unresolved-type");
inline constexpr VZelSA::LoggerWarningId zelIncompatibleType("incompatible-type");
inline constexpr VZelSA::LoggerWarningId zelDuplicatedName("duplicated-name");
inline constexpr VZelSA::LoggerWarningId zelAliasCycle("alias-cycle");
inline constexpr VZelSA::LoggerWarningId zelReadOnlyProperty("read-only-property");

namespace VZelJS {

struct LoggerCategory
{
    VString name;
    VString settingsName;
    VString description;
    VyrMsgType level = VtWarningMsg;
    bool isDisabled = false;

    VZelSA::LoggerWarningId id() const;
};

namespace LoggingUtils {

// The value of a settings key, or an invalid value when the key is not set.
using SettingsLookup = std::function<VVariant(const VString &key)>;

void updateLogLevels(VList<LoggerCategory> &categories, const SettingsLookup &settings,
                     const VCommandLineParser *parser);
void updateLogLevels(VList<LoggerCategory> &categories, const VSettings &settings,
                     const VCommandLineParser *parser);

// Applies one value ("disable", "info", "warning", "error") to a category;
// false for any other value, which leaves it unchanged.
bool applyLevel(LoggerCategory &category, const VString &value);

} // namespace LoggingUtils
} // namespace VZelJS
