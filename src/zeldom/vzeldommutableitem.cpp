#include "zeldom/vzeldommutableitem.h"

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomlogging.h"

#include "vyr/core/vlogging.h"

#include <utility>

namespace VZelJS {
namespace Dom {

namespace {

// Whether the two handles stand for the same element.
bool sameHandle(const MutableDomItem &a, const MutableDomItem &b)
{
    return a.owner().internalKind() == b.owner().internalKind() &&
           a.owner().id() == b.owner().id() && a.pathFromOwner() == b.pathFromOwner();
}

} // namespace

MutableDomItem::MutableDomItem(const DomItem &item)
    : m_owner(item.owner()), m_pathFromOwner(item.pathFromOwner())
{}

MutableDomItem::MutableDomItem(const DomItem &owner, const Path &pathFromOwner)
    : m_owner(owner), m_pathFromOwner(pathFromOwner)
{}

DomItem MutableDomItem::item() const
{
    return m_owner.path(m_pathFromOwner, &defaultErrorHandler);
}

VString MutableDomItem::internalKindStr() const
{
    return domTypeToString(item().internalKind());
}

VString MutableDomItem::canonicalFilePath() const
{
    return item().canonicalFilePath();
}

Path MutableDomItem::canonicalPath() const
{
    return m_owner.canonicalPath().withPath(m_pathFromOwner);
}

void MutableDomItem::addError(ErrorMessage &&msg) const
{
    item().addError(std::move(msg));
}

ErrorHandler MutableDomItem::errorHandler() const
{
    const MutableDomItem self = *this;
    return [self](const ErrorMessage &msg) {
        ErrorMessage copy = msg;
        self.addError(std::move(copy));
    };
}

MutableDomItem MutableDomItem::field(VStringView name) const
{
    return MutableDomItem(item().field(name));
}

MutableDomItem MutableDomItem::path(const Path &p) const
{
    return MutableDomItem(item().path(p, &defaultErrorHandler));
}

MutableDomItem MutableDomItem::index(vint64 i) const
{
    return MutableDomItem(item().index(i));
}

MutableDomItem MutableDomItem::environment() const
{
    return MutableDomItem(item().environment());
}

MutableDomItem MutableDomItem::container() const
{
    if (m_pathFromOwner)
        return MutableDomItem(m_owner, m_pathFromOwner.dropTail(1));
    return MutableDomItem(item().container());
}

// The object, binding, definition and method containers these operations
// replace or extend are not kept by the element classes yet: every set or
// add operation below finds no element it can change and answers as for a
// kind it does not apply to.

MutableDomItem MutableDomItem::setPropertyDefs(const VMultiMap<VString, PropertyDefinition> &)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::setBindings(const VMultiMap<VString, Binding> &)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::setMethods(const VMultiMap<VString, MethodInfo> &)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::setChildren(const VList<ZelObject> &)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::setAnnotations(const VList<ZelObject> &)
{
    return field(u"annotations");
}

MutableDomItem MutableDomItem::setNextScopePath(const Path &)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::setScript(const std::shared_ptr<ScriptExpression> &expression)
{
    const DomItem it = item();
    if (it.internalKind() == DomType::ScriptExpression) {
        // Replaced where it is held: one level up.
        MutableDomItem up = container();
        if (!sameHandle(up, *this))
            return up.setScript(expression);
        return MutableDomItem();
    }
    vCWarning(domLog) << "setScript called on" << domTypeToString(it.internalKind());
    return MutableDomItem();
}

MutableDomItem MutableDomItem::setCode(const VString &)
{
    const DomItem it = item();
    if (it.internalKind() == DomType::ScriptExpression && !m_owner.ownerAs<ScriptExpression>())
        return MutableDomItem();
    vCWarning(domLog) << "setCode called on" << domTypeToString(it.internalKind());
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addPrototypePath(const Path &)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addPropertyDef(const PropertyDefinition &, AddOption)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addBinding(const Binding &, AddOption)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addMethod(const MethodInfo &, AddOption)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addChild(const ZelObject &)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addAnnotation(const ZelObject &)
{
    // Nothing added: the empty handle, not a handle on the owner, so that a
    // caller can tell failure from success.
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addPreComment(const Comment &, FileLocationRegion)
{
    return MutableDomItem();
}

MutableDomItem MutableDomItem::addPostComment(const Comment &, FileLocationRegion)
{
    return MutableDomItem();
}

VDebug operator<<(VDebug debug, const MutableDomItem &item)
{
    debug.nospace().noquote() << "MutableDomItem(" << domTypeToString(item.item().internalKind())
                              << ", " << item.canonicalPath().toString() << ")";
    return debug;
}

} // namespace Dom
} // namespace VZelJS
