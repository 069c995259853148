#pragma once

// VZelObject: an object of VyrObject or of a document type based on it, as
// the engine creates it. It holds the properties its documents declare,
// each with its declared type; property() reads them, setProperty() writes
// them after converting the value to that type. Like every object, it
// belongs to one thread: even reading a property may build its name index.
//
//     VObject *object = component.create();
//     object->property("count").toInt();

#include "vyr/core/vhash.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringlist.h"
#include "vyr/core/vvariant.h"

#include <vector>

// The kinds of property type a conversion tells apart: "var" and "variant",
// "int", "real" and "double", "bool", "string", "url", "font", and every
// other name, an object type.
enum class VZelPropertyKind : unsigned char { Var, Int, Real, Bool, String, Url, Font, Object };

VZelPropertyKind vZelPropertyKind(const VString &typeName);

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

    // The same with the place the engine worked out from the documents:
    // `slot` is the position of the earlier declaration of `name` that this
    // one replaces (a slot holding another name is looked up by name
    // instead), or the number of properties so far for a name the object
    // does not declare yet, which is then added without a search.
    void declarePropertyAt(vsizetype slot, const VString &name, const VString &typeName,
                           VZelPropertyKind kind, const VVariant &value);
    // Writes `name` at `slot` (looked up by name when the slot holds another
    // name). `value` was converted already when `kind` is the property's.
    bool setPropertyAt(vsizetype slot, const VString &name, VZelPropertyKind kind,
                       const VVariant &value);

private:
    struct Property
    {
        VString name;
        VString typeName;
        VVariant value;
        VZelPropertyKind kind = VZelPropertyKind::Var;
    };
    // The position of `name` in m_properties, or -1.
    vsizetype indexOf(const VString &name) const;
    bool holds(vsizetype slot, const VString &name) const;
    void append(const VString &name, const VString &typeName, VZelPropertyKind kind,
                const VVariant &value);

    std::vector<Property> m_properties;
    // name -> position in m_properties, for objects with more properties
    // than a search through them reads quickly (most objects have a few).
    // Made on the first look-up by name that needs it, then kept up to date.
    mutable VHash<VString, vsizetype> m_indexOf;
    mutable bool m_indexed = false;
};

// Converts `value` to the property type `typeName` (bool, int, real,
// double, string, url, var, font, or an object type for object pointers);
// false when it does not convert.
bool vZelConvertToPropertyType(const VString &typeName, const VVariant &value, VVariant *result);
// The same for a type of `kind` (vZelPropertyKind of its name).
bool vZelConvertToPropertyKind(VZelPropertyKind kind, const VVariant &value, VVariant *result);
