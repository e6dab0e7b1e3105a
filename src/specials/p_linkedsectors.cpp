// Linked sectors: each control plane keeps a list of the sectors whose planes follow it. The list
// entries are (sector, type); a type names the planes that follow and whether each moves the same
// way as the control plane or mirrored.

#include "p_linkedsectors.h"

#include "p_lnspec.h"
#include "p_map.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_interpolate.h"
#include "r_state.h"

namespace
{

// Drops a mirror bit given without the plane it mirrors.
int ValidLinkType(int type)
{
	type &= 15;
	if ((type & (LINK_FLOOR | LINK_FLOORMIRROR)) == LINK_FLOORMIRROR)
	{
		type &= ~LINK_FLOORMIRROR;
	}
	if ((type & (LINK_CEILING | LINK_CEILINGMIRROR)) == LINK_CEILINGMIRROR)
	{
		type &= ~LINK_CEILINGMIRROR;
	}
	return type;
}

TArray<FLinkedSector> &LinkList(sector_t *control, bool ceiling)
{
	return ceiling ? control->e->Linked.Ceiling.Sectors : control->e->Linked.Floor.Sectors;
}

// Moves one plane of a linked sector; false when things blocked it, or when its level ceiling
// ended up under its level floor.
bool MoveOnePlane(sector_t *sec, int crush, fixed_t move, bool ceiling)
{
	const int pos = ceiling ? sector_t::ceiling : sector_t::floor;
	(ceiling ? sec->ceilingplane : sec->floorplane).ChangeHeight(move);
	sec->ChangePlaneTexZ(pos, move);
	bool ok = !P_ChangeSector(sec, crush, move, ceiling ? 1 : 0, true);
	const bool level = sec->floorplane.a == 0 && sec->floorplane.b == 0 &&
		sec->ceilingplane.a == 0 && sec->ceilingplane.b == 0;
	if (level && sec->GetPlaneTexZ(sector_t::ceiling) < sec->GetPlaneTexZ(sector_t::floor))
	{
		ok = false;
	}
	return ok;
}

}

// Updates the entry of a sector already in the list (the new type's planes replace the old
// bits of the same planes), or appends one.
static void AddSingleSector(TArray<FLinkedSector> &list, sector_t *sector, int type)
{
	for (unsigned i = 0; i < list.Size(); i++)
	{
		if (list[i].Sector == sector)
		{
			if (type & (LINK_FLOOR | LINK_FLOORMIRROR))
			{
				list[i].Type &= ~(LINK_FLOOR | LINK_FLOORMIRROR);
			}
			if (type & (LINK_CEILING | LINK_CEILINGMIRROR))
			{
				list[i].Type &= ~(LINK_CEILING | LINK_CEILINGMIRROR);
			}
			list[i].Type |= type;
			return;
		}
	}
	list.Push(FLinkedSector{ sector, type });
}

static void RemoveTaggedSectors(TArray<FLinkedSector> &list, int tag)
{
	for (int i = int(list.Size()) - 1; i >= 0; i--)
	{
		if (tagManager.SectorHasTag(list[i].Sector, tag))
		{
			list.Delete(i);
		}
	}
}

bool P_AddSectorLinks(sector_t *control, int tag, int ceiling, int movetype)
{
	if (control->PlaneMoving(ceiling ? sector_t::ceiling : sector_t::floor))
	{
		return false;
	}
	const int type = ValidLinkType(movetype);
	if (movetype != 0 && type == 0)
	{
		return false;
	}
	TArray<FLinkedSector> &list = LinkList(control, ceiling != 0);
	if (type != 0)
	{
		FSectorTagIterator it(tag);
		int s;
		while ((s = it.Next()) >= 0)
		{
			if (&sectors[s] != control)
			{
				AddSingleSector(list, &sectors[s], type);
			}
		}
	}
	else
	{
		RemoveTaggedSectors(list, tag);
	}
	return true;
}

void P_AddSectorLinksByID(sector_t *control, int id, int ceiling)
{
	TArray<FLinkedSector> &list = LinkList(control, ceiling != 0);
	FLineIdIterator it(id);
	int linenum;
	while ((linenum = it.Next()) >= 0)
	{
		const line_t *line = &lines[linenum];
		if (line->special != Static_Init || line->args[1] != 3)
		{
			continue;
		}
		int type = line->args[3];
		if (line->frontsector == control)
		{
			// A plane is never linked to itself; the sector's other plane may be.
			type &= ceiling ? ~LINK_CEILING : ~LINK_FLOOR;
		}
		type = ValidLinkType(type);
		if (type != 0 && line->frontsector != nullptr)
		{
			AddSingleSector(list, line->frontsector, type);
		}
	}
}

bool P_MoveLinkedSectors(sector_t *control, int crush, fixed_t move, bool ceiling)
{
	bool ok = true;
	TArray<FLinkedSector> &list = LinkList(control, ceiling);
	for (unsigned i = 0; i < list.Size(); i++)
	{
		sector_t *sec = list[i].Sector;
		if (sec == nullptr)
		{
			continue;
		}
		// Every move runs whatever the earlier ones gave, so that all planes keep in step.
		auto floor = [&](fixed_t amount) { ok &= MoveOnePlane(sec, crush, amount, false); };
		auto ceil = [&](fixed_t amount) { ok &= MoveOnePlane(sec, crush, amount, true); };
		switch (list[i].Type)
		{
		case LINK_FLOOR:
			floor(move);
			break;
		case LINK_CEILING:
			ceil(move);
			break;
		case LINK_FLOOR | LINK_CEILING:
			if (move < 0)
			{
				floor(move);
				ceil(move);
			}
			else
			{
				ceil(move);
				floor(move);
			}
			break;
		case LINK_FLOOR | LINK_FLOORMIRROR:
			floor(-move);
			break;
		case LINK_FLOOR | LINK_FLOORMIRROR | LINK_CEILING:
			floor(-move);
			ceil(move);
			break;
		case LINK_CEILING | LINK_CEILINGMIRROR:
			ceil(-move);
			break;
		case LINK_FLOOR | LINK_CEILING | LINK_CEILINGMIRROR:
			floor(move);
			ceil(-move);
			break;
		case LINK_FLOOR | LINK_CEILING | LINK_FLOORMIRROR | LINK_CEILINGMIRROR:
			if (move <= 0)
			{
				ceil(-move);
				floor(-move);
			}
			else
			{
				floor(-move);
				ceil(-move);
			}
			break;
		default:
			break;
		}
	}
	return ok;
}

void P_StartLinkedSectorInterpolations(TArray<DInterpolation *> &list, sector_t *control, bool ceiling)
{
	TArray<FLinkedSector> &links = LinkList(control, ceiling);
	for (unsigned i = 0; i < links.Size(); i++)
	{
		if (links[i].Sector == nullptr)
		{
			continue;
		}
		if (links[i].Type & LINK_FLOOR)
		{
			list.Push(links[i].Sector->SetInterpolation(sector_t::FloorMove, false));
		}
		if (links[i].Type & LINK_CEILING)
		{
			list.Push(links[i].Sector->SetInterpolation(sector_t::CeilingMove, false));
		}
	}
}
