// The line specials that move floors and ceilings and change sector light: each converts its
// arguments and starts one mover or light change. They take their slots in the special table
// through the registration object at the end of this file.

#include "p_lnspec.h"

#include "actor.h"
#include "gamedef.h"
#include "gi.h"
#include <stdint.h>
#include "basictypes.h"
#include "a_keys.h"
#include "a_lightning.h"
#include "p_lights.h"
#include "p_movers.h"
#include "gamedataoptions.h"
#include "r_defs.h"

namespace
{

// Argument conversions shared by the specials.
inline fixed_t ArgSpeed(int a)
{
	// Speeds come in eighths of a unit: an argument of 16 gives 2 * FRACUNIT. The product is taken
	// unsigned so that a huge or negative argument from a script wraps instead of overflowing a
	// signed int; -8 still comes out as -FRACUNIT.
	return fixed_t(unsigned(a) * (FRACUNIT / 8));
}
inline fixed_t ArgDist(int a)
{
	// Distances in whole map units, so 24 gives 24 * FRACUNIT. Unsigned for the same reason as in
	// ArgSpeed.
	return fixed_t(unsigned(a) * FRACUNIT);
}
inline fixed_t ArgDist8(int a)
{
	// Distances in steps of eight units, for the Times8, Instant and by-value platform specials: 3
	// gives 24 units.
	return fixed_t(unsigned(a) * (8 * FRACUNIT));
}
inline int ArgOctics(int a)
{
	// Eighths of a second to tics. The multiplication has to come first: 8 gives exactly TICRATE,
	// while dividing first would drop the remainder of TICRATE / 8 eight times over. At 35 tics a
	// second, 1 gives 4 tics.
	return a * TICRATE / 8;
}
// Crush mode 1 presses on, 2 goes back and waits; anything else presses on except in the third game.
inline bool ArgCrushStops(int mode)
{
	// The result is true when the crusher stops on what it hits. Mode 0, like 3 and above, leaves
	// the choice to the game; gametype is tested as a bit mask, not for equality.
	return mode == 1 ? false : mode == 2 ? true : (gameinfo.gametype & GAME_Sorvu) != 0;
}

// Every handler needs exactly the signature of lnSpecFunc to fit the table. The arguments count
// from 0 here but from 1 in that typedef, so arg0 is its arg1.
#define FUNC(name) \
	int name(line_t *ln, AActor *it, bool backSide, int arg0, int arg1, int arg2, int arg3, int arg4)
// Casts every parameter to void, the used ones too, which has no effect beyond silencing warnings.
// One line therefore suits every handler, whichever arguments it reads.
#define UNUSED_ARGS (void)ln; (void)it; (void)backSide; (void)arg0; (void)arg1; (void)arg2; (void)arg3; (void)arg4

//==========================================================================
//
// Doors
//
//==========================================================================

FUNC(LS_Door_Close)
{
	UNUSED_ARGS;
	// After the speed, EV_DoDoor takes the delay, the lock and the light tag, as the call in
	// LS_Generic_Door shows. A plain close has neither delay nor lock.
	return EV_DoDoor(DDoor::CloseDoor, ln, it, arg0, ArgSpeed(arg1), 0, 0, arg2);
}

FUNC(LS_Door_Open)
{
	UNUSED_ARGS;
	return EV_DoDoor(DDoor::OpenDoor, ln, it, arg0, ArgSpeed(arg1), 0, 0, arg2);
}

// The delay in arg2 goes through unconverted and so is in tics, unlike LS_Door_CloseWaitOpen and
// LS_Generic_Door, which fill the same parameter from eighths of a second.
FUNC(LS_Door_Raise)
{
	UNUSED_ARGS;
	return EV_DoDoor(DDoor::OpenWaitClose, ln, it, arg0, ArgSpeed(arg1), arg2, 0, arg3);
}

// A delay of 0 does not mean closing at once: it selects OpenDoor, with no closing phase. With
// arg2 at 150 the door opens, waits 150 tics and closes. The lock in arg3 is handed to EV_DoDoor,
// so no key check is made here.
FUNC(LS_Door_LockedRaise)
{
	UNUSED_ARGS;
	return EV_DoDoor(arg2 != 0 ? DDoor::OpenWaitClose : DDoor::OpenDoor, ln, it, arg0, ArgSpeed(arg1), arg2, arg3,
		arg4);
}

FUNC(LS_Door_CloseWaitOpen)
{
	UNUSED_ARGS;
	return EV_DoDoor(DDoor::CloseWaitOpen, ln, it, arg0, ArgSpeed(arg1), ArgOctics(arg2), 0, arg3);
}

FUNC(LS_Door_Animated)
{
	UNUSED_ARGS;
	// EV_SlidingDoor is given no lock, so the keys must be checked before it is called. Lock 0
	// skips the check altogether. A door named by a tag counts as remote for the check; tag 0 does
	// not.
	if (arg3 != 0 && !P_CheckKeys(it, arg3, arg0 != 0))
	{
		return 0;
	}
	return EV_SlidingDoor(ln, it, arg0, arg1, arg2);
}

FUNC(LS_Generic_Door)
{
	UNUSED_ARGS;
	int tag, lightTag;
	DDoor::EVlDoor type;
	// The low six bits choose the kind of door; 64 and 128 are separate flags, and 64 is passed on
	// as the last parameter of EV_DoDoor. For example, 129 is 128 + 1: an OpenDoor on the door
	// behind the line, with arg0 as its light tag. Kinds 4 to 63 return 0 before anything is
	// started.
	switch (arg2 & 63)
	{
	case 0: type = DDoor::OpenWaitClose; break;
	case 1: type = DDoor::OpenDoor; break;
	case 2: type = DDoor::CloseWaitOpen; break;
	case 3: type = DDoor::CloseDoor; break;
	default: return 0;
	}
	// Bit 128: the tag names the light to follow and the door is the sector behind the line.
	if (arg2 & 128)
	{
		tag = 0;
		lightTag = arg0;
	}
	else
	{
		tag = arg0;
		lightTag = 0;
	}
	return EV_DoDoor(type, ln, it, tag, ArgSpeed(arg1), ArgOctics(arg3), arg4, lightTag, (arg2 & 64) != 0);
}

//==========================================================================
//
// Floors
//
//==========================================================================

bool DoFloor(DFloor::EFloor type, line_t *ln, int tag, fixed_t speed, fixed_t height = 0, int crush = -1,
	int change = 0, bool crushStops = false, bool alwaysOffset = false)
{
	// The defaults suit a floor that only moves: crush -1 is what every special without a crush
	// amount passes, and 0 asks for no texture or type change. The bool becomes the special's
	// result, 1 or 0.
	return EV_DoFloor(type, ln, tag, speed, height, crush, change, crushStops, alwaysOffset);
}

FUNC(LS_Floor_LowerByValue)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::LowerByValue, ln, arg0, ArgSpeed(arg1), ArgDist(arg2));
}

FUNC(LS_Floor_LowerToLowest)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::LowerToLowestFloor, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Floor_LowerToNearest)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::LowerToNextFloor, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Floor_RaiseByValue)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseByValue, ln, arg0, ArgSpeed(arg1), ArgDist(arg2));
}

FUNC(LS_Floor_RaiseToHighest)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseToHighestFloor, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Floor_RaiseToNearest)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseToNextFloor, ln, arg0, ArgSpeed(arg1));
}

// The crush amount in arg2 is passed as it stands; only the speed is scaled. The mode in arg3 is
// resolved here, so the mover gets a plain yes or no.
FUNC(LS_Floor_RaiseAndCrush)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseCrushToCeiling, ln, arg0, ArgSpeed(arg1), 0, arg2, 0, ArgCrushStops(arg3));
}

FUNC(LS_Floor_RaiseAndCrushTolm)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseToLowestCeilingMinus8, ln, arg0, ArgSpeed(arg1), 0, arg2, 0, ArgCrushStops(arg3));
}

// The same mover as LS_Floor_RaiseByValue, with only the distance scaled differently: arg2 of 5
// raises by 40 units instead of 5.
FUNC(LS_Floor_RaiseByValueTimes8)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseByValue, ln, arg0, ArgSpeed(arg1), ArgDist8(arg2));
}

FUNC(LS_Floor_LowerByValueTimes8)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::LowerByValue, ln, arg0, ArgSpeed(arg1), ArgDist8(arg2));
}

// The target is an absolute height, and a nonzero arg3 negates it, so heights below zero can be
// given with a positive arg2: 64 with arg3 set moves the floor to -64.
FUNC(LS_Floor_MoveToValue)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::MoveToHeight, ln, arg0, ArgSpeed(arg1), ArgDist(arg2) * (arg3 ? -1 : 1));
}

FUNC(LS_Floor_MoveToValueTimes8)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::MoveToHeight, ln, arg0, ArgSpeed(arg1), ArgDist8(arg2) * (arg3 ? -1 : 1));
}

// Instant moves pass speed 0 and ignore arg1. The distance stays in arg2 and is in steps of eight,
// so 4 means 32 units.
FUNC(LS_Floor_LowerInstant)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::LowerInstantly, ln, arg0, 0, ArgDist8(arg2));
}

FUNC(LS_Floor_RaiseInstant)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseInstantly, ln, arg0, 0, ArgDist8(arg2));
}

FUNC(LS_Floor_RaiseToLowestCeiling)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseToLowestCeiling, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Floor_RaiseByValueTxTy)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseAndChange, ln, arg0, ArgSpeed(arg1), ArgDist(arg2));
}

FUNC(LS_Floor_RaiseByTexture)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::RaiseByTexture, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Floor_LowerToLowestTxTy)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::LowerAndChange, ln, arg0, ArgSpeed(arg1), ArgDist(arg2));
}

// The offset in arg2 is biased by 128 so that an unsigned argument can express both signs: 136
// gives +8 units, 128 gives none and 120 gives -8. Only an arg3 of exactly 1 sets alwaysOffset;
// other nonzero values do not.
FUNC(LS_Floor_LowerToHighest)
{
	UNUSED_ARGS;
	return DoFloor(DFloor::LowerToHighestFloor, ln, arg0, ArgSpeed(arg1), ArgDist(arg2 - 128), -1, 0, false,
		arg3 == 1);
}

FUNC(LS_Floor_CrushStop)
{
	UNUSED_ARGS;
	return EV_FloorCrushStop(arg0);
}

// One special for many floor moves: arg3 picks the target and arg4 packs the options. Bits 0 to 2
// are the change, 8 means up and 16 means crush with 20. An arg4 of 25 is 16 + 8 + 1: up,
// crushing, change 1.
FUNC(LS_Generic_Floor)
{
	UNUSED_ARGS;
	bool up = (arg4 & 8) != 0;
	DFloor::EFloor type;
	switch (arg3)
	{
	case 1: type = up ? DFloor::RaiseToHighestFloor : DFloor::LowerToHighestFloor; break;
	case 2: type = up ? DFloor::RaiseToLowestFloor : DFloor::LowerToLowestFloor; break;
	case 3: type = up ? DFloor::RaiseToNextFloor : DFloor::LowerToNextFloor; break;
	case 4: type = up ? DFloor::RaiseToLowestCeiling : DFloor::LowerToLowestCeiling; break;
	case 5: type = up ? DFloor::RaiseToOwnCeiling : DFloor::LowerToOwnCeiling; break;
	case 6: type = up ? DFloor::RaiseByTexture : DFloor::LowerByTexture; break;
	// Target 0 and any number above 6 end here, moving by the distance in arg2. The other targets
	// are handed that distance as well.
	default: type = up ? DFloor::RaiseByValue : DFloor::LowerByValue; break;
	}
	return DoFloor(type, ln, arg0, ArgSpeed(arg1), ArgDist(arg2), (arg4 & 16) ? 20 : -1, arg4 & 7);
}

// The two transfer specials make the same call and differ only in the model for the change: the
// triggering line here, a neighbouring sector in LS_Floor_TransferNumeric. Neither passes a speed
// or a distance.
FUNC(LS_Floor_TransferTrigger)
{
	UNUSED_ARGS;
	return EV_DoChange(ln, DFloor::ChangeFromLine, arg0);
}

FUNC(LS_Floor_TransferNumeric)
{
	UNUSED_ARGS;
	return EV_DoChange(ln, DFloor::ChangeFromNeighbour, arg0);
}

//==========================================================================
//
// Stairs, donuts, waggles and elevators
//
//==========================================================================

FUNC(LS_Stairs_BuildDown)
{
	UNUSED_ARGS;
	// EV_BuildStairs takes the distance before the speed, the reverse of DoFloor. Both are
	// fixed_t, so swapping them would still compile.
	return EV_BuildStairs(arg0, DFloor::StairDown, ln, ArgDist(arg2), ArgSpeed(arg1), arg3, arg4, 0, 1);
}

FUNC(LS_Stairs_BuildUp)
{
	UNUSED_ARGS;
	return EV_BuildStairs(arg0, DFloor::StairUp, ln, ArgDist(arg2), ArgSpeed(arg1), arg3, arg4, 0, 1);
}

// The Sync forms end with 2 where the plain ones end with 1. They pass 0 where the plain forms
// pass arg3, and so what the plain forms read from arg4 comes from arg3 here.
FUNC(LS_Stairs_BuildDownSync)
{
	UNUSED_ARGS;
	return EV_BuildStairs(arg0, DFloor::StairDown, ln, ArgDist(arg2), ArgSpeed(arg1), 0, arg3, 0, 2);
}

FUNC(LS_Stairs_BuildUpSync)
{
	UNUSED_ARGS;
	return EV_BuildStairs(arg0, DFloor::StairUp, ln, ArgDist(arg2), ArgSpeed(arg1), 0, arg3, 0, 2);
}

// Differs from LS_Stairs_BuildUp only in the last value, which is 0 as in LS_Generic_Stairs.
FUNC(LS_Stairs_BuildUpTolm)
{
	UNUSED_ARGS;
	return EV_BuildStairs(arg0, DFloor::StairUp, ln, ArgDist(arg2), ArgSpeed(arg1), arg3, arg4, 0, 0);
}

FUNC(LS_Generic_Stairs)
{
	UNUSED_ARGS;
	// Bit 1 of arg3 is the direction, up when set. Bit 2 is passed on separately below, as 0 or 2.
	DFloor::EStair type = (arg3 & 1) ? DFloor::StairUp : DFloor::StairDown;
	bool res = EV_BuildStairs(arg0, type, ln, ArgDist(arg2), ArgSpeed(arg1), 0, arg4, arg3 & 2, 0);
	// The line is changed only if stairs were really started, the line can be used again and this
	// special is its own. Without the last test, a script running this special from a line with
	// another special would alter an argument that means something else there. The null test must
	// come before the flags are read.
	if (res && ln != nullptr && (ln->flags & ML_REPEAT_SPECIAL) && ln->special == Generic_Stairs)
	{
		// The next use of the line builds the other way.
		ln->args[3] ^= 1;
	}
	return res;
}

// Both arg1 and arg2 are speeds, one for each of the two moving parts, and both are in eighths of
// a unit.
FUNC(LS_Floor_Donut)
{
	UNUSED_ARGS;
	return EV_DoDonut(arg0, ln, ArgSpeed(arg1), ArgSpeed(arg2));
}

// All four wave arguments are passed unscaled. The final flag is what tells a floor waggle from
// the ceiling waggle below.
FUNC(LS_Floor_Waggle)
{
	UNUSED_ARGS;
	return EV_StartWaggle(arg0, ln, arg1, arg2, arg3, arg4, false);
}

FUNC(LS_Ceiling_Waggle)
{
	UNUSED_ARGS;
	return EV_StartWaggle(arg0, ln, arg1, arg2, arg3, arg4, true);
}

// EV_DoElevator takes the tag last, unlike the floor and ceiling calls. The 0 before it is the
// distance, which only the two by-value forms below fill in.
FUNC(LS_Elevator_RaiseToNearest)
{
	UNUSED_ARGS;
	return EV_DoElevator(ln, DElevator::ElevateUp, ArgSpeed(arg1), 0, arg0);
}

FUNC(LS_Elevator_LowerToNearest)
{
	UNUSED_ARGS;
	return EV_DoElevator(ln, DElevator::ElevateDown, ArgSpeed(arg1), 0, arg0);
}

FUNC(LS_Elevator_MoveToFloor)
{
	UNUSED_ARGS;
	return EV_DoElevator(ln, DElevator::ElevateToLine, ArgSpeed(arg1), 0, arg0);
}

FUNC(LS_FloorAndCeiling_RaiseByValue)
{
	UNUSED_ARGS;
	return EV_DoElevator(ln, DElevator::ElevateRaise, ArgSpeed(arg1), ArgDist(arg2), arg0);
}

FUNC(LS_FloorAndCeiling_LowerByValue)
{
	UNUSED_ARGS;
	return EV_DoElevator(ln, DElevator::ElevateLower, ArgSpeed(arg1), ArgDist(arg2), arg0);
}

FUNC(LS_FloorAndCeiling_LowerRaise)
{
	UNUSED_ARGS;
	// The ceiling has to go first, since its success decides whether the floor is left alone
	// below. Its speed is arg2; the floor's is arg1.
	bool res = EV_DoCeiling(DCeiling::CeilRaiseToHighestCeiling, ln, arg0, ArgSpeed(arg2), 0, 0, 0, 0, 0, false);
	// The emulation value moves only the ceiling when the ceiling started.
	if (arg3 == 1998 && res)
	{
		return true;
	}
	// Reached for ordinary use, and also with 1998 when no ceiling started. One mover is enough
	// for success: the result is false only when both calls fail.
	if (DoFloor(DFloor::LowerToLowestFloor, ln, arg0, ArgSpeed(arg1)))
	{
		res = true;
	}
	return res;
}

//==========================================================================
//
// Ceilings and crushers
//
//==========================================================================

bool DoCeiling(DCeiling::ECeiling type, line_t *ln, int tag, fixed_t speed, fixed_t speed2 = 0, fixed_t height = 0,
	int crush = -1, int silent = 0, int change = 0, bool crushStops = false)
{
	// The second speed sits between the speed and the height, so a one-way move with a distance
	// must pass an explicit 0 for it. Left out, the distance would silently become the second
	// speed, as both are fixed_t.
	return EV_DoCeiling(type, ln, tag, speed, speed2, height, crush, silent, change, crushStops);
}

FUNC(LS_Ceiling_LowerByValue)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilLowerByValue, ln, arg0, ArgSpeed(arg1), 0, ArgDist(arg2));
}

FUNC(LS_Ceiling_RaiseByValue)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilRaiseByValue, ln, arg0, ArgSpeed(arg1), 0, ArgDist(arg2));
}

FUNC(LS_Ceiling_LowerByValueTimes8)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilLowerByValue, ln, arg0, ArgSpeed(arg1), 0, ArgDist8(arg2));
}

FUNC(LS_Ceiling_RaiseByValueTimes8)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilRaiseByValue, ln, arg0, ArgSpeed(arg1), 0, ArgDist8(arg2));
}

// Signed as in LS_Floor_MoveToValue: arg2 of 32 with a nonzero arg3 targets height -32.
FUNC(LS_Ceiling_MoveToValue)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilMoveToValue, ln, arg0, ArgSpeed(arg1), 0, ArgDist(arg2) * (arg3 ? -1 : 1));
}

FUNC(LS_Ceiling_MoveToValueTimes8)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilMoveToValue, ln, arg0, ArgSpeed(arg1), 0, ArgDist8(arg2) * (arg3 ? -1 : 1));
}

// Speed 0 for both directions and a distance in steps of eight; arg1 is ignored, as for the
// instant floors.
FUNC(LS_Ceiling_LowerInstant)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilLowerInstantly, ln, arg0, 0, 0, ArgDist8(arg2));
}

FUNC(LS_Ceiling_RaiseInstant)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilRaiseInstantly, ln, arg0, 0, 0, ArgDist8(arg2));
}

FUNC(LS_Ceiling_LowerToHighestFloor)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilLowerToHighestFloor, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Ceiling_RaiseToNearest)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilRaiseToNextCeiling, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Ceiling_LowerToLowest)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilLowerToLowestCeiling, ln, arg0, ArgSpeed(arg1));
}

FUNC(LS_Ceiling_LowerToFloor)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilLowerToFloor, ln, arg0, ArgSpeed(arg1));
}

// The crush-and-raise crushers without a distance of their own stop 8 units above the floor, as
// the games' own crushers always did.
static const fixed_t CrusherGap = 8 * FRACUNIT;

// With a single speed argument, the second speed is half the first: 16 gives 2 units and 1 unit.
// The forms ending in A take both speeds from the map instead.
FUNC(LS_Ceiling_CrushAndRaise)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushAndRaise, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg1) / 2, CrusherGap, arg2, 0, 0,
		ArgCrushStops(arg3));
}

// Halves the second speed like LS_Ceiling_CrushAndRaise but passes height 0 rather than
// CrusherGap; the A forms of this crusher do so too.
FUNC(LS_Ceiling_CrushRaiseAndStay)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushRaiseAndStay, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg1) / 2, 0, arg2, 0, 0,
		ArgCrushStops(arg3));
}

// The 8 units above the floor belong to the mover type here, so the height is 0. The next special
// uses the type without them and takes its distance from arg3.
FUNC(LS_Ceiling_LowerAndCrush)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushToFloorPlus8, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg1), 0, arg2, 0, 0,
		ArgCrushStops(arg3));
}

FUNC(LS_Ceiling_LowerAndCrushDist)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushToFloor, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg1), ArgDist(arg3), arg2, 0, 0,
		ArgCrushStops(arg4));
}

// The Dist crushers put the distance in arg1 and the speed in arg2, the other way round from most
// specials here. The one speed serves both directions without halving.
FUNC(LS_Ceiling_CrushAndRaiseDist)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushAndRaise, ln, arg0, ArgSpeed(arg2), ArgSpeed(arg2), ArgDist(arg1), arg3, 0, 0,
		ArgCrushStops(arg4));
}

// The same crusher with the silent value at 1; everything else matches
// LS_Ceiling_CrushAndRaiseDist.
FUNC(LS_Ceiling_CrushAndRaiseSilentDist)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushAndRaise, ln, arg0, ArgSpeed(arg2), ArgSpeed(arg2), ArgDist(arg1), arg3, 1, 0,
		ArgCrushStops(arg4));
}

// The second speed takes up arg2, which pushes the crush amount to arg3 and the crush mode to
// arg4, one place later than in LS_Ceiling_CrushAndRaise.
FUNC(LS_Ceiling_CrushAndRaiseA)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushAndRaise, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg2), CrusherGap, arg3, 0, 0,
		ArgCrushStops(arg4));
}

FUNC(LS_Ceiling_CrushAndRaiseSilentA)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushAndRaise, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg2), CrusherGap, arg3, 1, 0,
		ArgCrushStops(arg4));
}

FUNC(LS_Ceiling_CrushRaiseAndStayA)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushRaiseAndStay, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg2), 0, arg3, 0, 0,
		ArgCrushStops(arg4));
}

FUNC(LS_Ceiling_CrushRaiseAndStaySilA)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushRaiseAndStay, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg2), 0, arg3, 1, 0,
		ArgCrushStops(arg4));
}

// Tag, two speeds, silence and crush use up all five arguments, leaving no room for a crush mode.
// It is therefore fixed by the special: this one presses on and LS_Generic_Crusher2 stops. Any
// nonzero arg3 gives silent level 2, not the 1 of the Silent specials.
FUNC(LS_Generic_Crusher)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushAndRaise, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg2), CrusherGap, arg4, arg3 ? 2 : 0, 0,
		false);
}

FUNC(LS_Generic_Crusher2)
{
	UNUSED_ARGS;
	return DoCeiling(DCeiling::CeilCrushAndRaise, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg2), CrusherGap, arg4, arg3 ? 2 : 0, 0,
		true);
}

FUNC(LS_Ceiling_CrushStop)
{
	UNUSED_ARGS;
	return EV_CeilingCrushStop(arg0);
}

FUNC(LS_Generic_Ceiling)
{
	UNUSED_ARGS;
	// The options are packed as in LS_Generic_Floor, but the targets in arg3 are numbered
	// differently: 4 and 5 refer to floors. An arg3 of 4 with arg4 of 24 (16 + 8) raises to the
	// highest floor, crushing with 20 and changing nothing.
	bool up = (arg4 & 8) != 0;
	DCeiling::ECeiling type;
	switch (arg3)
	{
	case 1: type = up ? DCeiling::CeilRaiseToHighestCeiling : DCeiling::CeilLowerToHighestCeiling; break;
	case 2: type = up ? DCeiling::CeilRaiseToLowestCeiling : DCeiling::CeilLowerToLowestCeiling; break;
	case 3: type = up ? DCeiling::CeilRaiseToNextCeiling : DCeiling::CeilLowerToNextCeiling; break;
	case 4: type = up ? DCeiling::CeilRaiseToHighestFloor : DCeiling::CeilLowerToHighestFloor; break;
	case 5: type = up ? DCeiling::CeilRaiseToFloor : DCeiling::CeilLowerToFloor; break;
	case 6: type = up ? DCeiling::CeilRaiseByTexture : DCeiling::CeilLowerByTexture; break;
	default: type = up ? DCeiling::CeilRaiseByValue : DCeiling::CeilLowerByValue; break;
	}
	return DoCeiling(type, ln, arg0, ArgSpeed(arg1), ArgSpeed(arg1), ArgDist(arg2), (arg4 & 16) ? 20 : -1, 0, arg4 & 7);
}

//==========================================================================
//
// Platforms and pillars
//
//==========================================================================

FUNC(LS_Plat_PerpetualRaise)
{
	UNUSED_ARGS;
	// EV_DoPlat takes height, speed, delay, lip and change after the type. The lip is fixed at 8
	// here; the Lip forms read it from arg3. The delay is in tics, unlike that of LS_Generic_Lift.
	return EV_DoPlat(arg0, ln, DPlat::PlatPerpetual, 0, ArgSpeed(arg1), arg2, 8, 0);
}

FUNC(LS_Plat_PerpetualRaiseLip)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatPerpetual, 0, ArgSpeed(arg1), arg2, arg3, 0);
}

FUNC(LS_Plat_DownWaitUpStay)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatDownWaitUp, 0, ArgSpeed(arg1), arg2, 8, 0);
}

// Besides the lip from arg3, a nonzero arg4 switches to the Stone variant of the same movement.
FUNC(LS_Plat_DownWaitUpStayLip)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, arg4 ? DPlat::PlatDownWaitUpStone : DPlat::PlatDownWaitUp, 0, ArgSpeed(arg1), arg2,
		arg3, 0);
}

FUNC(LS_Plat_UpWaitDownStay)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatUpWaitDown, 0, ArgSpeed(arg1), arg2, 0, 0);
}

FUNC(LS_Plat_UpNearestWaitDownStay)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatUpNextWaitDown, 0, ArgSpeed(arg1), arg2, 0, 0);
}

// The by-value lifts keep the delay in arg2, so the distance comes from arg3, in steps of eight
// units: 4 means 32.
FUNC(LS_Plat_DownByValue)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatDownValueWaitUp, ArgDist8(arg3), ArgSpeed(arg1), arg2, 0, 0);
}

FUNC(LS_Plat_UpByValue)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatUpValueWaitDown, ArgDist8(arg3), ArgSpeed(arg1), arg2, 0, 0);
}

// This platform stays up and needs no delay, which frees arg2 for the distance. The last value
// selects the change: 2 here, 1 in LS_Plat_RaiseAndStayTx0.
FUNC(LS_Plat_UpByValueStayTx)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatUpValue, ArgDist8(arg2), ArgSpeed(arg1), 0, 0, 2);
}

FUNC(LS_Plat_RaiseAndStayTx0)
{
	UNUSED_ARGS;
	// An arg2 of 2 always locks and 0 leaves it to the game, locking only when the GAME_Umbrane
	// bit is set. Any other value, such as 1, never locks, even in that game.
	bool lock = arg2 == 2 || (arg2 == 0 && (gameinfo.gametype & GAME_Umbrane));
	return EV_DoPlat(arg0, ln, lock ? DPlat::PlatUpNextLock : DPlat::PlatUpNext, 0, ArgSpeed(arg1), 0, 0, 1);
}

FUNC(LS_Plat_ToggleCeiling)
{
	UNUSED_ARGS;
	return EV_DoPlat(arg0, ln, DPlat::PlatToggle, 0, 0, 0, 0, 0);
}

FUNC(LS_Generic_Lift)
{
	UNUSED_ARGS;
	DPlat::EPlatType type;
	switch (arg3)
	{
	case 1: type = DPlat::PlatDownWaitUp; break;
	case 2: type = DPlat::PlatDownNextWaitUp; break;
	case 3: type = DPlat::PlatDownCeilingWaitUp; break;
	case 4: type = DPlat::PlatPerpetual; break;
	// Type 0 and every number above 4 become a lift that goes up by a distance.
	default: type = DPlat::PlatUpValueWaitDown; break;
	}
	// The distance in arg4 goes to every type, in steps of eight units. The delay is in eighths of
	// a second, so an arg2 of 24 waits three seconds.
	return EV_DoPlat(arg0, ln, type, ArgDist8(arg4), ArgSpeed(arg1), ArgOctics(arg2), 0, 0);
}

FUNC(LS_Plat_Stop)
{
	UNUSED_ARGS;
	// The special reports success even if no platform had the tag.
	EV_StopPlat(arg0);
	return 1;
}

FUNC(LS_Pillar_Build)
{
	UNUSED_ARGS;
	return EV_DoPillar(DPillar::PillarBuild, ln, arg0, ArgSpeed(arg1), ArgDist(arg2), 0, -1, false);
}

// As LS_Pillar_Build, which passes -1 for no crushing, but with the crush amount in arg3 and the
// mode in arg4.
FUNC(LS_Pillar_BuildAndCrush)
{
	UNUSED_ARGS;
	return EV_DoPillar(DPillar::PillarBuild, ln, arg0, ArgSpeed(arg1), ArgDist(arg2), 0, arg3, ArgCrushStops(arg4));
}

// Opening takes two distances, arg2 and arg3, in whole units; building passes 0 for the second.
FUNC(LS_Pillar_Open)
{
	UNUSED_ARGS;
	return EV_DoPillar(DPillar::PillarOpen, ln, arg0, ArgSpeed(arg1), ArgDist(arg2), ArgDist(arg3), -1, false);
}

//==========================================================================
//
// Lights
//
//==========================================================================

FUNC(LS_Light_RaiseByValue)
{
	UNUSED_ARGS;
	// The light specials return 1 whatever the call below them did, so a line or script sees them
	// as having worked even when no sector has the tag.
	EV_LightChange(arg0, arg1);
	return 1;
}

FUNC(LS_Light_LowerByValue)
{
	UNUSED_ARGS;
	// There is no separate call for darkening: 32 is passed as a change of -32.
	EV_LightChange(arg0, -arg1);
	return 1;
}

FUNC(LS_Light_ChangeToValue)
{
	UNUSED_ARGS;
	EV_LightTurnOn(arg0, arg1);
	return 1;
}

FUNC(LS_Light_MinNeighbor)
{
	UNUSED_ARGS;
	EV_TurnTagLightsOff(arg0);
	return 1;
}

FUNC(LS_Light_MaxNeighbor)
{
	UNUSED_ARGS;
	// The level -1 asks for the brightest neighbour instead of a fixed light level. An arg1 of -1
	// in LS_Light_ChangeToValue makes the very same call.
	EV_LightTurnOn(arg0, -1);
	return 1;
}

FUNC(LS_Light_Fade)
{
	UNUSED_ARGS;
	EV_StartLightFading(arg0, arg1, arg2);
	return 1;
}

FUNC(LS_Light_Glow)
{
	UNUSED_ARGS;
	EV_StartLightGlowing(arg0, arg1, arg2, arg3);
	return 1;
}

FUNC(LS_Light_Flicker)
{
	UNUSED_ARGS;
	EV_StartLightFlickering(arg0, arg1, arg2);
	return 1;
}

FUNC(LS_Light_Strobe)
{
	UNUSED_ARGS;
	EV_StartLightStrobing(arg0, arg1, arg2, arg3, arg4);
	return 1;
}

FUNC(LS_Light_StrobeTolm)
{
	UNUSED_ARGS;
	// Passes only three arguments to the call LS_Light_Strobe makes with five; arg3 and arg4 are
	// ignored.
	EV_StartLightStrobing(arg0, arg1, arg2);
	return 1;
}

FUNC(LS_Light_Stop)
{
	UNUSED_ARGS;
	EV_StopLightEffect(arg0);
	return 1;
}

FUNC(LS_Light_ForceLightning)
{
	UNUSED_ARGS;
	P_ForceLightning(arg0);
	return 1;
}

#undef FUNC
#undef UNUSED_ARGS

// Its one static object fills the table before main, so nothing has to call it. A new handler must
// be added to the list below, or its number keeps behaving as LS_NOP.
struct FMoverSpecialsRegistration
{
	FMoverSpecialsRegistration()
	{
		static const struct
		{
			int number;
			lnSpecFunc func;
		} table[] = {
			{ Door_Close, LS_Door_Close },
			{ Door_Open, LS_Door_Open },
			{ Door_Raise, LS_Door_Raise },
			{ Door_LockedRaise, LS_Door_LockedRaise },
			{ Door_CloseWaitOpen, LS_Door_CloseWaitOpen },
			{ Door_Animated, LS_Door_Animated },
			{ Generic_Door, LS_Generic_Door },
			{ Floor_LowerByValue, LS_Floor_LowerByValue },
			{ Floor_LowerToLowest, LS_Floor_LowerToLowest },
			{ Floor_LowerToNearest, LS_Floor_LowerToNearest },
			{ Floor_RaiseByValue, LS_Floor_RaiseByValue },
			{ Floor_RaiseToHighest, LS_Floor_RaiseToHighest },
			{ Floor_RaiseToNearest, LS_Floor_RaiseToNearest },
			{ Floor_RaiseAndCrush, LS_Floor_RaiseAndCrush },
			{ Floor_RaiseAndCrushTolm, LS_Floor_RaiseAndCrushTolm },
			{ Floor_RaiseByValueTimes8, LS_Floor_RaiseByValueTimes8 },
			{ Floor_LowerByValueTimes8, LS_Floor_LowerByValueTimes8 },
			{ Floor_MoveToValue, LS_Floor_MoveToValue },
			{ Floor_MoveToValueTimes8, LS_Floor_MoveToValueTimes8 },
			{ Floor_LowerInstant, LS_Floor_LowerInstant },
			{ Floor_RaiseInstant, LS_Floor_RaiseInstant },
			{ Floor_RaiseToLowestCeiling, LS_Floor_RaiseToLowestCeiling },
			{ Floor_RaiseByValueTxTy, LS_Floor_RaiseByValueTxTy },
			{ Floor_RaiseByTexture, LS_Floor_RaiseByTexture },
			{ Floor_LowerToLowestTxTy, LS_Floor_LowerToLowestTxTy },
			{ Floor_LowerToHighest, LS_Floor_LowerToHighest },
			{ Floor_CrushStop, LS_Floor_CrushStop },
			{ Generic_Floor, LS_Generic_Floor },
			{ Floor_TransferTrigger, LS_Floor_TransferTrigger },
			{ Floor_TransferNumeric, LS_Floor_TransferNumeric },
			{ Stairs_BuildDown, LS_Stairs_BuildDown },
			{ Stairs_BuildUp, LS_Stairs_BuildUp },
			{ Stairs_BuildDownSync, LS_Stairs_BuildDownSync },
			{ Stairs_BuildUpSync, LS_Stairs_BuildUpSync },
			{ Stairs_BuildUpTolm, LS_Stairs_BuildUpTolm },
			{ Generic_Stairs, LS_Generic_Stairs },
			{ Floor_Donut, LS_Floor_Donut },
			{ Floor_Waggle, LS_Floor_Waggle },
			{ Ceiling_Waggle, LS_Ceiling_Waggle },
			{ Elevator_RaiseToNearest, LS_Elevator_RaiseToNearest },
			{ Elevator_LowerToNearest, LS_Elevator_LowerToNearest },
			{ Elevator_MoveToFloor, LS_Elevator_MoveToFloor },
			{ FloorAndCeiling_RaiseByValue, LS_FloorAndCeiling_RaiseByValue },
			{ FloorAndCeiling_LowerByValue, LS_FloorAndCeiling_LowerByValue },
			{ FloorAndCeiling_LowerRaise, LS_FloorAndCeiling_LowerRaise },
			{ Ceiling_LowerByValue, LS_Ceiling_LowerByValue },
			{ Ceiling_RaiseByValue, LS_Ceiling_RaiseByValue },
			{ Ceiling_LowerByValueTimes8, LS_Ceiling_LowerByValueTimes8 },
			{ Ceiling_RaiseByValueTimes8, LS_Ceiling_RaiseByValueTimes8 },
			{ Ceiling_MoveToValue, LS_Ceiling_MoveToValue },
			{ Ceiling_MoveToValueTimes8, LS_Ceiling_MoveToValueTimes8 },
			{ Ceiling_LowerInstant, LS_Ceiling_LowerInstant },
			{ Ceiling_RaiseInstant, LS_Ceiling_RaiseInstant },
			{ Ceiling_LowerToHighestFloor, LS_Ceiling_LowerToHighestFloor },
			{ Ceiling_RaiseToNearest, LS_Ceiling_RaiseToNearest },
			{ Ceiling_LowerToLowest, LS_Ceiling_LowerToLowest },
			{ Ceiling_LowerToFloor, LS_Ceiling_LowerToFloor },
			{ Ceiling_CrushAndRaise, LS_Ceiling_CrushAndRaise },
			{ Ceiling_CrushRaiseAndStay, LS_Ceiling_CrushRaiseAndStay },
			{ Ceiling_LowerAndCrush, LS_Ceiling_LowerAndCrush },
			{ Ceiling_LowerAndCrushDist, LS_Ceiling_LowerAndCrushDist },
			{ Ceiling_CrushAndRaiseDist, LS_Ceiling_CrushAndRaiseDist },
			{ Ceiling_CrushAndRaiseSilentDist, LS_Ceiling_CrushAndRaiseSilentDist },
			{ Ceiling_CrushAndRaiseA, LS_Ceiling_CrushAndRaiseA },
			{ Ceiling_CrushAndRaiseSilentA, LS_Ceiling_CrushAndRaiseSilentA },
			{ Ceiling_CrushRaiseAndStayA, LS_Ceiling_CrushRaiseAndStayA },
			{ Ceiling_CrushRaiseAndStaySilA, LS_Ceiling_CrushRaiseAndStaySilA },
			{ Generic_Crusher, LS_Generic_Crusher },
			{ Generic_Crusher2, LS_Generic_Crusher2 },
			{ Ceiling_CrushStop, LS_Ceiling_CrushStop },
			{ Generic_Ceiling, LS_Generic_Ceiling },
			{ Plat_PerpetualRaise, LS_Plat_PerpetualRaise },
			{ Plat_PerpetualRaiseLip, LS_Plat_PerpetualRaiseLip },
			{ Plat_DownWaitUpStay, LS_Plat_DownWaitUpStay },
			{ Plat_DownWaitUpStayLip, LS_Plat_DownWaitUpStayLip },
			{ Plat_UpWaitDownStay, LS_Plat_UpWaitDownStay },
			{ Plat_UpNearestWaitDownStay, LS_Plat_UpNearestWaitDownStay },
			{ Plat_DownByValue, LS_Plat_DownByValue },
			{ Plat_UpByValue, LS_Plat_UpByValue },
			{ Plat_UpByValueStayTx, LS_Plat_UpByValueStayTx },
			{ Plat_RaiseAndStayTx0, LS_Plat_RaiseAndStayTx0 },
			{ Plat_ToggleCeiling, LS_Plat_ToggleCeiling },
			{ Generic_Lift, LS_Generic_Lift },
			{ Plat_Stop, LS_Plat_Stop },
			{ Pillar_Build, LS_Pillar_Build },
			{ Pillar_BuildAndCrush, LS_Pillar_BuildAndCrush },
			{ Pillar_Open, LS_Pillar_Open },
			{ Light_RaiseByValue, LS_Light_RaiseByValue },
			{ Light_LowerByValue, LS_Light_LowerByValue },
			{ Light_ChangeToValue, LS_Light_ChangeToValue },
			{ Light_MinNeighbor, LS_Light_MinNeighbor },
			{ Light_MaxNeighbor, LS_Light_MaxNeighbor },
			{ Light_Fade, LS_Light_Fade },
			{ Light_Glow, LS_Light_Glow },
			{ Light_Flicker, LS_Light_Flicker },
			{ Light_Strobe, LS_Light_Strobe },
			{ Light_StrobeTolm, LS_Light_StrobeTolm },
			{ Light_Stop, LS_Light_Stop },
			{ Light_ForceLightning, LS_Light_ForceLightning },
		};
		for (const auto &entry : table)
		{
			// The number is used as an index without the mask FLineSpecialSlots applies, so every
			// entry must lie between 0 and 255. If a number were listed twice, the later entry
			// would win.
			LineSpecials[entry.number] = entry.func;
		}
	}
} MoverSpecialsRegistration;

}
