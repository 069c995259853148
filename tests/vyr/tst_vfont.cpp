// VFont as a value: its pixel size, equality, its debug form, and its travel
// through a variant.

#include "vyr/core/vdebug.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vvariant.h"
#include "vyr/gui/vfont.h"
#include "vyr/test/vtest.h"
#include "vyr/test/vtestmain.h"

using namespace Vyr::StringLiterals;

class TestVFont : public VObject
{
    V_OBJECT(TestVFont, VObject)

public:
    void pixelSize_data();
    void pixelSize();
    void travelsInVariant();

    V_META_BEGIN
    V_SLOT(pixelSize_data)
    V_SLOT(pixelSize)
    V_SLOT(travelsInVariant)
    V_META_END
};

// Sizes below 1 are not taken: 0 and -5 both leave the default of 12, while 1 is the smallest size
// that is kept.
void TestVFont::pixelSize_data()
{
    VTest::addColumn<int>("set");
    VTest::addColumn<int>("expected");
    VTest::addColumn<VString>("debug");

    VTest::newRow("positive") << 42 << 42 << u"VFont(42 px)"_s;
    VTest::newRow("one") << 1 << 1 << u"VFont(1 px)"_s;
    VTest::newRow("zero is no size") << 0 << 12 << u"VFont(12 px)"_s;
    VTest::newRow("negative is no size") << -5 << 12 << u"VFont(12 px)"_s;
}

void TestVFont::pixelSize()
{
    VFETCH(int, set);
    VFETCH(int, expected);
    VFETCH(VString, debug);

    VFont font;
    VCOMPARE(font.pixelSize(), 12);
    font.setPixelSize(set);
    VCOMPARE(font.pixelSize(), expected);
    // Equality follows the size, so the rows that stay at 12 must equal an untouched font and
    // those with 42 and 1 must not.
    VCOMPARE(font == VFont(), expected == 12);
    // trimmed() drops the space that the debug stream puts after a value.
    VCOMPARE(VDebug::toString(font).trimmed(), debug);
}

void TestVFont::travelsInVariant()
{
    VFont font;
    font.setPixelSize(22);
    const VVariant variant = VVariant::fromValue(font);
    VVERIFY(variant.holds<VFont>());
    // Ids from User upwards belong to types registered from outside the core, as opposed to the
    // built-in ones.
    VVERIFY(variant.metaType().id() >= VMetaType::User);
    VCOMPARE(variant.metaType(), VMetaType::fromType<VFont>());
    VCOMPARE(variant.value<VFont>().pixelSize(), 22);
    // Compared with a variant made separately, so equality has to come from the fonts and not from
    // being the same variant.
    VVERIFY(variant == VVariant::fromValue(font));
    VFont other;
    other.setPixelSize(23);
    VVERIFY(variant != VVariant::fromValue(other));
}

VTEST_MAIN(TestVFont)
