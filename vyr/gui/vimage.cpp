// VImage: pixel storage and PNG writing and reading through libpng.

#include "vyr/gui/vimage.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vdebug.h"
#include "vyr/core/vstring.h"

#include <png.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// The pixels and properties behind an image. Copies of a VImage share one block through d until a
// writer calls detach(). A null d is the null image; a set d has a positive size, a valid format
// and allocated bits, which the methods rely on without checking again.
struct VImage::Data
{
    int width = 0;
    int height = 0;
    Format format = Format_Invalid;
    double devicePixelRatio = 1.0;
    vsizetype bytesPerLine = 0;
    std::unique_ptr<uchar[]> bits;
};

namespace {

// Images larger than this are refused (a null image), as are sizes whose
// byte count overflows.
constexpr vsizetype maxImageBytes = vsizetype(1) << 31;

// A result of 0 marks a format that cannot hold pixels; the constructor turns it into a null
// image.
int bytesPerPixel(VImage::Format format)
{
    switch (format) {
    case VImage::Format_RGB32:
    case VImage::Format_ARGB32:
    case VImage::Format_ARGB32_Premultiplied:
        return 4;
    case VImage::Format_Grayscale8:
        return 1;
    case VImage::Format_Invalid:
        break;
    }
    return 0;
}

// Repeats the grey value in all three colours with full alpha: 0x80 gives 0xff808080.
vuint32 greyWord(uchar g)
{
    return 0xff000000u | (vuint32(g) << 16) | (vuint32(g) << 8) | g;
}

// The weights add up to 32, so equal channels come back unchanged and grey survives a trip through
// ARGB. Pure green gives 255 * 16 / 32 = 127. Alpha is ignored.
uchar luminance(vuint32 argb)
{
    const vuint32 r = (argb >> 16) & 0xff, g = (argb >> 8) & 0xff, b = argb & 0xff;
    return uchar((r * 11 + g * 16 + b * 5) / 32);
}

vuint32 premultiply(vuint32 argb)
{
    const vuint32 a = argb >> 24;
    // Adding 127 rounds to the nearest value. With alpha 128, channel 100 becomes (12800 + 127) /
    // 255 = 50; with alpha 255 a channel is unchanged.
    auto mul = [a](vuint32 c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((argb >> 16) & 0xff) << 16) | (mul((argb >> 8) & 0xff) << 8) |
           mul(argb & 0xff);
}

vuint32 unpremultiply(vuint32 argb)
{
    const vuint32 a = argb >> 24;
    // Nothing can be recovered from a fully transparent pixel, and the division below needs a
    // non-zero alpha.
    if (a == 0)
        return 0;
    auto div = [a](vuint32 c) {
        // Reverses premultiply() up to rounding: alpha 128 and channel 50 give (12750 + 64) / 128
        // = 100.
        const vuint32 v = (c * 255 + a / 2) / a;
        // A stored channel larger than its alpha would exceed 8 bits and spill into the
        // neighbouring channel: 200 with alpha 100 gives 510.
        return v > 255 ? 255u : v;
    };
    return (a << 24) | (div((argb >> 16) & 0xff) << 16) | (div((argb >> 8) & 0xff) << 8) |
           div(argb & 0xff);
}

// The straight (not premultiplied) ARGB word of a stored pixel.
vuint32 straightArgb(VImage::Format format, vuint32 stored)
{
    return format == VImage::Format_ARGB32_Premultiplied ? unpremultiply(stored) : stored;
}

std::string fileNameBytes(const VString &fileName)
{
    const VByteArray bytes = fileName.toLocal8Bit();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

// Where libpng's writer puts the bytes.
void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the vector that encodePng() handed to png_set_write_fn().
    auto *out = static_cast<std::vector<uchar> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Needed although it does nothing: given no flush callback, libpng may use its default, which
// treats the I/O pointer as a FILE.
void flushNothing(png_structp) {}

// A file that cannot be read or written is reported by the result (a null
// image, false), not on the process's standard error.
[[noreturn]] void pngFailed(png_structp png, png_const_charp)
{
    // libpng requires its error callback not to return. The value 1 makes setjmp() in the encoder
    // or decoder report failure.
    png_longjmp(png, 1);
}

void pngWarned(png_structp, png_const_charp) {}

// A read position in memory owned by the caller, which must stay alive during decoding. The
// position never passes size.
struct ReadSource
{
    const uchar *data;
    std::size_t size;
    std::size_t at = 0;
};

void readFromSource(png_structp png, png_bytep data, png_size_t length)
{
    auto *src = static_cast<ReadSource *>(png_get_io_ptr(png));
    // Comparing with the remaining count avoids the overflow that adding length to the position
    // could cause. png_error() does not return, so the copy below runs only when all the bytes are
    // there.
    if (src->size - src->at < length)
        png_error(png, "truncated data");
    std::memcpy(data, src->data + src->at, length);
    src->at += length;
}

// libpng reports errors by a long jump back into the function that set it
// up; these functions keep only plain data across that jump.
bool encodePng(const VImage &image, std::vector<uchar> *out)
{
    // Expects an image that is not null; toPng() and save() check that first. On failure the
    // vector may hold part of a file, which both callers discard.
    const int w = image.width(), h = image.height();
    const bool grey = image.format() == VImage::Format_Grayscale8;
    const bool alpha = image.format() == VImage::Format_ARGB32 ||
                       image.format() == VImage::Format_ARGB32_Premultiplied;
    // RGB32 is written without its alpha byte, so a line of 3 pixels takes 9 bytes, against 12 for
    // the ARGB formats.
    const int channels = grey ? 1 : alpha ? 4 : 3;
    // Created before setjmp(), so it is still destroyed normally when an error jumps back and the
    // function returns false.
    std::vector<uchar> row(std::size_t(w) * std::size_t(channels));

    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngFailed, &pngWarned);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // One cleanup path serves both a failed allocation and a later libpng error. The jump target
    // must be set before the calls below, which report errors through it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &appendToVector, &flushNothing);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8,
                 grey    ? PNG_COLOR_TYPE_GRAY
                 : alpha ? PNG_COLOR_TYPE_RGB_ALPHA
                         : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        const uchar *line = image.constScanLine(y);
        if (grey) {
            // Copies only the pixels and leaves out the line's padding.
            std::memcpy(row.data(), line, std::size_t(w));
        } else {
            const auto *words = reinterpret_cast<const vuint32 *>(line);
            uchar *o = row.data();
            for (int x = 0; x < w; ++x) {
                // PNG stores straight alpha, so premultiplied pixels are converted first. Shifting
                // makes the byte order independent of the machine: 0x80112233 is written as 11 22
                // 33 80.
                const vuint32 p = straightArgb(image.format(), words[x]);
                *o++ = uchar(p >> 16);
                *o++ = uchar(p >> 8);
                *o++ = uchar(p);
                if (alpha)
                    *o++ = uchar(p >> 24);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The decoder's result before it becomes an image. Rows follow each other without padding, at one
// byte per pixel when grey is set and four otherwise.
struct Decoded
{
    int width = 0;
    int height = 0;
    bool grey = false;
    std::vector<uchar> pixels; // grey bytes, or RGBA bytes
};

bool decodePng(ReadSource *src, Decoded *out)
{
    // The length test comes first because the signature check reads 8 bytes. The source position
    // stays at 0, so libpng reads the signature again itself.
    if (src->size < 8 || png_sig_cmp(src->data, 0, 8) != 0)
        return false;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngFailed, &pngWarned);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, src, &readFromSource);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    // Going through png_error() reuses the cleanup above. The limit also lets both sizes fit an
    // int.
    if (w == 0 || h == 0 || w > 65535 || h > 65535)
        png_error(png, "unsupported size");
    png_set_expand(png); // palettes and low depths to 8 bits, tRNS to alpha
    // Keeps the high byte of 16-bit samples: 0x1234 becomes 0x12.
    png_set_strip_16(png);
    // Uses the colour type stored in the file. Grey with transparency needs an alpha channel, so
    // it is decoded as RGBA.
    out->grey = colorType == PNG_COLOR_TYPE_GRAY && !png_get_valid(png, info, PNG_INFO_tRNS);
    if (!out->grey) {
        png_set_gray_to_rgb(png);
        // Opaque alpha is added only where the pixels have none; existing alpha is kept.
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // Must follow all the transformation requests: only then does png_get_rowbytes() give the size
    // of a converted row, such as 12 bytes for 3 RGBA pixels.
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    out->width = int(w);
    out->height = int(h);
    out->pixels.assign(rowBytes * h, 0);
    std::vector<png_bytep> rows(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out->pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

VImage imageFromPng(const uchar *data, std::size_t size)
{
    ReadSource src{data, size};
    Decoded decoded;
    if (!decodePng(&src, &decoded))
        return VImage();
    // Colour files become ARGB32 even when opaque, so an image saved as RGB32 does not come back
    // in that format.
    VImage image(decoded.width, decoded.height,
                 decoded.grey ? VImage::Format_Grayscale8 : VImage::Format_ARGB32);
    // The constructor refuses images that are too large or cannot be allocated.
    if (image.isNull())
        return image;
    const uchar *in = decoded.pixels.data();
    for (int y = 0; y < decoded.height; ++y) {
        uchar *line = image.scanLine(y);
        if (decoded.grey) {
            // The source advances by the width alone, while scanLine() accounts for the padding of
            // the destination.
            std::memcpy(line, in, std::size_t(decoded.width));
            in += decoded.width;
            continue;
        }
        // Packs RGBA bytes into an ARGB word, the reverse of encodePng(): 11 22 33 80 becomes
        // 0x80112233.
        auto *words = reinterpret_cast<vuint32 *>(line);
        for (int x = 0; x < decoded.width; ++x, in += 4)
            words[x] =
                (vuint32(in[3]) << 24) | (vuint32(in[0]) << 16) | (vuint32(in[1]) << 8) | in[2];
    }
    return image;
}

} // namespace

VImage::VImage() noexcept = default;

VImage::VImage(int width, int height, Format format)
{
    const int bpp = bytesPerPixel(format);
    // Each early return leaves d null, so bad arguments give a null image.
    if (width <= 0 || height <= 0 || bpp == 0)
        return;
    // Lines are padded to 4 bytes.
    const vsizetype bytesPerLine = (vsizetype(width) * bpp + 3) / 4 * 4;
    // Dividing the limit avoids overflow in the product. An ARGB32 image of 30000 x 20000 has
    // 120000 bytes per line, above 2147483648 / 20000 = 107374, and is refused.
    if (bytesPerLine > maxImageBytes / height)
        return;
    auto data = std::make_shared<Data>();
    // A failed pixel allocation gives a null image instead of an exception.
    data->bits.reset(new (std::nothrow) uchar[std::size_t(bytesPerLine * height)]);
    if (!data->bits)
        return;
    // Zero means transparent in the ARGB formats and black in grey; the padding is cleared too.
    std::memset(data->bits.get(), 0, std::size_t(bytesPerLine * height));
    data->width = width;
    data->height = height;
    data->format = format;
    data->bytesPerLine = bytesPerLine;
    d = std::move(data);
    // RGB32 keeps its unused alpha byte at 0xff, so its words can be read as opaque ARGB. fill()
    // needs d, hence this comes last.
    if (format == Format_RGB32)
        fill(0xff000000u); // opaque black
}

VImage::VImage(const VSize &size, Format format) : VImage(size.width(), size.height(), format) {}
// Copying shares the pixels, whatever the image size; the cost of a real copy falls on the first
// write.
VImage::VImage(const VImage &other) noexcept = default;
VImage::VImage(VImage &&other) noexcept = default;
VImage &VImage::operator=(const VImage &other) noexcept = default;
VImage &VImage::operator=(VImage &&other) noexcept = default;
VImage::~VImage() = default;

int VImage::width() const noexcept
{
    return d ? d->width : 0;
}

int VImage::height() const noexcept
{
    return d ? d->height : 0;
}

VImage::Format VImage::format() const noexcept
{
    return d ? d->format : Format_Invalid;
}

int VImage::depth() const noexcept
{
    return d ? bytesPerPixel(d->format) * 8 : 0;
}

double VImage::devicePixelRatio() const noexcept
{
    return d ? d->devicePixelRatio : 1.0;
}

void VImage::setDevicePixelRatio(double ratio)
{
    // An unchanged ratio returns before detach(), so the pixels stay shared. A null image has
    // nowhere to keep a ratio.
    if (!d || ratio == d->devicePixelRatio)
        return;
    detach();
    d->devicePixelRatio = ratio;
}

vsizetype VImage::bytesPerLine() const noexcept
{
    return d ? d->bytesPerLine : 0;
}

vsizetype VImage::sizeInBytes() const noexcept
{
    // Counts the padding at the end of each line.
    return d ? d->bytesPerLine * d->height : 0;
}

// Makes this image the only owner of its pixels and must run before any write, or the change would
// show in other copies. It can leave d null when memory runs out, so d has to be tested again
// afterwards.
void VImage::detach()
{
    if (!d || d.use_count() == 1)
        return;
    auto copy = std::make_shared<Data>();
    const std::size_t bytes = std::size_t(d->bytesPerLine * d->height);
    copy->bits.reset(new (std::nothrow) uchar[bytes]);
    if (!copy->bits) {
        d.reset(); // cannot copy: the image becomes null rather than shared
        return;
    }
    std::memcpy(copy->bits.get(), d->bits.get(), bytes);
    copy->width = d->width;
    copy->height = d->height;
    copy->format = d->format;
    copy->devicePixelRatio = d->devicePixelRatio;
    copy->bytesPerLine = d->bytesPerLine;
    // Lets go of the shared block, which the other copies keep.
    d = std::move(copy);
}

// Does not detach, so the pointer may lead to pixels shared with other images; it is for reading
// only.
const uchar *VImage::constScanLine(int y) const noexcept
{
    if (!d || y < 0 || y >= d->height)
        return nullptr;
    return d->bits.get() + vsizetype(y) * d->bytesPerLine;
}

uchar *VImage::scanLine(int y)
{
    // Checked before detach(), so a row out of range causes no copy.
    if (!d || y < 0 || y >= d->height)
        return nullptr;
    // The returned pointer is private to this image only until it is copied: writes through an old
    // pointer also show in copies made later.
    detach();
    return d ? d->bits.get() + vsizetype(y) * d->bytesPerLine : nullptr;
}

vuint32 VImage::pixel(int x, int y) const noexcept
{
    const uchar *line = constScanLine(y);
    // Outside the image the result is 0, the same as a transparent pixel, so callers that must
    // tell them apart check the range themselves.
    if (!line || x < 0 || x >= d->width)
        return 0;
    if (d->format == Format_Grayscale8)
        return greyWord(line[x]);
    // Premultiplied pixels are returned as stored; straightArgb() converts them.
    return reinterpret_cast<const vuint32 *>(line)[x];
}

void VImage::setPixel(int x, int y, vuint32 argb)
{
    if (!d || x < 0 || x >= d->width || y < 0 || y >= d->height)
        return;
    // Takes the pixels out of sharing and may fail, so format is read only after the line proves
    // non-null.
    uchar *line = scanLine(y);
    if (!line)
        return;
    switch (d->format) {
    case Format_Grayscale8:
        line[x] = luminance(argb);
        break;
    case Format_RGB32:
        // Forces the alpha byte that RGB32 must keep at 0xff.
        reinterpret_cast<vuint32 *>(line)[x] = argb | 0xff000000u;
        break;
    default:
        // Stored as given: for the premultiplied format the caller passes a word that is already
        // premultiplied.
        reinterpret_cast<vuint32 *>(line)[x] = argb;
        break;
    }
}

void VImage::fill(vuint32 argb)
{
    if (!d)
        return;
    detach();
    if (!d)
        return;
    for (int y = 0; y < d->height; ++y) {
        uchar *line = d->bits.get() + vsizetype(y) * d->bytesPerLine;
        if (d->format == Format_Grayscale8) {
            // One byte per pixel allows a plain memset; the padding is left alone.
            std::memset(line, luminance(argb), std::size_t(d->width));
            continue;
        }
        const vuint32 word = d->format == Format_RGB32 ? (argb | 0xff000000u) : argb;
        auto *words = reinterpret_cast<vuint32 *>(line);
        for (int x = 0; x < d->width; ++x)
            words[x] = word;
    }
}

VImage VImage::convertToFormat(Format target) const
{
    if (!d || target == Format_Invalid)
        return VImage();
    // Shares the pixels, as any copy does.
    if (target == d->format)
        return *this;
    VImage out(d->width, d->height, target);
    if (out.isNull())
        return out;
    out.setDevicePixelRatio(d->devicePixelRatio);
    for (int y = 0; y < d->height; ++y) {
        for (int x = 0; x < d->width; ++x) {
            // Straight ARGB is the common form between formats. Premultiplied 0x80800000 becomes
            // 0x80ff0000, which setPixel() stores as 0xffff0000 in RGB32: alpha is dropped, not
            // blended.
            vuint32 p = straightArgb(d->format, pixel(x, y));
            // setPixel() does not premultiply, so it is done here.
            if (target == Format_ARGB32_Premultiplied)
                p = premultiply(p);
            out.setPixel(x, y, p);
        }
    }
    return out;
}

VByteArray VImage::toPng() const
{
    std::vector<uchar> bytes;
    // An empty array stands for both a null image and a failed encoding.
    if (!d || !encodePng(*this, &bytes))
        return VByteArray();
    return VByteArray(reinterpret_cast<const char *>(bytes.data()), vsizetype(bytes.size()));
}

bool VImage::save(const VString &fileName, const char *format, int /*quality*/) const
{
    if (!d)
        return false;
    std::string kind = format ? format : "";
    // A null or empty format means the file suffix decides: "photo.PNG" gives "png". Without a dot
    // the kind stays empty and the save fails below.
    if (kind.empty()) {
        const vsizetype dot = fileName.lastIndexOf(VChar(u'.'));
        if (dot >= 0)
            kind = fileNameBytes(fileName.mid(dot + 1));
    }
    for (char &c : kind)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (kind != "png")
        return false;
    std::vector<uchar> bytes;
    // Encoding finishes before the file is opened, since "wb" empties an existing file; a failed
    // encoding leaves that file untouched.
    if (!encodePng(*this, &bytes))
        return false;
    std::FILE *file = std::fopen(fileNameBytes(fileName).c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write. Buffered bytes may reach the disk only now, so a failure
    // here also fails the save.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

VImage VImage::load(const VString &fileName)
{
    std::FILE *file = std::fopen(fileNameBytes(fileName).c_str(), "rb");
    if (!file)
        return VImage();
    std::vector<uchar> bytes;
    uchar buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        bytes.insert(bytes.end(), buffer, buffer + n);
        // A short count means the end of the file or a read error. A file of 70000 bytes is read
        // as 65536 and then 4464.
        if (n < sizeof buffer)
            break;
    }
    std::fclose(file);
    // The content decides, not the suffix; bytes without a PNG signature give a null image.
    return imageFromPng(bytes.data(), bytes.size());
}

VImage VImage::fromData(const VByteArray &data)
{
    return imageFromPng(reinterpret_cast<const uchar *>(data.constData()),
                        std::size_t(data.size()));
}

bool operator==(const VImage &a, const VImage &b) noexcept
{
    // Covers copies that still share pixels, and two null images.
    if (a.d == b.d)
        return true;
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // Comparing through pixel() leaves out the padding. Premultiplied words are compared
            // as stored, and the device pixel ratio takes no part.
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
        }
    }
    return true;
}

VDebug operator<<(VDebug debug, const VImage &image)
{
    VDebugStateSaver saver(debug);
    debug.nospace();
    if (image.isNull()) {
        debug << "VImage(null)";
        return debug;
    }
    debug << "VImage(" << image.size() << ",format=" << image.format() << ",depth=" << image.depth()
          << ",devicePixelRatio=" << image.devicePixelRatio() << ')';
    return debug;
}
