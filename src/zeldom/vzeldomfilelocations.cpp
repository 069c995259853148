#include "zeldom/vzeldomfilelocations.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vcbormap.h"
#include "vyr/core/vstringlist.h"
#include "vyr/zel/vzeljsast.h"

namespace VZelJS {
namespace Dom {

VCborValue sourceLocationToVCborValue(SourceLocation loc)
{
    VCborMap res;
    res.insert(VCborValue(VString(u"offset")), VCborValue(vint64(loc.offset)));
    res.insert(VCborValue(VString(u"length")), VCborValue(vint64(loc.length)));
    res.insert(VCborValue(VString(u"startLine")), VCborValue(vint64(loc.startLine)));
    res.insert(VCborValue(VString(u"startColumn")), VCborValue(vint64(loc.startColumn)));
    return VCborValue(res);
}

SourceLocation combineLocations(SourceLocation s1, SourceLocation s2)
{
    const vuint32 end = std::max(s1.end(), s2.end());
    SourceLocation start = s1.offset <= s2.offset ? s1 : s2;
    const SourceLocation &other = s1.offset <= s2.offset ? s2 : s1;
    if (!start.isValid() && other.isValid())
        start = other;
    return SourceLocation(start.offset, end - start.offset, start.startLine, start.startColumn);
}

SourceLocation combineLocations(const AST::Node *n)
{
    if (!n)
        return SourceLocation();
    return combineLocations(n->firstSourceLocation(), n->lastSourceLocation());
}

namespace FileLocations {

bool Info::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (!self.dvValueLazy(visitor, PathEls::Field(u"fullRegion"),
                          [this]() { return sourceLocationToVCborValue(fullRegion); }))
        return false;
    return self.dvItemField(visitor, u"regions", [this, &self]() {
        return self.subMapItem(Map::fromFileRegionMap(
            self.pathFromOwner().withField(VStringView(u"regions")), regions));
    });
}

Node::Ptr Node::instantiate(const Tree &parent, const Path &p)
{
    return std::make_shared<Node>(Key(), parent, p);
}

Node::Node(Key, const Node &o)
    : OwningItem(o), std::enable_shared_from_this<Node>(), m_path(o.m_path), m_parent(o.m_parent),
      m_subItems(o.m_subItems), m_info(o.m_info)
{}

Path Node::canonicalPath(const DomItem &self) const
{
    return self.ownerPathField();
}

bool Node::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    if (const Ptr parentNode = parent()) {
        const bool cont = self.dvItemField(visitor, u"parent", [&self, &parentNode]() {
            return DomItem(self.itemTop(), parentNode, self.ownerPathField().dropTail(2),
                           parentNode.get());
        });
        if (!cont)
            return false;
    }
    if (!self.dvValueLazy(visitor, PathEls::Field(u"path"), [this]() { return m_path.toString(); }))
        return false;
    const bool cont = self.dvItemField(visitor, u"subItems", [this, &self]() {
        // The map refers to this node, which its item keeps alive as owner.
        const Node *node = this;
        return self.subMapItem(Map(
            Path::fromField(u"subItems"),
            [node](const DomItem &map, const VString &key) -> DomItem {
                const Path p = Path::fromString(key);
                const Ptr child = node->m_subItems.value(p);
                if (!child)
                    return DomItem();
                return DomItem(map.itemTop(), child, map.canonicalPath().withKey(key), child.get());
            },
            [node](const DomItem &) {
                VSet<VString> keys;
                for (auto it = node->m_subItems.constBegin(); it != node->m_subItems.constEnd();
                     ++it)
                    keys.insert(it.key().toString());
                return keys;
            },
            VStringLiteral(u"Node")));
    });
    if (!cont)
        return false;
    return self.dvWrapField(visitor, u"infoItem", m_info);
}

std::shared_ptr<OwningItem> Node::doCopy(const DomItem &) const
{
    return std::make_shared<Node>(Key(), *this);
}

Node::Ptr Node::insertOrReturnChildAt(const Path &path)
{
    const auto it = m_subItems.constFind(path);
    if (it != m_subItems.constEnd() && it.value())
        return it.value();
    Ptr child = instantiate(shared_from_this(), path);
    m_subItems.insert(path, child);
    return child;
}

Tree createTree(const Path &basePath)
{
    return Node::instantiate(nullptr, basePath);
}

Tree ensure(const Tree &base, const Path &basePath)
{
    Tree res = base;
    for (int i = 0; res && i < basePath.length(); ++i)
        res = res->insertOrReturnChildAt(basePath.mid(i, 1));
    return res;
}

Tree find(const Tree &self, const Path &p)
{
    Tree res = self;
    Path rest = p;
    while (rest && res) {
        const VMap<Path, Node::Ptr> &children = res->subItems();
        const auto it = children.constFind(rest.head());
        res = it == children.constEnd() ? Tree() : it.value();
        rest = rest.dropFront();
    }
    return res;
}

Tree treeOf(const DomItem &item)
{
    Path p;
    DomItem fLoc = item.field(u"fileLocationsTree");
    if (!fLoc) {
        DomItem o = item.owner();
        p = item.pathFromOwner();
        fLoc = o.field(u"fileLocationsTree");
        while (!fLoc && o) {
            const DomItem c = o.container();
            p = c.pathFromOwner().withPath(o.canonicalPath().last()).withPath(p);
            const DomItem next = c.owner();
            // An owner that contains itself (a top) ends the climb.
            if (next == o)
                break;
            o = next;
            fLoc = o.field(u"fileLocationsTree");
        }
    }
    if (const Node::Ptr node = fLoc.ownerAs<Node>())
        return find(node, p);
    return nullptr;
}

SourceLocation region(const Tree &fLoc, FileLocationRegion region)
{
    if (!fLoc)
        return SourceLocation();
    const Info &info = fLoc->info();
    const auto it = info.regions.constFind(region);
    if (it != info.regions.constEnd() && it.value().isValid())
        return it.value();
    if (region == MainRegion)
        return info.fullRegion;
    return SourceLocation();
}

void addRegion(const Tree &fLoc, FileLocationRegion region, SourceLocation loc)
{
    if (!fLoc)
        return;
    fLoc->info().regions.insert(region, loc);
    if (!loc.isValid())
        return;
    for (Tree node = fLoc; node; node = node->parent()) {
        Info &info = node->info();
        if (loc.begin() < info.fullRegion.begin() || loc.end() > info.fullRegion.end()) {
            info.fullRegion = combineLocations(info.fullRegion, loc);
            info.regions.insert(MainRegion, info.fullRegion);
        } else {
            break;
        }
    }
}

bool visitTree(const Tree &base, const std::function<bool(const Path &, const Tree &)> &visitor,
               const Path &basePath)
{
    if (!base)
        return true;
    const Path fullPath = basePath.withPath(base->path());
    if (!visitor(fullPath, base))
        return false;
    // A snapshot of the children: the visitor may add nodes below them.
    const VMap<Path, Node::Ptr> children = base->subItems();
    for (auto it = children.constBegin(); it != children.constEnd(); ++it) {
        if (!visitTree(it.value(), visitor, fullPath))
            return false;
    }
    return true;
}

VString canonicalPathForTesting(const Tree &base)
{
    VStringList parts;
    for (Tree node = base; node; node = node->parent())
        parts.prepend(node->path().toString());
    return parts.join(VString());
}

} // namespace FileLocations
} // namespace Dom
} // namespace VZelJS
