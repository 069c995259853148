// The owner operations of the item handle: errors, sub-owners and copies.

#include "zeldom/vzeldomitem.h"

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vlogging.h"

namespace VZelJS {
namespace Dom {

namespace {

// A new copy of the owner `o` (a handle on it) for a new revision.
template<class T> std::shared_ptr<T> copyOwner(const std::shared_ptr<T> &owner, const DomItem &o)
{
    if (!owner)
        return nullptr;
    // The branch is chosen at compile time. The four listed types are copied through makeCopy(),
    // the rest through doCopy(), whose result is cast back to T. A type with neither gives null,
    // as a null owner does, so callers must test the result.
    if constexpr (std::is_same_v<T, MockOwner> || std::is_same_v<T, DomEnvironment> ||
                  std::is_same_v<T, ZeldirFile> || std::is_same_v<T, JsFile>)
        return owner->makeCopy(o);
    else if constexpr (requires { owner->doCopy(o); })
        return std::static_pointer_cast<T>(owner->doCopy(o));
    else
        return nullptr;
}

// The handle on a copy of this item's owner under `top`: the copy as owner
// and element, with the item's stored path from the owner.
DomItem copiedOwnerItem(const ItemOwner &owner, const DomItem &o, const ItemTop &top,
                        const Path &ownerPath)
{
    return std::visit(
        [&](auto &&ow) -> DomItem {
            using T = std::decay_t<decltype(ow)>;
            // An item without an owner holds monostate. There is nothing to copy, so the result is
            // an empty item.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return DomItem();
            } else {
                const auto c = copyOwner(ow, o);
                if (!c)
                    return DomItem();
                // The raw element pointer refers to the object that `c` owns, so both are passed
                // together.
                return DomItem(top, c, ownerPath, c.get());
            }
        },
        owner);
}

void warnCopy(const char *before, DomType kind, const char *after)
{
    vCWarning(domLog) << before << domTypeToString(kind) << after;
}

} // namespace

// The message is tied to this exact item but stored in the object that owns it. Without an owner
// there is nowhere to store it, and it goes to the default handler instead.
void DomItem::addError(ErrorMessage &&msg) const
{
    msg.withItem(*this);
    const std::shared_ptr<OwningItem> o = owningItemPtr();
    if (!o) {
        defaultErrorHandler(msg);
        return;
    }
    o->addError(owner(), std::move(msg));
}

ErrorHandler DomItem::errorHandler() const
{
    // The handler captures the item by value, so it can be called after this DomItem is gone. It
    // receives a const message, while addError() takes an rvalue, hence the explicit copy.
    const DomItem self = *this;
    return [self](const ErrorMessage &m) { self.addError(ErrorMessage(m)); };
}

void DomItem::clearErrors(const ErrorGroups &groups, bool iterate) const
{
    if (const std::shared_ptr<OwningItem> o = owningItemPtr())
        o->clearErrors(groups);
    if (iterate) {
        // The visitor returns true so that the walk goes on to the next sub-owner. Passing true
        // down makes the clearing reach every nested level.
        iterateSubOwners([&groups](const DomItem &subOwner) {
            subOwner.clearErrors(groups, true);
            return true;
        });
    }
}

namespace {

// A document added under semantic analysis is filled on first use, and the
// fill adds its messages to the document and to the environment's record of
// it. Reading those errors is such a use: the fill runs before the errors are
// read, so that the read that starts it sees its messages.
void fillBeforeReadingErrors(const std::shared_ptr<OwningItem> &o)
{
    std::shared_ptr<ZelFile> file = std::dynamic_pointer_cast<ZelFile>(o);
    if (!file) {
        // The item may also be the environment's record of a file. In that case the file to fill
        // is the record's current item.
        if (const auto record = std::dynamic_pointer_cast<ExternalItemInfoBase>(o))
            file = std::dynamic_pointer_cast<ZelFile>(record->currentItem());
    }
    if (file && !file->isPopulated())
        file->ensurePopulated();
}

} // namespace

// Visits the owner's own errors first, then, if `iterate` is set, those of its sub-owners,
// recursively. A visitor that returns false ends the whole walk, as each level passes the false
// upwards.
bool DomItem::iterateErrors(
    FunctionRef<bool(const DomItem &source, const ErrorMessage &msg)> visitor, bool iterate,
    const Path &inPath) const
{
    if (const std::shared_ptr<OwningItem> o = owningItemPtr()) {
        fillBeforeReadingErrors(o);
        if (!o->iterateErrors(owner(), visitor, inPath))
            return false;
    }
    if (iterate) {
        if (!iterateSubOwners([&](const DomItem &subOwner) {
                return subOwner.iterateErrors(visitor, true, inPath);
            }))
            return false;
    }
    return true;
}

bool DomItem::iterateSubOwners(FunctionRef<bool(const DomItem &owner)> visitor) const
{
    const std::shared_ptr<OwningItem> o = owningItemPtr();
    // True means that the walk was not stopped. With no owner there is nothing to visit, and false
    // would make iterateErrors() report a stop that no visitor asked for.
    if (!o)
        return true;
    return o->iterateSubOwners(owner(), visitor);
}

// Copies the whole owner, not just this element, and then follows the path from the owner to
// return the matching element inside the copy. A detached copy keeps the present top and is added
// to no environment. Otherwise the copy is placed in a newly made environment.
MutableDomItem DomItem::makeCopy(CopyOption option) const
{
    if (m_kind == DomType::Empty)
        return MutableDomItem();
    const DomItem o = owner();
    if (option == CopyOption::Detached) {
        const DomItem copy = copiedOwnerItem(m_owner, o, m_top, m_ownerPath);
        return MutableDomItem(copy.path(pathFromOwner()));
    }

    std::shared_ptr<DomEnvironment> newEnv;
    const DomItem env = environment();
    if (const std::shared_ptr<DomEnvironment> parent = env.ownerAs<DomEnvironment>()) {
        newEnv = std::make_shared<DomEnvironment>(parent, parent->loadPaths(), parent->options(),
                                                  parent->domCreationOption());
        // When this item is the environment itself, the new environment built on it is already the
        // result, and no owner has to be added.
        const DomEnvironment *const *element = std::get_if<const DomEnvironment *>(&m_element);
        if (element && *element == parent.get())
            return MutableDomItem(DomItem(newEnv));
    } else if (const std::shared_ptr<DomUniverse> universe = top().ownerAs<DomUniverse>()) {
        // With only a universe on top there is no parent environment to take settings from, so the
        // new one starts with no load paths and fixed options.
        newEnv = std::make_shared<DomEnvironment>(VList<VString>(),
                                                  DomEnvironment::Option::SingleThreaded |
                                                      DomEnvironment::Option::NoDependencies,
                                                  DomCreationOption::Plain, universe);
    } else {
        return MutableDomItem();
    }

    const DomItem copy = copiedOwnerItem(m_owner, o, ItemTop(newEnv), m_ownerPath);
    // The switch looks at the owner's kind, not the item's. For an item nested inside a ZelFile,
    // `o` is the file, so the file's copy is added.
    switch (o.internalKind()) {
    case DomType::ZelDirectory:
        newEnv->addZelDirectory(copy.ownerAs<ZelDirectory>(), AddOption::Overwrite);
        break;
    case DomType::ZeldirFile:
        newEnv->addZeldirFile(copy.ownerAs<ZeldirFile>(), AddOption::Overwrite);
        break;
    case DomType::JsFile:
        newEnv->addJsFile(copy.ownerAs<JsFile>(), AddOption::Overwrite);
        break;
    case DomType::ZelFile:
        newEnv->addZelFile(copy.ownerAs<ZelFile>(), AddOption::Overwrite);
        break;
    case DomType::ZeltypesFile:
        newEnv->addZeltypesFile(copy.ownerAs<ZeltypesFile>(), AddOption::Overwrite);
        break;
    case DomType::GlobalScope:
        newEnv->addGlobalScope(copy.ownerAs<GlobalScope>(), AddOption::Overwrite);
        break;
    // These owners have no add call here, so the copy is dropped and the caller gets an empty item
    // after a warning.
    case DomType::ModuleIndex:
    case DomType::ScriptExpression:
    case DomType::AstComments:
    case DomType::MockOwner:
    case DomType::LoadInfo:
    case DomType::FileLocationsNode:
    case DomType::DomEnvironment:
    case DomType::DomUniverse:
        warnCopy("DomItem::makeCopy ", m_kind, " does not support binding to environment");
        return MutableDomItem();
    default:
        warnCopy("DomItem::makeCopy(", m_kind, ") is not an known OwningItem");
        return MutableDomItem();
    }
    return MutableDomItem(copy.path(pathFromOwner()));
}

ErrorGroups DomItem::myErrors()
{
    // The group list is built once, on the first call, and each caller gets its own copy.
    static const ErrorGroups groups{domErrorGroup()};
    return groups;
}

ErrorGroups DomItem::myResolveErrors()
{
    // Extends the plain group with "Resolve", which sets messages from resolving apart from those
    // under myErrors().
    static const ErrorGroups groups{domErrorGroup(), ErrorGroup("Resolve")};
    return groups;
}

} // namespace Dom
} // namespace VZelJS
