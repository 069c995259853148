/*
 * Supplies the few out-of-line bodies behind the test module's types and registers its plugin
 * under a string name during static initialization.
 */
#include "vzeljsscopetests.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/gui/vfont.h"

using namespace Vyr::StringLiterals;

VString Extension2::str() const
{
    return u"42"_s;
}

AttachedType *ExtensionNamespace::zelAttachedProperties(VObject *object)
{
    return new AttachedType(object);
}

void TypeWithProperties::setA(double value)
{
    // Cleared before the comparison, so writing the current value also ends a binding; with m_a at
    // 2, setA(2) still leaves the notification count alone.
    m_hasBinding = false;
    if (value == m_a)
        return;
    m_a = value;
    ++m_notifications;
}

VFont TestApplication::createDummyFont() const
{
    VFont font;
    font.setPixelSize(42);
    return font;
}

static VZelStaticPluginRegistration vzeljsscopetests_plugin("VZelJSScopeTestsPlugin",
                                                            []() -> VZelEngineExtensionPlugin * {
                                                                return new VZelJSScopeTestsPlugin;
                                                            });
