#pragma once

// VZelObject: an object of VyrObject or of a document type based on it, as
// the engine creates it. It holds the properties its documents declare,
// each with its declared type; property() reads them, setProperty() writes
// them after converting the value to that type.
//
//     VObject *object = component.create();
//     object->property("count").toInt();

#include "vyr/core/vhash.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

class VZelObject : public VObject
{
    V_OBJECT(VZelObject, VObject)

public:
    explicit VZelObject(VObject *parent = nullptr);
    ~VZelObject() override;

    // The declared value of `name`; an invalid value when there is no such
    // property ("objectName" reads the object name).
    VVariant property(const char *name) const override;
    // False when `name` is not declared or the value does not convert.
    bool setProperty(const char *name, const VVariant &value);
    bool setProperty(const VString &name, const VVariant &value);

    bool hasDeclaredProperty(const VString &name) const;
    // In declaration order, base documents first.
    VStringList declaredPropertyNames() const;
    // The declared type name ("int", "font", "VyrObject").
    VString declaredPropertyType(const VString &name) const;

    // Used by the engine while it builds the object: room for `count` more
    // declarations, then each declaration.
    void reserveProperties(vsizetype count);
    void declareProperty(const VString &name, const VString &typeName, const VVariant &value);

private:
    struct Property
    {
        VString name;
        VString typeName;
        VVariant value;
    };
    // The position of `name` in m_properties, or -1.
    vsizetype indexOf(const VString &name) const;

    VList<Property> m_properties;
    // name -> position in m_properties, kept once there are more properties
    // than a search through them reads quickly (most objects have a few).
    VHash<VString, vsizetype> m_indexOf;
};

// Converts `value` to the property type `typeName` (bool, int, real,
// double, string, url, var, font, or an object type for object pointers);
// false when it does not convert.
bool vZelConvertToPropertyType(const VString &typeName, const VVariant &value, VVariant *result);
