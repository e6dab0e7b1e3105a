// Sliding along walls and walking on slopes: what a refused walking move does instead.

#include <stdlib.h>

#include "actor.h"
#include "c_console.h"
#include "compatibility.h"
#include "d_player.h"
#include "doomdef.h"
#include "m_bbox.h"
#include "p_3dfloors.h"
#include "p_map.h"
#include "p_mapawaiting.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "r_defs.h"
#include "r_main.h"
#include "tables.h"
#include "version.h"
#include "p_user.h"

namespace
{

// SlideMove traces three corners of the slider's box with SlideTraverse, which leaves the nearest
// blocking line in bestLine and bestFrac. It walks up to that line, has HitSlideLine bend moveX
// and moveY along it and tries the result; when that fails it tries one axis at a time.
struct FSlide
{
	fixed_t bestFrac;
	fixed_t secondFrac;
	line_t *bestLine;
	line_t *secondLine;
	AActor *slider;
	fixed_t moveX, moveY;

	void SlideMove(AActor *mo, fixed_t tryx, fixed_t tryy, int numsteps);
	void SlideTraverse(fixed_t startx, fixed_t starty, fixed_t endx, fixed_t endy);
	void HitSlideLine(line_t *ld);
};

bool IsPlayerBody(const AActor *mo)
{
	return mo->player != nullptr && (const AActor *)mo->player->mo == mo;
}

void FSlide::HitSlideLine(line_t *ld)
{
	bool icyfloor = var_friction && P_AproxDistance(moveX, moveY) > 4 * FRACUNIT
		&& slider->Z() <= slider->floorz && P_GetFriction(slider, nullptr) > ORIG_FRICTION;
	auto grunt = [this]() {
		if (IsPlayerBody(slider) && slider->health > 0 && !P_PlayerIsPredicting(slider->player))
		{
			S_Sound(slider, CHAN_VOICE, "*grunt", 1, 1.001f);
		}
	};

	if (ld->dx == 0)
	{
		// Bounces only when the move goes mostly into the wall: (8, 2) becomes (-4, 1), while (2,
		// 8) becomes (0, 8).
		if (icyfloor && abs(moveX) > abs(moveY))
		{
			moveX = -moveX / 2;
			moveY /= 2;
			grunt();
		}
		else
		{
			moveX = 0;
		}
		return;
	}
	if (ld->dy == 0)
	{
		if (icyfloor && abs(moveY) > abs(moveX))
		{
			moveX /= 2;
			moveY = -moveY / 2;
			grunt();
		}
		else
		{
			moveY = 0;
		}
		return;
	}

	int side = P_PointOnLineSide(slider->X(), slider->Y(), ld);
	angle_t lineangle = R_PointToAngle2(0, 0, ld->dx, ld->dy);
	// Puts the slider on the line's right whichever side it came from, so a move into the wall
	// lies 0 to 180 degrees from lineangle, 90 being head-on.
	if (side == 1)
	{
		lineangle += ANGLE_180;
	}
	// The bias keeps rounding from turning the move back along the wall.
	angle_t moveangle = R_PointToAngle2(0, 0, moveX, moveY) + 10;
	angle_t deltaangle = moveangle - lineangle;
	fixed_t movelen = P_AproxDistance(moveX, moveY);

	if (icyfloor && deltaangle > ANGLE_45 && deltaangle < ANGLE_90 + ANGLE_45)
	{
		// Mirrors the move in the wall: a wall at 45 degrees and a move at 105 give 45 - 60, which
		// wraps to 345.
		angle_t angle = (lineangle - deltaangle) >> ANGLETOFINESHIFT;
		movelen /= 2;
		grunt();
		moveX = FixedMul(movelen, finecosine[angle]);
		moveY = FixedMul(movelen, finesine[angle]);
	}
	else if (i_compatflags & COMPATF_WALLRUN)
	{
		if (deltaangle > ANGLE_180)
		{
			deltaangle += ANGLE_180;
		}
		fixed_t newlen = FixedMul(movelen, finecosine[deltaangle >> ANGLETOFINESHIFT]);
		moveX = FixedMul(newlen, finecosine[lineangle >> ANGLETOFINESHIFT]);
		moveY = FixedMul(newlen, finesine[lineangle >> ANGLETOFINESHIFT]);
	}
	else
	{
		// Project the move onto the wall.
		divline_t dll, dlv;
		P_MakeDivline(ld, &dll);
		dlv.x = slider->X();
		dlv.y = slider->Y();
		dlv.dx = dll.dy;
		dlv.dy = -dll.dx;
		// inter1 is where along the wall the centre projects, inter2 where the move's line crosses
		// it, inter3 how many moves away that is. Wall (0, 0) to (100, 100), centre (50, 0) and
		// move (0, 10) give 0.25, 0.5 and 5, so the move becomes (5, 5).
		fixed_t inter1 = P_InterceptVector(&dll, &dlv);
		dlv.dx = moveX;
		dlv.dy = moveY;
		fixed_t inter2 = P_InterceptVector(&dll, &dlv);
		fixed_t inter3 = P_InterceptVector(&dlv, &dll);
		// Zero, as with the centre exactly on the wall's line, cannot be divided by, so the move
		// is dropped.
		if (inter3 != 0)
		{
			moveX = fixed_t(int64_t(inter2 - inter1) * dll.dx / inter3);
			moveY = fixed_t(int64_t(inter2 - inter1) * dll.dy / inter3);
		}
		else
		{
			moveX = moveY = 0;
		}
	}
}

void FSlide::SlideTraverse(fixed_t startx, fixed_t starty, fixed_t endx, fixed_t endy)
{
	FPathTraverse it(startx, starty, endx, endy, TRAVERSE_LINES);
	while (intercept_t *in = it.Next())
	{
		if (!in->isLine)
		{
			Printf("PTR_SlideTraverse: not a line?\n");
			continue;
		}
		line_t *li = in->d.line;
		bool blocks = false;
		if (!(li->flags & ML_TWOSIDED) || li->backsector == nullptr)
		{
			if (P_PointOnLineSide(slider->X(), slider->Y(), li) != 0)
			{
				continue;	// the wall's back: the slider leaves through it
			}
			blocks = true;
		}
		else if ((li->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING))
			|| ((li->flags & ML_BLOCK_PLAYERS) && IsPlayerBody(slider))
			|| ((li->flags & ML_BLOCKMONSTERS) && !(slider->flags3 & MF3_NOBLOCKMONST)
				&& !((slider->flags & MF_FRIENDLY) && (i_compatflags & COMPATF_NOBLOCKFRIENDS))))
		{
			blocks = true;
		}
		else
		{
			FLineOpening open;
			const divline_t &trace = it.Trace();
			P_LineOpening(open, slider, li, trace.x + FixedMul(trace.dx, in->frac),
				trace.y + FixedMul(trace.dy, in->frac), FIXED_MIN, 0, 0);
			if (open.range < slider->height || open.top - slider->Z() < slider->height
				|| open.bottom - slider->Z() > slider->MaxStepHeight)
			{
				blocks = true;
			}
			else if (slider->Z() < open.bottom)
			{
				fixed_t savedz = slider->Z();
				slider->SetZ(open.bottom);
				bool clear = P_TestMobjZ(slider);
				slider->SetZ(savedz);
				blocks = !clear;
			}
		}
		if (!blocks)
		{
			continue;
		}
		if (in->frac < bestFrac)
		{
			secondFrac = bestFrac;
			secondLine = bestLine;
			bestFrac = in->frac;
			bestLine = li;
		}
		return;
	}
}

void FSlide::SlideMove(AActor *mo, fixed_t tryx, fixed_t tryy, int numsteps)
{
	slider = mo;
	if (IsPlayerBody(mo) && mo->reactiontime > 0)
	{
		return;
	}
	fixed_t xmove, ymove;
	const secplane_t *walkplane;
	int hitcount = 3;

	while (--hitcount > 0)
	{
		fixed_t leadx, leady, trailx, traily;
		if (tryx > 0)
		{
			leadx = mo->X() + mo->radius;
			trailx = mo->X() - mo->radius;
		}
		else
		{
			leadx = mo->X() - mo->radius;
			trailx = mo->X() + mo->radius;
		}
		if (tryy > 0)
		{
			leady = mo->Y() + mo->radius;
			traily = mo->Y() - mo->radius;
		}
		else
		{
			leady = mo->Y() - mo->radius;
			traily = mo->Y() + mo->radius;
		}

		// No hit within the move reaches this value; it is reset before the traces, since they
		// only lower it.
		bestFrac = FRACUNIT + 1;
		SlideTraverse(leadx, leady, leadx + tryx, leady + tryy);
		SlideTraverse(trailx, leady, trailx + tryx, leady + tryy);
		SlideTraverse(leadx, traily, leadx + tryx, traily + tryy);

		if (bestFrac == FRACUNIT + 1)
		{
			break;	// the middle of a wall between the corners
		}
		// A hit at 0.5 walks 0.46875 of the move and leaves 0.5 for the slide; the 1/32 held back
		// is lost.
		bestFrac -= FRACUNIT / 32;	// stop short of the wall
		if (bestFrac > 0)
		{
			fixed_t oldvelx = mo->velx, oldvely = mo->vely;
			if (!P_TryMove(mo, mo->X() + FixedMul(tryx, bestFrac), mo->Y() + FixedMul(tryy, bestFrac), true))
			{
				break;
			}
			if (mo->velx != oldvelx || mo->vely != oldvely)
			{
				return;	// a teleporter or a push took over
			}
		}

		fixed_t frac = FRACUNIT - (bestFrac + FRACUNIT / 32);
		if (frac > FRACUNIT)
		{
			frac = FRACUNIT;
		}
		if (frac <= 0)
		{
			return;
		}
		// tryx and tryy keep the remainder unclipped for the next pass and the stair-step;
		// HitSlideLine alters only moveX and moveY.
		tryx = moveX = FixedMul(tryx, frac);
		tryy = moveY = FixedMul(tryy, frac);

		HitSlideLine(bestLine);
		// A step is one of numsteps in a tic: 2 units a step in 4 steps is a velocity of 8.
		mo->velx = moveX * numsteps;
		mo->vely = moveY * numsteps;
		P_PlayerClipBob(mo);

		// May change moveX and moveY by reference, so it runs before the destination is formed.
		walkplane = P_CheckSlopeWalk(mo, moveX, moveY);
		if (P_TryMove(mo, mo->X() + moveX, mo->Y() + moveY, true, walkplane))
		{
			return;
		}
	}

	// Stair-step: one axis, then the other.
	xmove = 0;
	ymove = tryy;
	walkplane = P_CheckSlopeWalk(mo, xmove, ymove);
	if (!P_TryMove(mo, mo->X() + xmove, mo->Y() + ymove, true, walkplane))
	{
		xmove = tryx;
		ymove = 0;
		walkplane = P_CheckSlopeWalk(mo, xmove, ymove);
		P_TryMove(mo, mo->X() + xmove, mo->Y() + ymove, true, walkplane);
	}
}

// Shared buffer: a plane pointer into it lasts only until the next call that steps onto a 3D
// floor.
secplane_t copyplane;

// Raises plane and here to a solid 3D floor of sec whose top the actor can step onto.
void StepOnto3DFloors(const AActor *actor, sector_t *sec, const secplane_t *&plane, fixed_t &here)
{
	if (sec->e == nullptr)
	{
		return;
	}
	for (F3DFloor *rover : sec->e->XFloor.ffloors)
	{
		if (!(rover->flags & FF_SOLID) || !(rover->flags & FF_EXISTS))
		{
			continue;
		}
		fixed_t thisplanez = rover->top.plane->ZatPoint(actor);
		if (thisplanez > here && thisplanez <= actor->Z() + actor->MaxStepHeight)
		{
			copyplane = *rover->top.plane;
			// P_CheckSlopeWalk reads c and the side of the plane as for a floor, so the normal
			// must point up.
			if (copyplane.c < 0)
			{
				copyplane.FlipVert();
			}
			plane = &copyplane;
			here = thisplanez;
		}
	}
}

}

void P_SlideMove(AActor *mo, fixed_t tryx, fixed_t tryy, int numsteps)
{
	FSlide slide;
	slide.SlideMove(mo, tryx, tryy, numsteps);
}

// Bends xmove and ymove to follow a sloped floor and returns the plane to walk on, or null. When
// the floor comes from another sector the move is still bent but null is returned.
const secplane_t *P_CheckSlopeWalk(AActor *actor, fixed_t &xmove, fixed_t &ymove)
{
	if (actor->flags & MF_NOGRAVITY)
	{
		return nullptr;
	}
	const secplane_t *plane = &actor->floorSourceSector->floorplane;
	fixed_t planezhere = plane->ZatPoint(actor);
	StepOnto3DFloors(actor, actor->floorSourceSector, plane, planezhere);
	if (actor->floorSourceSector != actor->Sector)
	{
		StepOnto3DFloors(actor, actor->Sector, plane, planezhere);
	}
	bool ownsector = actor->floorSourceSector == actor->Sector;
	if (!ownsector && planezhere > actor->floorz + 4 * FRACUNIT)
	{
		return nullptr;	// no sliding down a sloped drop-off
	}
	if (actor->Z() - planezhere > FRACUNIT)
	{
		return nullptr;	// not on the floor
	}
	if (plane->a == 0 && plane->b == 0)
	{
		return nullptr;
	}

	fixed_t destx = actor->X() + xmove;
	fixed_t desty = actor->Y() + ymove;
	// The distance of the destination from the plane at the present z: negative means the slope
	// rises into the move, positive that it falls away.
	fixed_t t = TMulScale16(plane->a, destx, plane->b, desty, plane->c, actor->Z()) + plane->d;
	if (t < 0)
	{
		// Walking up the slope.
		if (plane->c < STEEPSLOPE)
		{
			if (actor->flags & MF_NOCLIP)
			{
				return ownsector ? plane : nullptr;
			}
			bool standable = false;
			// On slopes just past the limit the actor is not pushed back while it touches a
			// walkable sector no more than a step below.
			if (plane->c > STEEPSLOPE * 2 / 3)
			{
				for (msecnode_t *node = actor->touchingSectors; node != nullptr; node = node->m_tnext)
				{
					const sector_t *sec = node->m_sector;
					if (sec->floorplane.c >= STEEPSLOPE
						&& sec->floorplane.ZatPoint(destx, desty) >= actor->Z() - actor->MaxStepHeight)
					{
						standable = true;
						break;
					}
				}
			}
			if (!standable)
			{
				// Too steep: pushed back down.
				actor->velx = xmove = plane->a * 2;
				// The normal's horizontal part points downhill: a component of -0.8 gives a push
				// of -1.6 units and replaces the old velocity.
				actor->vely = ymove = plane->b * 2;
			}
			return ownsector ? plane : nullptr;
		}
		// With a -0.6, c 0.8 and a move of 10 from a point on the plane, t is -6 and the step
		// shrinks to 6.4.
		destx -= FixedMul(plane->a, t);
		desty -= FixedMul(plane->b, t);
		xmove = destx - actor->X();
		ymove = desty - actor->Y();
		return ownsector ? plane : nullptr;
	}
	// Needs exact contact, so an actor above the slope is left to fall. On the same plane a move
	// of -10 gives t 6 and stretches to -13.6.
	if (t > 0 && actor->Z() == planezhere)
	{
		// Walking down the slope.
		destx += FixedMul(plane->a, t);
		desty += FixedMul(plane->b, t);
		xmove = destx - actor->X();
		ymove = desty - actor->Y();
		return ownsector ? plane : nullptr;
	}
	return nullptr;
}
