/*
 * Describes a method or signal as plain data: its name, kind, access, result and parameters, plus
 * where it was declared. Types appear twice, as a name and as a handle to the resolved scope, and
 * the two are set separately. The setters check nothing and do not update each other, so whoever
 * fills in a description has to keep its parts consistent.
 */
#pragma once

// A method or signal of a semantic scope, with its parameters.

#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

// A signal is told from a callable method only by this value; both use the same class.
enum class VZelJSMetaMethodType { Signal = 0, Slot = 1, Method = 2, StaticMethod = 3 };

class VZelJSMetaParameter
{
public:
    VZelJSMetaParameter() = default;
    VZelJSMetaParameter(const VString &name, const VString &typeName, bool isPointer = false,
                        bool isConstant = false)
        : m_name(name), m_typeName(typeName), m_pointer(isPointer), m_constant(isConstant)
    {}

    VString name() const { return m_name; }
    void setName(const VString &name) { m_name = name; }
    VString typeName() const { return m_typeName; }
    void setTypeName(const VString &typeName) { m_typeName = typeName; }
    // Gives a strong handle made from the weak one, null while no type is set. Hold on to it for
    // as long as the scope is in use.
    VZelJSScopeConstHandle type() const { return m_type.toStrongRef(); }
    // Leaves typeName() as it is, so a name can be present without a resolved type.
    void setType(const VZelJSScopeConstHandle &type) { m_type = type; }
    bool isPointer() const { return m_pointer; }
    void setIsPointer(bool pointer) { m_pointer = pointer; }
    bool isConstant() const { return m_constant; }
    void setIsConstant(bool constant) { m_constant = constant; }
    bool isList() const { return m_list; }
    void setIsList(bool list) { m_list = list; }

private:
    VString m_name;
    VString m_typeName;
    // Held weakly, so that a parameter does not keep the scope of its type alive.
    VZelJSScopeWeakHandle m_type;
    bool m_pointer = false;
    bool m_constant = false;
    bool m_list = false;
};

// A default-made method has no name and is invalid until it gets one. Otherwise it starts as a
// public, ordinary method without parameters.
class VZelJSMetaMethod
{
public:
    // The values rise with visibility, from private to public.
    enum Access { Private = 0, Protected = 1, Public = 2 };

    VZelJSMetaMethod() = default;
    explicit VZelJSMetaMethod(const VString &name,
                              VZelJSMetaMethodType type = VZelJSMetaMethodType::Method)
        : m_name(name), m_methodType(type)
    {}

    // Only the name counts; a missing return type or parameter list does not make a method
    // invalid.
    bool isValid() const { return !m_name.isEmpty(); }

    VString methodName() const { return m_name; }
    void setMethodName(const VString &name) { m_name = name; }
    VZelJSMetaMethodType methodType() const { return m_methodType; }
    void setMethodType(VZelJSMetaMethodType type) { m_methodType = type; }
    Access access() const { return m_access; }
    void setAccess(Access access) { m_access = access; }

    // The result; "void" or empty when there is none.
    VString returnTypeName() const { return m_returnTypeName; }
    void setReturnTypeName(const VString &typeName) { m_returnTypeName = typeName; }
    VZelJSScopeConstHandle returnType() const { return m_returnType.toStrongRef(); }
    // Does not touch returnTypeName(), which has to be set on its own.
    void setReturnType(const VZelJSScopeConstHandle &type) { m_returnType = type; }

    // Returns a copy of the list: to change a parameter, edit the copy and hand it back through
    // setParameters().
    VList<VZelJSMetaParameter> parameters() const { return m_parameters; }
    void setParameters(const VList<VZelJSMetaParameter> &parameters) { m_parameters = parameters; }
    // Order matters, as parameterNames() follows it.
    void addParameter(const VZelJSMetaParameter &parameter) { m_parameters.append(parameter); }
    VStringList parameterNames() const;

    int revision() const { return m_revision; }
    void setRevision(int revision) { m_revision = revision; }
    bool isConstructor() const { return m_constructor; }
    void setIsConstructor(bool constructor) { m_constructor = constructor; }
    // The change signal a property declaration brings along without writing it.
    bool isImplicitChangeSignal() const { return m_implicitChangeSignal; }
    void setIsImplicitChangeSignal(bool implicit) { m_implicitChangeSignal = implicit; }

    // The whole declaration, from its keyword to its last token.
    VZelJS::SourceLocation sourceLocation() const { return m_location; }
    void setSourceLocation(const VZelJS::SourceLocation &location) { m_location = location; }
    // Index among the JavaScript functions of the object; -1 when none.
    int jsFunctionIndex() const { return m_jsFunctionIndex; }
    void setJsFunctionIndex(int index) { m_jsFunctionIndex = index; }

private:
    VString m_name;
    VString m_returnTypeName;
    // Weak for the same reason as a parameter's type: a scope and its methods must not keep one
    // another alive through their types.
    VZelJSScopeWeakHandle m_returnType;
    VList<VZelJSMetaParameter> m_parameters;
    VZelJS::SourceLocation m_location;
    VZelJSMetaMethodType m_methodType = VZelJSMetaMethodType::Method;
    Access m_access = Public;
    int m_revision = 0;
    // Starts at -1 because 0 is a usable index.
    int m_jsFunctionIndex = -1;
    bool m_constructor = false;
    bool m_implicitChangeSignal = false;
};
