// Speed of the per-frame pixel conversion: a whole 640 x 480 and 1920 x 1080 canvas converted
// unscaled into 8, 16 and 32-bit surfaces, and a doubled 8-bit copy.

#include <benchmark/benchmark.h>
#include <vector>

#include "v_palette.h"
#include "v_pfx.h"

// Times GPfx.Convert on a synthetic canvas: the wrappers below fix the pixel format and step, the
// registered arguments give the source width and height, and the setup stays outside the timed
// loop so only conversion is measured.
static void RunConvert(benchmark::State &state, int bits, uint32 r, uint32 g, uint32 b, int step)
{
	const int width = int(state.range(0)), height = int(state.range(1));
	PalEntry pal[256];
	for (int i = 0; i < 256; i++) pal[i] = PalEntry(BYTE(i), BYTE(255 - i), BYTE(i * 3));
	GPfx.SetFormat(bits, r, g, b);
	if (GPfx.SetPalette != nullptr) GPfx.SetPalette(pal);

	std::vector<BYTE> src(size_t(width) * height);
	for (size_t i = 0; i < src.size(); i++) src[i] = BYTE(i * 7);
	// A negative depth still takes one byte a pixel; dividing -8 by 8 would give -1 and a wrong
	// buffer size.
	int bpp = bits < 0 ? 1 : bits / 8;
	// The step is the 16.16 source distance per destination pixel, so 32768 turns 640 x 480 into
	// 1280 x 960.
	int dw = width * 65536 / step, dh = height * 65536 / step;
	std::vector<BYTE> dest(size_t(dw) * bpp * dh);
	for (auto _ : state)
	{
		GPfx.Convert(src.data(), width, dest.data(), dw * bpp, dw, dh, step, step, 0, 0);
		benchmark::ClobberMemory();
	}
	// Counts destination pixels, so the doubled run reports four times its source's 307,200 per
	// iteration.
	state.SetItemsProcessed(int64_t(state.iterations()) * dw * dh);
}

static void BM_Convert8(benchmark::State &state) { RunConvert(state, 8, 0, 0, 0, 65536); }
static void BM_Convert16(benchmark::State &state) { RunConvert(state, 16, 0xf800, 0x07e0, 0x001f, 65536); }
static void BM_Convert24(benchmark::State &state) { RunConvert(state, 24, 0xff0000, 0xff00, 0xff, 65536); }
static void BM_Convert32(benchmark::State &state) { RunConvert(state, 32, 0xff0000, 0xff00, 0xff, 65536); }
static void BM_Scale8Double(benchmark::State &state) { RunConvert(state, -8, 0, 0, 0, 32768); }

BENCHMARK(BM_Convert8)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_Convert16)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_Convert24)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_Convert32)->Args({ 640, 480 })->Args({ 1920, 1080 });
BENCHMARK(BM_Scale8Double)->Args({ 640, 480 });

BENCHMARK_MAIN();
