// Image comparison: the tolerance rule, the explanation of the first
// difference, and the dumps of both images beside the program.

#include "brisktestutils/brisk/vbriskimagecompare.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vfile.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"
#include "vyr/core/vstringliteral.h"
#include "vyr/gui/vimage.h"
#include "vyr/test/vtestmain.h"

#include <functional>
#include <string>

using namespace VBriskVisualTestUtils;
using namespace Vyr::StringLiterals;

namespace {

using Change = std::function<void(VImage &actual, VImage &expected)>;

// Laid out as alpha, red, green, blue: ff, 10, 20, 30. The rows below change single bytes of it.
constexpr vuint32 base = 0xff102030u;

// Images of one colour, so any mismatch comes from the pixels a test changes afterwards.
VImage filled(int w, int h, VImage::Format format, vuint32 colour = base)
{
    VImage image(w, h, format);
    image.fill(colour);
    return image;
}

// The dumps of the running function and row.
VString dumpPath(const char *function, const char *row, const char *which)
{
    // Gives "<program>-<function>-<row>-<which>.png" in the program's folder. The row is used as
    // passed, so the caller has to have replaced any '/' already.
    return VCoreApplication::applicationDirPath() + u"/"_s + VCoreApplication::applicationName() +
           u"-"_s + VString::fromUtf8(function) + u"-"_s + VString::fromUtf8(row) + u"-"_s +
           VString::fromUtf8(which) + u".png"_s;
}

// Switches the dumps off for a scope, so failures that a test provokes write no files and the
// explanation stays free of file paths.
struct DumpsOff
{
    DumpsOff()
    {
        // The accessor returns a const category, hence the cast. Only the debug level is changed.
        const_cast<VLoggingCategory &>(compareImagesCategory()).setEnabled(VtDebugMsg, false);
    }
    ~DumpsOff()
    {
        // Turns debug output on regardless of its state before, so dumps() finds it on after
        // rule() has run. Nested scopes would therefore end with the inner one.
        const_cast<VLoggingCategory &>(compareImagesCategory()).setEnabled(VtDebugMsg, true);
    }
};

} // namespace

class tst_VBriskImageCompare : public VObject
{
    V_OBJECT(tst_VBriskImageCompare, VObject)

    // 10 by 10 images of one colour; the change makes them differ (or not).
    void rule_data()
    {
        VTest::addColumn<Change>("change");
        VTest::addColumn<bool>("match");
        VTest::addColumn<std::string>("message");
        // Gives every row exactly the types of its three columns; a string literal becomes the
        // std::string that VFETCH asks for.
        auto row = [](const char *tag, Change change, bool match, std::string message) {
            VTest::newRow(tag) << change << match << message;
        };
        row(
            "equal", [](VImage &, VImage &) {}, true, "");
        // 0x10 + 5 = 0x15: a difference of 5 in a colour channel is still accepted.
        row(
            "red +5", [](VImage &a, VImage &) { a.setPixel(3, 7, 0xff152030u); }, true, "");
        row(
            "green -5", [](VImage &a, VImage &) { a.setPixel(0, 0, 0xff101b30u); }, true, "");
        // Channels are judged separately: 5 in blue and 5 in red do not add up to 10.
        row(
            "blue +5 and red -5", [](VImage &a, VImage &) { a.setPixel(9, 9, 0xff0b2035u); }, true,
            "");
        // 0x10 + 6 = 0x16 is the first value beyond the tolerance.
        row(
            "red +6", [](VImage &a, VImage &) { a.setPixel(3, 7, 0xff162030u); }, false,
            "Mismatch at: 3 7 : 0xff162030 0xff102030 ");
        // Here the expected image is the changed one. The message still gives the actual pixel
        // first.
        row(
            "blue -6", [](VImage &, VImage &e) { e.setPixel(9, 0, 0xff102036u); }, false,
            "Mismatch at: 9 0 : 0xff102030 0xff102036 ");
        // Alpha has no tolerance: 0xfe against 0xff already fails.
        row(
            "alpha by 1", [](VImage &a, VImage &) { a.setPixel(5, 2, 0xfe102030u); }, false,
            "Mismatch at: 5 2 : 0xfe102030 0xff102030 ");
        // Rows are scanned from the top, so (8, 1) is reported before (2, 4) although its x is
        // larger.
        row(
            "first in row order",
            [](VImage &a, VImage &) {
                a.setPixel(8, 1, 0xff402030u);
                a.setPixel(2, 4, 0xff402030u);
            },
            false, "Mismatch at: 8 1 : 0xff402030 0xff102030 ");
        // 0xfa and 0xff are 250 and 255, a difference of 5 at the top of the byte's range.
        row(
            "channel bytes compared unsigned",
            [](VImage &a, VImage &e) {
                a.setPixel(1, 1, 0xff00fa00u);
                e.setPixel(1, 1, 0xff00ff00u);
            },
            true, "");
        row(
            "different size",
            [](VImage &a, VImage &) { a = filled(10, 11, VImage::Format_ARGB32); }, false,
            "Images are of different size: VSize(10, 11) VSize(10, 10) DPR: 1 1 ");
        // Both images measure 10 by 10 in logical units (20 / 2), but it is the pixel sizes that
        // are compared. The ratios appear in the message only to explain the difference.
        row(
            "different ratio and size",
            [](VImage &, VImage &e) {
                e = filled(20, 20, VImage::Format_ARGB32);
                e.setDevicePixelRatio(2);
            },
            false, "Images are of different size: VSize(10, 10) VSize(20, 20) DPR: 1 2 ");
        // The format is checked before any pixel, so equal colours do not help.
        row(
            "different formats, same pixels",
            [](VImage &, VImage &e) { e = filled(10, 10, VImage::Format_RGB32); }, false,
            "Images are of different formats: Format_ARGB32 Format_RGB32 ");
        // Size and format agree, which is what lets the comparison get as far as the depth check.
        row(
            "not 32 bits",
            [](VImage &a, VImage &e) {
                a = filled(10, 10, VImage::Format_Grayscale8);
                e = filled(10, 10, VImage::Format_Grayscale8);
            },
            false, "This function only supports bit depths of 32 - depth of images is: 8 ");
    }
    void rule()
    {
        VFETCH(Change, change);
        VFETCH(bool, match);
        VFETCH(std::string, message);
        // Has to be in place before the comparison; otherwise the paths of saved images would
        // follow the message and the exact match would fail.
        DumpsOff off;
        VImage actual = filled(10, 10, VImage::Format_ARGB32);
        VImage expected = filled(10, 10, VImage::Format_ARGB32);
        // Takes both images by reference, so a row can set pixels or replace a whole image.
        change(actual, expected);
        // Text already in the string has to survive, since the explanation is appended to it.
        VString error = u"before: "_s;
        VCOMPARE(compareImages(actual, expected, &error), match);
        VCOMPARE(error.toUtf8().toStdString(), "before: " + message);
    }

    // While the category's debug output is on, a failure writes both images
    // beside the program, named after program, function and row ('/' made
    // '_'), and the explanation says where.
    void dumps_data()
    {
        // The row's name as it appears in the file name, which differs from the tag where that
        // contains a '/'.
        VTest::addColumn<std::string>("rowFile");
        VTest::newRow("r") << std::string("r");
        VTest::newRow("controls/Button.zel") << std::string("controls_Button.zel");
    }
    void dumps()
    {
        VFETCH(std::string, rowFile);
        const VString actualPath = dumpPath("dumps", rowFile.c_str(), "actual");
        const VString expectedPath = dumpPath("dumps", rowFile.c_str(), "expected");
        // Removes leftovers of an earlier run, so the images read back below are those written by
        // this comparison.
        VFile::remove(actualPath);
        VFile::remove(expectedPath);

        // Half-transparent, so reading it back also shows that alpha survives the PNG file.
        VImage actual = filled(4, 3, VImage::Format_ARGB32, 0x80ff0000u);
        const VImage expected = filled(4, 3, VImage::Format_ARGB32, 0xff00ff00u);
        VString error;
        VVERIFY(!compareImages(actual, expected, &error));
        // Every pixel differs, so the first one, 0 0, is reported. The two paths follow on lines
        // of their own.
        VCOMPARE(error, u"Mismatch at: 0 0 : 0x80ff0000 0xff00ff00 \nActual image saved to: "_s +
                            actualPath + u" \nExpected image saved to: "_s + expectedPath + u" "_s);

        // Read back with the PNG decoder: the same pixels.
        const VImage actualRead = VImage::load(actualPath);
        const VImage expectedRead = VImage::load(expectedPath);
        VCOMPARE(actualRead.size(), VSize(4, 3));
        // (3, 2) is the last pixel of a 4 by 3 image, so the whole picture has to have been
        // written.
        VCOMPARE(actualRead.pixel(3, 2), 0x80ff0000u);
        VCOMPARE(expectedRead.pixel(0, 0), 0xff00ff00u);
        VFile::remove(actualPath);
        VFile::remove(expectedPath);
    }

    void noDumpsWhenOff()
    {
        // This function has no data rows, so the name lacks the row part and dumpPath does not
        // fit.
        const VString actualPath = VCoreApplication::applicationDirPath() + u"/"_s +
                                   VCoreApplication::applicationName() +
                                   u"-noDumpsWhenOff-actual.png"_s;
        VFile::remove(actualPath);
        DumpsOff off;
        VString error;
        // Black against the base colour: red alone differs by 16, well over the tolerance, so the
        // comparison does reach a failure that could be dumped.
        VVERIFY(!compareImages(filled(2, 2, VImage::Format_ARGB32, 0xff000000u),
                               filled(2, 2, VImage::Format_ARGB32), &error));
        VVERIFY(!error.contains(u"saved"_s));
        VVERIFY(!VFile::exists(actualPath));
    }

    V_META_BEGIN
    V_SLOT(rule_data)
    V_SLOT(rule)
    V_SLOT(dumps_data)
    V_SLOT(dumps)
    V_SLOT(noDumpsWhenOff)
    V_META_END
};

VTEST_MAIN(tst_VBriskImageCompare)
