#pragma once

// What the test functions of zells_feature_tests share: the finished flag of
// a request, which the answer handlers own with the function so that a late
// answer writes into live memory, and reading a data document.

#include "lsp/vlanguageserverbase.h"
#include "lsp/vlspbasic.h"

#include "vyr/core/vfile.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"

#include <memory>
#include <optional>

namespace FeatureTest {

using SharedFlag = std::shared_ptr<bool>;

inline SharedFlag newFlag()
{
    return std::make_shared<bool>(false);
}

// Made first in an answer handler: the flag is set however the handler ends.
inline auto finishedGuard(const SharedFlag &flag)
{
    return vScopeGuard([flag] { *flag = true; });
}

// The error handler of a request: the error is logged, the run fails with
// `message` and the flag is set.
inline auto failingErrorHandler(const SharedFlag &didFinish, const char *message)
{
    return [didFinish, message](const VLspSpecification::ResponseError &err) {
        const auto guard = finishedGuard(didFinish);
        VLspSpecification::ProtocolBase::defaultResponseErrorHandler(err);
        VVERIFY2(false, message);
    };
}

// The text of a file decoded as UTF-8; nothing when it cannot be read.
inline std::optional<VString> readDocument(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODeviceBase::ReadOnly))
        return std::nullopt;
    return VString::fromUtf8(file.readAll());
}

} // namespace FeatureTest
