// Drawing voxel models.
#include "r_voxel.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "d_net.h"
#include "m_fixed.h"
#include "voxels.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_things.h"
#include "tables.h"
#include "templates.h"
#include "v_video.h"

// Turns a projected voxel record into screen columns. R_DrawVisVoxel sets up the render style and
// picks one of two paths. The plain opaque style lets R_DrawVoxel write slabs straight to the
// view. Other styles go through the shared buffers declared here, which R_CheckOffscreenBuffer
// must size and empty before R_DrawVoxel fills them. R_DrawVisVoxel then replays the merged spans,
// so a pixel covered by several slabs is blended once.
FCoverageBuffer *OffscreenCoverageBuffer;
BYTE *OffscreenColorBuffer;
int OffscreenBufferWidth, OffscreenBufferHeight;

FCoverageBuffer::FCoverageBuffer(int columns)
	: Spans(new Span *[size_t(MAX(columns, 0))]), FreeSpans(nullptr), NumLists(unsigned(MAX(columns, 0)))
{
	for (unsigned i = 0; i < NumLists; ++i) Spans[i] = nullptr;
}

FCoverageBuffer::~FCoverageBuffer()
{
	// Only the array of list heads is deleted here; the spans themselves live in SpanArena.
	delete[] Spans;
}

// Empties every column at once. FreeSpans must be reset too, since its entries came from the arena
// that has just been freed.
void FCoverageBuffer::Clear()
{
	SpanArena.FreeAll();
	for (unsigned i = 0; i < NumLists; ++i) Spans[i] = nullptr;
	FreeSpans = nullptr;
}

// Reuses a span that InsertSpan merged away before taking new memory from the arena. The caller
// must fill in all the fields, as a reused span still holds its old link and rows.
FCoverageBuffer::Span *FCoverageBuffer::AllocSpan()
{
	if (FreeSpans != nullptr)
	{
		Span *span = FreeSpans;
		FreeSpans = span->NextSpan;
		return span;
	}
	return (Span *)SpanArena.Alloc(sizeof(Span));
}

void FCoverageBuffer::InsertSpan(int column, int start, int stop)
{
	if (column < 0 || unsigned(column) >= NumLists || start >= stop) return;

	// span_p points at the link that leads to the current span, so a new span can go in at the
	// head, middle or end without a special case. With [2,5) and [8,10) in the list, adding [5,8)
	// grows the first to [2,8), then swallows the second to leave [2,10).
	Span **span_p = &Spans[column];
	Span *span;
	for (; (span = *span_p) != nullptr; span_p = &span->NextSpan)
	{
		if (span->Stop < start) continue;	// ends before the new one, with a gap
		if (span->Start > stop) break;		// begins after it, with a gap: insert before
		// The two touch or overlap: grow this span.
		if (start < span->Start)
		{
			// Moving the start up cannot reach the previous span, because the loop only passed
			// that one for ending before start with a gap.
			span->Start = short(start);
			if (span->Stop >= stop) return;
		}
		if (span->Stop >= stop) return;		// already covered
		span->Stop = short(stop);
		// Swallow the following spans that the new stop reaches.
		Span *next;
		// Testing against stop is enough even when a swallowed span ends lower: the span after
		// that one begins beyond its end, so it is out of reach as well.
		while ((next = span->NextSpan) != nullptr && next->Start <= stop)
		{
			if (next->Stop > span->Stop) span->Stop = next->Stop;
			span->NextSpan = next->NextSpan;
			next->NextSpan = FreeSpans;
			FreeSpans = next;
		}
		return;
	}
	Span *fresh = AllocSpan();
	fresh->NextSpan = span;
	fresh->Start = short(start);
	fresh->Stop = short(stop);
	*span_p = fresh;
}

// Leaves the coverage lists empty on every path, whether they are new or cleared. A change of
// width also drops the colour buffer, because both are laid out by column.
void R_CheckOffscreenBuffer(int width, int height, bool spansonly)
{
	if (OffscreenCoverageBuffer == nullptr)
	{
		OffscreenCoverageBuffer = new FCoverageBuffer(width);
	}
	else if (OffscreenCoverageBuffer->NumLists != unsigned(width))
	{
		delete OffscreenCoverageBuffer;
		OffscreenCoverageBuffer = new FCoverageBuffer(width);
		delete[] OffscreenColorBuffer;
		OffscreenColorBuffer = nullptr;
	}
	else
	{
		OffscreenCoverageBuffer->Clear();
	}

	if (!spansonly)
	{
		if (OffscreenColorBuffer == nullptr || OffscreenBufferWidth != width || OffscreenBufferHeight != height)
		{
			delete[] OffscreenColorBuffer;
			// Whole groups of four columns: the last group of a width that is no multiple of
			// four is drawn through the buffer too.
			OffscreenColorBuffer = new BYTE[size_t((width + 3) & ~3) * size_t(height)];
		}
	}
	OffscreenBufferWidth = width;
	OffscreenBufferHeight = height;
}

// Clearing the pointers lets a later R_CheckOffscreenBuffer start from nothing, and makes a second
// call harmless.
void R_FreeOffscreenBuffers()
{
	delete[] OffscreenColorBuffer;
	OffscreenColorBuffer = nullptr;
	delete OffscreenCoverageBuffer;
	OffscreenCoverageBuffer = nullptr;
	OffscreenBufferWidth = OffscreenBufferHeight = 0;
}

void R_DrawVisVoxel(vissprite_t *spr, int minslabz, int maxslabz, short *cliptop, short *clipbot)
{
	dc_colormap = spr->Style.colormap;
	ESPSResult colormode = R_SetPatchStyle(spr->Style.RenderStyle, spr->Style.alpha, int(spr->Translation), spr->fillcolor);
	if (colormode == DontDraw || dc_colormap == nullptr || spr->voxel == nullptr)
	{
		// The style was already set up, so it has to be finished on this early exit as well.
		R_FinishSetPatchStyle();
		return;
	}

	int flags = 0;
	// These two drawers are run from the covered rows alone, so no model colours need to be kept.
	// DVF_OFFSCREEN is still set because R_DrawVoxel tests it to record spans instead of drawing.
	if (colfunc == fuzzcolfunc || colfunc == R_FillColumnP)
	{
		flags = DVF_OFFSCREEN | DVF_SPANSONLY;
	}
	else if (colfunc != basecolfunc)
	{
		flags = DVF_OFFSCREEN;
	}
	if (flags != 0)
	{
		R_CheckOffscreenBuffer(RenderTarget->GetWidth(), RenderTarget->GetHeight(), !!(flags & DVF_SPANSONLY));
	}
	if (spr->bInMirror) flags |= DVF_MIRRORED;

	R_DrawVoxel(spr->viewpointx, spr->viewpointy, spr->viewpointz, spr->viewpointangle,
		spr->worldx, spr->worldy, spr->worldz, spr->angle, spr->xscale, spr->yscale, spr->voxel,
		spr->Style.colormap, cliptop, clipbot, minslabz, maxslabz, flags);

	if (flags & (DVF_OFFSCREEN | DVF_SPANSONLY))
	{
		// The lists are as wide as the render target, while the view may be narrower.
		const int width = MIN<int>(viewwidth, int(OffscreenCoverageBuffer->NumLists));
		bool pending = false;
		for (int x = 0; x < width; ++x)
		{
			if (!(flags & DVF_SPANSONLY) && (x & 3) == 0)
			{
				// Four neighbouring columns share one block of 4 * OffscreenBufferHeight bytes, so
				// the block for a group starts at its first column times the height.
				rt_initcols(OffscreenColorBuffer + x * OffscreenBufferHeight);
				pending = true;
			}
			for (FCoverageBuffer::Span *span = OffscreenCoverageBuffer->Spans[x]; span != nullptr; span = span->NextSpan)
			{
				if (flags & DVF_SPANSONLY)
				{
					dc_x = x;
					dc_yl = span->Start;
					// Stop is the row after the last, while dc_yh is the last row itself: a span
					// [10,14) gives 10, 13 and a count of 4.
					dc_yh = span->Stop - 1;
					dc_count = span->Stop - span->Start;
					dc_dest = dc_destorg + ylookup[span->Start] + x;
					colfunc();
				}
				else
				{
					unsigned int *run = dc_ctspan[x & 3];
					// A run takes two entries, its first and last row. Once the column's list is
					// full, its remaining spans are left out.
					if (run - dc_tspans[x & 3] >= MAXHORIZRUNS * 2) break;
					run[0] = unsigned(span->Start);
					run[1] = unsigned(span->Stop - 1);
					dc_ctspan[x & 3] = run + 2;
				}
			}
			if (!(flags & DVF_SPANSONLY) && (x & 3) == 3)
			{
				rt_draw4cols(x - 3);
				pending = false;
			}
		}
		// A view whose width is no multiple of four still draws its last columns.
		if (pending) rt_draw4cols(width & ~3);
	}

	R_FinishSetPatchStyle();
	NetUpdate();
}

namespace
{

// The nearest integer, kept inside the range the screen arithmetic can hold.
inline int RoundClamped(double v)
{
	// Written as a negated test so that a NaN takes this exit too; converting it, or a value out
	// of range, to int would be undefined.
	if (!(v > -1e9)) return -1000000000;
	if (v > 1e9) return 1000000000;
	return int(floor(v + 0.5));
}

inline int Sign(int v)
{
	return (v > 0) - (v < 0);
}

}

// Visits the model's voxel columns in up to eight passes, each moving towards the column nearest
// the viewer, so nearer slabs overwrite farther ones. Each column is projected to a screen range
// lx to rx, and each of its slabs to rows z1 to z2, clipped by daumost and dadmost.
void R_DrawVoxel(fixed_t globalposx, fixed_t globalposy, fixed_t globalposz, angle_t viewang,
	fixed_t dasprx, fixed_t daspry, fixed_t dasprz, angle_t dasprang,
	fixed_t daxscale, fixed_t dayscale, FVoxel *voxobj,
	BYTE *colormap, short *daumost, short *dadmost, int minslabz, int maxslabz, int flags)
{
	if (voxobj == nullptr || voxobj->NumMips <= 0) return;

	const int nytooclose = centerxwide * 2100, nytoofar = 0x3FF00000;
	const int xdimenscale = Scale(centerxwide, yaspectmul, 160);
	const double centerxwide_f = centerxwide;
	const double bigscale = centerxwide_f * 65536.0 * 65536.0 * 8.0;

	// Model space: y and z point the other way.
	globalposx >>= 12;
	// x and y keep four fraction bits and z keeps eight: 64.0 becomes 1024 in x, -1024 in y and
	// -16384 in z.
	globalposy = -(globalposy >> 12);
	globalposz = -(globalposz >> 8);
	dasprx >>= 12;
	daspry = -(daspry >> 12);
	dasprz = -(dasprz >> 8);
	daxscale /= 768;
	dayscale /= 768;
	// A scale smaller than 768 has just been truncated to zero, and the code below divides by
	// both.
	if (daxscale == 0 || dayscale == 0) return;

	// The shift leaves 14 fraction bits, which the MulScale14 calls below take out again. The
	// sines are negated to match the flipped y axis.
	int cosang = finecosine[viewang >> ANGLETOFINESHIFT] >> 2;
	int sinang = -(finesine[viewang >> ANGLETOFINESHIFT] >> 2);
	int sprcosang = finecosine[dasprang >> ANGLETOFINESHIFT] >> 2;
	int sprsinang = -(finesine[dasprang >> ANGLETOFINESHIFT] >> 2);

	R_SetupDrawSlabC(colormap);

	// The mip level by distance.
	int d = abs(DMulScale6(dasprx - globalposx, cosang, daspry - globalposy, sinang));
	d = DivScale6(d, MIN(daxscale, dayscale));
	const int threshold = FocalLengthX >> 3;
	int k = 0;
	// Each halving of the scaled distance moves one mip level down. With a threshold of 20, a d of
	// 70 goes to 35 and then 17, which gives level 2, or the last level if the model has fewer.
	while (d >= threshold && k < voxobj->NumMips)
	{
		d >>= 1;
		k++;
	}
	if (k >= voxobj->NumMips) k = voxobj->NumMips - 1;
	FVoxelMipLevel *mip = &voxobj->Mips[k];
	if (mip->SlabData == nullptr || mip->SizeX <= 0 || mip->SizeY <= 0) return;

	// A level has half the resolution of the one before, so the slab limits are halved and the
	// scales doubled per level to keep the model's size.
	minslabz >>= k;
	maxslabz >>= k;
	daxscale <<= (k + 8);
	dayscale <<= (k + 8);
	const int dazscale = SafeDivScale16(dayscale, baseyaspectmul);
	daxscale = Scale(SafeDivScale16(daxscale, yaspectmul), xdimenscale, centerxwide << 9);
	dayscale = Scale(dayscale, MulScale16(xdimenscale, viewingrangerecip), centerxwide << 9);
	if (daxscale == 0 || dayscale == 0) return;
	const int daxscalerecip = (1 << 30) / daxscale;
	const int dayscalerecip = (1 << 30) / dayscale;

	// The viewer's column in the model.
	int x = MulScale16(globalposx - dasprx, daxscalerecip);
	int y = MulScale16(globalposy - daspry, daxscalerecip);
	const int backx = (DMulScale10(x, sprcosang, y, sprsinang) + mip->PivotX) >> 8;
	const int backy = (DMulScale10(y, sprcosang, x, -sprsinang) + mip->PivotY) >> 8;
	// A viewer outside the model is moved to the nearest edge column. The unclamped backx and
	// backy are still needed below to tell which sides face the viewer.
	const int cbackx = clamp(backx, 0, mip->SizeX - 1);
	const int cbacky = clamp(backy, 0, mip->SizeY - 1);

	sprcosang = MulScale14(daxscale, sprcosang);
	sprsinang = MulScale14(daxscale, sprsinang);
	x = (dasprx - globalposx) - DMulScale18(mip->PivotX, sprcosang, mip->PivotY, -sprsinang);
	y = (daspry - globalposy) - DMulScale18(mip->PivotY, sprcosang, mip->PivotX, sprsinang);
	cosang = MulScale16(cosang, dayscalerecip);
	sinang = MulScale16(sinang, dayscalerecip);
	// gxstart is the sideways position and gystart the depth of the model's corner column. One
	// step in model x adds (gxinc, gyinc) to them, and one step in model y adds (gyinc, -gxinc).
	const int gxstart = y * cosang - x * sinang;
	const int gystart = x * cosang + y * sinang;
	const int gxinc = DMulScale10(sprsinang, cosang, sprcosang, -sinang);
	const int gyinc = DMulScale10(sprcosang, cosang, sprsinang, sinang);
	if ((abs(globalposz - dasprz) >> 10) >= abs(dazscale)) return;

	int ggxinc[257], ggyinc[257];
	const int incs = MIN(MAX(mip->SizeX, mip->SizeY), 256);
	x = 0;
	y = 0;
	// Multiples of the two steps, so a column's position is found by lookup. The loop includes
	// incs itself, hence 257 entries for a limit of 256.
	for (int i = 0; i <= incs; ++i)
	{
		ggxinc[i] = x;
		x += gxinc;
		ggyinc[i] = y;
		y += gyinc;
	}

	// The eye's height in slab units with 15 fraction bits; PivotZ has eight, so it is shifted by
	// seven more.
	const int syoff = DivScale21(globalposz - dasprz, MulScale16(dazscale, 0xE800)) + (mip->PivotZ << 7);
	// Half the depth a voxel column can span, used to find its near and far edges.
	const int yoff = (abs(gxinc) + abs(gyinc)) >> 1;
	int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

	for (int cnt = 0; cnt < 8; ++cnt)
	{
		int xs = 0, ys = 0, xi = 0, yi = 0;
		switch (cnt)
		{
		// Passes 0 to 3 cover the four quadrants and stop short of the viewer's row and column.
		// Passes 4 to 7 then cover that row and column, where a step of 2 marks the axis that is
		// visited just once. With SizeX 10 and cbackx 4, pass 0 takes x from 0 to 3 and pass 1
		// from 9 down to 5.
		case 0: xs = 0; ys = 0; xi = 1; yi = 1; break;
		case 1: xs = mip->SizeX - 1; ys = 0; xi = -1; yi = 1; break;
		case 2: xs = 0; ys = mip->SizeY - 1; xi = 1; yi = -1; break;
		case 3: xs = mip->SizeX - 1; ys = mip->SizeY - 1; xi = -1; yi = -1; break;
		case 4: xs = 0; ys = cbacky; xi = 1; yi = 2; break;
		case 5: xs = mip->SizeX - 1; ys = cbacky; xi = -1; yi = 2; break;
		case 6: xs = cbackx; ys = 0; xi = 2; yi = 1; break;
		case 7: xs = cbackx; ys = mip->SizeY - 1; xi = 2; yi = -1; break;
		}
		int xe = cbackx, ye = cbacky;
		if (cnt < 4)
		{
			// Skips a quadrant that has no columns, as when the viewer is beyond that side of the
			// model.
			if ((xi < 0 && xe >= xs) || (xi > 0 && xe <= xs)) continue;
			if ((yi < 0 && ye >= ys) || (yi > 0 && ye <= ys)) continue;
		}
		else
		{
			if ((xi < 0 && xe > xs) || (xi > 0 && xe < xs)) continue;
			if ((yi < 0 && ye > ys) || (yi > 0 && ye < ys)) continue;
			// Moves the end one step on, so that these passes include the viewer's own column.
			xe += xi;
			ye += yi;
		}

		// Numbers the viewer's direction from 0 to 8, and the two switches choose the corners that
		// form the left and right edges of a voxel column. Below the viewer's cell on both axes is
		// -1 - 3 + 4 = 0, giving the y-step corner on the left and the x-step corner on the right.
		// Value 4 matches no case and leaves the corners as they were.
		int i = Sign(ys - backy) + Sign(xs - backx) * 3 + 4;
		switch (i)
		{
		case 6: case 7: x1 = 0; y1 = 0; break;
		case 8: case 5: x1 = gxinc; y1 = gyinc; break;
		case 0: case 3: x1 = gyinc; y1 = -gxinc; break;
		case 2: case 1: x1 = gxinc + gyinc; y1 = gyinc - gxinc; break;
		}
		switch (i)
		{
		case 2: case 5: x2 = 0; y2 = 0; break;
		case 0: case 1: x2 = gxinc; y2 = gyinc; break;
		case 8: case 7: x2 = gyinc; y2 = -gxinc; break;
		case 3: case 6: x2 = gxinc + gyinc; y2 = gyinc - gxinc; break;
		}
		// One bit for the x side and one for the y side that face the viewer: with xs < backx and
		// ys >= backy it is 2 + 4 = 6. The variants add 16 for slabs below the eye and 32 for
		// slabs above it. A slab whose backfacecull shares no bit with the mask is skipped.
		const BYTE oand = BYTE((1 << int(xs < backx)) + (1 << (int(ys < backy) + 2)));
		const BYTE oand16 = oand + 16;
		const BYTE oand32 = oand + 32;

		int dagxinc, dagyinc;
		if (yi > 0)
		{
			dagxinc = gxinc;
			dagyinc = MulScale16(gyinc, viewingrangerecip);
		}
		else
		{
			dagxinc = -gxinc;
			dagyinc = -MulScale16(gyinc, viewingrangerecip);
		}

		// Also the x step of a column's right edge from its left edge.
		const int nxoff = MulScale16(x2 - x1, viewingrangerecip);
		x1 = MulScale16(x1, viewingrangerecip);

		const int ggxstart = gxstart + ggyinc[ys];
		const int ggystart = gystart - ggxinc[ys];

		for (x = xs; x != xe; x += xi)
		{
			const BYTE *slabxoffs = mip->SlabData + mip->OffsetX[x];
			const short *xyoffs = mip->OffsetXY + x * (mip->SizeY + 1);
			int nx = MulScale16(ggxstart + ggxinc[x], viewingrangerecip) + x1;
			int ny = ggystart + ggyinc[x];
			for (y = ys; y != ye; y += yi, nx += dagyinc, ny -= dagxinc)
			{
				if (ny <= nytooclose || ny >= nytoofar) continue;
				// Offsets are stored as shorts but read unsigned, so 40000, held as -25536, comes
				// back right. The next entry marks the column's end, which is why each x has SizeY
				// + 1 entries.
				const BYTE *voxptr = slabxoffs + WORD(xyoffs[y]);
				const BYTE *voxend = slabxoffs + WORD(xyoffs[y + 1]);
				if (voxptr >= voxend) continue;

				// Both edges must lie in front of the viewer before the perspective divisions.
				if (ny + y1 <= 0 || ny + y2 <= 0) continue;
				int lx = RoundClamped(nx * centerxwide_f / (ny + y1)) + centerx;
				if (lx < 0) lx = 0;
				int rx = RoundClamped((nx + nxoff) * centerxwide_f / (ny + y2)) + centerx;
				if (rx > viewwidth) rx = viewwidth;
				if (rx <= lx) continue;
				if (flags & DVF_MIRRORED)
				{
					// Swaps the edges as well as reflecting them, so lx stays the smaller: in a
					// view 320 wide, 10 to 30 becomes 290 to 310.
					int t = viewwidth - lx;
					lx = viewwidth - rx;
					rx = t;
				}

				if (ny - yoff <= 0) continue;
				// l1 is the vertical scale at the column's near edge and l2 the one at its far
				// edge.
				const fixed_t l1 = RoundClamped(bigscale / (ny - yoff));
				const fixed_t l2 = RoundClamped(bigscale / (ny + yoff));

				// A slab is three header bytes followed by zleft colours. The step reads the
				// stored length, so the clipping below does not affect it.
				for (; voxptr + 3 <= voxend; voxptr += 3 + voxptr[1])
				{
					const kvxslab_t *slab = (const kvxslab_t *)voxptr;
					if (voxptr + 3 + slab->zleft > voxend) break;
					const BYTE *col = slab->col;
					int zleft = slab->zleft;
					int ztop = slab->ztop;
					// Clipping the top must also skip its colours: ztop 5 and zleft 10 with
					// minslabz 8 become 8 and 7, with col three further on. The length can drop to
					// zero or less, which is caught below.
					if (ztop < minslabz)
					{
						int diff = minslabz - ztop;
						ztop = minslabz;
						col += diff;
						zleft -= diff;
					}
					if (ztop + zleft > maxslabz)
					{
						zleft = maxslabz - ztop;
					}
					if (zleft <= 0) continue;

					int z1, z2;
					// j is the slab's top relative to the eye, negative when above it. A slab
					// wholly above takes its lower edge from the far scale and one below takes its
					// upper edge from it, so the visible underside or top is covered too. One that
					// spans eye level uses the near scale for both.
					const int j = (ztop << 15) - syoff;
					if (j < 0)
					{
						const int kk = j + (zleft << 15);
						if (kk < 0)
						{
							if ((slab->backfacecull & oand32) == 0) continue;
							z2 = MulScale32(l2, kk) + centery;
						}
						else
						{
							if ((slab->backfacecull & oand) == 0) continue;
							z2 = MulScale32(l1, kk) + centery;
						}
						z1 = MulScale32(l1, j) + centery;
					}
					else
					{
						if ((slab->backfacecull & oand16) == 0) continue;
						z1 = MulScale32(l2, j) + centery;
						z2 = MulScale32(l1, j + (zleft << 15)) + centery;
					}
					if (z2 <= z1) continue;

					fixed_t yinc;
					// yinc is the 16.16 step in voxels per screen row. Four voxels over eight rows
					// give 16777215 / 8 * 4 >> 8 = 32767, just under a half, so the last row still
					// reads the fourth voxel.
					if (zleft == 1) yinc = 0;
					else if (z2 - z1 >= 1024) yinc = SafeDivScale16(zleft, z2 - z1);
					else yinc = (((1 << 24) - 1) / (z2 - z1)) * zleft >> 8;

					// Strips of at most 64 columns; neighbours with equal rows are one run.
					for (int xx = lx; xx < rx; xx += 64)
					{
						const int xend = MIN(xx + 64, rx);
						int z1a[64], z2a[64], yplc[64];
						for (int c = xx; c < xend; ++c)
						{
							int top = z1, frac = 0;
							if (daumost[c] > z1)
							{
								top = daumost[c];
								// Rows hidden by the upper clip still use up colours, so the start
								// moves on by their number times yinc.
								if (zleft != 1) frac = (daumost[c] - z1) * yinc;
							}
							z1a[c - xx] = top;
							z2a[c - xx] = MIN(z2, int(dadmost[c]));
							yplc[c - xx] = frac;
						}
						for (int c = xx; c < xend;)
						{
							const int top = z1a[c - xx], bottom = z2a[c - xx];
							int end = c + 1;
							while (end < xend && z1a[end - xx] == top && z2a[end - xx] == bottom) end++;
							// A column that is clipped away entirely has its top at or below its
							// bottom and draws nothing.
							if (top < bottom)
							{
								if (!(flags & DVF_OFFSCREEN))
								{
									R_DrawSlabC(end - c, yplc[c - xx], bottom - top, yinc, col,
										dc_destorg + ylookup[top] + c);
								}
								else
								{
									dc_yl = top;
									dc_yh = bottom - 1;
									dc_count = bottom - top;
									dc_iscale = yinc;
									for (int cc = c; cc < end; ++cc)
									{
										// Spans are recorded per column because they are merged
										// per column; the colours written below may overlap
										// earlier ones, and the later, nearer slab wins.
										OffscreenCoverageBuffer->InsertSpan(cc, top, bottom);
										if (!(flags & DVF_SPANSONLY))
										{
											// Points the column drawer at the block of four that
											// holds cc, the same address R_DrawVisVoxel uses when
											// it copies the group to the screen.
											rt_initcols(OffscreenColorBuffer + (cc & ~3) * OffscreenBufferHeight);
											dc_x = cc;
											dc_source = col;
											dc_texturefrac = yplc[c - xx];
											hcolfunc_pre();
										}
									}
								}
							}
							c = end;
						}
					}
				}
			}
		}
	}
}
