#pragma once

// VZelTypeDescriptionWriter: writes the type description (".zeltypes") of a
// module of native types from their reflection data, the same data their
// registration reads (vzelregistertype.h). The build runs it, through a
// small generated program, to make each module's description.
//
// A type is described when its own class information has a "ZEL.Element"
// entry; other types given are left out (documents cannot use them, and a
// property of such a type stays of an unknown type). Members described are
// the type's own: properties (V_PROPERTY attributes READ, WRITE, NOTIFY,
// BINDABLE, REVISION <major>.<minor>, REQUIRED, CONSTANT, FINAL), signals,
// invokable methods and slots with their result, and enumerations.
// Class information adds what reflection cannot see: "ZEL.Interfaces" (the
// class names of the engine interfaces the type implements, separated by
// commas) and "ZEL.FlagType" = "<flag type>:<enumeration>" (one entry per
// flag type; the enumeration is then described as that flag type).
//
//     VZelTypeDescriptionWriter writer(u"MyModule"_s, 1, 0);
//     writer.addType(MyType::staticMetaObject(), u"mytype.h"_s, true);
//     writer.writeTo(path, &error);

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"

class VMetaObject;

class VZelTypeDescriptionWriter
{
public:
    // A module without version: major 254.
    VZelTypeDescriptionWriter(const VString &uri, int major, int minor);

    // "VyrBrisk 2.0"
    void addDependency(const VString &dependency) { m_dependencies.append(dependency); }
    void addType(const VMetaObject *metaObject, const VString &header, bool defaultConstructible);

    VString text() const;
    // Writes the text to `path` through a temporary file renamed over it;
    // false with `error` set when it cannot.
    bool writeTo(const VString &path, VString *error) const;

private:
    struct Type
    {
        const VMetaObject *metaObject;
        VString header;
        bool defaultConstructible;
    };
    VString m_uri;
    int m_major;
    int m_minor;
    VStringList m_dependencies;
    VList<Type> m_types;
};
