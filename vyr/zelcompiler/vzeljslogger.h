#pragma once

// VZelJSLogger: collects the compiler's messages about one document.
//
// A message is logged under a category: the category decides its level
// (debug, info, warning, critical) and may be disabled, in which case the
// message is dropped. Messages are kept in logging order. Inside a
// transaction they are buffered: commit() appends them, rollback() drops them.
// A logger that is not silent also writes each message it keeps to standard
// error, once:
//
//   <Level>: <file>:<line>:<column>: <text> [<category>]
//
// followed, when context is asked for and the code holds the line, by the line
// and a marker under the location, and by the fix suggestion's description.

#include "vyr/core/vhash.h"
#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsfixsuggestion.h"
#include "vyr/zelcompiler/vzeljsloggingutils.h"

#include <optional>

namespace VZelJS {

// One logged message.
struct LoggerMessage
{
    VString message;
    VString id;
    VyrMsgType type = VtWarningMsg;
    SourceLocation loc;
    std::optional<VZelJSFixSuggestion> fixSuggestion;
};

} // namespace VZelJS

class VZelJSLogger
{
public:
    VZelJSLogger();

    static const VList<VZelJS::LoggerCategory> &defaultCategories();

    VString filePath() const { return m_filePath; }
    void setFilePath(const VString &path) { m_filePath = path; }
    VString code() const { return m_code; }
    void setCode(const VString &code) { m_code = code; }
    bool isSilent() const { return m_silent; }
    void setSilent(bool silent) { m_silent = silent; }

    // Categories: the defaults until changed.
    VList<VZelJS::LoggerCategory> categories() const;
    void setCategories(const VList<VZelJS::LoggerCategory> &categories);
    VyrMsgType categoryLevel(VZelSA::LoggerWarningId id) const;
    void setCategoryLevel(VZelSA::LoggerWarningId id, VyrMsgType level);
    bool isCategoryDisabled(VZelSA::LoggerWarningId id) const;
    void setCategoryDisabled(VZelSA::LoggerWarningId id, bool disabled);

    // Logs `message` under `id` at `location` unless the category is
    // disabled. `showContext` prints the source line, `showFileName` the file
    // name (or `overrideFileName` when not empty). `lineForDisabled`, when
    // given, is the line whose disabled categories apply instead of the
    // location's line.
    void log(const VString &message, VZelSA::LoggerWarningId id,
             const VZelJS::SourceLocation &location, bool showContext = true,
             bool showFileName = true,
             const std::optional<VZelJSFixSuggestion> &suggestion = std::nullopt,
             const VString &overrideFileName = VString(),
             std::optional<vuint32> lineForDisabled = std::nullopt);

    // Disables `id` for messages on one line (a "disable" comment).
    void disableCategoryOnLine(VZelSA::LoggerWarningId id, vuint32 line);

    void startTransaction();
    void commit();
    void rollback();
    bool isInTransaction() const { return m_inTransaction; }

    // Committed messages, in logging order.
    const VList<VZelJS::LoggerMessage> &messages() const { return m_messages; }
    VList<VZelJS::LoggerMessage> warnings() const { return messagesOfType(VtWarningMsg); }
    VList<VZelJS::LoggerMessage> infos() const { return messagesOfType(VtInfoMsg); }
    VList<VZelJS::LoggerMessage> errors() const;
    bool hasWarnings() const { return m_hasWarnings; }
    bool hasErrors() const { return m_hasErrors; }

private:
    const VZelJS::LoggerCategory *category(VZelSA::LoggerWarningId id) const;
    VZelJS::LoggerCategory &categoryForChange(VZelSA::LoggerWarningId id);
    VList<VZelJS::LoggerMessage> messagesOfType(VyrMsgType type) const;
    void keep(VZelJS::LoggerMessage message);
    void print(const VZelJS::LoggerMessage &message, bool showContext, bool showFileName,
               const VString &overrideFileName) const;

    struct Pending
    {
        VZelJS::LoggerMessage message;
        bool showContext;
        bool showFileName;
        VString overrideFileName;
    };

    VString m_filePath;
    VString m_code;
    VList<VZelJS::LoggerCategory> m_categories;
    VHash<VString, VList<vuint32>> m_disabledLines;
    VList<VZelJS::LoggerMessage> m_messages;
    VList<Pending> m_pending;
    bool m_silent = false;
    bool m_inTransaction = false;
    bool m_hasWarnings = false;
    bool m_hasErrors = false;
};
