// Image comparison of two equal 1920 by 1080 ARGB images (every pixel read,
// none differs), and PNG encoding of one such image (bytes of pixels per
// second). The image holds a gradient, so the encoder has real work.

#include "brisktestutils/brisk/vbriskimagecompare.h"

#include "vyr/core/vbytearray.h"
#include "vyr/core/vstring.h"
#include "vyr/gui/vimage.h"

#include <benchmark/benchmark.h>

namespace {

VImage gradient()
{
    VImage image(1920, 1080, VImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<vuint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (vuint32(x & 0xff) << 16) | (vuint32(y & 0xff) << 8) |
                      vuint32((x + y) & 0xff);
    }
    return image;
}

void BM_CompareEqualImages(benchmark::State &state)
{
    const VImage a = gradient();
    VImage b = a;
    b.setPixel(0, 0, a.pixel(0, 0)); // its own copy of the pixels
    for (auto _ : state) {
        VString message;
        const bool same = VBriskVisualTestUtils::compareImages(a, b, &message);
        benchmark::DoNotOptimize(same);
    }
    state.SetBytesProcessed(state.iterations() * a.sizeInBytes());
}
BENCHMARK(BM_CompareEqualImages)->Unit(benchmark::kMillisecond);

void BM_WritePng(benchmark::State &state)
{
    const VImage image = gradient();
    vsizetype written = 0;
    for (auto _ : state) {
        const VByteArray png = image.toPng();
        written = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.SetBytesProcessed(state.iterations() * image.sizeInBytes());
    state.counters["png_bytes"] = double(written);
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
