// Field filters: the decision per step for the presets and for rules given as
// text, rule parsing and its warnings, the text description of the rules, and
// the warning about type names that name no element kind; the decision for
// items, and filters in walks over items.

#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"

#include "vyr/core/vlogging.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <functional>

using namespace VZelJS::Dom;
using namespace VZelJS::Dom::PathEls;
using namespace Vyr::Literals;

namespace {

// Builds a filter from rule text on top of the one that does nothing. The result of addFilter is
// dropped here, so the text must be well formed: a bad part would merely end the reading early.
// setFiltred comes after the last rule and before the filter is asked, the order kept throughout
// these tests.
FieldFilter filterFromRules(const VString &rules)
{
    FieldFilter f = FieldFilter::noFilter();
    f.addFilter(rules);
    f.setFiltred();
    return f;
}

// An item on a node of a file-location tree (kind FileLocationsNode).
DomItem nodeItem(const VZelJS::Dom::FileLocations::Tree &t)
{
    // The tree goes in twice, as the owner and, through get(), as the element itself. The top is
    // empty and the path is made up, so the item serves for asking about its kind and fields and
    // not for walking upwards.
    return DomItem(ItemTop(), t, Path::fromRoot(PathRoot::Env).withField(u"t"), t.get());
}

// The decision for a step, read from the rules as the filter's contract states
// it: first the case that no rule concerns, then the removal of the pair, then
// the broader removals that an addition of the pair overrides.
bool decidedByRules(const FieldFilter &f, DomType item, const PathComponent &c, DomType sub)
{
    // Pairs are looked up as (type, field). An empty type stands for every type and an empty field
    // for the whole type, so "-:code" is the pair ("", "code") and "ZelObject:" is ("ZelObject",
    // "").
    const auto removed = [&f](const VString &type, const VString &field) {
        return f.fieldsToRemove().contains(type, field);
    };
    const auto added = [&f](const VString &type, const VString &field) {
        return f.fieldsToAdd().contains(type, field);
    };
    // True as soon as one pair in either map carries the kind, whatever its field. A rule that
    // merely adds something for a kind therefore also counts as naming it.
    const auto named = [&f](DomType kind) {
        const VString type = domTypeToString(kind);
        return f.fieldsToRemove().contains(type) || f.fieldsToAdd().contains(type);
    };
    const VString type = domTypeToString(item);
    const Field *field = c.asField();
    // An index, a key or an empty component has no field name, so the single rule that can drop it
    // is the removal of the item's whole type. With "ZelObject:", index 0 of a ZelObject is left
    // out and index 0 of a Binding stays.
    if (!field)
        return !removed(type, VString());
    const VString name = field->fieldName.toString();
    // The name must not be empty here, because the pair with both names empty would otherwise pass
    // for a rule about this field. That pair has its own case just below.
    const bool forEveryType =
        !name.isEmpty() && (removed(VString(), name) || added(VString(), name));
    // The removal with both names empty counts just for steps that no other rule concerns. If it
    // stands beside an addition of ZelObject:name, field x of a Binding is left out above an Empty
    // sub-item but visited above a ZelObject, since that kind is named.
    if (!named(item) && !named(sub) && !forEveryType)
        return !removed(VString(), VString());
    // The removal of the exact pair is tested before the additions and so wins over them. Moving
    // this below the next test would let an addition bring the field back.
    if (removed(type, name))
        return false;
    // Three broader removals meet here: the item's whole type, the field for every type, and the
    // sub-item's whole type. One addition overrides them, the one under the item's own type. In
    // the default filter "-:code" drops the code of a Binding, while "+ScriptExpression:code"
    // keeps that of a ScriptExpression.
    if (removed(type, VString()) || removed(VString(), name) ||
        removed(domTypeToString(sub), VString()))
        return added(type, name);
    return true;
}

// Whether the rules leave the step out without looking at the sub-item.
bool droppedByRules(const FieldFilter &f, DomType item, const PathComponent &c)
{
    const VString type = domTypeToString(item);
    const Field *field = c.asField();
    if (!field)
        return f.fieldsToRemove().contains(type, VString());
    const VString name = field->fieldName.toString();
    const bool forEveryType = !name.isEmpty() && (f.fieldsToRemove().contains(VString(), name) ||
                                                  f.fieldsToAdd().contains(VString(), name));
    const bool itemNamed = f.fieldsToRemove().contains(type) || f.fieldsToAdd().contains(type);
    // The removal with both names empty is not consulted here, because a sub-item whose kind some
    // rule names could still get the step visited.
    if (!itemNamed && !forEveryType)
        return false;
    if (f.fieldsToRemove().contains(type, name))
        return true;
    if (f.fieldsToRemove().contains(type, VString()) ||
        f.fieldsToRemove().contains(VString(), name))
        return !f.fieldsToAdd().contains(type, name);
    return false;
}

} // namespace

// Each method ending in _data fills the rows for the method without that ending, which fetches
// them by column name. A new test has to be declared as a slot and listed in the V_META block as
// well.
class TestZelDomFieldFilter : public VObject
{
    V_OBJECT(TestZelDomFieldFilter, VObject)

private:
    void decisions_data();
    void decisions();
    void pathOverload();
    void addFilterStopsAtBadRule();
    void additionAfterPreset();
    void unknownTypes();
    void describe();
    void itemDecisions_data();
    void itemDecisions();
    void filteredDump();
    void everyStepFollowsTheRules_data();
    void everyStepFollowsTheRules();

    V_META_BEGIN
    V_SLOT(decisions_data)
    V_SLOT(decisions)
    V_SLOT(pathOverload)
    V_SLOT(addFilterStopsAtBadRule)
    V_SLOT(additionAfterPreset)
    V_SLOT(unknownTypes)
    V_SLOT(describe)
    V_SLOT(itemDecisions_data)
    V_SLOT(itemDecisions)
    V_SLOT(filteredDump)
    V_SLOT(everyStepFollowsTheRules_data)
    V_SLOT(everyStepFollowsTheRules)
    V_META_END
};

// The rows check presets and parsed rules against decisions written out by hand, whereas
// everyStepFollowsTheRules derives its expected values. Values are streamed in the order of the
// columns: filter, item kind, component, sub-item kind, decision.
void TestZelDomFieldFilter::decisions_data()
{
    VTest::addColumn<FieldFilter>("filter");
    VTest::addColumn<DomType>("item");
    VTest::addColumn<PathComponent>("component");
    VTest::addColumn<DomType>("subItem");
    VTest::addColumn<bool>("visited");

    const FieldFilter none = FieldFilter::noFilter();
    const FieldFilter def = FieldFilter::defaultFilter();
    const FieldFilter cmp = FieldFilter::compareFilter();
    const FieldFilter noLoc = FieldFilter::noLocationFilter();
    const FieldFilter noComments = FieldFilter::compareNoCommentsFilter();
    // A rule without a sign removes, and with nothing after the colon it removes the whole type.
    const FieldFilter skipObjects = filterFromRules(u"ZelObject:"_s);
    const FieldFilter skipUnnamed = filterFromRules(u""_s);
    // The addition cancels the removal of the same pair before it, which leaves Id:name as the one
    // removal in force.
    const FieldFilter typeOnly = filterFromRules(u"-Binding:value,+Binding:value,-Id:name"_s);
    const DomType E = DomType::Empty;
    const PathComponent code = Field(u"code");

    VTest::newRow("none/field") << none << DomType::ZelObject << code << E << true;
    VTest::newRow("none/index") << none << DomType::List << PathComponent(Index(3)) << E << true;
    VTest::newRow("none/key") << none << DomType::Map << PathComponent(Key(u"k"_s)) << E << true;
    // This row and the next two belong together: code is removed for every type and added back for
    // ScriptExpression alone, so an object or a binding loses its code and a script keeps it.
    VTest::newRow("default/script code") << def << DomType::ScriptExpression << code << E << true;
    VTest::newRow("default/object code") << def << DomType::ZelObject << code << E << false;
    VTest::newRow("default/binding code") << def << DomType::Binding << code << E << false;
    // The removal of parent is tied to FileLocationsNode, so the same field of a ZelObject in the
    // next row is still visited.
    VTest::newRow("default/node parent")
        << def << DomType::FileLocationsNode << PathComponent(Field(u"parent")) << E << false;
    VTest::newRow("default/object parent")
        << def << DomType::ZelObject << PathComponent(Field(u"parent")) << E << true;
    VTest::newRow("default/comments")
        << def << DomType::Binding << PathComponent(Field(u"comments")) << E << false;
    VTest::newRow("default/plain field")
        << def << DomType::ZelObject << PathComponent(Field(u"bindings")) << E << true;
    // Removals by field name do not reach an index, even in a kind that the rules mention.
    VTest::newRow("default/index")
        << def << DomType::ScriptExpression << PathComponent(Index(0)) << E << true;
    // The compare filter drops ids for ZelComponent but not for ZelObject, so a change that turned
    // this into a rule for every type would fail in the next row.
    VTest::newRow("compare/component ids")
        << cmp << DomType::ZelComponent << PathComponent(Field(u"ids")) << E << false;
    VTest::newRow("compare/object ids")
        << cmp << DomType::ZelObject << PathComponent(Field(u"ids")) << E << true;
    VTest::newRow("compare/prototypes")
        << cmp << DomType::ZelObject << PathComponent(Field(u"prototypes")) << E << false;
    VTest::newRow("compare/code") << cmp << DomType::ScriptExpression << code << E << true;
    VTest::newRow("noLocation/location")
        << noLoc << DomType::Binding << PathComponent(Field(u"location")) << E << false;
    // As with ids, the kind matters: preCode goes for a ScriptExpression and stays for a
    // MethodInfo.
    VTest::newRow("noLocation/script preCode")
        << noLoc << DomType::ScriptExpression << PathComponent(Field(u"preCode")) << E << false;
    VTest::newRow("noLocation/method preCode")
        << noLoc << DomType::MethodInfo << PathComponent(Field(u"preCode")) << E << true;
    VTest::newRow("noLocation/reference get")
        << noLoc << DomType::Reference << PathComponent(Field(u"get")) << E << false;
    VTest::newRow("noComments/ast dump")
        << noComments << DomType::ScriptExpression << PathComponent(Field(u"astRelocatableDump"))
        << E << false;
    VTest::newRow("noComments/comments")
        << noComments << DomType::ZelObject << PathComponent(Field(u"comments")) << E << false;
    VTest::newRow("noComments/code")
        << noComments << DomType::ScriptExpression << code << E << false;
    VTest::newRow("noComments/name")
        << noComments << DomType::ZelObject << PathComponent(Field(u"name")) << E << true;
    VTest::newRow("skipObjects/field")
        << skipObjects << DomType::ZelObject << PathComponent(Field(u"name")) << E << false;
    VTest::newRow("skipObjects/index")
        << skipObjects << DomType::ZelObject << PathComponent(Index(0)) << E << false;
    VTest::newRow("skipObjects/key")
        << skipObjects << DomType::ZelObject << PathComponent(Key(u"a"_s)) << E << false;
    // Removing a whole type also hides it from above. The List is named by no rule, yet its field
    // x is left out when a ZelObject lies below and visited when a Binding does.
    VTest::newRow("skipObjects/object below")
        << skipObjects << DomType::List << PathComponent(Field(u"x")) << DomType::ZelObject
        << false;
    VTest::newRow("skipObjects/other below")
        << skipObjects << DomType::List << PathComponent(Field(u"x")) << DomType::Binding << true;
    VTest::newRow("skipObjects/other item")
        << skipObjects << DomType::Binding << PathComponent(Index(0)) << E << true;
    VTest::newRow("skipUnnamed/field")
        << skipUnnamed << DomType::ZelObject << PathComponent(Field(u"x")) << E << false;
    VTest::newRow("skipUnnamed/index")
        << skipUnnamed << DomType::ZelObject << PathComponent(Index(1)) << E << true;
    VTest::newRow("skipUnnamed/key")
        << skipUnnamed << DomType::Map << PathComponent(Key(u"x"_s)) << E << true;
    VTest::newRow("typeOnly/added back")
        << typeOnly << DomType::Binding << PathComponent(Field(u"value")) << E << true;
    VTest::newRow("typeOnly/removed")
        << typeOnly << DomType::Id << PathComponent(Field(u"name")) << E << false;
    VTest::newRow("typeOnly/other type")
        << typeOnly << DomType::Binding << PathComponent(Field(u"name")) << E << true;
}

void TestZelDomFieldFilter::decisions()
{
    VFETCH(FieldFilter, filter);
    VFETCH(DomType, item);
    VFETCH(PathComponent, component);
    VFETCH(DomType, subItem);
    VFETCH(bool, visited);
    VCOMPARE(filter(item, component, subItem), visited);
}

void TestZelDomFieldFilter::pathOverload()
{
    const FieldFilter def = FieldFilter::defaultFilter();
    // The first component alone decides. The path code.x is left out because it starts with code,
    // while x.code passes although code comes later in it.
    VVERIFY(!def(DomType::ZelObject, Path::fromField(u"code").withField(u"x"), DomType::Empty));
    VVERIFY(def(DomType::ZelObject, Path::fromField(u"x").withField(u"code"), DomType::Empty));
    // The empty path counts as an empty component, which is no field.
    VVERIFY(def(DomType::ZelObject, Path(), DomType::Empty));
    // With no field name, the empty path falls under the removal of a whole type, just as an index
    // does.
    VVERIFY(!filterFromRules(u"ZelObject:"_s)(DomType::ZelObject, Path(), DomType::Empty));
}

void TestZelDomFieldFilter::addFilterStopsAtBadRule()
{
    FieldFilter f = FieldFilter::noFilter();
    // The expected warning has to be announced before the call that emits it.
    VTest::ignoreMessage(VtWarningMsg, "could not extract filter from \"a.b\"");
    VVERIFY(!f.addFilter(u"-x,a.b,-y"));
    f.setFiltred();
    // The rule before the bad part stays applied, the one after it is never read.
    VVERIFY(!f(DomType::ZelObject, Field(u"x"), DomType::Empty));
    // Field y is visited although "-y" stands in the text, which shows that reading ended at
    // "a.b". A false result from addFilter therefore does not mean an unchanged filter.
    VVERIFY(f(DomType::ZelObject, Field(u"y"), DomType::Empty));
    VCOMPARE(f.describeFieldsFilter(), u"-:x"_s);

    FieldFilter g = FieldFilter::noFilter();
    VTest::ignoreMessage(VtWarningMsg, "could not extract filter from \"*x\"");
    VVERIFY(!g.addFilter(u"*x"));
    // The failed call before this one added nothing and left the filter usable. The description
    // lists removals before additions, so "-c" comes first although it was given last.
    VVERIFY(g.addFilter(u"+A_1:b_2,-c"));
    VCOMPARE(g.describeFieldsFilter(), u"-:c,+A_1:b_2"_s);
}

void TestZelDomFieldFilter::additionAfterPreset()
{
    FieldFilter f = FieldFilter::compareFilter();
    VVERIFY(!f(DomType::ZelObject, Field(u"prototypes"), DomType::Empty));
    // The addition moves the pair from one map to the other. Without the move the removal of the
    // exact pair would still win and the field would stay hidden.
    VVERIFY(f.addFilter(u"+ZelObject:prototypes"));
    VVERIFY(!f.fieldsToRemove().contains(u"ZelObject"_s, u"prototypes"_s));
    VVERIFY(f.fieldsToAdd().contains(u"ZelObject"_s, u"prototypes"_s));
    f.setFiltred();
    VVERIFY(f(DomType::ZelObject, Field(u"prototypes"), DomType::Empty));

    // Removing again takes the pair out of the additions; repeated pairs go
    // all at once.
    VVERIFY(f.addFilter(u"+ZelObject:prototypes,-ZelObject:prototypes"));
    VVERIFY(!f.fieldsToAdd().contains(u"ZelObject"_s, u"prototypes"_s));
    // The count is 1 and not 2 because the addition above had already taken the preset's own
    // removal out, so what is left is the one just given.
    VCOMPARE(f.fieldsToRemove().count(u"ZelObject"_s, u"prototypes"_s), 1);
    f.setFiltred();
    VVERIFY(!f(DomType::ZelObject, Field(u"prototypes"), DomType::Empty));

    // A later addition cancels the removal of the same pair.
    FieldFilter g = filterFromRules(u"-code,+code"_s);
    VVERIFY(g(DomType::ZelObject, Field(u"code"), DomType::Empty));
    // An addition for every type beside a removal for every type never takes
    // effect: additions are looked up under the type of the item.
    const VMultiMap<VString, VString> everyTypeCode{{u""_s, u"code"_s}};
    const FieldFilter h(everyTypeCode, everyTypeCode);
    VVERIFY(!h(DomType::ZelObject, Field(u"code"), DomType::Empty));
    // The first argument holds the additions and the second the removals. This addition carries
    // the type of the item, so it is found for a ZelObject, while for a Binding the lookup meets
    // just the removal.
    const FieldFilter k(VMultiMap<VString, VString>{{u"ZelObject"_s, u"code"_s}}, everyTypeCode);
    VVERIFY(k(DomType::ZelObject, Field(u"code"), DomType::Empty));
    VVERIFY(!k(DomType::Binding, Field(u"code"), DomType::Empty));
}

void TestZelDomFieldFilter::unknownTypes()
{
    FieldFilter f = FieldFilter::noFilter();
    // Parsing accepts names of no known kind without a warning. The check comes with setFiltred,
    // which is why the messages are announced after this line.
    VVERIFY(f.addFilter(u"-ScriptElementStart:x,-Pippo:y,-Binding:z"));
    VTest::ignoreMessage(VtWarningMsg, "Filter on unknown type \"Pippo\" will be ignored");
    VTest::ignoreMessage(VtWarningMsg,
                         "Filter on unknown type \"ScriptElementStart\" will be ignored");
    f.setFiltred();
    // The rules stay, and the known type still filters.
    VCOMPARE(f.describeFieldsFilter(), u"-Binding:z,-Pippo:y,-ScriptElementStart:x"_s);
    VVERIFY(!f(DomType::Binding, Field(u"z"), DomType::Empty));
    // ScriptElementStart does not stand for the script kinds as a group: a ScriptBlockStatement
    // keeps its field x.
    VVERIFY(f(DomType::ScriptBlockStatement, Field(u"x"), DomType::Empty));
}

// The whole text is compared, so the order counts: removals come first, sorted by type with the
// empty type in front, then the additions. A changed preset shows up here as well as in the
// decisions.
void TestZelDomFieldFilter::describe()
{
    VCOMPARE(FieldFilter::defaultFilter().describeFieldsFilter(),
             u"-:propertyInfos,-:exports,-:comments,-:astComments,-:fileLocationsTree,"
             u"-:importScope,-:preCode,-:postCode,-:code,-FileLocationsNode:parent,"
             u"+ScriptExpression:code"_s);
    VCOMPARE(FieldFilter::noFilter().describeFieldsFilter(), u""_s);
    VCOMPARE(FieldFilter::compareFilter().describeFieldsFilter(),
             u"-:propertyInfos,-FileLocationsInfo:regions,-FileLocationsNode:parent,"
             u"-Reference:get,-ScriptExpression:localOffset,-ZelComponent:ids,"
             u"-ZelObject:prototypes"_s);
}

// Asks with built items instead of bare kinds. An empty DomItem stands for a sub-item that has not
// been built, so its kind cannot take part in the decision.
void TestZelDomFieldFilter::itemDecisions_data()
{
    VTest::addColumn<FieldFilter>("filter");
    VTest::addColumn<DomItem>("item");
    VTest::addColumn<PathComponent>("component");
    VTest::addColumn<DomItem>("subItem");
    VTest::addColumn<bool>("visited");

    const VZelJS::Dom::FileLocations::Tree tree = VZelJS::Dom::FileLocations::createTree(Path());
    const DomItem node = nodeItem(tree);
    // An item of another kind than the node, needed to show that the removal of parent follows the
    // kind and not the field name.
    const DomItem constant =
        DomItem(ItemTop(), ItemOwner(), Path(), ConstantData(Path(), VCborValue(1)));
    const FieldFilter def = FieldFilter::defaultFilter();
    const FieldFilter skipNodes = filterFromRules(u"FileLocationsNode:"_s);

    VTest::newRow("default, parent of a node")
        << def << node << PathComponent(Field(u"parent")) << DomItem() << false;
    VTest::newRow("default, path of a node")
        << def << node << PathComponent(Field(u"path")) << DomItem() << true;
    VTest::newRow("default, parent of a constant")
        << def << constant << PathComponent(Field(u"parent")) << DomItem() << true;
    VTest::newRow("no filter, parent of a node")
        << FieldFilter::noFilter() << node << PathComponent(Field(u"parent")) << DomItem() << true;
    VTest::newRow("node fields skipped, index of a node")
        << skipNodes << node << PathComponent(Index(0)) << DomItem() << false;
    // Same filter, item and field as in the next row, with another sub-item. A built node is
    // recognised by its kind and dropped; the unbuilt one gives no kind to go by and is visited,
    // so an answer asked for early can differ from the later one.
    VTest::newRow("node fields skipped, field holding a node")
        << skipNodes << constant << PathComponent(Field(u"t")) << node << false;
    VTest::newRow("node fields skipped, field not built")
        << skipNodes << constant << PathComponent(Field(u"t")) << DomItem() << true;
}

void TestZelDomFieldFilter::itemDecisions()
{
    VFETCH(FieldFilter, filter);
    VFETCH(DomItem, item);
    VFETCH(PathComponent, component);
    VFETCH(DomItem, subItem);
    VFETCH(bool, visited);
    VCOMPARE(filter(item, component, subItem), visited);
    // The path form decides by the first component.
    VCOMPARE(filter(item, Path().withComponent(component).withField(u"x"), subItem), visited);
}

void TestZelDomFieldFilter::filteredDump()
{
    const VZelJS::Dom::FileLocations::Tree root = VZelJS::Dom::FileLocations::createTree(Path());
    const VZelJS::Dom::FileLocations::Tree child =
        VZelJS::Dom::FileLocations::ensure(root, Path::fromField(u"a"));
    // The sub-items of a node are keyed by the text of their path, so field a is found under ".a".
    // The pointer comparison that follows makes sure that the walk reached the very node that
    // ensure returned.
    const DomItem childItem = nodeItem(root).field(u"subItems").key(u".a"_s);
    VVERIFY(childItem.as<VZelJS::Dom::FileLocations::Node>() == child.get());
    auto dumpWith = [&childItem](const FieldFilter &f) {
        return dumperToString([&](const Sink &s) { childItem.dump(s, 0, f); });
    };
    // The default filter hides a node's parent, which every node shows.
    VVERIFY(dumpWith(FieldFilter::noFilter()).contains(u"\"parent\":"_s));
    VVERIFY(!dumpWith(FieldFilter::defaultFilter()).contains(u"\"parent\":"_s));
    // Without this check an empty dump would satisfy the one before it. The path shows that the
    // node itself is still written and that it is the parent that was left out.
    VVERIFY(dumpWith(FieldFilter::defaultFilter()).contains(u"\"path\":\".a\""_s));
}

void TestZelDomFieldFilter::everyStepFollowsTheRules_data()
{
    VTest::addColumn<FieldFilter>("filter");

    VTest::newRow("none") << FieldFilter::noFilter();
    VTest::newRow("default") << FieldFilter::defaultFilter();
    VTest::newRow("noLocation") << FieldFilter::noLocationFilter();
    VTest::newRow("compare") << FieldFilter::compareFilter();
    VTest::newRow("compareNoComments") << FieldFilter::compareNoCommentsFilter();
    // Whole types are removed and single fields added back, so a Binding keeps value and a
    // ZelObject keeps bindings while their other fields go.
    VTest::newRow("whole types") << filterFromRules(
        u"ZelObject:,-Binding:,+Binding:value,+ZelObject:bindings"_s);
    // The two rules for code carry different types, so the later addition does not cancel the
    // removal: ZelObject:code stays removed and wins.
    VTest::newRow("everything but some")
        << filterFromRules(u"-,+ZelObject:name,-Id:,-ZelObject:code,+:code"_s);
    // Binding gets name back and Id gets value back. The removal of Id:name covers what the
    // removal for every type already does, and must not change the outcome.
    VTest::newRow("field for every type added back for one")
        << filterFromRules(u"-name,-value,+Binding:name,+Id:value,-Id:name,-List:"_s);
    // "+Map:" cancels "-Map:" and leaves an addition without a field name beside the removal with
    // both names empty. Field x of a Map is then visited, since a rule names its kind, while x of
    // a List above a Binding is left out.
    VTest::newRow("empty names") << filterFromRules(u"-:,-Map:,+Map:"_s);
}

// Compares the filter with the two functions at the top over all combinations of kind, component
// and sub-kind collected here. Those functions look the rules up afresh for each step, so they
// must be kept in line with any intended change to how the filter decides.
void TestZelDomFieldFilter::everyStepFollowsTheRules()
{
    VFETCH(FieldFilter, filter);
    // Every kind, every name the rules mention and two they do not, fields
    // and indexes; as sub-items the empty kind and the kinds of the rules.
    VList<PathComponent> components{Field(u"x"), Field(u""), Index(0), Key(u"k"_s)};
    VList<DomType> subKinds{DomType::Empty, DomType::Binding};
    bool ok = false;
    // Both maps feed the lists. The default filter has 11 pairs, which with the four fixed
    // components gives 15. Repeated names are harmless and merely test a step twice.
    for (const VMultiMap<VString, VString> *map :
         {&filter.fieldsToAdd(), &filter.fieldsToRemove()}) {
        for (auto it = map->constBegin(); it != map->constEnd(); ++it) {
            components.append(Field(it.value()));
            const DomType kind = domTypeFromString(it.key(), &ok);
            // An empty type or one that names no kind has no DomType to test with, so it adds a
            // component but no sub-kind.
            if (ok)
                subKinds.append(kind);
        }
    }
    const VMap<DomType, VString> kinds = domTypeToStringMap();
    // Collects the first mismatch instead of comparing inside the loops, so a failure names the
    // kind, component and sub-kind where the filter and the rules part.
    VString firstDifference;
    int steps = 0;
    for (auto kind = kinds.constBegin(); kind != kinds.constEnd(); ++kind) {
        for (const PathComponent &c : components) {
            // Computed outside the loop over sub-kinds because it must hold for all of them. The
            // last test in that loop checks the two expectations against each other, not the
            // filter.
            const bool dropped = droppedByRules(filter, kind.key(), c);
            if (filter.dropsAnySubItem(kind.key(), c) != dropped && firstDifference.isEmpty())
                firstDifference = u"dropsAnySubItem "_s + kind.value() + u" "_s + c.name();
            for (const DomType sub : subKinds) {
                ++steps;
                const bool visited = decidedByRules(filter, kind.key(), c, sub);
                if (filter(kind.key(), c, sub) != visited && firstDifference.isEmpty()) {
                    firstDifference =
                        kind.value() + u" "_s + c.name() + u" "_s + domTypeToString(sub);
                }
                // A step dropped whatever the sub-item is never visited.
                if (dropped && visited && firstDifference.isEmpty())
                    firstDifference = u"dropped but visited "_s + kind.value() + c.name();
            }
        }
    }
    VCOMPARE(firstDifference, VString());
    // Had the loops run over nothing, firstDifference would be empty as well and the test would
    // pass without testing.
    VVERIFY(steps > 0);
}

VTEST_MAIN(TestZelDomFieldFilter)
