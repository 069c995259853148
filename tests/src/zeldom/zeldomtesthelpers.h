#pragma once

// Helpers shared by the DOM's unit tests: capturing the diagnostics that reach
// an error handler or the process-wide default handler.

#include "zeldom/vzeldomerrormessage.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

#include <memory>

namespace ZelDomTest {

// Collects every message handed to its handler().
class MessageCollector
{
public:
    VZelJS::Dom::ErrorHandler handler()
    {
        auto messages = m_messages;
        return [messages](const VZelJS::Dom::ErrorMessage &m) { messages->append(m); };
    }
    const VList<VZelJS::Dom::ErrorMessage> &messages() const { return *m_messages; }
    // "<level name>: <text>" per message.
    VStringList summary() const
    {
        VStringList res;
        for (const VZelJS::Dom::ErrorMessage &m : *m_messages) {
            VString line = VZelJS::Dom::dumperToString(
                [&m](const VZelJS::Dom::Sink &s) { VZelJS::Dom::dumpErrorLevel(s, m.level); });
            line += VStringView(u": ");
            line += m.message;
            res.append(line);
        }
        return res;
    }

private:
    std::shared_ptr<VList<VZelJS::Dom::ErrorMessage>> m_messages =
        std::make_shared<VList<VZelJS::Dom::ErrorMessage>>();
};

// Installs a collecting default error handler while it lives; the initial
// default handler is installed again when it ends.
class DefaultHandlerCapture : public MessageCollector
{
public:
    DefaultHandlerCapture() { VZelJS::Dom::setDefaultErrorHandler(handler()); }
    ~DefaultHandlerCapture() { VZelJS::Dom::setDefaultErrorHandler(&VZelJS::Dom::errorToVDebug); }
    DefaultHandlerCapture(const DefaultHandlerCapture &) = delete;
    DefaultHandlerCapture &operator=(const DefaultHandlerCapture &) = delete;
};

} // namespace ZelDomTest
