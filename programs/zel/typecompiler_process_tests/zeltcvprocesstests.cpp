/*
 * Holds the setters and the attached-object factory of the module's native types. The setters
 * return early on an equal value, so uChanged is emitted only for a real change.
 */
#include "zeltcvprocesstests.h"

void TypeWithVersionedAlias::setReadAndWrite(const VString &value)
{
    if (value == m_readAndWrite)
        return;
    m_readAndWrite = value;
}

NoDefaultConstructorType::NoDefaultConstructorType(int) {}

NormalTypeAttached::NormalTypeAttached(VObject *parent) : VObject(parent) {}

NormalTypeAttached *NormalType::zelAttachedProperties(VObject *object)
{
    // The object attached to becomes the parent and thereby owns the new one.
    return new NormalTypeAttached(object);
}

void TypeWithUnknownPropertyType::setU(const UnknownValueType &u)
{
    if (u == m_u)
        return;
    // Stored before the signal, so a handler that reads u gets the new value.
    m_u = u;
    V_EMIT uChanged();
}

void TypeWithRequiredProperty::setRequiredProperty(const VString &value)
{
    // No binding system exists here, so there is no binding to drop first.
    if (value == m_requiredProperty)
        return;
    m_requiredProperty = value;
}
