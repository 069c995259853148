// The id-name check: an ASCII lower-case letter first, then ASCII letters,
// digits and underscores only. Letters and digits outside ASCII, '$', a
// leading digit or underscore, and broken UTF-16 are all refused; every row of
// well-formed text also gets the same answer from the anchored pattern the
// check stands for.

#include "zeldom/vzeldomidname.h"

#include "vyr/core/vobject.h"
#include "vyr/core/vregularexpression.h"
#include "vyr/core/vstring.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace VZelJS::Dom;
using namespace Vyr::Literals;

namespace {

// Whether every surrogate is half of a pair.
bool wellFormed(const VString &text)
{
    const char16_t *c = text.utf16();
    for (vsizetype i = 0; i < text.size(); ++i) {
        if (c[i] >= 0xd800 && c[i] < 0xdc00 && i + 1 < text.size() && c[i + 1] >= 0xdc00 &&
            c[i + 1] < 0xe000) {
            ++i;
        } else if (c[i] >= 0xd800 && c[i] < 0xe000) {
            return false;
        }
    }
    return true;
}

} // namespace

class TestZelDomIdName : public VObject
{
    V_OBJECT(TestZelDomIdName, VObject)

private:
    void idNames_data();
    void idNames();

    V_META_BEGIN
    V_SLOT(idNames_data)
    V_SLOT(idNames)
    V_META_END
};

void TestZelDomIdName::idNames_data()
{
    VTest::addColumn<VString>("name");
    VTest::addColumn<bool>("accepted");

    VTest::newRow("one letter") << u"a"_s << true;
    VTest::newRow("last lower-case letter") << u"z"_s << true;
    VTest::newRow("letters and digits") << u"rect12"_s << true;
    VTest::newRow("upper-case after the first") << u"myIdZ"_s << true;
    VTest::newRow("underscores") << u"a_b_"_s << true;
    VTest::newRow("all allowed kinds") << u"x0_Y9z"_s << true;

    VTest::newRow("empty") << VString() << false;
    VTest::newRow("upper-case first") << u"Rect"_s << false;
    VTest::newRow("digit first") << u"0a"_s << false;
    VTest::newRow("only a digit") << u"7"_s << false;
    VTest::newRow("underscore first") << u"_a"_s << false;
    VTest::newRow("dollar first") << u"$a"_s << false;
    VTest::newRow("dollar later") << u"a$"_s << false;
    VTest::newRow("dash") << u"a-b"_s << false;
    VTest::newRow("dot") << u"a.b"_s << false;
    VTest::newRow("space") << u"a b"_s << false;
    VTest::newRow("trailing line feed") << u"a\n"_s << false;
    VTest::newRow("character after 'z'") << u"a{"_s << false;
    VTest::newRow("character before 'a'") << u"`a"_s << false;
    VTest::newRow("character after 'Z'") << u"a["_s << false;
    VTest::newRow("character before 'A'") << u"a@"_s << false;
    VTest::newRow("character after '9'") << u"a:"_s << false;
    VTest::newRow("character before '0'") << u"a/"_s << false;

    VTest::newRow("Latin-1 lower-case first") << u"\u00e9t\u00e9"_s << false;
    VTest::newRow("Latin-1 lower-case later") << u"r\u00e9sum\u00e9"_s << false;
    VTest::newRow("Greek lower-case first") << u"\u03b1lpha"_s << false;
    VTest::newRow("Greek upper-case later") << u"a\u03a3"_s << false;
    VTest::newRow("Cyrillic") << u"\u0434\u043e\u043c"_s << false;
    VTest::newRow("full-width digit") << u"a\uff11"_s << false;
    VTest::newRow("Arabic-Indic digit") << u"a\u0663"_s << false;
    VTest::newRow("letter outside the basic plane") << u"a\U0001d41a"_s << false;
    VTest::newRow("lone high surrogate") << VString(u"a\xd800", 2) << false;
    VTest::newRow("lone low surrogate") << VString(u"a\xdc00", 2) << false;
}

void TestZelDomIdName::idNames()
{
    VFETCH(VString, name);
    VFETCH(bool, accepted);

    VCOMPARE(isIdName(name), accepted);
    // The pattern is not asked about text that is not well-formed UTF-16.
    if (!wellFormed(name))
        return;

    static const VRegularExpression pattern(
        VRegularExpression::anchoredPattern(u"[[:lower:]][[:lower:][:upper:]0-9_]*"));
    VVERIFY(pattern.isValid());
    VCOMPARE(pattern.match(name).hasMatch(), accepted);
}

VTEST_MAIN(TestZelDomIdName)
