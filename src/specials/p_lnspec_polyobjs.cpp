// The line specials that move and rotate polyobjects: each converts its arguments and calls one
// of the polyobject entry points. The override variants may replace a movement already running.

#include "p_lnspec.h"

#include "actor.h"
#include "po_man.h"
#include "basictypes.h"

namespace
{

// Adapts the polyobject specials to the EV_ functions. A handler built with FUNC converts its raw
// integer arguments through ArgSpeed, ArgByteAngle and ArgDist where the callee takes fixed-point
// or angle values, and returns the callee's result. A plain handler and its OR twin differ only in
// the last flag they pass, false or true. PolyobjSpecials binds the special numbers to the
// handlers.
inline fixed_t ArgSpeed(int a)
{
	return fixed_t(unsigned(a) * (FRACUNIT / 8));
}
inline angle_t ArgByteAngle(int a)
{
	// Only the low eight bits survive the shift, so 64 gives 0x40000000, a quarter turn, and 256
	// wraps to 0.
	return angle_t(unsigned(a) << 24);
}
inline fixed_t ArgDist(int a)
{
	return fixed_t(unsigned(a) * FRACUNIT);
}

// Gives the handlers one signature, so that the table at the end can hold them all.
#define FUNC(name) \
	int name(line_t *ln, AActor *it, bool backSide, int arg0, int arg1, int arg2, int arg3, int arg4)
#define UNUSED_ARGS (void)ln; (void)it; (void)backSide; (void)arg0; (void)arg1; (void)arg2; (void)arg3; (void)arg4

// arg1 and arg2 go through unconverted; 1 is the direction, and the right-hand versions pass -1.
FUNC(LS_Polyobj_RotateLeft)
{
	UNUSED_ARGS;
	return EV_RotatePoly(ln, arg0, arg1, arg2, 1, false);
}

FUNC(LS_Polyobj_OR_RotateLeft)
{
	UNUSED_ARGS;
	return EV_RotatePoly(ln, arg0, arg1, arg2, 1, true);
}

FUNC(LS_Polyobj_RotateRight)
{
	UNUSED_ARGS;
	return EV_RotatePoly(ln, arg0, arg1, arg2, -1, false);
}

FUNC(LS_Polyobj_OR_RotateRight)
{
	UNUSED_ARGS;
	return EV_RotatePoly(ln, arg0, arg1, arg2, -1, true);
}

FUNC(LS_Polyobj_Move)
{
	UNUSED_ARGS;
	return EV_MovePoly(ln, arg0, ArgSpeed(arg1), ArgByteAngle(arg2), ArgDist(arg3), false);
}

FUNC(LS_Polyobj_OR_Move)
{
	UNUSED_ARGS;
	return EV_MovePoly(ln, arg0, ArgSpeed(arg1), ArgByteAngle(arg2), ArgDist(arg3), true);
}

FUNC(LS_Polyobj_MoveTimes8)
{
	UNUSED_ARGS;
	// The distance counts in steps of eight units: 10 gives 80 units.
	return EV_MovePoly(ln, arg0, ArgSpeed(arg1), ArgByteAngle(arg2), fixed_t(unsigned(arg3) * (8 * FRACUNIT)), false);
}

FUNC(LS_Polyobj_OR_MoveTimes8)
{
	UNUSED_ARGS;
	return EV_MovePoly(ln, arg0, ArgSpeed(arg1), ArgByteAngle(arg2), fixed_t(unsigned(arg3) * (8 * FRACUNIT)), true);
}

FUNC(LS_Polyobj_MoveTo)
{
	UNUSED_ARGS;
	// Shifting as unsigned keeps negative map coordinates right: -64 becomes -4194304, which is
	// -64.0.
	return EV_MovePolyTo(ln, arg0, ArgSpeed(arg1), fixed_t(unsigned(arg2) << FRACBITS), fixed_t(unsigned(arg3) << FRACBITS), false);
}

FUNC(LS_Polyobj_OR_MoveTo)
{
	UNUSED_ARGS;
	return EV_MovePolyTo(ln, arg0, ArgSpeed(arg1), fixed_t(unsigned(arg2) << FRACBITS), fixed_t(unsigned(arg3) << FRACBITS), true);
}

int MoveToSpot(line_t *ln, int poly, int speed, int tid, bool overRide)
{
	FActorIterator iterator(tid);
	AActor *spot = iterator.Next();
	// Only the first actor with the id counts; without one the special fails before spot is read.
	if (spot == nullptr)
	{
		return 0;
	}
	return EV_MovePolyTo(ln, poly, ArgSpeed(speed), spot->X(), spot->Y(), overRide);
}

FUNC(LS_Polyobj_MoveToSpot)
{
	UNUSED_ARGS;
	return MoveToSpot(ln, arg0, arg1, arg2, false);
}

FUNC(LS_Polyobj_OR_MoveToSpot)
{
	UNUSED_ARGS;
	return MoveToSpot(ln, arg0, arg1, arg2, true);
}

FUNC(LS_Polyobj_DoorSwing)
{
	UNUSED_ARGS;
	return EV_OpenPolyDoor(ln, arg0, arg1, ArgByteAngle(arg2), arg3, 0, PODOOR_SWING);
}

FUNC(LS_Polyobj_DoorSlide)
{
	UNUSED_ARGS;
	// arg4 goes in before the distance from arg3; the swing passes 0 as its distance.
	return EV_OpenPolyDoor(ln, arg0, ArgSpeed(arg1), ArgByteAngle(arg2), arg4, ArgDist(arg3), PODOOR_SLIDE);
}

FUNC(LS_Polyobj_Stop)
{
	UNUSED_ARGS;
	return EV_StopPoly(arg0);
}

const FLineSpecialSlots PolyobjSpecials = {
	{ Polyobj_RotateLeft, LS_Polyobj_RotateLeft },
	{ Polyobj_RotateRight, LS_Polyobj_RotateRight },
	{ Polyobj_OR_RotateLeft, LS_Polyobj_OR_RotateLeft },
	{ Polyobj_OR_RotateRight, LS_Polyobj_OR_RotateRight },
	{ Polyobj_Move, LS_Polyobj_Move },
	{ Polyobj_MoveTimes8, LS_Polyobj_MoveTimes8 },
	{ Polyobj_OR_Move, LS_Polyobj_OR_Move },
	{ Polyobj_OR_MoveTimes8, LS_Polyobj_OR_MoveTimes8 },
	{ Polyobj_MoveTo, LS_Polyobj_MoveTo },
	{ Polyobj_OR_MoveTo, LS_Polyobj_OR_MoveTo },
	{ Polyobj_MoveToSpot, LS_Polyobj_MoveToSpot },
	{ Polyobj_OR_MoveToSpot, LS_Polyobj_OR_MoveToSpot },
	{ Polyobj_DoorSwing, LS_Polyobj_DoorSwing },
	{ Polyobj_DoorSlide, LS_Polyobj_DoorSlide },
	{ Polyobj_Stop, LS_Polyobj_Stop },
};

}
