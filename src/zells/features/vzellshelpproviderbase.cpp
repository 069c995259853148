/*
 * Defines the defaulted destructors of the help provider and plug-in interface.
 */
#include "zells/features/vzellshelpproviderbase.h"

VZelLSHelpProviderBase::~VZelLSHelpProviderBase() = default;

#include "zells/features/helpplugininterface.h"

HelpPluginInterface::~HelpPluginInterface() = default;
