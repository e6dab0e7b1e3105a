// The sky.
#include <math.h>
#include <string.h>

#include "r_sky.h"
#include "g_level.h"
#include "m_fixed.h"
#include "colormaps.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_plane.h"
#include "r_segs.h"
#include "r_state.h"
#include "templates.h"
#include "v_text.h"
#include "m_clampint.h"
#include "printing.h"
#include "r_defs.h"

// Wraps the level's sky textures around the viewer and fills sky planes with them through the wall
// scanner. R_InitSkyMap derives placement, scale and columns per turn; until it has succeeded
// once, sky1cyl is 0 and R_DrawSkyPlane draws nothing. R_UpdateSky sets the scroll. For a plane,
// R_DrawSkyPlane picks textures, angle and offsets into file statics, R_DrawSky loads the
// scanner's globals, and the scanner calls back a column fetcher that reads those statics. They
// describe one plane at a time, so drawing cannot be nested.
FTextureID skyflatnum = FSetTextureID(-1);
FTextureID sky1texture, sky2texture;
fixed_t skytexturemid;
fixed_t skyscale, skyiscale;
bool skystretch;
int sky1cyl, sky2cyl;
double sky1pos, sky2pos;

CUSTOM_CVAR(Bool, r_stretchsky, true, CVF_ARCHIVE)
{
	R_InitSkyMap();
}

// A sky this many rows high fills the view of a 200-row screen when stretched.
static const int SKYSTRETCH_HEIGHT = 228;

// Heights serve as divisors further down (the band period, the back layer's wrap), so a texture
// with an empty side is refused like a missing one.
static inline bool ValidSkyTexture(const FTexture *tex)
{
	return tex != nullptr && tex->GetWidth() > 0 && tex->GetHeight() > 0;
}

// ScaleX is 16.16, so an unscaled texture gives 65536 >> 6 = 1024 columns per turn: one 256 wide
// repeats four times, while one 2048 wide goes round once.
static inline int SkyCylinder(const FTexture *tex)
{
	return MAX<int>(tex->GetWidth(), tex->ScaleX >> 6);
}

void R_InitSkyMap()
{
	FTexture *skytex1 = sky1texture.isValid() ? TexMan(sky1texture, true) : nullptr;
	FTexture *skytex2 = sky2texture.isValid() ? TexMan(sky2texture, true) : nullptr;
	if (!ValidSkyTexture(skytex1)) return;

	if ((level.flags & LEVEL_DOUBLESKY) && ValidSkyTexture(skytex2) && skytex1->GetHeight() != skytex2->GetHeight())
	{
		Printf(TEXTCOLOR_BOLD "Both sky textures must be the same height." TEXTCOLOR_NORMAL "\n");
		// Replacing the global itself, not just the local pointer, makes the heights agree on the
		// next call, so the message is not repeated.
		sky2texture = sky1texture;
		skytex2 = skytex1;
	}
	if (!ValidSkyTexture(skytex2)) skytex2 = skytex1;

	int h = skytex1->GetScaledHeight();
	skystretch = false;
	skytexturemid = 0;
	// Only heights of 128 to 199 can stretch. Shorter skies and one of exactly 200 rows keep a
	// middle of 0; a taller one is shifted by its excess, so 240 unscaled rows give -40.
	if (h >= 128 && h < 200)
	{
		skystretch = r_stretchsky && level.IsFreelookAllowed() && !(level.flags & LEVEL_FORCENOSKYSTRETCH);
		skytexturemid = -28 * FRACUNIT;
	}
	else if (h > 200)
	{
		skytexturemid = MulScale16((200 - h) << FRACBITS, skytex1->ScaleY);
	}

	if (viewwidth != 0 && viewheight != 0 && freelookviewheight > 0)
	{
		skyiscale = (200 << FRACBITS) / freelookviewheight;
		skyscale = (freelookviewheight << FRACBITS) / 200;
		// A FieldOfView of 2048 leaves both scales alone; a wider view shows more texture rows per
		// screen row. With freelookviewheight 400 and 2048, skyiscale is 0.5 and skyscale 2.0.
		skyiscale = fixed_t(int64_t(skyiscale) * FieldOfView / 2048);
		skyscale = fixed_t(int64_t(skyscale) * 2048 / MAX(FieldOfView, 1));
	}

	if (skystretch && h > 0)
	{
		// For h = 128 the scale grows by 228 / 128, about 1.78, and the middle shrinks by the same
		// factor, from -28 to about -15.7 rows.
		skyscale = fixed_t(int64_t(skyscale) * SKYSTRETCH_HEIGHT / h);
		skyiscale = fixed_t(int64_t(skyiscale) * h / SKYSTRETCH_HEIGHT);
		skytexturemid = fixed_t(int64_t(skytexturemid) * h / SKYSTRETCH_HEIGHT);
	}

	sky1cyl = SkyCylinder(skytex1);
	sky2cyl = SkyCylinder(skytex2);
}

int R_SkyScrollWithinTurn(double pos, int cyl)
{
	return ClampToInt(fmod(pos, double(cyl) * 65536.0));
}

void R_UpdateSky(unsigned ms)
{
	// Computed from the absolute time instead of being accumulated, so skipped or repeated calls
	// cause no drift.
	sky1pos = double(ms) * 65536.0 * level.skyspeed1;
	sky2pos = double(ms) * 65536.0 * level.skyspeed2;
}

// The state of the sky plane being drawn.
static fixed_t skymid;
static angle_t skyangle;
static FTexture *frontskytex, *backskytex;
static angle_t skyflip;
static int frontcyl, backcyl;
static int frontpos, backpos;
static fixed_t frontyScale, frontiScale;

// The last four composite columns of a two-layer sky; only neighbouring columns share them.
static DWORD lastskycol[4];
// Each holds every row the drawers may read: up to the power of two above the front layer's height.
enum { SkyColumnRows = 1 << 15 };
static BYTE skybuf[4][SkyColumnRows];
// The slot to overwrite next; the four are reused in turn.
static int skycolplace;

static inline void ClearSkyCache()
{
	lastskycol[0] = lastskycol[1] = lastskycol[2] = lastskycol[3] = 0xFFFFFFFFu;
}

static inline angle_t SkyColumnAngle(int x)
{
	// Flipping every bit of an angle gives -angle - 1, which reverses the direction the sky runs
	// in.
	return (skyangle + xtoviewangle[x]) ^ skyflip;
}

static const BYTE *R_GetOneSkyColumn(FTexture *, int x)
{
	// The 32-bit angle times columns per turn, shifted by 16, is a 16.16 column: a quarter turn,
	// 0x40000000, of 1024 columns gives column 256.
	int col = int((UMulScale16(SkyColumnAngle(x), frontcyl) + frontpos) >> FRACBITS);
	return R_GetColumn(frontskytex, col);
}

static const BYTE *R_GetTwoSkyColumns(FTexture *, int x)
{
	angle_t angle = SkyColumnAngle(x);
	DWORD c1 = (UMulScale16(angle, frontcyl) + frontpos) >> FRACBITS;
	DWORD c2 = (UMulScale16(angle, backcyl) + backpos) >> FRACBITS;
	// Columns 3 and 7 make the key 0x00030007. Textures are not part of it, so the cache must be
	// cleared before another plane's textures are used.
	DWORD key = (c1 << 16) | (c2 & 0xFFFF);

	for (int i = 0; i < 4; ++i)
	{
		if (lastskycol[i] == key) return skybuf[i];
	}

	int slot = skycolplace;
	skycolplace = (skycolplace + 1) & 3;
	lastskycol[slot] = key;

	const BYTE *front = R_GetColumn(frontskytex, int(c1));
	const BYTE *back = R_GetColumn(backskytex, int(c2));
	int fronth = frontskytex->GetHeight(), backh = backskytex->GetHeight();
	int count = MIN<int>(SkyColumnRows, MIN(fronth, backh));
	BYTE *dest = skybuf[slot];
	for (int i = 0; i < count; ++i)
	{
		// Texel 0 of the front layer is transparent and lets the back layer through.
		dest[i] = front[i] != 0 ? front[i] : back[i];
	}
	// Rows of a taller front layer take the back layer from its start again, so every row the
	// drawers may read comes from inside both textures.
	int frontrows = MIN<int>(SkyColumnRows, fronth);
	for (int i = count; i < frontrows; ++i)
	{
		dest[i] = front[i] != 0 ? front[i] : back[i % backh];
	}
	// A front layer of 200 rows wraps at 256 in the drawers, so rows 200 to 255 are zeroed to hide
	// what an earlier column left there.
	int rows = 1 << R_WallHeightBits(frontskytex);
	if (rows > frontrows)
	{
		memset(dest + frontrows, 0, size_t(rows - frontrows));
	}
	return dest;
}

static void R_DrawSkyStriped(visplane_t *pl, FetchColumn getcol)
{
	fixed_t centerysave = centeryfrac;
	short top[MAXWIDTH], bot[MAXWIDTH];

	centeryfrac = centery << FRACBITS;
	int texheight = frontskytex->GetHeight();
	fixed_t period = texheight << FRACBITS;
	int drawheight = MulScale16(texheight, frontyScale);
	// At least one row per band, or the loop below would never advance.
	if (drawheight <= 0) drawheight = 1;
	// The texture row at the top of the view, brought into one repetition; the remainder keeps the
	// sign of a negative position, hence the correction after it.
	fixed_t topfrac = fixed_t((int64_t(skymid) + int64_t(frontiScale) * (1 - centery)) % period);
	if (topfrac < 0) topfrac += period;
	int yl = 0;
	// Screen rows left in the first, partial repetition: 200 rows at scale 2.0 starting from row
	// 50 end at 150 * 2 = 300, and the next band covers 300 to 700.
	int yh = int(((int64_t(period) - topfrac) * frontyScale) >> 32);
	dc_texturemid = fixed_t(topfrac - int64_t(frontiScale) * (1 - centery));

	while (yl < viewheight)
	{
		for (int x = pl->left; x < pl->right; ++x)
		{
			top[x] = short(MAX<int>(yl, pl->top[x]));
			bot[x] = short(MIN<int>(yh, pl->bottom[x]));
		}
		ClearSkyCache();
		wallscan(pl->left, pl->right, top, bot, swall, lwall, frontskytex->ScaleY, getcol);
		yl = yh;
		yh += drawheight;
		// Cancels the scanner's offset from the centre so that texture row 0 lands on the band's
		// first screen row.
		dc_texturemid = fixed_t(int64_t(frontiScale) * (centery - yl - 1));
	}
	centeryfrac = centerysave;
}

static void R_DrawSky(visplane_t *pl)
{
	if (pl->left >= pl->right) return;

	dc_iscale = skyiscale;
	for (int x = pl->left; x < pl->right; ++x)
	{
		swall[x] = skyiscale << 2;
		// Carries the screen column, not a texture column; the fetchers look it up in
		// xtoviewangle. A mirrored view counts from the other side.
		lwall[x] = (MirrorFlags & 1) ? (viewwidth - x) << FRACBITS : x << FRACBITS;
	}
	ClearSkyCache();

	FTexture *savedpic = rw_pic;
	fixed_t savedoffset = rw_offset;
	rw_pic = frontskytex;
	rw_offset = 0;
	frontyScale = frontskytex->ScaleY;
	dc_texturemid = MulScale16(skymid, frontyScale);
	FetchColumn getcol = backskytex == nullptr ? R_GetOneSkyColumn : R_GetTwoSkyColumns;

	int height = frontskytex->GetHeight();
	if ((height & (height - 1)) == 0)
	{
		wallscan(pl->left, pl->right, (const short *)pl->top, (const short *)pl->bottom, swall, lwall,
			frontyScale, getcol);
	}
	else
	{
		// Heights that are not a power of two do not wrap in the drawers: the sky is drawn in
		// horizontal bands of one repetition each.
		frontyScale = DivScale16(skyscale, frontyScale);
		frontiScale = frontyScale != 0 ? fixed_t((int64_t(1) << 32) / frontyScale) : 0;
		if (viewheight <= 600) skymid -= FRACUNIT;
		R_DrawSkyStriped(pl, getcol);
	}
	rw_pic = savedpic;
	rw_offset = savedoffset;
}

void R_DrawSkyPlane(visplane_t *pl)
{
	FTextureID sky1tex = sky1texture;
	if ((level.flags & LEVEL_SWAPSKIES) && !(level.flags & LEVEL_DOUBLESKY))
	{
		sky1tex = sky2texture;
	}
	skymid = skytexturemid;
	skyangle = viewangle;
	skyflip = 0;
	double frontposd = 0, backposd = 0;
	frontskytex = backskytex = nullptr;

	bool normal = true;
	if (pl->sky == 0x40000000)
	{
		frontskytex = sky2texture.isValid() ? TexMan(sky2texture, true) : nullptr;
		frontcyl = sky2cyl;
		frontposd = sky2pos;
		normal = false;
	}
	else if (pl->sky > 0x40000000 && pl->sky - 0x40000001 < numlines)
	{
		const line_t *l = &lines[pl->sky - 0x40000001];
		const side_t *s = l->sidedef[0];
		if (s != nullptr)
		{
			int pos = side_t::top;
			if ((level.flags & LEVEL_SWAPSKIES) && s->GetTexture(side_t::bottom).isValid())
			{
				pos = side_t::bottom;
			}
			FTexture *tex = s->GetTexture(pos).isValid() ? TexMan(s->GetTexture(pos), true) : nullptr;
			if (ValidSkyTexture(tex) && tex->UseType != TEXUSE_Null)
			{
				frontskytex = tex;
				skyangle += s->GetTextureXOffset(pos);
				skymid = s->GetTextureYOffset(pos) - 28 * FRACUNIT;
				// A transferred sky is mirrored unless the line asks otherwise.
				skyflip = l->args[2] ? 0u : ~0u;
				frontcyl = SkyCylinder(tex);
				if (skystretch)
				{
					skymid = fixed_t(int64_t(skymid) * tex->GetScaledHeight() / SKYSTRETCH_HEIGHT);
				}
				normal = false;
			}
		}
	}
	if (normal)
	{
		frontskytex = sky1tex.isValid() ? TexMan(sky1tex, true) : nullptr;
		if ((level.flags & LEVEL_DOUBLESKY) && sky2texture.isValid())
		{
			backskytex = TexMan(sky2texture, true);
			if (!ValidSkyTexture(backskytex)) backskytex = nullptr;
		}
		frontposd = sky1pos;
		backposd = sky2pos;
		frontcyl = sky1cyl;
		backcyl = sky2cyl;
	}
	if (!ValidSkyTexture(frontskytex) || frontcyl <= 0 || sky1cyl <= 0) return;
	// The composite columns hold 512 rows; a taller front layer is drawn alone.
	if (backskytex != nullptr && frontskytex->GetHeight() > 512) backskytex = nullptr;

	frontpos = R_SkyScrollWithinTurn(frontposd, sky1cyl);
	if (backskytex != nullptr)
	{
		// Dropping only the back layer still draws the front one, as R_DrawSky chooses its fetcher
		// by this pointer.
		if (backcyl <= 0 || sky2cyl <= 0) backskytex = nullptr;
		else backpos = R_SkyScrollWithinTurn(backposd, sky2cyl);
	}

	// Skies are at full brightness.
	bool setfixed = fixedcolormap == nullptr;
	// A fixed colormap already in force is kept and also colours the sky; one set here is removed
	// afterwards so that it does not light whatever is drawn next.
	if (setfixed) fixedcolormap = NormalLight.Maps;
	BYTE *savedcolormap = dc_colormap;
	dc_colormap = fixedcolormap;
	R_DrawSky(pl);
	dc_colormap = savedcolormap;
	if (setfixed) fixedcolormap = nullptr;
}
