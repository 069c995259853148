/*
 * Collects the messages about one document, filters them by category and writes them to standard
 * error. A call to log() looks its category up by name, drops the message if the category is
 * disabled in general or on that line, and otherwise fixes its name and level. From there the
 * message is either buffered, inside a transaction, or printed and kept at once. commit() sends
 * the buffered messages down the same print and keep path, while rollback() discards them.
 * Category and line settings therefore have to be in place before the messages they should affect
 * are logged, and the file path and code before anything is printed.
 */
#include "vyr/zelcompiler/vzeljslogger.h"

#include "vyr/core/vstringlist.h"

#include <cstdio>

namespace {

using VZelJS::LoggerCategory;

LoggerCategory makeCategory(const char *name, const char *settingsName, const char *description,
                            VyrMsgType level, bool disabled = false)
{
    LoggerCategory c;
    c.name = VString(name);
    c.settingsName = VString(settingsName);
    c.description = VString(description);
    c.level = level;
    c.isDisabled = disabled;
    return c;
}

// Critical and fatal messages both read "Error", so the printed text does not tell them apart.
const char *levelText(VyrMsgType type)
{
    switch (type) {
    case VtDebugMsg:
        return "Debug";
    case VtInfoMsg:
        return "Info";
    case VtWarningMsg:
        return "Warning";
    case VtCriticalMsg:
    case VtFatalMsg:
        return "Error";
    }
    return "Error";
}

// The text of line `line` (1-based) of `code`, without its line end; empty
// and false when the code has fewer lines.
bool lineOf(const VString &code, vuint32 line, VString *text)
{
    if (line == 0)
        return false;
    vsizetype start = 0;
    for (vuint32 current = 1; current < line; ++current) {
        const vsizetype end = code.indexOf(u'\n', start);
        if (end < 0)
            return false;
        start = end + 1;
    }
    if (start > code.size())
        return false;
    vsizetype end = code.indexOf(u'\n', start);
    if (end < 0)
        end = code.size();
    // For text with "\r\n" line ends the carriage return is cut too, so that it is neither printed
    // nor counted in the marker's width.
    if (end > start && code.at(end - 1) == u'\r')
        --end;
    *text = code.mid(start, end - start);
    return true;
}

} // namespace

// Each logger works on its own copy of the defaults, so changing a level here does not touch the
// shared list.
VZelJSLogger::VZelJSLogger() : m_categories(defaultCategories()) {}

const VList<LoggerCategory> &VZelJSLogger::defaultCategories()
{
    // Built once, on the first call, and shared from then on. The first text of an entry has to
    // equal the name of its id constant in vzeljsloggingutils.h, since look-ups compare these
    // names; an id without an entry logs as an enabled warning.
    static const VList<LoggerCategory> categories = {
        makeCategory("syntax", "SyntaxError", "Syntax errors", VtWarningMsg),
        makeCategory("import", "ImportFailure", "Failures to import modules and types",
                     VtWarningMsg),
        makeCategory("unqualified", "UnqualifiedAccess", "Unqualified access to names",
                     VtWarningMsg),
        makeCategory("compiler", "CompilerWarnings", "Bindings the compiler cannot compile",
                     VtWarningMsg, true),
        makeCategory("missing-property", "MissingProperty",
                     "Bindings of properties that do not exist", VtWarningMsg),
        makeCategory("signal-handler-parameters", "BadSignalHandlerParameters",
                     "Signal handlers that use parameters they do not declare", VtWarningMsg),
        makeCategory("required", "RequiredProperty", "Required properties left unset",
                     VtWarningMsg),
        makeCategory("unresolved-alias", "UnresolvedAlias", "Aliases whose target cannot be found",
                     VtWarningMsg),
        makeCategory("uncreatable-type", "UncreatableType",
                     "Instances of types that cannot be made", VtWarningMsg),
        makeCategory("top-level-component", "TopLevelComponent",
                     "Documents whose root object is a Component", VtWarningMsg),
        makeCategory("unresolved-type", "UnresolvedType", "Types that cannot be found",
                     VtWarningMsg),
        makeCategory("incompatible-type", "IncompatibleType",
                     "Values of a type the property refuses", VtWarningMsg),
        makeCategory("duplicated-name", "DuplicatedName", "Names declared twice", VtWarningMsg),
        makeCategory("alias-cycle", "AliasCycle", "Aliases that refer to themselves", VtWarningMsg),
        makeCategory("read-only-property", "ReadOnlyProperty", "Bindings of read-only properties",
                     VtWarningMsg),
    };
    return categories;
}

VList<LoggerCategory> VZelJSLogger::categories() const
{
    return m_categories;
}

// Replaces the whole list, including levels and disabled states set earlier. Lines disabled
// through disableCategoryOnLine() are stored apart and stay in force.
void VZelJSLogger::setCategories(const VList<LoggerCategory> &categories)
{
    m_categories = categories;
}

// The result points into m_categories, so it must not be held across a call that replaces or
// extends the list. Null means the category is unknown, which callers treat as an enabled warning.
const LoggerCategory *VZelJSLogger::category(VZelSA::LoggerWarningId id) const
{
    // Category names are ASCII: compared in place, without a string made.
    const VLatin1StringView name(id.nameData());
    for (const LoggerCategory &c : m_categories) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// Finds the category to modify, or appends one under the id's name, so that a setting for an
// unknown category is not lost. The new entry starts enabled at warning level. The reference is
// good only until the list changes again.
LoggerCategory &VZelJSLogger::categoryForChange(VZelSA::LoggerWarningId id)
{
    const VString name = id.name();
    for (LoggerCategory &c : m_categories) {
        if (c.name == name)
            return c;
    }
    LoggerCategory added;
    added.name = name;
    added.settingsName = name;
    m_categories.append(added);
    return m_categories.last();
}

VyrMsgType VZelJSLogger::categoryLevel(VZelSA::LoggerWarningId id) const
{
    const LoggerCategory *c = category(id);
    return c ? c->level : VtWarningMsg;
}

void VZelJSLogger::setCategoryLevel(VZelSA::LoggerWarningId id, VyrMsgType level)
{
    categoryForChange(id).level = level;
}

bool VZelJSLogger::isCategoryDisabled(VZelSA::LoggerWarningId id) const
{
    const LoggerCategory *c = category(id);
    return c && c->isDisabled;
}

void VZelJSLogger::setCategoryDisabled(VZelSA::LoggerWarningId id, bool disabled)
{
    categoryForChange(id).isDisabled = disabled;
}

void VZelJSLogger::disableCategoryOnLine(VZelSA::LoggerWarningId id, vuint32 line)
{
    // The same line may be added more than once without effect, because log() only asks whether
    // the list contains it.
    m_disabledLines[id.name()].append(line);
}

void VZelJSLogger::log(const VString &message, VZelSA::LoggerWarningId id,
                       const VZelJS::SourceLocation &location, bool showContext, bool showFileName,
                       const std::optional<VZelJSFixSuggestion> &suggestion,
                       const VString &overrideFileName, std::optional<vuint32> lineForDisabled)
{
    // One look-up serves the disabled check, the level and the name (the
    // category's own string, shared rather than made again).
    const LoggerCategory *c = category(id);
    if (c && c->isDisabled)
        return;
    const VString name = c ? c->name : id.name();
    // The usual document disables no lines, and this test spares it the hash look-up for each
    // message.
    if (!m_disabledLines.isEmpty()) {
        const auto disabled = m_disabledLines.find(name);
        if (disabled != m_disabledLines.end() &&
            disabled.value().contains(lineForDisabled.value_or(location.startLine))) {
            return;
        }
    }

    VZelJS::LoggerMessage entry;
    entry.message = message;
    entry.id = name;
    // The level is copied into the message now, so a later setCategoryLevel() does not alter
    // messages already logged or pending.
    entry.type = c ? c->level : VtWarningMsg;
    entry.loc = location;
    entry.fixSuggestion = suggestion;
    // Buffered messages do not yet count for messages(), hasWarnings() or hasErrors(). The print
    // options travel with them because commit() has no other source for them.
    if (m_inTransaction) {
        m_pending.append(Pending{std::move(entry), showContext, showFileName, overrideFileName});
        return;
    }
    // Printing comes before keep() because the entry is moved away there.
    if (!m_silent)
        print(entry, showContext, showFileName, overrideFileName);
    keep(std::move(entry));
}

void VZelJSLogger::keep(VZelJS::LoggerMessage message)
{
    // The type is read first, since the message is moved into the list on the next line.
    const VyrMsgType type = message.type;
    m_messages.append(std::move(message));
    // Info and debug messages set neither flag. Nothing in this class resets the flags, so they
    // cover the logger's whole life.
    if (type == VtWarningMsg)
        m_hasWarnings = true;
    else if (type == VtCriticalMsg || type == VtFatalMsg)
        m_hasErrors = true;
}

// Transactions do not nest: a second start changes nothing, and the first commit() or rollback()
// ends the transaction for both.
void VZelJSLogger::startTransaction()
{
    m_inTransaction = true;
}

void VZelJSLogger::commit()
{
    // The buffer is taken over and the transaction closed before the messages are handled, so the
    // logger is already back in its normal state during the loop. Whether they are printed depends
    // on m_silent now, not when they were logged.
    const VList<Pending> pending = std::move(m_pending);
    m_pending.clear();
    m_inTransaction = false;
    for (const Pending &p : pending) {
        keep(p.message);
        if (!m_silent)
            print(p.message, p.showContext, p.showFileName, p.overrideFileName);
    }
}

void VZelJSLogger::rollback()
{
    m_pending.clear();
    m_inTransaction = false;
}

VList<VZelJS::LoggerMessage> VZelJSLogger::messagesOfType(VyrMsgType type) const
{
    VList<VZelJS::LoggerMessage> result;
    for (const VZelJS::LoggerMessage &message : m_messages) {
        if (message.type == type)
            result.append(message);
    }
    return result;
}

VList<VZelJS::LoggerMessage> VZelJSLogger::errors() const
{
    // All critical messages come before all fatal ones, so the result is not in logging order when
    // both kinds occur.
    VList<VZelJS::LoggerMessage> result = messagesOfType(VtCriticalMsg);
    result.append(messagesOfType(VtFatalMsg));
    return result;
}

void VZelJSLogger::print(const VZelJS::LoggerMessage &message, bool showContext, bool showFileName,
                         const VString &overrideFileName) const
{
    VString text = VString(levelText(message.type)) + u": ";
    const VString file = overrideFileName.isEmpty() ? m_filePath : overrideFileName;
    if (showFileName && !file.isEmpty())
        text += file + u':';
    if (message.loc.isValid()) {
        text += VString::number(message.loc.startLine) + u':' +
                VString::number(message.loc.startColumn) + u':';
    }
    if (showFileName || message.loc.isValid())
        text += u' ';
    text += message.message + u" [" + message.id + u"]\n";

    VString line;
    if (showContext && message.loc.isValid() && lineOf(m_code, message.loc.startLine, &line)) {
        text += line + u'\n';
        // Columns are 1-based in the location and 0-based here; a start column of 0 is taken as
        // the first.
        const vsizetype column = message.loc.startColumn > 0 ? message.loc.startColumn - 1 : 0;
        if (column <= line.size()) {
            // The marker is clipped to the line and is at least one character wide. On a line of
            // 10 characters, start column 5 and length 20 give column 4 and width min(20, 6) = 6;
            // a location just past the last character gives width 1.
            const vsizetype width = std::max<vsizetype>(
                1, std::min<vsizetype>(message.loc.length, line.size() - column));
            text += VString(column, u' ') + VString(width, u'^') + u'\n';
        }
    }
    if (message.fixSuggestion) {
        const VZelJSFixSuggestion &fix = *message.fixSuggestion;
        text += u"    Fix: " + fix.description();
        if (!fix.hint().isEmpty())
            text += u" (" + fix.hint() + u')';
        text += u'\n';
    }
    const std::string utf8 = text.toStdString();
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}
