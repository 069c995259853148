#pragma once

// VZelFormatSettings: the tooling settings of the formatter, with the nine
// format keys of ".zelformat.ini" declared with their defaults:
//
//   UseTabs=false  IndentWidth=4  MaxColumnWidth=-1  NormalizeOrder=false
//   NewlineType=native  ObjectsSpacing=false  FunctionsSpacing=false
//   SortImports=false  SemicolonRule=always
//
// The defaults equal those of VZelFormatOptions, so applying an object that
// read no file resets the options the command line did not set.

#include "zells/settings/vzeltoolingsettings.h"

class VZelFormatSettings : public VZelToolingSettings
{
public:
    explicit VZelFormatSettings(const VString &toolName);
};
