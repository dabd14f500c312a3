// The assistant screen's cutout mask at 3840×2160 with one square cutout and the input
// box's hole, made once per frame as while the input box glides (the hole moves a little
// each frame, so each frame makes a new mask), against a plain fill of an image of the same
// size. The per-frame time of each and their ratio are printed after the runs.

#include "bench/support/BenchSupport.h"
#include "features/assistant/CutoutMask.h"

#include <benchmark/benchmark.h>

namespace {

using namespace pellum;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

void BM_CutoutMaskPerFrame(benchmark::State& state)
{
    assistant::CutoutMask cache;
    assistant::CutoutShapes shapes;
    shapes.size = QSizeF(kWidth, kHeight);
    shapes.cutouts = {QPointF(kWidth - 40, 40)};
    shapes.hole = QRectF(1120, 1900, 1600, 120);
    int frame = 0;
    for (auto _ : state) {
        // One frame of the glide: the box a little higher, the hole a little stronger.
        shapes.hole.moveTop(1900 - (frame % 36));
        shapes.holeStrength = 0.5 + (frame % 36) / 72.0;
        benchmark::DoNotOptimize(cache.image(shapes).constBits());
        ++frame;
    }
    state.counters["masks_made"] = double(cache.made());
}

void BM_PlainFillPerFrame(benchmark::State& state)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_CutoutMaskPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainFillPerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithTimes(
        argc, argv, {{"BM_CutoutMaskPerFrame/real_time", "BM_PlainFillPerFrame/real_time", "cutout mask / plain fill"}});
}
