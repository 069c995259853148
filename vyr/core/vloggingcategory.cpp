/*
 * Decides which message levels each logging category lets through. Rule text from the environment
 * or the program is parsed into Rule objects held by a registry, which also lists the living
 * categories. A category registers itself when constructed and works out its four flags from its
 * lowest level and then the rules; setting new program rules repeats this for every registered
 * category. The registry's mutex guards the list and the program rules, while the flags are
 * atomic, so level tests take no lock.
 */
#include "vyr/core/vloggingcategory.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One bit for each level that can be switched. Fatal has none, because it can't be turned off.
enum LevelBit : unsigned {
    DebugBit = 1,
    InfoBit = 2,
    WarningBit = 4,
    CriticalBit = 8,
    AllLevels = DebugBit | InfoBit | WarningBit | CriticalBit,
};

// One parsed rule: which names it matches, and which level bits it sets or clears.
struct Rule
{
    enum Match { Exact, Prefix, Suffix, Contains, Everything };
    Match match = Exact;
    std::string text; // the pattern without its '*'
    unsigned levels = AllLevels;
    bool enabled = true;

    // Comparison is case-sensitive. A Prefix rule with the text "net." matches "net.http" but
    // neither "net" nor "network".
    bool matches(std::string_view name) const
    {
        switch (match) {
        case Exact:
            return name == text;
        case Prefix:
            return name.starts_with(text);
        case Suffix:
            return name.ends_with(text);
        case Contains:
            return name.find(text) != std::string_view::npos;
        case Everything:
            return true;
        }
        return false;
    }
};

std::string_view trimmed(std::string_view s)
{
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds only A to Z, so the result doesn't depend on the locale.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Fills `rule` from a category pattern; false when '*' stands inside the name.
bool setPattern(Rule &rule, std::string_view pattern)
{
    if (pattern == "*") {
        rule.match = Rule::Everything;
        return true;
    }
    // The size test also protects front() and back() from an empty pattern, which a key such as
    // ".debug" produces.
    const bool leading = pattern.size() > 1 && pattern.front() == '*';
    const bool trailing = pattern.size() > 1 && pattern.back() == '*';
    if (leading)
        pattern.remove_prefix(1);
    if (trailing)
        pattern.remove_suffix(1);
    // Stars at the ends are gone by now, so "a*b" is refused while "*net*" has become Contains
    // with the text "net".
    if (pattern.find('*') != std::string_view::npos)
        return false;
    rule.text = std::string(pattern);
    rule.match = leading && trailing ? Rule::Contains
                 : leading           ? Rule::Suffix
                 : trailing          ? Rule::Prefix
                                     : Rule::Exact;
    return true;
}

// Reads one "pattern=true" or "pattern=false" entry and appends one or two rules. A line without
// '=', with another value or with an empty key is skipped without a message.
void parseLine(std::string_view line, std::vector<Rule> &out)
{
    line = trimmed(line);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return;
    const std::string_view key = trimmed(line.substr(0, eq));
    const std::string_view value = trimmed(line.substr(eq + 1));
    bool enabled;
    if (equalsIgnoringAsciiCase(value, "true"))
        enabled = true;
    else if (equalsIgnoringAsciiCase(value, "false"))
        enabled = false;
    else
        return;
    if (key.empty())
        return;

    std::string_view pattern = key;
    unsigned levels = AllLevels;
    bool withChildren = false;
    // Only the part after the last dot can name a level: "net.http.debug" gives the pattern
    // "net.http" with DebugBit. In "net.http" the last part is no level, so the whole key stays
    // the pattern and all four levels are meant.
    const auto dot = key.rfind('.');
    if (dot != std::string_view::npos) {
        const std::string_view level = key.substr(dot + 1);
        static constexpr std::pair<std::string_view, unsigned> names[] = {
            {"debug", DebugBit},
            {"info", InfoBit},
            {"warning", WarningBit},
            {"critical", CriticalBit}};
        for (const auto &[name, bit] : names) {
            if (level == name) {
                pattern = key.substr(0, dot);
                levels = bit;
            }
        }
        if (level == "*" && dot > 0) {
            // "x.*": every level of "x", and (below) every category under "x.".
            pattern = key.substr(0, dot);
            withChildren = true;
        }
    }
    Rule rule;
    rule.levels = levels;
    rule.enabled = enabled;
    if (!setPattern(rule, pattern))
        return;
    out.push_back(rule);
    if (withChildren) {
        Rule children;
        children.levels = levels;
        children.enabled = enabled;
        // The full key still ends in '*', so "net.*" becomes the prefix "net." here, next to the
        // exact rule for "net" added above.
        if (setPattern(children, key))
            out.push_back(children);
    }
}

// Splits at ';' or a line break and keeps the order of the entries, which matters because later
// rules override earlier ones.
std::vector<Rule> parseRules(std::string_view text)
{
    std::vector<Rule> rules;
    while (!text.empty()) {
        const auto end = text.find_first_of(";\n");
        parseLine(text.substr(0, end), rules);
        // The last entry has no separator after it; going on would make end + 1 wrap to 0 and
        // repeat it forever.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return rules;
}

// Gives the bits for a level and all more severe ones. VtFatalMsg gives 0, which turns off the
// four levels that can be switched.
unsigned bitsFromLowestLevel(VyrMsgType level)
{
    switch (level) {
    case VtDebugMsg:
        return AllLevels;
    case VtInfoMsg:
        return InfoBit | WarningBit | CriticalBit;
    case VtWarningMsg:
        return WarningBit | CriticalBit;
    case VtCriticalMsg:
        return CriticalBit;
    case VtFatalMsg:
        return 0;
    }
    return AllLevels;
}

} // namespace

// Every living category and the rules, under one lock. Made on first use and
// never destroyed, so categories destroyed at exit still find it.
struct VLoggingRegistry
{
    std::mutex mutex;
    std::vector<VLoggingCategory *> categories;
    // Filled in the constructor and not changed afterwards.
    std::vector<Rule> environmentRules;
    std::vector<Rule> programRules;

    VLoggingRegistry()
    {
        // Read once, when the registry is made; later changes of the variable have no effect.
        if (const char *text = std::getenv("VYR_LOGGING_RULES"))
            environmentRules = parseRules(text);
    }

    static VLoggingRegistry &instance()
    {
        static VLoggingRegistry *registry = new VLoggingRegistry;
        return *registry;
    }

    void setProgramRules(std::string_view text)
    {
        // Parsing is done before locking, so the mutex is held only for the swap and the update.
        std::vector<Rule> rules = parseRules(text);
        std::lock_guard lock(mutex);
        // Replaces the earlier program rules as a whole; nothing is merged.
        programRules = std::move(rules);
        for (VLoggingCategory *category : categories)
            category->applyRulesLocked();
    }
};

VLoggingCategory::VLoggingCategory(const char *name, VyrMsgType lowestEnabledLevel)
    : m_name(name ? name : "default"), m_lowestEnabledLevel(lowestEnabledLevel)
{
    VLoggingRegistry &registry = VLoggingRegistry::instance();
    // Registering and applying the rules happen under one lock. New program rules therefore arrive
    // either before, and are used here, or after, and reach this category through the list.
    std::lock_guard lock(registry.mutex);
    registry.categories.push_back(this);
    applyRulesLocked();
}

VLoggingCategory::~VLoggingCategory()
{
    VLoggingRegistry &registry = VLoggingRegistry::instance();
    // Leaving the list under the lock keeps setProgramRules() from calling a category that is
    // already gone.
    std::lock_guard lock(registry.mutex);
    std::erase(registry.categories, this);
}

// The caller must hold the registry's mutex; it isn't recursive, so it can't be locked again here.
void VLoggingCategory::applyRulesLocked() noexcept
{
    const VLoggingRegistry &registry = VLoggingRegistry::instance();
    unsigned bits = bitsFromLowestLevel(m_lowestEnabledLevel);
    const std::string_view name(m_name);
    // Environment rules come first and program rules second, so the last match wins and the
    // program has the final say. A category starting at VtInfoMsg has 2 + 4 + 8 = 14;
    // "*.info=false" leaves 12, and a later "*.debug=true" makes it 13.
    for (const auto *rules : {&registry.environmentRules, &registry.programRules}) {
        for (const Rule &rule : *rules) {
            if (rule.matches(name))
                bits = rule.enabled ? (bits | rule.levels) : (bits & ~rule.levels);
        }
    }
    // The flags are stored one by one, so a thread logging meanwhile may see some old and some new
    // ones. Relaxed order is enough because no other data is published through them.
    m_debug.store(bits & DebugBit, std::memory_order_relaxed);
    m_info.store(bits & InfoBit, std::memory_order_relaxed);
    m_warning.store(bits & WarningBit, std::memory_order_relaxed);
    m_critical.store(bits & CriticalBit, std::memory_order_relaxed);
}

bool VLoggingCategory::isEnabled(VyrMsgType type) const noexcept
{
    switch (type) {
    case VtDebugMsg:
        return isDebugEnabled();
    case VtInfoMsg:
        return isInfoEnabled();
    case VtWarningMsg:
        return isWarningEnabled();
    case VtCriticalMsg:
        return isCriticalEnabled();
    case VtFatalMsg:
        return true;
    }
    return false;
}

// Changes one flag directly, without touching the rules. The choice lasts until the next
// setFilterRules(), which computes all flags afresh. A request for VtFatalMsg is ignored.
void VLoggingCategory::setEnabled(VyrMsgType type, bool enable) noexcept
{
    switch (type) {
    case VtDebugMsg:
        m_debug.store(enable, std::memory_order_relaxed);
        break;
    case VtInfoMsg:
        m_info.store(enable, std::memory_order_relaxed);
        break;
    case VtWarningMsg:
        m_warning.store(enable, std::memory_order_relaxed);
        break;
    case VtCriticalMsg:
        m_critical.store(enable, std::memory_order_relaxed);
        break;
    case VtFatalMsg:
        break;
    }
}

VLoggingCategory *VLoggingCategory::defaultCategory()
{
    // Never destroyed: messages logged while the process exits still need it.
    static VLoggingCategory *category = new VLoggingCategory("default", VtDebugMsg);
    return category;
}

void VLoggingCategory::setFilterRules(const VString &rules)
{
    // The bytes need to live only during the call, since each rule stores its own copy of the
    // pattern.
    const VByteArray utf8 = rules.toUtf8();
    VLoggingRegistry::instance().setProgramRules(std::string_view(utf8.constData(), utf8.size()));
}

void VLoggingCategory::setFilterRules(const char *utf8Rules)
{
    // A null pointer is replaced because a string_view can't be built from it.
    VLoggingRegistry::instance().setProgramRules(utf8Rules ? utf8Rules : "");
}
