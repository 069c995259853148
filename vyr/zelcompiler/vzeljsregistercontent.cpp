/*
 * Register contents are pointers to Data records, which a pool creates and keeps in a list until
 * it is destroyed. Storing a content as another type copies its record and appends the copy, so
 * handles given out earlier still describe what they did. A record points to its holder without
 * owning it, so the pool of the holder has to live as long as the record is used. The getters
 * accept a null handle and answer with a default.
 */
#include "vyr/zelcompiler/vzeljsregistercontent.h"

#include "vyr/core/vstringliteral.h"

using namespace Vyr::StringLiterals;

struct VZelJSRegisterContent::Data
{
    ContentKind kind = Unknown;
    VZelJSMetaProperty property;
    // Not owned. Null ends the chain of holders.
    const Data *scope = nullptr;
    VZelJSScope::ConstPtr storedType;
    int baseLookupIndex = -1;
    int resultLookupIndex = -1;
};

VZelJSRegisterContent::ContentKind VZelJSRegisterContent::kind() const
{
    return m_data ? m_data->kind : Unknown;
}

VZelJSMetaProperty VZelJSRegisterContent::property() const
{
    return m_data ? m_data->property : VZelJSMetaProperty();
}

VZelJSRegisterContent VZelJSRegisterContent::scope() const
{
    return VZelJSRegisterContent(m_data ? m_data->scope : nullptr);
}

VZelJSScope::ConstPtr VZelJSRegisterContent::storedType() const
{
    return m_data ? m_data->storedType : nullptr;
}

int VZelJSRegisterContent::baseLookupIndex() const
{
    return m_data ? m_data->baseLookupIndex : -1;
}

int VZelJSRegisterContent::resultLookupIndex() const
{
    return m_data ? m_data->resultLookupIndex : -1;
}

VString VZelJSRegisterContent::descriptiveName() const
{
    // The holders form a chain made from earlier contents; it is walked in a
    // loop, so a long chain cannot exhaust the stack.
    VList<const Data *> chain;
    // Prepending puts the outermost holder first. A record of another kind ends the walk and adds
    // nothing to the text.
    for (const Data *data = m_data; data && data->kind == Property; data = data->scope)
        chain.prepend(data);
    // Each text begins with this marker, as the chain ends at a holder that is no property. For b
    // of type B held by a of type A the result is "(invalid type)::a with type A::b with type B".
    VString text = u"(invalid type)"_s;
    for (const Data *data : chain) {
        text +=
            u"::"_s + data->property.propertyName() + u" with type "_s + data->property.typeName();
        if (data->storedType)
            text += u" (stored as "_s + data->storedType->internalName() + u')';
    }
    return text;
}

VZelJSRegisterContentPool::VZelJSRegisterContentPool() = default;
VZelJSRegisterContentPool::~VZelJSRegisterContentPool() = default;

VZelJSRegisterContent VZelJSRegisterContentPool::createProperty(
    const VZelJSMetaProperty &property, int baseLookupIndex, int resultLookupIndex,
    VZelJSRegisterContent::ContentKind kind, const VZelJSRegisterContent &scope)
{
    auto data = std::make_shared<VZelJSRegisterContent::Data>();
    data->kind = kind;
    data->property = property;
    data->scope = scope.m_data;
    data->baseLookupIndex = baseLookupIndex;
    data->resultLookupIndex = resultLookupIndex;
    // This shared pointer keeps the record alive once `data` goes out of scope; the handle
    // returned below holds only the raw pointer.
    m_contents.append(data);
    return VZelJSRegisterContent(data.get());
}

VZelJSRegisterContent VZelJSRegisterContentPool::storedIn(const VZelJSRegisterContent &content,
                                                          const VZelJSScope::ConstPtr &storedType)
{
    // A null content yields a fresh record of kind Unknown. The result is then valid and has a
    // stored type, yet descriptiveName() still gives "(invalid type)".
    auto data = content.m_data ? std::make_shared<VZelJSRegisterContent::Data>(*content.m_data)
                               : std::make_shared<VZelJSRegisterContent::Data>();
    data->storedType = storedType;
    m_contents.append(data);
    return VZelJSRegisterContent(data.get());
}
