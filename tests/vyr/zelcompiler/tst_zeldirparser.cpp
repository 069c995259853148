// The module-definition parser: every line form, the fixed files of the test
// modules, and refused lines with their positions.

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zelcompiler/vzeldirparser.h"

using namespace Vyr::StringLiterals;

namespace {

// The parse as one line per entry, so a table row can say what it expects.
VString describe(const VZelDirParser &p)
{
    // Entries are grouped by kind in the fixed order below, not in the order of the parsed text.
    // An expected text must follow this order, or its row fails although the parse is right.
    VStringList lines;
    // Both numbers are always written, so a part that the text left out shows as -1: "Foo 1
    // Foo.zel" gives "1.-1".
    auto version = [](const VZelDirParser::Version &v) {
        return VString::number(v.major) + u'.' + VString::number(v.minor);
    };
    if (!p.typeNamespace().isEmpty())
        lines << u"module " + p.typeNamespace();
    for (const auto &c : p.components()) {
        // The flags follow the file name, singleton before internal, even where the line said
        // "internal singleton".
        lines << u"component " + c.typeName + u' ' + version(c.version) + u' ' + c.fileName +
                     (c.singleton ? u" singleton"_s : VString()) +
                     (c.internal ? u" internal"_s : VString());
    }
    for (const auto &s : p.scripts())
        lines << u"script " + s.nameSpace + u' ' + version(s.version) + u' ' + s.fileName;
    for (const auto &i : p.imports())
        lines << u"import " + i.module + u' ' + version(i.version) +
                     (i.isAuto ? u" auto"_s : VString());
    for (const auto &i : p.dependencies())
        lines << u"depends " + i.module + u' ' + version(i.version) +
                     (i.isAuto ? u" auto"_s : VString());
    for (const auto &t : p.typeInfos())
        lines << u"typeinfo " + t;
    // The brackets are written for an empty path too, so "[]" shows that the line gave none.
    for (const auto &plugin : p.plugins())
        lines << u"plugin " + plugin.name + u" [" + plugin.path + u']' +
                     (plugin.optional ? u" optional"_s : VString());
    for (const auto &c : p.classNames())
        lines << u"classname " + c;
    if (!p.linkTarget().isEmpty())
        lines << u"linktarget " + p.linkTarget();
    if (!p.preferredPath().isEmpty())
        lines << u"prefer " + p.preferredPath();
    if (p.designerSupported())
        lines << u"designersupported"_s;
    // Without any entry the list is empty and the result is an empty text, which is what rows with
    // nothing to keep expect.
    return lines.join(u'\n');
}

} // namespace

// Accepted texts go through lineForms() and refused ones through errors(). Both compare the
// parser's whole state by way of describe(), so an entry that should not be there fails a row just
// as a missing one does. longAndBinaryInput() builds its own text and has no rows.
class TestVZelDirParser : public VObject
{
    V_OBJECT(TestVZelDirParser, VObject)

public:
    void lineForms_data();
    void lineForms();
    void errors_data();
    void errors();
    void longAndBinaryInput();

    V_META_BEGIN
    V_SLOT(lineForms_data)
    V_SLOT(lineForms)
    V_SLOT(errors_data)
    V_SLOT(errors)
    V_SLOT(longAndBinaryInput)
    V_META_END
};

void TestVZelDirParser::lineForms_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("expected");

    VTest::newRow("module") << u"module A.B.C"_s << u"module A.B.C"_s;
    VTest::newRow("document export") << u"ComponentType 1.0 data/ComponentType.zel"_s
                                     << u"component ComponentType 1.0 data/ComponentType.zel"_s;
    // A missing minor is kept apart from a written 0: "Foo 1" yields 1.-1, not 1.0.
    VTest::newRow("major only") << u"Foo 1 Foo.zel"_s << u"component Foo 1.-1 Foo.zel"_s;
    // With no version between them, the second word is taken as the file. The additional dot in
    // "Foo.ui.zel" must not make it look like a version.
    VTest::newRow("no version") << u"Foo Foo.ui.zel"_s << u"component Foo -1.-1 Foo.ui.zel"_s;
    VTest::newRow("singleton")
        << u"singleton SingletonThing 1.0 data/SingletonThing.zel"_s
        << u"component SingletonThing 1.0 data/SingletonThing.zel singleton"_s;
    VTest::newRow("internal singleton") << u"internal singleton Hidden 2.3 H.zel"_s
                                        << u"component Hidden 2.3 H.zel singleton internal"_s;
    // Same shape as a component line; the file's ending makes it a script. The next row shows that
    // ".mjs" counts as well, and that the version may be missing there too.
    VTest::newRow("script") << u"Utils 1.0 utils.js"_s << u"script Utils 1.0 utils.js"_s;
    VTest::newRow("module script") << u"Lib lib.mjs"_s << u"script Lib -1.-1 lib.mjs"_s;
    VTest::newRow("import") << u"import VyrZel"_s << u"import VyrZel -1.-1"_s;
    VTest::newRow("import version") << u"import VyrZel 6.2"_s << u"import VyrZel 6.2"_s;
    // "auto" takes the place of the version: the flag is set and both numbers stay -1.
    VTest::newRow("import auto") << u"import VyrBrisk auto"_s << u"import VyrBrisk -1.-1 auto"_s;
    VTest::newRow("depends auto") << u"depends VyrBrisk auto"_s << u"depends VyrBrisk -1.-1 auto"_s;
    VTest::newRow("depends version") << u"depends VyrBrisk 2.15"_s << u"depends VyrBrisk 2.15"_s;
    VTest::newRow("typeinfo") << u"typeinfo plugins.zeltypes"_s << u"typeinfo plugins.zeltypes"_s;
    VTest::newRow("plugin") << u"plugin briskplugin"_s << u"plugin briskplugin []"_s;
    VTest::newRow("plugin with path") << u"plugin p ../lib"_s << u"plugin p [../lib]"_s;
    VTest::newRow("optional plugin") << u"optional plugin p"_s << u"plugin p [] optional"_s;
    VTest::newRow("classname") << u"classname MyPlugin"_s << u"classname MyPlugin"_s;
    VTest::newRow("linktarget") << u"linktarget mylib"_s << u"linktarget mylib"_s;
    VTest::newRow("prefer") << u"prefer :/vyr/zel/M/"_s << u"prefer :/vyr/zel/M/"_s;
    VTest::newRow("designersupported") << u"designersupported"_s << u"designersupported"_s;
    // Covers all three line ends in one text. The lone CR after "# indented comment" has to end
    // the comment, otherwise the Foo line would be swallowed as part of it. Tabs separate words
    // just as blanks do.
    VTest::newRow("blank, comments, tabs, CR LF")
        << u"# heading\r\n\r\n  \tmodule M   # trailing\r\n\t# indented comment\rFoo\t1.0\tFoo.zel"_s
        << u"module M\ncomponent Foo 1.0 Foo.zel"_s;
    // A whole file at once. The expected text has the same entries regrouped by describe():
    // "linktarget" is the second line of the input but the last but one of the result. The
    // adjacent literals form a single UTF-16 string, so the prefix on the first and the suffix on
    // the last apply to all of it.
    VTest::newRow("scope test module")
        << u"module VZelJSScopeTests\nlinktarget vzeljsscope_test_moduleplugin\n"
           "optional plugin vzeljsscope_test_moduleplugin\nclassname VZelJSScopeTestsPlugin\n"
           "typeinfo vzeljsscope_test_module.zeltypes\nprefer :/vyr/zel/VZelJSScopeTests/\n\n"_s
        << u"module VZelJSScopeTests\ntypeinfo vzeljsscope_test_module.zeltypes\n"
           "plugin vzeljsscope_test_moduleplugin [] optional\nclassname VZelJSScopeTestsPlugin\n"
           "linktarget vzeljsscope_test_moduleplugin\nprefer :/vyr/zel/VZelJSScopeTests/"_s;
    // Three exports keep the order in which they were written, while "depends" and "typeinfo" move
    // behind them in the description.
    VTest::newRow("type compiler module")
        << u"module ZeltcVProcessTests\ntypeinfo typecompiler_process_tests.zeltypes\n"
           "depends VyrBrisk auto\nprefer :/vyr/zel/ZeltcVProcessTests/\n"
           "singleton SingletonThing 1.0 data/SingletonThing.zel\n"
           "ComponentType 1.0 data/ComponentType.zel\n"
           "ZelBaseFromAnotherModule 1.0 data/ZelBaseFromAnotherModule.zel\n\n"_s
        << u"module ZeltcVProcessTests\n"
           "component SingletonThing 1.0 data/SingletonThing.zel singleton\n"
           "component ComponentType 1.0 data/ComponentType.zel\n"
           "component ZelBaseFromAnotherModule 1.0 data/ZelBaseFromAnotherModule.zel\n"
           "depends VyrBrisk -1.-1 auto\ntypeinfo typecompiler_process_tests.zeltypes\n"
           "prefer :/vyr/zel/ZeltcVProcessTests/"_s;
    // An empty text is a valid file without entries, not an error.
    VTest::newRow("empty") << VString() << VString();
}

void TestVZelDirParser::lineForms()
{
    VFETCH(VString, text);
    VFETCH(VString, expected);
    VZelDirParser parser;
    // The return value, hasError() and the list of messages must agree that nothing went wrong.
    // The URI is needed only for the messages, so parse() does not take it.
    VVERIFY(parser.parse(text));
    VVERIFY(!parser.hasError());
    VVERIFY(parser.errors(u"file:///m/zeldir"_s).isEmpty());
    VCOMPARE(describe(parser), expected);
}

// Each message starts with line and column, both counted from 1. The third column shows that a bad
// line costs only itself: what the other lines gave stays.
void TestVZelDirParser::errors_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VString>("message"); // the first message, without the URI
    VTest::addColumn<VString>("kept");    // what the good lines gave

    VTest::newRow("unknown command")
        << u"module M\nfrobnicate x"_s << u"2:1: Unknown command \"frobnicate\""_s << u"module M"_s;
    VTest::newRow("module without URI")
        << u"module"_s << u"1:1: \"module\" expects one argument, the module's URI"_s << VString();
    // The position is that of the bad argument, not of the line: two blanks, "module" in columns 3
    // to 8, a blank, and the URI from column 10.
    VTest::newRow("bad URI") << u"  module A..B"_s << u"1:10: Invalid module URI \"A..B\""_s
                             << VString();
    // The first name wins; the second line is reported and does not replace it.
    VTest::newRow("module twice") << u"module A\nmodule B"_s << u"2:1: The module is named twice"_s
                                  << u"module A"_s;
    VTest::newRow("bad version") << u"Foo 1.x Foo.zel"_s << u"1:5: Invalid version \"1.x\""_s
                                 << VString();
    // The major number is beyond the range of a 32-bit integer. It must be refused, not cut down
    // to some other number.
    VTest::newRow("huge version") << u"Foo 99999999999.0 Foo.zel"_s
                                  << u"1:5: Invalid version \"99999999999.0\""_s << VString();
    VTest::newRow("import bad version")
        << u"import A 1.2.3"_s << u"1:10: Invalid version \"1.2.3\""_s << VString();
    // A wrong number of arguments is reported at the first word of the line, in contrast to the
    // row above, which points at the version itself.
    VTest::newRow("import too many") << u"import A 1.0 extra"_s
                                     << u"1:1: \"import\" expects a module URI and an optional "
                                        "version or \"auto\""_s
                                     << VString();
    // The only argument is a version, so it cannot serve as the file name. The position is that of
    // the argument, column 5.
    VTest::newRow("export without file")
        << u"Foo 1.0"_s << u"1:5: \"Foo\" names no file"_s << VString();
    VTest::newRow("export too long")
        << u"Foo 1.0 a.zel b.zel"_s << u"1:1: \"Foo\" expects an optional version and a file name"_s
        << VString();
    VTest::newRow("singleton alone")
        << u"singleton"_s << u"1:1: Expected a type name after \"singleton\""_s << VString();
    VTest::newRow("bad type name")
        << u"F-o 1.0 x.zel"_s << u"1:1: Invalid type name \"F-o\""_s << VString();
    // The prefix is fine for a component; the ".js" file makes the line a script, and then it is
    // refused and nothing is kept.
    VTest::newRow("singleton script")
        << u"singleton S 1.0 s.js"_s << u"1:1: A script export cannot be singleton or internal"_s
        << VString();
    VTest::newRow("typeinfo twice the arguments") << u"typeinfo a b"_s
                                                  << u"1:1: \"typeinfo\" expects one argument, a "
                                                     "file name"_s
                                                  << VString();
    VTest::newRow("designersupported with argument")
        << u"designersupported yes"_s << u"1:1: \"designersupported\" expects no argument"_s
        << VString();
    // CR LF is one line end, as are LF and a lone CR: the line numbers
    // count them so, and the columns start again after each.
    VTest::newRow("after CR LF lines") << u"module M\r\n\r\n  frobnicate x"_s
                                       << u"3:3: Unknown command \"frobnicate\""_s << u"module M"_s;
    VTest::newRow("after a lone CR")
        << u"module M\r\rFoo 1.x Foo.zel"_s << u"3:5: Invalid version \"1.x\""_s << u"module M"_s;
    VTest::newRow("after mixed line ends") << u"module M\r\n\n\r# note\r\nbogus"_s
                                           << u"5:1: Unknown command \"bogus\""_s << u"module M"_s;
    // Reading goes on after a refused line, so the component behind it is still recorded.
    VTest::newRow("error then good line")
        << u"bogus\nFoo 1.0 Foo.zel"_s << u"1:1: Unknown command \"bogus\""_s
        << u"component Foo 1.0 Foo.zel"_s;
}

void TestVZelDirParser::errors()
{
    VFETCH(VString, text);
    VFETCH(VString, message);
    VFETCH(VString, kept);
    VZelDirParser parser;
    VVERIFY(!parser.parse(text));
    const VList<VZelJS::DiagnosticMessage> messages = parser.errors(u"file:///m/zeldir"_s);
    VVERIFY(!messages.isEmpty());
    // Only the first message is compared; a row may cause others after it. The URI given to
    // errors() is put before the position.
    VCOMPARE(messages.first().message, u"file:///m/zeldir:"_s + message);
    VVERIFY(messages.first().isError());
    // The position must also be in the location fields, not only in the text. The expected part is
    // cut at the second colon: from "2:1: Unknown command" it takes "2:1".
    VCOMPARE(VString::number(messages.first().loc.startLine) + u':' +
                 VString::number(messages.first().loc.startColumn),
             message.left(message.indexOf(u':', message.indexOf(u':') + 1)));
    VCOMPARE(describe(parser), kept);

    // A second parse starts afresh.
    VVERIFY(parser.parse(u"module Fresh"_s));
    // The same parser object is used again on purpose. If parse() kept its old state, the rows
    // that already hold "module M" would be refused for naming the module twice, and a kept
    // component would show up here.
    VCOMPARE(describe(parser), VString("module Fresh"));
}

void TestVZelDirParser::longAndBinaryInput()
{
    // Long lines, many lines, odd characters and a lone NUL: read to the end,
    // every problem reported, nothing more.
    VString text;
    for (int i = 0; i < 20000; ++i)
        text += u"Type" + VString::number(i) + u" 1.0 T.zel\n";
    text += VString(100000, u'x') + u'\n';
    text += VString(u"module \u0000\u00e9\uffff"_s);
    VZelDirParser parser;
    VVERIFY(!parser.parse(text));
    // The two bad lines at the end take nothing away from the 20000 good ones before them.
    VCOMPARE(parser.components().size(), vsizetype(20000));
    const VList<VZelJS::DiagnosticMessage> messages = parser.errors(u"u"_s);
    // One message for each bad line, however long the line is.
    VCOMPARE(messages.size(), vsizetype(2));
    VCOMPARE(messages.at(0).loc.startLine, vuint32(20001));
    VCOMPARE(messages.at(1).loc.startLine, vuint32(20002));
    // "module" and the blank fill columns 1 to 7, so the argument that starts with the NUL is at
    // column 8.
    VCOMPARE(messages.at(1).loc.startColumn, vuint32(8));
}

VTEST_MAIN(TestVZelDirParser)
