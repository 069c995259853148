#pragma once

// MutableDomItem: the handle through which elements are changed. An item
// handle points straight at its element; a mutable handle keeps instead the
// handle of the owning item and the path from the owner to the element, and
// resolves that path again on every access, so that it still finds the
// element after the owner's containers have changed.
//
//   MutableDomItem obj(objectItem);                 // owner + path of the item
//   MutableDomItem b = obj.field(u"bindings");      // resolved now, kept as a path
//   DomItem now = b.item();                         // resolved again
//
// Changes are made on the owner's data without taking its lock: nobody else
// may read an owner while it is changed through a mutable handle (owners are
// changed while they are built or right after they were copied).
//
// The operations that change language elements (set and add) apply to the
// kinds listed with each; on any other kind they change nothing and return
// the empty handle. The element classes carry out the change; an element
// class that does not keep the data an operation changes (its container is
// not there yet) is treated as a kind the operation does not apply to.

#include "zeldom/vzeldomitem.h"

#include "vyr/core/vlist.h"
#include "vyr/core/vmultimap.h"

#include <memory>
#include <type_traits>

namespace VZelJS {
namespace Dom {

class Binding;
class Comment;
class MethodInfo;
class PropertyDefinition;

class MutableDomItem
{
public:
    MutableDomItem() = default;
    // The item's owner and the item's path from it.
    explicit MutableDomItem(const DomItem &item);
    MutableDomItem(const DomItem &owner, const Path &pathFromOwner);

    // The element at this moment: the owner's item along the path (the
    // default error handler hears of a path that does not resolve).
    DomItem item() const;
    const DomItem &owner() const { return m_owner; }
    const Path &pathFromOwner() const { return m_pathFromOwner; }
    DomType internalKind() const { return item().internalKind(); }
    VString internalKindStr() const;
    VString canonicalFilePath() const;
    // The owner's canonical path extended by the path from the owner
    // (nothing is resolved).
    Path canonicalPath() const;
    void addError(ErrorMessage &&msg) const;
    // Adds every message to the item this handle stands for when it is called.
    ErrorHandler errorHandler() const;

    MutableDomItem field(VStringView name) const;
    MutableDomItem path(const Path &p) const;
    MutableDomItem index(vint64 i) const;
    MutableDomItem environment() const;
    // With a path from the owner: this owner and the path without its last
    // component; otherwise the handle on the item's container.
    MutableDomItem container() const;

    // The element as a changeable T (ZelObject, or a value kind shown through
    // an object wrapper that refers to the element inside the owner); null
    // when the item is of another kind. Valid until the owner's containers
    // change.
    template<class T> T *mutableAs() const { return mutableAs<T>(item()); }
    template<class T> static T *mutableAs(const DomItem &it)
    {
        if (it.internalKind() != T::kindValue)
            return nullptr;
        if constexpr (std::is_base_of_v<DomBase, T>) {
            return const_cast<T *>(it.template as<T>());
        } else {
            const SimpleObjectWrap *w = std::get_if<SimpleObjectWrap>(&it.itemElement());
            if (!w)
                return nullptr;
            // A wrapper that holds its own copy dies with the item resolved
            // here: changing it would change nothing.
            if (int(w->base()->options()) & int(SimpleWrapOption::ValueType))
                return nullptr;
            return const_cast<T *>(w->base()->template as<T>());
        }
    }

    // Set operations (ZelObject unless said otherwise).
    MutableDomItem setPropertyDefs(const VMultiMap<VString, PropertyDefinition> &propertyDefs);
    MutableDomItem setBindings(const VMultiMap<VString, Binding> &bindings);
    // field("methods") when the methods were replaced, the empty handle otherwise.
    MutableDomItem setMethods(const VMultiMap<VString, MethodInfo> &methods);
    MutableDomItem setChildren(const VList<ZelObject> &children);
    // ZelObject, Binding, PropertyDefinition, MethodInfo, EnumDecl; always
    // field("annotations").
    MutableDomItem setAnnotations(const VList<ZelObject> &annotations);
    MutableDomItem setNextScopePath(const Path &nextScopePath);
    // ScriptExpression (replaced where it is held), Binding, MethodParameter,
    // MethodInfo; other kinds log "setScript called on" / "setCode called on".
    MutableDomItem setScript(const std::shared_ptr<ScriptExpression> &expression);
    MutableDomItem setCode(const VString &code);

    // Add operations.
    MutableDomItem addPrototypePath(const Path &prototypePath);
    MutableDomItem addPropertyDef(const PropertyDefinition &propertyDef,
                                  AddOption option = AddOption::Overwrite);
    MutableDomItem addBinding(const Binding &binding, AddOption option = AddOption::Overwrite);
    MutableDomItem addMethod(const MethodInfo &functionDef,
                             AddOption option = AddOption::Overwrite);
    // ZelObject, ZelComponent.
    MutableDomItem addChild(const ZelObject &child);
    // Id, ZelObject, PropertyDefinition, Binding, MethodInfo: the handle on the
    // new annotation; the empty handle when nothing was added.
    MutableDomItem addAnnotation(const ZelObject &annotation);
    // Any element that shows its region comments as the field "comments".
    MutableDomItem addPreComment(const Comment &comment, FileLocationRegion region);
    MutableDomItem addPostComment(const Comment &comment, FileLocationRegion region);

private:
    DomItem m_owner;
    Path m_pathFromOwner;
};

// "MutableDomItem(<kind name>, <canonical path>)", without spaces or quotes
// (the stream stays in that mode).
VDebug operator<<(VDebug debug, const MutableDomItem &item);

} // namespace Dom
} // namespace VZelJS
