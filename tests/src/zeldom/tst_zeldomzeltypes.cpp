// Type descriptions becoming components: one object per meta revision chained
// by prototype paths, exports naming the object of their revision, the
// problems of the reader; and the type-description file's own tables.

#include "zeldommoduletree.h"
#include "zeldomtesthelpers.h"

#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomzeltypesreader.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeljsscope.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// A mere name: these tests hand their text to the file object directly and write nothing to disk.
const VString typesFile = u"/modules/Mod/plugins.zeltypes"_s;

// Computed from the kind and the path alone, so expected paths can be built without having the
// file object at hand.
Path fileCanonicalPath()
{
    return ExternalOwningItem::canonicalPathFor(DomType::ZeltypesFile, typesFile);
}

// Relative notations of the rows: "objects[i]" below the component's path,
// "cpp:T" the native-type lookup path of T.
Path expandPath(const VString &text, const VString &name, int index)
{
    // Native types are found by name through a lookup, so the component's name and index play no
    // part in this branch.
    if (text.startsWith(u"cpp:"_s)) {
        return Path::fromCurrent(PathCurrent::Lookup).withField(u"cppType").withKey(text.mid(4));
    }
    // Cuts the number out of "objects[<i>]": 8 characters precede it and one follows. For
    // "objects[3]", size 10, that is mid(8, 1), which gives 3.
    const int objectIndex = text.mid(8, text.size() - 9).toInt();
    return fileCanonicalPath()
        .withField(u"components")
        .withKey(name)
        .withIndex(index)
        .withField(u"objects")
        .withIndex(objectIndex);
}

// "<name>(<prototype>,...)" per object of the component.
VStringList objectSummary(const DomItem &component, const VString &name, int index)
{
    // The reverse of expandPath(): long paths are put back into the short notation of the rows. A
    // path that fits neither form stays in full and so shows up in a failed comparison.
    VStringList res;
    for (const DomItem &o : component.field(u"objects").values()) {
        const ZelObject *obj = o.as<ZelObject>();
        VStringList protos;
        for (const Path &p : obj->prototypePaths()) {
            VString text = p.toString();
            // Tries the indexes 0 to 7, which is ample for the rows, whose components have three
            // objects at most. A type with more than eight objects would need a higher limit.
            for (int i = 0; i < 8; ++i) {
                if (p == expandPath(u"objects["_s + VString::number(i) + u"]"_s, name, index))
                    text = u"objects["_s + VString::number(i) + u"]"_s;
            }
            // Rebuilds the native lookup path from the last part of p and compares the whole path.
            // A path that merely ends in the same name is therefore not shortened.
            if (p == expandPath(u"cpp:"_s + p.last().headName(), name, index))
                text = u"cpp:"_s + p.last().headName();
            protos.append(text);
        }
        res.append(obj->name() + u"("_s + protos.join(u","_s) + u")"_s);
    }
    return res;
}

// One line per export, such as "Mod/T 2.0 -> objects[1]". The target is shortened by the same
// trial of indexes as in objectSummary(), against the component's name and index, so an export
// pointing into another component keeps its full path.
VStringList exportSummary(const DomItem &component, const VString &name, int index)
{
    VStringList res;
    for (const DomItem &e : component.field(u"exports").values()) {
        const Export *exp = e.as<Export>();
        VString target = exp->typePath.toString();
        for (int i = 0; i < 8; ++i) {
            if (exp->typePath ==
                expandPath(u"objects["_s + VString::number(i) + u"]"_s, name, index))
                target = u"objects["_s + VString::number(i) + u"]"_s;
        }
        res.append(exp->uri + u"/"_s + exp->typeName + u" "_s +
                   VString::number(exp->version.majorVersion) + u"."_s +
                   VString::number(exp->version.minorVersion) + u" -> "_s + target);
        // A wrong source adds a line of its own, which makes each comparison with the expected
        // list fail. The callers thereby check the source without mentioning it.
        if (exp->exportSourcePath != fileCanonicalPath())
            res.append(u"wrong export source "_s + exp->exportSourcePath.toString());
    }
    return res;
}

// The stored order is kept on purpose: position i is the revision of object i, so "513,512" says
// that object 0 stands for 513.
VString revisionsText(const DomItem &component)
{
    VStringList res;
    for (int r : component.as<ZeltypesComponent>()->metaRevisions())
        res.append(VString::number(r));
    return res.join(u","_s);
}

// Reads one text in a fresh environment and keeps the environment, the file and its item together
// for the checks.
struct ReadTypes
{
    std::shared_ptr<DomEnvironment> env = ZelDomTest::makeEnvironment();
    std::shared_ptr<ZeltypesFile> file;
    DomItem item;
    // What parse() returned. It is kept apart from the file's own isValid(), so the tests can
    // check both.
    bool ok = false;

    // The order matters: the file must be in the environment before its item can be fetched, and
    // the reader works on that item. The results then show both in the item and in the file
    // object.
    explicit ReadTypes(const VString &code)
    {
        file = std::make_shared<ZeltypesFile>(typesFile, code);
        env->addZeltypesFile(file, AddOption::Overwrite);
        item = ZelDomTest::itemIn(env, file->canonicalPath());
        ok = ZeltypesReader(item).parse();
    }
};

// The type path is just a field named after the type. The tests of the file's tables do not follow
// it; a test that must tell two exports apart sets its own.
Export makeExport(const VString &uri, const VString &type, int major, int minor)
{
    Export e;
    e.uri = uri;
    e.typeName = type;
    e.version = Version(major, minor);
    e.typePath = Path::fromField(type);
    return e;
}

// A component with a name and exports but no objects, which is enough to test the tables of the
// file without going through the reader.
ZeltypesComponent componentWith(const VString &name, const VList<Export> &exports)
{
    ZeltypesComponent c;
    c.setName(name);
    c.setExports(exports);
    return c;
}

// Reads the majors of a URI from the published items rather than from uris(), in the order in
// which they are published.
VList<vint64> urisOf(const DomItem &file, const VString &uri)
{
    VList<vint64> res;
    for (const DomItem &v : file.field(u"uris").key(uri).values())
        res.append(v.value().toInteger());
    return res;
}

} // namespace

class TestZelDomZeltypes : public VObject
{
    V_OBJECT(TestZelDomZeltypes, VObject)

private:
    void revisions_data();
    void revisions();
    void members();
    void sameNameTwice();
    void negativeRevision();
    void readingFails();
    void droppedMembers();
    void namelessType();
    void enumValues_data();
    void enumValues();
    void fileUris();
    void fileExportsOfOneName();
    void overwriteDropsOldExports();
    void emptyFile();

    // Repeats the slots declared above in the same order; a new test has to be entered in both
    // lists.
    V_META_BEGIN
    V_SLOT(revisions_data)
    V_SLOT(revisions)
    V_SLOT(members)
    V_SLOT(sameNameTwice)
    V_SLOT(negativeRevision)
    V_SLOT(readingFails)
    V_SLOT(droppedMembers)
    V_SLOT(namelessType)
    V_SLOT(enumValues_data)
    V_SLOT(enumValues)
    V_SLOT(fileUris)
    V_SLOT(fileExportsOfOneName)
    V_SLOT(overwriteDropsOldExports)
    V_SLOT(emptyFile)
    V_META_END
};

// A revision is major * 256 + minor, so 2.1 is 513 and 1.2 is 258. Objects are listed from the
// highest revision down, each with the next as its prototype; the last one takes the name of the
// base type and the lookup path to it.
void TestZelDomZeltypes::revisions_data()
{
    VTest::addColumn<VString>("members");
    VTest::addColumn<VStringList>("objects");
    VTest::addColumn<VString>("metaRevisions");
    VTest::addColumn<VStringList>("exports");

    // Without exports there is a single object of revision 0.
    VTest::newRow("no export, a base type")
        << u"prototype: \"B\""_s << VStringList{u"B(cpp:B)"_s} << u"0"_s << VStringList{};
    // Without a base type the last object has neither a name nor a prototype, which the summary
    // shows as "()".
    VTest::newRow("no export, no base type")
        << VString() << VStringList{u"()"_s} << u"0"_s << VStringList{};
    // 2.1 is 513 and comes first as "N-513" with objects[1] as its prototype; 2.0 is 512 and holds
    // the base type. The exports keep the order of the text, so 2.0 points to objects[1].
    VTest::newRow("two versions") << u"prototype: \"B\"; exports: [\"Mod/T 2.0\", \"Mod/T 2.1\"]"_s
                                  << VStringList{u"N-513(objects[1])"_s, u"B(cpp:B)"_s}
                                  << u"513,512"_s
                                  << VStringList{u"Mod/T 2.0 -> objects[1]"_s,
                                                 u"Mod/T 2.1 -> objects[0]"_s};
    // Objects follow revisions, not names: both exports are 1.2, that is 258, and share one
    // object.
    VTest::newRow("two names, one version")
        << u"prototype: \"B\"; exports: [\"Mod/T 1.2\", \"Mod/U 1.2\"]"_s
        << VStringList{u"B(cpp:B)"_s} << u"258"_s
        << VStringList{u"Mod/T 1.2 -> objects[0]"_s, u"Mod/U 1.2 -> objects[0]"_s};
    // An export without a version shows -2.-2, and its revision is 65535, or 255 * 256 + 255.
    VTest::newRow("export without version")
        << u"prototype: \"B\"; exports: [\"Mod/T\"]"_s << VStringList{u"B(cpp:B)"_s} << u"65535"_s
        << VStringList{u"Mod/T -2.-2 -> objects[0]"_s};
    // A member's revision makes an object even if no export has it. 300 is above 256, the revision
    // of 1.0, so the extra object comes first and the export moves to objects[1].
    VTest::newRow("property revision of no export")
        << u"prototype: \"B\"; exports: [\"Mod/T 1.0\"]\n"
           u"Property { name: \"p\"; type: \"int\"; revision: 300 }"_s
        << VStringList{u"N-300(objects[1])"_s, u"B(cpp:B)"_s} << u"300,256"_s
        << VStringList{u"Mod/T 1.0 -> objects[1]"_s};
    // Revision 2 is below both exports (261 and 256), so the method's object ends the chain. The
    // one for 1.0 is then no longer last and gets the name N-256.
    VTest::newRow("three revisions, no base")
        << u"exports: [\"Mod/T 1.0\", \"Mod/T 1.5\"]\n"
           u"Method { name: \"m\"; revision: 2 }"_s
        << VStringList{u"N-261(objects[1])"_s, u"N-256(objects[2])"_s, u"()"_s} << u"261,256,2"_s
        << VStringList{u"Mod/T 1.0 -> objects[1]"_s, u"Mod/T 1.5 -> objects[0]"_s};
}

void TestZelDomZeltypes::revisions()
{
    VFETCH(VString, members);
    VFETCH(VStringList, objects);
    VFETCH(VString, metaRevisions);
    VFETCH(VStringList, exports);
    // The row's text is placed inside one component named N, so a row gives just what differs and
    // must not set the name again.
    const ReadTypes r(u"Module {\n Component {\n  name: \"N\"\n"_s + members + u"\n }\n}\n"_s);
    VVERIFY(r.ok);
    VVERIFY(r.file->isValid());
    const DomItem comp = r.item.field(u"components").key(u"N"_s).index(0);
    VCOMPARE(comp.internalKind(), DomType::ZeltypesComponent);
    VCOMPARE(objectSummary(comp, u"N"_s, 0), objects);
    VCOMPARE(revisionsText(comp), metaRevisions);
    VCOMPARE(exportSummary(comp, u"N"_s, 0), exports);
    // The file's exports are those of its component.
    VSet<VString> names;
    // The file's table is keyed by the exported type names, T and U in the rows, and not by the
    // component's name N.
    for (const Export &e : comp.as<ZeltypesComponent>()->exports())
        names.insert(e.typeName);
    VCOMPARE(r.item.field(u"exports").keys(), names);
    // Objects made for an export keep the type's scope; one made only for a
    // member revision has none.
    const ZeltypesComponent *c = comp.as<ZeltypesComponent>();
    VVERIFY(!c->semanticScope().isNull());
    // Objects and revisions are parallel lists, so one index serves both.
    for (vsizetype i = 0; i < c->objects().size(); ++i) {
        const int rev = c->metaRevisions().at(i);
        // With no exports at all, the object of revision 0 stands for the type itself and is
        // treated as exported.
        bool exported = c->exports().isEmpty() && rev == 0;
        // An object counts as exported if an export's type path equals its canonical path. In the
        // row with revision 300, object 0 is named by no export and must have no scope; object 1
        // belongs to 1.0 and must have one.
        for (const Export &e : c->exports())
            exported = exported || e.typePath == comp.field(u"objects").index(i).canonicalPath();
        VCOMPARE(!c->objects().at(i).semanticScope().isNull(), exported);
    }
}

void TestZelDomZeltypes::members()
{
    // Property, signal and method have revision 256, the one of Mod/T 1.0 (1 * 256 + 0). They
    // therefore land in the single object that the checks below read as objects[0].
    const ReadTypes r(
        u"Module {\n"
        u" Component {\n"
        u"  name: \"N\"; file: \"n.h\"; prototype: \"B\"; exports: [\"Mod/T 1.0\"]\n"
        u"  attachedType: \"NAttached\"; isSingleton: true; isCreatable: false\n"
        u"  interfaces: [\"I1\", \"I2\"]; accessSemantics: \"value\"\n"
        u"  extension: \"NExt\"; extensionIsNamespace: true\n"
        u"  Property { name: \"p\"; type: \"int\"; isReadonly: true; isList: true;"
        u" isPointer: true; isRequired: true; read: \"getP\"; notify: \"pChanged\";"
        u" revision: 256 }\n"
        u"  Signal { name: \"pChanged\"; revision: 256;"
        u" Parameter { name: \"v\"; type: \"int\" } }\n"
        u"  Method { name: \"make\"; type: \"N\"; isConstructor: true; revision: 256 }\n"
        u"  Enum { name: \"E\"; alias: \"EA\"; isFlag: true; keys: [\"A\", \"B\"];"
        u" values: [1, 4] }\n"
        u" }\n"
        u"}\n"_s);
    VVERIFY(r.ok);
    const DomItem comp = r.item.field(u"components").key(u"N"_s).index(0);
    const ZeltypesComponent *c = comp.as<ZeltypesComponent>();
    VCOMPARE(c->fileName(), u"n.h"_s);
    VCOMPARE(c->attachedTypeName(), u"NAttached"_s);
    // An attached type is addressed by the same native-type lookup as a prototype, so the path can
    // be made before the type is known.
    VCOMPARE(c->attachedTypePath(),
             Path::fromCurrent(PathCurrent::Lookup).withField(u"cppType").withKey(u"NAttached"_s));
    VVERIFY(c->isSingleton());
    VVERIFY(!c->isCreatable());
    VCOMPARE(c->interfaceNames(), (VList<VString>{u"I1"_s, u"I2"_s}));
    // The component stores the kind of access as a plain int, hence the cast.
    VCOMPARE(c->accessSemantics(), int(VZelJSScope::AccessSemantics::Value));
    VCOMPARE(c->extensionTypeName(), u"NExt"_s);
    VVERIFY(c->extensionIsNamespace());
    // Just the namespace flag is in the text; the two extension flags must not be mixed up.
    VVERIFY(!c->extensionIsJavaScript());
    // The text sets isSingleton on the component, and the flag has to reach its export as well.
    VVERIFY(c->exports().first().isSingleton);

    const DomItem obj = comp.field(u"objects").index(0);
    const DomItem p = obj.field(u"propertyDefs").key(u"p"_s).index(0);
    const PropertyDefinition *def = p.as<PropertyDefinition>();
    VVERIFY(def);
    VCOMPARE(def->typeName, u"int"_s);
    VVERIFY(def->isReadonly);
    VVERIFY(def->isList);
    VVERIFY(def->isPointer);
    VVERIFY(def->isRequired);
    VCOMPARE(def->read, u"getP"_s);
    VCOMPARE(def->notify, u"pChanged"_s);

    const MethodInfo *signal = obj.field(u"methods").key(u"pChanged"_s).index(0).as<MethodInfo>();
    VVERIFY(signal);
    // Signals and methods share one table keyed by name, and this field tells them apart.
    VCOMPARE(signal->methodType, MethodInfo::Signal);
    VCOMPARE(signal->parameters.size(), 1);
    VCOMPARE(signal->parameters.first().name, u"v"_s);
    VCOMPARE(signal->parameters.first().typeName, u"int"_s);
    const MethodInfo *make = obj.field(u"methods").key(u"make"_s).index(0).as<MethodInfo>();
    VVERIFY(make);
    VCOMPARE(make->methodType, MethodInfo::Method);
    VCOMPARE(make->typeName, u"N"_s);
    VVERIFY(make->isConstructor);

    // Enumerations hang on the component itself, not on one of its revision objects.
    const DomItem e = comp.field(u"enumerations").key(u"E"_s).index(0);
    const EnumDecl *decl = e.as<EnumDecl>();
    VVERIFY(decl);
    VCOMPARE(decl->alias(), u"EA"_s);
    VVERIFY(decl->isFlag());
    VCOMPARE(decl->values().size(), 2);
    VCOMPARE(decl->values().at(1).name(), u"B"_s);
    // Values are held as floating-point numbers. The 4 is not the position of B, which would be 1,
    // so it proves that the given value was used.
    VCOMPARE(decl->values().at(1).value(), 4.0);
}

// Two components of one name are both kept, told apart by their index under the key. Both have
// just objects[0], so a path with the wrong component index would lead to the other type without
// being noticed.
void TestZelDomZeltypes::sameNameTwice()
{
    const ReadTypes r(u"Module {\n"
                      u" Component { name: \"N\"; exports: [\"Mod/T 1.0\"] }\n"
                      u" Component { name: \"N\"; exports: [\"Mod/U 1.0\"] }\n"
                      u"}\n"_s);
    VVERIFY(r.ok);
    const DomItem second = r.item.field(u"components").key(u"N"_s).index(1);
    VVERIFY(second);
    VCOMPARE(exportSummary(second, u"N"_s, 1), VStringList{u"Mod/U 1.0 -> objects[0]"_s});
    // The file's own export table must hold the path with index 1 too, not just the component's
    // list.
    VCOMPARE(r.item.field(u"exports").key(u"U"_s).index(0).as<Export>()->typePath,
             expandPath(u"objects[0]"_s, u"N"_s, 1));
}

void TestZelDomZeltypes::negativeRevision()
{
    // Created before the text is read, so that it catches the messages which reading hands to the
    // default handler.
    ZelDomTest::DefaultHandlerCapture capture;
    const ReadTypes r(u"Module {\n Component {\n  name: \"N\"; prototype: \"B\"\n"
                      u"  exports: [\"Mod/T 1.0\"]\n"
                      u"  Property { name: \"p\"; type: \"int\"; revision: -1 }\n }\n}\n"_s);
    const DomItem comp = r.item.field(u"components").key(u"N"_s).index(0);
    // The object of the negative revision is the lowest: it gets the base type.
    VCOMPARE(objectSummary(comp, u"N"_s, 0), (VStringList{u"N-256(objects[1])"_s, u"B(cpp:B)"_s}));
    // The negative revision is reported but not dropped: it sorts below 256 and still has its
    // object.
    VCOMPARE(revisionsText(comp), u"256,-1"_s);
    const VList<ErrorMessage> errors = r.file->localErrors().values();
    VCOMPARE(errors.size(), 1);
    VCOMPARE(errors.first().message, u"negative meta revision -1 not supported"_s);
    VCOMPARE(errors.first().level, ErrorLevel::Error);
    // The error is located by the component's name and its index under that name, relative to the
    // components.
    VCOMPARE(errors.first().path, Path().withKey(u"N"_s).withIndex(0));
    VCOMPARE(errors.first().file, typesFile);
    VCOMPARE(errors.first().errorGroups, readerParseErrors());
    // Handed to the default handler once.
    VCOMPARE(capture.summary(), VStringList{u"Error: negative meta revision -1 not supported"_s});
}

void TestZelDomZeltypes::readingFails()
{
    ZelDomTest::DefaultHandlerCapture capture;
    // The type read before the error is still converted; the one without a
    // name is not stored.
    const ReadTypes r(u"Module {\n Component { name: \"N\"; exports: [\"Mod/T 1.0\"] }\n"
                      u" Component { exports: [\"Mod/U 1.0\"] }\n}\n"_s);
    // The failure shows twice, in the result of parse() and in the file's validity, although part
    // of the content was converted.
    VVERIFY(!r.ok);
    VVERIFY(!r.file->isValid());
    VVERIFY(r.item.field(u"components").key(u"N"_s).index(0));
    VVERIFY(r.item.field(u"exports").key(u"T"_s));
    VVERIFY(!r.item.field(u"exports").key(u"U"_s));
    // The nameless component is not stored under an empty key either.
    VCOMPARE(r.item.field(u"components").keys(), VSet<VString>{u"N"_s});
    VCOMPARE(capture.summary().count(u"Error: Component definition is missing a name binding."_s),
             2);
}

// Calls the insert functions directly, because parsed text would not bring such incomplete members
// to them in this controlled form. The members go into a map from revision to object.
void TestZelDomZeltypes::droppedMembers()
{
    ZelDomTest::DefaultHandlerCapture capture;
    auto file = std::make_shared<ZeltypesFile>(typesFile, VString());
    const auto env = ZelDomTest::makeEnvironment();
    env->addZeltypesFile(file, AddOption::Overwrite);
    ZeltypesReader reader(ZelDomTest::itemIn(env, file->canonicalPath()));
    VMap<int, ZelObject> objects;
    // It has a name but no type; both are required, so insertProperty() must refuse it.
    VZelJSMetaProperty noType;
    noType.setPropertyName(u"p"_s);
    reader.insertProperty(nullptr, noType, objects);
    reader.insertSignalOrMethod(VZelJSMetaMethod(), objects);
    VZelJSMetaProperty fine;
    fine.setPropertyName(u"q"_s);
    fine.setTypeName(u"int"_s);
    fine.setRevision(3);
    reader.insertProperty(nullptr, fine, objects);
    // A slot has no kind of its own in the result: it becomes a plain method, as checked below.
    VZelJSMetaMethod method(u"m"_s, VZelJSMetaMethodType::Slot);
    method.setRevision(3);
    reader.insertSignalOrMethod(method, objects);

    // Revision 3 alone has an object, shared by the accepted property and method. A dropped member
    // must not leave an empty object behind.
    VCOMPARE(objects.keys(), VList<int>{3});
    VCOMPARE(objects.value(3).propertyDefs().size(), 1);
    VCOMPARE(objects.value(3).methods().value(u"m"_s).methodType, MethodInfo::Method);
    // Each dropped member reaches the default handler twice.
    const VString property =
        u"Warning: Property object is missing a name or type script binding."_s;
    const VString nameless = u"Error: Method or signal is missing a name."_s;
    VCOMPARE(capture.summary(), (VStringList{property, property, nameless, nameless}));
    // The file records each problem once, while the default handler saw four messages.
    VCOMPARE(file->localErrors().size(), 2);
}

void TestZelDomZeltypes::namelessType()
{
    ZelDomTest::DefaultHandlerCapture capture;
    auto file = std::make_shared<ZeltypesFile>(typesFile, VString());
    const auto env = ZelDomTest::makeEnvironment();
    env->addZeltypesFile(file, AddOption::Overwrite);
    ZeltypesReader reader(ZelDomTest::itemIn(env, file->canonicalPath()));
    // Makes a type with the given name and one int property. The property's revision is what
    // places the type's member, so -1 provokes the error without any text being parsed.
    auto scope = [](const VString &name, int revision) {
        VZelJSScope::Ptr s = VZelJSScope::create();
        s->setInternalName(name);
        VZelJSMetaProperty p;
        p.setPropertyName(u"p"_s);
        p.setTypeName(u"int"_s);
        p.setRevision(revision);
        s->insertPropertyIdentifier(p);
        return VZelJSScopeConstHandle(VZelJSScope::ConstPtr(s));
    };
    // The qualified name selects the compiler's own export record; plain Export in this file is
    // the type of the Dom namespace.
    VZelJS::Export exp;
    exp.package = u"Mod"_s;
    exp.type = u"T"_s;
    exp.version.major = 1;
    exp.version.minor = 0;
    reader.insertComponent(scope(VString(), 0), {exp});
    reader.insertComponent(scope(u"B"_s, -1), {exp});

    VCOMPARE(file->components().keys(), VList<VString>{u"B"_s});
    // Both calls pass the same export, but the nameless type is refused as a whole, so just the
    // one from B arrives in the table.
    VCOMPARE(file->exports().size(), 1);
    // B has the revisions 256, from the export 1.0, and -1, from the property. The higher one
    // comes first, so the export points to objects[0].
    VCOMPARE(file->exports().value(u"T"_s).typePath, expandPath(u"objects[0]"_s, u"B"_s, 0));
    VStringList messages;
    // The path is added to the text so that a message attached to the wrong component is noticed.
    for (const ErrorMessage &m : file->localErrors())
        messages.append(m.message + u" at "_s + m.path.toString());
    std::sort(messages.begin(), messages.end());
    VCOMPARE(messages, (VStringList{
                           u"Component definition is missing a name binding. at "_s +
                               Path().withKey(VString()).withIndex(0).toString(),
                           u"negative meta revision -1 not supported at "_s +
                               Path().withKey(u"B"_s).withIndex(0).toString(),
                       }));
    // The nameless type's message reaches the default handler twice.
    VCOMPARE(capture.summary().count(u"Error: Component definition is missing a name binding."_s),
             2);
}

void TestZelDomZeltypes::enumValues_data()
{
    VTest::addColumn<VStringList>("keys");
    VTest::addColumn<VList<int>>("values");
    VTest::addColumn<VList<double>>("expected");
    // Without values the keys are numbered by position from 0.
    VTest::newRow("no values") << VStringList{u"A"_s, u"B"_s, u"C"_s} << VList<int>{}
                               << VList<double>{0, 1, 2};
    VTest::newRow("given values") << VStringList{u"A"_s, u"B"_s, u"C"_s} << VList<int>{1, 2, 4}
                                  << VList<double>{1, 2, 4};
    // The value is found by key, not by position: the third entry is A again and gets 1, the value
    // of the first A, and not 3.
    VTest::newRow("repeated key") << VStringList{u"A"_s, u"B"_s, u"A"_s} << VList<int>{1, 2, 3}
                                  << VList<double>{1, 2, 1};
    // Once some values are given, a key without one gets 0; neither its position nor the value
    // before it is used.
    VTest::newRow("fewer values than keys")
        << VStringList{u"A"_s, u"B"_s, u"C"_s} << VList<int>{7} << VList<double>{7, 0, 0};
    VTest::newRow("no keys") << VStringList{} << VList<int>{} << VList<double>{};
}

void TestZelDomZeltypes::enumValues()
{
    VFETCH(VStringList, keys);
    VFETCH(VList<int>, values);
    VFETCH(VList<double>, expected);
    VZelJSMetaEnum e(u"E"_s);
    for (const VString &k : keys)
        e.addKey(k);
    for (int v : values)
        e.addValue(v);
    auto file = std::make_shared<ZeltypesFile>(typesFile, VString());
    const auto env = ZelDomTest::makeEnvironment();
    env->addZeltypesFile(file, AddOption::Overwrite);
    // enumFromMetaEnum() returns its result, so the empty file merely provides the item that the
    // reader is built on.
    const EnumDecl decl =
        ZeltypesReader(ZelDomTest::itemIn(env, file->canonicalPath())).enumFromMetaEnum(e);
    VCOMPARE(decl.name(), u"E"_s);
    VList<double> got;
    for (const EnumItem &item : decl.values()) {
        // The kind is the same in all rows, also in those that give values, so it does not tell
        // whether a number came from the text.
        VCOMPARE(item.valueKind(), EnumItem::ValueKind::ImplicitValue);
        got.append(item.value());
    }
    VCOMPARE(got, expected);
}

void TestZelDomZeltypes::fileUris()
{
    ZeltypesFile file(typesFile);
    // A is exported with majors 2, 1 and 2 again, in this order, so that sorting and merging both
    // have something to do.
    file.addComponent(
        componentWith(u"X"_s, {makeExport(u"A"_s, u"T"_s, 2, 0), makeExport(u"A"_s, u"T"_s, 1, 0),
                               makeExport(u"A"_s, u"U"_s, 2, 3)}));
    file.addComponent(componentWith(u"Y"_s, {makeExport(u"B"_s, u"V"_s, -1, 0)}));
    // The environment takes shared files, so the filled one is copied. The checks below thus also
    // need the copy to carry the tables.
    auto shared = std::make_shared<ZeltypesFile>(file);
    const auto env = ZelDomTest::makeEnvironment();
    env->addZeltypesFile(shared, AddOption::Overwrite);
    const DomItem item = ZelDomTest::itemIn(env, shared->canonicalPath());
    VCOMPARE(item.field(u"uris").sortedKeys(), (VList<VString>{u"A"_s, u"B"_s}));
    // Three exports give two majors, in ascending order and not in that of insertion; the minors
    // are left out.
    VCOMPARE(urisOf(item, u"A"_s), (VList<vint64>{1, 2}));
    // A negative major is published like the others.
    VCOMPARE(urisOf(item, u"B"_s), VList<vint64>{-1});
    VVERIFY(!item.field(u"uris").key(u"C"_s));
}

void TestZelDomZeltypes::fileExportsOfOneName()
{
    auto file = std::make_shared<ZeltypesFile>(typesFile);
    // URI, name and version are the same in both exports; the type paths alone tell them apart,
    // and neither may displace the other.
    Export first = makeExport(u"A"_s, u"T"_s, 1, 0);
    first.typePath = Path::fromField(u"first");
    Export second = makeExport(u"A"_s, u"T"_s, 1, 0);
    second.typePath = Path::fromField(u"second");
    file->addComponent(componentWith(u"X"_s, {first}), AddOption::KeepExisting);
    file->addComponent(componentWith(u"Y"_s, {second}), AddOption::KeepExisting);
    const auto env = ZelDomTest::makeEnvironment();
    env->addZeltypesFile(file, AddOption::Overwrite);
    const DomItem ts = ZelDomTest::itemIn(env, file->canonicalPath()).field(u"exports").key(u"T"_s);
    VCOMPARE(ts.indexes(), 2);
    // Entries of one name are numbered in the order of insertion, so the first component's export
    // stays at index 0.
    VCOMPARE(ts.index(0).as<Export>()->typePath, Path::fromField(u"first"));
    VCOMPARE(ts.index(1).as<Export>()->typePath, Path::fromField(u"second"));
}

void TestZelDomZeltypes::overwriteDropsOldExports()
{
    ZeltypesFile file(typesFile);
    file.addComponent(componentWith(u"X"_s, {makeExport(u"A"_s, u"T"_s, 1, 0)}),
                      AddOption::KeepExisting);
    file.addComponent(componentWith(u"Y"_s, {makeExport(u"A"_s, u"W"_s, 3, 0)}),
                      AddOption::KeepExisting);
    // Replaces the first X. Its export T must leave the tables, while the W of Y has to stay.
    const Path p = file.addComponent(componentWith(u"X"_s, {makeExport(u"B"_s, u"U"_s, 2, 0)}),
                                     AddOption::Overwrite);
    // The returned path is relative to the file, and the new component takes over index 0.
    VCOMPARE(p, Path::fromField(u"components").withKey(u"X"_s).withIndex(0));
    VCOMPARE(file.components().count(u"X"_s), 1);
    VCOMPARE(file.exports().keys(), (VList<VString>{u"U"_s, u"W"_s}));
    VCOMPARE(file.uris().keys(), (VList<VString>{u"A"_s, u"B"_s}));
    // A had the majors 1 from X and 3 from Y. Dropping X's export takes away the 1 alone; the URI
    // stays because Y still uses it.
    VCOMPARE(file.uris().value(u"A"_s), VSet<int>{3});
    VCOMPARE(file.uris().value(u"B"_s), VSet<int>{2});
}

void TestZelDomZeltypes::emptyFile()
{
    auto file = std::make_shared<ZeltypesFile>(typesFile, VString());
    const auto env = ZelDomTest::makeEnvironment();
    env->addZeltypesFile(file, AddOption::Overwrite);
    const DomItem item = ZelDomTest::itemIn(env, file->canonicalPath());
    // The fields are published even when there is nothing in them.
    VCOMPARE(item.fields(),
             (VList<VString>{u"errors"_s, u"canonicalFilePath"_s, u"isValid"_s, u"components"_s,
                             u"exports"_s, u"uris"_s, u"imports"_s}));
    // An empty table is still a map, so a caller can tell it from a field that does not exist.
    for (const char16_t *f : {u"components", u"exports", u"uris"}) {
        VCOMPARE(item.field(f).internalKind(), DomType::Map);
        VVERIFY(item.field(f).keys().isEmpty());
    }
    VCOMPARE(item.field(u"imports").internalKind(), DomType::List);
    VCOMPARE(item.field(u"imports").indexes(), 0);
    // No reader has run on this file, so it does not count as valid; in revisions() the same kind
    // of file is valid after parsing.
    VVERIFY(!item.field(u"isValid").value().toBool());
}

VTEST_MAIN(TestZelDomZeltypes)
