/*
 * Answers each property lookup with a default-constructed VVariant, whatever the name.
 */
#include "vyr/core/vobject.h"

#include "vyr/core/vvariant.h"

VVariant VObject::property(const char *) const
{
    return VVariant();
}
