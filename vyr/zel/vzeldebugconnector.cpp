#include "vyr/zel/vzeldebugconnector.h"

#include "vyr/core/vstringliteral.h"

// The highest version the debug connection announces.
int VZelDebugConnector::s_dataStreamVersion = 23;

const VString VZelDebugTranslationService::s_key = VStringLiteral(u"DebugTranslation");
