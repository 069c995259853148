// Sub-item factories and value wrapping: the items they build (kind, owner,
// paths, values), the laziness and results of the visit operations, the
// wrapping rules chosen by the type of the value, and access to wrapped values.

#include "zeldom/vzeldomcomments.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommock.h"
#include "zeldom/vzeldommultimapentries.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomtop.h"
#include "zeldom/vzeldomversion.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vcbormap.h"
#include "vyr/core/vdatetime.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <memory>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A plain value type shaped like the model's value types: a kind of its own
// and a sub-item walk, shown through an object wrapper that refers to it.
struct Span
{
    // The kind a wrapped Span reports. It is borrowed from Version, so an item of kind Version may
    // hold either type, and the tests tell them apart with as<Span>() and as<Version>().
    static constexpr DomType kindValue = DomType::Version;
    int first = 0;
    int last = 0;

    // The two calls are joined by &&, so a visitor that answers false for "first" ends the walk
    // before "last" is shown, and the false goes back to the caller.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
    {
        return self.dvWrapField(visitor, u"first", first) &&
               self.dvWrapField(visitor, u"last", last);
    }
    friend bool operator==(const Span &, const Span &) = default;
};

// A value put together for one lookup: wrapped as a copy.
struct Computed
{
    // A kind different from Span's. The tests expect a Computed to be held as a copy with id 0,
    // where a Span is referred to by address; wrappedValueByCopy depends on that difference.
    static constexpr DomType kindValue = DomType::PropertyInfo;
    int value = 0;

    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor visitor) const
    {
        // Shown as a constant built from the number, where Span goes through dvWrapField. For an
        // int both end as ConstantData, as the "dvValueField" and "dvWrap int" rows below show for
        // their scalars.
        return self.dvValueField(visitor, u"value", value);
    }
};

// The least a script element needs to be wrapped: a kind and a walk. It shows no sub-items, and
// the true it returns means that the walk was not stopped.
class TestScriptElement final : public ScriptElement
{
public:
    using ScriptElement::ScriptElement;
    DomType kind() const override { return DomType::ScriptIdentifierExpression; }
    bool iterateDirectSubpaths(const DomItem &, DirectVisitor) const override { return true; }
};

// The values are set so that they differ from the positions: Blue is second but has the value 5.
// The "enumeration" row expects 5, so a constant built from the position would fail.
enum class Color { Red = 1, Blue = 5 };

// A mock owner at "$env.owner" holding the object "a" (path ".a").
struct Fixture
{
    // Each initializer reads the member before it: ownerItem is made from owner, and objItem from
    // ownerItem and the address of the first entry in owner's object map. objItem therefore points
    // into the owner, and the map must not change while the item is in use.
    Fixture()
        : owner(std::make_shared<MockOwner>(
              Path::fromRoot(PathRoot::Env).withField(u"owner"), 0,
              VMap<VString, MockObject>{
                  {u"a"_s, MockObject(Path::fromField(u"a"), {}, {{u"v"_s, VCborValue(1)}})}})),
          ownerItem(DomItem().copy(owner)), objItem(ownerItem.copy(&owner->objects().first()))
    {}

    // The path from the owner of a sub-item of the object at c.
    Path below(const PathEls::PathComponent &c) const
    {
        // For the field "f" this gives .a.f, since the path of objItem from its owner is .a. The
        // tests use it as the expected path of items that stay with the same owner.
        return objItem.pathFromOwner().withComponent(c);
    }

    // The order of these three members is the order in which they are built, whatever the
    // constructor's list says. Moving owner below the items would make them read a pointer not yet
    // set.
    std::shared_ptr<MockOwner> owner;
    DomItem ownerItem;
    DomItem objItem;
};

// Values that wrapped items refer to; they outlive every test.
struct Values
{
    // The numbers are checked elsewhere: the "dvWrap int" row expects last to be 9, and
    // wrappedValueByAddress expects 3 and 9. Change them together.
    const Span span{3, 9};
    const Computed computed{5};
    // The path stored here has nothing to do with the fixture's .a, so a test can tell whether a
    // wrapped element kept its own path or was given one below the container.
    const MockObject object{Path::fromField(u"elsewhere")};
    const VList<MockObject> objects{MockObject(Path::fromField(u"o0")),
                                    MockObject(Path::fromField(u"o1"))};
    const VList<Span> spans{Span{1, 2}, Span{3, 4}, Span{5, 6}};
    const VMap<VString, MockObject> objectMap{{u"k"_s, MockObject(Path::fromField(u"m"))}};
    // Not const like its neighbours, because the constructor fills it. Callers of values() get a
    // const reference and so can't add to it later.
    VMultiMap<VString, Span> spanMultiMap;
    const std::shared_ptr<ScriptExpression> expression = std::make_shared<ScriptExpression>();
    const std::shared_ptr<AstComments> comments = std::make_shared<AstComments>();
    // Left null on purpose: the "null subOwnerItem" row hands it over and expects the empty item
    // back.
    const std::shared_ptr<ScriptExpression> noExpression;
    const VCborValue storedCbor = VCborValue(u"stored"_s);
    const Version version{2, 15};
    const FileLocations::Info locationInfo{};
    const FileLocations::Tree locations = FileLocations::createTree(Path());

    Values()
    {
        // The order of these inserts matters. The tests expect the values of "x" oldest first, so
        // Span{1, 1} must be found at index 0 and Span{2, 2} at index 1.
        spanMultiMap.insert(u"x"_s, Span{1, 1});
        spanMultiMap.insert(u"x"_s, Span{2, 2});
        spanMultiMap.insert(u"y"_s, Span{3, 3});
    }
};

// A single instance, built at the first call and kept until the program ends. The data functions
// and the tests thus see the same objects, which lets a test compare addresses and lets a maker
// refer to a value after its data function has returned.
const Values &values()
{
    static const Values v;
    return v;
}

using Maker = std::function<DomItem(const DomItem &, const PathEls::PathComponent &)>;
using Visit = std::function<bool(const DomItem &, DirectVisitor)>;
using OwnerPtr = const OwningItem *;

VDateTime sampleTime()
{
    // A fixed moment, one second after the epoch in UTC. Separate calls give equal values, so a
    // row can call it once in the maker and once for the expected value.
    return VDateTime::fromMSecsSinceEpoch(1000, Vyr::UTC);
}

} // namespace

class TestZelDomSubItems : public VObject
{
    V_OBJECT(TestZelDomSubItems, VObject)

private:
    void dataItems_data();
    void dataItems();
    void visitOperations_data();
    void visitOperations();
    void makersRunOnlyWhenCalled();
    void references_data();
    void references();
    void referenceLists();
    void valueLists();
    void ownerSubItems_data();
    void ownerSubItems();
    void scriptElementItems();
    void wrapRules_data();
    void wrapRules();
    void wrappedValueByAddress();
    void wrappedValueByCopy();
    void wrappedContainerEntries();
    void multiMapEntriesAsTheFieldShows();
    void recordOwner();
    void commitWithoutEnvironment();
    void commitIntoBase();

    // Every function declared above is listed here a second time, data functions included. A new
    // test has to be added in both places.
    V_META_BEGIN
    V_SLOT(dataItems_data)
    V_SLOT(dataItems)
    V_SLOT(visitOperations_data)
    V_SLOT(visitOperations)
    V_SLOT(makersRunOnlyWhenCalled)
    V_SLOT(references_data)
    V_SLOT(references)
    V_SLOT(referenceLists)
    V_SLOT(valueLists)
    V_SLOT(ownerSubItems_data)
    V_SLOT(ownerSubItems)
    V_SLOT(scriptElementItems)
    V_SLOT(wrapRules_data)
    V_SLOT(wrapRules)
    V_SLOT(wrappedValueByAddress)
    V_SLOT(wrappedValueByCopy)
    V_SLOT(wrappedContainerEntries)
    V_SLOT(multiMapEntriesAsTheFieldShows)
    V_SLOT(recordOwner)
    V_SLOT(commitWithoutEnvironment)
    V_SLOT(commitIntoBase)
    V_META_END
};

// The rows hold functions that make items, not items, because an item needs a parent and dataItems
// builds a new Fixture for each run. The column types have to match those fetched there by the
// same names.
void TestZelDomSubItems::dataItems_data()
{
    VTest::addColumn<Maker>("make");
    VTest::addColumn<VCborValue>("expected");
    VTest::addColumn<DomKind>("shape");

    // The lambdas that use this map capture it by copy. They run in dataItems, when this function
    // and its locals are gone, so a capture by reference would dangle.
    const VCborMap map{{VCborValue(u"k"_s), VCborValue(1)}};
    VTest::newRow("int") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, 7);
    }) << VCborValue(7) << DomKind::Value;
    VTest::newRow("negative int") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, -3);
    }) << VCborValue(vint64(-3)) << DomKind::Value;
    VTest::newRow("double") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, 0.5);
    }) << VCborValue(0.5) << DomKind::Value;
    VTest::newRow("bool") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, false);
    }) << VCborValue(false)
                          << DomKind::Value;
    VTest::newRow("text") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, u"a\"b"_s);
    }) << VCborValue(u"a\"b"_s)
                          << DomKind::Value;
    VTest::newRow("text view") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, VStringView(u"view"));
    }) << VCborValue(u"view"_s) << DomKind::Value;
    // A null is a value of its own here: the row expects a CBOR null, which is not the same as the
    // undefined value that other tests use for "nothing to compare".
    VTest::newRow("null") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, nullptr);
    }) << VCborValue(nullptr)
                          << DomKind::Value;
    VTest::newRow("enumeration") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, Color::Blue);
    }) << VCborValue(5) << DomKind::Value;
    VTest::newRow("date-time") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, sampleTime());
    }) << VCborValue(sampleTime())
                               << DomKind::Value;
    // The shape follows the content: a map gives DomKind::Map although the item is still of the
    // internal kind ConstantData. The row "map as fields" takes the same map and differs in the
    // option alone.
    VTest::newRow("cbor map") << Maker([map](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, map);
    }) << VCborValue(map) << DomKind::Map;
    // The reference points at the CBOR value kept in values(), not at a temporary, so it is still
    // valid when the maker runs.
    VTest::newRow("cbor reference") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subDataItem(c, VCborValueConstRef(&values().storedCbor));
    }) << VCborValue(u"stored"_s) << DomKind::Value;
    // With TopMapAsFields the map is shown as an object, so the expected shape changes from Map to
    // Object while the value stays equal to the map.
    VTest::newRow("map as fields")
        << Maker([map](const DomItem &p, const PathEls::PathComponent &c) {
               return p.subDataItem(c, VCborValue(map), ConstantData::Options::TopMapAsFields);
           })
        << VCborValue(map) << DomKind::Object;
    VTest::newRow("value item of a scalar")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.subValueItem(c, true);
           })
        << VCborValue(true) << DomKind::Value;
    // An array passed as CBOR stays one constant with the shape of a list. A VList passed to
    // subValueItem gives an item of internal kind List instead, as valueLists checks.
    VTest::newRow("value item of cbor")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.subValueItem(c, VCborValue(VCborArray{VCborValue(1)}));
           })
        << VCborValue(VCborArray{VCborValue(1)}) << DomKind::List;
}

// A constant keeps the container's owner and stored path; only its own path
// goes one component further.
void TestZelDomSubItems::dataItems()
{
    VFETCH(Maker, make);
    VFETCH(VCborValue, expected);
    VFETCH(DomKind, shape);

    const Fixture f;
    const PathEls::PathComponent c = PathEls::Field(u"f");
    // The item is made below objItem and not below the owner, so that the path has two parts, .a
    // and .f, and a factory that dropped the container's part would be noticed.
    const DomItem item = make(f.objItem, c);
    VCOMPARE(item.internalKind(), DomType::ConstantData);
    VVERIFY(item.owningItemPtr() == f.objItem.owningItemPtr());
    VCOMPARE(item.ownerPathField(), f.objItem.ownerPathField());
    VCOMPARE(item.pathFromOwner(), Path::fromField(u"a").withField(u"f"));
    VCOMPARE(item.value(), expected);
    VCOMPARE(item.domKind(), shape);
    // A constant has no object whose address could serve as identity, and its id is 0. Items that
    // wrap a value by address have that address as id.
    VCOMPARE(item.id(), vuint64(0));
}

// The component is stored as a Path with a single part, since the test turns the component it is
// given into a path before it compares. The value column is undefined for rows where only kind and
// path are checked.
void TestZelDomSubItems::visitOperations_data()
{
    VTest::addColumn<Visit>("visit");
    VTest::addColumn<Path>("component");
    VTest::addColumn<DomType>("kind");
    VTest::addColumn<VCborValue>("value");

    const VCborValue undefined;
    VTest::newRow("dvItemField") << Visit([](const DomItem &self, DirectVisitor v) {
        // The name is given twice: the first goes to the visitor as the component, the second is
        // part of the item that the closure builds. The two must agree, or the path check in
        // visitOperations fails.
        return self.dvItemField(v, u"it",
                                [&self]() { return self.subDataItem(PathEls::Field(u"it"), 5); });
    }) << Path::fromField(u"it") << DomType::ConstantData
                                 << VCborValue(5);
    VTest::newRow("dvValue int") << Visit([](const DomItem &self, DirectVisitor v) {
        return self.dvValue(v, PathEls::Index(2), 7);
    }) << Path::fromIndex(2) << DomType::ConstantData
                                 << VCborValue(7);
    VTest::newRow("dvValue text list") << Visit([](const DomItem &self, DirectVisitor v) {
        // A list of texts becomes an item of kind List rather than one constant holding an array,
        // so there is no single value to compare and the row leaves it undefined.
        return self.dvValue(v, PathEls::Key(u"l"_s), VList<VString>{u"x"_s});
    }) << Path::fromKey(u"l") << DomType::List
                                       << undefined;
    VTest::newRow("dvValueField bool") << Visit([](const DomItem &self, DirectVisitor v) {
        return self.dvValueField(v, u"flag", true);
    }) << Path::fromField(u"flag") << DomType::ConstantData
                                       << VCborValue(true);
    VTest::newRow("dvValueField text") << Visit([](const DomItem &self, DirectVisitor v) {
        return self.dvValueField(v, u"name", u"n"_s);
    }) << Path::fromField(u"name") << DomType::ConstantData
                                       << VCborValue(u"n"_s);
    VTest::newRow("dvValueLazy") << Visit([](const DomItem &self, DirectVisitor v) {
        // The value comes from a function instead of being passed directly. That the function is
        // not run before the maker is called is checked in makersRunOnlyWhenCalled.
        return self.dvValueLazy(v, PathEls::Key(u"k"_s), []() { return 42; });
    }) << Path::fromKey(u"k") << DomType::ConstantData
                                 << VCborValue(42);
    VTest::newRow("dvReference") << Visit([](const DomItem &self, DirectVisitor v) {
        // Only the path of the reference itself, .a.r, is checked with this row. The target it
        // holds is compared in the references test.
        return self.dvReference(v, PathEls::Field(u"r"), Path::fromField(u"target"));
    }) << Path::fromField(u"r") << DomType::Reference
                                 << undefined;
    VTest::newRow("dvReferenceField") << Visit([](const DomItem &self, DirectVisitor v) {
        return self.dvReferenceField(v, u"r", Path::fromField(u"target"));
    }) << Path::fromField(u"r") << DomType::Reference
                                      << undefined;
    VTest::newRow("dvReferences") << Visit([](const DomItem &self, DirectVisitor v) {
        return self.dvReferences(v, PathEls::Field(u"rs"), VList<Path>{Path::fromField(u"t")});
    }) << Path::fromField(u"rs") << DomType::List
                                  << undefined;
    VTest::newRow("dvWrap int") << Visit([](const DomItem &self, DirectVisitor v) {
        // Here span.last, the number 9, is wrapped and not the Span around it, so the item is a
        // constant. The row "dvWrapField value" passes the whole Span and gets an object wrapper.
        return self.dvWrap(v, PathEls::Index(3), values().span.last);
    }) << Path::fromIndex(3) << DomType::ConstantData
                                << VCborValue(9);
    VTest::newRow("dvWrapField value") << Visit([](const DomItem &self, DirectVisitor v) {
        return self.dvWrapField(v, u"span", values().span);
    }) << Path::fromField(u"span") << DomType::Version
                                       << undefined;
}

// Each operation calls the visitor once with the component, passes its answer
// back, and its maker builds the item at the container's path plus the
// component.
void TestZelDomSubItems::visitOperations()
{
    VFETCH(Visit, visit);
    VFETCH(Path, component);
    VFETCH(DomType, kind);
    VFETCH(VCborValue, value);

    const Fixture f;
    int calls = 0;
    Path seen;
    // The first pass answers false and leaves the maker alone. It shows that the answer comes back
    // as the result and that one call was made, with the component expected.
    const bool stopped = visit(f.objItem, [&](const PathEls::PathComponent &c, DomItemMaker) {
        ++calls;
        seen = Path().withComponent(c);
        return false;
    });
    VVERIFY(!stopped);
    VCOMPARE(calls, 1);
    VCOMPARE(seen, component);

    DomItem made;
    // The second pass answers true and calls the maker during the visit, keeping just the item it
    // returns. Two passes are needed because a single visitor can't give both answers.
    const bool went = visit(f.objItem, [&](const PathEls::PathComponent &, DomItemMaker m) {
        made = m();
        return true;
    });
    VVERIFY(went);
    VCOMPARE(made.internalKind(), kind);
    // For the row "dvValueField bool" this is .a followed by .flag: the container's path from its
    // owner, then the component the visitor was shown.
    VCOMPARE(made.pathFromOwner(), f.objItem.pathFromOwner().withPath(component));
    VVERIFY(made.owningItemPtr() == f.owner);
    // An undefined value in the row means that it has nothing to compare, as for lists, references
    // and the wrapped Span. The kind and path have been checked by then.
    if (!value.isUndefined())
        VCOMPARE(made.value(), value);
}

void TestZelDomSubItems::makersRunOnlyWhenCalled()
{
    const Fixture f;
    int computed = 0;
    // Counts how often the value is computed. It is separate from the counter in the maker below,
    // as dvValueLazy takes a function for a value and dvItemField a function for a whole item.
    auto lazyValue = [&computed]() {
        ++computed;
        return u"late"_s;
    };
    int made = 0;
    auto maker = [&made, &f]() {
        ++made;
        return f.objItem;
    };
    // Goes on without touching the maker. Both visits thus succeed while the two counters stay at
    // 0, which proves that the operations don't build anything in advance.
    auto skip = [](const PathEls::PathComponent &, DomItemMaker) { return true; };
    VVERIFY(f.objItem.dvValueLazy(skip, PathEls::Field(u"l"), lazyValue));
    VVERIFY(f.objItem.dvItemField(skip, u"i", maker));
    VCOMPARE(computed, 0);
    VCOMPARE(made, 0);

    // Every call of the maker builds a new item (and computes the value anew).
    auto twice = [](const PathEls::PathComponent &, DomItemMaker m) {
        // Calls the same maker twice, so each counter must reach 2. A maker that kept its first
        // result would leave it at 1 and still pass the comparison of the two values.
        return m().value() == m().value();
    };
    VVERIFY(f.objItem.dvValueLazy(twice, PathEls::Field(u"l"), lazyValue));
    VCOMPARE(computed, 2);
    VVERIFY(f.objItem.dvItemField(twice, u"i", maker));
    VCOMPARE(made, 2);
}

void TestZelDomSubItems::references_data()
{
    VTest::addColumn<bool>("onOwner");
    VTest::addColumn<Path>("expectedPath");

    // The two rows share the component "r" and differ in the container. The expected path is .r
    // below the owner and .a.r below the object.
    VTest::newRow("below the owner") << true << Path::fromField(u"r");
    VTest::newRow("below an element") << false << Path::fromField(u"a").withField(u"r");
}

// Directly below an owning item a reference's own path is the component
// alone; below any other element it extends the element's path.
void TestZelDomSubItems::references()
{
    VFETCH(bool, onOwner);
    VFETCH(Path, expectedPath);

    const Fixture f;
    const DomItem &base = onOwner ? f.ownerItem : f.objItem;
    // The target starts at the environment root and shares no part with the reference's own path.
    // A mix-up of the two would show in one of the comparisons below.
    const Path target = Path::fromRoot(PathRoot::Env).withField(u"other");
    const DomItem ref = base.subReferenceItem(PathEls::Field(u"r"), target);
    VCOMPARE(ref.internalKind(), DomType::Reference);
    VCOMPARE(ref.pathFromOwner(), expectedPath);
    VCOMPARE(ref.ownerPathField(), base.ownerPathField());
    VVERIFY(ref.owningItemPtr() == f.owner);
    VCOMPARE(ref.id(), vuint64(0));
    const Reference *r = ref.as<Reference>();
    VVERIFY(r);
    VCOMPARE(r->referredObjectPath, target);
}

void TestZelDomSubItems::referenceLists()
{
    const Fixture f;
    const VList<Path> paths{Path::fromField(u"p0"), Path::fromField(u"p1")};
    const PathEls::PathComponent c = PathEls::Field(u"refs");
    const DomItem list = f.objItem.subReferencesItem(c, paths);
    VCOMPARE(list.internalKind(), DomType::List);
    VCOMPARE(list.pathFromOwner(), f.below(c));
    // The list itself is at .a.refs, and the reference at index 1 is at .a.refs[1]. What that
    // reference points to, .p1, is independent of where it stands.
    VCOMPARE(list.indexes(), vint64(2));

    const DomItem second = list.index(1);
    VCOMPARE(second.internalKind(), DomType::Reference);
    VCOMPARE(second.pathFromOwner(), f.below(c).withIndex(1));
    VCOMPARE(second.as<Reference>()->referredObjectPath, Path::fromField(u"p1"));
    VVERIFY(!list.index(2));
    // An index outside the list gives an empty item on either side. For two paths the valid
    // indexes are 0 and 1, so 2 and -1 are the nearest ones that fail.
    VVERIFY(!list.index(-1));
}

// A list of items shows those very items; lists of scalars show constants at
// the list's path plus the index, with the caller's constant option.
void TestZelDomSubItems::valueLists()
{
    const Fixture f;
    // A constant directly below the owner, at .x. Its path is not below .a, so it shows whether
    // the list gives its entries new paths or leaves them as they are.
    const DomItem elsewhere = f.ownerItem.subDataItem(PathEls::Field(u"x"), 1);
    const VList<DomItem> items{f.objItem, elsewhere};
    const DomItem itemList = f.objItem.subValueItem(PathEls::Field(u"items"), items);
    VCOMPARE(itemList.internalKind(), DomType::List);
    VCOMPARE(itemList.indexes(), vint64(2));
    VCOMPARE(itemList.index(0).internalKind(), DomType::MockObject);
    VCOMPARE(itemList.index(0).id(), f.objItem.id());
    // The entry keeps .a and does not become .a.items[0], unlike the entries of the lists of
    // scalars further down.
    VCOMPARE(itemList.index(0).pathFromOwner(), Path::fromField(u"a"));
    VCOMPARE(itemList.index(1).pathFromOwner(), Path::fromField(u"x"));

    const PathEls::PathComponent c = PathEls::Field(u"names");
    const DomItem names = f.objItem.subValueItem(c, VList<VString>{u"p"_s, u"q"_s},
                                                 ConstantData::Options::TopMapAsFields);
    VCOMPARE(names.indexes(), vint64(2));
    const DomItem q = names.index(1);
    VCOMPARE(q.internalKind(), DomType::ConstantData);
    VCOMPARE(q.value(), VCborValue(u"q"_s));
    VCOMPARE(q.pathFromOwner(), f.below(c).withIndex(1));
    // The option was given once, for the list, and is found again on the constant made for an
    // entry. It has no effect on the shape of a text, so it has to be read from the constant
    // itself.
    VCOMPARE(q.as<ConstantData>()->options(), ConstantData::Options::TopMapAsFields);

    const DomItem numbers = f.objItem.subValueItem(PathEls::Field(u"n"), VList<int>{4, -8});
    VCOMPARE(numbers.indexes(), vint64(2));
    VCOMPARE(numbers.index(1).value(), VCborValue(-8));
    VVERIFY(!numbers.index(2));
}

// The element column holds a plain pointer to OwningItem, so that expressions, comments and the
// null rows fit in one column. The objects belong to values() and stay alive while the rows are
// used.
void TestZelDomSubItems::ownerSubItems_data()
{
    VTest::addColumn<Maker>("make");
    VTest::addColumn<DomType>("kind");
    VTest::addColumn<OwnerPtr>("element");

    const Values &v = values();
    VTest::newRow("subOwnerItem") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.subOwnerItem(c, values().expression);
    }) << DomType::ScriptExpression
                                  << OwnerPtr(v.expression.get());
    VTest::newRow("wrapped expression")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.wrap(c, values().expression);
           })
        << DomType::ScriptExpression << OwnerPtr(v.expression.get());
    VTest::newRow("wrapped comments")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.wrap(c, values().comments);
           })
        << DomType::AstComments << OwnerPtr(v.comments.get());
    VTest::newRow("null subOwnerItem")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.subOwnerItem(c, values().noExpression);
           })
        << DomType::Empty << OwnerPtr(nullptr);
    // The null pointer made here has a type, AstComments, but points to nothing. The result is the
    // empty item, as for subOwnerItem, so wrap has to look at the pointer and not at the type
    // alone.
    VTest::newRow("null wrapped") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, std::shared_ptr<AstComments>());
    }) << DomType::Empty << OwnerPtr(nullptr);
}

// An owning item below an element starts a new owner: it is owner and
// element, stored at the container's canonical path plus the component.
void TestZelDomSubItems::ownerSubItems()
{
    VFETCH(Maker, make);
    VFETCH(DomType, kind);
    VFETCH(OwnerPtr, element);

    const Fixture f;
    const PathEls::PathComponent c = PathEls::Field(u"expr");
    const DomItem item = make(f.objItem, c);
    VCOMPARE(item.internalKind(), kind);
    // The rows with a null pointer end here. They have no owner, so the comparisons of element,
    // paths and top below don't apply to them.
    if (kind == DomType::Empty) {
        VVERIFY(!item);
        VVERIFY(!item.owningItemPtr());
        return;
    }
    VVERIFY(item.owningItemPtr().get() == element);
    VVERIFY(item.base() == element);
    // Worked out from the fixture: the owner is at $env.owner, the object at .a below it, and the
    // component is .expr, which gives $env.owner.a.expr.
    VCOMPARE(item.ownerPathField(),
             Path::fromRoot(PathRoot::Env).withField(u"owner").withField(u"a").withField(u"expr"));
    VCOMPARE(item.itemTop().index(), f.objItem.itemTop().index());
    // The item is its own owner, so the path from the owner is empty, and the canonical path is
    // the owner's path with nothing added.
    VCOMPARE(item.pathFromOwner(), Path());
    VCOMPARE(item.canonicalPath(), item.ownerPathField());
}

void TestZelDomSubItems::scriptElementItems()
{
    const Fixture f;
    auto element = std::make_shared<TestScriptElement>(Path::fromField(u"s"));
    // No component is passed, in contrast to subDataItem or subOwnerItem. The element was made
    // with a path of its own, .s, and the item stays with the fixture's owner.
    const DomItem item = f.objItem.subScriptElementWrapperItem(ScriptElementVariant(element));
    VCOMPARE(item.internalKind(), DomType::ScriptIdentifierExpression);
    VCOMPARE(item.domKind(), DomKind::Object);
    VVERIFY(item.base() == element.get());
    VCOMPARE(item.id(), vuint64(reinterpret_cast<std::uintptr_t>(element.get())));
    VVERIFY(item.owningItemPtr() == f.owner);
    VCOMPARE(item.ownerPathField(), f.objItem.ownerPathField());
}

// Each row passes one type of value to the same wrap call and lists what must come out. An empty
// path has two meanings in these rows, which wrapRules separates by the kind.
void TestZelDomSubItems::wrapRules_data()
{
    VTest::addColumn<Maker>("make");
    VTest::addColumn<DomType>("kind");
    VTest::addColumn<DomKind>("shape");
    // The path from the owner; empty: the container's path plus the component.
    VTest::addColumn<Path>("path");
    VTest::addColumn<VCborValue>("value");

    const VCborValue undefined;
    // Left empty to mean "the container's path plus the component". The two rows that start a new
    // owner write Path() instead, because for them the empty path is the expected result.
    const Path sub;
    VTest::newRow("int") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, 4);
    }) << DomType::ConstantData
                         << DomKind::Value << sub << VCborValue(4);
    // The four constructor arguments 10, 2, 3, 4 come back as offset, length, startLine and
    // startColumn. The location turns into a constant holding a CBOR map and not into an object
    // wrapper.
    VTest::newRow("source location")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.wrap(c, SourceLocation(10, 2, 3, 4));
           })
        << DomType::ConstantData << DomKind::Map << sub
        << VCborValue(VCborMap{{VCborValue(u"offset"_s), VCborValue(10)},
                               {VCborValue(u"length"_s), VCborValue(2)},
                               {VCborValue(u"startLine"_s), VCborValue(3)},
                               {VCborValue(u"startColumn"_s), VCborValue(4)}});
    // A MockObject carries its own path from the owner, so the item is at .elsewhere and the
    // component passed to wrap is not part of its path.
    VTest::newRow("element of the owner")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.wrap(c, values().object);
           })
        << DomType::MockObject << DomKind::Object << Path::fromField(u"elsewhere") << undefined;
    VTest::newRow("value by address")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.wrap(c, values().span);
           })
        << DomType::Version << DomKind::Object << sub << undefined;
    VTest::newRow("value by copy") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().computed);
    }) << DomType::PropertyInfo << DomKind::Object
                                   << sub << undefined;
    VTest::newRow("owning item") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().expression);
    }) << DomType::ScriptExpression
                                 << DomKind::Object << Path() << undefined;
    VTest::newRow("version") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().version);
    }) << DomType::Version << DomKind::Object
                             << sub << undefined;
    VTest::newRow("location info") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().locationInfo);
    }) << DomType::FileLocationsInfo
                                   << DomKind::Object << sub << undefined;
    // The tree starts a new owner like the expression above, so its kind is named in the newOwner
    // condition of wrapRules. The location info in the row before is a plain value and stays with
    // the fixture's owner.
    VTest::newRow("location tree") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().locations);
    }) << DomType::FileLocationsNode
                                   << DomKind::Object << Path() << undefined;
    VTest::newRow("list of elements")
        << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
               return p.wrap(c, values().objects);
           })
        << DomType::List << DomKind::List << sub << undefined;
    VTest::newRow("list of values") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().spans);
    }) << DomType::List << DomKind::List
                                    << sub << undefined;
    VTest::newRow("map") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().objectMap);
    }) << DomType::Map << DomKind::Map
                         << sub << undefined;
    VTest::newRow("multimap") << Maker([](const DomItem &p, const PathEls::PathComponent &c) {
        return p.wrap(c, values().spanMultiMap);
    }) << DomType::Map << DomKind::Map
                              << sub << undefined;
}

// The kind of item is chosen by the type of the value alone.
void TestZelDomSubItems::wrapRules()
{
    VFETCH(Maker, make);
    VFETCH(DomType, kind);
    VFETCH(DomKind, shape);
    VFETCH(Path, path);
    VFETCH(VCborValue, value);

    const Fixture f;
    const PathEls::PathComponent c = PathEls::Key(u"w"_s);
    const DomItem item = make(f.objItem, c);
    VCOMPARE(item.internalKind(), kind);
    VCOMPARE(item.domKind(), shape);
    // Has to name the kinds of all rows that start a new owner. A further row of that sort needs
    // its kind added here, or it would be compared with the container's path and the fixture's
    // owner.
    const bool newOwner = kind == DomType::ScriptExpression || kind == DomType::FileLocationsNode;
    // Three cases: "int" has an empty path and no new owner, so .a plus the key "w" is expected;
    // "element of the owner" has .elsewhere, which is used as it is; "owning item" expects the
    // empty path itself.
    VCOMPARE(item.pathFromOwner(), (path || newOwner) ? path : f.below(c));
    if (!newOwner) {
        VVERIFY(item.owningItemPtr() == f.owner);
        VCOMPARE(item.ownerPathField(), f.objItem.ownerPathField());
    }
    if (!value.isUndefined())
        VCOMPARE(item.value(), value);
}

// A value shown by address: its identity is its address, its sub-items are
// its own fields below the wrapper's path, and copies of the item agree.
void TestZelDomSubItems::wrappedValueByAddress()
{
    const Fixture f;
    const Span &span = values().span;
    const PathEls::PathComponent c = PathEls::Key(u"s"_s);
    // Declared outside the block so that it outlives the item it is assigned from. The checks
    // after the block then show that the copy doesn't depend on the first item.
    DomItem copy;
    {
        const DomItem item = f.objItem.wrap(c, span);
        VCOMPARE(item.id(), vuint64(reinterpret_cast<std::uintptr_t>(&span)));
        VVERIFY(item.as<Span>() == &span);
        // Asking for another type than the one wrapped gives null. A caller has to test the
        // pointer before using it.
        VVERIFY(!item.as<Computed>());
        VCOMPARE(item.fields(), VList<VString>({u"first"_s, u"last"_s}));
        const DomItem last = item.field(u"last");
        VCOMPARE(last.value(), VCborValue(9));
        VCOMPARE(last.pathFromOwner(), f.below(c).withField(u"last"));
        copy = item;
    }
    VCOMPARE(copy.internalKind(), DomType::Version);
    VCOMPARE(copy.pathFromOwner(), f.below(c));
    VCOMPARE(copy.id(), vuint64(reinterpret_cast<std::uintptr_t>(&span)));
    VCOMPARE(copy.field(u"first").value(), VCborValue(3));

    // A model value type reached the same way.
    const DomItem version = f.objItem.wrap(PathEls::Field(u"version"), values().version);
    // The item points at the very Version kept in values(), although its kind is the same as that
    // of the Span above.
    VVERIFY(version.as<Version>() == &values().version);
    VCOMPARE(version.field(u"majorVersion").value(), VCborValue(2));
    VCOMPARE(version.field(u"minorVersion").value(), VCborValue(15));

    // A wrapped value asked for on an item that wraps nothing.
    VVERIFY(!f.objItem.subDataItem(c, 1).as<Span>());
}

// A value shown by copy does not follow the original.
void TestZelDomSubItems::wrappedValueByCopy()
{
    const Fixture f;
    // A local that can be changed, unlike the const one in values(), because the test has to alter
    // it after the wrapping.
    Computed original{5};
    const DomItem item = f.objItem.wrap(PathEls::Field(u"p"), original);
    VCOMPARE(item.id(), vuint64(0));
    const Computed *held = item.as<Computed>();
    VVERIFY(held);
    VVERIFY(held != &original);
    // Changed after the item was made. The item still gives 5, both through as<Computed>() and
    // through its field, so the two read the held copy.
    original.value = 9;
    VCOMPARE(item.as<Computed>()->value, 5);
    VCOMPARE(item.field(u"value").value(), VCborValue(5));
    // The element of an item is a variant, and get_if gives null if it holds something else. The
    // result points to the wrapper handle, which is why it is dereferenced once more to reach
    // options().
    const SimpleObjectWrap *w = std::get_if<SimpleObjectWrap>(&item.itemElement());
    VVERIFY(w);
    VCOMPARE((*w)->options(), SimpleWrapOption::ValueType);
}

// Entries of wrapped containers: elements of the owner keep their own paths,
// values are wrapped at the container's path plus the index or key.
void TestZelDomSubItems::wrappedContainerEntries()
{
    const Fixture f;
    const Values &v = values();

    const DomItem spans = f.objItem.wrap(PathEls::Field(u"spans"), v.spans);
    VCOMPARE(spans.indexes(), vint64(3));
    const DomItem span1 = spans.index(1);
    VCOMPARE(span1.internalKind(), DomType::Version);
    VCOMPARE(span1.pathFromOwner(), Path::fromField(u"a").withField(u"spans").withIndex(1));
    // The address is that of the entry inside the list, so wrapping the list did not copy its
    // values. The list has to outlive the items made from it.
    VVERIFY(span1.as<Span>() == &v.spans.at(1));

    const DomItem objects = f.objItem.wrap(PathEls::Field(u"objects"), v.objects);
    VCOMPARE(objects.index(1).internalKind(), DomType::MockObject);
    // A MockObject keeps its path .o1 even as an entry of a list. The Span above has no path of
    // its own and is found at .a.spans[1].
    VCOMPARE(objects.index(1).pathFromOwner(), Path::fromField(u"o1"));
    VVERIFY(objects.index(1).as<MockObject>() == &v.objects.at(1));

    const DomItem map = f.objItem.wrap(PathEls::Field(u"map"), v.objectMap);
    VCOMPARE(map.sortedKeys(), VList<VString>({u"k"_s}));
    VVERIFY(map.key(u"k"_s).as<MockObject>() == &v.objectMap.first());
    // Keys are compared with their case: "k" is in the map, "K" is not, and a missing key gives
    // the empty item.
    VVERIFY(!map.key(u"K"_s));

    const DomItem multi = f.objItem.wrap(PathEls::Field(u"multi"), v.spanMultiMap);
    VCOMPARE(multi.sortedKeys(), VList<VString>({u"x"_s, u"y"_s}));
    const DomItem xs = multi.key(u"x"_s);
    // The multimap as a whole is a map, and one key of it is a list over its values. That list has
    // the kind ListP, not the List of a wrapped VList.
    VCOMPARE(xs.internalKind(), DomType::ListP);
    VCOMPARE(xs.indexes(), vint64(2));
    VCOMPARE(xs.index(0).as<Span>()->first, 1);
    VCOMPARE(xs.index(1).as<Span>()->first, 2);
    VCOMPARE(xs.index(1).pathFromOwner(),
             Path::fromField(u"a").withField(u"multi").withKey(u"x").withIndex(1));
}

// The entries of a multimap read straight from it are the items its field
// shows: keys ascending, the values of a key oldest first, at
// field/key/index; an entry past the end is the empty item.
void TestZelDomSubItems::multiMapEntriesAsTheFieldShows()
{
    const Fixture f;
    const Values &v = values();
    const DomItem multi = f.objItem.wrap(PathEls::Field(u"multi"), v.spanMultiMap);
    VStringList direct;
    VList<Path> directPaths;
    // Reads the multimap without going through the item of the field. The name "multi" must be the
    // one used for wrapping above, as it becomes part of the paths compared later.
    forEachMultiMapEntry(f.objItem, u"multi", v.spanMultiMap,
                         [&](const VString &key, vsizetype i, DomItem &&entry) {
                             // Puts key, index and value in one text, so that "x/1 2" stands for
                             // the second value of "x" with first equal to 2. One comparison then
                             // checks order, numbering and content.
                             direct.append(key + u'/' + VString::number(i) + u' ' +
                                           VString::number(entry.as<Span>()->first));
                             directPaths.append(entry.pathFromOwner());
                             return true;
                         });
    VCOMPARE(direct, VStringList({u"x/0 1"_s, u"x/1 2"_s, u"y/0 3"_s}));
    VList<Path> fieldPaths;
    // The same entries once more, now through the field's item. The paths are collected in this
    // order and must match those gathered by the direct visit.
    for (const VString &key : multi.sortedKeys()) {
        const DomItem entries = multi.key(key);
        for (vint64 i = 0; i < entries.indexes(); ++i) {
            fieldPaths.append(entries.index(i).pathFromOwner());
            const DomItem entry = multiMapEntry(f.objItem, u"multi", v.spanMultiMap, key, i);
            // Compares addresses, not contents: both ways must lead to the same stored Span,
            // without a copy in between.
            VVERIFY(entry.as<Span>() == entries.index(i).as<Span>());
            VCOMPARE(entry.pathFromOwner(), entries.index(i).pathFromOwner());
        }
    }
    VCOMPARE(directPaths, fieldPaths);
    // "x" has two values, so 2 is the first index past the end. The next line asks for a key that
    // isn't there, and both give the empty item.
    VVERIFY(!multiMapEntry(f.objItem, u"multi", v.spanMultiMap, u"x"_s, 2));
    VVERIFY(!multiMapEntry(f.objItem, u"multi", v.spanMultiMap, u"z"_s, 0));
    // The visit stops when the callback says so.
    int calls = 0;
    // The callback's false comes back as the result, and one call out of three possible entries
    // shows that the visit ended at once.
    VVERIFY(!forEachMultiMapEntry(f.objItem, u"multi", v.spanMultiMap,
                                  [&calls](const VString &, vsizetype, DomItem &&) {
                                      ++calls;
                                      return false;
                                  }));
    VCOMPARE(calls, 1);
}

// A record of a file given as owner is stored through the records' base.
void TestZelDomSubItems::recordOwner()
{
    // Kept as a pointer to the concrete record type, while the item is asked for its owner as
    // ExternalItemInfoBase below. The comparison holds if both refer to the same object.
    auto record = std::make_shared<ExternalItemInfo<GlobalScope>>(
        std::make_shared<GlobalScope>(u"g"_s), sampleTime(), 0, sampleTime());
    // The record is passed twice, as the owner and as the element shown, with an empty path
    // between them and an empty top. The item is thus the owner itself.
    const DomItem item(ItemTop(), record, Path(), record.get());
    VCOMPARE(item.internalKind(), DomType::ExternalItemInfo);
    VVERIFY(item.ownerAs<ExternalItemInfoBase>() == record);
    VVERIFY(item.owningItemPtr() == record);
    VVERIFY(item.base() == record.get());
}

void TestZelDomSubItems::commitWithoutEnvironment()
{
    VVERIFY(!DomItem().commitToBase());
    // A universe is a valid top item but not an environment, so there is nothing that could be
    // committed from it.
    const DomItem universe(std::make_shared<DomUniverse>());
    VCOMPARE(universe.internalKind(), DomType::DomUniverse);
    VVERIFY(!universe.commitToBase());
    const Fixture f;
    // The owner's path begins at $env, but the fixture's items were made from an empty DomItem, so
    // no environment stands behind that path and the commit gives false.
    VVERIFY(!f.objItem.commitToBase(nullptr));
}

// An item under a layered environment commits that environment's records
// into the base (and into the valid environment given); an environment
// without base commits nothing.
void TestZelDomSubItems::commitIntoBase()
{
    const auto options = DomEnvironment::Options(DomEnvironment::Option::SingleThreaded);
    auto base =
        std::make_shared<DomEnvironment>(VList<VString>(), options, DomCreationOption::Plain);
    // Both child and valid are layered on the same base. The child is the one whose records are
    // committed; valid starts without the scope and should receive it from the commit.
    auto child =
        std::make_shared<DomEnvironment>(base, VList<VString>(), options, DomCreationOption::Plain);
    auto valid =
        std::make_shared<DomEnvironment>(base, VList<VString>(), options, DomCreationOption::Plain);
    // Added to the child alone, so a scope found later in base or valid can have come there only
    // through the commit.
    child->addGlobalScope(std::make_shared<GlobalScope>(u"scope"_s), AddOption::KeepExisting);

    VVERIFY(!DomItem(base).commitToBase());
    // Also the starting point for the checks at the end: the base doesn't have the scope yet, so
    // finding it there afterwards is the work of the commit from the child.
    VVERIFY(!base->globalScopeWithName(u"scope"_s, EnvLookup::ThisOnly));

    const DomItem childItem(child);
    VVERIFY(childItem.commitToBase(valid));
    VVERIFY(base->globalScopeWithName(u"scope"_s, EnvLookup::ThisOnly));
    // ThisOnly matters here: valid has base below it, and base holds the scope by now, so the
    // question is put to valid's own records.
    VVERIFY(valid->globalScopeWithName(u"scope"_s, EnvLookup::ThisOnly));
}

VTEST_MAIN(TestZelDomSubItems)
