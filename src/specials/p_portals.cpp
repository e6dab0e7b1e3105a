// Sky boxes and stacked-sector portals set up while a map loads. A plane that already opens onto
// a stacked sector (an "always" viewpoint) keeps it when a plain sky box is given later, so that a
// map's portals win over sky boxes whatever order they are set up in.

#include "p_portals.h"

#include "a_skies.h"
#include "p_enemy.h"
#include "p_lnspec.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_sky.h"
#include "r_state.h"
#include "actor.h"
#include "basictypes.h"
#include "dobject.h"
#include "dobjtype.h"
#include "dthinker.h"
#include "name.h"
#include "printing.h"

// 0..255 to 0..0x10000.
static fixed_t PortalAlpha(int alpha)
{
	return fixed_t(int64_t(alpha) * FRACUNIT / 255);
}

static void SetPortal(sector_t *sector, int plane, ASkyViewpoint *origin, fixed_t alpha)
{
	if (plane > 0)
	{
		TObjPtr<ASkyViewpoint> &box = sector->SkyBoxes[sector_t::ceiling];
		if (box == nullptr || !box->bAlways)
		{
			box = origin;
			if (sector->GetAlpha(sector_t::ceiling) == FRACUNIT)
			{
				sector->SetAlpha(sector_t::ceiling, alpha);
			}
			if (!origin->bAlways)
			{
				sector->SetTexture(sector_t::ceiling, skyflatnum);
			}
		}
	}
	if (plane == 0 || plane == 2)
	{
		TObjPtr<ASkyViewpoint> &box = sector->SkyBoxes[sector_t::floor];
		if (box == nullptr || !box->bAlways)
		{
			box = origin;
		}
		if (sector->GetAlpha(sector_t::floor) == FRACUNIT)
		{
			sector->SetAlpha(sector_t::floor, alpha);
		}
		if (!origin->bAlways)
		{
			sector->SetTexture(sector_t::floor, skyflatnum);
		}
	}
}

static void CopyPortal(int sectortag, int plane, ASkyViewpoint *origin, fixed_t alpha)
{
	FSectorTagIterator it(sectortag);
	int s;
	while ((s = it.Next()) >= 0)
	{
		SetPortal(&sectors[s], plane, origin, alpha);
	}

	for (int i = 0; i < numlines; i++)
	{
		const line_t *line = &lines[i];
		if (line->special != Sector_SetPortal || line->args[1] != 1 ||
			(line->args[2] != plane && line->args[2] != 3) || line->args[3] != sectortag)
		{
			continue;
		}
		if (line->args[0] == 0)
		{
			if (line->frontsector != nullptr)
			{
				SetPortal(line->frontsector, plane, origin, alpha);
			}
		}
		else
		{
			FSectorTagIterator copies(line->args[0]);
			while ((s = copies.Next()) >= 0)
			{
				SetPortal(&sectors[s], plane, origin, alpha);
			}
		}
	}
}

void P_SpawnPortal(line_t *line, int sectortag, int plane, int)
{
	for (int i = 0; i < numlines; i++)
	{
		const line_t *ref = &lines[i];
		if (ref->special != Sector_SetPortal || ref->args[0] != sectortag || ref->args[1] != 0 ||
			ref->args[2] != plane || ref->args[3] != 1)
		{
			continue;
		}
		const fixed_t x1 = fixed_t((int64_t(line->v1->x) + line->v2->x) >> 1);
		const fixed_t y1 = fixed_t((int64_t(line->v1->y) + line->v2->y) >> 1);
		const fixed_t x2 = fixed_t((int64_t(ref->v1->x) + ref->v2->x) >> 1);
		const fixed_t y2 = fixed_t((int64_t(ref->v1->y) + ref->v2->y) >> 1);
		const fixed_t alpha = PortalAlpha(ref->args[4]);

		AStackPoint *anchor = static_cast<AStackPoint *>(
			AActor::StaticSpawn(RUNTIME_CLASS(AStackPoint), x1, y1, 0, NO_REPLACE));
		AStackPoint *reference = static_cast<AStackPoint *>(
			AActor::StaticSpawn(RUNTIME_CLASS(AStackPoint), x2, y2, 0, NO_REPLACE));
		reference->Mate = anchor;
		anchor->Mate = reference;
		// The renderer tells the points a line made from the map's own.
		anchor->flags |= MF_JUSTATTACKED;
		reference->flags |= MF_JUSTATTACKED;

		CopyPortal(sectortag, plane, reference, alpha);
		return;
	}
}

void P_SpawnSkybox(ASkyViewpoint *origin)
{
	sector_t *sector = origin->Sector;
	if (sector == nullptr)
	{
		Printf("Sector not initialized for SkyCamCompat\n");
		origin->Sector = sector = P_PointInSector(origin->x, origin->y);
	}
	for (int i = 0; i < sector->linecount; i++)
	{
		const line_t *line = sector->lines[i];
		if (line->special == Sector_SetPortal && line->args[1] == 2)
		{
			CopyPortal(line->args[0], line->args[2], origin, 0);
			return;
		}
	}
}

// Gives the sector of a map-placed stack point the partner point of its id, for the floor of an
// upper point or the ceiling of a lower one.
static void SetupStackPoint(AStackPoint *point, int which, FName partnerclass)
{
	NActorIterator it(partnerclass, point->tid);
	AActor *found = it.Next();
	// An add-on may give the name to a class of its own that is no viewpoint: no partner then.
	ASkyViewpoint *partner = found != nullptr && found->IsKindOf(RUNTIME_CLASS(ASkyViewpoint)) ?
		static_cast<ASkyViewpoint *>(found) : nullptr;
	point->Sector->SkyBoxes[which] = partner;
	if (partner != nullptr && partner->bAlways)
	{
		partner->Mate = point;
		if (point->Sector->GetAlpha(which) == FRACUNIT)
		{
			point->Sector->SetAlpha(which, PortalAlpha(point->args[0]));
		}
	}
}

void P_SetupPortals()
{
	static const FName upper("UpperStackLookOnly"), lower("LowerStackLookOnly");
	TThinkerIterator<AStackPoint> it;
	AStackPoint *point;
	while ((point = it.Next()) != nullptr)
	{
		const FName cls = point->GetClass()->TypeName;
		if (cls == upper)
		{
			SetupStackPoint(point, sector_t::floor, lower);
		}
		else if (cls == lower)
		{
			SetupStackPoint(point, sector_t::ceiling, upper);
		}
		point->special1 = 0;
	}
}
