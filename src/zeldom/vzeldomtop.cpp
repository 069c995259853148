/*
 * Implements the two top-level containers of the DOM and the records they keep for files and
 * global scopes. A universe maps a path or name to a pair of last valid and current item, while an
 * environment maps it to a record with one current item and can sit on a parent environment.
 * Lookups try the environment itself and then go up the base chain, and commitToBase copies a
 * child's tables into its base and, when one is set, a valid environment. Tables are mostly copied
 * or read under the owner's mutex and used after its release, because that mutex is not recursive
 * and visitors and item builders may call back. Records are tied to the universe through canonical
 * paths, so the field names visited in both containers have to agree.
 */
#include "zeldom/vzeldomtop.h"

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldommock.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vregularexpression.h"

#include <atomic>
#include <mutex>
#include <set>

using namespace Vyr::Literals;

namespace VZelJS {
namespace Dom {

namespace {

// Field names of extra owning items come from callers; a path component only
// refers to its name, so each name is kept for the life of the process.
VStringView internedTopFieldName(const VString &name)
{
    static std::mutex mutex;
    static std::set<VString> names;
    std::lock_guard<std::mutex> lock(mutex);
    // std::set never moves its elements and nothing is erased here, so the view stays usable after
    // later insertions. A name already present gives a view of the text stored first.
    return VStringView(*names.insert(name).first);
}

// An item on the owner held by the variant, under self's top.
DomItem itemOnOwner(const DomItem &self, const ItemOwner &owner)
{
    return std::visit(
        [&self](auto &&o) -> DomItem {
            using T = std::decay_t<decltype(o)>;
            // An empty variant has no owner to copy from, so it yields an empty item.
            if constexpr (std::is_same_v<T, std::monostate>)
                return DomItem();
            else
                return self.copy(o);
        },
        owner);
}

} // namespace

// ---- DomTop

Path DomTop::canonicalPath(const DomItem &) const
{
    return canonicalPath();
}

bool DomTop::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    // Walks a copy, so the mutex is free while the visitor runs and a visitor may call
    // setExtraOwningItemOwner without blocking itself. The owner references handed to the makers
    // point into this copy, which lives until the walk ends.
    const VMap<VString, ItemOwner> items = extraOwningItems();
    for (auto it = items.begin(); it != items.end(); ++it) {
        const ItemOwner &owner = it.value();
        const PathEls::PathComponent c = PathEls::Field(internedTopFieldName(it.key()));
        if (!visitor(c, [&self, &owner]() { return itemOnOwner(self, owner); }))
            return false;
    }
    return true;
}

DomItem DomTop::containingObject(const DomItem &) const
{
    return DomItem();
}

// Returns a copy made under the lock; changing it does not affect the stored items.
VMap<VString, ItemOwner> DomTop::extraOwningItems() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_extraOwningItems;
}

// Storing an empty variant removes the name, so the map never gains an entry without an owner
// through this method. Any other value replaces what was stored under the name.
void DomTop::setExtraOwningItemOwner(const VString &name, const ItemOwner &owner)
{
    std::lock_guard<std::mutex> lock(mutex());
    if (std::holds_alternative<std::monostate>(owner))
        m_extraOwningItems.remove(name);
    else
        m_extraOwningItems.insert(name, owner);
}

void DomTop::clearExtraOwningItems()
{
    std::lock_guard<std::mutex> lock(mutex());
    m_extraOwningItems.clear();
}

// ---- DomUniverse

DomUniverse::DomUniverse(const VString &universeName, int derivedFrom)
    : DomTop(derivedFrom), m_name(universeName)
{}

DomItem DomUniverse::create(const VString &universeName)
{
    return DomItem(std::make_shared<DomUniverse>(universeName));
}

// A given universe is returned as it is. For null a new one is made with a numbered name: the
// first is "universe1", the next "universe2".
std::shared_ptr<DomUniverse>
DomUniverse::guaranteeUniverse(const std::shared_ptr<DomUniverse> &univ)
{
    static std::atomic<int> counter{0};
    if (univ)
        return univ;
    // fetch_add returns the value before the increment, hence the + 1. Relaxed order is enough
    // because only the uniqueness of the number matters, not its order relative to other memory.
    const int n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return std::make_shared<DomUniverse>(VStringLiteral(u"universe") + VString::number(n));
}

ErrorGroups DomUniverse::myErrors()
{
    static const ErrorGroups groups{domErrorGroup(), ErrorGroup("Universe")};
    return groups;
}

Path DomUniverse::canonicalPath() const
{
    return Path::fromRoot(PathRoot::Universe);
}

// Visits the extra owning items first, then the name, then the six tables. The first visitor call
// that returns false ends the walk, and that false is passed on.
bool DomUniverse::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!DomTop::iterateDirectSubpaths(self, visitor))
        return false;
    const PathEls::PathComponent nameC = PathEls::Field(VStringView(u"name"));
    if (!visitor(nameC, [this, &self, &nameC]() { return self.subDataItem(nameC, m_name); }))
        return false;
    // Keys and entries are read under the lock when the map is used; the
    // item of an entry is built with the lock released.
    auto table = [&]<class T>(VStringView name, VStringView elType, const Table<T> *) {
        // The unnamed pointer parameter only lets the compiler deduce T, from which
        // TableOf<T>::member picks the table. The outer maker may capture by reference because it
        // runs during the visit; the two functions given to Map capture just this, since the map
        // can call them after these locals are gone.
        const PathEls::PathComponent c = PathEls::Field(name);
        return visitor(c, [&]() {
            return self.subMapItem(Map(
                Path::fromField(name),
                [this](const DomItem &map, const VString &key) {
                    std::shared_ptr<ExternalItemPair<T>> record;
                    {
                        std::lock_guard<std::mutex> lock(mutex());
                        // Yields null for an unknown key, without adding an entry to the table.
                        record = (this->*TableOf<T>::member).value(key);
                    }
                    return map.copy(record);
                },
                [this](const DomItem &) {
                    // The table is copied under the lock and its keys are collected afterwards,
                    // which keeps the locked stretch short.
                    Table<T> snapshot;
                    {
                        std::lock_guard<std::mutex> lock(mutex());
                        snapshot = this->*TableOf<T>::member;
                    }
                    VSet<VString> keys;
                    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
                        keys.insert(it.key());
                    return keys;
                },
                elType.toString()));
        });
    };
    // The null pointers carry a type and are never dereferenced. The names have to match those
    // visited by DomEnvironment, because lastRevision and lastValidRevision take an item's path,
    // drop its root and resolve the rest in the universe. The && chain stops at the first table
    // for which the visitor returns false.
    return table(VStringView(u"globalScopeWithName"), VStringView(u"GlobalScope"),
                 static_cast<const Table<GlobalScope> *>(nullptr)) &&
           table(VStringView(u"zelDirectoryWithPath"), VStringView(u"ZelDirectory"),
                 static_cast<const Table<ZelDirectory> *>(nullptr)) &&
           table(VStringView(u"zeldirFileWithPath"), VStringView(u"ZeldirFile"),
                 static_cast<const Table<ZeldirFile> *>(nullptr)) &&
           table(VStringView(u"zelFileWithPath"), VStringView(u"ZelFile"),
                 static_cast<const Table<ZelFile> *>(nullptr)) &&
           table(VStringView(u"jsFileWithPath"), VStringView(u"JsFile"),
                 static_cast<const Table<JsFile> *>(nullptr)) &&
           table(VStringView(u"zeltypesFileWithPath"), VStringView(u"ZeltypesFile"),
                 static_cast<const Table<ZeltypesFile> *>(nullptr));
}

// Picks the table by kind and returns null both for a path that is not stored and for a kind
// without a path table. Global scopes are such a kind, as they are keyed by name.
std::shared_ptr<ExternalItemPairBase> DomUniverse::getPathValueOrNull(DomType kind,
                                                                      const VString &path) const
{
    switch (kind) {
    case DomType::ZelDirectory:
        return m_zelDirectoryWithPath.value(path);
    case DomType::ZeldirFile:
        return m_zeldirFileWithPath.value(path);
    case DomType::JsFile:
        return m_jsFileWithPath.value(path);
    case DomType::ZelFile:
        return m_zelFileWithPath.value(path);
    case DomType::ZeltypesFile:
        return m_zeltypesFileWithPath.value(path);
    default:
        return nullptr;
    }
}

namespace {
// Whether key names path itself or something inside the folder path.
bool isAtOrBelow(const VString &key, const VString &path)
{
    // The character after the prefix keeps siblings apart: for the path "/a/b" the keys "/a/b" and
    // "/a/b/C" match, but "/a/bc" does not, as its character 4 is 'c'. Comparing the sizes first
    // keeps at() from reading past the end when both are equal. The path has to come without a
    // trailing slash: for "/a/" the character 3 of "/a/b" is 'b', so nothing below would match.
    return key.startsWith(path) && (key.size() == path.size() || key.at(path.size()) == u'/');
}

// Works for the tables of both the universe and the environment. The caller holds the mutex that
// guards the table.
template<class Table> void removeAtOrBelow(Table &table, const VString &path)
{
    table.removeIf(
        [&path](const typename Table::const_iterator &it) { return isAtOrBelow(it.key(), path); });
}
} // namespace

void DomUniverse::removePath(const VString &path)
{
    // Every key starts with the empty text: forgetting everything is never
    // what a caller with an empty path means.
    if (path.isEmpty())
        return;
    // One lock spans the five removals, so code that takes the mutex sees either none or all of
    // them done. Global scopes stay, as their keys are names and not paths.
    std::lock_guard<std::mutex> lock(mutex());
    removeAtOrBelow(m_zelDirectoryWithPath, path);
    removeAtOrBelow(m_zeldirFileWithPath, path);
    removeAtOrBelow(m_zelFileWithPath, path);
    removeAtOrBelow(m_jsFileWithPath, path);
    removeAtOrBelow(m_zeltypesFileWithPath, path);
}

// Returns the one record stored for the name, creating it on first use. The table is checked twice
// because the record is built with the lock released.
std::shared_ptr<ExternalItemPair<GlobalScope>>
DomUniverse::ensureGlobalScopeWithName(const VString &name)
{
    {
        std::lock_guard<std::mutex> lock(mutex());
        if (std::shared_ptr<ExternalItemPair<GlobalScope>> r = m_globalScopeWithName.value(name))
            return r;
    }
    // The scope gets the epoch for both exposure times instead of the current time, so these dates
    // do not depend on when the scope was first asked for.
    const VDateTime epoch = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC);
    auto scope = std::make_shared<GlobalScope>(name);
    // The same object is passed as valid and as current item, so currentIsValid() holds for the
    // new record.
    auto record = std::make_shared<ExternalItemPair<GlobalScope>>(scope, scope, epoch, epoch);
    std::lock_guard<std::mutex> lock(mutex());
    // Another thread may have stored a record since the first check. Its record wins and the one
    // built here is dropped, so that callers share a single scope per name.
    if (std::shared_ptr<ExternalItemPair<GlobalScope>> r = m_globalScopeWithName.value(name))
        return r;
    m_globalScopeWithName.insert(name, record);
    return record;
}

// Makes a new universe under a name derived from this one. Only the name is passed on: the tables
// and the extra owning items are not copied.
std::shared_ptr<OwningItem> DomUniverse::doCopy(const DomItem &) const
{
    static const VRegularExpression copyName(
        VRegularExpression::anchoredPattern(VStringView(u".*Copy([0-9]*)$")));
    const VRegularExpressionMatch m = copyName.match(m_name);
    VString newName;
    if (m.hasMatch()) {
        bool ok = false;
        // The digits may be absent, as in "xCopy", or too large for an int; in both cases toInt
        // reports failure and counting starts from 0.
        int n = m.captured(1).toInt(&ok);
        if (!ok)
            n = 0;
        // The sum is done in 64 bits, since n may be the largest int and n + 1 would then
        // overflow.
        newName = m_name + VStringLiteral(u"Copy") + VString::number(vint64(n) + 1);
    } else {
        newName = m_name + VStringLiteral(u"Copy");
    }
    return std::make_shared<DomUniverse>(newName);
}

// ---- ExternalItemInfoBase

ExternalItemInfoBase::ExternalItemInfoBase(const Path &canonicalPath,
                                           const VDateTime &currentExposedAt, int derivedFrom,
                                           const VDateTime &lastDataUpdateAt)
    : OwningItem(derivedFrom, lastDataUpdateAt), m_canonicalPath(canonicalPath),
      m_currentExposedAt(currentExposedAt)
{}

// The exposure time is read through its getter, which takes the other object's lock, because
// setCurrentExposedAt may be changing it at the same time. The canonical path is read directly; it
// is set by the constructors and has no setter here.
ExternalItemInfoBase::ExternalItemInfoBase(const ExternalItemInfoBase &o)
    : OwningItem(o), m_canonicalPath(o.m_canonicalPath), m_currentExposedAt(o.currentExposedAt())
{}

// The path fixed at construction: that of the record, which is the item's path without its last
// component.
Path ExternalItemInfoBase::canonicalPath(const DomItem &) const
{
    return m_canonicalPath;
}

// Each component is a named local because its maker captures it by reference. Values are computed
// only if the visitor calls the maker, which spares the two universe lookups behind lastRevision
// and lastValidRevision when nobody asks for them.
bool ExternalItemInfoBase::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const PathEls::PathComponent currentRevisionC = PathEls::Field(VStringView(u"currentRevision"));
    if (!visitor(currentRevisionC,
                 [&]() { return self.subDataItem(currentRevisionC, currentRevision(self)); }))
        return false;
    const PathEls::PathComponent lastRevisionC = PathEls::Field(VStringView(u"lastRevision"));
    if (!visitor(lastRevisionC,
                 [&]() { return self.subDataItem(lastRevisionC, lastRevision(self)); }))
        return false;
    const PathEls::PathComponent lastValidRevisionC =
        PathEls::Field(VStringView(u"lastValidRevision"));
    if (!visitor(lastValidRevisionC,
                 [&]() { return self.subDataItem(lastValidRevisionC, lastValidRevision(self)); }))
        return false;
    const PathEls::PathComponent currentItemC = PathEls::Field(VStringView(u"currentItem"));
    if (!visitor(currentItemC, [&]() { return currentItem(self); }))
        return false;
    const PathEls::PathComponent exposedC = PathEls::Field(VStringView(u"currentExposedAt"));
    return visitor(exposedC,
                   [&]() { return self.subDataItem(exposedC, VCborValue(currentExposedAt())); });
}

VString ExternalItemInfoBase::canonicalFilePath(const DomItem &self) const
{
    return currentItem(self).canonicalFilePath();
}

// The date of the held item wins over the record's own, so a refresh of the item is seen through
// each record that shares it. The record's date counts only when there is no item.
VDateTime ExternalItemInfoBase::lastDataUpdateAt() const
{
    if (const std::shared_ptr<ExternalOwningItem> c = currentItem())
        return c->lastDataUpdateAt();
    return OwningItem::lastDataUpdateAt();
}

// Updates the item as well as the record, because lastDataUpdateAt reads the item first. Other
// records holding the same item see the new date too.
void ExternalItemInfoBase::refreshedDataAt(VDateTime tNew)
{
    if (const std::shared_ptr<ExternalOwningItem> c = currentItem())
        c->refreshedDataAt(tNew);
    OwningItem::refreshedDataAt(tNew);
}

// Revision of the item this record holds, which may be older than the one the universe has by now;
// lastRevision gives the latter. 0 stands for no item.
int ExternalItemInfoBase::currentRevision(const DomItem &) const
{
    const std::shared_ptr<ExternalOwningItem> c = currentItem();
    return c ? c->revision() : 0;
}

int ExternalItemInfoBase::lastRevision(const DomItem &self) const
{
    const std::shared_ptr<ExternalOwningItem> c = currentItem();
    if (!c)
        return 0;
    const DomItem u = self.universe();
    if (!u)
        return 0;
    // The item's canonical path starts with a root component. Dropping it leaves a path relative
    // to a top, which is then resolved in the universe instead of the environment. An entry the
    // universe does not have is an ordinary case and gives 0 without an error report.
    const DomItem last = u.path(c->canonicalPath().dropFront(), &silentError);
    return last ? last.revision() : 0;
}

int ExternalItemInfoBase::lastValidRevision(const DomItem &self) const
{
    const std::shared_ptr<ExternalOwningItem> c = currentItem();
    if (!c)
        return 0;
    const DomItem u = self.universe();
    if (!u)
        return 0;
    // dropTail also removes the last component, the step from the record to its item, which leaves
    // the path of the pair in the universe. From there the field "validItem" leads to the last
    // valid version instead of the current one.
    const DomItem valid = u.path(c->canonicalPath().dropFront().dropTail(), &silentError)
                              .field(VStringView(u"validItem"));
    return valid ? valid.revision() : 0;
}

// Takes the lock because setCurrentExposedAt can replace the date from another thread. Callers
// must not already hold this object's mutex.
VDateTime ExternalItemInfoBase::currentExposedAt() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_currentExposedAt;
}

void ExternalItemInfoBase::setCurrentExposedAt(const VDateTime &t)
{
    std::lock_guard<std::mutex> lock(mutex());
    m_currentExposedAt = t;
}

// ---- ExternalItemInfo<T>

template<class T>
ExternalItemInfo<T>::ExternalItemInfo(const std::shared_ptr<T> &current,
                                      const VDateTime &currentExposedAt, int derivedFrom,
                                      const VDateTime &lastDataUpdateAt)
    : ExternalItemInfoBase(current ? current->canonicalPath().dropTail() : Path(), currentExposedAt,
                           derivedFrom, lastDataUpdateAt),
      m_current(current)
{}

// The copy shares the current item with the original; only the record around it is new.
template<class T>
ExternalItemInfo<T>::ExternalItemInfo(const ExternalItemInfo &o)
    : ExternalItemInfoBase(o), m_current(o.m_current)
{}

// Goes through the copy constructor above, so a copied record points to the same item and keeps
// its exposure time.
template<class T> std::shared_ptr<OwningItem> ExternalItemInfo<T>::doCopy(const DomItem &) const
{
    return std::make_shared<ExternalItemInfo<T>>(*this);
}

template<class T> std::shared_ptr<ExternalOwningItem> ExternalItemInfo<T>::currentItem() const
{
    return m_current;
}

// Builds the item from self, the DOM item of this record, where the overload without arguments
// returns the bare pointer.
template<class T> DomItem ExternalItemInfo<T>::currentItem(const DomItem &self) const
{
    return self.copy(m_current);
}

// The template's members are defined in this source file, so other sources can link only against
// the types instantiated here. A new kind of record needs its own line, and likewise one for
// ExternalItemPair at the end.
template class ExternalItemInfo<GlobalScope>;
template class ExternalItemInfo<ZelDirectory>;
template class ExternalItemInfo<ZeldirFile>;
template class ExternalItemInfo<ZelFile>;
template class ExternalItemInfo<JsFile>;
template class ExternalItemInfo<ZeltypesFile>;

// ---- DomEnvironment

DomEnvironment::DomEnvironment(const VList<VString> &loadPaths, Options options,
                               DomCreationOption creationOption,
                               const std::shared_ptr<DomUniverse> &universe)
    : m_options(options), m_universe(DomUniverse::guaranteeUniverse(universe)),
      m_loadPaths(loadPaths), m_implicitImports(defaultImplicitImports()),
      m_domCreationOption(creationOption)
{}

// An environment with a parent gets no universe of its own: m_universe stays null and universe()
// finds one through the base.
DomEnvironment::DomEnvironment(const std::shared_ptr<DomEnvironment> &parent,
                               const VList<VString> &loadPaths, Options options,
                               DomCreationOption creationOption)
    : m_options(options), m_base(parent), m_loadPaths(loadPaths),
      m_implicitImports(defaultImplicitImports()), m_domCreationOption(creationOption)
{}

// When ownerAs yields null, the constructor has guaranteeUniverse make a new, numbered universe,
// so an environment created here has one.
std::shared_ptr<DomEnvironment> DomEnvironment::create(const VList<VString> &loadPaths,
                                                       Options options,
                                                       DomCreationOption creationOption,
                                                       const DomItem &universe)
{
    return std::make_shared<DomEnvironment>(loadPaths, options, creationOption,
                                            universe.ownerAs<DomUniverse>());
}

ErrorGroups DomEnvironment::myErrors()
{
    static const ErrorGroups groups{domErrorGroup()};
    return groups;
}

// The imports a new environment starts with; both constructors store them, whether or not there is
// a parent.
VList<Import> DomEnvironment::defaultImplicitImports()
{
    return VList<Import>{Import::fromUriString(VStringLiteral(u"ZEL"), Version(1, 0)),
                         Import(ZelUri::fromUriString(VStringLiteral(u"VyrZel")), Version(6, 0))};
}

Path DomEnvironment::canonicalPath() const
{
    return Path::fromRoot(PathRoot::Env);
}

// The nearest universe going up the base chain, or null if no environment in the chain has one.
std::shared_ptr<DomUniverse> DomEnvironment::universe() const
{
    if (m_universe)
        return m_universe;
    return m_base ? m_base->universe() : nullptr;
}

VList<VString> DomEnvironment::loadPaths() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_loadPaths;
}

// An analysis that already exists is told about the new paths under the same lock, so the list and
// the analysis change together for code that takes the mutex. Without one there is nothing to
// update.
void DomEnvironment::setLoadPaths(const VList<VString> &loadPaths)
{
    std::lock_guard<std::mutex> lock(mutex());
    m_loadPaths = loadPaths;
    if (m_semanticAnalysis)
        m_semanticAnalysis->updateLoadPaths(loadPaths);
}

// The copy has the same options, load paths and creation option, and the same base or, without a
// base, the same universe. The tables of files and scopes are not copied, so the copy of a child
// starts as an empty sibling that still finds the base's entries.
std::shared_ptr<OwningItem> DomEnvironment::doCopy(const DomItem &) const
{
    // Read through the getter, which takes and releases the lock, before the new environment is
    // built.
    const VList<VString> paths = loadPaths();
    if (m_base)
        return std::make_shared<DomEnvironment>(m_base, paths, m_options, m_domCreationOption);
    return std::make_shared<DomEnvironment>(paths, m_options, m_domCreationOption, m_universe);
}

std::shared_ptr<DomEnvironment> DomEnvironment::makeCopy(const DomItem &self) const
{
    // The unchecked cast holds because both branches of doCopy create a DomEnvironment.
    return std::static_pointer_cast<DomEnvironment>(doCopy(self));
}

namespace {
// One consistent view of the load queues for one walk of an environment.
struct EnvLoadSnapshot
{
    VList<Path> loadsWithWork;
    VList<Path> inProgress;
    // Just the number of callbacks is shown in the DOM, so the callbacks themselves are not
    // copied.
    vsizetype nAllLoadedCallbacks = 0;
};

// Turns the paths into their texts and exposes them as a plain list of strings, so no element is a
// reference that could be followed.
DomItem pathsAsStrings(const DomItem &self, const PathEls::PathComponent &c,
                       const VList<Path> &paths)
{
    VList<VString> texts;
    for (const Path &p : paths)
        texts.append(p.toString());
    return self.subValueItem(c, texts);
}
} // namespace

// Visits the fields in a fixed order and returns false as soon as the visitor does. Makers capture
// locals by reference and are meant to be called during the visit.
bool DomEnvironment::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!DomTop::iterateDirectSubpaths(self, visitor))
        return false;
    const PathEls::PathComponent universeC = PathEls::Field(VStringView(u"universe"));
    // The universe is a top of its own, so it gets a new item instead of one derived from self.
    // The base below is treated the same way, with an empty item when there is none.
    if (!visitor(universeC, [this]() { return DomItem(universe()); }))
        return false;
    const PathEls::PathComponent optionsC = PathEls::Field(VStringView(u"options"));
    if (!visitor(optionsC,
                 [&]() { return self.subDataItem(optionsC, VCborValue(int(m_options.toInt()))); }))
        return false;
    const PathEls::PathComponent baseC = PathEls::Field(VStringView(u"base"));
    if (!visitor(baseC, [this]() { return m_base ? DomItem(m_base) : DomItem(); }))
        return false;
    const PathEls::PathComponent loadPathsC = PathEls::Field(VStringView(u"loadPaths"));
    if (!visitor(loadPathsC, [&]() { return self.subValueItem(loadPathsC, loadPaths()); }))
        return false;
    const PathEls::PathComponent scopeNameC = PathEls::Field(VStringView(u"globalScopeName"));
    if (!visitor(scopeNameC, [&]() { return self.subDataItem(scopeNameC, m_globalScopeName); }))
        return false;

    // The tables of records, searched through the whole base chain; keys and
    // entries are computed only when the map is used.
    auto table = [&](VStringView name, VStringView elType, auto keys, auto find) {
        // keys and find are pointers to member functions, called on this through ->*. As in the
        // universe, the functions given to Map capture by value, since they may run after this
        // method has returned.
        const PathEls::PathComponent c = PathEls::Field(name);
        return visitor(c, [&]() {
            return self.subMapItem(Map(
                Path::fromField(name),
                [this, find](const DomItem &map, const VString &key) {
                    return map.copy((this->*find)(key, EnvLookup::ThisAndBases));
                },
                [this, keys](const DomItem &) { return (this->*keys)(EnvLookup::ThisAndBases); },
                elType.toString()));
        });
    };
    // "zeldirWithPath" has no table behind it: it is computed from the zeldir files and the
    // directories, so its entries can be records of either kind. The other six names match those
    // of the universe.
    if (!(table(VStringView(u"globalScopeWithName"), VStringView(u"GlobalScope"),
                &DomEnvironment::globalScopeNames, &DomEnvironment::globalScopeWithName) &&
          table(VStringView(u"zelDirectoryWithPath"), VStringView(u"ZelDirectory"),
                &DomEnvironment::zelDirectoryPaths, &DomEnvironment::zelDirectoryWithPath) &&
          table(VStringView(u"zeldirFileWithPath"), VStringView(u"ZeldirFile"),
                &DomEnvironment::zeldirFilePaths, &DomEnvironment::zeldirFileWithPath) &&
          table(VStringView(u"zeldirWithPath"), VStringView(u"Zeldir"),
                &DomEnvironment::zelDirPaths, &DomEnvironment::zelDirWithPath) &&
          table(VStringView(u"zelFileWithPath"), VStringView(u"ZelFile"),
                &DomEnvironment::zelFilePaths, &DomEnvironment::zelFileWithPath) &&
          table(VStringView(u"jsFileWithPath"), VStringView(u"JsFile"),
                &DomEnvironment::jsFilePaths, &DomEnvironment::jsFileWithPath) &&
          table(VStringView(u"zeltypesFileWithPath"), VStringView(u"ZeltypesFile"),
                &DomEnvironment::zeltypesFilePaths, &DomEnvironment::zeltypesFileWithPath)))
        return false;

    if (!iterateModuleIndexes(self, visitor))
        return false;

    // The first of the three fields asked for takes one snapshot for all.
    std::optional<EnvLoadSnapshot> snapshot;
    // A walk that asks for none of these fields never takes the lock here. The optional is filled
    // once and not changed again, so the returned reference holds for the rest of the walk.
    auto loads = [this, &snapshot]() -> const EnvLoadSnapshot & {
        if (!snapshot) {
            std::lock_guard<std::mutex> lock(mutex());
            snapshot = EnvLoadSnapshot{m_loadsWithWork, m_inProgress, m_allLoadedCallback.size()};
        }
        return *snapshot;
    };
    const PathEls::PathComponent withWorkC = PathEls::Field(VStringView(u"loadsWithWork"));
    if (!visitor(withWorkC,
                 [&]() { return pathsAsStrings(self, withWorkC, loads().loadsWithWork); }))
        return false;
    const PathEls::PathComponent inProgressC = PathEls::Field(VStringView(u"inProgress"));
    if (!visitor(inProgressC,
                 [&]() { return pathsAsStrings(self, inProgressC, loads().inProgress); }))
        return false;
    const PathEls::PathComponent loadInfoC = PathEls::Field(VStringView(u"loadInfo"));
    if (!visitor(loadInfoC, [&]() {
            return self.subMapItem(Map(
                Path::fromField(VStringView(u"loadInfo")),
                [this](const DomItem &map, const VString &key) {
                    bool bad = false;
                    // Keys are the texts of paths, so they have to be parsed back. A problem of
                    // level Warning or above marks the key as bad, which gives an empty item
                    // instead of a lookup with a partly parsed path.
                    const Path p = Path::fromString(key, [&bad](const ErrorMessage &m) {
                        if (m.level >= ErrorLevel::Warning)
                            bad = true;
                    });
                    return bad ? DomItem() : map.copy(loadInfo(p));
                },
                [this](const DomItem &) {
                    VSet<VString> keys;
                    for (const Path &p : loadInfoPaths())
                        keys.insert(p.toString());
                    return keys;
                },
                VStringLiteral(u"LoadInfo")));
        }))
        return false;
    const PathEls::PathComponent importsC = PathEls::Field(VStringView(u"imports"));
    if (!visitor(importsC, [&]() { return self.wrap(importsC, m_implicitImports); }))
        return false;
    const PathEls::PathComponent nCallbacksC = PathEls::Field(VStringView(u"nAllLoadedCallbacks"));
    return visitor(nCallbacksC, [&]() {
        // Widened to a fixed 64-bit integer, as the size type depends on the platform while a CBOR
        // value needs a definite type.
        return self.subDataItem(nCallbacksC, VCborValue(vint64(loads().nAllLoadedCallbacks)));
    });
}

// Wraps the file in a new record and stores it under its canonical file path. A null file is
// ignored. With KeepExisting an entry already stored for the key stays; otherwise it is replaced.
template<class T>
void DomEnvironment::addExternalItem(const std::shared_ptr<T> &file, AddOption option)
{
    if (!file)
        return;
    // The record is exposed as of now but takes its data date from the file. It is built, and the
    // key fetched, before locking, so the file's methods do not run under the environment's mutex.
    auto record = std::make_shared<ExternalItemInfo<T>>(file, VDateTime::currentDateTimeUtc(), 0,
                                                        file->lastDataUpdateAt());
    const VString key = file->canonicalFilePath();
    std::lock_guard<std::mutex> lock(mutex());
    Table<T> &table = this->*TableOf<T>::member;
    // The check and the insertion share one lock; otherwise two threads adding the same key could
    // both find it absent, and the later one would overwrite an entry it was asked to keep.
    if (option == AddOption::KeepExisting && table.contains(key))
        return;
    table.insert(key, record);
}

// Searches this environment first and then its bases, so an entry here hides one with the same key
// further up. BasesOnly skips this environment and ThisOnly stops after it.
template<class T>
std::shared_ptr<ExternalItemInfo<T>> DomEnvironment::lookup(const VString &key,
                                                            EnvLookup mode) const
{
    if (mode != EnvLookup::BasesOnly) {
        std::lock_guard<std::mutex> lock(mutex());
        const Table<T> &table = this->*TableOf<T>::member;
        // find is used instead of value so that an entry ends the search even if its record is
        // null; only an absent key leads on to the base.
        auto it = table.find(key);
        if (it != table.end())
            return it.value();
    }
    // This environment's lock is already released here, so a walk up the chain holds one mutex at
    // a time. The mode changes to ThisAndBases because BasesOnly excludes just the environment the
    // call started from, not its parent.
    if (mode != EnvLookup::ThisOnly && m_base)
        return m_base->lookup<T>(key, EnvLookup::ThisAndBases);
    return nullptr;
}

// lookup is a template defined in this source file; these instantiations make it linkable from
// other sources for the six record types.
template std::shared_ptr<ExternalItemInfo<GlobalScope>>
DomEnvironment::lookup<GlobalScope>(const VString &, EnvLookup) const;
template std::shared_ptr<ExternalItemInfo<ZelDirectory>>
DomEnvironment::lookup<ZelDirectory>(const VString &, EnvLookup) const;
template std::shared_ptr<ExternalItemInfo<ZeldirFile>>
DomEnvironment::lookup<ZeldirFile>(const VString &, EnvLookup) const;
template std::shared_ptr<ExternalItemInfo<ZelFile>>
DomEnvironment::lookup<ZelFile>(const VString &, EnvLookup) const;
template std::shared_ptr<ExternalItemInfo<JsFile>> DomEnvironment::lookup<JsFile>(const VString &,
                                                                                  EnvLookup) const;
template std::shared_ptr<ExternalItemInfo<ZeltypesFile>>
DomEnvironment::lookup<ZeltypesFile>(const VString &, EnvLookup) const;

// The union of the keys along the chain, gathered base first. With {a, b} in the base and {b, c}
// here, ThisAndBases gives {a, b, c}, BasesOnly {a, b} and ThisOnly {b, c}.
template<class T> VSet<VString> DomEnvironment::recordKeys(EnvLookup mode) const
{
    VSet<VString> res;
    if (mode != EnvLookup::ThisOnly && m_base)
        res = m_base->recordKeys<T>(EnvLookup::ThisAndBases);
    if (mode == EnvLookup::BasesOnly)
        return res;
    // The base has been asked before this lock is taken, so the two mutexes are never held
    // together.
    Table<T> snapshot;
    {
        std::lock_guard<std::mutex> lock(mutex());
        snapshot = this->*TableOf<T>::member;
    }
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
        res.insert(it.key());
    return res;
}

void DomEnvironment::addZelDirectory(const std::shared_ptr<ZelDirectory> &file, AddOption option)
{
    addExternalItem(file, option);
}

void DomEnvironment::addZeldirFile(const std::shared_ptr<ZeldirFile> &file, AddOption option)
{
    addExternalItem(file, option);
}

void DomEnvironment::addJsFile(const std::shared_ptr<JsFile> &file, AddOption option)
{
    addExternalItem(file, option);
}

void DomEnvironment::addZelFile(const std::shared_ptr<ZelFile> &file, AddOption option)
{
    addExternalItem(file, option);
    // addExternalItem accepts null silently, so the pointer has to be tested again before the
    // document is registered. Registration runs after that call has released the lock, and only
    // for environments created with semantics.
    if (file && m_domCreationOption == DomCreationOption::WithSemantics)
        registerWithImporter(file);
}

void DomEnvironment::addZeltypesFile(const std::shared_ptr<ZeltypesFile> &file, AddOption option)
{
    addExternalItem(file, option);
}

void DomEnvironment::addGlobalScope(const std::shared_ptr<GlobalScope> &scope, AddOption option)
{
    addExternalItem(scope, option);
}

// Forgets the path and what lies below it in this environment only: records in a base remain and
// are found again by lookups that include the bases. An empty path would match as a prefix of
// every key, so it is refused.
void DomEnvironment::removePath(const VString &path)
{
    if (path.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(mutex());
    removeAtOrBelow(m_zelDirectoryWithPath, path);
    removeAtOrBelow(m_zeldirFileWithPath, path);
    removeAtOrBelow(m_zelFileWithPath, path);
    removeAtOrBelow(m_jsFileWithPath, path);
    removeAtOrBelow(m_zeltypesFileWithPath, path);
}

std::shared_ptr<ExternalItemInfo<ZelDirectory>>
DomEnvironment::zelDirectoryWithPath(const VString &path, EnvLookup mode) const
{
    return lookup<ZelDirectory>(path, mode);
}

std::shared_ptr<ExternalItemInfo<ZeldirFile>>
DomEnvironment::zeldirFileWithPath(const VString &path, EnvLookup mode) const
{
    return lookup<ZeldirFile>(path, mode);
}

std::shared_ptr<ExternalItemInfo<JsFile>> DomEnvironment::jsFileWithPath(const VString &path,
                                                                         EnvLookup mode) const
{
    return lookup<JsFile>(path, mode);
}

std::shared_ptr<ExternalItemInfo<ZelFile>> DomEnvironment::zelFileWithPath(const VString &path,
                                                                           EnvLookup mode) const
{
    return lookup<ZelFile>(path, mode);
}

std::shared_ptr<ExternalItemInfo<ZeltypesFile>>
DomEnvironment::zeltypesFileWithPath(const VString &path, EnvLookup mode) const
{
    return lookup<ZeltypesFile>(path, mode);
}

std::shared_ptr<ExternalItemInfo<GlobalScope>>
DomEnvironment::globalScopeWithName(const VString &name, EnvLookup mode) const
{
    // The key is the scope's name, where the other lookups use a file path.
    return lookup<GlobalScope>(name, mode);
}

std::shared_ptr<ExternalItemInfoBase> DomEnvironment::zelDirWithPath(const VString &path,
                                                                     EnvLookup mode) const
{
    // A zeldir file is stored under its own path, so the folder "/a/M" is looked up as
    // "/a/M/zeldir". This first search covers all environments the mode allows, so a zeldir file
    // in a base wins over a plain directory record in this environment.
    if (auto zeldir = lookup<ZeldirFile>(path + VStringLiteral(u"/zeldir"), mode))
        return zeldir;
    return lookup<ZelDirectory>(path, mode);
}

// Finds the scope according to the mode or creates it in this environment, going through the
// universe so that environments sharing it start from the same scope. Returns null when no
// universe can be reached or its record holds no item.
std::shared_ptr<ExternalItemInfo<GlobalScope>>
DomEnvironment::ensureGlobalScopeWithName(const VString &name, EnvLookup mode)
{
    if (auto found = lookup<GlobalScope>(name, mode))
        return found;
    const std::shared_ptr<DomUniverse> univ = universe();
    if (!univ)
        return nullptr;
    const std::shared_ptr<ExternalItemPair<GlobalScope>> univRecord =
        univ->ensureGlobalScopeWithName(name);
    if (!univRecord || !univRecord->currentItem())
        return nullptr;
    const DomItem univItem(univ);
    // doCopy wants the DOM item of the scope it copies, so one is built step by step: universe,
    // then record, then current item.
    const DomItem scopeItem = univRecord->currentItem(univItem.copy(univRecord));
    // The environment stores its own copy of the scope, so the object held by the universe is not
    // shared with it. The casts are unchecked but hold, because the record is a pair of
    // GlobalScope items.
    const std::shared_ptr<GlobalScope> scope = std::static_pointer_cast<GlobalScope>(
        std::static_pointer_cast<GlobalScope>(univRecord->currentItem())->doCopy(scopeItem));
    const VDateTime epoch = VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC);
    // Uses the epoch as the universe does, for the exposure time and for the data date.
    auto record = std::make_shared<ExternalItemInfo<GlobalScope>>(scope, epoch, 0, epoch);
    std::lock_guard<std::mutex> lock(mutex());
    // The lock was not held while the copy was made, so another thread may have stored a scope
    // meanwhile; that one is returned and the copy dropped. Only this environment's table is
    // checked here, not the bases.
    if (auto stored = m_globalScopeWithName.value(name))
        return stored;
    m_globalScopeWithName.insert(name, record);
    return record;
}

VSet<VString> DomEnvironment::zelDirectoryPaths(EnvLookup mode) const
{
    return recordKeys<ZelDirectory>(mode);
}

VSet<VString> DomEnvironment::zeldirFilePaths(EnvLookup mode) const
{
    return recordKeys<ZeldirFile>(mode);
}

VSet<VString> DomEnvironment::jsFilePaths(EnvLookup mode) const
{
    return recordKeys<JsFile>(mode);
}

VSet<VString> DomEnvironment::zelFilePaths(EnvLookup mode) const
{
    return recordKeys<ZelFile>(mode);
}

VSet<VString> DomEnvironment::zeltypesFilePaths(EnvLookup mode) const
{
    return recordKeys<ZeltypesFile>(mode);
}

VSet<VString> DomEnvironment::globalScopeNames(EnvLookup mode) const
{
    return recordKeys<GlobalScope>(mode);
}

// The folders known either as directories or through a zeldir file in them; a folder known both
// ways appears once, as the result is a set.
VSet<VString> DomEnvironment::zelDirPaths(EnvLookup mode) const
{
    VSet<VString> res = zelDirectoryPaths(mode);
    static constexpr VStringView suffix(u"/zeldir");
    for (const VString &p : zeldirFilePaths(mode)) {
        if (p.endsWith(suffix)) {
            // Undoes the key that zelDirWithPath builds: "/a/M/zeldir" has 11 characters and the
            // suffix 7, so the first 4, "/a/M", are kept.
            res.insert(p.left(p.size() - suffix.size()));
        } else {
            // A key without the suffix names no folder that could be derived from it, so it is
            // reported and left out while the remaining keys are still processed.
            myErrors()
                .warning(VString(u"Unexpected path not ending with zeldir in zeldirFilePaths: %1"_s)
                             .arg(p))
                .handle();
        }
    }
    return res;
}

// Lists this environment's own zeldir files; unlike zeldirFilePaths it does not look at the bases.
VList<VString> DomEnvironment::zeldirFiles() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_zeldirFileWithPath.keys();
}

// Publishes the content of this environment to its base and, when one is known, to the valid
// environment, then points the documents' type readers at the place they were committed to. This
// environment keeps its own tables. Returns false, with nothing changed, when there is no base.
bool DomEnvironment::commitToBase(const DomItem &self,
                                  const std::shared_ptr<DomEnvironment> &validEnv)
{
    if (!m_base)
        return false;
    Table<GlobalScope> globalScopes;
    Table<ZelDirectory> directories;
    Table<ZeldirFile> zeldirFiles;
    Table<ZelFile> zelFiles;
    Table<JsFile> jsFiles;
    Table<ZeltypesFile> zeltypesFiles;
    VHash<Path, std::shared_ptr<LoadInfo>> loads;
    ModuleIndexTable modules;
    {
        // The tables are copied under one lock, so they belong to the same moment. They are
        // written later under the target's lock alone; holding both mutexes could deadlock with a
        // thread that locks them in the opposite order.
        std::lock_guard<std::mutex> lock(mutex());
        globalScopes = m_globalScopeWithName;
        directories = m_zelDirectoryWithPath;
        zeldirFiles = m_zeldirFileWithPath;
        zelFiles = m_zelFileWithPath;
        jsFiles = m_jsFileWithPath;
        zeltypesFiles = m_zeltypesFileWithPath;
        loads = m_loadInfos;
        modules = m_moduleIndexWithUri;
        // A given valid environment is remembered for later commits, while null leaves the one
        // from an earlier commit in place.
        if (validEnv)
            m_validEnvironment = validEnv;
    }
    // Taken outside the lock: it may make the chain's objects.
    const SemanticAnalysis analysis = semanticAnalysis();
    // Only documents and scripts that parsed without errors reach the valid
    // environment.
    auto validOnly = []<class T>(const Table<T> &table) {
        // Filters a copy, so the table written to the base keeps its invalid entries. Null records
        // and records without an item are dropped along with the invalid ones.
        Table<T> res = table;
        res.removeIf([](const typename Table<T>::const_iterator &it) {
            return !it.value() || !it.value()->current() || !it.value()->current()->isValid();
        });
        return res;
    };
    // Writes all copied tables into one target under that target's lock, so code that takes the
    // mutex never sees a half-finished commit. onlyValid filters just documents and scripts;
    // directories, zeldir files, type files, scopes and load infos are passed on unfiltered.
    auto writeInto = [&](DomEnvironment &target, bool onlyValid) {
        std::lock_guard<std::mutex> lock(target.mutex());
        target.m_semanticAnalysis = analysis;
        target.m_globalScopeWithName.insert(globalScopes);
        target.m_zelDirectoryWithPath.insert(directories);
        target.m_zeldirFileWithPath.insert(zeldirFiles);
        target.m_zelFileWithPath.insert(onlyValid ? validOnly(zelFiles) : zelFiles);
        target.m_jsFileWithPath.insert(onlyValid ? validOnly(jsFiles) : jsFiles);
        target.m_zeltypesFileWithPath.insert(zeltypesFiles);
        target.m_loadInfos.insert(loads);
        // The target gets fresh copies of the child's indexes, merged with
        // what it had.
        for (auto uriIt = modules.begin(); uriIt != modules.end(); ++uriIt) {
            // operator[] creates an empty inner map for a URI the target does not know yet, which
            // the loop below then fills.
            VMap<int, std::shared_ptr<ModuleIndex>> &inner =
                target.m_moduleIndexWithUri[uriIt.key()];
            for (auto it = uriIt.value().begin(); it != uriIt.value().end(); ++it) {
                if (!it.value())
                    continue;
                auto copy = std::static_pointer_cast<ModuleIndex>(
                    it.value()->doCopy(self.copy(it.value())));
                // Merging has to come before the insertion, which replaces the very index that is
                // merged in. Because the copy is made inside writeInto, the base and the valid
                // environment each get an index of their own.
                copy->mergeWith(inner.value(it.key()));
                inner.insert(it.key(), copy);
            }
        }
    };
    // The base receives everything, including documents with errors, so it reflects the latest
    // state.
    writeInto(*m_base, false);
    std::shared_ptr<DomEnvironment> valid;
    {
        std::lock_guard<std::mutex> lock(mutex());
        // Read back from the member instead of using the argument, which may be null although an
        // earlier commit set a valid environment.
        valid = m_validEnvironment;
    }
    if (valid)
        writeInto(*valid, true);
    // The documents' scopes are filled from where they were committed to; a
    // document with errors never reaches the valid environment and is filled
    // from the base.
    const VList<VString> paths = loadPaths();
    // Runs over the copied table with no lock held, after both targets have been written, so the
    // documents can already be found where their readers will look.
    for (auto it = zelFiles.begin(); it != zelFiles.end(); ++it) {
        if (!it.value() || !it.value()->current())
            continue;
        const std::shared_ptr<ZelFile> document = it.value()->current();
        // With a valid environment set, a document that parsed goes there and one with errors to
        // the base; without one, both go to the base. The weak pointer keeps the reader from
        // prolonging the environment's life.
        const std::weak_ptr<DomEnvironment> target = valid && document->isValid() ? valid : m_base;
        retargetTypeReader(document->semanticScopeHandle(), target, paths);
    }
    return true;
}

// ---- ExternalItemPairBase

ExternalItemPairBase::ExternalItemPairBase(const VDateTime &validExposedAt,
                                           const VDateTime &currentExposedAt, int derivedFrom,
                                           const VDateTime &lastDataUpdateAt)
    : OwningItem(derivedFrom, lastDataUpdateAt), m_validExposedAt(validExposedAt),
      m_currentExposedAt(currentExposedAt)
{}

// Takes over both exposure times from the other pair; the items are copied by the derived
// template.
ExternalItemPairBase::ExternalItemPairBase(const ExternalItemPairBase &o)
    : OwningItem(o), m_validExposedAt(o.m_validExposedAt), m_currentExposedAt(o.m_currentExposedAt)
{}

// The pair's path is derived from its current item by dropping the last component, the step from
// pair to item. Without a current item the path is empty.
Path ExternalItemPairBase::canonicalPath(const DomItem &) const
{
    const std::shared_ptr<ExternalOwningItem> c = currentItem();
    return c ? c->canonicalPath().dropTail() : Path();
}

// The field names are part of how items are found: ExternalItemInfoBase::lastValidRevision asks
// for "validItem" by name, so renaming it here would make that revision 0.
bool ExternalItemPairBase::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const PathEls::PathComponent validC = PathEls::Field(VStringView(u"currentIsValid"));
    if (!visitor(validC, [&]() { return self.subDataItem(validC, currentIsValid()); }))
        return false;
    if (!visitor(PathEls::Field(VStringView(u"validItem")), [&]() { return validItem(self); }))
        return false;
    if (!visitor(PathEls::Field(VStringView(u"currentItem")), [&]() { return currentItem(self); }))
        return false;
    const PathEls::PathComponent validAtC = PathEls::Field(VStringView(u"validExposedAt"));
    if (!visitor(validAtC,
                 [&]() { return self.subDataItem(validAtC, VCborValue(m_validExposedAt)); }))
        return false;
    const PathEls::PathComponent currentAtC = PathEls::Field(VStringView(u"currentExposedAt"));
    return visitor(currentAtC,
                   [&]() { return self.subDataItem(currentAtC, VCborValue(m_currentExposedAt)); });
}

// Taken from the current item, not the valid one; empty when there is no current item.
VString ExternalItemPairBase::canonicalFilePath(const DomItem &) const
{
    const std::shared_ptr<ExternalOwningItem> c = currentItem();
    return c ? c->canonicalFilePath() : VString();
}

// Follows the current item even when the valid one is older, and uses the pair's own date only
// when there is none.
VDateTime ExternalItemPairBase::lastDataUpdateAt() const
{
    if (const std::shared_ptr<ExternalOwningItem> c = currentItem())
        return c->lastDataUpdateAt();
    return OwningItem::lastDataUpdateAt();
}

// Refreshes the current item and the pair. A valid item that is a different object keeps its date.
void ExternalItemPairBase::refreshedDataAt(VDateTime tNew)
{
    if (const std::shared_ptr<ExternalOwningItem> c = currentItem())
        c->refreshedDataAt(tNew);
    OwningItem::refreshedDataAt(tNew);
}

bool ExternalItemPairBase::currentIsValid() const
{
    // Compares the pointers, not the contents: both must be the same object. A pair with neither
    // item also counts as valid, as null equals null.
    return currentItem() == validItem();
}

// ---- ExternalItemPair<T>

template<class T>
ExternalItemPair<T>::ExternalItemPair(const std::shared_ptr<T> &valid,
                                      const std::shared_ptr<T> &current,
                                      const VDateTime &validExposedAt,
                                      const VDateTime &currentExposedAt)
    : ExternalItemPairBase(validExposedAt, currentExposedAt), m_valid(valid), m_current(current)
{}

// The new pair shares both items with this one, so the copy of a pair whose current item is valid
// answers currentIsValid() in the same way.
template<class T> std::shared_ptr<OwningItem> ExternalItemPair<T>::doCopy(const DomItem &) const
{
    return std::make_shared<ExternalItemPair<T>>(*this);
}

template<class T> std::shared_ptr<ExternalOwningItem> ExternalItemPair<T>::validItem() const
{
    return m_valid;
}

// Wraps the last valid version as a DOM item below self, which has to be the item of this pair.
template<class T> DomItem ExternalItemPair<T>::validItem(const DomItem &self) const
{
    return self.copy(m_valid);
}

template<class T> std::shared_ptr<ExternalOwningItem> ExternalItemPair<T>::currentItem() const
{
    return m_current;
}

template<class T> DomItem ExternalItemPair<T>::currentItem(const DomItem &self) const
{
    return self.copy(m_current);
}

// As with ExternalItemInfo, the members are defined here, so this list decides for which types
// other sources can use the pair.
template class ExternalItemPair<GlobalScope>;
template class ExternalItemPair<ZelDirectory>;
template class ExternalItemPair<ZeldirFile>;
template class ExternalItemPair<ZelFile>;
template class ExternalItemPair<JsFile>;
template class ExternalItemPair<ZeltypesFile>;

} // namespace Dom
} // namespace VZelJS
