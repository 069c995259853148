// Text synchronisation: edits applied in order under one lock, positions in
// UTF-16 code units, lines ended by any of the protocol's three line ends,
// out-of-range positions clamped into the text, versions
// taken as sent, changes to documents not open ignored with a warning.

#include "zellsservertestsupport.h"

#include "zells/codemodel/textdocument.h"
#include "zells/server/textsynchronization.h"

#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using namespace ZellsServerTest;

namespace {
// The warning text in notOpen() spells this address out again, so the two have to change together.
const VByteArray docUri = "file:///sync/Doc.zel";

// The changes are pasted between the brackets of a JSON array as they are. Several events for one
// notification are joined with a comma by the caller.
VByteArray didChange(int version, const VByteArray &changes)
{
    return notification("textDocument/didChange",
                        "{\"textDocument\":{\"uri\":\"" + docUri +
                            "\",\"version\":" + VByteArray::number(version) +
                            "},\"contentChanges\":[" + changes + "]}");
}

// The text goes into the JSON string without escaping, so a caller writes a carriage return as
// "\\r" in C++. Lines and characters count from 0 and may be negative or past the end, which some
// rows rely on.
VByteArray rangeChange(int l0, int c0, int l1, int c1, const VByteArray &text)
{
    const auto n = [](int v) { return VByteArray::number(v); };
    return "{\"range\":{\"start\":{\"line\":" + n(l0) + ",\"character\":" + n(c0) +
           "},\"end\":{\"line\":" + n(l1) + ",\"character\":" + n(c1) + "}},\"text\":\"" + text +
           "\"}";
}
} // namespace

class TestTextSynchronization : public VObject
{
    V_OBJECT(TestTextSynchronization, VObject)
public:
    void edits_data();
    void edits();
    void versions();
    void notOpen();

    V_META_BEGIN
    V_SLOT(edits_data)
    V_SLOT(edits)
    V_SLOT(versions)
    V_SLOT(notOpen)
    V_META_END
};

void TestTextSynchronization::edits_data()
{
    // The first two columns are pasted into JSON, so "\\n" there is an escape that the server
    // decodes; the expected text holds the real characters.
    VTest::addColumn<VByteArray>("initial");
    VTest::addColumn<VByteArray>("changes");
    VTest::addColumn<VString>("expected");

    // Texts as JSON string contents.
    const VByteArray twoLines = "ab\\ncd";
    VTest::newRow("first character of the second line")
        << twoLines << rangeChange(1, 0, 1, 1, "X") << u"ab\nXd"_s;
    VTest::newRow("across the line end") << twoLines << rangeChange(0, 1, 1, 1, "") << u"ad"_s;
    // The first event makes "Xabc", and the second then removes the "a" at 1 to 2. Had it been
    // applied to the initial text, it would have removed the "b" and left "Xac".
    VTest::newRow("second event applies to the first's result")
        << VByteArray("abc") << rangeChange(0, 0, 0, 0, "X") + "," + rangeChange(0, 1, 0, 2, "")
        << u"Xbc"_s;
    // An event without a range replaces the whole text, so nothing of the intermediate "Zb\ncd"
    // remains.
    VTest::newRow("whole text after ranges")
        << twoLines << rangeChange(0, 0, 0, 1, "Z") + ",{\"text\":\"new\"}" << u"new"_s;
    VTest::newRow("insert into an empty document")
        << VByteArray("") << rangeChange(0, 0, 0, 0, "a") << u"a"_s;
    // The first character is one UTF-16 unit and the second is two, so offset 3 is the "x".
    // Counting code points would hit the "y", and counting bytes would land inside the second
    // character.
    VTest::newRow("utf-16 code units")
        << VByteArray("\xc3\xa9\xf0\x9f\x98\x80xy") << rangeChange(0, 3, 0, 4, "Z")
        << VString::fromUtf8("\xc3\xa9\xf0\x9f\x98\x80Zy");
    // Characters 9 and 12 both become 2, the length of "ab", so the range is empty and the text is
    // inserted before the line break.
    VTest::newRow("character past its line means the line's end")
        << twoLines << rangeChange(0, 9, 0, 12, "!") << u"ab!\ncd"_s;
    VTest::newRow("line past the last means the text's end")
        << twoLines << rangeChange(7, 0, 9, 3, "!") << u"ab\ncd!"_s;
    VTest::newRow("end before start is an empty range at the start")
        << twoLines << rangeChange(1, 1, 0, 0, "!") << u"ab\nc!d"_s;
    VTest::newRow("negative positions mean the start")
        << twoLines << rangeChange(-1, -5, 0, -1, "!") << u"!ab\ncd"_s;

    // The protocol's line ends are a line feed, a carriage return and line
    // feed, and a lone carriage return; a line's end is before its break,
    // whichever it is.
    const VByteArray pair = "ab\\r\\ncd";
    // The line's end is offset 2, before the carriage return; offset 3 would split the pair.
    VTest::newRow("pair: past the line's end is before the pair")
        << pair << rangeChange(0, 99, 0, 99, "Z") << u"abZ\r\ncd"_s;
    VTest::newRow("pair: a whole line replaced keeps its break")
        << pair << rangeChange(0, 0, 0, 99, "xy") << u"xy\r\ncd"_s;
    // Character 3 would lie between the carriage return and the line feed. It is moved back to 2,
    // so an edit cannot tear the pair apart.
    VTest::newRow("pair: between its two units is the line's end")
        << pair << rangeChange(0, 3, 0, 3, "Z") << u"abZ\r\ncd"_s;
    VTest::newRow("pair: the second line") << pair << rangeChange(1, 0, 1, 1, "X") << u"ab\r\nXd"_s;
    VTest::newRow("pair: across the line end") << pair << rangeChange(0, 1, 1, 1, "") << u"ad"_s;
    VTest::newRow("pair: the break removed") << pair << rangeChange(0, 2, 1, 0, "") << u"abcd"_s;
    const VByteArray lone = "ab\\rcd";
    VTest::newRow("lone carriage return: the second line")
        << lone << rangeChange(1, 0, 1, 1, "X") << u"ab\rXd"_s;
    VTest::newRow("lone carriage return: past the line's end")
        << lone << rangeChange(0, 99, 0, 99, "Z") << u"abZ\rcd"_s;
    VTest::newRow("lone carriage return: a whole line replaced")
        << lone << rangeChange(1, 0, 1, 99, "xyz") << u"ab\rxyz"_s;
    VTest::newRow("lone carriage return: line past the last")
        << lone << rangeChange(2, 0, 2, 0, "!") << u"ab\rcd!"_s;
    VTest::newRow("lone carriage returns: an empty line")
        << VByteArray("a\\r\\rb") << rangeChange(1, 0, 1, 5, "x") << u"a\rx\rb"_s;
    const VByteArray mixed = "a\\nb\\r\\nc\\rd";
    // The insertions contain no line break, so the line numbers of the later events still hold
    // after the earlier ones.
    VTest::newRow("mixed: the line after each kind of break")
        << mixed
        << rangeChange(1, 0, 1, 0, "1") + "," + rangeChange(2, 0, 2, 0, "2") + "," +
               rangeChange(3, 0, 3, 0, "3")
        << u"a\n1b\r\n2c\r3d"_s;
    VTest::newRow("mixed: each line's end")
        << mixed
        << rangeChange(0, 9, 0, 9, "1") + "," + rangeChange(1, 9, 1, 9, "2") + "," +
               rangeChange(2, 9, 2, 9, "3")
        << u"a1\nb2\r\nc3\rd"_s;
    VTest::newRow("mixed: a carriage return typed before a line feed joins it")
        << VByteArray("a\\nb")
        << rangeChange(0, 1, 0, 1, "\\r") + "," + rangeChange(1, 0, 1, 1, "X") << u"a\r\nX"_s;
}

void TestTextSynchronization::edits()
{
    VFETCH(VByteArray, initial);
    VFETCH(VByteArray, changes);
    VFETCH(VString, expected);
    ServerRig rig;
    rig.initialize();
    rig.feed(didOpen(docUri, 1, initial));
    rig.feed(didChange(2, changes));
    const ZelLsp::OpenDocument doc = rig.root.codeModel()->openDocumentByUrl(docUri);
    // Has to be tested before the text and version are read through it.
    VVERIFY(doc.textDocument);
    VCOMPARE(doc.textDocument->toPlainText(), expected);
    VCOMPARE(doc.textDocument->version(), std::optional<int>(2));
    VVERIFY(rig.settle());
}

// The version is taken as sent, lower ones too; a burst of changes leaves
// the text they add up to.
void TestTextSynchronization::versions()
{
    ServerRig rig;
    rig.initialize();
    rig.feed(didOpen(docUri, 5, ""));
    // Version 1 follows version 5 and must still be taken, together with its text.
    rig.feed(didChange(1, "{\"text\":\"x\"}"));
    VCOMPARE(rig.root.codeModel()->openDocumentByUrl(docUri).textDocument->version(),
             std::optional<int>(1));
    // The versions run from 10 to 1009, and each change puts one "y" in front of the "x" already
    // there, which gives 1 + 1000 = 1001 characters. A lost or repeated event would show in the
    // size.
    for (int i = 0; i < 1000; ++i)
        rig.feed(didChange(10 + i, rangeChange(0, 0, 0, 0, "y")));
    const auto doc = rig.root.codeModel()->openDocumentByUrl(docUri).textDocument;
    VCOMPARE(doc->toPlainText().size(), vsizetype(1001));
    VCOMPARE(doc->version(), std::optional<int>(1009));
    VVERIFY(rig.settle());
    // The snapshot is compared only after settle(), while the open document above is read right
    // after the last change.
    VCOMPARE(rig.root.codeModel()->snapshotByUrl(docUri).docVersion, std::optional<int>(1009));
}

// Changes to a document never opened, or closed, only warn.
void TestTextSynchronization::notOpen()
{
    ServerRig rig;
    rig.initialize();
    // Created before the first change is fed, so that the warning for the document never opened is
    // recorded too.
    LspServerTest::MessageLog log;
    rig.feed(didChange(1, "{\"text\":\"x\"}"));
    rig.feed(didOpen(docUri, 1, "a"));
    rig.feed(
        notification("textDocument/didClose", "{\"textDocument\":{\"uri\":\"" + docUri + "\"}}"));
    rig.feed(didChange(2, "{\"text\":\"x\"}"));
    // The change sent after the close must not bring the document back.
    VVERIFY(!rig.root.codeModel()->openDocumentByUrl(docUri).textDocument);
    const VString warning = u"1 vyr.languageserver.server Ignoring changes to non open or closed "
                            u"document \"file:///sync/Doc.zel\""_s;
    // One warning for the change before the open and one for the change after the close; the open
    // and the close themselves add none.
    VCOMPARE(LspServerTest::MessageLog::take().filter(warning).size(), vsizetype(2));
    VVERIFY(rig.settle());
}

VTEST_MAIN(TestTextSynchronization)
