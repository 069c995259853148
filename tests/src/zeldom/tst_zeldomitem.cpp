// The item handle over the generic elements and owning items: the empty item,
// constants (shapes, lookups, lazy walks, dumps), and an owner's revisions,
// times and error list.

#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// One plain value and one list, so that lookups can be tested at two depths.
VCborValue mapAB()
{
    return VCborMap{{VCborValue(u"a"_s), VCborValue(1)},
                    {VCborValue(u"b"_s), VCborValue(VCborArray{VCborValue(true)})}};
}

// Builds a constant with no top, no owner and an empty path, so paths found below it start at the
// constant itself. Unless told otherwise, its map is reached by key.
DomItem constant(const VCborValue &v, ConstantData::Options o = ConstantData::Options::MapAsKeys)
{
    return DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(Path(), v, o));
}

// The level is fixed, so messages in these tests differ only by text, group and path.
ErrorMessage message(const char *text, const char *group, const Path &p)
{
    return ErrorMessage(VString::fromUtf8(text), ErrorGroups{ErrorGroup(group)},
                        ErrorLevel::Warning, p);
}

} // namespace

class TestZelDomItem : public VObject
{
    V_OBJECT(TestZelDomItem, VObject)

private:
    void emptyItem();
    void constantShapes_data();
    void constantShapes();
    void constantLookups();
    void lazyWalk();
    void ownerItem();
    void revisionsAndFreeze();
    void errorsStoredOnce();

    // Repeats the functions declared above; the two lists have to be kept in step.
    V_META_BEGIN
    V_SLOT(emptyItem)
    V_SLOT(constantShapes_data)
    V_SLOT(constantShapes)
    V_SLOT(constantLookups)
    V_SLOT(lazyWalk)
    V_SLOT(ownerItem)
    V_SLOT(revisionsAndFreeze)
    V_SLOT(errorsStoredOnce)
    V_META_END
};

void TestZelDomItem::emptyItem()
{
    const DomItem e;
    VCOMPARE(e.internalKind(), DomType::Empty);
    VVERIFY(!e);
    VCOMPARE(e.domKind(), DomKind::Empty);
    VVERIFY(!e.owner());
    VVERIFY(!e.top());
    VVERIFY(!e.environment());
    VVERIFY(!e.universe());
    VVERIFY(!e.owningItemPtr());
    VVERIFY(!e.topPtr());
    // All bits set, which keeps the empty item apart from a constant, whose id is 0.
    VCOMPARE(e.id(), ~vuint64(0));
    VCOMPARE(e.derivedFrom(), 0);
    VCOMPARE(e.revision(), -1);
    // The start of the epoch in UTC stands for "no time"; an owner that is not frozen reports the
    // same value as its freeze time.
    VCOMPARE(e.createdAt(), VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));
    VCOMPARE(e.lastDataUpdateAt(), VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));
    VCOMPARE(e.toString(), u"null"_s);
    VVERIFY(!e.containingObject());
    VCOMPARE(e.indexes(), vint64(0));
}

void TestZelDomItem::constantShapes_data()
{
    VTest::addColumn<VCborValue>("value");
    // The option is stored as a number and cast back in constantShapes(): with 0 a map shows keys,
    // with 1 its top level shows fields.
    VTest::addColumn<int>("options");
    VTest::addColumn<DomKind>("shape");
    VTest::addColumn<VString>("dump");

    VTest::newRow("map as keys") << mapAB() << 0 << DomKind::Map
                                 << u"{\n  \"a\":1,\n  \"b\":[\n    true\n  ]\n}"_s;
    // The same data as an object: the dump gains a "~type~" entry, and the shape changes from Map
    // to Object.
    VTest::newRow("map as fields")
        << mapAB() << 1 << DomKind::Object
        << u"{ \"~type~\":\"ConstantData\",\n  \"a\":1,\n  \"b\":[\n    true\n  ]\n}"_s;
    // Empty containers still put a line break between their brackets, and this exact text is
    // expected.
    VTest::newRow("empty map") << VCborValue(VCborMap()) << 0 << DomKind::Map << u"{\n}"_s;
    VTest::newRow("empty list") << VCborValue(VCborArray()) << 0 << DomKind::List << u"[\n]"_s;
    VTest::newRow("integer") << VCborValue(3) << 0 << DomKind::Value << u"3"_s;
    VTest::newRow("double") << VCborValue(0.5) << 0 << DomKind::Value << u"0.5"_s;
    // Too large for a 64-bit integer, so the dump must not go through one; it uses the exponent
    // form.
    VTest::newRow("large double") << VCborValue(1e20) << 0 << DomKind::Value << u"1e+20"_s;
    VTest::newRow("true") << VCborValue(true) << 0 << DomKind::Value << u"true"_s;
    // The quotation mark inside the text is escaped, so the dump remains a valid quoted string.
    VTest::newRow("quoted text") << VCborValue(u"a\"b"_s) << 0 << DomKind::Value << u"\"a\\\"b\""_s;
}

void TestZelDomItem::constantShapes()
{
    VFETCH(VCborValue, value);
    VFETCH(int, options);
    VFETCH(DomKind, shape);
    VFETCH(VString, dump);
    const DomItem c = constant(value, ConstantData::Options(options));
    VCOMPARE(c.internalKind(), DomType::ConstantData);
    VCOMPARE(c.domKind(), shape);
    VCOMPARE(c.id(), vuint64(0));
    VCOMPARE(c.toString(), dump);
}

void TestZelDomItem::constantLookups()
{
    const DomItem keys = constant(mapAB());
    VCOMPARE(keys.sortedKeys(), VList<VString>({u"a"_s, u"b"_s}));
    // The two kinds of lookup exclude each other: a map shown by keys has no fields, and below,
    // the one shown by fields has no keys.
    VCOMPARE(keys.fields(), VList<VString>());
    VCOMPARE(keys.key(u"a"_s).value(), VCborValue(1));
    const DomItem b = keys.key(u"b"_s);
    VCOMPARE(b.domKind(), DomKind::List);
    VCOMPARE(b.indexes(), vint64(1));
    VCOMPARE(b.index(0).value(), VCborValue(true));
    // Each lookup adds its own step to the path: first the key, then the index.
    VCOMPARE(b.index(0).pathFromOwner(), Path::fromKey(u"b"_s).withIndex(0));
    // An index past the end gives an empty item rather than a failure, and so does the missing key
    // in the next check.
    VVERIFY(!b.index(1));
    VVERIFY(!keys.key(u"c"_s));

    const DomItem fields = constant(mapAB(), ConstantData::Options::TopMapAsFields);
    VCOMPARE(fields.fields(), VList<VString>({u"a"_s, u"b"_s}));
    VVERIFY(fields.keys().isEmpty());
    VCOMPARE(fields.field(u"a").value(), VCborValue(1));
    // Nested maps always show keys.
    const DomItem nested =
        constant(VCborMap{{VCborValue(u"m"_s), VCborValue(VCborMap{{VCborValue(u"k"_s), 2}})}},
                 ConstantData::Options::TopMapAsFields);
    // The option reaches only the top level, so "m" is found as a field but "k" inside it as a
    // key.
    VCOMPARE(nested.field(u"m").domKind(), DomKind::Map);
    VCOMPARE(nested.field(u"m").key(u"k"_s).value(), VCborValue(2));
    // Keys that are not texts show as empty keys.
    const DomItem intKeys = constant(VCborMap{{VCborValue(1), 10}, {VCborValue(2), 20}});
    // Adds 1 for an empty name and 100 for any other, so 2 proves two visits, both without a name.
    // One named key among them would give 101.
    int n = 0;
    intKeys.iterateDirectSubpaths([&n](const PathEls::PathComponent &c, DomItemMaker) {
        n += c.name().isEmpty() ? 1 : 100;
        return true;
    });
    VCOMPARE(n, 2);
}

void TestZelDomItem::lazyWalk()
{
    const DomItem c = constant(mapAB());
    int seen = 0;
    // Returning false stops the walk. The map has two entries, so a count of 1 shows that the
    // second was not visited, and the walk passes the false on to its caller.
    const bool res = c.iterateDirectSubpaths([&seen](const PathEls::PathComponent &, DomItemMaker) {
        ++seen;
        return false;
    });
    VVERIFY(!res);
    VCOMPARE(seen, 1);
    // fields, keys and indexes never build a sub-item; a walk to the end gives true.
    VVERIFY(
        c.iterateDirectSubpaths([](const PathEls::PathComponent &, DomItemMaker) { return true; }));
}

void TestZelDomItem::ownerItem()
{
    auto owner = std::make_shared<MockOwner>();
    // Wraps the owner in an item that shares it; the empty item on the left is only the starting
    // point for the call.
    const DomItem item = DomItem().copy(owner);
    VCOMPARE(item.internalKind(), DomType::MockOwner);
    // Cast to the base type, because the item hands out its owner as a pointer to OwningItem.
    VCOMPARE(item.owningItemPtr(), std::static_pointer_cast<OwningItem>(owner));
    // The id is the owner's address, so items for the same object have equal ids, as the next
    // check relies on.
    VCOMPARE(item.id(), vuint64(reinterpret_cast<std::uintptr_t>(owner.get())));
    VCOMPARE(item.owner().id(), item.id());
    VCOMPARE(item.revision(), owner->revision());
    // The item is the owner itself, so there is no path between them.
    VCOMPARE(item.pathFromOwner(), Path());
    VVERIFY(item.as<MockOwner>() == owner.get());
    // Asking for a type that the item does not hold gives null, so the result of as() can serve as
    // a type test.
    VVERIFY(!item.as<ConstantData>());
    // A null owner gives an empty item, not an item around nothing.
    VVERIFY(!DomItem().copy(std::shared_ptr<MockOwner>()));
    // A constant under the owner keeps it alive after the owner item is gone.
    std::weak_ptr<MockOwner> weak = owner;
    // The new item belongs to the owner and not to itself: its owner is the MockOwner, and its
    // path is the single field "x".
    DomItem sub = item.subDataItem(PathEls::Field(u"x"), VCborValue(5));
    owner.reset();
    VVERIFY(!weak.expired());
    VCOMPARE(sub.owner().internalKind(), DomType::MockOwner);
    VCOMPARE(sub.pathFromOwner(), Path::fromField(u"x"));
}

void TestZelDomItem::revisionsAndFreeze()
{
    MockOwner a;
    MockOwner b;
    // Revisions come from one counter shared by all owners. The exact step of 1 holds only while
    // nothing else creates an owner between these two lines.
    VCOMPARE(b.revision(), a.revision() + 1);
    VCOMPARE(a.derivedFrom(), 0);
    VVERIFY(!a.frozen());
    VCOMPARE(a.frozenAt(), VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC));
    VVERIFY(a.freeze());
    VVERIFY(a.frozen());
    // The comparison is strict, so the freeze time must come after the creation time even when
    // both happen within one tick of the clock.
    VVERIFY(a.frozenAt() > a.createdAt());
    const VDateTime frozenAt = a.frozenAt();
    // Freezing again reports false and leaves the first freeze time in place.
    VVERIFY(!a.freeze());
    VCOMPARE(a.frozenAt(), frozenAt);

    // A copy is a new owner: it records the revision it came from, takes a later one for itself,
    // and is open to changes although its source is frozen.
    const MockOwner copy(a);
    VCOMPARE(copy.derivedFrom(), a.revision());
    VVERIFY(copy.revision() > b.revision());
    VVERIFY(!copy.frozen());

    const VDateTime later = a.lastDataUpdateAt().addSecs(10);
    a.refreshedDataAt(later);
    VCOMPARE(a.lastDataUpdateAt(), later);
    // Five seconds later than the original time but earlier than the stored one, so it is ignored:
    // the update time only moves forward.
    a.refreshedDataAt(later.addSecs(-5));
    VCOMPARE(a.lastDataUpdateAt(), later);
}

void TestZelDomItem::errorsStoredOnce()
{
    // A directory stores its own messages and shows them as its field "errors".
    auto owner = std::make_shared<ZelDirectory>();
    const DomItem item = DomItem().copy(owner);
    const Path p = Path::fromField(u"objects").withIndex(0);
    // The same text, group and path three times counts as one message; the list of texts below
    // would show any repeats.
    for (int i = 0; i < 3; ++i)
        owner->addError(item, message("first", "G1", p));
    // Differs from the first only in its text, which is enough for it to be stored.
    owner->addError(item, message("second", "G1", p));
    owner->addError(item, message("other", "G2", Path::fromField(u"ids")));

    VList<VString> texts;
    // The path at the end limits the walk to messages at or below "objects", which leaves out the
    // one at "ids". The two that remain share a path and arrive with the newest first.
    owner->iterateErrors(
        item,
        [&texts](const DomItem &, const ErrorMessage &m) {
            texts.append(m.message);
            return true;
        },
        Path::fromField(u"objects"));
    VCOMPARE(texts, VList<VString>({u"second"_s, u"first"_s}));

    // The "errors" field shows the newest message of each path.
    const DomItem errors = item.field(u"errors");
    VCOMPARE(errors.internalKind(), DomType::Map);
    // Three stored messages give two keys, since the keys are the paths written as text, in sorted
    // order.
    VCOMPARE(errors.sortedKeys(), VList<VString>({u".ids"_s, u".objects[0]"_s}));
    VCOMPARE(errors.key(u".objects[0]"_s).field(u"message").value(), VCborValue(u"second"_s));
    VVERIFY(!errors.key(u"nothing"_s));

    // Clearing a group removes only its messages; one reported again is stored again.
    owner->clearErrors(ErrorGroups{ErrorGroup("G1")});
    // Of the three stored messages, the two in G1 are gone and the one in G2 remains.
    VCOMPARE(owner->localErrors().size(), vsizetype(1));
    // Clearing must also make the duplicate check forget the message; otherwise this call would be
    // dropped as a repeat and the size would stay at 1.
    owner->addError(item, message("first", "G1", p));
    VCOMPARE(owner->localErrors().size(), vsizetype(2));
}

VTEST_MAIN(TestZelDomItem)
