/*
 * Describes one property as plain data: its type, accessor names, alias target and flags. The type
 * is kept both as a name and as a weak handle, so a property can be recorded first and get its
 * resolved type later. No setter derives one field from another, so related fields have to be set
 * together.
 */
#pragma once

// A property of a semantic scope: declared in a document or read from a type
// description.

#include "vyr/core/vstringlist.h"
#include "vyr/zelcompiler/vzeljsscopehandle.h"

// A default-made property is invalid until it is named, and is writable with all other flags off.
class VZelJSMetaProperty
{
public:
    VZelJSMetaProperty() = default;

    bool isValid() const { return !m_name.isEmpty(); }

    VString propertyName() const { return m_name; }
    void setPropertyName(const VString &name) { m_name = name; }
    // The type as written, or the internal name of the type it resolved to.
    VString typeName() const { return m_typeName; }
    void setTypeName(const VString &typeName) { m_typeName = typeName; }
    // The resolved type; null while unresolved.
    VZelJSScopeConstHandle type() const { return m_type.toStrongRef(); }
    // Leaves typeName() unchanged; when the name should follow the resolved type, set it as well.
    void setType(const VZelJSScopeConstHandle &type) { m_type = type; }

    VString read() const { return m_read; }
    void setRead(const VString &name) { m_read = name; }
    VString write() const { return m_write; }
    // Stores the name only: isWritable() is a separate flag and does not follow from it.
    void setWrite(const VString &name) { m_write = name; }
    VString bindable() const { return m_bindable; }
    void setBindable(const VString &name) { m_bindable = name; }
    VString notify() const { return m_notify; }
    void setNotify(const VString &name) { m_notify = name; }
    VStringList marks() const { return m_marks; }
    void setMarks(const VStringList &marks) { m_marks = marks; }
    VString aliasTarget() const { return m_aliasTarget; }
    // Does not mark the property as an alias; setIsAlias() does that.
    void setAliasTarget(const VString &target) { m_aliasTarget = target; }

    bool isWritable() const { return m_writable; }
    void setIsWritable(bool writable) { m_writable = writable; }
    bool isPointer() const { return m_pointer; }
    void setIsPointer(bool pointer) { m_pointer = pointer; }
    bool isList() const { return m_list; }
    void setIsList(bool list) { m_list = list; }
    bool isFinal() const { return m_final; }
    void setIsFinal(bool final) { m_final = final; }
    bool isRequired() const { return m_required; }
    void setIsRequired(bool required) { m_required = required; }
    bool isAlias() const { return m_alias; }
    void setIsAlias(bool alias) { m_alias = alias; }
    int revision() const { return m_revision; }
    void setRevision(int revision) { m_revision = revision; }

private:
    VString m_name;
    VString m_typeName;
    // Weak, so that a property does not keep its type's scope alive, even when that is the scope
    // it belongs to.
    VZelJSScopeWeakHandle m_type;
    VString m_read;
    VString m_write;
    VString m_bindable;
    VString m_notify;
    VStringList m_marks;
    VString m_aliasTarget;
    int m_revision = 0;
    // True from the start, so a read-only property has to be marked by setIsWritable(false).
    bool m_writable = true;
    bool m_pointer = false;
    bool m_list = false;
    bool m_final = false;
    bool m_required = false;
    bool m_alias = false;
};
