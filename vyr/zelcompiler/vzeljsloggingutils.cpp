/*
 * Turns category names into ids and changes category levels from settings and command-line
 * options. An id holds only a pointer to its name, so names that arrive as strings are first
 * stored for the life of the process. Both forms of updateLogLevels() end in the same loop, which
 * passes each value it finds to applyLevel().
 */
#include "vyr/zelcompiler/vzeljsloggingutils.h"

#include "vyr/core/vcommandlineparser.h"
#include "vyr/core/vsettings.h"

#include <cstring>
#include <list>
#include <mutex>
#include <string>

namespace VZelSA {

// Equal pointers settle it quickly; otherwise the texts decide, so an id made from a category's
// name equals the constant with the same name.
bool operator==(const LoggerWarningId &a, const LoggerWarningId &b) noexcept
{
    return a.m_name == b.m_name || std::strcmp(a.m_name, b.m_name) == 0;
}

} // namespace VZelSA

namespace VZelJS {

namespace {

// Ids made from a category name live as long as the process: the texts are
// kept in one list that only grows (a handful of names) and never moves them.
const char *internedName(const VString &name)
{
    static std::mutex mutex;
    static std::list<std::string> names;
    const std::string utf8 = name.toStdString();
    // The lock covers both search and insertion, so two threads cannot add the same name twice.
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string &known : names) {
        if (known == utf8)
            return known.c_str();
    }
    names.push_back(utf8);
    return names.back().c_str();
}

} // namespace

// The id does not point into this category's own string and so may outlive the category.
VZelSA::LoggerWarningId LoggerCategory::id() const
{
    return VZelSA::LoggerWarningId(internedName(name));
}

namespace LoggingUtils {

bool applyLevel(LoggerCategory &category, const VString &value)
{
    const VString level = value.trimmed().toLower();
    if (level == u"disable") {
        // The level is left alone, so the category still remembers it while disabled.
        category.isDisabled = true;
        return true;
    }
    VyrMsgType type;
    if (level == u"info")
        type = VtInfoMsg;
    else if (level == u"warning")
        type = VtWarningMsg;
    else if (level == u"error")
        type = VtCriticalMsg;
    else
        return false;
    category.level = type;
    // Naming a level also enables the category, which is how "warning" switches on one that is
    // disabled by default.
    category.isDisabled = false;
    return true;
}

void updateLogLevels(VList<LoggerCategory> &categories, const SettingsLookup &settings,
                     const VCommandLineParser *parser)
{
    for (LoggerCategory &category : categories) {
        if (parser && parser->isSet(category.settingsName)) {
            // An option with an unknown value does not end the search: the settings are then asked
            // as if the option were absent.
            if (applyLevel(category, parser->value(category.settingsName)))
                continue;
        }
        if (settings) {
            const VVariant value = settings(category.settingsName);
            if (value.isValid())
                applyLevel(category, value.toString());
        }
    }
}

void updateLogLevels(VList<LoggerCategory> &categories, const VSettings &settings,
                     const VCommandLineParser *parser)
{
    updateLogLevels(
        categories,
        [&settings](const VString &key) {
            // An invalid variant marks a missing key, so the category keeps its present level.
            return settings.contains(key) ? settings.value(key) : VVariant();
        },
        parser);
}

} // namespace LoggingUtils
} // namespace VZelJS
