/*
 * Declares the formatter's keys on top of the shared settings lookup and remembers which bad
 * values have been reported.
 */
#include "zells/settings/vzelformatsettings.h"

#include "vyr/core/vstringliteral.h"

using namespace Vyr::Literals;

VZelFormatSettings::VZelFormatSettings(const VString &toolName) : VZelToolingSettings(toolName)
{
    // These defaults are typed, but a settings file replaces them with texts, so UseTabs may hold
    // a bool or a text.
    addOption(u"UseTabs"_s, VVariant(false));
    addOption(u"IndentWidth"_s, VVariant(4));
    addOption(u"MaxColumnWidth"_s, VVariant(-1));
    addOption(u"NormalizeOrder"_s, VVariant(false));
    addOption(u"NewlineType"_s, VVariant(u"native"_s));
    addOption(u"ObjectsSpacing"_s, VVariant(false));
    addOption(u"FunctionsSpacing"_s, VVariant(false));
    addOption(u"SortImports"_s, VVariant(false));
    addOption(u"SemicolonRule"_s, VVariant(u"always"_s));
}

bool VZelFormatSettings::reportBadValue(const VString &key) const
{
    // The same key in two files makes two entries.
    const VString entry = currentSettingsFile() + u'\n' + key;
    if (m_reported.contains(entry))
        return false;
    m_reported.insert(entry);
    return true;
}
