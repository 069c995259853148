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
//
// A value of the current settings file that cannot be used is reported once
// for each file and key the object serves (reportBadValue says when), not
// once for each document formatted with it.

#include "zells/settings/vzeltoolingsettings.h"

#include "vyr/core/vset.h"

class VZelFormatSettings : public VZelToolingSettings
{
public:
    explicit VZelFormatSettings(const VString &toolName);

    // Whether a bad value of `key` in the current settings file is still to
    // be reported: true the first time it is asked for a file and key.
    bool reportBadValue(const VString &key) const;

private:
    mutable VSet<VString> m_reported; // settings file and key, a line feed between
};
