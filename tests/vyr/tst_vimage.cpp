// VImage: formats and pixels, null images, sharing, and PNG written and read
// back.

#include "vyr/core/vbytearray.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vobject.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/core/vtemporarydir.h"
#include "vyr/gui/vimage.h"
#include "vyr/test/vtestmain.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace Vyr::StringLiterals;

class tst_VImage : public VObject
{
    V_OBJECT(tst_VImage, VObject)

    // What each format stores for a written pixel, and its depth.
    void formats_data()
    {
        VTest::addColumn<VImage::Format>("format");
        VTest::addColumn<vuint32>("written");
        VTest::addColumn<vuint32>("read");
        VTest::addColumn<int>("depth");
        VTest::newRow("ARGB32 keeps the word")
            << VImage::Format_ARGB32 << 0x80112233u << 0x80112233u << 32;
        VTest::newRow("premultiplied keeps the word")
            << VImage::Format_ARGB32_Premultiplied << 0x80102030u << 0x80102030u << 32;
        // The format has no alpha of its own: whatever is written there reads back as ff.
        VTest::newRow("RGB32 is opaque")
            << VImage::Format_RGB32 << 0x00112233u << 0xff112233u << 32;
        // Luminance (11 r + 16 g + 5 b) / 32 of (64, 128, 255): 4027 / 32 = 125 = 0x7d.
        VTest::newRow("grey") << VImage::Format_Grayscale8 << 0xff4080ffu << 0xff7d7d7du << 8;
    }
    void formats()
    {
        VFETCH(VImage::Format, format);
        VFETCH(vuint32, written);
        VFETCH(vuint32, read);
        VFETCH(int, depth);
        VImage image(3, 2, format);
        VVERIFY(!image.isNull());
        VCOMPARE(image.depth(), depth);
        // A new image starts with all its pixels zero. The two formats without alpha read that as
        // opaque black, the others as transparent.
        VCOMPARE(image.pixel(2, 1),
                 format == VImage::Format_Grayscale8 || format == VImage::Format_RGB32 ? 0xff000000u
                                                                                       : 0u);
        image.setPixel(2, 1, written);
        VCOMPARE(image.pixel(2, 1), read);
        // Filling must convert the colour just as setPixel() does, so the same value is expected
        // back.
        image.fill(written);
        VCOMPARE(image.pixel(0, 0), read);
        // Outside the image: nothing written, 0 read.
        image.setPixel(3, 0, written);
        image.setPixel(-1, 0, written);
        // Plain 0 differs from the opaque black that an inner pixel of RGB32 or grey would give,
        // so it marks a read outside the image.
        VCOMPARE(image.pixel(3, 0), 0u);
        VCOMPARE(image.pixel(0, -1), 0u);
    }

    void nullImages_data()
    {
        VTest::addColumn<int>("width");
        VTest::addColumn<int>("height");
        VTest::addColumn<VImage::Format>("format");
        VTest::newRow("0 by 0") << 0 << 0 << VImage::Format_ARGB32;
        VTest::newRow("no height") << 5 << 0 << VImage::Format_ARGB32;
        VTest::newRow("negative") << -3 << 4 << VImage::Format_ARGB32;
        VTest::newRow("invalid format") << 4 << 4 << VImage::Format_Invalid;
        // At 4 bytes a pixel this is 1.6 × 10^19 bytes, more than a signed 64-bit number holds.
        // The size has to be checked without relying on that product.
        VTest::newRow("too large to allocate") << 2000000000 << 2000000000 << VImage::Format_ARGB32;
        // 32768 × 16385 × 4 = 2147614720 bytes. One row fewer would be exactly 2^31, so this row
        // exceeds that by a single line of 131072 bytes.
        VTest::newRow("just past the limit") << 32768 << 16385 << VImage::Format_ARGB32;
    }
    void nullImages()
    {
        VFETCH(int, width);
        VFETCH(int, height);
        VFETCH(VImage::Format, format);
        VImage image(width, height, format);
        VVERIFY(image.isNull());
        VCOMPARE(image.size(), VSize(0, 0));
        VCOMPARE(image.depth(), 0);
        // Writing to a null image has to be harmless and must not bring it to life, as the read of
        // 0 below confirms.
        image.fill(0xffffffffu);
        image.setPixel(0, 0, 1u);
        VCOMPARE(image.pixel(0, 0), 0u);
        VVERIFY(!image.save(u"never.png"_s));
        VVERIFY(image.toPng().isEmpty());
    }

    void copiesShare()
    {
        VImage a(2, 2, VImage::Format_ARGB32);
        a.fill(0xff000000u);
        VImage b = a;
        b.setPixel(0, 0, 0xffffffffu);
        // Writing to the copy must leave the original alone, so b has to get pixels of its own
        // before the write.
        VCOMPARE(a.pixel(0, 0), 0xff000000u);
        VCOMPARE(b.pixel(0, 0), 0xffffffffu);
        VVERIFY(!(a == b));
        b.setPixel(0, 0, 0xff000000u);
        // By now the two images have gone separate ways, so they are equal by their pixels and not
        // by sharing them.
        VVERIFY(a == b);
    }

    // Each channel c of alpha a is stored as c × a / 255 rounded to the
    // nearest whole number, and read back as stored × 255 / a rounded.
    void premultipliedConversion_data()
    {
        VTest::addColumn<vuint32>("straight");
        VTest::addColumn<vuint32>("premultiplied");
        VTest::addColumn<vuint32>("readBack");
        // 255 × 128 / 255 = 128; 128 × 128 / 255 = 64.25: 64. Back: 128 × 255 / 128 = 255;
        // 64 × 255 / 128 = 127.5: 128.
        VTest::newRow("exact and down") << 0x80ff8000u << 0x80804000u << 0x80ff8000u;
        // 129 × 128 / 255 = 64.75: 65; 1 × 128 / 255 = 0.50: 1. Back: 65 × 255 / 128 =
        // 129.49: 129; 1 × 255 / 128 = 1.99: 2.
        VTest::newRow("rounded up") << 0x80810101u << 0x80410101u << 0x80810202u;
        // 200 × 3 / 255 = 2.35: 2; 2 × 255 / 3 = 170.
        VTest::newRow("nearly transparent") << 0x03c8c8c8u << 0x03020202u << 0x03aaaaaau;
        // With alpha 0 each channel is stored as 0, and there is no alpha to divide by on the way
        // back. The white is lost and the pixel reads as 0.
        VTest::newRow("transparent") << 0x00ffffffu << 0x00000000u << 0x00000000u;
    }
    void premultipliedConversion()
    {
        VFETCH(vuint32, straight);
        VFETCH(vuint32, premultiplied);
        VFETCH(vuint32, readBack);
        VImage image(1, 1, VImage::Format_ARGB32);
        image.setPixel(0, 0, straight);
        const VImage pre = image.convertToFormat(VImage::Format_ARGB32_Premultiplied);
        VCOMPARE(pre.pixel(0, 0), premultiplied);
        // The way back need not restore the start: 0x80810101 returns as 0x80810202, since
        // rounding happens in both directions.
        VCOMPARE(pre.convertToFormat(VImage::Format_ARGB32).pixel(0, 0), readBack);
    }

    // Written as PNG and read back: the straight colours of every pixel.
    void pngRoundTrip_data()
    {
        VTest::addColumn<VImage::Format>("format");
        VTest::addColumn<vuint32>("pixel");
        VTest::addColumn<VImage::Format>("readFormat");
        VTest::addColumn<vuint32>("readPixel");
        VTest::newRow("ARGB32") << VImage::Format_ARGB32 << 0x40a0b0c0u << VImage::Format_ARGB32
                                << 0x40a0b0c0u;
        // The colours survive but the format does not: an RGB32 image comes back as ARGB32,
        // whereas grey stays grey.
        VTest::newRow("RGB32") << VImage::Format_RGB32 << 0xff010203u << VImage::Format_ARGB32
                               << 0xff010203u;
        // Alpha is 128, so 0x80 becomes 128 × 255 / 128 = 255 and 0x40 becomes 64 × 255 / 128 =
        // 127.5, rounded to 128, or 0x80.
        VTest::newRow("premultiplied is written straight")
            << VImage::Format_ARGB32_Premultiplied << 0x80804000u << VImage::Format_ARGB32
            << 0x80ff8000u;
        VTest::newRow("grey") << VImage::Format_Grayscale8 << 0xff7f7f7fu
                              << VImage::Format_Grayscale8 << 0xff7f7f7fu;
    }
    void pngRoundTrip()
    {
        VFETCH(VImage::Format, format);
        VFETCH(vuint32, pixel);
        VFETCH(VImage::Format, readFormat);
        VFETCH(vuint32, readPixel);
        VTemporaryDir dir;
        VVERIFY(dir.isValid());
        VImage image(5, 3, format);
        image.fill(0xff000000u);
        // The marked pixel is the last one of an image that is not square, so swapped sides or a
        // row cut short would show up.
        image.setPixel(4, 2, pixel);
        // The suffix picks the file format, and capitals must do as well as small letters.
        const VString path = dir.path() + u"/image.PNG"_s;
        VVERIFY(image.save(path));
        const VImage read = VImage::load(path);
        VCOMPARE(read.size(), VSize(5, 3));
        VCOMPARE(read.format(), readFormat);
        VCOMPARE(read.pixel(4, 2), readPixel);
        VCOMPARE(read.pixel(0, 0), 0xff000000u);
        // The same check without a file: toPng() and fromData() have to agree with save() and
        // load().
        VCOMPARE(VImage::fromData(image.toPng()).pixel(4, 2), readPixel);
    }

    void saveFailures()
    {
        VTemporaryDir dir;
        VVERIFY(dir.isValid());
        VImage image(2, 2, VImage::Format_ARGB32);
        VVERIFY(!image.save(dir.path() + u"/image.bmp"_s));
        VVERIFY(!image.save(dir.path() + u"/no-suffix"_s));
        // The name that was just refused works once the format is given, so the missing suffix was
        // the only obstacle.
        VVERIFY(image.save(dir.path() + u"/no-suffix"_s, "png"));
        // save() does not create missing folders.
        VVERIFY(!image.save(dir.path() + u"/missing/image.png"_s));
        if (geteuid() != 0) { // root writes anywhere
            const VString locked = dir.path() + u"/locked"_s;
            // Mode 0500 lets the owner list and enter the folder but not create anything in it.
            VVERIFY(::mkdir(locked.toUtf8().constData(), 0500) == 0);
            VVERIFY(!image.save(locked + u"/image.png"_s));
        }
    }

    void readFailures()
    {
        VVERIFY(VImage::fromData(VByteArray()).isNull());
        // The data opens with the PNG signature, so a look at the first bytes is not enough to
        // reject it.
        VVERIFY(VImage::fromData(VByteArray("\x89PNG\r\n\x1a\n truncated")).isNull());
        VImage image(3, 3, VImage::Format_ARGB32);
        const VByteArray png = image.toPng();
        // Half of a valid file gives a null image, not a picture with its lower part missing.
        VVERIFY(VImage::fromData(png.left(png.size() / 2)).isNull());
        VVERIFY(VImage::load(u"/nonexistent/image.png"_s).isNull());
    }

    void debugForm()
    {
        VString text;
        // Each value is followed by a space, hence the one at the end of the expected text. A null
        // image prints neither size nor format.
        VDebug(&text) << VImage(10, 11, VImage::Format_ARGB32) << VImage();
        VCOMPARE(text, u"VImage(VSize(10, 11),format=Format_ARGB32,depth=32,devicePixelRatio=1) "
                       u"VImage(null) "_s);
    }

    V_META_BEGIN
    V_SLOT(formats_data)
    V_SLOT(formats)
    V_SLOT(nullImages_data)
    V_SLOT(nullImages)
    V_SLOT(copiesShare)
    V_SLOT(premultipliedConversion_data)
    V_SLOT(premultipliedConversion)
    V_SLOT(pngRoundTrip_data)
    V_SLOT(pngRoundTrip)
    V_SLOT(saveFailures)
    V_SLOT(readFailures)
    V_SLOT(debugForm)
    V_META_END
};

VTEST_MAIN(tst_VImage)
