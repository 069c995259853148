/*
 * Keeps one binding as a type tag plus side-by-side storage for what the different kinds need. The
 * setter of each kind goes through reset(), which wipes the payload of the former kind before the
 * new one is stored, so one object can change from kind to kind. The property name and the source
 * location lie outside that cycle and survive it. The scope getters check the tag and give null on
 * a mismatch, while the literal and script getters hand back the raw field, so a caller looks at
 * bindingType() first.
 */
#pragma once

// A binding of a property in a document: a literal, a script, an object, or
// the group of bindings made through a grouped or attached property.

#include "vyr/zel/vzeljssourcelocation.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

namespace VZelSA {

// Object, Interceptor and ValueSource share setObject() and objectType() and differ only by this
// tag.
enum class BindingType {
    Invalid = 0,
    BoolLiteral = 1,
    NumberLiteral = 2,
    StringLiteral = 3,
    RegExpLiteral = 4,
    Null = 5,
    Translation = 6,
    TranslationById = 7,
    Script = 8,
    Object = 9,
    Interceptor = 10,
    ValueSource = 11,
    AttachedProperty = 12,
    GroupProperty = 13,
};

// Invalid is what reset() leaves in a binding that holds no script.
enum class ScriptBindingKind { Invalid = 0, PropertyBinding = 1, SignalHandler = 2 };

// What the script of a binding is: an expression, a function or block, or the
// literal `undefined`.
enum class ScriptBindingValueType { Normal = 0, FunctionOrBlock = 1, Undefined = 2 };

} // namespace VZelSA

class VZelJSMetaPropertyBinding
{
public:
    VZelJSMetaPropertyBinding() = default;
    VZelJSMetaPropertyBinding(const VZelJS::SourceLocation &location, const VString &propertyName)
        : m_propertyName(propertyName), m_location(location)
    {}

    // Giving a name and a location is not enough: a binding stays invalid until one of the setters
    // picks a kind.
    bool isValid() const { return m_type != VZelSA::BindingType::Invalid; }

    VString propertyName() const { return m_propertyName; }
    void setPropertyName(const VString &name) { m_propertyName = name; }
    VZelJS::SourceLocation sourceLocation() const { return m_location; }
    void setSourceLocation(const VZelJS::SourceLocation &location) { m_location = location; }
    VZelSA::BindingType bindingType() const { return m_type; }

    // Literals.
    void setBoolLiteral(bool value) { setLiteral(VZelSA::BindingType::BoolLiteral, value ? 1 : 0); }
    void setNumberLiteral(double value) { setLiteral(VZelSA::BindingType::NumberLiteral, value); }
    void setStringLiteral(const VString &value)
    {
        // The text has to be stored after this call, because the reset inside it clears m_text.
        setLiteral(VZelSA::BindingType::StringLiteral, 0);
        m_text = value;
    }
    void setNullLiteral() { setLiteral(VZelSA::BindingType::Null, 0); }
    // A bool shares m_number with number literals, as 1 or 0. Kinds that store no number leave 0
    // there and so read as false.
    bool boolValue() const { return m_number != 0; }
    double numberValue() const { return m_number; }
    VString stringValue() const { return m_text; }

    // A script: its function's index among the object's JavaScript functions.
    void
    setScript(int scriptIndex, VZelSA::ScriptBindingKind kind,
              VZelSA::ScriptBindingValueType valueType = VZelSA::ScriptBindingValueType::Normal)
    {
        reset(VZelSA::BindingType::Script);
        m_scriptIndex = scriptIndex;
        m_scriptKind = kind;
        m_scriptValueType = valueType;
    }
    // Is -1 after a reset to a kind other than a script.
    int scriptIndex() const { return m_scriptIndex; }
    VZelSA::ScriptBindingKind scriptKind() const { return m_scriptKind; }
    VZelSA::ScriptBindingValueType scriptValueType() const { return m_scriptValueType; }

    // An object, interceptor or value source: the object's scope.
    void setObject(const VZelJSScopeConstHandle &objectType,
                   VZelSA::BindingType type = VZelSA::BindingType::Object)
    {
        // The tag is stored as given. objectType() returns the scope only for Object, Interceptor
        // and ValueSource, so `type` has to be one of these for the scope to be read back there.
        reset(type);
        m_scope = objectType;
    }
    VZelJSScopeConstHandle objectType() const { return objectTypeKind() ? m_scope : nullptr; }

    // The scope holding the bindings of a grouped or attached property.
    void setGroupType(const VZelJSScopeConstHandle &groupScope)
    {
        reset(VZelSA::BindingType::GroupProperty);
        m_scope = groupScope;
    }
    VZelJSScopeConstHandle groupType() const
    {
        // Objects, groups and attached types share m_scope, so the tag is what keeps an attached
        // scope from being taken for a group.
        return m_type == VZelSA::BindingType::GroupProperty ? m_scope : nullptr;
    }
    void setAttachedType(const VZelJSScopeConstHandle &attachedScope)
    {
        reset(VZelSA::BindingType::AttachedProperty);
        m_scope = attachedScope;
    }
    VZelJSScopeConstHandle attachedType() const
    {
        return m_type == VZelSA::BindingType::AttachedProperty ? m_scope : nullptr;
    }

private:
    bool objectTypeKind() const
    {
        return m_type == VZelSA::BindingType::Object ||
               m_type == VZelSA::BindingType::Interceptor ||
               m_type == VZelSA::BindingType::ValueSource;
    }
    // Sets the tag and puts each payload field back to its default, so nothing of the former kind
    // shows through. After setStringLiteral("a") and then setNumberLiteral(2), m_text is empty and
    // m_number is 2.
    void reset(VZelSA::BindingType type)
    {
        m_type = type;
        m_number = 0;
        m_text = VString();
        m_scope = nullptr;
        m_scriptIndex = -1;
        m_scriptKind = VZelSA::ScriptBindingKind::Invalid;
        m_scriptValueType = VZelSA::ScriptBindingValueType::Normal;
    }
    void setLiteral(VZelSA::BindingType type, double value)
    {
        reset(type);
        m_number = value;
    }

    VString m_propertyName;
    VString m_text;
    VZelJSScopeConstHandle m_scope;
    VZelJS::SourceLocation m_location;
    double m_number = 0;
    VZelSA::BindingType m_type = VZelSA::BindingType::Invalid;
    int m_scriptIndex = -1;
    VZelSA::ScriptBindingKind m_scriptKind = VZelSA::ScriptBindingKind::Invalid;
    VZelSA::ScriptBindingValueType m_scriptValueType = VZelSA::ScriptBindingValueType::Normal;
};
