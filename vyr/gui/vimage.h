#pragma once

// VImage: an image in memory, implicitly shared (copies share the pixels
// until one of them is written).
//
// Formats: 32-bit words per pixel with alpha in the top byte, then red,
// green and blue (Format_RGB32 keeps alpha at 0xff; Format_ARGB32 holds
// straight colours, Format_ARGB32_Premultiplied colours multiplied by
// alpha), and 8-bit grey (Format_Grayscale8). pixel() returns the stored
// word as it is: a premultiplied pixel is not divided back; a grey pixel is
// given as the opaque word of that grey.
//
// An image of zero width or height, of an invalid format, or whose pixels
// cannot be allocated is a null image: its size is 0 by 0 and every write is
// ignored.
//
// save() writes PNG (the format is chosen from the file's suffix, or given);
// load() and fromData() read PNG. Neither blocks beyond the file access.
//
//     VImage image(10, 10, VImage::Format_ARGB32);
//     image.fill(0xff00ff00u);
//     image.save(u"green.png"_s);

#include "vyr/core/vglobal.h"
#include "vyr/core/vmetaenum.h"
#include "vyr/core/vsize.h"

#include <memory>

class VByteArray;
class VDebug;
class VString;

class VImage
{
public:
#define VYR_IMAGE_FORMATS(X)                                                                       \
    X(Format_Invalid, 0)                                                                           \
    X(Format_RGB32, 4)                                                                             \
    X(Format_ARGB32, 5) X(Format_ARGB32_Premultiplied, 6) X(Format_Grayscale8, 24)
    V_ENUM_IN_CLASS(Format, VYR_IMAGE_FORMATS)

    VImage() noexcept;
    VImage(int width, int height, Format format);
    VImage(const VSize &size, Format format);
    VImage(const VImage &other) noexcept;
    VImage(VImage &&other) noexcept;
    VImage &operator=(const VImage &other) noexcept;
    VImage &operator=(VImage &&other) noexcept;
    ~VImage();

    bool isNull() const noexcept
    {
        return !d;
    }
    int width() const noexcept;
    int height() const noexcept;
    VSize size() const noexcept
    {
        return VSize(width(), height());
    }
    Format format() const noexcept;
    // Bits per pixel: 32, 8 for grey, 0 for a null image.
    int depth() const noexcept;
    double devicePixelRatio() const noexcept;
    void setDevicePixelRatio(double ratio);
    vsizetype bytesPerLine() const noexcept;
    vsizetype sizeInBytes() const noexcept;

    // The pixel at (x, y); 0 outside the image.
    vuint32 pixel(int x, int y) const noexcept;
    // Writes the pixel (the grey of a grey image is the luminance
    // (11 red + 16 green + 5 blue) / 32;
    // an RGB32 pixel gets alpha 0xff); ignored outside the image.
    void setPixel(int x, int y, vuint32 argb);
    void fill(vuint32 argb);
    const uchar *constScanLine(int y) const noexcept;
    uchar *scanLine(int y);

    // The same pixels in another format (converted pixel by pixel).
    VImage convertToFormat(Format format) const;

    // Writes the image; `format` "png" or null (then the suffix decides).
    // False for a null image, an unknown format or a file that cannot be
    // written.
    bool save(const VString &fileName, const char *format = nullptr, int quality = -1) const;
    // Reads a PNG file or PNG data: grey images as Format_Grayscale8, the
    // others as Format_ARGB32. A null image when it cannot be read.
    static VImage load(const VString &fileName);
    static VImage fromData(const VByteArray &data);
    // The PNG encoding of the image; empty for a null image.
    VByteArray toPng() const;

    friend bool operator==(const VImage &a, const VImage &b) noexcept;

private:
    struct Data;
    void detach();
    std::shared_ptr<Data> d;
};

// "VImage(VSize(10, 10),format=Format_ARGB32,depth=32,devicePixelRatio=1)".
VDebug operator<<(VDebug debug, const VImage &image);
