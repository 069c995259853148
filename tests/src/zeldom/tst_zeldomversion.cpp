// Versions as DOM values: the sub-items a version shows (numbers, flags and
// text form), their paths below the item that shows the version, and stopping
// the walk.

#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomversion.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// An item standing at .import.version, as the element that shows a version.
DomItem versionPlace()
{
    // Only the path of this item matters to the tests: its value is empty, and it has no top and
    // no owner, so a sub-item's path can be compared with this one plus a field name.
    const Path p = Path::fromField(u"import").withField(u"version");
    return DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(p, VCborValue()));
}

// What one walk saw. Entry i of `names` and entry i of `items` belong to the same sub-item; a walk
// reported as stopped adds a last name without an item.
struct Visited
{
    VStringList names;
    VList<DomItem> items;
};

Visited visit(const Version &v, const DomItem &self)
{
    Visited res;
    const bool complete =
        v.iterateDirectSubpaths(self, [&res](const PathEls::PathComponent &c, DomItemMaker item) {
            res.names.append(c.name());
            res.items.append(item());
            return true;
        });
    // The visitor asks to go on each time, so a false result is unexpected. The extra name makes
    // the comparison of the five names in subItems fail in that case.
    if (!complete)
        res.names.append(u"<stopped>"_s);
    return res;
}

} // namespace

class TestZelDomVersion : public VObject
{
    V_OBJECT(TestZelDomVersion, VObject)

private:
    void subItems_data();
    void subItems();
    void stops();
    void wrapped();

    V_META_BEGIN
    V_SLOT(subItems_data)
    V_SLOT(subItems)
    V_SLOT(stops)
    V_SLOT(wrapped)
    V_META_END
};

void TestZelDomVersion::subItems_data()
{
    VTest::addColumn<Version>("version");
    VTest::addColumn<int>("major");
    VTest::addColumn<int>("minor");
    VTest::addColumn<bool>("latest");
    VTest::addColumn<bool>("valid");
    VTest::addColumn<VString>("text");

    VTest::newRow("2.15") << Version(2, 15) << 2 << 15 << false << true << u"2.15"_s;
    // A number that is not given is -1. It makes the version invalid and drops out of the text,
    // while a given minor number keeps its dot, as in ".5" below.
    VTest::newRow("major only") << Version(2) << 2 << -1 << false << false << u"2"_s;
    VTest::newRow("minor only") << Version(-1, 5) << -1 << 5 << false << false << u".5"_s;
    VTest::newRow("latest") << Version(Version::Latest, Version::Latest) << -2 << -2 << true
                            << false << u""_s;
    VTest::newRow("zero") << Version(0, 0) << 0 << 0 << false << true << u"0.0"_s;
}

void TestZelDomVersion::subItems()
{
    VFETCH(Version, version);
    VFETCH(int, major);
    VFETCH(int, minor);
    VFETCH(bool, latest);
    VFETCH(bool, valid);
    VFETCH(VString, text);
    const DomItem self = versionPlace();
    const Visited v = visit(version, self);
    // The names are compared first because the indexes 0 to 4 below rely on this order.
    VCOMPARE(v.names, VStringList({u"majorVersion"_s, u"minorVersion"_s, u"isLatest"_s,
                                   u"isValid"_s, u"stringValue"_s}));
    VCOMPARE(v.items.at(0).value(), VCborValue(major));
    VCOMPARE(v.items.at(1).value(), VCborValue(minor));
    VCOMPARE(v.items.at(2).value(), VCborValue(latest));
    VCOMPARE(v.items.at(3).value(), VCborValue(valid));
    VCOMPARE(v.items.at(4).value(), VCborValue(text));
    for (int i = 0; i < v.items.size(); ++i) {
        VCOMPARE(v.items.at(i).internalKind(), DomType::ConstantData);
        VCOMPARE(v.items.at(i).pathFromOwner(), self.pathFromOwner().withField(v.names.at(i)));
    }
}

void TestZelDomVersion::stops()
{
    for (int stopAt = 0; stopAt < 5; ++stopAt) {
        int seen = 0;
        const bool res = Version(1, 2).iterateDirectSubpaths(
            versionPlace(), [&seen, stopAt](const PathEls::PathComponent &, DomItemMaker) {
                // The count rises even for the call that stops the walk. With stopAt 2 the visitor
                // answers true, true, false, so `seen` ends at 3. With stopAt 4 it refuses the
                // last sub-item, and the walk must still report false.
                return seen++ < stopAt;
            });
        VVERIFY(!res);
        VCOMPARE(seen, stopAt + 1);
    }
}

void TestZelDomVersion::wrapped()
{
    const Version v(3, 1);
    // The wrapped item refers to `v` itself and holds no copy, as the address check below shows,
    // so `v` must outlive the item.
    const DomItem item = versionPlace().wrap(PathEls::Field(u"v"), v);
    VVERIFY(item);
    VCOMPARE(item.internalKind(), DomType::Version);
    VVERIFY(item.as<Version>() == &v);
    VCOMPARE(item.fields(), VList<VString>({u"majorVersion"_s, u"minorVersion"_s, u"isLatest"_s,
                                            u"isValid"_s, u"stringValue"_s}));
    VCOMPARE(item.field(u"stringValue").value(), VCborValue(u"3.1"_s));
    VCOMPARE(item.field(u"majorVersion").pathFromOwner(), Path::fromField(u"import")
                                                              .withField(u"version")
                                                              .withField(u"v")
                                                              .withField(u"majorVersion"));
}

VTEST_MAIN(TestZelDomVersion)
