// Wall ranges, draw segments, the wall scanner and the wall edge rows (see r_segs.h).

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "r_segs.h"
#include <utility>
#include "p_3dfloors.h"
#include "r_3dfloors.h"
#include "r_decals.h"
#include "a_decals.h"
#include "c_console.h"
#include "c_cvars.h"
#include "d_net.h"
#include "i_system.h"
#include "m_fixed.h"
#include "templates.h"
#include "colormaps.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_sky.h"
#include "r_things.h"
#include "r_state.h"
#include "textures.h"
#include "compatibility.h"
#include "gamedef.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

CVAR(Bool, r_np2, true, 0);
CVAR(Bool, r_fogboundary, true, 0);
CVAR(Bool, r_drawmirrors, true, 0);

EXTERN_CVAR(Int, r_3dfloors);

drawseg_t *drawsegs;
drawseg_t *firstdrawseg;
drawseg_t *ds_p;
size_t MaxDrawSegs;
short *openings;
size_t maxopenings;
ptrdiff_t lastopening;
TArray<size_t> InterestingDrawsegs;
size_t FirstInterestingDrawseg;

short walltop[MAXWIDTH], wallbottom[MAXWIDTH], wallupper[MAXWIDTH], walllower[MAXWIDTH];
fixed_t swall[MAXWIDTH], lwall[MAXWIDTH];
fixed_t lwallscale;

bool rw_prepped, rw_havehigh, rw_havelow, rw_mustmarkfloor, rw_mustmarkceiling;
bool markfloor, markceiling, rw_markmirror, segtextured;
int rw_ceilstat, rw_floorstat;
int rw_x, rw_stopx;
fixed_t rw_offset, rw_offset_top, rw_offset_mid, rw_offset_bottom;
fixed_t rw_toptexturemid, rw_midtexturemid, rw_bottomtexturemid;
fixed_t rw_toptexturescalex, rw_toptexturescaley, rw_midtexturescalex, rw_midtexturescaley;
fixed_t rw_bottomtexturescalex, rw_bottomtexturescaley;
fixed_t rw_frontlowertop;
FTexture *toptexture, *midtexture, *bottomtexture, *rw_pic;
int rw_light, rw_lightleft, rw_lightstep, wallshade;
fixed_t rw_scalestep;

// The light limit: distance light beyond it no longer darkens.
static const int MAXLIGHTVIS = 24 * FRACUNIT;

// The light map row of a light value under a shade.
static inline int LightLevel(int light, int shade)
{
	int level = (shade - MIN(light, MAXLIGHTVIS)) >> FRACBITS;
	return level < 0 ? 0 : level > NUMCOLORMAPS - 1 ? NUMCOLORMAPS - 1 : level;
}

// The shade of a wall of light level L.
static inline int WallShade(int lightlevel)
{
	return (64 << FRACBITS) - (lightlevel + r_actualextralight + 12) * (1 << 14);
}

//==========================================================================
//
// Pools
//
//==========================================================================

void R_ClearDrawSegs()
{
	if (drawsegs == nullptr)
	{
		MaxDrawSegs = 256;
		drawsegs = (drawseg_t *)M_Malloc(MaxDrawSegs * sizeof(drawseg_t));
	}
	firstdrawseg = drawsegs;
	ds_p = drawsegs;
	lastopening = 0;
	FirstInterestingDrawseg = 0;
	InterestingDrawsegs.Clear();
}

void R_FreeDrawSegs()
{
	M_Free(drawsegs);
	drawsegs = firstdrawseg = ds_p = nullptr;
	MaxDrawSegs = 0;
	M_Free(openings);
	openings = nullptr;
	maxopenings = 0;
	lastopening = 0;
}

void R_CheckDrawSegs()
{
	if (ds_p == drawsegs + MaxDrawSegs)
	{
		size_t newdrawsegs = MaxDrawSegs ? MaxDrawSegs * 2 : 32;
		ptrdiff_t firstofs = firstdrawseg - drawsegs;
		drawsegs = (drawseg_t *)M_Realloc(drawsegs, newdrawsegs * sizeof(drawseg_t));
		firstdrawseg = drawsegs + firstofs;
		ds_p = drawsegs + MaxDrawSegs;
		MaxDrawSegs = newdrawsegs;
		DPrintf("MaxDrawSegs increased to %zu\n", MaxDrawSegs);
	}
}

ptrdiff_t R_NewOpening(ptrdiff_t count)
{
	ptrdiff_t res = lastopening;
	lastopening += count;
	if ((size_t)lastopening > maxopenings)
	{
		do
		{
			maxopenings = maxopenings ? maxopenings * 2 : 16384;
		} while ((size_t)lastopening > maxopenings);
		openings = (short *)M_Realloc(openings, maxopenings * sizeof(*openings));
		DPrintf("MaxOpenings increased to %zu\n", maxopenings);
	}
	return res;
}

ptrdiff_t R_NewIntOpening(ptrdiff_t count)
{
	// Two shorts per int, starting on an int's boundary: the pool itself is allocated aligned,
	// so an even index is enough.
	static_assert(sizeof(fixed_t) == 2 * sizeof(short), "an int is two shorts of the pool");
	if (lastopening & 1) R_NewOpening(1);
	return R_NewOpening(count * 2);
}

bool IsFogBoundary(sector_t *front, sector_t *back)
{
	return r_fogboundary && fixedcolormap == nullptr && front->ColorMap != nullptr && back->ColorMap != nullptr
		&& (front->ColorMap->Fade & 0xFFFFFF) != 0
		&& front->ColorMap->Fade != back->ColorMap->Fade
		&& (front->GetTexture(sector_t::ceiling) != skyflatnum || back->GetTexture(sector_t::ceiling) != skyflatnum);
}

//==========================================================================
//
// Texture columns
//
//==========================================================================

// Copies of the last column of a texture whose height is no power of two, each followed by zeros
// up to the rows the drawers may read. A few in turn, so that the four columns of a group stay
// valid together.
static BYTE PaddedColumns[8][1 << 15];
static unsigned NextPaddedColumn;

const BYTE *R_GetColumn(FTexture *tex, int col)
{
	int width = tex->GetWidth();
	if (col < 0 && width > 0 && (width & (width - 1)) != 0)
	{
		col = width + (col % width);
	}
	const BYTE *column = tex->GetColumn(unsigned(col), nullptr);
	int height = tex->GetHeight();
	int rows = 1 << R_WallHeightBits(tex);
	// The drawers wrap at the power of two above the height; a band of one repetition keeps them
	// inside it, but rounding at a band's edge may reach a row or so past it. Below every other
	// column lies the next one; below the last lies the end of the image, which most image
	// formats do not pad.
	if (rows > height && width > 0 && column != nullptr && unsigned(col) % unsigned(width) == unsigned(width) - 1)
	{
		BYTE *copy = PaddedColumns[NextPaddedColumn++ & 7];
		memcpy(copy, column, size_t(height));
		memset(copy + height, 0, size_t(rows - height));
		return copy;
	}
	return column;
}

int R_WallHeightBits(const FTexture *tex)
{
	// A single row needs no stepping at all.
	int height = tex->GetHeight();
	if (height <= 1) return 0;
	// The height rounded up to a power of two. More than 2^15 rows cannot be stepped through in
	// the drawers' fixed point, so taller textures wrap there; and a size set by hand past the
	// height's own power of two would step beyond the next column.
	int bits = tex->HeightBits > 15 ? 15 : tex->HeightBits;
	while (bits > 1 && (1 << (bits - 1)) >= height) bits--;
	return bits;
}

//==========================================================================
//
// The wall scanner
//
//==========================================================================

// The drawers a scan uses: the set-up of the line shift and the one- and four-column lines.
struct FWallDrawers
{
	void (*setup)(int fracbits);
	VlineFunc line1;
	Vline4Func line4;
	Vline4RaggedFunc ragged4;
};

// Loads the column registers and draws one column; the texture position after it.
static DWORD prevline1(VlineFunc line1, DWORD vince, BYTE *colormap, int count, DWORD vplce, const BYTE *bufplce, BYTE *dest)
{
	dc_iscale = vince;
	dc_colormap = colormap;
	dc_count = count;
	dc_texturefrac = vplce;
	dc_source = bufplce;
	dc_dest = dest;
	return line1();
}

static void WallScanWith(const FWallDrawers &drawers, int x1, int x2, const short *uwal, const short *dwal,
	const fixed_t *swal, const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol);

void wallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol)
{
	const FWallDrawers solid = { setupvline, dovline1, dovline4, R_RaggedWallDrawer(dovline4) };
	WallScanWith(solid, x1, x2, uwal, dwal, swal, lwal, yrepeat, getcol);
}

void maskwallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol)
{
	if (rw_pic == nullptr || !rw_pic->Masked)
	{
		wallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, getcol);
		return;
	}
	const FWallDrawers masked = { setupmvline, domvline1, domvline4, R_RaggedWallDrawer(domvline4) };
	WallScanWith(masked, x1, x2, uwal, dwal, swal, lwal, yrepeat, getcol);
}

void transmaskwallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol)
{
	VlineFunc line1;
	Vline4Func line4;
	if (rw_pic == nullptr || !R_GetTransMaskDrawers(&line1, &line4))
	{
		// No translucent drawers for this style: the masked ones serve.
		maskwallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, getcol);
		return;
	}
	const FWallDrawers translucent = { setuptmvline, line1, line4, R_RaggedWallDrawer(line4) };
	WallScanWith(translucent, x1, x2, uwal, dwal, swal, lwal, yrepeat, getcol);
}

static void WallScanWith(const FWallDrawers &drawers, int x1, int x2, const short *uwal, const short *dwal,
	const fixed_t *swal, const fixed_t *lwal, fixed_t yrepeat, FetchColumn getcol)
{
	if (rw_pic == nullptr || rw_pic->UseType == TEXUSE_Null || x1 >= x2) return;

	if (colfunc == R_FillColumnP)
	{
		// The flat-colour view: every wall in its seg's colour.
		for (int x = x1; x < x2; ++x)
		{
			if (uwal[x] < dwal[x])
			{
				dc_count = dwal[x] - uwal[x];
				dc_dest = dc_destorg + ylookup[uwal[x]] + x;
				R_FillColumnP();
			}
		}
		return;
	}

	int bits = R_WallHeightBits(rw_pic);
	// A one-texel texture draws its only texel: the drawer's shift cannot be 32, so it shifts by
	// 31 with no step, which keeps every position at texel 0.
	bool onetexel = bits == 0;
	drawers.setup(onetexel ? 31 : 32 - bits);
	DWORD vscale = DWORD(yrepeat) >> (bits + 2);
	if (yrepeat < 0) vscale = DWORD(yrepeat >> (bits + 2));
	fixed_t texturemid = fixed_t(DWORD(dc_texturemid) << (16 - bits));
	fixed_t xoffset = rw_offset;
	int light = rw_light - rw_lightstep;
	bool fixed = fixedcolormap != nullptr || fixedlightlev >= 0;
	BYTE *maps = basecolormap != nullptr ? basecolormap->Maps : nullptr;
	if (fixed)
	{
		palookupoffse[0] = palookupoffse[1] = palookupoffse[2] = palookupoffse[3] = dc_colormap;
	}

	auto step = [&](int x) -> DWORD { return onetexel ? 0 : DWORD(swal[x]) * vscale; };
	auto place = [&](int y1, DWORD iscale) -> DWORD
	{
		if (onetexel) return 0;
		return DWORD(texturemid) + DWORD(MulScale16(fixed_t(iscale), (y1 << FRACBITS) - centeryfrac + FRACUNIT));
	};
	auto colormapfor = [&]() -> BYTE *
	{
		if (fixed) return dc_colormap;
		light += rw_lightstep;
		return maps + (LightLevel(light, wallshade) << 8);
	};

	auto single = [&](int x)
	{
		BYTE *cmap = colormapfor();
		int y1 = uwal[x], y2 = dwal[x];
		if (y1 < y2)
		{
			const BYTE *source = getcol(rw_pic, (lwal[x] + xoffset) >> FRACBITS);
			DWORD iscale = step(x);
			prevline1(drawers.line1, iscale, cmap, y2 - y1, place(y1, iscale), source, dc_destorg + ylookup[y1] + x);
		}
	};

	// Wide walls have their groups of four aligned, so that no row of four spans two cache
	// lines; on narrow ones the columns drawn alone before an aligned start cost more than that.
	int x = x1;
	if (x2 - x1 >= 32)
	{
		for (; x & 3; ++x)
		{
			single(x);
		}
	}
	int y1ve[4], y2ve[4];
	for (; x < x2 - 3; x += 4)
	{
		int emptyMask = 0;
		for (int z = 3; z >= 0; --z)
		{
			y1ve[z] = uwal[x + z];
			y2ve[z] = dwal[x + z];
			if (y2ve[z] <= y1ve[z])
			{
				emptyMask |= 1 << z;
				continue;
			}
			bufplce[z] = getcol(rw_pic, (lwal[x + z] + xoffset) >> FRACBITS);
			vince[z] = step(x + z);
			vplce[z] = place(y1ve[z], vince[z]);
		}
		if (emptyMask == 15)
		{
			if (!fixed) light += rw_lightstep * 4;
			continue;
		}
		for (int z = 0; z < 4; ++z)
		{
			palookupoffse[z] = colormapfor();
		}

		int shareTop = MAX(MAX(y1ve[0], y1ve[1]), MAX(y1ve[2], y1ve[3]));
		int shareBottom = MIN(MIN(y2ve[0], y2ve[1]), MIN(y2ve[2], y2ve[3]));
		if (emptyMask != 0 || shareTop >= shareBottom)
		{
			for (int z = 0; z < 4; ++z)
			{
				if (!(emptyMask & (1 << z)))
				{
					prevline1(drawers.line1, vince[z], palookupoffse[z], y2ve[z] - y1ve[z], vplce[z], bufplce[z],
						dc_destorg + ylookup[y1ve[z]] + x + z);
				}
			}
			continue;
		}
		// Columns whose ends differ by a few rows are drawn together, the uneven rows too: less
		// than a call of the one-column drawer for each.
		int first = MIN(MIN(y1ve[0], y1ve[1]), MIN(y1ve[2], y1ve[3]));
		int last = MAX(MAX(y2ve[0], y2ve[1]), MAX(y2ve[2], y2ve[3]));
		if (drawers.ragged4 != nullptr && (shareTop - first) + (last - shareBottom) <= 24)
		{
			dc_dest = dc_destorg + ylookup[first] + x;
			drawers.ragged4(y1ve, y2ve);
			continue;
		}
		for (int z = 0; z < 4; ++z)
		{
			if (y1ve[z] < shareTop)
			{
				vplce[z] = prevline1(drawers.line1, vince[z], palookupoffse[z], shareTop - y1ve[z], vplce[z], bufplce[z],
					dc_destorg + ylookup[y1ve[z]] + x + z);
			}
		}
		dc_count = shareBottom - shareTop;
		dc_dest = dc_destorg + ylookup[shareTop] + x;
		drawers.line4();
		for (int z = 0; z < 4; ++z)
		{
			if (y2ve[z] > shareBottom)
			{
				prevline1(drawers.line1, vince[z], palookupoffse[z], y2ve[z] - shareBottom, vplce[z], bufplce[z],
					dc_destorg + ylookup[shareBottom] + x + z);
			}
		}
	}

	for (; x < x2; ++x)
	{
		single(x);
	}
	NetUpdate();
}

static bool HasLightList(const sector_t *s);

// A wall of a sector whose 3D floors cast light bands: each band is drawn with its own colour map
// and shade, from where the band's plane crosses the wall down to the next one.
static void wallscan_striped(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat)
{
	static short most1[MAXWIDTH], most2[MAXWIDTH], most3[MAXWIDTH];
	FDynamicColormap *startcolormap = basecolormap;
	const int startshade = wallshade;
	const short *up = uwal;
	short *down = most1;
	TArray<lightlist_t> &lightlist = frontsector->e->XFloor.lightlist;
	for (unsigned i = 0; i < lightlist.Size(); i++)
	{
		if (WallMost(most3, lightlist[i].plane, &WallC) != 3)
		{
			for (int x = x1; x < x2; ++x)
			{
				down[x] = clamp(most3[x], up[x], dwal[x]);
			}
			wallscan(x1, x2, up, down, swal, lwal, yrepeat, R_GetColumn);
			up = down;
			down = down == most1 ? most2 : most1;
		}
		const lightlist_t &band = lightlist[i];
		if (band.extra_colormap != nullptr)
		{
			basecolormap = band.extra_colormap;
		}
		wallshade = WallShade(curline->sidedef->GetLightLevel(foggy, *band.p_lightlevel, band.lightsource != nullptr));
	}
	wallscan(x1, x2, up, dwal, swal, lwal, yrepeat, R_GetColumn);
	basecolormap = startcolormap;
	wallshade = startshade;
}

void call_wallscan(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, bool mask)
{
	if (mask)
	{
		if (colfunc == basecolfunc) maskwallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, R_GetColumn);
		else transmaskwallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, R_GetColumn);
	}
	else if (fixedcolormap == nullptr && fixedlightlev < 0 && HasLightList(frontsector) && curline != nullptr
		&& curline->sidedef != nullptr)
	{
		wallscan_striped(x1, x2, uwal, dwal, swal, lwal, yrepeat);
	}
	else
	{
		wallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, R_GetColumn);
	}
}

void wallscan_np2(int x1, int x2, const short *uwal, const short *dwal, const fixed_t *swal,
	const fixed_t *lwal, fixed_t yrepeat, fixed_t top, fixed_t bot, bool mask)
{
	if (!r_np2 || yrepeat == 0)
	{
		call_wallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, mask);
		return;
	}
	static short most1[MAXWIDTH], most2[MAXWIDTH], most3[MAXWIDTH];
	short *up, *down;
	fixed_t texheight = rw_pic->GetHeight() << FRACBITS;
	fixed_t partition;
	fixed_t scaledtexheight = SafeDivScale16(texheight, yrepeat);
	if (scaledtexheight <= 0 && yrepeat > 0) scaledtexheight = 1;

	if (yrepeat >= 0)
	{
		if (scaledtexheight <= 0)
		{
			call_wallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, mask);
			return;
		}
		// One band per repetition, so the drawer's power-of-two wrap never shows.
		partition = top - fixed_t(int64_t(top - SafeDivScale16(dc_texturemid, yrepeat) - viewz) % scaledtexheight);
		up = const_cast<short *>(uwal);
		down = most1;
		dc_texturemid = MulScale16(partition - viewz, yrepeat) + texheight;
		int bands = 0;
		while (partition > bot && bands++ < 4096)
		{
			int j = OWallMost(most3, partition - viewz, &WallC);
			if (j != 3)
			{
				for (int x = x1; x < x2; ++x)
				{
					down[x] = short(clamp<int>(most3[x], up[x], dwal[x]));
				}
				call_wallscan(x1, x2, up, down, swal, lwal, yrepeat, mask);
				up = down;
				down = (down == most1) ? most2 : most1;
			}
			partition -= scaledtexheight;
			dc_texturemid -= texheight;
		}
		call_wallscan(x1, x2, up, dwal, swal, lwal, yrepeat, mask);
	}
	else
	{
		scaledtexheight = -scaledtexheight;
		if (scaledtexheight <= 0)
		{
			call_wallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, mask);
			return;
		}
		partition = bot - fixed_t(int64_t(bot - SafeDivScale16(dc_texturemid, yrepeat) - viewz) % scaledtexheight);
		up = most1;
		down = const_cast<short *>(dwal);
		dc_texturemid = MulScale16(partition - viewz, yrepeat) + texheight;
		int bands = 0;
		while (partition < top && bands++ < 4096)
		{
			int j = OWallMost(most3, partition - viewz, &WallC);
			if (j != 12)
			{
				for (int x = x1; x < x2; ++x)
				{
					up[x] = short(clamp<int>(most3[x], uwal[x], down[x]));
				}
				call_wallscan(x1, x2, up, down, swal, lwal, yrepeat, mask);
				down = up;
				up = (up == most1) ? most2 : most1;
			}
			// Upside down, the repetitions are walked upwards from the bottom.
			partition += scaledtexheight;
			dc_texturemid -= texheight;
		}
		call_wallscan(x1, x2, uwal, down, swal, lwal, yrepeat, mask);
	}
}

void wallscan_np2_ds(drawseg_t *ds, int x1, int x2, const short *uwal, const short *dwal,
	const fixed_t *swal, const fixed_t *lwal, fixed_t yrepeat)
{
	if ((1 << R_WallHeightBits(rw_pic)) == rw_pic->GetHeight())
	{
		call_wallscan(x1, x2, uwal, dwal, swal, lwal, yrepeat, true);
		return;
	}
	const sector_t *front = ds->seg->frontsector;
	fixed_t top = MAX(front->ceilingplane.ZatPoint(ds->seg->v1), front->ceilingplane.ZatPoint(ds->seg->v2));
	fixed_t bot = MIN(front->floorplane.ZatPoint(ds->seg->v1), front->floorplane.ZatPoint(ds->seg->v2));
	// In a slice of the masked pass the repetitions start at the slice's edges, not at planes
	// that may lie far beyond them.
	if ((fake3D & FAKE3D_CLIPTOP) && sclipTop < top) top = sclipTop;
	if ((fake3D & FAKE3D_CLIPBOTTOM) && sclipBottom > bot) bot = sclipBottom;
	wallscan_np2(x1, x2, uwal, dwal, swal, lwal, yrepeat, top, bot, true);
}

void ClipMidtex(int x1, int x2)
{
	short most[MAXWIDTH];
	WallMost(most, curline->frontsector->ceilingplane, &WallC);
	for (int i = x1; i < x2; ++i)
	{
		if (wallupper[i] < most[i]) wallupper[i] = most[i];
	}
	WallMost(most, curline->frontsector->floorplane, &WallC);
	for (int i = x1; i < x2; ++i)
	{
		if (walllower[i] > most[i]) walllower[i] = most[i];
	}
}

// Draws one wall part with its texture: the scanner for power-of-two heights, else one band
// per repetition between the world heights top and bot.
static void DrawWallPart(FTexture *tex, fixed_t texturemid, fixed_t offset, fixed_t scalex, fixed_t scaley,
	const short *uwal, const short *dwal, fixed_t top, fixed_t bot)
{
	dc_texturemid = texturemid;
	rw_pic = tex;
	fixed_t xscale = MulScale16(tex->ScaleX, scalex);
	fixed_t yscale = MulScale16(tex->ScaleY, scaley);
	if (xscale != lwallscale)
	{
		PrepLWall(lwall, fixed_t(int64_t(curline->sidedef->TexelLength) * xscale), WallC.sx1, WallC.sx2);
		lwallscale = xscale;
	}
	rw_offset = tex->WorldPanning ? MulScale16(offset, xscale) : offset;
	if (xscale < 0) rw_offset = -rw_offset;
	if ((1 << R_WallHeightBits(tex)) == tex->GetHeight())
	{
		call_wallscan(rw_x, rw_stopx, uwal, dwal, swall, lwall, yscale, false);
	}
	else
	{
		wallscan_np2(rw_x, rw_stopx, uwal, dwal, swall, lwall, yscale, top, bot, false);
	}
}

// Runs a step over the columns [x1, x2): eight at a time where the wall is that wide, the last
// eight overlapping the ones before (each step gives the same rows when run twice), else one at
// a time. Done one by one, the tests on every column were the loop's cost.
template<class Eight, class One>
static inline void EachColumn(int x1, int x2, Eight eight, One one)
{
#if defined(__SSE2__)
	if (x2 - x1 >= 8)
	{
		int x = x1;
		for (; x + 8 <= x2; x += 8) eight(x);
		if (x < x2) eight(x2 - 8);
		return;
	}
#else
	(void)eight;
#endif
	for (int x = x1; x < x2; ++x) one(x);
}

#if defined(__SSE2__)
static inline __m128i Rows8(const short *p, int x) { return _mm_loadu_si128((const __m128i *)(p + x)); }
static inline __m128i Rows8(const unsigned short *p, int x) { return _mm_loadu_si128((const __m128i *)(p + x)); }
static inline void StoreRows8(short *p, int x, __m128i v) { _mm_storeu_si128((__m128i *)(p + x), v); }
static inline void StoreRows8(unsigned short *p, int x, __m128i v) { _mm_storeu_si128((__m128i *)(p + x), v); }
#endif

// A plane's rows top to bottom at the columns where top < bottom. With fresh, no column of
// the wall is covered in the plane yet, so its bottom rows there are stale ones: they are then
// written whole, the seen columns' rows and elsewhere the top row (a row of the view, as stale
// rows are), and the old ones are not read. They lie far from the top rows and were seldom in
// the cache.
#if defined(__SSE2__)
static inline void MarkPlaneRows8(visplane_t *pl, int x, __m128i top, __m128i bottom, bool fresh)
{
	__m128i seen = _mm_cmplt_epi16(top, bottom);
	StoreRows8(pl->top, x, _mm_or_si128(_mm_and_si128(seen, top), _mm_andnot_si128(seen, Rows8(pl->top, x))));
	StoreRows8(pl->bottom, x, fresh ? _mm_max_epi16(top, bottom)
		: _mm_or_si128(_mm_and_si128(seen, bottom), _mm_andnot_si128(seen, Rows8(pl->bottom, x))));
}
#endif

static inline void MarkPlaneRow(visplane_t *pl, int x, short top, short bottom)
{
	if (top < bottom)
	{
		pl->top[x] = top;
		pl->bottom[x] = bottom;
	}
}

// The wall's rows clipped to the rows still open, then the rows of the ceiling above and the
// floor below them marked (each plane where not null), in one pass over the columns instead of
// three. Every step reads only its own column, so that the order across columns does not matter,
// and a column run twice comes out as run once.
static void ClipWallMarkPlanes(int x1, int x2, visplane_t *ceiling, visplane_t *floor,
	const short *ceilingtop, const short *floorbottom, bool freshfloor)
{
	EachColumn(x1, x2,
		[&](int x)
		{
#if defined(__SSE2__)
			const __m128i top = _mm_max_epi16(Rows8(walltop, x), Rows8(ceilingclip, x));
			const __m128i bottom = _mm_min_epi16(Rows8(wallbottom, x), Rows8(floorclip, x));
			StoreRows8(walltop, x, top);
			StoreRows8(wallbottom, x, bottom);
			if (ceiling != nullptr)
			{
				MarkPlaneRows8(ceiling, x, Rows8(ceilingtop, x), _mm_min_epi16(top, Rows8(floorclip, x)), true);
			}
			if (floor != nullptr)
			{
				MarkPlaneRows8(floor, x, _mm_max_epi16(bottom, Rows8(ceilingclip, x)), Rows8(floorbottom, x), freshfloor);
			}
#endif
		},
		[&](int x)
		{
			if (walltop[x] < ceilingclip[x]) walltop[x] = ceilingclip[x];
			if (wallbottom[x] > floorclip[x]) wallbottom[x] = floorclip[x];
			if (ceiling != nullptr)
			{
				MarkPlaneRow(ceiling, x, ceilingtop[x], MIN(walltop[x], floorclip[x]));
			}
			if (floor != nullptr)
			{
				MarkPlaneRow(floor, x, MAX(wallbottom[x], ceilingclip[x]), floorbottom[x]);
			}
		});
}

// Rows kept between two others: MAX(MIN(rows, below), above), or with aboveWins
// MIN(MAX(rows, above), below).
template<bool aboveWins>
static void ClampRows(short *rows, const short *above, const short *below, int x1, int x2)
{
	EachColumn(x1, x2,
		[&](int x)
		{
#if defined(__SSE2__)
			const __m128i r = Rows8(rows, x), a = Rows8(above, x), b = Rows8(below, x);
			StoreRows8(rows, x, aboveWins ? _mm_min_epi16(_mm_max_epi16(r, a), b) : _mm_max_epi16(_mm_min_epi16(r, b), a));
#endif
		},
		[&](int x)
		{
			rows[x] = aboveWins ? MIN(MAX(rows[x], above[x]), below[x]) : MAX(MIN(rows[x], below[x]), above[x]);
		});
}

void R_RenderSegLoop()
{
	fixed_t xoffset = rw_offset;

	if (fixedlightlev >= 0)
	{
		dc_colormap = basecolormap->Maps + fixedlightlev;
	}
	else if (fixedcolormap != nullptr)
	{
		dc_colormap = fixedcolormap;
	}

	// A 3D floor's own plane is bounded by the clips saved when the walk first met the floor.
	const short *ceilingtop = (fakeFloor != nullptr && (fake3D & F3DPASS_CEILING) && fakeFloor->ceilingclip != nullptr)
		? fakeFloor->ceilingclip : ceilingclip;
	const short *floorbottom = (fakeFloor != nullptr && (fake3D & F3DPASS_FLOOR) && fakeFloor->floorclip != nullptr)
		? fakeFloor->floorclip : floorclip;
	// The wall's columns were found uncovered in both planes just before; a floor that is the
	// ceiling's own plane finds the ceiling's rows there.
	const bool markc = markceiling && ceilingplane != nullptr, markf = markfloor && floorplane != nullptr;
	ClipWallMarkPlanes(rw_x, rw_stopx, markc ? ceilingplane : nullptr, markf ? floorplane : nullptr,
		ceilingtop, floorbottom, !(markceiling && floorplane == ceilingplane));

	// The sides of a 3D floor seen from outside bound its planes for the rest of the walk.
	if ((fake3D & F3DPASS_BACK) && fakeFloor != nullptr && fakeFloor->floorclip != nullptr)
	{
		const int count = rw_stopx - rw_x;
		if (fake3D & F3DPASS_CLIPBOTTOM)
		{
			memcpy(fakeFloor->floorclip + rw_x, wallbottom + rw_x, count * sizeof(short));
		}
		else
		{
			ClampRows<true>(walllower, ceilingclip, wallbottom, rw_x, rw_stopx);
			memcpy(fakeFloor->floorclip + rw_x, walllower + rw_x, count * sizeof(short));
		}
		if (fake3D & F3DPASS_CLIPTOP)
		{
			memcpy(fakeFloor->ceilingclip + rw_x, walltop + rw_x, count * sizeof(short));
		}
		else
		{
			ClampRows<false>(wallupper, walltop, floorclip, rw_x, rw_stopx);
			memcpy(fakeFloor->ceilingclip + rw_x, wallupper + rw_x, count * sizeof(short));
		}
	}

	if (fake3D & 7)
	{
		return;
	}

	if (midtexture != nullptr)
	{
		if (midtexture->UseType != TEXUSE_Null && viewactive)
		{
			DrawWallPart(midtexture, rw_midtexturemid, rw_offset_mid, rw_midtexturescalex, rw_midtexturescaley,
				walltop, wallbottom, MAX(rw_frontcz1, rw_frontcz2), MIN(rw_frontfz1, rw_frontfz2));
		}
		clearbufshort(ceilingclip + rw_x, rw_stopx - rw_x, short(viewheight));
		clearbufshort(floorclip + rw_x, rw_stopx - rw_x, -1);
	}
	else
	{
		// Two-sided walls, and one-sided ones without a middle texture (mirrors and horizons),
		// whose clip arrays take the wall's edges instead of being closed.
		if (toptexture != nullptr && toptexture->UseType != TEXUSE_Null)
		{
			ClampRows<false>(wallupper, walltop, floorclip, rw_x, rw_stopx);
			if (viewactive)
			{
				DrawWallPart(toptexture, rw_toptexturemid, rw_offset_top, rw_toptexturescalex, rw_toptexturescaley,
					walltop, wallupper, MAX(rw_frontcz1, rw_frontcz2), MIN(rw_backcz1, rw_backcz2));
			}
			memcpy(ceilingclip + rw_x, wallupper + rw_x, (rw_stopx - rw_x) * sizeof(short));
		}
		else if (markceiling)
		{
			memcpy(ceilingclip + rw_x, walltop + rw_x, (rw_stopx - rw_x) * sizeof(short));
		}

		if (bottomtexture != nullptr && bottomtexture->UseType != TEXUSE_Null)
		{
			ClampRows<true>(walllower, ceilingclip, wallbottom, rw_x, rw_stopx);
			if (viewactive)
			{
				DrawWallPart(bottomtexture, rw_bottomtexturemid, rw_offset_bottom, rw_bottomtexturescalex,
					rw_bottomtexturescaley, walllower, wallbottom, MAX(rw_backfz1, rw_backfz2), MIN(rw_frontfz1, rw_frontfz2));
			}
			memcpy(floorclip + rw_x, walllower + rw_x, (rw_stopx - rw_x) * sizeof(short));
		}
		else if (markfloor)
		{
			memcpy(floorclip + rw_x, wallbottom + rw_x, (rw_stopx - rw_x) * sizeof(short));
		}
	}
	rw_offset = xoffset;
}

//==========================================================================
//
// Wall set-up
//
//==========================================================================

// The texture drawn for a side's part, or null.
static FTexture *WallTexture(const side_t *side, int part)
{
	FTextureID id = side->GetTexture(part);
	if (!id.isValid()) return nullptr;
	FTexture *tex = TexMan(id);
	if (tex == nullptr || tex->UseType == TEXUSE_Null) return nullptr;
	return tex;
}

// The anchor row of a wall texture relative to the eye, in texels (16.16). planez is the height
// the texture hangs from or stands on, addheight whether the texture's height is added, and
// wrapneg whether a negative offset wraps by the texture's height. The wrap belongs to the
// offset, so a world-panned offset is scaled with it.
static fixed_t WallAnchor(FTexture *tex, fixed_t yoffset, fixed_t sidescaley, fixed_t planez, bool addheight, bool wrapneg)
{
	fixed_t ys = MulScale16(tex->ScaleY, sidescaley);
	fixed_t mid = MulScale16(planez - viewz, ys);
	if (addheight) mid += tex->GetHeight() << FRACBITS;
	if (wrapneg && yoffset < 0) yoffset += tex->GetHeight() << FRACBITS;
	return mid + (tex->WorldPanning ? MulScale16(yoffset, ys) : yoffset);
}

// The anchor by the table of pegging: for each slot, which height and whether the texture's
// height is added, by whether the line's pegging flag is set and the sign of the scale.
static fixed_t SlotAnchor(int slot, FTexture *tex, bool pegged)
{
	fixed_t yoff = sidedef->GetTextureYOffset(slot);
	fixed_t sidey = sidedef->GetTextureYScale(slot);
	fixed_t ys = MulScale16(tex->ScaleY, sidey);
	bool neg = ys < 0;
	if (neg) yoff = -yoff;
	fixed_t H;
	bool addh = false, wrap = false;
	switch (slot)
	{
	case side_t::mid:
		if (pegged) { H = frontsector->GetPlaneTexZ(sector_t::floor); addh = !neg; }
		else { H = frontsector->GetPlaneTexZ(sector_t::ceiling); wrap = !neg; addh = neg; }
		break;
	case side_t::top:
		if (pegged) { H = frontsector->GetPlaneTexZ(sector_t::ceiling); wrap = !neg; addh = neg; }
		else { H = backsector->GetPlaneTexZ(sector_t::ceiling); addh = !neg; }
		break;
	default:
		if (pegged) { H = rw_frontlowertop; }
		else { H = backsector->GetPlaneTexZ(sector_t::floor); wrap = !neg; addh = neg; }
		break;
	}
	return WallAnchor(tex, yoff, sidey, H, addh, wrap);
}

static bool PlanePartsDiffer(const sector_t *a, const sector_t *b, int pos)
{
	return a->GetXOffset(pos) != b->GetXOffset(pos)
		|| a->GetYOffset(pos) != b->GetYOffset(pos)
		|| a->GetAlpha(pos) != b->GetAlpha(pos);
}

static bool PlaneLookDiffers(const sector_t *a, const sector_t *b, int pos)
{
	return a->GetPlaneLight(pos) != b->GetPlaneLight(pos)
		|| a->GetFlags(pos) != b->GetFlags(pos)
		|| a->ColorMap != b->ColorMap
		|| a->GetXScale(pos) != b->GetXScale(pos)
		|| a->GetYScale(pos) != b->GetYScale(pos)
		|| a->GetAngle(pos) != b->GetAngle(pos);
}

static bool HasLightList(const sector_t *s)
{
	return s->e != nullptr && s->e->XFloor.lightlist.Size() != 0;
}

void R_NewWall(bool prepare)
{
	rw_markmirror = false;
	sidedef = curline->sidedef;
	linedef = curline->linedef;
	if (!r_dontmaplines)
	{
		linedef->flags |= ML_MAPPED;
	}
	toptexture = midtexture = bottomtexture = nullptr;

	if (backsector == nullptr)
	{
		markfloor = markceiling = true;
		if (linedef->special == Line_Mirror && r_drawmirrors)
		{
			rw_markmirror = true;
		}
		else if (linedef->special != Line_Horizon)
		{
			midtexture = WallTexture(sidedef, side_t::mid);
			if (midtexture != nullptr)
			{
				rw_offset_mid = sidedef->GetTextureXOffset(side_t::mid);
				rw_midtexturescalex = sidedef->GetTextureXScale(side_t::mid);
				rw_midtexturescaley = sidedef->GetTextureYScale(side_t::mid);
				rw_midtexturemid = SlotAnchor(side_t::mid, midtexture, (linedef->flags & ML_DONTPEGBOTTOM) != 0);
			}
		}
	}
	else
	{
		rw_frontlowertop = frontsector->GetPlaneTexZ(sector_t::ceiling);

		if (frontsector->GetTexture(sector_t::ceiling) == skyflatnum &&
			backsector->GetTexture(sector_t::ceiling) == skyflatnum)
		{
			// Two skies meet: the upper wall would hide the sky behind it.
			if (rw_havehigh)
			{
				memcpy(walltop + WallC.sx1, wallupper + WallC.sx1, (WallC.sx2 - WallC.sx1) * sizeof(short));
				rw_havehigh = false;
			}
			else if (rw_havelow && frontsector->ceilingplane != backsector->ceilingplane)
			{
				WallMost(walltop, backsector->ceilingplane, &WallC);
			}
			rw_frontlowertop = backsector->GetPlaneTexZ(sector_t::ceiling);
		}

		bool midclip = sidedef->GetTexture(side_t::mid).isValid() &&
			((linedef->flags & (ML_CLIP_MIDTEX | ML_WRAP_MIDTEX)) || (sidedef->Flags & (WALLF_CLIP_MIDTEX | WALLF_WRAP_MIDTEX)));

		if ((rw_backcz1 <= rw_frontfz1 && rw_backcz2 <= rw_frontfz2) ||
			(rw_backfz1 >= rw_frontcz1 && rw_backfz2 >= rw_frontcz2))
		{
			markfloor = markceiling = true;
		}
		else
		{
			markfloor = rw_mustmarkfloor
				|| backsector->floorplane != frontsector->floorplane
				|| backsector->lightlevel != frontsector->lightlevel
				|| backsector->GetTexture(sector_t::floor) != frontsector->GetTexture(sector_t::floor)
				|| PlanePartsDiffer(frontsector, backsector, sector_t::floor)
				|| frontsector->GetHeightSec() != nullptr
				|| PlaneLookDiffers(frontsector, backsector, sector_t::floor)
				|| HasLightList(frontsector) || HasLightList(backsector)
				|| midclip;

			markceiling = (frontsector->GetTexture(sector_t::ceiling) != skyflatnum ||
					backsector->GetTexture(sector_t::ceiling) != skyflatnum)
				&& (rw_mustmarkceiling
				|| backsector->ceilingplane != frontsector->ceilingplane
				|| backsector->lightlevel != frontsector->lightlevel
				|| backsector->GetTexture(sector_t::ceiling) != frontsector->GetTexture(sector_t::ceiling)
				|| PlanePartsDiffer(frontsector, backsector, sector_t::ceiling)
				|| (frontsector->GetHeightSec() != nullptr && frontsector->GetTexture(sector_t::ceiling) != skyflatnum)
				|| PlaneLookDiffers(frontsector, backsector, sector_t::ceiling)
				|| HasLightList(frontsector) || HasLightList(backsector)
				|| midclip);
		}

		if (rw_havehigh)
		{
			toptexture = WallTexture(sidedef, side_t::top);
			if (toptexture != nullptr)
			{
				rw_offset_top = sidedef->GetTextureXOffset(side_t::top);
				rw_toptexturescalex = sidedef->GetTextureXScale(side_t::top);
				rw_toptexturescaley = sidedef->GetTextureYScale(side_t::top);
				rw_toptexturemid = SlotAnchor(side_t::top, toptexture, (linedef->flags & ML_DONTPEGTOP) != 0);
			}
		}
		if (rw_havelow)
		{
			bottomtexture = WallTexture(sidedef, side_t::bottom);
			if (bottomtexture != nullptr)
			{
				rw_offset_bottom = sidedef->GetTextureXOffset(side_t::bottom);
				rw_bottomtexturescalex = sidedef->GetTextureXScale(side_t::bottom);
				rw_bottomtexturescaley = sidedef->GetTextureYScale(side_t::bottom);
				rw_bottomtexturemid = SlotAnchor(side_t::bottom, bottomtexture, (linedef->flags & ML_DONTPEGBOTTOM) != 0);
			}
		}
	}

	// Planes the eye cannot see from this side are not marked.
	if (frontsector->GetHeightSec() == nullptr)
	{
		int planeside = frontsector->floorplane.PointOnSide(viewx, viewy, viewz);
		if (frontsector->floorplane.c < 0) planeside = -planeside;
		if (planeside <= 0) markfloor = false;

		if (frontsector->GetTexture(sector_t::ceiling) != skyflatnum)
		{
			planeside = frontsector->ceilingplane.PointOnSide(viewx, viewy, viewz);
			if (frontsector->ceilingplane.c > 0) planeside = -planeside;
			if (planeside <= 0) markceiling = false;
		}
	}

	FTexture *midtex = backsector == nullptr ? midtexture : WallTexture(sidedef, side_t::mid);
	segtextured = midtex != nullptr || toptexture != nullptr || bottomtexture != nullptr;

	// The sides of 3D floors on an untextured line need the wall's scales too.
	bool fakesides = backsector != nullptr && r_3dfloors != 0
		&& ((backsector->e != nullptr && backsector->e->XFloor.ffloors.Size() != 0)
			|| (frontsector->e != nullptr && frontsector->e->XFloor.ffloors.Size() != 0));
	if (prepare && (segtextured || fakesides || (backsector != nullptr && IsFogBoundary(frontsector, backsector))))
	{
		lwallscale = FRACUNIT;
		if (midtex != nullptr) lwallscale = MulScale16(midtex->ScaleX, sidedef->GetTextureXScale(side_t::mid));
		else if (toptexture != nullptr) lwallscale = MulScale16(toptexture->ScaleX, sidedef->GetTextureXScale(side_t::top));
		else if (bottomtexture != nullptr) lwallscale = MulScale16(bottomtexture->ScaleX, sidedef->GetTextureXScale(side_t::bottom));

		PrepWall(swall, lwall, fixed_t(int64_t(sidedef->TexelLength) * lwallscale), WallC.sx1, WallC.sx2);

		if (fixedcolormap == nullptr && fixedlightlev < 0)
		{
			wallshade = WallShade(sidedef->GetLightLevel(foggy, frontsector->lightlevel));
			int GlobVis = r_WallVisibility;
			rw_lightleft = SafeDivScale12(GlobVis, WallC.clipDepth1);
			int span = WallC.sx2 - WallC.sx1;
			rw_lightstep = span > 0 ? (SafeDivScale12(GlobVis, WallC.clipDepth2) - rw_lightleft) / span : 0;
		}
		else
		{
			rw_lightleft = FRACUNIT;
			rw_lightstep = 0;
		}
	}
}

// The sort key of a depth, the same as a sprite's at that depth so that a sprite standing at a
// wall's depth compares equal to it; the near clip keeps depths far above 1.
static int InverseDepth(int depth)
{
	if (depth <= 1) return 0x7FFFFFFF;
	return int(((uint64_t(1) << 32) / uint32_t(depth)) >> 1);
}

void R_StoreWallRange(int start, int stop)
{
	if (start >= viewwidth || start >= stop)
	{
		I_FatalError("Bad R_StoreWallRange: %i to %i", start, stop);
	}

	R_CheckDrawSegs();
	if (!rw_prepped)
	{
		rw_prepped = true;
		R_NewWall(true);
	}

	rw_offset = sidedef->GetTextureXOffset(side_t::mid);
	rw_light = rw_lightleft + rw_lightstep * (start - WallC.sx1);

	drawseg_t *ds = ds_p;
	ds->sx1 = WallC.sx1;
	ds->sx2 = WallC.sx2;
	ds->depth1 = WallC.clipDepth1;
	ds->depth2 = WallC.clipDepth2;
	ds->leftX = WallC.viewX1;
	ds->leftDepth = WallC.depth1;
	ds->deltaX = WallC.viewX2 - WallC.viewX1;
	ds->deltaDepth = WallC.depth2 - WallC.depth1;
	ds->tmap = WallT;
	ds->invdepth1 = InverseDepth(WallC.clipDepth1);
	ds->invdepth2 = InverseDepth(WallC.clipDepth2);
	ds->x1 = rw_x = short(start);
	ds->x2 = short(stop);
	rw_stopx = stop;
	ds->seg = curline;
	ds->light = ds->lightstep = 0;
	ds->iscale = ds->iscalestep = 0;
	ds->yscale = 0;
	ds->shade = 0;
	ds->fogboundary = 0;
	ds->maskflags = 0;
	ds->fake = (fake3D & 7) ? 1 : 0;
	ds->maskedscale = ds->bkup = ds->maskedcol = ds->bottomclip = ds->topclip = -1;
	ds->silhouette = 0;

	bool maskedsaved = false;
	if (rw_markmirror)
	{
		WallMirrors.Push(ds - drawsegs);
		ds->silhouette = 3;
	}
	else if (backsector == nullptr)
	{
		ds->topclip = R_NewOpening(stop - start);
		clearbufshort(openings + ds->topclip, stop - start, short(viewheight));
		ds->bottomclip = R_NewOpening(stop - start);
		clearbufshort(openings + ds->bottomclip, stop - start, -1);
		ds->silhouette = 3;
	}
	else
	{
		if (rw_frontfz1 > rw_backfz1 || rw_frontfz2 > rw_backfz2 ||
			backsector->floorplane.PointOnSide(viewx, viewy, viewz) < 0)
		{
			ds->silhouette |= 1;
		}
		if (rw_frontcz1 < rw_backcz1 || rw_frontcz2 < rw_backcz2 ||
			backsector->ceilingplane.PointOnSide(viewx, viewy, viewz) < 0)
		{
			ds->silhouette |= 2;
		}
		if (doorclosed || (rw_backcz1 <= rw_frontfz1 && rw_backcz2 <= rw_frontfz2))
		{
			ds->bottomclip = R_NewOpening(stop - start);
			clearbufshort(openings + ds->bottomclip, stop - start, -1);
			ds->silhouette |= 1;
		}
		if (doorclosed || (rw_backfz1 >= rw_frontcz1 && rw_backfz2 >= rw_frontcz2))
		{
			ds->topclip = R_NewOpening(stop - start);
			clearbufshort(openings + ds->topclip, stop - start, short(viewheight));
			ds->silhouette |= 2;
		}

		// The sides of 3D floors on this line: of the back sector's seen from outside, of the
		// front sector's seen from inside.
		if (ds->fake == 0 && r_3dfloors != 0)
		{
			if (backsector->e != nullptr)
			{
				for (const F3DFloor *rover : backsector->e->XFloor.ffloors)
				{
					if ((rover->flags & F3D_RenderSides) && (!(rover->flags & F3D_InvertSides) || (rover->flags & F3D_AllSides)))
					{
						ds->maskflags |= 1;
						break;
					}
				}
			}
			if (frontsector->e != nullptr)
			{
				for (const F3DFloor *rover : frontsector->e->XFloor.ffloors)
				{
					if ((rover->flags & F3D_RenderSides) && (rover->flags & (F3D_AllSides | F3D_InvertSides)))
					{
						ds->maskflags |= 2;
						break;
					}
				}
			}
		}

		if (ds->fake == 0)
		{
			FTextureID midid = sidedef->GetTexture(side_t::mid);
			FTexture *midtex = midid.isValid() ? TexMan(midid) : nullptr;
			bool fog = IsFogBoundary(frontsector, backsector);
			bool skip = ((midtex == nullptr || midtex->UseType == TEXUSE_Null) && ds->maskflags == 0 && !fog)
				|| (rw_ceilstat == 12 && sidedef->GetTexture(side_t::top).isValid())
				|| (rw_floorstat == 3 && sidedef->GetTexture(side_t::bottom).isValid())
				|| WallC.clipDepth1 < 3072 || WallC.clipDepth2 < 3072;
			if (!skip)
			{
				maskedsaved = true;
				ds->bkup = R_NewOpening(stop - start);
				memcpy(openings + ds->bkup, ceilingclip + start, sizeof(short) * (stop - start));
				ds->fogboundary = fog;
				// The sides of 3D floors need the wall's scales even without a middle texture.
				const bool hasmid = midid.isValid() && midtex != nullptr;
				if (hasmid || ds->maskflags != 0)
				{
					if (hasmid) ds->maskflags |= 4;
					ds->maskedcol = R_NewIntOpening(stop - start);
					ds->maskedscale = R_NewIntOpening(stop - start);
					fixed_t yscale = FRACUNIT, xoff = 0;
					if (hasmid)
					{
						yscale = MulScale16(midtex->ScaleY, sidedef->GetTextureYScale(side_t::mid));
						xoff = sidedef->GetTextureXOffset(side_t::mid);
						if (midtex->WorldPanning) xoff = MulScale16(xoff, lwallscale);
					}
					fixed_t *col = (fixed_t *)(openings + ds->maskedcol);
					fixed_t *scale = (fixed_t *)(openings + ds->maskedscale);
					for (int i = start; i < stop; ++i)
					{
						col[i - start] = lwall[i] + xoff;
						scale[i - start] = swall[i];
					}
					fixed_t s1 = MulScale18(scale[0], yscale);
					fixed_t s2 = MulScale18(scale[stop - start - 1], yscale);
					auto awayfromzero = [](fixed_t s) { return s >= 0 && s <= 2 ? 3 : (s >= -2 && s <= -1 ? -3 : s); };
					s1 = awayfromzero(s1);
					s2 = awayfromzero(s2);
					ds->yscale = yscale;
					// |s| >= 3, so 2^32 / s fits.
					ds->iscale = fixed_t((int64_t(1) << 32) / s1);
					fixed_t i2 = fixed_t((int64_t(1) << 32) / s2);
					ds->iscalestep = stop - start >= 1 ? (i2 - ds->iscale) / (stop - start) : 0;
				}
				ds->light = rw_light;
				ds->lightstep = rw_lightstep;
				ds->shade = (sidedef->Flags & WALLF_POLYOBJ) ? wallshade
					: WallShade(sidedef->GetLightLevel(foggy, curline->frontsector->lightlevel));
				if (ds->fogboundary || ds->maskedcol != -1)
				{
					InterestingDrawsegs.Push(ds - drawsegs);
				}
			}
		}
	}

	if (markceiling)
	{
		if (ceilingplane != nullptr) ceilingplane = R_CheckPlane(ceilingplane, start, stop);
		else markceiling = false;
	}
	if (markfloor)
	{
		if (floorplane != nullptr) floorplane = R_CheckPlane(floorplane, start, stop);
		else markfloor = false;
	}

	R_RenderSegLoop();

	if (!(fake3D & 7))
	{
		if (((ds->silhouette & 2) || maskedsaved) && ds->topclip == -1)
		{
			ds->topclip = R_NewOpening(stop - start);
			memcpy(openings + ds->topclip, ceilingclip + start, sizeof(short) * (stop - start));
		}
		if (((ds->silhouette & 1) || maskedsaved) && ds->bottomclip == -1)
		{
			ds->bottomclip = R_NewOpening(stop - start);
			memcpy(openings + ds->bottomclip, floorclip + start, sizeof(short) * (stop - start));
		}
		if (maskedsaved && sidedef->GetTexture(side_t::mid).isValid())
		{
			ds->silhouette |= 3;
		}
		for (DBaseDecal *decal = sidedef->AttachedDecals; decal != nullptr; decal = decal->WallNext)
		{
			R_RenderDecal(sidedef, decal, ds, 0);
		}
	}
	ds_p++;
}

//==========================================================================
//
// Edge rows and texture columns
//
//==========================================================================

void clearbufshort(short *buff, unsigned count, short clear)
{
	unsigned i = 0;
#if defined(__SSE2__)
	const __m128i fill = _mm_set1_epi16(clear);
	for (; i + 8 <= count; i += 8) StoreRows8(buff, int(i), fill);
#endif
	for (; i < count; ++i) buff[i] = clear;
}

void qinterpolatedown16short(short *out, int count, int val, int delta)
{
	int i = 0;
#if defined(__SSE2__)
	// Eight rows a turn. The lanes add the steps in wrapping arithmetic as the loop one by one
	// does, and every row after the shift fits a short, so the packing never saturates.
	if (count >= 8)
	{
		const unsigned d = unsigned(delta), v = unsigned(val);
		__m128i lo = _mm_setr_epi32(int(v), int(v + d), int(v + 2 * d), int(v + 3 * d));
		__m128i hi = _mm_add_epi32(lo, _mm_set1_epi32(int(4 * d)));
		const __m128i step = _mm_set1_epi32(int(8 * d));
		for (; i + 8 <= count; i += 8)
		{
			StoreRows8(out, i, _mm_packs_epi32(_mm_srai_epi32(lo, FRACBITS), _mm_srai_epi32(hi, FRACBITS)));
			lo = _mm_add_epi32(lo, step);
			hi = _mm_add_epi32(hi, step);
		}
		val = int(v + unsigned(i) * d);
	}
#endif
	for (; i < count; ++i)
	{
		out[i] = short(val >> FRACBITS);
		val += delta;
	}
}

// The rows of a line along the wall whose height relative to the eye goes from zl at the left
// end to zr at the right, in the units of the view-edge limits; rowshift brings it to the units
// of the row projection. Ends outside the view are clipped to the crossing of the view's edge.
static int WallMostCore(short *out, int zl, int zr, int topl, int topr, int botl, int botr,
	int rowshift, short abovefill, const FWallCoords *wc)
{
	int x1 = wc->sx1, x2 = wc->sx2;
	int bad = (zl < topl) | ((zr < topr) << 1) | ((zl > botl) << 2) | ((zr > botr) << 3);

	if ((bad & 3) == 3)
	{
		clearbufshort(out + x1, x2 - x1, abovefill);
		return bad;
	}
	if ((bad & 12) == 12)
	{
		clearbufshort(out + x1, x2 - x1, short(viewheight));
		return bad;
	}

	int left = x1, right = x2;
	int dl = wc->clipDepth1, dr = wc->clipDepth2;
	int zleft = zl, zright = zr;

	// The column where the line crosses a view edge whose limits go from lim1 to lim2.
	auto crossing = [&](int lim1, int lim2, int &col, int &depth, int &z)
	{
		int t = SafeDivScale30(zl - lim1, (lim2 + zl - lim1) - zr);
		depth = wc->clipDepth1 + MulScale30(wc->clipDepth2 - wc->clipDepth1, t);
		col = x1 + Scale(MulScale30(wc->clipDepth2, t), x2 - x1, depth);
		if (col < x1) col = x1;
		if (col > x2) col = x2;
		z = zl + MulScale30(zr - zl, t);
	};

	if (bad & 3)
	{
		int col, depth, z;
		crossing(topl, topr, col, depth, z);
		if (bad & 1)
		{
			clearbufshort(out + x1, col - x1, 0);
			left = col; dl = depth; zleft = z;
		}
		else
		{
			clearbufshort(out + col, x2 - col, 0);
			right = col; dr = depth; zright = z;
		}
	}
	if (bad & 12)
	{
		int col, depth, z;
		crossing(botl, botr, col, depth, z);
		if (bad & 4)
		{
			clearbufshort(out + x1, col - x1, short(viewheight));
			if (col > left) { left = col; dl = depth; zleft = z; }
		}
		else
		{
			clearbufshort(out + col, x2 - col, short(viewheight));
			if (col < right) { right = col; dr = depth; zright = z; }
		}
	}

	// After clipping, the visible part can be a single column or nothing at all.
	if (right <= left) return bad;
	fixed_t yl = Scale(zleft >> rowshift, InvZtoScale, dl) + centeryfrac;
	if (right - left == 1 || x1 + 1 >= x2)
	{
		out[left] = short(yl >> FRACBITS);
		for (int x = left + 1; x < right; ++x) out[x] = out[left];
		return bad;
	}
	fixed_t yr = Scale(zright >> rowshift, InvZtoScale, dr) + centeryfrac;
	qinterpolatedown16short(out + left, right - left, yl, (yr - yl) / (right - left));
	return bad;
}

int OWallMost(short *mostbuf, fixed_t z, const FWallCoords *wc)
{
	int a = -(z >> 4);
	int topl = MulScale16(globaluclip, wc->clipDepth1);
	int topr = MulScale16(globaluclip, wc->clipDepth2);
	int botl = MulScale16(globaldclip, wc->clipDepth1);
	int botr = MulScale16(globaldclip, wc->clipDepth2);
	return WallMostCore(mostbuf, a, a, topl, topr, botl, botr, 0, 0, wc);
}

int WallMost(short *mostbuf, const secplane_t &plane, const FWallCoords *wc)
{
	if ((plane.a | plane.b) == 0)
	{
		fixed_t h = plane.c < 0 ? plane.d : -plane.d;
		return OWallMost(mostbuf, h - viewz, wc);
	}

	fixed_t x, y, dx, dy;
	if (!(MirrorFlags & 1))
	{
		x = curline->v1->x; y = curline->v1->y;
		dx = curline->v2->x - x; dy = curline->v2->y - y;
	}
	else
	{
		x = curline->v2->x; y = curline->v2->y;
		dx = curline->v1->x - x; dy = curline->v1->y - y;
	}

	fixed_t lx = x, ly = y;
	if (wc->sx1 == 0)
	{
		int frac = SafeDivScale30(wc->depth1 + wc->viewX1, (wc->viewX1 - wc->viewX2) + (wc->depth1 - wc->depth2));
		lx += MulScale30(frac, dx);
		ly += MulScale30(frac, dy);
	}
	int zl = viewz - plane.ZatPoint(lx, ly);
	int zr = zl;
	if (wc->sx1 + 1 < wc->sx2)
	{
		fixed_t rx = x + dx, ry = y + dy;
		if (wc->sx2 == viewwidth)
		{
			int frac = SafeDivScale30(wc->depth2 - wc->viewX2, wc->viewX1 + wc->depth2 - wc->viewX2 - wc->depth1);
			rx -= MulScale30(frac, dx);
			ry -= MulScale30(frac, dy);
		}
		zr = viewz - plane.ZatPoint(rx, ry);
	}

	int topl = MulScale12(globaluclip, wc->clipDepth1);
	int topr = MulScale12(globaluclip, wc->clipDepth2);
	int botl = MulScale12(globaldclip, wc->clipDepth1);
	int botr = MulScale12(globaldclip, wc->clipDepth2);
	return WallMostCore(mostbuf, zl, zr, topl, topr, botl, botr, 4, -1, wc);
}

// Rounds every column's texture position into the texture at both ends, so that rounding can
// never step outside it.
static void PrepWallRoundFix(fixed_t *lwall, fixed_t walxrepeat, int x1, int x2)
{
	uint32_t r = uint32_t(abs(walxrepeat));
	fixed_t edge = (MirrorFlags & 1) ? fixed_t(r - 1) : 0;
	if (x1 > 0)
	{
		for (int x = x1; x < x2 && uint32_t(lwall[x]) >= r; ++x) lwall[x] = edge;
	}
	for (int x = x2 - 1; x >= x1 && uint32_t(lwall[x]) >= r; --x) lwall[x] = fixed_t(r - 1) - edge;
}

// floor(q) as a fixed_t, saturated at both ends. Clamped first, q always fits the truncating
// conversion, which is then stepped down where it rounded a negative fraction up.
static inline fixed_t FloorToFixed(double q)
{
	q = q < -2147483648.0 ? -2147483648.0 : q;
	q = q > 2147483647.0 ? 2147483647.0 : q;
	int t = int(q);
	return t - (double(t) > q);
}

#if defined(__SSE2__)
// FloorToFixed of two values at once, into the low two lanes.
static inline __m128i FloorToFixed2(__m128d q)
{
	q = _mm_min_pd(_mm_max_pd(q, _mm_set1_pd(-2147483648.0)), _mm_set1_pd(2147483647.0));
	__m128i t = _mm_cvttpd_epi32(q);
	__m128i up = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), q));
	return _mm_add_epi32(t, _mm_shuffle_epi32(up, _MM_SHUFFLE(3, 3, 2, 0)));
}
#endif

static void PrepWallColumns(fixed_t *swall, fixed_t *lwall, fixed_t walxrepeat, int x1, int x2)
{
	double absLength = fabs(double(walxrepeat));
	float scaleStep = WallT.denStep * WallTMapScale2;
	float scaleBase = -WallT.numStep * WallTMapScale2;
	double numStep = WallT.numStep, denStep = WallT.denStep;
	double num = WallT.numOrigin + numStep * (x1 - centerx);
	double den = WallT.denOrigin + denStep * (x1 - centerx);
	const bool flip = walxrepeat < 0;
	int x = x1;
#if defined(__SSE2__)
	// Two columns at a time. Each lane adds the steps one at a time, as the columns one by one
	// would, so every value is the same.
	{
		const __m128d nstep = _mm_set1_pd(numStep), dstep = _mm_set1_pd(denStep);
		const __m128d length = _mm_set1_pd(absLength), half = _mm_set1_pd(0.5);
		const __m128d sstep = _mm_set1_pd(double(scaleStep)), sbase = _mm_set1_pd(double(scaleBase));
		__m128d nums = _mm_set_pd(num + numStep, num), dens = _mm_set_pd(den + denStep, den);
		for (; x + 1 < x2; x += 2)
		{
			const __m128d live = _mm_cmpneq_pd(dens, _mm_setzero_pd());
			const __m128d frac = _mm_and_pd(_mm_div_pd(nums, dens), live);
			__m128d pos = _mm_mul_pd(frac, length);
			if (flip) pos = _mm_sub_pd(length, pos);
			_mm_storel_epi64((__m128i *)(lwall + x), FloorToFixed2(_mm_add_pd(pos, half)));
			if (swall != nullptr)
			{
				const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(frac, sstep), sbase), half);
				_mm_storel_epi64((__m128i *)(swall + x), FloorToFixed2(s));
			}
			nums = _mm_add_pd(_mm_add_pd(nums, nstep), nstep);
			dens = _mm_add_pd(_mm_add_pd(dens, dstep), dstep);
		}
		num = _mm_cvtsd_f64(nums);
		den = _mm_cvtsd_f64(dens);
	}
#endif
	for (; x < x2; ++x)
	{
		double frac = den != 0 ? num / den : 0;
		double pos = flip ? absLength - frac * absLength : frac * absLength;
		lwall[x] = FloorToFixed(pos + 0.5);
		if (swall != nullptr)
		{
			swall[x] = FloorToFixed(frac * scaleStep + scaleBase + 0.5);
		}
		num += numStep;
		den += denStep;
	}
	PrepWallRoundFix(lwall, walxrepeat, x1, x2);
}

void PrepWall(fixed_t *swall, fixed_t *lwall, fixed_t walxrepeat, int x1, int x2)
{
	PrepWallColumns(swall, lwall, walxrepeat, x1, x2);
}

void PrepLWall(fixed_t *lwall, fixed_t walxrepeat, int x1, int x2)
{
	PrepWallColumns(nullptr, lwall, walxrepeat, x1, x2);
}

//==========================================================================
//
// Masked middle textures
//
//==========================================================================

// The projection and texture mapping of a stored wall, as it was when it was drawn.
static void RestoreWallCoords(const drawseg_t *ds)
{
	WallC.sx1 = ds->sx1;
	WallC.sx2 = ds->sx2;
	WallC.viewX1 = ds->leftX;
	WallC.viewX2 = ds->leftX + ds->deltaX;
	WallC.depth1 = ds->leftDepth;
	WallC.depth2 = ds->leftDepth + ds->deltaDepth;
	WallC.clipDepth1 = ds->depth1;
	WallC.clipDepth2 = ds->depth2;
	WallT = ds->tmap;
}

static fixed_t MaskedScaleY;
static const fixed_t *MaskedSWall, *maskedtexturecol;

// One column of a masked middle texture band, lit by the wall's light at that column.
static void BlastMaskedColumn(FTexture *tex, bool lit, void (*draw)(const BYTE *, const FTexture::Span *))
{
	if (lit && basecolormap != nullptr)
	{
		dc_colormap = basecolormap->Maps + (LightLevel(rw_light, wallshade) << 8);
	}
	dc_iscale = MulScale18(MaskedSWall[dc_x], MaskedScaleY);
	if (sprflipvert) sprtopscreen = centeryfrac + MulScale16(dc_texturemid, spryscale);
	else sprtopscreen = centeryfrac - MulScale16(dc_texturemid, spryscale);
	const FTexture::Span *spans;
	const BYTE *pixels = tex->GetColumn(unsigned(maskedtexturecol[dc_x] >> FRACBITS), &spans);
	draw(pixels, spans);
	rw_light += rw_lightstep;
	spryscale += rw_scalestep;
}

// The light band of a sector's light list that covers sclipTop: its colour map and the shade of
// the side lit by it. The masked middle texture takes the light relative only without a light
// source; 3D-floor sides the other way round.
static void LightFromList(sector_t *sec, bool relativeWithSource)
{
	if (fixedlightlev >= 0 || fixedcolormap != nullptr || !HasLightList(sec)) return;
	TArray<lightlist_t> &lightlist = sec->e->XFloor.lightlist;
	for (int i = int(lightlist.Size()) - 1; i >= 0; i--)
	{
		if (lightlist[i].plane.ZatPoint(viewx, viewy) >= sclipTop)
		{
			const lightlist_t &entry = lightlist[i];
			if (entry.extra_colormap != nullptr) basecolormap = entry.extra_colormap;
			bool relative = (entry.lightsource != nullptr) == relativeWithSource;
			int base = entry.p_lightlevel != nullptr ? *entry.p_lightlevel : sec->lightlevel;
			wallshade = WallShade(curline->sidedef->GetLightLevel(foggy, base, !relative));
			return;
		}
	}
}

void R_RenderMaskedSegRange(drawseg_t *ds, int x1, int x2)
{
	sprflipvert = false;
	curline = ds->seg;
	const line_t *line = curline->linedef;
	const side_t *side = curline->sidedef;

	FRenderStyle style = LegacyRenderStyles[(line->flags & ML_ADDTRANS) ? STYLE_Add : STYLE_Translucent];
	fixed_t alpha = MIN<fixed_t>(line->Alpha, FRACUNIT);
	ESPSResult mode = R_SetPatchStyle(style, alpha, 0, 0);
	bool visible = mode != DontDraw;
	if (!visible && !ds->fogboundary && ds->maskflags == 0)
	{
		R_FinishSetPatchStyle();
		return;
	}
	NetUpdate();

	frontsector = curline->frontsector;
	backsector = curline->backsector;
	FTextureID midid = side->GetTexture(side_t::mid);
	FTexture *tex = midid.isValid() ? TexMan(midid) : nullptr;
	if (tex != nullptr && (i_compatflags & COMPATF_MASKEDMIDTEX))
	{
		tex = tex->GetRawTexture();
	}

	// The front sector's light as the eye sees it through a height transfer.
	{
		static sector_t tempsec;
		int floorlight, ceilinglight;
		basecolormap = R_FakeFlat(frontsector, &tempsec, &floorlight, &ceilinglight, false)->ColorMap;
	}
	wallshade = ds->shade;
	rw_lightstep = ds->lightstep;
	rw_light = ds->light + (x1 - ds->x1) * rw_lightstep;
	if (fixedlightlev < 0 && HasLightList(frontsector))
	{
		if (!(fake3D & FAKE3D_CLIPTOP)) sclipTop = frontsector->ceilingplane.ZatPoint(viewx, viewy);
		LightFromList(frontsector, false);
	}
	bool fixed = fixedcolormap != nullptr || fixedlightlev >= 0;
	if (fixedcolormap != nullptr) dc_colormap = fixedcolormap;
	else if (fixedlightlev >= 0 && basecolormap != nullptr) dc_colormap = basecolormap->Maps + fixedlightlev;

	mfloorclip = openings + ds->bottomclip - ds->x1;
	mceilingclip = openings + ds->topclip - ds->x1;

	// The fog of the sector behind the boundary, under whatever the range draws.
	if (ds->fogboundary)
	{
		R_DrawFogBoundary(x1, x2, mceilingclip, mfloorclip);
	}
	// Inside a sky box a middle texture can be held between its sector's planes.
	const bool skyboxclip = CurrentSkybox > 0 && ((line->flags & ML_CLIP_MIDTEX) || (side->Flags & WALLF_CLIP_MIDTEX));

	// A band wholly outside the slice of the 3D-floor pass keeps its sprite clip for the next.
	bool keepclip = false;
	if (visible && tex != nullptr && tex->UseType != TEXUSE_Null && ds->maskedcol != -1
		&& (ds->maskflags == 0 || (ds->maskflags & 4)) && backsector != nullptr)
	{
		MaskedSWall = (const fixed_t *)(openings + ds->maskedscale) - ds->x1;
		maskedtexturecol = (const fixed_t *)(openings + ds->maskedcol) - ds->x1;
		MaskedScaleY = ds->yscale;
		spryscale = ds->iscale + ds->iscalestep * (x1 - ds->x1);
		rw_scalestep = ds->iscalestep;

		fixed_t texheight = tex->GetScaledHeight() << FRACBITS;
		fixed_t sideyscale = side->GetTextureYScale(side_t::mid);
		if (abs(sideyscale) != FRACUNIT) texheight = SafeDivScale16(texheight, abs(sideyscale));
		if (line->flags & ML_DONTPEGBOTTOM)
		{
			dc_texturemid = MAX(frontsector->GetPlaneTexZ(sector_t::floor), backsector->GetPlaneTexZ(sector_t::floor))
				+ texheight;
		}
		else
		{
			dc_texturemid = MIN(frontsector->GetPlaneTexZ(sector_t::ceiling), backsector->GetPlaneTexZ(sector_t::ceiling));
		}
		fixed_t yoff = side->GetTextureYOffset(side_t::mid);

		// The wall as it was stored, for the edge rows of the band.
		RestoreWallCoords(ds);

		if ((line->flags & ML_WRAP_MIDTEX) || (side->Flags & WALLF_WRAP_MIDTEX))
		{
			if (tex->WorldPanning) dc_texturemid = MulScale16(dc_texturemid + yoff - viewz, MaskedScaleY);
			else dc_texturemid = MulScale16(dc_texturemid - viewz, MaskedScaleY) + yoff;
			if (skyboxclip)
			{
				memcpy(wallupper + x1, mceilingclip + x1, (x2 - x1) * sizeof(short));
				memcpy(walllower + x1, mfloorclip + x1, (x2 - x1) * sizeof(short));
				ClipMidtex(x1, x2);
				mceilingclip = wallupper;
				mfloorclip = walllower;
			}
			if (fake3D & FAKE3D_CLIPTOP)
			{
				OWallMost(wallupper, sclipTop - viewz, &WallC);
				for (int i = x1; i < x2; ++i)
				{
					if (wallupper[i] < mceilingclip[i]) wallupper[i] = mceilingclip[i];
				}
				mceilingclip = wallupper;
			}
			if (fake3D & FAKE3D_CLIPBOTTOM)
			{
				OWallMost(walllower, sclipBottom - viewz, &WallC);
				for (int i = x1; i < x2; ++i)
				{
					if (walllower[i] > mfloorclip[i]) walllower[i] = mfloorclip[i];
				}
				mfloorclip = walllower;
			}
			rw_offset = 0;
			rw_pic = tex;
			wallscan_np2_ds(ds, x1, x2, mceilingclip, mfloorclip, MaskedSWall, maskedtexturecol, ds->yscale);
		}
		else
		{
			if (MaskedScaleY < 0)
			{
				MaskedScaleY = -MaskedScaleY;
				sprflipvert = true;
			}
			fixed_t bandTop;
			if (tex->WorldPanning)
			{
				bandTop = yoff + dc_texturemid - viewz;
				dc_texturemid = MulScale16(bandTop, MaskedScaleY);
			}
			else
			{
				bandTop = dc_texturemid - viewz + SafeDivScale16(yoff, MaskedScaleY);
				dc_texturemid = MulScale16(dc_texturemid - viewz, MaskedScaleY) + yoff;
			}
			if (sprflipvert)
			{
				MaskedScaleY = -MaskedScaleY;
				dc_texturemid -= tex->GetHeight() << FRACBITS;
			}
			bool below = MulScale12(globaldclip, ds->depth1) < -bandTop && MulScale12(globaldclip, ds->depth2) < -bandTop;
			bool above = texheight - bandTop < MulScale12(globaluclip, ds->depth1)
				&& texheight - bandTop < MulScale12(globaluclip, ds->depth2);
			if (((fake3D & FAKE3D_CLIPBOTTOM) && bandTop < sclipBottom - viewz)
				|| ((fake3D & FAKE3D_CLIPTOP) && sclipTop - viewz < bandTop - texheight))
			{
				keepclip = true;
			}
			else if (!below && !above)
			{
				fixed_t top = bandTop, bottom = bandTop - texheight;
				if (fake3D & FAKE3D_CLIPTOP) top = MIN(top, sclipTop - viewz);
				if (fake3D & FAKE3D_CLIPBOTTOM) bottom = MAX(bottom, sclipBottom - viewz);
				OWallMost(wallupper, top, &WallC);
				OWallMost(walllower, bottom, &WallC);
				for (int i = x1; i < x2; ++i)
				{
					if (wallupper[i] < mceilingclip[i]) wallupper[i] = mceilingclip[i];
					if (walllower[i] > mfloorclip[i]) walllower[i] = mfloorclip[i];
				}
				if (skyboxclip) ClipMidtex(x1, x2);
				mceilingclip = wallupper;
				mfloorclip = walllower;
				// In a group of four, the light of its last column lights all four.
				R_DrawColumnGroups(x1, x2, mode == DoDraw1,
					[&](void (*draw)(const BYTE *, const FTexture::Span *)) { BlastMaskedColumn(tex, !fixed, draw); });
			}
		}
	}
	R_FinishSetPatchStyle();

	if (ds->maskflags & 3)
	{
		R_RenderFakeWallRange(ds, x1, x2);
	}
	if (keepclip || ds->topclip == -1) return;

	short *top = openings + ds->topclip - ds->x1;
	if ((fake3D & FAKE3D_REFRESHCLIP) && ds->bkup != -1)
	{
		// The next slice clips its sprites by this range again.
		memcpy(openings + ds->topclip, openings + ds->bkup, sizeof(short) * (ds->x2 - ds->x1));
	}
	else
	{
		// Later sprites are no longer clipped from above by this range.
		for (int x = x1; x < x2; ++x) top[x] = short(viewheight);
	}
}

// The texture of a 3D floor's side on this seg, and the side and slot its scales come from.
static FTexture *FakeWallTexture(const F3DFloor *rover, const side_t **scaleside, int *slot)
{
	const side_t *side = curline->sidedef;
	int which = side_t::mid;
	if (rover->flags & F3D_UpperTexture) which = side_t::top;
	else if (rover->flags & F3D_LowerTexture) which = side_t::bottom;
	else side = rover->master != nullptr ? rover->master->sidedef[0] : nullptr;
	if (scaleside != nullptr) *scaleside = side;
	if (slot != nullptr) *slot = which;
	if (side == nullptr) return nullptr;
	FTextureID id = side->GetTexture(which);
	return id.isValid() ? TexMan(id) : nullptr;
}

static bool UsableFakeWall(const F3DFloor *rover)
{
	return (rover->flags & F3D_Exists) && (rover->flags & F3D_RenderSides) && rover->top.plane != nullptr
		&& rover->bottom.plane != nullptr && rover->top.plane->a == 0 && rover->top.plane->b == 0
		&& rover->bottom.plane->a == 0 && rover->bottom.plane->b == 0;
}

void R_RenderFakeWall(drawseg_t *ds, int x1, int x2, F3DFloor *rover)
{
	fixed_t alpha = Scale(rover->alpha, FRACUNIT, 255);
	FRenderStyle style = LegacyRenderStyles[(rover->flags & F3D_Additive) ? STYLE_Add : STYLE_Translucent];
	if (R_SetPatchStyle(style, alpha, 0, 0) == DontDraw)
	{
		R_FinishSetPatchStyle();
		return;
	}

	// The shade is the caller's: the light band that covers the slice, or the wall's own.
	rw_lightstep = ds->lightstep;
	rw_light = ds->light + (x1 - ds->x1) * rw_lightstep;
	if (fixedcolormap != nullptr) dc_colormap = fixedcolormap;
	else if (fixedlightlev >= 0 && basecolormap != nullptr) dc_colormap = basecolormap->Maps + fixedlightlev;
	mfloorclip = openings + ds->bottomclip - ds->x1;
	mceilingclip = openings + ds->topclip - ds->x1;
	MaskedSWall = (const fixed_t *)(openings + ds->maskedscale) - ds->x1;

	const side_t *scaleside;
	int slot;
	FakeWallTexture(rover, &scaleside, &slot);
	const side_t *masterside = rover->master != nullptr ? rover->master->sidedef[0] : nullptr;
	fixed_t xscale = MulScale16(rw_pic->ScaleX, scaleside != nullptr ? scaleside->GetTextureXScale(slot) : FRACUNIT);
	fixed_t yscale = MulScale16(rw_pic->ScaleY, scaleside != nullptr ? scaleside->GetTextureYScale(slot) : FRACUNIT);

	fixed_t yoff = curline->sidedef->GetTextureYOffset(side_t::mid)
		+ (masterside != nullptr ? masterside->GetTextureYOffset(side_t::mid) : 0);
	if (yoff < 0) yoff += rw_pic->GetHeight() << FRACBITS;
	dc_texturemid = rover->model->GetPlaneTexZ(sector_t::ceiling);
	rw_offset = curline->sidedef->GetTextureXOffset(side_t::mid)
		+ (masterside != nullptr ? masterside->GetTextureXOffset(side_t::mid) : 0);
	if (rw_pic->WorldPanning)
	{
		dc_texturemid = MulScale16(dc_texturemid + yoff - viewz, yscale);
		rw_offset = MulScale16(rw_offset, xscale);
	}
	else
	{
		dc_texturemid = yoff + MulScale16(dc_texturemid - viewz, yscale);
	}

	RestoreWallCoords(ds);

	OWallMost(wallupper, sclipTop - viewz, &WallC);
	OWallMost(walllower, sclipBottom - viewz, &WallC);
	for (int i = x1; i < x2; ++i)
	{
		if (wallupper[i] < mceilingclip[i]) wallupper[i] = mceilingclip[i];
		if (walllower[i] > mfloorclip[i]) walllower[i] = mfloorclip[i];
	}
	PrepLWall(lwall, fixed_t(curline->sidedef->TexelLength) * xscale, ds->sx1, ds->sx2);
	// The band the side fills on screen is where its decals may show.
	static short bandtop[MAXWIDTH], bandbottom[MAXWIDTH];
	memcpy(bandtop + x1, wallupper + x1, (x2 - x1) * sizeof(short));
	memcpy(bandbottom + x1, walllower + x1, (x2 - x1) * sizeof(short));
	wallscan_np2_ds(ds, x1, x2, wallupper, walllower, MaskedSWall, lwall, yscale);
	R_FinishSetPatchStyle();

	if (curline->sidedef->AttachedDecals != nullptr)
	{
		rw_lightleft = ds->light - (ds->x1 - ds->sx1) * ds->lightstep;
		rw_lightstep = ds->lightstep;
		R_RenderFakeWallDecals(curline->sidedef, rover->model, x1, x2, bandtop, bandbottom);
	}
}

// Whether two 3D floors of the two sectors hide each other's sides: the same model, or alike in
// solidity where both are solid or neither is opaque.
static bool FakeWallsMatch(const F3DFloor *a, const F3DFloor *b)
{
	if (a->model == b->model) return true;
	return (a->flags & F3D_Solid) == (b->flags & F3D_Solid)
		&& ((a->flags & F3D_Solid) || (a->alpha != 255 && b->alpha != 255));
}

void R_RenderFakeWallRange(drawseg_t *ds, int x1, int x2)
{
	sprflipvert = false;
	curline = ds->seg;
	frontsector = curline->frontsector;
	backsector = curline->backsector;
	if (backsector == nullptr) return;
	if ((ds->maskflags & 3) == 2) std::swap(frontsector, backsector);
	if (backsector->e == nullptr || backsector->e->XFloor.ffloors.Size() == 0) return;

	const fixed_t floorh = backsector->CenterFloor(), ceilh = backsector->CenterCeiling();
	if (!(fake3D & FAKE3D_CLIPBOTTOM)) sclipBottom = floorh;
	if (!(fake3D & FAKE3D_CLIPTOP)) sclipTop = ceilh;
	if (frontsector->CenterCeiling() <= sclipBottom || frontsector->CenterFloor() >= sclipTop) return;

	TArray<F3DFloor *> &back = backsector->e->XFloor.ffloors;
	static TArray<F3DFloor *> nofloors;
	TArray<F3DFloor *> &front = frontsector->e != nullptr ? frontsector->e->XFloor.ffloors : nofloors;
	const int backcount = int(back.Size()), frontcount = int(front.Size());
	const bool up = (fake3D & FAKE3D_DOWN2UP) != 0;

	// The front sector's floor that ends a search from the slice's edge, in the walking
	// direction: the first usable one reaching into the slice from that side.
	auto frontFloor = [&](int n) { return front[up ? frontcount - 1 - n : n]; };
	auto endsSearch = [&](const F3DFloor *f) {
		return up ? f->top.plane->Zat0() > sclipBottom : f->bottom.plane->Zat0() < sclipTop;
	};
	auto overlaps = [&](const F3DFloor *f) {
		return up ? f->bottom.plane->Zat0() < sclipTop : f->top.plane->Zat0() > sclipBottom;
	};

	F3DFloor *draw = nullptr;
	bool passedMatch = false;
	for (int k = 0; k < backcount; ++k)
	{
		F3DFloor *layer = back[up ? backcount - 1 - k : k];
		if (!(layer->flags & F3D_Exists)) continue;
		bool skip = !UsableFakeWall(layer);
		if (!skip)
		{
			fixed_t top = layer->top.plane->Zat0(), bottom = layer->bottom.plane->Zat0();
			skip = up ? (top <= sclipBottom || bottom >= ceilh || top <= floorh)
				: (bottom >= sclipTop || top <= floorh || bottom >= ceilh);
		}
		const bool markedlast = skip && k == backcount - 1;
		if (skip && !markedlast) continue;

		const bool beyond = up ? layer->bottom.plane->Zat0() >= sclipTop : layer->top.plane->Zat0() <= sclipBottom;
		if (beyond || markedlast)
		{
			// The slice lies past the back sector's floors: a floor of the front sector drawn
			// from inside may show its side here.
			if (up && passedMatch) break;
			F3DFloor *partner = nullptr;
			for (int n = 0; n < frontcount; ++n)
			{
				F3DFloor *f = frontFloor(n);
				if (f->model == layer->model) break;
				if (!UsableFakeWall(f) || !endsSearch(f)) continue;
				if (overlaps(f) && (f->flags & (F3D_BothPlanes | F3D_InvertPlanes))) partner = f;
				break;
			}
			if (partner != nullptr && !((partner->flags & F3D_Swimmable) && (layer->flags & F3D_Swimmable)))
			{
				draw = partner;
			}
			break;
		}

		// A floor of the front sector standing against this one hides its side.
		bool matched = false, swimmers = false;
		for (int n = 0; n < frontcount; ++n)
		{
			F3DFloor *f = frontFloor(n);
			if (f->model == layer->model)
			{
				matched = true;
				break;
			}
			if (!UsableFakeWall(f) || !endsSearch(f)) continue;
			if (overlaps(f))
			{
				if (FakeWallsMatch(f, layer)) matched = true;
				else if ((f->flags & F3D_Swimmable) && (layer->flags & F3D_Swimmable)) swimmers = true;
			}
			break;
		}
		if (swimmers) break;
		if (matched)
		{
			// Downwards the slice's side is settled; upwards the search goes on.
			passedMatch = true;
			if (up) continue;
			break;
		}
		draw = layer;
		break;
	}
	if (draw == nullptr) return;
	rw_pic = FakeWallTexture(draw, nullptr, nullptr);
	if (rw_pic == nullptr || rw_pic->UseType == TEXUSE_Null) return;

	basecolormap = frontsector->ColorMap;
	wallshade = ds->shade;
	LightFromList(backsector, true);
	R_RenderFakeWall(ds, x1, x2, draw);
}
