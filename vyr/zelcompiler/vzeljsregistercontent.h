#pragma once

// VZelJSRegisterContent: what the compiler knows of a value in a register
// while it analyses a function: which property of which type it came from,
// and the type it is stored as. Contents are made by a
// VZelJSRegisterContentPool, which owns them; a content is a light handle,
// valid as long as its pool. A default content is null, an "invalid type".
//
//     VZelJSRegisterContentPool pool;
//     auto c = pool.createProperty(property, -1, -1,
//                                  VZelJSRegisterContent::Property, VZelJSRegisterContent());
//     c = pool.storedIn(c, storedScope);
//     c.descriptiveName(); // "(invalid type)::foo with type baz (stored as bar)"

#include "vyr/core/vlist.h"
#include "vyr/core/vstring.h"
#include "vyr/zelcompiler/vzeljsmetaproperty.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <memory>

class VZelJSRegisterContentPool;

class VZelJSRegisterContent
{
public:
    // Where a content came from. Only property contents are made here.
    enum ContentKind { Unknown = 0, Property = 8 };

    VZelJSRegisterContent() = default;

    bool isValid() const { return m_data != nullptr; }
    ContentKind kind() const;
    VZelJSMetaProperty property() const;
    // The content of the type holding the property (may be null).
    VZelJSRegisterContent scope() const;
    // The type the value is stored as (null when not set).
    VZelJSScope::ConstPtr storedType() const;
    int baseLookupIndex() const;
    int resultLookupIndex() const;

    // "(invalid type)" for a null content; for a property
    // "<holder>::<name> with type <type name>", then " (stored as <internal
    // name>)" when a stored type is set.
    VString descriptiveName() const;

private:
    friend class VZelJSRegisterContentPool;
    struct Data;
    explicit VZelJSRegisterContent(const Data *data) : m_data(data) {}
    const Data *m_data = nullptr;
};

class VZelJSRegisterContentPool
{
public:
    VZelJSRegisterContentPool();
    ~VZelJSRegisterContentPool();
    VZelJSRegisterContentPool(const VZelJSRegisterContentPool &) = delete;
    VZelJSRegisterContentPool &operator=(const VZelJSRegisterContentPool &) = delete;

    VZelJSRegisterContent createProperty(const VZelJSMetaProperty &property, int baseLookupIndex,
                                         int resultLookupIndex,
                                         VZelJSRegisterContent::ContentKind kind,
                                         const VZelJSRegisterContent &scope);
    // A copy of `content` stored as `storedType`.
    VZelJSRegisterContent storedIn(const VZelJSRegisterContent &content,
                                   const VZelJSScope::ConstPtr &storedType);

private:
    VList<std::shared_ptr<VZelJSRegisterContent::Data>> m_contents;
};
