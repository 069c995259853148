// Mutable handles: resolving their path again on every access, navigation,
// errors reported through them, typed access, the operations on kinds they do
// not apply to, and their debug output.

#include "zeldommocktree.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldommutableitem.h"

#include "vyr/core/vcborarray.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <memory>
#include <utility>

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A file at "$env.data" whose named values can be changed in place; it
// also holds an object ("object") and a script expression ("expression").
class DataFile : public JsFile
{
public:
    // The path is fixed and does not depend on an environment; the fixture never adds the file to
    // one. The error paths and debug texts expected below all start with it.
    Path canonicalPath(const DomItem &) const override
    {
        return Path::fromRoot(PathRoot::Env).withField(u"data");
    }
    // The visitor gets the entries first, then the object, then the expression, and a false result
    // from it ends the iteration at once. The lambdas capture the loop variables by reference, so
    // a visitor must call them during its own call and not keep them.
    bool iterateDirectSubpaths(const DomItem &self, DirectVisitor v) const override
    {
        for (const auto &e : entries) {
            const PathEls::Field f(e.first);
            if (!v(f, [&self, &f, &e]() { return self.subDataItem(f, e.second); }))
                return false;
        }
        // The object is passed by address, so the item stands for the member itself and not for a
        // copy. mutableAs() relies on this when it compares the pointer with the member's address.
        // The expression is passed as a shared pointer instead.
        if (!v(PathEls::Field(u"object"), [this, &self]() { return self.copy(&object); }))
            return false;
        return v(PathEls::Field(u"expression"), [this, &self]() { return self.copy(expression); });
    }
    std::shared_ptr<OwningItem> doCopy(const DomItem &) const override
    {
        // The copy gets its own entries and object, but its expression pointer still refers to the
        // same ScriptExpression as the source.
        return std::make_shared<DataFile>(*this);
    }
    void set(const char16_t *name, const VCborValue &value)
    {
        // Names are compared by their text, not by pointer. A known name keeps its position and
        // only its value changes; a new one goes to the end. As long as values are added through
        // this function, no name occurs twice.
        for (auto &e : entries) {
            if (VStringView(e.first) == VStringView(name)) {
                e.second = value;
                return;
            }
        }
        entries.append({name, value});
    }

    // Field names are literals: the paths made from them keep views.
    VList<std::pair<const char16_t *, VCborValue>> entries;
    // The object is given the same path under which iterateDirectSubpaths() offers it. The paths
    // of elements later added to it start from there, for example .object.children[0].
    ZelObject object{Path::fromField(u"object")};
    std::shared_ptr<ScriptExpression> expression = std::make_shared<ScriptExpression>();
};

struct Fixture
{
    Fixture()
    {
        file->set(u"a", VCborValue(1));
        file->set(u"b", VCborValue(VCborArray{VCborValue(u"x"_s), VCborValue(u"y"_s)}));
        // The item shares ownership of the file, so later changes made through the file pointer
        // are visible to handles that resolve from this item.
        fileItem = DomItem().copy(file);
    }
    std::shared_ptr<DataFile> file = std::make_shared<DataFile>();
    DomItem fileItem;
};

ErrorMessage message(const char *text)
{
    return ErrorMessage(VString::fromUtf8(text), ErrorGroups{ErrorGroup("Test")},
                        ErrorLevel::Warning);
}

VString debugText(const MutableDomItem &m)
{
    VString text;
    // The temporary VDebug is destroyed at the end of this statement, so the text is complete
    // before it is returned.
    VDebug(&text) << m;
    return text;
}

// The values pass through the data tables as int and are cast back before apply() is called.
enum class Op {
    SetChildren,
    SetAnnotations,
    SetNextScopePath,
    SetScript,
    SetCode,
    AddPrototypePath,
    AddChild,
    AddAnnotation,
};

MutableDomItem apply(MutableDomItem &m, Op op)
{
    // There is no default case, which lets compilers point out an operation added to the enum but
    // not handled here. The return after the switch is reached only for a value outside the enum.
    switch (op) {
    case Op::SetChildren:
        return m.setChildren(VList<ZelObject>{ZelObject()});
    case Op::SetAnnotations:
        return m.setAnnotations(VList<ZelObject>{ZelObject()});
    case Op::SetNextScopePath:
        return m.setNextScopePath(Path::fromField(u"next"));
    case Op::SetScript:
        return m.setScript(std::make_shared<ScriptExpression>());
    case Op::SetCode:
        return m.setCode(u"1 + 2"_s);
    case Op::AddPrototypePath:
        return m.addPrototypePath(Path::fromField(u"proto"));
    case Op::AddChild:
        return m.addChild(ZelObject());
    case Op::AddAnnotation:
        return m.addAnnotation(ZelObject());
    }
    return MutableDomItem();
}

} // namespace

class TestZelDomMutable : public VObject
{
    V_OBJECT(TestZelDomMutable, VObject)

private:
    void emptyHandle();
    void fromItem();
    void resolvesAgain();
    void navigation_data();
    void navigation();
    void containerWithoutResolving();
    void errorsReachTheOwner();
    void mutableAs();
    void unsupportedKinds_data();
    void unsupportedKinds();
    void objectOperations_data();
    void objectOperations();
    void setCodeOnHeldExpression();
    void debugOutput_data();
    void debugOutput();
    void overMockTree_data();
    void overMockTree();

    V_META_BEGIN
    V_SLOT(emptyHandle)
    V_SLOT(fromItem)
    V_SLOT(resolvesAgain)
    V_SLOT(navigation_data)
    V_SLOT(navigation)
    V_SLOT(containerWithoutResolving)
    V_SLOT(errorsReachTheOwner)
    V_SLOT(mutableAs)
    V_SLOT(unsupportedKinds_data)
    V_SLOT(unsupportedKinds)
    V_SLOT(objectOperations_data)
    V_SLOT(objectOperations)
    V_SLOT(setCodeOnHeldExpression)
    V_SLOT(debugOutput_data)
    V_SLOT(debugOutput)
    V_SLOT(overMockTree_data)
    V_SLOT(overMockTree)
    V_META_END
};

void TestZelDomMutable::emptyHandle()
{
    // Every access and step on an empty handle has to give another empty result, so callers can
    // chain calls and check only at the end.
    const MutableDomItem m;
    VVERIFY(!m.item());
    VVERIFY(!m.owner());
    VVERIFY(!m.pathFromOwner());
    VCOMPARE(m.internalKindStr(), u"Empty"_s);
    VVERIFY(m.canonicalFilePath().isEmpty());
    VVERIFY(!m.field(u"a").item());
    VVERIFY(!m.index(0).item());
    VVERIFY(!m.environment().item());
    VVERIFY(!m.container().item());
    VVERIFY(!m.mutableAs<ZelObject>());

    // A message added through the empty handle goes to the default handler.
    ZelDomTest::DefaultHandlerCapture capture;
    m.addError(message("lost"));
    VCOMPARE(capture.summary(), VStringList({u"Warning: lost"_s}));
}

void TestZelDomMutable::fromItem()
{
    Fixture f;
    const DomItem b1 = f.fileItem.field(u"b").index(1);
    VCOMPARE(b1.value(), VCborValue(u"y"_s));
    const MutableDomItem m(b1);
    // The handle splits the item into its owner and the rest of the path. For the second entry of
    // b the owner is the whole file and the path is .b[1]; comparing the ids shows that the owner
    // is the same object.
    VCOMPARE(m.owner().internalKind(), DomType::JsFile);
    VCOMPARE(m.owner().id(), f.fileItem.id());
    VCOMPARE(m.pathFromOwner(), Path::fromField(u"b").withIndex(1));
    VCOMPARE(m.item().value(), VCborValue(u"y"_s));
    VCOMPARE(m.internalKindStr(), u"ConstantData"_s);

    // A handle on the owner itself has an empty path.
    const MutableDomItem o(f.fileItem);
    VVERIFY(!o.pathFromOwner());
    VCOMPARE(o.item().id(), f.fileItem.id());

    const MutableDomItem explicitPath(f.fileItem, Path::fromField(u"a"));
    VCOMPARE(explicitPath.item().value(), VCborValue(1));
}

void TestZelDomMutable::resolvesAgain()
{
    Fixture f;
    const DomItem before = f.fileItem.field(u"a");
    const MutableDomItem m(before);
    const MutableDomItem later(f.fileItem, Path::fromField(u"c"));
    VVERIFY(!later.item()); // nothing there yet

    // Prepending moves a from position 0 to position 1. A handle that remembered the position
    // would now read the 0 of z; one that looks up the name reads 2.
    f.file->entries.prepend({u"z", VCborValue(0)}); // entries before it
    f.file->set(u"a", VCborValue(2));
    f.file->set(u"c", VCborValue(3));
    VCOMPARE(before.value(), VCborValue(1)); // an item handle never resolves again
    VCOMPARE(m.item().value(), VCborValue(2));
    VCOMPARE(later.item().value(), VCborValue(3));

    // With the entries gone the handle still has its owner and path but finds nothing, and it
    // reports the kind Empty.
    f.file->entries.clear();
    VVERIFY(!m.item());
    VCOMPARE(m.internalKindStr(), u"Empty"_s);
}

void TestZelDomMutable::navigation_data()
{
    VTest::addColumn<VString>("start"); // path from the owner
    VTest::addColumn<VString>("op");
    VTest::addColumn<VString>("arg");
    VTest::addColumn<VString>("path"); // path from the owner of the result
    VTest::addColumn<VCborValue>("value");

    VTest::newRow("field") << VString() << u"field"_s << u"b"_s << u".b"_s
                           << VCborValue(VCborArray{VCborValue(u"x"_s), VCborValue(u"y"_s)});
    VTest::newRow("index") << u".b"_s << u"index"_s << u"0"_s << u".b[0]"_s << VCborValue(u"x"_s);
    VTest::newRow("path") << VString() << u"path"_s << u".b[1]"_s << u".b[1]"_s
                          << VCborValue(u"y"_s);
    // A step to something that does not exist gives the empty handle, so the expected path is
    // empty too. This differs from building a handle directly with a path, which keeps the path
    // even when nothing is there yet.
    VTest::newRow("missing field")
        << VString() << u"field"_s << u"nope"_s << VString() << VCborValue(VCborValue::Undefined);
    // The array b has two entries, at 0 and 1, so 2 is the first index past its end.
    VTest::newRow("index past end")
        << u".b"_s << u"index"_s << u"2"_s << VString() << VCborValue(VCborValue::Undefined);
}

void TestZelDomMutable::navigation()
{
    VFETCH(VString, start);
    VFETCH(VString, op);
    VFETCH(VString, arg);
    VFETCH(VString, path);
    VFETCH(VCborValue, value);
    Fixture f;
    const MutableDomItem m(f.fileItem, Path::fromString(start));
    MutableDomItem res;
    if (op == u"field"_s)
        res = m.field(arg);
    else if (op == u"index"_s)
        res = m.index(arg.toInt());
    else
        res = m.path(Path::fromString(arg));
    VCOMPARE(res.pathFromOwner(), Path::fromString(path));
    VCOMPARE(res.item().value(), value);
    // The expected path is empty just in the rows where nothing is found, so it also tells whether
    // the result should have an owner.
    VCOMPARE(bool(res.owner()), !path.isEmpty());
}

void TestZelDomMutable::containerWithoutResolving()
{
    Fixture f;
    // Nothing exists at ".children[2]": the container is cut from the path.
    const MutableDomItem child(f.fileItem, Path::fromField(u"children").withIndex(2));
    VVERIFY(!child.item());
    // Cutting the last step from .children[2] leaves .children, and the owner stays the same.
    // Neither path needs to resolve for this.
    const MutableDomItem c = child.container();
    VCOMPARE(c.pathFromOwner(), Path::fromField(u"children"));
    VCOMPARE(c.owner().id(), f.fileItem.id());
    // One step up from a value of the owner is the owner.
    const MutableDomItem a(f.fileItem.field(u"a"));
    // For .a nothing is left once the step is cut, and an empty path together with an owner means
    // the owner itself. It must not be confused with the empty handle, which has no owner.
    VCOMPARE(a.container().item().id(), f.fileItem.id());
    VVERIFY(!a.container().pathFromOwner());
}

void TestZelDomMutable::errorsReachTheOwner()
{
    Fixture f;
    ErrorHandler h;
    {
        // The block ends the life of the handle, so whatever the error handler still needs
        // afterwards it has to hold itself.
        const MutableDomItem m(f.fileItem.field(u"b").index(0));
        h = m.errorHandler();
        m.addError(message("direct"));
    }
    f.fileItem = DomItem(); // the handler alone keeps the owner alive
    const std::weak_ptr<DataFile> weak = f.file;
    f.file.reset();
    // The file item and the fixture's pointer have been given up and the weak pointer does not
    // count as an owner, so the file can be alive only through the handler.
    VVERIFY(!weak.expired());
    h(message("through handler"));
    h(message("through handler")); // stored once
    // From here on the test holds the file itself, which lets it release the handler further down
    // without losing the file.
    const std::shared_ptr<DataFile> file = weak.lock();
    const VMultiMap<Path, ErrorMessage> errors = file->localErrors();
    // Three messages were sent, but the two through the handler are equal and count once: "direct"
    // and "through handler" make 2. Both are stored under the owner's path followed by the
    // handle's, $env.data and .b[0].
    VCOMPARE(errors.size(), vsizetype(2));
    const Path where = Path::fromString(u"$env.data.b[0]"_s);
    VCOMPARE(errors.values(where).size(), vsizetype(2));
    VStringList texts;
    for (const ErrorMessage &e : errors.values(where))
        texts.append(e.message);
    // Sorting makes the comparison independent of the order in which the map returns the messages
    // of one path.
    texts.sort();
    VCOMPARE(texts, VStringList({u"direct"_s, u"through handler"_s}));
    h = nullptr;
    file.get(); // keep until here
}

void TestZelDomMutable::mutableAs()
{
    Fixture f;
    const MutableDomItem obj(f.fileItem.field(u"object"));
    VCOMPARE(obj.pathFromOwner(), Path::fromField(u"object"));
    // Equal addresses show that typed access gives the element inside the file, so a change
    // through the pointer changes the file. On a plain value or on the file itself the type does
    // not match and the result is null.
    VCOMPARE(obj.mutableAs<ZelObject>(), &f.file->object);
    VVERIFY(!MutableDomItem(f.fileItem.field(u"a")).mutableAs<ZelObject>());
    VVERIFY(!MutableDomItem(f.fileItem).mutableAs<ZelObject>());
}

void TestZelDomMutable::unsupportedKinds_data()
{
    VTest::addColumn<VString>("target"); // the field the handle stands on
    VTest::addColumn<int>("op");
    VTest::addColumn<VString>("warning");

    const struct
    {
        const char *name;
        Op op;
    } ops[] = {{"setChildren", Op::SetChildren},
               {"setAnnotations", Op::SetAnnotations},
               {"setNextScopePath", Op::SetNextScopePath},
               {"setScript", Op::SetScript},
               {"setCode", Op::SetCode},
               {"addPrototypePath", Op::AddPrototypePath},
               {"addChild", Op::AddChild},
               {"addAnnotation", Op::AddAnnotation}};
    for (const auto &o : ops) {
        // Only setScript and setCode log a warning on a kind they do not apply to; the other six
        // return the empty handle silently. For setCode on the field a, the expected text is:
        // setCode called on "ConstantData".
        const bool warns = o.op == Op::SetScript || o.op == Op::SetCode;
        const VString called = VString::fromUtf8(o.name) + u" called on "_s;
        VTest::newRow((std::string("constant/") + o.name).c_str())
            << u"a"_s << int(o.op) << (warns ? called + u"\"ConstantData\""_s : VString());
        // An object holds no code of its own.
        if (warns) {
            // An object supports the other six operations, which objectOperations() covers, so
            // only these two are tried on it. That makes 8 + 2 = 10 rows.
            VTest::newRow((std::string("object/") + o.name).c_str())
                << u"object"_s << int(o.op) << called + u"\"ZelObject\""_s;
        }
    }
}

void TestZelDomMutable::unsupportedKinds()
{
    VFETCH(VString, target);
    VFETCH(int, op);
    VFETCH(VString, warning);
    Fixture f;
    MutableDomItem m(f.fileItem.field(target));
    // The handle must stand on an existing element, or the operation might be refused for being
    // empty and not for its kind.
    VVERIFY(m.item());
    // The expected warning is announced before the operation runs. With failOnWarning() set as
    // well, a further or different warning fails the row, and so does any warning in a row that
    // expects none.
    if (!warning.isEmpty())
        VTest::ignoreMessage(VtWarningMsg, warning.toUtf8().constData());
    VTest::failOnWarning();
    const MutableDomItem res = apply(m, Op(op));
    // Nothing was done: the empty handle, not a handle on the owner.
    VVERIFY(!res.owner());
    VVERIFY(!res.pathFromOwner());
    VVERIFY(!res.item());
    // The element is untouched and still found.
    VCOMPARE(m.item().internalKind(), f.fileItem.field(target).internalKind());
    VCOMPARE(f.fileItem.field(u"a").value(), VCborValue(1));
}

void TestZelDomMutable::objectOperations_data()
{
    VTest::addColumn<int>("op");
    VTest::addColumn<VString>("field");  // the field the operation changes
    // Each row starts with a new fixture whose object is still empty, so both setting a list of
    // one element and adding one element end at 1.
    VTest::addColumn<vint64>("entries"); // its entries afterwards (-1: a reference)
    VTest::newRow("setChildren") << int(Op::SetChildren) << u"children"_s << vint64(1);
    VTest::newRow("setAnnotations") << int(Op::SetAnnotations) << u"annotations"_s << vint64(1);
    VTest::newRow("setNextScopePath") << int(Op::SetNextScopePath) << u"nextScope"_s << vint64(-1);
    VTest::newRow("addPrototypePath") << int(Op::AddPrototypePath) << u"prototypes"_s << vint64(1);
    VTest::newRow("addChild") << int(Op::AddChild) << u"children"_s << vint64(1);
    VTest::newRow("addAnnotation") << int(Op::AddAnnotation) << u"annotations"_s << vint64(1);
}

void TestZelDomMutable::objectOperations()
{
    VFETCH(int, op);
    VFETCH(VString, field);
    VFETCH(vint64, entries);
    Fixture f;
    MutableDomItem m(f.fileItem.field(u"object"));
    VTest::failOnWarning();
    const MutableDomItem res = apply(m, Op(op));
    VVERIFY(res.item());
    // The result is read through the file item and not through the returned handle, which shows
    // that the change was made in the document.
    const DomItem changed = f.fileItem.field(u"object").field(field);
    if (entries < 0) {
        // The next scope is a single reference and not a list, so there is no number of entries to
        // compare.
        VCOMPARE(changed.internalKind(), DomType::Reference);
    } else {
        // The elements are created without a path of their own, so the operation has to give them
        // one: after addChild the new object answers with .object.children[0].
        VCOMPARE(changed.indexes(), entries);
        // The new element knows where it is stored.
        VCOMPARE(changed.index(0).pathFromOwner(),
                 Path::fromField(u"object").withField(field).withIndex(0));
    }
}

void TestZelDomMutable::setCodeOnHeldExpression()
{
    Fixture f;
    // The expression reached through the document: its owner is the
    // document, not an expression, so nothing happens and nothing is logged.
    MutableDomItem viaDocument(f.fileItem, Path::fromField(u"expression"));
    // The kind is the one setCode applies to, so the call cannot be turned down for its kind. This
    // is why no warning is expected here, unlike in unsupportedKinds().
    VCOMPARE(viaDocument.item().internalKind(), DomType::ScriptExpression);
    VTest::failOnWarning();
    const MutableDomItem res = viaDocument.setCode(u"x"_s);
    VVERIFY(!res.owner());
    VVERIFY(!res.item());
}

void TestZelDomMutable::debugOutput_data()
{
    VTest::addColumn<VString>("path");
    VTest::addColumn<VString>("text");

    // The text holds the kind and the owner's canonical path joined with the path from the owner:
    // $env.data and .b[1] give $env.data.b[1]. A handle that does not resolve still prints its
    // full path, with the kind Empty.
    VTest::newRow("owner") << VString() << u"MutableDomItem(JsFile, $env.data)"_s;
    VTest::newRow("value") << u".b[1]"_s << u"MutableDomItem(ConstantData, $env.data.b[1])"_s;
    VTest::newRow("object") << u".object"_s << u"MutableDomItem(ZelObject, $env.data.object)"_s;
    VTest::newRow("unresolved") << u".gone"_s << u"MutableDomItem(Empty, $env.data.gone)"_s;
}

void TestZelDomMutable::debugOutput()
{
    VFETCH(VString, path);
    VFETCH(VString, text);
    Fixture f;
    VCOMPARE(debugText(MutableDomItem(f.fileItem, Path::fromString(path))), text);
    // The empty handle has neither owner nor path, so nothing follows the comma.
    VCOMPARE(debugText(MutableDomItem()), u"MutableDomItem(Empty, )"_s);
}

void TestZelDomMutable::overMockTree_data()
{
    VTest::addColumn<VString>("path"); // from the mock owner
    VTest::addColumn<int>("val1");
    VTest::addColumn<VString>("text");

    VTest::newRow("object") << u".obj1"_s << 1
                            << u"MutableDomItem(MockObject, $env.testOwner.obj1)"_s;
    VTest::newRow("nested") << u".obj2.obj2_2"_s << 5
                            << u"MutableDomItem(MockObject, $env.testOwner.obj2.obj2_2)"_s;
    VTest::newRow("list entry") << u".list[1]"_s << 20
                                << u"MutableDomItem(MockObject, $env.testOwner.list[1])"_s;
}

void TestZelDomMutable::overMockTree()
{
    VFETCH(VString, path);
    VFETCH(int, val1);
    VFETCH(VString, text);
    // The mock tree adds what the fixture lacks: its items are reached through an environment, and
    // its elements are nested objects and list entries instead of plain values.
    const ZelDomTest::MockTree t = ZelDomTest::makeMockTree();
    const DomItem item = t.tOwner.path(Path::fromString(path));
    VCOMPARE(item.internalKind(), DomType::MockObject);
    const MutableDomItem m(item);
    VCOMPARE(m.owner().internalKind(), DomType::MockOwner);
    VCOMPARE(m.pathFromOwner(), Path::fromString(path));
    VCOMPARE(m.field(u"val1").item().value(), VCborValue(val1));
    // Stepping to a field extends the path from the owner and does not start a new one: from
    // .list[1] the handle on val1 has the path .list[1].val1.
    VCOMPARE(m.field(u"val1").pathFromOwner(), Path::fromString(path).withField(u"val1"));
    VCOMPARE(debugText(m), text);
    VCOMPARE(m.environment().item().internalKind(), DomType::DomEnvironment);

    const ErrorHandler h = m.errorHandler();
    h(message("noted"));
    // The error must be stored on the mock owner under the element's full path,
    // $env.testOwner.list[1] for the list row. The tree is built anew for each row, so exactly one
    // message is found there.
    const VList<ErrorMessage> stored =
        t.mockOwnerPtr->localErrors().values(Path::fromString(u"$env.testOwner"_s + path));
    VCOMPARE(stored.size(), vsizetype(1));
    VCOMPARE(stored.first().message, u"noted"_s);
}

VTEST_MAIN(TestZelDomMutable)
