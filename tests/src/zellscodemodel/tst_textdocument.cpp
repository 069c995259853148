// The editor text of an open document: the division into line blocks, the
// look-ups by number, the neighbours and user states of blocks, and what a
// new text keeps.

#include "zells/codemodel/textdocument.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::Literals;
using Utils::TextBlock;
using Utils::TextDocument;

namespace {

// "position+length" per block, in order.
VStringList blockShapes(const TextDocument &doc)
{
    // The walk ends at the first invalid block, so a document without blocks gives an empty list.
    // Lengths count the line end: "a\nb" gives "0+2" and "2+1".
    VStringList shapes;
    for (TextBlock b = doc.firstBlock(); b.isValid(); b = b.next())
        shapes.append(VString::number(b.position()) + u'+' + VString::number(b.length()));
    return shapes;
}

} // namespace

class TestTextDocument : public VObject
{
    V_OBJECT(TestTextDocument, VObject)

public:
    void blocks_data();
    void blocks();
    void lookupsOutOfRange();
    void neighbours();
    void userStates();
    void blockEquality();
    void newTextKeepsVersionAndFlag();
    void characters();

    V_META_BEGIN
    V_SLOT(blocks_data)
    V_SLOT(blocks)
    V_SLOT(lookupsOutOfRange)
    V_SLOT(neighbours)
    V_SLOT(userStates)
    V_SLOT(blockEquality)
    V_SLOT(newTextKeepsVersionAndFlag)
    V_SLOT(characters)
    V_META_END
};

// A row gives the text, the "position+length" of its blocks and their contents. A line end belongs
// to the block it closes, and a text that finishes with one gets a further block of length 0
// behind it; the empty text has no block at all.
void TestTextDocument::blocks_data()
{
    VTest::addColumn<VString>("text");
    VTest::addColumn<VStringList>("shapes");
    VTest::addColumn<VStringList>("texts");

    VTest::newRow("empty") << VString() << VStringList() << VStringList();
    VTest::newRow("one line") << u"Item {}"_s << VStringList{u"0+7"_s} << VStringList{u"Item {}"_s};
    VTest::newRow("character and line feed")
        << u"a\n"_s << VStringList{u"0+2"_s, u"2+0"_s} << VStringList{u"a\n"_s, VString()};
    VTest::newRow("only a line feed")
        << u"\n"_s << VStringList{u"0+1"_s, u"1+0"_s} << VStringList{u"\n"_s, VString()};
    // The pair counts as one line end and stays in its block, so the next block starts at 3, not
    // at 2 with a block of its own for the line feed.
    VTest::newRow("carriage return and line feed")
        << u"a\r\nb"_s << VStringList{u"0+3"_s, u"3+1"_s} << VStringList{u"a\r\n"_s, u"b"_s};
    // The protocol's three line ends each end a line.
    VTest::newRow("lone carriage return")
        << u"a\rb"_s << VStringList{u"0+2"_s, u"2+1"_s} << VStringList{u"a\r"_s, u"b"_s};
    VTest::newRow("two lone carriage returns")
        << u"a\r\rb"_s << VStringList{u"0+2"_s, u"2+1"_s, u"3+1"_s}
        << VStringList{u"a\r"_s, u"\r"_s, u"b"_s};
    VTest::newRow("ends with a lone carriage return")
        << u"a\r"_s << VStringList{u"0+2"_s, u"2+0"_s} << VStringList{u"a\r"_s, VString()};
    // Only carriage return followed by line feed makes a pair. In the reverse order each ends a
    // line: "d\n" covers 7 and 8, "\r" alone is the block at 9, and "e" starts at 10.
    VTest::newRow("mixed line ends")
        << u"a\nb\r\nc\rd\n\re"_s
        << VStringList{u"0+2"_s, u"2+3"_s, u"5+2"_s, u"7+2"_s, u"9+1"_s, u"10+1"_s}
        << VStringList{u"a\n"_s, u"b\r\n"_s, u"c\r"_s, u"d\n"_s, u"\r"_s, u"e"_s};
    VTest::newRow("empty lines") << u"\n\nx"_s << VStringList{u"0+1"_s, u"1+1"_s, u"2+1"_s}
                                 << VStringList{u"\n"_s, u"\n"_s, u"x"_s};
    VTest::newRow("three lines ending in a line feed")
        << u"ab\ncd\nef\n"_s << VStringList{u"0+3"_s, u"3+3"_s, u"6+3"_s, u"9+0"_s}
        << VStringList{u"ab\n"_s, u"cd\n"_s, u"ef\n"_s, VString()};
    // Positions count UTF-16 units: the emoji takes two and the line feed one, which puts "z" at
    // 3.
    VTest::newRow("surrogate pair") << u"\U0001F600\nz"_s << VStringList{u"0+3"_s, u"3+1"_s}
                                    << VStringList{u"\U0001F600\n"_s, u"z"_s};
}

void TestTextDocument::blocks()
{
    VFETCH(VString, text);
    VFETCH(VStringList, shapes);
    VFETCH(VStringList, texts);

    const TextDocument doc(text);
    VCOMPARE(blockShapes(doc), shapes);
    // The count is that of the text itself, with nothing added for the end of the document.
    VCOMPARE(doc.characterCount(), int(text.size()));
    VStringList read;
    int number = 0;
    for (TextBlock b = doc.firstBlock(); b.isValid(); b = b.next(), ++number) {
        VCOMPARE(b.blockNumber(), number);
        VCOMPARE(b.document(), &doc);
        VCOMPARE(b.revision(), 0);
        VCOMPARE(b.userState(), -1);
        read.append(b.text());
    }
    VCOMPARE(read, texts);
    // With no blocks this expects 0 - 1 = -1, the number an invalid block reports, so the empty
    // row needs no case of its own. Comparing begin() with firstBlock() below then also requires
    // two invalid blocks of one document to be equal.
    VCOMPARE(doc.lastBlock().blockNumber(), int(shapes.size()) - 1);
    VCOMPARE(doc.lastBlock().isValid(), !shapes.isEmpty());
    VCOMPARE(doc.begin(), doc.firstBlock());
}

void TestTextDocument::lookupsOutOfRange()
{
    const TextDocument doc(u"a\nb"_s);
    // The text has blocks 0 and 1, so 2 is the first number past the end. An invalid block reports
    // position 0 just as the first block does; only isValid() or the number -1 tells them apart.
    for (int number : {-1, 2, 100}) {
        const TextBlock b = doc.findBlockByNumber(number);
        VVERIFY(!b.isValid());
        VCOMPARE(b.position(), 0);
        VCOMPARE(b.length(), 0);
        VCOMPARE(b.blockNumber(), -1);
        VCOMPARE(doc.userState(number), -1);
    }
    VCOMPARE(doc.findBlockByLineNumber(1).position(), 2);

    const TextDocument empty;
    VVERIFY(!empty.firstBlock().isValid());
    VVERIFY(!empty.lastBlock().isValid());
    VCOMPARE(empty.characterCount(), 0);
}

void TestTextDocument::neighbours()
{
    const TextDocument doc(u"a\nb\nc"_s);
    VVERIFY(!doc.firstBlock().previous().isValid());
    VVERIFY(!doc.lastBlock().next().isValid());
    VCOMPARE(doc.firstBlock().next().next(), doc.lastBlock());
    VCOMPARE(doc.lastBlock().previous().text(), u"b\n"_s);
    // An invalid block has neither neighbours nor text nor state.
    TextBlock invalid;
    VVERIFY(!invalid.next().isValid());
    VVERIFY(!invalid.previous().isValid());
    VCOMPARE(invalid.text(), VString());
    // Setting a state on a block without a document has to be harmless, and the state still reads
    // as the unset value -1.
    invalid.setUserState(3);
    VCOMPARE(invalid.userState(), -1);
}

void TestTextDocument::userStates()
{
    TextDocument doc(u"a\nb\nc\nd"_s);
    // Blocks 0 to 3 exist, so the calls for 9 and -1 must be ignored without disturbing the 7
    // stored for block 2.
    doc.setUserState(2, 7);
    doc.setUserState(9, 5);
    doc.setUserState(-1, 5);
    VCOMPARE(doc.userState(2), 7);
    VCOMPARE(doc.findBlockByNumber(2).userState(), 7);
    TextBlock first = doc.firstBlock();
    // States live in the document and not in the block: what is set through this copy can be read
    // back from the document by number.
    first.setUserState(4);
    VCOMPARE(doc.userState(0), 4);
    // Every new text starts the states afresh.
    doc.setPlainText(doc.toPlainText());
    VCOMPARE(doc.userState(2), -1);
    VCOMPARE(doc.userState(0), -1);
}

void TestTextDocument::blockEquality()
{
    TextDocument one(u"x\ny"_s);
    const TextDocument other(u"x\ny"_s);
    VVERIFY(one.findBlockByNumber(1) != other.findBlockByNumber(1));
    const TextBlock before = one.findBlockByNumber(1);
    one.setPlainText(u"longer first line\nsecond\nthird"_s);
    const TextBlock after = one.findBlockByNumber(1);
    // Blocks are equal when document and number agree, whatever text they stood for. Block 1 moved
    // from 2 to 18, the length of "longer first line" plus its line feed, and still equals the
    // older copy.
    VVERIFY(before == after);
    // The copy taken before keeps its own position and length.
    VCOMPARE(before.position(), 2);
    VCOMPARE(after.position(), 18);
    TextBlock changed = before;
    changed.setRevision(3);
    changed.setLength(99);
    VVERIFY(changed == before);
    VVERIFY(one.findBlockByNumber(0) != one.findBlockByNumber(1));
}

void TestTextDocument::newTextKeepsVersionAndFlag()
{
    TextDocument doc;
    VVERIFY(!doc.version());
    VVERIFY(!doc.isModified());
    doc.setVersion(4);
    doc.setModified(true);
    // The new text leaves version and modified flag as they were, so a caller that changes the
    // text has to set the version itself.
    doc.setPlainText(u"changed"_s);
    VCOMPARE(doc.version(), std::optional<int>(4));
    VVERIFY(doc.isModified());
    doc.setVersion(std::nullopt);
    VVERIFY(!doc.version());
    VVERIFY(doc.mutex() != nullptr);
}

void TestTextDocument::characters()
{
    const TextDocument doc(u"ab\n"_s);
    VCOMPARE(doc.characterAt(0), VChar(u'a'));
    VCOMPARE(doc.characterAt(2), VChar(u'\n'));
    // The three characters sit at 0 to 2. Position 3, just past the end, and -1 both give a
    // default VChar instead of failing.
    VCOMPARE(doc.characterAt(3), VChar());
    VCOMPARE(doc.characterAt(-1), VChar());
}

VTEST_MAIN(TestTextDocument)
