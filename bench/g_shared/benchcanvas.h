// Stand-ins the 2D benchmarks draw with: a one-colour picture with a transparent first column (so the
// masked path is taken) and a frame buffer of any size that only holds its pixels.
#ifndef BENCH_G_SHARED_BENCHCANVAS_H
#define BENCH_G_SHARED_BENCHCANVAS_H

#include <string.h>
#include <vector>

#include "textures.h"
#include "v_video.h"

namespace benchsupport
{

class BenchPicture : public FTexture
{
public:
	BenchPicture(const char *name, int w, int h, BYTE color) : FTexture(name, -1)
	{
		Width = WORD(w);
		Height = WORD(h);
		Masked = true;
		UseType = TEXUSE_Graphic;
		CalcBitSize();
		Pixels.assign(size_t(w) * h, color);
		for (int y = 0; y < h; ++y) Pixels[y] = 0;
		Spans = CreateSpans(Pixels.data());
	}
	const BYTE *GetColumn(unsigned int column, const Span **spans_out) override
	{
		column = WrapColumn(column);
		if (spans_out != nullptr) *spans_out = Spans[column];
		return Pixels.data() + column * Height;
	}
	const BYTE *GetPixels() override { return Pixels.data(); }
	void Unload() override {}

	std::vector<BYTE> Pixels;
	Span **Spans;
};

class BenchScreen : public DFrameBuffer
{
public:
	BenchScreen(int w, int h) : DFrameBuffer(w, h) {}
	bool Lock(bool buffered) override { return DSimpleCanvas::Lock(buffered); }
	void Update() override {}
	PalEntry *GetPalette() override { return Palette; }
	void GetFlashedPalette(PalEntry palette[256]) override { memcpy(palette, Palette, sizeof(Palette)); }
	void UpdatePalette() override {}
	bool SetGamma(float) override { return true; }
	bool SetFlash(PalEntry, int) override { return true; }
	void GetFlash(PalEntry &rgb, int &amount) override { rgb = 0; amount = 0; }
	int GetPageCount() override { return 1; }
	bool IsFullscreen() override { return false; }
	PalEntry Palette[256] = {};
};

}

#endif
