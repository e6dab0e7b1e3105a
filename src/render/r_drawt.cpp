// The four-column drawers of masked objects. The pre stage copies texels into a buffer laid out
// row by row, four bytes a row; the post stages light, translate or blend the buffer onto the
// canvas, one column at a time or four at once where all four columns share rows, so that a
// canvas row is touched once per group for the shared strip.
#include <string.h>

#include "r_draw.h"
#include "r_drawblend.h"
#include "r_columnloop.h"

using namespace drawblend;

BYTE dc_tempbuff[MAXHEIGHT * 4];
BYTE *dc_temp = dc_tempbuff;
unsigned int dc_tspans[4][MAXHORIZRUNS * 2 + 2];
unsigned int *dc_ctspan[4] = { dc_tspans[0], dc_tspans[1], dc_tspans[2], dc_tspans[3] };
unsigned int *horizspan[4] = { dc_tspans[0], dc_tspans[1], dc_tspans[2], dc_tspans[3] };

ColumnFunc R_DrawColumnHoriz = R_DrawColumnHorizP_C;
ColumnFunc hcolfunc_pre = R_DrawColumnHorizP_C;
HColumnPost1 hcolfunc_post1 = rt_map1col_c;
HColumnPost4 hcolfunc_post4 = rt_map4cols_c;
HColumnPost4 rt_map4cols = rt_map4cols_c;
ColumnFunc hcolfunc_litpre = nullptr;
HColumnPost1 hcolfunc_litpost1 = nullptr;
HColumnPost4 hcolfunc_litpost4 = nullptr;

void rt_initcols(BYTE *buffer)
{
	dc_temp = buffer != nullptr ? buffer : dc_tempbuff;
	for (int c = 0; c < 4; ++c)
	{
		dc_ctspan[c] = horizspan[c] = dc_tspans[c];
	}
}

namespace
{

// What a post stage writes for a buffer byte b over the canvas pixel d. The registers are
// copied once per call: stores into the canvas could otherwise be taken to change them.
struct Copy
{
	static const bool readsCanvas = false;
	BYTE Put(BYTE b, BYTE) const { return b; }
};
struct Map
{
	static const bool readsCanvas = false;
	const BYTE *colormap = dc_colormap;
	BYTE Put(BYTE b, BYTE) const { return colormap[b]; }
};
// Lit: the pre stage has already put the buffer through the light map.
template<class Op, bool Lit = false>
struct Blend
{
	static const bool readsCanvas = true;
	const BYTE *colormap = dc_colormap;
	const DWORD *fg = dc_srcblend, *bg = dc_destblend;
	BYTE Put(BYTE b, BYTE d) const { return Op::Blend(fg[Lit ? b : colormap[b]], bg[d]); }
};
// The fixed-colour blends take the fill colour itself, as the one-column fill drawers do, not
// its nearest palette entry that the buffer holds.
template<class Op>
struct FillBlend
{
	static const bool readsCanvas = true;
	const DWORD fg = dc_srccolor;
	const DWORD *bg = dc_destblend;
	BYTE Put(BYTE, BYTE d) const { return Op::Blend(fg, bg[d]); }
};
template<bool Lit = false>
struct Shaded
{
	static const bool readsCanvas = true;
	const BYTE *colormap = dc_colormap;
	const DWORD color = DWORD(dc_color);
	BYTE Put(BYTE b, BYTE d) const { return PackShaded(Lit ? b : colormap[b], color, d); }
};

template<class Pixel>
void Post1(int hx, int sx, int yl, int yh)
{
	int count = yh - yl + 1;
	if (count <= 0) return;
	BYTE *dest = dc_destorg + ylookup[yl] + sx;
	const BYTE *source = dc_temp + yl * 4 + hx;
	const int pitch = dc_pitch;
	const Pixel pixel;
	do
	{
		*dest = pixel.Put(*source, *dest);
		source += 4;
		dest += pitch;
	} while (--count);
}

template<class Pixel>
void Post4(int sx, int yl, int yh)
{
	int count = yh - yl + 1;
	if (count <= 0) return;
	BYTE *dest = dc_destorg + ylookup[yl] + sx;
	const BYTE *source = dc_temp + yl * 4;
	const int pitch = dc_pitch;
	const Pixel pixel;
	do
	{
		// A row of four read and written whole: the buffer and the canvas never overlap.
		const uint32_t b = LoadRow(source), d = Pixel::readsCanvas ? LoadRow(dest) : 0;
		StoreRow(dest, PackRow(pixel.Put(RowByte(b, 0), RowByte(d, 0)), pixel.Put(RowByte(b, 1), RowByte(d, 1)),
			pixel.Put(RowByte(b, 2), RowByte(d, 2)), pixel.Put(RowByte(b, 3), RowByte(d, 3))));
		source += 4;
		dest += pitch;
	} while (--count);
}

}

namespace
{

template<columnloop::Texel Kind>
void DrawColumnHoriz()
{
	columnloop::IntoBuffer<Kind>(dc_x & 3, dc_yl, dc_count, dc_source, dc_colormap, dc_translation, dc_texturefrac, dc_iscale);
}

}

using columnloop::Texel;
void R_DrawColumnHorizP_C() { DrawColumnHoriz<Texel::Raw>(); }
void R_DrawColumnHorizLitP_C() { DrawColumnHoriz<Texel::Lit>(); }
void R_DrawTlatedColumnHorizLitP_C() { DrawColumnHoriz<Texel::TranslatedLit>(); }

void R_FillColumnHorizP()
{
	int count = dc_count;
	if (count <= 0) return;
	BYTE *dest = columnloop::RecordRun(dc_x & 3, dc_yl, count);
	if (dest == nullptr) return;
	const BYTE color = BYTE(dc_color);
	do
	{
		*dest = color;
		dest += 4;
	} while (--count);
}

void rt_Translate1col(const BYTE *translation, int hx, int yl, int yh)
{
	BYTE *source = dc_temp + yl * 4 + hx;
	for (int count = yh - yl + 1; count > 0; --count, source += 4)
	{
		*source = translation[*source];
	}
}

void rt_Translate4cols(const BYTE *translation, int yl, int yh)
{
	BYTE *source = dc_temp + yl * 4;
	for (int count = yh - yl + 1; count > 0; --count, source += 4)
	{
		source[0] = translation[source[0]];
		source[1] = translation[source[1]];
		source[2] = translation[source[2]];
		source[3] = translation[source[3]];
	}
}

void rt_copy1col_c(int hx, int sx, int yl, int yh) { Post1<Copy>(hx, sx, yl, yh); }
void rt_map1col_c(int hx, int sx, int yl, int yh) { Post1<Map>(hx, sx, yl, yh); }
void rt_add1col(int hx, int sx, int yl, int yh) { Post1<Blend<Add>>(hx, sx, yl, yh); }
void rt_shaded1col(int hx, int sx, int yl, int yh) { Post1<Shaded<>>(hx, sx, yl, yh); }
void rt_addclamp1col(int hx, int sx, int yl, int yh) { Post1<Blend<AddClamp>>(hx, sx, yl, yh); }
void rt_subclamp1col(int hx, int sx, int yl, int yh) { Post1<Blend<SubClamp>>(hx, sx, yl, yh); }
void rt_revsubclamp1col(int hx, int sx, int yl, int yh) { Post1<Blend<RevSubClamp>>(hx, sx, yl, yh); }

void rt_litadd1col(int hx, int sx, int yl, int yh) { Post1<Blend<Add, true>>(hx, sx, yl, yh); }
void rt_litshaded1col(int hx, int sx, int yl, int yh) { Post1<Shaded<true>>(hx, sx, yl, yh); }
void rt_litaddclamp1col(int hx, int sx, int yl, int yh) { Post1<Blend<AddClamp, true>>(hx, sx, yl, yh); }
void rt_litsubclamp1col(int hx, int sx, int yl, int yh) { Post1<Blend<SubClamp, true>>(hx, sx, yl, yh); }
void rt_litrevsubclamp1col(int hx, int sx, int yl, int yh) { Post1<Blend<RevSubClamp, true>>(hx, sx, yl, yh); }

void rt_filladd1col(int hx, int sx, int yl, int yh) { Post1<FillBlend<Add>>(hx, sx, yl, yh); }
void rt_filladdclamp1col(int hx, int sx, int yl, int yh) { Post1<FillBlend<AddClamp>>(hx, sx, yl, yh); }
void rt_fillsubclamp1col(int hx, int sx, int yl, int yh) { Post1<FillBlend<SubClamp>>(hx, sx, yl, yh); }
void rt_fillrevsubclamp1col(int hx, int sx, int yl, int yh) { Post1<FillBlend<RevSubClamp>>(hx, sx, yl, yh); }

void rt_tlate1col(int hx, int sx, int yl, int yh)
{
	rt_Translate1col(dc_translation, hx, yl, yh);
	rt_map1col_c(hx, sx, yl, yh);
}
void rt_tlateadd1col(int hx, int sx, int yl, int yh)
{
	rt_Translate1col(dc_translation, hx, yl, yh);
	rt_add1col(hx, sx, yl, yh);
}
void rt_tlateaddclamp1col(int hx, int sx, int yl, int yh)
{
	rt_Translate1col(dc_translation, hx, yl, yh);
	rt_addclamp1col(hx, sx, yl, yh);
}
void rt_tlatesubclamp1col(int hx, int sx, int yl, int yh)
{
	rt_Translate1col(dc_translation, hx, yl, yh);
	rt_subclamp1col(hx, sx, yl, yh);
}
void rt_tlaterevsubclamp1col(int hx, int sx, int yl, int yh)
{
	rt_Translate1col(dc_translation, hx, yl, yh);
	rt_revsubclamp1col(hx, sx, yl, yh);
}

void rt_copy4cols_c(int sx, int yl, int yh)
{
	int count = yh - yl + 1;
	if (count <= 0) return;
	BYTE *dest = dc_destorg + ylookup[yl] + sx;
	const BYTE *source = dc_temp + yl * 4;
	const int pitch = dc_pitch;
	do
	{
		memcpy(dest, source, 4);
		source += 4;
		dest += pitch;
	} while (--count);
}

void rt_map4cols_c(int sx, int yl, int yh) { Post4<Map>(sx, yl, yh); }
void rt_add4cols_c(int sx, int yl, int yh) { Post4<Blend<Add>>(sx, yl, yh); }
void rt_shaded4cols_c(int sx, int yl, int yh) { Post4<Shaded<>>(sx, yl, yh); }
void rt_addclamp4cols_c(int sx, int yl, int yh) { Post4<Blend<AddClamp>>(sx, yl, yh); }
void rt_subclamp4cols(int sx, int yl, int yh) { Post4<Blend<SubClamp>>(sx, yl, yh); }
void rt_revsubclamp4cols(int sx, int yl, int yh) { Post4<Blend<RevSubClamp>>(sx, yl, yh); }

void rt_litadd4cols(int sx, int yl, int yh) { Post4<Blend<Add, true>>(sx, yl, yh); }
void rt_litshaded4cols(int sx, int yl, int yh) { Post4<Shaded<true>>(sx, yl, yh); }
void rt_litaddclamp4cols(int sx, int yl, int yh) { Post4<Blend<AddClamp, true>>(sx, yl, yh); }
void rt_litsubclamp4cols(int sx, int yl, int yh) { Post4<Blend<SubClamp, true>>(sx, yl, yh); }
void rt_litrevsubclamp4cols(int sx, int yl, int yh) { Post4<Blend<RevSubClamp, true>>(sx, yl, yh); }

void rt_filladd4cols(int sx, int yl, int yh) { Post4<FillBlend<Add>>(sx, yl, yh); }
void rt_filladdclamp4cols(int sx, int yl, int yh) { Post4<FillBlend<AddClamp>>(sx, yl, yh); }
void rt_fillsubclamp4cols(int sx, int yl, int yh) { Post4<FillBlend<SubClamp>>(sx, yl, yh); }
void rt_fillrevsubclamp4cols(int sx, int yl, int yh) { Post4<FillBlend<RevSubClamp>>(sx, yl, yh); }

void rt_tlate4cols(int sx, int yl, int yh)
{
	rt_Translate4cols(dc_translation, yl, yh);
	rt_map4cols(sx, yl, yh);
}
void rt_tlateadd4cols(int sx, int yl, int yh)
{
	rt_Translate4cols(dc_translation, yl, yh);
	rt_add4cols_c(sx, yl, yh);
}
void rt_tlateaddclamp4cols(int sx, int yl, int yh)
{
	rt_Translate4cols(dc_translation, yl, yh);
	rt_addclamp4cols_c(sx, yl, yh);
}
void rt_tlatesubclamp4cols(int sx, int yl, int yh)
{
	rt_Translate4cols(dc_translation, yl, yh);
	rt_subclamp4cols(sx, yl, yh);
}
void rt_tlaterevsubclamp4cols(int sx, int yl, int yh)
{
	rt_Translate4cols(dc_translation, yl, yh);
	rt_revsubclamp4cols(sx, yl, yh);
}

void rt_draw4cols(int sx)
{
	// An end marker after each column's runs, below every canvas row: never drawn, it gives the
	// last run a following one to compare with.
	for (int x = 0; x < 4; ++x)
	{
		dc_ctspan[x][0] = MAXHEIGHT + 1;
		dc_ctspan[x][1] = MAXHEIGHT;
	}

	for (;;)
	{
		int finished = 0;
		unsigned int minnexttop = 0xFFFFFFFFu;
		for (int x = 0; x < 4; ++x)
		{
			if (horizspan[x] >= dc_ctspan[x]) finished++;
			else if (horizspan[x][2] < minnexttop) minnexttop = horizspan[x][2];
		}
		if (finished == 4) return;

		unsigned int maxtop = horizspan[0][0], minbot = horizspan[0][1];
		for (int x = 1; x < 4; ++x)
		{
			if (horizspan[x][0] > maxtop) maxtop = horizspan[x][0];
			if (horizspan[x][1] < minbot) minbot = horizspan[x][1];
		}

		if (finished != 0 || maxtop > minbot)
		{
			// No rows shared by all four: draw each column down to the top of the next run any
			// column has, so that a shared strip can start there.
			bool drew = false;
			for (int x = 0; x < 4; ++x)
			{
				if (horizspan[x] >= dc_ctspan[x]) continue;
				unsigned int *span = horizspan[x];
				if (span[1] < minnexttop)
				{
					hcolfunc_post1(x, sx + x, int(span[0]), int(span[1]));
					horizspan[x] += 2;
					drew = true;
				}
				else if (minnexttop > span[0])
				{
					hcolfunc_post1(x, sx + x, int(span[0]), int(minnexttop) - 1);
					span[0] = minnexttop;
					drew = true;
				}
			}
			// Runs that overlap in one column (a masked column's one-row extension reaching the
			// next post) leave no rule to apply: draw what is left a column at a time, in the
			// order it was recorded, as the one-column path would.
			if (!drew)
			{
				for (int x = 0; x < 4; ++x)
				{
					for (unsigned int *span = horizspan[x]; span < dc_ctspan[x]; span += 2)
					{
						hcolfunc_post1(x, sx + x, int(span[0]), int(span[1]));
					}
					horizspan[x] = dc_ctspan[x];
				}
				return;
			}
		}
		else
		{
			for (int x = 0; x < 4; ++x)
			{
				if (horizspan[x][0] < maxtop)
				{
					hcolfunc_post1(x, sx + x, int(horizspan[x][0]), int(maxtop) - 1);
				}
			}
			hcolfunc_post4(sx, int(maxtop), int(minbot));
			for (int x = 0; x < 4; ++x)
			{
				if (horizspan[x][1] > minbot) horizspan[x][0] = minbot + 1;
				else horizspan[x] += 2;
			}
		}
	}
}
