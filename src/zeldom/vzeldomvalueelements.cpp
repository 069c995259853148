#include "zeldom/vzeldomvalueelements.h"

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomscriptelements.h"

#include <algorithm>

namespace VZelJS {
namespace Dom {

bool List::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    return iterateDirectSubpathsConst(self, visitor);
}

bool List::iterateDirectSubpathsConst(const DomItem &self, DirectVisitor visitor) const
{
    if (m_iterator) {
        return m_iterator(self, [visitor](vint64 i, FunctionRef<DomItem()> itemF) {
            return visitor(PathEls::Index(i), itemF);
        });
    }
    const vint64 len = m_length(self);
    for (vint64 i = 0; i < len; ++i) {
        if (!visitor(PathEls::Index(i), [this, &self, i]() { return m_lookup(self, i); }))
            return false;
    }
    return true;
}

vint64 List::indexes(const DomItem &self) const
{
    return m_length(self);
}

DomItem List::index(const DomItem &self, vint64 index) const
{
    return m_lookup(self, index);
}

bool Map::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const VSet<VString> keySet = m_keys(self);
    VList<VString> keys(keySet.begin(), keySet.end());
    std::sort(keys.begin(), keys.end());
    for (const VString &k : keys) {
        if (!visitor(PathEls::Key(k), [this, &self, &k]() { return m_lookup(self, k); }))
            return false;
    }
    return true;
}

VSet<VString> Map::keys(const DomItem &self) const
{
    return m_keys(self);
}

DomItem Map::key(const DomItem &self, const VString &name) const
{
    return m_lookup(self, name);
}

bool Reference::iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
{
    const PathEls::PathComponent c = PathEls::Field(VStringView(u"referredObjectPath"));
    return visitor(c, [this, &self, &c]() {
        return self.subDataItem(c, VCborValue(referredObjectPath.toString()));
    });
}

const DomBase *ScriptElementDomWrapper::base() const
{
    return m_element.base().get();
}

DomType ScriptElementDomWrapper::kind() const
{
    const DomBase *b = base();
    return b ? b->kind() : DomType::Empty;
}

} // namespace Dom
} // namespace VZelJS
