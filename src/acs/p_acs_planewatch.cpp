// The plane watcher: a thinker that a script leaves behind to run a line special once a floor or
// ceiling has moved by a given height, in either direction.
#include "p_acs.h"

#include "actor.h"
#include "farchive.h"
#include "p_lnspec.h"
#include "p_tags.h"
#include "r_defs.h"
#include "r_state.h"

// Works out once, at construction, the plane distance that stands for the requested height, and
// from then on only compares the live plane with it. The constructor uses the first sector that
// carries the tag; with no such sector it stores null, and the first Tick destroys the watcher.
// The special runs with the activator, line and side saved at construction.
IMPLEMENT_POINTY_CLASS(DPlaneWatcher)
	DECLARE_POINTER(ActivatingActor)
END_POINTERS

int P_FindFirstSectorFromTag(int tag)
{
	FSectorTagIterator it(tag);
	return it.Next();
}

DPlaneWatcher::DPlaneWatcher()
	: DThinker(STAT_DEFAULT), ActivatingActor(nullptr)
{
}

DPlaneWatcher::DPlaneWatcher(AActor *it, line_t *line, bool lineSide, bool ceiling, int tag, int height, int special,
	int arg0, int arg1, int arg2, int arg3, int arg4)
	: DThinker(STAT_DEFAULT), SpecialNum(special), ActivatingActor(it), ActivatingLine(line), OnBackSide(lineSide),
	  WatchCeiling(ceiling)
{
	SpecialArgs[0] = arg0;
	SpecialArgs[1] = arg1;
	SpecialArgs[2] = arg2;
	SpecialArgs[3] = arg3;
	SpecialArgs[4] = arg4;
	int secnum = P_FindFirstSectorFromTag(tag);
	if (secnum >= 0 && secnum < numsectors)
	{
		WatchedSector = &sectors[secnum];
		// A local copy, so ChangeHeight moves only the copy and the sector keeps its plane.
		secplane_t plane = ceiling ? WatchedSector->ceilingplane : WatchedSector->floorplane;
		PreviousD = plane.d;
		plane.ChangeHeight(height << FRACBITS);
		TargetD = plane.d;
	}
	else
	{
		WatchedSector = nullptr;
		TargetD = PreviousD = 0;
	}
}

void DPlaneWatcher::Serialize(FArchive &arc)
{
	Super::Serialize(arc);
	arc << SpecialNum;
	for (int &a : SpecialArgs) arc << a;
	arc << WatchedSector << WatchCeiling << TargetD << PreviousD << ActivatingActor << ActivatingLine << OnBackSide
		<< WatchCeiling;
}

void DPlaneWatcher::Tick()
{
	if (WatchedSector == nullptr)
	{
		Destroy();
		return;
	}
	fixed_t newd = WatchCeiling ? WatchedSector->ceilingplane.d : WatchedSector->floorplane.d;
	// PreviousD keeps its first value and so tells from which side the target is approached. From
	// 100 towards a target of 40, a jump from 50 to 30 still counts.
	if ((PreviousD < TargetD && newd >= TargetD) || (PreviousD > TargetD && newd <= TargetD))
	{
		P_ExecuteSpecial(SpecialNum, ActivatingLine, ActivatingActor, OnBackSide, SpecialArgs[0], SpecialArgs[1],
			SpecialArgs[2], SpecialArgs[3], SpecialArgs[4]);
		Destroy();
	}
}
