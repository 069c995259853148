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
    return VStringView(*names.insert(name).first);
}

// An item on the owner held by the variant, under self's top.
DomItem itemOnOwner(const DomItem &self, const ItemOwner &owner)
{
    return std::visit(
        [&self](auto &&o) -> DomItem {
            using T = std::decay_t<decltype(o)>;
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

VMap<VString, ItemOwner> DomTop::extraOwningItems() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_extraOwningItems;
}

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

std::shared_ptr<DomUniverse>
DomUniverse::guaranteeUniverse(const std::shared_ptr<DomUniverse> &univ)
{
    static std::atomic<int> counter{0};
    if (univ)
        return univ;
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

bool DomUniverse::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!DomTop::iterateDirectSubpaths(self, visitor))
        return false;
    const PathEls::PathComponent nameC = PathEls::Field(VStringView(u"name"));
    return visitor(nameC, [this, &self, &nameC]() { return self.subDataItem(nameC, m_name); });
}

std::shared_ptr<OwningItem> DomUniverse::doCopy(const DomItem &) const
{
    static const VRegularExpression copyName(
        VRegularExpression::anchoredPattern(VStringView(u".*Copy([0-9]*)$")));
    const VRegularExpressionMatch m = copyName.match(m_name);
    VString newName;
    if (m.hasMatch()) {
        bool ok = false;
        int n = m.captured(1).toInt(&ok);
        if (!ok)
            n = 0;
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

ExternalItemInfoBase::ExternalItemInfoBase(const ExternalItemInfoBase &o)
    : OwningItem(o), m_canonicalPath(o.m_canonicalPath), m_currentExposedAt(o.currentExposedAt())
{}

Path ExternalItemInfoBase::canonicalPath(const DomItem &) const
{
    return m_canonicalPath;
}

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

VDateTime ExternalItemInfoBase::lastDataUpdateAt() const
{
    if (const std::shared_ptr<ExternalOwningItem> c = currentItem())
        return c->lastDataUpdateAt();
    return OwningItem::lastDataUpdateAt();
}

void ExternalItemInfoBase::refreshedDataAt(VDateTime tNew)
{
    if (const std::shared_ptr<ExternalOwningItem> c = currentItem())
        c->refreshedDataAt(tNew);
    OwningItem::refreshedDataAt(tNew);
}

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
    const DomItem valid = u.path(c->canonicalPath().dropFront().dropTail(), &silentError)
                              .field(VStringView(u"validItem"));
    return valid ? valid.revision() : 0;
}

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

template<class T>
ExternalItemInfo<T>::ExternalItemInfo(const ExternalItemInfo &o)
    : ExternalItemInfoBase(o), m_current(o.m_current)
{}

template<class T> std::shared_ptr<OwningItem> ExternalItemInfo<T>::doCopy(const DomItem &) const
{
    return std::make_shared<ExternalItemInfo<T>>(*this);
}

template<class T> std::shared_ptr<ExternalOwningItem> ExternalItemInfo<T>::currentItem() const
{
    return m_current;
}

template<class T> DomItem ExternalItemInfo<T>::currentItem(const DomItem &self) const
{
    return self.copy(m_current);
}

template class ExternalItemInfo<GlobalScope>;
template class ExternalItemInfo<ZelDirectory>;
template class ExternalItemInfo<ZeldirFile>;
template class ExternalItemInfo<ZelFile>;
template class ExternalItemInfo<JsFile>;
template class ExternalItemInfo<ZeltypesFile>;

// ---- DomEnvironment

template<> struct DomEnvironment::TableOf<GlobalScope>
{
    static constexpr auto member = &DomEnvironment::m_globalScopeWithName;
};
template<> struct DomEnvironment::TableOf<ZelDirectory>
{
    static constexpr auto member = &DomEnvironment::m_zelDirectoryWithPath;
};
template<> struct DomEnvironment::TableOf<ZeldirFile>
{
    static constexpr auto member = &DomEnvironment::m_zeldirFileWithPath;
};
template<> struct DomEnvironment::TableOf<ZelFile>
{
    static constexpr auto member = &DomEnvironment::m_zelFileWithPath;
};
template<> struct DomEnvironment::TableOf<JsFile>
{
    static constexpr auto member = &DomEnvironment::m_jsFileWithPath;
};
template<> struct DomEnvironment::TableOf<ZeltypesFile>
{
    static constexpr auto member = &DomEnvironment::m_zeltypesFileWithPath;
};

DomEnvironment::DomEnvironment(const VList<VString> &loadPaths, Options options,
                               DomCreationOption creationOption,
                               const std::shared_ptr<DomUniverse> &universe)
    : m_options(options), m_universe(DomUniverse::guaranteeUniverse(universe)),
      m_loadPaths(loadPaths), m_domCreationOption(creationOption)
{}

DomEnvironment::DomEnvironment(const std::shared_ptr<DomEnvironment> &parent,
                               const VList<VString> &loadPaths, Options options,
                               DomCreationOption creationOption)
    : m_options(options), m_base(parent), m_loadPaths(loadPaths),
      m_domCreationOption(creationOption)
{}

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

Path DomEnvironment::canonicalPath() const
{
    return Path::fromRoot(PathRoot::Env);
}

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

std::shared_ptr<OwningItem> DomEnvironment::doCopy(const DomItem &) const
{
    if (m_base)
        return std::make_shared<DomEnvironment>(m_base, m_loadPaths, m_options,
                                                m_domCreationOption);
    return std::make_shared<DomEnvironment>(m_loadPaths, m_options, m_domCreationOption,
                                            m_universe);
}

std::shared_ptr<DomEnvironment> DomEnvironment::makeCopy(const DomItem &self) const
{
    return std::static_pointer_cast<DomEnvironment>(doCopy(self));
}

bool DomEnvironment::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!DomTop::iterateDirectSubpaths(self, visitor))
        return false;
    const PathEls::PathComponent universeC = PathEls::Field(VStringView(u"universe"));
    if (!visitor(universeC, [this]() { return DomItem(universe()); }))
        return false;
    const PathEls::PathComponent optionsC = PathEls::Field(VStringView(u"options"));
    if (!visitor(optionsC,
                 [&]() { return self.subDataItem(optionsC, VCborValue(int(m_options.toInt()))); }))
        return false;
    const PathEls::PathComponent baseC = PathEls::Field(VStringView(u"base"));
    if (!visitor(baseC, [this]() { return DomItem(m_base); }))
        return false;
    const PathEls::PathComponent loadPathsC = PathEls::Field(VStringView(u"loadPaths"));
    if (!visitor(loadPathsC, [&]() {
            VCborArray paths;
            for (const VString &p : loadPaths())
                paths.append(VCborValue(p));
            return self.subDataItem(loadPathsC, VCborValue(paths));
        }))
        return false;
    const PathEls::PathComponent scopeNameC = PathEls::Field(VStringView(u"globalScopeName"));
    if (!visitor(scopeNameC, [&]() { return self.subDataItem(scopeNameC, m_globalScopeName); }))
        return false;

    // The tables of records, searched through the whole base chain; keys and
    // entries are computed only when the map is used.
    auto table = [&](VStringView name, VStringView elType, auto keys, auto lookup) {
        const PathEls::PathComponent c = PathEls::Field(name);
        return visitor(c, [&]() {
            return self.copy(Map(
                Path::fromField(name),
                [this, lookup](const DomItem &map, const VString &key) {
                    return map.copy((this->*lookup)(key, EnvLookup::ThisAndBases));
                },
                [this, keys](const DomItem &) { return (this->*keys)(EnvLookup::ThisAndBases); },
                elType.toString()));
        });
    };
    return table(VStringView(u"globalScopeWithName"), VStringView(u"GlobalScope"),
                 &DomEnvironment::globalScopeNames, &DomEnvironment::globalScopeWithName) &&
           table(VStringView(u"zelDirectoryWithPath"), VStringView(u"ZelDirectory"),
                 &DomEnvironment::zelDirectoryPaths, &DomEnvironment::zelDirectoryWithPath) &&
           table(VStringView(u"zeldirFileWithPath"), VStringView(u"ZeldirFile"),
                 &DomEnvironment::zeldirFilePaths, &DomEnvironment::zeldirFileWithPath) &&
           table(VStringView(u"zelFileWithPath"), VStringView(u"ZelFile"),
                 &DomEnvironment::zelFilePaths, &DomEnvironment::zelFileWithPath) &&
           table(VStringView(u"jsFileWithPath"), VStringView(u"JsFile"),
                 &DomEnvironment::jsFilePaths, &DomEnvironment::jsFileWithPath) &&
           table(VStringView(u"zeltypesFileWithPath"), VStringView(u"ZeltypesFile"),
                 &DomEnvironment::zeltypesFilePaths, &DomEnvironment::zeltypesFileWithPath) &&
           self.dvItemField(visitor, u"moduleIndexWithUri",
                            [this, &self]() { return moduleIndexMap(self); });
}

template<class T>
void DomEnvironment::addExternalItem(const std::shared_ptr<T> &file, AddOption option)
{
    if (!file)
        return;
    auto record = std::make_shared<ExternalItemInfo<T>>(file, VDateTime::currentDateTimeUtc(), 0,
                                                        file->lastDataUpdateAt());
    const VString key = file->canonicalFilePath();
    std::lock_guard<std::mutex> lock(mutex());
    Table<T> &table = this->*TableOf<T>::member;
    if (option == AddOption::KeepExisting && table.contains(key))
        return;
    table.insert(key, record);
}

template<class T>
std::shared_ptr<ExternalItemInfo<T>> DomEnvironment::lookupRecord(const VString &key,
                                                                  EnvLookup lookup) const
{
    if (lookup != EnvLookup::BasesOnly) {
        std::lock_guard<std::mutex> lock(mutex());
        const Table<T> &table = this->*TableOf<T>::member;
        auto it = table.find(key);
        if (it != table.end())
            return it.value();
    }
    if (lookup != EnvLookup::ThisOnly && m_base)
        return m_base->lookupRecord<T>(key, EnvLookup::ThisAndBases);
    return nullptr;
}

template<class T> VSet<VString> DomEnvironment::recordKeys(EnvLookup lookup) const
{
    VSet<VString> res;
    if (lookup != EnvLookup::BasesOnly) {
        Table<T> snapshot;
        {
            std::lock_guard<std::mutex> lock(mutex());
            snapshot = this->*TableOf<T>::member;
        }
        for (auto it = snapshot.begin(); it != snapshot.end(); ++it)
            res.insert(it.key());
    }
    if (lookup != EnvLookup::ThisOnly && m_base) {
        for (const VString &k : m_base->recordKeys<T>(EnvLookup::ThisAndBases))
            res.insert(k);
    }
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
}

void DomEnvironment::addZeltypesFile(const std::shared_ptr<ZeltypesFile> &file, AddOption option)
{
    addExternalItem(file, option);
}

void DomEnvironment::addGlobalScope(const std::shared_ptr<GlobalScope> &scope, AddOption option)
{
    addExternalItem(scope, option);
}

std::shared_ptr<ExternalItemInfo<ZelDirectory>>
DomEnvironment::zelDirectoryWithPath(const VString &path, EnvLookup lookup) const
{
    return lookupRecord<ZelDirectory>(path, lookup);
}

std::shared_ptr<ExternalItemInfo<ZeldirFile>>
DomEnvironment::zeldirFileWithPath(const VString &path, EnvLookup lookup) const
{
    return lookupRecord<ZeldirFile>(path, lookup);
}

std::shared_ptr<ExternalItemInfo<JsFile>> DomEnvironment::jsFileWithPath(const VString &path,
                                                                         EnvLookup lookup) const
{
    return lookupRecord<JsFile>(path, lookup);
}

std::shared_ptr<ExternalItemInfo<ZelFile>> DomEnvironment::zelFileWithPath(const VString &path,
                                                                           EnvLookup lookup) const
{
    return lookupRecord<ZelFile>(path, lookup);
}

std::shared_ptr<ExternalItemInfo<ZeltypesFile>>
DomEnvironment::zeltypesFileWithPath(const VString &path, EnvLookup lookup) const
{
    return lookupRecord<ZeltypesFile>(path, lookup);
}

std::shared_ptr<ExternalItemInfo<GlobalScope>>
DomEnvironment::globalScopeWithName(const VString &name, EnvLookup lookup) const
{
    return lookupRecord<GlobalScope>(name, lookup);
}

VSet<VString> DomEnvironment::zelDirectoryPaths(EnvLookup lookup) const
{
    return recordKeys<ZelDirectory>(lookup);
}

VSet<VString> DomEnvironment::zeldirFilePaths(EnvLookup lookup) const
{
    return recordKeys<ZeldirFile>(lookup);
}

VSet<VString> DomEnvironment::jsFilePaths(EnvLookup lookup) const
{
    return recordKeys<JsFile>(lookup);
}

VSet<VString> DomEnvironment::zelFilePaths(EnvLookup lookup) const
{
    return recordKeys<ZelFile>(lookup);
}

VSet<VString> DomEnvironment::zeltypesFilePaths(EnvLookup lookup) const
{
    return recordKeys<ZeltypesFile>(lookup);
}

VSet<VString> DomEnvironment::globalScopeNames(EnvLookup lookup) const
{
    return recordKeys<GlobalScope>(lookup);
}

bool DomEnvironment::commitToBase(const DomItem &, const std::shared_ptr<DomEnvironment> &validEnv)
{
    if (!m_base)
        return false;
    Table<GlobalScope> globalScopes;
    Table<ZelDirectory> directories;
    Table<ZeldirFile> zeldirFiles;
    Table<ZelFile> zelFiles;
    Table<JsFile> jsFiles;
    Table<ZeltypesFile> zeltypesFiles;
    {
        std::lock_guard<std::mutex> lock(mutex());
        globalScopes = m_globalScopeWithName;
        directories = m_zelDirectoryWithPath;
        zeldirFiles = m_zeldirFileWithPath;
        zelFiles = m_zelFileWithPath;
        jsFiles = m_jsFileWithPath;
        zeltypesFiles = m_zeltypesFileWithPath;
    }
    auto writeInto = [&](DomEnvironment &target) {
        std::lock_guard<std::mutex> lock(target.mutex());
        target.m_globalScopeWithName.insert(globalScopes);
        target.m_zelDirectoryWithPath.insert(directories);
        target.m_zeldirFileWithPath.insert(zeldirFiles);
        target.m_zelFileWithPath.insert(zelFiles);
        target.m_jsFileWithPath.insert(jsFiles);
        target.m_zeltypesFileWithPath.insert(zeltypesFiles);
    };
    writeInto(*m_base);
    if (validEnv) {
        {
            std::lock_guard<std::mutex> lock(mutex());
            m_validEnvironment = validEnv;
        }
        writeInto(*validEnv);
    }
    return true;
}

// ---- ExternalItemPairBase

Path ExternalItemPairBase::canonicalPath(const DomItem &) const
{
    return Path();
}

bool ExternalItemPairBase::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> ExternalItemPairBase::doCopy(const DomItem &) const
{
    return std::make_shared<ExternalItemPairBase>(*this);
}

// ---- LoadInfo

LoadInfo::LoadInfo(const LoadInfo &o)
    : OwningItem(o), m_elementCanonicalPath(o.elementCanonicalPath())
{}

Path LoadInfo::canonicalPath(const DomItem &) const
{
    return Path();
}

bool LoadInfo::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return OwningItem::iterateDirectSubpaths(self, visitor);
}

std::shared_ptr<OwningItem> LoadInfo::doCopy(const DomItem &) const
{
    return std::make_shared<LoadInfo>(*this);
}

void LoadInfo::addError(const DomItem &self, ErrorMessage &&msg)
{
    const DomItem target = self.path(elementCanonicalPath(), &defaultErrorHandler);
    // A path that leads back to this record (the empty one does) would hand
    // the message round without end.
    if (target.owningItemPtr().get() == this) {
        defaultErrorHandler(msg);
        return;
    }
    target.addError(std::move(msg));
}

Path LoadInfo::elementCanonicalPath() const
{
    std::lock_guard<std::mutex> lock(mutex());
    return m_elementCanonicalPath;
}

} // namespace Dom
} // namespace VZelJS
