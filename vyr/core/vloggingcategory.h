#pragma once

// Logging categories: a name and one enabled flag per message level.
//
// A category is made once, on first use, by the function that the definition
// macros write (thread-safe initialisation of a function-local static). It is
// never destroyed, so code that runs during the process's exit can still log:
//
//   V_DECLARE_LOGGING_CATEGORY(domLog)                       // in a header
//   V_LOGGING_CATEGORY(domLog, "vyr.zeldom", VtWarningMsg)   // in one .cpp
//   V_STATIC_LOGGING_CATEGORY(localLog, "vyr.local")         // file-local
//
// The optional level is the lowest enabled one, in the order debug, info,
// warning, critical (fatal is always enabled); without it every level is on.
//
// Rules change the defaults. They are read once, before the first category is
// made, from the environment variable VYR_LOGGING_RULES, and can be replaced
// later with setFilterRules(). A rule is "<category pattern>.<level>=true|false";
// rules are separated by ';' or line feeds. The pattern is a category name,
// optionally with '*' at its start, its end or both, or '*' alone. The level is
// debug, info, warning or critical; it may be left out (every level). A final
// ".*" means every level of the category before it and of all categories below
// it ("vyr.*" covers "vyr" and "vyr.zeldom"). Rules are applied in order over
// the category's default, so a later rule wins over an earlier one; the rules
// of setFilterRules() come after those of the environment. Lines that do not
// parse are ignored.

#include "vyr/core/vmessagelogcontext.h"

#include <atomic>

class VString;

class VLoggingCategory
{
public:
    explicit VLoggingCategory(const char *name, VyrMsgType lowestEnabledLevel = VtDebugMsg);
    ~VLoggingCategory();
    VYR_DISABLE_COPY_MOVE(VLoggingCategory)

    const char *categoryName() const noexcept { return m_name; }

    bool isDebugEnabled() const noexcept { return m_debug.load(std::memory_order_relaxed); }
    bool isInfoEnabled() const noexcept { return m_info.load(std::memory_order_relaxed); }
    bool isWarningEnabled() const noexcept { return m_warning.load(std::memory_order_relaxed); }
    bool isCriticalEnabled() const noexcept { return m_critical.load(std::memory_order_relaxed); }
    bool isEnabled(VyrMsgType type) const noexcept;

    // Changes one level until the next setFilterRules() re-applies the rules.
    // Fatal messages cannot be switched off.
    void setEnabled(VyrMsgType type, bool enable) noexcept;

    // Lets a category object be used where a category function is expected.
    const VLoggingCategory &operator()() const noexcept { return *this; }

    // The category of the plain message loggers (vDebug(), vWarning(), ...):
    // "default", every level on.
    static VLoggingCategory *defaultCategory();

    // Replaces the rules set by an earlier call (the environment's rules stay
    // first) and applies the whole list again to every existing category.
    static void setFilterRules(const VString &rules);
    static void setFilterRules(const char *utf8Rules);

private:
    void applyRulesLocked() noexcept;
    friend struct VLoggingRegistry;

    const char *m_name;
    VyrMsgType m_lowestEnabledLevel;
    std::atomic<bool> m_debug{false};
    std::atomic<bool> m_info{false};
    std::atomic<bool> m_warning{false};
    std::atomic<bool> m_critical{false};
};

#define V_DECLARE_LOGGING_CATEGORY(fn) const VLoggingCategory &fn();

#define V_LOGGING_CATEGORY_2_(fn, name)                                                            \
    const VLoggingCategory &fn()                                                                   \
    {                                                                                              \
        static const VLoggingCategory &category = *new VLoggingCategory(name);                     \
        return category;                                                                           \
    }
#define V_LOGGING_CATEGORY_3_(fn, name, level)                                                     \
    const VLoggingCategory &fn()                                                                   \
    {                                                                                              \
        static const VLoggingCategory &category = *new VLoggingCategory(name, level);              \
        return category;                                                                           \
    }
#define V_LOGGING_CATEGORY_PICK_(_1, _2, _3, chosen, ...) chosen

// V_LOGGING_CATEGORY(fn, "name") or V_LOGGING_CATEGORY(fn, "name", lowest level)
#define V_LOGGING_CATEGORY(...)                                                                    \
    V_LOGGING_CATEGORY_PICK_(__VA_ARGS__, V_LOGGING_CATEGORY_3_, V_LOGGING_CATEGORY_2_, )          \
    (__VA_ARGS__)

#define V_STATIC_LOGGING_CATEGORY(...) static V_LOGGING_CATEGORY(__VA_ARGS__)
