/*
 * Lists a method's parameter names in parameter order, with unnamed parameters as empty strings.
 */
#include "vyr/zelcompiler/vzeljsmetamethod.h"

VStringList VZelJSMetaMethod::parameterNames() const
{
    VStringList names;
    names.reserve(m_parameters.size());
    for (const VZelJSMetaParameter &parameter : m_parameters)
        names.append(parameter.name());
    return names;
}
