#pragma once

// What the test functions of zells_feature_tests share: the finished flag of
// a request, which the answer handlers own with the function so that a late
// answer writes into live memory, and reading a data document.

#include "vyr/core/vfile.h"
#include "vyr/core/vscopeguard.h"
#include "vyr/core/vstring.h"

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

// The text of a file decoded as UTF-8; nothing when it cannot be read.
inline std::optional<VString> readDocument(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODeviceBase::ReadOnly))
        return std::nullopt;
    return VString::fromUtf8(file.readAll());
}

} // namespace FeatureTest
