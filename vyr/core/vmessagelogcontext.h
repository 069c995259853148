#pragma once

// Message types, the context of one logged message and the process-wide
// message handler. The loggers and categories are in vlogging.h.

#include "vyr/core/vglobal.h"

class VString;

// The numeric values are part of the interface: other enumerations (error
// levels, linter messages) are defined to equal them.
enum VyrMsgType {
    VtDebugMsg = 0,
    VtWarningMsg = 1,
    VtCriticalMsg = 2,
    VtFatalMsg = 3,
    VtInfoMsg = 4,
};

// Where a message comes from. Every pointer is either null or points to text
// that lives as long as the process (literals, category names).
class VMessageLogContext
{
public:
    constexpr VMessageLogContext() noexcept = default;
    constexpr VMessageLogContext(const char *fileName, int lineNumber, const char *functionName,
                                 const char *categoryName) noexcept
        : line(lineNumber), file(fileName), function(functionName), category(categoryName)
    {}

    int line = 0;
    const char *file = nullptr;
    const char *function = nullptr;
    const char *category = nullptr; // UTF-8 name of the logging category
};

using VtMessageHandler = void (*)(VyrMsgType, const VMessageLogContext &, const VString &);

// Installs `handler` for every thread of the process and returns the handler
// that was installed before (the default handler when none was). Installing
// null restores the default handler. The handler is called synchronously on the
// thread that logs, possibly on several threads at once; no lock is held while
// it runs.
VtMessageHandler vInstallMessageHandler(VtMessageHandler handler);

// The default handler: the text unaltered plus a line feed on standard error.
void vDefaultMessageHandler(VyrMsgType type, const VMessageLogContext &context,
                            const VString &message);

// Hands one finished message to the installed handler. A message logged from
// inside the handler itself goes to the default handler instead, so a handler
// that logs cannot recurse without end. Fatal messages do not end the process
// here: that is vFatal's business.
void vMessageOutput(VyrMsgType type, const VMessageLogContext &context, const VString &message);
