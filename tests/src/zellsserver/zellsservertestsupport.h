#pragma once

// A language server over an in-memory pipe: raw frames in, the bodies of the
// frames it wrote out, and the parses of the code model awaited.

#include "zells/root/vzellanguageserver.h"

#include "lsp/vlanguageserver.h"

#include "../lsp/lspservertestsupport.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vthreadpool.h"
#include "vyr/test/vtest.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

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

// A byte sink that keeps everything written to it; the update task writes
// (its diagnostics) while the test thread reads.
struct LockedWire
{
    std::function<void(const VByteArray &)> sink()
    {
        return [this](const VByteArray &bytes) {
            std::lock_guard<std::mutex> lock(mutex);
            stream += bytes;
        };
    }
    VByteArrayList take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return LspServerTest::bodies(std::exchange(stream, VByteArray()));
    }
    bool contains(const VByteArray &text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stream.contains(text);
    }

private:
    std::mutex mutex;
    VByteArray stream;
};

// What is wrong with the labels of a completion answer: an expected label
// missing or a forbidden one offered; empty when neither.
inline VString labelsFailure(const VStringList &labels, const VStringList &expected,
                             const VStringList &notExpected)
{
    using namespace Vyr::Literals;
    for (const VString &label : expected) {
        if (!labels.contains(label))
            return u"no "_s + label + u" in " + labels.join(u", ");
    }
    for (const VString &label : notExpected) {
        if (labels.contains(label))
            return u"unexpected "_s + label;
    }
    return VString();
}

struct ServerRig
{
    LockedWire written;
    ZelLsp::VZelLanguageServer root{written.sink(), nullptr};

    // The frames written once the requests it released were processed.
    VByteArrayList feed(const VByteArray &body)
    {
        root.server()->receiveData(LspServerTest::frame(body), true);
        root.waitForRequests(10000);
        return written.take();
    }
    VByteArrayList initialize(const VByteArray &params = "{}")
    {
        VByteArrayList answers = feed(request("1", "initialize", params));
        feed(notification("initialized", "{}"));
        return answers;
    }
    // Waits until the update task and the lints it queued are idle and its
    // signals are delivered.
    bool settle()
    {
        bool done = VThreadPool::globalInstance()->waitForDone(10000);
        done = root.lint()->waitForLints(10000) && done;
        VCoreApplication::processEvents();
        return root.waitForRequests(10000) && done;
    }
};

} // namespace ZellsServerTest
