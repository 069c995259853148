#include "zeldom/vzeldomcompare.h"

#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vcborvalue.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <variant>
#include <vector>

namespace VZelJS {
namespace Dom {

namespace {

// Both without owner, or the same owning-item object in the same alternative.
bool sameOwner(const ItemOwner &a, const ItemOwner &b)
{
    if (a.index() != b.index())
        return false;
    return std::visit(
        [&b](auto &&o) -> bool {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return true;
            else
                return o.get() == std::get<T>(b).get();
        },
        a);
}

// The questions a comparison asks of a field filter for every element of a
// document, asked of the filter's tables directly.
class Gate
{
public:
    explicit Gate(const FieldFilter &filter) : m_filter(filter) {}

    // Whether the entry is left out whatever it holds (then it is not built).
    bool drops(DomType kind, const PathEls::PathComponent &c) const
    {
        return m_filter.dropsAnySubItem(kind, c);
    }
    // Whether the entry takes part.
    bool takes(const DomItem &item, const PathEls::PathComponent &c, const DomItem &sub) const
    {
        return m_filter(item, c, sub);
    }

private:
    const FieldFilter &m_filter;
};

// Whether the entry takes part: the gate's answer when there is one.
bool passes(DomCompareFilter filter, Gate *gate, const DomItem &item,
            const PathEls::PathComponent &c, const DomItem &sub)
{
    return gate ? gate->takes(item, c, sub) : filter(item, c, sub);
}

// The path of the entry being compared, as a chain of the components on the
// way to it: the path itself is made only for a change that is reported.
struct PathSegment
{
    enum class Kind { Base, Field, Key, Index };
    const PathSegment *parent = nullptr;
    const Path *base = nullptr; // of the Base segment
    Kind kind = Kind::Base;
    VStringView name;
    vint64 index = 0;

    Path toPath() const
    {
        switch (kind) {
        case Kind::Base:
            return *base;
        case Kind::Field:
            return parent->toPath().withField(name.toString());
        case Kind::Key:
            return parent->toPath().withKey(name.toString());
        case Kind::Index:
            return parent->toPath().withIndex(index);
        }
        return Path();
    }
};

bool compareItems(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                  DomCompareFilter filter, Gate *gate, const PathSegment &basePath);

bool compareLists(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                  DomCompareFilter filter, Gate *gate, const PathSegment &basePath)
{
    const vint64 n = i1.indexes();
    if (n != i2.indexes())
        return change(basePath.toPath(), i1, i2);
    for (vint64 i = 0; i < n; ++i) {
        const PathEls::PathComponent c = PathEls::Index(i);
        if (gate && (gate->drops(i1.internalKind(), c) || gate->drops(i2.internalKind(), c)))
            continue;
        const DomItem x = i1.index(i);
        const DomItem y = i2.index(i);
        if (!passes(filter, gate, i1, c, x) || !passes(filter, gate, i2, c, y))
            continue;
        if (!i1.isCanonicalChild(x) || !i2.isCanonicalChild(y))
            continue;
        const PathSegment entry{&basePath, nullptr, PathSegment::Kind::Index, VStringView(), i};
        if (!compareItems(x, y, change, filter, gate, entry))
            return false;
    }
    return true;
}

// One named entry of an item (a field of an object, a key of a map): the
// entry found under the name and whether it takes part in the comparison.
struct NamedEntry
{
    VString name;
    DomItem item;
    bool takes = false;
};

// The fields of an object in name order (the names its fields() gives),
// looked up in one walk of its direct subpaths instead of one walk per name.
// A name designates the first entry of that name, as a lookup by name does;
// a name the walk does not meet is asked of field(). An entry the gate drops
// is never built.
std::vector<NamedEntry> objectEntries(const DomItem &item, DomCompareFilter filter, Gate *gate)
{
    VList<VString> names = item.fields();
    std::sort(names.begin(), names.end());
    const DomType kind = item.internalKind();
    std::vector<NamedEntry> res(size_t(names.size()));
    std::vector<char> state(res.size(), 0); // 0 to find, 1 found, 2 dropped
    vsizetype toFind = 0;
    for (vsizetype i = 0; i < names.size(); ++i) {
        res[size_t(i)].name = names.at(i);
        if (gate && gate->drops(kind, PathEls::Field(VStringView(names.at(i)))))
            state[size_t(i)] = 2;
        else
            ++toFind;
    }
    if (toFind > 0) {
        item.iterateDirectSubpaths([&](const PathEls::PathComponent &c, DomItemMaker maker) {
            const PathEls::Field *field = c.asField();
            if (!field)
                return true;
            const VStringView name = field->fieldName;
            bool made = false;
            DomItem madeItem;
            // The entries of that name, found in the sorted names.
            const auto first = std::lower_bound(
                res.begin(), res.end(), name,
                [](const NamedEntry &e, VStringView n) { return VStringView(e.name) < n; });
            for (auto i = size_t(first - res.begin()); i < res.size() && res[i].name == name; ++i) {
                if (state[i] != 0)
                    continue;
                if (!made) {
                    madeItem = maker();
                    made = true;
                }
                res[i].item = madeItem;
                state[i] = 1;
                --toFind;
            }
            return toFind > 0;
        });
    }
    for (size_t i = 0; i < res.size(); ++i) {
        if (state[i] == 2)
            continue;
        const PathEls::PathComponent c = PathEls::Field(VStringView(res[i].name));
        if (state[i] == 0)
            res[i].item = item.field(VStringView(res[i].name));
        res[i].takes =
            item.isCanonicalChild(res[i].item) && passes(filter, gate, item, c, res[i].item);
    }
    return res;
}

// The keys of a map in sorted order with their entries.
std::vector<NamedEntry> mapEntries(const DomItem &item, DomCompareFilter filter, Gate *gate)
{
    std::vector<NamedEntry> res;
    for (const VString &name : item.sortedKeys()) {
        NamedEntry e;
        e.name = name;
        const PathEls::PathComponent c = PathEls::Key(name);
        if (!gate || !gate->drops(item.internalKind(), c)) {
            e.item = item.key(name);
            e.takes = item.isCanonicalChild(e.item) && passes(filter, gate, item, c, e.item);
        }
        res.push_back(std::move(e));
    }
    return res;
}

// One merge of the sorted names of both sides (fields of objects, keys of
// maps).
bool compareNamed(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                  DomCompareFilter filter, Gate *gate, const PathSegment &basePath, bool isMap)
{
    const std::vector<NamedEntry> names1 =
        isMap ? mapEntries(i1, filter, gate) : objectEntries(i1, filter, gate);
    const std::vector<NamedEntry> names2 =
        isMap ? mapEntries(i2, filter, gate) : objectEntries(i2, filter, gate);
    const size_t n1 = names1.size();
    const size_t n2 = names2.size();
    auto entryPath = [isMap, &basePath](const VString &name) {
        return PathSegment{&basePath, nullptr,
                           isMap ? PathSegment::Kind::Key : PathSegment::Kind::Field,
                           VStringView(name), 0};
    };
    size_t p1 = 0;
    size_t p2 = 0;
    while (p1 < n1 || p2 < n2) {
        const bool has1 = p1 < n1;
        const bool has2 = p2 < n2;
        const bool takes1 = has1 && names1[p1].takes;
        const bool takes2 = has2 && names2[p2].takes;
        if (has1 && !takes1) {
            ++p1;
            if (has2 && !takes2)
                ++p2;
            continue;
        }
        if (has2 && !takes2) {
            ++p2;
            continue;
        }
        if (has1 && has2 && names1[p1].name == names2[p2].name) {
            if (!compareItems(names1[p1].item, names2[p2].item, change, filter, gate,
                              entryPath(names1[p1].name)))
                return false;
            ++p1;
            ++p2;
        } else if (has2 && (!has1 || names2[p2].name < names1[p1].name)) {
            if (!change(entryPath(names2[p2].name).toPath(), DomItem(), names2[p2].item))
                return false;
            ++p2;
        } else {
            if (!change(entryPath(names1[p1].name).toPath(), names1[p1].item, DomItem()))
                return false;
            ++p1;
        }
    }
    return true;
}

bool compareItems(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                  DomCompareFilter filter, Gate *gate, const PathSegment &basePath)
{
    const DomKind k1 = i1.domKind();
    if (k1 != i2.domKind())
        return change(basePath.toPath(), i1, i2);
    switch (k1) {
    case DomKind::Empty:
        return true;
    case DomKind::Value:
        if (i1.value() == i2.value())
            return true;
        return change(basePath.toPath(), i1, i2);
    case DomKind::List:
        return compareLists(i1, i2, change, filter, gate, basePath);
    case DomKind::Map:
        return compareNamed(i1, i2, change, filter, gate, basePath, true);
    case DomKind::Object:
    case DomKind::ScriptElement:
        return compareNamed(i1, i2, change, filter, gate, basePath, false);
    }
    return true;
}

// The one-sided walk of compareItems: what it compares of one tree. Named
// entries that do not take part write nothing (the comparison merges only the
// entries that take part); list entries that do not take part write a mark.
void recordItem(const DomItem &item, DomCompareFilter filter, Gate *gate, CompareRecord &record)
{
    const DomKind kind = item.domKind();
    record.tag(char16_t(u'0' + int(kind)));
    switch (kind) {
    case DomKind::Empty:
        return;
    case DomKind::Value:
        record.value(item.value());
        return;
    case DomKind::List: {
        const vint64 n = item.indexes();
        record.number(n);
        for (vint64 i = 0; i < n; ++i) {
            const PathEls::PathComponent c = PathEls::Index(i);
            bool takes = !gate || !gate->drops(item.internalKind(), c);
            DomItem x;
            if (takes) {
                x = item.index(i);
                takes = passes(filter, gate, item, c, x) && item.isCanonicalChild(x);
            }
            if (!takes) {
                record.tag(u'-');
                record.skipped = true;
                continue;
            }
            record.tag(u'+');
            recordItem(x, filter, gate, record);
        }
        record.tag(u']');
        return;
    }
    case DomKind::Map:
    case DomKind::Object:
    case DomKind::ScriptElement: {
        const std::vector<NamedEntry> entries = kind == DomKind::Map
                                                    ? mapEntries(item, filter, gate)
                                                    : objectEntries(item, filter, gate);
        for (const NamedEntry &e : entries) {
            if (!e.takes)
                continue;
            record.tag(u'+');
            record.text(e.name);
            recordItem(e.item, filter, gate, record);
        }
        record.tag(u'}');
        return;
    }
    }
}

VStringList compareStrList(const DomItem &i1, const DomItem &i2, DomCompareFilter filter,
                           Gate *gate, DomCompareStrList stopAtFirst)
{
    VStringList res;
    bool hasDiff = false;
    const Path root;
    compareItems(
        i1, i2,
        [&res, &hasDiff, stopAtFirst](Path p, const DomItem &j1, const DomItem &j2) {
            hasDiff = true;
            const VString pathText = p.toString();
            if (!j1) {
                res.append(VString(u"- %1\n").arg(pathText));
            } else if (!j2) {
                res.append(VString(u"+ %1\n").arg(pathText));
            } else if (j1.domKind() != j2.domKind()) {
                res.append(VString(u"- %1 %2\n").arg(pathText, domKindToString(j1.domKind())));
                res.append(VString(u"+ %1 %2\n").arg(pathText, domKindToString(j2.domKind())));
            } else if (j1.domKind() == DomKind::List) {
                res.append(VString(u"- %1 #%2\n").arg(pathText, VString::number(j1.indexes())));
                res.append(VString(u"+ %1 #%2\n").arg(pathText, VString::number(j2.indexes())));
            } else if (j1.domKind() == DomKind::Value) {
                const VCborValue v1 = j1.value();
                const VCborValue v2 = j2.value();
                if (v1.type() != v2.type()) {
                    res.append(
                        VString(u"- %1 type(%2)\n").arg(pathText, VString::number(int(v1.type()))));
                    res.append(
                        VString(u"+ %1 type(%2)\n").arg(pathText, VString::number(int(v2.type()))));
                } else {
                    res.append(VString(u"- %1 value(%2)\n").arg(pathText, j1.toString()));
                    res.append(VString(u"+ %1 value(%2)\n").arg(pathText, j2.toString()));
                }
            }
            return stopAtFirst == DomCompareStrList::ReportAll;
        },
        filter, gate, PathSegment{nullptr, &root, PathSegment::Kind::Base, VStringView(), 0});
    if (hasDiff && res.isEmpty())
        res.append(VString(u"Had changes!"));
    return res;
}

} // namespace

bool operator==(const DomItem &a, const DomItem &b)
{
    if (a.internalKind() != b.internalKind())
        return false;
    const DomBase *e1 = a.base();
    const DomBase *e2 = b.base();
    if (!e1 || !e2)
        return e1 == e2 && sameOwner(a.itemOwner(), b.itemOwner());
    const vuint64 id1 = e1->id();
    if (id1 != e2->id())
        return false;
    if (id1 != 0)
        return true;
    if (!sameOwner(a.itemOwner(), b.itemOwner()))
        return false;
    return e1->pathFromOwner(a) == e2->pathFromOwner(b);
}

bool domCompare(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                DomCompareFilter filter, const Path &basePath)
{
    return compareItems(i1, i2, change, filter, nullptr,
                        PathSegment{nullptr, &basePath, PathSegment::Kind::Base, VStringView(), 0});
}

bool domCompare(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                const FieldFilter &filter, const Path &basePath)
{
    Gate gate(filter);
    return compareItems(i1, i2, change, filter, &gate,
                        PathSegment{nullptr, &basePath, PathSegment::Kind::Base, VStringView(), 0});
}

VStringList domCompareStrList(const DomItem &i1, const DomItem &i2, DomCompareFilter filter,
                              DomCompareStrList stopAtFirst)
{
    return compareStrList(i1, i2, filter, nullptr, stopAtFirst);
}

VStringList domCompareStrList(const DomItem &i1, const DomItem &i2, const FieldFilter &filter,
                              DomCompareStrList stopAtFirst)
{
    Gate gate(filter);
    return compareStrList(i1, i2, filter, &gate, stopAtFirst);
}

namespace {

// Seven bits a byte, the top bit set on every byte but a unit's last.
size_t encodeUnits(const char16_t *u, size_t n, char *bytes)
{
    size_t size = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned v = u[i];
        while (v >= 0x80) {
            bytes[size++] = char(0x80 | (v & 0x7f));
            v >>= 7;
        }
        bytes[size++] = char(v);
    }
    return size;
}

} // namespace

void CompareRecord::put(const char16_t *u, size_t n)
{
    // An empty text may have no units at all (a null pointer).
    if (n == 0)
        return;
    // Encoded a stretch at a time: at most three bytes a unit. A record made
    // against another stops at the first stretch that differs.
    constexpr size_t stretch = 256;
    char bytes[3 * stretch];
    for (size_t done = 0; done < n && !(against && differs);) {
        const size_t count = std::min(stretch, n - done);
        const size_t size = encodeUnits(u + done, count, bytes);
        done += count;
        putBytes(bytes, size);
    }
}

void CompareRecord::putBytes(const char *bytes, size_t size)
{
    if (against && differs)
        return;
    if (!against) {
        units.append(bytes, size);
        return;
    }
    if (matched + size > against->size() ||
        std::memcmp(against->data() + matched, bytes, size) != 0) {
        differs = true;
        return;
    }
    matched += size;
}

// Fifteen bits a unit, the low ones first; the top bit of a unit says that
// more follow. Most numbers (counts, lengths, kinds) take one unit.
void CompareRecord::number(vint64 n)
{
    auto u = vuint64(n);
    char16_t parts[5];
    size_t count = 0;
    while (u >= 0x8000) {
        parts[count++] = char16_t((u & 0x7fff) | 0x8000);
        u >>= 15;
    }
    parts[count++] = char16_t(u);
    put(parts, count);
}

// A text is its length (past the slot numbers) and its units, or, when the
// same text was written last in its slot, that slot's number. The slot of a
// text is a function of its units, and a slot holds the place in the record
// where its text was written last: two records that wrote the same entries
// so far have the same slots, and a record read from its start would give
// every text back.
void CompareRecord::text(VStringView s)
{
    const auto *u = reinterpret_cast<const char16_t *>(s.utf16());
    const size_t n = size_t(s.size());
    if (n < MinSlotText || n > MaxSlotText) {
        number(vint64(TextSlots + n));
        put(u, n);
        return;
    }
    char bytes[3 * MaxSlotText];
    const size_t size = encodeUnits(u, n, bytes);
    size_t hash = size;
    for (size_t i = 0; i < size; ++i)
        hash = hash * 31 + static_cast<unsigned char>(bytes[i]);
    const size_t slot = (hash ^ (hash >> 7)) % TextSlots;
    TextSlot &last = m_slots[slot];
    const std::string &written = against ? *against : units;
    if (last.size == size && last.offset + size <= written.size() &&
        std::memcmp(written.data() + last.offset, bytes, size) == 0) {
        number(vint64(slot));
        return;
    }
    number(vint64(TextSlots + n));
    last.offset = against ? matched : units.size();
    last.size = size;
    putBytes(bytes, size);
}

void CompareRecord::value(const VCborValue &v)
{
    number(int(v.type()));
    switch (v.type()) {
    case VCborValue::Integer:
        number(v.toInteger());
        return;
    case VCborValue::Double: {
        // Equal doubles write equal bits: every NaN is equal to every NaN,
        // and zero to minus zero.
        double d = v.toDouble();
        if (std::isnan(d))
            d = std::numeric_limits<double>::quiet_NaN();
        else if (d == 0)
            d = 0;
        vint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        number(bits);
        return;
    }
    case VCborValue::String:
        text(v.toString());
        return;
    case VCborValue::ByteArray:
    case VCborValue::Array:
    case VCborValue::Map:
    case VCborValue::Tag:
    case VCborValue::DateTime:
    case VCborValue::Invalid:
        undecided = true;
        return;
    default:
        // Simple values are equal when their types are.
        return;
    }
}

void recordCompared(const DomItem &item, const FieldFilter &filter, CompareRecord &record)
{
    Gate gate(filter);
    recordItem(item, filter, &gate, record);
}

} // namespace Dom
} // namespace VZelJS
