#pragma once

// VZelComponent: one document loaded into a VZelEngine, and the factory of
// its objects.
//
// Loading compiles the document with vCompileZelFile (the compilation unit
// stays in the private data, vzelcomponent_p.h) and checks everything the
// objects will need: types, imports, property declarations and the value of
// every binding. The component is then ready, or it is an error with
// errorString() naming the first problem as "<url>:<line>:<column>: <text>".
//
// What a document may hold (the engine runs no JavaScript):
//  - objects of registered native types (VZelTypeRegistry), of VyrObject
//    (module VyrZel) and of document types (a "<Name>.zel" file in the
//    document's folder or in an imported folder), with their ids;
//  - property declarations of the types bool, int, real, double, string,
//    url, var, font and of object types, with optional initial values;
//    required properties, which create() with initial properties must set;
//  - bindings whose value is a constant: literals and expressions over them
//    (arithmetic, comparison, logic, conditionals, `undefined`), an object
//    literal of constants for a value-type property ("font"), objects bound
//    to object properties, and children of a default property;
//  - grouped bindings of value-type properties ("font.pixelSize: 22",
//    "font { pixelSize: 22 }"), which apply after the binding of the whole
//    value; attached blocks of native attached types with constant values;
//  - functions and signals (declared, never run) and signal handlers with an
//    empty body (running one has no effect).
// Anything else (a binding that reads another name, a call, a handler with
// code, aliases, list bindings, interceptors, inline component instances) is
// refused by name.
//
// Bad input ends in an error, never a crash: syntax errors, unknown types,
// cycles of document base types, bindings that refer to themselves and
// object trees nested too deeply.

#include "vyr/core/vobject.h"
#include "vyr/core/vurl.h"
#include "vyr/core/vvariant.h"

#include <memory>

class VZelEngine;
class VZelComponentPrivate;

class VZelComponent : public VObject
{
    V_OBJECT(VZelComponent, VObject)

public:
    enum Status { Null = 0, Ready = 1, Loading = 2, Error = 3 };

    explicit VZelComponent(VZelEngine *engine, VObject *parent = nullptr);
    VZelComponent(VZelEngine *engine, const VUrl &url, VObject *parent = nullptr);
    VZelComponent(VZelEngine *engine, const VString &fileName, VObject *parent = nullptr);
    ~VZelComponent() override;

    // Loads the document at `url` (a local file, or "vrc:" for a resource).
    void loadUrl(const VUrl &url);
    // Loads `data` as the document found at `url` (imports relative to it);
    // with an empty URL the document stands in the working directory.
    void setData(const VByteArray &data, const VUrl &url);

    Status status() const;
    bool isReady() const { return status() == Ready; }
    bool isError() const { return status() == Error; }
    bool isNull() const { return status() == Null; }
    VString errorString() const;
    VUrl url() const;
    VZelEngine *engine() const;

    // A new object of the document, owned by the caller; null (and the
    // error string set) when it cannot be made.
    VObject *create();
    VObject *createWithInitialProperties(const VVariantMap &initialProperties);

    VZelComponentPrivate *d_func() const { return d.get(); }

private:
    std::unique_ptr<VZelComponentPrivate> d;
};
