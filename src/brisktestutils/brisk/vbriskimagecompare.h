#pragma once

// Image comparison for rendering tests (namespace VBriskVisualTestUtils).
//
// compareImages() accepts small colour differences: two 32-bit pixels match
// when their alpha bytes are equal and red, green and blue each differ by at
// most 5. On a mismatch it appends an explanation to *errorMessage (items
// separated by blanks, as the debug stream writes them) and, while debug
// output of the category "vyr.brisktestutils.compareimages" is on (the
// default), saves both images as PNG beside the test program:
// <program>-<function>[-<row>]-actual.png and ...-expected.png, with every
// '/' and '\' of the name made '_' (rows are often named by paths).
//
//     VString message;
//     VVERIFY2(compareImages(grabbed, expected, &message), message.toUtf8().constData());

class VImage;
class VLoggingCategory;
class VString;

namespace VBriskVisualTestUtils {

const VLoggingCategory &compareImagesCategory();

bool compareImages(const VImage &actual, const VImage &expected, VString *errorMessage);

} // namespace VBriskVisualTestUtils
