#pragma once

// Private: the message handler the runner installs from vInit to vCleanup.

#include "vyr/core/vmessagelogcontext.h"

namespace VTest::Internal {

void messageHandler(VyrMsgType type, const VMessageLogContext &context, const VString &message);

} // namespace VTest::Internal
