// The document builder: documents built from source snippets, with the
// elements they hold, the file-location regions of their tokens, the
// messages of the id rules, and the filling of a document in an environment
// with or without its comments.

#include "zeldom/vzeldomastcreator.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfilelocations.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomkeyedmaps.h"
#include "zeldom/vzeldommutableitem.h"
#include "zeldom/vzeldomtop.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include "zeldomdocmessages.h"

#include <memory>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A document built in an environment of its own that loads nothing.
struct Doc
{
    // The environment is held here for as long as the file and the item, so a test can keep
    // references into the built document while its Doc is in scope.
    std::shared_ptr<DomEnvironment> env;
    // The built file. The component, root and node helpers read from it, and the references they
    // return point into it.
    std::shared_ptr<ZelFile> file;
    // The same file seen as an item inside the environment, which lets a test resolve a path
    // string such as .components[""][0].objects[0] to an element.
    DomItem item;

    // Looks up entry i among the components stored under key. The empty key is the document's main
    // component and a name such as "Button" is an inline one. The result is dereferenced at once,
    // so the component must exist; as_const selects the const accessor of the shared file.
    const ZelComponent &component(const VString &key = VString(), vint64 i = 0) const
    {
        return *valueFromMultimap(std::as_const(*file).components(), key, i);
    }
    // The first object of the main component, which is the outermost object of the source. The
    // source must have produced one, so the sources with syntax errors are not read through this
    // helper.
    const ZelObject &root() const { return component().objects().first(); }
    // Finds the location node for a path written as text, counted from the file. A path without a
    // node gives a null tree, so tests that are not sure of the node verify the result before
    // reading its regions.
    FileLocations::Tree node(const VString &path) const
    {
        return FileLocations::find(file->fileLocationsTree(), Path::fromString(path));
    }
    // The texts of the messages recorded in the document's record and in
    // the document.
    VStringList messages() const { return ZelDomTest::documentMessages(env, file); }
};

// Runs the whole builder over one snippet. The default path matters to the expectations: the
// canonical paths in the id tests contain /work/doc/Main.zel, the folder import is /work/doc and
// the root component is named Main. The default option leaves comments out, and comments() is the
// test that asks for Plain.
Doc build(const VString &code, const VString &path = u"/work/doc/Main.zel"_s,
          DomCreationOption option = DomCreationOption::PlainNoComments)
{
    Doc d;
    // Neither option may be dropped lightly: the load path list is empty and NoDependencies keeps
    // imports such as Vyr.Controls from being followed, so the snippets can name modules that
    // exist nowhere.
    d.env = std::make_shared<DomEnvironment>(
        VList<VString>(),
        DomEnvironment::Option::SingleThreaded | DomEnvironment::Option::NoDependencies, option);
    // The file parses its code on construction and still has no elements at this point; it has to
    // be in the environment before it is filled, since the canonical paths of its objects lead
    // through the environment.
    d.file = std::make_shared<ZelFile>(path, code);
    d.env->addZelFile(d.file, AddOption::Overwrite);
    // The item pairs the environment with this very file, so populating through it fills d.file
    // itself and the tests can read the result from the shared pointer.
    d.item = DomItem(d.env).copy(d.file);
    d.env->populateFromZelFile(MutableDomItem(d.item));
    return d;
}

// The expected offsets are counted by hand from this text, so a changed space or line break moves
// them. The lines start at offsets 0, 7, 21 and 38, and the text is 39 units long.
const char16_t *const objectsDoc = u"Item {\n"
                                   u"    width: 20\n"
                                   u"    Rectangle {}\n"
                                   u"}";

// All on one line, so a column is always the offset plus one: "on" is at offset 33 and column 34.
// It holds an id, an object binding with "on" and an array binding.
const char16_t *const bindingsDoc = u"Item { id: root; NumberAnimation on x {}"
                                    u" states: [ State {}, State {} ] }";

// The lines start at offsets 0, 7, 53, 83, 115 and 160. The signal mixes both parameter styles, x:
// int and int y, so that one method covers the suffix and the prefix form.
const char16_t *const membersDoc = u"Item {\n"
                                   u"    default required property list<Item> kids\n"
                                   u"    property int count: 1 + 2\n"
                                   u"    signal moved(x: int, int y)\n"
                                   u"    function f(a, ...rest): int { return a }\n"
                                   u"}";

// The second line starts at offset 7. B alone has a written value, which gives the tests a member
// with value regions between two members without them.
const char16_t *const enumDoc = u"Item {\n"
                                u"    enum E { A, B = 5, C }\n"
                                u"}";

// The lines start at offsets 0, 51, 78 and 94. One import has a version and a qualifier, the other
// names a folder in quotes.
const char16_t *const headerDoc = u"pragma ListPropertyAssignBehavior: Append, Replace\n"
                                  u"import Vyr.Controls 2 as C\n"
                                  u"import \"folder\"\n"
                                  u"Item {}";

} // namespace

// Each test builds its own document through build() and then compares what the builder stored:
// elements, paths, location regions or messages. No state passes from one test to the next. Where
// a test has a partner ending in _data, the partner declares columns and rows, and the test
// fetches the columns by the same names and types.
class TestZelDomAstCreator : public VObject
{
    V_OBJECT(TestZelDomAstCreator, VObject)

private:
    void regions_data();
    void regions();
    void objectsAndBindings();
    void prototypePathsOfManyTypes();
    void idsOfNestedObjects();
    void ids_data();
    void ids();
    void propertiesSignalsMethods();
    void enumerations();
    void longEnumeration();
    void inlineComponents();
    void annotations();
    void importsAndPragmas();
    void rootComponent_data();
    void rootComponent();
    void syntaxErrors();
    void deepNesting();
    void comments();
    void populateNonDocument();
    void sharedNames_data();
    void sharedNames();
    void bindingsShareTheirMapPath_data();
    void bindingsShareTheirMapPath();
    void childrenAndMethodsShareTheirPath_data();
    void childrenAndMethodsShareTheirPath();
    void idsShareTheirObjectsPath_data();
    void idsShareTheirObjectsPath();
    void workingCopiesGoBackToTheirEntries_data();
    void workingCopiesGoBackToTheirEntries();
    void deeplyNestedObjects_data();
    void deeplyNestedObjects();
    void childrenListsMadeToSize_data();
    void childrenListsMadeToSize();

    // The table lists the slots in the order of their declarations, the _data functions included,
    // and has to be kept in step with them when a test is added or renamed.
    V_META_BEGIN
    V_SLOT(regions_data)
    V_SLOT(regions)
    V_SLOT(objectsAndBindings)
    V_SLOT(prototypePathsOfManyTypes)
    V_SLOT(idsOfNestedObjects)
    V_SLOT(ids_data)
    V_SLOT(ids)
    V_SLOT(propertiesSignalsMethods)
    V_SLOT(enumerations)
    V_SLOT(longEnumeration)
    V_SLOT(inlineComponents)
    V_SLOT(annotations)
    V_SLOT(importsAndPragmas)
    V_SLOT(rootComponent_data)
    V_SLOT(rootComponent)
    V_SLOT(syntaxErrors)
    V_SLOT(deepNesting)
    V_SLOT(comments)
    V_SLOT(populateNonDocument)
    V_SLOT(sharedNames_data)
    V_SLOT(sharedNames)
    V_SLOT(bindingsShareTheirMapPath_data)
    V_SLOT(bindingsShareTheirMapPath)
    V_SLOT(childrenAndMethodsShareTheirPath_data)
    V_SLOT(childrenAndMethodsShareTheirPath)
    V_SLOT(idsShareTheirObjectsPath_data)
    V_SLOT(idsShareTheirObjectsPath)
    V_SLOT(workingCopiesGoBackToTheirEntries_data)
    V_SLOT(workingCopiesGoBackToTheirEntries)
    V_SLOT(deeplyNestedObjects_data)
    V_SLOT(deeplyNestedObjects)
    V_SLOT(childrenListsMadeToSize_data)
    V_SLOT(childrenListsMadeToSize)
    V_META_END
};

void TestZelDomAstCreator::regions_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("node"); // path of the node from the document
    // The region travels as an int, which is why the rows cast it and regions() casts it back to
    // FileLocationRegion.
    VTest::addColumn<int>("region");
    VTest::addColumn<SourceLocation>("expected"); // offset, length, line, column

    const VString objects = VString(objectsDoc);
    // The paths below are put together from these two prefixes: the main component under the empty
    // key, and its outermost object.
    const VString root = u".components[\"\"][0]"_s;
    const VString obj = root + u".objects[0]"_s;
    // The component and its object cover the same text, from the first letter to the closing
    // brace: 39 units from offset 0. They are still separate nodes, so both are checked.
    VTest::newRow("component") << objects << root << int(MainRegion) << SourceLocation(0, 39, 1, 1);
    VTest::newRow("object name") << objects << obj << int(IdentifierRegion)
                                 << SourceLocation(0, 4, 1, 1);
    VTest::newRow("object") << objects << obj << int(MainRegion) << SourceLocation(0, 39, 1, 1);
    VTest::newRow("binding name") << objects << obj + u".bindings[\"width\"][0]"_s
                                  << int(IdentifierRegion) << SourceLocation(11, 5, 2, 5);
    VTest::newRow("binding colon") << objects << obj + u".bindings[\"width\"][0]"_s
                                   << int(ColonTokenRegion) << SourceLocation(16, 1, 2, 10);
    // A script binding runs from its name to the end of its value: "width: 20" starts at 11 and
    // ends before 20, which gives the length 9.
    VTest::newRow("binding") << objects << obj + u".bindings[\"width\"][0]"_s << int(MainRegion)
                             << SourceLocation(11, 9, 2, 5);
    VTest::newRow("child name") << objects << obj + u".children[0]"_s << int(IdentifierRegion)
                                << SourceLocation(25, 9, 3, 5);
    VTest::newRow("child") << objects << obj + u".children[0]"_s << int(MainRegion)
                           << SourceLocation(25, 12, 3, 5);

    const VString bindings = VString(bindingsDoc);
    // The tokens of the id are recorded on the object that carries it, in regions of their own, as
    // well as on the id element checked further down.
    VTest::newRow("id token") << bindings << obj << int(IdTokenRegion)
                              << SourceLocation(7, 2, 1, 8);
    VTest::newRow("id colon") << bindings << obj << int(IdColonTokenRegion)
                              << SourceLocation(9, 1, 1, 10);
    // The name alone, without the semicolon after it.
    VTest::newRow("id name") << bindings << obj << int(IdNameRegion)
                             << SourceLocation(11, 4, 1, 12);
    // Unlike the name region, the main region of the id element includes the semicolon: "id:
    // root;" from 7 up to 16 has 9 units.
    VTest::newRow("id") << bindings << root + u".ids[\"root\"][0]"_s << int(MainRegion)
                        << SourceLocation(7, 9, 1, 8);
    VTest::newRow("id's colon") << bindings << root + u".ids[\"root\"][0]"_s
                                << int(ColonTokenRegion) << SourceLocation(9, 1, 1, 10);
    // The type comes first in this form, so the binding starts at "NumberAnimation" (17), while
    // the token "on" is at 33 and the property name x at 36.
    VTest::newRow("on token") << bindings << obj + u".bindings[\"x\"][0]"_s << int(OnTokenRegion)
                              << SourceLocation(33, 2, 1, 34);
    VTest::newRow("on target") << bindings << obj + u".bindings[\"x\"][0]"_s
                               << int(IdentifierRegion) << SourceLocation(36, 1, 1, 37);
    // The binding covers "NumberAnimation on x {}", from 17 up to 40, which is 23 units.
    VTest::newRow("on binding") << bindings << obj + u".bindings[\"x\"][0]"_s << int(MainRegion)
                                << SourceLocation(17, 23, 1, 18);
    // The value's main region is the braces alone, at 38 with length 2, because the type name
    // stands before "on x" and not next to them.
    VTest::newRow("on binding value") << bindings << obj + u".bindings[\"x\"][0].value"_s
                                      << int(MainRegion) << SourceLocation(38, 2, 1, 39);
    VTest::newRow("array colon") << bindings << obj + u".bindings[\"states\"][0]"_s
                                 << int(ColonTokenRegion) << SourceLocation(47, 1, 1, 48);
    // The array binding starts at its name, 41, and ends after the closing bracket at 70, so its
    // length is 71 - 41 = 30. The brackets themselves are regions of the value's node, not of the
    // binding's.
    VTest::newRow("array") << bindings << obj + u".bindings[\"states\"][0]"_s << int(MainRegion)
                           << SourceLocation(41, 30, 1, 42);
    VTest::newRow("left bracket") << bindings << obj + u".bindings[\"states\"][0].value"_s
                                  << int(LeftBracketRegion) << SourceLocation(49, 1, 1, 50);
    VTest::newRow("right bracket") << bindings << obj + u".bindings[\"states\"][0].value"_s
                                   << int(RightBracketRegion) << SourceLocation(70, 1, 1, 71);
    // The index counts entries from 0, so value[1] is the second "State {}", which starts at 61
    // after the comma at 59 and a space.
    VTest::newRow("array entry") << bindings << obj + u".bindings[\"states\"][0].value[1]"_s
                                 << int(MainRegion) << SourceLocation(61, 8, 1, 62);

    const VString members = VString(membersDoc);
    const VString kids = obj + u".propertyDefs[\"kids\"][0]"_s;
    VTest::newRow("default") << members << kids << int(DefaultKeywordRegion)
                             << SourceLocation(11, 7, 2, 5);
    VTest::newRow("required") << members << kids << int(RequiredKeywordRegion)
                              << SourceLocation(19, 8, 2, 13);
    VTest::newRow("property") << members << kids << int(PropertyKeywordRegion)
                              << SourceLocation(28, 8, 2, 22);
    // In list<Item> the modifier and the type are separate regions: "list" at 37 with 4 units,
    // then "Item" at 42, past the angle bracket at 41 that neither region covers.
    VTest::newRow("type modifier")
        << members << kids << int(TypeModifierRegion) << SourceLocation(37, 4, 2, 31);
    VTest::newRow("type") << members << kids << int(TypeIdentifierRegion)
                          << SourceLocation(42, 4, 2, 36);
    VTest::newRow("property name")
        << members << kids << int(IdentifierRegion) << SourceLocation(48, 4, 2, 42);
    // The colon widens the binding's node to the left of the value.
    VTest::newRow("initial value") << members << obj + u".bindings[\"count\"][0]"_s
                                   << int(MainRegion) << SourceLocation(75, 7, 3, 23);
    // The value's own node starts at its first digit: "1 + 2" is at 77 with 5 units, two units
    // after the colon at 75. Both nodes end before 82.
    VTest::newRow("initial value's value") << members << obj + u".bindings[\"count\"][0].value"_s
                                           << int(MainRegion) << SourceLocation(77, 5, 3, 25);
    VTest::newRow("initial value colon") << members << obj + u".bindings[\"count\"][0]"_s
                                         << int(ColonTokenRegion) << SourceLocation(75, 1, 3, 23);
    const VString moved = obj + u".methods[\"moved\"][0]"_s;
    VTest::newRow("signal keyword")
        << members << moved << int(SignalKeywordRegion) << SourceLocation(87, 6, 4, 5);
    VTest::newRow("signal name") << members << moved << int(IdentifierRegion)
                                 << SourceLocation(94, 5, 4, 12);
    VTest::newRow("signal (") << members << moved << int(LeftParenthesisRegion)
                              << SourceLocation(99, 1, 4, 17);
    VTest::newRow("signal )") << members << moved << int(RightParenthesisRegion)
                              << SourceLocation(113, 1, 4, 31);
    // The parameter covers name, colon and type, "x: int" from 100 up to 106. The comma at 106
    // belongs to neither parameter.
    VTest::newRow("suffix parameter") << members << moved + u".parameters[0]"_s << int(MainRegion)
                                      << SourceLocation(100, 6, 4, 18);
    VTest::newRow("suffix parameter colon")
        << members << moved + u".parameters[0]"_s << int(ColonTokenRegion)
        << SourceLocation(101, 1, 4, 19);
    VTest::newRow("suffix parameter type")
        << members << moved + u".parameters[0]"_s << int(TypeIdentifierRegion)
        << SourceLocation(103, 3, 4, 21);
    // With the type in front the parameter starts at the type: "int y" at 108 with 5 units, and
    // its name region is the y at 112.
    VTest::newRow("prefix parameter") << members << moved + u".parameters[1]"_s << int(MainRegion)
                                      << SourceLocation(108, 5, 4, 26);
    VTest::newRow("prefix parameter name")
        << members << moved + u".parameters[1]"_s << int(IdentifierRegion)
        << SourceLocation(112, 1, 4, 30);
    const VString f = obj + u".methods[\"f\"][0]"_s;
    VTest::newRow("function keyword")
        << members << f << int(FunctionKeywordRegion) << SourceLocation(119, 8, 5, 5);
    VTest::newRow("function name")
        << members << f << int(IdentifierRegion) << SourceLocation(128, 1, 5, 14);
    VTest::newRow("function )") << members << f << int(RightParenthesisRegion)
                                << SourceLocation(140, 1, 5, 26);
    VTest::newRow("return type") << members << f << int(TypeIdentifierRegion)
                                 << SourceLocation(143, 3, 5, 29);
    VTest::newRow("function {") << members << f << int(LeftBraceRegion)
                                << SourceLocation(147, 1, 5, 33);
    VTest::newRow("function }") << members << f << int(RightBraceRegion)
                                << SourceLocation(158, 1, 5, 44);
    // The body's node covers the statements alone: "return a" at 149 with 8 units, inside the
    // braces at 147 and 158, which are regions of the method.
    VTest::newRow("function body")
        << members << f + u".body"_s << int(MainRegion) << SourceLocation(149, 8, 5, 35);
    VTest::newRow("function parameter") << members << f + u".parameters[0]"_s
                                        << int(IdentifierRegion) << SourceLocation(130, 1, 5, 16);

    const VString enums = VString(enumDoc);
    // Enumerations hang on the component and not on the object they are written in, so the path
    // goes on from root and not from obj.
    const VString e = root + u".enumerations[\"E\"][0]"_s;
    VTest::newRow("enum keyword") << enums << e << int(EnumKeywordRegion)
                                  << SourceLocation(11, 4, 2, 5);
    VTest::newRow("enum name") << enums << e << int(IdentifierRegion)
                               << SourceLocation(16, 1, 2, 10);
    VTest::newRow("enum {") << enums << e << int(LeftBraceRegion) << SourceLocation(18, 1, 2, 12);
    VTest::newRow("enum }") << enums << e << int(RightBraceRegion) << SourceLocation(32, 1, 2, 26);
    VTest::newRow("first member") << enums << e + u".values[0]"_s << int(MainRegion)
                                  << SourceLocation(20, 1, 2, 14);
    // A comma belongs to the member after it: the one at 21 is a region of B, values[1], and not
    // of A.
    VTest::newRow("member comma") << enums << e + u".values[1]"_s << int(CommaTokenRegion)
                                  << SourceLocation(21, 1, 2, 15);
    VTest::newRow("member equal") << enums << e + u".values[1]"_s << int(EqualTokenRegion)
                                  << SourceLocation(25, 1, 2, 19);
    VTest::newRow("member value") << enums << e + u".values[1]"_s << int(EnumValueRegion)
                                  << SourceLocation(27, 1, 2, 21);
    // Because of that comma, B's main region starts before its name: ", B = 5" runs from 21 up to
    // 28, which is 7 units. The first member has no comma and covers just its letter.
    VTest::newRow("member") << enums << e + u".values[1]"_s << int(MainRegion)
                            << SourceLocation(21, 7, 2, 15);

    const VString header = VString(headerDoc);
    VTest::newRow("pragma keyword")
        << header << u".pragmas[0]"_s << int(PragmaKeywordRegion) << SourceLocation(0, 6, 1, 1);
    // The name has 26 units, so it ends right before the colon at 7 + 26 = 33.
    VTest::newRow("pragma name") << header << u".pragmas[0]"_s << int(IdentifierRegion)
                                 << SourceLocation(7, 26, 1, 8);
    VTest::newRow("pragma colon") << header << u".pragmas[0]"_s << int(ColonTokenRegion)
                                  << SourceLocation(33, 1, 1, 34);
    VTest::newRow("pragma") << header << u".pragmas[0]"_s << int(MainRegion)
                            << SourceLocation(0, 50, 1, 1);
    // Each value has a node of its own. Index 1 is the second one, "Replace" at 43; "Append" at 35
    // would be index 0.
    VTest::newRow("pragma value 1") << header << u".pragmas[0].values[1]"_s
                                    << int(PragmaValuesRegion) << SourceLocation(43, 7, 1, 44);
    // imports[0] is the implicit import of the document's folder, 1 and 2 the
    // environment's implicit imports.
    VTest::newRow("import keyword")
        << header << u".imports[3]"_s << int(ImportTokenRegion) << SourceLocation(51, 6, 2, 1);
    // A dotted module name is one region: "Vyr.Controls" at 58 with 12 units, followed by the
    // version at 71.
    VTest::newRow("import uri") << header << u".imports[3]"_s << int(ImportUriRegion)
                                << SourceLocation(58, 12, 2, 8);
    VTest::newRow("import version")
        << header << u".imports[3]"_s << int(VersionRegion) << SourceLocation(71, 1, 2, 21);
    VTest::newRow("import as") << header << u".imports[3]"_s << int(AsTokenRegion)
                               << SourceLocation(73, 2, 2, 23);
    VTest::newRow("import qualifier")
        << header << u".imports[3]"_s << int(IdNameRegion) << SourceLocation(76, 1, 2, 26);
    // For a folder import the region includes the quotes, so "folder" with its six letters has a
    // length of 8.
    VTest::newRow("file import") << header << u".imports[4]"_s << int(ImportUriRegion)
                                 << SourceLocation(85, 8, 3, 8);
}

// Builds the row's source, finds the node and compares one region of it with the expected place.
void TestZelDomAstCreator::regions()
{
    VFETCH(VString, code);
    VFETCH(VString, node);
    VFETCH(int, region);
    VFETCH(SourceLocation, expected);
    const Doc d = build(code);
    const FileLocations::Tree t = d.node(node);
    // A path that leads nowhere must end the test here, before the region is read from a null
    // tree.
    VVERIFY(t);
    const SourceLocation found = FileLocations::region(t, FileLocationRegion(region));
    // The four parts are compared one by one, so a failure tells whether the offset, the length or
    // the line and column went wrong.
    VCOMPARE(found.offset, expected.offset);
    VCOMPARE(found.length, expected.length);
    VCOMPARE(found.startLine, expected.startLine);
    VCOMPARE(found.startColumn, expected.startColumn);
}

// Every object, whatever types came before it, has one prototype path: the
// lookup path of its own type (objects and object bindings alike).
void TestZelDomAstCreator::prototypePathsOfManyTypes()
{
    VString code = u"Item {\n"_s;
    // Two rounds over the same twelve types give 24 children in which each type comes back after
    // eleven others. A type path remembered from an earlier object and handed to the wrong one
    // would show in the second round.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 12; ++i) {
            const VString n = VString::number(i);
            code += u"    T"_s + n + u" { x: U"_s + n + u" {} }\n"_s;
        }
    }
    code += u"}\n"_s;
    const Doc d = build(code);
    VVERIFY(d.file->isValid());
    const VList<ZelObject> &children = d.root().children();
    VCOMPARE(children.size(), vsizetype(24));
    VCOMPARE(d.root().prototypePaths().size(), vsizetype(1));
    VCOMPARE(d.root().prototypePaths().at(0).toString(), u"@lookup.type[\"Item\"]"_s);
    for (vsizetype c = 0; c < children.size(); ++c) {
        // Child 13 is the second T1, since 13 % 12 = 1, and so has to have the path of "T1" and a
        // value of type "U1".
        const VString n = VString::number(c % 12);
        const ZelObject &child = children.at(c);
        VCOMPARE(child.prototypePaths().size(), vsizetype(1));
        VCOMPARE(child.prototypePaths().at(0).toString(), u"@lookup.type[\"T"_s + n + u"\"]"_s);
        // The value is reached through a pointer that is null for a binding of another kind, so it
        // is verified before its prototype paths are read.
        const ZelObject *value = child.bindings().constFind(u"x"_s)->objectValue();
        VVERIFY(value);
        VCOMPARE(value->prototypePaths().size(), vsizetype(1));
        VCOMPARE(value->prototypePaths().at(0).toString(), u"@lookup.type[\"U"_s + n + u"\"]"_s);
    }
}

// Each id refers to the canonical path of its own object: the document's
// path followed by the object's path in the document, for objects at every
// depth, siblings and cousins in any order, and an object held by a binding.
void TestZelDomAstCreator::idsOfNestedObjects()
{
    const Doc d = build(u"Item {\n"
                        u"    id: root\n"
                        u"    Item { id: a }\n"
                        u"    Item { id: b\n"
                        u"        Item { id: b0 }\n"
                        u"        Item { id: b1 }\n"
                        u"    }\n"
                        u"    Item {\n"
                        u"        Item {}\n"
                        u"        Item { id: c1 }\n"
                        u"    }\n"
                        u"    Item { id: d }\n"
                        u"    property Item p: Item { id: e }\n"
                        u"}\n"_s);
    VVERIFY(d.file->isValid());
    const VString object = u".components[\"\"][0].objects[0]"_s;
    // Indices count the children alone, including those without an id: c1 is
    // children[2].children[1] because an empty Item comes before it, and d is children[3] because
    // the Item holding c1 has index 2. The object e is a property's value, so it is under bindings
    // and takes no child index.
    const struct
    {
        const char16_t *id;
        const char16_t *path; // after the root object's path
    } expected[] = {
        {u"root", u""},
        {u"a", u".children[0]"},
        {u"b", u".children[1]"},
        {u"b0", u".children[1].children[0]"},
        {u"b1", u".children[1].children[1]"},
        {u"c1", u".children[2].children[1]"},
        {u"d", u".children[3]"},
        {u"e", u".bindings[\"p\"][0].value"},
    };
    const VMultiMap<VString, Id> &ids = d.component().ids();
    // Comparing the number first means that the loop, which only looks for the expected names,
    // cannot overlook an extra id.
    VCOMPARE(ids.size(), vsizetype(std::size(expected)));
    for (const auto &e : expected) {
        const Id *id = valueFromMultimap(ids, VString(e.id), 0);
        VVERIFY2(id, VString(e.id).toUtf8().constData());
        // The expected text is the file's canonical path, then the root object's path, then the
        // row's part. For b1 this ends in .objects[0].children[1].children[1].
        VCOMPARE(id->referredObjectPath.toString(),
                 u"$top.zelFileWithPath[\"/work/doc/Main.zel\"].currentItem"_s + object +
                     VString(e.path));
    }
}

// Covers the three kinds of binding, with an object, an array and a script expression as value,
// and checks that the objects they hold can be reached both directly and by path.
void TestZelDomAstCreator::objectsAndBindings()
{
    const Doc d = build(VString(bindingsDoc));
    VVERIFY(d.file->isValid());
    const ZelObject &item = d.root();
    VCOMPARE(item.name(), u"Item"_s);
    VCOMPARE(item.idStr(), u"root"_s);
    VCOMPARE(item.prototypePaths().size(), vsizetype(1));
    // The id is no binding.
    VVERIFY(!item.bindings().contains(u"id"_s));
    // The two are x and states. The id in the same object goes to the component's ids and to idStr
    // instead.
    VCOMPARE(item.bindings().count(), vsizetype(2));

    // In "NumberAnimation on x" the binding is stored under the property's name, x, and the type
    // becomes the name of the object it holds.
    const Binding &on = *item.bindings().constFind(u"x"_s);
    VCOMPARE(on.bindingType(), BindingType::OnBinding);
    VVERIFY(on.objectValue());
    VCOMPARE(on.objectValue()->name(), u"NumberAnimation"_s);
    VCOMPARE(on.objectValue()->prototypePaths().size(), vsizetype(1));

    const Binding &states = *item.bindings().constFind(u"states"_s);
    VVERIFY(states.arrayValue());
    VCOMPARE(states.arrayValue()->size(), vsizetype(2));
    const Path statesPath =
        Path::fromString(u".components[\"\"][0].objects[0].bindings[\"states\"][0]"_s);
    // An array entry's path is the binding's path, the field "value" and the index, so the second
    // State ends in .bindings["states"][0].value[1].
    VCOMPARE(states.arrayValue()->at(1).pathFromOwner(),
             statesPath.withField(u"value").withIndex(1));
    // Entries of an array have no name region of their own.
    VVERIFY(!d.node(u".components[\"\"][0].objects[0].bindings[\"states\"][0].value[0]"_s)
                 ->info()
                 .regions.contains(IdentifierRegion));

    // The items resolve through the document.
    const DomItem x = d.item.path(
        Path::fromString(u".components[\"\"][0].objects[0].bindings[\"x\"][0].value"_s));
    VCOMPARE(x.internalKind(), DomType::ZelObject);
    VCOMPARE(x.name(), u"NumberAnimation"_s);

    // Script bindings keep their expression's code.
    const Doc o = build(VString(objectsDoc));
    // Line breaks end this expression, so the code kept is "20" with no semicolon or space around
    // it.
    const Binding &width = *o.root().bindings().constFind(u"width"_s);
    VVERIFY(width.scriptExpressionValue());
    VCOMPARE(width.scriptExpressionValue()->code().toString(), u"20"_s);
    VCOMPARE(o.root().children().size(), vsizetype(1));
    VCOMPARE(o.root().children().first().name(), u"Rectangle"_s);
    VVERIFY(o.messages().isEmpty());
}

// The rows separate two outcomes: a usable id is stored with the component and is no binding,
// while a value that is no plain name leaves a binding called "id". An upper case name is reported
// and stored as an id all the same.
void TestZelDomAstCreator::ids_data()
{
    VTest::addColumn<VString>("source");
    VTest::addColumn<VStringList>("ids");      // "name:index" of the component's ids
    VTest::addColumn<VStringList>("bindings"); // names of the root object's bindings
    VTest::addColumn<VString>("message");      // a part of the one message expected
    VTest::addColumn<VString>("code");         // of the first id's expression

    VTest::newRow("lower case") << u"Item { id: button1 }"_s << VStringList{u"button1:0"_s}
                                << VStringList() << VString() << u"button1"_s;
    VTest::newRow("upper case")
        << u"Item { id: Button1 }"_s << VStringList{u"Button1:0"_s} << VStringList()
        << u"id attributes should only be a lower case letter followed by letters, numbers or "
           u"underscore, not Button1"_s
        << u"Button1"_s;
    VTest::newRow("string") << u"Item { id: \"b\" }"_s << VStringList() << VStringList{u"id"_s}
                            << u"not \"b\" "_s << VString();
    // Both objects write the same id, and both entries are kept under one key with indices 0 and
    // 1; no message is expected. The expression's code includes the semicolon that ends the
    // statement, hence "a;".
    VTest::newRow("same id twice")
        << u"Item { id: a; Item { id: a } }"_s << VStringList{u"a:0"_s, u"a:1"_s} << VStringList()
        << VString() << u"a;"_s;
    VTest::newRow("object binding")
        << u"Item { id: Item {} }"_s << VStringList() << VStringList{u"id"_s}
        << u"assuming they refer to an id property"_s << VString();
    VTest::newRow("array binding")
        << u"Item { id: [ Item {} ] }"_s << VStringList() << VStringList{u"id"_s}
        << u"id attributes should have only simple strings as values"_s << VString();
    // The declaration has no value, so there is neither an id nor a binding, only the message
    // about the property's name.
    VTest::newRow("property named id")
        << u"Item { property int id }"_s << VStringList() << VStringList()
        << u"id is a special attribute, that should not be used as property name"_s << VString();
}

void TestZelDomAstCreator::ids()
{
    VFETCH(VString, source);
    VFETCH(VStringList, ids);
    VFETCH(VStringList, bindings);
    VFETCH(VString, message);
    VFETCH(VString, code);
    const Doc d = build(source);
    VStringList foundIds;
    const VMultiMap<VString, Id> &idMap = d.component().ids();
    // Entries are listed key by key and, within a key, by index, which turns the second row of one
    // name into "a:1". Listing the index shows lost and doubled entries alike.
    for (const VString &name : idMap.uniqueKeys()) {
        for (vint64 i = 0; i < idMap.count(name); ++i) {
            const Id *id = valueFromMultimap(idMap, name, i);
            foundIds.append(id->name + u':' + VString::number(i));
        }
    }
    VCOMPARE(foundIds, ids);
    VStringList foundBindings = d.root().bindings().uniqueKeys();
    VCOMPARE(foundBindings, bindings);
    const VStringList messages = d.messages();
    // An empty message column means that no message at all may be recorded. Otherwise there has to
    // be exactly one, and it need only contain the column's text.
    if (message.isEmpty()) {
        VCOMPARE(messages, VStringList());
    } else {
        VCOMPARE(messages.size(), vsizetype(1));
        VVERIFY2(messages.first().contains(message), messages.first().toUtf8().constData());
    }
    if (!ids.isEmpty()) {
        // An id refers to its object and holds the binding's expression.
        const Id *id = valueFromMultimap(idMap, idMap.firstKey(), 0);
        // The outermost object is right for the row with the same id twice as well, because index
        // 0 is the first one written, and that is the root's.
        VCOMPARE(id->referredObjectPath, d.file->canonicalPath().withPath(Path::fromString(
                                             u".components[\"\"][0].objects[0]"_s)));
        VVERIFY(id->value);
        VCOMPARE(id->value->code().toString(), code);
    }
}

// Uses membersDoc for the declared members and a second source for cases with no initial value, no
// type or no body statements.
void TestZelDomAstCreator::propertiesSignalsMethods()
{
    const Doc d = build(VString(membersDoc));
    VVERIFY(d.file->isValid());
    const ZelObject &item = d.root();
    // The type name keeps the whole "list<Item>", and isList is set besides, although the regions
    // of the two parts are recorded separately.
    const PropertyDefinition &kids = *item.propertyDefs().constFind(u"kids"_s);
    VCOMPARE(kids.typeName, u"list<Item>"_s);
    VVERIFY(kids.isList);
    VVERIFY(kids.isDefaultMember);
    VVERIFY(kids.isRequired);
    VVERIFY(!kids.isReadonly);
    const PropertyDefinition &count = *item.propertyDefs().constFind(u"count"_s);
    VCOMPARE(count.typeName, u"int"_s);
    // The initial value is a binding of the same name.
    const Binding &countBinding = *item.bindings().constFind(u"count"_s);
    VCOMPARE(countBinding.scriptExpressionValue()->code().toString(), u"1 + 2"_s);

    const MethodInfo &moved = *item.methods().constFind(u"moved"_s);
    // Signals and functions share one map of methods and are told apart by methodType alone.
    VCOMPARE(moved.methodType, MethodInfo::Signal);
    VCOMPARE(moved.parameters.size(), vsizetype(2));
    VCOMPARE(moved.parameters[0].name, u"x"_s);
    VCOMPARE(moved.parameters[0].typeName, u"int"_s);
    VCOMPARE(moved.parameters[0].typeAnnotationStyle, MethodParameter::TypeAnnotationStyle::Suffix);
    VCOMPARE(moved.parameters[1].name, u"y"_s);
    VCOMPARE(moved.parameters[1].typeAnnotationStyle, MethodParameter::TypeAnnotationStyle::Prefix);

    const MethodInfo &f = *item.methods().constFind(u"f"_s);
    VCOMPARE(f.methodType, MethodInfo::Method);
    VCOMPARE(f.typeName, u"int"_s);
    VVERIFY(f.body);
    // The function's text is split in three: preCode up to and including the brace and space, code
    // with the statements, and postCode from there on. Joined in that order they give back
    // "function f(a, ...rest): int { return a }".
    VCOMPARE(f.body->code().toString(), u"return a"_s);
    VCOMPARE(f.body->preCode().toString(), u"function f(a, ...rest): int { "_s);
    VCOMPARE(f.body->postCode().toString(), u" }"_s);
    VVERIFY(f.returnType);
    VVERIFY(f.returnType->code().toString().contains(u"int"_s));
    VCOMPARE(f.parameters.size(), vsizetype(2));
    VVERIFY(!f.parameters[0].isRestElement);
    // The three dots set isRestElement and are not part of the name, which is "rest". A parameter
    // without a type, like this one, counts as Suffix style.
    VVERIFY(f.parameters[1].isRestElement);
    VCOMPARE(f.parameters[1].name, u"rest"_s);
    VCOMPARE(f.parameters[1].typeAnnotationStyle, MethodParameter::TypeAnnotationStyle::Suffix);

    // Required by name alone; functions in script code are no methods; an
    // empty body takes its location from brace to brace.
    const Doc r = build(u"Item {\n"
                        u"    required property int a\n"
                        u"    required b\n"
                        u"    property var h: { function inner() {} return 1 }\n"
                        u"    onX: { function local() {} }\n"
                        u"    function g() {}\n"
                        u"    Item {}\n"
                        u"}"_s);
    const ZelObject &ro = r.root();
    // The line "required b" makes a property definition with an empty type name, so code reading
    // definitions has to expect one without a type.
    const PropertyDefinition &b = *ro.propertyDefs().constFind(u"b"_s);
    VVERIFY(b.isRequired);
    VVERIFY(b.typeName.isEmpty());
    // Neither inner, in a property's value, nor local, in a signal handler, may appear here; only
    // g is declared as a member of the object.
    VCOMPARE(ro.methods().uniqueKeys(), VStringList{u"g"_s});
    const MethodInfo &g = *ro.methods().constFind(u"g"_s);
    VCOMPARE(g.body->code().toString(), u"{}"_s);
    // What follows is built into the right object.
    VCOMPARE(ro.children().size(), vsizetype(1));
}

// Checks the values given to members, two enumerations of one name, and where an enumeration
// inside a nested object ends up.
void TestZelDomAstCreator::enumerations()
{
    const Doc d = build(u"Item {\n"
                        u"    enum E { A, B = 5, C }\n"
                        u"    enum E { X }\n"
                        u"    Item { enum Inner { I } }\n"
                        u"}"_s);
    const ZelComponent &c = d.component();
    VCOMPARE(c.enumerations().count(u"E"_s), vsizetype(2));
    // Index 0 is the enumeration written first, with three members; index 1 is the second E, which
    // holds X.
    const EnumDecl &e = *valueFromMultimap(c.enumerations(), u"E"_s, 0);
    VCOMPARE(e.values().size(), vsizetype(3));
    struct Row
    {
        const char16_t *name;
        double value;
        EnumItem::ValueKind kind;
    };
    // A member without a value counts on from the one before it: A starts at 0, B is written as 5,
    // and C becomes 5 + 1 = 6 while its kind stays implicit.
    const Row rows[] = {{u"A", 0, EnumItem::ValueKind::ImplicitValue},
                        {u"B", 5, EnumItem::ValueKind::ExplicitValue},
                        {u"C", 6, EnumItem::ValueKind::ImplicitValue}};
    for (vsizetype i = 0; i < 3; ++i) {
        VCOMPARE(e.values()[i].name(), VString(rows[i].name));
        VCOMPARE(e.values()[i].value(), rows[i].value);
        VCOMPARE(e.values()[i].valueKind(), rows[i].kind);
    }
    VCOMPARE(valueFromMultimap(c.enumerations(), u"E"_s, 1)->values().first().name(), u"X"_s);
    // Enumerations of nested objects belong to the component.
    VVERIFY(c.enumerations().contains(u"Inner"_s));
    // Only the member with a value has value regions.
    const FileLocations::Tree a =
        d.node(u".components[\"\"][0].enumerations[\"E\"][0].values[0]"_s);
    VVERIFY(!a->info().regions.contains(EnumValueRegion));
    VVERIFY(!a->info().regions.contains(EqualTokenRegion));
}

// Guards against handling the members by recursion, one level for each, which would stop at the
// nesting limit part of the way through.
void TestZelDomAstCreator::longEnumeration()
{
    // Far more members than the walk's nesting limit: all are kept, in order.
    const int n = 6000;
    VString code = u"Item { enum Big { "_s;
    for (int i = 0; i < n; ++i) {
        if (i)
            code += u", "_s;
        // Members run from M0 to M5999, and as none has a written value the last one's value,
        // 5999, also shows that none was skipped in counting.
        code += u"M"_s + VString::number(i);
    }
    code += u" } }"_s;
    const Doc d = build(code);
    const EnumDecl &e = *valueFromMultimap(d.component().enumerations(), u"Big"_s, 0);
    VCOMPARE(e.values().size(), vsizetype(n));
    VCOMPARE(e.values().last().name(), u"M"_s + VString::number(n - 1));
    VCOMPARE(e.values().last().value(), double(n - 1));
    VVERIFY(d.messages().isEmpty());
}

// An inline component has its own ids and enumerations, so b and K must be found in Button and
// must not leak into the component around it.
void TestZelDomAstCreator::inlineComponents()
{
    const Doc d = build(u"Item {\n"
                        u"    component Button: Rectangle { id: b; enum K { V } }\n"
                        u"    Button { id: main }\n"
                        u"}"_s);
    const ZelComponent &root = d.component();
    // The main component takes its name from the file, Main.zel, and the inline one adds its own
    // after a dot. The map's key for it is just "Button".
    VCOMPARE(root.name(), u"Main"_s);
    const ZelComponent &button = d.component(u"Button"_s);
    VCOMPARE(button.name(), u"Main.Button"_s);
    VCOMPARE(button.objects().size(), vsizetype(1));
    VCOMPARE(button.objects().first().name(), u"Rectangle"_s);
    VCOMPARE(button.ids().uniqueKeys(), VStringList{u"b"_s});
    VVERIFY(button.enumerations().contains(u"K"_s));
    VCOMPARE(root.ids().uniqueKeys(), VStringList{u"main"_s});
    VVERIFY(!root.enumerations().contains(u"K"_s));
    const FileLocations::Tree t = d.node(u".components[\"Button\"][0]"_s);
    VVERIFY(t);
    VCOMPARE(FileLocations::region(t, ComponentKeywordRegion).offset, vuint32(11));
    VCOMPARE(FileLocations::region(t, IdentifierRegion).offset, vuint32(21));
}

// Puts an annotation in front of each kind of member and checks which element receives it. An
// annotation is stored as an object whose name keeps the @ sign.
void TestZelDomAstCreator::annotations()
{
    const Doc d = build(u"Item {\n"
                        u"    @Deprecated { reason: \"old\" }\n"
                        u"    x: Item {}\n"
                        u"    @A {} property int p: 1\n"
                        u"    @M {} function f() {}\n"
                        u"    @O {} Item {}\n"
                        u"}"_s);
    VVERIFY2(d.file->isValid(), d.messages().join(u'\n').toUtf8().constData());
    const ZelObject &item = d.root();
    // On an object binding the annotation goes to the binding.
    const Binding &x = *item.bindings().constFind(u"x"_s);
    VCOMPARE(x.annotations().size(), vsizetype(1));
    VCOMPARE(x.annotations().first().name(), u"@Deprecated"_s);
    VVERIFY(x.annotations().first().bindings().contains(u"reason"_s));
    // The object held by x must stay without annotations; otherwise the same annotation would be
    // stored twice, with nothing to tell the copies apart.
    VCOMPARE(x.objectValue()->annotations().size(), vsizetype(0));
    // An annotated property with a value passes its annotation, marked, to
    // the binding.
    const PropertyDefinition &p = *item.propertyDefs().constFind(u"p"_s);
    VCOMPARE(p.annotations.size(), vsizetype(1));
    VCOMPARE(p.annotations.first().name(), u"@A"_s);
    const Binding &pb = *item.bindings().constFind(u"p"_s);
    VCOMPARE(pb.annotations().size(), vsizetype(1));
    VCOMPARE(pb.annotations().first().name(), u"@A"_s);
    VCOMPARE(pb.annotations().first().annotations().size(), vsizetype(1));
    // The copy on the binding carries an annotation named "duplicate" itself, which tells it apart
    // from the original on the property definition.
    VCOMPARE(pb.annotations().first().annotations().first().name(), u"duplicate"_s);
    const MethodInfo &f = *item.methods().constFind(u"f"_s);
    VCOMPARE(f.annotations.size(), vsizetype(1));
    VCOMPARE(f.annotations.first().name(), u"@M"_s);
    VCOMPARE(item.children().first().annotations().size(), vsizetype(1));

    // Enumerations take none.
    VTest::ignoreMessage(VtWarningMsg,
                         VRegularExpression(u"Unexpected container object for annotation:"_s));
    const Doc e = build(u"Item { @A {} enum E { V } }"_s);
    // The enumeration is still built, and the file still counts as valid, although its annotation
    // is only answered with a warning.
    VVERIFY2(e.file->isValid(), e.messages().join(u'\n').toUtf8().constData());
    VVERIFY(e.component().enumerations().contains(u"E"_s));
}

void TestZelDomAstCreator::importsAndPragmas()
{
    const Doc d = build(u"pragma Singleton\n"
                        u"pragma P: a, b\n"
                        u"pragma P\n"
                        u"import Vyr.Controls\n"
                        u"import Vyr.Layouts 2\n"
                        u"import Vyr.Shapes 2.3 as S\n"
                        u"import \"../lib\" as L\n"
                        u"Item {}"_s);
    // The folder's import, then the environment's implicit imports, then the
    // written ones in document order.
    const VList<Import> &all = d.file->imports();
    // Seven are one for the folder, two from the environment and the four written in the source.
    VCOMPARE(all.size(), vsizetype(7));
    VVERIFY(all[0].implicit);
    VCOMPARE(all[0].uri.absoluteLocalPath(), u"/work/doc"_s);
    VVERIFY(all[1].implicit);
    VCOMPARE(all[1].uri.moduleUri(), u"ZEL"_s);
    VVERIFY(all[2].implicit);
    VCOMPARE(all[2].uri.moduleUri(), u"VyrZel"_s);
    // Dropping two leaves the last implicit import at index 0, so the written ones are at 1 to 4
    // here and at 3 to 6 in the full list.
    const VList<Import> imports = all.mid(2);
    VCOMPARE(imports[1].uri.moduleUri(), u"Vyr.Controls"_s);
    VCOMPARE(imports[1].version.majorVersion, Version::Latest);
    // Each part that is left out becomes Latest on its own: no version gives Latest for both, "2"
    // gives 2 and Latest, and "2.3" gives 2 and 3.
    VCOMPARE(imports[1].version.minorVersion, Version::Latest);
    VVERIFY(!imports[1].implicit);
    VCOMPARE(imports[2].version.majorVersion, 2);
    VCOMPARE(imports[2].version.minorVersion, Version::Latest);
    VCOMPARE(imports[3].version.majorVersion, 2);
    VCOMPARE(imports[3].version.minorVersion, 3);
    VCOMPARE(imports[3].importId, u"S"_s);
    VVERIFY(!imports[3].implicit);
    VVERIFY(!imports[4].uri.isModule());
    VCOMPARE(imports[4].importId, u"L"_s);
    // Without a qualifier there are no qualifier regions.
    const FileLocations::Tree plain = d.node(u".imports[3]"_s);
    VVERIFY(plain);
    VVERIFY(!plain->info().regions.contains(AsTokenRegion));
    VVERIFY(!plain->info().regions.contains(IdNameRegion));

    const VList<Pragma> &pragmas = d.file->pragmas();
    VCOMPARE(pragmas.size(), vsizetype(3));
    VCOMPARE(pragmas[1].name, u"P"_s);
    VCOMPARE(pragmas[1].values, VStringList({u"a"_s, u"b"_s}));
    VCOMPARE(pragmas[2].name, u"P"_s);
    VVERIFY(pragmas[2].values.isEmpty());
    VVERIFY(d.node(u".pragmas[1].values[1]"_s));
    VVERIFY(d.component().isSingleton());
    VVERIFY(!d.component().isCreatable());
}

// The component's name is the file name up to its first dot, so Button.ui.zel gives "Button".
// Without a path there is neither a name nor a folder to import.
void TestZelDomAstCreator::rootComponent_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("name");
    VTest::addColumn<VString>("folderImport"); // empty: none

    VTest::newRow("plain") << u"/a/b/Main.zel"_s << u"Main"_s << u"/a/b"_s;
    VTest::newRow("several dots") << u"/a/Button.ui.zel"_s << u"Button"_s << u"/a"_s;
    VTest::newRow("no path") << VString() << VString() << VString();
}

void TestZelDomAstCreator::rootComponent()
{
    VFETCH(VString, path);
    VFETCH(VString, name);
    VFETCH(VString, folderImport);
    const Doc d = build(u"pragma singleton\nItem {}"_s, path);
    VCOMPARE(d.component().name(), name);
    // The pragma's name is compared without regard to case.
    VVERIFY(d.component().isSingleton());
    // Besides the folder's import only the environment's two implicit
    // module imports.
    const VList<Import> &imports = d.file->imports();
    for (const Import &i : imports)
        VVERIFY(i.implicit);
    // With no folder the list starts with a module import. With one, the folder comes first and
    // makes three, and its version is Undefined, not Latest as for a module import written without
    // a version.
    if (folderImport.isEmpty()) {
        VCOMPARE(imports.size(), vsizetype(2));
        VVERIFY(imports.first().uri.isModule());
    } else {
        VCOMPARE(imports.size(), vsizetype(3));
        VCOMPARE(imports.first().uri.absoluteLocalPath(), folderImport);
        VCOMPARE(imports.first().version.majorVersion, Version::Undefined);
    }
    const Doc plain = build(u"Item {}"_s, path);
    VVERIFY(!plain.component().isSingleton());
    VVERIFY(plain.component().isCreatable());
}

// The first source lacks just one value, the second contains no object at all. Both have to return
// from the builder and leave their messages readable.
void TestZelDomAstCreator::syntaxErrors()
{
    // What parses is built; the parser's messages stay with the document.
    const Doc d = build(u"Item {\n    width: 20\n    height: \n}\n"_s);
    VVERIFY(!d.file->isValid());
    VVERIFY(!d.messages().isEmpty());
    const Doc empty = build(u"this is not a document"_s);
    VVERIFY(!empty.file->isValid());
    VVERIFY(!empty.messages().isEmpty());
}

// The binding b gets 1 followed by 4999 additions. Bindings a and c stand on either side of it to
// show that building goes on afterwards.
void TestZelDomAstCreator::deepNesting()
{
    // A long sum nests its additions to the left, beyond the walk's limit.
    // The plain builder does not walk into script code, so it meets no
    // limit there: no error, and the bindings before and after are built.
    // (With script building on the walk meets it; that case is tested with
    // the script elements.)
    const int terms = 5000;
    VString code = u"Item {\n    a: 1\n    b: 1"_s;
    for (int i = 1; i < terms; ++i)
        code += u" + 1"_s;
    code += u"\n    c: 3\n}"_s;
    const Doc d = build(code);
    // If the parser itself gives up there is no tree for the builder to walk, so the test is
    // skipped instead of blaming the builder.
    if (!d.file->isValid())
        VSKIP("the parser refuses expressions nested this deep");
    const VStringList messages = d.messages();
    // The builder's own message about depth is searched for by its full text, so the count of 0
    // says nothing about other messages.
    VCOMPARE(
        messages.count(u"Maximum statement or expression depth exceeded in ZelDomAstCreator"_s),
        vsizetype(0));
    VVERIFY(d.root().bindings().contains(u"a"_s));
    VVERIFY(d.root().bindings().contains(u"b"_s));
    VVERIFY(d.root().bindings().contains(u"c"_s));
}

// Builds the same source twice, with and without comments. The three comments each go to a
// different holder: the file, the binding and a syntax node of the function body.
void TestZelDomAstCreator::comments()
{
    const VString code = u"// head\nItem {\n    width: 20 // w\n"
                         u"    function f() {\n        // inside\n        return 1\n    }\n}\n"_s;
    const Doc plain = build(code, u"/work/doc/Main.zel"_s, DomCreationOption::Plain);
    const Doc none = build(code, u"/work/doc/Main.zel"_s, DomCreationOption::PlainNoComments);
    // Both have their objects, only the first their comments.
    VCOMPARE(plain.root().name(), u"Item"_s);
    VCOMPARE(none.root().name(), u"Item"_s);
    // Counts the comments attached to syntax nodes, before and after each one. Comments attached
    // to elements of the document are kept in regionComments and do not count here.
    auto astCount = [](const Doc &d) {
        vsizetype n = 0;
        for (const auto &e : d.file->astComments()->commentedElements())
            n += e.preComments().size() + e.postComments().size();
        return n;
    };
    VCOMPARE(astCount(none), vsizetype(0));
    VVERIFY(none.root().bindings().constFind(u"width"_s)->comments().isEmpty());

    // A comment at the end of a line of declarations follows the binding
    // before it; one in a function body goes to a syntax node.
    const RegionComments &wc = plain.root().bindings().constFind(u"width"_s)->comments();
    VVERIFY(wc.regionComments().contains(MainRegion));
    const CommentedElement &w = wc.regionComments().value(MainRegion);
    VCOMPARE(w.postComments().size(), vsizetype(1));
    VVERIFY(w.postComments().first().rawComment().contains(u"// w"_s));
    // Only "// inside" counts. "// w" is on the binding and "// head" on the file, so a higher
    // number would mean that one of them was attached twice.
    VCOMPARE(astCount(plain), vsizetype(1));
    // The comment before everything goes before the document's first element.
    const RegionComments &fileComments = std::as_const(*plain.file).comments();
    VCOMPARE(fileComments.regionComments().value(MainRegion).preComments().size(), vsizetype(1));
    // Each region comment has its own location node.
    const FileLocations::Tree t =
        plain.node(u".components[\"\"][0].objects[0].bindings[\"width\"][0].comments"
                   u".regionComments[\"MainRegion\"].postComments[0]"_s);
    VVERIFY(t);
    VCOMPARE(FileLocations::region(t, MainRegion).offset, vuint32(29));
}

// Hands populateFromZelFile an item that holds a JsFile. The call is expected to answer with the
// warning and return; the warning is announced beforehand because the call itself issues it.
void TestZelDomAstCreator::populateNonDocument()
{
    auto env = std::make_shared<DomEnvironment>(
        VList<VString>(), DomEnvironment::Option::NoDependencies, DomCreationOption::Plain);
    auto js = std::make_shared<JsFile>();
    VTest::ignoreMessage(VtWarningMsg, "populateZelFile called on non zelFile");
    env->populateFromZelFile(MutableDomItem(DomItem(env).copy(js)));
}

// A short name written several times in a document is one text in the
// built document: every element that has it shares its buffer. A long name
// (past 64 units) and a dotted name are made for each element.
void TestZelDomAstCreator::sharedNames_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<bool>("shared");
    VTest::newRow("short") << u"width"_s << true;
    VTest::newRow("64 units") << VString(64, u'a') << true;
    VTest::newRow("65 units") << VString(65, u'a') << false;
    VTest::newRow("dotted") << u"anchors.left"_s << false;
}

// Writes one name in the root and in two children, then compares buffer addresses, not only texts,
// against the root's key.
void TestZelDomAstCreator::sharedNames()
{
    VFETCH(VString, name);
    VFETCH(bool, shared);
    const Doc d = build(u"Item {\n    "_s + name + u": 1\n    Item { "_s + name +
                        u": 2 }\n    Item { "_s + name + u": 3 }\n}"_s);
    VVERIFY(d.file->isValid());
    const ZelObject &root = d.root();
    VCOMPARE(root.children().size(), vsizetype(2));
    // Kept as a reference to the key itself, so that own.utf16() is the address of the buffer
    // stored in the map.
    const VString &own = root.bindings().constFind(name).key();
    VCOMPARE(own, name);
    for (const ZelObject &child : root.children()) {
        VCOMPARE(child.bindings().count(), vsizetype(1));
        const auto it = child.bindings().constFind(name);
        VVERIFY(it != child.bindings().constEnd());
        // The map's key and the binding's own name (copies share buffers).
        for (const VString &other : {it.key(), it->name()}) {
            VCOMPARE(other, name);
            // Equal addresses mean a shared buffer. The comparison is with the flag, so the long
            // and dotted names must have different buffers, and sharing them would fail the test
            // as well.
            VCOMPARE(other.utf16() == own.utf16(), shared);
        }
    }
}

// The names column need not list all bindings of the root, since the test only asks that each
// listed name is present. In the second row the name d occurs both in the root and in the object
// bound to b, which lets the test compare keys across two objects.
void TestZelDomAstCreator::bindingsShareTheirMapPath_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VStringList>("names"); // of the root object's bindings
    VTest::newRow("script bindings")
        << u"Item { a: 1; b: 2; a: 3 }"_s << VStringList{u"a"_s, u"b"_s};
    VTest::newRow("every kind of binding")
        << u"Item { a: 1; b: Item { c: 1; d: 2 } d: [ Item { e: 1 } ]; NumberAnimation on x {} }"_s
        << VStringList{u"a"_s, u"b"_s, u"d"_s, u"x"_s};
    VTest::newRow("a property between them")
        << u"Item { a: 1; property int b: 2; c: 3 }"_s << VStringList{u"a"_s, u"c"_s};
    VTest::newRow("an id between them")
        << u"Item { a: 1; id: root; b: root.a }"_s << VStringList{u"a"_s, u"b"_s};
}

// The location node of each name in an object's bindings holds the
// one-component path of that name, and none of the path of the binding it
// was made for: the nodes of one name share that path (the same storage) in
// every object of the file, the nodes of other names have their own.
void TestZelDomAstCreator::bindingsShareTheirMapPath()
{
    VFETCH(VString, code);
    VFETCH(VStringList, names);
    const Doc d = build(code);
    VVERIFY(d.file->isValid());
    // The key of each name's node.
    const auto keyComponent = [&d](const ZelObject &object, const VString &name) {
        const FileLocations::Tree node =
            FileLocations::find(d.file->fileLocationsTree(),
                                object.pathFromOwner().withField(u"bindings").withKey(name));
        if (!node)
            return static_cast<const PathEls::PathComponent *>(nullptr);
        const Path chain = node->path().expandFront();
        if (chain.length() != 1 || chain.component(0).name() != name)
            return static_cast<const PathEls::PathComponent *>(nullptr);
        return &node->path().component(0);
    };
    const ZelObject &root = d.root();
    VMap<VString, const PathEls::PathComponent *> keys;
    for (const VString &name : names) {
        VVERIFY2(root.bindings().contains(name), name.toUtf8().constData());
        const PathEls::PathComponent *const key = keyComponent(root, name);
        VVERIFY2(key, name.toUtf8().constData());
        // Different names must not share a component, so each new key is compared with those
        // already collected.
        for (const PathEls::PathComponent *other : keys)
            VVERIFY2(other != key, name.toUtf8().constData());
        keys.insert(name, key);
    }
    // An object value's bindings share the keys of the names the root has.
    for (auto it = root.bindings().constBegin(); it != root.bindings().constEnd(); ++it) {
        const ZelObject *value = it->objectValue();
        // Script and array bindings have no object value and are passed over, as are objects with
        // fewer than two bindings.
        if (!value || value->bindings().count() < 2)
            continue;
        for (const VString &name : value->bindings().uniqueKeys()) {
            const PathEls::PathComponent *const key = keyComponent(*value, name);
            VVERIFY2(key, name.toUtf8().constData());
            // The lookup falls back to the key itself, so a name the root does not have passes
            // here. In the second row d must match the root's key, while c has nothing to be
            // compared with.
            VVERIFY2(keys.value(name, key) == key, name.toUtf8().constData());
        }
    }
}

// The methods are listed in the order of the map's keys and not of the text: the last row writes
// f, s, g and expects f, g, s. Methods of a child, such as g in the second row, are not the
// root's.
void TestZelDomAstCreator::childrenAndMethodsShareTheirPath_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<int>("children");        // of the root object
    VTest::addColumn<VStringList>("methods"); // of the root object, one of each name
    VTest::newRow("children with children of their own")
        << u"Item { Item { Item {} } Rectangle { Text {} Text {} } Item {} }"_s << 3
        << VStringList();
    VTest::newRow("children between other members")
        << u"Item { Item {} x: 1; function f() {} Item { function g() {} } id: r; Item {} }"_s << 3
        << VStringList{u"f"_s};
    VTest::newRow("methods with methods in the children between them")
        << u"Item { function f() {} Item { function g() {} } function h() {} Item {} }"_s << 2
        << VStringList{u"f"_s, u"h"_s};
    VTest::newRow("methods and signals")
        << u"Item { function f() {} signal s(int a); Item { signal t() } function g() {} }"_s << 1
        << VStringList{u"f"_s, u"g"_s, u"s"_s};
}

// The paths of an object's children go on through the object's "children"
// component. The builder makes it once per object, also when the children
// have children and methods of their own in between: the children of one
// object lead to the same component (the same storage). The location nodes
// of its methods and signals hold their names' keys alone.
void TestZelDomAstCreator::childrenAndMethodsShareTheirPath()
{
    VFETCH(VString, code);
    VFETCH(int, children);
    VFETCH(VStringList, methods);
    const Doc d = build(code);
    VVERIFY2(d.file->isValid(), d.messages().join(u'\n').toUtf8().constData());
    const ZelObject &root = d.root();
    VCOMPARE(root.children().size(), vsizetype(children));
    const PathEls::PathComponent *childrenComponent = nullptr;
    for (const ZelObject &child : root.children()) {
        const Path p = child.pathFromOwner();
        // A child's path ends in the field "children" and an index. Dropping those two leaves the
        // parent's path, and counted from the end, component -2 is the field.
        VCOMPARE(p.dropTail(2), root.pathFromOwner());
        VCOMPARE(p.component(-2).name(), u"children"_s);
        // The first child sets the address that the others are compared with. It points into the
        // path's shared storage, which the child itself keeps, so it stays valid after the local
        // copy p is gone.
        if (!childrenComponent)
            childrenComponent = &p.component(-2);
        VVERIFY(&p.component(-2) == childrenComponent);
        // A child's own children lead to a component of their own.
        for (const ZelObject &grandChild : child.children())
            VVERIFY(&grandChild.pathFromOwner().component(-2) != childrenComponent);
    }
    // A method's key, as its location node holds it: the one-component path
    // of its name, and none of the method's path.
    const auto methodsComponent = [&d](const ZelObject &object, const VString &name) {
        const FileLocations::Tree node =
            FileLocations::find(d.file->fileLocationsTree(),
                                object.pathFromOwner().withField(u"methods").withKey(name));
        if (!node)
            return static_cast<const PathEls::PathComponent *>(nullptr);
        const Path chain = node->path().expandFront();
        if (chain.length() != 1 || chain.component(0).name() != name)
            return static_cast<const PathEls::PathComponent *>(nullptr);
        return &node->path().component(0);
    };
    VCOMPARE(root.methods().uniqueKeys(), methods);
    VList<const PathEls::PathComponent *> seen;
    for (const VString &name : methods) {
        const PathEls::PathComponent *const key = methodsComponent(root, name);
        VVERIFY2(key, name.toUtf8().constData());
        // No address may turn up twice, so each method name has a key of its own.
        VVERIFY2(!seen.contains(key), name.toUtf8().constData());
        seen.append(key);
    }
}

// The id is always called a, so the rows vary only in where its object is: at the root, among
// children, in a binding, in an array or in an inline component.
void TestZelDomAstCreator::idsShareTheirObjectsPath_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("component"); // the key of the id's component
    VTest::addColumn<VString>("object");    // its path from the file
    // Whether the object keeps the path it was built with (an object
    // binding's value is given its path again when the binding is stored).
    VTest::addColumn<bool>("shares");
    const VString top = u".components[\"\"][0].objects[0]"_s;
    VTest::newRow("root") << u"Item { id: a }"_s << VString() << top << true;
    VTest::newRow("second child") << u"Item { Item {} Item { id: a } }"_s << VString()
                                  << top + u".children[1]"_s << true;
    VTest::newRow("grandchild") << u"Item { Item { Rectangle { id: a } } }"_s << VString()
                                << top + u".children[0].children[0]"_s << true;
    VTest::newRow("object binding") << u"Item { x: Item { id: a } }"_s << VString()
                                    << top + u".bindings[\"x\"][0].value"_s << false;
    VTest::newRow("array binding") << u"Item { x: [ Item {}, Item { id: a } ] }"_s << VString()
                                   << top + u".bindings[\"x\"][0].value[1]"_s << true;
    VTest::newRow("inline component")
        << u"Item { component C: Item { Item { id: a } } }"_s << u"C"_s
        << u".components[\"C\"][0].objects[0].children[0]"_s << true;
}

// An id refers to its object by the object's canonical path: the file's
// canonical path followed by the object's path from the file. That path ends
// in the storage of the object's own path (no node of its own) when the
// object keeps the path it was built with.
void TestZelDomAstCreator::idsShareTheirObjectsPath()
{
    VFETCH(VString, code);
    VFETCH(VString, component);
    VFETCH(VString, object);
    VFETCH(bool, shares);
    const Doc d = build(code);
    VVERIFY2(d.file->isValid(), d.messages().join(u'\n').toUtf8().constData());
    const Id *id = valueFromMultimap(d.component(component).ids(), u"a"_s, 0);
    VVERIFY(id);
    VCOMPARE(id->referredObjectPath.toString(),
             u"$top.zelFileWithPath[\"/work/doc/Main.zel\"].currentItem"_s + object);
    // The object is found by the path text, independently of the id, so the comparisons that
    // follow check the id against the real object.
    const DomItem objectItem = d.item.path(Path::fromString(object));
    const ZelObject *obj = objectItem.as<ZelObject>();
    VVERIFY(obj);
    VCOMPARE(obj->pathFromOwner().toString(), object);
    VCOMPARE(obj->idStr(), u"a"_s);
    // Compares the address of the last component. Rows with shares set to false leave this out, so
    // for an object binding only the texts of the paths are checked.
    if (shares)
        VVERIFY(&id->referredObjectPath.component(-1) == &obj->pathFromOwner().component(-1));
}

// The annotations tell entries of one name apart: each carries a different one, and an annotation
// on the wrong entry shows up as a wrong order. The extra @D belongs to a child and must appear in
// no result.
void TestZelDomAstCreator::workingCopiesGoBackToTheirEntries_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VString>("field"); // of the root object, or "ids" of the component
    VTest::addColumn<VString>("name");
    VTest::addColumn<VStringList>("annotations"); // of each entry of the name, oldest first
    VTest::newRow("script bindings of one name")
        << u"Item { @A {} x: 1; y: 2; @B {} x: 3; @C {} x: 4 }"_s << u"bindings"_s << u"x"_s
        << VStringList{u"@A"_s, u"@B"_s, u"@C"_s};
    VTest::newRow("every kind of binding under one name")
        << u"Item { @A {} x: Item { @D {} z: 1 } @B {} x: [ Item {} ]; @C {} x: 4 }"_s
        << u"bindings"_s << u"x"_s << VStringList{u"@A"_s, u"@B"_s, u"@C"_s};
    VTest::newRow("bindings of a child between them")
        << u"Item { @A {} x: 1; Item { @D {} x: 2 } @B {} x: 3 }"_s << u"bindings"_s << u"x"_s
        << VStringList{u"@A"_s, u"@B"_s};
    VTest::newRow("methods of one name")
        << u"Item { @A {} function f() {} @B {} function f(a) { return a } }"_s << u"methods"_s
        << u"f"_s << VStringList{u"@A"_s, u"@B"_s};
    VTest::newRow("signals and methods of one name")
        << u"Item { @A {} signal f(); @B {} function f() {} @C {} signal f(int a) }"_s
        << u"methods"_s << u"f"_s << VStringList{u"@A"_s, u"@B"_s, u"@C"_s};
    VTest::newRow("ids of one name in nested objects")
        << u"Item { @A {} id: a; Item { @B {} id: a; Item { @C {} id: a } } }"_s << u"ids"_s
        << u"a"_s << VStringList{u"@A"_s, u"@B"_s, u"@C"_s};
    VTest::newRow("ids between other ids")
        << u"Item { @A {} id: a; Item { id: b } Item { @B {} id: a } }"_s << u"ids"_s << u"a"_s
        << VStringList{u"@A"_s, u"@B"_s};
}

// Each element is built in a working copy that goes back over the entry it
// was added as when the element closes: with several entries of one name,
// each gets its own annotation, in the order of the text.
void TestZelDomAstCreator::workingCopiesGoBackToTheirEntries()
{
    VFETCH(VString, code);
    VFETCH(VString, field);
    VFETCH(VString, name);
    VFETCH(VStringList, annotations);
    const Doc d = build(code);
    const ZelObject &root = d.root();
    // Reduces a list of annotations to their names, so that entries can be compared as plain text.
    const auto names = [](const VList<ZelObject> &list) {
        VStringList res;
        for (const ZelObject &o : list)
            res.append(o.name());
        return res;
    };
    VList<VStringList> found;
    for (vsizetype i = 0; i < annotations.size(); ++i) {
        if (field == u"bindings"_s) {
            // Index i counts entries of the name from the oldest, which matches the order of the
            // annotations column; @A is expected at 0 and @B at 1.
            const Binding *b = valueFromMultimap(root.bindings(), name, i);
            VVERIFY2(b, VString::number(i).toUtf8().constData());
            found.append(names(b->annotations()));
        } else if (field == u"methods"_s) {
            const MethodInfo *m = valueFromMultimap(root.methods(), name, i);
            VVERIFY2(m, VString::number(i).toUtf8().constData());
            found.append(names(m->annotations));
        } else {
            const Id *id = valueFromMultimap(d.component().ids(), name, i);
            VVERIFY2(id, VString::number(i).toUtf8().constData());
            found.append(names(id->annotations));
        }
    }
    // One list for each entry, each with a single name. An entry that lost its annotation gives an
    // empty list, and one that received two gives a longer list, so both differ.
    VList<VStringList> expected;
    for (const VString &a : annotations)
        expected.append(VStringList{a});
    VCOMPARE(found, expected);
    // No entry beyond them.
    if (field == u"bindings"_s)
        VCOMPARE(root.bindings().count(name), annotations.size());
    else if (field == u"methods"_s)
        VCOMPARE(root.methods().count(name), annotations.size());
    else
        VCOMPARE(d.component().ids().count(name), annotations.size());
}

// Each level keeps two elements open, so the depths 13, 14 and 15 mean 26, 28 and 30 open
// elements, and 40 means 80.
void TestZelDomAstCreator::deeplyNestedObjects_data()
{
    VTest::addColumn<int>("depth");
    VTest::newRow("one") << 1;
    VTest::newRow("thirteen") << 13;
    VTest::newRow("fourteen") << 14;
    VTest::newRow("fifteen") << 15;
    VTest::newRow("forty") << 40;
}

// Objects nested in each other, each with an annotated binding and an id:
// the elements below the one being built stay where they are however deep
// the nesting goes (two open elements a level), so at every depth the binding
// keeps its annotation and value, the id refers to its own object and the
// object keeps its child.
void TestZelDomAstCreator::deeplyNestedObjects()
{
    VFETCH(int, depth);
    VString code;
    for (int i = 0; i < depth; ++i) {
        const VString n = VString::number(i);
        // Line breaks and not semicolons end the values, so the code of w at level 3 is exactly
        // "3" and can be compared with the level's number.
        code += u"Item { @A"_s + n + u" {} w: "_s + n + u"\nid: o"_s + n + u"\n"_s;
    }
    for (int i = 0; i < depth; ++i)
        code += u"}\n"_s;
    const Doc d = build(code);
    VVERIFY2(d.file->isValid(), d.messages().join(u'\n').toUtf8().constData());
    const VMultiMap<VString, Id> &ids = d.component().ids();
    VCOMPARE(ids.size(), vsizetype(depth));
    VString path = u"$top.zelFileWithPath[\"/work/doc/Main.zel\"].currentItem"_s +
                   u".components[\"\"][0].objects[0]"_s;
    const ZelObject *object = &d.root();
    // Walks down from the root one child at a time. The number n ties the binding, its annotation
    // and the id to their level, so an element that slipped to another level is noticed.
    for (int i = 0; i < depth; ++i) {
        const VString n = VString::number(i);
        VVERIFY2(object, n.toUtf8().constData());
        const Binding *w = valueFromMultimap(object->bindings(), u"w"_s, 0);
        VVERIFY2(w, n.toUtf8().constData());
        VCOMPARE(object->bindings().size(), vsizetype(1));
        VCOMPARE(w->scriptExpressionValue()->code().toString(), n);
        VCOMPARE(w->annotations().size(), vsizetype(1));
        VCOMPARE(w->annotations().first().name(), u"@A"_s + n);
        VCOMPARE(object->idStr(), u"o"_s + n);
        const Id *id = valueFromMultimap(ids, u"o"_s + n, 0);
        VVERIFY2(id, n.toUtf8().constData());
        VCOMPARE(id->referredObjectPath.toString(), path);
        // The innermost level has no child: with a depth of 13 the levels 0 to 11 have one each
        // and level 12 has none.
        VCOMPARE(object->children().size(), vsizetype(i + 1 < depth ? 1 : 0));
        // Becomes null after the innermost level. The check at the top of the loop would catch a
        // chain that ends too early before anything is read through the pointer.
        object = object->children().isEmpty() ? nullptr : &object->children().first();
        // The path grows in step with the object, so at level 2 it ends in
        // .objects[0].children[0].children[0].
        path += u".children[0]"_s;
    }
}

// The first number is the root's and one follows for each of its children. In the third last kind
// of row, "children between other members", 3, 0, 2, 0 means three children of which the second
// has two.
void TestZelDomAstCreator::childrenListsMadeToSize_data()
{
    VTest::addColumn<VString>("code");
    VTest::addColumn<VList<int>>("children"); // of the root, then of its children in turn
    VTest::newRow("no children") << u"Item { x: 1 }"_s << VList<int>{0};
    VTest::newRow("one child") << u"Item { Item {} }"_s << VList<int>{1, 0};
    VTest::newRow("two children") << u"Item { Item {} Text {} }"_s << VList<int>{2, 0, 0};
    VTest::newRow("children between other members")
        << u"Item { Item {} x: 1; function f() {} Item { Item {} Item {} } id: r; Item {} }"_s
        << VList<int>{3, 0, 2, 0};
    // Objects that are not children: an array's, a binding's value, an
    // annotation's.
    VTest::newRow("objects that are no children")
        << u"Item { states: [ State {}, State {} ]; font: Font { Item {} } @A {} Item {} }"_s
        << VList<int>{1, 0};
    VTest::newRow("children of an array's objects")
        << u"Item { data: [ Item { Item {} Item {} Item {} } ] }"_s << VList<int>{0};
}

// An object's children list holds room for its children and no more: the
// builder counts them before the first is added.
void TestZelDomAstCreator::childrenListsMadeToSize()
{
    VFETCH(VString, code);
    VFETCH(VList<int>, children);
    const Doc d = build(code);
    VVERIFY2(d.file->isValid(), d.messages().join(u'\n').toUtf8().constData());
    const ZelObject &root = d.root();
    // Pointers are collected by going over the list by reference, so they lead to the stored
    // objects; a copy would have a capacity that proves nothing about the builder's list.
    VList<const ZelObject *> objects{&root};
    for (const ZelObject &child : root.children())
        objects.append(&child);
    // This also checks the number of the root's children before children[i] is used as an index.
    VCOMPARE(objects.size(), children.size());
    for (vsizetype i = 0; i < objects.size(); ++i) {
        VCOMPARE(objects[i]->children().size(), vsizetype(children[i]));
        // The size would be right with any way of filling the list. Only an equal capacity shows
        // that the room was reserved to measure and the list did not grow while children were
        // added.
        VCOMPARE(objects[i]->children().capacity(), vsizetype(children[i]));
    }
    // The array's objects' own children too.
    for (auto it = root.bindings().begin(); it != root.bindings().end(); ++it) {
        // The pointer is null for bindings that hold no array, so these are skipped. Here the
        // capacity is compared with the list's own size, as the column has no numbers for objects
        // inside arrays.
        if (const VList<ZelObject> *array = it->arrayValue()) {
            for (const ZelObject &o : *array)
                VCOMPARE(o.children().capacity(), o.children().size());
        }
    }
}

VTEST_MAIN(TestZelDomAstCreator)
