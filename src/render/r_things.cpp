// Things in the view: projection, sorting and the masked pass.
#include <algorithm>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "r_things.h"
#include "p_user.h"
#include "p_effect.h"
#include "r_sky.h"
#include "v_video.h"
#include "actor.h"
#include "c_console.h"
#include "c_cvars.h"
#include "compatibility.h"
#include "gamedef.h"
#include "d_net.h"
#include "i_system.h"
#include "info.h"
#include "m_alloc.h"
#include "m_fixed.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "sprites.h"
#include "voxels.h"
#include "i_timer.h"
#include "r_voxel.h"
#include "r_3dfloors.h"
#include "r_plane.h"
#include "p_3dfloors.h"
#include "r_draw.h"
#include "r_drawblend.h"
#include "r_columnloop.h"
#include "r_main.h"
#include "r_segs.h"
#include "r_state.h"
#include "templates.h"
#include "tables.h"

EXTERN_CVAR(Bool, r_drawvoxels);

vissprite_t **vissprites, **firstvissprite, **vissprite_p, **lastvissprite;
int MaxVisSprites;
bool DrewAVoxel;
int spriteshade;
vissprite_t **spritesorter;
int spritesortersize, vsprcount;

short *mfloorclip, *mceilingclip;
fixed_t spryscale, sprtopscreen;
bool sprflipvert;

// One more than the widest view, as a voxel looks at the column after its last, and room for
// the last group of eight that a fill writes whole.
enum { SpriteClipWidth = MAXWIDTH + 1 + 7 };
static short clipbot[SpriteClipWidth], cliptop[SpriteClipWidth];

void R_ClearSprites()
{
	vissprite_p = firstvissprite;
	DrewAVoxel = false;
}

vissprite_t *R_NewVisSprite()
{
	if (vissprite_p == lastvissprite)
	{
		ptrdiff_t firstofs = firstvissprite - vissprites;
		ptrdiff_t prevofs = vissprite_p - vissprites;
		int oldcount = MaxVisSprites;
		MaxVisSprites = MaxVisSprites != 0 ? MaxVisSprites * 2 : 128;
		vissprites = (vissprite_t **)M_Realloc(vissprites, sizeof(vissprite_t *) * MaxVisSprites);
		lastvissprite = &vissprites[MaxVisSprites];
		firstvissprite = &vissprites[firstofs];
		vissprite_p = &vissprites[prevofs];
		DPrintf("MaxVisSprites increased to %d\n", MaxVisSprites);
		for (int i = oldcount; i < MaxVisSprites; ++i)
		{
			vissprites[i] = new vissprite_t;
		}
	}
	vissprite_p++;
	return *(vissprite_p - 1);
}

void R_DeinitSprites()
{
	for (int i = 0; i < MaxVisSprites; ++i)
	{
		delete vissprites[i];
	}
	M_Free(vissprites);
	vissprites = firstvissprite = vissprite_p = lastvissprite = nullptr;
	MaxVisSprites = 0;
	M_Free(spritesorter);
	spritesorter = nullptr;
	R_FreeOffscreenBuffers();
	spritesortersize = 0;
}

angle_t R_PointToAngle(fixed_t x, fixed_t y)
{
	return R_PointToAngle2(viewx, viewy, x, y);
}

FDynamicColormap *R_StyledColormap(FRenderStyle style, FDynamicColormap *map, bool addfog)
{
	if (map == nullptr) return nullptr;
	bool invert = (style.Flags & STYLEF_InvertOverlay) != 0;
	if (style.Flags & STYLEF_InvertSource) invert = !invert;
	if (addfog && style == LegacyRenderStyles[STYLE_Add] && (map->Fade & 0xFFFFFF) != 0)
	{
		map = GetSpecialLights(map->Color, 0, map->Desaturate);
	}
	if (style.Flags & STYLEF_FadeToBlack)
	{
		// Inverted, black becomes white: the fade goes there instead.
		map = GetSpecialLights(map->Color, invert ? 0xFFFFFF : 0, map->Desaturate);
		invert = false;
	}
	if (invert) map = GetSpecialLights(map->Color, map->Fade.InverseColor(), map->Desaturate);
	return map;
}

// The light row of a record: fixed maps, full brightness, or by distance, from the map its style
// makes of the light it stands in.
static void R_SetSpriteLight(vissprite_t *vis, FDynamicColormap *map, bool fullbright)
{
	vis->colormapnum = 0;
	if (fixedcolormap == nullptr) map = R_StyledColormap(vis->Style.RenderStyle, map, true);
	BYTE *maps = map != nullptr ? map->Maps : nullptr;
	if (fixedcolormap != nullptr)
	{
		vis->Style.colormap = fixedcolormap;
	}
	else if (maps == nullptr)
	{
		vis->Style.colormap = nullptr;
	}
	else if (fixedlightlev >= 0)
	{
		vis->Style.colormap = maps + fixedlightlev;
	}
	else if (!foggy && fullbright)
	{
		vis->Style.colormap = maps;
	}
	else
	{
		int vis_ = MIN(0x180000, DivScale12(r_SpriteVisibility, MAX(vis->depth, 8192)));
		vis->colormapnum = BYTE(clamp((spriteshade - vis_) >> FRACBITS, 0, NUMCOLORMAPS - 1));
		vis->Style.colormap = maps + (vis->colormapnum << 8);
	}
}

// The fields every kind of thing record takes from its thing and the view; a flat sprite until
// the caller says otherwise.
static void FillThingRecord(vissprite_t *vis, AActor *thing, fixed_t fx, fixed_t fy, fixed_t fz, fixed_t gzb,
	fixed_t gzt, fixed_t depth, int renderflags)
{
	vis->sector = thing->Sector;
	vis->depth = depth;
	vis->worldx = fx;
	vis->worldy = fy;
	vis->worldz = fz;
	vis->bottomz = gzb;
	vis->topz = gzt;
	vis->viewdeltax = fx - viewx;
	vis->viewdeltay = fy - viewy;
	bool bright = (thing->flags5 & MF5_BRIGHT) != 0;
	vis->renderflags = short(renderflags | (bright ? RSF_FULLBRIGHT : 0));
	vis->Style.RenderStyle = thing->RenderStyle;
	vis->Style.alpha = thing->alpha;
	vis->fillcolor = thing->fillcolor;
	vis->Translation = thing->Translation;
	vis->bInMirror = (MirrorFlags & 1) != 0;
	vis->pic = nullptr;
	vis->voxelmodel = false;
	vis->wallsprite = false;
	vis->voxel = nullptr;
}

// Whether all sixteen slots of the frame hold one picture, mirrored in all or in none.
static bool FrameLooksAlike(const spriteframe_t &frame)
{
	if (frame.Flip != 0 && frame.Flip != 0xFFFF) return false;
	static_assert(sizeof(frame.Texture) == 16 * sizeof(int), "a texture number is an int");
#if defined(__SSE2__)
	const __m128i *slots = reinterpret_cast<const __m128i *>(frame.Texture);
	const __m128i first = _mm_set1_epi32(frame.Texture[0].GetIndex());
	const __m128i same = _mm_and_si128(
		_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(slots), first), _mm_cmpeq_epi32(_mm_loadu_si128(slots + 1), first)),
		_mm_and_si128(_mm_cmpeq_epi32(_mm_loadu_si128(slots + 2), first), _mm_cmpeq_epi32(_mm_loadu_si128(slots + 3), first)));
	return _mm_movemask_epi8(same) == 0xFFFF;
#else
	for (int i = 1; i < 16; ++i)
	{
		if (frame.Texture[i] != frame.Texture[0]) return false;
	}
	return true;
#endif
}

void R_ProjectSprite(AActor *thing, int fakeside, F3DFloor *fakefloor, F3DFloor *fakeceiling)
{
	if (thing == nullptr || (thing->renderflags & RF_INVISIBLE) || !thing->RenderStyle.IsVisible(thing->alpha)
		|| !thing->IsVisibleToPlayer())
	{
		return;
	}

	// Where the thing is between its last two tics, as the view is.
	const fixedvec3 pos = thing->InterpolatedPosition(r_TicFrac);
	fixed_t fx = pos.x, fy = pos.y, fz = pos.z + thing->GetBobOffset(r_TicFrac);
	fixed_t spritescaleX = thing->scaleX, spritescaleY = thing->scaleY;
	int renderflags = int(DWORD(thing->renderflags));
	if (spritescaleY < 0)
	{
		spritescaleY = -spritescaleY;
		renderflags ^= RSF_YFLIP;
	}

	// A player's body wears its skin's scale, and a crouching one its crouch sprite.
	int spritenum = thing->sprite;
	if (thing->player != nullptr)
	{
		P_CheckPlayerSprite(thing, spritenum, spritescaleX, spritescaleY);
	}

	// The rotation of a frame seen from the view: 8 rotations when slots 0 and 1 are alike, else 16.
	// A frame that looks the same from every side needs no angle to the thing.
	auto rotation = [&](const spriteframe_t &frame) -> angle_t
	{
		if (FrameLooksAlike(frame)) return 0;
		const angle_t ang = R_PointToAngle(fx, fy);
		return frame.Texture[0] == frame.Texture[1] ? (ang - thing->angle + 0x90000000u) >> 28
			: (ang - thing->angle + 0x88000000u) >> 28;
	};
	FTextureID picnum;
	FVoxelDef *voxel = nullptr;
	if (thing->overrideTexture.isValid())
	{
		// A picture of the thing's own, animated; one that belongs to a rotated sprite frame turns
		// with the thing like any sprite.
		picnum = thing->overrideTexture;
		FTexture *own = TexMan(picnum);
		if (own == nullptr || own->UseType == TEXUSE_Null) return;
		picnum = own->Id;
		if (own->Rotations != 0xFFFF && own->Rotations < SpriteFrames.Size())
		{
			const spriteframe_t &frame = SpriteFrames[own->Rotations];
			angle_t rot = rotation(frame);
			picnum = frame.Texture[rot];
			if (frame.Flip & (1 << rot)) renderflags ^= RSF_XFLIP;
		}
	}
	else
	{
		if (spritenum < 0 || unsigned(spritenum) >= sprites.Size())
		{
			DPrintf("R_ProjectSprite: invalid sprite number %u\n", unsigned(spritenum));
			return;
		}
		const spritedef_t &sprdef = sprites[spritenum];
		if (thing->frame >= sprdef.numframes) return;
		const spriteframe_t &sprframe = SpriteFrames[sprdef.spriteframes + thing->frame];
		angle_t rot = rotation(sprframe);
		picnum = sprframe.Texture[rot];
		if (sprframe.Flip & (1 << rot)) renderflags ^= RSF_XFLIP;
		voxel = r_drawvoxels && sprframe.Voxel != nullptr && sprframe.Voxel->Voxel != nullptr
			&& sprframe.Voxel->Voxel->NumMips > 0 ? sprframe.Voxel : nullptr;
	}
	if (spritescaleX < 0)
	{
		spritescaleX = -spritescaleX;
		renderflags ^= RSF_XFLIP;
	}

	FTexture *tex = picnum.isValid() ? TexMan[picnum] : nullptr;
	if (voxel == nullptr && (tex == nullptr || tex->UseType == TEXUSE_Null || tex->GetWidth() == 0)) return;
	if ((renderflags & RSF_SPRITETYPEMASK) == RSF_WALLSPRITE)
	{
		R_ProjectWallSprite(thing, fx, fy, fz, picnum, spritescaleX, spritescaleY, renderflags);
		return;
	}

	// A picture of scale 1.0, as most are, is divided by none of its scales: each division would
	// give back what it divides.
	const bool unscaledx = voxel == nullptr && tex->ScaleX == FRACUNIT;
	const bool unscaledy = voxel == nullptr && tex->ScaleY == FRACUNIT;
	fixed_t tr_x = fx - viewx, tr_y = fy - viewy;
	fixed_t tz = DMulScale20(tr_x, viewtancos, tr_y, viewtansin);
	if (voxel == nullptr && tz < 8192) return;
	fixed_t tx = DMulScale16(tr_x, viewsin, -tr_y, viewcos);
	if (MirrorFlags & 1) tx = -tx;
	if (abs(tz) < (abs(tx) >> (voxel == nullptr ? 6 : 7))) return;

	fixed_t gzt, gzb;
	if (voxel != nullptr)
	{
		const FVoxelMipLevel &mip = voxel->Voxel->Mips[0];
		spritescaleX = MulScale16(spritescaleX, voxel->Scale);
		spritescaleY = MulScale16(spritescaleY, voxel->Scale);
		gzt = fz + MulScale8(spritescaleY, mip.PivotZ) - thing->floorclip;
		gzb = fz + MulScale8(spritescaleY, mip.PivotZ - (mip.SizeZ << 8));
		if (gzt <= gzb) return;
	}
	else
	{
		const int topoffset = unscaledy ? tex->TopOffset : tex->GetScaledTopOffset();
		gzt = fz + spritescaleY * topoffset;
		gzb = fz + spritescaleY * (topoffset - (unscaledy ? tex->GetHeight() : tex->GetScaledHeight()));
	}

	sector_t *heightsec = thing->Sector != nullptr ? thing->Sector->GetHeightSec() : nullptr;
	if (heightsec != nullptr)
	{
		if (fakeside == 2)
		{
			if (gzt < heightsec->ceilingplane.ZatPoint(fx, fy)) return;
		}
		else if (fakeside == 1)
		{
			if (gzb >= heightsec->floorplane.ZatPoint(fx, fy)) return;
		}
		else
		{
			if (gzt < heightsec->floorplane.ZatPoint(fx, fy)) return;
			if (!(heightsec->MoreFlags & SECF_FAKEFLOORONLY) && gzb >= heightsec->ceilingplane.ZatPoint(fx, fy)) return;
		}
	}

	if (voxel != nullptr)
	{
		vissprite_t *vis = R_NewVisSprite();
		vis->x1 = short(WindowLeft);
		vis->x2 = short(WindowRight);
		vis->xscale = spritescaleX;
		vis->yscale = spritescaleY;
		vis->invdepth = fixed_t(DivScale32(1, MAX(tz, 8192)) >> 1);
		vis->footclip = thing->floorclip;
		vis->texturemid = 0;
		vis->startfrac = 0;
		vis->xstep = 0;
		vis->angle = thing->angle + voxel->AngleOffset;
		int spin = (thing->flags & MF_DROPPED) ? voxel->DroppedSpin : voxel->PlacedSpin;
		if (spin != 0)
		{
			// Whole turns dropped before the conversion: a fast spin from an add-on, late in a
			// session, turns further than a 64-bit integer holds.
			double ang = double(I_FPSTime()) * spin / 1000.0;
			vis->angle -= angle_t(int64_t(fmod(ang * 11930465.0, 4294967296.0)));
		}
		vis->viewpointx = viewx;
		vis->viewpointy = viewy;
		vis->viewpointz = viewz;
		vis->viewpointangle = viewangle;
		FillThingRecord(vis, thing, fx, fy, fz - thing->floorclip, gzb, gzt, tz, renderflags);
		vis->heightsec = heightsec;
		vis->FakeFlatStat = BYTE(fakeside);
		vis->fakefloor = fakefloor;
		vis->fakeceiling = fakeceiling;
		vis->voxelmodel = true;
		vis->voxel = voxel->Voxel;
		DrewAVoxel = true;
		R_SetSpriteLight(vis, basecolormap, (vis->renderflags & RSF_FULLBRIGHT) != 0);
		return;
	}

	fixed_t xscale = DivScale12(centerxfrac, tz);
	// Wholly above or below the screen.
	if (MulScale12(globaluclip, tz) > viewz - gzb || MulScale12(globaldclip, tz) < viewz - gzt) return;
	if (MirrorFlags & 1) renderflags ^= RSF_XFLIP;

	int width = tex->GetWidth();
	fixed_t scalemul = unscaledx ? spritescaleX : DivScale16(spritescaleX, tex->ScaleX);
	tx -= ((renderflags & RSF_XFLIP) ? (width - tex->LeftOffset - 1) : tex->LeftOffset) * scalemul;
	int x1 = centerx + MulScale32(tx, xscale);
	if (x1 >= WindowRight) return;
	tx += width * scalemul;
	int x2 = centerx + MulScale32(tx, xscale);
	if (x2 < WindowLeft || x2 <= x1) return;

	xscale = unscaledx ? MulScale16(spritescaleX, xscale) : SafeDivScale16(MulScale16(spritescaleX, xscale), tex->ScaleX);
	fixed_t iscale = (width << FRACBITS) / (x2 - x1);
	fixed_t yscale = unscaledy ? spritescaleY : SafeDivScale16(spritescaleY, tex->ScaleY);

	vissprite_t *vis = R_NewVisSprite();
	vis->xscale = xscale;
	vis->yscale = Scale(InvZtoScale, yscale, tz << 4);
	vis->invdepth = fixed_t(DivScale32(1, tz) >> 1);
	const bool unitscale = yscale == FRACUNIT;
	vis->footclip = unitscale ? thing->floorclip : SafeDivScale16(thing->floorclip, yscale);
	vis->texturemid = (tex->TopOffset << FRACBITS)
		- (unitscale ? viewz + thing->floorclip - fz : SafeDivScale16(viewz + thing->floorclip - fz, yscale));
	vis->x1 = short(MAX(x1, WindowLeft));
	vis->x2 = short(MIN(x2, WindowRight));
	vis->angle = thing->angle;
	if (renderflags & RSF_XFLIP)
	{
		vis->startfrac = (width << FRACBITS) - 1;
		vis->xstep = -iscale;
	}
	else
	{
		vis->startfrac = 0;
		vis->xstep = iscale;
	}
	if (vis->x1 > x1) vis->startfrac += vis->xstep * (vis->x1 - x1);

	FillThingRecord(vis, thing, fx, fy, fz, gzb, gzt, tz, renderflags);
	vis->heightsec = heightsec;
	vis->FakeFlatStat = BYTE(fakeside);
	vis->fakefloor = fakefloor;
	vis->fakeceiling = fakeceiling;
	vis->pic = tex;

	R_SetSpriteLight(vis, basecolormap, (vis->renderflags & RSF_FULLBRIGHT) != 0);
}

void R_ProjectWallSprite(AActor *thing, fixed_t fx, fixed_t fy, fixed_t fz, FTextureID picnum, fixed_t xscale,
	fixed_t yscale, int renderflags)
{
	FTexture *pic = TexMan(picnum, true);
	if (pic == nullptr) return;
	// The plane runs across the thing's facing.
	const unsigned ang = (thing->angle + ANG90) >> ANGLETOFINESHIFT;
	const fixed_t cosa = finecosine[ang], sina = finesine[ang];
	const fixed_t left = pic->GetScaledLeftOffset() * xscale;
	const fixed_t width = pic->GetScaledWidth() * xscale;
	const fixed_t lx = fx - MulScale16(left, cosa) - viewx, ly = fy - MulScale16(left, sina) - viewy;
	FWallCoords wallc;
	if (wallc.Init(lx, ly, lx + MulScale16(width, cosa), ly + MulScale16(width, sina), 3072)) return;
	if (wallc.sx1 >= WindowRight || wallc.sx2 <= WindowLeft) return;

	// The origin may lie behind the eye while the plane runs out in front of it.
	const fixed_t depth = DMulScale20(fx - viewx, viewtancos, fy - viewy, viewtansin);
	const fixed_t gzt = fz + yscale * pic->GetScaledTopOffset();
	const fixed_t gzb = fz + yscale * (pic->GetScaledTopOffset() - pic->GetScaledHeight());

	vissprite_t *vis = R_NewVisSprite();
	vis->x1 = short(MAX<int>(wallc.sx1, WindowLeft));
	vis->x2 = short(MIN<int>(wallc.sx2, WindowRight));
	vis->xscale = xscale;
	vis->yscale = yscale;
	vis->invdepth = fixed_t(DivScale32(1, depth) >> 1);
	FillThingRecord(vis, thing, fx, fy, fz, gzb, gzt, depth, renderflags);
	vis->heightsec = nullptr;
	vis->angle = thing->angle;
	vis->footclip = 0;
	vis->texturemid = 0;
	vis->startfrac = 0;
	vis->xstep = 0;
	vis->FakeFlatStat = 0;
	vis->fakefloor = vis->fakeceiling = nullptr;
	vis->pic = pic;
	vis->wallsprite = true;
	vis->wallc = wallc;
	int level = (spriteshade - MIN(0x180000, DivScale12(r_SpriteVisibility, MAX(depth, 8192)))) >> FRACBITS;
	vis->colormapnum = BYTE(clamp(level, 0, NUMCOLORMAPS - 1));
	vis->Style.colormap = basecolormap != nullptr && basecolormap->Maps != nullptr
		? basecolormap->Maps + (vis->colormapnum << 8) : nullptr;
}

void R_DrawWallSprite(vissprite_t *spr)
{
	const FWallCoords &wallc = spr->wallc;
	const int x1 = MAX<int>(spr->x1, wallc.sx1), x2 = MIN<int>(spr->x2, wallc.sx2);
	if (x1 >= x2) return;
	FTexture *tex = spr->pic;
	const int width = tex->GetWidth();

	const FWallCoords savecoord = WallC;
	const FWallTmapVals savetmap = WallT;
	WallC = wallc;
	WallT.InitFromWallCoords(&WallC);
	PrepWall(swall, lwall, width << FRACBITS, x1, x2);
	fixed_t yscale = spr->yscale;
	dc_texturemid = SafeDivScale16(spr->topz - viewz, yscale);
	if (spr->renderflags & RSF_XFLIP)
	{
		for (int x = x1; x < x2; ++x) lwall[x] = (width << FRACBITS) - 1 - lwall[x];
	}

	// Light, recomputed per column from the plane's depth unless something fixes it.
	FDynamicColormap *map = basecolormap;
	const bool addfog = spr->Style.RenderStyle == LegacyRenderStyles[STYLE_Add] && map != nullptr
		&& (map->Fade & 0xFFFFFF) != 0;
	if (addfog) map = GetSpecialLights(map->Color, 0, map->Desaturate);
	const int shade = 0x3D0000 - (spr->sector->lightlevel + r_actualextralight) * 0x4000;
	const int GlobVis = r_WallVisibility;
	rw_lightleft = SafeDivScale12(GlobVis, wallc.clipDepth1);
	const int span = wallc.sx2 - wallc.sx1;
	rw_lightstep = span > 0 ? (SafeDivScale12(GlobVis, wallc.clipDepth2) - rw_lightleft) / span : 0;
	rw_light = rw_lightleft + (x1 - wallc.sx1) * rw_lightstep;

	R_SetWallSpriteTile(tex, yscale, (spr->renderflags & RSF_YFLIP) != 0);

	dc_colormap = spr->Style.colormap;
	ESPSResult mode = R_SetPatchStyle(spr->Style.RenderStyle, spr->Style.alpha, int(spr->Translation), spr->fillcolor);
	if (!addfog) map = basecolormap;
	bool perColumn = false;
	if (fixedlightlev >= 0) dc_colormap = map != nullptr ? map->Maps + fixedlightlev : nullptr;
	else if (fixedcolormap != nullptr) dc_colormap = fixedcolormap;
	else if (!foggy && (spr->renderflags & RSF_FULLBRIGHT)) dc_colormap = map != nullptr ? map->Maps : nullptr;
	else perColumn = map != nullptr && map->Maps != nullptr;

	if (mode != DontDraw && (perColumn || dc_colormap != nullptr))
	{
		R_DrawColumnGroups(x1, x2, mode == DoDraw1, [&](void (*draw)(const BYTE *, const FTexture::Span *)) {
			if (perColumn)
			{
				int level = (shade - MIN(0x180000, rw_light)) >> FRACBITS;
				dc_colormap = map->Maps + (clamp(level, 0, NUMCOLORMAPS - 1) << 8);
			}
			R_WallSpriteColumn(draw);
		});
	}
	R_FinishSetPatchStyle();
	sprflipvert = false;
	WallC = savecoord;
	WallT = savetmap;
	NetUpdate();
}

//==========================================================================
//
// Particles: small filled squares, projected like sprites and drawn as
// translucent rectangles in the masked pass.
//
//==========================================================================

void R_ProjectParticle(particle_t *particle, sector_t *sector, int shade, int fakeside)
{
	const fixed_t tr_x = particle->x - viewx, tr_y = particle->y - viewy;
	const fixed_t depth = DMulScale20(tr_x, viewtancos, tr_y, viewtansin);
	if (depth < 8192) return;
	fixed_t tx = DMulScale20(tr_x, viewsin, -tr_y, viewcos);
	// A mirrored view flips x (the small offset is below a pixel at any depth that is drawn).
	if (MirrorFlags & 1) tx = viewwidth - tx - 1;
	if (abs(tx) >= depth) return;

	const int xscale = centerx * (0x10000000 / depth);
	const fixed_t half = fixed_t(particle->size) << 9;
	const int x1 = MAX<int>(WindowLeft, (centerxfrac + MulScale12(tx - half, xscale)) >> FRACBITS);
	const int x2 = MIN<int>(WindowRight, (centerxfrac + MulScale12(tx + half, xscale)) >> FRACBITS);
	if (x1 >= x2) return;

	const fixed_t yscale = MulScale16(yaspectmul, xscale);
	const fixed_t h = half * 16;
	int y1 = (centeryfrac - MulScale16(particle->z + h - viewz, yscale)) >> FRACBITS;
	int y2 = (centeryfrac - MulScale16(particle->z - h - viewz, yscale)) >> FRACBITS;
	y1 = MAX<int>(y1, MAX(ceilingclip[x1], ceilingclip[x2 - 1]));
	y2 = MIN<int>(y2, MIN(floorclip[x1], floorclip[x2 - 1]) - 1);
	if (y2 < y1) return;

	// Outside the planes of its sector, or of the part of a height transfer the eye sees.
	sector_t *hs = sector->GetHeightSec();
	const secplane_t *top, *bottom;
	FTextureID toppic, botpic;
	FDynamicColormap *map;
	if (hs == nullptr)
	{
		top = &sector->ceilingplane;
		bottom = &sector->floorplane;
		toppic = sector->GetTexture(sector_t::ceiling);
		botpic = sector->GetTexture(sector_t::floor);
		map = sector->ColorMap;
	}
	else if (fakeside == 2)	// the eye above the transferred ceiling
	{
		top = &sector->ceilingplane;
		bottom = &hs->ceilingplane;
		toppic = sector->GetTexture(sector_t::ceiling);
		botpic = hs->GetTexture(sector_t::ceiling);
		map = hs->ColorMap;
	}
	else if (fakeside == 1)	// the eye below the transferred floor
	{
		top = &hs->floorplane;
		bottom = &sector->floorplane;
		toppic = hs->GetTexture(sector_t::floor);
		botpic = sector->GetTexture(sector_t::floor);
		map = hs->ColorMap;
	}
	else
	{
		top = &hs->ceilingplane;
		bottom = &hs->floorplane;
		toppic = hs->GetTexture(sector_t::ceiling);
		botpic = hs->GetTexture(sector_t::floor);
		map = sector->ColorMap;
	}
	if (botpic != skyflatnum && particle->z < bottom->ZatPoint(particle->x, particle->y)) return;
	if (toppic != skyflatnum && particle->z >= top->ZatPoint(particle->x, particle->y)) return;

	vissprite_t *vis = R_NewVisSprite();
	vis->heightsec = hs;
	vis->xscale = vis->yscale = xscale;
	vis->depth = depth;
	vis->invdepth = fixed_t(DivScale32(1, depth) >> 1);
	vis->worldx = particle->x;
	vis->worldy = particle->y;
	vis->worldz = particle->z;
	vis->bottomz = y1;
	vis->topz = y2;
	vis->x1 = short(x1);
	vis->x2 = short(x2);
	vis->angle = 0;
	// Frames with a voxel sort by these distances: a particle is as far as it stands.
	vis->viewdeltax = tr_x;
	vis->viewdeltay = tr_y;
	vis->Translation = 0;
	vis->startfrac = particle->color >> 24;
	vis->xstep = 0;
	vis->texturemid = 0;
	vis->pic = nullptr;
	vis->voxel = nullptr;
	vis->voxelmodel = 0;
	vis->wallsprite = 0;
	vis->bInMirror = (MirrorFlags & 1) != 0;
	vis->renderflags = short(particle->trans);
	vis->FakeFlatStat = BYTE(fakeside);
	vis->fakefloor = vis->fakeceiling = nullptr;
	vis->footclip = 0;
	vis->fillcolor = 0;
	vis->sector = sector;
	vis->colormapnum = 0;
	vis->Style.alpha = FRACUNIT;
	vis->Style.RenderStyle = LegacyRenderStyles[STYLE_Normal];

	BYTE *maps = map != nullptr ? map->Maps : NormalLight.Maps;
	if (fixedlightlev >= 0)
	{
		vis->Style.colormap = maps + fixedlightlev;
	}
	else if (fixedcolormap != nullptr)
	{
		vis->Style.colormap = fixedcolormap;
	}
	else if (particle->bright)
	{
		vis->Style.colormap = maps;
	}
	else
	{
		const int dist = MIN(0x180000, MulScale15(0x10000000 / depth, r_SpriteVisibility));
		vis->colormapnum = BYTE(clamp((shade - dist) >> FRACBITS, 0, NUMCOLORMAPS - 1));
		vis->Style.colormap = maps + (vis->colormapnum << 8);
	}
}

// The masked middle textures behind a particle are drawn before it, since the particle is not
// clipped by them as sprites are.
static void R_DrawMaskedSegsBehindParticle(const vissprite_t *vis)
{
	const int x1 = vis->x1, x2 = vis->x2;
	for (size_t i = InterestingDrawsegs.Size(); i-- > FirstInterestingDrawseg;)
	{
		drawseg_t *ds = drawsegs + InterestingDrawsegs[i];
		if (ds->fake != 0 || ds->x1 >= x2 || ds->x2 <= x1) continue;
		const int span = ds->sx2 - ds->sx1;
		const int invdepth = span != 0
			? Scale(ds->invdepth2 - ds->invdepth1, (x1 + x2) / 2 - ds->sx1, span) + ds->invdepth1
			: ds->invdepth1;
		if (invdepth < vis->invdepth)
		{
			R_RenderMaskedSegRange(ds, MAX<int>(ds->x1, x1), MIN<int>(ds->x2, x2));
		}
	}
}

void R_DrawParticle(vissprite_t *vis)
{
	const BYTE color = vis->Style.colormap != nullptr ? vis->Style.colormap[vis->startfrac & 255] : BYTE(vis->startfrac);
	R_DrawMaskedSegsBehindParticle(vis);

	const DWORD fglevel = DWORD((vis->renderflags + 1) << 8) & 0xFFFFFC00u;
	const DWORD bglevel = FRACUNIT - MIN<DWORD>(fglevel, FRACUNIT);
	const DWORD fg = Col2RGB8[MIN<DWORD>(fglevel, FRACUNIT) >> 10][color];
	const DWORD *bg2rgb = Col2RGB8[bglevel >> 10];
	const int pitch = RenderTarget->GetPitch();
	BYTE *row = RenderTarget->GetBuffer() + (vis->bottomz + viewwindowy) * pitch + viewwindowx + vis->x1;
	for (int y = vis->bottomz; y <= vis->topz; ++y, row += pitch)
	{
		for (int x = 0; x < vis->x2 - vis->x1; ++x)
		{
			DWORD v = (fg + bg2rgb[row[x]]) | 0x01F07C1F;
			row[x] = RGB32k.All[v & (v >> 15)];
		}
	}
}

void R_AddSprites(sector_t *sec, int lightlevel, int fakeside)
{
	if (sec->thinglist == nullptr || sec->validcount == validcount) return;
	sec->validcount = validcount;
	spriteshade = 0x3D0000 - (lightlevel + r_actualextralight) * 0x4000;
	// The solid, opaque 3D floors of the sector being walked that a thing stands on or under
	// hide its feet or head in the slices of the masked pass.
	TArray<F3DFloor *> *ffloors = frontsector != nullptr && frontsector->e != nullptr && frontsector->e->XFloor.ffloors.Size() != 0
		? &frontsector->e->XFloor.ffloors : nullptr;
	for (AActor *thing = sec->thinglist; thing != nullptr; thing = thing->sectorNext)
	{
		// The next thing's fields that projection reads are asked for while this one is projected.
		if (const AActor *next = thing->sectorNext)
		{
			__builtin_prefetch(&next->renderflags);
			__builtin_prefetch(&next->x);
			__builtin_prefetch(&next->TicStartX);
			__builtin_prefetch(&next->Sector);
			__builtin_prefetch(&next->sprite);
			__builtin_prefetch(&next->scaleX);
			__builtin_prefetch(&next->floorclip);
		}
		F3DFloor *fakefloor = nullptr, *fakeceiling = nullptr;
		if (ffloors != nullptr)
		{
			const DWORD needed = F3D_Exists | F3D_RenderPlanes | F3D_Solid;
			for (F3DFloor *rover : *ffloors)
			{
				if ((rover->flags & needed) != needed || rover->alpha != 255) continue;
				if (fakefloor == nullptr && rover->top.plane->a == 0 && rover->top.plane->b == 0
					&& rover->top.plane->Zat0() <= thing->z)
				{
					fakefloor = rover;
				}
				if (rover->bottom.plane->a == 0 && rover->bottom.plane->b == 0
					&& rover->bottom.plane->Zat0() >= thing->z + thing->height)
				{
					fakeceiling = rover;
				}
			}
		}
		R_ProjectSprite(thing, fakeside, fakefloor, fakeceiling);
	}
}

bool sv_compare(vissprite_t *a, vissprite_t *b)
{
	return a->invdepth > b->invdepth;
}

bool sv_compare2d(vissprite_t *a, vissprite_t *b)
{
	double da = double(a->viewdeltax) * a->viewdeltax + double(a->viewdeltay) * a->viewdeltay;
	double db = double(b->viewdeltax) * b->viewdeltax + double(b->viewdeltay) * b->viewdeltay;
	return da < db;
}

// Fewer records than this are sorted by comparison: the byte passes' fixed cost outweighs it.
enum { RadixSortMin = 48 };

// Sorts the records as a stable sort with sv_compare does, nearest (the greatest inverse depth)
// first and records of one depth in the order given, by the bytes of the depth from the lowest
// up: a busy view's hundreds of records cost at most four passes without a branch on their order,
// and a byte that all records share costs no pass.
static void RadixSortNearestFirst(vissprite_t **sorter, int count)
{
	struct Keyed
	{
		uint32_t key;
		vissprite_t *spr;
	};
	static TArray<Keyed> buffers[2];
	for (TArray<Keyed> &buffer : buffers)
	{
		if (buffer.Size() < unsigned(count)) buffer.Resize(count);
	}
	Keyed *from = &buffers[0][0], *to = &buffers[1][0];
	unsigned counts[4][256] = {};
	for (int i = 0; i < count; ++i)
	{
		// The inverse depth's order as an unsigned number, turned round so that nearer is less.
		const uint32_t key = ~(uint32_t(sorter[i]->invdepth) ^ 0x80000000u);
		from[i] = { key, sorter[i] };
		for (int b = 0; b < 4; ++b) ++counts[b][(key >> (8 * b)) & 0xFF];
	}
	for (int b = 0; b < 4; ++b)
	{
		unsigned *digit = counts[b];
		if (digit[(from[0].key >> (8 * b)) & 0xFF] == unsigned(count)) continue;
		unsigned at = 0;
		for (unsigned &n : counts[b])
		{
			const unsigned here = n;
			n = at;
			at += here;
		}
		for (int i = 0; i < count; ++i)
		{
			to[digit[(from[i].key >> (8 * b)) & 0xFF]++] = from[i];
		}
		std::swap(from, to);
	}
	for (int i = 0; i < count; ++i) sorter[i] = from[i].spr;
}

void R_SortVisSprites(bool (*compare)(vissprite_t *, vissprite_t *), size_t first)
{
	vsprcount = int(vissprite_p - &vissprites[first]);
	if (vsprcount == 0) return;
	if (spritesortersize < MaxVisSprites)
	{
		M_Free(spritesorter);
		spritesorter = (vissprite_t **)M_Malloc(sizeof(vissprite_t *) * MaxVisSprites);
		spritesortersize = MaxVisSprites;
	}
	if (!(i_compatflags & COMPATF_SPRITESORT))
	{
		for (int i = 0; i < vsprcount; ++i) spritesorter[i] = vissprites[first + i];
	}
	else
	{
		for (int i = 0; i < vsprcount; ++i) spritesorter[i] = vissprites[first + vsprcount - i - 1];
	}
	if (compare == sv_compare && vsprcount >= RadixSortMin)
	{
		RadixSortNearestFirst(spritesorter, vsprcount);
	}
	else
	{
		std::stable_sort(&spritesorter[0], &spritesorter[vsprcount], compare);
	}
}

// The posts of one texture column at dc_x, each clipped and handed to draw as
// draw(top, frac, y1, y2), top the post's first texel. The column's registers are read once into locals: the drawers are
// called through a pointer, so the globals would be loaded again for every post. A column that
// the clips close draws nothing. Flip is sprflipvert, made a constant of the walk.
template<bool Flip, class Draw>
static void WalkMaskedPosts(const FTexture::Span *span, const Draw &draw, int floorclip, int ceilingclip)
{
	const int64_t topscreen = sprtopscreen, yscale = spryscale;
	const fixed_t iscale = dc_iscale, texturemid = dc_texturemid;
	// The texture position of row 0 less the post's top, the same for every post.
	const fixed_t origin = Flip ? -MulScale16(centeryfrac, iscale) - texturemid
		: texturemid - MulScale16(centeryfrac - FRACUNIT, iscale);
	const int lastrow = floorclip - 1;
	for (; span->Length != 0; ++span)
	{
		const int length = span->Length;
		const int top = span->TopOffset;
		int64_t t = topscreen + yscale * top;
		int64_t b = topscreen + yscale * (top + length) - FRACUNIT;
		int y1 = int(t >> FRACBITS), y2 = int(b >> FRACBITS);
		if (Flip) std::swap(y1, y2);
		if (y2 > lastrow) y2 = lastrow;
		if (y1 < ceilingclip) y1 = ceilingclip;
		if (y1 > y2) continue;

		// Exact: a figure of an extreme scale steps by nearly the whole range per row, and a
		// wrapped fraction would read outside the post.
		int64_t frac = int64_t(origin) - (int64_t(top) << FRACBITS) + int64_t(y1) * iscale;
		const int64_t maxfrac = int64_t(length) << FRACBITS;
		if (!Flip)
		{
			if (frac < 0)
			{
				do
				{
					if (++y1 > y2) goto skip;
					frac += iscale;
				} while (frac < 0);
			}
			int64_t endfrac = frac + int64_t(y2 - y1) * iscale;
			// One row more when it still lies in the post, else back to the post's last row:
			// mostly a step either way, taken without a branch.
			const bool longer = y2 < lastrow && endfrac < maxfrac - iscale;
			const bool shorter = !longer && endfrac >= maxfrac;
			y2 += int(longer) - int(shorter);
			endfrac -= shorter ? iscale : 0;
			if (shorter && (y2 < y1 || endfrac >= maxfrac))
			{
				if (y2 < y1) goto skip;
				while (endfrac >= maxfrac)
				{
					if (--y2 < y1) goto skip;
					endfrac -= iscale;
				}
			}
		}
		else
		{
			while (frac >= maxfrac)
			{
				if (++y1 > y2) goto skip;
				frac += iscale;
			}
			int64_t endfrac = frac + int64_t(y2 - y1) * iscale;
			while (endfrac < 0)
			{
				if (--y2 < y1) goto skip;
				endfrac -= iscale;
			}
		}
		{
			// Both ends inside the post, or nothing: a step of the sign that the direction does
			// not expect (a scale too small for its inverse to fit) leaves them outside.
			const int64_t last = frac + int64_t(y2 - y1) * iscale;
			if (frac < 0 || frac >= maxfrac || last < 0 || last >= maxfrac) goto skip;
		}
		draw(top, fixed_t(frac), y1, y2);
		continue;
	skip:
		dc_texturefrac = fixed_t(frac);
	}
}

template<class Draw>
static void DrawMaskedPosts(const FTexture::Span *span, const Draw &draw)
{
	const int x = dc_x;
	const int floorclip = mfloorclip[x], ceilingclip = mceilingclip[x];
	if (floorclip <= ceilingclip) return;
	if (sprflipvert) WalkMaskedPosts<true>(span, draw, floorclip, ceilingclip);
	else WalkMaskedPosts<false>(span, draw, floorclip, ceilingclip);
}

namespace
{

// Any drawer, through its registers.
struct ThroughRegisters
{
	ColumnFunc func;
	const BYTE *column;
	BYTE *destcolumn = dc_destorg + dc_x;
	void operator()(int top, fixed_t frac, int y1, int y2) const
	{
		dc_texturefrac = frac;
		dc_source = column + top;
		dc_dest = destcolumn + ylookup[y1];
		dc_yl = y1;
		dc_yh = y2;
		dc_count = y2 - y1 + 1;
		func();
	}
};

// The common drawers' loops, called straight.
template<class Source>
struct OpaqueColumn
{
	const BYTE *column;
	BYTE *destcolumn = dc_destorg + dc_x;
	const BYTE *colormap = dc_colormap, *translation = dc_translation;
	fixed_t step = dc_iscale;
	int pitch = dc_pitch;
	void operator()(int top, fixed_t frac, int y1, int y2) const
	{
		BYTE *dest = destcolumn + ylookup[y1];
		const BYTE *source = column + top;
		// The walk hands over fractions that stay within the post, never below 0: indexed
		// unsigned, alike, with no widening of the index.
		uint32_t f = uint32_t(frac);
		for (int count = y2 - y1 + 1; count > 0; --count)
		{
			*dest = Source::Texel(colormap, translation, source[f >> FRACBITS]);
			dest += pitch;
			f += uint32_t(step);
		}
	}
};

template<class Source, class Op>
struct BlendColumn
{
	const BYTE *column;
	BYTE *destcolumn = dc_destorg + dc_x;
	const BYTE *colormap = dc_colormap, *translation = dc_translation;
	const DWORD *fg = dc_srcblend, *bg = dc_destblend;
	fixed_t step = dc_iscale;
	int pitch = dc_pitch;
	void operator()(int top, fixed_t frac, int y1, int y2) const
	{
		columnloop::Blend<Source, Op>(destcolumn + ylookup[y1], y2 - y1 + 1, column + top, colormap, translation, fg, bg, frac, step, pitch);
	}
};

template<columnloop::Texel Kind>
struct BufferColumn
{
	const BYTE *column;
	int c = dc_x & 3;
	const BYTE *colormap = dc_colormap, *translation = dc_translation;
	fixed_t step = dc_iscale;
	void operator()(int top, fixed_t frac, int y1, int y2) const
	{
		columnloop::IntoBuffer<Kind>(c, y1, y2 - y1 + 1, column + top, colormap, translation, frac, step);
	}
};

// Width adjacent columns dc_x .. dc_x + Width - 1 (up to four, or up to MaxColumnRun with
// OneTexture) whose posts and clips are alike, drawn a row at a time: the same pixels as the
// columns drawn alone, a canvas row touched once. Pixel puts a row's texels over the canvas. With
// OneTexture all show the texels of the first column, as a magnified sprite's adjacent columns
// often do.
template<class Source, class Pixel, int Width, bool OneTexture>
struct ColumnRun
{
	static_assert(Width <= 4 || (OneTexture && Width <= MaxColumnRun), "a wide run is of one texture column");
	const BYTE *const *columns;
	BYTE *destcolumn = dc_destorg + dc_x;
	const BYTE *colormap = dc_colormap, *translation = dc_translation;
	Pixel pixel = Pixel();
	fixed_t step = dc_iscale;
	int pitch = dc_pitch;
	void operator()(int top, fixed_t frac, int y1, int y2) const
	{
		BYTE *dest = destcolumn + ylookup[y1];
		const BYTE *s0 = columns[0] + top;
		const BYTE *s1 = columns[OneTexture || Width < 2 ? 0 : 1] + top;
		const BYTE *s2 = columns[OneTexture || Width < 3 ? 0 : 2] + top;
		const BYTE *s3 = columns[OneTexture || Width < 4 ? 0 : 3] + top;
		uint32_t f = uint32_t(frac);
		for (int count = y2 - y1 + 1; count > 0; --count)
		{
			const uint32_t row = f >> FRACBITS;
			const BYTE b0 = Source::Texel(colormap, translation, s0[row]);
			if constexpr (OneTexture)
			{
				pixel.template Put<Width>(dest, b0, b0, b0, b0);
			}
			else
			{
				const BYTE b1 = Source::Texel(colormap, translation, s1[row]);
				const BYTE b2 = Width > 2 ? Source::Texel(colormap, translation, s2[row]) : 0;
				const BYTE b3 = Width > 3 ? Source::Texel(colormap, translation, s3[row]) : 0;
				pixel.template Put<Width>(dest, b0, b1, b2, b3);
			}
			dest += pitch;
			f += uint32_t(step);
		}
	}
};

struct PutOpaque
{
	template<int Width>
	void Put(BYTE *dest, BYTE b0, BYTE b1, BYTE b2, BYTE b3) const
	{
		using namespace drawblend;
		if constexpr (Width > 4)
		{
			// A wider row is of one texel.
			Put<4>(dest, b0, b0, b0, b0);
			Put<Width - 4>(dest + 4, b0, b0, b0, b0);
		}
		else if constexpr (Width == 4)
		{
			StoreRow(dest, PackRow(b0, b1, b2, b3));
		}
		else if constexpr (Width == 1)
		{
			dest[0] = b0;
		}
		else
		{
			const uint16_t two = uint16_t(PackRow(b0, b1, 0, 0) >> (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 16 : 0));
			memcpy(dest, &two, 2);
			if (Width == 3) dest[2] = b2;
		}
	}
};
template<class Op>
struct PutBlend
{
	const DWORD *fg = dc_srcblend, *bg = dc_destblend;
	template<int Width>
	void Put(BYTE *dest, BYTE b0, BYTE b1, BYTE b2, BYTE b3) const
	{
		using namespace drawblend;
		if constexpr (Width > 4)
		{
			// A wider row is of one texel.
			Put<4>(dest, b0, b0, b0, b0);
			Put<Width - 4>(dest + 4, b0, b0, b0, b0);
		}
		else if constexpr (Width == 4)
		{
			const uint32_t d = LoadRow(dest);
			StoreRow(dest, PackRow(Op::Blend(fg[b0], bg[RowByte(d, 0)]), Op::Blend(fg[b1], bg[RowByte(d, 1)]),
				Op::Blend(fg[b2], bg[RowByte(d, 2)]), Op::Blend(fg[b3], bg[RowByte(d, 3)])));
		}
		else
		{
			// Byte by byte: each is read before any is written.
			const BYTE d0 = dest[0], d1 = Width > 1 ? dest[1] : 0, d2 = Width > 2 ? dest[2] : 0;
			dest[0] = Op::Blend(fg[b0], bg[d0]);
			if (Width > 1) dest[1] = Op::Blend(fg[b1], bg[d1]);
			if (Width > 2) dest[2] = Op::Blend(fg[b2], bg[d2]);
		}
	}
};

// Whether the first width columns all are the first's texture column.
inline bool OfOneTexture(const BYTE *const columns[], int width)
{
	bool one = true;
	for (int i = 1; i < width; ++i) one = one && columns[i] == columns[0];
	return one;
}

template<class Source, class Pixel, int Width>
void DrawColumnRunOf(const BYTE *const columns[], const FTexture::Span *spans)
{
	if (OfOneTexture(columns, Width)) DrawMaskedPosts(spans, ColumnRun<Source, Pixel, Width, true>{ columns });
	else DrawMaskedPosts(spans, ColumnRun<Source, Pixel, Width, false>{ columns });
}

template<class Source, class Pixel>
void DrawColumnRun(const BYTE *const columns[], int width, const FTexture::Span *spans)
{
	if (width > 4 && !OfOneTexture(columns, width))
	{
		// Four, then the rest.
		DrawColumnRunOf<Source, Pixel, 4>(columns, spans);
		dc_x += 4;
		DrawColumnRun<Source, Pixel>(columns + 4, width - 4, spans);
		dc_x -= 4;
		return;
	}
	if (width == 1) R_DrawMaskedColumn(columns[0], spans);
	else if (width == 2) DrawColumnRunOf<Source, Pixel, 2>(columns, spans);
	else if (width == 3) DrawColumnRunOf<Source, Pixel, 3>(columns, spans);
	else if (width == 4) DrawColumnRunOf<Source, Pixel, 4>(columns, spans);
	// Wider runs are of one texture column.
	else if (width == 5) DrawMaskedPosts(spans, ColumnRun<Source, Pixel, 5, true>{ columns });
	else if (width == 6) DrawMaskedPosts(spans, ColumnRun<Source, Pixel, 6, true>{ columns });
	else if (width == 7) DrawMaskedPosts(spans, ColumnRun<Source, Pixel, 7, true>{ columns });
	else DrawMaskedPosts(spans, ColumnRun<Source, Pixel, 8, true>{ columns });
}

}

void R_DrawMaskedColumn(const BYTE *column, const FTexture::Span *spans)
{
	using namespace columnloop;
	if (colfunc == R_DrawColumnP_C) DrawMaskedPosts(spans, OpaqueColumn<Plain>{ column });
	else if (colfunc == R_DrawTranslatedColumnP_C) DrawMaskedPosts(spans, OpaqueColumn<Translated>{ column });
	else if (colfunc == R_DrawAddColumnP_C) DrawMaskedPosts(spans, BlendColumn<Plain, drawblend::Add>{ column });
	else DrawMaskedPosts(spans, ThroughRegisters{ colfunc, column });
}

// The drawer of two to MaxColumnRun alike adjacent columns at once for the current column drawer,
// or null; more than four go a row at a time when they are of one texture column.
typedef void (*ColumnRunFunc)(const BYTE *const columns[], int width, const FTexture::Span *spans);
static ColumnRunFunc ColumnRunDrawer()
{
	using namespace columnloop;
	if (colfunc == R_DrawColumnP_C) return DrawColumnRun<Plain, PutOpaque>;
	if (colfunc == R_DrawTranslatedColumnP_C) return DrawColumnRun<Translated, PutOpaque>;
	if (colfunc == R_DrawAddColumnP_C) return DrawColumnRun<Plain, PutBlend<drawblend::Add>>;
	return nullptr;
}

bool R_DrawMaskedColumns(const BYTE *const columns[], int count, const FTexture::Span *spans)
{
	ColumnRunFunc run = ColumnRunDrawer();
	if (run == nullptr) return false;
	run(columns, count, spans);
	return true;
}

static bool SameSpans(const FTexture::Span *a, const FTexture::Span *b)
{
	if (a == b) return true;
	for (;; ++a, ++b)
	{
		if (a->TopOffset != b->TopOffset || a->Length != b->Length) return false;
		if (a->Length == 0) return true;
	}
}

// Whether the posts a walk draws keep apart and fit the runs of the four-column buffer: then the
// buffer draws what the one-column drawers draw. (A post lengthened by a row to meet the next
// one is drawn twice there, which a blend shows.)
struct PostsApart
{
	struct State
	{
		int top = INT_MIN, bottom = INT_MIN, count = 0;
		bool apart = true;
	} *state;
	void operator()(int, fixed_t, int y1, int y2) const
	{
		if (y1 <= state->bottom && y2 >= state->top) state->apart = false;
		state->top = y1;
		state->bottom = y2;
		if (++state->count > MAXHORIZRUNS) state->apart = false;
	}
};

// Whether the posts of the column at dc_x keep apart as PostsApart tells. An upright column
// whose gaps between posts are each a screen row or more tall keeps them apart whatever its
// clips: a post ends, lengthened or not, above the row its gap ends in, and clips only shorten
// posts. Others are walked.
static bool ColumnApart(const FTexture::Span *span)
{
	if (!sprflipvert)
	{
		const int64_t yscale = spryscale;
		bool wide = true;
		int count = 0;
		for (const FTexture::Span *s = span; wide && s->Length != 0; ++s)
		{
			wide = ++count <= MAXHORIZRUNS
				&& (s[1].Length == 0 || (s[1].TopOffset - s->TopOffset - s->Length) * yscale >= FRACUNIT);
		}
		if (wide) return true;
	}
	PostsApart::State posts;
	DrawMaskedPosts(span, PostsApart{ &posts });
	return posts.apart;
}

// Columns x1 .. x2 - 1 of a sprite. Adjacent columns with the same clips and posts go together,
// up to four at once, or up to MaxColumnRun of one texture column, when run (the drawer of such
// runs) is given; the others singly. With groups, each whole group of four at a multiple of four
// that holds a column whose posts do not keep apart goes through the four-column buffer instead,
// as R_DrawColumnGroups draws it: the columns drawn otherwise show what the buffer would.
// column(frac, &spans) gives the texture column at frac and its posts.
template<class Column>
static void DrawSpriteColumns(int x1, int x2, fixed_t frac, fixed_t xstep, ColumnRunFunc run, bool groups,
	const Column &column)
{
	if (run == nullptr)
	{
		// Singly, or through the buffer by whole groups of four.
		const int end4 = groups ? (x2 & ~3) : x1;
		for (dc_x = x1; dc_x < x2; ++dc_x)
		{
			if ((dc_x & 3) == 0 && dc_x + 4 <= end4)
			{
				rt_initcols();
				for (int i = 0; i < 4; ++i, ++dc_x, frac += xstep)
				{
					if (mfloorclip[dc_x] <= mceilingclip[dc_x]) continue;
					const FTexture::Span *spans;
					const BYTE *pixels = column(frac, &spans);
					R_DrawMaskedColumnHoriz(pixels, spans);
				}
				dc_x -= 4;
				rt_draw4cols(dc_x);
				dc_x += 3;
				continue;
			}
			if (mfloorclip[dc_x] > mceilingclip[dc_x])
			{
				const FTexture::Span *spans;
				const BYTE *pixels = column(frac, &spans);
				R_DrawMaskedColumn(pixels, spans);
			}
			frac += xstep;
		}
		return;
	}

	// The run being gathered: columns x .. x + count - 1.
	struct
	{
		int x = 0, count = 0;
		bool one = true;		// all of the texture column of the first
		short floorclip = 0, ceilingclip = 0;
		const BYTE *pixels[MaxColumnRun];
		const FTexture::Span *spans = nullptr;
	} pending;
	auto flush = [&]() {
		if (pending.count == 0) return;
		dc_x = pending.x;
		if (pending.count == 1) R_DrawMaskedColumn(pending.pixels[0], pending.spans);
		else run(pending.pixels, pending.count, pending.spans);
		pending.count = 0;
	};
	// Adds open column x; alike tells whether it is known to have the clips and posts of column
	// x - 1, when that is open: 1 yes, 0 no, -1 not known.
	auto add = [&](int x, const BYTE *pixels, const FTexture::Span *spans, int alike) __attribute__((always_inline)) {
		const short floorclip = mfloorclip[x], ceilingclip = mceilingclip[x];
		if (pending.count != 0 && pending.x + pending.count == x)
		{
			if (alike < 0)
			{
				alike = floorclip == pending.floorclip && ceilingclip == pending.ceilingclip
					&& SameSpans(spans, pending.spans);
			}
			const bool sametexture = pixels == pending.pixels[0];
			if (alike > 0 && (pending.count < 4 || (pending.count < MaxColumnRun && pending.one && sametexture)))
			{
				pending.one = pending.one && sametexture;
				pending.pixels[pending.count++] = pixels;
				return;
			}
		}
		flush();
		pending.x = x;
		pending.count = 1;
		pending.one = true;
		pending.floorclip = floorclip;
		pending.ceilingclip = ceilingclip;
		pending.pixels[0] = pixels;
		pending.spans = spans;
	};
	// The posts of the last column of the group of four just drawn when they keep apart, else
	// null.
	const FTexture::Span *apartbefore = nullptr;
	for (int x = x1; x < x2;)
	{
		if (groups && (x & 3) == 0 && x + 4 <= x2)
		{
			const BYTE *pixels[4];
			const FTexture::Span *spans[4];
			int alike[4];
			bool apart = true;
			for (int i = 0; i < 4; ++i, frac += xstep)
			{
				const int cx = x + i;
				spans[i] = nullptr;
				if (mfloorclip[cx] <= mceilingclip[cx]) continue;
				pixels[i] = column(frac, &spans[i]);
				const FTexture::Span *before = i > 0 ? spans[i - 1] : apartbefore;
				bool same = before != nullptr && mfloorclip[cx] == mfloorclip[cx - 1]
					&& mceilingclip[cx] == mceilingclip[cx - 1] && SameSpans(spans[i], before);
				alike[i] = same;
				// An alike column keeps apart as the one before it does.
				if (!same && apart)
				{
					dc_x = cx;
					apart = ColumnApart(spans[i]);
				}
			}
			apartbefore = apart ? spans[3] : nullptr;
			if (apart)
			{
				for (int i = 0; i < 4; ++i)
				{
					if (spans[i] != nullptr) add(x + i, pixels[i], spans[i], alike[i]);
				}
			}
			else
			{
				rt_initcols();
				for (int i = 0; i < 4; ++i)
				{
					dc_x = x + i;
					if (spans[i] != nullptr) R_DrawMaskedColumnHoriz(pixels[i], spans[i]);
				}
				rt_draw4cols(x);
			}
			x += 4;
			continue;
		}
		if (mfloorclip[x] > mceilingclip[x])
		{
			const FTexture::Span *spans;
			const BYTE *pixels = column(frac, &spans);
			add(x, pixels, spans, -1);
		}
		frac += xstep;
		++x;
	}
	flush();
}

void R_DrawMaskedColumnHoriz(const BYTE *column, const FTexture::Span *spans)
{
	using namespace columnloop;
	if (hcolfunc_pre == R_DrawColumnHorizLitP_C) DrawMaskedPosts(spans, BufferColumn<Texel::Lit>{ column });
	else if (hcolfunc_pre == R_DrawTlatedColumnHorizLitP_C) DrawMaskedPosts(spans, BufferColumn<Texel::TranslatedLit>{ column });
	else DrawMaskedPosts(spans, ThroughRegisters{ hcolfunc_pre, column });
	if (sprflipvert)
	{
		// The posts of a flipped column were recorded bottom first; the group draws runs top
		// to bottom.
		int c = dc_x & 3;
		unsigned int *front = horizspan[c], *back = dc_ctspan[c] - 2;
		for (; front < back; front += 2, back -= 2)
		{
			std::swap(front[0], back[0]);
			std::swap(front[1], back[1]);
		}
	}
}

FTexture *WallSpriteTile;

void R_SetWallSpriteTile(FTexture *tex, fixed_t yscale, bool flipvert)
{
	WallSpriteTile = tex;
	sprflipvert = flipvert;
	if (flipvert)
	{
		yscale = -yscale;
		dc_texturemid -= tex->GetHeight() << FRACBITS;
	}
	rw_offset = SafeDivScale30(1, yscale);
}

void R_WallSpriteColumn(void (*drawfunc)(const BYTE *column, const FTexture::Span *spans))
{
	int texturecolumn = lwall[dc_x] >> FRACBITS;
	texturecolumn = clamp(texturecolumn, 0, WallSpriteTile->GetWidth() - 1);
	dc_iscale = MulScale16(swall[dc_x], rw_offset);
	spryscale = SafeDivScale32(1, dc_iscale);
	if (sprflipvert) sprtopscreen = centeryfrac + MulScale16(dc_texturemid, spryscale);
	else sprtopscreen = centeryfrac - MulScale16(dc_texturemid, spryscale);
	const FTexture::Span *spans;
	const BYTE *column = WallSpriteTile->GetColumn(unsigned(texturecolumn), &spans);
	dc_texturefrac = 0;
	drawfunc(column, spans);
	rw_light += rw_lightstep;
}

void R_DrawVisSprite(vissprite_t *vis)
{
	FTexture *tex = vis->pic;
	dc_colormap = vis->Style.colormap;
	ESPSResult mode = R_SetPatchStyle(vis->Style.RenderStyle, vis->Style.alpha, int(vis->Translation), vis->fillcolor);
	if (vis->Style.RenderStyle == LegacyRenderStyles[STYLE_Shaded])
	{
		dc_colormap += vis->colormapnum << 8;
	}
	// A figure scaled to no height (or past the range of the scale) covers no row.
	if (mode != DontDraw && dc_colormap != nullptr && vis->yscale > 0)
	{
		R_LightInBuffer();
		spryscale = vis->yscale;
		sprflipvert = false;
		dc_iscale = fixed_t(0xFFFFFFFFu / unsigned(vis->yscale));
		dc_texturemid = vis->texturemid;
		if (vis->renderflags & RSF_YFLIP)
		{
			sprflipvert = true;
			spryscale = -spryscale;
			dc_iscale = -dc_iscale;
			dc_texturemid -= tex->GetHeight() << FRACBITS;
			sprtopscreen = centeryfrac + MulScale16(dc_texturemid, spryscale);
		}
		else
		{
			sprtopscreen = centeryfrac - MulScale16(dc_texturemid, spryscale);
		}
		fixed_t frac = vis->startfrac;
		const bool groups = mode == DoDraw1 && R_ColumnGroupsPayOff();
		DrawSpriteColumns(vis->x1, vis->x2, frac, vis->xstep, ColumnRunDrawer(), groups, [&](fixed_t at, const FTexture::Span **spans) {
			return tex->GetColumn(unsigned(at >> FRACBITS), spans);
		});
	}
	R_FinishSetPatchStyle();
	NetUpdate();
}

// The walls that may cut sprites (not 3D-floor sides; with a silhouette, a masked middle or a fog
// boundary), in drawing order, their screen ranges packed together: a busy view holds hundreds of
// walls and every sprite looks at them all. The ranges' ends lie in arrays of their own, padded to
// whole blocks of sixteen with ranges that meet nothing, so that sixteen are tested at once, and
// beside them the depth in front of which a sprite has nothing to do with the wall. Made at the
// start of each masked pass, and again when a sprite is drawn on its own or the walls changed
// since.
struct FSpriteClippers
{
	enum { Block = 16, WordBlocks = 64, MostBands = 64 };
	TArray<short> x1, x2;
	// A sprite nearer than this is wholly in front of the wall, which then neither cuts it nor
	// has a masked middle to draw under it: the wall's near depth, or INT_MIN for one with a
	// masked middle or a fog boundary.
	TArray<fixed_t> passdepth;
	TArray<unsigned> index;		// into drawsegs
	// What a sprite asks of each wall, kept beside the ranges so that a wall the sprite passes
	// by, or one wholly in front of it, costs no read of the wall's own record.
	struct Wall
	{
		fixed_t neardepth, fardepth;
		ptrdiff_t bottomclip, topclip;	// into openings
		short x1;
		BYTE silhouette;
		bool masked;				// a masked middle or a fog boundary
	};
	TArray<Wall> walls;
	// The view cut into bands of 1 << bandshift columns, and for each band the blocks that hold
	// a wall reaching into it, as words of bits: a sprite tests only the blocks of its bands,
	// where a busy view's hundreds of walls leave one or two of ten.
	unsigned bandshift = 0, bands = 0, words = 0;
	TArray<uint64_t> bandblocks;	// words per band
	unsigned Size() const { return index.Size(); }
	unsigned Band(int x) const { return unsigned(clamp<int>(x >> bandshift, 0, int(bands) - 1)); }
};
static FSpriteClippers SpriteClippers;
static const drawseg_t *ClippersFirst, *ClippersEnd, *ClippersBase;
static bool ClippersMade;

static void CollectSpriteClippers()
{
	FSpriteClippers &c = SpriteClippers;
	// Room for every wall first, written by index, then cut to the walls taken and the padding.
	const unsigned most = unsigned(ds_p - firstdrawseg);
	const unsigned room = (most + FSpriteClippers::Block - 1) / FSpriteClippers::Block * FSpriteClippers::Block;
	c.x1.Resize(room);
	c.x2.Resize(room);
	c.passdepth.Resize(room);
	c.index.Resize(most);
	c.walls.Resize(most);
	unsigned n = 0;
	for (const drawseg_t *ds = firstdrawseg; ds < ds_p; ++ds)
	{
		if (ds->fake == 0 && (ds->silhouette != 0 || ds->maskedcol != -1 || ds->fogboundary))
		{
			const bool masked = ds->maskedcol != -1 || ds->fogboundary != 0;
			const fixed_t neardepth = MIN(ds->depth1, ds->depth2);
			c.x1[n] = ds->x1;
			c.x2[n] = ds->x2;
			c.passdepth[n] = masked ? INT_MIN : neardepth;
			c.index[n] = unsigned(ds - drawsegs);
			c.walls[n] = { neardepth, MAX(ds->depth1, ds->depth2), ds->bottomclip, ds->topclip, ds->x1,
				ds->silhouette, masked };
			++n;
		}
	}
	c.index.Resize(n);
	c.walls.Resize(n);
	const unsigned padded = (n + FSpriteClippers::Block - 1) / FSpriteClippers::Block * FSpriteClippers::Block;
	for (unsigned i = n; i < padded; ++i)
	{
		c.x1[i] = SHRT_MAX;
		c.x2[i] = SHRT_MIN;
		c.passdepth[i] = INT_MIN;
	}
	c.x1.Resize(padded);
	c.x2.Resize(padded);
	c.passdepth.Resize(padded);
	c.bandshift = 0;
	while ((viewwidth >> c.bandshift) >= FSpriteClippers::MostBands) ++c.bandshift;
	c.bands = unsigned(viewwidth >> c.bandshift) + 1;
	c.words = (padded / FSpriteClippers::Block + FSpriteClippers::WordBlocks - 1) / FSpriteClippers::WordBlocks;
	c.bandblocks.Resize(c.bands * c.words);
	if (c.bandblocks.Size() != 0) memset(&c.bandblocks[0], 0, sizeof(uint64_t) * c.bandblocks.Size());
	for (unsigned i = 0; i < n; ++i)
	{
		if (c.x1[i] >= c.x2[i]) continue;
		const unsigned block = i / FSpriteClippers::Block;
		const uint64_t bit = uint64_t(1) << (block % FSpriteClippers::WordBlocks);
		uint64_t *word = &c.bandblocks[block / FSpriteClippers::WordBlocks];
		for (unsigned band = c.Band(c.x1[i]), last = c.Band(c.x2[i] - 1); band <= last; ++band)
		{
			word[band * c.words] |= bit;
		}
	}
	ClippersFirst = firstdrawseg;
	ClippersEnd = ds_p;
	ClippersBase = drawsegs;
}

// The clippers of block b (of sixteen) whose screen ranges overlap [x1, x2) and that a sprite at
// depth does not lie wholly in front of, as bit i for the clipper 16b + i.
static unsigned ClippersToAsk(const FSpriteClippers &c, unsigned b, short x1, short x2, fixed_t depth)
{
	const unsigned k = b * FSpriteClippers::Block;
#if defined(__SSE2__)
	const __m128i sx1 = _mm_set1_epi16(x1), sx2 = _mm_set1_epi16(x2), sdepth = _mm_set1_epi32(depth);
	auto eight = [&](unsigned at) {
		const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&c.x1[at]));
		const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&c.x2[at]));
		const __m128i hit = _mm_and_si128(_mm_cmplt_epi16(first, sx2), _mm_cmpgt_epi16(last, sx1));
		const __m128i pass0 = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&c.passdepth[at])), sdepth);
		const __m128i pass1 = _mm_cmpgt_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&c.passdepth[at + 4])), sdepth);
		return _mm_andnot_si128(_mm_packs_epi32(pass0, pass1), hit);
	};
	return unsigned(_mm_movemask_epi8(_mm_packs_epi16(eight(k), eight(k + 8))));
#else
	unsigned mask = 0;
	for (unsigned i = 0; i < FSpriteClippers::Block; ++i)
	{
		if (c.x1[k + i] < x2 && c.x2[k + i] > x1 && !(depth < c.passdepth[k + i])) mask |= 1u << i;
	}
	return mask;
#endif
}

// clip[x] = min(clip[x], by[x]) (or max) for x in [x1, x2). A range of four columns or more goes
// in whole groups, the last one ending at x2: the columns it takes again come out the same.
template<bool Lower>
static void TightenClip(short *clip, const short *by, int x1, int x2)
{
#if defined(__SSE2__)
	auto tighten = [](__m128i a, __m128i b) { return Lower ? _mm_min_epi16(a, b) : _mm_max_epi16(a, b); };
	if (x2 - x1 >= 8)
	{
		for (int x = x1;; x += 8)
		{
			if (x > x2 - 8) x = x2 - 8;
			const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(clip + x));
			const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(by + x));
			_mm_storeu_si128(reinterpret_cast<__m128i *>(clip + x), tighten(a, b));
			if (x == x2 - 8) return;
		}
	}
	if (x2 - x1 >= 4)
	{
		for (const int x : { x1, x2 - 4 })
		{
			const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(clip + x));
			const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(by + x));
			_mm_storel_epi64(reinterpret_cast<__m128i *>(clip + x), tighten(a, b));
		}
		return;
	}
#endif
	for (int x = x1; x < x2; ++x)
	{
		clip[x] = Lower ? MIN(clip[x], by[x]) : MAX(clip[x], by[x]);
	}
}

// Whether any column of [x1, x2) of the sprite clip rows is open. Four columns or more are looked
// at in whole groups, the last one ending at x2.
static bool AnyColumnOpen(int x1, int x2)
{
#if defined(__SSE2__)
	auto open = [](int x, bool eight) {
		const __m128i *bot = reinterpret_cast<const __m128i *>(clipbot + x), *top = reinterpret_cast<const __m128i *>(cliptop + x);
		return eight ? _mm_cmpgt_epi16(_mm_loadu_si128(bot), _mm_loadu_si128(top))
			: _mm_cmpgt_epi16(_mm_loadl_epi64(bot), _mm_loadl_epi64(top));
	};
	if (x2 - x1 >= 8)
	{
		__m128i any = _mm_setzero_si128();
		for (int x = x1;; x += 8)
		{
			if (x > x2 - 8) x = x2 - 8;
			any = _mm_or_si128(any, open(x, true));
			if (x == x2 - 8) return _mm_movemask_epi8(any) != 0;
		}
	}
	if (x2 - x1 >= 4)
	{
		return (_mm_movemask_epi8(_mm_or_si128(open(x1, false), open(x2 - 4, false))) & 0xFF) != 0;
	}
#endif
	bool any = false;
	for (int x = x1; x < x2; ++x)
	{
		any |= clipbot[x] > cliptop[x];
	}
	return any;
}

static const FSpriteClippers &SpriteClippersNow()
{
	if (!ClippersMade || ClippersFirst != firstdrawseg || ClippersEnd != ds_p || ClippersBase != drawsegs)
	{
		CollectSpriteClippers();
	}
	return SpriteClippers;
}

// A sprite wholly behind walls, as half the sprites of a busy view are, is not handed to the
// drawer, which would draw nothing. The style that the drawer sets up, and leaves set, is set up
// for the last such sprite before anything but another sprite's drawer may look at it; the
// light it had then comes with it.
static struct
{
	vissprite_t *spr;
	BYTE *colormap;
	BYTE colormapnum;
} HiddenSprite;

static void SetUpHiddenSpriteStyle()
{
	vissprite_t *spr = HiddenSprite.spr;
	if (spr == nullptr) return;
	HiddenSprite.spr = nullptr;
	BYTE *const colormap = spr->Style.colormap;
	const BYTE colormapnum = spr->colormapnum;
	const short x2 = spr->x2;
	spr->Style.colormap = HiddenSprite.colormap;
	spr->colormapnum = HiddenSprite.colormapnum;
	spr->x2 = spr->x1;
	R_DrawVisSprite(spr);
	spr->Style.colormap = colormap;
	spr->colormapnum = colormapnum;
	spr->x2 = x2;
}

void R_DrawSprite(vissprite_t *spr)
{
	const bool isvoxel = spr->voxelmodel && spr->voxel != nullptr;
	if (spr->pic == nullptr && !isvoxel)
	{
		// A particle: its world height decides the slice of the 3D-floor pass.
		if ((fake3D & FAKE3D_CLIPBOTTOM) && sclipBottom >= spr->worldz) return;
		if ((fake3D & FAKE3D_CLIPTOP) && spr->worldz >= sclipTop) return;
		SetUpHiddenSpriteStyle();
		R_DrawParticle(spr);
		return;
	}
	if (spr->x1 >= spr->x2 || spr->sector == nullptr) return;
	// Wholly outside the slice of the 3D-floor pass.
	if ((fake3D & FAKE3D_CLIPBOTTOM) && sclipBottom >= spr->topz) return;
	if ((fake3D & FAKE3D_CLIPTOP) && spr->bottomz >= sclipTop) return;

	// Under 3D floors the sprite takes the light of the band its slice lies in; the record's own
	// light comes back afterwards.
	struct SavedLight
	{
		vissprite_t *spr;
		BYTE *colormap;
		BYTE colormapnum;
		int shade;
		~SavedLight()
		{
			spr->Style.colormap = colormap;
			spr->colormapnum = colormapnum;
			spriteshade = shade;
		}
	} savedlight = { spr, spr->Style.colormap, spr->colormapnum, spriteshade };
	if (fixedcolormap == nullptr && fixedlightlev < 0 && spr->sector->e != nullptr
		&& spr->sector->e->XFloor.lightlist.Size() != 0)
	{
		if (!(fake3D & FAKE3D_CLIPTOP))
		{
			sclipTop = spr->sector->ceilingplane.ZatPoint(viewx, viewy);
		}
		TArray<lightlist_t> &lightlist = spr->sector->e->XFloor.lightlist;
		for (int i = int(lightlist.Size()) - 1; i >= 0; i--)
		{
			if (lightlist[i].plane.ZatPoint(0, 0) >= sclipTop)
			{
				F3DFloor *rover = lightlist[i].caster;
				if (rover != nullptr && rover->model != nullptr
					&& (!(rover->flags & F3D_DoubleShadow) || rover->bottom.plane->ZatPoint(0, 0) < sclipTop))
				{
					FDynamicColormap *map = (rover->flags & F3D_FadeWalls) ? rover->model->ColorMap : lightlist[i].extra_colormap;
					spriteshade = 0x3D0000 - (rover->model->lightlevel + r_actualextralight) * 0x4000;
					R_SetSpriteLight(spr, map, (spr->renderflags & RSF_FULLBRIGHT) != 0);
				}
				break;
			}
		}
	}

	int botclip = viewheight, topclip = 0;
	// World heights that cut a voxel's slabs.
	fixed_t botheight = INT_MIN, topheight = INT_MAX;
	fixed_t scale = MulScale19(InvZtoScale, spr->invdepth);
	if (isvoxel && spr->footclip != 0) botheight = spr->bottomz;

	if (spr->heightsec == nullptr || (spr->heightsec->MoreFlags & SECF_IGNOREHEIGHTSEC))
	{
		if (!isvoxel && spr->footclip != 0)
		{
			int h = (centeryfrac - MulScale16(spr->texturemid - (spr->pic->GetHeight() << FRACBITS) + spr->footclip,
				spr->yscale)) >> FRACBITS;
			if (h < botclip) botclip = MAX(0, h);
		}
	}
	else
	{
		sector_t *hs = spr->heightsec;
		if (spr->FakeFlatStat != 2)
		{
			fixed_t hz = hs->floorplane.ZatPoint(spr->worldx, spr->worldy);
			int h = (centeryfrac - MulScale16(hz - viewz, scale)) >> FRACBITS;
			if (spr->FakeFlatStat == 1)
			{
				if (!isvoxel && h > topclip) topclip = MIN(h, viewheight);
				topheight = MIN(topheight, hz);
			}
			else
			{
				if (!isvoxel && h < botclip) botclip = MAX(0, h);
				botheight = MAX(botheight, hz);
			}
		}
		if (spr->FakeFlatStat != 1 && !(hs->MoreFlags & SECF_FAKEFLOORONLY))
		{
			fixed_t hz = hs->ceilingplane.ZatPoint(spr->worldx, spr->worldy);
			int h = (centeryfrac - MulScale16(hz - viewz, scale)) >> FRACBITS;
			if (spr->FakeFlatStat == 2)
			{
				if (!isvoxel && h < botclip) botclip = MAX(0, h);
				botheight = MAX(botheight, hz);
			}
			else
			{
				if (!isvoxel && h > topclip) topclip = MIN(h, viewheight);
				topheight = MIN(topheight, hz);
			}
		}
	}
	// The slice of the 3D-floor pass; a sprite standing on a 3D floor seen from above keeps its
	// feet down to that floor's underside.
	if (fake3D & FAKE3D_CLIPBOTTOM)
	{
		if (!isvoxel)
		{
			fixed_t hz = sclipBottom;
			if (spr->fakefloor != nullptr)
			{
				fixed_t floorz = spr->fakefloor->top.plane->Zat0();
				if (viewz > floorz && floorz == sclipBottom) hz = spr->fakefloor->bottom.plane->Zat0();
			}
			int h = (centeryfrac - MulScale16(hz - viewz, scale)) >> FRACBITS;
			if (h < botclip) botclip = MAX(0, h);
		}
		botheight = MAX(botheight, sclipBottom);
	}
	if (fake3D & FAKE3D_CLIPTOP)
	{
		if (!isvoxel)
		{
			fixed_t hz = sclipTop;
			if (spr->fakeceiling != nullptr)
			{
				fixed_t ceilingz = spr->fakeceiling->bottom.plane->Zat0();
				if (viewz < ceilingz && ceilingz == sclipTop) hz = spr->fakeceiling->top.plane->Zat0();
			}
			int h = (centeryfrac - MulScale16(hz - viewz, scale)) >> FRACBITS;
			if (h > topclip) topclip = MIN(h, viewheight);
		}
		topheight = MIN(topheight, sclipTop);
	}
	if (topclip >= botclip) return;

	// A voxel reads the clip arrays across the whole view, one column past its end included;
	// a sprite only over its own columns.
	const int clipfirst = isvoxel ? 0 : spr->x1;
	const int cliplast = isvoxel ? MIN(MAX<int>(viewwidth, spr->x2) + 1, MAXWIDTH + 1) : spr->x2;
	int fill = clipfirst;
#if defined(__SSE2__)
	// Whole groups of eight: the columns past the last are read by nothing before the next fill.
	const __m128i bot8 = _mm_set1_epi16(short(botclip)), top8 = _mm_set1_epi16(short(topclip));
	for (; fill < cliplast; fill += 8)
	{
		_mm_storeu_si128(reinterpret_cast<__m128i *>(clipbot + fill), bot8);
		_mm_storeu_si128(reinterpret_cast<__m128i *>(cliptop + fill), top8);
	}
#endif
	for (; fill < cliplast; ++fill)
	{
		clipbot[fill] = short(botclip);
		cliptop[fill] = short(topclip);
	}

	// The walls in front of the sprite, nearest first, cut its silhouette. A sprite at the depth
	// of INT_MAX is never wholly in front of a wall, as a wall sprite must not be.
	const FSpriteClippers &clippers = SpriteClippersNow();
	const fixed_t passdepth = spr->wallsprite ? INT_MAX : spr->depth;
	// Last drawn first, as the masked middles must go.
	const unsigned firstband = clippers.Band(spr->x1), lastband = clippers.Band(spr->x2 - 1);
	for (unsigned w = clippers.words; w-- > 0;)
	{
		uint64_t blocks = 0;
		for (unsigned band = firstband; band <= lastband; ++band) blocks |= clippers.bandblocks[band * clippers.words + w];
		while (blocks != 0)
		{
			const int blockbit = 63 - __builtin_clzll(blocks);
			blocks &= ~(uint64_t(1) << blockbit);
			const unsigned b = w * FSpriteClippers::WordBlocks + unsigned(blockbit);
			for (unsigned ask = ClippersToAsk(clippers, b, spr->x1, spr->x2, passdepth); ask != 0;)
			{
				const int bit = 31 - __builtin_clz(ask);
				ask &= ~(1u << bit);
				const unsigned i = b * FSpriteClippers::Block + unsigned(bit);
				const FSpriteClippers::Wall &wall = clippers.walls[i];
				bool behind = !spr->wallsprite && spr->depth < wall.neardepth;

				int r1 = MAX<int>(clippers.x1[i], spr->x1), r2 = MIN<int>(clippers.x2[i], spr->x2);
				if (!behind && (spr->wallsprite || spr->depth < wall.fardepth))
				{
					const seg_t *seg = drawsegs[clippers.index[i]].seg;
					const vertex_t *v1 = seg->v1, *v2 = seg->v2;
					behind = DMulScale32(spr->worldy - v1->y, v2->x - v1->x, v1->x - spr->worldx, v2->y - v1->y) < 1;
				}
				if (behind)
				{
					// The wall lies behind the sprite: its masked middle goes under it now.
					if (wall.masked)
					{
						SetUpHiddenSpriteStyle();
						R_RenderMaskedSegRange(drawsegs + clippers.index[i], r1, r2);
					}
					continue;
				}
				if (wall.silhouette & 1) TightenClip<true>(clipbot, openings + wall.bottomclip - wall.x1, r1, r2);
				if (wall.silhouette & 2) TightenClip<false>(cliptop, openings + wall.topclip - wall.x1, r1, r2);
			}
		}
	}

	if (!isvoxel)
	{
		mfloorclip = clipbot;
		mceilingclip = cliptop;
		if (spr->wallsprite)
		{
			SetUpHiddenSpriteStyle();
			R_DrawWallSprite(spr);
		}
		else if (AnyColumnOpen(spr->x1, spr->x2))
		{
			HiddenSprite.spr = nullptr;
			R_DrawVisSprite(spr);
		}
		else
		{
			HiddenSprite = { spr, spr->Style.colormap, spr->colormapnum };
			// Drawn on its own, outside a pass, it has no later to wait for.
			if (!ClippersMade) SetUpHiddenSpriteStyle();
		}
		return;
	}

	// A voxel whose every column is closed draws nothing.
	if (clipbot[spr->x2] <= cliptop[spr->x2])
	{
		int x = spr->x1;
		while (x < spr->x2 && clipbot[x] <= cliptop[x]) ++x;
		if (x == spr->x2) return;
	}
	for (int x = 0; x < spr->x1; ++x) cliptop[x] = short(viewheight);
	for (int x = spr->x2; x < viewwidth; ++x) cliptop[x] = short(viewheight);
	int minslab = 0, maxslab = INT_MAX;
	if (spr->yscale != 0)
	{
		if (topheight < spr->topz) minslab = int((int64_t(spr->topz) - topheight) / spr->yscale);
		if (botheight >= spr->bottomz) maxslab = int((int64_t(spr->topz) - botheight) / spr->yscale);
	}
	SetUpHiddenSpriteStyle();
	R_DrawVisVoxel(spr, minslab, maxslab, cliptop, clipbot);
}

// One slice of the masked pass: the sorted records farthest first, then the masked walls left.
static void R_DrawMaskedSingle(bool renew)
{
	CollectSpriteClippers();
	ClippersMade = true;
	HiddenSprite.spr = nullptr;
	for (int i = vsprcount; i-- > 0;)
	{
		R_DrawSprite(spritesorter[i]);
	}
	SetUpHiddenSpriteStyle();
	ClippersMade = false;
	// Later slices need the sprite clips of the masked walls back.
	if (renew) fake3D |= FAKE3D_REFRESHCLIP;
	for (drawseg_t *ds = ds_p; ds-- > firstdrawseg;)
	{
		if (ds->fake == 0 && (ds->maskedcol != -1 || ds->fogboundary))
		{
			R_RenderMaskedSegRange(ds, ds->x1, ds->x2);
		}
	}
}

void R_DrawMasked()
{
	R_SortVisSprites(DrewAVoxel ? sv_compare2d : sv_compare, size_t(firstvissprite - vissprites));
	if (height_top == nullptr)
	{
		R_DrawMaskedSingle(false);
	}
	else
	{
		// The slices above the eye from the top down, each followed by the 3D-floor planes at
		// its bottom; then the slices below the eye from the bottom up.
		HeightEntry *hl;
		for (hl = height_cur; hl != nullptr && hl->height >= viewz; hl = hl->prevEntry)
		{
			if (hl->nextEntry != nullptr)
			{
				fake3D = FAKE3D_CLIPBOTTOM | FAKE3D_CLIPTOP;
				sclipTop = hl->nextEntry->height;
			}
			else
			{
				fake3D = FAKE3D_CLIPBOTTOM;
			}
			sclipBottom = hl->height;
			R_DrawMaskedSingle(true);
			R_DrawHeightPlanes(hl->height);
		}

		fake3D = FAKE3D_CLIPTOP | FAKE3D_DOWN2UP;
		sclipTop = height_top->height;
		R_DrawMaskedSingle(true);
		for (hl = height_top; hl != nullptr && hl->height < viewz; hl = hl->nextEntry)
		{
			R_DrawHeightPlanes(hl->height);
			if (hl->nextEntry != nullptr)
			{
				fake3D = FAKE3D_CLIPBOTTOM | FAKE3D_CLIPTOP | FAKE3D_DOWN2UP;
				sclipTop = hl->nextEntry->height;
			}
			else
			{
				fake3D = FAKE3D_CLIPBOTTOM | FAKE3D_DOWN2UP;
			}
			sclipBottom = hl->height;
			R_DrawMaskedSingle(true);
		}
		R_3D_DeleteHeights();
		fake3D = 0;
	}
	R_DrawPlayerSprites();
}
