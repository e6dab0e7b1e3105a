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
	// The column's light, capped at 24 levels, is taken off wallshade to give a row number, and a
	// row is 256 bytes. With wallshade at 20 and rw_light at 5, both 16.16, the row is 15 at
	// offset 3840. The clamp keeps very bright or dark columns inside the table.
	int level = (wallshade - MIN(rw_light, 24 * FRACUNIT)) >> FRACBITS;
	return map->Maps + (clamp(level, 0, NUMCOLORMAPS - 1) << 8);
}

}

namespace
{

// tex is assigned only once the first tests pass, so callers may read it only after a true result.
bool Drawable(const DBaseDecal *decal, FTexture *&tex)
{
	if ((decal->RenderFlags & RF_INVISIBLE) || !viewactive || !decal->PicNum.isValid()) return false;
	tex = TexMan(decal->PicNum, true);
	return tex != nullptr && tex->UseType != TEXUSE_Null && tex->GetWidth() != 0;
}

// Draws the decal over the columns [cx1, cx2) between the rows top and bottom, and then, when
// lowertop is given, between lowertop and lowerbottom.
void DrawDecal(side_t *wall, DBaseDecal *decal, FTexture *tex, int cx1, int cx2, short *top, short *bottom,
	short *lowertop, short *lowerbottom)
{
	const line_t *line = wall->linedef;
	sector_t *front = curline->frontsector, *back = curline->backsector;
	// Z counts from the plane that the flags select below; with none of the three it is used as it
	// stands.
	fixed_t anchorZ = decal->Z;
	switch (decal->RenderFlags & RF_RELMASK)
	{
	case RF_RELUPPER:
		anchorZ += (line->flags & ML_DONTPEGTOP) ? front->GetPlaneTexZ(sector_t::ceiling)
			: (back != nullptr ? back : front)->GetPlaneTexZ(sector_t::ceiling);
		break;
	case RF_RELLOWER:
		anchorZ += (line->flags & ML_DONTPEGBOTTOM) ? front->GetPlaneTexZ(sector_t::ceiling)
			: (back != nullptr ? back : front)->GetPlaneTexZ(sector_t::floor);
		break;
	case RF_RELMID:
	{
		// On a 3D floor's side the height was taken from the 3D floor's own planes, so that it
		// moves with them.
		const sector_t *anchor = decal->Sector != nullptr ? decal->Sector : front;
		anchorZ += (line->flags & ML_DONTPEGBOTTOM) ? anchor->GetPlaneTexZ(sector_t::floor)
			: anchor->GetPlaneTexZ(sector_t::ceiling);
		break;
	}
	}

	const fixed_t xscale = decal->ScaleX, yscale = decal->ScaleY;
	// Leaves before any drawing state has changed; yscale is a divisor further down.
	if (yscale == 0 || xscale == 0) return;
	const int width = tex->GetWidth();
	// Distances from the decal's anchor point to its two edges, 16.16. A texture 64 wide with
	// LeftOffset 16 at half scale reaches 8 units one way and 24 the other.
	const fixed_t left = xscale * tex->LeftOffset;
	const fixed_t right = xscale * (width - tex->LeftOffset);

	// Along the seg, in the direction the side is drawn.
	fixed_t decalx, decaly;
	decal->GetXY(wall, decalx, decaly);
	const unsigned ang = R_PointToAngle2(curline->v1->x, curline->v1->y, curline->v2->x, curline->v2->y) >> ANGLETOFINESHIFT;
	const fixed_t cosa = finecosine[ang], sina = finesine[ang];

	// The decal is projected through the same globals as its wall, so the wall's values must be
	// back before the caller goes on. Each exit below runs restore, which also undoes the drawers
	// R_SetPatchStyle chose.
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
	const int x1 = MAX<int>(cx1, WallC.sx1), x2 = MIN<int>(cx2, WallC.sx2);
	if (x1 >= x2)
	{
		restore();
		return;
	}
	// Taken from the decal's own WallC, so that positions 0 to 1 span the decal and not the wall.
	WallT.InitFromWallCoords(&WallC);

	// The texture row level with the eye. With TopOffset 16, the anchor 32 units above the eye and
	// yscale one half, it is 16 + 64 = 80.
	dc_texturemid = (tex->TopOffset << FRACBITS) + SafeDivScale16(anchorZ - viewz, yscale);
	PrepWall(swall, lwall, width << FRACBITS, x1, x2);
	if (decal->RenderFlags & 1)
	{
		// Mirrors the columns. The -1 keeps the result inside the texture: at width 64, position 0
		// becomes just under 64, which is column 63.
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
	// A fixed light level wins over a fixed colormap, and both over the wall's light. A bright
	// decal takes the first row of its map unless the view is foggy.
	if (fixedlightlev >= 0) dc_colormap = map != nullptr ? map->Maps + fixedlightlev : nullptr;
	else if (fixedcolormap != nullptr) dc_colormap = fixedcolormap;
	else if (foggy || !bright) perColumn = map != nullptr && map->Maps != nullptr;
	else dc_colormap = map != nullptr ? map->Maps : nullptr;

	R_SetWallSpriteTile(tex, yscale, (decal->RenderFlags & 2) != 0);

	mceilingclip = top;
	mfloorclip = bottom;
	for (int part = 0; part < (lowertop != nullptr ? 2 : 1); ++part)
	{
		if (part == 1)
		{
			mceilingclip = lowertop;
			mfloorclip = lowerbottom;
		}
		// Set anew for each part, because R_FinishSetPatchStyle ends the style after each one.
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
	// Cleared so that a flipped decal does not leave its flip to the next thing drawn.
	sprflipvert = false;
	restore();
}

}

void R_RenderDecal(side_t *wall, DBaseDecal *decal, drawseg_t *clipper, int pass)
{
	FTexture *tex;
	if (!Drawable(decal, tex)) return;

	// The part of the wall the decal is drawn on, and for a whole-wall decal on a two-sided line
	// a second part.
	const bool twosided = curline->backsector != nullptr;
	// Shifted by x1 so that the array is indexed by screen column: with topclip 500 and x1 100,
	// entry 100 is openings[500]. An offset of -1 means that no clip was stored.
	short *spritetop = clipper->topclip != -1 ? openings + clipper->topclip - clipper->x1 : nullptr;
	short *spritebottom = clipper->bottomclip != -1 ? openings + clipper->bottomclip - clipper->x1 : nullptr;
	short *top = nullptr, *bottom = nullptr, *lowertop = nullptr, *lowerbottom = nullptr;
	switch (decal->RenderFlags & RF_CLIPMASK)
	{
	case 0:
		if (!twosided)
		{
			if (pass != 0) return;
			top = walltop;
			bottom = wallbottom;
		}
		else if (pass == 0)
		{
			// The strips above and below the opening are drawn now; the later passes draw the part
			// inside it.
			top = walltop;
			bottom = ceilingclip;
			lowertop = floorclip;
			lowerbottom = wallbottom;
		}
		else
		{
			top = spritetop;
			bottom = spritebottom;
		}
		break;
	case RF_CLIPUPPER:
		if (pass != 0) return;
		top = walltop;
		bottom = ceilingclip;
		break;
	case RF_CLIPMID:
		if (twosided && pass != 2) return;
		top = spritetop;
		bottom = spritebottom;
		break;
	default:	// RF_CLIPLOWER
		if (pass != 0) return;
		top = floorclip;
		bottom = wallbottom;
		break;
	}
	// Without both clip arrays there are no bounds to draw between, so the decal is skipped.
	if (top == nullptr || bottom == nullptr) return;
	DrawDecal(wall, decal, tex, clipper->x1, clipper->x2, top, bottom, lowertop, lowerbottom);
}

void R_RenderFakeWallDecals(side_t *wall, const sector_t *model, int x1, int x2, short *top, short *bottom)
{
	for (DBaseDecal *decal = wall->AttachedDecals; decal != nullptr; decal = decal->WallNext)
	{
		FTexture *tex;
		// Drawable comes last because it looks up the texture and sets tex.
		if (decal->Sector != model || (decal->RenderFlags & RF_CLIPMASK) != RF_CLIPMID || !Drawable(decal, tex)) continue;
		DrawDecal(wall, decal, tex, x1, x2, top, bottom, nullptr, nullptr);
	}
}
