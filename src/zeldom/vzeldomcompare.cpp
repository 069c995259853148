#include "zeldom/vzeldomcompare.h"

#include "zeldom/vzeldomitem.h"

#include <algorithm>
#include <variant>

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

VList<VString> sortedFields(const DomItem &item)
{
    VList<VString> res = item.fields();
    std::sort(res.begin(), res.end());
    return res;
}

bool compareLists(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                  DomCompareFilter filter, const Path &basePath)
{
    const vint64 n = i1.indexes();
    if (n != i2.indexes())
        return change(basePath, i1, i2);
    for (vint64 i = 0; i < n; ++i) {
        const PathEls::PathComponent c = PathEls::Index(i);
        if (!filter(i1, c, i1.index(i)) || !filter(i2, c, i2.index(i)))
            continue;
        const DomItem x = i1.index(i);
        const DomItem y = i2.index(i);
        if (!i1.isCanonicalChild(x) || !i2.isCanonicalChild(y))
            continue;
        if (!domCompare(x, y, change, filter, basePath.withIndex(i)))
            return false;
    }
    return true;
}

// One merge of the sorted names of both sides (fields of objects, keys of
// maps).
bool compareNamed(const DomItem &i1, const DomItem &i2, DomCompareChange change,
                  DomCompareFilter filter, const Path &basePath, bool isMap)
{
    const VList<VString> names1 = isMap ? i1.sortedKeys() : sortedFields(i1);
    const VList<VString> names2 = isMap ? i2.sortedKeys() : sortedFields(i2);
    const vsizetype n1 = names1.size();
    const vsizetype n2 = names2.size();
    auto component = [isMap](const VString &name) -> PathEls::PathComponent {
        if (isMap)
            return PathEls::Key(name);
        return PathEls::Field(VStringView(name));
    };
    auto entry = [isMap](const DomItem &item, const VString &name) {
        return isMap ? item.key(name) : item.field(VStringView(name));
    };
    auto entryPath = [isMap, &basePath](const VString &name) {
        return isMap ? basePath.withKey(name) : basePath.withField(name);
    };
    vsizetype p1 = 0;
    vsizetype p2 = 0;
    while (p1 < n1 || p2 < n2) {
        const bool has1 = p1 < n1;
        const bool has2 = p2 < n2;
        DomItem x;
        DomItem y;
        bool takes1 = false;
        bool takes2 = false;
        if (has1) {
            const VString &a = names1.at(p1);
            x = entry(i1, a);
            takes1 = i1.isCanonicalChild(x) && filter(i1, component(a), x);
        }
        if (has2) {
            const VString &b = names2.at(p2);
            y = entry(i2, b);
            takes2 = i2.isCanonicalChild(y) && filter(i2, component(b), y);
        }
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
        if (has1 && has2 && names1.at(p1) == names2.at(p2)) {
            if (!domCompare(x, y, change, filter, entryPath(names1.at(p1))))
                return false;
            ++p1;
            ++p2;
        } else if (has2 && (!has1 || names2.at(p2) < names1.at(p1))) {
            if (!change(entryPath(names2.at(p2)), DomItem(), y))
                return false;
            ++p2;
        } else {
            if (!change(entryPath(names1.at(p1)), x, DomItem()))
                return false;
            ++p1;
        }
    }
    return true;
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
    const DomKind k1 = i1.domKind();
    if (k1 != i2.domKind())
        return change(basePath, i1, i2);
    switch (k1) {
    case DomKind::Empty:
        return true;
    case DomKind::Value:
        if (i1.value() == i2.value())
            return true;
        return change(basePath, i1, i2);
    case DomKind::List:
        return compareLists(i1, i2, change, filter, basePath);
    case DomKind::Map:
        return compareNamed(i1, i2, change, filter, basePath, true);
    case DomKind::Object:
    case DomKind::ScriptElement:
        return compareNamed(i1, i2, change, filter, basePath, false);
    }
    return true;
}

VStringList domCompareStrList(const DomItem &i1, const DomItem &i2, DomCompareFilter filter,
                              DomCompareStrList stopAtFirst)
{
    VStringList res;
    bool hasDiff = false;
    domCompare(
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
        filter);
    if (hasDiff && res.isEmpty())
        res.append(VString(u"Had changes!"));
    return res;
}

} // namespace Dom
} // namespace VZelJS
