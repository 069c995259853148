// The language elements of a document built by hand: keyed element maps and
// their add rules, objects, bindings, property definitions, methods,
// enumerations, ids, pragmas, native type names, script expressions,
// components and document files, with their sub-items and write-out. Every
// written document is parsed again and must hold the declarations of the
// elements it was written from.

#include "zeldom/vzeldomattributes.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldompaths.h"
#include "zeldom/vzeldomscriptelements.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomtop.h"

#include "zeldomreparse.h"
#include "zeldomtesthelpers.h"

#include "vyr/core/vmap.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljsast.h"
#include "vyr/zelcompiler/vzeljsscope.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;
using ZelDomTest::domDeclarations;
using ZelDomTest::parsedDeclarations;

namespace {

using ET = ScriptExpression::ExpressionType;

// Where the root object of a test document lies below its owner, the file:
// .components[""][0].objects[0]. Tests append fields to it and compare the result with
// pathFromOwner(), so a change in how components are keyed or objects are numbered shows up in
// many of them at once.
const Path rootPath = Path::fromField(u"components")
                          .withKey(VString())
                          .withIndex(0)
                          .withField(u"objects")
                          .withIndex(0);

// References are resolved from the reference itself: targets inside the
// document are named by their canonical path.
const Path canonicalRootPath = Path::fromRoot(PathRoot::Top)
                                   .withField(u"zelFileWithPath")
                                   .withKey(u"/doc/Main.zel"_s)
                                   .withField(u"currentItem")
                                   .withPath(rootPath);

// A document held by an environment, built by hand.
struct Doc
{
    std::shared_ptr<DomEnvironment> env;
    std::shared_ptr<ZelFile> file;
    DomItem fileItem;

    // Looked up anew from fileItem at each call. Tests that change the document through a mutable
    // item call component() or root() again afterwards to see the new state, as
    // mutableAnnotationsAndComments does before it asks hasAnnotations() a second time.
    DomItem component() const { return fileItem.field(u"components").key(VString()).index(0); }
    DomItem root() const { return component().field(u"objects").index(0); }
};

// The elements come from the component alone; the code is only the text the file holds beside
// them. A caller that passes both must keep them in step and record the locations by hand, as
// objectWriteOutPreservedFromLocations does, because this function links no element to its place
// in the text.
Doc makeDoc(const ZelComponent &component, const VString &code = VString(),
            const VString &path = u"/doc/Main.zel"_s)
{
    Doc d;
    d.env = std::make_shared<DomEnvironment>(
        VList<VString>(), DomEnvironment::Option::SingleThreaded, DomCreationOption::Plain);
    d.file = std::make_shared<ZelFile>(path, code);
    // The map key is the component's name without its first dotted part: "Main" and "C" both land
    // under the empty key that component() reads, while "Main.Inner" is stored under "Inner". The
    // elements inside also get their paths from the place the component takes here, whatever paths
    // they had before.
    d.file->addComponent(component, AddOption::KeepExisting);
    d.env->addZelFile(d.file, AddOption::Overwrite);
    // Reaches the file by its path through the environment, so the file has to be added first.
    // Items found from here know the environment above them, which canonical paths and the error
    // record depend on.
    d.fileItem = DomItem(d.env).goToFile(path);
    return d;
}

// Puts a single root object into a component named "Main", where it becomes object 0, so that
// rootPath leads to it.
Doc makeDoc(const ZelObject &root, const VString &code = VString())
{
    ZelComponent c(u"Main"_s);
    c.addObject(root);
    return makeDoc(c, code);
}

// A document held by an environment, built from its text.
Doc parsedDoc(const VString &code)
{
    Doc d;
    d.env = std::make_shared<DomEnvironment>(
        VList<VString>(), DomEnvironment::Option::SingleThreaded, DomCreationOption::Plain);
    d.file = std::make_shared<ZelFile>(u"/doc/Main.zel"_s, code);
    d.env->addZelFile(d.file, AddOption::Overwrite);
    d.fileItem = DomItem(d.env).copy(d.file);
    // Builds the components and their source locations from the parsed text; constructing a
    // ZelFile only parses it. The call works on an item inside the environment, hence the order of
    // the steps above. Documents from makeDoc skip it and have no locations unless a test records
    // them.
    d.env->populateFromZelFile(MutableDomItem(d.fileItem));
    return d;
}

ZelObject object(const VString &name)
{
    ZelObject o;
    o.setName(name);
    return o;
}

// Leaves the modifiers at their defaults; tests set isRequired, isReadonly and the like
// afterwards. The type is plain text, so "list<Item>" and "alias" go in as they are written in a
// document.
PropertyDefinition propertyDef(const VString &name, const VString &type)
{
    PropertyDefinition p;
    p.name = name;
    p.typeName = type;
    return p;
}

// An empty type means that none is given: the parameter is then written as its bare name, as in
// "function f(a, b)".
MethodParameter parameter(const VString &name, const VString &type = VString())
{
    MethodParameter p;
    p.name = name;
    p.typeName = type;
    return p;
}

// Without a body text the method gets no body expression at all; a function is then written with
// empty braces. The return type is not among the arguments: callers assign typeName afterwards
// where they need one.
MethodInfo method(const VString &name, MethodInfo::MethodType type,
                  const VList<MethodParameter> &params = {}, const VString &body = VString())
{
    MethodInfo m;
    m.name = name;
    m.methodType = type;
    m.parameters = params;
    if (!body.isEmpty()) {
        const DomItem none;
        // The pre-code is made from the name and parameters already stored, "function f(a) {" and
        // a line break for one parameter a, so this must come after they are set. The surroundings
        // are needed for parsing, since a return statement is valid only inside a function.
        m.body = std::make_shared<ScriptExpression>(body, ET::FunctionBody, 0, m.preCode(none),
                                                    m.postCode(none));
    }
    return m;
}

VString writeItem(const DomItem &item, const LineWriterOptions &options = LineWriterOptions())
{
    VString text;
    // The writer hands its output piece by piece to this sink, which appends to text by reference;
    // text therefore has to outlive both writers and is read only once they are done.
    LineWriter lw([&text](VStringView s) { text += s; }, u"Main.zel"_s, options);
    OutWriter ow(lw);
    ow.autoIndent = true;
    item.writeOut(ow);
    // Ends the output before text is returned. With true the result ends in a line break, which
    // the expected texts count on; enumerationWriteOut passes false to its own writer and gets "B
    // = 3" without one.
    lw.eof(true);
    return text;
}

// One rarely set field of a binding or an object: written with a text and
// read back as the text written last (empty when the field is unset).
template<class E> struct RareField
{
    const char16_t *name;
    // Plain function pointers: the lambdas in the tables below capture nothing and convert to
    // them. A row therefore has no state of its own and can be used on several elements in turn.
    void (*set)(E &element, const VString &text);
    VString (*read)(const E &element);
};

// The name of the last object of a list (the one added last).
VString lastName(const VList<ZelObject> &list)
{
    // An empty list reads as a null string, the same value that checkRareFieldOnCopy expects for a
    // source without the field.
    return list.isEmpty() ? VString() : list.last().name();
}

// rareFieldsOnCopies_data makes rows with the index into this table, and rareFieldsOnCopies uses
// that index to find the entry again. An entry added here gets its rows without further changes.
const RareField<Binding> bindingRareFields[] = {
    {u"array value",
     [](Binding &b, const VString &t) {
         // Replaces the script value the test's binding was built with. A second call replaces the
         // list as a whole, so its only object carries the newest text.
         b.setValue(std::make_unique<BindingValue>(VList<ZelObject>{object(t)}));
     },
     [](const Binding &b) { return b.arrayValue() ? lastName(*b.arrayValue()) : VString(); }},
    {u"annotations", [](Binding &b, const VString &t) { b.setAnnotations({object(t)}); },
     [](const Binding &b) { return lastName(b.annotations()); }},
    {u"comments",
     [](Binding &b, const VString &t) {
         // addPreComment appends: after "s" and then "changed" the region holds two comments,
         // which is why the read function takes the last one.
         b.comments().addPreComment(Comment(t, SourceLocation()), MainRegion);
     },
     [](const Binding &b) {
         // value() gives an element without comments when nothing was recorded for the region, so
         // a binding that never had a comment reads as empty through the same code.
         const CommentedElement c = b.comments().regionComments().value(MainRegion);
         return c.preComments().isEmpty() ? VString()
                                          : c.preComments().last().rawComment().toString();
     }},
};

// Setting the next scope or the default property name replaces the old value, while annotations
// and property definitions are added to those already there. Each read function returns the newest
// text in either case.
const RareField<ZelObject> objectRareFields[] = {
    {u"next scope", [](ZelObject &o, const VString &t) { o.setNextScopePath(Path::fromField(t)); },
     [](const ZelObject &o) {
         // The text is stored as a path of one field and read back from its last component. An
         // object without a next scope has an empty path, which is tested first so that last() is
         // asked only of a path with components.
         return o.nextScopePath() ? o.nextScopePath().last().headName() : VString();
     }},
    {u"default property name", [](ZelObject &o, const VString &t) { o.setDefaultPropertyName(t); },
     [](const ZelObject &o) { return o.defaultPropertyNameField(); }},
    {u"annotations", [](ZelObject &o, const VString &t) { o.addAnnotation(object(t)); },
     [](const ZelObject &o) { return lastName(o.annotations()); }},
    // Read as the type name of the newest definition (its name is fixed, so
    // that a new text lands in front of the others under one key).
    {u"property definitions",
     [](ZelObject &o, const VString &t) {
         PropertyDefinition p;
         p.name = u"p"_s;
         p.typeName = t;
         o.addPropertyDef(p, AddOption::KeepExisting);
     },
     [](const ZelObject &o) {
         // constFind gives the first entry of the key, which is the one inserted last. After "s"
         // and "changed" the map holds two entries under "p", and this one reads "changed".
         const auto it = o.propertyDefs().constFind(u"p"_s);
         return it == o.propertyDefs().constEnd() ? VString() : it->typeName;
     }},
};

// Puts source over target as the row says (`how`): "copy" (a copy
// constructed from it), "assign" (copy-assigned) or "move" (move-assigned).
template<class E> void handOver(E &target, E &source, const VString &how)
{
    // This branch runs the copy constructor into a temporary and assigns that. In the next,
    // std::as_const makes the source const, so copy assignment is chosen. The last leaves the
    // source moved from, and callers must not compare its content afterwards.
    if (how == u"copy"_s)
        target = E(source);
    else if (how == u"assign"_s)
        target = std::as_const(source);
    else
        target = std::move(source);
}

// Copies, assigns or moves (`how`) a source that has the field or not over a
// target that had it (with another text) or not; the result must hold the
// source's field, a copy one of its own.
template<class E>
void checkRareFieldOnCopy(const RareField<E> &field, E source, E target, const VString &how,
                          bool sourceHas, bool targetHad)
{
    // A row without the field leaves the source as it was built, and the expected text is then
    // empty. If the target had "t" before, a leftover of it after the hand-over fails the first
    // comparison.
    if (sourceHas)
        field.set(source, u"s"_s);
    if (targetHad)
        field.set(target, u"t"_s);
    const VString expected = sourceHas ? u"s"_s : VString();
    handOver(target, source, how);
    VCOMPARE(field.read(target), expected);
    // A moved-from source has no content a test could rely on, so everything below, which reads
    // and changes the source again, applies to copies only.
    if (how == u"move"_s)
        return;
    VCOMPARE(field.read(source), expected);
    // Each holds a field of its own.
    field.set(source, u"changed"_s);
    // If source and target shared one stored field, the "changed" just set on the source would
    // appear here. The next two lines try the other direction: "again" set on the target must
    // leave the source at "changed".
    VCOMPARE(field.read(target), expected);
    field.set(target, u"again"_s);
    VCOMPARE(field.read(source), u"changed"_s);
}

} // namespace

// Each function named with _data declares columns and rows; the function of the same name without
// it fetches them by column name with VFETCH and runs once per row. The names and types in a
// VFETCH must match those given to addColumn. Functions without a _data partner run once and build
// their documents themselves.
class TestZelDomElements : public VObject
{
    V_OBJECT(TestZelDomElements, VObject)

private:
    void keyedMapAddRules();
    void keyedMapOverwrite();
    void keyedMapRelabel();
    void valueFromMultimapBounds_data();
    void valueFromMultimapBounds();
    void keyedMapIndexesAmongNeighbours_data();
    void keyedMapIndexesAmongNeighbours();
    void objectSubItems();
    void objectFieldWarnings();
    void objectPathsAfterUpdate();
    void entryPathsOfObjectsInTurn_data();
    void entryPathsOfObjectsInTurn();
    void defaultPropertyName();
    void prototypePaths();
    void mutableAddsAndRepeatedNames();
    void mutableAnnotationsAndComments();
    void aliasResolution_data();
    void aliasResolution();
    void bindingValues();
    void bindingCopies();
    void bindingPreCodeAndHandlers_data();
    void bindingPreCodeAndHandlers();
    void propertyDefinitionWriteOut_data();
    void propertyDefinitionWriteOut();
    void methodWriteOut_data();
    void methodWriteOut();
    void methodPreCodeAndSignature();
    void enumerationWriteOut();
    void enumValueText_data();
    void enumValueText();
    void idsAndPragmas();
    void cppTypeInfo_data();
    void cppTypeInfo();
    void scriptExpressionNarrowing_data();
    void scriptExpressionNarrowing();
    void scriptExpressionErrors();
    void scriptExpressionRelocatableDump();
    void scriptExpressionCopiesAndLoc2Str();
    void scriptExpressionSurroundings_data();
    void scriptExpressionSurroundings();
    void bindingIdentifiersOnCopies_data();
    void bindingIdentifiersOnCopies();
    void dotExpressionToList_data();
    void dotExpressionToList();
    void mutableSetCode();
    void mutableSetCodeRefusesPartialBodies_data();
    void mutableSetCodeRefusesPartialBodies();
    void components();
    void subComponentsNames();
    void objectWriteOutNormalized();
    void objectWriteOutSpacing_data();
    void objectWriteOutSpacing();
    void objectWriteOutPreserved();
    void objectWriteOutPreservedFromLocations();
    void zelFileParsing();
    void zelFileComponentsAndImports();
    void zelFileWriteOut_data();
    void zelFileWriteOut();
    void zelFileErrorsWithoutEnvironment();
    void zelFileCopies();
    void subOwners();
    void nestedOwnerErrorsOnce_data();
    void nestedOwnerErrorsOnce();
    void subOwnersInMapOrder();
    void integerWrapper();
    void annotationsWrittenOnce();
    void objectLocationsThroughEnclosingObjects();
    void objectLocationsOfManyChildren_data();
    void objectLocationsOfManyChildren();
    void attributesInSourceOrder_data();
    void attributesInSourceOrder();
    void attributeCommentsKept_data();
    void attributeCommentsKept();
    void writtenWithoutItems_data();
    void writtenWithoutItems();
    void attributesWithoutLocations();
    void bindingObjectHeldAside();
    void rareFieldsOnCopies_data();
    void rareFieldsOnCopies();
    void bindingValueReplaced_data();
    void bindingValueReplaced();
    void elementFootprint();
    void attributeScopeHeldAside_data();
    void attributeScopeHeldAside();
    void propertyDefinitionsHeldAside();
    void heldAsideFootprint();
    void bindingTypeBesideValue_data();
    void bindingTypeBesideValue();

    // Repeats the declarations above, _data functions included, in the same order. A test added to
    // the class has to be entered here as well.
    V_META_BEGIN
    V_SLOT(keyedMapAddRules)
    V_SLOT(keyedMapOverwrite)
    V_SLOT(keyedMapRelabel)
    V_SLOT(valueFromMultimapBounds_data)
    V_SLOT(valueFromMultimapBounds)
    V_SLOT(keyedMapIndexesAmongNeighbours_data)
    V_SLOT(keyedMapIndexesAmongNeighbours)
    V_SLOT(objectSubItems)
    V_SLOT(objectFieldWarnings)
    V_SLOT(objectPathsAfterUpdate)
    V_SLOT(entryPathsOfObjectsInTurn_data)
    V_SLOT(entryPathsOfObjectsInTurn)
    V_SLOT(defaultPropertyName)
    V_SLOT(prototypePaths)
    V_SLOT(mutableAddsAndRepeatedNames)
    V_SLOT(mutableAnnotationsAndComments)
    V_SLOT(aliasResolution_data)
    V_SLOT(aliasResolution)
    V_SLOT(bindingValues)
    V_SLOT(bindingCopies)
    V_SLOT(bindingPreCodeAndHandlers_data)
    V_SLOT(bindingPreCodeAndHandlers)
    V_SLOT(propertyDefinitionWriteOut_data)
    V_SLOT(propertyDefinitionWriteOut)
    V_SLOT(methodWriteOut_data)
    V_SLOT(methodWriteOut)
    V_SLOT(methodPreCodeAndSignature)
    V_SLOT(enumerationWriteOut)
    V_SLOT(enumValueText_data)
    V_SLOT(enumValueText)
    V_SLOT(idsAndPragmas)
    V_SLOT(cppTypeInfo_data)
    V_SLOT(cppTypeInfo)
    V_SLOT(scriptExpressionNarrowing_data)
    V_SLOT(scriptExpressionNarrowing)
    V_SLOT(scriptExpressionErrors)
    V_SLOT(scriptExpressionRelocatableDump)
    V_SLOT(scriptExpressionCopiesAndLoc2Str)
    V_SLOT(scriptExpressionSurroundings_data)
    V_SLOT(scriptExpressionSurroundings)
    V_SLOT(bindingIdentifiersOnCopies_data)
    V_SLOT(bindingIdentifiersOnCopies)
    V_SLOT(dotExpressionToList_data)
    V_SLOT(dotExpressionToList)
    V_SLOT(mutableSetCode)
    V_SLOT(mutableSetCodeRefusesPartialBodies_data)
    V_SLOT(mutableSetCodeRefusesPartialBodies)
    V_SLOT(components)
    V_SLOT(subComponentsNames)
    V_SLOT(objectWriteOutNormalized)
    V_SLOT(objectWriteOutSpacing_data)
    V_SLOT(objectWriteOutSpacing)
    V_SLOT(objectWriteOutPreserved)
    V_SLOT(objectWriteOutPreservedFromLocations)
    V_SLOT(zelFileParsing)
    V_SLOT(zelFileComponentsAndImports)
    V_SLOT(zelFileWriteOut_data)
    V_SLOT(zelFileWriteOut)
    V_SLOT(zelFileErrorsWithoutEnvironment)
    V_SLOT(zelFileCopies)
    V_SLOT(subOwners)
    V_SLOT(nestedOwnerErrorsOnce_data)
    V_SLOT(nestedOwnerErrorsOnce)
    V_SLOT(subOwnersInMapOrder)
    V_SLOT(integerWrapper)
    V_SLOT(annotationsWrittenOnce)
    V_SLOT(objectLocationsThroughEnclosingObjects)
    V_SLOT(objectLocationsOfManyChildren_data)
    V_SLOT(objectLocationsOfManyChildren)
    V_SLOT(attributesInSourceOrder_data)
    V_SLOT(attributesInSourceOrder)
    V_SLOT(attributeCommentsKept_data)
    V_SLOT(attributeCommentsKept)
    V_SLOT(writtenWithoutItems_data)
    V_SLOT(writtenWithoutItems)
    V_SLOT(attributesWithoutLocations)
    V_SLOT(bindingObjectHeldAside)
    V_SLOT(rareFieldsOnCopies_data)
    V_SLOT(rareFieldsOnCopies)
    V_SLOT(bindingValueReplaced_data)
    V_SLOT(bindingValueReplaced)
    V_SLOT(elementFootprint)
    V_SLOT(attributeScopeHeldAside_data)
    V_SLOT(attributeScopeHeldAside)
    V_SLOT(propertyDefinitionsHeldAside)
    V_SLOT(heldAsideFootprint)
    V_SLOT(bindingTypeBesideValue_data)
    V_SLOT(bindingTypeBesideValue)
    V_META_END
};

void TestZelDomElements::keyedMapAddRules()
{
    // The object starts with a path of its own, .o, so that the paths returned below show the
    // prefix: an addition gives the owner's path, then the field, the key and the index.
    ZelObject obj(Path::fromField(u"o"));
    Binding *stored = nullptr;
    const Path p0 = obj.addBinding(Binding(u"width"_s, u"1"_s), AddOption::KeepExisting, &stored);
    VCOMPARE(p0.toString(), u".o.bindings[\"width\"][0]"_s);
    // The pointer handed out is the entry inside the map, not the temporary that was passed in, so
    // a caller can go on changing the stored binding through it.
    VVERIFY(stored && stored == valueFromMultimap(obj.bindings(), u"width"_s, 0));
    const Path p1 = obj.addBinding(Binding(u"width"_s, u"2"_s), AddOption::KeepExisting);
    VCOMPARE(p1.toString(), u".o.bindings[\"width\"][1]"_s);
    // Index 0 is the one added first, also in the key list of the items.
    VCOMPARE(valueFromMultimap(obj.bindings(), u"width"_s, 0)->scriptExpressionValue()->code(),
             VStringView(u"1"));
    VCOMPARE(valueFromMultimap(obj.bindings(), u"width"_s, 1)->scriptExpressionValue()->code(),
             VStringView(u"2"));
    const Doc d = makeDoc(obj);
    const DomItem widths = d.root().field(u"bindings").key(u"width"_s);
    VCOMPARE(widths.indexes(), vint64(2));
    VCOMPARE(widths.index(0).field(u"value").field(u"code").value().toString(), u"1"_s);
    VCOMPARE(widths.index(1).pathFromOwner(),
             rootPath.withField(u"bindings").withKey(u"width"_s).withIndex(1));
    // Keys differing in case are different keys, upper case first.
    ZelObject cases;
    cases.addBinding(Binding(u"b"_s, u"1"_s), AddOption::KeepExisting);
    // Added in the order b, B but listed as B, b: the key order follows the character values and
    // not the order of addition.
    cases.addBinding(Binding(u"B"_s, u"1"_s), AddOption::KeepExisting);
    VCOMPARE(cases.bindings().uniqueKeys(), VList<VString>({u"B"_s, u"b"_s}));
    // Appending to a list with two elements gives index 2.
    VList<ZelObject> list{ZelObject(), ZelObject()};
    // The list helper follows the same contract as the map one: it appends, gives the new element
    // its path and returns that path. With two elements already present the index is the old size,
    // 2.
    VCOMPARE(appendUpdatableElementInQList(Path::fromField(u"l"), list, ZelObject()).toString(),
             u".l[2]"_s);
    VCOMPARE(list.at(2).pathFromOwner().toString(), u".l[2]"_s);
}

void TestZelDomElements::keyedMapOverwrite()
{
    ZelObject obj;
    // Overwrite with no entry under the key is a plain insertion at index 0. The second call finds
    // exactly one entry and replaces it without a warning, so the count stays 1 and the code is
    // now "2".
    VCOMPARE(obj.addBinding(Binding(u"x"_s, u"1"_s), AddOption::Overwrite).toString(),
             u".bindings[\"x\"][0]"_s);
    VCOMPARE(obj.addBinding(Binding(u"x"_s, u"2"_s), AddOption::Overwrite).toString(),
             u".bindings[\"x\"][0]"_s);
    VCOMPARE(obj.bindings().count(u"x"_s), vsizetype(1));
    VCOMPARE(obj.bindings().first().scriptExpressionValue()->code(), VStringView(u"2"));
    // Several entries: one is replaced (with a warning), the others stay,
    // the path names it.
    obj.addBinding(Binding(u"x"_s, u"3"_s), AddOption::KeepExisting);
    // Has to be announced before the call that logs it. Only an overwrite that meets several
    // entries warns, so the two earlier overwrites have no such line.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"requested overwrite of"_s));
    const Path p = obj.addBinding(Binding(u"x"_s, u"4"_s), AddOption::Overwrite);
    VCOMPARE(obj.bindings().count(u"x"_s), vsizetype(2));
    // Which of the two entries was replaced is not fixed here. The index is taken from the
    // returned path, and the entry found under it must be the new one with code "4".
    const Binding *replaced = valueFromMultimap(obj.bindings(), u"x"_s, p.last().headIndex());
    VVERIFY(replaced);
    VCOMPARE(replaced->scriptExpressionValue()->code(), VStringView(u"4"));
}

void TestZelDomElements::keyedMapRelabel()
{
    VMultiMap<VString, Id> ids;
    const Path base = Path::fromField(u"ids");
    VList<Path> added;
    for (int i = 0; i < 3; ++i)
        added.append(insertUpdatableElementInMultiMap(base, ids, u"a"_s, Id(u"a"_s),
                                                      AddOption::KeepExisting));
    // Inserted into the map directly, without a path or an index from the helper. Only
    // updatePathFromOwner and the document below give it a place, where it must be found as
    // ids["b"][0].
    ids.insert(u"b"_s, Id(u"b"_s));
    // Each entry gets back the index it had when added, oldest first.
    ZelComponent c(u"C"_s);
    c.setIds(ids);
    // Renumbers every id below .c once. makeDoc then moves the component to .components[""][0] and
    // the numbering runs again, so the loop at the end checks indexes that have been through two
    // relabellings.
    c.updatePathFromOwner(Path::fromField(u"c"));
    VCOMPARE(added,
             VList<Path>({base.withKey(u"a"_s).withIndex(0), base.withKey(u"a"_s).withIndex(1),
                          base.withKey(u"a"_s).withIndex(2)}));
    const Doc d = makeDoc(c);
    const DomItem as = d.component().field(u"ids").key(u"a"_s);
    VCOMPARE(as.indexes(), vint64(3));
    // The paths must count 0, 1, 2 in step with the index used for the lookup. A relabelling that
    // walked the newest entry first without turning the count round would give index 0 the path
    // ending in [2].
    for (vint64 i = 0; i < 3; ++i)
        VCOMPARE(as.index(i).pathFromOwner(), Path::fromField(u"components")
                                                  .withKey(VString())
                                                  .withIndex(0)
                                                  .withField(u"ids")
                                                  .withKey(u"a"_s)
                                                  .withIndex(i));
    VVERIFY(d.component().field(u"ids").key(u"b"_s).index(0));
}

void TestZelDomElements::valueFromMultimapBounds_data()
{
    VTest::addColumn<VString>("key");
    VTest::addColumn<vint64>("index");
    VTest::addColumn<bool>("found");
    // With two entries under "k" the valid indexes are 0 and 1. The rows take one step beyond each
    // end and a key that is not there, and a null pointer is the answer in those three cases.
    VTest::newRow("negative") << u"k"_s << vint64(-1) << false;
    VTest::newRow("first") << u"k"_s << vint64(0) << true;
    VTest::newRow("last") << u"k"_s << vint64(1) << true;
    VTest::newRow("count") << u"k"_s << vint64(2) << false;
    VTest::newRow("missing key") << u"m"_s << vint64(0) << false;
}

void TestZelDomElements::valueFromMultimapBounds()
{
    VFETCH(VString, key);
    VFETCH(vint64, index);
    VFETCH(bool, found);
    VMultiMap<VString, MethodInfo> m;
    for (int i = 0; i < 2; ++i) {
        MethodInfo mi;
        mi.name = u"k"_s;
        // The type name carries the number of the insertion. Since the newest entry of a key
        // stands first in the map, the lookup has to count from the far end for index 0 to give
        // "0" and not "1".
        mi.typeName = VString::number(i);
        insertUpdatableElementInMultiMap(Path(), m, u"k"_s, mi, AddOption::KeepExisting);
    }
    const MethodInfo *res = valueFromMultimap(std::as_const(m), key, index);
    VCOMPARE(bool(res), found);
    if (res)
        VCOMPARE(res->typeName, VString::number(index));
}

void TestZelDomElements::keyedMapIndexesAmongNeighbours_data()
{
    // Keys added in this order; the index each addition gets (the number of
    // earlier entries of its key, or the newest's index when it overwrites).
    VTest::addColumn<VStringList>("keys");
    VTest::addColumn<bool>("overwrite");
    VTest::addColumn<VList<vint64>>("indexes");
    VTest::newRow("one key") << VStringList{u"a"_s, u"a"_s, u"a"_s} << false
                             << VList<vint64>{0, 1, 2};
    VTest::newRow("prefix after") << VStringList{u"a"_s, u"ab"_s, u"a"_s, u"ab"_s, u"ab"_s} << false
                                  << VList<vint64>{0, 0, 1, 1, 2};
    // Traced: b, a and c each get 0 on first sight, then 1, and the third b gets 2. The entries of
    // b lie between those of a and c in the map, so counting past the range of one key on either
    // side would give too high an index.
    VTest::newRow("neighbours both sides")
        << VStringList{u"b"_s, u"a"_s, u"c"_s, u"b"_s, u"a"_s, u"c"_s, u"b"_s} << false
        << VList<vint64>{0, 0, 0, 1, 1, 1, 2};
    VTest::newRow("case differs") << VStringList{u"x"_s, u"X"_s, u"x"_s, u"X"_s, u"x"_s} << false
                                  << VList<vint64>{0, 0, 1, 1, 2};
    VTest::newRow("empty key") << VStringList{u""_s, u"a"_s, u""_s} << false
                               << VList<vint64>{0, 0, 1};
    // With Overwrite the second a and the second ab replace the entry already there, so their
    // index is 0 again. The key a is a prefix of ab, which must not make one replace the other.
    VTest::newRow("overwrite among neighbours")
        << VStringList{u"ab"_s, u"a"_s, u"b"_s, u"a"_s, u"ab"_s} << true
        << VList<vint64>{0, 0, 0, 0, 0};
}

void TestZelDomElements::keyedMapIndexesAmongNeighbours()
{
    VFETCH(VStringList, keys);
    VFETCH(bool, overwrite);
    VFETCH(VList<vint64>, indexes);
    VCOMPARE(keys.size(), indexes.size());
    VMultiMap<VString, MethodInfo> m;
    const Path base = Path::fromField(u"methods");
    VMap<VString, vint64> added; // entries per key after the additions
    for (vsizetype i = 0; i < keys.size(); ++i) {
        MethodInfo mi;
        mi.name = keys.at(i);
        mi.typeName = VString::number(i);
        MethodInfo *stored = nullptr;
        const Path p = insertUpdatableElementInMultiMap(
            base, m, keys.at(i), mi, overwrite ? AddOption::Overwrite : AddOption::KeepExisting,
            &stored);
        VCOMPARE(p, base.withKey(keys.at(i)).withIndex(indexes.at(i)));
        VVERIFY(stored);
        VCOMPARE(stored->typeName, VString::number(i));
        // Keeps the highest index seen plus one. For the row with three equal keys it goes 1, 2,
        // 3; for an overwriting row index 0 comes back and the count stays 1, which a simple
        // increment would get wrong.
        added[keys.at(i)] = std::max(added.value(keys.at(i)), indexes.at(i) + 1);
    }
    // Every key's entries are found by index, the addition of that index
    // last (an overwrite replaces it), and none past the count.
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        for (vint64 idx = 0; idx < it.value(); ++idx) {
            // Finds the addition whose text must be stored at this index now. In the overwriting
            // row "ab" was added at steps 0 and 4, both with index 0, so the entry has to read
            // "4".
            vsizetype last = -1;
            for (vsizetype i = 0; i < keys.size(); ++i) {
                if (keys.at(i) == it.key() && indexes.at(i) == idx)
                    last = i;
            }
            const MethodInfo *res = valueFromMultimap(std::as_const(m), it.key(), idx);
            VVERIFY(res);
            VCOMPARE(res->typeName, VString::number(last));
            // The overload for a changeable map must find the very same entry as the const one;
            // the comparison is of addresses.
            VCOMPARE(valueFromMultimap(m, it.key(), idx), res);
        }
        VVERIFY(!valueFromMultimap(std::as_const(m), it.key(), it.value()));
    }
}

void TestZelDomElements::objectSubItems()
{
    ZelObject o = object(u"Item"_s);
    Doc d = makeDoc(o);
    VList<VString> visited;
    // Lists the names of the direct sub-items in the order the object offers them. The maker
    // passed along is not called, so no sub-item is created, and returning true keeps the walk
    // going.
    d.root().iterateDirectSubpaths([&visited](const PathEls::PathComponent &c, DomItemMaker) {
        visited.append(c.name());
        return true;
    });
    // No id, no prototypes, no next scope; the name even when empty.
    VCOMPARE(visited, VList<VString>({u"comments"_s, u"name"_s, u"propertyDefs"_s, u"bindings"_s,
                                      u"methods"_s, u"children"_s, u"annotations"_s,
                                      u"propertyInfos"_s, u"defaultPropertyName"_s}));
    VVERIFY(!d.root().field(u"idStr"));
    // The static list names the possible fields of the type and not those of one object. It leaves
    // out defaultPropertyName although the walk above visited it, so the two lists cannot stand in
    // for each other.
    VCOMPARE(ZelObject::fields().size(), vsizetype(11));
    VVERIFY(!ZelObject::fields().contains(u"defaultPropertyName"_s));
    VVERIFY(!ZelObject::fields().contains(u"nameIdentifiers"_s));

    ZelObject withId = object(VString());
    withId.setIdStr(u"a"_s);
    withId.addPropertyDef(propertyDef(u"w"_s, u"int"_s), AddOption::KeepExisting);
    withId.addBinding(Binding(u"h"_s, u"2"_s), AddOption::KeepExisting);
    const Doc d2 = makeDoc(withId);
    const DomItem r = d2.root();
    VCOMPARE(r.field(u"idStr").value().toString(), u"a"_s);
    VVERIFY(r.field(u"name"));
    VCOMPARE(r.field(u"name").value().toString(), VString());
    // propertyInfos joins two maps by name: w has only a definition and h only a binding, yet both
    // are keys. The info for w then holds one definition and no bindings.
    const DomItem infos = r.field(u"propertyInfos");
    VCOMPARE(infos.sortedKeys(), VList<VString>({u"h"_s, u"w"_s}));
    const DomItem wInfo = infos.key(u"w"_s);
    VCOMPARE(wInfo.internalKind(), DomType::PropertyInfo);
    VCOMPARE(wInfo.field(u"propertyDefs").indexes(), vint64(1));
    VCOMPARE(wInfo.field(u"bindings").indexes(), vint64(0));
}

void TestZelDomElements::objectFieldWarnings()
{
    const Doc d = makeDoc(object(u"Item"_s));
    // The warning names the field that was asked for. It must be announced here, before the
    // lookup, and the lookup itself still gives an empty item.
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"Asked non existing field nope in ZelObject"_s));
    VVERIFY(!d.root().field(u"nope"));
    // The location tree is asked of every element: no warning for it.
    VVERIFY(!d.root().field(u"fileLocationsTree"));
}

void TestZelDomElements::objectPathsAfterUpdate()
{
    ZelObject o = object(u"Item"_s);
    o.addBinding(Binding(u"x"_s, u"1"_s), AddOption::KeepExisting);
    o.addBinding(Binding(u"x"_s, u"2"_s), AddOption::KeepExisting);
    ZelObject child = object(u"Child"_s);
    child.addBinding(Binding(u"y"_s, object(u"Inner"_s)), AddOption::KeepExisting);
    o.addChild(child);
    PropertyDefinition p = propertyDef(u"p"_s, u"int"_s);
    // Added below an empty path on purpose of the test's set-up: the annotations carry no useful
    // place until the whole object is given one by updatePathFromOwner further down.
    p.addAnnotation(Path(), object(u"A"_s));
    p.addAnnotation(Path(), object(u"B"_s));
    o.addPropertyDef(p, AddOption::KeepExisting);
    const Path P = Path::fromField(u"x").withIndex(3);
    // One call has to reach down through everything the object holds: bindings, the children, the
    // object bound to y inside the child, and the annotations of the property definition. Each
    // gets a path that begins with .x[3].
    o.updatePathFromOwner(P);
    // Giving new paths must not disturb the order under a repeated key: index 1 of x is still the
    // binding added second.
    VCOMPARE(valueFromMultimap(o.bindings(), u"x"_s, 1)->scriptExpressionValue()->code(),
             VStringView(u"2"));
    VCOMPARE(o.children().at(0).pathFromOwner(), P.withField(u"children").withIndex(0));
    const ZelObject *inner = o.children().at(0).bindings().first().objectValue();
    VCOMPARE(inner->pathFromOwner(), P.withField(u"children")
                                         .withIndex(0)
                                         .withField(u"bindings")
                                         .withKey(u"y"_s)
                                         .withIndex(0)
                                         .withField(u"value"));
    VCOMPARE(o.propertyDefs().first().annotations.at(1).pathFromOwner(),
             P.withField(u"propertyDefs")
                 .withKey(u"p"_s)
                 .withIndex(0)
                 .withField(u"annotations")
                 .withIndex(1));
}

// Steps "A b x" (object A gets a binding x), "m" a method, "p" a property
// definition, "c" a child (no name), "i" an id of component C, "A moves"
// (A's path becomes .objects[5]); objects A and B start at .objects[0] and
// .objects[1], component C at .components[""][0]. Each addition gives the
// path of its field below the element's path at that moment, its key and
// the entry's index, whatever was added to which element before.
void TestZelDomElements::entryPathsOfObjectsInTurn_data()
{
    VTest::addColumn<VStringList>("steps");
    VTest::addColumn<VStringList>("paths");
    VTest::newRow("two objects in turn")
        << VStringList{u"A b x"_s, u"B b x"_s, u"A b x"_s, u"B b y"_s}
        << VStringList{u".objects[0].bindings[\"x\"][0]"_s, u".objects[1].bindings[\"x\"][0]"_s,
                       u".objects[0].bindings[\"x\"][1]"_s, u".objects[1].bindings[\"y\"][0]"_s};
    VTest::newRow("every field of one object")
        << VStringList{u"A b x"_s, u"A m f"_s, u"A p q"_s, u"A c"_s, u"A b y"_s, u"A c"_s}
        << VStringList{u".objects[0].bindings[\"x\"][0]"_s,     u".objects[0].methods[\"f\"][0]"_s,
                       u".objects[0].propertyDefs[\"q\"][0]"_s, u".objects[0].children[0]"_s,
                       u".objects[0].bindings[\"y\"][0]"_s,     u".objects[0].children[1]"_s};
    // The two additions before the move use .objects[0]. After it the prefix is .objects[5], but
    // the counting goes on, so x gets index 1 and the new child index 1. B is not touched by the
    // move and starts at child 0.
    VTest::newRow("an object moved between additions")
        << VStringList{u"A b x"_s, u"A c"_s, u"A moves"_s, u"A b x"_s, u"A c"_s, u"B c"_s}
        << VStringList{u".objects[0].bindings[\"x\"][0]"_s,
                       u".objects[0].children[0]"_s,
                       u""_s,
                       u".objects[5].bindings[\"x\"][1]"_s,
                       u".objects[5].children[1]"_s,
                       u".objects[1].children[0]"_s};
    VTest::newRow("ids among bindings")
        << VStringList{u"C i r"_s, u"A b x"_s, u"C i s"_s, u"B b x"_s, u"C i r"_s}
        << VStringList{u".components[\"\"][0].ids[\"r\"][0]"_s, u".objects[0].bindings[\"x\"][0]"_s,
                       u".components[\"\"][0].ids[\"s\"][0]"_s, u".objects[1].bindings[\"x\"][0]"_s,
                       u".components[\"\"][0].ids[\"r\"][1]"_s};
}

void TestZelDomElements::entryPathsOfObjectsInTurn()
{
    VFETCH(VStringList, steps);
    VFETCH(VStringList, paths);
    VCOMPARE(steps.size(), paths.size());
    ZelObject a = object(u"A"_s);
    ZelObject b = object(u"B"_s);
    // A and B get different paths first. As the additions alternate between them, a prefix kept
    // from the previous addition would show up as a path of the wrong object.
    a.updatePathFromOwner(Path::fromField(u"objects").withIndex(0));
    b.updatePathFromOwner(Path::fromField(u"objects").withIndex(1));
    ZelComponent c(u"C"_s);
    c.updatePathFromOwner(Path::fromField(u"components").withKey(VString()).withIndex(0));
    for (vsizetype i = 0; i < steps.size(); ++i) {
        const VStringList parts = steps.at(i).split(u' ');
        // For a step that begins with C this refers to b and is not used; the branch for i adds to
        // the component instead.
        ZelObject &o = parts.at(0) == u"A"_s ? a : b;
        const VString kind = parts.at(1);
        const VString name = parts.size() > 2 ? parts.at(2) : VString();
        // Stays empty for the step that moves A, which adds nothing; that is why such a step has
        // an empty text among the expected paths.
        Path p;
        if (kind == u"moves"_s)
            o.updatePathFromOwner(Path::fromField(u"objects").withIndex(5));
        else if (kind == u"b"_s)
            p = o.addBinding(Binding(name, u"1"_s), AddOption::KeepExisting);
        else if (kind == u"m"_s)
            p = o.addMethod(method(name, MethodInfo::Method), AddOption::KeepExisting);
        else if (kind == u"p"_s)
            p = o.addPropertyDef(propertyDef(name, u"int"_s), AddOption::KeepExisting);
        else if (kind == u"c"_s)
            p = o.addChild(object(u"Child"_s));
        else if (kind == u"i"_s)
            p = c.addId(Id(name, Path()), AddOption::KeepExisting);
        VCOMPARE(p.toString(), paths.at(i));
    }
}

void TestZelDomElements::defaultPropertyName()
{
    ZelObject plain = object(u"Item"_s);
    // With no explicit name, no marked definition and no prototype, the name falls back to "data".
    VCOMPARE(makeDoc(plain).root().field(u"defaultPropertyName").value().toString(), u"data"_s);
    ZelObject marked = object(u"Item"_s);
    PropertyDefinition def = propertyDef(u"content"_s, u"list<Item>"_s);
    def.isDefaultMember = true;
    marked.addPropertyDef(def, AddOption::KeepExisting);
    // The local answer comes from the definition marked as default member. Once a name is set on
    // the object, that name wins over the marked definition, as the next comparison shows.
    VCOMPARE(marked.localDefaultPropertyName(), u"content"_s);
    marked.setDefaultPropertyName(u"explicit"_s);
    VCOMPARE(makeDoc(marked).root().field(u"defaultPropertyName").value().toString(),
             u"explicit"_s);
    // A prototype that can be followed gives its default property.
    ZelObject withProto = object(u"Item"_s);
    // Points at the object's own first child, which is added only afterwards. This works because
    // the path is followed when the field is read, and by then the document is complete. The child
    // has the marked definition, so "content" comes back from it.
    withProto.addPrototypePath(canonicalRootPath.withField(u"children").withIndex(0));
    ZelObject proto = object(u"Base"_s);
    proto.addPropertyDef(def, AddOption::KeepExisting);
    withProto.addChild(proto);
    VCOMPARE(makeDoc(withProto).root().field(u"defaultPropertyName").value().toString(),
             u"content"_s);
}

void TestZelDomElements::prototypePaths()
{
    ZelObject o;
    const Path a = Path::fromRoot(PathRoot::Top).withField(u"a");
    const Path b = Path::fromRoot(PathRoot::Top).withField(u"b");
    VCOMPARE(o.addPrototypePath(a).toString(), u".prototypes[0]"_s);
    VCOMPARE(o.addPrototypePath(b).toString(), u".prototypes[1]"_s);
    // Adding a path that is already listed returns the index it has, 0, and the list does not
    // grow; two paths remain after three calls.
    VCOMPARE(o.addPrototypePath(a).toString(), u".prototypes[0]"_s);
    VCOMPARE(o.prototypePaths().size(), vsizetype(2));
}

void TestZelDomElements::mutableAddsAndRepeatedNames()
{
    const Doc d = makeDoc(object(u"Item"_s));
    MutableDomItem root(d.root());
    // One row for each kind of element that can share a name. The functions capture root by
    // reference, so the additions of all rows go to the same object one after another.
    struct Case
    {
        const char *message;
        std::function<MutableDomItem()> add;
    };
    const Case cases[] = {
        {"Repeated PropertyDefinition with name p",
         [&]() {
             return root.addPropertyDef(propertyDef(u"p"_s, u"int"_s), AddOption::KeepExisting);
         }},
        {"Repeated binding with name b",
         [&]() { return root.addBinding(Binding(u"b"_s, u"1"_s), AddOption::KeepExisting); }},
        {"Repeated Method with name m",
         [&]() {
             return root.addMethod(method(u"m"_s, MethodInfo::Method), AddOption::KeepExisting);
         }},
    };
    for (const Case &c : cases) {
        // Counts in two places, the file item and the object that contains it. A document held by
        // an environment has its errors recorded there and not in the file, so looking at the file
        // alone could miss them. The comparison adds 1 for a message that matches in full and 0
        // otherwise.
        auto messagesWith = [&]() {
            int n = 0;
            d.fileItem.iterateErrors(
                [&](const DomItem &, const ErrorMessage &m) {
                    n += m.message == VString::fromUtf8(c.message);
                    return true;
                },
                true);
            d.fileItem.containingObject().iterateErrors(
                [&](const DomItem &, const ErrorMessage &m) {
                    n += m.message == VString::fromUtf8(c.message);
                    return true;
                },
                true);
            return n;
        };
        // The first element of a name has index 0 and the returned item leads to it. The second
        // adds no message; the third, at index 2, adds exactly one. The order of the three calls
        // is what the expectations rest on.
        const MutableDomItem first = c.add();
        VCOMPARE(first.pathFromOwner().last().headIndex(), vint64(0));
        VVERIFY(first.item());
        c.add();
        // The rule is kept as it is: the second element of a name is no error.
        VCOMPARE(messagesWith(), 0);
        const MutableDomItem third = c.add();
        VCOMPARE(third.pathFromOwner().last().headIndex(), vint64(2));
        VCOMPARE(messagesWith(), 1);
    }
    VCOMPARE(d.root().field(u"bindings").key(u"b"_s).indexes(), vint64(3));
    // Children and prototype paths through the mutable item.
    const MutableDomItem child = root.addChild(object(u"C"_s));
    VCOMPARE(child.pathFromOwner(), rootPath.withField(u"children").withIndex(0));
    VCOMPARE(child.item().name(), u"C"_s);
    VCOMPARE(root.addPrototypePath(Path::fromField(u"x")).pathFromOwner(),
             rootPath.withField(u"prototypes").withIndex(0));
    // A kind without the operation changes nothing.
    VVERIFY(!MutableDomItem(d.fileItem).addBinding(Binding(u"z"_s)).item());
}

void TestZelDomElements::mutableAnnotationsAndComments()
{
    ZelObject o = object(u"Item"_s);
    o.addBinding(Binding(u"b"_s, u"1"_s), AddOption::KeepExisting);
    o.addPropertyDef(propertyDef(u"p"_s, u"int"_s), AddOption::KeepExisting);
    const Doc d = makeDoc(o);
    MutableDomItem root(d.root());
    VVERIFY(!d.root().hasAnnotations());
    const MutableDomItem a = root.addAnnotation(object(u"Anno"_s));
    VCOMPARE(a.pathFromOwner(), rootPath.withField(u"annotations").withIndex(0));
    VVERIFY(d.root().hasAnnotations());
    // Fetched before the annotation is added and fetched again after it, so the second question is
    // asked of the document and not of an item taken earlier.
    const DomItem b = d.root().field(u"bindings").key(u"b"_s).index(0);
    VVERIFY(!b.hasAnnotations());
    MutableDomItem mb(b);
    // The path starts with that of the binding itself, so annotations are numbered for each
    // element separately: the root already has one, and the binding's first one still gets index
    // 0.
    VCOMPARE(mb.addAnnotation(object(u"X"_s)).pathFromOwner(),
             b.pathFromOwner().withField(u"annotations").withIndex(0));
    VVERIFY(d.root().field(u"bindings").key(u"b"_s).index(0).hasAnnotations());
    const DomItem p = d.root().field(u"propertyDefs").key(u"p"_s).index(0);
    MutableDomItem(p).addAnnotation(object(u"Y"_s));
    VVERIFY(d.root().field(u"propertyDefs").key(u"p"_s).index(0).hasAnnotations());

    // A comment belongs to a region of the element, here the opening brace. The path names the
    // region as a key of regionComments and then the index in its list of comments before it.
    const MutableDomItem c =
        root.addPreComment(Comment(u"// c\n"_s, SourceLocation()), LeftBraceRegion);
    VCOMPARE(c.pathFromOwner(), rootPath.withField(u"comments")
                                    .withField(u"regionComments")
                                    .withKey(u"LeftBraceRegion"_s)
                                    .withField(u"preComments")
                                    .withIndex(0));
    VCOMPARE(c.item().field(u"rawComment").value().toString(), u"// c\n"_s);
}

void TestZelDomElements::aliasResolution_data()
{
    // The access column holds the dotted names one by one. The remaining column is what could not
    // be resolved any further, and aliasCount is the number of aliases followed on the way.
    VTest::addColumn<VStringList>("access");
    VTest::addColumn<int>("status");
    VTest::addColumn<VString>("typeName");
    VTest::addColumn<VStringList>("remaining");
    VTest::addColumn<int>("aliasCount");

    using S = LocallyResolvedAlias::Status;
    VTest::newRow("empty") << VStringList() << int(S::Invalid) << VString() << VStringList() << 0;
    // More than three names are refused before the first is looked up, which is why the unknown
    // name a gives TooDeep here and not Invalid.
    VTest::newRow("four names") << VStringList({u"a"_s, u"b"_s, u"c"_s, u"d"_s}) << int(S::TooDeep)
                                << VString() << VStringList() << 0;
    VTest::newRow("unknown id") << VStringList({u"nope"_s}) << int(S::Invalid) << VString()
                                << VStringList() << 0;
    VTest::newRow("id alone") << VStringList({u"box"_s}) << int(S::ResolvedObject) << u"Box"_s
                              << VStringList() << 0;
    VTest::newRow("int property") << VStringList({u"box"_s, u"size"_s}) << int(S::ResolvedProperty)
                                  << u"int"_s << VStringList() << 0;
    VTest::newRow("object property, three names")
        << VStringList({u"box"_s, u"inner"_s, u"size"_s}) << int(S::ResolvedProperty) << u"int"_s
        << VStringList() << 0;
    // box gives the object, sizeAlias is an alias whose code is box.size, and size is a plain int.
    // One alias was followed, so the count is 1 and no name remains.
    VTest::newRow("alias to property")
        << VStringList({u"box"_s, u"sizeAlias"_s}) << int(S::ResolvedProperty) << u"int"_s
        << VStringList() << 1;
    // A loop is found when an alias comes round again, counted once more.
    VTest::newRow("alias loop") << VStringList({u"box"_s, u"loopA"_s}) << int(S::Loop) << VString()
                                << VStringList({u"loopA"_s}) << 3;
    // An alias can be followed only through an expression that names its target. This one is bound
    // to an object, so the result is Invalid, with the alias already counted and its name left
    // over.
    VTest::newRow("alias with object value")
        << VStringList({u"box"_s, u"objAlias"_s}) << int(S::Invalid) << VString()
        << VStringList({u"objAlias"_s}) << 1;
    // The object was found but has no property of that name. The status stays ResolvedObject with
    // the object's type, and the missing name is handed back, so a caller must check the remaining
    // names before taking the object as the target.
    VTest::newRow("unknown property stays")
        << VStringList({u"box"_s, u"missing"_s}) << int(S::ResolvedObject) << u"Box"_s
        << VStringList({u"missing"_s}) << 0;
}

void TestZelDomElements::aliasResolution()
{
    VFETCH(VStringList, access);
    VFETCH(int, status);
    VFETCH(VString, typeName);
    VFETCH(VStringList, remaining);
    VFETCH(int, aliasCount);

    // Box { id: box; property int size: 3; property Inner inner: Inner { property int size }
    //       property alias sizeAlias: box.size; property alias loopA: box.loopB;
    //       property alias loopB: box.loopA; property alias objAlias: Other {} }
    ZelObject box = object(u"Box"_s);
    box.setIdStr(u"box"_s);
    box.addPropertyDef(propertyDef(u"size"_s, u"int"_s), AddOption::KeepExisting);
    box.addBinding(Binding(u"size"_s, u"3"_s), AddOption::KeepExisting);
    box.addPropertyDef(propertyDef(u"inner"_s, u"Inner"_s), AddOption::KeepExisting);
    ZelObject inner = object(u"Inner"_s);
    inner.addPropertyDef(propertyDef(u"size"_s, u"int"_s), AddOption::KeepExisting);
    // The bound object carries the definition of size that the row with three names ends at: box,
    // then inner, then size of type int.
    box.addBinding(Binding(u"inner"_s, inner), AddOption::KeepExisting);
    const std::pair<const char16_t *, const char16_t *> aliases[] = {
        {u"sizeAlias", u"box.size"}, {u"loopA", u"box.loopB"}, {u"loopB", u"box.loopA"}};
    // Each alias is a pair: a definition of type alias and a binding of the same name whose code
    // names the target. loopA and loopB name each other, so following them runs loopA, loopB,
    // loopA and stops there with a count of 3.
    for (const auto &[name, target] : aliases) {
        box.addPropertyDef(propertyDef(VString(name), u"alias"_s), AddOption::KeepExisting);
        box.addBinding(Binding(VString(name), VString(target)), AddOption::KeepExisting);
    }
    box.addPropertyDef(propertyDef(u"objAlias"_s, u"alias"_s), AddOption::KeepExisting);
    box.addBinding(Binding(u"objAlias"_s, object(u"Other"_s)), AddOption::KeepExisting);
    ZelComponent c(u"Main"_s);
    c.addObject(box);
    // The first name of an access is looked up among the component's ids, so the id must lead to
    // the root object. The path is canonical because it is followed from the top and not from the
    // component.
    c.addId(Id(u"box"_s, canonicalRootPath), AddOption::KeepExisting);
    const Doc d = makeDoc(c);
    const DomItem root = d.root();
    const LocallyResolvedAlias r = root.as<ZelObject>()->resolveAlias(root, VList<VString>(access));
    VCOMPARE(int(r.status), status);
    VCOMPARE(r.typeName, typeName);
    VCOMPARE(VStringList(r.accessedPath), remaining);
    VCOMPARE(r.aliasCount, aliasCount);
    if (r.status == LocallyResolvedAlias::Status::ResolvedProperty)
        VVERIFY(r.localPropertyDef.as<PropertyDefinition>());
}

void TestZelDomElements::bindingValues()
{
    const Binding empty(u"e"_s);
    VCOMPARE(empty.valueKind(), BindingValueKind::Empty);
    VVERIFY(!empty.objectValue() && !empty.arrayValue() && !empty.scriptExpressionValue());

    ZelObject o = object(u"Item"_s);
    o.addBinding(empty, AddOption::KeepExisting);
    o.addBinding(Binding(u"arr"_s, VList<ZelObject>{object(u"A"_s), object(u"B"_s)}),
                 AddOption::KeepExisting);
    o.addBinding(Binding(u"obj"_s, object(u"C"_s)), AddOption::KeepExisting);
    o.addBinding(Binding(u"font.pixelSize"_s, u"12"_s), AddOption::KeepExisting);
    const Doc d = makeDoc(o);
    const DomItem bindings = d.root().field(u"bindings");
    const DomItem e = bindings.key(u"e"_s).index(0);
    // The name of the field is listed although there is nothing in it; the list of names alone
    // does not tell whether a binding has a value.
    VVERIFY(e.fields().contains(u"value"_s));
    VVERIFY(!e.field(u"value"));
    VVERIFY(!e.fields().contains(u"bindingIdentifiers"_s));
    const DomItem arr = bindings.key(u"arr"_s).index(0).field(u"value");
    VCOMPARE(arr.internalKind(), DomType::List);
    VCOMPARE(arr.index(1).name(), u"B"_s);
    VCOMPARE(arr.index(1).pathFromOwner(), rootPath.withField(u"bindings")
                                               .withKey(u"arr"_s)
                                               .withIndex(0)
                                               .withField(u"value")
                                               .withIndex(1));
    VCOMPARE(bindings.key(u"obj"_s).index(0).field(u"value").internalKind(), DomType::ZelObject);
    const DomItem script = bindings.key(u"font.pixelSize"_s).index(0).field(u"value");
    VCOMPARE(script.internalKind(), DomType::ScriptExpression);
    // Only the part after the last dot goes into the surrounding text, because the script is
    // parsed as the value of one plain property.
    VCOMPARE(script.field(u"preCode").value().toString(), u"VyrObject{\n  pixelSize: "_s);

    // Written: the empty binding as braces (with a warning), the others as they stand.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"Writing of empty binding e"_s));
    const VString text = writeItem(d.fileItem);
    // Values written on one line come first, by name, then an empty line and the bindings that
    // hold objects or lists, again by name. That is why arr stands after font.pixelSize.
    VCOMPARE(text, u"Item {\n"
                   u"    e: {}\n"
                   u"    font.pixelSize: 12\n"
                   u"\n"
                   u"    arr: [\n"
                   u"        A {\n"
                   u"        },\n"
                   u"        B {\n"
                   u"        }\n"
                   u"    ]\n"
                   u"    obj: C {\n"
                   u"    }\n"
                   u"}\n"_s);
    bool ok = false;
    VStringList parsed = parsedDeclarations(text, &ok);
    VVERIFY(ok);
    // "e: {}" reads back as an object literal binding, still a binding named e.
    VCOMPARE(parsed, domDeclarations(d.root()));
}

void TestZelDomElements::bindingCopies()
{
    Binding withObject(u"o"_s, object(u"A"_s));
    Binding copy(withObject);
    // Objects are copied deeply: a new name set on the copy's object leaves the original at "A".
    copy.objectValue()->setName(u"B"_s);
    VCOMPARE(withObject.objectValue()->name(), u"A"_s);
    Binding withScript(u"s"_s, u"1 + 2"_s);
    Binding scriptCopy = withScript;
    // Script values are shared: both bindings hold the same expression, so changing that
    // expression in place would show in both. Code that wants a different script gives the binding
    // a new expression instead.
    VCOMPARE(scriptCopy.scriptExpressionValue(), withScript.scriptExpressionValue());
    // Assignment from a binding without value removes the value.
    scriptCopy = Binding(u"n"_s);
    VCOMPARE(scriptCopy.valueKind(), BindingValueKind::Empty);
    scriptCopy = withObject;
    VCOMPARE(scriptCopy.objectValue()->name(), u"A"_s);
    // Assignment also makes an object of its own; equal names with different addresses show that
    // it was copied and not shared.
    VVERIFY(scriptCopy.objectValue() != withObject.objectValue());
}

void TestZelDomElements::bindingPreCodeAndHandlers_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("preCode");
    VTest::addColumn<bool>("handler");
    VTest::newRow("plain") << u"width"_s << u"VyrObject{\n  width: "_s << false;
    VTest::newRow("grouped") << u"font.pixelSize"_s << u"VyrObject{\n  pixelSize: "_s << false;
    // After the last dot nothing is left, so the property name in the surroundings is empty. The
    // name is accepted as it is and not rejected.
    VTest::newRow("final dot") << u"a."_s << u"VyrObject{\n  : "_s << false;
    VTest::newRow("handler") << u"onClicked"_s << u"VyrObject{\n  onClicked: "_s << true;
    VTest::newRow("grouped handler")
        << u"mouse.onPressed"_s << u"VyrObject{\n  onPressed: "_s << true;
    // Only the last part decides. onA looks like a handler, but the property being bound is value,
    // so this is none. In "once" the letter after "on" is lower case, which rules it out too.
    VTest::newRow("handler group, plain last part")
        << u"onA.value"_s << u"VyrObject{\n  value: "_s << false;
    VTest::newRow("lower case after on") << u"once"_s << u"VyrObject{\n  once: "_s << false;
}

void TestZelDomElements::bindingPreCodeAndHandlers()
{
    VFETCH(VString, name);
    VFETCH(VString, preCode);
    VFETCH(bool, handler);
    VCOMPARE(Binding::preCodeForName(name), preCode);
    VCOMPARE(Binding::postCodeForName(name), u"\n}\n"_s);
    // The handler question is answered from the name alone; the binding here has no value.
    VCOMPARE(Binding(name).isSignalHandler(), handler);
}

void TestZelDomElements::propertyDefinitionWriteOut_data()
{
    VTest::addColumn<VString>("type");
    // One bit for each modifier, in this order: 1, 2, 4, 8. So 15 sets all four and 5 is default
    // with required. The modifiers are written in the same order, whichever were set.
    VTest::addColumn<int>("flags"); // default, final, required, readonly
    VTest::addColumn<VString>("expected");
    VTest::newRow("plain") << u"int"_s << 0 << u"property int p"_s;
    VTest::newRow("all modifiers")
        << u"var"_s << 15 << u"default final required readonly property var p"_s;
    VTest::newRow("readonly list") << u"list<Item>"_s << 8 << u"readonly property list<Item> p"_s;
    VTest::newRow("default required") << u"int"_s << 5 << u"default required property int p"_s;
    // Without a type the word property is left out as well: a required property that is defined
    // elsewhere is only named.
    VTest::newRow("no type") << VString() << 4 << u"required p"_s;
}

void TestZelDomElements::propertyDefinitionWriteOut()
{
    VFETCH(VString, type);
    VFETCH(int, flags);
    VFETCH(VString, expected);
    PropertyDefinition p = propertyDef(u"p"_s, type);
    p.isDefaultMember = flags & 1;
    p.isFinal = flags & 2;
    p.isRequired = flags & 4;
    p.isReadonly = flags & 8;
    p.isList = true; // not written
    ZelObject o = object(u"Item"_s);
    o.addPropertyDef(p, AddOption::KeepExisting);
    const Doc d = makeDoc(o);
    const VString text = writeItem(d.fileItem);
    VCOMPARE(text, u"Item {\n    "_s + expected + u"\n}\n"_s);
    bool ok = false;
    VCOMPARE(parsedDeclarations(text, &ok), domDeclarations(d.root()));
    VVERIFY(ok);
    const DomItem item = d.root().field(u"propertyDefs").key(u"p"_s).index(0);
    // The access was not set on the definition, so this is the value a new one starts with. The
    // type reference below is looked up by the type text as given, so "list<Item>" is one key and
    // not split.
    VCOMPARE(item.field(u"access").value().toInteger(), 2);
    VVERIFY(!item.fields().contains(u"nameIdentifiers"_s));
    VCOMPARE(item.field(u"type").as<Reference>()->referredObjectPath,
             Path::fromCurrent(PathCurrent::Lookup).withField(u"type").withKey(type));
}

void TestZelDomElements::methodWriteOut_data()
{
    VTest::addColumn<int>("kind");
    // Prefix writes the type before the name, as in "int a", and suffix after it, as in "a: int".
    // The last row gives b no type, which the suffix form allows by writing the name alone.
    VTest::addColumn<int>("style"); // 0 prefix, 1 suffix
    VTest::addColumn<VString>("returnType");
    VTest::addColumn<bool>("withParams");
    VTest::addColumn<VString>("expected");
    VTest::newRow("signal without parameters")
        << int(MethodInfo::Signal) << 0 << VString() << false << u"signal s"_s;
    VTest::newRow("signal with parameters")
        << int(MethodInfo::Signal) << 0 << VString() << true << u"signal s(int a, real b)"_s;
    VTest::newRow("function without parameters")
        << int(MethodInfo::Method) << 1 << VString() << false << u"function s() {\n    }"_s;
    VTest::newRow("function with return type") << int(MethodInfo::Method) << 1 << u"int"_s << true
                                               << u"function s(a: int, b): int {\n    }"_s;
}

void TestZelDomElements::methodWriteOut()
{
    VFETCH(int, kind);
    VFETCH(int, style);
    VFETCH(VString, returnType);
    VFETCH(bool, withParams);
    VFETCH(VString, expected);
    VList<MethodParameter> params;
    if (withParams) {
        // Signal parameters always have a type.
        params = {parameter(u"a"_s, u"int"_s),
                  parameter(u"b"_s, style == 0 ? u"real"_s : VString())};
        for (MethodParameter &p : params)
            p.typeAnnotationStyle = MethodParameter::TypeAnnotationStyle(style);
    }
    MethodInfo m = method(u"s"_s, MethodInfo::MethodType(kind), params);
    m.typeName = returnType;
    ZelObject o = object(u"Item"_s);
    o.addMethod(m, AddOption::KeepExisting);
    const Doc d = makeDoc(o);
    const VString text = writeItem(d.fileItem);
    VCOMPARE(text, u"Item {\n    "_s + expected + u"\n}\n"_s);
    bool ok = false;
    VCOMPARE(parsedDeclarations(text, &ok), domDeclarations(d.root()));
    VVERIFY(ok);
    const VList<VString> fields = d.root().field(u"methods").key(u"s"_s).index(0).fields();
    // These two names are offered only for methods of kind Method; a signal has no body that would
    // need surroundings.
    VCOMPARE(fields.contains(u"preCode"_s), kind == MethodInfo::Method);
    VCOMPARE(fields.contains(u"isConstructor"_s), kind == MethodInfo::Method);
}

void TestZelDomElements::methodPreCodeAndSignature()
{
    MethodParameter b = parameter(u"b"_s);
    // The expression holds the name and its default together, "b = 1". The pre-code therefore
    // takes it over as it stands, while the signature uses the parameter's name and leaves the
    // default out.
    b.value = std::make_shared<ScriptExpression>(u"b = 1"_s, ET::ArgumentStructure);
    MethodInfo m = method(u"f"_s, MethodInfo::Method, {parameter(u"a"_s), b});
    m.typeName = u"int"_s;
    ZelObject o = object(u"Item"_s);
    o.addMethod(m, AddOption::KeepExisting);
    const Doc d = makeDoc(o);
    const DomItem mi = d.root().field(u"methods").key(u"f"_s).index(0);
    const MethodInfo *info = mi.as<MethodInfo>();
    VCOMPARE(info->preCode(mi), u"function f(a, b = 1) {\n"_s);
    VCOMPARE(info->postCode(mi), u"\n}\n"_s);
    VCOMPARE(info->signature(mi), u"(a, b): int"_s);
    // A body parsed with that pre-code starts on the second line.
    const auto body = std::make_shared<ScriptExpression>(u"return a"_s, ET::FunctionBody, 0,
                                                         info->preCode(mi), info->postCode(mi));
    VCOMPARE(body->localOffset().startLine, vuint32(1));
    VCOMPARE(body->localOffset().startColumn, vuint32(0));
    // The tree of a body is a list of statements even for the single statement here.
    VVERIFY(AST::cast<AST::StatementList>(body->ast()));
    // A rest parameter in the function form.
    MethodParameter rest = parameter(u"r"_s);
    rest.isRestElement = true;
    ZelObject o2 = object(u"Item"_s);
    o2.addMethod(method(u"g"_s, MethodInfo::Method, {rest}), AddOption::KeepExisting);
    const Doc d2 = makeDoc(o2);
    VCOMPARE(writeItem(d2.fileItem), u"Item {\n    function g(...r) {\n    }\n}\n"_s);
}

void TestZelDomElements::enumerationWriteOut()
{
    // A has no explicit value and is written as its name. B and C are marked explicit and get
    // their numbers, with 2.5 showing that values are kept as floating point.
    EnumDecl e(u"Colors"_s,
               {EnumItem(u"A"_s), EnumItem(u"B"_s, 3, EnumItem::ValueKind::ExplicitValue),
                EnumItem(u"C"_s, 2.5, EnumItem::ValueKind::ExplicitValue)});
    ZelComponent c(u"Main"_s);
    c.addEnumeration(e, AddOption::KeepExisting);
    c.addEnumeration(EnumDecl(u"Empty"_s), AddOption::KeepExisting);
    c.addObject(object(u"Item"_s));
    const Doc d = makeDoc(c);
    const VString text = writeItem(d.fileItem);
    // Root objects write their component's enumerations first, by name.
    VCOMPARE(text, u"Item {\n"
                   u"    enum Colors {\n"
                   u"        A,\n"
                   u"        B = 3,\n"
                   u"        C = 2.5\n"
                   u"    }\n"
                   u"    enum Empty {\n"
                   u"    }\n"
                   u"}\n"_s);
    bool ok = false;
    const VStringList parsed = parsedDeclarations(text, &ok);
    VVERIFY(ok);
    VCOMPARE(parsed, VStringList({u"enum:Colors"_s, u"enum:Empty"_s, u"object:Item"_s}));
    const DomItem colors = d.component().field(u"enumerations").key(u"Colors"_s).index(0);
    VCOMPARE(colors.fields(),
             VList<VString>({u"comments"_s, u"name"_s, u"values"_s, u"annotations"_s}));
    VCOMPARE(colors.field(u"values").index(2).field(u"value").value().toDouble(), 2.5);
    // An item reached under a path without an index writes a leading comma.
    const DomItem b = colors.field(u"values").index(1);
    // The same enumeration item is wrapped again under the path .x, keeping its owner and the top
    // of the document. Only the path differs, which shows that the comma depends on where the item
    // is reached and not on the item itself.
    const DomItem moved(b.itemTop(), b.itemOwner(), b.ownerPathField(),
                        SimpleObjectWrap::fromObjectRef(Path::fromField(u"x"), *b.as<EnumItem>()));
    VString out;
    LineWriter lw([&out](VStringView s) { out += s; }, u"f"_s, LineWriterOptions());
    OutWriter ow(lw);
    moved.writeOut(ow);
    lw.eof(false);
    VCOMPARE(out, u",\nB = 3"_s);
    // setAnnotations keeps paths; updatePathFromOwner then renumbers them.
    EnumDecl withAnnotations(u"E"_s);
    ZelObject a(Path::fromField(u"somewhere"));
    // The annotation keeps the path it came with, which is wrong for its new owner until
    // updatePathFromOwner is called. Code that sets a whole list has to follow up with that call.
    withAnnotations.setAnnotations({a});
    VCOMPARE(withAnnotations.annotations().at(0).pathFromOwner(), Path::fromField(u"somewhere"));
    withAnnotations.updatePathFromOwner(Path::fromField(u"e"));
    VCOMPARE(withAnnotations.annotations().at(0).pathFromOwner().toString(),
             u".e.annotations[0]"_s);
}

void TestZelDomElements::enumValueText_data()
{
    VTest::addColumn<double>("value");
    VTest::addColumn<VString>("text");
    VTest::newRow("integer") << 3.0 << u"3"_s;
    VTest::newRow("negative") << -7.0 << u"-7"_s;
    // Whole numbers are written in full with all their digits, never with an exponent, even beyond
    // the range of a 64-bit integer. Fractions are rounded to six digits, so 0.1234567 becomes
    // 0.123457.
    VTest::newRow("large") << 1e20 << u"100000000000000000000"_s;
    VTest::newRow("fraction") << 0.1234567 << u"0.123457"_s;
}

void TestZelDomElements::enumValueText()
{
    VFETCH(double, value);
    VFETCH(VString, text);
    EnumDecl e(u"E"_s, {EnumItem(u"A"_s, value, EnumItem::ValueKind::ExplicitValue)});
    ZelComponent c(u"Main"_s);
    c.addEnumeration(e, AddOption::KeepExisting);
    c.addObject(object(u"Item"_s));
    const Doc d = makeDoc(c);
    VCOMPARE(writeItem(d.fileItem),
             u"Item {\n    enum E {\n        A = "_s + text + u"\n    }\n}\n"_s);
}

void TestZelDomElements::idsAndPragmas()
{
    Id id(u"box"_s, rootPath);
    // An empty path is enough here, since the update below numbers the annotations afresh: B is
    // the second and ends as .p.annotations[1].
    id.addAnnotation(Path(), object(u"A"_s));
    id.addAnnotation(Path(), object(u"B"_s));
    id.updatePathFromOwner(Path::fromField(u"p"));
    VCOMPARE(id.annotations.at(1).pathFromOwner().toString(), u".p.annotations[1]"_s);

    ZelComponent c(u"Main"_s);
    ZelObject root = object(u"Item"_s);
    root.setIdStr(u"box"_s);
    c.addObject(root);
    // The root carries the id text and the component the element with its annotations. They belong
    // together through the name box, and the write-out of the root's id line takes the annotations
    // from the component's entry.
    c.addId(id, AddOption::KeepExisting);
    const Doc d = makeDoc(c);
    const DomItem idItem = d.component().field(u"ids").key(u"box"_s).index(0);
    VCOMPARE(idItem.fields(), VList<VString>({u"name"_s, u"referredObject"_s, u"comments"_s,
                                              u"annotations"_s, u"value"_s}));
    VVERIFY(!idItem.field(u"value"));
    VVERIFY(idItem.hasAnnotations());

    // Appended after the document was made; the write-out goes to the shared file and finds them.
    d.file->pragmas().append(Pragma(u"Singleton"_s));
    d.file->pragmas().append(Pragma(u"ComponentBehavior"_s, {u"Bound"_s, u"Other"_s}));
    const VString text = writeItem(d.fileItem);
    // The id's annotations are written before the id line.
    VCOMPARE(text, u"pragma Singleton\n"
                   u"pragma ComponentBehavior: Bound, Other\n"
                   u"\n"
                   u"Item {\n"
                   u"    A {\n"
                   u"    }\n"
                   u"    B {\n"
                   u"    }\n"
                   u"    id: box\n"
                   u"\n"
                   u"}\n"_s);
    bool ok = false;
    // Reading the text back gives the two annotations as child objects, not as annotations. The
    // declarations therefore differ from those of the document, and the expected list is spelled
    // out.
    VCOMPARE(parsedDeclarations(text, &ok),
             VStringList({u"object:A"_s, u"object:B"_s, u"object:Item"_s,
                          u"pragma:ComponentBehavior"_s, u"pragma:Singleton"_s}));
    VVERIFY(ok);
}

void TestZelDomElements::cppTypeInfo_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("baseType");
    VTest::addColumn<bool>("pointer");
    VTest::addColumn<bool>("list");
    VTest::addColumn<bool>("map");
    VTest::addColumn<VString>("error");
    VTest::newRow("plain") << u"int"_s << u"int"_s << false << false << false << VString();
    VTest::newRow("pointer") << u"VObject*"_s << u"VObject"_s << true << false << false
                             << VString();
    VTest::newRow("spaced pointer")
        << u"VObject *"_s << u"VObject"_s << true << false << false << VString();
    VTest::newRow("qualified") << u"ns::T"_s << u"ns::T"_s << false << false << false << VString();
    // Both wrappers are taken off, so the flags for list and pointer are set together and the base
    // type is Item. The flag for a pointer speaks of the element here and not of the list.
    VTest::newRow("list of pointers")
        << u"VList<Item*>"_s << u"Item"_s << true << true << false << VString();
    // A space after the opening bracket of a list is not accepted: the text is reported and no
    // base type is set. The map form below does allow spaces around its key and its value.
    VTest::newRow("list with space") << u"VList< Item>"_s << VString() << false << false << false
                                     << u"Unexpected complex CppType VList< Item>"_s;
    VTest::newRow("map") << u"VMap< VString , Item >"_s << u"Item"_s << false << false << true
                         << VString();
    // The text is taken apart as usual and all fields are filled, and only then is the key
    // reported. An error message does not mean that the result is empty.
    VTest::newRow("map with int key")
        << u"VMap<int,Item*>"_s << u"Item"_s << true << false << true
        << u"Unexpected complex CppType VMap<int,Item*> (map with non VString key)"_s;
    VTest::newRow("const reference") << u"const VString &"_s << VString() << false << false << false
                                     << u"Unexpected complex CppType const VString &"_s;
}

void TestZelDomElements::cppTypeInfo()
{
    VFETCH(VString, text);
    VFETCH(VString, baseType);
    VFETCH(bool, pointer);
    VFETCH(bool, list);
    VFETCH(bool, map);
    VFETCH(VString, error);
    ZelDomTest::MessageCollector messages;
    // The messages go to the collector so that a row without an error can also check that nothing
    // was reported.
    const CppTypeInfo info = CppTypeInfo::fromString(text, messages.handler());
    VCOMPARE(info.baseType, baseType);
    VCOMPARE(info.isPointer, pointer);
    VCOMPARE(info.isList, list);
    VCOMPARE(info.isMap, map);
    VCOMPARE(messages.summary(),
             error.isEmpty() ? VStringList() : VStringList({u"Error: "_s + error}));
}

void TestZelDomElements::scriptExpressionNarrowing_data()
{
    VTest::addColumn<int>("type");
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("preCode");
    VTest::addColumn<VString>("postCode");
    VTest::addColumn<int>("astKind");
    VTest::addColumn<SourceLocation>("localOffset");

    VTest::newRow("binding, default pre-code")
        << int(ET::BindingExpression) << u"a + b"_s << VString() << VString()
        << int(AST::Kind_BinaryExpression) << SourceLocation(22, 5, 1, 11);
    VTest::newRow("binding, BigInt")
        << int(ET::BindingExpression) << u"12n"_s << VString() << VString()
        << int(AST::Kind_NumericLiteral) << SourceLocation(22, 3, 1, 11);
    VTest::newRow("function body keeps its list")
        << int(ET::FunctionBody) << u"return 1"_s << u"function f() {\n"_s << u"\n}\n"_s
        << int(AST::Kind_StatementList) << SourceLocation(15, 8, 1, 0);
    VTest::newRow("script statement")
        << int(ET::JSCode) << u"var x = 1"_s << VString() << VString()
        << int(AST::Kind_VariableStatement) << SourceLocation(0, 9, 0, 0);
    // The pre-code "function f(a = " has 15 characters and no line break, so offset and column are
    // both 15 and the line stays 0. The tree is the literal alone and not the function around it.
    VTest::newRow("parameter default")
        << int(ET::ArgInitializer) << u"3"_s << u"function f(a = "_s << u") {}"_s
        << int(AST::Kind_NumericLiteral) << SourceLocation(15, 1, 0, 15);
    VTest::newRow("CR LF pre-code")
        << int(ET::JSCode) << u"y"_s << u"x;\r\n"_s << VString()
        << int(AST::Kind_ExpressionStatement) << SourceLocation(4, 1, 1, 0);
    VTest::newRow("lone CR pre-code")
        << int(ET::JSCode) << u"y"_s << u"x\r;"_s << u";"_s << int(AST::Kind_IdentifierExpression)
        << SourceLocation(3, 1, 1, 1);
    // A module is no program: it is kept whole.
    VTest::newRow("module") << int(ET::ESMCode) << u"export const a = 1"_s << VString() << VString()
                            << int(AST::Kind_ESModule) << SourceLocation(0, 18, 0, 0);
}

void TestZelDomElements::scriptExpressionNarrowing()
{
    VFETCH(int, type);
    VFETCH(VString, code);
    VFETCH(VString, preCode);
    VFETCH(VString, postCode);
    VFETCH(int, astKind);
    VFETCH(SourceLocation, localOffset);
    const auto e = std::make_shared<ScriptExpression>(code, ET(type), 0, preCode, postCode);
    VCOMPARE(e->code(), VStringView(code));
    VCOMPARE(e->localOffset(), localOffset);
    VVERIFY(e->ast());
    VCOMPARE(int(e->ast()->kind), astKind);
    VVERIFY(e->engine());
    VVERIFY(e->astComments());
    VCOMPARE(e->localErrors().size(), vsizetype(0));
}

void TestZelDomElements::scriptExpressionErrors()
{
    // An error on the code's first line has its column moved by the
    // pre-code's last line; lines always by the pre-code's line breaks.
    const auto first = std::make_shared<ScriptExpression>(u"a b"_s, ET::BindingExpression);
    const auto second = std::make_shared<ScriptExpression>(u"a\n  + )"_s, ET::BindingExpression);
    VStringList firstMessages;
    SourceLocation firstLoc;
    // Some messages carry no valid location. The loop keeps the last valid one, so the checks
    // below do not depend on where the general message stands among them.
    for (const ErrorMessage &m : first->localErrors().values()) {
        firstMessages.append(m.message);
        if (m.location.isValid())
            firstLoc = m.location;
    }
    VVERIFY(firstMessages.contains(u"Parsing of code failed"_s));
    // "b" stands at offset 2, line 1, column 3 of the code (both count from 1).
    VCOMPARE(firstLoc.offset, vuint32(2));
    VCOMPARE(firstLoc.startLine, vuint32(1));
    VCOMPARE(firstLoc.startColumn, vuint32(3));
    SourceLocation secondLoc;
    for (const ErrorMessage &m : second->localErrors().values()) {
        if (m.location.isValid())
            secondLoc = m.location;
    }
    VCOMPARE(secondLoc.startLine, vuint32(2));
    // The closing bracket is the fifth character of the code's second line. The surroundings share
    // only the first line with the code, so no columns are taken off here, only lines.
    VCOMPARE(secondLoc.startColumn, vuint32(5));

    // Empty code: no tree, no errors, comments kept.
    const auto comments = first->astComments();
    // The same expression is given new code: the old tree and offset must go, while the object
    // that holds comments stays the one taken before the call.
    first->setCode(VString());
    VVERIFY(!first->ast());
    VCOMPARE(first->localOffset(), SourceLocation());
    VCOMPARE(first->astComments(), comments);
}

void TestZelDomElements::scriptExpressionRelocatableDump()
{
    // The same code placed at different offsets of the parsed text.
    const auto near = std::make_shared<ScriptExpression>(u"a + f(b)"_s, ET::BindingExpression);
    const auto far =
        std::make_shared<ScriptExpression>(u"a + f(b)"_s, ET::BindingExpression, 0,
                                           u"VyrObject {\n    aMuchLongerName: "_s, u"\n}\n"_s);
    // The default surroundings put the code at 22. Here they are 11 characters, a break, 4 spaces,
    // 15 for the name and 2 more, so it starts at 33. The dumps with locations must differ for the
    // comparison of the other dumps to mean something.
    VVERIFY(near->localOffset().offset != far->localOffset().offset);
    auto located = [](const ScriptExpression &e) {
        return dumperToString([&e](const Sink &s) { e.astDumper(s, AstDumperOption::None); });
    };
    VVERIFY(located(*near) != located(*far));
    const VString dump = near->astRelocatableDump();
    VVERIFY(dump.contains(u"BinaryExpression"_s));
    VCOMPARE(far->astRelocatableDump(), dump);
    VCOMPARE(DomItem().copy(near).field(u"astRelocatableDump").value().toString(), dump);
    // No tree, no dump.
    VCOMPARE(ScriptExpression(VString(), ET::BindingExpression).astRelocatableDump(), VString());
}

void TestZelDomElements::scriptExpressionCopiesAndLoc2Str()
{
    auto e = std::make_shared<ScriptExpression>(u"foo.bar"_s, ET::BindingExpression);
    // Locations count in the parsed text, surroundings included. "bar" is at 4 within the code and
    // so at start + 4.
    const vuint32 start = e->localOffset().offset;
    VCOMPARE(e->loc2Str(SourceLocation(start + 4, 3)), VStringView(u"bar"));
    VCOMPARE(e->loc2Str(SourceLocation(start + 7, 0)), VStringView());
    // A length that runs past the end is cut off at the end of the code. A location in the
    // pre-code, such as offset 0, gives an empty text and not a piece of the surroundings.
    VCOMPARE(e->loc2Str(SourceLocation(start + 4, 99)), VStringView(u"bar"));
    VCOMPARE(e->loc2Str(SourceLocation(0, 3)), VStringView());

    const DomItem item = DomItem().copy(e);
    VCOMPARE(item.fields(),
             VList<VString>({u"errors"_s, u"code"_s, u"preCode"_s, u"postCode"_s, u"localOffset"_s,
                             u"astRelocatableDump"_s, u"expressionType"_s}));
    const auto copy = std::static_pointer_cast<ScriptExpression>(e->doCopy(item));
    VCOMPARE(copy->derivedFrom(), e->revision());
    // The copy keeps the code and shares the tree, but not the surroundings. As they are empty,
    // its item does not offer them as fields either.
    VVERIFY(copy->preCode().isEmpty() && copy->postCode().isEmpty());
    VVERIFY(copy->ast() == e->ast());
    // Changes the original and then drops it. Had the copy only a view into the original's text,
    // the comparison below would read storage that is gone or holds "other".
    e->setCode(u"other"_s);
    e.reset();
    // The copy keeps its own share of the text.
    VCOMPARE(copy->code(), VStringView(u"foo.bar"));
    const DomItem copyItem = DomItem().copy(copy);
    VVERIFY(!copyItem.fields().contains(u"preCode"_s));

    // Makes a new expression and leaves the one it is called on as it was, unlike setCode, which
    // changes the expression itself.
    const auto updated = copy->copyWithUpdatedCode(copyItem, u"x * 2"_s);
    VCOMPARE(updated->code(), VStringView(u"x * 2"));
    VCOMPARE(copy->code(), VStringView(u"foo.bar"));
    VCOMPARE(int(updated->ast()->kind), int(AST::Kind_BinaryExpression));
}

// An expression over a text it does not own, with its pre-code and
// post-code given as views: "text" cut at [codeFrom, codeTo), the pre-code
// [preFrom, preTo) of it and the post-code [postFrom, postTo) (-1: a view of
// a text of its own, "elsewhere", for either). Whether they stand next to the
// code or not, the expression shows them as given, also once the text they
// were cut from is gone.
void TestZelDomElements::scriptExpressionSurroundings_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VList<int>>("cuts"); // codeFrom, codeTo, preFrom, preTo, postFrom, postTo
    VTest::addColumn<VString>("pre");
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("post");
    // "function f() " takes characters 0 to 12, "{ return 1 }" 13 to 24 and " // end" 25 to 31. A
    // cut names its first character and the one after its last, so the three parts meet at 13 and
    // 25.
    const VString f = u"function f() { return 1 } // end"_s;
    VTest::newRow("pre-code and post-code next to the code")
        << f << VList<int>{13, 25, 0, 13, 25, 32} << u"function f() "_s << u"{ return 1 }"_s
        << u" // end"_s;
    VTest::newRow("pre-code only") << f << VList<int>{13, 25, 0, 13, 25, 25} << u"function f() "_s
                                   << u"{ return 1 }"_s << u""_s;
    VTest::newRow("post-code only")
        << f << VList<int>{13, 25, 13, 13, 25, 32} << u""_s << u"{ return 1 }"_s << u" // end"_s;
    // The pre-code ends at 12, so the space at index 12 belongs to neither part. The expression
    // must show exactly what was given and not fill in the missing character.
    VTest::newRow("a gap before the code")
        << f << VList<int>{13, 25, 0, 12, 25, 32} << u"function f()"_s << u"{ return 1 }"_s
        << u" // end"_s;
    VTest::newRow("a gap after the code") << f << VList<int>{13, 25, 0, 13, 26, 32}
                                          << u"function f() "_s << u"{ return 1 }"_s << u"// end"_s;
    VTest::newRow("pre-code from elsewhere") << f << VList<int>{13, 25, -1, -1, 25, 32}
                                             << u"elsewhere"_s << u"{ return 1 }"_s << u" // end"_s;
    VTest::newRow("post-code from elsewhere")
        << f << VList<int>{13, 25, 0, 13, -1, -1} << u"function f() "_s << u"{ return 1 }"_s
        << u"elsewhere"_s;
    VTest::newRow("empty code between its surroundings")
        << u"ab"_s << VList<int>{1, 1, 0, 1, 1, 2} << u"a"_s << u""_s << u"b"_s;
}

void TestZelDomElements::scriptExpressionSurroundings()
{
    VFETCH(VString, text);
    VFETCH(VList<int>, cuts);
    VFETCH(VString, pre);
    VFETCH(VString, code);
    VFETCH(VString, post);
    std::shared_ptr<ScriptExpression> e;
    {
        // A text of its own, dropped once the expression is made.
        const VString source = VStringView(text).toString();
        const VString elsewhere = u"elsewhere"_s;
        const VStringView all(source);
        auto cut = [&](int from, int to) {
            return from < 0 ? VStringView(elsewhere) : all.mid(from, to - from);
        };
        // No engine, tree or comments are passed: the expression gets only its texts, and no parse
        // is needed for what is checked here.
        e = std::make_shared<ScriptExpression>(cut(cuts[0], cuts[1]), nullptr, nullptr, nullptr,
                                               ET::FunctionBody, SourceLocation(), 0,
                                               cut(cuts[2], cuts[3]), cut(cuts[4], cuts[5]));
        VCOMPARE(e->preCode().toString(), pre);
        VCOMPARE(e->code().toString(), code);
        VCOMPARE(e->postCode().toString(), post);
    }
    // Adjacent means that one stretch of the source covers all three parts. Such an expression may
    // go on viewing the caller's text, so the reads after the block are made only for the other
    // rows, whose text is joined into storage the expression owns.
    const bool adjacent =
        cuts[2] >= 0 && cuts[3] == cuts[0] && cuts[4] >= 0 && cuts[5] >= 0 && cuts[4] == cuts[1];
    if (!adjacent) {
        // Surroundings apart from the code are kept with the code in a text
        // the expression owns.
        VCOMPARE(e->preCode().toString(), pre);
        VCOMPARE(e->code().toString(), code);
        VCOMPARE(e->postCode().toString(), post);
        // A copy keeps its share of that text, also once the expression it
        // copies is gone.
        const auto copy = std::make_shared<ScriptExpression>(*e);
        e.reset();
        VCOMPARE(copy->code().toString(), code);
    }
}

// A binding's name identifiers (script elements, made when scripts are
// built) go with it when it is copied, assigned or moved, and a binding
// given one without has none; a copy holds its own: setting the source's
// afterwards leaves the copy's as it was.
void TestZelDomElements::bindingIdentifiersOnCopies_data()
{
    VTest::addColumn<VString>("how"); // "copy", "assign" or "move"
    VTest::addColumn<bool>("sourceHas");
    VTest::addColumn<bool>("targetHad");
    VTest::newRow("copy of a binding with identifiers") << u"copy"_s << true << false;
    VTest::newRow("copy of a binding without") << u"copy"_s << false << false;
    VTest::newRow("with, assigned over one without") << u"assign"_s << true << false;
    VTest::newRow("without, assigned over one with") << u"assign"_s << false << true;
    VTest::newRow("with, assigned over one with others") << u"assign"_s << true << true;
    VTest::newRow("without, assigned over one without") << u"assign"_s << false << false;
    VTest::newRow("with, moved") << u"move"_s << true << false;
    VTest::newRow("without, moved over one with") << u"move"_s << false << true;
}

void TestZelDomElements::bindingIdentifiersOnCopies()
{
    VFETCH(VString, how);
    VFETCH(bool, sourceHas);
    VFETCH(bool, targetHad);
    // Two separate elements, so that a comparison of pointers tells which one a binding holds
    // after the hand-over.
    const auto element = std::make_shared<ScriptElements::IdentifierExpression>();
    const auto other = std::make_shared<ScriptElements::IdentifierExpression>();
    Binding source(u"x"_s, u"a"_s);
    if (sourceHas)
        source.setBindingIdentifiers(element);
    Binding target(u"y"_s, u"b"_s);
    if (targetHad)
        target.setBindingIdentifiers(other);
    handOver(target, source, how);
    VCOMPARE(target.name(), u"x"_s);
    VCOMPARE(bool(target.bindingIdentifiers()), sourceHas);
    if (sourceHas)
        VVERIFY(target.bindingIdentifiers().base() == element);
    if (how != u"move"_s) {
        VCOMPARE(bool(source.bindingIdentifiers()), sourceHas);
        source.setBindingIdentifiers(other);
        VCOMPARE(bool(target.bindingIdentifiers()), sourceHas);
        if (sourceHas)
            VVERIFY(target.bindingIdentifiers().base() == element);
        // An empty variant takes the identifiers away again, so setting can also clear.
        source.setBindingIdentifiers(ScriptElementVariant());
        VVERIFY(!source.bindingIdentifiers());
    }
}

void TestZelDomElements::dotExpressionToList_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("names");
    VTest::newRow("dotted") << u"a.b.c"_s << VStringList({u"a"_s, u"b"_s, u"c"_s});
    VTest::newRow("single") << u"a"_s << VStringList({u"a"_s});
    // The rule is all or nothing: as soon as one part is not a plain name, the list is empty.
    // "a[0].b" does not give a and b, and a caller can take a list with names in it as the
    // complete access.
    VTest::newRow("index") << u"a[0].b"_s << VStringList();
    VTest::newRow("call") << u"a.b()"_s << VStringList();
    VTest::newRow("private name") << u"a.#x"_s << VStringList();
    VTest::newRow("this") << u"this.x"_s << VStringList();
}

void TestZelDomElements::dotExpressionToList()
{
    VFETCH(VString, code);
    VFETCH(VStringList, names);
    const auto e = std::make_shared<ScriptExpression>(code, ET::BindingExpression);
    VCOMPARE(VStringList(Dom::dotExpressionToList(e)), names);
    VVERIFY(Dom::dotExpressionToList(nullptr).isEmpty());
}

void TestZelDomElements::mutableSetCode()
{
    ZelObject o = object(u"Item"_s);
    o.addBinding(Binding(u"w"_s, u"1"_s), AddOption::KeepExisting);
    MethodParameter p = parameter(u"a"_s);
    o.addMethod(method(u"f"_s, MethodInfo::Method, {p}, u"return a"_s), AddOption::KeepExisting);
    const Doc d = makeDoc(o);
    MutableDomItem b(d.root().field(u"bindings").key(u"w"_s).index(0));
    const MutableDomItem v = b.setCode(u"2 + 3"_s);
    VCOMPARE(v.item().field(u"code").value().toString(), u"2 + 3"_s);
    // The new expression is parsed with the general name binding and not with w. Only the
    // surroundings differ from those of a binding made by its constructor; the written text is the
    // same.
    VCOMPARE(v.item().field(u"preCode").value().toString(), u"VyrObject{\n  binding: "_s);
    MutableDomItem m(d.root().field(u"methods").key(u"f"_s).index(0));
    const MutableDomItem body = m.setCode(u"return a * 2"_s);
    // The pre-code is that of the method at this moment, when a has no default yet. The default is
    // set afterwards and appears when the method is written, as "a = 7".
    VCOMPARE(body.item().field(u"preCode").value().toString(), u"function f(a) {\n"_s);
    MutableDomItem param(
        d.root().field(u"methods").key(u"f"_s).index(0).field(u"parameters").index(0));
    VCOMPARE(param.setCode(u"7"_s).item().field(u"code").value().toString(), u"7"_s);
    const VString text = writeItem(d.fileItem);
    VCOMPARE(text, u"Item {\n"
                   u"    function f(a = 7) {\n"
                   u"        return a * 2;\n"
                   u"    }\n"
                   u"\n"
                   u"    w: 2 + 3\n"
                   u"}\n"_s);
    bool ok = false;
    VCOMPARE(parsedDeclarations(text, &ok), domDeclarations(d.root()));
    VVERIFY(ok);
    // An object has no code to set. The call warns and returns a mutable item without content.
    VTest::ignoreMessage(VtWarningMsg, VRegularExpression(u"setCode called on"_s));
    VVERIFY(!MutableDomItem(d.root()).setCode(u"x"_s).item());
}

void TestZelDomElements::mutableSetCodeRefusesPartialBodies_data()
{
    VTest::addColumn<VString>("code");
    // Between "function f() {" and the closing brace this text parses without an error, as two
    // complete functions. A check for parse errors alone would accept it, so the body has to be
    // shown to be one whole body.
    VTest::newRow("closes early, another function after it")
        << u"return 1 }\nfunction g() { return 2"_s;
    VTest::newRow("closes early") << u"return 1 }"_s;
    VTest::newRow("does not parse") << u"return (1"_s;
}

// A body that is not whole is refused with a warning; the method keeps its
// body as it was.
void TestZelDomElements::mutableSetCodeRefusesPartialBodies()
{
    VFETCH(VString, code);
    ZelObject o = object(u"Item"_s);
    o.addMethod(method(u"f"_s, MethodInfo::Method, {}, u"return 0"_s), AddOption::KeepExisting);
    const Doc d = makeDoc(o);
    MutableDomItem m(d.root().field(u"methods").key(u"f"_s).index(0));
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"^setCode: the code is not a whole function body"_s));
    // Nothing may be changed before the check is done. The comparison below reads the method from
    // the document again and finds the old body.
    VVERIFY(!m.setCode(code).item());
    VCOMPARE(d.root()
                 .field(u"methods")
                 .key(u"f"_s)
                 .index(0)
                 .field(u"body")
                 .field(u"code")
                 .value()
                 .toString(),
             u"return 0"_s);
}

void TestZelDomElements::components()
{
    ZelComponent c(u"Main"_s);
    VVERIFY(!c.isSingleton());
    VVERIFY(c.isCreatable());
    VVERIFY(c.isComposite());
    // The component's path is the prefix for objects added later, .c here. makeDoc then gives the
    // component its real place, and the id's path follows.
    c.updatePathFromOwner(Path::fromField(u"c"));
    VCOMPARE(c.addObject(ZelObject()).toString(), u".c.objects[0]"_s);
    VCOMPARE(c.addObject(ZelObject()).toString(), u".c.objects[1]"_s);
    c.addId(Id(u"x"_s), AddOption::KeepExisting);
    const Doc doc = makeDoc(c);
    VCOMPARE(doc.component().field(u"ids").key(u"x"_s).index(0).pathFromOwner().toString(),
             u".components[\"\"][0].ids[\"x\"][0]"_s);

    auto scope = std::make_shared<GlobalScope>(u"G"_s);
    const DomItem js = DomItem().copy(scope).copy(&scope->globalComponent());
    VCOMPARE(js.internalKind(), DomType::GlobalComponent);
    JsResource res(u"R"_s);
    // The item refers to the local element by its address, with the scope serving only as the
    // owner above it. The element therefore has to live as long as the item is used.
    const DomItem resItem = DomItem().copy(scope).copy(&res);
    // The list of names is empty, yet name and objects can be read one by one, so the list must
    // not be used to decide what can be asked for.
    VCOMPARE(resItem.fields(), VList<VString>());
    VCOMPARE(resItem.field(u"name").value().toString(), u"R"_s);
    VCOMPARE(resItem.field(u"objects").indexes(), vint64(0));

    ZeltypesComponent t(u"T"_s);
    VCOMPARE(t.accessSemantics(), 2);
    const DomItem tItem = DomItem().copy(scope).copy(&t);
    // The field is listed only when a file name is set. An item made after the change shows it.
    VVERIFY(!tItem.fields().contains(u"fileName"_s));
    t.setFileName(u"t.h"_s);
    VVERIFY(DomItem().copy(scope).copy(&t).fields().contains(u"fileName"_s));
}

void TestZelDomElements::subComponentsNames()
{
    auto file = std::make_shared<ZelFile>(u"/doc/File.zel"_s);
    for (const char16_t *name : {u"File", u"File.A", u"File.B", u"File.A.C", u"File.A.C.D"}) {
        ZelComponent c{VString(name)};
        c.addObject(object(u"Item"_s));
        file->addComponent(c, AddOption::KeepExisting);
    }
    // The first part, File, is dropped from each key, and the component File itself gets the empty
    // one.
    VCOMPARE(file->components().uniqueKeys(),
             VList<VString>({VString(), u"A"_s, u"A.C"_s, u"A.C.D"_s, u"B"_s}));
    const DomItem fileItem = DomItem().copy(file);
    const DomItem comps = fileItem.field(u"components");
    auto names = [&comps](const VString &key) {
        const DomItem c = comps.key(key).index(0);
        return c.as<ZelComponent>()->subComponentsNames(c);
    };
    // Only the next level counts: the main component lists A and B but not A.C, which is below A.
    // The names come back as full keys, so A gives "A.C" and not "C".
    VCOMPARE(names(VString()), VList<VString>({u"A"_s, u"B"_s}));
    VCOMPARE(names(u"A"_s), VList<VString>({u"A.C"_s}));
    VCOMPARE(names(u"A.C"_s), VList<VString>({u"A.C.D"_s}));
    VCOMPARE(names(u"B"_s), VList<VString>());
    VCOMPARE(comps.key(VString()).index(0).field(u"subComponents").indexes(), vint64(2));
}

void TestZelDomElements::objectWriteOutNormalized()
{
    ZelObject root = object(u"Item"_s);
    root.setIdStr(u"root"_s);
    root.addPropertyDef(propertyDef(u"w"_s, u"int"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"w"_s, u"3"_s), AddOption::KeepExisting);
    // A second value for w. The first is written with the definition as "property int w: 3", and
    // this one follows as "w: 4" among the bindings, so that no value is lost.
    root.addBinding(Binding(u"w"_s, u"4"_s), AddOption::KeepExisting);
    PropertyDefinition req = propertyDef(u"r"_s, u"int"_s);
    // A required property keeps its value apart: the definition is written without it and "r: 1"
    // stands among the bindings, although there is just one.
    req.isRequired = true;
    root.addPropertyDef(req, AddOption::KeepExisting);
    root.addBinding(Binding(u"r"_s, u"1"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"height"_s, u"5"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"onClicked"_s, u"console.log(1)"_s), AddOption::KeepExisting);
    root.addMethod(method(u"clicked"_s, MethodInfo::Signal), AddOption::KeepExisting);
    root.addMethod(
        method(u"f"_s, MethodInfo::Method, {parameter(u"a"_s), parameter(u"b"_s)}, u"return a"_s),
        AddOption::KeepExisting);
    ZelObject child = object(u"Rectangle"_s);
    child.addBinding(Binding(u"color"_s, u"\"red\""_s), AddOption::KeepExisting);
    root.addChild(child);
    ZelComponent c(u"Main"_s);
    c.addObject(root);
    ZelComponent inline_(u"Main.Inner"_s);
    inline_.addObject(object(u"Text"_s));
    const Doc d = makeDoc(c);
    // Stored under the key Inner beside the main component. It is written inside the root object,
    // after the children.
    d.file->addComponent(inline_, AddOption::KeepExisting);
    const VString text = writeItem(d.fileItem);
    VCOMPARE(text, u"Item {\n"
                   u"    id: root\n"
                   u"\n"
                   u"    required property int r\n"
                   u"    property int w: 3\n"
                   u"\n"
                   u"    signal clicked\n"
                   u"\n"
                   u"    function f(a, b) {\n"
                   u"        return a;\n"
                   u"    }\n"
                   u"\n"
                   u"    height: 5\n"
                   u"    r: 1\n"
                   u"    w: 4\n"
                   u"\n"
                   u"    onClicked: console.log(1)\n"
                   u"\n"
                   u"    Rectangle {\n"
                   u"        color: \"red\"\n"
                   u"    }\n"
                   u"\n"
                   u"    component Inner: Text {\n"
                   u"    }\n"
                   u"}\n"_s);
    bool ok = false;
    VStringList expected = domDeclarations(d.root());
    // domDeclarations covers the root object only, so the inline component and its object are
    // added by hand. The list is sorted again because the parsed one is compared element by
    // element.
    expected.append(u"component:Inner"_s);
    expected.append(u"object:Text"_s);
    std::sort(expected.begin(), expected.end());
    VCOMPARE(parsedDeclarations(text, &ok), expected);
    VVERIFY(ok);
    // A nested object of the same shape writes neither enumerations nor
    // inline components; an empty object writes its braces on two lines.
    const Doc empty = makeDoc(object(u"Empty"_s));
    VCOMPARE(writeItem(empty.fileItem), u"Empty {\n}\n"_s);
}

void TestZelDomElements::objectWriteOutSpacing_data()
{
    VTest::addColumn<bool>("objectsSpacing");
    VTest::addColumn<bool>("functionsSpacing");
    VTest::addColumn<VString>("expected");
    const VString f = u"    function f() {\n    }\n"_s;
    const VString g = u"    function g() {\n    }\n"_s;
    const VString a = u"    A {\n    }\n"_s;
    const VString b = u"    B {\n    }\n"_s;
    // The functions stand as f, g although g was added first, since methods are kept by name;
    // children keep the order of addition. The empty line between the two groups is there in each
    // row and does not depend on the options.
    VTest::newRow("none") << false << false << u"Item {\n"_s + f + g + u"\n"_s + a + b + u"}\n"_s;
    VTest::newRow("objects") << true << false
                             << u"Item {\n"_s + f + g + u"\n"_s + a + u"\n"_s + b + u"}\n"_s;
    VTest::newRow("functions") << false << true
                               << u"Item {\n"_s + f + u"\n"_s + g + u"\n"_s + a + b + u"}\n"_s;
}

void TestZelDomElements::objectWriteOutSpacing()
{
    VFETCH(bool, objectsSpacing);
    VFETCH(bool, functionsSpacing);
    VFETCH(VString, expected);
    ZelObject root = object(u"Item"_s);
    root.addMethod(method(u"g"_s, MethodInfo::Method), AddOption::KeepExisting);
    root.addMethod(method(u"f"_s, MethodInfo::Method), AddOption::KeepExisting);
    root.addChild(object(u"A"_s));
    root.addChild(object(u"B"_s));
    const Doc d = makeDoc(root);
    LineWriterOptions options;
    options.objectsSpacing = objectsSpacing;
    options.functionsSpacing = functionsSpacing;
    const VString text = writeItem(d.fileItem, options);
    VCOMPARE(text, expected);
    bool ok = false;
    VCOMPARE(parsedDeclarations(text, &ok), domDeclarations(d.root()));
    VVERIFY(ok);
}

void TestZelDomElements::objectWriteOutPreserved()
{
    ZelObject root = object(u"Item"_s);
    root.setIdStr(u"root"_s);
    root.addPropertyDef(propertyDef(u"w"_s, u"int"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"w"_s, u"3"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"height"_s, u"5"_s), AddOption::KeepExisting);
    root.addMethod(method(u"clicked"_s, MethodInfo::Signal), AddOption::KeepExisting);
    ZelObject child = object(u"Rectangle"_s);
    child.addBinding(Binding(u"color"_s, u"\"red\""_s), AddOption::KeepExisting);
    root.addChild(child);
    const Doc d = makeDoc(root);
    LineWriterOptions options;
    // With this setting no grouping by kind is made and no empty lines are put in. A definition is
    // joined with its value only when their locations say so, which is why w and its value are on
    // separate lines here.
    options.attributesSequence = LineWriterOptions::AttributesSequence::Preserve;
    const VString text = writeItem(d.fileItem, options);
    // Without source positions the kinds keep their order: objects,
    // property definitions, bindings, methods.
    VCOMPARE(text, u"Item {\n"
                   u"    id: root\n"
                   u"    Rectangle {\n"
                   u"        color: \"red\"\n"
                   u"    }\n"
                   u"    property int w\n"
                   u"    height: 5\n"
                   u"    w: 3\n"
                   u"    signal clicked\n"
                   u"}\n"_s);
    bool ok = false;
    VCOMPARE(parsedDeclarations(text, &ok), domDeclarations(d.root()));
    VVERIFY(ok);
    const Doc empty = makeDoc(object(u"Empty"_s));
    VCOMPARE(writeItem(empty.fileItem, options), u"Empty {}\n"_s);
}

void TestZelDomElements::objectWriteOutPreservedFromLocations()
{
    const VString code = u"Item {\n"
                         u"    height: 5\n"
                         u"    property int w: 3\n"
                         u"\n"
                         u"\n"
                         u"\n"
                         u"    signal s\n"
                         u"    onS: x()\n"
                         u"}\n"_s;
    // The same content as the text above, built by hand. The two are tied together only by the
    // locations recorded below.
    ZelObject root = object(u"Item"_s);
    root.addBinding(Binding(u"height"_s, u"5"_s), AddOption::KeepExisting);
    root.addPropertyDef(propertyDef(u"w"_s, u"int"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"w"_s, u"3"_s), AddOption::KeepExisting);
    root.addMethod(method(u"s"_s, MethodInfo::Signal), AddOption::KeepExisting);
    root.addBinding(Binding(u"onS"_s, u"x()"_s), AddOption::KeepExisting);
    const Doc d = makeDoc(root, code);
    // The locations the builder would record.
    const FileLocations::Tree tree = d.file->fileLocationsTree();
    // Finds the first place where the start text occurs and the first end text from there on, and
    // records the stretch between them, both included. For height that is offset 11 with length 9.
    // Line and column are 1 for each, so the order can only come from the offsets.
    auto locate = [&](const Path &p, VStringView startText, VStringView endText) {
        const vsizetype start = code.indexOf(startText);
        const vsizetype end = code.indexOf(endText, start) + endText.size();
        FileLocations::addRegion(FileLocations::ensure(tree, rootPath.withPath(p)), MainRegion,
                                 SourceLocation(vuint32(start), vuint32(end - start), 1, 1));
    };
    locate(Path(), u"Item", u"}\n");
    locate(Path::fromField(u"bindings").withKey(u"height"_s).withIndex(0), u"height", u"5");
    locate(Path::fromField(u"propertyDefs").withKey(u"w"_s).withIndex(0), u"property", u": 3");
    // The value lies at offset 41, inside the definition's stretch from 25 to 42. That is what
    // makes the writer put both on one line.
    locate(Path::fromField(u"bindings").withKey(u"w"_s).withIndex(0), u"3", u"3");
    locate(Path::fromField(u"methods").withKey(u"s"_s).withIndex(0), u"signal", u"s\n");
    locate(Path::fromField(u"bindings").withKey(u"onS"_s).withIndex(0), u"onS", u")");
    LineWriterOptions options;
    options.attributesSequence = LineWriterOptions::AttributesSequence::Preserve;
    const VString text = writeItem(d.fileItem, options);
    // Source order, the definition with its binding, at most one empty line.
    VCOMPARE(text, u"Item {\n"
                   u"    height: 5\n"
                   u"    property int w: 3\n"
                   u"\n"
                   u"    signal s\n"
                   u"    onS: x()\n"
                   u"}\n"_s);
    bool ok = false;
    VCOMPARE(parsedDeclarations(text, &ok), domDeclarations(d.root()));
    VVERIFY(ok);
}

void TestZelDomElements::zelFileParsing()
{
    const ZelFile good(u"/doc/Good.zel"_s, u"import Vyr.Items\nItem { width: 3 }\n"_s);
    VVERIFY(good.isValid());
    VVERIFY(good.ast());
    VVERIFY(good.localErrors().isEmpty());
    // Parsing has happened in the constructor, but no components have been built. The file that
    // failed to parse counts as populated at once, since nothing is left to be built from it.
    VVERIFY(!good.isPopulated());
    VCOMPARE(good.canonicalPath().toString(),
             u"$top.zelFileWithPath[\"/doc/Good.zel\"].currentItem"_s);

    auto bad = std::make_shared<ZelFile>(u"/doc/Bad.zel"_s, u"Item { width: }\n"_s);
    VVERIFY(!bad->isValid());
    const VList<ErrorMessage> errors = bad->localErrors().values();
    VVERIFY(!errors.isEmpty());
    for (const ErrorMessage &e : errors) {
        // Errors must name the file and its canonical path by themselves, because they can be
        // shown later without the file at hand.
        VCOMPARE(e.file, u"/doc/Bad.zel"_s);
        VCOMPARE(e.path, bad->canonicalPath());
        VVERIFY(e.errorGroups == ZelFile::myParsingErrors());
    }
    // A file that did not parse is still a complete item.
    const DomItem item = DomItem().copy(bad);
    VCOMPARE(item.field(u"isValid").value().toBool(), false);
    VCOMPARE(item.field(u"components").internalKind(), DomType::Map);
    VVERIFY(bad->isPopulated());
    // Recovery mends a member access cut at the end of a line.
    const ZelFile recovered(u"/doc/R.zel"_s, u"Item {\n    width: parent.\n    height: 3\n}\n"_s,
                            VDateTime::fromMSecsSinceEpoch(0, Vyr::UTC), 0,
                            ZelFile::WithParserRecovery);
    VVERIFY(recovered.ast());
    VVERIFY(!recovered.isValid());
}

void TestZelDomElements::zelFileComponentsAndImports()
{
    auto file = std::make_shared<ZelFile>(u"/doc/dir/File.zel"_s);
    const std::pair<const char16_t *, const char16_t *> keys[] = {
        {u"File", u""}, {u"File.Inner", u"Inner"}, {u"File.A.B", u"A.B"}, {u"", u""}};
    for (const auto &[name, key] : keys) {
        const Path p = file->addComponent(ZelComponent(VString(name)), AddOption::KeepExisting);
        // The second component of the returned path is the key in the components map. A name with
        // dots keeps everything after its first part, so File.A.B is found under A.B.
        VCOMPARE(p[1].headName(), VString(key));
    }
    // File and the unnamed component both went to the empty key and were kept side by side.
    VCOMPARE(file->components().count(VString()), vsizetype(2));
    VCOMPARE(file->addImport(Import::fromUriString(u"Vyr.Items 2.1"_s)).toString(),
             u".imports[0]"_s);
    VCOMPARE(file->addImport(Import::fromUriString(u"Vyr.Items"_s, Version(), u"I.J"_s)).toString(),
             u".imports[1]"_s);
    VCOMPARE(file->addImport(Import::fromFileString(u"sub"_s)).toString(), u".imports[2]"_s);
    file->addImport(Import::fromFileString(u"http://example.org/x"_s));
    const ImportScope &scope = file->importScope();
    VCOMPARE(scope.importSources(),
             VList<Path>({Paths::moduleScopePath(u"Vyr.Items"_s, Version(2, 1)),
                          Path::fromRoot(PathRoot::Top)
                              .withField(u"zeldirWithPath")
                              .withKey(u"/doc/dir/File.zel/sub"_s)
                              .withField(u"currentItem")}));
    VCOMPARE(scope.qualifiedImports()[u"I"_s].qualifiedImports()[u"J"_s].importSources(),
             VList<Path>({Paths::moduleScopePath(u"Vyr.Items"_s, Version(-2, -2))}));
    const DomItem item = DomItem().copy(file);
    VCOMPARE(item.field(u"components").keys(), VSet<VString>({VString(), u"Inner"_s, u"A.B"_s}));
    VList<VString> visited;
    item.iterateDirectSubpaths([&visited](const PathEls::PathComponent &c, DomItemMaker) {
        visited.append(c.name());
        return true;
    });
    // No code was given: no "code" sub-item.
    VCOMPARE(visited, VList<VString>({u"errors"_s, u"canonicalFilePath"_s, u"isValid"_s,
                                      u"components"_s, u"pragmas"_s, u"imports"_s, u"importScope"_s,
                                      u"fileLocationsTree"_s, u"comments"_s, u"astComments"_s}));
}

void TestZelDomElements::zelFileWriteOut_data()
{
    VTest::addColumn<bool>("sortImports");
    VTest::addColumn<VString>("expected");
    // In the order they were added, B first. Sorted, the directory comes before the modules, then
    // A with its version, A with its qualifier and B.
    VTest::newRow("as added")
        << false << u"import B\nimport A 1.0\nimport \"dir\"\nimport A as Q\n\nItem {\n}\n"_s;
    VTest::newRow("sorted")
        << true << u"import \"dir\"\nimport A 1.0\nimport A as Q\nimport B\n\nItem {\n}\n"_s;
}

void TestZelDomElements::zelFileWriteOut()
{
    VFETCH(bool, sortImports);
    VFETCH(VString, expected);
    Doc d = makeDoc(object(u"Item"_s));
    d.file->addImport(Import::fromUriString(u"B"_s));
    d.file->addImport(Import::fromUriString(u"A 1.0"_s));
    d.file->addImport(Import::fromFileString(u"dir"_s));
    d.file->addImport(Import::fromUriString(u"A as Q"_s));
    Import implicitImport = Import::fromUriString(u"Z"_s);
    // An import marked implicit belongs to the file but is not written: five are added and four
    // appear in the text.
    implicitImport.implicit = true;
    d.file->addImport(implicitImport);
    LineWriterOptions options;
    options.sortImports = sortImports;
    const VString text = writeItem(d.fileItem, options);
    VCOMPARE(text, expected);
    bool ok = false;
    VCOMPARE(parsedDeclarations(text, &ok),
             VStringList({u"import"_s, u"import"_s, u"import"_s, u"import"_s, u"object:Item"_s}));
    VVERIFY(ok);
    // A document without pragmas or imports starts with its main component.
    const Doc plain = makeDoc(object(u"Item"_s));
    VCOMPARE(writeItem(plain.fileItem), u"Item {\n}\n"_s);
}

void TestZelDomElements::zelFileErrorsWithoutEnvironment()
{
    auto file = std::make_shared<ZelFile>(u"/doc/Lone.zel"_s, u"Item {}\n"_s);
    VVERIFY(file->localErrors().isEmpty());
    const DomItem item = DomItem().copy(file);
    // Catches messages that would go to the default handler, so the test can show that the error
    // stayed with the file and was not reported there as well.
    ZelDomTest::DefaultHandlerCapture defaultHandler;
    item.addError(ZelFile::myParsingErrors().error(u"kept"_s));
    // Nothing holds the document: the message stays with it.
    VCOMPARE(file->localErrors().size(), vsizetype(1));
    VCOMPARE(file->localErrors().first().message, u"kept"_s);
    VCOMPARE(defaultHandler.summary().join(u"|"), VString());
    // Held by an environment: it goes to the environment's record.
    const Doc d = makeDoc(object(u"Item"_s));
    d.fileItem.addError(ZelFile::myParsingErrors().error(u"held"_s));
    for (const ErrorMessage &m : d.file->localErrors().values())
        VVERIFY(m.message != VStringView(u"held"));
    int found = 0;
    // The walk is over the environment's own record only, hence false at the end. The file's local
    // errors were checked just before and do not have the message.
    d.fileItem.containingObject().iterateErrors(
        [&found](const DomItem &, const ErrorMessage &m) {
            found += m.message == VStringView(u"held");
            return true;
        },
        false);
    VCOMPARE(found, 1);
}

void TestZelDomElements::zelFileCopies()
{
    auto file = std::make_shared<ZelFile>(u"/doc/C.zel"_s, u"Item {}\n"_s);
    const DomItem item = DomItem().copy(file);
    auto unpopulated = std::static_pointer_cast<ZelFile>(file->doCopy(item));
    // A copy made before any component exists is as unpopulated as its source, but it keeps the
    // result of the parse and shares the engine that owns the tree.
    VVERIFY(!unpopulated->isPopulated());
    VVERIFY(unpopulated->isValid());
    VCOMPARE(unpopulated->engine(), file->engine());
    file->addComponent(ZelComponent(u"C"_s), AddOption::KeepExisting);
    auto populated = std::static_pointer_cast<ZelFile>(file->doCopy(item));
    VCOMPARE(populated->fileLocationsTree(), file->fileLocationsTree());
    VCOMPARE(populated->astComments(), file->astComments());
    // The copy has a components map of its own: adding to it leaves one entry in the file and
    // makes two in the copy. The tree of locations and the comments, in contrast, are the same
    // objects in both.
    populated->addComponent(ZelComponent(u"C.D"_s), AddOption::KeepExisting);
    VCOMPARE(file->components().size(), vsizetype(1));
    VCOMPARE(populated->components().size(), vsizetype(2));
}

void TestZelDomElements::subOwners()
{
    ZelObject root = object(u"Item"_s);
    root.addBinding(Binding(u"a"_s, u"1"_s), AddOption::KeepExisting);
    root.addBinding(Binding(u"o"_s, object(u"X"_s)), AddOption::KeepExisting);
    ZelObject child = object(u"C"_s);
    child.addBinding(Binding(u"b"_s, u"2"_s), AddOption::KeepExisting);
    root.addChild(child);
    const Doc d = makeDoc(root);
    VStringList codes;
    // Expressions own themselves, so the file reaches them as sub-owners. The object bound to o
    // has no script inside and adds nothing; the codes come as "1" from the root and then "2" from
    // its child.
    VVERIFY(d.fileItem.iterateSubOwners([&codes](const DomItem &o) {
        if (const ScriptExpression *e = o.as<ScriptExpression>())
            codes.append(e->code().toString());
        return true;
    }));
    VCOMPARE(codes, VStringList({u"1"_s, u"2"_s}));
    int calls = 0;
    // Returning false must stop the whole walk and be passed on as its result. The second
    // expression is then not visited, so the count is 1.
    VVERIFY(!d.fileItem.iterateSubOwners([&calls](const DomItem &o) {
        calls += o.internalKind() == DomType::ScriptExpression;
        return o.internalKind() != DomType::ScriptExpression;
    }));
    VCOMPARE(calls, 1);
}

// An expression that holds another owner below itself, as a binding value:
// the error walk must reach the inner owner exactly once.
class ExpressionWithInnerOwner : public ScriptExpression
{
public:
    // The inner expression is shared with the caller, who keeps a pointer to look at its errors
    // after the document has been walked and cleared.
    ExpressionWithInnerOwner(const VString &code, std::shared_ptr<ScriptExpression> inner)
        : ScriptExpression(code, ET::BindingExpression), m_inner(std::move(inner))
    {}
    bool iterateSubOwners(const DomItem &self,
                          FunctionRef<bool(const DomItem &owner)> visitor) const override
    {
        // Offers the one inner owner under the field inner and passes on the visitor's answer, so
        // a visitor that returns false stops the walk here too.
        return visitor(self.subOwnerItem(PathEls::Field(u"inner"), m_inner));
    }

private:
    std::shared_ptr<ScriptExpression> m_inner;
};

void TestZelDomElements::nestedOwnerErrorsOnce_data()
{
    VTest::addColumn<VStringList>("outerMessages");
    VTest::addColumn<VStringList>("innerMessages");
    VTest::addColumn<VStringList>("expected");
    VTest::newRow("inner only") << VStringList() << VStringList({u"in"_s})
                                << VStringList({u"in"_s});
    VTest::newRow("outer only") << VStringList({u"out"_s}) << VStringList()
                                << VStringList({u"out"_s});
    // An owner's own messages come before those of the owners below it.
    VTest::newRow("both, outer first")
        << VStringList({u"out"_s}) << VStringList({u"in"_s}) << VStringList({u"out"_s, u"in"_s});
}

void TestZelDomElements::nestedOwnerErrorsOnce()
{
    VFETCH(VStringList, outerMessages);
    VFETCH(VStringList, innerMessages);
    VFETCH(VStringList, expected);
    auto inner = std::make_shared<ScriptExpression>(u"2"_s, ET::BindingExpression);
    // Stored on the expression itself, before it is part of a document, so the messages are not
    // sent to an environment.
    for (const VString &m : innerMessages)
        inner->addErrorLocal(ZelFile::myParsingErrors().error(m));
    auto outer = std::make_shared<ExpressionWithInnerOwner>(u"1"_s, inner);
    for (const VString &m : outerMessages)
        outer->addErrorLocal(ZelFile::myParsingErrors().error(m));
    ZelObject root = object(u"Item"_s);
    // Given as a pointer to the base class so that the binding takes it as a script value. The
    // object behind it is still the derived one, and its own iterateSubOwners is called.
    root.addBinding(Binding(u"a"_s, std::shared_ptr<ScriptExpression>(outer)),
                    AddOption::KeepExisting);
    const Doc d = makeDoc(root);
    VStringList seen;
    // With true the walk goes on from the file into the owners below it. An inner message seen
    // twice, once through the outer expression and once directly, would make the list longer than
    // expected.
    VVERIFY(d.fileItem.iterateErrors(
        [&seen](const DomItem &source, const ErrorMessage &m) {
            // Only the expressions' messages are this test's concern.
            if (source.internalKind() == DomType::ScriptExpression)
                seen.append(m.message);
            return true;
        },
        true));
    VCOMPARE(seen, expected);
    // Clearing walks the same owners: nothing is left below the document.
    d.fileItem.clearErrors(ZelFile::myParsingErrors(), true);
    // Read through the test's own pointer: the document holds this very expression, and clearing
    // must have reached down to it.
    VVERIFY(inner->localErrors().isEmpty());
    VVERIFY(outer->localErrors().isEmpty());
}

// The sub-owners of an object are its bindings' expressions as the
// "bindings" map lists them (names ascending, the values of one name in the
// order they were added), then those of its children in order; each comes as
// the item the map's entry gives for its value.
void TestZelDomElements::subOwnersInMapOrder()
{
    const auto expression = [](const VString &code) {
        return std::make_shared<ScriptExpression>(code, ET::BindingExpression);
    };
    ZelObject child = object(u"Text"_s);
    child.addBinding(Binding(u"z"_s, expression(u"z1"_s)), AddOption::KeepExisting);
    ZelObject root = object(u"Item"_s);
    // Added as b1, c, a1, b2, and expected as a1, b1, b2 and then z1 of the child. c holds an
    // object without scripts and does not appear.
    root.addBinding(Binding(u"b"_s, expression(u"b1"_s)), AddOption::KeepExisting);
    root.addBinding(Binding(u"c"_s, object(u"Rectangle"_s)), AddOption::KeepExisting);
    root.addBinding(Binding(u"a"_s, expression(u"a1"_s)), AddOption::KeepExisting);
    root.addBinding(Binding(u"b"_s, expression(u"b2"_s)), AddOption::KeepExisting);
    root.addChild(child);
    const Doc d = makeDoc(root);

    VStringList codes;
    VList<Path> paths;
    const DomItem rootItem = d.root();
    VVERIFY(rootItem.as<ZelObject>());
    // Called on the object itself with its item, so only what this object passes on is seen,
    // without the file above it.
    VVERIFY(rootItem.as<ZelObject>()->iterateSubOwners(rootItem, [&](const DomItem &owner) {
        const ScriptExpression *e = owner.as<ScriptExpression>();
        codes.append(e ? e->code().toString() : u"?"_s);
        paths.append(owner.canonicalPath());
        return true;
    }));
    VCOMPARE(codes, VStringList({u"a1"_s, u"b1"_s, u"b2"_s, u"z1"_s}));
    const DomItem bindings = d.root().field(u"bindings");
    const DomItem childBindings = d.root().field(u"children").index(0).field(u"bindings");
    const VList<Path> expected = {
        bindings.key(u"a"_s).index(0).field(u"value").canonicalPath(),
        bindings.key(u"b"_s).index(0).field(u"value").canonicalPath(),
        bindings.key(u"b"_s).index(1).field(u"value").canonicalPath(),
        childBindings.key(u"z"_s).index(0).field(u"value").canonicalPath(),
    };
    VCOMPARE(paths, expected);
    // The paths above were compared with ones made by the same items. This one is spelled out from
    // the top, so an error common to both ways would still be found.
    VCOMPARE(
        paths.at(2),
        canonicalRootPath.withField(u"bindings").withKey(u"b"_s).withIndex(1).withField(u"value"));
}

void TestZelDomElements::integerWrapper()
{
    const Doc d = makeDoc(object(u"Item"_s));
    // Makes an item for a plain number that is stored nowhere in the document. It gets the place
    // named by the given component below the root, .objects[0][3], whether or not something is
    // there.
    const DomItem i = wrapInt(d.root(), PathEls::Index(3), 42);
    VCOMPARE(i.internalKind(), DomType::ConstantData);
    VCOMPARE(i.value().toInteger(), vint64(42));
    VCOMPARE(i.pathFromOwner(), rootPath.withIndex(3));
}

void TestZelDomElements::annotationsWrittenOnce()
{
    // An enumeration's annotations belong to the enumeration's own writer:
    // the item write-out must not add them a second time.
    EnumDecl e(u"E"_s, {EnumItem(u"A"_s)});
    e.addAnnotation(object(u"Anno"_s));
    ZelComponent c(u"Main"_s);
    c.addEnumeration(e, AddOption::KeepExisting);
    c.addObject(object(u"Item"_s));
    const Doc d = makeDoc(c);
    const DomItem enumItem = d.component().field(u"enumerations").key(u"E"_s).index(0);
    // The item says no although the enumeration has one, which the annotations field shows. The
    // general write-out asks this question, and a yes would make it write them next to the
    // enumeration's own writer.
    VVERIFY(!enumItem.hasAnnotations());
    VCOMPARE(enumItem.field(u"annotations").indexes(), vint64(1));
    VCOMPARE(writeItem(enumItem), u"enum E {\n    A\n}\n"_s);
    // An object's annotations come before it, in order; an annotation that
    // has annotations itself is left out.
    ZelObject annotated = object(u"Item"_s);
    annotated.addAnnotation(object(u"First"_s));
    ZelObject annotatedAnnotation = object(u"Skipped"_s);
    annotatedAnnotation.addAnnotation(object(u"Inner"_s));
    annotated.addAnnotation(annotatedAnnotation);
    annotated.addAnnotation(object(u"Last"_s));
    const Doc d2 = makeDoc(annotated);
    VCOMPARE(writeItem(d2.fileItem), u"First {\n}\nLast {\n}\nItem {\n}\n"_s);
}

// The location node the out writer finds for an object through an object
// being written around it is the one treeOf finds, whether that object
// encloses it (a child, a binding's value, an object in a list, one of an
// inline component) or not.
void TestZelDomElements::objectLocationsThroughEnclosingObjects()
{
    const VString code = u"Item {\n"
                         "    Rectangle { id: r; Text { font.bold: true } }\n"
                         "    property Item p: Item { x: 1 }\n"
                         "    states: [ State { name: \"a\" }, State {} ]\n"
                         "    component C: Item { Rectangle {} }\n"
                         "}\n"_s;
    const Doc doc = parsedDoc(code);
    const DomItem &fileItem = doc.fileItem;
    // Each object once (the walk also reaches an object through its id).
    VList<DomItem> objects;
    VStringList seen;
    // Collects from the whole document, starting at the file. The same object can be met under two
    // paths, so the canonical path decides whether it was seen before.
    fileItem.visitTree(Path(), [&](const Path &, const DomItem &item, bool) {
        const VString path = item.canonicalPath().toString();
        if (item.internalKind() == DomType::ZelObject && !seen.contains(path)) {
            seen.append(path);
            objects.append(item);
        }
        return true;
    });
    // The root, Rectangle, Text, the value of p, two States, the object of component C and the
    // Rectangle in it: eight.
    VCOMPARE(objects.size(), vsizetype(8));
    LineWriter lw([](VStringView) {}, VString(), LineWriterOptions());
    OutWriter ow(lw);
    // First with no object entered, when there is nothing around the object that could shorten the
    // search.
    for (const DomItem &object : objects) {
        VVERIFY(FileLocations::treeOf(object));
        VCOMPARE(ow.objectLocation(object), FileLocations::treeOf(object));
    }
    for (const DomItem &outer : objects) {
        // Each object takes its turn as the one being written while all eight are asked for: 64
        // pairs, with itself, objects inside it and unrelated ones. Each enterObject needs its
        // leaveObject, or the next round would start inside the last object.
        ow.enterObject(outer, FileLocations::treeOf(outer));
        for (const DomItem &object : objects)
            VCOMPARE(ow.objectLocation(object), FileLocations::treeOf(object));
        ow.leaveObject();
    }
}

void TestZelDomElements::objectLocationsOfManyChildren_data()
{
    VTest::addColumn<int>("count");
    // The children asked for: 0 in order, 1 backwards, 2 each twice, 3 by
    // a stride of 11 (every one, out of order).
    VTest::addColumn<int>("order");
    // Above 8 children the map is searched; from 64 on it is kept in chunks.
    for (const int count : {5, 12, 70, 300}) {
        for (int order = 0; order < 4; ++order) {
            // Sixteen rows, four sizes with four orders each. The joined name is a temporary
            // string that lives until the end of this statement, so the pointer from c_str() is
            // good for the call only.
            VTest::newRow(
                (std::to_string(count) + " children, order " + std::to_string(order)).c_str())
                << count << order;
        }
    }
}

// The location nodes of the children of a large object, asked for in any
// order while the object is entered, are the ones treeOf finds.
void TestZelDomElements::objectLocationsOfManyChildren()
{
    VFETCH(int, count);
    VFETCH(int, order);
    VString code = u"Item {\n"_s;
    for (int i = 0; i < count; ++i)
        code += u"    Rectangle { x: "_s + VString::number(i) + u" }\n"_s;
    code += u"}\n"_s;
    const Doc doc = parsedDoc(code);
    const DomItem root =
        doc.fileItem.field(u"components").key(VString()).index(0).field(u"objects").index(0);
    const DomItem children = root.field(u"children");
    VCOMPARE(children.indexes(), vint64(count));
    std::vector<vint64> asked;
    for (vint64 i = 0; i < count; ++i) {
        switch (order) {
        case 0:
            asked.push_back(i);
            break;
        case 1:
            asked.push_back(count - 1 - i);
            break;
        case 2:
            asked.push_back(i);
            asked.push_back(i);
            break;
        default:
            // 11 shares no factor with 5, 12, 70 or 300, so each index comes up exactly once. For
            // 70 children the order begins 0, 11, 22 and wraps round after 66 to 7; for 12 it
            // begins 0, 11, 10.
            asked.push_back((i * 11) % count);
            break;
        }
    }
    LineWriter lw([](VStringView) {}, VString(), LineWriterOptions());
    OutWriter ow(lw);
    ow.enterObject(root, FileLocations::treeOf(root));
    for (const vint64 i : asked) {
        const DomItem child = children.index(i);
        const FileLocations::Tree expected = FileLocations::treeOf(child);
        // Checked first because two missing nodes would compare as equal and the test would pass
        // without a location.
        VVERIFY(expected);
        VCOMPARE(ow.objectLocation(child), expected);
    }
    ow.leaveObject();
}

void TestZelDomElements::attributesInSourceOrder_data()
{
    VTest::addColumn<VString>("code");
    // The attributes of the root object's first child, else of the root.
    VTest::addColumn<bool>("nested");
    VTest::addColumn<VStringList>("expected");
    VTest::newRow("kinds interleaved")
        << u"Item {\n"
           "    width: 1\n"
           "    property int b: 2\n"
           "    function f() {}\n"
           "    Rectangle {}\n"
           "    signal s()\n"
           "    a: 3\n"
           "    Text {}\n"
           "}\n"_s
        << false << VStringList{u"Binding width"_s, u"PropertyDefinition b"_s, u"Binding b"_s,
                                u"MethodInfo f"_s,  u"ZelObject Rectangle"_s,  u"MethodInfo s"_s,
                                u"Binding a"_s,     u"ZelObject Text"_s};
    // The two bindings share the name x, and the map would give them as one group. What is
    // expected is their order in the source, with " on" marking the one made by the Behavior line.
    VTest::newRow("a name bound twice, oldest first")
        << u"Item {\n    z: 0\n    Behavior on x {}\n    x: 1\n}\n"_s << false
        << VStringList{u"Binding z"_s, u"Binding x on"_s, u"Binding x"_s};
    VTest::newRow("root with its component's enumerations")
        << u"Item {\n    y: 1\n    enum E { A }\n    enum D { B }\n}\n"_s << false
        << VStringList{u"Binding y"_s, u"EnumDecl E"_s, u"EnumDecl D"_s};
    VTest::newRow("a nested object, no enumerations of the component")
        << u"Item {\n    enum E { A }\n    Rectangle {\n        c: 1\n        Text {}\n"
           "        b: 2\n    }\n}\n"_s
        << true << VStringList{u"Binding c"_s, u"ZelObject Text"_s, u"Binding b"_s};
    VTest::newRow("empty object") << u"Item {\n}\n"_s << false << VStringList();
    // More names than a location node keeps in one array, in the reverse of
    // their map order.
    VString many = u"Item {\n"_s;
    VStringList manyExpected;
    for (int i = 99; i >= 0; --i) {
        // Filled up to two digits so that the order by name is the order by number: p05 stands
        // before p10. The source runs from p99 down to p00 and is therefore the exact reverse of
        // the map.
        const VString name = u"p"_s + VString::number(i).rightJustified(2, u'0');
        many += u"    "_s + name + u": "_s + VString::number(i) + u"\n"_s;
        manyExpected.append(u"Binding "_s + name);
    }
    many += u"}\n"_s;
    VTest::newRow("a hundred bindings") << many << false << manyExpected;
    // More attributes than an object's list keeps in place, fewer than are
    // sorted by merging: definitions with their values (a definition and its
    // binding start together, the definition first), in the reverse of their
    // map order.
    VString twenty = u"Item {\n"_s;
    VStringList twentyExpected;
    for (int i = 9; i >= 0; --i) {
        const VString name = u"q"_s + VString::number(i);
        twenty += u"    property int "_s + name + u": "_s + VString::number(i) + u"\n"_s;
        // The binding's location is taken to start with its definition, so sorting by start alone
        // leaves the pair undecided. The definition has to come first in each of the ten pairs,
        // twenty attributes in all.
        twentyExpected << u"PropertyDefinition "_s + name << u"Binding "_s + name;
    }
    twenty += u"}\n"_s;
    VTest::newRow("ten definitions with their values") << twenty << false << twentyExpected;
}

// The attributes the preserving write-out follows are in the order they
// start in the source, each with the start of its own location.
void TestZelDomElements::attributesInSourceOrder()
{
    VFETCH(VString, code);
    VFETCH(bool, nested);
    VFETCH(VStringList, expected);
    const Doc doc = parsedDoc(code);
    const DomItem &fileItem = doc.fileItem;
    const DomItem root = fileItem.path(rootPath);
    VVERIFY(root.internalKind() == DomType::ZelObject);
    const bool isRoot = !nested;
    const DomItem object = isRoot ? root : root.field(u"children").index(0);
    const ZelObject *element = object.as<ZelObject>();
    VVERIFY(element);
    // The root object lists its component's enumerations too.
    const DomItem component = isRoot ? object.containingObject() : DomItem();
    LineWriter lw([](VStringView) {}, VString(), LineWriterOptions());
    OutWriter ow(lw);
    // Once without and once with a writer. The writer may offer a shorter way to the locations,
    // but both lists must be the same in order and in places.
    const VList<std::pair<SourceLocation, DomItem>> lists[2] = {
        element->orderOfAttributes(object, component),
        element->orderOfAttributes(object, component, &ow)};
    for (const auto &attributes : lists) {
        VStringList described;
        for (const auto &[location, item] : attributes) {
            VString d = domTypeToString(item.internalKind()) + u" "_s + item.name();
            if (const Binding *b = item.as<Binding>();
                b && b->bindingType() == BindingType::OnBinding)
                d += u" on"_s;
            described.append(d);
            const FileLocations::Tree node = FileLocations::treeOf(item);
            VVERIFY(node);
            // The place reported with an attribute is compared with the one in the location tree,
            // so a list in the right order with places of other attributes would still fail.
            VCOMPARE(location.offset, node->info().fullRegion.offset);
            VCOMPARE(location.length, node->info().fullRegion.length);
        }
        VCOMPARE(described, expected);
    }
}

void TestZelDomElements::attributeCommentsKept_data()
{
    VTest::addColumn<VString>("code");
    VTest::newRow("before and after a binding")
        << u"Item {\n    // before\n    width: 1 // after\n}\n"_s;
    VTest::newRow("after a definition with its value, before the next binding")
        << u"Item {\n    property int c: 3 // three\n    // next\n    height: 2\n}\n"_s;
    VTest::newRow("before a definition without a value, after one with a list type")
        << u"Item {\n    // kids\n    property list<Item> kids // none\n    property int n\n}\n"_s;
    VTest::newRow("an empty line kept before a comment")
        << u"Item {\n    x: 1\n\n    // apart\n    y: 2\n}\n"_s;
    VTest::newRow("bindings of an object in a list")
        << u"Item {\n    states: [\n        State {\n            // a\n            name: \"a\" // "
           u"b\n"
           "        }\n    ]\n}\n"_s;
}

// A document laid out as the preserving write-out lays it out comes back as
// it is, with the comments of its attributes where they were.
void TestZelDomElements::attributeCommentsKept()
{
    VFETCH(VString, code);
    const Doc doc = parsedDoc(code);
    const DomItem &fileItem = doc.fileItem;
    LineWriterOptions options;
    options.attributesSequence = LineWriterOptions::AttributesSequence::Preserve;
    // Input and expected output are the same text. A comment that was lost, moved to another line
    // or written twice shows as a difference.
    VCOMPARE(writeItem(fileItem, options), code);
}

void TestZelDomElements::writtenWithoutItems_data()
{
    VTest::addColumn<VString>("code");
    // Elements whose write-out adds only their comments to what they write
    // themselves, beside ones that need their items (a parameter's default
    // value, a value with comments, a string over two lines).
    VTest::newRow("parameters, comments after their commas")
        << u"Item {\n    function f(a, /* b */ b, /* c */ c) {\n    }\n}\n"_s;
    VTest::newRow("a default value before a parameter without one")
        << u"Item {\n    function f(a = 1 /*d*/, b) {\n    }\n}\n"_s;
    VTest::newRow("a signal with typed parameters")
        << u"Item {\n    signal moved(x: int, y: int)\n    signal s\n}\n"_s;
    VTest::newRow("enumerations, with and without values, one after a comment")
        << u"Item {\n    enum A {\n        Off,\n        On = 2,\n        Auto\n    }\n"
           "    // the second\n    enum B {\n        One\n    }\n}\n"_s;
    VTest::newRow("ids of the root, a child and an inline component")
        << u"Item {\n    id: root\n    Item {\n        id: inner\n    }\n"
           "    component C: Item {\n        id: cRoot\n    }\n}\n"_s;
    // The second component's ids are read from its own map, also after
    // objects of the first, and the first's again after it.
    VTest::newRow("ids of one name in two components, one id with comments")
        << u"Item {\n    id: x\n    Item {\n        id: y\n        Item {\n"
           "            id: z\n        }\n    }\n"
           "    component C: Item {\n        id /* c */ : x\n        Item {\n"
           "            id: y // in C\n        }\n    }\n"
           "    component D: Item {\n        id: z\n    }\n}\n"_s;
    VTest::newRow("an id between comments, then a comment after its object")
        << u"Item {\n    Item {\n        id /* a */ : /* b */ b\n        x: 1\n    } // end\n}\n"_s;
    VTest::newRow("a comment before an id's colon only, then one after its object")
        << u"Item {\n    Item {\n        id /* a */ : b\n        x: 1\n    } // end\n}\n"_s;
    VTest::newRow("values that are one name or literal")
        << u"Item {\n    a: b\n    c: 1.5\n    d: true\n    e: false\n    f: \"s\"\n"
           "    g: 'q'\n}\n"_s;
    VTest::newRow("one name or literal with comments")
        << u"Item {\n    a: b /* c */\n    d: 1 // e\n    // f\n    g: true\n}\n"_s;
    // The line break is inside the quotes, so the second line belongs to the value and must be
    // written without indentation; adding any would change the string.
    VTest::newRow("a string over two lines") << u"Item {\n    t: \"a\nb\"\n    u: 2\n}\n"_s;
}

// A document laid out as the preserving write-out lays it out comes back as
// it is, through the elements that are written without their items and the
// ones that are not.
void TestZelDomElements::writtenWithoutItems()
{
    VFETCH(VString, code);
    const Doc doc = parsedDoc(code);
    LineWriterOptions options;
    options.attributesSequence = LineWriterOptions::AttributesSequence::Preserve;
    VCOMPARE(writeItem(doc.fileItem, options), code);
}

// An object built without a text has no locations: its attributes all start
// at the same unknown place, ordered by their kinds (objects, definitions,
// bindings, methods, the order of the kind values) and, within a kind, as
// their maps and lists keep them (names ascending, a name's values oldest
// first); more of them than the list keeps in place.
void TestZelDomElements::attributesWithoutLocations()
{
    ZelObject root = object(u"Item"_s);
    VStringList expected{u"ZelObject Rectangle"_s, u"ZelObject Text"_s};
    for (int i = 0; i < 3; ++i)
        root.addPropertyDef(propertyDef(u"d"_s + VString::number(i), u"int"_s),
                            AddOption::KeepExisting);
    expected << u"PropertyDefinition d0"_s << u"PropertyDefinition d1"_s
             << u"PropertyDefinition d2"_s;
    // Added out of order; "b5" twice.
    for (int i = 9; i >= 0; --i)
        root.addBinding(Binding(u"b"_s + VString::number(i), VString::number(i)),
                        AddOption::KeepExisting);
    root.addBinding(Binding(u"b5"_s, u"50"_s), AddOption::KeepExisting);
    for (int i = 0; i < 10; ++i) {
        expected << u"Binding b"_s + VString::number(i);
        if (i == 5)
            expected << u"Binding b5"_s;
    }
    root.addMethod(method(u"m"_s, MethodInfo::Method), AddOption::KeepExisting);
    root.addChild(object(u"Rectangle"_s));
    root.addChild(object(u"Text"_s));
    expected << u"MethodInfo m"_s;
    const Doc doc = makeDoc(root);
    const DomItem item = doc.root();
    const ZelObject *element = item.as<ZelObject>();
    VVERIFY(element);
    VStringList described;
    VList<vsizetype> bValues;
    // No component is passed, so no enumerations are listed. The result is 2 objects, 3
    // definitions, 11 bindings and 1 method, 17 attributes with equal places, and a sort that does
    // not keep equal elements in order would mix them.
    for (const auto &[location, attribute] : element->orderOfAttributes(item, DomItem())) {
        described.append(domTypeToString(attribute.internalKind()) + u" "_s + attribute.name());
        // Two entries read "Binding b5" and cannot be told apart by name. Their indexes show that
        // the older one comes first.
        if (attribute.name() == u"b5"_s)
            bValues.append(attribute.pathFromOwner().last().headIndex(-1));
    }
    VCOMPARE(described, expected);
    // The outer brackets keep the comma between the braces from being read as a separator of the
    // macro's arguments.
    VCOMPARE(bValues, (VList<vsizetype>{0, 1}));
}

void TestZelDomElements::bindingObjectHeldAside()
{
    // A script value does not carry the room of an object.
    VVERIFY(sizeof(BindingValue) < sizeof(ZelObject));

    ZelObject o;
    o.setName(u"Rectangle"_s);
    Binding b(u"delegate"_s, std::make_unique<BindingValue>(o));
    VCOMPARE(b.valueKind(), BindingValueKind::Object);
    VCOMPARE(b.objectValue()->name(), u"Rectangle"_s);

    // A copy has an object of its own.
    Binding copy(b);
    VVERIFY(copy.objectValue() != b.objectValue());
    VCOMPARE(copy.objectValue()->name(), u"Rectangle"_s);
    copy.objectValue()->setName(u"Text"_s);
    VCOMPARE(b.objectValue()->name(), u"Rectangle"_s);

    // Assigned over an object value, the object keeps its address.
    ZelObject *held = b.objectValue();
    b = copy;
    VCOMPARE(b.objectValue(), held);
    VCOMPARE(held->name(), u"Text"_s);

    // Another kind of value replaces the object's kind; an object assigned
    // over a binding that had none is made.
    Binding script(u"width"_s, std::make_shared<ScriptExpression>(u"1"_s, ET::BindingExpression),
                   BindingType::Normal);
    b = script;
    // The kind decides what can be seen: the object is still kept inside the binding, but
    // objectValue() gives null while the value is a script.
    VCOMPARE(b.valueKind(), BindingValueKind::ScriptExpression);
    VVERIFY(!b.objectValue());
    VVERIFY(b.scriptExpressionValue());
    script = copy;
    VCOMPARE(script.valueKind(), BindingValueKind::Object);
    VCOMPARE(script.objectValue()->name(), u"Text"_s);

    // An object that a script value replaced stays held: an object
    // assigned over the binding later keeps its address.
    b = copy;
    VCOMPARE(b.objectValue(), held);
}

void TestZelDomElements::rareFieldsOnCopies_data()
{
    VTest::addColumn<VString>("element"); // "binding" or "object"
    VTest::addColumn<int>("field");       // index in the element's table of fields
    VTest::addColumn<VString>("how");     // "copy", "assign" or "move"
    VTest::addColumn<bool>("sourceHas");
    VTest::addColumn<bool>("targetHad");
    struct Case
    {
        const char16_t *how;
        bool sourceHas;
        bool targetHad;
    };
    // Eight ways of handing over for each of the seven fields in the two tables, 56 rows. The copy
    // rows need no target with the field, since the constructor starts from nothing.
    const Case cases[] = {{u"copy", true, false},   {u"copy", false, false},
                          {u"assign", true, false}, {u"assign", false, true},
                          {u"assign", true, true},  {u"assign", false, false},
                          {u"move", true, false},   {u"move", false, true}};
    auto rows = [&](const VString &element, int field, const char16_t *fieldName) {
        for (const Case &c : cases) {
            const VString row = element + u" "_s + VString(fieldName) + u", "_s + VString(c.how) +
                                (c.sourceHas ? u", with"_s : u", without"_s) +
                                (c.targetHad ? u" over one with"_s : u" over one without"_s);
            // The byte array from toUtf8() is a temporary that lasts for this statement, which is
            // as long as its pointer is used.
            VTest::newRow(row.toUtf8().constData())
                << element << field << VString(c.how) << c.sourceHas << c.targetHad;
        }
    };
    for (int i = 0; i < int(std::size(bindingRareFields)); ++i)
        rows(u"binding"_s, i, bindingRareFields[i].name);
    for (int i = 0; i < int(std::size(objectRareFields)); ++i)
        rows(u"object"_s, i, objectRareFields[i].name);
}

void TestZelDomElements::rareFieldsOnCopies()
{
    VFETCH(VString, element);
    VFETCH(int, field);
    VFETCH(VString, how);
    VFETCH(bool, sourceHas);
    VFETCH(bool, targetHad);
    // The row's index is valid only for the table of its own element, so the element has to be
    // looked at first. The bindings start with script values, which the array field then replaces.
    if (element == u"binding"_s) {
        checkRareFieldOnCopy(bindingRareFields[field], Binding(u"x"_s, u"a"_s),
                             Binding(u"y"_s, u"b"_s), how, sourceHas, targetHad);
    } else {
        checkRareFieldOnCopy(objectRareFields[field], object(u"A"_s), object(u"B"_s), how,
                             sourceHas, targetHad);
    }
}

void TestZelDomElements::bindingValueReplaced_data()
{
    // A binding's value of one kind replaced by a value of another kind
    // (or the same), through setValue ("set") or by assigning a binding
    // holding it ("assign"); "none" is no value at all.
    VTest::addColumn<VString>("from");
    VTest::addColumn<VString>("to");
    VTest::addColumn<VString>("how");
    // Five kinds against five, each by two ways: 50 rows, with a kind replaced by itself included.
    const char16_t *kinds[] = {u"object", u"script", u"array", u"empty", u"none"};
    for (const char16_t *from : kinds) {
        for (const char16_t *to : kinds) {
            for (const char16_t *how : {u"set", u"assign"}) {
                const VString row =
                    VString(from) + u" to "_s + VString(to) + u", "_s + VString(how);
                VTest::newRow(row.toUtf8().constData())
                    << VString(from) << VString(to) << VString(how);
            }
        }
    }
}

void TestZelDomElements::bindingValueReplaced()
{
    VFETCH(VString, from);
    VFETCH(VString, to);
    VFETCH(VString, how);
    // The value of a kind, its objects named after `tag`.
    auto value = [](const VString &kind, const VString &tag) -> std::unique_ptr<BindingValue> {
        if (kind == u"object"_s)
            return std::make_unique<BindingValue>(object(tag));
        if (kind == u"script"_s)
            return std::make_unique<BindingValue>(
                std::make_shared<ScriptExpression>(tag, ET::BindingExpression));
        if (kind == u"array"_s)
            return std::make_unique<BindingValue>(
                VList<ZelObject>{object(tag), object(tag + u"2"_s)});
        if (kind == u"empty"_s)
            return std::make_unique<BindingValue>();
        return nullptr;
    };
    Binding b(u"v"_s, value(from, u"Old"_s));
    if (how == u"set"_s) {
        b.setValue(value(to, u"New"_s));
    } else {
        // Const, so the assignment below copies from it. With "set" the ownership of the value
        // goes to the binding instead.
        const Binding other(u"v"_s, value(to, u"New"_s));
        b = other;
    }
    const BindingValueKind kind = to == u"object"_s   ? BindingValueKind::Object
                                  : to == u"script"_s ? BindingValueKind::ScriptExpression
                                  : to == u"array"_s  ? BindingValueKind::Array
                                                      : BindingValueKind::Empty;
    VCOMPARE(b.valueKind(), kind);
    // Exactly the accessor of the new kind may give something. One that still answers for the old
    // kind would mean that the old value was left visible.
    VCOMPARE(bool(b.objectValue()), kind == BindingValueKind::Object);
    VCOMPARE(bool(b.scriptExpressionValue()), kind == BindingValueKind::ScriptExpression);
    VCOMPARE(bool(b.arrayValue()), kind == BindingValueKind::Array);
    const Path p = Path::fromField(u"bindings").withKey(u"v"_s).withIndex(0);
    // An object value takes the binding's path with the field value, and an object in a list its
    // index after that. Paths of the replaced value must not be left behind in the new one.
    b.updatePathFromOwner(p);
    if (const ZelObject *o = b.objectValue()) {
        VCOMPARE(o->name(), u"New"_s);
        VCOMPARE(o->pathFromOwner(), p.withField(u"value"));
    }
    if (const std::shared_ptr<ScriptExpression> e = b.scriptExpressionValue())
        VCOMPARE(e->code().toString(), u"New"_s);
    if (const VList<ZelObject> *a = b.arrayValue()) {
        VCOMPARE(a->size(), 2);
        VCOMPARE(a->at(0).name(), u"New"_s);
        VCOMPARE(a->at(1).name(), u"New2"_s);
        VCOMPARE(a->at(1).pathFromOwner(), p.withField(u"value").withIndex(1));
    }
    // A copy shows the same value, with objects of its own.
    const Binding copy(b);
    VCOMPARE(copy.valueKind(), kind);
    if (kind == BindingValueKind::Object)
        VVERIFY(copy.objectValue() != b.objectValue());
    if (kind == BindingValueKind::Array)
        VCOMPARE(copy.arrayValue()->at(1).name(), u"New2"_s);
}

void TestZelDomElements::elementFootprint()
{
    // A binding holds a script value in place, and what fewer bindings or
    // objects have aside: a map entry of a binding is the tree node, the
    // name and these 32 bytes; an object in a children list is 96. The
    // attributes keep their small fields together (no padding between them).
    VVERIFY(sizeof(Binding) <= 32);
    // These are upper bounds, so a smaller layout passes. A field added to one of the types can
    // break them, and then belongs with those held aside if it is rarely set.
    VVERIFY(sizeof(ZelObject) <= 96);
    VVERIFY(sizeof(MethodInfo) <= 120);
    VVERIFY(sizeof(PropertyDefinition) <= 128);
    VVERIFY(sizeof(MethodParameter) <= 72);
}

void TestZelDomElements::attributeScopeHeldAside_data()
{
    // A method's scope handle (the same member serves property
    // definitions) copied, assigned or moved from a method that has a scope,
    // none, or an empty handle set over one it had, over a method that had a
    // scope or none.
    VTest::addColumn<VString>("source"); // "scope", "none", "cleared"
    VTest::addColumn<VString>("how");    // "copy", "assign", "move"
    VTest::addColumn<bool>("targetHad");
    // Three sources, three ways and two targets: 18 rows. A cleared source differs from one
    // without a scope because storage may already exist for its handle, but both must read as
    // empty.
    for (const char16_t *source : {u"scope", u"none", u"cleared"}) {
        for (const char16_t *how : {u"copy", u"assign", u"move"}) {
            for (const bool targetHad : {false, true}) {
                const VString row = VString(source) + u", "_s + VString(how) +
                                    (targetHad ? u" over one with"_s : u" over one without"_s);
                VTest::newRow(row.toUtf8().constData())
                    << VString(source) << VString(how) << targetHad;
            }
        }
    }
}

void TestZelDomElements::attributeScopeHeldAside()
{
    VFETCH(VString, source);
    VFETCH(VString, how);
    VFETCH(bool, targetHad);
    const std::shared_ptr<VZelJSScope> mine = VZelJSScope::create();
    const std::shared_ptr<VZelJSScope> other = VZelJSScope::create();
    MethodInfo from;
    from.name = u"f"_s;
    if (source != u"none"_s)
        from.semanticScope = SemanticScope(mine);
    // Sets an empty handle over the one just given. The expected pointer below is therefore null
    // for this row as it is for "none".
    if (source == u"cleared"_s)
        from.semanticScope = SemanticScope();
    const VZelJSScope *expected = source == u"scope"_s ? mine.get() : nullptr;
    VCOMPARE(from.semanticScope.get(), expected);
    MethodInfo to;
    if (targetHad)
        to.semanticScope = SemanticScope(other);
    handOver(to, from, how);
    VCOMPARE(to.name, u"f"_s);
    // Read as the handle, through each of its forms.
    const SemanticScope &read = to.semanticScope;
    VCOMPARE(read.get(), expected);
    VCOMPARE(to.semanticScope.toStrongRef().get(), expected);
    VCOMPARE(bool(to.semanticScope), expected != nullptr);
    // The address of the member is that of the handle it reads as.
    VVERIFY(&to.semanticScope == &read);
    if (how == u"move"_s)
        return;
    VCOMPARE(from.semanticScope.get(), expected);
    // Each holds a handle of its own.
    from.semanticScope = SemanticScope(other);
    // Changing one side after a copy must not show on the other. If the two methods shared the
    // storage of the handle, this would read the other scope.
    VCOMPARE(to.semanticScope.get(), expected);
    to.semanticScope = SemanticScope(mine);
    VCOMPARE(from.semanticScope.get(), other.get());
}

void TestZelDomElements::propertyDefinitionsHeldAside()
{
    // Held aside, the definitions still get their paths, are found by the
    // item's field, and keep the pointer handed out when they were added.
    ZelObject o(Path::fromField(u"o"));
    // Asked through both overloads before anything was added: an object without definitions has to
    // answer with an empty map in either case.
    VVERIFY(o.propertyDefs().isEmpty());
    VVERIFY(std::as_const(o).propertyDefs().isEmpty());
    PropertyDefinition def;
    def.name = u"count"_s;
    def.typeName = u"int"_s;
    PropertyDefinition *stored = nullptr;
    const Path p = o.addPropertyDef(def, AddOption::KeepExisting, &stored);
    VCOMPARE(p.toString(), u".o.propertyDefs[\"count\"][0]"_s);
    VVERIFY(stored && stored == valueFromMultimap(o.propertyDefs(), u"count"_s, 0));
    stored->addAnnotation(p, object(u"Note"_s));
    o.updatePathFromOwner(Path::fromField(u"n"));
    // The new paths are written into the existing entries. Taking the entries out and inserting
    // them again would leave the pointer handed out earlier dangling.
    VVERIFY(stored == valueFromMultimap(o.propertyDefs(), u"count"_s, 0));
    VCOMPARE(stored->annotations.at(0).pathFromOwner().toString(),
             u".n.propertyDefs[\"count\"][0].annotations[0]"_s);
    // Replacing the map, and emptying it.
    VMultiMap<VString, PropertyDefinition> two;
    // The same definition, whose name is count, is stored under a and b. The keys given are kept
    // as they are and not taken from the names.
    two.insert(u"a"_s, def);
    two.insert(u"b"_s, def);
    o.setPropertyDefs(two);
    VCOMPARE(o.propertyDefs().uniqueKeys(), (VList<VString>{u"a"_s, u"b"_s}));
    o.setPropertyDefs({});
    VVERIFY(o.propertyDefs().isEmpty());
    ZelObject fresh;
    fresh.setPropertyDefs(two);
    VCOMPARE(std::as_const(fresh).propertyDefs().size(), vsizetype(2));
    ZelObject plain;
    // Setting an empty map on an object that had no definitions must work as well, and a
    // definition can still be added afterwards, as the end of the test does.
    plain.setPropertyDefs({});
    VVERIFY(plain.propertyDefs().isEmpty());
    // The default property comes from the definitions too.
    PropertyDefinition member = def;
    member.name = u"content"_s;
    member.isDefaultMember = true;
    plain.addPropertyDef(member, AddOption::KeepExisting);
    VCOMPARE(plain.localDefaultPropertyName(), u"content"_s);
}

void TestZelDomElements::heldAsideFootprint()
{
    // With the property definitions among an object's rare fields and an
    // attribute's scope handle held aside in one pointer, an object in a
    // children list takes 88 bytes and a method 96 (a map entry of a method
    // is then the tree node, the name and these 96 bytes).
    VVERIFY(sizeof(HeldSemanticScope) == sizeof(void *));
    VVERIFY(sizeof(ZelObject) <= 88);
    VVERIFY(sizeof(MethodInfo) <= 96);
    VVERIFY(sizeof(PropertyDefinition) <= 104);
}

void TestZelDomElements::bindingTypeBesideValue_data()
{
    // The binding type and the value's kind are kept together: setting one
    // leaves the other, in either order, through copies and moves.
    VTest::addColumn<VString>("kind"); // of the value set; "none" for no value
    VTest::addColumn<bool>("onBinding");
    VTest::addColumn<bool>("typeFirst");
    // Five values, two types and two orders make 20 rows. The value none matters too: setting a
    // null value must reset the kind without touching the type.
    for (const char16_t *kind : {u"object", u"script", u"array", u"empty", u"none"}) {
        for (const bool on : {false, true}) {
            for (const bool typeFirst : {false, true}) {
                const VString row = VString(kind) + (on ? u", on binding"_s : u", normal"_s) +
                                    (typeFirst ? u", type first"_s : u", value first"_s);
                VTest::newRow(row.toUtf8().constData()) << VString(kind) << on << typeFirst;
            }
        }
    }
}

void TestZelDomElements::bindingTypeBesideValue()
{
    VFETCH(VString, kind);
    VFETCH(bool, onBinding);
    VFETCH(bool, typeFirst);
    const BindingType type = onBinding ? BindingType::OnBinding : BindingType::Normal;
    std::unique_ptr<BindingValue> value;
    BindingValueKind expected = BindingValueKind::Empty;
    if (kind == u"object"_s) {
        value = std::make_unique<BindingValue>(object(u"A"_s));
        expected = BindingValueKind::Object;
    } else if (kind == u"script"_s) {
        value = std::make_unique<BindingValue>(
            std::make_shared<ScriptExpression>(u"1"_s, ET::BindingExpression));
        expected = BindingValueKind::ScriptExpression;
    } else if (kind == u"array"_s) {
        value = std::make_unique<BindingValue>(VList<ZelObject>{object(u"A"_s)});
        expected = BindingValueKind::Array;
    } else if (kind == u"empty"_s) {
        value = std::make_unique<BindingValue>();
    }
    // Start from the other type and another kind of value.
    Binding b(u"b"_s, std::make_shared<ScriptExpression>(u"0"_s, ET::BindingExpression),
              onBinding ? BindingType::Normal : BindingType::OnBinding);
    if (typeFirst) {
        b.setBindingType(type);
        b.setValue(std::move(value));
    } else {
        b.setValue(std::move(value));
        b.setBindingType(type);
    }
    // Run again after each step below, so the step at which the type or the kind was lost can be
    // told from the failing call.
    auto check = [&](const Binding &x) {
        VCOMPARE(x.bindingType(), type);
        VCOMPARE(x.valueKind(), expected);
        VCOMPARE(bool(x.objectValue()), expected == BindingValueKind::Object);
        VCOMPARE(bool(x.arrayValue()), expected == BindingValueKind::Array);
        VCOMPARE(bool(x.scriptExpressionValue()), expected == BindingValueKind::ScriptExpression);
    };
    check(b);
    // Comments and annotations made afterwards keep both.
    b.comments().addPreComment(Comment(u"// c"_s, SourceLocation()), MainRegion);
    b.setAnnotations({object(u"N"_s)});
    check(b);
    const Binding copy(b);
    check(copy);
    Binding assigned(u"x"_s);
    assigned = copy;
    check(assigned);
    // Takes over from assigned, which is not read again. The annotation made before the copies has
    // come along through copying, assigning and moving.
    const Binding moved(std::move(assigned));
    check(moved);
    VCOMPARE(moved.annotations().size(), 1);
}

VTEST_MAIN(TestZelDomElements)
