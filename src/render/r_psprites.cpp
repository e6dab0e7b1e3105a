// The viewing player's weapon layers, drawn over the view in screen space at the end of the
// masked pass: not clipped by walls, lit by the sector around the eye.
#include "r_things.h"

#include "actor.h"
#include "c_cvars.h"
#include "d_player.h"
#include "gamestat.h"
#include "sbar.h"
#include "g_level.h"
#include "a_pickups.h"
#include "info.h"
#include "m_fixed.h"
#include "p_3dfloors.h"
#include "p_pspr.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "sprites.h"
#include "r_main.h"
#include "templates.h"
#include "v_video.h"
#include "basictypes.h"
#include "dobject.h"
#include "palentry.h"
#include "printing.h"
#include "r_defs.h"
#include "r_translate.h"
#include "renderstyle.h"
#include "tarray.h"
#include "textures.h"

EXTERN_CVAR(Bool, r_drawplayersprites);
EXTERN_CVAR(Bool, r_deathcamera);
EXTERN_CVAR(Bool, r_shadercolormaps);
EXTERN_CVAR(Bool, st_scale);

vissprite_t *VisPSprites[NUMPSPRITES];
int VisPSpritesX1[NUMPSPRITES];
FDynamicColormap *VisPSpritesBaseColormap[NUMPSPRITES];

namespace
{

vissprite_t avis[NUMPSPRITES];
// Scratch space of the height transfer around the eye.
sector_t tempsec;

// The special colormap whose table holds map, or null.
FSpecialColormap *SpecialColormapOf(const BYTE *map)
{
	for (unsigned i = 0; i < SpecialColormaps.Size(); ++i)
	{
		const BYTE *table = SpecialColormaps[i].Colormap;
		if (map >= table && map < table + sizeof(SpecialColormaps[i].Colormap)) return &SpecialColormaps[i];
	}
	return nullptr;
}

// Whether a weapon layer lit with colormap from the map in use must be drawn here rather than
// by a screen's 2D layer, which knows only special colormaps and rows of a light map.
bool NeedsSoftwareDrawing(const BYTE *colormap, bool altered, const FDynamicColormap *map, FTexture *tex)
{
	const bool special = SpecialColormapOf(colormap) != nullptr;
	if (altered && !special
		&& (map == nullptr || map->Maps == nullptr || colormap < map->Maps || colormap >= map->Maps + NUMCOLORMAPS * 256))
	{
		return true;
	}
	if (!r_shadercolormaps && special) return true;
	if (map == &NormalLight && NormalLight.Maps != realcolormaps) return true;
	return realfixedcolormap == nullptr && NormalLightHasFixedLights && map == &NormalLight && tex->UseBasePalette();
}

}

void R_DrawPSprite(pspdef_t *psp, int pspnum, AActor *owner, fixed_t sx, fixed_t sy)
{
	if (psp->sprite < 0 || unsigned(psp->sprite) >= sprites.Size())
	{
		DPrintf("R_DrawPSprite: invalid sprite number %i\n", psp->sprite);
		return;
	}
	const spritedef_t &sprdef = sprites[psp->sprite];
	if (psp->frame < 0 || psp->frame >= sprdef.numframes)
	{
		DPrintf("R_DrawPSprite: invalid sprite frame %i : %i\n", psp->sprite, psp->frame);
		return;
	}
	const spriteframe_t &sprframe = SpriteFrames[sprdef.spriteframes + psp->frame];
	const bool flip = (sprframe.Flip & 1) != 0;
	FTexture *tex = sprframe.Texture[0].isValid() ? TexMan(sprframe.Texture[0]) : nullptr;
	if (tex == nullptr || tex->UseType == TEXUSE_Null || tex->GetWidth() == 0) return;

	// The layer's columns on the screen, from the 320 x 200 virtual screen.
	fixed_t tx = sx - (160 << FRACBITS) - (tex->GetScaledLeftOffset() << FRACBITS);
	int x1 = (centerxfrac + MulScale16(tx, pspritexscale)) >> FRACBITS;
	VisPSpritesX1[pspnum] = x1;
	if (x1 > viewwidth) return;
	tx += tex->GetScaledWidth() << FRACBITS;
	int x2 = (centerxfrac + MulScale16(tx, pspritexscale)) >> FRACBITS;
	if (x2 <= 0) return;

	vissprite_t *vis = &avis[pspnum];
	bool software = false;
	vis->renderflags = short(DWORD(owner->renderflags));
	vis->footclip = 0;
	vis->texturemid = MulScale16((100 << FRACBITS) - sy, tex->ScaleY) + (tex->TopOffset << FRACBITS);
	if (pspnum <= PSPR_FLASH)
	{
		// A weapon whose sprites are drawn for the view above the status bar moves down by its
		// adjustment where no status bar stands under it: on another canvas or in a view of
		// the full height. Above a bar drawn pixel for pixel on a screen wider than the bar, it
		// moves by the share of the bar that the screen's height leaves out; a scaled bar
		// stands where the sprites expect it.
		player_t *player = camera->player;
		if (player != nullptr && player->heldWeapon != nullptr)
		{
			const bool toscreen = RenderTarget == screen && screen != nullptr;
			const bool barshown = toscreen && viewheight < RenderTarget->GetHeight();
			if (!barshown)
			{
				vis->texturemid -= player->heldWeapon->YAdjust;
			}
			else if (RenderTarget->GetWidth() > 320 && !st_scale && StatusBar != nullptr)
			{
				vis->texturemid -= MulScale16(StatusBar->GetDisplacement(), player->heldWeapon->YAdjust);
			}
		}
		// The weapon sits lower on wider screens, where the view is cut at the top and bottom.
		vis->texturemid -= BaseRatioSizes[WidescreenRatio][2];
	}
	vis->x1 = short(MAX(x1, 0));
	vis->x2 = short(MIN(x2, viewwidth));
	vis->xscale = DivScale16(pspritexscale, tex->ScaleX);
	vis->yscale = DivScale16(pspriteyscale, tex->ScaleY);
	vis->Translation = 0;
	vis->pic = tex;
	vis->voxelmodel = false;
	vis->wallsprite = false;
	vis->voxel = nullptr;
	vis->colormapnum = 0;
	vis->fillcolor = 0;
	vis->sector = viewsector;
	vis->heightsec = nullptr;
	if (flip)
	{
		vis->xstep = -MulScale16(pspritexiscale, tex->ScaleX);
		vis->startfrac = (tex->GetWidth() << FRACBITS) - 1;
	}
	else
	{
		vis->xstep = MulScale16(pspritexiscale, tex->ScaleX);
		vis->startfrac = 0;
	}
	if (vis->x1 > x1) vis->startfrac += vis->xstep * (vis->x1 - x1);

	if (pspnum > PSPR_FLASH)
	{
		// The targeter's layers: unlit, plain.
		VisPSpritesBaseColormap[pspnum] = basecolormap;
		vis->Style.colormap = basecolormap != nullptr ? basecolormap->Maps : nullptr;
		vis->Style.RenderStyle = STYLE_Normal;
		vis->Style.alpha = FRACUNIT;
	}
	else
	{
		vis->Style.alpha = owner->alpha;
		vis->Style.RenderStyle = owner->RenderStyle;
		FDynamicColormap *mybasecolormap = basecolormap;
		if (realfixedcolormap != nullptr)
		{
			vis->Style.colormap = realfixedcolormap->Colormap;
		}
		else if (mybasecolormap == nullptr || mybasecolormap->Maps == nullptr)
		{
			vis->Style.colormap = nullptr;
		}
		else
		{
			// The weapon's style may invert or fade its light; an additive weapon keeps the fog.
			mybasecolormap = R_StyledColormap(vis->Style.RenderStyle, mybasecolormap, false);
			BYTE *maps = mybasecolormap->Maps;
			if (maps == nullptr)
			{
				vis->Style.colormap = nullptr;
			}
			else if (fixedlightlev >= 0)
			{
				vis->Style.colormap = maps + fixedlightlev;
			}
			else if (!foggy && psp->state != nullptr && psp->state->GetFullbright())
			{
				vis->Style.colormap = maps;
			}
			else
			{
				vis->Style.colormap = maps + (clamp(spriteshade >> FRACBITS, 0, NUMCOLORMAPS - 1) << 8);
			}
		}
		// Power-ups of the viewer may change how the weapon looks.
		BYTE *const lit = vis->Style.colormap;
		if (owner->Inventory != nullptr)
		{
			owner->Inventory->AlterWeaponSprite(&vis->Style);
		}
		software = NeedsSoftwareDrawing(vis->Style.colormap, vis->Style.colormap != lit, mybasecolormap, tex);
		VisPSpritesBaseColormap[pspnum] = mybasecolormap;
	}

	// A screen that draws 2D itself takes the layer as a picture after the view, unless only the
	// column drawers can show it; fuzz is always drawn here, where the view is behind it.
	if (!software && RenderTarget == screen && screen != nullptr && screen->Accel2D)
	{
		vis->Style.RenderStyle.CheckFuzz();
		if (vis->Style.RenderStyle.BlendOp != STYLEOP_Fuzz)
		{
			VisPSprites[pspnum] = vis;
			return;
		}
	}
	R_DrawVisSprite(vis);
}

void R_DrawRemainingPlayerSprites()
{
	for (int i = 0; i < NUMPSPRITES; ++i)
	{
		vissprite_t *vis = VisPSprites[i];
		if (vis == nullptr) continue;
		VisPSprites[i] = nullptr;
		if (screen == nullptr || vis->pic == nullptr) continue;
		const FDynamicColormap *map = VisPSpritesBaseColormap[i];
		const bool flip = vis->xstep < 0;
		FSpecialColormap *special = SpecialColormapOf(vis->Style.colormap);
		PalEntry overlay = 0;
		FColormapStyle colormapstyle;
		bool usestyle = false;
		if (special == nullptr && map != nullptr && map->Maps != nullptr && vis->Style.colormap != nullptr)
		{
			// The light row the layer was lit with becomes a fade over the picture.
			const int row = clamp<int>(int((vis->Style.colormap - map->Maps) >> 8), 0, NUMCOLORMAPS - 1);
			if ((map->Color.d & 0xFFFFFF) == 0xFFFFFF && map->Desaturate == 0)
			{
				overlay = PalEntry(BYTE(row * 255 / NUMCOLORMAPS), map->Fade.GetRed(), map->Fade.GetGreen(), map->Fade.GetBlue());
			}
			else
			{
				usestyle = true;
				colormapstyle.Color = map->Color;
				colormapstyle.Fade = map->Fade;
				colormapstyle.Desaturate = map->Desaturate;
				colormapstyle.FadeLevel = row / float(NUMCOLORMAPS);
			}
		}
		const double x = viewwindowx + VisPSpritesX1[i];
		const double y = viewwindowy + viewheight / 2 - (vis->texturemid / 65536.0) * (vis->yscale / 65536.0) - 0.5;
		const double w = vis->pic->GetWidth() * vis->xscale / 65536.0;
		const double h = vis->pic->GetHeight() * vis->yscale / 65536.0;
		screen->DrawTexture(vis->pic, x, y,
			DrawTag_DestWidthF, w,
			DrawTag_DestHeightF, h,
			DrawTag_Translation, TranslationToTable(int(vis->Translation)),
			DrawTag_MirrorX, int(flip),
			DrawTag_TopOffset, 0,
			DrawTag_LeftOffset, 0,
			DrawTag_ClipLeft, viewwindowx,
			DrawTag_ClipTop, viewwindowy,
			DrawTag_ClipRight, viewwindowx + viewwidth,
			DrawTag_ClipBottom, viewwindowy + viewheight,
			DrawTag_Alpha, int(vis->Style.alpha),
			DrawTag_RenderStyle, vis->Style.RenderStyle.AsDWORD,
			DrawTag_FillColor, int(vis->fillcolor),
			DrawTag_ReservedPointer1, (void *)special,
			DrawTag_ColorOverlay, int(DWORD(overlay)),
			DrawTag_ReservedPointer2, usestyle ? (void *)&colormapstyle : nullptr,
			DrawTag_End);
	}
}

void R_DrawPlayerSprites()
{
	if (!r_drawplayersprites || camera == nullptr || camera->player == nullptr) return;
	if (players[consoleplayer].cheatFlags & CF_CHASECAM) return;
	if (r_deathcamera && camera->health <= 0) return;
	if (viewsector == nullptr) return;

	// The light around the eye: the band of a 3D floor above it, or the sector as seen.
	int floorlight, ceilinglight;
	sector_t *sec = nullptr;
	if (fixedlightlev < 0 && viewsector->e != nullptr && viewsector->e->XFloor.lightlist.Size() != 0)
	{
		TArray<lightlist_t> &lightlist = viewsector->e->XFloor.lightlist;
		for (int i = int(lightlist.Size()) - 1; i >= 0; i--)
		{
			if (viewz <= lightlist[i].plane.Zat0())
			{
				F3DFloor *rover = lightlist[i].caster;
				if (rover != nullptr && rover->model != nullptr)
				{
					// A double shadow ends at the floor's underside: below it, the floor lends no light.
					if ((rover->flags & F3D_DoubleShadow) && viewz <= rover->bottom.plane->Zat0()) break;
					sec = rover->model;
					basecolormap = (rover->flags & F3D_FadeWalls) ? sec->ColorMap : lightlist[i].extra_colormap;
				}
				break;
			}
		}
		if (sec == nullptr)
		{
			sec = viewsector;
			basecolormap = sec->ColorMap;
		}
		floorlight = ceilinglight = sec->lightlevel;
	}
	else
	{
		sec = R_FakeFlat(viewsector, &tempsec, &floorlight, &ceilinglight, false);
		basecolormap = sec->ColorMap;
	}

	foggy = level.fadeto != 0 || (basecolormap != nullptr && (basecolormap->Fade & 0xFFFFFF) != 0)
		|| (level.flags & LEVEL_HASFADETABLE);
	r_actualextralight = foggy ? 0 : extralight << 4;

	// The sector's shade, 24 rows brighter.
	int lightnum = ((floorlight + ceilinglight) >> 1) + r_actualextralight;
	spriteshade = 0x280000 - (lightnum + 12) * 0x4000;

	// The weapon is clipped by the view only: every column open from the top to the bottom.
	mfloorclip = screenheightarray;
	mceilingclip = zeroarray;

	// The weapon is placed on the middle of the view, whatever the look pitch.
	const int savecentery = centery;
	const fixed_t savecenteryfrac = centeryfrac;
	centery = viewheight >> 1;
	centeryfrac = centery << FRACBITS;

	player_t *player = camera->player;
	fixed_t ofsx, ofsy;
	P_BobWeapon(player, &player->psprites[PSPR_WEAPON], &ofsx, &ofsy);
	for (int i = 0; i < NUMPSPRITES; ++i)
	{
		pspdef_t *psp = &player->psprites[i];
		if (psp->state != nullptr && (i != 2 || CrosshairImage == nullptr))
		{
			R_DrawPSprite(psp, i, camera, psp->offsetX + ofsx, psp->offsetY + ofsy);
		}
		// Only the weapon and its flash bob.
		if (i == PSPR_FLASH) ofsx = ofsy = 0;
	}

	centery = savecentery;
	centeryfrac = savecenteryfrac;
}
