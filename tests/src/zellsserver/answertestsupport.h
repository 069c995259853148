#pragma once

// The answer to one request among the frames a server wrote.

#include "../lsp/lspservertestsupport.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vjsonvalue.h"
#include "vyr/core/vstringliteral.h"

namespace ZellsServerTest {

struct Answer
{
    bool found = false;
    VJsonValue result;
    // "error <code> <message>" for an error answer, else empty.
    VByteArray error;
};

inline Answer answerTo(const VByteArrayList &frames, const VByteArray &id)
{
    using namespace Vyr::Literals;
    for (const VByteArray &frame : frames) {
        const VJsonValue message = LspServerTest::json(frame);
        if (LspServerTest::compact(message[u"id"_s]) != id)
            continue;
        Answer answer{true, message[u"result"_s], VByteArray()};
        if (message[u"error"_s].isObject())
            answer.error = "error " + LspServerTest::compact(message[u"error"_s][u"code"_s]) + " " +
                           message[u"error"_s][u"message"_s].toString().toUtf8();
        return answer;
    }
    return Answer();
}

} // namespace ZellsServerTest
