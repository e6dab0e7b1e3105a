// The column, span, wall line and slab drawers, and their registers.
#include "r_draw.h"
#include "r_drawblend.h"
#include "r_columnloop.h"

#include <assert.h>
#include <stdint.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "c_cvars.h"
#include "i_system.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "r_translate.h"
#include "renderstyle.h"
#include "r_main.h"
#include "templates.h"
#include "v_video.h"

// Start of the canvas; a pixel's address is dc_destorg + ylookup[row] + column.
BYTE *dc_destorg;
int ylookup[MAXHEIGHT];
// A marker value until the frame set-up gives the canvas pitch.
int dc_pitch = int(0xABADCAFE);

// The one-column registers. Most drawers take dc_dest and dc_count; the fuzz drawer works out its
// own from dc_x, dc_yl and dc_yh, where dc_yh is the last row drawn.
int dc_x, dc_yl, dc_yh, dc_count;
BYTE *dc_dest;
const BYTE *dc_source;
fixed_t dc_texturefrac, dc_iscale, dc_texturemid;
BYTE *dc_colormap;
BYTE *dc_translation;
int dc_color;
DWORD dc_srccolor;
DWORD *dc_srcblend, *dc_destblend;

// The four-column wall registers: texture position and step, light table and texels of each
// column. WallLine4 writes the positions back, so a following run can carry on from them.
DWORD vplce[4], vince[4];
BYTE *palookupoffse[4];
const BYTE *bufplce[4];
// One shift for each family of wall drawers (plain, masked, blended), so that setting up one
// leaves the others alone.
int vlinebits, mvlinebits, tmvlinebits;

// The span registers; ds_x2 is the last column drawn, not the one after it.
int ds_y, ds_x1, ds_x2;
DWORD ds_xfrac, ds_yfrac, ds_xstep, ds_ystep;
int ds_xbits, ds_ybits;
const BYTE *ds_source;
BYTE *ds_colormap;
int ds_color;

BYTE *slabcolormap;

int fuzzoffset[50];
// Kept from one column to the next, so that neighbouring columns start at different places in the
// pattern.
int fuzzpos;
int fuzzviewheight;

ColumnFunc R_DrawColumn, R_DrawFuzzColumn, R_DrawTranslatedColumn, R_DrawShadedColumn;
SpanFunc R_DrawSpan, R_DrawSpanMasked, R_DrawSpanTranslucent, R_DrawSpanMaskedTranslucent,
	R_DrawSpanAddClamp, R_DrawSpanMaskedAddClamp;
VlineFunc dovline1 = vlinec1, doprevline1 = vlinec1, domvline1 = mvlinec1;
Vline4Func dovline4 = vlinec4, domvline4 = mvlinec4;

// colfunc is the drawer in use; basecolfunc and transcolfunc are the ones R_SetBlendFunc falls
// back on for opaque columns without and with a translation.
ColumnFunc colfunc, basecolfunc, fuzzcolfunc, transcolfunc;
SpanFunc spanfunc;

using namespace drawblend;
using columnloop::Plain;
using columnloop::Translated;

namespace
{

// The fixed pattern of the fuzz effect, one row up or down per step.
const signed char fuzzinit[50] =
{
	1, -1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1, 1, -1, 1, 1, 1, -1, -1, -1, -1, 1, -1, -1, 1,
	1, 1, 1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, -1, -1, -1, 1, 1, 1, 1, -1, 1, 1, -1, 1,
};

// Passes the registers as arguments, which lets the loop hold them in locals while it stores bytes
// that could otherwise alias the globals.
template<class Source>
void DrawColumn()
{
	columnloop::Opaque<Source>(dc_dest, dc_count, dc_source, dc_colormap, dc_translation, dc_texturefrac, dc_iscale, dc_pitch);
}

template<class Source, class Op>
void DrawBlendColumn()
{
	columnloop::Blend<Source, Op>(dc_dest, dc_count, dc_source, dc_colormap, dc_translation, dc_srcblend, dc_destblend,
		dc_texturefrac, dc_iscale, dc_pitch);
}

// The source colour is the same for the whole column and already weighted in dc_srccolor, so only
// the old pixel needs a table lookup.
template<class Op>
void FillBlendColumn()
{
	int count = dc_count;
	if (count <= 0) return;
	BYTE *dest = dc_dest;
	const DWORD fg = dc_srccolor;
	const DWORD *bg = dc_destblend;
	int pitch = dc_pitch;
	do
	{
		*dest = Op::Blend(fg, bg[*dest]);
		dest += pitch;
	} while (--count);
}

// The texel of a span position: the top bits of xfrac pick the column, of yfrac the row. A flat
// one texel wide or high has no bits for that direction; a shift by 32 would be undefined.
inline unsigned SpanTexel(DWORD xfrac, DWORD yfrac, int xbits, int ybits)
{
	// Texels are stored column after column, so the column number is left shifted up by ybits. For
	// 64 x 64 with xfrac 0x08000000 and yfrac 0x0C000000, the column part is 2 * 64 = 128 and the
	// row 3, giving texel 131.
	unsigned column = xbits == 0 ? 0 : (xfrac >> (32 - ybits - xbits)) & (((1u << xbits) - 1) << ybits);
	unsigned row = ybits == 0 ? 0 : yfrac >> (32 - ybits);
	return column + row;
}

// Writes one span; Pixel decides each pixel from the texel and the old pixel, returning false
// to leave it.
template<class Pixel>
void DrawSpanWith()
{
	// The positions are unsigned 32-bit fractions of the whole flat, so overflow is the tiling:
	// stepping past the last texel wraps to the first with no test.
	DWORD xfrac = ds_xfrac, yfrac = ds_yfrac;
	const DWORD xstep = ds_xstep, ystep = ds_ystep;
	const BYTE *source = ds_source;
	const BYTE *colormap = ds_colormap;
	BYTE *dest = dc_destorg + ylookup[ds_y] + ds_x1;
	int count = ds_x2 - ds_x1 + 1;
	if (count <= 0) return;
	if (ds_xbits == 6 && ds_ybits == 6)
	{
		// 64 x 64 flats, the common case, with constant shifts.
#if defined(__SSE2__)
		if (count >= 8)
		{
			// The texel spots of eight pixels at a time, each lane a pixel's own position: the
			// pixels' texels and results are those of the loop below.
			const __m128i xstep8 = _mm_set1_epi32(int(xstep * 8)), ystep8 = _mm_set1_epi32(int(ystep * 8));
			// The low lanes hold pixels 0 to 3 and the high ones 4 to 7, so each group moves all
			// lanes by eight steps.
			__m128i xlo = _mm_setr_epi32(int(xfrac), int(xfrac + xstep), int(xfrac + xstep * 2), int(xfrac + xstep * 3));
			__m128i ylo = _mm_setr_epi32(int(yfrac), int(yfrac + ystep), int(yfrac + ystep * 2), int(yfrac + ystep * 3));
			__m128i xhi = _mm_add_epi32(xlo, _mm_set1_epi32(int(xstep * 4)));
			__m128i yhi = _mm_add_epi32(ylo, _mm_set1_epi32(int(ystep * 4)));
			const __m128i columns = _mm_set1_epi32(63 * 64);
			const int groups = count >> 3;
			for (int g = 0; g < groups; ++g)
			{
				__m128i lo = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(xlo, 32 - 6 - 6), columns), _mm_srli_epi32(ylo, 32 - 6));
				__m128i hi = _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(xhi, 32 - 6 - 6), columns), _mm_srli_epi32(yhi, 32 - 6));
				// Spots are under 4096: eight fit as 16-bit words.
				alignas(16) uint16_t spots[8];
				// The pack saturates as signed 16-bit, which cannot alter a value that is at most
				// 63 * 64 + 63 = 4095.
				_mm_store_si128((__m128i *)spots, _mm_packs_epi32(lo, hi));
				Pixel::Put(dest + 0, source[spots[0]], colormap);
				Pixel::Put(dest + 1, source[spots[1]], colormap);
				Pixel::Put(dest + 2, source[spots[2]], colormap);
				Pixel::Put(dest + 3, source[spots[3]], colormap);
				Pixel::Put(dest + 4, source[spots[4]], colormap);
				Pixel::Put(dest + 5, source[spots[5]], colormap);
				Pixel::Put(dest + 6, source[spots[6]], colormap);
				Pixel::Put(dest + 7, source[spots[7]], colormap);
				dest += 8;
				xlo = _mm_add_epi32(xlo, xstep8);
				ylo = _mm_add_epi32(ylo, ystep8);
				xhi = _mm_add_epi32(xhi, xstep8);
				yhi = _mm_add_epi32(yhi, ystep8);
			}
			// Moves the scalar positions past the pixels already drawn, so the loop below finishes
			// the rest. A span of 21 draws two groups, 16 pixels, and leaves 5. When nothing is
			// left the return is needed, as that loop draws before it counts.
			xfrac += xstep * DWORD(groups * 8);
			yfrac += ystep * DWORD(groups * 8);
			count &= 7;
			if (count == 0) return;
		}
#endif
		do
		{
			unsigned spot = ((xfrac >> (32 - 6 - 6)) & (63 * 64)) + (yfrac >> (32 - 6));
			Pixel::Put(dest++, source[spot], colormap);
			xfrac += xstep;
			yfrac += ystep;
		} while (--count);
	}
	else
	{
		const int xbits = ds_xbits, ybits = ds_ybits;
		do
		{
			Pixel::Put(dest++, source[SpanTexel(xfrac, yfrac, xbits, ybits)], colormap);
			xfrac += xstep;
			yfrac += ystep;
		} while (--count);
	}
}

struct SpanOpaque
{
	static void Put(BYTE *dest, BYTE texel, const BYTE *cmap) { *dest = cmap[texel]; }
};
// Texel 0 is a hole. It is tested before the light map, because a lit colour may itself be index
// 0.
struct SpanMasked
{
	static void Put(BYTE *dest, BYTE texel, const BYTE *cmap) { if (texel != 0) *dest = cmap[texel]; }
};
// Uses the same blend tables as the columns, so R_SetBlendFunc has to have chosen them for the
// matching Op before a span is drawn.
template<class Op, bool masked>
struct SpanBlend
{
	static void Put(BYTE *dest, BYTE texel, const BYTE *cmap)
	{
		if (masked && texel == 0) return;
		*dest = Op::Blend(dc_srcblend[cmap[texel]], dc_destblend[*dest]);
	}
};

// One wall column: the texture row is the position's top bits, so rows wrap at the texture's
// power-of-two height.
template<bool masked, class Op>
DWORD WallLine1(int bits)
{
	// dc_count must be at least 1: unlike WallLine4, this loop draws a pixel before it looks at
	// the count.
	int count = dc_count;
	BYTE *dest = dc_dest;
	const BYTE *source = dc_source;
	const BYTE *colormap = dc_colormap;
	DWORD frac = DWORD(dc_texturefrac), step = DWORD(dc_iscale);
	int pitch = dc_pitch;
	const DWORD *const fg = dc_srcblend, *const bg = dc_destblend;
	do
	{
		// With bits at 25 the texture has 128 rows: position 0xFE000000 is row 127, and a further
		// step of 0x02000000 wraps to row 0.
		BYTE texel = source[frac >> bits];
		if (!masked)
		{
			*dest = colormap[texel];
		}
		else if (texel != 0)
		{
			// Decided at compile time, so an opaque masked column does no blend table lookups.
			if constexpr (Op::blends) *dest = Op::Blend(fg[colormap[texel]], bg[*dest]);
			else *dest = colormap[texel];
		}
		frac += step;
		dest += pitch;
	} while (--count);
	// The position after the last row, for a caller that goes on down the column; dc_texturefrac
	// itself is not changed.
	return frac;
}

// Four unsigned 32-bit lanes. Shifts and adds work lane by lane and wrap, just as DWORD does in
// the one-column drawer.
typedef uint32_t Lanes __attribute__((vector_size(16)));

// The registers of a four-column line, in locals so that the stores into the canvas cannot be
// taken to change them. The four positions step together in one vector register: as sixteen
// scalars with the sources and tables they spilled out of the registers.
struct FWallLanes
{
	Lanes place, step;
	unsigned shift;
	const BYTE *source[4];
	const BYTE *light[4];
	const DWORD *fg, *bg;

	// Copies the registers once, at the start of a run. Changes to the positions stay in this
	// object until the caller stores them back.
	explicit FWallLanes(int bits)
		: place{ vplce[0], vplce[1], vplce[2], vplce[3] }, step{ vince[0], vince[1], vince[2], vince[3] },
		shift(unsigned(bits)), source{ bufplce[0], bufplce[1], bufplce[2], bufplce[3] },
		light{ palookupoffse[0], palookupoffse[1], palookupoffse[2], palookupoffse[3] },
		fg(dc_srcblend), bg(dc_destblend)
	{
	}

	// One row of four pixels, from the canvas's old ones. The four pixels of a row are read and
	// written whole: textures and light tables never lie in the canvas.
	template<bool masked, class Op>
	__attribute__((always_inline)) inline uint32_t Pixels(uint32_t old)
	{
		// The rows are taken before the step, so the first row drawn uses the start positions. All
		// four lanes step even when a pixel is a hole or is masked out by PartRow.
		const Lanes row = place >> shift;
		place += step;
		BYTE out[4];
#pragma GCC unroll 4
		for (int i = 0; i < 4; i++)
		{
			BYTE texel = source[i][row[i]];
			if (!masked)
			{
				out[i] = light[i][texel];
			}
			else if (texel != 0)
			{
				if constexpr (Op::blends) out[i] = Op::Blend(fg[light[i][texel]], bg[RowByte(old, i)]);
				else out[i] = light[i][texel];
			}
			else
			{
				// A hole gives back the old pixel, since the row is stored as one 32-bit word.
				out[i] = RowByte(old, i);
			}
		}
		return PackRow(out[0], out[1], out[2], out[3]);
	}

	template<bool masked, class Op>
	__attribute__((always_inline)) inline void Row(BYTE *dest)
	{
		// An opaque row replaces all four pixels, so the canvas is read only for masked ones.
		StoreRow(dest, Pixels<masked, Op>(masked ? LoadRow(dest) : 0));
	}

	// A row in which only the columns whose bytes are set in drawn are drawn.
	template<bool masked, class Op>
	__attribute__((always_inline)) inline void PartRow(BYTE *dest, uint32_t drawn)
	{
		// Texels are fetched for the undrawn columns too. That stays in range because the shift
		// turns any position into a row of the texture; the mask then puts the old bytes back.
		const uint32_t old = LoadRow(dest);
		StoreRow(dest, (Pixels<masked, Op>(old) & drawn) | (old & ~drawn));
	}

	// Returns the row below the last one drawn. count must be at least 1.
	template<bool masked, class Op>
	inline BYTE *Rows(BYTE *dest, int count, int pitch)
	{
		do
		{
			Row<masked, Op>(dest);
			dest += pitch;
		} while (--count);
		return dest;
	}
};

template<bool masked, class Op>
void WallLine4(int bits)
{
	int count = dc_count;
	if (count <= 0) return;
	FWallLanes lanes(bits);
	lanes.Rows<masked, Op>(dc_dest, count, dc_pitch);
	// Leaves each position at the row after the run, as the next call expects if it continues the
	// same columns.
	for (int i = 0; i < 4; i++) vplce[i] = lanes.place[i];
}

// Four columns whose runs begin and end on rows of their own but share at least one row: the
// rows above and below the shared ones are drawn four at a time as well, each column only within
// its run. The positions are sums of steps, which wrap alike whichever row they start from.
template<bool masked, class Op>
void WallLine4Ragged(int bits, const int *top, const int *bottom)
{
	// Each run is [top, bottom). dc_dest must point at the first column on the topmost row of the
	// four, vplce[i] must hold the position at top[i], and sharedBottom must lie below sharedTop
	// because Rows draws at least one row. The positions are not stored back.
	const int first = MIN(MIN(top[0], top[1]), MIN(top[2], top[3]));
	const int sharedTop = MAX(MAX(top[0], top[1]), MAX(top[2], top[3]));
	const int sharedBottom = MIN(MIN(bottom[0], bottom[1]), MIN(bottom[2], bottom[3]));
	const int last = MAX(MAX(bottom[0], bottom[1]), MAX(bottom[2], bottom[3]));
	FWallLanes lanes(bits);
	// Winds each lane back to the common first row. With tops 10, 12, 11 and 10, the second lane
	// goes back two steps; drawing rows 10 and 11 steps it forward again, so at row 12 it is
	// exactly at its start.
	for (int i = 0; i < 4; i++) lanes.place[i] -= DWORD(top[i] - first) * lanes.step[i];
	const int pitch = dc_pitch;
	BYTE *dest = dc_dest;
	for (int y = first; y < sharedTop; ++y)
	{
		// A byte of 0xFF lets its column through. In the same example row 10 draws the first and
		// last columns, and row 11 all but the second.
		lanes.PartRow<masked, Op>(dest, PackRow(y >= top[0] ? 0xFF : 0, y >= top[1] ? 0xFF : 0,
			y >= top[2] ? 0xFF : 0, y >= top[3] ? 0xFF : 0));
		dest += pitch;
	}
	dest = lanes.Rows<masked, Op>(dest, sharedBottom - sharedTop, pitch);
	// Columns whose run has ended keep their old pixels while the longer ones finish.
	for (int y = sharedBottom; y < last; ++y)
	{
		lanes.PartRow<masked, Op>(dest, PackRow(y < bottom[0] ? 0xFF : 0, y < bottom[1] ? 0xFF : 0,
			y < bottom[2] ? 0xFF : 0, y < bottom[3] ? 0xFF : 0));
		dest += pitch;
	}
}


}

// Has to run before a style is set: R_SetPatchStyle copies R_DrawColumnHoriz and
// R_DrawShadedColumn from these pointers. It does not set colfunc, basecolfunc, fuzzcolfunc or
// transcolfunc.
void R_InitColumnDrawers()
{
	R_DrawColumn = R_DrawColumnP_C;
	R_DrawFuzzColumn = R_DrawFuzzColumnP_C;
	R_DrawTranslatedColumn = R_DrawTranslatedColumnP_C;
	R_DrawShadedColumn = R_DrawShadedColumnP_C;
	R_DrawColumnHoriz = R_DrawColumnHorizP_C;
	rt_map4cols = rt_map4cols_c;
	R_DrawSpan = R_DrawSpanP_C;
	R_DrawSpanMasked = R_DrawSpanMaskedP_C;
	R_DrawSpanTranslucent = R_DrawSpanTranslucentP_C;
	R_DrawSpanMaskedTranslucent = R_DrawSpanMaskedTranslucentP_C;
	R_DrawSpanAddClamp = R_DrawSpanAddClampP_C;
	R_DrawSpanMaskedAddClamp = R_DrawSpanMaskedAddClampP_C;
}

// Turns the steps of one row into byte offsets, so fuzzoff has to be the distance between two
// canvas rows, and the table must be rebuilt when that distance changes.
void R_InitFuzzTable(int fuzzoff)
{
	for (int i = 0; i < 50; i++)
	{
		fuzzoffset[i] = fuzzinit[i] * fuzzoff;
	}
}

void R_SetSpanSource(const BYTE *pixels) { ds_source = pixels; }
void R_SetSpanColormap(BYTE *colormap) { ds_colormap = colormap; }
void setupvline(int fracbits) { vlinebits = fracbits; }
void setupmvline(int fracbits) { mvlinebits = fracbits; }
void setuptmvline(int fracbits) { tmvlinebits = fracbits; }
void R_SetupDrawSlabC(BYTE *colormap) { slabcolormap = colormap; }

void R_DrawColumnP_C() { DrawColumn<Plain>(); }
void R_DrawTranslatedColumnP_C() { DrawColumn<Translated>(); }

// Stores the palette index as it is, with no light map.
void R_FillColumnP()
{
	int count = dc_count;
	if (count <= 0) return;
	BYTE *dest = dc_dest;
	BYTE color = BYTE(dc_color);
	int pitch = dc_pitch;
	do
	{
		*dest = color;
		dest += pitch;
	} while (--count);
}

void R_DrawAddColumnP_C() { DrawBlendColumn<Plain, Add>(); }
void R_DrawTlatedAddColumnP_C() { DrawBlendColumn<Translated, Add>(); }
void R_FillAddColumn() { FillBlendColumn<Add>(); }
void R_DrawAddClampColumnP_C() { DrawBlendColumn<Plain, AddClamp>(); }
void R_DrawAddClampTranslatedColumnP_C() { DrawBlendColumn<Translated, AddClamp>(); }
void R_FillAddClampColumn() { FillBlendColumn<AddClamp>(); }
void R_DrawSubClampColumnP_C() { DrawBlendColumn<Plain, SubClamp>(); }
void R_DrawSubClampTranslatedColumnP_C() { DrawBlendColumn<Translated, SubClamp>(); }
void R_FillSubClampColumn() { FillBlendColumn<SubClamp>(); }
void R_DrawRevSubClampColumnP_C() { DrawBlendColumn<Plain, RevSubClamp>(); }
void R_DrawRevSubClampTranslatedColumnP_C() { DrawBlendColumn<Translated, RevSubClamp>(); }
void R_FillRevSubClampColumn() { FillBlendColumn<RevSubClamp>(); }

void R_DrawShadedColumnP_C()
{
	int count = dc_count;
	if (count <= 0) return;
	BYTE *dest = dc_dest;
	const BYTE *source = dc_source;
	const BYTE *colormap = dc_colormap;
	fixed_t frac = dc_texturefrac, step = dc_iscale;
	int pitch = dc_pitch;
	// A palette index, which R_SetPatchStyle has already put through the light map. dc_colormap
	// must be one of the shade tables here.
	const DWORD fg = DWORD(dc_color);
	do
	{
		// The colormap is a shade table: each texel gives an opacity from 0 to 64.
		*dest = PackShaded(colormap[source[frac >> FRACBITS]], fg, *dest);
		dest += pitch;
		frac += step;
	} while (--count);
}

void R_DrawFuzzColumnP_C()
{
	// The drawer reads the rows above and below each pixel; these bounds keep those reads in the
	// view.
	if (dc_yl == 0) dc_yl = 1;
	// The clipped bounds are written back to the globals, and the count comes from them, so a
	// dc_count or dc_dest set earlier has no part in this drawer.
	if (dc_yh > fuzzviewheight) dc_yh = fuzzviewheight;
	int count = dc_yh - dc_yl + 1;
	if (count <= 0) return;

	BYTE *dest = dc_destorg + ylookup[dc_yl] + dc_x;
	// Row 6 of the normal light map darkens the copied pixel a little. A pixel copied from the row
	// above has already been through it, so the effect builds up down the column.
	const BYTE *map = NormalLight.Maps + 6 * 256;
	int pitch = dc_pitch;
	int fuzz = fuzzpos;
	while (count > 0)
	{
		// Splits the column where the pattern ends, so the inner loop needs no wrap test. From
		// position 45, a column of 20 draws 5 rows, starts the pattern again, draws 15 and leaves
		// fuzzpos at 15.
		int run = 50 - fuzz < count ? 50 - fuzz : count;
		count -= run;
		do
		{
			*dest = map[dest[fuzzoffset[fuzz++]]];
			dest += pitch;
		} while (--run);
		if (fuzz == 50) fuzz = 0;
	}
	fuzzpos = fuzz;
}

void R_DrawSpanP_C() { DrawSpanWith<SpanOpaque>(); }
void R_DrawSpanMaskedP_C() { DrawSpanWith<SpanMasked>(); }
void R_DrawSpanTranslucentP_C() { DrawSpanWith<SpanBlend<Add, false>>(); }
void R_DrawSpanMaskedTranslucentP_C() { DrawSpanWith<SpanBlend<Add, true>>(); }
void R_DrawSpanAddClampP_C() { DrawSpanWith<SpanBlend<AddClamp, false>>(); }
void R_DrawSpanMaskedAddClampP_C() { DrawSpanWith<SpanBlend<AddClamp, true>>(); }

void R_FillSpan()
{
	int count = ds_x2 - ds_x1 + 1;
	if (count > 0)
	{
		memset(dc_destorg + ylookup[ds_y] + ds_x1, ds_color, count);
	}
}

DWORD vlinec1() { return WallLine1<false, NoBlend>(vlinebits); }
void vlinec4() { WallLine4<false, NoBlend>(vlinebits); }
DWORD mvlinec1() { return WallLine1<true, NoBlend>(mvlinebits); }
void mvlinec4() { WallLine4<true, NoBlend>(mvlinebits); }
DWORD tmvline1_add() { return WallLine1<true, Add>(tmvlinebits); }
void tmvline4_add() { WallLine4<true, Add>(tmvlinebits); }
DWORD tmvline1_addclamp() { return WallLine1<true, AddClamp>(tmvlinebits); }
void tmvline4_addclamp() { WallLine4<true, AddClamp>(tmvlinebits); }
DWORD tmvline1_subclamp() { return WallLine1<true, SubClamp>(tmvlinebits); }
void tmvline4_subclamp() { WallLine4<true, SubClamp>(tmvlinebits); }
DWORD tmvline1_revsubclamp() { return WallLine1<true, RevSubClamp>(tmvlinebits); }
void tmvline4_revsubclamp() { WallLine4<true, RevSubClamp>(tmvlinebits); }

// Finds the ragged counterpart of a four-column drawer, or null when there is none and the caller
// has to draw such columns another way. The entries read their shift when they run, so the
// matching setup call must come before the drawing, not before this lookup.
Vline4RaggedFunc R_RaggedWallDrawer(Vline4Func line4)
{
	struct Pair { Vline4Func line4; Vline4RaggedFunc ragged; };
	static const Pair pairs[] = {
		{ vlinec4, [](const int *t, const int *b) { WallLine4Ragged<false, NoBlend>(vlinebits, t, b); } },
		{ mvlinec4, [](const int *t, const int *b) { WallLine4Ragged<true, NoBlend>(mvlinebits, t, b); } },
		{ tmvline4_add, [](const int *t, const int *b) { WallLine4Ragged<true, Add>(tmvlinebits, t, b); } },
		{ tmvline4_addclamp, [](const int *t, const int *b) { WallLine4Ragged<true, AddClamp>(tmvlinebits, t, b); } },
		{ tmvline4_subclamp, [](const int *t, const int *b) { WallLine4Ragged<true, SubClamp>(tmvlinebits, t, b); } },
		{ tmvline4_revsubclamp, [](const int *t, const int *b) { WallLine4Ragged<true, RevSubClamp>(tmvlinebits, t, b); } },
	};
	for (const Pair &p : pairs)
	{
		if (p.line4 == line4) return p.ragged;
	}
	return nullptr;
}

// Draws a block dx pixels wide and dy rows high at p, one texel to a row, starting at v and
// stepping by vi. The light map comes from R_SetupDrawSlabC, which must be called first. A dy of 0
// draws nothing.
void R_DrawSlabC(int dx, fixed_t v, int dy, fixed_t vi, const BYTE *vptr, BYTE *p)
{
	if (dx <= 0)
	{
		I_FatalError("dx > 0");
	}
	const BYTE *colormap = slabcolormap;
	int pitch = dc_pitch;
	for (; dy > 0; dy--, p += pitch, v += vi)
	{
		BYTE c = colormap[vptr[v >> FRACBITS]];
		// Very narrow slabs are written byte by byte, which spares a call for each row.
		if (dx <= 4)
		{
			for (int i = 0; i < dx; i++) p[i] = c;
		}
		else
		{
			memset(p, c, dx);
		}
	}
}

// ---------------------------------------------------------------------------------------------
// Drawer selection for render styles

// The translucency of soul-translucent actors, between a quarter and fully opaque.
CUSTOM_CVAR(Float, transsouls, 1.f, CVF_ARCHIVE)
{
	if (self < 0.25f) self = 0.25f;
	else if (self > 1.f) self = 1.f;
}
EXTERN_CVAR(Bool, r_drawtrans);
EXTERN_CVAR(Int, r_columnmethod);

// Sixteen tables, one for each alpha step, of 32 light rows with 256 opacities each.
BYTE shadetables[32 * 16 * 256];
FDynamicColormap ShadeFakeColormap[16];
BYTE identitymap[256];
// A single slot, so styles cannot be nested: each R_SetPatchStyle needs its R_FinishSetPatchStyle
// before the next one.
static FDynamicColormap *basecolormapsave;

void R_InitShadeMaps()
{
	for (int i = 0; i < 16; ++i)
	{
		for (int j = 0; j < NUMCOLORMAPS; ++j)
		{
			// The weight falls with the light row j and with the table number i. At row 0 of table
			// 0 it is 256 * 16 = 4096, which takes texel 255 to 64 and texel 128 to 32; in table 8
			// texel 255 gives 32.
			int a = ((NUMCOLORMAPS - j) * 256 / NUMCOLORMAPS) * (16 - i);
			for (int k = 0; k < 256; ++k)
			{
				BYTE v = BYTE(MIN(64, ((k + 2) * a + 256) >> 14));
				assert(v <= 64 && "shadetables[i] <= 64");
				shadetables[(i * NUMCOLORMAPS + j) * 256 + k] = v;
			}
		}
		ShadeFakeColormap[i].Color = 0xFFFFFFFF;
		ShadeFakeColormap[i].Desaturate = -1;
		ShadeFakeColormap[i].Next = nullptr;
		// Wrapped as colormaps so that R_SetPatchStyle can put one in place of basecolormap for a
		// shaded object.
		ShadeFakeColormap[i].Maps = &shadetables[i * NUMCOLORMAPS * 256];
	}
	for (int i = 0; i < 256; ++i)
	{
		identitymap[i] = BYTE(i);
	}
}

namespace
{

// One blend kind's drawers: the one-column drawer and the two post stages of the four-column
// path, for a fixed colour, a translated texture and a plain one.
struct FDrawerTriple
{
	ColumnFunc col;
	HColumnPost1 post1;
	HColumnPost4 post4;
	// For an object lit by one map: the pre stage that lights, and the post stages after it.
	ColumnFunc litpre;
	HColumnPost1 litpost1;
	HColumnPost4 litpost4;
};

// The lit post stages are the same for translated and plain textures, since the lit pre stage has
// already applied the translation. The fixed entries have no lit stages because a fixed colour
// takes no light.
struct FBlendSet
{
	FDrawerTriple fixed, translated, plain;
};

const FBlendSet AddSet = {
	{ R_FillAddColumn, rt_filladd1col, rt_filladd4cols, nullptr, nullptr, nullptr },
	{ R_DrawTlatedAddColumnP_C, rt_tlateadd1col, rt_tlateadd4cols, R_DrawTlatedColumnHorizLitP_C, rt_litadd1col, rt_litadd4cols },
	{ R_DrawAddColumnP_C, rt_add1col, rt_add4cols_c, R_DrawColumnHorizLitP_C, rt_litadd1col, rt_litadd4cols } };
const FBlendSet AddClampSet = {
	{ R_FillAddClampColumn, rt_filladdclamp1col, rt_filladdclamp4cols, nullptr, nullptr, nullptr },
	{ R_DrawAddClampTranslatedColumnP_C, rt_tlateaddclamp1col, rt_tlateaddclamp4cols, R_DrawTlatedColumnHorizLitP_C, rt_litaddclamp1col, rt_litaddclamp4cols },
	{ R_DrawAddClampColumnP_C, rt_addclamp1col, rt_addclamp4cols_c, R_DrawColumnHorizLitP_C, rt_litaddclamp1col, rt_litaddclamp4cols } };
const FBlendSet SubClampSet = {
	{ R_FillSubClampColumn, rt_fillsubclamp1col, rt_fillsubclamp4cols, nullptr, nullptr, nullptr },
	{ R_DrawSubClampTranslatedColumnP_C, rt_tlatesubclamp1col, rt_tlatesubclamp4cols, R_DrawTlatedColumnHorizLitP_C, rt_litsubclamp1col, rt_litsubclamp4cols },
	{ R_DrawSubClampColumnP_C, rt_subclamp1col, rt_subclamp4cols, R_DrawColumnHorizLitP_C, rt_litsubclamp1col, rt_litsubclamp4cols } };
const FBlendSet RevSubClampSet = {
	{ R_FillRevSubClampColumn, rt_fillrevsubclamp1col, rt_fillrevsubclamp4cols, nullptr, nullptr, nullptr },
	{ R_DrawRevSubClampTranslatedColumnP_C, rt_tlaterevsubclamp1col, rt_tlaterevsubclamp4cols, R_DrawTlatedColumnHorizLitP_C, rt_litrevsubclamp1col, rt_litrevsubclamp4cols },
	{ R_DrawRevSubClampColumnP_C, rt_revsubclamp1col, rt_revsubclamp4cols, R_DrawColumnHorizLitP_C, rt_litrevsubclamp1col, rt_litrevsubclamp4cols } };

// Leaves hcolfunc_pre alone; R_SetPatchStyle chooses that, and R_LightInBuffer may change it
// later.
void UseDrawers(const FDrawerTriple &t)
{
	colfunc = t.col;
	hcolfunc_post1 = t.post1;
	hcolfunc_post4 = t.post4;
	hcolfunc_litpre = t.litpre;
	hcolfunc_litpost1 = t.litpost1;
	hcolfunc_litpost4 = t.litpost4;
}

// A fixed colour goes before a translation, as the texels do not decide its colour.
void UseSet(const FBlendSet &set, int flags)
{
	if (flags & STYLEF_ColorIsFixed) UseDrawers(set.fixed);
	else if (dc_translation != nullptr) UseDrawers(set.translated);
	else UseDrawers(set.plain);
}

}

// Chooses the blend tables and drawers for the two weights, 16.16. Returns false when nothing
// should be drawn. dc_translation has to be set beforehand, because it decides between the
// translated and plain drawers.
bool R_SetBlendFunc(int op, fixed_t fglevel, fixed_t bglevel, int flags)
{
	bool fixed = (flags & STYLEF_ColorIsFixed) != 0;
	// With r_drawtrans off, every blend is drawn opaque. The blend tables keep their old values on
	// this path, as its drawers do not read them.
	if (!r_drawtrans || (op == STYLEOP_Add && fglevel == FRACUNIT && bglevel == 0 && !(flags & STYLEF_InvertSource)))
	{
		// Opaque.
		if (fixed) UseDrawers({ R_FillColumnP, rt_copy1col_c, rt_copy4cols_c, nullptr, nullptr, nullptr });
		else if (dc_translation != nullptr) UseDrawers({ transcolfunc, rt_tlate1col, rt_tlate4cols, R_DrawTlatedColumnHorizLitP_C, rt_copy1col_c, rt_copy4cols_c });
		else UseDrawers({ basecolfunc, rt_map1col_c, rt_map4cols, R_DrawColumnHorizLitP_C, rt_copy1col_c, rt_copy4cols_c });
		return true;
	}

	// The tables come in 65 weights: 49152, three quarters, becomes 48 and FRACUNIT becomes 64.
	int fg = fglevel >> 10, bg = bglevel >> 10;
	fg = clamp(fg, 0, 64);
	bg = clamp(bg, 0, 64);
	if (flags & STYLEF_InvertSource)
	{
		dc_srcblend = Col2RGB8_Inverse[fg];
		dc_destblend = Col2RGB8_LessPrecision[bg];
	}
	else if (op != STYLEOP_Add || fglevel + bglevel > FRACUNIT)
	{
		dc_srcblend = Col2RGB8_LessPrecision[fg];
		dc_destblend = Col2RGB8_LessPrecision[bg];
	}
	else
	{
		dc_srcblend = Col2RGB8[fg];
		dc_destblend = Col2RGB8[bg];
	}

	switch (op)
	{
	case STYLEOP_Add:
		// No source and the whole background would leave the canvas as it was.
		if (fglevel == 0 && bglevel == FRACUNIT) return false;
		UseSet(fglevel + bglevel > FRACUNIT ? AddClampSet : AddSet, flags);
		return true;
	case STYLEOP_Sub:
		UseSet(SubClampSet, flags);
		return true;
	case STYLEOP_RevSub:
		if (fglevel == 0 && bglevel == FRACUNIT) return false;
		UseSet(RevSubClampSet, flags);
		return true;
	default:
		return false;
	}
}

// Prepares the registers and drawers for one object. On DontDraw nothing may be drawn; DoDraw1
// allows the four-column path and DoDraw0 asks for single columns. basecolormap may stay replaced
// until R_FinishSetPatchStyle, so that call must follow.
ESPSResult R_SetPatchStyle(FRenderStyle style, fixed_t alpha, int translation, DWORD color)
{
	style.CheckFuzz();
	if (style.BlendOp == STYLEOP_Shadow)
	{
		// A shadow is drawn as a black stencil at three tenths alpha, whatever alpha and colour
		// were passed in.
		style = LegacyRenderStyles[STYLE_TranslucentStencil];
		alpha = FRACUNIT * 3 / 10;
		color = 0;
	}

	if (style.Flags & STYLEF_TransSoulsAlpha) alpha = fixed_t(transsouls * FRACUNIT);
	else if (style.Flags & STYLEF_Alpha1) alpha = FRACUNIT;
	else alpha = clamp<fixed_t>(alpha, 0, FRACUNIT);

	dc_translation = nullptr;
	if (translation != 0)
	{
		// An inert table counts as no translation, which keeps the cheaper plain drawers in use.
		FRemapTable *table = TranslationToTable(translation);
		if (table != nullptr && !table->Inert) dc_translation = table->Remap;
	}
	// Saved before the first return, so R_FinishSetPatchStyle is right after DontDraw as well.
	basecolormapsave = basecolormap;
	hcolfunc_pre = R_DrawColumnHoriz;
	// Cleared so that R_LightInBuffer cannot pick up the lit stages of the object before, for
	// instance when this one is fuzzy.
	hcolfunc_litpre = nullptr;

	if (style.BlendOp == STYLEOP_Fuzz)
	{
		colfunc = fuzzcolfunc;
		return DoDraw0;
	}
	if (style == LegacyRenderStyles[STYLE_Shaded])
	{
		// Brings alpha down to 0 to 16. Full alpha picks table 0, the strongest, and 4096 gives 1
		// and table 15; anything below 4096 is not drawn.
		alpha >>= 12;
		if (alpha == 0) return DontDraw;
		colfunc = R_DrawShadedColumn;
		hcolfunc_post1 = rt_shaded1col;
		hcolfunc_post4 = rt_shaded4cols_c;
		// The shaded posts take no translation.
		hcolfunc_litpre = R_DrawColumnHorizLitP_C;
		hcolfunc_litpost1 = rt_litshaded1col;
		hcolfunc_litpost4 = rt_litshaded4cols;
		// The top byte of the colour is its palette index. It has to go through the light map
		// here, before basecolormap is replaced by a shade table.
		BYTE index = BYTE(DWORD(color) >> 24);
		if (fixedcolormap != nullptr) dc_color = fixedcolormap[index];
		else dc_color = basecolormap != nullptr && basecolormap->Maps != nullptr ? basecolormap->Maps[index] : index;
		basecolormap = &ShadeFakeColormap[16 - alpha];
		dc_colormap = basecolormap->Maps;
		// The shade tables have the same rows as a light map, so the fixed light level works as an
		// offset into them too and weakens the opacity.
		if (fixedlightlev >= 0 && fixedcolormap == nullptr) dc_colormap += fixedlightlev;
		return r_columnmethod ? DoDraw1 : DoDraw0;
	}

	fixed_t fglevel = GetAlpha(style.SrcAlpha, alpha);
	fixed_t bglevel = GetAlpha(style.DestAlpha, alpha);
	if (style.Flags & STYLEF_ColorIsFixed)
	{
		int x = fglevel >> 10;
		int r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
		// The palette entry serves the opaque fill and the four-column buffer. It is looked up
		// before the inversion below, which affects only dc_srccolor; the buffered path gets its
		// inversion from the table chosen in R_SetBlendFunc.
		dc_color = RGB32k.RGB[r >> 3][g >> 3][b >> 3];
		if (style.Flags & STYLEF_InvertSource)
		{
			r = 255 - r;
			g = 255 - g;
			b = 255 - b;
		}
		// Packs the weighted colour as ten-bit fields: red from bit 20, blue from bit 10, green
		// from bit 0. Full red at weight 64 is 255 * 64 >> 4 = 1020, which just fits. The mask
		// clears the lowest bit of red and of blue, where a carry from the field below would land.
		dc_srccolor = ((((r * x) >> 4) << 20) | ((g * x) >> 4) | ((((b * x) >> 4)) << 10)) & 0x3FEFFBFF;
		hcolfunc_pre = R_FillColumnHorizP;
		// Leaves the colour as it is if a drawer applies the light map to it.
		dc_colormap = identitymap;
	}
	if (!R_SetBlendFunc(style.BlendOp, fglevel, bglevel, style.Flags)) return DontDraw;
	return r_columnmethod ? DoDraw1 : DoDraw0;
}

// Moves the lighting from the post stages into the pre stage. Call it after R_SetPatchStyle, and
// only for an object whose columns all share one dc_colormap, since the buffered texels are then
// already lit.
void R_LightInBuffer()
{
	// A fixed colour fills the buffer without the light map: its stages stay.
	if (hcolfunc_litpre != nullptr && hcolfunc_pre == R_DrawColumnHoriz)
	{
		hcolfunc_pre = hcolfunc_litpre;
		hcolfunc_post1 = hcolfunc_litpost1;
		hcolfunc_post4 = hcolfunc_litpost4;
	}
}

// Tells whether the four-column buffer is worth using. When the post stages merely copy and
// colfunc would produce the same pixels directly, the buffer only adds a second copy. Ask after
// R_LightInBuffer, because the lit pre stages tested here are installed there.
bool R_ColumnGroupsPayOff()
{
	if (hcolfunc_post1 != rt_copy1col_c || hcolfunc_post4 != rt_copy4cols_c) return true;
	return !((hcolfunc_pre == R_DrawColumnHorizLitP_C && colfunc == R_DrawColumnP_C)
		|| (hcolfunc_pre == R_DrawTlatedColumnHorizLitP_C && colfunc == R_DrawTranslatedColumnP_C)
		|| (hcolfunc_pre == R_FillColumnHorizP && colfunc == R_FillColumnP));
}

// Puts back only basecolormap. The drawers, dc_colormap and dc_translation keep the values of the
// style, so a caller that needs the defaults has to reset them itself.
void R_FinishSetPatchStyle()
{
	basecolormap = basecolormapsave;
}

// Translates the colfunc left by R_SetPatchStyle into the matching wall drawers. Only untranslated
// texture blends have a match; opaque, translated and fixed-colour styles return false and leave
// both outputs unset.
bool R_GetTransMaskDrawers(VlineFunc *drawCol1, Vline4Func *drawCol4)
{
	if (colfunc == R_DrawAddColumnP_C)
	{
		*drawCol1 = tmvline1_add;
		*drawCol4 = tmvline4_add;
	}
	else if (colfunc == R_DrawAddClampColumnP_C)
	{
		*drawCol1 = tmvline1_addclamp;
		*drawCol4 = tmvline4_addclamp;
	}
	else if (colfunc == R_DrawSubClampColumnP_C)
	{
		*drawCol1 = tmvline1_subclamp;
		*drawCol4 = tmvline4_subclamp;
	}
	else if (colfunc == R_DrawRevSubClampColumnP_C)
	{
		*drawCol1 = tmvline1_revsubclamp;
		*drawCol4 = tmvline4_revsubclamp;
	}
	else
	{
		return false;
	}
	return true;
}
