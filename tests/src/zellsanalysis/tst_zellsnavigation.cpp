// Where things are declared, where their types are declared, every place
// that names them, and renaming them: over small documents of one folder,
// with the expected places written as the word they are at.

#include "zellsanalysisfixture.h"

#include "zeldom/vzeldomconstants.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VZelLSUtils;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

const ZellsTest::Workspace &documents()
{
    // Box.zel and Main.zel are not written out in this list. They come from boxAndMainWith, and
    // the tables depend on their line numbers just as much.
    static const ZellsTest::Workspace ws(ZellsTest::boxAndMainWith(
        {{u"Uses.zel"_s, u"import VyrBrisk\n"
                         u"\n"
                         u"Item {\n"
                         u"    id: top\n"
                         u"    property Box holder\n"
                         u"    holder: inner\n"
                         u"    property Box second: Box {}\n"
                         u"    Box { id: inner; size: top.width + holder.size }\n"
                         u"    function make(b: Box): Box { return b }\n"
                         u"    function poke() { inner.sizeChanged() }\n"
                         u"}\n"_s},
         {u"Part.zel"_s, u"import VyrBrisk\n"
                         u"Item {\n"
                         u"    component Piece: Item {\n"
                         u"        property int depth\n"
                         u"        function deeper() { return depth + 1 }\n"
                         u"    }\n"
                         u"    function steps(n) {\n"
                         u"        let f = function down(k) { return k > 0 ? down(k - 1) : 0 }\n"
                         u"        return f(n)\n"
                         u"    }\n"
                         u"}\n"_s},
         {u"Shadow.zel"_s, u"import VyrBrisk\n"
                           u"Item {\n"
                           u"    function outer() {\n"
                           u"        let v = 1\n"
                           u"        function inner() { let v = 2; return v }\n"
                           u"        return v + inner()\n"
                           u"    }\n"
                           u"}\n"_s}}));
    return ws;
}

// "File:line:column:length" of a location.
VString placeOf(const ZellsTest::Workspace &ws, const Location &l)
{
    // Line and column are the 1-based ones stored in the location, not ones worked out again from
    // the text. The call of sizeChanged in Uses.zel gives "Uses.zel:10:29:11", so a location with
    // a wrong length fails just as one on a wrong line does.
    return ws.relative(l.filename()) + u':' + VString::number(l.sourceLocation().startLine) + u':' +
           VString::number(l.sourceLocation().startColumn) + u':' +
           VString::number(l.sourceLocation().length);
}

// The place of the `occurrence`-th `word` on the 1-based `line` of a file,
// in the form of placeOf.
VString place(const ZellsTest::Workspace &ws, const VString &file, int line, const VString &word,
              int occurrence = 0)
{
    // Splitting at the line feed makes line n the element n - 1 of the list.
    const VStringList lines = ws.code(file).split(u'\n');
    // A line outside the file gives a text that matches no real place, so a mistake in a table
    // shows up in the failure message and not as an index out of range.
    if (line < 1 || line > lines.size())
        return u"no such line"_s;
    vsizetype column = -1;
    for (int i = 0; i <= occurrence; ++i)
        column = lines.at(line - 1).indexOf(word, column + 1);
    if (column < 0)
        return u"no such word"_s;
    // The index found is 0-based, while source locations count columns from 1.
    return file + u':' + VString::number(line) + u':' + VString::number(column + 1) + u':' +
           VString::number(word.size());
}

// Keeps the order of the usages, so comparing two such lists checks their order and any repeated
// place as well. Usages that are file names are left out here; usagesInFileNames looks at those.
VStringList placesOf(const ZellsTest::Workspace &ws, const Usages &usages)
{
    VStringList places;
    for (const Location &l : usages.usagesInFile())
        places.append(placeOf(ws, l));
    return places;
}

// One expected place in a form short enough for a brace list. The members are plain pointers to
// literals, and places turns them into strings.
struct Place
{
    const char16_t *file;
    int line;
    const char16_t *word;
    // Counted from 0, so leaving it out means the first hit on the line.
    int occurrence = 0;
};

// The result has the order of the list. The tables must therefore be written in the order usages
// are sorted in, by file name and then by position in the file.
VStringList places(const ZellsTest::Workspace &ws, std::initializer_list<Place> list)
{
    VStringList result;
    for (const Place &p : list)
        result.append(place(ws, VString(p.file), p.line, VString(p.word), p.occurrence));
    return result;
}

// The columns of the location tables: the item at `at` code units into the
// marker of a file, and the file and 1-based line expected ("none":
// nothing).
void addLocationColumns()
{
    // The order and types here must match the values locationRow streams, and the names must match
    // those compareLocation fetches.
    VTest::addColumn<VString>("file");
    VTest::addColumn<VString>("marker");
    VTest::addColumn<int>("at");
    VTest::addColumn<VString>("expected");
}

// Takes literals as pointers and converts them to VString, because the columns are declared with
// that type.
void locationRow(const char *what, const char16_t *file, const char16_t *marker, int at,
                 const char16_t *expected)
{
    VTest::newRow(what) << VString(file) << VString(marker) << at << VString(expected);
}

// Fails with both lists when they differ.
void compareListRow(const char *what, const VStringList &got, const VStringList &expected)
{
    // The lists are compared whole, so a missing place, an extra one and a different order all
    // fail. The name of the row goes into the message because the callers run many rows inside a
    // single test function.
    if (got != expected) {
        VFAIL(VString(u"%1: got %2, expected %3"_s)
                  .arg(VString::fromUtf8(what), got.join(u' '), expected.join(u' '))
                  .toUtf8()
                  .constData());
    }
}

// Compares what `find` gives for the running row's item with its expectation.
void compareLocation(std::optional<Location> (*find)(const DomItem &))
{
    // The finder comes in as a function pointer, so the definition and the type definition tests
    // share the lookup and differ in their rows and in the function they pass.
    VFETCH(VString, file);
    VFETCH(VString, marker);
    VFETCH(int, at);
    VFETCH(VString, expected);
    const ZellsTest::Workspace &ws = documents();
    // The offset moves the position into the marker. With "box.size" and 4 it lands on the s of
    // size, past "box.", so the item is the property and not the id in front of it.
    const DomItem item = ws.itemAt(file, marker, at);
    // Without this check, a marker that leads to no item could pass for a row that expects "none".
    VVERIFY(item);
    VCOMPARE(ws.describe(find(item)), expected);
}

} // namespace

// A method ending in _data fills the table for the test of the same name without that ending. The
// other tests loop over rows of their own, as their expected values are lists or records built
// from the documents.
class TestZellsNavigation : public VObject
{
    V_OBJECT(TestZellsNavigation, VObject)

private:
    void findDefinitionOf_data();
    void findDefinitionOf();
    void findTypeDefinitionOf_data();
    void findTypeDefinitionOf();
    void usages();
    void usagesInFileNames();
    void checkNameForRename();
    void renameEdits();
    void renameFiles();
    void renameAcrossModules();

    // The list repeats each test and each _data method declared above, so the two have to be kept
    // in step.
    V_META_BEGIN
    V_SLOT(findDefinitionOf_data)
    V_SLOT(findDefinitionOf)
    V_SLOT(findTypeDefinitionOf_data)
    V_SLOT(findTypeDefinitionOf)
    V_SLOT(usages)
    V_SLOT(usagesInFileNames)
    V_SLOT(checkNameForRename)
    V_SLOT(renameEdits)
    V_SLOT(renameFiles)
    V_SLOT(renameAcrossModules)
    V_META_END
};

void TestZellsNavigation::findDefinitionOf_data()
{
    addLocationColumns();
    const auto row = locationRow;
    // "return a + " is 11 characters long, so the position is on b. The answer is the line of
    // Main.zel that declares b.
    row("JavaScript variable", u"Main.zel", u"return a + b", 11, u"Main.zel:8");
    // The position is on count, behind "width: ". The row "described property" uses the same
    // marker at 0 and asks about width instead, which leads nowhere.
    row("property", u"Main.zel", u"width: count", 7, u"Main.zel:6");
    row("property of another document", u"Main.zel", u"box.size", 4, u"Box.zel:4");
    row("method of another document", u"Main.zel", u"grow(1)", 0, u"Box.zel:6");
    row("property of an inline component", u"Part.zel", u"depth + 1", 0, u"Part.zel:4");
    // Known inside the function expression by its own name.
    row("name of a function expression", u"Part.zel", u"down(k - 1)", 0, u"Part.zel:8");
    row("object id", u"Main.zel", u"root.width }", 0, u"Main.zel:5");
    row("component", u"Main.zel", u"Box {", 0, u"Box.zel:3");
    row("inline component", u"Main.zel", u"Box.Inner", 4, u"Box.zel:8");
    // A qualifier leads to the import that introduces it, not to a document of the imported
    // module.
    row("import qualifier", u"Main.zel", u"VB.Rectangle +", 0, u"Main.zel:2");
    row("attached type", u"Main.zel", u"Keys.onPressed", 0, u"Main.zel:22");
    // A handler leads to the signal it handles.
    row("signal handler", u"Main.zel", u"onHit: grow", 0, u"Box.zel:5");
    // Declared by a type description: not a document of the environment.
    row("described property", u"Main.zel", u"width: count", 0, u"none");
    // Kinds without a rule.
    row("singleton", u"Main.zel", u"SystemInformation", 0, u"none");
    row("enumeration value", u"Main.zel", u"Box.Small", 4, u"none");
    row("enumeration", u"Main.zel", u"Box.Mode", 4, u"none");
    row("grouped property", u"Main.zel", u"font.pixelSize", 0, u"none");
    // The position is on the word function itself, at the start of an expression without a name.
    // The function expression in Part.zel differs in that it has a name to look up.
    row("function expression", u"Main.zel", u"function(dx", 0, u"none");
    row("changed-handler parameter", u"Main.zel", u"return w", 7, u"none");
    // An array literal has no name and no declaration. The usages and rename tests use this same
    // marker for their unsupported case.
    row("array", u"Main.zel", u"[1, 2]", 0, u"none");
}

void TestZellsNavigation::findDefinitionOf()
{
    // The qualification is needed: inside the class the bare name would find the test method,
    // which hides the function of the same name in the namespace.
    compareLocation(&VZelLSUtils::findDefinitionOf);
}

void TestZellsNavigation::findTypeDefinitionOf_data()
{
    addLocationColumns();
    const auto row = locationRow;
    row("component", u"Main.zel", u"VB\n\n", 3, u"Main.zel:4");
    // The position is on the opening brace, which belongs to the object and not to its type name.
    row("object", u"Main.zel", u"Box {", 4, u"Box.zel:3");
    // Offset 14 is inside the word holder, since "property Box " takes up 13 characters. The
    // answer is the declared type of the property.
    row("property definition", u"Uses.zel", u"property Box holder", 14, u"Box.zel:3");
    // "holder:" is 7 characters long, so the position is on the blank after the colon. That
    // selects the binding as a whole, neither the property name nor the script value. The next row
    // does the same with an object as its value.
    row("binding of a script value", u"Uses.zel", u"holder: inner", 7, u"Box.zel:3");
    row("binding of an object", u"Uses.zel", u"second: Box", 7, u"Box.zel:3");
    row("method", u"Uses.zel", u"function make", 9, u"Box.zel:3");
    row("id", u"Uses.zel", u"id: inner", 0, u"Uses.zel:8");
    row("identifier of an id", u"Uses.zel", u"top.width", 0, u"Uses.zel:3");
    row("identifier of a typed property", u"Uses.zel", u"holder.size", 0, u"Box.zel:1");
    // Types from type descriptions are no documents of the environment.
    row("property of a described type", u"Main.zel", u"property int count", 13, u"none");
    row("enumeration item", u"Box.zel", u"Small", 0, u"none");
}

void TestZellsNavigation::findTypeDefinitionOf()
{
    // Qualified for the same reason as in findDefinitionOf: the test method hides the function.
    compareLocation(&VZelLSUtils::findTypeDefinitionOf);
}

void TestZellsNavigation::usages()
{
    const ZellsTest::Workspace &ws = documents();
    struct Row
    {
        const char *what;
        VString file;
        VString marker;
        int at;
        VStringList expected;
    };
    const Row rows[] = {
        // A property with its changed handler, from another document too;
        // a string naming it counts by its text.
        {"property", u"Main.zel"_s, u"box.size"_s, 4,
         places(ws, {{u"Box.zel", 4, u"size"},
                     {u"Box.zel", 6, u"size"},
                     {u"Main.zel", 16, u"size"},
                     {u"Main.zel", 18, u"onSizeChanged"},
                     {u"Main.zel", 23, u"size"},
                     {u"Main.zel", 28, u"size"},
                     {u"Uses.zel", 8, u"size"},
                     {u"Uses.zel", 8, u"size", 1},
                     {u"Uses.zel", 10, u"sizeChanged"}})},
        {"property of the document", u"Main.zel"_s, u"width: count"_s, 7,
         places(ws, {{u"Main.zel", 6, u"count"},
                     {u"Main.zel", 8, u"count"},
                     {u"Main.zel", 9, u"count"},
                     {u"Main.zel", 10, u"onCountChanged"},
                     {u"Main.zel", 10, u"count", 2}})},
        // A handler: the signal's declaration and every handler of it.
        {"signal handler", u"Main.zel"_s, u"onHit: grow"_s, 0,
         places(
             ws,
             {{u"Box.zel", 5, u"hit"}, {u"Main.zel", 17, u"onHit"}, {u"Main.zel", 27, u"onHit"}})},
        // A JavaScript name: a nested function that declares it again hides
        // its uses there.
        {"shadowed variable", u"Shadow.zel"_s, u"return v +"_s, 7,
         places(ws, {{u"Shadow.zel", 4, u"v"}, {u"Shadow.zel", 6, u"v"}})},
        {"variable of a method", u"Main.zel"_s, u"return a + b"_s, 11,
         places(ws,
                {{u"Main.zel", 8, u"b"}, {u"Main.zel", 8, u"b", 1}, {u"Main.zel", 8, u"b", 2}})},
        // An enumeration value: through the first declaration only.
        {"enumeration value", u"Main.zel"_s, u"Box.Small"_s, 4,
         places(ws, {{u"Box.zel", 7, u"Small"}, {u"Main.zel", 23, u"Small"}})},
        {"unsupported kind", u"Main.zel"_s, u"[1, 2]"_s, 0, VStringList()},
    };
    for (const Row &row : rows) {
        const DomItem item = ws.itemAt(row.file, row.marker, row.at);
        // Stops at a marker that finds nothing, which the last row could otherwise mistake for an
        // item without usages.
        VVERIFY2(item, row.what);
        const VStringList got = placesOf(ws, findUsagesOf(item));
        compareListRow(row.what, got, row.expected);
    }
}

void TestZellsNavigation::usagesInFileNames()
{
    // A type with a document of its own names that file; an inline
    // component does not.
    const ZellsTest::Workspace &ws = documents();
    // Without an offset the position is the start of the marker, here the type name Box.
    const Usages box = findUsagesOf(ws.itemAt(u"Main.zel"_s, u"Box {"_s));
    // File name usages hold full paths, so the expectation goes through path and not through the
    // relative form that placeOf writes.
    VCOMPARE(box.usagesInFilename(), VList<VString>{ws.path(u"Box.zel"_s)});
    VVERIFY(placesOf(ws, box).contains(place(ws, u"Main.zel"_s, 14, u"Box"_s)));
    VVERIFY(placesOf(ws, box).contains(place(ws, u"Main.zel"_s, 23, u"Box"_s, 2)));
    // Inner has no file of its own, so renaming it must not touch Box.zel as a file even though it
    // is declared there.
    const Usages inner = findUsagesOf(ws.itemAt(u"Main.zel"_s, u"Box.Inner"_s, 4));
    VVERIFY(inner.usagesInFilename().isEmpty());
    // Its declaration names it too.
    VCOMPARE(placesOf(ws, inner), (VStringList{place(ws, u"Box.zel"_s, 8, u"Inner"_s),
                                               place(ws, u"Main.zel"_s, 23, u"Inner"_s)}));
}

void TestZellsNavigation::checkNameForRename()
{
    const ZellsTest::Workspace &ws = documents();
    const DomItem size = ws.itemAt(u"Main.zel"_s, u"box.size"_s, 4);
    const DomItem handler = ws.itemAt(u"Main.zel"_s, u"onHit: grow"_s);
    // The marker is 15 characters long, so the position is the first character after the colon,
    // past the name of the handler.
    const DomItem changedHandler = ws.itemAt(u"Main.zel"_s, u"onCountChanged:"_s, 15);
    const DomItem id = ws.itemAt(u"Main.zel"_s, u"root.width }"_s);
    // Offset 5 is the opening brace, so the scope is that of the object. The strong reference
    // keeps the scope alive while the rows below hold it.
    const ScopePtr root = ws.itemAt(u"Main.zel"_s, u"Item {"_s, 5).semanticScope().toStrongRef();
    const ScopePtr box = ws.itemAt(u"Main.zel"_s, u"Box {"_s, 4).semanticScope().toStrongRef();
    // Checked before the table is built, so that a failing row points to a rule about names and
    // not to a marker that found nothing.
    VVERIFY(size && handler && changedHandler && id && root && box);
    // These are 1048576 letters and nothing else, so the refusal expected below can come from the
    // length alone.
    const VString longName(1024 * 1024, u'a');

    struct Row
    {
        const char *what;
        DomItem item;
        VString newName;
        // Without a type, the check works out for itself what the item refers to. A type given
        // here counts instead: one row passes the item for size together with a type for
        // countChanged and expects the message for changed signals.
        std::optional<ExpressionType> type;
        VString message; // empty: allowed
    };
    const VString invalid = u"Invalid EcmaScript identifier!"_s;
    const Row rows[] = {
        {"allowed", size, u"weight"_s, std::nullopt, VString()},
        {"empty", size, VString(), std::nullopt, invalid},
        {"blank", size, u"a b"_s, std::nullopt, invalid},
        {"path", size, u"../x"_s, std::nullopt, invalid},
        {"slash", size, u"a/b"_s, std::nullopt, invalid},
        {"keyword", size, u"return"_s, std::nullopt, invalid},
        {"one megabyte", size, longName, std::nullopt, invalid},
        // An escape is a name only once read: the edits would hold it as
        // typed.
        {"escape", size, u"\\u0061bc"_s, std::nullopt,
         u"A new name cannot hold escape sequences."_s},
        {"escape of a valid name character", size, u"we\\u0069ght"_s, std::nullopt,
         u"A new name cannot hold escape sequences."_s},
        {"nothing to rename", ws.itemAt(u"Main.zel"_s, u"[1, 2]"_s), u"x"_s, std::nullopt,
         u"Requested item cannot be renamed"_s},
        {"handler to no handler", handler, u"bang"_s, std::nullopt,
         u"Invalid name for a signal handler identifier."_s},
        {"handler to a handler", handler, u"onBang"_s, std::nullopt, VString()},
        {"changed signal to no changed signal", size, u"countSwitched"_s,
         ExpressionType{u"countChanged"_s, root, PropertyChangedSignalIdentifier},
         u"Invalid name for a property changed signal."_s},
        {"changed handler to no changed handler", changedHandler, u"onCount"_s, std::nullopt,
         u"Invalid name for a property changed handler identifier."_s},
        {"changed handler", changedHandler, u"onTotalChanged"_s, std::nullopt, VString()},
        {"id in upper case", id, u"Root"_s, std::nullopt,
         u"Object id names cannot start with an upper case letter."_s},
        {"id starting with a non-ASCII capital", id, u"\u00c4rger"_s, std::nullopt,
         u"Object id names cannot start with an upper case letter."_s},
        {"id starting with an underscore", id, u"_root"_s, std::nullopt, VString()},
        {"id starting with a non-ASCII small letter", id, u"\u00e4rger"_s, std::nullopt, VString()},
        {"no owner", size, u"x"_s, ExpressionType{u"nothing"_s, box, PropertyIdentifier},
         u"Renaming has not been implemented for the requested item."_s},
        {"described type", ws.itemAt(u"Main.zel"_s, u"width: count"_s), u"breadth"_s, std::nullopt,
         u"Cannot rename items defined in non-ZEL files."_s},
        // Names of a function's scope and ids of child objects are the
        // document's, though their own scopes are no document scopes.
        {"variable of a function", ws.itemAt(u"Main.zel"_s, u"let b = a"_s, 4), u"c2"_s,
         std::nullopt, VString()},
        {"id of a child object", ws.itemAt(u"Main.zel"_s, u"box.size"_s), u"crate"_s, std::nullopt,
         VString()},
    };
    for (const Row &row : rows) {
        const std::optional<RequestError> error =
            VZelLSUtils::checkNameForRename(row.item, row.newName, row.type);
        // An error must be present exactly when a message is expected, so an unexpected refusal
        // fails as well as a missing one.
        VVERIFY2(bool(error) == !row.message.isEmpty(), row.what);
        if (error) {
            VVERIFY2(error->message == row.message, row.what);
            // The reason for a refusal is in the message; the code stays 0 in each of these rows.
            VVERIFY2(error->code == 0, row.what);
        }
    }
}

void TestZellsNavigation::renameEdits()
{
    const ZellsTest::Workspace &ws = documents();
    struct Row
    {
        const char *what;
        VString marker;
        int at;
        VString newName;
        VStringList expected; // "place=replacement", in the order of the usages
    };
    // Writes an expected edit in the form the loop below builds from a real one. The call of
    // sizeChanged in Uses.zel becomes "Uses.zel:10:29:11=weightChanged": the place has the length
    // of the old word, and the replacement follows it.
    const auto edit = [&ws](const char16_t *file, int line, const char16_t *word,
                            const char16_t *replacement, int occurrence = 0) {
        return place(ws, VString(file), line, VString(word), occurrence) + u'=' +
               VString(replacement);
    };
    const Row rows[] = {
        // Each form of the name gets the same form of the new name.
        {"property",
         u"box.size"_s,
         4,
         u"weight"_s,
         {edit(u"Box.zel", 4, u"size", u"weight"), edit(u"Box.zel", 6, u"size", u"weight"),
          edit(u"Main.zel", 16, u"size", u"weight"),
          edit(u"Main.zel", 18, u"onSizeChanged", u"onWeightChanged"),
          edit(u"Main.zel", 23, u"size", u"weight"), edit(u"Main.zel", 28, u"size", u"weight"),
          edit(u"Uses.zel", 8, u"size", u"weight"), edit(u"Uses.zel", 8, u"size", u"weight", 1),
          edit(u"Uses.zel", 10, u"sizeChanged", u"weightChanged")}},
        // A handler renamed to a handler renames the signal.
        {"signal handler",
         u"onHit: grow"_s,
         0,
         u"onBang"_s,
         {edit(u"Box.zel", 5, u"hit", u"bang"), edit(u"Main.zel", 17, u"onHit", u"onBang"),
          edit(u"Main.zel", 27, u"onHit", u"onBang")}},
        {"changed handler",
         u"onCountChanged:"_s,
         15,
         u"onTotalChanged"_s,
         {edit(u"Main.zel", 6, u"count", u"total"), edit(u"Main.zel", 8, u"count", u"total"),
          edit(u"Main.zel", 9, u"count", u"total"),
          edit(u"Main.zel", 10, u"onCountChanged", u"onTotalChanged"),
          edit(u"Main.zel", 10, u"count", u"total", 2)}},
        // No path is ever built from these.
        {"path as a new name", u"box.size"_s, 4, u"../x"_s, {}},
        {"keyword as a new name", u"box.size"_s, 4, u"if"_s, {}},
        {"escape in a new name", u"box.size"_s, 4, u"\\u0061bc"_s, {}},
        // Nothing to change.
        {"the same name", u"box.size"_s, 4, u"size"_s, {}},
        {"a handler to its own name", u"onHit: grow"_s, 0, u"onHit"_s, {}},
    };
    for (const Row &row : rows) {
        // renameUsagesOf is called here without checkNameForRename before it. The rows with
        // unusable names expect no edits, so it has to refuse those names on its own.
        const RenameUsages rename =
            renameUsagesOf(ws.itemAt(u"Main.zel"_s, row.marker, row.at), row.newName, {});
        VStringList got;
        for (const Edit &e : rename.renameInFile())
            got.append(placeOf(ws, e.location) + u'=' + e.replacement);
        compareListRow(row.what, got, row.expected);
        // None of these items is a type with its own document, so no file may be renamed.
        VVERIFY2(rename.renameInFilename().isEmpty(), row.what);
    }

    // A changed signal renamed to a changed signal renames its property in
    // every form, as the property itself does.
    const RenameUsages fromSignal =
        renameUsagesOf(ws.itemAt(u"Uses.zel"_s, u"sizeChanged()"_s), u"weightChanged"_s, {});
    VStringList got;
    for (const Edit &e : fromSignal.renameInFile())
        got.append(placeOf(ws, e.location) + u'=' + e.replacement);
    // This relies on the property row staying first in the table, as both renames turn size into
    // weight.
    compareListRow("changed signal", got, rows[0].expected);
}

void TestZellsNavigation::renameFiles()
{
    // A type with a document of its own is renamed with its file, in the
    // same folder and with the same suffix.
    const ZellsTest::Workspace ws({{u"ui/Panel.ui.zel"_s, u"import VyrBrisk\nItem {}\n"_s},
                                   {u"ui/Crate.zel"_s, u"import VyrBrisk\nItem {}\n"_s},
                                   {u"ui/Screen.zel"_s, u"import VyrBrisk\n"
                                                        u"Item {\n"
                                                        u"    Panel {}\n"
                                                        u"    Crate {}\n"
                                                        u"}\n"_s}});
    // File names are relative to the workspace here, and path makes them absolute for the
    // comparison.
    struct Row
    {
        VString word;
        VString newName;
        VString oldFile;
        VString newFile;
    };
    // The whole suffix is kept: Panel.ui.zel becomes Board.ui.zel, not Board.zel.
    const Row rows[] = {
        {u"Panel"_s, u"Board"_s, u"ui/Panel.ui.zel"_s, u"ui/Board.ui.zel"_s},
        {u"Crate"_s, u"Box"_s, u"ui/Crate.zel"_s, u"ui/Box.zel"_s},
    };
    for (const Row &row : rows) {
        // The marker is found in the document that uses the type, so the rename starts from a
        // usage and has to find the declaring file from there.
        const DomItem item = ws.itemAt(u"ui/Screen.zel"_s, row.word + u" {"_s);
        VVERIFY(!VZelLSUtils::checkNameForRename(item, row.newName, {}));
        const RenameUsages rename = renameUsagesOf(item, row.newName, {});
        // The one edit is in Screen.zel. The document of the type does not name itself, so its
        // text stays as it is. The workspace does not change either, which lets the second row
        // work on the same files.
        VCOMPARE(rename.renameInFile().size(), vsizetype(1));
        VCOMPARE(rename.renameInFile().first().replacement, row.newName);
        VCOMPARE(placeOf(ws, rename.renameInFile().first().location),
                 place(ws, u"ui/Screen.zel"_s, row.word == u"Panel"_s ? 3 : 4, row.word));
        VCOMPARE(rename.renameInFilename().size(), vsizetype(1));
        VCOMPARE(rename.renameInFilename().first().oldFilename, ws.path(row.oldFile));
        VCOMPARE(rename.renameInFilename().first().newFilename, ws.path(row.newFile));
    }

    // A component's name is its file's name: a type name, an upper-case
    // letter and then letters, digits and underscores.
    const VString notTypeName = u"Component names start with an upper case letter and hold only "
                                u"letters, digits and underscores."_s;
    struct Check
    {
        VString newName;
        VString message; // empty: allowed
    };
    const Check checks[] = {
        {u"Crate2_b"_s, VString()}, {u"\u00c4rger"_s, VString()},
        {u"other"_s, notTypeName},  {u"con"_s, notTypeName},
        {u"$x"_s, notTypeName},     {u"_1"_s, notTypeName},
        {u"A$b"_s, notTypeName},    {u"\\u0041bc"_s, u"A new name cannot hold escape sequences."_s},
    };
    const DomItem crate = ws.itemAt(u"ui/Screen.zel"_s, u"Crate {"_s);
    for (const Check &check : checks) {
        const std::optional<RequestError> error =
            VZelLSUtils::checkNameForRename(crate, check.newName, {});
        VVERIFY2(bool(error) == !check.message.isEmpty(), check.newName.toUtf8().constData());
        if (error)
            VCOMPARE(error->message, check.message);
        // No file is ever named by a refused name.
        if (error) {
            // Asked directly, without regard to the error above, because a caller may skip the
            // check and must still get no file name built from such a name.
            VVERIFY2(renameUsagesOf(crate, check.newName, {}).renameInFilename().isEmpty(),
                     check.newName.toUtf8().constData());
        }
    }
    // The same name: no edit, no file renamed onto itself.
    const RenameUsages same = renameUsagesOf(crate, u"Crate"_s, {});
    VVERIFY(same.renameInFile().isEmpty());
    VVERIFY(same.renameInFilename().isEmpty());
}

void TestZellsNavigation::renameAcrossModules()
{
    // A property declared by a document of the module Lib, used from
    // Main.zel, which belongs to no module.
    const ZellsTest::Workspace &ws = documents();
    // The scope is put together by hand and handed over inside the expression type, so no document
    // of a module Lib has to exist.
    const VZelJSScope::Ptr widget = VZelJSScope::create();
    // Types written as documents are composite. A type that is not defined in a ZEL file is
    // refused for another reason, as in the row "described type" above, and the module would not
    // be what is tested.
    widget->setIsComposite(true);
    widget->setOwnModuleName(u"Lib"_s);
    VZelJSMetaProperty knob;
    knob.setPropertyName(u"knob"_s);
    // The scope has to declare the property, since a name without an owner is refused with a
    // different message.
    widget->insertPropertyIdentifier(knob);
    // This item supplies the place of the usage, and with it the module the request comes from.
    // What is renamed comes from the expression type.
    const DomItem usage = ws.itemAt(u"Main.zel"_s, u"box.size"_s, 4);
    const std::optional<RequestError> error = VZelLSUtils::checkNameForRename(
        usage, u"dial"_s, ExpressionType{u"knob"_s, widget, PropertyIdentifier});
    VVERIFY(error);
    VCOMPARE(error->message, u"Cannot rename items defined in the \"Lib\" module from a usage in "
                             u"the \"\" module."_s);
    // The same module: allowed.
    widget->setOwnModuleName(VString());
    // The module name is the one thing that changed on the same scope, so it alone decided the
    // refusal above.
    VVERIFY(!VZelLSUtils::checkNameForRename(
        usage, u"dial"_s, ExpressionType{u"knob"_s, widget, PropertyIdentifier}));
}

VTEST_MAIN(TestZellsNavigation)
