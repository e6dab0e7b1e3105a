// Speed of the drawers, the innermost loops of the renderer: wall columns of a 1080-row view,
// four columns at a time, and flat spans across 320- and 1920-pixel rows.

#include <benchmark/benchmark.h>
#include <string.h>
#include <vector>

#include "r_draw.h"

namespace
{

// Backs the drawers with plain memory. Its constructor points the drawers' global state at its own
// buffer, so it has to be built before a draw and stay alive until the last one, and building
// another redirects every draw to that one.
struct Canvas
{
	std::vector<BYTE> pixels;
	BYTE texture[128];
	BYTE flat[64 * 64];
	BYTE colormap[256];

	Canvas(int width, int height) : pixels(size_t(width) * height)
	{
		dc_destorg = pixels.data();
		dc_pitch = width;
		// Offsets from the start of the buffer, filled only for the canvas's own rows: at a width
		// of 1920, row 2 starts at 3840.
		for (int y = 0; y < height; y++) ylookup[y] = y * width;
		for (int i = 0; i < 128; i++) texture[i] = BYTE(i);
		for (int i = 0; i < 64 * 64; i++) flat[i] = BYTE(i * 13);
		for (int i = 0; i < 256; i++) colormap[i] = BYTE(255 - i);
	}
};

void BM_WallColumn(benchmark::State &state)
{
	const int height = int(state.range(0));
	Canvas c(1920, height);
	// A shift of 25 leaves the top 7 bits of the 32-bit position as the texel, 0 to 127, which
	// fits the 128-byte texture and wraps by overflow.
	setupvline(32 - 7);
	for (auto _ : state)
	{
		for (int x = 0; x < 64; x++)
		{
			dc_dest = c.pixels.data() + x;
			dc_count = height;
			dc_source = c.texture;
			dc_colormap = c.colormap;
			dc_texturefrac = 0;
			// 0x00C00000 / 2^25 is 0.375 texel a row, so 1080 rows cover 405 texels and go round
			// the texture a little over three times.
			dc_iscale = 0x00C00000;
			benchmark::DoNotOptimize(vlinec1());
		}
	}
	state.SetItemsProcessed(state.iterations() * 64 * height);
}
BENCHMARK(BM_WallColumn)->Arg(200)->Arg(1080);

void BM_WallColumns4(benchmark::State &state)
{
	const int height = int(state.range(0));
	Canvas c(1920, height);
	setupvline(32 - 7);
	for (auto _ : state)
	{
		for (int x = 0; x < 64; x += 4)
		{
			// Each of the four neighbouring columns has its own source, colormap, position and
			// step; dc_dest and dc_count are shared by the group.
			for (int i = 0; i < 4; i++)
			{
				bufplce[i] = c.texture;
				palookupoffse[i] = c.colormap;
				vplce[i] = 0;
				vince[i] = 0x00C00000;
			}
			dc_dest = c.pixels.data() + x;
			dc_count = height;
			vlinec4();
		}
		benchmark::DoNotOptimize(c.pixels[0]);
	}
	// The same 64 columns as in the single-column run, so the two rates compare directly.
	state.SetItemsProcessed(state.iterations() * 64 * height);
}
BENCHMARK(BM_WallColumns4)->Arg(200)->Arg(1080);

// Masked columns of a sprite 64 columns wide, with two posts a column: alone through colfunc,
// or four at a time through the row buffer. The argument picks the style: 0 normal, 1
// translucent.
void MaskedColumns(benchmark::State &state, bool grouped)
{
	const int height = 1080;
	Canvas c(1920, height);
	R_InitColumnDrawers();
	dc_colormap = c.colormap;
	hcolfunc_pre = R_DrawColumnHorizP_C;
	static DWORD blend[256];
	dc_srcblend = dc_destblend = blend;
	if (state.range(0) == 0)
	{
		colfunc = R_DrawColumnP_C;
		hcolfunc_post1 = rt_map1col_c;
		hcolfunc_post4 = rt_map4cols_c;
	}
	else
	{
		colfunc = R_DrawAddColumnP_C;
		hcolfunc_post1 = rt_add1col;
		hcolfunc_post4 = rt_add4cols_c;
	}
	// First row and length of each post: rows 40 to 539 and 600 to 999, both inside the 1080-row
	// canvas.
	const int posts[2][2] = { { 40, 500 }, { 600, 400 } };
	auto column = [&](int x, ColumnFunc draw) {
		for (const auto &p : posts)
		{
			dc_x = x;
			dc_yl = p[0];
			dc_count = p[1];
			// The last row is inclusive: 40 + 500 - 1 = 539.
			dc_yh = p[0] + p[1] - 1;
			dc_dest = c.pixels.data() + ylookup[p[0]] + x;
			dc_source = c.texture;
			dc_texturefrac = 0;
			dc_iscale = 0x00001000;
			draw();
		}
	};
	for (auto _ : state)
	{
		for (int x = 0; x < 64; x += 4)
		{
			if (grouped)
			{
				// The buffer is reset before a group, takes the posts of four columns, and reaches
				// the canvas only with rt_draw4cols.
				rt_initcols();
				for (int i = 0; i < 4; i++) column(x + i, hcolfunc_pre);
				rt_draw4cols(x);
			}
			else
			{
				for (int i = 0; i < 4; i++) column(x + i, colfunc);
			}
		}
		benchmark::DoNotOptimize(c.pixels[0]);
	}
	// 900 is the pixels of a column, 500 + 400 from the two posts.
	state.SetItemsProcessed(state.iterations() * 64 * 900);
}

void BM_MaskedColumns(benchmark::State &state) { MaskedColumns(state, false); }
BENCHMARK(BM_MaskedColumns)->Arg(0)->Arg(1);
void BM_MaskedColumns4(benchmark::State &state) { MaskedColumns(state, true); }
BENCHMARK(BM_MaskedColumns4)->Arg(0)->Arg(1);

void BM_Span(benchmark::State &state)
{
	const int width = int(state.range(0));
	Canvas c(width, 4);
	R_SetSpanSource(c.flat);
	R_SetSpanColormap(c.colormap);
	// 6 bits each way match the 64 x 64 flat.
	ds_xbits = ds_ybits = 6;
	for (auto _ : state)
	{
		ds_y = 1;
		ds_x1 = 0;
		ds_x2 = width - 1;
		ds_xfrac = 0x12345678;
		ds_yfrac = 0x9ABCDEF0;
		ds_xstep = 0x00123456;
		ds_ystep = 0x00076543;
		R_DrawSpanP_C();
		// The span is drawn on row 1, whose first pixel is at index width.
		benchmark::DoNotOptimize(c.pixels[width]);
	}
	state.SetItemsProcessed(state.iterations() * width);
}
BENCHMARK(BM_Span)->Arg(320)->Arg(1920);

}
BENCHMARK_MAIN();
