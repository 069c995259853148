// The DOM's enumerations with their names and reverse lookups, the element
// kind predicates, the writers beyond the dumper program's checks (indentation
// in pieces, escaping piece by piece, level names), and the adapters from
// dumpers to the debug stream and to the message logger.

#include "zeldom/vzeldomconstants.h"
#include "zeldom/vzeldomlogging.h"
#include "zeldom/vzeldomstringdumper.h"

#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"
#include "vyr/zel/vzeljssourcelocation.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Runs the dumper with a sink that stores each call as a separate string. The borders between the
// pieces stay visible, which the joined text from dumperToString() would not show. Each view is
// copied because it does not own its characters.
VStringList piecesOf(const Dumper &d)
{
    VStringList res;
    d([&res](VStringView piece) { res.append(piece.toString()); });
    return res;
}

} // namespace

// Tests with a _data method run once for each row of its table; the others check a fixed list of
// cases directly.
class TestZelDomConstants : public VObject
{
    V_OBJECT(TestZelDomConstants, VObject)

private:
    void enumerationValues();
    void domTypeNames_data();
    void domTypeNames();
    void otherNames();
    void regionNames();
    void kindPredicates_data();
    void kindPredicates();
    void writerPieces();
    void levelNames_data();
    void levelNames();
    void debugStreamAdapter();
    void loggerAdapter_data();
    void loggerAdapter();
    void loggingCategories();

    V_META_BEGIN
    V_SLOT(enumerationValues)
    V_SLOT(domTypeNames_data)
    V_SLOT(domTypeNames)
    V_SLOT(otherNames)
    V_SLOT(regionNames)
    V_SLOT(kindPredicates_data)
    V_SLOT(kindPredicates)
    V_SLOT(writerPieces)
    V_SLOT(levelNames_data)
    V_SLOT(levelNames)
    V_SLOT(debugStreamAdapter)
    V_SLOT(loggerAdapter_data)
    V_SLOT(loggerAdapter)
    V_SLOT(loggingCategories)
    V_META_END
};

// Pins the numeric values. An enumerator inserted in the middle shifts those after it, and these
// checks then fail instead of letting the change go unnoticed.
void TestZelDomConstants::enumerationValues()
{
    VCOMPARE(int(DomType::ScriptElementWrap), 49);
    // ScriptElementStart marks the beginning of a range and shares the value 50 with
    // ScriptBlockStatement, the first real member of that range.
    VCOMPARE(int(DomType::ScriptElementStart), 50);
    VCOMPARE(int(DomType::ScriptBlockStatement), 50);
    VCOMPARE(int(DomType::ScriptIfStatement), 55);
    VCOMPARE(int(DomType::ScriptFormalParameter), 64);
    VCOMPARE(int(DomType::ScriptDefaultClause), 75);
    VCOMPARE(int(DomType::ScriptThisExpression), 95);
    VCOMPARE(int(DomType::ScriptElementStop), 97);
    VCOMPARE(int(DomType::EnumDecl), 10);
    VCOMPARE(int(DomType::Import), 20);
    VCOMPARE(int(DomType::MockOwner), 40);
    VCOMPARE(int(DomType::FileLocationsNode), 46);
    // The values run from 0 to 97, which is 98 of them; the shared 50 adds one more name and makes
    // 99.
    VCOMPARE(vMetaEnumOf<DomType>()->keyCount(), 99);
    VCOMPARE(vMetaEnumOf<FileLocationRegion>()->keyCount(), 63);
    VCOMPARE(int(MainRegion), 33);
    VCOMPARE(int(DollarLeftBraceTokenRegion), 10);
    VCOMPARE(int(VersionRegion), 60);
    VCOMPARE(int(YieldKeywordRegion), 62);
    VCOMPARE(int(ErrorLevel::Debug), 0);
    VCOMPARE(int(ErrorLevel::Warning), 1);
    VCOMPARE(int(ErrorLevel::Error), 2);
    VCOMPARE(int(ErrorLevel::Fatal), 3);
    // Info has the highest number although it is not the most severe level, so levels must not be
    // ranked by comparing their values.
    VCOMPARE(int(ErrorLevel::Info), 4);
    VCOMPARE(int(PathCurrent::Lookup), 10);
    VCOMPARE(int(PathRoot::Universe), 6);
    VCOMPARE(int(LookupType::Symbol), 6);
    VCOMPARE(int(DomKind::ScriptElement), 5);
    // The root and context keys are listed at run time by name.
    VCOMPARE(vMetaEnumOf<PathRoot>()->name(), "PathRoot");
    VCOMPARE(vMetaEnumOf<PathCurrent>()->name(), "PathCurrent");
    VCOMPARE(vMetaEnumOf<PathRoot>()->key(5), "Env");
    VCOMPARE(vMetaEnumOf<PathCurrent>()->key(8), "LookupStrict");
}

void TestZelDomConstants::domTypeNames_data()
{
    VTest::addColumn<int>("value");
    VTest::addColumn<VString>("name");
    VTest::newRow("0") << 0 << u"Empty"_s;
    VTest::newRow("23") << 23 << u"ZelObject"_s;
    VTest::newRow("49") << 49 << u"ScriptElementWrap"_s;
    // Two enumerators have the value 50, and the lookup has to settle on the name of the real
    // element, not on the range marker.
    VTest::newRow("50") << 50 << u"ScriptBlockStatement"_s;
    VTest::newRow("51") << 51 << u"ScriptIdentifierExpression"_s;
    VTest::newRow("96") << 96 << u"ScriptSuperLiteral"_s;
    VTest::newRow("97") << 97 << u"ScriptElementStop"_s;
    // One past the last enumerator. Values without a name, negative ones included, come out as
    // their decimal number.
    VTest::newRow("98") << 98 << u"98"_s;
    VTest::newRow("200") << 200 << u"200"_s;
    VTest::newRow("-3") << -3 << u"-3"_s;
}

void TestZelDomConstants::domTypeNames()
{
    VFETCH(int, value);
    VFETCH(VString, name);
    VCOMPARE(domTypeToString(static_cast<DomType>(value)), name);
    bool ok = false;
    // The number text given for an unnamed value is not accepted in return: 98 becomes "98", but
    // reading "98" must leave ok false.
    const DomType back = domTypeFromString(name, &ok);
    const bool named = domTypeToStringMap().contains(static_cast<DomType>(value));
    VCOMPARE(ok, named);
    // For a failed lookup only the flag is checked, as the returned kind then carries no meaning
    // for this test.
    if (named)
        VCOMPARE(int(back), value);
}

void TestZelDomConstants::otherNames()
{
    const VMap<DomType, VString> types = domTypeToStringMap();
    VCOMPARE(types.size(), 98); // 99 names, two of them for 50
    VVERIFY(!types.values().contains(u"ScriptElementStart"_s));
    // Starts as true so that the failing lookup has to write the flag itself for the check to
    // pass.
    bool ok = true;
    domTypeFromString(u"ScriptElementStart", &ok);
    VVERIFY(!ok);
    // Names are matched with their exact case, so "zelobject" does not find ZelObject.
    domTypeFromString(u"zelobject", &ok);
    VVERIFY(!ok);

    VCOMPARE(domKindToString(DomKind::Map), u"Map"_s);
    VCOMPARE(domKindToString(DomKind::ScriptElement), u"ScriptElement"_s);
    // As with element kinds, a value outside the enumeration is given as its number.
    VCOMPARE(domKindToString(static_cast<DomKind>(9)), u"9"_s);
    VCOMPARE(domKindToStringMap().size(), 6);
    VCOMPARE(lookupTypeToStringMap().size(), 7);
    VCOMPARE(lookupTypeToStringMap().value(LookupType::CppType), u"CppType"_s);
}

void TestZelDomConstants::regionNames()
{
    VCOMPARE(fileLocationRegionName(MainRegion), VLatin1StringView("MainRegion"));
    VCOMPARE(fileLocationRegionName(AsTokenRegion), VLatin1StringView("AsTokenRegion"));
    VCOMPARE(fileLocationRegionName(YieldKeywordRegion), VLatin1StringView("YieldKeywordRegion"));
    // The last region is 62, so 63 and -1 lie just outside the range at either end. Here an
    // unknown value gives an empty name, not a number as domTypeToString() does.
    VVERIFY(fileLocationRegionName(static_cast<FileLocationRegion>(63)).isEmpty());
    VVERIFY(fileLocationRegionName(static_cast<FileLocationRegion>(-1)).isEmpty());
    VCOMPARE(fileLocationRegionValue(u"MainRegion"), 33);
    // The match is exact: other case, a trailing space or an empty name all give -1.
    VCOMPARE(fileLocationRegionValue(u"mainregion"), -1);
    VCOMPARE(fileLocationRegionValue(u"MainRegion "), -1);
    VCOMPARE(fileLocationRegionValue(u""), -1);
    // 0 is a valid region, so a caller has to test for -1 and must not treat 0 as a failure.
    VCOMPARE(fileLocationRegionValue(u"AsTokenRegion"), 0);
    // Every name reads back as its value.
    for (int i = 0; i < 63; ++i) {
        const VString name = fileLocationRegionName(static_cast<FileLocationRegion>(i)).toString();
        VCOMPARE(fileLocationRegionValue(name), i);
    }
}

// The four predicates are independent of each other; a kind may satisfy one, several or none. The
// row names are the enumerator names.
void TestZelDomConstants::kindPredicates_data()
{
    VTest::addColumn<DomType>("kind");
    VTest::addColumn<bool>("externalItem");
    VTest::addColumn<bool>("topItem");
    VTest::addColumn<bool>("container");
    VTest::addColumn<bool>("scope");

    VTest::newRow("ZelDirectory") << DomType::ZelDirectory << true << false << false << false;
    // Despite the similar name this kind is not an external item, whereas ZelDirectory is.
    VTest::newRow("ZeldirFile") << DomType::ZeldirFile << false << false << false << false;
    VTest::newRow("JsFile") << DomType::JsFile << true << false << false << false;
    // The one row with two true columns: a file of this kind is an external item and a scope at
    // once.
    VTest::newRow("ZelFile") << DomType::ZelFile << true << false << false << true;
    VTest::newRow("ZeltypesFile") << DomType::ZeltypesFile << true << false << false << false;
    VTest::newRow("GlobalScope") << DomType::GlobalScope << true << false << false << false;
    VTest::newRow("DomEnvironment") << DomType::DomEnvironment << false << true << false << false;
    VTest::newRow("DomUniverse") << DomType::DomUniverse << false << true << false << false;
    VTest::newRow("Map") << DomType::Map << false << false << true << false;
    VTest::newRow("List") << DomType::List << false << false << true << false;
    VTest::newRow("ListP") << DomType::ListP << false << false << true << false;
    VTest::newRow("ZelObject") << DomType::ZelObject << false << false << false << true;
    VTest::newRow("JsResource") << DomType::JsResource << false << false << false << true;
    VTest::newRow("ZeltypesComponent")
        << DomType::ZeltypesComponent << false << false << false << true;
    VTest::newRow("ZelComponent") << DomType::ZelComponent << false << false << false << true;
    VTest::newRow("GlobalComponent") << DomType::GlobalComponent << false << false << false << true;
    VTest::newRow("ImportScope") << DomType::ImportScope << false << false << false << true;
    VTest::newRow("ScriptExpression")
        << DomType::ScriptExpression << false << false << false << true;
    VTest::newRow("MethodInfo") << DomType::MethodInfo << false << false << false << true;
    // This row and the next satisfy no predicate, which guards against one that answers true too
    // readily.
    VTest::newRow("Binding") << DomType::Binding << false << false << false << false;
    VTest::newRow("Empty") << DomType::Empty << false << false << false << false;
}

void TestZelDomConstants::kindPredicates()
{
    VFETCH(DomType, kind);
    VFETCH(bool, externalItem);
    VFETCH(bool, topItem);
    VFETCH(bool, container);
    VFETCH(bool, scope);
    VCOMPARE(domTypeIsExternalItem(kind), externalItem);
    VCOMPARE(domTypeIsTopItem(kind), topItem);
    VCOMPARE(domTypeIsContainer(kind), container);
    VCOMPARE(domTypeIsScope(kind), scope);
}

void TestZelDomConstants::writerPieces()
{
    // Indentation is written from a run of at most 21 spaces: 50 comes out as 21 + 21 + 8.
    VCOMPARE(
        piecesOf([](const Sink &s) { sinkIndent(s, 50); }),
        VStringList({VString(21, VChar(u' ')), VString(21, VChar(u' ')), VString(8, VChar(u' '))}));
    // An exact multiple must not be followed by an empty piece.
    VCOMPARE(piecesOf([](const Sink &s) { sinkIndent(s, 21); }),
             VStringList({VString(21, VChar(u' '))}));
    // A negative indentation writes nothing, while a negative count of newlines still writes one
    // newline, as the next check shows.
    VCOMPARE(piecesOf([](const Sink &s) { sinkIndent(s, -4); }), VStringList());
    VCOMPARE(piecesOf([](const Sink &s) { sinkNewline(s, -3); }), VStringList({u"\n"_s}));
    // Escapes are pieces of their own between the runs, empty runs included.
    VCOMPARE(piecesOf([](const Sink &s) { sinkEscaped(s, u"\\\"", EscapeOptions::NoOuterQuotes); }),
             VStringList({u""_s, u"\\\\"_s, u""_s, u"\\\""_s, u""_s}));
    // Without the option the outer quotes are pieces of their own, and the empty text between them
    // still counts as a run, which makes three pieces.
    VCOMPARE(piecesOf([](const Sink &s) { sinkEscaped(s, u""); }),
             VStringList({u"\""_s, u""_s, u"\""_s}));
    // Carriage return and newline are escaped, but the tab and the accented letter pass through
    // unchanged.
    VCOMPARE(dumperToString([](const Sink &s) { sinkEscaped(s, u"a\tb\r\n\u00e9"); }),
             u"\"a\tb\\r\\n\u00e9\""_s);
    // The smallest int is written as a subtraction because its magnitude does not fit into an int.
    // For the same reason a writer cannot simply negate it before printing the digits.
    VCOMPARE(piecesOf([](const Sink &s) { sinkInt(s, -2147483647 - 1); }),
             VStringList({u"-2147483648"_s}));
    // The largest 32-bit unsigned value has to keep its value; taken as a signed int it would
    // print as -1.
    VCOMPARE(piecesOf([](const Sink &s) { sinkInt(s, 4294967295u); }),
             VStringList({u"4294967295"_s}));
    VCOMPARE(piecesOf(Dumper(u"x"_s)), VStringList({u"x"_s}));
    // Returns a null string even for a location with all its numbers filled in.
    VVERIFY(noStr(VZelJS::SourceLocation(1, 2, 3, 4)).isNull());
}

void TestZelDomConstants::levelNames_data()
{
    VTest::addColumn<ErrorLevel>("level");
    VTest::addColumn<VString>("name");
    VTest::newRow("debug") << ErrorLevel::Debug << u"Debug"_s;
    VTest::newRow("info") << ErrorLevel::Info << u"Info"_s;
    VTest::newRow("warning") << ErrorLevel::Warning << u"Warning"_s;
    VTest::newRow("error") << ErrorLevel::Error << u"Error"_s;
    VTest::newRow("fatal") << ErrorLevel::Fatal << u"Fatal"_s;
    // The levels end at 4, so 5 and -1 have no name. The empty string in these rows stands for no
    // output at all.
    VTest::newRow("5") << static_cast<ErrorLevel>(5) << u""_s;
    VTest::newRow("-1") << static_cast<ErrorLevel>(-1) << u""_s;
}

void TestZelDomConstants::levelNames()
{
    VFETCH(ErrorLevel, level);
    VFETCH(VString, name);
    const VStringList pieces = piecesOf([level](const Sink &s) { dumpErrorLevel(s, level); });
    // For an unknown level the sink must not be called, not even with an empty piece; joined text
    // could not tell these two apart.
    VCOMPARE(pieces, name.isEmpty() ? VStringList() : VStringList({name}));
}

void TestZelDomConstants::debugStreamAdapter()
{
    // The stream lives in an inner scope so that it is finished before the text is compared.
    VString text;
    {
        VDebug d(&text);
        // The stream stays without spaces and quotes after the dumper.
        d << Dumper(u"a \"b\"") << u"c"_s << 1;
    }
    VCOMPARE(text, u"a \"b\"c1"_s);

    VString viaFunction;
    {
        VDebug d(&viaFunction);
        // The call returns the stream, so further output can be chained to it; the "q" has to
        // follow directly, without a space or quotes.
        dumperToVDebug(
            [](const Sink &s) {
                s(u"x");
                s(u"y");
            },
            d)
            << u"q"_s;
    }
    VCOMPARE(viaFunction, u"xyq"_s);
}

// The message type is kept as an int in the table and cast back in the test.
void TestZelDomConstants::loggerAdapter_data()
{
    VTest::addColumn<ErrorLevel>("level");
    VTest::addColumn<int>("type");
    VTest::newRow("debug") << ErrorLevel::Debug << int(VtDebugMsg);
    VTest::newRow("info") << ErrorLevel::Info << int(VtInfoMsg);
    VTest::newRow("warning") << ErrorLevel::Warning << int(VtWarningMsg);
    VTest::newRow("error") << ErrorLevel::Error << int(VtCriticalMsg);
    // Fatal goes out as a critical message, as Error does, so that logging it does not end the
    // program.
    VTest::newRow("fatal is critical") << ErrorLevel::Fatal << int(VtCriticalMsg);
    // A level outside the enumeration falls back to a debug message.
    VTest::newRow("other is debug") << static_cast<ErrorLevel>(9) << int(VtDebugMsg);
}

void TestZelDomConstants::loggerAdapter()
{
    VFETCH(ErrorLevel, level);
    VFETCH(int, type);
    // One message, no quoting, whatever the pieces; a Fatal level returns.
    VTest::ignoreMessage(static_cast<VyrMsgType>(type), "one \"message\" in 3 pieces");
    dumperToVDebug(
        [](const Sink &s) {
            s(u"one \"message\"");
            s(u" in ");
            sinkInt(s, 3);
            s(u" pieces");
        },
        level);
}

void TestZelDomConstants::loggingCategories()
{
    VCOMPARE(domLog().categoryName(), "vyr.zeldom");
    VCOMPARE(refLog().categoryName(), "vyr.zeldom.ref");
    VCOMPARE(writeOutLog().categoryName(), "vyr.zeldom.writeOut");
    // The functions return references, so their addresses are gathered to run the same checks on
    // each category. By default warnings and critical messages are on, and debug and info messages
    // are off.
    for (const VLoggingCategory *c : {&domLog(), &refLog(), &writeOutLog()}) {
        VVERIFY(c->isWarningEnabled());
        VVERIFY(c->isCriticalEnabled());
        VVERIFY(!c->isDebugEnabled());
        VVERIFY(!c->isInfoEnabled());
    }
}

VTEST_MAIN(TestZelDomConstants)
