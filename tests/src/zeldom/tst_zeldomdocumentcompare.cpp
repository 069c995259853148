// The direct comparison of two documents (compareDocuments) against the
// generic comparison of their item trees (domCompareStrList), under the
// filter of the write-out check: small pairs whose verdict follows from the
// filter's rules, and every document of the repository against its own
// write-out and against planted changes of its tree, where both comparisons
// must agree whenever the direct one decides. The write-out checks made from
// a record of the written document (WriteOutRecord) against those made on
// both documents (performWriteOutChecks), on the same texts.

#include "zeldomrepositoryfiles.h"

#include "zeldom/vzeldomcompare.h"
#include "zeldom/vzeldomdocumentcompare.h"
#include "zeldom/vzeldomelements.h"
#include "zeldom/vzeldomexternalitems.h"
#include "zeldom/vzeldomfieldfilter.h"
#include "zeldom/vzeldomitem.h"
#include "zeldom/vzeldomlinewriter.h"
#include "zeldom/vzeldomoutwriter.h"
#include "zeldom/vzeldomscriptexpression.h"
#include "zeldom/vzeldomwriteoutcheck.h"
#include "zeldom/vzeldomwriteoutrecord.h"

#include "vyr/core/vcborvalue.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringlist.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <vector>

using namespace VZelJS;
using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

using ZelDomTest::readSource;

// The document of the text, empty when it does not parse.
DomItem load(const VString &code)
{
    const DomItem file = DomItem::fromCode(code, DomType::ZelFile);
    const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
    if (!zelFile || !zelFile->isValid())
        return DomItem();
    return file;
}

VString writtenOut(const DomItem &file)
{
    LineWriter lw([](VStringView) {}, u"a.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    file.writeOutForFile(ow, WriteOutChecks());
    return ow.writtenText;
}

// The generic verdict: true when the trees hold the same data.
bool genericSame(const DomItem &a, const DomItem &b)
{
    return domCompareStrList(a, b, FieldFilter::compareNoCommentsFilter(),
                             DomCompareStrList::StopAtFirst)
        .isEmpty();
}

// The verdict of the checks on both documents: true when they pass on the
// text `written` as a write-out of `file`.
bool checksOnBothPass(const DomItem &file, const VString &written)
{
    LineWriter lw([](VStringView) {}, u"a.zel"_s, LineWriterOptions());
    OutWriter ow(lw);
    ow.writtenText = written;
    return !file.performWriteOutChecks(file, ow, WriteOutCheck::Default);
}

bool recordedChecksPass(const DomItem &file, const VString &written)
{
    return WriteOutRecord(file, WriteOutCheck::Default)
        .checksPass(written, LineWriterOptions(), u"a.zel"_s);
}

DocumentComparison direct(const DomItem &a, const DomItem &b)
{
    return compareDocuments(a, b, FieldFilter::compareNoCommentsFilter());
}

const char *verdictName(DocumentComparison c)
{
    switch (c) {
    case DocumentComparison::Same:
        return "same";
    case DocumentComparison::Differs:
        return "differs";
    case DocumentComparison::Undecided:
        break;
    }
    return "undecided";
}

// The root object of the document's main component.
ZelObject *rootObject(const DomItem &file)
{
    const std::shared_ptr<ZelFile> zelFile = file.ownerAs<ZelFile>();
    auto it = zelFile->components().find(VString());
    if (it == zelFile->components().end() || (*it).objects().isEmpty())
        return nullptr;
    return &(*it).objects()[0];
}

// A planted change of a document's tree; false when the document has
// nothing it could change.
struct Planted
{
    const char *name;
    std::function<bool(ZelObject &root)> change;
};

std::vector<Planted> plantedChanges()
{
    return {
        {"dropped object",
         [](ZelObject &root) {
             if (root.children().isEmpty())
                 return false;
             root.children().removeLast();
             return true;
         }},
        {"reordered list",
         [](ZelObject &root) {
             VList<ZelObject> &c = root.children();
             if (c.size() < 2)
                 return false;
             std::swap(c[0], c[c.size() - 1]);
             return true;
         }},
        {"renamed property",
         [](ZelObject &root) {
             if (root.propertyDefs().isEmpty())
                 return false;
             (*root.propertyDefs().begin()).name += u"Renamed"_s;
             return true;
         }},
        {"renamed object type",
         [](ZelObject &root) {
             root.setName(root.name() + u"Renamed"_s);
             return true;
         }},
        {"changed binding value",
         [](ZelObject &root) {
             if (root.bindings().isEmpty())
                 return false;
             (*root.bindings().begin())
                 .setValue(std::make_unique<BindingValue>(std::make_shared<ScriptExpression>(
                     u"42"_s, ScriptExpression::ExpressionType::BindingExpression)));
             return true;
         }},
        {"binding value of another kind",
         [](ZelObject &root) {
             if (root.bindings().isEmpty())
                 return false;
             (*root.bindings().begin())
                 .setValue(std::make_unique<BindingValue>(VList<ZelObject>()));
             return true;
         }},
        {"changed id",
         [](ZelObject &root) {
             root.setIdStr(root.idStr() + u"Changed"_s);
             return true;
         }},
    };
}

} // namespace

class TestZelDomDocumentCompare : public VObject
{
    V_OBJECT(TestZelDomDocumentCompare, VObject)

private:
    void recordValues_data();
    void recordValues();
    void recordAgainst_data();
    void recordAgainst();
    void pairs_data();
    void pairs();
    void secondPassAgainstWritten_data();
    void secondPassAgainstWritten();
    void otherFiltersUndecided();
    void recordedChecksOnLargeTexts_data();
    void recordedChecksOnLargeTexts();
    void repositoryDocuments_data();
    void repositoryDocuments();

    V_META_BEGIN
    V_SLOT(recordValues_data)
    V_SLOT(recordValues)
    V_SLOT(recordAgainst_data)
    V_SLOT(recordAgainst)
    V_SLOT(pairs_data)
    V_SLOT(pairs)
    V_SLOT(secondPassAgainstWritten_data)
    V_SLOT(secondPassAgainstWritten)
    V_SLOT(otherFiltersUndecided)
    V_SLOT(recordedChecksOnLargeTexts_data)
    V_SLOT(recordedChecksOnLargeTexts)
    V_SLOT(repositoryDocuments_data)
    V_SLOT(repositoryDocuments)
    V_META_END
};

void TestZelDomDocumentCompare::recordValues_data()
{
    VTest::addColumn<VCborValue>("first");
    VTest::addColumn<VCborValue>("second");
    VTest::addColumn<bool>("equal");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    VTest::newRow("equal integers") << VCborValue(7) << VCborValue(7) << true;
    VTest::newRow("other integers") << VCborValue(7) << VCborValue(8) << false;
    VTest::newRow("integer and double") << VCborValue(1) << VCborValue(1.0) << false;
    VTest::newRow("integers across a unit's width")
        << VCborValue(32767) << VCborValue(32768) << false;
    VTest::newRow("equal large integers")
        << VCborValue(vint64(1) << 50) << VCborValue(vint64(1) << 50) << true;
    VTest::newRow("large integers")
        << VCborValue(vint64(1) << 50) << VCborValue((vint64(1) << 50) + 1) << false;
    VTest::newRow("equal negative integers") << VCborValue(-1) << VCborValue(-1) << true;
    VTest::newRow("negative and positive")
        << VCborValue(-1) << VCborValue(vint64(~vuint64(0) >> 1)) << false;
    VTest::newRow("equal doubles") << VCborValue(0.5) << VCborValue(0.5) << true;
    VTest::newRow("zero and minus zero") << VCborValue(0.0) << VCborValue(-0.0) << true;
    VTest::newRow("two NaNs") << VCborValue(nan) << VCborValue(-nan) << true;
    VTest::newRow("NaN and a number") << VCborValue(nan) << VCborValue(1.0) << false;
    VTest::newRow("equal texts") << VCborValue(u"ab"_s) << VCborValue(u"ab"_s) << true;
    VTest::newRow("text and its prefix") << VCborValue(u"ab"_s) << VCborValue(u"a"_s) << false;
    VTest::newRow("true and false") << VCborValue(true) << VCborValue(false) << false;
    VTest::newRow("two nulls") << VCborValue(nullptr) << VCborValue(nullptr) << true;
    VTest::newRow("null and undefined") << VCborValue(nullptr) << VCborValue() << false;
}

// A value writes the same units exactly when the comparison finds the values
// equal.
void TestZelDomDocumentCompare::recordValues()
{
    VFETCH(VCborValue, first);
    VFETCH(VCborValue, second);
    VFETCH(bool, equal);
    VCOMPARE(first == second, equal);
    CompareRecord a;
    a.value(first);
    CompareRecord b;
    b.value(second);
    VCOMPARE(a.units == b.units, equal);
    VVERIFY(!a.undecided && !b.undecided);
    CompareRecord against;
    against.against = &a.units;
    against.value(second);
    VCOMPARE(against.matches(a), equal);
    VVERIFY(against.units.empty());
}

void TestZelDomDocumentCompare::recordAgainst_data()
{
    VTest::addColumn<VStringList>("first");
    VTest::addColumn<VStringList>("second");
    VTest::addColumn<bool>("matches");
    VTest::newRow("same texts") << VStringList{u"a"_s, u"bc"_s} << VStringList{u"a"_s, u"bc"_s}
                                << true;
    VTest::newRow("a text less") << VStringList{u"a"_s, u"bc"_s} << VStringList{u"a"_s} << false;
    VTest::newRow("a text more") << VStringList{u"a"_s} << VStringList{u"a"_s, u"bc"_s} << false;
    VTest::newRow("a text split") << VStringList{u"ab"_s} << VStringList{u"a"_s, u"b"_s} << false;
    VTest::newRow("empty texts") << VStringList{u""_s} << VStringList{u""_s} << true;
    VTest::newRow("nothing against an empty text") << VStringList{u""_s} << VStringList{} << false;
    // Units past seven bits take more than one byte of the record: units that
    // share their low bits still differ.
    VTest::newRow("same wide units") << VStringList{u"\u00e9\u4e2d\U0001F600"_s}
                                     << VStringList{u"\u00e9\u4e2d\U0001F600"_s} << true;
    VTest::newRow("units sharing their low byte")
        << VStringList{u"\u0101"_s} << VStringList{u"\u0001"_s} << false;
    VTest::newRow("units sharing their low seven bits")
        << VStringList{u"\u0081"_s} << VStringList{u"\u0001"_s} << false;
    VTest::newRow("wide units differing in their high bits")
        << VStringList{u"\u4e2d"_s} << VStringList{u"\u8e2d"_s} << false;
    // A text written before may be written as the slot that holds it: the
    // same texts again match, other texts in their place do not.
    const VString wide = u"\u00e9\u4e2d"_s;
    VTest::newRow("a text again") << VStringList{u"ab"_s, u"cd"_s, u"ab"_s}
                                  << VStringList{u"ab"_s, u"cd"_s, u"ab"_s} << true;
    VTest::newRow("another text again") << VStringList{u"ab"_s, u"cd"_s, u"ab"_s}
                                        << VStringList{u"ab"_s, u"cd"_s, u"cd"_s} << false;
    VTest::newRow("texts again in another order")
        << VStringList{u"ab"_s, u"cd"_s, u"ab"_s, u"cd"_s}
        << VStringList{u"ab"_s, u"cd"_s, u"cd"_s, u"ab"_s} << false;
    VTest::newRow("a new text where one comes again")
        << VStringList{u"ab"_s, u"ab"_s} << VStringList{u"ab"_s, u"ac"_s} << false;
    VTest::newRow("one unit again")
        << VStringList{u"a"_s, u"a"_s} << VStringList{u"a"_s, u"a"_s} << true;
    VTest::newRow("one unit, then another")
        << VStringList{u"a"_s, u"a"_s} << VStringList{u"a"_s, u"b"_s} << false;
    VTest::newRow("wide units again")
        << VStringList{wide, u"x"_s, wide} << VStringList{wide, u"x"_s, wide} << true;
    VTest::newRow("wide units, then others")
        << VStringList{wide, u"x"_s, wide} << VStringList{wide, u"x"_s, u"\u00e9\u4e2e"_s} << false;
    const VString longText = VString(48, u'q');
    const VString longer = VString(49, u'q');
    VTest::newRow("longest slot text again")
        << VStringList{longText, longText} << VStringList{longText, longText} << true;
    VTest::newRow("longest slot text, then one unit longer")
        << VStringList{longText, longText} << VStringList{longText, longer} << false;
    VTest::newRow("long text again")
        << VStringList{longer, longer} << VStringList{longer, longer} << true;
    VTest::newRow("long text, then one unit shorter")
        << VStringList{longer, longer} << VStringList{longer, longText} << false;
    // More texts than slots: slots are taken over by later texts, and the
    // texts come again in another order.
    VStringList many;
    for (int i = 0; i < 200; ++i)
        many.append(u"name"_s + VString::number(i));
    VStringList again = many;
    for (vsizetype i = many.size() - 1; i >= 0; --i)
        again.append(many.at(i));
    VTest::newRow("many texts again") << again << again << true;
    for (const int at : {201, 257, 399}) {
        VStringList other = again;
        // Of the same length: a slot that held a text of that length.
        other[at] = other.at(at).left(other.at(at).size() - 1) + u"y"_s;
        VTest::newRow(("many texts again, one other at " + std::to_string(at)).c_str())
            << again << other << false;
        VStringList swapped = again;
        swapped.swapItemsAt(at, at - 1);
        VTest::newRow(("many texts again, two swapped at " + std::to_string(at)).c_str())
            << again << swapped << false;
    }
}

// A record made against another matches it exactly when it writes the same
// entries, whatever the other's length.
void TestZelDomDocumentCompare::recordAgainst()
{
    VFETCH(VStringList, first);
    VFETCH(VStringList, second);
    VFETCH(bool, matches);
    CompareRecord kept;
    for (const VString &t : first)
        kept.text(t);
    CompareRecord against;
    against.against = &kept.units;
    for (const VString &t : second)
        against.text(t);
    VCOMPARE(against.matches(kept), matches);
    VVERIFY(against.units.empty());
    // Recorded on its own, the second holds the same bytes exactly then.
    CompareRecord alone;
    for (const VString &t : second)
        alone.text(t);
    VCOMPARE(alone.units == kept.units, matches);
}

void TestZelDomDocumentCompare::pairs_data()
{
    VTest::addColumn<VString>("first");
    VTest::addColumn<VString>("second");
    VTest::addColumn<bool>("same");

    // The filter leaves out the code of script expressions, comments and
    // locations: what differs only there is the same data.
    VTest::newRow("binding expression text")
        << u"Item { width: 1 }\n"_s << u"Item { width: 2 + 3 }\n"_s << true;
    VTest::newRow("method body text") << u"Item { function f() { return 1 } }\n"_s
                                      << u"Item { function f() { return 2 } }\n"_s << true;
    VTest::newRow("comment and layout")
        << u"Item {\n  // c\n  x: 1\n}\n"_s << u"Item { x: 1 }\n"_s << true;
    VTest::newRow("bindings in another order")
        << u"Item { x: 1; y: 2 }\n"_s << u"Item { y: 2; x: 1 }\n"_s << true;
    // Everything else is compared.
    VTest::newRow("dropped object")
        << u"Item { Rectangle {} Text {} }\n"_s << u"Item { Rectangle {} }\n"_s << false;
    VTest::newRow("objects in another order")
        << u"Item { Rectangle {} Text {} }\n"_s << u"Item { Text {} Rectangle {} }\n"_s << false;
    VTest::newRow("renamed property")
        << u"Item { property int a: 1 }\n"_s << u"Item { property int b: 1 }\n"_s << false;
    VTest::newRow("property type")
        << u"Item { property int a }\n"_s << u"Item { property real a }\n"_s << false;
    VTest::newRow("readonly property")
        << u"Item { property int a }\n"_s << u"Item { readonly property int a }\n"_s << false;
    VTest::newRow("renamed binding") << u"Item { x: 1 }\n"_s << u"Item { y: 1 }\n"_s << false;
    VTest::newRow("binding value kind")
        << u"Item { x: 1 }\n"_s << u"Item { x: Item {} }\n"_s << false;
    VTest::newRow("object value type")
        << u"Item { x: Item {} }\n"_s << u"Item { x: Rectangle {} }\n"_s << false;
    VTest::newRow("array value in another order")
        << u"Item { states: [ State {}, Item {} ] }\n"_s
        << u"Item { states: [ Item {}, State {} ] }\n"_s << false;
    VTest::newRow("array entries differing in expression text")
        << u"Item { states: [ State { name: \"a\" }, State { name: \"b\" } ] }\n"_s
        << u"Item { states: [ State { name: \"b\" }, State { name: \"a\" } ] }\n"_s << true;
    VTest::newRow("on binding") << u"Item { NumberAnimation on x {} }\n"_s
                                << u"Item { NumberAnimation on y {} }\n"_s << false;
    VTest::newRow("id") << u"Item { id: a }\n"_s << u"Item { id: b }\n"_s << false;
    VTest::newRow("method parameter")
        << u"Item { function f(a) {} }\n"_s << u"Item { function f(b) {} }\n"_s << false;
    VTest::newRow("parameter default")
        << u"Item { function f(a) {} }\n"_s << u"Item { function f(a = 1) {} }\n"_s << false;
    VTest::newRow("generator") << u"Item { function f() {} }\n"_s
                               << u"Item { function* f() {} }\n"_s << false;
    VTest::newRow("signal and method")
        << u"Item { signal s() }\n"_s << u"Item { function s() {} }\n"_s << false;
    VTest::newRow("signal parameter type")
        << u"Item { signal s(int a) }\n"_s << u"Item { signal s(real a) }\n"_s << false;
    VTest::newRow("enumeration value")
        << u"Item { enum E { A = 1 } }\n"_s << u"Item { enum E { A = 2 } }\n"_s << false;
    VTest::newRow("inline component")
        << u"Item { component A: Item {} }\n"_s << u"Item { component B: Item {} }\n"_s << false;
    VTest::newRow("import") << u"import ZEL\nItem {}\n"_s << u"Item {}\n"_s << false;
    VTest::newRow("pragma") << u"pragma Singleton\nItem {}\n"_s << u"Item {}\n"_s << false;
}

// Pairs whose verdict the filter's rules fix: both comparisons give it.
void TestZelDomDocumentCompare::pairs()
{
    VFETCH(VString, first);
    VFETCH(VString, second);
    VFETCH(bool, same);
    const DomItem a = load(first);
    const DomItem b = load(second);
    VVERIFY(a);
    VVERIFY(b);
    VCOMPARE(genericSame(a, b), same);
    VCOMPARE(verdictName(direct(a, b)), same ? "same" : "differs");
    VCOMPARE(verdictName(direct(b, a)), same ? "same" : "differs");
    // As the text written of the first document, the second is refused by
    // the checks on both documents and by the recorded checks.
    if (!same) {
        VVERIFY(!checksOnBothPass(a, second));
        VVERIFY(!recordedChecksPass(a, second));
    }
}

// The walk is written for the write-out check's filter: under another one
// it leaves the question to the generic comparison.
void TestZelDomDocumentCompare::otherFiltersUndecided()
{
    const DomItem a = load(u"Item {\n  // c\n  x: 1\n}\n"_s);
    const DomItem b = load(u"Item { x: 1 }\n"_s);
    VVERIFY(a);
    VVERIFY(b);
    for (const FieldFilter &filter :
         {FieldFilter::compareFilter(), FieldFilter::noFilter(), FieldFilter::defaultFilter()})
        VCOMPARE(verdictName(compareDocuments(a, b, filter)), "undecided");
}

namespace {

// A document of `count` objects in one line each: unformatted text.
VString objectsDocument(int count, const VString &lastType)
{
    VString code = u"Item {\n"_s;
    for (int i = 0; i < count; ++i) {
        const VString n = VString::number(i);
        code += u"Rectangle { id: r"_s + n + u"; width: "_s + n + u"*2; color: \"red\" }\n"_s;
    }
    return code + lastType + u" { x: 1 }\n}\n"_s;
}

} // namespace

void TestZelDomDocumentCompare::recordedChecksOnLargeTexts_data()
{
    VTest::addColumn<int>("objects");
    VTest::addColumn<VString>("text");
    VTest::addColumn<bool>("pass");
    // Below and above the size from which the comparison runs beside the
    // second pass (about 56 units an object): the verdicts do not depend on
    // it. The write-out of the document passes; the same tree in a text that
    // a second pass writes otherwise fails the stability check alone; a text
    // that writes out as it is but holds another tree fails the comparison
    // alone; a text that does not parse fails.
    for (const int objects : {20, 1500}) {
        const VString size = VString::number(objects);
        VTest::newRow(("written, " + size.toStdString()).c_str())
            << objects << u"written"_s << true;
        VTest::newRow(("unformatted, " + size.toStdString()).c_str())
            << objects << u"unformatted"_s << false;
        VTest::newRow(("other tree, " + size.toStdString()).c_str())
            << objects << u"other tree"_s << false;
        VTest::newRow(("broken, " + size.toStdString()).c_str()) << objects << u"broken"_s << false;
    }
}

// The recorded checks give the verdict of the checks on both documents, and
// hand the document read back to the caller who asks for it.
void TestZelDomDocumentCompare::recordedChecksOnLargeTexts()
{
    VFETCH(int, objects);
    VFETCH(VString, text);
    VFETCH(bool, pass);
    const VString code = objectsDocument(objects, u"Text"_s);
    const DomItem original = load(code);
    VVERIFY(original);
    const VString written = writtenOut(original);
    VString candidate = written;
    if (text == u"unformatted"_s) {
        candidate = code;
    } else if (text == u"other tree"_s) {
        candidate = writtenOut(load(objectsDocument(objects, u"Image"_s)));
    } else if (text == u"broken"_s) {
        candidate = written + u"}\n"_s;
    }
    VVERIFY(text == u"written"_s || candidate != written);
    VVERIFY((objects > 1000) == (candidate.size() >= WriteOutRecord::ParallelCheckSize));
    // (The checks on both documents log a text that does not parse whole.)
    if (text != u"broken"_s)
        VCOMPARE(checksOnBothPass(original, candidate), pass);
    const WriteOutRecord record(original, WriteOutCheck::Default);
    VCOMPARE(record.checksPass(candidate, LineWriterOptions(), u"a.zel"_s), pass);
    DomItem kept;
    VCOMPARE(record.checksPass(candidate, LineWriterOptions(), u"a.zel"_s, &kept), pass);
    const std::shared_ptr<ZelFile> keptFile = kept.ownerAs<ZelFile>();
    VVERIFY(keptFile);
    VCOMPARE(keptFile->code(), candidate);
    VCOMPARE(keptFile->isValid(), text != u"broken"_s);
    // A caller told when the text is read back is told once, before the
    // document read back is handed over (it is built after), with the same
    // verdict; a record made in room reserved for it gives the same
    // verdicts.
    int told = 0;
    bool handedBeforeTold = true;
    DomItem handed;
    VCOMPARE(record.checksPass(candidate, LineWriterOptions(), u"a.zel"_s, &handed,
                               [&told, &handedBeforeTold, &handed] {
                                   ++told;
                                   handedBeforeTold = bool(handed);
                               }),
             pass);
    VCOMPARE(told, 1);
    VVERIFY(!handedBeforeTold);
    VVERIFY(handed);
    const WriteOutRecord reserved(original, WriteOutCheck::Default, 2 * size_t(code.size()));
    VCOMPARE(reserved.checksPass(candidate, LineWriterOptions(), u"a.zel"_s), pass);
    const FieldFilter filter = FieldFilter::compareNoCommentsFilter();
    const CompareRecord inRoom = recordDocument(original, filter, 2 * size_t(code.size()));
    VVERIFY(inRoom.units == recordDocument(original, filter).units);
    VVERIFY(inRoom.units.capacity() >= 2 * size_t(code.size()));
}

void TestZelDomDocumentCompare::secondPassAgainstWritten_data()
{
    VTest::addColumn<VString>("written");
    VTest::addColumn<bool>("pass");
    // The document below written out: four columns of indentation, each
    // binding on a line of its own, a line break after the closing brace.
    VTest::newRow("the write-out itself") << u"Item {\n    x: 1\n}\n"_s << true;
    VTest::newRow("a space more inside") << u"Item {\n    x:  1\n}\n"_s << false;
    VTest::newRow("a line break more at the end") << u"Item {\n    x: 1\n}\n\n"_s << false;
    VTest::newRow("the last line break missing") << u"Item {\n    x: 1\n}"_s << false;
}

// A text that reads back as the same document passes the recorded checks
// only when a second pass over it writes exactly that text again, neither a
// shorter nor a longer one; the checks on both documents agree.
void TestZelDomDocumentCompare::secondPassAgainstWritten()
{
    VFETCH(VString, written);
    VFETCH(bool, pass);
    const DomItem file = load(u"Item { x: 1 }\n"_s);
    VVERIFY(file);
    VCOMPARE(recordedChecksPass(file, written), pass);
    VCOMPARE(checksOnBothPass(file, written), pass);
}

void TestZelDomDocumentCompare::repositoryDocuments_data()
{
    VTest::addColumn<VString>("file");
    ZelDomTest::addRepositoryFileRows(ZelDomTest::repositoryFiles({"tests", "programs"}, {".zel"}));
}

// Every document against its own write-out read back and against planted
// changes of that tree: where the direct comparison decides, it gives the
// generic comparison's verdict. The document read again from its own text,
// and (when the write-out reads back) that write-out, are decided.
void TestZelDomDocumentCompare::repositoryDocuments()
{
    VFETCH(VString, file);
    const VString code = readSource(file.toStdString());
    const DomItem original = load(code);
    if (!original)
        VSKIP("the document does not parse (a fixture of broken input)");
    // The disagreement, empty when both agree or the direct walk does not
    // decide.
    const auto disagreement = [&original](const DomItem &other, const char *what) {
        const DocumentComparison d = direct(original, other);
        if (d == DocumentComparison::Undecided)
            return VString();
        const bool generic = genericSame(original, other);
        if ((d == DocumentComparison::Same) == generic)
            return VString();
        return VString::fromUtf8(what) + u": direct "_s + VString::fromUtf8(verdictName(d)) +
               u", generic "_s + (generic ? u"same"_s : u"differs"_s);
    };
    const DomItem again = load(code);
    VVERIFY(again);
    VVERIFY(genericSame(original, again));
    VCOMPARE(verdictName(direct(original, again)), "same");
    const VString written = writtenOut(original);
    // The recorded checks pass exactly where the checks on both documents
    // pass.
    VCOMPARE(recordedChecksPass(original, written), checksOnBothPass(original, written));
    const DomItem reread = load(written);
    if (reread) {
        const VString problem = disagreement(reread, "write-out");
        VVERIFY2(problem.isEmpty(), problem.toUtf8().constData());
    }
    for (const Planted &planted : plantedChanges()) {
        const DomItem changed = load(code);
        ZelObject *root = rootObject(changed);
        if (!root || !planted.change(*root))
            continue;
        const VString problem = disagreement(changed, planted.name);
        VVERIFY2(problem.isEmpty(), problem.toUtf8().constData());
    }
}

VTEST_MAIN(TestZelDomDocumentCompare)
