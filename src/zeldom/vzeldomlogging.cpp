/*
 * Holds the single definition of each logging category its header declares, so any source can
 * include that header.
 */
#include "zeldom/vzeldomlogging.h"

namespace VZelJS {
namespace Dom {

V_LOGGING_CATEGORY(domLog, "vyr.zeldom", VtWarningMsg)
V_LOGGING_CATEGORY(refLog, "vyr.zeldom.ref", VtWarningMsg)
V_LOGGING_CATEGORY(writeOutLog, "vyr.zeldom.writeOut", VtWarningMsg)
V_LOGGING_CATEGORY(importingLog, "vyr.vzeljsdom.importing", VtWarningMsg)

} // namespace Dom
} // namespace VZelJS
