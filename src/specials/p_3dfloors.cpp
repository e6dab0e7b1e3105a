// 3D floors: made from the map's line specials at level start, kept sorted and clipped as planes
// move, the light bands they cast, and what the movement code asks of them.

#include <stdlib.h>
#include <cstdint>
#include <utility>

#include "p_3dfloors.h"
#include "a_sectoraction.h"
#include "actor.h"
#include "c_dispatch.h"
#include "d_player.h"
#include "m_clampint.h"
#include "g_level.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_spec.h"
#include "p_tags.h"
#include "r_state.h"
#include "templates.h"
#include "dobject.h"
#include "printing.h"

//==========================================================================
//
// Colour maps of the light bands
//
//==========================================================================

static FDynamicColormap *SectorColormap(const sector_t *sec)
{
	// A missing sector or one with no colour map of its own falls back to NormalLight, so the
	// callers can read Color, Fade and Desaturate without a null test.
	return sec != nullptr && sec->ColorMap != nullptr ? sec->ColorMap : &NormalLight;
}

FDynamicColormap *F3DFloor::GetColormap() const
{
	FDynamicColormap *modelmap = SectorColormap(model);
	FDynamicColormap *targetmap = SectorColormap(target);
	// A fog layer and faded walls keep the model's own colours; so does a layer where nothing fades.
	if ((targetmap->Fade == 0 && modelmap->Fade == 0) || (flags & (F3D_FadeWalls | F3D_Fog)))
	{
		return modelmap;
	}
	// Mixed map: light colour and desaturation come from the model, the fade from the target, so
	// distance fog inside the layer stays that of the room around it.
	return GetSpecialLights(modelmap->Color, targetmap->Fade, modelmap->Desaturate);
}

// Gives the model's fade as a screen tint when it differs from the target's. The mixed colour map
// carries the target's fade, so the model's would otherwise be lost. With F3D_FadeWalls the map
// already is the model's own, fade included, and the tint is 0.
PalEntry F3DFloor::GetBlend() const
{
	FDynamicColormap *modelmap = SectorColormap(model);
	FDynamicColormap *targetmap = SectorColormap(target);
	if (!(flags & F3D_FadeWalls) && targetmap->Fade != modelmap->Fade)
	{
		return modelmap->Fade;
	}
	return 0;
}

void F3DFloor::UpdateColormap(FDynamicColormap *&map) const
{
	FDynamicColormap *modelmap = SectorColormap(model);
	FDynamicColormap *targetmap = SectorColormap(target);
	if ((targetmap->Fade != 0 || modelmap->Fade != 0) && !(flags & F3D_FadeWalls) && targetmap->Fade != modelmap->Fade)
	{
		// Light updates run this for the bands of whole sectors, so a new map is requested just
		// when colour, fade or desaturation no longer match the one held.
		if (map == nullptr || map->Color != modelmap->Color || map->Fade != targetmap->Fade
			|| map->Desaturate != modelmap->Desaturate)
		{
			map = GetSpecialLights(modelmap->Color, targetmap->Fade, modelmap->Desaturate);
		}
	}
	else
	{
		map = modelmap;
	}
}

//==========================================================================
//
// Making 3D floors
//
//==========================================================================

static void SetPlaneRef(F3DFloor::planeref &ref, sector_t *sec, int pos)
{
	// Pointers into the sector, not copies: when its plane moves, the next ZatPoint through this
	// reference gives the new height, but the order and clipping of the lists still need
	// P_Recalculate3DFloors.
	ref.plane = &sec->GetSecPlane(pos);
	ref.texture = &sec->planes[pos].Texture;
	ref.texheight = &sec->planes[pos].TexZ;
	ref.model = sec;
	ref.isceiling = pos == sector_t::ceiling;
	ref.vindex = -1;
	ref.copied = false;
}

// The copy points at the same plane as its source, so a clipped piece follows the solid layer that
// cuts it. The copied mark tells such a borrowed plane from one set by SetPlaneRef.
static void copyPlane(F3DFloor::planeref &dest, const F3DFloor::planeref &src)
{
	dest = src;
	dest.copied = true;
}

bool P_Made3DFloors;

// Builds one layer in sec from the control sector sec2 and appends it unsorted;
// P_Recalculate3DFloors has to run afterwards to order, clip and light the list. Both sectors need
// their extra data, or nothing is added.
void P_Add3DFloor(sector_t *sec, sector_t *sec2, line_t *master, int flags, int alpha)
{
	if (sec == nullptr || sec2 == nullptr || sec->e == nullptr || sec2->e == nullptr)
	{
		return;
	}
	// Inner planes skip this test because the outer layer has just entered the same pair of
	// sectors; with the test, the call made for F3D_BothPlanes would return without adding
	// anything.
	if (!(flags & F3D_Inside))
	{
		// One control sector gives a sector at most one layer.
		TArray<sector_t *> &attached = sec2->e->XFloor.attached;
		for (sector_t *s : attached)
		{
			if (s == sec)
			{
				return;
			}
		}
		attached.Push(sec);
	}

	F3DFloor *ffloor = new F3DFloor();
	ffloor->model = sec2;
	ffloor->target = sec;

	// A thin floor uses the model's ceiling for both planes and so has no thickness.
	SetPlaneRef(ffloor->bottom, sec2, (flags & F3D_ThinFloor) ? sector_t::ceiling : sector_t::floor);
	if (!(flags & F3D_TargetFloorTop))
	{
		SetPlaneRef(ffloor->top, sec2, sector_t::ceiling);
		// Kept as a pointer, so a change of the model's light level reaches the bands without
		// rebuilding them.
		ffloor->toplightlevel = &sec2->lightlevel;
	}
	else
	{
		// The target's own floor is the top, drawn with the model's floor texture.
		SetPlaneRef(ffloor->top, sec2, sector_t::floor);
		ffloor->top.plane = &sec->floorplane;
		ffloor->top.model = sec;
		ffloor->toplightlevel = &sec->lightlevel;
	}

	if (flags & F3D_InvertSector)
	{
		// In an inverted control sector the model's floor is the top of the layer and its ceiling
		// the bottom.
		std::swap(ffloor->top, ffloor->bottom);
		if (flags & F3D_Swimmable)
		{
			// The liquid reaches down to the target's floor.
			ffloor->bottom.plane = &sec->floorplane;
			ffloor->bottom.model = sec;
			ffloor->bottom.isceiling = 0;
		}
	}

	ffloor->flags = flags;
	ffloor->master = master;
	ffloor->alpha = alpha;

	// Sloped layers are drawn another way, which has no additive form.
	if (ffloor->top.plane->a != 0 || ffloor->top.plane->b != 0 || ffloor->bottom.plane->a != 0
		|| ffloor->bottom.plane->b != 0)
	{
		ffloor->alpha = 65536;
		ffloor->flags &= ~F3D_Additive;
	}

	if (flags & F3D_Inside)
	{
		// Inner planes are seen from within the layer, so top and bottom trade places, on top of
		// any exchange made above for an inverted sector.
		std::swap(ffloor->top, ffloor->bottom);
	}

	sec->e->XFloor.ffloors.Push(ffloor);

	if (flags & F3D_BothPlanes)
	{
		// The mask drops F3D_BothPlanes, which ends the recursion after one step, and
		// F3D_Swimmable. Flags are taken from ffloor and not from the argument, so an additive
		// flag removed for a slope stays removed.
		P_Add3DFloor(sec, sec2, master,
			(ffloor->flags & (F3D_Additive | F3D_InvertSector | F3D_Translucent)) | F3D_Inside | F3D_ShootThrough
				| F3D_SeeThrough | F3D_NoShade | F3D_RenderPlanes | F3D_Exists,
			alpha);
	}
}

// The fade colours of the contents types of a layer set up by Sector_SetContents; types past the
// table count as the last one.
static const DWORD ContentsFades[8] =
{
	0, 0x80825032, 0x96FF5000, 0x9632FF32, 0x96001905, 0x96FF5000, 0x96A00A0A, 0x9680A080,
};

// Gives every sector tagged args[0] a layer modelled on the line's front sector. Type 0 takes its
// properties from a Sector_SetContents line of the control sector, exactly 4 puts the top on the
// target's own floor, and other values are read as bits. The result is 1 even if nothing was made.
int P_Set3DFloor(line_t *line, int type, int flagarg, int alphaarg)
{
	sector_t *control = line->frontsector;
	if (control == nullptr || line->sidedef[0] == nullptr)
	{
		return 1;
	}
	FSectorTagIterator itr(line->args[0]);
	for (int s; (s = itr.Next()) >= 0;)
	{
		if (s >= numsectors)
		{
			continue;
		}
		sector_t *target = &sectors[s];
		int flags;
		int alpha = alphaarg;
		if (type == 0)
		{
			flags = F3D_InvertSector | F3D_Exists | F3D_Solid | F3D_RenderSides | F3D_RenderPlanes;
			alpha = 255;
			for (int i = 0; i < control->linecount; i++)
			{
				// The first matching line decides, and the break below ignores later ones. With
				// none, the layer stays solid and opaque.
				line_t *l = control->lines[i];
				if (l->special != Sector_SetContents || l->frontsector != control)
				{
					continue;
				}
				alpha = clamp(l->args[1], 0, 100);
				if (l->args[2] & 1) flags &= ~F3D_Solid;
				if (l->args[2] & 2) flags |= F3D_SeeThrough;
				if (l->args[2] & 4) flags |= F3D_ShootThrough;
				if (l->args[2] & 8) flags |= F3D_Additive;
				if (alpha != 100) flags |= F3D_Translucent;
				if (l->args[0] != 0)
				{
					flags |= F3D_Flood | F3D_AllSides | F3D_BothPlanes | F3D_Swimmable;
					FDynamicColormap *map = SectorColormap(control);
					int contents = clamp(l->args[0], 0, 7);
					// Only the fade is replaced; colour and desaturation are carried over, so
					// repeating this for the next tagged sector asks for the same map.
					control->ColorMap = GetSpecialLights(map->Color, PalEntry(ContentsFades[contents]), map->Desaturate);
				}
				// From percent to the 0 to 255 scale, rounded down: 50 gives 12750 / 100 = 127,
				// and 100 gives 255.
				alpha = alpha * 255 / 100;
				break;
			}
		}
		else if (type == 4)
		{
			flags = F3D_TargetFloorTop | F3D_InvertPlanes | F3D_NoShade | F3D_RenderPlanes | F3D_Exists;
			alpha = 255;
		}
		else
		{
			// Indexed by the low two bits of the type. Entry 0 is reached when just higher bits
			// are set, as with type 16.
			static const int kinds[4] =
			{
				0,
				F3D_Solid,
				F3D_Swimmable | F3D_BothPlanes | F3D_AllSides | F3D_SeeThrough | F3D_ShootThrough,
				F3D_SeeThrough | F3D_ShootThrough,
			};
			flags = kinds[type & 3] | F3D_Exists | F3D_RenderSides | F3D_RenderPlanes;
			if (type & 4) flags |= F3D_AllSides | F3D_BothPlanes;
			// These two bits toggle what the kind has set: type 17 (1 + 16) is a solid layer that
			// gains F3D_SeeThrough, while type 18 (2 + 16) is a liquid that loses it.
			if (type & 16) flags ^= F3D_SeeThrough;
			if (type & 32) flags ^= F3D_ShootThrough;

			if (flagarg & 1) flags |= F3D_NoShade;
			if (flagarg & 2) flags |= F3D_DoubleShadow;
			if (flagarg & 4) flags |= F3D_Fog;
			if (flagarg & 8) flags |= F3D_ThinFloor;
			if (flagarg & 16) flags |= F3D_UpperTexture;
			if (flagarg & 32) flags |= F3D_LowerTexture;
			if (flagarg & 64) flags |= F3D_Additive | F3D_Translucent;
			if ((flagarg & 128) && !(flags & F3D_Solid)) flags |= F3D_Flood | F3D_SeeThrough | F3D_ShootThrough;
			if (flagarg & 512) flags |= F3D_FadeWalls;
			if (flagarg & 1024) flags |= F3D_ResetLight;

			// The map loader keeps an upper texture written "#N" as texture number -N: the alpha.
			FTextureID upper = line->sidedef[0]->GetTexture(side_t::top);
			// Texture number -128 gives alpha 128. An alpha argument of 255 or more takes
			// precedence over the texture.
			if (upper.GetIndex() < 0 && alpha < 255)
			{
				alpha = -upper.GetIndex();
			}
			alpha = clamp(alpha, 0, 255);
			if (alpha == 0)
			{
				// Light only: nothing of it is drawn.
				flags &= ~(F3D_RenderSides | F3D_RenderPlanes | F3D_AllSides | F3D_BothPlanes);
			}
			else if (alpha != 255)
			{
				flags |= F3D_Translucent;
			}
		}
		P_Add3DFloor(target, control, line, flags, alpha);
	}
	// Done after the loop because the number in the upper texture is read again for each tagged
	// sector; clearing it earlier would leave later targets with the argument's alpha.
	if (line->sidedef[0]->GetTexture(side_t::top).GetIndex() <= 0)
	{
		line->sidedef[0]->SetTexture(side_t::top, FNullTextureID());
	}
	return 1;
}

// Works in two passes: all lines add their layers first, then each sector is sorted and lit once,
// since several lines may add layers to the same sector.
void P_Spawn3DFloors()
{
	// Flag arguments as P_Set3DFloor reads them: 0x200 is F3D_FadeWalls, 0x202 adds
	// F3D_DoubleShadow, and 0x600 is F3D_FadeWalls with F3D_ResetLight.
	static const int lightflags[3] = { 0x200, 0x202, 0x600 };
	bool newids = false;
	for (int i = 0; i < numlines; i++)
	{
		line_t *line = &lines[i];
		switch (line->special)
		{
		case ExtraFloor_LightOnly:
			if (line->args[1] < 0 || line->args[1] > 2)
			{
				line->args[1] = 0;
			}
			P_Set3DFloor(line, 3, lightflags[line->args[1]], 0);
			break;

		case Sector_Set3DFloor:
			if (level.maptype == MAPTYPE_SORVU)
			{
				// Binary lines have no id field of their own: the last argument is either the id or
				// the high byte of the tag.
				if (line->args[1] & 8)
				{
					tagManager.AddLineID(i, line->args[4]);
					newids = true;
				}
				else
				{
					// With 5 in the first argument and 2 in the last, the tag is 5 + 256 * 2 =
					// 517.
					line->args[0] += 256 * line->args[4];
					line->args[4] = 0;
				}
			}
			// The bit that chooses between id and high tag byte is removed, because P_Set3DFloor
			// compares the type with 0 and 4 exactly: 12 has to arrive as 4.
			P_Set3DFloor(line, line->args[1] & ~8, line->args[2], line->args[3]);
			break;

		default:
			// Continues the loop over the lines, so lines with other specials keep them; the
			// clearing below applies to the two specials handled here.
			continue;
		}
		line->special = 0;
		line->args[0] = line->args[1] = line->args[2] = line->args[3] = line->args[4] = 0;
	}
	// One rehash after the loop covers all the ids added in it.
	if (newids)
	{
		tagManager.HashTags();
	}
	for (int i = 0; i < numsectors; i++)
	{
		P_Recalculate3DFloors(&sectors[i]);
	}
}

//==========================================================================
//
// Sorting, clipping and light bands
//
//==========================================================================

static F3DFloor *DynamicCopy(const F3DFloor *src)
{
	// F3D_Dynamic marks the piece as owned by the current arrangement: the next recalculation
	// deletes it. The clip pointers are reset because they were made for the source layer.
	F3DFloor *copy = new F3DFloor(*src);
	copy->flags = (copy->flags | F3D_Dynamic | F3D_Exists) & ~F3D_Clipped;
	copyPlane(copy->top, src->top);
	copyPlane(copy->bottom, src->bottom);
	copy->floorclip = copy->ceilingclip = nullptr;
	copy->validcount = 0;
	return copy;
}

// Rebuilds the sector's arrangement from its original layers: earlier pieces are deleted and
// hidden layers restored, then layers are taken from the highest top down, cut against each other,
// and turned into light bands. Heights are compared at the sector's centre point alone, also for
// slopes. Pointers to dynamic pieces do not survive a call.
void P_Recalculate3DFloors(sector_t *sector)
{
	if (sector == nullptr || sector->e == nullptr)
	{
		return;
	}
	TArray<F3DFloor *> &ffloors = sector->e->XFloor.ffloors;
	TArray<lightlist_t> &lightlist = sector->e->XFloor.lightlist;
	const fixed_t cx = sector->soundorg[0], cy = sector->soundorg[1];

	// A single layer has nothing to be sorted or cut against. Originals stay in the list even when
	// hidden, so a list that held pieces has more than one entry.
	if (ffloors.Size() > 1)
	{
		TArray<F3DFloor *> oldlist = ffloors;
		ffloors.Clear();
		// Backwards, so that deleting entry i does not shift entries still to be visited.
		for (int i = int(oldlist.Size()) - 1; i >= 0; i--)
		{
			F3DFloor *rover = oldlist[i];
			if (rover->flags & F3D_Dynamic)
			{
				// Old light bands may still point at this piece; the list is not empty after the
				// rebuild, so the band code below replaces them before returning.
				delete rover;
				oldlist.Delete(i);
			}
			else if (rover->flags & F3D_Clipped)
			{
				// F3D_Clipped tells a layer hidden by clipping from one that does not exist for
				// another reason; only the former gets F3D_Exists back.
				rover->flags = (rover->flags & ~F3D_Clipped) | F3D_Exists;
			}
		}

		// State of the walk downwards: clipped is the liquid or translucent layer that may still
		// be cut by something lower, clipRefBottom its bottom, and solidRef the solid-looking
		// layer that hides what reaches into it.
		F3DFloor *clipped = nullptr;
		fixed_t clipRefTop = 0, clipRefBottom = 0;
		F3DFloor *solidRef = nullptr;
		fixed_t solidRefBottom = 0;
		while (oldlist.Size() > 0)
		{
			// The highest top next; the earlier layer on a tie.
			unsigned pickindex = 0;
			fixed_t height = oldlist[0]->top.plane->ZatPoint(cx, cy);
			for (unsigned j = 1; j < oldlist.Size(); j++)
			{
				fixed_t h = oldlist[j]->top.plane->ZatPoint(cx, cy);
				if (h > height)
				{
					pickindex = j;
					height = h;
				}
			}
			F3DFloor *pick = oldlist[pickindex];
			oldlist.Delete(pickindex);
			fixed_t pick_bottom = pick->bottom.plane->ZatPoint(cx, cy);

			if (pick->flags & F3D_Inside)
			{
				// Inner planes take part in the sorting but neither cut nor get cut.
				ffloors.Push(pick);
			}
			else if ((!(pick->flags & (F3D_Swimmable | F3D_Translucent)) && (pick->flags & (F3D_RenderSides | F3D_RenderPlanes)))
				|| !(pick->flags & F3D_Exists))
			{
				// Solid-looking: a liquid reaching into it is cut at its top, and what reaches out
				// below it goes on as a piece of its own.
				if (clipped != nullptr && clipRefBottom < height)
				{
					// With a liquid from 0 to 128 and a solid from 32 to 64, the liquid is hidden
					// and replaced by pieces from 64 to 128 and from 0 to 32. The lower piece
					// stays open for cutting by the next solid layer.
					F3DFloor *upper = DynamicCopy(clipped);
					copyPlane(upper->bottom, pick->top);
					ffloors.Push(upper);
					clipped->flags = (clipped->flags | F3D_Clipped) & ~F3D_Exists;
					ffloors.Push(pick);
					if (clipRefBottom < pick_bottom)
					{
						F3DFloor *lower = DynamicCopy(clipped);
						copyPlane(lower->top, pick->bottom);
						ffloors.Push(lower);
						clipped = lower;
						clipRefTop = pick_bottom;
					}
					else
					{
						clipped = nullptr;
					}
					solidRef = pick;
					solidRefBottom = pick_bottom;
				}
				else
				{
					clipped = nullptr;
					ffloors.Push(pick);
					// The deepest bottom is kept: after a solid from 0 to 128, one from 64 to 96
					// does not take over, as the first still covers more below.
					if (solidRef == nullptr || pick_bottom < solidRefBottom)
					{
						solidRef = pick;
						solidRefBottom = pick_bottom;
					}
				}
			}
			else
			{
				// Liquid or translucent: the part inside the solid layer above is hidden.
				if (solidRef != nullptr && solidRefBottom < height)
				{
					ffloors.Push(pick);
					// Under a solid from 64 to 128, a liquid from 80 to 96 lies wholly inside and
					// is just hidden. One from 0 to 96 is hidden too, but a piece from 0 to 64
					// takes its place.
					if (pick_bottom > solidRefBottom)
					{
						pick->flags = (pick->flags | F3D_Clipped) & ~F3D_Exists;
					}
					else
					{
						F3DFloor *lower = DynamicCopy(pick);
						copyPlane(lower->top, solidRef->bottom);
						ffloors.Push(lower);
						pick->flags = (pick->flags | F3D_Clipped) & ~F3D_Exists;
						clipped = lower;
						clipRefTop = solidRefBottom;
						clipRefBottom = pick_bottom;
					}
				}
				else
				{
					ffloors.Push(pick);
					clipped = pick;
					clipRefTop = height;
					clipRefBottom = pick_bottom;
				}
			}
		}
		(void)clipRefTop;
	}

	if (ffloors.Size() == 0)
	{
		return;
	}

	// Band 0 is the sector's own light, starting at its ceiling. The other bands follow downwards,
	// each reaching to the plane of the next.
	lightlist.Resize(1);
	lightlist_t &own = lightlist[0];
	own.plane = sector->ceilingplane;
	own.p_lightlevel = &sector->lightlevel;
	own.extra_colormap = sector->ColorMap;
	own.blend = 0;
	own.flags = 0;
	own.lightsource = nullptr;
	own.caster = nullptr;
	// The light to return to below a double-shadow layer. It is a copy because Push may move the
	// array, which also makes the reference own unusable from the first Push on.
	lightlist_t resetlight = own;

	const fixed_t maxheight = sector->CenterCeiling();
	const fixed_t minheight = sector->CenterFloor();
	for (F3DFloor *rover : ffloors)
	{
		if (!(rover->flags & F3D_Exists) || (rover->flags & F3D_NoShade))
		{
			continue;
		}
		fixed_t ff_top = rover->top.plane->ZatPoint(cx, cy);
		if (ff_top < minheight)
		{
			// Layers were taken highest top first, so the remaining ones lie under the floor as
			// well.
			break;
		}
		if (ff_top < maxheight)
		{
			lightlist_t band;
			band.plane = *rover->top.plane;
			band.p_lightlevel = rover->toplightlevel != nullptr ? rover->toplightlevel : &sector->lightlevel;
			band.extra_colormap = rover->GetColormap();
			band.blend = rover->GetBlend();
			band.flags = rover->flags;
			band.lightsource = rover;
			band.caster = rover;
			lightlist.Push(band);
		}
		else if (rover->bottom.plane->ZatPoint(cx, cy) < maxheight)
		{
			// The layer reaches through the ceiling: its light is the sector's from the top down.
			lightlist_t &first = lightlist[0];
			first.p_lightlevel = rover->toplightlevel != nullptr ? rover->toplightlevel : &sector->lightlevel;
			first.extra_colormap = rover->GetColormap();
			first.blend = rover->GetBlend();
			first.flags = rover->flags;
			first.lightsource = rover;
			first.caster = rover;
		}
		// A layer wholly above the ceiling casts no band, but its reset of the light still counts
		// for the double shadows below it.

		if (!(rover->flags & (F3D_DoubleShadow | F3D_ResetLight)))
		{
			// Last() is this layer's band if one was pushed, otherwise the band already in force
			// at this height.
			resetlight = lightlist.Last();
		}
		else if (rover->flags & F3D_ResetLight)
		{
			resetlight.p_lightlevel = &sector->lightlevel;
			resetlight.lightsource = nullptr;
			resetlight.extra_colormap = sector->ColorMap;
			resetlight.blend = 0;
		}

		// Such a layer lights only its own thickness. In a room from 0 to 128, one from 64 to 96
		// gives bands at 128, 96 and 64, the last with the remembered light again. A bottom
		// outside the room needs no second band.
		if (rover->flags & F3D_DoubleShadow)
		{
			fixed_t ff_bottom = rover->bottom.plane->ZatPoint(cx, cy);
			if (ff_bottom < maxheight && ff_bottom > minheight)
			{
				lightlist_t band;
				band.plane = *rover->bottom.plane;
				band.p_lightlevel = resetlight.p_lightlevel;
				band.extra_colormap = resetlight.extra_colormap;
				band.blend = resetlight.blend;
				band.flags = rover->flags;
				band.lightsource = resetlight.lightsource;
				band.caster = rover;
				lightlist.Push(band);
			}
		}
	}
}

// Needed when a control sector's planes move: its layers stand in the lists of the attached
// sectors, whose order and clipping may change with it. The sector's own list is redone last.
void P_RecalculateAttached3DFloors(sector_t *sec)
{
	if (sec == nullptr || sec->e == nullptr)
	{
		return;
	}
	for (sector_t *target : sec->e->XFloor.attached)
	{
		P_Recalculate3DFloors(target);
	}
	P_Recalculate3DFloors(sec);
}

// Refreshes only colours and tints, which is enough while no plane moves. Light levels are read
// through pointers and need no update. The bands' light sources must still be in the layer list,
// so this relies on the last recalculation.
void P_RecalculateLights(sector_t *sector)
{
	if (sector == nullptr || sector->e == nullptr)
	{
		return;
	}
	for (lightlist_t &band : sector->e->XFloor.lightlist)
	{
		if (band.lightsource != nullptr)
		{
			band.lightsource->UpdateColormap(band.extra_colormap);
			band.blend = band.lightsource->GetBlend();
		}
		else
		{
			band.extra_colormap = sector->ColorMap;
			band.blend = 0;
		}
	}
}

void P_RecalculateAttachedLights(sector_t *sector)
{
	if (sector == nullptr || sector->e == nullptr)
	{
		return;
	}
	// The attached sectors' bands mix in this sector's colour map, so a change here has to reach
	// them too.
	for (sector_t *target : sector->e->XFloor.attached)
	{
		P_RecalculateLights(target);
	}
	P_RecalculateLights(sector);
}

// Finds the band that lights one side of a plane; null means the sector has no bands. With bands
// at 128, 96 and 64, a plane at 96 seen from above gets the band from 128, and its underside the
// band from 96.
lightlist_t *P_GetPlaneLight(sector_t *sector, secplane_t *plane, bool underside)
{
	if (sector == nullptr || sector->e == nullptr || sector->e->XFloor.lightlist.Size() == 0)
	{
		return nullptr;
	}
	TArray<lightlist_t> &lightlist = sector->e->XFloor.lightlist;
	const fixed_t cx = sector->soundorg[0], cy = sector->soundorg[1];
	fixed_t planeheight = plane->ZatPoint(cx, cy);
	if (underside)
	{
		// One fixed-point step, 1/65536 of a unit, puts the height just below a band that starts
		// at this very plane.
		planeheight--;
	}
	for (unsigned i = 1; i < lightlist.Size(); i++)
	{
		if (lightlist[i].plane.ZatPoint(cx, cy) <= planeheight)
		{
			return &lightlist[i - 1];
		}
	}
	// Below all the boundaries the lowest band applies; with a single band that is the sector's
	// own.
	return &lightlist[lightlist.Size() - 1];
}

//==========================================================================
//
// Questions of the movement code
//
//==========================================================================

secplane_t P_FindFloorPlane(sector_t *sector, fixed_t x, fixed_t y, fixed_t z)
{
	if (sector->e != nullptr)
	{
		for (F3DFloor *rover : sector->e->XFloor.ffloors)
		{
			// The heights must match exactly, so z should come from the same plane at the same x
			// and y. Without a match the sector's floor is returned.
			if ((rover->flags & FF_SOLID) && (rover->flags & FF_EXISTS) && rover->top.plane->ZatPoint(x, y) == z)
			{
				// A copy, so turning it over leaves the control sector's plane alone.
				secplane_t plane = *rover->top.plane;
				// A control sector's ceiling forms the top; seen from above it faces up.
				if (plane.c < 0)
				{
					plane.FlipVert();
				}
				return plane;
			}
		}
	}
	return sector->floorplane;
}

static FTextureID PlaneTexture(const F3DFloor::planeref &ref)
{
	FTextureID tex;
	if (ref.texture != nullptr)
	{
		tex = *ref.texture;
	}
	else
	{
		tex.SetInvalid();
	}
	return tex;
}

void P_LineOpening_XFloors(FLineOpening &open, AActor *thing, const line_t *linedef, fixed_t x, fixed_t y,
	fixed_t, fixed_t, bool strictFloor)
{
	if (thing == nullptr || linedef->frontsector == nullptr || linedef->backsector == nullptr)
	{
		return;
	}
	sector_t *sides[2] = { linedef->frontsector, linedef->backsector };
	if (!HasXFloors(sides[0]) && !HasXFloors(sides[1]))
	{
		return;
	}
	fixed_t thingbot = thing->Z();
	// A thing without height counts as one fixed-point step tall. With equal top and bottom, the
	// two distances below would tie and each layer would be taken as a ceiling.
	fixed_t thingtop = thingbot + (thing->height == 0 ? 1 : thing->height);

	fixed_t lowestceiling = open.top;
	fixed_t highestfloor = open.bottom;
	fixed_t lowestfloor[2] = { sides[0]->floorplane.ZatPoint(x, y), sides[1]->floorplane.ZatPoint(x, y) };
	FTextureID highestfloorpic, lowestceilingpic;
	highestfloorpic.SetInvalid();
	lowestceilingpic.SetInvalid();
	int highestfloorterrain = -1;

	for (int j = 0; j < 2; j++)
	{
		if (!HasXFloors(sides[j]))
		{
			continue;
		}
		for (F3DFloor *rover : sides[j]->e->XFloor.ffloors)
		{
			if (!(rover->flags & FF_EXISTS) || !(rover->flags & FF_SOLID))
			{
				continue;
			}
			fixed_t ff_bottom = rover->bottom.plane->ZatPoint(x, y);
			fixed_t ff_top = rover->top.plane->ZatPoint(x, y);
			// In 64 bits: the sum of two heights near the limits would wrap.
			int64_t mid = (int64_t(ff_bottom) + ff_top) / 2;
			// A layer whose middle is nearer the feet acts as floor, otherwise as ceiling. For a
			// thing from 0 to 56, a layer from 16 to 24 has its middle at 20, distances 20 and 36,
			// and is a floor; one from 40 to 64 gives 52 and 4 and is a ceiling.
			int64_t delta1 = std::abs(int64_t(thingbot) - mid);
			int64_t delta2 = std::abs(int64_t(thingtop) - mid);

			if (ff_bottom < lowestceiling && delta1 >= delta2)
			{
				lowestceiling = ff_bottom;
				lowestceilingpic = PlaneTexture(rover->bottom);
			}
			// With strictFloor, a layer raises the floor only if its top is at or below the feet,
			// so steps up are left out.
			if (ff_top > highestfloor && delta1 < delta2 && (!strictFloor || thingbot >= ff_top))
			{
				highestfloor = ff_top;
				highestfloorpic = PlaneTexture(rover->top);
				highestfloorterrain = rover->model != nullptr ? rover->model->GetTerrain(rover->top.isceiling) : -1;
			}
			// Tracked per side and apart from the floor or ceiling choice: the highest top within
			// step reach. At height 0 with a step of 24, a top at 20 counts and one at 32 does
			// not.
			if (ff_top > lowestfloor[j] && ff_top <= thingbot + thing->MaxStepHeight)
			{
				lowestfloor[j] = ff_top;
			}
		}
	}

	// The opening can only get narrower here. If no layer wins, the textures and terrain already
	// in it stay.
	if (highestfloor > open.bottom)
	{
		open.bottom = highestfloor;
		open.floorTexture = highestfloorpic;
		open.floorTerrain = highestfloorterrain;
	}
	if (lowestceiling < open.top)
	{
		open.top = lowestceiling;
		open.ceilingTexture = lowestceilingpic;
	}
	open.lowestFloor = lowestfloor[0] < lowestfloor[1] ? lowestfloor[0] : lowestfloor[1];
}

// Returns a position in the layer list or -1. foundHeight is written in either case: the sector's
// ceiling or floor height if z is at or beyond it, otherwise the height compared last.
int P_Find3DFloor(sector_t *sec, fixed_t x, fixed_t y, fixed_t z, bool above, bool floor, fixed_t &foundHeight)
{
	if (sec == nullptr)
	{
		sec = P_PointInSector(x, y);
	}
	foundHeight = sec->ceilingplane.ZatPoint(x, y);
	if (z >= foundHeight)
	{
		return -1;
	}
	foundHeight = sec->floorplane.ZatPoint(x, y);
	if (z <= foundHeight)
	{
		return -1;
	}
	if (sec->e == nullptr)
	{
		return -1;
	}
	TArray<F3DFloor *> &ffloors = sec->e->XFloor.ffloors;
	for (unsigned i = 0; i < ffloors.Size(); i++)
	{
		F3DFloor *rover = ffloors[i];
		if (!(rover->flags & F3D_Solid) || !(rover->flags & F3D_Exists))
		{
			continue;
		}
		if (above)
		{
			if (floor)
			{
				foundHeight = rover->top.plane->ZatPoint(x, y);
				if (foundHeight <= z)
				{
					// The list runs downwards, so the entry before the first plane at or below z
					// is returned; a stop at entry 0 also gives -1.
					return int(i) - 1;
				}
			}
			foundHeight = rover->bottom.plane->ZatPoint(x, y);
			if (foundHeight <= z)
			{
				return int(i) - 1;
			}
		}
		else
		{
			if (!floor)
			{
				foundHeight = rover->bottom.plane->ZatPoint(x, y);
				if (z <= foundHeight)
				{
					return int(i);
				}
			}
			foundHeight = rover->top.plane->ZatPoint(x, y);
			if (z <= foundHeight)
			{
				return int(i);
			}
		}
	}
	return -1;
}

void P_PlayerOnSpecial3DFloor(player_t *player)
{
	AActor *mo = player != nullptr ? player->mo : nullptr;
	if (mo == nullptr || mo->Sector == nullptr || mo->Sector->e == nullptr)
	{
		return;
	}
	for (F3DFloor *rover : mo->Sector->e->XFloor.ffloors)
	{
		// A layer whose top is the target's own floor is passed over, since that surface does not
		// belong to the model.
		if (!(rover->flags & F3D_Exists) || (rover->flags & F3D_TargetFloorTop) || rover->model == nullptr)
		{
			continue;
		}
		fixed_t top = rover->top.plane->ZatPoint(mo->x, mo->y);
		if (rover->flags & F3D_Solid)
		{
			// Standing on it.
			if (top != mo->Z())
			{
				continue;
			}
		}
		else
		{
			// Inside it.
			fixed_t bottom = rover->bottom.plane->ZatPoint(mo->x, mo->y);
			// Any overlap of body and layer counts, touching included. The sum is made in 64 bits
			// so that a great height cannot wrap.
			if (mo->Z() > top || int64_t(mo->Z()) + mo->height < bottom)
			{
				continue;
			}
		}
		// Special and terrain come from the control sector. The first layer that fits ends the
		// search, so overlapping layers do not act together.
		P_PlayerInSpecialSector(player, rover->model);
		P_PlayerOnSpecialFlat(player, rover->model->GetTerrain(rover->top.isceiling));
		return;
	}
}

// The first solid layer whose chosen plane is at height z under or over the actor, with a model
// that carries sector actions.
static bool Trigger3DFloorAction(AActor *mo, fixed_t z, bool ceiling, int activation)
{
	// Predicted movement must not set off sector actions, which would change the level.
	if (mo->player != nullptr && (mo->player->cheatFlags & CF_PREDICTING))
	{
		return false;
	}
	if (mo->Sector == nullptr || mo->Sector->e == nullptr)
	{
		return false;
	}
	for (F3DFloor *rover : mo->Sector->e->XFloor.ffloors)
	{
		if ((rover->flags & (F3D_Exists | F3D_Solid)) != (F3D_Exists | F3D_Solid))
		{
			continue;
		}
		if (rover->model == nullptr || rover->model->SecActTarget == nullptr)
		{
			continue;
		}
		const secplane_t *plane = ceiling ? rover->bottom.plane : rover->top.plane;
		if (plane->ZatPoint(mo->x, mo->y) == z)
		{
			rover->model->SecActTarget->TriggerAction(mo, activation);
			return true;
		}
	}
	return false;
}

bool P_CheckFor3DFloorHit(AActor *mo)
{
	// Compares with the actor's floor height, not its feet, so it finds the layer that forms that
	// floor.
	return Trigger3DFloorAction(mo, mo->floorz, false, SECSPAC_HitFloor);
}

bool P_CheckFor3DCeilingHit(AActor *mo)
{
	return Trigger3DFloorAction(mo, mo->ceilingz, true, SECSPAC_HitCeiling);
}

// dump3df <sector>: the sector's 3D floors as the list holds them.
CCMD(dump3df)
{
	if (argv.argc() < 2)
	{
		return;
	}
	// A number past the integer range saturates, and so stays out of the sector range.
	int sec = ClampToInt(strtod(argv[1], nullptr));
	if (sec < 0 || sec >= numsectors || sectors[sec].e == nullptr)
	{
		return;
	}
	sector_t *sector = &sectors[sec];
	TArray<F3DFloor *> &ffloors = sector->e->XFloor.ffloors;
	for (unsigned i = 0; i < ffloors.Size(); i++)
	{
		F3DFloor *rover = ffloors[i];
		fixed_t top = rover->top.plane->ZatPoint(sector->soundorg[0], sector->soundorg[1]);
		fixed_t bottom = rover->bottom.plane->ZatPoint(sector->soundorg[0], sector->soundorg[1]);
		// Heights are printed in map units, models as sector numbers with -1 for none. Layers
		// hidden by clipping are listed as well, without "Exists".
		Printf("FFloor %d @ top = %f (model = %d), bottom = %f (model = %d), flags = %B, alpha = %d %s %s\n",
			int(i), top / 65536., rover->top.model != nullptr ? int(rover->top.model - sectors) : -1,
			bottom / 65536., rover->bottom.model != nullptr ? int(rover->bottom.model - sectors) : -1,
			unsigned(rover->flags), rover->alpha, (rover->flags & F3D_Exists) ? "Exists" : "",
			(rover->flags & F3D_Dynamic) ? "Dynamic" : "");
	}
}
