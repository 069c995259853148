#pragma once

// A language server over an in-memory pipe: raw frames in, the bodies of the
// frames it wrote out, and the parses of the code model awaited.

#include "zells/root/vzellanguageserver.h"

#include "lsp/vlanguageserver.h"

#include "../lsp/lspservertestsupport.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/test/vtest.h"

#include <memory>

namespace ZellsServerTest {

inline VByteArray request(const VByteArray &id, const VByteArray &method,
                          const VByteArray &params = "{}")
{
    return "{\"id\":" + id + ",\"jsonrpc\":\"2.0\",\"method\":\"" + method +
           "\",\"params\":" + params + "}";
}

inline VByteArray notification(const VByteArray &method, const VByteArray &params)
{
    return "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":" + params + "}";
}

inline VByteArray didOpen(const VByteArray &uri, int version, const VByteArray &text)
{
    return notification("textDocument/didOpen",
                        "{\"textDocument\":{\"uri\":\"" + uri +
                            "\",\"languageId\":\"zel\",\"version\":" + VByteArray::number(version) +
                            ",\"text\":\"" + text + "\"}}");
}

struct ServerRig
{
    LspServerTest::Wire written;
    ZelLsp::VZelLanguageServer root{written.sink(), nullptr};

    VByteArrayList feed(const VByteArray &body)
    {
        root.server()->receiveData(LspServerTest::frame(body), true);
        return written.take();
    }
    VByteArrayList initialize(const VByteArray &params = "{}")
    {
        VByteArrayList answers = feed(request("1", "initialize", params));
        feed(notification("initialized", "{}"));
        return answers;
    }
    // Waits until the update task is idle and its signals are delivered.
    bool settle()
    {
        const bool done = VThreadPool::globalInstance()->waitForDone(10000);
        VCoreApplication::processEvents();
        return done;
    }
};

} // namespace ZellsServerTest
