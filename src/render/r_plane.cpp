// Visplanes and flats (see r_plane.h).

#include <cassert>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "r_plane.h"
#include "stats.h"
#include "r_state.h"
#include "actor.h"
#include "r_things.h"
#include "r_3dfloors.h"
#include "a_skies.h"
#include "c_console.h"
#include "c_cvars.h"
#include "d_net.h"
#include "i_system.h"
#include "m_alloc.h"
#include "m_fixed.h"
#include "templates.h"
#include "r_bsp.h"
#include "colormaps.h"
#include "r_main.h"
#include "r_segs.h"
#include "r_sky.h"
#include "tables.h"
#include "v_video.h"
#include "xs_Float.h"

EXTERN_CVAR(Bool, r_drawflat);
CVAR(Bool, tilt, false, 0);

visplane_t *visplanes[MAXVISPLANES + 1];
static visplane_t *freetail;
static visplane_t **freehead = &freetail;
short spanend[MAXHEIGHT];
int CurrentSkybox;

fixed_t planeheight;
int xstepscale, ystepscale, basexfrac, baseyfrac;
fixed_t pviewx, pviewy;
fixed_t planeshade;
bool plane_shade;
int GlobVis;
static fixed_t xscale, yscale;
static float planelightfloat;
BYTE *tiltlighting[MAXWIDTH];

// The gradients of a sloped plane's inverse depth and texture coordinates across the screen.
struct FVector3f
{
	float X, Y, Z;
};
static FVector3f plane_sz, plane_su, plane_sv;

static const int MAXLIGHTVIS = 24 * FRACUNIT;

static inline int PlaneLightLevel(int light, int shade)
{
	int level = (shade - MIN(light, MAXLIGHTVIS)) >> FRACBITS;
	return level < 0 ? 0 : level > NUMCOLORMAPS - 1 ? NUMCOLORMAPS - 1 : level;
}

static inline BYTE *LightMaps(FDynamicColormap *cmap)
{
	return cmap != nullptr && cmap->Maps != nullptr ? cmap->Maps : NormalLight.Maps;
}

//==========================================================================
//
// Records
//
//==========================================================================

unsigned R_PlaneHash(FTextureID picnum, int lightlevel, fixed_t d)
{
	// Unsigned, so that large heights and texture numbers wrap instead of overflowing.
	return (unsigned(picnum.GetIndex()) * 3u + unsigned(lightlevel) + unsigned(d) * 7u) & (MAXVISPLANES - 1);
}

static visplane_t *new_visplane(unsigned hash)
{
	visplane_t *check = freetail;
	if (check == nullptr)
	{
		size_t size = sizeof(visplane_t) + sizeof(unsigned short) * (MAXWIDTH + 2);
		check = (visplane_t *)M_Malloc(size);
		memset(check, 0, size);
		check->bottom = (unsigned short *)(check + 1);
	}
	else
	{
		freetail = freetail->next;
		if (freetail == nullptr)
		{
			freehead = &freetail;
		}
	}
	check->next = visplanes[hash];
	visplanes[hash] = check;
	return check;
}

// The ordinary planes again, by their bucket and the attributes a search compares that never
// change once a plane is made, newest first as in the buckets: a search looks only at planes
// whose flat, light, height and colour map are the ones asked for, where a bucket mixes many
// (a bucket's heights differ only in their fraction bits). The buckets keep the drawing order.
enum { PLANEKEYS = 512 };
static visplane_t *planekeys[PLANEKEYS];

static unsigned PlaneKey(unsigned bucket, FTextureID picnum, int lightlevel, fixed_t d, const FDynamicColormap *colormap)
{
	uint32_t h = bucket * 0x9E3779B1u;
	h = (h ^ unsigned(picnum.GetIndex())) * 0x85EBCA77u;
	h = (h ^ unsigned(lightlevel)) * 0xC2B2AE3Du;
	h = (h ^ (unsigned(d) >> 16) ^ unsigned(d)) * 0x27D4EB2Fu;
	h = (h ^ unsigned(uintptr_t(colormap) >> 4)) * 0x9E3779B1u;
	return h >> (32 - 9);
}
static_assert(PLANEKEYS == 1 << 9, "PlaneKey gives nine bits");

static unsigned PlaneKey(const visplane_t *pl)
{
	return PlaneKey(pl->bucket, pl->picnum, pl->lightlevel, pl->height.d, pl->colormap);
}

static void AddPlaneKey(visplane_t *pl)
{
	visplane_t **head = &planekeys[PlaneKey(pl)];
	pl->nextkey = *head;
	*head = pl;
}

// After planes left the buckets: the keys of the planes that stay, in their buckets' order.
static void RebuildPlaneKeys()
{
	memset(planekeys, 0, sizeof(planekeys));
	visplane_t **tails[PLANEKEYS];
	for (int i = 0; i < PLANEKEYS; ++i) tails[i] = &planekeys[i];
	for (int i = 0; i < MAXVISPLANES; ++i)
	{
		for (visplane_t *pl = visplanes[i]; pl != nullptr; pl = pl->next)
		{
			unsigned key = PlaneKey(pl);
			pl->nextkey = nullptr;
			*tails[key] = pl;
			tails[key] = &pl->nextkey;
		}
	}
}

// Four uncovered columns of a plane's top row, as one word: a plane marks the columns it comes
// to cover and a split looks along the columns both share, four at a time instead of one.
static const uint64_t UncoveredTops = 0x7FFF7FFF7FFF7FFFull;

// Only the columns between a plane's left and right are ever read: they are marked uncovered as
// the plane widens over them, not all of the view's when it is made.
static void ResetTop(visplane_t *pl, int x1, int x2)
{
	int i = x1;
	for (; i + 4 <= x2; i += 4) memcpy(&pl->top[i], &UncoveredTops, sizeof(UncoveredTops));
	for (; i < x2; ++i) pl->top[i] = 0x7FFF;
}

visplane_t *R_FindPlane(const secplane_t &height, FTextureID picnum, int lightlevel, fixed_t alpha, bool additive,
	fixed_t xoffs, fixed_t yoffs, fixed_t xscale_, fixed_t yscale_, angle_t angle, int sky, ASkyViewpoint *skybox)
{
	secplane_t plane = height;
	bool isskybox = false;

	if (picnum == skyflatnum)
	{
		lightlevel = 0;
		xoffs = yoffs = 0;
		xscale_ = yscale_ = 0;
		angle = 0;
		alpha = 0;
		additive = false;
		plane.a = plane.b = plane.d = 0;
		// The sky of a sector with a viewpoint opens onto it, unless it is the one being drawn.
		isskybox = skybox != nullptr && !skybox->bInSkybox;
	}
	else if (skybox != nullptr && skybox->bAlways && !skybox->bInSkybox)
	{
		// A stacked sector: the whole plane opens onto the other end.
		isskybox = true;
	}
	else
	{
		// A 3D floor's own surface: drawn by the masked pass with the floor's translucency.
		sky = (fake3D & (F3DPASS_FLOOR | F3DPASS_CEILING)) ? int(0x80000000u | DWORD(fakeAlpha)) : 0;
		skybox = nullptr;
		alpha = FRACUNIT;
	}

	unsigned hash = isskybox ? MAXVISPLANES : R_PlaneHash(picnum, lightlevel, height.d);

	if (isskybox)
	{
		for (visplane_t *check = visplanes[hash]; check != nullptr; check = check->next)
		{
			if (check->skybox != skybox || !(check->height == plane)) continue;
			if (skybox->Mate == nullptr) return check;
			// A stacked sector is shared only by planes seen from the same place.
			if (check->extralight != stacked_extralight || check->visibility != stacked_visibility
				|| check->viewx != stacked_viewx || check->viewy != stacked_viewy || check->viewz != stacked_viewz)
			{
				continue;
			}
			if (skybox->flags & MF_JUSTATTACKED)
			{
				if (check->alpha != alpha || check->Additive != additive) continue;
				if (alpha != 0 && (check->picnum != picnum || check->lightlevel != lightlevel
					|| check->xoffs != xoffs || check->yoffs != yoffs || check->colormap != basecolormap
					|| check->xscale != xscale_ || check->yscale != yscale_ || check->angle != angle))
				{
					continue;
				}
			}
			if (check->viewangle == stacked_angle) return check;
		}
	}
	else for (visplane_t *check = planekeys[PlaneKey(hash, picnum, lightlevel, plane.d, basecolormap)]; check != nullptr;
		check = check->nextkey)
	{
		if (check->bucket == hash && check->height == plane && check->picnum == picnum && check->lightlevel == lightlevel
			&& check->xoffs == xoffs && check->yoffs == yoffs && check->colormap == basecolormap
			&& check->xscale == xscale_ && check->yscale == yscale_ && check->angle == angle
			&& check->sky == sky && check->CurrentMirror == CurrentMirror
			&& check->MirrorFlags == MirrorFlags && check->CurrentSkybox == CurrentSkybox)
		{
			return check;
		}
	}

	visplane_t *check = new_visplane(hash);
	check->height = plane;
	check->picnum = picnum;
	check->lightlevel = lightlevel;
	check->xoffs = xoffs;
	check->yoffs = yoffs;
	check->xscale = xscale_;
	check->yscale = yscale_;
	check->angle = angle;
	check->sky = sky;
	check->skybox = skybox;
	check->alpha = alpha;
	check->Additive = additive;
	check->colormap = basecolormap;
	check->left = viewwidth;
	check->right = 0;
	check->extralight = stacked_extralight;
	check->visibility = stacked_visibility;
	check->viewx = stacked_viewx;
	check->viewy = stacked_viewy;
	check->viewz = stacked_viewz;
	check->viewangle = stacked_angle;
	check->CurrentMirror = CurrentMirror;
	check->MirrorFlags = MirrorFlags;
	check->CurrentSkybox = CurrentSkybox;
	check->bucket = hash;
	if (!isskybox) AddPlaneKey(check);
	return check;
}

visplane_t *R_CheckPlane(visplane_t *pl, int start, int stop)
{
	if (start < 0 || start >= viewwidth)
	{
		I_FatalError("start >= 0 && start < viewwidth");
	}
	if (stop <= start || stop > viewwidth)
	{
		I_FatalError("stop > start && stop <= viewwidth");
	}

	int intrl, intrh, unionl, unionh;
	if (start < pl->left) { intrl = pl->left; unionl = start; }
	else { unionl = pl->left; intrl = start; }
	if (stop > pl->right) { intrh = pl->right; unionh = stop; }
	else { unionh = pl->right; intrh = stop; }

	int x = intrl;
	for (uint64_t tops; x + 4 <= intrh; x += 4)
	{
		memcpy(&tops, &pl->top[x], sizeof(tops));
		if (tops != UncoveredTops) break;
	}
	for (; x < intrh && pl->top[x] == 0x7FFF; x++) {}

	if (x >= intrh)
	{
		if (pl->left < pl->right)
		{
			ResetTop(pl, unionl, pl->left);
			ResetTop(pl, pl->right, unionh);
		}
		else
		{
			ResetTop(pl, unionl, unionh);
		}
		pl->left = unionl;
		pl->right = unionh;
		return pl;
	}

	// A piece of a plane that opens onto a sky box or a stacked sector stays with those planes, so
	// that the sky-box pass draws it through the viewpoint too.
	const bool portal = pl->skybox != nullptr && !pl->skybox->bInSkybox
		&& (pl->picnum == skyflatnum || pl->skybox->bAlways) && viewactive;
	unsigned hash = portal ? MAXVISPLANES : R_PlaneHash(pl->picnum, pl->lightlevel, pl->height.d);
	visplane_t *np = new_visplane(hash);
	np->height = pl->height;
	np->picnum = pl->picnum;
	np->lightlevel = pl->lightlevel;
	np->xoffs = pl->xoffs;
	np->yoffs = pl->yoffs;
	np->xscale = pl->xscale;
	np->yscale = pl->yscale;
	np->angle = pl->angle;
	np->colormap = pl->colormap;
	np->skybox = pl->skybox;
	np->extralight = pl->extralight;
	np->visibility = pl->visibility;
	np->viewx = pl->viewx;
	np->viewy = pl->viewy;
	np->viewz = pl->viewz;
	np->viewangle = pl->viewangle;
	np->sky = pl->sky;
	np->alpha = pl->alpha;
	np->Additive = pl->Additive;
	np->CurrentMirror = pl->CurrentMirror;
	np->MirrorFlags = pl->MirrorFlags;
	np->CurrentSkybox = pl->CurrentSkybox;
	np->left = start;
	np->right = stop;
	np->bucket = hash;
	if (!portal) AddPlaneKey(np);
	ResetTop(np, start, stop);
	return np;
}

void R_ClearPlanes(bool fullclear)
{
	if (fullclear)
	{
		for (int i = 0; i <= MAXVISPLANES; ++i)
		{
			*freehead = visplanes[i];
			visplanes[i] = nullptr;
			while (*freehead != nullptr)
			{
				freehead = &(*freehead)->next;
			}
		}
		memset(planekeys, 0, sizeof(planekeys));
		// A lowered console covers the top of the view opaquely: those rows need no drawing.
		short top = 0;
		if (screen != nullptr && !screen->Accel2D && ConBottom > viewwindowy && !bRenderingToCanvas)
		{
			top = short(MIN(ConBottom - viewwindowy, viewheight));
		}
		for (int i = 0; i < viewwidth; ++i)
		{
			floorclip[i] = short(viewheight);
			ceilingclip[i] = top;
		}
		lastopening = 0;
	}
	else
	{
		for (int i = 0; i < MAXVISPLANES; ++i)
		{
			visplane_t **prev = &visplanes[i];
			while (*prev != nullptr)
			{
				visplane_t *pl = *prev;
				if (pl->sky >= 0)
				{
					*prev = pl->next;
					pl->next = nullptr;
					*freehead = pl;
					freehead = &pl->next;
				}
				else
				{
					prev = &pl->next;
				}
			}
		}
		RebuildPlaneKeys();
	}
}

bool R_PlaneInitData()
{
	visplane_t *pl = freetail;
	while (pl != nullptr)
	{
		visplane_t *next = pl->next;
		M_Free(pl);
		pl = next;
	}
	freetail = nullptr;
	freehead = &freetail;
	memset(planekeys, 0, sizeof(planekeys));

	for (int i = 0; i <= MAXVISPLANES; ++i)
	{
		pl = visplanes[i];
		visplanes[i] = nullptr;
		while (pl != nullptr)
		{
			visplane_t *next = pl->next;
			M_Free(pl);
			pl = next;
		}
	}
	return true;
}

void R_InitPlanes()
{
}

void R_DeinitPlanes()
{
	// No 3D-floor pass holds sky-box planes back any more: every bucket goes.
	fakeActive = 0;
	for (int i = 0; i <= MAXVISPLANES; ++i)
	{
		*freehead = visplanes[i];
		visplanes[i] = nullptr;
		while (*freehead != nullptr) freehead = &(*freehead)->next;
	}
	memset(planekeys, 0, sizeof(planekeys));
	for (visplane_t *pl = freetail; pl != nullptr;)
	{
		visplane_t *next = pl->next;
		M_Free(pl);
		pl = next;
	}
	freetail = nullptr;
	freehead = &freetail;
}

//==========================================================================
//
// Runs
//
//==========================================================================

void R_MapVisPlane(visplane_t *pl, void (*mapfunc)(int y, int x1))
{
	// Only a plane that covers some columns of the view is cut into runs.
	assert(pl->left >= 0 && pl->left < pl->right && pl->right <= viewwidth);
	// The row mapper reads the texture origin of the column it starts at: it steps here in
	// registers and is stored only before a run is drawn, since a store and reload of it every
	// column held up the whole loop.
	int xfrac = basexfrac, yfrac = baseyfrac;
	const int xstep = xstepscale, ystep = ystepscale;
	auto map = [&](int y, int x1)
	{
		basexfrac = xfrac;
		baseyfrac = yfrac;
		mapfunc(y, x1);
	};
	int x = pl->right - 1;
	int t2 = pl->top[x];
	int b2 = pl->bottom[x];

	if (b2 > t2)
	{
		for (int y = t2; y < b2; ++y) spanend[y] = short(x);
	}

	const int left = pl->left;
	for (--x; x >= left; --x)
	{
		if (t2 == 0x7FFF && pl->top[x] == 0x7FFF)
		{
			// No run is open and the column is uncovered: pass over the uncovered columns after
			// it, four a word. A plane found again across the view spans wide gaps between its
			// pieces, and the rows an uncovered column leaves in bottom are stale.
			int skip = x;
			for (uint64_t tops; skip - 3 >= left; skip -= 4)
			{
				memcpy(&tops, &pl->top[skip - 3], sizeof(tops));
				if (tops != UncoveredTops) break;
			}
			while (skip >= left && pl->top[skip] == 0x7FFF) --skip;
			xfrac -= (x - skip) * xstep;
			yfrac -= (x - skip) * ystep;
			x = skip;
			if (x < left) break;
		}
		int t1 = pl->top[x];
		int b1 = pl->bottom[x];
		if (t1 == t2 && b1 == b2)
		{
			// The column spans the same rows as the last: no run opens or closes. Most columns
			// of a plane are so, and one test is cheaper than the four loops' exits.
			xfrac -= xstep;
			yfrac -= ystep;
			continue;
		}
		const int xr = x + 1;
		int stop;

		// Draw any spans that have just closed.
		stop = MIN(t1, b2);
		while (t2 < stop)
		{
			map(t2++, xr);
		}
		stop = MAX(b1, t2);
		while (b2 > stop)
		{
			map(--b2, xr);
		}

		// Mark any spans that have just opened.
		stop = MIN(t2, b1);
		while (t1 < stop)
		{
			spanend[t1++] = short(x);
		}
		stop = MAX(b2, t2);
		while (b1 > stop)
		{
			spanend[--b1] = short(x);
		}

		t2 = pl->top[x];
		b2 = pl->bottom[x];
		xfrac -= xstep;
		yfrac -= ystep;
	}
	// Draw any spans that are still open.
	while (t2 < b2)
	{
		map(--b2, left);
	}
	basexfrac = xfrac;
	baseyfrac = yfrac;
}

int R_DrawPlanes()
{
	int vpcount = 0;
	ds_color = 3;
	for (int i = 0; i < MAXVISPLANES; ++i)
	{
		for (visplane_t *pl = visplanes[i]; pl != nullptr; pl = pl->next)
		{
			if (pl->CurrentMirror == CurrentMirror && pl->CurrentSkybox == CurrentSkybox && pl->sky >= 0)
			{
				vpcount++;
				R_DrawSinglePlane(pl, FRACUNIT, false, false);
			}
		}
	}
	return vpcount;
}

// Sky boxes and stacked sectors rendered this frame, and the setting that draws them at all.
int numskyboxes;
CVAR(Bool, r_skyboxes, true, 0);

static class FSkyboxStat : public FStat
{
public:
	FSkyboxStat() : FStat("skyboxes") {}
	FString GetStats() override
	{
		FString out;
		out.Format("%d skybox planes", numskyboxes);
		return out;
	}
} Stat_skyboxes;

namespace
{

// The views entered by R_DrawSkyBoxes, for their masked passes in reverse order.
struct FSkyboxView
{
	size_t firstInteresting;
	ptrdiff_t firstdrawseg;
	ptrdiff_t firstvissprite;
	fixed_t viewx, viewy, viewz;
	visplane_t *plane;
};
TArray<FSkyboxView> SkyboxViews;

void FreePlane(visplane_t *pl)
{
	pl->next = nullptr;
	*freehead = pl;
	freehead = &pl->next;
}

}

void R_AbortSkyBoxes()
{
	for (unsigned i = 0; i < SkyboxViews.Size(); ++i)
	{
		ASkyViewpoint *sky = SkyboxViews[i].plane->skybox;
		if (sky == nullptr) continue;
		sky->bInSkybox = false;
		if (sky->Mate != nullptr) sky->Mate->bInSkybox = false;
	}
	SkyboxViews.Clear();
}

void R_SkyboxEye(const AActor *sky, angle_t baseangle, fixed_t ticfrac, fixed_t &x, fixed_t &y, fixed_t &z,
	angle_t &angle)
{
	// A viewpoint that moves or turns does so smoothly between tics, as things do.
	const fixedvec3 pos = sky->InterpolatedPosition(ticfrac);
	x = pos.x;
	y = pos.y;
	z = pos.z;
	angle = baseangle + sky->TicStartAngle + angle_t(MulScale16(ticfrac, int(sky->angle - sky->TicStartAngle)));
}

void R_DrawSkyBoxes()
{
	numskyboxes = 0;
	if (visplanes[MAXVISPLANES] == nullptr) return;

	R_3D_EnterSkybox();
	const int savedextralight = extralight;
	const fixed_t savedx = viewx, savedy = viewy, savedz = viewz;
	const angle_t savedangle = viewangle;
	const ptrdiff_t savedvissprite = vissprite_p - vissprites;
	const ptrdiff_t saveddrawseg = ds_p - drawsegs;
	const ptrdiff_t savedopening = lastopening;
	const size_t savedinteresting = FirstInterestingDrawseg;
	// The masked walls found so far belong to the view whose masked pass is still to come.
	const unsigned interestingAtStart = InterestingDrawsegs.Size();
	// Mirrors the sky views store point at draw segments those views give back, which later
	// passes fill again: only the mirrors of the view itself are entered after this pass.
	const unsigned mirrorsAtStart = WallMirrors.Size();
	const float savedvisibility = R_GetVisibility();
	AActor *savedcamera = camera;
	sector_t *savedsector = viewsector;
	const size_t viewsAtStart = SkyboxViews.Size();

	visplane_t *pl;
	while ((pl = visplanes[MAXVISPLANES]) != nullptr)
	{
		visplanes[MAXVISPLANES] = pl->next;
		pl->next = nullptr;
		if (pl->right < pl->left || !r_skyboxes || numskyboxes >= 1000 || pl->skybox == nullptr)
		{
			R_DrawSinglePlane(pl, FRACUNIT, false, false);
			FreePlane(pl);
			continue;
		}
		numskyboxes++;
		ASkyViewpoint *sky = pl->skybox;
		ASkyViewpoint *mate = sky->Mate;
		if (mate == nullptr)
		{
			extralight = 0;
			R_SetVisibility(sky->args[0] * 0.25f);
			R_SkyboxEye(sky, savedangle, r_TicFrac, viewx, viewy, viewz, viewangle);
			R_CopyStackedViewParameters();
		}
		else
		{
			extralight = pl->extralight;
			R_SetVisibility(pl->visibility);
			viewx = pl->viewx - mate->x + sky->x;
			viewy = pl->viewy - mate->y + sky->y;
			viewz = pl->viewz;
			viewangle = pl->viewangle;
		}

		sky->bInSkybox = true;
		if (mate != nullptr) mate->bInSkybox = true;
		camera = sky;
		viewsector = sky->Sector;
		R_SetViewAngle();
		validcount++;

		R_ClearPlanes(false);
		R_ClearClipSegs(short(pl->left), short(pl->right));
		WindowLeft = pl->left;
		WindowRight = pl->right;
		for (int x = pl->left; x < pl->right; ++x)
		{
			if (pl->top[x] == 0x7FFF)
			{
				ceilingclip[x] = short(viewheight);
				floorclip[x] = -1;
			}
			else
			{
				ceilingclip[x] = short(pl->top[x]);
				floorclip[x] = short(pl->bottom[x]);
			}
		}

		// A draw segment that clips the sky box's sprites to the portal.
		R_CheckDrawSegs();
		drawseg_t *ds = ds_p;
		memset(ds, 0, sizeof(*ds));
		ds->invdepth1 = ds->invdepth2 = 0x7FFFFFFF;
		ds->depth1 = ds->depth2 = 0;
		ds->x1 = short(pl->left);
		ds->x2 = short(pl->right);
		ds->silhouette = 3;
		ds->bottomclip = R_NewOpening(pl->right - pl->left);
		ds->topclip = R_NewOpening(pl->right - pl->left);
		memcpy(openings + ds->bottomclip, floorclip + pl->left, (pl->right - pl->left) * sizeof(short));
		memcpy(openings + ds->topclip, ceilingclip + pl->left, (pl->right - pl->left) * sizeof(short));
		ds->maskedcol = ds->maskedscale = ds->bkup = -1;
		ds->fogboundary = 0;
		ds->fake = 0;
		ds->seg = nullptr;

		firstvissprite = vissprite_p;
		firstdrawseg = ds;
		ds_p = ds + 1;
		FirstInterestingDrawseg = InterestingDrawsegs.Size();
		SkyboxViews.Push(FSkyboxView{ FirstInterestingDrawseg, firstdrawseg - drawsegs, firstvissprite - vissprites,
			viewx, viewy, viewz, pl });

		R_RenderBSPNode(numnodes > 0 ? (void *)(nodes + numnodes - 1) : (void *)((BYTE *)subsectors + 1));
		R_3D_ResetClip();
		R_DrawPlanes();

		sky->bInSkybox = false;
		if (mate != nullptr) mate->bInSkybox = false;
	}

	// The masked passes, innermost view first, so that nested sky boxes come out right.
	while (SkyboxViews.Size() > viewsAtStart)
	{
		FSkyboxView view;
		SkyboxViews.Pop(view);
		FirstInterestingDrawseg = view.firstInteresting;
		firstdrawseg = drawsegs + view.firstdrawseg;
		firstvissprite = vissprites + view.firstvissprite;
		viewx = view.viewx;
		viewy = view.viewy;
		viewz = view.viewz;
		R_DrawMasked();
		ds_p = firstdrawseg;
		vissprite_p = firstvissprite;
		if (view.plane->alpha > 0)
		{
			R_DrawSinglePlane(view.plane, view.plane->alpha, view.plane->Additive, true);
		}
		FreePlane(view.plane);
	}

	firstvissprite = vissprites;
	vissprite_p = vissprites + savedvissprite;
	firstdrawseg = drawsegs;
	ds_p = drawsegs + saveddrawseg;
	InterestingDrawsegs.Resize(interestingAtStart);
	FirstInterestingDrawseg = savedinteresting;
	WallMirrors.Resize(mirrorsAtStart);
	lastopening = savedopening;
	camera = savedcamera;
	viewsector = savedsector;
	viewx = savedx;
	viewy = savedy;
	viewz = savedz;
	R_SetVisibility(savedvisibility);
	extralight = savedextralight;
	viewangle = savedangle;
	R_SetViewAngle();
	R_3D_LeaveSkybox();

	if (!fakeActive)
	{
		while ((pl = visplanes[MAXVISPLANES]) != nullptr)
		{
			visplanes[MAXVISPLANES] = pl->next;
			FreePlane(pl);
		}
	}
}

void R_DrawHeightPlanes(fixed_t height)
{
	ds_color = 3;
	for (int i = 0; i < MAXVISPLANES; ++i)
	{
		for (visplane_t *pl = visplanes[i]; pl != nullptr; pl = pl->next)
		{
			if (pl->CurrentSkybox == CurrentSkybox && pl->sky < 0 && pl->height.Zat0() == height)
			{
				// The planes of 3D floors keep the view they were found from.
				viewx = pl->viewx;
				viewy = pl->viewy;
				viewangle = pl->viewangle;
				MirrorFlags = WORD(pl->MirrorFlags);
				R_DrawSinglePlane(pl, pl->sky & 0x7FFFFFFF, pl->Additive, true);
			}
		}
	}
}

void R_SetupSpanBits(FTexture *tex)
{
	int xbits = tex->WidthBits, ybits = tex->HeightBits;
	if (tex->GetWidth() < (1 << xbits)) xbits--;
	if (tex->GetHeight() < (1 << ybits)) ybits--;
	ds_xbits = MAX(xbits, 0);
	ds_ybits = MAX(ybits, 0);
}

void R_DrawSinglePlane(visplane_t *pl, fixed_t alpha, bool additive, bool masked)
{
	if (pl->left >= pl->right) return;

	if (r_drawflat)
	{
		ds_color += 4;
		R_MapVisPlane(pl, R_MapColoredPlane);
	}
	else if (pl->picnum == skyflatnum)
	{
		R_DrawSkyPlane(pl);
	}
	else
	{
		FTexture *tex = pl->picnum.isValid() ? TexMan(pl->picnum) : nullptr;
		if (tex == nullptr || tex->UseType == TEXUSE_Null) return;

		if (!masked && !additive)
		{
			alpha = FRACUNIT;
		}
		else
		{
			masked = tex->Masked != 0;
		}
		const BYTE *pixels = tex->GetPixels();
		if (pixels == nullptr) return;
		R_SetupSpanBits(tex);
		pl->xscale = MulScale16(pl->xscale, tex->ScaleX);
		pl->yscale = MulScale16(pl->yscale, tex->ScaleY);
		ds_source = pixels;
		basecolormap = pl->colormap;
		planeshade = 0x3D0000 - pl->lightlevel * 0x4000;

		if ((pl->height.a | pl->height.b) == 0 && !tilt)
		{
			R_DrawNormalPlane(pl, alpha, additive, masked);
		}
		else
		{
			R_DrawTiltedPlane(pl, alpha, additive, masked);
		}
	}
	NetUpdate();
}

//==========================================================================
//
// Level planes
//
//==========================================================================

void R_DrawNormalPlane(visplane_t *pl, fixed_t alpha, bool additive, bool masked)
{
	if (alpha <= 0) return;

	xscale = pl->xscale << (16 - ds_xbits);
	yscale = pl->yscale << (16 - ds_ybits);
	if (pl->angle == 0)
	{
		pviewx = pl->xoffs + viewx;
		pviewy = pl->yoffs - viewy;
	}
	else
	{
		double rad = (pl->angle >> 1) * M_PI / 1073741824.0;
		double c = cos(rad), s = sin(rad);
		pviewx = xs_RoundToInt(pl->xoffs + viewx * c - viewy * s);
		pviewy = xs_RoundToInt(pl->yoffs - viewx * s - viewy * c);
	}
	pviewx = MulScale16(xscale, pviewx);
	pviewy = MulScale16(yscale, pviewy);

	int planeang = (viewangle - ANG90 + pl->angle) >> ANGLETOFINESHIFT;
	xstepscale = fixed_t((int64_t(xscale) * finecosine[planeang]) / FocalLengthX);
	ystepscale = fixed_t((int64_t(yscale) * -finesine[planeang]) / FocalLengthX);
	if (MirrorFlags & 1)
	{
		xstepscale = -xstepscale;
		ystepscale = -ystepscale;
	}

	int x = pl->right - halfviewwidth - 1;
	planeang = (planeang + (FINEANGLES / 4)) & FINEMASK;
	basexfrac = MulScale16(xscale, finecosine[planeang]) + x * xstepscale;
	baseyfrac = MulScale16(yscale, -finesine[planeang]) + x * ystepscale;

	planeheight = abs(MulScale16(pl->height.d, -pl->height.ic) - viewz);
	GlobVis = SafeDivScale16(r_FloorVisibility, planeheight);

	if (fixedlightlev >= 0)
	{
		ds_colormap = LightMaps(basecolormap) + fixedlightlev;
		plane_shade = false;
	}
	else if (fixedcolormap != nullptr)
	{
		ds_colormap = fixedcolormap;
		plane_shade = false;
	}
	else
	{
		plane_shade = true;
	}

	if (spanfunc != R_FillSpan)
	{
		if (alpha >= FRACUNIT && !additive)
		{
			spanfunc = masked ? R_DrawSpanMasked : R_DrawSpan;
		}
		else if (!additive)
		{
			spanfunc = masked ? R_DrawSpanMaskedTranslucent : R_DrawSpanTranslucent;
			dc_srcblend = Col2RGB8[alpha >> 10];
			dc_destblend = Col2RGB8[(FRACUNIT - alpha) >> 10];
		}
		else
		{
			spanfunc = masked ? R_DrawSpanMaskedAddClamp : R_DrawSpanAddClamp;
			// A script or a savegame can make a plane's alpha more than opaque; added, it adds
			// as much as an opaque one, and the table has no rows past that.
			dc_srcblend = Col2RGB8_LessPrecision[MIN(alpha, FRACUNIT) >> 10];
			dc_destblend = Col2RGB8_LessPrecision[64];
		}
	}
	R_MapVisPlane(pl, R_MapPlane);
}

void R_MapPlane(int y, int x1)
{
	int x2 = spanend[y];
	if (x2 < x1 || x1 < 0 || x2 >= viewwidth || unsigned(y) >= unsigned(viewheight))
	{
		I_FatalError("R_MapPlane: %i, %i at %i", x1, x2, y);
	}

	// In 64 bits and clamped, as the row's light: near the horizon a high plane's distance
	// would wrap to a negative one.
	int64_t fulldistance = (int64_t(planeheight) * yslope[y]) >> FRACBITS;
	fixed_t distance = fulldistance > 0x7FFFFFFF ? 0x7FFFFFFF : fulldistance < -0x7FFFFFFF ? -0x7FFFFFFF : fixed_t(fulldistance);
	ds_xstep = MulScale16(distance, xstepscale);
	ds_ystep = MulScale16(distance, ystepscale);
	ds_xfrac = MulScale16(distance, basexfrac) + pviewx;
	ds_yfrac = MulScale16(distance, baseyfrac) + pviewy;

	if (plane_shade)
	{
		// The row's light in 64 bits: far rows near the horizon would overflow 32.
		int64_t dist = int64_t(centeryfrac) - (int64_t(y) << FRACBITS);
		if (dist < 0) dist = -dist;
		int64_t light = (int64_t(GlobVis) * dist) >> FRACBITS;
		if (light > 0x7FFFFFFF) light = 0x7FFFFFFF;
		ds_colormap = LightMaps(basecolormap) + (PlaneLightLevel(int(light), planeshade) << 8);
	}
	ds_y = y;
	ds_x1 = x1;
	ds_x2 = x2;
	spanfunc();
}

void R_MapColoredPlane(int y, int x1)
{
	int x2 = spanend[y];
	if (x2 < x1) return;
	memset(dc_destorg + ylookup[y] + x1, ds_color & 255, x2 - x1 + 1);
}

//==========================================================================
//
// Sloped planes
//
//==========================================================================

static double bam2rad(angle_t ang)
{
	return double(ang >> 1) * (M_PI / 1073741824.0);
}

static const float ifloatpow2[16] =
{
	64.f, 32.f, 16.f, 8.f, 4.f, 2.f, 1.f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f,
	0.015625f, 0.0078125f, 0.00390625f, 0.001953125f
};

static FVector3f Cross(const FVector3f &a, const FVector3f &b)
{
	return { a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X };
}

void R_DrawTiltedPlane(visplane_t *pl, fixed_t alpha, bool additive, bool masked)
{
	(void)additive;
	(void)masked;
	if (alpha <= 0) return;

	double vx = float(viewx / 65536.0), vy = float(viewy / 65536.0), vz = float(viewz / 65536.0);
	float lxscale = float(pl->xscale / 65536.0) * ifloatpow2[ds_xbits & 15];
	float lyscale = float(pl->yscale / 65536.0) * ifloatpow2[ds_ybits & 15];
	float xs = 64.f / lxscale, ys = 64.f / lyscale;
	double zeroheight = pl->height.ZatPoint(vx, vy);

	pviewx = fixed_t((int64_t(pl->xoffs) * pl->xscale) >> ds_xbits);
	pviewy = fixed_t((int64_t(pl->yoffs) * pl->yscale) >> ds_ybits);

	FVector3f p, m, n;
	double a = bam2rad(angle_t(0u - 0x40000000u - viewangle));
	p.X = float(vx * cos(a) - vy * sin(a));
	p.Z = float(vx * sin(a) + vy * cos(a));
	p.Y = float(pl->height.ZatPoint(0.0, 0.0) - vz);

	double b = bam2rad(angle_t(0u - 0x80000000u - viewangle - pl->angle));
	m.X = float(ys * cos(b));
	m.Z = float(ys * sin(b));
	double b2 = b + M_PI / 2;
	n.X = float(-xs * cos(b2));
	n.Z = float(-xs * sin(b2));

	double c = bam2rad(pl->angle);
	m.Y = float(pl->height.ZatPoint(vx + ys * sin(c), vy + ys * cos(c)) - zeroheight);
	double c2 = c + M_PI / 2;
	n.Y = float(pl->height.ZatPoint(vx + xs * sin(c2), vy + xs * cos(c2)) - zeroheight);

	plane_su = Cross(p, m);
	plane_sv = Cross(p, n);
	plane_sz = Cross(m, n);

	plane_su.Z *= FocalLengthXfloat;
	plane_sv.Z *= FocalLengthXfloat;
	plane_sz.Z *= FocalLengthXfloat;
	plane_su.Y *= iyaspectmulfloat;
	plane_sv.Y *= iyaspectmulfloat;
	plane_sz.Y *= iyaspectmulfloat;
	const float k = 4294967296.f;
	plane_su.X *= k; plane_su.Y *= k; plane_su.Z *= k;
	plane_sv.X *= k; plane_sv.Y *= k; plane_sv.Z *= k;
	if (MirrorFlags & 1)
	{
		plane_su.X = -plane_su.X;
		plane_sv.X = -plane_sv.X;
		plane_sz.X = -plane_sz.X;
	}

	double dz = fabs(pl->height.ZatPoint(vx, vy) - vz);
	planelightfloat = float(r_TiltVisibility * lxscale * lyscale / (dz > 0 ? dz : 1e-6) / 65536.0);
	if (pl->height.c > 0) planelightfloat = -planelightfloat;

	if (fixedlightlev >= 0 || fixedcolormap != nullptr)
	{
		ds_colormap = fixedlightlev >= 0 ? LightMaps(basecolormap) + fixedlightlev : fixedcolormap;
		plane_shade = false;
		for (int i = 0; i < viewwidth; ++i) tiltlighting[i] = ds_colormap;
	}
	else
	{
		ds_colormap = LightMaps(basecolormap);
		plane_shade = true;
	}
	R_MapVisPlane(pl, R_MapTiltedPlane);
}

void R_CalcTiltedLighting(fixed_t lval, fixed_t lend, int width)
{
	const fixed_t s = planeshade;
	BYTE *const map = LightMaps(basecolormap);
	BYTE *filler;
	int i = 0;

	if (width <= 0 || lval == lend)
	{
		filler = map + (PlaneLightLevel(lval, s) << 8);
	}
	else
	{
		fixed_t step = (lend - lval) / width;
		if (lval >= MAXLIGHTVIS)
		{
			filler = map + (PlaneLightLevel(lval, s) << 8);
			while (i <= width && lval >= MAXLIGHTVIS)
			{
				tiltlighting[i++] = filler;
				lval += step;
			}
			if (i > width) return;
		}
		if (lend >= MAXLIGHTVIS)
		{
			filler = map + (PlaneLightLevel(lend, s) << 8);
			while (width > i && lend >= MAXLIGHTVIS)
			{
				tiltlighting[width--] = filler;
				lend -= step;
			}
		}
		int left = width - i;
		if (left > 0)
		{
			lval = s - lval;
			lend = s - lend;
			// The step spreads over the entries still left, not the whole run.
			step = (lend - lval) / left;
			if (step < 0)
			{
				if (lval < FRACUNIT)
				{
					filler = map;
				}
				else
				{
					while (lval >= 32 * FRACUNIT && i <= width)
					{
						tiltlighting[i++] = map + 31 * 256;
						lval += step;
					}
					if (i > width) return;
					while (i <= width && lval >= 0)
					{
						tiltlighting[i++] = map + (lval >> FRACBITS) * 256;
						lval += step;
					}
					filler = map;
				}
			}
			else
			{
				if (lval >= 31 * FRACUNIT)
				{
					filler = map + 31 * 256;
				}
				else
				{
					while (lval < 0 && i <= width)
					{
						tiltlighting[i++] = map;
						lval += step;
					}
					if (i > width) return;
					while (i <= width && lval < 31 * FRACUNIT)
					{
						tiltlighting[i++] = map + (lval >> FRACBITS) * 256;
						lval += step;
					}
					filler = map + 31 * 256;
				}
			}
		}
		else if (i > 0)
		{
			// One entry left between the two ends: its own light value gives its level.
			filler = map + (PlaneLightLevel(lval, s) << 8);
		}
		// Otherwise the far end's loop took the run down to its first entry, which keeps the
		// far end's level.
	}
	for (; i <= width; ++i)
	{
		tiltlighting[i] = filler;
	}
}

void R_MapTiltedPlane(int y, int x1)
{
	int x2 = spanend[y];
	int width = x2 - x1;
	if (width < 0) return;
	BYTE *fb = dc_destorg + ylookup[y] + x1;

	double iz = plane_sz.Z + plane_sz.Y * (centery - y) + plane_sz.X * (x1 - centerx);
	double uz = plane_su.Z + plane_su.Y * (centery - y) + plane_su.X * (x1 - centerx);
	double vz = plane_sv.Z + plane_sv.Y * (centery - y) + plane_sv.X * (x1 - centerx);

	if (plane_shade)
	{
		R_CalcTiltedLighting(xs_RoundToInt(iz * planelightfloat),
			xs_RoundToInt((iz + plane_sz.X * width) * planelightfloat), width);
	}

	const int xbits = ds_xbits, ybits = ds_ybits;
	auto texel = [&](DWORD u, DWORD v) -> unsigned
	{
		unsigned vi = ybits > 0 ? (v >> (32 - ybits)) : 0;
		unsigned ui = xbits > 0 ? ((u >> (32 - ybits - xbits)) & (((1u << xbits) - 1) << ybits)) : 0;
		return vi | ui;
	};

	double startu = iz != 0 ? uz / iz : 0, startv = iz != 0 ? vz / iz : 0;
	int count = width + 1;
	int i = 0;
	while (count >= 16)
	{
		iz += plane_sz.X * 16;
		uz += plane_su.X * 16;
		vz += plane_sv.X * 16;
		double endu = iz != 0 ? uz / iz : 0, endv = iz != 0 ? vz / iz : 0;
		DWORD stepu = DWORD(int64_t((endu - startu) / 16));
		DWORD stepv = DWORD(int64_t((endv - startv) / 16));
		DWORD u = DWORD(int64_t(startu)) + DWORD(pviewx);
		DWORD v = DWORD(int64_t(startv)) + DWORD(pviewy);
		for (int j = 0; j < 16; ++j, ++i)
		{
			fb[i] = tiltlighting[i][ds_source[texel(u, v)]];
			u += stepu;
			v += stepv;
		}
		startu = endu;
		startv = endv;
		count -= 16;
	}
	if (count == 1)
	{
		DWORD u = DWORD(int64_t(startu)) + DWORD(pviewx);
		DWORD v = DWORD(int64_t(startv)) + DWORD(pviewy);
		fb[i] = tiltlighting[i][ds_source[texel(u, v)]];
	}
	else if (count > 1)
	{
		iz += plane_sz.X * count;
		uz += plane_su.X * count;
		vz += plane_sv.X * count;
		double endu = iz != 0 ? uz / iz : 0, endv = iz != 0 ? vz / iz : 0;
		DWORD stepu = DWORD(int64_t((endu - startu) / count));
		DWORD stepv = DWORD(int64_t((endv - startv) / count));
		DWORD u = DWORD(int64_t(startu)) + DWORD(pviewx);
		DWORD v = DWORD(int64_t(startv)) + DWORD(pviewy);
		for (; count > 0; --count, ++i)
		{
			fb[i] = tiltlighting[i][ds_source[texel(u, v)]];
			u += stepu;
			v += stepv;
		}
	}
}

//==========================================================================
//
// Fog boundaries
//
//==========================================================================

// Darkens row y from x1 to its run's end through dc_colormap.
static void FogRow(int y, int x1)
{
	int x2 = spanend[y];
	BYTE *dest = dc_destorg + ylookup[y] + x1;
	for (int x = x1; x <= x2; ++x, ++dest) *dest = dc_colormap[*dest];
}

void R_DrawFogBoundary(int x1, int x2, const short *uclip, const short *dclip)
{
	if (x1 >= x2) return;
	BYTE *maps = LightMaps(basecolormap);
	int light = rw_light + rw_lightstep * (x2 - x1 - 1);
	int x = x2 - 1;
	int t2 = uclip[x], b2 = dclip[x];
	int rcolormap = PlaneLightLevel(light, wallshade);
	for (int y = t2; y < b2; ++y) spanend[y] = short(x);
	dc_colormap = maps + (rcolormap << 8);

	for (--x; x >= x1; --x)
	{
		int t1 = uclip[x], b1 = dclip[x];
		const int xr = x + 1;
		light -= rw_lightstep;
		int lcolormap = PlaneLightLevel(light, wallshade);
		if (lcolormap != rcolormap)
		{
			if (t2 < b2 && rcolormap != 0)
			{
				for (int y = t2; y < b2; ++y) FogRow(y, xr);
			}
			t2 = MIN(t2, t1);
			b2 = MAX(b2, b1);
			for (int y = t2; y < b2; ++y) spanend[y] = short(x);
			rcolormap = lcolormap;
			dc_colormap = maps + (rcolormap << 8);
		}
		else
		{
			if (dc_colormap != maps)
			{
				int stop = MIN(t1, b2);
				while (t2 < stop) FogRow(t2++, xr);
				stop = MAX(b1, t2);
				while (b2 > stop) FogRow(--b2, xr);
			}
			else
			{
				t2 = MAX(t2, MIN(t1, b2));
				b2 = MIN(b2, MAX(b1, t2));
			}
			int stop = MIN(t2, b1);
			while (t1 < stop) spanend[t1++] = short(x);
			stop = MAX(b2, t2);
			while (b1 > stop) spanend[--b1] = short(x);
		}
		t2 = uclip[x];
		b2 = dclip[x];
	}
	if (t2 < b2 && rcolormap != 0)
	{
		for (int y = t2; y < b2; ++y) FogRow(y, x1);
	}
}
