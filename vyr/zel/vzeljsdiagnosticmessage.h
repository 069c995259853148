#pragma once

// A message of the lexer or parser (or of a user of the syntax tree) with the
// location it refers to.

#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vstring.h"
#include "vyr/zel/vzeljssourcelocation.h"

namespace VZelJS {

// The parser emits warnings and critical messages (errors) only, never fatal
// ones, in source order.
class DiagnosticMessage
{
public:
    DiagnosticMessage() = default;
    DiagnosticMessage(VyrMsgType type, const SourceLocation &loc, const VString &message)
        : message(message), type(type), loc(loc)
    {}

    bool isError() const noexcept { return type == VtCriticalMsg; }
    bool isWarning() const noexcept { return type == VtWarningMsg; }

    VString message;
    VyrMsgType type = VtCriticalMsg;
    SourceLocation loc;
};

} // namespace VZelJS
