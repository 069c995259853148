// The type-description reader: every member of every object, refused input
// with its position, hostile input, and every installed description.

#include "vyr/core/vdiriterator.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeldirparser.h"
#include "vyr/zelcompiler/vzeljsscope.h"
#include "vyr/zelcompiler/vzeljstypedescriptionreader.h"

using namespace Vyr::StringLiterals;

namespace {

// Output of one read, kept whether it succeeded or not. A refused text can still leave scopes
// behind, so ok must be checked separately from the scopes.
struct Result
{
    bool ok = false;
    VList<VZelJS::ExportedScope> scopes;
    VStringList dependencies;
    VString errors;
    VString warnings;
};

// The file name is fixed, so every expected message starts with "t.zeltypes". Messages are fetched
// after the reader has run, because they are collected during the call.
Result read(const VString &text)
{
    VZelJSTypeDescriptionReader reader(u"t.zeltypes"_s, text);
    Result result;
    result.ok = reader(&result.scopes, &result.dependencies);
    result.errors = reader.errorMessage();
    result.warnings = reader.warningMessage();
    return result;
}

// A file that can't be opened gives an empty string. The description reader refuses empty text, so
// in installedModules an unreadable description fails the test instead of being passed over.
VString readFile(const VString &path)
{
    VFile file(path);
    if (!file.open(VIODevice::ReadOnly))
        return VString();
    return VString::fromUtf8(file.readAll());
}

} // namespace

// refused_data() supplies the rows that refused() runs on. The other slots bring their own text
// and share nothing.
class TestVZelJSTypeDescriptionReader : public VObject
{
    V_OBJECT(TestVZelJSTypeDescriptionReader, VObject)

public:
    void everyMember();
    void refused_data();
    void refused();
    void hostileInput();
    void installedModules();

    V_META_BEGIN
    V_SLOT(everyMember)
    V_SLOT(refused_data)
    V_SLOT(refused)
    V_SLOT(hostileInput)
    V_SLOT(installedModules)
    V_META_END
};

void TestVZelJSTypeDescriptionReader::everyMember()
{
    // The first component sets every member, mostly to something other than the default, so a
    // member that is dropped shows up below. The second has only a name and shows the defaults.
    const Result r = read(uR"(// A comment.
Module {
    dependencies: ["VyrZel 6.0", "Other 1.2"]
    Component {
        name: "VThing"
        file: "private/vthing_p.h"
        prototype: "VObject"
        exports: ["My.Module/Thing 2.0", "My.Module/Thing 2.15", "My.Module/Unversioned"]
        accessSemantics: "value"
        isSingleton: true
        isCreatable: false
        isComposite: true
        hasCustomParser: true
        isJavaScriptBuiltin: true
        attachedType: "VThingAttached"
        extension: "VThingExtension"
        extensionIsJavaScript: true
        extensionIsNamespace: true
        valueType: "int"
        interfaces: ["VZelParserStatus", "Other"]
        defaultProperty: "children"
        parentProperty: "parent"
        Property {
            name: "children"; type: "VObject"; isList: true; isPointer: true; isReadonly: true
            isFinal: true; isRequired: true; read: "getChildren"; write: "setChildren"
            bindable: "bindableChildren"; notify: "childrenChanged"; revision: -3
        }
        Property { name: "plain"; type: "int" }
        Signal { name: "childrenChanged"; revision: 513 }
        Method {
            name: "make"; type: "VThing"; isConstructor: true
            Parameter { name: "a"; type: "int"; isPointer: true; isConstant: true; isList: true }
            Parameter { type: "double" }
        }
        Method { name: "make"; type: "VThing" }
        Enum { name: "Mode"; alias: "Modes"; isFlag: true; keys: ["A", "B", "C"]; values: [0, 5, -6] }
        Enum { name: "Implicit"; keys: ["X", "Y"] }
    }
    Component { name: "Second" }
})"_s);
    VCOMPARE(r.errors, VString());
    VCOMPARE(r.warnings, VString());
    VVERIFY(r.ok);
    VCOMPARE(r.dependencies, VStringList({u"VyrZel 6.0"_s, u"Other 1.2"_s}));
    VCOMPARE(r.scopes.size(), vsizetype(2));
    VCOMPARE(r.scopes.at(1).scope->internalName(), VString("Second"));
    // With nothing but a name given, a component is creatable and has reference semantics.
    VVERIFY(r.scopes.at(1).scope->isCreatable());
    VCOMPARE(int(r.scopes.at(1).scope->accessSemantics()),
             int(VZelJSScope::AccessSemantics::Reference));

    const VZelJSScope::ConstPtr s = r.scopes.at(0).scope.toStrongRef();
    VCOMPARE(s->internalName(), VString("VThing"));
    VCOMPARE(s->filePath(), VString("private/vthing_p.h"));
    VCOMPARE(s->baseTypeName(), VString("VObject"));
    VCOMPARE(int(s->accessSemantics()), int(VZelJSScope::AccessSemantics::Value));
    VVERIFY(s->isSingleton() && !s->isCreatable() && s->isComposite() && s->hasCustomParser());
    VVERIFY(s->isJavaScriptBuiltin() && s->extensionIsJavaScript() && s->extensionIsNamespace());
    VCOMPARE(s->ownAttachedTypeName(), VString("VThingAttached"));
    VCOMPARE(s->extensionTypeName(), VString("VThingExtension"));
    VCOMPARE(s->valueTypeName(), VString("int"));
    VCOMPARE(s->interfaceNames(), VStringList({u"VZelParserStatus"_s, u"Other"_s}));
    VCOMPARE(s->ownDefaultPropertyName(), VString("children"));
    VCOMPARE(s->ownParentPropertyName(), VString("parent"));

    // Exports are stored beside the scope and not in it. One type can therefore be listed under
    // several modules and versions.
    const VList<VZelJS::Export> &exports = r.scopes.at(0).exports;
    VCOMPARE(exports.size(), vsizetype(3));
    VCOMPARE(exports.at(0).package, VString("My.Module"));
    VCOMPARE(exports.at(0).type, VString("Thing"));
    // A version is encoded as major times 256 plus minor, so 2.15 gives 527.
    VCOMPARE(exports.at(1).version.encoded(), 2 * 256 + 15);
    VVERIFY(!exports.at(2).version.hasMajor() && !exports.at(2).version.hasMinor());
    // An export without a version has neither part, and its encoding is 65535, the value of 255 *
    // 256 + 255.
    VCOMPARE(exports.at(2).version.encoded(), 65535);

    const VZelJSMetaProperty children = s->ownProperty(u"children"_s);
    VCOMPARE(children.typeName(), VString("VObject"));
    // The property names a write function but is marked isReadonly, and the mark decides: it is
    // not writable.
    VVERIFY(children.isList() && children.isPointer() && !children.isWritable());
    VVERIFY(children.isFinal() && children.isRequired());
    // isRequired is recorded twice, in the property and in the scope's own set of required names.
    // Both must agree for lookups in derived types.
    VVERIFY(s->isPropertyLocallyRequired(u"children"_s));
    VCOMPARE(children.read(), VString("getChildren"));
    VCOMPARE(children.write(), VString("setChildren"));
    VCOMPARE(children.bindable(), VString("bindableChildren"));
    VCOMPARE(children.notify(), VString("childrenChanged"));
    // The minus sign is an operator in front of a number, so this checks that the reader accepts a
    // negated literal although it refuses other expressions.
    VCOMPARE(children.revision(), -3);
    const VZelJSMetaProperty plain = s->ownProperty(u"plain"_s);
    // Without isReadonly a property counts as writable, even if it names no write function.
    VVERIFY(plain.isWritable() && !plain.isList() && !plain.isRequired());
    VCOMPARE(s->ownProperties().size(), vsizetype(2));

    // Signals are listed, none is made for a property.
    VCOMPARE(s->ownMethods().size(), vsizetype(3));
    const VList<VZelJSMetaMethod> signal = s->ownMethods(u"childrenChanged"_s);
    VCOMPARE(int(signal.at(0).methodType()), int(VZelJSMetaMethodType::Signal));
    VCOMPARE(signal.at(0).revision(), 513);
    const VList<VZelJSMetaMethod> make = s->ownMethods(u"make"_s);
    VCOMPARE(make.size(), vsizetype(2));
    VCOMPARE(int(make.at(0).methodType()), int(VZelJSMetaMethodType::Method));
    VVERIFY(make.at(0).isConstructor());
    VCOMPARE(make.at(0).returnTypeName(), VString("VThing"));
    // A parameter without a name gets an empty string and keeps its place, so positions still
    // match the argument list.
    VCOMPARE(make.at(0).parameterNames(), VStringList({u"a"_s, VString()}));
    const VZelJSMetaParameter a = make.at(0).parameters().at(0);
    VVERIFY(a.isPointer() && a.isConstant() && a.isList());
    VCOMPARE(make.at(0).parameters().at(1).typeName(), VString("double"));
    // The two "make" objects stay separate and in file order, so the one without parameters is at
    // index 1.
    VVERIFY(make.at(1).parameters().isEmpty());

    const VZelJSMetaEnum mode = s->ownEnumeration(u"Mode"_s);
    VCOMPARE(mode.alias(), VString("Modes"));
    VVERIFY(mode.isFlag());
    VCOMPARE(mode.keys(), VStringList({u"A"_s, u"B"_s, u"C"_s}));
    // Values are paired with keys by position, which makes C equal to -6.
    VCOMPARE(mode.values(), VList<int>({0, 5, -6}));
    const VZelJSMetaEnum implicit = s->ownEnumeration(u"Implicit"_s);
    // Without a "values" member the list stays empty, and value() falls back to the position of
    // the key: X is 0 and Y is 1.
    VVERIFY(implicit.values().isEmpty());
    VCOMPARE(implicit.value(u"Y"_s), 1);
}

// Columns are filled by position, so each row gives text, ok, errors, warnings and number of
// scopes in that order. Unknown names cost only a warning and ok stays true. Wrong content is an
// error, yet the component it sits in is usually still returned.
void TestVZelJSTypeDescriptionReader::refused_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("ok");
    VTest::addColumn<VString>("errors");
    VTest::addColumn<VString>("warnings");
    VTest::addColumn<int>("scopes");

    VTest::newRow("syntax error") << u"Module {\n    Component { name: \"A\" \n"_s << false
                                  << u"t.zeltypes:3:1: Expected token `}`"_s << VString() << 0;
    // The position is that of the member name: "colour" begins at column 26. The rest of the
    // component is still read, which gives one scope.
    VTest::newRow("unknown member")
        << u"Module {\n  Component { name: \"A\"; colour: \"red\" }\n}"_s << true << VString()
        << u"t.zeltypes:2:26: Unknown member \"colour\" of \"Component\" is skipped"_s << 1;
    VTest::newRow("unknown object")
        << u"Module {\n  Component { name: \"A\"\n    Widget { }\n  }\n}"_s << true << VString()
        << u"t.zeltypes:3:5: Unknown object \"Widget\" in \"Component\" is skipped"_s << 1;
    // For a wrong type the position is that of the value and not of the name: "isSingleton" starts
    // at column 26, its value at 39.
    VTest::newRow("wrong value type")
        << u"Module {\n  Component { name: \"A\"; isSingleton: \"yes\" }\n}"_s << false
        << u"t.zeltypes:2:39: \"isSingleton\" expects a boolean"_s << VString() << 1;
    VTest::newRow("number for a string")
        << u"Module { Component { name: 5 } }"_s << false
        << u"t.zeltypes:1:28: \"name\" expects a string"_s << VString() << 1;
    VTest::newRow("fraction for an integer")
        << u"Module { Component { name: \"A\"; Property { name: \"p\"; type: \"int\"; revision: 1.5 } } }"_s
        << false << u"t.zeltypes:1:78: \"revision\" expects an integer"_s << VString() << 1;
    // There is no binding to point at, so the message carries the position of the object that
    // lacks the name.
    VTest::newRow("missing name") << u"Module {\n  Component { file: \"a.h\" }\n}"_s << false
                                  << u"t.zeltypes:2:3: \"Component\" needs a binding of \"name\""_s
                                  << VString() << 1;
    VTest::newRow("property without type")
        << u"Module { Component { name: \"A\"; Property { name: \"p\" } } }"_s << false
        << u"t.zeltypes:1:33: \"Property\" needs a binding of \"type\""_s << VString() << 1;
    // The second binding is the one reported: the first "name" starts at column 22, the second at
    // 33.
    VTest::newRow("bound twice") << u"Module { Component { name: \"A\"; name: \"B\" } }"_s << false
                                 << u"t.zeltypes:1:33: \"name\" is bound twice"_s << VString() << 1;
    // One mistake gives two messages. The refused value leaves the name unset, and the check for
    // required bindings then complains about the component. Messages appear in the order they are
    // found, which is why column 28 comes before column 10.
    VTest::newRow("expression") << u"Module { Component { name: \"A\" + \"B\" } }"_s << false
                                << u"t.zeltypes:1:28: The value of \"name\" must be a literal: a "
                                   "string, a number, a boolean or an array of strings or numbers\n"
                                   "t.zeltypes:1:10: \"Component\" needs a binding of \"name\""_s
                                << VString() << 1;
    // The array is refused as a whole, so the position is its opening bracket at column 45 and not
    // the number inside it.
    VTest::newRow("mixed array")
        << u"Module { Component { name: \"A\"; interfaces: [\"a\", 1] } }"_s << false
        << u"t.zeltypes:1:45: The value of \"interfaces\" must be a literal: a string, a number, a "
           "boolean or an array of strings or numbers"_s
        << VString() << 1;
    // The declaration is valid syntax, so the parser accepts it and the reader has to refuse it.
    // No component exists in the text, so there are 0 scopes.
    VTest::newRow("property declaration")
        << u"Module { property int x: 1 }"_s << false
        << u"t.zeltypes:1:10: Only objects and bindings of literal values are allowed"_s
        << VString() << 0;
    VTest::newRow("import") << u"import VyrZel\nModule { }"_s << false
                            << u"t.zeltypes:1:1: A type description has no imports or pragmas"_s
                            << VString() << 0;
    VTest::newRow("wrong root")
        << u"Thing { }"_s << false
        << u"t.zeltypes:1:1: The root object must be \"Module\", not \"Thing\""_s << VString() << 0;
    // Each bad entry gets its own message, both at the start of the array, since one bad entry
    // does not end the check. The first has no slash. The second has a major version of 300, which
    // is beyond what fits the encoding: 300 * 256 is already more than 65535.
    VTest::newRow("bad export")
        << u"Module { Component { name: \"A\"; exports: [\"NoSlash 1.0\", \"M/A 300.0\"] } }"_s
        << false
        << u"t.zeltypes:1:42: Invalid export \"NoSlash 1.0\": expected \"<module>/<type> "
           "<major>.<minor>\"\n"
           "t.zeltypes:1:42: Invalid export \"M/A 300.0\": expected \"<module>/<type> "
           "<major>.<minor>\""_s
        << VString() << 1;
    VTest::newRow("bad access semantics")
        << u"Module { Component { name: \"A\"; accessSemantics: \"shared\" } }"_s << false
        << u"t.zeltypes:1:50: \"accessSemantics\" is one of \"reference\", \"value\", \"sequence\" "
           "and \"none\", not \"shared\""_s
        << VString() << 1;
    // Two values for one key can't be paired. The position is that of the "values" array, column
    // 72.
    VTest::newRow("values for other keys")
        << u"Module { Component { name: \"A\"; Enum { name: \"E\"; keys: [\"a\"]; values: [1, 2] } } }"_s
        << false << u"t.zeltypes:1:72: \"values\" gives 2 values for 1 keys"_s << VString() << 1;
}

void TestVZelJSTypeDescriptionReader::refused()
{
    // The names fetched here must match the column names declared in refused_data().
    VFETCH(VString, text);
    VFETCH(bool, ok);
    VFETCH(VString, errors);
    VFETCH(VString, warnings);
    VFETCH(int, scopes);
    const Result r = read(text);
    // The complete message text is compared, so a change in wording, position or order of messages
    // fails the row.
    VCOMPARE(r.errors, errors);
    VCOMPARE(r.warnings, warnings);
    VCOMPARE(r.ok, ok);
    VCOMPARE(r.scopes.size(), vsizetype(scopes));
}

void TestVZelJSTypeDescriptionReader::hostileInput()
{
    // Deep nesting ends in an error of the parser, never in a stack overflow.
    VString deep = u"Module { Component { name: \"A\"; "_s;
    for (int i = 0; i < 100000; ++i)
        deep += u"X { "_s;
    // The 100000 objects are left unclosed, so the text would be refused in any case. What matters
    // is that the call returns at all.
    Result r = read(deep);
    VVERIFY(!r.ok);
    // Only the file and line are checked, as the column depends on the depth at which the parser
    // gives up.
    VVERIFY(r.errors.startsWith(u"t.zeltypes:1:"_s));

    // Arrays nest through expressions rather than objects, so this covers a separate path of
    // recursion.
    VString deepArray = u"Module { Component { name: \"A\"; interfaces: "_s;
    for (int i = 0; i < 100000; ++i)
        deepArray += u'[';
    r = read(deepArray);
    VVERIFY(!r.ok);

    // Deeply nested objects that parse are skipped with one warning per level
    // the reader looks at.
    VString nested = u"Module { Component { name: \"A\"; Property { name: \"p\"; type: \"int\"; "_s;
    for (int i = 0; i < 50; ++i)
        nested += u"X { "_s;
    // Fifty braces close the X objects, and three more close Property, Component and Module.
    for (int i = 0; i < 50 + 3; ++i)
        nested += u"} "_s;
    r = read(nested);
    VCOMPARE(r.errors, VString());
    VVERIFY(r.ok);
    // Messages are separated by line breaks, so none here means at most one warning. The reader
    // skips the outermost X without looking at the 49 inside it.
    VCOMPARE(r.warnings.count(u'\n'), vsizetype(0));

    // Many types and a long array.
    VString many = u"Module {\n"_s;
    for (int i = 0; i < 3000; ++i)
        many +=
            u"Component { name: \"T" + VString::number(i) + u"\"; interfaces: [\"a\", \"b\"] }\n";
    // The "Long" component comes on top of the 3000 numbered ones, which makes 3001 scopes. Its
    // array has 20000 times "i" plus the final "end", so 20001 names.
    many += u"Component { name: \"Long\"; interfaces: ["_s;
    for (int i = 0; i < 20000; ++i)
        many += u"\"i\", "_s;
    many += u"\"end\"] }\n}"_s;
    r = read(many);
    VVERIFY(r.ok);
    VCOMPARE(r.scopes.size(), vsizetype(3001));
    VCOMPARE(r.scopes.last().scope->interfaceNames().size(), vsizetype(20001));

    // Text that is no description at all.
    for (const VString &junk : {VString(), u"\u0000\u0001\uffff"_s, u"}}}}"_s, u"Module"_s,
                                u"Module {"_s, u"\"unterminated"_s}) {
        r = read(junk);
        // Every one of these texts, the empty one included, must fail with a message that names
        // the file. A refusal without a message would leave the user no hint.
        VVERIFY(!r.ok);
        VVERIFY(r.errors.startsWith(u"t.zeltypes:"_s));
    }
}

// Every installed description reads without a message, and every zeldir of
// the installed modules parses without one.
void TestVZelJSTypeDescriptionReader::installedModules()
{
    // The directory is set by the build, and both loops below search it with all its
    // subdirectories.
    const VString root = VString(VYR_IMPORTS_SOURCE_DIR);
    int descriptions = 0;
    VDirIterator types(root, {u"*.zeltypes"_s}, VDir::Files, VDirIterator::Subdirectories);
    while (types.hasNext()) {
        const VString path = types.next();
        VZelJSTypeDescriptionReader reader(path, readFile(path));
        VList<VZelJS::ExportedScope> scopes;
        VStringList dependencies;
        // The path is passed as the failure text, since the loop runs over many files and the
        // condition alone would not tell which one failed.
        VVERIFY2(reader(&scopes, &dependencies), path.toStdString().c_str());
        VCOMPARE(reader.errorMessage(), VString());
        VCOMPARE(reader.warningMessage(), VString());
        // A description without components would read without any message, so an empty result is
        // checked for on its own.
        VVERIFY2(!scopes.isEmpty(), path.toStdString().c_str());
        ++descriptions;
    }
    // If the directory were wrong or empty, the loop would not run and nothing would be tested.
    // The lower limit turns that into a failure, and still allows descriptions to be added.
    VVERIFY(descriptions >= 6);

    int zeldirs = 0;
    VDirIterator modules(root, {u"zeldir"_s}, VDir::Files, VDirIterator::Subdirectories);
    while (modules.hasNext()) {
        const VString path = modules.next();
        VZelDirParser parser;
        VVERIFY2(parser.parse(readFile(path)), path.toStdString().c_str());
        // Parsing alone is not enough: the file must also name its module, which the parser
        // reports as the type namespace.
        VVERIFY2(!parser.typeNamespace().isEmpty(), path.toStdString().c_str());
        ++zeldirs;
    }
    // Guards the second loop in the same way against finding no files.
    VVERIFY(zeldirs >= 6);
}

VTEST_MAIN(TestVZelJSTypeDescriptionReader)
