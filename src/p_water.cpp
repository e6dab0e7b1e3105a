// Water levels of actors and the clip of feet sunk into liquid floors.

#include "p_water.h"
#include "actor.h"
#include "d_player.h"
#include "p_awaiting.h"
#include "r_defs.h"

bool AActor::UpdateWaterLevel(fixed_t, bool splash)
{
	int lastlevel = waterlevel;
	fixed_t fh = fixed_t(0x80000000);
	bool reset = false;

	waterlevel = 0;
	if (Sector == nullptr)
	{
		return false;
	}
	if (Sector->MoreFlags & SECF_UNDERWATER)
	{
		waterlevel = 3;
	}
	else if (sector_t *hs = Sector->heightsec)
	{
		fh = hs->floorplane.ZatPoint(x, y);
		if (z < fh)
		{
			waterlevel = 1;
			if (z + height / 2 < fh)
			{
				waterlevel = 2;
				if (z + height <= fh)
				{
					waterlevel = 3;
				}
			}
		}
		else if (!(hs->MoreFlags & SECF_FAKEFLOORONLY) && Top() > hs->ceilingplane.ZatPoint(x, y))
		{
			waterlevel = 3;
		}
		else
		{
			waterlevel = 0;
		}
		// A plain height transfer is not water: its level only decides the splash below.
		reset = !(hs->MoreFlags & (SECF_UNDERWATER | SECF_FORCEDUNDERWATER));
	}

	if (priorWaterLevel == 0 && waterlevel != 0 && splash)
	{
		P_HitWater(this, Sector, x, y, fh, true, true, false);
	}
	priorWaterLevel = BYTE(waterlevel);
	if (reset)
	{
		waterlevel = lastlevel;
	}
	return false;
}

void AActor::AdjustFloorClip()
{
	if (flags3 & MF3_SPECIALFLOORCLIP)
	{
		return;
	}
	fixed_t shallowest = FIXED_MAX;
	for (msecnode_t *m = touchingSectors; m != nullptr; m = m->m_tnext)
	{
		sector_t *sec = m->m_sector;
		if (sec->heightsec == nullptr && sec->floorplane.ZatPoint(x, y) == z)
		{
			fixed_t clip = P_TerrainFootClip(sec->GetTerrain(sector_t::floor));
			if (clip < shallowest)
			{
				shallowest = clip;
			}
		}
	}
	// Across a deep and a shallow liquid the shallow one holds.
	floorclip = shallowest == FIXED_MAX ? 0 : shallowest;
}

int P_GetThingFloorType(AActor *thing)
{
	if (thing->floorterrain >= 0)
	{
		return thing->floorterrain;
	}
	return thing->Sector->GetTerrain(sector_t::floor);
}
