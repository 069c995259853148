/*
 * Declares types that differ in their version class infos alone, covering the four combinations of
 * having or lacking an added and a removed version, and the plug-in class for their module.
 */
#pragma once

// The native types of the test module QualifiedNamesTests: four empty types
// with version ranges (major × 256 + minor), for names qualified by module
// and version.

#include "vyr/core/vobject.h"
#include "vyr/zelengine/vzelengineextensionplugin.h"

class A : public VObject
{
    V_OBJECT(A, VObject)

public:
    using VObject::VObject;

    // 1280 is 5 × 256 + 0, version 5.0, and 1536 is 6 × 256 + 0, version 6.0.
    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.AddedInVersion", "1280")
    V_CLASSINFO("ZEL.RemovedInVersion", "1536")
    V_META_END
};

class B : public VObject
{
    V_OBJECT(B, VObject)

public:
    using VObject::VObject;

    // No removed version, so the range has no upper end.
    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.AddedInVersion", "1280")
    V_META_END
};

class C : public VObject
{
    V_OBJECT(C, VObject)

public:
    using VObject::VObject;

    // No added version, so the range has no lower end.
    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_CLASSINFO("ZEL.RemovedInVersion", "1536")
    V_META_END
};

class D : public VObject
{
    V_OBJECT(D, VObject)

public:
    using VObject::VObject;

    V_META_BEGIN
    V_CLASSINFO("ZEL.Element", "auto")
    V_META_END
};

class QualifiedNamesTestsPlugin : public VZelEngineExtensionPlugin
{
    V_OBJECT(QualifiedNamesTestsPlugin, VZelEngineExtensionPlugin)

public:
    using VZelEngineExtensionPlugin::VZelEngineExtensionPlugin;
};
