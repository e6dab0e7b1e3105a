// Speed of 2D drawing: a 64 x 64 picture drawn opaque, translucent and scaled up to a 320 x 200
// virtual screen on a 1920 x 1080 canvas, and a crossfade step of a whole 640 x 480 screen.

#include <benchmark/benchmark.h>
#include <vector>

#include "colormatcher.h"
#include "textures.h"
#include "v_palette.h"
#include "v_video.h"

namespace
{

// A 64 x 64 picture with a transparent hole, so the masked path sees several spans a column.
class BenchTexture : public FTexture
{
public:
	BenchTexture()
	{
		Width = Height = 64;
		Masked = true;
		UseType = TEXUSE_Graphic;
		CalcBitSize();
		Pixels.resize(64 * 64);
		for (int x = 0; x < 64; ++x)
			for (int y = 0; y < 64; ++y)
				Pixels[x * 64 + y] = (x > 20 && x < 40 && y > 20 && y < 40) ? 0 : BYTE(1 + (x ^ y) % 250);
		Spans = CreateSpans(Pixels.data());
	}
	~BenchTexture() { FreeSpans(Spans); }
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		column = WrapColumn(column);
		if (spans_out != nullptr) *spans_out = Spans[column];
		return Pixels.data() + column * 64;
	}
	const BYTE *GetPixels() override { return Pixels.data(); }
	void Unload() override {}

	std::vector<BYTE> Pixels;
	Span **Spans;
};

void SetPalette()
{
	BYTE pal[768];
	for (int i = 0; i < 768; ++i) pal[i] = BYTE(i * 5);
	GPalette.SetPalette(pal);
	ColorMatcher.SetPalette(GPalette.Entries);
	BuildTransTable(GPalette.Entries);
}

void RunDraw(benchmark::State &state, int alpha, bool scaled)
{
	SetPalette();
	DSimpleCanvas *canvas = new DSimpleCanvas(1920, 1080);
	canvas->Lock(true);
	BenchTexture tex;
	for (auto _ : state)
	{
		if (scaled)
			canvas->DrawTexture(&tex, 100, 50, DrawTag_Virtual320x200, true, DrawTag_Alpha, alpha, DrawTag_End);
		else
			canvas->DrawTexture(&tex, 100, 50, DrawTag_Alpha, alpha, DrawTag_End);
		benchmark::ClobberMemory();
	}
	canvas->Unlock();
	canvas->ObjectFlags |= OF_DeleteAllowed;
	delete canvas;
}

void BM_DrawOpaque(benchmark::State &state) { RunDraw(state, 65536, false); }
void BM_DrawTranslucent(benchmark::State &state) { RunDraw(state, 32768, false); }
void BM_DrawScaled(benchmark::State &state) { RunDraw(state, 65536, true); }

void BM_DimScreen(benchmark::State &state)
{
	SetPalette();
	DSimpleCanvas *canvas = new DSimpleCanvas(640, 480);
	canvas->Lock(true);
	for (auto _ : state)
	{
		canvas->Dim(PalEntry(0, 0, 0), 0.5f, 0, 0, 640, 480);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * 640 * 480);
	canvas->Unlock();
	canvas->ObjectFlags |= OF_DeleteAllowed;
	delete canvas;
}

}

BENCHMARK(BM_DrawOpaque);
BENCHMARK(BM_DrawTranslucent);
BENCHMARK(BM_DrawScaled);
BENCHMARK(BM_DimScreen);

BENCHMARK_MAIN();
