// What the item under a cursor is: its name, the scope it belongs to and its
// identifier kind, by the item's kind; member accesses resolve from their
// base outwards, one member at a time, in a loop.

#include "zells/analysis/vzellsscopesearch_p.h"
#include "zells/analysis/vzellsutils.h"

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomnavigation.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomscriptexpression.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/zel/vzelsignalnames.h"
#include "vyr/zelcompiler/vzeljstyperesolver.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace VZelLSUtils {

// What is known of one owner of script items; each part is looked up on
// first use.
struct OwnerFacts
{
    DomItem owner; // keeps the key's address taken
    std::optional<DomItem> file;
    std::optional<DomItem> method;
    std::optional<DomItem> function;
    std::optional<ScopePtr> scope;
    // The owner and the items above it, the innermost first, as a walk up
    // finds them: what the parts are read from.
    std::optional<VList<DomItem>> line;
};

// One scope search of a walk: which search, from which scope, for which
// name, with which options (and type resolver).
struct ScopeSearchKey
{
    ScopeSearchKey(int search, const VZelJSScope *scope, const VString &name, std::size_t nameHash,
                   ResolveOptions options, const VZelJSTypeResolver *resolver)
        : search(search), scope(scope), name(name), nameHash(nameHash), options(options),
          resolver(resolver)
    {}
    int search = 0;
    const VZelJSScope *scope = nullptr;
    VString name;
    std::size_t nameHash = 0; // vHash(name, 0)
    ResolveOptions options = ResolveOwnerType;
    const VZelJSTypeResolver *resolver = nullptr;
    friend bool operator==(const ScopeSearchKey &a, const ScopeSearchKey &b) = default;
};

struct ScopeSearchResult
{
    ScopePtr scope; // keeps the key's address taken
    std::optional<ExpressionType> result;
};

// The scope searches of a walk, in one flat table: the slots hold each
// key's hash and the place of its entry, so a look-up reads one slot and
// only on equal hashes the entry; the entries stand one after another in
// blocks and never move. A walk keeps some ten thousand searches and looks
// them up several times each: scattered nodes made most look-ups a miss of
// the cache. The slot of a key does not depend on its resolve option: a
// search looked up with one option and then with the other (as the
// searches do) reads the same slots twice.
class ScopeSearchTable
{
public:
    struct Entry
    {
        ScopeSearchKey key;
        ScopeSearchResult value;
    };

    // The entry of `key`, or null. Valid until the next emplace.
    const Entry *find(const ScopeSearchKey &key) const
    {
        if (m_slots.empty())
            return nullptr;
        const std::size_t hash = hashOf(key);
        for (std::size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.entry == 0)
                return nullptr;
            if (slot.hash == hash && slot.options == vuint32(key.options)) {
                const Entry &e = entry(slot.entry - 1);
                if (e.key == key)
                    return &e;
            }
        }
    }

    // Adds the entry unless `key` is kept already; the key's entry either
    // way. Valid until the next emplace.
    const Entry &emplace(const ScopeSearchKey &key, ScopeSearchResult &&value)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        const std::size_t hash = hashOf(key);
        std::size_t i = hash & m_mask;
        for (;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.entry == 0)
                break;
            if (slot.hash == hash && slot.options == vuint32(key.options) &&
                entry(slot.entry - 1).key == key)
                return entry(slot.entry - 1);
        }
        if (m_size % perBlock == 0) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(perBlock);
        }
        std::vector<Entry> &block = m_blocks.back();
        block.push_back(Entry{key, std::move(value)});
        ++m_size;
        m_slots[i] = Slot{hash, vuint32(m_size), vuint32(key.options)};
        return block.back();
    }

private:
    struct Slot
    {
        std::size_t hash = 0; // of the key but its option
        vuint32 entry = 0;    // 1-based place among the entries; 0: free
        vuint32 options = 0;
    };

    static std::size_t hashOf(const ScopeSearchKey &key)
    {
        // The slot is taken from the low bits: every part is spread over
        // all of them (the addresses are aligned).
        std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(key.scope));
        h = (h ^ (h >> 32)) * 0x9e3779b97f4a7c15ull;
        h ^= std::uint64_t(reinterpret_cast<std::uintptr_t>(key.resolver)) +
             0x632be59bd9b4e019ull * std::uint64_t(key.search);
        h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull;
        h ^= std::uint64_t(key.nameHash);
        h = (h ^ (h >> 32)) * 0x94d049bb133111ebull;
        return std::size_t(h ^ (h >> 31));
    }

    void grow()
    {
        // A few hundred searches for a small document, doubling as needed:
        // the slots move with their hashes, the entries stay in order.
        const std::size_t capacity = m_slots.empty() ? 256 : m_slots.size() * 2;
        std::vector<Slot> slots(capacity);
        const std::size_t mask = capacity - 1;
        for (const Slot &slot : m_slots) {
            if (slot.entry == 0)
                continue;
            std::size_t i = slot.hash & mask;
            while (slots[i].entry != 0)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
        m_slots = std::move(slots);
        m_mask = mask;
    }

    const Entry &entry(std::size_t i) const { return m_blocks[i / perBlock][i % perBlock]; }

    // Entries per block: a block is filled to its reserved size and never
    // grows further, so no entry moves.
    static constexpr std::size_t perBlock = 512;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::vector<Entry>> m_blocks;
    std::size_t m_size = 0;
};

// The owners of a walk's script items and their facts, by the owner's
// address: the slots hold the addresses themselves, so a look-up reads one
// slot; the facts stand in blocks that never move (a caller holds them while
// it works their parts out, which may add owners).
class OwnerTable
{
public:
    OwnerFacts *find(const void *key)
    {
        if (m_slots.empty())
            return nullptr;
        for (std::size_t i = hashOf(key) & m_mask;; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (!slot.key)
                return nullptr;
            if (slot.key == key)
                return &facts(slot.entry);
        }
    }

    // Adds the facts of `key`, which the table does not hold yet.
    OwnerFacts &add(const void *key, OwnerFacts &&added)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        std::size_t i = hashOf(key) & m_mask;
        while (m_slots[i].key)
            i = (i + 1) & m_mask;
        if (m_size % perBlock == 0) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(perBlock);
        }
        m_blocks.back().push_back(std::move(added));
        m_slots[i] = Slot{key, m_size++};
        return m_blocks.back().back();
    }

private:
    struct Slot
    {
        const void *key = nullptr; // null: free
        std::size_t entry = 0;
    };

    static std::size_t hashOf(const void *key)
    {
        const std::uint64_t h =
            std::uint64_t(reinterpret_cast<std::uintptr_t>(key)) * 0x9e3779b97f4a7c15ull;
        return std::size_t(h ^ (h >> 32));
    }

    OwnerFacts &facts(std::size_t i) { return m_blocks[i / perBlock][i % perBlock]; }

    void grow()
    {
        const std::size_t capacity = m_slots.empty() ? 64 : m_slots.size() * 2;
        std::vector<Slot> slots(capacity);
        const std::size_t mask = capacity - 1;
        for (const Slot &slot : m_slots) {
            if (!slot.key)
                continue;
            std::size_t i = hashOf(slot.key) & mask;
            while (slots[i].key)
                i = (i + 1) & mask;
            slots[i] = slot;
        }
        m_slots = std::move(slots);
        m_mask = mask;
    }

    static constexpr std::size_t perBlock = 256;
    std::vector<Slot> m_slots;
    std::size_t m_mask = 0;
    std::vector<std::vector<OwnerFacts>> m_blocks;
    std::size_t m_size = 0;
};

struct ResolveMemo::Data
{
    OwnerTable owners;
    // The scopes do not change during a walk: a search from one scope for
    // one name gives the same answer every time.
    ScopeSearchTable searches;
    // Whether a base type or one of its bases binds a name.
    ScopeSearchTable basesBind;
    // The name hashed last and its hash: the searches for one name follow
    // each other.
    VString hashedName;
    std::size_t hashedNameHash = vHash(VString(), 0);
    // Every type and extension a search from a base type meets.
    struct TypesMet
    {
        ScopePtr from; // keeps the key's address taken
        std::vector<const VZelJSScope *> types;
    };
    std::unordered_map<const VZelJSScope *, TypesMet> typesMet;
    // The chain from its script expression to the script element asked for
    // last: a name asks for it two or three times in a row.
    const DomBase *chainElement = nullptr;
    DomItem chainItem; // the item it was asked for
    VList<DomItem> chain;
    // The parents of the script items asked for last: the steps of one
    // name's resolution ask for the same parent several times.
    struct Parent
    {
        const DomBase *element = nullptr;
        DomItem child;
        DomItem parent;
    };
    // The line a walk gave for the name it is visiting, until it moves on.
    const std::vector<const DomItem *> *walkLine = nullptr;
    const DomBase *walkLineElement = nullptr;
    // Where the script expression that owns the name stands in the line (0:
    // none does).
    std::size_t walkLineOwner = 0;
    static constexpr std::size_t parentSlots = 4;
    Parent parents[parentSlots];
    std::size_t nextParent = 0;
    // What the last names resolved found that does not depend on the
    // resolve option: a member access resolves its base a second time, the
    // other way, right after the base was resolved on its own.
    struct NameFacts
    {
        const DomBase *element = nullptr;
        DomItem item;
        VString name;
        DomItem definition;
        std::optional<bool> targetBinding;
        std::optional<bool> typeName;
        std::optional<ScopePtr> referrer;
        std::optional<std::shared_ptr<VZelJSTypeResolver>> resolver;
    };
    static constexpr std::size_t nameSlots = 4;
    NameFacts names[nameSlots];
    std::size_t nextName = 0;
};

namespace {

thread_local ResolveMemo::Data *activeMemo = nullptr;

// vHash(name, 0), kept for the name hashed last (a copy of it: a string
// sharing its units has its text).
std::size_t nameHashOf(const VString &name)
{
    if (!name.isSharedWith(activeMemo->hashedName)) {
        activeMemo->hashedName = name;
        activeMemo->hashedNameHash = vHash(name, 0);
    }
    return activeMemo->hashedNameHash;
}

enum ScopeSearch {
    MethodSearch = 1,
    PropertySearch,
    PropertyBindingSearch,
    // The steps of the first two at one scope, and whether types bind a name.
    MethodAtScope,
    PropertyAtScope,
    BindingsAlongBases,
};

// Whether the same search with the other resolve option is kept and found
// nothing. The options choose only which scope a found name answers with
// (its owner or its own type), never whether a scope has the name: a
// search that found nothing one way finds nothing the other way.
bool otherOptionFoundNothing(const ScopeSearchKey &key)
{
    ScopeSearchKey other = key;
    other.options = key.options == ResolveOwnerType ? ResolveActualType : ResolveOwnerType;
    const ScopeSearchTable::Entry *kept = activeMemo->searches.find(other);
    return kept && !kept->value.result;
}

// The search's answer, worked out once per scope and name while a memo is
// active.
template<class F>
std::optional<ExpressionType> searched(ScopeSearch search, const ScopePtr &scope,
                                       const VString &name, ResolveOptions options,
                                       const VZelJSTypeResolver *resolver, F &&compute)
{
    if (!activeMemo || !scope)
        return compute();
    const ScopeSearchKey key(int(search), scope.get(), name, nameHashOf(name), options, resolver);
    if (const ScopeSearchTable::Entry *kept = activeMemo->searches.find(key))
        return kept->value.result;
    std::optional<ExpressionType> result;
    if (!otherOptionFoundNothing(key))
        result = compute();
    return activeMemo->searches.emplace(key, ScopeSearchResult{scope, std::move(result)})
        .value.result;
}

// The types and extensions a search from `base` meets, in the memo.
const std::vector<const VZelJSScope *> &typesMetFrom(const ScopePtr &base)
{
    auto it = activeMemo->typesMet.find(base.get());
    if (it != activeMemo->typesMet.end())
        return it->second.types;
    std::vector<const VZelJSScope *> types;
    const auto met = [&types](const VZelJSScope *t) {
        return std::find(types.begin(), types.end(), t) != types.end();
    };
    for (ScopePtr t = base; t && !met(t.get()); t = t->baseType()) {
        types.push_back(t.get());
        if (const ScopePtr extension = t->ownExtensionType().scope;
            extension && !met(extension.get()))
            types.push_back(extension.get());
    }
    return activeMemo->typesMet
        .emplace(base.get(), ResolveMemo::Data::TypesMet{base, std::move(types)})
        .first->second.types;
}

// The base type of `s` when a search for `name` from `s` finds exactly what
// the same search from the base type finds; else null. So it is when `s`
// adds nothing the search reads: no extension of its own and no own
// property or method of the name or of the names the name may stand for
// (the signal of a handler, the property of a changed signal or handler),
// and the search from the base never comes back to `s`. Objects differ
// from each other in such own members, while the names they use mostly come
// from the type they share.
ScopePtr sharedBaseFor(const ScopePtr &s, const VString &name)
{
    if (s->ownExtensionType().scope)
        return nullptr;
    ScopePtr base = s->baseType();
    if (!base)
        return nullptr;
    const auto own = [&s](const VString &n) { return s->hasOwnProperty(n) || s->hasOwnMethod(n); };
    if (own(name))
        return nullptr;
    for (const std::optional<VString> &derived :
         {VZelSignalNames::handlerNameToSignalName(name),
          VZelSignalNames::changedHandlerNameToPropertyName(name),
          VZelSignalNames::changedHandlerNameToSignalName(name),
          VZelSignalNames::changedSignalNameToPropertyName(name)}) {
        if (derived && own(*derived))
            return nullptr;
    }
    const std::vector<const VZelJSScope *> &met = typesMetFrom(base);
    if (std::find(met.begin(), met.end(), s.get()) != met.end())
        return nullptr;
    return base;
}

// What a search finds at the scope `s` itself (`atScope`): worked out once
// per base type when `s` adds nothing to its base's answer.
template<class F>
std::optional<ExpressionType> atScopeShared(ScopeSearch level, const ScopePtr &s,
                                            const VString &name, ResolveOptions options,
                                            F &&atScope)
{
    const ScopePtr base = sharedBaseFor(s, name);
    if (!base)
        return atScope(s);
    return searched(level, base, name, options, nullptr, [&]() { return atScope(base); });
}

// The scopes a search along the parents passed, in order: a few, kept in
// place.
class PassedScopes
{
public:
    bool contains(const VZelJSScope *scope) const
    {
        for (std::size_t i = 0; i < m_size; ++i) {
            if (at(i).get() == scope)
                return true;
        }
        return false;
    }
    void append(const ScopePtr &scope)
    {
        if (m_size < inPlace)
            m_first[m_size] = scope;
        else
            m_more.push_back(scope);
        ++m_size;
    }
    std::size_t size() const { return m_size; }
    ScopePtr &at(std::size_t i) { return i < inPlace ? m_first[i] : m_more[i - inPlace]; }
    const ScopePtr &at(std::size_t i) const
    {
        return i < inPlace ? m_first[i] : m_more[i - inPlace];
    }

private:
    static constexpr std::size_t inPlace = 8;
    ScopePtr m_first[inPlace];
    std::vector<ScopePtr> m_more;
    std::size_t m_size = 0;
};

// A search from `start` along the parents, as methodFromReferrerScope and
// propertyFromReferrerScope make it: the first answer of a scope's own
// step, every scope once. The answer is the same from each scope the
// search passed (every step before the answer found nothing, and a scope
// met again adds nothing), so it is kept for each of them, and a search
// that meets a scope kept already takes its answer: rows of objects with the
// same parent share the parent's search.
template<class F>
std::optional<ExpressionType> alongParents(ScopeSearch search, ScopeSearch level,
                                           const ScopePtr &start, const VString &name,
                                           ResolveOptions options, F &&atScope)
{
    PassedScopes passed;
    std::optional<ExpressionType> result;
    ScopeSearchKey key(int(search), start.get(), name, nameHashOf(name), options, nullptr);
    for (ScopePtr s = start; s; s = s->parentScope()) {
        if (passed.contains(s.get()))
            break;
        key.scope = s.get();
        if (const ScopeSearchTable::Entry *kept = activeMemo->searches.find(key)) {
            result = kept->value.result;
            break;
        }
        // What the search from here finds the other way is kept for the
        // scope too: nothing there is nothing from here on.
        if (otherOptionFoundNothing(key))
            break;
        passed.append(s);
        result = atScopeShared(level, s, name, options, atScope);
        if (result)
            break;
    }
    for (std::size_t i = 0; i < passed.size(); ++i) {
        ScopePtr &s = passed.at(i);
        key.scope = s.get();
        activeMemo->searches.emplace(key, ScopeSearchResult{std::move(s), result});
    }
    return result;
}

std::optional<ExpressionType> methodFrom(const ScopePtr &scope, const VString &name,
                                         ResolveOptions options)
{
    if (!activeMemo || !scope)
        return methodFromReferrerScope(scope, name, options);
    return alongParents(MethodSearch, MethodAtScope, scope, name, options,
                        [&](const ScopePtr &s) { return methodAtScope(s, name, options); });
}

std::optional<ExpressionType> propertyFrom(const ScopePtr &scope, const VString &name,
                                           ResolveOptions options)
{
    if (!activeMemo || !scope)
        return propertyFromReferrerScope(scope, name, options);
    return alongParents(PropertySearch, PropertyAtScope, scope, name, options,
                        [&](const ScopePtr &s) { return propertyAtScope(s, name, options); });
}

// Whether `s` or a type after it binds `name`, as s->propertyBindings(name)
// tells: once per base type when `s` binds nothing of the name itself and
// adds nothing to its base's search.
bool anyBindingOf(const ScopePtr &s, const VString &name)
{
    if (s->hasOwnPropertyBindings(name))
        return true;
    // Without a base, only the scope's own bindings count (an extension's
    // never do).
    if (!s->baseTypeHandle())
        return false;
    const ScopePtr base = sharedBaseFor(s, name);
    if (!base)
        return s->hasPropertyBindings(name);
    const ScopeSearchKey key(int(BindingsAlongBases), base.get(), name, nameHashOf(name),
                             ResolveOwnerType, nullptr);
    if (const ScopeSearchTable::Entry *kept = activeMemo->basesBind.find(key))
        return bool(kept->value.result);
    std::optional<ExpressionType> found;
    if (base->hasPropertyBindings(name))
        found = ExpressionType{name, base, UnknownIdentifier};
    return bool(activeMemo->basesBind.emplace(key, ScopeSearchResult{base, found}).value.result);
}

std::optional<ExpressionType> propertyBindingFrom(const ScopePtr &scope, const VString &name,
                                                  ResolveOptions options,
                                                  const VZelJSTypeResolver *resolver)
{
    if (!activeMemo || !scope)
        return propertyBindingFromReferrerScope(scope, name, options, resolver);
    // Most names are bound nowhere along the scope's types: no answer then,
    // told without keeping it.
    if (!anyBindingOf(scope, name))
        return std::nullopt;
    return searched(PropertyBindingSearch, scope, name, options, resolver, [&]() {
        return propertyBindingFromReferrerScope(scope, name, options, resolver);
    });
}

// The facts of `owner` while a memo is active, else null.
OwnerFacts *memoFor(const DomItem &owner)
{
    const void *key = owner.base();
    if (!activeMemo || !key)
        return nullptr;
    if (OwnerFacts *facts = activeMemo->owners.find(key))
        return facts;
    return &activeMemo->owners.add(key, OwnerFacts{owner, {}, {}, {}, {}, {}});
}

// Whether item.owner() is a script expression, told without making the
// owner's item.
bool ownedByScriptExpression(const DomItem &item)
{
    const DomType kind = item.internalKind();
    if (kind == DomType::Empty || domTypeIsOwningItem(kind))
        return kind == DomType::ScriptExpression;
    const auto *owner = std::get_if<std::shared_ptr<ScriptExpression>>(&item.itemOwner());
    return owner && *owner && (*owner)->kind() != DomType::Empty;
}

// memoFor(item.owner()) for an item a script expression owns: the owner's
// item is made only when the memo does not know the owner yet.
OwnerFacts *memoForOwnerOf(const DomItem &item)
{
    if (!activeMemo)
        return nullptr;
    const DomType kind = item.internalKind();
    if (kind == DomType::Empty || domTypeIsOwningItem(kind))
        return memoFor(item);
    if (const auto *owner = std::get_if<std::shared_ptr<ScriptExpression>>(&item.itemOwner());
        owner && *owner) {
        if (OwnerFacts *facts = activeMemo->owners.find(static_cast<const DomBase *>(owner->get())))
            return facts;
    }
    return memoFor(item.owner());
}

// `compute` gets the owner's facts (null without a memo) to read them from.
template<class T, class F>
T memoized(std::optional<T> OwnerFacts::*part, const DomItem &owner, F &&compute)
{
    OwnerFacts *facts = memoFor(owner);
    if (!facts)
        return compute(nullptr);
    if (!(facts->*part))
        facts->*part = compute(facts);
    return *(facts->*part);
}

// Items read in place from a part of the walk's line (from `offset`,
// upwards or, for a chain, downwards), or a list of them.
class ItemsView
{
public:
    explicit ItemsView(VList<DomItem> items) : m_items(std::move(items)) {}
    ItemsView(const std::vector<const DomItem *> *line, std::size_t offset, bool down)
        : m_line(line), m_offset(offset), m_down(down)
    {}
    vsizetype size() const
    {
        if (!m_line)
            return m_items.size();
        return vsizetype(m_down ? m_offset + 1 : m_line->size() - m_offset);
    }
    bool isEmpty() const { return size() == 0; }
    const DomItem &at(vsizetype i) const
    {
        if (!m_line)
            return m_items.at(i);
        return *(*m_line)[m_down ? m_offset - std::size_t(i) : m_offset + std::size_t(i)];
    }
    const DomItem &first() const { return at(0); }

private:
    VList<DomItem> m_items;
    const std::vector<const DomItem *> *m_line = nullptr;
    std::size_t m_offset = 0;
    bool m_down = false;
};

// The owner and the items above it: the walk's line while it holds the
// owner, else found by a walk up once.
ItemsView lineOf(OwnerFacts &facts)
{
    if (!facts.line && activeMemo && activeMemo->walkLine && activeMemo->walkLineOwner &&
        (*activeMemo->walkLine)[activeMemo->walkLineOwner]->base() == facts.owner.base())
        return ItemsView(activeMemo->walkLine, activeMemo->walkLineOwner, false);
    if (!facts.line) {
        VList<DomItem> items;
        facts.owner.visitUp([&items](const DomItem &item) {
            items.append(item);
            return true;
        });
        facts.line = std::move(items);
    }
    return ItemsView(*facts.line);
}

// What a search up from the owner for the nearest item of `kind` finds
// (the owner itself first; nothing above a parent that does not resolve).
DomItem firstOfKind(OwnerFacts &facts, DomType kind)
{
    if (facts.owner.internalKind() == kind)
        return facts.owner;
    const ItemsView line = lineOf(facts);
    if (line.size() < 2 || !line.at(1))
        return DomItem();
    for (vsizetype i = 1; i < line.size(); ++i) {
        if (line.at(i).internalKind() == kind)
            return line.at(i);
    }
    return DomItem();
}

// The nearest semantic scope along the owner's line.
ScopePtr firstScope(OwnerFacts &facts)
{
    const ItemsView line = lineOf(facts);
    for (vsizetype i = 0; i < line.size(); ++i) {
        if (const SemanticScope *handle = line.at(i).semanticScopeHandle()) {
            if (ScopePtr scope = handle->toStrongRef())
                return scope;
        }
    }
    return nullptr;
}

// The item's scope, read through its handle in place.
ScopePtr scopeOf(const DomItem &item)
{
    const SemanticScope *handle = item.semanticScopeHandle();
    return handle ? handle->toStrongRef() : nullptr;
}

// The text of an item's "identifier" field; read from a name's element
// directly, without a sub-item.
VString identifierText(const DomItem &item)
{
    if (const ScriptElementDomWrapper *w =
            std::get_if<ScriptElementDomWrapper>(&item.itemElement());
        w && item.internalKind() == DomType::ScriptIdentifierExpression) {
        if (const auto *id = dynamic_cast<const ScriptElements::IdentifierExpression *>(w->base()))
            return id->name();
    }
    return item.field(u"identifier").value().toString();
}

bool startsWithUpperCase(const VString &text)
{
    if (text.isEmpty())
        return false;
    const VChar c = text.at(0);
    return (c >= u'A' && c <= u'Z') || c.isUpper();
}

VString textAfterFirstDot(const VString &name)
{
    const vsizetype dot = name.indexOf(u'.');
    return dot < 0 ? name : name.mid(dot + 1);
}

DomItem filterUpKind(const DomItem &item, DomType kind)
{
    return item.filterUp([kind](DomType k, const DomItem &) { return k == kind; },
                         FilterUpOptions::ReturnOuter);
}

// The items from the script expression that owns `item` down to `item`
// (first the expression, last the item), reached in one descent along the
// path from the owner; empty when no script expression owns the item. A walk
// up a deep expression one parent at a time costs the depth per step.
VList<DomItem> chainOfItemInScriptExpression(const DomItem &item);

// Whether `a` and `b` show one script element on one top and owner at
// the same path to the owner: the same item.
bool sameScriptItem(const DomItem &a, const DomItem &b)
{
    return a.itemOwner() == b.itemOwner() && a.itemTop() == b.itemTop() &&
           a.ownerPathField() == b.ownerPathField();
}

const std::vector<const DomItem *> *walkLineOf(const DomItem &item);

// The chain of `item`; while a memo is active, read from the walk's line
// while the walk visits the item (the view lives as long as the line), else
// kept for the item asked for last.
ItemsView chainInScriptExpression(const DomItem &item)
{
    if (activeMemo && activeMemo->walkLineOwner) {
        if (const std::vector<const DomItem *> *line = walkLineOf(item))
            return ItemsView(line, activeMemo->walkLineOwner, true);
    }
    const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&item.itemElement());
    if (!activeMemo || !w || !w->base())
        return ItemsView(chainOfItemInScriptExpression(item));
    // The same element on the same top and owner, reached at the same
    // path to the owner: the same item.
    const DomItem &last = activeMemo->chainItem;
    if (activeMemo->chainElement != w->base() || !sameScriptItem(last, item)) {
        activeMemo->chain = chainOfItemInScriptExpression(item);
        activeMemo->chainElement = w->base();
        activeMemo->chainItem = item;
    }
    return ItemsView(activeMemo->chain);
}

VList<DomItem> chainOfItemInScriptExpression(const DomItem &item)
{
    const DomItem owner = item.owner();
    if (owner.internalKind() != DomType::ScriptExpression)
        return {};
    const Path path = item.pathFromOwner();
    // A walk that lends its trail holds the items above: up from the item
    // they come for the asking.
    if (AncestorTrail::active()) {
        VList<DomItem> up;
        up.reserve(path.length() + 1);
        item.visitUp([&up, &path](const DomItem &i) {
            up.append(i);
            return up.size() <= path.length();
        });
        if (up.size() == path.length() + 1 && up.last() &&
            up.last().internalKind() == DomType::ScriptExpression) {
            VList<DomItem> chain;
            chain.reserve(up.size());
            for (vsizetype i = up.size() - 1; i >= 0; --i)
                chain.append(up.at(i));
            return chain.last() ? chain : VList<DomItem>();
        }
    }
    // The components read in one pass (a look at component i walks the
    // path's storage from its end).
    VList<DomItem> chain{owner};
    chain.reserve(path.length() + 1);
    int i = 0;
    path.visitComponents([&](const PathEls::PathComponent &c) {
        chain.append(stepDown(chain.last(), path, i++, c));
        return bool(chain.last());
    });
    return chain.last() && chain.size() == path.length() + 1 ? chain : VList<DomItem>();
}

// The line the walk gave for `item`, while it is visiting it.
const std::vector<const DomItem *> *walkLineOf(const DomItem &item)
{
    if (!activeMemo || !activeMemo->walkLine)
        return nullptr;
    const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&item.itemElement());
    if (!w || w->base() != activeMemo->walkLineElement ||
        !sameScriptItem(*activeMemo->walkLine->front(), item))
        return nullptr;
    return activeMemo->walkLine;
}

// nearestSemanticScope and containingFile, without walking up a deep
// expression item by item.
ScopePtr nearestScopeOf(const DomItem &item)
{
    const ItemsView chain = chainInScriptExpression(item);
    for (vsizetype i = chain.size() - 1; i >= 0; --i) {
        if (ScopePtr scope = scopeOf(chain.at(i)))
            return scope;
    }
    if (chain.isEmpty()) {
        // The first scope a walk up finds: the walk's line holds the items.
        if (const std::vector<const DomItem *> *line = walkLineOf(item)) {
            for (const DomItem *up : *line) {
                if (const SemanticScope *handle = up->semanticScopeHandle(); handle && *handle)
                    return handle->toStrongRef();
            }
            return nullptr;
        }
        return item.nearestSemanticScope().toStrongRef();
    }
    return memoized(&OwnerFacts::scope, chain.first(), [&](OwnerFacts *facts) {
        return facts ? firstScope(*facts) : chain.first().nearestSemanticScope().toStrongRef();
    });
}

DomItem containingFileOf(const DomItem &item)
{
    if (!ownedByScriptExpression(item)) {
        // The first file a walk up finds, the item itself first.
        if (const std::vector<const DomItem *> *line = walkLineOf(item)) {
            for (const DomItem *up : *line) {
                if (up->internalKind() == DomType::ZelFile)
                    return *up;
            }
        }
        return item.containingFile();
    }
    OwnerFacts *facts = memoForOwnerOf(item);
    if (!facts)
        return item.owner().containingFile();
    if (!facts->file)
        facts->file = firstOfKind(*facts, DomType::ZelFile);
    return *facts->file;
}

// Whether `item` is (a part of) a name written where a type goes: the type
// of a property, a parameter or a return value. An object's name is left
// out: "font { }" names a grouped property.
bool isInTypeName(const DomItem &item)
{
    const auto typeAround = [](const DomItem &up) {
        return up.internalKind() == DomType::ScriptType &&
               up.directParent().internalKind() != DomType::ZelObject;
    };
    // Up the chain of the item's expression, read in one descent: a walk up
    // a long member chain one parent at a time costs the depth per step.
    const ItemsView chain = chainInScriptExpression(item);
    if (chain.size() >= 2) {
        vsizetype up = chain.size() - 2;
        while (up > 0 && isFieldMemberExpression(chain.at(up)))
            --up;
        if (!isFieldMemberExpression(chain.at(up)))
            return typeAround(chain.at(up));
        return typeAround(parentItem(chain.at(up)));
    }
    DomItem kept;
    const DomItem &parent = parentItemIn(item, kept);
    if (!isFieldMemberExpression(parent))
        return typeAround(parent);
    DomItem up = parentItem(parent);
    while (isFieldMemberExpression(up))
        up = parentItem(up);
    return typeAround(up);
}

std::optional<ExpressionType> resolveEnumeration(const DomItem &item, bool key)
{
    const VString name = item.field(u"name").value().toString();
    const ScopePtr scope = scopeOf(item.rootZelObject(GoTo::MostLikely));
    if (!scope)
        return std::nullopt;
    if (key && scope->hasEnumerationKey(name))
        return ExpressionType{name, findDefiningScopeForEnumerationKey(scope, name),
                              EnumerationValueIdentifier};
    if (!key && scope->hasEnumeration(name))
        return ExpressionType{name, findDefiningScopeForEnumeration(scope, name),
                              EnumerationIdentifier};
    return std::nullopt;
}

std::optional<ExpressionType> resolveBinding(const DomItem &item, ResolveOptions options)
{
    const Binding *binding = item.as<Binding>();
    if (!binding)
        return std::nullopt;
    const ScopePtr owner = scopeOf(item.zelObject(GoTo::Strict));
    const VString name = binding->name();
    if (name == u"id"_s)
        return ExpressionType{name, owner, ObjectIdIdentifier};
    if (const ScopePtr special = findScopeOfSpecialItems(owner, item)) {
        const std::optional<SignalOrProperty> r = resolveNameInZelScope(name, special);
        if (!r)
            return std::nullopt;
        if (options == ResolveOwnerType)
            return ExpressionType{name, findDefiningScopeForBinding(special, r->name), r->type};
    }
    std::optional<ExpressionType> result =
        resolveSignalOrPropertyExpressionType(name, owner, options);
    if (!result)
        vCDebug(utilsLog)
            << "VZelLSUtils::resolveExpressionType() could not resolve thetype of a Binding.";
    return result;
}

std::optional<ExpressionType> resolveMethod(const DomItem &item, ResolveOptions options)
{
    const MethodInfo *method = item.as<MethodInfo>();
    if (!method)
        return std::nullopt;
    const ScopePtr m = method->semanticScope.toStrongRef();
    if (!m)
        return std::nullopt;
    if (const ScopePtr special = findScopeOfSpecialItems(m->parentScope(), item)) {
        const std::optional<SignalOrProperty> r = resolveNameInZelScope(method->name, special);
        if (!r || options != ResolveOwnerType)
            return std::nullopt;
        return ExpressionType{method->name, findDefiningScopeForMethod(special, r->name), r->type};
    }
    const ScopePtr owner = m->scopeType() == VZelJSScope::JSFunctionScope ? m->parentScope() : m;
    std::optional<ExpressionType> result =
        resolveSignalOrPropertyExpressionType(method->name, owner, options);
    if (!result)
        vCDebug(utilsLog)
            << "VZelLSUtils::resolveExpressionType() could not resolve thetype of a MethodInfo.";
    return result;
}

// A parameter of a function written as a handler: its type is that of the
// signal's parameter at the same position.
std::optional<ExpressionType> resolveParameter(const DomItem &definition, const VString &name,
                                               ResolveOptions options)
{
    const DomItem function = definition.internalKind() == DomType::ScriptBlockStatement
                                 ? definition.directParent()
                                 : definition;
    if (function.internalKind() != DomType::ScriptFunctionExpression)
        return std::nullopt;
    const DomItem expression = function.directParent();
    if (expression.internalKind() != DomType::ScriptExpression)
        return std::nullopt;
    const DomItem binding = expression.directParent();
    if (binding.internalKind() != DomType::Binding)
        return std::nullopt;

    // A name declared inside a pattern is no entry of the list: it is an
    // ordinary name, whatever the handler.
    const DomItem parameters = function.field(u"parameters");
    vsizetype position = -1;
    for (vsizetype i = 0; i < parameters.indexes(); ++i) {
        if (parameters.index(i).field(u"identifier").value().toString() == name) {
            position = i;
            break;
        }
    }
    if (position < 0)
        return std::nullopt;

    const std::optional<ExpressionType> handler = resolveExpressionType(binding, ResolveOwnerType);
    if (!handler)
        return std::nullopt;
    if (handler->type == PropertyChangedHandlerIdentifier)
        return ExpressionType{std::nullopt, nullptr, UnknownIdentifier};
    if (handler->type != SignalHandlerIdentifier || !handler->semanticScope || !handler->name)
        return std::nullopt;
    const std::optional<VString> signalName =
        VZelSignalNames::handlerNameToSignalName(*handler->name);
    if (!signalName)
        return std::nullopt;
    const VList<VZelJSMetaMethod> signals = handler->semanticScope->methods(*signalName);
    if (signals.isEmpty())
        return std::nullopt;
    const VList<VZelJSMetaParameter> signalParameters = signals.first().parameters();
    if (position >= signalParameters.size())
        return std::nullopt;
    if (options == ResolveActualType)
        return ExpressionType{name, signalParameters.at(position).type().toStrongRef(),
                              JavaScriptIdentifier};
    return ExpressionType{name, handler->semanticScope, JavaScriptIdentifier};
}

// The facts of the name `item` shows while a memo is active (null without
// one): its text and definition on first use, the rest when asked for.
ResolveMemo::Data::NameFacts *nameFactsOf(const DomItem &item)
{
    const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&item.itemElement());
    if (!activeMemo || !w || !w->base())
        return nullptr;
    for (ResolveMemo::Data::NameFacts &facts : activeMemo->names) {
        if (facts.element == w->base() && sameScriptItem(facts.item, item))
            return &facts;
    }
    ResolveMemo::Data::NameFacts &slot = activeMemo->names[activeMemo->nextName];
    activeMemo->nextName = (activeMemo->nextName + 1) % ResolveMemo::Data::nameSlots;
    slot = ResolveMemo::Data::NameFacts{};
    slot.element = w->base();
    slot.item = item;
    slot.name = identifierText(item);
    slot.definition = findJSIdentifierDefinition(item, slot.name);
    return &slot;
}

template<class T, class F> T nameFact(std::optional<T> &fact, F &&compute)
{
    if (!fact)
        fact = compute();
    return *fact;
}

std::optional<ExpressionType> resolveIdentifier(const DomItem &item, ResolveOptions options)
{
    if (isFieldMemberAccess(item) || isFieldMemberExpression(item))
        return resolveFieldMemberExpressionType(item, options);

    ResolveMemo::Data::NameFacts *facts = nameFactsOf(item);
    const VString name = facts ? facts->name : identifierText(item);
    const DomItem definition = facts ? facts->definition : findJSIdentifierDefinition(item, name);
    if (definition) {
        const ScopePtr scope = scopeOf(definition);
        const std::optional<VZelJSScope::JavaScriptIdentifier> identifier =
            scope ? scope->jsIdentifier(name) : std::nullopt;
        if (identifier && identifier->kind == VZelJSScope::JavaScriptIdentifier::Parameter) {
            if (auto parameter = resolveParameter(definition, name, options))
                return parameter;
        }
        if (options == ResolveOwnerType)
            return ExpressionType{name, scope, JavaScriptIdentifier};
        const std::optional<VZelJSScope::JavaScriptIdentifier> own =
            scope ? scope->ownJSIdentifier(name) : std::nullopt;
        return ExpressionType{name, own ? own->scope.lock() : nullptr, JavaScriptIdentifier};
    }

    // The name of a binding of an element acting on another object (a
    // change of a state, a connection) is one of the target's names.
    const auto namesTarget = [&item]() {
        const DomItem binding = parentItem(item);
        return binding.internalKind() == DomType::Binding &&
               binding.field(u"bindingIdentifiers") == item &&
               findScopeOfSpecialItems(scopeOf(binding.zelObject(GoTo::Strict)), binding);
    };
    if (facts ? nameFact(facts->targetBinding, namesTarget) : namesTarget()) {
        if (auto target = resolveBinding(parentItem(item), options))
            return target;
    }

    const auto resolverOf = [&item]() { return typeResolverOf(containingFileOf(item)); };
    // A type name names a type, whatever property or id of the object
    // around it has the same spelling ("property font font").
    if (facts ? nameFact(facts->typeName, [&item]() { return isInTypeName(item); })
              : isInTypeName(item)) {
        const std::shared_ptr<VZelJSTypeResolver> resolver =
            facts ? nameFact(facts->resolver, resolverOf) : resolverOf();
        if (!resolver)
            return std::nullopt;
        if (resolver->seenModuleQualifiers().contains(name))
            return ExpressionType{name, nullptr, ModuleQualifierIdentifier};
        return resolveTypeName(resolver.get(), name, item, options);
    }

    const ScopePtr referrer =
        facts ? nameFact(facts->referrer, [&item]() { return nearestScopeOf(item); })
              : nearestScopeOf(item);
    if (!referrer)
        return std::nullopt;
    if (auto method = methodFrom(referrer, name, options))
        return method;
    const std::shared_ptr<VZelJSTypeResolver> resolver =
        facts ? nameFact(facts->resolver, resolverOf) : resolverOf();
    if (!resolver)
        return std::nullopt;
    if (auto binding = propertyBindingFrom(referrer, name, options, resolver.get()))
        return binding;
    if (auto property = propertyFrom(referrer, name, options))
        return property;
    if (resolver->seenModuleQualifiers().contains(name))
        return ExpressionType{name, nullptr, ModuleQualifierIdentifier};
    if (auto type = resolveTypeName(resolver.get(), name, item, options))
        return type;
    if (const ScopePtr object = resolver->scopeForId(name, referrer))
        return ExpressionType{name, object, ObjectIdIdentifier};
    const ScopePtr global = resolver->jsGlobalObject();
    std::optional<ExpressionType> fromGlobal = methodFrom(global, name, options);
    if (!fromGlobal)
        fromGlobal = propertyFrom(global, name, options);
    if (fromGlobal)
        fromGlobal->type = JavaScriptIdentifier;
    return fromGlobal;
}

std::optional<ExpressionType> resolveLiteral(const DomItem &item, ResolveOptions options)
{
    const ScopePtr owner = scopeOf(item.zelObject(GoTo::Strict));
    const VString text = item.field(u"value").value().toString();
    const ScopePtr special = findScopeOfSpecialItems(owner, item);
    if (!special) {
        // A string in a script is a value of the string type, with its
        // members.
        if (options != ResolveActualType || !item.field(u"value").value().isString())
            return std::nullopt;
        const std::shared_ptr<VZelJSTypeResolver> resolver = typeResolverOf(containingFileOf(item));
        const ScopePtr stringType = resolver ? resolver->typeForName(u"string"_s) : nullptr;
        if (!stringType)
            return std::nullopt;
        return ExpressionType{std::nullopt, stringType, UnknownIdentifier};
    }
    const std::optional<SignalOrProperty> r = resolveNameInZelScope(text, special);
    if (!r || options != ResolveOwnerType)
        return std::nullopt;
    return ExpressionType{text, findDefiningScopeForProperty(special, r->name), r->type};
}

std::optional<ExpressionType> resolveCall(const DomItem &item)
{
    const std::optional<ExpressionType> callee =
        resolveExpressionType(item.field(u"callee"), ResolveOwnerType);
    if (!callee || !callee->name || !callee->semanticScope || callee->type != MethodIdentifier)
        return std::nullopt;
    const VList<VZelJSMetaMethod> methods = callee->semanticScope->methods(*callee->name);
    if (methods.isEmpty())
        return std::nullopt;
    return ExpressionType{std::nullopt, methods.first().returnType().toStrongRef(),
                          UnknownIdentifier};
}

// One member of an access, given what its base resolved to.
std::optional<ExpressionType> resolveMember(const ExpressionType &base, const DomItem &member,
                                            ResolveOptions options)
{
    const VString name = identifierText(member);
    if (const ScopePtr &scope = base.semanticScope) {
        if (auto method = methodFrom(scope, name, options))
            return method;
        if (auto binding = propertyBindingFrom(scope, name, options, nullptr))
            return binding;
        if (auto property = propertyFrom(scope, name, options))
            return property;
        if (base.type != EnumerationIdentifier && base.type != ComponentIdentifier) {
            vCDebug(utilsLog) << "Could not find identifier expression for"
                              << domTypeToString(member.internalKind());
            return base;
        }
        const ScopePtr root =
            scopeOf(member.goToFile(scope->filePath()).rootZelObject(GoTo::MostLikely));
        if (root && root->hasEnumerationKey(name))
            return ExpressionType{name, root, EnumerationValueIdentifier};
        if (root && root->hasEnumeration(name))
            return ExpressionType{name, root, EnumerationIdentifier};
        // An inline component declares its enumerations itself.
        if (scope->isInlineComponent() && scope->hasEnumerationKey(name))
            return ExpressionType{name, findDefiningScopeForEnumerationKey(scope, name),
                                  EnumerationValueIdentifier};
        if (scope->isInlineComponent() && scope->hasEnumeration(name))
            return ExpressionType{name, findDefiningScopeForEnumeration(scope, name),
                                  EnumerationIdentifier};
        for (const VZelJSScope::Ptr &child : scope->childScopes()) {
            if (child->inlineComponentName() == name)
                return ExpressionType{name, child, ComponentIdentifier};
        }
        return std::nullopt;
    }
    if (base.type == JavaScriptIdentifier)
        return ExpressionType{name, nullptr, JavaScriptIdentifier};
    if (base.type == ModuleQualifierIdentifier && base.name) {
        const std::shared_ptr<VZelJSTypeResolver> resolver =
            typeResolverOf(member.fileObject(GoTo::Strict));
        if (!resolver)
            return std::nullopt;
        std::optional<ExpressionType> type =
            resolveTypeName(resolver.get(), u"%1.%2"_s.arg(*base.name, name), member, options);
        if (type)
            type->name = name;
        return type;
    }
    return std::nullopt;
}

} // namespace

const DomItem &parentItemIn(const DomItem &item, DomItem &kept)
{
    const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&item.itemElement());
    if (!activeMemo || !w || !w->base()) {
        kept = item.directParent();
        return kept;
    }
    for (const ResolveMemo::Data::Parent &p : activeMemo->parents) {
        if (p.element == w->base() && sameScriptItem(p.child, item))
            return p.parent;
    }
    // An item of the walk's line has the next one as its parent.
    if (const std::vector<const DomItem *> *line = activeMemo->walkLine) {
        for (std::size_t i = 0; i + 1 < line->size(); ++i) {
            const auto *on = std::get_if<ScriptElementDomWrapper>(&(*line)[i]->itemElement());
            if (on && on->base() == w->base() && sameScriptItem(*(*line)[i], item))
                return *(*line)[i + 1];
        }
    }
    ResolveMemo::Data::Parent &slot = activeMemo->parents[activeMemo->nextParent];
    activeMemo->nextParent = (activeMemo->nextParent + 1) % ResolveMemo::Data::parentSlots;
    slot.element = w->base();
    slot.child = item;
    slot.parent = item.directParent();
    return slot.parent;
}

DomItem parentItem(const DomItem &item)
{
    DomItem kept;
    const DomItem &parent = parentItemIn(item, kept);
    return &parent == &kept ? std::move(kept) : parent;
}

void noteWalkLine(const std::vector<const DomItem *> &line)
{
    if (!activeMemo)
        return;
    activeMemo->walkLine = nullptr;
    activeMemo->walkLineElement = nullptr;
    activeMemo->walkLineOwner = 0;
    if (line.size() < 2)
        return;
    const DomItem &item = *line.front();
    const ScriptElementDomWrapper *w = std::get_if<ScriptElementDomWrapper>(&item.itemElement());
    if (!w || !w->base())
        return;
    activeMemo->walkLine = &line;
    activeMemo->walkLineElement = w->base();
    ResolveMemo::Data::Parent &slot = activeMemo->parents[activeMemo->nextParent];
    activeMemo->nextParent = (activeMemo->nextParent + 1) % ResolveMemo::Data::parentSlots;
    slot.element = w->base();
    slot.child = item;
    slot.parent = *line[1];
    // The chain from the script expression that owns the item: one item of
    // the line per component of the item's path from its owner; the
    // expression's own line is the rest.
    if (!ownedByScriptExpression(item))
        return;
    const std::size_t length = std::size_t(item.pathFromOwner().length());
    if (length == 0 || line.size() <= length ||
        line[length]->internalKind() != DomType::ScriptExpression)
        return;
    activeMemo->walkLineOwner = length;
}

DomItem zelObjectOf(const DomItem &item)
{
    // The nearest object up from the item (the item itself first).
    if (const std::vector<const DomItem *> *line = walkLineOf(item)) {
        for (const DomItem *up : *line) {
            if (up->internalKind() == DomType::ZelObject)
                return *up;
        }
    }
    return item.zelObject();
}

DomItem rootZelObjectOf(const DomItem &item)
{
    // The outermost object above the item.
    if (const std::vector<const DomItem *> *line = walkLineOf(item)) {
        for (auto up = line->rbegin(); up != line->rend(); ++up) {
            if ((*up)->internalKind() == DomType::ZelObject)
                return **up;
        }
    }
    return item.rootZelObject(GoTo::MostLikely);
}

ResolveMemo::ResolveMemo() : m_data(std::make_unique<Data>()), m_previous(activeMemo)
{
    activeMemo = m_data.get();
}

ResolveMemo::~ResolveMemo()
{
    activeMemo = m_previous;
}

std::optional<ExpressionType> resolveFieldMemberExpressionType(const DomItem &item,
                                                               ResolveOptions options)
{
    // The member names from `item` down the chain's left spine, then the
    // base: a.b.c at c gives c, b and the base a.
    VList<DomItem> members{item};
    const std::vector<const DomItem *> *line = walkLineOf(item);
    // The items of the left spine, the base last.
    std::vector<DomItem> spine{parentItem(item).field(u"left")};
    while (isFieldMemberExpression(spine.back())) {
        members.append(spine.back().field(u"right"));
        spine.push_back(spine.back().field(u"left"));
    }
    const DomItem &base = spine.back();
    std::optional<ExpressionType> current;
    if (line) {
        // The walk visiting the item lends its line to the base too: the
        // spine up to the item's parent, then the item's line above it.
        std::vector<const DomItem *> baseLine;
        baseLine.reserve(spine.size() + line->size());
        for (auto up = spine.rbegin(); up != spine.rend(); ++up)
            baseLine.push_back(&*up);
        baseLine.insert(baseLine.end(), line->begin() + 1, line->end());
        noteWalkLine(baseLine);
        current = resolveExpressionType(base, ResolveActualType);
        noteWalkLine(*line);
    } else {
        current = resolveExpressionType(base, ResolveActualType);
    }
    for (vsizetype i = members.size() - 1; current && i >= 0; --i)
        current = resolveMember(*current, members.at(i), i == 0 ? options : ResolveActualType);
    return current;
}

std::optional<ExpressionType> resolveExpressionType(const DomItem &item, ResolveOptions options)
{
    switch (item.internalKind()) {
    case DomType::EnumItem:
        return resolveEnumeration(item, true);
    case DomType::EnumDecl:
        return resolveEnumeration(item, false);
    case DomType::ZelComponent: {
        const ScopePtr scope = scopeOf(item);
        if (!scope)
            return std::nullopt;
        return ExpressionType{textAfterFirstDot(item.name()), scope, ComponentIdentifier};
    }
    case DomType::Import: {
        const DomItem id = item.field(u"importId");
        if (!id || id.value().toString().isEmpty())
            return std::nullopt;
        return ExpressionType{id.value().toString(), nullptr, ModuleQualifierIdentifier};
    }
    case DomType::ZelObject: {
        const ScopePtr scope = scopeOf(item);
        if (!scope)
            return std::nullopt;
        const VString name = item.name();
        if (startsWithUpperCase(name))
            return ExpressionType{name, scope->baseType(), ComponentIdentifier};
        return ExpressionType{name, scope, GroupedPropertyIdentifier};
    }
    case DomType::PropertyDefinition: {
        const PropertyDefinition *definition = item.as<PropertyDefinition>();
        const ScopePtr scope = definition ? definition->semanticScope.toStrongRef() : nullptr;
        if (!scope)
            return std::nullopt;
        return ExpressionType{definition->name, scope, PropertyIdentifier};
    }
    case DomType::Binding:
        return resolveBinding(item, options);
    case DomType::MethodInfo:
        return resolveMethod(item, options);
    case DomType::ScriptIdentifierExpression:
        return resolveIdentifier(item, options);
    case DomType::ScriptLiteral:
        return resolveLiteral(item, options);
    case DomType::ScriptBinaryExpression:
        if (!isFieldMemberExpression(item))
            return std::nullopt;
        return resolveExpressionType(item.field(u"right"), options);
    case DomType::ScriptCallExpression:
        return resolveCall(item);
    case DomType::ScriptFunctionExpression:
        return ExpressionType{std::nullopt, scopeOf(item), FunctionExpressionIdentifier};
    case DomType::ScriptNewMemberExpression:
        return ExpressionType{item.field(u"base").value().toString(), nullptr,
                              JavaScriptIdentifier};
    default:
        vCDebug(utilsLog) << "Type" << domTypeToString(item.internalKind())
                          << "is unimplemented in VZelLSUtils::resolveExpressionType";
        return std::nullopt;
    }
}

bool findDefinitionFromItem(const DomItem &item, const VString &name)
{
    const SemanticScope *handle = item.semanticScopeHandle();
    const VZelJSScope *scope = handle ? handle->get() : nullptr;
    if (!scope)
        return false;
    vCDebug(utilsLog) << "Searching for definition in" << domTypeToString(item.internalKind());
    if (!scope->ownJSIdentifiers().contains(name))
        return false;
    vCDebug(utilsLog) << "Found scope" << scope->baseTypeName();
    return true;
}

DomItem findJSIdentifierDefinition(const DomItem &item, const VString &name)
{
    const ItemsView chain = chainInScriptExpression(item);
    DomItem method;
    DomItem function;
    if (!chain.isEmpty()) {
        for (vsizetype i = chain.size() - 1; i >= 0; --i) {
            if (findDefinitionFromItem(chain.at(i), name))
                return chain.at(i);
        }
        for (vsizetype i = chain.size() - 1; i >= 0 && !function; --i) {
            if (chain.at(i).internalKind() == DomType::ScriptFunctionExpression)
                function = chain.at(i);
        }
        const DomItem &owner = chain.first();
        method = memoized(&OwnerFacts::method, owner, [&](OwnerFacts *facts) {
            return facts ? firstOfKind(*facts, DomType::MethodInfo)
                         : filterUpKind(owner, DomType::MethodInfo);
        });
        if (!function) {
            function = memoized(&OwnerFacts::function, owner, [&](OwnerFacts *facts) {
                return facts ? firstOfKind(*facts, DomType::ScriptFunctionExpression)
                             : filterUpKind(owner, DomType::ScriptFunctionExpression);
            });
        }
    } else if (const std::vector<const DomItem *> *line = walkLineOf(item)) {
        // What the walk up and the searches for the enclosing method and
        // function below would find, read from the walk's line.
        for (const DomItem *visited : *line) {
            if (findDefinitionFromItem(*visited, name))
                return *visited;
            if (visited->internalKind() == DomType::ScriptExpression)
                break;
        }
        for (const DomItem *up : *line) {
            if (!method && up->internalKind() == DomType::MethodInfo)
                method = *up;
            if (!function && up->internalKind() == DomType::ScriptFunctionExpression)
                function = *up;
        }
    } else {
        DomItem found;
        item.visitUp([&](const DomItem &visited) {
            if (findDefinitionFromItem(visited, name)) {
                found = visited;
                return false;
            }
            return visited.internalKind() != DomType::ScriptExpression;
        });
        if (found)
            return found;
        method = filterUpKind(item, DomType::MethodInfo);
        function = filterUpKind(item, DomType::ScriptFunctionExpression);
    }
    if (method) {
        // The body's item is made only when its scope declares the name.
        const MethodInfo *info = method.as<MethodInfo>();
        const ScriptElementVariant *element =
            info && info->body ? &info->body->scriptElement() : nullptr;
        const std::shared_ptr<ScriptElement> base = element && *element ? element->base() : nullptr;
        const SemanticScope *handle = base ? base->semanticScopeHandle() : nullptr;
        const VZelJSScope *scope = handle ? handle->get() : nullptr;
        if (!info || (scope && scope->ownJSIdentifiers().contains(name))) {
            const DomItem body = method.field(u"body").field(u"scriptElement");
            if (findDefinitionFromItem(body, name))
                return body;
        }
    }
    if (function && findDefinitionFromItem(function, name))
        return function;
    return DomItem();
}

DomItem baseObject(const DomItem &object)
{
    const DomItem enclosing = object.zelObject(GoTo::Strict);
    const DomItem prototypes =
        object.internalKind() != DomType::ZelComponent && enclosing
            ? enclosing.field(u"prototypes")
            : object.component(GoTo::Strict).field(u"objects").index(0).field(u"prototypes");
    if (!prototypes || prototypes.indexes() == 0)
        return DomItem();
    if (prototypes.indexes() > 1)
        vDebug() << "Multiple prototypes found for " << object.name() << ", taking the first one.";
    return prototypes.index(0).proceedToScope();
}

} // namespace VZelLSUtils
