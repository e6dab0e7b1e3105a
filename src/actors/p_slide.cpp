// Sliding along walls, walking on slopes and bouncing: what a refused move does instead.

#include <math.h>
#include <stdlib.h>

#include "actor.h"
#include "compatibility.h"
#include "d_player.h"
#include "gamedef.h"
#include "m_bbox.h"
#include "m_random.h"
#include "p_3dfloors.h"
#include "p_map.h"
#include "basictypes.h"
#include "name.h"
#include "p_lnspec.h"
#include "p_maputl.h"
#include "p_setup.h"
#include "p_xymove.h"
#include "r_defs.h"
#include "r_main.h"
#include "s_sound.h"
#include "tables.h"
#include "version.h"
#include "p_user.h"
#include "c_cvars.h"
#include "dobject.h"
#include "info.h"
#include "m_fixed.h"
#include "printing.h"
#include "tarray.h"
#include "tflags.h"

static inline const secplane_t *SlopeWalk(AActor *actor, fixed_t &xmove, fixed_t &ymove);

namespace
{

struct FSlide
{
	fixed_t bestFrac;
	fixed_t secondFrac;
	line_t *bestLine;
	line_t *secondLine;
	AActor *slider;
	fixed_t moveX, moveY;

	// Inline in P_SlideMove, its one caller: the record lives in its frame.
	inline __attribute__((always_inline)) void SlideMove(AActor *mo, fixed_t tryx, fixed_t tryy, int numsteps);
	void SlideTraverse(FCornerTraces &corners, int index);
	void HitSlideLine(line_t *ld);
	bool BounceWall(AActor *mo);
	bool BounceTraverse(fixed_t startx, fixed_t starty, fixed_t endx, fixed_t endy);
	template<class Test>
	bool WalkLines(const char *caller, FPathTraverse &it, Test blocks);
	// A one-sided line stops the slider from its front only: from behind, it leaves through it.
	bool FacesWall(line_t *li) const
	{
		return P_PointOnLineSide(slider->X(), slider->Y(), li) == 0;
	}
	// The opening of a two-sided line where the walk along trace crosses it.
	void OpeningAt(FLineOpening &open, line_t *li, const divline_t &trace, fixed_t frac) const
	{
		P_LineOpening(open, slider, li, trace.x + FixedMul(trace.dx, frac), trace.y + FixedMul(trace.dy, frac),
			FIXED_MIN, 0, 0);
	}
	// Keeps the nearer of the blocking lines met.
	void Blocked(line_t *li, fixed_t frac)
	{
		if (frac < bestFrac)
		{
			secondFrac = bestFrac;
			secondLine = bestLine;
			bestFrac = frac;
			bestLine = li;
		}
	}
};

FRandom pr_bounce("Bounce");

// A slide's move, through the form that takes the record: a fresh one each time, as the short
// form makes, without the call to it.
inline bool SlideTryMove(AActor *mo, fixed_t x, fixed_t y, const secplane_t *onfloor = nullptr)
{
	FCheckPosition tm;
	return P_TryMove(mo, x, y, true, onfloor, tm);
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
		fixed_t inter1 = P_InterceptVector(&dll, &dlv);
		dlv.dx = moveX;
		dlv.dy = moveY;
		fixed_t inter2 = P_InterceptVector(&dll, &dlv);
		fixed_t inter3 = P_InterceptVector(&dlv, &dll);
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

// Walks the lines the traversal crosses and hands the first one the test finds blocking to
// Blocked; false when one did. The test gets the line, the walk and where along it the line lies.
template<class Test>
bool FSlide::WalkLines(const char *caller, FPathTraverse &it, Test blocks)
{
	while (intercept_t *in = it.Next())
	{
		if (!in->isLine)
		{
			Printf("%s: not a line?\n", caller);
			continue;
		}
		line_t *li = in->d.line;
		if (blocks(li, it.Trace(), in->frac))
		{
			Blocked(li, in->frac);
			return false;
		}
	}
	return true;
}

void FSlide::SlideTraverse(FCornerTraces &corners, int index)
{
	auto blocks = [this](line_t *li, const divline_t &trace, fixed_t frac) {
		if (!(li->flags & ML_TWOSIDED) || li->backsector == nullptr)
		{
			return FacesWall(li);
		}
		if ((li->flags & (ML_BLOCKING | ML_BLOCKEVERYTHING))
			|| ((li->flags & ML_BLOCK_PLAYERS) && IsPlayerBody(slider))
			|| ((li->flags & ML_BLOCKMONSTERS) && !(slider->flags3 & MF3_NOBLOCKMONST)
				&& !((slider->flags & MF_FRIENDLY) && (i_compatflags & COMPATF_NOBLOCKFRIENDS))))
		{
			return true;
		}
		FLineOpening open;
		OpeningAt(open, li, trace, frac);
		if (open.range < slider->height || open.top - slider->Z() < slider->height
			|| open.bottom - slider->Z() > slider->MaxStepHeight)
		{
			return true;
		}
		if (slider->Z() < open.bottom)
		{
			fixed_t savedz = slider->Z();
			slider->SetZ(open.bottom);
			bool clear = P_TestMobjZ(slider);
			slider->SetZ(savedz);
			return !clear;
		}
		return false;
	};
	FPathTraverse it(corners, index);
	WalkLines("PTR_SlideTraverse", it, blocks);
}

bool FSlide::BounceTraverse(fixed_t startx, fixed_t starty, fixed_t endx, fixed_t endy)
{
	auto blocks = [this](line_t *li, const divline_t &trace, fixed_t frac) {
		if (li->flags & ML_BLOCKEVERYTHING)
		{
			return true;
		}
		if (!(li->flags & ML_TWOSIDED) || li->backsector == nullptr)
		{
			return FacesWall(li);
		}
		FLineOpening open;
		OpeningAt(open, li, trace, frac);
		return open.range < slider->height || open.top - slider->Z() < slider->height
			|| open.bottom > slider->Z();
	};
	FPathTraverse it(startx, starty, endx, endy, TRAVERSE_LINES);
	return WalkLines("PTR_BounceTraverse", it, blocks);
}

// A used-up bouncer: a missile explodes at the wall, anything else dies.
void StopBouncing(AActor *mo, line_t *line)
{
	if (mo->flags & MF_MISSILE)
	{
		P_ExplodeMissile(mo, line, nullptr);
	}
	else
	{
		mo->Die(nullptr, nullptr);
	}
}

bool FSlide::BounceWall(AActor *mo)
{
	if (!(mo->BounceFlags & BOUNCE_ONWALLS))
	{
		return false;
	}
	slider = mo;
	fixed_t leadx = mo->velx > 0 ? mo->X() + mo->radius : mo->X() - mo->radius;
	fixed_t leady = mo->vely > 0 ? mo->Y() + mo->radius : mo->Y() - mo->radius;
	bestFrac = FRACUNIT + 1;
	bestLine = mo->BlockedByLine;
	if (BounceTraverse(leadx, leady, leadx + mo->velx, leady + mo->vely) && mo->BlockedByLine == nullptr)
	{
		// No wall in the way: it was the floor or the ceiling, whichever is nearer.
		if (mo->Z() - mo->floorz <= mo->ceilingz - mo->Z())
		{
			mo->FloorBounceMissile(mo->Sector->floorplane);
		}
		else
		{
			mo->FloorBounceMissile(mo->Sector->ceilingplane);
		}
		return true;
	}
	line_t *line = bestLine;
	if (line == nullptr)
	{
		return false;
	}
	if (line->special == Line_Horizon)
	{
		mo->SeeSound = 0;	// silently gone
		mo->Destroy();
		return true;
	}
	if (mo->bouncecount > 0 && --mo->bouncecount == 0)
	{
		StopBouncing(mo, line);
		return true;
	}

	int side = P_PointOnLineSide(mo->X(), mo->Y(), line);
	angle_t lineangle = R_PointToAngle2(0, 0, line->dx, line->dy);
	if (side == 1)
	{
		lineangle += ANGLE_180;
	}
	angle_t moveangle = R_PointToAngle2(0, 0, mo->velx, mo->vely);
	angle_t angle = 2 * lineangle - moveangle;
	mo->angle = angle;
	unsigned fine = angle >> ANGLETOFINESHIFT;

	double vx = mo->velx, vy = mo->vely;
	fixed_t speed = MulScale16(fixed_t(sqrt(vx * vx + vy * vy)), mo->wallbouncefactor);
	FBoundingBox box(mo->X(), mo->Y(), mo->radius);
	if (box.BoxOnLineSide(line) == -1)
	{
		// Stuck in the wall: out along the new direction first.
		mo->SetOrigin(mo->X() + MulScale16(mo->radius, finecosine[fine]),
			mo->Y() + MulScale16(mo->radius, finesine[fine]), mo->Z(), true);
	}
	if (speed < FRACUNIT)
	{
		speed = 2 * FRACUNIT;
	}
	mo->velx = MulScale16(speed, finecosine[fine]);
	mo->vely = MulScale16(speed, finesine[fine]);
	if (mo->BounceFlags & BOUNCE_USEBOUNCESTATE)
	{
		FState *bouncestate = mo->FindState(NAME_Bounce, NAME_Wall);
		if (bouncestate != nullptr)
		{
			mo->SetState(bouncestate);
		}
	}
	return true;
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
		// The move traced from the leading corner and the two corners beside it, in that order.
		FCornerTraces corners = FCornerTraces::OfBox(mo->X(), mo->Y(), mo->radius, tryx, tryy);
		bestFrac = FRACUNIT + 1;
		// Unrolled, each turn's traversal is made for its own trace: the first trace's alone shares
		// its cell's test.
#pragma GCC unroll 3
		for (int i = 0; i < 3; i++)
		{
			if (!corners.TakeEmptyTurn(i))
			{
				SlideTraverse(corners, i);
			}
		}

		if (bestFrac == FRACUNIT + 1)
		{
			break;	// the middle of a wall between the corners
		}
		bestFrac -= FRACUNIT / 32;	// stop short of the wall
		if (bestFrac > 0)
		{
			fixed_t oldvelx = mo->velx, oldvely = mo->vely;
			if (!SlideTryMove(mo, mo->X() + FixedMul(tryx, bestFrac), mo->Y() + FixedMul(tryy, bestFrac)))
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
		tryx = moveX = FixedMul(tryx, frac);
		tryy = moveY = FixedMul(tryy, frac);

		HitSlideLine(bestLine);
		mo->velx = moveX * numsteps;
		mo->vely = moveY * numsteps;
		if (IsPlayerBody(mo))
		{
			// The view bob follows the body slowed by the wall.
			player_t *player = mo->player;
			if (abs(player->bobVelX) > abs(mo->velx)) player->bobVelX = mo->velx;
			if (abs(player->bobVelY) > abs(mo->vely)) player->bobVelY = mo->vely;
		}

		walkplane = SlopeWalk(mo, moveX, moveY);
		if (SlideTryMove(mo, mo->X() + moveX, mo->Y() + moveY, walkplane))
		{
			return;
		}
	}

	// Stair-step: one axis, then the other.
	xmove = 0;
	ymove = tryy;
	walkplane = SlopeWalk(mo, xmove, ymove);
	if (!SlideTryMove(mo, mo->X() + xmove, mo->Y() + ymove, walkplane))
	{
		xmove = tryx;
		ymove = 0;
		walkplane = SlopeWalk(mo, xmove, ymove);
		SlideTryMove(mo, mo->X() + xmove, mo->Y() + ymove, walkplane);
	}
}

secplane_t copyplane;

bool Has3DFloors(const sector_t *sec)
{
	return sec->e != nullptr && sec->e->XFloor.ffloors.Size() != 0;
}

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

bool P_BounceWall(AActor *mo)
{
	FSlide slide;
	return slide.BounceWall(mo);
}

bool P_BounceActor(AActor *mo, AActor *blocker, bool ontop)
{
	if (blocker != nullptr && (blocker->flags2 & MF2_REFLECTIVE) && (blocker->flags7 & MF7_THRUREFLECT))
	{
		return true;	// passes through
	}
	if (mo == nullptr || blocker == nullptr)
	{
		return false;
	}
	bool cantrip = !(mo->flags2 & MF2_RIPPER) || (blocker->flags5 & MF5_DONTRIP)
		|| ((mo->flags6 & MF6_NOBOSSRIP) && (blocker->flags2 & MF2_BOSS));
	if (!((mo->BounceFlags & BOUNCE_ONACTORS)
		|| ((mo->flags & MF_MISSILE) && cantrip && (blocker->flags2 & MF2_REFLECTIVE))
		|| (!IsPlayerBody(blocker) && !(blocker->flags3 & MF3_ISMONSTER))))
	{
		return false;
	}
	if (mo->bouncecount > 0 && --mo->bouncecount == 0)
	{
		return false;
	}
	if (mo->flags7 & MF7_HITTARGET) mo->target = blocker;
	if (mo->flags7 & MF7_HITMASTER) mo->master = blocker;
	if (mo->flags7 & MF7_HITTRACER) mo->tracer = blocker;

	if (!ontop)
	{
		// Off to the side, away from the blocker, turned by up to 8 degrees.
		angle_t angle = blocker->AngleTo(mo) + angle_t(0xB60B60 * ((pr_bounce() % 16) - 8));
		fixed_t speed = MulScale16(P_AproxDistance(mo->velx, mo->vely), mo->wallbouncefactor);
		mo->angle = angle;
		unsigned fine = angle >> ANGLETOFINESHIFT;
		mo->velx = MulScale16(speed, finecosine[fine]);
		mo->vely = MulScale16(speed, finesine[fine]);
		mo->PlayBounceSound(true);
		if (mo->BounceFlags & BOUNCE_USEBOUNCESTATE)
		{
			FName names[] = { NAME_Bounce, NAME_Actor, NAME_Creature };
			int count = ((blocker->flags & MF_SHOOTABLE) && !(blocker->flags & MF_NOBLOOD)) ? 3 : 2;
			FState *bouncestate = mo->FindState(count, names);
			if (bouncestate != nullptr)
			{
				mo->SetState(bouncestate);
			}
		}
		return true;
	}

	fixed_t dot = mo->velz;
	if (mo->BounceFlags & (BOUNCE_LIKEUMBRANE | BOUNCE_QVBBOUNCER))
	{
		mo->velz -= MulScale15(FRACUNIT, dot);
		if (!(mo->BounceFlags & BOUNCE_QVBBOUNCER))
		{
			mo->flags |= MF_INFLOAT;
			mo->SetState(mo->FindState(NAME_Death));
			mo->flags &= ~MF_INFLOAT;
			return false;
		}
		mo->velz = MulScale16(mo->velz, mo->bouncefactor);
	}
	else
	{
		mo->velz = MulScale16(mo->velz - MulScale15(FRACUNIT, dot), mo->bouncefactor);
	}
	mo->PlayBounceSound(true);
	if (mo->BounceFlags & BOUNCE_QVBBOUNCER)
	{
		if (abs(mo->velz) < int64_t(mo->Mass) * mo->GetGravity() / 64)
		{
			mo->velz = 0;	// too heavy to bounce again: it comes to rest
		}
	}
	else if (mo->BounceFlags & (BOUNCE_AUTOOFF | BOUNCE_AUTOOFFFLOORONLY))
	{
		if (!(mo->flags & MF_NOGRAVITY) && mo->velz < 3 * FRACUNIT)
		{
			mo->BounceFlags &= ~ActorBounceFlags::FromInt(BOUNCE_ONWALLS | BOUNCE_ONFLOORS | BOUNCE_ONCEILINGS
				| BOUNCE_ALLOWBOUNCEONACTORS | BOUNCE_AUTOOFF | BOUNCE_LIKEUMBRANE | BOUNCE_QVBBOUNCER);
		}
	}
	return true;
}

void P_SlideMove(AActor *mo, fixed_t tryx, fixed_t tryy, int numsteps)
{
	FSlide slide;
	slide.SlideMove(mo, tryx, tryy, numsteps);
}

// The slope walk of an actor on a sloped floor or in a sector with 3D floors; apart from the
// common case so that the flat floor costs no more than its tests.
static __attribute__((noinline)) const secplane_t *CheckSlopeWalk(AActor *actor, fixed_t &xmove, fixed_t &ymove)
{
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
				actor->vely = ymove = plane->b * 2;
			}
			return ownsector ? plane : nullptr;
		}
		destx -= FixedMul(plane->a, t);
		desty -= FixedMul(plane->b, t);
		xmove = destx - actor->X();
		ymove = desty - actor->Y();
		return ownsector ? plane : nullptr;
	}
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

// The tests of the common cases, inline where the slide asks them.
static inline const secplane_t *SlopeWalk(AActor *actor, fixed_t &xmove, fixed_t &ymove)
{
	if (actor->flags & MF_NOGRAVITY)
	{
		return nullptr;
	}
	const secplane_t *plane = &actor->floorSourceSector->floorplane;
	if (plane->a == 0 && plane->b == 0 && !Has3DFloors(actor->floorSourceSector) && !Has3DFloors(actor->Sector))
	{
		return nullptr;	// a flat floor with nothing to step onto: no slope to walk
	}
	return CheckSlopeWalk(actor, xmove, ymove);
}

// Out of line: inlined into the per-tic movement, which asks it for every actor, its tests crowd
// that loop and cost more than the call.
__attribute__((noinline)) const secplane_t *P_CheckSlopeWalk(AActor *actor, fixed_t &xmove, fixed_t &ymove)
{
	return SlopeWalk(actor, xmove, ymove);
}
