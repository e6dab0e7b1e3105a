// Drawing wall decals.
#include "r_decals.h"

#include "actor.h"
#include "a_decals.h"
#include "m_fixed.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "r_draw.h"
#include "r_main.h"
#include "r_segs.h"
#include "r_things.h"
#include "tables.h"
#include "templates.h"

namespace
{

// The decal's light row for a column, by the wall's light there.
inline BYTE *DecalColormap(const FDynamicColormap *map)
{
	int level = (wallshade - MIN(rw_light, 24 * FRACUNIT)) >> FRACBITS;
	return map->Maps + (clamp(level, 0, NUMCOLORMAPS - 1) << 8);
}

}

void R_RenderDecal(side_t *wall, DBaseDecal *decal, drawseg_t *clipper, int pass)
{
	if ((decal->RenderFlags & RF_INVISIBLE) || !viewactive || !decal->PicNum.isValid()) return;
	FTexture *tex = TexMan(decal->PicNum, true);
	if (tex == nullptr || tex->UseType == TEXUSE_Null || tex->GetWidth() == 0) return;

	const line_t *line = wall->linedef;
	sector_t *front = curline->frontsector, *back = curline->backsector;
	fixed_t zpos = decal->Z;
	switch (decal->RenderFlags & RF_RELMASK)
	{
	case RF_RELUPPER:
		zpos += (line->flags & ML_DONTPEGTOP) ? front->GetPlaneTexZ(sector_t::ceiling)
			: (back != nullptr ? back : front)->GetPlaneTexZ(sector_t::ceiling);
		break;
	case RF_RELLOWER:
		zpos += (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(sector_t::ceiling)
			: (back != nullptr ? back : front)->GetPlaneTexZ(sector_t::floor);
		break;
	case RF_RELMID:
		zpos += (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(sector_t::floor)
			: front->GetPlaneTexZ(sector_t::ceiling);
		break;
	}

	const fixed_t xscale = decal->ScaleX, yscale = decal->ScaleY;
	if (yscale == 0 || xscale == 0) return;
	const int width = tex->GetWidth();
	const fixed_t left = xscale * tex->LeftOffset;
	const fixed_t right = xscale * (width - tex->LeftOffset);

	// Along the seg, in the direction the side is drawn.
	fixed_t decalx, decaly;
	decal->GetXY(wall, decalx, decaly);
	const unsigned ang = R_PointToAngle2(curline->v1->x, curline->v1->y, curline->v2->x, curline->v2->y) >> ANGLETOFINESHIFT;
	const fixed_t cosa = finecosine[ang], sina = finesine[ang];

	const FWallCoords savecoord = WallC;
	const FWallTmapVals savetmap = WallT;
	auto restore = [&] {
		colfunc = basecolfunc;
		hcolfunc_post1 = rt_map1col_c;
		hcolfunc_post4 = rt_map4cols;
		WallC = savecoord;
		WallT = savetmap;
	};

	if (WallC.Init(decalx - MulScale16(left, cosa) - viewx, decaly - MulScale16(left, sina) - viewy,
		decalx + MulScale16(right, cosa) - viewx, decaly + MulScale16(right, sina) - viewy, 3072))
	{
		restore();
		return;
	}
	const int firstcolumn = WallC.sx1;
	const int x1 = MAX<int>(clipper->x1, WallC.sx1), x2 = MIN<int>(clipper->x2, WallC.sx2);
	if (x1 >= x2)
	{
		restore();
		return;
	}
	WallT.InitFromWallCoords(&WallC);

	// The part of the wall the decal is drawn on, and for a whole-wall decal on a two-sided line
	// a second part.
	short *dtop, *dbottom;
	bool lowertoo = false;
	const short *spritetop = clipper->topclip != -1 ? openings + clipper->topclip - clipper->x1 : nullptr;
	const short *spritebottom = clipper->bottomclip != -1 ? openings + clipper->bottomclip - clipper->x1 : nullptr;
	switch (decal->RenderFlags & RF_CLIPMASK)
	{
	case 0:
		if (back == nullptr)
		{
			if (pass != 0) { restore(); return; }
			dtop = walltop;
			dbottom = wallbottom;
		}
		else if (pass == 0)
		{
			dtop = walltop;
			dbottom = ceilingclip;
			lowertoo = true;
		}
		else
		{
			if (spritetop == nullptr || spritebottom == nullptr) { restore(); return; }
			dtop = const_cast<short *>(spritetop);
			dbottom = const_cast<short *>(spritebottom);
		}
		break;
	case RF_CLIPUPPER:
		if (pass != 0) { restore(); return; }
		dtop = walltop;
		dbottom = ceilingclip;
		break;
	case RF_CLIPMID:
		if ((back != nullptr && pass != 2) || spritetop == nullptr || spritebottom == nullptr) { restore(); return; }
		dtop = const_cast<short *>(spritetop);
		dbottom = const_cast<short *>(spritebottom);
		break;
	default:	// RF_CLIPLOWER
		if (pass != 0) { restore(); return; }
		dtop = floorclip;
		dbottom = wallbottom;
		break;
	}

	dc_texturemid = (tex->TopOffset << FRACBITS) + SafeDivScale16(zpos - viewz, yscale);
	PrepWall(swall, lwall, width << FRACBITS, x1, x2);
	if (decal->RenderFlags & 1)
	{
		for (int x = x1; x < x2; ++x) lwall[x] = (width << FRACBITS) - 1 - lwall[x];
	}

	// Light: an additive decal under fog adds its colour without the fog.
	FDynamicColormap *map = basecolormap;
	if (decal->RenderStyle == LegacyRenderStyles[STYLE_Add] && map != nullptr && (map->Fade & 0xFFFFFF) != 0)
	{
		map = GetSpecialLights(map->Color, 0, map->Desaturate);
	}
	const int lightstart = rw_lightleft + (x1 - firstcolumn) * rw_lightstep;
	const bool bright = (decal->RenderFlags & 0x10) != 0;
	bool perColumn = false;
	if (fixedlightlev >= 0) dc_colormap = map != nullptr ? map->Maps + fixedlightlev : nullptr;
	else if (fixedcolormap != nullptr) dc_colormap = fixedcolormap;
	else if (foggy || !bright) perColumn = map != nullptr && map->Maps != nullptr;
	else dc_colormap = map != nullptr ? map->Maps : nullptr;

	R_SetWallSpriteTile(tex, yscale, (decal->RenderFlags & 2) != 0);

	mceilingclip = dtop;
	mfloorclip = dbottom;
	for (int part = 0; part < (lowertoo ? 2 : 1); ++part)
	{
		if (part == 1)
		{
			mceilingclip = floorclip;
			mfloorclip = wallbottom;
		}
		ESPSResult mode = R_SetPatchStyle(decal->RenderStyle, decal->Alpha, decal->Translation, decal->AlphaColor);
		if (mode == DontDraw || (!perColumn && dc_colormap == nullptr))
		{
			R_FinishSetPatchStyle();
			break;
		}
		rw_light = lightstart;
		R_DrawColumnGroups(x1, x2, mode == DoDraw1, [&](void (*draw)(const BYTE *, const FTexture::Span *)) {
			if (perColumn) dc_colormap = DecalColormap(map);
			R_WallSpriteColumn(draw);
		});
		R_FinishSetPatchStyle();
	}
	sprflipvert = false;
	restore();
}
