/*
 * Decides whether two images match within a small tolerance and, if not, says why. compareImages()
 * leaves the decision to explainDifference(), which stops at the first difference it meets, and
 * then has saveImages() write both pictures if the logging category allows it. Both append to the
 * same message, so the paths of the saved files follow the explanation.
 */
#include "brisktestutils/brisk/vbriskimagecompare.h"

#include "vyr/core/vcoreapplication.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vlogging.h"
#include "vyr/core/vloggingcategory.h"
#include "vyr/core/vstring.h"
#include "vyr/gui/vimage.h"
#include "vyr/test/vtest.h"

#include <cstring>

namespace VBriskVisualTestUtils {

V_LOGGING_CATEGORY(compareImagesLog, "vyr.brisktestutils.compareimages", VtDebugMsg)

const VLoggingCategory &compareImagesCategory()
{
    return compareImagesLog();
}

namespace {

// The channels are converted to int before the subtraction, and the larger one comes first, so
// nothing wraps around as it could with unsigned values.
bool channelClose(vuint32 a, vuint32 b, int shift)
{
    const int x = int((a >> shift) & 0xff), y = int((b >> shift) & 0xff);
    return (x > y ? x - y : y - x) <= 5;
}

// Takes the top byte as alpha, which must be equal. For example, 0xff102030 matches 0xff152030, as
// red differs by 5, but not 0xff162030, where it differs by 6.
bool pixelsMatch(vuint32 a, vuint32 b)
{
    return (a >> 24) == (b >> 24) && channelClose(a, b, 16) && channelClose(a, b, 8) &&
           channelClose(a, b, 0);
}

// Explains the first difference; empty when the images match.
bool explainDifference(const VImage &actual, const VImage &expected, VString *errorMessage)
{
    // The size is checked first because the loops below use the width and height of `actual` to
    // read both images.
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        VDebug(errorMessage) << "Images are of different size:" << actual.size() << expected.size()
                             << "DPR:" << actual.devicePixelRatio() << expected.devicePixelRatio();
        return true;
    }
    if (actual.format() != expected.format()) {
        VDebug(errorMessage) << "Images are of different formats:" << actual.format()
                             << expected.format();
        return true;
    }
    // The pixels are read as 32-bit words, so other depths are refused. The formats are equal by
    // now, so testing one image covers both.
    if (actual.depth() != 32) {
        VDebug(errorMessage) << "This function only supports bit depths of 32 - depth of images is:"
                             << actual.depth();
        return true;
    }
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const vuint32 *>(actual.constScanLine(y));
        const auto *e = reinterpret_cast<const vuint32 *>(expected.constScanLine(y));
        // Equal rows, the usual case, need no look at single pixels.
        if (std::memcmp(a, e, std::size_t(actual.width()) * 4) == 0)
            continue;
        for (int x = 0; x < actual.width(); ++x) {
            if (!pixelsMatch(a[x], e[x])) {
                // The position is written in decimal; only the two pixel values after vhex are
                // hexadecimal.
                VDebug(errorMessage) << "Mismatch at:" << x << y << ":" << vhex << a[x] << e[x];
                return true;
            }
        }
    }
    return false;
}

VString safeName(VString name)
{
    // Makes one plain file name of the text: a row named "controls/Button.zel" becomes
    // "controls_Button.zel" and needs no subfolder.
    return name.replace(VChar(u'/'), VChar(u'_')).replace(VChar(u'\\'), VChar(u'_'));
}

void saveImages(const VImage &actual, const VImage &expected, VString *errorMessage)
{
    VString base =
        VCoreApplication::applicationName() + VString(u"-") +
        VString::fromUtf8(VTest::currentTestFunction() ? VTest::currentTestFunction() : "");
    // The row part is added only when there is a current data tag, so functions without data rows
    // get the shorter name.
    if (const char *tag = VTest::currentDataTag())
        base += VString(u"-") + VString::fromUtf8(tag);
    const VString folder = VCoreApplication::applicationDirPath() + VString(u"/");
    // Only the base name is made safe; the separators in the folder have to stay.
    const VString actualPath = folder + safeName(base) + VString(u"-actual.png");
    const VString expectedPath = folder + safeName(base) + VString(u"-expected.png");
    const bool actualSaved = actual.save(actualPath);
    if (!actualSaved)
        vWarning() << "Failed to save actual image to" << actualPath;
    // The second image is saved even if the first could not be, but the message names the paths
    // only when both files were written.
    const bool expectedSaved = expected.save(expectedPath);
    if (!expectedSaved)
        vWarning() << "Failed to save expected image to" << expectedPath;
    if (actualSaved && expectedSaved) {
        VDebug(errorMessage).noquote() << "\nActual image saved to:" << actualPath
                                       << "\nExpected image saved to:" << expectedPath;
    }
}

} // namespace

bool compareImages(const VImage &actual, const VImage &expected, VString *errorMessage)
{
    if (!explainDifference(actual, expected, errorMessage))
        return true;
    // The category controls only the saving; the explanation is already in the message.
    if (compareImagesLog().isDebugEnabled())
        saveImages(actual, expected, errorMessage);
    return false;
}

} // namespace VBriskVisualTestUtils
