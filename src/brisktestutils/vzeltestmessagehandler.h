#pragma once

// VZelTestMessageHandler records every log message of the process while it
// lives, from any thread, instead of printing it; on destruction it puts the
// handler that was installed before it back.
//
//   VZelTestMessageHandler capture;
//   vWarning("x");                  // capture.messages() == {"x"}

#include "vyr/core/vmessagelogcontext.h"
#include "vyr/core/vstringlist.h"

class VZelTestMessageHandler
{
public:
    VZelTestMessageHandler();
    ~VZelTestMessageHandler();
    VZelTestMessageHandler(const VZelTestMessageHandler &) = delete;
    VZelTestMessageHandler &operator=(const VZelTestMessageHandler &) = delete;

    static void messageHandler(VyrMsgType type, const VMessageLogContext &context,
                               const VString &message);

    // A copy of the records so far, oldest first.
    VStringList messages() const;
    void clear();
    // When set, each later record is "<category>: <message>".
    void setIncludeCategories(bool include);

private:
    VStringList m_messages;
    VtMessageHandler m_previousHandler = nullptr;
    bool m_includeCategories = false;
};
